// Project names and the folder operations on a base directory of the test's own: list
// filters and order, renames and deletes of the entry chosen that move or remove all of a
// measurement's files or none, change nothing else of the project file, give way to another
// program's change of it, and never reach outside the base directory.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <utility>

#include "AtomicFile.h"
#include "ProjectFixture.h"
#include "QVMemIniFile.h"
#include "ChildProcess.h"
#include "FolderLock.h"
#include "QvTestSupport.h"
#include "TMeasureProjectName.h"
#include "TMeasureProjectParamR.h"
#include "TProjectFileText.h"

using projecttest::ProjectFixture;
using qvtest::expectError;
namespace fs = std::filesystem;

namespace {

// The project a measuring program leaves, as it writes it (CRLF, Windows-1252, blanks around
// and behind values, a comment): a camera measurement whose supplementary measurement went
// into the merged result M1_merged.qvr, a photometer measurement and a planned one.
std::string head(int count) {
  return "; Messprojekt des Messprogramms\r\n[MeasureProject/Common/Allgemein]\r\nKunde=Lichtwerk S\xFC"
         "d   \r\nBemerkung = Nachmessung \r\n\r\n[MeasureProject/MeasureList]\r\nCount=" +
         std::to_string(count) + "\r\n\r\n";
}
std::string section(int i, const std::string& below = "") {
  return "[MeasureProject/MeasureList/Measure" + std::to_string(i) + below + "]\r\n";
}
std::string camera(int i) {
  return section(i) + "MeasureReady=1\r\nMeasureSelected=1\r\nSupplementMerged=0\r\nFilename=M1_Kamera\r\n"
         "SupplementNumber=1\r\n\r\n" +
         section(i, "/MoveParam") + "DriveMode=0\r\nDeltaTheta=2.5\r\n\r\n" + section(i, "/MeasureType") +
         "Type=0\r\nSaveRays=1\r\nSavePEScanData=1\r\nSaveCameraScanData=1\r\n\r\n" +
         section(i, "/Supplement0/Measure") + "MeasureReady=1\r\nSupplementMerged=1\r\nFilename=M1_Ergaenzung\r\n\r\n" +
         section(i, "/Supplement0/Measure/MeasureType") + "Type=0\r\n\r\n" + section(i, "/UserTemplate/Extra") +
         "Key=text\r\n\r\n";
}
std::string photometer(int i, const std::string& name = "M2_Photometer") {
  return section(i) + "MeasureReady=1\r\nMeasureSelected=1\r\nFilename=" + name + "\r\nSupplementNumber=0\r\n\r\n" +
         section(i, "/MeasureType") + "Type=1\r\nSaveRays=0\r\nSavePEScanData=1\r\n\r\n";
}
std::string planned(int i) {
  return section(i) + "MeasureReady=0\r\nMeasureSelected=1\r\nFilename=M3_Geplant\r\nSupplementNumber=0\r\n\r\n" +
         section(i, "/MoveParam") + "DriveMode=4\r\n";
}
std::string standardText() { return head(3) + camera(0) + photometer(1) + planned(2); }

// The measurements' files (the camera log spelled as on Windows), each of its own bytes.
const std::vector<std::string>& standardFiles() {
  static const std::vector<std::string> files = {
      "M1_Kamera.qvr", "M1_Kamera.qvl", "M1_Kamera_LOG.TXT", "M1_Kamera_pe_scandata.dat",
      "M1_Kamera_camera_scandata.dat", "M1_Ergaenzung.qvr", "M1_Ergaenzung_log.txt", "M1_merged.qvr",
      "M2_Photometer.qvl", "M2_Photometer_log.txt", "M2_Photometer_pe_scandata.dat"};
  return files;
}
std::string bytesOf(const std::string& file) { return "bytes of " + file + std::string("\0\xFF\r\n", 4); }

// A folder's files and their bytes.
using TFolder = std::map<std::string, std::string>;

// The folder as a rename leaves it: the files whose names begin with from begin with to.
TFolder renamed(TFolder folder, const std::string& from, const std::string& to) {
  TFolder out;
  for (auto& [name, bytes] : folder)
    out[name.rfind(from, 0) == 0 ? to + name.substr(from.size()) : name] = std::move(bytes);
  return out;
}

// The text with one part replaced, as worked out by hand.
std::string with(std::string text, const std::string& from, const std::string& to) {
  const size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

class ProjectFolders : public ProjectFixture {
 protected:
  fs::path standard() {
    const fs::path p = project("P", standardText());
    for (const std::string& f : standardFiles()) put(p / f, bytesOf(f));
    return p;
  }
  static TFolder folderBytes(const fs::path& dir) {
    TFolder v;
    for (const auto& e : fs::directory_iterator(dir))
      v[e.path().filename().string()] = e.is_directory() ? std::string("<folder>") : read(e.path());
    return v;
  }
  static TFolder standardFolder(const std::string& prj) {
    TFolder v{{"project.prj", prj}};
    for (const std::string& f : standardFiles()) v[f] = bytesOf(f);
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
  } cases[] = {{1, {"None", "Proj.1", "Top", "Utf16"}},
               {2, {"bottom", "None", "Proj.1", "Utf16"}},
               {3, {"bottom", "None", "Proj.1", "Top", "Two", "Utf16"}},
               {0, {"None", "Proj.1", "Utf16"}}};
  for (const auto& k : cases) EXPECT_EQ(list.svrGetProjectList(k.filter), k.want) << k.filter;
}

// A project folder whose project file is no file to read (a folder, a FIFO, a link that leads
// round or nowhere) or whose name holds a "." is listed as damaged, naming the file and why
// (they were listed neither as projects nor as damaged, and the user never saw them); the
// listing opens nothing that could wait (the FIFO). Each is found by the folder operations,
// and a rename to a plain name makes it a project again where its file is one.
TEST_F(ProjectFolders, FoldersWhoseProjectFileCannotBeReadAreListedAsDamaged) {
  project("Good", "[MeasureProject/MeasureList]\nCount=0\n");
  fs::create_directories(base / "AFolder" / "project.prj");
  fs::create_directories(base / "Fifo");
  ASSERT_EQ(::mkfifo((base / "Fifo" / "project.prj").c_str(), 0600), 0);
  fs::create_directories(base / "Loop");
  fs::create_symlink("project.prj", base / "Loop" / "project.prj");
  fs::create_directories(base / "Nowhere");
  fs::create_symlink("gone.prj", base / "Nowhere" / "project.prj");
  project("Proj.1", "[MeasureProject/MeasureList]\nCount=0\n");
  fs::create_directories(base / "NoProject");
  const auto prj = [&](const char* name) { return (base / name / "project.prj").string(); };
  const struct {
    const char* name;
    std::string why;
  } cases[] = {
      {"AFolder", "'" + prj("AFolder") + "' ist keine reguläre Datei (Ordner)"},
      {"Fifo", "'" + prj("Fifo") + "' ist keine reguläre Datei (FIFO)"},
      {"Loop", "Datei '" + prj("Loop") + "' kann nicht geöffnet werden: "},
      {"Nowhere", "Datei '" + prj("Nowhere") + "' existiert nicht"},
      {"Proj.1", "Der Name des Projektordners '" + (base / "Proj.1").string() + "' enthält einen Punkt"},
  };
  EXPECT_EQ(list.svrGetProjectList(3),
            (std::vector<std::string>{"AFolder", "Fifo", "Good", "Loop", "Nowhere", "Proj.1"}));
  EXPECT_EQ(list.sGetDamage("Good"), "");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(list.sGetDamage(c.name).rfind(c.why, 0), 0u) << list.sGetDamage(c.name);
  }
  for (const char* name : {"AFolder", "Fifo", "Loop", "Nowhere", "Proj.1"}) {
    const std::string renamed = std::string("R_") + (name[0] == 'P' ? "Proj1" : name);
    ASSERT_TRUE(list.bRenamePrj(name, renamed)) << name << ": " << list.rsGetLastErrTxt();
    EXPECT_TRUE(fs::exists(fs::symlink_status(base / renamed / "project.prj")));
  }
  EXPECT_EQ(list.svrGetProjectList(3),
            (std::vector<std::string>{"Good", "R_AFolder", "R_Fifo", "R_Loop", "R_Nowhere", "R_Proj1"}));
  EXPECT_EQ(list.sGetDamage("R_Proj1"), "");
  EXPECT_TRUE(list.bDeletePrj("R_Fifo")) << list.rsGetLastErrTxt();
  EXPECT_FALSE(fs::exists(base / "R_Fifo"));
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

// A rename moves every file of the measurement, the merged result under the name the project
// derives from the new name (it stayed behind, and the group of supplementary measurements
// found no file or another one), and changes the entry's "Filename" and not one other byte of
// project.prj (trailing blanks of other values were cut). The way back leaves every file as
// it was.
TEST_F(ProjectFolders, RenameMovesEveryFileUnderTheNamesTheProjectDerives) {
  const fs::path p = standard();
  const std::string text = standardText();
  ASSERT_TRUE(list.bRenameMeas("P", 0, "M1_Kamera", "M7_Kamera")) << list.rsGetLastErrTxt();
  TFolder want = renamed(renamed(standardFolder(text), "M1_Kamera", "M7_Kamera"), "M1_merged", "M7_merged");
  want["project.prj"] = with(text, "Filename=M1_Kamera\r\n", "Filename=M7_Kamera\r\n");
  EXPECT_EQ(folderBytes(p), want);
  TMeasureProjectParamR back = readProject("P");
  std::string merged;
  back.rGetMeasureListParam().rGetEntry(0, false).vGetMergedFilename(merged);
  EXPECT_EQ(merged, "M7_merged");

  ASSERT_TRUE(list.bRenameMeas("P", 0, "M7_Kamera", "M1_Kamera")) << list.rsGetLastErrTxt();
  EXPECT_EQ(folderBytes(p), standardFolder(text));

  // A new name with the same text before its "_" keeps the merged result's name; a measurement
  // without supplements has none; a planned one has no files.
  const struct {
    int entry;
    const char *from, *to;
  } steps[] = {{0, "M1_Kamera", "M1_Cam"}, {1, "M2_Photometer", "M4_Photometer"}, {2, "M3_Geplant", "M5_Geplant"}};
  want = standardFolder(text);
  for (const auto& s : steps) {
    SCOPED_TRACE(s.to);
    ASSERT_TRUE(list.bRenameMeas("P", s.entry, s.from, s.to)) << list.rsGetLastErrTxt();
    want = renamed(want, s.from, s.to);
    want["project.prj"] = with(want["project.prj"], std::string("Filename=") + s.from + "\r", std::string("Filename=") + s.to + "\r");
    EXPECT_EQ(folderBytes(p), want);
  }
}

// A name another entry of the project already has (a planned one, a supplement, in any letter
// case, or the merged result of one) is refused like a file of that name, before anything
// moves: the planned M3_Geplant was taken without a word, and deleting one of the two later
// deleted the other's files. So is a name without "_" for a measurement with supplements (its
// merged result could not be named) and an entry that is not the one named.
TEST_F(ProjectFolders, ANameTheProjectUsesIsRefusedBeforeAnythingMoves) {
  const fs::path p = standard();
  put(p / "M9_merged.qvr", "stray");
  const TFolder before = folderBytes(p);
  const std::string changed = TGetMeasureProjectList::sProjectChangedText((p / "project.prj").string(), "M3_Geplant");
  const struct {
    int entry;
    const char *name, *newName;
    bool taken;
    std::string why;
  } cases[] = {
      {1, "M2_Photometer", "M3_Geplant", true, "Die Messung 'M3_Geplant' existiert bereits in der Projektdatei!"},
      {1, "M2_Photometer", "m3_geplant", true, "Die Messung 'M3_Geplant' existiert bereits in der Projektdatei!"},
      {2, "M3_Geplant", "M1_Ergaenzung", true, "Die Messung 'M1_Ergaenzung' existiert bereits in der Projektdatei!"},
      {1, "M2_Photometer", "M1_Kamera", true, "Die Messung 'M1_Kamera' existiert bereits in der Projektdatei!"},
      {2, "M3_Geplant", "M1_merged", true,
       "Der Name 'M1_merged' gehört zur zusammengefassten Datei der Messung 'M1_Kamera'!"},
      {0, "M1_Kamera", "M9_Kamera", true, "Die Zieldatei existiert bereits! '" + (p / "M9_merged.qvr").string() + "'"},
      // a file of the new name would be another measurement's (its overload log, a supplement's)
      {1, "M2_Photometer", "M1_Kamera_pe_overload", true,
       "Die Datei 'M1_Kamera_pe_overload_log.txt' des neuen Namens wäre auch eine Datei der Messung 'M1_Kamera'!"},
      {2, "M3_Geplant", "m1_ergaenzung_CAM_overload", true,
       "Die Datei 'm1_ergaenzung_CAM_overload_log.txt' des neuen Namens wäre auch eine Datei der Messung "
       "'M1_Ergaenzung'!"},
      {2, "M3_Geplant", "m2_photometer_LOG", false, ""},                         // a name of its own
      {0, "M1_Kamera", "M7", false,
       "Eine Messung mit Ergänzungsmessungen braucht ein '_' im Namen: ihre zusammengefasste Datei heißt nach dem "
       "Text davor."},
      {1, "M2_Photometer", "M2 neu", false, "Ungültiger Dateiname (M2 neu)"},
      {1, "M3_Geplant", "M4_X", false, changed},
      {3, "M3_Geplant", "M4_X", false, changed},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.newName);
    bool taken = !c.taken;
    EXPECT_EQ(list.sMeasNameObstacle("P", c.entry, c.name, c.newName, taken), c.why);
    EXPECT_EQ(taken, c.taken);
    if (c.why.empty()) continue;
    EXPECT_FALSE(list.bRenameMeas("P", c.entry, c.name, c.newName));
    EXPECT_EQ(list.rsGetLastErrTxt(), c.why);
    EXPECT_EQ(folderBytes(p), before);
  }
}

// A planned entry whose name is another measurement's name with the beginning of a suffix
// ("M1_Kamera_pe_overload" beside M1_Kamera's "M1_Kamera_pe_overload_log.txt"): that file is
// neither's alone, so no rename or delete of either touches it (renaming the planned entry
// moved M1_Kamera's overload log to "M7_Plan_log.txt", deleting it removed it); every other
// file goes as before. A new name whose file another entry's name reaches is taken, whichever
// of the two names is the longer.
TEST_F(ProjectFolders, AFileAnotherEntrysNameReachesIsNoFileOfTheMeasurement) {
  const std::string overload = "M1_Kamera_pe_overload_log.txt";
  const std::string text = head(3) + camera(0) + photometer(1) + with(planned(2), "M3_Geplant", "M1_Kamera_pe_overload");
  const auto setUp = [&] {
    fs::remove_all(base);
    const fs::path p = project("P", text);
    for (const std::string& f : standardFiles()) put(p / f, bytesOf(f));
    put(p / overload, bytesOf(overload));
    return p;
  };
  fs::path p = setUp();
  const TFolder before = folderBytes(p);
  // The planned entry: nothing of its own to list, delete or move.
  TGetMeasureProjectList::TRemoval removal;
  ASSERT_TRUE(list.bListMeasRemoval("P", 2, "M1_Kamera_pe_overload", removal)) << list.rsGetLastErrTxt();
  EXPECT_EQ(removal.svFiles, std::vector<std::string>{});
  ASSERT_TRUE(list.bRenameMeas("P", 2, "M1_Kamera_pe_overload", "M7_Plan")) << list.rsGetLastErrTxt();
  TFolder want = before;
  want["project.prj"] = with(text, "Filename=M1_Kamera_pe_overload\r\n", "Filename=M7_Plan\r\n");
  EXPECT_EQ(folderBytes(p), want);
  // Back to the name whose log would be M1_Kamera's overload log: taken.
  bool taken = false;
  const std::string why =
      "Die Datei 'M1_Kamera_pe_overload_log.txt' des neuen Namens wäre auch eine Datei der Messung 'M1_Kamera'!";
  EXPECT_EQ(list.sMeasNameObstacle("P", 2, "M7_Plan", "M1_Kamera_pe_overload", taken), why);
  EXPECT_TRUE(taken);
  EXPECT_FALSE(list.bRenameMeas("P", 2, "M7_Plan", "M1_Kamera_pe_overload"));
  EXPECT_EQ(list.rsGetLastErrTxt(), why);
  EXPECT_EQ(folderBytes(p), want);

  p = setUp();
  ASSERT_TRUE(list.bDeleteMeas("P", 2, "M1_Kamera_pe_overload", &removal)) << list.rsGetLastErrTxt();
  want = before;
  want["project.prj"] = head(2) + camera(0) + photometer(1);
  EXPECT_EQ(folderBytes(p), want);

  // M1_Kamera itself is not renamed while the planned entry's name reaches its overload log:
  // left behind, the log was lost to that entry, whose rename then moved it to "M7_Plan_log.txt"
  // and whose delete removed it. Renamed once that entry has another name, it takes the log
  // along.
  p = setUp();
  const std::string staysBehind = "Die Datei 'M1_Kamera_pe_overload_log.txt' ist auch eine Datei der Messung "
                                  "'M1_Kamera_pe_overload' und bliebe beim Umbenennen zurück; bitte zuerst die "
                                  "Messung 'M1_Kamera_pe_overload' umbenennen.";
  taken = true;
  EXPECT_EQ(list.sMeasNameObstacle("P", 0, "M1_Kamera", "M8_Kamera", taken), staysBehind);
  EXPECT_FALSE(taken);
  EXPECT_FALSE(list.bRenameMeas("P", 0, "M1_Kamera", "M8_Kamera"));
  EXPECT_EQ(list.rsGetLastErrTxt(), staysBehind);
  EXPECT_EQ(folderBytes(p), before);
  ASSERT_TRUE(list.bRenameMeas("P", 2, "M1_Kamera_pe_overload", "M7_Plan")) << list.rsGetLastErrTxt();
  ASSERT_TRUE(list.bRenameMeas("P", 0, "M1_Kamera", "M8_Kamera")) << list.rsGetLastErrTxt();
  want = renamed(renamed(before, "M1_Kamera", "M8_Kamera"), "M1_merged", "M8_merged");
  want["project.prj"] = with(with(text, "Filename=M1_Kamera\r\n", "Filename=M8_Kamera\r\n"),
                             "Filename=M1_Kamera_pe_overload\r\n", "Filename=M7_Plan\r\n");
  EXPECT_EQ(folderBytes(p), want);
  EXPECT_EQ(read(p / "M8_Kamera_pe_overload_log.txt"), bytesOf(overload));
  // Its delete leaves that log, which is not its alone, and removes the rest.
  p = setUp();
  ASSERT_TRUE(list.bListMeasRemoval("P", 0, "M1_Kamera", removal));
  EXPECT_EQ(std::count(removal.svFiles.begin(), removal.svFiles.end(), overload), 0);
  ASSERT_TRUE(list.bDeleteMeas("P", 0, "M1_Kamera", &removal)) << list.rsGetLastErrTxt();
  EXPECT_EQ(read(p / overload), bytesOf(overload));
  EXPECT_FALSE(fs::exists(p / "M1_Kamera.qvr"));

  // The shorter name as the new one: "M5" + "_pe_overload_log.txt" is the log of "M5_pe_overload".
  p = setUp();
  ASSERT_TRUE(list.bRenameMeas("P", 2, "M1_Kamera_pe_overload", "M5_pe_overload")) << list.rsGetLastErrTxt();
  const TFolder kept = folderBytes(p);
  EXPECT_FALSE(list.bRenameMeas("P", 1, "M2_Photometer", "m5"));
  EXPECT_EQ(list.rsGetLastErrTxt(),
            "Die Datei 'm5_pe_overload_log.txt' des neuen Namens wäre auch eine Datei der Messung 'M5_pe_overload'!");
  EXPECT_EQ(folderBytes(p), kept);
}

// Planned entries without a file name are told apart by the move string they are shown by:
// one that took the other's place (another program deleted the entry before it) is not the
// one asked for, and the project is said to have changed.
TEST_F(ProjectFolders, AnEntryWithoutAFileNameIsFoundByItsLabel) {
  const std::string unnamed = with(planned(1), "Filename=M3_Geplant\r\n", "Filename=\r\n");
  project("P", head(3) + camera(0) + unnamed + with(with(planned(2), "Filename=M3_Geplant\r\n", "Filename=\r\n"),
                                                    "DriveMode=4", "DriveMode=2"));
  TMeasureProjectParamR read = readProject("P");
  TMeasureListParamR& entries = read.rGetMeasureListParam();
  const std::string first = entries.rGetEntry(1, false).sGetLabel(), second = entries.rGetEntry(2, false).sGetLabel();
  ASSERT_NE(first, second);
  EXPECT_TRUE(list.bFindMeas("P", 1, "", first)) << list.rsGetLastErrTxt();
  EXPECT_TRUE(list.bFindMeas("P", 2, "", second)) << list.rsGetLastErrTxt();
  EXPECT_FALSE(list.bFindMeas("P", 1, "", second));
  EXPECT_TRUE(list.bProjectChanged());
  EXPECT_EQ(list.rsGetLastErrTxt(), TGetMeasureProjectList::sProjectChangedText((base / "P" / "project.prj").string(), second));
  EXPECT_FALSE(list.bFindMeas("P", 0, "M1_Kamera_x", ""));
  EXPECT_TRUE(list.bProjectChanged());
  EXPECT_TRUE(list.bFindMeas("P", 0, "M1_Kamera"));
  EXPECT_FALSE(list.bProjectChanged());
}

// A project file that names one measurement twice (as the fault above left it): the planned
// entry chosen goes and the finished one keeps its files (deleting the planned node deleted the
// finished measurement and its files); neither is renamed, as their files belong to neither alone.
TEST_F(ProjectFolders, DeleteActsOnTheEntryChosen) {
  std::string finished = photometer(1, "M3_Geplant");
  const std::string text = head(3) + camera(0) + finished + planned(2);
  const fs::path p = project("P", text);
  for (const std::string f : {"M3_Geplant.qvl", "M3_Geplant_log.txt", "M3_Geplant_pe_scandata.dat"}) put(p / f, bytesOf(f));
  TFolder want = folderBytes(p);
  for (int entry : {1, 2}) {
    EXPECT_FALSE(list.bRenameMeas("P", entry, "M3_Geplant", "M4_Geplant"));
    EXPECT_EQ(list.rsGetLastErrTxt(),
              std::string("Der Name 'M3_Geplant' steht in der Projektdatei auch bei der Messung 'M3_Geplant': seine "
                          "Dateien gehören keiner allein."));
    EXPECT_EQ(folderBytes(p), want);
  }
  TGetMeasureProjectList::TRemoval removal;
  ASSERT_TRUE(list.bListMeasRemoval("P", 2, "M3_Geplant", removal));
  EXPECT_EQ(removal.svEntries, std::vector<std::string>{"M3_Geplant"});
  EXPECT_TRUE(removal.svFiles.empty());
  ASSERT_TRUE(list.bDeleteMeas("P", 2, "M3_Geplant", &removal)) << list.rsGetLastErrTxt();
  want["project.prj"] = head(2) + camera(0) + finished;
  EXPECT_EQ(folderBytes(p), want);
}

// Deleting a main measurement removes its entry with its supplement's and all their files, the
// merged result too (the supplement's entry went, its files and the merged result stayed where
// nothing reaches them); later entries move up by one, and every other byte of the project file
// stays. What is removed is what the question named: a file that came since stops it.
TEST_F(ProjectFolders, DeleteRemovesTheMeasurementWithItsSupplementsAndMergedResult) {
  const fs::path p = standard();
  TGetMeasureProjectList::TRemoval removal;
  ASSERT_TRUE(list.bListMeasRemoval("P", 0, "M1_Kamera", removal)) << list.rsGetLastErrTxt();
  EXPECT_EQ(removal.svEntries, (std::vector<std::string>{"M1_Kamera", "M1_Ergaenzung"}));
  EXPECT_EQ(removal.svFiles,
            (std::vector<std::string>{"M1_Kamera.qvr", "M1_Kamera.qvl", "M1_Kamera_LOG.TXT", "M1_Kamera_pe_scandata.dat",
                                      "M1_Kamera_camera_scandata.dat", "M1_merged.qvr", "M1_Ergaenzung.qvr",
                                      "M1_Ergaenzung_log.txt"}));

  // Asked about, then a file of it came: nothing goes.
  put(p / "M1_Ergaenzung_cam_overload_log.txt", "late");
  TFolder want = folderBytes(p);
  EXPECT_FALSE(list.bDeleteMeas("P", 0, "M1_Kamera", &removal));
  EXPECT_EQ(list.rsGetLastErrTxt(),
            "Die Messung hat sich geändert, seit nach dem Löschen gefragt wurde; es wurde nichts gelöscht.");
  EXPECT_EQ(folderBytes(p), want);
  fs::remove(p / "M1_Ergaenzung_cam_overload_log.txt");

  ASSERT_TRUE(list.bDeleteMeas("P", 0, "M1_Kamera", &removal)) << list.rsGetLastErrTxt();
  want = standardFolder(head(2) + photometer(0) + planned(1));
  for (const std::string& f : removal.svFiles) want.erase(f);
  EXPECT_EQ(folderBytes(p), want);  // nothing put aside is left either
  EXPECT_EQ(readProject("P").rGetMeasureListParam().iGetListLength(true), 2);

  // The last entry, planned: no file, nothing renamed.
  ASSERT_TRUE(list.bDeleteMeas("P", 1, "M3_Geplant")) << list.rsGetLastErrTxt();
  want["project.prj"] = head(1) + photometer(0);
  EXPECT_EQ(folderBytes(p), want);
}

// A measurement whose names are as long as the file system takes is deleted with all its files
// (they were put aside under longer hidden names, which the file system refused, so it could
// not be deleted at all).
TEST_F(ProjectFolders, DeletingAMeasurementOfLongNamesRemovesIt) {
  const std::string longName = "M1_" + std::string(222, 'L');  // "<name>_camera_scandata.dat" is 245 bytes
  const std::string text = head(2) + with(camera(0), "Filename=M1_Ergaenzung", "Filename=" + longName) + planned(1);
  const fs::path p = project("P", text);
  for (const std::string& f : {std::string("M1_Kamera.qvr"), std::string("M1_merged.qvr"), longName + ".qvr",
                               longName + "_camera_scandata.dat"})
    put(p / f, bytesOf(f));
  ASSERT_TRUE(list.bDeleteMeas("P", 0, "M1_Kamera")) << list.rsGetLastErrTxt();
  EXPECT_EQ(folderBytes(p), (TFolder{{"project.prj", head(1) + planned(0)}}));
}

// A run killed while it deletes, after it found the files removable and before it replaced
// the project file, leaves the measurement whole: the project file and every file as they were
// once a later run swept the folder (the files stayed under hidden names no run ever looked
// at, and the measurement had none).
TEST_F(ProjectFolders, ADeleteKilledBeforeTheProjectFileLeavesTheMeasurementWhole) {
  const fs::path p = standard();
  qvtest::TRunningChild killed([] {
    const TMovedObserverGuard die([] { qvtest::killSelf(); });
    TGetMeasureProjectList own;
    own.bDeleteMeas("P", 0, "M1_Kamera");
  });
  const qvtest::ChildEnd end = killed.end();
  EXPECT_TRUE(end.signaled) << end.describe();
  qv::iRemoveDeadScratchFiles(p.string());
  EXPECT_EQ(folderBytes(p), standardFolder(standardText()));
}

// The operating system refuses one move (a name too long for the file system): the files
// moved before it go back, the project file stays.
TEST_F(ProjectFolders, RenameMeasurementRollsBackAFailedMove) {
  const fs::path p = standard();
  const TFolder before = folderBytes(p);
  const std::string longName(240, 'L');  // "<name>.qvl" fits, "<name>_pe_scandata.dat" does not
  EXPECT_FALSE(list.bRenameMeas("P", 1, "M2_Photometer", longName));
  // The system's reason, in the screen's language.
  EXPECT_EQ(list.rsGetLastErrTxt(), "'" + (p / "M2_Photometer_pe_scandata.dat").string() + "' kann nicht in '" +
                                        longName +
                                        "_pe_scandata.dat' umbenannt werden: Der Dateiname ist zu lang\nDie Dateien der "
                                        "Messung tragen wieder ihre alten Namen.");
  EXPECT_EQ(folderBytes(p), before);
}

TEST_F(ProjectFolders, FolderRefusals) {
  const fs::path p = standard();
  const TFolder before = folderBytes(p);
  EXPECT_FALSE(list.bRenameMeas("p", 0, "M1_Kamera", "N1_x"));
  EXPECT_EQ(list.rsGetLastErrTxt(),
            "Projektverzeichnis oder Projektdatei nicht gefunden! '" + (base / "p" / "project.prj").string() + "'");
  for (const char* bad : {"../N1", "N.1", "", "a b"}) {
    EXPECT_FALSE(list.bRenameMeas("P", 1, "M2_Photometer", bad)) << bad;
    EXPECT_EQ(list.rsGetLastErrTxt(), std::string("Ungültiger Dateiname (") + bad + ")");
  }
  fs::remove(p / "M2_Photometer.qvl");
  fs::create_directories(p / "M2_Photometer.qvl" / "inner");  // a folder in a file's place
  const TFolder withFolder = folderBytes(p);
  EXPECT_FALSE(list.bDeleteMeas("P", 1, "M2_Photometer"));
  EXPECT_EQ(list.rsGetLastErrTxt(), "Projektverzeichnis enthält Unterordner! '" + (p / "M2_Photometer.qvl").string() + "'");
  EXPECT_TRUE(fs::exists(p / "M2_Photometer.qvl" / "inner"));
  EXPECT_EQ(folderBytes(p).size(), before.size());
}

// A project file whose entry names a file outside the project (an absolute path, a path
// into another folder) is refused when read, naming the file, and no file moves: neither the
// outside files into the project nor anything else.
TEST_F(ProjectFolders, RenameMeasurementNeverReachesOutsideTheProject) {
  const fs::path outside = qvtest::testDir() / "some" / "dir";
  put(outside / "Thesis.qvr", "thesis");
  put(outside / "Thesis.qvl", "lid");
  put(base / "Thesis.qvr", "beside");
  for (const std::string& name : {(outside / "Thesis").string(), std::string("../Thesis")}) {
    SCOPED_TRACE(name);
    const fs::path p = project("P", head(2) + camera(0) + with(photometer(1), "M2_Photometer", name));
    put(p / "M1_Kamera.qvr", "m1");
    const TFolder before = folderBytes(p);
    const std::string why = "Datei '" + (p / "project.prj").string() +
                            "': Sektion 'MeasureProject/MeasureList/Measure1': Ungültiger Dateiname (" + name + ")";
    expectError([&] { readProject("P"); }, 0x5100000, why);
    expectError([&] { list.bRenameMeas("P", 1, name, "N1"); }, 0x5100000, why);
    expectError([&] { list.bDeleteMeas("P", 1, name); }, 0x5100000, why);
    EXPECT_EQ(folderBytes(p), before);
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
  expectError([&] { list.bRenameMeas("P", 0, "M1", "N1"); }, 0x5100000, text);
  expectError([&] { list.bDeleteMeas("P", 0, "M1"); }, 0x5100000, text);
  TLanguage::setDeutsch();
  EXPECT_TRUE(fs::exists(p / "M1.qvr"));
}

// Program A (a child process) renames or deletes M2_Photometer and is held once its files
// moved (renamed) or were found removable (deleted), before it writes project.prj. The moment
// is made by pipes, not by time; A goes on when the other waits for it, or after the other.
class TwoPrograms {
 public:
  TwoPrograms(bool aDeletes) {
    EXPECT_EQ(::pipe(_moved), 0);
    EXPECT_EQ(::pipe(_go), 0);
    EXPECT_EQ(::pipe(_result), 0);
    _a = std::make_unique<qvtest::TRunningChild>([this, aDeletes] {
      ::close(_moved[0]);
      ::close(_go[1]);
      ::close(_result[0]);
      const TMovedObserverGuard hold([&] {
        char c = 'm';
        if (::write(_moved[1], &c, 1) != 1 || ::read(_go[0], &c, 1) != 1) ::_exit(3);
      });
      TGetMeasureProjectList own;
      const bool done =
          aDeletes ? own.bDeleteMeas("P", 1, "M2_Photometer") : own.bRenameMeas("P", 1, "M2_Photometer", "M2_A2");
      const std::string said = (done ? "1" : "0") + own.rsGetLastErrTxt();
      if (::write(_result[1], said.data(), said.size()) != ssize_t(said.size())) ::_exit(4);
    });
    ::close(_moved[1]);
    ::close(_go[0]);
    ::close(_result[1]);
    char c = 0;
    EXPECT_EQ(::read(_moved[0], &c, 1), 1);  // A holds
    goFd() = _go[1];
  }
  ~TwoPrograms() {
    for (int fd : {_moved[0], _go[1], _result[0]}) ::close(fd);
  }
  // Runs the other's operation; a wait of it for A lets A go on.
  void vMeanwhile(const std::function<void()>& other) {
    const qv::TFolderLockWaitObserverGuard observer(&letAGoOn);
    other();
  }
  // Lets A go on (when nothing did) and gives what A said: "1" or "0" and its failure text.
  std::string sEnd() {
    letAGoOn("");
    std::string said;
    char buf[512];
    for (ssize_t n; (n = ::read(_result[0], buf, sizeof buf)) > 0;) said.append(buf, size_t(n));
    const qvtest::ChildEnd end = _a->end();
    EXPECT_TRUE(end.exited && end.exitCode == 0) << end.describe();
    EXPECT_FALSE(said.empty());
    return said;
  }

 private:
  static int& goFd() {
    static int fd = -1;
    return fd;
  }
  static void letAGoOn(const std::string&) {
    if (const int fd = std::exchange(goFd(), -1); fd >= 0) {
      EXPECT_EQ(::write(fd, "g", 1), 1);
    }
  }
  int _moved[2] = {-1, -1}, _go[2] = {-1, -1}, _result[2] = {-1, -1};
  std::unique_ptr<qvtest::TRunningChild> _a;
};

// Another program of this system changes the project while A is held: it waits for A, then
// changes the project as A left it. Both changes stay; on the measurement A acts on, the
// other finds it gone or renamed and does nothing. (Each read the project when it began: the
// later replacement was refused and A put its files back, while the other wrote a name for
// M2_Photometer whose files A had moved away, so the project named files that were not there.)
TEST_F(ProjectFolders, TwoProgramsChangingOneProjectTakeTurns) {
  const std::string text = standardText();
  for (const bool aDeletes : {false, true}) {
    for (const bool sameMeasurement : {false, true}) {
      SCOPED_TRACE(std::string(aDeletes ? "A deletes" : "A renames") + (sameMeasurement ? ", the same" : ", another"));
      fs::remove_all(base);
      const fs::path p = standard();
      TwoPrograms programs(aDeletes);
      EXPECT_EQ(fs::exists(p / "M2_Photometer.qvl"), aDeletes);  // renamed, or still there
      bool otherDone = false;
      programs.vMeanwhile([&] {
        otherDone = sameMeasurement ? list.bRenameMeas("P", 1, "M2_Photometer", "M2_B")
                                    : list.bRenameMeas("P", 0, "M1_Kamera", "M8_Kamera");
      });
      const std::string said = programs.sEnd();
      EXPECT_EQ(said, "1");
      EXPECT_EQ(otherDone, !sameMeasurement) << list.rsGetLastErrTxt();
      if (sameMeasurement) {
        EXPECT_EQ(list.rsGetLastErrTxt(),
                  TGetMeasureProjectList::sProjectChangedText((p / "project.prj").string(), "M2_Photometer"));
        EXPECT_TRUE(list.bProjectChanged());
      }
      std::string prj = aDeletes ? head(2) + camera(0) + planned(1)
                                 : with(text, "Filename=M2_Photometer\r\n", "Filename=M2_A2\r\n");
      if (!sameMeasurement) prj = with(prj, "Filename=M1_Kamera\r\n", "Filename=M8_Kamera\r\n");
      TFolder want = standardFolder(prj);
      if (!sameMeasurement) want = renamed(renamed(want, "M1_Kamera", "M8_Kamera"), "M1_merged", "M8_merged");
      if (aDeletes)
        for (const std::string f : {"M2_Photometer.qvl", "M2_Photometer_log.txt", "M2_Photometer_pe_scandata.dat"})
          want.erase(f);
      else
        want = renamed(want, "M2_Photometer", "M2_A2");
      EXPECT_EQ(folderBytes(p), want);
    }
  }
}

// A program that takes no lock (the measuring program) writes project.prj while A is held:
// A's write is refused, naming the file, its files go back, and their write stays.
TEST_F(ProjectFolders, AProjectFileChangedMeanwhileRefusesTheChange) {
  for (const bool aDeletes : {false, true}) {
    SCOPED_TRACE(aDeletes ? "A deletes" : "A renames");
    fs::remove_all(base);
    const fs::path p = standard();
    const std::string prjPath = (p / "project.prj").string();
    TwoPrograms programs(aDeletes);
    const std::string theirs = with(standardText(), "Filename=M3_Geplant\r\n", "Filename=M3_Messung\r\n");
    put(p / "project.prj", theirs);
    const std::string said = programs.sEnd();
    ASSERT_FALSE(said.empty());
    EXPECT_EQ(said[0], '0') << said;
    EXPECT_NE(said.find(prjPath), std::string::npos) << said;
    EXPECT_NE(said.find(aDeletes ? "Es wurde nichts gelöscht." : "Die Dateien der Messung tragen wieder ihre alten Namen."),
              std::string::npos)
        << said;
    EXPECT_EQ(folderBytes(p), standardFolder(theirs));
  }
}

// The text of a project file changed in place: every byte of every line the change does not
// touch stays (blanks around and behind values, comments, blank lines, a section's remark,
// the encoding and the line ends); names compare as the reader compares them.
TEST(ProjectFileText, AChangeKeepsEveryOtherByte) {
  const std::string lf = "; c\n[A]\nKey = v  \n[a/Sub] ; remark\nx=1\n\n[A10]\nKey=ten\n[A]\nKey=later\n";
  struct Case {
    const char* what;
    std::string text;
    std::function<bool(TProjectFileText&)> edit;
    std::string want;
  };
  const Case cases[] = {
      {"a value, blanks around it kept", lf, [](TProjectFileText& t) { return t.bSetValue("a", "KEY", "w"); },
       "; c\n[A]\nKey = w  \n[a/Sub] ; remark\nx=1\n\n[A10]\nKey=ten\n[A]\nKey=later\n"},
      {"an empty value", "[S]\r\nFilename=\r\nx=1\r\n", [](TProjectFileText& t) { return t.bSetValue("S", "Filename", "N"); },
       "[S]\r\nFilename=N\r\nx=1\r\n"},
      {"a missing key", lf, [](TProjectFileText& t) { return !t.bSetValue("A", "None", "w"); }, lf},
      {"a missing section", lf, [](TProjectFileText& t) { return !t.bSetValue("B", "Key", "w"); }, lf},
      {"a section and those below it", lf, [](TProjectFileText& t) { t.vDeleteSections("A"); return true; },
       "; c\n[A10]\nKey=ten\n"},
      {"renamed with those below", lf, [](TProjectFileText& t) { t.vRenameSections("a", "B"); return true; },
       "; c\n[B]\nKey = v  \n[B/Sub] ; remark\nx=1\n\n[A10]\nKey=ten\n[B]\nKey=later\n"},
      {"an umlaut into Windows-1252", "[S]\r\nK=\xE4\r\n",
       [](TProjectFileText& t) { return t.bSetValue("S", "K", "\xC3\xB6"); }, "[S]\r\nK=\xF6\r\n"},
      {"a name Windows-1252 cannot hold: the file becomes UTF-8", "[S]\r\nK=x\r\nL=\xE4\r\n",
       [](TProjectFileText& t) { return t.bSetValue("S", "K", "\xC5\x81\xC3\xB3" "d\xC5\xBA"); },
       "\xEF\xBB\xBF[S]\r\nK=\xC5\x81\xC3\xB3" "d\xC5\xBA\r\nL=\xC3\xA4\r\n"},
      {"UTF-8 with its mark", "\xEF\xBB\xBF[S]\nK=\xC3\xA4\n",
       [](TProjectFileText& t) { return t.bSetValue("S", "K", "\xC3\xBC"); }, "\xEF\xBB\xBF[S]\nK=\xC3\xBC\n"},
      {"a last line without its end", "[S]\nK=x", [](TProjectFileText& t) { return t.bSetValue("S", "K", "y"); },
       "[S]\nK=y"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TProjectFileText t(c.text);
    EXPECT_TRUE(c.edit(t));
    EXPECT_EQ(t.sBytes(), c.want);
  }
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
  EXPECT_EQ(list.rsGetLastErrTxt(), "Projektverzeichnis enth\xC3\xA4lt Unterordner! '" + (p / "sub").string() + "'");
  EXPECT_TRUE(fs::exists(p / "M1_Kamera.qvr"));
  EXPECT_TRUE(fs::exists(outside / "keep.txt"));
  fs::remove(p / "sub");
  fs::create_directories(p / "folder");
  EXPECT_FALSE(list.bDeletePrj("P"));
  EXPECT_TRUE(fs::exists(p / "M1_Kamera.qvr"));
  fs::remove(p / "folder");

  ASSERT_TRUE(list.bDeletePrj("P")) << list.rsGetLastErrTxt();
  EXPECT_FALSE(fs::exists(p));
  EXPECT_TRUE(fs::exists(outside / "keep.txt"));
  EXPECT_FALSE(list.bDeletePrj("P"));
  EXPECT_EQ(list.rsGetLastErrTxt(),
            "Projektverzeichnis oder Projektdatei nicht gefunden! '" + (p / "project.prj").string() + "'");
}

// A project is renamed to a name no folder entry of the base directory has, also in other
// letter case or with blanks behind it, which a Windows file system holds for the same name
// (such a name was taken); only the project itself may change its letter case.
TEST_F(ProjectFolders, RenameProject) {
  standard();
  project("Q", "");
  project("Ärger", "");
  put(base / "notes", "a file");
  const struct {
    const char* name;
    const char* taken;  // the entry named, else null: renamed
  } cases[] = {{"Q", "Q"}, {"q", "Q"}, {"Q ", "Q"}, {"q  ", "Q"}, {"ärger", "Ärger"}, {"ÄRGER ", "Ärger"},
               {"NOTES", "notes"}, {"P ", "P"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(list.bRenamePrj("P", c.name));
    EXPECT_EQ(list.rsGetLastErrTxt(), "Die Zieldatei existiert bereits! '" + (base / c.taken).string() + "'");
    EXPECT_EQ(list.sProjectNameTaken(c.name, "P"), (base / c.taken).string());
  }
  EXPECT_EQ(list.sProjectNameTaken("P", "P"), (base / "P").string());  // its own name: taken
  EXPECT_FALSE(list.bRenamePrj("P", "../Out"));
  EXPECT_FALSE(fs::exists(qvtest::testDir() / "Out"));
  EXPECT_FALSE(list.bRenamePrj("p", "R"));
  EXPECT_EQ(list.rsGetLastErrTxt(),
            "Projektverzeichnis oder Projektdatei nicht gefunden! '" + (base / "p" / "project.prj").string() + "'");
  ASSERT_TRUE(list.bRenamePrj("P", "p")) << list.rsGetLastErrTxt();
  ASSERT_TRUE(list.bRenamePrj("p", "R")) << list.rsGetLastErrTxt();
  EXPECT_TRUE(fs::exists(base / "R" / "M1_Kamera.qvr"));
}

// A project renamed while another program renames a measurement in it (held after moving its
// files): the project's rename waits, and the measurement's rename ends as it began, in the
// folder it read. (The folder moved away beneath it: its project file could not be replaced
// nor its files put back, and the project named files that were not there.)
TEST_F(ProjectFolders, RenamingAProjectWaitsForAChangeInIt) {
  standard();
  TwoPrograms programs(false);
  bool renamed = false;
  programs.vMeanwhile([&] { renamed = list.bRenamePrj("P", "R"); });
  EXPECT_EQ(programs.sEnd(), "1");
  EXPECT_TRUE(renamed) << list.rsGetLastErrTxt();
  EXPECT_FALSE(fs::exists(base / "P"));
  TFolder want = ::renamed(standardFolder(with(standardText(), "Filename=M2_Photometer\r\n", "Filename=M2_A2\r\n")),
                           "M2_Photometer", "M2_A2");
  EXPECT_EQ(folderBytes(base / "R"), want);
}

// A project deleted while another program renames a measurement in it: the deletion waits
// for the rename, which ends as it began, and then deletes the project as the rename left it.
// (It took no lock: it deleted the files beneath the rename, which then could neither write
// the project file nor put its files back, and ended naming every file it had lost.)
TEST_F(ProjectFolders, DeletingAProjectWaitsForAChangeInIt) {
  standard();
  TwoPrograms programs(false);
  bool deleted = false;
  programs.vMeanwhile([&] { deleted = list.bDeletePrj("P"); });
  EXPECT_EQ(programs.sEnd(), "1");
  EXPECT_TRUE(deleted) << list.rsGetLastErrTxt();
  EXPECT_FALSE(fs::exists(base / "P"));
}

}  // namespace
