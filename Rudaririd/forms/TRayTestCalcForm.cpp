/*
 * Runs calculations over a list of ray files in one of two modes: integral quantities with a
 * spectrum per file, shown as one grid column per entry, or a single projection onto a plane over
 * the whole list, saved as an image. Both modes set up their calculator, initialise it, feed it
 * the rays through _vReadBlocks and then finish it. The reading loop processes window messages, so
 * the abort button can set bAbort while a calculation is on the stack. bRunning locks the list and
 * the settings meanwhile, and vUpdateControls derives the state of the controls from it, the list
 * and the mode. Settings are read when the form is created and written when it is destroyed.
 */
#include "TRayTestCalcForm.h"

#include <QCheckBox>
#include <QFont>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <algorithm>
#include <filesystem>

#include "QVRToolRun.h"
#include "RayToolsSupport.h"
#include "TDoubleEdit.h"
#include "TGyra530Config.h"
#include "TLanguage.h"
#include "TProgramInfo.h"
#include "TRayFile.h"
#include "TStringGrid.h"
#include "VclErrorBox.h"
#include "VclForms.h"
#include "VclText.h"
#include "qvexception.h"
#include "qvutils_ini.h"
#include "qvutils_error.h"
#include "qvutils_files.h"
#include "qvutils_services.h"
#include "qvutils_text.h"

namespace {

// The section under which the settings are stored. With another name, settings saved earlier would
// no longer be found.
constexpr const char* kRayTestCalcSection = "TRayTestCalcForm";
constexpr const char* kRayTestCalcSource = "TRayTestCalcForm";

using langtext::L;
using langtext::qs;

QLabel* label(QWidget* parent, const char* name, const char* text, bool underlined = false) {
  auto* l = new QLabel(QString::fromUtf8(text), parent);
  l->setObjectName(name);
  if (underlined) {
    QFont f = l->font();
    f.setUnderline(true);
    l->setFont(f);
  }
  return l;
}

// The given value is also the setting's default: vReadSettings passes the field's current value as
// the fallback for its key.
TDoubleEdit* edit(QWidget* parent, const char* name, double min, double max, double value, bool integer = false) {
  auto* e = new TDoubleEdit(parent);
  e->setObjectName(name);
  e->SetIncrement(1);
  e->SetFaktor(1.01);
  e->SetStellenzahlAnzeige(3);
  e->SetIntegerMode(integer);
  e->SetBounds(min, max);
  e->SetValue(value);
  return e;
}

QPushButton* button(QWidget* parent, const char* name, const char* text) {
  auto* b = new QPushButton(QString::fromUtf8(text), parent);
  b->setObjectName(name);
  return b;
}

// The heading of an entry's result column: its file's name without the folder.
std::string sFileName(const std::string& path) { return std::filesystem::path(path).filename().string(); }

}  // namespace

