// Fuzz entry of the grid dump of a LID ("planes angles", then the values row by row), read
// by path as the conversion window reads a raw grid in its debug mode: the first input
// byte picks the grid of the LID the dump is read into, the rest is the dump. A grid read
// is written as a dump and read again, then computed as the window computes camera data.
// Anything but a clean result or an error is a finding, and so is a dump written from a
// grid read that does not read again, or reads again as other values.
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "FuzzFolder.h"
#include "TLvkData.h"
#include "qvexception.h"

namespace {

struct TGrid {
  int planes;
  double planeStep;
  int angles;
  double angleStep;
};
// From the smallest grid to the finest the conversions make.
constexpr TGrid kGrids[] = {{1, 360, 2, 180}, {3, 120, 2, 180}, {4, 90, 3, 90},  {8, 45, 5, 45},
                            {24, 15, 19, 10}, {36, 10, 37, 5},  {72, 5, 37, 5}, {360, 1, 181, 1}};

void vInit(Gyra::TLvkData& lvk, const TGrid& grid) {
  lvk.vInitWinkelCEbenen(grid.planes, grid.planeStep);
  lvk.vInitAnzahlLichtstaerken(grid.angles, grid.angleStep);
}

// The dump holds six significant digits ("%lg"): a value read back differs from the one
// written by that rounding at most, and no number stays no number.
bool bReadsBackAs(double back, double written) {
  if (std::isnan(written) || std::isnan(back)) return std::isnan(written) && std::isnan(back);
  return back == written || std::fabs(back - written) <= 1e-5 * std::fabs(written);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const TGrid& grid = kGrids[data[0] % (sizeof kGrids / sizeof kGrids[0])];
  const std::string path = fuzzsupport::write("grid.txt", data + 1, size - 1);
  Gyra::TLvkData lvk;
  vInit(lvk, grid);
  try {
    lvk._vReadDebugRaw(path.c_str());
  } catch (const qv::Error&) {
    qv::deleteError();
    return 0;
  }
  const std::string back = (fuzzsupport::folder() / "back.txt").string();
  try {
    lvk._vWriteDebugFile(back.c_str());
    Gyra::TLvkData again;
    vInit(again, grid);
    again._vReadDebugRaw(back.c_str());
    const std::vector<double>& written = lvk.rGetValues();
    const std::vector<double>& read = again.rGetValues();
    if (read.size() != written.size()) __builtin_trap();
    for (size_t i = 0; i < read.size(); ++i)
      if (!bReadsBackAs(read[i], written[i])) __builtin_trap();
  } catch (const qv::Error&) {
    __builtin_trap();
  }
  try {
    lvk.vCalcLvk(true, 0);
  } catch (const qv::Error&) {
    qv::deleteError();
  }
  return 0;
}
