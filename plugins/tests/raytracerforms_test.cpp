// The tracers' settings dialogs, opened as the hosts open them (the container's settings
// call) and worked through the answer seam as a user would.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QGuiApplication>
#include <QScreen>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPixmap>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QWindow>
#include <functional>
#include <string>

#include "FormCheck.h"
#include "QVMemIniFile.h"
#include "TDoubleEdit.h"
#include "TLanguage.h"
#include "PluginLibrary.h"
#include "TRayTracerContainer.h"
#include "TScriptedAnswers.h"
#include "qvexception.h"
#include "TestEnvironment.h"
#include "VclFields.h"
#include "RayTracerDialogSupport.h"

namespace {
using namespace qvplugintest;

class RayTracerForms : public ::testing::Test {
 protected:
  void SetUp() override {
    vcl::vEnsureTestApplication();
    TLanguage::setDeutsch();
  }
  void TearDown() override {
    TLanguage::setDeutsch();
    qv::deleteError();
  }
};

TEST_F(RayTracerForms, UnitSwitchShowsOtherFiguresAndStoresOnlyTheUnit) {
  Tracer t(TRACER_CUBE, "fWidth=0.01\n");
  const int32_t changed = t.show(0, [](QDialog& d) {
    EXPECT_NEAR(edit(d, "deWidth")->Value(), 10.0, 1e-5);
    child<QComboBox>(d, "coUnit")->setCurrentIndex(1);
    EXPECT_NEAR(edit(d, "deWidth")->Value(), 1.0, 1e-6);
    EXPECT_NEAR(edit(d, "deDepth")->Value(), 2.0, 1e-6);
    ok(d);
  });
  EXPECT_EQ(changed, 1);
  EXPECT_EQ(t.f("lUnit"), 1);
  EXPECT_NEAR(t.f("fWidth"), 0.01, 1e-9);
}

TEST_F(RayTracerForms, AnglesAndSymmetryAxisFollowEachOther) {
  struct Case {
    const char* what;
    const char* params;
    std::function<void(QDialog&)> act;
    double v[3], rot[3];
    bool vectorMode;
  } cases[] = {
      {"rotation (0, 0, 90)", "fRotZ=90\nlMode=0\n", {}, {0, 1, 0}, {0, 0, 90}, false},
      {"button Z", "fRotZ=90\nlMode=0\n", [](QDialog& d) { child<QPushButton>(d, "btZ")->click(); },
       {0, 0, 1}, {0, -90, 0}, true},
      {"vector (0, 0, 0)", "lMode=1\nfVX=0\nfVY=0\nfVZ=0\n", {}, {1, 0, 0}, {0, 0, 0}, true},
      {"vector (0, 0, 2) keeps its length", "lMode=1\nfVX=0\nfVY=0\nfVZ=2\n", {}, {0, 0, 2}, {0, -90, 0}, true},
      {"typed vector (turning through (0, 0, 0) would give (1, 0, 0))", "lMode=1\nfVX=1\n", [](QDialog& d) {
         type(edit(d, "deVy"), "3");
         type(edit(d, "deVx"), "0");
       }, {0, 3, 0}, {0, 0, 90}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Tracer t(TRACER_CUBE, c.params);
    t.show(0, [&](QDialog& d) {
      if (c.act) c.act(d);
      const char* v[] = {"deVx", "deVy", "deVz"};
      const char* r[] = {"deRotX", "deRotY", "deRotZ"};
      for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(edit(d, v[i])->Value(), c.v[i], 1e-5) << v[i];
        EXPECT_NEAR(edit(d, r[i])->Value(), c.rot[i], 1e-4) << r[i];
      }
      EXPECT_EQ(child<QRadioButton>(d, "rbVector")->isChecked(), c.vectorMode);
      EXPECT_EQ(edit(d, "deVx")->NoEdit(), !c.vectorMode);
      EXPECT_EQ(edit(d, "deRotY")->NoEdit(), c.vectorMode);
      ok(d);
    });
    EXPECT_NEAR(t.f("fVZ"), c.v[2], 1e-5);
    EXPECT_NEAR(t.f("lMode"), c.vectorMode ? 1 : 0, 0);
  }
}

TEST_F(RayTracerForms, CancelKeepsTheTracerButReportsTheChange) {
  Tracer t(TRACER_CUBE, "fTx=0.002\n");
  const int32_t changed = t.show(0, [](QDialog& d) {
    type(edit(d, "deTx"), "7,5");
    EXPECT_DOUBLE_EQ(edit(d, "deTx")->Value(), 7.5);
    child<QCheckBox>(d, "cbVolumeMode")->click();
    cancel(d);
  });
  EXPECT_EQ(changed, 1);
  EXPECT_NEAR(t.f("fTx"), 0.002, 1e-9);
  EXPECT_EQ(t.f("bVolumeMode"), 0);
}

TEST_F(RayTracerForms, TypedValuesReachTheTracerOnOk) {
  Tracer t(TRACER_CUBE, "");
  t.show(0, [](QDialog& d) {
    type(edit(d, "deTx"), "7,5");
    type(edit(d, "deHeight"), "40");
    child<QCheckBox>(d, "cbVolumeMode")->click();
    ok(d);
  });
  EXPECT_NEAR(t.f("fTx"), 0.0075, 1e-7);
  EXPECT_NEAR(t.f("fHeight"), 0.04, 1e-7);
  EXPECT_EQ(t.f("bVolumeMode"), 1);
}

// Typed key by key, an angle arrives at the tracer as typed: while the keys go in, the field
// shows exactly what was typed (no handler rewrites it with the digits the other fields show);
// the entry ends with Tab or Enter, and the fields derived from it follow then.
TEST_F(RayTracerForms, TypedAnglesArriveAsTyped) {
  struct Case {
    const char* library;
    const char* params;
    const char* field;
    const char* typed;
    int finish;
    const char* key;
    double stored;
  } cases[] = {
      {TRACER_CUBE, "", "deRotX", "-123.456", Qt::Key_Tab, "fRotX", -123.456},
      {TRACER_CUBE, "", "deRotZ", "12.25", Qt::Key_Return, "fRotZ", 12.25},
      {TRACER_CUBE, "lMode=1\n", "deVy", "0,125", Qt::Key_Tab, "fVY", 0.125},
      {TRACER_CLOSESTAXIS, "", "deRotY", "-12,345", Qt::Key_Return, "fRotY", -12.345},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.field) + " " + c.typed);
    Tracer t(c.library, c.params);
    t.show(0, [&](QDialog& d) {
      TDoubleEdit* e = edit(d, c.field);
      qvtest::vTypeKeys(*e, c.typed, c.finish,
                        [&](const QString& soFar) { EXPECT_EQ(e->lineEdit()->text(), soFar); });
      EXPECT_NEAR(e->Value(), c.stored, 1e-4);
      // Typed with either sign, the field shows the number with the German screen's comma.
      EXPECT_EQ(e->lineEdit()->text(), QString(c.typed).replace('.', ','));
      EXPECT_TRUE(d.isVisible()) << "Enter in a field closed the dialog";
      QTest::mouseClick(child<QPushButton>(d, "Ok"), Qt::LeftButton);
    });
    EXPECT_FLOAT_EQ(static_cast<float>(t.f(c.key)), static_cast<float>(c.stored));
  }
}

