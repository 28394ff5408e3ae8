#include "TIniFileEditForm.h"

#include <QCheckBox>
#include <QEvent>
#include <QFontMetricsF>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <charconv>
#include <cmath>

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
class TEntryTree : public QTreeWidget {
 public:
  using QTreeWidget::QTreeWidget;
  void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override {
    const int sideways = horizontalScrollBar()->value();
    QTreeWidget::scrollTo(index, hint);
    horizontalScrollBar()->setValue(sideways);
  }
};

char lowerChar(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string lowerName(std::string s) {
  for (char& c : s) c = lowerChar(c);
  return s;
}

// Compared without copies: every field added looks its name up among the section's fields.
bool sameName(const std::string& a, const std::string& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](char x, char y) { return lowerChar(x) == lowerChar(y); });
}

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

}  // namespace

struct TIniFileEditForm::TField {
  std::string section, key;
  EType type = EType::String;
  std::string caption, unit, value, spec;
  bool readOnly = false;
  bool fromTemplate = true;
  int level = 0;
  int digits = 10;   // significant digits a number field shows
  std::string days;  // "date" or "time": a day number shown as such
  double min = -1e300, max = 1e300;
  QTreeWidgetItem* item = nullptr;
  QWidget* control = nullptr;
  // The width the value column needs for this field's text, measured when the text changes:
  // measuring every field whenever one is shown made reading a long file quadratic. A text
  // that wraps needs fitWidth on one line and no less than fitWord (its longest word, which
  // a note cannot break).
  QString fitText;
  int fitWidth = -1;
  int fitWord = 0;
  // The width the unit column needs for this field's unit, measured once (-1: not yet).
  int unitWidth = -1;
  // The height of a wrapping field's row at the column width it was measured for.
  int wrapWidth = -1;
  int wrapHeight = 0;
};

struct TIniFileEditForm::TSection {
  std::string name, caption;
  QTreeWidgetItem* item = nullptr;
  std::vector<std::unique_ptr<TField>> fields;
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
  l->addWidget(_pTree);
  connect(_pTree, &QTreeWidget::itemSelectionChanged, this, [this] {
    if (_selectAnswer && !_bShowing) _selectAnswer();
  });
}

TIniFileEditForm::~TIniFileEditForm() {
  // A field that has the focus ends its entry as its window goes, after the fields' records
  // are gone: what the fields signal then reaches this editor no more.
  for (const auto& s : _sections)
    for (const auto& f : s->fields)
      if (f->control) QObject::disconnect(f->control, nullptr, this, nullptr);
}

TIniFileEditForm::TUpdate::TUpdate(TIniFileEditForm& form) : _form(form) { ++_form._iUpdates; }

TIniFileEditForm::TUpdate::~TUpdate() {
  if (--_form._iUpdates == 0 && _form._bFitPending) _form._vFitValueColumn();
}

void TIniFileEditForm::vClear() {
  _bShowing = true;
  // The fields go before their items: the tree may lay itself out (and fit the columns)
  // while it deletes them.
  const auto gone = std::move(_sections);
  _sections.clear();
  _pTree->clear();
  _states.clear();  // answers stay bound: they name keys, not controls
  _bChange = false;
  _bShowing = false;
}

TIniFileEditForm::TSection* TIniFileEditForm::_pSection(const std::string& name) const {
  for (const auto& s : _sections)
    if (sameName(s->name, name)) return s.get();
  return nullptr;
}

TIniFileEditForm::TField* TIniFileEditForm::_pField(const std::string& section, const std::string& key) const {
  TSection* s = _pSection(section);
  if (!s) return nullptr;
  for (const auto& f : s->fields)
    if (sameName(f->key, key)) return f.get();
  return nullptr;
}

TIniFileEditForm::TField* TIniFileEditForm::_pFieldOf(QObject* control) const {
  for (const auto& s : _sections)
    for (const auto& f : s->fields)
      if (f->control && f->control == control) return f.get();
  return nullptr;
}

TIniFileEditForm::TSection& TIniFileEditForm::_rAddSection(const std::string& name, const std::string& caption) {
  if (TSection* s = _pSection(name)) {
    if (!caption.empty()) {
      s->caption = caption;
      s->item->setText(0, QString::fromStdString(pick(caption)));
    }
    return *s;
  }
  auto s = std::make_unique<TSection>();
  s->name = name;
  s->caption = caption;
  s->item = new QTreeWidgetItem(_pTree, {QString::fromStdString(caption.empty() ? name : pick(caption))});
  s->item->setData(0, Qt::UserRole, QString::fromStdString(name));
  s->item->setExpanded(true);
  _sections.push_back(std::move(s));
  return *_sections.back();
}

