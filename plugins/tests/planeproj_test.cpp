#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "AtomicFile.h"
#include "ChildProcess.h"
#include "CoordinateSystem.h"
#include "QVMemIniFile.h"
#include "QvTestSupport.h"
#include "PausedSave.h"
#include "TPlane.h"
#include "TLanguage.h"
#include "TLvkFilterContainer.h"
#include "TestEnvironment.h"
#include "qvexception.h"
#include "qvutils_files.h"
#include "qvutils_image.h"
#include "qvutils_text.h"

namespace fs = std::filesystem;

namespace {

// ".qvl" text of a full grid (C 0..360 - dc by dc, gamma 0..180 by dg; 15° and 5° unless
// given) of one intensity.
std::string constantQvl(double intensity, double dc = 15, double dg = 5) {
  const int mc = int(360 / dc + 0.5), ng = int(180 / dg + 1.5);
  std::ostringstream s;
  s << "[Lvk]\r\nLichtstrom=1000\r\nMc=" << mc << "\r\nDc=" << dc << "\r\nNg=" << ng << "\r\nDg=" << dg
    << "\r\n[Lvk/C]\r\n";
  for (int i = 0; i < mc; ++i) s << i << "=" << i * dc << "\r\n";
  s << "[Lvk/G]\r\n";
  for (int j = 0; j < ng; ++j) s << j << "=" << j * dg << "\r\n";
  s << "[Lvk/Data]\r\nBasis=1000\r\n";
  for (int i = 0; i < mc; ++i) {
    s << i << "=";
    for (int j = 0; j < ng; ++j) s << intensity << " ";
    s << "\r\n";
  }
  return s.str();
}

struct Image {
  int32_t lines = 0, columns = 0;
  std::vector<float> pixels;
  double scale[4] = {0, 0, 0, 0};  // x scale, x offset, y scale, y offset
  std::string system;
  float at(int line, int column) const { return pixels[static_cast<size_t>(line) * columns + column]; }
};

// Reads a plane file back through the utility library, as any program would.
Image readPlane(const std::string& path) {
  Image img;
  QVIMAGEHANDLE h = nullptr;
  ulImage_CreateHandle(2, &h);
  const std::u16string wide = qvutils::toUtf16(path);
  EXPECT_EQ(ulImage_ReadFile1W(h, wide.c_str(), 1), 0u);
  int32_t fl = 0, fc = 0;
  ulImage_GetSize(h, &img.lines, &img.columns, &fl, &fc);
  void** lines = nullptr;
  ulImage_GetLinePtrs(h, &lines);
  for (int32_t j = 0; j < img.lines; ++j)
    for (int32_t i = 0; i < img.columns; ++i) img.pixels.push_back(static_cast<float*>(lines[j])[i]);
  ulImage_DeleteHandle(&h);
  // The coordinate system as the image-plane reader of the programs finds it.
  Rastr::TPlane<float> plane;
  plane.readFile(path.c_str(), true);
  const auto* cs = dynamic_cast<const Rastr::TSizeShiftCoordinateSystem*>(plane.pGetCoordinateSystem());
  if (cs) {
    double a[6];
    cs->vGetTransformation(a);
    img.scale[0] = a[0];
    img.scale[1] = a[2];
    img.scale[2] = a[4];
    img.scale[3] = a[5];
    img.system = cs->rGetNameKS();
  }
  return img;
}

class PlaneProjection : public ::testing::Test {
 protected:
  void SetUp() override {
    TLanguage::setDeutsch();
    dir = fs::temp_directory_path() / ("planeproj_" + std::to_string(::getpid()) + "_" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
    filter.vLoadLibrary(FILTER_PLANEPROJ);
    lid = write("lid.qvl", constantQvl(500));
    filter.bReadLidFile(lid);
  }
  void TearDown() override {
    qv::deleteError();
    fs::remove_all(dir);
  }
  std::string path(const std::string& name) const { return (dir / name).string(); }
  std::string write(const std::string& name, const std::string& text) {
    std::ofstream(path(name), std::ios::binary) << text;
    return path(name);
  }
  // The defaults, then these settings; the run's result.
  int run(const std::string& settings, const std::string& destination = "out", TLvkFilterContainer* with = nullptr) {
    QVMemIniFile ini;
    ini.vReadFromString(
        "[F/Param]\nedLTx=0\nedLTy=0\nedLTz=0\nedLRx=0\nedLRy=0\nedLRz=0\nedPTx=0\nedPTy=0\nedPTz=-100\n"
        "edPRx=0\nedPRy=0\nedPRz=0\nedPDx=100\nedPDy=100\nedPNx=0.1\nedPNy=0.1\nrbROdr=0\ncbIsActive=0\n"
        "edPosListFileName=\n");
    std::istringstream lines(settings);
    for (std::string line; std::getline(lines, line);) {
      const size_t eq = line.find('=');
      if (eq != std::string::npos) ini.vWriteString("F/Param", line.substr(0, eq), line.substr(eq + 1));
    }
    TLvkFilterContainer& f = with ? *with : filter;
    f.vReadParam(&ini, "F", nullptr);
    return f.iStart(path(destination).c_str());
  }
  std::vector<std::string> files() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  fs::path dir;
  std::string lid;
  TLvkFilterContainer filter;
};

TEST_F(PlaneProjection, ConstantIntensityFallsOffWithTheCubeOfTheDistance) {
  ASSERT_EQ(run(""), 0);
  const Image img = readPlane(path("out.pf"));
  ASSERT_EQ(img.lines, 10);
  ASSERT_EQ(img.columns, 10);
  for (int j = 0; j < 10; ++j)
    for (int i = 0; i < 10; ++i) {
      const double x = (-45 + 10 * i) * 0.001, y = (45 - 10 * j) * 0.001;
      const double r = std::sqrt(x * x + y * y + 0.01);
      EXPECT_NEAR(img.at(j, i), 500 * 0.1 / (r * r * r), 1e-3 * 500 * 0.1 / (r * r * r)) << j << "," << i;
    }
  // Pixel (0, 0) is the top left corner of the plane in mm.
  EXPECT_NEAR(img.scale[0], 10, 1e-9);
  EXPECT_NEAR(img.scale[1], -50, 1e-4);
  EXPECT_NEAR(img.scale[2], -10, 1e-9);
  EXPECT_NEAR(img.scale[3], 50, 1e-4);
  EXPECT_EQ(img.system, "Projection plane");
  EXPECT_EQ(files(), (std::vector<std::string>{"lid.qvl", "out.pf"}));
}

// A LID on a grid larger than the one the filter read before (2.5° planes and angles against
// 15° and 5°) takes its place whole: a constant intensity projects alike on either grid.
TEST_F(PlaneProjection, ALidOnALargerGridReplacesTheOneReadBefore) {
  ASSERT_EQ(run(""), 0);
  const Image coarse = readPlane(path("out.pf"));
  filter.bReadLidFile(write("fine.qvl", constantQvl(500, 2.5, 2.5)));
  ASSERT_TRUE(filter.bIsDataLoaded());
  ASSERT_EQ(run(""), 0);
  const Image fine = readPlane(path("out.pf"));
  ASSERT_EQ(fine.pixels.size(), coarse.pixels.size());
  for (size_t k = 0; k < fine.pixels.size(); ++k) EXPECT_NEAR(fine.pixels[k], coarse.pixels[k], 1e-3 * coarse.pixels[k]);
}

TEST_F(PlaneProjection, PlaneShapesAndOrientation) {
  ASSERT_EQ(run("edPDx=105\nedPDy=115\n"), 0);
  Image img = readPlane(path("out.pf"));
  EXPECT_EQ(img.columns, 10);
  EXPECT_EQ(img.lines, 12);

  // Turned away from the luminaire: nothing arrives on the receiving side.
  ASSERT_EQ(run("edPRx=180\n"), 0);
  img = readPlane(path("out.pf"));
  for (float e : img.pixels) EXPECT_EQ(e, 0.0f);

  // A plane through the LID centre: the pixel on the centre gets 0, not a division by 0.
  ASSERT_EQ(run("edPTx=5\nedPTy=-5\nedPTz=0\nedPDx=20\nedPDy=20\n"), 0);
  img = readPlane(path("out.pf"));
  ASSERT_EQ(img.columns, 2);
  for (float e : img.pixels) EXPECT_EQ(e, 0.0f);
}

TEST_F(PlaneProjection, PositionListsInEachFormat) {
  struct Case {
    const char* name;
    const char* text;
  } cases[] = {
      {"list.txt", "2\n0 0 first\n30 -40\n"},
      {"list.csv", "0;0\r\n30;-40\r\n"},
      {"list.asc", "0 0\n30 -40\n"},
  };
  const double expected[2] = {500 / 0.01, 500 * 0.1 / std::pow(std::sqrt(0.03 * 0.03 + 0.04 * 0.04 + 0.01), 3)};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string list = write(c.name, c.text);
    ASSERT_EQ(run("cbIsActive=1\nedPosListFileName=" + list + "\n"), 0);
    std::ifstream in(path("out.txt"));
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::replace(all.begin(), all.end(), ';', ' ');
    std::istringstream values(all);
    for (int i = 0; i < 2; ++i) {
      double x = 0, y = 0, e = 0;
      ASSERT_TRUE(values >> x >> y >> e);
      EXPECT_EQ(x, i == 0 ? 0 : 30);  // written back as read, in mm
      EXPECT_EQ(y, i == 0 ? 0 : -40);
      EXPECT_NEAR(e, expected[i], 1e-3 * expected[i]);
    }
    if (std::string(c.name) == "list.asc") EXPECT_EQ(all.substr(0, 27), "0.000000 0.000000 50000.000");
  }
}

// A list the run cannot use stops it with the reason, naming the file and the line (a list
// with "nan" used to fail the run without a word, one of garbage or decimal commas gave an
// empty list of values); a plain pair list with decimal commas reads as with points.
TEST_F(PlaneProjection, ListsTheRunCannotUseStopItWithTheirReason) {
  struct Case {
    const char* name;
    std::string text;
    const char* why;
  } cases[] = {
      {"nan.txt", "2\n0 0\nnan 1\n", "Zeile 3: 'nan' ist keine endliche Zahl."},
      {"inf.csv", "0;0\r\n1;-inf\r\n", "Zeile 2: '-inf' ist keine endliche Zahl."},
      {"big.asc", "0 0\n1e400 1\n", "Zeile 2: '1e400' liegt au\xC3\x9F" "erhalb des Zahlenbereichs."},
      {"garbage.asc", "Liste der Messpunkte\n", "Zeile 1: 'Liste' ist keine Zahl."},
      {"picture.asc", std::string("\x89PNG\r\n\x1A\n\0\0", 10), "Zeile 3: Bin\xC3\xA4rdaten statt Text."},
      {"empty.csv", "", "Die Datei enth\xC3\xA4lt keine Position."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string list = write(c.name, c.text);
    qv::deleteError();
    EXPECT_EQ(run("cbIsActive=1\nedPosListFileName=" + list + "\n"), 6);
    EXPECT_EQ(qv::getErrorCode(), 0x5100000u);
    EXPECT_EQ(qv::getErrorText(), "Fehler beim Laden der Positionsliste von Datei '" + list + "'!\n" + c.why);
    EXPECT_FALSE(fs::exists(path("out.pf")));
    EXPECT_FALSE(fs::exists(path("out.txt")));
  }
  qv::deleteError();
  const std::string commas = write("commas.asc", "0,0 0,0\n30,0 -40,0\n");
  ASSERT_EQ(run("cbIsActive=1\nedPosListFileName=" + commas + "\n"), 0) << qv::getErrorText();
  std::ifstream in(path("out.txt"));
  double x = 0, y = 0, e = 0;
  ASSERT_TRUE(in >> x >> y >> e >> x >> y >> e);
  EXPECT_EQ(x, 30);
  EXPECT_EQ(y, -40);
  const double expected = 500 * 0.1 / std::pow(std::sqrt(0.03 * 0.03 + 0.04 * 0.04 + 0.01), 3);
  EXPECT_NEAR(e, expected, 1e-3 * expected);
}

TEST_F(PlaneProjection, AFailedRunLeavesTheUsersFilesAlone) {
  write("out.pf", "earlier image");
  write("out.txt", "earlier values");
  struct Case {
    const char* what;
    std::string settings;
    uint32_t pendingCode;  // 0: none expected
  } cases[] = {
      {"empty list name", "cbIsActive=1\n", 0},
      {"missing list", "cbIsActive=1\nedPosListFileName=" + path("none.txt") + "\n", 0x5100000},
      {"list too long", "cbIsActive=1\nedPosListFileName=" + path("long.asc") + "\n", 0x5100000},
      {"zero size", "edPDx=0\n", 0x5100000},
      {"negative resolution", "edPNy=-1\n", 0x5100000},
      {"no pixel at all", "edPDx=3\n", 0x5100000},
      {"pixel count beyond 32 bits", "edPDx=999999\nedPDy=999999\nedPNx=1000\nedPNy=1000\n", 0x5100000},
  };
  std::string longList;
  for (int i = 0; i < 1025; ++i) longList += "1 2\n";
  write("long.asc", longList);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    qv::deleteError();
    EXPECT_EQ(run(c.settings), 6);
    if (c.pendingCode) EXPECT_EQ(qv::getErrorCode(), c.pendingCode);
    std::ifstream image(path("out.pf")), values(path("out.txt"));
    std::string a, b;
    std::getline(image, a);
    std::getline(values, b);
    EXPECT_EQ(a, "earlier image");
    EXPECT_EQ(b, "earlier values");
    EXPECT_EQ(files(), (std::vector<std::string>{"lid.qvl", "long.asc", "out.pf", "out.txt"}));
  }
  // A destination folder that does not exist: 3, and nothing written anywhere.
  EXPECT_EQ(run("", "nofolder/out"), 3);
  // Two runs with different destinations leave both sets.
  ASSERT_EQ(run("", "a"), 0);
  ASSERT_EQ(run("", "b"), 0);
  EXPECT_TRUE(fs::exists(path("a.pf")));
  EXPECT_TRUE(fs::exists(path("b.pf")));
}

// The position list is held as in use for the whole run: a destination whose value list or
// image would be the list, under its own name, through a symbolic or a hard link, is refused
// before anything is written, naming both, and the list stays byte for byte (destination
// "plist" with the list "plist.txt" used to write the values over the list they came from).
TEST_F(PlaneProjection, NoOutputIsWrittenOntoThePositionList) {
  const std::string bytes = "2\n0 0 erster Punkt\n30 -40\n";
  const std::string list = write("plist.txt", bytes);
  fs::create_symlink("plist.txt", dir / "link.txt");
  fs::create_hard_link(list, dir / "hard.txt");
  const std::string pairs = write("pairs.pf", "0 0\n30 -40\n");  // a list named like an image
  struct Case {
    const char* destination;
    std::string list, refused;
    int result;
  } cases[] = {
      {"plist", list, path("plist.txt"), 6},
      {"link", list, path("link.txt"), 6},
      {"hard", path("link.txt"), path("hard.txt"), 6},
      {"pairs", pairs, path("pairs.pf"), 3},
  };
  const std::vector<std::string> before = files();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.destination);
    qv::deleteError();
    EXPECT_EQ(run("cbIsActive=1\nedPosListFileName=" + c.list + "\n", c.destination), c.result);
    EXPECT_EQ(qv::getErrorCode(), 0x3500000u);
    EXPECT_EQ(qv::getErrorText(),
              "Die Datei '" + c.refused + "' wird nicht geschrieben: sie ist die Positionsliste '" + c.list + "'.");
    EXPECT_EQ(qvtest::fileBytes(list), bytes);
    EXPECT_EQ(qvtest::fileBytes(pairs), "0 0\n30 -40\n");
    EXPECT_EQ(files(), before);
  }
  // Free again after the run: the same destinations take a run without the list.
  qv::deleteError();
  ASSERT_EQ(run("", "plist"), 0) << qv::getErrorText();
  EXPECT_TRUE(fs::exists(path("plist.pf")));
  EXPECT_EQ(qvtest::fileBytes(list), bytes);
}

