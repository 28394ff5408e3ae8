// The LID tools of the main window's tab "QVL-Manipulation": the LID picture, the
// recalculation of the container's LID, the QVL export and the LID interface test.
#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <cmath>
#include <cstring>
#include <vector>

#include "LidPictureRules.h"
#include "TDoubleEdit.h"
#include "TProgramInfo.h"
#include "TQVRViewerForm.h"
#include "VclAnswers.h"
#include "VclErrorBox.h"
#include "VclForms.h"
#include "TLanguage.h"
#include "qvexception.h"
#include "qvutils_files.h"
#include "qvutils_ini.h"

namespace {
constexpr const char* kSource = "TQVRViewerLid";
constexpr const char* kLidFilter = "LDT (*.ldt)|*.ldt|IES (*.ies)|*.ies|QVL (*.qvl)|*.qvl";
constexpr uint32_t kMaxRays = 50000;

TDoubleEdit* makeEdit(QWidget* parent, const char* name, double value, bool whole = false) {
  auto* e = new TDoubleEdit(parent);
  e->setObjectName(name);
  e->SetFaktor(1.01);
  e->SetStellenzahlAnzeige(3);
  if (whole) {
    e->SetIntegerMode(true);
    e->SetBounds(0, 99);
    e->SetIncrement(2);
  }
  e->SetValue(value);
  // Room for an angle with its three decimals, however the grid shares the width.
  e->setMinimumWidth(e->fontMetrics().horizontalAdvance(QStringLiteral("-000.000")) + 28);
  return e;
}

// Texts in the language chosen for the program.
const char* L(const char* de, const char* en) { return TLanguage::TLanguageString(de, en); }

QCheckBox* makeBox(QWidget* parent, const char* name, const char* caption) {
  auto* b = new QCheckBox(caption, parent);
  b->setObjectName(name);
  return b;
}

// The utility library's current error message.
std::string sUtilityError() {
  char buffer[2048] = {};
  uint32_t needed = 0;
  ulError_GetMessageA(buffer, sizeof buffer, &needed);
  return buffer;
}

// A failing utility-library call of the LID tools.
void vCheck(uint32_t result, int line, bool withMessage = false) {
  if (result == 0) return;
  if (withMessage) throw qv::error(0x5100000, kSource, line, "%s", sUtilityError().c_str());
  throw qv::error(0x5100000, kSource, line, "Error 0x%08X of the library", result);
}

// The cursor for a scope (the application-starting cursor while the recalculation runs).
void vSetCursor(bool busy) {
  if (busy) QApplication::setOverrideCursor(Qt::BusyCursor);
  else if (QApplication::overrideCursor()) QApplication::restoreOverrideCursor();
}
}  // namespace

