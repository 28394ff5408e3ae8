/*
 * Lets the user edit up to a fixed number of lamps, one tab page per lamp, and moves their data
 * between the edit fields and an ini section. The constructor builds the pages up front; the count
 * field merely decides which of them are visible and editable. vReadIni sets the count and then
 * fills or empties the pages, Ok checks the counted pages before it closes the dialog, and
 * vWriteIni is a separate call that closing does not make. _bSwitching is shared by the methods
 * that move, hide or enable tabs and mutes the tab handler meanwhile.
 */
#include "TLampeNEditForm.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>
#include <cmath>

#include "ResultRules.h"
#include "TDoubleEdit.h"
#include "HeaderSections.h"
#include "TGyra530Config.h"
#include "TLanguage.h"
#include "TProgramInfo.h"
#include "VclAnswers.h"
#include "VclErrorBox.h"
#include "VclForms.h"
#include "VclText.h"

namespace {

constexpr const char* kLampeNEditSection = "Lampe";
// The order is binding: the fields arrays in vReadIni, vClear, vWriteIni and bIsChanged and the
// entries of _sRead use the same index, and kFirstNumber splits it into texts (0, 1) and numbers
// (2, 3).
constexpr const char* kKeys[4] = {"Typ", "Nummer", "Leistung", "Lichtstrom"};
constexpr int kFirstNumber = 2;  // power and flux are numbers: shown with the screen's sign
constexpr const char* kSizeSection = "LampeNEditForm";

using langtext::Q;

}  // namespace

// ---------------------------------------------------------------------------
// One lamp

TLampe1EditForm::TLampe1EditForm(QWidget* owner) : QWidget(owner) {
  setWindowTitle(Q("Messlampe", "Test lamp"));
  auto* l = new QFormLayout(this);
  auto add = [&](QLabel*& label, QLineEdit*& edit, const char* de, const char* en) {
    label = new QLabel(Q(de, en), this);
    edit = new QLineEdit(this);
    l->addRow(label, edit);
  };
  add(lbTyp, edTyp, "Typ", "Type");
  add(lbNummer, edNummer, "Nummer", "Number");
  add(lbLeistung, edLeistung, "Leistung (W)", "Power (W)");
  add(lbLichtstrom, edLichtstrom, "Lichtstrom (lm)", "Luminous flux (lm)");
}

void TLampe1EditForm::vSetIndex(int index) {
  // Raised but not cleared here, so the caller resets the flag when the numbering itself is no
  // edit. Index 0 on a new page leaves it alone, as iLampIndex starts at 0.
  if (index != iLampIndex) _bChanged = true;
  iLampIndex = index;
}

void TLampe1EditForm::vReadIni(QVIniFile* ini) {
  QLineEdit* fields[4] = {edTyp, edNummer, edLeistung, edLichtstrom};
  for (int k = 0; k < 4; ++k) {
    // The text as read is kept beside the shown one: vWriteIni hands it back for a number nobody
    // edited, and bIsChanged compares against it.
    _sRead[k] = gyra::sReadLampField(*ini, kKeys[k], iLampIndex);
    fields[k]->setText(QString::fromStdString(_sShown(k)));
  }
  _bChanged = false;
}

void TLampe1EditForm::vClear() {
  QLineEdit* fields[4] = {edTyp, edNummer, edLeistung, edLichtstrom};
  for (int k = 0; k < 4; ++k) {
    // Field and remembered text go together; with the old text left in _sRead, bIsChanged would
    // take the emptied field for an edit.
    _sRead[k].clear();
    fields[k]->clear();
  }
  _bChanged = false;
}

void TLampe1EditForm::vWriteIni(QVIniFile* ini) {
  TGyra530Config& c = getGyraGlobalConfig();
  QLineEdit* fields[4] = {edTyp, edNummer, edLeistung, edLichtstrom};
  for (int k = 0; k < 4; ++k) {
    std::string value = fields[k]->text().toStdString();
    // A number keeps the text it was read with until it is edited; an edited one is written
    // with the point, whichever sign was typed (bCheck has made sure it is a number).
    if (k >= kFirstNumber && value == _sShown(k)) value = _sRead[k];
    else if (k >= kFirstNumber) modKomma(value);
    // The key's suffix counts from 0 while tabs and messages count from 1: the lamp on tab 3 is
    // stored under "Typ2", "Nummer2" and so on.
    c.CommonWriteString(kLampeNEditSection, kKeys[k] + std::to_string(iLampIndex), value, false, ini);
  }
}

