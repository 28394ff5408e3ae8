// The project file read into its records: entries, supplements, flat indices, merged
// names, movement and type records.
#include <gtest/gtest.h>

#include "ProjectFixture.h"
#include "QVMemIniFile.h"
#include "QvTestSupport.h"
#include "TMeasureProjectName.h"
#include "TMeasureProjectParamR.h"

using projecttest::ProjectFixture;
using qvtest::expectError;

namespace {

// Entries A (two supplements), B (none), C (one supplement, merged).
const char* kProject =
    "[MeasureProject/Common/Allgemein]\nMesslabor=Lab 1\n"
    "[MeasureProject/Common/LampSet]\nCount=1\n"
    "[MeasureProject/Common/LampSet/Lamp0]\nType=T5\nNumber=7\nPower=28\nLuminousFlux=2600\n"
    "[MeasureProject/MeasureList]\nCount=3\n"
    "[MeasureProject/MeasureList/Measure0]\nMeasureReady=1\nMeasureSelected=1\nFilename=A_cap_2_500x2_500\n"
    "SupplementNumber=2\n"
    "[MeasureProject/MeasureList/Measure0/MoveParam]\nDriveMode=4\nDeltaPhi=5\n"
    "[MeasureProject/MeasureList/Measure0/MeasureType]\nType=1\nHDRActive=1\n"
    "[MeasureProject/MeasureList/Measure0/Supplement0/Measure]\nFilename=A_sup0\n"
    "[MeasureProject/MeasureList/Measure0/Supplement0/Measure/MeasureType]\nSaveRays=0\n"
    "[MeasureProject/MeasureList/Measure0/Supplement1/Measure]\nFilename=\n"
    "[MeasureProject/MeasureList/Measure1]\nFilename=B\n"
    "[MeasureProject/MeasureList/Measure2]\nFilename=C_x\nSupplementNumber=1\nMeasureSelected=1\n"
    "[MeasureProject/MeasureList/Measure2/Supplement0/Measure]\nFilename=C_sup\nSupplementMerged=1\n"
    "MeasureReady=1\n";

class ProjectRecords : public ProjectFixture {
 protected:
  TMeasureProjectParamR read(const std::string& text) {
    QVMemIniFile ini;
    ini.vReadFromString(text);
    TMeasureProjectParamR p(name);
    p.vReadIni(&ini, nullptr, nullptr);
    return p;
  }
  TMeasureProjectName name;
};

TEST_F(ProjectRecords, ReadsEntriesSupplementsAndFlatIndices) {
  TMeasureProjectParamR p = read(kProject);
  TMeasureListParamR& list = p.rGetMeasureListParam();
  EXPECT_EQ(list.iGetListLength(false), 3);
  EXPECT_EQ(list.iGetListLength(true), 6);
  EXPECT_EQ(list.iGetSelectedMeasureCount(), 2);
  EXPECT_TRUE(list.bResultsAvailable());
  const struct {
    int index;
    const char* filename;
    int parent;
  } flat[] = {{0, "A_cap_2_500x2_500", 0}, {1, "A_sup0", 0}, {2, "", 0}, {3, "B", 3}, {4, "C_x", 4}, {5, "C_sup", 4}};
  for (const auto& k : flat) {
    int parent = -1;
    EXPECT_EQ(list.rGetEntry(k.index, true, &parent).srGetFilename(0), k.filename) << k.index;
    EXPECT_EQ(parent, k.parent) << k.index;
  }
  EXPECT_EQ(list.rGetEntry(1, false).srGetFilename(0), "B");
  // The range said is that of the valid indexes (it named one beyond them).
  expectError([&] { list.rGetEntry(6, true); }, 0x5100000, "Index (6) außerhalb des Bereichs (0 ... 5)");
  expectError([&] { list.rGetEntry(-1, false); }, 0x5100000, "Index (-1) außerhalb des Bereichs (0 ... 2)");
  TMeasureListParamR empty;
  expectError([&] { empty.rGetEntry(0, true); }, 0x5100000, "Index (0) außerhalb des Bereichs: die Liste ist leer");

  // A place names an entry only together with its names: "Filename" always, the label it is
  // shown by where given (an entry without a file name is shown by its move string).
  const std::string moveLabel = list.rGetEntry(2, true).sGetLabel();
  EXPECT_EQ(moveLabel, "cap_2_500x2_500");
  const struct {
    TMeasureEntryRef ref;
    int flat;  // of the entry found; -1 none
  } refs[] = {
      {{0, -1, "A_cap_2_500x2_500", "A_cap_2_500x2_500"}, 0},
      {{0, 0, "A_sup0", "A_sup0"}, 1},
      {{0, 1, "", moveLabel}, 2},
      {{0, 1, "", ""}, 2},
      {{2, 0, "C_sup", "C_sup"}, 5},
      {{2, -1, "C_x", ""}, 4},
      {{1, -1, "C_x", "C_x"}, -1},           // another entry at that place
      {{0, 0, "A_sup1", "A_sup1"}, -1},
      {{0, 1, "", "seg_1_000x1_000"}, -1},    // another entry without a file name
      {{0, 2, "", ""}, -1},                   // no such supplement
      {{3, -1, "D", "D"}, -1},
      {{-1, -1, "", ""}, -1},
  };
  for (const auto& r : refs) {
    SCOPED_TRACE(r.ref.sFilename + " / " + r.ref.sLabel + " at " + std::to_string(r.ref.iMain));
    TMeasureParamR* e = list.pGetEntry(r.ref);
    EXPECT_EQ(e, r.flat < 0 ? nullptr : &list.rGetEntry(r.flat, true));
  }

  TMeasureParamR& a = list.rGetEntry(0, false);
  EXPECT_TRUE(a.rGetSupplementList()[0]->bIsSupplementMeasure());
  EXPECT_FALSE(a.rGetSupplementList()[0]->rGetMeasureTypeParam().bGetSaveRays());
  EXPECT_FALSE(a.bExistsMergedMeasure());
  EXPECT_TRUE(list.rGetEntry(2, false).bExistsMergedMeasure());
  std::string merged;
  a.vGetMergedFilename(merged);
  EXPECT_EQ(merged, "A_merged");
  expectError([&] { list.rGetEntry(1, false).vGetMergedFilename(merged); }, 0x5100000,
              "Name der Basis-Strahlendatei ungültig");
  // Movement: DeltaPhi2 follows DeltaPhi; the caption and the file-name stem.
  TMoveParamR& m = a.rGetMoveParam();
  EXPECT_EQ(m.dGetDeltaPhi2(), 5);
  EXPECT_TRUE(m.bIsCapMode());
  std::string s;
  m.vGetMoveString(s);
  EXPECT_EQ(s, "Polkappe, Theta (0.0; 2.50; 360.0), Phi (0.0; 5.00; 180.0)");
  m.vGetFilenameMoveString(s, 0);
  EXPECT_EQ(s, "cap_2_500x5_000");
  expectError([&] { m.vGetFilenameMoveString(s, 1); }, 0x5100000, "Die zweite LVK ist nicht aktiv");
  // Type: B has no MeasureType section and takes the record's own values, not A's (a photometer
  // with HDR: A's type carried over to every entry after it that lacked a key); so do the
  // supplements.
  for (int flat : {3, 1, 2}) {
    const TMeasureTypeParamR& type = list.rGetEntry(flat, true).rGetMeasureTypeParam();
    EXPECT_EQ(type.eGetMeasureType(), GML_MEASURE_CAMERA) << flat;
    EXPECT_FALSE(type.bGetHDRActive()) << flat;
    EXPECT_EQ(type.bGetSaveRays(), flat != 1) << flat;
  }
  EXPECT_FALSE(list.rGetEntry(1, false).bIsMeasureSelected());  // the key is absent
  EXPECT_TRUE(TMeasureParamR().bIsMeasureSelected());
  // Information and lamps of the project.
  EXPECT_EQ(p.rGetInfoParam().rGetLampSetParam().dGetLuminousFlux(), 2600);
}

// A measurement name read from the file is one plain file name of the project folder; a name
// with an extension or a folder in it (which renaming would join to the project folder and
// so reach outside it) refuses the whole project, naming the entry and the name.
TEST_F(ProjectRecords, EntryRefusals) {
  const std::string list = "[MeasureProject/MeasureList]\nCount=1\n[MeasureProject/MeasureList/Measure0]\n";
  for (const char* bad : {"M1.qvr", "/some/dir/Thesis", "sub/M1", "C:\\Mess\\M1", "..\\M1"}) {
    const std::string entry = std::string("Filename=") + bad + "\n";
    expectError([&] { read(list + entry); }, 0x5100000,
                std::string("Sektion 'MeasureProject/MeasureList/Measure0': Ungültiger Dateiname (") + bad + ")");
    expectError(
        [&] {
          read(list + "Filename=M1_a\nSupplementNumber=1\n[MeasureProject/MeasureList/Measure0/Supplement0/Measure]\n" +
               entry);
        },
        0x5100000,
        std::string("Sektion 'MeasureProject/MeasureList/Measure0/Supplement0/Measure': Ungültiger Dateiname (") + bad +
            ")");
  }
  expectError(
      [&] {
        read(list + "Filename=M1_a\nSupplementNumber=1\n[MeasureProject/MeasureList/Measure0/Supplement0/Measure]\n"
                    "Filename=S\nSupplementNumber=1\n");
      },
      0x5100000, "Sektion 'MeasureProject/MeasureList/Measure0/Supplement0/Measure': Ergänzungsmessung nicht erlaubt");
  TMeasureProjectParamR p = read("[MeasureProject/MeasureList]\nCount=0\n");
  EXPECT_EQ(p.rGetMeasureListParam().iGetListLength(true), 0);
  EXPECT_FALSE(p.rGetMeasureListParam().bResultsAvailable());
}

// A project file that does not hold what it names is refused, naming the file and what is
// missing, and no list is built from it: cut short, with a garbled section name, empty or no
// ini text at all, a count that is no number or beyond the file. Each showed made-up content:
// a measurement "cap_2_500x2_500" of defaults, another entry's movement under a lost entry's
// place, a project of 0 lm, a lamp of 0 lm, or no measurements at all.
TEST_F(ProjectRecords, DamagedProjectFilesAreRefusedNamingWhatIsMissing) {
  // As the measuring program writes a project: every key, supplements below their entry.
  auto entry = [](const std::string& s, const std::string& name, int supplements) {
    return "[" + s + "]\r\nMeasureReady=1\r\nMeasureSelected=1\r\nSupplementMerged=0\r\nFilename=" + name +
           "\r\nSupplementNumber=" + std::to_string(supplements) + "\r\n\r\n[" + s +
           "/MoveParam]\r\nDriveMode=2\r\nDeltaTheta=2.5\r\nDeltaPhi=15\r\n\r\n[" + s +
           "/MeasureType]\r\nType=0\r\nHDRActive=0\r\nSaveRays=1\r\n\r\n";
  };
  const std::string l = "MeasureProject/MeasureList";
  const std::string whole = "[MeasureProject/Common/Lvk]\r\nLichtstrom=1000\r\n\r\n[" + l + "]\r\nCount=2\r\n\r\n" +
                            entry(l + "/Measure0", "M1_Kamera", 1) +
                            entry(l + "/Measure0/Supplement0/Measure", "M1_Ergaenzung", 0) +
                            entry(l + "/Measure1", "M2_Photometer", 0);
  auto cut = [&](const std::string& after) { return whole.substr(0, whole.find(after) + after.size()); };
  auto replaced = [&](const std::string& from, const std::string& to) {
    std::string t = whole;
    t.replace(t.find(from), from.size(), to);
    return t;
  };
  const std::string missingSupplement = "Sektion '" + l + "/Measure0', Schlüssel 'SupplementNumber' nennt 1 Einträge, "
                                        "aber die Sektion '" + l + "/Measure0/Supplement0/Measure' fehlt";
  const struct {
    const char* what;
    std::string text;
    std::string why;
  } cases[] = {
      {"cut in a section name", cut("[" + l + "/Measure0/Supple"),
       "Sektion '" + l + "', Schlüssel 'Count' nennt 2 Einträge, aber die Sektion '" + l + "/Measure1' fehlt"},
      {"cut after the count", cut("Count=2\r\n"),
       "Sektion '" + l + "', Schlüssel 'Count' nennt 2 Einträge, aber die Sektion '" + l + "/Measure0' fehlt"},
      {"cut before an entry's name", cut("[" + l + "/Measure1]\r\nMeasureReady=1\r\n"),
       "in Sektion '" + l + "/Measure1' fehlt der Schlüssel 'Filename'"},
      {"cut in the last entry's section name", cut("[" + l + "/Measure1"),
       "in Sektion '" + l + "/Measure1' fehlt der Schlüssel 'Filename'"},
      {"a garbled section name", replaced("/Measure0]", "/Measxre0]"),
       "Sektion '" + l + "', Schlüssel 'Count' nennt 2 Einträge, aber die Sektion '" + l + "/Measure0' fehlt"},
      {"a garbled supplement", replaced("/Supplement0/Measure]", "/Supplement0/Measre]"), missingSupplement},
      {"empty", "", "in Sektion '" + l + "' fehlt der Schlüssel 'Count'"},
      {"no ini text", std::string("\x89PNG\r\n\x1A\n\0\0\0\rIHDR", 16), "in Sektion '" + l + "' fehlt der Schlüssel 'Count'"},
      {"a count beyond 32 bits", replaced("Count=2", "Count=99999999999"),
       "Anzahl 99999999999 in Sektion '" + l + "', Schlüssel 'Count' ist zu groß (höchstens 11)"},
      {"a count beyond the file", replaced("Count=2", "Count=12"),
       "Anzahl 12 in Sektion '" + l + "', Schlüssel 'Count' ist zu groß (höchstens 11)"},
      {"a count of no number", replaced("Count=2", "Count=zwei"),
       "Sektion '" + l + "', Schlüssel 'Count' ist keine Anzahl ('zwei')"},
      {"a negative count", replaced("Count=2", "Count=-1"),
       "Sektion '" + l + "', Schlüssel 'Count' ist keine Anzahl ('-1')"},
      {"a supplement number of no number", replaced("SupplementNumber=1", "SupplementNumber=1x"),
       "Sektion '" + l + "/Measure0', Schlüssel 'SupplementNumber' ist keine Anzahl ('1x')"},
      {"a lamp count beyond the lamps",
       "[MeasureProject/Common/LampSet]\r\nCount=2\r\n\r\n[MeasureProject/Common/LampSet/Lamp0]\r\nType=T5\r\n"
       "LuminousFlux=2600\r\n\r\n" + whole,
       "Sektion 'MeasureProject/Common/LampSet', Schlüssel 'Count' nennt 2 Einträge, aber die Sektion "
       "'MeasureProject/Common/LampSet/Lamp1' fehlt"},
  };
  const std::string file = (base / "project.prj").string();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    put(file, c.text);
    QVStdIniFile ini{TIniFilename(file)};
    TMeasureProjectParamR p(name);
    expectError([&] { p.vReadIni(&ini, nullptr, nullptr); }, 0x5100000, "Datei '" + file + "': " + c.why);
    EXPECT_EQ(p.rGetMeasureListParam().iGetListLength(true), 0);
  }
  // The whole file reads, with every value of its own.
  put(file, whole);
  QVStdIniFile ini{TIniFilename(file)};
  TMeasureProjectParamR p(name);
  p.vReadIni(&ini, nullptr, nullptr);
  TMeasureListParamR& list = p.rGetMeasureListParam();
  ASSERT_EQ(list.iGetListLength(true), 3);
  EXPECT_EQ(list.rGetEntry(2, true).srGetFilename(0), "M2_Photometer");
  EXPECT_EQ(list.rGetEntry(1, true).srGetFilename(0), "M1_Ergaenzung");
}

