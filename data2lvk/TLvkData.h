// One luminous intensity distribution (LID): intensities on a grid of C planes
// (azimuth, 0° up to below 360°) and gamma angles (0° to 180°), normally in
// cd per 1000 lm, with the settings it was made under. In-memory form of the LID
// sections of a ".qvl" ini text ("Lvk", "Lvk/C", "Lvk/G", "Lvk/Data").
//
// Values are C-major: C index i, gamma index j at i*Ng + j.
// An object belongs to one thread at a time; it takes no locks.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "LvkCoverage.h"
#include "TFormatNumber.h"

class QVIniFile;
class TReportFile;

namespace Gyra {

class TLvkData {
 public:
  // Error codes of the LID model.
  static constexpr uint32_t kErrParam = 0x5100000u;      // bad grid, smoothing or near-field argument
  static constexpr uint32_t kErrIndex = 0xE74370F2u;     // index outside the grid
  // Largest grid read from a file or set up by a caller (cells); guards allocations
  // against damaged files. A 0.05° grid (7200 x 3601) still fits.
  static constexpr int64_t kMaxCells = 32LL * 1024 * 1024;

  TLvkData();
  // A new object that takes every field of the source, its texts included.
  TLvkData(const TLvkData& src);
  ~TLvkData();
  // Copies every field except Unit, Quantity and QuantityEn (the target keeps its
  // texts) and the report file object (its debug level is taken).
  TLvkData& operator=(const TLvkData& src);

  void vClear();

  // --- grid set-up
  void vInitWinkelCEbenen(int iSize, double dStep);
  void vInitAnzahlLichtstaerken(int iSize, double dStep);
  void vInitLichtstaerken();
  void vClearLichtstaerke();
  void vSetLvkMeasureParam(uint8_t eScanMode, bool bIsCamMeas, double dPhiMin, double dPhiMax,
                           double dDeltaPhi, double dThetaMin, double dThetaMax, double dDeltaTheta);
  void vSetLvkSmoothParam(bool bUser, int iPhiCWidth, int iThetaCWidth, const bool* pbDefault = nullptr,
                          const double* pdSmoothDefaultSigma = nullptr);
  void vGetLvkSmoothParam(bool& bUser, int& iPhiCWidth, int& iThetaCWidth, bool* pbDefault = nullptr,
                          double* pdSmoothDefaultSigma = nullptr) const;
  void vSetLvkNearFieldParam(bool bNFActive, double dNFRadius);
  bool bGetLvkNearFieldParam(double* pdNFRadius = nullptr) const;

  // --- values
  double dGetLichtstaerke(int iC, int iG) const;
  void vSetLichtstaerke(int iC, int iG, double dValue);
  double dGetSolidAngle(int iG) const;
  // The intensity towards any direction (C and gamma in degrees; a gamma beyond 0..180 lies
  // over the pole, as Gyra::placeOnSphere has it), bilinear between the grid's angles. Only
  // what the grid covers has values: 0 beyond its first and last gamma angle, and beyond its
  // first and last C plane where its planes cover part of the circle (the gap from the last
  // round to the first is wider than their widest step); one C plane stands for all C.
  double dGetLichtstaerkeAt(double c, double gamma) const;
  // The part of each cell a scan covers (the coverage of the images the values were binned
  // from, on this grid): a cell it covers in part makes its intensity of the flux it holds
  // over the solid angle of that part. Forgotten when the grid changes.
  void vSetCoverage(const TScanCoverage& coverage);
  // Solid angle (sr) of the part of cell (iC, iG) the scan covers; the whole cell where no
  // coverage is known, and for a cell it covers whole or not at all.
  double dGetCoveredSolidAngle(int iC, int iG) const;
  double dGetMaxLichtstaerke() const;
  void _vCalcIMaxPosition();
  void vGetIMaxPosition(int* piC, int* piG);
  // A LID recalculated from a container's rays replaces the LID of the header text pIni
  // ("Lvk"): nC x nG values (C-major, per 1000 lm) on a grid of the given steps, made by the
  // LID model `made` (the recalculation's). The text's LID is read first, as the text holds it
  // (its flux and basis stay); the new grid is built in memory and written whole: grid keys and
  // angle sections (when the grid differs), the values, where their maximum lies
  // ("Lichtstaerkemaximum", "MaxPosPhi", "MaxPosTheta", "MaxPosGamma"), and the keys that say
  // how they were made, as `made` made them (the camera flux, the smoothing, the near field).
  void vWriteRecalculatedLid(QVIniFile* pIni, const TLvkData& made, int nC, double cStep, int nG, double gStep,
                             const std::vector<float>& values);

