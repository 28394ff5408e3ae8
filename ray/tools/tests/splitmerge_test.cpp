#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <set>

#include "FileInUse.h"
#include "QvTestSupport.h"
#include "QVMemIniFile.h"
#include "SpecialFiles.h"
#include "TGyra530Config.h"
#include "TImageRayFileRead.h"
#include "TLvkData.h"
#include "TQVRContainer.h"
#include "TSplitMergeQVLQVR.h"
#include "TestEnvironment.h"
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

// Two LIDs of one C plane, the first with its angle section.
const char* kLidA =
    "[Lvk]\r\nLichtstrom=1234.5\r\nMc=1\r\nDc=360\r\nNg=3\r\nDg=90\r\n\r\n[Lvk/C]\r\n0=0\r\n\r\n"
    "[Lvk/Data]\r\nBasis=1000\r\n0=1 2 3\r\n\r\n"
    "[OffsetCorrection]\r\nOn=1\r\n\r\n[OffsetCorrection/Fix]\r\nTheta=0.25\r\n\r\n";
const char* kLidB =
    "[Lvk]\r\nLichtstrom=99\r\nMc=1\r\nDc=360\r\nNg=2\r\nDg=180\r\n\r\n[Lvk/Data]\r\n0=5 6\r\n\r\n"
    "[LvkExtra]\r\nKeep=1\r\n\r\n[OffsetCorrection/Table]\r\nN=3\r\n\r\n";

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

// The LID file named like the container, a link or a hard link to it, is refused by the save:
// the container is in use while its LID is written. The container stays.
TEST_F(SplitMerge, SplitNeverWritesOverTheContainer) {
  const std::string a = container("a.qvr", kLidA);
  const std::string before = qvtest::fileBytes(a);
  std::filesystem::create_symlink(a, *dir / "a.qvl");
  std::filesystem::create_hard_link(a, *dir / "hard.qvl");
  TSplitMergeQVLQVR t;
  for (const std::string& lid : {a, *dir / "a.qvl", *dir / "hard.qvl", *dir / "./a.qvr"}) {
    SCOPED_TRACE(lid);
    qvtest::expectErrorInBothLanguages([&] { t.ulSplit(a.c_str(), lid.c_str()); }, 0x3500000,
                                       "Die Datei '" + lid + "' wird nicht geschrieben: sie ist die Quelle '" + a + "'.",
                                       "File '" + lid + "' is not written: it is the source '" + a + "'.");
    EXPECT_EQ(qvtest::fileBytes(a), before);
  }
}

// Replacing a container's LID in the container itself under another name (a link, a hard link,
// another spelling) makes a new version of it from itself: it goes through. Over a file in use
// that it is not made from (the open container, the LID file read) it is refused, naming both.
TEST_F(SplitMerge, TheLidIsReplacedInTheContainerItselfNeverInAnotherFileInUse) {
  std::ofstream(*dir / "b.qvl", std::ios::binary) << kLidB;
  TSplitMergeQVLQVR t;
  const struct {
    const char* what;
    std::function<std::string(const std::string&)> name;
  } names[] = {{"another spelling", [&](const std::string&) { return *dir / "./a.qvr"; }},
               {"symbolic link",
                [&](const std::string& a) {
                  std::filesystem::create_symlink(a, *dir / "link.qvr");
                  return *dir / "link.qvr";
                }},
               {"hard link", [&](const std::string& a) {
                  std::filesystem::create_hard_link(a, *dir / "hard.qvr");
                  return *dir / "hard.qvr";
                }}};
  for (const auto& n : names) {
    SCOPED_TRACE(n.what);
    const std::string a = container("a.qvr", kLidA);
    const std::string dest = n.name(a);
    ASSERT_EQ(t.ulMerge((*dir / "b.qvl").c_str(), a.c_str(), dest.c_str()), 0u);
    EXPECT_EQ(header(dest).dReadFloat("Lvk", "Lichtstrom", 0), 99.0);
    EXPECT_EQ(header(dest).iReadInteger("Strahlen", "Bildanzahl", 0), 2);
  }
  const std::string a = container("a.qvr", kLidA);
  const std::string open = container("open.qvr", kLidA);
  const qv::TFileInUse held(open, "der geöffnete Container", "the open container");
  std::ofstream(*dir / "b.qvl", std::ios::binary) << kLidB;
  const std::string openBytes = qvtest::fileBytes(open), lidBytes = qvtest::fileBytes(*dir / "b.qvl");
  struct {
    std::string dest, held, roleDe, roleEn;
  } cases[] = {{open, open, "der geöffnete Container", "the open container"},
               {*dir / "b.qvl", *dir / "b.qvl", "die Quell-Lvk-Datei", "the source LID file"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dest);
    qvtest::expectErrorInBothLanguages(
        [&] { t.ulMerge((*dir / "b.qvl").c_str(), a.c_str(), c.dest.c_str()); }, 0xE3037173u,
        "Die Datei '" + c.dest + "' wird nicht geschrieben: sie ist " + c.roleDe + " '" + c.held + "'.",
        "File '" + c.dest + "' is not written: it is " + c.roleEn + " '" + c.held + "'.");
  }
  EXPECT_EQ(qvtest::fileBytes(open), openBytes);
  EXPECT_EQ(qvtest::fileBytes(*dir / "b.qvl"), lidBytes);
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
  EXPECT_EQ(hd.sReadString("Lvk/C", "0", ""), "0");  // kept: the LID file has no such section
  EXPECT_EQ(hd.sReadString("Lvk/Data", "0", ""), "5 6");
  EXPECT_EQ(hd.dReadFloat("Lvk", "Lichtstrom", 0), 99.0);
}

