#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "TestEnvironment.h"
#include "UtilsErrorText.h"
#include "qvutils_camera.h"
#include "qvutils_camtools.h"
#include "qvutils_image.h"
#include "qvutils_ini.h"

namespace {

using utilstest::errorText;

std::string write(const std::string& relative, const std::string& text) {
  const auto path = qvtest::testDir() / relative;
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
  return path.string();
}


struct Ini {
  QVINIHANDLE h = nullptr;
  explicit Ini(const std::string& path) { EXPECT_EQ(ulIniFile_CreateHandleA(0, 0, path.c_str(), &h), 0u); }
  Ini() = default;
  ~Ini() {
    if (h) ulIniFile_DeleteHandle(&h);
  }
};

}  // namespace

TEST(CameraLayer, IniFilesAreFoundBesideTheirParent) {
  const std::string camera = write("cam/camera.ini", "[Camera]\r\nINTTIME_STEPCONTROL_FILE=steps/step.ini\r\n");
  const std::string steps = write("cam/steps/step.ini", "[TStepControl]\r\nMode=1\r\n");
  QVDATAHANDLE data = nullptr;
  EXPECT_EQ(qvutils::ulCamera_ReadIniFile(&data, camera.c_str(), "Camera"), 0u);
  EXPECT_EQ(qvutils::ulCamera_ReadIniFile(&data, (camera + ".none").c_str(), "Camera"), 0x3100000u);
  vError_Delete();

  Ini parent(camera), child;
  ASSERT_EQ(qvutils::ulCamera_OpenIniFileFromName(&data, &child.h, "steps/step.ini", parent.h), 0u) << errorText();
  char name[260] = {};
  ASSERT_EQ(ulIniFile_GetInfoA(child.h, 0, 0, name), 0u);
  EXPECT_EQ(std::filesystem::path(name), std::filesystem::path(steps));

  Ini absolute;
  EXPECT_EQ(qvutils::ulCamera_OpenIniFileFromName(&data, &absolute.h, steps.c_str(), parent.h), 0u);
  Ini missing;
  EXPECT_EQ(qvutils::ulCamera_OpenIniFileFromName(&data, &missing.h, "step.ini", parent.h), 0x3100000u);
  EXPECT_EQ(errorText(), (qvtest::testDir() / "cam/step.ini").string());
  EXPECT_EQ(missing.h, nullptr);
  EXPECT_EQ(qvutils::ulCamera_OpenIniFileFromName(&data, &missing.h, "", parent.h), 0x5100000u);
  vError_Delete();
}

TEST(StepControl, ValuesAreClampedAndSteppedByMode) {
  const std::string path =
      write("steps.ini",
            "[Factor]\r\nMode=2\r\nFactor=2\r\nMinimum=0.001\r\nMaximum=1\r\n"
            "[Add]\r\nMode=1\r\nFactor=0.1\r\nMinimum=0.1\r\nMaximum=0.5\r\n"
            "[None]\r\nMode=0\r\n"
            "[Defaults]\r\n"
            "[BadMode]\r\nMode=3\r\n[BadFactor]\r\nFactor=1\r\n[BadRange]\r\nMinimum=2\r\nMaximum=1\r\n");
  Ini ini(path);
  struct Case {
    const char* section;
    double set, current, previous, next;
  };
  const Case cases[] = {
      {"Factor", 0.1, 0.1, 0.05, 0.2},         {"Factor", 5, 1, 0.5, 1},
      {"Factor", 0.0001, 0.001, 0.001, 0.002}, {"Add", 0.3, 0.3, 0.2, 0.4},
      {"Add", 0.45, 0.45, 0.35, 0.5},          {"None", 2, 2, 2, 2},
      {"Defaults", 0.1, 0.1, 0.1 / 1.5, 0.15}, {"Defaults", 2000, 1000, 1000 / 1.5, 1000},
  };
  for (const auto& k : cases) {
    QVSTEPCONTROLHANDLE h = nullptr;
    ASSERT_EQ(ulStepControl_CreateHandle(ini.h, k.section, &h), 0u) << k.section << errorText();
    double c = 0, v = 0, n = 0;
    ASSERT_EQ(ulStepControl_SetValue(h, k.set, &c), 0u);
    EXPECT_DOUBLE_EQ(c, k.current) << k.section << " " << k.set;
    ASSERT_EQ(ulStepControl_GetValue(h, &c, &v, &n, nullptr, nullptr), 0u);
    EXPECT_DOUBLE_EQ(v, k.previous) << k.section << " " << k.set;
    EXPECT_DOUBLE_EQ(n, k.next) << k.section << " " << k.set;
    EXPECT_EQ(ulStepControl_DeleteHandle(&h), 0u);
  }
  QVSTEPCONTROLHANDLE h = nullptr;
  ASSERT_EQ(ulStepControl_CreateHandle(ini.h, "Defaults", &h), 0u);
  uint32_t mode = 0;
  double factor = 0, minimum = 0, maximum = 0;
  ASSERT_EQ(ulStepControl_GetMode(h, &mode, &factor), 0u);
  ASSERT_EQ(ulStepControl_GetValue(h, nullptr, nullptr, nullptr, &minimum, &maximum), 0u);
  EXPECT_EQ(mode, 2u);
  EXPECT_EQ(std::vector<double>({factor, minimum, maximum}), std::vector<double>({1.5, 0.0001, 1000}));
  ulStepControl_DeleteHandle(&h);

  for (const char* bad : {"BadMode", "BadFactor", "BadRange"}) {
    EXPECT_EQ(ulStepControl_CreateHandle(ini.h, bad, &h), 0x5100000u) << bad;
    EXPECT_EQ(h, nullptr);
  }
  EXPECT_EQ(ulStepControl_CreateHandle(ini.h, "TStepControl", &h), 0xA00000u);
  EXPECT_EQ(errorText(), path + ":[TStepControl]");
  EXPECT_EQ(ulStepControl_GetMode(&h, &mode, &factor), 0x5100000u);
  vError_Delete();
}

