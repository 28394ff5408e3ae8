// What the demo's LID files say beside their values: the viewer's sanity check of each
// measurement shows the camera and the photometer LID in candela, each by its own flux, and its
// LID file states how its values were made; and every IES file made of a demo LID keeps to the
// keyword rules of LM-63-2002 (read by the small reader of LidFileReaders.h, written from the
// format's definition) and names the measurement's order, customer, laboratory and day.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "DemoFolder.h"
#include "ExpertCalc.h"
#include "LidFileReaders.h"
#include "QVMemIniFile.h"
#include "QVRayFile.h"
#include "QVRayFileRays.h"
#include "SampleData.h"
#include "TExactDateTime.h"
#include "qvexception.h"
#include "qvutils_files.h"
#include "qvutils_image.h"

namespace fs = std::filesystem;

namespace {

constexpr double kI0 = 1000 / M_PI;  // the emitter's intensity at its axis, cd

class DemoLidFiles : public ::testing::Test, protected demotest::TDemoFolder {
 protected:
  void SetUp() override {
    vWriteDemo();
    qvrayfile::vInstallRayEntries();
    ASSERT_EQ(ulQVRAYFILE_Init(&t, 420), 0u);
  }
  void TearDown() override { qv::deleteError(); }

  std::string measurement(const std::string& name, const char* ext = ".qvr") const {
    return (folder / qvsample::kDemoProjectFolder / qvsample::kDemoProjectName / (name + ext)).string();
  }

