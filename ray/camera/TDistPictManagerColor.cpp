// Filter-wheel colour dispersion of the camera model: the polynomial mappings between
// the reference filter and every other filter position, the circle-run correction,
// the angle pictures of a position, and the filter-position operations.
#include <cmath>

#include "DistPictInternal.h"
#include "DistPictMath.h"
#include "QVMemIniFile.h"
#include "TCoreUserInterface.h"
#include "TDistPictManager.h"
#include "TGyra530Config.h"
#include "TIniFilename.h"
#include "TLanguage.h"

using namespace distpict;

namespace {

using TPict = Rastr::TFloatPicture;

constexpr const char* kMonomials[10] = {"XXX", "XXY", "XYY", "YYY", "XX", "XY", "YY", "X", "Y", "Offs"};

// Identity default of a cube key: 1 for the linear term of the own coordinate.
double dCubeDefault(bool yRow, int term) { return (term == (yRow ? 8 : 7)) ? 1.0 : 0.0; }

}  // namespace

// ---------------------------------------------------------------------------
// Reading

void TDistPictManager::_vReadColorDistortionCoeff(int pos, QVIniFile* colorIni) {
  try {
    std::unique_ptr<QVStdIniFile> own;
    if (!colorIni) {
      const std::string path = _sColorFilePath(sObjektivSection);
      if (!bFileExists(path)) throw qv::error(kFileMissing, cpSrc, __LINE__, "%s", path.c_str());
      own = std::make_unique<QVStdIniFile>(TIniFilename(path));
      colorIni = own.get();
    }
    if (pos < 0 || pos >= static_cast<int>(vvCubeX.size()))
      throw qv::error(kFilterIndex, cpSrc, __LINE__,
                      QV_LANG("Filterindex (%d) größer als Filteranzahl (%d)",
                              "Filter index (%d) greater than the number of filters (%d)"),
                      pos, static_cast<int>(vvCubeX.size()));
    TGyra530Config& cfg = getGyraGlobalConfig();
    const std::string sect = qv::format(cpColorDistPos, pos);
    auto rd = [&](const std::string& key, double def) { return cfg.dCommonReadFloat(sect, key, def, false, colorIni); };
    auto affine = [&](std::vector<double>& row, const char* prefix, const char* a, const char* b, const char* c,
                      double da, double db) {
      row = {rd(std::string(prefix) + a, da), rd(std::string(prefix) + b, db), rd(std::string(prefix) + c, 0.0)};
    };
    auto cube = [&](std::vector<double>& row, const std::string& prefix, bool yRow) {
      row.assign(10, 0.0);
      for (int k = 0; k < 10; ++k) row[k] = rd(prefix + kMonomials[k], dCubeDefault(yRow, k));
    };
    // Reading order of the file: affine, cubes, inverse affine, inverse cubes.
    affine(vvAffineX[pos], "", "dM11", "dM12", "dX", 1.0, 0.0);
    affine(vvAffineY[pos], "", "dM21", "dM22", "dY", 0.0, 1.0);
    cube(vvCubeX[pos], "cube_X_", false);
    cube(vvCubeY[pos], "cube_Y_", true);
    affine(vvInvAffineX[pos], "inv_", "dM11", "dM12", "dX", 1.0, 0.0);
    affine(vvInvAffineY[pos], "inv_", "dM21", "dM22", "dY", 0.0, 1.0);
    cube(vvInvCubeX[pos], "inv_cube_X_", false);
    cube(vvInvCubeY[pos], "inv_cube_Y_", true);
  }
  DPM_CATCH("_vReadColorDistortionCoeff")
}

