#include "LidFormats.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <functional>

#include "ContainerAngles.h"
#include "LvkText.h"
#include "TLanguage.h"
#include "qvexception.h"

namespace qvutils::lidformat {

namespace {

constexpr uint32_t kReadError = 0x3300000;
constexpr uint32_t kBadLid = 0x5100000;
// The largest grids the readers take: 0.1° C planes, 0.1° gamma angles.
constexpr size_t kMaxPlanes = 3600, kMaxGamma = 1801;
constexpr double kEps = 1e-6;
constexpr double kDeg = M_PI / 180;

[[noreturn]] void damaged(const std::string& name, size_t line, const char* what) {
  throw qv::error(kReadError, __FILE__, __LINE__, QV_LANG("Zeile %zu von '%s': %s", "Line %zu of '%s': %s"), line,
                  name.c_str(), what);
}

// Numbers of the files: nine significant digits, '.' as separator, whole numbers plain.
std::string num(double v) {
  if (!std::isfinite(v))
    throw qv::error(
        kBadLid, __FILE__, __LINE__,
        QV_LANG("LVK-Wert außerhalb des Bereichs, den die Datei fassen kann", "LID value out of range for the file"));
  return Gyra::lvktext::sFormatNumber(v, 9);
}

std::vector<std::string_view> splitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    pos = end + 1;
  }
  return lines;
}

bool bIncreasing(const std::vector<double>& a) {
  for (size_t i = 1; i < a.size(); ++i)
    if (!(a[i] > a[i - 1])) return false;
  return true;
}

// Step of equidistant angles, else 0.
double dStep(const std::vector<double>& a) {
  if (a.size() < 2) return 0;
  const double d = (a.back() - a.front()) / double(a.size() - 1);
  for (size_t i = 1; i < a.size(); ++i)
    if (std::fabs(a[i] - a[i - 1] - d) > 1e-4) return 0;
  return d;
}

// C into [0, 360), a C within the files' precision below 360 at 0.
double wrap360(double c) {
  c = Gyra::dWrapPhi(c);
  return c >= 360 - kEps ? 0 : c;
}

bool bSameText(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::toupper(static_cast<unsigned char>(x)) == std::toupper(static_cast<unsigned char>(y));
         });
}

std::string sKeyword(const TLidHeader& h, std::string_view key) {
  for (const auto& [k, v] : h.keywords)
    if (bSameText(k, key)) return v;
  return "";
}

// Full C grid from the given planes and a mirror rule: every given angle and its
// mirror images in [0, 360); each full plane takes the given plane it comes from.
void vExpand(const std::vector<double>& cGiven, const std::vector<std::function<double(double)>>& mirrors,
             std::vector<double>& cFull, std::vector<size_t>& source) {
  std::vector<std::pair<double, size_t>> all;
  for (size_t k = 0; k < cGiven.size(); ++k) {
    all.emplace_back(wrap360(cGiven[k]), k);
    for (const auto& m : mirrors) all.emplace_back(wrap360(m(cGiven[k])), k);
  }
  std::stable_sort(all.begin(), all.end(), [](auto& a, auto& b) { return a.first < b.first - kEps; });
  cFull.clear();
  source.clear();
  for (const auto& [c, k] : all) {
    if (!cFull.empty() && std::fabs(cFull.back() - c) < kEps) continue;  // given planes come first
    cFull.push_back(c);
    source.push_back(k);
  }
}

// The IES fields of a luminaire read from an EULUMDAT file: its names as keywords, its
// first lamp set, its luminous area in metres (a round one as a negative width and length).
void vIesFromLdt(TLidHeader& h) {
  h.keywords = {{"[TEST]", h.report}, {"[TESTLAB]", ""}, {"[ISSUEDATE]", h.dateUser}, {"[MANUFAC]", h.company}};
  if (!h.luminaire.empty()) h.keywords.emplace_back("[LUMINAIRE]", h.luminaire);
  if (!h.number.empty()) h.keywords.emplace_back("[LUMCAT]", h.number);
  if (!h.lamps.empty() && !h.lamps[0].type.empty()) h.keywords.emplace_back("[LAMP]", h.lamps[0].type);
  const double count = h.lamps.empty() ? 1 : h.lamps[0].count;
  h.lampCount = count >= 1 && count == std::floor(count) ? count : 1;
  h.multiplier = 1;
  h.units = 2;
  const double l1 = h.sizes[3], b1 = h.sizes[4];
  if (b1 == 0 && l1 > 0) {
    h.width = h.length = -l1 / 1000;
  } else {
    h.width = b1 / 1000;
    h.length = l1 / 1000;
  }
  h.height = h.sizes[5] / 1000;
  h.ballast = 1;
  h.future = 1;
  h.watts = h.lamps.empty() ? 0 : h.lamps[0].watts;
}

