// Fuzz entry of the scan files a measurement leaves beside its results: the first input byte
// picks the kind (scan raw data "_pe_scandata.dat"; the photometer scan file
// "Photometer0Scan.dat" as text or binary; a photometer scan list), the rest is the file,
// read by path as the measurement windows and the scan thread read it. Everything read is
// then used as they use it: the raw data's records, overloads and projection; the scan's
// samples, series lookups, report, a write and a second read; the list's scans. Counts come
// from the file: anything but a clean result or a qv::Error is a finding, and so is memory
// the file's bytes cannot stand for.
#include <cstdint>
#include <string>

#include "FuzzFolder.h"
#include "TPEScanParam.h"
#include "TPhotometerScan.h"
#include "TScanRawDataFile.h"
#include "qvexception.h"

namespace {

void rawData(const std::string& file) {
  TScanRawDataFile raw;
  if (raw.iRead(file.c_str()) != TScanRawDataFile::kOk) return;
  int records = 0, overloads = 0;
  raw.iGetRecordCount(records);
  raw.iGetOverloadCount(overloads);
  for (int i = 0; i <= records; ++i) {
    const CScanRawDataRecord* r = nullptr;
    if (raw.iGetRecord(i, r) == TScanRawDataFile::kOk && r && r->iCount > 0) {
      volatile float sink = r->pEntries[0].fLevel + r->pEntries[size_t(r->iCount) - 1].fTheta;
      (void)sink;
    }
  }
  if (raw.iCalcProjection() != TScanRawDataFile::kOk) return;
  int rows = 0, columns = 0;
  double phi = 0, theta = 0, dPhi = 0, dTheta = 0;
  raw.iGetProjectionSize(rows, columns);
  raw.iGetProjectionAxes(phi, theta, dPhi, dTheta);
  if (const int16_t* p = raw.pGetProjection(); p && rows > 0 && columns > 0) {
    volatile int16_t sink = p[0] + p[size_t(rows) * size_t(columns) - 1];
    (void)sink;
  }
}

void use(Gyra::TPhotometerScan& scan) {
  double lo = 0, hi = 0, load = 0, t = 0, p = 0;
  for (int i = 0; i < scan.iGetSize() && i < 64; ++i) {
    (void)scan.dGetValueOfIndex(i, load);
    scan.vGetPointOfIndex(i, p, t);
    (void)scan.iGetFlag(i);
    (void)scan.dGetCaptureTime(i);
  }
  (void)scan.iGetValid();
  (void)scan.iGetValidPointSize();
  (void)scan.bCalcIntervalIndices();
  (void)scan.bFindFirstValid();
  (void)scan.bFindFirstPoint();
  scan.vFindLastPoint();
  if (scan.bGetMinMaxPointOfValues(lo, hi)) scan.vSetMinMaxTheta(lo, hi);
  (void)scan.dGetValueOfTime(scan.dGetMinValidTime());
  (void)scan.dGetValueOfTime(scan.dGetMaxValidTime());
  (void)scan.dGetValueOfPoint(45.0, load, 1.0);
  (void)scan.bIsOverload();
  (void)scan.dGetMaxLoad(&t, &p);
  (void)scan.dGetSumLightFlux();
  (void)scan.dGetSumArea();
  (void)scan.sReportText("fuzz");
}

void photometerScan(bool text) {
  const std::string folder = fuzzsupport::folder().string();
  Gyra::TPhotometerScan scan(0);
  try {
    scan.vRead(text, folder.c_str());
  } catch (const qv::Error&) {
    qv::deleteError();
    return;
  }
  // The lookups raise errors of their own (no valid sample at a time, say): those are results.
  const int n = scan.iGetSize();
  try {
    use(scan);
  } catch (const qv::Error&) {
    qv::deleteError();
  }
  // Written in the other form and read again, the scan keeps its samples.
  const std::string out = (fuzzsupport::folder() / "again").string();
  try {
    scan.vWrite(!text, out.c_str());
    Gyra::TPhotometerScan again(0);
    again.vRead(!text, out.c_str());
    if (again.iGetSize() != n) __builtin_trap();
    (void)Gyra::TPhotometerScan::sReport(text, folder.c_str());
  } catch (const qv::Error&) {
  }
  qv::deleteError();
}

void scanList(const std::string& file) {
  TPEScanListParam list;
  try {
    list.vLoadFromFile(file.c_str());
  } catch (const qv::Error&) {
    qv::deleteError();
  }
  for (int i = 0; i < list.iGetCount(); ++i) {
    TPEScanParam scan = list[i];
    (void)scan.sGetMeasureModeString();
    (void)scan.sGetScanModeString();
    scan.vCalcDirection(scan.dGetTheta2());
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  std::filesystem::create_directories(fuzzsupport::folder() / "again");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  switch (data[0] % 4) {
    case 0: rawData(fuzzsupport::write("M1_pe_scandata.dat", data + 1, size - 1)); break;
    case 1:
    case 2:
      fuzzsupport::write("Photometer0Scan.dat", data + 1, size - 1);
      photometerScan(data[0] % 4 == 1);
      break;
    default: scanList(fuzzsupport::write("scanlist.txt", data + 1, size - 1)); break;
  }
  return 0;
}