// A count of the project file is checked before anything is built for it: beyond what the
// file holds (each entry has a section of its own) or beyond any real list, it is an error
// naming the file and the key, at once (a 48-byte file used to take gigabytes; a lamp count
// of ten million built ten million lamps).
TEST_F(ProjectRecords, CountsBeyondWhatTheFileHoldsAreRefusedAtOnce) {
  std::string manyLamps = "[MeasureProject/Common/LampSet]\nCount=1001\n";
  for (int i = 0; i < 1001; ++i) manyLamps += "[MeasureProject/Common/LampSet/Lamp" + std::to_string(i) + "]\n";
  struct Case {
    const char* name;
    std::string text;
    const char* section;
    const char* key;
    long long count, most;
  };
  const Case cases[] = {
      {"measurements", "[MeasureProject/MeasureList]\nCount=2147483647\n", "MeasureProject/MeasureList", "Count",
       2147483647, 1},
      {"supplements",
       "[MeasureProject/MeasureList]\nCount=1\n[MeasureProject/MeasureList/Measure0]\nSupplementNumber=5\n",
       "MeasureProject/MeasureList/Measure0", "SupplementNumber", 5, 2},
      {"lamps", "[MeasureProject/Common/LampSet]\nCount=10000000\n", "MeasureProject/Common/LampSet", "Count",
       10000000, 1},
      {"more lamps than any lamp set", manyLamps, "MeasureProject/Common/LampSet", "Count", 1001, 1000},
  };
  const std::string file = (base / "project.prj").string();
  TLanguage::setEnglisch();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    put(file, c.text);
    QVMemIniFile ini(file);
    TMeasureProjectParamR p(name);
    expectError([&] { p.vReadIni(&ini, nullptr, nullptr); }, 0x5100000,
                "File '" + file + "': Count " + std::to_string(c.count) + " in section '" + c.section + "', key '" +
                    c.key + "' is too large (at most " + std::to_string(c.most) + ")");
  }
  TLanguage::setDeutsch();
}

