/*
 * Exercises how a plane obtains, addresses, moves, shares and releases its pixels, and which
 * messages and errors that causes. Pixels are addressed by absolute line and column, whether the
 * memory belongs to the plane, is an external block, is split into two interlaced blocks or
 * belongs to another plane. Many tests fill a plane with values that encode their position, so a
 * wrong offset shows up as a wrong number. A recorder connected to the plane or to its common
 * block collects message codes, which tells allocation and moving (50) from changed contents (51)
 * and release (11).
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "TLanguage.h"
#include "PlaneTestSupport.h"
#include "TPlane.h"
#include "qvexception.h"

using namespace Rastr;
using plane_test::errorCode;
using plane_test::Recorder;

namespace {

// Fills a float plane with 100·line + column.
void fillIndex(TPlane<float>& p) {
  // The last line and column are included. Pixel (3, 6) gets 306, so after a copy or move the
  // value still tells where it came from.
  for (int l = p.getFirstLine(); l <= p.getLastLine(); ++l)
    for (int c = p.getFirstColumn(); c <= p.getLastColumn(); ++c) p[l][c] = float(100 * l + c);
}

}  // namespace

TEST(PlaneMemoryTest, AbsoluteLinesAndRangeError) {
  // The last line is -10 + 5 - 1 = -6 and the last column 3 + 4 - 1 = 6. The pixel at (-10, 3)
  // holds -1000 + 3 = -997.
  TFloatPicture p(5, 4, -10, 3, 4);
  EXPECT_EQ(p.getLastLine(), -6);
  EXPECT_EQ(p.getLastColumn(), 6);
  fillIndex(p);
  EXPECT_EQ(p[-10][3], -997.0f);
  EXPECT_EQ(p.getDoublePixelLC(-6, 6), -594.0);
  try {
    (void)p[-5];
    FAIL();
  } catch (const qv::Error& e) {
    EXPECT_EQ(e.code(), 0xE742101Bu);
    EXPECT_EQ(e.text(), "Line=-5 FirstLine=-10 LastLine=-6");
    qv::deleteError();
  }
  TPlane<float> empty;
  EXPECT_EQ(errorCode([&] { (void)empty[0]; }), 0xE7021004u);
  EXPECT_EQ(errorCode([&] { empty.moveBy(1, 1); }), 0xE7021004u);
  EXPECT_EQ(errorCode([&] { empty.clear(); }), 0xE7021004u);
}

TEST(PlaneMemoryTest, AllocMessagesAndNoOpRealloc) {
  TPlane<float> p;
  Recorder r;
  p.vConnectReceiver(&r);
  // Null blocks mean own memory. The plane was empty before, so only message 50 is sent and no
  // release is announced.
  p.alloc(3, 4, nullptr, nullptr);
  EXPECT_EQ(r.codes, std::vector<uint32_t>({50}));
  p[1][2] = 7.0f;
  const uint64_t stamp = p.ulGetTimeStamp();
  // Because nothing happens here, alloc cannot be used to clear a plane: the 7.0 written before
  // stays.
  p.alloc(3, 4, 0, 0, 4);  // same geometry: nothing
  EXPECT_EQ(r.codes.size(), 1u);
  EXPECT_EQ(p.ulGetTimeStamp(), stamp);
  EXPECT_EQ(p[1][2], 7.0f);

  r.codes.clear();
  p.alloc(0, 5);  // releases, stays empty, only message 11
  EXPECT_FALSE(p.bIsAllocated());
  EXPECT_EQ(r.codes, std::vector<uint32_t>({11}));

  r.codes.clear();
  p.free();  // empty: nothing
  EXPECT_TRUE(r.codes.empty());

  p.alloc(2, 2);
  // A line distance of 4 cannot hold 5 columns. The old 2 x 2 pixels are gone after the error, so
  // a failed alloc leaves the plane empty and not as it was.
  EXPECT_EQ(errorCode([&] { p.alloc(2, 5, 0, 0, 4); }), 0xE7121003u);
  EXPECT_FALSE(p.bIsAllocated());

  // Switched off, nothing leaves the plane.
  r.codes.clear();
  p.vSetSendMessage(false);
  p.alloc(2, 2);
  EXPECT_TRUE(r.codes.empty());
}

TEST(PlaneMemoryTest, OwnMemoryIsZeroFilledWithLineDistance) {
  TPlane<unsigned short> p;
  p.alloc(3, 8, 1, 2, 10);
  for (int l = 1; l <= 3; ++l)
    for (int c = 2; c <= 9; ++c) EXPECT_EQ(p[l][c], 0);
  // Pixel (l, c) of own memory lies at pMemory + l·LineDistance + c.
  p[2][5] = 77;
  EXPECT_EQ(p.getMemory()[2 * 10 + 5], 77);
  EXPECT_EQ(p.getLinePtr()[3][9], 0);
}

TEST(PlaneMemoryTest, ExternalBlockIsAddressedFromLineAndColumnZero) {
  std::vector<int> block(100);
  // Each element holds its own index, so with a line distance of 10 pixel (2, 3) has to read 2*10
  // + 3 = 23.
  for (int i = 0; i < 100; ++i) block[size_t(i)] = i;
  TPlane<int> p;
  p.alloc(3, 4, 2, 3, 10, block.data(), nullptr);
  EXPECT_TRUE(p.bIsExternalMemory());
  EXPECT_EQ(p[2][3], 23);
  EXPECT_EQ(p[4][6], 46);
  // The block stays where it is and the window slides over it, so (3, 2) reads 32. A plane with
  // own memory would carry its pixels along instead.
  p.moveBy(1, -1);  // another window of the same block
  EXPECT_EQ(p[3][2], 32);
  EXPECT_EQ(p.getFirstLine(), 3);
  p.free();
  EXPECT_EQ(block[23], 23);  // external memory is never released or cleared

  // An external plane asked for own memory of the same geometry gets own memory.
  p.alloc(3, 4, 2, 3, 10, block.data(), nullptr);
  p.alloc(3, 4, 2, 3, 10);
  EXPECT_FALSE(p.bIsExternalMemory());
  EXPECT_EQ(p[2][3], 0);
}

TEST(PlaneMemoryTest, InterlacedFieldsAndMoveBy) {
  std::vector<unsigned char> even = {0, 1, 2, 3}, odd = {10, 11, 12, 13};  // rows of 2
  TPlane<unsigned char> p;
  p.alloc(4, 2, 0, 0, 2, even.data(), odd.data());
  EXPECT_TRUE(p.bIsInterlaced());
  EXPECT_EQ(p[0][0], 0);
  EXPECT_EQ(p[1][0], 10);
  EXPECT_EQ(p[2][1], 3);
  EXPECT_EQ(p[3][1], 13);
  p.moveBy(1, 0);
  EXPECT_EQ(p[1], odd.data());       // second block row 0
  EXPECT_EQ(p[2], even.data() + 2);  // first block row 1
  EXPECT_EQ(p[3], odd.data() + 2);   // second block row 1
  EXPECT_EQ(p[4], even.data() + 4);  // first block row 2

  TPlane<unsigned char> one;
  // One line with two blocks can be allocated but not moved, and the refused move leaves the first
  // line at 0.
  one.alloc(1, 2, 0, 0, 2, even.data(), odd.data());
  EXPECT_EQ(errorCode([&] { one.moveBy(1, 0); }), 0xE7121005u);
  EXPECT_EQ(one.getFirstLine(), 0);
}

TEST(PlaneMemoryTest, MoveKeepsPixelsAndSendsMessage50) {
  TFloatPicture p(3, 3);
  fillIndex(p);
  Recorder r;
  p.vConnectReceiver(&r);
  // With own memory the pixels travel with their coordinates: (7, 6) was (2, 1) and still holds
  // 201.
  p.moveBy(5, 5);
  EXPECT_EQ(p[5][5], 0.0f);
  EXPECT_EQ(p[7][6], 201.0f);
  p.moveTo(5, 5);  // same place: still stamped and announced
  EXPECT_EQ(r.codes, std::vector<uint32_t>({50, 50}));
  p.moveTo(-2, 0);
  EXPECT_EQ(p[-1][2], 102.0f);
  // The pre-offset origin follows.
  EXPECT_EQ(p.getMemory()[-1 * 3 + 2], 102.0f);
}

// Every walk over a plane's lines and columns reaches the one after the last: a plane whose
// last line or column would be the largest int is not made, nor moved there; one short of it
// is made, walked, copied and assigned.
TEST(PlaneMemoryTest, LastLineAndColumnStayBelowTheLargestInt) {
  // First plus count minus 1 gives INT32_MAX in each row, for instance INT32_MAX - 2 + 3 - 1.
  const struct {
    const char* name;
    int lines, columns, firstLine, firstColumn;
  } refused[] = {
      {"last line", 1, 1, INT32_MAX, 0},
      {"last column", 2, 3, 0, INT32_MAX - 2},
      {"both", 3, 3, INT32_MAX - 2, INT32_MAX - 2},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.name);
    TFloatPicture p;
    EXPECT_EQ(errorCode([&] { p.alloc(c.lines, c.columns, c.firstLine, c.firstColumn, c.columns); }),
              0x5100000u);
    EXPECT_FALSE(p.bIsAllocated());
  }
  TFloatPicture edge(2, 3, INT32_MAX - 2, INT32_MAX - 3, 3);
  EXPECT_EQ(edge.getLastLine(), INT32_MAX - 1);
  EXPECT_EQ(edge.getLastColumn(), INT32_MAX - 1);
  int walked = 0;
  // The loops end because the counter can still step to INT32_MAX. With a last line of INT32_MAX
  // the increment would overflow and the condition could never turn false.
  for (int l = edge.getFirstLine(); l <= edge.getLastLine(); ++l)
    for (int c = edge.getFirstColumn(); c <= edge.getLastColumn(); ++c) edge[l][c] = float(++walked);
  EXPECT_EQ(walked, 6);
  const TFloatPicture copy(edge);
  TFloatPicture assigned;
  assigned = edge;
  EXPECT_EQ(copy[INT32_MAX - 1][INT32_MAX - 1], 6.0f);
  EXPECT_EQ(assigned[INT32_MAX - 2][INT32_MAX - 2], 2.0f);
  // One step would bring the last line to INT32_MAX. The refused moves change nothing, as the
  // extension below shows.
  EXPECT_EQ(errorCode([&] { edge.moveBy(1, 0); }), 0x5100000u);
  EXPECT_EQ(errorCode([&] { edge.moveBy(0, 1); }), 0x5100000u);
  EXPECT_EQ(edge.getExtension(), CRectangle(INT32_MAX - 2, INT32_MAX - 1, INT32_MAX - 3, INT32_MAX - 1));
}

TEST(PlaneMemoryTest, InsertPlacesAreasByAbsoluteCoordinates) {
  TFloatPicture src(2, 3, 100, 0, 3);
  fillIndex(src);
  TFloatPicture dst(4, 4);
  Recorder r;
  dst.pGetpCommon()->vConnectReceiver(&r);
  dst.insert(src);  // source line 100 goes to line 0
  EXPECT_EQ(dst[0][0], 10000.0f);
  EXPECT_EQ(dst[1][2], 10102.0f);
  EXPECT_EQ(dst[2][0], 0.0f);
  EXPECT_EQ(r.codes, std::vector<uint32_t>({51}));  // sent through the common block

  // The arguments are the source's first and last line, its first and last column, then the target
  // line and column: (101, 1) goes to (3, 2) and (101, 2) to (3, 3).
  dst.insert(src, 101, 101, 1, 2, 3, 2);
  EXPECT_EQ(dst[3][2], 10101.0f);
  EXPECT_EQ(dst[3][3], 10102.0f);
  EXPECT_EQ(errorCode([&] { dst.insert(dst); }), 0xE7721022u);
  EXPECT_EQ(errorCode([&] { dst.insert(src, 100, 101, 0, 2, 3, 0); }), 0xE752101Cu);
  EXPECT_EQ(errorCode([&] { dst.insert(src, 99, 100, 0, 2, 0, 0); }), 0xE752101Cu);
}

TEST(PlaneMemoryTest, AssignmentGivesIndependentOwnCopy) {
  TFloatPicture big(6, 10, 0, 0, 10);
  fillIndex(big);
  big.setValueUnitPic(0, "Lum", "cd/m2");
  TPlane<float> sub;
  // The view points into the larger plane and keeps its line distance of 10; the assigned copy
  // below is packed to 3.
  sub.beSubPicture(big, CRectangle(2, 3, 4, 6));
  TPlane<float> copy;
  Recorder r;
  copy.vConnectReceiver(&r);
  copy = sub;
  EXPECT_FALSE(copy.bIsExternalMemory());
  EXPECT_EQ(copy.getLineDistance(), 3);
  EXPECT_EQ(copy.getExtension(), CRectangle(2, 3, 4, 6));
  EXPECT_EQ(copy[3][6], 306.0f);
  EXPECT_EQ(copy.rStrGetValuePic(0), "Lum");
  copy[2][4] = -1.0f;
  EXPECT_EQ(big[2][4], 204.0f);
  // An assignment announces the release first, even though this plane was empty before it.
  EXPECT_EQ(r.codes.front(), 11u);

  TPlane<float> empty;
  copy = empty;
  EXPECT_FALSE(copy.bIsAllocated());

  // Copy constructor from an external plane owns its memory too.
  std::vector<float> block(20, 3.0f);
  TFloatPicture ext(2, 4, 0, 0, 10, block.data());
  TFloatPicture own(ext);
  EXPECT_FALSE(own.bIsExternalMemory());
  EXPECT_EQ(own.getLineDistance(), 4);
  own[1][3] = 9.0f;
  // Pixel (1, 3) of the external plane is element 1*10 + 3 = 13. It stays 3.0, so the copy has not
  // written into the block.
  EXPECT_EQ(block[13], 3.0f);

  // A plane assigned one of its own sub-pictures keeps the right pixels.
  TFloatPicture whole(4, 4);
  fillIndex(whole);
  TPlane<float> view;
  view.beSubPicture(whole, CRectangle(1, 2, 1, 2));
  // The view's pixels lie in the memory that the assignment replaces, so they have to be copied
  // before that memory is released.
  whole = view;
  EXPECT_EQ(whole.getExtension(), CRectangle(1, 2, 1, 2));
  EXPECT_EQ(whole[2][2], 202.0f);
}

TEST(PlaneMemoryTest, SubPictureSharesPixelsAndCommonBlock) {
  TFloatPicture src(5, 5, 10, 20, 5);
  fillIndex(src);
  TPlane<float> sub;
  sub.beSubPicture(src, CRectangle(11, 11, 22, 22));  // one pixel
  EXPECT_EQ(sub.getLines(), 1);
  EXPECT_EQ(sub[11][22], 1122.0f);
  // A write through the sub-picture shows up in the source, because both address the same memory.
  sub[11][22] = 5.0f;
  EXPECT_EQ(src[11][22], 5.0f);
  EXPECT_EQ(sub.pGetpCommon(), src.pGetpCommon());

  // Contents messages of the source reach the sub-picture's receivers.
  Recorder r;
  sub.vConnectReceiver(&r);
  src.clear();
  EXPECT_EQ(r.codes, std::vector<uint32_t>({51}));

  const uint64_t stamp = sub.ulGetTimeStamp();
  sub.beSubPicture(src, CRectangle(11, 11, 22, 22));  // same: nothing
  EXPECT_EQ(sub.ulGetTimeStamp(), stamp);

  try {
    sub.beSubPicture(src, CRectangle(13, 12, 20, 21));
    FAIL();
  } catch (const qv::Error& e) {
    EXPECT_EQ(e.code(), 0xE5121023u);
    // An ASSERT, because the lines below index the trace up to element 2.
    ASSERT_GE(e.traceLines().size(), 3u);
    EXPECT_EQ(e.traceLines()[1].text, "Picture: T= 10 B= 14 L= 20 R= 24");
    EXPECT_EQ(e.traceLines()[2].text, "SubPic:  T= 13 B= 12 L= 20 R= 21");
    qv::deleteError();
  }
  EXPECT_EQ(sub.getLines(), 1);  // unchanged
  EXPECT_EQ(errorCode([&] { sub.beSubPicture(src, CRectangle(9, 10, 20, 21)); }), 0xE5121023u);
  EXPECT_EQ(errorCode([&] { sub.beSubPicture(src, CRectangle(10, 10, 20, 25)); }), 0xE5121023u);
  EXPECT_EQ(errorCode([&] { src.beSubPicture(src, CRectangle(10, 10, 20, 20)); }), 0xE5121023u);

  // Re-allocation brings the plane back to its own block, which kept its names.
  sub.alloc(2, 2);
  EXPECT_NE(sub.pGetpCommon(), src.pGetpCommon());
}

TEST(PlaneMemoryTest, ScaleDownTakesBlockMeans) {
  TFloatPicture src(10, 10);
  fillIndex(src);
  TPlane<float> dst;
  // The factors are lines and columns per block, and only full blocks count: 10/3 gives 3. The
  // first mean is 100*1 + 1 = 101.
  dst.scaleDown(src, 3, 3, true);
  EXPECT_EQ(dst.getLines(), 3);
  EXPECT_EQ(dst.getColumns(), 3);
  EXPECT_FLOAT_EQ(dst[0][0], 101.0f);   // mean of lines 0..2, columns 0..2
  EXPECT_FLOAT_EQ(dst[2][2], 707.0f);   // lines 6..8, columns 6..8: line/column 9 unused

  TPlane<unsigned char> u;
  u.alloc(2, 1);
  u[0][0] = 1;
  u[1][0] = 2;
  TPlane<unsigned char> ur;
  // The mean of 1 and 2 is 1.5 and is stored as 1; for the int plane below, -1.5 becomes -1, so
  // the cut goes towards zero and not downwards.
  ur.scaleDown(u, 2, 1, true);
  EXPECT_EQ(ur[0][0], 1);
  TPlane<int> i;
  i.alloc(2, 1);
  i[0][0] = -1;
  i[1][0] = -2;
  TPlane<int> ir;
  ir.scaleDown(i, 2, 1, true);
  EXPECT_EQ(ir[0][0], -1);
  TPlane<float> f;
  f.alloc(2, 1);
  f[0][0] = 1;
  f[1][0] = 2;
  f.scaleDown(f, 2, 1, true);  // onto itself
  EXPECT_EQ(f.getLines(), 1);
  EXPECT_EQ(f[0][0], 1.5f);

  // A larger destination without resize keeps its other pixels.
  TFloatPicture keep(4, 4, 7, 7, 4);
  keep[10][10] = 42.0f;
  keep.scaleDown(src, 3, 3, false);
  EXPECT_FLOAT_EQ(keep[7][7], 101.0f);
  EXPECT_EQ(keep[10][10], 42.0f);

  // Factors below 1 and factors above the source's size of 10 are refused, with separate codes for
  // lines and columns.
  const struct {
    int iY, iX;
    uint32_t code;
  } errors[] = {{0, 1, 0xE7521071}, {1, -1, 0xE7521072}, {11, 1, 0xE7521073}, {1, 11, 0xE7521074}};
  for (const auto& e : errors) EXPECT_EQ(errorCode([&] { dst.scaleDown(src, e.iY, e.iX, true); }), e.code);
  TFloatPicture small(2, 2);
  // Factor 3 gives 3 lines where the target has 2. In the next call 10/5 = 2 lines fit, and the 3
  // columns are the fault.
  EXPECT_EQ(errorCode([&] { small.scaleDown(src, 3, 1, false); }), 0xE7521075u);
  EXPECT_EQ(errorCode([&] { small.scaleDown(src, 5, 3, false); }), 0xE7521076u);

  TRGBPicture rgb;
  rgb.alloc(4, 4);
  TRGBPicture rgbOut;
  // Means are not formed for colour planes, and the error comes before the destination is
  // allocated.
  EXPECT_EQ(errorCode([&] { rgbOut.scaleDown(rgb, 2, 2, true); }), 0xE0821070u);
  EXPECT_FALSE(rgbOut.bIsAllocated());
}

TEST(PlaneMemoryTest, MultiplyOverCommonAreaAndMinMax) {
  TFloatPicture a(3, 3);
  TFloatPicture b(3, 3, 1, 1, 3);
  for (int l = 0; l < 3; ++l)
    for (int c = 0; c < 3; ++c) a[l][c] = 2.0f;
  for (int l = 1; l < 4; ++l)
    for (int c = 1; c < 4; ++c) b[l][c] = float(l * 10 + c);
  // Only lines and columns 1 to 2 belong to both planes: (1, 1) becomes 2*11 = 22 and (2, 2)
  // becomes 2*22 = 44, while pixels outside keep their 2.
  a *= b;
  EXPECT_EQ(a[0][0], 2.0f);
  EXPECT_EQ(a[1][1], 22.0f);
  EXPECT_EQ(a[2][2], 44.0f);
  EXPECT_EQ(a[0][2], 2.0f);

  float lo = -7, hi = -7;
  // The rectangle is clipped to the plane, leaving the pixels 22, 24, 42 and 44.
  a.calcMinMax(lo, hi, CRectangle(1, 10, 1, 10));
  EXPECT_EQ(lo, 22.0f);
  EXPECT_EQ(hi, 44.0f);
  lo = hi = -7;
  a.calcMinMax(lo, hi, CRectangle(5, 6, 5, 6));  // misses the plane
  EXPECT_EQ(lo, -7.0f);
  EXPECT_EQ(hi, -7.0f);

  TPlane<unsigned short> s;
  s.alloc(1, 2);
  // 65535 has to count as the largest value; read as a signed 16-bit number it would be -1 and
  // become the minimum.
  s[0][0] = 65535;
  s[0][1] = 3;
  unsigned short smin = 0, smax = 0;
  s.calcMinMax(smin, smax, s.getExtension());
  EXPECT_EQ(smin, 3);
  EXPECT_EQ(smax, 65535);
  EXPECT_EQ(s.getDoublePixelLC(0, 0), 65535.0);
}

TEST(PlaneMemoryTest, ClearKeepsBytesBeyondColumns) {
  std::vector<int> block(30, 9);
  TPlane<int> p;
  // Eight of ten elements per line belong to the plane. Clearing has to go line by line, since one
  // run over the whole block would wipe the two elements between the lines.
  p.alloc(3, 8, 0, 0, 10, block.data());
  p.clear();
  for (int l = 0; l < 3; ++l) {
    for (int c = 0; c < 8; ++c) EXPECT_EQ(block[size_t(l * 10 + c)], 0);
    EXPECT_EQ(block[size_t(l * 10 + 8)], 9);
    EXPECT_EQ(block[size_t(l * 10 + 9)], 9);
  }
}

TEST(PlaneMemoryTest, DefaultNamesByPixelType) {
  // Set before the planes are made, as the value name "Red" is compared in English below.
  TLanguage::setEnglisch();
  TPlane<float> f;
  EXPECT_EQ(f.iGetValuesPerPixel(), 1);
  EXPECT_EQ(f.rStrGetNamePic(), STR_PLANE_FLOATPIC1());
  EXPECT_EQ(f.rStrGetUnitPic(0), STR_PLANE_KORR());
  TPlane<int> i;
  EXPECT_EQ(i.rStrGetNamePic(), STR_PLANE_INTPIC1());
  EXPECT_EQ(i.rStrGetUnitPic(0), "LSB");
  TRGBFloatPicture c;
  EXPECT_EQ(c.iGetValuesPerPixel(), 3);
  EXPECT_TRUE(c.bIsColorPic());
  EXPECT_EQ(c.rStrGetValuePic(2), "Red");
  EXPECT_EQ(c.eGetPicturePT(), TPlaneBasic::ePT_RGBFloat);
  EXPECT_EQ(TGreyPicture8().eGetPicturePT(), TPlaneBasic::ePT_UnsignedChar);
  EXPECT_EQ(TPlaneI().eGetPicturePT(), TPlaneBasic::ePT_Int);

  // Freeing a sub-picture keeps the names of the block it shares.
  TFloatPicture src(2, 2);
  src.setValueUnitPic(0, "Theta", "deg");
  TPlane<float> sub;
  sub.beSubPicture(src, src.getExtension());
  sub.free();
  EXPECT_EQ(src.rStrGetValuePic(0), "Theta");
  TLanguage::setDeutsch();
}

TEST(PlaneMemoryTest, SubPictureMayOutliveItsSourceObject) {
  // Its pixels are gone with the source, but re-allocating or destroying it is safe.
  auto sub = std::make_unique<TPlane<float>>();
  {
    // The source dies at the end of this inner block while the sub-picture still refers to it, so
    // alloc has to work without touching the source's pixels.
    TFloatPicture src(3, 3);
    sub->beSubPicture(src, CRectangle(0, 1, 0, 1));
  }
  sub->alloc(2, 2);
  (*sub)[1][1] = 4.0f;
  EXPECT_EQ(sub->getDoublePixelLC(1, 1), 4.0);
  sub.reset();
}
