#include "TBurnInData.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "QVIniFile.h"
#include "ResultText.h"
#include "TExactDateTime.h"
#include "TGyra530Config.h"
#include "TLanguage.h"
#include "qvexception.h"

namespace {

constexpr const char* kSection = "BurnIn";

// "%le%le%lf" on one token: what cannot be read stays 0.
TBurnInData::TDataEntry scanEntry(const std::string& token) {
  double v[3] = {0.0, 0.0, 0.0};
  ocx::uScanNumbers(token, v, 3);
  return {v[0], v[1], v[2]};
}

}  // namespace

namespace burnin {

std::vector<std::string> vsTokens(const std::string& value) {
  std::vector<std::string> out;
  size_t pos = 0;
  while (pos < value.size()) {
    size_t bar = value.find('|', pos);
    if (bar == std::string::npos) bar = value.size();
    if (bar > pos) out.push_back(value.substr(pos, bar - pos));
    pos = bar + 1;
  }
  return out;
}

long long llFirstVariationIndex(const TBurnInData& data) {
  const int32_t ms = data.rGetResult().BurnInTimeIntervalMs;
  if (ms <= 0) return -1;
  return static_cast<long long>(data.rGetParam().CritIntervalS) * 1000 / ms;
}

}  // namespace burnin

void TBurnInData::vCheckParam(const TParam& p) {
  auto fail = [](const std::string& text) {
    throw qv::error(0x5100000, __FILE__, __LINE__, "%s", text.c_str());
  };
  char buf[400];
  if (p.PartOfMeas && p.MinBurnInTimeS < 0) {
    std::snprintf(buf, sizeof buf,
                  TLanguage::TLanguageString("Minimale Stabilisierungszeit < 0s (%ds)",
                                             "Minimum stabilization time < 0s (%ds)"),
                  p.MinBurnInTimeS);
    fail(buf);
  }
  if (p.PartOfMeas && p.LM79 && p.MinBurnInTimeS < 1800) {
    std::snprintf(buf, sizeof buf,
                  TLanguage::TLanguageString(
                      "IES LM-79-08: minimale Stabilisierungszeit muss >= 30min sein (aktuell: %dmin)",
                      "IES LM-79-08: minimum stabilization time has to be >= 30min (current: %dmin)"),
                  p.MinBurnInTimeS / 60);
    fail(buf);
  }
  if (p.PartOfMeas && p.MaxBurnInTimeS < p.MinBurnInTimeS) {
    std::snprintf(buf, sizeof buf,
                  TLanguage::TLanguageString(
                      "Maximale Stabilisierungszeit (%ds) ist kleiner als minimale Stabilisierungszeit (%ds)",
                      "Maximum stabilization time (%ds) is smaller than minimum stabilization time (%ds)"),
                  p.MaxBurnInTimeS, p.MinBurnInTimeS);
    fail(buf);
  }
  if (p.CritIntervalS < 60) {
    std::snprintf(buf, sizeof buf,
                  TLanguage::TLanguageString(
                      "Zeitintervall für Stabilisierungskriterium (%ds) < Mindestwert (%ds)",
                      "Time interval of stabilization criterion (%ds) is smaller than the lower limit (%ds)"),
                  p.CritIntervalS, 60);
    fail(buf);
  }
  if (!(p.CritValuePcnt >= 0.0 && p.CritValuePcnt <= 100.0)) {
    fail("Einbrennkriterium <0% oder >100% (" + ocx::sFixed(p.CritValuePcnt, 6) + "%)");
  }
  if (p.PartOfMeas && p.CritIntervalS > p.MinBurnInTimeS) {
    std::snprintf(
        buf, sizeof buf,
        TLanguage::TLanguageString(
            "Zeitintervall für Stabilisierungskriterium (%ds) ist größer als minimale Stabilisierungszeit (%ds)",
            "Time interval of stabilization criterion (%ds) is greater than minimum stabilization time (%ds)"),
        p.CritIntervalS, p.MinBurnInTimeS);
    fail(buf);
  }
}

