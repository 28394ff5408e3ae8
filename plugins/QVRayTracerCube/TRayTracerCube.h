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

  // What the per-ray arithmetic reads, taken from the faces and the placement at the start.
  struct TKernel {
    double inverse[3][3], inversePoint[3], inverseDirection[3];  // translation terms times 1 and 0
    double forward[3][3], forwardPoint[3];
    double c[6], aLow[6], aHigh[6], bLow[6], bHigh[6];  // -a/2, a/2, -b/2, b/2
    bool bVolume = false;
  };

 protected:
  int32_t iTraceBlock(const TRay* in, int32_t count, TRay* accepted, TRay* rejected) override;

 private:
  // A face lies in the plane where local coordinate `axis` times `sign` equals c; it
  // reaches a/2 along local coordinate ya and b/2 along zb.
  struct TCuboidFace {
    int axis, ya, zb;
    double sign;
    double a = 0, b = 0, c = 0;
  };
  void _vSetFaces();
  // p and d in the cuboid frame; the hit point there.
  bool _bIntersectFace(const TCuboidFace& face, const double p[3], const double d[3], double hit[3]) const;

  float _fWidth = 0.01f, _fDepth = 0.02f, _fHeight = 0.03f;
  int32_t _iVolumeMode = 0;
  // In test order: +x, -y, -x, +y (the four turned about z), +z, -z.
  TCuboidFace _faces[6] = {{0, 1, 2, 1.0}, {1, 0, 2, -1.0}, {0, 1, 2, -1.0},
                           {1, 0, 2, 1.0}, {2, 1, 0, 1.0},  {2, 1, 0, -1.0}};
  // The placement as plain matrices: local = inverse (global - t), global = forward local + t.
  double _forward[3][4] = {};
  double _inverse[3][4] = {};
  TKernel _kernel;
  void _vSetKernel();
};
