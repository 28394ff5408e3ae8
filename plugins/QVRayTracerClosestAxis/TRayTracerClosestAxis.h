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

 private:
  bool _bClosestPoint(const double p[3], const double d[3], double q[3]) const;
  bool _bIntersectCylinder(const double p[3], const double d[3], double q[3]) const;
  bool _bIntersectMantle(const double l[4], const double ld[4], double hit[4]) const;
  bool _bIntersectCap(const double l[4], const double ld[4], int side, double hit[4]) const;

  int32_t _iUseMaxDist = 0;
  float _fH = 0.1f;
  float _fHSquared = 0.01f;
  float _fR = 0.1f;
  double _dRSquared = 0.01;
  double _dLength = 0.2;
  double _o[3] = {0, 0, 0};
  double _a[3] = {1, 0, 0};
};
