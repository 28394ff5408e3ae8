/*
 * Shows a working copy of a target geometry and writes the user's choices back into that copy,
 * which the owner fetches through rGetGeometryParam. Filling the tracer list comes before showing
 * the tracer's details, because the details select an entry of the filled list. A handler changes
 * the copy, marks the page as changed and, where the tracer or its parameters changed, shows the
 * details again. One updating flag, shared by the fill, show and change methods, keeps selections
 * made by the code from being taken for the user's.
 */
#include "TGeometryParamForm.h"

#include <algorithm>
#include <cstring>

#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QResizeEvent>

#include "qvexception.h"
#include "TLanguage.h"
#include "TProgramInfo.h"
#include "TRayTracerContainer.h"
#include "TRayTracerListParam.h"
#include "TStringGrid.h"
#include "VclErrorBox.h"
#include "VclText.h"

namespace {

// The pass-through tracer keeps rays on the camera sphere: it rejects none, so the
// save-ignored-rays choice means nothing for it (letter case counts).
constexpr const char* kDummyId = "QVDummy";

using langtext::qs;

// The buffer starts as zeros and is cut at its first zero byte, so a call that writes nothing
// gives an empty text. Even with all 2048 bytes written, strlen stops at the terminator that
// std::string keeps behind them.
std::string attribute(TRayTracerContainer& tracer, const char* key) {
  std::string buffer(2048, '\0');
  tracer.sGetAttributeString(key, buffer.data(), static_cast<int32_t>(buffer.size()));
  buffer.resize(std::strlen(buffer.c_str()));
  return buffer;
}

}  // namespace

// The geometry is copied into the page, so edits don't reach the caller's object by themselves.
// FormCreate runs last because it fills and translates the widgets built here.
TGeometryParamForm::TGeometryParamForm(QWidget* owner, const TGeometryParam& param) : QWidget(owner), _param(param) {
  setObjectName("TGeometryParamForm");
  setContentsMargins(5, 5, 5, 5);
  _pTop = new QWidget(this);
  _pTop->setFixedHeight(80);
  lbGeometry = new QLabel(_pTop);
  lbGeometry->setGeometry(8, 8, 200, 17);
  coRayTracer = new QComboBox(_pTop);
  coRayTracer->setObjectName("coRayTracer");
  coRayTracer->setGeometry(8, 26, 300, 24);
  btSettings = new QPushButton(_pTop);
  btSettings->setObjectName("btSettings");
  btSettings->setGeometry(320, 25, 110, 26);
  cbSaveIgnoredRays = new QCheckBox(_pTop);
  cbSaveIgnoredRays->setObjectName("cbSaveIgnoredRays");
  cbSaveIgnoredRays->setGeometry(8, 56, 400, 20);

  _pClient = new QWidget(this);
  auto label = [this](const char* text, int top) {
    auto* l = new QLabel(text, _pClient);
    // The offset of 3 centres a label on its edit: for top 30 the label spans 33 to 50 and the
    // edit 30 to 52.
    l->setGeometry(8, top + 3, 80, 17);
    return l;
  };
  auto edit = [this](const char* name, int top) {
    auto* e = new QLineEdit(_pClient);
    e->setObjectName(name);
    e->setReadOnly(true);
    e->setGeometry(100, top, 300, 22);
    return e;
  };
  _lbVersion = label("Version", 4);
  edVersion = edit("edVersion", 4);
  edVersion->setProperty("qvNoDecimal", true);  // a version keeps its point on every screen
  _lbDate = label("Datum", 30);
  edDate = edit("edDate", 30);
  _lbCompany = label("Firma", 56);
  edCompany = edit("edCompany", 56);
  _lbDescription = label("Beschreibung", 82);
  memoDescription = new QPlainTextEdit(_pClient);
  memoDescription->setObjectName("memoDescription");
  memoDescription->setReadOnly(true);
  memoDescription->setLineWrapMode(QPlainTextEdit::NoWrap);
  memoDescription->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  memoDescription->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  memoDescription->setGeometry(100, 82, 300, 70);
  _lbParameter = label("Parameter", 158);
  sgParameter = new vcl::TStringGrid(_pClient);
  sgParameter->setObjectName("sgParameter");
  sgParameter->vSetColCount(2);
  sgParameter->vSetRowCount(2);
  sgParameter->vSetFixedRows(1);
  sgParameter->setColumnWidth(0, 100);
  sgParameter->setColumnWidth(1, 309);
  sgParameter->verticalHeader()->setDefaultSectionSize(20);
  sgParameter->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
  sgParameter->setGeometry(100, 158, 300, 120);
  resize(520, 400);

  // This signal also fires when code changes the index, hence the updating flag. The check box's
  // clicked signal below comes from the user only, not from setChecked.
  connect(coRayTracer, &QComboBox::currentIndexChanged, this, [this] { coRayTracerChange(); });
  connect(cbSaveIgnoredRays, &QCheckBox::clicked, this, [this] { cbSaveIgnoredRaysClick(); });
  connect(btSettings, &QPushButton::clicked, this, [this] { btSettingsClick(); });
  FormCreate();
}

