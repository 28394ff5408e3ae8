/*
 * Dialog that smooths the luminous intensity distribution of an opened LID file and saves the
 * result under a chosen name. The constructor reads the source for display and fills the fields
 * from the stored configuration. Each run reads the source afresh, smooths it with the chosen
 * settings and writes it into a copy of the source text, so the source object keeps its content.
 * Settings go back to the configuration after a successful run and on closing, filtered by the
 * _shown members, which remember what was loaded.
 */
#include "TQVLSmoothForm.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <cmath>

#include "AtomicFile.h"
#include "LidFormHelpers.h"
#include "QVMemIniFile.h"
#include "QVRToolRun.h"
#include "TDoubleEdit.h"
#include "TFormatNumber.h"
#include "TGyra530Config.h"
#include "TLanguage.h"
#include "TProgramInfo.h"
#include "VclErrorBox.h"
#include "VclText.h"
#include "qvexception.h"

namespace {

constexpr const char* kQVLSmoothSource = "Rudaririd\\TQVLSmoothForm";
constexpr const char* kQVLSmoothSection = "QVLSmoothForm";

using langtext::Q;

}  // namespace

// The source is not owned and must outlive the dialog, because every run reads it again.
// _SourceInUse is a member and so keeps the source file registered under its name for the lifetime
// of the dialog.
TQVLSmoothForm::TQVLSmoothForm(QWidget* owner, QVIniFile* source, const std::string& fileName)
    : QDialog(owner), _pSource(source), _SourceInUse(fileName, "die Quelle der Glättung", "the source of the smoothing") {
  // Checked before any widget is built; all later code uses the pointer without a test.
  if (!_pSource) throw qv::error(0x5100000, kQVLSmoothSource, __LINE__, QV_LANG("Keine LVK-Datei", "No LID file"));
  setObjectName("TQVLSmoothForm");
  _vBuild();
  _vSetLanguageTexts();
  edQuellDatei->setText(QString::fromStdString(fileName));
  // Read here for the display of Dc and Dg only; btStartClick reads the data again before
  // smoothing.
  _Lvk.vReadIni(_pSource, "Lvk");
  const TFormatNumber f(2);
  deDc->setText(QString::fromStdString(f.screen(_Lvk.dGetDc())));
  deDg->setText(QString::fromStdString(f.screen(_Lvk.dGetDg())));
  // Comes last because it needs the widgets from _vBuild.
  _vLoadSettings();
}

TQVLSmoothForm::~TQVLSmoothForm() = default;

