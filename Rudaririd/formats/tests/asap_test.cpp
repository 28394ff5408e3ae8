#include <gtest/gtest.h>

#include <vector>

#include "AsapFile.h"
#include "SpecialFiles.h"
#include "FolderAtSave.h"
#include "TLanguage.h"
#include "TestEnvironment.h"
#include "rayfile_test_util.h"

using namespace rftest;

namespace {

// The header of the table, written out field by field.
Bytes asapHeader(const std::string& title, float flux, float count, int32_t negCount,
                 const std::string& columns = "XYZABCF MM      ") {
  Bytes h;
  h.hex({0xF7, 0x1C, 0x00, 0x00});  // 7415
  h.zeros(24);
  h.text(title, 24);
  h.i32(7);
  h.text("Tot FLUX", 8);
  h.f32(flux);
  h.text(columns, 16);
  h.text("Ray Number     ", 16);
  h.hex({0x00, 0x00, 0x80, 0x3F});  // 1.0
  h.f32(count);
  h.i32(negCount);
  h.text("Wavelength     ", 16);
  h.f32(0.0f).f32(0.0f);
  h.hex({0xFF, 0xFF, 0xFF, 0xFF});  // -1
  return h;
}

void writeTwoRays(const std::string& path, const std::string& title = "Demo") {
  TAsapFile f(path.c_str());
  f.vSetTitle(title);
  f.vStartWrite(false, TRayFile::SPECMODE_NO);
  f.vStartRays();
  f.vWriteRay(TRay{1, 2, 3, 0, 0, 1, 5});
  TRayFile::TRayWavelength w{};
  static_cast<TRay&>(w) = TRay{4, 5, 6, 0, 1, 0, 7};
  w.wavelength = 600;
  f.vWriteRayWavelength(w);
  f.vStopWrite(-1, 0);
}

}  // namespace

TEST(TAsapFile, EmptyFileIsTheBareHeader) {
  TempDir t;
  const std::string name = t.file("empty.dis");
  TAsapFile f(name.c_str());
  f.vSetTitle("Test");
  f.vStartWrite(false, TRayFile::SPECMODE_NO);
  f.vStartRays();
  f.vStopWrite(0, 0.0);
  auto expected = asapHeader("Test", 0.0f, 0.0f, 1);
  ASSERT_EQ(expected.size(), 140u);
  EXPECT_EQ(bytesOf(name), expected.b);
}

TEST(TAsapFile, RaysAndPatchedTotals) {
  TempDir t;
  const std::string name = t.file("two.dis");
  writeTwoRays(name);
  Bytes expected = asapHeader("Demo", 12.0f, 2.0f, -1);
  expected.ray(1, 2, 3, 0, 0, 1, 5).ray(4, 5, 6, 0, 1, 0, 7);
  EXPECT_EQ(bytesOf(name), expected.b);

  TAsapFile r(name.c_str());
  EXPECT_EQ(r.ucStartRead(), TRayFile::SPECMODE_NO);
  EXPECT_EQ(r.ulGetRayNumber(), 2u);
  EXPECT_DOUBLE_EQ(r.dGetFlux(), 12.0);
  EXPECT_EQ(r.sGetTitle(), "Demo");
  std::vector<TRayFile::TRayWavelength> rays(3);
  int n = 0;
  r.vReadRays(rays.data(), 3, n);
  ASSERT_EQ(n, 2);
  EXPECT_EQ(rays[1].x, 4.0f);
  EXPECT_EQ(rays[1].dy, 1.0f);
  EXPECT_EQ(rays[1].amplitude, 7.0f);
  EXPECT_EQ(rays[1].wavelength, 555.0f);  // ASAP keeps no wavelength
  r.vStopRead();
}