// A LID file on a finer grid than the container's (144 planes of 73 angles on 2.5° against 72
// of 37 on 5°) replaces the container's LID whole, with or without angle sections of its own:
// the container's 5° angles, kept beside the file's values, made the merged container's LID
// unreadable ("der C-Winkel 180 folgt auf 355"). Merged back, the coarse LID is whole again.
TEST_F(SplitMerge, ALidOnAnotherGridReplacesTheContainersWhole) {
  auto lidText = [](double step, double bias, bool angles) {
    Gyra::TLvkData lid;
    lid.vSetLvkMeasureParam(0, true, 0, 360, step, 0, 180, step);
    for (int c = 0; c < lid.iGetMc(); ++c)
      for (int g = 0; g < lid.iGetNg(); ++g) lid.vSetLichtstaerke(c, g, bias + c + 0.25 * g);
    lid._vCalcIMaxPosition();
    lid.vSetLichtstrom(1000);
    QVMemIniFile ini;
    lid.vWriteIni(&ini, "Lvk", true);
    if (!angles)
      for (const char* s : {"Lvk/C", "Lvk/G"}) ini.vDeleteSection(s);
    return std::pair{ini.sGetFileText(), lid};
  };
  const auto [coarseText, coarse] = lidText(5, 1, true);
  const std::string a = container("a.qvr", coarseText);
  TSplitMergeQVLQVR t;
  for (const bool angles : {false, true}) {
    SCOPED_TRACE(angles ? "with angle sections" : "without angle sections");
    const auto [fineText, fine] = lidText(2.5, 2, angles);
    std::ofstream(*dir / "fine.qvl", std::ios::binary) << fineText;
    const std::string dest = *dir / "fine.qvr";
    ASSERT_EQ(t.ulMerge((*dir / "fine.qvl").c_str(), a.c_str(), dest.c_str()), 0u);
    QVMemIniFile h = header(dest);
    Gyra::TLvkData read;
    read.vReadIni(&h, "Lvk");
    EXPECT_EQ(read.iGetMc(), 144);
    EXPECT_EQ(read.iGetNg(), 73);
    EXPECT_EQ(read.rGetCAngles(), fine.rGetCAngles());
    EXPECT_EQ(read.rGetGammaAngles(), fine.rGetGammaAngles());
    EXPECT_EQ(read.rGetValues(), fine.rGetValues());

    // And back: the coarse LID (with its angles) into the fine container.
    std::ofstream(*dir / "coarse.qvl", std::ios::binary) << coarseText;
    const std::string back = *dir / "back.qvr";
    ASSERT_EQ(t.ulMerge((*dir / "coarse.qvl").c_str(), dest.c_str(), back.c_str()), 0u);
    QVMemIniFile hb = header(back);
    Gyra::TLvkData again;
    again.vReadIni(&hb, "Lvk");
    EXPECT_EQ(again.rGetCAngles(), coarse.rGetCAngles());
    EXPECT_EQ(again.rGetValues(), coarse.rGetValues());
  }
}

