/*
 * Reads ini text into a map of lower-cased sections and keys, then answers two kinds of question
 * from it: the value of one key, or the largest number of a light table with its angles and
 * absolute value. Each public call parses the text anew and keeps nothing between calls. Lookups
 * return pointers into that call's map, so results are copied out before it goes.
 */
#include "LidTableText.h"

#include <algorithm>
#include <cctype>
#include <locale>
#include <map>
#include <sstream>
#include <vector>

namespace qvtest {

namespace {

std::string lower(std::string s) {
  // The unsigned char parameter matters: tolower is undefined for negative char values, such as
  // umlaut bytes where char is signed.
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

// section (lower case) -> key (lower case) -> value, first occurrence kept.
using TText = std::map<std::string, std::map<std::string, std::string>>;

TText parse(const std::string& text) {
  TText out;
  std::istringstream in(text);
  std::string line, section;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
      section = lower(line.substr(1, line.size() - 2));
      out[section];
      continue;
    }
    const size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    // Blanks around '=' stay part of key and value; keys ahead of the first section header land
    // under "".
    out[section].emplace(lower(line.substr(0, eq)), line.substr(eq + 1));
  }
  return out;
}

const std::string* find(const TText& t, const std::string& section, const std::string& key) {
  const auto s = t.find(lower(section));
  if (s == t.end()) return nullptr;
  const auto k = s->second.find(lower(key));
  return k == s->second.end() ? nullptr : &k->second;
}

double number(const std::string& text) {
  std::istringstream in(text);
  // The classic locale keeps '.' as the decimal sign whatever the global locale is.
  in.imbue(std::locale::classic());
  double v = 0;
  in >> v;
  return v;
}

}  // namespace

std::string sIniValue(const std::string& iniText, const std::string& section, const std::string& key) {
  const TText t = parse(iniText);
  const std::string* v = find(t, section, key);
  return v ? *v : std::string();
}

TLidTableMaximum lidTableMaximum(const std::string& iniText, const std::string& s) {
  const TText t = parse(iniText);
  std::vector<std::vector<double>> rows;
  // Rows are keyed 0, 1, 2, ...; the first missing number ends the table.
  for (int i = 0;; ++i) {
    const std::string* row = find(t, s + "/Data", std::to_string(i));
    if (!row) break;
    std::istringstream in(*row);
    in.imbue(std::locale::classic());
    std::vector<double> values;
    double v;
    while (in >> v) values.push_back(v);
    rows.push_back(values);
  }
  // A listed angle wins over the step: without an entry, index 3 with a step of 15 gives 45; with
  // neither, -1.
  auto angle = [&](const std::string& sub, const char* step, size_t i) {
    if (const std::string* a = find(t, s + sub, std::to_string(i))) return number(*a);
    const std::string* d = find(t, s, step);
    return d ? static_cast<double>(i) * number(*d) : -1.0;
  };
  TLidTableMaximum m;
  const size_t nG = rows.empty() ? 0 : rows.front().size();
  // Gamma runs outside and the comparison is strict, so among equal values the lowest gamma index
  // wins, then the lowest C index.
  for (size_t g = 0; g < nG; ++g)
    for (size_t c = 0; c < rows.size(); ++c)
      if (g < rows[c].size() && rows[c][g] > m.dValue) {
        m.bFound = true;
        m.dValue = rows[c][g];
        m.dPhi = angle("/C", "Dc", c);
        m.dGamma = angle("/G", "Dg", g);
      }
  const std::string* flux = find(t, s, "Lichtstrom");
  const std::string* basis = find(t, s + "/Data", "Basis");
  // For example, 200 at a flux of 3000 and basis 1000 gives 600; without a flux it is 0.
  m.dAbsolute = m.dValue * (flux ? number(*flux) : 0) / (basis ? number(*basis) : 1000.0);
  return m;
}

}  // namespace qvtest