// The EULUMDAT fields of a luminaire read from an IES file (lamp flux `flux`).
void vLdtFromIes(TLidHeader& h, double flux) {
  h.company = sKeyword(h, "[MANUFAC]");
  h.report = sKeyword(h, "[TEST]");
  h.luminaire = sKeyword(h, "[LUMINAIRE]");
  h.number = sKeyword(h, "[LUMCAT]");
  h.dateUser = sKeyword(h, "[ISSUEDATE]");
  h.fileName.clear();
  h.type = -1;
  h.sizes = {};
  const double mm = h.units == 1 ? 304.8 : 1000;
  if (h.width < 0 || h.length < 0) {  // round
    h.sizes[3] = std::max(std::fabs(h.width), std::fabs(h.length)) * mm;
  } else {
    h.sizes[3] = h.length * mm;
    h.sizes[4] = h.width * mm;
  }
  for (int i = 5; i < 9; ++i) h.sizes[size_t(i)] = std::fabs(h.height) * mm;
  h.dff = h.lorl = -1;
  h.factor = 1;
  h.tilt = 0;
  std::string lamp = sKeyword(h, "[LAMP]");
  if (lamp.empty()) lamp = sKeyword(h, "[LAMPCAT]");
  h.lamps = {TLampSet{h.lampCount, lamp, flux, "", "", h.watts}};
  h.directRatios = {};
}

// The label lines of an IES file: the keywords in their order, each with its value (a keyword
// without one is not written: strict LM-63 readers refuse it), the date of issue where none is
// stated ([ISSUEDATE] after the test report and laboratory), a line beyond the format's 256
// characters continued on [MORE] lines.
std::string sIesKeywordLines(const TLidHeader& h) {
  std::vector<std::pair<std::string, std::string>> keywords;
  for (auto [k, v] : h.keywords) {
    const size_t first = v.find_first_not_of(" \t"), last = v.find_last_not_of(" \t");
    v = first == std::string::npos ? "" : v.substr(first, last - first + 1);
    if (bSameText(k, "[ISSUEDATE]") && v.empty()) v = h.issueDate;
    if (!v.empty()) keywords.emplace_back(k, v);
  }
  if (!h.issueDate.empty() &&
      std::none_of(keywords.begin(), keywords.end(), [](const auto& kv) { return bSameText(kv.first, "[ISSUEDATE]"); })) {
    auto at = keywords.begin();
    for (auto it = keywords.begin(); it != keywords.end(); ++it)
      if (bSameText(it->first, "[TEST]") || bSameText(it->first, "[TESTLAB]")) at = it + 1;
    keywords.insert(at, {"[ISSUEDATE]", h.issueDate});
  }
  constexpr size_t kLine = 256;
  std::string out;
  for (auto [k, v] : keywords) {
    // Each line at most kLine characters: the rest of a long value goes on [MORE] lines.
    for (std::string key = k; !v.empty(); key = "[MORE]") {
      const size_t room = kLine > key.size() + 1 ? kLine - key.size() - 1 : 1;
      out += key + " " + v.substr(0, room) + "\r\n";
      v = v.size() > room && v.find_first_not_of(" \t", room) != std::string::npos ? v.substr(room) : "";
    }
  }
  return out;
}

// ---- the grid a writer puts into its file

struct TGrid {
  std::vector<double> c, g, v;  // v C-major
  size_t ng() const { return g.size(); }
};

// Periodic linear interpolation of the planes at angle x (degrees in [0, 360)).
void vPlaneAt(const TGrid& s, double x, double* out) {
  const auto& c = s.c;
  const size_t ng = s.ng(), n = c.size();
  size_t i0 = n - 1, i1 = 0;
  double a = c.back() - 360, b = c.front();
  for (size_t i = 0; i + 1 < n; ++i)
    if (x >= c[i] && x < c[i + 1]) {
      i0 = i;
      i1 = i + 1;
      a = c[i];
      b = c[i + 1];
      break;
    }
  if (x >= c.back()) {
    a = c.back();
    b = c.front() + 360;
  }
  const double w = b > a ? (x - a) / (b - a) : 0;
  for (size_t j = 0; j < ng; ++j) out[j] = s.v[i0 * ng + j] * (1 - w) + s.v[i1 * ng + j] * w;
}

