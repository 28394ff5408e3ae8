/*
 * Edits a list of lamps in a dialog that keeps its count field, its tab pages and its own copy of
 * the list in step. A new count goes to the list first, and _vUpdatePages then adds or deletes
 * pages until page i stands for lamp i again. What is typed in a page stays in its controls until
 * rGetLampSetParam reads the pages back into the list. Both classes fill their controls with
 * _bUpdating set, so that filling does not count as an edit.
 */
#include "TLampSetParamForm.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "TDoubleEdit.h"
#include "TLanguage.h"
#include "VclErrorBox.h"
#include "VclForms.h"
#include "qvexception.h"

namespace {
QString text(const char* de, const char* en) { return QString::fromUtf8(TLanguage::TLanguageString(de, en)); }

// Power and flux: whole steps, page keys by 1 %. Six digits show every value a project file
// holds (single precision) as it is; fewer would show 12345 lm as 12300.
void vSetupValueEdit(TDoubleEdit* e) {
  e->SetMinValue(0.0);  // the records refuse negative values
  e->SetIncrement(1.0);
  e->SetFaktor(1.01);
  e->SetStellenzahlAnzeige(6);
}
}  // namespace

// ---------------------------------------------------------------------------
// One lamp

TLampParamForm::TLampParamForm(QWidget* owner, const TLampParam& lamp) : QWidget(owner), _rLamp(lamp) {
  setObjectName(QStringLiteral("LampParamForm"));
  auto* l = new QFormLayout(this);
  lbType = new QLabel(this);
  edType = new QLineEdit(this);
  lbNumber = new QLabel(this);
  edNumber = new QLineEdit(this);
  lbPower = new QLabel(this);
  dePower = new TDoubleEdit(this);
  lbLuminousFlux = new QLabel(this);
  deLuminousFlux = new TDoubleEdit(this);
  vSetupValueEdit(dePower);
  vSetupValueEdit(deLuminousFlux);
  l->addRow(lbType, edType);
  l->addRow(lbNumber, edNumber);
  l->addRow(lbPower, dePower);
  l->addRow(lbLuminousFlux, deLuminousFlux);
  connect(edType, &QLineEdit::textChanged, this, &TLampParamForm::CommitCallback);
  connect(edNumber, &QLineEdit::textChanged, this, &TLampParamForm::CommitCallback);
  connect(dePower, &TDoubleEdit::OnChange, this, &TLampParamForm::CommitCallback);
  connect(deLuminousFlux, &TDoubleEdit::OnChange, this, &TLampParamForm::CommitCallback);
  vcl::vRunUserAction("TLampParamForm::FormCreate", [this] { FormCreate(); });
}

void TLampParamForm::FormCreate() {
  _vShowParam();
  _vSetLanguageTexts();
}

void TLampParamForm::_vSetLanguageTexts() {
  setWindowTitle(text("Lampenparameter", "Lamp parameters"));
  lbType->setText(text("Typ", "Type"));
  lbNumber->setText(text("Nummer", "Number"));
  lbPower->setText(text("Leistung [W]", "Power [W]"));
  lbLuminousFlux->setText(text("Lichtstrom [lm]", "Luminous flux [lm]"));
}

void TLampParamForm::_vShowParam() {
  // textChanged fires for setText as well as for typing, and the constructor connects it before
  // the first fill. Without the flag, showing a lamp with a type would mark the page as changed.
  _bUpdating = true;
  edType->setText(QString::fromStdString(_rLamp.sGetType()));
  edNumber->setText(QString::fromStdString(_rLamp.sGetNumber()));
  dePower->SetValue(_rLamp.dGetPower());
  deLuminousFlux->SetValue(_rLamp.dGetLuminousFlux());
  _bUpdating = false;
}

// Records that something was edited, not what. Typing the old value back does not clear the flag.
void TLampParamForm::CommitCallback() {
  if (!_bUpdating) _bChanged = true;
}

void TLampParamForm::vSetLampParam(const TLampParam& lamp) {
  _rLamp = lamp;
  _bChanged = false;
  _vShowParam();
}

void TLampParamForm::vSetReadOnly(bool readOnly) {
  edType->setReadOnly(readOnly);
  edNumber->setReadOnly(readOnly);
  dePower->SetNoEdit(readOnly);
  deLuminousFlux->SetNoEdit(readOnly);
}

// Reads the controls anew on each call and leaves the change flag as it is. The reference ends
// with the page, which a lower count deletes.
TLampParam& TLampParamForm::rGetLampParam() {
  try {
    _rLamp.vSetType(edType->text().toStdString());
    _rLamp.vSetNumber(edNumber->text().toStdString());
    _rLamp.vSetPower(dePower->Value());
    _rLamp.vSetLuminousFlux(deLuminousFlux->Value());
    return _rLamp;
  }
  QV_CATCH_TRACE("TLampParamForm::rGetLampParam")
}

// ---------------------------------------------------------------------------
// The lamp list

