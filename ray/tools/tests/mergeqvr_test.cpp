#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

#include "QvTestSupport.h"
#include "TGyra530Config.h"
#include "TImageRayData.h"
#include "TImageRayFileRead.h"
#include "TMergeQVRFiles.h"
#include "TQVRContainer.h"
#include "tests/ContainerFixture.h"
#include "tests/ToolsTestUtil.h"

using tools_test::TImageSpec;
using tools_test::TTempDir;
using Action = TMergeQVRFiles::EImageAction;

namespace {

constexpr double kPi = 3.141592653589793;

const std::string kCommon =
    "[DataSize]\r\nTop=0\r\nBottom=3\r\nLeft=0\r\nRight=3\r\n\r\n"
    "[ObjektivWechsel]\r\nCurrent=L1\r\n\r\n[ObjektivWechsel/L1]\r\nOffsetTheta=0.1\r\nOffsetPhi=0.2\r\n\r\n";
const std::string kMain = kCommon + "[Dateien]\r\nStrahlen=M-0001\r\n\r\n[Kamera]\r\nTransmission=0.7\r\n\r\n";
const std::string kSupp = kCommon +
                          "[Dateien]\r\nErgaenzungZurDatei=M-0001\r\n\r\n"
                          "[Kamera]\r\nTransmission=0.3\r\nIntegrationszeit=12.5\r\n\r\n"
                          "[Fahrweg]\r\nPhiMin=0\r\nPhiMax=90\r\nDeltaPhi=5\r\nThetaMin=15\r\nThetaMax=45\r\n"
                          "DeltaTheta=2.5\r\n\r\n[Allgemein]\r\nDatum=45000.5\r\nUhrzeit=0.25\r\n\r\n";

// 25 main images: phi 0, 40, 80, 120, 160 by theta ranges 10-20, 15-25, 25-35, 35-45, 45-55.
std::vector<TImageSpec> mainImages() {
  const float ranges[5][2] = {{10, 20}, {15, 25}, {25, 35}, {35, 45}, {45, 55}};
  std::vector<TImageSpec> v;
  for (int i = 0; i < 25; ++i) {
    TImageSpec s;
    s.phi = float(40 * (i % 5));
    s.thetaMin = ranges[i / 5][0];
    s.thetaMax = ranges[i / 5][1];
    s.theta = (s.thetaMin + s.thetaMax) / 2;
    s.transmission = i % 2 == 0 ? -1.0f : 0.5f;
    s.fluxImage = 8;
    s.fluxRay = 2;
    v.push_back(s);
  }
  return v;
}

std::vector<TImageSpec> suppImages(int n = 15) {
  std::vector<TImageSpec> v(static_cast<size_t>(n));
  for (int j = 0; j < n; ++j) {
    v[size_t(j)].phi = float(5 * j);
    v[size_t(j)].theta = 30;
    v[size_t(j)].transmission = 0.9f;  // replaced by the supplement header's value
  }
  return v;
}

class MergeQVR : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = std::make_unique<TTempDir>(::testing::UnitTest::GetInstance()->current_test_info()->name());
    getGyraGlobalConfig().Init(*dir / "Raysmith.ini");
    mainPath = tools_test::sWriteContainer(*dir / "main.qvr", kMain, mainImages());
    suppPath = tools_test::sWriteContainer(*dir / "supp.qvr", kSupp, suppImages());
  }
  std::unique_ptr<TTempDir> dir;
  std::string mainPath, suppPath;
};

}  // namespace

