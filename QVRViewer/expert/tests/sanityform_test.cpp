// The sanity-check page driven offscreen on the sample container.
#include <gtest/gtest.h>

#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <filesystem>
#include <thread>
#include <tuple>

#include "ExpertCalc.h"
#include "FormCheck.h"
#include "PageFixture.h"
#include "QVMemIniFile.h"
#include "TLvkData.h"
#include "TPlane.h"
#include "TSanityCheckForm.h"
#include "qvutils_ini.h"

namespace fs = std::filesystem;

namespace {

class SanityPage : public experttest::PageFixture {
 protected:
  // Gives the container a photometer LID equal to the near-field LID the page will
  // recalculate (per 1000 lm), so camera and photometer agree.
  void addMatchingPhotometerLid() {
    ASSERT_EQ(t.ulLidSetResolution(h, 15, 5), 0u);
    ASSERT_EQ(t.ulLidSetNearField(h, 3, 1), 0u);
    ASSERT_EQ(t.ulLidStart(h), 0u);
    uint8_t running = 1;
    for (int i = 0; i < 4000 && running; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      ASSERT_EQ(t.ulLidIsRunning(h, &running), 0u);
    }
    ASSERT_EQ(running, 0);
    std::vector<float> v(24 * 37);
    ASSERT_EQ(t.ulLidGenGetLidData(h, nullptr, nullptr, v.data()), 0u);
    float flux = 0;
    t.ulGetFluxes(h, &flux, nullptr, nullptr);
    QVMemIniFile mem;
    mem.vReadFromString(headerText());
    Gyra::TLvkData lvk;
    lvk.vInitWinkelCEbenen(24, 15);
    lvk.vInitAnzahlLichtstaerken(37, 5);
    lvk.rGetValues().assign(v.size(), 0.0);
    for (size_t k = 0; k < v.size(); ++k) lvk.rGetValues()[k] = v[k] / (flux * 0.001);
    lvk._vCalcIMaxPosition();
    lvk.vWriteIni(&mem, "PhotoLvk", true);
    void* ini = nullptr;
    ASSERT_EQ(t.ulGetHeaderIni(h, &ini), 0u);
    ASSERT_EQ(ulIniFile_ReadFileFromStringA(static_cast<QVINIHANDLE>(ini), mem.sGetFileText().c_str()), 0u);
  }
  // A photometer LID section the page finds (the runs below never get to compare with it).
  void addPhotometerSection() {
    void* ini = nullptr;
    ASSERT_EQ(t.ulGetHeaderIni(h, &ini), 0u);
    ASSERT_EQ(ulIniFile_ReadFileFromStringA(static_cast<QVINIHANDLE>(ini),
                                            (headerText() + "\r\n[PhotoLvk]\r\nMc=24\r\n").c_str()),
              0u);
  }
  std::string headerText() {
    void* ini = nullptr;
    EXPECT_EQ(t.ulGetHeaderIni(h, &ini), 0u);
    uint32_t n = 0;
    ulIniFile_WriteToStringA(static_cast<QVINIHANDLE>(ini), nullptr, 0, &n);
    std::string s(n, '\0');
    ulIniFile_WriteToStringA(static_cast<QVINIHANDLE>(ini), s.data(), n, nullptr);
    s.resize(std::strlen(s.c_str()));
    return s;
  }
  // What a run on a container scanned finer than its LID (theta by 2.5°) wrote and shows.
  void checkFinerScan(TSanityCheckForm& f, const std::string& qvl) {
    QVMemIniFile lid;
    lid.vReadFromString(readFile(qvl));
    EXPECT_EQ(lid.iReadInteger("Lvk", "Mc", 0), 24);
    EXPECT_EQ(lid.iReadInteger("Lvk", "Ng", 0), 73);
    Gyra::TLvkData read;
    read.vReadIni(&lid, "Lvk");
    EXPECT_TRUE(read.bIsValid());
    Rastr::TFloatPicture diff;
    diff.readFile(qvr::sanityPictureNames(qvl).sDiff.c_str(), true);
    ASSERT_EQ(diff.getLines(), 73);
    ASSERT_EQ(diff.getColumns(), 24);
    float diffMax = 0;
    for (int l = 0; l < 73; ++l)
      for (int col = 0; col < 24; ++col) diffMax = std::max(diffMax, std::fabs(diff[l][col]));
    EXPECT_LT(diffMax, 5.0) << "percent of the photometer maximum";
    EXPECT_EQ(f.Views[2].pPicture->getLines(), 73);
    EXPECT_EQ(f.cgProgress->value(), 100);
  }
  void runTo(TSanityCheckForm& f, const std::string& qvl) {
    vcl::TScriptedAnswers answers;
    answers.expectSaveFile(qvl);
    f.btCalc->click();
    EXPECT_EQ(answers.rLastFileRequest().sFileName, dir + "/lamp1_sanity_check.qvl");
    EXPECT_EQ(answers.rLastFileRequest().sFilter, "QVL - Datei (*.qvl)|*.qvl");
    // While it runs the window stays usable: only the start button is off.
    if (f.bIsRunning()) {
      EXPECT_FALSE(f.btCalc->isEnabled());
      EXPECT_TRUE(f.btCancel->isEnabled());
      EXPECT_TRUE(f.btLoadQVL->isEnabled());
    }
    ASSERT_TRUE(bWaitFor([&] { return !f.bIsRunning(); }));
  }
};

}  // namespace

