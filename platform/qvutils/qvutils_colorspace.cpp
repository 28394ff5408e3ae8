/*
 * Converts single colours between CIE RGB and a chosen colour space, with XYZ as the step between
 * them. A handle holds the space code and the reference white, which are set together and then
 * read by each pixel conversion. Triples cross the interface as floats with the last component
 * first, while the internal functions use natural order, so each conversion reverses on reading
 * and again on writing. Handles live in one global map behind a mutex, and a handle not found
 * there is refused. A call that fails leaves the caller's output as it was.
 */
#include "qvutils_colorspace.h"

#include <array>
#include <cmath>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "qvutils_color.h"
#include "qvutils_guard.h"
#include "qvutils_ini.h"

namespace {

using qvutils::kBadParam;
using qvutils::fail;

using Vec = std::array<double, 3>;

// CIE 1931 primaries: XYZ = kRgbToXyz · (R, G, B). Rows sum to 1, so E keeps Y = 100.
constexpr double kRgbToXyz[3][3] = {{0.49, 0.31, 0.20}, {0.17697, 0.81240, 0.01063}, {0.0, 0.01, 0.99}};

// Inverse of kRgbToXyz, computed from it so that both directions stay matched if the matrix
// changes.
struct TInverse {
  double m[3][3];
  TInverse() {
    const auto& a = kRgbToXyz;
    const double det = a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) -
                       a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
                       a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c) {
        // Cofactor of a[c][r] (transposed) over the determinant.
        const int r1 = (c + 1) % 3, r2 = (c + 2) % 3, c1 = (r + 1) % 3, c2 = (r + 2) % 3;
        // The cyclic indexes already carry the alternating sign of the cofactors, so no extra
        // minus is needed. For r = 0, c = 1 this is a21·a02 - a22·a01.
        m[r][c] = (a[r1][c1] * a[r2][c2] - a[r1][c2] * a[r2][c1]) / det;
      }
  }
};

Vec toXyz(const Vec& rgb) {
  Vec o{};
  for (int r = 0; r < 3; ++r) o[r] = kRgbToXyz[r][0] * rgb[0] + kRgbToXyz[r][1] * rgb[1] + kRgbToXyz[r][2] * rgb[2];
  return o;
}
Vec toRgb(const Vec& xyz) {
  // Built at the first call and shared by later ones.
  static const TInverse inv;
  Vec o{};
  for (int r = 0; r < 3; ++r) o[r] = inv.m[r][0] * xyz[0] + inv.m[r][1] * xyz[1] + inv.m[r][2] * xyz[2];
  return o;
}

bool finite(const Vec& v) { return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]); }
// p[0] is the third component: an RGB colour arrives as B, G, R and a Lab colour as b, a, L.
Vec readReversed(const float* p) { return {p[2], p[1], p[0]}; }
uint32_t writeReversed(const Vec& v, float* p) {
  // Checked before the first element is written, so a refused colour leaves p unchanged.
  if (!finite(v)) return fail("Colour conversion gives no finite value");
  p[0] = static_cast<float>(v[2]);
  p[1] = static_cast<float>(v[1]);
  p[2] = static_cast<float>(v[0]);
  return 0;
}

// CIE 15 lightness function and its inverse.
double labF(double t) {
  constexpr double d = 6.0 / 29.0;
  // Both branches give 6/29 at the join t = (6/29)³, about 0.0089. The straight part also takes
  // zero and negative values, which colours outside the RGB range can produce.
  return t > d * d * d ? std::cbrt(t) : t / (3 * d * d) + 4.0 / 29.0;
}
double labFInv(double f) {
  constexpr double d = 6.0 / 29.0;
  // Compares with 6/29, not its cube, since f is already on the output side of labF. f = 4/29,
  // which is L = 0, gives 0.
  return f > d ? f * f * f : 3 * d * d * (f - 4.0 / 29.0);
}

// The codes accepted here must match the cases of fromXyz; toXyz handles the same ones except
// 16384.
bool validCode(uint32_t code) {
  switch (code) {
    case 16: case 32: case 64: case 128: case 256: case 1024: case 16384: case 32768: return true;
    default: return false;
  }
}

