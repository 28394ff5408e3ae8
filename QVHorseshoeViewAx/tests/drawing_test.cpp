// The diagram drawn into a QImage: background, locus, marks, grid, objects, status line.
#include <QPainter>
#include <cmath>

#include "ControlFixture.h"
#include "qvutils_cie.h"

using namespace horseshoe;
using hstest::ControlTest;

namespace {

int diff(QRgb a, QRgb b) {
  return std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b));
}

// Largest colour difference to the background within r pixels of (x, y).
int strongestNear(const QImage& img, double x, double y, QRgb bg, int r = 1) {
  int best = 0;
  for (int dy = -r; dy <= r; ++dy)
    for (int dx = -r; dx <= r; ++dx) {
      const int px = int(x) + dx, py = int(y) + dy;
      if (img.rect().contains(px, py)) best = std::max(best, diff(img.pixel(px, py), bg));
    }
  return best;
}

int blackPixels(const QImage& img, QRect area) {
  int n = 0;
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x) {
      const QRgb p = img.pixel(x, y);
      n += qRed(p) < 20 && qGreen(p) < 20 && qBlue(p) < 20;
    }
  return n;
}

const QRgb kBackground = qRgb(0xFF, 0xFF, 0xE0);

TEST_F(ControlTest, SmallControlShowsOnlyItsBackground) {
  ctrl->resize(199, 400);
  const QImage img = render();
  ASSERT_EQ(img.size(), QSize(199, 400));
  for (int y = 0; y < img.height(); y += 7)
    for (int x = 0; x < img.width(); x += 7) ASSERT_EQ(img.pixel(x, y) & 0xFFFFFF, kBackground & 0xFFFFFF);
}

TEST_F(ControlTest, LocusMarksAndPointsInXy) {
  put(dispFilledHorseshoeOn, 0);
  put(dispGridOn, 0);
  double r, g, b;
  rgbOfXy(0.31271, 0.32902, r, g, b);
  const int32_t id = addPoint(r, g, b, 2);
  call(dispSetGraphicObjectColor, {id, QVariant::fromValue(quint32(0x0000FF))});
  const QImage img = render();
  img.save(QString::fromStdString(vcl::sScreenshotFile("horseshoe_xy_outline.png")));
  for (int nm : {450, 520, 600}) {
    const auto& c = qv::cie::kCie1931_2deg[nm - 360];
    const double s = c.x + c.y + c.z;
    EXPECT_GT(strongestNear(img, ctrl->ViewToPixelX(c.x / s), ctrl->ViewToPixelY(c.y / s), kBackground), 60) << nm;
  }
  // The D65 marker: a red square at its mapped pixel.
  const QRgb marker = img.pixel(int(ctrl->ViewToPixelX(0.31271)), int(ctrl->ViewToPixelY(0.32902)));
  EXPECT_GT(qRed(marker), 200);
  EXPECT_LT(qGreen(marker), 60);
  // A spot well outside the horseshoe keeps the background.
  EXPECT_EQ(img.pixel(int(ctrl->ViewToPixelX(0.7)), int(ctrl->ViewToPixelY(0.7))) & 0xFFFFFF, kBackground & 0xFFFFFF);
  // Black-body curve and wavelength marks are opaque black.
  EXPECT_GT(blackPixels(img, QRect(0, 0, 400, 380)), 100);
}

TEST_F(ControlTest, LabSpacesShowACircleWithoutBlackBodyOrMarks) {
  for (int space : {4, 5}) {
    put(dispColorSpace, space);
    const QImage img = render();
    img.save(QString::fromStdString(vcl::sScreenshotFile(space == 4 ? "horseshoe_uv_star.png" : "horseshoe_ab.png")));
    // the circle's edge at chroma 100 along +a and the filled centre differ from the background
    EXPECT_GT(strongestNear(img, ctrl->ViewToPixelX(99), ctrl->ViewToPixelY(0), kBackground), 30);
    EXPECT_GT(diff(img.pixel(int(ctrl->ViewToPixelX(30)), int(ctrl->ViewToPixelY(30))), kBackground), 10);
    EXPECT_EQ(img.pixel(int(ctrl->ViewToPixelX(110)), int(ctrl->ViewToPixelY(110))) & 0xFFFFFF,
              kBackground & 0xFFFFFF);
    EXPECT_EQ(blackPixels(img, QRect(20, 20, 370, 340)), 0) << space;
  }
}