void TGeometryParamForm::FormCreate() {
  setWindowTitle(TLanguage::TLanguageString("Zielgeometrie", "Target geometry"));
  lbGeometry->setText(TLanguage::TLanguageString("Zielgeometrie", "Target geometry"));
  cbSaveIgnoredRays->setText(TLanguage::TLanguageString("Außerhalb liegende Strahlen speichern", "Save excluded rays"));
  btSettings->setText(TLanguage::TLanguageString("Eigenschaften ...", "Settings ..."));
  _lbDate->setText(TLanguage::TLanguageString("Datum", "Date"));
  _lbCompany->setText(TLanguage::TLanguageString("Firma", "Company"));
  _lbDescription->setText(TLanguage::TLanguageString("Beschreibung", "Description"));
  vFillRayTracerList();
  vShowRayTracerInfo();
}

// Replaces the edited geometry and drops the changed mark, so bIsChanged speaks only of edits made
// after this call.
void TGeometryParamForm::vSetParam(const TGeometryParam& param) {
  _param = param;
  _bChanged = false;
  vFillRayTracerList();
  vShowRayTracerInfo();
}

// Refills the list because the text is applied there, as the placeholder of an empty choice.
void TGeometryParamForm::vSetNoRayTracerText(const std::string& text) {
  _sNoRayTracer = text;
  vFillRayTracerList();
}

void TGeometryParamForm::vFillRayTracerList() {
  // The earlier flag value is restored at the end, so a call made while an update is running
  // doesn't end that update's protection.
  const bool updating = _bUpdating;
  _bUpdating = true;
  coRayTracer->clear();
  if (TRayTracerListParam* list = _param.pGetRayTracerList()) {
    // Entries are added in list order, so a combo box index is also the tracer's index in the
    // parameter. Without a list the box stays empty.
    for (TRayTracerContainer* tracer : list->rGetList()) coRayTracer->addItem(qs(tracer->rsGetName()));
    coRayTracer->setCurrentIndex(_param.iGetSelectedRayTracer());
  }
  // An empty choice says why it is empty.
  coRayTracer->setPlaceholderText(coRayTracer->count() > 0 ? QString()
                                  : _sNoRayTracer.empty()  ? QString::fromUtf8(TLanguage::TLanguageString(
                                                                 "Kein Raytracer eingerichtet", "No ray tracer set up"))
                                                           : qs(_sNoRayTracer));
  _bUpdating = updating;
}

bool TGeometryParamForm::_bSelectedIsDummy() {
  TRayTracerContainer* tracer = _param.pGetSelectedRayTracer();
  return tracer && tracer->rsGetIdName() == kDummyId;
}

void TGeometryParamForm::vShowNoRayTracer() {
  // Nothing of a plug-in shown before stays: no geometry has no parameters.
  btSettings->setEnabled(false);
  cbSaveIgnoredRays->setChecked(false);
  cbSaveIgnoredRays->setEnabled(false);
  for (QLineEdit* e : {edVersion, edDate, edCompany}) e->clear();
  memoDescription->clear();
  sgParameter->vSetRowCount(2);
  sgParameter->Cells[0][0] = "Name";
  sgParameter->Cells[1][0] = TLanguage::TLanguageString("Wert", "Value");
  for (int c = 0; c < 2; ++c) sgParameter->Cells[c][1] = "";
}

void TGeometryParamForm::vShowRayTracerInfo() {
  if (!_param.pGetRayTracerList()) {
    vShowNoRayTracer();
    return;
  }
  _bUpdating = true;
  // The destructor lowers the flag on every way out, including the early return below and an
  // exception from a tracer call. A flag left set would make the handlers ignore the user.
  struct TClear {
    bool& b;
    ~TClear() { b = false; }
  } clear{_bUpdating};
  cbSaveIgnoredRays->setChecked(_param.bGetSaveIgnoredRays());
  coRayTracer->setCurrentIndex(_param.iGetSelectedRayTracer());
  TRayTracerContainer* tracer = _param.pGetSelectedRayTracer();
  if (!tracer) {  // an empty list or no selection: nothing to describe
    vShowNoRayTracer();
    return;
  }
  if (tracer->rsGetIdName() == kDummyId) {
    // Only the display is unchecked: the stored choice stays in the parameter and shows again when
    // another tracer is selected.
    cbSaveIgnoredRays->setChecked(false);
    cbSaveIgnoredRays->setEnabled(false);
  } else {
    cbSaveIgnoredRays->setEnabled(!_bNoEdit);
  }
  btSettings->setEnabled(tracer->bParameterFormAvailable());
  edVersion->setText(qs(attribute(*tracer, "sVersion")));
  edDate->setText(qs(attribute(*tracer, "sDate")));
  edCompany->setText(qs(attribute(*tracer, "sCompany")));
  // Every line feed ends a line; a trailing one gives no empty last line.
  memoDescription->clear();
  std::string description = attribute(*tracer, "sDescription");
  // "A\nB\n" becomes "A\nB" and shows two lines; "A\n\n" keeps one empty line, as just one line
  // feed is removed.
  if (!description.empty() && description.back() == '\n') description.pop_back();
  memoDescription->setPlainText(qs(description));

  const auto& names = tracer->rGetAttributeNames();
  const auto& values = tracer->rGetAttributeShownValues();
  // One row for the header plus one per parameter, with at least one row below the header: 3 names
  // give 4 rows, no names give 2.
  const int rows = std::max<int>(2, static_cast<int>(names.size()) + 1);
  sgParameter->vSetRowCount(rows);
  sgParameter->Cells[0][0] = "Name";
  sgParameter->Cells[1][0] = TLanguage::TLanguageString("Wert", "Value");
  // Without parameters the loop below writes nothing, so this row would still show the previous
  // tracer's first entry.
  sgParameter->Cells[0][1] = "";
  sgParameter->Cells[1][1] = "";
  for (size_t i = 0; i < names.size(); ++i) {
    sgParameter->Cells[0][static_cast<int>(i) + 1] = names[i];
    // A name that has no matching value gets an empty cell instead of a read past the end of the
    // values.
    sgParameter->Cells[1][static_cast<int>(i) + 1] = i < values.size() ? values[i] : std::string();
  }
}