// The image and the value list of a run take the place of the earlier ones together or
// not at all: when either cannot be put in place, both earlier files stay byte for byte,
// the run says why and leaves no temporary file.
TEST_F(PlaneProjection, OutputsReplaceTheEarlierOnesTogetherOrNotAtAll) {
  write("list.asc", "1 2\n3 4\n");
  const std::string listed = "cbIsActive=1\nedPosListFileName=" + path("list.asc") + "\n";
  struct Case {
    const char* what;
    const char* folder;  // a folder where a file should go
    int result;
  } cases[] = {
      {"a folder named like the value list", "out.txt", 6},
      {"a folder named like the image", "out.pf", 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(dir / "out.pf");
    fs::remove_all(dir / "out.txt");
    const std::string image("earlier image\r\n\0bytes", 21), values = "earlier values\n";
    if (std::string(c.folder) == "out.txt") {
      write("out.pf", image);
      fs::create_directory(dir / "out.txt");
      write("out.txt/keep", values);
    } else {
      fs::create_directory(dir / "out.pf");
      write("out.pf/keep", image);
      write("out.txt", values);
    }
    qv::deleteError();
    EXPECT_EQ(run(listed), c.result);
    EXPECT_NE(qv::getErrorCode(), 0u);
    EXPECT_NE(qv::getErrorText().find(path(c.folder)), std::string::npos) << qv::getErrorText();
    auto bytes = [](const fs::path& p) {
      std::ifstream f(p, std::ios::binary);
      return std::string(std::istreambuf_iterator<char>(f), {});
    };
    if (std::string(c.folder) == "out.txt") {
      EXPECT_EQ(bytes(dir / "out.pf"), image);
      EXPECT_EQ(bytes(dir / "out.txt" / "keep"), values);
    } else {
      EXPECT_EQ(bytes(dir / "out.pf" / "keep"), image);
      EXPECT_EQ(bytes(dir / "out.txt"), values);
    }
    EXPECT_EQ(files(), (std::vector<std::string>{"lid.qvl", "list.asc", "out.pf", "out.txt"}));
  }
  // With both places free again the same run replaces both.
  fs::remove_all(dir / "out.pf");
  fs::remove_all(dir / "out.txt");
  write("out.pf", "earlier image");
  write("out.txt", "earlier values");
  qv::deleteError();
  ASSERT_EQ(run(listed), 0);
  EXPECT_EQ(readPlane(path("out.pf")).columns, 10);
  std::ifstream values(path("out.txt"));
  std::string first;
  std::getline(values, first);
  EXPECT_NE(first, "earlier values");
  EXPECT_EQ(files(), (std::vector<std::string>{"lid.qvl", "list.asc", "out.pf", "out.txt"}));
}

// The image and the values take their places as one save of this product, with the last check
// of each right before the renames, under the folder's lock: while another program of this
// product holds the folder (paused between its save's check and rename), the run waits; the
// list of values, which meanwhile became a link to the position list the run reads, is then
// refused naming both, and neither file is written. They were renamed with neither lock nor
// last check: the values replaced the link, the image went in place.
TEST_F(PlaneProjection, OutputsTakeTheirPlacesUnderTheFoldersLockAfterTheLastCheck) {
  const std::string list = write("plist.txt", "2\n0 0\n30 -40\n");
  write("out.pf", "earlier image");
  qvtest::TPausedSave other(path("other.ini"), [this] { qv::writeFileAtomically(path("other.ini"), "theirs"); });
  ASSERT_TRUE(other.bStartAndPause(false));
  int result = -1;
  uint32_t code = 0;
  std::string text;
  std::thread runner([&] {
    qv::deleteError();
    result = run("cbIsActive=1\nedPosListFileName=" + list + "\n");
    code = qv::getErrorCode();
    text = qv::getErrorText();
    qv::deleteError();
  });
  // The run has made its scratch files and waits for the folder; the list of values' name now
  // leads to the position list.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  fs::create_symlink("plist.txt", dir / "out.txt");
  const qvtest::ChildEnd end = other.end();
  runner.join();
  EXPECT_TRUE(end.exited && end.exitCode == 0) << end.describe();
  EXPECT_EQ(result, 6);
  EXPECT_EQ(code, 0x3500000u);
  EXPECT_EQ(text, "Die Datei '" + path("out.txt") + "' wird nicht geschrieben: sie ist die Positionsliste '" + list + "'.");
  EXPECT_EQ(qvtest::fileBytes(list), "2\n0 0\n30 -40\n");
  EXPECT_TRUE(fs::is_symlink(dir / "out.txt"));
  EXPECT_EQ(qvtest::fileBytes(path("out.pf")), "earlier image");
  EXPECT_EQ(files(), (std::vector<std::string>{"lid.qvl", "other.ini", "out.pf", "out.txt", "plist.txt"}));
}

// A run that meets a full disk says so, naming the file, in the host's language; its error
// is one of writing (it used to read as "file not found"), and it leaves nothing behind. The
// list of values names the file the user asked for with the reason (it used to name the
// scratch file, without one).
TEST_F(PlaneProjection, AFullDiskIsReportedAsSuch) {
  qvtest::TSmallDisk disk(dir / "disk", "64k");
  if (!disk.bMounted()) GTEST_SKIP() << disk.sWhyNot();
  disk.vFillUpTo(16384);
  std::string many = "1024\n";
  for (int i = 0; i < 1024; ++i) many += std::to_string(i - 512) + " " + std::to_string(512 - i) + "\n";
  const std::string list = write("many.txt", many);  // 1024 values: some 30 kB
  struct Case {
    const char* what;
    std::string settings;
    const char* file;
    int result;
  } cases[] = {
      {"image", "edPNx=2\nedPNy=2\n", "out.pf", 3},  // 200 x 200 pixels: 160 kB
      {"values", "cbIsActive=1\nedPosListFileName=" + list + "\n", "out.txt", 6},
  };
  // German first: a host sets English on a filter, never German back.
  for (const bool english : {false, true})
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (english ? " English" : " German"));
      english ? TLanguage::setEnglisch() : TLanguage::setDeutsch();
      TLvkFilterContainer own;  // a filter takes the host's language when it is loaded
      own.vLoadLibrary(FILTER_PLANEPROJ);
      own.bReadLidFile(lid);
      qv::deleteError();
      uint32_t code = 0;
      std::string text;
      int result = 0;
      try {
        result = run(c.settings, (disk.path() / "out").string(), &own);
      } catch (const qv::Error& e) {
        code = e.code();
        text = e.text();
      }
      if (code == 0) {  // given as a result, pending
        EXPECT_EQ(result, c.result);
        code = qv::getErrorCode();
        text = qv::getErrorText();
      }
      const std::string file = (disk.path() / c.file).string();
      EXPECT_EQ(code, 0x3600000u);
      EXPECT_EQ(text, english ? "Error writing file '" + file + "': the disk is full"
                              : "Fehler beim Schreiben der Datei '" + file + "': der Datenträger ist voll");
      std::vector<std::string> left;
      for (const auto& e : fs::directory_iterator(disk.path())) left.push_back(e.path().filename().string());
      EXPECT_EQ(left, std::vector<std::string>{"filler"});
    }
  TLanguage::setDeutsch();
  qv::deleteError();
}