// Builds the widgets with their default values, then connects them, and lets FormCreate load the
// stored settings last.
TRayTestCalcForm::TRayTestCalcForm(QWidget* owner) : QDialog(owner) {
  setObjectName("TRayTestCalcForm");
  // A sizeable dialog with the title bar's close box (Esc is not the only way out).
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
  setWindowTitle(QString::fromUtf8(L("Berechnungen auf Strahlendatensätzen", "Calculations on ray data")));
  auto* layout = new QHBoxLayout(this);

  // File list and its buttons.
  auto* left = new QVBoxLayout;
  lbFiles = new QListWidget(this);
  lbFiles->setObjectName("lbFiles");
  left->addWidget(lbFiles);
  auto* listButtons = new QHBoxLayout;
  btAddFile = button(this, "btAddFile", L("Rayfiles hinzufügen ...", "Add ray files ..."));
  btClearList = button(this, "btClearList", L("Liste löschen", "Clear list"));
  btDeleteEntry = button(this, "btDeleteEntry", L("Eintrag löschen", "Remove entry"));
  btInfoEntry = button(this, "btInfoEntry", L("Info Eintrag", "Entry info"));
  for (QPushButton* b : {btAddFile, btClearList, btDeleteEntry, btInfoEntry}) listButtons->addWidget(b);
  left->addLayout(listButtons);

  // Calculation settings.
  GroupBox1 = new QGroupBox(QString::fromUtf8(L("Berechnen", "Calculate")), this);
  GroupBox1->setObjectName("GroupBox1");
  auto* g = new QGridLayout(GroupBox1);
  rbCalcModeIntegral = new QRadioButton(QString::fromUtf8(L("Integrale Größen", "Integral quantities")), GroupBox1);
  rbCalcModeIntegral->setObjectName("rbCalcModeIntegral");
  Label7 = label(GroupBox1, "Label7", L("Wellenlängenbereich für berechnetes Spektrum [nm]", "Wavelength range of the calculated spectrum [nm]"));
  Label8 = label(GroupBox1, "Label8", "Start");
  Label9 = label(GroupBox1, "Label9", L("Raster", "Step"));
  Label10 = label(GroupBox1, "Label10", L("Ende", "End"));
  // With the defaults of 350 to 1000 in steps of 1, bCalcIntegral works with 651 spectrum points.
  deSpectrumStart = edit(GroupBox1, "deSpectrumStart", 200, 1100, 350);
  // bCalcIntegral divides by this step, so the lower bound must stay above 0.
  deSpectrumStep = edit(GroupBox1, "deSpectrumStep", 1, 10, 1);
  deSpectrumEnd = edit(GroupBox1, "deSpectrumEnd", 200, 1100, 1000);
  rbCalcModePlane = new QRadioButton(QString::fromUtf8(L("Projektion auf Ebene", "Projection onto a plane")), GroupBox1);
  rbCalcModePlane->setObjectName("rbCalcModePlane");
  cbSpectralMode = new QCheckBox(QString::fromUtf8(L("Spektralmodus", "Spectral mode")), GroupBox1);
  cbSpectralMode->setObjectName("cbSpectralMode");
  cbUseIntegrationAngle = new QCheckBox(QString::fromUtf8(L("Integrationswinkel anwenden", "Use integration angle")), GroupBox1);
  cbUseIntegrationAngle->setObjectName("cbUseIntegrationAngle");
  Label6 = label(GroupBox1, "Label6", L("Winkel [°]", "Angle [°]"));
  deIntegrationAngle = edit(GroupBox1, "deIntegrationAngle", 1, 90, 20);
  cbInvertDirection = new QCheckBox(QString::fromUtf8(L("Richtung invertieren", "Invert direction")), GroupBox1);
  cbInvertDirection->setObjectName("cbInvertDirection");
  Label3 = label(GroupBox1, "Label3", L("Orientierung", "Orientation"), true);
  lbPDx = label(GroupBox1, "lbPDx", L("Seitenlänge [mm]", "Side length [mm]"));
  deWidth = edit(GroupBox1, "deWidth", -1e300, 1e300, 10);
  lbPNx = label(GroupBox1, "lbPNx", L("Auflösung [px]", "Resolution [px]"));
  deRes = edit(GroupBox1, "deRes", 10, 2000, 300, true);
  Label1 = label(GroupBox1, "Label1", L("Abstand vom Ursprung [mm]", "Distance from the origin [mm]"));
  deDist = edit(GroupBox1, "deDist", -1e300, 1e300, 0);
  Label4 = label(GroupBox1, "Label4", "Rotation", true);
  lbPRx = label(GroupBox1, "lbPRx", "x [°]");
  Label2 = label(GroupBox1, "Label2", "y [°]");
  Label5 = label(GroupBox1, "Label5", "z [°]");
  deRotX = edit(GroupBox1, "deRotX", -1e300, 1e300, 0);
  deRotY = edit(GroupBox1, "deRotY", -1e300, 1e300, 0);
  deRotZ = edit(GroupBox1, "deRotZ", -1e300, 1e300, 0);
  // r is the current grid row. The last widget of a row is the one that advances it with r++, so a
  // further widget for the same row has to be added before that one.
  int r = 0;
  g->addWidget(rbCalcModeIntegral, r++, 0, 1, 4);
  g->addWidget(Label7, r++, 0, 1, 4);
  g->addWidget(Label8, r, 0);
  g->addWidget(Label9, r, 1);
  g->addWidget(Label10, r++, 2);
  g->addWidget(deSpectrumStart, r, 0);
  g->addWidget(deSpectrumStep, r, 1);
  g->addWidget(deSpectrumEnd, r++, 2);
  g->addWidget(rbCalcModePlane, r++, 0, 1, 4);
  g->addWidget(cbSpectralMode, r++, 0, 1, 4);
  g->addWidget(cbUseIntegrationAngle, r, 0, 1, 2);
  g->addWidget(Label6, r, 2);
  g->addWidget(deIntegrationAngle, r++, 3);
  g->addWidget(cbInvertDirection, r++, 0, 1, 4);
  g->addWidget(Label3, r++, 0, 1, 4);
  g->addWidget(lbPDx, r, 0);
  g->addWidget(deWidth, r, 1);
  g->addWidget(lbPNx, r, 2);
  g->addWidget(deRes, r++, 3);
  g->addWidget(Label1, r, 0, 1, 2);
  g->addWidget(deDist, r++, 2);
  g->addWidget(Label4, r++, 0, 1, 4);
  g->addWidget(lbPRx, r, 0);
  g->addWidget(Label2, r, 1);
  g->addWidget(Label5, r++, 2);
  g->addWidget(deRotX, r, 0);
  g->addWidget(deRotY, r, 1);
  g->addWidget(deRotZ, r++, 2);
  left->addWidget(GroupBox1);

  auto* run = new QHBoxLayout;
  cgProgress = new QProgressBar(this);
  cgProgress->setObjectName("cgProgress");
  cgProgress->setRange(0, 100);
  cgProgress->setValue(0);
  lbProgressFile = label(this, "lbProgressFile", "0/0");
  btStart = button(this, "btStart", L("Alle starten", "Start all"));
  btStartEntry = button(this, "btStartEntry", L("Eintrag starten", "Start entry"));
  btAbort = button(this, "btAbort", L("Abbruch", "Abort"));
  run->addWidget(cgProgress, 1);
  run->addWidget(lbProgressFile);
  run->addWidget(btStart);
  run->addWidget(btStartEntry);
  run->addWidget(btAbort);
  left->addLayout(run);
  layout->addLayout(left, 1);

  // Results.
  GroupBox2 = new QGroupBox(QString::fromUtf8(L("Ergebnisse (integral)", "Results (integral)")), this);
  GroupBox2->setObjectName("GroupBox2");
  auto* results = new QVBoxLayout(GroupBox2);
  StringGrid1 = new vcl::TStringGrid(GroupBox2);
  StringGrid1->setObjectName("StringGrid1");
  // Row 0 holds the file names and column 0 the quantity names. The size given here is just the
  // empty grid's; a run sets the columns from the file list, and the first results set the rows.
  StringGrid1->vSetColCount(6);
  StringGrid1->vSetRowCount(11);
  StringGrid1->vSetFixedRows(1);
  StringGrid1->vSetFixedCols(1);
  StringGrid1->verticalHeader()->setDefaultSectionSize(24);
  StringGrid1->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
  btSaveSPD = button(GroupBox2, "btSaveSPD", L("Spektrum der letzten Berechnung speichern ...", "Save the spectrum of the last calculation ..."));
  results->addWidget(StringGrid1);
  results->addWidget(btSaveSPD);
  auto* right = new QVBoxLayout;
  right->addWidget(GroupBox2, 1);
  btClose = button(this, "btClose", L("Schließen", "Close"));
  right->addWidget(btClose, 0, Qt::AlignRight);
  layout->addLayout(right, 1);
  resize(888, 555);

  // Several files may be picked at once; btAddFileClick goes through OpenDialog1.Files.
  OpenDialog1.Options = vcl::ofHideReadOnly | vcl::ofAllowMultiSelect | vcl::ofFileMustExist;

  connect(btAddFile, &QPushButton::clicked, this, [this] { btAddFileClick(); });
  connect(btClearList, &QPushButton::clicked, this, [this] { btClearListClick(); });
  connect(btDeleteEntry, &QPushButton::clicked, this, [this] { btDeleteEntryClick(); });
  connect(btInfoEntry, &QPushButton::clicked, this, [this] { btInfoEntryClick(); });
  connect(lbFiles, &QListWidget::itemClicked, this, [this] { lbFilesClick(); });
  // The arrow keys move the current row without a click, so the row change is connected as well as
  // the click.
  connect(lbFiles, &QListWidget::currentRowChanged, this, [this] { lbFilesClick(); });
  // clicked is emitted for the user's action and not for setChecked, so vUpdateControls can set
  // these buttons without coming back into the slots.
  connect(rbCalcModeIntegral, &QRadioButton::clicked, this, [this] { rbCalcModeIntegralClick(); });
  connect(rbCalcModePlane, &QRadioButton::clicked, this, [this] { rbCalcModePlaneClick(); });
  connect(cbUseIntegrationAngle, &QCheckBox::clicked, this, [this] { cbUseIntegrationAngleClick(); });
  connect(btStart, &QPushButton::clicked, this, [this] { btStartClick(); });
  connect(btStartEntry, &QPushButton::clicked, this, [this] { btStartEntryClick(); });
  connect(btAbort, &QPushButton::clicked, this, [this] { btAbortClick(); });
  connect(btSaveSPD, &QPushButton::clicked, this, [this] { btSaveSPDClick(); });
  connect(btClose, &QPushButton::clicked, this, &TRayTestCalcForm::reject);
  // Comes last because reading the settings writes into the widgets and vUpdateControls touches
  // nearly all of them: each must exist by now.
  FormCreate();
}

