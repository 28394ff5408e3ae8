// Fuzz entry of the container-file library's ray blocks and of the LID split and merge: the
// first input byte picks the use, the rest is a file read by path as the programs read it.
//   0: a container ".qvr" opened through the library's table; every image record's
//      position, details, ray pixels and rays (both frames, with and without sub-pixel
//      noise, as points and as angles) are asked for, and the scan grid and fluxes.
//   1: a container split into a ".qvl" file, which is then read as ini text.
//   2: a ".qvl" file merged into a copy of a small sample container beside it; the copy
//      must keep the sample's image records.
//   3: a container saved turned about Z by a number of C steps (the second byte) and by
//      180 degrees about Y; each copy must open again with the same image records.
//   4: a container's LID: written as a ".qvl" file, and recalculated from the rays on a
//      coarse grid (near field, smoothing and transformation as the second byte says).
// Counts and offsets come from the file: anything but a clean result or an error code is a
// finding, and so is memory the file's bytes cannot stand for.
#include <cstdint>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "FuzzFolder.h"
#include "FuzzSample.h"
#include "QVMemIniFile.h"
#include "QVRayFile.h"
#include "QVRayFileRays.h"
#include "SampleData.h"
#include "TGyra530Config.h"
#include "TImageRayFileRead.h"
#include "TSplitMergeQVLQVR.h"
#include "qvexception.h"

