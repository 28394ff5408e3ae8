#include "TDistPictManager.h"

#include <cmath>
#include <cstdarg>
#include <filesystem>

#include "DistPictHeaderAccess.h"
#include "DistPictInternal.h"
#include "DistPictMath.h"
#include "FileName.h"
#include "QVMemIniFile.h"
#include "TCoreUserInterface.h"
#include "TGyra530Config.h"
#include "TIniFilename.h"
#include "TLanguage.h"
#include "TextCodec.h"
#include "qvexception.h"

using namespace distpict;

namespace {


const char* jaNein(bool b) { return b ? "ja" : "nein"; }

using TPict = Rastr::TFloatPicture;
using TMutablePict = std::shared_ptr<TPict>;

}  // namespace

// ---------------------------------------------------------------------------
// Life cycle

TDistPictManager* TDistPictManager::GetInstanz() {
  // Never destroyed: job threads may still use it while the process ends.
  static TDistPictManager* pInstanz = new TDistPictManager();
  return pInstanz;
}

TDistPictManager::TDistPictManager() {
  ulDebugLevel = 0;
  _vReset();
}

TDistPictManager::~TDistPictManager() { _vFreePicts(); }

void TDistPictManager::_vFreePicts() {
  if (pPictPhi && pPictPhi != PictPhi) pPictPhi.reset();
  if (pPictTheta && pPictTheta != PictTheta) pPictTheta.reset();
  if (pPictOmega && pPictOmega != PictOmega) pPictOmega.reset();
}

void TDistPictManager::_vReset() {
  _vFreePicts();
  sObjektivSection.clear();
  bChanged = true;
  rcDataSize = CRectangle(0, 0, 0, 0);
  bFilterWheel = false;
  iRefFilterIdx = -1;
  iFilterWheelPos = -1;
  iCalcFilterWheelPos = -1;
  iFilterCount = -1;
  dOffsetTheta = dOffsetPhi = 0;
  dOffsetPosX = dOffsetPosY = 0;
  dPixelOffsetX = dPixelOffsetY = 0;
  dFixTheta = dFixPhi = 0;
  ucDistortionMode = 1;
  bInitialised = false;
  bCalculated = false;
  bPixelOffsetCalculated = false;
  bInitFromQVR = false;
}

// ---------------------------------------------------------------------------
// Checks shared by the operations

void TDistPictManager::_vCheckInitialised(const char* what) const {
  if (!bInitialised)
    throw qv::error(kNotInitialised, cpSrc, __LINE__,
                    QV_LANG("%s(): TDistPictManager nicht initialisiert", "%s(): TDistPictManager not initialized"),
                    what);
}

void TDistPictManager::_vCheckFilterWheel(const char* what) const {
  if (!bFilterWheel || bInitFromQVR)
    throw qv::error(kNotInitialised, cpSrc, __LINE__,
                    QV_LANG("%s(): Keine Filterradkamera", "%s(): no filter wheel camera"), what);
}

void TDistPictManager::_vCheckFilterIndex(int64_t pos) const {
  if (pos >= iFilterCount)
    throw qv::error(kFilterIndex, cpSrc, __LINE__,
                    QV_LANG("Filterindex (%lld) größer als Filteranzahl (%d)",
                            "Filter index (%lld) greater than the number of filters (%d)"),
                    static_cast<long long>(pos), iFilterCount);
  if (pos < 0)
    throw qv::error(kFilterIndex, cpSrc, __LINE__,
                    QV_LANG("Filterindex (%lld) ungültig", "Filter index (%lld) invalid"), static_cast<long long>(pos));
}

std::string TDistPictManager::_sGetObjektivSection(QVIniFile* ini) const {
  const std::string lens = getGyraGlobalConfig().CommonReadString(cpObjektivWechsel, cpCurrent, "", false, ini);
  return std::string(cpObjektivWechsel) + "/" + lens;
}