// The child widgets still exist while this body runs, since Qt deletes them later in the base
// class destructor, so their values can be read here. vRunUserAction keeps an error while writing
// from leaving the destructor.
TRayTestCalcForm::~TRayTestCalcForm() {
  vcl::vRunUserAction("TRayTestCalcForm::~TRayTestCalcForm", [this] { vWriteSettings(); });
}

void TRayTestCalcForm::FormCreate() {
  vcl::vRunUserAction("TRayTestCalcForm::FormCreate", [this] { vReadSettings(); });
  // vReadSettings ends with the same call, but an error while reading would skip it; the repeat
  // sets the controls in that case too.
  vUpdateControls();
}

void TRayTestCalcForm::vReadSettings() {
  // Clears the flag on each way out, a thrown error included. If it stayed set, the mode buttons
  // would be ignored from then on.
  struct TGuard {
    bool& flag;
    ~TGuard() { flag = false; }
  } guard{bReadingSettings};
  bReadingSettings = true;
  TGyra530Config& cfg = getGyraGlobalConfig();
  // Any stored value other than 0 counts as 1, so a stored 7 selects the plane mode and iCalcMode
  // holds nothing but 0 or 1.
  iCalcMode = cfg.lCommonReadLong(kRayTestCalcSection, "CalcMode", iCalcMode) == 0 ? 0 : 1;
  // The box's present state is the fallback, so a missing key leaves the constructor's default
  // standing. readFloat below works the same way.
  auto readBool = [&](QCheckBox* box, const char* key) {
    box->setChecked(cfg.bCommonReadBool(kRayTestCalcSection, key, box->isChecked()));
  };
  auto readFloat = [&](TDoubleEdit* e, const char* key) {
    e->SetValue(cfg.dCommonReadFloat(kRayTestCalcSection, key, e->Value()));
  };
  readBool(cbSpectralMode, "cbSpectralMode");
  readFloat(deSpectrumStart, "deSpectrumStart");
  readFloat(deSpectrumStep, "deSpectrumStep");
  readFloat(deSpectrumEnd, "deSpectrumEnd");
  readBool(cbUseIntegrationAngle, "cbUseIntegrationAngle");
  readFloat(deIntegrationAngle, "deIntegrationAngle");
  readBool(cbInvertDirection, "cbInvertDirection");
  readFloat(deWidth, "deWidth");
  readFloat(deRes, "deRes");
  readFloat(deDist, "deDist");
  readFloat(deRotX, "deRotX");
  readFloat(deRotY, "deRotY");
  readFloat(deRotZ, "deRotZ");
  vUpdateControls();
}

