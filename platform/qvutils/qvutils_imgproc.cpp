/*
 * Computes on image handles: extremes, resampling, box mean, arithmetic and drawing into a 32-bit
 * buffer, with a separate conversion to spherical coordinates. The image functions open a TView
 * through bView and then read and write pixels as doubles, so one loop serves all pixel types. A
 * target either has to match already or is brought to the source's shape by bShapeLike. Drawing
 * state lives in TRenderer objects held by a global table: create a handle, set its image, choose
 * the scale, then draw. Errors are recorded by fail or the called function, and the code is
 * returned.
 */
#include "qvutils_imgproc.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "qvutils_guard.h"
#include "qvutils_ini.h"

namespace {

using qvutils::kBadParam;

using qvutils::fail;

// An image seen through the public calls: size, type and line table.
struct TView {
  uint32_t type = 0;
  int32_t lines = 0, columns = 0, firstLine = 0, firstColumn = 0;
  // Belongs to the image and is replaced by its next allocation, so a view has to be taken after
  // any ulImage_Alloc1.
  void** rows = nullptr;
  // Colour components lie side by side in the line, which is why component k of column c is
  // element 3 * c + k.
  int comps() const { return type == 3 || type == 4 ? 3 : 1; }
  // l and c count from 0 at the top left pixel, not in the image's own numbering, and are not
  // range-checked. One-component types ignore k.
  double get(int32_t l, int32_t c, int k) const {
    const void* row = rows[l];
    switch (type) {
      case 0: return static_cast<const uint8_t*>(row)[c];
      case 1: return static_cast<const uint16_t*>(row)[c];
      case 2: return static_cast<const float*>(row)[c];
      case 3: return static_cast<const uint8_t*>(row)[3 * c + k];
      case 4: return static_cast<const float*>(row)[3 * c + k];
      default: return static_cast<const int32_t*>(row)[c];
    }
  }
  // Integer types are rounded and limited to their range, so for type 0 a value of 254.6 gives
  // 255, 300 gives 255 and -3 gives 0. Float types take the value as it is.
  void set(int32_t l, int32_t c, int k, double v) const {
    void* row = rows[l];
    // NaN is caught first because std::clamp would pass it through, and rounding it to an integer
    // has no defined result.
    auto clampTo = [](double x, double lo, double hi) { return std::isnan(x) ? 0.0 : std::clamp(x, lo, hi); };
    switch (type) {
      case 0: static_cast<uint8_t*>(row)[c] = uint8_t(std::lround(clampTo(v, 0, 255))); break;
      case 1: static_cast<uint16_t*>(row)[c] = uint16_t(std::lround(clampTo(v, 0, 65535))); break;
      case 2: static_cast<float*>(row)[c] = float(v); break;
      case 3: static_cast<uint8_t*>(row)[3 * c + k] = uint8_t(std::lround(clampTo(v, 0, 255))); break;
      case 4: static_cast<float*>(row)[3 * c + k] = float(v); break;
      default:
        static_cast<int32_t*>(row)[c] = int32_t(std::llround(clampTo(v, -2147483648.0, 2147483647.0)));
        break;
    }
  }
};

// False (error set) for an invalid or empty image.
bool bView(QVIMAGEHANDLE h, TView& v) {
  uint32_t bytes = 0;
  if (ulImage_GetInfo(h, &v.type, &bytes) != 0) return false;
  ulImage_GetSize(h, &v.lines, &v.columns, &v.firstLine, &v.firstColumn);
  if (v.lines < 1 || v.columns < 1 || ulImage_GetLinePtrs(h, &v.rows) != 0) {
    fail("Image not allocated");
    return false;
  }
  return true;
}

// Gives target the size and origin of source (reallocated only when they differ).
bool bShapeLike(const TView& source, QVIMAGEHANDLE target, TView& t) {
  uint32_t type = 0, bytes = 0;
  if (ulImage_GetInfo(target, &type, &bytes) != 0) return false;
  // The target's type is never changed; only its size and origin are adapted.
  if (type != source.type) {
    fail("Images of different type");
    return false;
  }
  int32_t n = 0, m = 0, fl = 0, fc = 0;
  ulImage_GetSize(target, &n, &m, &fl, &fc);
  // Leaving a matching target alone keeps its addresses, so a memory-locked image, for which
  // ulImage_Alloc1 fails, can still be a target.
  if ((n != source.lines || m != source.columns || fl != source.firstLine || fc != source.firstColumn) &&
      ulImage_Alloc1(target, source.lines, source.columns, source.firstLine, source.firstColumn) != 0)
    return false;
  // The view is opened after the allocation, since an earlier line table would be stale.
  return bView(target, t);
}

// Any other code counts as division, so callers check bKnownOp first. A zero divisor gives 0
// instead of an infinity, which set would turn into the largest integer value.
double dApply(double a, double b, uint32_t op) {
  switch (op) {
    case kImgOpAdd: return a + b;
    case kImgOpSubtract: return a - b;
    case kImgOpMultiply: return a * b;
    default: return b == 0 ? 0.0 : a / b;
  }
}

bool bKnownOp(uint32_t op) { return op >= kImgOpAdd && op <= kImgOpDivide; }

// Holds the image handle without owning the image; ulImage2Bitmap_Draw opens a new view of it on
// every call.
struct TRenderer {
  QVIMAGEHANDLE image = nullptr;
  int decades = 0;  // 0: linear
};

// Guards gRenderers, where each key is the address of the object stored under it.
std::mutex gRendererMutex;
std::unordered_map<void*, std::unique_ptr<TRenderer>> gRenderers;

// Searches the table instead of casting the handle, so a null or deleted handle gives nullptr. The
// pointer is valid until ulImage2Bitmap_DeleteHandle.
TRenderer* renderer(QVBITMAPHANDLE h) {
  std::lock_guard<std::mutex> lock(gRendererMutex);
  auto it = gRenderers.find(h);
  return it == gRenderers.end() ? nullptr : it->second.get();
}

}  // namespace

