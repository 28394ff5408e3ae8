// Base of the ray-tracer plug-ins: the attribute store, the placement of the target
// geometry, and the block loop that moves each ray's start point onto the geometry.
// Each plug-in library holds exactly one object of its tracer class.
#pragma once

#include <cstdint>

#include "QVRenderAPI.h"
#include "TAttributeData.h"
#include "TRay.h"
#include "TTransformations.h"

class TRayTracer {
 public:
  static constexpr int32_t kMaxBlockSize = 200;
  static constexpr int32_t kNoForm = -101;

  // A traced block: the new start point of each ray (as floats) and whether it was
  // accepted (non-zero); room for a last group of vector lanes beyond the block size.
  struct TTracedBlock {
    static constexpr int kSize = kMaxBlockSize + 8;
    alignas(32) float x[kSize], y[kSize], z[kSize];
    alignas(32) int32_t ok[kSize];
  };

  TRayTracer();
  virtual ~TRayTracer();
  TRayTracer(const TRayTracer&) = delete;
  TRayTracer& operator=(const TRayTracer&) = delete;

  // Moves in's start point onto the geometry into out, direction and flux copied; false
  // rejects the ray and leaves out alone. The base passes every ray on unchanged.
  virtual bool bTraceRay(const TRay& in, TRay& out);
  virtual int ResetDefault() { return 0; }
  virtual int iStart() { return 0; }
  virtual int iStop() { return 0; }
  // Accepted rays are packed into accepted, rejected ones (unchanged) into rejected when
  // given; slots past the two counts are not the host's to read. -100 for a count outside
  // 0..block size, with nothing written.
  int iCalculate(const TRay* in, int32_t count, TRay* accepted, int32_t* acceptedCount, TRay* rejected);
  virtual int iShowParameterForm(int32_t readOnly, int32_t* changed);
  virtual int iInitialize(void* hostContext, QVRAYTRACERHOST_INFO* host);

  TAttributeData& rGetAttributeData() { return _attributes; }
  TTransformations& rGetTransformation() { return _transformation; }
  const TTransformations& rGetTransformation() const { return _transformation; }
  bool bIsInitialized() const { return _bInitialized; }
  bool bIsStarted() const { return _bStarted; }
  // The host's application window, the owner of the plug-in's forms (0 before iInitialize).
  intptr_t hGetApplication() const { return _hApplication; }

 protected:
  // The traced and packed block of iCalculate (count within the block size); returns the
  // accepted count. The base traces ray by ray through bTraceRay; a tracer whose work
  // vectorises over the block overrides it, with the same result for every ray.
  virtual int32_t iTraceBlock(const TRay* in, int32_t count, TRay* accepted, TRay* rejected);
  // Packs a block traced into traced: accepted rays with their new start points into
  // accepted, the others unchanged into rejected when given.
  static int32_t iPackBlock(const TRay* in, int32_t count, const TTracedBlock& traced, TRay* accepted,
                            TRay* rejected);
  // Registers the identity texts common to every tracer, German and English.
  void vSetIdentity(const char* idName, const char* nameDe, const char* nameEn, const char* version,
                    const char* dateDe, const char* dateEn, const char* descriptionDe,
                    const char* descriptionEn);
  // Registers a read/write float or long with its display names (English may be null).
  void vAddFloat(const char* key, float value, const char* nameDe, const char* nameEn);
  void vAddLong(const char* key, int32_t value, const char* nameDe, const char* nameEn);
  // The placement of an oriented body: translation, rotation angles and the axis vector the
  // dialogs keep in step with them (read/write floats, German display names).
  void vAddPlacement();
  void vResetPlacement();
  float fGet(const char* key) const;
  int32_t lGet(const char* key) const;

  bool _bStarted = false;

 private:
  void* _hostContext = nullptr;
  bool _bInitialized = false;
  QVRAYTRACERHOST_INFO* _host = nullptr;  // owned by the host that initialised last; not read
  // Copied at iInitialize: every host owns its block, and the one that initialised last may
  // be destroyed while others still open forms.
  intptr_t _hApplication = 0;
  TAttributeData _attributes;
  TTransformations _transformation;
  int32_t _blockSize = kMaxBlockSize;
};

// The one tracer object of the library; each plug-in defines it.
TRayTracer& rRayTracerPlugin();
