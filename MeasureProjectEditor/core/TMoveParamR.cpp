/*
 * Loads and saves the movement and the measurement kind of an entry as two ini sections, and words
 * them for captions and file names. Both readers hand the config object the record's present value
 * as the default for an absent key. The movement reader resets its record first, so absent keys
 * end at fixed defaults, while the kind reader resets nothing, so they keep what the caller had
 * set. Reader and writer of a record must agree on section and key names. The text builders only
 * look at the stored values, so they describe whatever was read or defaulted last.
 */
#include "TMoveParamR.h"

#include "TextCodec.h"

#include "MeasureIni.h"
#include "TGyra530Config.h"
#include "TLanguage.h"
#include "TProgramInfo.h"
#include "qvexception.h"

using measureproject::sectionName;

namespace {
// Numbers of captions and file names use "." whatever the locale is.
std::string num(double v, int decimals) { return qv::formatFixed(v, decimals); }
// A caption number: a decimal comma becomes a point. Only the numbers go through it, so the
// caption's own separators (", ") stay.
std::string captionNum(double v, int decimals) {
  std::string s = num(v, decimals);
  modKomma(s);
  return s;
}
}  // namespace

// Runs from the constructor and at the start of each vReadIni. It leaves _bSupplementMeasure
// alone, so an entry marked as supplementary stays so when its movement is read afterwards.
void TMoveParamR::_vSetDefaultValues() {
  _iDriveMode = 8;
  _dMinPhi = 0.0;
  _dMaxPhi = 180.0;
  _dDeltaPhi = _dDeltaPhi2 = 2.5;
  _dMinTheta = 0.0;
  _dMaxTheta = 360.0;
  _dDeltaTheta = _dDeltaTheta2 = 2.5;
  _bCamLid2Active = false;
  _bPhotometerPoleMonitoring = false;
}

void TMoveParamR::vReadIni(QVIniFile* ini, const char* prefix, const char* name) {
  try {
    const std::string s = sectionName(prefix, name, "MoveParam");
    // Without this reset a record read a second time would keep numbers of the earlier section
    // wherever the new one lacks a key.
    _vSetDefaultValues();
    TGyra530Config& cfg = getGyraGlobalConfig();
    _iDriveMode = cfg.lConfigReadLong(s, "DriveMode", _iDriveMode, false, ini);
    _dMinPhi = cfg.dConfigReadFloat(s, "MinPhi", _dMinPhi, false, ini);
    _dMaxPhi = cfg.dConfigReadFloat(s, "MaxPhi", _dMaxPhi, false, ini);
    _dDeltaPhi = cfg.dConfigReadFloat(s, "DeltaPhi", _dDeltaPhi, false, ini);
    // The default here is the first lid's step just read, not 2.5, so DeltaPhi has to be read
    // before this line. A section with DeltaPhi=5 and no DeltaPhi2 gives 5 for both. DeltaTheta2
    // follows DeltaTheta in the same way.
    _dDeltaPhi2 = cfg.dConfigReadFloat(s, "DeltaPhi2", _dDeltaPhi, false, ini);
    _dMinTheta = cfg.dConfigReadFloat(s, "MinTheta", _dMinTheta, false, ini);
    _dMaxTheta = cfg.dConfigReadFloat(s, "MaxTheta", _dMaxTheta, false, ini);
    _dDeltaTheta = cfg.dConfigReadFloat(s, "DeltaTheta", _dDeltaTheta, false, ini);
    _dDeltaTheta2 = cfg.dConfigReadFloat(s, "DeltaTheta2", _dDeltaTheta, false, ini);
    _bCamLid2Active = cfg.bConfigReadBool(s, "CamLid2Active", _bCamLid2Active, false, ini);
    _bPhotometerPoleMonitoring = cfg.bConfigReadBool(s, "PhotometerPoleMonitoring", _bPhotometerPoleMonitoring, false, ini);
  }
  QV_CATCH_TRACE("TMoveParamR::vReadIni")
}

