/*
 * Checks the memory layout of images, the refusal of bad handles and sizes, the copying of
 * coordinate systems and a colour conversion. Images are created with a type, then allocated, and
 * have no lines before that. A coordinate system is filled, given to an image and read back
 * through a second handle after the first is deleted, which shows that the image does not depend
 * on the caller's handle.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "qvutils_image.h"
#include "qvutils_ini.h"

TEST(ImageHandle, AllocatesZeroedLinesOfThePixelType) {
  // Each pixel type is paired with its size in bytes; types 3 and 4 hold three components, of 1
  // and 4 bytes.
  struct Case {
    uint32_t type, bytes;
  } cases[] = {{0, 1}, {1, 2}, {2, 4}, {3, 3}, {4, 12}, {5, 4}};
  for (const auto& c : cases) {
    QVIMAGEHANDLE h = nullptr;
    ASSERT_EQ(ulImage_CreateHandle(c.type, &h), 0u);
    ASSERT_EQ(ulImage_Alloc1(h, 3, 5, 0, 0), 0u);
    uint32_t type = 99, bytes = 0;
    ASSERT_EQ(ulImage_GetInfo(h, &type, &bytes), 0u);
    EXPECT_EQ(type, c.type);
    EXPECT_EQ(bytes, c.bytes);
    void** lines = nullptr;
    ASSERT_EQ(ulImage_GetLinePtrs(h, &lines), 0u);
    for (int l = 0; l < 3; ++l) {
      const auto* p = static_cast<const unsigned char*>(lines[l]);
      for (uint32_t k = 0; k < 5 * c.bytes; ++k) EXPECT_EQ(p[k], 0);
      if (l > 0) {
        // The lines follow each other without padding: for type 3 they lie 5 * 3 = 15 bytes apart.
        // Code that walks over the whole image from its first line relies on this.
        EXPECT_EQ(static_cast<const unsigned char*>(lines[l]) - static_cast<const unsigned char*>(lines[l - 1]),
                  ptrdiff_t(5 * c.bytes));
      }
    }
    // The first line and column start at -1, so the zeros below must come from the call.
    int32_t n = 0, m = 0, f1 = -1, f2 = -1;
    ASSERT_EQ(ulImage_GetSize(h, &n, &m, &f1, &f2), 0u);
    EXPECT_EQ(n, 3);
    EXPECT_EQ(m, 5);
    EXPECT_EQ(f1, 0);
    EXPECT_EQ(f2, 0);
    ASSERT_EQ(ulImage_DeleteHandle(&h), 0u);
    EXPECT_EQ(h, nullptr);
  }
}

TEST(ImageHandle, BadHandlesAndSizesAreRefused) {
  QVIMAGEHANDLE h = nullptr;
  // The types end at 5, so 6 is the first bad one, and the handle must stay null.
  EXPECT_NE(ulImage_CreateHandle(6, &h), 0u);
  EXPECT_EQ(h, nullptr);
  ASSERT_EQ(ulImage_CreateHandle(2, &h), 0u);
  void** lines = nullptr;
  EXPECT_NE(ulImage_GetLinePtrs(h, &lines), 0u);  // nothing allocated yet
  EXPECT_NE(ulImage_Alloc1(h, 0, 5, 0, 0), 0u);
  // The size is 40,000,000,000 bytes. Worked out in 32 bits it would wrap to about 1.3 GB and look
  // possible, so the check has to use a wider type.
  EXPECT_NE(ulImage_Alloc1(h, 100000, 100000, 0, 0), 0u);  // 40 GB
  EXPECT_EQ(ulError_GetCode(), 0x5100000u);
  ASSERT_EQ(ulImage_DeleteHandle(&h), 0u);
  // This value never came from a create call, so the library must recognise it as unknown without
  // reading the memory it points to.
  QVIMAGEHANDLE stale = reinterpret_cast<QVIMAGEHANDLE>(0x1234);
  EXPECT_NE(ulImage_DeleteHandle(&stale), 0u);
  EXPECT_NE(ulImage_Alloc1(stale, 1, 1, 0, 0), 0u);
}

TEST(CoordinateSystem, TextsAndScalingTravelWithTheImage) {
  QVCOORDSYSHANDLE cs = nullptr, back = nullptr;
  ASSERT_EQ(ulCoordinatesystem_CreateHandle(&cs), 0u);
  ASSERT_EQ(ulCoordinatesystem_CreateHandle(&back), 0u);
  // Each element holds one byte value. The text comes back as UTF-8, where the single 0xB2 becomes
  // the two bytes C2 B2.
  const char16_t area[] = {u'm', u'm', char16_t(0xB2), 0};  // "mm²" as Windows-1252 bytes
  EXPECT_EQ(ulCoordinatesystem_SetNameW(cs, u"Luminous emittance"), 0u);
  EXPECT_EQ(ulCoordinatesystem_SetValueUnitW(cs, u"M", u"lx", 0, 0, 0, 0), 0u);
  EXPECT_EQ(ulCoordinatesystem_SetXYAxisW(cs, u"x", u"mm", u"y", u"mm", area), 0u);
  EXPECT_EQ(ulCoordinatesystem_SetScalingParam(cs, 2.0, -50.0, -2.0, 50.0), 0u);
  QVIMAGEHANDLE img = nullptr;
  ASSERT_EQ(ulImage_CreateHandle(2, &img), 0u);
  ASSERT_EQ(ulImage_SetCoordSystem(img, cs), 0u);
  ASSERT_EQ(ulCoordinatesystem_DeleteHandle(&cs), 0u);  // the image keeps its own copy
  ASSERT_EQ(ulImage_GetCoordSystem(img, back), 0u);
  qvutils::TCoordSystemTexts t;
  ASSERT_TRUE(qvutils::bGetCoordSystemTexts(back, t));
  EXPECT_EQ(t.name, "Luminous emittance");
  EXPECT_EQ(t.valueName, "M");
  EXPECT_EQ(t.valueUnit, "lx");
  EXPECT_EQ(t.xUnit, "mm");
  EXPECT_EQ(t.areaUnit, "mm\xC2\xB2");
  double a = 0, b = 0, c = 0, d = 0;
  ASSERT_EQ(ulCoordinatesystem_GetScalingParam(back, &a, &b, &c, &d), 0u);
  // The four numbers differ in size or sign, so a mix-up of their order would show.
  EXPECT_EQ(a, 2.0);
  EXPECT_EQ(b, -50.0);
  EXPECT_EQ(c, -2.0);
  EXPECT_EQ(d, 50.0);
  // A deleted handle gives false here and not the texts of the last call.
  EXPECT_FALSE(qvutils::bGetCoordSystemTexts(cs, t));
  ulImage_DeleteHandle(&img);
  ulCoordinatesystem_DeleteHandle(&back);
}

TEST(ColorSpace, XyzToCieRgbInReverseOrder) {
  // Equal-energy white stays white; the unit X gives the first column of the inverse
  // of the CIE 1931 primaries matrix.
  struct Case {
    float xyz[3];  // X, Y, Z
    float rgb[3];  // R, G, B
  } cases[] = {
      {{100, 100, 100}, {100, 100, 100}},
      {{1, 0, 0}, {2.364614f, -0.515166f, 0.005204f}},
      {{0, 1, 0}, {-0.896541f, 1.426408f, -0.014408f}},
      {{0, 0, 1}, {-0.468073f, 0.088758f, 1.009204f}},
  };
  for (const auto& c : cases) {
    // The pixel lies in memory as Z, Y, X, and the result as B, G, R, so index 2 of the output
    // belongs to the first expected value.
    const float in[3] = {c.xyz[2], c.xyz[1], c.xyz[0]};
    float out[3] = {};
    ASSERT_EQ(ulColorSpace_Color_toCIERGB(16, in, out), 0u);
    // The tolerance grows with the value but never falls below 2e-5: for 100 it is about 0.002,
    // for 0.005 nearly 2e-5.
    EXPECT_NEAR(out[2], c.rgb[0], 2e-5 * (1 + std::abs(c.rgb[0])));
    EXPECT_NEAR(out[1], c.rgb[1], 2e-5 * (1 + std::abs(c.rgb[1])));
    EXPECT_NEAR(out[0], c.rgb[2], 2e-5 * (1 + std::abs(c.rgb[2])));
  }
  float in[3] = {1, 1, 1}, out[3];
  EXPECT_NE(ulColorSpace_Color_toCIERGB(64, in, out), 0u);
}
