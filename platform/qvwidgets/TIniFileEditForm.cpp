#include "TIniFileEditForm.h"

#include <QApplication>
#include <QCheckBox>
#include <QEvent>
#include <QFontMetricsF>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <unordered_set>

#include "QVIniFile.h"
#include "TDoubleEdit.h"
#include "TFormatNumber.h"
#include "TLanguage.h"
#include "TProgramInfo.h"
#include "TWrapEdit.h"
#include "VclForms.h"

namespace {

// The entries' labels stay in sight: an item brought into view (a click, the keys, a value
// taking the focus) is scrolled to up or down only, never sideways to its value's column,
// which for a long value is wider than the view. The scroll bar still moves sideways.
// Whenever rows come into sight (a layout, a scroll), the editor makes their controls, and
// before a jump of more than a page it takes the controls off; Tab and Backtab ask the editor
// for the next field first.
class TEntryTree : public QTreeWidget {
 public:
  using QTreeWidget::QTreeWidget;
  std::function<void()> rowsShown;
  std::function<void()> farJump;
  std::function<bool(bool)> nextField;
  void scheduleLayout() { scheduleDelayedItemsLayout(); }
  void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override {
    const int sideways = horizontalScrollBar()->value();
    QTreeWidget::scrollTo(index, hint);
    horizontalScrollBar()->setValue(sideways);
  }