// XYZ -> (L, c1, c2) of the space; false where the result is undefined.
bool fromXyz(uint32_t code, const Vec& c, const Vec& white, Vec& out) {
  if (!finite(c)) return false;
  const double X = c[0], Y = c[1], Z = c[2], sum = X + Y + Z;
  switch (code) {
    case 16: out = c; return true;
    case 32:
      // Black has no chromaticity, so it fails here and in the other spaces that divide by a sum.
      // Codes 16 and 1024 still convert it.
      if (sum == 0) return false;
      out = {Y, X / sum, Y / sum};
      return true;
    case 64:
    case 128: {
      const double d = X + 15 * Y + 3 * Z;
      if (sum == 0 || d == 0) return false;
      // The two codes share Y and u and differ in the third value: 6Y/d for 64, 9Y/d for 128.
      out = {Y, 4 * X / d, (code == 64 ? 6 : 9) * Y / d};
      return true;
    }
    case 256: {
      const double d = X + 15 * Y + 3 * Z, dn = white[0] + 15 * white[1] + 3 * white[2];
      if (sum == 0 || d == 0 || dn == 0 || white[1] <= 0) return false;
      const double L = 116 * labF(Y / white[1]) - 16;
      // The offsets are the white's own u′ and v′, so a colour with the white's chromaticity gets
      // 0 in both.
      out = {L, 13 * L * (4 * X / d - 4 * white[0] / dn), 13 * L * (9 * Y / d - 9 * white[1] / dn)};
      return true;
    }
    case 1024: {
      // The white's components are divisors below, so each must be above zero.
      if (white[0] <= 0 || white[1] <= 0 || white[2] <= 0) return false;
      const double fx = labF(X / white[0]), fy = labF(Y / white[1]), fz = labF(Z / white[2]);
      out = {116 * fy - 16, 500 * (fx - fy), 200 * (fy - fz)};
      return true;
    }
    case 32768: {
      const Vec rgb = toRgb(c);
      const double s = rgb[0] + rgb[1] + rgb[2];
      if (sum == 0 || s == 0) return false;
      out = {Y, rgb[0] / s, rgb[1] / s};
      return true;
    }
    case 16384: {
      double u, v, cct, duv;
      // Fails as well where bCctDuv finds no nearest temperature inside its search range.
      if (sum == 0 || !qv::color::bUv1960({X, Y, Z}, u, v) || !qv::color::bCctDuv(u, v, cct, duv)) return false;
      // Element 0 is the temperature, so the triple is written in that order, not reversed.
      out = {Y, duv, cct};
      return true;
    }
  }
  return false;
}

// xy with luminance Y -> XYZ.
bool xyToXyz(double Y, double x, double y, Vec& out) {
  // y is the divisor, so a colour with y = 0 is refused even if Y is 0 too. x = y = 1/3 with Y =
  // 100 gives 100, 100, 100.
  if (y == 0) return false;
  out = {x * Y / y, Y, (1 - x - y) * Y / y};
  return true;
}

bool toXyz(uint32_t code, const Vec& c, const Vec& white, Vec& out) {
  if (!finite(c)) return false;
  switch (code) {
    case 16: out = c; return true;
    case 32: return xyToXyz(c[0], c[1], c[2], out);
    case 64:
    case 128: {
      const double u = c[1], v = c[2];
      // Inverse of the u, v formulas. For code 64, u = 4/19 and v = 6/19 give d = 36/19 and so x =
      // y = 1/3; code 128 reaches the same point from v = 9/19.
      const double d = code == 64 ? 2 * u - 8 * v + 4 : 6 * u - 16 * v + 12;
      if (d == 0) return false;
      return code == 64 ? xyToXyz(c[0], 3 * u / d, 2 * v / d, out) : xyToXyz(c[0], 9 * u / d, 4 * v / d, out);
    }
    case 256: {
      const double L = c[0];
      const double dn = white[0] + 15 * white[1] + 3 * white[2];
      if (dn == 0) return false;
      const double Y = white[1] * labFInv((L + 16) / 116);
      // L = 0 is black whatever the other two values hold, and must return before the divisions by
      // 13 L.
      if (L == 0) {
        out = {0, 0, 0};
        return true;
      }
      const double up = c[1] / (13 * L) + 4 * white[0] / dn, vp = c[2] / (13 * L) + 9 * white[1] / dn;
      const double d = 6 * up - 16 * vp + 12;
      if (d == 0) return false;
      return xyToXyz(Y, 9 * up / d, 4 * vp / d, out);
    }
    case 1024: {
      // fy comes from L alone, and the other two components shift it for X and Z. L = 50 gives fy
      // of about 0.569 and, with a white Y of 100, a Y of about 18.4.
      const double fy = (c[0] + 16) / 116;
      out = {white[0] * labFInv(fy + c[1] / 500), white[1] * labFInv(fy), white[2] * labFInv(fy - c[2] / 200)};
      return true;
    }
    case 32768: {
      const double r = c[1], g = c[2], b = 1 - r - g;
      // Luminance of a colour whose R, G and B add up to 1; k scales it to the wanted Y. r = g =
      // 1/3 with Y = 100 gives 1/3, so k = 300 and R = G = B = 100.
      const double yPerUnit = kRgbToXyz[1][0] * r + kRgbToXyz[1][1] * g + kRgbToXyz[1][2] * b;
      if (yPerUnit == 0) return false;
      const double k = c[0] / yPerUnit;
      out = toXyz(Vec{k * r, k * g, k * b});
      return true;
    }
  }
  return false;
}

constexpr uint32_t kMagic = 0x43535048;  // "CSPH"
struct TColorSpace {
  uint32_t magic = kMagic;
  uint32_t code = 16;
  Vec white{100, 100, 100};  // XYZ of the reference white
};

// Guards gSpaces, which handle creation, deletion and lookup all use.
std::mutex gColorSpaceLock;
// Keyed by the address of the object it owns. A handle is looked up as a plain value and not
// followed, so an unknown one can be refused.
std::unordered_map<void*, std::unique_ptr<TColorSpace>> gSpaces;