// Keys and fields must match those in vReadSettings one for one; a new setting has to be added in
// both places.
void TRayTestCalcForm::vWriteSettings() {
  TGyra530Config& cfg = getGyraGlobalConfig();
  cfg.CommonWriteLong(kRayTestCalcSection, "CalcMode", iCalcMode);
  cfg.CommonWriteBool(kRayTestCalcSection, "cbSpectralMode", cbSpectralMode->isChecked());
  cfg.CommonWriteFloat(kRayTestCalcSection, "deSpectrumStart", deSpectrumStart->Value());
  cfg.CommonWriteFloat(kRayTestCalcSection, "deSpectrumStep", deSpectrumStep->Value());
  cfg.CommonWriteFloat(kRayTestCalcSection, "deSpectrumEnd", deSpectrumEnd->Value());
  cfg.CommonWriteBool(kRayTestCalcSection, "cbUseIntegrationAngle", cbUseIntegrationAngle->isChecked());
  cfg.CommonWriteFloat(kRayTestCalcSection, "deIntegrationAngle", deIntegrationAngle->Value());
  cfg.CommonWriteBool(kRayTestCalcSection, "cbInvertDirection", cbInvertDirection->isChecked());
  cfg.CommonWriteFloat(kRayTestCalcSection, "deWidth", deWidth->Value());
  cfg.CommonWriteFloat(kRayTestCalcSection, "deRes", deRes->Value());
  cfg.CommonWriteFloat(kRayTestCalcSection, "deDist", deDist->Value());
  cfg.CommonWriteFloat(kRayTestCalcSection, "deRotX", deRotX->Value());
  cfg.CommonWriteFloat(kRayTestCalcSection, "deRotY", deRotY->Value());
  cfg.CommonWriteFloat(kRayTestCalcSection, "deRotZ", deRotZ->Value());
}

// Sets the controls anew from bRunning, the file list, the selected row, iCalcMode and the
// available results. Call it after changing any of these, and change them first: the last step
// processes messages, so other slots may run before it returns.
void TRayTestCalcForm::vUpdateControls() {
  const bool idle = !bRunning;
  const bool listed = !vsFiles.empty();
  // The row is checked against vsFiles and not just against -1, because the lists change before
  // the widget is refilled and row signals can arrive in between.
  const bool selected = lbFiles->currentRow() >= 0 && lbFiles->currentRow() < static_cast<int>(vsFiles.size());
  btAddFile->setEnabled(idle);
  btClearList->setEnabled(idle && listed);
  btStart->setEnabled(idle && listed);
  btDeleteEntry->setEnabled(idle && selected);
  btInfoEntry->setEnabled(idle && selected);
  // One entry alone has a calculation only for the integral quantities: the plane image is
  // the projection of every listed file.
  btStartEntry->setEnabled(idle && selected && iCalcMode == 0);
  btAbort->setEnabled(bRunning);
  btClose->setEnabled(idle);
  rbCalcModeIntegral->setChecked(iCalcMode == 0);
  rbCalcModePlane->setChecked(iCalcMode == 1);
  // The settings follow the start button: with an empty list they are locked in both modes, not
  // just during a run.
  const bool startable = btStart->isEnabled();
  for (TDoubleEdit* e : {deSpectrumStart, deSpectrumStep, deSpectrumEnd}) {
    e->setEnabled(startable && iCalcMode == 0);
    e->SetNoEdit(!(startable && iCalcMode == 0));
  }
  const bool plane = startable && iCalcMode == 1;
  for (QCheckBox* c : {cbSpectralMode, cbUseIntegrationAngle, cbInvertDirection}) c->setEnabled(plane);
  for (TDoubleEdit* e : {deWidth, deRes, deDist, deRotX, deRotY, deRotZ}) {
    e->setEnabled(plane);
    e->SetNoEdit(!plane);
  }
  // The angle field needs all three: a startable list, the plane mode and its own check box.
  const bool angle = plane && cbUseIntegrationAngle->isChecked();
  deIntegrationAngle->setEnabled(angle);
  deIntegrationAngle->SetNoEdit(!angle);
  StringGrid1->setEnabled(startable && RayCalculations.IsResultsAvailable());
  // A cancelled calculation's spectrum is a part of the file's: it is not offered as the spectrum.
  btSaveSPD->setEnabled(StringGrid1->isEnabled() && !bSpectrumCancelled);
  // Lets the new state appear before a caller goes on with a long calculation.
  vcl::vProcessMessages();
}