void TQVRViewerForm::vBuildLidTab() {
  auto* grid = new QGridLayout(TabSheet1);
  // Interface test (left)
  auto* test = new QGroupBox(L("Lvk - Schnittstelle", "LID interface"), TabSheet1);
  auto* tl = new QGridLayout(test);
  cbSymmetrieAufheben = makeBox(test, "cbSymmetrieAufheben", L("Symmetrie aufheben", "Remove symmetry"));
  cbSmooth = makeBox(test, "cbSmooth", L("Glättung", "Smoothing"));
  deSmoothPhiWidth = makeEdit(test, "deSmoothPhiWidth", 3, true);
  deSmoothThetaWidth = makeEdit(test, "deSmoothThetaWidth", 3, true);
  cbChangeRes = makeBox(test, "cbChangeRes", L("Auflösung", "Resolution"));
  deDc = makeEdit(test, "deDc", 2.5);
  deDg = makeEdit(test, "deDg", 2.5);
  cbRotate = makeBox(test, "cbRotate", L("Rotieren", "Rotate"));
  deRx = makeEdit(test, "deRx", 0);
  deRy = makeEdit(test, "deRy", 0);
  deRz = makeEdit(test, "deRz", 0);
  btLidInterfaceTest = new QPushButton(L("Test Lvk - Schnittstelle", "Test LID interface"), test);
  btLidInterfaceTest->setObjectName("btLidInterfaceTest");
  Edit5 = new QLineEdit(test);
  Edit5->setObjectName("Edit5");
  Edit5->setReadOnly(true);
  tl->addWidget(cbSymmetrieAufheben, 0, 0, 1, 4);
  tl->addWidget(cbSmooth, 1, 0);
  tl->addWidget(new QLabel(L("Filterweite:    Phi", "Filter width:    Phi"), test), 1, 1);
  tl->addWidget(deSmoothPhiWidth, 1, 2);
  tl->addWidget(new QLabel("Theta", test), 1, 3);
  tl->addWidget(deSmoothThetaWidth, 1, 4);
  tl->addWidget(cbChangeRes, 2, 0);
  tl->addWidget(new QLabel(L("Auflösung:  DPhi", "Resolution:  DPhi"), test), 2, 1);
  tl->addWidget(deDc, 2, 2);
  tl->addWidget(new QLabel("DTheta", test), 2, 3);
  tl->addWidget(deDg, 2, 4);
  tl->addWidget(cbRotate, 3, 0);
  tl->addWidget(deRx, 3, 2);
  tl->addWidget(deRy, 3, 3);
  tl->addWidget(deRz, 3, 4);
  tl->addWidget(btLidInterfaceTest, 4, 0, 1, 2);
  tl->addWidget(new QLabel(L("Format-ID: ", "Format ID: "), test), 4, 2);
  tl->addWidget(Edit5, 4, 3, 1, 2);
  Memo1 = new QPlainTextEdit(test);
  Memo1->setObjectName("Memo1");
  Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
  tl->addWidget(Memo1, 5, 0, 1, 5);
  grid->addWidget(test, 0, 0, 2, 1);

  // LID picture
  GroupBox1 = new QGroupBox(L("LVK - Bild", "LID picture"), TabSheet1);
  GroupBox1->setObjectName("GroupBox1");
  auto* pl = new QGridLayout(GroupBox1);
  deLvkDeltaTheta = makeEdit(GroupBox1, "deLvkDeltaTheta", 0);
  deLvkDeltaPhi = makeEdit(GroupBox1, "deLvkDeltaPhi", 0);
  deLvkTheta1 = makeEdit(GroupBox1, "deLvkTheta1", 0);
  deLvkTheta2 = makeEdit(GroupBox1, "deLvkTheta2", 0);
  deLvkPhi1 = makeEdit(GroupBox1, "deLvkPhi1", 0);
  deLvkPhi2 = makeEdit(GroupBox1, "deLvkPhi2", 0);
  btCalcLidImg = new QPushButton(L("Lvk - Bild berechnen", "Calculate LID picture"), GroupBox1);
  btCalcLidImg->setObjectName("btCalcLidImg");
  ProgressBar1 = new QProgressBar(GroupBox1);
  ProgressBar1->setObjectName("ProgressBar1");
  ProgressBar1->setRange(0, 100);
  ProgressBar1->setValue(0);
  pl->addWidget(new QLabel("Delta Theta", GroupBox1), 0, 0);
  pl->addWidget(deLvkDeltaTheta, 0, 1);
  pl->addWidget(new QLabel("Delta Phi", GroupBox1), 0, 2);
  pl->addWidget(deLvkDeltaPhi, 0, 3);
  pl->addWidget(new QLabel(L("Thetabereich", "Theta range"), GroupBox1), 1, 0);
  pl->addWidget(deLvkTheta1, 1, 1);
  pl->addWidget(deLvkTheta2, 1, 3);
  pl->addWidget(new QLabel(L("Phibereich", "Phi range"), GroupBox1), 2, 0);
  pl->addWidget(deLvkPhi1, 2, 1);
  pl->addWidget(deLvkPhi2, 2, 3);
  pl->addWidget(btCalcLidImg, 3, 0, 1, 2);
  pl->addWidget(ProgressBar1, 3, 2, 1, 2);
  grid->addWidget(GroupBox1, 0, 1);

  // Recalculation
  GroupBox2 = new QGroupBox(L("Neuberechnung Lvk aus .qvr", "Recalculate LID from .qvr"), TabSheet1);
  GroupBox2->setObjectName("GroupBox2");
  auto* rl = new QGridLayout(GroupBox2);
  deLidResPhi = makeEdit(GroupBox2, "deLidResPhi", 2.5);
  deLidResTheta = makeEdit(GroupBox2, "deLidResTheta", 2.5);
  cbLidSmooth = makeBox(GroupBox2, "cbLidSmooth", L("Glättung", "Smoothing"));
  deLidSmoothWPhi = makeEdit(GroupBox2, "deLidSmoothWPhi", 3, true);
  deLidSmoothWTheta = makeEdit(GroupBox2, "deLidSmoothWTheta", 3, true);
  cbLidTransform = makeBox(GroupBox2, "cbLidTransform", "Transformation");
  deLidRotX = makeEdit(GroupBox2, "deLidRotX", 0);
  deLidRotY = makeEdit(GroupBox2, "deLidRotY", 0);
  deLidRotZ = makeEdit(GroupBox2, "deLidRotZ", 0);
  deLidTX = makeEdit(GroupBox2, "deLidTX", 0);
  deLidTY = makeEdit(GroupBox2, "deLidTY", 0);
  deLidTZ = makeEdit(GroupBox2, "deLidTZ", 0);
  cbNearField = makeBox(GroupBox2, "cbNearField", L("Nahfeld-Lvk", "Near-field LID"));
  edNFRadius = new QLineEdit("1", GroupBox2);
  edNFRadius->setObjectName("edNFRadius");
  btCalcLid = new QPushButton(L("Berechnen", "Calculate"), GroupBox2);
  btCalcLid->setObjectName("btCalcLid");
  btLidCalcCancel = new QPushButton(L("Abbrechen", "Cancel"), GroupBox2);
  btLidCalcCancel->setObjectName("btLidCalcCancel");
  btLidCalcCancel->setEnabled(false);
  pbCalcLid = new QProgressBar(GroupBox2);
  pbCalcLid->setObjectName("pbCalcLid");
  pbCalcLid->setRange(0, 100);
  pbCalcLid->setValue(0);
  rl->addWidget(new QLabel(L("Auflösung:       DPhi [°]", "Resolution:       DPhi [°]"), GroupBox2), 0, 0);
  rl->addWidget(deLidResPhi, 0, 1);
  rl->addWidget(new QLabel("DTheta [°]", GroupBox2), 0, 2);
  rl->addWidget(deLidResTheta, 0, 3);
  rl->addWidget(cbLidSmooth, 1, 0);
  rl->addWidget(new QLabel(L("Filterweite:  Phi [°]", "Filter width:  Phi [°]"), GroupBox2), 1, 1);
  rl->addWidget(deLidSmoothWPhi, 1, 2);
  rl->addWidget(new QLabel("Theta [°]", GroupBox2), 1, 3);
  rl->addWidget(deLidSmoothWTheta, 1, 4);
  rl->addWidget(cbLidTransform, 2, 0);
  rl->addWidget(deLidRotX, 2, 1);
  rl->addWidget(deLidRotY, 2, 2);
  rl->addWidget(deLidRotZ, 2, 3);
  rl->addWidget(deLidTX, 3, 1);
  rl->addWidget(deLidTY, 3, 2);
  rl->addWidget(deLidTZ, 3, 3);
  rl->addWidget(cbNearField, 4, 0);
  rl->addWidget(new QLabel("Radius [m]", GroupBox2), 4, 1);
  rl->addWidget(edNFRadius, 4, 2);
  rl->addWidget(btCalcLid, 5, 0);
  rl->addWidget(btLidCalcCancel, 5, 1);
  rl->addWidget(pbCalcLid, 5, 2, 1, 3);
  grid->addWidget(GroupBox2, 1, 1);

  tmCalcLid = new QTimer(this);
  tmCalcLid->setObjectName("tmCalcLid");
  tmCalcLid->setInterval(500);
  connect(tmCalcLid, &QTimer::timeout, this, &TQVRViewerForm::tmCalcLidTimer);
  connect(btCalcLidImg, &QPushButton::clicked, this, &TQVRViewerForm::btCalcLidImgClick);
  connect(btCalcLid, &QPushButton::clicked, this, &TQVRViewerForm::btCalcLidClick);
  connect(btLidCalcCancel, &QPushButton::clicked, this, &TQVRViewerForm::btLidCalcCancelClick);
  connect(btLidInterfaceTest, &QPushButton::clicked, this, &TQVRViewerForm::btLidInterfaceTestClick);
  connect(cbSmooth, &QCheckBox::clicked, this, &TQVRViewerForm::cbSmoothClick);
  connect(cbLidSmooth, &QCheckBox::clicked, this, &TQVRViewerForm::cbSmoothClick);
}

