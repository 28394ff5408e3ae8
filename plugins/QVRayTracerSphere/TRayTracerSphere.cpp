#include "TRayTracerSphere.h"

#include <cmath>

namespace {
TRayTracerSphere gTracer;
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

bool TRayTracerSphere::bTraceRay(const TRay& in, TRay& out) {
  const double p[3] = {in.x, in.y, in.z}, d[3] = {in.dx, in.dy, in.dz};
  const double l[3] = {p[0] - _centre[0], p[1] - _centre[1], p[2] - _centre[2]};
  const double b = l[0] * d[0] + l[1] * d[1] + l[2] * d[2];
  const double e = l[0] * l[0] + l[1] * l[1] + l[2] * l[2] - _dRadiusSquared;
  const double disc = b * b - e;
  const bool meets = disc >= 0;  // false also for a NaN
  // The point is computed whether or not the line meets the sphere, so that random rays
  // cost no mispredicted branch; a miss leaves out unchanged.
  const double root = std::sqrt(meets ? disc : 0.0);
  const double s = (disc < 1e-16 || _iVolumeMode) ? -b : root - b;
  const float x = static_cast<float>(p[0] + s * d[0]);
  const float y = static_cast<float>(p[1] + s * d[1]);
  const float z = static_cast<float>(p[2] + s * d[2]);
  if (!meets) return false;
  out = in;
  out.x = x;
  out.y = y;
  out.z = z;
  return true;
}