// A dialog opened again shows every value it stores as typed (three digits shown made a
// stored -123.456 read "-123" and 12.25 read "12,2"), the sphere's centre too; OK without a
// change keeps every value.
TEST_F(RayTracerForms, ReopenedDialogsShowTheValuesTheyHold) {
  struct Case {
    const char* library;
    const char* field;
    const char* typed;
    const char* key;
    double stored;  // in the tracer's metres and degrees
  } cases[] = {
      {TRACER_CUBE, "deRotX", "-123.456", "fRotX", -123.456},
      {TRACER_CUBE, "deRotZ", "12,25", "fRotZ", 12.25},
      {TRACER_CLOSESTAXIS, "deRotY", "-12,345", "fRotY", -12.345},
      {TRACER_SPHERE, "deTx", "-123,456", "fTx", -0.123456},
      {TRACER_SPHERE, "deTz", "12.25", "fTz", 0.01225},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.field) + " " + c.typed);
    Tracer t(c.library, "");
    t.show(0, [&](QDialog& d) {
      type(edit(d, c.field), c.typed);
      ok(d);
    });
    EXPECT_FLOAT_EQ(static_cast<float>(t.f(c.key)), static_cast<float>(c.stored));
    const QString shown = QString(c.typed).replace('.', ',');  // the German screen's sign
    t.show(0, [&](QDialog& d) {
      EXPECT_EQ(edit(d, c.field)->lineEdit()->text(), shown);
      qvtest::vWritePicture(d, std::string("raytracer_reopened_") + c.field + "_" + c.key);
      ok(d);
    });
    EXPECT_FLOAT_EQ(static_cast<float>(t.f(c.key)), static_cast<float>(c.stored));
  }
}

