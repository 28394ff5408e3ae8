#include <gtest/gtest.h>

#include <filesystem>

#include "ContainerErrors.h"
#include "QvTestSupport.h"
#include "TLanguage.h"
#include "TGyra530Config.h"
#include "TGyraFileHeader.h"
#include "tests/Bytes.h"
#include "tests/Layout.h"
#include "tests/TestUtil.h"

using Gyra::TGyraFileHeader;

namespace {

using test::headerBlock;
using test::pictureBlock;

// A header block naming two picture blocks that follow it directly.
test::Bytes embedded(const std::string& extra = "") {
  auto make = [&](uint32_t thetaAt, uint32_t phiAt) {
    return "[CalibrationData]\r\nThetaImage=" + std::to_string(thetaAt) + "\r\nPhiImage=" +
           std::to_string(phiAt) + "\r\n\r\n" + extra;
  };
  // The offsets depend on the text length and the length on the offsets' digits.
  uint32_t thetaAt = 0, phiAt = 0;
  std::string text;
  for (int i = 0; i < 4; ++i) {
    text = make(thetaAt, phiAt);
    thetaAt = uint32_t(headerBlock(text).size());
    phiAt = thetaAt + uint32_t(pictureBlock(3, 2, 10, 20).size());
  }
  text = make(thetaAt, phiAt);
  return headerBlock(text).add(pictureBlock(3, 2, 10, 20, 100)).add(pictureBlock(1, 1, -5, -7, 7));
}

}  // namespace

TEST(TGyraFileHeader, WritesHeaderBlockByteForByte) {
  TGyraFileHeader h;
  h.vWriteString("Strahlen", "Bildanzahl", "3");
  h.vWriteString("Kamera", "Transmission", "0.5");
  FILE* f = std::tmpfile();
  h.vWrite(f);
  EXPECT_EQ(test::vStreamBytes(f),
            headerBlock("[Strahlen]\r\nBildanzahl=3\r\n\r\n[Kamera]\r\nTransmission=0.5\r\n\r\n").b);
  std::fclose(f);
}

TEST(TGyraFileHeader, ReadsEmbeddedPictureBlocks) {
  FILE* f = test::pOpenBytes(embedded());
  TGyraFileHeader h;
  h.vRead(f);
  std::fclose(f);
  const auto& t = h.rGetThetaPicture();
  ASSERT_TRUE(t.bIsAllocated());
  EXPECT_EQ(t.getExtension(), CRectangle(10, 12, 20, 21));
  EXPECT_EQ(t[10][20], 100.f);
  EXPECT_EQ(t[10][21], 101.f);
  EXPECT_EQ(t[12][21], 105.f);
  const auto& p = h.rGetPhiPicture();
  EXPECT_EQ(p.getExtension(), CRectangle(-5, -5, -7, -7));
  EXPECT_EQ(p[-5][-7], 7.f);
}

TEST(TGyraFileHeader, EmbeddedBlockTakesPrecedenceOverLensFile) {
  // The lens names files that do not exist: opening them would fail.
  FILE* f = test::pOpenBytes(embedded(
      "[ObjektivWechsel]\r\nCurrent=L1\r\n\r\n[ObjektivWechsel/L1]\r\nTheta=nothere.pf\r\n"
      "Phi=nothere.pf\r\n\r\n"));
  TGyraFileHeader h;
  EXPECT_EQ(test::ulErrorOf([&] { h.vRead(f); }), 0u);
  std::fclose(f);
  EXPECT_EQ(h.sGetCurrentLensSection(), "ObjektivWechsel/L1");
}

TEST(TGyraFileHeader, ReadsLensPictureFilesBelowBasePath) {
  const std::string dir = test::sTempDir("lens");
  getGyraGlobalConfig().Init(dir + "/Raysmith.ini");
  std::filesystem::create_directories(dir + "/calib");
  Rastr::TFloatPicture theta(2, 3, 4, 5, 3), phi(1, 1);
  theta[5][7] = 42.f;
  phi[0][0] = -1.f;
  theta.writeFile((dir + "/calib/theta.pf").c_str(), true);
  phi.writeFile((dir + "/calib/phi.pf").c_str(), true);
  FILE* f = test::pOpenBytes(headerBlock(
      "[ObjektivWechsel]\r\nCurrent=L1\r\n\r\n[ObjektivWechsel/L1]\r\nTheta=calib/theta.pf\r\n"
      "Phi=calib/phi.pf\r\n\r\n"));
  TGyraFileHeader h;
  h.vRead(f);
  std::fclose(f);
  EXPECT_EQ(h.rGetThetaPicture().getExtension(), CRectangle(4, 5, 5, 7));
  EXPECT_EQ(h.rGetThetaPicture()[5][7], 42.f);
  EXPECT_EQ(h.rGetPhiPicture()[0][0], -1.f);
  std::filesystem::remove_all(dir);
}