// Every count alone fits the file, but 60 entries of 60 supplements each would build 3,660
// records from 61 sections (200 x 200 took 40,200 records, 20 s and 475 MB from 15 KB): the
// whole list is checked against the file before any of it is built.
TEST_F(ProjectRecords, AllSupplementsTogetherAreBoundedByTheFile) {
  std::string text = "[MeasureProject/MeasureList]\nCount=60\n";
  for (int i = 0; i < 60; ++i)
    text += "[MeasureProject/MeasureList/Measure" + std::to_string(i) + "]\nSupplementNumber=60\n";
  const std::string file = (base / "project.prj").string();
  put(file, text);
  QVMemIniFile ini(file);
  TMeasureProjectParamR p(name);
  TLanguage::setEnglisch();
  expectError([&] { p.vReadIni(&ini, nullptr, nullptr); }, 0x5100000,
              "File '" + file +
                  "': 3660 measurements and supplements in section 'MeasureProject/MeasureList', more than the file "
                  "has sections (61)");
  TLanguage::setDeutsch();
  EXPECT_EQ(p.rGetMeasureListParam().iGetListLength(true), 0);

  std::string fitting = "[MeasureProject/MeasureList]\nCount=1\n[MeasureProject/MeasureList/Measure0]\n"
                        "Filename=M1_x\nSupplementNumber=4\n";
  for (int k = 0; k < 4; ++k)
    fitting += "[MeasureProject/MeasureList/Measure0/Supplement" + std::to_string(k) + "/Measure]\nFilename=S\n";
  QVMemIniFile fits;  // 5 records, 6 sections
  fits.vReadFromString(fitting);
  p.vReadIni(&fits, nullptr, nullptr);
  EXPECT_EQ(p.rGetMeasureListParam().iGetListLength(true), 5);
}