// A length beyond the range is held at its end, and the field says so beside itself.
TEST_F(RayTracerForms, ALengthOutOfRangeIsHeldWithANote) {
  qvtest::vInEachLanguage([&](const std::string& language) {
    Tracer t(TRACER_CUBE, "");  // camera radius 1 m: widths up to 2000 mm
    t.show(0, [&](QDialog& d) {
      TDoubleEdit* width = edit(d, "deWidth");
      qvtest::vTypeKeys(*width, "12345.678");
      EXPECT_EQ(width->Value(), 2000);
      EXPECT_EQ(width->sNote().toStdString(),
                language == "de" ? "12345.678 liegt nicht im Bereich 0 bis 2000.\nDer Wert ist jetzt 2000."
                                 : "12345.678 is not in the range 0 to 2000.\nThe value is now 2000.");
      qvtest::vWritePicture(d, "raytracer_cube_width_note_" + language);
      QTest::mouseClick(child<QPushButton>(d, "Ok"), Qt::LeftButton);
    });
    EXPECT_NEAR(t.f("fWidth"), 2.0, 1e-6);
  });
}

TEST_F(RayTracerForms, ReadOnlyChangesNothing) {
  for (const char* path : {TRACER_CUBE, TRACER_CLOSESTAXIS, TRACER_SPHERE}) {
    SCOPED_TRACE(path);
    Tracer t(path, "fTx=0.002\n");
    const int32_t changed = t.show(1, [](QDialog& d) {
      EXPECT_FALSE(child<QComboBox>(d, "coUnit")->isEnabled());
      EXPECT_TRUE(edit(d, "deTx")->NoEdit());
      type(edit(d, "deTx"), "9");
      ok(d);
    });
    EXPECT_EQ(changed, 0);
    EXPECT_NEAR(t.f("fTx"), 0.002, 1e-9);
  }
}

TEST_F(RayTracerForms, RangesFollowTheCameraRadius) {
  struct Case {
    const char* library;
    float radius;
    const char* editName;
    double min, max;
  } cases[] = {
      {TRACER_CUBE, 0.5f, "deTx", -500, 500},
      {TRACER_CUBE, 0.5f, "deWidth", 0, 1000},
      {TRACER_SPHERE, 0.5f, "deRadius", 0, 500},
      {TRACER_SPHERE, 0.5f, "deTz", -500, 500},
      {TRACER_CLOSESTAXIS, 0.5f, "deMaxDistAxis", 0, 500},
      {TRACER_CLOSESTAXIS, 0.5f, "deTy", -500, 500},
      // A radius that is no positive number counts as 1 m instead of emptying the ranges.
      {TRACER_CUBE, 0.0f, "deTx", -1000, 1000},
      {TRACER_SPHERE, -2.0f, "deRadius", 0, 1000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.editName) + " " + std::to_string(c.radius));
    Tracer t(c.library, "");
    t.c.vSetCameraRadius(c.radius);
    t.show(0, [&](QDialog& d) {
      EXPECT_DOUBLE_EQ(edit(d, c.editName)->MinValue(), c.min);
      EXPECT_DOUBLE_EQ(edit(d, c.editName)->MaxValue(), c.max);
      cancel(d);
    });
  }
}

TEST_F(RayTracerForms, CaptionsFollowTheLanguage) {
  struct Case {
    const char* library;
    bool english;
    const char* widget;
    const char* text;
  } cases[] = {
      {TRACER_CUBE, false, "", "Einstellungen"},
      {TRACER_CUBE, true, "", "Settings"},
      {TRACER_CUBE, true, "btCancel", "Cancel"},
      {TRACER_CUBE, false, "lbUnit", "Ma\xC3\x9F" "einheit"},
      {TRACER_CUBE, true, "lbHeight", "Height"},
      {TRACER_CUBE, false, "lbHeight", "H\xC3\xB6he"},
      {TRACER_CUBE, true, "gbCuboid", "Cuboid"},
      {TRACER_CUBE, true, "rbVector", "Set symmetry axis"},
      {TRACER_CLOSESTAXIS, true, "gbAlignment", "Axis alignment"},
      {TRACER_CLOSESTAXIS, false, "gbMaxDist", "Maximale Distanzen"},
      {TRACER_CLOSESTAXIS, true, "lbMaxDistOrigin", "Maximum distance to origin"},
      {TRACER_SPHERE, true, "gbSphereParam", "Sphere parameter"},
      {TRACER_SPHERE, true, "lbCentre", "Centre"},
      {TRACER_SPHERE, true, "lbTx", "x"},
      {TRACER_SPHERE, true, "Ok", "Ok"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.widget) + " " + c.text);
    if (c.english)
      TLanguage::setEnglisch();
    else
      TLanguage::setDeutsch();
    Tracer t(c.library, "");
    t.show(0, [&](QDialog& d) {
      QString shown;
      if (!*c.widget)
        shown = d.windowTitle();
      else if (auto* g = d.findChild<QGroupBox*>(c.widget))
        shown = g->title();
      else if (auto* l = d.findChild<QLabel*>(c.widget))
        shown = l->text();
      else if (auto* b = d.findChild<QAbstractButton*>(c.widget))
        shown = b->text();
      EXPECT_EQ(shown.toStdString(), c.text);
      cancel(d);
    });
  }
}