// The colour fill reaches every edge of the boundary: the purple line between the violet and
// the red end in the horseshoe spaces, and the seam at angle 0 of the circles.
TEST_F(ControlTest, TheFillIsClosedAlongThePurpleLineAndAtTheCirclesSeam) {
  put(dispGridOn, 0);
  put(dispBlackBodyCurveOn, 0);
  const char* names[7] = {"", "xy", "uv", "u'v'", "u*v*", "a*b*", "rg"};
  for (int space : {1, 2, 3, 6}) {
    put(dispColorSpace, space);
    const QImage img = render(false);
    img.save(QString::fromStdString(vcl::sScreenshotFile(std::string("horseshoe_filled_") +
                                                        std::to_string(space) + ".png")));
    auto pixelOf = [&](int nm) {
      const auto& c = qv::cie::kCie1931_2deg[nm - 360];
      const double s = c.x + c.y + c.z;
      double r, g, b, x, y;
      rgbOfXy(c.x / s, c.y / s, r, g, b);
      EXPECT_TRUE(ctrl->ToView(r, g, b, x, y));
      return QPointF(ctrl->ViewToPixelX(x), ctrl->ViewToPixelY(y));
    };
    double wx, wy;
    ASSERT_TRUE(ctrl->ToView(100, 100, 100, wx, wy));
    const QPointF white(ctrl->ViewToPixelX(wx), ctrl->ViewToPixelY(wy));
    const QPointF violet = pixelOf(399), red = pixelOf(711);
    int checked = 0;
    for (int k = 1; k < 20; ++k) {
      // 4 pixels inside the line, towards the white point
      const QPointF q = violet + (red - violet) * (k / 20.0);
      const QPointF in = white - q;
      const QPointF p = q + in * (4.0 / std::hypot(in.x(), in.y()));
      if (!QRect(2, 2, img.width() - 4, img.height() - 30).contains(p.toPoint())) continue;
      ++checked;
      EXPECT_GT(diff(img.pixel(p.toPoint()), kBackground), 30)
          << names[space] << " at " << k << "/20 of the purple line, pixel " << p.x() << "," << p.y();
    }
    EXPECT_GT(checked, 5) << names[space];
  }
  for (int space : {4, 5}) {
    put(dispColorSpace, space);
    const QImage img = render(false);
    // Just below angle 0, where the last point of the circle meets the first.
    for (double radius = 20; radius <= 90; radius += 5) {
      const double a = -0.005;
      const QPoint p(int(ctrl->ViewToPixelX(radius * std::cos(a))), int(ctrl->ViewToPixelY(radius * std::sin(a))));
      EXPECT_GT(diff(img.pixel(p), kBackground), 10) << names[space] << " at chroma " << radius;
    }
  }
}

// Where the black-body curve bends, its marks lie close together: no temperature text is
// written over another label, while the ends of the curve keep theirs.
TEST_F(ControlTest, TemperatureMarksDoNotOverlapOtherLabels) {
  for (int space : {1, 2, 3, 6}) {
    put(dispColorSpace, space);
    for (int size : {300, 400, 700}) {
      ctrl->resize(size, size);
      render();
      const auto& labels = ctrl->MarkLabels();
      QStringList temperatures;
      for (size_t i = 0; i < labels.size(); ++i) {
        if (!labels[i].temperature) continue;
        temperatures << labels[i].text;
        for (size_t k = 0; k < labels.size(); ++k) {
          if (k != i && (k < i || labels[k].temperature))
            EXPECT_FALSE(labels[i].box.intersects(labels[k].box))
                << "space " << space << ", size " << size << ": " << labels[i].text.toStdString() << " on "
                << labels[k].text.toStdString();
        }
      }
      EXPECT_TRUE(temperatures.contains("20000")) << space << " " << temperatures.join(' ').toStdString();
      EXPECT_TRUE(temperatures.contains("1200")) << space << " " << temperatures.join(' ').toStdString();
    }
  }
}