TEST_F(SanityPage, AgreeingLidsGiveADifferenceNearZeroAndThePicturesShow) {
  addMatchingPhotometerLid();
  TSanityCheckForm f(nullptr, true);
  f.vInit();
  EXPECT_EQ(f.lbPhotoRadius->text(), "42 m");
  f.vSetFile(h, path);
  EXPECT_EQ(f.lbPhotoRadius->text(), "3,0000 m");  // the German screen's sign
  const std::string qvl = dir + "/lamp1_sanity_check.qvl";
  runTo(f, qvl);
  EXPECT_TRUE(f.btCalc->isEnabled());
  EXPECT_FALSE(f.btCancel->isEnabled());
  EXPECT_EQ(f.cgProgress->value(), 100);  // the run's end shows as its end

  // The LID file: the recalculated grid, per 1000 lm, the maximum keys.
  QVMemIniFile lid;
  lid.vReadFromString(readFile(qvl));
  EXPECT_EQ(lid.iReadInteger("Lvk", "Mc", 0), 24);
  EXPECT_EQ(lid.iReadInteger("Lvk", "Ng", 0), 37);
  EXPECT_TRUE(lid.bSectionExists("Lvk/Data"));
  EXPECT_NEAR(lid.dReadFloat("Lvk", "MaxPosTheta", -1), 180, 10);  // the disk faces gamma 0
  EXPECT_GT(lid.dReadFloat("Lvk", "Lichtstaerkemaximum", 0), 100);
  EXPECT_TRUE(lid.bSectionExists("Fahrweg"));  // the header's other sections stay

  const qvr::TSanityPictures names = qvr::sanityPictureNames(qvl);
  Rastr::TFloatPicture cam, photo, diff;
  cam.readFile(names.sCam.c_str(), true);
  photo.readFile(names.sPhoto.c_str(), true);
  diff.readFile(names.sDiff.c_str(), true);
  ASSERT_EQ(cam.getLines(), 37);
  ASSERT_EQ(cam.getColumns(), 24);
  float camMax = 0, diffMax = 0;
  for (int l = 0; l < 37; ++l)
    for (int c = 0; c < 24; ++c) {
      camMax = std::max(camMax, cam[l][c]);
      diffMax = std::max(diffMax, std::fabs(diff[l][c]));
    }
  EXPECT_GT(camMax, 100);
  EXPECT_LT(diffMax, 3.0) << "percent of the photometer maximum";
  EXPECT_EQ(f.Views[2].pPicture->getLines(), 37);
  // The page names the files it wrote: the LID file and the three pictures beside it.
  EXPECT_EQ(f.lbFiles->text().toStdString(), "Geschrieben: " + qvl +
                                                 ", daneben die Bilder lamp1_sanity_check_cam.pf, "
                                                 "lamp1_sanity_check_photo.pf und lamp1_sanity_check_diff.pf");

  // Screenshot of the page with its three pictures.
  f.resize(698, 580);
  f.show();
  QImage shots[3];
  for (int i = 0; i < 3; ++i) {
    f.PageControl1->setCurrentIndex(i);
    QApplication::processEvents();
    shots[i] = f.grab().toImage();
    EXPECT_GT(dVariety(f.Views[i].pShow->grab().toImage()), 0.01) << i;  // picture, axes and scale drawn
  }
  // The pages fill the form below the buttons, 4 pixels from its edges.
  const QRect pages = f.PageControl1->geometry();
  EXPECT_EQ(pages.left(), 4);
  EXPECT_EQ(f.width() - 1 - pages.right(), 4);
  EXPECT_EQ(f.height() - 1 - pages.bottom(), 4);
  EXPECT_GT(pages.top(), f.btLoadQVL->geometry().bottom());
  QImage all(shots[0].width() * 3, shots[0].height(), QImage::Format_RGB32);
  QPainter p(&all);
  for (int i = 0; i < 3; ++i) p.drawImage(i * shots[0].width(), 0, shots[i]);
  p.end();
  EXPECT_TRUE(all.save(QString::fromStdString(vcl::sScreenshotFile("sanity_check.png"))));

  // An earlier file loads again, also on a page without a container.
  TSanityCheckForm g(nullptr, true);
  g.vInit();
  {
    vcl::TScriptedAnswers answers;
    answers.expectOpenFile(qvl);
    g.btLoadQVL->click();
  }
  EXPECT_EQ(g.Views[0].pPicture->getColumns(), 24);
  EXPECT_EQ(g.sGetLidPath(), qvl);
  EXPECT_EQ(g.lbFiles->text().toStdString(), "Gezeigt: " + qvl +
                                                 ", geschrieben daneben die Bilder lamp1_sanity_check_cam.pf, "
                                                 "lamp1_sanity_check_photo.pf und lamp1_sanity_check_diff.pf");
}

