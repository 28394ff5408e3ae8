// Fuzz entry of the LID export filter's host: the shipped plane-projection filter is loaded
// once, the first input byte picks what the rest is.
//   0: a ".qvl" file read into the filter's LID by path, as the export dialog reads the
//      LID it exports; a LID read is asked for through every host callback the filter
//      uses, and exported onto the filter's default plane.
//   1: the filter's parameters as the configuration holds them ("LvkFilter/Filter0"); the
//      parameters read are written back and read again, and must come back the same.
// Counts and angles come from the file: anything but a clean result or an error is a
// finding, and so is memory the file cannot stand for.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "FuzzFolder.h"
#include "QVMemIniFile.h"
#include "TGyra530Config.h"
#include "TLvkFilterContainer.h"
#include "qvexception.h"

namespace {

TLvkFilterContainer* gFilter = nullptr;

void askEverything(TLvkFilterContainer& f) {
  void* const ctx = &f;
  float v = 0, w = 0;
  TLvkFilterContainer::iLidGetParam56(ctx, &v);
  TLvkFilterContainer::iLidGetParam28x29(ctx, &v);
  TLvkFilterContainer::iLidGetParam52And53(ctx, &v, &w);
  int32_t nC = 0, nG = 0;
  if (TLvkFilterContainer::iLidGetSize(ctx, &nC, &nG) != 0) return;
  if (nC <= 0 || nG <= 0 || nC > (1 << 16) || nG > (1 << 16)) return;
  std::vector<float> c(static_cast<size_t>(nC)), g(static_cast<size_t>(nG));
  TLvkFilterContainer::iLidGetAngles(ctx, c.data(), g.data(), nC, nG);
  for (uint32_t i : {0u, uint32_t(nC - 1), uint32_t(nC)})
    for (uint32_t j : {0u, uint32_t(nG - 1), uint32_t(nG)}) TLvkFilterContainer::iLidGetValue(ctx, i, j, &v);
  for (float a : {0.0f, 7.5f, 359.9f, 360.0f, -90.0f, NAN})
    for (float b : {0.0f, 33.3f, 180.0f, 200.0f}) TLvkFilterContainer::iLidGetValueAtAngle(ctx, a, b, &v);
  int32_t r[6] = {};
  for (int32_t zero : {0, 1}) TLvkFilterContainer::iLidGetOccupiedRange(ctx, &r[0], &r[1], &r[2], &r[3], &r[4], &r[5], zero);
  intptr_t handle = 0;
  TLvkFilterContainer::iLidGetHandle(ctx, &handle);
}

void lid(const uint8_t* data, size_t size) {
  const std::string file = fuzzsupport::write("lid.qvl", data, size);
  try {
    gFilter->bReadLidFile(file);
    if (gFilter->bIsDataLoaded()) {
      askEverything(*gFilter);
      (void)gFilter->iStart((fuzzsupport::folder() / "plane").c_str());
    }
  } catch (const qv::Error&) {
  }
  qv::deleteError();
}

void parameters(const uint8_t* data, size_t size) {
  const std::string file = fuzzsupport::write("filter.ini", data, size);
  try {
    QVMemIniFile ini;
    ini.vReadFromIniFile(file);
    gFilter->vReadParam(&ini, "LvkFilter/Filter0", nullptr);
    QVMemIniFile once, twice;
    gFilter->vWriteParam(&once, "LvkFilter/Filter0", nullptr);
    gFilter->vReadParam(&once, "LvkFilter/Filter0", nullptr);
    gFilter->vWriteParam(&twice, "LvkFilter/Filter0", nullptr);
    if (once.sGetFileText() != twice.sGetFileText()) __builtin_trap();
  } catch (const qv::Error&) {
  }
  qv::deleteError();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzsupport::write("config.ini", nullptr, 0);
  getGyraGlobalConfig().Init((fuzzsupport::folder() / "config.ini").string());
  gFilter = new TLvkFilterContainer;
  try {
    gFilter->vLoadLibrary(RAYSMITH_LVKFILTER_LIBRARY);
  } catch (const qv::Error&) {
    std::abort();  // the harness, not an input, is broken
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // Every input starts from the filter's own parameters.
  static QVMemIniFile defaults = [] {
    QVMemIniFile d;
    gFilter->vWriteParam(&d, "LvkFilter/Filter0", nullptr);
    return d;
  }();
  gFilter->vReadParam(&defaults, "LvkFilter/Filter0", nullptr);
  if (data[0] % 2 == 0) lid(data + 1, size - 1);
  else parameters(data + 1, size - 1);
  return 0;
}