// Colour components share one range: a pixel (10, 200, 30) alone gives 10 and 200. NaN is left
// out, and either result pointer may be null.
uint32_t ulImage_GetMinMax(QVIMAGEHANDLE h, double* minimum, double* maximum) {
  TView v;
  if (!bView(h, v)) return ulError_GetCode();
  // Starting with the limits reversed lets the first number replace both; if they are still
  // reversed at the end, no number was found.
  double lo = std::numeric_limits<double>::infinity(), hi = -lo;
  for (int32_t l = 0; l < v.lines; ++l)
    for (int32_t c = 0; c < v.columns; ++c)
      for (int k = 0; k < v.comps(); ++k) {
        const double x = v.get(l, c, k);
        if (std::isnan(x)) continue;
        lo = std::min(lo, x);
        hi = std::max(hi, x);
      }
  if (lo > hi) lo = hi = 0;  // only NaN
  if (minimum) *minimum = lo;
  if (maximum) *maximum = hi;
  return 0;
}

uint32_t ulImageProcessing_Scaling(QVIMAGEHANDLE source, QVIMAGEHANDLE target, double factor) {
  TView s, t;
  if (!bView(source, s) || !bView(target, t)) return ulError_GetCode();
  if (s.type != t.type) return fail("Images of different type");
  // Written as a negated comparison so that NaN is refused too.
  if (!(factor > 0) || !std::isfinite(factor)) return fail("Invalid scaling factor");
  for (int32_t l = 0; l < t.lines; ++l) {
    // Limited before the conversion to int32_t, as a tiny factor can give a quotient beyond its
    // range. On the last line l0 equals l1 and fy is 0.
    const double y = std::min(l / factor, double(s.lines - 1));
    const int32_t l0 = int32_t(y), l1 = std::min(l0 + 1, s.lines - 1);
    const double fy = y - l0;
    for (int32_t c = 0; c < t.columns; ++c) {
      // With factor 2, target column 3 lies at x = 1.5: c0 = 1, c1 = 2 and fx = 0.5, the mean of
      // both columns.
      const double x = std::min(c / factor, double(s.columns - 1));
      const int32_t c0 = int32_t(x), c1 = std::min(c0 + 1, s.columns - 1);
      const double fx = x - c0;
      for (int k = 0; k < s.comps(); ++k) {
        const double top = s.get(l0, c0, k) * (1 - fx) + s.get(l0, c1, k) * fx;
        const double bottom = s.get(l1, c0, k) * (1 - fx) + s.get(l1, c1, k) * fx;
        t.set(l, c, k, top * (1 - fy) + bottom * fy);
      }
    }
  }
  return 0;
}