std::string TDistPictManager::sEntryFile(const std::string& section, const char* key, QVIniFile* ini, bool required) {
  TGyra530Config& cfg = getGyraGlobalConfig();
  const std::string name = cfg.CommonReadString(section, key, "", false, ini);
  if (name.empty()) {
    if (!required) return name;
    // The base path alone names a folder, not the file the entry was meant to name.
    if (ini)
      throw qv::error(kFileMissing, cpSrc, __LINE__, QV_LANG("Eintrag \"%s\" fehlt in [%s]", "Entry \"%s\" missing in [%s]"),
                      key, section.c_str());
    throw qv::error(kFileMissing, cpSrc, __LINE__,
                    QV_LANG("Eintrag \"%s\" fehlt in [%s] von \"%s\"", "Entry \"%s\" missing in [%s] of \"%s\""), key,
                    section.c_str(), cfg.srGetCommonIniFileName().c_str());
  }
  const std::string path = cfg.srGetBasePathA() + name;
  if (!bFileExists(path)) {
    (void)qv::error(kFileMissing, cpSrc, __LINE__, QV_LANG("Datei \"%s\" nicht gefunden", "File \"%s\" not found"),
                    path.c_str());
    throw qv::trace(cpSrc, __LINE__, ("[" + section + "] " + key).c_str());
  }
  return path;
}

std::string TDistPictManager::_sColorFilePath(const std::string& lensSection) const {
  TGyra530Config& cfg = getGyraGlobalConfig();
  const std::string corr = cfg.CommonReadString(lensSection, cpTPictureCorrection, "", false, nullptr);
  return qv::splitFileName(cfg.srGetBasePathA() + corr, qv::kSplitDrive | qv::kSplitDir) + "color.ini";
}

// ---------------------------------------------------------------------------
// Initialisation