void TQVRViewerForm::vReadLidParameters() {
  btCalcLid->setEnabled(pRayFileHandle != 0);
  if (!pRayFileHandle) return;
  float thetaFrom = 0, thetaTo = 0, thetaStep = 0, phiFrom = 0, phiTo = 0, phiStep = 0;
  tRayFile.ulGetScanGrid(pRayFileHandle, &thetaFrom, &thetaTo, &thetaStep, &phiFrom, &phiTo, &phiStep);
  deLvkDeltaTheta->SetValue(thetaStep);
  deLvkDeltaPhi->SetValue(phiStep);
  deLvkTheta1->SetValue(0);
  deLvkTheta2->SetValue(180);
  deLvkPhi1->SetValue(0);
  deLvkPhi2->SetValue(360);
  float radius = 1;
  uint8_t on = 0;
  tRayFile.ulLidGetNearField(pRayFileHandle, &radius, &on);
  cbNearField->setChecked(on != 0);
  std::string text = qv::format("%g", double(radius));
  for (char& c : text)
    if (c == '.') c = qv::cGetScreenDecimalSeparator();
  edNFRadius->setText(QString::fromStdString(text));
  float wPhi = 3, wTheta = 3;
  tRayFile.ulLidGetSmooth(pRayFileHandle, &wPhi, &wTheta, &on);
  cbLidSmooth->setChecked(on != 0);
  deLidSmoothWPhi->SetValue(wPhi);
  deLidSmoothWTheta->SetValue(wTheta);
  float t[3] = {}, r[3] = {};
  tRayFile.ulLidGetTransform(pRayFileHandle, &t[0], &t[1], &t[2], &r[0], &r[1], &r[2], &on);
  cbLidTransform->setChecked(on != 0);
  deLidTX->SetValue(t[0]);
  deLidTY->SetValue(t[1]);
  deLidTZ->SetValue(t[2]);
  deLidRotX->SetValue(r[0]);
  deLidRotY->SetValue(r[1]);
  deLidRotZ->SetValue(r[2]);
  deLidResPhi->SetValue(phiStep);
  deLidResTheta->SetValue(thetaStep);
}

