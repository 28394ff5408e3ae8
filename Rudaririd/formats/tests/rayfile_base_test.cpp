// The ray-file base through a minimal format: 4-byte header (the ray count, patched at
// close), 28-byte rays, modes 1 and 2.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <vector>

#include "AtomicFile.h"
#include "FolderLock.h"
#include "PausedSave.h"
#include "RayFileBytes.h"
#include "TestEnvironment.h"
#include "FolderAtSave.h"
#include "TLanguage.h"
#include "TRayFile.h"
#include "QvTestSupport.h"
#include "qvexception.h"
#include "rayfile_test_util.h"

namespace fs = std::filesystem;

namespace {

class TPlainFile : public TRayFile {
 public:
  explicit TPlainFile(const char* name) : TRayFile(name) {}
  std::string sGetClassName() const override { return "TPlainFile"; }
  bool bHasTitle() const override { return false; }
  bool bHasUnit() const override { return false; }
  uint8_t ucGetSpectrumModes() const override { return SPECMODE_NO | SPECMODE_SINGLE_WL; }
  int iGetRaySize() const override { return 28; }
  std::string sGetFormatName() const override { return "Plain"; }
  void _vBeginFile() override {
    uint8_t h[4] = {};
    _iWrite(h, 4, 1);
  }
  void _vContinueFile() override { _vReadFileStart(); }
  bool _bStartEmptyAppendAnew() const override { return true; }
  void vStopWrite(int n, double flux) override {
    try {
      TRayFile::vStopWrite(n, flux);
      if (iStatus == STATUS_HEADER || iStatus == STATUS_RAYS) {
        uint8_t h[4];
        rayfile::putU32(h, ulRayNumber);
        if (_iSetFilePos(0, SEEK_SET) != 0) throw _errWrite("TPlainFile", __LINE__);
        _iWrite(h, 4, 1);
      }
    } catch (...) {
      Empty();
      throw;
    }
    vCloseFile();
  }
  void _vReadFileStart() override {
    uint8_t h[4];
    _iRead(h, 4, 1);
    ulRayNumber = rayfile::getU32(h);
    vSetRayStart();
  }
  float fFactor() const { return fFactorRadiom; }
  void vForceMode(uint8_t m) { ucSpectrumMode = m; }
};

using qvtest::errorCode;
using qvtest::errorText;
using rftest::TempDir;

std::vector<uint8_t> bytesOf(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Along the z axis.
TRay axialRay(float a, float base = 0) { return TRay{base + 1, base + 2, base + 3, 0, 0, 1, a}; }

}  // namespace

TEST(TRayFileBase, RecordLayouts) {
  EXPECT_EQ(sizeof(TRay), 28u);
  EXPECT_EQ(sizeof(TRayFile::TRayWavelength), 32u);
}

TEST(TRayFileBase, WriteAccountingAndReadBack) {
  TempDir t;
  TPlainFile f(t.file("a.ray").c_str());
  f.vStartWrite(false, TRayFile::SPECMODE_NO);
  EXPECT_EQ(f.iGetStatus(), TRayFile::STATUS_HEADER);
  f.vStartRays();
  for (int i = 0; i < 5; ++i) f.vWriteRay(axialRay(2.5f, float(i)));
  EXPECT_EQ(f.ulGetRayNumber(), 5u);
  EXPECT_DOUBLE_EQ(f.dGetLuminousFlux(), 12.5);
  f.vStopWrite(-1, 0);  // keeps what was counted
  EXPECT_EQ(f.iGetStatus(), TRayFile::STATUS_CLOSED);
  auto b = bytesOf(t.file("a.ray"));
  ASSERT_EQ(b.size(), 4u + 5 * 28);
  EXPECT_EQ(rayfile::getU32(b.data()), 5u);
  EXPECT_EQ(rayfile::getF32(b.data() + 4 + 28 * 4), 5.0f);  // x of the last ray

  EXPECT_EQ(f.ucStartRead(), TRayFile::SPECMODE_NO);
  EXPECT_EQ(f.ulGetFileSize(), 144u);
  std::vector<TRayFile::TRayWavelength> rays(10);
  int read = 0;
  f.vReadRays(rays.data(), 10, read);
  EXPECT_EQ(read, 5);
  EXPECT_EQ(rays[3].x, 4.0f);
  EXPECT_EQ(rays[3].wavelength, 555.0f);
  // Restart and skip: every second ray with one relative seek.
  f.vRestartRead();
  uint8_t rec[28];
  EXPECT_EQ(f.iReadRawRay(rec, 28, 1), 0);
  EXPECT_EQ(rayfile::getF32(rec), 2.0f);
  EXPECT_EQ(f.iReadRawRay(rec, 28, 3), -1);  // 2 records left: fails without raising
  f.vRestartRead();
  std::vector<uint8_t> block(28 * 8);
  f.vReadRawRays(block.data(), 28, 8, read);
  EXPECT_EQ(read, 5);
  TRayFile::TRayWavelength w{};
  EXPECT_EQ(f.iReadRay(w), -1);
  f.vStopRead();
  EXPECT_EQ(f.iGetStatus(), TRayFile::STATUS_CLOSED);
}

TEST(TRayFileBase, StopWriteCountRules) {
  TempDir t;
  TPlainFile f(t.file("b.ray").c_str());
  f.vStartWrite(false, 1);
  f.vStartRays();
  f.vWriteRay(axialRay(1));
  f.vWriteRay(axialRay(1));
  f.vStopWrite(0, 0.0);
  EXPECT_EQ(f.ulGetRayNumber(), 0u);
  EXPECT_EQ(rayfile::getU32(bytesOf(t.file("b.ray")).data()), 0u);
}

TEST(TRayFileBase, StateErrors) {
  TempDir t;
  TPlainFile f(t.file("c.ray").c_str());
  TRayFile::TRayWavelength w{};
  uint8_t rec[28];
  EXPECT_EQ(errorCode([&] { f.vStartRays(); }), 0x5000000u);
  EXPECT_EQ(errorCode([&] { f.iReadRawRay(rec, 28, 0); }), 0x5000000u);
  EXPECT_EQ(errorCode([&] { f.vRestartRead(); }), 0x5000000u);
  f.vStartWrite(false, 1);
  EXPECT_EQ(errorCode([&] { f.vWriteRay(axialRay(1)); }), 0x5000000u);
  EXPECT_EQ(errorCode([&] { f.vWriteRawRay(rec, 28); }), 0x5000000u);
  f.vStartRays();
  EXPECT_EQ(errorCode([&] { f.vStartRays(); }), 0x5000000u);
  EXPECT_EQ(errorCode([&] { f.iReadRay(w); }), 0x5000000u);
  f.vStopWrite(-1, 0);
  EXPECT_EQ(errorCode([&] { TPlainFile("/nonexistent/dir/x.ray").ucStartRead(); }), 0x3300000u);
  EXPECT_EQ(errorCode([&] { TPlainFile("/nonexistent/dir/x.ray").vStartWrite(false, 1); }), 0x3500000u);
  qv::deleteError();
}

// A ray file that cannot be made says why, naming the file, in the screen's language, and a
// destination that cannot take it is refused before the first ray (it used to read "Cannot
// create <path>" whatever the reason, and a folder under the name failed only at the end).
TEST(TRayFileBase, ADestinationThatCannotBeCreatedSaysWhy) {
  const fs::path dir = qvtest::testDir() / "out";
  fs::create_directories(dir / "locked");
  fs::create_directories(dir / "taken.ray");
  const std::string d = dir.string();
  const std::string longName = d + "/" + std::string(256, 'n') + ".ray";
  struct Case {
    std::string path, de, en;
  } cases[] = {
      {d + "/missing/x.ray", "der Ordner '" + d + "/missing' existiert nicht", "the folder '" + d + "/missing' does not exist"},
      {d + "/file.ray/x.ray", "'" + d + "/file.ray' ist kein Ordner", "'" + d + "/file.ray' is not a folder"},
      {d + "/taken.ray", "unter diesem Namen besteht ein Ordner", "a folder of that name exists"},
      {longName, "der Dateiname ist 260 Bytes lang, erlaubt sind höchstens 255",
       "the file name is 260 bytes long, at most 255 are allowed"},
      {d + "/locked/x.ray", "im Ordner '" + d + "/locked' fehlt die Schreibberechtigung",
       "no permission to write in the folder '" + d + "/locked'"},
  };
  std::ofstream(d + "/file.ray") << "a file";
  fs::permissions(dir / "locked", fs::perms::owner_read | fs::perms::owner_exec);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    qvtest::expectErrorInBothLanguages([&] { TPlainFile(c.path.c_str()).vStartWrite(false, 1); }, 0x3500000,
                                       "Die Datei '" + c.path + "' kann nicht angelegt werden: " + c.de,
                                       "Cannot create file '" + c.path + "': " + c.en);
  }
  fs::permissions(dir / "locked", fs::perms::owner_all);
  // Nothing was made anywhere: no file, no temporary file.
  std::vector<std::string> names;
  for (const auto& e : fs::recursive_directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"file.ray", "locked", "taken.ray"}));
}