void TBurnInData::vSetParam(const TParam& p, bool check) {
  try {
    if (check) vCheckParam(p);
    mParam.AxisThetaPos = p.AxisThetaPos;
    mParam.AxisPhiPos = p.AxisPhiPos;
    mParam.MinBurnInTimeS = p.MinBurnInTimeS;
    mParam.MaxBurnInTimeS = p.MaxBurnInTimeS;
    mParam.CritIntervalS = p.CritIntervalS;
    mParam.CritValuePcnt = p.CritValuePcnt;
    mParam.PartOfMeas = p.PartOfMeas;
    mParam.LM79 = p.LM79;
  }
  QV_CATCH_TRACE("TBurnInData::vSetParam")
}

void TBurnInData::vReadParamIni(const std::string& section, QVIniFile* ini, bool check) {
  try {
    TGyra530Config& c = getGyraGlobalConfig();
    TParam p;
    p.AxisThetaPos = c.dCommonReadFloat(section, "AxisThetaPos", 0.0, false, ini);
    p.AxisPhiPos = c.dCommonReadFloat(section, "AxisPhiPos", 0.0, false, ini);
    p.MinBurnInTimeS = c.lCommonReadLong(section, "MinBurnInTimeS", 60, false, ini);
    p.MaxBurnInTimeS = c.lCommonReadLong(section, "MaxBurnInTimeS", 120, false, ini);
    p.CritIntervalS = c.lCommonReadLong(section, "CritIntervalS", 5, false, ini);
    p.CritValuePcnt = c.dCommonReadFloat(section, "CritValuePcnt", 1.0, false, ini);
    p.PartOfMeas = c.bCommonReadBool(section, "PartOfMeas", false, false, ini);
    p.LM79 = c.bCommonReadBool(section, "LM79", false, false, ini);
    if (p.CritIntervalS < 60) p.CritIntervalS = 60;
    if (p.MinBurnInTimeS < p.CritIntervalS) p.MinBurnInTimeS = p.CritIntervalS;
    if (p.LM79 && p.MinBurnInTimeS < 1800) p.MinBurnInTimeS = 1800;
    if (p.MaxBurnInTimeS < p.MinBurnInTimeS) p.MaxBurnInTimeS = p.MinBurnInTimeS;
    if (!(p.CritValuePcnt >= 0.0 && p.CritValuePcnt <= 100.0)) p.CritValuePcnt = 1.0;
    vSetParam(p, check);
  }
  QV_CATCH_TRACE("TBurnInData::vReadParamIni")
}

