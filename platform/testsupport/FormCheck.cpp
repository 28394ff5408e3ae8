#include "FormCheck.h"
#include "TestScreens.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QFont>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHeaderView>
#include <QImage>
#include <QPainter>
#include <QPointer>
#include <QTest>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRect>
#include <QScreen>
#include <QScrollBar>
#include <QScrollArea>
#include <QLayout>
#include <QRegularExpression>
#include <QStyle>
#include <QStyleFactory>
#include <QStyleOption>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTextDocument>
#include <QTextLayout>
#include <QToolButton>
#include <QTreeView>
#include <QWheelEvent>
#include <QtTest/qtestspontaneevent.h>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <sstream>

#include "TLanguage.h"
#include "TProgramInfo.h"

namespace qvtest {
namespace {

// ---- reporting ----

std::string sStd(const QString& s) { return s.toStdString(); }

// A text field for one value that wraps it at its width and grows to its lines instead of
// scrolling (a memo scrolls).
bool bIsWrappingField(const QPlainTextEdit* p) {
  return p->verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOff && p->hasHeightForWidth();
}

// "Class path/of/objects" of a widget inside the form.
std::string sWidgetName(const QWidget* w, const QWidget* form) {
  QStringList names;
  for (const QWidget* p = w; p && p != form; p = p->parentWidget()) {
    QString n = p->objectName();
    if (n.isEmpty() || n.startsWith(QLatin1String("qt_"))) n = QString::fromLatin1(p->metaObject()->className());
    names.prepend(n);
  }
  return std::string(w->metaObject()->className()) + " " + sStd(names.join(QLatin1Char('/')));
}

std::string sSize(const QSize& s) { return std::to_string(s.width()) + "x" + std::to_string(s.height()); }

// The text as one line for the report.
std::string sShown(QString text) {
  text.replace(QLatin1Char('\n'), QLatin1String("\\n"));
  return sStd(text);
}

// A text rectangle of a widget (in the widget's coordinates) that must lie inside every
// parent up to the window, and whether it takes part in the overlap check.
struct TPlaced {
  const QWidget* pWidget;
  QRect rect;
  std::string sText;
  bool bControl;  // a control or a label's text, which must not lie on another
};

class TChecker {
 public:
  explicit TChecker(QWidget& form) : mForm(form) {}

  std::vector<TTextMisfit> run() {
    vWalk(&mForm);
    vCheckPlacement();
    return mMisfits;
  }

 private:
  void vMisfit(const QWidget* w, const QString& text, const std::string& problem) {
    mMisfits.push_back({sWidgetName(w, &mForm), sShown(text), problem});
  }
  void vNeeds(const QWidget* w, const QString& text, const QSize& need, const QSize& room) {
    if (need.width() > room.width() || need.height() > room.height())
      vMisfit(w, text, "needs " + sSize(need) + " px, has " + sSize(room));
  }
  void vPlace(const QWidget* w, const QRect& r, const QString& text, bool control = true) {
    mPlaced.push_back({w, r, sShown(text), control});
  }

  void vWalk(QWidget* w) {
    if (!w->isVisible()) return;
    vCheckWidget(w);
    for (QObject* o : w->children()) {
      auto* child = qobject_cast<QWidget*>(o);
      if (child && !child->isWindow()) vWalk(child);
    }
  }

  void vCheckWidget(QWidget* w) {
    if (auto* l = qobject_cast<QLabel*>(w)) return vLabel(l);
    if (auto* b = qobject_cast<QCheckBox*>(w)) return vIndicatorButton(b, QStyle::CT_CheckBox);
    if (auto* b = qobject_cast<QRadioButton*>(w)) return vIndicatorButton(b, QStyle::CT_RadioButton);
    if (auto* b = qobject_cast<QPushButton*>(w)) return vPushButton(b);
    if (auto* b = qobject_cast<QToolButton*>(w)) return vToolButton(b);
    if (auto* g = qobject_cast<QGroupBox*>(w)) return vGroupBox(g);
    if (auto* e = qobject_cast<QLineEdit*>(w)) return vLineEdit(e);
    if (auto* c = qobject_cast<QComboBox*>(w)) return vComboBox(c);
    if (auto* t = qobject_cast<QTabBar*>(w)) return vTabBar(t);
    if (auto* h = qobject_cast<QHeaderView*>(w)) return vHeader(h);
    if (auto* v = qobject_cast<QAbstractItemView*>(w)) return vItemView(v);
    if (auto* p = qobject_cast<QProgressBar*>(w)) return vProgressBar(p);
    if (auto* m = qobject_cast<QMenuBar*>(w)) return vMenuBar(m);
    if (auto* s = qobject_cast<QAbstractSpinBox*>(w)) vPlace(s, s->rect(), s->text());
    if (auto* p = qobject_cast<QPlainTextEdit*>(w); p && bIsWrappingField(p)) vWrappingField(p);
  }

  // A text field that wraps its value (no scroll bar of its own) shows every line of it.
  void vWrappingField(QPlainTextEdit* p) {
    const QString text = p->toPlainText();
    vNeeds(p, text, QSize(p->width(), p->heightForWidth(p->width())), p->size());
    vPlace(p, p->rect(), text);
  }

  // ---- labels ----

  void vLabel(QLabel* l) {
    const QString text = l->text();
    if (text.isEmpty() || !l->pixmap().isNull() || l->movie()) return;
    const QFontMetrics fm(l->font());
    const bool rich = l->textFormat() == Qt::RichText ||
                      (l->textFormat() == Qt::AutoText && Qt::mightBeRichText(text));
    const QRect cr = l->contentsRect().adjusted(l->margin(), l->margin(), -l->margin(), -l->margin());
    QSize textSize;
    if (l->wordWrap()) {
      // Wrapped text: no line wider than the label (a word too long to break, at a space or
      // where a path's slash allows), all lines within the height.
      const QString plain = rich ? sPlain(text) : text;
      const int widest = szWrapped(plain, l->font(), cr.width()).width();
      const int height = l->heightForWidth(l->width());
      vNeeds(l, text, QSize(widest + (l->width() - cr.width()), height), l->size());
      textSize = QSize(std::min(widest, cr.width()), std::min(height, l->height()));
    } else {
      // The label's own size hint is its text with margins, frame and indent.
      const QSize need = l->sizeHint();
      QSize room = l->size();
      if (need.height() > room.height() && !rich && !text.contains(QLatin1Char('\n'))) {
        // Lower than its line, a label may still show all ink of its glyphs (a "−" in a
        // small box): only ink outside the label is lost.
        const QRect line = QStyle::alignedRect(l->layoutDirection(), l->alignment(), QSize(1, fm.height()), cr);
        const QRect ink = fm.tightBoundingRect(text).translated(0, line.top() + fm.ascent());
        if (ink.top() >= 0 && ink.bottom() < l->height()) room.setHeight(need.height());
      }
      vNeeds(l, text, need, room);
      textSize = need - (l->size() - cr.size());
    }
    const QRect r = QStyle::alignedRect(l->layoutDirection(), l->alignment(), textSize, cr);
    vPlace(l, r, text);
  }

