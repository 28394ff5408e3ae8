// The BMP writer against bytes written out by hand from the BMP layout, and the surface rules.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include <QPainter>

#include "COffscreenBitmap.h"
#include "TestEnvironment.h"

namespace {

std::string readBytes(const std::string& p) {
  std::ifstream f(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

// 14 + 40 header bytes of a 24-bit bottom-up bitmap, spelled out field by field.
std::string header(unsigned char width, unsigned char height, unsigned char fileSize) {
  const unsigned char h[54] = {
      'B', 'M', fileSize, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0,       // file header
      40,  0,   0,        0, width, 0, 0, 0, height, 0, 0, 0,   // size, width, height
      1,   0,   24,       0,                                    // planes, bits
      0,   0,   0,        0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  return std::string(reinterpret_cast<const char*>(h), 54);
}

TEST(OffscreenBitmap, BmpBytesForWidthsOneFourAndFive) {
  struct Case {
    int width, rowSize;
  } cases[] = {{1, 4}, {4, 12}, {5, 16}};
  for (const auto& c : cases) {
    COffscreenBitmap bmp;
    ASSERT_TRUE(bmp.CreateSurface(c.width, 2));
    EXPECT_EQ(bmp.RowSize(), c.rowSize);
    // Top row red, bottom row blue.
    for (int x = 0; x < c.width; ++x) {
      bmp.Image().setPixelColor(x, 0, QColor(255, 0, 0));
      bmp.Image().setPixelColor(x, 1, QColor(0, 0, 255));
    }
    const std::string path = (qvtest::testDir() / ("w" + std::to_string(c.width) + ".bmp")).string();
    ASSERT_TRUE(bmp.WriteBmpFile(path));
    std::string expect = header(static_cast<unsigned char>(c.width), 2, static_cast<unsigned char>(54 + 2 * c.rowSize));
    std::string blueRow, redRow;
    for (int x = 0; x < c.width; ++x) {
      blueRow += std::string("\xFF\x00\x00", 3);  // B, G, R
      redRow += std::string("\x00\x00\xFF", 3);
    }
    blueRow.resize(static_cast<size_t>(c.rowSize), '\0');
    redRow.resize(static_cast<size_t>(c.rowSize), '\0');
    expect += blueRow + redRow;  // bottom row first
    EXPECT_EQ(readBytes(path), expect) << c.width;
  }
}

TEST(OffscreenBitmap, EmptySurfaceDoesNothing) {
  COffscreenBitmap bmp;
  EXPECT_FALSE(bmp.IsValid());
  EXPECT_FALSE(bmp.CreateDeviceBitmap().has_value());
  EXPECT_FALSE(bmp.WriteBmpFile((qvtest::testDir() / "none.bmp").string()));
  QImage target(4, 4, QImage::Format_RGB32);
  target.fill(Qt::white);
  {
    QPainter p(&target);
    bmp.BlitTo(p, 0, 0);
  }
  EXPECT_EQ(target.pixelColor(1, 1), QColor(Qt::white));
  EXPECT_FALSE(bmp.CreateSurface(0, 3));
}

TEST(OffscreenBitmap, RecreatingReplacesTheSurfaceAndBlitCopies) {
  COffscreenBitmap bmp;
  ASSERT_TRUE(bmp.CreateSurface(3, 3));
  bmp.Image().fill(QColor(10, 200, 30));
  ASSERT_TRUE(bmp.CreateSurface(2, 5));
  EXPECT_EQ(bmp.Width(), 2);
  EXPECT_EQ(bmp.Height(), 5);
  EXPECT_EQ(bmp.Image().pixelColor(0, 0), QColor(Qt::black));
  bmp.Image().fill(QColor(10, 200, 30));
  QImage target(6, 6, QImage::Format_RGB32);
  target.fill(Qt::white);
  {
    QPainter p(&target);
    bmp.BlitTo(p, 1, 1);
  }
  EXPECT_EQ(target.pixelColor(1, 1), QColor(10, 200, 30));
  EXPECT_EQ(target.pixelColor(2, 5), QColor(10, 200, 30));
  EXPECT_EQ(target.pixelColor(3, 1), QColor(Qt::white));
  ASSERT_TRUE(bmp.CreateDeviceBitmap().has_value());
  EXPECT_EQ(bmp.CreateDeviceBitmap()->size(), QSize(2, 5));
  bmp.ReleaseSurface();
  EXPECT_FALSE(bmp.IsValid());
}

}  // namespace