void TDistPictManager::_vReadWheelFilterAngleOffset(const std::string& lensSection, int pos, QVIniFile* ini) {
  try {
    TGyra530Config& cfg = getGyraGlobalConfig();
    const std::string sect = qv::format(cpObjSectPosition, lensSection.c_str(), pos);
    vdWheelOffsetTheta[pos] = cfg.dCommonReadFloat(sect, cpOffsetTheta, 0, false, ini);
    vdWheelOffsetPhi[pos] = cfg.dCommonReadFloat(sect, cpOffsetPhi, 0, false, ini);
    _vCalcPixelPosByPictSearch(PictPhi.get(), PictTheta.get(), vdWheelOffsetPhi[pos], vdWheelOffsetTheta[pos],
                               vdMiddleX[pos], vdMiddleY[pos]);
  }
  DPM_CATCH("_vReadWheelFilterAngleOffset")
}

void TDistPictManager::_vCalcWheelFilterOffsCorr(int pos) {
  try {
    const int ref = iRefFilterIdx;
    float fx = 0, fy = 0;
    // The line is used even when the column falls outside: a centre outside the
    // data area still gives a defined offset.
    _vXYDistortFull(pos, static_cast<float>(vdMiddleX[ref]), static_cast<float>(vdMiddleY[ref]), fx, fy, false);
    dXOffsCorr[pos] = fx - vdMiddleX[pos];
    dYOffsCorr[pos] = fy - vdMiddleY[pos];
    if (ulDebugLevel > 0) {
      Report.vWrite("TDistPictManager::_vCalcWheelFilterOffsCorr():");
      Report.vWrite(" Kreisfahrtposition des aktuellen Filters:");
      Report.vWrite("  dMiddleXFWSel=%s, dMiddleYFWSel=%s", F5(vdMiddleX[pos]).c_str(), F5(vdMiddleY[pos]).c_str());
      Report.vWrite(" Kreisfahrtposition des Referenzfilters im Istbildkoordinatensystem:");
      Report.vWrite("  fMiddleX=%s, fMiddleY=%s", F5(fx).c_str(), F5(fy).c_str());
      Report.vWrite(" Abweichungen der Kreisfahrtmitten (Korrekturoffset des Polynoms)");
      Report.vWrite("  dXOffsCorr=%s, dYOffsCorr=%s", F5(dXOffsCorr[pos]).c_str(), F5(dYOffsCorr[pos]).c_str());
    }
  }
  DPM_CATCH("_vCalcWheelFilterOffsCorr")
}

// ---------------------------------------------------------------------------
// Mappings

namespace {
void checkRow(int pos, size_t rows, size_t corrRows, bool bCorrection) {
  if (pos < 0 || static_cast<size_t>(pos) >= rows || (bCorrection && static_cast<size_t>(pos) >= corrRows))
    throw qv::error(kFilterIndex, cpSrc, __LINE__,
                    QV_LANG("Filterindex (%d) größer als Filteranzahl (%d)",
                            "Filter index (%d) greater than the number of filters (%d)"),
                    pos, static_cast<int>(rows));
}
}  // namespace

bool TDistPictManager::_bXYDistort(int pos, float x, float y, float& outX, float& outY, bool bCorrection) const {
  checkRow(pos, vvCubeX.size(), dXOffsCorr.size(), bCorrection);
  float ox = static_cast<float>(dCubic(vvCubeX[pos], x, y));
  if (bCorrection) ox = static_cast<float>(ox - dXOffsCorr[pos]);
  outX = ox;
  const auto tx = oTrunc(ox);
  if (!tx || *tx < rcDataSize.left || *tx >= rcDataSize.right) return false;
  float oy = static_cast<float>(dCubic(vvCubeY[pos], x, y));
  if (bCorrection) oy = static_cast<float>(oy - dYOffsCorr[pos]);
  outY = oy;
  const auto ty = oTrunc(oy);
  return ty && *ty >= rcDataSize.top && *ty < rcDataSize.bottom;
}

void TDistPictManager::_vXYDistortFull(int pos, float x, float y, float& outX, float& outY, bool bCorrection) const {
  checkRow(pos, vvCubeX.size(), dXOffsCorr.size(), bCorrection);
  float ox = static_cast<float>(dCubic(vvCubeX[pos], x, y));
  float oy = static_cast<float>(dCubic(vvCubeY[pos], x, y));
  if (bCorrection) {
    ox = static_cast<float>(ox - dXOffsCorr[pos]);
    oy = static_cast<float>(oy - dYOffsCorr[pos]);
  }
  outX = ox;
  outY = oy;
}