TEST(TRayFileBase, SpectralModeChecks) {
  TempDir t;
  const std::string name = t.file("d.ray");
  TPlainFile f(name.c_str());
  TLanguage::setEnglisch();
  EXPECT_EQ(errorText([&] { f.vStartWrite(false, TRayFile::SPECMODE_WL_PER_RAY); }),
            "Rayfile write operation: spectral data mode 4 ('wavelength per ray') is not supported by "
            "destination format 'Plain'");
  EXPECT_FALSE(fs::exists(name));  // refused before the file is touched
  // A combination of bits is no mode at all.
  EXPECT_EQ(errorText([&] { f.vStartWrite(false, 3); }), "Invalid spectral data mode (3)");
  EXPECT_EQ(f.iGetStatus(), TRayFile::STATUS_CLOSED);
  EXPECT_EQ(errorText([&] { TRayFile::sGetSpectrumModeString(32); }), "Invalid spectral data mode (20)");
  EXPECT_EQ(TRayFile::sGetSpectrumModeString(16), "spectrum per ray");
  qv::deleteError();
}

TEST(TRayFileBase, FactorRadiomPerMode) {
  TempDir t;
  TPlainFile f(t.file("e.ray").c_str());
  f.vForceMode(TRayFile::SPECMODE_SINGLE_WL);
  struct {
    float nm;
    double factor;
  } cases[] = {{555.4f, 1 / 683.0}, {359.4f, 1.0}, {830.6f, 1.0}, {830.4f, 1 / (683.0 * 4.5181e-7)}};
  for (auto c : cases) {
    f.vSetDefaultWavelength(c.nm);
    EXPECT_NEAR(f.dGetFactorRadiom() / c.factor, 1.0, 1e-12) << c.nm;
  }
  f.vForceMode(TRayFile::SPECMODE_NO);
  EXPECT_EQ(f.dGetFactorRadiom(), 1.0);
  f.vForceMode(TRayFile::SPECMODE_WL_PER_RAY);
  EXPECT_EQ(f.dGetFactorRadiom(), 1.0);  // no spectrum set
  std::vector<double> v{0, 2, 0}, w{554, 555, 556};
  f.vSetSpectrum(v.data(), w.data(), 3);
  EXPECT_DOUBLE_EQ(f.dGetFactorRadiom(), 1 / 683.0);
  f.vForceMode(TRayFile::SPECMODE_SINGLE_SPEC);
  EXPECT_DOUBLE_EQ(f.dGetFactorRadiom(), 1 / 683.0);
  f.vForceMode(TRayFile::SPECMODE_SPEC_PER_RAY);
  EXPECT_EQ(errorCode([&] { f.dGetFactorRadiom(); }), 0x800000u);
  int n = -1;
  f.vGetSpectrum(nullptr, nullptr, &n);
  EXPECT_EQ(n, 3);
  f.vSetSpectrum(nullptr, nullptr, 0);
  f.vGetSpectrum(nullptr, nullptr, &n);
  EXPECT_EQ(n, 0);
  qv::deleteError();
}