void TQVRViewerForm::btCalcLidImgClick() {
  vcl::vRunUserAction("TQVRViewerForm::btCalcLidImgClick", [this] {
    if (!pRayFileHandle || _bLidBusy) return;
    SaveDialog1.DefaultExt = "pf";
    SaveDialog1.Filter = "Picture Float (*.pf)|*.pf";
    if (!SaveDialog1.Execute(this)) return;
    const std::string file = SaveDialog1.FileName;
    const double dTheta = deLvkDeltaTheta->Value(), dPhi = deLvkDeltaPhi->Value();
    double phi1 = deLvkPhi1->Value(), phi2 = deLvkPhi2->Value();
    if (phi1 < 0) phi1 += 360;
    if (phi2 < 0) phi2 += 360;
    const qvr::TLidPictureGrid grid = qvr::lidPictureGrid(dTheta, dPhi);
    std::vector<float> phis(kMaxRays), thetas(kMaxRays), values(kMaxRays);
    QVIMAGEHANDLE image = nullptr;
    vcl::TWaitCursor wait;
    _bLidBusy = true;
    struct TRelease {
      TQVRViewerForm* f;
      QVIMAGEHANDLE& image;
      ~TRelease() {
        if (image) ulImage_DeleteHandle(&image);
        f->_bLidBusy = false;
      }
    } release{this, image};
    vCheck(ulImage_CreateHandle(2, &image), __LINE__);
    if (grid.iLines <= 0 || grid.iColumns <= 0) vCheck(0x5100000, __LINE__);
    vCheck(ulImage_Alloc1(image, grid.iLines, grid.iColumns, 0, 0), __LINE__);
    void** lines = nullptr;
    vCheck(ulImage_GetLinePtrs(image, &lines), __LINE__);
    uint32_t n = 0;
    vCheck(tRayFile.ulGetNumberImages(pRayFileHandle, &n), __LINE__);
    for (uint32_t i = 0; i < n; ++i) {
      float phi = 0, theta = 0;
      vCheck(tRayFile.ulGetImagePosition(pRayFileHandle, i, &phi, &theta, nullptr, nullptr, nullptr, nullptr),
             __LINE__);
      if (theta > 180) {
        theta = 360 - theta;
        phi += 180;
      }
      if (qvr::bLidPictureTakesImage(phi, phi1, phi2, dPhi)) {
        uint32_t count = 0;
        vCheck(tRayFile.ulGetRays(pRayFileHandle, i, 2, 1, 1, kMaxRays, &count, nullptr, nullptr, nullptr, nullptr,
                                  nullptr, nullptr, phis.data(), thetas.data(), values.data(), 0),
               __LINE__);
        for (uint32_t k = 0; k < std::min(count, kMaxRays); ++k) {
          int line = 0, column = 0;
          if (qvr::bLidPicturePixel(grid, phis[k], thetas[k], line, column))
            static_cast<float*>(lines[line])[column] += values[k];
        }
      }
      if (i % 100 == 0) {
        ProgressBar1->setValue(static_cast<int>((i + 1) * 100.0 / n));
        vcl::vProcessMessages();
      }
    }
    // Written once, complete: the library replaces the file only by a whole new one.
    vCheck(ulImage_WriteFile1(image, file.c_str(), 1), __LINE__, true);
    ProgressBar1->setValue(100);
    vcl::iMessageBox(L("Berechnung abgeschlossen.", "Calculation finished."), L("Information", "Information"), vcl::MB_OK | vcl::MB_ICONINFORMATION, this);
  });
}

