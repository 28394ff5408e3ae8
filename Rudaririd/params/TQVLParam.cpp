#include "TQVLParam.h"

#include <cmath>

#include "FileTarget.h"
#include "ParamCheck.h"
#include "ParamText.h"
#include "TGyra530Config.h"
#include "TLanguage.h"
#include "qvexception.h"

namespace {
constexpr const char* kQVLParamSource = "TQVLParam";
constexpr uint32_t kQVLParamBadParam = 0x5100000;
constexpr const char* kNearFieldDe = "Der Nahfeldradius";
constexpr const char* kNearFieldEn = "The near-field radius";
constexpr rayparams::TAllowed kPhiWidth{"Filterweite Phi", "Convolution width Phi", "0 oder mehr", "0 or more"};
constexpr rayparams::TAllowed kThetaWidth{"Filterweite Theta", "Convolution width Theta", "0 oder mehr", "0 or more"};

// Index of the nearest entry; a tie goes to the smaller entry.
int nearestIndex(const double* table, double a) {
  int best = 0;
  double bestDist = a - table[0];
  for (int i = 1; i < TQVLParam::kAngleCount; ++i) {
    if (std::fabs(a - table[i]) < std::fabs(bestDist)) {
      best = i;
      bestDist = a - table[i];
    }
  }
  return best;
}

// Steps are compared with this tolerance: the header keeps them as text of a few digits.
constexpr double kStepTolerance = 1e-6;

bool finer(double step, double scanStep) {
  return scanStep > 0 && std::isfinite(scanStep) && step < scanStep - kStepTolerance;
}

double propose(const double* table, double stored, double scanStep) {
  if (!finer(stored, scanStep)) return stored;
  for (int i = 0; i < TQVLParam::kAngleCount; ++i)
    if (!finer(table[i], scanStep)) return table[i];
  return table[TQVLParam::kAngleCount - 1];
}

double next(const double* table, int i) { return table[i + 1 < TQVLParam::kAngleCount ? i + 1 : i]; }
double prev(const double* table, int i) { return table[i > 0 ? i - 1 : 0]; }

// A radius must be a number above zero; the message names the radius and, where it is one,
// its key (and section) with the value as given.
void checkRadius(double r, const char* de, const char* en, const char* key = nullptr, const std::string& section = {}) {
  if (r > 0.0) return;
  using langtext::L;
  const std::string what = qv::format(L("%s muss größer als null sein", "%s must be greater than zero"), L(de, en));
  std::string where = qv::format("%g", r);
  if (key) where = std::string(key) + "=" + where;
  if (key && !section.empty())
    where = qv::format(L("Sektion [%s], Schlüssel %s", "section [%s], key %s"), section.c_str(), where.c_str());
  throw qv::error(kQVLParamBadParam, kQVLParamSource, __LINE__, "%s (%s)", what.c_str(), where.c_str());
}
}  // namespace

const double TQVLParam::kSensibleAngles[kAngleCount] = {
    0.1, 0.12, 0.15, 0.18, 0.2, 0.25, 0.3, 0.4, 0.45, 0.5, 0.6, 0.75, 0.8, 0.9, 1, 1.2, 1.25, 1.5, 1.8,
    2,   2.5,  3,    3.6,  4,   4.5,  5,   6,   7.5,  9,   10,  12,   15,  18,  20,  30,  36,   45,  90};
const double TQVLParam::kAllowedAngles[kAngleCount] = {
    0.1, 0.12, 0.15, 0.16, 0.18, 0.2, 0.225, 0.24, 0.25, 0.3, 0.36, 0.4, 0.45, 0.48, 0.5, 0.6, 0.72, 0.75, 0.8,
    0.9, 1,    1.2,  1.25, 1.44, 1.5, 1.8,   2,    2.25, 2.4, 2.5,  3,   3.6,  3.75, 4,   4.5, 5,    6,    7.2};

TQVLParam::~TQVLParam() = default;

