// The LID polar plot replayed into an image: curve colours on their sides, slots, labels.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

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

// A LID whose scale would be no number draws nothing (vDraw -1) instead of turning it into
// pixels; one whose own flux is not stated is drawn per 1000 lm of its lamps (scale 0 to 100,
// labelled in steps of 20). Single values that are no number leave out the chords that reach them.
// (A file refuses angles and intensities that are no finite number: such LIDs are made in memory.)
TEST(LvkPolarPlot, ScalesThatAreNoNumberAreNotDrawn) {
  vcl::vEnsureTestApplication();
  const std::string grid = "Mc=4\nDc=90\nNg=3\nDg=90\n[Lvk/Data]\n";
  const std::string rows = "0=100 50 0\n1=100 50 0\n2=100 50 0\n3=100 50 0\n";
  const std::string lamp = "[Lampe]\nAnzahl=1\nLichtstrom0=1000\n";
  struct TCase {
    const char* what;
    std::string text;
    std::function<void(Gyra::TLvkData&)> made;
    int drawn;
    const char* maximum;  // the line below the plot
  } cases[] = {
      // The preview fuzz target's finding (fuzz/preview/corpus/lamp_flux_without_lid_flux.qvl).
      {"a lamp flux, no LID flux", "[Lvk]\n" + grid + rows + lamp, nullptr, 0, "Maximum: 100 cd/klm"},
      {"a flux ratio beyond any number", "[Lvk]\nLichtstrom=3e38\n" + grid + rows +
                                             "[Lampe]\nAnzahl=1\nLichtstrom0=1e-300\n", nullptr, -1, nullptr},
      // The brightest direction is no direction: no curve gives the plot a size.
      {"the brightest at a gamma angle beyond any number",
       "[Lvk]\n" + grid + "0=0 0 100\n1=0 0 100\n2=0 0 100\n3=0 0 100\n[Lvk/G]\n0=0\n1=90\n2=180\n",
       [](Gyra::TLvkData& l) { l.rGetGammaAngles()[2] = HUGE_VAL; }, -1, nullptr},
      {"an intensity that is no number", "[Lvk]\n" + grid + rows,
       [](Gyra::TLvkData& l) {
         l.vSetLichtstaerke(0, 1, std::nan(""));
         l.vSetLichtstaerke(2, 1, -1e300);
       },
       0, "Maximum: 100 cd/klm"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    Gyra::TLvkData l = lid(c.text);
    if (c.made) c.made(l);
    ASSERT_TRUE(l.bIsValid());
    QPicture recording;
    TLvkPolarPlot p(&l, &recording, 200, 200);
    EXPECT_EQ(p.vDraw(), c.drawn);
    if (!c.maximum) continue;
    std::vector<std::string> texts;
    for (const auto& label : p.rLabels()) texts.push_back(label.text.toStdString());
    EXPECT_NE(std::find(texts.begin(), texts.end(), c.maximum), texts.end()) << testing::PrintToString(texts);
    EXPECT_NE(std::find(texts.begin(), texts.end(), "20"), texts.end()) << testing::PrintToString(texts);
  }
}

}  // namespace
