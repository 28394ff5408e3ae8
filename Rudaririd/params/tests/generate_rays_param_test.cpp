#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <limits>
#include <utility>
#include <vector>

#include "QVMemIniFile.h"
#include "TGenerateRaysParam.h"
#include "TMergeParam.h"
#include "TQVLParam.h"
#include "TRayFormatParam.h"
#include "param_test_util.h"

using paramtest::expectError;

namespace {

using paramtest::kBad;

// The ray-blocks flag travels only by assignment; jobs build such objects.
struct BlockParam : TGenerateRaysParam {
  BlockParam() { _vSetRayBlocksMode(true); }
};

class GenerateRaysParam : public paramtest::ParamTest {};

TEST_F(GenerateRaysParam, ProtocolTextOfNewObjectInBothLanguages) {
  TGenerateRaysParam p;
  EXPECT_EQ(p.sGetJobProtocolInfo(),
            "Conversion parameter\n--------------------\nStart value: 0\nTarget luminous flux: 0 lm\n"
            "Record weight: 1.0000\nRay count: 1000000\nAmplitude: fixed\nRandomize rays: no\n");
  TLanguage::setDeutsch();
  EXPECT_EQ(p.sGetJobProtocolInfo(),
            "Konvertierungsparameter\n--------------------\nStartwert: 0\nZiellichtstrom: 0 lm\n"
            "Datensatzgewicht: 1.0000\nStrahlenanzahl: 1000000\nAmplitude: fest\n"
            "Strahlen zuf\u00e4llig tauschen: nein\n");
}

TEST_F(GenerateRaysParam, ProtocolTextOfChangedValuesAndBlocks) {
  BlockParam p;
  p.SetStartValue(17);
  p.SetLuminousFlux(12345.678);
  p.SetMergeDatasetWeight(0.5);
  p.SetAmplitudeMode(1);
  p.SetRandomizeRays(true);
  p.SetBlockCount(2);
  p.SetRayCount(300, 2);
  std::string text = "old text is replaced";
  p.WriteJobProtocolInfo(&text);
  EXPECT_EQ(text,
            "Conversion parameter\n--------------------\nStart value: 17\nTarget luminous flux: 12345.678 lm\n"
            "Record weight: 0.5000\nBlock count: 2\nRay count - block 1: 1000000\nRay count - block 2: 300\n"
            "Amplitude: variable\nRandomize rays: yes\n");
  expectError([&] { p.WriteJobProtocolInfo(static_cast<std::string*>(nullptr)); }, kBad,
              "Protocol info pointer");
}

// The protocol states the target flux as the job file holds it ("LuminousFlux", single
// precision): "%.4g" wrote 1234.5 lm as "1234" and 12345.6 as "1.235e+04".
TEST_F(GenerateRaysParam, TheProtocolStatesTheTargetFluxAsTheJobFileHoldsIt) {
  for (const double flux : {1234.5, 12345.6, 1000.0, 0.125, 2.5e7, 333.333333333}) {
    TGenerateRaysParam p;
    p.SetLuminousFlux(flux);
    QVMemIniFile job;
    p.WriteIni(&job, "Job0");
    std::string text;
    p.WriteJobProtocolInfo(&text);
    const std::string line = "Target luminous flux: " + job.sReadString("Job0", "LuminousFlux", "-") + " lm\n";
    EXPECT_NE(text.find(line), std::string::npos) << text;
  }
  TGenerateRaysParam p;
  p.SetLuminousFlux(1234.5);
  std::string text;
  p.WriteJobProtocolInfo(&text);
  EXPECT_NE(text.find("Target luminous flux: 1234.5 lm\n"), std::string::npos) << text;
  p.SetLuminousFlux(12345.6);
  p.WriteJobProtocolInfo(&text);
  EXPECT_NE(text.find("Target luminous flux: 12345.6 lm\n"), std::string::npos) << text;
}

TEST_F(GenerateRaysParam, FileFormWritesTheTextInWindows1252) {
  TLanguage::setDeutsch();
  TAsapParam p;  // the file form composes through the class's own text form
  p.SetTitle("Lampe");
  std::string path = (dir / "protocol.txt").string();
  std::FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  p.WriteJobProtocolInfo(f);
  std::fclose(f);
  std::ifstream in(path, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(bytes.find("Strahlen zuf\xE4llig tauschen: nein\nTitel: Lampe\nL\xE4ngeneinheit: mm\n"),
            std::string::npos);
  expectError([&] { TGenerateRaysParam().WriteJobProtocolInfo(static_cast<std::FILE*>(nullptr)); },
              0x3600000, "Protokolldatei noch nicht ge\u00f6ffnet");
}

// A protocol file that is not open, or that refuses the text (a full disk), is told in the
// screen's language, naming the file and the reason. The parameters used to say "Log file" or
// "Log file not open" in English on every screen, also for a full disk.
TEST_F(GenerateRaysParam, ProtocolFileFailuresSayWhyInTheScreensLanguage) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  TGenerateRaysParam rays;
  TAsapParam asap;
  TQVLParam qvl;
  TMergeParam merge;
  std::string mergeText;
  const std::vector<std::pair<const char*, std::function<void(std::FILE*)>>> writers = {
      {"TGenerateRaysParam", [&](std::FILE* f) { rays.WriteJobProtocolInfo(f); }},
      {"TAsapParam", [&](std::FILE* f) { asap.WriteJobProtocolInfo(f); }},
      {"TQVLParam", [&](std::FILE* f) { qvl.vWriteJobProtocolInfo(f); }},
      {"TMergeParam", [&](std::FILE* f) { merge.WriteJobProtocolInfo(&mergeText, f); }}};
  for (const auto& [name, write] : writers) {
    SCOPED_TRACE(name);
    qvtest::expectErrorInBothLanguages([&] { write(nullptr); }, 0x3600000, "Protokolldatei noch nicht ge\u00f6ffnet",
                                       "Logfile not open");
    std::FILE* full = std::fopen("/dev/full", "wb");
    ASSERT_NE(full, nullptr);
    qvtest::expectErrorInBothLanguages(
        [&] { write(full); }, 0x3600000,
        "Fehler beim Schreiben der Protokolldatei '/dev/full': der Datentr\u00e4ger ist voll",
        "Error writing logfile '/dev/full': the disk is full");
    std::fclose(full);
  }
}

TEST_F(GenerateRaysParam, SettersRejectValuesOutsideTheirLimits) {
  TGenerateRaysParam p;
  p.SetStartValue(65535);
  EXPECT_EQ(p.iGetStartValue(), 65535);
  p.SetLuminousFlux(0.0);
  p.SetMergeDatasetWeight(0.0);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    std::function<void()> call;
    const char* text;
  } cases[] = {
      {[&] { p.SetStartValue(65536); }, "Start value 65536 is not allowed, allowed: 0 to 65535 (StartValue)"},
      {[&] { p.SetStartValue(-1); }, "Start value -1 is not allowed, allowed: 0 to 65535 (StartValue)"},
      {[&] { p.SetLuminousFlux(-0.001); },
       "Luminous flux -0.001 is not allowed, allowed: 0 or more (LuminousFlux)"},
      {[&] { p.SetLuminousFlux(nan); }, "Luminous flux nan is not allowed, allowed: 0 or more (LuminousFlux)"},
      {[&] { p.SetMergeDatasetWeight(-1); },
       "Record weight -1 is not allowed, allowed: 0 or more (MergeDatasetWeight)"},
      {[&] { p.SetMergeDatasetWeight(nan); },
       "Record weight nan is not allowed, allowed: 0 or more (MergeDatasetWeight)"},
      {[&] { p.SetRayCount(0, 1); }, "Number of rays 0 is not allowed, allowed: at least 1 (RayCount)"},
      {[&] { p.SetBlockCount(0); }, "Number of blocks 0 is not allowed, allowed: 1 to 10 (RayCount -> Block)"},
      {[&] { p.SetBlockCount(11); },
       "Number of blocks 11 is not allowed, allowed: 1 to 10 (RayCount -> Block)"},
      {[&] { p.SetAmplitudeMode(2); },
       "Amplitude mode 2 is not allowed, allowed: 0 (fixed) or 1 (variable) (AmplitudeMode)"},
  };
  for (auto& c : cases) expectError(c.call, kBad, c.text);
  // The refusal says in words which value is wrong and what is allowed (it used to say only
  // "RayCount" or "LuminousFlux"), in the screen's language.
  qvtest::expectErrorInBothLanguages([&] { p.SetRayCount(-5, 1); }, kBad,
                                     "Strahlenanzahl -5 ist nicht zulässig, erlaubt: mindestens 1 (RayCount)",
                                     "Number of rays -5 is not allowed, allowed: at least 1 (RayCount)");
  qvtest::expectErrorInBothLanguages([&] { p.SetLuminousFlux(-100.5); }, kBad,
                                     "Lichtstrom -100,5 ist nicht zulässig, erlaubt: 0 oder mehr (LuminousFlux)",
                                     "Luminous flux -100.5 is not allowed, allowed: 0 or more (LuminousFlux)");
  EXPECT_EQ(p.iGetStartValue(), 65535);
  EXPECT_EQ(p.dGetLuminousFlux(), 0.0);
  EXPECT_EQ(p.dGetMergeDatasetWeight(), 0.0);
  EXPECT_EQ(p.iGetRayCount(1), 1000000);
  EXPECT_EQ(p.iGetBlockCount(), 1);
  EXPECT_EQ(p.iGetAmplitudeMode(), 0);
}

