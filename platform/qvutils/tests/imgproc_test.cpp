/*
 * Checks image arithmetic and filters, the drawing of grey pictures into a caller's buffer, sphere
 * coordinates and TIFF files. Small float images are built from tables, and results mostly go into
 * images without memory, which the called function has to allocate. The file tests write into the
 * test folder, read back both with the library and with FreeImage, and compare bytes to see that a
 * failed write changes nothing.
 */
#include <FreeImage.h>
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <vector>

#include "TestEnvironment.h"
#include "qvutils_imgproc.h"
#include "qvutils_ini.h"

namespace {

// A float image filled from a table of rows; deleted with the object.
struct FloatImage {
  QVIMAGEHANDLE h = nullptr;
  // Without rows the image has a handle but no memory, which suits targets. Rows must be of equal
  // length, since the first one sets the width, and may be given just for type 2, because the
  // pixels are written as floats.
  explicit FloatImage(const std::vector<std::vector<float>>& rows = {}, uint32_t type = 2) {
    ulImage_CreateHandle(type, &h);
    if (rows.empty()) return;
    ulImage_Alloc1(h, int32_t(rows.size()), int32_t(rows[0].size()), 0, 0);
    for (size_t l = 0; l < rows.size(); ++l)
      for (size_t c = 0; c < rows[l].size(); ++c) at(int(l), int(c)) = rows[l][c];
  }
  ~FloatImage() { ulImage_DeleteHandle(&h); }
  // The line pointers are fetched on each access, because a call that allocates the image anew can
  // move them.
  float& at(int l, int c) const {
    void** rows = nullptr;
    ulImage_GetLinePtrs(h, &rows);
    return static_cast<float*>(rows[l])[c];
  }
};

std::string fileBytes(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

TEST(ImageProcessing, MinMaxBoxFilterAndArithmetic) {
  FloatImage a({{1, 2, 3}, {4, 5, 6}, {7, 8, 9}});
  double lo = 0, hi = 0;
  ASSERT_EQ(ulImage_GetMinMax(a.h, &lo, &hi), 0u);
  EXPECT_EQ(lo, 1);
  EXPECT_EQ(hi, 9);

  FloatImage box;
  // The target has no memory yet, so the filter must give it the size of the source.
  ASSERT_EQ(ulImageProcessing_BoxFilter(a.h, box.h, 3), 0u);
  EXPECT_FLOAT_EQ(box.at(1, 1), 5);                      // full window
  EXPECT_FLOAT_EQ(box.at(0, 0), (1 + 2 + 4 + 5) / 4.f);  // corner: part inside the image
  // At the lower edge the window loses one row, so the sum of 39 is divided by 6 pixels and not by
  // 9.
  EXPECT_FLOAT_EQ(box.at(2, 1), (4 + 5 + 6 + 7 + 8 + 9) / 6.f);
  EXPECT_NE(ulImageProcessing_BoxFilter(a.h, box.h, 2), 0u);  // even size refused

  FloatImage b({{1, 1, 1}, {0, 2, 2}, {3, 3, 3}}), diff, rel;
  ASSERT_EQ(ulImageProcessing_Arithmetic2b(a.h, b.h, diff.h, kImgOpSubtract), 0u);
  EXPECT_FLOAT_EQ(diff.at(1, 0), 4);
  EXPECT_FLOAT_EQ(diff.at(2, 2), 6);
  ASSERT_EQ(ulImageProcessing_Arithmetic2b(a.h, b.h, diff.h, kImgOpDivide), 0u);
  // The target still held 4 here from the subtraction, so the 0 is really written, in place of an
  // infinite value.
  EXPECT_FLOAT_EQ(diff.at(1, 0), 0);  // divided by a zero pixel
  ASSERT_EQ(ulImageProcessing_Arithmetic2a(a.h, 0.5, rel.h, kImgOpDivide), 0u);
  // A divisor below one enlarges the value: 9 / 0.5 = 18.
  EXPECT_FLOAT_EQ(rel.at(2, 2), 18);
  // A constant of zero is refused, while a single zero pixel in a second image just gives 0.
  EXPECT_EQ(ulImageProcessing_Arithmetic2a(a.h, 0, rel.h, kImgOpDivide), 0x5100000u);
  EXPECT_EQ(ulImageProcessing_Arithmetic2a(a.h, 1, rel.h, 299), 0x5100000u);
  FloatImage small({{1, 2}});
  // The second image has 1 x 2 pixels against 3 x 3, and images of different sizes are not
  // combined.
  EXPECT_EQ(ulImageProcessing_Arithmetic2b(a.h, small.h, diff.h, kImgOpAdd), 0x5100000u);
}

TEST(ImageProcessing, ScalingIsBilinearFromTheFirstPixel) {
  FloatImage a({{0, 10}, {20, 30}});
  FloatImage t;
  // Scaling gets its target size from the caller, so the target needs memory beforehand.
  ulImage_Alloc1(t.h, 3, 3, 0, 0);
  ASSERT_EQ(ulImageProcessing_Scaling(a.h, t.h, 2.0), 0u);
  // Target pixel (l, c) takes the source at (l / 2, c / 2). Column 1 lies halfway between 0 and
  // 10, pixel (1, 1) is the mean of the four values, and (2, 2) meets the source pixel 30 exactly.
  EXPECT_FLOAT_EQ(t.at(0, 1), 5);
  EXPECT_FLOAT_EQ(t.at(1, 1), 15);
  EXPECT_FLOAT_EQ(t.at(2, 2), 30);
  EXPECT_EQ(ulImageProcessing_Scaling(a.h, t.h, 0), 0x5100000u);
}

TEST(ImageBitmap, LinearAndLogGreyIntoACallersBuffer) {
  FloatImage a({{1, 10, 100, 1000}});
  QVBITMAPHANDLE r = nullptr;
  ASSERT_EQ(ulImage2Bitmap_CreateHandle(&r), 0u);
  ASSERT_EQ(ulImage2Bitmap_SetImage(r, a.h), 0u);
  // The fill value shows which pixels the drawing has touched. The buffer is two lines of 8
  // pixels, so index 8 starts the second line.
  std::vector<uint32_t> px(2 * 8, 0xDEADBEEF);
  QVBITMAPDC dc{px.data(), 8, 2, 8};
  ASSERT_EQ(ulImage2Bitmap_SetLinSkalierungImage(r), 0u);
  ASSERT_EQ(ulImage2Bitmap_Draw(r, 0, 1, 0, 4, &dc, 0, 1, 0, 4, 1.0), 0u);
  // Linear grey runs from the smallest pixel to the largest: 1 becomes black and 1000 white.
  EXPECT_EQ(px[0], 0x000000u);
  EXPECT_EQ(px[3], 0xFFFFFFu);
  EXPECT_EQ(px[4], 0xDEADBEEFu);  // outside the destination rectangle
  // Three decades: 1 -> 0, 10 -> 85, 100 -> 170, 1000 -> 255; two decades cut 1 and 10 to 0.
  ASSERT_EQ(ulImage2Bitmap_SetLogSkalierungImage(r, 3), 0u);
  ASSERT_EQ(ulImage2Bitmap_Draw(r, 0, 1, 0, 4, &dc, 1, 1, 0, 8, 1.0), 0u);
  // Four source columns are stretched over 8, so each grey value appears twice, without blending
  // between neighbours.
  const uint32_t expected3[] = {0, 0, 85, 85, 170, 170, 255, 255};
  for (int x = 0; x < 8; ++x) EXPECT_EQ(px[8 + x] & 0xFF, expected3[x]) << x;
  ASSERT_EQ(ulImage2Bitmap_SetLogSkalierungImage(r, 2), 0u);
  ASSERT_EQ(ulImage2Bitmap_Draw(r, 0, 1, 0, 4, &dc, 0, 1, 0, 4, 1.0), 0u);
  EXPECT_EQ(px[1] & 0xFF, 0u);
  // Two decades below 1000 reach down to 10, so 100 lies in the middle: 255 / 2 = 127.5, rounded
  // to 128.
  EXPECT_EQ(px[2] & 0xFF, 128u);
  EXPECT_EQ(ulImage2Bitmap_Draw(r, 0, 2, 0, 4, &dc, 0, 1, 0, 4, 1.0), 0x5100000u);  // beyond the image
  ASSERT_EQ(ulImage2Bitmap_DeleteHandle(&r), 0u);
  EXPECT_EQ(r, nullptr);
}

TEST(Geometry, CartesianToSphereFollowsTheLidConvention) {
  // Theta is measured from the positive z axis and runs from 0 to pi. Phi starts at the positive x
  // axis and is not negative: the negative y axis gives 1.5 pi and not -0.5 pi. On the z axis and
  // at the origin, where phi has no meaning, it is 0.
  struct Case {
    double x, y, z, r, theta, phi;
  } cases[] = {{0, 0, 2, 2, 0, 0},           {0, 0, -1, 1, M_PI, 0},        {1, 0, 0, 1, M_PI / 2, 0},
               {0, -3, 0, 3, M_PI / 2, 1.5 * M_PI}, {-1, 0, 0, 1, M_PI / 2, M_PI}, {0, 0, 0, 0, 0, 0}};
  for (const auto& c : cases) {
    // No expected value is negative, so an output left unwritten would be noticed.
    double r = -1, t = -1, p = -1;
    vGeometry_CartesianToSphere3d(c.x, c.y, c.z, &r, &t, &p);
    EXPECT_NEAR(r, c.r, 1e-12);
    EXPECT_NEAR(t, c.theta, 1e-12);
    EXPECT_NEAR(p, c.phi, 1e-12);
  }
}

TEST(TiffFile, FloatPictureRoundTripsAndOpensWithFreeImage) {
  const auto path = qvtest::testDir() / "pic.tix";
  FloatImage a({{1.5f, -2, 3}, {4, 5, 6.25f}});
  ASSERT_EQ(ulImage_WriteTiffFile(a.h, path.c_str(), 1), 0u);
  FIBITMAP* dib = FreeImage_Load(FIF_TIFF, path.c_str(), 0);
  ASSERT_NE(dib, nullptr);
  EXPECT_EQ(FreeImage_GetImageType(dib), FIT_FLOAT);
  EXPECT_EQ(FreeImage_GetWidth(dib), 3u);
  EXPECT_EQ(FreeImage_GetHeight(dib), 2u);
  // FreeImage counts scan lines from the bottom, so in a picture of two lines number 1 is the top
  // one.
  EXPECT_FLOAT_EQ(reinterpret_cast<float*>(FreeImage_GetScanLine(dib, 1))[0], 1.5f);  // top line
  FreeImage_Unload(dib);

  FloatImage b;
  ASSERT_EQ(ulImage_ReadTiffFile(b.h, path.c_str(), 1), 0u);
  // The corners and the negative value show that neither the line order nor the sign is lost.
  EXPECT_FLOAT_EQ(b.at(0, 0), 1.5f);
  EXPECT_FLOAT_EQ(b.at(1, 2), 6.25f);
  EXPECT_FLOAT_EQ(b.at(0, 1), -2);
}

TEST(TiffFile, DamagedFilesGiveErrorsAndTargetsStay) {
  const auto path = qvtest::testDir() / "pic.tix";
  FloatImage a({{1, 2}, {3, 4}});
  ASSERT_EQ(ulImage_WriteTiffFile(a.h, path.c_str(), 1), 0u);
  // The damaged cases are cut from a valid file, so the shortened ones begin with a correct TIFF
  // header, which is 8 bytes long, and must be caught later in reading.
  const std::string good = fileBytes(path);
  struct Case {
    const char* name;
    std::string bytes;
  } cases[] = {{"empty", ""},
               {"not tiff", "hello world, no picture"},
               {"cut", good.substr(0, good.size() / 2)},
               {"header only", good.substr(0, 8)}};
  for (const auto& c : cases) {
    const auto bad = qvtest::testDir() / (std::string(c.name) + ".tix");
    std::ofstream(bad, std::ios::binary) << c.bytes;
    FloatImage b;
    EXPECT_NE(ulImage_ReadTiffFile(b.h, bad.c_str(), 1), 0u) << c.name;
    char text[512];
    ulError_GetMessageA(text, sizeof text, nullptr);
    // The message has to name the file, so that a user with many pictures can tell which one is
    // damaged.
    EXPECT_NE(std::string(text).find(bad.filename().string()), std::string::npos) << c.name << ": " << text;
  }
  // A failed write (colour image) leaves the existing file as it was.
  FloatImage colour({}, 4);
  ulImage_Alloc1(colour.h, 1, 1, 0, 0);
  EXPECT_NE(ulImage_WriteTiffFile(colour.h, path.c_str(), 1), 0u);
  // The comparison covers the whole content, so a write that had cut or begun the file anew before
  // failing would be seen.
  EXPECT_EQ(fileBytes(path), good);
  // A float file is not converted to the type of the target image; the read is refused.
  FloatImage wrongType({}, 0);
  EXPECT_NE(ulImage_ReadTiffFile(wrongType.h, path.c_str(), 1), 0u);
}