// Locks the tracer choice and the check box but leaves the settings button usable, since
// btSettingsClick passes the lock on to the tracer's form. The flag is kept because
// vShowRayTracerInfo consults it at each new selection.
void TGeometryParamForm::vSetNoEdit(bool noEdit) {
  _bNoEdit = noEdit;
  TRayTracerContainer* tracer = _param.pGetRayTracerList() ? _param.pGetSelectedRayTracer() : nullptr;
  cbSaveIgnoredRays->setEnabled(!noEdit && tracer && tracer->rsGetIdName() != kDummyId);
  btSettings->setEnabled(tracer && tracer->bParameterFormAvailable());
  coRayTracer->setEnabled(!noEdit);
}

void TGeometryParamForm::coRayTracerChange() {
  if (_bUpdating) return;
  // Read before the action, which overwrites the selection in the parameter.
  const int previous = _param.iGetSelectedRayTracer();
  const bool ok = vcl::vRunUserAction("TGeometryParamForm::coRayTracerChange", [this] {
    _param.vSelectRayTracer(coRayTracer->currentIndex());
    _bChanged = true;
    vShowRayTracerInfo();
  });
  if (!ok) {  // the page keeps its previous selection
    // Without the flag, putting the index back would call this handler again and repeat the
    // selection.
    _bUpdating = true;
    coRayTracer->setCurrentIndex(previous);
    _bUpdating = false;
  }
}

void TGeometryParamForm::cbSaveIgnoredRaysClick() {
  if (_bUpdating) return;
  _param.vSetSaveIgnoredRays(cbSaveIgnoredRays->isChecked());
  _bChanged = true;
}

void TGeometryParamForm::btSettingsClick() {
  if (!_param.pGetRayTracerList()) return;
  vcl::vRunUserAction("TGeometryParamForm::btSettingsClick", [this] {
    TRayTracerContainer* tracer = _param.pGetSelectedRayTracer();
    if (!tracer) return;
    int32_t changed = 0;
    tracer->bShowParameterForm(_bNoEdit ? 1 : 0, &changed);
    // Parameters are stored only when editing is allowed and the form reports a change; otherwise
    // the page stays unmarked.
    if (!_bNoEdit && changed != 0) {
      _param.vStoreRayTracerParam();
      vShowRayTracerInfo();
      _bChanged = true;
    }
  });
}

void TGeometryParamForm::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  FormResize();
}

// Spreads the controls over the area inside the margins. At 520 by 400 with margins of 5 that is
// 510 by 390: the combo box gets 510 - 110 - 8 - 20 = 372, and the button starts at 390 and ends
// at 500, 10 before the edge.
void TGeometryParamForm::FormResize() {
  const QRect r = contentsRect();
  _pTop->setGeometry(r.left(), r.top(), r.width(), 80);
  _pClient->setGeometry(r.left(), r.top() + 80, r.width(), std::max(0, r.height() - 80));
  const int w = _pTop->width();
  coRayTracer->setFixedWidth(std::max(60, w - btSettings->width() - coRayTracer->x() - 20));
  btSettings->move(coRayTracer->x() + coRayTracer->width() + 10, btSettings->y());
  // The lower limits here and for the grid keep sizes usable in a tiny window, where the
  // subtraction could turn negative.
  const int editWidth = std::max(60, _pClient->width() - edVersion->x() - 10);
  for (QWidget* e : {static_cast<QWidget*>(edVersion), static_cast<QWidget*>(edDate),
                     static_cast<QWidget*>(edCompany), static_cast<QWidget*>(memoDescription)})
    e->resize(editWidth, e->height());
  sgParameter->setGeometry(sgParameter->x(), sgParameter->y(), editWidth,
                           std::max(42, _pClient->height() - sgParameter->y()));
}

#include "moc_TGeometryParamForm.cpp"