int TQVLParam::_iSensibleAngleGetNearest(double a) { return nearestIndex(kSensibleAngles, a); }
int TQVLParam::_iAllowedAngleGetNearest(double a) { return nearestIndex(kAllowedAngles, a); }
double TQVLParam::dSensibleAngleGetNearest(double a) { return kSensibleAngles[_iSensibleAngleGetNearest(a)]; }
double TQVLParam::dSensibleAngleGetNext(double a) { return next(kSensibleAngles, _iSensibleAngleGetNearest(a)); }
double TQVLParam::dSensibleAngleGetPrev(double a) { return prev(kSensibleAngles, _iSensibleAngleGetNearest(a)); }
double TQVLParam::dAllowedAngleGetNearest(double a) { return kAllowedAngles[_iAllowedAngleGetNearest(a)]; }
double TQVLParam::dAllowedAngleGetNext(double a) { return next(kAllowedAngles, _iAllowedAngleGetNearest(a)); }
double TQVLParam::dAllowedAngleGetPrev(double a) { return prev(kAllowedAngles, _iAllowedAngleGetNearest(a)); }

double TQVLParam::dProposeDc(double stored, double scanStep) {
  return propose(kSensibleAngles, dSensibleAngleGetNearest(stored), scanStep);
}
double TQVLParam::dProposeDg(double stored, double scanStep) {
  return propose(kAllowedAngles, dAllowedAngleGetNearest(stored), scanStep);
}
bool TQVLParam::bFinerThanScan(double step, double scanStep) { return finer(step, scanStep); }

void TQVLParam::vSetDc(double dc) {
  try {
    _dDc = dSensibleAngleGetNearest(dc);
  }
  QV_CATCH_TRACE("TQVLParam::vSetDc")
}

void TQVLParam::vSetDg(double dg) {
  try {
    _dDg = dAllowedAngleGetNearest(dg);
  }
  QV_CATCH_TRACE("TQVLParam::vSetDg")
}

void TQVLParam::vSetParam(double dc, double dg, bool smoothUser, int phiWidth, int thetaWidth) {
  try {
    vSetDc(dc);
    vSetDg(dg);
    vSetSmoothParam(smoothUser, phiWidth, thetaWidth);
  }
  QV_CATCH_TRACE("TQVLParam::vSetParam")
}

int TQVLParam::iGetMc() const { return static_cast<int>(360.0 / _dDc + 0.5); }
int TQVLParam::iGetNg() const { return static_cast<int>(180.0 / _dDg + 1.0 + 0.5); }

void TQVLParam::vSetSmoothParam(bool user, int phiWidth, int thetaWidth) {
  if (phiWidth < 0)
    throw rayparams::errNotAllowed(kQVLParamSource, __LINE__, "iSmoothPhiCWidth", kPhiWidth, phiWidth);
  if (thetaWidth < 0)
    throw rayparams::errNotAllowed(kQVLParamSource, __LINE__, "iSmoothThetaCWidth", kThetaWidth, thetaWidth);
  _bSmoothUser = user;
  _iSmoothPhiCWidth = phiWidth;
  _iSmoothThetaCWidth = thetaWidth;
}

void TQVLParam::vGetSmoothParam(bool& user, int& phiWidth, int& thetaWidth) const {
  user = _bSmoothUser;
  phiWidth = _iSmoothPhiCWidth;
  thetaWidth = _iSmoothThetaCWidth;
}

void TQVLParam::vSetNearFieldParam(bool active, double radius) {
  checkRadius(radius, kNearFieldDe, kNearFieldEn, "NearFieldRadius");
  _bNearFieldActive = active;
  _dNearFieldRadius = radius;
}

bool TQVLParam::bGetNearFieldParam(double* radius) const {
  if (radius) *radius = _dNearFieldRadius;
  return _bNearFieldActive;
}

void TQVLParam::vSetCameraRadius(double r) {
  checkRadius(r, "Der Kameraradius", "The camera radius");
  _dCameraRadius = r;
}

void TQVLParam::vSetPhotometerRadius(double r) {
  checkRadius(r, "Der Photometerradius", "The photometer radius");
  _dPhotometerRadius = r;
}

void TQVLParam::vSetPhotometerRadiusGeometrical(double r) {
  checkRadius(r, "Der geometrische Photometerradius", "The geometrical photometer radius");
  _dPhotometerRadiusGeometrical = r;
}