// Destinations that are symbolic links are written through the link, as every other save
// does: the link stays and its target gets the new file. A destination the user may not
// write is refused with "cannot write" naming it (also under a privileged user), and the
// earlier files stay byte for byte.
TEST_F(PlaneProjection, WritesThroughLinksAndRefusesProtectedFiles) {
  write("list.asc", "1 2\n3 4\n");
  const std::string listed = "cbIsActive=1\nedPosListFileName=" + path("list.asc") + "\n";
  fs::create_directories(dir / "shared");
  write("shared/out.pf", "earlier image");
  write("shared/out.txt", "earlier values");
  fs::create_symlink("shared/out.pf", dir / "out.pf");
  fs::create_symlink(dir / "shared" / "out.txt", dir / "out.txt");
  ASSERT_EQ(run(listed), 0) << qv::getErrorText();
  EXPECT_TRUE(fs::is_symlink(dir / "out.pf"));
  EXPECT_TRUE(fs::is_symlink(dir / "out.txt"));
  EXPECT_EQ(readPlane(path("shared/out.pf")).columns, 10);
  std::ifstream values(path("shared/out.txt"));
  std::string first;
  std::getline(values, first);
  EXPECT_NE(first, "earlier values");
  EXPECT_EQ(files(), (std::vector<std::string>{"lid.qvl", "list.asc", "out.pf", "out.txt", "shared"}));
  std::vector<std::string> shared;
  for (const auto& e : fs::directory_iterator(dir / "shared")) shared.push_back(e.path().filename().string());
  std::sort(shared.begin(), shared.end());
  EXPECT_EQ(shared, (std::vector<std::string>{"out.pf", "out.txt"}));

  TLanguage::setEnglisch();
  struct Case {
    const char* locked;
    int result;
  } cases[] = {{"shared/out.pf", 3}, {"shared/out.txt", 6}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.locked);
    write("shared/out.pf", "earlier image");
    write("shared/out.txt", "earlier values");
    fs::permissions(dir / c.locked, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    qv::deleteError();
    EXPECT_EQ(run(listed), c.result);
    EXPECT_EQ(qv::getErrorCode(), 0x3500000u);
    const std::string link = std::string(c.locked).substr(7);  // the destination as the run named it
    EXPECT_NE(qv::getErrorText().find("Cannot write file '" + path(link) + "': it is write-protected"), std::string::npos)
        << qv::getErrorText();
    fs::permissions(dir / c.locked, fs::perms::owner_read | fs::perms::owner_write);
    std::ifstream image(path("shared/out.pf")), list(path("shared/out.txt"));
    std::string a, b;
    std::getline(image, a);
    std::getline(list, b);
    EXPECT_EQ(a, "earlier image");
    EXPECT_EQ(b, "earlier values");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir / "shared"), {}), 2);
  }
  TLanguage::setDeutsch();
}

TEST_F(PlaneProjection, IdentityAndSettingsReachTheHost) {
  char text[256];
  filter.sGetAttributeString("sFormatName", text, sizeof text);
  EXPECT_STREQ(text, "Beleuchtungsst\xC3\xA4rkeverteilung auf Ebene (*.pf)");
  filter.sGetAttributeString("sFormatExtension", text, sizeof text);
  EXPECT_STREQ(text, "pf");
  EXPECT_TRUE(filter.bParameterFormAvailable());
  QVMemIniFile out;
  filter.vWriteParam(&out, "F", nullptr);
  std::vector<std::string> keys;
  out.vReadSection("F/Param", keys);
  std::sort(keys.begin(), keys.end());
  EXPECT_EQ(keys, (std::vector<std::string>{"cbIsActive", "edLRx", "edLRy", "edLRz", "edLTx", "edLTy", "edLTz",
                                            "edPDx", "edPDy", "edPNx", "edPNy", "edPRx", "edPRy", "edPRz", "edPTx",
                                            "edPTy", "edPTz", "edPosListFileName", "rbROdr"}));
  // What a host without widgets gets ("no form") is checked in a program that never makes
  // a widget application (noform_test.cpp); the form itself by the form tests.
}

}  // namespace