// Rebuilds the widget from vsFiles and viFormats. Clearing it loses the current row, so the row is
// saved first and set again if it still exists. After the middle one of three entries (row 1) is
// deleted, row 1 selects the former third; after the last (row 2) is deleted, nothing is selected.
void TRayTestCalcForm::vFillFileList() {
  const int row = lbFiles->currentRow();
  lbFiles->clear();
  for (size_t i = 0; i < vsFiles.size(); ++i)
    lbFiles->addItem(qs(vsFiles[i] + " (" + TRayFormats::sGetFormatName(viFormats[i]) + ")"));
  if (row >= 0 && row < lbFiles->count()) lbFiles->setCurrentRow(row);
}

void TRayTestCalcForm::btAddFileClick() {
  vcl::vRunUserAction("TRayTestCalcForm::btAddFileClick", [this] {
    std::vector<int> ids;
    const std::string filter = sSourceRayFormatFilter(Formats, ids);
    OpenDialog1.Filter = filter;
    if (!OpenDialog1.Execute(this)) return;
    const int index = OpenDialog1.FilterIndex - 1;
    // FilterIndex counts from 1, ids from 0. An index outside the list gives -1 and so the message
    // for an unsupported format.
    const int id = index >= 0 && index < static_cast<int>(ids.size()) ? ids[static_cast<size_t>(index)] : -1;
    if (id < 0) {
      vcl::iMessageBox(L("Das angegebene Format wird nicht unterstützt", "The chosen format is not supported"), L("Fehler", "Error"),
                       vcl::MB_OK | vcl::MB_SYSTEMMODAL);
    } else if (TRayFormats::bIsRayFormat(id)) {
      // The filter entry decides the format for the whole selection; the files are not opened
      // here. A file that is already listed is added again and gets a column of its own.
      for (const std::string& f : OpenDialog1.Files) {
        // vsFiles and viFormats run in parallel: the format at an index belongs to the path at the
        // same index, so both must grow and shrink together.
        vsFiles.push_back(f);
        viFormats.push_back(id);
      }
    } else {
      vcl::iMessageBox(L("Das angegebene Format ist kein Strahlendatenformat", "The chosen format is not a ray data format"),
                       L("Fehler", "Error"),
                       vcl::MB_OK | vcl::MB_SYSTEMMODAL);
    }
    vFillFileList();
    vUpdateControls();
  });
}

void TRayTestCalcForm::btClearListClick() {
  vsFiles.clear();
  viFormats.clear();
  vFillFileList();
  vUpdateControls();
}

void TRayTestCalcForm::btDeleteEntryClick() {
  const int row = lbFiles->currentRow();
  if (row >= 0 && row < static_cast<int>(vsFiles.size())) {
    // Both lists lose the same position, or every later file would be read with its neighbour's
    // format.
    vsFiles.erase(vsFiles.begin() + row);
    viFormats.erase(viFormats.begin() + row);
  }
  vFillFileList();
  vUpdateControls();
}

// Turns the null returned for an unsupported format into an error, so the callers can use the
// result without a test.
std::unique_ptr<TRayFile> TRayTestCalcForm::pCreateRayFile(const std::string& path, int format) {
  std::unique_ptr<TRayFile> file = pCreateRayFileOfFormat(format, path);
  if (!file)
    throw qv::error(0x5100000, kRayTestCalcSource, __LINE__,
                    QV_LANG("Dateiformat wird nicht unterstützt.", "File format not supported."));
  return file;
}

void TRayTestCalcForm::btInfoEntryClick() {
  // An error ends here, in the error box: it may not leave the window's event handler.
  vcl::vRunUserAction("TRayTestCalcForm::btInfoEntryClick", [this] {
    const int row = lbFiles->currentRow();
    if (row < 0 || row >= static_cast<int>(vsFiles.size())) return;
    std::unique_ptr<TRayFile> file = pCreateRayFile(vsFiles[static_cast<size_t>(row)], viFormats[static_cast<size_t>(row)]);
    // Reading is started before the file is asked for anything, as in both calculations.
    file->ucStartRead();
    const std::string info = file->vsPrintfInfo();
    // The reader is released before the message box opens, so it is not kept alive for as long as
    // the user leaves the box open.
    file.reset();
    vcl::iMessageBox(info, L("Information zum Strahlendatenkopf", "Information ray data header"), vcl::MB_OK | vcl::MB_SYSTEMMODAL);
  });
}

void TRayTestCalcForm::lbFilesClick() { vUpdateControls(); }

// The click slots do nothing while vReadSettings is at work, which sets iCalcMode itself and
// updates the controls at its end.
void TRayTestCalcForm::rbCalcModeIntegralClick() {
  if (bReadingSettings) return;
  iCalcMode = 0;
  vUpdateControls();
}

void TRayTestCalcForm::rbCalcModePlaneClick() {
  if (bReadingSettings) return;
  iCalcMode = 1;
  vUpdateControls();
}

void TRayTestCalcForm::cbUseIntegrationAngleClick() {
  if (bReadingSettings) return;
  vUpdateControls();
}

// Entries count from 0 but are shown from 1: entry 0 of three files reads "1/3".
void TRayTestCalcForm::_vShowProgressFile(int entry) {
  lbProgressFile->setText(QString("%1/%2").arg(entry + 1).arg(vsFiles.size()));
}

