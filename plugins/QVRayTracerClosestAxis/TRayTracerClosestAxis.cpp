#include "TRayTracerClosestAxis.h"

#include "TRayBlock.h"

namespace {
TRayTracerClosestAxis gTracer;

using namespace qvray;
using TKernel = TRayTracerClosestAxis::TKernel;

struct TVec {
  vdouble v[3];
  vdouble& operator[](int k) { return v[k]; }
  const vdouble& operator[](int k) const { return v[k]; }
};

QVRAY_INLINE TVec vCross(const TVec& a, const TVec& b) {
  return {{a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]}};
}
QVRAY_INLINE vdouble vDot(const TVec& a, const TVec& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
QVRAY_INLINE TVec vConstant(const double (&c)[3]) { return {{vBroadcast(c[0]), vBroadcast(c[1]), vBroadcast(c[2])}}; }
// m * (v, w) with the products of the last column and w given, as TTransformations multiplies.
QVRAY_INLINE TVec vMultiply(const double (&m)[3][3], const double (&term)[3], const TVec& v) {
  TVec r;
  for (int i = 0; i < 3; ++i)
    r[i] = vBroadcast(m[i][0]) * v[0] + vBroadcast(m[i][1]) * v[1] + vBroadcast(m[i][2]) * v[2] +
           vBroadcast(term[i]);
  return r;
}

// The point of the ray's line closest to the axis into q; the mask of the rays it accepts.
template <bool UseMaxDist>
QVRAY_INLINE vmask vClosestPoint(const TKernel& k, const TVec& p, const TVec& d, TVec& q) {
  const TVec a = vConstant(k.a), o = vConstant(k.o);
  const TVec n = vCross(d, a);
  const vdouble nn = vDot(n, n);
  const TVec op = {{o[0] - p[0], o[1] - p[1], o[2] - p[2]}};
  const vdouble limit = vBroadcast(0.0001);
  // Nearly parallel: the ray point closest to the origin. Both quotients are formed; the
  // one not chosen may be a division by zero, which is never used.
  const vdouble s = vSelect(nn >= limit, vDot(vCross(op, a), n) / nn, vDot(op, d) / vDot(d, d));
  for (int j = 0; j < 3; ++j) q[j] = p[j] + s * d[j];
  if (!UseMaxDist) return vmask{-1, -1, -1, -1};
  const TVec qo = {{q[0] - o[0], q[1] - o[1], q[2] - o[2]}};
  const vdouble norm = vSqrt(nn);
  const vdouble dist = vSelect(norm >= limit, vAbs(vDot(n, op)) / norm, vBroadcast(0.0));
  return ~(vDot(qo, qo) > vBroadcast(k.hSquared)) & ~(dist > vBroadcast(k.r));
}

// Where the ray's line leaves the finite cylinder in the ray's direction into q: the first
// of mantle, cap +H and cap -H that it meets; the mask of the rays that meet one.
QVRAY_INLINE vmask vIntersectCylinder(const TKernel& k, const TVec& p, const TVec& d, TVec& q) {
  const TVec l = k.bPointIdentity ? p : vMultiply(k.inverse, k.inversePoint, p);
  const TVec ld = k.bDirectionIdentity ? d : vMultiply(k.rotationInverse, k.rotationInverseDirection, d);
  const vdouble zero = vBroadcast(0.0), rr = vBroadcast(k.rSquared);
  // Mantle.
  const vdouble lq = ld[1] * ld[1] + ld[2] * ld[2];
  const vdouble r = l[1] * l[1] + l[2] * l[2];
  const vdouble u = (l[1] * ld[1] + l[2] * ld[2]) / lq;
  const vdouble v = u * u - (r - rr) / lq;
  const vdouble sm = vSqrt(v) - u;
  const vdouble xm = l[0] + sm * ld[0];
  const vmask mantle = (lq > zero) & (r > rr) & (v >= zero) & (vAbs(xm) <= vBroadcast(k.h));
  TVec hit = {{xm, l[1] + sm * ld[1], l[2] + sm * ld[2]}};
  // The caps, the one toward which the ray moves.
  vmask found = mantle;
  for (int side = 0; side < 2; ++side) {
    const vdouble x = vBroadcast(k.capX[side]);
    const vdouble h = (x - l[0]) / ld[0];
    const vdouble y = l[1] + h * ld[1], z = l[2] + h * ld[2];
    const vmask toward = side == 0 ? ld[0] > zero : ld[0] < zero;
    const vmask cap = ~found & toward & (y * y + z * z < rr);
    hit = {{vSelect(cap, x, hit[0]), vSelect(cap, y, hit[1]), vSelect(cap, z, hit[2])}};
    found |= cap;
  }
  q = k.bPointIdentity ? hit : vMultiply(k.forward, k.forwardPoint, hit);
  return found;
}

template <bool UseMaxDist>
QVRAY_INLINE void vTraceLanes(const TKernel& k, const TRayColumns& c, int32_t i, TRayTracer::TTracedBlock& out) {
  const TVec p = {{vLoad(&c.x[i]), vLoad(&c.y[i]), vLoad(&c.z[i])}};
  const TVec d = {{vLoad(&c.dx[i]), vLoad(&c.dy[i]), vLoad(&c.dz[i])}};
  TVec q;
  vmask ok = vClosestPoint<UseMaxDist>(k, p, d, q);
  if (UseMaxDist) {
    TVec onCylinder;
    const vmask cylinder = vIntersectCylinder(k, p, d, onCylinder);
    for (int j = 0; j < 3; ++j) q[j] = vSelect(ok, q[j], onCylinder[j]);
    ok |= cylinder;
  }
  vStore(out, i, q[0], q[1], q[2], ok);
}

QVRAY_BLOCK_CLONES void vTraceColumns(const TKernel& k, const TRayColumns& c, TRayTracer::TTracedBlock& out) {
  const int32_t n = c.iPadded();
  if (k.bUseMaxDist) {
    for (int32_t i = 0; i < n; i += kLanes) vTraceLanes<true>(k, c, i, out);
  } else {
    for (int32_t i = 0; i < n; i += kLanes) vTraceLanes<false>(k, c, i, out);
  }
}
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
  _vSetKernel();
  _bStarted = true;
  return 0;
}