  // `text` wrapped into `width` where a line may break (at a space, after a path's slash):
  // its widest line (wider than `width` where a word cannot break) and the lines' height.
  static QSize szWrapped(const QString& text, const QFont& font, int width) {
    int widest = 0;
    qreal y = 0;
    for (const QString& paragraph : text.split(QLatin1Char('\n'))) {
      QTextLayout layout(paragraph, font);
      QTextOption option;
      option.setWrapMode(QTextOption::WordWrap);
      layout.setTextOption(option);
      layout.beginLayout();
      for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        widest = std::max(widest, static_cast<int>(std::ceil(line.naturalTextWidth())));
        y += line.height();
      }
      layout.endLayout();
    }
    return QSize(widest, static_cast<int>(std::ceil(y)));
  }

  static QString sPlain(const QString& html) {
    QTextDocument d;
    d.setHtml(html);
    return d.toPlainText();
  }

  // ---- buttons ----

  // The size the style asks for around a text (and icon) of a button.
  static QSize sTextWithIcon(const QAbstractButton* b) {
    const QFontMetrics fm(b->font());
    QSize s = fm.size(Qt::TextShowMnemonic, b->text());
    if (!b->icon().isNull()) {
      s.rwidth() += b->iconSize().width() + 4;
      s.setHeight(std::max(s.height(), b->iconSize().height()));
    }
    return s;
  }

  void vIndicatorButton(QAbstractButton* b, QStyle::ContentsType type) {
    if (b->text().isEmpty()) return vPlace(b, b->rect(), b->text());
    QStyleOptionButton opt;
    opt.initFrom(b);
    opt.text = b->text();
    opt.icon = b->icon();
    opt.iconSize = b->iconSize();
    const QSize text = sTextWithIcon(b);
    QSize need = b->style()->sizeFromContents(type, &opt, text, b);
    // In height the text and the indicator must fit; the style's margins around them may go.
    const QStyle::PixelMetric indicator =
        type == QStyle::CT_CheckBox ? QStyle::PM_IndicatorHeight : QStyle::PM_ExclusiveIndicatorHeight;
    need.setHeight(std::max(text.height(), b->style()->pixelMetric(indicator, &opt, b)));
    vNeeds(b, b->text(), need, b->size());
    vPlace(b, QRect(QPoint(0, 0), need.boundedTo(b->size())), b->text());
  }

  void vPushButton(QPushButton* b) {
    QStyleOptionButton opt;
    opt.initFrom(b);
    opt.icon = b->icon();
    opt.iconSize = b->iconSize();
    if (b->isDefault()) opt.features |= QStyleOptionButton::DefaultButton;
    if (b->autoDefault()) opt.features |= QStyleOptionButton::AutoDefaultButton;
    if (b->isFlat()) opt.features |= QStyleOptionButton::Flat;
    QSize contents = sTextWithIcon(b);
    if (b->menu()) {
      opt.features |= QStyleOptionButton::HasMenu;
      contents.rwidth() += b->style()->pixelMetric(QStyle::PM_MenuButtonIndicator, &opt, b);
    }
    // Asked without the text: a style's least width of text buttons is no room the text needs.
    QSize need = b->style()->sizeFromContents(QStyle::CT_PushButton, &opt, contents, b);
    // In height the text within the button's frame.
    need.setHeight(contents.height() + 2 * b->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &opt, b));
    if (!b->text().isEmpty()) vNeeds(b, b->text(), need, b->size());
    vPlace(b, b->rect(), b->text());
  }

  void vToolButton(QToolButton* b) {
    if (b->text().isEmpty() || b->toolButtonStyle() == Qt::ToolButtonIconOnly ||
        (b->toolButtonStyle() == Qt::ToolButtonFollowStyle && !b->icon().isNull()) || b->autoRaise()) {
      return;
    }
    vNeeds(b, b->text(), b->sizeHint(), b->size());
    vPlace(b, b->rect(), b->text());
  }

  void vGroupBox(QGroupBox* g) {
    if (g->title().isEmpty()) return;
    QStyleOptionGroupBox opt;
    opt.initFrom(g);
    opt.text = g->title();
    opt.lineWidth = 1;
    opt.midLineWidth = 0;
    opt.textAlignment = Qt::Alignment(g->alignment());
    opt.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
    if (g->isCheckable()) opt.subControls |= QStyle::SC_GroupBoxCheckBox;
    if (g->isFlat()) opt.features |= QStyleOptionFrame::Flat;
    const QFontMetrics fm(g->font());
    // The style places the title from its own width; it must end inside the box.
    QRect title = g->style()->subControlRect(QStyle::CC_GroupBox, &opt, QStyle::SC_GroupBoxLabel, g);
    const int textWidth = fm.size(Qt::TextShowMnemonic, g->title()).width();
    if (title.width() < textWidth) title.setWidth(textWidth);
    if (g->isCheckable())
      title = title.united(g->style()->subControlRect(QStyle::CC_GroupBox, &opt, QStyle::SC_GroupBoxCheckBox, g));
    if (!g->rect().contains(title))
      vMisfit(g, g->title(), "title needs " + sSize(title.size()) + " px from x " + std::to_string(title.x()) +
                                 ", the box is " + sSize(g->size()));
    vPlace(g, title.intersected(g->rect()), g->title());
  }

  // ---- fields ----