void TRayTestCalcForm::_vShowCancelled(int entry) {
  lbProgressFile->setText(QString("%1/%2 %3")
                              .arg(entry + 1)
                              .arg(vsFiles.size())
                              .arg(QString::fromUtf8(L("abgebrochen", "cancelled"))));
}

// Reads the file block by block and hands each block to add, until a block comes back short or
// bAbort is set. The caller must clear bAbort beforehand, or nothing is read, and must test it
// afterwards, since an aborted read returns just like a complete one.
void TRayTestCalcForm::_vReadBlocks(TRayFile& file,
                                    const std::function<void(const TRayFile::TRayWavelength*, int)>& add) {
  // One buffer serves all blocks, so add has to be done with the rays when it returns; the next
  // read overwrites them.
  std::vector<TRayFile::TRayWavelength> block(kBlockSize);
  // The announced number only scales the gauge and does not end the loop. 250 of 1000 rays give
  // 250 * 100 / 1000 = 25 percent, and a file with more rays than announced stays at 100.
  const uint64_t total = file.ulGetRayNumber();
  uint64_t done = 0;
  cgProgress->setValue(0);
  while (!bAbort) {
    int read = 0;
    file.vReadRays(block.data(), kBlockSize, read);
    if (read > 0) add(block.data(), read);
    // max keeps a negative count out of the sum, where the unsigned cast would turn it into a huge
    // number.
    done += static_cast<uint64_t>(std::max(read, 0));
    // A file that announces no rays keeps the gauge at 0 until it ends.
    if (total > 0) cgProgress->setValue(static_cast<int>(std::min<uint64_t>(done * 100 / total, 100)));
    // The abort click is handled here, so a run stops after the block in progress and not in the
    // middle of it.
    vcl::vProcessMessages();
    // Fewer rays than asked for means the end. A file whose ray count is an exact multiple of
    // kBlockSize takes one more round, which reads 0 rays and does not call add.
    if (read < kBlockSize) break;
  }
  // A file left at Abbruch keeps the share it was read to.
  if (!bAbort) cgProgress->setValue(100);
}

// Calculates one entry from start to finish and returns true if its file was read to the end. The
// calculator is initialised anew for each entry, so the results and the spectrum belong to that
// file alone.
bool TRayTestCalcForm::bCalcIntegral(int entry) {
  try {
    const double start = deSpectrumStart->Value(), step = deSpectrumStep->Value(), end = deSpectrumEnd->Value();
    // The 1 counts both ends of the range, and the 0.01 keeps a quotient that lands just below a
    // whole number from losing a point in the cast. For 350 to 1000 in steps of 4: 162.5 + 1.01 =
    // 163.51, so 163 points.
    const int n = static_cast<int>((end - start) / step + 1.01);
    // The end passed on is the last point of the raster, not the value in the field: for the steps
    // of 4 it is 350 + 4 * 162 = 998.
    RayCalculations.SetSpectrumRange(start, start + step * (n - 1), n);
    RayCalculations.vInitCalucation();
    bAbort = false;
    _vShowProgressFile(entry);
    {
      // The reader lives in this block only and is gone before the calculation is finished.
      std::unique_ptr<TRayFile> file =
          pCreateRayFile(vsFiles[static_cast<size_t>(entry)], viFormats[static_cast<size_t>(entry)]);
      file->ucStartRead();
      // Has to be known before the first block of rays is added.
      RayCalculations.vSetRadiometricMode(file->bIsRadiomMode());
      _vReadBlocks(*file, [this](const TRayFile::TRayWavelength* rays, int n) { RayCalculations.vSetRayBlock(rays, n); });
    }
    // Runs after an abort as well. The spectrum then covers part of the file, and
    // bSpectrumCancelled makes vUpdateControls withhold the save button.
    RayCalculations.vFinishCalucation();
    bSpectrumCancelled = bAbort;
    if (bAbort) {
      // The entry's column says why it holds no values.
      _vShowCancelled(entry);
      // Column 0 belongs to the quantity names, so entry 0 writes to column 1.
      if (entry + 1 < StringGrid1->iColCount())
        StringGrid1->Cells[entry + 1][0] =
            sFileName(vsFiles[static_cast<size_t>(entry)]) + " (" + L("abgebrochen", "cancelled") + ")";
      _vFitResultColumns();
    }
    return !bAbort;
  }
  QV_CATCH_TRACE("TRayTestCalcForm::bCalcIntegral")
}

