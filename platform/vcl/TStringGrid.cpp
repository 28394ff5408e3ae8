#include "TStringGrid.h"

#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QKeyEvent>

#include "TProgramInfo.h"

namespace vcl {

namespace {
// A data cell: selected and copied, never typed into.
constexpr Qt::ItemFlags kDataCell = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}  // namespace

TStringGrid::TStringGrid(QWidget* parent) : QTableWidget(parent) {
  horizontalHeader()->hide();
  verticalHeader()->hide();
  // A cell shows its text on one line: a number is never broken at its point.
  setWordWrap(false);
  // The grids show values that change elsewhere (a dialog, the file): typing into a cell
  // would change what the table shows and nothing else.
  setEditTriggers(QAbstractItemView::NoEditTriggers);
}

std::string TStringGrid::sGetCell(int col, int row) const {
  const QTableWidgetItem* it = item(row, col);
  return it ? it->text().toStdString() : std::string();
}

void TStringGrid::vSetCell(int col, int row, const std::string& text) {
  if (col < 0 || row < 0 || col >= columnCount() || row >= rowCount()) return;
  QTableWidgetItem* it = item(row, col);
  if (!it) {
    it = new QTableWidgetItem;
    it->setFlags(kDataCell);
    setItem(row, col, it);
  }
  it->setText(QString::fromStdString(text));
  if (row < miFixedRows || col < miFixedCols) vStyleFixed();
}

void TStringGrid::vSetRowCount(int n) {
  setRowCount(n);
  vStyleFixed();
}

void TStringGrid::vFitColumnsToTexts(int least) {
  const QAbstractItemView& view = *this;
  for (int c = 0; c < columnCount(); ++c) setColumnWidth(c, std::max(least, view.sizeHintForColumn(c)));
}

void TStringGrid::vSetFixedRows(int n) {
  miFixedRows = std::max(0, n);
  vStyleFixed();
}

void TStringGrid::vSetFixedCols(int n) {
  miFixedCols = std::max(0, n);
  vStyleFixed();
}

void TStringGrid::vStyleFixed() {
  const QBrush heading = palette().button();
  for (int r = 0; r < rowCount(); ++r) {
    for (int c = 0; c < columnCount(); ++c) {
      const bool fixed = r < miFixedRows || c < miFixedCols;
      QTableWidgetItem* it = item(r, c);
      if (!fixed && !it) continue;
      if (!it) {
        it = new QTableWidgetItem;
        setItem(r, c, it);
      }
      if (fixed) {
        it->setFlags(Qt::ItemIsEnabled);
        it->setBackground(heading);
      } else {
        it->setFlags(kDataCell);
        it->setBackground(QBrush());
      }
    }
  }
}

std::string TStringGrid::sRangeAsText(int row0, int row1, int col0, int col1) const {
  std::string s;
  for (int r = row0; r <= row1; ++r) {
    for (int c = col0; c <= col1; ++c) {
      if (c > col0) s += '\t';
      s += qv::fileValue(sGetCell(c, r));  // a number shown with the screen's sign goes out with the point
    }
    s += "\r\n";
  }
  return s;
}

std::string TStringGrid::sAllAsText() const { return sRangeAsText(0, rowCount() - 1, 0, columnCount() - 1); }

std::string TStringGrid::sSelectionAsText() const {
  const auto ranges = selectedRanges();
  if (ranges.isEmpty()) return sAllAsText();
  // The rectangle around every selected range.
  int r0 = rowCount(), r1 = -1, c0 = columnCount(), c1 = -1;
  for (const auto& rg : ranges) {
    r0 = std::min(r0, rg.topRow());
    r1 = std::max(r1, rg.bottomRow());
    c0 = std::min(c0, rg.leftColumn());
    c1 = std::max(c1, rg.rightColumn());
  }
  return sRangeAsText(r0, r1, c0, c1);
}

void TStringGrid::vCopyToClipboard() const {
  QGuiApplication::clipboard()->setText(QString::fromStdString(sSelectionAsText()));
}

void TStringGrid::keyPressEvent(QKeyEvent* event) {
  if (event->matches(QKeySequence::Copy)) {
    vCopyToClipboard();
    event->accept();
    return;
  }
  QTableWidget::keyPressEvent(event);
}

}  // namespace vcl

#include "moc_TStringGrid.cpp"