  void vLineEdit(QLineEdit* e) {
    QString text = e->displayText();
    if (text.isEmpty() && !e->hasFocus()) text = e->placeholderText();
    auto* owner = e->parentWidget();
    const bool part = qobject_cast<QAbstractSpinBox*>(owner) || qobject_cast<QComboBox*>(owner);
    if (!part) vPlace(e, e->rect(), text);
    // A path is as long as the user's folders; its field shows the end, the file's name.
    if (text.isEmpty() || text.startsWith(QLatin1Char('/'))) return;
    QStyleOptionFrame opt;
    opt.initFrom(e);
    opt.rect = e->rect();
    opt.lineWidth = e->hasFrame() ? e->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &opt, e) : 0;
    opt.midLineWidth = 0;
    opt.state |= QStyle::State_Sunken;
    if (e->isReadOnly()) opt.state |= QStyle::State_ReadOnly;
    QRect r = e->style()->subElementRect(QStyle::SE_LineEditContents, &opt, e);
    r = r.marginsRemoved(e->textMargins());
    // QLineEdit keeps 2 px each side and scrolls once text, one pixel and the cursor pass that.
    const QFontMetrics fm(e->font());
    const int cursor = e->style()->pixelMetric(QStyle::PM_TextCursorWidth, &opt, e);
    const QSize need(fm.horizontalAdvance(text) + 1 + cursor, fm.height());
    vNeeds(e, text, need, QSize(r.width() - 4, r.height()));
  }

  void vComboBox(QComboBox* c) {
    vPlace(c, c->rect(), c->currentText());
    if (c->isEditable()) return;  // its line edit is measured
    QStyleOptionComboBox opt;
    opt.initFrom(c);
    opt.editable = false;
    opt.frame = c->hasFrame();
    opt.iconSize = c->iconSize();
    const QFontMetrics fm(c->font());
    const int height = std::max(fm.height(), 14) + 2;
    // Every item, not only the current one: each is shown in the field once chosen.
    for (int i = 0; i < c->count(); ++i) {
      const QString text = c->itemText(i);
      if (text.isEmpty()) continue;
      opt.currentText = text;
      opt.currentIcon = c->itemIcon(i);
      const int icon = opt.currentIcon.isNull() ? 0 : c->iconSize().width() + 4;
      const QSize need = c->style()->sizeFromContents(
          QStyle::CT_ComboBox, &opt, QSize(fm.boundingRect(text).width() + icon, height), c);
      if (need.width() > c->width() || need.height() > c->height()) {
        vMisfit(c, text,
                "item " + std::to_string(i) + " needs " + sSize(need) + " px, has " + sSize(c->size()));
      }
    }
  }

  void vProgressBar(QProgressBar* p) {
    if (!p->isTextVisible() || p->text().isEmpty()) return;
    QStyleOptionProgressBar opt;
    opt.initFrom(p);
    opt.text = p->text();
    opt.textVisible = true;
    opt.minimum = p->minimum();
    opt.maximum = p->maximum();
    opt.progress = p->value();
    const QRect r = p->style()->subElementRect(QStyle::SE_ProgressBarLabel, &opt, p);
    const QFontMetrics fm(p->font());
    vNeeds(p, p->text(), fm.size(0, p->text()), r.size());
  }

  // ---- tabs, headers, cells, menus ----

  void vTabBar(QTabBar* bar) {
    const QFontMetrics fm(bar->font());
    for (int i = 0; i < bar->count(); ++i) {
      if (!bar->isTabVisible(i)) continue;
      const QString text = bar->tabText(i);
      QStyleOptionTab opt;
      opt.initFrom(bar);
      opt.shape = bar->shape();
      opt.rect = bar->tabRect(i);
      opt.text = text;
      opt.icon = bar->tabIcon(i);
      opt.iconSize = bar->iconSize();
      opt.documentMode = bar->documentMode();
      if (i == bar->currentIndex()) opt.state |= QStyle::State_Selected;
      if (QWidget* left = bar->tabButton(i, QTabBar::LeftSide)) opt.leftButtonSize = left->size();
      if (QWidget* right = bar->tabButton(i, QTabBar::RightSide)) opt.rightButtonSize = right->size();
      const std::string what = "tab " + std::to_string(i) + ": " + sShown(text);
      if (!bar->rect().contains(opt.rect)) {
        mMisfits.push_back({sWidgetName(bar, &mForm), what, "lies outside the tab bar (scrolled away)"});
        continue;
      }
      if (text.isEmpty()) continue;
      const QRect room = bar->style()->subElementRect(QStyle::SE_TabBarTabText, &opt, bar);
      const QSize need = fm.size(Qt::TextShowMnemonic, text);
      if (need.width() > room.width() || need.height() > room.height()) {
        mMisfits.push_back({sWidgetName(bar, &mForm), what,
                            "elided: needs " + sSize(need) + " px, has " + sSize(room.size())});
      }
    }
  }

  void vHeader(QHeaderView* h) {
    QAbstractItemModel* model = h->model();
    if (!model) return;
    const int count = h->orientation() == Qt::Horizontal ? model->columnCount(h->rootIndex())
                                                          : model->rowCount(h->rootIndex());
    for (int section = 0; section < count; ++section) {
      if (h->isSectionHidden(section) || h->sectionSize(section) <= 0) continue;
      const QString text = model->headerData(section, h->orientation(), Qt::DisplayRole).toString();
      if (text.isEmpty()) continue;
      QStyleOptionHeader opt;
      opt.initFrom(h);
      opt.section = section;
      opt.orientation = h->orientation();
      opt.text = text;
      const QVariant font = model->headerData(section, h->orientation(), Qt::FontRole);
      opt.fontMetrics = QFontMetrics(font.canConvert<QFont>() ? font.value<QFont>() : h->font());
      const QVariant icon = model->headerData(section, h->orientation(), Qt::DecorationRole);
      opt.icon = icon.value<QIcon>();
      if (h->isSortIndicatorShown() && h->sortIndicatorSection() == section)
        opt.sortIndicator = QStyleOptionHeader::SortDown;
      const QSize need = h->style()->sizeFromContents(QStyle::CT_HeaderSection, &opt, QSize(), h);
      const QSize room = h->orientation() == Qt::Horizontal ? QSize(h->sectionSize(section), h->height())
                                                             : QSize(h->width(), h->sectionSize(section));
      if (need.width() > room.width() || need.height() > room.height()) {
        mMisfits.push_back({sWidgetName(h, &mForm), "section " + std::to_string(section) + ": " + sShown(text),
                            "needs " + sSize(need) + " px, has " + sSize(room)});
      }
    }
  }

  static bool bWraps(const QAbstractItemView* v) {
    if (auto* t = qobject_cast<const QTableView*>(v)) return t->wordWrap();
    if (auto* t = qobject_cast<const QTreeView*>(v)) return t->wordWrap();
    if (auto* l = qobject_cast<const QListView*>(v)) return l->wordWrap();
    return false;
  }

  // Wrapped at word boundaries into `width`: does every line fit, and all lines the height?
  static bool bFitsWrapped(const QString& text, const QFont& font, int width, int height) {
    const QSize wrapped = szWrapped(text, font, width);
    return wrapped.width() <= width && wrapped.height() <= height;
  }

  void vItemView(QAbstractItemView* v) {
    if (auto* list = qobject_cast<QListView*>(v); list && list->viewMode() == QListView::IconMode) return;
    QAbstractItemModel* model = v->model();
    if (!model) return;
    const bool wraps = bWraps(v);
    auto* tree = qobject_cast<QTreeView*>(v);
    auto* table = qobject_cast<QTableView*>(v);
    std::function<void(const QModelIndex&)> walk = [&](const QModelIndex& parent) {
      const int rows = model->rowCount(parent);
      const int columns = model->columnCount(parent);
      for (int row = 0; row < rows; ++row) {
        if (table && table->isRowHidden(row)) continue;
        if (tree && tree->isRowHidden(row, parent)) continue;
        for (int column = 0; column < columns; ++column) {
          if (table && table->isColumnHidden(column)) continue;
          if (tree && tree->isColumnHidden(column)) continue;
          const QModelIndex index = model->index(row, column, parent);
          const QString text = model->data(index, Qt::DisplayRole).toString();
          if (text.isEmpty() || v->indexWidget(index)) continue;
          const QRect room = v->visualRect(index);
          if (room.width() <= 0) continue;
          const QSize need = v->sizeHintForIndex(index);
          if (need.width() <= room.width() && need.height() <= room.height()) continue;
          if (wraps && need.width() > room.width()) {
            const QVariant f = model->data(index, Qt::FontRole);
            const QFont font = f.canConvert<QFont>() ? f.value<QFont>() : v->font();
            const int extra = need.width() - QFontMetrics(font).horizontalAdvance(text);
            if (bFitsWrapped(text, font, room.width() - extra, room.height())) continue;
          }
          mMisfits.push_back({sWidgetName(v, &mForm),
                              "cell " + std::to_string(row) + "," + std::to_string(column) + ": " + sShown(text),
                              "needs " + sSize(need) + " px, has " + sSize(room.size())});
        }
        if (tree && columns > 0) {
          const QModelIndex first = model->index(row, 0, parent);
          if (model->hasChildren(first) && tree->isExpanded(first)) walk(first);
        }
      }
    };
    walk(v->rootIndex());
  }

  void vMenuBar(QMenuBar* m) {
    for (QAction* a : m->actions()) {
      if (!a->isVisible() || a->isSeparator()) continue;
      const QRect r = m->actionGeometry(a);
      if (r.isEmpty() || !m->rect().contains(r))
        vMisfit(m, a->text(), "menu entry outside the menu bar (behind its extension)");
    }
  }

  // ---- placement: cut by a parent, lying on each other ----

  // Whether the rectangle stays inside every parent up to the form; contents of a scroll
  // area's viewport may scroll and are not cut.
  const QWidget* pCutBy(const QWidget* w, QRect r) const {
    for (const QWidget* p = w; p != &mForm && !p->isWindow(); p = p->parentWidget()) {
      const QWidget* parent = p->parentWidget();
      if (!parent) break;
      r.translate(p->pos());
      if (auto* area = qobject_cast<const QAbstractScrollArea*>(parent->parentWidget());
          area && area->viewport() == parent) {
        return nullptr;
      }
      if (!parent->rect().contains(r)) return parent;
    }
    return nullptr;
  }

  static bool bAncestor(const QWidget* a, const QWidget* b) {
    for (const QWidget* p = b->parentWidget(); p; p = p->parentWidget())
      if (p == a) return true;
    return false;
  }

  // The scroll area whose contents the widget belongs to, if any.
  static const QWidget* pScrolledIn(const QWidget* w) {
    for (const QWidget* p = w->parentWidget(); p; p = p->parentWidget()) {
      auto* area = qobject_cast<const QAbstractScrollArea*>(p->parentWidget());
      if (area && area->viewport() == p) return p;
    }
    return nullptr;
  }

  void vCheckPlacement() {
    struct TBox {
      const TPlaced* p;
      QRect inForm;
      const QWidget* scroll;
    };
    std::vector<TBox> boxes;
    for (const TPlaced& p : mPlaced) {
      if (p.rect.isEmpty()) continue;
      if (const QWidget* by = pCutBy(p.pWidget, p.rect)) {
        mMisfits.push_back({sWidgetName(p.pWidget, &mForm), p.sText,
                            "cut by " + sWidgetName(by, &mForm) + " (" + sSize(p.rect.size()) + " px at " +
                                std::to_string(p.pWidget->mapTo(by, p.rect.topLeft()).x()) + "," +
                                std::to_string(p.pWidget->mapTo(by, p.rect.topLeft()).y()) + " in " +
                                sSize(by->size()) + ")"});
      }
      if (p.bControl)
        boxes.push_back({&p, QRect(p.pWidget->mapTo(&mForm, p.rect.topLeft()), p.rect.size()),
                         pScrolledIn(p.pWidget)});
    }
    for (size_t i = 0; i < boxes.size(); ++i) {
      for (size_t j = i + 1; j < boxes.size(); ++j) {
        const TBox& a = boxes[i];
        const TBox& b = boxes[j];
        if (a.scroll != b.scroll) continue;
        if (bAncestor(a.p->pWidget, b.p->pWidget) || bAncestor(b.p->pWidget, a.p->pWidget)) continue;
        const QRect both = a.inForm.intersected(b.inForm);
        if (both.width() < 2 || both.height() < 2) continue;
        mMisfits.push_back({sWidgetName(a.p->pWidget, &mForm), a.p->sText,
                            "lies on " + sWidgetName(b.p->pWidget, &mForm) + " \"" + b.p->sText + "\" (" +
                                sSize(both.size()) + " px)"});
      }
    }
  }

  QWidget& mForm;
  std::vector<TTextMisfit> mMisfits;
  std::vector<TPlaced> mPlaced;
};

}  // namespace