// C planes from 0°: a circle of equal steps keeps its step, other grids get a plane at 0°.
// The values are interpolated round the circle, so a circle of equal steps keeps its flux.
void vStartAtZero(TGrid& s) {
  if (s.c.size() < 2 || s.c.front() < kEps) return;
  const size_t n = s.c.size();
  const double d = dStep(s.c);
  std::vector<double> c;
  if (d > 0 && std::fabs(d * double(n) - 360) < 1e-6) {
    for (size_t i = 0; i < n; ++i) c.push_back(360.0 * double(i) / double(n));
  } else {
    c.push_back(0);
    c.insert(c.end(), s.c.begin(), s.c.end());
  }
  std::vector<double> v(c.size() * s.ng());
  for (size_t i = 0; i < c.size(); ++i) vPlaneAt(s, c[i], v.data() + i * s.ng());
  s.c = std::move(c);
  s.v = std::move(v);
}

// Rows of 0 from the gamma angle `from` to the first given one (at the grid's step where
// it leads there, else one row) and from the last one to `to`.
void vPadGamma(TGrid& s, double from, double to) {
  const double d = dStep(s.g);
  auto rows = [&](double a, double b) {  // a and the angles on to b at the step, or a alone
    std::vector<double> r;
    const double n = d > 0 ? std::fabs(b - a) / d : 0;
    if (d > 0 && std::fabs(n - std::round(n)) < 1e-6 && s.g.size() + size_t(std::lround(n)) <= kMaxGamma)
      for (long k = 0; k < std::lround(n); ++k) r.push_back(a + (b - a) * double(k) / n);
    else
      r.push_back(a);
    return r;
  };
  const size_t ng = s.ng(), nc = s.c.size();
  std::vector<double> before, after;
  if (s.g.front() > from + kEps) before = rows(from, s.g.front());
  if (s.g.back() < to - kEps) {
    after = rows(to, s.g.back());  // descending from `to`
    std::reverse(after.begin(), after.end());
  }
  if (before.empty() && after.empty()) return;
  std::vector<double> g = before;
  g.insert(g.end(), s.g.begin(), s.g.end());
  g.insert(g.end(), after.begin(), after.end());
  std::vector<double> v(nc * g.size(), 0.0);
  for (size_t i = 0; i < nc; ++i)
    std::copy_n(s.v.begin() + i * ng, ng, v.begin() + i * g.size() + before.size());
  s.g = std::move(g);
  s.v = std::move(v);
}

TGrid grid(const Gyra::TLvkData& lid) {
  TGrid s{lid.rGetCAngles(), lid.rGetGammaAngles(), lid.rGetValues()};
  if (s.c.empty() || s.g.empty() || s.v.size() != s.c.size() * s.g.size())
    throw qv::error(kBadLid, __FILE__, __LINE__, QV_LANG("Keine LVK-Daten", "No LID data"));
  vStartAtZero(s);
  return s;
}

void vCheckSize(size_t planes, size_t maxPlanes, size_t gammas) {
  if (planes > maxPlanes || gammas > kMaxGamma)
    throw qv::error(kBadLid, __FILE__, __LINE__,
                    QV_LANG("LVK mit %zu C-Ebenen und %zu Gamma-Winkeln ist zu groß für die Datei",
                            "LID of %zu C planes and %zu gamma angles too large for the file"),
                    planes, gammas);
}

// Index of the plane at angle x (degrees, any turn), or npos.
size_t iPlaneAt(const std::vector<double>& c, double x) {
  x = wrap360(x);
  for (size_t i = 0; i < c.size(); ++i)
    if (std::fabs(c[i] - x) < kEps || std::fabs(c[i] - x - 360) < kEps) return i;
  return std::string::npos;
}

// Whether every plane equals the plane at its mirror angle m(C) (to a billionth of the
// largest value).
bool bMirrors(const TGrid& s, const std::function<double(double)>& m) {
  double top = 0;
  for (double x : s.v) top = std::max(top, std::fabs(x));
  const size_t ng = s.ng();
  for (size_t i = 0; i < s.c.size(); ++i) {
    const size_t k = iPlaneAt(s.c, m(s.c[i]));
    if (k == std::string::npos) return false;
    for (size_t j = 0; j < ng; ++j)
      if (std::fabs(s.v[i * ng + j] - s.v[k * ng + j]) > 1e-9 * top) return false;
  }
  return true;
}

// Whether the values have the symmetry. An EULUMDAT file gives its planes by count, so it
// needs equal steps from 0 and a count the symmetry divides; an IES file gives them by angle
// and needs the planes its range ends at.
bool bHasSymmetry(const TGrid& s, int isym, bool ies) {
  const size_t mc = s.c.size();
  if (isym == 1) return bMirrors(s, [&](double) { return s.c.front(); });
  if (isym < 2 || isym > 4) return false;
  if (ies) {
    const double ends[][2] = {{0, 180}, {90, 270}, {0, 90}};
    for (double e : ends[isym - 2])
      if (iPlaneAt(s.c, e) == std::string::npos) return false;
  } else {
    if (mc % (isym == 2 ? 2 : 4) != 0) return false;
    for (size_t i = 0; i < mc; ++i)
      if (std::fabs(s.c[i] - 360.0 * double(i) / double(mc)) > kEps) return false;
  }
  auto c0 = [](double c) { return 360 - c; };
  auto c90 = [](double c) { return 180 - c; };
  if (isym == 2) return bMirrors(s, c0);
  if (isym == 3) return bMirrors(s, c90);
  return bMirrors(s, c0) && bMirrors(s, c90);
}