// A 16-bit image of 4 x 4 pixels numbered from line 10, column 20, holding
// 100 * line index + column index, with three faulty pixels.
TEST(FaultyCorrection, ListedPixelsTakeTheMeanOfTheirValidNeighbours) {
  const std::string list = write("faulty.txt", "11;21\r\n11,22\n10\t20\n");  // the three separators
  QVFAULTYHANDLE h = nullptr;
  ASSERT_EQ(ulFaultyCorrection_CreateHandleW((qvtest::testDir() / "faulty.txt").u16string().c_str(), &h), 0u)
      << errorText();
  ASSERT_EQ(ulFaultyCorrection_AddPixel(h, 50, 50), 0u);  // outside the image: left alone
  uint32_t number = 0;
  ASSERT_EQ(ulFaultyCorrection_GetNumber(h, &number), 0u);
  EXPECT_EQ(number, 4u);
  struct Case {
    uint32_t algorithm;
    uint16_t at1121, at1122, at1020;
  };
  // (11,21): 8 neighbours without the faulty (10,20) and (11,22): 1, 2, 100, 200, 201, 202
  // -> 706 / 6 = 117.7 -> 118; 4 neighbours (10,21) 1, (11,20) 100, (12,21) 201 -> 100.7 -> 101.
  // (11,22): 8 neighbours 1, 2, 3, 103, 201, 202, 203 -> 715 / 7 = 102.1 -> 102;
  // 4 neighbours 2, 103, 202 -> 102.3 -> 102. (10,20): only (10,21) 1 and (11,20) 100 are
  // valid in both -> 50.5 -> 51.
  const Case cases[] = {{1, 118, 102, 51}, {2, 101, 102, 51}, {0, 0, 0, 0}};
  for (const auto& k : cases) {
    QVIMAGEHANDLE img = nullptr;
    ASSERT_EQ(ulImage_CreateHandle(1, &img), 0u);
    ASSERT_EQ(ulImage_Alloc1(img, 4, 4, 10, 20), 0u);
    void** lines = nullptr;
    ulImage_GetLinePtrs(img, &lines);
    for (int l = 0; l < 4; ++l)
      for (int c = 0; c < 4; ++c) static_cast<uint16_t*>(lines[l])[c] = uint16_t(100 * l + c);
    static_cast<uint16_t*>(lines[1])[1] = static_cast<uint16_t*>(lines[1])[2] = 65535;
    static_cast<uint16_t*>(lines[0])[0] = 65535;
    ASSERT_EQ(ulFaultyCorrection_CorrectIT(h, k.algorithm, 0.1, 1, 1, img, 1), 0u) << errorText();
    if (k.algorithm) {
      EXPECT_EQ(static_cast<uint16_t*>(lines[1])[1], k.at1121) << k.algorithm;
      EXPECT_EQ(static_cast<uint16_t*>(lines[1])[2], k.at1122) << k.algorithm;
      EXPECT_EQ(static_cast<uint16_t*>(lines[0])[0], k.at1020) << k.algorithm;
    } else {
      EXPECT_EQ(static_cast<uint16_t*>(lines[1])[1], 65535) << "algorithm 0 changes nothing";
    }
    EXPECT_EQ(static_cast<uint16_t*>(lines[2])[2], 202);
    ulImage_DeleteHandle(&img);
  }
  QVIMAGEHANDLE img = nullptr;
  ASSERT_EQ(ulImage_CreateHandle(1, &img), 0u);
  EXPECT_EQ(ulFaultyCorrection_CorrectIT(h, 3, 0.1, 1, 1, img, 1), 0x5100000u);
  ulImage_DeleteHandle(&img);
  EXPECT_EQ(ulFaultyCorrection_DeleteHandle(&h), 0u);
  EXPECT_EQ(ulFaultyCorrection_DeleteHandle(&h), 0x5100000u);

  write("bad.txt", "1;2\r\n3;x\r\n");
  EXPECT_EQ(ulFaultyCorrection_CreateHandleW((qvtest::testDir() / "bad.txt").u16string().c_str(), &h), 0x5100000u);
  EXPECT_NE(errorText().find("row 2"), std::string::npos) << errorText();
  EXPECT_EQ(h, nullptr);
  vError_Delete();
}

