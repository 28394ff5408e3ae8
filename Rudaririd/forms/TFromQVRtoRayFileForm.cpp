/*
 * Dialog that converts the rays of an opened container into one ray file; the TMember record
 * supplies what differs between target formats: texts, optional controls, factories and error
 * policy. Start runs on the window's own thread: _vRunStart asks for the target, then creates the
 * generator, starts it, opens the log, feeds it image by image and finishes, shuffling the rays
 * last if asked. Cancel merely changes _iState; the image loop and the shuffle pump window
 * messages, see the request and ask for confirmation. _bAbort then tells _vRunStart to stop. With
 * shuffling, rays wait in staged files, which _epSettleStaged places or drops at the end.
 */
#include "TFromQVRtoRayFileForm.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDateTime>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>
#include <filesystem>
#include <utility>

#include "RayCountRule.h"
#include "AccessLevel.h"
#include "AtomicFile.h"
#include "QVRToolRun.h"
#include "RandomRayFile.h"
#include "StagedRays.h"
#include "TBasisRayGenerator.h"
#include "TDoubleEdit.h"
#include "TExactDateTime.h"
#include "TFromToLogfile.h"
#include "TGeometryParam.h"
#include "TGyra530Config.h"
#include "TImageRayFileRead.h"
#include "TLanguage.h"
#include "TProgramInfo.h"
#include "TRayFile.h"
#include "TRayFormatGenerators.h"
#include "TRayFormatParam.h"
#include "TRayTracerListParam.h"
#include "TTransformations.h"
#include "TWindowCoreUserInterface.h"
#include "VclAnswers.h"
#include "VclErrorBox.h"
#include "VclForms.h"
#include "VclText.h"
#include "qvexception.h"

namespace fs = std::filesystem;