std::vector<TTextMisfit> vFindTextMisfits(QWidget& form) { return TChecker(form).run(); }

namespace {

// --- one language per screen -----------------------------------------------------------------

// Words that belong to one of the two languages only, as the forms use them: a caption,
// menu or button text of the other language on a screen is a text nobody translated.
const QRegularExpression& rGermanWords() {
  static const QRegularExpression re(
      QString::fromUtf8("[äöüÄÖÜß]|\\b(Datei|Dateien|Fehler|Speichern|Abbrechen|Beenden|Hilfe|Ansicht|Ansichten|"
                        "Bearbeiten|Einstellungen|Zwischenablage|Berechnung|beendet|und|der|die|das|mit|nicht|von|"
                        "Lichtstrom|Leistung|Nummer|Typ|Strahlendaten|Strahlen|spektrale|Ergebnis|Messung|Lampe|"
                        "Kamera|Drehen|Verschieben|Neu|Auftrag|Wert|Einheit|Eintrag|Ordner|Bild|Ebene|Fenster|"
                        "Schreiben|Lesen|Berechnen|Anzeigen|Suchen|Dateiname|Dateityp|Zielgeometrie|Strahldaten|Zusatzdaten)\\b"));
  return re;
}

const QRegularExpression& rEnglishWords() {
  static const QRegularExpression re(
      "\\b(the|and|of|with|File|Files|Open|Save|Cancel|Close|Error|Views|View|Settings|Help|Edit|Look in|"
      "Window|Calculate|Calculation|Rotate|Delete|Load|Show|Yes|Apply|Directory|Folder|Type|Number|Power|"
      "Luminous|Generate|rays|spectral|finished|Job|Jobs)\\b");
  return re;
}

// Words that messages use beyond the forms' (sentences about files and values).
const QRegularExpression& rGermanMessageWords() {
  static const QRegularExpression re(QString::fromUtf8(
      "\\b(ist|sind|kein|keine|keinen|kann|können|werden|wird|wurde|existiert|fehlt|Zeile|erwartet|beim|zu|"
      "Ungültige?r?s?|ungültige?r?s?|Falsche?r?s?|falsche?r?s?|Fehlerhafte?s?|fehlerhafte?s?|geöffnet|gelesen|"
      "geschrieben|angelegt|gefunden|Zugriff|Kopf|Strahlendatei|Bilder|Bildes|Eintrag|Wellenlängen?|Ende|"
      "unbekannte?r?s?|Unbekannte?r?s?|außerhalb|Berechnen|Fehlercode)\\b"));
  return re;
}

const QRegularExpression& rEnglishMessageWords() {
  static const QRegularExpression re(
      "\\b(is|are|not|no|No|Cannot|cannot|can't|doesn't|does|exist|exists|Invalid|invalid|Wrong|wrong|Line|line|"
      "expected|too|short|reading|writing|file|missing|found|Unknown|unknown|container|header|version|"
      "supported|damaged|failed|while|image|images|number|out of range|values?|beyond|Error code)\\b");
  return re;
}

// A decimal number written with the sign the screen does not use ("0.85" where the screen
// writes "0,85", or the other way round). Dates, versions and lists ("12.03.2024", "1.0.0",
// "1,2,3") are chains and do not count.
const QRegularExpression& rForeignDecimal(char screenSign) {
  static const QRegularExpression point("(?<![\\w.,])[-+]?\\d+\\.\\d+(?:[eE][-+]?\\d+)?(?![\\w.,]|\\.\\d)");
  static const QRegularExpression comma("(?<![\\w.,])[-+]?\\d+,\\d+(?:[eE][-+]?\\d+)?(?![\\w.,]|,\\d)");
  return screenSign == ',' ? point : comma;
}

struct TLanguageCheck {
  const QWidget& form;
  bool english;
  std::vector<TTextMisfit> found;