void TDistPictManager::vInit(QVIniFile* ini) {
  TDistPictManagerCritSectLock lock(&CritSect);
  try {
    TGyra530Config& cfg = getGyraGlobalConfig();
    // 1. report
    ulDebugLevel = static_cast<uint32_t>(cfg.lCommonReadLong("ReportFile", "DistPictManagerDebugLevel", 0)) & 0xFF;
    if (ulDebugLevel > 0) {
      Report.vSetLogLevel(static_cast<uint8_t>(ulDebugLevel));
      Report.vLogActivate(true);
      Report.vFlushActivate(cfg.bCommonReadBool("ReportFile", "DistPictManagerFlush", false));
    }
    // 2.-4.
    _vReset();
    const TPict* hPhi = nullptr;
    const TPict* hTheta = nullptr;
    bInitFromQVR = distpict::bGetContainerHeaderPictures(ini, hPhi, hTheta);
    const std::string base = cfg.srGetBasePathA();
    const std::string lens = _sGetObjektivSection(ini);

    // 5. data area
    int32_t v[4];
    const char* keys[4] = {cpTop, cpBottom, cpLeft, cpRight};
    // Where the values stand, as a refusal names it: the data-area file, or the header.
    std::string where;
    if (!bInitFromQVR) {
      const std::string path = sEntryFile(lens, cpDataSize, ini, true);
      QVStdIniFile f{TIniFilename(path)};
      where = qv::format(QV_LANG("in der Datei '%s'", "in file '%s'"), path.c_str());
      for (int k = 0; k < 4; ++k) {
        if (!f.bValueExists(cpDataSize, keys[k]))
          throw qv::error(kDataSizeNegative, cpSrc, __LINE__,
                          QV_LANG("Datenbereich der Kamerabilder: der Eintrag [%s]:%s fehlt %s",
                                  "Data area of the camera pictures: the entry [%s]:%s is missing %s"),
                          cpDataSize, keys[k], where.c_str());
        v[k] = f.iReadInteger(cpDataSize, keys[k], -1);
      }
    } else {
      const std::string file = ini->sGetFileName();
      where = file.empty() ? std::string(QV_LANG("im Kopf des Containers", "in the container's header"))
                           : qv::format(QV_LANG("im Kopf des Containers '%s'", "in the header of container '%s'"),
                                        file.c_str());
      for (int k = 0; k < 4; ++k) v[k] = ini->iReadInteger(cpDataSize, keys[k], 0);
    }
    for (int k = 0; k < 4; ++k)
      if (v[k] < 0)
        throw qv::error(kDataSizeNegative, cpSrc, __LINE__,
                        QV_LANG("Datenbereich der Kamerabilder: der Wert [%s]:%s = %d %s ist negativ; Zeilen und "
                                "Spalten zählen von 0 an",
                                "Data area of the camera pictures: the value [%s]:%s = %d %s is negative; lines "
                                "and columns count from 0"),
                        cpDataSize, keys[k], int(v[k]), where.c_str());
    rcDataSize = CRectangle(v[0], v[1], v[2], v[3]);

    // 6. filter wheel
    int32_t n = 0, selected = 0;
    if (bInitFromQVR) {
      // A container's pictures already belong to the filter it was measured with.
      bFilterWheel = !ini->sReadString(cpKamera, cpFilterradfilter, "").empty();
    } else {
      const std::string camPath = sEntryFile(cpKamera, cpFile, ini, true);
      QVStdIniFile cam{TIniFilename(camPath)};
      const std::string connSect = cfg.CommonReadString(cpTCameraConnector, cpConnectorClass, "", false, &cam);
      const std::string camSect = cfg.CommonReadString(cpTCamera, cpCameraClass, "", false, &cam);
      const bool useCam = cam.bReadBool(camSect, cpUseFilterWheel, true);
      const bool useConn = cam.bReadBool(connSect, cpUseFilterWheel, true);
      if (useCam != useConn)
        throw qv::error(kFilterIndex, cpSrc, __LINE__,
                        QV_LANG("Inkonsistenz der Einträge '%s' in den Sektionen [%s] und [%s] in '%s'",
                                "Entries '%s' in the sections [%s] and [%s] of '%s' do not agree"),
                        cpUseFilterWheel, camSect.c_str(), connSect.c_str(), camPath.c_str());
      bFilterWheel = useCam;
      if (bFilterWheel) {
        const std::string colorPath = _sColorFilePath(lens);
        if (!bFileExists(colorPath)) throw qv::error(kFileMissing, cpSrc, __LINE__, "%s", colorPath.c_str());
        QVStdIniFile color{TIniFilename(colorPath)};
        const int32_t ref = cfg.lCommonReadLong(cpColorDist, cpRefPosition, 0, false, &color);
        n = cfg.lCommonReadLong(cpColorDist, cpPSNumber, 0, false, &color);
        // The tables are indexed with these numbers: refuse what lies outside them.
        if (n < 1 || n > kMaxFilterCount)
          throw qv::error(
              kFilterIndex, cpSrc, __LINE__,
              QV_LANG("Filteranzahl [%s]:%s (%d) ungültig in '%s'", "Number of filters [%s]:%s (%d) invalid in '%s'"),
              cpColorDist, cpPSNumber, n, colorPath.c_str());
        if (ref < 0 || ref >= n)
          throw qv::error(
              kFilterIndex, cpSrc, __LINE__,
              QV_LANG("Referenzfilterindex [%s]:%s (%d) nicht kleiner als Filteranzahl (%d) in '%s'",
                      "Reference filter index [%s]:%s (%d) not smaller than the number of filters (%d) in '%s'"),
              cpColorDist, cpRefPosition, ref, n, colorPath.c_str());
        // The selected position: the one the ini holds, else the configured one; a
        // missing entry starts at 0 and is recorded in the configuration.
        if (cfg.bCommonEntryExists(cpCurrentSettingsCamera, cpWheelFilterSelectedIdx, ini)) {
          selected = cfg.lCommonReadLong(cpCurrentSettingsCamera, cpWheelFilterSelectedIdx, 0, false, ini);
        } else if (ini && cfg.bCommonEntryExists(cpCurrentSettingsCamera, cpWheelFilterSelectedIdx, nullptr)) {
          selected = cfg.lCommonReadLong(cpCurrentSettingsCamera, cpWheelFilterSelectedIdx, 0, false, nullptr);
        } else {
          selected = 0;
          cfg.CommonWriteLong(cpCurrentSettingsCamera, cpWheelFilterSelectedIdx, 0, false, nullptr);
        }
        iFilterCount = n;  // for the index check only; set for good in step 11
        _vCheckFilterIndex(selected);
        iFilterCount = -1;
        iRefFilterIdx = ref;
        for (TRows* t : {&vvCubeX, &vvCubeY, &vvInvCubeX, &vvInvCubeY}) t->assign(n, std::vector<double>(10, 0.0));
        for (TRows* t : {&vvAffineX, &vvAffineY, &vvInvAffineX, &vvInvAffineY})
          t->assign(n, std::vector<double>(3, 0.0));
        for (int i = 0; i < n; ++i) _vReadColorDistortionCoeff(i, &color);
      }
    }

    // 7. pictures
    const TPictPtr oldPhi = PictPhi, oldTheta = PictTheta, oldOmega = PictOmega;
    TMutablePict phi, theta, omega;
    if (!bInitFromQVR) {
      theta = std::make_shared<TPict>();
      phi = std::make_shared<TPict>();
      omega = std::make_shared<TPict>();
      theta->readFile(sEntryFile(lens, cpTheta, nullptr, true).c_str(), true);
      phi->readFile(sEntryFile(lens, cpPhi, nullptr, true).c_str(), true);
      omega->readFile(sEntryFile(lens, cpOmega, nullptr, true).c_str(), true);
    } else {
      phi = std::make_shared<TPict>(*hPhi);
      theta = std::make_shared<TPict>(*hTheta);
      omega = std::make_shared<TPict>(*hTheta);  // the header holds no solid-angle picture
    }
    if (phi->getExtension() != theta->getExtension() || omega->getExtension() != phi->getExtension())
      throw qv::error(kPictureExtent, cpSrc, __LINE__, "%s", "");
    // Every search and interpolation reads the pictures inside the data area only.
    const CRectangle ext = phi->getExtension();
    if (!phi->bIsAllocated() || rcDataSize.top < ext.top || rcDataSize.bottom > ext.bottom ||
        rcDataSize.left < ext.left || rcDataSize.right > ext.right)
      throw qv::error(kPictureExtent, cpSrc, __LINE__,
                      QV_LANG("DataSize (T=%d B=%d L=%d R=%d) außerhalb der Kalibrierbilder (T=%d B=%d L=%d R=%d)",
                              "DataSize (T=%d B=%d L=%d R=%d) outside the calibration pictures (T=%d B=%d L=%d R=%d)"),
                      rcDataSize.top, rcDataSize.bottom, rcDataSize.left, rcDataSize.right, ext.top, ext.bottom,
                      ext.left, ext.right);
    PictPhi = phi;
    PictTheta = theta;
    PictOmega = omega;
    // Current pointers that showed the own pictures show the new own pictures.
    if (pPictPhi && pPictPhi == oldPhi) pPictPhi = PictPhi;
    if (pPictTheta && pPictTheta == oldTheta) pPictTheta = PictTheta;
    if (pPictOmega && pPictOmega == oldOmega) pPictOmega = PictOmega;

    // 8. angle offsets
    dOffsetTheta = cfg.dCommonReadFloat(lens, cpOffsetTheta, 0, false, ini);
    dOffsetPhi = cfg.dCommonReadFloat(lens, cpOffsetPhi, 0, false, ini);
    double fixT = 0, fixP = 0;
    if (_bGetOffsetCorrectionFix(fixT, fixP, ini)) {
      dOffsetTheta += fixT;
      dOffsetPhi += fixP;
      dFixTheta = fixT;
      dFixPhi = fixP;
    }
    _bGetOffsetCorrectionTable(vOffsCorrTable, ini);
    _bGetOffsetCorrectionTable2(vOffsCorrTable2, ini);
    _vCalcPixelPosByPictSearch(PictPhi.get(), PictTheta.get(), dOffsetPhi, dOffsetTheta, dOffsetPosX, dOffsetPosY);

    // 9. circle runs of the filter positions and the pixel offset
    if (bFilterWheel && !bInitFromQVR) {
      for (auto* t : {&vdWheelOffsetTheta, &vdWheelOffsetPhi, &vdMiddleX, &vdMiddleY}) t->assign(n, 0.0);
      for (int i = 0; i < n; ++i) _vReadWheelFilterAngleOffset(lens, i, ini);
      dXOffsCorr.assign(n, 0.0);
      dYOffsCorr.assign(n, 0.0);
      for (int i = 0; i < n; ++i) _vCalcWheelFilterOffsCorr(i);
      _vMakePixelOffset(selected);
    } else {
      dPixelOffsetX = dOffsetPosX;
      dPixelOffsetY = dOffsetPosY;
    }

    // 10.-12.
    bChanged = lens != sObjektivSection;
    sObjektivSection = lens;
    if (bFilterWheel && !bInitFromQVR) {
      iFilterWheelPos = selected;
      iFilterCount = n;
    }
    bInitialised = true;
    bCalculated = false;
    bPixelOffsetCalculated = true;

    // 13. report
    if (ulDebugLevel > 0) {
      _vReportInit();
      _vWritePicture(*PictTheta, base + "DistPictManag_ThetaCalib.tix");
      _vWritePicture(*PictPhi, base + "DistPictManag_PhiCalib.tix");
      _vWritePicture(*PictOmega, base + "DistPictManag_OmegaCalib.tix");
    }
  }
  DPM_CATCH("vInit")
}