// A LID file that is no text, holds no LID, or a LID the LID model refuses (a grid its file
// cannot hold) is refused naming it and why, in the screen's language, before anything is
// written (it used to be merged with the result 0 and nothing said).
TEST_F(SplitMerge, AFileWithoutALidIsRefusedNamingItAndWhy) {
  namespace fs = std::filesystem;
  const std::string a = container("a.qvr", kLidA);
  const std::string dest = *dir / "d.qvr";
  std::ofstream(dest, std::ios::binary) << "user data";
  const std::string lid = *dir / "x.qvl";
  struct TCase {
    const char* what;
    std::string bytes, de, en;
  };
  const std::vector<TCase> cases = {
      {"a picture", std::string("\x89PNG\r\n\x1A\n\0\0\0\rIHDR", 16),
       "Die Datei '" + lid + "' ist keine Lvk-Datei: Zeile 3 enthält Binärdaten statt Text",
       "File '" + lid + "' is not a LID file: line 3 holds binary data, not text"},
      {"no LID", "[Lampe]\r\nAnzahl=1\r\n", "Die Datei '" + lid + "' enthält keine Lvk: die Sektion [Lvk] fehlt",
       "File '" + lid + "' holds no LID: the section [Lvk] is missing"},
      {"no values", "[Lvk]\r\nLichtstrom=99\r\nMc=1\r\nNg=2\r\n",
       "Die Datei '" + lid + "' enthält keine Lvk: die Sektion [Lvk/Data] mit ihren Werten fehlt",
       "File '" + lid + "' holds no LID: the section [Lvk/Data] with its values is missing"},
      {"a grid the file cannot hold", "[Lvk]\nMc=20000000\nNg=1\n[Lvk/C]\n0=0\n[Lvk/Data]\n0=1\n",
       "Datei '" + lid + "': Sektion [Lvk], Schlüssel Mc=20000000: so viele C-Ebenen enthält die Datei nicht, ihre "
                         "Sektion [Lvk/Data] hat nur 1 Zeile",
       "File '" + lid + "': section [Lvk], key Mc=20000000: the file does not hold that many C planes, its section "
                        "[Lvk/Data] has only 1 row"},
  };
  TSplitMergeQVLQVR t;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::ofstream(lid, std::ios::binary) << c.bytes;
    qvtest::expectErrorInBothLanguages([&] { t.ulMerge(lid.c_str(), a.c_str(), dest.c_str()); }, 0x5100000u, c.de,
                                       c.en);
    EXPECT_EQ(qvtest::fileBytes(dest), "user data");
    std::set<std::string> files;
    for (auto& entry : fs::directory_iterator(dir->path))
      if (entry.path().filename() != "Raysmith.ini") files.insert(entry.path().filename().string());
    EXPECT_EQ(files, (std::set<std::string>{"a.qvr", "d.qvr", "x.qvl"}));
  }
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