// The symmetry a file gets: one plane stands for all; else the one the LID was read with
// while its values still have it, else the strongest they have (none for a file read
// without symmetry).
int iSymmetry(const TGrid& s, int read, bool ies) {
  if (s.c.size() == 1) return 1;
  if (read >= 1 && read <= 4 && bHasSymmetry(s, read, ies)) return read;
  if (read == 0) return 0;
  for (int k : {1, 4, 2, 3})
    if (bHasSymmetry(s, k, ies)) return k;
  return 0;
}

// Given planes of a symmetry (indices into the full grid) in the order the file lists them:
// EULUMDAT by count (C 270..90 for the C90-C270 plane), IES by angle (90..270).
std::vector<size_t> vGivenPlanes(const std::vector<double>& c, int isym, bool ies) {
  const size_t mc = c.size();
  std::vector<size_t> p;
  if (isym == 1) return {0};
  if (ies && isym >= 2 && isym <= 4) {
    const double lo = isym == 3 ? 90 : 0, hi = isym == 2 ? 180 : isym == 3 ? 270 : 90;
    for (size_t i = 0; i < mc; ++i)
      if (c[i] > lo - kEps && c[i] < hi + kEps) p.push_back(i);
    return p;
  }
  auto range = [&](size_t first, size_t count) {
    for (size_t k = 0; k < count; ++k) p.push_back((first + k) % mc);
  };
  switch (isym) {
    case 2: range(0, mc / 2 + 1); break;
    case 3: range(3 * mc / 4, mc / 2 + 1); break;
    case 4: range(0, mc / 4 + 1); break;
    default: range(0, mc); break;
  }
  return p;
}

double dPercent(double part, double whole) {
  return whole > 0 && std::isfinite(part / whole) ? std::round(part / whole * 10000) / 100 : 0;
}

// What the intensities of a LID come to: the factor to candela, the lamp flux in lm the files
// give them for, and the light output ratio in percent (see the header's "Flux").
struct TPhotometry {
  double toCd = 1, lamp = 0, ratio = 100;
};

TPhotometry photometry(const Gyra::TLvkData& lid, const TGrid& s, const TLidHeader& h) {
  TPhotometry p;
  const double flux = lid.dGetLichtstrom();
  p.toCd = dCandelaFactor(lid);
  const double integral = dFlux(s.c, s.g, s.v) * p.toCd;
  if (!(flux > 0)) {  // candela: the luminaire is its own lamp
    p.lamp = integral;
  } else if (h.perLampFlux) {
    p.lamp = flux;
    p.ratio = dPercent(integral, flux);
  } else {
    // Lamps stated below the LID's own flux (a ratio above 100 %, which the efficiency caps)
    // are given as that flux, so the file's intensities integrate to the ratio it states.
    const double lamps = lid.dGetLampFluxSum();
    const bool given = lamps != 0;
    p.lamp = given ? std::max(lamps, flux) : flux;
    p.ratio = Gyra::TLvkData::dOperatingEfficiency(lamps, flux, given);
  }
  return p;
}

// The solid-angle weight of C plane i: the sector half-way to its neighbours round the circle
// (one plane: all round), in radians.
double dSectorWidth(const std::vector<double>& c, size_t i) {
  if (c.size() < 2) return 2 * M_PI;
  const double prev = i ? c[i - 1] : c.back() - 360, next = i + 1 < c.size() ? c[i + 1] : c.front() + 360;
  return (next - prev) / 2 * kDeg;
}

}  // namespace

void vSetGrid(Gyra::TLvkData& lid, const std::vector<double>& c, const std::vector<double>& g,
              const std::vector<double>& values) {
  const double flux = lid.dGetLichtstrom(), basis = lid.dGetBasis();
  lid.vClear();
  const double dc = dStep(c), dg = dStep(g);
  lid.vInitAnzahlLichtstaerken(int(g.size()), dg);
  lid.vInitWinkelCEbenen(int(c.size()), c.size() == 1 ? 360.0 : dc);
  lid.rGetCAngles() = c;
  lid.rGetGammaAngles() = g;
  lid.rGetValues() = values;
  lid.vSetValid(!c.empty() && !g.empty());
  lid.vSetLichtstrom(flux);
  lid.vSetBasis(basis);
}