TEST_F(ControlTest, ZeroGridLineIsDrawnTwiceAsWide) {
  put(dispFilledHorseshoeOn, 0);
  put(dispBlackBodyCurveOn, 0);
  const QImage with = render(false);
  put(dispGridOn, 0);
  const QImage without = render(false);
  // Ink of a grid line: colour difference summed over a 7-pixel column band around it, above
  // the horseshoe (y from 0.87 to 0.95).
  auto ink = [&](double xValue) {
    long sum = 0;
    const int cx = int(ctrl->ViewToPixelX(xValue));
    for (int y = int(ctrl->ViewToPixelY(0.95)); y < int(ctrl->ViewToPixelY(0.87)); ++y)
      for (int x = cx - 3; x <= cx + 3; ++x) sum += diff(with.pixel(x, y), without.pixel(x, y));
    return sum;
  };
  const long zero = ink(0.0), dashed = ink(0.5), dotted = ink(0.1);
  EXPECT_GT(zero, 0);
  EXPECT_GT(zero, 2 * dashed) << zero << " " << dashed;
  EXPECT_GT(zero, 2 * dotted);
}

TEST_F(ControlTest, ScreenshotsOfEverySpaceADeepZoomAndEveryObjectKind) {
  const char* names[6] = {"xy", "uv", "u'v'", "u*v*", "a*b*", "rg"};
  for (int space = 1; space <= 6; ++space) {
    put(dispColorSpace, space);
    const QImage img = render();
    EXPECT_FALSE(img.isNull());
    img.save(QString::fromStdString(vcl::sScreenshotFile(std::string("horseshoe_space_") +
                                                        std::to_string(space) + ".png")));
    EXPECT_EQ(ctrl->StatusTexts()[0].rfind(std::string(names[space - 1]).substr(0, 1), 0), 0u);
  }
  put(dispColorSpace, 1);
  // objects of every kind
  double r, g, b;
  rgbOfXy(0.45, 0.41, r, g, b);
  const int32_t p = addPoint(r, g, b, 3);
  call(dispSetGraphicObjectText, {p, QString("A")});
  QList<double> R, G, B;
  for (auto [x, y] : {std::pair{0.2, 0.6}, {0.25, 0.5}, {0.3, 0.55}}) {
    rgbOfXy(x, y, r, g, b);
    R << r, G << g, B << b;
  }
  call(dispAddGraphicPolygonObject, {QVariant::fromValue(R), QVariant::fromValue(G), QVariant::fromValue(B), 17});
  call(dispAddGraphicCurveObject,
       {QVariant::fromValue(R), QVariant::fromValue(G), QVariant::fromValue(B), 2, 0.5, 1, 0, 0});
  QList<double> cr, cg, cb;
  for (int i = 0; i < 200; ++i) {
    rgbOfXy(0.5 + 0.02 * std::cos(i * 0.7) * (i % 7) / 7, 0.35 + 0.01 * std::sin(i * 1.3) * (i % 5) / 5, r, g, b);
    cr << r, cg << g, cb << b;
  }
  call(dispAddGraphicPolyPointObject,
       {QVariant::fromValue(cr), QVariant::fromValue(cg), QVariant::fromValue(cb), 1, 7, 3.0});
  call(dispAddGraphicColorCircleObject, {1, 0.05, 0.33, 0.33, 100.0, 24});
  QImage img = render();
  img.save(QString::fromStdString(vcl::sScreenshotFile("horseshoe_objects.png")));
  // deep zoom near 520 nm: 1 nm and fractional marks
  const auto& c = qv::cie::kCie1931_2deg[520 - 360];
  const double s = c.x + c.y + c.z;
  for (int i = 0; i < 12; ++i)
    ctrl->ZoomStep(ctrl->mapToGlobal(QPoint(int(ctrl->ViewToPixelX(c.x / s)), int(ctrl->ViewToPixelY(c.y / s)))), 120);
  img = render();
  img.save(QString::fromStdString(vcl::sScreenshotFile("horseshoe_deep_zoom.png")));
  EXPECT_GT(blackPixels(img, QRect(20, 20, 370, 340)), 5);  // the 520 nm mark
}

}  // namespace
