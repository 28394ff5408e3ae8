// The control under QTest: pan, wheel zoom, label drag and turn, context menus, double click,
// clipboard.
#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QMimeData>
#include <QTest>
#include <QWheelEvent>

#include "ControlFixture.h"

using namespace horseshoe;

namespace {

struct Interaction : hstest::ControlTest {
  void SetUp() override {
    hstest::ControlTest::SetUp();
    ctrl->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(ctrl.get()));
  }
  QPointF colourAt(QPoint p) { return {ctrl->PixelToViewX(p.x()), ctrl->PixelToViewY(p.y())}; }
  void wheel(QPoint p, int delta) {
    QWheelEvent e(QPointF(p), QPointF(ctrl->mapToGlobal(p)), QPoint(), QPoint(0, delta), Qt::NoButton,
                  Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(ctrl.get(), &e);
  }
  void hover(QPoint p) { QTest::mouseMove(ctrl.get(), p); }
  void drag(QPoint from, QPoint to) {
    QTest::mousePress(ctrl.get(), Qt::LeftButton, Qt::NoModifier, from);
    QMouseEvent move(QEvent::MouseMove, QPointF(to), QPointF(ctrl->mapToGlobal(to)), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(ctrl.get(), &move);
    QTest::mouseRelease(ctrl.get(), Qt::LeftButton, Qt::NoModifier, to);
  }
};

TEST_F(Interaction, DraggingPansWithTheColourUnderThePress) {
  const QPoint from(150, 200), to(230, 120);
  const QPointF before = colourAt(from);
  drag(from, to);
  const QPointF after = colourAt(to);
  EXPECT_NEAR(after.x(), before.x(), 1e-12);
  EXPECT_NEAR(after.y(), before.y(), 1e-12);
  EXPECT_NE(ctrl->StartX(), -0.25);
}

TEST_F(Interaction, WheelZoomsAroundTheCursorUpToTwentyStepsAndResetsExactly) {
  const QPoint at(123, 287);
  hover(at);
  const QPointF before = colourAt(at);
  wheel(at, 120);
  EXPECT_EQ(ctrl->ZoomCount(), 1);
  const QPointF after = colourAt(at);
  EXPECT_NEAR(after.x(), before.x(), 1e-12);
  EXPECT_NEAR(after.y(), before.y(), 1e-12);
  // the status line shows the same coordinates under the cursor
  ctrl->RenderImage(1, true);
  const std::string shown = ctrl->StatusTexts()[0];
  for (int i = 0; i < 30; ++i) wheel(at, 120);
  EXPECT_EQ(ctrl->ZoomCount(), 20);
  for (int i = 0; i < 19; ++i) wheel(at, -120);
  EXPECT_EQ(ctrl->ZoomCount(), 1);
  wheel(at, -120);
  EXPECT_EQ(ctrl->ZoomCount(), 0);
  EXPECT_EQ(ctrl->StartX(), -0.25);
  EXPECT_EQ(ctrl->StartY(), -0.1);
  EXPECT_EQ(ctrl->Span(), 1.1);
  wheel(at, -120);
  EXPECT_EQ(ctrl->ZoomCount(), 0);
  wheel(at, 120);
  ctrl->RenderImage(1, true);
  EXPECT_EQ(ctrl->StatusTexts()[0], shown);
  // Ctrl with plus or minus zooms at the last cursor position
  QTest::keyPress(ctrl.get(), Qt::Key_Control);
  QTest::keyClick(ctrl.get(), Qt::Key_Plus, Qt::ControlModifier);
  EXPECT_EQ(ctrl->ZoomCount(), 2);
  QTest::keyClick(ctrl.get(), Qt::Key_Minus, Qt::ControlModifier);
  QTest::keyRelease(ctrl.get(), Qt::Key_Control);
  QTest::keyClick(ctrl.get(), Qt::Key_Minus);
  EXPECT_EQ(ctrl->ZoomCount(), 1);
  EXPECT_NEAR(colourAt(at).x(), before.x(), 1e-12);
  EXPECT_EQ(shown.rfind("x = 0,", 0), 0u) << shown;  // the German screen's sign
}

TEST_F(Interaction, LabelsMoveNearTheirStartAndTurnNearTheirEnd) {
  double r, g, b;
  rgbOfXy(0.3, 0.3, r, g, b);
  const int32_t id = addPoint(r, g, b);
  call(dispSetGraphicObjectText, {id, QString("Lampe")});
  ctrl->RenderImage(1, true);  // places the label
  CHorseshoeGraphicObject* o = ctrl->FindGraphicObject(id);
  const QPoint start(o->LabelStartX(), o->LabelStartY()), end(o->LabelEndX(), o->LabelEndY());
  ASSERT_GT(end.x() - start.x(), 10);
  hover(start + QPoint(1, 1));
  EXPECT_EQ(o->LabelDragMode(), 1);
  EXPECT_TRUE(o->Highlighted());
  drag(start + QPoint(1, 1), start + QPoint(21, 31));
  // the offset moves by the vector from the label's start to the mouse
  EXPECT_EQ(o->LabelOffsetX(), 21.f);
  EXPECT_EQ(o->LabelOffsetY(), -6.f + 31);
  EXPECT_EQ(ctrl->StartX(), -0.25);  // no pan

  ctrl->RenderImage(1, true);
  const QPoint end2(o->LabelEndX(), o->LabelEndY()), start2(o->LabelStartX(), o->LabelStartY());
  hover(end2 - QPoint(1, 0));
  EXPECT_EQ(o->LabelDragMode(), 2);
  drag(end2 - QPoint(1, 0), start2 + QPoint(0, 40));
  EXPECT_NEAR(o->LabelAngle(), 90.0, 1e-9);
}

TEST_F(Interaction, ContextMenusByModeAndTarget) {
  auto commands = [](QMenu& m) {
    std::vector<int> out;
    for (QAction* a : m.actions())
      if (a->data().isValid()) out.push_back(a->data().toInt());
    return out;
  };
  auto full = ctrl->BuildContextMenu(nullptr);
  EXPECT_EQ(commands(*full), (std::vector<int>{90, 89, 86, 85, 84, 82, 99, 98, 92, 91, 97, 93, 96, 95, 94, 87, 81, 88, 83}));
  put(dispContextMenuMode, 1);
  std::vector<int> offered;
  CQVHorseshoeViewAxCtrl::SetMenuChooser([&](QMenu& m) {
    offered = commands(m);
    return 82;
  });
  ctrl->ZoomStep(ctrl->mapToGlobal(QPoint(200, 200)), 120);
  QTest::mouseClick(ctrl.get(), Qt::RightButton, Qt::NoModifier, QPoint(390, 390));
  CQVHorseshoeViewAxCtrl::SetMenuChooser({});
  EXPECT_EQ(offered, std::vector<int>{82});
  EXPECT_EQ(ctrl->ZoomCount(), 0);

  put(dispContextMenuMode, 0);
  const int32_t id = call(dispAddGraphicColorCircleObject, {1, 0.05, 0.33, 0.33, 100.0, 12}).toInt();
  auto onObject = ctrl->BuildContextMenu(ctrl->FindGraphicObject(id));
  EXPECT_EQ(commands(*onObject), (std::vector<int>{103, 104, 105, 100, 101, 102, 200}));
  // the colour circle's own dialog changes it
  vcl::TScriptedAnswers answers;
  answers.expectModal<CColorCircleDlg>([](CColorCircleDlg& d) {
    EXPECT_EQ(d.findChild<QLineEdit*>("214")->text(), "12");
    d.findChild<QLineEdit*>("214")->setText("6");
    d.findChild<QPushButton*>("1")->click();
  });
  ctrl->ExecMenuCommand(200, ctrl->FindGraphicObject(id));
  EXPECT_EQ(static_cast<CHorseshoeGraphicPolygonObject*>(ctrl->FindGraphicObject(id))->ColorCount(), 7u);
  // white point of D65 and delete
  put(dispReferenceColor, 4);
  ctrl->ExecMenuCommand(83, nullptr);
  EXPECT_EQ(ctrl->Objects().back()->Text(), "D65");
  ctrl->ExecMenuCommand(103, ctrl->Objects().back().get());
  EXPECT_EQ(ctrl->Objects().size(), 1u);
}

TEST_F(Interaction, AdaptZoomCentresTheObjectAndZoomsToItsSize) {
  QList<double> R, G, B;
  for (auto [x, y] : {std::pair{0.45, 0.30}, {0.60, 0.30}, {0.52, 0.42}}) {
    double r, g, b;
    rgbOfXy(x, y, r, g, b);
    R << r, G << g, B << b;
  }
  const int32_t id =
      call(dispAddGraphicPolygonObject, {QVariant::fromValue(R), QVariant::fromValue(G), QVariant::fromValue(B), 1})
          .toInt();
  ctrl->ExecMenuCommand(105, ctrl->FindGraphicObject(id));
  // 1.1 shrinks past the box size 0.15 after five steps of 1/1.618: four zoom steps
  EXPECT_EQ(ctrl->ZoomCount(), 4);
  const double cx = ctrl->StartX() + ctrl->Span() / 2, cy = ctrl->StartY() + ctrl->Span() / 2;
  EXPECT_NEAR(cx, 0.525, 0.01);
  EXPECT_NEAR(cy, 0.36, 0.01);
}

TEST_F(Interaction, DoubleClickTurnsBothConstructionsIntoCurves) {
  put(dispDominantWaveLengthOn, 1);
  put(dispCorrColorTempOn, 1);
  const QPoint at(int(ctrl->ViewToPixelX(0.40)), int(ctrl->ViewToPixelY(0.38)));
  hover(at);
  ctrl->RenderImage(1, true);  // the status line draws both constructions
  EXPECT_EQ(ctrl->StatusTexts()[2].rfind("W = 5", 0), 0u) << ctrl->StatusTexts()[2];
  EXPECT_EQ(ctrl->StatusTexts()[4].rfind("CCT = ", 0), 0u);
  QTest::mouseDClick(ctrl.get(), Qt::LeftButton, Qt::NoModifier, at);
  ASSERT_EQ(ctrl->Objects().size(), 2u);
  const auto& dw = *ctrl->Objects()[0];
  const auto& cct = *ctrl->Objects()[1];
  EXPECT_NE(dw.Text()->find(" nm"), std::string::npos);
  EXPECT_NE(cct.Text()->find(" K"), std::string::npos);
  EXPECT_EQ(cct.LabelOffsetY(), dw.LabelOffsetY() + 16);
  EXPECT_NEAR(dw.LabelAnchorX(), 0.40, 3e-3);  // the pixel under the mouse
  // the dominant-wavelength curve ends on the locus and at the white point
  const auto& curve = static_cast<const CHorseshoeGraphicPolygonObject&>(dw);
  ASSERT_EQ(curve.Xs().size(), 2u);
  EXPECT_NEAR(curve.Xs()[1], 1.0 / 3, 1e-4);
}

TEST_F(Interaction, BitmapCopyIsFourTimesLargerWithoutStatusLine) {
  ctrl->resize(300, 200);
  QVariantList args{4};
  ASSERT_EQ(ctrl->Invoke(dispRenderBmpToClipBoard, args), 0u);
  const QImage img = QGuiApplication::clipboard()->image();
  ASSERT_EQ(img.size(), QSize(1200, 800));
  img.save(QString::fromStdString(vcl::sScreenshotFile("horseshoe_clipboard_4x.png")));
  const QImage screen = ctrl->RenderImage(1, true);
  EXPECT_EQ(screen.size(), QSize(300, 200));
  // no status line: the bottom strip of the copy holds only background or diagram, never the
  // status text colour 0x404040 in the text area
  int statusInk = 0;
  for (int y = 800 - 60; y < 800; ++y)
    for (int x = 128; x < 600; ++x) {
      const QRgb p = img.pixel(x, y);
      statusInk += qRed(p) == 0x40 && qGreen(p) == 0x40 && qBlue(p) == 0x40;
    }
  EXPECT_EQ(statusInk, 0);
  ASSERT_EQ(ctrl->Invoke(dispRenderEmfToClipBoard, args), 0u);
  const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
  ASSERT_NE(mime, nullptr);
  EXPECT_TRUE(mime->data("application/pdf").startsWith("%PDF"));
}

}  // namespace