TEST_F(RayTracerForms, ClosestAxisReportsOkAsChangeAndKeepsDistancesLockedUntilUsed) {
  Tracer t(TRACER_CLOSESTAXIS, "lUseMaxDist=0\nfMaxDistAxis=0.1\n");
  EXPECT_EQ(t.show(0, [](QDialog& d) {
    EXPECT_TRUE(edit(d, "deMaxDistAxis")->NoEdit());
    EXPECT_TRUE(edit(d, "deRotX")->NoEdit());
    child<QCheckBox>(d, "cbUseMaxDist")->click();
    EXPECT_FALSE(edit(d, "deMaxDistAxis")->NoEdit());
    type(edit(d, "deMaxDistAxis"), "50");
    cancel(d);
  }), 0);
  EXPECT_NEAR(t.f("fMaxDistAxis"), 0.1, 1e-7);
  EXPECT_EQ(t.f("lUseMaxDist"), 0);
  EXPECT_EQ(t.show(0, [](QDialog& d) {
    child<QCheckBox>(d, "cbUseMaxDist")->click();
    type(edit(d, "deMaxDistAxis"), "50");
    ok(d);
  }), 1);
  EXPECT_NEAR(t.f("fMaxDistAxis"), 0.05, 1e-7);
  EXPECT_EQ(t.f("lUseMaxDist"), 1);
}

TEST_F(RayTracerForms, SphereTakesRadiusCentreAndMode) {
  Tracer t(TRACER_SPHERE, "fRadius=0.01\n");
  EXPECT_EQ(t.show(0, [](QDialog& d) {
    EXPECT_NEAR(edit(d, "deRadius")->Value(), 10.0, 1e-5);
    type(edit(d, "deRadius"), "25");
    type(edit(d, "deTy"), "-3");
    child<QCheckBox>(d, "cbVolumeMode")->click();
    ok(d);
  }), 1);
  EXPECT_NEAR(t.f("fRadius"), 0.025, 1e-7);
  EXPECT_NEAR(t.f("fTy"), -0.003, 1e-7);
  EXPECT_EQ(t.f("lVolumeMode"), 1);
}

// A unit typed into the sphere's unit box that is none of its units ("yard") is refused as a
// number out of range is, whatever ends the entry: the box shows the unit it holds again with
// a note beside it, and the dialog stays open (it used to close on OK with mm while the box
// read "yard"). A unit typed in other letters is that unit.
TEST_F(RayTracerForms, ATypedUnitThatIsNoneOfTheListIsRefusedWithANote) {
  const struct {
    const char* name;
    std::function<void(QDialog&, QComboBox&)> end;
  } ways[] = {
      {"Tab", [](QDialog&, QComboBox& box) { QTest::keyClick(&box, Qt::Key_Tab); }},
      {"Return", [](QDialog&, QComboBox& box) { QTest::keyClick(&box, Qt::Key_Return); }},
      {"click on Ok", [](QDialog& d, QComboBox&) { QTest::mouseClick(child<QPushButton>(d, "Ok"), Qt::LeftButton); }},
      {"close box", [](QDialog& d, QComboBox&) { d.windowHandle()->close(); }},
      {"Esc", [](QDialog&, QComboBox& box) { QTest::keyClick(&box, Qt::Key_Escape); }},
  };
  qvtest::vInEachLanguage([&](const std::string& language) {
    for (const auto& way : ways) {
      SCOPED_TRACE(way.name);
      Tracer t(TRACER_SPHERE, "fRadius=0.01\n");
      const int32_t changed = t.show(0, [&](QDialog& d) {
        auto* box = child<QComboBox>(d, "coUnit");
        qvtest::vTypeKeys(*box, "yard", 0);
        way.end(d, *box);
        QApplication::processEvents();
        EXPECT_TRUE(d.isVisible()) << "the dialog closed on a unit the user had not seen";
        EXPECT_EQ(box->currentText().toStdString(), "mm");
        EXPECT_EQ(vcl::sFieldNote(*box).toStdString(),
                  language == "de" ? "\xE2\x80\x9Eyard\xE2\x80\x9C steht nicht in der Liste (mm, cm, inch, m).\n"
                                     "Die Auswahl bleibt \xE2\x80\x9Emm\xE2\x80\x9C."
                                   : "\"yard\" is not in the list (mm, cm, inch, m).\nThe choice stays \"mm\".");
        EXPECT_NEAR(edit(d, "deRadius")->Value(), 10.0, 1e-5);
        if (std::string(way.name) == "click on Ok") qvtest::vWritePicture(d, "raytracer_sphere_unit_refused_" + language);
        qvtest::vTypeKeys(*box, "CM", 0);
        QTest::mouseClick(child<QPushButton>(d, "Ok"), Qt::LeftButton);
        EXPECT_FALSE(d.isVisible());
      });
      EXPECT_EQ(changed, 1);
      EXPECT_EQ(t.f("lUnit"), 1);
      EXPECT_NEAR(t.f("fRadius"), 0.01, 1e-9);
    }
  });
}

}  // namespace