void TQVLSmoothForm::_vBuild() {
  auto* top = new QVBoxLayout(this);
  auto* grid = new QGridLayout;
  top->addLayout(grid);
  auto label = [this](const char* name) {
    auto* l = new QLabel(this);
    l->setObjectName(name);
    return l;
  };
  // Read-only field that also takes no focus, so the Tab key passes over the two file names.
  auto line = [this](const char* name) {
    auto* e = new QLineEdit(this);
    e->setObjectName(name);
    e->setReadOnly(true);
    e->setFocusPolicy(Qt::NoFocus);
    return e;
  };
  Label1 = label("Label1");
  Label2 = label("Label2");
  edQuellDatei = line("edQuellDatei");
  edZielDatei = line("edZielDatei");
  edQuellDatei->setMinimumWidth(400);
  grid->addWidget(Label1, 0, 0);
  grid->addWidget(edQuellDatei, 0, 1, 1, 3);
  grid->addWidget(Label2, 1, 0);
  grid->addWidget(edZielDatei, 1, 1, 1, 3);
  lbDc = label("lbDc");
  deDc = label("deDc");
  lbDg = label("lbDg");
  deDg = label("deDg");
  grid->addWidget(lbDc, 2, 0);
  grid->addWidget(deDc, 2, 1);
  grid->addWidget(lbDg, 2, 2);
  grid->addWidget(deDg, 2, 3);

  cbSmoothDefault = new QCheckBox(this);
  cbSmoothDefault->setObjectName("cbSmoothDefault");
  top->addWidget(cbSmoothDefault);
  auto* sigma = new QHBoxLayout;
  top->addLayout(sigma);
  lbSmoothDefSigma = label("lbSmoothDefSigma");
  // Placeholder until _vLoadSettings puts in the stored value.
  edSmoothDefSigma = new QLineEdit("0,25", this);
  edSmoothDefSigma->setObjectName("edSmoothDefSigma");
  sigma->addWidget(lbSmoothDefSigma);
  sigma->addWidget(edSmoothDefSigma);

  cbSmoothUser = new QCheckBox(this);
  cbSmoothUser->setObjectName("cbSmoothUser");
  top->addWidget(cbSmoothUser);
  auto* widths = new QHBoxLayout;
  top->addLayout(widths);
  lbCWidthPhi = label("lbCWidthPhi");
  lbCWidthTheta = label("lbCWidthTheta");
  // Whole numbers from 0 to 99, which btStartClick can cast to int without losing a fraction. The
  // 3 is replaced by the stored width in _vLoadSettings, whose default is also 3.
  auto number = [this](const char* name) {
    auto* e = new TDoubleEdit(this);
    e->setObjectName(name);
    e->SetIntegerMode(true);
    e->SetBounds(0, 99);
    e->SetIncrement(2);
    e->SetFaktor(2);
    e->SetStellenzahlAnzeige(2);
    e->SetValue(3);
    return e;
  };
  deSmoothPhCWidth = number("deSmoothPhCWidth");
  deSmoothThCWidth = number("deSmoothThCWidth");
  widths->addWidget(lbCWidthPhi);
  widths->addWidget(deSmoothPhCWidth);
  widths->addWidget(lbCWidthTheta);
  widths->addWidget(deSmoothThCWidth);

  auto* buttons = new QHBoxLayout;
  top->addLayout(buttons);
  btStart = new QPushButton(this);
  btStart->setObjectName("btStart");
  btStart->setDefault(true);
  btClose = new QPushButton(this);
  btClose->setObjectName("btClose");
  // Keeps Close from becoming the default button when it has the focus, so Enter in a field starts
  // a run.
  btClose->setAutoDefault(false);
  buttons->addWidget(btStart);
  buttons->addWidget(btClose);
  // Each run ends with a line that says what it wrote.
  lbStatus = new QLabel(this);
  lbStatus->setObjectName("lbStatus");
  lbStatus->setWordWrap(true);
  top->addWidget(lbStatus);
  connect(btStart, &QPushButton::clicked, this, &TQVLSmoothForm::btStartClick);
  connect(btClose, &QPushButton::clicked, this, &TQVLSmoothForm::btCloseClick);
  // The clicked signal comes from user actions and not from setChecked, which is why
  // _vLoadSettings sets the enabled states of the fields itself.
  connect(cbSmoothDefault, &QCheckBox::clicked, this, &TQVLSmoothForm::cbSmoothDefaultClick);
  connect(cbSmoothUser, &QCheckBox::clicked, this, &TQVLSmoothForm::cbSmoothUserClick);

  SaveDialog1.DefaultExt = "qvl";
  SaveDialog1.Options = vcl::ofOverwritePrompt | vcl::ofHideReadOnly;
  top->setContentsMargins(5, 5, 5, 5);
  resize(516, 275);
}

void TQVLSmoothForm::_vSetLanguageTexts() {
  setWindowTitle(Q("Lvk glätten", "Smooth LID"));
  Label1->setText(Q("Quelldatei", "Source file"));
  Label2->setText(Q("Zieldatei", "Target file"));
  lbDc->setText(Q("Dc [°]", "Dc [°]"));
  lbDg->setText(Q("Dg [°]", "Dg [°]"));
  cbSmoothDefault->setText(Q("Lvk-Defaultglättung (Gauß, geodätisch konstant)",
                             "Default smoothing (Gaussian, geodetically constant)"));
  // The Gauss smoothing counts its standard deviation in steps of the LID's C planes (at
  // gamma 90°, wider towards the poles), whatever the step in degrees.
  lbSmoothDefSigma->setText(Q("Standardabweichung Phi [C-Schritte]", "Standard deviation Phi [C steps]"));
  cbSmoothUser->setText(
      Q("Lvk-Glättung (Mittelwert, geodätisch konstant)", "LID smoothing (mean value, geodetically constant)"));
  lbCWidthPhi->setText(Q("Filterweite Phi [°]", "Convolution width Phi [°]"));
  lbCWidthTheta->setText(Q("Filterweite Theta [°]", "Convolution width Theta [°]"));
  btStart->setText(Q("Ausführen", "Proceed"));
  btClose->setText(Q("Schließen", "Close"));
  SaveDialog1.Filter = TLanguage::TLanguageString("Quorvan Lvk-Datei *.qvl|*.qvl", "Quorvan LID file *.qvl|*.qvl");
}

