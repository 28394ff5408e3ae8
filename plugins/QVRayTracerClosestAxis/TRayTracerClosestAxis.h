// "QVClosestAxis": starts each ray at the point of its line closest to an axis; with
// maximum distances, where its line leaves a finite cylinder about the axis instead.
#pragma once

#include "TRayTracer.h"

class TRayTracerClosestAxis : public TRayTracer {
 public:
  TRayTracerClosestAxis();
  ~TRayTracerClosestAxis() override;
  bool bTraceRay(const TRay& in, TRay& out) override;
  int ResetDefault() override;
  int iStart() override;
  int iStop() override { return 0; }

  // What the per-ray arithmetic reads, taken from the settings and the placement at the start.
  struct TKernel {
    double o[3] = {0, 0, 0}, a[3] = {1, 0, 0};
    bool bUseMaxDist = false;
    double hSquared = 0, h = 0, r = 0, rSquared = 0;  // the floats widened
    double capX[2] = {0, 0};                          // +H and -H
    // The placement as the transformation applies it: whether points (directions) pass
    // unchanged, the matrices and the products of their last column with w = 1 (w = 0).
    bool bPointIdentity = true, bDirectionIdentity = true;
    double inverse[3][3] = {}, inversePoint[3] = {};
    double rotationInverse[3][3] = {}, rotationInverseDirection[3] = {};
    double forward[3][3] = {}, forwardPoint[3] = {};
  };

 protected:
  int32_t iTraceBlock(const TRay* in, int32_t count, TRay* accepted, TRay* rejected) override;

 private:
  int32_t _iUseMaxDist = 0;
  float _fH = 0.1f;
  float _fHSquared = 0.01f;
  float _fR = 0.1f;
  double _dRSquared = 0.01;
  double _dLength = 0.2;
  double _o[3] = {0, 0, 0};
  double _a[3] = {1, 0, 0};
  TKernel _kernel;
  void _vSetKernel();
};