std::string TLampe1EditForm::_sShown(int k) const {
  // Power and flux are numbers whichever sign a file holds ("1500,5" was written by typing):
  // shown with the screen's.
  return k >= kFirstNumber ? qv::screenValue(qv::fileValue(_sRead[k])) : _sRead[k];
}

bool TLampe1EditForm::_bCheckField(QLineEdit* field, QLabel* label) {
  // Anything other than Ok or Syntax is reported as a range error.
  const gyra::ELampFieldCheck r = gyra::eCheckLampNumber(field->text().toStdString());
  if (r == gyra::ELampFieldCheck::Ok) return true;
  const char* fmt = r == gyra::ELampFieldCheck::Syntax
                        ? TLanguage::TLanguageString("Messlampe %d: Eingabefeld '%s': Syntaxfehler!",
                                                     "Test lamp %d: Edit control '%s': syntax error!")
                        : TLanguage::TLanguageString("Messlampe %d: Eingabefeld '%s': Wertebereichsfehler!",
                                                     "Test lamp %d: Edit control '%s': Range of values error!");
  vcl::iMessageBox(qv::format(fmt, iLampIndex + 1, label->text().toStdString().c_str()),
                   TLanguage::TLanguageString("Fehler", "Error"), vcl::MB_OK | vcl::MB_ICONERROR, this);
  return false;
}

// The && stops at the first bad field, so one call shows at most one message. Type and number are
// free text and pass unchecked.
bool TLampe1EditForm::bCheck() {
  return _bCheckField(edLeistung, lbLeistung) && _bCheckField(edLichtstrom, lbLichtstrom);
}

// Takes what the field shows now, not the text read, so the total in vWriteIni follows the edits.
double TLampe1EditForm::dGetLichtstrom() const { return gyra::dLampNumber(edLichtstrom->text().toStdString()); }

// More than a query: a difference found here sets _bChanged, and typing the old text back
// afterwards does not clear it. vReadIni, vClear or vSetChanged(false) do.
bool TLampe1EditForm::bIsChanged() {
  const QLineEdit* fields[4] = {edTyp, edNummer, edLeistung, edLichtstrom};
  for (int k = 0; k < 4; ++k)
    if (fields[k]->text().toStdString() != _sShown(k)) _bChanged = true;
  return _bChanged;
}

void TLampe1EditForm::vSetReadOnly(bool readOnly) {
  for (QLineEdit* e : {edTyp, edNummer, edLeistung, edLichtstrom}) {
    QPalette p = e->palette();
    // Without a colour group, setColor sets Base for the disabled state too, which the field
    // enters below when locked.
    p.setColor(QPalette::Base, readOnly ? palette().color(QPalette::Button) : QColor(Qt::white));
    e->setPalette(p);
    e->setReadOnly(readOnly);
    e->setEnabled(!readOnly);
  }
}

// ---------------------------------------------------------------------------
// The dialog

TLampeNEditForm::TLampeNEditForm(QWidget* owner) : QDialog(owner) {
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  setWindowTitle(Q("Messlampe(n)", "Test lamp(s)"));
  resize(420, 260);
  auto* l = new QVBoxLayout(this);
  Panel1 = new QWidget(this);
  auto* top = new QHBoxLayout(Panel1);
  Label1 = new QLabel(Q("Anzahl", "Number"), Panel1);
  deAnzahl = new TDoubleEdit(Panel1);
  deAnzahl->SetIntegerMode(true);
  // The upper bound also fixes how many pages FormCreate builds, so it has to be set before that
  // runs.
  deAnzahl->SetBounds(0, gyra::kMaxLamps);
  deAnzahl->SetIncrement(1);
  top->addWidget(Label1);
  top->addWidget(deAnzahl);
  top->addStretch();
  l->addWidget(Panel1);
  PageControl1 = new QTabWidget(this);
  PageControl1->setUsesScrollButtons(false);  // tabs wrap rather than scroll
  l->addWidget(PageControl1, 1);
  Panel2 = new QWidget(this);
  auto* bottom = new QHBoxLayout(Panel2);
  btClose = new QPushButton(QStringLiteral("Ok"), Panel2);
  btClose->setDefault(true);
  btCancel = new QPushButton(Q("Abbrechen", "Cancel"), Panel2);
  // Ok ends 15 px left of the middle, Abbrechen starts 15 px right of it.
  bottom->addStretch();
  bottom->addWidget(btClose);
  // The gap goes with Abbrechen, so Ok alone stands in the middle.
  auto* gap = new QWidget(Panel2);
  gap->setObjectName("ButtonGap");
  gap->setFixedWidth(30);
  bottom->addWidget(gap);
  bottom->addWidget(btCancel);
  bottom->addStretch();
  l->addWidget(Panel2);
  connect(btClose, &QPushButton::clicked, this, &TLampeNEditForm::btCloseClick);
  connect(btCancel, &QPushButton::clicked, this, &TLampeNEditForm::btCancelClick);
  connect(deAnzahl, &TDoubleEdit::OnChange, this, [this] { deAnzahlChange(); });
  connect(PageControl1, &QTabWidget::currentChanged, this, [this](int i) { _vPageControl1Changed(i); });
  // Comes last because it needs the bounds of deAnzahl and the tab control, and because the
  // handlers are connected by now: the first tab added already reports a change of the current
  // tab.
  vcl::vRunUserAction("TLampeNEditForm::FormCreate", [this] { FormCreate(); });
}