  // The sanity check as the page runs it: the LID recalculated on the scan's grid at the
  // photometer's distance, its LID file and its three pictures.
  qvr::TSanityPictures sanity(const std::string& file, const std::string& lid, double& radius) {
    QVRHANDLE h = 0;
    EXPECT_EQ(t.ulCreateHandle(&h), 0u);
    EXPECT_EQ(t.ulOpenFile(h, file.c_str()), 0u);
    float dTheta = 0, dPhi = 0;
    EXPECT_EQ(t.ulGetScanGrid(h, nullptr, nullptr, &dTheta, nullptr, nullptr, &dPhi), 0u);
    radius = qvr::dPhotoRadius(t, h);
    EXPECT_EQ(t.ulLidSetResolution(h, dPhi, dTheta), 0u);
    EXPECT_EQ(t.ulLidSetNearField(h, float(radius), 1), 0u);
    EXPECT_EQ(t.ulLidStart(h), 0u);
    for (uint8_t running = 1; running;) {
      EXPECT_EQ(t.ulLidIsRunning(h, &running), 0u);
      if (running) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    qvr::vWriteNearFieldLid(t, h, lid);
    t.ulDeleteHandle(&h);
    return qvr::vWriteSanityPictures(lid);
  }

  QVRAYFILE_FUNC t{};
};

void readImage(qvr::TImage& image, const std::string& path) {
  ASSERT_EQ(ulImage_ReadFile1(image.handle(), path.c_str(), 1), 0u) << path;
}

// The pictures' pole (gamma 0, the bottom line: the last gamma angle is on top) as the mean
// over its C planes, and the difference picture's range.
struct TSanityFigures {
  double camPole = 0, photoPole = 0, diffMin = 0, diffMax = 0;
};

TSanityFigures figures(const qvr::TSanityPictures& p) {
  qvr::TImage cam, photo, diff;
  readImage(cam, p.sCam);
  readImage(photo, p.sPhoto);
  readImage(diff, p.sDiff);
  TSanityFigures f;
  const int lines = cam.iLines(), columns = cam.iColumns();
  for (int c = 0; c < columns; ++c) {
    f.camPole += cam.lines()[lines - 1][c] / columns;
    f.photoPole += photo.lines()[lines - 1][c] / columns;
  }
  f.diffMin = 1e9;
  f.diffMax = -1e9;
  for (int l = 0; l < lines; ++l)
    for (int c = 0; c < columns; ++c) {
      f.diffMin = std::min<double>(f.diffMin, diff.lines()[l][c]);
      f.diffMax = std::max<double>(f.diffMax, diff.lines()[l][c]);
    }
  return f;
}

// The sanity check of a camera measurement and of its supplement (the part round the pole, 250
// of the emitter's 1000 lm): both pictures in candela, so the one emitter shows one value at
// the pole, I(0) = 318.3 cd; the supplement's camera picture showed its values per 1000 lm of
// its own 250 lm as candela (1366 "cd" at the pole, a difference of -79 % .. +317 %, the -79 %
// where the supplement's camera measured nothing). The camera pole holds the bound the LID table
// test derives from the rays of the 2.5 degree scans on their grid (four spreads of 0.31 %), the
// photometer's the scatter the demo gives each of its readings (at most 0.5 %); the difference
// at every cell stays within the two together. The LID file says the values were made at the
// photometer's distance.
TEST_F(DemoLidFiles, TheSanityCheckShowsBothLidsInCandelaAndSaysHowItsLidWasMade) {
  const double kPhotometer = qvsample::TSampleOptions{}.dNoise;
  const struct {
    const char* name;
    double pole;  // the camera pole's bound (relative)
  } cases[] = {{qvsample::kDemoCameraMeasurement, 0.012}, {qvsample::kDemoSupplementMeasurement, 0.012}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    const std::string lid = (qvtest::testDir() / (std::string(k.name) + "_sanity_check.qvl")).string();
    double radius = 0;
    const qvr::TSanityPictures p = sanity(measurement(k.name), lid, radius);
    const TSanityFigures f = figures(p);
    std::printf("sanity check of %s: camera %.1f cd, photometer %.1f cd at the pole, difference %.2f .. %.2f %%\n",
                k.name, f.camPole, f.photoPole, f.diffMin, f.diffMax);
    EXPECT_NEAR(f.photoPole, kI0, kPhotometer * kI0);
    EXPECT_NEAR(f.camPole, kI0, k.pole * kI0);
    EXPECT_GT(f.diffMin, -100 * (k.pole + kPhotometer));
    EXPECT_LT(f.diffMax, 100 * (k.pole + kPhotometer));
    // The keys that describe the values say how they were made.
    QVMemIniFile text;
    text.vReadFromIniFile(lid);
    EXPECT_EQ(text.sReadString("Lvk", "NearFieldActive", ""), "1");
    EXPECT_NEAR(text.dReadFloat("Lvk", "NearFieldRadius", 0), radius, 1e-6);
    EXPECT_NEAR(radius, 3, 1e-6);
    EXPECT_EQ(text.sReadString("Lvk", "SmoothUser", ""), "0");
  }
}

// Every LID of the demo as an IES file: the project's LID files, each container's LID and
// photometer LID as the viewer's "Qvl aus qvr speichern" writes them, and the sanity check's.
// Each keeps to LM-63-2002's keyword rules (no keyword without its data, the four it
// requires) and names what the measurement says: its order as the test report, its customer as
// the maker, its laboratory, the day it was measured; the day of issue is the day written.
// "Qvl aus qvr speichern" copied no "Allgemein" (empty [TEST] and [MANUFAC]) and every IES
// held a bare [ISSUEDATE].
TEST_F(DemoLidFiles, EveryIesOfADemoLidKeepsToTheKeywordRulesAndNamesTheMeasurement) {
  struct TSource {
    std::string qvl;
    uint32_t mode;  // 0 the LID, 1 the photometer LID
  };
  std::vector<TSource> sources = {{measurement(qvsample::kDemoCameraMeasurement, ".qvl"), 0},
                                  {measurement(qvsample::kDemoCameraMeasurement, ".qvl"), 1},
                                  {measurement(qvsample::kDemoPhotometerMeasurement, ".qvl"), 0}};
  for (const std::string& container :
       {sample(), measurement(qvsample::kDemoCameraMeasurement), measurement(qvsample::kDemoSupplementMeasurement),
        measurement(qvsample::kDemoMergedMeasurement)}) {
    const std::string qvl = (qvtest::testDir() / (fs::path(container).stem().string() + "_saved.qvl")).string();
    QVRHANDLE h = 0;
    ASSERT_EQ(t.ulCreateHandle(&h), 0u);
    ASSERT_EQ(t.ulOpenFile(h, container.c_str()), 0u);
    ASSERT_EQ(t.ulWriteLidFile(h, qvl.c_str(), 1), 0u) << qvr::sLibraryError(t);
    t.ulDeleteHandle(&h);
    sources.push_back({qvl, 0});
    sources.push_back({qvl, 1});
  }
  double radius = 0;
  const std::string checked = (qvtest::testDir() / "M1_Ergaenzung_sanity_check.qvl").string();
  sanity(measurement(qvsample::kDemoSupplementMeasurement), checked, radius);
  sources.push_back({checked, 0});

  const std::string today = TExactDateTime::sGetString(TExactDateTime::CurrentDateTime().dGetValue(), "%y-%m-%d");
  int n = 0;
  for (const TSource& s : sources) {
    SCOPED_TRACE(s.qvl + (s.mode ? " (photometer LID)" : ""));
    QVMemIniFile text;
    text.vReadFromIniFile(s.qvl);
    const std::string day = TExactDateTime::sGetString(text.dReadFloat("Allgemein", "Datum", 0), "%y-%m-%d");
    void* lid = nullptr;
    ASSERT_EQ(ulLid_CreateHandle(&lid), 0u);
    EXPECT_EQ(ulLid_ReadQVLFile(lid, s.qvl.c_str(), s.mode), 0u);
    const std::string ies = (qvtest::testDir() / ("lid" + std::to_string(n++) + ".ies")).string();
    EXPECT_EQ(ulLid_WriteFile(lid, ies.c_str(), 0), 0u);
    ulLid_DeleteHandle(&lid);
    const lidreaders::TIes file = lidreaders::readIes(ies);
    lidreaders::expectRequiredKeywords(ies, file.keywords);
    EXPECT_EQ(lidreaders::keywordData(file.keywords, "[TEST]"), "Demo-0001");
    EXPECT_EQ(lidreaders::keywordData(file.keywords, "[MANUFAC]"), "Beispielkunde");
    EXPECT_EQ(lidreaders::keywordData(file.keywords, "[TESTLAB]"), "Demo-Labor");
    EXPECT_EQ(lidreaders::keywordData(file.keywords, "[TESTDATE]"), day);
    EXPECT_EQ(lidreaders::keywordData(file.keywords, "[ISSUEDATE]"), today);
  }
}

}  // namespace