TEST_F(ProjectRecords, FileNamesEndAtBlanksAndControlsOnly) {
  TMeasureParamR m;
  const struct {
    std::string in, out;
  } cases[] = {{" \tM1 rest", "M1"}, {"Mess\xC3\xA4ung_\xE2\x82\xAC\x01tail", "Mess\xC3\xA4ung_\xE2\x82\xAC"},
               {std::string(300, 'x'), std::string(259, 'x')}, {"", ""}};
  for (const auto& k : cases) {
    m.vSetFilename(k.in.c_str(), 0);
    EXPECT_EQ(m.srGetFilename(0), k.out);
  }
  m.vSetFilename("Two", 1);
  EXPECT_EQ(m.srGetFilename(1), "Two");
  EXPECT_EQ(m.srGetFilename(0), "");
}

TEST_F(ProjectRecords, SupplementsInsertAndCopyDeeply) {
  TMeasureParamR m;
  m.iAddSupplementMeasure(-1);
  m.iAddSupplementMeasure(-1);
  m.rGetSupplementList()[0]->vSetFilename("first", 0);
  EXPECT_EQ(m.iAddSupplementMeasure(0), 0);
  EXPECT_EQ(m.iAddSupplementMeasure(5), 3);
  EXPECT_EQ(m.rGetSupplementList()[1]->srGetFilename(0), "first");
  TMeasureParamR copy = m;
  copy.rGetSupplementList()[1]->vSetFilename("changed", 0);
  EXPECT_EQ(m.rGetSupplementList()[1]->srGetFilename(0), "first");
  expectError([&] { m.rGetSupplementList()[0]->iAddSupplementMeasure(-1); }, 0x5100000,
              "Ergänzungsmessung nicht erlaubt");
}