// Every merge that cannot be made says which file stands in the way and why, in the screen's
// language, keeping the codes: the container onto itself (under any name) is refused before
// anything is written, and a failure leaves every file as it was, with no scratch file left.
TEST_F(SplitMerge, FailedMergesNameTheFileAndTheReason) {
  namespace fs = std::filesystem;
  const std::string a = container("a.qvr", kLidA);
  const std::string lid = *dir / "b.qvl";
  std::ofstream(lid, std::ios::binary) << kLidB;
  const std::string dest = *dir / "d.qvr";
  std::ofstream(dest, std::ios::binary) << "user data";
  fs::create_directory(*dir / "ro");
  const std::string roDest = *dir / "ro/d.qvr";
  std::ofstream(roDest, std::ios::binary) << "user data";
  const std::string protectedDest = *dir / "protected.qvr";
  std::ofstream(protectedDest, std::ios::binary) << "user data";
  std::ofstream(*dir / "junk.qvr", std::ios::binary) << "not a container";
  const std::string missing = *dir / "missing.qvr", missingLid = *dir / "missing.qvl";
  const std::string noFolder = *dir / "nofolder/d.qvr";

  struct TCase {
    const char* what;
    std::string lid, source, dest;
    uint32_t code;
    std::string de, en;
  };
  const std::vector<TCase> cases = {
      {"same name", lid, a, a, 0xE5137171u, "Quelle '" + a + "' und Ziel '" + a + "' sind dieselbe Datei",
       "Source '" + a + "' and target '" + a + "' are the same file"},
      {"missing container", lid, missing, dest, 0xE3037173u, "Datei '" + missing + "' existiert nicht",
       "File '" + missing + "' doesn't exist"},
      {"missing LID", missingLid, a, dest, 0x3100000u, "Datei '" + missingLid + "' existiert nicht",
       "File '" + missingLid + "' doesn't exist"},
      {"write-protected target", lid, a, protectedDest, 0xE3037173u,
       "Die Datei '" + protectedDest + "' kann nicht geschrieben werden: sie ist schreibgeschützt",
       "Cannot write file '" + protectedDest + "': it is write-protected"},
      {"write-protected folder", lid, a, roDest, 0xE3037173u,
       "Die Datei '" + roDest + "' kann nicht geschrieben werden: ihr Ordner ist schreibgeschützt",
       "Cannot write file '" + roDest + "': its folder is write-protected"},
      {"missing folder", lid, a, noFolder, 0xE3037173u,
       "Die Datei '" + noFolder + "' kann nicht angelegt werden: der Ordner '" + *dir / "nofolder" +
           "' existiert nicht",
       "Cannot create file '" + noFolder + "': the folder '" + *dir / "nofolder" + "' does not exist"},
  };
  fs::permissions(protectedDest, fs::perms::owner_read | fs::perms::group_read);
  fs::permissions(*dir / "ro", fs::perms::owner_read | fs::perms::owner_exec);

  // Every file below the folder with its bytes.
  auto files = [&] {
    std::map<std::string, std::string> all;
    for (const auto& e : fs::recursive_directory_iterator(dir->path))
      if (!e.is_directory()) all[e.path().string()] = qvtest::fileBytes(e.path());
    return all;
  };
  const auto before = files();
  // The names of the files that are new, gone or changed.
  auto changed = [&] {
    std::set<std::string> names;
    const auto now = files();
    for (const auto& [name, bytes] : now)
      if (!before.count(name) || before.at(name) != bytes) names.insert(name);
    for (const auto& entry : before)
      if (!now.count(entry.first)) names.insert(entry.first);
    return names;
  };
  TSplitMergeQVLQVR t;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    qvtest::expectErrorInBothLanguages(
        [&] { t.ulMerge(c.lid.c_str(), c.source.c_str(), c.dest.c_str()); }, c.code, c.de, c.en);
    EXPECT_EQ(changed(), std::set<std::string>{});
  }
  // A source that is no container is said to be one naming it, not the copy being made.
  const std::string junk = *dir / "junk.qvr";
  const auto e = raised([&] { t.ulMerge(lid.c_str(), junk.c_str(), dest.c_str()); });
  EXPECT_NE(e.code, 0u);
  EXPECT_NE(e.text.find("'" + junk + "'"), std::string::npos) << e.text;
  EXPECT_EQ(e.text.find(".~rs"), std::string::npos) << e.text;
  EXPECT_EQ(changed(), std::set<std::string>{});
  const auto split = raised([&] { t.ulSplit(junk.c_str(), (*dir / "x.qvl").c_str()); });
  EXPECT_NE(split.text.find("'" + junk + "'"), std::string::npos) << split.text;
  fs::permissions(*dir / "ro", fs::perms::owner_all);
}

// A full disk stops the copy: the earlier container on it stays byte for byte, the box says
// which file and that the disk is full, and no scratch file is left.
TEST_F(SplitMerge, AMergeOntoAFullDiskKeepsTheEarlierContainer) {
  namespace fs = std::filesystem;
  qvtest::TSmallDisk disk(qvtest::testDir() / "disk", "256k");
  if (!disk.bMounted()) GTEST_SKIP() << disk.sWhyNot();
  const fs::path root = disk.path();
  const std::string a = container("a.qvr", kLidA);
  std::ofstream(*dir / "b.qvl", std::ios::binary) << kLidB;
  const std::string dest = (root / "d.qvr").string();
  std::ofstream(dest, std::ios::binary) << "user data";
  disk.vFillUpTo(0);
  TSplitMergeQVLQVR t;
  qvtest::expectErrorInBothLanguages(
      [&] { t.ulMerge((*dir / "b.qvl").c_str(), a.c_str(), dest.c_str()); }, 0xE3037173u,
      "Die Datei '" + dest + "' kann nicht geschrieben werden: der Datenträger ist voll",
      "Cannot write file '" + dest + "': the disk is full");
  EXPECT_EQ(qvtest::fileBytes(dest), "user data");
  std::set<std::string> left;
  for (const auto& entry : fs::directory_iterator(root)) left.insert(entry.path().filename().string());
  EXPECT_EQ(left, (std::set<std::string>{"d.qvr", "filler"}));
}
