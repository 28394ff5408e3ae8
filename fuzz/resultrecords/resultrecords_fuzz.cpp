// Fuzz entry of the result records a LID file or container header carries beside the LID:
// burn-in ("BurnIn", "BurnInOcxData"), pole monitoring ("PoleMonitoring") and the logged
// auxiliary devices ("OCXMeasureDevicesData"). The input is the ini text; each record is
// read (the burn-in with and without the parameter check) and turned into the export texts
// the views write, which show every time as a date. Counts, lists and times come from the
// file: anything but a qv::Error is a finding.
#include <cstdint>
#include <string_view>

#include "QVMemIniFile.h"
#include "TBurnInData.h"
#include "TOcxMeasureDeviceData.h"
#include "TPoleMonitoringData.h"
#include "qvexception.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  QVMemIniFile ini;
  ini.vReadFromString(std::string_view(reinterpret_cast<const char*>(data), size));
  for (bool check : {false, true}) {
    try {
      TBurnInData burnIn;
      burnIn.vReadIni(&ini, check);
      (void)burnin::sExportText(burnIn);
      (void)burnin::llFirstVariationIndex(burnIn);
    } catch (const qv::Error&) {
    }
    qv::deleteError();
  }
  try {
    TPoleMonitoringData poles;
    poles.vReadIni(&ini);
    (void)poles.tGetStatistics();
    (void)polemon::sTableExportText(poles);
    (void)polemon::sGraphExportText(poles, "poles.qvl", poles.rGetTimes().empty() ? 0.0 : poles.rGetTimes().front());
  } catch (const qv::Error&) {
  }
  qv::deleteError();
  try {
    TOcxMeasureDevicesData devices;
    devices.ReadDataFromQVL(ini, "OCXMeasureDevicesData");
    for (int i = 0; i < devices.iGetNumberOfDevices(); ++i) (void)ocx::sDeviceExportText(devices.rGetDevice(i));
  } catch (const qv::Error&) {
  }
  qv::deleteError();
  return 0;
}