TEST(MergeClassify, EndsAgainstTheSupplementTravel) {
  TMergeQVRFiles::TTravel wide{0, 90, 0, 45}, upper{0, 90, 15, 45}, back{180, 200, 150, 175};
  struct Case {
    TMergeQVRFiles::TTravel travel;
    double tmin, tmax, phi;
    Action want;
  } cases[] = {
      {wide, 10, 20, 30, Action::Drop},     // both ends inside
      {upper, 10, 20, 30, Action::Trim},    // one end inside, one outside
      {upper, 15, 50, 30, Action::Keep},    // border + outside: 2 + 0
      {upper, 15, 20, 30, Action::Drop},    // border + inside: 2 + 3
      {upper, 15, 45, 30, Action::Drop},    // both on the borders: 2 + 2
      {upper, 10, 20, 100, Action::Keep},   // phi outside
      {back, 190, 200, 10, Action::Drop},   // folded: 170 and 160 at phi 190
      {upper, 190, 200, 10, Action::Keep},  // folded phi 190 lies outside 0..90
      {{300, 340, 0, 45}, -20, -10, 150, Action::Drop},  // -20 -> 340, folded to 20 at phi 330
      // The pole is no turned position: the end at theta 180 stays at phi 30, inside 0..90.
      {{0, 90, 150, 180}, 170, 180, 30, Action::Drop},
      {{0, 90, 150, 180}, 180, 190, 30, Action::Keep},   // 190 lies over the pole at phi 210
      {{0, 90, 150, 180}, 160, 170, 360, Action::Drop},  // phi 360 is phi 0
      {{270, 450, 0, 45}, 10, 20, 30, Action::Drop},     // a travel past 360 holds phi 30 as 390
  };
  for (const auto& c : cases)
    EXPECT_EQ(TMergeQVRFiles::eClassify(c.travel, c.tmin, c.tmax, c.phi), c.want) << c.tmin << " " << c.tmax;
}

TEST(MergeClassify, TrimmingGivesNewRangeAreaAndFluxes) {
  struct Case {
    double m, M, tmin, tmax, first, second;
  } cases[] = {
      {15, 45, 10, 20, 10, 15},     // lower part stays
      {15, 45, 40, 50, 45, 50},     // lo inside: upper part stays
      {165, 180, 190, 200, 195, 200},  // both beyond 180, worked in folded angles
      {150, 175, 170, 190, 175, 190},  // across 180
  };
  for (const auto& c : cases) {
    Gyra::TImageRayData img;
    img.vSetThetaPhi(float((c.tmin + c.tmax) / 2), 30, float(c.tmin), float(c.tmax), 5, 0.05f);
    img.vSetLightFluxPerRay(2);
    img.vSetLightFluxPerImage(8);
    TMergeQVRFiles::TTravel t{0, 90, c.m, c.M};
    TMergeQVRFiles::vTrim(t, img);
    EXPECT_FLOAT_EQ(float(img.dGetThetaMin()), float(c.first));
    EXPECT_FLOAT_EQ(float(img.dGetThetaMax()), float(c.second));
    EXPECT_FLOAT_EQ(float(img.dGetTheta()), float((c.first + c.second) / 2));
    EXPECT_FLOAT_EQ(float(img.dGetPhi()), 30.0f);
    const double a = std::min(c.first, c.second) * kPi / 180, b = std::max(c.first, c.second) * kPi / 180;
    const double v = std::sin(a) * std::sin(b) >= 0 ? std::fabs(std::cos(a) - std::cos(b))
                                                    : 2 - std::fabs(std::cos(a)) - std::fabs(std::cos(b));
    const double area = 5 * 2 * kPi / 180 * v;
    EXPECT_NEAR(img.dGetArea(), area, 1e-7);
    EXPECT_NEAR(img.dGetLightFluxPerRay(), 2 * area / double(0.05f), 1e-5);
    EXPECT_NEAR(img.dGetLightFluxPerImage(), 8 * area / double(0.05f), 1e-5);
  }
}

