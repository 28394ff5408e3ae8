#include "TRayTracerCube.h"

#include "TRayBlock.h"

namespace {
TRayTracerCube gTracer;

using namespace qvray;

// Local axis of the face's normal, the axes along its edges a and b, and the side it faces;
// the order of the face table.
struct TFaceAxes {
  int axis, ya, zb;
  double sign;
};
constexpr TFaceAxes kFaceAxes[6] = {{0, 1, 2, 1.0}, {1, 0, 2, -1.0}, {0, 1, 2, -1.0},
                                    {1, 0, 2, 1.0}, {2, 1, 0, 1.0},  {2, 1, 0, -1.0}};

// m * (v, w) row by row, with the translation term m[r][3] * w given.
QVRAY_INLINE vdouble vRow(const double (&m)[3], vdouble x, vdouble y, vdouble z, double term) {
  return vBroadcast(m[0]) * x + vBroadcast(m[1]) * y + vBroadcast(m[2]) * z + vBroadcast(term);
}

// Four rays: all six faces are tested without early exits, then the first hit in test
// order (in volume mode the first two) are taken, so random rays cost no mispredicted
// branch. Hits are summed with weights 1 and 0 as the ray-by-ray formula always did.
template <bool Volume>
QVRAY_INLINE void vTraceLanes(const TRayTracerCube::TKernel& k, const TRayColumns& c, int32_t i,
                              TRayTracer::TTracedBlock& out) {
  const vdouble px = vLoad(&c.x[i]), py = vLoad(&c.y[i]), pz = vLoad(&c.z[i]);
  const vdouble dx = vLoad(&c.dx[i]), dy = vLoad(&c.dy[i]), dz = vLoad(&c.dz[i]);
  vdouble l[3], ld[3];
  for (int r = 0; r < 3; ++r) {
    l[r] = vRow(k.inverse[r], px, py, pz, k.inversePoint[r]);
    ld[r] = vRow(k.inverse[r], dx, dy, dz, k.inverseDirection[r]);
  }
  const vdouble zero = vBroadcast(0.0), one = vBroadcast(1.0), limit = vBroadcast(Volume ? 2.0 : 1.0);
  vdouble n = zero, s[3] = {zero, zero, zero};
  for (int f = 0; f < 6; ++f) {
    const TFaceAxes& a = kFaceAxes[f];
    const vdouble sign = vBroadcast(a.sign);
    const vdouble fdx = sign * ld[a.axis];
    const vdouble g = sign * l[a.axis] - vBroadcast(k.c[f]);
    const vmask parallel = fdx == zero;
    const vdouble t = vSelect(parallel, one, -g / fdx);  // the quotient of a parallel face is never used
    const vdouble y = l[a.ya] + t * ld[a.ya], z = l[a.zb] + t * ld[a.zb];
    vmask hit = ~parallel & (t <= zero) & (y >= vBroadcast(k.aLow[f])) & (y <= vBroadcast(k.aHigh[f])) &
                (z >= vBroadcast(k.bLow[f])) & (z <= vBroadcast(k.bHigh[f]));
    if (!Volume) hit &= (fdx >= zero) & (g >= zero);
    const vdouble w = vSelect(hit & (n < limit), one, zero);
    for (int r = 0; r < 3; ++r) s[r] += w * (l[r] + t * ld[r]);
    n += w;
  }
  const vmask two = n == vBroadcast(2.0);
  for (int r = 0; r < 3; ++r) s[r] = vSelect(two, s[r] * vBroadcast(0.5), s[r]);
  vStore(out, i, vRow(k.forward[0], s[0], s[1], s[2], k.forwardPoint[0]),
         vRow(k.forward[1], s[0], s[1], s[2], k.forwardPoint[1]),
         vRow(k.forward[2], s[0], s[1], s[2], k.forwardPoint[2]), n != zero);
}

QVRAY_BLOCK_CLONES void vTraceColumns(const TRayTracerCube::TKernel& k, const TRayColumns& c,
                                      TRayTracer::TTracedBlock& out) {
  const int32_t n = c.iPadded();
  if (k.bVolume) {
    for (int32_t i = 0; i < n; i += kLanes) vTraceLanes<true>(k, c, i, out);
  } else {
    for (int32_t i = 0; i < n; i += kLanes) vTraceLanes<false>(k, c, i, out);
  }
}
}  // namespace

TRayTracer& rRayTracerPlugin() { return gTracer; }

TRayTracerCube::TRayTracerCube() {
  vSetIdentity("QVCuboid", "Quader", "Cuboid", "1.1", "22.09.2016", "2016-09-22",
               "Raytracingfilter f\xC3\xBCr Kubusgeometrie. Bei aktiviertem\n"
               "Volumenmodus werden die Startpunkte der Strahlen auf\n"
               "die Mitte zwischen den beiden Schnittpunkten mit dem\n"
               "Kubus gesetzt.",
               "Ray tracing filter for cube geometry. If the volume\n"
               "mode is activated, the ray starting points are set to\n"
               "the centre of the two intersection points of the cube\n"
               "geometry.");
  vAddFloat("fWidth", 0.01f, "Breite", "Width");
  vAddFloat("fDepth", 0.02f, "Tiefe", "Depth");
  vAddFloat("fHeight", 0.03f, "H\xC3\xB6he", "Height");
  vAddLong("lMode", 0, nullptr, nullptr);
  vAddLong("bVolumeMode", 0, "Volumenmodus", "Volume mode");
  vAddPlacement();
  _vSetFaces();
  _vSetKernel();
}

