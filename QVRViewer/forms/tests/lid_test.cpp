// The LID tools of the tab "QVL-Manipulation": the picture, the recalculation (polled,
// cancelled, failing), the QVL export and the LID interface test.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QtTest/QTest>
#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "FormCheck.h"
#include "LidPictureRules.h"
#include "QvTestSupport.h"
#include "RayState.h"
#include "QVMemIniFile.h"
#include "SampleData.h"
#include "TDoubleEdit.h"
#include "TQVRViewerForm.h"
#include "TLanguage.h"
#include "TLvkData.h"
#include "TProgramInfo.h"
#include "TScriptedAnswers.h"
#include "TestEnvironment.h"
#include "ViewerFixture.h"
#include "qvexception.h"
#include "qvutils_files.h"
#include "qvutils_ini.h"

namespace viewertest {
namespace {

TEST(LidPictureRules, ImagesOfAPhiRange) {
  const struct {
    double phi, phi1, phi2, dPhi;
    bool taken;
  } cases[] = {
      {0, 0, 0, 15, true},         {200, 0, 0, 15, true},  // equal ends: every image
      {347.5, 350, 10, 5, true},   {347.4, 350, 10, 5, false},
      {12.5, 350, 10, 5, true},    {12.6, 350, 10, 5, false},
      {100, 350, 10, 5, false},    {0, 350, 10, 5, true},
      {90, 90, 180, 15, true},     {82.5, 90, 180, 15, true},
      {82.4, 90, 180, 15, false},  {187.5, 90, 180, 15, true},
      {187.6, 90, 180, 15, false},
      // Round the circle: within half a step below a range from 0, a range up to 360, phis
      // outside 0..360.
      {357, 0, 90, 15, true},      {352.4, 0, 90, 15, false},
      {2, 180, 360, 15, true},     {180, 0, 360, 15, true},
      {-5, 0, 90, 15, true},       {365, 90, 180, 15, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(qvr::bLidPictureTakesImage(c.phi, c.phi1, c.phi2, c.dPhi), c.taken)
        << c.phi << " in " << c.phi1 << ".." << c.phi2;
}

TEST(LidPictureRules, PixelsOfRays) {
  const qvr::TLidPictureGrid g = qvr::lidPictureGrid(5, 10);  // 36 lines, 36 columns
  ASSERT_EQ(g.iLines, 36);
  ASSERT_EQ(g.iColumns, 36);
  const struct {
    double phi, theta;
    bool inside;
    int line, column;
  } cases[] = {
      {0, 0, true, 35, 0},      // theta 0 in the last line
      {0, 180, false, -1, 0},   // theta 180 maps to line -1
      {0, 177.4, true, 0, 0},   // the first line
      {-6, 90, true, 17, 0},    // truncation toward zero
      {-15, 90, true, 17, 35},  // column -1 becomes the last
      {355, 90, true, 17, 0},   // the column count becomes column 0
      {364.9, 90, true, 17, 0},
      {725, 90, false, 17, 37},   // still outside after one subtraction
      {-400, 90, false, 17, -3},
  };
  for (const auto& c : cases) {
    int line = -99, column = -99;
    const bool inside = qvr::bLidPicturePixel(g, c.phi, c.theta, line, column);
    EXPECT_EQ(inside, c.inside) << c.phi << "/" << c.theta;
    EXPECT_EQ(line, c.line) << c.phi << "/" << c.theta;
    EXPECT_EQ(column, c.column) << c.phi << "/" << c.theta;
  }
}

using Lid = ViewerTest;

// The open container's LID saved as ".qvl" through the menu, as a user does.
void vSaveQvl(TQVRViewerForm& form, const std::string& path) {
  vcl::TScriptedAnswers answers;
  answers.expectSaveFile(path);
  form.miSaveQvlAs->trigger();
}

// Rays of every image as the library hands them out (angles, lm per ray).
struct TRays {
  std::vector<float> phi, theta, value;
};
TRays allRays(const std::string& path) {
  TOpenContainer c(path);
  TRays rays;
  uint32_t n = 0;
  c.t.ulGetNumberImages(c.h, &n);
  std::vector<float> p(50000), t(50000), v(50000);
  for (uint32_t i = 0; i < n; ++i) {
    uint32_t count = 0;
    EXPECT_EQ(c.t.ulGetRays(c.h, i, 2, 1, 1, 50000, &count, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                            p.data(), t.data(), v.data(), 0),
              0u);
    rays.phi.insert(rays.phi.end(), p.begin(), p.begin() + count);
    rays.theta.insert(rays.theta.end(), t.begin(), t.begin() + count);
    rays.value.insert(rays.value.end(), v.begin(), v.begin() + count);
  }
  return rays;
}

TEST_F(Lid, ThePictureSumsTheRaysOfTheImagesPerPixel) {
  auto form = makeForm(true);
  form->vOpenFile(container);
  ASSERT_NE(form->hGetContainer(), 0u);
  // Filled from the container's scan grid.
  EXPECT_DOUBLE_EQ(form->deLvkDeltaTheta->Value(), 15);
  EXPECT_DOUBLE_EQ(form->deLvkDeltaPhi->Value(), 45);
  EXPECT_DOUBLE_EQ(form->deLvkPhi2->Value(), 360);
  form->deLvkDeltaTheta->SetValue(10);
  form->deLvkDeltaPhi->SetValue(30);
  const std::string picture = folder + "lid.pf";
  {
    vcl::TScriptedAnswers answers;
    answers.expectSaveFile(picture).expectMessage("Berechnung abgeschlossen.");
    form->btCalcLidImg->click();
  }
  EXPECT_EQ(form->ProgressBar1->value(), 100);
  QVIMAGEHANDLE image = nullptr;
  ASSERT_EQ(ulImage_CreateHandle(2, &image), 0u);
  ASSERT_EQ(ulImage_ReadFile1(image, picture.c_str(), 0), 0u);
  int32_t lines = 0, columns = 0, l0 = 0, c0 = 0;
  ASSERT_EQ(ulImage_GetSize(image, &lines, &columns, &l0, &c0), 0u);
  EXPECT_EQ(lines, 18);
  EXPECT_EQ(columns, 12);
  void** rows = nullptr;
  ASSERT_EQ(ulImage_GetLinePtrs(image, &rows), 0u);
  // Expected: each ray's value in the pixel of its angles, binned here by hand.
  std::vector<double> expected(size_t(lines) * columns, 0.0);
  const TRays rays = allRays(container);
  ASSERT_GT(rays.value.size(), 1000u);
  double total = 0;
  for (size_t k = 0; k < rays.value.size(); ++k) {
    const int line = 17 - int(std::floor(rays.theta[k] / 10 + 0.5));
    const int column = int(std::floor(rays.phi[k] / 30 + 0.5)) % 12;
    if (line < 0) continue;
    expected[size_t(line) * columns + column] += rays.value[k];
    total += rays.value[k];
  }
  double sum = 0;
  for (int l = 0; l < lines; ++l)
    for (int c = 0; c < columns; ++c) {
      const double got = static_cast<float*>(rows[l])[c];
      sum += got;
      EXPECT_NEAR(got, expected[size_t(l) * columns + c], 1e-3 + 1e-4 * std::abs(got)) << l << "/" << c;
    }
  EXPECT_NEAR(sum, total, 1e-3 * total);
  EXPECT_GT(total, 500.0);  // most of the 1000 lm reach the picture
  ulImage_DeleteHandle(&image);
  // The picture names what its pixels hold, the rays' flux in lm (it said "Grauwert /
  // LSB(korr.)").
  std::ifstream in(picture, std::ios::binary);
  std::string head;
  std::getline(in, head, '\0');
  EXPECT_NE(head.find("Value0=Lichtstrom\r\nUnit0=lm\r\n"), std::string::npos) << head;
}

// The file dialog and the closing message speak the screen's language, and the message names
// the file written.
TEST_F(Lid, ThePictureEndsNamingItsFileInTheScreensLanguage) {
  auto form = makeForm(true);
  form->vOpenFile(container);
  ASSERT_NE(form->hGetContainer(), 0u);
  for (const bool english : {true, false}) {
    SCOPED_TRACE(english ? "English" : "German");
    english ? TLanguage::setEnglisch() : TLanguage::setDeutsch();
    const std::string picture = folder + (english ? "lid-en.pf" : "lid-de.pf");
    vcl::TScriptedAnswers answers;
    answers.expectSaveFile(picture).expectMessage(
        english ? "Calculation finished. The LID picture is in '" + picture + "'."
                : "Berechnung abgeschlossen. Das Lvk-Bild steht in '" + picture + "'.");
    form->btCalcLidImg->click();
    EXPECT_EQ(answers.rLastFileRequest().sFilter,
              english ? "Picture Float (*.pf)|*.pf" : "Gleitkomma-Bildebene (*.pf)|*.pf");
    EXPECT_EQ(answers.uPending(), 0u);
    EXPECT_TRUE(std::filesystem::is_regular_file(picture));
  }
}

// A container the rotation turned over about Y holds its images at theta 180 .. 270, turned
// positions that lie over the pole at phi + 180: the picture over the whole phi range takes
// every image of it (those at phi + 180 beyond 360 were left out: 375 of the 1000 lm).
TEST_F(Lid, ThePictureOfATurnedContainerTakesEveryImage) {
  const std::string turned = folder + "turned.qvr";
  {
    TOpenContainer c(container);
    ASSERT_EQ(c.t.ulSaveFileRotatedY180(c.h, turned.c_str(), 0), 0u);
  }
  auto form = makeForm(true);
  form->vOpenFile(turned);
  ASSERT_NE(form->hGetContainer(), 0u);
  ASSERT_DOUBLE_EQ(form->deLvkPhi1->Value(), 0);
  ASSERT_DOUBLE_EQ(form->deLvkPhi2->Value(), 360);
  const std::string picture = folder + "turned.pf";
  {
    vcl::TScriptedAnswers answers;
    answers.expectSaveFile(picture).expectMessage("Berechnung abgeschlossen.");
    form->btCalcLidImg->click();
  }
  QVIMAGEHANDLE image = nullptr;
  ASSERT_EQ(ulImage_CreateHandle(2, &image), 0u);
  ASSERT_EQ(ulImage_ReadFile1(image, picture.c_str(), 0), 0u);
  int32_t lines = 0, columns = 0, l0 = 0, c0 = 0;
  ASSERT_EQ(ulImage_GetSize(image, &lines, &columns, &l0, &c0), 0u);
  void** rows = nullptr;
  ASSERT_EQ(ulImage_GetLinePtrs(image, &rows), 0u);
  double sum = 0;
  for (int l = 0; l < lines; ++l)
    for (int c = 0; c < columns; ++c) sum += static_cast<float*>(rows[l])[c];
  ulImage_DeleteHandle(&image);
  // Every ray of the container, but those the picture's lines do not reach (round theta 180).
  const TRays rays = allRays(turned);
  const qvr::TLidPictureGrid grid = qvr::lidPictureGrid(form->deLvkDeltaTheta->Value(), form->deLvkDeltaPhi->Value());
  double total = 0;
  for (size_t k = 0; k < rays.value.size(); ++k) {
    int line = 0, column = 0;
    if (qvr::bLidPicturePixel(grid, rays.phi[k], rays.theta[k], line, column)) total += rays.value[k];
  }
  EXPECT_GT(total, 500.0);
  EXPECT_NEAR(sum, total, 1e-3 * total);
}

// A container with a measurement merged in whose images lie farther apart than the scan's
// (theta by 30, phi by 90 where the sample's scan has 15 and 45): the recalculation's grid is
// no finer than theirs, as the LID conversion proposes it, and its note says so; the picture
// keeps the scan's steps. The recalculation took the main scan's 15 and 45.
TEST_F(Lid, TheRecalculationsGridIsNoFinerThanAMergedMeasurementsStep) {
  const std::string merged = folder + "merged.qvr";
  {
    TOpenContainer c(container);
    void* header = nullptr;
    ASSERT_EQ(c.t.ulGetHeaderIni(c.h, &header), 0u);
    ASSERT_EQ(ulIniFile_WriteStringA(static_cast<QVINIHANDLE>(header), "Insertion/1", "DeltaTheta", "30"), 0u);
    ASSERT_EQ(ulIniFile_WriteStringA(static_cast<QVINIHANDLE>(header), "Insertion/1", "DeltaPhi", "90"), 0u);
    ASSERT_EQ(c.t.ulSaveFile(c.h, merged.c_str(), 1), 0u);
  }
  auto form = makeForm(true);
  form->vOpenFile(merged);
  ASSERT_NE(form->hGetContainer(), 0u);
  EXPECT_DOUBLE_EQ(form->deLidResTheta->Value(), 30);
  EXPECT_DOUBLE_EQ(form->deLidResPhi->Value(), 90);
  const std::string note = form->lbLidGrid->text().toStdString();
  EXPECT_NE(note.find("DPhi 90°, DTheta 30°"), std::string::npos) << note;
  EXPECT_DOUBLE_EQ(form->deLvkDeltaTheta->Value(), 15);
  EXPECT_DOUBLE_EQ(form->deLvkDeltaPhi->Value(), 45);
}

// The picture's steps lie between a tenth of a degree and the whole range: a step typed
// outside is held with a note and the click that would compute the picture computes nothing
// (-123.456 used to be taken and end in "Error 0x05100000 of the library"). The near-field
// radius is a number field: letters do not go in, and 0 is held at a millimetre with a note.
TEST_F(Lid, StepsAndRadiusOutsideTheirRangeAreHeldWithANoteAndStartNothing) {
  auto form = makeForm(true);
  form->vOpenFile(container);
  form->PageControl1->setCurrentWidget(form->TabSheet1);
  form->show();
  vcl::TScriptedAnswers answers;  // no file is asked for, no error shown
  const struct {
    TDoubleEdit* field;
    const char* typed;
    QAbstractButton* button;
    const char* shown;
    const char* note;
  } cases[] = {
      {form->deLvkDeltaTheta, "-123,456", form->btCalcLidImg, "0,1",
       "-123,456 liegt nicht im Bereich 0,1 bis 180.\nDer Wert ist jetzt 0,1."},
      {form->deLvkDeltaPhi, "400", form->btCalcLidImg, "360", "400 liegt nicht im Bereich 0,1 bis 360.\nDer Wert ist jetzt 360."},
      {form->edNFRadius, "abc0", form->btCalcLid, "0,001",
       "0 liegt nicht im Bereich 0,001 bis 1000.\nDer Wert ist jetzt 0,001."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    form->cbNearField->setChecked(true);
    qvtest::vTypeKeys(*c.field, QString::fromUtf8(c.typed), 0);
    QTest::mouseClick(c.button, Qt::LeftButton);
    EXPECT_EQ(c.field->lineEdit()->text().toStdString(), c.shown);
    EXPECT_EQ(c.field->sNote().toStdString(), c.note);
    EXPECT_FALSE(form->tmCalcLid->isActive()) << "a recalculation started";
  }
  EXPECT_EQ(answers.uPending(), 0u);
  EXPECT_TRUE(answers.vsRequests().empty());
}

// Holds the recalculation's worker before its first image (bounded) or fails it there.
std::atomic<bool> gHold{false};
void holdAtFirstImage(int32_t image) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (image == 0 && gHold && std::chrono::steady_clock::now() < end) std::this_thread::yield();
}
void failAtFirstImage(int32_t image) {
  if (image == 0) throw qv::error(0x5100000, "test", __LINE__, "Bild 0 kaputt");
}
struct TWorkerHook {
  explicit TWorkerHook(void (*hook)(int32_t)) { qvrayfile::gLidWorkerHook = hook; }
  ~TWorkerHook() {
    gHold = false;
    qvrayfile::gLidWorkerHook = nullptr;
  }
};

// The LID tab speaks one language: the end of a recalculation and a QVL file that cannot be
// written say so in the screen's language, the failed file named (an English screen used to
// read "Lvk-Berechnung beendet." and "Fehler beim Schreiben der QVL - Datei").
TEST_F(Lid, ItsMessagesAreInTheScreensLanguage) {
  for (const bool english : {false, true}) {
    SCOPED_TRACE(english ? "English" : "German");
    english ? TLanguage::setEnglisch() : TLanguage::setDeutsch();
    auto form = makeForm(true);
    form->vOpenFile(container);
    ASSERT_NE(form->hGetContainer(), 0u);
    vcl::TScriptedAnswers answers;
    answers.expectMessage(english ? "LID calculation finished." : "Lvk-Berechnung beendet.");
    form->btCalcLid->click();
    ASSERT_TRUE(bWaitFor([&] { return !form->tmCalcLid->isActive(); }));
    EXPECT_EQ(answers.uPending(), 0u);
    const std::string target = (qvtest::testDir() / "missing" / "lamp.qvl").string();
    answers.expectSaveFile(target).expectMessage(english ? "Error writing the QVL file '" + target + "'"
                                                         : "Fehler beim Schreiben der QVL - Datei '" + target + "'");
    form->miSaveQvlAs->trigger();
    EXPECT_EQ(answers.rLastFileRequest().sFilter, english ? "QVL file (*.qvl)|*.qvl" : "QVL - Datei (*.qvl)|*.qvl");
    TWorkerHook hook(failAtFirstImage);
    answers.expectMessage(english ? "Error while calculating the LID, Bild 0 kaputt"
                                  : "Fehler beim Berechnen der Lvk, Bild 0 kaputt");
    form->btCalcLid->click();
    ASSERT_TRUE(bWaitFor([&] { return !form->tmCalcLid->isActive(); }));
    EXPECT_EQ(answers.uPending(), 0u);
  }
  TLanguage::setDeutsch();
}

TEST_F(Lid, ARecalculationIsPolledToItsEndAndTakesTheRadiusAsShown) {
  auto form = makeForm(true);
  form->vOpenFile(container);
  ASSERT_NE(form->hGetContainer(), 0u);
  EXPECT_EQ(form->tmCalcLid->interval(), 500);
  form->cbNearField->setChecked(true);
  form->PageControl1->setCurrentWidget(form->TabSheet1);
  form->show();
  qvtest::vTypeKeys(*form->edNFRadius, "1,5", 0);  // not left: the click takes it
  form->deLidResPhi->SetValue(7);  // replaced by the container's steps
  vcl::TScriptedAnswers answers;
  answers.expectMessage("Lvk-Berechnung beendet.");
  QTest::mouseClick(form->btCalcLid, Qt::LeftButton);
  EXPECT_TRUE(form->tmCalcLid->isActive());
  EXPECT_FALSE(form->miSaveFile->isEnabled());
  EXPECT_FALSE(form->btCalcLid->isEnabled());
  EXPECT_TRUE(form->btLidCalcCancel->isEnabled());
  EXPECT_DOUBLE_EQ(form->deLidResPhi->Value(), 45);
  ASSERT_TRUE(bWaitFor([&] { return !form->tmCalcLid->isActive(); }));
  EXPECT_EQ(answers.uPending(), 0u);
  EXPECT_EQ(form->pbCalcLid->value(), 100);
  EXPECT_TRUE(form->miSaveFile->isEnabled());
  EXPECT_TRUE(form->btCalcLid->isEnabled());
  EXPECT_FALSE(form->btLidCalcCancel->isEnabled());
  // At the window's own size every field shows a whole angle.
  form->PageControl1->setCurrentWidget(form->TabSheet1);
  form->show();
  QCoreApplication::processEvents();
  for (TDoubleEdit* e : {form->deLidResPhi, form->deLidResTheta, form->deLidSmoothWPhi, form->deLidSmoothWTheta})
    EXPECT_GE(e->width(), e->fontMetrics().horizontalAdvance(QStringLiteral("000.000"))) << e->objectName().toStdString();
  form->grab().save(QString::fromStdString(vcl::sScreenshotFile("qvrviewer_lid_tab.png")));
  // The library holds the radius as typed with a comma.
  QVRAYFILE_FUNC t{};
  ulQVRAYFILE_Init(&t, kQVRayFileInterfaceVersion);
  float radius = 0;
  uint8_t on = 0;
  EXPECT_EQ(t.ulLidGetNearField(form->hGetContainer(), &radius, &on), 0u);
  EXPECT_FLOAT_EQ(radius, 1.5f);
  EXPECT_EQ(on, 1);
}

TEST_F(Lid, ACancelledRecalculationEndsWithoutAMessage) {
  auto form = makeForm(true);
  form->vOpenFile(container);
  TWorkerHook hook(holdAtFirstImage);
  gHold = true;
  vcl::TScriptedAnswers answers;  // nothing is said
  form->btCalcLid->click();
  ASSERT_TRUE(form->tmCalcLid->isActive());
  std::thread release([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    gHold = false;
  });
  form->btLidCalcCancel->click();
  release.join();
  ASSERT_TRUE(bWaitFor([&] { return !form->tmCalcLid->isActive(); }));
  EXPECT_TRUE(form->btCalcLid->isEnabled());
  EXPECT_TRUE(form->miOpenFile->isEnabled());
}

TEST_F(Lid, AFailedRecalculationIsReportedWithTheLibrarysText) {
  auto form = makeForm(true);
  form->vOpenFile(container);
  TWorkerHook hook(failAtFirstImage);
  vcl::TScriptedAnswers answers;
  answers.expectMessage("Fehler beim Berechnen der Lvk, Bild 0 kaputt");
  form->btCalcLid->click();
  ASSERT_TRUE(bWaitFor([&] { return !form->tmCalcLid->isActive(); }));
  EXPECT_EQ(answers.uPending(), 0u);
  EXPECT_TRUE(form->btCalcLid->isEnabled());
}

TEST_F(Lid, ARefusedSettingDoesNotStartTheRun) {
  // The library makes LIDs of at most 90 degree steps: a scan at phi 0, 120 and 240 has its
  // grid refused, and the run does not start.
  qvsample::TSampleOptions o;
  o.dDeltaPhi = 120;
  o.dRaysPerLumen = 20;
  const std::string thirds = folder + "thirds.qvr";
  qvsample::writeSampleContainer(thirds, o);
  auto form = makeForm(true);
  form->vOpenFile(thirds);
  form->cbNearField->setChecked(true);
  vcl::TScriptedAnswers answers;
  answers.expectMessage("Fehler beim Berechnen der Lvk, Ungültige LVK-Auflösung");
  form->btCalcLid->click();
  EXPECT_FALSE(form->tmCalcLid->isActive());
  EXPECT_TRUE(form->btCalcLid->isEnabled());
}

TEST_F(Lid, TheContainersLidIsSavedAsQvl) {
  auto form = makeForm(true);
  form->vOpenFile(container);
  const std::string qvl = folder + "out.qvl";
  vSaveQvl(*form, qvl);
  ASSERT_TRUE(std::filesystem::exists(qvl));
  QVLIDHANDLE lid = nullptr;
  ulLid_CreateHandle(&lid);
  EXPECT_EQ(ulLid_ReadFile(lid, qvl.c_str(), 0), 0u);
  uint32_t planes = 0;
  EXPECT_EQ(ulLid_GetParamUL(lid, 28, &planes, 0, 0), 0u);
  EXPECT_EQ(planes, 24u);  // the sample's 15-degree C planes
  ulLid_DeleteHandle(&lid);
}

// The recalculation always runs at the measurement's grid: its resolution fields take no
// typing and a line names the grid; the QVL export says that it writes the measured LID,
// not one recalculated here. In both languages, with a look at the tab.
TEST_F(Lid, TheRecalculationNamesItsGridAndTheExportItsLid) {
  qvtest::vInEachLanguage([&](const std::string& language) {
    SCOPED_TRACE(language);
    auto form = makeForm(true);
    form->vOpenFile(container);
    ASSERT_NE(form->hGetContainer(), 0u);
    form->PageControl1->setCurrentWidget(form->TabSheet1);
    form->show();
    QCoreApplication::processEvents();
    for (TDoubleEdit* e : {form->deLidResPhi, form->deLidResTheta}) {
      e->setFocus();
      QTest::keyClick(e, Qt::Key_A, Qt::ControlModifier);
      QTest::keyClicks(e, "2,5");
      QTest::keyClick(e, Qt::Key_Tab);
    }
    EXPECT_DOUBLE_EQ(form->deLidResPhi->Value(), 45);
    EXPECT_DOUBLE_EQ(form->deLidResTheta->Value(), 15);
    const std::string grid = form->lbLidGrid->text().toStdString();
    EXPECT_NE(grid.find("DPhi 45°, DTheta 15°"), std::string::npos) << grid;
    // A grid of fractional steps names them with the screen's decimal sign.
    form->vShowLidGrid(7.5, 2.5);
    const std::string fractional = form->lbLidGrid->text().toStdString();
    EXPECT_NE(fractional.find(language == "de" ? "DPhi 7,5°, DTheta 2,5°" : "DPhi 7.5°, DTheta 2.5°"), std::string::npos)
        << fractional;
    form->vShowLidGrid(45, 15);
    EXPECT_TRUE(form->lbLidGrid->isVisible());
    qvtest::vExpectTextsFit(*form->GroupBox2, "lid_recalculation_" + language);
    form->grab().save(QString::fromStdString(qvtest::sScreenshotFile("qvrviewer_lid_grid_" + language + ".png")));
    {
      vcl::TScriptedAnswers answers;
      answers.expectMessage("");  // the run's end is told
      form->btCalcLid->click();
      ASSERT_TRUE(bWaitFor([&] { return !form->tmCalcLid->isActive(); }));
    }
    EXPECT_DOUBLE_EQ(form->deLidResPhi->Value(), 45);
    const std::string qvl = folder + "measured_" + language + ".qvl";
    vcl::TScriptedAnswers answers;
    answers.expectSaveFile(qvl);
    form->miSaveQvlAs->trigger();
    const std::string title = answers.rLastFileRequest().sTitle;
    const std::string name = std::filesystem::path(container).filename().string();
    EXPECT_NE(title.find(name), std::string::npos) << title;
    EXPECT_NE(title.find(language == "de" ? "Lvk der Messung" : "measured LID"), std::string::npos) << title;
    EXPECT_TRUE(std::filesystem::exists(qvl));
  });
}

// The window's one save dialog serves every "save as": each command proposes a file of its own
// kind beside the open container, never what the command before chose (after "Speichern unter
// ..." the LID save proposed the container "copy.qvr" under the QVL filter).
TEST_F(Lid, EachSaveProposesAFileOfItsOwnKind) {
  auto form = makeForm(true);
  form->vOpenFile(container);
  const std::string copy = folder + "copy.qvr", lid = folder + "in.qvl";
  vSaveQvl(*form, lid);
  vcl::TScriptedAnswers answers;
  const auto proposed = [&](const std::string& file, const std::string& filter, int index) {
    const vcl::TFileDialogRequest& r = answers.rLastFileRequest();
    EXPECT_EQ(r.sFileName, file);
    EXPECT_EQ(r.sInitialDir, folder.substr(0, folder.size() - 1));
    EXPECT_NE(r.sFilter.find(filter), std::string::npos) << r.sFilter;
    EXPECT_EQ(r.iFilterIndex, index);
  };
  answers.expectSaveFile(copy);
  form->miSaveFileAs->trigger();
  proposed(container, "*.qvr", 1);  // the container itself: its own kind
  ASSERT_EQ(form->windowTitle(), "QVR Viewer - copy.qvr");

  answers.expectFileDialogCancel(vcl::EFileDialogKind::Save);
  form->miSaveQvlAs->trigger();
  proposed(folder + "copy.qvl", "*.qvl", 1);

  answers.expectFileDialogCancel(vcl::EFileDialogKind::Save);
  form->btCalcLidImg->click();
  proposed(folder + "copy.pf", "*.pf", 1);

  // The interface test proposes the LID it read, under that format's filter.
  answers.expectOpenFile(lid).expectFileDialogCancel(vcl::EFileDialogKind::Save);
  form->btLidInterfaceTest->click();
  proposed(lid, "*.qvl", 3);

  answers.expectFileDialogCancel(vcl::EFileDialogKind::Save);
  form->miSaveFileAs->trigger();
  proposed(copy, "*.qvr", 1);
  EXPECT_EQ(answers.uPending(), 0u);
}

// The LID of the open container never goes over the container, by whatever name the user
// gives it (typed, a link to it, another spelling): the refusal names the file in the screen's
// language and the container stays as it was; beside it, under its name with ".qvl", the LID is
// written. The tab's picture and the interface test's LID do not write over it either.
TEST_F(Lid, NothingOnTheTabIsWrittenOverTheOpenContainer) {
  namespace fs = std::filesystem;
  auto form = makeForm(true);
  form->vOpenFile(container);
  const std::string copy = folder + "copy.qvr", link = folder + "link.qvl", lid = folder + "in.qvl";
  vSaveQvl(*form, lid);
  {
    vcl::TScriptedAnswers answers;
    answers.expectSaveFile(copy);
    form->miSaveFileAs->trigger();
  }
  const std::string bytes = qvtest::fileBytes(copy);
  ASSERT_GT(bytes.size(), 100000u);
  fs::create_symlink(copy, link);
  fs::create_directories(folder + "sub");
  qvtest::vInEachLanguage([&](const std::string& language) {
    for (const std::string& target : {copy, link, folder + "sub/../copy.qvr"}) {
      SCOPED_TRACE(target);
      vcl::TScriptedAnswers answers;
      answers.expectSaveFile(target).expectMessage(
          language == "de" ? "Die Datei '" + target + "' wird nicht geschrieben: sie ist der geöffnete Container '" + copy + "'."
                           : "File '" + target + "' is not written: it is the open container '" + copy + "'.");
      form->miSaveQvlAs->trigger();
      ASSERT_EQ(answers.uPending(), 0u);
      qvtest::vExpectMessageNamesFileInScreenLanguage(answers.vsRequests().back(), "'" + target + "'");
      EXPECT_TRUE(qvtest::fileBytes(copy) == bytes);
    }
    vcl::TScriptedAnswers answers;
    answers.expectSaveFile(folder + "sub/../copy.qvr")
        .expectMessage(language == "de" ? "ist der geöffnete Container" : "is the open container");
    form->btCalcLidImg->click();
    // A LID file's name is needed for a LID file's type: the link named ".qvl" leads to the container.
    answers.expectOpenFile(lid).expectSaveFile(link).expectMessage(language == "de" ? "ist der geöffnete Container"
                                                                                      : "is the open container");
    form->btLidInterfaceTest->click();
    EXPECT_EQ(answers.uPending(), 0u);
    for (const std::string& request : answers.vsRequests())
      if (request.rfind("message: ", 0) == 0) qvtest::vExpectMessageNamesFileInScreenLanguage(request, "'" + copy + "'");
    EXPECT_TRUE(qvtest::fileBytes(copy) == bytes);
  });
  EXPECT_TRUE(fs::is_symlink(link));
  vSaveQvl(*form, folder + "copy.qvl");
  EXPECT_TRUE(fs::exists(folder + "copy.qvl"));
  EXPECT_TRUE(qvtest::fileBytes(copy) == bytes);
  TOpenContainer reopened(copy);
  EXPECT_EQ(reopened.result, 0u);
}

// The interface test's LID on a finer grid than the file it was read from (half its steps),
// saved over that file: the LID on the new grid replaces the old one whole, beside what the
// file held besides it, and reads again.
TEST_F(Lid, TheInterfaceTestsFinerLidReplacesTheFileItWasReadFrom) {
  auto form = makeForm(true);
  form->vOpenFile(container);
  const std::string qvl = folder + "fine.qvl";
  vSaveQvl(*form, qvl);
  QVMemIniFile before;
  before.vReadFromIniFile(qvl);
  const int mc = before.iReadInteger("Lvk", "Mc", 0), ng = before.iReadInteger("Lvk", "Ng", 0);
  const double dc = before.dReadFloat("Lvk", "Dc", 0), dg = before.dReadFloat("Lvk", "Dg", 0);
  ASSERT_GT(mc, 1);
  ASSERT_GT(ng, 1);
  form->cbChangeRes->setChecked(true);
  form->deDc->SetValue(dc / 2);
  form->deDg->SetValue(dg / 2);
  {
    vcl::TScriptedAnswers answers;
    answers.expectOpenFile(qvl).expectSaveFile(qvl);
    form->btLidInterfaceTest->click();
    EXPECT_EQ(answers.uPending(), 0u);
    for (const std::string& request : answers.vsRequests()) EXPECT_NE(request.rfind("message: ", 0), 0u) << request;
  }
  QVMemIniFile after;
  after.vReadFromIniFile(qvl);
  Gyra::TLvkData read;
  read.vReadIni(&after, "Lvk");
  EXPECT_TRUE(read.bIsValid());
  EXPECT_EQ(read.iGetMc(), 2 * mc);
  EXPECT_EQ(read.iGetNg(), 2 * (ng - 1) + 1);
  int c = -1, g = -1;
  read.vGetIMaxPosition(&c, &g);
  EXPECT_EQ(after.dReadFloat("Lvk", "MaxPosGamma", -1), read.rGetGammaAngles()[size_t(g)]);
  EXPECT_TRUE(after.bSectionExists("Photometer"));
  QVLIDHANDLE back = nullptr;
  ulLid_CreateHandle(&back);
  EXPECT_EQ(ulLid_ReadFile(back, qvl.c_str(), 0), 0u);
  ulLid_DeleteHandle(&back);
}

TEST_F(Lid, TheInterfaceTestReadsAndWritesAnLdtFile) {
  auto form = makeForm(true);
  form->vOpenFile(container);
  // An LDT made from the container's LID.
  const std::string qvl = folder + "in.qvl", ldt = folder + "in.ldt", out = folder + "out.ldt";
  vSaveQvl(*form, qvl);
  QVLIDHANDLE source = nullptr;
  ulLid_CreateHandle(&source);
  ASSERT_EQ(ulLid_ReadFile(source, qvl.c_str(), 0), 0u);
  ASSERT_EQ(ulLid_WriteFile(source, ldt.c_str(), 0), 0u);
  {
    vcl::TScriptedAnswers answers;
    answers.expectOpenFile(ldt).expectSaveFile(out);
    form->btLidInterfaceTest->click();
  }
  EXPECT_EQ(form->Edit5->text(), QString::number(kLidFormatLdt));
  std::ifstream in(ldt, std::ios::binary);
  const std::string firstLine = [&] {
    std::string s;
    std::getline(in, s);
    if (!s.empty() && s.back() == '\r') s.pop_back();
    return s;
  }();
  EXPECT_TRUE(form->Memo1->toPlainText().startsWith(QString::fromLatin1(firstLine.c_str())));
  QVLIDHANDLE back = nullptr;
  ulLid_CreateHandle(&back);
  ASSERT_EQ(ulLid_ReadFile(back, out.c_str(), 0), 0u);
  uint32_t nc = 0, ng = 0, nc2 = 0, ng2 = 0;
  ulLid_GetParamUL(source, 28, &nc, 0, 0);
  ulLid_GetParamUL(source, 50, &ng, 0, 0);
  ulLid_GetParamUL(back, 28, &nc2, 0, 0);
  ulLid_GetParamUL(back, 50, &ng2, 0, 0);
  EXPECT_EQ(nc2, nc);
  EXPECT_EQ(ng2, ng);
  for (uint32_t c = 0; c < nc; c += 5)
    for (uint32_t g = 0; g < ng; g += 3) {
      float a = 0, b = 0;
      ulLid_GetLidValue(source, c, g, &a);
      ulLid_GetLidValue(back, c, g, &b);
      EXPECT_NEAR(b, a, 1e-3 * std::abs(a) + 1e-3) << c << "/" << g;
    }
  ulLid_DeleteHandle(&back);
  ulLid_DeleteHandle(&source);

  // A file that is no LID: the library's message, and nothing written.
  const std::string broken = folder + "broken.ldt";
  std::ofstream(broken) << "nothing\n";
  vcl::TScriptedAnswers answers;
  answers.expectOpenFile(broken).expectMessage("0x05100000");
  form->btLidInterfaceTest->click();
}

// The interface test shows the file it read (its format id, its text) while the container it
// was tried beside stays open; another container opened clears both (they kept the last file
// tested, as if it belonged to the new container).
TEST_F(Lid, AnotherContainerOpenedClearsTheInterfaceTestsFile) {
  auto form = makeForm(true);
  form->vOpenFile(container);
  const std::string qvl = folder + "tried.qvl";
  vSaveQvl(*form, qvl);
  {
    vcl::TScriptedAnswers answers;
    answers.expectOpenFile(qvl).expectFileDialogCancel(vcl::EFileDialogKind::Save);
    form->btLidInterfaceTest->click();
    EXPECT_EQ(answers.uPending(), 0u);
  }
  ASSERT_FALSE(form->Edit5->text().isEmpty());
  ASSERT_FALSE(form->Memo1->toPlainText().isEmpty());
  const std::string other = folder + "other.qvr";
  std::filesystem::copy_file(container, other);
  form->vOpenFile(other);
  EXPECT_TRUE(form->Edit5->text().isEmpty());
  EXPECT_TRUE(form->Memo1->toPlainText().isEmpty());
}

// The interface test's save: a name typed without an extension takes that of the filter
// chosen ("sample" with "LDT (*.ldt)" chosen was refused: "Unknown LID file type"), and the
// file written is of that kind.
TEST_F(Lid, TheInterfaceTestsSaveTakesTheChosenFiltersExtension) {
  auto form = makeForm(true);
  form->vOpenFile(container);
  const std::string qvl = folder + "typed.qvl";
  vSaveQvl(*form, qvl);
  const struct {
    int filter;
    const char* ext;
    int32_t format;
  } cases[] = {{1, ".ldt", kLidFormatLdt}, {2, ".ies", kLidFormatIes}, {3, ".qvl", kLidFormatQvl}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.ext);
    const std::string typed = folder + "sample" + std::to_string(k.filter);
    {
      vcl::TScriptedAnswers answers;
      answers.expectOpenFile(qvl).expectSaveFile(typed, k.filter);
      form->btLidInterfaceTest->click();
      EXPECT_EQ(answers.uPending(), 0u);
      for (const std::string& request : answers.vsRequests()) EXPECT_NE(request.rfind("message: ", 0), 0u) << request;
    }
    EXPECT_FALSE(std::filesystem::exists(typed));
    QVLIDHANDLE back = nullptr;
    ulLid_CreateHandle(&back);
    EXPECT_EQ(ulLid_ReadFile(back, (typed + k.ext).c_str(), 0), 0u);
    int32_t format = 0;
    ulLid_GetFormat(back, &format);
    EXPECT_EQ(format, k.format);
    ulLid_DeleteHandle(&back);
  }
}

// A resolution the library cannot take as asked (7° does not divide 360°) is said with the
// steps it used (DPhi 7.0588° with 51 C planes was written without a word); steps it takes
// as asked need no word.
TEST_F(Lid, TheInterfaceTestSaysTheStepsItUsed) {
  auto form = makeForm(true);
  form->vOpenFile(container);
  const std::string qvl = folder + "in.qvl";
  vSaveQvl(*form, qvl);
  form->cbChangeRes->setChecked(true);
  const struct {
    double dc, dg;
    std::string message;  // "" when none
  } cases[] = {
      {7, 2.5,
       qv::screenFormat("DPhi %.6g° (51 C-Ebenen) statt 7°\nDTheta %.6g° (73 Gammawinkel) statt %.6g°", 360.0 / 51,
                        2.5, 2.5)},
      {7.5, 7,
       qv::screenFormat("DPhi %.6g° (48 C-Ebenen) statt %.6g°\nDTheta %.6g° (27 Gammawinkel) statt 7°", 7.5, 7.5,
                        180.0 / 26)},
      {15, 5, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dc);
    form->deDc->SetValue(c.dc);
    form->deDg->SetValue(c.dg);
    vcl::TScriptedAnswers answers;
    answers.expectOpenFile(qvl);
    if (!c.message.empty()) answers.expectMessage(c.message);
    answers.expectFileDialogCancel(vcl::EFileDialogKind::Save);
    form->btLidInterfaceTest->click();
    EXPECT_EQ(answers.uPending(), 0u);
  }
}

// The text box shows the file's text as it is: a ".qvl" file holds "Lichtstärke" and
// "müssen" (Windows-1252 bytes in the file, UTF-8 from the library), not "LichtstÃ¤rke".
TEST_F(Lid, TheInterfaceTestShowsTheFilesTextAsWritten) {
  auto form = makeForm(true);
  form->vOpenFile(container);
  const std::string qvl = folder + "text.qvl";
  vSaveQvl(*form, qvl);
  {
    vcl::TScriptedAnswers answers;
    answers.expectOpenFile(qvl).expectFileDialogCancel(vcl::EFileDialogKind::Save);
    form->btLidInterfaceTest->click();
  }
  const QString text = form->Memo1->toPlainText();
  EXPECT_TRUE(text.contains(QStringLiteral("Quantity=Lichtst\u00e4rke"))) << text.left(400).toStdString();
  EXPECT_TRUE(text.contains(QStringLiteral("m\u00fcssen")));
  EXPECT_FALSE(text.contains(QStringLiteral("\u00c3")));
  EXPECT_EQ(form->Edit5->text(), QString::number(kLidFormatQvl));
  form->PageControl1->setCurrentWidget(form->TabSheet1);
  form->show();
  QCoreApplication::processEvents();
  form->grab().save(QString::fromStdString(vcl::sScreenshotFile("qvrviewer_lid_interface_text.png")));
}

// The test's smoothing widths are odd: an even width goes to the nearest odd one, and the
// note names the widths the filter takes (it said only "4 ist keiner der zulässigen Werte").
TEST_F(Lid, AnEvenSmoothingWidthIsHeldWithANoteNamingTheWidths) {
  auto form = makeForm(true);
  form->vOpenFile(container);
  form->PageControl1->setCurrentWidget(form->TabSheet1);
  form->show();
  ASSERT_TRUE(form->deSmoothPhiWidth->isVisible());
  const struct {
    const char* typed;
    double value;
    const char* note;
  } cases[] = {
      {"4", 3, "4 ist keiner der zul\u00e4ssigen Werte (1; 3; 5 \u2026 99).\nDer Wert ist jetzt 3."},
      {"98", 97, "98 ist keiner der zul\u00e4ssigen Werte (1; 3; 5 \u2026 99).\nDer Wert ist jetzt 97."},
      {"100", 99, "100 liegt nicht im Bereich 1 bis 99.\nDer Wert ist jetzt 99."},
      {"0", 1, "0 liegt nicht im Bereich 1 bis 99.\nDer Wert ist jetzt 1."},
      {"99", 99, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    qvtest::vTypeKeys(*form->deSmoothPhiWidth, QString::fromUtf8(c.typed));
    EXPECT_EQ(form->deSmoothPhiWidth->Value(), c.value);
    EXPECT_EQ(form->deSmoothPhiWidth->sNote().toStdString(), c.note);
  }
}

TEST_F(Lid, TheSmoothingBoxesMakeTheTestWidthsEditable) {
  auto form = makeForm(true);
  EXPECT_FALSE(form->deSmoothPhiWidth->NoEdit());
  form->cbLidSmooth->click();  // either box: the state of "Glättung" of the test decides
  EXPECT_TRUE(form->deSmoothPhiWidth->NoEdit());
  EXPECT_TRUE(form->deSmoothThetaWidth->NoEdit());
  EXPECT_FALSE(form->deLidSmoothWPhi->NoEdit());
  form->cbSmooth->click();
  EXPECT_FALSE(form->deSmoothPhiWidth->NoEdit());
}

}  // namespace
}  // namespace viewertest