// ---------------------------------------------------------------------------
// Recalculation

void TDistPictManager::vCalc() {
  TDistPictManagerCritSectLock lock(&CritSect);
  try {
    _vCheckInitialised("vCalc");
    if (!bFilterWheel || bInitFromQVR) {
      if (!bChanged && pPictPhi == PictPhi && pPictTheta == PictTheta && pPictOmega == PictOmega) {
        if (ulDebugLevel > 0) Report.vWrite("TDistPictManager::vCalc(): unverändert");
        return;
      }
      if (bFilterWheel) {
        // Pictures of a filter-wheel camera from a container: fill their invalid
        // borders on new copies, so pictures already handed out stay as they were.
        auto phi = std::make_shared<TPict>(*PictPhi);
        auto theta = std::make_shared<TPict>(*PictTheta);
        auto omega = std::make_shared<TPict>(*PictOmega);
        _vFillInvalidPictBorders(*phi, *theta, *omega);
        PictPhi = phi;
        PictTheta = theta;
        PictOmega = omega;
      }
      pPictPhi = PictPhi;
      pPictTheta = PictTheta;
      pPictOmega = PictOmega;
      bChanged = false;
      bCalculated = true;
      _vReportCalc();
      return;
    }
    if (iFilterWheelPos == iCalcFilterWheelPos && !bChanged) {
      if (ulDebugLevel > 0) Report.vWrite("TDistPictManager::vCalc(): unverändert");
      return;
    }
    if (iFilterWheelPos == iRefFilterIdx) {
      _vFreePicts();
      pPictPhi = PictPhi;
      pPictTheta = PictTheta;
      pPictOmega = PictOmega;
      dPixelOffsetX = dOffsetPosX;
      dPixelOffsetY = dOffsetPosY;
      iCalcFilterWheelPos = iFilterWheelPos;
      bChanged = false;
      bCalculated = true;
      _vReportCalc();
      return;
    }
    _vMakeFilterPictures(iFilterWheelPos);
    iCalcFilterWheelPos = iFilterWheelPos;
    bChanged = false;
    bCalculated = true;
    if (ulDebugLevel > 0) {
      const int d = iFilterWheelPos, ref = iRefFilterIdx;
      double X = NAN, Y = NAN;
      distpict::bPictSearch(*pPictPhi, *pPictTheta, rcDataSize, vdWheelOffsetPhi[ref], vdWheelOffsetTheta[ref], X, Y);
      Report.vWrite("TDistPictManager::vCalc():");
      Report.vWrite("%s", "");
      Report.vWrite("  Position der Kreisfahrtparameter Ref.filter in den farbversatz- und restfehlerkorrigierten "
                    "Winkelbildern");
      Report.vWrite("    Pos.:   X = %s, Y = %s", F5(X).c_str(), F5(Y).c_str());
      Report.vWrite("  Differenz zu Kreisfahrtposition Filter %d:", d);
      Report.vWrite("    Diff.:  dX = %s, dY = %s", F5(vdMiddleX[d] - X).c_str(), F5(vdMiddleY[d] - Y).c_str());
      const std::string base = getGyraGlobalConfig().srGetBasePathA();
      _vWritePicture(*pPictTheta, base + qv::format("DistPictManag_ThetaDist_F%d.tix", d));
      _vWritePicture(*pPictPhi, base + qv::format("DistPictManag_PhiDist_F%d.tix", d));
      _vWritePicture(*pPictOmega, base + qv::format("DistPictManag_OmegaDist_F%d.tix", d));
    }
  }
  DPM_CATCH("vCalc")
}