  void vText(const QWidget* w, const QString& text, bool caption, const char* part = nullptr) {
    // A path or a file name is the user's, not the program's.
    if (text.isEmpty() || text.contains('/') || text.contains('\\')) return;
    QString plain = text;
    plain.remove('&');
    const std::string where = sWidgetName(w, &form) + (part ? std::string(" ") + part : std::string());
    if (caption && (plain.contains(english ? rGermanWords() : rEnglishWords()) ||
                    plain.contains(english ? rGermanMessageWords() : rEnglishMessageWords())))
      found.push_back({where, plain.toStdString(),
                       english ? "German text on an English screen" : "English text on a German screen"});
    if (w->property("qvNoDecimal").toBool()) return;
    const char sign = qv::cGetScreenDecimalSeparator();
    const QRegularExpressionMatch m = rForeignDecimal(sign).match(plain);
    if (m.hasMatch())
      found.push_back({where, plain.toStdString(),
                       std::string("decimal sign of \"") + m.captured().toStdString() + "\" on a screen that writes '" +
                           sign + "'"});
  }

  void vMenu(const QWidget* owner, const QList<QAction*>& actions, int depth = 0) {
    for (const QAction* a : actions) {
      if (a->isSeparator() || !a->isVisible()) continue;
      vText(owner, a->text(), true, "menu");
      if (a->menu() && depth < 8) vMenu(owner, a->menu()->actions(), depth + 1);
    }
  }

  // The cells of a table, list or tree (the first levels of a tree, enough rows to see a
  // column's numbers): only their decimal sign counts.
  void vItems(const QAbstractItemView* view) {
    const QAbstractItemModel* model = view->model();
    if (!model || qobject_cast<const QComboBox*>(view->parentWidget())) return;
    std::function<void(const QModelIndex&, int)> rows = [&](const QModelIndex& parent, int depth) {
      const int n = std::min(model->rowCount(parent), 200);
      const int columns = std::min(model->columnCount(parent), 50);
      for (int r = 0; r < n; ++r)
        for (int c = 0; c < columns; ++c) {
          const QModelIndex i = model->index(r, c, parent);
          vText(view, model->data(i, Qt::DisplayRole).toString(), false, "cell");
          if (c == 0 && depth < 3 && model->hasChildren(i)) rows(i, depth + 1);
        }
    };
    rows(QModelIndex(), 0);
  }

  void vRun() {
    if (form.isWindow()) vText(&form, form.windowTitle(), true, "title");
    QList<const QWidget*> all{&form};
    for (const QWidget* w : form.findChildren<const QWidget*>()) all.push_back(w);
    for (const QWidget* w : all) {
      if (!w->isVisibleTo(&form) && w != &form) continue;
      // A widget whose texts are the user's data says so; only its numbers' sign counts.
      const bool user = w->property("qvUserText").toBool();
      if (const auto* t = qobject_cast<const QTabBar*>(w); t && user) {
        for (int i = 0; i < t->count(); ++i) vText(w, t->tabText(i), false, "tab");
      } else if (const auto* l = qobject_cast<const QLabel*>(w)) {
        if (l->textFormat() != Qt::RichText && !Qt::mightBeRichText(l->text())) vText(w, l->text(), true);
      } else if (const auto* b = qobject_cast<const QAbstractButton*>(w)) {
        vText(w, b->text(), true);
      } else if (const auto* g = qobject_cast<const QGroupBox*>(w)) {
        vText(w, g->title(), true);
      } else if (const auto* t = qobject_cast<const QTabBar*>(w)) {
        for (int i = 0; i < t->count(); ++i) vText(w, t->tabText(i), true, "tab");
      } else if (const auto* m = qobject_cast<const QMenuBar*>(w)) {
        vMenu(w, m->actions());
      } else if (const auto* h = qobject_cast<const QHeaderView*>(w)) {
        if (const QAbstractItemModel* model = h->model()) {
          const int n = h->orientation() == Qt::Horizontal ? model->columnCount() : 0;
          for (int i = 0; i < n; ++i) vText(w, model->headerData(i, h->orientation()).toString(), true, "header");
        }
      } else if (const auto* e = qobject_cast<const QLineEdit*>(w)) {
        vText(w, e->text(), false);  // a value: only its decimal sign counts
      } else if (const auto* p = qobject_cast<const QPlainTextEdit*>(w); p && bIsWrappingField(p)) {
        vText(w, p->toPlainText(), false);
      } else if (const auto* c = qobject_cast<const QComboBox*>(w)) {
        vText(w, c->currentText(), false);
      } else if (const auto* v = qobject_cast<const QAbstractItemView*>(w)) {
        vItems(v);
      }
    }
  }
};

}  // namespace

std::vector<TTextMisfit> vFindForeignTexts(QWidget& form) {
  TLanguageCheck check{form, TLanguage::isEnglisch(), {}};
  check.vRun();
  return check.found;
}