namespace {

// Goes with the line number into the traces that _vConvert builds by hand, because its catch
// blocks pass the error to _vLoopError.
constexpr const char* kFromQVRtoRayFileSource = "Rudaririd\\TFromQVRtoRayFileForm";

using langtext::Q;
using langtext::L;

// Date and time as one number whose whole part changes at midnight; _vShowProgress compares the
// floors of two such values to find a change of day.
double dNow() { return TExactDateTime::CurrentDateTime().dGetValue(); }

// The parent owns the edit, as usual in Qt, so callers keep a plain pointer and delete nothing.
QLineEdit* readOnlyEdit(const char* name, QWidget* parent) {
  auto* e = new QLineEdit(parent);
  e->setObjectName(name);
  e->setReadOnly(true);
  return e;
}

// Read and write access; a file without any write permission counts as read-only also for
// a user the system lets write it anyway.
bool bReadWritable(const std::string& path) {
  // A path that cannot be examined, such as a missing file, gives false; _vRunStart therefore asks
  // fs::exists first, or every new target would be refused.
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return false;
  // One write bit of owner, group or others is enough here. A file of mode 0444 fails even for
  // root, for whom access() alone would grant writing.
  return ::access(path.c_str(), R_OK | W_OK) == 0 && (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0;
}

}  // namespace

// ---- radio group ----

TRadioGroup::TRadioGroup(const QString& title, int items, QWidget* parent)
    : QGroupBox(title, parent), _group(new QButtonGroup(this)) {
  // Each button gets its position as its id, so the checked id of the QButtonGroup is directly the
  // item index.
  auto* grid = new QGridLayout(this);
  for (int i = 0; i < items; ++i) {
    auto* b = new QRadioButton(this);
    _group->addButton(b, i);
    // With four items, item 3 lands in row 1, column 1.
    grid->addWidget(b, i / 2, i % 2);  // two columns
    _items.push_back(b);
  }
}

// Gives -1 while no button is checked.
int TRadioGroup::ItemIndex() const { return _group->checkedId(); }

// An index out of range leaves the selection as it is. _vReadSettings relies on this when the
// stored amplitude mode is not one of the items.
void TRadioGroup::SetItemIndex(int index) {
  if (index >= 0 && index < static_cast<int>(_items.size())) _items[static_cast<size_t>(index)]->setChecked(true);
}

// ---- construction ----

TFromQVRtoRayFileForm::TFromQVRtoRayFileForm(QWidget* owner, const TMember& member, unsigned long formatBit,
                                             Gyra::TImageRayFileRead* reader, const qv::TFileInUse* held)
    : QDialog(owner),
      _member(member),
      _pCoreUserInterface(std::make_unique<vcl::TWindowCoreUserInterfaceInstall>(this)),
      _ulFormatBit(member.formatBit ? member.formatBit : formatBit),
      _pReader(reader),
      _pHeld(held),
      _pParam(member.makeParam()),
      _pRayTracerList(std::make_unique<TRayTracerListParam>()),
      _pGeometry(std::make_unique<TGeometryParam>()),
      _pRandomRayFile(std::make_unique<TRandomRayFile>()),
      _pLogfile(std::make_unique<TFromToLogfile>()) {
  try {
    _vBuild();
    edQuellDatei->setText(QString::fromStdString(_pReader->pcGetFilename()));
    // A header without this entry gives a flux of 0.
    _dSourceFlux = _pReader->rGetHeader().dReadFloat("Lvk", "Lichtstrom", 0.0);
    edQuellLichtstrom->setText(QString::fromStdString(_formatNumber.screen(_dSourceFlux)));
    _llSourceRays = _pReader->llGetNumberRays();
    edQuellStrahlenzahl->setText(QString::number(static_cast<qlonglong>(_llSourceRays)));
    // Needs the source flux and ray count read above, and must run before _vReadSettings, which
    // passes the values now in the fields along with each entry it looks up.
    _vSetDefaults();
    _vSetState(kReady);
    _vReadSettings();
  }
  QV_CATCH_TRACE((std::string(_member.className) + "::" + _member.className).c_str())
  if (_member.catchCreationError) {
    // The member decides how an error in FormCreate is treated: handled as a failed user action
    // here, or sent through the trace macro in the other branch.
    vcl::vRunUserAction((std::string(_member.className) + "::FormCreate").c_str(), [this] { FormCreate(); });
  } else {
    try {
      FormCreate();
    }
    QV_CATCH_TRACE((std::string(_member.className) + "::FormCreate").c_str())
  }
}

TFromQVRtoRayFileForm::~TFromQVRtoRayFileForm() = default;

// Creates the controls without most of their texts. _vTranslate finds labels, buttons and boxes by
// the object names given here, so a name changed in one place must be changed in the other.
// Spectrum controls, title and length unit exist only for members that have them; later code tests
// the member's flag or the pointer before using them.
void TFromQVRtoRayFileForm::_vBuild() {
  setObjectName(_member.className + 1);  // the form's name: the class without its "T"
  // No system menu; the close box closes as Close does.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  setFont(QFont("MS Sans Serif"));
  auto* top = new QVBoxLayout(this);
  top->setContentsMargins(5, 5, 5, 5);

  GroupBox1 = new QGroupBox(this);
  GroupBox1->setObjectName("GroupBox1");
  auto* g1 = new QGridLayout(GroupBox1);
  auto label = [](const char* name, QWidget* parent) {
    auto* l = new QLabel(parent);
    l->setObjectName(name);
    return l;
  };
  QLabel* Label1 = label("Label1", GroupBox1);
  QLabel* Label3 = label("Label3", GroupBox1);
  QLabel* Label4 = label("Label4", GroupBox1);
  edQuellDatei = readOnlyEdit("edQuellDatei", GroupBox1);
  edQuellLichtstrom = readOnlyEdit("edQuellLichtstrom", GroupBox1);
  edQuellStrahlenzahl = readOnlyEdit("edQuellStrahlenzahl", GroupBox1);
  g1->addWidget(Label1, 0, 0);
  g1->addWidget(edQuellDatei, 0, 1, 1, 3);
  g1->addWidget(Label3, 1, 0);
  g1->addWidget(edQuellLichtstrom, 1, 1);
  g1->addWidget(Label4, 1, 2);
  g1->addWidget(edQuellStrahlenzahl, 1, 3);
  cbUseQVRGeometryData = new QCheckBox(GroupBox1);
  cbUseQVRGeometryData->setObjectName("cbUseQVRGeometryData");
  cbUseQVRGeometryData->setChecked(true);
  g1->addWidget(cbUseQVRGeometryData, 2, 0, 1, 4);
  if (_member.spectrum) {
    cbSpectrumUsed = new QCheckBox(GroupBox1);
    cbSpectrumUsed->setObjectName("cbSpectrumUsed");
    btSpectrumLoad = new QPushButton(GroupBox1);
    btSpectrumLoad->setObjectName("btSpectrumLoad");
    edSpectrumName = readOnlyEdit("edSpectrumName", GroupBox1);
    g1->addWidget(cbSpectrumUsed, 3, 0, 1, 2);
    g1->addWidget(btSpectrumLoad, 3, 2);
    g1->addWidget(edSpectrumName, 4, 0, 1, 4);
    // Qt emits clicked for a user's click but not for setChecked, so code that sets the box itself
    // has to call the handler, as _vReadSettings does.
    connect(cbSpectrumUsed, &QCheckBox::clicked, this, [this] { cbSpectrumUsedClick(); });
    connect(btSpectrumLoad, &QPushButton::clicked, this, [this] { btSpectrumLoadClick(); });
    dlgSpectroOpen.DefaultExt = "*.qsd";
    dlgSpectroOpen.Options = vcl::ofFileMustExist | vcl::ofPathMustExist | vcl::ofHideReadOnly;
  }
  top->addWidget(GroupBox1);

  GroupBox3 = new QGroupBox(this);
  GroupBox3->setObjectName("GroupBox3");
  auto* g3 = new QGridLayout(GroupBox3);
  edZielDatei = readOnlyEdit("edZielDatei", GroupBox3);
  g3->addWidget(label("Label2", GroupBox3), 0, 0);
  g3->addWidget(edZielDatei, 0, 1, 1, 5);
  // Puts a label in the given column of row 1 and its field to the right. The three calls use
  // columns 0, 2 and 4, which makes the grid six columns wide, the width spanned by the rows
  // around it.
  auto number = [&](const char* name, const char* labelName, int column) {
    auto* e = new TDoubleEdit(GroupBox3);
    e->setObjectName(name);
    g3->addWidget(label(labelName, GroupBox3), 1, column);
    g3->addWidget(e, 1, column + 1);
    return e;
  };
  deStartwert = number("deStartwert", "Label13", 0);
  // Each field takes only what its parameter can be, and says so in its note.
  deStartwert->SetIntegerMode(true);
  deStartwert->SetBounds(0, 65535);
  deStartwert->SetIncrement(1);
  deStartwert->SetStellenzahlAnzeige(_member.otherDigits);
  deZiellichtstrom = number("deZiellichtstrom", "Label14", 2);
  deZiellichtstrom->SetBounds(TGenerateRaysParam::kMinFieldFlux, TGenerateRaysParam::kMaxFieldFlux);
  deZiellichtstrom->SetIncrement(0);
  deZiellichtstrom->SetFaktor(1.1);
  deZiellichtstrom->SetStellenzahlAnzeige(_member.otherDigits);
  deStrahlenanzahl = number("deStrahlenanzahl", "Label11", 4);
  deStrahlenanzahl->SetIntegerMode(true);
  deStrahlenanzahl->SetMinValue(TGenerateRaysParam::kMinFieldRays);  // at most the container's rays (_vSetDefaults)
  deStrahlenanzahl->SetIncrement(0);
  deStrahlenanzahl->SetFaktor(2);
  deStrahlenanzahl->SetStellenzahlAnzeige(_member.rayCountDigits);
  Label15 = label("Label15", GroupBox3);
  Label15->setWordWrap(true);
  g3->addWidget(Label15, 2, 0, 1, 6);
  // Counts rows because the title is optional: with it, title, amplitude and randomizing stand in
  // rows 3, 4 and 5; without it, the last two move up to 3 and 4.
  int row = 3;
  if (_member.title) {
    edTitle = new QLineEdit(GroupBox3);
    edTitle->setObjectName("edTitle");
    edTitle->setMaxLength(24);
    g3->addWidget(label("Label6", GroupBox3), row, 0);
    g3->addWidget(edTitle, row++, 1, 1, 5);
  }
  rgAmplitude = new TRadioGroup(QString(), 2, GroupBox3);
  rgAmplitude->setObjectName("rgAmplitude");
  rgAmplitude->SetItemIndex(0);
  g3->addWidget(rgAmplitude, row, 0, 1, 3);
  if (_member.unit) {
    rgLaengeneinheit = new TRadioGroup(QString(), 4, GroupBox3);
    rgLaengeneinheit->setObjectName("rgLaengeneinheit");
    // The order matters: the item index goes to setFormat and to the generator as the unit, from 0
    // for mm to 3 for m. A member without this group passes 0 as well.
    const char* units[4] = {"mm", "cm", "inch", "m"};
    for (int i = 0; i < 4; ++i) rgLaengeneinheit->pItem(i)->setText(units[i]);
    rgLaengeneinheit->SetItemIndex(0);
    g3->addWidget(rgLaengeneinheit, row, 3, 1, 3);
  }
  ++row;
  cbRandomization = new QCheckBox(GroupBox3);
  cbRandomization->setObjectName("cbRandomization");
  g3->addWidget(cbRandomization, row, 0, 1, 6);
  top->addWidget(GroupBox3);

  GroupBox2 = new QGroupBox(this);
  GroupBox2->setObjectName("GroupBox2");
  auto* g2 = new QGridLayout(GroupBox2);
  // Each entry holds the address of the member pointer to fill, so one loop can create the six
  // read-only fields with their labels.
  struct TField {
    const char* labelName;
    const char* editName;
    QLineEdit** edit;
  } fields[] = {{"Label7", "edStart", &edStart},          {"Label9", "edEnde", &edEnde},
                {"Label8", "edAktuell", &edAktuell},      {"Label12", "edStrahlenzahl", &edStrahlenzahl},
                {"Label5", "edLichtstrom", &edLichtstrom}, {"lbProgress", "edProgress", &edProgress}};
  // Three label and field pairs per line, each label above its field. Entry 4 gives 4 / 3 * 2 = 2,
  // so its label is in row 2, its field in row 3, both in column 1.
  for (int i = 0; i < 6; ++i) {
    *fields[i].edit = readOnlyEdit(fields[i].editName, GroupBox2);
    g2->addWidget(label(fields[i].labelName, GroupBox2), i / 3 * 2, i % 3);
    g2->addWidget(*fields[i].edit, i / 3 * 2 + 1, i % 3);
  }
  paStatus = label("paStatus", GroupBox2);
  paStatus->setStyleSheet("color: red;");
  QFont statusFont("Arial");
  statusFont.setPixelSize(16);
  paStatus->setFont(statusFont);
  g2->addWidget(paStatus, 4, 0, 1, 3);
  ProgressBar1 = new QProgressBar(GroupBox2);
  ProgressBar1->setObjectName("ProgressBar1");
  ProgressBar1->setRange(0, 100);
  ProgressBar1->setTextVisible(false);
  g2->addWidget(ProgressBar1, 5, 0, 1, 3);
  top->addWidget(GroupBox2);

  auto* buttons = new QHBoxLayout;
  btStart = new QPushButton(this);
  btStart->setObjectName("btStart");
  btStart->setDefault(true);
  btCancel = new QPushButton(this);
  btCancel->setObjectName("btCancel");
  btClose = new QPushButton(this);
  btClose->setObjectName("btClose");
  buttons->addStretch();
  for (QPushButton* b : {btStart, btCancel, btClose}) buttons->addWidget(b);
  top->addLayout(buttons);
  connect(btStart, &QPushButton::clicked, this, [this] { btStartClick(); });
  connect(btCancel, &QPushButton::clicked, this, [this] { btCancelClick(); });
  connect(btClose, &QPushButton::clicked, this, [this] { btCloseClick(); });

  SaveDialog1.Options = vcl::ofOverwritePrompt | vcl::ofHideReadOnly;
  SaveDialog1.DefaultExt = _member.extension;

  // Drives the clock ten times a second for as long as the dialog exists. During a run its ticks
  // arrive when the loop or the shuffle pumps messages.
  Timer1 = new QTimer(this);
  Timer1->setObjectName("Timer1");
  Timer1->setInterval(100);
  connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });
  Timer1->start();
  layout()->setSizeConstraint(QLayout::SetFixedSize);  // sized to its contents
}

