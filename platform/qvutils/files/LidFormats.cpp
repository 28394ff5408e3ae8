#include "LidFormats.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <functional>

#include "LvkText.h"
#include "qvexception.h"

namespace qvutils::lidformat {

namespace {

constexpr uint32_t kReadError = 0x3300000;
constexpr double kEps = 1e-6;

[[noreturn]] void damaged(const std::string& name, size_t line, const char* what) {
  throw qv::error(kReadError, __FILE__, __LINE__, "Line %zu of '%s': %s", line, name.c_str(), what);
}

std::string num(double v) {
  char buf[32];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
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
  const double d = a[1] - a[0];
  for (size_t i = 2; i < a.size(); ++i)
    if (std::fabs(a[i] - a[i - 1] - d) > 1e-4) return 0;
  return d;
}

double wrap360(double c) {
  c = std::fmod(c, 360.0);
  if (c < 0) c += 360;
  return c >= 360 - kEps ? 0 : c;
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

}  // namespace

void vSetGrid(Gyra::TLvkData& lid, const std::vector<double>& c, const std::vector<double>& g,
              const std::vector<double>& values) {
  lid.vClear();
  const double dc = dStep(c), dg = dStep(g);
  lid.vInitAnzahlLichtstaerken(int(g.size()), dg);
  lid.vInitWinkelCEbenen(int(c.size()), c.size() == 1 ? 360.0 : dc);
  lid.rGetCAngles() = c;
  lid.rGetGammaAngles() = g;
  lid.rGetValues() = values;
  lid.vSetValid(!c.empty() && !g.empty());
}

// ---- EULUMDAT

void vReadLdt(std::string_view text, Gyra::TLvkData& lid, const std::string& name) {
  const auto lines = splitLines(text);
  size_t at = 0;  // next line, 0-based
  auto line = [&]() -> std::string_view {
    if (at >= lines.size()) damaged(name, at + 1, "file ends early");
    return lines[at++];
  };
  auto number = [&]() {
    const std::string_view l = line();
    double v = 0;
    const char* p = l.data();
    if (!Gyra::lvktext::bParseNumber(p, l.data() + l.size(), v) || !std::isfinite(v))
      damaged(name, at, "number expected");
    return v;
  };
  auto integer = [&](double lo, double hi, const char* what) {
    const double v = number();
    if (v != std::floor(v) || v < lo || v > hi) damaged(name, at, what);
    return int(v);
  };
  line();                                               // company
  integer(0, 3, "invalid type indicator");              // Ityp
  const int isym = integer(0, 4, "invalid symmetry indicator");
  const int mc = integer(1, 3600, "invalid number of C planes");
  number();                                             // Dc
  const int ng = integer(1, 1801, "invalid number of gamma angles");
  number();                                             // Dg
  for (int i = 0; i < 5; ++i) line();                   // report, name, number, file, date
  for (int i = 0; i < 11; ++i) number();                // dimensions, DFF, LORL
  const double factor = number();                       // conversion factor
  number();                                             // tilt
  const int sets = integer(0, 20, "invalid number of lamp sets");
  double flux = 0;
  for (int s = 0; s < sets; ++s) {
    number();  // lamp count
    line();    // type
    flux += number();
    line();  // colour temperature
    line();  // colour rendering
    number();  // wattage
  }
  for (int i = 0; i < 10; ++i) number();  // direct ratios
  if ((isym == 2 && mc % 2) || ((isym == 3 || isym == 4) && mc % 4))
    damaged(name, 4, "number of C planes does not fit the symmetry");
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
    damaged(name, lines.size(), "file ends before the angles and values");
  std::vector<double> c(static_cast<size_t>(mc)), g(static_cast<size_t>(ng));
  for (auto& v : c) v = number();
  for (auto& v : g) v = number();
  if (!bIncreasing(c) || c.front() < 0 || c.back() >= 360) damaged(name, at - ng, "C angles not increasing within 0 to 360");
  if (!bIncreasing(g) || g.front() < 0 || g.back() > 180) damaged(name, at, "gamma angles not increasing within 0 to 180");
  std::vector<double> given(size_t(nGiven) * ng);
  for (auto& v : given) v = number() * factor;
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
  lid.vSetLichtstrom(flux);
}

std::string sWriteLdt(const Gyra::TLvkData& lid) {
  const auto& c = lid.rGetCAngles();
  const auto& g = lid.rGetGammaAngles();
  std::string out;
  auto put = [&](const std::string& s) { out += s + "\r\n"; };
  const double flux = lid.dGetLichtstrom() > 0 ? lid.dGetLichtstrom() : 1000;
  put("Raysmith");
  put("3");  // point source
  put("0");  // no symmetry: every C plane is written
  put(std::to_string(c.size()));
  put(num(c.size() == 1 ? 0 : dStep(c)));
  put(std::to_string(g.size()));
  put(num(dStep(g)));
  for (int i = 0; i < 5; ++i) put("");
  for (int i = 0; i < 9; ++i) put("0");  // dimensions
  put("100");                            // DFF
  put("100");                            // LORL
  put("1");                              // conversion factor
  put("0");                              // tilt
  put("1");                              // one lamp set
  put("1");
  put("");
  put(num(flux));
  put("");
  put("");
  put("0");
  for (int i = 0; i < 10; ++i) put("0");
  for (double v : c) put(num(v));
  for (double v : g) put(num(v));
  for (double v : lid.rGetValues()) put(num(v));
  return out;
}

// ---- IES LM-63

void vReadIes(std::string_view text, Gyra::TLvkData& lid, const std::string& name) {
  const auto lines = splitLines(text);
  size_t at = 0;
  while (at < lines.size() && lines[at].substr(0, 5) != "TILT=") ++at;
  if (at == lines.size()) damaged(name, at, "no TILT line");
  if (lines[at] != "TILT=NONE") damaged(name, at + 1, "only TILT=NONE is supported");
  ++at;
  size_t pos = 0;  // within lines[at]
  auto number = [&]() {
    for (;;) {
      if (at >= lines.size()) damaged(name, lines.size(), "file ends early");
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
    if (r.ec != std::errc() || !std::isfinite(v)) damaged(name, at + 1, "number expected");
    pos = size_t(r.ptr - l.data());
    return v;
  };
  auto count = [&](double hi, const char* what) {
    const double v = number();
    if (v != std::floor(v) || v < 1 || v > hi) damaged(name, at + 1, what);
    return size_t(v);
  };
  const double lamps = number();
  const double lumens = number();
  const double multiplier = number();
  const size_t nv = count(1801, "invalid number of vertical angles");
  const size_t nh = count(3601, "invalid number of horizontal angles");
  if (number() != 1) damaged(name, at + 1, "only photometric type C is supported");
  for (int i = 0; i < 4; ++i) number();  // units, width, length, height
  const double ballast = number();
  number();
  number();  // input watts
  // Values are separated by white space; each takes at least two characters.
  size_t rest = 0;
  for (size_t i = at; i < lines.size(); ++i) rest += lines[i].size() + 1;
  if ((nv + nh + nv * nh) * 2 > rest + 1) damaged(name, lines.size(), "file ends before the angles and values");
  std::vector<double> g(nv), h(nh);
  for (auto& v : g) v = number();
  for (auto& v : h) v = number();
  if (!bIncreasing(g) || g.front() < 0 || g.back() > 180) damaged(name, at + 1, "vertical angles not increasing within 0 to 180");
  if (!bIncreasing(h) || h.front() < 0 || h.back() > 360) damaged(name, at + 1, "horizontal angles not increasing within 0 to 360");
  std::vector<double> cd(nv * nh);
  const double scale = multiplier * (ballast > 0 ? ballast : 1) *
                       (lumens > 0 && lamps > 0 ? 1000.0 / (lamps * lumens) : 1.0);
  for (auto& v : cd) v = number() * scale;
  // Symmetries by the horizontal range.
  std::vector<std::function<double(double)>> mirrors;
  const double first = h.front(), last = h.back();
  std::vector<double> given = h;
  if (nh > 1 && first == 0 && last == 360) given.pop_back();  // 360 repeats 0
  else if (nh > 1 && first == 0 && last == 90)
    mirrors = {[](double a) { return 180 - a; }, [](double a) { return 180 + a; }, [](double a) { return 360 - a; }};
  else if (nh > 1 && first == 0 && last == 180) mirrors = {[](double a) { return 360 - a; }};
  else if (nh > 1 && first == 90 && last == 270) mirrors = {[](double a) { return 180 - a; }};
  std::vector<double> c;
  std::vector<size_t> src;
  vExpand(given, mirrors, c, src);
  std::vector<double> values(c.size() * nv);
  for (size_t i = 0; i < c.size(); ++i) std::copy_n(cd.begin() + src[i] * nv, nv, values.begin() + i * nv);
  vSetGrid(lid, c, g, values);
  lid.vSetLichtstrom(lumens > 0 && lamps > 0 ? lamps * lumens : 0);
}

std::string sWriteIes(const Gyra::TLvkData& lid) {
  const auto& c = lid.rGetCAngles();
  const auto& g = lid.rGetGammaAngles();
  const size_t ng = g.size();
  const double flux = lid.dGetLichtstrom();
  const double toCd = flux > 0 ? flux / 1000 : 1;
  const bool full = c.size() > 1;
  std::string out = "IESNA:LM-63-2002\r\n[TEST] Raysmith\r\nTILT=NONE\r\n";
  out += "1 " + num(flux > 0 ? flux : -1) + " 1 " + std::to_string(ng) + " " +
         std::to_string(c.size() + (full ? 1 : 0)) + " 1 2 0 0 0\r\n1 1 0\r\n";
  auto row = [&](auto begin, auto end) {
    int k = 0;
    for (auto it = begin; it != end; ++it) out += num(*it) + (++k % 10 == 0 || it + 1 == end ? "\r\n" : " ");
  };
  row(g.begin(), g.end());
  std::vector<double> h = c;
  if (full) h.push_back(360);
  row(h.begin(), h.end());
  const auto& v = lid.rGetValues();
  for (size_t i = 0; i < h.size(); ++i) {
    const size_t plane = i < c.size() ? i : 0;
    std::vector<double> cd(ng);
    for (size_t j = 0; j < ng; ++j) cd[j] = v[plane * ng + j] * toCd;
    row(cd.begin(), cd.end());
  }
  return out;
}

}  // namespace qvutils::lidformat
