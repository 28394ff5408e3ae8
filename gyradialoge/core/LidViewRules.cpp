/*
 * Computes what a table and a polar diagram of a light distribution show, without drawing
 * anything. TLidNorm holds the fluxes and the unit flags; the fluxes must be set before
 * calcMaxima, and the maxima computed again when they change, because the flux factor is part of
 * them. For the table, a grid selection becomes an index range and the range becomes text. For the
 * diagram, viPairPlanes finds opposite planes, and its result steers the list items, the choice of
 * curves and the half drawn on the left, while curvePoints scales the values by the maxima.
 */
#include "LidViewRules.h"

#include <algorithm>
#include <cmath>

#include "AtomicFile.h"
#include "FileName.h"
#include "TFormatNumber.h"
#include "TLanguage.h"
#include "TLvkData.h"
#include "TProgramInfo.h"
#include "TSkalierungDiagramm.h"
#include "TextCodec.h"
#include "qvexception.h"

namespace gyra {

namespace {
bool bHasFraction(double v) { return std::trunc(v) != v; }
}  // namespace

void TLidNorm::vSetLuminousFlux(double lamp, double lid, const Gyra::TLvkData& lvk) {
  dLampFlux = lamp;
  dLidFlux = lid;
  // The fallback must come before the factor: lamp 2000 with LID 1000 gives 0.5, lamp 0 becomes
  // 1000 and gives 1. The negated test also catches NaN.
  if (!(dLampFlux > 0)) dLampFlux = dLidFlux;
  dFluxFactor = dLampFlux > 0 ? dLidFlux / dLampFlux : 1.0;
  double r = -1;
  if (lvk.bGetPhotometerRadius(&r) && r > 0) dPhotometerRadius = r;
}

bool TLidNorm::bSetNormIlluminance(bool on) {
  // Tested before anything is stored, because dDisplayFactor and dScaleMaximum divide by the
  // squared radius while this flag is on. Switching off needs no radius.
  if (on && !(dPhotometerRadius > 0))
    throw qv::error(kErrLidNorm, "TLidNorm::bSetNormIlluminance", __LINE__,
                    QV_LANG("Normierung auf Beleuchtungsstärke mit ungültigem Photometerradius!",
                            "Use of illuminance normalization with invalid photometerradius!"));
  if (on == bNormIlluminance) return false;
  bNormIlluminance = on;
  return true;
}

bool TLidNorm::bSetNormCdKLm(bool on) {
  if (on == bNormCdKLm) return false;
  bNormCdKLm = on;
  return true;
}

bool TLidNorm::bSetNormCamFlux(bool on) {
  if (on == bNormCamFlux) return false;
  bNormCamFlux = on;
  return true;
}

double TLidNorm::dDisplayFactor() const {
  // Illuminance goes before the other units, and camera flux overrides cd/klm. With lamp flux 2000
  // and flux factor 0.5, a value of 200 shows as 100 cd/klm, as 200 cd, or as 50 lx at radius 2.
  if (bNormIlluminance) return dFluxFactor * dLampFlux * 0.001 / (dPhotometerRadius * dPhotometerRadius);
  if (bNormCdKLm && !bNormCamFlux) return dFluxFactor;
  return dFluxFactor * dLampFlux * 0.001;
}

double TLidNorm::dShownValue(const Gyra::TLvkData& lvk, int c, int g) const {
  // The values lie plane by plane, with all gammas of one C plane in a row.
  const double v = lvk.rGetValues()[static_cast<size_t>(c) * lvk.rGetGammaAngles().size() + g] * dDisplayFactor();
  return bNormCamFlux ? v * lvk.dGetSolidAngle(g) : v;
}

std::string sAngleCaption(double angle, double step) {
  return qv::screenNumber(qv::formatFixed(angle, bHasFraction(step) ? 2 : 1));
}

TTableLayout layoutTable(int gridHeight, int gridWidth, int curRows, int curCols, int rowHeight, int colWidth,
                         int nG, int nC) {
  TTableLayout l;
  // The count includes the caption row, hence the + 1 in the maxima: 20 rows show 19 gammas, so 91
  // gammas give a maximum of 72, and the last page shows indexes 72 to 90. Row height and column
  // width must not be 0.
  l.iRows = (gridHeight - curRows - 10) / rowHeight;
  l.iCols = (gridWidth - curCols - 10) / colWidth;
  // A window too small for one data row still needs no scrolling of an empty LID.
  l.iVMax = std::max(nG - std::max(l.iRows, 1) + 1, 0);
  l.iHMax = std::max(nC - std::max(l.iCols, 1) + 1, 0);
  l.iRows = std::max(l.iRows, 2);
  l.iCols = std::max(l.iCols, 2);
  return l;
}

TLidRange copyRange(TGridRect s, int gridCols, int gridRows, int hPos, int vPos, int nC, int nG) {
  s.iLeft = std::max(s.iLeft, 0);
  s.iTop = std::max(s.iTop, 0);
  s.iRight = std::min(s.iRight, gridCols - 1);
  s.iBottom = std::min(s.iBottom, gridRows - 1);
  TLidRange r;
  if (s.bEmpty()) return r;
  // Column 0 holds captions, so a selection starting at column 1 still covers whole rows. Whole
  // rows and whole columns together mean the entire LID, including what is scrolled out of sight.
  const bool rows = s.iLeft <= 1 && s.iRight == gridCols - 1;
  const bool cols = s.iTop <= 1 && s.iBottom == gridRows - 1;
  if (rows && cols) {
    r = {0, nG - 1, 0, nC - 1};
  } else if (rows) {
    // Grid row 1 shows gamma vPos: rows 3 to 5 at vPos 10 give gammas 12 to 14. The caption row
    // alone ends at vPos - 1, which leaves the range empty.
    r = {s.iTop == 0 ? vPos : vPos + s.iTop - 1, vPos + s.iBottom - 1, 0, nC - 1};
  } else if (cols) {
    r = {0, nG - 1, s.iLeft == 0 ? hPos : hPos + s.iLeft - 1, hPos + s.iRight - 1};
  } else {
    // A caption row or column in the selection stands for the first row or column shown,
    // never for the one scrolled out above or left of it.
    r = {vPos + std::max(s.iTop, 1) - 1, vPos + s.iBottom - 1, hPos + std::max(s.iLeft, 1) - 1,
         hPos + s.iRight - 1};
  }
  // Blank cells past the LID's end hold no data: the range ends with the LID.
  r.iG0 = std::max(r.iG0, 0);
  r.iC0 = std::max(r.iC0, 0);
  r.iG1 = std::min(r.iG1, nG - 1);
  r.iC1 = std::min(r.iC1, nC - 1);
  return r;
}

std::string sLidText(const Gyra::TLvkData& lvk, const TLidNorm& norm, const TLidRange& range, bool captions) {
  std::string s;
  if (range.bEmpty()) return s;
  const TFormatNumber fmt(8, false);
  const auto& cA = lvk.rGetCAngles();
  const auto& gA = lvk.rGetGammaAngles();
  if (captions) {
    s += "g \\ C";
    for (int c = range.iC0; c <= range.iC1; ++c) s += "\t" + fmt.format(cA[c]);
    s += "\r\n";
  }
  for (int g = range.iG0; g <= range.iG1; ++g) {
    if (captions) s += fmt.format(gA[g]) + "\t";
    for (int c = range.iC0; c <= range.iC1; ++c) {
      if (c > range.iC0) s += '\t';
      s += fmt.format(norm.dShownValue(lvk, c, g));
    }
    s += "\r\n";
  }
  return s;
}

std::string sLidDataFile(const Gyra::TLvkData& lvk, const TLidNorm& norm) {
  const int nC = static_cast<int>(lvk.rGetCAngles().size());
  const int nG = static_cast<int>(lvk.rGetGammaAngles().size());
  // sLidText returns nothing for an empty range, so a LID without planes or gammas gets its
  // caption line here, with the C angles it has.
  if (nC == 0 || nG == 0) {
    std::string s = "g \\ C";
    const TFormatNumber fmt(8, false);
    for (double c : lvk.rGetCAngles()) s += "\t" + fmt.format(c);
    return s + "\r\n";
  }
  return sLidText(lvk, norm, {0, nG - 1, 0, nC - 1}, true);
}

void vSaveLidData(const std::string& path, const Gyra::TLvkData& lvk, const TLidNorm& norm) {
  if (path.empty()) return;
  try {
    // The whole text is built before the write starts, so an error while formatting it leaves the
    // file untouched.
    qv::writeFileAtomically(path, qv::toCp1252(sLidDataFile(lvk, norm)));
  } catch (qv::Error& e) {
    throw qv::trace(e, "vSaveLidData", __LINE__);
  }
}

std::vector<int> viPairPlanes(const std::vector<double>& c) {
  std::vector<int> partner(c.size(), -1);
  for (size_t i = 0; i < c.size(); ++i) {
    if (partner[i] >= 0) continue;
    for (size_t j = i + 1; j < c.size(); ++j) {
      // The comparison is exact and looks only at later planes, so a pair is found only when the
      // smaller angle comes first. Planes 0, 90, 180, 270 give partners 2, 3, 0, 1.
      if (partner[j] < 0 && c[j] == c[i] + 180.0) {
        partner[i] = static_cast<int>(j);
        partner[j] = static_cast<int>(i);
        break;
      }
    }
  }
  return partner;
}

TLidMaxima calcMaxima(const Gyra::TLvkData& lvk, const TLidNorm& norm) {
  TLidMaxima m;
  const auto& v = lvk.rGetValues();
  double mx = -1;
  for (double x : v) mx = std::max(mx, x);
  m.bValues = mx > 0;
  // The floor replaces a missing positive maximum, as the radii of the curves are divided by it. A
  // NaN among the values is passed over, since std::max then keeps its first argument.
  if (!(mx > 0)) mx = 1e-12;
  m.dMaxValue = mx * norm.dFluxFactor;
  const size_t nG = lvk.rGetGammaAngles().size();
  double cell = -1;
  if (nG > 0) {
    const double f = norm.dFluxFactor * norm.dLampFlux * 0.001;
    // The largest value need not give the largest flux, because the solid angle changes with
    // gamma; i % nG is the gamma index.
    for (size_t i = 0; i < v.size(); ++i)
      cell = std::max(cell, v[i] * f * lvk.dGetSolidAngle(static_cast<int>(i % nG)));
  }
  m.dMaxCellFlux = cell > 0 ? cell : 1e-12;
  return m;
}

std::vector<std::string> vsPlaneItems(const std::vector<double>& c, double cStep, const std::vector<int>& partner,
                                      const std::string& noneText) {
  // The factor 10 asks whether one decimal is enough: step 2.5 gives 25 and one decimal, step 1.25
  // gives 12.5 and two.
  const int decimals = bHasFraction(10.0 * cStep) ? 2 : 1;
  std::vector<std::string> items{noneText};
  for (size_t k = 0; k < c.size(); ++k) {
    std::string t = qv::formatFixed(c[k], decimals);
    if (k < partner.size() && partner[k] >= 0) t += " - " + qv::formatFixed(c[partner[k]], decimals);
    items.push_back(std::move(t));
  }
  return items;
}

TPlaneChoice standardChoice(const std::vector<int>& partner) {
  TPlaneChoice ch{0, 0, 0, 0, 0, 0};
  std::vector<int> curves;
  bool allPaired = true;
  for (size_t k = 0; k < partner.size(); ++k) {
    if (partner[k] < 0) allPaired = false;
    // Of a pair only the lower plane counts, so no curve is chosen twice. The + 1 below skips the
    // "none" item at index 0.
    if (partner[k] < 0 || partner[k] > static_cast<int>(k)) curves.push_back(static_cast<int>(k));
  }
  const int n = static_cast<int>(curves.size());
  if (n <= 3) {
    for (int i = 0; i < n; ++i) ch[i] = curves[i] + 1;
  } else if (allPaired) {
    // Around the full circle the first curve follows the last: a quarter apart.
    const int q = n / 4;
    // 24 planes 15° apart form 12 curves, so q = 3 picks planes 0, 45, 90 and 135.
    for (int u = 0; u < 4; ++u) ch[u] = curves[q * u] + 1;
  } else {
    // Seven unpaired planes from 0 to 90 give indexes 0, 2, 4, 6: planes 0, 30, 60 and 90, both
    // ends included.
    for (int u = 0; u < 4; ++u) ch[u] = curves[static_cast<int>(std::lround(u * (n - 1) / 3.0))] + 1;
  }
  return ch;
}

TPlaneChoice defaultButtonChoice(const std::vector<int>& partner, int itemCount) {
  if (itemCount <= 0) return {-1, -1, -1, -1, -1, -1};
  return standardChoice(partner);
}

TPlaneChoice refillChoice(const std::vector<std::string>& items, const TRememberedChoice& rem,
                          const std::vector<int>& partner) {
  TPlaneChoice ch{0, 0, 0, 0, 0, 0};
  bool restored = false;
  if (std::any_of(rem.iPanelIndex.begin(), rem.iPanelIndex.end(), [](int i) { return i > 0; })) {
    for (int i = 0; i < kPlaneLists; ++i) {
      if (rem.iPanelIndex[i] < 0) continue;
      // The text is searched, not the index, because the same plane can stand elsewhere in the new
      // list. A text not found leaves its list at "none", and unless some list gets a plane back,
      // the standard choice applies.
      const auto it = std::find(items.begin(), items.end(), rem.sPanelText[i]);
      if (it == items.end()) continue;
      ch[i] = static_cast<int>(it - items.begin());
      if (rem.iPanelIndex[i] > 0) restored = true;
    }
  }
  return restored ? ch : standardChoice(partner);
}

int iDrawnPartner(const std::vector<int>& partner, int k) {
  if (k < 0 || k >= static_cast<int>(partner.size())) return -1;
  return partner.size() == 1 ? k : partner[static_cast<size_t>(k)];
}

TPolarGeometry polarGeometry(int width, int height) {
  TPolarGeometry g;
  // The margins take 75 pixels of the width: 800 x 600 gives S = 600, a bitmap 675 wide, centre
  // 300 and radius 250.
  g.S = std::min(height, width - g.m - g.m / 2);
  if (g.S <= 0) return g;
  g.iBmpHeight = g.S;
  g.iBmpWidth = g.S + g.m + g.m / 2;
  g.top = g.left = g.m;
  g.bottom = g.right = g.S - g.m;
  g.cx = g.cy = g.S / 2;
  g.rx = g.ry = g.S / 2 - g.m;
  return g;
}

double dScaleMaximum(const TLidNorm& n, const TLidMaxima& m) {
  // dMaxValue already contains the flux factor, so only the lamp flux is applied here. The units
  // are tested in the same order as in sMaximumLine, which must stay so for number and unit to
  // match.
  if (n.bNormIlluminance) return m.dMaxValue * (0.001 * n.dLampFlux) / (n.dPhotometerRadius * n.dPhotometerRadius);
  if (n.bNormCamFlux) return m.dMaxCellFlux;
  if (n.bNormCdKLm) return m.dMaxValue;
  return 0.001 * n.dLampFlux * m.dMaxValue;
}

std::string sMaximumLine(const TLidNorm& n, const TLidMaxima& m) {
  // Its floor is no value of the LID.
  if (!m.bValues) return TLanguage::TLanguageString("Die Lvk enthält keine Werte", "The LID holds no values");
  const char* unit = n.bNormIlluminance ? "lx" : n.bNormCamFlux ? "lm" : n.bNormCdKLm ? "cd/klm" : "cd";
  return "Maximum: " + TSkalierungDiagramm::formatNumber(dScaleMaximum(n, m), 4, false) + " " + unit;
}

namespace {

// A pixel off the centre. A LID without a positive value has no scale, so its radii can be
// far beyond any picture, or NaN: they end far outside, where the painter clips them.
int iOffCentre(int centre, double offset) {
  constexpr double kFar = 1 << 20;
  if (std::isnan(offset)) return centre;
  // The clamp must precede the cast, because converting a double beyond the range of int is
  // undefined; NaN would pass through the clamp and is therefore handled first.
  return centre + static_cast<int>(std::trunc(std::clamp(offset, -kFar, kFar)));
}

}  // namespace

std::vector<std::pair<int, int>> curvePoints(const TPolarGeometry& g, const Gyra::TLvkData& lvk,
                                             const TLidNorm& n, const TLidMaxima& m, int k, int partner) {
  std::vector<std::pair<int, int>> pts;
  const auto& gA = lvk.rGetGammaAngles();
  const auto& v = lvk.rGetValues();
  const size_t nG = gA.size();
  const auto radius = [&](int c, size_t j) {
    const double value = v[static_cast<size_t>(c) * nG + j];
    if (n.bNormCamFlux)
      return lvk.dGetSolidAngle(static_cast<int>(j)) * value * (n.dFluxFactor * n.dLampFlux * 0.001) / m.dMaxCellFlux;
    // lx, cd and cd/klm differ by one constant factor, which cancels against the maximum, so they
    // share this radius; the largest value reaches 1.
    return value * n.dFluxFactor / m.dMaxValue;
  };
  for (size_t j = 0; j < nG; ++j) {
    const double a = gA[j] * M_PI / 180.0, r = radius(k, j);
    // Gamma 0 points down, as y grows downwards, and gamma 90 points right.
    pts.emplace_back(iOffCentre(g.cx, std::sin(a) * g.rx * r), iOffCentre(g.cy, std::cos(a) * g.ry * r));
  }
  if (partner >= 0) {
    // Running backwards joins the partner's half to the end of the first one, so the points form
    // one continuous line back to the first gamma.
    for (size_t j = nG; j-- > 0;) {
      const double a = gA[j] * M_PI / 180.0, r = radius(partner, j);
      pts.emplace_back(iOffCentre(g.cx, std::sin(a) * -g.rx * r), iOffCentre(g.cy, std::cos(a) * g.ry * r));
    }
  }
  return pts;
}

std::string sDiagramTitle(const std::string& fileName, const std::string& dateTime) {
  std::string t;
  if (!fileName.empty()) {
    const size_t slash = fileName.find_last_of("/\\");
    t = slash == std::string::npos ? fileName : fileName.substr(slash + 1);
  }
  if (!dateTime.empty()) t += " (" + dateTime + ")";
  return t;
}

}  // namespace gyra