TEST(FaultyCorrection, ColourPixelsAreCorrectedPerComponent) {
  QVFAULTYHANDLE h = nullptr;
  ASSERT_EQ(ulFaultyCorrection_CreateHandleW(nullptr, &h), 0u);
  ASSERT_EQ(ulFaultyCorrection_AddPixel(h, 0, 1), 0u);
  QVIMAGEHANDLE img = nullptr;
  ASSERT_EQ(ulImage_CreateHandle(3, &img), 0u);
  ASSERT_EQ(ulImage_Alloc1(img, 1, 3, 0, 0), 0u);
  void** lines = nullptr;
  ulImage_GetLinePtrs(img, &lines);
  auto* p = static_cast<uint8_t*>(lines[0]);
  const uint8_t pixels[9] = {10, 20, 30, 255, 255, 255, 20, 41, 50};
  std::copy(pixels, pixels + 9, p);
  ASSERT_EQ(ulFaultyCorrection_CorrectIT(h, 2, 0, 1, 1, img, 1), 0u);
  EXPECT_EQ(std::vector<int>(p + 3, p + 6), std::vector<int>({15, 31, 40}));  // 30.5 rounds up
  ulImage_DeleteHandle(&img);
  ulFaultyCorrection_DeleteHandle(&h);
}

TEST(GreyFactor, FiltersInTheBeamGiveNamesAndFactor) {
  const std::string path = write("grey.ini",
                                 "[Grey]\r\nNumber=3\r\nName0=ND 0.5\r\nFactor0=0.3\r\nName1=ND1\r\nFactor1=0.1\r\n"
                                 "Name2=Klar\r\nActive=0 1\r\n"
                                 "[Empty]\r\nNumber=0\r\n[BadIndex]\r\nNumber=1\r\nName0=A\r\nActive=1\r\n"
                                 "[BadFactor]\r\nNumber=1\r\nName0=A\r\nFactor0=0\r\n");
  Ini ini(path);
  QVGREYFACTORHANDLE h = nullptr;
  ASSERT_EQ(ulGreyFactor_CreateHandle(ini.h, "Grey", &h), 0u) << errorText();
  // As the connector joins the names of the filters in the beam.
  uint32_t count = 0;
  int32_t entries[260] = {};
  ASSERT_EQ(ulGreyFactor_GetStatus(h, -1, 0, 260, &count, entries), 0u);
  std::u16string joined;
  for (uint32_t i = 0; i < count; ++i) {
    char16_t text[260] = {};
    ASSERT_EQ(ulGreyFactor_GetParameter(h, entries[i], 0, text, 0), 0u);
    joined += (i ? u", " : u"") + std::u16string(text);
  }
  EXPECT_EQ(joined, u"ND 0.5, ND1");
  double factor = 0;
  ASSERT_EQ(ulGreyFactor_GetFactor(h, &factor), 0u);
  EXPECT_DOUBLE_EQ(factor, 0.03);
  char16_t text[260] = {};
  ASSERT_EQ(ulGreyFactor_GetParameter(h, 2, 1, text, 0), 0u);
  EXPECT_EQ(std::u16string(text), u"1");

  const int32_t clear[] = {2};
  ASSERT_EQ(ulGreyFactor_SetActive(h, 1, clear), 0u);
  ASSERT_EQ(ulGreyFactor_GetFactor(h, &factor), 0u);
  EXPECT_DOUBLE_EQ(factor, 1);
  const int32_t outside[] = {3};
  EXPECT_EQ(ulGreyFactor_SetActive(h, 1, outside), 0x5100000u);
  ASSERT_EQ(ulGreyFactor_GetStatus(h, -2, 0, 2, &count, entries), 0x5100000u);  // room for 2 of 3
  EXPECT_EQ(count, 3u);
  EXPECT_EQ(ulGreyFactor_GetParameter(h, 3, 0, text, 0), 0x7400000u);
  ulGreyFactor_DeleteHandle(&h);

  QVGREYFACTORHANDLE bad = nullptr;
  EXPECT_EQ(ulGreyFactor_CreateHandle(ini.h, "Empty", &bad), 0x6100000u);
  EXPECT_EQ(ulGreyFactor_CreateHandle(ini.h, "BadIndex", &bad), 0x5100000u);
  EXPECT_EQ(ulGreyFactor_CreateHandle(ini.h, "BadFactor", &bad), 0x5100000u);
  EXPECT_EQ(ulGreyFactor_CreateHandle(ini.h, "None", &bad), 0xA00000u);
  EXPECT_EQ(bad, nullptr);
  vError_Delete();
}