uint32_t ulImageProcessing_BoxFilter(QVIMAGEHANDLE source, QVIMAGEHANDLE target, int32_t size) {
  if (size < 1 || size % 2 == 0) return fail("Invalid filter size");
  TView s, t;
  if (!bView(source, s)) return ulError_GetCode();
  // In place, the sums of later lines would include pixels that are already filtered.
  if (source == target) return fail("Source and target must differ");
  if (!bShapeLike(s, target, t)) return ulError_GetCode();
  const int32_t r = size / 2;
  // Separable: column sums of each line window first, then along the line.
  std::vector<double> sum(size_t(s.columns) * s.comps());
  std::vector<int32_t> count(size_t(s.columns));
  for (int32_t l = 0; l < s.lines; ++l) {
    const int32_t la = std::max(0, l - r), lb = std::min(s.lines - 1, l + r);
    std::fill(sum.begin(), sum.end(), 0.0);
    for (int32_t ll = la; ll <= lb; ++ll)
      for (int32_t c = 0; c < s.columns; ++c)
        for (int k = 0; k < s.comps(); ++k) sum[size_t(c) * s.comps() + k] += s.get(ll, c, k);
    const int32_t nLines = lb - la + 1;
    for (int32_t c = 0; c < s.columns; ++c) {
      const int32_t ca = std::max(0, c - r), cb = std::min(s.columns - 1, c + r);
      for (int k = 0; k < s.comps(); ++k) {
        double acc = 0;
        for (int32_t cc = ca; cc <= cb; ++cc) acc += sum[size_t(cc) * s.comps() + k];
        // The product is formed in double because the pixel count of a large window can exceed
        // int32_t.
        t.set(l, c, k, acc / (double(nLines) * (cb - ca + 1)));
      }
    }
  }
  return 0;
}

// Works in place too, since each result depends only on the same pixel's old value. A zero divisor
// is refused before the target is touched.
uint32_t ulImageProcessing_Arithmetic2a(QVIMAGEHANDLE source, double value, QVIMAGEHANDLE target,
                                        uint32_t operation) {
  if (!bKnownOp(operation)) return fail("Unknown arithmetic operation");
  if (operation == kImgOpDivide && value == 0) return fail("Division by zero");
  TView s, t;
  if (!bView(source, s)) return ulError_GetCode();
  if (source != target && !bShapeLike(s, target, t)) return ulError_GetCode();
  if (source == target) t = s;
  for (int32_t l = 0; l < s.lines; ++l)
    for (int32_t c = 0; c < s.columns; ++c)
      for (int k = 0; k < s.comps(); ++k) t.set(l, c, k, dApply(s.get(l, c, k), value, operation));
  return 0;
}

uint32_t ulImageProcessing_Arithmetic2b(QVIMAGEHANDLE a, QVIMAGEHANDLE b, QVIMAGEHANDLE target,
                                        uint32_t operation) {
  if (!bKnownOp(operation)) return fail("Unknown arithmetic operation");
  TView va, vb, t;
  if (!bView(a, va) || !bView(b, vb)) return ulError_GetCode();
  // Origins are not compared: pixels pair up by position from each top left corner, and a separate
  // target takes a's origin.
  if (va.type != vb.type || va.lines != vb.lines || va.columns != vb.columns)
    return fail("Images not equal size");
  // An operand used as target keeps its memory. Passing b to bShapeLike could reallocate it when
  // the origins differ and lose its pixels before they are read.
  if (target == a) t = va;
  else if (target == b) t = vb;
  else if (!bShapeLike(va, target, t)) return ulError_GetCode();
  for (int32_t l = 0; l < va.lines; ++l)
    for (int32_t c = 0; c < va.columns; ++c)
      for (int k = 0; k < va.comps(); ++k) t.set(l, c, k, dApply(va.get(l, c, k), vb.get(l, c, k), operation));
  return 0;
}

uint32_t ulImage2Bitmap_CreateHandle(QVBITMAPHANDLE* h) {
  if (!h) return fail("Invalid handle pointer");
  auto r = std::make_unique<TRenderer>();
  std::lock_guard<std::mutex> lock(gRendererMutex);
  *h = r.get();
  // The handle was taken from r beforehand, because the move leaves r empty.
  gRenderers.emplace(*h, std::move(r));
  return 0;
}

uint32_t ulImage2Bitmap_DeleteHandle(QVBITMAPHANDLE* h) {
  if (!h) return fail("Invalid handle pointer");
  std::lock_guard<std::mutex> lock(gRendererMutex);
  // Erasing destroys the renderer but not its image; an unknown or null handle erases nothing and
  // is reported.
  if (gRenderers.erase(*h) == 0) return fail("Invalid bitmap handle");
  *h = nullptr;
  return 0;
}

// The image must already be allocated. This also returns to linear scaling, so a logarithmic scale
// has to be set after the image.
uint32_t ulImage2Bitmap_SetImage(QVBITMAPHANDLE h, QVIMAGEHANDLE image) {
  TRenderer* r = renderer(h);
  if (!r) return fail("Invalid bitmap handle");
  TView v;
  if (!bView(image, v)) return ulError_GetCode();
  r->image = image;
  r->decades = 0;
  return 0;
}