uint32_t TQVRViewerForm::ulLidProgressCallback(void* context, uint32_t, const char*, uint32_t, uint32_t percent,
                                               uint32_t) {
  auto* form = static_cast<TQVRViewerForm*>(context);
  form->pbCalcLid->setValue(static_cast<int>(std::min<uint32_t>(percent, 100)));
  vcl::vProcessMessages();
  return 0;
}

void TQVRViewerForm::btCalcLidClick() {
  vcl::vRunUserAction("TQVRViewerForm::btCalcLidClick", [this] {
    if (!pRayFileHandle || tmCalcLid->isActive() || _bFileOperation) return;
    // Every setting is checked: a refused one would otherwise leave the library's earlier
    // value in force without a word.
    const auto refused = [this](uint32_t result) {
      if (result == 0) return false;
      vShowError(true, L("Fehler beim Berechnen der Lvk", "Error while calculating the LID"));
      return true;
    };
    double radius = 0;
    if (!TDoubleEdit::bParse(edNFRadius->text().trimmed(), radius)) radius = 0;
    if (refused(tRayFile.ulLidSetNearField(pRayFileHandle, float(radius), cbNearField->isChecked() ? 1 : 0)))
      return;
    if (refused(tRayFile.ulLidSetSmooth(pRayFileHandle, float(deLidSmoothWPhi->Value()),
                                        float(deLidSmoothWTheta->Value()), cbLidSmooth->isChecked() ? 1 : 0)))
      return;
    if (refused(tRayFile.ulLidSetTransform(pRayFileHandle, float(deLidTX->Value()), float(deLidTY->Value()),
                                           float(deLidTZ->Value()), float(deLidRotX->Value()),
                                           float(deLidRotY->Value()), float(deLidRotZ->Value()),
                                           cbLidTransform->isChecked() ? 1 : 0)))
      return;
    float thetaFrom = 0, thetaTo = 0, thetaStep = 0, phiFrom = 0, phiTo = 0, phiStep = 0;
    tRayFile.ulGetScanGrid(pRayFileHandle, &thetaFrom, &thetaTo, &thetaStep, &phiFrom, &phiTo, &phiStep);
    deLidResPhi->SetValue(phiStep);
    deLidResTheta->SetValue(thetaStep);
    if (refused(tRayFile.ulLidSetResolution(pRayFileHandle, float(deLidResPhi->Value()),
                                            float(deLidResTheta->Value()))))
      return;
    tRayFile.ulSetCallback(pRayFileHandle, &TQVRViewerForm::ulLidProgressCallback, this);
    pbCalcLid->setValue(0);
    if (refused(tRayFile.ulLidStart(pRayFileHandle))) return;
    tmCalcLid->start();
    vUpdatePages(false);
    btLidCalcCancel->setEnabled(true);
    vSetCursor(true);
  });
}

