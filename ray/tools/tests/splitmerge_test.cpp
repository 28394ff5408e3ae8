#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

#include "QvTestSupport.h"
#include "QVMemIniFile.h"
#include "SpecialFiles.h"
#include "TGyra530Config.h"
#include "TImageRayFileRead.h"
#include "TQVRContainer.h"
#include "TSplitMergeQVLQVR.h"
#include "tests/ContainerFixture.h"
#include "tests/ToolsTestUtil.h"

using tools_test::raised;
using tools_test::TTempDir;

namespace {

const char* kBase = "[DataSize]\r\nTop=0\r\nBottom=3\r\nLeft=0\r\nRight=3\r\n\r\n[Kamera]\r\nTransmission=0.5\r\n\r\n";

class SplitMerge : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = std::make_unique<TTempDir>(::testing::UnitTest::GetInstance()->current_test_info()->name());
    getGyraGlobalConfig().Init(*dir / "Raysmith.ini");
  }
  std::string container(const std::string& name, const std::string& extra) {
    tools_test::TImageSpec a, b;
    b.phi = 10;
    return tools_test::sWriteContainer(*dir / name, std::string(kBase) + extra, {a, b});
  }
  static QVMemIniFile header(const std::string& path) {
    Gyra::TImageRayFileRead rd;
    rd.vOpen(path.c_str(), false, false);
    return QVMemIniFile(static_cast<const QVMemIniFile&>(rd.rGetHeader()));
  }
  static std::string section(const QVMemIniFile& ini, const std::string& name) {
    if (!ini.bSectionExists(name)) return "<missing>";
    QVMemIniFile one;
    one.vCopySection(ini, name);
    return one.sGetFileText();
  }
  std::unique_ptr<TTempDir> dir;
};

const char* kLidA =
    "[Lvk]\r\nLichtstrom=1234.5\r\nCEbenen=2\r\n\r\n[Lvk/Data]\r\nC0=1 2 3\r\n\r\n"
    "[OffsetCorrection]\r\nOn=1\r\n\r\n[OffsetCorrection/Fix]\r\nTheta=0.25\r\n\r\n";
const char* kLidB = "[Lvk]\r\nLichtstrom=99\r\n\r\n[LvkExtra]\r\nKeep=1\r\n\r\n[OffsetCorrection/Table]\r\nN=3\r\n\r\n";

}  // namespace

TEST_F(SplitMerge, SplitWritesTheWholeHeader) {
  const std::string a = container("a.qvr", kLidA);
  TSplitMergeQVLQVR t;
  ASSERT_EQ(t.ulSplit(a.c_str(), (*dir / "a.qvl").c_str()), 0u);
  QVMemIniFile lid;
  lid.vReadFromIniFile(*dir / "a.qvl");
  EXPECT_EQ(lid.sGetFileText(), header(a).sGetFileText());
  EXPECT_EQ(lid.iReadInteger("Strahlen", "Bildanzahl", 0), 2);  // not only the LID sections
}

TEST_F(SplitMerge, SplitThenMergeRestoresTheLidAndKeepsEverythingElse) {
  const std::string a = container("a.qvr", kLidA);
  const std::string b = container("b.qvr", kLidB);
  // A data item behind b's header block must survive the header rewrite.
  {
    qvrayfile::TQVRContainer c;
    c.vOpen(b, nullptr);
    const uint32_t id = c.ulNewElement(0, false);
    c.vSetItem(id, "note", ".txt", "behind the header", 17);
    c.vSave(b, nullptr);
  }
  const std::string before = qvtest::fileBytes(b);
  TSplitMergeQVLQVR t;
  ASSERT_EQ(t.ulSplit(a.c_str(), (*dir / "a.qvl").c_str()), 0u);
  const std::string dest = *dir / "merged.qvr";
  ASSERT_EQ(t.ulMerge((*dir / "a.qvl").c_str(), b.c_str(), dest.c_str()), 0u);
  EXPECT_EQ(qvtest::fileBytes(b), before);  // the source is never written

  const QVMemIniFile ha = header(a), hb = header(b), hd = header(dest);
  for (const char* s : {"Lvk", "Lvk/Data", "OffsetCorrection", "OffsetCorrection/Fix"})
    EXPECT_EQ(section(hd, s), section(ha, s)) << s;
  EXPECT_EQ(section(hd, "LvkExtra"), section(hb, "LvkExtra"));  // not in the LID file: kept
  EXPECT_EQ(section(hd, "OffsetCorrection/Table"), "<missing>");
  EXPECT_EQ(hd.iReadInteger("Strahlen", "Bildanzahl", 0), 2);
  EXPECT_EQ(hd.iReadInteger("Strahlen", "Strahlenanzahl", 0), 8);

  // Records and pictures as in the source; the item is still there.
  Gyra::TImageRayFileRead rs, rd;
  rs.vOpen(b.c_str(), false, false);
  rd.vOpen(dest.c_str(), false, false);
  ASSERT_EQ(rd.ulGetHeaderOffset(), rs.ulGetHeaderOffset());
  EXPECT_EQ(qvtest::fileBytes(dest).substr(0, rd.ulGetHeaderOffset()), before.substr(0, rs.ulGetHeaderOffset()));
  EXPECT_EQ(rd.rGetHeader().rGetThetaPicture()[3][3], 83.0f);
  EXPECT_EQ(rd.iGetNumberImages(), 2);
  qvrayfile::TQVRContainer c;
  c.vOpen(dest, nullptr);
  ASSERT_EQ(c.uElementCount(), 1u);
  const auto& node = c.rNode(c.rNode(0).children.at(0));
  EXPECT_EQ(std::string(node.data.begin(), node.data.end()), "behind the header");
}