uint32_t ulImage2Bitmap_SetLinSkalierungImage(QVBITMAPHANDLE h) {
  TRenderer* r = renderer(h);
  if (!r) return fail("Invalid bitmap handle");
  r->decades = 0;
  return 0;
}

uint32_t ulImage2Bitmap_SetLogSkalierungImage(QVBITMAPHANDLE h, int32_t decades) {
  TRenderer* r = renderer(h);
  if (!r) return fail("Invalid bitmap handle");
  // The count is a divisor in ulImage2Bitmap_Draw, where 0 stands for linear.
  if (decades < 1 || decades > 12) return fail("Invalid number of decades");
  r->decades = decades;
  return 0;
}

uint32_t ulImage2Bitmap_Draw(QVBITMAPHANDLE h, int32_t firstLine, int32_t lines, int32_t firstColumn,
                             int32_t columns, const QVBITMAPDC* dc, int32_t top, int32_t height, int32_t left,
                             int32_t width, double factor) {
  TRenderer* r = renderer(h);
  if (!r) return fail("Invalid bitmap handle");
  if (!dc || !dc->pixels || dc->width < 0 || dc->height < 0 || dc->stride < dc->width)
    return fail("Invalid device context");
  // Opened anew for each drawing because the image may have been reallocated since it was set.
  TView v;
  if (!bView(r->image, v)) return ulError_GetCode();
  const int32_t l0 = firstLine - v.firstLine, c0 = firstColumn - v.firstColumn;
  if (lines < 1 || columns < 1 || l0 < 0 || c0 < 0 || l0 + lines > v.lines || c0 + columns > v.columns)
    return fail("Area outside the image");
  if (height < 1 || width < 1) return 0;
  double lo = 0, hi = 0;
  // The range comes from the whole image, not the drawn area, so different sections get the same
  // grey for the same value.
  ulImage_GetMinMax(r->image, &lo, &hi);
  const double logHi = hi > 0 ? std::log10(hi) : 0;
  // Linear example: in the range 100..300, 150 gives 0.25 and grey 64. Logarithmic example: with
  // maximum 1000 and 3 decades, 10 gives 1 + (1 - 3) / 3, a third, and grey 85. The limit follows
  // the factor, so brightened values saturate at 255.
  auto grey = [&](double x) {
    double g;
    if (r->decades == 0) g = hi > lo ? (x - lo) / (hi - lo) : 0.0;
    else g = (hi > 0 && x > 0) ? 1.0 + (std::log10(x) - logHi) / r->decades : 0.0;
    g = std::clamp(g * factor, 0.0, 1.0);
    return uint32_t(std::lround(g * 255));
  };
  // Clipping moves only the loop's start; y - top still counts from the unclipped rectangle, so a
  // partly hidden picture is not shifted.
  for (int32_t y = std::max(0, top); y < std::min(dc->height, top + height); ++y) {
    const int32_t l = l0 + int32_t(int64_t(y - top) * lines / height);
    uint32_t* out = dc->pixels + int64_t(y) * dc->stride;
    for (int32_t x = std::max(0, left); x < std::min(dc->width, left + width); ++x) {
      const int32_t c = c0 + int32_t(int64_t(x - left) * columns / width);
      if (v.comps() == 1) {
        const uint32_t g = grey(v.get(l, c, 0));
        out[x] = (g << 16) | (g << 8) | g;
      } else {  // pixel components are stored blue, green, red
        out[x] = (grey(v.get(l, c, 2)) << 16) | (grey(v.get(l, c, 1)) << 8) | grey(v.get(l, c, 0));
      }
    }
  }
  return 0;
}

// Each result pointer may be null. The point (0, -1, 0) gives radius 1 and theta pi/2; atan2
// returns -pi/2, which is shifted to a phi of 3 pi/2.
void vGeometry_CartesianToSphere3d(double x, double y, double z, double* radius, double* theta, double* phi) {
  const double r = std::sqrt(x * x + y * y + z * z);
  double t = 0, p = 0;
  if (r > 0) {
    const double cz = z / r;
    // Rounding can push the quotient slightly past 1 or -1, where acos would return NaN.
    t = cz >= 1 ? 0.0 : cz <= -1 ? M_PI : std::acos(cz);
    p = std::atan2(y, x);
    if (p < 0) p += 2 * M_PI;
  }
  if (radius) *radius = r;
  if (theta) *theta = t;
  if (phi) *phi = p;
}