// A LID file whose camera and photometer LIDs lie on different grids cannot be compared:
// the box says so with the file and both grids, and the pictures shown before stay.
TEST_F(SanityPage, LidsOnDifferentGridsAreNamedWithTheirSizes) {
  QVMemIniFile mem;
  for (const auto& [section, planes, step] : {std::tuple{"Lvk", 72, 5.0}, std::tuple{"PhotoLvk", 24, 15.0}}) {
    Gyra::TLvkData lvk;
    lvk.vInitWinkelCEbenen(planes, step);
    lvk.vInitAnzahlLichtstaerken(37, 5);
    lvk.rGetValues().assign(size_t(planes) * 37, 100.0);
    lvk._vCalcIMaxPosition();
    lvk.vWriteIni(&mem, section, true);
  }
  const std::string qvl = dir + "/grids.qvl";
  mem.vOverwriteFile(qvl);
  TSanityCheckForm f(nullptr, true);
  f.vInit();
  {
    vcl::TScriptedAnswers answers;
    answers.expectOpenFile(qvl).expectMessage(
        "Die Bilder sind nicht gleich groß: in '" + qvl +
        "' hat die Kamera-Lvk 72 C-Ebenen und 37 Gamma-Winkel, die Photometer-Lvk 24 C-Ebenen und 37 Gamma-Winkel");
    f.btLoadQVL->click();
  }
  EXPECT_FALSE(fs::exists(qvr::sanityPictureNames(qvl).sCam));
}

// The radius line in both languages and at a desktop's font, wider than the tests' own: the
// value follows its label, never lies under it.
TEST_F(SanityPage, TheRadiusFollowsItsLabelInEveryLanguageAndFont) {
  for (const char* family : {"Liberation Sans", "DejaVu Sans"}) {
    qvtest::vInEachLanguage([&](const std::string& language) {
      QWidget holder;
      QFont font(family);
      font.setPointSize(10);
      holder.setFont(font);
      holder.resize(700, 580);
      TSanityCheckForm f(&holder, true);
      f.vInit();
      f.vSetFile(h, path);
      f.resize(700, 580);
      holder.show();
      QApplication::processEvents();
      const std::string name = std::string("sanity_radius_") + (family[0] == 'D' ? "dejavu_" : "liberation_") + language;
      SCOPED_TRACE(name);
      EXPECT_GE(f.lbPhotoRadius->x(), f.Label1->x() + f.Label1->fontMetrics().horizontalAdvance(f.Label1->text()));
      qvtest::vExpectTextsFit(f, name);
      f.grab().save(QString::fromStdString(qvtest::sScreenshotFile(name + ".png")));
    });
  }
}

