// LID model: grid, accessors and the LID sections of ".qvl" ini text.
#include "TLvkData.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cfloat>
#include <cmath>
#include <cstdarg>
#include <tuple>
#include <unordered_set>

#include "ContainerAngles.h"
#include "IniNumber.h"
#include "LvkText.h"
#include "QVMemIniFile.h"
#include "TGyra530Config.h"
#include "TLanguage.h"
#include "TProofAlloc.h"
#include "TReportFile.h"
#include "TextCodec.h"
#include "qvexception.h"

namespace Gyra {

namespace {

constexpr double kDegToRad = 0.017453292519943295;
// What the LID's numbers may be in a file: fluxes, radii, the basis and the intensities as far
// as single precision reaches (the library hands them on as floats), angles anything finite.
constexpr double kMaxNumber = FLT_MAX;
constexpr double kAnyFinite = DBL_MAX;

std::atomic<TLvkData::TProcessMessagesFn> gProcessMessages{nullptr};

void processMessages() {
  if (auto fn = gProcessMessages.load(std::memory_order_relaxed)) fn();
}

std::string sectionName(const char* pcSection) { return pcSection ? std::string(pcSection) : std::string("Lvk"); }

// Writes the entries of one block into a section that holds none of them yet: a memory
// ini gets them appended (no key look-ups; a 1° grid has 360 rows), any other ini
// named writes. The text is the same either way.
class TBlockWriter {
 public:
  TBlockWriter(QVIniFile* ini, std::string section) : _ini(ini), _section(std::move(section)) {
    _mem = dynamic_cast<QVMemIniFile*>(ini);
    _append = _mem != nullptr;
  }
  void vWrite(const std::string& key, const std::string& value) {
    if (_append) {
      _mem->vAppendString(_section, key, value);
      _lastKey = key;
      _lastValue = value;
    } else {
      _ini->vWriteString(_section, key, value);
    }
  }
  // A file-backed ini saves on its own writes only: one named write of the last
  // appended entry (same key, same value) saves the appended block too.
  void vFinish() {
    if (_append && !_lastKey.empty() && dynamic_cast<QVStdIniFile*>(_ini))
      _ini->vWriteString(_section, _lastKey, _lastValue);
  }

 private:
  QVIniFile* _ini;
  QVMemIniFile* _mem = nullptr;
  std::string _section;
  bool _append = false;
  std::string _lastKey, _lastValue;
};

// Reads the entries of one block by position from a memory ini, by key otherwise.
class TBlockReader {
 public:
  TBlockReader(QVIniFile* ini, const std::string& section) : _ini(ini), _section(section) {
    _mem = dynamic_cast<QVMemIniFile*>(ini);
    if (_mem) _index = _mem->iGetSectionIndex(section);
  }
  // Entry with the key "%d" of i: in a memory ini first the entry at position pos (where
  // our own writer puts it), by key when that entry has another key (a file written
  // by someone else, "Basis" missing or moved, rows out of order).
  bool bRead(int i, int pos, std::string& value) const {
    std::string key = std::to_string(i);
    if (_mem) {
      if (_index < 0) return false;
      const auto& entries = _mem->rGetSections()[static_cast<size_t>(_index)].entries;
      if (pos >= 0 && static_cast<size_t>(pos) < entries.size() && entries[static_cast<size_t>(pos)].key == key) {
        value = entries[static_cast<size_t>(pos)].value;
        return true;
      }
      const std::string* v = _mem->pFindValue(_section, key);
      if (!v) return false;
      value = *v;
      return true;
    }
    if (!_ini->bValueExists(_section, key)) return false;
    value = _ini->sReadString(_section, key, "");
    return true;
  }