namespace {

TEST_F(RayTracerForms, DialogOpensInTheMiddleOfTheScreenWhereverTheHostIs) {
  QWidget host;
  host.setGeometry(10, 10, 200, 150);
  host.show();
  const TApplicationHandleGuard guard(&host);
  const QRect screen = QGuiApplication::primaryScreen()->geometry();
  for (const char* library : {TRACER_CUBE, TRACER_CLOSESTAXIS, TRACER_SPHERE}) {
    SCOPED_TRACE(library);
    Tracer t(library, "");
    t.show(0, [&](QDialog& d) {
      const QPoint centre = d.frameGeometry().center();
      EXPECT_NEAR(centre.x(), screen.center().x(), 2);
      EXPECT_NEAR(centre.y(), screen.center().y(), 2);
      cancel(d);
    });
  }
}

TEST_F(RayTracerForms, DialogIsAModalChildOfTheHostWindowOrTopLevel) {
  QWidget host;
  for (QWidget* owner : {&host, static_cast<QWidget*>(nullptr)}) {
    const TApplicationHandleGuard guard(owner);
    Tracer t(TRACER_CUBE, "");  // the host block is filled when the library is loaded
    t.show(0, [&](QDialog& d) {
      EXPECT_EQ(d.parentWidget(), owner);
      EXPECT_TRUE(d.isModal());
      cancel(d);
    });
  }
}

}  // namespace

namespace {

// The dialogs in both languages: every text fits; pictures for people to look at.
TEST_F(RayTracerForms, GalleryEveryTextFits) {
  qvtest::vInEachLanguageAndFont([&](const std::string& language) {
    for (const auto& [library, name] : {std::pair{TRACER_CUBE, "raytracer_cube_form"},
                                        std::pair{TRACER_CLOSESTAXIS, "raytracer_closestaxis_form"},
                                        std::pair{TRACER_SPHERE, "raytracer_sphere_form"}}) {
      Tracer t(library, "");
      t.show(0, [&, name = name](QDialog& d) {
        qvtest::vCheckForm(d, name + ("_" + language));
        cancel(d);
      });
    }
  });
}

}  // namespace

#ifdef QVPLUGIN_WITH_VIEW
namespace {
// This test program has no "gonio.wrl" beside it (the programs in bin/ have): the view
// then shows no goniometer, and a model in the working folder is not taken.
TEST_F(RayTracerForms, ViewWithoutGoniometerBesideTheProgramShowsNone) {
  {
    QFile model(QString::fromStdString((qvtest::testDir() / "gonio.wrl").string()));
    ASSERT_TRUE(model.open(QIODevice::WriteOnly));
    model.write("#VRML V2.0 utf8\nShape { geometry Box { size 1 1 1 } }\n");
  }
  struct TWorkingFolder {  // the test's folder as working folder, put back at the end
    QString previous = QDir::currentPath();
    ~TWorkingFolder() { QDir::setCurrent(previous); }
  } folder;
  QDir::setCurrent(QString::fromStdString(qvtest::testDir().string()));
  for (const char* library : {TRACER_CUBE, TRACER_CLOSESTAXIS}) {
    SCOPED_TRACE(library);
    Tracer t(library, "");
    t.show(0, [](QDialog& d) {
      QWidget* view = child<QWidget>(d, "VtkConverterGeometryForm");
      int actors = -1;
      ASSERT_TRUE(QMetaObject::invokeMethod(view, "gonioActors", Qt::DirectConnection, Q_RETURN_ARG(int, actors)));
      EXPECT_EQ(actors, 0);
      EXPECT_NE(child<QPushButton>(d, "btCameraPosition"), nullptr);
      cancel(d);
    });
  }
}
}  // namespace
#endif
