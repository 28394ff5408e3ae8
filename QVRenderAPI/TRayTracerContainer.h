// One loaded ray-tracer plug-in library and everything the programs ask of it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "PluginLibrary.h"
#include "QVRenderAPI.h"

class QVIniFile;
struct TRay;  // 28-byte ray record: seven floats, the plug-in's ray block layout

class TRayTracerContainer {
 public:
  TRayTracerContainer();
  virtual ~TRayTracerContainer();
  TRayTracerContainer(const TRayTracerContainer&) = delete;
  TRayTracerContainer& operator=(const TRayTracerContainer&) = delete;

  // Binds the library, initialises the plug-in, reads its identity and display
  // name and builds the attribute lists. Errors 0x5100000 name the path.
  void vLoadLibrary(const std::string& path);
  void _vUnload();

  // Two conversions never share a plug-in's state: a container of a conversion holds
  // its library from the binding on until it is unloaded (set before vLoadLibrary;
  // a loaded container takes it at once). Wait on job threads; Refuse on the window
  // thread, which then gets error 0x5100000 while another conversion holds it. Every
  // other call into the plug-in holds the library for the call: on a thread marked by
  // qvplugin::TWaitingThread it waits while another thread holds it, elsewhere it is refused.
  void vHoldLibraryForRun(qvplugin::TLibraryUse::TMode mode);
  const qvplugin::TPluginLibrary& rGetLibrary() const { return _library; }
  bool bIsInitialized() const { return _bInitialized; }
  const std::string& rsGetLibraryPath() const { return _sLibraryPath; }

  int32_t lGetMaxBlockSize(int32_t* size);
  int32_t lGetMaxBlockSize(int32_t& size) { return lGetMaxBlockSize(&size); }
  void vSetCameraRadius(float radius);
  int32_t iStart();
  // Traces count rays. Accepted rays are packed from the start of accepted and
  // their number stored; the others are packed into rejected when it is given.
  // Both output blocks must hold count rays. An accepted count outside 0..count
  // reported by the plug-in raises 0x5100000.
  int32_t iCalculate(const TRay* rays, int32_t count, TRay* accepted, int32_t* acceptedCount, TRay* rejected);
  int32_t iCalculate(const TRay* rays, int32_t count, TRay* accepted, int32_t& acceptedCount, TRay* rejected) {
    return iCalculate(rays, count, accepted, &acceptedCount, rejected);
  }
  int32_t sGetAttributeString(const char* key, char* buffer, int32_t length);
  int32_t bShowParameterForm(int32_t readOnly, int32_t* changed);
  bool bParameterFormAvailable();

  // Stores or restores the read/write attributes under section/subsection
  // ("<section>/Param" without subsection); reading resets the defaults first.
  void vWriteParam(QVIniFile* ini, const char* section, const char* subsection);
  void vReadParam(QVIniFile* ini, const char* section, const char* subsection);
  void _vReadAttributeList();

  const std::string& rsGetIdName() const { return _sIdName; }
  const std::string& rsGetName() const { return _sName; }
  const std::vector<std::string>& rGetAttributeNames() const { return _attributeNames; }
  const std::vector<std::string>& rGetAttributeValues() const { return _attributeValues; }
  // The values as the tracer's parameter form shows them, for the screen: lengths in the unit
  // "lUnit" chooses with that unit, angles with "°", numbers with the screen's decimal sign.
  const std::vector<std::string>& rGetAttributeShownValues() const { return _attributeShown; }
  // One float value so: unit is the tracer's "lUnit", null for a tracer without one.
  static std::string sShownFloat(const char* key, float value, const int32_t* unit);

 private:
  void _vCheckInitialized(int line) const;
  // Holds the library for one call into the plug-in (after the initialised check).
  qvplugin::TLibraryUse _use(int line) const;

  std::string _sLibraryPath;
  qvplugin::TPluginLibrary _library;
  bool _bHoldForRun = false;
  qvplugin::TLibraryUse::TMode _holdMode = qvplugin::TLibraryUse::TMode::Wait;
  qvplugin::TLibraryUse _run;  // released before the library is freed
  QVRAYTRACER_FUNC _func{};
  QVRAYTRACERHOST_INFO _hostInfo{};
  bool _bInitialized = false;
  std::string _sIdName;
  std::string _sName;
  std::vector<std::string> _attributeNames;
  std::vector<std::string> _attributeValues;
  std::vector<std::string> _attributeShown;
};