// ---------------------------------------------------------------------------
// Picture accessors

TDistPictManager::TPictPtr TDistPictManager::_pCurrentPicture(const TPictPtr& p, const char* what) const {
  TDistPictManagerCritSectLock lock(&CritSect);
  try {
    // Before the first vCalc there is no current picture either.
    if (!bInitialised || !p)
      throw qv::error(kNotInitialised, cpSrc, __LINE__,
                      QV_LANG("%s(): TDistPictManager nicht initialisiert", "%s(): TDistPictManager not initialized"),
                      what);
    return p;
  }
  DPM_CATCH(what)
}

TDistPictManager::TPictPtr TDistPictManager::rGetPictPhi() const { return _pCurrentPicture(pPictPhi, "rGetPictPhi"); }

TDistPictManager::TPictPtr TDistPictManager::rGetPictTheta() const {
  return _pCurrentPicture(pPictTheta, "rGetPictTheta");
}

TDistPictManager::TPictPtr TDistPictManager::rGetPictOmega() const {
  return _pCurrentPicture(pPictOmega, "rGetPictOmega");
}

TDistPictManager::TPictures TDistPictManager::GetPictures() const {
  TDistPictManagerCritSectLock lock(&CritSect);
  try {
    if (!bInitialised || !pPictPhi || !pPictTheta || !pPictOmega)
      throw qv::error(kNotInitialised, cpSrc, __LINE__,
                      QV_LANG("GetPictures(): TDistPictManager nicht initialisiert",
                              "GetPictures(): TDistPictManager not initialized"));
    return TPictures{pPictPhi, pPictTheta, pPictOmega, rcDataSize};
  }
  DPM_CATCH("GetPictures")
}

