// What the demo's LID files say beside their values: every IES file made of a demo LID keeps
// to the keyword rules of LM-63-2002 (read by the small reader of LidFileReaders.h, written from
// the format's definition) and names the measurement's order, customer, laboratory and day.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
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

namespace fs = std::filesystem;

namespace {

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

  QVRAYFILE_FUNC t{};
};

// Every LID of the demo as an IES file: the project's LID files, each container's LID and
// photometer LID as the viewer's "Qvl aus qvr speichern" writes them.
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