std::vector<std::string> vsForeignWords(const std::string& text) {
  // What stands in quotes is the user's: file names, values, names of items.
  QString plain = QString::fromStdString(text);
  static const QRegularExpression quoted("'[^']*'|\"[^\"]*\"|(?:^|\\s)/\\S*");
  plain.replace(quoted, " ");
  const bool english = TLanguage::isEnglisch();
  std::vector<std::string> words;
  for (const QRegularExpression* re :
       {english ? &rGermanWords() : &rEnglishWords(), english ? &rGermanMessageWords() : &rEnglishMessageWords()}) {
    for (auto it = re->globalMatch(plain); it.hasNext();) words.push_back(it.next().captured().toStdString());
  }
  return words;
}

void vExpectMessageNamesFileInScreenLanguage(const std::string& request, const std::string& file) {
  std::string text = request.rfind("message: ", 0) == 0 ? request.substr(9) : request;
  text = text.substr(0, text.find("\ndetails: "));
  EXPECT_NE(text.find(file), std::string::npos) << "the message does not name " << file << ":\n" << text;
  std::string foreign;
  for (const std::string& w : vsForeignWords(text)) foreign += " \"" + w + "\"";
  EXPECT_TRUE(foreign.empty()) << "words of the other language:" << foreign << "\n" << text;
}

// --- every window on its screen ---------------------------------------------------------------

const std::vector<QSize>& vszCheckScreens() {
  static const std::vector<QSize> screens{QSize(1280, 1024), QSize(1600, 900)};
  return screens;
}

namespace {

// The size the program's placement gives a window of size `size` and least size `least` on a
// screen of size `screen` (vcl's placement): no larger than the screen, never below its least.
QSize szPlacedOn(const QSize& size, const QSize& least, const QSize& screen) {
  return size.boundedTo(screen).expandedTo(least);
}

// What the window manager adds around a window (nothing offscreen).
QSize szFrame(const QWidget& window) {
  return (window.frameGeometry().size() - window.geometry().size()).expandedTo(QSize(0, 0));
}

// The least size of a window: its own minimum, or what its layouts need when that is more (a
// minimum set by hand lets the window shrink below what its layouts need, cutting its content).
QSize szLeast(QWidget& window) {
  QSize least = window.minimumSize();
  if (QLayout* l = window.layout()) {
    l->activate();
    least = least.expandedTo(l->totalMinimumSize());
  }
  return least;
}

}  // namespace

std::vector<TTextMisfit> vFindScreenMisfits(QWidget& form, const QSize& screen) {
  std::vector<TTextMisfit> found;
  const std::string on = " than a " + sSize(screen) + " screen";
  if (form.isWindow()) {
    const QSize frame = szFrame(form);
    const QSize least = szLeast(form) + frame;
    const std::string window = std::string(form.metaObject()->className()) + " (the window)";
    const QSize size = form.size() + frame;
    if (least.width() > screen.width() || least.height() > screen.height())
      found.push_back({window, sShown(form.windowTitle()),
                       "the window needs at least " + sSize(least) + " px with its frame, more" + on});
    else if (size.width() > screen.width() || size.height() > screen.height())  // it grew after placing
      found.push_back({window, sShown(form.windowTitle()),
                       "the window is " + sSize(size) + " px with its frame, larger" + on});
  }
  // A page of fields in a view (the entries of the ini editor) wraps its values instead.
  for (const QAbstractScrollArea* view : form.findChildren<const QAbstractScrollArea*>()) {
    if (!view->isVisible() || !view->property("qvNoSideways").toBool()) continue;
    const QScrollBar* sideways = view->horizontalScrollBar();
    if (sideways && sideways->maximum() > 0)
      found.push_back({sWidgetName(view, &form), "", "its page needs " + std::to_string(sideways->maximum()) +
                                                        " px more than its " + std::to_string(view->viewport()->width()) +
                                                        " px wide: it scrolls sideways"});
  }
  for (const QScrollArea* area : form.findChildren<const QScrollArea*>()) {
    if (!area->isVisible() || !area->widgetResizable() || !area->widget()) continue;
    const int page = area->widget()->width(), room = area->viewport()->width();
    if (page > room)
      found.push_back({sWidgetName(area, &form), "", "its page needs " + std::to_string(page) + " px wide, has " +
                                                        std::to_string(room) + ": it scrolls sideways"});
  }
  return found;
}

namespace {

// One test failure listing the misfits of a form.
void vFail(const std::vector<TTextMisfit>& misfits, const QWidget& form, const std::string& formName) {
  if (misfits.empty()) return;
  std::ostringstream out;
  out << misfits.size() << " text(s) of form " << formName << " (" << form.width() << "x" << form.height()
      << ") do not fit, are not in the screen's language or leave the screen:";
  for (const TTextMisfit& m : misfits) out << "\n  " << m.sWidget << " \"" << m.sText << "\": " << m.sProblem;
  ADD_FAILURE() << out.str();
}

}  // namespace

void vExpectTextsFit(QWidget& form, const std::string& formName) { vFail(vFindTextMisfits(form), form, formName); }

namespace {

void vSettle() {
  // Layout requests are posted events; two rounds let nested layouts settle.
  for (int i = 0; i < 2; ++i) {
    QApplication::sendPostedEvents();
    QApplication::processEvents();
  }
}

void vPicture(QWidget& form, const std::string& name) { vWritePicture(form, name); }

// Whether a tab widget lies inside another tab widget below `scope`.
bool bNestedBelow(const QWidget* w, const QWidget* scope) {
  for (const QWidget* p = w->parentWidget(); p && p != scope; p = p->parentWidget())
    if (qobject_cast<const QTabWidget*>(p)) return true;
  return false;
}

struct TPageWalk {
  QWidget& form;
  QSize screen;
  bool bTexts;  // false: texts were checked at this size before, only the screen is new
  std::vector<TTextMisfit> misfits;
  std::set<std::string> seen;

  void vCollect() {
    std::vector<std::vector<TTextMisfit>> all{vFindScreenMisfits(form, screen)};
    if (bTexts) {
      all.push_back(vFindTextMisfits(form));
      all.push_back(vFindForeignTexts(form));
    }
    for (std::vector<TTextMisfit>& found : all)
      for (TTextMisfit& m : found)
        if (seen.insert(m.sWidget + "\n" + m.sText + "\n" + m.sProblem).second) misfits.push_back(std::move(m));
  }
  // Every enabled page of every tab widget below scope, nested ones inside each page.
  void vPages(QWidget* scope, const std::string& name) {
    for (QTabWidget* t : scope->findChildren<QTabWidget*>()) {
      if (!t->isVisible() || bNestedBelow(t, scope)) continue;
      const int current = t->currentIndex();
      for (int i = 0; i < t->count(); ++i) {
        if (!t->isTabEnabled(i) || !t->isTabVisible(i)) continue;
        const std::string page = name + "_page" + std::to_string(i);  // no picture without a name
        t->setCurrentIndex(i);
        vSettle();
        if (i != current) {  // the page shown first is in the form's own picture
          vCollect();
          if (!name.empty()) vPicture(form, page);
        }
        vPages(t->widget(i), name.empty() ? name : page);
      }
      t->setCurrentIndex(current);
      vSettle();
    }
  }
};

}  // namespace