  int iGetMc() const { return _iMc; }
  double dGetDc() const { return _dDc; }
  int iGetNg() const { return _iNg; }
  double dGetDg() const { return _dDg; }
  std::vector<double>& rGetCAngles() { return _vCAngles; }
  std::vector<double>& rGetGammaAngles() { return _vGammaAngles; }
  std::vector<double>& rGetValues() { return _vValues; }
  const std::vector<double>& rGetCAngles() const { return _vCAngles; }
  const std::vector<double>& rGetGammaAngles() const { return _vGammaAngles; }
  const std::vector<double>& rGetValues() const { return _vValues; }

  double dGetLichtstrom() const { return _dLichtstrom; }
  void vSetLichtstrom(double d) { _dLichtstrom = d; }
  double dGetKameralichtstrom() const { return _dKameralichtstrom; }
  // The luminous flux in lm the values are given per: 1000, or the LID's own flux for a
  // LID whose values are absolute.
  double dGetBasis() const { return _dBasis; }
  void vSetBasis(double d) { _dBasis = d; }
  bool bGetPhotometerRadius(double* pdRadius) const;
  double dGetFluxRatio() const { return _dFluxRatio; }
  // The sum of the lamp fluxes (lm) section "Lampe" of the file read states; 0 when it states none.
  double dGetLampFluxSum() const { return _dLampFluxSum; }
  // The operating efficiency ("Betriebswirkungsgrad", the light output ratio) in percent: the
  // LID's flux over the lamp flux, at most 100; 100 when no lamp flux above 1e-6 is given.
  static double dOperatingEfficiency(double lampFlux, double lidFlux, bool lampFluxGiven);
  double dGetAbsoluteFactor() const;
  bool bIsValid() const { return _bValid; }
  // For LIDs built from other files than ".qvl" (set once grid and values are complete).
  void vSetValid(bool b) { _bValid = b; }

  uint8_t eGetScanMode() const { return _eScanMode; }
  bool bGetIsCameraMeasurement() const { return _bIsCameraMeasurement; }
  int iGetPhiBegPos() const { return _iPhiBegPos; }
  int iGetPhiEndPos() const { return _iPhiEndPos; }
  int iGetThetaBegPos() const { return _iThetaBegPos; }
  int iGetThetaEndPos() const { return _iThetaEndPos; }
  // Wide texts (16-bit, as the CSTR/WSTR holders take them).
  const std::u16string& rGetUnit() const { return _wsUnit; }
  const std::u16string& rGetQuantity() const { return _wsQuantity; }
  const std::u16string& rGetQuantityEn() const { return _wsQuantityEn; }
  void vSetUnit(const std::u16string& s) { _wsUnit = s; }
  void vSetQuantity(const std::u16string& de, const std::u16string& en) {
    _wsQuantity = de;
    _wsQuantityEn = en;
  }
  int iGetDebugLevel() const { return _iDebugLevel; }