bool TDistPictManager::_bXYDistortInverse(int pos, float x, float y, float& outX, float& outY,
                                          bool bCorrection) const {
  checkRow(pos, vvInvCubeX.size(), dXOffsCorr.size(), bCorrection);
  if (bCorrection) {
    x = static_cast<float>(x + dXOffsCorr[pos]);
    y = static_cast<float>(y + dYOffsCorr[pos]);
  }
  outX = static_cast<float>(dCubic(vvInvCubeX[pos], x, y));
  outY = static_cast<float>(dCubic(vvInvCubeY[pos], x, y));
  const auto tx = oTrunc(outX);
  const auto ty = oTrunc(outY);
  return tx && ty && *tx >= rcDataSize.left && *tx <= rcDataSize.right - 1 && *ty >= rcDataSize.top &&
         *ty <= rcDataSize.bottom - 1;
}

void TDistPictManager::_vMakePixelOffset(int pos) {
  float fx = 0, fy = 0;
  _vXYDistortFull(pos, static_cast<float>(dOffsetPosX), static_cast<float>(dOffsetPosY), fx, fy, true);
  dPixelOffsetX = fx;
  dPixelOffsetY = fy;
}

// ---------------------------------------------------------------------------
// Pictures of a filter position

void TDistPictManager::_vFillInvalidPictBorders(TPict& phi, TPict& theta, TPict& omega) const {
  if (!bFillInvalidBorders(phi, theta, omega, rcDataSize))
    throw qv::error(kBadParam, cpSrc, __LINE__, QV_LANG("Leeres Verzeichnungsbild", "Empty distortion pic"));
}

void TDistPictManager::_vMakeFilterPictures(int pos) {
  try {
    // New pictures every time: pictures of an earlier position may still be read
    // by other threads, and new ones start at 0, which the border filling needs.
    const TPict& own = *PictPhi;
    auto make = [&] {
      return std::make_shared<TPict>(own.getLines(), own.getColumns(), own.getFirstLine(), own.getFirstColumn(),
                                     own.getLineDistance());
    };
    auto phi = make(), theta = make(), omega = make();
    const CRectangle& a = rcDataSize;
    for (int r = a.top; r <= a.bottom; ++r) {
      float* rp = (*phi)[r];
      float* rt = (*theta)[r];
      float* ro = (*omega)[r];
      for (int c = a.left; c <= a.right; ++c) {
        float fx = 0, fy = 0;
        if (!_bXYDistortInverse(pos, static_cast<float>(c), static_cast<float>(r), fx, fy, true)) continue;
        rp[c] = _fBilinear(fx, fy, *PictPhi);
        rt[c] = _fBilinear(fx, fy, *PictTheta);
        ro[c] = _fBilinear(fx, fy, *PictOmega);
      }
    }
    _vFillInvalidPictBorders(*phi, *theta, *omega);
    pPictPhi = phi;
    pPictTheta = theta;
    pPictOmega = omega;
    _vMakePixelOffset(pos);
  }
  DPM_CATCH("_vMakeFilterPictures")
}

// ---------------------------------------------------------------------------
// Filter position

void TDistPictManager::vSetFilterWheelPosition(unsigned int position) {
  TDistPictManagerCritSectLock lock(&CritSect);
  try {
    _vCheckInitialised("vSetFilterWheelPosition");
    _vCheckFilterWheel("vSetFilterWheelPosition");
    _vCheckFilterIndex(position);
    if (static_cast<int32_t>(position) == iFilterWheelPos) return;
    if (ulDebugLevel > 0)
      Report.vWrite("TDistPictManager::vSetFilterWheelPosition(): Position alt: %d, neu: %u", iFilterWheelPos,
                    position);
    iFilterWheelPos = static_cast<int32_t>(position);
    bCalculated = false;
    vCalc();
  }
  DPM_CATCH("vSetFilterWheelPosition")
}