 protected:
  void updateGeometries() override {
    QTreeWidget::updateGeometries();
    if (rowsShown) rowsShown();
  }
  // A view with controls on its rows finds how far to move them by measuring every row it
  // jumps over: before a jump of more than a page, the controls go.
  void scrollContentsBy(int dx, int dy) override {
    if (std::abs(dy) > verticalScrollBar()->pageStep() && farJump) farJump();
    QTreeWidget::scrollContentsBy(dx, dy);
    if (dy != 0 && rowsShown) rowsShown();
  }
  bool focusNextPrevChild(bool next) override {
    return (nextField && nextField(next)) || QTreeWidget::focusNextPrevChild(next);
  }
};

char lowerChar(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string lowerName(std::string s) {
  for (char& c : s) c = lowerChar(c);
  return s;
}

bool sameName(std::string_view a, std::string_view b) { return QVMemIniFile::TNoCaseEqual()(a, b); }

std::string trim(const std::string& s) {
  const size_t a = s.find_first_not_of(" \t");
  if (a == std::string::npos) return {};
  return s.substr(a, s.find_last_not_of(" \t") - a + 1);
}

// "German|English" -> the text of the language in use.
std::string pick(const std::string& pair) {
  const size_t bar = pair.find('|');
  if (bar == std::string::npos) return pair;
  return TLanguage::isEnglisch() ? pair.substr(bar + 1) : pair.substr(0, bar);
}

std::string numberText(double v) { return TFormatNumber(15).format(v); }

bool parseNumber(std::string s, double& v) {
  s = trim(s);
  std::replace(s.begin(), s.end(), ',', '.');
  if (s.empty()) return false;
  const char* b = s.data();
  if (*b == '+') ++b;
  auto [p, ec] = std::from_chars(b, s.data() + s.size(), v);
  return ec == std::errc() && p == s.data() + s.size() && std::isfinite(v);
}

// A version ("Version=1.2") looks like a decimal number but is none: it keeps its point.
bool bIsVersionKey(const std::string& key) { return lowerName(key).find("version") != std::string::npos; }

// The text a text or info field shows for a value, and what an entry typed into it keeps.
std::string screenText(const std::string& key, const std::string& value) {
  return bIsVersionKey(key) ? value : qv::screenValue(value);
}
std::string storedText(const std::string& key, const std::string& typed) {
  return bIsVersionKey(key) ? typed : qv::fileValue(typed);
}

// A value longer than a field can show and edit (a page of text; a header may hold a value of
// many megabytes) is shown in part and cannot be edited there: it stays as it is.
constexpr size_t kLongValue = 4096;
bool bLongValue(const std::string& value) { return value.size() > kLongValue; }
std::string longValueShown(const std::string& value) {
  size_t cut = kLongValue;
  while (cut > 0 && (static_cast<unsigned char>(value[cut]) & 0xC0) == 0x80) --cut;  // whole characters
  return value.substr(0, cut) + "\u2026";
}

}  // namespace

struct TIniFileEditForm::TField {
  std::string section, key;
  EType type = EType::String;
  std::string caption, unit, value;
  bool readOnly = false;
  bool fromTemplate = true;
  int level = 0;
  int digits = 10;   // significant digits a number field shows
  std::string days;  // "date" or "time": a day number shown as such
  double min = -1e300, max = 1e300;
  QTreeWidgetItem* item = nullptr;
  QWidget* control = nullptr;
  // A host asked for the control: it stays when its row leaves the sight.
  bool pinned = false;
  // The row is hidden (the tree's own answer looks the row up among all rows).
  bool hidden = false;
  bool inSight = false;  // among the rows in sight when their controls were last made
  std::string buttonText;  // a button's text other than its caption (vSetButtonText)
  // The width the value column needs for this field's text, measured when the text changes:
  // measuring every field whenever one is shown made reading a long file quadratic. A text
  // that wraps needs fitWidth on one line and no less than fitWord (its longest word, which
  // a note cannot break).
  QString fitText;
  int fitWidth = -1;
  int fitWord = 0;
  bool fitExact = false;  // fitWidth measured, not estimated
  // The width the unit column needs for this field's unit, measured once (-1: not yet).
  int unitWidth = -1;
  // The height of a wrapping field's row at the column width it was measured for.
  int wrapWidth = -1;
  int wrapHeight = 0;
  bool queued = false;  // to be measured at the next fit
  // The widths the last fit counted (a field that was the widest and narrowed makes the next
  // fit count every field again).
  int countedWidth = 0, countedWord = 0, countedUnit = 0;
};

struct TIniFileEditForm::TMetrics {
  QFont font;
  int lineFrame = 0;    // a line edit: its frame and margins beside the text
  int wrapFrame = 0;    // a wrapping text field: the same
  int labelFrame = 0;   // a note
  int wrapLine = 0;     // a wrapping text field of one line: its height
  int labelLine = 0;    // a note of one line
  float ascii[128] = {};  // the advance of each ASCII character
  // No less than the width of a text of ASCII characters (pairs that kern come closer, none
  // moves apart); -1 for other text.
  int iAtLeastAsWide(std::string_view text) const {
    float sum = 0;
    for (const char c : text) {
      if (static_cast<unsigned char>(c) >= 128) return -1;
      sum += ascii[static_cast<unsigned char>(c)];
    }
    return static_cast<int>(std::ceil(sum)) + 1;
  }
  std::map<EType, int> rowHeight;  // the height a control of each kind asks of its row
  // Measures what does not fit on one line (made when first needed).
  std::unique_ptr<TWrapEdit> wrap;
  std::unique_ptr<QLabel> label;
};

struct TIniFileEditForm::TSection {
  std::string name, caption;
  QTreeWidgetItem* item = nullptr;
  bool pending = false;  // its item joins the tree when the update ends
  std::vector<std::unique_ptr<TField>> fields;
  // The fields by their keys, once there are more than a look-up compares one by one (most
  // sections of a header hold a key or two: an index each cost more than it saved).
  static constexpr size_t kKeysScanned = 8;
  std::unordered_map<std::string_view, TField*, QVMemIniFile::TNoCaseHash, QVMemIniFile::TNoCaseEqual> keys;
  // Template keys with "%d" stand for a family of numbered keys ("Typ%d": Typ0, Typ1, ...).
  struct TNumbered {
    std::string before, after, spec;
  };
  std::vector<TNumbered> numbered;
};

TIniFileEditForm::TIniFileEditForm(QWidget* owner) : QWidget(owner) {
  auto* l = new QVBoxLayout(this);
  l->setContentsMargins(0, 0, 0, 0);
  _pTree = new TEntryTree(this);
  _pTree->setColumnCount(3);
  _pTree->setHeaderLabels({QString::fromUtf8(TLanguage::TLanguageString("Eintrag", "Entry")),
                           QString::fromUtf8(TLanguage::TLanguageString("Wert", "Value")),
                           QString::fromUtf8(TLanguage::TLanguageString("Einheit", "Unit"))});
  _pTree->setSelectionMode(QAbstractItemView::ExtendedSelection);
  _pTree->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
  _pTree->header()->setStretchLastSection(false);
  _pTree->viewport()->installEventFilter(this);
  // A page of fields, not a table: its values wrap and it never scrolls sideways (the
  // form check holds it to that).
  _pTree->setProperty("qvNoSideways", true);
  static_cast<TEntryTree*>(_pTree)->rowsShown = [this] { _vMakeVisibleControls(); };
  static_cast<TEntryTree*>(_pTree)->farJump = [this] { _vReleaseControls(false); };
  static_cast<TEntryTree*>(_pTree)->nextField = [this](bool next) { return _bFocusNextField(next); };
  l->addWidget(_pTree);
  connect(_pTree, &QTreeWidget::itemSelectionChanged, this, [this] {
    if (_selectAnswer && !_bShowing) _selectAnswer();
  });
}

TIniFileEditForm::~TIniFileEditForm() {
  // A field that has the focus ends its entry as its window goes, after the fields' records
  // are gone: what the fields signal then reaches this editor no more.
  for (const auto& [control, field] : _controlFields) QObject::disconnect(control, nullptr, this, nullptr);
  static_cast<TEntryTree*>(_pTree)->rowsShown = nullptr;
  static_cast<TEntryTree*>(_pTree)->farJump = nullptr;
  static_cast<TEntryTree*>(_pTree)->nextField = nullptr;
  for (QTreeWidgetItem* item : _pendingTops) delete item;
}

struct TIniFileEditForm::TFieldItem : QTreeWidgetItem {
  static constexpr int kType = QTreeWidgetItem::UserType + 1;
  // Put into its section afterwards: the tree may look at a row while it takes it.
  // A field's row holds no rows: the tree lays it out without looking for any.
  explicit TFieldItem(TField* f) : QTreeWidgetItem(kType), field(f) {
    setFlags(flags() | Qt::ItemNeverHasChildren);
  }
  TField* const field;
};

TIniFileEditForm::TUpdate::TUpdate(TIniFileEditForm& form) : _form(form) { ++_form._iUpdates; }

TIniFileEditForm::TUpdate::~TUpdate() {
  if (--_form._iUpdates > 0) return;
  _form._vAttachPending();
  if (_form._bFitPending) _form._vRefit();
}

void TIniFileEditForm::vClear() {
  _bShowing = true;
  // The fields go before their items: the tree may lay itself out (and fit the columns)
  // while it deletes them.
  // Sections that have not joined the tree yet go with their rows.
  for (QTreeWidgetItem* item : _pendingTops) delete item;
  _pendingTops.clear();
  const auto gone = std::move(_sections);
  _sections.clear();
  _sectionIndex.clear();
  _controlFields.clear();
  _inSight.clear();
  _fit = TFit();
  _pTree->clear();
  _states.clear();  // answers stay bound: they name keys, not controls
  _bChange = false;
  _bShowing = false;
}

TIniFileEditForm::TSection* TIniFileEditForm::_pSection(std::string_view name) const {
  const auto it = _sectionIndex.find(name);
  return it == _sectionIndex.end() ? nullptr : it->second;
}

TIniFileEditForm::TField* TIniFileEditForm::_pField(const TSection& s, std::string_view key) {
  if (s.keys.empty()) {
    for (const auto& f : s.fields)
      if (sameName(f->key, key)) return f.get();
    return nullptr;
  }
  const auto it = s.keys.find(key);
  return it == s.keys.end() ? nullptr : it->second;
}

TIniFileEditForm::TField* TIniFileEditForm::_pField(std::string_view section, std::string_view key) const {
  const TSection* s = _pSection(section);
  return s ? _pField(*s, key) : nullptr;
}

TIniFileEditForm::TField* TIniFileEditForm::_pFieldOf(const QTreeWidgetItem* item) {
  return item && item->type() == TFieldItem::kType ? static_cast<const TFieldItem*>(item)->field : nullptr;
}

TIniFileEditForm::TField* TIniFileEditForm::_pFieldOf(const QObject* control) const {
  const auto it = _controlFields.find(control);
  return it == _controlFields.end() ? nullptr : it->second;
}

// Before a field's record goes: the indexes no longer lead to it.
void TIniFileEditForm::_vForgetField(TField& f) {
  if (f.control) _controlFields.erase(f.control);
  if (f.inSight) _inSight.erase(std::find(_inSight.begin(), _inSight.end(), &f));
  if (TSection* s = _pSection(f.section)) {
    const auto it = s->keys.find(f.key);
    if (it != s->keys.end() && it->second == &f) s->keys.erase(it);
  }
}

TIniFileEditForm::TSection& TIniFileEditForm::_rAddSection(const std::string& name, const std::string& caption) {
  if (TSection* s = _pSection(name)) {
    if (!caption.empty()) {
      s->caption = caption;
      _vRowsChange();
      s->item->setText(0, QString::fromStdString(pick(caption)));
    }
    return *s;
  }
  auto s = std::make_unique<TSection>();
  s->name = name;
  s->caption = caption;
  const QStringList text{QString::fromStdString(caption.empty() ? name : pick(caption))};
  if (_iUpdates > 0) {
    // Joins the tree with the others when the update ends (or something needs it there
    // before).
    s->item = new QTreeWidgetItem(text);
    s->pending = true;
    _pendingTops.push_back(s->item);
  } else {
    s->item = new QTreeWidgetItem(_pTree, text);
    s->item->setExpanded(true);
  }
  s->item->setData(0, Qt::UserRole, QString::fromStdString(name));
  _sectionIndex.emplace(s->name, s.get());
  _sections.push_back(std::move(s));
  return *_sections.back();
}

void TIniFileEditForm::_vAttachPending() {
  if (_pendingTops.empty()) return;
  const QList<QTreeWidgetItem*> items(_pendingTops.begin(), _pendingTops.end());
  _pendingTops.clear();
  const int first = _pTree->topLevelItemCount();
  if (_pTree->isVisible()) {
    _pTree->addTopLevelItems(items);  // a tree in sight lays out its rows after each one put in
  } else {
    // A tree finds a row's place among its siblings where it last found it, else by looking
    // from the last sibling back: items put in a few at a time and looked up at once are found
    // near the end, and later where they were found (measuring a long stretch of rows looked
    // each of many thousand sections up from the end, which took as long as all the rest).
    constexpr qsizetype kAtOnce = 64;
    for (qsizetype at = 0; at < items.size(); at += kAtOnce) {
      const QList<QTreeWidgetItem*> some = items.mid(at, kAtOnce);
      _pTree->addTopLevelItems(some);
      for (const QTreeWidgetItem* item : some) (void)_pTree->indexFromItem(item);
    }
  }
  // Expanded through their rows: an item put in among many looks for its own row among all.
  const QAbstractItemModel* model = _pTree->model();
  for (int i = 0; i < int(items.size()); ++i) _pTree->expand(model->index(first + i, 0));
  // A row is hidden in a tree only.
  for (auto it = _sections.rbegin(); it != _sections.rend() && (*it)->pending; ++it) {
    (*it)->pending = false;
    for (const auto& f : (*it)->fields) _vApplyAccess(*f);
  }
}

QTreeWidget* TIniFileEditForm::pGetTree() const {
  const_cast<TIniFileEditForm*>(this)->_vAttachPending();
  return _pTree;
}

// A key's field text: "type;caption(German|English);unit(x);readonly;level(n);default(v);min(x);max(x)".
TIniFileEditForm::TField& TIniFileEditForm::_rAddField(TSection& s, const std::string& key, const std::string& spec) {
  TField* f = _pField(s, key);
  if (!f) {
    // A field joins its section with its item: adding the item may lay the tree out, which
    // fits the columns over every field of the section.
    auto added = std::make_unique<TField>();
    added->section = s.name;
    added->key = key;
    added->item = new TFieldItem(added.get());
    added->item->setData(0, Qt::UserRole, QString::fromStdString(key));
    s.item->addChild(added->item);
    f = added.get();
    s.fields.push_back(std::move(added));
    if (!s.keys.empty())
      s.keys.emplace(f->key, f);
    else if (s.fields.size() > TSection::kKeysScanned)
      for (const auto& g : s.fields) s.keys.emplace(g->key, g.get());
  }
  const EType wasType = f->type;
  f->type = EType::String;
  f->caption.clear();
  f->unit.clear();
  f->readOnly = false;
  f->level = 0;
  f->min = -1e300;
  f->max = 1e300;
  std::string def;
  bool hasDefault = false;
  size_t pos = 0;
  bool first = true;
  while (pos <= spec.size()) {
    // a ';' inside brackets belongs to the argument
    size_t end = pos;
    int depth = 0;
    while (end < spec.size() && (spec[end] != ';' || depth > 0)) {
      if (spec[end] == '(') ++depth;
      if (spec[end] == ')' && depth > 0) --depth;
      ++end;
    }
    const std::string item = trim(spec.substr(pos, end - pos));
    pos = end + 1;
    if (item.empty()) continue;
    const size_t open = item.find('(');
    const std::string name = lowerName(trim(item.substr(0, open)));
    std::string arg;
    if (open != std::string::npos) {
      const size_t close = item.rfind(')');
      arg = item.substr(open + 1, (close == std::string::npos || close < open ? item.size() : close) - open - 1);
    }
    double num = 0;
    if (name == "string" || name == "text") f->type = EType::String;
    else if (name == "integer" || name == "int") f->type = EType::Integer;
    else if (name == "float" || name == "double") f->type = EType::Float;
    else if (name == "bool") f->type = EType::Bool;
    else if (name == "date") f->type = EType::Date;
    else if (name == "info") f->type = EType::Info;
    else if (name == "button") f->type = EType::Button;
    else if (name == "caption") f->caption = arg;
    else if (name == "unit") f->unit = arg;
    else if (name == "readonly") f->readOnly = true;
    else if (name == "level") f->level = parseNumber(arg, num) ? static_cast<int>(num) : 0;
    else if (name == "default") def = arg, hasDefault = true;
    else if (name == "digits" && parseNumber(arg, num) && num >= 1) f->digits = static_cast<int>(num);
    else if (name == "days") f->days = lowerName(trim(arg));
    else if (name == "min" && parseNumber(arg, num)) f->min = num;
    else if (name == "max" && parseNumber(arg, num)) f->max = num;
    else if (first) f->type = EType::String;  // an unknown type shows as text
    first = false;
  }
  f->buttonText.clear();
  _vRowsChange(f);
  f->item->setText(0, QString::fromStdString(f->caption.empty() ? key : pick(f->caption)));
  if (!f->unit.empty() || !f->item->text(2).isEmpty()) f->item->setText(2, QString::fromStdString(pick(f->unit)));
  if (hasDefault && f->value.empty()) f->value = def;
  // A control shown already takes the new description at once; others get theirs when their
  // row comes into sight. The row is as high as its control will want it meanwhile.
  if (f->control) _vMakeControl(*f);
  // A field of another kind counts towards another width: every field is counted again.
  if (f->type != wasType && (f->countedWidth > 0 || f->countedWord > 0)) {
    _fit.all = true;
    _fit.queue.clear();
  }
  f->fitWidth = f->wrapWidth = f->unitWidth = -1;
  _vSetRowHeight(*f, _rMetrics().rowHeight.at(f->type));
  _vApplyAccess(*f);
  _vRefit(f);
  return *f;
}

// The row asks for that height in the value column (the tree measures a row whenever its hint
// changes: only a new height is set).
void TIniFileEditForm::_vSetRowHeight(TField& f, int height) {
  if (height == f.wrapHeight && f.item->sizeHint(1).height() == height) return;
  _vRowsChange(&f);
  f.wrapHeight = height;
  f.item->setSizeHint(1, QSize(0, height));
}

// A tree finds where a row stands by adding up the heights of the rows between it and the
// rows in sight, measuring each row it has not measured since it last laid its rows out; it
// does so for every row whose text, hint or control changes while its rows are laid out (a
// row far below the sight took seconds in a file of many thousand rows, each such change
// again). While a layout of all rows is pending, it measures only the rows it shows, once;
// a row in sight is found at once (a layout of many thousand rows costs more).
void TIniFileEditForm::_vRowsChange(const TField* f) {
  if (f && f->inSight && _pTree->isVisible()) return;
  if (_pTree->topLevelItemCount() > 0) static_cast<TEntryTree*>(_pTree)->scheduleLayout();
}

QWidget* TIniFileEditForm::_pControl(TField& f) {
  if (!f.control) _vMakeControl(f);
  return f.control;
}

void TIniFileEditForm::_vMakeVisibleControls() {
  if (_bMakingControls || _sections.empty()) return;
  _bMakingControls = true;
  // The rows in sight first, then their controls (a control placed in the tree asks it to lay
  // out its rows again). Down the view a few pixels at a time: no row is as low, and finding
  // a row's neighbour in the tree can search all rows.
  std::vector<TField*> shown;
  for (TField* f : _inSight) f->inSight = false;
  _inSight.clear();
  const int bottom = _pTree->viewport()->height();
  const QTreeWidgetItem* last = nullptr;
  for (int y = 0; y < bottom; y += 4) {
    QTreeWidgetItem* it = _pTree->itemAt(QPoint(0, y));
    if (!it) break;
    if (it == last) continue;
    last = it;
    TField* f = _pFieldOf(it);
    if (!f) continue;
    f->inSight = true;
    _inSight.push_back(f);
    if (!f->control) shown.push_back(f);
  }
  if (_controlFields.size() > _inSight.size() - shown.size()) _vReleaseControls(true);
  if (!shown.empty()) {
    const TUpdate update(*this);  // the rows made are measured again together
    for (TField* f : shown) _vMakeControl(*f);
  }
  _bMakingControls = false;
}

// The controls of rows out of sight go (all but those in sight when keepInSight), but for one
// being edited and those a host asked for: the tree places every control whenever it lays out
// its rows, and finds the place of each by measuring the rows between it and the sight.
void TIniFileEditForm::_vReleaseControls(bool keepInSight) {
  const QWidget* focus = QApplication::focusWidget();
  std::vector<TField*> gone;
  for (const auto& [control, f] : _controlFields)
    if (!f->pinned && !(keepInSight && f->inSight) && f != _pHeld &&
        !(focus && (f->control == focus || f->control->isAncestorOf(focus))))
      gone.push_back(f);
  for (TField* f : gone) _vReleaseControl(*f);
}

void TIniFileEditForm::_vReleaseControl(TField& f) {
  if (!f.control) return;
  const QPointer<QWidget> c = f.control;
  _controlFields.erase(c.data());
  f.control = nullptr;
  QObject::disconnect(c, nullptr, this, nullptr);
  c->hide();
  _pTree->removeItemWidget(f.item, 1);
  if (c) c->deleteLater();
}

bool TIniFileEditForm::_bFocusNextField(bool next) {
  const QWidget* focus = QApplication::focusWidget();
  TField* from = nullptr;
  for (const QWidget* w = focus; w && w != _pTree && !from; w = w->parentWidget()) from = _pFieldOf(w);
  if (!from) return false;
  for (QTreeWidgetItem* it = next ? _pTree->itemBelow(from->item) : _pTree->itemAbove(from->item); it;
       it = next ? _pTree->itemBelow(it) : _pTree->itemAbove(it)) {
    TField* f = _pFieldOf(it);
    if (!f || f->hidden) continue;
    // Made out of sight, the control stays until it has the focus.
    const QScopedValueRollback<TField*> hold(_pHeld, f);
    QWidget* c = _pControl(*f);
    if (!c->isEnabled() || !(c->focusPolicy() & Qt::TabFocus)) continue;
    _pTree->scrollToItem(it);
    c->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
  }
  return false;
}

void TIniFileEditForm::_vMakeControl(TField& f) {
  _vAttachPending();  // a control is placed on a row of the tree
  _vReleaseControl(f);
  QWidget* c = nullptr;
  switch (f.type) {
    case EType::Integer:
    case EType::Float: {
      auto* e = new TDoubleEdit;
      e->SetIntegerMode(f.type == EType::Integer);
      e->SetBounds(f.min, f.max);
      e->SetStellenzahlAnzeige(f.digits);
      connect(e, &QAbstractSpinBox::editingFinished, this, [this, e] { _vEditEnded(e); });
      c = e;
      break;
    }
    case EType::Bool: {
      auto* b = new QCheckBox;
      connect(b, &QCheckBox::clicked, this, [this, b] {
        TField* fld = _pFieldOf(b);
        if (!fld) return;
        _vSetValue(*fld, b->isChecked() ? "1" : "0", true);
        if (auto it = _answers.find(lowerName(fld->section + "\n" + fld->key)); it != _answers.end()) it->second(b);
      });
      c = b;
      break;
    }
    case EType::Info: {
      auto* l = new QLabel;
      l->setWordWrap(true);
      c = l;
      break;
    }
    case EType::String: {
      auto* e = new TWrapEdit;
      connect(e, &TWrapEdit::editingFinished, this, [this, e] { _vEditEnded(e); });
      // The row grows with the lines the text wraps to while it is typed, not only once shown.
      connect(e, &QPlainTextEdit::textChanged, this, [this, e] {
        if (!_bShowing) _vRefit(_pFieldOf(e));
      });
      c = e;
      break;
    }
    case EType::Button: {
      auto* b = new QPushButton(QString::fromStdString(!f.buttonText.empty() ? f.buttonText
                                                       : f.caption.empty()    ? f.key
                                                                              : pick(f.caption)));
      connect(b, &QPushButton::clicked, this, [this, b] {
        TField* fld = _pFieldOf(b);
        if (!fld) return;
        if (auto it = _answers.find(lowerName(fld->section + "\n" + fld->key)); it != _answers.end()) it->second(b);
      });
      c = b;
      break;
    }
    default: {
      auto* e = new QLineEdit;
      connect(e, &QLineEdit::editingFinished, this, [this, e] { _vEditEnded(e); });
      c = e;
      break;
    }
  }
  f.control = c;
  _controlFields.emplace(c, &f);
  _vRowsChange(&f);
  _pTree->setItemWidget(f.item, 1, c);
  f.wrapWidth = -1;
  _vShowValue(f);
  _vApplyAccess(f);
}

// The editor takes the value first, so an answer sees it whether or not it asks bOnEditExit.
void TIniFileEditForm::_vEditEnded(QWidget* control) {
  TField* f = _pFieldOf(control);
  if (!f) return;
  bOnEditExit(control);
  if (auto it = _answers.find(lowerName(f->section + "\n" + f->key)); it != _answers.end()) it->second(control);
}

QString TIniFileEditForm::_qsShownText(const TField& f) const {
  double v = 0;
  // A day number (days from 1899-12-30) is shown as a date or a time of day.
  if (f.type == EType::Info && !f.days.empty() && parseNumber(f.value, v))
    return QString::fromStdString(f.days == "time" ? vcl::sTimeToStr(v - std::floor(v)) : vcl::sDateToStr(v));
  return QString::fromStdString(bLongValue(f.value) ? longValueShown(f.value) : screenText(f.key, f.value));
}

void TIniFileEditForm::_vShowValue(TField& f) {
  f.fitWidth = -1;
  if (!f.control) {
    _vRefit(&f);
    return;
  }
  _bShowing = true;
  double v = 0;
  // A text that is no single number (a version, a list "1.5 2.5", "HIT 70.5 W") is shown as
  // stored: its points are no decimal signs of the screen.
  if (qobject_cast<QLabel*>(f.control) || qobject_cast<TWrapEdit*>(f.control) ||
      (qobject_cast<QLineEdit*>(f.control) && f.type != EType::Integer && f.type != EType::Float))
    f.control->setProperty("qvNoDecimal", bIsVersionKey(f.key) || !parseNumber(f.value, v));
  if (auto* e = qobject_cast<TDoubleEdit*>(f.control)) {
    const QSignalBlocker block(e);
    e->SetValue(parseNumber(f.value, v) ? v : 0.0);
  } else if (auto* b = qobject_cast<QCheckBox*>(f.control)) {
    b->setChecked(parseNumber(f.value, v) ? v != 0 : sameName(trim(f.value), "true"));
  } else if (auto* l = qobject_cast<QLabel*>(f.control)) {
    l->setText(_qsShownText(f));
  } else if (auto* w = qobject_cast<TWrapEdit*>(f.control)) {
    w->setText(_qsShownText(f));
  } else if (auto* e = qobject_cast<QLineEdit*>(f.control)) {
    e->setText(_qsShownText(f));
  }
  _vApplyAccess(f);  // a value too long to edit locks its field
  _bShowing = false;
  _vRefit(&f);
}

void TIniFileEditForm::_vRefit(TField* changed) {
  if (changed && !changed->queued && !_fit.all) {
    changed->queued = true;
    _fit.queue.push_back(changed);
  }
  // A hidden tree is fitted when it is shown: finding the entries' width lays out every row.
  if (_iUpdates > 0 || !_pTree->isVisible()) _bFitPending = true;
  else _vFitValueColumn();
}

bool TIniFileEditForm::eventFilter(QObject* watched, QEvent* event) {
  // Shown, the view may have taken another width before its resize comes (a scroll bar).
  if (watched == _pTree->viewport() &&
      (event->type() == QEvent::Resize ||
       (event->type() == QEvent::Show && (_bFitPending || _fit.viewport != _pTree->viewport()->width()))))
    _vFitValueColumn();
  return QWidget::eventFilter(watched, event);
}

// Another font or style measures every text anew.
void TIniFileEditForm::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() != QEvent::FontChange && event->type() != QEvent::StyleChange) return;
  _pMetrics.reset();
  for (const auto& s : _sections)
    for (const auto& f : s->fields) {
      f->fitWidth = f->wrapWidth = f->unitWidth = -1;
      _vSetRowHeight(*f, _rMetrics().rowHeight.at(f->type));
    }
  _fit.all = true;
  _fit.queue.clear();
  _vRefit();
}

