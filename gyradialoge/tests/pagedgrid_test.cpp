// The paged string grid the table pages build on.
#include <QApplication>
#include <QKeyEvent>
#include <QScrollBar>

#include "LidPageFixture.h"
#include "TPagedStringGrid.h"

namespace {

using lidtest::LidPageTest;

TEST_F(LidPageTest, PagedGridKeepsItsOwnScrollBarsAndReportsTheGrid) {
  gyra::TPagedStringGrid g(nullptr, 48, 20);
  int resized = 0, scrolled = 0, keys = 0;
  QObject::connect(&g, &gyra::TPagedStringGrid::sigResized, [&] { ++resized; });
  QObject::connect(&g, &gyra::TPagedStringGrid::sigScrolled, [&] { ++scrolled; });
  // Counts Ctrl+C alone; other keys reported by the grid would not show in the total.
  QObject::connect(&g, &gyra::TPagedStringGrid::sigKeyUp, [&](int key, Qt::KeyboardModifiers m) {
    if (key == Qt::Key_C && (m & Qt::ControlModifier)) ++keys;
  });
  g.resize(300, 200);
  g.show();
  EXPECT_GT(resized, 0);
  EXPECT_EQ(g.StringGrid1->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
  EXPECT_EQ(g.StringGrid1->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
  // The range has to grow before the value is set, because a scroll bar clamps its value to its
  // maximum. The single count below also shows that changing the range reports no scrolling.
  gyra::TPagedStringGrid::vSetScrollMax(g.sbVertical, 10);
  g.sbVertical->setValue(4);
  EXPECT_EQ(scrolled, 1);
  gyra::TPagedStringGrid::vSetScrollMax(g.sbVertical, 10);  // unchanged: no change event
  EXPECT_EQ(scrolled, 1);

  g.vSetColCount(5);
  g.vSetRowCount(4);
  g.StringGrid1->vSetCell(0, 1, "caption");
  EXPECT_EQ(g.StringGrid1->sGetCell(0, 1), "caption");  // caption cells are cells
  // Given as left, top, right, bottom. With 5 columns the last index is 4, so the right edge 9
  // comes back as 4, while bottom 3 is the last of 4 rows and stays.
  g.vSetSelection({1, 2, 9, 3});
  const gyra::TGridRect r = g.rGetSelection();
  EXPECT_EQ(r.iLeft, 1);
  EXPECT_EQ(r.iTop, 2);
  EXPECT_EQ(r.iRight, 4);  // clipped to the grid
  EXPECT_EQ(r.iBottom, 3);

  // Both events go to the inner grid, and the outer one passes them on. One count for the pair
  // means that the press is not reported as a key up.
  QKeyEvent press(QEvent::KeyPress, Qt::Key_C, Qt::ControlModifier);
  QApplication::sendEvent(g.StringGrid1, &press);
  QKeyEvent release(QEvent::KeyRelease, Qt::Key_C, Qt::ControlModifier);
  QApplication::sendEvent(g.StringGrid1, &release);
  EXPECT_EQ(keys, 1);
}

}  // namespace
