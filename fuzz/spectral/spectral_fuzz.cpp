// Fuzz entry of the spectrometer-file library "QVSpecDrvJeti" as the result windows load
// it: the first input byte picks a reader (own format, text, QVL, QVS, ISD, spectrum, SPDX)
// and the file name it reads, the rest is the file. After a read every measurement is
// selected and asked for its samples, colour values, position, parameters and XML trees,
// and the data are written back in the own format and read again. Any failure must come back
// as a nonzero result with a text, never a crash, a hang or gigabytes.
#include <cstdint>
#include <string>
#include <vector>

#include "FuzzFolder.h"
#include "QVSpecFileAPI.h"
#include "QVSpecFileLibrary.h"
#include "qvutils_ini.h"
#include "qvutils_xml.h"

namespace {

QVSPECFILE_FUNC gTable{};
QVSPEC_HANDLE gHandle = nullptr;

std::u16string wide(const std::string& s) { return qvspec::toUtf16(s); }

void askEverything() {
  uint32_t n = 0;
  if (gTable.GetNumberOfMeasurements(gHandle, &n) != 0) return;
  for (uint32_t i = 0; i <= n && i < 64; ++i) {
    if (gTable.SelectMeasurement(gHandle, i) != 0) continue;
    uint32_t length = 0;
    if (gTable.GetMeasurementDataLength(gHandle, &length) == 0 && length < (1u << 22)) {
      std::vector<double> w(length), v(length);
      gTable.GetMeasurementData(gHandle, w.data(), v.data(), length, 0);
    }
    uint32_t flags = 0;
    double c[13] = {}, cri[17] = {}, radiant = 0, luminous = 0;
    gTable.GetMeasurementColorMeasures(gHandle, &flags, &c[0], &c[1], &c[2], &c[3], &c[4], &c[5], &c[6], &c[7],
                                       &c[8], &c[9], &c[10], &c[11], &c[12], cri, nullptr, nullptr, nullptr,
                                       nullptr, nullptr, nullptr, &radiant, &luminous);
    double phi = 0, theta = 0, omega = 0;
    gTable.GetMeasurementPositionData(gHandle, &phi, &theta, &omega);
    double p[11] = {};
    gTable.GetMeasurementParam(gHandle, &p[0], &p[1], &p[2], &p[3], &p[4], &p[5], &p[6], &p[7], &p[8], &p[9],
                               &p[10]);
    QVXMLHANDLE common = nullptr, settings = nullptr, user = nullptr;
    ulXML_CreateHandle(&common);
    ulXML_CreateHandle(&settings);
    ulXML_CreateHandle(&user);
    gTable.GetMeasurementXML(gHandle, common, settings, nullptr, user);
    ulXML_DeleteHandle(&common);
    ulXML_DeleteHandle(&settings);
    ulXML_DeleteHandle(&user);
    double a = 0, b = 0, d = 0;
    char16_t names[4][64];
    gTable.GetMeasurementAxisProperties(gHandle, &a, &b, &d, names[0], names[1], names[2], names[3], 64);
  }
  uint32_t integral = 0;
  gTable.GetGlobalMeasurementData(gHandle, &integral, nullptr, nullptr, 0, nullptr, nullptr, nullptr, nullptr);
  double scale = 0;
  int32_t valid = 0;
  gTable.GetIntegralSpectrumScale(gHandle, &scale, &valid);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  qvspec::vSetLibraryFolder(QVSPECFILE_LIBRARY_DIR);
  std::string error;
  void* library = qvspec::pvLoadLibrary(qvspec::kLibraryName, &error);
  if (!library) __builtin_trap();
  auto init = reinterpret_cast<QVSPEC_INIT_FN>(qvspec::pvGetSymbol(library, qvspec::kInitName));
  if (!init || init(&gTable, sizeof gTable) != 0 || gTable.CreateHandle(&gHandle) != 0) __builtin_trap();
  gTable.SetLanguage(gHandle, "ENU");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  struct TReader {
    QVSPEC_PATH_FN QVSPECFILE_FUNC::*read;
    const char* name;
  };
  static const TReader kReaders[] = {
      {&QVSPECFILE_FUNC::ReadQsd, "in.zez"},        {&QVSPECFILE_FUNC::ReadTxt, "in.txt"},
      {&QVSPECFILE_FUNC::ReadQvl, "in.qvl"},        {&QVSPECFILE_FUNC::ReadQvs, "in.qvs"},
      {&QVSPECFILE_FUNC::ReadISD, "in.isd"},        {&QVSPECFILE_FUNC::ReadSpectrum, "in.spectrum"},
      {&QVSPECFILE_FUNC::ReadSpdx, "in.spdx"},      {&QVSPECFILE_FUNC::ReadQsd, "in.qsd"},
  };
  const TReader& r = kReaders[data[0] % (sizeof kReaders / sizeof kReaders[0])];
  const std::u16string path = wide(fuzzsupport::write(r.name, data + 1, size - 1));
  if ((gTable.*r.read)(gHandle, path.c_str()) == 0) {
    askEverything();
    // Written in the own format, the data read again.
    const std::u16string back = wide((fuzzsupport::folder() / "back.zez").string());
    if (gTable.WriteZez(gHandle, back.c_str(), 0) == 0 && gTable.ReadQsd(gHandle, back.c_str()) != 0) __builtin_trap();
  } else {
    char text[1024];
    gTable.GetLastErrorText(text, sizeof text);
  }
  gTable.ClearLastError();
  gTable.ClearMeasurements(gHandle);
  vError_Delete();
  return 0;
}