  // --- ".qvl" file (section name nullptr: "Lvk")
  // With data, the maximum keys ("Lichtstaerkemaximum", "MaxPosPhi", "MaxPosTheta",
  // "MaxPosGamma") describe the values as written, whatever position the LID held.
  void vWriteIni(QVIniFile* pIni, const char* pcSection, bool bWithData);
  // The keys of the maximum of a LID whose values stay as the text holds them (they scale with
  // its flux): as vWriteIni writes them, removed for a LID without values; every other key stays.
  void vWriteMaximum(QVIniFile* pIni, const char* pcSection);
  // Whether the text holds the keys of the maximum as vWriteMaximum writes them (numbers to 15
  // digits), or none for a LID without values.
  bool bMaximumWritten(QVIniFile* pIni, const char* pcSection) const;
  // "Lichtstaerkemaximum" as vWriteMaximum writes it: the largest value made absolute by the
  // flux written beside it (0 for a LID without values).
  double dGetStatedMaximum() const;
  // A data section was read, or the values were made in memory with one above 0.
  bool bHasValues() const;
  void vWriteKameraLichtstrom(QVIniFile* pIni, const char* pcSection, double dFlux);
  // The first and last C plane and gamma row that hold data (vCalcValidLidRange of the values),
  // for values given anew on another grid; every other key of the section stays.
  void vWriteValidRange(QVIniFile* pIni, const char* pcSection);
  // The values of a LID whose grid stays (moved, given anew): its data section and the keys
  // of its maximum, found again in the values; every other key of the section set stays.
  void vWriteValues(QVIniFile* pIni, const char* pcSection);
  void vReadIni(QVIniFile* pIni, const char* pcSection);
  void _vWriteIniAngles(QVIniFile* pIni, const char* pcSection);
  void _vReadIniAngles(QVIniFile* pIni, const char* pcSection);
  // Full name of the data section (nullptr: "Lvk/Data").
  void _vWriteIniData(QVIniFile* pIni, const char* pcDataSection);
  void _vReadIniData(QVIniFile* pIni, const char* pcDataSection);

  // --- computation from binned flux or photometer readings
  void vCalcLvk(bool bCameraData, int iPhotometerKind);
  void vSmoothLvk();
  void vCalcValidLidRange();
  void vKamera_CalcLichtstaerke();
  void vKamera_LvkSmooth();
  void vKamera_LvkSmooth_Gauss(int iWidth);
  void vKamera_LvkSmoothUser_DirPhi();
  void vKamera_LvkSmoothUser_DirTheta();
  bool vKamera_LvkSmooth_PolynomPole(bool bNorthPole);
  void vKamera_LvkSmooth_MedianPole(bool bNorthPole);
  // Each pole row gets one value: the camera's the cap's flux over its solid angle (the
  // mean over the measured C planes), the photometer's the mean of the readings taken. A
  // camera LID without a measured C range (one read from another format) gets the
  // photometer's rule: the mean of the positive values.
  void vKamera_SetPole();
  void vPhotometer_SetPole();
  void vKamera_NormKLumen();
  void vPhotometer_NormKLumen();
  // A bare file name goes to the configuration's base folder; a path is used as it is.
  void _vWriteDebugFile(const char* pcName);
  void _vReadDebugRaw(const char* pcPath);
  static double dGauss(double x, double sigma);

  // Window-message processing every ten grid rows of the file reader and writer.
  // The form layer installs a function that processes pending events when called on
  // the window thread (and does nothing elsewhere); without one nothing happens.
  using TProcessMessagesFn = void (*)();
  static void vSetProcessMessagesHook(TProcessMessagesFn fn);

  // What the file the LID was read from said beyond the model (luminaire names, lamps,
  // symmetry), kept for the files written from it. Opaque here: the LID file functions own
  // its type. Copies of the LID share it; a LID made anew has none, so a stale file's data
  // never reaches a LID that merely took another's place.
  const std::shared_ptr<const void>& pGetFileInfo() const { return _pFileInfo; }
  void vSetFileInfo(std::shared_ptr<const void> p) { _pFileInfo = std::move(p); }