unsigned int TDistPictManager::uiGetFilterWheelPosition() {
  TDistPictManagerCritSectLock lock(&CritSect);
  try {
    _vCheckInitialised("uiGetFilterWheelPosition");
    _vCheckFilterWheel("uiGetFilterWheelPosition");
    return static_cast<unsigned int>(iFilterWheelPos);
  }
  DPM_CATCH("uiGetFilterWheelPosition")
}

void TDistPictManager::_vCheckColorDispersionCorrection() {
  try {
    int pos = 0;
    TPictPtr omega;
    {
      TDistPictManagerCritSectLock lock(&CritSect);
      _vCheckInitialised("_vCheckColorDispersionCorrection");
      _vCheckFilterWheel("_vCheckColorDispersionCorrection");
      if (!pPictOmega)
        throw qv::error(kNotInitialised, cpSrc, __LINE__,
                        QV_LANG("_vCheckColorDispersionCorrection(): TDistPictManager nicht initialisiert",
                                "_vCheckColorDispersionCorrection(): TDistPictManager not initialized"));
      pos = iFilterWheelPos;
      omega = pPictOmega;
    }
    Gyra::TCoreUserInterface& ui = Gyra::rGetCoreUserInterface();
    Gyra::TFileDialogRequest open;
    open.sFilter = "Unsigned short-Format (*.pus)|*.PUS|Alle Dateien (*.*)|*.*";
    open.sDefaultExt = "pus";
    open.sFileName = qv::format("LiveFilter%d.pus", pos);
    open.sTitle = "Öffnen";
    std::string path;
    if (!ui.bAskOpenFile(open, path)) return;
    Rastr::TGreyPicture16 live;
    live.readFile(path.c_str(), true);

    std::shared_ptr<TPict> mapped;
    {
      TDistPictManagerCritSectLock lock(&CritSect);
      if (!bInitialised || pPictOmega != omega || iFilterWheelPos != pos)
        throw qv::error(0x5000000, cpSrc, __LINE__,
                        QV_LANG("_vCheckColorDispersionCorrection(): das Kameramodell hat sich inzwischen geändert",
                                "_vCheckColorDispersionCorrection(): camera model changed meanwhile"));
      const CRectangle& a = rcDataSize;
      const CRectangle ext = live.getExtension();
      // A mapped position inside the data area reads the next line and column too.
      if (!live.bIsAllocated() || a.top < ext.top || a.bottom > ext.bottom || a.left < ext.left ||
          a.right > ext.right)
        throw qv::error(kBadParam, cpSrc, __LINE__,
                        QV_LANG("Das Bild '%s' deckt den Datenbereich nicht ab (T=%d B=%d L=%d R=%d)",
                                "Picture '%s' does not cover the data area (T=%d B=%d L=%d R=%d)"),
                        path.c_str(), a.top, a.bottom, a.left, a.right);
      mapped = std::make_shared<TPict>(*omega);
      for (int r = a.top; r <= a.bottom; ++r)
        for (int c = a.left; c <= a.right; ++c) {
          float fx = 0, fy = 0;
          if (_bXYDistort(pos, static_cast<float>(c), static_cast<float>(r), fx, fy, true))
            (*mapped)[r][c] = static_cast<float>(ldBilinear(fx, fy, live));
        }
      // The diagnostic overwrites the current solid-angle picture (the own one at
      // the reference position).
      if (pPictOmega == PictOmega) PictOmega = mapped;
      pPictOmega = mapped;
    }

    Gyra::TFileDialogRequest save;
    save.sFilter = "Gleitkomma-Tif-Format (*.tix)|*.TIX|Alle Dateien (*.*)|*.*";
    save.sDefaultExt = "tix";
    save.sFileName = qv::format("TransformFilter%d.tix", pos);
    save.sTitle = "Speichern";
    save.bOverwritePrompt = true;
    save.bHideReadOnly = true;
    if (!ui.bAskSaveFile(save, path)) return;
    mapped->writeFile(path.c_str(), true);
  }
  DPM_CATCH("_vCheckColorDispersionCorrection")
}