void TFromQVRtoRayFileForm::FormCreate() {
  _vTranslate();  // first: a dialog that opens after a failed check still shows its texts
  _vCheckGeometry();
}

// Sets all texts in the current language. The lookup by name quietly passes over controls this
// member does not have, so no test of the member is needed for them.
void TFromQVRtoRayFileForm::_vTranslate() {
  setWindowTitle(Q(_member.captionDe, _member.captionEn));
  auto text = [this](const char* name, const char* de, const char* en) {
    // A widget's text is set by a different call for each kind, hence the casts; a name that
    // belongs to none of the three kinds is left unchanged.
    if (auto* w = findChild<QWidget*>(name)) {
      if (auto* l = qobject_cast<QLabel*>(w)) l->setText(Q(de, en));
      else if (auto* b = qobject_cast<QAbstractButton*>(w)) b->setText(Q(de, en));
      else if (auto* g = qobject_cast<QGroupBox*>(w)) g->setTitle(Q(de, en));
    }
  };
  text("GroupBox1", "Quellparameter", "Source parameter");
  text("Label1", "Quelldatei", "Source file");
  text("Label3", "Lichtstrom", "Luminous flux");
  text("Label4", "Strahlenanzahl", "Number of rays");
  text("cbUseQVRGeometryData", "Zielgeometrie und -koordinatensystem aus QVR-Quelldatei verwenden",
       "Use target geometry and coordinate system from QVR source file");
  text("cbSpectrumUsed", "Spektrale Signatur der Strahlendaten", "Spectral signature of ray data");
  text("btSpectrumLoad", "Spektrum laden", "Load spectrum");
  text("GroupBox3", "Zielparameter", "Target parameter");
  text("Label2", "Zieldatei", "Target file");
  text("Label13", "Startwert", "Start value");
  text("Label14", "Lichtstrom", "Luminous flux");
  text("Label11", "Strahlenanzahl", "Number of rays");
  // Both language versions need exactly one %s, as the format word is the single argument.
  Label15->setText(QString::fromUtf8(
      qv::format(TLanguage::TLanguageString(
                     "Soll aus einer QVR-Datei eine weitere %s-Datei mit sonst gleichen Parametern erzeugt werden, "
                     "dann ist ein neuer Startwert erforderlich.",
                     "If you want to create more than one %s file from the same source file with equal parameters, "
                     "then you have to use different start values."),
                 _member.formatWord)
          .c_str()));
  text("Label6", "Titel", "Title");
  rgAmplitude->setTitle(Q("Amplitude", "Magnitude"));
  rgAmplitude->pItem(0)->setText(_member.standardAmplitudeItems ? Q("fest (Standard)", "fixed (standard)")
                                                                 : Q("fest", "fixed"));
  rgAmplitude->pItem(1)->setText(Q("variabel", "variable"));
  if (rgLaengeneinheit) rgLaengeneinheit->setTitle(Q("Längeneinheit", "Length unit"));
  text("cbRandomization", "Strahlendaten zufällig tauschen", "Randomize ray data");
  text("GroupBox2", "Konvertierung", "Conversion");
  text("Label7", "Startzeit", "Start time");
  text("Label9", "Endezeit", "Finish time");
  text("Label8", "Aktuelle Uhrzeit", "Current time");
  text("Label12", "Strahlenanzahl", "Number of rays");
  text("Label5", "Lichtstrom", "Luminous flux");
  text("lbProgress", "Fortschritt", "Progress");
  text("btStart", "Starten", "Start");
  text("btCancel", "Abbrechen", "Cancel");
  text("btClose", "Schließen", "Close");
  SaveDialog1.Filter = L(_member.filterDe, _member.filterEn);
  if (_member.spectrum) {
    dlgSpectroOpen.Filter = L(
        "Quorvan Spektraldaten (*.qsd)|*.qsd|Quorvan Lvk-Daten (*.qvl)|*.qvl|Quorvan Strahlendaten (*.qvr)|*.qvr|"
        "Instrument systems Daten (*.isd)|*.isd|Optis Spektraldaten (*.spectrum)|*.spectrum",
        "Quorvan spectral data (*.qsd)|*.qsd|Quorvan LID data (*.qvl)|*.qvl|Quorvan ray data (*.qvr)|*.qvr|"
        "Instrument systems spectral data (*.isd)|*.isd|Optis spectral data (*.spectrum)|*.spectrum");
  }
  // The status line is language-dependent too, and is rebuilt here from the present state without
  // changing it.
  _vShowStatus();
}

// Sets flux and ray count from the container. The upper bound must be in place before
// _vReadSettings shows a stored count, which may come from a container with more rays.
void TFromQVRtoRayFileForm::_vSetDefaults() {
  _bUpdating = true;
  deStartwert->SetValue(0);
  deZiellichtstrom->SetValue(_dSourceFlux);
  deStrahlenanzahl->SetMaxValue(static_cast<double>(_llSourceRays));
  deStrahlenanzahl->SetValue(raycount::iTargetRays(raycount::kDefaultRays, _llSourceRays));
  _bUpdating = false;
}

QVIniFile& TFromQVRtoRayFileForm::_rHeader() const { return _pReader->rGetHeader(); }

// Both the tracer's id and its parameter section must be there. With one of them missing the
// header counts as having no geometry, and _vSetGeometry loads the tracer from elsewhere.
bool TFromQVRtoRayFileForm::_bHeaderHasGeometry() const {
  return _rHeader().bValueExists("GeometryParam/RayTracer", "Id") &&
         _rHeader().bSectionExists("GeometryParam/RayTracer/Param");
}