void TBurnInData::vReadIni(QVIniFile* ini, bool check) {
  try {
    TGyra530Config& c = getGyraGlobalConfig();
    if (!ini || !c.bCommonSectionExists(kSection, ini)) {
      throw qv::error(0x5100000, __FILE__, __LINE__,
                      TLanguage::TLanguageString("Sektion '%s' nicht in der Initialisierungsdatei enthalten",
                                                 "Section '%s' not found in initialization file"),
                      kSection);
    }
    vReadParamIni(kSection, ini, check);
    TResult& r = mResult;
    r.GraphicFileName = c.CommonReadString(kSection, "GraphicFileName", "", false, ini);
    r.BurnInTimeS = c.dCommonReadFloat(kSection, "BurnInTimeS", 0.0, true, ini);
    const double ms = std::trunc(c.dCommonReadFloat(kSection, "BurnInTimeIntervalMs", 0.0, true, ini));
    ocx::vCheckTime(kSection, "BurnInTimeIntervalMs", ms, TExactDateTime::bIsValidSpan(ms / 86400000.0));
    r.BurnInTimeIntervalMs = std::fabs(ms) < 2147483647.0 ? static_cast<int32_t>(ms) : 0;
    r.CritFulFilled = c.bCommonReadBool(kSection, "CritFulFilled", false, true, ini);
    r.IlluOverflow = c.bCommonReadBool(kSection, "IlluOverflow", false, true, ini);
    r.MeasContinued = c.bCommonReadBool(kSection, "MeasContinued", false, true, ini);
    r.CanceledByUser = c.bCommonReadBool(kSection, "CanceledByUser", false, false, ini);
    r.BurnInStartTime = c.dCommonReadFloat(kSection, "BurnInStartTime", 0.0, false, ini);
    // Every moment of the log is shown as a date: the start and the end of the run must be ones.
    ocx::vCheckTime(kSection, "BurnInStartTime", r.BurnInStartTime, TExactDateTime::bIsValid(r.BurnInStartTime));
    ocx::vCheckTime(kSection, "BurnInTimeS", r.BurnInTimeS,
                    TExactDateTime::bIsValid(r.BurnInStartTime + r.BurnInTimeS / 86400.0));

    // The entry limit: the number of data intervals in the stabilisation time, rounded half
    // up. Without a positive interval (or with a limit no count can reach) every entry is read.
    double limit = std::numeric_limits<double>::infinity();
    if (r.BurnInTimeIntervalMs > 0) {
      const double n = std::trunc(r.BurnInTimeS / (r.BurnInTimeIntervalMs * 0.001) + 0.5);
      if (n >= 0) limit = n;
    }
    r.ResultData.clear();
    for (const std::string& token : burnin::vsTokens(ini ? ini->sReadString(kSection, "ResultData", "") : "")) {
      r.ResultData.push_back(scanEntry(token));
      if (static_cast<double>(r.ResultData.size()) >= limit) break;
    }
    r.PowerData.clear();
    for (const std::string& token : burnin::vsTokens(ini ? ini->sReadString(kSection, "PowerData", "") : "")) {
      const TDataEntry e = scanEntry(token);
      // Times never decrease: the first entry that goes back ends the log.
      if (!r.PowerData.empty() && e.Illuminance < r.PowerData.back().Time) break;
      ocx::vCheckTime(kSection, "PowerData", e.Illuminance,
                      TExactDateTime::bIsValidSpan(e.Illuminance) &&
                          TExactDateTime::bIsValid(r.BurnInStartTime + e.Illuminance));
      r.PowerData.push_back({e.Illuminance, e.Stddev, e.Variation});
    }
    r.OcxData.ReadDataFromQVL(*ini, "BurnInOcxData");
  }
  QV_CATCH_TRACE("TBurnInData::vReadIni")
}

void TBurnInData::vClear(bool keepParam) {
  if (!keepParam) mParam = TParam();
  TResult& r = mResult;
  r.GraphicFileName.clear();
  r.BurnInTimeIntervalMs = 0;
  r.BurnInTimeS = 0.0;
  r.CritFulFilled = r.IlluOverflow = r.MeasContinued = r.CanceledByUser = false;
  r.BurnInStartTime = 0.0;
  r.ResultData.clear();
  r.PowerData.clear();
  r.OcxData.vClear();
}