// Written and read back, a measurement keeps its keys, sub-records and supplements.
TEST_F(ProjectRecords, EntryRoundTrip) {
  QVMemIniFile ini;
  ini.vReadFromString(kProject);
  TMeasureListParamR list;
  list.vReadIni(&ini, "MeasureProject", nullptr);
  QVMemIniFile out;
  list.rGetEntry(0, false).vWriteIni(&out, "L", "Measure0");
  TMeasureParamR back;
  back.vReadIni(&out, "L", "Measure0");
  EXPECT_EQ(back.srGetFilename(0), "A_cap_2_500x2_500");
  ASSERT_EQ(back.rGetSupplementList().size(), 2u);
  EXPECT_FALSE(back.rGetSupplementList()[0]->rGetMeasureTypeParam().bGetSaveRays());
  EXPECT_EQ(back.rGetMoveParam().iGetDriveMode(), 4);
  EXPECT_TRUE(out.bSectionExists("L/Measure0/Supplement1/Measure/MoveParam"));

  // A whole list as the write side writes it (a measuring program's project) is accepted.
  QVMemIniFile written;
  written.vWriteInteger("L/MeasureList", "Count", 3);
  for (int i = 0; i < 3; ++i)
    list.rGetEntry(i, false).vWriteIni(&written, "L/MeasureList", ("Measure" + std::to_string(i)).c_str());
  TMeasureListParamR again;
  again.vReadIni(&written, "L", nullptr);
  ASSERT_EQ(again.iGetListLength(true), 6);
  for (int i = 0; i < 6; ++i)
    EXPECT_EQ(again.rGetEntry(i, true).srGetFilename(0), list.rGetEntry(i, true).srGetFilename(0)) << i;
}

