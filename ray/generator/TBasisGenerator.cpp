#include "TBasisGenerator.h"

#include <cmath>
#include <vector>

#include "TImageRayData.h"
#include "TCoreUserInterface.h"
#include "TGyra530Config.h"
#include "TLanguage.h"
#include "qvexception.h"

namespace Gyra {

namespace {
constexpr const char* kSource = "TBasisGenerator";
constexpr uint32_t kMultiplier = 663608941u;
constexpr double kToUnit = 2.3283064365387e-10;
constexpr double kPi = 3.14159265358979323846;

// acos and atan2 never fail: arguments pushed beyond +-1 by rounding give 0 or pi.
inline double safeAcos(double x) {
  if (x >= 1.0) return 0.0;
  if (x <= -1.0) return kPi;
  return std::acos(x);
}
inline double safeAtan2(double y, double x) {
  if (y == 0.0 && x == 0.0) return 0.0;
  double r = std::atan2(y, x);
  return std::isnan(r) ? 0.0 : r;
}
}  // namespace

// Everything one image record needs while its rays are made.
struct TBasisGenerator::TImageFrame {
  const int32_t* lines = nullptr;  // the generator's buffers, valid while the image is made
  const int32_t* columns = nullptr;
  int32_t n = 0;
  int32_t last = -1;  // index of the last entry handled
  double phiI = 0, thetaI = 0, deltaPhi = 0, thetaMin = 0, thetaMax = 0, area = 0, flux = 0;
  TAngleView view;
  double phiOffset = 0, thetaOffset = 0;
};

TBasisGenerator::TBasisGenerator() : Report("BasisGenerator") {
  vSetRandomMode(4, true, 50);
  Report.vConfigure();
}

TBasisGenerator::~TBasisGenerator() = default;

double TBasisGenerator::dSeed(uint32_t& state, uint32_t seed) {
  state = (seed + 1u) * kMultiplier;
  return state * kToUnit;
}

double TBasisGenerator::dNext(uint32_t& state) {
  state *= kMultiplier;
  return state * kToUnit;
}

void TBasisGenerator::vSetRandomMode(int32_t mode, bool useNumber, int32_t number) {
  if (useNumber && number < 1)
    throw qv::error(0x5100000, kSource, __LINE__,
                    QV_LANG("Ungültiger Wert von 'NumberPosition' (%d)", "Invalid value of 'NumberPosition' (%d)"),
                    number);
  iRandomMode = mode;
  bUseNumberPosition = useNumber;
  if (useNumber) vSetNumberPositions(number);
}

int32_t TBasisGenerator::iGetRandomMode(bool* useNumber, int32_t* number) const {
  if (useNumber) *useNumber = bUseNumberPosition;
  if (number) *number = iNumberPosition;
  return iRandomMode;
}

void TBasisGenerator::vSetNumberPositions(int32_t n) {
  pPositions.reset();
  pPositionsBelow.reset();
  pPositionsAbove.reset();
  iNumberPosition = 0;
  if (n > 0) {
    pPositions.reset(new TPosition[static_cast<size_t>(n)]());
    pPositionsBelow.reset(new TPosition[static_cast<size_t>(n)]());
    pPositionsAbove.reset(new TPosition[static_cast<size_t>(n)]());
  }
  iNumberPosition = n;
  iCurrentPosition = 0;
}

void TBasisGenerator::vFill_G_Vectors() {
  if (Report.ucGetLogLevel() >= 3)
    Report.vWrite(3, "TBasisGenerator::vFill_G_Vectors(NumberPosition: %d):", iNumberPosition);
  for (int32_t i = 0; i < iNumberPosition; i += 2) {
    double v = (dNext(uRandomPos) - 0.5) * 2.0;
    pPositions[static_cast<size_t>(i)].dRandomPhi = v;
    if (i + 1 < iNumberPosition) pPositions[static_cast<size_t>(i) + 1].dRandomPhi = -v;
  }
}

void TBasisGenerator::vSetTransformRaysParam(const TTransformRaysParam& param) {
  TransformRaysParam = param;
  Transformation = param.rGetTransformationParam();
}

void TBasisGenerator::vReadConfig(QVIniFile* header) {
  try {
    auto& cfg = getGyraGlobalConfig();
    sObjektivSection = "ObjektivWechsel/" + cfg.CommonReadString("ObjektivWechsel", "Current", "", true, header);
    _vInitCameraModel(header);
    dKameraRadius = cfg.dCommonReadFloat(sObjektivSection, "KameraRadius", 0.0, true, header);
    int32_t mode = cfg.lCommonReadLong("BasisGenerator", "RandomMode", iRandomMode, false, header);
    int32_t number = cfg.lCommonReadLong("BasisGenerator", "NumberPosition", 50, false, header);
    bool use = cfg.bCommonReadBool("BasisGenerator", "UseNumberPosition", bUseNumberPosition, false, header);
    vSetRandomMode(mode, use, number);
    int32_t interp = cfg.lCommonReadLong("BasisGenerator", "InterpolationMode", iInterpolationMode, false, header);
    iInterpolationMode = interp;
    if (interp > 1)
      throw qv::error(
          0x5100000, kSource, __LINE__,
          QV_LANG("Ungültiger Wert von 'InterpolationMode' (%d)", "Invalid value of 'InterpolationMode' (%d)"), interp);
    bUseIdealRay = cfg.bCommonReadBool("BasisGenerator", "UseIdealRay", bUseIdealRay, false, header);
    bNoPixelNoise = cfg.bCommonReadBool("BasisGenerator", "NoPixelNoise", bNoPixelNoise, false, header);
    bNoPhiPositionNoise =
        cfg.bCommonReadBool("BasisGenerator", "NoPhiPositionNoise", bNoPhiPositionNoise, false, header);
    bNoThetaPositionNoise =
        cfg.bCommonReadBool("BasisGenerator", "NoThetaPositionNoise", bNoThetaPositionNoise, false, header);
    TTransformRaysParam param;
    param.vReadIni(nullptr, "BasisGenerator");
    param.vReadIni(header, "BasisGenerator");
    vSetTransformRaysParam(param);
  }
  QV_CATCH_TRACE("TBasisGenerator::vReadConfig")
}

void TBasisGenerator::vStartConversion(const CRectangle& dataSize) {
  try {
    rcDataSize = dataSize;
    if (iRandomMode > 0) {
      dSeed(uRandomPixel, 0);
      dSeed(uRandomPos, 0);
      if (iRandomMode == 1) vFill_G_Vectors();
    }
    if (Report.ucGetLogLevel() >= 4) {
      Report.vWrite("TBasisGenerator::vStartConversion()");
      Report.vWrite("  iRandomMode: %d, bUseNumberPosition: %d, iNumberPosition: %d", iRandomMode,
                    bUseNumberPosition, iNumberPosition);
      Report.vWrite("  InterpolationMode: %d, Idealer Strahl on/off: %d", iInterpolationMode, bUseIdealRay);
      Report.vWrite("  Pixelrauschen on/off: %d, Positionsrauschen Phi on/off: %d, Theta on/off: %d",
                    !bNoPixelNoise, !bNoPhiPositionNoise, !bNoThetaPositionNoise);
    }
  }
  QV_CATCH_TRACE("TBasisGenerator::vStartConversion")
}

// --- decoding

bool TBasisGenerator::bDecode2ImageIndizes(const CRectangle& dataSize, const int32_t* diffs, int32_t n,
                                           int32_t* lines, int32_t* columns, int32_t& placed) {
  const int32_t xs = dataSize.XSize();
  const int32_t ys = dataSize.YSize();
  if (xs < 1 || ys < 1)
    throw qv::error(0x5100000, kSource, __LINE__,
                    QV_LANG("Versuch, eine Strahlenliste mit ungültiger DataSize zu dekodieren (xs: %d, ys: %d)!",
                            "Try to decode raylist on invalid DataSize (xs: %d, ys: %d)!"),
                    xs, ys);
  placed = 0;
  // The serpentine index of an entry is the running sum of the differences; lines and
  // columns follow from it directly, so the cost is one step per entry.
  const int64_t total = int64_t(xs) * ys;
  int64_t s = 0;
  for (int32_t k = 0; k < n; ++k) {
    if (diffs[k] < 0) return false;
    s += diffs[k];
    if (s >= total) return false;
    const int32_t lineIndex = static_cast<int32_t>(s / xs);
    const int32_t within = static_cast<int32_t>(s % xs);
    lines[k] = dataSize.top + lineIndex;
    columns[k] = (lineIndex & 1) ? dataSize.right - within : dataSize.left + within;
    placed = k + 1;
  }
  return true;
}

void TBasisGenerator::vDecodeAt(const CRectangle& dataSize, const int32_t* diffs, int32_t n, const int32_t* at,
                                size_t count, int32_t* lines, int32_t* columns) {
  const int32_t xs = dataSize.XSize();
  if (xs < 1 || dataSize.YSize() < 1)
    throw qv::error(0x5100000, kSource, __LINE__,
                    QV_LANG("Versuch, eine Strahlenliste mit ungültiger DataSize zu dekodieren (xs: %d, ys: %d)!",
                            "Try to decode raylist on invalid DataSize (xs: %d, ys: %d)!"),
                    xs, dataSize.YSize());
  int64_t s = 0;
  int32_t k = 0;
  for (size_t i = 0; i < count; ++i) {
    const int32_t target = at[i];
    if (target < 0 || target >= n)
      throw qv::error(0xE0000000, kSource, __LINE__, "Entry %d of %d decoded", target, n);
    for (; k <= target; ++k) s += diffs[k];
    const int32_t lineIndex = static_cast<int32_t>(s / xs);
    const int32_t within = static_cast<int32_t>(s % xs);
    lines[target] = dataSize.top + lineIndex;
    columns[target] = (lineIndex & 1) ? dataSize.right - within : dataSize.left + within;
  }
}

bool TBasisGenerator::bDecode2ImageIndizes(const CRectangle& dataSize, TImageRayList& list, int32_t* lines,
                                           int32_t* columns) {
  const int32_t xs = dataSize.XSize(), ys = dataSize.YSize();
  if (xs < 1 || ys < 1)
    throw qv::error(0x5100000, kSource, __LINE__,
                    QV_LANG("Versuch, eine Strahlenliste mit ungültiger DataSize zu dekodieren (xs: %d, ys: %d)!",
                            "Try to decode raylist on invalid DataSize (xs: %d, ys: %d)!"),
                    xs, ys);
  list.vSetDeltaCoded(true);
  const int32_t n = static_cast<int32_t>(list.ulGetCount());
  if (n == 0) return true;
  int32_t placed = 0;
  if (bDecode2ImageIndizes(dataSize, list.piGetEntries(), n, lines, columns, placed)) return true;
  list.vTruncateCount(placed);
  return false;
}

// --- positions and directions

void TBasisGenerator::_vCalcProducts(TPosition& p) const {
  p.dSinPhiSinTheta = p.dSinPhi * p.dSinTheta;
  p.dSinPhiCosTheta = p.dSinPhi * p.dCosTheta;
  p.dCosPhiSinTheta = p.dCosPhi * p.dSinTheta;
  p.dCosPhiCosTheta = p.dCosPhi * p.dCosTheta;
}

void TBasisGenerator::_vSetImagePosition(double phi, double theta, TPosition& p) const {
  p.dPhi = phi;
  p.dTheta = theta;
  p.bGedreht = theta < 0 || theta > 180;
  if (p.bGedreht) {
    p.dPhi += 180;
    if (p.dPhi >= 360) p.dPhi -= 360;
    p.dTheta = theta >= 0 ? 360 - theta : -theta;
  }
  p.dSinPhi = std::sin(p.dPhi * dDegToRad);
  p.dCosPhi = std::cos(p.dPhi * dDegToRad);
  p.dSinTheta = std::sin(p.dTheta * dDegToRad);
  p.dCosTheta = std::cos(p.dTheta * dDegToRad);
  _vCalcProducts(p);
}

void TBasisGenerator::_vSetPositionPhi(double phi, TPosition& p) const {
  p.dPhi = phi;
  if (p.bGedreht) {
    p.dPhi += 180;
    if (p.dPhi >= 360) p.dPhi -= 360;
  }
  p.dSinPhi = std::sin(p.dPhi * dDegToRad);
  p.dCosPhi = std::cos(p.dPhi * dDegToRad);
  _vCalcProducts(p);
}

void TBasisGenerator::_vDirectionAt(const TPosition& p, double a, double b, double c, double out[3]) const {
  out[0] = c * p.dCosPhiSinTheta - b * p.dSinPhi - a * p.dCosPhiCosTheta;
  out[1] = c * p.dSinPhiSinTheta + b * p.dCosPhi - a * p.dSinPhiCosTheta;
  out[2] = c * p.dCosTheta + a * p.dSinTheta;
}

void TBasisGenerator::vCalcThetaPhiOfDirection(double x, double y, double z, double& phi, double& theta) const {
  theta = safeAcos(z) * dRadToDeg;
  phi = safeAtan2(y, x) * dRadToDeg;
  if (phi < 0) phi += 360;
}

void TBasisGenerator::_vPixelNoise(int32_t l, int32_t c, const TAngleView& pict, double& phi, double& theta) {
  const CRectangle& r = rcDataSize;
  const float p0 = pict.phi(l, c);
  const float rp = static_cast<float>(dNext(uRandomPixel) - 0.5);
  double s;
  if (c <= r.left) s = pict.phi(l, r.left + 1) - p0;
  else if (c >= r.right) s = p0 - pict.phi(l, r.right - 1);
  else if (rp >= 0) s = pict.phi(l, c + 1) - p0;
  else s = p0 - pict.phi(l, c - 1);
  phi = p0 + rp * s;
  const float t0 = pict.theta(l, c);
  const float rt = static_cast<float>(dNext(uRandomPixel) - 0.5);
  if (l <= r.top) s = pict.theta(r.top + 1, c) - t0;
  else if (l >= r.bottom) s = t0 - pict.theta(r.bottom - 1, c);
  else if (rt >= 0) s = pict.theta(l + 1, c) - t0;
  else s = t0 - pict.theta(l - 1, c);
  theta = t0 + rt * s;
}

void TBasisGenerator::_vPixelAngles(const TImageFrame& f, int32_t k, const TPosition& at, double& phi,
                                    double& theta) {
  if (bUseIdealRay) {
    phi = 0;
    theta = 90;
  } else if (iRandomMode == 0 || bNoPixelNoise) {
    phi = f.view.phi(f.lines[k], f.columns[k]);
    theta = f.view.theta(f.lines[k], f.columns[k]);
  } else {
    _vPixelNoise(f.lines[k], f.columns[k], f.view, phi, theta);
  }
  phi -= f.phiOffset;
  theta -= f.thetaOffset;
  if (!at.bGedreht) {
    phi = -phi;
    theta = 180 - theta;
  }
}

namespace {
struct TPixelTerms {
  double a, b, c;
  TPixelTerms(double phi, double theta) {
    constexpr double d2r = 0.017453292519943295;
    const double sp = std::sin(phi * d2r), cp = std::cos(phi * d2r);
    const double st = std::sin(theta * d2r), ct = std::cos(theta * d2r);
    a = ct;
    b = sp * st;
    c = cp * st;
  }
};
}  // namespace

void TBasisGenerator::_vEmitPixelRay(double amp, double phi, double theta) {
  TPixelTerms t(phi, theta);
  double d[3];
  _vDirectionAt(ImagePos, t.a, t.b, t.c, d);
  vEmitRay(d[0], d[1], d[2], amp);
}

void TBasisGenerator::_vEmitPixelRayInterpol(double amp, double phi, double theta) {
  TPixelTerms t(phi, theta);
  double d[3];
  _vDirectionAt(ImagePos, t.a, t.b, t.c, d);
  if (iInterpolationMode == 1) {
    double below = ImagePos.dTheta - ImagePosBelow.dTheta;
    double above = ImagePosAbove.dTheta - ImagePos.dTheta;
    vEmitRayThetaSpan(d[0], d[1], d[2], amp, below, above);
  } else if (iInterpolationMode == 3) {
    double db[3], da[3];
    _vDirectionAt(ImagePosBelow, t.a, t.b, t.c, db);
    _vDirectionAt(ImagePosAbove, t.a, t.b, t.c, da);
    vEmitRayDirectionSpan(d[0], d[1], d[2], amp, db, da);
  } else {
    vEmitRay(d[0], d[1], d[2], amp);
  }
}

void TBasisGenerator::_vSetPositionHooks(const TPosition& p) {
  vSetCameraPosition(dKameraRadius, p.dPhi, p.dTheta);
  vSetRayOrigin(dKameraRadius * p.dCosPhiSinTheta, dKameraRadius * p.dSinPhiSinTheta, dKameraRadius * p.dCosTheta);
}

void TBasisGenerator::_vEmitPixelRayAtPosition(double amp, double phi, double theta, bool interpol) {
  const size_t i = static_cast<size_t>(iCurrentPosition);
  const TPosition& p = pPositions[i];
  vSetCameraPosition(dKameraRadius, p.dPhi, p.dTheta);
  vSetRayOrigin(p.dX, p.dY, p.dZ);
  TPixelTerms t(phi, theta);
  double d[3];
  _vDirectionAt(p, t.a, t.b, t.c, d);
  if (interpol && iInterpolationMode == 1) {
    double below = p.dTheta - pPositionsBelow[i].dTheta;
    double above = pPositionsAbove[i].dTheta - p.dTheta;
    vEmitRayThetaSpan(d[0], d[1], d[2], amp, below, above);
  } else if (interpol && iInterpolationMode == 3) {
    double db[3], da[3];
    _vDirectionAt(pPositionsBelow[i], t.a, t.b, t.c, db);
    _vDirectionAt(pPositionsAbove[i], t.a, t.b, t.c, da);
    vEmitRayDirectionSpan(d[0], d[1], d[2], amp, db, da);
  } else {
    vEmitRay(d[0], d[1], d[2], amp);
  }
  iCurrentPosition = (iCurrentPosition + 1) % iNumberPosition;
}

double TBasisGenerator::_dWrapPhi(double phi) const {
  if (phi < 0) phi += 360;
  else if (phi >= 360) phi -= 360;
  return phi;
}

// --- theta ranges

void TBasisGenerator::_vGetCosThetaRange(double thetaMin, double thetaMax, double& lo, double& hi, int32_t& kase,
                                         bool& shifted) const {
  double a = std::min(thetaMin, thetaMax), b = std::max(thetaMin, thetaMax);
  shifted = false;
  if (b < 0) {
    a += 360;
    b += 360;
    shifted = true;
  }
  auto c = [](double deg) { return std::cos(deg * dDegToRad); };
  if (a < 0 && 0 <= b) { kase = 1; lo = 2 - c(a); hi = c(b); }
  else if (0 <= a && b < 180) { kase = 2; lo = c(a); hi = c(b); }
  else if (a < 180 && 180 <= b) { kase = 3; lo = c(a); hi = -2 - c(b);
  } else if (180 <= a && b < 360) {
    kase = 4;
    lo = c(a);
    hi = c(b);
  } else if (a < 360 && 360 <= b) {
    kase = 5;
    lo = c(a);
    hi = 2 - c(b);
  } else
    throw qv::error(0x5100000, kSource, __LINE__,
                    QV_LANG("vAppendRaysRealNoise(): Ung\xC3\xBCltiger Theta-Bildbereich!",
                            "vAppendRaysRealNoise(): invalid theta image range!"));
}

double TBasisGenerator::dCosToTheta(double x, int32_t kase, bool shifted) const {
  double t;
  switch (kase) {
    case 1: t = x > 1 ? -safeAcos(2 - x) : safeAcos(x); break;
    case 3: t = x >= -1 ? safeAcos(x) : 2 * kPi - safeAcos(-2 - x); break;
    case 4: t = 2 * kPi - safeAcos(x); break;
    case 5: t = x > 1 ? safeAcos(2 - x) + 2 * kPi : 2 * kPi - safeAcos(x); break;
    default: t = safeAcos(x); break;
  }
  t *= dRadToDeg;
  if (shifted) t -= 360;
  return t;
}

double TBasisGenerator::dDrawTheta(double lo, double hi, int32_t kase, bool shifted, double& drawn) {
  drawn = lo + (hi - lo) * dNext(uRandomPos);
  return dCosToTheta(drawn, kase, shifted);
}

// --- position tables

void TBasisGenerator::_vThetaBands(double thetaMin, double thetaMax, double area, double deltaPhi, bool edges,
                                   bool edgesInterleaved) {
  const int32_t N = iNumberPosition;
  const double delta = (area / (2.0 * N)) / (2.0 * deltaPhi * dDegToRad);
  const bool asc = thetaMax > thetaMin;
  double t = thetaMin * dDegToRad;
  for (int32_t j = 0; j < 2 * N; ++j) {
    const double d = t * dRadToDeg;
    int k = asc ? (d >= 180 ? 2 : (d >= 0 ? 1 : 0)) : (d > 180 ? 4 : (d > 0 ? 5 : 6));
    double c = std::cos(t);
    if (k == 0 || k == 2 || k == 5) {
      c += delta;
      if (c > 1) { c = 2 - c; ++k; }
    } else if (k == 1 || k == 4 || k == 6) {
      c -= delta;
      if (c < -1) { c = -2 - c; ++k; }
    }
    double angle = safeAcos(c);
    if (k == 0 || k == 6) angle = -angle;
    else if (k == 2 || k == 4) angle = 2 * kPi - angle;
    if ((j & 1) == 0) {
      pPositions[static_cast<size_t>(j / 2)].dTheta = angle * dRadToDeg;
      if (edges) pPositionsBelow[static_cast<size_t>(j / 2)].dTheta = t * dRadToDeg;
    } else if (edges) {
      pPositionsAbove[static_cast<size_t>((j - 1) / 2)].dTheta = angle * dRadToDeg;
    }
    t = angle;
  }
  for (int32_t i = 1, m = N - 1; i < m; i += 2, m -= 2) {
    std::swap(pPositions[static_cast<size_t>(i)].dTheta, pPositions[static_cast<size_t>(m)].dTheta);
    if (edgesInterleaved) {
      std::swap(pPositionsBelow[static_cast<size_t>(i)].dTheta, pPositionsBelow[static_cast<size_t>(m)].dTheta);
      std::swap(pPositionsAbove[static_cast<size_t>(i)].dTheta, pPositionsAbove[static_cast<size_t>(m)].dTheta);
    }
  }
}

void TBasisGenerator::_vFillPositions(const TImageFrame& f, bool interpol) {
  if (!bUseNumberPosition) vSetNumberPositions(f.n);
  ImagePos.dPhi = f.phiI;
  ImagePos.dTheta = f.thetaI;
  const size_t N = static_cast<size_t>(iNumberPosition);
  // A patch without phi width has no bands: every position gets the image theta.
  if (bNoThetaPositionNoise || !(f.deltaPhi > 0)) {
    for (size_t i = 0; i < N; ++i) pPositions[i].dTheta = f.thetaI;
  } else {
    _vThetaBands(f.thetaMin, f.thetaMax, f.area, f.deltaPhi, interpol, interpol);
  }
  for (size_t i = 0; i < N; ++i) {
    TPosition& p = pPositions[i];
    p.dPhi = bNoPhiPositionNoise ? f.phiI : _dWrapPhi(p.dRandomPhi * f.deltaPhi + f.phiI);
    const double phi = p.dPhi;
    _vSetImagePosition(phi, p.dTheta, p);
    p.dX = dKameraRadius * p.dCosPhiSinTheta;
    p.dY = dKameraRadius * p.dSinPhiSinTheta;
    p.dZ = dKameraRadius * p.dCosTheta;
    if (interpol) {
      _vSetImagePosition(phi, pPositionsBelow[i].dTheta, pPositionsBelow[i]);
      _vSetImagePosition(phi, pPositionsAbove[i].dTheta, pPositionsAbove[i]);
    }
  }
  iCurrentPosition = 0;
  if (Report.ucGetLogLevel() >= 3) {
    Report.vWrite(3, interpol ? "\t\tIdx\tRandomPhi,PhiG,ThetaG,Gedreht" : "\t\tIdx\tRandomPhi\tPhiG\tThetaG\tGedreht");
    for (size_t i = 0; i < N; ++i)
      Report.vWrite(3, interpol ? "\t\t\t%d %lf %.3lf %.3lf %d" : "\t\t\t%d\t%lf\t%.3lf\t%.3lf\t%d", int(i),
                    pPositions[i].dRandomPhi, pPositions[i].dPhi, pPositions[i].dTheta, pPositions[i].bGedreht);
  }
}

void TBasisGenerator::_vFillThetaPositions(const TImageFrame& f) {
  if (!bUseNumberPosition) vSetNumberPositions(f.n);
  ImagePos.dPhi = f.phiI;
  ImagePos.dTheta = f.thetaI;
  const size_t N = static_cast<size_t>(iNumberPosition);
  if (bNoThetaPositionNoise || !(f.deltaPhi > 0)) {
    for (size_t i = 0; i < N; ++i) pPositions[i].dTheta = f.thetaI;
  } else {
    _vThetaBands(f.thetaMin, f.thetaMax, f.area, f.deltaPhi, true, true);
  }
  for (TPosition* table : {pPositions.get(), pPositionsBelow.get(), pPositionsAbove.get()})
    for (size_t i = 0; i < N; ++i) {
      TPosition& p = table[i];
      const double theta = p.dTheta;
      p.bGedreht = theta < 0 || theta > 180;
      if (p.bGedreht) p.dTheta = theta >= 0 ? 360 - theta : -theta;
      p.dSinTheta = std::sin(p.dTheta * dDegToRad);
      p.dCosTheta = std::cos(p.dTheta * dDegToRad);
    }
  iCurrentPosition = 0;
  if (Report.ucGetLogLevel() >= 3) {
    Report.vWrite(3, "\t\tIdx\tThetaG,Gedreht");
    for (size_t i = 0; i < N; ++i)
      Report.vWrite(3, "\t\t\t%d %.3lf %d", int(i), pPositions[i].dTheta, pPositions[i].bGedreht);
  }
}

// --- the modes

void TBasisGenerator::_vAppendRaysImagePosition(TImageFrame& f) {
  _vSetImagePosition(f.phiI, f.thetaI, ImagePos);
  vBeginImage(ImagePos.dPhi, ImagePos.dTheta);
  _vSetPositionHooks(ImagePos);
  for (int32_t k = 0; k < f.n; ++k) {
    f.last = k;
    if (!bSelectRay(f.flux)) continue;
    double phi, theta;
    _vPixelAngles(f, k, ImagePos, phi, theta);
    _vEmitPixelRay(f.flux, phi, theta);
  }
  vEndImage();
}

void TBasisGenerator::_vAppendRaysPositionTable(TImageFrame& f) {
  if (!_bTablesGiven) _vFillPositions(f, iInterpolationMode != 0);
  vBeginImage(f.phiI, f.thetaI);
  vSetImageRayCount(f.n);
  for (int32_t k = 0; k < f.n; ++k) {
    f.last = k;
    if (!bSelectRay(f.flux)) continue;
    double phi, theta;
    _vPixelAngles(f, k, pPositions[static_cast<size_t>(iCurrentPosition)], phi, theta);
    _vEmitPixelRayAtPosition(f.flux, phi, theta, iInterpolationMode != 0);
  }
  vEndImage();
}

// A ray at its own camera position (modes 3, 4, 7, 8): positions, position hooks, pixel
// angles and the output.
void TBasisGenerator::_vEmitAtOwnPosition(TImageFrame& f, int32_t k, double phi, double theta, double thetaBelow,
                                          double thetaAbove, bool reportAngles) {
  _vSetImagePosition(phi, theta, ImagePos);
  if (iInterpolationMode > 0) {
    _vSetImagePosition(phi, thetaBelow, ImagePosBelow);
    _vSetImagePosition(phi, thetaAbove, ImagePosAbove);
  }
  _vSetPositionHooks(ImagePos);
  double pp, pt;
  _vPixelAngles(f, k, ImagePos, pp, pt);
  if (iInterpolationMode == 0) _vEmitPixelRay(f.flux, pp, pt);
  else _vEmitPixelRayInterpol(f.flux, pp, pt);
  if (Report.ucGetLogLevel() >= 5) {
    Report.vWrite(5, "%5d\t%lf %lf", k, ImagePos.dPhi, ImagePos.dTheta);
    if (reportAngles) Report.vWrite(5, "     \t%lf %lf", pp, pt);
  }
}

void TBasisGenerator::vAppendRaysRealNoise(TImageFrame& f) {
  vBeginImage(f.phiI, f.thetaI);
  vSetImageRayCount(f.n);
  double lo, hi;
  int32_t kase;
  bool shifted;
  _vGetCosThetaRange(f.thetaMin, f.thetaMax, lo, hi, kase, shifted);
  const double s = (hi - lo) / iNumberPosition;
  double thetaBelow = f.thetaI, thetaAbove = f.thetaI;
  for (int32_t k = 0; k < f.n; ++k) {
    f.last = k;
    if (!bSelectRay(f.flux)) continue;
    double theta = f.thetaI;
    if (!bNoThetaPositionNoise) {
      double x;
      theta = dDrawTheta(lo, hi, kase, shifted, x);
      if (iInterpolationMode > 0) {
        thetaBelow = dCosToTheta(x - s / 2, kase, shifted);
        thetaAbove = dCosToTheta(x + s / 2, kase, shifted);
      }
    }
    const double phi =
        bNoPhiPositionNoise ? f.phiI : _dWrapPhi((2 * dNext(uRandomPos) - 1) * f.deltaPhi + f.phiI);
    _vEmitAtOwnPosition(f, k, phi, theta, thetaBelow, thetaAbove, true);
  }
  vEndImage();
}

void TBasisGenerator::_vAppendRaysThetaTable(TImageFrame& f) {
  if (!_bTablesGiven) _vFillThetaPositions(f);
  vBeginImage(f.phiI, f.thetaI);
  vSetImageRayCount(f.n);
  for (int32_t k = 0; k < f.n; ++k) {
    f.last = k;
    if (!bSelectRay(f.flux)) continue;
    const double phi = _dWrapPhi((2 * dNext(uRandomPos) - 1) * f.deltaPhi + f.phiI);
    const size_t i = static_cast<size_t>(iCurrentPosition);
    TPosition& p = pPositions[i];
    _vSetPositionPhi(phi, p);
    if (iInterpolationMode > 0) {
      _vSetPositionPhi(phi, pPositionsBelow[i]);
      _vSetPositionPhi(phi, pPositionsAbove[i]);
    }
    p.dX = dKameraRadius * p.dCosPhiSinTheta;
    p.dY = dKameraRadius * p.dSinPhiSinTheta;
    p.dZ = dKameraRadius * p.dCosTheta;
    double pp, pt;
    _vPixelAngles(f, k, p, pp, pt);
    _vEmitPixelRayAtPosition(f.flux, pp, pt, iInterpolationMode != 0);
  }
  vEndImage();
}

void TBasisGenerator::_vAppendRaysGrid(TImageFrame& f, bool randomPhi) {
  // These modes use no table; keep the tables as long as the count they claim.
  if (!bUseNumberPosition) vSetNumberPositions(f.n);
  const int32_t N = iNumberPosition;
  double lo, hi;
  int32_t kase;
  bool shifted;
  _vGetCosThetaRange(f.thetaMin, f.thetaMax, lo, hi, kase, shifted);
  const double span = hi - lo;
  const double us = span / N;
  // Fewer entries than bands would make the phi step infinite: then one step per band.
  const int32_t per = std::max<int32_t>(1, f.n / N);
  const double ps = 2 * f.deltaPhi / per;
  vBeginImage(f.phiI, f.thetaI);
  vSetImageRayCount(f.n);
  bool first = true;
  double u = 0, e = 0, theta = f.thetaI, thetaBelow = f.thetaI, thetaAbove = f.thetaI, phi = f.phiI;
  for (int32_t k = 0; k < f.n; ++k) {
    f.last = k;
    if (!bSelectRay(f.flux)) continue;
    if (!bNoThetaPositionNoise) {
      if (first) {
        u = lo + us / 2;
        if (iInterpolationMode > 0) e = dCosToTheta(lo, kase, shifted);
      } else {
        u += us;
        if ((span > 0 && u >= lo + span) || (span < 0 && u <= lo + span)) {
          if (Report.ucGetLogLevel() >= 4) Report.vWrite(4, "%6d\t%lf %lf", k, theta, ImagePos.dTheta);
          u -= span;
          if (iInterpolationMode > 0) e = dCosToTheta(u - us / 2, kase, shifted);
        }
      }
      if (iInterpolationMode > 0) {
        thetaBelow = e;
        thetaAbove = dCosToTheta(u + us / 2, kase, shifted);
        e = thetaAbove;
      }
      theta = dCosToTheta(u, kase, shifted);
    }
    if (bNoPhiPositionNoise) {
      phi = f.phiI;
    } else if (randomPhi) {
      phi = _dWrapPhi((2 * dNext(uRandomPos) - 1) * f.deltaPhi + f.phiI);
    } else if (first) {
      phi = f.phiI - f.deltaPhi + ps / 2;
    } else {
      phi += ps;
      if (phi >= f.phiI + f.deltaPhi) {
        if (Report.ucGetLogLevel() >= 4) Report.vWrite(4, "%6d\t%lf %lf", k, phi, theta);
        phi -= 2 * f.deltaPhi;
      }
    }
    first = false;
    _vEmitAtOwnPosition(f, k, phi, theta, thetaBelow, thetaAbove, false);
  }
  vEndImage();
}

// --- per image

void TBasisGenerator::vAppendRays(const TImageRayData& image) {
  try {
    _vAppendImage(image);
  }
  QV_CATCH_TRACE_PENDING("TBasisGenerator::vAppendRays")
}

void TBasisGenerator::_vAppendImage(const TImageRayData& image) {
  if (_bPrepareImage(image, _job)) _vGenerateImage(_job, false);
}

bool TBasisGenerator::bEntriesFit(const CRectangle& dataSize, const int32_t* diffs, int32_t n) {
  const int32_t xs = dataSize.XSize(), ys = dataSize.YSize();
  if (xs < 1 || ys < 1) return false;
  const int64_t total = int64_t(xs) * ys;
  int64_t s = 0;
  bool negative = false;
  for (int32_t k = 0; k < n; ++k) {
    negative |= diffs[k] < 0;
    s += diffs[k];
  }
  // Without negative entries the running sum only grows: the last one decides.
  return !negative && s < total;
}

void TBasisGenerator::_vDecodeJob(TImageJob& job) const {
  if (job.bDecoded) return;
  job.lines.resize(job.diffs.size());
  job.columns.resize(job.diffs.size());
  int32_t placed = 0;
  bDecode2ImageIndizes(rcDataSize, job.diffs.data(), job.n, job.lines.data(), job.columns.data(), placed);
  job.bDecoded = true;
}

bool TBasisGenerator::_bPrepareImage(const TImageRayData& image, TImageJob& job, bool decodeLater) {
  if (Report.ucGetLogLevel() >= 2) {
    Report.vWrite(4, "\tvAppendRays()");
    Report.vWrite(4, "\t  iRandomMode: %d, bUseNumberPosition: %d, iNumberPosition: %d", iRandomMode,
                  bUseNumberPosition, iNumberPosition);
    Report.vWrite(4, "\t  InterpolationMode: %d", iInterpolationMode);
    Report.vWrite(4, "\t  Idealer Strahl on/off: %d, Pixelrauschen on/off: %d", bUseIdealRay, !bNoPixelNoise);
    Report.vWrite(4, "\t  Positionsrauschen Phi on/off: %d, Theta on/off: %d", !bNoPhiPositionNoise,
                  !bNoThetaPositionNoise);
    Report.vWrite("\tvAppendRays(PhG %lf, ThG %lf, DPhiG %lf, ThMinG %lf, ThMaxG %lf, Area %lf, Amp %lg)",
                  image.dGetPhi(), image.dGetTheta(), image.dGetDeltaPhi(), image.dGetThetaMin(),
                  image.dGetThetaMax(), image.dGetArea(), image.dGetLightFluxPerRay());
  }
  switch (iRandomMode) {
    case 0: case 4: case 6: break;
    case 1: case 7: case 8: dSeed(uRandomPixel, 0); break;
    case 2: vFill_G_Vectors(); break;
    case 3: case 5: dSeed(uRandomPos, 0); dSeed(uRandomPixel, 0); break;
    default: return false;  // unknown mode: the image yields nothing
  }
  // The caller's record stays as it is: the differences are taken from a copy.
  std::vector<int32_t>& diffs = decodeLater ? job.diffs : _diffs;
  if (!_bListDifferences(image, diffs)) return false;
  job.n = static_cast<int32_t>(diffs.size());
  if (job.n < 1) return false;
  job.bDecoded = !(decodeLater && bEntriesFit(rcDataSize, diffs.data(), job.n));
  if (job.bDecoded) {
    job.lines.resize(diffs.size());
    job.columns.resize(diffs.size());
  }
  int32_t placed = 0;
  if (job.bDecoded &&
      !bDecode2ImageIndizes(rcDataSize, diffs.data(), job.n, job.lines.data(), job.columns.data(), placed)) {
    Report.vWrite(1, "bDecode2ImageIndizes() Dekodierung nicht m\xC3\xB6glich");
    // Off the window thread nobody would see the message: the image would be dropped
    // silently and the conversion end as a short file that claims success.
    if (!bUserSeesMessages())
      throw qv::error(0x5100000, kSource, __LINE__,
                      QV_LANG("bDecode2ImageIndizes() Dekodierung nicht m\xC3\xB6glich (phi: %g, theta: %g, rays: %d)",
                              "bDecode2ImageIndizes() decoding not possible (phi: %g, theta: %g, rays: %d)"),
                      image.dGetPhi(), image.dGetTheta(), job.n);
    rGetCoreUserInterface().vShowMessage(
        TLanguage::TLanguageString("bDecode2ImageIndizes() Dekodierung nicht m\xC3\xB6glich",
                                   "bDecode2ImageIndizes() decoding not possible"),
        TLanguage::TLanguageString("Fehler", "Error"));
    return false;
  }
  try {
    job.phiI = image.dGetPhi();
    job.thetaI = image.dGetTheta();
    job.deltaPhi = image.dGetDeltaPhi();
    job.thetaMin = image.dGetThetaMin();
    job.thetaMax = image.dGetThetaMax();
    job.area = image.dGetArea();
    job.flux = image.dGetLightFluxPerRay();
    if (_bFixedAngles) {
      job.view = _fixedAngles;
      job.phiOffset = _dFixedPhiOffset;
      job.thetaOffset = _dFixedThetaOffset;
    } else {
      _vGetAngles(job.phiI, job.thetaI, job.view, job.phiOffset, job.thetaOffset);
    }
    if (!job.view.bValid())
      throw qv::error(
          0x5000000, kSource, __LINE__,
          QV_LANG("Keine Kalibrierbilder für die Strahlrichtungen", "No calibration pictures for the ray directions"));
  } catch (...) {
    _vRethrowWithRayListInfo(job, -1);
  }
  job.uPosStart = uRandomPos;
  job.uPixelStart = uRandomPixel;
  job.iNumberPositions = iNumberPosition;
  job.tables.clear();
  return true;
}

void TBasisGenerator::_vGenerateImage(const TImageJob& job, bool fromJobState) {
  _bTablesGiven = false;
  if (fromJobState) {
    uRandomPos = job.uPosStart;
    uRandomPixel = job.uPixelStart;
    const int32_t N = job.tables.empty() ? job.iNumberPositions : static_cast<int32_t>(job.tables.size() / 3);
    if (iNumberPosition != N) vSetNumberPositions(N);
    if (!job.tables.empty()) {
      const size_t n = static_cast<size_t>(N);
      std::copy(job.tables.begin(), job.tables.begin() + n, pPositions.get());
      std::copy(job.tables.begin() + n, job.tables.begin() + 2 * n, pPositionsBelow.get());
      std::copy(job.tables.begin() + 2 * n, job.tables.end(), pPositionsAbove.get());
      iCurrentPosition = 0;
      _bTablesGiven = true;
    }
  }
  TImageFrame f = _frameOf(job);
  try {
    switch (iRandomMode) {
      case 0: _vAppendRaysImagePosition(f); break;
      case 1: case 2: _vAppendRaysPositionTable(f); break;
      case 3: case 4: vAppendRaysRealNoise(f); break;
      case 5:
        if (bNoPhiPositionNoise) _vAppendRaysPositionTable(f);
        else _vAppendRaysThetaTable(f);
        break;
      case 6: _vAppendRaysThetaTable(f); break;
      case 7: _vAppendRaysGrid(f, false); break;
      case 8: _vAppendRaysGrid(f, true); break;
    }
  } catch (...) {
    _bTablesGiven = false;
    _vRethrowWithRayListInfo(job, f.last);
  }
  _bTablesGiven = false;
}

TBasisGenerator::TImageFrame TBasisGenerator::_frameOf(const TImageJob& job) {
  TImageFrame f;
  f.lines = job.lines.data();
  f.columns = job.columns.data();
  f.n = job.n;
  f.phiI = job.phiI;
  f.thetaI = job.thetaI;
  f.deltaPhi = job.deltaPhi;
  f.thetaMin = job.thetaMin;
  f.thetaMax = job.thetaMax;
  f.area = job.area;
  f.flux = job.flux;
  f.view = job.view;
  f.phiOffset = job.phiOffset;
  f.thetaOffset = job.thetaOffset;
  return f;
}

void TBasisGenerator::_vRethrowWithRayListInfo(const TImageJob& job, int32_t last) const {
  const int32_t line = last >= 0 ? job.lines[static_cast<size_t>(last)] : -1;
  const int32_t column = last >= 0 ? job.columns[static_cast<size_t>(last)] : -1;
  std::string info = qv::format("Raylistinfo: line: %d, column: %d (dsize.t: %d, dsize.b: %d, dsize.l: %d, dsize.r: %d)\n",
                                line, column, rcDataSize.top, rcDataSize.bottom, rcDataSize.left, rcDataSize.right);
  try {
    throw;
  } catch (const qv::Error& e) {
    throw qv::trace(e, kSource, __LINE__, info.c_str());
  } catch (...) {
    qv::Error folded = qv::foreignErrorPending(kSource, __LINE__, std::current_exception());
    throw qv::trace(folded, kSource, __LINE__, info.c_str());
  }
}

void TBasisGenerator::_vCopyGenerationSettings(const TBasisGenerator& from) {
  bUseIdealRay = from.bUseIdealRay;
  bNoPixelNoise = from.bNoPixelNoise;
  bNoPhiPositionNoise = from.bNoPhiPositionNoise;
  bNoThetaPositionNoise = from.bNoThetaPositionNoise;
  iInterpolationMode = from.iInterpolationMode;
  dKameraRadius = from.dKameraRadius;
  iRandomMode = from.iRandomMode;
  bUseNumberPosition = from.bUseNumberPosition;
  vSetNumberPositions(from.iNumberPosition);
  rcDataSize = from.rcDataSize;
}

void TBasisGenerator::_vDrawsPerSelectedRay(uint32_t& pos, uint32_t& pixel) const {
  // _vPixelAngles: two pixel-noise draws unless the ray is ideal or noise-free.
  pixel = (!bUseIdealRay && iRandomMode != 0 && !bNoPixelNoise) ? 2 : 0;
  switch (iRandomMode) {
    case 3: case 4:  // theta and phi drawn per ray
      pos = (bNoThetaPositionNoise ? 0u : 1u) + (bNoPhiPositionNoise ? 0u : 1u);
      break;
    case 5: pos = bNoPhiPositionNoise ? 0 : 1; break;  // the theta table draws phi per ray
    case 6: pos = 1; break;
    case 8: pos = bNoPhiPositionNoise ? 0 : 1; break;
    default: pos = 0; break;
  }
}

void TBasisGenerator::_vCheckImageStart(const TImageJob& job) const {
  switch (iRandomMode) {
    case 3: case 4: case 7: case 8: {
      double lo, hi;
      int32_t kase;
      bool shifted;
      _vGetCosThetaRange(job.thetaMin, job.thetaMax, lo, hi, kase, shifted);
      break;
    }
    default: break;
  }
}

void TBasisGenerator::_vPrepareTables(TImageJob& job) {
  const TImageFrame f = _frameOf(job);
  const bool interpol = iInterpolationMode != 0;
  switch (iRandomMode) {
    case 1: case 2: _vFillPositions(f, interpol); break;
    case 5:
      if (bNoPhiPositionNoise) _vFillPositions(f, interpol);
      else _vFillThetaPositions(f);
      break;
    case 6: _vFillThetaPositions(f); break;
    case 7: case 8:  // no tables, only their size
      if (!bUseNumberPosition) vSetNumberPositions(f.n);
      return;
    default: return;
  }
  const size_t n = static_cast<size_t>(iNumberPosition);
  job.tables.resize(3 * n);
  std::copy(pPositions.get(), pPositions.get() + n, job.tables.begin());
  std::copy(pPositionsBelow.get(), pPositionsBelow.get() + n, job.tables.begin() + n);
  std::copy(pPositionsAbove.get(), pPositionsAbove.get() + n, job.tables.begin() + 2 * n);
}

void TBasisGenerator::_vHandOver(TImageJob& job, uint64_t selected) {
  uint32_t pos = 0, pixel = 0;
  _vDrawsPerSelectedRay(pos, pixel);
  job.uPosEnd = uJump(job.uPosStart, selected * pos);
  job.uPixelEnd = uJump(job.uPixelStart, selected * pixel);
  uRandomPos = job.uPosEnd;
  uRandomPixel = job.uPixelEnd;
  _vPrepareTables(job);
}

void TBasisGenerator::_vMakeImage(TImageJob& job) {
  _vDecodeJob(job);
  _vGenerateImage(job, true);
  job.uPosMade = uRandomPos;
  job.uPixelMade = uRandomPixel;
}

void TBasisGenerator::_vCheckMadeInStep(const TImageJob& job) const {
  if (job.uPosMade != job.uPosEnd || job.uPixelMade != job.uPixelEnd)
    throw qv::error(0xE0000000, kSource, __LINE__, "Ray generation threads out of step at the image (phi: %g, theta: %g)",
                    job.phiI, job.thetaI);
}

uint32_t TBasisGenerator::uJump(uint32_t state, uint64_t draws) {
  uint32_t factor = 1, power = kMultiplier;
  for (; draws; draws >>= 1, power *= power)
    if (draws & 1) factor *= power;
  return state * factor;
}

bool TBasisGenerator::_bListDifferences(const TImageRayData& image, std::vector<int32_t>& diffs) const {
  const TImageRayList& list = image.rGetRayList();
  const uint32_t n = list.ulGetCount();
  diffs.resize(n);
  const int32_t* e = list.piGetEntries();
  if (n == 0) return true;
  if (list.bIsDeltaCoded()) {
    std::copy(e, e + n, diffs.begin());
  } else {
    int32_t prev = 0;
    for (uint32_t k = 0; k < n; ++k) {
      diffs[k] = e[k] - prev;
      prev = e[k];
    }
  }
  return true;
}

}  // namespace Gyra
