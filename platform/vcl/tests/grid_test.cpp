#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QTest>
#include <functional>

#include "TLanguage.h"
#include "TScriptedAnswers.h"
#include "TStringGrid.h"

namespace {

using vcl::TStringGrid;

// The application must exist before the grid member is made.
struct WithApplication {
  WithApplication() { vcl::vEnsureTestApplication(); }
};

class Grid : public testing::Test, WithApplication {
 protected:
  void SetUp() override {
    grid.vSetColCount(3);
    grid.vSetRowCount(3);
    grid.vSetFixedRows(1);
    const char* cells[3][3] = {{"Nr", "Theta", "Phi"}, {"1", "2.5", "0"}, {"2", "5", "90"}};
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c) grid.Cells[c][r] = cells[r][c];
  }
  TStringGrid grid;
};

TEST_F(Grid, CellsAreAddressedColumnThenRow) {
  EXPECT_EQ(grid.Cells[1][0].str(), "Theta");
  EXPECT_EQ(grid.Cells[2][1].str(), "0");
  EXPECT_EQ(grid.item(1, 2)->text(), "0") << "Cells[col][row] is item(row, col)";
  grid.Cells[5][1] = "x";  // outside: ignored, nothing grows
  EXPECT_EQ(grid.columnCount(), 3);
  EXPECT_EQ(grid.Cells[5][1].str(), "");
  grid.vSetRowCount(4);
  EXPECT_EQ(grid.Cells[0][3].str(), "") << "a new row starts empty";
}

TEST_F(Grid, FixedRowsAreHeadingsNotSelectable) {
  EXPECT_FALSE(grid.item(0, 1)->flags() & Qt::ItemIsSelectable);
  EXPECT_TRUE(grid.item(1, 1)->flags() & Qt::ItemIsSelectable);
  grid.vSetFixedRows(0);
  EXPECT_TRUE(grid.item(0, 1)->flags() & Qt::ItemIsSelectable);
}

// The cells show what the program put there; what a user types would change the table and
// nothing else (a parameter table took "-123.456" and the save wrote the old value). No key,
// no double click opens a cell, and no cell, heading or data, new or old, takes an editor.
TEST_F(Grid, NoCellTakesTyping) {
  grid.vSetRowCount(4);
  grid.Cells[1][3] = "7";  // a cell made after the rows
  grid.resize(300, 200);
  grid.show();
  grid.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&grid));
  grid.setFocus();
  for (int r = 0; r < grid.rowCount(); ++r)
    for (int c = 0; c < grid.columnCount(); ++c) {
      if (const QTableWidgetItem* it = grid.item(r, c)) {
        EXPECT_FALSE(it->flags() & Qt::ItemIsEditable) << r << c;
      }
    }
  struct {
    const char* how;
    std::function<void()> start;
  } starts[] = {
      {"F2", [&] { QTest::keyClick(&grid, Qt::Key_F2); }},
      {"a key", [] {}},
      {"double click", [&] {
         QTest::mouseDClick(grid.viewport(), Qt::LeftButton, {}, grid.visualItemRect(grid.item(1, 1)).center());
       }},
  };
  for (const auto& s : starts) {
    SCOPED_TRACE(s.how);
    grid.setCurrentCell(1, 1);
    s.start();
    QWidget* typedInto = QApplication::focusWidget() ? QApplication::focusWidget() : &grid;
    QTest::keyClicks(typedInto, "-123.456");
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &grid, Qt::Key_Return);
    EXPECT_EQ(grid.Cells[1][1].str(), "2.5");
    EXPECT_EQ(QApplication::focusWidget(), &grid) << "no editor took the focus";
  }
}

TEST_F(Grid, CopiesAsTabTextWithCrLf) {
  EXPECT_EQ(grid.sSelectionAsText(), "Nr\tTheta\tPhi\r\n1\t2.5\t0\r\n2\t5\t90\r\n") << "nothing selected: all";
  grid.setRangeSelected(QTableWidgetSelectionRange(1, 1, 2, 2), true);
  EXPECT_EQ(grid.sSelectionAsText(), "2.5\t0\r\n5\t90\r\n");
  QKeyEvent copy(QEvent::KeyPress, Qt::Key_C, Qt::ControlModifier);
  QApplication::sendEvent(&grid, &copy);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "2.5\t0\r\n5\t90\r\n");
}

// A grid shows numbers with the screen's sign; what it gives other programs has the point.
// Cells that are no single decimal number go out as shown.
TEST_F(Grid, CopiesNumbersWithThePointWhateverTheScreenShows) {
  struct Case {
    bool english;
    const char* shown;
    const char* copied;
  } cases[] = {
      {false, "-2,5e-03", "-2.5e-03"}, {false, "12,03,2024", "12,03,2024"}, {false, "1,2 m", "1,2 m"},
      {false, "1.5", "1.5"}, {true, "2.5", "2.5"}, {true, "2,5", "2.5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    c.english ? TLanguage::setEnglisch() : TLanguage::setDeutsch();
    grid.Cells[1][1] = c.shown;
    grid.clearSelection();
    grid.setRangeSelected(QTableWidgetSelectionRange(1, 1, 1, 2), true);
    QKeyEvent copy(QEvent::KeyPress, Qt::Key_C, Qt::ControlModifier);
    QApplication::sendEvent(&grid, &copy);
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), std::string(c.copied) + "\t0\r\n");
    EXPECT_EQ(grid.Cells[1][1].str(), c.shown) << "the grid itself keeps what it shows";
  }
  TLanguage::setDeutsch();
}

}  // namespace