bool TFromQVRtoRayFileForm::_bHeaderHasCoordinates() const { return _rHeader().bSectionExists("TransformRaysParam"); }

// Runs from _vReadSettings and again from FormCreate; the header does not change between them, so
// the second run leaves the box as the first did.
void TFromQVRtoRayFileForm::_vCheckGeometry() {
  const bool geometry = _bHeaderHasGeometry(), coordinates = _bHeaderHasCoordinates();
  if (geometry) {
    // The list is loaded and handed over before Start, when _vSetGeometry reads the header's
    // geometry and asks for the selected tracer.
    _pRayTracerList->iLoad(nullptr, nullptr, nullptr, false);
    _pGeometry->vSetRayTracerList(_pRayTracerList.get());
  }
  // One of the two is enough to keep the box usable, since _vSetGeometry takes geometry and
  // coordinate system separately. The box is cleared here but not ticked, so a stored or chosen
  // "off" survives.
  if (!geometry && !coordinates) cbUseQVRGeometryData->setChecked(false);
  cbUseQVRGeometryData->setEnabled(geometry || coordinates);
}

// ---- settings ----

void TFromQVRtoRayFileForm::_vReadSettings() {
  try {
    TGyra530Config& c = getGyraGlobalConfig();
    const char* s = _member.section;
    _bUpdating = true;
    // The _shown members note what was stored and what the control made of it; _vWriteSettings
    // asks them whether the control's value should be written back.
    _shownStartValue.vShowNumber(
        *deStartwert, c.lCommonReadLong(s, "StartValue", static_cast<int32_t>(deStartwert->Value()), false));
    _shownRayNumber.vShowNumber(*deStrahlenanzahl,
                                c.dCommonReadFloat(s, "RayNumber", deStrahlenanzahl->Value(), false));
    const int amplitude = c.lCommonReadLong(s, "AmplitudeMode", rgAmplitude->ItemIndex(), false);
    rgAmplitude->SetItemIndex(amplitude);
    // Takes the stored number and the one the group accepted. With 5 stored and item 0 selected,
    // the group stays at 0 and the pair is 5 and 0.
    _shownAmplitude.vRead(amplitude, rgAmplitude->ItemIndex());
    _shownRandomize.vShowBox(*cbRandomization,
                             c.bCommonReadBool(s, "RandomizeRays", cbRandomization->isChecked(), false));
    const bool geometry = c.bCommonReadBool(s, "UseQVRGeometryData", cbUseQVRGeometryData->isChecked(), false);
    cbUseQVRGeometryData->setChecked(geometry);
    _bUpdating = false;
    // Without geometry or a coordinate system in the header the box goes off.
    _vCheckGeometry();
    // Must follow _vCheckGeometry, which may have cleared the box: a stored true with a header
    // lacking both parts is noted as true and false.
    _shownGeometry.vRead(geometry, cbUseQVRGeometryData->isChecked());
    if (!_member.spectrum) {
      _pParam->ReadIni(nullptr, s);
      return;
    }
    _bUpdating = true;
    // The guard has to fall before the error goes on. Left up, it would make both spectrum
    // handlers return at once from then on.
    try {
      _pParam->ReadIni(nullptr, s);  // loads the stored spectrum quietly
    } catch (...) {
      _bUpdating = false;
      throw;
    }
    edSpectrumName->setText(QString::fromStdString(_pParam->rsGetSpecFileName()));
    cbSpectrumUsed->setChecked(_pParam->bGetSpectrumUsed());
    _bUpdating = false;
    // Called by hand, with the guard already down, to load or clear the spectrum to match the box
    // and to enable the button and the name field accordingly.
    cbSpectrumUsedClick();
  }
  QV_CATCH_TRACE((std::string(_member.className) + "::_vReadSettings").c_str())
}

// Runs when the dialog is closed and after a completed conversion; a cancelled or failed run does
// not store anything by itself.
void TFromQVRtoRayFileForm::_vWriteSettings() {
  try {
    TGyra530Config& c = getGyraGlobalConfig();
    const char* s = _member.section;
    // A value the dialog had to change for this container (a ray count above its rays, the
    // geometry box off without geometry) keeps the stored one for the next container.
    if (_shownStartValue.bWrite(deStartwert->Value()))
      c.CommonWriteLong(s, "StartValue", static_cast<int32_t>(deStartwert->Value()));
    // The detour through float limits the stored count to float precision, exact up to 16777216: a
    // count of 16777217 is stored as 16777216.
    if (_shownRayNumber.bWrite(deStrahlenanzahl->Value()))
      c.CommonWriteFloat(s, "RayNumber", static_cast<double>(static_cast<float>(deStrahlenanzahl->Value())));
    if (_shownAmplitude.bWrite(rgAmplitude->ItemIndex()))
      c.CommonWriteLong(s, "AmplitudeMode", rgAmplitude->ItemIndex());
    if (_shownRandomize.bWrite(cbRandomization->isChecked()))
      c.CommonWriteBool(s, "RandomizeRays", cbRandomization->isChecked());
    if (_shownGeometry.bWrite(cbUseQVRGeometryData->isChecked()))
      c.CommonWriteBool(s, "UseQVRGeometryData", cbUseQVRGeometryData->isChecked());
    _pParam->WriteIni(nullptr, s);
  }
  QV_CATCH_TRACE((std::string(_member.className) + "::_vWriteSettings").c_str())
}

// ---- states ----

namespace {
// Indexed by _iState, so the rows must keep the order of the state constants. Row 0 is empty
// because the states shown begin at kReady; row 6 is the cancelled state, which the member's
// switches call State6.
const char* const kStateTexts[8][2] = {
      {"", ""},
      {"Bereit zur Konvertierung", "Ready to start conversion"},
      {"Die Konvertierung läuft", "Conversion is running"},
      {"Strahlen zufällig tauschen läuft", "Randomize ray data is running"},
      {"Die Konvertierung ist beendet", "Conversion is finished"},
      {"Abbrechen wurde gefordert", "Cancel is requested"},
      {"Die Konvertierung wurde abgebrochen", "Conversion was canceled"},
      {"Während der Konvertierung sind Fehler aufgetreten", "There has been an errors while conversion"},
};
}  // namespace

// The range check keeps the index inside the table; any other state leaves the old text standing.
void TFromQVRtoRayFileForm::_vShowStatus() {
  if (_iState >= kReady && _iState <= kFailed)
    paStatus->setText(Q(kStateTexts[_iState][0], kStateTexts[_iState][1]));
}