// Controls of each kind, made once in the tree (whose font and style they take) and measured.
const TIniFileEditForm::TMetrics& TIniFileEditForm::_rMetrics() {
  if (_pMetrics) return *_pMetrics;
  auto m = std::make_unique<TMetrics>();
  QWidget* in = _pTree->viewport();
  m->font = in->font();
  const QFontMetrics fm(m->font);
  const QFontMetricsF fmf(m->font);
  for (int c = 0; c < 128; ++c) m->ascii[c] = float(fmf.horizontalAdvance(QChar(c)));
  QLineEdit line(in);
  m->lineFrame = line.sizeHint().width() - 17 * fm.horizontalAdvance(QLatin1Char('x')) + 4;
  m->wrap = std::make_unique<TWrapEdit>(in);
  m->wrap->hide();
  m->wrapFrame = m->wrap->iOneLineWidth() - fm.horizontalAdvance(m->wrap->text());
  m->wrapLine = m->wrap->iHeightForWidth(QWIDGETSIZE_MAX);
  m->label = std::make_unique<QLabel>(in);
  m->label->hide();
  m->label->setWordWrap(true);
  m->labelFrame = 2 * (m->label->frameWidth() + m->label->margin()) + 4;
  m->label->setText(QStringLiteral("x"));
  m->labelLine = std::max(m->label->heightForWidth(QWIDGETSIZE_MAX / 2), 0);
  // A row is as high as its control's size hint asks (within the control's bounds).
  auto height = [](const QWidget& w) {
    return std::clamp(w.sizeHint().height(), w.minimumHeight(), w.maximumHeight());
  };
  TDoubleEdit number(in);
  QCheckBox box(in);
  QPushButton button(QStringLiteral("x"), in);
  m->rowHeight = {{EType::Integer, height(number)}, {EType::Float, height(number)}, {EType::Bool, height(box)},
                  {EType::Button, height(button)},  {EType::Date, height(line)},    {EType::String, m->wrapLine},
                  {EType::Info, m->labelLine}};
  _pMetrics = std::move(m);
  return *_pMetrics;
}

