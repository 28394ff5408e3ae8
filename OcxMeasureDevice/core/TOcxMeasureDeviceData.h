// Logs of auxiliary measuring devices as a result file stores them: one device's rows
// (phi, time stamp and one value per result name), and the list of all devices.
#pragma once

#include <memory>
#include <string>
#include <vector>

class QVIniFile;
class TReportFile;

class TOcxMeasureDeviceData {
 public:
  TOcxMeasureDeviceData();
  // A copy keeps its report off.
  TOcxMeasureDeviceData(const TOcxMeasureDeviceData& other);
  TOcxMeasureDeviceData& operator=(const TOcxMeasureDeviceData& other);
  virtual ~TOcxMeasureDeviceData();

  // Replaces the whole content from the section; a bad row raises 0x5100000, the rows read
  // before it stay.
  void ReadDataFromQVL(const QVIniFile& ini, const std::string& section);

  int iGetNumberOfResults() const { return static_cast<int>(mvsResultNames.size()); }
  int iGetNumberOfData() const { return static_cast<int>(mvvdData.size()); }
  const std::string& rGetName() const { return msName; }
  const std::string& rGetResultName(int k) const { return mvsResultNames.at(static_cast<size_t>(k)); }
  const std::vector<double>& rGetPhiValues() const { return mvdPhi; }
  const std::vector<double>& rGetTimeStamps() const { return mvdTimeStamps; }
  const std::vector<double>& rGetData(int j) const { return mvvdData[static_cast<size_t>(j)]; }

 private:
  std::string msName;
  std::vector<std::string> mvsResultNames;
  std::vector<double> mvdPhi;
  std::vector<double> mvdTimeStamps;
  std::vector<std::vector<double>> mvvdData;
  std::unique_ptr<TReportFile> mpReport;
};

class TOcxMeasureDevicesData {
 public:
  TOcxMeasureDevicesData();
  TOcxMeasureDevicesData(const TOcxMeasureDevicesData& other);
  TOcxMeasureDevicesData& operator=(const TOcxMeasureDevicesData& other);
  virtual ~TOcxMeasureDevicesData();

  // Replaces the list from "<section>" and its "<section>/Device<i>" sections; an empty
  // name means "OCXMeasureDevicesData".
  void ReadDataFromQVL(const QVIniFile& ini, const std::string& section = "");
  int iGetNumberOfDevices() const { return static_cast<int>(mvDevices.size()); }
  // 0x7400000 "Index=%d, Length=%d" outside the list.
  const TOcxMeasureDeviceData& rGetDevice(int i) const;
  void vClear() { mvDevices.clear(); }

 private:
  std::vector<TOcxMeasureDeviceData> mvDevices;
  std::unique_ptr<TReportFile> mpReport;
};

namespace ocx {
// The export block of one device: header line and one line per row, UTF-8 with "\n".
std::string sDeviceExportText(const TOcxMeasureDeviceData& device);
// Writes one device; with append the block follows what the file holds. An empty name does
// nothing. The file is replaced only when complete (0x3500000 / 0x3600000).
void vSaveDevice(const TOcxMeasureDeviceData& device, const std::string& path, bool append);
// Writes every device as one block each, back to back, replacing the file once.
void vSaveDevices(const TOcxMeasureDevicesData& devices, const std::string& path);
}  // namespace ocx
