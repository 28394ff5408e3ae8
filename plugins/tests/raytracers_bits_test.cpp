// The tracers trace blocks of rays with vector arithmetic; every ray must come out with the
// bits the ray-by-ray formulas give it. The formulas are kept here as the reference, one
// ray at a time in the order of their terms, and each library's iCalculate is compared
// with them on random rays and on the rays where geometry and arithmetic are delicate:
// starts on faces, edges and corners, directions parallel to faces and the axis, tangents,
// signed zeros, tiny, huge and non-finite components, in every block length and lane.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "QVRenderAPI.h"
#include "TRay.h"
#include "TTransformations.h"

namespace {

// ---- the reference formulas

struct CuboidSettings {
  float width = 0.01f, depth = 0.02f, height = 0.03f;
  int32_t volume = 0;
  float t[3] = {0, 0, 0}, rot[3] = {0, 0, 0};
};

class CuboidReference {
 public:
  explicit CuboidReference(const CuboidSettings& s) : _volume(s.volume) {
    const double w = s.width, d = s.depth, h = s.height;
    const double ab[6][3] = {{w, h, d / 2}, {d, h, w / 2}, {w, h, d / 2},
                             {d, h, w / 2}, {w, d, h / 2}, {w, d, h / 2}};
    for (int i = 0; i < 6; ++i) {
      _faces[i].a = ab[i][0];
      _faces[i].b = ab[i][1];
      _faces[i].c = ab[i][2];
    }
    TTransformations t;
    t.vSetRotation(s.rot[0], s.rot[1], s.rot[2]);
    t.vSetTranslation(s.t[0], s.t[1], s.t[2]);
    double m[16];
    t.vGetMatrix(m);
    for (int r = 0; r < 3; ++r) {
      for (int k = 0; k < 4; ++k) _forward[r][k] = m[r * 4 + k];
      for (int k = 0; k < 3; ++k) _inverse[r][k] = m[k * 4 + r];
    }
    for (int r = 0; r < 3; ++r)
      _inverse[r][3] = -(_inverse[r][0] * m[3] + _inverse[r][1] * m[7] + _inverse[r][2] * m[11]);
  }

  bool trace(const TRay& in, TRay& out) const {
    const double p[3] = {in.x, in.y, in.z}, dir[3] = {in.dx, in.dy, in.dz};
    double l[3], ld[3];
    apply(_inverse, p, 1.0, l);
    apply(_inverse, dir, 0.0, ld);
    double t[6];
    bool hit[6];
    for (int i = 0; i < 6; ++i) {
      const Face& f = _faces[i];
      const double dx = f.sign * ld[f.axis];
      const double g = f.sign * l[f.axis] - f.c;
      const double ti = dx != 0 ? -g / dx : 1.0;
      const double y = l[f.ya] + ti * ld[f.ya], z = l[f.zb] + ti * ld[f.zb];
      const bool side = _volume || (dx >= 0 && g >= 0);
      hit[i] = side & (dx != 0) & (ti <= 0) & (y >= -f.a / 2) & (y <= f.a / 2) & (z >= -f.b / 2) & (z <= f.b / 2);
      t[i] = ti;
    }
    const int limit = _volume ? 2 : 1;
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

 private:
  struct Face {
    int axis, ya, zb;
    double sign;
    double a = 0, b = 0, c = 0;
  };
  static void apply(const double (&m)[3][4], const double v[3], double w, double out[3]) {
    for (int r = 0; r < 3; ++r) out[r] = m[r][0] * v[0] + m[r][1] * v[1] + m[r][2] * v[2] + w * m[r][3];
  }
  int32_t _volume;
  Face _faces[6] = {{0, 1, 2, 1.0}, {1, 0, 2, -1.0}, {0, 1, 2, -1.0},
                    {1, 0, 2, 1.0}, {2, 1, 0, 1.0},  {2, 1, 0, -1.0}};
  double _forward[3][4] = {};
  double _inverse[3][4] = {};
};

struct ClosestAxisSettings {
  int32_t useMaxDist = 0;
  float h = 0.1f, r = 0.1f;
  float t[3] = {0, 0, 0}, rot[3] = {0, 0, 0};
};

class ClosestAxisReference {
 public:
  explicit ClosestAxisReference(const ClosestAxisSettings& s)
      : _useMaxDist(s.useMaxDist), _fH(s.h), _fHSquared(s.h * s.h), _fR(s.r) {
    _t.vSetRotation(s.rot[0], s.rot[1], s.rot[2]);
    _t.vSetTranslation(s.t[0], s.t[1], s.t[2]);
    const double origin[4] = {0, 0, 0, 1}, x[4] = {1, 0, 0, 0};
    double o[4], a[4];
    _t.vLocalToGlobal(origin, o);
    _t.vRotate(x, a);
    for (int k = 0; k < 3; ++k) {
      _o[k] = o[k];
      _a[k] = a[k];
    }
    _dRSquared = static_cast<double>(_fR) * _fR;
  }

