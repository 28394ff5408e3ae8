// What a LID section set of an ini text says, worked out from the text alone with a line
// reading of its own (none of the product's readers): the largest number of its table, where
// it lies and what it is in cd at the flux written beside it. Tests compare what a writer
// states ("Lichtstaerkemaximum", "MaxPos...") with it.
#pragma once

#include <string>

namespace qvtest {

struct TLidTableMaximum {
  bool bFound = false;     // the section set has a data section with a number above 0
  double dValue = 0;       // the largest number of s/Data (the first of equal ones by gamma, then C)
  double dAbsolute = 0;    // dValue x "Lichtstrom" of s / "Basis" of s/Data (1000 when missing)
  double dPhi = -1;        // its C angle: s/C, else index x "Dc"
  double dGamma = -1;      // its gamma angle: s/G, else index x "Dg"
};
// Section names are compared without case; the text may use CR LF or LF.
TLidTableMaximum lidTableMaximum(const std::string& iniText, const std::string& section);
// The value of a key as the text holds it ("" when missing).
std::string sIniValue(const std::string& iniText, const std::string& section, const std::string& key);

}  // namespace qvtest