void TMoveParamR::vWriteIni(QVIniFile* ini, const char* prefix, const char* name) const {
  try {
    const std::string s = sectionName(prefix, name, "MoveParam");
    TGyra530Config& cfg = getGyraGlobalConfig();
    cfg.ConfigWriteLong(s, "DriveMode", _iDriveMode, false, ini);
    cfg.ConfigWriteFloat(s, "MinPhi", _dMinPhi, false, ini);
    cfg.ConfigWriteFloat(s, "MaxPhi", _dMaxPhi, false, ini);
    cfg.ConfigWriteFloat(s, "DeltaPhi", _dDeltaPhi, false, ini);
    // Written even when the second lid is inactive. Left out, a differing second step would come
    // back as a copy of the first one at the next read.
    cfg.ConfigWriteFloat(s, "DeltaPhi2", _dDeltaPhi2, false, ini);
    cfg.ConfigWriteFloat(s, "MinTheta", _dMinTheta, false, ini);
    cfg.ConfigWriteFloat(s, "MaxTheta", _dMaxTheta, false, ini);
    cfg.ConfigWriteFloat(s, "DeltaTheta", _dDeltaTheta, false, ini);
    cfg.ConfigWriteFloat(s, "DeltaTheta2", _dDeltaTheta2, false, ini);
    cfg.ConfigWriteBool(s, "CamLid2Active", _bCamLid2Active, false, ini);
    cfg.ConfigWriteBool(s, "PhotometerPoleMonitoring", _bPhotometerPoleMonitoring, false, ini);
  }
  QV_CATCH_TRACE("TMoveParamR::vWriteIni")
}

// Stricter than the text builders: mode 0, for example, is neither cap, segment nor sphere by
// these tests, yet vGetDriveModeString and vGetMoveString word it as a sphere, their last choice.
bool TMoveParamR::bIsSphereMode() const {
  switch (_iDriveMode) {
    case 1: case 2: case 3: case 6: case 7: return true;
    default: return false;
  }
}

// These words are not translated, as they begin the file-name stem, which must not depend on the
// screen language.
void TMoveParamR::vGetDriveModeString(std::string& out) const {
  out = bIsCapMode() ? "cap" : (bIsSegmentMode() ? "seg" : "sphere");
}

// Each axis reads start; step; end. The default record gives "Polar cap, Theta (0.0; 2.50; 360.0),
// Phi (0.0; 2.50; 180.0)" in English. With the second lid active its step follows the first one,
// making four numbers per axis.
void TMoveParamR::vGetMoveString(std::string& out) const {
  if (bIsCapMode()) out = TLanguage::TLanguageString("Polkappe, ", "Polar cap, ");
  else if (bIsSegmentMode()) out = TLanguage::TLanguageString("Kugelabschnitt, ", "Segment, ");
  else out = TLanguage::TLanguageString("Vollkugel, ", "Full sphere, ");
  out += "Theta (" + captionNum(_dMinTheta, 1) + "; " + captionNum(_dDeltaTheta, 2) + "; ";
  if (_bCamLid2Active) out += captionNum(_dDeltaTheta2, 2) + "; ";
  out += captionNum(_dMaxTheta, 1) + "), ";
  out += "Phi (" + captionNum(_dMinPhi, 1) + "; " + captionNum(_dDeltaPhi, 2) + "; ";
  if (_bCamLid2Active) out += captionNum(_dDeltaPhi2, 2) + "; ";
  out += captionNum(_dMaxPhi, 1) + ")";
}

// Builds mode, theta step and phi step: the default record gives "cap_2.500x2.500" and, after the
// replacement at the end, "cap_2_500x2_500". Lid 1 means the second lid; every other number takes
// the first lid's steps.
void TMoveParamR::vGetFilenameMoveString(std::string& out, int lid) const {
  try {
    vGetDriveModeString(out);
    const bool second = lid == 1;
    // By now out already holds the mode word, so a caller must not use it as a name after this
    // error.
    if (second && !_bCamLid2Active)
      throw qv::error(0x5100000, "TMoveParamR", __LINE__,
                      QV_LANG("Die zweite LVK ist nicht aktiv", "Second lid is not active"));
    out += '_';
    out += num(second ? _dDeltaTheta2 : _dDeltaTheta, 3);
    out += 'x';
    out += num(second ? _dDeltaPhi2 : _dDeltaPhi, 3);
    // A measurement's file name may hold no ".", which TMeasureParamR::vSetFilename refuses, so
    // the decimal points have to go.
    for (char& c : out)
      if (c == '.' || c == ',') c = '_';
  }
  QV_CATCH_TRACE("TMoveParamR::vGetFilenameMoveString")
}