// A key's field text: "type;caption(German|English);unit(x);readonly;level(n);default(v);min(x);max(x)".
TIniFileEditForm::TField& TIniFileEditForm::_rAddField(TSection& s, const std::string& key, const std::string& spec) {
  TField* f = _pField(s.name, key);
  if (!f) {
    // A field joins its section with its item: adding the item may lay the tree out, which
    // fits the columns over every field of the section.
    auto added = std::make_unique<TField>();
    added->section = s.name;
    added->key = key;
    added->item = new QTreeWidgetItem(s.item);
    added->item->setData(0, Qt::UserRole, QString::fromStdString(key));
    s.fields.push_back(std::move(added));
    f = s.fields.back().get();
  }
  f->spec = spec;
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
  f->item->setText(0, QString::fromStdString(f->caption.empty() ? key : pick(f->caption)));
  f->item->setText(2, QString::fromStdString(pick(f->unit)));
  if (hasDefault && f->value.empty()) f->value = def;
  _vMakeControl(*f);
  return *f;
}

void TIniFileEditForm::_vMakeControl(TField& f) {
  if (f.control) {
    _pTree->removeItemWidget(f.item, 1);
    f.control = nullptr;
  }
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
      connect(e, &QPlainTextEdit::textChanged, this, [this] {
        if (!_bShowing) _vRefit();
      });
      c = e;
      break;
    }
    case EType::Button: {
      auto* b = new QPushButton(QString::fromStdString(f.caption.empty() ? f.key : pick(f.caption)));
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
  _pTree->setItemWidget(f.item, 1, c);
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

void TIniFileEditForm::_vShowValue(TField& f) {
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
    // A day number (days from 1899-12-30) is shown as a date or a time of day.
    std::string text = screenText(f.key, f.value);
    if (!f.days.empty() && parseNumber(f.value, v))
      text = f.days == "time" ? vcl::sTimeToStr(v - std::floor(v)) : vcl::sDateToStr(v);
    l->setText(QString::fromStdString(text));
  } else if (auto* w = qobject_cast<TWrapEdit*>(f.control)) {
    w->setText(QString::fromStdString(screenText(f.key, f.value)));
  } else if (auto* e = qobject_cast<QLineEdit*>(f.control)) {
    e->setText(QString::fromStdString(screenText(f.key, f.value)));
  }
  _bShowing = false;
  _vRefit();
}

void TIniFileEditForm::_vRefit() {
  if (_iUpdates > 0) _bFitPending = true;
  else _vFitValueColumn();
}

bool TIniFileEditForm::eventFilter(QObject* watched, QEvent* event) {
  if (watched == _pTree->viewport() && event->type() == QEvent::Resize) _vFitValueColumn();
  return QWidget::eventFilter(watched, event);
}

// Another font or style measures every text anew.
void TIniFileEditForm::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() != QEvent::FontChange && event->type() != QEvent::StyleChange) return;
  for (const auto& s : _sections)
    for (const auto& f : s->fields) f->fitWidth = f->wrapWidth = f->unitWidth = -1;
  _vFitValueColumn();
}