TEST_F(SanityPage, ACancelWritesNothingAndLeavesThePictures) {
  addPhotometerSection();
  TSanityCheckForm f(nullptr, true);
  f.vInit();
  f.vSetFile(h, path);
  const std::string qvl = dir + "/cancelled.qvl";
  writeFile(qvl, "earlier");
  {
    vcl::TScriptedAnswers answers;
    answers.expectSaveFile(qvl);
    f.btCalc->click();
    ASSERT_TRUE(f.bIsRunning());
    f.btCancel->click();
    ASSERT_TRUE(bWaitFor([&] { return !f.bIsRunning(); }));
  }
  EXPECT_EQ(readFile(qvl), "earlier");
  EXPECT_FALSE(fs::exists(qvr::sanityPictureNames(qvl).sCam));
  EXPECT_TRUE(f.btCalc->isEnabled());
  EXPECT_EQ(f.cgProgress->value(), 0);
}

// A container without a photometer LID: the user reads why there is nothing to compare, on
// which file, before any calculation or file dialog; nothing is written.
TEST_F(SanityPage, AContainerWithoutPhotometerLidIsToldSoAndNothingIsWritten) {
  TSanityCheckForm f(nullptr, true);
  f.vInit();
  f.vSetFile(h, path);
  f.cgProgress->setValue(37);
  {
    vcl::TScriptedAnswers answers;
    answers.expectMessage("enthält keine Photometer-Lvk");
    f.btCalc->click();
    ASSERT_EQ(answers.vsRequests().size(), 1u);
    EXPECT_NE(answers.vsRequests()[0].find(path), std::string::npos) << answers.vsRequests()[0];
  }
  EXPECT_FALSE(f.bIsRunning());
  EXPECT_FALSE(fs::exists(dir + "/lamp1_sanity_check.qvl"));
  EXPECT_TRUE(f.btCalc->isEnabled());
}

TEST_F(SanityPage, ALibraryFailureIsReportedWithItsText) {
  addPhotometerSection();
  TSanityCheckForm f(nullptr, true);
  f.vInit();
  f.vSetFile(h, path);
  uint32_t n = 0;
  ASSERT_EQ(t.ulGetNumberImages(h, &n), 0u);
  fs::resize_file(path, 64);  // the recalculation's own reader cannot read it any more
  const std::string qvl = dir + "/failed.qvl";
  {
    vcl::TScriptedAnswers answers;
    answers.expectSaveFile(qvl).expectMessage("Fehler beim Berechnen der Lvk: ");
    f.btCalc->click();
    ASSERT_TRUE(bWaitFor([&] { return !f.bIsRunning(); }));
  }
  EXPECT_FALSE(fs::exists(qvl));
  EXPECT_TRUE(f.btCalc->isEnabled());
  EXPECT_FALSE(f.btCancel->isEnabled());
  EXPECT_EQ(f.cgProgress->value(), 0);
}

namespace {

// The demo's sample with its own results: the photometer LID the measuring program stored.
class SanityPageOnTheSample : public SanityPage {
 protected:
  qvsample::TSampleOptions options() const override {
    qvsample::TSampleOptions o;
    o.bResults = true;
    return o;
  }
};

}  // namespace

// The check runs on the sample as the run command's demo holds it: the LID recalculated
// from the rays and the photometer LID of the same emitter differ by a few percent of the
// photometer's maximum at most, and by far less away from the pole.
TEST_F(SanityPageOnTheSample, TheSamplesPhotometerLidAgreesWithTheRecalculatedOne) {
  TSanityCheckForm f(nullptr, true);
  f.vInit();
  f.vSetFile(h, path);
  const std::string qvl = dir + "/lamp1_sanity_check.qvl";
  runTo(f, qvl);
  const qvr::TSanityPictures names = qvr::sanityPictureNames(qvl);
  Rastr::TFloatPicture photo, diff;
  photo.readFile(names.sPhoto.c_str(), true);
  diff.readFile(names.sDiff.c_str(), true);
  ASSERT_EQ(diff.getLines(), 37);
  ASSERT_EQ(diff.getColumns(), 24);
  float photoMax = 0, diffMax = 0, diffAwayFromPole = 0;
  for (int l = 0; l < 37; ++l)
    for (int c = 0; c < 24; ++c) {
      photoMax = std::max(photoMax, photo[l][c]);
      diffMax = std::max(diffMax, std::fabs(diff[l][c]));
      // The last gamma angle is the top line: lines 36 - 3 .. 36 - 16 are gamma 15 .. 80.
      if (l >= 36 - 16 && l <= 36 - 3) diffAwayFromPole = std::max(diffAwayFromPole, std::fabs(diff[l][c]));
    }
  EXPECT_NEAR(photoMax, 1000 / M_PI, 0.02 * 1000 / M_PI) << "cd per 1000 lm at gamma 0";
  EXPECT_LT(diffMax, 5.0) << "percent of the photometer maximum";
  EXPECT_LT(diffAwayFromPole, 2.0);
}