TEST_F(SplitMerge, LidWithoutOffsetCorrectionRemovesIt) {
  const std::string a = container("a.qvr", kLidA);
  std::ofstream(*dir / "b.qvl", std::ios::binary) << kLidB;
  TSplitMergeQVLQVR t;
  const std::string dest = *dir / "d.qvr";
  ASSERT_EQ(t.ulMerge((*dir / "b.qvl").c_str(), a.c_str(), dest.c_str()), 0u);
  const QVMemIniFile hd = header(dest);
  EXPECT_EQ(section(hd, "OffsetCorrection"), "<missing>");
  EXPECT_EQ(section(hd, "OffsetCorrection/Fix"), "<missing>");
  EXPECT_EQ(hd.iReadInteger("OffsetCorrection/Table", "N", 0), 3);
  EXPECT_EQ(hd.sReadString("Lvk/Data", "C0", ""), "1 2 3");  // kept: the LID file has no such section
  EXPECT_EQ(hd.dReadFloat("Lvk", "Lichtstrom", 0), 99.0);
}

// A container to merge that is no regular file, or larger than any container, is refused
// at once naming it, and the destination stays as it was.
TEST_F(SplitMerge, SourcesThatLeadToNoRegularFileAreRefusedAtOnce) {
  std::ofstream(*dir / "b.qvl", std::ios::binary) << kLidB;
  const std::string dest = *dir / "d.qvr";
  std::ofstream(dest, std::ios::binary) << "user data";
  std::vector<std::string> sources;
  for (const auto& k : qvtest::specialKinds()) {
    sources.push_back(*dir / (std::string(k.word) + ".qvr"));
    qvtest::makeSpecialFile(k.kind, sources.back());
  }
  sources.push_back(*dir / "huge.qvr");
  qvtest::makeSparseFile(sources.back(), std::uintmax_t(5) << 30);
  TSplitMergeQVLQVR t;
  for (const std::string& source : sources) {
    SCOPED_TRACE(source);
    const auto e = raised([&] { t.ulMerge((*dir / "b.qvl").c_str(), source.c_str(), dest.c_str()); });
    EXPECT_EQ(e.code, 0xE3037173u);
    EXPECT_NE(e.text.find("'" + source + "'"), std::string::npos) << e.text;
    EXPECT_EQ(qvtest::fileBytes(dest), "user data");
  }
}

TEST_F(SplitMerge, FailuresLeaveTheDestinationAlone) {
  const std::string a = container("a.qvr", kLidA);
  std::ofstream(*dir / "b.qvl", std::ios::binary) << kLidB;
  const std::string dest = *dir / "d.qvr";
  std::ofstream(dest, std::ios::binary) << "user data";
  TSplitMergeQVLQVR t;

  auto e = raised([&] { t.ulMerge((*dir / "b.qvl").c_str(), a.c_str(), a.c_str()); });
  EXPECT_EQ(e.code, 0xE5137171u);
  e = raised([&] { t.ulMerge((*dir / "b.qvl").c_str(), (*dir / "missing.qvr").c_str(), dest.c_str()); });
  EXPECT_EQ(e.code, 0xE3037173u);
  std::ofstream(*dir / "junk.qvr", std::ios::binary) << "not a container";
  e = raised([&] { t.ulMerge((*dir / "b.qvl").c_str(), (*dir / "junk.qvr").c_str(), dest.c_str()); });
  EXPECT_NE(e.code, 0u);
  e = raised([&] { t.ulMerge((*dir / "missing.qvl").c_str(), a.c_str(), dest.c_str()); });
  EXPECT_NE(e.code, 0u);

  EXPECT_EQ(qvtest::fileBytes(dest), "user data");
  std::set<std::string> files;
  for (auto& entry : std::filesystem::directory_iterator(dir->path))
    if (entry.path().filename() != "Raysmith.ini") files.insert(entry.path().filename().string());
  // No temporary files left behind.
  EXPECT_EQ(files, (std::set<std::string>{"a.qvr", "b.qvl", "d.qvr", "junk.qvr"}));
  // A container without calibration pictures cannot be split.
  e = raised([&] { t.ulSplit((*dir / "junk.qvr").c_str(), (*dir / "x.qvl").c_str()); });
  EXPECT_NE(e.code, 0u);
}