// Shows the stored settings and records each one in its _shown member, so that _vSaveSettings can
// tell a changed value from an untouched one.
void TQVLSmoothForm::_vLoadSettings() {
  TGyra530Config& cfg = getGyraGlobalConfig();
  _shownDefault.vShowBox(*cbSmoothDefault, cfg.bCommonReadBool(kQVLSmoothSection, "SmoothDefault", true));
  const double storedSigma = cfg.dCommonReadFloat(kQVLSmoothSection, "SmoothDefaultSigma", 0.25);
  edSmoothDefSigma->setText(QString::fromStdString(TFormatNumber(3).screen(storedSigma)));
  // The field shows the stored number as formatted text, which may carry fewer digits. Reading
  // that text back gives the number an untouched field yields, and _shownSigma receives both, so
  // the rounding need not pass for a change. If the text cannot be read, sigma keeps the stored
  // value.
  double sigma = storedSigma;
  _bSigma(sigma);
  _shownSigma.vRead(storedSigma, sigma);
  edSmoothDefSigma->setEnabled(cbSmoothDefault->isChecked());
  _shownUser.vShowBox(*cbSmoothUser, cfg.bCommonReadBool(kQVLSmoothSection, "SmoothUser", false));
  _shownPhiWidth.vShowNumber(*deSmoothPhCWidth, cfg.lCommonReadLong(kQVLSmoothSection, "SmoothPhiCWidth", 3));
  _shownThetaWidth.vShowNumber(*deSmoothThCWidth, cfg.lCommonReadLong(kQVLSmoothSection, "SmoothThetaCWidth", 3));
  deSmoothPhCWidth->SetNoEdit(!cbSmoothUser->isChecked());
  deSmoothThCWidth->SetNoEdit(!cbSmoothUser->isChecked());
}

// Reads the standard deviation from the field and writes to sigma only on success, so the caller's
// value survives a false result.
bool TQVLSmoothForm::_bSigma(double& sigma) const {
  std::string text = edSmoothDefSigma->text().toStdString();
  // Adapts the decimal comma before parsing, since the field shows numbers such as "0,25".
  modKomma(text);
  double value = 0;
  // The negated comparison also refuses NaN, which a plain test for value < 0 would let through;
  // isfinite refuses infinity. 0 is accepted, -0.5 is not.
  if (!lidforms::bParseNumber(text, value) || !(value >= 0) || !std::isfinite(value)) return false;
  sigma = value;
  return true;
}

// The strict form of _bSigma for a run, which cannot go on without a valid number; _vSaveSettings
// uses _bSigma directly and skips a bad one in silence.
double TQVLSmoothForm::_dSigma() const {
  double sigma = 0;
  if (!_bSigma(sigma))
    throw qv::error(0x5100000, kQVLSmoothSource, __LINE__,
                    QV_LANG("Ungültige Standardabweichung '%s', erlaubt: eine Zahl ab 0",
                            "Invalid standard deviation '%s', allowed: a number of 0 or more"),
                    edSmoothDefSigma->text().toStdString().c_str());
  return sigma;
}

// Writes a setting only if its _shown member agrees.
void TQVLSmoothForm::_vSaveSettings() {
  TGyra530Config& cfg = getGyraGlobalConfig();
  // Only values the fields took: a standard deviation that is none, or a width the field had
  // to hold at its bounds, keeps the stored one.
  if (_shownDefault.bWrite(cbSmoothDefault->isChecked()))
    cfg.CommonWriteBool(kQVLSmoothSection, "SmoothDefault", cbSmoothDefault->isChecked());
  double sigma = 0;
  // The order of the conditions matters: _shownSigma is asked only about a number that could be
  // read.
  if (_bSigma(sigma) && _shownSigma.bWrite(sigma)) cfg.CommonWriteFloat(kQVLSmoothSection, "SmoothDefaultSigma", sigma);
  if (_shownUser.bWrite(cbSmoothUser->isChecked()))
    cfg.CommonWriteBool(kQVLSmoothSection, "SmoothUser", cbSmoothUser->isChecked());
  if (_shownPhiWidth.bWrite(deSmoothPhCWidth->Value()))
    cfg.CommonWriteLong(kQVLSmoothSection, "SmoothPhiCWidth", static_cast<int32_t>(deSmoothPhCWidth->Value()));
  if (_shownThetaWidth.bWrite(deSmoothThCWidth->Value()))
    cfg.CommonWriteLong(kQVLSmoothSection, "SmoothThetaCWidth", static_cast<int32_t>(deSmoothThCWidth->Value()));
}