void TRayTracerClosestAxis::_vSetKernel() {
  TKernel& k = _kernel;
  const TTransformations& t = rGetTransformation();
  for (int j = 0; j < 3; ++j) {
    k.o[j] = _o[j];
    k.a[j] = _a[j];
  }
  k.bUseMaxDist = _iUseMaxDist != 0;
  k.hSquared = _fHSquared;
  k.h = _fH;
  k.r = _fR;
  k.rSquared = _dRSquared;
  k.capX[0] = +1 * static_cast<double>(_fH);
  k.capX[1] = -1 * static_cast<double>(_fH);
  k.bPointIdentity = t.bIsRotIdentity() && t.bIsTransIdentity();
  k.bDirectionIdentity = t.bIsRotIdentity();
  const auto& inverse = t.rGetInverse();
  const auto& rotationInverse = t.rGetRotationInverse();
  const auto& forward = t.rGetForward();
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      k.inverse[i][j] = inverse[i][j];
      k.rotationInverse[i][j] = rotationInverse[i][j];
      k.forward[i][j] = forward[i][j];
    }
    k.inversePoint[i] = inverse[i][3] * 1.0;
    k.rotationInverseDirection[i] = rotationInverse[i][3] * 0.0;
    k.forwardPoint[i] = forward[i][3] * 1.0;
  }
}

int32_t TRayTracerClosestAxis::iTraceBlock(const TRay* in, int32_t count, TRay* accepted, TRay* rejected) {
  TRayColumns columns;
  columns.vLoad(in, count);
  TTracedBlock traced;
  vTraceColumns(_kernel, columns, traced);
  return iPackBlock(in, count, traced, accepted, rejected);
}

bool TRayTracerClosestAxis::bTraceRay(const TRay& in, TRay& out) {
  TRay traced;
  if (iTraceBlock(&in, 1, &traced, nullptr) == 0) return false;
  out = traced;
  return true;
}