namespace {

// The wider font a desktop may give the program: DejaVu Sans, what Qt's "Sans Serif" becomes on
// a Linux desktop without font settings, wider than the pinned font (its digits by about an
// eighth) and higher. Nothing when it is not installed.
std::optional<QFont> optWideFont() {
  static const std::optional<QFont> wide = []() -> std::optional<QFont> {
    if (!QFontDatabase::families().contains(QStringLiteral("DejaVu Sans"))) return std::nullopt;
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPointSize(QApplication::font().pointSize());
    return f;
  }();
  return wide;
}

// The wider font while vInEachLanguageAndFont runs in it.
std::optional<QFont> gWideFont;

// The application's font replaced for a scope (every widget that does not set its own follows).
class TApplicationFont {
 public:
  explicit TApplicationFont(const QFont& font) : mBefore(QApplication::font()) { vSet(font); }
  ~TApplicationFont() { vSet(mBefore); }
  TApplicationFont(const TApplicationFont&) = delete;
  TApplicationFont& operator=(const TApplicationFont&) = delete;

 private:
  static void vSet(const QFont& font) {
    QApplication::setFont(font);
    vSettle();
  }
  QFont mBefore;
};

}  // namespace

void vCheckForm(QWidget& form, const std::string& name) {
  vEnsureTestApplication();
  if (!form.isVisible()) form.show();
  vSettle();
  const QSize shown = form.size();
  QSize from = shown;  // the size the program gives the window, placed on each screen from it
  std::vector<TTextMisfit> misfits;
  std::set<std::string> seen;
  std::vector<QSize> checked;
  // The window as the program places it on the screen, from the size it was shown at: no
  // smaller than its minimum (where that lets it be smaller than its layouts need, its
  // content is cut and its texts show it).
  auto place = [&](const QSize& screen) {
    if (!form.isWindow()) return;
    form.resize(szPlacedOn(from, form.minimumSize(), screen - szFrame(form)));
    vSettle();
  };
  auto keep = [&](TPageWalk& walk, const std::string& where) {
    for (TTextMisfit& m : walk.misfits) {
      m.sProblem += " (" + where + ")";
      misfits.push_back(std::move(m));
    }
    seen = std::move(walk.seen);
  };
  for (const QSize& screen : vszCheckScreens()) {
    const std::string on = "the window placed on a " + sSize(screen) + " screen";
    place(screen);
    const QSize placed = form.size();
    // A size checked before is not pictured again, nor are its texts checked again.
    const bool again = std::find(checked.begin(), checked.end(), form.size()) != checked.end();
    checked.push_back(form.size());
    const std::string shot = gWideFont ? name + "_widefont" : name;
    const std::string picture = screen == vszCheckScreens().front() || again ? shot : shot + "_" + sSize(screen);
    // In the wider font only where the window goes counts: its texts are measured in the
    // pinned one.
    TPageWalk walk{form, screen, !again && !gWideFont, {}, seen};
    walk.vCollect();
    if (!again) vPicture(form, picture);
    walk.vPages(&form, again ? std::string() : picture);
    keep(walk, gWideFont ? on + ", in " + sStd(gWideFont->family()) + " " + std::to_string(gWideFont->pointSize()) + " pt" : on);
    // What the window grew by itself while its pages were visited it keeps, as in the program.
    from += (form.size() - placed).expandedTo(QSize(0, 0));
  }
  if (form.isWindow() && form.size() != shown) {
    form.resize(shown);
    vSettle();
  }
  vFail(misfits, form, name + " (or one of its pages)");
}

void vInEachLanguage(const std::function<void(const std::string& language)>& f) {
  for (bool english : {false, true}) {
    english ? TLanguage::setEnglisch() : TLanguage::setDeutsch();
    f(english ? "en" : "de");
  }
  TLanguage::setDeutsch();
}

void vInEachLanguageAndFont(const std::function<void(const std::string& language)>& f) {
  vEnsureTestApplication();
  vInEachLanguage(f);
  const std::optional<QFont> wide = optWideFont();
  if (!wide) return;
  const TApplicationFont font(*wide);
  gWideFont = wide;
  struct TEnd {
    ~TEnd() { gWideFont.reset(); }
  } end;
  vInEachLanguage(f);
}

bool bInWideFont() { return gWideFont.has_value(); }

void vTypeKeys(QWidget& field, const QString& text, int finishKey) { vTypeKeys(field, text, finishKey, {}); }

void vTypeKeys(QWidget& field, const QString& text, int finishKey,
               const std::function<void(const QString& typedSoFar)>& afterKey) {
  QWidget* window = field.window();
  ASSERT_TRUE(window->isVisible()) << "type into a field of a window that is not shown";
  window->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window)) << "the field's window does not become active";
  field.setFocus(Qt::MouseFocusReason);
  QTest::keyClick(&field, Qt::Key_A, Qt::ControlModifier);
  for (int i = 0; i < text.size(); ++i) {
    QTest::keyClicks(&field, text.mid(i, 1));
    if (afterKey) afterKey(text.left(i + 1));
  }
  if (finishKey) QTest::keyClick(&field, static_cast<Qt::Key>(finishKey));
  QApplication::processEvents();
}

void vRollWheel(QWidget& over, int notches) {
  QWidget* window = over.window();
  const QPoint middle = over.rect().center();
  const QPoint inWindow = over.mapTo(window, middle);
  QWidget* target = window->childAt(inWindow);
  if (!target) target = window;
  const QPoint local = target->mapFrom(window, inWindow);
  QWheelEvent wheel(QPointF(local), QPointF(target->mapToGlobal(local)), QPoint(), QPoint(0, notches * 120),
                    Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
  QSpontaneKeyEvent::setSpontaneous(&wheel);  // from the window system: the focus rules apply
  qApp->notify(target, &wheel);
  QApplication::processEvents();
}

void vRightClick(QWidget& on, const QPoint& at) {
  const QPointer<QWidget> target(&on);
  QTest::mousePress(&on, Qt::RightButton, {}, at);
  if (target) {
    QContextMenuEvent menu(QContextMenuEvent::Mouse, at, on.mapToGlobal(at));
    QApplication::sendEvent(&on, &menu);
  }
  if (target) QTest::mouseRelease(&on, Qt::RightButton, {}, at);
  QApplication::processEvents();
}

QImage imGrabWithPopups(QWidget& form) {
  // Top-level windows of the tool-tip kind whose owner lies inside the form.
  std::vector<QWidget*> popups;
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (w == &form || !w->isVisible() || w->windowType() != Qt::ToolTip) continue;
    for (QObject* o = w->parent(); o; o = o->parent())
      if (o == &form) {
        popups.push_back(w);
        break;
      }
  }
  const QPoint origin = form.mapToGlobal(QPoint(0, 0));
  QRect all(QPoint(0, 0), form.size());
  for (QWidget* p : popups) all |= QRect(p->mapToGlobal(QPoint(0, 0)) - origin, p->size());
  QImage picture(all.size(), QImage::Format_ARGB32);
  picture.fill(Qt::white);
  QPainter painter(&picture);
  painter.drawPixmap(-all.topLeft(), form.grab());
  for (QWidget* p : popups) painter.drawPixmap(p->mapToGlobal(QPoint(0, 0)) - origin - all.topLeft(), p->grab());
  return picture;
}