CRectangle TDistPictManager::rcGetDataSize() const {
  TDistPictManagerCritSectLock lock(&CritSect);
  try {
    _vCheckInitialised("rcGetDataSize");
    return rcDataSize;
  }
  DPM_CATCH("rcGetDataSize")
}

bool TDistPictManager::bIsInitFromQVR() const {
  TDistPictManagerCritSectLock lock(&CritSect);
  try {
    if (!bInitialised || !bCalculated)
      throw qv::error(kNotInitialised, cpSrc, __LINE__,
                      QV_LANG("bIsInitFromQVR(): TDistPictManager nicht initialisiert",
                              "bIsInitFromQVR(): TDistPictManager not initialized"));
    return bInitFromQVR;
  }
  DPM_CATCH("bIsInitFromQVR")
}

bool TDistPictManager::bIsFilterWheelUsed() const {
  TDistPictManagerCritSectLock lock(&CritSect);
  try {
    _vCheckInitialised("bIsFilterWheelUsed");
    return bFilterWheel;
  }
  DPM_CATCH("bIsFilterWheelUsed")
}

// ---------------------------------------------------------------------------
// Pixel and angle conversion

void TDistPictManager::_vCalcPixelPosByPictSearch(const TPict* pPhi, const TPict* pTheta, double phi, double theta,
                                                  double& x, double& y) const {
  try {
    CRectangle area;
    {
      TDistPictManagerCritSectLock lock(&CritSect);
      area = rcDataSize;
    }
    if (!pPhi || !pTheta || !distpict::bPixelOfAngles(*pPhi, *pTheta, area, phi, theta, x, y))
      throw qv::error(kBadParam, cpSrc, __LINE__,
                      QV_LANG("TDistPictManager::_vCalcPixelPosByPictSearch(): kein Pixel des Datenbereichs "
                              "(T=%d B=%d L=%d R=%d) passt zu Phi=%s, Theta=%s",
                              "TDistPictManager::_vCalcPixelPosByPictSearch(): no pixel of the data area "
                              "(T=%d B=%d L=%d R=%d) matches phi=%s, theta=%s"),
                      area.top, area.bottom, area.left, area.right, qv::formatDouble(phi).c_str(),
                      qv::formatDouble(theta).c_str());
  }
  DPM_CATCH("_vCalcPixelPosByPictSearch")
}

float TDistPictManager::_fBilinear(float x, float y, const TPict& pict) const {
  return static_cast<float>(distpict::ldBilinear(x, y, pict));
}

void TDistPictManager::vAngle2Pixel(double phi, double theta, double& x, double& y) {
  try {
    TPictures p;
    {
      TDistPictManagerCritSectLock lock(&CritSect);
      if (!bInitialised || !pPictPhi || !pPictTheta)
        throw qv::error(kNotInitialised, cpSrc, __LINE__,
                        QV_LANG("vAngle2Pixel(): TDistPictManager nicht initialisiert",
                                "vAngle2Pixel(): TDistPictManager not initialized"));
      p = TPictures{pPictPhi, pPictTheta, pPictOmega, rcDataSize};
    }
    // The search runs on the snapshot, outside the lock; vPixel2Angle gives the angles back.
    if (!distpict::bPixelOfAngles(*p.pPhi, *p.pTheta, p.rcDataSize, phi, theta, x, y))
      throw qv::error(kBadParam, cpSrc, __LINE__,
                      QV_LANG("TDistPictManager::vAngle2Pixel(): kein Pixel des Datenbereichs "
                              "(T=%d B=%d L=%d R=%d) passt zu Phi=%s, Theta=%s",
                              "TDistPictManager::vAngle2Pixel(): no pixel of the data area "
                              "(T=%d B=%d L=%d R=%d) matches phi=%s, theta=%s"),
                      p.rcDataSize.top, p.rcDataSize.bottom, p.rcDataSize.left, p.rcDataSize.right,
                      qv::formatDouble(phi).c_str(), qv::formatDouble(theta).c_str());
  }
  DPM_CATCH("vAngle2Pixel")
}

