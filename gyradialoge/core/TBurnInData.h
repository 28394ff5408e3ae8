// The burn-in (light-source stabilisation) record of a result file: the parameters the
// run was started with and what it produced, read from "BurnIn" and "BurnInOcxData".
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "TOcxMeasureDeviceData.h"

class QVIniFile;

class TBurnInData {
 public:
  class TParam {
   public:
    virtual ~TParam() = default;
    double AxisThetaPos = 0.0;
    double AxisPhiPos = 0.0;
    int32_t MinBurnInTimeS = 1800;
    int32_t MaxBurnInTimeS = 3600;
    int32_t CritIntervalS = 60;
    double CritValuePcnt = 1.0;
    bool PartOfMeas = false;
    bool LM79 = false;
  };

  // Illuminance (lx), its standard deviation (lx), variation (%).
  struct TDataEntry {
    double Illuminance = 0.0;
    double Stddev = 0.0;
    double Variation = 0.0;
  };
  // Time since the start (days), power (W), variation (%).
  struct TPowerEntry {
    double Time = 0.0;
    double Power = 0.0;
    double Variation = 0.0;
  };

  class TResult {
   public:
    virtual ~TResult() = default;
    std::string GraphicFileName;
    int32_t BurnInTimeIntervalMs = 0;
    double BurnInTimeS = 0.0;
    bool CritFulFilled = false;
    bool IlluOverflow = false;
    bool MeasContinued = false;
    bool CanceledByUser = false;
    double BurnInStartTime = 0.0;
    std::vector<TDataEntry> ResultData;
    TOcxMeasureDevicesData OcxData;
    std::vector<TPowerEntry> PowerData;
  };

  TBurnInData() = default;
  virtual ~TBurnInData() = default;

  // Replaces the record by "BurnIn" and "BurnInOcxData"; 0x5100000 when "BurnIn" is missing
  // (the record is unchanged then).
  void vReadIni(QVIniFile* ini, bool check);
  void vReadParamIni(const std::string& section, QVIniFile* ini, bool check);
  // With check the parameters are validated first and not taken when a rule fails.
  void vSetParam(const TParam& p, bool check);
  // Raises 0x5100000 with the text of the first rule p breaks.
  static void vCheckParam(const TParam& p);
  void vClear(bool keepParam);

  const TParam& rGetParam() const { return mParam; }
  const TResult& rGetResult() const { return mResult; }
  const TOcxMeasureDevicesData& rGetOcxData() const { return mResult.OcxData; }

 private:
  TParam mParam;
  TResult mResult;
};

namespace burnin {
// "a|b||c|": the maximal runs of characters other than "|".
std::vector<std::string> vsTokens(const std::string& value);
// First variation index: CritIntervalS * 1000 / interval (integer division); -1 when the
// interval is not positive (no entry closes a criterion interval then).
long long llFirstVariationIndex(const TBurnInData& data);
// The data export of the burn-in view (UTF-8 text with "\n" line ends).
std::string sExportText(const TBurnInData& data);
// Writes it as Windows-1252 with CR LF; an empty name does nothing; a file that cannot be
// written raises 0x12345678 with the file name (an existing file keeps its bytes).
void vSaveExport(const TBurnInData& data, const std::string& path);
}  // namespace burnin
