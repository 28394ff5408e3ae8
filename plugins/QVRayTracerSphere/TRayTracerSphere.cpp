#include "TRayTracerSphere.h"

#include "TRayBlock.h"

namespace {
TRayTracerSphere gTracer;

using namespace qvray;

struct TKernel {
  double centre[3];
  double radiusSquared;
  bool bVolume;
};

// Four rays. The point is computed whether or not the line meets the sphere, so that
// random rays cost no mispredicted branch; a miss is only marked.
QVRAY_INLINE void vTraceLanes(const TKernel& k, const TRayColumns& c, int32_t i, TRayTracer::TTracedBlock& out) {
  const vdouble p[3] = {vLoad(&c.x[i]), vLoad(&c.y[i]), vLoad(&c.z[i])};
  const vdouble d[3] = {vLoad(&c.dx[i]), vLoad(&c.dy[i]), vLoad(&c.dz[i])};
  const vdouble l[3] = {p[0] - vBroadcast(k.centre[0]), p[1] - vBroadcast(k.centre[1]),
                        p[2] - vBroadcast(k.centre[2])};
  const vdouble b = l[0] * d[0] + l[1] * d[1] + l[2] * d[2];
  const vdouble e = l[0] * l[0] + l[1] * l[1] + l[2] * l[2] - vBroadcast(k.radiusSquared);
  const vdouble disc = b * b - e;
  const vdouble zero = vBroadcast(0.0);
  const vmask meets = disc >= zero;  // false also for a NaN
  const vdouble root = vSqrt(vSelect(meets, disc, zero));
  const vmask nearest = k.bVolume ? vmask{-1, -1, -1, -1} : disc < vBroadcast(1e-16);
  const vdouble s = vSelect(nearest, -b, root - b);
  vStore(out, i, p[0] + s * d[0], p[1] + s * d[1], p[2] + s * d[2], meets);
}

QVRAY_BLOCK_CLONES void vTraceColumns(const TKernel& k, const TRayColumns& c, TRayTracer::TTracedBlock& out) {
  const int32_t n = c.iPadded();
  for (int32_t i = 0; i < n; i += kLanes) vTraceLanes(k, c, i, out);
}
}  // namespace

TRayTracer& rRayTracerPlugin() { return gTracer; }

TRayTracerSphere::TRayTracerSphere() {
  vSetIdentity("QVSphere", "Kugel", "Sphere", "1.0", "22.09.2016", "2016-09-22",
               "Raytracingfilter f\xC3\xBCr Kugelgeometrie. Bei\n"
               "aktiviertem Volumenmodus werden die Startpunkte\n"
               "der Strahlen auf die Mitte zwischen den beiden\n"
               "Schnittpunkten mit der Kugel gesetzt.",
               "Ray tracing filter for sphere geometry. If the\n"
               "volume mode is activated, the ray starting points\n"
               "are set to the centre of the two intersection points\n"
               "of the sphere geometry.");
  vAddLong("lVolumeMode", 0, "Volumenmodus", "Volume mode");
  vAddFloat("fRadius", 0.01f, "Radius", "Radius");
  vAddFloat("fTx", 0, "Tx", nullptr);
  vAddFloat("fTy", 0, "Ty", nullptr);
  vAddFloat("fTz", 0, "Tz", nullptr);
}

TRayTracerSphere::~TRayTracerSphere() = default;

int TRayTracerSphere::ResetDefault() {
  TAttributeData& a = rGetAttributeData();
  a.iSetAttributeLong("lUnit", 0);
  a.iSetAttributeLong("lVolumeMode", 0);
  a.iSetAttributeFloat("fRadius", 0.01f);
  for (const char* key : {"fTx", "fTy", "fTz"}) a.iSetAttributeFloat(key, 0);
  return 0;
}

int TRayTracerSphere::iStart() {
  _iVolumeMode = lGet("lVolumeMode");
  _fRadius = fGet("fRadius");
  _centre[0] = fGet("fTx");
  _centre[1] = fGet("fTy");
  _centre[2] = fGet("fTz");
  TTransformations& t = rGetTransformation();
  t.vSetRotation(0, 0, 0);
  t.vSetTranslation(_centre[0], _centre[1], _centre[2]);
  _dRadiusSquared = static_cast<double>(_fRadius) * _fRadius;
  _bStarted = true;
  return 0;
}

int32_t TRayTracerSphere::iTraceBlock(const TRay* in, int32_t count, TRay* accepted, TRay* rejected) {
  // The centre's floats widened, as the ray-by-ray formula subtracts them.
  const TKernel k{{_centre[0], _centre[1], _centre[2]}, _dRadiusSquared, _iVolumeMode != 0};
  TRayColumns columns;
  columns.vLoad(in, count);
  TTracedBlock traced;
  vTraceColumns(k, columns, traced);
  return iPackBlock(in, count, traced, accepted, rejected);
}

bool TRayTracerSphere::bTraceRay(const TRay& in, TRay& out) {
  TRay traced;
  if (iTraceBlock(&in, 1, &traced, nullptr) == 0) return false;
  out = traced;
  return true;
}
