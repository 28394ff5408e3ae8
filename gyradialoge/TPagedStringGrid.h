// A string grid that pages through data larger than the window. The grid holds only the
// rows and columns that fit; two scroll bars of its own (`sbHorizontal`, `sbVertical`)
// choose the first data column and row shown, and the page refills the cells from them.
// Row 0 and column 0 are caption cells addressed like any other (Cells[col][row]).
//
// The widget gives the pages that use it the three controls laid out, the grid's key
// releases and mouse presses as signals with grid cells, and the selection as one
// rectangle; the rules of what a page shows and copies stay with the page.
#pragma once

#include <QWidget>

#include "LidViewRules.h"
#include "TStringGrid.h"

class QScrollBar;

namespace gyra {

class TPagedStringGrid : public QWidget {
  Q_OBJECT
 public:
  explicit TPagedStringGrid(QWidget* parent = nullptr, int defaultColWidth = 48, int defaultRowHeight = 20);

  vcl::TStringGrid* StringGrid1;
  QScrollBar* sbHorizontal;
  QScrollBar* sbVertical;

  int iDefaultColWidth() const { return miColWidth; }
  int iDefaultRowHeight() const { return miRowHeight; }
  // Every column and row, present and to come, this wide and high.
  void vSetCellSize(int colWidth, int rowHeight);
  // Row and column count of the grid (caption row and column included).
  int iRowCount() const;
  int iColCount() const;
  // Sets the counts only where they change (a change clears cells that are gone).
  void vSetRowCount(int rows);
  void vSetColCount(int cols);
  // Sets a scroll bar's maximum only where it changes; its position stays within it.
  static void vSetScrollMax(QScrollBar* bar, int max);

  // The grid cell under a point of the grid's viewport; -1 for a point off the cells.
  void vMouseToCell(const QPoint& viewportPos, int& col, int& row) const;
  // The bounding rectangle of the grid's selection (empty when nothing is selected).
  TGridRect rGetSelection() const;
  // Selects exactly this rectangle, clipped to the grid (nothing for an empty one).
  void vSetSelection(const TGridRect& r);
  void vSelectAll();
  // The first visible scrollable column / row of the grid (at least 1).
  int iLeftCol() const;
  int iTopRow() const;
  void vSetLeftCol(int col);
  void vSetTopRow(int row);

 signals:
  // The grid changed its size (the page lays itself out again).
  void sigResized();
  // A scroll bar moved (the page refills the cells).
  void sigScrolled();
  // A key was released in the grid.
  void sigKeyUp(int key, Qt::KeyboardModifiers modifiers);
  // Mouse in the grid, in grid-viewport pixels.
  void sigMouseDown(Qt::MouseButton button, QPoint pos);
  void sigMouseMove(Qt::MouseButtons buttons, QPoint pos);
  void sigMouseUp(Qt::MouseButton button, QPoint pos);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  int miColWidth, miRowHeight;
};

}  // namespace gyra
