// The 3-D view of the cuboid and closest-axis dialogs, opened through the hosts' settings
// call. Tests that look at pixels run on a private Xvfb and skip when none can start.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QImage>
#include <QMouseEvent>
#include <QRadioButton>
#include <QToolButton>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <memory>

#include "RayTracerDialogSupport.h"
#include "TLanguage.h"
#include "FormCheck.h"
#include "XvfbDisplay.h"
#include "qvexception.h"

namespace {
using namespace qvplugintest;

// The tests reach the view only by its name and its invokable methods, so they need none of its
// headers.
QWidget* view(QDialog& d) { return child<QWidget>(d, "VtkConverterGeometryForm"); }

// Calls a method of the widget by name through Qt's meta-object system. The direct connection runs
// it before invokeMethod returns, which the return argument requires. An unknown name fails the
// test and yields an empty R, so callers that index a returned list check its size first.
template <class R>
R call(QWidget* w, const char* method) {
  R r{};
  EXPECT_TRUE(QMetaObject::invokeMethod(w, method, Qt::DirectConnection, QReturnArgument<R>(QMetaType::fromType<R>().name(), r))) << method;
  return r;
}

struct TCamera {
  double pos[3], focal[3], up[3], angle;
  // Unit vector from the focal point to the camera.
  std::array<double, 3> direction() const {
    std::array<double, 3> d{pos[0] - focal[0], pos[1] - focal[1], pos[2] - focal[2]};
    // Zero when both points coincide, as in the zeroed camera that camera() returns on failure.
    // The components then become NaN, and a near check on them fails.
    const double n = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    for (double& v : d) v /= n;
    return d;
  }
};
// Unpacks the view's flat list of ten numbers: 0 to 2 position, 3 to 5 focal point, 6 to 8
// view-up, 9 view angle.
TCamera camera(QDialog& d) {
  const QVariantList v = call<QVariantList>(view(d), "cameraState");
  TCamera c{};
  EXPECT_EQ(v.size(), 10);
  if (v.size() != 10) return c;
  for (int i = 0; i < 3; ++i) {
    c.pos[i] = v[i].toDouble();
    c.focal[i] = v[3 + i].toDouble();
    c.up[i] = v[6 + i].toDouble();
  }
  c.angle = v[9].toDouble();
  return c;
}

// Orange as the shape is lit: strong red, about half as much green, little blue.
bool orange(QRgb c) {
  const int r = qRed(c), g = qGreen(c), b = qBlue(c);
  return r >= 100 && g >= r / 4 && g <= r * 3 / 4 && b <= r / 4;
}
// Centre of the orange pixels in image coordinates, with y growing downwards. With count 0 the
// centre stays at 0, 0 and says nothing.
struct TSpot {
  int count = 0;
  double x = 0, y = 0;
};
TSpot orangeSpot(const QImage& image) {
  TSpot s;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (orange(image.pixel(x, y))) {
        ++s.count;
        s.x += x;
        s.y += y;
      }
  // Turns the coordinate sums into means; an image without orange must not divide by zero.
  if (s.count) s.x /= s.count, s.y /= s.count;
  return s;
}

void save(const QImage& image, const std::string& name) {
  EXPECT_TRUE(image.save(QString::fromStdString(vcl::sScreenshotFile(name)))) << name;
}

class VtkView : public ::testing::Test {
 protected:
  void SetUp() override {
    // Qt needs an application object before the first widget is made.
    vcl::vEnsureTestApplication();
    TLanguage::setDeutsch();
  }
  void TearDown() override {
    TLanguage::setDeutsch();
    qv::deleteError();
    display.reset();
  }
  // Starts the private X server for a test that looks at pixels; the others run without.
  bool rendering() {
    // Created at the first request and kept until TearDown, so asking again within a test only
    // reports its state. Tests ask before they open a dialog.
    if (!display) display = std::make_unique<qvtest::TXvfbDisplay>();
    return display->bOk();
  }
  // Call this only after rendering(), because display is null until then.
  std::string whyNot() const { return "no X display for VTK's OpenGL: " + display->sReason(); }
  std::unique_ptr<qvtest::TXvfbDisplay> display;
};

TEST_F(VtkView, GeometryStandsWhereTheTracerPlacesIt) {
  // Translation in view units (x 0.9 / camera radius), then the turn of the tracer's frame.
  struct Case {
    const char* what;
    const char* tracer;
    const char* params;
    float radius;       // the host's camera radius
    const char* typed;  // an edit typed in the dialog, or none
    const char* text;
    // Stored row by row, so the translation sits in elements 3, 7 and 11. fTx=0.5 at radius 1
    // gives 0.5 * 0.9 = 0.45, and 0.25 at radius 0.5 gives the same. A typed 100 is in
    // millimetres: 0.1 * 0.9 = 0.09. In the symmetry axis row the first column is (0, 0, 1): the
    // body's x axis is turned onto the given vector.
    double m[12];       // first three rows of the user matrix
  } cases[] = {
      {"translation", TRACER_CUBE, "fTx=0.5\nfTy=-0.25\nfTz=0.1\n", 1, nullptr, nullptr,
       {1, 0, 0, 0.45, 0, 1, 0, -0.225, 0, 0, 1, 0.09}},
      {"radius 0.5 doubles the view's lengths", TRACER_CUBE, "fTx=0.25\n", 0.5f, nullptr, nullptr,
       {1, 0, 0, 0.45, 0, 1, 0, 0, 0, 0, 1, 0}},
      {"radius 0 counts as 1 m", TRACER_CUBE, "fTx=0.5\n", 0, nullptr, nullptr,
       {1, 0, 0, 0.45, 0, 1, 0, 0, 0, 0, 1, 0}},
      {"turn about z", TRACER_CUBE, "fRotZ=90\n", 1, nullptr, nullptr, {0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0}},
      {"symmetry axis z", TRACER_CUBE, "lMode=1\nfVX=0\nfVY=0\nfVZ=1\n", 1, nullptr, nullptr,
       {0, 0, -1, 0, 0, 1, 0, 0, 1, 0, 0, 0}},
      {"typed translation (mm)", TRACER_CUBE, "", 1, "deTz", "100", {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0.09}},
      {"typed angle", TRACER_CUBE, "", 1, "deRotZ", "90", {0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0}},
      {"closest axis: turn about z", TRACER_CLOSESTAXIS, "fRotZ=90\n", 1, nullptr, nullptr,
       {0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0}},
      {"closest axis: typed translation", TRACER_CLOSESTAXIS, "", 1, "deTx", "-200",
       {1, 0, 0, -0.18, 0, 1, 0, 0, 0, 0, 1, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Tracer t(c.tracer, c.params);
    // Set before the dialog opens, since the view scales its lengths by it.
    t.c.vSetCameraRadius(c.radius);
    t.show(0, [&](QDialog& d) {
      // The matrix is read while the dialog is still open, so an edit has to reach the view
      // without being confirmed.
      if (c.typed) type(edit(d, c.typed), c.text);
      const QVariantList m = call<QVariantList>(view(d), "geometryMatrix");
      ASSERT_EQ(m.size(), 16);
      for (int i = 0; i < 12; ++i) EXPECT_NEAR(m[i].toDouble(), c.m[i], 1e-5) << "element " << i;
      cancel(d);
    });
  }
}

TEST_F(VtkView, UntickingTheGoniometerHidesItsActors) {
  Tracer t(TRACER_CUBE, "");
  t.show(0, [&](QDialog& d) {
    QWidget* v = view(d);
    const int all = call<int>(v, "gonioActors");
    // Without this lower limit a goniometer that failed to load would pass: with 0 actors all
    // later comparisons hold.
    EXPECT_GE(all, 5) << "gonio.wrl beside the test program";
    EXPECT_EQ(call<int>(v, "visibleGonioActors"), all);
    auto* show = child<QCheckBox>(d, "cbShowGonio");
    EXPECT_EQ(show->text(), QString::fromUtf8("Goniometer einblenden"));
    show->click();
    EXPECT_EQ(call<int>(v, "visibleGonioActors"), 0);
    // The second click checks that hiding can be undone and brings back the full number of actors.
    show->click();
    EXPECT_EQ(call<int>(v, "visibleGonioActors"), all);
    cancel(d);
  });
}

TEST_F(VtkView, PresetsPlaceTheCameraAndTheListReturnsToItsTitle) {
  struct Preset {
    const char* name;
    double p[3];
    double up[3];  // expected view-up, or all 0 when the preset's up is not square to p
  } presets[] = {
      {"Top", {0, 0, 1}, {0, 1, 0}},          {"Bottom", {0, 0, -1}, {0, 1, 0}},
      {"Front", {0, -1, 0}, {0, 0, 1}},       {"Back", {0, 1, 0}, {0, 0, 1}},
      {"Left", {-1, 0, 0}, {0, 0, 1}},        {"Right", {1, 0, 0}, {0, 0, 1}},
      {"SW Isometric", {-1, -1, 1}, {0, 0, 0}}, {"SE Isometric", {1, -1, 1}, {0, 0, 0}},
      {"NE Isometric", {1, 1, 1}, {0, 0, 0}},   {"NW Isometric", {-1, 1, 1}, {0, 0, 0}},
  };
  // Without a display the camera checks still run; only the pictures are left out.
  const bool pictures = rendering();
  Tracer t(TRACER_CUBE, "fWidth=0.3\nfDepth=0.2\nfHeight=0.1\nfTx=0.1\n");
  t.show(
      0, [&](QDialog& d) {
        // The presets fit the box; parts of the goniometer near it may stand in front of it.
        child<QCheckBox>(d, "cbShowGonio")->click();
        // Opens the camera tool, which the second lambda operates. The click comes back once the
        // tool is closed; other tests rely on this when they grab the view right after it.
        child<QPushButton>(d, "btCameraPosition")->click();
        cancel(d);
      },
      {[&](QDialog& tool) {
        auto* list = child<QComboBox>(tool, "ViewComboBox");
        EXPECT_EQ(list->currentText(), langtext::L("Ansichten ...", "Views ..."));
        // The view belongs to the settings dialog, not to the tool, so the dialog is found through
        // the tool's parent.
        QDialog& dialog = *qobject_cast<QDialog*>(tool.parentWidget()->window());
        for (int i = 0; i < int(std::size(presets)); ++i) {
          const Preset& p = presets[i];
          SCOPED_TRACE(p.name);
          // Item 0 is the title, so preset i is item i + 1. The list must then jump back to its
          // title, which makes every selection a change of index, even when the same view is
          // chosen twice.
          list->setCurrentIndex(i + 1);
          EXPECT_EQ(list->currentIndex(), 0);
          const TCamera c = camera(dialog);
          // The isometric directions are not unit vectors: (-1, -1, 1) has length 1.732, so
          // components of about 0.577 are expected.
          const double n = std::sqrt(p.p[0] * p.p[0] + p.p[1] * p.p[1] + p.p[2] * p.p[2]);
          const auto dir = c.direction();
          for (int k = 0; k < 3; ++k) EXPECT_NEAR(dir[k], p.p[k] / n, 1e-6) << k;
          if (p.up[0] || p.up[1] || p.up[2]) {
            for (int k = 0; k < 3; ++k) EXPECT_NEAR(c.up[k], p.up[k], 1e-6) << k;
          }
          if (pictures) {
            const QImage image = call<QImage>(view(dialog), "grabImage");
            EXPECT_GT(orangeSpot(image).count, 0);
            std::string file = std::string("vtkview_preset_") + p.name + ".png";
            // "SW Isometric" is saved as vtkview_preset_SW_Isometric.png.
            std::replace(file.begin(), file.end(), ' ', '_');
            save(image, file);
          }
        }
        tool.reject();
      }});
}

TEST_F(VtkView, CameraToolEnablesButtonsByModeAndFollowsTheLibrary) {
  struct Case {
    const char* what;
    const char* tracer;
    bool english;
    const char* firstItem;
    const char* mode;  // caption of the first mode
  } cases[] = {
      // One language in the tool, the views' names included, whichever tracer opens it.
      {"cuboid, German", TRACER_CUBE, false, "Ansichten ...", "Drehen"},
      {"cuboid, English", TRACER_CUBE, true, "Views ...", "Rotate"},
      {"closest axis, English", TRACER_CLOSESTAXIS, true, "Views ...", "Rotate"},
      {"closest axis, German", TRACER_CLOSESTAXIS, false, "Ansichten ...", "Drehen"},
  };
  // The order must match the columns of the table below: four for up and down, four for left and
  // right, four for the turns.
  const char* all[] = {"UpSB",  "Up2SB",  "DownSB",   "Down2SB",    "LeftSB",    "Left2SB",
                       "RightSB", "Right2SB", "RotLeftSB", "RotLeft2SB", "RotRightSB", "RotRight2SB"};
  // Per mode: which of the twelve stay enabled (zoom: only up/down; shift: all but the turns).
  const bool enabled[3][12] = {{1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1},
                               {1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0},
                               {1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The language is set before the tracer is loaded and its dialog opened, so tracer and tool
    // are both built in it.
    if (c.english) TLanguage::setEnglisch(); else TLanguage::setDeutsch();
    Tracer t(c.tracer, "");
    t.show(0, [&](QDialog& d) {
      child<QPushButton>(d, "btCameraPosition")->click();
      cancel(d);
    }, {[&](QDialog& tool) {
      EXPECT_EQ(child<QComboBox>(tool, "ViewComboBox")->itemText(0), c.firstItem);
      EXPECT_EQ(child<QRadioButton>(tool, "ModeRadioGroup0")->text(), c.mode);
      // Mode 0 comes last to show that the buttons switched off by modes 1 and 2 are switched on
      // again.
      for (int mode : {1, 2, 0}) {
        SCOPED_TRACE(mode);
        child<QRadioButton>(tool, QString("ModeRadioGroup%1").arg(mode).toLatin1().constData())->click();
        for (int i = 0; i < 12; ++i) EXPECT_EQ(child<QToolButton>(tool, all[i])->isEnabled(), enabled[mode][i]) << all[i];
      }
      tool.reject();
    }});
  }
}

// The camera tool in both languages: every text fits.
TEST_F(VtkView, GalleryTheCameraToolInBothLanguages) {
  qvtest::vInEachLanguageAndFont([&](const std::string& language) {
    // Loaded anew in each round, so the dialog and its tool are made under the language and font
    // of that round.
    Tracer t(TRACER_CUBE, "");
    t.show(0, [&](QDialog& d) {
      child<QPushButton>(d, "btCameraPosition")->click();
      cancel(d);
    }, {[&](QDialog& tool) {
      qvtest::vCheckForm(tool, "vtk_camera_tool_" + language);
      tool.reject();
    }});
  });
}

TEST_F(VtkView, CameraButtonsTurnZoomAndShift) {
  if (!rendering()) GTEST_SKIP() << whyNot();  // shifting works in the rendered window's pixels
  Tracer t(TRACER_CUBE, "");
  t.show(0, [&](QDialog& d) {
    child<QPushButton>(d, "btCameraPosition")->click();
    cancel(d);
  }, {[&](QDialog& tool) {
    QDialog& dialog = *qobject_cast<QDialog*>(tool.parentWidget()->window());
    auto press = [&](const char* button) { child<QToolButton>(tool, button)->click(); };
    // Turn: 5 degrees of azimuth keep the distance and the focal point.
    TCamera a = camera(dialog);
    // No mode has been chosen yet, so this also expects the tool to open in turning mode.
    press("LeftSB");
    TCamera b = camera(dialog);
    const auto da = a.direction(), db = b.direction();
    const double cosine = da[0] * db[0] + da[1] * db[1] + da[2] * db[2];
    // Rounding can lift the product of two unit vectors slightly above 1, where acos gives NaN;
    // min prevents that.
    EXPECT_NEAR(std::acos(std::min(1.0, cosine)) * 180 / M_PI, 5.0, 1e-6);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(a.focal[k], b.focal[k], 1e-9);
    // Zoom: up enlarges by 1.2 with the double button (narrower view angle), nothing moves.
    child<QRadioButton>(tool, "ModeRadioGroup1")->click();
    // Read again after the mode switch, so that only the effect of the button is measured.
    a = camera(dialog);
    press("Up2SB");
    b = camera(dialog);
    // The view angle shrinks while the camera stays: 30 degrees would become 25.
    EXPECT_NEAR(b.angle, a.angle / 1.2, 1e-6);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(a.pos[k], b.pos[k], 1e-9);
    // Shift: camera and focal point move by the same vector, square to the view direction.
    child<QRadioButton>(tool, "ModeRadioGroup2")->click();
    a = camera(dialog);
    press("Right2SB");
    b = camera(dialog);
    double move[3], length = 0, along = 0;
    const auto dir = a.direction();
    for (int k = 0; k < 3; ++k) {
      move[k] = b.focal[k] - a.focal[k];
      EXPECT_NEAR(b.pos[k] - a.pos[k], move[k], 1e-9);
      length += move[k] * move[k];
      // Adds up the part of the move along the view direction; a sum of 0 means a purely sideways
      // shift.
      along += move[k] * dir[k];
    }
    // A button without any effect would pass the other checks, since a zero move is the same for
    // both points and square to everything.
    EXPECT_GT(std::sqrt(length), 1e-4);
    EXPECT_NEAR(along, 0, 1e-6);
    tool.reject();
  }});
}

TEST_F(VtkView, RenderedBoxFollowsTheTranslation) {
  if (!rendering()) GTEST_SKIP() << whyNot();
  Tracer t(TRACER_CUBE, "fWidth=0.3\nfDepth=0.3\nfHeight=0.3\n");
  // Filled inside the dialog but compared after it has closed.
  TSpot start, right, up;
  t.show(0, [&](QDialog& d) {
    child<QCheckBox>(d, "cbShowGonio")->click();  // the preset then fits box and arrows only
    child<QPushButton>(d, "btCameraPosition")->click();
    // The tool has chosen the top view by now, so the picture's axes run along x and y and each
    // later shift moves the spot in one direction only.
    start = orangeSpot(call<QImage>(view(d), "grabImage"));
    type(edit(d, "deTx"), "200");
    right = orangeSpot(call<QImage>(view(d), "grabImage"));
    // deTx keeps its 200, so this picture holds both shifts and is compared with the second one,
    // not with the first.
    type(edit(d, "deTy"), "200");
    const QImage last = call<QImage>(view(d), "grabImage");
    up = orangeSpot(last);
    save(last, "vtkview_box_moved_top.png");
    cancel(d);
  }, {[&](QDialog& tool) {
    child<QComboBox>(tool, "ViewComboBox")->setCurrentIndex(1);  // "Top": x right, y up
    tool.reject();
  }});
  EXPECT_GT(start.count, 50);
  EXPECT_GT(right.count, 50);
  EXPECT_GT(right.x - start.x, 5) << "x moves the box to the right";
  EXPECT_NEAR(right.y, start.y, 2);
  // Image rows count downwards, so a move up lowers y.
  EXPECT_LT(up.y - right.y, -5) << "y moves the box up";
  EXPECT_NEAR(up.x, right.x, 2);
}

TEST_F(VtkView, MouseDragTurnsTheCamera) {
  if (!rendering()) GTEST_SKIP() << whyNot();
  Tracer t(TRACER_CUBE, "");
  t.show(0, [&](QDialog& d) {
    QWidget* area = child<QWidget>(d, "vtkRenderWindow1");
    const TCamera a = camera(d);
    // The drag runs 40 pixels to the right from the middle of the area.
    const QPointF c(area->width() / 2.0, area->height() / 2.0), to = c + QPointF(40, 0);
    QMouseEvent press(QEvent::MouseButtonPress, c, area->mapToGlobal(c), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    // A move has no button of its own; the left one is passed as held down, which marks the move
    // as a drag.
    QMouseEvent move(QEvent::MouseMove, to, area->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, to, area->mapToGlobal(to), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    // sendEvent delivers at once, so the camera can be read right after the three calls without
    // running an event loop.
    QCoreApplication::sendEvent(area, &press);
    QCoreApplication::sendEvent(area, &move);
    QCoreApplication::sendEvent(area, &release);
    const TCamera b = camera(d);
    const auto da = a.direction(), db = b.direction();
    // A cosine of 0.9999 is about 0.8 degrees, so the camera must have turned by more than that.
    EXPECT_LT(da[0] * db[0] + da[1] * db[1] + da[2] * db[2], 0.9999) << "the camera turned";
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(a.focal[k], b.focal[k], 1e-9);
    cancel(d);
  });
}

// The background the view clears to (0.1, 0.1, 0.2).
bool background(QRgb c) {
  // 0.1 * 255 is 25.5 and 0.2 * 255 is 51; the tolerance of 2 takes up rounding.
  return std::abs(qRed(c) - 26) <= 2 && std::abs(qGreen(c) - 26) <= 2 && std::abs(qBlue(c) - 51) <= 2;
}
// What of the scene lies on the picture's outer frame: a scene cut by the edges.
int drawnOnTheEdge(const QImage& image) {
  int n = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      // The frame is two pixels wide: in a picture 400 wide, columns 0, 1, 398 and 399.
      const bool edge = x < 2 || y < 2 || x >= image.width() - 2 || y >= image.height() - 2;
      if (edge && !background(image.pixel(x, y))) ++n;
    }
  return n;
}
int differentPixels(const QImage& a, const QImage& b) {
  // Pictures of unequal size count as wholly different; comparing them pixel by pixel could read
  // outside the smaller one.
  if (a.size() != b.size()) return a.width() * a.height();
  int n = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) n += a.pixel(x, y) != b.pixel(x, y);
  return n;
}

// The start view and every preset fit the whole scene: the cuboid, the arrows with their
// captions and the goniometer lie inside the picture, and hiding the goniometer shows.
TEST_F(VtkView, TheStartViewAndThePresetsShowTheWholeScene) {
  if (!rendering()) GTEST_SKIP() << whyNot();
  struct Case {
    const char* what;
    const char* params;
    int orange;  // pixels of the cuboid at least: the default (millimetres) is a dot among metres
  } cases[] = {
      {"the tracer's default cuboid", "", 0},
      {"a cuboid moved off the centre", "fWidth=0.3\nfDepth=0.2\nfHeight=0.1\nfTx=0.4\nfRotZ=30\n", 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Tracer t(TRACER_CUBE, c.params);
    QImage start, withoutGonio, preset;
    int gonio = 0;
    t.show(0, [&](QDialog& d) {
      // Counted before the checkbox is touched, so it describes the view as it opens.
      gonio = call<int>(view(d), "visibleGonioActors");
      start = call<QImage>(view(d), "grabImage");
      // Empty parameters mark the default cuboid, the only case whose dialog is saved.
      if (!*c.params) save(d.grab().toImage(), "vtkview_cube_default.png");
      child<QCheckBox>(d, "cbShowGonio")->click();
      withoutGonio = call<QImage>(view(d), "grabImage");
      // Shows the goniometer again, because the preset has to fit the scene with it.
      child<QCheckBox>(d, "cbShowGonio")->click();
      child<QPushButton>(d, "btCameraPosition")->click();
      // Taken after the tool has closed, so it shows the view chosen there.
      preset = call<QImage>(view(d), "grabImage");
      cancel(d);
    }, {[&](QDialog& tool) {
      // Counted from the title at 0, the eighth preset.
      child<QComboBox>(tool, "ViewComboBox")->setCurrentIndex(8);  // "SE Isometric"
      tool.reject();
    }});
    EXPECT_GE(gonio, 5);
    // A null image has no pixels, so the edge checks below would pass without having looked at
    // anything.
    ASSERT_FALSE(start.isNull());
    const int pixels = start.width() * start.height();
    EXPECT_EQ(drawnOnTheEdge(start), 0) << "the start view cuts the scene";
    EXPECT_EQ(drawnOnTheEdge(preset), 0) << "the preset cuts the scene";
    EXPECT_GE(orangeSpot(start).count, c.orange) << "the cuboid is in sight";
    EXPECT_GE(orangeSpot(preset).count, c.orange);
    // More than one percent of the picture must change, at 640 x 480 more than 3072 pixels.
    EXPECT_GT(differentPixels(start, withoutGonio), pixels / 100) << "the goniometer is in sight";
  }
}

TEST_F(VtkView, DialogScreenshots) {
  if (!rendering()) GTEST_SKIP() << whyNot();
  const std::pair<const char*, const char*> dialogs[] = {{TRACER_CUBE, "vtkview_cube_dialog.png"},
                                                         {TRACER_CLOSESTAXIS, "vtkview_closestaxis_dialog.png"}};
  for (const auto& [tracer, file] : dialogs) {
    SCOPED_TRACE(file);
    // Both tracers get the same lines. Width, depth and height are settings of the cuboid; the
    // closest axis has none of them and uses the turn.
    Tracer t(tracer, "fWidth=0.3\nfDepth=0.2\nfHeight=0.1\nfRotZ=30\n");
    t.show(0, [&](QDialog& d) {
      // The returned picture is dropped. The call comes first so that the view is drawn before the
      // whole dialog is grabbed.
      call<QImage>(view(d), "grabImage");
      const QImage image = d.grab().toImage();
      // Applies to both dialogs, so the closest axis view must show an orange shape as well.
      EXPECT_GT(orangeSpot(image).count, 10);
      save(image, file);
      cancel(d);
    });
  }
}

}  // namespace