// ---------------------------------------------------------------------------
// Self-check of the mapping in the report

void TDistPictManager::_vReportSelfCheck() {
  const int ref = iRefFilterIdx, cur = iFilterWheelPos;
  float a = 0, b = 0;
  Report.vWrite("%s", "");
  Report.vWrite("  Parameter Farbversatzkreisfahrt Referenzfilter %d:", ref);
  Report.vWrite("    Param.: P = %s, T = %s", F5(vdWheelOffsetPhi[ref]).c_str(), F5(vdWheelOffsetTheta[ref]).c_str());
  Report.vWrite("    Pos.:   X = %s, Y = %s", F5(vdMiddleX[ref]).c_str(), F5(vdMiddleY[ref]).c_str());
  _vXYDistortFull(cur, static_cast<float>(vdMiddleX[ref]), static_cast<float>(vdMiddleY[ref]), a, b, false);
  Report.vWrite("   Farbversatzkorrektur durch _bXYDistort(): Ref.filter -> Filter %d:", cur);
  Report.vWrite("    Pos.:   X = %s, Y = %s", F5(a).c_str(), F5(b).c_str());
  Report.vWrite("   Differenz im Filter %d - Koordinatensystem:", cur);
  Report.vWrite("    Diff.:  X = %s, Y = %s", F5(a - vdMiddleX[cur]).c_str(), F5(b - vdMiddleY[cur]).c_str());

  Report.vWrite("%s", "");
  Report.vWrite("  Parameter Farbversatzkreisfahrt Filter %d:", cur);
  Report.vWrite("    Param.: P = %s, T = %s", F5(vdWheelOffsetPhi[cur]).c_str(), F5(vdWheelOffsetTheta[cur]).c_str());
  Report.vWrite("    Pos.:   X = %s, Y = %s", F5(vdMiddleX[cur]).c_str(), F5(vdMiddleY[cur]).c_str());
  _bXYDistortInverse(cur, static_cast<float>(vdMiddleX[cur]), static_cast<float>(vdMiddleY[cur]), a, b, false);
  Report.vWrite("   Farbversatzkorrektur durch _bXYDistortInverse(): Filter %d -> Ref.filter:", cur);
  Report.vWrite("    Pos.:   X = %s, Y = %s", F5(a).c_str(), F5(b).c_str());
  Report.vWrite("   Differenz im Referenzfilter - Koordinatensystem:");
  Report.vWrite("    Diff.:  dX = %s, dY = %s", F5(a - vdMiddleX[ref]).c_str(), F5(b - vdMiddleY[ref]).c_str());

  Report.vWrite("%s", "");
  _vXYDistortFull(cur, static_cast<float>(vdMiddleX[ref]), static_cast<float>(vdMiddleY[ref]), a, b, true);
  Report.vWrite("  Farbversatz- und Restfehlerkorrektur durch _bXYDistort(): Ref.filter -> Filter %d:", cur);
  Report.vWrite("    Pos.:   X = %s, Y = %s", F5(a).c_str(), F5(b).c_str());
  Report.vWrite("  Differenz im Filter %d - Koordinatensystem:", cur);
  Report.vWrite("    Diff.:  dX = %s, dY = %s", F5(a - vdMiddleX[cur]).c_str(), F5(b - vdMiddleY[cur]).c_str());

  Report.vWrite("%s", "");
  _bXYDistortInverse(cur, static_cast<float>(vdMiddleX[cur]), static_cast<float>(vdMiddleY[cur]), a, b, true);
  Report.vWrite("  Farbversatz- und Restfehlerkorrektur durch _bXYDistortInverse(): Filter %d -> Ref.filter:", cur);
  Report.vWrite("    Pos.:   X = %s, Y = %s", F5(a).c_str(), F5(b).c_str());
  Report.vWrite("  Differenz im Referenzfilter - Koordinatensystem:");
  Report.vWrite("    Diff.:  dX = %s, dY = %s", F5(a - vdMiddleX[ref]).c_str(), F5(b - vdMiddleY[ref]).c_str());
}