// The one place that changes _iState, and with it which controls can be used. Start and Close are
// off during a run, and the number fields are locked. A value outside kReady to kFailed changes
// nothing, though messages are still processed.
void TFromQVRtoRayFileForm::_vSetState(int state) {
  if (state >= kReady && state <= kFailed) {
    _iState = state;
    _vShowStatus();
    const bool running = state == kConverting || state == kShuffling || state == kCancelRequested;
    const bool cancelled = state == kCancelled;
    // A cancelled run left everything as it was: the next may start at once.
    btStart->setEnabled(state == kReady || state == kFinished || state == kFailed || cancelled);
    // Goes off as soon as a cancel is requested, so one request stands until _vConvert or
    // _bRandomizeStops answers it. If the user declines, the return to the running state switches
    // it on again.
    btCancel->setEnabled(state == kConverting || state == kShuffling);
    btClose->setEnabled(!running);
    // A field that cannot be edited loses its arrows and their room; while a run locks them the
    // fields keep their width, so the dialog, sized to its contents, keeps its size and its
    // buttons their place (it shrank by the three arrows, "Abbrechen" moving under the pointer).
    for (TDoubleEdit* e : {deStartwert, deZiellichtstrom, deStrahlenanzahl}) {
      // Measured only on the change into a run, while the size hint still includes the arrows. On
      // the later step from converting to shuffling the field is already locked and would give a
      // smaller width.
      if (running && !e->NoEdit()) e->setMinimumWidth(e->sizeHint().width());
      e->SetNoEdit(running);
      if (!running) e->setMinimumWidth(0);
    }
    // Some members keep these controls locked after a cancel although Start is available again, so
    // the next run uses the same choices.
    const bool others = !running && !(cancelled && _member.lockOthersInState6);
    // Changing the amplitude mode also needs access level 2; at other levels the group shows the
    // value but cannot be changed.
    rgAmplitude->setEnabled(others && raysmith::cGetAccessLevel() == 2);
    if (rgLaengeneinheit) rgLaengeneinheit->setEnabled(others);
    if (edTitle) edTitle->setEnabled(others);
    cbRandomization->setEnabled(others);
    if (_member.spectrum) {
      cbSpectrumUsed->setEnabled(others);
      btSpectrumLoad->setEnabled(!running && (_member.loadButtonAlwaysOn || cbSpectrumUsed->isChecked()));
    }
    if (state == kReady) ProgressBar1->setValue(0);
    if (state == kFinished) ProgressBar1->setValue(ProgressBar1->maximum());
    // A run that failed or was cancelled shows none of its progress: on more than one thread
    // the progress counts images handed to the workers, which never became rays.
    if (cancelled || state == kFailed) _vClearProgress();
    // Must come after _vClearProgress, which sets the bar to 0. The percentage and finish time
    // stay empty.
    if (cancelled && _member.barFullInState6) ProgressBar1->setValue(ProgressBar1->maximum());
  }
  // Lets the new state be painted, and also lets clicks in, so _iState may have changed again on
  // return. A Cancel clicked during _vSetState(kConverting) is found by _vConvert at its first
  // image.
  vcl::vProcessMessages();
}

// ---- handlers ----

void TFromQVRtoRayFileForm::btCancelClick() { _vSetState(kCancelRequested); }

// Settings are written before done(1), so an exception leaving _vWriteSettings keeps the dialog
// from ending there.
void TFromQVRtoRayFileForm::btCloseClick() {
  vcl::vRunUserAction((std::string(_member.className) + "::btCloseClick").c_str(), [this] {
    _vWriteSettings();
    done(1);
  });
}

void TFromQVRtoRayFileForm::closeEvent(QCloseEvent* event) {
  // Never Qt's own close: the dialog ends through Close (its settings written, result 1).
  event->ignore();
  if (btClose->isEnabled()) {
    btCloseClick();
    return;
  }
  // Close is disabled while a run lasts, so the wish to close becomes a cancel request.
  // btStartClick closes the dialog once the run has ended as cancelled; answering No in
  // _bConfirmCancel drops the wish.
  if (_iState != kConverting && _iState != kShuffling && _iState != kCancelRequested) return;
  _bCloseWhenCancelled = true;
  if (_iState != kCancelRequested) btCancelClick();
}

// _dCurrentTime is shared with _vShowProgress, and its last value is the finish time that
// _vRunStart writes to the log.
void TFromQVRtoRayFileForm::Timer1Timer() {
  _dCurrentTime = dNow();
  edAktuell->setText(QString::fromStdString(vcl::sTimeToStr(_dCurrentTime)));
}

// Turns "/a//b" into "/a/b" and "//host//x" into "//host/x". Three leading separators shrink to
// two, because just the one at index 1 is exempt.
std::string TFromQVRtoRayFileForm::sNormalizePath(const std::string& path) {
  std::string out;
  out.reserve(path.size());
  for (size_t i = 0; i < path.size(); ++i) {
    // A doubled separator becomes one, except the leading pair of a network path.
    if (path[i] == '/' && !out.empty() && out.back() == '/' && !(i == 1)) continue;
    out += path[i];
  }
  return out;
}

// Brings the loaded spectrum into line with the box. It serves the click, the reading of settings
// and Start, and loads the named file anew each time the box is on.
void TFromQVRtoRayFileForm::cbSpectrumUsedClick() {
  if (_bUpdating || !_member.spectrum) return;
  _bUpdating = true;
  vcl::vRunUserAction((std::string(_member.className) + "::cbSpectrumUsedClick").c_str(), [this] {
    const bool used = cbSpectrumUsed->isChecked();
    btSpectrumLoad->setEnabled(used);
    edSpectrumName->setEnabled(used);
    // If the load throws, vSetSpectrumUsed below is not reached; _vRunStart sets that flag from
    // the box again before converting.
    if (used && !edSpectrumName->text().isEmpty()) {
      _pParam->bLoadSpectrum(sNormalizePath(edSpectrumName->text().toStdString()).c_str(), false);
    } else {
      _pParam->bLoadSpectrum(nullptr, true);  // clears the spectrum; the field keeps its text
    }
    _pParam->vSetSpectrumUsed(used);
  });
  _bUpdating = false;
}

// Leaving the file dialog without a choice, or a load that reports false, keeps the file name and
// the box as they were. Those returns leave the lambda alone, so the guard still falls at the end.
void TFromQVRtoRayFileForm::btSpectrumLoadClick() {
  if (_bUpdating || !_member.spectrum) return;
  _bUpdating = true;
  vcl::vRunUserAction((std::string(_member.className) + "::btSpectrumLoadClick").c_str(), [this] {
    dlgSpectroOpen.FileName = sNormalizePath(edSpectrumName->text().toStdString());
    if (!dlgSpectroOpen.Execute(this)) return;
    const std::string chosen = dlgSpectroOpen.FileName;
    if (!_pParam->bLoadSpectrum(chosen.c_str(), false)) return;
    edSpectrumName->setText(QString::fromStdString(chosen));
    // The click this raises finds the guard up: flag and enabling follow at the next click or Start.
    if (!cbSpectrumUsed->isChecked()) cbSpectrumUsed->setChecked(true);
  });
  _bUpdating = false;
}

// ---- Start ----

void TFromQVRtoRayFileForm::btStartClick() {
  const std::string where = std::string(_member.className) + "::btStartClick";
  // Clears what an earlier run left, since _vDiscardStart decides by these members. With
  // _bGeneratorStopped still true and the state still kCancelled, a failure before the conversion
  // would look like a cancelled shuffle.
  _sTarget.clear();
  _bGeneratorStopped = false;
  _bLogOpened = false;
  // False means an exception ended the run. The plain returns in _vRunStart, such as a closed save
  // dialog or a refused file, count as success and leave the state unchanged. Discarding comes
  // before kFailed because _vDiscardStart still needs the state in which the run ended.
  if (!vcl::vRunUserAction(where.c_str(), [this] { _vRunStart(); })) {
    _vDiscardStart();
    _vSetState(kFailed);
  }
  // Closed during the conversion and the cancel confirmed: the dialog closes now.
  if (std::exchange(_bCloseWhenCancelled, false) && _iState == kCancelled) btCloseClick();
}