TEST(TAsapFile, Titles) {
  TempDir t;
  struct {
    std::string in, out;
  } cases[] = {
      {"123456789012345678901234567890", "12345678901234567890123"},  // 23 characters kept
      {"Lamp   ", "Lamp"},                                             // trailing blanks dropped
      {"Leuchte \xC3\xA4", "Leuchte \xC3\xA4"},                       // "ä", byte 0xE4 in the file
  };
  for (auto& c : cases) {
    const std::string name = t.file("t.dis");
    TAsapFile f(name.c_str());
    f.vSetTitle(c.in);
    f.vStartWrite(false, 1);
    f.vStopWrite(0, 0);
    TAsapFile r(name.c_str());
    r.ucStartRead();
    EXPECT_EQ(r.sGetTitle(), c.out);
  }
  // 24 title characters written by another program come back whole.
  const std::string name = t.file("t24.dis");
  writeBytes(name, asapHeader("ABCDEFGHIJKLMNOPQRSTUVWX", 0, 0, 1).b);
  TAsapFile r(name.c_str());
  r.ucStartRead();
  EXPECT_EQ(r.sGetTitle(), "ABCDEFGHIJKLMNOPQRSTUVWX");
  EXPECT_EQ(bytesOf(t.file("t.dis"))[28 + 8], 0xE4);
}

TEST(TAsapFile, CountFollowsTheFileSize) {
  TempDir t;
  const std::string name = t.file("k.dis");
  Bytes b = asapHeader("", 1.0f, 99.0f, -98);  // the header's count is superseded
  b.ray(1, 1, 1, 0, 0, 1, 1).ray(2, 2, 2, 0, 0, 1, 1).ray(3, 3, 3, 0, 0, 1, 1);
  b.zeros(5);
  writeBytes(name, b.b);
  TAsapFile r(name.c_str());
  r.ucStartRead();
  EXPECT_EQ(r.ulGetRayNumber(), 3u);
  TRayFile::TRayWavelength w{};
  int read = 0;
  std::vector<TRayFile::TRayWavelength> rays(10);
  r.vReadRays(rays.data(), 10, read);
  EXPECT_EQ(read, 3);
  EXPECT_EQ(r.iReadRay(w), -1);
}

TEST(TAsapFile, HeaderChecks) {
  TempDir t;
  const std::string name = t.file("bad.dis");
  // 7415 + 1024 passes the marker check.
  Bytes ok = asapHeader("", 0, 0, 1);
  ok.b[1] = 0x20;  // 0x20F7 = 8439
  writeBytes(name, ok.b);
  TAsapFile r(name.c_str());
  EXPECT_EQ(caught([&] { r.ucStartRead(); }).code, 0u);
  r.vStopRead();

  Bytes badMarker = asapHeader("", 0, 0, 1);
  badMarker.b[0] = 0xF8;
  writeBytes(name, badMarker.b);
  auto c = caught([&] { r.ucStartRead(); });
  EXPECT_EQ(c.code, 0xe3337156u);
  EXPECT_EQ(c.text, "Fehlerhaftes ASAP - Dateiformat!\nDatei '" + name + "'");
  EXPECT_EQ(r.iGetStatus(), TRayFile::STATUS_CLOSED);

  Bytes badCount = asapHeader("", 0, 0, 1);
  badCount.b[52] = 8;
  badCount.b[1] = 0x20;
  writeBytes(name, badCount.b);
  c = caught([&] { r.ucStartRead(); });
  EXPECT_EQ(c.code, 0xe3337156u);
  EXPECT_EQ(c.text, "Unbekanntes ASAP - Dateiformat!\nAnzahl der Daten pro Strahl = 8\nDatei '" + name + "'");

  // Shorter than its header: the base's read error.
  writeBytes(name, std::vector<uint8_t>(ok.b.begin(), ok.b.begin() + 100));
  EXPECT_EQ(caught([&] { r.ucStartRead(); }).code, 0x3300000u);
}

TEST(TAsapFile, OnlyModeOneIsAccepted) {
  TempDir t;
  const std::string name = t.file("m.dis");
  TAsapFile f(name.c_str());
  TLanguage::setEnglisch();
  auto c = caught([&] { f.vStartWrite(false, TRayFile::SPECMODE_SINGLE_WL); });
  EXPECT_EQ(c.code, 0x5100000u);
  EXPECT_EQ(c.text,
            "Rayfile write operation: spectral data mode 2 ('single wavelength for all rays') is not supported by "
            "destination format 'ASAP ray file'");
  TLanguage::setDeutsch();
  c = caught([&] { f.vStartWrite(false, TRayFile::SPECMODE_WL_PER_RAY); });
  EXPECT_NE(c.text.find("'ASAP Strahlendatei'"), std::string::npos);
  EXPECT_FALSE(fs::exists(name));
  TLanguage::setEnglisch();
}