void TQVRViewerForm::vEndLidRun() {
  tmCalcLid->stop();
  vUpdatePages(true);
  btLidCalcCancel->setEnabled(false);
  vSetCursor(false);
}

void TQVRViewerForm::tmCalcLidTimer() {
  static bool inPoll = false;  // the progress callback processes events
  if (inPoll || !tmCalcLid->isActive()) return;
  inPoll = true;
  struct TLeave {
    ~TLeave() { inPoll = false; }
  } leave;
  vcl::vRunUserAction("TQVRViewerForm::tmCalcLidTimer", [this] {
    uint8_t running = 0;
    const uint32_t polled = pRayFileHandle ? tRayFile.ulLidIsRunning(pRayFileHandle, &running) : 0x5100000;
    if (polled == 0 && running) return;
    // The run ended: its error (a failure or a cancel) is the library's last error now,
    // taken before any other call replaces it.
    uint32_t code = 0;
    tRayFile.ulGetErrorCode(&code);
    uint32_t needed = 0;
    tRayFile.ulGetErrorText(nullptr, 0, &needed);
    std::string text(needed + 1, '\0');
    tRayFile.ulGetErrorText(text.data(), needed + 1, &needed);
    text.resize(std::strlen(text.c_str()));
    pbCalcLid->setValue(100);
    vEndLidRun();
    float phiStep = 0, thetaStep = 0;
    const bool done = polled == 0 && pRayFileHandle &&
                      tRayFile.ulLidGetResolution(pRayFileHandle, &phiStep, &thetaStep) == 0 && phiStep > 0 &&
                      thetaStep > 0;
    if (done) {
      const QVRLidGrid g = kQVRLidGrid(phiStep, thetaStep);
      std::vector<float> phis(g.nC), thetas(g.nG), values(size_t(g.nC) * g.nG);
      if (tRayFile.ulLidGenGetLidData(pRayFileHandle, phis.data(), thetas.data(), values.data()) == 0) {
        vcl::iMessageBox("Lvk-Berechnung beendet.", "Information", vcl::MB_OK | vcl::MB_ICONINFORMATION, this);
        return;
      }
      vShowError(true, L("Fehler beim Berechnen der Lvk", "Error while calculating the LID"));
      return;
    }
    if (code == kQVRayFileCancelled) return;  // cancelled by the user: nothing to say
    vcl::iMessageBox("Fehler beim Berechnen der Lvk, " + text, "Fehler", vcl::MB_OK | vcl::MB_ICONERROR, this);
  });
}

