/*
 * Drives the device data form as a user would, by keys, clicks, menu actions and scripted dialog
 * answers. The fixture fills a form with two device pages from ini text; the tests then look at
 * the grid cells, the selection, the clipboard and the exported files. Screen, clipboard and file
 * format the same numbers differently, and each has its own expectations here. The popup handlers
 * are called directly, because they set the enabled state of the menu items.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QTabWidget>
#include <QTest>

#include "AtomicFile.h"
#include "QVMemIniFile.h"
#include "TGyra530Config.h"
#include "TLanguage.h"
#include "FormCheck.h"
#include "TOcxMeasureDeviceDataForm.h"
#include "TScriptedAnswers.h"
#include "TStringGrid.h"
#include "TestEnvironment.h"

namespace {

// The second device has neither result names nor rows, which gives the tests the smallest possible
// page.
const char* kDevices =
    "[OCXMeasureDevicesData]\nNumber=2\n"
    "[OCXMeasureDevicesData/Device0]\nName=Lux\nNumberResults=1\nResultName0=Beleuchtung\nNumberData=2\n"
    "D0=45.00|40127.635417|2.512000e+01\nD1=90.00|40127.636111|1.5e+00\n"
    "[OCXMeasureDevicesData/Device1]\nName=Power\nNumberResults=0\nNumberData=0\n";

// The application object has to exist before the first widget is built. `ini` is declared before
// `form`, so it is destroyed after it and outlives the form that was given its address.
class DeviceForms : public ::testing::Test {
 protected:
  void SetUp() override {
    vcl::vEnsureTestApplication();
    TLanguage::setDeutsch();
    getGyraGlobalConfig().Init(qvtest::configFile().string());
    ini.vReadFromString(kDevices);
    form = std::make_unique<TOcxMeasureDevicesDataForm>(nullptr);
    form->resize(600, 300);
    form->show();
    form->vReadIni(&ini);
  }
  // Sends only the release of the key, together with Ctrl; that event alone must trigger the
  // page's shortcut.
  void key(TOcxMeasureDeviceDataForm& page, Qt::Key k) {
    QTest::keyRelease(page.sgData, k, Qt::ControlModifier);
  }
  // Clicks a cell of the grid (press and release there).
  void click(TOcxMeasureDeviceDataForm& page, int col, int row) {
    // The model index takes the row first, while this helper takes the column first. Headings are
    // ordinary cells of the model, so row 0 and column 0 can be clicked too.
    const QRect r = page.sgData->visualRect(page.sgData->model()->index(row, col));
    QTest::mouseClick(page.sgData->viewport(), Qt::LeftButton, {}, r.center());
  }
  QVMemIniFile ini;
  std::unique_ptr<TOcxMeasureDevicesDataForm> form;
};

// Both device pages at the size the result window gives them, in both languages.
TEST_F(DeviceForms, GalleryEveryPageInBothLanguages) {
  qvtest::vInEachLanguageAndFont([&](const std::string& language) {
    // A new form is built inside the callback, so its captions are created under the language
    // being checked.
    TOcxMeasureDevicesDataForm shown(nullptr);
    shown.resize(600, 300);
    shown.vReadIni(&ini);
    qvtest::vCheckForm(shown, "device_data_" + language);
  });
}

TEST_F(DeviceForms, PagesAndGrid) {
  EXPECT_EQ(form->windowTitle().toStdString(), "Protokollierte Messdaten");
  ASSERT_EQ(form->iPageCount(), 2);
  EXPECT_EQ(form->PageControl1->tabText(0).toStdString(), "Lux");
  EXPECT_EQ(form->PageControl1->tabText(1).toStdString(), "Power");
  auto& grid = *form->pGetPage(0)->sgData;
  // Row number, time, phi and one result make four columns; the heading row and two data rows make
  // three rows.
  EXPECT_EQ(grid.iColCount(), 4);
  EXPECT_EQ(grid.iRowCount(), 3);
  EXPECT_EQ(grid.sGetCell(0, 0), "");
  EXPECT_EQ(grid.sGetCell(0, 1), "000");
  EXPECT_EQ(grid.sGetCell(0, 2), "001");
  EXPECT_EQ(grid.sGetCell(1, 0), "Zeit [hh:mm:ss]");
  EXPECT_EQ(grid.sGetCell(2, 0), "Phi [°]");
  EXPECT_EQ(grid.sGetCell(3, 0), "Beleuchtung");
  EXPECT_EQ(grid.sGetCell(1, 1), "2009-11-10 15:15:00");
  // The file's six decimals of a day fall short of the second logged: the time is rounded, as
  // the pole table shows its moments (40127.636111 is 15:15:59.99).
  EXPECT_EQ(grid.sGetCell(1, 2), "2009-11-10 15:16:00");
  EXPECT_EQ(grid.sGetCell(3, 1), "25,12");  // the file's 25.12 on a German screen
  EXPECT_GT(grid.columnWidth(3), 50);  // a long caption widens its column

  // A device without rows and names: three columns, header row only; its menu is disabled.
  auto* bare = form->pGetPage(1);
  EXPECT_EQ(bare->sgData->iColCount(), 3);
  EXPECT_EQ(bare->sgData->iRowCount(), 1);
  // Calling the handler updates the item states without opening a menu, which would wait for
  // input.
  bare->GridPopupMenuPopup();
  EXPECT_FALSE(bare->MSelectRow->isEnabled());
  EXPECT_FALSE(bare->MSelectData->isEnabled());
  EXPECT_FALSE(bare->MDataSaveAs->isEnabled());
  EXPECT_FALSE(bare->MCopy->isEnabled());
  form->PagePopupMenuPopup();
  EXPECT_TRUE(form->MAllDataSaveAs->isEnabled());

  // Fewer devices remove pages.
  QVMemIniFile one;
  one.vReadFromString("[OCXMeasureDevicesData]\nNumber=1\n[OCXMeasureDevicesData/Device0]\nName=X\n");
  form->vReadIni(&one);
  EXPECT_EQ(form->iPageCount(), 1);
  EXPECT_EQ(form->PageControl1->count(), 1);
  EXPECT_EQ(form->pGetPage(0)->sgData->iRowCount(), 1);
}

// A selection is left column, top row, right column, bottom row. In this grid of four columns and
// three rows, {1, 0, 3, 2} is everything but the row numbers, and {1, 1, 3, 2} leaves out the
// headings as well.
TEST_F(DeviceForms, SelectionsByKeysAndClicksAndTheCopiedText) {
  auto& page = *form->pGetPage(0);
  struct Case {
    Qt::Key key;
    int clickCol, clickRow;  // the last mouse-up position, -1 for none
    TGridRect sel;
  } cases[] = {
      {Qt::Key_A, -1, -1, {1, 0, 3, 2}},
      {Qt::Key_D, -1, -1, {1, 1, 3, 2}},
      {Qt::Key_S, 2, 1, {2, 1, 2, 2}},
      {Qt::Key_Z, 2, 2, {1, 2, 3, 2}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    // Clears what the previous case selected, so a key that does nothing cannot pass on an old
    // selection.
    page.vSetSelection({});
    if (c.clickCol >= 0) click(page, c.clickCol, c.clickRow);
    key(page, c.key);
    EXPECT_EQ(page.rGetSelection(), c.sel);
  }
  // Clicks on headings select as the keys do.
  click(page, 3, 0);
  EXPECT_EQ(page.rGetSelection(), (TGridRect{3, 1, 3, 2}));
  click(page, 0, 1);
  EXPECT_EQ(page.rGetSelection(), (TGridRect{1, 1, 3, 1}));
  click(page, 0, 0);
  EXPECT_EQ(page.rGetSelection(), (TGridRect{1, 0, 3, 2}));

  // The selection still includes the heading row. The copied numbers use a decimal point, 25.12,
  // although the German grid shows 25,12.
  key(page, Qt::Key_C);
  EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(),
            "Datum [yyyy-mm-dd] Zeit [hh:mm:ss]\tPhi [°]\tBeleuchtung\r\n"
            "2009-11-10 15:15:00\t45\t25.12\r\n"
            "2009-11-10 15:16:00\t90\t1.5\r\n");
  // Triggering switches the item off. The copy that follows therefore yields only the selected
  // cells, with no caption line before them.
  page.MCopyCaptions->trigger();
  EXPECT_FALSE(page.MCopyCaptions->isChecked());
  page.vSetSelection({2, 2, 3, 2});
  page.GridPopupMenuPopup();
  EXPECT_TRUE(page.MCopy->isEnabled());
  page.MCopy->trigger();
  EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), "90\t1.5\r\n");
  // A refill with fewer rows cuts the selection.
  page.vSetSelection({1, 0, 3, 2});
  // An empty device leaves three columns and the heading row, so the right edge is cut from 3 to 2
  // and the bottom edge from 2 to 0.
  page.vSetData(TOcxMeasureDeviceData());
  EXPECT_EQ(page.rGetSelection(), (TGridRect{1, 0, 2, 0}));
}

TEST_F(DeviceForms, ExportsThroughTheGridMenus) {
  const std::string path = (qvtest::testDir() / "all.txt").string();
  {
    // The inner scope ends this set of scripted answers before the next one is created for the
    // second export.
    vcl::TScriptedAnswers answers;
    answers.expectSaveFile(path);
    auto* item = form->pGetPage(1)->GridPopupMenu->actions().back();
    EXPECT_EQ(item->text().toStdString(), "Daten aller Messgeräte speichern unter...");
    item->trigger();
  }
  const std::string both = qv::readWholeFile(path);
  EXPECT_EQ(both,
            "Nr.\tDatum [yyyy-mm-dd]\tZeit [hh:mm:ss]\tPhi [\xB0]\tBeleuchtung\r\n"
            "    0\t2009-11-10\t15:15:00\t45.000\t25.120000\r\n"
            "    1\t2009-11-10\t15:16:00\t90.000\t1.5000000\r\n"
            "Nr.\tDatum [yyyy-mm-dd]\tZeit [hh:mm:ss]\tPhi [\xB0]\t\r\n");
  {
    vcl::TScriptedAnswers answers;
    answers.expectSaveFile(path);
    // The popup handler has not run in this test, so the item is still enabled for the device
    // without rows; a disabled action would ignore the trigger. The export then consists of the
    // heading line alone and replaces the earlier content.
    form->pGetPage(1)->MDataSaveAs->trigger();
  }
  EXPECT_EQ(qv::readWholeFile(path), "Nr.\tDatum [yyyy-mm-dd]\tZeit [hh:mm:ss]\tPhi [\xB0]\t\r\n");
  // A folder that is not there: the error is shown, nothing is written.
  const std::string bad = (qvtest::testDir() / "none" / "x.txt").string();
  vcl::TScriptedAnswers answers;
  // The message shows the code with eight hexadecimal digits, so 0x3500000 appears as 0x03500000.
  answers.expectSaveFile(bad).expectMessage("0x03500000");
  form->MAllDataSaveAs->trigger();
}

}  // namespace