// The factor of a single wavelength follows the wavelength in force at the first ray,
// whether given before the start, after it or by a header copy; then it is fixed.
TEST(TRayFileBase, TheFactorFollowsTheWavelengthUntilTheFirstRay) {
  TempDir t;
  const float at600 = static_cast<float>(1 / (683.0 * 0.631));  // ybar(600) = 0.631
  TPlainFile f(t.file("f.ray").c_str()), src(t.file("g.ray").c_str());
  f.vSetDefaultWavelength(600);
  f.vStartWrite(false, TRayFile::SPECMODE_SINGLE_WL);
  EXPECT_EQ(f.fGetDefaultWavelength(), 600.0f);
  EXPECT_NEAR(f.fFactor(), at600, 1e-6);
  f.vSetDefaultWavelength(555);
  EXPECT_FLOAT_EQ(f.fFactor(), static_cast<float>(1 / 683.0));
  src.vSetDefaultWavelength(600);
  src.vForceMode(TRayFile::SPECMODE_SINGLE_WL);
  f.vSetHeaderData(src);
  EXPECT_EQ(f.fGetDefaultWavelength(), 600.0f);
  EXPECT_NEAR(f.fFactor(), at600, 1e-6);
  f.vStartRays();
  f.vWriteRay(axialRay(1));
  // Two factors in one file would make its flux wrong: refused, the file goes on unchanged.
  EXPECT_EQ(errorCode([&] { f.vSetDefaultWavelength(555); }), 0x5000000u);
  EXPECT_EQ(errorText([&] { f.vSetDefaultWavelength(555); }),
            "Schreiben der Strahlendatei: die Wellenlänge von " + t.file("f.ray") +
                " kann sich nach dem ersten Strahl nicht mehr ändern");
  src.vSetDefaultWavelength(500);
  EXPECT_EQ(errorCode([&] { f.vSetHeaderData(src); }), 0x5000000u);
  f.vSetDefaultWavelength(600);  // the same wavelength is no change
  EXPECT_NEAR(f.fFactor(), at600, 1e-6);
  f.vWriteRay(axialRay(1));
  f.vStopWrite(-1, 0);
  // Appending keeps the file's wavelength.
  f.vStartWrite(true, TRayFile::SPECMODE_SINGLE_WL);
  EXPECT_EQ(errorCode([&] { f.vSetDefaultWavelength(700); }), 0x5000000u);
  f.vStopWrite(-1, 0);
  // Outside a write it is a plain setting.
  f.vSetDefaultWavelength(555);
  EXPECT_EQ(f.fGetDefaultWavelength(), 555.0f);
}

