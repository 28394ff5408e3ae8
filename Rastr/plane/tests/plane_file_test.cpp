/*
 * Checks how planes are written to and read from binary and text files, mostly by comparing raw
 * bytes, pixels and error codes. The fixture gives each test its own scratch folder, and its byte
 * helpers write and read files without any plane code, so a damaged or expected file does not
 * depend on the writer under test. A binary file is a header of key lines, one zero byte, then the
 * pixels without padding; a text file is a type word, four geometry numbers and the values. Tests
 * that compare message texts switch the global language to English first and back to German at the
 * end.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "AtomicFile.h"
#include "FileInUse.h"
#include "PlaneTestSupport.h"
#include "QvTestSupport.h"
#include "SpecialFiles.h"
#include "TLanguage.h"
#include "TestEnvironment.h"
#include "TPlane.h"
#include "qvexception.h"

using namespace Rastr;
using plane_test::errorCode;
using plane_test::Recorder;
namespace fs = std::filesystem;

namespace {

// Takes ints so that bytes above 127 can be listed without casts. Zeros are kept, because the
// string carries its own length.
std::string bytesOf(std::initializer_list<int> b) {
  std::string s;
  for (int v : b) s += char(v);
  return s;
}

// The process id in the folder name keeps test processes that run side by side apart. Inside one
// process the tests follow each other, and each one starts with an empty folder because the one
// before removed it.
class PlaneFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() / ("plane_file_test_" + std::to_string(getpid()));
    fs::create_directories(dir);
  }
  // remove_all works recursively and throws when an entry cannot be removed, so a test that takes
  // write permission from a folder has to give it back before it ends.
  void TearDown() override { fs::remove_all(dir); }
  std::string path(const std::string& name) const { return (dir / name).string(); }
  // The temporary stream closes at the end of the statement, so the bytes are in the file before
  // the next line runs. An existing file of that name is replaced; binary mode leaves CR LF and
  // zero bytes as they are.
  void put(const std::string& name, const std::string& bytes) const {
    std::ofstream(path(name), std::ios::binary) << bytes;
  }
  // A file that cannot be opened gives an empty string, just like an empty file, so existence has
  // to be checked separately.
  std::string get(const std::string& name) const {
    std::ifstream in(path(name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  fs::path dir;
};

// This is the exact text expected from the writer, with its key order and CR LF line ends. The
// zero byte that ends a header is not part of it, so tests can add further keys before they append
// the zero.
const std::string kFloatHeader =
    "Typ=Rastr::TPlane<float>\r\nLines=2\r\nColumns=3\r\nFirstLine=10\r\nFirstColumn=-4\r\n"
    "Value0=Lum\r\nUnit0=cd/m2\r\n";
// 1.0, 2.0, -1.5 / 0.5, 0, 65536.0 as little-endian float32
const std::string kFloatPixels =
    bytesOf({0, 0, 0x80, 0x3F, 0, 0, 0, 0x40, 0, 0, 0xC0, 0xBF,
             0, 0, 0, 0x3F, 0, 0, 0, 0, 0, 0, 0x80, 0x47});

void fillFloatExample(TPlane<float>& p) {
  // The arguments are lines, columns, first line, first column and line distance; a distance of 3
  // equals the columns, so the lines lie without gaps.
  p.alloc(2, 3, 10, -4, 3);
  const float v[6] = {1.0f, 2.0f, -1.5f, 0.5f, 0.0f, 65536.0f};
  for (int i = 0; i < 6; ++i) p[10 + i / 3][-4 + i % 3] = v[i];
  p.setValueUnitPic(0, "Lum", "cd/m2");
}

}  // namespace

TEST_F(PlaneFileTest, FloatFileIsByteExactAndReadsBack) {
  TFloatPicture p;
  fillFloatExample(p);
  // The second argument says whether an existing file may be replaced; false is enough here
  // because the folder is empty.
  p.writeFile(path("a.pf").c_str(), false);
  // The zero byte has to come from a counted string: appending the literal "\0" would add nothing.
  EXPECT_EQ(get("a.pf"), kFloatHeader + std::string(1, '\0') + kFloatPixels);
  EXPECT_EQ(p.rGetLastFileName(), path("a.pf"));
  EXPECT_FALSE(p.bIsModified());

  // The same bytes from a sub-picture with a wider line distance: no padding in files.
  TFloatPicture wide(4, 8, 9, -5, 8);
  // The names go into the header, so the wider plane needs the same ones for the two files to be
  // equal.
  wide.setValueUnitPic(0, "Lum", "cd/m2");
  for (int l = 10; l <= 11; ++l)
    for (int c = -4; c <= -2; ++c) wide[l][c] = p[l][c];
  wide.writeSubFile(path("b.pf").c_str(), CRectangle(10, 11, -4, -2), false);
  EXPECT_EQ(get("b.pf"), get("a.pf"));

  TPlane<float> back;
  Recorder r;
  // The receiver sits on the common block, not on the plane itself. Only the last code is compared
  // below, so other messages may come before the 51.
  back.pGetpCommon()->vConnectReceiver(&r);
  back.readFile(path("a.pf").c_str(), true);
  EXPECT_EQ(back.getExtension(), CRectangle(10, 11, -4, -2));
  EXPECT_EQ(back[11][-2], 65536.0f);
  EXPECT_EQ(back[10][-2], -1.5f);
  EXPECT_EQ(back.rStrGetValuePic(0), "Lum");
  EXPECT_EQ(back.rStrGetUnitPic(0), "cd/m2");
  EXPECT_EQ(back.rGetLastFileName(), path("a.pf"));
  EXPECT_FALSE(back.bIsModified());
  EXPECT_EQ(r.codes.back(), 51u);
}

TEST_F(PlaneFileTest, ColourFileCarriesColourSpaceAndCoordinateSystem) {
  TRGBPicture p;
  p.alloc(1, 2);
  p[0][0] = TRGBPixel(1, 2, 3);
  p[0][1] = TRGBPixel(250, 251, 252);
  // The colour space has to be set before the next call, which derives the value names and units
  // from it. Value 0 becomes Z and value 2 becomes X, the reverse of the order in the name XYZ.
  p.pGetpCommon()->rGetPixelColorSpace().bSetToFlag(TPixelColorSpace::kXYZ);
  p.vSetValueUnitPicFromColorSpace();
  p.writeFile(path("c.pco").c_str(), false);
  const std::string header =
      "Typ=Rastr::TPlane<Rastr::TRGBPixel>\r\nLines=1\r\nColumns=2\r\nFirstLine=0\r\nFirstColumn=0\r\n"
      "ColorSpace=XYZ\r\nValue0=Z\r\nUnit0=cd/m2\r\nValue1=Y\r\nUnit1=cd/m2\r\nValue2=X\r\nUnit2=cd/m2\r\n";
  // Pixels lie in the file in the order of the constructor's arguments, three bytes each: 2
  // columns give 6 bytes after the zero.
  EXPECT_EQ(get("c.pco"), header + std::string(1, '\0') + bytesOf({1, 2, 3, 250, 251, 252}));

  TSizeShiftCoordinateSystem cs;
  cs.setNameKS("Winkel");
  cs.setNameUnitX("Phi", "°");
  cs.setNameUnitY("Theta", "°");
  cs.vSetTransformation(0.1, 0, -5, 0, 0.1, -7);
  p.SetCoordinateSystem(&cs);
  // The file exists from the write above, so replacing it has to be allowed.
  p.writeFile(path("c.pco").c_str(), true);

  TRGBPicture back;
  back.readFile(path("c.pco").c_str(), true);
  EXPECT_EQ(back[0][1], TRGBPixel(250, 251, 252));
  EXPECT_EQ(back.pGetpCommon()->rGetPixelColorSpace().uGetToFlag(), TPixelColorSpace::kXYZ);
  EXPECT_EQ(back.rStrGetValuePic(2), "X");
  const TCoordinateSystem* got = back.pGetCoordinateSystem();
  ASSERT_EQ(got->eGetTypOfKS(), TCoordinateSystem::eKSSizeShift);
  EXPECT_TRUE(got->bEquals(cs));
  EXPECT_EQ(got->rGetUnitY(), "°");

  // A file without a system gives the default system.
  TRGBPicture plain;
  plain.alloc(1, 1);
  plain.writeFile(path("d.pco").c_str(), false);
  // The plane still holds the system from the previous read. Reading a file without one has to
  // replace it and not leave the old one in place.
  back.readFile(path("d.pco").c_str(), true);
  EXPECT_EQ(back.pGetCoordinateSystem()->eGetTypOfKS(), 0);
}

TEST_F(PlaneFileTest, TypeNamesOfAllPlanes) {
  // The auto& parameter lets one lambda serve planes of different pixel types. It returns the
  // header up to the first CR, which is the whole Typ line without its line end.
  const auto typeLine = [&](auto& plane, const char* name) {
    plane.alloc(1, 1);
    plane.writeFile(path(name).c_str(), true);
    const std::string s = get(name);
    return s.substr(0, s.find('\r'));
  };
  TPlane<unsigned short> us;
  TPlane<unsigned char> uc;
  TPlane<int> in;
  TRGBFloatPicture rf;
  EXPECT_EQ(typeLine(us, "x.pus"), "Typ=Rastr::TPlane<unsigned short>");
  EXPECT_EQ(typeLine(uc, "x.puc"), "Typ=Rastr::TPlane<unsigned char>");
  EXPECT_EQ(typeLine(in, "x.pi"), "Typ=Rastr::TPlane<int>");
  EXPECT_EQ(typeLine(rf, "x.pcf"), "Typ=Rastr::TPlane<Rastr::TRGBFloatPixel>");
}

TEST_F(PlaneFileTest, DamagedBinaryFilesGiveTheirErrors) {
  // One zero byte and 24 pixel bytes, exactly what 2 x 3 floats need, so a case with this tail
  // fails because of its header and not for lack of data, except where the header itself asks for
  // more.
  const std::string pix = std::string(1, '\0') + std::string(24, 'x');
  // The limit cases follow from first + count - 1. FirstLine=2147483647 with 2 lines ends beyond
  // int; 2147483646 with 2 lines, or column 2147483645 with 3 columns, ends exactly on 2147483647,
  // which is refused as well. Cases with Typ=a get as far as the geometry errors, so an unknown
  // type name alone does not stop the reader.
  const struct {
    const char* name;
    std::string bytes;
    uint32_t code;
  } cases[] = {
      {"no Typ", "Lines=2\r\nColumns=3\r\nFirstLine=0\r\nFirstColumn=0\r\n" + pix, 0xE052100B},
      {"type without CR", "Typ=" + std::string(200, 'a') + pix, 0xE052100C},
      {"no Lines", "Typ=a\r\nColumns=3\r\nFirstLine=0\r\nFirstColumn=0\r\n" + pix, 0xE052100E},
      {"Lines no number", "Typ=a\r\nLines=x\r\nColumns=3\r\nFirstLine=0\r\nFirstColumn=0\r\n" + pix, 0xE052100F},
      {"Lines zero", "Typ=a\r\nLines=0\r\nColumns=3\r\nFirstLine=0\r\nFirstColumn=0\r\n" + pix, 0xE052100F},
      {"no Columns", "Typ=a\r\nLines=2\r\nFirstLine=0\r\nFirstColumn=0\r\n" + pix, 0xE0521010},
      {"Columns overflow", "Typ=a\r\nLines=2\r\nColumns=99999999999\r\nFirstLine=0\r\nFirstColumn=0\r\n" + pix, 0xE0521011},
      {"no FirstLine", "Typ=a\r\nLines=2\r\nColumns=3\r\nFirstColumn=0\r\n" + pix, 0xE0521012},
      {"last line overflows", "Typ=a\r\nLines=2\r\nColumns=3\r\nFirstLine=2147483647\r\nFirstColumn=0\r\n" + pix, 0xE0521013},
      {"last line the largest int", "Typ=a\r\nLines=2\r\nColumns=3\r\nFirstLine=2147483646\r\nFirstColumn=0\r\n" + pix, 0xE0521013},
      {"last column the largest int", "Typ=a\r\nLines=2\r\nColumns=3\r\nFirstLine=0\r\nFirstColumn=2147483645\r\n" + pix, 0xE0521015},
      {"no FirstColumn", "Typ=a\r\nLines=2\r\nColumns=3\r\nFirstLine=0\r\n" + pix, 0xE0521014},
      {"FirstColumn no number", "Typ=a\r\nLines=2\r\nColumns=3\r\nFirstLine=0\r\nFirstColumn=-\r\n" + pix, 0xE0521015},
      {"no terminator", "Typ=a\r\nLines=2\r\n" + std::string(3000, ' '), 0xE052100D},
      {"short file", "Typ=a\r\nLines=2", 0xE052100D},
      {"data end early", kFloatHeader + std::string(1, '\0') + std::string(23, 'x'), 0xE332101A},
      {"huge sizes", "Typ=a\r\nLines=2000000000\r\nColumns=2000000000\r\nFirstLine=0\r\nFirstColumn=0\r\n" + pix, 0xE332101A},
  };
  for (const auto& c : cases) {
    put("bad.pf", c.bytes);
    // A new plane for each case, so that the allocation check speaks only about this read. With
    // resize allowed, a failed read leaves the plane empty even when the header was good and only
    // the data ended early.
    TPlane<float> p;
    EXPECT_EQ(errorCode([&] { p.readFile(path("bad.pf").c_str(), true); }), c.code) << c.name;
    EXPECT_FALSE(p.bIsAllocated()) << c.name;
  }
  TPlane<float> p;
  EXPECT_EQ(errorCode([&] { p.readFile(path("missing.pf").c_str(), true); }), 0xE322100Au);
  EXPECT_EQ(errorCode([&] { p.readFile(dir.c_str(), true); }), 0xE322100Au);  // a folder is not opened

  // Without resize the lines read before the end stay.
  put("short.pf", kFloatHeader + std::string(1, '\0') + kFloatPixels.substr(0, 16));
  p.alloc(2, 3, 10, -4, 3);
  EXPECT_EQ(errorCode([&] { p.readFile(path("short.pf").c_str(), false); }), 0xE332101Au);
  EXPECT_EQ(p[10][-2], -1.5f);
  EXPECT_EQ(p[11][-3], 0.0f);

  // A float plane reading an unsigned char file of the same size runs out of data.
  TPlane<unsigned char> uc;
  // The file holds 6 pixel bytes and the float plane wants 24. The error is the one for missing
  // data, not one for a wrong type.
  uc.alloc(2, 3, 10, -4, 3);
  uc.writeFile(path("uc.puc").c_str(), false);
  TPlane<float> f;
  EXPECT_EQ(errorCode([&] { f.readFile(path("uc.puc").c_str(), true); }), 0xE332101Au);
}

TEST_F(PlaneFileTest, ReadWithoutResizeChecksGeometry) {
  put("a.pf", kFloatHeader + std::string(1, '\0') + kFloatPixels);
  // Each row differs from the file in one value only, so its code shows which comparison failed.
  // In the texts the plane's value comes first and the file's value carries the underscore.
  const struct {
    int lines, columns, firstLine, firstColumn;
    uint32_t code;
    const char* text;
  } cases[] = {{3, 3, 10, -4, 0xE7521016, "Lines=3 != _Lines=2"},
               {2, 4, 10, -4, 0xE7521017, "Columns=4 != _Columns=3"},
               {2, 3, 11, -4, 0xE7521018, "FirstLine=11 != _FirstLine=10"},
               {2, 3, 10, -3, 0xE7521019, "FirstColumn=-3 != _FirstColumn=-4"}};
  for (const auto& c : cases) {
    TPlane<float> p;
    p.alloc(c.lines, c.columns, c.firstLine, c.firstColumn, c.columns);
    try {
      p.readFile(path("a.pf").c_str(), false);
      // ADD_FAILURE records the failure and goes on, so the remaining rows are still tried.
      ADD_FAILURE() << c.text;
    } catch (const qv::Error& e) {
      EXPECT_EQ(e.code(), c.code);
      EXPECT_EQ(e.text(), c.text);
      qv::deleteError();
    }
  }
  // An empty plane that may not be resized has no geometry to compare; it reports the same code as
  // other operations on an empty plane.
  TPlane<float> empty;
  EXPECT_EQ(errorCode([&] { empty.readFile(path("a.pf").c_str(), false); }), 0xE7021004u);

  // Same size, other place: resize keeps the plane's own first line and column.
  TPlane<float> p;
  p.alloc(2, 3, 0, 0, 3);
  p.readFile(path("a.pf").c_str(), true);
  EXPECT_EQ(p.getFirstLine(), 0);
  EXPECT_EQ(p[1][2], 65536.0f);
}

TEST_F(PlaneFileTest, HeaderLimitsAndNameKeys) {
  // A header of exactly 2046 characters is read.
  std::string header = kFloatHeader + "Comment=";
  // The size already counts "Comment=", and 2 is taken off for the closing CR LF, so the header
  // ends at 2046 characters without its zero byte.
  header += std::string(2046 - header.size() - 2, 'c') + "\r\n";
  ASSERT_EQ(header.size(), 2046u);
  put("long.pf", header + std::string(1, '\0') + kFloatPixels);
  TPlane<float> p;
  p.readFile(path("long.pf").c_str(), true);
  EXPECT_EQ(p[11][-2], 65536.0f);

  // Writers refuse headers that could not be read back, and leave no file.
  TPlane<float> named;
  named.alloc(1, 1);
  named.setNamePic("x");
  // The two texts alone come to 3000 characters, more than the 2046 that the reader is shown to
  // accept above.
  named.setValueUnitPic(0, std::string(1500, 'v'), std::string(1500, 'u'));
  EXPECT_EQ(errorCode([&] { named.writeFile(path("big.pf").c_str(), false); }), 0xE3621009u);
  EXPECT_FALSE(fs::exists(path("big.pf")));

  // The rows cover the single keys Quantity and Unit, the numbered keys, an empty value, no keys
  // at all, and a byte that is converted on reading. "Luminance L" comes back as "Luminance".
  const struct {
    const char* text;
    const char* value;
    const char* unit;
  } cases[] = {
      {"Quantity=Luminance\r\nUnit=cd/m2\r\n", "Luminance", "cd/m2"},
      {"Value0=Luminance L\r\nUnit0=cd/m2\r\n", "Luminance", "cd/m2"},
      {"Value0=\r\nUnit0=cd/m2\r\n", "", "cd/m2"},
      {"", "", ""},
      {"Value0=Grad\r\nUnit0=\xB0\r\n", "Grad", "°"},  // Windows-1252 in the file
  };
  for (const auto& c : cases) {
    // The five zeros are the one that ends the header and the four bytes of a single float pixel.
    put("n.pf", "Typ=Rastr::TPlane<float>\r\nLines=1\r\nColumns=1\r\nFirstLine=0\r\nFirstColumn=0\r\n" +
                    std::string(c.text) + std::string(5, '\0'));
    TPlane<float> q;
    // The names are preset so that a row without keys shows whether reading empties them; left
    // alone they would still say "old".
    q.setValueUnitPic(0, "old", "old");
    q.readFile(path("n.pf").c_str(), true);
    EXPECT_EQ(q.rStrGetValuePic(0), c.value) << c.text;
    EXPECT_EQ(q.rStrGetUnitPic(0), c.unit) << c.text;
  }
  // Old single keys name every value of a colour plane.
  put("o.pco",
      "Typ=x\r\nLines=1\r\nColumns=1\r\nFirstLine=0\r\nFirstColumn=0\r\nQuantity=Q\r\nUnit=U\r\n" +
          std::string(4, '\0'));
  // The four zeros at the end of this file are the header's end and one pixel of three bytes.
  TRGBPicture rgb;
  rgb.readFile(path("o.pco").c_str(), true);
  EXPECT_EQ(rgb.rStrGetValuePic(2), "Q");
  EXPECT_EQ(rgb.rStrGetUnitPic(1), "U");
}

TEST_F(PlaneFileTest, TextFilesReadAsThePartsSay) {
  // The numbers after the type word are first line, last line, first column and last column, then
  // the values follow line by line. Upper case is accepted in the file name and in the type word,
  // and 4,5 with a comma reads as 4.5.
  put("PICTURE.TXT", "FLOAT 0 1 0 2\n1 2 3\n4,5 5 6\n");
  TPlane<float> f;
  f.readFile(path("PICTURE.TXT").c_str(), true);
  EXPECT_EQ(f.getLines(), 2);
  EXPECT_EQ(f.getColumns(), 3);
  EXPECT_EQ(f[1][0], 4.5f);
  EXPECT_EQ(f[1][2], 6.0f);

  // One line and columns 5 to 6 make two values, 7 and -8. Reading stops after them, so the words
  // behind do no harm, and a float plane accepts the type word int.
  put("a.txt.pf", "int -1 -1 5 6 7 -8 trailing words");  // ".txt" anywhere: text reader
  f.readFile(path("a.txt.pf").c_str(), true);
  EXPECT_EQ(f.getExtension(), CRectangle(-1, -1, 5, 6));
  EXPECT_EQ(f[-1][6], -8.0f);

  put("rgb.txt", "rgb 0 0 0 0 10 20 30");
  TRGBPicture rgb;
  rgb.readFile(path("rgb.txt").c_str(), true);
  // The text's 10 20 30 equals a byte pixel constructed in reverse order, whereas the float colour
  // pixel below compares in the order of the text.
  EXPECT_EQ(rgb[0][0], TRGBPixel(30, 20, 10));

  put("rgbf.txt", "RGBFLOAT 0 0 0 0\t1.5 2,25 3e2");
  TRGBFloatPicture rgbf;
  rgbf.readFile(path("rgbf.txt").c_str(), true);
  EXPECT_EQ(rgbf[0][0], TRGBFloatPixel(1.5f, 2.25f, 300.0f));

  // Values are cut towards zero and then wrapped, not clamped: 300 - 256 = 44, -1.7 becomes -1 and
  // so 255, and 7.9 becomes 7.
  put("u.txt", "uchar 0 0 0 2 300 -1.7 7.9");
  TPlane<unsigned char> u;
  u.readFile(path("u.txt").c_str(), true);
  EXPECT_EQ(u[0][0], 44);
  EXPECT_EQ(u[0][1], 255);
  EXPECT_EQ(u[0][2], 7);

  // Wrapping works modulo 65536 here: 65537 gives 1 and -1 gives 65535.
  put("s.txt", "ushort 0 0 0 1 65537 -1");
  TPlane<unsigned short> s;
  s.readFile(path("s.txt").c_str(), true);
  EXPECT_EQ(s[0][0], 1);
  EXPECT_EQ(s[0][1], 65535);

  // 4294967297 is 2^32 + 1 and wraps to 1. The value has to be held in something wider than float
  // on the way, since a float would round it to 2^32 and the result would be 0.
  put("i.txt", "float 0 0 0 1 -2.9 4294967297");
  TPlane<int> in;
  in.readFile(path("i.txt").c_str(), true);
  EXPECT_EQ(in[0][0], -2);
  EXPECT_EQ(in[0][1], 1);

  // Without resize the geometry must agree.
  TPlane<float> fixed;
  // The plane starts at column 1 and the text at column 0. The code is the one a binary file gives
  // for a different first column.
  fixed.alloc(2, 3, 0, 1, 3);
  put("g.txt", "float 0 1 0 2 1 2 3 4 5 6");
  EXPECT_EQ(errorCode([&] { fixed.readFile(path("g.txt").c_str(), false); }), 0xE7521019u);

  // All rows give one common code, whether the type word, the geometry or a value is at fault.
  // "float 0 1 0 1 1 2 3" needs 2 x 2 = 4 values and has 3; lines -2147483648 to 2147483647 would
  // be 2^32 lines, which no int can count.
  const struct {
    const char* text;
    bool floatPlane;
  } bad[] = {
      {"", true},
      {"rgb 0 0 0 0 1 2 3", true},
      {"uchar 0 0 0 0 1", true},
      {"picture 0 0 0 0 1", true},
      {"float 0 0 0", true},
      {"float 1 0 0 0 5", true},
      {"float 0 0 3 2 5", true},
      {"float 0 1 0 1 1 2 3", true},
      {"float 0 0 0 1 1 x", true},
      {"float 0 2147483647 0 2147483647 1", true},  // would need far more values than the file holds
      {"float -2147483648 2147483647 0 0 1", true},
      {"float 2147483647 2147483647 0 0 1", true},  // the line after the last is no int
      {"float 0 0 2147483646 2147483647 1 2", true},
      {"float 0 0 0 0 ,", true},
  };
  for (const auto& b : bad) {
    put("bad.txt", b.text);
    TPlane<float> p;
    EXPECT_EQ(errorCode([&] { p.readFile(path("bad.txt").c_str(), true); }), 0x3300000u) << b.text;
  }
  TPlane<float> p;
  EXPECT_EQ(errorCode([&] { p.readFile(path("none.txt").c_str(), true); }), 0xE322100Au);
}

// A name that leads to no regular file is not opened by either reader, naming it: a FIFO
// blocked for ever, a link to /dev/zero was read as a text plane until memory ran out.
TEST_F(PlaneFileTest, SpecialFilesAreNotOpened) {
  // The expected message below is English, so the language has to be set before the first error is
  // raised.
  TLanguage::setEnglisch();
  for (const auto& k : qvtest::specialKinds()) {
    // The extension selects the reader, so each kind of special file is offered to the binary and
    // to the text reader.
    for (const char* ext : {".pf", ".txt"}) {
      const std::string p = (qvtest::testDir() / (std::string(k.word) + ext)).string();
      qvtest::makeSpecialFile(k.kind, p);
      TPlane<float> plane;
      qvtest::expectError([&] { plane.readFile(p.c_str(), true); }, 0xE322100A,
                          "'" + p + "' is not a regular file (" + k.word + ")");
    }
  }
  TLanguage::setDeutsch();
}

// The head of a text file read from an open stream: the geometry, the colour flag, and
// the stream left at the first value; heads the plane cannot read give 0x3300000.
TEST_F(PlaneFileTest, TextHeadFromAStream) {
  // The geometry members stand in the order of the text, first and last line before first and last
  // column.
  struct Case {
    const char* text;
    bool ok;
    int firstLine, lastLine, firstColumn, lastColumn;
    const char* rest;  // what the stream holds after the head
  } cases[] = {
      {"FLOAT 0 1 -2 5\n1 2 3", true, 0, 1, -2, 5, "\n1 2 3"},
      {"  int\t-1 -1 5 6 7", true, -1, -1, 5, 6, " 7"},
      {"float 3 2 0 0", false, 0, 0, 0, 0, ""},      // first line above the last
      {"float 0 0 1 0", false, 0, 0, 0, 0, ""},      // first column above the last
      {"ushort 0 0 0 0", false, 0, 0, 0, 0, ""},     // another pixel size
      {"double 0 0 0 0", false, 0, 0, 0, 0, ""},     // unknown type word
      {"float 0 1 2", false, 0, 0, 0, 0, ""},        // a number missing
      {"float 0 x 0 0", false, 0, 0, 0, 0, ""},      // not a number
      {"float 0 99999999999 0 0", false, 0, 0, 0, 0, ""},  // beyond 32 bits
      {"", false, 0, 0, 0, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    put("head.txt", c.text);
    std::FILE* file = std::fopen(path("head.txt").c_str(), "rb");
    // ASSERT leaves the test when the file did not open, before the null pointer could reach the
    // reader.
    ASSERT_NE(file, nullptr);
    TPlane<float> plane;
    // The start values match no expected result, and colour starts as true where false is
    // expected, so an output that is not written shows up.
    int fc = 99, lc = 99, fl = 99, ll = 99;
    bool colour = true;
    uint32_t code = 0;
    try {
      // The outputs are passed with the columns first and the lines second, the opposite of their
      // order in the text.
      plane.vReadHeader2(file, &fc, &lc, &fl, &ll, &colour);
    } catch (const qv::Error& e) {
      code = e.code();
    }
    // This runs after good heads too, where nothing was thrown.
    qv::deleteError();
    if (c.ok) {
      EXPECT_EQ(code, 0u);
      EXPECT_EQ(fl, c.firstLine);
      EXPECT_EQ(ll, c.lastLine);
      EXPECT_EQ(fc, c.firstColumn);
      EXPECT_EQ(lc, c.lastColumn);
      EXPECT_FALSE(colour);
      std::string rest;
      // Reads what is left to compare the exact stream position. The separator after the last head
      // number has to be still there, as in "\n1 2 3", because the head reader may take no
      // character beyond that number.
      for (int ch; (ch = std::fgetc(file)) != EOF;) rest += char(ch);
      EXPECT_EQ(rest, c.rest);
    } else {
      EXPECT_EQ(code, 0x3300000u);
    }
    std::fclose(file);
  }
  put("rgb.txt", "RGB 1 2 3 4 5 6 7");
  std::FILE* file = std::fopen(path("rgb.txt").c_str(), "rb");
  TRGBPicture rgb;
  bool colour = false;
  // Outputs the caller does not want may be null; here only the colour flag is asked for.
  rgb.vReadHeader2(file, nullptr, nullptr, nullptr, nullptr, &colour);
  EXPECT_TRUE(colour);
  std::fclose(file);
}

TEST_F(PlaneFileTest, WritingRulesAndSubFiles) {
  TFloatPicture p;
  fillFloatExample(p);
  const std::string target = path("w.pf");
  p.writeFile(target.c_str(), false);
  // The file is there from the line above, and without leave to replace it the write is refused.
  EXPECT_EQ(errorCode([&] { p.writeFile(target.c_str(), false); }), 0xE3721006u);
  p[10][-4] = 9.0f;
  p.writeFile(target.c_str(), true);
  TPlane<float> back;
  back.readFile(target.c_str(), true);
  EXPECT_EQ(back[10][-4], 9.0f);
  // Nothing else was left in the folder.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);

  TPlane<float> empty;
  EXPECT_EQ(errorCode([&] { empty.writeFile(path("e.pf").c_str(), true); }), 0xE7021004u);
  // A missing folder is an error; the writer does not create it.
  EXPECT_EQ(errorCode([&] { p.writeFile(path("no/such/dir.pf").c_str(), true); }), 0xE3521008u);
  fs::create_directories(path("adir"));
  // Leave to replace covers files only: a folder of that name still stops the write, with a code
  // of its own.
  EXPECT_EQ(errorCode([&] { p.writeFile(path("adir").c_str(), true); }), 0xE3A21007u);

  // x.txt gets the binary format, which the text reader then refuses.
  p.writeFile(path("x.txt").c_str(), false);
  EXPECT_EQ(get("x.txt").substr(0, 4), "Typ=");
  EXPECT_EQ(errorCode([&] { back.readFile(path("x.txt").c_str(), true); }), 0x3300000u);

  // Sub files: larger area writes the whole plane, a part keeps absolute coordinates.
  p.writeSubFile(path("all.pf").c_str(), CRectangle(-100, 100, -100, 100), false);
  EXPECT_EQ(get("all.pf"), get("w.pf"));
  p.writeSubFile(path("part.pf").c_str(), CRectangle(11, 20, -3, -3), false);
  back.readFile(path("part.pf").c_str(), true);
  EXPECT_EQ(back.getExtension(), CRectangle(11, 11, -3, -3));
  EXPECT_EQ(back[11][-3], 0.0f);
  EXPECT_EQ(back.rStrGetValuePic(0), "Lum");
  EXPECT_EQ(errorCode([&] { p.writeSubFile(path("beside.pf").c_str(), CRectangle(0, 5, 0, 5), false); }),
            0xE5121023u);
}

// A write the save check refuses keeps its reason and names the file (the refusal said only
// the path and 0xE3521008): a protected folder, a protected file, a file in use, a FIFO.
// Nothing is written.
TEST_F(PlaneFileTest, ARefusedWriteKeepsItsReasonAndNamesTheFile) {
  TFloatPicture p;
  fillFloatExample(p);
  fs::create_directories(dir / "locked");
  // The old contents have to be written before the mode is changed, since a file with mode 0444
  // could not be filled afterwards.
  put("protected.pf", "old");
  ::chmod(path("protected.pf").c_str(), 0444);
  put("held.pf", "old");
  // The file counts as in use for as long as this object lives, so it has to outlast the loop. It
  // carries a German and an English name, and the message is expected to show the English one.
  const qv::TFileInUse held(path("held.pf"), "der geöffnete Container", "the open container");
  qvtest::makeSpecialFile(qvtest::ESpecialFile::fifo, dir / "fifo.pf");
  ::chmod((dir / "locked").c_str(), 0555);
  TLanguage::setEnglisch();
  const struct {
    std::string target, why;
  } cases[] = {{path("locked/new.pf"), "no permission to write in the folder"},
               {path("protected.pf"), "write-protected"},
               {path("held.pf"), "the open container"},
               {path("fifo.pf"), "FIFO"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    try {
      // Replacing is allowed, so the refusals cannot come from the mere existence of a target.
      p.writeFile(c.target.c_str(), true);
      ADD_FAILURE() << "written";
    } catch (const qv::Error& e) {
      qv::deleteError();
      // The four refusals share one code. Only the text tells them apart, which is why path and
      // reason are both searched for in it.
      EXPECT_EQ(e.code(), 0xE3521008u);
      EXPECT_NE(e.text().find(c.target), std::string::npos) << e.text();
      EXPECT_NE(e.text().find(c.why), std::string::npos) << e.text();
    }
  }
  TLanguage::setDeutsch();
  ::chmod((dir / "locked").c_str(), 0755);
  EXPECT_TRUE(fs::is_empty(dir / "locked"));
  EXPECT_EQ(get("protected.pf"), "old");
  EXPECT_EQ(get("held.pf"), "old");
}

// Lives outside the test because the observer lambda captures nothing. It is cleared at the start,
// as its contents would outlast a single run of the test.
std::vector<std::string> gSynced;

// Calibration and measured pictures cannot be made again: the file reaches the disk
// before it replaces the old one, and the folder's entry after.
TEST_F(PlaneFileTest, WrittenFileIsSyncedBeforeTheRenameAndTheFolderAfter) {
  gSynced.clear();
  // The guard lives until the test ends, so the later write through the link also adds entries;
  // the list is checked before that.
  qv::TSyncObserverGuard guard([](const std::string& p) { gSynced.push_back(p); });
  TFloatPicture p;
  fillFloatExample(p);
  p.writeFile(path("s.pf").c_str(), false);
  ASSERT_EQ(gSynced.size(), 2u);
  // rfind with position 0 can match only at the very start, which makes this a test for a prefix;
  // the rest of the scratch name is left open.
  EXPECT_EQ(gSynced[0].rfind(path(".s.pf.~rs"), 0), 0u) << gSynced[0];  // the scratch file beside it
  EXPECT_EQ(gSynced[1], dir.string());

  // Through a link the link's target is replaced; the link stays.
  fs::create_symlink("s.pf", dir / "link.pf");
  // The link was made with the bare name s.pf, which is resolved from the link's own folder. The
  // changed pixel shows below that the write reached this file.
  p[10][-4] = 7.0f;
  p.writeFile(path("link.pf").c_str(), true);
  EXPECT_TRUE(fs::is_symlink(dir / "link.pf"));
  TPlane<float> back;
  back.readFile(path("s.pf").c_str(), true);
  EXPECT_EQ(back[10][-4], 7.0f);
}

TEST_F(PlaneFileTest, InsertFileAndDialogTexts) {
  TFloatPicture src;
  fillFloatExample(src);
  src.setValueUnitPic(0, "Other", "x");
  src.writeFile(path("s.pf").c_str(), false);
  TFloatPicture dst(3, 4, 0, 0, 4);
  dst.setValueUnitPic(0, "Mine", "y");
  dst.insertFile(path("s.pf").c_str());
  EXPECT_EQ(dst[1][2], 65536.0f);  // file's line 11 lands on line 1
  EXPECT_EQ(dst[2][0], 0.0f);
  EXPECT_EQ(dst.rStrGetValuePic(0), "Mine");
  // A single pixel cannot hold the file's 2 x 3 area; the insert is refused rather than clipped.
  TFloatPicture tiny(1, 1);
  EXPECT_EQ(errorCode([&] { tiny.insertFile(path("s.pf").c_str()); }), 0xE752101Cu);

  // The text is a list of description and pattern pairs separated by bars, with the text format
  // first and the plane's own binary format second.
  EXPECT_STREQ(TPlane<int>().getFileExtension(),
               "Textformat images (*.txt)|*.txt|Picture int (*.pi)|*.pi");
  EXPECT_STREQ(TPlane<float>().getFileExtension(),
               "Textformat images (*.txt)|*.txt|Picture float (*.pf)|*.pf");
  EXPECT_STREQ(TPlane<unsigned char>().getFileExtension(),
               "Textformat images (*.txt)|*.txt|Picture unsigned char (*.puc)|*.puc");
  EXPECT_STREQ(TPlane<unsigned short>().getFileExtension(),
               "Textformat images (*.txt)|*.txt|Picture unsigned short (*.pus)|*.pus");
  EXPECT_STREQ(TRGBPicture().getFileExtension(),
               "Textformat images (*.txt)|*.txt|Picture Color (*.pco)|*.pco");
  EXPECT_STREQ(TRGBFloatPicture().getFileExtension(),
               "Textformat images (*.txt)|*.txt|Picture Color Float (*.pcf)|*.pcf");
  // The caller provides the buffer and passes no size. The result takes 12 bytes here: 11
  // characters, including the space after the last pattern, and the closing zero.
  char ext[32];
  TPlane<float>().vGetFileExtension(ext);
  EXPECT_STREQ(ext, "*.txt *.pf ");
}
