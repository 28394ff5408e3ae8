// Writes the seed files of the ray-block fuzz corpus: the smallest sample container for the
// library's reads, the split, the turned copies and the LID, and its LID section as a ".qvl" file for the merge, each
// behind the byte that picks the use.
//   rayblocks_make_seeds <folder>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "SampleData.h"
#include "FuzzSample.h"

namespace fs = std::filesystem;

namespace {

std::string bytesOf(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void put(const fs::path& p, char use, const std::string& bytes) {
  std::ofstream(p, std::ios::binary) << use << bytes;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: rayblocks_make_seeds <folder>\n");
    return 2;
  }
  const fs::path work = fs::temp_directory_path() / "rayblocks_seeds";
  fs::create_directories(work);
  qvsample::writeSampleContainer((work / "s.qvr").string(), fuzzsupport::smallSample());
  const std::string container = bytesOf(work / "s.qvr");
  put(fs::path(argv[1]) / "rays.qvr", 0, container);
  put(fs::path(argv[1]) / "split.qvr", 1, container);
  // Turned by one C step (and about Y); the LID written and recalculated with near field,
  // smoothing and transformation.
  put(fs::path(argv[1]) / "rotate.qvr", 3, std::string(1, '\x01') + container);
  put(fs::path(argv[1]) / "lid.qvr", 4, std::string(1, '\x07') + container);
  put(fs::path(argv[1]) / "merge.qvl", 2,
      "[Lvk]\r\nLichtstrom=1000\r\nMc=4\r\nNg=3\r\nDc=90\r\nDg=90\r\n[Lvk/Data]\r\nC0=1 2 3 4\r\n"
      "[OffsetCorrection]\r\nTheta=0.5\r\nPhi=-0.25\r\n");
  fs::remove_all(work);
  return 0;
}
