#include "TDoubleScanCenterAdjustForm.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>
#include <QVBoxLayout>
#include <cmath>

#include "ExpertCalc.h"
#include "ExpertPages.h"
#include "TDistPictManager.h"
#include "TDoubleEdit.h"
#include "TLanguage.h"
#include "VclErrorBox.h"
#include "VclForms.h"
#include "qvexception.h"

namespace {
// Texts in the language chosen for the program.
using langtext::L;
}  // namespace

TDoubleScanCenterAdjustForm::TDoubleScanCenterAdjustForm(QWidget* owner) : QWidget(owner) {
  setObjectName("DoubleScanCenterAdjustForm");
  setWindowTitle(L("Doppelscan", "Double scan"));
  resize(1161, 756);
  auto* top = new QVBoxLayout(this);
  top->setContentsMargins(0, 0, 0, 0);
  auto* panel2 = new QWidget(this);
  top->addWidget(panel2);
  auto* head = new QHBoxLayout(panel2);
  Button1 = new QPushButton(L("Berechnen", "Calculate"), panel2);
  Button1->setMinimumWidth(113);
  gbAdjustment = new QGroupBox(L("Offset und Bildverschiebung", "Offset and picture shift"), panel2);
  const qvr::TOffsetEdits offsets = qvr::offsetEdits(gbAdjustment, 1);
  deOffsetPhi = offsets.phi;
  deOffsetTheta = offsets.theta;
  deCenterX = offsets.x;
  deCenterY = offsets.y;
  btResetOffset = new QPushButton(L("Zurücksetzen", "Reset"), gbAdjustment);
  btResetOffset->setMinimumWidth(97);
  offsets.grid->addWidget(btResetOffset, 1, 4);
  deAngle1 = qvr::pDoubleEdit(panel2, 0, 6);
  deAngle2 = qvr::pDoubleEdit(panel2, 0, 6);
  deAngle1->SetNoEdit(true);
  deAngle2->SetNoEdit(true);
  head->addWidget(Button1, 0, Qt::AlignTop);
  head->addWidget(gbAdjustment);
  head->addWidget(deAngle1);
  head->addWidget(deAngle2);
  head->addStretch(1);
  PageControl1 = new QTabWidget(this);
  top->addWidget(PageControl1, 1);
  auto* sheet = new QWidget;
  PageControl1->addTab(sheet, "TabSheet1");
  auto* sheetLayout = new QHBoxLayout(sheet);
  sheetLayout->setContentsMargins(0, 0, 0, 0);
  Splitter1 = new QSplitter(sheet);
  sheetLayout->addWidget(Splitter1);
  PanelImg1 = new QWidget;
  PanelImg2 = new QWidget;
  Splitter1->addWidget(PanelImg1);
  Splitter1->addWidget(PanelImg2);
  Splitter1->setSizes({560, 600});
  connect(Button1, &QPushButton::clicked, this, [this] {
    vcl::vRunUserAction("TDoubleScanCenterAdjustForm::Button1Click", [this] { Button1Click(); });
  });
  connect(btResetOffset, &QPushButton::clicked, this, [this] { btResetOffsetClick(); });
  connect(deOffsetPhi, &TDoubleEdit::OnChange, this, [this] { deOffsetChange(); });
  connect(deOffsetTheta, &TDoubleEdit::OnChange, this, [this] { deOffsetChange(); });
  FolderDialog1.Title = L("Ordner für 1.pf, 2.pf und 1.txt", "Folder for 1.pf, 2.pf and 1.txt");
  FormCreate();
}

TDoubleScanCenterAdjustForm::~TDoubleScanCenterAdjustForm() = default;

void TDoubleScanCenterAdjustForm::FormCreate() {
  vcl::vRunUserAction("TDoubleScanCenterAdjustForm::FormCreate", [this] {
    Views[0].vCreate(PanelImg1);
    Views[1].vCreate(PanelImg2);
    vEnableControls(false);
  });
}

void TDoubleScanCenterAdjustForm::vEnableControls(bool on) {
  Button1->setEnabled(on);
  btResetOffset->setEnabled(on);
  deOffsetPhi->SetNoEdit(!on);
  deOffsetTheta->SetNoEdit(!on);
}