namespace burnin {

namespace {
std::string sYesNo(bool b) { return b ? TLanguage::TLanguageString("ja", "yes") : TLanguage::TLanguageString("nein", "no"); }
std::string sHms(double days) { return TExactDateTime::sGetString(days, "%h:%n:%s"); }
std::string sLine(const char* de, const char* en, const std::string& value) {
  return TLanguage::TLanguageString(de, en) + value + "\n";
}
}  // namespace

std::string sExportText(const TBurnInData& data) {
  const auto& p = data.rGetParam();
  const auto& r = data.rGetResult();
  const bool hasStart = r.BurnInStartTime != 0.0;
  std::string o;
  o += sLine("Datum:                                   ", "Date:                                    ",
             hasStart ? TExactDateTime::sGetString(r.BurnInStartTime, "%d.%m.%y") : "-");
  o += sLine("Startzeit des Stabilisierungsvorgangs:   ", "Start time of stabilization:             ",
             hasStart ? sHms(r.BurnInStartTime) : "-");
  o += "\n";
  o += sLine("Stabilisierungszeit:                     ", "Stabilization time:                      ",
             sHms(r.BurnInTimeS / 86400.0));
  o += sLine("Minimale Stabilisierungszeit:            ", "Minimum stabilization time:              ",
             sHms(p.MinBurnInTimeS / 86400.0));
  o += sLine("Maximale Stabilisierungszeit:            ", "Maximum stabilization time:              ",
             sHms(p.MaxBurnInTimeS / 86400.0));
  o += "\n";
  o += sLine("Position der Theta-Achse:                ", "Position of theta-axis:                  ",
             ocx::sFixed(p.AxisThetaPos, 2, 5) + "°");
  o += sLine("Position der Phi-Achse:                  ", "Position of phi-axis:                    ",
             ocx::sFixed(p.AxisPhiPos, 2, 5) + "°");
  o += "\n";
  o += sLine("Zeitintervall der Messwerte:             ", "Time interval of datavalues:             ",
             sHms(r.BurnInTimeIntervalMs / 86400000.0));
  o += sLine("Zeitintervall für Stabilitätskriterium:  ", "Time intervall of stability criterion:   ",
             sHms(p.CritIntervalS / 86400.0));
  o += sLine("Sollwert des Stabilitätskriteriums:      ", "Setpoint of stability criterion:         ",
             ocx::sFixed(p.CritValuePcnt, 2) + "%");
  o += sLine("Stabilitätskriterium erfüllt:            ", "Stability criterion fullfilled:          ",
             sYesNo(r.CritFulFilled));
  o += "\n";
  o += sLine("Übersteuerung der Messwerte:             ", "Data overload:                           ",
             sYesNo(r.IlluOverflow));
  o += sLine("Stabilisierung durch Nutzer abgebrochen: ", "Stabilization canceled by user:          ",
             sYesNo(r.CanceledByUser));
  o += sLine("Messung nach Stabilisierung:             ", "Measurement after stabilization:         ",
             sYesNo(r.MeasContinued));
  o += sLine("Grafikdateiname:                         ", "Graphicfilename:                         ",
             r.GraphicFileName + "\n");

  o += "Index\t";
  if (hasStart) o += TLanguage::TLanguageString("Datum [yyyy-mm-dd]\t", "Date [yyyy-mm-dd]\t");
  o += TLanguage::TLanguageString("Zeit [hh:mm:ss]\tBeleuchtungsstärke [lx]\tStandardabweichung [lx]\tSchwankung [%]\n",
                                  "Time [hh:mm:ss]\tIlluminance [lx]\tStandard deviation [lx]\tVariation [%]\n");
  const long long first = llFirstVariationIndex(data);
  auto stamp = [](double t) { return TExactDateTime::sGetString(t, "%y-%m-%d\t%h:%n:%s"); };
  for (size_t i = 0; i < r.ResultData.size(); ++i) {
    const auto& e = r.ResultData[i];
    const double t = r.BurnInStartTime + static_cast<double>(i) * r.BurnInTimeIntervalMs / 86400000.0;
    o += ocx::sInt(static_cast<long long>(i), 5) + "\t" + (hasStart ? stamp(t) : sHms(t)) + "\t" +
         ocx::sExp(e.Illuminance, 5) + "\t" + ocx::sExp(e.Stddev, 6) + "\t" +
         (first < 0 || static_cast<long long>(i) < first ? std::string("-") : ocx::sFixed(e.Variation, 6, 10)) +
         "\n";
  }
  if (!r.PowerData.empty()) {
    o += TLanguage::TLanguageString("Index\tDatum [yyyy-mm-dd]\tZeit [hh:mm:ss]\tLeistung [W]\tSchwankung [%]\n",
                                    "Index\tDate [yyyy-mm-dd]\tTime [hh:mm:ss]\tPower [W]\tVariation [%]\n");
    for (size_t j = 0; j < r.PowerData.size(); ++j) {
      const auto& e = r.PowerData[j];
      o += ocx::sInt(static_cast<long long>(j), 5) + "\t" + stamp(r.BurnInStartTime + e.Time) + "\t" +
           ocx::sExp(e.Power, 5) + "\t" +
           (e.Time * 86400.0 < p.CritIntervalS ? std::string("-") : ocx::sFixed(e.Variation, 6, 10)) + "\n";
    }
  }
  return o;
}

void vSaveExport(const TBurnInData& data, const std::string& path) { ocx::vWriteExport(path, sExportText(data)); }

}  // namespace burnin
