// A text table addressed as Cells[col][row], with fixed (heading) rows and columns. Its cells
// show what the program puts there: they are selected and copied, not typed into.
#pragma once

#include <string>

#include <QTableWidget>

namespace vcl {

class TStringGrid : public QTableWidget {
  Q_OBJECT
 public:
  explicit TStringGrid(QWidget* parent = nullptr);

  // Cells[col][row]: reads give "" for an empty cell; writes grow nothing (out of range is ignored).
  class TColumn {
   public:
    class TCell {
     public:
      TCell(TStringGrid& grid, int col, int row) : mGrid(grid), mCol(col), mRow(row) {}
      operator std::string() const { return mGrid.sGetCell(mCol, mRow); }
      std::string str() const { return mGrid.sGetCell(mCol, mRow); }
      TCell& operator=(const std::string& text) {
        mGrid.vSetCell(mCol, mRow, text);
        return *this;
      }
      bool operator==(const std::string& text) const { return str() == text; }

     private:
      TStringGrid& mGrid;
      int mCol, mRow;
    };
    TColumn(TStringGrid& grid, int col) : mGrid(grid), mCol(col) {}
    TCell operator[](int row) const { return TCell(mGrid, mCol, row); }

   private:
    TStringGrid& mGrid;
    int mCol;
  };
  class TCells {
   public:
    explicit TCells(TStringGrid& grid) : mGrid(grid) {}
    TColumn operator[](int col) const { return TColumn(mGrid, col); }

   private:
    TStringGrid& mGrid;
  };
  TCells Cells{*this};

  std::string sGetCell(int col, int row) const;
  void vSetCell(int col, int row, const std::string& text);

  int iColCount() const { return columnCount(); }
  int iRowCount() const { return rowCount(); }
  void vSetColCount(int n) { setColumnCount(n); }
  void vSetRowCount(int n);
  // Each column as wide as its widest text (of the rows the view measures), and at least
  // `least` pixels.
  void vFitColumnsToTexts(int least = 0);
  // Fixed rows and columns are drawn as headings and are not selectable.
  void vSetFixedRows(int n);
  void vSetFixedCols(int n);
  int iFixedRows() const { return miFixedRows; }
  int iFixedCols() const { return miFixedCols; }

  // The selected cells (all when nothing is selected) as tab-separated text, rows ended
  // by CR LF, for other programs: a cell that is one decimal number written with the comma
  // ("0,85", as a German screen shows it) goes out with the point; other cells as shown.
  std::string sSelectionAsText() const;
  std::string sAllAsText() const;
  // Puts sSelectionAsText() on the clipboard (also Ctrl+C).
  void vCopyToClipboard() const;

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void vStyleFixed();
  std::string sRangeAsText(int row0, int row1, int col0, int col1) const;
  int miFixedRows = 0;
  int miFixedCols = 0;
};

}  // namespace vcl
