// Writes the seed files of the spectrum-loader fuzz corpus that hold the sample's spectra:
// a photometer measurement's ".qvl" file and the smallest sample container with its
// results, each behind the byte that picks the ending (4 ".qvl", 5 ".qvr"; plus 6: told
// aloud).
//   spectrumfiles_make_seeds <folder>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "FuzzSample.h"
#include "QVMemIniFile.h"
#include "SampleData.h"

namespace fs = std::filesystem;

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: spectrumfiles_make_seeds <folder>\n");
    return 2;
  }
  qvsample::TSampleOptions small = fuzzsupport::smallSample();
  small.bResults = true;
  QVMemIniFile lid;
  qvsample::writePhotometerMeasurement(lid, small);
  std::ofstream(fs::path(argv[1]) / "photometer.qvl", std::ios::binary) << char(4 + 6) << lid.sGetFileText();
  const fs::path work = fs::temp_directory_path() / "spectrumfiles_seeds";
  fs::create_directories(work);
  qvsample::writeSampleContainer((work / "s.qvr").string(), small);
  std::ifstream in(work / "s.qvr", std::ios::binary);
  std::ofstream(fs::path(argv[1]) / "results.qvr", std::ios::binary)
      << char(5) << std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  fs::remove_all(work);
  return 0;
}