// Writes the entry's results into its grid column. It takes them from the shared RayCalculations,
// so it has to follow bCalcIntegral for the same entry before another one is calculated.
void TRayTestCalcForm::vShowIntegralResults(int entry) {
  std::vector<std::string> names;
  std::vector<double> values;
  RayCalculations.vGetIntegralResults(names, values);
  // The calculation names its quantities by their keys; the grid shows them in the screen's
  // language (the colour values' letters read the same in both).
  for (std::string& name : names) {
    // The names are translated before the row search below, because column 0 holds them in
    // translated form.
    if (name == "Leistung") name = L("Leistung", "Power");
    else if (name == "Lichtstrom") name = L("Lichtstrom", "Luminous flux");
  }
  const int column = entry + 1;
  if (StringGrid1->iColCount() <= column) StringGrid1->vSetColCount(column + 1);
  // The names come from the first entry written; a value goes to the row of its name,
  // so an entry whose results leave a quantity out still lines up.
  bool named = false;
  for (int row = 1; row < StringGrid1->iRowCount(); ++row)
    if (!StringGrid1->Cells[0][row].str().empty()) named = true;
  // The first results since the grid was emptied set the rows: one per value plus the heading row,
  // so 10 values make 11 rows.
  if (!named) {
    StringGrid1->vSetRowCount(static_cast<int>(values.size()) + 1);
    for (size_t k = 0; k < names.size(); ++k) StringGrid1->Cells[0][static_cast<int>(k) + 1] = names[k];
  }
  StringGrid1->Cells[column][0] = sFileName(vsFiles[static_cast<size_t>(entry)]);
  // Each value looks for the row with its name and stops at the first match.
  for (size_t k = 0; k < values.size(); ++k) {
    int row = -1;
    for (int r = 1; r < StringGrid1->iRowCount() && row < 0; ++r)
      if (StringGrid1->Cells[0][r].str() == names[k]) row = r;
    // A quantity not yet listed gets a new row at the bottom: in a grid of 11 rows it becomes row
    // 11 and the count rises to 12. Columns written earlier stay empty there.
    if (row < 0) {
      row = StringGrid1->iRowCount();
      StringGrid1->vSetRowCount(row + 1);
      StringGrid1->Cells[0][row] = names[k];
    }
    // Four decimals in exponent form: 1234.5 reads 1.2345e+03.
    StringGrid1->Cells[column][row] = qv::screenFormat("%.4e", values[k]);
  }
  _vFitResultColumns();
}

void TRayTestCalcForm::_vFitResultColumns() {
  // Each column shows its heading (the file's name) and its values whole.
  StringGrid1->vFitColumnsToTexts(StringGrid1->horizontalHeader()->defaultSectionSize());
}

// Projects the rays of all listed files into one image. Unlike bCalcIntegral, it initialises once
// before the loop and finishes once after it, so the files add up. Returns false after an abort.
bool TRayTestCalcForm::bCalcPlane() {
  try {
    PlaneCalculation.vSetPlaneOrientation(deDist->Value(), deRotX->Value(), deRotY->Value(), deRotZ->Value());
    PlaneCalculation.vSetGridCount(static_cast<int32_t>(deRes->Value()));
    PlaneCalculation.vSetWidth(deWidth->Value());
    PlaneCalculation.vSetColorMode(cbSpectralMode->isChecked());
    PlaneCalculation.vSetRaySelection(cbUseIntegrationAngle->isChecked(), cbInvertDirection->isChecked());
    PlaneCalculation.vSetConeAngle(deIntegrationAngle->Value());
    PlaneCalculation.vInitCalucation();
    bAbort = false;
    // Abbruch ends the run at the file in progress: the files after it are not touched, and
    // the window shows where the run stopped.
    for (size_t i = 0; i < vsFiles.size() && !bAbort; ++i) {
      _vShowProgressFile(static_cast<int>(i));
      std::unique_ptr<TRayFile> file = pCreateRayFile(vsFiles[i], viFormats[i]);
      file->ucStartRead();
      // Set for each file, since files in the list may differ in this.
      PlaneCalculation.vSetRadiometricMode(file->bIsRadiomMode());
      _vReadBlocks(*file,
                   [this](const TRayFile::TRayWavelength* rays, int n) { PlaneCalculation.vSetRayBlock(rays, n); });
      if (bAbort) _vShowCancelled(static_cast<int>(i));
    }
    // Also runs after an abort, but the false returned then keeps btStartClick from writing the
    // image.
    PlaneCalculation.vFinishCalucation();
    return !bAbort;
  }
  QV_CATCH_TRACE("TRayTestCalcForm::bCalcPlane")
}

// bRunning is set before the controls are updated, so the list and settings are locked by the time
// messages are processed. The returns inside the action leave just the lambda, and errors end in
// vRunUserAction, so the two lines after it unlock the window in each case.
void TRayTestCalcForm::btStartClick() {
  bRunning = true;
  vUpdateControls();
  vcl::vRunUserAction("TRayTestCalcForm::btStartClick", [this] {
    if (iCalcMode == 0) {
      // Emptying the names in column 0 matters too: vShowIntegralResults takes new names and a new
      // row count only when it finds none there.
      for (int c = 0; c < StringGrid1->iColCount(); ++c)
        for (int r = 0; r < StringGrid1->iRowCount(); ++r) StringGrid1->Cells[c][r] = "";
      // One column per file and one for the names: three files make four columns.
      StringGrid1->vSetColCount(static_cast<int>(vsFiles.size()) + 1);
      for (size_t i = 0; i < vsFiles.size(); ++i)
        if (bCalcIntegral(static_cast<int>(i))) vShowIntegralResults(static_cast<int>(i));
    } else {
      // The spectral mode yields a colour picture and the other mode a plain one, each with its
      // own file type.
      if (cbSpectralMode->isChecked()) {
        SaveDialog1.Filter = "Quorvan Picture Color Float|*.pcf";
        SaveDialog1.DefaultExt = "pcf";
      } else {
        SaveDialog1.Filter = "Quorvan Picture Float|*.pf";
        SaveDialog1.DefaultExt = "pf";
      }
      SaveDialog1.FilterIndex = 1;
      // The name is asked for before the calculation, so cancelling here costs no computing time.
      if (!SaveDialog1.Execute(this)) return;
      const std::string path = SaveDialog1.FileName;
      // What stands at the name now is what the image may replace, and nothing else.
      const qv::TSeenFilesGuard seen(vSeenToolTarget(path));
      if (!bCalcPlane()) return;
      QVIMAGEHANDLE image = nullptr;
      QVCOORDSYSHANDLE cs = nullptr;
      PlaneCalculation.vGetResultImage(image, cs);
      // Any result but 0 is a failure.
      if (ulImage_WriteFile3W(image, qvutils::toUtf16(path).c_str(), 1, cs) != 0) {
        const std::string library = qvutils::sErrorMessage();  // for the trace of the error raised
        qv::Error e = qv::error(0x5100000, kRayTestCalcSource, __LINE__,
                                QV_LANG("Fehler beim Schreiben der Datei %s", "Error writing file %s"), path.c_str());
        e.vAddTrace("qvutils", 0, library.c_str());
        throw e;
      }
    }
  });
  bRunning = false;
  vUpdateControls();
}