// The result still belongs to the map and lives until its handle is deleted.
TColorSpace* space(QVCOLORSPACEHANDLE h) {
  std::lock_guard<std::mutex> lock(gColorSpaceLock);
  auto it = gSpaces.find(h);
  return it == gSpaces.end() ? nullptr : it->second.get();
}

}  // namespace

uint32_t ulColorSpace_CreateHandle(QVCOLORSPACEHANDLE* h) {
  if (!h) return fail("Invalid handle pointer");
  auto s = std::make_unique<TColorSpace>();
  // Taken before the move below, after which s is empty.
  void* key = s.get();
  std::lock_guard<std::mutex> lock(gColorSpaceLock);
  gSpaces.emplace(key, std::move(s));
  *h = key;
  return 0;
}

uint32_t ulColorSpace_DeleteHandle(QVCOLORSPACEHANDLE* h) {
  if (!h) return fail("Invalid handle pointer");
  std::lock_guard<std::mutex> lock(gColorSpaceLock);
  // Erasing also destroys the object. A second call with the same variable fails, because the
  // first one sets it to null and null is not a key.
  if (gSpaces.erase(*h) == 0) return fail("Invalid colour-space handle");
  *h = nullptr;
  return 0;
}

uint32_t ulColorSpace_SetDestination(QVCOLORSPACEHANDLE h, uint32_t spaceCode, const float* refWhite) {
  TColorSpace* s = space(h);
  if (!s) return fail("Invalid colour-space handle");
  if (!validCode(spaceCode)) return fail("Colour space not supported");
  // The default white is equal-energy: the matrix rows add up to 1, so RGB 100, 100, 100 is also
  // XYZ 100, 100, 100.
  Vec white = toXyz(Vec{100, 100, 100});
  if (refWhite) {
    white = toXyz(readReversed(refWhite));
    if (!finite(white) || white[0] <= 0 || white[1] <= 0 || white[2] <= 0)
      return fail("Invalid reference white");
  }
  // Stored only after all checks, so a refused call keeps the former space and white.
  s->code = spaceCode;
  s->white = white;
  return 0;
}

uint32_t ulColorSpace_Pixel_fromCIERGB(QVCOLORSPACEHANDLE h, const float* rgb, float* out) {
  TColorSpace* s = space(h);
  if (!s) return fail("Invalid colour-space handle");
  if (!rgb || !out) return fail("Invalid pointer");
  Vec c;
  // rgb is copied before out is written, so both may be the same array.
  if (!fromXyz(s->code, toXyz(readReversed(rgb)), s->white, c)) return fail("Colour has no value in this space");
  return writeReversed(c, out);
}

uint32_t ulColorSpace_Pixel_toCIERGB(QVCOLORSPACEHANDLE h, const float* in, float* rgb) {
  TColorSpace* s = space(h);
  if (!s) return fail("Invalid colour-space handle");
  if (!in || !rgb) return fail("Invalid pointer");
  if (s->code == 16384) return fail("Colour temperature converts one way only");
  Vec xyz;
  if (!toXyz(s->code, readReversed(in), s->white, xyz)) return fail("Colour has no value in this space");
  return writeReversed(toRgb(xyz), rgb);
}

uint32_t ulColorSpace_Color_toCIERGB(uint32_t spaceCode, const float* in, float* out) {
  if (!in || !out) return fail("Invalid pointer");
  // Neither of these spaces uses the reference white; the one passed below just fills the
  // parameter.
  if (spaceCode != 16 && spaceCode != 32) return fail("Colour space not supported");
  Vec xyz;
  if (!toXyz(spaceCode, readReversed(in), toXyz(Vec{100, 100, 100}), xyz)) return fail("Colour has no value in this space");
  return writeReversed(toRgb(xyz), out);
}

uint32_t ulColorSpace_StandardIlluminant(uint32_t index, float* rgb) {
  if (!rgb) return fail("Invalid pointer");
  if (index >= qvutils::kStandardIlluminantCount) return fail("Invalid illuminant index");
  // CIE 15 2-degree chromaticities; the two Planckian radiators from Planck's law.
  static const double kXy[7][2] = {{0.44757, 0.40745}, {0.31006, 0.31616}, {0.31271, 0.32902},
                                   {0.33242, 0.34743}, {0.29902, 0.31485}, {1.0 / 3, 1.0 / 3},
                                   {0.34567, 0.35850}};
  double x, y;
  // The first seven come from the table, index 7 is the 1900 K radiator and the remaining case the
  // 2360 K one.
  if (index < 7) {
    x = kXy[index][0];
    y = kXy[index][1];
  } else {
    double u, v;
    qv::color::vPlanckUv(index == 7 ? 1900.0 : 2360.0, u, v);
    // The same 1960 u, v to x, y step as for code 64 in toXyz.
    const double d = 2 * u - 8 * v + 4;
    x = 3 * u / d;
    y = 2 * v / d;
  }
  Vec xyz;
  // Each illuminant is scaled to Y = 100, so index 5, with x = y = 1/3, comes out as RGB 100, 100,
  // 100.
  xyToXyz(100, x, y, xyz);
  return writeReversed(toRgb(xyz), rgb);
}
