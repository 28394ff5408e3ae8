// "QVSphere": starts each ray where its line leaves a sphere (in volume mode, at the point
// of the line nearest to the centre); lines that miss the sphere are rejected.
#pragma once

#include "TRayTracer.h"

class TRayTracerSphere : public TRayTracer {
 public:
  TRayTracerSphere();
  ~TRayTracerSphere() override;
  bool bTraceRay(const TRay& in, TRay& out) override;
  int ResetDefault() override;
  int iStart() override;
  int iStop() override { return 0; }

 protected:
  int32_t iTraceBlock(const TRay* in, int32_t count, TRay* accepted, TRay* rejected) override;

 private:
  int32_t _iVolumeMode = 0;
  float _fRadius = 0.01f;
  float _centre[3] = {0, 0, 0};
  double _dRadiusSquared = 0.0001;
};
