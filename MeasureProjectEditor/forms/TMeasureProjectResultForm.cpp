/*
 * Shows a measurement project as a page: the path of its file above a tab with the general
 * information in a template-driven editor. vShowProject reads the project file and hands its
 * information part to the inner form, which keeps it in _rInfoParam and rebuilds the editor from
 * it. Edits of the lamps or the luminous flux go back into _rInfoParam first, and the efficiency
 * shown is then computed from there. The editor exists only after the first fill, so a read-only
 * setting made earlier is remembered and applied later.
 */
#include "TMeasureProjectResultForm.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QTabWidget>
#include <QVBoxLayout>
#include <cctype>
#include <filesystem>

#include "QVMemIniFile.h"
#include "ResultRules.h"
#include "TFormatNumber.h"
#include "TGyra530Config.h"
#include "TIniFileEditForm.h"
#include "TLampSetParamForm.h"
#include "TLanguage.h"
#include "TMeasureProjectName.h"
#include "TMeasureProjectParamR.h"
#include "VclAnswers.h"
#include "VclErrorBox.h"
#include "VclForms.h"
#include "qvexception.h"
#include "VclText.h"

namespace {
constexpr const char* kSrc = "TMeasureProjectResultForm.cpp";
using langtext::L;
using langtext::Q;
}  // namespace

// ---------------------------------------------------------------------------
// Information page

TMeasureProjectInfoParamForm::TMeasureProjectInfoParamForm(QWidget* owner) : QWidget(owner) {
  setObjectName("MeasureProjectInfoParamForm");
  auto* l = new QVBoxLayout(this);
  l->setContentsMargins(0, 0, 0, 0);
  Panel1 = new QWidget(this);
  l->addWidget(Panel1);
  setWindowTitle(Q("Allgemeine Angaben", "General"));
}

TMeasureProjectInfoParamForm::~TMeasureProjectInfoParamForm() = default;

void TMeasureProjectInfoParamForm::vSetParam(const TMeasureProjectInfoParam& param) {
  try {
    // Assigned rather than referenced, because the caller's object may be short-lived:
    // vShowProject passes a part of a local variable.
    _rInfoParam = param;
    _vFillEditor();
  }
  QV_CATCH_TRACE("TMeasureProjectInfoParamForm::vSetParam()")
}

void TMeasureProjectInfoParamForm::vSetReadOnly(bool readOnly) {
  _bReadOnly = readOnly;
  _vApplyReadOnly();
}

void TMeasureProjectInfoParamForm::_vApplyReadOnly() {
  // Before the first fill there is nothing to lock. The flag stays in _bReadOnly, and _vFillEditor
  // calls this again once the editor is filled.
  if (!_pEditor) return;
  _pEditor->vSetReadOnly(_bReadOnly);
  // In view mode nothing typed here could be kept: the lamp button shows the lamps, read-only,
  // and its entry says so as well.
  if (_bReadOnly) _pEditor->vSetButtonText("Lampe", "Bearbeiten", L("Anzeigen...", "Show..."));
}

void TMeasureProjectInfoParamForm::_vFillEditor() {
  try {
    // 1.
    if (!_pEditor) {
      // Created once and reused for each later project; only its contents are rebuilt.
      _pEditor = new TIniFileEditForm(Panel1);
      vcl::vDockInto(*Panel1, *_pEditor);
    }
    // 2.
    _pEditor->hide();
    _pEditor->vClear();
    // 3.
    const std::string& projectFile = _rInfoParam.srGetProjectFilename();
    std::unique_ptr<QVMemIniFile> user = pGetUserTemplate(projectFile.c_str(), "MeasureProject", "Common");
    // 4.
    QVMemIniFile templ;
    templ.vReadFromIniFile(_rInfoParam.srGetTemplateFilename());
    // The template decides which entries exist, so it is read before the values. The project's own
    // user template is handed in with it and must stay alive during the call.
    _pEditor->vReadTemplate(templ, "Sektion", user.get());
    // 5. The lamps come from the project's lamp list.
    _pEditor->vReadIni(_shownInfo());
    // Filling is not a user's edit. With the flag left set, merely leaving the flux field would
    // pass the bIsChange() test in vIFEFedLumFluxOnEditExit.
    _pEditor->vSetChange(false);
    // 6.
    _pEditor->vSetControlAnswer("Lampe", "Bearbeiten", [this](QObject* s) { btLampen(s); });
    _pEditor->vSetControlAnswer("Lvk", "Lichtstrom", [this](QObject* s) { vIFEFedLumFluxOnEditExit(s); });
    _vApplyReadOnly();
    // 7.
    _pEditor->show();
  }
  QV_CATCH_TRACE("TMeasureProjectInfoParamForm::_vFillEditor()")
}