void TQVRViewerForm::btLidCalcCancelClick() {
  if (!pRayFileHandle) return;
  uint8_t running = 0;
  if (tRayFile.ulLidIsRunning(pRayFileHandle, &running) == 0 && running) tRayFile.ulAbort(pRayFileHandle, 1, 500);
}

void TQVRViewerForm::miSaveQvlAsClick() {
  vcl::vRunUserAction("TQVRViewerForm::miSaveQvlAsClick", [this] {
    if (!pRayFileHandle || _bFileOperation) return;
    SaveDialog1.DefaultExt = "qvl";
    SaveDialog1.Filter = "QVL - Datei (*.qvl)|*.qvl";
    if (!SaveDialog1.Execute(this)) return;
    if (tRayFile.ulWriteLidFile(pRayFileHandle, SaveDialog1.FileName.c_str(), 1) != 0)
      vShowError(true, "Fehler beim Schreiben der QVL - Datei");
  });
}

void TQVRViewerForm::cbSmoothClick() {
  const bool fixed = !cbSmooth->isChecked();
  deSmoothPhiWidth->SetNoEdit(fixed);
  deSmoothThetaWidth->SetNoEdit(fixed);
}

void TQVRViewerForm::btLidInterfaceTestClick() {
  vcl::vRunUserAction("TQVRViewerForm::btLidInterfaceTestClick", [this] {
    OpenDialog1.Filter = kLidFilter;
    if (!OpenDialog1.Execute(this)) return;
    QVLIDHANDLE lid = nullptr;
    struct TRelease {
      QVLIDHANDLE& lid;
      ~TRelease() {
        if (lid) ulLid_DeleteHandle(&lid);
      }
    } release{lid};
    vCheck(ulLid_CreateHandle(&lid), __LINE__);
    vCheck(ulLid_ReadFile(lid, OpenDialog1.FileName.c_str(), 0), __LINE__, true);
    int32_t format = 0;
    vCheck(ulLid_GetFormat(lid, &format), __LINE__);
    Edit5->setText(QString::number(format));
    uint32_t size = 0;
    vCheck(ulLid_GetRawData(lid, nullptr, 0, &size), __LINE__);
    std::string raw(size + 1, '\0');
    vCheck(ulLid_GetRawData(lid, raw.data(), size + 1, &size), __LINE__);
    raw.resize(std::strlen(raw.c_str()));
    Memo1->setPlainText(QString::fromLatin1(raw.data(), int(raw.size())));
    if (cbSymmetrieAufheben->isChecked()) vCheck(ulLid_SuspendSymmetrie(lid), __LINE__);
    if (cbSmooth->isChecked())
      vCheck(ulLid_Smooth(lid, int32_t(std::lround(deSmoothPhiWidth->Value())),
                          int32_t(std::lround(deSmoothThetaWidth->Value()))),
             __LINE__);
    if (cbChangeRes->isChecked()) vCheck(ulLid_ChangeResolution(lid, float(deDc->Value()), float(deDg->Value())), __LINE__);
    if (cbRotate->isChecked())
      vCheck(ulLid_Rotate(lid, float(deRx->Value()), float(deRy->Value()), float(deRz->Value())), __LINE__);
    SaveDialog1.DefaultExt.clear();
    SaveDialog1.Filter = kLidFilter;
    if (!SaveDialog1.Execute(this)) return;
    vCheck(ulLid_WriteFile(lid, SaveDialog1.FileName.c_str(), 0), __LINE__, true);
  });
}
