// The LID table page, driven through its grid, menu, keys, clipboard and the answer seam.
#include <filesystem>

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScrollBar>

#include "FormCheck.h"
#include "LidPageFixture.h"
#include "LidViewRules.h"
#include "QvTestSupport.h"
#include "TFormatNumber.h"
#include "TLichtstaerkeTabelleForm2.h"

namespace {

using lidtest::LidPageTest;

// One step in C adds 15 and one step in gamma 0.5, so a cell taken from the neighbouring plane or
// angle gives another number. C 15 and gamma 5 give 115.5, the value most of the unit checks build
// on.
double cellValue(double c, double g) { return 100 + c + g / 10; }

std::string clip() { return QGuiApplication::clipboard()->text().toStdString(); }

// The press and the release go straight to the grid with sendEvent, which returns after they are
// handled, so a test can check the result on its next line.
void keyUp(TLichtstaerkeTabelleForm2& f, int key, Qt::KeyboardModifiers mods) {
  QKeyEvent press(QEvent::KeyPress, key, mods);
  QApplication::sendEvent(f.StringGrid1, &press);
  QKeyEvent release(QEvent::KeyRelease, key, mods);
  QApplication::sendEvent(f.StringGrid1, &release);
}

class LidTableTest : public LidPageTest {
 protected:
  void SetUp() override {
    LidPageTest::SetUp();
    // 24 C planes x 37 gamma angles: more than a 400 x 300 page shows.
    lid = readQvl(*lidtest::makeLid(15, 5, cellValue, 1200), "table.qvl");
    form = std::make_unique<TLichtstaerkeTabelleForm2>(nullptr, 0, lid.get());
    form->resize(400, 300);
    form->show();
  }
  // The range runs first gamma, last gamma, first C, last C as LID indices with both ends
  // included, here 0 to 36 and 0 to 23. The text follows the page's present unit, so call this
  // after any change of flux or norm.
  std::string full(bool captions) const {
    return gyra::sLidText(*lid, form->rGetNorm(), {0, lid->iGetNg() - 1, 0, lid->iGetMc() - 1}, captions);
  }
  // The page holds a plain pointer to this LID. Members are destroyed in reverse order, so the LID
  // has to stay declared before the form to outlive it.
  std::unique_ptr<Gyra::TLvkData> lid;
  std::unique_ptr<TLichtstaerkeTabelleForm2> form;
};

// Cells are addressed column first, then row, and index 0 holds the captions. Cell 2, 2 is
// therefore C 15 and gamma 5, with a stored value of 115.5.
TEST_F(LidTableTest, ShowsARealLidInEveryUnit) {
  auto& g = *form->StringGrid1;  // a German screen: numbers with the comma
  EXPECT_EQ(g.sGetCell(0, 0), "g \\ C");
  EXPECT_EQ(g.sGetCell(1, 0), "0,0");
  EXPECT_EQ(g.sGetCell(2, 0), "15,0");
  EXPECT_EQ(g.sGetCell(0, 2), "5,0");
  const TFormatNumber fmt(4, false);
  // Lamp 1000 lm, LID 800 lm: cd/klm and cd both show 0.8 x the LID value.
  form->vSetLuminousFlux(1000, 800);
  EXPECT_EQ(g.sGetCell(2, 2), fmt.screen(0.8 * cellValue(15, 5)));
  // A lamp of 1000 lm is exactly one kilolumen, so the change to cd leaves the number at 0.8 x
  // 115.5 = 92.4.
  form->vSetNormCdKLm(false);
  EXPECT_EQ(g.sGetCell(2, 2), fmt.screen(0.8 * cellValue(15, 5)));
  form->vSetLuminousFlux(0, 1200);  // the lamp takes the LID flux
  EXPECT_EQ(g.sGetCell(2, 2), fmt.screen(1.2 * cellValue(15, 5)));
  form->vSetNormCamFlux(true);
  // The solid angle's index counts without captions: 1 here belongs to grid index 2.
  EXPECT_EQ(g.sGetCell(2, 2), fmt.screen(1.2 * cellValue(15, 5) * lid->dGetSolidAngle(1)));
  form->vSetNormCamFlux(false);
  // No photometer radius in this file: lx is refused and the unit stays.
  const std::string before = g.sGetCell(2, 2);
  qvtest::expectError([&] { form->vSetNormIlluminance(true); }, 0x5100000u,
                      "Normierung auf Beleuchtungsstärke mit ungültigem Photometerradius!");
  // The refusal must leave the norm and the shown cells as they were, which is why the cell text
  // was kept before the call.
  EXPECT_FALSE(form->rGetNorm().bNormIlluminance);
  EXPECT_EQ(g.sGetCell(2, 2), before);

  // A file with a radius of 2 m shows lx = cd / r².
  const auto withRadius = readQvl(*lidtest::makeLid(15, 5, cellValue, 1200), "radius.qvl", 2.0);
  TLichtstaerkeTabelleForm2 lx(nullptr, 2, withRadius.get());
  lx.resize(400, 300);
  lx.show();
  lx.vSetLuminousFlux(0, 1200);
  lx.vSetNormIlluminance(true);
  // Level 2 shows six digits where level 0 shows four. The value is 1.2 x 115.5 = 138.6 cd,
  // divided by 2 x 2 = 34.65 lx.
  EXPECT_EQ(lx.StringGrid1->sGetCell(2, 2), TFormatNumber(6, false).screen(1.2 * cellValue(15, 5) / 4));
}

TEST_F(LidTableTest, GammaCaptionsOfAFractionalStep) {
  const auto fine = lidtest::makeLid(90, 2.5, cellValue);
  TLichtstaerkeTabelleForm2 f(nullptr, 0, fine.get());
  f.resize(400, 300);
  f.show();
  EXPECT_EQ(f.StringGrid1->sGetCell(0, 2), "2,50");
  // The step of 2.5 sets the decimals for the whole caption column, so even the whole angle 5 gets
  // two, unlike the "5,0" of a 5 degree step.
  EXPECT_EQ(f.StringGrid1->sGetCell(0, 3), "5,00");
}

// With no planes or angles the grid still keeps its caption row and column and one blank data
// cell, and neither scroll bar can move.
TEST_F(LidTableTest, APageWithoutDataKeepsTwoByTwo) {
  Gyra::TLvkData empty;
  TLichtstaerkeTabelleForm2 f(nullptr, 0, &empty);
  f.resize(30, 30);
  f.show();
  EXPECT_EQ(f.StringGrid1->rowCount(), 2);
  EXPECT_EQ(f.StringGrid1->columnCount(), 2);
  EXPECT_EQ(f.sbHorizontal->maximum(), 0);
  EXPECT_EQ(f.sbVertical->maximum(), 0);
  EXPECT_EQ(f.StringGrid1->sGetCell(1, 1), "");
}

TEST_F(LidTableTest, PagingBuildsOnlyTheWindowsGridAndReachesTheEnd) {
  const auto fine = lidtest::makeLid(0.5, 0.5, [](double c, double g) { return c + g; });
  // 360 / 0.5 gives 720 planes, as 360 itself is not repeated; 180 / 0.5 + 1 gives 361 angles, as
  // both ends count.
  ASSERT_EQ(fine->iGetMc(), 720);
  ASSERT_EQ(fine->iGetNg(), 361);
  TLichtstaerkeTabelleForm2 f(nullptr, 0, fine.get());
  f.resize(800, 600);
  f.show();
  auto& g = *f.StringGrid1;
  EXPECT_LE(g.rowCount() * g.rowHeight(1), g.height());
  EXPECT_LE(g.columnCount() * g.columnWidth(1), g.width());
  EXPECT_LT(g.rowCount(), 40);
  EXPECT_LT(g.columnCount(), 20);
  // At their maximum the scroll bars must put the last angle and plane in the last grid row and
  // column, not past them. The corner cell is then 359.5 + 180 = 539.5.
  f.sbVertical->setValue(f.sbVertical->maximum());
  f.sbHorizontal->setValue(f.sbHorizontal->maximum());
  EXPECT_EQ(g.sGetCell(0, g.rowCount() - 1), "180,00");
  EXPECT_EQ(g.sGetCell(g.columnCount() - 1, 0), "359,50");
  EXPECT_EQ(g.sGetCell(g.columnCount() - 1, g.rowCount() - 1), TFormatNumber(4, false).screen(539.5));
}

TEST_F(LidTableTest, CopiesSelectionsAsTheUserMakesThem) {
  form->sbVertical->setValue(3);
  form->sbHorizontal->setValue(2);
  // Select all after scrolling: the whole LID, also the part not shown.
  keyUp(*form, Qt::Key_A, Qt::ControlModifier);
  keyUp(*form, Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(clip(), full(true));

  // A click on a row caption selects the row over the whole width: all C planes.
  lidtest::vClickCell(*form->StringGrid1, 0, 2);
  form->MCopy->trigger();
  // Scroll position 3 plus grid row 2 less the caption row gives gamma index 4, which is 20
  // degrees.
  const int g = 3 + 2 - 1;
  EXPECT_EQ(clip(), gyra::sLidText(*lid, form->rGetNorm(), {g, g, 0, 23}, true));
  EXPECT_TRUE(clip().starts_with("g \\ C\t0\t15\t"));
  form->MCopyCaptions->trigger();  // off
  EXPECT_FALSE(form->MCopyCaptions->isChecked());
  form->MCopy->trigger();
  EXPECT_EQ(clip(), gyra::sLidText(*lid, form->rGetNorm(), {g, g, 0, 23}, false));
  // Captions go on again, as the last copy below expects them.
  form->MCopyCaptions->trigger();

  // Data cells of grid rows 3 to 5 in columns 2 and 3: exactly those, with captions.
  form->pPagedGrid->vSetSelection({2, 3, 3, 5});
  // A known text on the clipboard makes an unwanted copy visible.
  QGuiApplication::clipboard()->setText("untouched");
  keyUp(*form, Qt::Key_Insert, Qt::NoModifier);  // Insert alone does nothing
  EXPECT_EQ(clip(), "untouched");
  keyUp(*form, Qt::Key_Insert, Qt::ControlModifier);
  const TFormatNumber f8(8, false);
  // Horizontal scroll 2 plus grid columns 2 and 3 less the caption column gives C indices 3 and 4,
  // so 45 and 60. In the same way grid rows 3 to 5 at scroll 3 become gamma indices 5 to 7.
  std::string want = "g \\ C\t" + f8.format(15 * 3) + "\t" + f8.format(15 * 4) + "\r\n";
  for (int gi = 5; gi <= 7; ++gi) {
    want += f8.format(5.0 * gi) + "\t";
    want += f8.format(cellValue(45, 5.0 * gi)) + "\t" + f8.format(cellValue(60, 5.0 * gi)) + "\r\n";
  }
  EXPECT_EQ(clip(), want);
}

TEST_F(LidTableTest, ColumnSelectionFromTheLastMouseRelease) {
  lidtest::vClickCell(*form->StringGrid1, 2, 3);  // a data cell: the release position counts
  form->MSelectCol->trigger();
  const gyra::TGridRect r = form->pPagedGrid->rGetSelection();
  EXPECT_EQ(r.iLeft, 2);
  EXPECT_EQ(r.iRight, 2);
  EXPECT_EQ(r.iTop, 0);
  EXPECT_EQ(r.iBottom, form->StringGrid1->rowCount() - 1);
  form->MCopy->trigger();
  // Grid column 2 is C index 1. The copy takes all 37 angles, although the selection rectangle
  // ends at the last grid row shown.
  EXPECT_EQ(clip(), gyra::sLidText(*lid, form->rGetNorm(), {0, 36, 1, 1}, true));
}

TEST_F(LidTableTest, DraggingOverTheCaptionsSelectsWholeColumnsAndRows) {
  auto& g = *form->StringGrid1;
  const auto at = [&](int col, int row) { return g.visualRect(g.model()->index(row, col)).center(); };
  const auto send = [&](QEvent::Type type, QPoint p, Qt::MouseButtons buttons) {
    QMouseEvent e(type, p, g.viewport()->mapToGlobal(p), Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(g.viewport(), &e);
  };
  // The drag runs from right to left, so the selection has to come out ordered, with left 2 and
  // right 4.
  send(QEvent::MouseButtonPress, at(4, 0), Qt::LeftButton);
  send(QEvent::MouseMove, at(2, 0), Qt::LeftButton);
  send(QEvent::MouseButtonRelease, at(2, 0), Qt::NoButton);
  gyra::TGridRect r = form->pPagedGrid->rGetSelection();
  EXPECT_EQ(r.iLeft, 2);
  EXPECT_EQ(r.iRight, 4);
  EXPECT_EQ(r.iTop, 0);
  EXPECT_EQ(r.iBottom, g.rowCount() - 1);
  // This switches the captions off, hence the false in the expected text below.
  form->MCopyCaptions->trigger();
  form->MCopy->trigger();
  EXPECT_EQ(clip(), gyra::sLidText(*lid, form->rGetNorm(), {0, 36, 1, 3}, false));

  send(QEvent::MouseButtonPress, at(0, 1), Qt::LeftButton);
  send(QEvent::MouseMove, at(0, 3), Qt::LeftButton);
  send(QEvent::MouseButtonRelease, at(0, 3), Qt::NoButton);
  r = form->pPagedGrid->rGetSelection();
  EXPECT_EQ(r.iTop, 1);
  EXPECT_EQ(r.iBottom, 3);
  EXPECT_EQ(r.iLeft, 0);
  EXPECT_EQ(r.iRight, g.columnCount() - 1);
}

TEST_F(LidTableTest, KeysPageThroughTheLid) {
  form->pPagedGrid->vSetSelection({1, 1, 1, 1});
  keyUp(*form, Qt::Key_Left, Qt::NoModifier);  // already at the start
  EXPECT_EQ(form->sbHorizontal->value(), 0);
  keyUp(*form, Qt::Key_Down, Qt::ControlModifier);
  EXPECT_EQ(form->sbVertical->value(), form->sbVertical->pageStep());
  // The selection sits in the first data row, so a plain Up moves the window back by one angle
  // instead of a whole page.
  keyUp(*form, Qt::Key_Up, Qt::NoModifier);  // selection in grid row 1
  EXPECT_EQ(form->sbVertical->value(), form->sbVertical->pageStep() - 1);
}

TEST_F(LidTableTest, SavedDataReadsBackByteForByte) {
  form->vSetLuminousFlux(1000, 800);
  const std::string file = path("table.txt");
  {
    vcl::TScriptedAnswers answers;
    answers.expectSaveFile(file);
    form->MDataSaveAs->trigger();
  }
  const std::string bytes = lidtest::readBytes(file);
  EXPECT_EQ(bytes, full(true));
  EXPECT_TRUE(bytes.starts_with("g \\ C\t0\t15\t30\t"));
  EXPECT_TRUE(bytes.ends_with("\r\n"));
  // The leading line break ties the search to the start of the gamma 5 row. Its first value is 0.8
  // x 100.5 = 80.4, written with eight digits.
  EXPECT_NE(bytes.find("\r\n5\t" + TFormatNumber(8, false).format(0.8 * cellValue(0, 5)) + "\t"), std::string::npos);
}

TEST_F(LidTableTest, ASaveIntoAReadOnlyFolderShowsTheErrorAndKeepsTheOldFile) {
  namespace fs = std::filesystem;
  const fs::path dir = qvtest::testDir() / "ro";
  fs::create_directories(dir);
  const std::string file = (dir / "table.txt").string();
  { std::ofstream(file, std::ios::binary) << "old bytes"; }
  {
    vcl::TScriptedAnswers answers;
    answers.expectSaveFile(file).expectMessage("Die Datei '" + file +
                                               "' kann nicht geschrieben werden: ihr Ordner ist schreibgeschützt");
    // The old file has to be written before this point, as the folder takes no new files
    // afterwards.
    lidtest::TReadOnlyFolder readOnly(dir);
    form->MDataSaveAs->trigger();
  }
  EXPECT_EQ(lidtest::readBytes(file), "old bytes");
}

// Values of four digits before the point, shown for a LID of 1200 lm on a lamp of 1000 lm: the
// expert's six digits show "3819.72". At both access levels and in both languages every cell
// shows its whole value.
TEST_F(LidTableTest, GalleryEveryValueShowsWholeAtBothLevels) {
  const auto bright =
      readQvl(*lidtest::makeLid(15, 5, [](double c, double g) { return 3183.1 - c / 10 - g / 10; }, 1200), "bright.qvl");
  qvtest::vInEachLanguageAndFont([&](const std::string& language) {
    for (int level : {0, 2}) {
      TLichtstaerkeTabelleForm2 f(nullptr, level, bright.get());
      f.resize(400, 300);
      f.vSetLuminousFlux(1000, 1200);
      qvtest::vCheckForm(f, "lid_table_" + language + (level ? "_expert" : ""));
      // Cell 1, 1 is C 0 and gamma 0: 3183.1 x 1200 / 1000 = 3819.72, which four digits round to
      // 3820.
      EXPECT_EQ(f.StringGrid1->sGetCell(1, 1), level ? (language == "en" ? "3819.72" : "3819,72") : "3820");
    }
  });
}

}  // namespace