TEST_F(GenerateRaysParam, RayCountWithBadBlockKeepsOverallCount) {
  TGenerateRaysParam p;
  expectError([&] { p.SetRayCount(100, 11); }, kBad,
              "Block 11 is not allowed, allowed: 1 to 10 (RayCount -> Block)");
  EXPECT_EQ(p.iGetRayCount(25), 100);  // without blocks any block gives the overall count

  BlockParam b;
  b.SetRayCount(7, 10);
  EXPECT_EQ(b.iGetRayCount(10), 7);
  EXPECT_EQ(b.iGetRayCount(1), 1000000);
  expectError([&] { b.iGetRayCount(11); }, kBad, "RayCount -> Block");
  expectError([&] { b.iGetRayCount(0); }, kBad, "RayCount -> Block");

  TGenerateRaysParam copy;
  copy = b;  // the flag travels by assignment
  EXPECT_TRUE(copy.bGetRayBlocksMode());
  EXPECT_EQ(copy.iGetRayCount(10), 7);
}

TEST_F(GenerateRaysParam, SpeosLocksTheAmplitudeModeAndAssignmentCarriesTheLock) {
  TSpeosParam s;
  EXPECT_TRUE(s.bGetFixAmplitudeMode());
  s.SetAmplitudeMode(1);
  s.SetAmplitudeMode(7);
  EXPECT_EQ(s.iGetAmplitudeMode(), 0);

  QVMemIniFile ini;
  ini.vWriteInteger("Job1/SpeosParam", "AmplitudeMode", 1);
  s.ReadIni(&ini, "Job1");
  EXPECT_EQ(s.iGetAmplitudeMode(), 0);

  TAsapParam a;
  static_cast<TGenerateRaysParam&>(a) = s;
  a.SetAmplitudeMode(1);
  EXPECT_EQ(a.iGetAmplitudeMode(), 0);
  EXPECT_EQ(s.sGetAmplitudeModeString(), "fixed");
}

