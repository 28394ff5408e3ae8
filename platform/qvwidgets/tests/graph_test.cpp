#include <gtest/gtest.h>

#include <cmath>

#include "DisplayEasyGraph.h"
#include "QVMemIniFile.h"
#include "TScriptedAnswers.h"
#include "TStringGrid.h"

namespace {

class Graph : public ::testing::Test {
 protected:
  void SetUp() override {
    vcl::vEnsureTestApplication();
    table.setLambdaAxis(TAxis("Wellenlänge", "nm", 380.0, 10.0, 1.0));
    table.setValueAxis(TAxis("Strahlung", "W/nm", ""));
    std::vector<double> v;
    for (int i = 0; i < 41; ++i) v.push_back(std::exp(-std::pow((i - 20) / 6.0, 2)));
    table.setSpectralValues(0, v);
  }
  TSpectralTable table;
};

TEST_F(Graph, TableTextHasAxisHeadingAndOneRowPerSample) {
  table.vFillTableData();
  ASSERT_EQ(table.iGetRows(), 42);
  ASSERT_EQ(table.iGetCols(), 2);
  EXPECT_EQ(table.sCell(0, 0), "Wellenlänge [nm]");
  EXPECT_EQ(table.sCell(1, 0), "Strahlung [W/nm]");
  EXPECT_EQ(table.sCell(0, 1), "380");
  EXPECT_EQ(table.sCell(0, 41), "780");
  EXPECT_EQ(table.sCell(1, 21), "1");
  // a shorter second column leaves its cells empty
  table.setSpectralValues(1, {0.5});
  table.setColumnName(1, "Referenz");
  table.vFillTableData();
  EXPECT_EQ(table.sCell(2, 0), "Referenz");
  EXPECT_EQ(table.sCell(2, 1), "0.5");
  EXPECT_EQ(table.sCell(2, 2), "");
  EXPECT_TRUE(std::isnan(table.dGetValue(1, 5)));

  TInspectorTableForm form;
  form.vSetTable(&table);
  form.vDisplay();
  EXPECT_EQ(form.pGetGrid()->Cells[0][1].str(), "380");
  EXPECT_EQ(form.pGetGrid()->iFixedRows(), 1);
  EXPECT_NE(form.pGetSheet(TInspectorTableForm::eGraph), nullptr);
  EXPECT_EQ(form.pGetSheet(7), nullptr);
}

TEST_F(Graph, CurveIsDrawnWhereItsPointsLieAndSwitchesChangeTheDrawing) {
  DisplayEasyGraph g;
  g.vSetData(&table);
  const QSize size(400, 300);
  QImage img = g.renderImage(size);
  // the peak at 580 nm is drawn in the first curve colour
  const QPointF peak = g.pToScreen(size, 580.0, 1.0, 0);
  auto blueNear = [&](const QImage& im, QPointF p) {
    for (int dy = -2; dy <= 2; ++dy)
      for (int dx = -2; dx <= 2; ++dx) {
        const QRgb c = im.pixel(static_cast<int>(p.x()) + dx, static_cast<int>(p.y()) + dy);
        if (qBlue(c) > 150 && qRed(c) < 120 && qGreen(c) < 120) return true;
      }
    return false;
  };
  EXPECT_TRUE(blueNear(img, peak));
  EXPECT_TRUE(g.rPlotRect(size).contains(peak.toPoint()));
  // normalised to the maximum the peak stays at the top; fixed borders move it
  g.vSetYNorm(DisplayEasyGraph::nMax);
  EXPECT_NEAR(g.pToScreen(size, 580.0, 1.0, 0).y(), peak.y(), 0.5);
  g.vSetYBorder(0.0, 2.0);
  g.vSetYBorder(true);
  const QPointF half = g.pToScreen(size, 580.0, 1.0, 0);
  EXPECT_NEAR(half.y(), g.rPlotRect(size).center().y(), 2.0);
  EXPECT_TRUE(blueNear(g.renderImage(size), half));
  g.vSetYLog(true);
  EXPECT_TRUE(g.bGetYLog());
  g.vSetViewParamDefault();
  EXPECT_FALSE(g.bGetYLog());
  EXPECT_FALSE(g.bGetYBorder());
  EXPECT_EQ(g.eGetYNorm(), DisplayEasyGraph::nNone);
  // without data only the frame is drawn
  g.vSetData(nullptr);
  EXPECT_FALSE(blueNear(g.renderImage(size), peak));
}

// Long value labels (large numbers, small ones) move the plot to the right instead of being
// cut at the left edge: the first pixel columns stay white, the labels are drawn.
TEST_F(Graph, ValueLabelsStayInsideTheGraph) {
  for (double scale : {1.0, 1.23456e12, -2.5e7, 1.2345e-7}) {
    SCOPED_TRACE(scale);
    std::vector<double> v;
    for (int i = 0; i < 41; ++i) v.push_back(scale * std::exp(-std::pow((i - 20) / 6.0, 2)));
    table.setSpectralValues(0, v);
    DisplayEasyGraph g;
    g.vSetData(&table);
    const QSize size(400, 300);
    const QImage img = g.renderImage(size);
    const QRect plot = g.rPlotRect(size);
    int edge = 0, labels = 0;
    for (int y = 0; y < size.height(); ++y) {
      for (int x = 0; x < plot.left() - 2; ++x) {
        const bool ink = qGray(img.pixel(x, y)) < 128;
        (x < 2 ? edge : labels) += ink;
      }
    }
    EXPECT_EQ(edge, 0);
    EXPECT_GT(labels, 20);
  }
}

}  // namespace
