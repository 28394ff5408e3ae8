// Graphic objects: coordinates, ellipse, extension, circle colours, file keys, hit tests, menus.
#include <QMenu>

#include "CSettingsFile.h"
#include "ControlFixture.h"
#include "qvutils_colorspace.h"

using namespace horseshoe;
using hstest::ControlTest;

namespace {

struct Objects : ControlTest {
  // Adds an object by reading a block of file lines.
  CHorseshoeGraphicObject* load(const std::string& block) {
    const std::string p = hstest::path("block.txt");
    hstest::writeBytes(p, block);
    const size_t before = ctrl->Objects().size();
    EXPECT_EQ(ctrl->LoadFile(p), 1);
    EXPECT_EQ(ctrl->Objects().size(), before + 1);
    return ctrl->Objects().back().get();
  }
  std::string block(CHorseshoeGraphicObject& o) {
    const std::string p = hstest::path("written.txt");
    CSettingsFileWriter w;
    EXPECT_TRUE(w.OpenFile(p, false));
    o.WriteSettings(w);
    EXPECT_TRUE(w.CloseFile());
    return hstest::readBytes(p);
  }
  std::vector<double> rgbXy(std::initializer_list<std::pair<double, double>> xy, int part) {
    std::vector<double> out;
    for (auto [x, y] : xy) {
      double c[3];
      rgbOfXy(x, y, c[0], c[1], c[2]);
      out.push_back(c[part]);
    }
    return out;
  }
};

TEST_F(Objects, CloudEllipseFromTheCovarianceInTheViewSpace) {
  const auto pts = {std::pair{0.30, 0.30}, {0.32, 0.30}, {0.30, 0.32}, {0.32, 0.32}};
  CHorseshoeGraphicPolyPointObject cloud(rgbXy(pts, 0), rgbXy(pts, 1), rgbXy(pts, 2), 7, 3, 1);
  cloud.UpdateDiagramCoordinates(*ctrl);
  ASSERT_TRUE(cloud.EllipseValid());
  EXPECT_NEAR(cloud.CenterX(), 0.31, 1e-6);
  EXPECT_NEAR(cloud.CenterY(), 0.31, 1e-6);
  EXPECT_NEAR(cloud.SemiAxis1(), 0.01, 1e-6);
  EXPECT_NEAR(cloud.SemiAxis2(), 0.01, 1e-6);
  for (double t : {0.0, 45.0, 90.0, 200.0}) {
    double x, y;
    cloud.EllipsePoint(t, x, y);
    EXPECT_NEAR(std::hypot(x - 0.31, y - 0.31), 0.03, 1e-6) << t;
  }
  // The label sits at the end of the first sigma-scaled semi-axis.
  double x0, y0;
  cloud.EllipsePoint(0, x0, y0);
  EXPECT_NEAR(cloud.LabelAnchorX(), x0, 1e-5);

  const auto line = {std::pair{0.30, 0.30}, {0.31, 0.31}, {0.32, 0.32}};
  CHorseshoeGraphicPolyPointObject straight(rgbXy(line, 0), rgbXy(line, 1), rgbXy(line, 2), 7, 3, 1);
  straight.UpdateDiagramCoordinates(*ctrl);
  EXPECT_FALSE(straight.EllipseValid());
  const auto two = {std::pair{0.30, 0.30}, {0.32, 0.35}};
  CHorseshoeGraphicPolyPointObject pair(rgbXy(two, 0), rgbXy(two, 1), rgbXy(two, 2), 7, 3, 1);
  pair.UpdateDiagramCoordinates(*ctrl);
  EXPECT_FALSE(pair.EllipseValid());
  EXPECT_FALSE(pair.LabelAnchorSet());
  EXPECT_TRUE(pair.HasData());
}

TEST_F(Objects, CloudKeysFlagsAndSigma) {
  auto* o = static_cast<CHorseshoeGraphicPolyPointObject*>(load("Object Points\nFlags 1 0 5\nSigma 2.5\nEndObject\n"));
  EXPECT_EQ(o->Flags(), 5u);
  EXPECT_EQ(o->Sigma(), 2.5);
  o = static_cast<CHorseshoeGraphicPolyPointObject*>(load("Object Points\nFlags 0 1\nSigma x\nEndObject\n"));
  EXPECT_EQ(o->Flags(), 7u);
  EXPECT_EQ(o->Sigma(), 3.0);
}

TEST_F(Objects, CurveEndsReachTheSpectralLocusInChromaticitySpacesOnly) {
  const auto pts = {std::pair{0.33, 0.33}, {0.40, 0.33}};
  CHorseshoeGraphicCurveObject curve(rgbXy(pts, 0), rgbXy(pts, 1), rgbXy(pts, 2), 0, 0, false, true, false);
  curve.UpdateDiagramCoordinates(*ctrl);
  ASSERT_EQ(curve.Xs().size(), 2u);
  EXPECT_LT(curve.Xs()[0], 0.1);
  EXPECT_GT(curve.Xs()[0], 0.0);
  EXPECT_NEAR(curve.Ys()[0], 0.33, 1e-4);
  EXPECT_NEAR(curve.Xs()[1], 0.40, 1e-5);
  put(dispColorSpace, 5);
  curve.UpdateDiagramCoordinates(*ctrl);
  double r, g, b, x, y;
  rgbOfXy(0.33, 0.33, r, g, b);
  ctrl->ToView(r, g, b, x, y);
  EXPECT_NEAR(curve.Xs()[0], x, 1e-4);

  const auto same = {std::pair{0.33, 0.33}, {0.33, 0.33}};
  CHorseshoeGraphicCurveObject still(rgbXy(same, 0), rgbXy(same, 1), rgbXy(same, 2), 0, 0, false, true, true);
  put(dispColorSpace, 1);
  still.UpdateDiagramCoordinates(*ctrl);
  EXPECT_NEAR(still.Xs()[0], 0.33, 1e-5);
}

TEST_F(Objects, ColourCircleRepeatsItsFirstColourAndKeepsItsSpaceInTheFile) {
  CHorseshoeGraphicColorCircleObject square(*ctrl, 5, 20, 0, 0, 50, 4);
  square.UpdateDiagramCoordinates(*ctrl);
  ASSERT_EQ(square.ColorCount(), 5u);
  EXPECT_NEAR(square.Xs()[4], square.Xs()[0], 1e-4);
  EXPECT_NEAR(square.Ys()[4], square.Ys()[0], 1e-4);
  CHorseshoeGraphicColorCircleObject none(*ctrl, 5, 20, 0, 0, 50, 2);
  none.UpdateDiagramCoordinates(*ctrl);
  EXPECT_FALSE(none.HasData());

  const std::string text = block(square);
  EXPECT_NE(text.find("ColorSpace La*b*\r\nCenter 50 0 0\r\nRadius 20\r\nPointCount 4\r\n"), std::string::npos);
  auto* o = load("Object ColorCircle\nColorSpace La*b*\nCenter 50 10\nPointCount 6\n1 2 3\nEndObject\n");
  EXPECT_EQ(static_cast<CHorseshoeGraphicColorCircleObject*>(o)->Space(), 5);
  EXPECT_NE(block(*o).find("Center 50 10 0\r\n"), std::string::npos);
  EXPECT_EQ(static_cast<CHorseshoeGraphicPolygonObject*>(o)->ColorCount(), 7u);
}

// A point count beyond the dialog's limit (one line of a settings file, or one argument of a
// host) is refused: the points would be made and drawn one by one (2147483647 never ended).
TEST_F(Objects, ColourCircleCountsBeyondTheLimitAreRefused) {
  auto* circle = static_cast<CHorseshoeGraphicColorCircleObject*>(
      load("Object ColorCircle\nPointCount 2147483647\nPointCount 1000001\nEndObject\n"));
  EXPECT_NE(block(*circle).find("PointCount 12\r\n"), std::string::npos);  // the line is skipped
  EXPECT_EQ(circle->ColorCount(), 13u);
  circle = static_cast<CHorseshoeGraphicColorCircleObject*>(load("Object ColorCircle\nPointCount 1000\nEndObject\n"));
  EXPECT_EQ(circle->ColorCount(), 1001u);

  const size_t before = ctrl->Objects().size();
  QVariantList args{5, 20.0, 0.0, 0.0, 50.0, 2147483647};
  QVariant id;
  EXPECT_EQ(ctrl->Invoke(dispAddGraphicColorCircleObject, args, &id), kErrBadArgument);
  EXPECT_EQ(ctrl->Objects().size(), before);
}

// All colour circles of one file together stay within one circle's limit: a 960-byte file of
// twenty circles of a million points each took 830 MB. A count that would go beyond is
// skipped like one that does not scan; the next file starts anew.
TEST_F(Objects, ColourCirclesOfAFileTogetherStayWithinOneCirclesLimit) {
  const std::string p = hstest::path("circles.txt");
  hstest::writeBytes(p,
                     "Object ColorCircle\nPointCount 700000\nEndObject\n"
                     "Object ColorCircle\nPointCount 700000\nEndObject\n"
                     "Object ColorCircle\nPointCount 300000\nEndObject\n"
                     "Object ColorCircle\nPointCount 1\nEndObject\n");
  auto colours = [&] {
    std::vector<size_t> n;
    for (const auto& o : ctrl->Objects())
      n.push_back(static_cast<CHorseshoeGraphicColorCircleObject*>(o.get())->ColorCount());
    return n;
  };
  ASSERT_EQ(ctrl->LoadFile(p), 1);
  EXPECT_EQ(colours(), (std::vector<size_t>{700001, 13, 300001, 13}));
  hstest::writeBytes(p, "Object ColorCircle\nPointCount 1000000\nEndObject\nObject ColorCircle\nPointCount 3\nEndObject\n");
  ASSERT_EQ(ctrl->LoadFile(p), 1);
  EXPECT_EQ(colours(), (std::vector<size_t>{700001, 13, 300001, 13, 1000001, 13}));
}

// A label placed far off the picture (RelTextCoord 1e30) keeps positions an int can hold:
// their conversion was undefined and came out as INT_MIN.
TEST_F(Objects, LabelsFarOffThePictureKeepPositionsAnIntHolds) {
  CHorseshoeGraphicObject* o = load("Object Point\nText far\nTextCoord 50 60 70\nRelTextCoord 1e30 -1e30\n50 60 70\nEndObject\n");
  (void)ctrl->RenderImage(1, false);
  const int reach = int(kPixelReach);
  EXPECT_EQ(o->LabelStartX(), reach);
  EXPECT_EQ(o->LabelStartY(), -reach);
  EXPECT_EQ(o->LabelEndX(), reach);
  EXPECT_EQ(o->LabelEndY(), -reach);
}

TEST_F(Objects, ColourLinesFollowTheDataSpaceAndBadLinesAreIgnored) {
  auto* p = static_cast<CHorseshoeGraphicPointObject*>(
      load("Object Point\nDataColorSpace xy\n0.3127 0.329\nColorRGBA 1 2 3\nEndObject\n"));
  EXPECT_NEAR(p->X(), 0.3127, 1e-5);
  EXPECT_NEAR(p->Y(), 0.329, 1e-5);
  EXPECT_EQ(p->Color(), 0u);
  EXPECT_EQ(p->Alpha(), 255);
  p = static_cast<CHorseshoeGraphicPointObject*>(
      load("Object Point\nDataColorSpace RGB\n0.3127 0.329\nTextCoord 100 100 100\nText E\n50 60 70\nEndObject\n"));
  // "TextCoord" before the colour keeps the label at E instead of moving it to the point.
  EXPECT_NEAR(p->LabelAnchorX(), 1.0 / 3, 1e-5);
  double r, g, b, x, y;
  ctrl->FromView(100, p->X(), p->Y(), r, g, b);
  ctrl->ToView(50, 60, 70, x, y);
  EXPECT_NEAR(p->X(), x, 1e-6);
  // A polygon with one colour draws nothing but places its label at that point.
  CHorseshoeGraphicPolygonObject one({50}, {60}, {70}, 1);
  one.UpdateDiagramCoordinates(*ctrl);
  EXPECT_NEAR(one.LabelAnchorX(), x, 1e-6);
}

TEST_F(Objects, HitTestsAndPointSizeMenuKeepTheShape) {
  double r, g, b;
  rgbOfXy(0.3, 0.3, r, g, b);
  CHorseshoeGraphicPointObject p(r, g, b, 19);
  p.UpdateDiagramCoordinates(*ctrl);
  const int px = int(std::lround(ctrl->ViewToPixelX(p.X()))), py = int(std::lround(ctrl->ViewToPixelY(p.Y())));
  const double fx = ctrl->ViewToPixelX(p.X()) - px, fy = ctrl->ViewToPixelY(p.Y()) - py;
  double d2 = 0;
  auto hits = [&](int dx) { return p.HitTest(px + dx, py, *ctrl, d2); };
  ASSERT_LT(std::abs(fx) + std::abs(fy), 1.0);
  EXPECT_TRUE(hits(4));
  EXPECT_FALSE(hits(7));
  vcl::TScriptedAnswers answers;
  answers.expectModal<CIntDlg>([](CIntDlg& d) {
    EXPECT_EQ(d.m_min, 1);
    EXPECT_EQ(d.m_max, 1000);
    d.findChild<QLineEdit*>("220")->setText("10");
    d.findChild<QPushButton*>("1")->click();
  });
  EXPECT_TRUE(p.OnMenuCommand(115, *ctrl));
  EXPECT_EQ(p.PointSize(), 10);
  EXPECT_EQ(p.PointType(), 19);
  EXPECT_TRUE(hits(9));
  EXPECT_TRUE(p.OnMenuCommand(111, *ctrl));
  EXPECT_EQ(p.PointType(), 17);
  EXPECT_TRUE(p.OnMenuCommand(114, *ctrl));
  EXPECT_EQ(p.PointType(), 1);

  QMenu menu;
  p.AppendMenuItems(menu);
  QStringList texts;
  for (QAction* a : menu.actions())
    if (!a->isSeparator()) texts << a->text() + (a->isChecked() ? "*" : "");
  EXPECT_EQ(texts.join("|"), "Color|Alpha|Text|Invisible|Circle*|Rectangle|Rectangle 45°|Filled*|Change pointsize");
}

}  // namespace