std::unique_ptr<QVMemIniFile> TMeasureProjectInfoParamForm::pGetUserTemplate(const char* projectFile,
                                                                             const char* parent, const char* name) {
  // The section prefix is built from the parts that are neither null nor empty: "MeasureProject"
  // and "Common" give "MeasureProject/Common/UserTemplate/", and with both missing it is just
  // "UserTemplate/".
  try {
    std::string prefix;
    if (parent && *parent) prefix += std::string(parent) + "/";
    if (name && *name) prefix += std::string(name) + "/";
    if (!projectFile) throw qv::error(0x5100000, kSrc, __LINE__, "Pointer to measure project filename is zero");
    // With an error code, a path that cannot be examined yields false instead of a filesystem
    // exception, and so ends in the same message as a missing file.
    std::error_code ec;
    if (!std::filesystem::is_regular_file(projectFile, ec))
      throw qv::error(0x5100000, kSrc, __LINE__,
                      QV_LANG("Die Messprojektdatei '%s' existiert nicht", "Measure project  file '%s' doesn't exist"),
                      projectFile);
    QVMemIniFile file;
    file.vReadFromIniFile(projectFile);
    return gyra::pUserTemplateOf(file, prefix + "UserTemplate/");
  }
  QV_CATCH_TRACE("TMeasureProjectInfoParamForm::pGetUserTemplate()")
}

// found tells whether the lamp flux was given; dEfficiency uses it to decide if a value above 100
// may stand.
void TMeasureProjectInfoParamForm::_vGetFluxes(QVIniFile& ini, double& lampFlux, double& lidFlux, bool& found) {
  try {
    const gyra::TLuminousFlux f = gyra::GetLuminousFlux(ini);
    lampFlux = f.dLamp;
    lidFlux = f.dLid;
    found = f.bLampGiven;
  }
  QV_CATCH_TRACE("TMeasureProjectInfoParamForm::_vGetFluxes()")
}

// Works on a copy, so the lamp entries and the translated power feed word are for display and do
// not enter the stored information.
QVMemIniFile TMeasureProjectInfoParamForm::_shownInfo() {
  // The information keeps its lamps as the lamp list ("LampSet"); a page and a result show
  // them in "Lampe".
  QVMemIniFile info(*_rInfoParam.pGetIniFile());
  _rInfoParam.rGetLampSetParam().vWriteQVLParam(&info);
  // The power feed in the screen's words, as the program writes a new project's.
  if (const std::string* feed = info.pFindValue("Messung", "Stromzufuhr"))
    info.vWriteString("Messung", "Stromzufuhr", TMeasureProjectInfoParam::sPowerFeedWord(*feed));
  return info;
}

void TMeasureProjectInfoParamForm::_vGetProjectFluxes(double& lampFlux, double& lidFlux, bool& found) {
  try {
    QVMemIniFile info = _shownInfo();
    _vGetFluxes(info, lampFlux, lidFlux, found);
  }
  QV_CATCH_TRACE("TMeasureProjectInfoParamForm::_vGetProjectFluxes()")
}

// Lid flux as a percentage of lamp flux: 800 of 1000 gives 80. A lamp flux of 0.001 or less gives
// 100, which also avoids dividing by zero. With 1200 of 1000 the result is 120 if the lamp flux
// was given, otherwise it is capped at 100.
double TMeasureProjectInfoParamForm::dEfficiency(double lampFlux, double lidFlux, bool found) {
  double v = 100;
  if (lampFlux > 0.001) {
    v = lidFlux / lampFlux * 100.0;
    if (!found && v > 100) v = 100;
  }
  return v;
}

void TMeasureProjectInfoParamForm::_vUpdateEfficiency(double lampFlux, double lidFlux, bool found) {
  // The entry exists only if the template defines it, so a project without it is skipped.
  if (!_pEditor || !_pEditor->bEntryExists("Lvk", "Betriebswirkungsgrad")) return;
  _pEditor->vWriteFloat("Lvk", "Betriebswirkungsgrad", dEfficiency(lampFlux, lidFlux, found));
}

void TMeasureProjectInfoParamForm::btLampen(QObject* /*sender*/) {
  vcl::vRunUserAction("TMeasureProjectInfoParamForm::btLampen", [this] {
    TLampSetParamForm dialog(this, _rInfoParam.rGetLampSetParam());
    dialog.vSetReadOnly(_bReadOnly);
    // Cancelling, read-only mode or an unchanged list leaves both the stored lamps and the editor
    // as they were.
    if (vcl::iShowModal(dialog) != vcl::mrOk || _bReadOnly || !dialog.bIsChanged()) return;
    const TLampSetParam& lamps = dialog.rGetLampSetParam();
    // Must come before the refresh below, since _shownInfo() and _vGetProjectFluxes() take the
    // lamps from _rInfoParam. The reference lamps points into the dialog and is valid only while
    // that lives.
    _rInfoParam.vSetLampSetParam(lamps);
    // The fields of the lamps: those of the old list go, the new list's show.
    for (const std::string& key : _pEditor->vsGetKeys("Lampe"))
      if (!key.empty() && std::isdigit(static_cast<unsigned char>(key.back()))) _pEditor->vDeleteEntry("Lampe", key);
    _pEditor->vRefreshSection(_shownInfo(), "Lampe");
    // The count and the total flux have keys not ending in a digit, so the loop above kept them;
    // they are set here from the new list.
    _pEditor->vWriteInteger("Lampe", "Anzahl", lamps.iGetCount());
    _pEditor->vWriteString("Lampe", "Gesamtlichtstrom", TFormatNumber(6, false).format(lamps.dGetLuminousFlux()));
    double lamp = 0, lid = 0;
    bool found = false;
    _vGetProjectFluxes(lamp, lid, found);
    _vUpdateEfficiency(lamp, lid, found);
  });
}