void TQVLSmoothForm::cbSmoothDefaultClick() {
  vcl::vRunUserAction("Rudaririd\\TQVLSmoothForm::cbSmoothDefaultClick",
                      [this] { edSmoothDefSigma->setEnabled(cbSmoothDefault->isChecked()); });
}

// SetNoEdit takes the opposite of the box: ticked means the widths can be edited.
void TQVLSmoothForm::cbSmoothUserClick() {
  vcl::vRunUserAction("Rudaririd\\TQVLSmoothForm::cbSmoothUserClick", [this] {
    const bool on = cbSmoothUser->isChecked();
    deSmoothPhCWidth->SetNoEdit(!on);
    deSmoothThCWidth->SetNoEdit(!on);
  });
}

// One run: choose the name, refuse protected targets, smooth, write, then save the settings and
// report. An exception at any step skips the rest, so neither settings nor success message follow
// a failed run.
void TQVLSmoothForm::btStartClick() {
  vcl::vRunUserAction("Rudaririd\\TQVLSmoothForm::btStartClick", [this] {
    // A name is proposed only the first time; later runs start from the name used before.
    if (SaveDialog1.FileName.empty()) SaveDialog1.FileName = lidforms::sSaveProposal();
    SaveDialog1.vKeepToItsKind();
    if (!SaveDialog1.Execute(this)) return;
    // What stands at the name now is what the smoothed LID may replace, and nothing else.
    const qv::TSeenFilesGuard seen(vSeenToolTarget(SaveDialog1.FileName));
    lbStatus->clear();  // a failed run must not show the success of the one before
    edZielDatei->setText(QString::fromStdString(SaveDialog1.FileName));
    // A file no save may replace (the source under any name, ...) is refused before the work.
    qv::vRefuseWriteProtected(SaveDialog1.FileName);
    // Every run starts from the file's LID, not from the previous result.
    _Lvk.vReadIni(_pSource, "Lvk");
    const bool def = cbSmoothDefault->isChecked();
    // Throws on an invalid number, before the smoothing and before anything is written.
    const double sigma = _dSigma();
    // The last two arguments are pointers to locals, which stay valid until the smoothing is done.
    _Lvk.vSetLvkSmoothParam(cbSmoothUser->isChecked(), static_cast<int>(deSmoothPhCWidth->Value()),
                            static_cast<int>(deSmoothThCWidth->Value()), &def, &sigma);
    _Lvk.vSmoothLvk();
    QVMemIniFile copy;
    // Starting from the full source text carries over the entries that do not belong to the LID;
    // vWriteIni then puts the smoothed data into the copy.
    copy.vReadFromString(_pSource->sGetFileText());
    _Lvk.vWriteIni(&copy, "Lvk", true);
    copy.vOverwriteFile(SaveDialog1.FileName);
    // Only after the file is written, so a failed save leaves the stored settings untouched.
    _vSaveSettings();
    lbStatus->setText(QString::fromStdString(
        qv::format(TLanguage::TLanguageString("Die geglättete Lvk wurde in '%s' gespeichert.",
                                              "The smoothed LID has been saved to '%s'."),
                   SaveDialog1.FileName.c_str())));
  });
}

void TQVLSmoothForm::btCloseClick() {
  // Saving has its own action and done() stands outside it, so the dialog closes even if the
  // settings cannot be stored.
  vcl::vRunUserAction("Rudaririd\\TQVLSmoothForm::btCloseClick", [this] { _vSaveSettings(); });
  done(QDialog::Accepted);
}

#include "moc_TQVLSmoothForm.cpp"