TEST(TGyraFileHeader, DamagedBlocksRaiseTheirCodes) {
  auto patched = [](test::Bytes b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.b[at + size_t(i)] = uint8_t(v >> (8 * i));
    return b;
  };
  const test::Bytes good = embedded();
  const size_t pic = good.size() - pictureBlock(3, 2, 10, 20).size() - pictureBlock(1, 1, 0, 0).size();
  test::Bytes cut = good;
  cut.b.resize(pic + 28 + 4);  // theta picture values cut short
  test::Bytes noLensKey = headerBlock("[ObjektivWechsel]\r\nCurrent=L1\r\n\r\n");
  const struct {
    const char* name;
    test::Bytes bytes;
    uint32_t code;
  } cases[] = {
      {"header start marker", patched(good, 0, 0x53EC8BE7), Gyra::err::kHeaderMarker},
      {"header version 2", patched(good, 4, 2), Gyra::err::kHeaderVersion},
      {"text past the end", patched(good, 8, 0x7FFFFFFF), Gyra::err::kHeaderRead},
      {"header end marker", patched(good, pic - 4, 0), Gyra::err::kHeaderMarker},
      {"picture start marker", patched(good, pic, 0x2A340194), Gyra::err::kPictureFormat},
      {"picture version 1", patched(good, pic + 4, 1), Gyra::err::kPictureFormat},
      {"picture 8 bytes per value", patched(good, pic + 8, 8), Gyra::err::kPictureFormat},
      {"picture end marker", patched(good, pic + 28 + 24, 0), Gyra::err::kPictureEnd},
      {"picture values cut", cut, Gyra::err::kHeaderRead},
      // 65535 x 65535 values are refused before anything is allocated.
      {"absurd picture size", patched(patched(good, pic + 12, 0xFFFF), pic + 16, 0xFFFF),
       Gyra::err::kHeaderRead},
      {"picture lines beyond int", patched(good, pic + 12, 0x80000000), Gyra::err::kPictureFormat},
      {"only the terminating zero", headerBlock(""), Gyra::err::kPictureSource},
      {"lens without picture key", noLensKey, Gyra::err::kPictureSource},
      {"empty stream", test::Bytes(), Gyra::err::kHeaderRead},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FILE* f = test::pOpenBytes(c.bytes);
    TGyraFileHeader h;
    EXPECT_EQ(test::ulErrorOf([&] { h.vRead(f); }), c.code);
    std::fclose(f);
  }
}

TEST(TGyraFileHeader, WrongPictureEndMarkerKeepsOldPicture) {
  TGyraFileHeader h;
  h.rGetThetaPicture().alloc(1, 1);
  h.rGetThetaPicture()[0][0] = 9.f;
  test::Bytes b = pictureBlock(2, 2, 0, 0);
  b.b.back() = 0;
  FILE* f = test::pOpenBytes(b);
  EXPECT_EQ(test::ulErrorOf([&] { TGyraFileHeader::vReadPictureBlock(f, 0, h.rGetThetaPicture()); }),
            Gyra::err::kPictureEnd);
  std::fclose(f);
  EXPECT_EQ(h.rGetThetaPicture().getExtension(), CRectangle(0, 0, 0, 0));
  EXPECT_EQ(h.rGetThetaPicture()[0][0], 9.f);
}

