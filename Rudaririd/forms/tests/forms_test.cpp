/*
 * Drives the geometry and coordinate-system forms through their widgets and then reads back the
 * parameter objects behind them, so each check compares what the user sees with what would be
 * kept. Tests that need tracers first write a configuration file, load it into the global
 * configuration and only then build a dialog, which takes its tracer list from there.
 * Configuration and language are global state that outlives a test. The fixture resets only the
 * language, so a test that depends on the configuration has to write its own.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>
#include <QPlainTextEdit>
#include <QPushButton>
#include <fstream>
#include <map>
#include <vector>

#include "FormCheck.h"
#include "QvTestSupport.h"
#include "TDoubleEdit.h"
#include "TGeometryParamForm.h"
#include "TGyra530Config.h"
#include "TLanguage.h"
#include "TPermuteAxisForm.h"
#include "TRayTracerListParamForm.h"
#include "TScriptedAnswers.h"
#include "TStringGrid.h"
#include "TTransformRaysParamForm.h"
#include "TestEnvironment.h"

// Subset builds without the plug-in folders have no tracers to load.
#ifndef TRACER_CUBOID
#define TRACER_CUBOID ""
#endif
#ifndef DUMMY_TRACER
#define DUMMY_TRACER ""
#endif

namespace {

void writeConfig(const std::string& text) {
  const std::string path = qvtest::configFile().string();
  // The stream is a temporary, destroyed at the end of this statement. That flushes and closes the
  // file before Init reads it; a named stream could leave the text in its buffer.
  std::ofstream(path, std::ios::binary) << text;
  getGyraGlobalConfig().Init(path);
}

// Cuboid test tracer first (current), the pass-through "QVDummy" second.
#define REQUIRE_TRACERS()                                                  \
  if (!*TRACER_CUBOID || !*DUMMY_TRACER) GTEST_SKIP() << "tracers not built"

// Section RayTracer0 becomes combo index 0 and RayTracer1 index 1, and Current=0 preselects the
// first. The tests below rely on this order when they call setCurrentIndex(1) for the dummy.
void configureTwoTracers(bool saveIgnored) {
  writeConfig(std::string("[RayTracer]\nNumber=2\nCurrent=0\n[RayTracer/RayTracer0]\nLibrary=") + TRACER_CUBOID +
              "\n[RayTracer/RayTracer1]\nLibrary=" + DUMMY_TRACER + "\n[BasisGenerator]\nSaveIgnoredRays=" +
              (saveIgnored ? "1" : "0") + "\n");
}

// Tests here compare German texts and number formats, so German is set before each one and
// restored afterwards, even when an assertion ends the test early. The application object has to
// exist before a test creates its first widget.
class GeometryForms : public ::testing::Test {
 protected:
  void SetUp() override {
    vcl::vEnsureTestApplication();
    TLanguage::setDeutsch();
  }
  void TearDown() override { TLanguage::setDeutsch(); }
};

TEST_F(GeometryForms, DummyTracerDisablesTheCheckBoxButKeepsTheFlag) {
  // GTEST_SKIP returns from the function it stands in, so the macro must be used directly in the
  // test body, ahead of the code that needs the tracer libraries.
  REQUIRE_TRACERS();
  configureTwoTracers(true);
  TRayTracerListParamForm dialog(nullptr, 0.5);
  TGeometryParamForm& page = *dialog.pGetPage();
  ASSERT_EQ(page.coRayTracer->count(), 2);
  EXPECT_TRUE(page.cbSaveIgnoredRays->isChecked());
  EXPECT_TRUE(page.cbSaveIgnoredRays->isEnabled());
  EXPECT_TRUE(page.btSettings->isEnabled());  // the cuboid has a parameter form
  // Filling the page from the configuration must not count as a user's change.
  EXPECT_FALSE(page.bIsChanged());

  page.coRayTracer->setCurrentIndex(1);  // the user picks the dummy
  EXPECT_FALSE(page.cbSaveIgnoredRays->isChecked());
  EXPECT_FALSE(page.cbSaveIgnoredRays->isEnabled());
  EXPECT_FALSE(page.btSettings->isEnabled());
  // The box shows unchecked for the dummy, but the parameter still holds true. Reading the flag
  // back from the widget would lose the setting here.
  EXPECT_TRUE(page.rGetGeometryParam().bGetSaveIgnoredRays());
  EXPECT_EQ(page.sgParameter->iRowCount(), 2);  // no attributes: heading and one empty row
  EXPECT_EQ(page.sgParameter->Cells[0][1], "");
  EXPECT_FALSE(page.edVersion->text().isEmpty());
  EXPECT_TRUE(page.bIsChanged());

  page.coRayTracer->setCurrentIndex(0);  // back: the stored flag shows again
  EXPECT_TRUE(page.cbSaveIgnoredRays->isChecked());
  EXPECT_TRUE(page.cbSaveIgnoredRays->isEnabled());
  EXPECT_GT(page.sgParameter->iRowCount(), 2);
  EXPECT_EQ(page.sgParameter->Cells[1][0], "Wert");
  // The plug-in keeps its values with the point; the German screen shows the comma, and a
  // whole number or a text stays as it is.
  std::map<std::string, std::string> shown;
  // Cells is indexed column first, then row. Row 0 is the heading, so names (column 0) and values
  // (column 1) are collected from row 1 on.
  for (int r = 1; r < page.sgParameter->iRowCount(); ++r)
    shown[page.sgParameter->Cells[0][r].str()] = page.sgParameter->Cells[1][r].str();
  EXPECT_EQ(shown["Versatz"], "5,000000e-01");
  EXPECT_EQ(shown["Schrittweite"], "3");
  EXPECT_EQ(shown["Bezeichnung"], "Quader");
}

// The plug-in's values stand read-only in the table; they change through "Eigenschaften ...".
// The "Wert" cells took "-123.456" typed in, while the plug-in and the saved parameters kept
// the old value.
TEST_F(GeometryForms, TheAttributeTableTakesNoTyping) {
  REQUIRE_TRACERS();
  configureTwoTracers(false);
  TRayTracerListParamForm dialog(nullptr, 0.5);
  dialog.show();
  dialog.activateWindow();
  // Without an active window no widget has the keyboard focus, and the focusWidget() calls below
  // would return null.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
  TGeometryParamForm& page = *dialog.pGetPage();
  vcl::TStringGrid& grid = *page.sgParameter;
  ASSERT_GT(grid.iRowCount(), 2);
  // Cells[1][2] is column 1, row 2, the same cell that setCurrentCell(2, 1) selects, since Qt
  // takes the row first.
  const std::string shown = grid.Cells[1][2].str();
  // A copy, not a reference, so the last check compares against the values from before the typing.
  const std::vector<std::string> values = page.rGetGeometryParam().pGetSelectedRayTracer()->rGetAttributeValues();
  grid.setFocus(Qt::MouseFocusReason);
  // What the user types goes where the focus is: an editor, if a cell opened one. Tab ends
  // the entry (Return would press the dialog's Ok).
  const auto type = [] {
    QWidget* focus = QApplication::focusWidget();
    // A fatal assertion leaves only this lambda; the test itself carries on.
    ASSERT_NE(focus, nullptr);
    QTest::keyClicks(focus, "-123.456");
    // The focus is asked for again because typing may have opened an editor, and Tab must go to
    // that one.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  };
  grid.setCurrentCell(2, 1);
  QTest::keyClick(&grid, Qt::Key_F2);
  type();
  // Tab can move the current cell, so it is set again before each of the three ways in: F2, plain
  // typing and double-click.
  grid.setCurrentCell(2, 1);
  type();  // on the cell itself
  grid.setCurrentCell(2, 1);
  // visualItemRect gives viewport coordinates, so the click has to go to the viewport rather than
  // to the grid.
  QTest::mouseDClick(grid.viewport(), Qt::LeftButton, {}, grid.visualItemRect(grid.item(2, 1)).center());
  type();
  ASSERT_TRUE(dialog.isVisible());
  EXPECT_EQ(grid.Cells[1][2].str(), shown);
  EXPECT_FALSE(page.bIsChanged());
  EXPECT_EQ(page.rGetGeometryParam().pGetSelectedRayTracer()->rGetAttributeValues(), values);
}

TEST_F(GeometryForms, ReadOnlySettingsOpenTheFormButChangeNothing) {
  REQUIRE_TRACERS();
  configureTwoTracers(false);
  TRayTracerListParamForm dialog(nullptr, 1.0);
  dialog.vShowParam();
  dialog.vSetNoEdit(true);
  TGeometryParamForm& page = *dialog.pGetPage();
  EXPECT_TRUE(page.btSettings->isEnabled());
  EXPECT_FALSE(page.coRayTracer->isEnabled());
  EXPECT_FALSE(page.cbSaveIgnoredRays->isEnabled());
  page.btSettings->click();  // the test tracer reports a change
  EXPECT_FALSE(page.bIsChanged());
  dialog.vSetNoEdit(false);
  // The same click with editing allowed does set the flag, which shows that the earlier
  // expectation did not pass merely because nothing was reported.
  page.btSettings->click();
  EXPECT_TRUE(page.bIsChanged());
}

TEST_F(GeometryForms, OkTakesThePageAndCancelKeepsTheDialogsGeometry) {
  REQUIRE_TRACERS();
  configureTwoTracers(false);
  {
    TRayTracerListParamForm dialog(nullptr, 1.0);
    dialog.pGetPage()->coRayTracer->setCurrentIndex(1);
    dialog.btCancel->click();
    EXPECT_EQ(dialog.result(), vcl::mrCancel);
    // The page already stands at index 1, but the dialog's own geometry stays at 0 until Ok copies
    // the page over.
    EXPECT_EQ(dialog.rGetGeometryParam().iGetSelectedRayTracer(), 0);
  }
  TRayTracerListParamForm dialog(nullptr, 1.0);
  dialog.pGetPage()->coRayTracer->setCurrentIndex(1);
  dialog.btOk->click();
  EXPECT_EQ(dialog.result(), vcl::mrOk);
  EXPECT_EQ(dialog.rGetGeometryParam().iGetSelectedRayTracer(), 1);
  EXPECT_EQ(dialog.rGetRayTracerListParam().iGetSelectedIndex(), 1);
}

// Without a ray tracer in the configuration the message says what is missing and where (it
// used to read "Index 0 out of range [0;0]").
TEST_F(GeometryForms, WithoutTracersTheDialogCannotBeCreated) {
  writeConfig("");
  // The message quotes the file name as the configuration holds it, so the expected text takes it
  // from there.
  const std::string file = getGyraGlobalConfig().srGetCommonIniFileName();
  qvtest::expectErrorInBothLanguages(
      [] { TRayTracerListParamForm dialog(nullptr, 1.0); }, 0x5100000,
      "Es ist kein Raytracer-Plug-in eingerichtet: die Konfiguration '" + file +
          "' nennt in der Sektion [RayTracer] keines (Schlüssel Number)",
      "No ray-tracer plug-in is set up: the configuration '" + file +
          "' names none in its section [RayTracer] (key Number)");
}

TEST_F(GeometryForms, EnglishTexts) {
  REQUIRE_TRACERS();
  configureTwoTracers(false);
  // Switched before the forms are built; the test does not cover changing the language of an open
  // form.
  TLanguage::setEnglisch();
  TRayTracerListParamForm dialog(nullptr, 1.0);
  EXPECT_EQ(dialog.windowTitle(), "Destination geometry");
  EXPECT_EQ(dialog.btCancel->text(), "Cancel");
  EXPECT_EQ(dialog.pGetPage()->cbSaveIgnoredRays->text(), "Save excluded rays");
  TPermuteAxisForm axes(nullptr, TTransformRaysParam());
  EXPECT_EQ(axes.windowTitle(), "Target coordinate system");
}

TEST_F(GeometryForms, CoordinatePageShowsMillimetresAndStoresMetres) {
  TTransformRaysParam param;
  // The order is three shifts, then three rotations. Shifts are scaled by 1000 for display (0.5
  // becomes 500, -0.25 becomes -250), while rotations pass unscaled.
  param.vSetParam(0.5, 0, -0.25, 10, 0, 0);
  TTransformRaysParamForm page(nullptr, TTransformRaysParam());
  page.vSetParam(param);
  EXPECT_FALSE(page.bIsChanged());
  EXPECT_DOUBLE_EQ(page.deTx->Value(), 500);
  EXPECT_DOUBLE_EQ(page.deTz->Value(), -250);
  EXPECT_DOUBLE_EQ(page.deRotX->Value(), 10);
  EXPECT_DOUBLE_EQ(page.deRotX->MaxValue(), 360);

  page.show();
  qvtest::vTypeKeys(*page.deTx, "12.5");
  page.deRotY->SetValue(-30);
  double t[6];
  page.rGetTransformRaysParam().vGetParam(t[0], t[1], t[2], t[3], t[4], t[5]);
  // 12.5 typed in millimetres is stored as 12.5 / 1000 = 0.0125. The untouched z shift must come
  // back unaltered as -0.25.
  EXPECT_DOUBLE_EQ(t[0], 0.0125);
  EXPECT_DOUBLE_EQ(t[2], -0.25);
  EXPECT_DOUBLE_EQ(t[4], -30);
  EXPECT_TRUE(page.bIsChanged());
  page.vSetNoEdit(true);
  EXPECT_TRUE(page.deTy->NoEdit());
}

TEST_F(GeometryForms, PermuteAxisOkTakesThePageCancelKeepsItsOwn) {
  TTransformRaysParam param;
  param.vSetParam(0.001, 0, 0, 0, 0, 0);
  TPermuteAxisForm cancelled(nullptr, param);
  cancelled.pGetPage()->deTy->SetValue(7);
  cancelled.btCancel->click();
  double t[6];
  cancelled.rGetTransformRaysParam().vGetParam(t[0], t[1], t[2], t[3], t[4], t[5]);
  EXPECT_DOUBLE_EQ(t[1], 0);
  // The changed flag stays set after Cancel, so a caller has to look at the dialog result and not
  // at this flag alone.
  EXPECT_TRUE(cancelled.bIsChanged());

  TPermuteAxisForm confirmed(nullptr, param);
  confirmed.pGetPage()->deTy->SetValue(7);
  confirmed.btOk->click();
  EXPECT_EQ(confirmed.result(), vcl::mrOk);
  confirmed.rGetTransformRaysParam().vGetParam(t[0], t[1], t[2], t[3], t[4], t[5]);
  // The untouched x shift survives the way to millimetres and back (0.001 to 1 to 0.001), while
  // the entered 7 becomes 0.007.
  EXPECT_DOUBLE_EQ(t[0], 0.001);
  EXPECT_DOUBLE_EQ(t[1], 0.007);
}

// The target-geometry and coordinate-system dialogs at their size in both languages.
TEST_F(GeometryForms, GalleryEveryTextFits) {
  REQUIRE_TRACERS();
  configureTwoTracers(false);
  // The forms are built inside the callback, so each language and font combination is checked on
  // fresh ones.
  qvtest::vInEachLanguageAndFont([&](const std::string& language) {
    TRayTracerListParamForm geometry(nullptr, 1.0);
    qvtest::vCheckForm(geometry, "geometry_dialog_" + language);
    TPermuteAxisForm axes(nullptr, TTransformRaysParam());
    qvtest::vCheckForm(axes, "coordinate_system_dialog_" + language);
  });
}

}  // namespace