TLampSetParamForm::TLampSetParamForm(QWidget* owner, const TLampSetParam& lampSet)
    : QDialog(owner), _rLampSet(lampSet) {
  setObjectName(QStringLiteral("LampSetParamForm"));
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  setSizeGripEnabled(false);
  resize(360, 240);
  auto* l = new QVBoxLayout(this);
  Panel1 = new QWidget(this);
  auto* top = new QHBoxLayout(Panel1);
  lbNumber = new QLabel(Panel1);
  deCount = new TDoubleEdit(Panel1);
  // The upper bound set below is the larger of 10 and the given count: 14 lamps allow 0 to 14, 3
  // lamps allow 0 to 10. It is set once, so a list cut from 14 to 2 may grow to 14 again.
  deCount->SetIntegerMode(true);
  deCount->SetIncrement(1);
  // A list read from a file may hold more lamps than the dialog adds: none is hidden.
  deCount->SetBounds(0, std::max(kMaxLamps, _rLampSet.iGetCount()));
  top->addWidget(lbNumber);
  top->addWidget(deCount);
  top->addStretch();
  l->addWidget(Panel1);
  PageControl1 = new QTabWidget(this);
  l->addWidget(PageControl1, 1);
  Panel2 = new QWidget(this);
  auto* bottom = new QHBoxLayout(Panel2);
  Button1 = new QPushButton(QStringLiteral("Ok"), Panel2);
  Button1->setDefault(true);
  btCancel = new QPushButton(Panel2);
  bottom->addStretch();
  bottom->addWidget(Button1);
  bottom->addWidget(btCancel);
  bottom->addStretch();
  l->addWidget(Panel2);
  connect(Button1, &QPushButton::clicked, this, &QDialog::accept);
  connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(deCount, &TDoubleEdit::OnChange, this, &TLampSetParamForm::deCountChange);
  vcl::vRunUserAction("TLampSetParamForm::FormCreate", [this] { FormCreate(); });
}

// The page vector holds plain pointers and deletes nothing here: the pages are child widgets,
// which Qt deletes with their parents.
TLampSetParamForm::~TLampSetParamForm() = default;

void TLampSetParamForm::FormCreate() {
  _vUpdatePages(true);
  _vSetLanguageTexts();
}

void TLampSetParamForm::_vSetLanguageTexts() {
  setWindowTitle(text("Messlampe(n)", "Test lamp(s)"));
  lbNumber->setText(text("Anzahl", "Number"));
  btCancel->setText(text("Abbrechen", "Cancel"));
}

// From 2 pages to a count of 4, pages 0 and 1 stay and 2 and 3 are made from the list; from 5 to
// 3, pages 3 and 4 are deleted with what was typed in them. reload true also overwrites the pages
// that stay with the list's lamps; false keeps their input, which the list does not have yet.
void TLampSetParamForm::_vUpdatePages(bool reload) {
  _bUpdating = true;
  try {
    // Shows the count the list holds, which need not be the one typed. A change signal raised by
    // this ends at the _bUpdating test in deCountChange, which would otherwise come back here.
    deCount->SetValue(_rLampSet.iGetCount());
    const int count = _rLampSet.iGetCount();
    const int pages = static_cast<int>(_vpPages.size());
    if (count > pages) {
      if (reload)
        for (int i = 0; i < pages; ++i) _vpPages[i]->vSetLampParam(_rLampSet.rGetLampParam(i));
      for (int i = pages; i < count; ++i) {
        auto* page = new TLampParamForm(this, _rLampSet.rGetLampParam(i));
        page->setWindowTitle(QString::number(i + 1));
        // vSetReadOnly reaches the pages that exist when it is called; one made later takes the
        // mode here.
        page->vSetReadOnly(_bReadOnly);
        page->setVisible(true);
        vcl::iDockAsTab(*PageControl1, *page);
        _vpPages.push_back(page);
      }
    } else {
      for (int i = count; i < pages; ++i) delete _vpPages[i];  // its tab goes with it
      _vpPages.resize(static_cast<size_t>(count));
      if (reload)
        for (int i = 0; i < count; ++i) _vpPages[i]->vSetLampParam(_rLampSet.rGetLampParam(i));
    }
  } catch (...) {
    // Left set, the flag would make deCountChange ignore later count edits.
    _bUpdating = false;
    throw;
  }
  _bUpdating = false;
}

void TLampSetParamForm::deCountChange() {
  if (_bUpdating) return;
  vcl::vRunUserAction("TLampSetParamForm::deCountChange", [this] {
    _rLampSet.vSetCount(static_cast<int>(deCount->Value()));
    // Stays set: going from 3 to 4 and back to 3 still counts as a change.
    _bChanged = true;
    _vUpdatePages(false);
  });
}

void TLampSetParamForm::vSetReadOnly(bool readOnly) {
  _bReadOnly = readOnly;
  deCount->SetNoEdit(readOnly);
  for (TLampParamForm* page : _vpPages) page->vSetReadOnly(readOnly);
  btCancel->setVisible(!readOnly);
}

bool TLampSetParamForm::bIsChanged() const {
  // _bChanged is asked as well because a page deleted by a lower count takes its own flag with it.
  return _bChanged || std::any_of(_vpPages.begin(), _vpPages.end(), [](const TLampParamForm* p) { return p->bIsChanged(); });
}

// Lamp i exists for page i because _vUpdatePages keeps as many pages as the list has lamps. The
// result refers to the dialog's own list, so it must be copied before the dialog goes.
TLampSetParam& TLampSetParamForm::rGetLampSetParam() {
  try {
    for (int i = 0; i < static_cast<int>(_vpPages.size()); ++i) _rLampSet.vSetLampParam(i, _vpPages[i]->rGetLampParam());
    return _rLampSet;
  }
  QV_CATCH_TRACE("TLampSetParamForm::rGetLampSetParam")
}

#include "moc_TLampSetParamForm.cpp"