TEST(TAsapFile, UnitLabel) {
  TempDir t;
  const std::string cm = t.file("cm.dis");
  TAsapFile w(cm.c_str());
  w.vSetUnit(1);
  EXPECT_EQ(w.iGetUnit(), 1);
  w.vSetUnit(2);
  w.vSetUnit(1);
  w.vStartWrite(false, 1);
  w.vStopWrite(0, 0);
  EXPECT_EQ(bytesOf(cm), asapHeader("", 0, 0, 1, "XYZABCF CM      ").b);
  EXPECT_EQ(caught([&] { w.vSetUnit(4); }).text, "Unbekannte Einheit");

  // Reading keeps the unit last set; a copy between ASAP files keeps the label text.
  TAsapFile src(cm.c_str());
  src.ucStartRead();
  EXPECT_EQ(src.iGetUnit(), 0);
  const std::string copy = t.file("copy.dis");
  TAsapFile dst(copy.c_str());
  dst.vSetHeaderData(src);
  dst.vStartWrite(false, 1);
  dst.vStopWrite(0, 0);
  EXPECT_EQ(bytesOf(copy), bytesOf(cm));
}

TEST(TAsapFile, AppendAddsToTheTotals) {
  TempDir t;
  const std::string name = t.file("app.dis");
  for (int explicitCount : {1, -1}) {
    writeTwoRays(name);
    TAsapFile a(name.c_str());
    a.vStartWrite(true, 1);
    a.vStartRays();
    a.vWriteRay(TRay{7, 8, 9, 1, 0, 0, 3});
    a.vStopWrite(explicitCount, explicitCount < 0 ? 0.0 : 3.0);
    Bytes expected = asapHeader("Demo", 15.0f, 3.0f, -2);
    expected.ray(1, 2, 3, 0, 0, 1, 5).ray(4, 5, 6, 0, 1, 0, 7).ray(7, 8, 9, 1, 0, 0, 3);
    EXPECT_EQ(bytesOf(name), expected.b) << explicitCount;
  }
  // Appending to a missing file fails and leaves no empty file behind.
  const std::string missing = t.file("missing.dis");
  TAsapFile m(missing.c_str());
  EXPECT_EQ(caught([&] { m.vStartWrite(true, 1); }).code, 0x3300000u);
  EXPECT_FALSE(fs::exists(missing));
}