TEST_F(MergeQVR, ChecksOfTheFiles) {
  TMergeQVRFiles m;
  EXPECT_EQ(m.iCheckFile((*dir / "x.dat").c_str()), 1);
  EXPECT_EQ(m.iCheckFile(suppPath.c_str()), 2);
  EXPECT_EQ(m.iCheckFile(mainPath.c_str()), 0);
  EXPECT_EQ(m.vSetFiles(mainPath.c_str()), 2);
  EXPECT_EQ(m.vSetFiles((*dir / "x.QVRX").c_str()), 1);
  EXPECT_EQ(m.vSetFiles(suppPath.c_str()), 0);

  struct Case {
    std::string from, to;
    int32_t want;
  } cases[] = {
      {"Current=L1", "Current=L2", 3},
      {"OffsetPhi=0.2", "OffsetPhi=0.25", 4},
      {"ErgaenzungZurDatei=M-0001", "ErgaenzungZurDatei=M-0002", 5},
  };
  for (const auto& c : cases) {
    std::string text = kSupp;
    text.replace(text.find(c.from), c.from.size(), c.to);
    const std::string p = tools_test::sWriteContainer(*dir / "other.qvr", text, suppImages(1));
    EXPECT_EQ(m.vSetFiles(p.c_str()), c.want) << c.to;
  }
  // Two files without a lens count as different lenses.
  TMergeQVRFiles n;
  std::string noLensMain = kMain, noLensSupp = kSupp;
  for (std::string* t : {&noLensMain, &noLensSupp}) t->replace(t->find("Current=L1"), 10, "Other=1");
  EXPECT_EQ(n.iCheckFile(tools_test::sWriteContainer(*dir / "m2.qvr", noLensMain, suppImages(1)).c_str()), 0);
  EXPECT_EQ(n.vSetFiles(tools_test::sWriteContainer(*dir / "s2.qvr", noLensSupp, suppImages(1)).c_str()), 3);
}