TEST(MoveAndTypeRecords, DriveModesAndCaptions) {
  const struct {
    int mode;
    bool sphere, cap, seg;
    const char* text;
  } modes[] = {{0, false, false, false, "sphere"}, {1, true, false, false, "sphere"}, {4, false, true, false, "cap"},
               {5, false, false, true, "seg"},     {8, false, true, false, "cap"},    {9, false, false, false, "sphere"}};
  for (const auto& k : modes) {
    QVMemIniFile ini;
    ini.vWriteInteger("MoveParam", "DriveMode", k.mode);
    TMoveParamR m;
    m.vReadIni(&ini, nullptr, nullptr);
    EXPECT_EQ(m.bIsSphereMode(), k.sphere) << k.mode;
    EXPECT_EQ(m.bIsCapMode(), k.cap) << k.mode;
    EXPECT_EQ(m.bIsSegmentMode(), k.seg) << k.mode;
    std::string s;
    m.vGetDriveModeString(s);
    EXPECT_EQ(s, k.text);
  }
  QVMemIniFile lid2;
  lid2.vReadFromString("[MoveParam]\nDriveMode=5\nCamLid2Active=1\nDeltaTheta2=1.25\n");
  TMoveParamR m;
  m.vReadIni(&lid2, nullptr, nullptr);
  std::string s;
  m.vGetMoveString(s);
  EXPECT_EQ(s, "Kugelabschnitt, Theta (0.0; 2.50; 1.25; 360.0), Phi (0.0; 2.50; 2.50; 180.0)");
  m.vGetFilenameMoveString(s, 1);
  EXPECT_EQ(s, "seg_1_250x2_500");

  TMeasureTypeParamR t;
  expectError([&] { t.vSetMeasureType(GML_MEASURE_SPECTROMETER); }, 0x5100000, "Ungültige Messart (2)");
  EXPECT_TRUE(t.bIsCameraMeasure());
  QVMemIniFile ini;
  ini.vReadFromString("[MeasureType]\nType=2\nSaveCameraScanData=1\nSavePEScanData=1\n");
  t.vReadIni(&ini, nullptr, nullptr);
  t.vGetTypeString(s);
  EXPECT_EQ(s, "Spektrometer");
  EXPECT_FALSE(t.bGetSaveCameraRawData());  // only a camera measurement stores camera scan data
  EXPECT_TRUE(t.bGetSavePERawData());
}

}  // namespace