  bool trace(const TRay& in, TRay& out) const {
    const double p[3] = {in.x, in.y, in.z}, d[3] = {in.dx, in.dy, in.dz};
    double q[3];
    if (!closestPoint(p, d, q)) {
      if (!_useMaxDist || !intersectCylinder(p, d, q)) return false;
    }
    out = in;
    out.x = static_cast<float>(q[0]);
    out.y = static_cast<float>(q[1]);
    out.z = static_cast<float>(q[2]);
    return true;
  }

 private:
  static void cross(const double a[3], const double b[3], double out[3]) {
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
  }
  static double dot(const double a[3], const double b[3]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

  bool closestPoint(const double p[3], const double d[3], double q[3]) const {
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
      s = dot(op, d) / dot(d, d);
    }
    for (int k = 0; k < 3; ++k) q[k] = p[k] + s * d[k];
    if (_useMaxDist) {
      const double qo[3] = {q[0] - _o[0], q[1] - _o[1], q[2] - _o[2]};
      if (dot(qo, qo) > static_cast<double>(_fHSquared)) return false;
      const double norm = std::sqrt(nn);
      const double dist = norm >= 0.0001 ? std::fabs(dot(n, op)) / norm : 0.0;
      if (dist > _fR) return false;
    }
    return true;
  }