// The widths a field's text needs: on one line (fitWidth) and its longest word (fitWord, a
// note's, which cannot break). A field with a control is measured on it, one without with
// the font its control would have. Measuring a text with the font costs as much as laying it
// out: a field without a control whose text is surely no wider than bound keeps a width it is
// surely no wider than (it neither makes the column wider nor, being narrower than the
// column, wraps).
void TIniFileEditForm::_vMeasure(TField& f, int bound) {
  const auto* e = qobject_cast<const QLineEdit*>(f.control);
  const auto* w = qobject_cast<const TWrapEdit*>(f.control);
  const auto* l = qobject_cast<const QLabel*>(f.control);
  const TMetrics& m = _rMetrics();
  if (e || w || l) {
    const QString text = e ? e->text() : w ? w->text() : l->text();
    if (f.fitWidth >= 0 && f.fitExact && text == f.fitText) return;
    f.fitText = text;
    f.fitExact = true;
    f.wrapWidth = -1;
    f.fitWord = 0;
    if (e) {
      // The field's own frame and margins, as its size hint counts them for 17 characters.
      const QFontMetrics fm(e->font());
      const int frame = e->sizeHint().width() - 17 * fm.horizontalAdvance(QLatin1Char('x'));
      f.fitWidth = fm.horizontalAdvance(text) + frame + 4;
    } else if (w) {
      f.fitWidth = w->iOneLineWidth();
    } else {
      const QFontMetrics fm(l->font());
      const int frame = 2 * (l->frameWidth() + l->margin()) + 4;
      f.fitWidth = fm.size(0, text).width() + frame;
      static const QRegularExpression spaces(QStringLiteral("\\s+"));
      for (const QString& word : text.split(spaces, Qt::SkipEmptyParts))
        f.fitWord = std::max(f.fitWord, fm.horizontalAdvance(word) + frame);
    }
    return;
  }
  if (f.fitWidth >= 0 && (f.fitExact || f.fitWidth <= bound)) return;
  f.fitText.clear();
  f.wrapWidth = -1;
  f.fitWord = 0;
  const QFontMetrics fm(m.font);
  if (f.type == EType::Info) {
    const QString text = _qsShownText(f);
    f.fitWidth = fm.size(0, text).width() + m.labelFrame;
    f.fitExact = true;
    static const QRegularExpression spaces(QStringLiteral("\\s+"));
    for (const QString& word : text.split(spaces, Qt::SkipEmptyParts))
      f.fitWord = std::max(f.fitWord, fm.horizontalAdvance(word) + m.labelFrame);
    return;
  }
  const int frame = f.type == EType::String ? m.wrapFrame : m.lineFrame;
  const std::string shown = bLongValue(f.value) ? longValueShown(f.value) : screenText(f.key, f.value);
  const int atLeast = m.iAtLeastAsWide(shown);
  f.fitExact = atLeast < 0 || atLeast + frame > bound;
  f.fitWidth = f.fitExact ? fm.horizontalAdvance(QString::fromStdString(shown)) + frame : atLeast + frame;
}

