#include "TRayTracerCube.h"

namespace {
TRayTracerCube gTracer;

// out = m * (v, w): the rotation, and with w = 1 the translation column too.
inline void apply(const double (&m)[3][4], const double v[3], double w, double out[3]) {
  for (int r = 0; r < 3; ++r) out[r] = m[r][0] * v[0] + m[r][1] * v[1] + m[r][2] * v[2] + w * m[r][3];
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
  _bStarted = true;
  return 0;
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
  const double p[3] = {in.x, in.y, in.z}, dir[3] = {in.dx, in.dy, in.dz};
  double l[3], ld[3];
  apply(_inverse, p, 1.0, l);
  apply(_inverse, dir, 0.0, ld);
  // All six faces are tested without early exits, then the first one or two hits in test
  // order are taken: random rays would otherwise mispredict most of the branches.
  double t[6];
  bool hit[6];
  for (int i = 0; i < 6; ++i) {
    const TCuboidFace& f = _faces[i];
    const double dx = f.sign * ld[f.axis];
    const double g = f.sign * l[f.axis] - f.c;
    const double ti = dx != 0 ? -g / dx : 1.0;
    const double y = l[f.ya] + ti * ld[f.ya], z = l[f.zb] + ti * ld[f.zb];
    const bool side = _iVolumeMode || (dx >= 0 && g >= 0);
    hit[i] = side & (dx != 0) & (ti <= 0) & (y >= -f.a / 2) & (y <= f.a / 2) & (z >= -f.b / 2) & (z <= f.b / 2);
    t[i] = ti;
  }
  const int limit = _iVolumeMode ? 2 : 1;
  int n = 0;
  double s[3] = {0, 0, 0};
  for (int i = 0; i < 6; ++i) {
    const bool take = hit[i] & (n < limit);
    const double w = take ? 1.0 : 0.0;
    for (int k = 0; k < 3; ++k) s[k] += w * (l[k] + t[i] * ld[k]);
    n += take;
  }
  if (n == 0) return false;
  if (n == 2)
    for (int k = 0; k < 3; ++k) s[k] *= 0.5;
  double g[3];
  apply(_forward, s, 1.0, g);
  out = in;
  out.x = static_cast<float>(g[0]);
  out.y = static_cast<float>(g[1]);
  out.z = static_cast<float>(g[2]);
  return true;
}