TEST(TRayFileBase, ReplacingAndAppending) {
  TempDir t;
  const std::string name = t.file("h.ray");
  { std::ofstream(name, std::ios::binary) << "old content"; }
  TPlainFile f(name.c_str());
  f.vStartWrite(false, 1);
  f.vStartRays();
  f.vWriteRay(axialRay(1));
  // The old file stays until the new one is complete.
  EXPECT_EQ(bytesOf(name).size(), 11u);
  f.vStopWrite(-1, 0);
  EXPECT_EQ(bytesOf(name).size(), 32u);
  EXPECT_EQ(std::distance(fs::directory_iterator(t.dir), fs::directory_iterator()), 1);

  // An abandoned write leaves the old file and no temporary file behind.
  f.vStartWrite(false, 1);
  f.vStartRays();
  f.vWriteRay(axialRay(1));
  f.Empty();
  EXPECT_EQ(bytesOf(name).size(), 32u);
  EXPECT_EQ(std::distance(fs::directory_iterator(t.dir), fs::directory_iterator()), 1);

  // Appending to a missing file creates it with size 0.
  const std::string missing = t.file("new.ray");
  TPlainFile g(missing.c_str());
  g.vStartWrite(true, 1);
  EXPECT_EQ(g.ulGetFileSize(), 0u);
  EXPECT_TRUE(fs::exists(missing));
  g.vStopWrite(-1, 0);
}