double dCandelaFactor(const Gyra::TLvkData& lid) {
  const double flux = lid.dGetLichtstrom();
  return flux > 0 ? flux / (lid.dGetBasis() > 0 ? lid.dGetBasis() : 1000) : 1.0;
}

double dFlux(const std::vector<double>& c, const std::vector<double>& g, const std::vector<double>& values) {
  double flux = 0;
  if (values.size() != c.size() * g.size()) return 0;
  for (size_t i = 0; i < c.size(); ++i) {
    const double width = dSectorWidth(c, i);
    for (size_t j = 0; j < g.size(); ++j) {
      const double a = j ? (g[j - 1] + g[j]) / 2 : g[j], b = j + 1 < g.size() ? (g[j] + g[j + 1]) / 2 : g[j];
      flux += values[i * g.size() + j] * width * (std::cos(a * kDeg) - std::cos(b * kDeg));
    }
  }
  return flux;
}

double dDownwardFraction(const std::vector<double>& c, const std::vector<double>& g,
                         const std::vector<double>& values) {
  if (values.size() != c.size() * g.size()) return 0;
  double down = 0, total = 0;
  for (size_t i = 0; i < c.size(); ++i) {
    const double width = dSectorWidth(c, i);
    const double* v = values.data() + i * g.size();
    for (size_t j = 0; j + 1 < g.size(); ++j) {
      const double a = g[j], b = g[j + 1];
      const double fa = v[j] * std::sin(a * kDeg), fb = v[j + 1] * std::sin(b * kDeg);
      total += (fa + fb) / 2 * (b - a) * kDeg * width;
      if (b <= 90) {
        down += (fa + fb) / 2 * (b - a) * kDeg * width;
      } else if (a < 90) {
        const double f90 = fa + (fb - fa) * (90 - a) / (b - a);
        down += (fa + f90) / 2 * (90 - a) * kDeg * width;
      }
    }
  }
  return total > 0 && std::isfinite(down / total) ? down / total : 0;
}

std::vector<double> vPlanesAllRound(const std::vector<double>& g) {
  double step = dStep(g);
  if (!(step > 0) || std::fabs(360 / step - std::round(360 / step)) > 1e-6 || 360 / step > kMaxPlanes + 0.5) step = 15;
  const size_t n = size_t(std::lround(360 / step));
  std::vector<double> c(n);
  for (size_t i = 0; i < n; ++i) c[i] = 360.0 * double(i) / double(n);
  return c;
}

// ---- EULUMDAT

