#include "TRayTracerClosestAxis.h"

#include <cmath>

namespace {
TRayTracerClosestAxis gTracer;

void cross(const double a[3], const double b[3], double out[3]) {
  out[0] = a[1] * b[2] - a[2] * b[1];
  out[1] = a[2] * b[0] - a[0] * b[2];
  out[2] = a[0] * b[1] - a[1] * b[0];
}
double dot(const double a[3], const double b[3]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
}  // namespace

TRayTracer& rRayTracerPlugin() { return gTracer; }

TRayTracerClosestAxis::TRayTracerClosestAxis() {
  vSetIdentity("QVClosestAxis", "Minimale Achsendistanz", "Closest axis", "1.0", "04.07.2005", nullptr,
               "Raytracingfilter f\xC3\xBCr Zylindergeometrie. Die Startpunkte\n"
               "der Strahlen werden zum Punkt des k\xC3\xBCrzesten Abstands\n"
               "zur angegebenen Achse verschoben. Bei Verwendung der Option\n"
               "\"Maximale Distanzen ber\xC3\xBC" "cksichtigen\" wird versucht,\n"
               "die au\xC3\x9f" "erhalb der angegebenen Abst\xC3\xA4nde liegenden Strahlen\n"
               "auf eine entsprechende Zylinderoberfl\xC3\xA4" "che zu verschieben.\n"
               "Strahlen ohne Schnittpunkt mit dem Zylinder werden ignoriert.",
               "Ray tracing filter for cylinder geometry. The starting points\n"
               "of the rays will be moved to the raypoint with closest\n"
               "distance to the given axis. If using the option \"Use maximum\n"
               "distances\" it will be tried to calculate the intersection\n"
               "with the corresponding cylinder surface. Rays with no\n"
               "intersection point will be ignored.");
  vAddLong("lMode", 0, nullptr, nullptr);
  vAddPlacement();
  vAddLong("lUseMaxDist", 0, "Maximale Distanzen ber\xC3\xBC" "cksichtigen", "Use maximum distances");
  vAddFloat("fMaxDistOrigin", 0.1f, "Maximale Distanz zum Ursprung", "Maximum distance to origin");
  vAddFloat("fMaxDistAxis", 0.1f, "Maximale Distanz zur Achse", "Maximum distance to axis");
}

TRayTracerClosestAxis::~TRayTracerClosestAxis() = default;

// This library fills the same table as the other tracers, so it restores its defaults too.
int TRayTracerClosestAxis::ResetDefault() {
  TAttributeData& a = rGetAttributeData();
  a.iSetAttributeLong("lUnit", 0);
  a.iSetAttributeLong("lMode", 0);
  a.iSetAttributeLong("lUseMaxDist", 0);
  a.iSetAttributeFloat("fMaxDistOrigin", 0.1f);
  a.iSetAttributeFloat("fMaxDistAxis", 0.1f);
  vResetPlacement();
  return 0;
}

int TRayTracerClosestAxis::iStart() {
  TTransformations& t = rGetTransformation();
  const float tx = fGet("fTx"), ty = fGet("fTy"), tz = fGet("fTz");
  const float rx = fGet("fRotX"), ry = fGet("fRotY"), rz = fGet("fRotZ");
  _iUseMaxDist = lGet("lUseMaxDist");
  _fH = fGet("fMaxDistOrigin");
  _fHSquared = _fH * _fH;
  _fR = fGet("fMaxDistAxis");
  t.vSetRotation(rx, ry, rz);
  t.vSetTranslation(tx, ty, tz);
  const double origin[4] = {0, 0, 0, 1}, x[4] = {1, 0, 0, 0};
  double o[4], a[4];
  t.vLocalToGlobal(origin, o);
  t.vRotate(x, a);
  for (int k = 0; k < 3; ++k) {
    _o[k] = o[k];
    _a[k] = a[k];
  }
  _dRSquared = static_cast<double>(_fR) * _fR;
  _dLength = 2.0 * _fH;
  _bStarted = true;
  return 0;
}

bool TRayTracerClosestAxis::_bClosestPoint(const double p[3], const double d[3], double q[3]) const {
  double n[3];
  cross(d, _a, n);
  const double nn = dot(n, n);
  const double op[3] = {_o[0] - p[0], _o[1] - p[1], _o[2] - p[2]};
  double s;
  if (nn >= 0.0001) {
    double c[3];
    cross(op, _a, c);
    s = dot(c, n) / nn;
  } else {
    s = dot(op, d) / dot(d, d);  // nearly parallel: the ray point closest to the origin
  }
  for (int k = 0; k < 3; ++k) q[k] = p[k] + s * d[k];
  if (_iUseMaxDist) {
    const double qo[3] = {q[0] - _o[0], q[1] - _o[1], q[2] - _o[2]};
    if (dot(qo, qo) > static_cast<double>(_fHSquared)) return false;
    const double norm = std::sqrt(nn);
    const double dist = norm >= 0.0001 ? std::fabs(dot(n, op)) / norm : 0.0;
    if (dist > _fR) return false;
  }
  return true;
}

bool TRayTracerClosestAxis::_bIntersectMantle(const double l[4], const double ld[4], double hit[4]) const {
  const double lq = ld[1] * ld[1] + ld[2] * ld[2];
  const double r = l[1] * l[1] + l[2] * l[2];
  if (!(lq > 0) || !(r > _dRSquared)) return false;
  const double u = (l[1] * ld[1] + l[2] * ld[2]) / lq;
  const double v = u * u - (r - _dRSquared) / lq;
  if (!(v >= 0)) return false;
  const double s = std::sqrt(v) - u;
  const double x = l[0] + s * ld[0];
  if (!(std::fabs(x) <= _fH)) return false;
  hit[0] = x;
  hit[1] = l[1] + s * ld[1];
  hit[2] = l[2] + s * ld[2];
  hit[3] = 1;
  return true;
}

bool TRayTracerClosestAxis::_bIntersectCap(const double l[4], const double ld[4], int side, double hit[4]) const {
  if (side > 0 ? !(ld[0] > 0) : !(ld[0] < 0)) return false;
  const double x = side * static_cast<double>(_fH);
  const double h = (x - l[0]) / ld[0];
  const double y = l[1] + h * ld[1], z = l[2] + h * ld[2];
  if (!(y * y + z * z < _dRSquared)) return false;
  hit[0] = x;
  hit[1] = y;
  hit[2] = z;
  hit[3] = 1;
  return true;
}

bool TRayTracerClosestAxis::_bIntersectCylinder(const double p[3], const double d[3], double q[3]) const {
  const TTransformations& t = rGetTransformation();
  const double pw[4] = {p[0], p[1], p[2], 1}, dw[4] = {d[0], d[1], d[2], 0};
  double l[4], ld[4], hit[4];
  t.vTransform(pw, l);
  t.vTransformRay(dw, ld);
  if (!_bIntersectMantle(l, ld, hit) && !_bIntersectCap(l, ld, +1, hit) && !_bIntersectCap(l, ld, -1, hit))
    return false;
  double g[4];
  t.vLocalToGlobal(hit, g);
  for (int k = 0; k < 3; ++k) q[k] = g[k];
  return true;
}

bool TRayTracerClosestAxis::bTraceRay(const TRay& in, TRay& out) {
  const double p[3] = {in.x, in.y, in.z}, d[3] = {in.dx, in.dy, in.dz};
  double q[3];
  if (!_bClosestPoint(p, d, q)) {
    if (!_iUseMaxDist || !_bIntersectCylinder(p, d, q)) return false;
  }
  out = in;
  out.x = static_cast<float>(q[0]);
  out.y = static_cast<float>(q[1]);
  out.z = static_cast<float>(q[2]);
  return true;
}