namespace {
std::string sectionName(const char* section) {
  if (!section || !*section) return "QVLParam";
  return std::string(section) + "/QVLParam";
}
}  // namespace

void TQVLParam::vReadIni(QVIniFile* ini, const char* section) {
  try {
    TGyra530Config& cfg = getGyraGlobalConfig();
    const std::string sec = sectionName(section);
    vSetDc(cfg.dCommonReadFloat(sec, "Dc", _dDc, false, ini));
    vSetDg(cfg.dCommonReadFloat(sec, "Dg", _dDg, false, ini));
    const bool user = cfg.bCommonReadBool(sec, "SmoothUser", _bSmoothUser, false, ini);
    const int theta = cfg.lCommonReadLong(sec, "SmoothThetaCWidth", _iSmoothThetaCWidth, false, ini);
    const int phi = cfg.lCommonReadLong(sec, "SmoothPhiCWidth", _iSmoothPhiCWidth, false, ini);
    vSetSmoothParam(user, phi, theta);
    const bool nearField = cfg.bCommonReadBool(sec, "NearFieldActive", _bNearFieldActive, false, ini);
    const double radius = cfg.dCommonReadFloat(sec, "NearFieldRadius", _dNearFieldRadius, false, ini);
    checkRadius(radius, kNearFieldDe, kNearFieldEn, "NearFieldRadius", sec);
    vSetNearFieldParam(nearField, radius);
  }
  QV_CATCH_TRACE("TQVLParam::vReadIni")
}

void TQVLParam::vWriteIni(QVIniFile* ini, const char* section) {
  try {
    TGyra530Config& cfg = getGyraGlobalConfig();
    const std::string sec = sectionName(section);
    cfg.CommonWriteFloat(sec, "Dc", _dDc, false, ini);
    cfg.CommonWriteFloat(sec, "Dg", _dDg, false, ini);
    cfg.CommonWriteBool(sec, "SmoothUser", _bSmoothUser, false, ini);
    cfg.CommonWriteLong(sec, "SmoothPhiCWidth", _iSmoothPhiCWidth, false, ini);
    cfg.CommonWriteLong(sec, "SmoothThetaCWidth", _iSmoothThetaCWidth, false, ini);
    cfg.CommonWriteBool(sec, "NearFieldActive", _bNearFieldActive, false, ini);
    cfg.CommonWriteFloat(sec, "NearFieldRadius", _dNearFieldRadius, false, ini);
  }
  QV_CATCH_TRACE("TQVLParam::vWriteIni")
}

void TQVLParam::vWriteJobProtocolInfo(std::string* text) {
  if (!text) throw qv::error(kQVLParamBadParam, kQVLParamSource, __LINE__, "Protocol info pointer");
  const std::string on = TLanguage::TLanguageString("An", "On");
  const std::string off = TLanguage::TLanguageString("Aus", "Off");
  std::string& s = *text;
  s = "Parameter - QVL\n----------------\n";
  s += "Dc: " + rayparams::sFixed(_dDc, 2) + "\n";
  s += "Mc: " + std::to_string(iGetMc()) + "\n";
  s += "Dg: " + rayparams::sFixed(_dDg, 2) + "\n";
  s += "Ng: " + std::to_string(iGetNg()) + "\n";
  s += "Smooth: " + (_bSmoothUser ? on : off) + "\n";
  s += "SmoothPhiWidth: " + std::to_string(_iSmoothPhiCWidth) + "\n";
  s += "SmoothThetaWidth: " + std::to_string(_iSmoothThetaCWidth) + "\n";
  s += "Nearfield: " + (_bNearFieldActive ? on : off) + "\n";
  s += "NearfieldRadius: " + rayparams::sFixed(_dNearFieldRadius, 2) + "\n";
}

void TQVLParam::vWriteJobProtocolInfo(std::FILE* file) {
  try {
    std::string text;
    vWriteJobProtocolInfo(&text);
    qv::vWriteProtocolBlock(file, text);
  }
  QV_CATCH_TRACE("TQVLParam::vWriteJobProtocolInfo")
}

std::string TQVLParam::sGetJobProtocolInfo() {
  std::string text;
  vWriteJobProtocolInfo(&text);
  return text;
}