void vWritePicture(QWidget& form, const std::string& name) {
  const QImage picture = imGrabWithPopups(form);
  EXPECT_FALSE(picture.isNull()) << name;
  EXPECT_TRUE(picture.save(QString::fromStdString(sScreenshotFile(name + ".png")))) << name;
}

std::string sScreenshotFile(const std::string& name) {
  const std::filesystem::path dir = RAYSMITH_SCREENSHOT_DIR;
  std::filesystem::create_directories(dir);
  return (dir / name).string();
}

namespace {

constexpr const char* kFontDir = "/usr/share/fonts/truetype/liberation";
constexpr const char* kSymbolFontDir = "/usr/share/fonts/truetype/dejavu";

// A fontconfig setup that knows only the Liberation fonts and resolves every family to one
// of them (the metric-compatible ones by name, everything else to the sans-serif face).
void vWriteFontConfigText(std::ofstream& out, const std::filesystem::path& dir) {
  out << "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"urn:fontconfig:fonts.dtd\">\n<fontconfig>\n"
      << "  <dir>" << kFontDir << "</dir>\n";
  // Symbols the Liberation fonts lack (arrows of tool buttons) from DejaVu when it is there;
  // no family resolves to it.
  if (std::filesystem::is_directory(kSymbolFontDir)) out << "  <dir>" << kSymbolFontDir << "</dir>\n";
  out << "  <cachedir>" << (dir / "cache").string() << "</cachedir>\n";
  auto alias = [&](const char* family, const char* liberation) {
    out << "  <alias binding=\"same\"><family>" << family << "</family><accept><family>" << liberation
        << "</family></accept></alias>\n";
  };
  for (const char* f : {"Arial", "Helvetica", "MS Sans Serif", "Tahoma", "Verdana", "Sans", "Sans Serif"})
    alias(f, "Liberation Sans");
  for (const char* f : {"Times New Roman", "Times", "Serif"}) alias(f, "Liberation Serif");
  for (const char* f : {"Courier New", "Courier", "Monospace", "Mono"}) alias(f, "Liberation Mono");
  out << "  <match target=\"pattern\">\n"
         "    <test qual=\"all\" name=\"family\" compare=\"not_eq\"><string>sans-serif</string></test>\n"
         "    <test qual=\"all\" name=\"family\" compare=\"not_eq\"><string>serif</string></test>\n"
         "    <test qual=\"all\" name=\"family\" compare=\"not_eq\"><string>monospace</string></test>\n"
         "    <edit name=\"family\" mode=\"append_last\"><string>sans-serif</string></edit>\n"
         "  </match>\n";
  alias("sans-serif", "Liberation Sans");
  alias("serif", "Liberation Serif");
  alias("monospace", "Liberation Mono");
  out << "</fontconfig>\n";
}

// Test programs run side by side: each writes its own copy and renames it into place.
void vWriteFontConfig(const std::filesystem::path& dir) {
  std::filesystem::create_directories(dir / "cache");
  const std::filesystem::path file = dir / "fonts.conf";
  const std::filesystem::path mine = dir / ("fonts.conf." + std::to_string(getpid()));
  {
    std::ofstream out(mine);
    vWriteFontConfigText(out, dir);
  }
  std::filesystem::rename(mine, file);
}

}  // namespace

void vEnsureTestApplication() {
  if (qApp) return;
  // Display settings of the machine stay out of the tests.
  for (const char* name : {"QT_SCALE_FACTOR", "QT_SCREEN_SCALE_FACTORS", "QT_FONT_DPI", "QT_STYLE_OVERRIDE",
                           "QT_AUTO_SCREEN_SCALE_FACTOR", "QT_ENABLE_HIGHDPI_SCALING"})
    unsetenv(name);
  if (std::filesystem::is_directory(kFontDir) && !getenv("RAYSMITH_TEST_SYSTEM_FONTS")) {
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("raysmith-test-fonts-" + std::to_string(getuid()));
    vWriteFontConfig(dir);
    setenv("FONTCONFIG_FILE", (dir / "fonts.conf").c_str(), 1);
  }
  static int argc = 1;
  static char name[] = "raysmith_test";
  static char* argv[] = {name, nullptr};
  static QApplication* app = new QApplication(argc, argv);
  app->setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
  QFont font(QStringLiteral("Liberation Sans"));
  font.setPointSize(9);
  QApplication::setFont(font);
}

bool bUseTestScreens(const std::vector<QRect>& screens) {
  if (!qApp) {
    const char* platform = getenv("QT_QPA_PLATFORM");
    if (platform && std::string(platform).rfind("offscreen", 0) == 0) {
      // The offscreen platform reads its screens from a file named in the platform's options;
      // one file per process, so programs running side by side do not share it.
      const std::filesystem::path file = std::filesystem::temp_directory_path() /
                                         ("raysmith-test-screens-" + std::to_string(getpid()) + ".json");
      std::ofstream out(file, std::ios::trunc);
      out << "{\"screens\": [";
      for (size_t i = 0; i < screens.size(); ++i) {
        const QRect& r = screens[i];
        out << (i ? ", " : "") << "{\"name\": \"screen" << i << "\", \"x\": " << r.x() << ", \"y\": " << r.y()
            << ", \"width\": " << r.width() << ", \"height\": " << r.height()
            << ", \"logicalDpi\": 96, \"logicalBaseDpi\": 96, \"dpr\": 1.0}";
      }
      out << "]}\n";
      out.close();
      // Only the application reads it: programs the test starts get the platform as it was.
      const std::string before = platform;
      setenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + file.string()).c_str(), 1);
      vEnsureTestApplication();
      setenv("QT_QPA_PLATFORM", before.c_str(), 1);
      std::filesystem::remove(file);
    } else {
      vEnsureTestApplication();
    }
  }
  // Made before (or on another platform): the test runs only on the screens it asked for.
  std::vector<QRect> have;
  for (const QScreen* s : QGuiApplication::screens()) have.push_back(s->geometry());
  return have == screens;
}

}  // namespace qvtest

