// Writes the seed result file of the result-window fuzz corpus: the small sample's
// photometer measurement with its results (LID, spectra, burn-in, pole monitoring,
// devices) behind the byte that picks the result file.
//   resultforms_make_seeds <folder>
#include <cstdio>
#include <filesystem>
#include <fstream>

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
  return 0;
}