TLampeNEditForm::~TLampeNEditForm() = default;

void TLampeNEditForm::FormCreate() {
  _bSwitching = true;
  for (int n = 0; n < static_cast<int>(deAnzahl->MaxValue()); ++n) {
    auto* page = new TLampe1EditForm(this);
    page->vSetCaption(QString::number(n + 1));
    page->vSetIndex(n);
    page->vSetChanged(false);  // numbering a new page is no edit
    PageControl1->addTab(page, page->windowTitle());
    // Plain pointers: the pages belong to their Qt parent and go with the dialog.
    _pages.push_back(page);
  }
  PageControl1->setCurrentIndex(0);
  _iCurrentTab = 0;
  for (int n = iGetCount(); n < static_cast<int>(_pages.size()); ++n) {
    _pages[n]->vSetReadOnly(true);
    PageControl1->setTabEnabled(n, false);
    // Page 0 keeps its tab even with a count of 0, disabled and locked, so the tab bar does not
    // become empty.
    if (n > 0) vcl::vSetTabVisible(*PageControl1, n, false);
  }
  _bSwitching = false;
}

// The field holds a double; rounding turns 2.9999 into 3, where a plain cast would give 2.
int TLampeNEditForm::iGetCount() const { return static_cast<int>(std::lround(deAnzahl->Value())); }

void TLampeNEditForm::vReadIni(QVIniFile* ini) {
  try {
    const int count =
        gyra::iClampLampCount(getGyraGlobalConfig().lCommonReadLong(kLampeNEditSection, "Anzahl", 1, false, ini));
    // The baseline for bIsChanged: a count that differs from it is an edit even if no page was
    // touched.
    iBaselineCount = count;
    deAnzahl->SetValue(count);
    deAnzahlChange();  // also when the value did not change
    // A lamp the count adds later starts empty: never with what an earlier file or a
    // cancelled edit left on its page.
    for (int n = 0; n < static_cast<int>(_pages.size()); ++n) {
      if (n < count)
        _pages[n]->vReadIni(ini);
      else
        _pages[n]->vClear();
    }
  }
  QV_CATCH_TRACE("TLampeNEditForm::vReadIni()")
}

void TLampeNEditForm::vWriteIni(QVIniFile* ini) {
  try {
    TGyra530Config& c = getGyraGlobalConfig();
    const int count = iGetCount();
    c.CommonWriteLong(kLampeNEditSection, "Anzahl", count, false, ini);
    // When the count falls from 5 to 3, the keys of indexes 3 and 4 are left over from before. The
    // call needs an object, so a null ini skips it.
    if (ini) gyra::vDropLampsFrom(*ini, count);
    double sum = 0;
    for (int n = 0; n < count; ++n) {
      _pages[n]->vWriteIni(ini);
      sum += _pages[n]->dGetLichtstrom();
    }
    c.CommonWriteString(kLampeNEditSection, "Gesamtlichtstrom", Gyra::sLampTotalText(sum), false, ini);
  }
  QV_CATCH_TRACE("TLampeNEditForm::vWriteIni()")
}

bool TLampeNEditForm::bIsChanged() {
  bool changed = iGetCount() != iBaselineCount;
  // The page is asked before the ||, so none is skipped once a change is known; the call also
  // updates that page's own flag.
  for (TLampe1EditForm* p : _pages) changed = p->bIsChanged() || changed;
  return changed;
}