TEST_F(GenerateRaysParam, IniRoundTrip) {
  TGenerateRaysParam p;
  p.SetStartValue(4711);
  p.SetRayCount(250000, 1);
  p.SetBlockCount(3);
  p.SetAmplitudeMode(1);
  p.SetRandomizeRays(true);
  p.SetLuminousFlux(1234.56789);
  p.SetMergeDatasetWeight(0.3);
  p.vSetSpecFromQVRAvailable(true);
  p.vSetDefaultWavelength(632.8f);
  p.vSetSpectrumUsed(true);
  QVMemIniFile ini;
  p.WriteIni(&ini, "Job1");
  EXPECT_EQ(ini.sReadString("Job1", "RayNumber1", ""), "250000");
  EXPECT_TRUE(ini.bValueExists("Job1", "RayNumber3"));  // written whatever the blocks flag
  std::vector<std::string> keys;
  ini.vReadSection("Job1", keys);
  EXPECT_EQ(keys, (std::vector<std::string>{"StartValue", "RayNumber", "BlockCount", "RayNumber1", "RayNumber2",
                                            "RayNumber3", "AmplitudeMode", "LuminousFlux", "MergeDatasetWeight",
                                            "RandomizeRays", "SpecFromQVRAvailable", "DefaultWavelength",
                                            "SpectrumUsed", "SpectrumFileName"}));

  QVMemIniFile reread;
  reread.vReadFromString(ini.sGetFileText());
  TGenerateRaysParam q;
  q.ReadIni(&reread, "Job1");
  EXPECT_EQ(q.iGetStartValue(), 4711);
  EXPECT_EQ(q.iGetRayCount(1), 250000);
  EXPECT_EQ(q.iGetBlockCount(), 1);  // read only in block mode
  EXPECT_EQ(q.iGetAmplitudeMode(), 1);
  EXPECT_TRUE(q.bGetRandomizeRays());
  EXPECT_EQ(static_cast<float>(q.dGetLuminousFlux()), 1234.56789f);  // single precision
  EXPECT_EQ(static_cast<float>(q.dGetMergeDatasetWeight()), 0.3f);
  EXPECT_TRUE(q.bGetSpecFromQVRAvailable());
  EXPECT_EQ(q.fGetDefaultWavelength(), 632.8f);
  EXPECT_TRUE(q.bGetSpectrumUsed());
  EXPECT_EQ(q.rsGetSpecFileName(), "");
}