void TRayTestCalcForm::btStartEntryClick() {
  bRunning = true;
  vUpdateControls();
  vcl::vRunUserAction("TRayTestCalcForm::btStartEntryClick", [this] {
    const int entry = lbFiles->currentRow();
    // Repeats the conditions under which vUpdateControls enables the button, because the row is
    // used as an index below.
    if (iCalcMode != 0 || entry < 0 || entry >= static_cast<int>(vsFiles.size())) return;
    // Just this entry's column is emptied. The names and the other columns stay, so its new values
    // line up with results already shown.
    const int column = entry + 1;
    if (column < StringGrid1->iColCount())
      for (int r = 0; r < StringGrid1->iRowCount(); ++r) StringGrid1->Cells[column][r] = "";
    // The list may have grown or shrunk since the last run, so the grid is brought back to one
    // column per file plus the names.
    if (StringGrid1->iColCount() != static_cast<int>(vsFiles.size()) + 1)
      StringGrid1->vSetColCount(static_cast<int>(vsFiles.size()) + 1);
    if (bCalcIntegral(entry)) vShowIntegralResults(entry);
  });
  bRunning = false;
  vUpdateControls();
}

// Only raises the flag; _vReadBlocks sees it after its current block. The button goes off as a
// sign that the click was taken, and the next vUpdateControls sets it afresh.
void TRayTestCalcForm::btAbortClick() {
  bAbort = true;
  btAbort->setEnabled(false);
}

// Writes the spectrum of the last integral calculation as a CSV file, one row of wavelength and
// value per point.
void TRayTestCalcForm::btSaveSPDClick() {
  vcl::vRunUserAction("TRayTestCalcForm::btSaveSPDClick", [this] {
    SaveDialog1.Filter = L("CSV Datei|*.csv", "CSV file|*.csv");
    SaveDialog1.DefaultExt = "csv";
    SaveDialog1.FilterIndex = 1;
    if (!SaveDialog1.Execute(this)) return;
    const std::string path = SaveDialog1.FileName;
    std::vector<double> wavelengths, values;
    RayCalculations.GetSpectrum(wavelengths, values);
    QVCSVHANDLE h = nullptr;
    if (ulFileCSV_OpenWriteW(qvutils::toUtf16(path).c_str(), 0, 1, &h) != 0)
      throw qv::error(0x3500000, kRayTestCalcSource, __LINE__,
                      QV_LANG("Fehler beim Öffnen der Datei %s", "Error opening file %s"), path.c_str());
    // Closes the file when a write below throws. It refers to h itself and not to a copy, so it
    // sees what the explicit close further down leaves in the handle.
    struct TClose {
      QVCSVHANDLE& h;
      ~TClose() {
        if (h) ulFileCSV_Close(&h);
      }
    } close{h};
    // Stops at the shorter of the two lists, so neither is read past its end.
    for (size_t i = 0; i < wavelengths.size() && i < values.size(); ++i) {
      const double row[2] = {wavelengths[i], values[i]};
      if (ulFileCSV_WriteDoubleVector(h, 2, row, 0, 1) != 0)
        throw qv::error(0x3600000, kRayTestCalcSource, __LINE__,
                        QV_LANG("Fehler beim Schreiben der Datei %s", "Error writing file %s"), path.c_str());
    }
    // Closed here and not left to the guard, because a failure on closing has to reach the user
    // and the guard ignores the result.
    const uint32_t closed = ulFileCSV_Close(&h);
    if (closed != 0)
      throw qv::error(0x3600000, kRayTestCalcSource, __LINE__,
                      QV_LANG("Fehler beim Schreiben der Datei %s", "Error writing file %s"), path.c_str());
  });
}

// The close button, Esc and the title bar's close box all arrive here.
void TRayTestCalcForm::reject() {
  if (!bRunning) QDialog::reject();  // the window stays while a calculation runs
}

#include "moc_TRayTestCalcForm.cpp"