// Questions and refusals come first, while nothing has been created yet; from _vInitGenerator on,
// each way out other than success must pass through _vDiscardStart.
void TFromQVRtoRayFileForm::_vRunStart() {
  // Also guarantees that _iImageCount is above zero when _vUpdateProgress divides by it.
  if (_pReader->iGetNumberImages() <= 0) {
    vcl::iMessageBox(L("Die Konvertierung kann nicht gestartet werden!\nDie Quelldatei enthält keine gültigen "
                       "Strahlendaten.",
                       "The conversion can not be started!\nThe source file does not contain valid ray data."),
                     L("Fehler", "Error"), vcl::MB_OK);
    return;
  }
  if (_member.spectrum) {
    if (cbSpectrumUsed->isChecked() && edSpectrumName->text().isEmpty()) {
      vcl::iMessageBox(L("Es ist keine gültige Spektrum-Datei geladen!", "There are is no valid spectrum file!"),
                       L("Fehler", "Error"), vcl::MB_OK);
      return;
    }
    cbSpectrumUsedClick();  // an error there is shown by the handler, and Start goes on
  }
  if (_member.resetFilterAtStart) SaveDialog1.Filter = L(_member.filterDe, _member.filterEn);
  // Proposes the current time down to the minute as the name if there is none yet; a later Start
  // begins with the name the dialog still holds.
  if (SaveDialog1.FileName.empty())
    SaveDialog1.FileName = QDateTime::currentDateTime().toString("yyyyMMddHHmm").toStdString();
  SaveDialog1.vKeepToItsKind();
  if (!SaveDialog1.Execute(this)) return;
  const std::string chosen = SaveDialog1.FileName;
  if (_member.checkWriteAccess && fs::exists(chosen) && !bReadWritable(chosen)) {
    vcl::iMessageBox(qv::format(TLanguage::TLanguageString("Datei '%s': Zugriff verweigert!",
                                                           "File '%s': access denied!"),
                                chosen.c_str()),
                     L("Fehler", "Error"), vcl::MB_OK);
    return;
  }
  edZielDatei->setText(QString::fromStdString(chosen));
  // What stands at the names now is what the conversion may replace, and nothing else.
  const qv::TSeenFilesGuard seen(vSeenConversionFiles(chosen, true));
  // What the window read is what is converted: checked now, after the questions.
  vRefuseIfSourceChanged(_pHeld ? *_pHeld : _pReader->rInUse(), _member.className, __LINE__, false);
  // Set after the last check, so a refusal by exception reaches _vDiscardStart with no target and
  // no staged files.
  _sTarget = edZielDatei->text().toStdString();

  // Passes the format's own values on; without the unit group or the title field these are 0 and
  // an empty string.
  if (_member.setFormat)
    _member.setFormat(*_pParam, rgLaengeneinheit ? rgLaengeneinheit->ItemIndex() : 0,
                      edTitle ? edTitle->text().toStdString() : std::string());
  // These values feed the log and the stored settings, while _vInitGenerator reads the same fields
  // again for the generator. Both must use the same conversions, or the log would describe a
  // different run.
  _pParam->SetStartValue(static_cast<int>(deStartwert->Value()));
  _pParam->SetLuminousFlux(deZiellichtstrom->Value());
  _pParam->SetRayCount(static_cast<int>(deStrahlenanzahl->Value()), 1);
  _pParam->SetAmplitudeMode(rgAmplitude->ItemIndex() == 1 ? 1 : 0);
  _pParam->SetRandomizeRays(cbRandomization->isChecked());
  if (_member.spectrum) _pParam->vSetSpectrumUsed(cbSpectrumUsed->isChecked());

  // The order is fixed: the generator must exist before it is started, and the log is opened after
  // the start, so a failed start leaves no log to delete.
  _vInitGenerator();
  _vStartGenerator();
  _vOpenLogfile();
  // Clearing this flag does not lose a Cancel already clicked, because that is held in _iState.
  _bAbort = false;
  _vConvert();
  if (_bAbort) {
    _vDiscardStart();  // state stays 6 or 7
    return;
  }
  _vFinishGenerator();
  if (_bAbort) {  // the shuffle was cancelled
    _vDiscardStart();
    return;
  }
  // Reached after a complete run, including the shuffle if there was one. The figures are those of
  // the generator, not the ones requested in the fields.
  _pLogfile->vWriteConversionResults(_dStartTime, _dCurrentTime, _pGenerator->dGetLuminousFlux(),
                                     _pGenerator->iGetDstRayNumber(), _pGenerator->iGetRayCount());
  _pLogfile->vWriteFinish();
  // The log is finished and must stay: with the flag still set, an error in _vWriteSettings would
  // make _vDiscardStart delete it.
  _bLogOpened = false;
  _vWriteSettings();
}

// Undoes a run that was cancelled or failed. An error while aborting is dropped, so the staged
// files and the log are still dealt with.
void TFromQVRtoRayFileForm::_vDiscardStart() {
  try {
    if (_pGenerator && !_bGeneratorStopped) _pGenerator->vAbortConversion();  // the target is never replaced
  } catch (...) {
    qv::deleteError();
  }
  // Complete but not shuffled, the rays of a member that keeps them take the target's name
  // where it is free; an earlier file there stays as it was.
  const bool keep = _member.keepUnshuffledOnCancel && _iState == kCancelled && _bGeneratorStopped;
  // Keeping applies to a shuffle the user cancelled, when the generator had already stopped. A
  // shuffle that failed arrives here with the state not at kCancelled, and its staged rays are
  // dropped.
  const Gyra::EStagedEnd end = keep ? Gyra::EStagedEnd::IfFree : Gyra::EStagedEnd::Drop;
  // The returned error is deliberately not raised, since the run is already ending as cancelled or
  // failed.
  _epSettleStaged(end, end);
  _bGeneratorStopped = false;
  // The log goes in either case, also when the unshuffled rays are kept.
  if (_bLogOpened) _pLogfile->vDeleteLogfile();
  _bLogOpened = false;
}

// Ends both staged files and returns the first error instead of throwing it, so trouble with the
// rays does not leave the rejected rays behind. The rays go first because the fate of the second
// file depends on whether they were placed. Without staged files nothing happens.
std::exception_ptr TFromQVRtoRayFileForm::_epSettleStaged(Gyra::EStagedEnd excluded, Gyra::EStagedEnd rays) {
  std::exception_ptr lost;
  bool placed = false;
  if (!_sStagedRays.empty()) lost = Gyra::epSettleStagedRays(_sStagedRays, _sTarget, rays, &placed);
  // Rays kept only where their name was free take their rejected rays along; where an earlier
  // file stays, no file of theirs comes beside it.
  if (rays == Gyra::EStagedEnd::IfFree && !placed) excluded = Gyra::EStagedEnd::Drop;
  if (!_sStagedExcluded.empty()) {
    const std::exception_ptr e =
        Gyra::epSettleStagedRays(_sStagedExcluded, Gyra::sExcludedFileName(_sTarget), excluded);
    // The error of the rays has precedence over one from the rejected rays.
    if (!lost) lost = e;
  }
  // Empty names mean nothing is staged: a second call does no harm, and _vFinishGenerator takes an
  // empty ray name as a run without shuffling.
  _sStagedExcluded.clear();
  _sStagedRays.clear();
  return lost;
}