int TDoubleScanCenterAdjustForm::vSetFile(QVRHANDLE handle, const std::string& path) {
  try {
    _hFile = handle;
    if (!handle) return 0;
    if (!path.empty()) _sFile = path;
    vInitForFile();
    vUpdateCenter();
    return 0;
  }
  QV_CATCH_TRACE("TDoubleScanCenterAdjustForm::vSetFile")
}

void TDoubleScanCenterAdjustForm::vInitForFile() {
  vcl::vRunUserAction("TDoubleScanCenterAdjustForm::vInitForFile", [this] {
    qvr::vBindRayFile(_table);
    TDistPictManager* model = TDistPictManager::GetInstanz();
    double phi = 0, theta = 0, x = 0, y = 0, phi1 = 0, theta1 = 0;
    model->vGetAngleOffset(phi, theta, false);
    model->vGetPixelOffset(x, y);
    model->vPixel2Angle(x + 0.05, y + 0.05, phi1, theta1);
    const double ip = std::fabs(phi - phi1), it = std::fabs(theta - (theta1 - 90));
    if (std::isfinite(ip) && std::isfinite(it)) {
      deOffsetPhi->SetIncrement(ip);
      deOffsetTheta->SetIncrement(it);
    }
  });
  btResetOffsetClick();
  vEnableControls(true);
}

void TDoubleScanCenterAdjustForm::btResetOffsetClick() {
  vcl::vRunUserAction("TDoubleScanCenterAdjustForm::btResetOffsetClick", [this] {
    TDistPictManager* model = TDistPictManager::GetInstanz();
    double x = 0, y = 0, phi = 0, theta = 0;
    model->vGetPixelOffset(x, y);
    model->vPixel2Angle(x, y, phi, theta);
    _bUpdating = true;
    deOffsetTheta->SetValue(theta - 90);
    deOffsetPhi->SetValue(phi);
    _bUpdating = false;
    vUpdateCenter();
  });
}

void TDoubleScanCenterAdjustForm::vUpdateCenter() {
  const bool was = _bUpdating;
  _bUpdating = true;
  vcl::vRunUserAction("TDoubleScanCenterAdjustForm::vUpdateCenter", [this] {
    double x = 0, y = 0;
    TDistPictManager::GetInstanz()->vAngle2Pixel(deOffsetPhi->Value(), deOffsetTheta->Value(), x, y);
    deCenterX->SetValue(x);
    deCenterY->SetValue(y);
  });
  _bUpdating = was;
}

void TDoubleScanCenterAdjustForm::deOffsetChange() {
  if (_bUpdating) return;
  vUpdateCenter();
}

void TDoubleScanCenterAdjustForm::Button1Click() {
  if (!_hFile) return;
  // The three result files go into a folder the user picks (the container's by default).
  std::string file = _sFile;
  if (file.empty()) {
    uint32_t n = 0;
    char name[4096] = {};
    if (_table.ulGetFileName(_hFile, name, sizeof name, &n) == 0) file = name;
  }
  FolderDialog1.InitialDir = qvr::sFolderOf(file);
  FolderDialog1.FileName = FolderDialog1.InitialDir;
  if (!FolderDialog1.Execute(this)) return;
  const std::string folder = FolderDialog1.FileName + "/";
  vcl::TWaitCursor wait;
  if (_table.ulSetLensOffset(_hFile, float(deOffsetTheta->Value()), float(deOffsetPhi->Value())) != 0)
    throw qv::error(0x5100000, __FILE__, __LINE__, "%s", qvr::sLibraryError(_table).c_str());
  std::vector<uint32_t> first, second;
  qvr::vSplitHalves(_table, _hFile, first, second);
  deAngle1->SetValue(qvr::dHalfPicture(_table, _hFile, first, folder + "1.pf", "0°"));
  Views[0].vLoad(folder + "1.pf");
  deAngle2->SetValue(qvr::dHalfPicture(_table, _hFile, second, folder + "2.pf", "180°"));
  Views[1].vLoad(folder + "2.pf");
  qvr::vCrossCorrelationFiles(folder + "1.pf", folder + "2.pf", 4, folder + "1.txt");
}

#include "moc_TDoubleScanCenterAdjustForm.cpp"
