// Writes the seed result files of the result-window fuzz corpus: the small sample's
// photometer measurement with its results (LID, spectra, burn-in, pole monitoring,
// devices), and the same without its spectra, behind the byte that picks the result file.
//   resultforms_make_seeds <folder>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "FuzzSample.h"
#include "QVMemIniFile.h"
#include "SampleData.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: resultforms_make_seeds <folder>\n");
    return 2;
  }
  qvsample::TSampleOptions small = fuzzsupport::smallSample();
  small.bResults = true;
  QVMemIniFile lid;
  qvsample::writePhotometerMeasurement(lid, small);
  std::ofstream(std::filesystem::path(argv[1]) / "photometer.qvl", std::ios::binary) << char(0) << lid.sGetFileText();
  // The colour measures of the spectral page take most of a read: without the spectra the
  // other pages are fuzzed many times faster.
  std::vector<std::string> spectral;
  for (const auto& section : lid.rGetSections())
    if (section.name.rfind("Spectral", 0) == 0) spectral.push_back(section.name);
  for (const std::string& name : spectral) lid.vDeleteSection(name);
  std::ofstream(std::filesystem::path(argv[1]) / "photometer_without_spectra.qvl", std::ios::binary)
      << char(0) << lid.sGetFileText();
  return 0;
}