void vReadLdt(std::string_view text, Gyra::TLvkData& lid, const std::string& name, TLidHeader* header) {
  const auto lines = splitLines(text);
  size_t at = 0;  // next line, 0-based
  auto line = [&]() -> std::string_view {
    if (at >= lines.size()) damaged(name, at + 1, QV_LANG("die Datei endet vorzeitig", "file ends early"));
    return lines[at++];
  };
  auto number = [&]() {
    const std::string_view l = line();
    double v = 0;
    const char* p = l.data();
    if (!Gyra::lvktext::bParseNumber(p, l.data() + l.size(), v) || !std::isfinite(v))
      damaged(name, at, QV_LANG("Zahl erwartet", "number expected"));
    return v;
  };
  auto integer = [&](double lo, double hi, const char* what) {
    const double v = number();
    if (v != std::floor(v) || v < lo || v > hi) damaged(name, at, what);
    return int(v);
  };
  TLidHeader h;
  h.company = line();
  h.type = integer(0, 3, QV_LANG("ungültige Typkennzahl", "invalid type indicator"));
  const int isym = integer(0, 4, QV_LANG("ungültige Symmetriekennzahl", "invalid symmetry indicator"));
  const int mc = integer(1, 3600, QV_LANG("ungültige Anzahl der C-Ebenen", "invalid number of C planes"));
  number();                                             // Dc
  const int ng = integer(1, 1801, QV_LANG("ungültige Anzahl der Gamma-Winkel", "invalid number of gamma angles"));
  number();                                             // Dg
  for (std::string* s : {&h.report, &h.luminaire, &h.number, &h.fileName, &h.dateUser}) *s = line();
  for (double& s : h.sizes) s = number();
  h.dff = number();
  h.lorl = number();
  h.factor = number();
  h.tilt = number();
  const int sets = integer(0, 20, QV_LANG("ungültige Anzahl der Lampensätze", "invalid number of lamp sets"));
  for (int s = 0; s < sets; ++s) {
    TLampSet lamp;
    lamp.count = number();
    lamp.type = line();
    lamp.flux = number();
    lamp.colour = line();
    lamp.rendering = line();
    lamp.watts = number();
    h.lamps.push_back(lamp);
  }
  for (double& r : h.directRatios) r = number();
  if ((isym == 2 && mc % 2) || ((isym == 3 || isym == 4) && mc % 4))
    damaged(
        name, 4,
        QV_LANG("die Anzahl der C-Ebenen passt nicht zur Symmetrie", "number of C planes does not fit the symmetry"));
  int mc1 = 0, nGiven = mc;  // first given plane (0-based) and count
  switch (isym) {
    case 1: nGiven = 1; break;
    case 2: nGiven = mc / 2 + 1; break;
    case 3: mc1 = 3 * mc / 4; nGiven = mc / 2 + 1; break;
    case 4: nGiven = mc / 4 + 1; break;
    default: break;
  }
  // Every value has its own line: a short file ends before anything is allocated.
  if (lines.size() - at < size_t(mc) + size_t(ng) + size_t(nGiven) * size_t(ng))
    damaged(name, lines.size(),
            QV_LANG("die Datei endet vor den Winkeln und Werten", "file ends before the angles and values"));
  std::vector<double> c(static_cast<size_t>(mc)), g(static_cast<size_t>(ng));
  for (auto& v : c) v = number();
  for (auto& v : g) v = number();
  if (!bIncreasing(c) || c.front() < 0 || c.back() >= 360)
    damaged(name, at - ng,
            QV_LANG("C-Winkel nicht steigend zwischen 0 und 360", "C angles not increasing within 0 to 360"));
  if (!bIncreasing(g) || g.front() < 0 || g.back() > 180)
    damaged(name, at,
            QV_LANG("Gamma-Winkel nicht steigend zwischen 0 und 180", "gamma angles not increasing within 0 to 180"));
  std::vector<double> given(size_t(nGiven) * ng);
  for (auto& v : given) {
    v = number() * h.factor;
    if (!std::isfinite(v)) damaged(name, at, QV_LANG("Lichtstärke außerhalb des Bereichs", "intensity out of range"));
  }
  // Plane i of the full grid takes given plane source(i).
  auto source = [&](int i) -> int {
    switch (isym) {
      case 1: return 0;
      case 2: return i <= mc / 2 ? i : mc - i;
      case 3: {
        const int m = (i >= mc / 4 && i < 3 * mc / 4) ? ((mc / 2 - i) % mc + mc) % mc : i;  // 180 - C
        return (m - mc1 + mc) % mc;
      }
      case 4: {
        int m = i <= mc / 2 ? i : mc - i;
        return m <= mc / 4 ? m : mc / 2 - m;
      }
      default: return i;
    }
  };
  std::vector<double> values(size_t(mc) * ng);
  for (int i = 0; i < mc; ++i)
    std::copy_n(given.begin() + size_t(source(i)) * ng, ng, values.begin() + size_t(i) * ng);
  vSetGrid(lid, c, g, values);
  // The intensities are given per 1000 lm of the first (standard) lamp set; further sets
  // are other equipments of the same luminaire.
  lid.vSetLichtstrom(h.lamps.empty() ? 0 : h.lamps[0].flux);
  h.symmetry = isym;
  h.perLampFlux = true;
  if (header) {
    vIesFromLdt(h);
    *header = std::move(h);
  }
}

std::string sWriteLdt(const Gyra::TLvkData& lid, const TLidHeader& h) {
  TGrid s = grid(lid);
  if (s.g.front() > 0) vPadGamma(s, 0, s.g.back());  // gamma angles begin with 0
  const int isym = iSymmetry(s, h.symmetry, false);
  const TPhotometry p = photometry(lid, s, h);
  std::string out;
  auto put = [&](std::string_view l) {
    out += l;
    out += "\r\n";
  };
  // One plane stands for all: the C planes a reader spreads it over.
  const std::vector<double> c = s.c.size() == 1 ? vPlanesAllRound(s.g) : s.c;
  vCheckSize(c.size(), kMaxPlanes, s.g.size());
  put(h.company);
  put(std::to_string(isym == 1 ? 1 : (h.type == 0 || h.type == 2 || h.type == 3) ? h.type : 3));
  put(std::to_string(isym));
  put(std::to_string(c.size()));
  put(num(dStep(c) > 0 && c.size() > 1 ? dStep(c) : c.size() == 1 ? 360 : 0));
  put(std::to_string(s.g.size()));
  put(num(dStep(s.g)));
  for (const std::string* t : {&h.report, &h.luminaire, &h.number, &h.fileName, &h.dateUser}) put(*t);
  for (double v : h.sizes) put(num(v));
  put(num(h.dff >= 0 ? h.dff : dPercent(dDownwardFraction(s.c, s.g, s.v), 1)));
  put(num(lid.dGetLichtstrom() > 0 && h.lorl >= 0 ? h.lorl : p.ratio));
  const double factor = h.factor > 0 ? h.factor : 1;
  put(num(factor));
  put(num(h.tilt));
  std::vector<TLampSet> lamps = h.lamps;
  if (lamps.empty()) lamps.push_back(TLampSet{});
  lamps[0].flux = p.lamp;
  put(std::to_string(lamps.size()));
  for (const TLampSet& l : lamps) {
    put(num(l.count));
    put(l.type);
    put(num(l.flux));
    put(l.colour);
    put(l.rendering);
    put(num(l.watts));
  }
  for (double r : h.directRatios) put(num(r));
  for (double v : c) put(num(v));
  for (double v : s.g) put(num(v));
  // cd per 1000 lm of the lamp flux, before the conversion factor.
  const double scale = (p.lamp > 0 ? p.toCd * 1000 / p.lamp : p.toCd) / factor;
  for (size_t i : vGivenPlanes(s.c, isym, false))
    for (size_t j = 0; j < s.ng(); ++j) put(num(s.v[i * s.ng() + j] * scale));
  return out;
}