// The value column fits the widest value that stands on one line (a date) and otherwise takes
// half the room beside the entries; a text or note longer than the room beside the entries and
// the units wraps onto more lines, its row as high as they need, so the page never scrolls
// sideways to show a value whole. A word of a note that cannot break widens the column.
void TIniFileEditForm::_vFitValueColumn() {
  _bFitPending = false;
  QHeaderView* h = _pTree->header();
  h->setSectionResizeMode(1, QHeaderView::Interactive);
  // The units keep the room their widest text needs, as the view lays it out: in fractions of
  // a pixel ("cd/klm" of 40.19 px in a room of 40 showed as "cd/k…").
  const QFontMetricsF fm(_pTree->font());
  const int pad = 2 * (_pTree->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, _pTree) + 1);
  // Measures a field and widens the fit to it. Measured again alone, a field that was the
  // widest and narrowed asks for every field to be measured again (false).
  auto take = [&](TField& f, bool alone) {
    const int wide = f.countedWidth, word = f.countedWord, unit = f.countedUnit;
    f.queued = false;
    if (f.type == EType::Date || f.type == EType::String || f.type == EType::Info)
      _vMeasure(f, f.type == EType::Date ? _fit.oneLine : _fit.wrapped);
    if (!f.unit.empty() && f.unitWidth < 0) f.unitWidth = int(std::ceil(fm.horizontalAdvance(f.item->text(2)))) + pad;
    auto narrowed = [&](int before, int now, int widest) { return alone && before > 0 && before == widest && now < before; };
    if (f.type == EType::Date) {
      if (narrowed(wide, f.fitWidth, _fit.oneLine)) return false;
      _fit.oneLine = std::max(_fit.oneLine, f.fitWidth);
    } else if (f.type == EType::String || f.type == EType::Info) {
      if (narrowed(wide, f.fitWidth, _fit.wrapped) || narrowed(word, f.fitWord, _fit.oneLine)) return false;
      _fit.wrapped = std::max(_fit.wrapped, f.fitWidth);
      _fit.oneLine = std::max(_fit.oneLine, f.fitWord);
    }
    if (!f.unit.empty()) {
      if (narrowed(unit, f.unitWidth, _fit.units)) return false;
      _fit.units = std::max(_fit.units, f.unitWidth);
    }
    f.countedWidth = f.type == EType::Date || f.type == EType::String || f.type == EType::Info ? f.fitWidth : 0;
    f.countedWord = f.fitWord;
    f.countedUnit = f.unit.empty() ? 0 : f.unitWidth;
    return true;
  };
  std::vector<TField*> queue = std::move(_fit.queue);
  _fit.queue.clear();
  if (!_fit.all)
    for (TField* f : queue)
      if (!take(*f, true)) {
        _fit.all = true;
        break;
      }
  const bool all = _fit.all;
  if (all) {
    _fit.oneLine = _fit.wrapped = _fit.units = 0;
    for (const auto& s : _sections)
      for (const auto& f : s->fields) take(*f, false);
    _fit.all = false;
  }
  // The entries' width first: finding it may lay the rows out and show a scroll bar.
  const int entries = h->sectionSize(0);
  _fit.viewport = _pTree->viewport()->width();
  const int beside = _fit.viewport - entries;
  const int half = beside / 2;
  const int units = std::max(h->sectionSizeHint(2), _fit.units);
  const int room = std::max(half, beside - units);
  const int width = std::max({half, _fit.oneLine, std::min(_fit.wrapped, room)});
  if (h->sectionSize(1) != width) h->resizeSection(1, width);
  // The units take the rest (a stretched last column keeps at least the width it had first).
  const int rest = std::max(units, beside - width);
  if (h->sectionSize(2) != rest) h->resizeSection(2, rest);
  // Each wrapping value's row as high as its lines at that width (the view keeps the row
  // heights it measured before): every row when the width changed, else those measured again.
  const TMetrics& m = _rMetrics();
  auto fitRow = [&](TField& f) {
    if ((f.type != EType::String && f.type != EType::Info) || f.wrapWidth == width) return;
    f.wrapWidth = width;
    const bool note = f.type == EType::Info;
    auto* w = qobject_cast<TWrapEdit*>(f.control);
    auto* l = qobject_cast<QLabel*>(f.control);
    int height = note ? m.labelLine : m.wrapLine;
    if (w || l || f.fitWidth > width) {
      // Laid out at that width: by its control, else (a text longer than a line) by one made
      // for measuring.
      if (!w && !l) {
        if (note) m.label->setText(_qsShownText(f));
        else m.wrap->setText(_qsShownText(f));
      }
      height = note ? std::max((l ? l : m.label.get())->heightForWidth(width), 0)
                    : (w ? w : m.wrap.get())->iHeightForWidth(width);
    }
    // A note's own size hint lays it out at a width of its choosing; the row takes this one.
    if (l) l->setMaximumHeight(height > 0 ? height : QWIDGETSIZE_MAX);
    _vSetRowHeight(f, height);
  };
  if (all || width != _fit.width) {
    for (const auto& s : _sections)
      for (const auto& f : s->fields) fitRow(*f);
  } else {
    for (TField* f : queue) fitRow(*f);
  }
  _fit.width = width;
}