void TDistPictManager::vPixel2Angle(double x, double y, double& phi, double& theta) {
  try {
    TPictures p;
    {
      TDistPictManagerCritSectLock lock(&CritSect);
      if (!bInitialised || !pPictTheta)
        throw qv::error(kNotInitialised, cpSrc, __LINE__,
                        QV_LANG("rGetPictTheta(): TDistPictManager nicht initialisiert",
                                "rGetPictTheta(): TDistPictManager not initialized"));
      if (!pPictPhi)
        throw qv::error(kNotInitialised, cpSrc, __LINE__,
                        QV_LANG("rGetPictPhi(): TDistPictManager nicht initialisiert",
                                "rGetPictPhi(): TDistPictManager not initialized"));
      p = TPictures{pPictPhi, pPictTheta, pPictOmega, rcDataSize};
    }
    double ipx = 0, ipy = 0;
    const double fx = std::modf(x, &ipx);
    const double fy = std::modf(y, &ipy);
    const CRectangle& a = p.rcDataSize;
    if (!std::isfinite(x) || !std::isfinite(y) || ipx < a.left || ipx >= a.right || ipy < a.top || ipy >= a.bottom)
      throw qv::error(kBadParam, cpSrc, __LINE__,
                      QV_LANG("TDistPictManager::_bXYDistort(): ungültige Pixelkoordinaten",
                              "TDistPictManager::_bXYDistort(): invalid Pixel coordinates"));
    const int ix = static_cast<int>(ipx), iy = static_cast<int>(ipy);
    phi = distpict::dBilinearSigned(ix, iy, fx, fy, *p.pPhi);
    theta = distpict::dBilinearSigned(ix, iy, fx, fy, *p.pTheta);
  }
  DPM_CATCH("vPixel2Angle")
}

// ---------------------------------------------------------------------------
// Angle offsets

bool TDistPictManager::_bGetOffsetCorrection_RefLensCorrFact(QVIniFile* ini, double& factor) const {
  return distpict::bGetRefLensCorrFact(ini, factor);
}

bool TDistPictManager::_bGetOffsetCorrectionFix(double& dTheta, double& dPhi, QVIniFile* ini) const {
  return distpict::bGetOffsetCorrectionFix(dTheta, dPhi, ini);
}

bool TDistPictManager::_bGetOffsetCorrectionTable(std::vector<TOffsCorrEntry>& table, QVIniFile* ini) {
  return distpict::bGetOffsetCorrectionTable(table, ini);
}

bool TDistPictManager::_bGetOffsetCorrectionTable2(std::vector<TOffsCorrEntry2>& table, QVIniFile* ini) {
  return distpict::bGetOffsetCorrectionTable2(table, ini);
}

void TDistPictManager::vGetAngleOffset(double& dPhi, double& dTheta, bool bWithFix) const {
  TDistPictManagerCritSectLock lock(&CritSect);
  try {
    _vCheckInitialised("vGetAngleOffset");
    dTheta = dOffsetTheta;
    dPhi = dOffsetPhi;
    // The stored offsets contain the fixed correction of the ini they were read
    // from; take off exactly that one.
    if (!bWithFix) {
      dTheta -= dFixTheta;
      dPhi -= dFixPhi;
    }
  }
  DPM_CATCH("vGetAngleOffset")
}

void TDistPictManager::vGetAngleOffset(double phiPos, double thetaPos, double& dPhi, double& dTheta) const {
  TDistPictManagerCritSectLock lock(&CritSect);
  try {
    _vCheckInitialised("vGetAngleOffset");
    if (vOffsCorrTable.empty() && vOffsCorrTable2.empty()) {
      vGetAngleOffset(dPhi, dTheta, true);
      return;
    }
    double p = 0, t = 0;
    if (!vOffsCorrTable.empty()) {
      t -= distpict::dTable1ThetaCorr(vOffsCorrTable, phiPos);
      p -= distpict::dTable1PhiCorr(vOffsCorrTable, phiPos);
    }
    if (!vOffsCorrTable2.empty()) p -= distpict::dTable2PhiCorr(vOffsCorrTable2, thetaPos);
    dTheta = t + dOffsetTheta;
    dPhi = p + dOffsetPhi;
  }
  DPM_CATCH("vGetAngleOffset")
}

