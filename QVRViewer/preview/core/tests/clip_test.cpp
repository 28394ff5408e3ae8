/*
 * Checks the line clipping against small tables of integer cases: first the code that places a
 * point relative to the rectangle, then the cutting of whole lines.
 */
#include <gtest/gtest.h>

#include "LineClip.h"

namespace {

using qvr::TClipRect;

TEST(LineClip, RegionCodes) {
  // The codes add up per border crossed: 1 above, 2 below, 4 left, 8 right, so (11,6) gives 8+1=9.
  // Points on the border, such as (10,5), count as inside and give 0.
  const TClipRect r{-10, -5, 10, 5};
  struct Case {
    int x, y, code;
  } cases[] = {{0, 0, 0},  {0, 6, 1},    {0, -6, 2},  {11, 0, 8},  {-11, 0, 4},
               {11, 6, 9}, {-11, -6, 6}, {10, 5, 0},  {-10, -5, 0}, {11, -6, 10}};
  for (const Case& c : cases) EXPECT_EQ(qvr::iRegionCode(r, c.x, c.y), c.code) << c.x << "," << c.y;
}

TEST(LineClip, CutsToTheRectangle) {
  const TClipRect r{-100, -50, 100, 50};
  struct Case {
    const char* what;
    int x0, y0, x1, y1;
    bool visible;
    int ex0, ey0, ex1, ey1;
  } cases[] = {
      {"inside", -10, -10, 20, 30, true, -10, -10, 20, 30},
      {"both above", -10, 60, 20, 70, false, 0, 0, 0, 0},
      {"both left", -200, 0, -150, 10, false, 0, 0, 0, 0},
      {"horizontal through", -200, 10, 200, 10, true, -100, 10, 100, 10},
      {"vertical through", 5, -80, 5, 80, true, 5, -50, 5, 50},
      {"first end outside right", 200, 0, 0, 0, true, 100, 0, 0, 0},
      {"second end below", 0, 0, 0, -100, true, 0, 0, 0, -50},
      // the top border first, then the right border with integer arithmetic
      {"diagonal", 0, 0, 200, 200, true, 0, 0, 50, 50},
      {"corner to corner", -200, -100, 200, 100, true, -100, -50, 100, 50},
      {"misses the corner", 90, 70, 130, 40, false, 0, 0, 0, 0},
      {"integer truncation", 0, 0, 300, 100, true, 0, 0, 100, 33},
  };
  for (const Case& c : cases) {
    // bClipLine moves the ends in place, so each const case is copied into variables first.
    int x0 = c.x0, y0 = c.y0, x1 = c.x1, y1 = c.y1;
    const bool v = qvr::bClipLine(r, x0, y0, x1, y1);
    EXPECT_EQ(v, c.visible) << c.what;
    // Ends are compared only for a visible line; the zeros in the rejected rows are mere fillers.
    if (v && c.visible) {
      EXPECT_EQ(x0, c.ex0) << c.what;
      EXPECT_EQ(y0, c.ey0) << c.what;
      EXPECT_EQ(x1, c.ex1) << c.what;
      EXPECT_EQ(y1, c.ey1) << c.what;
    }
  }
}

}  // namespace