void TMeasureProjectInfoParamForm::vIFEFedLumFluxOnEditExit(QObject* sender) {
  vcl::vRunUserAction("TMeasureProjectInfoParamForm::vIFEFedLumFluxOnEditExit", [this, sender] {
    // Goes on only if the editor accepts the leaving of the field and something was changed.
    if (!_pEditor->bOnEditExit(sender) || !_pEditor->bIsChange()) return;
    const double value = _pEditor->dReadFloat("Lvk", "Lichtstrom", 0);
    double lamp = 0, old = 0;
    bool found = false;
    // Read before the new value is stored, so old is still the previous lid flux to compare with.
    _vGetProjectFluxes(lamp, old, found);
    // The tolerance keeps rounding noise from counting as an edit. For a lamp flux of 1000,
    // changing 800 to 850 stores 850 and shows an efficiency of 85.
    if (std::abs(value - old) > 1e-10) {
      _rInfoParam.vSetValue("Lvk", "Lichtstrom", value);
      _vUpdateEfficiency(lamp, value, found);
    }
  });
}

// ---------------------------------------------------------------------------
// Project page

TMeasureProjectResultForm::TMeasureProjectResultForm(QWidget* owner) : QWidget(owner) {
  setObjectName("MeasureProjectResultForm");
  auto* l = new QVBoxLayout(this);
  l->setContentsMargins(0, 0, 0, 0);
  Panel1 = new QWidget(this);
  Panel1->setFixedHeight(41);
  auto* row = new QHBoxLayout(Panel1);
  row->setContentsMargins(4, 4, 4, 4);
  lbMProject = new QLabel(Panel1);
  edProjectFilename = new TPathEdit(Panel1);
  edProjectFilename->setObjectName("edProjectFilename");
  row->addWidget(lbMProject);
  row->addWidget(edProjectFilename, 1);
  l->addWidget(Panel1);
  PageControl1 = new QTabWidget(this);
  l->addWidget(PageControl1, 1);
  // Last, because it sets the text of the label created above.
  FormCreate();
}

TMeasureProjectResultForm::~TMeasureProjectResultForm() = default;

void TMeasureProjectResultForm::FormCreate() {
  vcl::vRunUserAction("TMeasureProjectResultForm::FormCreate",
                      [this] { lbMProject->setText(Q("Messprojekt:", "Measuring project:")); });
}

void TMeasureProjectResultForm::vSetReadOnly(bool readOnly) {
  _bReadOnly = readOnly;
  // Records that a mode was requested at all; without a request, vShowProject leaves a new
  // information form at its own default.
  _bReadOnlyAsked = true;
  if (_pInfoForm) _pInfoForm->vSetReadOnly(readOnly);
}

void TMeasureProjectResultForm::vShowProject(const TMeasureProjectName& name) {
  try {
    // 1.
    std::string file;
    name.vGetFilename(file);
    // Set before the file is read, so the path already names this project if reading fails.
    edProjectFilename->vSetPath(QString::fromStdString(file));
    // 2.
    QVStdIniFile ini{TIniFilename(file)};
    // A local copy, declared before param so that it outlives it.
    TMeasureProjectName bound(name);
    TMeasureProjectParamR param(bound);
    param.vReadIni(&ini, nullptr, nullptr);
    // 3.
    if (!_pInfoForm) {
      // The tab is made at the first project shown and reused afterwards. The mode is passed on
      // before vSetParam, so the first fill already applies it.
      _pInfoForm = new TMeasureProjectInfoParamForm(this);
      if (_bReadOnlyAsked) _pInfoForm->vSetReadOnly(_bReadOnly);
      vcl::iDockAsTab(*PageControl1, *_pInfoForm);
    }
    // 4.
    _pInfoForm->vSetParam(param.rGetInfoParam());
    vcl::vSetDockedVisible(*_pInfoForm, true);
  }
  QV_CATCH_TRACE("TMeasureProjectResultForm::vShowProject()")
}

#include "moc_TMeasureProjectResultForm.cpp"