// A main file and a supplement whose images lie in different frames or places are no pair: a
// main file rotated by 180° about Y (its images now at theta 270..360) was merged with its
// unrotated supplement, and the supplement's images replaced main images they do not belong to.
// Rotation is refused before the name check, which a rotated copy fails as well, so the user
// learns the reason that matters. A pair turned alike is refused as well: only files as
// measured merge.
TEST_F(MergeQVR, ASupplementInAnotherFrameOrOutsideTheMainTravelIsRefused) {
  const auto travel = [](const char* theta, const char* phi) {
    return std::string("[Fahrweg]\r\n") + phi + "\r\nDeltaPhi=5\r\n" + theta + "\r\nDeltaTheta=2.5\r\n\r\n";
  };
  const std::string whole = travel("ThetaMin=0\r\nThetaMax=90", "PhiMin=0\r\nPhiMax=360");
  const std::string pastFull = travel("ThetaMin=0\r\nThetaMax=90", "PhiMin=270\r\nPhiMax=450");
  const std::string suppPhi = "PhiMin=0\r\nPhiMax=90";
  struct Case {
    const char* name;
    std::string mainExtra;          // the main file's travel, with what else it says
    std::string suppFrom, suppTo;   // one change of the supplement's text
    int32_t want;
  } const cases[] = {
      {"a pair", whole, "", "", 0},
      {"main turned over", whole + "[Rotation]\r\nY180=1\r\nZ=0\r\n", "", "", 6},
      {"supplement turned about Z", whole, "[Allgemein]", "[Rotation]\r\nY180=0\r\nZ=90\r\n\r\n[Allgemein]", 6},
      // Turned alike, each in place (its names still pair them): the merge, comparing the angles
      // as measured, dropped none of the main file's images at the pole and wrote them twice.
      {"both turned alike", whole + "[Rotation]\r\nY180=1\r\nZ=90\r\n", "[Allgemein]",
       "[Rotation]\r\nY180=1\r\nZ=90\r\n\r\n[Allgemein]", 8},
      {"both turned over", whole + "[Rotation]\r\nY180=1\r\nZ=0\r\n", "[Allgemein]",
       "[Rotation]\r\nY180=1\r\nZ=0\r\n\r\n[Allgemein]", 8},
      {"both turned about Z", whole + "[Rotation]\r\nY180=0\r\nZ=15\r\n", "[Allgemein]",
       "[Rotation]\r\nY180=0\r\nZ=15\r\n\r\n[Allgemein]", 8},
      {"a whole turn is none", whole, "[Allgemein]", "[Rotation]\r\nY180=0\r\nZ=360\r\n\r\n[Allgemein]", 0},
      {"rotated and named otherwise: the rotation is said", whole + "[Rotation]\r\nY180=1\r\nZ=0\r\n",
       "ErgaenzungZurDatei=M-0001", "ErgaenzungZurDatei=M-0002", 6},
      {"theta beyond the main travel", whole, "ThetaMax=45", "ThetaMax=95", 7},
      {"the main file's theta turned over", travel("ThetaMin=270\r\nThetaMax=360", "PhiMin=0\r\nPhiMax=360"), "", "",
       7},
      {"phi round the full circle", whole, suppPhi, "PhiMin=300\r\nPhiMax=420", 0},
      {"phi beyond a half circle", travel("ThetaMin=0\r\nThetaMax=90", "PhiMin=0\r\nPhiMax=180"), suppPhi,
       "PhiMin=170\r\nPhiMax=200", 7},
      {"phi within a travel past 360", pastFull, "", "", 0},
      {"phi beside a travel past 360", pastFull, suppPhi, "PhiMin=60\r\nPhiMax=120", 7},
      {"no travel in the supplement", whole, "[Fahrweg]", "[Reise]", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TMergeQVRFiles m;
    const std::string main = tools_test::sWriteContainer(*dir / "m.qvr", kMain + c.mainExtra, mainImages());
    ASSERT_EQ(m.iCheckFile(main.c_str()), 0);
    std::string text = kSupp;
    if (!c.suppFrom.empty()) {
      ASSERT_NE(text.find(c.suppFrom), std::string::npos);
      text.replace(text.find(c.suppFrom), c.suppFrom.size(), c.suppTo);
    }
    const std::string supp = tools_test::sWriteContainer(*dir / "s.qvr", text, suppImages(1));
    EXPECT_EQ(m.vSetFiles(supp.c_str()), c.want);
  }
}

TEST_F(MergeQVR, DestinationChecks) {
  TMergeQVRFiles m;
  ASSERT_EQ(m.iCheckFile(mainPath.c_str()), 0);
  ASSERT_EQ(m.vSetFiles(suppPath.c_str()), 0);
  EXPECT_EQ(m.bSetDestFile(mainPath.c_str()), 1);
  EXPECT_EQ(m.bSetDestFile(suppPath.c_str()), 2);
  EXPECT_TRUE(std::filesystem::exists(mainPath));
  // Under another name (a link, a hard link, another spelling) the sources are files in use:
  // the save's check refuses them, naming the name given and the source.
  std::filesystem::create_directories(*dir / "sub");
  std::filesystem::create_symlink(mainPath, *dir / "link.qvr");
  std::filesystem::create_hard_link(suppPath, *dir / "hard.qvr");
  const struct {
    std::string dest, source, roleDe, roleEn;
  } inUse[] = {{*dir / "link.qvr", mainPath, "die Hauptdatei", "the main file"},
               {*dir / "sub/../main.qvr", mainPath, "die Hauptdatei", "the main file"},
               {*dir / "hard.qvr", suppPath, "die Ergänzungsdatei", "the supplemental file"}};
  const std::string mainBytes = qvtest::fileBytes(mainPath), suppBytes = qvtest::fileBytes(suppPath);
  for (const auto& c : inUse) {
    SCOPED_TRACE(c.dest);
    qvtest::expectErrorInBothLanguages(
        [&] { m.bSetDestFile(c.dest.c_str()); }, 0x3500000u,
        "Die Datei '" + c.dest + "' wird nicht geschrieben: sie ist " + c.roleDe + " der Zusammenfassung '" +
            c.source + "'.",
        "File '" + c.dest + "' is not written: it is " + c.roleEn + " of the merge '" + c.source + "'.");
  }
  EXPECT_EQ(qvtest::fileBytes(mainPath), mainBytes);
  EXPECT_EQ(qvtest::fileBytes(suppPath), suppBytes);
  EXPECT_EQ(m.bSetDestFile((*dir / "new.qvr").c_str()), 0);
  // A folder of that name is not the merge's: an empty one stays too (it was removed).
  std::filesystem::create_directories(*dir / "empty.qvr");
  EXPECT_EQ(m.bSetDestFile((*dir / "empty.qvr").c_str()), 3);
  EXPECT_TRUE(std::filesystem::is_directory(*dir / "empty.qvr"));
  std::filesystem::create_directories(*dir / "full.qvr/inner");
  EXPECT_EQ(m.bSetDestFile((*dir / "full.qvr").c_str()), 3);
  EXPECT_TRUE(std::filesystem::exists(*dir / "full.qvr/inner"));
  if (geteuid() != 0) {
    std::filesystem::create_directories(*dir / "ro");
    std::filesystem::permissions(*dir / "ro", std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    EXPECT_EQ(m.bSetDestFile((*dir / "ro/x.qvr").c_str()), 4);
    std::filesystem::permissions(*dir / "ro", std::filesystem::perms::owner_all);
  }
}

TEST_F(MergeQVR, MergeClassifiesTrimsAppendsAndRecordsTheHistory) {
  const std::string mainBytes = qvtest::fileBytes(mainPath);
  TMergeQVRFiles m;
  ASSERT_EQ(m.iCheckFile(mainPath.c_str()), 0);
  ASSERT_EQ(m.vSetFiles(suppPath.c_str()), 0);
  const std::string dest = *dir / "merged.qvr";
  ASSERT_EQ(m.bSetDestFile(dest.c_str()), 0);
  std::vector<double> progress;
  ASSERT_EQ(m.iMerge([&](double p) {
    progress.push_back(p);
    return uint8_t(0);
  }),
            0);
  EXPECT_EQ(progress, (std::vector<double>{0, 25, 50, 62.5, 87.5, 100}));
  EXPECT_EQ(qvtest::fileBytes(mainPath), mainBytes);  // the main file is never written

  // Phi 0, 40, 80: range 10-20 trimmed, 15-25, 25-35, 35-45 dropped, 45-55 kept;
  // phi 120 and 160 kept throughout: 16 main images, then the 15 supplement images.
  Gyra::TImageRayFileRead rd;
  rd.vOpen(dest.c_str(), false, false);  // opens again: the calibration pictures came along
  ASSERT_EQ(rd.iGetNumberImages(), 31);
  EXPECT_EQ(rd.rGetHeader().rGetPhiPicture()[0][3], 13.0f);
  const auto main = mainImages();
  std::vector<int> kept;
  for (int i = 0; i < 25; ++i)
    if (!(i % 5 < 3 && i / 5 >= 1 && i / 5 <= 3)) kept.push_back(i);
  ASSERT_EQ(kept.size(), 16u);
  for (int k = 0; k < 16; ++k) {
    const int i = kept[size_t(k)];
    EXPECT_EQ(rd.dGetPhi(k), main[size_t(i)].phi);
    EXPECT_NEAR(rd.dGetTransmission(k), i % 2 == 0 ? 0.7 : 0.5, 1e-6) << i;
    if (i / 5 == 0 && i % 5 < 3) {
      EXPECT_EQ(rd.dGetThetaMin(k), 10.0);
      EXPECT_EQ(rd.dGetThetaMax(k), 15.0);
      EXPECT_EQ(rd.dGetTheta(k), 12.5);
      EXPECT_LT(rd.dGetLightFluxPerImage(k), 8.0);
    } else {
      EXPECT_EQ(rd.dGetThetaMin(k), main[size_t(i)].thetaMin);
      EXPECT_EQ(rd.dGetLightFluxPerImage(k), 8.0);
    }
  }
  for (int j = 0; j < 15; ++j) {
    EXPECT_EQ(rd.dGetPhi(16 + j), 5.0 * j);
    EXPECT_NEAR(rd.dGetTransmission(16 + j), 0.3, 1e-6);
  }
  const auto& h = rd.rGetHeader();
  EXPECT_EQ(h.iReadInteger("Insertion", "Size", 0), 1);
  EXPECT_EQ(h.sReadString("Insertion/1", "Strahlen", ""), suppPath);
  EXPECT_EQ(h.sReadString("Insertion/1", "PhiMax", ""), "90");
  EXPECT_EQ(h.sReadString("Insertion/1", "DeltaTheta", ""), "2.5");
  EXPECT_EQ(h.sReadString("Insertion/1", "Integrationszeit", ""), "12.5");
  EXPECT_EQ(h.sReadString("Insertion/1", "Transmission", ""), "0.3");
  EXPECT_DOUBLE_EQ(h.dReadFloat("Insertion/1", "Datum", 0), 45000.5);
  EXPECT_DOUBLE_EQ(h.dReadFloat("Insertion/1", "Uhrzeit", 0), 0.25);
  EXPECT_EQ(h.iReadInteger("Strahlen", "Bildanzahl", 0), 31);
  // The container-file library opens it too; without items there is no section to find them.
  {
    qvrayfile::TQVRContainer c;
    c.vOpen(dest, nullptr);
    EXPECT_EQ(c.uElementCount(), 0u);
    EXPECT_FALSE(c.rHeader().bSectionExists("DataContainer"));
  }

  // A second supplement into the result: history entry 2.
  TMergeQVRFiles again;
  ASSERT_EQ(again.iCheckFile(dest.c_str()), 0);
  ASSERT_EQ(again.vSetFiles(suppPath.c_str()), 0);
  ASSERT_EQ(again.bSetDestFile((*dir / "merged2.qvr").c_str()), 0);
  ASSERT_EQ(again.iMerge(nullptr), 0);
  Gyra::TImageRayFileRead rd2;
  rd2.vOpen((*dir / "merged2.qvr").c_str(), false, false);
  EXPECT_EQ(rd2.rGetHeader().iReadInteger("Insertion", "Size", 0), 2);
  EXPECT_TRUE(rd2.rGetHeader().bSectionExists("Insertion/1"));
  EXPECT_TRUE(rd2.rGetHeader().bSectionExists("Insertion/2"));
}

// A main file with data items (a folder with a note): the merged container holds them as the
// main file does and opens, through the reader and the container-file library, and a save of it
// keeps them. It kept the main file's "[DataContainer] Offset=...", which pointed into its ray
// records, wrote no items and could not be opened ("Elementdaten: falsche Kennung").
TEST_F(MergeQVR, TheMainFilesItemsGoIntoTheMergedContainerWhichOpens) {
  std::vector<uint8_t> tree;
  {
    qvrayfile::TQVRContainer c;
    c.vOpen(mainPath, nullptr);
    const uint32_t folder = c.ulNewElement(0, true);
    c.vRename(folder, "Beispieldaten");
    const uint32_t note = c.ulNewElement(folder, false);
    c.vSetItem(note, "Notiz", ".txt", "gemessen am Morgen", 18);
    const std::string description = "[Item]\r\nAutor=Demo\r\n";
    c.vSetDescription(note, description.c_str(), uint32_t(description.size()));
    c.vSave(mainPath, nullptr);
    tree = c.vSerializeTree();
  }
  TMergeQVRFiles m;
  ASSERT_EQ(m.iCheckFile(mainPath.c_str()), 0);
  ASSERT_EQ(m.vSetFiles(suppPath.c_str()), 0);
  const std::string dest = *dir / "merged.qvr";
  ASSERT_EQ(m.bSetDestFile(dest.c_str()), 0);
  ASSERT_EQ(m.iMerge(nullptr), 0);

  Gyra::TImageRayFileRead rd;
  rd.vOpen(dest.c_str(), false, false);
  EXPECT_EQ(rd.iGetNumberImages(), 31);
  // The section finds the element data, written as the library lays it out: its start marker
  // 0x51564954 and version 1, before the header block, where a header that grows never reaches.
  const auto& h = rd.rGetHeader();
  const int64_t offset = h.iReadLongLong("DataContainer", "Offset", -1);
  EXPECT_EQ(h.iReadLongLong("DataContainer", "Size", -1), int64_t(tree.size()));
  EXPECT_EQ(h.iReadInteger("DataContainer", "Items", -1), 2);
  ASSERT_GT(offset, 0);
  EXPECT_LT(offset + int64_t(tree.size()), int64_t(rd.ulGetHeaderOffset()));
  const std::string bytes = qvtest::fileBytes(dest);
  EXPECT_EQ(bytes.substr(size_t(offset), 8), std::string("\x54\x49\x56\x51\x01\x00\x00\x00", 8));
  EXPECT_EQ(bytes.substr(size_t(offset), tree.size()), std::string(tree.begin(), tree.end()));
  rd.vClose();  // a reader still holding the file would refuse the save below

  qvrayfile::TQVRContainer merged;
  merged.vOpen(dest, nullptr);
  EXPECT_EQ(merged.vSerializeTree(), tree);
  const auto& folder = merged.rNode(merged.rNode(0).children.at(0));
  EXPECT_EQ(folder.name, "Beispieldaten");
  const auto& note = merged.rNode(folder.children.at(0));
  EXPECT_EQ(std::string(note.data.begin(), note.data.end()), "gemessen am Morgen");
  // A save of the merged container keeps its items (now behind its header).
  merged.rHeader().vWriteString("Allgemein", "Bemerkung", "zusammengefasst");
  merged.vSave(dest, nullptr);
  merged.vClose();
  qvrayfile::TQVRContainer saved;
  saved.vOpen(dest, nullptr);
  EXPECT_EQ(saved.vSerializeTree(), tree);
  EXPECT_EQ(saved.rHeader().sReadString("Allgemein", "Bemerkung", ""), "zusammengefasst");
}

TEST_F(MergeQVR, CancellingLeavesNoDestination) {
  TMergeQVRFiles m;
  ASSERT_EQ(m.iCheckFile(mainPath.c_str()), 0);
  ASSERT_EQ(m.vSetFiles(suppPath.c_str()), 0);
  const std::string dest = *dir / "merged.qvr";
  ASSERT_EQ(m.bSetDestFile(dest.c_str()), 0);
  EXPECT_EQ(m.iMerge([](double p) { return uint8_t(p > 60 ? 1 : 0); }), 0);
  EXPECT_FALSE(std::filesystem::exists(dest));
  // An existing destination survives a stopped merge and is replaced by a finished one.
  std::ofstream(dest) << "old";
  ASSERT_EQ(m.bSetDestFile(dest.c_str()), 0);
  EXPECT_EQ(m.iMerge([](double p) { return uint8_t(p > 60 ? 1 : 0); }), 0);
  EXPECT_EQ(qvtest::fileBytes(dest), "old");
  EXPECT_EQ(m.rGetMainFile().iReadInteger("Insertion", "Size", 0), 0);  // no history entry
  // The same object merges afterwards.
  EXPECT_EQ(m.iMerge(nullptr), 0);
  EXPECT_NE(qvtest::fileBytes(dest), "old");
  std::set<std::string> files;
  for (auto& e : std::filesystem::directory_iterator(dir->path)) files.insert(e.path().filename().string());
  files.erase("Raysmith.ini");
  EXPECT_EQ(files, (std::set<std::string>{"main.qvr", "supp.qvr", "merged.qvr"}));
}
