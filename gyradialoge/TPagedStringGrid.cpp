#include "TPagedStringGrid.h"

#include <algorithm>

#include <QEvent>
#include <QGridLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>

namespace gyra {

TPagedStringGrid::TPagedStringGrid(QWidget* parent, int defaultColWidth, int defaultRowHeight)
    : QWidget(parent), miColWidth(defaultColWidth), miRowHeight(defaultRowHeight) {
  StringGrid1 = new vcl::TStringGrid(this);
  StringGrid1->setObjectName("StringGrid1");
  sbHorizontal = new QScrollBar(Qt::Horizontal, this);
  sbHorizontal->setObjectName("sbHorizontal");
  sbVertical = new QScrollBar(Qt::Vertical, this);
  sbVertical->setObjectName("sbVertical");
  for (QScrollBar* bar : {sbHorizontal, sbVertical}) {
    bar->setRange(0, 0);
    bar->setSingleStep(1);
    connect(bar, &QScrollBar::valueChanged, this, [this] { emit sigScrolled(); });
  }

  auto* layout = new QGridLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(StringGrid1, 0, 0);
  layout->addWidget(sbVertical, 0, 1);
  layout->addWidget(sbHorizontal, 1, 0);

  // The page scrolls the data; the grid itself never scrolls out of its window.
  StringGrid1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  StringGrid1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  StringGrid1->setHorizontalScrollMode(QAbstractItemView::ScrollPerItem);
  StringGrid1->setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
  StringGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
  StringGrid1->setSelectionMode(QAbstractItemView::ContiguousSelection);
  StringGrid1->horizontalHeader()->setMinimumSectionSize(1);
  StringGrid1->verticalHeader()->setMinimumSectionSize(1);
  StringGrid1->horizontalHeader()->setDefaultSectionSize(miColWidth);
  StringGrid1->verticalHeader()->setDefaultSectionSize(miRowHeight);
  StringGrid1->vSetColCount(2);
  StringGrid1->vSetRowCount(2);
  StringGrid1->vSetFixedRows(1);
  StringGrid1->vSetFixedCols(1);
  StringGrid1->installEventFilter(this);
  StringGrid1->viewport()->installEventFilter(this);
}

void TPagedStringGrid::vSetCellSize(int colWidth, int rowHeight) {
  miColWidth = colWidth;
  miRowHeight = rowHeight;
  StringGrid1->horizontalHeader()->setDefaultSectionSize(colWidth);
  StringGrid1->verticalHeader()->setDefaultSectionSize(rowHeight);
  for (int c = 0; c < StringGrid1->columnCount(); ++c) StringGrid1->setColumnWidth(c, colWidth);
  for (int r = 0; r < StringGrid1->rowCount(); ++r) StringGrid1->setRowHeight(r, rowHeight);
}

int TPagedStringGrid::iRowCount() const { return StringGrid1->rowCount(); }
int TPagedStringGrid::iColCount() const { return StringGrid1->columnCount(); }

void TPagedStringGrid::vSetRowCount(int rows) {
  if (rows != StringGrid1->rowCount()) StringGrid1->vSetRowCount(rows);
}

void TPagedStringGrid::vSetColCount(int cols) {
  if (cols != StringGrid1->columnCount()) {
    StringGrid1->vSetColCount(cols);
    StringGrid1->vSetFixedCols(StringGrid1->iFixedCols());  // styles the new caption cells
  }
}

void TPagedStringGrid::vSetScrollMax(QScrollBar* bar, int max) {
  if (bar->maximum() != max) bar->setRange(0, std::max(0, max));
}

void TPagedStringGrid::vMouseToCell(const QPoint& p, int& col, int& row) const {
  col = StringGrid1->columnAt(p.x());
  row = StringGrid1->rowAt(p.y());
}

TGridRect TPagedStringGrid::rGetSelection() const {
  TGridRect r;
  const auto ranges = StringGrid1->selectedRanges();
  bool first = true;
  for (const QTableWidgetSelectionRange& s : ranges) {
    if (first) {
      r = {s.leftColumn(), s.topRow(), s.rightColumn(), s.bottomRow()};
      first = false;
    } else {
      r.iLeft = std::min(r.iLeft, s.leftColumn());
      r.iTop = std::min(r.iTop, s.topRow());
      r.iRight = std::max(r.iRight, s.rightColumn());
      r.iBottom = std::max(r.iBottom, s.bottomRow());
    }
  }
  return r;
}

void TPagedStringGrid::vSetSelection(const TGridRect& in) {
  StringGrid1->clearSelection();
  TGridRect r = in;
  r.iLeft = std::max(r.iLeft, 0);
  r.iTop = std::max(r.iTop, 0);
  r.iRight = std::min(r.iRight, iColCount() - 1);
  r.iBottom = std::min(r.iBottom, iRowCount() - 1);
  if (r.bEmpty()) return;
  StringGrid1->setCurrentCell(r.iTop, r.iLeft, QItemSelectionModel::NoUpdate);
  StringGrid1->setRangeSelected(QTableWidgetSelectionRange(r.iTop, r.iLeft, r.iBottom, r.iRight), true);
}

void TPagedStringGrid::vSelectAll() { vSetSelection({0, 0, iColCount() - 1, iRowCount() - 1}); }

int TPagedStringGrid::iLeftCol() const { return std::max(1, StringGrid1->horizontalScrollBar()->value() + 1); }
int TPagedStringGrid::iTopRow() const { return std::max(1, StringGrid1->verticalScrollBar()->value() + 1); }
void TPagedStringGrid::vSetLeftCol(int col) { StringGrid1->horizontalScrollBar()->setValue(std::max(0, col - 1)); }
void TPagedStringGrid::vSetTopRow(int row) { StringGrid1->verticalScrollBar()->setValue(std::max(0, row - 1)); }

bool TPagedStringGrid::eventFilter(QObject* watched, QEvent* event) {
  if (watched == StringGrid1) {
    if (event->type() == QEvent::Resize) {
      emit sigResized();
    } else if (event->type() == QEvent::KeyPress) {
      // The grid's own Ctrl shortcuts would copy or select on their own; the page acts on release.
      auto* k = static_cast<QKeyEvent*>(event);
      if ((k->modifiers() & Qt::ControlModifier) &&
          (k->key() == Qt::Key_C || k->key() == Qt::Key_A || k->key() == Qt::Key_Insert))
        return true;
      // The cursor stays off the caption cells, as in a grid whose captions are fixed; the
      // page scrolls instead when the key is released.
      if ((k->key() == Qt::Key_Up && StringGrid1->currentRow() <= StringGrid1->iFixedRows()) ||
          (k->key() == Qt::Key_Left && StringGrid1->currentColumn() <= StringGrid1->iFixedCols()))
        return true;
    } else if (event->type() == QEvent::KeyRelease) {
      auto* k = static_cast<QKeyEvent*>(event);
      if (!k->isAutoRepeat()) emit sigKeyUp(k->key(), k->modifiers());
    }
  } else if (watched == StringGrid1->viewport()) {
    if (event->type() == QEvent::MouseButtonPress) {
      auto* m = static_cast<QMouseEvent*>(event);
      emit sigMouseDown(m->button(), m->position().toPoint());
    } else if (event->type() == QEvent::MouseMove) {
      auto* m = static_cast<QMouseEvent*>(event);
      emit sigMouseMove(m->buttons(), m->position().toPoint());
    } else if (event->type() == QEvent::MouseButtonRelease) {
      auto* m = static_cast<QMouseEvent*>(event);
      emit sigMouseUp(m->button(), m->position().toPoint());
    }
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace gyra

#include "moc_TPagedStringGrid.cpp"