void TLampeNEditForm::vSetChanged(bool changed) {
  // The present count becomes the baseline whatever the argument is; with true it is the flags of
  // the pages that report the change.
  iBaselineCount = iGetCount();
  for (TLampe1EditForm* p : _pages) p->vSetChanged(changed);
}

void TLampeNEditForm::vSetReadOnly(bool readOnly) {
  // NoEdit doubles as the dialog's read-only state: deAnzahlChange and showEvent ask for it when
  // they lock pages.
  deAnzahl->SetNoEdit(readOnly);
  // With false this also unlocks the pages beyond the count; showEvent and deAnzahlChange lock
  // those again.
  for (TLampe1EditForm* p : _pages) p->vSetReadOnly(readOnly);
  // Shown only, nothing is taken over: there is nothing to cancel.
  btCancel->setVisible(!readOnly);
  if (auto* gap = Panel2->findChild<QWidget*>("ButtonGap")) gap->setVisible(!readOnly);
}

void TLampeNEditForm::deAnzahlChange() {
  _bSwitching = true;
  // Back to the first tab before any is hidden, since the current one may be among them. The muted
  // handler skips the check of the page left and does not update _iCurrentTab, hence the
  // assignment below.
  PageControl1->setCurrentIndex(0);
  _iCurrentTab = 0;
  const int count = iGetCount();
  for (int n = 0; n < static_cast<int>(_pages.size()) && n < PageControl1->count(); ++n) {
    PageControl1->setTabEnabled(n, n < count);
    _pages[n]->vSetReadOnly(n >= count || deAnzahl->NoEdit());
    if (n > 0) vcl::vSetTabVisible(*PageControl1, n, n < count);
  }
  _bSwitching = false;
}

void TLampeNEditForm::showEvent(QShowEvent* event) {
  TGyra530Config& c = getGyraGlobalConfig();
  resize(c.lCommonReadLong(kSizeSection, "Width", width()), c.lCommonReadLong(kSizeSection, "Height", height()));
  const int count = iGetCount();
  const bool readOnly = deAnzahl->NoEdit();
  _bSwitching = true;
  for (int n = 0; n < static_cast<int>(_pages.size()); ++n) {
    if (readOnly) {
      PageControl1->setTabEnabled(n, n < count);
      _pages[n]->vSetReadOnly(true);
    } else {
      // While editing is allowed every tab is enabled; a lamp beyond the count is kept out by its
      // locked page and, from the second tab on, by the hidden tab.
      PageControl1->setTabEnabled(n, true);
      _pages[n]->vSetReadOnly(n >= count);
    }
    if (n > 0) vcl::vSetTabVisible(*PageControl1, n, n < count);
  }
  // The handler was muted above, so the tab it compares with is taken over by hand.
  _iCurrentTab = PageControl1->currentIndex();
  _bSwitching = false;
  QDialog::showEvent(event);
}

// Leaving a tab whose page holds a bad number is refused: the tab comes back.
void TLampeNEditForm::_vPageControl1Changed(int index) {
  if (_bSwitching) return;
  const int previous = _iCurrentTab;
  if (previous >= 0 && previous < static_cast<int>(_pages.size()) && previous != index &&
      !_pages[previous]->bCheck()) {
    _bSwitching = true;
    // The signal arrives after the switch, so refusing means going back. That fires the signal
    // again, and without the flag the handler would run a second time.
    PageControl1->setCurrentIndex(previous);
    _bSwitching = false;
    return;
  }
  _iCurrentTab = index;
}

void TLampeNEditForm::btCloseClick() {
  vcl::vRunUserAction("TLampeNEditForm::btCloseClick", [this] {
    const int count = iGetCount();
    // Just the counted pages are checked. The first bad one has shown its message by then, and the
    // return leaves the dialog open.
    for (int n = 0; n < count; ++n)
      if (!_pages[n]->bCheck()) return;
    done(vcl::mrOk);
  });
}

void TLampeNEditForm::btCancelClick() { done(vcl::mrCancel); }

// Both buttons end here, as does Escape through QDialog::reject, so the window size is stored
// after a cancel too.
void TLampeNEditForm::done(int result) {
  vcl::vRunUserAction("TLampeNEditForm::FormClose", [this] {
    TGyra530Config& c = getGyraGlobalConfig();
    c.CommonWriteLong(kSizeSection, "Height", height());
    c.CommonWriteLong(kSizeSection, "Width", width());
  });
  QDialog::done(result);
}

#include "moc_TLampeNEditForm.cpp"
