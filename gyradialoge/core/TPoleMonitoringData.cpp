/*
 * Turns the "PoleMonitoring" section into three parallel lists of samples, then derives statistics
 * and tab-separated exports from them. A successful read gives the three lists one common length,
 * and the exporters rely on it: they loop to iCount(), the number of pole values, and index times
 * and phi with the same number. Text is built first as a string and then handed to the ocx write
 * functions, so its content can be checked without a file.
 */
#include "TPoleMonitoringData.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "AtomicFile.h"
#include "IniCount.h"
#include "QVIniFile.h"
#include "ResultText.h"
#include "TExactDateTime.h"
#include "TFormatNumber.h"
#include "TGyra530Config.h"
#include "TLanguage.h"
#include "TProgramInfo.h"
#include "qvexception.h"

namespace {
constexpr const char* kPoleMonitoringDataSection = "PoleMonitoring";
constexpr int32_t kMaxSamples = 10000000;
}  // namespace

namespace polemon {

// The text is taken by value because modKomma changes it in place. The list is created at its
// final size with zeros, so "1,5 2" with a count of 3 gives 1.5, 2, 0; a negative count gives an
// empty list.
std::vector<double> vdParseList(std::string text, int count) {
  modKomma(text);
  std::vector<double> out(static_cast<size_t>(std::max(count, 0)), 0.0);
  ocx::uScanNumbers(text, out.data(), out.size());
  return out;
}

}  // namespace polemon

void TPoleMonitoringData::vClear() {
  mvdTimes.clear();
  mvdPhi.clear();
  mvdPoleValues.clear();
}

void TPoleMonitoringData::vReadIni(const QVIniFile* ini) {
  try {
    vClear();
    // A null ini is tested first and is reported like a missing section.
    if (!ini || !getGyraGlobalConfig().bCommonSectionExists(kPoleMonitoringDataSection, const_cast<QVIniFile*>(ini))) {
      throw qv::error(0x5100000, __FILE__, __LINE__,
                      QV_LANG("Sektion '%s' nicht in der Initialisierungsdatei enthalten",
                              "Section '%s' not found in initialization file"),
                      kPoleMonitoringDataSection);
    }
    // Read as 64 bits so that a huge "Count" reaches the range check before it is narrowed to int.
    const int64_t n = ini->iReadLongLong(kPoleMonitoringDataSection, "Count", 0);
    if (n < 1) {
      throw qv::error(0x5100000, __FILE__, __LINE__,
                      QV_LANG("Initialisierungsdatei enthält keine Polmonitoring-Daten",
                              "Initialization file holds no pole monitoring data"));
    }
    // The texts are fetched before the count is settled, because the longest of them limits how
    // many samples are believable.
    const std::string times = ini->sReadString(kPoleMonitoringDataSection, "Time", "");
    const std::string phi = ini->sReadString(kPoleMonitoringDataSection, "Phi", "");
    const std::string poles = ini->sReadString(kPoleMonitoringDataSection, "PoleVal", "");
    // Every sample takes at least one character in the longest list.
    const int count = qv::lCheckCount(*ini, kPoleMonitoringDataSection, "Count", n, kMaxSamples,
                                      int64_t(std::max({times.size(), phi.size(), poles.size()})));
    // The times go into a local list and become part of the record only after the check; a refused
    // time therefore leaves the record empty, as vClear left it.
    std::vector<double> t = polemon::vdParseList(times, count);
    for (double v : t) ocx::vCheckTime(kPoleMonitoringDataSection, "Time", v, TExactDateTime::bIsValid(v));
    mvdTimes = std::move(t);
    mvdPhi = polemon::vdParseList(phi, count);
    mvdPoleValues = polemon::vdParseList(poles, count);
  }
  QV_CATCH_TRACE("TPoleMonitoringData::vReadIni")
}

