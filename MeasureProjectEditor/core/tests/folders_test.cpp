// Project names and the folder operations on a base directory of the test's own: list
// filters, renames and deletes that move or remove all of a measurement's files or none,
// and never reach outside the base directory.
#include <gtest/gtest.h>

#include <algorithm>

#include "ProjectFixture.h"
#include "QVMemIniFile.h"
#include "QvTestSupport.h"
#include "TMeasureProjectName.h"
#include "TMeasureProjectParamR.h"

using projecttest::ProjectFixture;
using qvtest::expectError;
namespace fs = std::filesystem;

namespace {

std::string prjWith(const std::vector<std::string>& names) {
  std::string t = "[MeasureProject/MeasureList]\nCount=" + std::to_string(names.size()) + "\n";
  for (size_t i = 0; i < names.size(); ++i) {
    const std::string s = "[MeasureProject/MeasureList/Measure" + std::to_string(i);
    t += s + "]\nFilename=" + names[i] + "\nSupplementNumber=1\n";
    t += s + "/MoveParam]\nDriveMode=" + std::to_string(i + 1) + "\n";
    t += s + "/Supplement0/Measure]\nFilename=" + names[i] + "_s\n";
  }
  return t;
}

const std::vector<std::string>& suffixes() { return TMeasureParamR::svGetFileSuffixes(); }

class ProjectFolders : public ProjectFixture {
 protected:
  // A project with measurements M1, M2, M3 and every file of M1 (the log spelled as on Windows).
  fs::path standard() {
    const fs::path p = project("P", prjWith({"M1", "M2", "M3"}));
    for (const auto& s : suffixes()) put(p / ("M1" + (s == "_log.txt" ? std::string("_LOG.TXT") : s)), "1" + s);
    put(p / "M2.qvr", "m2");
    put(p / "M1_merged.qvr", "merged");
    return p;
  }
  std::vector<std::string> names(const fs::path& dir) {
    std::vector<std::string> v;
    for (const auto& e : fs::directory_iterator(dir)) v.push_back(e.path().filename().string());
    std::sort(v.begin(), v.end());
    return v;
  }
  TMeasureProjectParamR readProject(const std::string& name) {
    TMeasureProjectName n;
    n.vSetName(name.c_str());
    std::string file;
    n.vGetFilename(file);
    QVStdIniFile ini{TIniFilename(file)};
    TMeasureProjectParamR p(n);
    p.vReadIni(&ini, nullptr, nullptr);
    return p;
  }
  TGetMeasureProjectList list;
};

// Every project is listed whatever its file holds; in the order of their names.
TEST_F(ProjectFolders, ListFiltersOnPowerFeed) {
  project("Top", "[MeasureProject/Common/Config]\nStromzufuhr=0\n");
  project("bottom", "[MeasureProject/Common/Config]\nStromzufuhr=1\n");
  project("None", "");
  project("Two", "[MeasureProject/Common/Config]\nStromzufuhr=2\n");
  project("Proj.1", "");
  project("Utf16", std::string("\xFF\xFE[\0M\0", 6));  // a file the reader refuses: listed, as damaged
  fs::create_directories(base / "NoFile");
  fs::create_directory_symlink(base / "Top", base / "Linked");
  const struct {
    unsigned filter;
    std::vector<std::string> want;
  } cases[] = {{1, {"None", "Top", "Utf16"}},
               {2, {"bottom", "None", "Utf16"}},
               {3, {"bottom", "None", "Top", "Two", "Utf16"}},
               {0, {"None", "Utf16"}}};
  for (const auto& k : cases) EXPECT_EQ(list.svrGetProjectList(k.filter), k.want) << k.filter;
}

TEST_F(ProjectFolders, BaseDirectoryAndNames) {
  fs::create_directories(base / "Unbenannt");
  fs::create_directories(base / "Unbenannt1");
  TMeasureProjectName n;
  EXPECT_EQ(n.srGetName(), "Unbenannt2");
  std::string s;
  n.vGetFilename(s);
  EXPECT_EQ(s, base.string() + "/Unbenannt2/project.prj");
  config("");
  put(qvtest::configFile(), "");
  getGyraGlobalConfig().Init(qvtest::configFile().string());
  TMeasureProjectName none;
  EXPECT_EQ(none.srGetName(), "Unbenannt");
  expectError([&] { none.vGetDirectory(s); }, 0x900000, "Messprojekteditor: Basisverzeichnis nicht angegeben");
  expectError([&] { list.svrGetProjectList(3); }, 0x900000, "Basisverzeichnis des Messprojekteditors nicht angegeben!");
}

// Names are UTF-8: characters are kept or replaced whole and counted, never bytes. A typed
// measurement name loses its blanks as well: a project file ends its name at a blank.
TEST_F(ProjectFolders, ConvertNameCountsCharacters) {
  const std::string umlauts = "\xC3\x84\xC3\x96\xC3\x9C\xC3\xA4\xC3\xB6\xC3\xBC\xC3\x9F";  // ÄÖÜäöüß
  const struct {
    std::string in, out;
    bool changed;
    std::string measurement;  // the measurement name's cleaning
    bool measurementChanged;
  } cases[] = {
      {"Mess/1?", "Mess_1_", true, "Mess_1_", true},
      {"Gr" + umlauts + " -_9", "Gr" + umlauts + " -_9", false, "Gr" + umlauts + "_-_9", true},
      {"M1 Kamera neu", "M1 Kamera neu", false, "M1_Kamera_neu", true},
      {"M1_Kamera", "M1_Kamera", false, "M1_Kamera", false},
      {"Caf\xC3\xA9\xE2\x82\xAC", "Caf__", true, "Caf__", true},  // é and € become one "_" each
      {"Stra\xDF" "e", "Stra\xC3\x9F" "e", false, "Stra\xC3\x9F" "e", false},  // Windows-1252 ß read as ß
      {std::string(200, 'a'), std::string(129, 'a'), false, std::string(129, 'a'), false},
      {std::string(130, 'a').replace(0, 2, "\xC3\xA4"), "\xC3\xA4" + std::string(128, 'a'), false,
       "\xC3\xA4" + std::string(128, 'a'), false},
  };
  for (const auto& k : cases) {
    bool changed = !k.changed;
    std::string out;
    TMeasureProjectName::vConvertName(k.in.c_str(), changed, out);
    EXPECT_EQ(out, k.out) << k.in;
    EXPECT_EQ(changed, k.changed) << k.in;
    changed = !k.measurementChanged;
    TMeasureProjectName::vConvertMeasurementName(k.in.c_str(), changed, out);
    EXPECT_EQ(out, k.measurement) << k.in;
    EXPECT_EQ(changed, k.measurementChanged) << k.in;
  }
}

TEST_F(ProjectFolders, RenameMeasurementMovesEveryFileAndRewritesTheProject) {
  const fs::path p = standard();
  ASSERT_TRUE(list.bRenameMeas("P", "M1", "N1")) << list.rsGetLastErrTxt();
  for (const auto& s : suffixes()) EXPECT_TRUE(fs::exists(p / ("N1" + s))) << s;
  EXPECT_FALSE(fs::exists(p / "M1_LOG.TXT"));
  EXPECT_TRUE(fs::exists(p / "M1_merged.qvr"));  // the merged result keeps its name
  auto prj = readProject("P");
  EXPECT_EQ(prj.rGetMeasureListParam().rGetEntry(0, false).srGetFilename(0), "N1");
  EXPECT_EQ(prj.rGetMeasureListParam().rGetEntry(1, true).srGetFilename(0), "M1_s");
  EXPECT_EQ(names(p).size(), 10u);  // no temporary file left
}

// A target that exists (or a folder in its place) stops the rename before anything moves.
TEST_F(ProjectFolders, RenameMeasurementMovesNothingWhenATargetExists) {
  const fs::path p = standard();
  const std::string prjBefore = read(p / "project.prj");
  fs::create_directories(p / "N1_pe_scandata.dat");
  const auto before = names(p);
  EXPECT_FALSE(list.bRenameMeas("P", "M1", "N1"));
  EXPECT_EQ(list.rsGetLastErrTxt(), "Die Zieldatei existiert bereits!");
  EXPECT_EQ(names(p), before);
  EXPECT_EQ(read(p / "project.prj"), prjBefore);
  fs::remove(p / "N1_pe_scandata.dat");
  put(p / "n1_log.txt", "other");  // another spelling of the target log
  EXPECT_FALSE(list.bRenameMeas("P", "M1", "N1"));
  EXPECT_EQ(read(p / "project.prj"), prjBefore);
}

// The operating system refuses one move (a name too long for the file system): the files
// moved before it go back, the project file stays.
TEST_F(ProjectFolders, RenameMeasurementRollsBackAFailedMove) {
  const fs::path p = standard();
  const std::string prjBefore = read(p / "project.prj");
  const auto before = names(p);
  const std::string longName(240, 'L');  // "<name>.qvr" fits, "<name>_camera_scandata.dat" does not
  EXPECT_FALSE(list.bRenameMeas("P", "M1", longName));
  EXPECT_EQ(list.rsGetLastErrTxt(), "Der Dateiname ist zu lang");  // the system's reason, in the screen's language
  EXPECT_EQ(names(p), before);
  EXPECT_EQ(read(p / "project.prj"), prjBefore);
}

TEST_F(ProjectFolders, RenameMeasurementRefusals) {
  const fs::path p = standard();
  const auto before = names(p);
  EXPECT_FALSE(list.bRenameMeas("P", "M9", "N9"));
  EXPECT_EQ(list.rsGetLastErrTxt(), "Messung in Projektdatei nicht gefunden!");
  for (const char* bad : {"../N1", "N.1", "", "a b"}) {
    EXPECT_FALSE(list.bRenameMeas("P", "M1", bad)) << bad;
    EXPECT_EQ(list.rsGetLastErrTxt(), std::string("Ungültiger Dateiname (") + bad + ")");
  }
  EXPECT_FALSE(list.bRenameMeas("p", "M1", "N1"));
  EXPECT_EQ(list.rsGetLastErrTxt(), "Projektverzeichnis oder Projektdatei nicht gefunden!");
  EXPECT_EQ(names(p), before);
}

// A project file whose entry names a file outside the project (an absolute path, a path
// into another folder) is refused when read, and renaming that entry moves nothing: neither
// the outside files into the project nor anything else.
TEST_F(ProjectFolders, RenameMeasurementNeverReachesOutsideTheProject) {
  const fs::path outside = qvtest::testDir() / "some" / "dir";
  put(outside / "Thesis.qvr", "thesis");
  put(outside / "Thesis.qvl", "lid");
  put(base / "Thesis.qvr", "beside");
  for (const std::string& name : {(outside / "Thesis").string(), std::string("../Thesis")}) {
    SCOPED_TRACE(name);
    const fs::path p = project("P", prjWith({"M1", name}));
    put(p / "M1.qvr", "m1");
    const std::string prjBefore = read(p / "project.prj");
    expectError([&] { readProject("P"); }, 0x5100000,
                "Datei '" + (p / "project.prj").string() +
                    "': Sektion 'MeasureProject/MeasureList/Measure1': Ungültiger Dateiname (" + name + ")");
    EXPECT_FALSE(list.bRenameMeas("P", name, "N1"));
    EXPECT_EQ(list.rsGetLastErrTxt(), "Ungültiger Dateiname (" + name + ")");
    EXPECT_EQ(names(p), (std::vector<std::string>{"M1.qvr", "project.prj"}));
    EXPECT_EQ(read(p / "project.prj"), prjBefore);
    EXPECT_EQ(read(outside / "Thesis.qvr"), "thesis");
    EXPECT_EQ(read(outside / "Thesis.qvl"), "lid");
    EXPECT_EQ(read(base / "Thesis.qvr"), "beside");
  }
}

// Renaming and deleting look the measurement up in the project file's list: a count beyond
// what the file holds is refused at once, naming the file (it used to be walked key by key,
// two billion times).
TEST_F(ProjectFolders, ListCountsBeyondWhatTheFileHoldsAreRefused) {
  const fs::path p = project("P", "[MeasureProject/MeasureList]\nCount=2147483647\n");
  put(p / "M1.qvr", "m1");
  const std::string text = "File '" + (p / "project.prj").string() +
                           "': Count 2147483647 in section 'MeasureProject/MeasureList', key 'Count' is too large "
                           "(at most 1)";
  TLanguage::setEnglisch();
  expectError([&] { list.bRenameMeas("P", "M1", "N1"); }, 0x5100000, text);
  expectError([&] { list.bDeleteMeas("P", "M1"); }, 0x5100000, text);
  TLanguage::setDeutsch();
  EXPECT_TRUE(fs::exists(p / "M1.qvr"));
}

TEST_F(ProjectFolders, DeleteMeasurementRemovesEveryFileAndShiftsEntries) {
  const fs::path p = standard();
  ASSERT_TRUE(list.bDeleteMeas("P", "M1")) << list.rsGetLastErrTxt();
  EXPECT_EQ(names(p), (std::vector<std::string>{"M1_merged.qvr", "M2.qvr", "project.prj"}));
  QVMemIniFile prj;
  prj.vReadFromIniFile((p / "project.prj").string());
  EXPECT_EQ(prj.iReadInteger("MeasureProject/MeasureList", "Count", 0), 2);
  EXPECT_EQ(prj.sReadString("MeasureProject/MeasureList/Measure0", "Filename", ""), "M2");
  // Sub-sections moved with their entries; none of the deleted entry is left.
  EXPECT_EQ(prj.iReadInteger("MeasureProject/MeasureList/Measure0/MoveParam", "DriveMode", 0), 2);
  EXPECT_EQ(prj.sReadString("MeasureProject/MeasureList/Measure1/Supplement0/Measure", "Filename", ""), "M3_s");
  EXPECT_FALSE(prj.bSectionExists("MeasureProject/MeasureList/Measure2"));
  EXPECT_FALSE(prj.bSectionExists("MeasureProject/MeasureList/Measure2/Supplement0/Measure"));
  auto back = readProject("P");
  EXPECT_EQ(back.rGetMeasureListParam().iGetListLength(true), 4);

  ASSERT_TRUE(list.bDeleteMeas("P", "M3"));  // the last entry: nothing to rename
  prj.vReadFromIniFile((p / "project.prj").string());
  EXPECT_EQ(prj.iReadInteger("MeasureProject/MeasureList", "Count", 0), 1);
}

// Entries move up by one even when one of them has no section: the missing entry moved
// nothing, and its rename used to leave every section of the file without name and keys.
TEST_F(ProjectFolders, DeleteMeasurementBeforeAMissingEntryKeepsTheRestOfTheFile) {
  const fs::path p = project("P",
                             "[MeasureProject/Common/Allgemein]\r\nMesslabor=Lab 1\r\n\r\n"
                             "[MeasureProject/MeasureList]\r\nCount=3\r\n\r\n"
                             "[MeasureProject/MeasureList/Measure0]\r\nFilename=M1\r\n\r\n"
                             "[MeasureProject/MeasureList/Measure2]\r\nFilename=M3\r\n\r\n");
  put(p / "M1.qvr", "m1");
  ASSERT_TRUE(list.bDeleteMeas("P", "M1")) << list.rsGetLastErrTxt();
  EXPECT_EQ(read(p / "project.prj"),
            "[MeasureProject/Common/Allgemein]\r\nMesslabor=Lab 1\r\n\r\n"
            "[MeasureProject/MeasureList]\r\nCount=2\r\n\r\n"
            "[MeasureProject/MeasureList/Measure1]\r\nFilename=M3\r\n\r\n");
  EXPECT_EQ(names(p), (std::vector<std::string>{"project.prj"}));
}

TEST_F(ProjectFolders, DeleteMeasurementDeletesNothingUnlessItCan) {
  const fs::path p = standard();
  put(p / "X.qvr", "x");
  const auto before = names(p);
  EXPECT_FALSE(list.bDeleteMeas("P", "X"));  // files of that name, but no entry
  EXPECT_EQ(list.rsGetLastErrTxt(), "Messung in Projektdatei nicht gefunden!");
  EXPECT_EQ(names(p), before);
  fs::remove(p / "M2.qvr");
  fs::create_directories(p / "M2.qvr" / "inner");  // a folder in a file's place
  const std::string prjBefore = read(p / "project.prj");
  EXPECT_FALSE(list.bDeleteMeas("P", "M2"));
  EXPECT_TRUE(fs::exists(p / "M2.qvr" / "inner"));
  EXPECT_EQ(read(p / "project.prj"), prjBefore);
}

TEST_F(ProjectFolders, DeleteProjectOnlyPlainFoldersInTheBase) {
  const fs::path p = standard();
  const fs::path outside = qvtest::testDir() / "outside";
  put(outside / "keep.txt", "keep");
  put(outside / "project.prj", "");
  fs::create_directory_symlink(outside, base / "Link");
  EXPECT_FALSE(list.bDeletePrj("Link"));  // a link is no project folder
  EXPECT_TRUE(fs::exists(outside / "keep.txt"));

  fs::create_directory_symlink(outside, p / "sub");
  EXPECT_FALSE(list.bDeletePrj("P"));
  EXPECT_EQ(list.rsGetLastErrTxt(), "Projektverzeichnis enth\xC3\xA4lt Unterordner!");
  EXPECT_TRUE(fs::exists(p / "M1.qvr"));
  EXPECT_TRUE(fs::exists(outside / "keep.txt"));
  fs::remove(p / "sub");
  fs::create_directories(p / "folder");
  EXPECT_FALSE(list.bDeletePrj("P"));
  EXPECT_TRUE(fs::exists(p / "M1.qvr"));
  fs::remove(p / "folder");

  ASSERT_TRUE(list.bDeletePrj("P")) << list.rsGetLastErrTxt();
  EXPECT_FALSE(fs::exists(p));
  EXPECT_TRUE(fs::exists(outside / "keep.txt"));
  EXPECT_FALSE(list.bDeletePrj("P"));
  EXPECT_EQ(list.rsGetLastErrTxt(), "Projektverzeichnis oder Projektdatei nicht gefunden!");
}

TEST_F(ProjectFolders, RenameProject) {
  standard();
  project("Q", "");
  EXPECT_FALSE(list.bRenamePrj("P", "Q"));
  EXPECT_EQ(list.rsGetLastErrTxt(), "Die Zieldatei existiert bereits!");
  EXPECT_FALSE(list.bRenamePrj("P", "../Out"));
  EXPECT_FALSE(fs::exists(qvtest::testDir() / "Out"));
  EXPECT_FALSE(list.bRenamePrj("p", "R"));
  EXPECT_EQ(list.rsGetLastErrTxt(), "Projektverzeichnis oder Projektdatei nicht gefunden!");
  ASSERT_TRUE(list.bRenamePrj("P", "R"));
  EXPECT_TRUE(fs::exists(base / "R" / "M1.qvr"));
}

}  // namespace