 private:
  QVIniFile* _ini;
  QVMemIniFile* _mem = nullptr;
  std::string _section;
  int _index = -1;
};

}  // namespace

void TLvkData::vSetProcessMessagesHook(TProcessMessagesFn fn) { gProcessMessages.store(fn); }

// ---------------------------------------------------------------- construction

TLvkData::TLvkData()
    : _wsQuantity(u"Lichtst\u00e4rke"), _wsQuantityEn(u"luminous intensity"), _wsUnit(u"cd") {
  TProofAlloc::vAlloc(__FILE__, __LINE__, this);
  _vConfigureReport();
}

TLvkData::TLvkData(const TLvkData& src)
    : _wsQuantity(src._wsQuantity), _wsQuantityEn(src._wsQuantityEn), _wsUnit(src._wsUnit) {
  TProofAlloc::vAlloc(__FILE__, __LINE__, this);
  _vCopyFrom(src);
}

TLvkData::~TLvkData() { TProofAlloc::vFree(__FILE__, __LINE__, this); }

TLvkData& TLvkData::operator=(const TLvkData& src) {
  if (this == &src) return *this;
  try {
    _vLog("TLvkData::operator=():");
    _vCopyFrom(src);
  }
  QV_CATCH_TRACE("TLvkData::operator=")
  return *this;
}

void TLvkData::_vCopyFrom(const TLvkData& src) {
  _iMc = src._iMc;
  _dDc = src._dDc;
  _iNg = src._iNg;
  _dDg = src._dDg;
  _dKameralichtstrom = src._dKameralichtstrom;
  _dLichtstrom = src._dLichtstrom;
  _dBasis = src._dBasis;
  _eScanMode = src._eScanMode;
  _bIsCameraMeasurement = src._bIsCameraMeasurement;
  _iPhiBegPos = src._iPhiBegPos;
  _iPhiEndPos = src._iPhiEndPos;
  _iThetaBegPos = src._iThetaBegPos;
  _iThetaEndPos = src._iThetaEndPos;
  _dCSpanBeg = src._dCSpanBeg;
  _dCSpanEnd = src._dCSpanEnd;
  _dGammaSpanBeg = src._dGammaSpanBeg;
  _dGammaSpanEnd = src._dGammaSpanEnd;
  _iMaxPosC = src._iMaxPosC;
  _iMaxPosG = src._iMaxPosG;
  _bSmoothDefault = src._bSmoothDefault;
  _dSmoothDefaultSigma = src._dSmoothDefaultSigma;
  _bSmoothUser = src._bSmoothUser;
  _iSmoothUserPhiCWidth = src._iSmoothUserPhiCWidth;
  _iSmoothUserThetaCWidth = src._iSmoothUserThetaCWidth;
  _bNearFieldActive = src._bNearFieldActive;
  _dNearFieldRadius = src._dNearFieldRadius;
  _dPhotometerRadius = src._dPhotometerRadius;
  _dFileFlux = src._dFileFlux;
  _dLampFluxSum = src._dLampFluxSum;
  _dFluxRatio = src._dFluxRatio;
  _vCAngles = src._vCAngles;
  _vGammaAngles = src._vGammaAngles;
  _vValues = src._vValues;
  _vPartialCells = src._vPartialCells;
  _pFileInfo = src._pFileInfo;
  _bValid = src._bValid;
  if (_iDebugLevel != src._iDebugLevel || (src._iDebugLevel > 0 && !_pReport)) {
    _iDebugLevel = src._iDebugLevel;
    if (_iDebugLevel > 0) {
      if (!_pReport) _pReport = std::make_unique<TReportFile>("LvkData");
      _pReport->vSetLogLevel(static_cast<uint8_t>(_iDebugLevel & 0xFF));
      _pReport->vLogActivate(true);
    } else {
      _pReport.reset();
    }
  }
}

void TLvkData::_vConfigureReport() {
  auto& cfg = getGyraGlobalConfig();
  _iDebugLevel = cfg.lCommonReadLong("ReportFile", "LvkDataDebugLevel", 0);
  if (_iDebugLevel > 0) {
    _pReport = std::make_unique<TReportFile>("LvkData");
    _pReport->vSetLogLevel(static_cast<uint8_t>(_iDebugLevel & 0xFF));
    _pReport->vFlushActivate(cfg.bCommonReadBool("ReportFile", "LvkDataFlush", false));
    _pReport->vLogActivate(true);
  }
}

void TLvkData::_vLog(const char* fmt, ...) const {
  if (!_pReport) return;
  va_list ap;
  va_start(ap, fmt);
  std::string line = qv::vformat(fmt, ap);
  va_end(ap);
  _pReport->vWrite(1, "%s", line.c_str());
}

void TLvkData::vClear() {
  try {
    _vLog("TLvkData::vClear():");
    _iMc = 0;
    _dDc = 0;
    _iNg = 0;
    _dDg = 0;
    _dLichtstrom = 0;
    _dBasis = 1000;
    _eScanMode = 1;
    _bIsCameraMeasurement = true;
    _dCSpanBeg = 0;
    _dCSpanEnd = 360;
    _dGammaSpanBeg = 0;
    _dGammaSpanEnd = 180;
    _vCAngles.clear();
    _vGammaAngles.clear();
    _vValues.clear();
    _vPartialCells.clear();
  }
  QV_CATCH_TRACE("TLvkData::vClear")
}

// ---------------------------------------------------------------- grid

// One grid axis: size, step and angles i * step, then the values anew. The cell limit
// sees the other axis as it is now.
static void initAxis(int iSize, double dStep, size_t uOtherSize, int& iCount, double& dDelta,
                     std::vector<double>& angles, const char* what) {
  if (iSize < 0 || static_cast<int64_t>(iSize) * std::max<int64_t>(1, static_cast<int64_t>(uOtherSize)) >
                       TLvkData::kMaxCells)
    throw qv::error(TLvkData::kErrParam, __FILE__, __LINE__,
                    QV_LANG("Ungültige Anzahl der %s (%d)", "Invalid number of %s (%d)"), what, iSize);
  iCount = iSize;
  dDelta = dStep;
  angles.resize(static_cast<size_t>(iSize));
  for (int i = 0; i < iSize; ++i) angles[static_cast<size_t>(i)] = i * dStep;
}

void TLvkData::vInitWinkelCEbenen(int iSize, double dStep) {
  try {
    _vLog("TLvkData::vInitWinkelCEbenen(_iSize: %d, _dAbstand: %lf):", iSize, dStep);
    initAxis(iSize, dStep, _vGammaAngles.size(), _iMc, _dDc, _vCAngles, QV_LANG("C-Ebenen", "C planes"));
    vInitLichtstaerken();
  }
  QV_CATCH_TRACE("TLvkData::vInitWinkelCEbenen")
}

void TLvkData::vInitAnzahlLichtstaerken(int iSize, double dStep) {
  try {
    _vLog("TLvkData::vInitAnzahlLichtstaerken(_iSize: %d, _dAbstand: %lf):", iSize, dStep);
    initAxis(iSize, dStep, _vCAngles.size(), _iNg, _dDg, _vGammaAngles, QV_LANG("Gammawinkel", "gamma angles"));
    vInitLichtstaerken();
  }
  QV_CATCH_TRACE("TLvkData::vInitAnzahlLichtstaerken")
}

void TLvkData::vInitLichtstaerken() {
  try {
    _vValues.resize(_vCAngles.size() * _vGammaAngles.size());
    _vPartialCells.clear();
    vClearLichtstaerke();
  }
  QV_CATCH_TRACE("TLvkData::vInitLichtstaerken")
}

void TLvkData::vClearLichtstaerke() { std::fill(_vValues.begin(), _vValues.end(), 0.0); }

void TLvkData::vSetLvkMeasureParam(uint8_t eScanMode, bool bIsCamMeas, double dPhiMin, double dPhiMax,
                                   double dDeltaPhi, double dThetaMin, double dThetaMax, double dDeltaTheta) {
  try {
    _vLog("TLvkData::vSetLvkMeasureParam(_eScanMode: %d, _bIsCamMeas: %d, _dPhiMin: %lf, _dPhiMax: %lf, "
          "_dDeltaPhi: %lf, _dThetaMin: %lf, _dThetaMax: %lf, _dDeltaTheta: %lf):",
          eScanMode, bIsCamMeas, dPhiMin, dPhiMax, dDeltaPhi, dThetaMin, dThetaMax, dDeltaTheta);
    // NaN fails every comparison, so the checks are written to let only sound values pass.
    if (!(dPhiMin <= dPhiMax) || !(dDeltaPhi > 0) || !(dThetaMin <= dThetaMax) || !(dDeltaTheta > 0))
      throw qv::error(kErrParam, __FILE__, __LINE__, "%s", "");
    double mc = std::trunc((360 + dDeltaPhi - 0.05) / dDeltaPhi);
    double ng = std::trunc((180 + dDeltaTheta + 0.05) / dDeltaTheta);
    if (!(mc >= 0 && ng >= 0 && mc * std::max(1.0, ng) <= static_cast<double>(kMaxCells)))
      throw qv::error(kErrParam, __FILE__, __LINE__, "%s", "");
    // The grid sizes are set together so that the cell limit sees the final shape.
    _vGammaAngles.clear();
    vInitWinkelCEbenen(static_cast<int>(mc), dDeltaPhi);
    vInitAnzahlLichtstaerken(static_cast<int>(ng), dDeltaTheta);
    _eScanMode = eScanMode;
    _bIsCameraMeasurement = bIsCamMeas;
    auto rnd = [](double x) { return static_cast<int>(std::trunc(x + 0.05)); };
    switch (eScanMode) {
      case 0:
        _iPhiBegPos = 0;
        _iPhiEndPos = _iMc - 1;
        _iThetaBegPos = 0;
        _iThetaEndPos = _iNg - 1;
        break;
      case 1:
        _iPhiBegPos = 0;
        _iPhiEndPos = _iMc - 1;
        if (dThetaMin >= 0) {
          _iThetaBegPos = 0;
          _iThetaEndPos = std::min(rnd(dThetaMax / _dDg), _iNg - 1);
        } else {
          _iThetaBegPos = rnd(dGammaOfTheta(dThetaMax) / _dDg);
          _iThetaEndPos = _iNg - 1;
        }
        break;
      case 2:
        _iPhiBegPos = rnd(dPhiMin / _dDc);
        _iPhiEndPos = std::min(rnd(dPhiMax / _dDc), _iMc - 1);
        _iThetaBegPos = rnd(dGammaOfTheta(dThetaMax) / _dDg);
        _iThetaEndPos = std::min(rnd(dGammaOfTheta(dThetaMin) / _dDg), _iNg - 1);
        break;
      default:
        break;
    }
  }
  QV_CATCH_TRACE("TLvkData::vSetLvkMeasureParam")
}

void TLvkData::vSetLvkSmoothParam(bool bUser, int iPhiCWidth, int iThetaCWidth, const bool* pbDefault,
                                  const double* pdSigma) {
  try {
    _vLog("TLvkData::vSetLvkSmoothParam(_bUser: %d, _iPhiCWidth: %d, _iThetaCWidth: %d, _pbDefault: %d, "
          "_pdSmoothDefaultSigma: %lf):",
          bUser, iPhiCWidth, iThetaCWidth, pbDefault ? *pbDefault : -1, pdSigma ? *pdSigma : -1.0);
    if (iPhiCWidth < 0 || iThetaCWidth < 0) throw qv::error(kErrParam, __FILE__, __LINE__, "%s", "");
    _bSmoothUser = bUser;
    _iSmoothUserPhiCWidth = iPhiCWidth;
    _iSmoothUserThetaCWidth = iThetaCWidth;
    if (pbDefault) _bSmoothDefault = *pbDefault;
    if (pdSigma) _dSmoothDefaultSigma = *pdSigma;
  }
  QV_CATCH_TRACE("TLvkData::vSetLvkSmoothParam")
}

void TLvkData::vGetLvkSmoothParam(bool& bUser, int& iPhiCWidth, int& iThetaCWidth, bool* pbDefault,
                                  double* pdSigma) const {
  bUser = _bSmoothUser;
  iPhiCWidth = _iSmoothUserPhiCWidth;
  iThetaCWidth = _iSmoothUserThetaCWidth;
  if (pbDefault) *pbDefault = _bSmoothDefault;
  if (pdSigma) *pdSigma = _dSmoothDefaultSigma;
}

void TLvkData::vSetLvkNearFieldParam(bool bNFActive, double dNFRadius) {
  try {
    _vLog("TLvkData::vSetLvkNearFieldParam(_bNFActive: %d, _dNFRadius: %lf):", bNFActive, dNFRadius);
    if (!(dNFRadius > 0) || !std::isfinite(dNFRadius)) throw qv::error(kErrParam, __FILE__, __LINE__, "%s", "");
    _bNearFieldActive = bNFActive;
    _dNearFieldRadius = dNFRadius;
  }
  QV_CATCH_TRACE("TLvkData::vSetLvkNearFieldParam")
}

bool TLvkData::bGetLvkNearFieldParam(double* pdNFRadius) const {
  if (pdNFRadius) *pdNFRadius = _dNearFieldRadius;
  return _bNearFieldActive;
}

// ---------------------------------------------------------------- values

size_t TLvkData::_uIndex(int iC, int iG) const {
  if (iC < 0 || iC >= _iMc || iG < 0 || iG >= _iNg) throw qv::error(kErrIndex, __FILE__, __LINE__, "%s", "");
  size_t idx = static_cast<size_t>(iC) * static_cast<size_t>(_iNg) + static_cast<size_t>(iG);
  // Mc and Ng equal the vector sizes after every grid operation; a caller that resized
  // the vectors through the references must not make us read past them.
  if (idx >= _vValues.size()) throw qv::error(kErrIndex, __FILE__, __LINE__, "%s", "");
  return idx;
}

double TLvkData::dGetLichtstaerke(int iC, int iG) const {
  try {
    return _vValues[_uIndex(iC, iG)];
  }
  QV_CATCH_TRACE("TLvkData::dGetLichtstaerke")
}

void TLvkData::vSetLichtstaerke(int iC, int iG, double dValue) {
  try {
    _vValues[_uIndex(iC, iG)] = dValue;
  }
  QV_CATCH_TRACE("TLvkData::vSetLichtstaerke")
}

void TLvkData::_vRowBounds(int iG, double& lower, double& upper) const {
  const double g = _vGammaAngles[static_cast<size_t>(iG)];
  lower = g - _dDg / 2;
  upper = g + _dDg / 2;
  if (!(lower > 0 && upper < 180)) {  // pole rows: a polar cap
    lower = g < 90 ? 0 : 180 - _dDg / 2;
    upper = g < 90 ? _dDg / 2 : 180;
  }
}

double TLvkData::dGetSolidAngle(int iG) const {
  try {
    if (iG < 0 || iG >= _iNg || static_cast<size_t>(iG) >= _vGammaAngles.size())
      throw qv::error(kErrIndex, __FILE__, __LINE__, "%s", "");
    double lower = 0, upper = 0;
    _vRowBounds(iG, lower, upper);
    return _dDc * kDegToRad * (std::cos(lower * kDegToRad) - std::cos(upper * kDegToRad));
  }
  QV_CATCH_TRACE("TLvkData::dGetSolidAngle")
}

namespace {
// Index i with a[i] <= x < a[i + 1] and the weight of a[i + 1]; x within [a.front(), a.back()].
void vBracket(const std::vector<double>& a, double x, size_t& i, double& w) {
  if (a.size() < 2 || x <= a.front()) {
    i = 0;
    w = 0;
    return;
  }
  if (x >= a.back()) {
    i = a.size() - 2;
    w = 1;
    return;
  }
  i = static_cast<size_t>(std::upper_bound(a.begin(), a.end(), x) - a.begin()) - 1;
  w = (x - a[i]) / (a[i + 1] - a[i]);
}
}  // namespace

double TLvkData::dGetLichtstaerkeAt(double c, double gamma) const {
  constexpr double kEps = 1e-6;
  const std::vector<double>& ca = _vCAngles;
  const std::vector<double>& ga = _vGammaAngles;
  const size_t nc = ca.size(), ng = ga.size();
  if (nc == 0 || ng == 0 || _vValues.size() != nc * ng || !std::isfinite(c) || !std::isfinite(gamma)) return 0;
  const TSpherePlace place = placeOnSphere(gamma, c);
  const double g = place.dPolar;
  if (g < ga.front() - kEps || g > ga.back() + kEps) return 0;
  size_t j = 0;
  double wg = 0;
  vBracket(ga, g, j, wg);
  const size_t j1 = std::min(j + 1, ng - 1);
  const auto column = [&](size_t i) { return _vValues[i * ng + j] * (1 - wg) + _vValues[i * ng + j1] * wg; };
  if (nc == 1) return column(0);
  // C counted from the first plane round once: the planes' part runs up to the last one, the
  // gap from there to the first plane's next turn.
  const double x = ca.front() + dWrapPhi(place.dAzimuth - ca.front());
  if (x <= ca.back() + kEps) {
    size_t i = 0;
    double wc = 0;
    vBracket(ca, std::min(x, ca.back()), i, wc);
    return column(i) * (1 - wc) + column(i + 1) * wc;
  }
  double widest = 0;
  for (size_t i = 1; i < nc; ++i) widest = std::max(widest, ca[i] - ca[i - 1]);
  const double gap = ca.front() + 360 - ca.back();
  if (gap > widest + kEps) return x >= ca.front() + 360 - kEps ? column(0) : 0.0;  // beyond the planes' part
  const double wc = gap > 0 ? (x - ca.back()) / gap : 0;
  return column(nc - 1) * (1 - wc) + column(0) * wc;
}

void TLvkData::vSetCoverage(const TScanCoverage& coverage) {
  try {
    std::vector<double> lower(_vGammaAngles.size()), upper(_vGammaAngles.size());
    for (int j = 0; j < _iNg && static_cast<size_t>(j) < _vGammaAngles.size(); ++j)
      _vRowBounds(j, lower[static_cast<size_t>(j)], upper[static_cast<size_t>(j)]);
    _vPartialCells = coverage.vPartialCells(_iMc, _dDc, lower, upper);
    _vLog("TLvkData::vSetCoverage(): %zu cells covered in part", _vPartialCells.size());
  }
  QV_CATCH_TRACE("TLvkData::vSetCoverage")
}

double TLvkData::dGetCoveredSolidAngle(int iC, int iG) const {
  try {
    return dGetSolidAngle(iG) * TScanCoverage::dShare(_vPartialCells, _uIndex(iC, iG));
  }
  QV_CATCH_TRACE("TLvkData::dGetCoveredSolidAngle")
}

double TLvkData::dGetMaxLichtstaerke() const {
  double m = 0;
  for (double v : _vValues)
    if (v > m) m = v;
  return m;
}

void TLvkData::_vCalcIMaxPosition() {
  try {
    const TMaximum m = _maximum(false);
    _iMaxPosC = m.iC;
    _iMaxPosG = m.iG;
    _vLog("TLvkData::_vCalcIMaxPosition(): Val: %lf, iPhIdx: %d, iThIdx: %d", m.dValue, m.iC, m.iG);
  }
  QV_CATCH_TRACE("TLvkData::_vCalcIMaxPosition")
}

void TLvkData::vGetIMaxPosition(int* piC, int* piG) {
  try {
    if (_iMaxPosC < 0 || _iMaxPosG < 0) _vCalcIMaxPosition();
    if (piC) *piC = _iMaxPosC;
    if (piG) *piG = _iMaxPosG;
  }
  QV_CATCH_TRACE("TLvkData::vGetIMaxPosition")
}

void TLvkData::_vWriteCalculationKeys(QVIniFile* pIni, const std::string& s) const {
  pIni->vWriteBool(s, "SmoothDefault", _bSmoothDefault);
  pIni->vWriteFloat(s, "SmoothDefaultSigma", _dSmoothDefaultSigma);
  pIni->vWriteBool(s, "SmoothUser", _bSmoothUser);
  pIni->vWriteInteger(s, "SmoothUserPhiCWidth", _iSmoothUserPhiCWidth);
  pIni->vWriteInteger(s, "SmoothUserThetaCWidth", _iSmoothUserThetaCWidth);
  pIni->vWriteBool(s, "NearFieldActive", _bNearFieldActive);
  pIni->vWriteFloat(s, "NearFieldRadius", _dNearFieldRadius);
}

void TLvkData::vWriteRecalculatedLid(QVIniFile* pIni, const TLvkData& made, int nC, double cStep, int nG,
                                     double gStep, const std::vector<float>& values) {
  try {
    _vLog("TLvkData::vWriteRecalculatedLid(nC: %d, cStep: %lf, nG: %d, gStep: %lf):", nC, cStep, nG, gStep);
    if (!pIni) throw qv::error(kErrParam, __FILE__, __LINE__, "No ini object");
    if (nC < 1 || nG < 1 || values.size() != static_cast<size_t>(nC) * static_cast<size_t>(nG))
      throw qv::error(kErrParam, __FILE__, __LINE__,
                      QV_LANG("Die Anzahl der Werte passt nicht zum Raster", "Number of values does not match the grid"));
    // The LID the text holds, as the text holds it (its settings, flux and basis stay): its
    // grid is measured against its own rows, never against the grid that replaces it.
    vReadIni(pIni, "Lvk");
    const bool sameGrid = _iMc == nC && _iNg == nG && std::fabs(_dDc - cStep) < 1e-6 &&
                          std::fabs(_dDg - gStep) < 1e-6 && bAnglesOnSteps(_vCAngles, cStep) &&
                          bAnglesOnSteps(_vGammaAngles, gStep);
    // The new grid is built here, in memory; its keys, angles and rows are written together.
    _vGammaAngles.clear();
    vInitWinkelCEbenen(nC, cStep);
    vInitAnzahlLichtstaerken(nG, gStep);
    _vValues.assign(values.begin(), values.end());
    _bValid = true;
    _vWriteMaximumKeys(pIni, "Lvk", true);
    // The keys that describe the values say how these were made: a LID recalculated at the
    // photometer's 3 m kept "NearFieldActive=0" and "NearFieldRadius=1" of the header's.
    _bSmoothDefault = made._bSmoothDefault;
    _dSmoothDefaultSigma = made._dSmoothDefaultSigma;
    _bSmoothUser = made._bSmoothUser;
    _iSmoothUserPhiCWidth = made._iSmoothUserPhiCWidth;
    _iSmoothUserThetaCWidth = made._iSmoothUserThetaCWidth;
    _bNearFieldActive = made._bNearFieldActive;
    _dNearFieldRadius = made._dNearFieldRadius;
    _dKameralichtstrom = made._dKameralichtstrom;
    pIni->vWriteFloat("Lvk", "Kameralichtstrom", _dKameralichtstrom);
    _vWriteCalculationKeys(pIni, "Lvk");
    if (sameGrid) {
      _vWriteIniData(pIni, "Lvk/Data");
      return;
    }
    pIni->vWriteString("Lvk", "Mc", _FormatNumber.format(_iMc));
    pIni->vWriteString("Lvk", "Dc", _FormatNumber.format(_dDc));
    pIni->vWriteString("Lvk", "Ng", _FormatNumber.format(_iNg));
    pIni->vWriteString("Lvk", "Dg", _FormatNumber.format(_dDg));
    // The indices of the rows and planes that hold data count on the new grid: those of the
    // text counted on the grid it had (a 2.5 degree LID kept ThetaEndPos 36 of a 5 degree one).
    vWriteValidRange(pIni, "Lvk");
    for (const char* a : {"Lvk/C", "Lvk/G"})
      if (pIni->bSectionExists(a)) pIni->vDeleteSection(a);
    _vWriteIniAngles(pIni, "Lvk");
  }
  QV_CATCH_TRACE("TLvkData::vWriteRecalculatedLid")
}

void TLvkData::vWriteValidRange(QVIniFile* pIni, const char* pcSection) {
  try {
    if (!pIni) throw qv::error(kErrParam, __FILE__, __LINE__, "No ini object");
    const std::string s = pcSection ? pcSection : "Lvk";
    vCalcValidLidRange();
    pIni->vWriteInteger(s, "PhiBegPos", _iPhiBegPos);
    pIni->vWriteInteger(s, "PhiEndPos", _iPhiEndPos);
    pIni->vWriteInteger(s, "ThetaBegPos", _iThetaBegPos);
    pIni->vWriteInteger(s, "ThetaEndPos", _iThetaEndPos);
  }
  QV_CATCH_TRACE("TLvkData::vWriteValidRange")
}

bool TLvkData::bGetPhotometerRadius(double* pdRadius) const {
  if (!(_dPhotometerRadius > 0)) return false;
  if (pdRadius) *pdRadius = _dPhotometerRadius;
  return true;
}

double TLvkData::dOperatingEfficiency(double lampFlux, double lidFlux, bool lampFluxGiven) {
  double v = 100;
  if (lampFluxGiven && lampFlux > 1e-6) v = std::min(100.0, lidFlux / lampFlux * 100.0);
  return v;
}

double TLvkData::dGetAbsoluteFactor() const {
  // Values per Basis lm (1000, or the flux itself for a LID whose values are absolute).
  const double perLumen = _dBasis > 0 ? 1 / _dBasis : 0.001;
  if (_dLampFluxSum > 0) return _dLampFluxSum * _dFluxRatio * perLumen;
  if (_dFileFlux > 0) return _dFileFlux * _dFluxRatio * perLumen;
  return _dFluxRatio * _dLichtstrom * perLumen;
}

double TLvkData::_dWrittenFactor() const {
  // The flux written beside the values is the one a reader takes them with (its file flux);
  // without one the lamps' flux, as dGetAbsoluteFactor has it.
  const double perLumen = _dBasis > 0 ? 1 / _dBasis : 0.001;
  if (_dLichtstrom > 0) return _dLichtstrom * perLumen;
  if (_dLampFluxSum > 0) return _dLampFluxSum * perLumen;
  return _dLichtstrom * perLumen;
}

TLvkData::TMaximum TLvkData::_maximum(bool asWritten) const {
  // Rows of gamma, then C planes; the first of equal ones wins (the maximum position), so a
  // reader of the table finds the same maximum at the same place, whatever position a file or
  // an earlier grid left. A table written now holds the numbers as the data section writes
  // them; a table that stays holds the values as read. Values that no longer fill the grid are
  // refused (index error), as every access is.
  TMaximum m;
  for (int g = 0; g < _iNg; ++g)
    for (int c = 0; c < _iMc; ++c) {
      double v = _vValues[_uIndex(c, g)];
      if (asWritten && !lvktext::bParseNumber(_FormatNumber.format(v), v)) v = 0;
      if (v > m.dValue) m = {v, c, g};
    }
  return m;
}

bool TLvkData::bHasValues() const {
  // A data section was read, or values were made in memory; a grid read without its data
  // section holds zeros only.
  return !_vValues.empty() && (_bValid || dGetMaxLichtstaerke() > 0);
}

double TLvkData::dGetStatedMaximum() const {
  if (!bHasValues()) return 0;
  return _maximum(false).dValue * _dWrittenFactor();
}

TLvkData::TMaximum TLvkData::_maximumWithAngles(bool asWritten) const {
  // The keys name its angles: a grid its angles no longer fill is refused (index error).
  if (_vCAngles.size() != static_cast<size_t>(std::max(_iMc, 0)) ||
      _vGammaAngles.size() != static_cast<size_t>(std::max(_iNg, 0)))
    throw qv::error(kErrIndex, __FILE__, __LINE__, "%s", "");
  return _maximum(asWritten);
}

namespace {
constexpr const char* kMaximumKeys[4] = {"Lichtstaerkemaximum", "MaxPosPhi", "MaxPosTheta", "MaxPosGamma"};
}  // namespace

std::array<double, 4> TLvkData::_maximumKeyValues(const TMaximum& m) const {
  const double gamma = _vGammaAngles[static_cast<size_t>(m.iG)];
  return {m.dValue * _dWrittenFactor(), _vCAngles[static_cast<size_t>(m.iC)], dThetaOfGamma(gamma), gamma};
}

void TLvkData::_vWriteMaximumKeys(QVIniFile* pIni, const std::string& s, bool asWritten) {
  const TMaximum m = _maximumWithAngles(asWritten);
  _iMaxPosC = m.iC;
  _iMaxPosG = m.iG;
  _vLog("TLvkData::_vWriteMaximumKeys(): Val: %lf, iPhIdx: %d, iThIdx: %d", m.dValue, m.iC, m.iG);
  const std::array<double, 4> values = _maximumKeyValues(m);
  for (size_t k = 0; k < values.size(); ++k) pIni->vWriteFloat(s, kMaximumKeys[k], values[k]);
}

void TLvkData::vWriteMaximum(QVIniFile* pIni, const char* pcSection) {
  try {
    _vLog("TLvkData::vWriteMaximum():");
    if (!pIni) throw qv::error(kErrParam, __FILE__, __LINE__, "No ini object");
    const std::string s = sectionName(pcSection);
    if (bHasValues()) {
      _vWriteMaximumKeys(pIni, s, false);
      return;
    }
    for (const char* key : kMaximumKeys)
      if (pIni->bValueExists(s, key)) pIni->vDeleteEntry(s, key);
  }
  QV_CATCH_TRACE("TLvkData::vWriteMaximum")
}

bool TLvkData::bMaximumWritten(QVIniFile* pIni, const char* pcSection) const {
  const std::string s = sectionName(pcSection);
  if (!bHasValues()) {
    for (const char* key : kMaximumKeys)
      if (pIni->bValueExists(s, key)) return false;
    return true;
  }
  const std::array<double, 4> due = _maximumKeyValues(_maximumWithAngles(false));
  for (size_t k = 0; k < due.size(); ++k) {
    double v;
    // To the digits a text editor keeps (15): a page that wrote it rounded wrote it right.
    if (!pIni->bValueExists(s, kMaximumKeys[k]) ||
        !lvktext::bParseNumber(pIni->sReadString(s, kMaximumKeys[k], ""), v) ||
        !(std::fabs(v - due[k]) <= 1e-12 * std::max(std::fabs(due[k]), 1.0)))
      return false;
  }
  return true;
}

// ---------------------------------------------------------------- file

void TLvkData::vWriteIni(QVIniFile* pIni, const char* pcSection, bool bWithData) {
  try {
    _vLog("TLvkData::vWriteIni():");
    if (!pIni) throw qv::error(kErrParam, __FILE__, __LINE__, "No ini object");
    if (auto* file = dynamic_cast<QVStdIniFile*>(pIni)) {
      // A file-backed ini saves at every write: a failure midway would leave the old
      // LID deleted and a new one marked valid without its values. The sections are
      // built in memory and the file is replaced once, whole.
      QVMemIniFile work(static_cast<const QVMemIniFile&>(*file));
      vWriteIni(&work, pcSection, bWithData);
      work.vOverwriteFile(file->cpGetFileName());
      static_cast<QVMemIniFile&>(*file) = work;
      return;
    }
    // Every number below is formatted locale-independently; no process-wide setting
    // is touched, so job threads may write LIDs at the same time.
    const std::string s = sectionName(pcSection);
    const std::string sC = s + "/C", sG = s + "/G", sData = s + "/Data";
    // The sub-sections are always cleared: stale rows left by an earlier writer would
    // otherwise sit in front of the appended ones and be read back instead.
    for (const std::string* name : {&s, &sC, &sG, &sData})
      if (pIni->bSectionExists(*name)) pIni->vDeleteSection(*name);

    auto fmt = [this](double v) { return _FormatNumber.format(v); };
    pIni->vWriteFloat(s, "Kameralichtstrom", _dKameralichtstrom);
    pIni->vWriteFloat(s, "Lichtstrom", _dLichtstrom);
    pIni->vWriteString(s, "Mc", fmt(_iMc));
    pIni->vWriteString(s, "Dc", fmt(_dDc));
    pIni->vWriteString(s, "Ng", fmt(_iNg));
    pIni->vWriteString(s, "Dg", fmt(_dDg));
    pIni->vWriteString(s, "Unit", lvktext::sNarrowToIni(_wsUnit));
    pIni->vWriteString(s, "Quantity", lvktext::sNarrowToIni(_wsQuantity));
    pIni->vWriteString(s, "QuantityEn", lvktext::sNarrowToIni(_wsQuantityEn));
    pIni->vWriteInteger(s, "ScanMode", _eScanMode);
    pIni->vWriteBool(s, "IsCameraMeasurement", _bIsCameraMeasurement);
    pIni->vWriteInteger(s, "PhiBegPos", _iPhiBegPos);
    pIni->vWriteInteger(s, "PhiEndPos", _iPhiEndPos);
    pIni->vWriteInteger(s, "ThetaBegPos", _iThetaBegPos);
    pIni->vWriteInteger(s, "ThetaEndPos", _iThetaEndPos);
    _vWriteCalculationKeys(pIni, s);
    pIni->vWriteString(s, "FormatRemark1",
                       TLanguage::TLanguageString(
                           "Die unter [Lvk/Data] abgelegten Lichtst\u00e4rken sind auf einen Gesamtlichtstrom "
                           "von 1 klm normiert.",
                           "The values of the section [Lvk/Data] are standardised to an overall luminous flux "
                           "of 1000 lm. "));
    pIni->vWriteString(s, "FormatRemark2",
                       TLanguage::TLanguageString(
                           "Um absolute Lichtst\u00e4rken zu errechnen, m\u00fcssen diese mit dem Faktor "
                           "'Lichtstrom' / 1000 multipliziert werden (Sektion [Lvk]).",
                           "To calculate absolute luminous intensities, the values have to be multiplied by "
                           "the factor 'Lichtstrom' / 1000 (section [Lvk])."));
    if (!bWithData || _vValues.empty()) return;

    _vWriteMaximumKeys(pIni, s, true);
    _vWriteIniAngles(pIni, s.c_str());
  }
  QV_CATCH_TRACE("TLvkData::vWriteIni")
}

void TLvkData::vWriteKameraLichtstrom(QVIniFile* pIni, const char* pcSection, double dFlux) {
  try {
    if (!pIni) throw qv::error(kErrParam, __FILE__, __LINE__, "No ini object");
    pIni->vWriteFloat(sectionName(pcSection), "Kameralichtstrom", dFlux > 0 ? dFlux : _dKameralichtstrom);
  }
  QV_CATCH_TRACE("TLvkData::vWriteKameraLichtstrom")
}

void TLvkData::vWriteValues(QVIniFile* pIni, const char* pcSection) {
  try {
    _vLog("TLvkData::vWriteValues():");
    if (!pIni) throw qv::error(kErrParam, __FILE__, __LINE__, "No ini object");
    const std::string s = sectionName(pcSection);
    _vWriteMaximumKeys(pIni, s, true);
    _vWriteIniData(pIni, (s + "/Data").c_str());
  }
  QV_CATCH_TRACE("TLvkData::vWriteValues")
}

void TLvkData::_vWriteIniAngles(QVIniFile* pIni, const char* pcSection) {
  try {
    const std::string s = sectionName(pcSection);
    for (const auto& [name, angles] : {std::pair{s + "/C", &_vCAngles}, std::pair{s + "/G", &_vGammaAngles}}) {
      TBlockWriter w(pIni, name);
      for (size_t i = 0; i < angles->size(); ++i) w.vWrite(std::to_string(i), _FormatNumber.format((*angles)[i]));
      w.vFinish();
    }
    _vWriteIniData(pIni, (s + "/Data").c_str());
  }
  QV_CATCH_TRACE("TLvkData::_vWriteIniAngles")
}

void TLvkData::_vWriteIniData(QVIniFile* pIni, const char* pcDataSection) {
  try {
    const std::string sData = pcDataSection ? std::string(pcDataSection) : std::string("Lvk/Data");
    // Rows of an earlier grid must not stay in front of the new ones (a reader by
    // position would take them): the section is written anew.
    if (pIni->bSectionExists(sData)) pIni->vDeleteSection(sData);
    pIni->vWriteFloat(sData, "Basis", _dBasis);
    TBlockWriter w(pIni, sData);
    const size_t ng = _vGammaAngles.size();
    std::string row;
    row.reserve(16 * ng + 16);
    for (size_t i = 0; i < _vCAngles.size(); ++i) {
      row.clear();
      for (size_t j = 0; j < ng; ++j) {
        row += _FormatNumber.format(_vValues[i * ng + j]);
        row += ' ';
      }
      w.vWrite(std::to_string(i), row);
      if (i % 10 == 0) processMessages();
    }
    w.vFinish();
  }
  QV_CATCH_TRACE("TLvkData::_vWriteIniData")
}

// Refuses the grid of the LID that ini holds: what is wrong, behind the name of its file.
[[noreturn]] static void vRefuseGrid(const QVIniFile& ini, int line, const std::string& what) {
  const std::string file = ini.sGetFileName();
  const std::string where =
      file.empty() ? std::string() : qv::format(langtext::L("Datei '%s': ", "File '%s': "), file.c_str());
  throw qv::error(TLvkData::kErrParam, __FILE__, line, "%s%s", where.c_str(), what.c_str());
}

// A LID with values must have a grid they can stand on: at least one C plane and one gamma
// angle. Otherwise the message names the file, the section and key, and why (a view would fail
// later without a word of the reason).
static void vCheckGridNotEmpty(const QVIniFile& ini, const std::string& s, int mc, int ng) {
  using langtext::L;
  if (mc >= 1 && ng >= 1) return;
  const bool planes = mc < 1;
  vRefuseGrid(ini, __LINE__,
              qv::format(planes ? L("Sektion [%s], Schlüssel Mc=%d: eine Lichtstärkeverteilung braucht mindestens "
                                    "eine C-Ebene",
                                    "section [%s], key Mc=%d: a luminous intensity distribution needs at least one "
                                    "C plane")
                                : L("Sektion [%s], Schlüssel Ng=%d: eine Lichtstärkeverteilung braucht mindestens "
                                    "einen Gammawinkel",
                                    "section [%s], key Ng=%d: a luminous intensity distribution needs at least "
                                    "one gamma angle"),
                         s.c_str(), planes ? mc : ng));
}

// A LID read from a file must have its angles ascending on each axis. Otherwise the message
// names the file, the section and key, and why.
static void vCheckReadGrid(const QVIniFile& ini, const std::string& s, const std::vector<double>& c,
                           const std::vector<double>& g) {
  using langtext::L;
  for (const auto& [axis, angles, de, en] :
       {std::tuple{s + "/C", &c, "C-Winkel", "C angle"}, std::tuple{s + "/G", &g, "Gammawinkel", "gamma angle"}}) {
    for (size_t i = 1; i < angles->size(); ++i) {
      if ((*angles)[i] > (*angles)[i - 1]) continue;
      const std::string v = TFormatNumber(6).format((*angles)[i]);
      const std::string before = TFormatNumber(6).format((*angles)[i - 1]);
      vRefuseGrid(ini, __LINE__,
                  qv::format(L("Sektion [%s], Schlüssel %zu: der %s %s folgt auf %s; die Winkel müssen aufsteigen",
                               "section [%s], key %zu: the %s %s follows %s; the angles must ascend"),
                             axis.c_str(), i, L(de, en), v.c_str(), before.c_str()));
    }
  }
}

// What the data section of a LID holds for its grid: its rows (an entry "%d" per C plane
// below mc) and the values of its longest row (blank- or tab-separated tokens, as the reader
// takes them). Rows are counted by their keys; the values of a row are counted only up to ng
// and no row is read once one holds them all, so a large file costs one pass at most.
struct TGridHeld {
  size_t rows = 0, values = 0;
};
static TGridHeld gridHeld(const QVIniFile& ini, const std::string& data, int mc, int ng) {
  TGridHeld held;
  std::unordered_set<int> rows;
  const size_t wanted = static_cast<size_t>(std::max(ng, 0));
  auto take = [&](const std::string& key, const std::string& value) {
    const auto idx = qv::parseInteger(key);
    if (!idx || *idx < 0 || *idx >= mc || std::to_string(*idx) != key) return;
    if (!rows.insert(static_cast<int>(*idx)).second || held.values >= wanted) return;
    size_t n = 0;
    for (size_t i = 0; i < value.size() && n < wanted;) {
      while (i < value.size() && (value[i] == ' ' || value[i] == '\t')) ++i;
      if (i == value.size()) break;
      ++n;
      while (i < value.size() && value[i] != ' ' && value[i] != '\t') ++i;
    }
    held.values = std::max(held.values, n);
  };
  if (auto* mem = dynamic_cast<const QVMemIniFile*>(&ini)) {
    const int index = mem->iGetSectionIndex(data);
    if (index >= 0)
      for (const auto& e : mem->rGetSections()[static_cast<size_t>(index)].entries) take(e.key, e.value);
  } else {
    std::vector<std::string> keys;
    ini.vReadSection(data, keys);
    for (const std::string& k : keys) take(k, ini.sReadString(data, k, ""));
  }
  held.rows = rows.size();
  return held;
}

// The lines with text and their bytes of an ini text as its file holds them (section lines,
// entries, notes; blank lines are none).
static void vCountIniText(const QVIniFile& ini, size_t& lines, size_t& bytes) {
  lines = bytes = 0;
  if (auto* mem = dynamic_cast<const QVMemIniFile*>(&ini)) {
    const size_t eol = mem->rGetTextForm().crlf ? 2 : 1;
    for (const std::string& l : mem->rGetPreamble()) ++lines, bytes += l.size() + eol;
    for (const QVMemIniFile::TSection& s : mem->rGetSections()) {
      lines += 1 + s.entries.size() + s.notes.size();
      bytes += s.name.size() + s.tail.size() + 2 + eol;
      for (const auto& e : s.entries) bytes += e.key.size() + e.value.size() + 1 + eol;
      for (const auto& n : s.notes) bytes += n.text.size() + eol;
    }
    return;
  }
  std::vector<std::string> sections, keys;
  ini.vReadSections(sections);
  for (const std::string& s : sections) {
    ini.vReadSection(s, keys);
    lines += 1 + keys.size();
    bytes += s.size() + 4;
    for (const std::string& k : keys) bytes += k.size() + ini.sReadString(s, k, "").size() + 3;
  }
}

// A grid stated in a file must be what the file holds: a row of values in its data section
// per C plane, and as many gamma angles as its longest row has values (shorter rows read
// their missing values as 0). Checked before anything is allocated: a few kilobytes stating
// thousands of planes of thousands of angles are refused at once instead of taking seconds
// and hundreds of megabytes. A LID without a data section (or with an empty one) holds no
// values to measure by: its grid must fit the file's lines (one per C plane) and bytes (one
// per gamma angle).
static void vCheckGridHeld(const QVIniFile& ini, const std::string& s, int mc, int ng) {
  using langtext::L;
  if (mc < 0 || ng < 0 || static_cast<int64_t>(mc) * ng > TLvkData::kMaxCells)
    vRefuseGrid(ini, __LINE__,
                qv::format(L("Sektion [%s], Schlüssel Mc=%d und Ng=%d: ungültige Größe des LVK-Rasters",
                             "section [%s], keys Mc=%d and Ng=%d: invalid LID grid size"),
                           s.c_str(), mc, ng));
  const std::string data = s + "/Data";
  const bool withData = ini.bSectionExists(data);
  if (withData) vCheckGridNotEmpty(ini, s, mc, ng);
  const TGridHeld held = withData ? gridHeld(ini, data, mc, ng) : TGridHeld{};
  // A data section without a row holds no values, as a LID without one: it reads, and the
  // windows say that it holds none.
  if (held.rows > 0) {
    if (held.rows < static_cast<size_t>(mc))
      vRefuseGrid(ini, __LINE__,
                  qv::format(held.rows == 1 ? L("Sektion [%s], Schlüssel Mc=%d: so viele C-Ebenen enthält die Datei "
                                                "nicht, ihre Sektion [%s] hat nur %zu Zeile",
                                                "section [%s], key Mc=%d: the file does not hold that many C planes, "
                                                "its section [%s] has only %zu row")
                                            : L("Sektion [%s], Schlüssel Mc=%d: so viele C-Ebenen enthält die Datei "
                                                "nicht, ihre Sektion [%s] hat nur %zu Zeilen",
                                                "section [%s], key Mc=%d: the file does not hold that many C planes, "
                                                "its section [%s] has only %zu rows"),
                             s.c_str(), mc, data.c_str(), held.rows));
    if (held.values < static_cast<size_t>(ng))
      vRefuseGrid(ini, __LINE__,
                  qv::format(held.values == 1
                                 ? L("Sektion [%s], Schlüssel Ng=%d: so viele Gammawinkel enthält die Datei nicht, "
                                     "die längste Zeile ihrer Sektion [%s] hat nur %zu Wert",
                                     "section [%s], key Ng=%d: the file does not hold that many gamma angles, the "
                                     "longest row of its section [%s] has only %zu value")
                                 : L("Sektion [%s], Schlüssel Ng=%d: so viele Gammawinkel enthält die Datei nicht, "
                                     "die längste Zeile ihrer Sektion [%s] hat nur %zu Werte",
                                     "section [%s], key Ng=%d: the file does not hold that many gamma angles, the "
                                     "longest row of its section [%s] has only %zu values"),
                             s.c_str(), ng, data.c_str(), held.values));
    return;
  }
  size_t lines = 0, bytes = 0;
  vCountIniText(ini, lines, bytes);
  const bool planes = static_cast<size_t>(mc) > lines;
  if (planes || static_cast<size_t>(ng) > bytes)
    vRefuseGrid(ini, __LINE__,
                qv::format(planes ? L("Sektion [%s], Schlüssel Mc=%d: so viele C-Ebenen kann die Datei nicht "
                                      "enthalten, sie enthält nur %zu Zeilen",
                                      "section [%s], key Mc=%d: the file cannot hold that many C planes, it holds "
                                      "only %zu lines")
                                  : L("Sektion [%s], Schlüssel Ng=%d: so viele Gammawinkel kann die Datei nicht "
                                      "enthalten, sie enthält nur %zu Bytes",
                                      "section [%s], key Ng=%d: the file cannot hold that many gamma angles, it "
                                      "holds only %zu bytes"),
                           s.c_str(), planes ? mc : ng, planes ? lines : bytes));
}

void TLvkData::vReadIni(QVIniFile* pIni, const char* pcSection) {
  try {
    _vLog("TLvkData::vReadIni():");
    if (!pIni) throw qv::error(kErrParam, __FILE__, __LINE__, "No ini object");
    const std::string s = sectionName(pcSection);
    _bValid = false;
    const bool bHasSection = pIni->bSectionExists(s);
    int mc = 0, ng = 0;
    double dc = 0, dg = 0;
    if (bHasSection) {
      // Every number that scales, sizes or places the values is refused, naming its key, when
      // it is not finite or lies outside what its use allows (a flux of nan made every value nan).
      _dLichtstrom = qv::dReadIniNumber(*pIni, s, "Lichtstrom", 0, 0, kMaxNumber);
      mc = pIni->iReadInteger(s, "Mc", 0);
      dc = qv::dReadIniNumber(*pIni, s, "Dc", 0, 0, 360);
      ng = pIni->iReadInteger(s, "Ng", 0);
      dg = qv::dReadIniNumber(*pIni, s, "Dg", 0, 0, 180);
      // A damaged file must not size the grid: sizes are checked before anything is allocated.
      vCheckGridHeld(*pIni, s, mc, ng);
      _wsUnit = lvktext::wsWidenFromIni(pIni->sReadString(s, "Unit", "cd"));
      _wsQuantity = lvktext::wsWidenFromIni(pIni->sReadString(s, "Quantity", "Lichtst\u00e4rke"));
      _wsQuantityEn = lvktext::wsWidenFromIni(pIni->sReadString(s, "QuantityEn", "luminous intensity"));
      _eScanMode = static_cast<uint8_t>(pIni->iReadInteger(s, "ScanMode", 1) & 0xFF);
      _bIsCameraMeasurement = pIni->bReadBool(s, "IsCameraMeasurement", true);
      _iPhiBegPos = pIni->iReadInteger(s, "PhiBegPos", 0);
      _iPhiEndPos = pIni->iReadInteger(s, "PhiEndPos", mc - 1);
      _iThetaBegPos = pIni->iReadInteger(s, "ThetaBegPos", 0);
      _iThetaEndPos = pIni->iReadInteger(s, "ThetaEndPos", ng - 1);
      _bSmoothDefault = pIni->bReadBool(s, "SmoothDefault", _bSmoothDefault);
      _dSmoothDefaultSigma = qv::dReadIniNumber(*pIni, s, "SmoothDefaultSigma", _dSmoothDefaultSigma, 0, kMaxNumber);
      _bSmoothUser = pIni->bReadBool(s, "SmoothUser", _bSmoothUser);
      _iSmoothUserPhiCWidth = pIni->iReadInteger(s, "SmoothUserPhiCWidth", 3);
      _iSmoothUserThetaCWidth = pIni->iReadInteger(s, "SmoothUserThetaCWidth", 3);
      _bNearFieldActive = pIni->bReadBool(s, "NearFieldActive", _bNearFieldActive);
      _dNearFieldRadius = qv::dReadIniNumber(*pIni, s, "NearFieldRadius", _dNearFieldRadius, 0, kMaxNumber);
      _dFileFlux = _dLichtstrom;
      _dLampFluxSum = 0;
      const int nLamps = pIni->iReadInteger("Lampe", "Anzahl", 0);
      if (nLamps > 0) {
        // The keys "Lichtstrom0" .. "Lichtstrom<n-1>" that are there: walking the
        // section's keys costs nothing even when a damaged count is huge.
        std::vector<std::string> keys;
        pIni->vReadSection("Lampe", keys);
        std::vector<int> seen;
        for (const std::string& key : keys) {
          if (key.size() <= 10 || !qv::iequals(std::string_view(key).substr(0, 10), "Lichtstrom")) continue;
          const std::string digits = key.substr(10);
          auto idx = qv::parseInteger(digits);
          if (!idx || *idx < 0 || *idx >= nLamps || std::to_string(*idx) != digits) continue;
          if (std::find(seen.begin(), seen.end(), static_cast<int>(*idx)) != seen.end()) continue;
          seen.push_back(static_cast<int>(*idx));
          _dLampFluxSum += qv::dReadIniNumber(*pIni, "Lampe", key, 0, 0, kMaxNumber);
        }
      }
      // Only a flux the file states has a ratio to the lamps'; without one the values stay per
      // 1000 lm of the lamps (a ratio of 0 would make every intensity 0).
      _dFluxRatio = _dLampFluxSum > 0 && _dFileFlux > 0 ? _dFileFlux / _dLampFluxSum : 1;
      _dKameralichtstrom = qv::dReadIniNumber(*pIni, s, "Kameralichtstrom", _dFileFlux, 0, kMaxNumber);
      _dPhotometerRadius = qv::dReadIniNumber(*pIni, "Photometer", "Radius", _dPhotometerRadius, 0, kMaxNumber);
    }
    _vGammaAngles.clear();
    vInitWinkelCEbenen(mc, dc);
    vInitAnzahlLichtstaerken(ng, dg);
    _vReadIniAngles(pIni, s.c_str());
    if (bHasSection && pIni->bSectionExists(s + "/Data")) vCheckReadGrid(*pIni, s, _vCAngles, _vGammaAngles);

    _iMaxPosC = _iMaxPosG = -1;
    if (!bHasSection) return;
    if (pIni->bValueExists(s, "MaxPosPhi") && pIni->bValueExists(s, "MaxPosTheta")) {
      double phi = qv::dReadIniNumber(*pIni, s, "MaxPosPhi", 0, -kAnyFinite, kAnyFinite);
      double theta = qv::dReadIniNumber(*pIni, s, "MaxPosTheta", 180, -kAnyFinite, kAnyFinite);
      double g = dGammaOfTheta(theta);
      auto countNotAbove = [](const std::vector<double>& v, double x) {
        return static_cast<int>(std::upper_bound(v.begin(), v.end(), x) - v.begin()) - 1;
      };
      int iC = countNotAbove(_vCAngles, phi);
      int iG = countNotAbove(_vGammaAngles, g);
      double factor = dGetAbsoluteFactor();
      double a = dGetLichtstaerke(iC, iG) * factor;
      // Older writers stored the gamma angle itself under "MaxPosTheta": try that reading too,
      // where it lies on the grid (gamma angles need not start at 0).
      int iG2 = countNotAbove(_vGammaAngles, theta);
      double b = iG2 >= 0 ? dGetLichtstaerke(iC, iG2) * factor : 0.0;
      double kept = a;
      if (b > a) {
        iG = iG2;
        kept = b;
      }
      if (kept < 1e-6) {
        _vCalcIMaxPosition();
      } else {
        _iMaxPosC = iC;
        _iMaxPosG = iG;
      }
    } else {
      _vCalcIMaxPosition();
    }
  }
  QV_CATCH_TRACE("TLvkData::vReadIni")
}

void TLvkData::_vReadIniAngles(QVIniFile* pIni, const char* pcSection) {
  try {
    const std::string s = sectionName(pcSection);
    for (const auto& [name, angles] : {std::pair{s + "/C", &_vCAngles}, std::pair{s + "/G", &_vGammaAngles}}) {
      if (!pIni->bSectionExists(name)) continue;
      TBlockReader r(pIni, name);
      std::string text;
      for (size_t i = 0; i < angles->size(); ++i) {
        double v;
        if (r.bRead(static_cast<int>(i), static_cast<int>(i), text) && lvktext::bParseNumber(text, v)) {
          qv::vCheckIniNumber(*pIni, name, std::to_string(i), text, v, -kAnyFinite, kAnyFinite);
          (*angles)[i] = v;
        }
      }
    }
    _vReadIniData(pIni, (s + "/Data").c_str());
  }
  QV_CATCH_TRACE("TLvkData::_vReadIniAngles")
}

void TLvkData::_vReadIniData(QVIniFile* pIni, const char* pcDataSection) {
  try {
    const std::string sData = pcDataSection ? std::string(pcDataSection) : std::string("Lvk/Data");
    if (!pIni->bSectionExists(sData)) {
      vClearLichtstaerke();
      return;
    }
    _dBasis = qv::dReadIniNumber(*pIni, sData, "Basis", _dBasis, 0, kMaxNumber);
    TBlockReader r(pIni, sData);
    const size_t mc = _vCAngles.size(), ng = _vGammaAngles.size();
    _vValues.assign(mc * ng, 0.0);
    std::string row;
    for (size_t i = 0; i < mc; ++i) {
      if (r.bRead(static_cast<int>(i), static_cast<int>(i) + 1, row)) {
        const char* p = row.data();
        const char* end = p + row.size();
        for (size_t j = 0; j < ng; ++j) {
          double v = 0;
          const char* q = p;
          if (!lvktext::bParseNumber(q, end, v)) v = 0;
          if (!(std::fabs(v) <= kMaxNumber)) {  // not finite, or beyond single precision
            const char* t = p;
            while (t < end && (*t == ' ' || *t == '\t')) ++t;
            qv::vCheckIniNumber(*pIni, sData, std::to_string(i), std::string_view(t, size_t(q - t)), v, -kMaxNumber,
                                kMaxNumber);
          }
          _vValues[i * ng + j] = v;
          // Skip to the next token: blanks and tabs, then the token itself, so a token
          // that is no number counts as 0 and the next one goes to the next gamma index.
          while (p < end && (*p == ' ' || *p == '\t')) ++p;
          while (p < end && *p != ' ' && *p != '\t') ++p;
        }
      }
      if (i % 10 == 0) processMessages();
    }
    _bValid = true;
  }
  QV_CATCH_TRACE("TLvkData::_vReadIniData")
}

bool bAnglesOnSteps(const std::vector<double>& angles, double step) {
  for (size_t i = 0; i < angles.size(); ++i)
    if (std::fabs(angles[i] - double(i) * step) > 1e-6) return false;
  return true;
}

}  // namespace Gyra