void TDistPictManager::vUpdateAngleOffsetFromIniFile() {
  TDistPictManagerCritSectLock lock(&CritSect);
  try {
    _vCheckInitialised("vSetAngleOffset");
    TGyra530Config& cfg = getGyraGlobalConfig();
    double t = cfg.dCommonReadFloat(sObjektivSection, cpOffsetTheta, 0, false, nullptr);
    double p = cfg.dCommonReadFloat(sObjektivSection, cpOffsetPhi, 0, false, nullptr);
    double fixT = 0, fixP = 0;
    if (_bGetOffsetCorrectionFix(fixT, fixP, nullptr)) {
      t += fixT;
      p += fixP;
    }
    double x = 0, y = 0;
    _vCalcPixelPosByPictSearch(PictPhi.get(), PictTheta.get(), p, t, x, y);
    // Nothing is changed before everything has been read and found.
    dOffsetTheta = t;
    dOffsetPhi = p;
    dFixTheta = fixT;
    dFixPhi = fixP;
    dOffsetPosX = x;
    dOffsetPosY = y;
    if (bFilterWheel && !bInitFromQVR) {
      _vMakePixelOffset(iFilterWheelPos);
    } else {
      dPixelOffsetX = dOffsetPosX;
      dPixelOffsetY = dOffsetPosY;
    }
  }
  DPM_CATCH("vUpdateAngleOffsetFromIniFile")
}

void TDistPictManager::vGetPixelOffset(double& x, double& y) const {
  TDistPictManagerCritSectLock lock(&CritSect);
  try {
    _vCheckInitialised("vGetPixelOffset");
    if (!bPixelOffsetCalculated)
      throw qv::error(
          kNotInitialised, cpSrc, __LINE__,
          QV_LANG("vGetPixelOffset(): PixelOffset nicht berechnet", "vGetPixelOffset(): PixelOffset not calculated"));
    x = dPixelOffsetX;
    y = dPixelOffsetY;
  }
  DPM_CATCH("vGetPixelOffset")
}

void TDistPictManager::vGetPixelOffset(unsigned int filter, double& x, double& y) const {
  TDistPictManagerCritSectLock lock(&CritSect);
  try {
    _vCheckInitialised("vGetPixelOffset");
    _vCheckFilterWheel("vGetPixelOffset");
    _vCheckFilterIndex(filter);
    float fx = 0, fy = 0;
    _vXYDistortFull(static_cast<int>(filter), static_cast<float>(dOffsetPosX), static_cast<float>(dOffsetPosY), fx,
                    fy, true);
    x = fx;
    y = fy;
  }
  DPM_CATCH("vGetPixelOffset")
}

// ---------------------------------------------------------------------------
// Reports

void TDistPictManager::_vReportInit() {
  const bool fw = bFilterWheel && !bInitFromQVR;
  Report.vWrite("TDistPictManager::vInit():");
  Report.vWrite(" Initialisierung aus Containerkopf: %s", jaNein(bInitFromQVR));
  Report.vWrite(" Filterradkamera: %s", jaNein(bFilterWheel));
  if (fw) {
    Report.vWrite("  Referenzfilterindex: %d", iRefFilterIdx);
    Report.vWrite("  Filterradposition: %d", iFilterWheelPos);
  }
  Report.vWrite("%s", "");
  Report.vWrite("  Parameter Nutzerkreisfahrt:");
  Report.vWrite("    Param.: P = %s, T = %s", F5(dOffsetPhi).c_str(), F5(dOffsetTheta).c_str());
  Report.vWrite("    Pos. in den Winkelbildern des Referenzfilters:");
  Report.vWrite("     X = %s, Y = %s", F5(dOffsetPosX).c_str(), F5(dOffsetPosY).c_str());
  Report.vWrite("    Pos. in den farbversatz- und restfehlerkorrigierten Winkelbildern:");
  Report.vWrite("     X = %s, Y = %s", F5(dPixelOffsetX).c_str(), F5(dPixelOffsetY).c_str());
  if (fw) _vReportSelfCheck();
}

void TDistPictManager::_vReportCalc() {
  if (ulDebugLevel == 0) return;
  Report.vWrite("TDistPictManager::vCalc():");
  Report.vWrite("%s", "");
  Report.vWrite("  Kreisfahrtparameter:");
  Report.vWrite("    Param.: P = %s, T = %s", F5(dOffsetPhi).c_str(), F5(dOffsetTheta).c_str());
  Report.vWrite("    Pos.:   X = %s, Y = %s", F5(dOffsetPosX).c_str(), F5(dOffsetPosY).c_str());
}

void TDistPictManager::_vWritePicture(const TPict& p, const std::string& path) const {
  // Diagnostic pictures must never stop the work.
  try {
    p.writeFile(path.c_str(), true);
  } catch (const qv::Error& e) {
    Report.vWrite("  %s: %s", path.c_str(), e.text().c_str());
    qv::deleteError();
  } catch (...) {
    qv::deleteError();
  }
}
