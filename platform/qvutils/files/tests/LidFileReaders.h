// Readers of EULUMDAT and IES LM-63-2002 files written from the formats' definitions alone
// (the EULUMDAT line order with its planes Mc1..Mc2 per symmetry; IES keywords, the TILT line
// and the type C angle rules), never the library's own reader, for tests that check files other
// lighting programs read. Intensities come out in absolute candela; the flux is integrated the
// way such a program does: intensities interpolated linearly between the file's angles, the
// symmetry unfolded by the format's rule, summed over a fine raster. Departures from the
// formats are reported as test failures.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <locale>
#include <sstream>
#include <string>
#include <vector>

namespace lidreaders {

inline constexpr double kReaderDeg = M_PI / 180;

// The lines of a file; every line must end in CR LF.
inline std::vector<std::string> fileLines(const std::string& p) {
  std::ifstream in(p, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> lines;
  size_t pos = 0;
  while (pos < text.size()) {
    const size_t end = text.find("\r\n", pos);
    EXPECT_NE(end, std::string::npos) << p << ": line without CR LF at byte " << pos;
    if (end == std::string::npos) break;
    EXPECT_EQ(text.substr(pos, end - pos).find('\n'), std::string::npos) << p;
    lines.push_back(text.substr(pos, end - pos));
    pos = end + 2;
  }
  return lines;
}

inline double number(const std::string& s) {
  std::istringstream in(s);
  in.imbue(std::locale::classic());
  double v = NAN;
  in >> v;
  EXPECT_FALSE(in.fail()) << "'" << s << "' is no number";
  return v;
}

// Linear interpolation in a, x inside [a.front(), a.back()]; outside 0.
inline double interpolate(const std::vector<double>& a, const std::vector<double>& y, double x) {
  if (a.size() == 1) return std::fabs(x - a[0]) < 1e-9 ? y[0] : 0;
  if (x < a.front() || x > a.back()) return 0;
  const size_t k = std::min(size_t(std::upper_bound(a.begin(), a.end(), x) - a.begin()), a.size() - 1);
  const double w = (x - a[k - 1]) / (a[k] - a[k - 1]);
  return y[k - 1] * (1 - w) + y[k] * w;
}

// The planes of a file: their C angles (increasing, within the range the symmetry gives)
// and the intensities of each along the vertical angles.
struct TPlanes {
  std::vector<double> c, g;
  std::vector<std::vector<double>> cd;  // per plane, along g
  bool periodic = false;                // the planes go round the whole circle
  // Where a C angle is read, by the file's symmetry.
  std::function<double(double)> fold = [](double c) { return c; };

  // The intensity at C between the planes' values `column` (one per plane, at one gamma).
  double between(double c, const std::vector<double>& column) const {
    c = fold(c);
    if (cd.size() == 1) return column[0];
    if (periodic && (c < this->c.front() || c > this->c.back())) {
      const double a = this->c.back(), b = this->c.front() + 360, x = c < this->c.front() ? c + 360 : c;
      const double w = (x - a) / (b - a);
      return column.back() * (1 - w) + column.front() * w;
    }
    return interpolate(this->c, column, std::clamp(c, this->c.front(), this->c.back()));
  }
  // Flux of the intensities over the sphere (midpoints of 1° x 0.5° cells), and its part
  // below the horizontal.
  double flux(double* down = nullptr) const {
    double sum = 0, lower = 0;
    const int nc = 360, ng = 360;
    std::vector<double> column(cd.size());
    for (int j = 0; j < ng; ++j) {
      const double gamma = (j + 0.5) * 180.0 / ng;
      for (size_t i = 0; i < cd.size(); ++i) column[i] = interpolate(g, cd[i], gamma);
      double ring = 0;
      for (int i = 0; i < nc; ++i) ring += between((i + 0.5) * 360.0 / nc, column);
      const double d = ring * std::sin(gamma * kReaderDeg) * (360.0 / nc * kReaderDeg) * (180.0 / ng * kReaderDeg);
      sum += d;
      if (gamma < 90) lower += d;
    }
    if (down) *down = lower;
    return sum;
  }
};

// An EULUMDAT file by its line numbers (line n is l(n)).
struct TLdt {
  std::vector<std::string> lines;
  int isym = 0, mc = 0, ng = 0, sets = 0;
  std::vector<double> c, g;
  TPlanes planes;  // absolute candela
  const std::string& l(size_t n) const { return lines.at(n - 1); }
  double n(size_t k) const { return number(l(k)); }
  double dff() const { return n(22); }
  double lorl() const { return n(23); }
  double lampFlux() const { return n(29); }  // first lamp set's total flux (line 26c)
};

inline TLdt readLdt(const std::string& p) {
  TLdt f;
  f.lines = fileLines(p);
  if (f.lines.size() < 26) {
    ADD_FAILURE() << p << ": too short";
    return f;
  }
  f.isym = int(f.n(3));
  f.mc = int(f.n(4));
  f.ng = int(f.n(6));
  f.sets = int(f.n(26));
  size_t at = 26 + 6 * size_t(f.sets) + 10 + 1;  // first C angle
  for (int i = 0; i < f.mc; ++i) f.c.push_back(f.n(at++));
  for (int j = 0; j < f.ng; ++j) f.g.push_back(f.n(at++));
  // The planes the values are given for, 1-based: Mc1 .. Mc2.
  int mc1 = 1, mc2 = f.mc;
  switch (f.isym) {
    case 1: mc2 = 1; break;
    case 2: mc2 = f.mc / 2 + 1; break;
    case 3: mc1 = 3 * f.mc / 4 + 1; mc2 = mc1 + f.mc / 2; break;
    case 4: mc2 = f.mc / 4 + 1; break;
    default: break;
  }
  EXPECT_EQ(f.lines.size(), at - 1 + size_t(mc2 - mc1 + 1) * size_t(f.ng)) << p << ": number of lines";
  const double toCd = f.n(24) * f.lampFlux() / 1000;
  auto& pl = f.planes;
  pl.g = f.g;
  for (int k = mc1; k <= mc2; ++k) {
    double c = f.c[size_t((k - 1) % f.mc)] + (k > f.mc ? 360 : 0);
    if (f.isym == 3 && c >= 270) c -= 360;  // the C90-C270 half runs from -90 to 90
    pl.c.push_back(c);
    std::vector<double> v;
    for (int j = 0; j < f.ng && at <= f.lines.size(); ++j) v.push_back(f.n(at++) * toCd);
    pl.cd.push_back(v);
  }
  switch (f.isym) {
    case 0: pl.periodic = true; break;
    case 2: pl.fold = [](double c) { return c <= 180 ? c : 360 - c; }; break;
    case 3:
      pl.fold = [](double c) {
        const double x = c > 180 ? c - 360 : c;
        return x > 90 ? 180 - x : x < -90 ? -180 - x : x;
      };
      break;
    case 4:
      pl.fold = [](double c) {
        const double x = c <= 180 ? c : 360 - c;
        return x <= 90 ? x : 180 - x;
      };
      break;
    default: break;
  }
  return f;
}

// The keyword rules of LM-63-2002 for the label lines between the version line and the TILT
// line, as a strict reader applies them: each line is "[KEYWORD]" followed by its data, which
// is never empty; the keyword holds upper-case letters, digits and "_", and is one the standard
// defines or a user's own (beginning with "_"); "[MORE]" continues the keyword before it; no
// line is longer than 256 characters.
inline const std::vector<std::string>& lm63Keywords() {
  static const std::vector<std::string> k = {
      "TEST",      "TESTLAB",       "TESTDATE",     "NEARFIELD", "MANUFAC",      "LUMCAT", "LUMINAIRE",
      "LAMPCAT",   "LAMP",          "BALLAST",      "BALLASTCAT", "MAINTCAT",    "DISTRIBUTION",
      "FLASHAREA", "COLORCONSTANT", "LAMPPOSITION", "ISSUEDATE", "OTHER",        "SEARCH", "MORE"};
  return k;
}

inline void expectKeywordLine(const std::string& p, const std::string& line, bool afterKeyword) {
  SCOPED_TRACE(p + ": " + line);
  EXPECT_LE(line.size(), 256u);
  ASSERT_FALSE(line.empty()) << "empty label line";
  ASSERT_EQ(line.front(), '[') << "a label line begins with a keyword";
  const size_t close = line.find(']');
  ASSERT_NE(close, std::string::npos) << "keyword not closed";
  const std::string key = line.substr(1, close - 1);
  ASSERT_FALSE(key.empty()) << "empty keyword";
  for (char c : key) EXPECT_TRUE((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_') << "character " << c;
  const auto& known = lm63Keywords();
  EXPECT_TRUE(key.front() == '_' || std::find(known.begin(), known.end(), key) != known.end()) << "keyword " << key;
  if (key == "MORE") {
    EXPECT_TRUE(afterKeyword) << "[MORE] continues no keyword";
  }
  const size_t data = line.find_first_not_of(" \t", close + 1);
  EXPECT_NE(data, std::string::npos) << "keyword without data";
}

// The four keywords LM-63-2002 requires, each once with its data, for a file of a measurement
// that states them.
inline void expectRequiredKeywords(const std::string& p, const std::vector<std::string>& keywords) {
  for (const char* k : {"[TEST]", "[TESTLAB]", "[ISSUEDATE]", "[MANUFAC]"})
    EXPECT_EQ(std::count_if(keywords.begin(), keywords.end(),
                            [&](const std::string& l) { return l.rfind(k, 0) == 0 && l.size() > std::strlen(k); }),
              1)
        << p << ": " << k;
}

// The data of a keyword ("" where the file has none).
inline std::string keywordData(const std::vector<std::string>& keywords, const std::string& key) {
  for (const std::string& l : keywords)
    if (l.rfind(key, 0) == 0) {
      const size_t data = l.find_first_not_of(' ', key.size());
      return data == std::string::npos ? "" : l.substr(data);
    }
  return "";
}

// An IES LM-63-2002 file: keyword lines, the TILT line, then numbers.
struct TIes {
  std::vector<std::string> lines, keywords;
  std::vector<double> numbers;  // everything after TILT=NONE
  std::vector<double> v, h;
  TPlanes planes;  // absolute candela
  double lamps() const { return numbers.at(0); }
  double lumens() const { return numbers.at(1); }
};

inline TIes readIes(const std::string& p) {
  TIes f;
  f.lines = fileLines(p);
  size_t at = 1;
  EXPECT_EQ(f.lines.at(0), "IESNA:LM-63-2002") << p;
  for (; at < f.lines.size() && f.lines[at].rfind("TILT=", 0) != 0; ++at) {
    expectKeywordLine(p, f.lines[at], at > 1);
    f.keywords.push_back(f.lines[at]);
  }
  EXPECT_EQ(f.lines.at(at), "TILT=NONE") << p;
  for (++at; at < f.lines.size(); ++at) {
    EXPECT_LE(f.lines[at].size(), 256u) << p;
    std::istringstream in(f.lines[at]);
    in.imbue(std::locale::classic());
    for (double x; in >> x;) f.numbers.push_back(x);
  }
  const auto& n = f.numbers;
  const size_t nv = size_t(n.at(3)), nh = size_t(n.at(4));
  EXPECT_EQ(n.at(5), 1) << p << ": photometric type C";
  EXPECT_EQ(n.size(), 13 + nv + nh + nv * nh) << p;
  f.v.assign(n.begin() + 13, n.begin() + 13 + long(nv));
  f.h.assign(n.begin() + 13 + long(nv), n.begin() + 13 + long(nv + nh));
  // Type C: vertical angles from 0 or 90 to 90 or 180; horizontal ones from 0 (or 90 for
  // the symmetry about 90-270) to 0, 90, 180, 270 or 360.
  EXPECT_TRUE(f.v.front() == 0 || f.v.front() == 90) << p;
  EXPECT_TRUE(f.v.back() == 90 || f.v.back() == 180) << p;
  const double first = f.h.front(), last = f.h.back();
  EXPECT_TRUE((first == 0 && (last == 0 || last == 90 || last == 180 || last == 360)) || (first == 90 && last == 270))
      << p << ": horizontal angles " << first << " .. " << last;
  const double toCd = n.at(2) * n.at(10);  // candela multiplier and ballast factor
  auto& pl = f.planes;
  pl.g = f.v;
  for (size_t i = 0; i < nh; ++i) {
    pl.c.push_back(f.h[i]);
    std::vector<double> cd;
    for (size_t j = 0; j < nv; ++j) cd.push_back(n.at(13 + nv + nh + i * nv + j) * toCd);
    pl.cd.push_back(cd);
  }
  if (last == 90) pl.fold = [](double c) { const double x = c <= 180 ? c : 360 - c; return x <= 90 ? x : 180 - x; };
  if (last == 180) pl.fold = [](double c) { return c <= 180 ? c : 360 - c; };
  if (first == 90) pl.fold = [](double c) { return c < 90 ? 180 - c : c > 270 ? 540 - c : c; };
  return f;
}

}  // namespace lidreaders