 private:
  void _vLog(const char* fmt, ...) const __attribute__((format(printf, 2, 3)));
  void _vConfigureReport();
  void _vCopyFrom(const TLvkData& src);
  void _vSetPoleRows(const char* pcLogFmt, bool bCapFlux);
  void _vDumpIfDebug(const std::string& name);
  double _dFluxIntegral() const;
  // Gamma bounds of row iG as its solid angle counts them (the pole rows are caps of half a step).
  void _vRowBounds(int iG, double& lower, double& upper) const;
  size_t _uIndex(int iC, int iG) const;
  // The factor that makes the values absolute as a reader of the written section finds it.
  double _dWrittenFactor() const;
  // The largest value and where it lies (first of equal ones by gamma rows, then C planes);
  // 0 at (0, 0) when no value is above 0. asWritten: the numbers as the data section writes
  // them (a table written now), else the values as they are (a table that stays).
  struct TMaximum {
    double dValue = 0;
    int iC = 0, iG = 0;
  };
  TMaximum _maximum(bool asWritten) const;
  // The same for keys that name its angles: refused when the angles do not fill the grid.
  TMaximum _maximumWithAngles(bool asWritten) const;
  // What the keys of the maximum m say, in their order ("Lichtstaerkemaximum" absolute,
  // "MaxPosPhi", "MaxPosTheta", "MaxPosGamma"); m from _maximumWithAngles.
  std::array<double, 4> _maximumKeyValues(const TMaximum& m) const;
  // "Lichtstaerkemaximum" (that value, absolute), "MaxPosPhi", "MaxPosTheta" and "MaxPosGamma"
  // of section s; the maximum position becomes the written one.
  void _vWriteMaximumKeys(QVIniFile* pIni, const std::string& s, bool asWritten);
  // The keys that say how the values were made: smoothing and near field.
  void _vWriteCalculationKeys(QVIniFile* pIni, const std::string& s) const;

  // Declaration order as the model describes it.
  int _iMc = 0;
  double _dDc = 0;
  int _iNg = 0;
  double _dDg = 0;
  double _dKameralichtstrom = 0;
  double _dLichtstrom = 0;
  double _dBasis = 1000;
  std::u16string _wsQuantity;
  std::u16string _wsQuantityEn;
  std::u16string _wsUnit;
  uint8_t _eScanMode = 1;
  bool _bIsCameraMeasurement = true;
  int _iPhiBegPos = 0, _iPhiEndPos = -1;
  int _iThetaBegPos = 0, _iThetaEndPos = -1;
  double _dCSpanBeg = 0, _dCSpanEnd = 360;
  double _dGammaSpanBeg = 0, _dGammaSpanEnd = 180;
  int _iMaxPosC = -1, _iMaxPosG = -1;
  bool _bSmoothDefault = true;
  double _dSmoothDefaultSigma = 0.25;
  bool _bSmoothUser = false;
  int _iSmoothUserPhiCWidth = 3;
  int _iSmoothUserThetaCWidth = 3;
  bool _bNearFieldActive = false;
  double _dNearFieldRadius = 1;
  double _dPhotometerRadius = -1;
  double _dFileFlux = 0;
  double _dLampFluxSum = 0;
  double _dFluxRatio = 1;
  std::vector<double> _vCAngles;
  std::vector<double> _vGammaAngles;
  std::vector<double> _vValues;
  TScanCoverage::TPartialCells _vPartialCells;  // cells a scan covers in part, with their share
  std::shared_ptr<const void> _pFileInfo;
  TFormatNumber _FormatNumber{5, false};  // grid numbers of the file
  bool _bValid = false;
  int _iDebugLevel = 0;
  std::unique_ptr<TReportFile> _pReport;  // only while the debug level is above 0
};

// Whether angles are 0, step, 2 step, ... (to 1e-6 degrees).
bool bAnglesOnSteps(const std::vector<double>& angles, double step);

}  // namespace Gyra