void TIniFileEditForm::_vSetValue(TField& f, const std::string& value, bool byUser) {
  if (byUser && f.value != value) _bChange = true;
  f.value = value;
}

void TIniFileEditForm::_vTemplateKey(TSection& s, const std::string& key, const std::string& spec) {
  const size_t at = key.find("%d");
  if (at == std::string::npos) {
    _rAddField(s, key, spec);
    return;
  }
  for (auto& n : s.numbered)
    if (sameName(n.before, key.substr(0, at)) && sameName(n.after, key.substr(at + 2))) {
      n.spec = spec;
      return;
    }
  s.numbered.push_back({key.substr(0, at), key.substr(at + 2), spec});
}

TIniFileEditForm::TField& TIniFileEditForm::_rAddDataField(TSection& s, const std::string& key) {
  // A numbered key of a family the template describes takes its description, the caption
  // counting from 1 as users count ("Typ0": "Typ der Lampe 1").
  for (const auto& n : s.numbered) {
    if (key.size() <= n.before.size() + n.after.size()) continue;
    const std::string digits = key.substr(n.before.size(), key.size() - n.before.size() - n.after.size());
    if (!sameName(key.substr(0, n.before.size()), n.before) || !sameName(key.substr(key.size() - n.after.size()), n.after) ||
        digits.empty() || digits.size() > 6 || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
      continue;
    std::string spec = n.spec;
    const std::string number = std::to_string(std::stoi(digits) + 1);
    for (size_t at = spec.find("%d"); at != std::string::npos; at = spec.find("%d", at + number.size()))
      spec.replace(at, 2, number);
    TField& f = _rAddField(s, key, spec);
    f.fromTemplate = false;
    return f;
  }
  TField& f = _rAddField(s, key, "string");
  f.fromTemplate = false;
  return f;
}

void TIniFileEditForm::_vTemplateSections(const QVIniFile& t, const std::string& listSection) {
  std::vector<std::string> names;
  t.vReadSection(listSection, names);
  for (const std::string& s : names) {
    TSection& sec = _rAddSection(s, t.sReadString(listSection, s, ""));
    std::vector<std::string> keys;
    t.vReadSection(s, keys);
    for (const std::string& k : keys) _vTemplateKey(sec, k, t.sReadString(s, k, ""));
  }
}

void TIniFileEditForm::vReadTemplate(const QVIniFile& templ, const std::string& listSection,
                                     const QVIniFile* userTemplate) {
  const TUpdate update(*this);
  _bShowing = true;
  _vTemplateSections(templ, listSection);
  if (userTemplate) {
    // A user template without a list of its own names its sections directly.
    if (userTemplate->bSectionExists(listSection)) {
      _vTemplateSections(*userTemplate, listSection);
    } else {
      std::vector<std::string> sections;
      userTemplate->vReadSections(sections);
      for (const std::string& s : sections) {
        TSection& sec = _rAddSection(s, "");
        std::vector<std::string> keys;
        userTemplate->vReadSection(s, keys);
        for (const std::string& k : keys) _vTemplateKey(sec, k, userTemplate->sReadString(s, k, ""));
      }
    }
  }
  _bShowing = false;
  _vApplyAccess();
}

void TIniFileEditForm::vRefreshSection(const QVIniFile& ini, const std::string& section) {
  TSection* s = _pSection(section);
  if (!s) return;
  const TUpdate update(*this);
  std::vector<std::string> keys;
  ini.vReadSection(section, keys);
  // A key the data no longer hold (a lamp the count dropped) is no longer shown, unless the
  // template names it.
  std::vector<std::string> gone;
  for (const auto& f : s->fields)
    if (!f->fromTemplate && !ini.bValueExists(section, f->key)) gone.push_back(f->key);
  for (const std::string& k : gone) vDeleteEntry(section, k);
  for (const std::string& k : keys) {
    TField* f = _pField(section, k);
    if (!f) f = &_rAddDataField(*s, k);
    if (f->type == EType::Button) continue;
    f->value = ini.sReadString(section, k, "");
    _vShowValue(*f);
  }
}

void TIniFileEditForm::vReadIni(const QVIniFile& ini) {
  const TUpdate update(*this);
  for (const auto& s : _sections) vRefreshSection(ini, s->name);
}

void TIniFileEditForm::vWriteIni(QVIniFile& ini) const {
  for (const auto& s : _sections)
    for (const auto& f : s->fields) {
      if (f->type == EType::Button || f->type == EType::Info) continue;
      // An empty field of a key the data lacks adds nothing: a file saved without edits keeps
      // the keys it had.
      if (f->value.empty() && !ini.bValueExists(s->name, f->key)) continue;
      ini.vWriteString(s->name, f->key, f->value);
    }
}

bool TIniFileEditForm::bSectionExists(const std::string& section) const { return _pSection(section) != nullptr; }

bool TIniFileEditForm::bEntryExists(const std::string& section, const std::string& key) const {
  return _pField(section, key) != nullptr;
}

std::string TIniFileEditForm::sReadString(const std::string& section, const std::string& key,
                                          const std::string& def) const {
  const TField* f = _pField(section, key);
  return f ? f->value : def;
}

double TIniFileEditForm::dReadFloat(const std::string& section, const std::string& key, double def) const {
  const TField* f = _pField(section, key);
  double v;
  return (f && parseNumber(f->value, v)) ? v : def;
}

int TIniFileEditForm::iReadInteger(const std::string& section, const std::string& key, int def) const {
  const TField* f = _pField(section, key);
  double v;
  return (f && parseNumber(f->value, v) && std::fabs(v) < 2147483648.0) ? static_cast<int>(std::lround(v)) : def;
}

bool TIniFileEditForm::bReadBool(const std::string& section, const std::string& key, bool def) const {
  const TField* f = _pField(section, key);
  if (!f) return def;
  double v;
  if (parseNumber(f->value, v)) return v != 0;
  if (sameName(trim(f->value), "true")) return true;
  if (sameName(trim(f->value), "false")) return false;
  return def;
}

void TIniFileEditForm::vWriteString(const std::string& section, const std::string& key, const std::string& value) {
  TField* f = _pField(section, key);
  if (!f) f = &_rAddDataField(_rAddSection(section, ""), key);
  f->value = value;
  _vShowValue(*f);
}

void TIniFileEditForm::vWriteFloat(const std::string& section, const std::string& key, double value) {
  vWriteString(section, key, numberText(value));
}

void TIniFileEditForm::vWriteInteger(const std::string& section, const std::string& key, int value) {
  vWriteString(section, key, std::to_string(value));
}

void TIniFileEditForm::vWriteBool(const std::string& section, const std::string& key, bool value) {
  vWriteString(section, key, value ? "1" : "0");
}

void TIniFileEditForm::vDeleteSection(const std::string& section) {
  TSection* s = _pSection(section);
  if (!s) return;
  _vAttachPending();
  const auto it = std::find_if(_sections.begin(), _sections.end(), [&](const auto& p) { return p.get() == s; });
  _bShowing = true;
  for (const auto& f : s->fields) _vForgetField(*f);
  _sectionIndex.erase(s->name);
  const std::unique_ptr<TSection> gone = std::move(*it);  // out of the list before its items go
  _sections.erase(it);
  delete gone->item;
  _bShowing = false;
  // Measured again at the next fit.
  _fit.all = true;
  _fit.queue.clear();
}

void TIniFileEditForm::vDeleteEntry(const std::string& section, const std::string& key) {
  TField* f = _pField(section, key);
  if (!f) return;
  _vAttachPending();
  TSection& s = *_pSection(section);
  const auto it = std::find_if(s.fields.begin(), s.fields.end(), [&](const auto& p) { return p.get() == f; });
  _bShowing = true;
  _vForgetField(*f);
  const std::unique_ptr<TField> gone = std::move(*it);
  s.fields.erase(it);
  delete gone->item;
  _bShowing = false;
  // Measured again at the next fit.
  _fit.all = true;
  _fit.queue.clear();
}

void TIniFileEditForm::vSetControlAnswer(const std::string& section, const std::string& key, THandler handler) {
  _answers[lowerName(section + "\n" + key)] = std::move(handler);
}

bool TIniFileEditForm::bOnEditExit(QObject* sender) {
  TField* f = _pFieldOf(sender);
  if (!f || _bReadOnly || f->readOnly || bLongValue(f->value)) return false;
  if (auto* e = qobject_cast<TDoubleEdit*>(sender)) {
    const std::string v = f->type == EType::Integer ? std::to_string(static_cast<long long>(std::llround(e->Value())))
                                                    : numberText(e->Value());
    double old = 0;
    // an unchanged number keeps the text it was read with
    if (!(parseNumber(f->value, old) && old == e->Value())) _vSetValue(*f, v, true);
    return true;
  }
  auto* line = qobject_cast<QLineEdit*>(sender);
  auto* wrap = qobject_cast<TWrapEdit*>(sender);
  if (line || wrap) {
    // Text left as it was shown keeps the value it was read with ("0.850" shown "0,850").
    const std::string typed = (line ? line->text() : wrap->text()).toStdString();
    if (typed != screenText(f->key, f->value)) _vSetValue(*f, storedText(f->key, typed), true);
    return true;
  }
  return false;
}

QWidget* TIniFileEditForm::pGetControl(const std::string& section, const std::string& key) const {
  TField* f = _pField(section, key);
  if (!f) return nullptr;
  f->pinned = true;
  return const_cast<TIniFileEditForm*>(this)->_pControl(*f);
}

void TIniFileEditForm::vSetButtonText(const std::string& section, const std::string& key, const std::string& text) {
  TField* f = _pField(section, key);
  if (!f || f->type != EType::Button) return;
  f->buttonText = text;
  if (auto* button = qobject_cast<QPushButton*>(f->control)) button->setText(QString::fromStdString(text));
  _vRowsChange(f);
  f->item->setText(0, QString::fromStdString(text));
}

void TIniFileEditForm::_vApplyAccess() {
  for (const auto& s : _sections)
    for (const auto& f : s->fields) _vApplyAccess(*f);
}

void TIniFileEditForm::_vApplyAccess(TField& f) {
  const bool hide = f.level > _iLevel;
  if (f.item->treeWidget() && f.hidden != hide) {
    f.item->setHidden(hide);
    f.hidden = hide;
  }
  if (!f.control) return;
  const bool locked = _bReadOnly || f.readOnly || bLongValue(f.value);
  if (auto* e = qobject_cast<TDoubleEdit*>(f.control)) e->SetNoEdit(locked);
  else if (auto* e = qobject_cast<QLineEdit*>(f.control)) e->setReadOnly(locked);
  else if (auto* w = qobject_cast<TWrapEdit*>(f.control)) w->setReadOnly(locked);
  else if (auto* b = qobject_cast<QCheckBox*>(f.control)) b->setEnabled(!locked);
  else if (auto* b = qobject_cast<QPushButton*>(f.control)) b->setEnabled(!f.readOnly);
}

void TIniFileEditForm::vSetReadOnly(bool on) {
  _bReadOnly = on;
  _vApplyAccess();
}

void TIniFileEditForm::vSetOperationMode(int level) {
  _iLevel = level;
  _vApplyAccess();
}

void TIniFileEditForm::vSetControlState(const std::string& section, const std::string& key, int state) {
  _states[lowerName(section + "\n" + key)] = state;
}

int TIniFileEditForm::iGetControlState(const std::string& section, const std::string& key) const {
  auto it = _states.find(lowerName(section + "\n" + key));
  return it == _states.end() ? 0 : it->second;
}

bool TIniFileEditForm::bGetEntriesSeleted(std::vector<std::string>& sections, std::vector<std::string>& keys) const {
  sections.clear();
  keys.clear();
  for (const auto& s : _sections) {
    if (s->item->isSelected()) {
      sections.push_back(s->name);
      keys.emplace_back();
      continue;  // the whole section: its keys go with it
    }
    for (const auto& f : s->fields)
      if (f->item->isSelected() && !f->hidden) {
        sections.push_back(s->name);
        keys.push_back(f->key);
      }
  }
  return !sections.empty();
}

int TIniFileEditForm::iGetEntriesSeletedState() const {
  std::vector<std::string> s, k;
  if (!bGetEntriesSeleted(s, k)) return _bReadOnly ? kReadOnly : 0;
  int state = kSelected;
  if (std::find(k.begin(), k.end(), std::string()) != k.end()) state |= kSectionSelected;
  if (_bReadOnly) state |= kReadOnly;
  return state;
}

std::vector<std::string> TIniFileEditForm::vsGetSections() const {
  std::vector<std::string> v;
  for (const auto& s : _sections) v.push_back(s->name);
  return v;
}

std::vector<std::string> TIniFileEditForm::vsGetKeys(const std::string& section) const {
  std::vector<std::string> v;
  if (const TSection* s = _pSection(section))
    for (const auto& f : s->fields) v.push_back(f->key);
  return v;
}

#include "moc_TIniFileEditForm.cpp"