namespace {

QVRAYFILE_FUNC gTable{};
int gSampleImages = 0;

void rays(const std::string& file) {
  QVRHANDLE h = 0;
  if (gTable.ulCreateHandle(&h) != 0) return;
  if (gTable.ulOpenFile(h, file.c_str()) == 0) {
    uint32_t images = 0;
    uint64_t total = 0;
    float f[10] = {};
    int32_t area[4] = {};
    gTable.ulGetNumberRays(h, &total);
    gTable.ulGetZeroPoint(h, &f[0], &f[1]);
    gTable.ulGetImageArea(h, &area[0], &area[1], &area[2], &area[3]);
    gTable.ulGetScanGrid(h, &f[0], &f[1], &f[2], &f[3], &f[4], &f[5]);
    gTable.ulGetFluxes(h, &f[0], &f[1], &f[2]);
    if (gTable.ulGetNumberImages(h, &images) == 0 && images > 0) {
      std::vector<float> phi(images), theta(images);
      std::vector<uint32_t> counts(images);
      gTable.ulGetImageTables(h, phi.data(), theta.data(), nullptr, nullptr, nullptr, counts.data());
      uint32_t found = 0;
      gTable.ulFindImage(h, theta[0], phi[0], &found);
      // The first and last records, and a few between.
      for (uint32_t i = 0; i < images; i = (i < 4 || i + 1 == images) ? i + 1 : images - 1) {
        int32_t grey = 0;
        uint32_t n = 0;
        gTable.ulGetImagePosition(h, i, &f[0], &f[1], &f[2], &f[3], &f[4], &n);
        gTable.ulGetImageDetails(h, i, &f[0], &f[1], &f[2], &f[3], &f[4], &grey, &f[5], &f[6], &f[7]);
        const uint32_t max = std::min<uint32_t>(n, 4096);
        std::vector<int32_t> column(max), line(max), value(max);
        uint32_t got = 0;
        gTable.ulGetRayPixels(h, i, max, &got, column.data(), line.data(), value.data());
        if (got > max) __builtin_trap();
        std::vector<float> a(max), b(max), c(max), d(max), e(max), g(max), v(max);
        for (uint32_t mode = 0; mode < 4; ++mode) {
          got = 0;
          gTable.ulGetRays(h, i, 1 + (mode & 1), mode >> 1, mode & 1, max, &got, a.data(), b.data(), c.data(),
                           d.data(), e.data(), g.data(), a.data(), b.data(), v.data(), 0);
          if (got > max) __builtin_trap();
        }
      }
    }
  }
  gTable.ulFreeError(0);
  gTable.ulDeleteHandle(&h);
}

void split(const std::string& file) {
  const std::string lid = (fuzzsupport::folder() / "split.qvl").string();
  TSplitMergeQVLQVR tool;
  try {
    if (tool.ulSplit(file.c_str(), lid.c_str()) == 0) {
      QVMemIniFile again(lid);
      (void)again.iReadInteger("Strahlen", "Bildanzahl", 0);
    }
  } catch (const qv::Error&) {
  }
  qv::deleteError();
}

void merge(const std::string& lid) {
  const std::string source = (fuzzsupport::folder() / "s.qvr").string();
  const std::string dest = (fuzzsupport::folder() / "merged.qvr").string();
  TSplitMergeQVLQVR tool;
  try {
    if (tool.ulMerge(lid.c_str(), source.c_str(), dest.c_str()) == 0) {
      Gyra::TImageRayFileRead reader;
      reader.vOpen(dest.c_str(), false, false);
      if (reader.iGetNumberImages() != gSampleImages) __builtin_trap();
    }
  } catch (const qv::Error&) {
  }
  qv::deleteError();
}

// Opens the container through the table; 0 when it cannot be opened.
QVRHANDLE open(const std::string& file) {
  QVRHANDLE h = 0;
  if (gTable.ulCreateHandle(&h) != 0) return 0;
  if (gTable.ulOpenFile(h, file.c_str()) != 0) {
    gTable.ulFreeError(0);
    gTable.ulDeleteHandle(&h);
    return 0;
  }
  return h;
}

uint32_t images(QVRHANDLE h) {
  uint32_t n = 0;
  gTable.ulGetNumberImages(h, &n);
  return n;
}

void rotate(const uint8_t* data, size_t size) {
  if (size < 1) return;
  QVRHANDLE h = open(fuzzsupport::write("in.qvr", data + 1, size - 1));
  if (!h) return;
  const uint32_t n = images(h);
  const std::string turned = (fuzzsupport::folder() / "turned.qvr").string();
  const int32_t steps = int8_t(data[0]);
  for (int about = 0; about < 2; ++about) {
    const uint32_t r = about ? gTable.ulSaveFileRotatedY180(h, turned.c_str(), 0)
                             : gTable.ulSaveFileRotatedZ(h, turned.c_str(), 0, steps);
    if (r != 0) {
      gTable.ulFreeError(0);
      continue;
    }
    // A copy the library wrote from a container it read must read again, record for record.
    QVRHANDLE copy = open(turned);
    if (!copy || images(copy) != n) __builtin_trap();
    gTable.ulDeleteHandle(&copy);
  }
  gTable.ulDeleteHandle(&h);
}

void lid(const uint8_t* data, size_t size) {
  if (size < 1) return;
  QVRHANDLE h = open(fuzzsupport::write("in.qvr", data + 1, size - 1));
  if (!h) return;
  const std::string written = (fuzzsupport::folder() / "lid.qvl").string();
  if (gTable.ulWriteLidFile(h, written.c_str(), 0) == 0) {
    QVMemIniFile again(written);
    (void)again.dReadFloat("Lvk", "Lichtstrom", 0);
  }
  gTable.ulFreeError(0);
  const uint8_t how = data[0];
  gTable.ulLidSetResolution(h, 45, 30);
  gTable.ulLidSetNearField(h, 50, how & 1);
  gTable.ulLidSetSmooth(h, 10, 10, (how >> 1) & 1);
  gTable.ulLidSetTransform(h, 0.01f, 0, -0.02f, 0, 90, 30, (how >> 2) & 1);
  if (gTable.ulLidStart(h) == 0) {
    uint8_t running = 1;
    while (gTable.ulLidIsRunning(h, &running) == 0 && running) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    float phiStep = 0, thetaStep = 0;
    if (gTable.ulLidGetResolution(h, &phiStep, &thetaStep) == 0) {
      const QVRLidGrid grid = kQVRLidGrid(phiStep, thetaStep);
      if (grid.nC > 4096 || grid.nG > 4096) __builtin_trap();
      std::vector<float> c(grid.nC), g(grid.nG), v(size_t(grid.nC) * grid.nG);
      gTable.ulLidGenGetLidData(h, c.data(), g.data(), v.data());
    }
  }
  gTable.ulFreeError(0);
  gTable.ulDeleteHandle(&h);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // No product configuration of its own: the containers carry their camera pictures.
  fuzzsupport::write("config.ini", nullptr, 0);
  getGyraGlobalConfig().Init((fuzzsupport::folder() / "config.ini").string());
  qvrayfile::vInstallRayEntries();
  if (ulQVRAYFILE_Init(&gTable, kQVRayFileInterfaceVersion) != 0) std::abort();
  const std::string source = (fuzzsupport::folder() / "s.qvr").string();
  qvsample::writeSampleContainer(source, fuzzsupport::smallSample());
  Gyra::TImageRayFileRead reader;
  reader.vOpen(source.c_str(), false, false);
  gSampleImages = reader.iGetNumberImages();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  switch (data[0] % 5) {
    case 0: rays(fuzzsupport::write("in.qvr", data + 1, size - 1)); break;
    case 1: split(fuzzsupport::write("in.qvr", data + 1, size - 1)); break;
    case 2: merge(fuzzsupport::write("in.qvl", data + 1, size - 1)); break;
    case 3: rotate(data + 1, size - 1); break;
    default: lid(data + 1, size - 1); break;
  }
  return 0;
}