// ---- IES LM-63

void vReadIes(std::string_view text, Gyra::TLvkData& lid, const std::string& name, TLidHeader* header) {
  const auto lines = splitLines(text);
  TLidHeader h;
  size_t at = 0;
  while (at < lines.size() && lines[at].substr(0, 5) != "TILT=") {
    // Keyword lines "[KEYWORD] value"; the format line and other text are not kept.
    const std::string_view l = lines[at++];
    const size_t close = l.find(']');
    if (l.empty() || l.front() != '[' || close == std::string_view::npos) continue;
    std::string_view value = l.substr(close + 1);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
    h.keywords.emplace_back(std::string(l.substr(0, close + 1)), std::string(value));
  }
  if (at == lines.size()) damaged(name, at, QV_LANG("keine TILT-Zeile", "no TILT line"));
  if (lines[at] != "TILT=NONE")
    damaged(name, at + 1, QV_LANG("nur TILT=NONE wird unterstützt", "only TILT=NONE is supported"));
  ++at;
  size_t pos = 0;  // within lines[at]
  auto number = [&]() {
    for (;;) {
      if (at >= lines.size()) damaged(name, lines.size(), QV_LANG("die Datei endet vorzeitig", "file ends early"));
      const std::string_view l = lines[at];
      while (pos < l.size() && (l[pos] == ' ' || l[pos] == '\t' || l[pos] == ',')) ++pos;
      if (pos < l.size()) break;
      ++at;
      pos = 0;
    }
    const std::string_view l = lines[at];
    double v = 0;
    const char* p = l.data() + pos;
    const auto r = std::from_chars(p, l.data() + l.size(), v);
    if (r.ec != std::errc() || !std::isfinite(v)) damaged(name, at + 1, QV_LANG("Zahl erwartet", "number expected"));
    pos = size_t(r.ptr - l.data());
    return v;
  };
  auto count = [&](double hi, const char* what) {
    const double v = number();
    if (v != std::floor(v) || v < 1 || v > hi) damaged(name, at + 1, what);
    return size_t(v);
  };
  h.lampCount = number();
  const double lumens = number();
  h.multiplier = number();
  const size_t nv = count(1801, QV_LANG("ungültige Anzahl der vertikalen Winkel", "invalid number of vertical angles"));
  const size_t nh =
      count(3601, QV_LANG("ungültige Anzahl der horizontalen Winkel", "invalid number of horizontal angles"));
  if (number() != 1)
    damaged(name, at + 1,
            QV_LANG("nur der photometrische Typ C wird unterstützt", "only photometric type C is supported"));
  h.units = number() == 1 ? 1 : 2;
  h.width = number();
  h.length = number();
  h.height = number();
  h.ballast = number();
  h.future = number();
  h.watts = number();
  // Values are separated by white space; each takes at least two characters.
  size_t rest = 0;
  for (size_t i = at; i < lines.size(); ++i) rest += lines[i].size() + 1;
  if ((nv + nh + nv * nh) * 2 > rest + 1)
    damaged(name, lines.size(),
            QV_LANG("die Datei endet vor den Winkeln und Werten", "file ends before the angles and values"));
  std::vector<double> g(nv), hz(nh);
  for (auto& v : g) v = number();
  for (auto& v : hz) v = number();
  if (!bIncreasing(g) || g.front() < 0 || g.back() > 180)
    damaged(name, at + 1,
            QV_LANG("vertikale Winkel nicht steigend zwischen 0 und 180",
                    "vertical angles not increasing within 0 to 180"));
  if (!bIncreasing(hz) || hz.front() < 0 || hz.back() > 360)
    damaged(name, at + 1,
            QV_LANG("horizontale Winkel nicht steigend zwischen 0 und 360",
                    "horizontal angles not increasing within 0 to 360"));
  std::vector<double> cd(nv * nh);
  const double lamps = h.lampCount;
  const double scale = h.multiplier * (h.ballast > 0 ? h.ballast : 1) *
                       (lumens > 0 && lamps > 0 ? 1000.0 / (lamps * lumens) : 1.0);
  for (auto& v : cd) {
    v = number() * scale;
    if (!std::isfinite(v))
      damaged(name, at + 1, QV_LANG("Candela-Wert außerhalb des Bereichs", "candela value out of range"));
  }
  // Symmetries by the horizontal range.
  std::vector<std::function<double(double)>> mirrors;
  const double first = hz.front(), last = hz.back();
  std::vector<double> given = hz;
  h.symmetry = nh == 1 ? 1 : 0;
  if (nh > 1 && first == 0 && last == 360) {
    given.pop_back();  // 360 repeats 0
  } else if (nh > 1 && first == 0 && last == 90) {
    mirrors = {[](double a) { return 180 - a; }, [](double a) { return 180 + a; }, [](double a) { return 360 - a; }};
    h.symmetry = 4;
  } else if (nh > 1 && first == 0 && last == 180) {
    mirrors = {[](double a) { return 360 - a; }};
    h.symmetry = 2;
  } else if (nh > 1 && first == 90 && last == 270) {
    mirrors = {[](double a) { return 180 - a; }};
    h.symmetry = 3;
  }
  std::vector<double> c;
  std::vector<size_t> src;
  vExpand(given, mirrors, c, src);
  std::vector<double> values(c.size() * nv);
  for (size_t i = 0; i < c.size(); ++i) std::copy_n(cd.begin() + src[i] * nv, nv, values.begin() + i * nv);
  vSetGrid(lid, c, g, values);
  const double flux = lumens > 0 && lamps > 0 && std::isfinite(lamps * lumens) ? lamps * lumens : 0;
  lid.vSetLichtstrom(flux);
  h.perLampFlux = true;
  if (header) {
    vLdtFromIes(h, flux);
    *header = std::move(h);
  }
}