// Builds the generator from the fields and the loaded spectrum. The steps depend on each other:
// staging decides the output name, and the geometry decides whether a second file for rejected
// rays is needed.
void TFromQVRtoRayFileForm::_vInitGenerator() {
  try {
    _iImageCount = _pReader->iGetNumberImages();
    _pGenerator.reset();  // its tracer is free before the next one takes it
    const bool spectral = _member.spectrum && _pParam->bGetSpectrumUsed();
    const std::vector<double>& values = _pParam->rvdGetSpecRadiantFlux();
    const std::vector<double>& wavelengths = _pParam->rvdGetSpecWavelength();
    // A named copy, because args holds a pointer to its characters; a temporary would be gone
    // before makeGenerator is called.
    const std::string title = edTitle ? edTitle->text().toStdString() : std::string();
    // Rays to be shuffled go first to a scratch file beside the target: only the shuffled
    // file replaces it, so a cancel or failure leaves an earlier file as it was.
    const bool shuffle = cbRandomization->isChecked();
    // Protection of the target is checked now because the generator writes to the scratch file;
    // otherwise a protected target would not show until the whole conversion was done.
    if (shuffle) {
      qv::vRefuseWriteProtected(_sTarget);
      _sStagedRays = Gyra::sStageRays(_sTarget);
    }
    // Carries raw pointers into title, the file name and the spectrum vectors of _pParam, so all
    // of them must stay unchanged until makeGenerator returns. One count serves both vectors,
    // which therefore need equal lengths.
    TGeneratorArgs args{_pReader,
                        shuffle ? _sStagedRays.c_str() : _sTarget.c_str(),
                        static_cast<int32_t>(deStartwert->Value()),
                        deZiellichtstrom->Value(),
                        static_cast<int32_t>(deStrahlenanzahl->Value()),
                        rgLaengeneinheit ? rgLaengeneinheit->ItemIndex() : 0,
                        rgAmplitude->ItemIndex() == 1,
                        title.c_str(),
                        static_cast<uint8_t>(spectral ? TRayFile::SPECMODE_WL_PER_RAY : TRayFile::SPECMODE_NO),
                        static_cast<int32_t>(values.size()),
                        wavelengths.data(),
                        values.data()};
    _pGenerator = _member.makeGenerator(args);
    _pGenerator->vReadConfig(&_rHeader());
    // Has to precede the question about rejected rays below, as it is what sets that option on the
    // generator.
    _vSetGeometry();
    // And so do the rays the tracer rejects, which belong beside the shuffled file.
    if (shuffle && _pGenerator->bGetSaveIgnoredRays()) {
      const std::string excluded = Gyra::sExcludedFileName(_sTarget);
      qv::vRefuseWriteProtected(excluded);
      _sStagedExcluded = Gyra::sStageRays(excluded);
      _pGenerator->vSetIgnoredFileName(_sStagedExcluded);
    }
  }
  QV_CATCH_TRACE((std::string(_member.className) + "::_vInitGenerator").c_str())
}

// Takes tracer and coordinate transform from the header where the box is on and the header has
// them, otherwise from the program's own settings. The two are decided separately: a header with a
// transform but no geometry gives the stored transform and the configured tracer.
void TFromQVRtoRayFileForm::_vSetGeometry() {
  const bool use = cbUseQVRGeometryData->isChecked();
  const bool geometry = use && _bHeaderHasGeometry();
  const bool coordinates = use && _bHeaderHasCoordinates();
  if (geometry) {
    _pGeometry->vReadIni(&_rHeader(), nullptr);
    _pGenerator->vSetRayTracer(_pGeometry->pGetSelectedRayTracer());
    _pGenerator->vSetSaveIgnoredRays(_pGeometry->bGetSaveIgnoredRays());
  } else {
    _pGenerator->_vLoadRayTracer(nullptr);
    // Without header geometry the choice to save rejected rays comes from the common
    // BasisGenerator settings, off when absent.
    _pGenerator->vSetSaveIgnoredRays(
        getGyraGlobalConfig().bCommonReadBool("BasisGenerator", "SaveIgnoredRays", false, false));
  }
  TTransformRaysParam transform;
  if (coordinates)
    transform.vReadIni(&_rHeader(), nullptr);
  else
    transform.vReadIni(nullptr, "BasisGenerator");
  _pGenerator->vSetTransformRaysParam(transform);
}

void TFromQVRtoRayFileForm::_vStartGenerator() {
  try {
    // The state changes first, which locks the fields before the generator starts and enables
    // Cancel. A click that early waits in _iState until the image loop begins.
    _vSetState(kConverting);
    _pGenerator->vStartConversion(_pReader->rGetDataSize());
  }
  QV_CATCH_TRACE((std::string(_member.className) + "::_vStartGenerator").c_str())
}

void TFromQVRtoRayFileForm::_vOpenLogfile() {
  try {
    _pLogfile->vWriteStart(edQuellDatei->text().toStdString(), edZielDatei->text().toStdString(), _ulFormatBit,
                           *_pReader, _dSourceFlux, _llSourceRays, cbUseQVRGeometryData->isChecked());
    // Set right after the log was begun, so that a failure while writing the parameters still has
    // it deleted.
    _bLogOpened = true;
    _pLogfile->vWriteConversionParamRay(_pParam.get());
  }
  QV_CATCH_TRACE((std::string(_member.className) + "::_vOpenLogfile").c_str())
}

// Shared by the conversion loop and the shuffle, which wait for the answer. No is the default
// button, so a hasty Enter does not discard the work.
bool TFromQVRtoRayFileForm::_bConfirmCancel() {
  const bool cancel = vcl::iMessageBox(L("Konvertierung abbrechen\nund bereits erzeugte Daten löschen?",
                                         "Cancel conversion and\ndelete already created data?"),
                                       L("Frage", "Question"),
                                       vcl::MB_YESNO | vcl::MB_ICONQUESTION | vcl::MB_DEFBUTTON2) == vcl::IDYES;
  if (!cancel) _bCloseWhenCancelled = false;  // the conversion goes on, and the dialog stays
  return cancel;
}

// Feeds the images to the generator in order. It ends in one of three ways: all images appended,
// _bAbort set by a confirmed cancel or a recorded error, or an exception passed on by _vLoopError.
// Cleaning up is left to the callers.
void TFromQVRtoRayFileForm::_vConvert() {
  ProgressBar1->setRange(0, 100);
  _vClearProgress();
  // Nor the ray count and flux of an earlier run: a run cancelled before its first report shows none.
  for (QLineEdit* e : {edStrahlenzahl, edLichtstrom}) e->clear();
  _dStartTime = dNow();
  edStart->setText(QString::fromStdString(vcl::sTimeToStr(_dStartTime)));
  try {
    for (int i = 0; i < _iImageCount; ++i) {
      _iImageIndex = i;
      // Messages, cancel and progress are handled at every 50th image, which keeps their cost low;
      // with 120 images that is at 0, 50 and 100. Processing messages has to come before the state
      // test, since that is when a click on Cancel takes effect.
      if (i % 50 == 0) {
        vcl::vProcessMessages();
        if (_iState == kCancelRequested) {
          if (_bConfirmCancel()) {
            _bAbort = true;
            _vSetState(kCancelled);
            return;
          }
          // The user declined, so the state goes back and Cancel can be used again; image i is
          // still appended below, so none is skipped.
          _vSetState(kConverting);
        }
        _vUpdateProgress();
      }
      _pGenerator->vAppendRays(*_pReader->pReadImage(i));
    }
  } catch (const qv::Error& e) {
    _vLoopError(
        qv::trace(e, kFromQVRtoRayFileSource, __LINE__, (std::string(_member.className) + "::_vConvert").c_str()));
  } catch (...) {
    // Exceptions of other types are turned into a qv::Error, so _vLoopError has one kind to deal
    // with.
    _vLoopError(qv::foreignError(kFromQVRtoRayFileSource, __LINE__, std::current_exception()));
  }
}