TRayTracerCube::~TRayTracerCube() = default;

int TRayTracerCube::ResetDefault() {
  TAttributeData& a = rGetAttributeData();
  a.iSetAttributeLong("lUnit", 0);
  a.iSetAttributeFloat("fWidth", 0.01f);
  a.iSetAttributeFloat("fDepth", 0.02f);
  a.iSetAttributeFloat("fHeight", 0.03f);
  a.iSetAttributeLong("lMode", 0);
  a.iSetAttributeLong("bVolumeMode", 0);
  vResetPlacement();
  return 0;
}

void TRayTracerCube::_vSetFaces() {
  const double w = _fWidth, d = _fDepth, h = _fHeight;
  const double ab[6][3] = {{w, h, d / 2}, {d, h, w / 2}, {w, h, d / 2},
                           {d, h, w / 2}, {w, d, h / 2}, {w, d, h / 2}};
  for (int i = 0; i < 6; ++i) {
    _faces[i].a = ab[i][0];
    _faces[i].b = ab[i][1];
    _faces[i].c = ab[i][2];
  }
}

int TRayTracerCube::iStart() {
  _fWidth = fGet("fWidth");
  _fDepth = fGet("fDepth");
  _fHeight = fGet("fHeight");
  _iVolumeMode = lGet("bVolumeMode");
  TTransformations& t = rGetTransformation();
  t.vSetRotation(fGet("fRotX"), fGet("fRotY"), fGet("fRotZ"));
  t.vSetTranslation(fGet("fTx"), fGet("fTy"), fGet("fTz"));
  _vSetFaces();
  double m[16];
  t.vGetMatrix(m);
  for (int r = 0; r < 3; ++r) {
    for (int k = 0; k < 4; ++k) _forward[r][k] = m[r * 4 + k];
    for (int k = 0; k < 3; ++k) _inverse[r][k] = m[k * 4 + r];  // the rotation's transpose
  }
  for (int r = 0; r < 3; ++r)
    _inverse[r][3] = -(_inverse[r][0] * m[3] + _inverse[r][1] * m[7] + _inverse[r][2] * m[11]);
  _vSetKernel();
  _bStarted = true;
  return 0;
}

void TRayTracerCube::_vSetKernel() {
  TKernel& k = _kernel;
  for (int r = 0; r < 3; ++r) {
    for (int j = 0; j < 3; ++j) {
      k.inverse[r][j] = _inverse[r][j];
      k.forward[r][j] = _forward[r][j];
    }
    // The products the ray-by-ray formula forms with w = 1 (points) and w = 0 (directions).
    k.inversePoint[r] = 1.0 * _inverse[r][3];
    k.inverseDirection[r] = 0.0 * _inverse[r][3];
    k.forwardPoint[r] = 1.0 * _forward[r][3];
  }
  for (int f = 0; f < 6; ++f) {
    const TCuboidFace& face = _faces[f];
    k.c[f] = face.c;
    k.aLow[f] = -face.a / 2;
    k.aHigh[f] = face.a / 2;
    k.bLow[f] = -face.b / 2;
    k.bHigh[f] = face.b / 2;
  }
  k.bVolume = _iVolumeMode != 0;
}

int32_t TRayTracerCube::iTraceBlock(const TRay* in, int32_t count, TRay* accepted, TRay* rejected) {
  TRayColumns columns;
  columns.vLoad(in, count);
  TTracedBlock traced;
  vTraceColumns(_kernel, columns, traced);
  return iPackBlock(in, count, traced, accepted, rejected);
}

bool TRayTracerCube::_bIntersectFace(const TCuboidFace& face, const double p[3], const double d[3],
                                     double hit[3]) const {
  const double dx = face.sign * d[face.axis];
  const double g = face.sign * p[face.axis] - face.c;
  if (!_iVolumeMode && (dx < 0 || g < 0)) return false;
  if (dx == 0) return false;
  const double t = -g / dx;
  if (t > 0) return false;  // only the backward extension of the ray is searched
  const double y = p[face.ya] + t * d[face.ya], z = p[face.zb] + t * d[face.zb];
  if (!(y >= -face.a / 2 && y <= face.a / 2 && z >= -face.b / 2 && z <= face.b / 2)) return false;
  for (int k = 0; k < 3; ++k) hit[k] = p[k] + t * d[k];
  return true;
}

bool TRayTracerCube::bTraceRay(const TRay& in, TRay& out) {
  TRay traced;
  if (iTraceBlock(&in, 1, &traced, nullptr) == 0) return false;
  out = traced;
  return true;
}
