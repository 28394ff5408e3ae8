// The pole-monitoring samples of a result file (section "PoleMonitoring"): time, phi and
// pole value of each sample, their statistics, and the text exports of the two pole pages.
#pragma once

#include <string>
#include <vector>

class QVIniFile;

class TPoleMonitoringData {
 public:
  struct TStatistics {
    double Mean = 0.0;
    double Stddev = 0.0;        // population deviation
    double MaxDeviation = 0.0;  // larger of mean - min and max - mean
    double StddevPcnt = 0.0;    // 0 unless the mean is above 0
    double MaxDeviationPcnt = 0.0;
  };

  // Empties the record, then reads the section: 0x5100000 when it is missing, when "Count"
  // is below 1, or when "Count" is damaged (above 10,000,000).
  void vReadIni(const QVIniFile* ini);
  void vClear();

  int iCount() const { return static_cast<int>(mvdPoleValues.size()); }
  const std::vector<double>& rGetTimes() const { return mvdTimes; }
  const std::vector<double>& rGetPhi() const { return mvdPhi; }
  const std::vector<double>& rGetPoleValues() const { return mvdPoleValues; }
  TStatistics tGetStatistics() const;

 private:
  std::vector<double> mvdTimes;
  std::vector<double> mvdPhi;
  std::vector<double> mvdPoleValues;
};

namespace polemon {
// "Count" numbers of a value: commas read as decimal points; missing numbers stay 0,
// surplus ones are ignored.
std::vector<double> vdParseList(std::string text, int count);
// Export of the graph page: heading lines with the file and measurement time, then a row
// per sample (UTF-8 with "\n").
std::string sGraphExportText(const TPoleMonitoringData& data, const std::string& fileName, double measTime);
// Export of the table page: a header and a row per sample, no heading lines.
std::string sTableExportText(const TPoleMonitoringData& data);
// Writes the graph page's export; an empty name does nothing; 0x12345678 with the file name
// when it cannot be written (an existing file keeps its bytes).
void vSaveGraphExport(const TPoleMonitoringData& data, const std::string& fileName, double measTime,
                      const std::string& path);
// Writes the table page's export, after what the file holds when appending.
void vSaveTableExport(const TPoleMonitoringData& data, const std::string& path, bool append);
}  // namespace polemon
