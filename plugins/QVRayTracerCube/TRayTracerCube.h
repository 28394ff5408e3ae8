// "QVCuboid": follows each ray backwards and starts it where it left a cuboid (in volume
// mode, midway between where it entered and left).
#pragma once

#include "TRayTracer.h"

class TRayTracerCube : public TRayTracer {
 public:
  TRayTracerCube();
  ~TRayTracerCube() override;
  bool bTraceRay(const TRay& in, TRay& out) override;
  int ResetDefault() override;
  int iStart() override;
  int iStop() override { return 0; }

 private:
  struct TCuboidFace {
    TTransformations rotation;  // from the face frame into the cuboid frame
    double a = 0, b = 0, c = 0;  // extent along the face's y and z, distance from the centre
  };
  void _vSetFaces();
  // The face lies in x = c of its own frame; p and d are given there.
  bool _bIntersectFace(const TCuboidFace& face, const double p[4], const double d[4], double hit[4]) const;

  float _fWidth = 0.01f, _fDepth = 0.02f, _fHeight = 0.03f;
  int32_t _iVolumeMode = 0;
  TCuboidFace _faces[6];
};