// One pass collects the sum and the sum of squares. Pole values 1, 2, 6 give mean 3, deviation
// sqrt(41/3 - 9) = 2.16 and largest deviation 3, which is 72 % and 100 % of the mean.
TPoleMonitoringData::TStatistics TPoleMonitoringData::tGetStatistics() const {
  TStatistics s;
  // Without samples the zeros stand; going on would divide by 0 and dereference the end iterators
  // below.
  if (mvdPoleValues.empty()) return s;
  const double n = static_cast<double>(mvdPoleValues.size());
  double sum = 0.0, sum2 = 0.0;
  for (double p : mvdPoleValues) {
    sum += p;
    sum2 += p * p;
  }
  s.Mean = sum / n;
  const double v = sum2 / n - s.Mean * s.Mean;
  // Rounding can push the variance of nearly equal values slightly below 0, where sqrt would give
  // NaN.
  s.Stddev = v > 0.0 ? std::sqrt(v) : 0.0;
  const auto [lo, hi] = std::minmax_element(mvdPoleValues.begin(), mvdPoleValues.end());
  s.MaxDeviation = std::max(s.Mean - *lo, *hi - s.Mean);
  if (s.Mean > 0.0) {
    s.StddevPcnt = 100.0 * s.Stddev / s.Mean;
    s.MaxDeviationPcnt = 100.0 * s.MaxDeviation / s.Mean;
  }
  return s;
}

namespace polemon {

namespace {
std::string sDate(double t) { return TExactDateTime::sGetString(t, "%y-%m-%d"); }
std::string sTime(double t) { return TExactDateTime::sGetString(t, "%h:%n:%s"); }
std::string sHeader() {
  return TLanguage::TLanguageString("Index\tDatum [yyyy-mm-dd]\tZeit [hh:mm:ss]\tPhi [°]\tBeleuchtungsstärke [lx]\n",
                                    "Index\tDate [yyyy-mm-dd]\tTime [hh:mm:ss]\tPhi [°]\tIlluminance [lx]\n");
}
}  // namespace

// The labels are padded to 19 characters in both languages, so the values start in the same
// column.
std::string sGraphExportText(const TPoleMonitoringData& data, const std::string& fileName, double measTime) {
  std::string o;
  o += TLanguage::TLanguageString("Messdatei:         ", "Measuring file:    ") + fileName + "\n";
  o += TLanguage::TLanguageString("Messdatum:         ", "Measuring date:    ") + sDate(measTime) + "\n";
  o += TLanguage::TLanguageString("Messzeitpunkt:     ", "Measuring time:    ") + sTime(measTime) + "\n";
  o += "\n";
  o += sHeader();
  for (int i = 0; i < data.iCount(); ++i) {
    const double t = data.rGetTimes()[static_cast<size_t>(i)];
    o += ocx::sInt(i, 5) + "\t" + sDate(t) + "\t" + sTime(t) + "\t" +
         ocx::sFixed(data.rGetPhi()[static_cast<size_t>(i)], 2, 3) + "\t" +
         ocx::sFixed(data.rGetPoleValues()[static_cast<size_t>(i)], 5) + "\n";
  }
  return o;
}

std::string sTableExportText(const TPoleMonitoringData& data) {
  TFormatNumber phi(5, false), pole(8, false);
  for (TFormatNumber* f : {&phi, &pole}) {
    f->setEndingZeros(true);
    f->setSpaces(false);
  }
  std::string o = sHeader();
  for (int k = 0; k < data.iCount(); ++k) {
    const double t = data.rGetTimes()[static_cast<size_t>(k)];
    o += ocx::sInt(k, 5) + "\t" + sDate(t) + "\t" + sTime(t) + "\t" + phi.format(data.rGetPhi()[static_cast<size_t>(k)]) +
         "\t" + pole.format(data.rGetPoleValues()[static_cast<size_t>(k)]) + "\n";
  }
  return o;
}

void vSaveGraphExport(const TPoleMonitoringData& data, const std::string& fileName, double measTime,
                      const std::string& path) {
  ocx::vWriteExport(path, sGraphExportText(data, fileName, measTime));
}

void vSaveTableExport(const TPoleMonitoringData& data, const std::string& path, bool append) {
  // Returns before the text is built. When appending, the header line is written again ahead of
  // the new rows, since sTableExportText starts with it.
  if (path.empty()) return;
  ocx::vWriteTextFile(path, sTableExportText(data), append);
}

}  // namespace polemon