// The near-field LID on a grid finer than the one of the header's LID (the sample's on 5°
// planes, the recalculation on 2.5°): its grid is built in memory and written whole, never
// measured against the rows of the LID it replaces ("Mc=144: so viele C-Ebenen kann die Datei
// nicht enthalten, sie enthält nur 143 Zeilen").
TEST_F(SanityPage, TheNearFieldLidOnAFinerGridThanTheHeadersIsWritten) {
  ASSERT_EQ(t.ulLidSetResolution(h, 2.5, 2.5), 0u);
  ASSERT_EQ(t.ulLidSetNearField(h, 3, 1), 0u);
  ASSERT_EQ(t.ulLidStart(h), 0u);
  uint8_t running = 1;
  ASSERT_TRUE(bWaitFor([&] { return t.ulLidIsRunning(h, &running) == 0 && !running; }));
  const std::string qvl = dir + "/fine.qvl";
  qvr::vWriteNearFieldLid(t, h, qvl);
  QVMemIniFile lid;
  lid.vReadFromString(readFile(qvl));
  Gyra::TLvkData read;
  read.vReadIni(&lid, "Lvk");
  EXPECT_EQ(read.iGetMc(), 144);
  EXPECT_EQ(read.iGetNg(), 73);
  EXPECT_EQ(read.rGetCAngles().back(), 357.5);
  int c = -1, g = -1;
  read.vGetIMaxPosition(&c, &g);
  EXPECT_EQ(lid.dReadFloat("Lvk", "MaxPosGamma", -1), read.rGetGammaAngles()[size_t(g)]);
  // The sample's few rays per pole cell scatter on so fine a grid: a maximum near I(0) it is.
  EXPECT_NEAR(read.dGetLichtstaerke(c, g), 1000 / M_PI, 0.25 * 1000 / M_PI) << "cd per 1000 lm at the maximum";
}

namespace {

// A container scanned finer than the LID it stores (theta by 2.5°, its LID and the results on
// 5° and the scan's grid), as measured containers often are: the page recalculates on the
// scan's grid.
class SanityPageScannedFinerThanItsLid : public SanityPage {
 protected:
  qvsample::TSampleOptions options() const override {
    qvsample::TSampleOptions o;
    o.bResults = true;
    o.dDeltaTheta = 2.5;
    return o;
  }
};

}  // namespace

TEST_F(SanityPageScannedFinerThanItsLid, TheCheckRunsOnTheScansGrid) {
  TSanityCheckForm f(nullptr, true);
  f.vInit();
  f.vSetFile(h, path);
  const std::string qvl = dir + "/lamp1_sanity_check.qvl";
  runTo(f, qvl);
  checkFinerScan(f, qvl);
}

// The demo's camera measurement is such a container: the check runs on it as a user runs it.
TEST_F(SanityPage, TheDemosCameraMeasurementIsChecked) {
  const std::string project = qvsample::writeDemoProject(dir + "/Messprojekte", {});
  const std::string camera = project + "/" + qvsample::kDemoCameraMeasurement + ".qvr";
  QVRHANDLE demo = 0;
  ASSERT_EQ(t.ulCreateHandle(&demo), 0u);
  ASSERT_EQ(t.ulOpenFile(demo, camera.c_str()), 0u);
  {
    TSanityCheckForm f(nullptr, true);
    f.vInit();
    f.vSetFile(demo, camera);
    const std::string qvl = project + "/" + qvsample::kDemoCameraMeasurement + "_sanity_check.qvl";
    {
      vcl::TScriptedAnswers answers;
      answers.expectSaveFile(qvl);
      f.btCalc->click();
      EXPECT_EQ(answers.rLastFileRequest().sFileName, qvl);
      ASSERT_TRUE(bWaitFor([&] { return !f.bIsRunning(); }));
    }
    checkFinerScan(f, qvl);
    f.vSetFile(0, "");
  }
  t.ulDeleteHandle(&demo);
}
