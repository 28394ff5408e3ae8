#include "TRayTracerCube.h"

namespace {
TRayTracerCube gTracer;

constexpr double kFaceRotations[6][3] = {{0, 0, 0}, {0, 0, -90}, {0, 0, -180},
                                         {0, 0, -270}, {0, -90, 0}, {0, 90, 0}};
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
  vAddFloat("fTx", 0, "Tx", nullptr);
  vAddFloat("fTy", 0, "Ty", nullptr);
  vAddFloat("fTz", 0, "Tz", nullptr);
  vAddFloat("fRotX", 0, "Rot-X", nullptr);
  vAddFloat("fRotY", 0, "Rot-Y", nullptr);
  vAddFloat("fRotZ", 0, "Rot-Z", nullptr);
  vAddFloat("fVX", 0, "Vx", nullptr);
  vAddFloat("fVY", 0, "Vy", nullptr);
  vAddFloat("fVZ", 0, "Vz", nullptr);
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
  for (const char* key : {"fTx", "fTy", "fTz", "fRotX", "fRotY", "fRotZ", "fVX", "fVY", "fVZ"})
    a.iSetAttributeFloat(key, 0);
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
  for (int i = 0; i < 6; ++i)
    _faces[i].rotation.vSetRotation(kFaceRotations[i][0], kFaceRotations[i][1], kFaceRotations[i][2]);
  _bStarted = true;
  return 0;
}

bool TRayTracerCube::_bIntersectFace(const TCuboidFace& face, const double p[4], const double d[4],
                                     double hit[4]) const {
  const double g = p[0] - face.c;
  if (!_iVolumeMode && (d[0] < 0 || g < 0)) return false;
  if (d[0] == 0) return false;
  const double t = -g / d[0];
  if (t > 0) return false;  // only the backward extension of the ray is searched
  const double y = p[1] + t * d[1], z = p[2] + t * d[2];
  if (!(y >= -face.a / 2 && y <= face.a / 2 && z >= -face.b / 2 && z <= face.b / 2)) return false;
  hit[0] = p[0] + t * d[0];
  hit[1] = y;
  hit[2] = z;
  hit[3] = 1;
  return true;
}

bool TRayTracerCube::bTraceRay(const TRay& in, TRay& out) {
  const TTransformations& t = rGetTransformation();
  const double p[4] = {in.x, in.y, in.z, 1}, dir[4] = {in.dx, in.dy, in.dz, 0};
  double l[4], ld[4];
  t.vTransform(p, l);
  t.vTransformRay(dir, ld);
  double hits[2][4];
  int n = 0;
  if (_bIntersectFace(_faces[0], l, ld, hits[0])) n = 1;
  if (n == 0 || _iVolumeMode) {
    for (int i = 1; i < 6 && n < 2; ++i) {
      double fp[4], fd[4], h[4];
      _faces[i].rotation.vTransformRay(l, fp);
      _faces[i].rotation.vTransformRay(ld, fd);
      if (!_bIntersectFace(_faces[i], fp, fd, h)) continue;
      _faces[i].rotation.vRotate(h, hits[n]);
      hits[n][3] = 1;
      ++n;
      if (!_iVolumeMode) break;
    }
  }
  if (n == 0) return false;
  double s[4] = {hits[0][0], hits[0][1], hits[0][2], 1};
  if (n == 2)
    for (int k = 0; k < 3; ++k) s[k] = (hits[0][k] + hits[1][k]) * 0.5;
  double g[4];
  t.vLocalToGlobal(s, g);
  out = in;
  out.x = static_cast<float>(g[0]);
  out.y = static_cast<float>(g[1]);
  out.z = static_cast<float>(g[2]);
  return true;
}