TEST_F(GenerateRaysParam, ReadingWithoutKeysKeepsValuesAndOutOfRangeStopsTheRead) {
  TGenerateRaysParam p;
  p.SetStartValue(9);
  QVMemIniFile ini;
  p.ReadIni(&ini, "Empty");
  EXPECT_EQ(p.iGetStartValue(), 9);
  EXPECT_EQ(p.iGetRayCount(1), 1000000);

  ini.vWriteInteger("Bad", "StartValue", 12);
  ini.vWriteInteger("Bad", "RayNumber", 77);
  ini.vWriteInteger("Bad", "AmplitudeMode", 5);
  ini.vWriteBool("Bad", "RandomizeRays", true);
  expectError([&] { p.ReadIni(&ini, "Bad"); }, kBad,
              "Amplitude mode 5 is not allowed, allowed: 0 (fixed) or 1 (variable) (AmplitudeMode)");
  EXPECT_EQ(p.iGetStartValue(), 12);
  EXPECT_EQ(p.iGetRayCount(1), 77);
  EXPECT_FALSE(p.bGetRandomizeRays());
}

TEST_F(GenerateRaysParam, BlockModeReadsEveryBlockAndRejectsMissingOnes) {
  QVMemIniFile ini;
  ini.vReadFromString("[J]\nBlockCount=3\nRayNumber1=10\nRayNumber2=20\nRayNumber3=30\n"
                      "[K]\nBlockCount=2\nRayNumber1=10\n");
  BlockParam p;
  p.ReadIni(&ini, "J");
  EXPECT_EQ(p.iGetBlockCount(), 3);
  EXPECT_EQ(p.iGetRayCount(1), 10);
  EXPECT_EQ(p.iGetRayCount(3), 30);
  expectError([&] { p.ReadIni(&ini, "K"); }, kBad, "RayNumber2");

  ini.vReadFromString("[J]\nBlockCount=11\n");
  expectError([&] { p.ReadIni(&ini, "J"); }, kBad,
              "Number of blocks 11 is not allowed, allowed: 1 to 10 (RayCount -> Block)");
}

TEST_F(GenerateRaysParam, ProductConfigurationIsUsedWithoutIni) {
  TGenerateRaysParam p;
  p.SetStartValue(3);
  p.WriteIni(nullptr, "FromQVRtoASAPForm");
  EXPECT_EQ(getGyraGlobalConfig().lCommonReadLong("FromQVRtoASAPForm", "StartValue", -1), 3);
  TGenerateRaysParam q;
  q.ReadIni(nullptr, "FromQVRtoASAPForm");
  EXPECT_EQ(q.iGetStartValue(), 3);
}

}  // namespace