// The value column fits the widest value that stands on one line (a date) and otherwise takes
// half the room beside the entries; a text or note longer than the room beside the entries and
// the units wraps onto more lines, its row as high as they need, so the page never scrolls
// sideways to show a value whole. A word of a note that cannot break widens the column.
void TIniFileEditForm::_vFitValueColumn() {
  _bFitPending = false;
  int oneLine = 0, wrapped = 0;
  for (const auto& s : _sections)
    for (const auto& f : s->fields) {
      const auto* e = qobject_cast<const QLineEdit*>(f->control);
      const auto* w = qobject_cast<const TWrapEdit*>(f->control);
      const auto* l = qobject_cast<const QLabel*>(f->control);
      if (!e && !w && !l) continue;
      const QString text = e ? e->text() : w ? w->text() : l->text();
      if (f->fitWidth < 0 || text != f->fitText) {
        f->fitText = text;
        f->wrapWidth = -1;
        f->fitWord = 0;
        if (e) {
          // The field's own frame and margins, as its size hint counts them for 17 characters.
          const QFontMetrics fm(e->font());
          const int frame = e->sizeHint().width() - 17 * fm.horizontalAdvance(QLatin1Char('x'));
          f->fitWidth = fm.horizontalAdvance(text) + frame + 4;
        } else if (w) {
          f->fitWidth = w->iOneLineWidth();
        } else {
          const QFontMetrics fm(l->font());
          const int frame = 2 * (l->frameWidth() + l->margin()) + 4;
          f->fitWidth = fm.size(0, text).width() + frame;
          static const QRegularExpression spaces(QStringLiteral("\\s+"));
          for (const QString& word : text.split(spaces, Qt::SkipEmptyParts))
            f->fitWord = std::max(f->fitWord, fm.horizontalAdvance(word) + frame);
        }
      }
      if (e) {
        oneLine = std::max(oneLine, f->fitWidth);
      } else {
        wrapped = std::max(wrapped, f->fitWidth);
        oneLine = std::max(oneLine, f->fitWord);
      }
    }
  QHeaderView* h = _pTree->header();
  h->setSectionResizeMode(1, QHeaderView::Interactive);
  const int beside = _pTree->viewport()->width() - h->sectionSize(0);
  const int half = beside / 2;
  // The units keep the room their widest text needs, as the view lays it out: in fractions of
  // a pixel ("cd/klm" of 40.19 px in a room of 40 showed as "cd/k…").
  const QFontMetricsF fm(_pTree->font());
  const int pad = 2 * (_pTree->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, _pTree) + 1);
  int units = h->sectionSizeHint(2);
  for (const auto& s : _sections)
    for (const auto& f : s->fields) {
      if (f->unit.empty()) continue;
      if (f->unitWidth < 0) f->unitWidth = int(std::ceil(fm.horizontalAdvance(f->item->text(2)))) + pad;
      units = std::max(units, f->unitWidth);
    }
  const int room = std::max(half, beside - units);
  const int width = std::max({half, oneLine, std::min(wrapped, room)});
  if (h->sectionSize(1) != width) h->resizeSection(1, width);
  // The units take the rest (a stretched last column keeps at least the width it had first).
  const int rest = std::max(units, beside - width);
  if (h->sectionSize(2) != rest) h->resizeSection(2, rest);
  // Each wrapping value's row as high as its lines at that width (the view keeps the row
  // heights it measured before).
  for (const auto& s : _sections)
    for (const auto& f : s->fields) {
      const auto* w = qobject_cast<const TWrapEdit*>(f->control);
      auto* l = qobject_cast<QLabel*>(f->control);
      if ((!w && !l) || f->wrapWidth == width) continue;
      f->wrapWidth = width;
      const int height = w ? w->iHeightForWidth(width) : std::max(l->heightForWidth(width), 0);
      // A note's own size hint lays it out at a width of its choosing; the row takes this one.
      if (l) l->setMaximumHeight(height > 0 ? height : QWIDGETSIZE_MAX);
      if (height == f->wrapHeight && f->item->sizeHint(1).height() == height) continue;
      f->wrapHeight = height;
      f->item->setSizeHint(1, QSize(width, height));
    }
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
    if (!f->fromTemplate && std::none_of(keys.begin(), keys.end(), [&](const std::string& k) { return sameName(k, f->key); }))
      gone.push_back(f->key);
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
  for (auto it = _sections.begin(); it != _sections.end(); ++it)
    if (sameName((*it)->name, section)) {
      _bShowing = true;
      const std::unique_ptr<TSection> gone = std::move(*it);  // out of the list before its items go
      _sections.erase(it);
      delete gone->item;
      _bShowing = false;
      return;
    }
}

void TIniFileEditForm::vDeleteEntry(const std::string& section, const std::string& key) {
  TSection* s = _pSection(section);
  if (!s) return;
  for (auto it = s->fields.begin(); it != s->fields.end(); ++it)
    if (sameName((*it)->key, key)) {
      _bShowing = true;
      const std::unique_ptr<TField> gone = std::move(*it);
      s->fields.erase(it);
      delete gone->item;
      _bShowing = false;
      return;
    }
}

void TIniFileEditForm::vSetControlAnswer(const std::string& section, const std::string& key, THandler handler) {
  _answers[lowerName(section + "\n" + key)] = std::move(handler);
}

bool TIniFileEditForm::bOnEditExit(QObject* sender) {
  TField* f = _pFieldOf(sender);
  if (!f || _bReadOnly || f->readOnly) return false;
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
  const TField* f = _pField(section, key);
  return f ? f->control : nullptr;
}

void TIniFileEditForm::vSetButtonText(const std::string& section, const std::string& key, const std::string& text) {
  TField* f = _pField(section, key);
  auto* button = f ? qobject_cast<QPushButton*>(f->control) : nullptr;
  if (!button) return;
  button->setText(QString::fromStdString(text));
  f->item->setText(0, QString::fromStdString(text));
}

void TIniFileEditForm::_vApplyAccess() {
  for (const auto& s : _sections)
    for (const auto& f : s->fields) _vApplyAccess(*f);
}

void TIniFileEditForm::_vApplyAccess(TField& f) {
  f.item->setHidden(f.level > _iLevel);
  if (!f.control) return;
  const bool locked = _bReadOnly || f.readOnly;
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
      if (f->item->isSelected() && !f->item->isHidden()) {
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