void TFromQVRtoRayFileForm::_vLoopError(const qv::Error& traced) {
  // Passed on at once, the state stays as it is until btStartClick has discarded the run and sets
  // kFailed.
  if (_member.loopError == ELoopError::PassAtOnce) throw traced;
  // For the other two policies the failure is shown first. RecordThenPass still throws, so
  // btStartClick handles it as well; otherwise _bAbort alone makes _vRunStart discard the run, and
  // btStartClick sees an ordinary return.
  _bAbort = true;
  _vSetState(kFailed);
  if (_member.loopError == ELoopError::RecordThenPass) throw traced;
  qv::deleteError();  // recorded in the trace, no box
}

// Leaves the ray count and flux alone; _vConvert empties those two itself when a run begins.
void TFromQVRtoRayFileForm::_vClearProgress() {
  ProgressBar1->setValue(0);
  edProgress->clear();
  edEnde->clear();
}

// Serves conversion and shuffle alike. The lower limit of 0.1 keeps the division below away from
// zero and the first estimates from growing without bound.
void TFromQVRtoRayFileForm::_vShowProgress(double p) {
  if (p < 0.1) p = 0.1;
  ProgressBar1->setValue(static_cast<int>(p));
  edProgress->setText(QString::fromStdString(qv::screenFormat("%.1lf %%", p)));
  _dCurrentTime = dNow();
  // Assumes steady speed: 30 seconds elapsed at 25 percent put the finish 120 seconds after the
  // start.
  _dEndTime = _dStartTime + (_dCurrentTime - _dStartTime) * 100.0 / p;
  // A run expected to end after midnight shows day and month with the time, since a time alone
  // would look as if it lay before the start.
  const bool laterDay = std::floor(_dEndTime) > std::floor(_dStartTime);
  edEnde->setText(QString::fromStdString(TExactDateTime::sGetString(_dEndTime, laterDay ? "%d.%m., %h:%n" : "%h:%n:%s")));
}

void TFromQVRtoRayFileForm::_vUpdateProgress() {
  // Counts the current image as done: index 50 of 200 gives 51 * 100.0 / 200 = 25.5 percent. The
  // 100.0 keeps the division from being done in whole numbers.
  _vShowProgress((_iImageIndex + 1) * 100.0 / _iImageCount);
  edStrahlenzahl->setText(QString::number(_pGenerator->iGetRayCount()));
  edLichtstrom->setText(QString::fromStdString(_formatNumber.screen(_pGenerator->dGetLuminousFlux())));
}

void TFromQVRtoRayFileForm::_vFinishGenerator() {
  try {
    _pGenerator->vStopConversion();
    // Set directly after the stop, so a failure or cancel in the shuffle does not make
    // _vDiscardStart abort a generator that has already finished.
    _bGeneratorStopped = true;
    const bool shuffle = !_sStagedRays.empty();
    // With shuffling the run is not over yet; _vRandomizeRays sets kFinished once the files are in
    // place.
    if (!shuffle) _vSetState(kFinished);
    // The loop last reported at a multiple of 50; the last index brings the display to 100 percent
    // with the final ray count and flux.
    _iImageIndex = _iImageCount - 1;
    _vUpdateProgress();
    if (shuffle) _vRandomizeRays();
  }
  QV_CATCH_TRACE((std::string(_member.className) + "::_vFinishGenerator").c_str())
}

std::string TFromQVRtoRayFileForm::_sGetTempFilename(const std::string& target, const std::string& text,
                                                     const std::string& ext) {
  const fs::path p(target);
  std::string extension = p.extension().string();
  if (!extension.empty()) extension.erase(0, 1);
  const std::string base = p.stem().string() + qv::format("_%s_%s", extension.c_str(), text.c_str());
  return (p.parent_path() / (base + ext)).string();
}

// Last part of a run with shuffling. Cancelled or failed, it leaves the staged files and their
// names alone, because _vDiscardStart needs them to keep or drop the rays.
void TFromQVRtoRayFileForm::_vRandomizeRays() {
  try {
    _vSetState(kShuffling);
    // From the staged rays into the target, which the shuffled file replaces only when
    // complete; a cancel or failure leaves it as it was (Start removes the staged files).
    std::unique_ptr<TRayFile> source = _member.makeFile(_sStagedRays);
    std::unique_ptr<TRayFile> destination = _member.makeFile(_sTarget);
    _pRandomRayFile->vSetFiles(source.get(), destination.get());
    _pRandomRayFile->vSetCallback(&TFromQVRtoRayFileForm::_vRandomizeCallback, this);
    _pRandomRayFile->vSetStopQuery(&TFromQVRtoRayFileForm::_bRandomizeStops, this);
    const int32_t result = _pRandomRayFile->iRandomize();
    // The two file objects belong to this function, so the shuffler must let go of them before
    // they are destroyed.
    _pRandomRayFile->vSetFiles(nullptr, nullptr);
    // A result other than 0 means the shuffle stopped early. _bRandomizeStops has usually set
    // kCancelled already, and the test avoids setting it twice.
    if (result != 0) {
      _bAbort = true;
      if (_iState != kCancelled) _vSetState(kCancelled);
      return;
    }
    // The rejected rays take their place beside the shuffled file; the staged rays go.
    if (const std::exception_ptr lost = _epSettleStaged(Gyra::EStagedEnd::Replace, Gyra::EStagedEnd::Drop))
      std::rethrow_exception(lost);
    ProgressBar1->setValue(static_cast<int>(_pRandomRayFile->fGetProgress()));
    // Comes after the staged files are settled, so an error there cannot follow a status that
    // reports success.
    _vSetState(kFinished);
  }
  QV_CATCH_TRACE((std::string(_member.className) + "::_vRandomizeRays").c_str())
}

// Static, with the form passed as self, because the shuffler takes a plain function pointer and an
// argument.
void TFromQVRtoRayFileForm::_vRandomizeCallback(void* self, void* argument) {
  (void)argument;
  auto* f = static_cast<TFromQVRtoRayFileForm*>(self);
  // A cancel clicked now is asked at the shuffle's next step; one that comes with its last
  // report, the shuffled file already in the target's place, is too late: the run finishes.
  f->_vShowProgress(f->_pRandomRayFile->fGetProgress());
  // The shuffle runs on the window's thread, so without this a click on Cancel would not be
  // handled while it works.
  vcl::vProcessMessages();
}

// Returning true stops the shuffle. It asks the user only after a cancel request, so normal steps
// pass through quickly.
bool TFromQVRtoRayFileForm::_bRandomizeStops(void* self) {
  auto* f = static_cast<TFromQVRtoRayFileForm*>(self);
  if (f->_iState != kCancelRequested) return false;
  if (f->_bConfirmCancel()) {
    f->_bAbort = true;
    f->_vSetState(kCancelled);
    return true;
  }
  // Declined: the running state returns, which also enables Cancel for another request.
  f->_vSetState(kShuffling);
  return false;
}

#include "moc_TFromQVRtoRayFileForm.cpp"