// A picture block whose last line or column is the largest int is refused, naming it: the
// line after it, which every walk over the plane reaches, is no int. One short of that edge
// (and the smallest int as first line and column) is read, and copies as a plane.
TEST(TGyraFileHeader, PictureBlockAtTheEdgeOfIntIsRefusedNamingIt) {
  const struct {
    const char* name;
    uint32_t lines, columns;
    int32_t firstLine, firstColumn;
    std::string en;  // "" when it is read
  } cases[] = {
      {"one line at the last int line", 1, 1, INT32_MAX, 0,
       "Picture block of 1 lines and 1 columns from (2147483647, 0) is out of range"},
      {"one column at the last int column", 1, 1, 0, INT32_MAX,
       "Picture block of 1 lines and 1 columns from (0, 2147483647) is out of range"},
      {"three lines up to the last int line", 3, 2, INT32_MAX - 2, -4,
       "Picture block of 3 lines and 2 columns from (2147483645, -4) is out of range"},
      {"2^31 lines from the smallest int", 0x80000000u, 1, INT32_MIN, 0,
       "Picture block of 2147483648 lines and 1 columns from (-2147483648, 0) is out of range"},
      {"one short of both edges", 2, 3, INT32_MAX - 2, INT32_MAX - 3, ""},
      {"from the smallest int", 2, 3, INT32_MIN, INT32_MIN, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::Bytes b = c.en.empty() ? pictureBlock(c.lines, c.columns, c.firstLine, c.firstColumn, 1.f)
                                 : pictureBlock(0, 0, c.firstLine, c.firstColumn);
    // The refused blocks state their sizes but hold no values: the range is checked first.
    for (int i = 0; i < 4; ++i) {
      b.b[12 + size_t(i)] = uint8_t(c.lines >> (8 * i));
      b.b[16 + size_t(i)] = uint8_t(c.columns >> (8 * i));
    }
    FILE* f = test::pOpenBytes(b);
    Rastr::TFloatPicture picture;
    if (!c.en.empty()) {
      TLanguage::setEnglisch();
      qvtest::expectError([&] { TGyraFileHeader::vReadPictureBlock(f, 0, picture); }, Gyra::err::kPictureFormat,
                          c.en);
      TLanguage::setDeutsch();
      EXPECT_FALSE(picture.bIsAllocated());
    } else {
      TGyraFileHeader::vReadPictureBlock(f, 0, picture);
      const Rastr::TFloatPicture copy(picture);
      Rastr::TFloatPicture assigned;
      assigned = picture;
      const Rastr::TFloatPicture* planes[] = {&picture, &copy, &assigned};
      for (const Rastr::TFloatPicture* p : planes) {
        EXPECT_EQ(p->getExtension(),
                  CRectangle(c.firstLine, c.firstLine + int(c.lines) - 1, c.firstColumn,
                             c.firstColumn + int(c.columns) - 1));
        EXPECT_EQ((*p)[c.firstLine + 1][c.firstColumn + 2], 6.f);
      }
    }
    std::fclose(f);
  }
}

TEST(TGyraFileHeader, PictureBlockWrittenAsLaidOut) {
  Rastr::TFloatPicture p(2, 1, 10, 20, 1);
  p[10][20] = 0.f;
  p[11][20] = 1.f;
  FILE* f = std::tmpfile();
  TGyraFileHeader::vWritePictureBlock(f, p);
  EXPECT_EQ(test::vStreamBytes(f), pictureBlock(2, 1, 10, 20).b);
  std::fclose(f);
}

TEST(TGyraFileHeader, SectionCopies) {
  QVMemIniFile other;
  other.vReadFromString(
      "[Lvk]\nA=1\n[Lvk/C]\nB=2\n[lvk]\nC=3\n[OffsetCorrection/Fix]\nD=4\n[Other]\nE=5\n");
  TGyraFileHeader h;
  h.vReadFromString(
      "[Lvk]\nOld=1\n[Lvk/G]\nKeep=1\n[OffsetCorrection]\nX=1\n[OffsetCorrection/Table2]\nY=1\n"
      "[Mine]\nZ=1\n");

  TGyraFileHeader lvk(h);
  lvk.vCopyLvkSections(other);
  EXPECT_EQ(lvk.sReadString("Lvk", "A", ""), "1");
  EXPECT_FALSE(lvk.bValueExists("Lvk", "Old"));  // replaced as a whole
  EXPECT_EQ(lvk.sReadString("Lvk/C", "B", ""), "2");
  EXPECT_TRUE(lvk.bSectionExists("Lvk/G"));  // only here: stays
  EXPECT_FALSE(lvk.bValueExists("lvk", "C"));  // "lvk" is not an "Lvk" section
  EXPECT_FALSE(lvk.bSectionExists("Other"));

  TGyraFileHeader oc(h);
  oc.vCopyOffsetCorrection(other);
  EXPECT_FALSE(oc.bSectionExists("OffsetCorrection"));
  EXPECT_FALSE(oc.bSectionExists("OffsetCorrection/Table2"));
  EXPECT_EQ(oc.sReadString("OffsetCorrection/Fix", "D", ""), "4");
  QVMemIniFile none;
  oc.vCopyOffsetCorrection(none);
  EXPECT_FALSE(oc.bSectionExists("OffsetCorrection/Fix"));
  EXPECT_TRUE(oc.bSectionExists("Mine"));

  TGyraFileHeader all(h);
  all.vCopySection(other);
  EXPECT_EQ(all.sReadString("Other", "E", ""), "5");
  EXPECT_FALSE(all.bValueExists("Lvk", "Old"));
  EXPECT_TRUE(all.bSectionExists("Mine"));
}

TEST(TGyraFileHeader, AssigningIniKeepsPictures) {
  TGyraFileHeader h;
  h.rGetPhiPicture().alloc(2, 2);
  QVMemIniFile ini;
  ini.vWriteString("A", "b", "c");
  h = ini;
  EXPECT_EQ(h.sReadString("A", "b", ""), "c");
  EXPECT_TRUE(h.rGetPhiPicture().bIsAllocated());
  h = h;  // self-assignment changes nothing
  EXPECT_EQ(h.sReadString("A", "b", ""), "c");
}

TEST(TGyraFileHeader, ShortWriteRaisesWriteCode) {
  FILE* ro = std::fopen("/proc/self/exe", "rb");
  ASSERT_TRUE(ro);
  TGyraFileHeader h;
  h.vWriteString("A", "b", "c");
  EXPECT_EQ(test::ulErrorOf([&] { h.vWrite(ro); }), Gyra::err::kHeaderWrite);
  std::fclose(ro);
}