TEST(TAsapFile, TextExport) {
  TempDir t;
  const std::string src = t.file("two.dis"), txt = t.file("two.txt");
  TAsapFile f(t.file("unused.dis").c_str());
  // The listing's own words follow the screen's language; what it quotes of the file stays.
  struct Words {
    bool english;
    const char* record1;
    const char* rays;
    const char* end;
    const char* left;
    const char* noAsap;
  } languages[] = {
      {false, "Record1: ASAP-Strahlenfile mit 4 * 7 = 28 Bytes je Record\n", "Record6 und folgende:\n",
       "Ende der Datei erreicht", "Noch 3 Bytes bis zum Dateiende\n", "Record1: 12345, -> kein ASAP-Strahlenfile\n"},
      {true, "Record1: ASAP ray file with 4 * 7 = 28 bytes per record\n", "Record6 and following:\n",
       "End of file reached", "3 bytes left to the end of the file\n", "Record1: 12345, -> no ASAP ray file\n"},
  };
  for (const Words& w : languages) {
    SCOPED_TRACE(w.english ? "English" : "German");
    w.english ? TLanguage::setEnglisch() : TLanguage::setDeutsch();
    writeTwoRays(src);
    f.iExportAscii(src.c_str(), txt.c_str(), true);
    const std::string head = std::string(w.record1) +
                             "Record2: \"Demo\" 7\n"
                             "Record3: \"Tot FLUX        \"        12.000000 \"XYZABCF MM      \"\n"
                             "Record4: \"Ray Number      \"         1.000000          2.000000  -1\n"
                             "Record5: \"Wavelength      \"         0.000000          0.000000  -1\n";
    const std::string expected =
        head + w.rays +
        " X          Y          Z          A          B          C          F         \n"
        " 1.000e+00  2.000e+00  3.000e+00  0.000e+00  0.000e+00  1.000e+00  5.000e+00 \n"
        " 4.000e+00  5.000e+00  6.000e+00  0.000e+00  1.000e+00  0.000e+00  7.000e+00 \n" +
        w.end;
    auto b = bytesOf(txt);
    EXPECT_EQ(std::string(b.begin(), b.end()), expected);

    // Without rays, and with bytes after the data.
    auto raw = bytesOf(src);
    raw.insert(raw.end(), {1, 2, 3});
    writeBytes(src, raw);
    f.iExportAscii(src.c_str(), txt.c_str(), false);
    b = bytesOf(txt);
    EXPECT_EQ(std::string(b.begin(), b.end()), head + w.left);

    // No ASAP file: a one-line report, no error.
    writeBytes(src, Bytes().i32(12345).zeros(200).b);
    f.iExportAscii(src.c_str(), txt.c_str(), true);
    b = bytesOf(txt);
    EXPECT_EQ(std::string(b.begin(), b.end()), w.noAsap);
  }
  TLanguage::setDeutsch();  // the messages are in the screen's language

  auto c = caught([&] { f.iExportAscii(t.file("none.dis").c_str(), txt.c_str(), true); });
  EXPECT_EQ(c.code, 0xe3537151u);
  EXPECT_EQ(c.text, t.file("none.dis") + " kann nicht geöffnet werden");
  c = caught([&] { f.iExportAscii(src.c_str(), "/nonexistent/dir/x.txt", true); });
  EXPECT_EQ(c.text, "Die Datei '/nonexistent/dir/x.txt' kann nicht angelegt werden: der Ordner '/nonexistent' "
                    "existiert nicht");
  // A header that ends early: the record position cannot be reached.
  writeBytes(src, Bytes().i32(7415).zeros(40).b);
  EXPECT_EQ(caught([&] { f.iExportAscii(src.c_str(), txt.c_str(), true); }).code, 0xe3637154u);
}

// A text export that cannot take its place (a folder put at its name at the last moment) says
// why, naming the file; it read "Cannot write <file>" alone.
TEST(TAsapFile, ATextExportThatCannotTakeItsPlaceSaysWhy) {
  TempDir t;
  TLanguage::setEnglisch();
  const std::string src = t.file("two.dis"), txt = t.file("two.txt");
  writeTwoRays(src);
  TAsapFile f(t.file("unused.dis").c_str());
  const qvtest::TFolderAtSaveGuard folder(txt);
  const Caught c = caught([&] { f.iExportAscii(src.c_str(), txt.c_str(), true); });
  EXPECT_EQ(c.code, 0x3600000u);
  EXPECT_EQ(c.text, "Cannot write file '" + txt + "': it is a folder");
  TLanguage::setDeutsch();
}

// A name that leads to no regular file is not opened, naming it: reading, appending to it or
// exporting it blocked for ever on a FIFO.
TEST(TAsapFile, SpecialFilesAreRefusedNamingThem) {
  TLanguage::setEnglisch();
  for (const auto& k : qvtest::specialKinds()) {
    SCOPED_TRACE(k.word);
    const std::string p = (qvtest::testDir() / (std::string(k.word) + ".dis")).string();
    qvtest::makeSpecialFile(k.kind, p);
    const std::string why = "'" + p + "' is not a regular file (" + k.word + ")";
    TAsapFile f(p.c_str());
    Caught c = caught([&] { f.ucStartRead(); });
    EXPECT_EQ(c.code, 0x3300000u);
    EXPECT_EQ(c.text, why);
    c = caught([&] { f.vStartWrite(true, TRayFile::SPECMODE_NO); });
    EXPECT_EQ(c.code, 0x3500000u);
    // A folder is refused by the check before any work, as a file that cannot be made there.
    EXPECT_EQ(c.text, k.kind == qvtest::ESpecialFile::folder
                          ? "Cannot create file '" + p + "': a folder of that name exists"
                          : why);
    c = caught([&] { f.iExportAscii(p.c_str(), (qvtest::testDir() / "out.txt").c_str(), true); });
    EXPECT_EQ(c.code, 0xe3537151u);
    EXPECT_EQ(c.text, why);
  }
  TLanguage::setDeutsch();
}
