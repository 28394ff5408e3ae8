/*
 * Writes small plane files through the image functions and reads them back through three routes:
 * Rastr::TFloatPicture, the ulImage read calls and ulImage_GetFileInfoW, which only reports
 * readability and pixel type. The files are made under qvtest::testDir(), and an Image object
 * holds the handle for the length of a scope. Result variables start at values such as 7 or 99, so
 * that a result the call left untouched can be told from one it wrote. Damaged, foreign, missing
 * and special files check which failures come back as error codes and which as readable 0.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "SpecialFiles.h"
#include "TLanguage.h"
#include "TPlane.h"
#include "TestEnvironment.h"
#include "qvutils_files.h"
#include "qvutils_ini.h"

namespace {

// Widens unit by unit without decoding UTF-8, so it suits ASCII paths only.
std::u16string wide(const std::string& s) { return std::u16string(s.begin(), s.end()); }

std::string bytes(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Owns one image handle and deletes it at scope end. row() indexes the line pointers from 0,
// whatever first line the image was allocated with, and the pointers exist only after an
// allocation or a read.
struct Image {
  QVIMAGEHANDLE h = nullptr;
  explicit Image(uint32_t type) { ulImage_CreateHandle(type, &h); }
  ~Image() { ulImage_DeleteHandle(&h); }
  float* row(int l) const {
    void** rows = nullptr;
    ulImage_GetLinePtrs(h, &rows);
    return static_cast<float*>(rows[l]);
  }
};

}  // namespace

TEST(PlaneFiles, FloatImageWithCoordinateSystemOpensAsPlane) {
  const auto path = (qvtest::testDir() / "lid.pf").string();
  Image img(2);
  ASSERT_EQ(ulImage_Alloc1(img.h, 2, 3, 5, 7), 0u);
  for (int l = 0; l < 2; ++l)
    for (int c = 0; c < 3; ++c) img.row(l)[c] = float(10 * l + c) + 0.5f;
  QVCOORDSYSHANDLE cs = nullptr;
  ASSERT_EQ(ulCoordinatesystem_CreateHandle(&cs), 0u);
  ulCoordinatesystem_SetNameW(cs, u"LID");
  ulCoordinatesystem_SetValueUnitW(cs, u"I", u"cd", 0, 0, 0, 0);
  ulCoordinatesystem_SetXYAxisW(cs, u"L", u"deg", u"V", u"deg", u"deg2");
  ulCoordinatesystem_SetScalingParam(cs, 2.5, 0, -2.5, 180);
  ASSERT_EQ(ulImage_WriteFile3W(img.h, wide(path).c_str(), 1, cs), 0u);
  ulCoordinatesystem_DeleteHandle(&cs);

  Rastr::TFloatPicture plane;
  plane.readFile(path.c_str(), true);
  EXPECT_EQ(plane.getLines(), 2);
  EXPECT_EQ(plane.getColumns(), 3);
  EXPECT_EQ(plane.getFirstLine(), 5);
  EXPECT_EQ(plane.getFirstColumn(), 7);
  EXPECT_EQ(plane[6][9], 12.5f);
  ASSERT_NE(plane.pGetCoordinateSystem(), nullptr);
  EXPECT_EQ(plane.pGetCoordinateSystem()->rGetNameX(), "L");
  double x = 0, y = 0;
  // Factor and offset per axis come from SetScalingParam: x = 2 * 2.5 + 0 = 5 and y = 1 * -2.5 +
  // 180 = 177.5.
  plane.pGetCoordinateSystem()->vPixelToXY(2, 1, x, y);
  EXPECT_DOUBLE_EQ(x, 5);
  EXPECT_DOUBLE_EQ(y, 177.5);

  uint32_t readable = 0, type = 99;
  ASSERT_EQ(ulImage_GetFileInfoW(wide(path).c_str(), &readable, &type), 0u);
  EXPECT_EQ(readable, 1u);
  EXPECT_EQ(type, 2u);
  Image back(2);
  ASSERT_EQ(ulImage_ReadFile1W(back.h, wide(path).c_str(), 1), 0u);
  int32_t n = 0, m = 0, fl = 0, fc = 0;
  ulImage_GetSize(back.h, &n, &m, &fl, &fc);
  EXPECT_EQ(n * 1000 + m * 100 + fl * 10 + fc, 2357);
  EXPECT_EQ(back.row(1)[2], 12.5f);
}

TEST(PlaneFiles, EveryPixelTypeRoundTripsAndInfoNamesIt) {
  for (uint32_t type = 0; type < 6; ++type) {
    const auto path = (qvtest::testDir() / ("p" + std::to_string(type))).string();
    Image img(type);
    ASSERT_EQ(ulImage_Alloc1(img.h, 3, 4, 0, 0), 0u);
    void** rows = nullptr;
    uint32_t bpp = 0;
    ulImage_GetInfo(img.h, nullptr, &bpp);
    ulImage_GetLinePtrs(img.h, &rows);
    // Fills the whole last line (4 pixels of bpp bytes) with the bytes 1, 8, 15 and so on. The
    // later memcmp compares bits, so the pattern need not be a meaningful number for the float
    // types.
    for (uint32_t k = 0; k < 4 * bpp; ++k) static_cast<uint8_t*>(rows[2])[k] = uint8_t(k * 7 + 1);
    ASSERT_EQ(ulImage_WriteFile1(img.h, path.c_str(), 1), 0u) << type;
    uint32_t readable = 0, t = 99;
    ulImage_GetFileInfoW(wide(path).c_str(), &readable, &t);
    EXPECT_EQ(readable, 1u);
    EXPECT_EQ(t, type);
    Image back(type);
    ASSERT_EQ(ulImage_ReadFile1(back.h, path.c_str(), 1), 0u) << type;
    void** rows2 = nullptr;
    ulImage_GetLinePtrs(back.h, &rows2);
    EXPECT_EQ(std::memcmp(rows[2], rows2[2], 4 * bpp), 0) << type;
  }
}

TEST(PlaneFiles, RefusalsAndDamageLeaveFilesAlone) {
  const auto path = (qvtest::testDir() / "a.pf").string();
  Image img(2);
  ulImage_Alloc1(img.h, 2, 2, 0, 0);
  ASSERT_EQ(ulImage_WriteFile1(img.h, path.c_str(), 1), 0u);
  const std::string good = bytes(path);
  // The image must differ from the file here, otherwise a replaced file would have the same bytes
  // and the comparison below would prove nothing.
  img.row(0)[0] = 3;
  EXPECT_NE(ulImage_WriteFile1(img.h, path.c_str(), 0), 0u);  // mode 0 does not replace
  EXPECT_EQ(bytes(path), good);

  const auto cut = (qvtest::testDir() / "cut.pf").string();
  // The temporary stream is closed at the end of the statement, so the shortened file is complete
  // on disk before it is read.
  std::ofstream(cut, std::ios::binary) << good.substr(0, good.size() - 3);
  Image back(2);
  EXPECT_NE(ulImage_ReadFile1(back.h, cut.c_str(), 1), 0u);
  std::ofstream(qvtest::testDir() / "x.txt") << "hello\n";
  EXPECT_NE(ulImage_ReadFile1(back.h, (qvtest::testDir() / "x.txt").c_str(), 1), 0u);
  char text[256];
  // Relies on the error the failed read has just recorded, so no other library call belongs in
  // between.
  ulError_GetMessageA(text, sizeof text, nullptr);
  EXPECT_STRNE(text, "") << ulError_GetCode();

  // For a text file or a missing file the information call itself succeeds and answers with
  // readable 0. The type pointer may be null.
  uint32_t readable = 7;
  ASSERT_EQ(ulImage_GetFileInfoW(wide((qvtest::testDir() / "x.txt").string()).c_str(), &readable, nullptr), 0u);
  EXPECT_EQ(readable, 0u);
  ASSERT_EQ(ulImage_GetFileInfoW(u"/no/such/file.pf", &readable, nullptr), 0u);
  EXPECT_EQ(readable, 0u);
}

// The plane type is read from the start of the first line only: a file without a line end
// (here one without end at all) is no plane file, at once and without memory to speak of.
TEST(PlaneFiles, InformationReadsOnlyTheStartOfTheFirstLine) {
  const auto dir = qvtest::testDir();
  std::ofstream(dir / "long.pf", std::ios::binary) << std::string(1 << 20, 'T');
  std::ofstream(dir / "crlf.pf", std::ios::binary) << "Typ=Rastr::TPlane<Rastr::TRGBFloatPixel>\r\n" << std::string(100, '\0');
  std::ofstream(dir / "alone.pf", std::ios::binary) << "Typ=Rastr::TPlane<unsigned char>";
  // Type 99 in the first row means that the call leaves type alone when the file is not readable.
  // The other rows accept a CR LF line end and a first line ended by the end of the file.
  const struct {
    const char* name;
    uint32_t readable, type;
  } cases[] = {{"long.pf", 0, 99}, {"crlf.pf", 1, 4}, {"alone.pf", 1, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    uint32_t readable = 7, type = 99;
    ASSERT_EQ(ulImage_GetFileInfoW(wide((dir / c.name).string()).c_str(), &readable, &type), 0u);
    EXPECT_EQ(readable, c.readable);
    EXPECT_EQ(type, c.type);
  }
}

// A name that leads to no regular file is refused at once, naming it, without being opened:
// the open dialog's preview thread asked about a FIFO named "x.pf" waited in open() for a
// writer, and closing the dialog then waited for that thread. A link to /dev/zero and a
// folder are refused the same way; an image plane of a size no plane has is still looked
// at (only the first line is read).
TEST(PlaneFiles, InformationRefusesNamesThatLeadToNoRegularFile) {
  // The message text is compared below, so the language is fixed to English and set to German
  // again at the end.
  TLanguage::setEnglisch();
  const auto dir = qvtest::testDir();
  for (const auto& k : qvtest::specialKinds()) {
    for (const char* ext : {".pf", ".puc", ".pus", ".pcf"}) {
      const std::string p = (dir / (std::string(k.word) + ext)).string();
      SCOPED_TRACE(p);
      qvtest::makeSpecialFile(k.kind, p);
      uint32_t readable = 7, type = 99;
      // Unlike a missing file, a special file is an error; readable is still set to 0 while type
      // keeps its 99.
      EXPECT_EQ(ulImage_GetFileInfoW(wide(p).c_str(), &readable, &type), 0x3200000u);
      EXPECT_EQ(readable, 0u);
      EXPECT_EQ(type, 99u);
      char text[512] = {};
      ulError_GetMessageA(text, sizeof text, nullptr);
      EXPECT_NE(std::string(text).find("'" + p + "' is not a regular file (" + k.word + ")"), std::string::npos) << text;
      // Clears the recorded error before the next name is tried.
      vError_Delete();
    }
  }
  const auto big = dir / "big.pf";
  // The cast comes before the shift because 50 << 30 (50 GiB) does not fit an int.
  qvtest::makeSparseFile(big, std::uintmax_t(50) << 30);
  {
    // Opening for both reading and writing does not truncate, so the type line overwrites the
    // first bytes and the file keeps its size.
    std::fstream head(big, std::ios::in | std::ios::out | std::ios::binary);
    head << "Typ=Rastr::TPlane<float>\n";
  }
  uint32_t readable = 0, type = 99;
  EXPECT_EQ(ulImage_GetFileInfoW(wide(big.string()).c_str(), &readable, &type), 0u);
  EXPECT_EQ(readable, 1u);
  EXPECT_EQ(type, 2u);
  TLanguage::setDeutsch();
}