std::string sWriteIes(const Gyra::TLvkData& lid, const TLidHeader& h) {
  TGrid s = grid(lid);
  // Type C: vertical angles from 0 or 90 to 90 or 180.
  vPadGamma(s, s.g.front() < 90 - kEps ? 0 : 90, s.g.back() > 90 + kEps ? 180 : 90);
  const int isym = iSymmetry(s, h.symmetry, true);
  const TPhotometry p = photometry(lid, s, h);
  std::string out = "IESNA:LM-63-2002\r\n" + sIesKeywordLines(h) + "TILT=NONE\r\n";
  const double lamps = h.lampCount >= 1 ? h.lampCount : 1;
  const double multiplier = h.multiplier > 0 ? h.multiplier : 1, ballast = h.ballast > 0 ? h.ballast : 1;
  std::vector<size_t> planes = vGivenPlanes(s.c, isym, true);
  std::vector<double> hz;
  for (size_t i : planes) hz.push_back(isym == 1 ? 0 : s.c[i]);
  if (isym == 0) {  // no lateral symmetry: 360 repeats 0
    planes.push_back(0);
    hz.push_back(360);
  }
  vCheckSize(hz.size(), kMaxPlanes + 1, s.g.size());
  out += num(lamps) + " " + num(lid.dGetLichtstrom() > 0 ? p.lamp / lamps : -1) + " " +
         num(multiplier) + " " + std::to_string(s.g.size()) + " " + std::to_string(hz.size()) + " 1 " +
         std::to_string(h.units == 1 ? 1 : 2) + " " + num(h.width) + " " + num(h.length) + " " + num(h.height) +
         "\r\n" + num(ballast) + " " + num(h.future) + " " + num(h.watts) + "\r\n";
  auto row = [&](const std::vector<double>& values) {
    for (size_t k = 0; k < values.size(); ++k) out += num(values[k]) + (k % 10 == 9 || k + 1 == values.size() ? "\r\n" : " ");
  };
  row(s.g);
  row(hz);
  const double toFile = p.toCd / (multiplier * ballast);
  std::vector<double> cd(s.ng());
  for (size_t i : planes) {
    for (size_t j = 0; j < s.ng(); ++j) cd[j] = s.v[i * s.ng() + j] * toFile;
    row(cd);
  }
  return out;
}

}  // namespace qvutils::lidformat