// This check guards the setter alone. vReadIni assigns the field directly, so a record from a file
// can hold the spectrometer or a number outside the enum.
void TMeasureTypeParamR::vSetMeasureType(GML_MEASURE_MODE type) {
  if (type != GML_MEASURE_CAMERA && type != GML_MEASURE_PHOTOMETER)
    throw qv::error(0x5100000, "TMeasureTypeParamR", __LINE__,
                    QV_LANG("Ungültige Messart (%d)", "Invalid Measuretype (%d)"), int(type));
  _eMeasureType = type;
}

void TMeasureTypeParamR::vReadIni(QVIniFile* ini, const char* prefix, const char* name) {
  try {
    const std::string s = sectionName(prefix, name, "MeasureType");
    TGyra530Config& cfg = getGyraGlobalConfig();
    // The number is cut to one byte: 258 in the file becomes 2, the spectrometer, and -1 becomes
    // 255, which vGetTypeString words as a spectrometer too.
    _eMeasureType = GML_MEASURE_MODE(uint8_t(cfg.lCommonReadLong(s, "Type", int8_t(_eMeasureType), false, ini)));
    _bHDRActive = cfg.bCommonReadBool(s, "HDRActive", _bHDRActive, false, ini);
    _bSaveRays = cfg.bCommonReadBool(s, "SaveRays", _bSaveRays, false, ini);
    _bUseRefPhotometer = cfg.bCommonReadBool(s, "UseRefPhotometer", _bUseRefPhotometer, false, ini);
    _bSavePERawData = cfg.bCommonReadBool(s, "SavePEScanData", _bSavePERawData, false, ini);
    _bSaveCameraRawData = cfg.bCommonReadBool(s, "SaveCameraScanData", _bSaveCameraRawData, false, ini);
  }
  QV_CATCH_TRACE("TMeasureTypeParamR::vReadIni")
}

void TMeasureTypeParamR::vWriteIni(QVIniFile* ini, const char* prefix, const char* name) const {
  try {
    const std::string s = sectionName(prefix, name, "MeasureType");
    TGyra530Config& cfg = getGyraGlobalConfig();
    cfg.CommonWriteLong(s, "Type", int8_t(_eMeasureType), false, ini);
    cfg.CommonWriteBool(s, "HDRActive", _bHDRActive, false, ini);
    cfg.CommonWriteBool(s, "SaveRays", _bSaveRays, false, ini);
    cfg.CommonWriteBool(s, "UseRefPhotometer", _bUseRefPhotometer, false, ini);
    cfg.CommonWriteBool(s, "SavePEScanData", _bSavePERawData, false, ini);
    // Writes the stored flag, not bGetSaveCameraRawData, which answers false for anything but a
    // camera. The setting thus survives saving while the entry is of another kind.
    cfg.CommonWriteBool(s, "SaveCameraScanData", _bSaveCameraRawData, false, ini);
  }
  QV_CATCH_TRACE("TMeasureTypeParamR::vWriteIni")
}

// HDR shows only for a camera, even if the flag is set on another kind.
void TMeasureTypeParamR::vGetTypeString(std::string& out) const {
  switch (_eMeasureType) {
    case GML_MEASURE_CAMERA:
      out = _bHDRActive ? TLanguage::TLanguageString("Kamera (HDR)", "Camera (HDR)")
                        : TLanguage::TLanguageString("Kamera", "Camera");
      break;
    case GML_MEASURE_PHOTOMETER: out = "Photometer"; break;
    default: out = TLanguage::TLanguageString("Spektrometer", "Spectrometer"); break;
  }
}