  bool intersectMantle(const double l[4], const double ld[4], double hit[4]) const {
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

  bool intersectCap(const double l[4], const double ld[4], int side, double hit[4]) const {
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

  bool intersectCylinder(const double p[3], const double d[3], double q[3]) const {
    const double pw[4] = {p[0], p[1], p[2], 1}, dw[4] = {d[0], d[1], d[2], 0};
    double l[4], ld[4], hit[4];
    _t.vTransform(pw, l);
    _t.vTransformRay(dw, ld);
    if (!intersectMantle(l, ld, hit) && !intersectCap(l, ld, +1, hit) && !intersectCap(l, ld, -1, hit))
      return false;
    double g[4];
    _t.vLocalToGlobal(hit, g);
    for (int k = 0; k < 3; ++k) q[k] = g[k];
    return true;
  }

  int32_t _useMaxDist;
  float _fH, _fHSquared, _fR;
  double _dRSquared = 0;
  double _o[3] = {0, 0, 0}, _a[3] = {1, 0, 0};
  TTransformations _t;
};

struct SphereSettings {
  int32_t volume = 0;
  float radius = 0.01f;
  float t[3] = {0, 0, 0};
};

class SphereReference {
 public:
  explicit SphereReference(const SphereSettings& s)
      : _volume(s.volume), _centre{s.t[0], s.t[1], s.t[2]}, _dRadiusSquared(static_cast<double>(s.radius) * s.radius) {}

  bool trace(const TRay& in, TRay& out) const {
    const double p[3] = {in.x, in.y, in.z}, d[3] = {in.dx, in.dy, in.dz};
    const double l[3] = {p[0] - _centre[0], p[1] - _centre[1], p[2] - _centre[2]};
    const double b = l[0] * d[0] + l[1] * d[1] + l[2] * d[2];
    const double e = l[0] * l[0] + l[1] * l[1] + l[2] * l[2] - _dRadiusSquared;
    const double disc = b * b - e;
    const bool meets = disc >= 0;
    const double root = std::sqrt(meets ? disc : 0.0);
    const double s = (disc < 1e-16 || _volume) ? -b : root - b;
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

 private:
  int32_t _volume;
  float _centre[3];
  double _dRadiusSquared;
};

// ---- the libraries

class Library {
 public:
  explicit Library(const char* path) : _handle(dlopen(path, RTLD_NOW | RTLD_LOCAL)) {
    auto init = _handle ? reinterpret_cast<QVPFN_RAYTRACERINITIALIZE>(dlsym(_handle, "iInitialize")) : nullptr;
    if (init) _ok = init(nullptr, &_host, &table, sizeof table) == 0;
  }
  ~Library() {
    if (_handle) dlclose(_handle);
  }
  bool ok() const { return _ok; }
  void setFloat(const char* key, float v) { EXPECT_EQ(table.iSetAttributeFloat(key, v), 0) << key; }
  void setLong(const char* key, int32_t v) { EXPECT_EQ(table.iSetAttributeLong(key, v), 0) << key; }
  void setPlacement(const float (&t)[3], const float* rot) {
    const char* tk[3] = {"fTx", "fTy", "fTz"};
    const char* rk[3] = {"fRotX", "fRotY", "fRotZ"};
    for (int k = 0; k < 3; ++k) {
      setFloat(tk[k], t[k]);
      if (rot) setFloat(rk[k], rot[k]);
    }
  }
  QVRAYTRACER_FUNC table{};

 private:
  void* _handle;
  bool _ok = false;
  QVRAYTRACERHOST_INFO _host{sizeof(QVRAYTRACERHOST_INFO), 0, 0};
};

// ---- the rays

// Components near the scales of the bodies (sizes of 0.005 to 0.1 and their halves), signed
// zeros, the extremes of the floats and non-finite values.
std::vector<float> specialPositions() {
  const float inf = std::numeric_limits<float>::infinity();
  return {0.0f, -0.0f, 0.005f, -0.005f, 0.01f, -0.01f, 0.015f, -0.015f, 0.05f, 0.06f, 0.1f, -0.1f, 1.0f, -1.0f,
          1e-30f, -1e-30f, 1e30f, std::numeric_limits<float>::denorm_min(), inf, -inf, NAN};
}
std::vector<float> specialDirections() {
  const float s = 0.70710677f;
  return {0.0f, -0.0f, 1.0f, -1.0f, s, -s, 0.6f, -0.8f, 1e-20f, -1e-40f, NAN};
}

std::vector<TRay> testRays() {
  std::vector<TRay> rays;
  const std::vector<float> pos = specialPositions(), dir = specialDirections();
  std::mt19937 rng(62);
  // Every start of a grid of special coordinates with a choice of special directions.
  for (float x : pos)
    for (float y : pos)
      for (float z : pos) {
        for (int k = 0; k < 6; ++k) {
          const float d[3] = {dir[rng() % dir.size()], dir[rng() % dir.size()], dir[rng() % dir.size()]};
          rays.push_back({x, y, z, d[0], d[1], d[2], 0.5f});
        }
        // The axis directions: rays parallel to faces, to the axis, through corners.
        const int a = static_cast<int>(rng() % 3);
        float d[3] = {0, 0, 0};
        d[a] = rng() % 2 ? 1.0f : -1.0f;
        rays.push_back({x, y, z, d[0], d[1], d[2], 0.25f});
      }
  // Random rays around the bodies, most of them meeting one.
  std::normal_distribution<double> n(0, 1);
  std::uniform_real_distribution<double> scale(0.001, 0.3);
  for (int i = 0; i < 200000; ++i) {
    double p[3] = {n(rng), n(rng), n(rng)}, d[3] = {n(rng), n(rng), n(rng)};
    const double lp = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]) / scale(rng);
    const double ld = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    rays.push_back({float(p[0] / lp), float(p[1] / lp), float(p[2] / lp), float(d[0] / ld), float(d[1] / ld),
                    float(d[2] / ld), float(i)});
  }
  return rays;
}

const std::vector<TRay>& rays() {
  static const std::vector<TRay> all = testRays();
  return all;
}

// Bit for bit, except that any NaN equals any NaN: which operand's NaN an operation passes
// on (and so its sign) depends on the order in which the compiler puts the operands of a
// commutative operation, in the ray-by-ray code as much as in the vector code.
bool sameBits(const TRay& a, const TRay& b) {
  float x[7], y[7];
  static_assert(sizeof x == sizeof(TRay));
  std::memcpy(x, &a, sizeof x);
  std::memcpy(y, &b, sizeof y);
  for (int k = 0; k < 7; ++k)
    if (std::memcmp(&x[k], &y[k], sizeof(float)) != 0 && !(std::isnan(x[k]) && std::isnan(y[k]))) return false;
  return true;
}

std::string describe(const TRay& r) {
  char text[200];
  std::snprintf(text, sizeof text, "(%a, %a, %a) along (%a, %a, %a)", r.x, r.y, r.z, r.dx, r.dy, r.dz);
  return text;
}

// Traces every ray through the library in blocks of the given lengths (cycled) and compares
// each with the reference; reports the first few differences.
template <class Reference>
void expectSameBits(Library& lib, const Reference& ref, const std::string& what) {
  SCOPED_TRACE(what);
  ASSERT_EQ(lib.table.iStart(), 0);
  const std::vector<TRay>& in = rays();
  const int lengths[] = {200, 1, 3, 7, 57, 200, 199};
  std::vector<TRay> accepted(200), rejected(200);
  int differences = 0;
  size_t i = 0;
  for (int b = 0; i < in.size(); ++b) {
    const int32_t count = static_cast<int32_t>(std::min<size_t>(lengths[b % 7], in.size() - i));
    int32_t n = -1;
    ASSERT_EQ(lib.table.iCalculate(reinterpret_cast<const float*>(&in[i]), count,
                                   reinterpret_cast<float*>(accepted.data()), &n,
                                   reinterpret_cast<float*>(rejected.data())),
              0);
    int32_t a = 0, r = 0;
    for (int32_t k = 0; k < count; ++k) {
      const TRay& ray = in[i + k];
      TRay expected{};
      const bool ok = ref.trace(ray, expected);
      const TRay got = ok ? accepted[a++] : rejected[r++];
      if (!ok) expected = ray;
      if ((ok && a > n) || (!ok && r > count - n) || !sameBits(got, expected)) {
        if (++differences <= 5)
          ADD_FAILURE() << describe(ray) << (ok ? " accepted at " : " rejected as ") << describe(expected)
                        << ", library: " << describe(got) << " (accepted " << n << " of " << count << ")";
      }
    }
    EXPECT_EQ(a, n);
    i += static_cast<size_t>(count);
  }
  EXPECT_EQ(differences, 0);
}

TEST(RayTracerBits, CuboidMatchesTheRayByRayFormula) {
  Library lib(TRACER_CUBE);
  ASSERT_TRUE(lib.ok());
  std::vector<std::pair<const char*, CuboidSettings>> cases;
  cases.push_back({"defaults", {}});
  CuboidSettings s;
  s.volume = 1;
  cases.push_back({"volume", s});
  s = {};
  s.rot[2] = 90;
  cases.push_back({"turned 90 about z", s});
  s = {};
  s.volume = 1;
  s.rot[0] = 30;
  s.rot[1] = -45;
  s.rot[2] = 100;
  s.t[0] = 0.005f;
  s.t[1] = -0.01f;
  s.t[2] = 1;
  cases.push_back({"volume, turned and moved", s});
  s = {};
  s.rot[0] = 1e-5f;  // below the transformation's identity threshold in radians
  s.t[2] = 1e-7f;
  cases.push_back({"turned and moved by almost nothing", s});
  s = {};
  s.width = 0;
  s.depth = -0.02f;
  s.volume = 3;
  cases.push_back({"flat and negative edges, volume", s});
  for (const auto& [what, settings] : cases) {
    lib.table.ResetDefault();
    lib.setFloat("fWidth", settings.width);
    lib.setFloat("fDepth", settings.depth);
    lib.setFloat("fHeight", settings.height);
    lib.setLong("bVolumeMode", settings.volume);
    lib.setPlacement(settings.t, settings.rot);
    expectSameBits(lib, CuboidReference(settings), what);
  }
}

TEST(RayTracerBits, ClosestAxisMatchesTheRayByRayFormula) {
  Library lib(TRACER_CLOSESTAXIS);
  ASSERT_TRUE(lib.ok());
  std::vector<std::pair<const char*, ClosestAxisSettings>> cases;
  cases.push_back({"defaults", {}});
  ClosestAxisSettings s;
  s.useMaxDist = 1;
  cases.push_back({"maximum distances", s});
  s.h = 0.05f;
  cases.push_back({"maximum distances, short", s});
  s = {};
  s.useMaxDist = 1;
  s.rot[2] = 90;
  s.t[0] = 1;
  s.t[1] = 2;
  s.t[2] = 3;
  cases.push_back({"maximum distances, turned 90 about z and moved", s});
  s = {};
  s.useMaxDist = 1;
  s.rot[0] = 20;
  s.rot[1] = 35;
  s.rot[2] = -70;
  s.r = 0.005f;
  cases.push_back({"maximum distances, turned", s});
  s = {};
  s.useMaxDist = 1;
  s.t[1] = 0.01f;
  cases.push_back({"maximum distances, moved only", s});
  s = {};
  s.useMaxDist = 1;
  s.rot[1] = 1e-5f;
  s.t[0] = 1e-7f;
  s.h = 0;
  s.r = 0.015f;
  cases.push_back({"maximum distances, turned and moved by almost nothing, no length", s});
  s = {};
  s.rot[1] = 60;
  cases.push_back({"turned", s});
  for (const auto& [what, settings] : cases) {
    lib.table.ResetDefault();
    lib.setLong("lUseMaxDist", settings.useMaxDist);
    lib.setFloat("fMaxDistOrigin", settings.h);
    lib.setFloat("fMaxDistAxis", settings.r);
    lib.setPlacement(settings.t, settings.rot);
    expectSameBits(lib, ClosestAxisReference(settings), what);
  }
}

TEST(RayTracerBits, SphereMatchesTheRayByRayFormula) {
  Library lib(TRACER_SPHERE);
  ASSERT_TRUE(lib.ok());
  std::vector<std::pair<const char*, SphereSettings>> cases;
  cases.push_back({"defaults", {}});
  SphereSettings s;
  s.volume = 1;
  cases.push_back({"volume", s});
  s = {};
  s.radius = 0;
  cases.push_back({"radius 0", s});
  s = {};
  s.radius = -0.05f;
  s.t[0] = 0.01f;
  s.t[1] = -0.0f;
  s.t[2] = 3;
  cases.push_back({"negative radius, moved", s});
  for (const auto& [what, settings] : cases) {
    lib.table.ResetDefault();
    lib.setLong("lVolumeMode", settings.volume);
    lib.setFloat("fRadius", settings.radius);
    lib.setPlacement(settings.t, nullptr);
    expectSameBits(lib, SphereReference(settings), what);
  }
}

}  // namespace
