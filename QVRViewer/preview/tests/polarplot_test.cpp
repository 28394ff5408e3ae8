// The LID polar plot replayed into an image: curve colours on their sides, slots, labels.
#include <gtest/gtest.h>

#include "PreviewTestData.h"
#include "QVMemIniFile.h"
#include "TLvkData.h"
#include "TLvkPolarPlot.h"
#include "TScriptedAnswers.h"

namespace {

Gyra::TLvkData lid(const std::string& text) {
  QVMemIniFile ini;
  ini.vReadFromString(text);
  Gyra::TLvkData l;
  l.vReadIni(&ini, nullptr);
  return l;
}

bool near(QColor p, QColor c) {
  return std::abs(p.red() - c.red()) + std::abs(p.green() - c.green()) + std::abs(p.blue() - c.blue()) <= 40;
}

TEST(LvkPolarPlot, CurvesLieOnTheirSidesAndLabelsStayInside) {
  vcl::vEnsureTestApplication();
  const Gyra::TLvkData l = lid(previewtest::sSidedLidText());
  ASSERT_TRUE(l.bIsValid());
  QPicture recording;
  QSize recorded;
  int cx = 0, cy = 0;
  qvr::TClipRect plot{};
  std::vector<TLvkPolarPlot::TLabel> labels;
  {
    TLvkPolarPlot p(&l, &recording, 200, 200);
    EXPECT_EQ(p.rSlots()[0].c, 0);
    EXPECT_EQ(p.rSlots()[1].c, 3);
    EXPECT_EQ(p.rSlots()[2].c, 6);
    EXPECT_EQ(p.rSlots()[3].c, -1);
    ASSERT_EQ(p.vDraw(), 0);
    recorded = p.sizePixels();
    cx = p.iCentreX(), cy = p.iCentreY();
    plot = p.rPlotRect();
    labels = p.rLabels();
  }
  EXPECT_EQ(plot.yMax, 4467);
  EXPECT_EQ(plot.yMin, -4100);
  const QSize size(600, 600);
  const QImage img = TLvkPolarPlot::imgRender(recording, recorded, size);
  img.save(QString::fromStdString(vcl::sScreenshotFile("lid_polar_plot.png")));
  // Centre in pixels: logical x -5000..5000 left to right, y 5000..-5000 top to bottom.
  const double px = (cx + 5000) * size.width() / 10000.0;
  struct Colour {
    QColor c;
    bool right;
    int count = 0, wrongSide = 0;
  } colours[] = {{QColor(255, 0, 0), true}, {QColor(0, 0, 255), true}, {QColor(0, 128, 0), false}};
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x)
      for (Colour& c : colours)
        if (near(img.pixelColor(x, y), c.c)) {
          ++c.count;
          // the curves start and end on the vertical axis through the centre
          if ((x > px + 3) != c.right && std::abs(x - px) > 3) ++c.wrongSide;
        }
  for (const Colour& c : colours) {
    EXPECT_GT(c.count, 100) << c.c.name().toStdString();
    EXPECT_EQ(c.wrongSide, 0) << c.c.name().toStdString();
  }
  // Every text inside the picture; the scale values inside the plot rectangle.
  for (const auto& label : labels) {
    EXPECT_GE(label.left, -5000) << label.text.toStdString();
    EXPECT_LE(label.left + label.width, 5000) << label.text.toStdString();
    EXPECT_LE(label.top, 5000) << label.text.toStdString();
    EXPECT_GE(label.top - label.height, -5000) << label.text.toStdString();
    bool isNumber = false;
    label.text.toDouble(&isNumber);
    if (isNumber) {
      EXPECT_LE(label.top, plot.yMax) << label.text.toStdString();
      EXPECT_GE(label.top - label.height, plot.yMin) << label.text.toStdString();
    }
  }
  (void)cy;
}

TEST(LvkPolarPlot, SlotsBeyondTheLastPlaneTakeTheMiddleOne) {
  vcl::vEnsureTestApplication();
  Gyra::TLvkData l;
  l.vInitWinkelCEbenen(5, 15.0);  // 0..60
  l.vInitAnzahlLichtstaerken(19, 10.0);
  for (int c = 0; c < 5; ++c)
    for (int g = 0; g < 19; ++g) l.vSetLichtstaerke(c, g, 100.0 + c);
  QPicture recording;
  TLvkPolarPlot p(&l, &recording, 200, 200);
  EXPECT_EQ(p.rSlots()[0].c, 0);
  EXPECT_EQ(p.rSlots()[1].c, 3);
  EXPECT_EQ(p.rSlots()[2].c, 2);  // 90° lies beyond 60°: the middle plane

  Gyra::TLvkData empty;
  QPicture none;
  TLvkPolarPlot q(&empty, &none, 200, 200);
  EXPECT_EQ(q.vDraw(), -1);
}

}  // namespace