// A file whose last record is cut short would shift every appended ray: refused, untouched.
TEST(TRayFileBase, AppendingAfterAPartialRecordIsRefused) {
  TempDir t;
  const std::string name = t.file("p.ray");
  std::vector<uint8_t> bytes(4 + 2 * 28 + 5, 0x11);
  rayfile::putU32(bytes.data(), 2);
  { std::ofstream(name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size()); }
  TPlainFile f(name.c_str());
  EXPECT_EQ(errorCode([&] { f.vStartWrite(true, TRayFile::SPECMODE_NO); }), 0x3600000u);
  EXPECT_EQ(errorText([&] { f.vStartWrite(true, TRayFile::SPECMODE_NO); }),
            "An " + name + " kann nicht angehängt werden: die Datei endet in einem unvollständigen Strahl (5 Bytes)");
  EXPECT_EQ(f.iGetStatus(), TRayFile::STATUS_CLOSED);
  EXPECT_EQ(bytesOf(name), bytes);
  // Whole records append as before.
  bytes.resize(4 + 2 * 28);
  { std::ofstream(name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size()); }
  f.vStartWrite(true, TRayFile::SPECMODE_NO);
  f.vStartRays();
  f.vWriteRay(axialRay(1));
  f.vStopWrite(-1, 0);
  EXPECT_EQ(bytesOf(name).size(), 4u + 3 * 28);
}

// A write that fails on a full disk, or an append abandoned before its end, leaves the
// earlier file byte for byte: the appended tail goes, the patched header comes back.
TEST(TRayFileBase, AFailedAppendLeavesTheEarlierFile) {
  TempDir t;
  const std::string name = t.file("a.ray");
  {
    TPlainFile f(name.c_str());
    f.vStartWrite(false, TRayFile::SPECMODE_NO);
    f.vStartRays();
    for (int i = 0; i < 3; ++i) f.vWriteRay(axialRay(2, float(i)));
    f.vStopWrite(-1, 0);
  }
  const auto before = bytesOf(name);
  ASSERT_EQ(before.size(), 4u + 3 * 28);
  // The disk fills while the rays go out, while the header is patched, or at the flush.
  for (int64_t budget : {0, 10, 28 * 4, 28 * 5 + 2}) {
    TPlainFile f(name.c_str());
    {
      TRayFileStream::TWriteFailureGuard full(budget);
      EXPECT_EQ(errorCode([&] {
                  f.vStartWrite(true, TRayFile::SPECMODE_NO);
                  f.vStartRays();
                  for (int i = 0; i < 5; ++i) f.vWriteRay(axialRay(3, float(10 + i)));
                  f.vStopWrite(-1, 0);
                }),
                0x3600000u)
          << budget;
    }
    EXPECT_EQ(f.iGetStatus(), TRayFile::STATUS_CLOSED);
    EXPECT_EQ(bytesOf(name), before) << "budget " << budget;
  }
  // Stopped before the end: the same.
  {
    TPlainFile f(name.c_str());
    f.vStartWrite(true, TRayFile::SPECMODE_NO);
    f.vStartRays();
    for (int i = 0; i < 40000; ++i) f.vWriteRay(axialRay(3, float(i)));  // past the stream's buffer
    EXPECT_GT(bytesOf(name).size(), before.size());
    f.Empty();
  }
  EXPECT_EQ(bytesOf(name), before);
  // An append that completes keeps its rays and the new count.
  TPlainFile f(name.c_str());
  f.vStartWrite(true, TRayFile::SPECMODE_NO);
  f.vStartRays();
  f.vWriteRay(axialRay(3));
  f.vStopWrite(-1, 0);
  const auto after = bytesOf(name);
  EXPECT_EQ(after.size(), before.size() + 28);
  EXPECT_EQ(rayfile::getU32(after.data()), 4u);
}

// A write that fails names the file, and a full disk says so (it used to give the code alone),
// wherever the disk fills: in the rays, the patched header or the last flush.
TEST(TRayFileBase, AFullDiskIsNamedWithTheFile) {
  TempDir t;
  const std::string name = t.file("n.ray");
  for (bool english : {true, false}) {
    english ? TLanguage::setEnglisch() : TLanguage::setDeutsch();
    for (int64_t budget : {0, 28 * 2, 4 + 28 * 5 + 2}) {
      SCOPED_TRACE(budget);
      TPlainFile f(name.c_str());
      TRayFileStream::TWriteFailureGuard full(budget);
      qvtest::expectError(
          [&] {
            f.vStartWrite(false, TRayFile::SPECMODE_NO);
            f.vStartRays();
            for (int i = 0; i < 5; ++i) f.vWriteRay(axialRay(3, float(i)));
            f.vStopWrite(-1, 0);
          },
          0x3600000, english ? "File '" + name + "': the disk is full" : "Datei '" + name + "': der Datenträger ist voll");
      EXPECT_FALSE(fs::exists(name));
    }
  }
  TLanguage::setDeutsch();
}

// A complete ray file that cannot take its place says why, naming the file: a rename the
// system refuses (a folder put at its name at the last moment), or a folder that another
// program of this product keeps locked (stopped between its own save's check and rename).
// Only a refusal of the last check was said; these read "Cannot write file '...'" alone.
// Nothing is left of the write either way.
TEST(TRayFileBase, ARayFileThatCannotTakeItsPlaceSaysWhy) {
  TempDir t;
  TLanguage::setEnglisch();
  const std::string name = t.file("n.ray");
  auto write = [&] {
    TPlainFile f(name.c_str());
    f.vStartWrite(false, TRayFile::SPECMODE_NO);
    f.vStartRays();
    f.vWriteRay(axialRay(3));
    f.vStopWrite(-1, 0);
  };
  {
    SCOPED_TRACE("rename refused");
    const qvtest::TFolderAtSaveGuard folder(name);
    qvtest::expectError(write, 0x3600000, "Cannot write file '" + name + "': it is a folder");
    fs::remove(name);
  }
  {
    SCOPED_TRACE("folder locked");
    const qv::TFolderLockWaitGuard wait(std::chrono::milliseconds(300));
    qvtest::TPausedSave other(t.file("other.ray"), [&t] { qv::writeFileAtomically(t.file("other.ray"), "theirs"); });
    ASSERT_TRUE(other.bStartAndPause(false));
    qvtest::expectError(write, 0x3600000,
                        "Cannot write file '" + name + "': the program '" + fs::read_symlink("/proc/self/exe").string() +
                            "' (process " + std::to_string(other.pid()) + ") holds its folder '" + t.dir.string() +
                            "' locked and has not let it go for 300 ms (it may be stopped or hanging)");
    const qvtest::ChildEnd end = other.end();
    EXPECT_TRUE(end.exited && end.exitCode == 0) << end.describe();
  }
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(t.dir)) names.push_back(e.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{"other.ray"});
  TLanguage::setDeutsch();
}

// The header information is shown in a message box: numbers with the screen's sign (German here).
TEST(TRayFileBase, InfoText) {
  TLanguage::setDeutsch();
  TempDir t;
  TPlainFile f(t.file("i.ray").c_str());
  const std::string info = f.vsPrintfInfo();
  EXPECT_EQ(info, "Datei: " + t.file("i.ray") +
                      "\nFormat: Plain\nLichttechnische Metrik: photogrammetrisch\nLichtstrom: 0,000000000\n"
                      "Strahlenanzahl: 0\nSpektrummode: SPECMODE_NO\nAmplitudenmode: konstante Amplitude\n");
  f.vForceMode(TRayFile::SPECMODE_SINGLE_WL);
  f.vSetAmplitudeMode(1);
  const std::string info2 = f.vsPrintfInfo();
  EXPECT_NE(info2.find("Lichttechnische Metrik: radiometrisch\nStrahlungsfluss: "), std::string::npos);
  EXPECT_NE(info2.find("SPECMODE_SINGLE_WL: \n555,00000 nm\n"), std::string::npos);
  EXPECT_NE(info2.find("variable Amplitude"), std::string::npos);
  // An English screen reads it in English, with the point.
  TLanguage::setEnglisch();
  EXPECT_EQ(f.vsPrintfInfo(), "File: " + t.file("i.ray") +
                                  "\nFormat: Plain\nPhotometric metric: radiometric\nRadiant flux: 0.000000000\n"
                                  "Number of rays: 0\nSpectrum mode: SPECMODE_SINGLE_WL: \n555.00000 nm\n"
                                  "Amplitude mode: variable amplitude\n");
  TLanguage::setDeutsch();
}
