// The basic-data page driven offscreen on the sample container.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <filesystem>

#include "FormCheck.h"
#include "PageFixture.h"
#include "TDoubleEdit.h"
#include "TPlane.h"
#include "TQVRAdminForm.h"
#include "qvutils_ini.h"

namespace fs = std::filesystem;

namespace {

class AdminPage : public experttest::PageFixture {
 protected:
  std::pair<float, float> offsets(QVRHANDLE handle) {
    float theta = 0, phi = 0;
    EXPECT_EQ(t.ulGetLensOffset(handle, &theta, &phi), 0u);
    return {theta, phi};
  }
};

}  // namespace

// A container with a measurement merged in whose images lie farther apart than the scan's (theta
// by 10, phi by 30 where the scan has 5 and 15): the sphere's grid is no finer than theirs, as
// the LID conversion proposes it; it took the main scan's steps, finer than the merged part's
// images, whose cells between them then get no rays of their own.
TEST_F(AdminPage, TheSpheresGridIsNoFinerThanAMergedMeasurementsStep) {
  void* header = nullptr;
  ASSERT_EQ(t.ulGetHeaderIni(h, &header), 0u);
  ASSERT_EQ(ulIniFile_WriteStringA(static_cast<QVINIHANDLE>(header), "Insertion/1", "DeltaTheta", "10"), 0u);
  ASSERT_EQ(ulIniFile_WriteStringA(static_cast<QVINIHANDLE>(header), "Insertion/1", "DeltaPhi", "30"), 0u);
  TQVRAdminForm f(nullptr, true);
  f.vInit();
  ASSERT_EQ(f.vSetFile(h), 0);
  EXPECT_DOUBLE_EQ(f.deDeltaTheta->Value(), 10);
  EXPECT_DOUBLE_EQ(f.deDeltaPhi->Value(), 30);
}

TEST_F(AdminPage, ShowsTheContainerAndItsChangesSurviveSaveAndReopen) {
  TQVRAdminForm f(nullptr, true);
  f.vInit();
  EXPECT_EQ(f.vSetFile(h), 0);
  EXPECT_TRUE(f.cbCalibDataLoaded->isChecked());
  EXPECT_TRUE(f.cbCalibDataIntern->isChecked());
  EXPECT_TRUE(f.btEmbedExternalCalibData->isEnabled());  // expert mode
  EXPECT_DOUBLE_EQ(f.deCameraRadius->Value(), 0.5);
  EXPECT_DOUBLE_EQ(f.deDeltaTheta->Value(), 5);
  EXPECT_DOUBLE_EQ(f.deDeltaPhi->Value(), 15);
  EXPECT_DOUBLE_EQ(f.deIlluminanceSphereRadius->Value(), 3);
  EXPECT_EQ(f.edCount->text().toInt(), info.iImages);
  // Filling the fields wrote nothing back.
  uint8_t changed = 1;
  ASSERT_EQ(t.ulGetChanged(h, &changed), 0u);
  EXPECT_EQ(changed, 0);
  // One arrow step spans a twentieth of a pixel of the camera model: small, not the default.
  EXPECT_GT(f.deOffsetPhi->Increment(), 0.0);
  EXPECT_NE(f.deOffsetPhi->Increment(), 0.0001);
  EXPECT_LT(f.deOffsetPhi->Increment(), 1.0);

  // Typing an offset writes both and shows the zero point the library derives.
  const double x0 = f.deCenterX->Value();
  f.deOffsetPhi->SetValue(2.5);
  EXPECT_EQ(offsets(h), (std::pair<float, float>{0.f, 2.5f}));
  float zx = 0, zy = 0;
  ASSERT_EQ(t.ulGetZeroPoint(h, &zx, &zy), 0u);
  EXPECT_FLOAT_EQ(float(f.deCenterX->Value()), zx);
  EXPECT_FLOAT_EQ(float(f.deCenterY->Value()), zy);
  EXPECT_NE(f.deCenterX->Value(), x0);
  f.deOffsetTheta->SetValue(-1.25);
  EXPECT_EQ(offsets(h), (std::pair<float, float>{-1.25f, 2.5f}));

  // Camera radius with scale 1 and rotation 0: only the radius is sent.
  {
    vcl::TScriptedAnswers answers;
    answers.expectMessage("Berechnung abgeschlossen.");
    f.deCameraRadius->SetValue(0.75);
    f.btRotateDistortionData->click();
  }
  float radius = 0;
  ASSERT_EQ(t.ulGetCameraRadius(h, &radius), 0u);
  EXPECT_FLOAT_EQ(radius, 0.75f);

  // Save, reopen in a new handle, and the page shows the saved values.
  ASSERT_EQ(t.ulSaveFile(h, nullptr, 1), 0u);
  f.vSetFile(0);
  EXPECT_DOUBLE_EQ(f.deCameraRadius->Value(), 0.75);  // a detached page keeps its fields
  QVRHANDLE h2 = 0;
  ASSERT_EQ(t.ulCreateHandle(&h2), 0u);
  ASSERT_EQ(t.ulOpenFile(h2, path.c_str()), 0u);
  EXPECT_EQ(offsets(h2), (std::pair<float, float>{-1.25f, 2.5f}));
  TQVRAdminForm g(nullptr, false);
  g.vInit();
  g.vSetFile(h2);
  EXPECT_DOUBLE_EQ(g.deOffsetPhi->Value(), 2.5);
  EXPECT_DOUBLE_EQ(g.deOffsetTheta->Value(), -1.25);
  EXPECT_DOUBLE_EQ(g.deCameraRadius->Value(), 0.75);
  // Not in expert mode: the container holds its calibration data, so no embedding; the
  // expert groups are hidden.
  EXPECT_FALSE(g.btEmbedExternalCalibData->isEnabled());
  EXPECT_TRUE(g.gbDistortion->isHidden());
  EXPECT_TRUE(g.gbMergeCamPics->isHidden());
  EXPECT_TRUE(g.btCalcLidProjection->isHidden());
  t.ulDeleteHandle(&h2);
}

// What the user typed and the page took stays when another field changes: an offset typed
// after the camera radius, the scaling, a merge range and the sphere's steps changes only the
// zero point the library derives (Kameraradius 0.7, Skalierung 2 and Phi 1 = 90 went back to
// 0.5, 1 and 0 and the picture count to all images). "Berechnen" and a save that hands the
// same container back keep them too, but for the scaling and the turn the calculation has
// applied: they show 1 and 0 after it (a second click applied them again); another container
// shows its own.
TEST_F(AdminPage, ValuesTypedStayWhenAnotherFieldChanges) {
  TQVRAdminForm f(nullptr, true);
  f.vInit();
  f.vSetFile(h);
  f.show();
  const struct {
    TDoubleEdit* field;
    const char* typed;
    double value;
    double applied;  // what the field shows once "Berechnen" applied it
  } typed[] = {{f.deCameraRadius, "0,7", 0.7, 0.7},
               {f.deDistortionDataScaleFactor, "2", 2, 1},
               {f.deDistortionDataRotAngle, "1,5", 1.5, 0},
               {f.dePhi1, "90", 90, 90},
               {f.deTheta2, "150", 150, 150},
               {f.deMaxPicWidth, "2000", 2000, 2000},
               {f.deZoomFactor, "3", 3, 3},
               {f.deDeltaTheta, "2,5", 2.5, 2.5},
               {f.deDeltaPhi, "7,5", 7.5, 7.5},
               {f.deIlluminanceSphereRadius, "2,25", 2.25, 2.25}};
  bool calculated = false;
  const auto expectTyped = [&](const char* when) {
    SCOPED_TRACE(when);
    for (const auto& e : typed)
      EXPECT_DOUBLE_EQ(e.field->Value(), calculated ? e.applied : e.value) << e.field->objectName().toStdString();
  };
  for (const auto& e : typed) qvtest::vTypeKeys(*e.field, e.typed);
  expectTyped("typed");
  const QString count = f.edCount->text();
  EXPECT_LT(count.toInt(), info.iImages);

  // The offset: written, and the zero point follows.
  const double x0 = f.deCenterX->Value();
  qvtest::vTypeKeys(*f.deOffsetPhi, "1,5");
  EXPECT_EQ(offsets(h), (std::pair<float, float>{0.f, 1.5f}));
  float zx = 0, zy = 0;
  ASSERT_EQ(t.ulGetZeroPoint(h, &zx, &zy), 0u);
  EXPECT_FLOAT_EQ(float(f.deCenterX->Value()), zx);
  EXPECT_FLOAT_EQ(float(f.deCenterY->Value()), zy);
  EXPECT_NE(f.deCenterX->Value(), x0);
  expectTyped("after the offset");
  EXPECT_EQ(f.edCount->text(), count);

  // "Berechnen" sends the radius, the scaling and the rotation, and shows the zero point the
  // moved pictures give.
  {
    vcl::TScriptedAnswers answers;
    answers.expectMessage("Berechnung abgeschlossen.");
    f.btRotateDistortionData->click();
  }
  calculated = true;
  float radius = 0;
  ASSERT_EQ(t.ulGetCameraRadius(h, &radius), 0u);
  EXPECT_FLOAT_EQ(radius, 0.7f);
  ASSERT_EQ(t.ulGetZeroPoint(h, &zx, &zy), 0u);
  EXPECT_FLOAT_EQ(float(f.deCenterX->Value()), zx);
  EXPECT_FLOAT_EQ(float(f.deCenterY->Value()), zy);
  expectTyped("after Berechnen");

  // A save detaches the page and hands it the same container again.
  f.vSetFile(0);
  f.vSetFile(h);
  expectTyped("after a save");
  EXPECT_EQ(f.edCount->text(), count);
  EXPECT_DOUBLE_EQ(f.deOffsetPhi->Value(), 1.5);

  // Another container shows what it holds.
  QVRHANDLE h2 = 0;
  ASSERT_EQ(t.ulCreateHandle(&h2), 0u);
  ASSERT_EQ(t.ulOpenFile(h2, path.c_str()), 0u);
  f.vSetFile(h2);
  EXPECT_DOUBLE_EQ(f.deCameraRadius->Value(), 0.5);
  EXPECT_DOUBLE_EQ(f.deDistortionDataScaleFactor->Value(), 1);
  EXPECT_DOUBLE_EQ(f.dePhi1->Value(), 0);
  EXPECT_DOUBLE_EQ(f.deDeltaTheta->Value(), 5);
  EXPECT_DOUBLE_EQ(f.deIlluminanceSphereRadius->Value(), 3);
  EXPECT_EQ(f.edCount->text().toInt(), info.iImages);
  f.vSetFile(0);
  t.ulDeleteHandle(&h2);
}

TEST_F(AdminPage, DistortionDataAndScalingAndTheFolderDialog) {
  TQVRAdminForm f(nullptr, true);
  f.vInit();
  f.vSetFile(h);
  {
    vcl::TScriptedAnswers answers;
    answers.expectSaveFile(dir + "/calib.pf");
    f.btSaveDistortionData->click();
    EXPECT_EQ(answers.rLastFileRequest().sFilter, "Picture Float (*.pf)|*.pf");
    EXPECT_EQ(answers.rLastFileRequest().sDefaultExt, "pf");
  }
  Rastr::TFloatPicture theta, phi;
  theta.readFile((dir + "/calib_theta.pf").c_str(), true);
  phi.readFile((dir + "/calib_phi.pf").c_str(), true);
  EXPECT_EQ(theta.getLines(), options().iLines);  // the camera picture's size
  EXPECT_EQ(phi.getColumns(), options().iColumns);
  EXPECT_FALSE(fs::exists(dir + "/calib.pf"));

  // Scaling by 2 changes the pictures the library saves next.
  {
    vcl::TScriptedAnswers answers;
    answers.expectMessage("Berechnung abgeschlossen.").expectSaveFile(dir + "/scaled.pf");
    f.deDistortionDataScaleFactor->SetValue(2);
    f.btRotateDistortionData->click();
    f.btSaveDistortionData->click();
  }
  Rastr::TFloatPicture scaled;
  scaled.readFile((dir + "/scaled_phi.pf").c_str(), true);
  EXPECT_NE(scaled[5][5], phi[5][5]);

  // Embedding: the folder dialog starts in the library's calibration folder; cancelled,
  // nothing happens.
  {
    vcl::TScriptedAnswers answers;
    answers.expectFileDialogCancel(vcl::EFileDialogKind::Folder);
    f.btEmbedExternalCalibData->click();
  }
  EXPECT_TRUE(f.cbCalibDataIntern->isChecked());

  // A folder without pictures fails; one with the saved pictures is taken.
  const std::string cal = dir + "/cal";
  fs::create_directories(cal);
  {
    vcl::TScriptedAnswers answers;
    answers.expectFolder(cal).expectMessage("Kalibrierdaten konnten nicht geladen werden");
    f.btEmbedExternalCalibData->click();
  }
  fs::copy_file(dir + "/scaled_phi.pf", cal + "/phi.pf");
  fs::copy_file(dir + "/scaled_theta.pf", cal + "/theta.pf");
  {
    vcl::TScriptedAnswers answers;
    answers.expectFolder(cal).expectMessage("Die Kalibrierdaten wurden erfolgreich eingebunden.");
    f.btEmbedExternalCalibData->click();
  }
  EXPECT_TRUE(f.cbCalibDataLoaded->isChecked());
  EXPECT_TRUE(f.cbCalibDataIntern->isChecked());
}

// The calibration values the page shows and writes (offsets, camera radius, the distortion
// pictures) go through a calculation the user did not change as they are: "Berechnen" with
// nothing typed changes nothing in the container; typed, it applies the scaling and the turn
// once, and the fields say so (1 and 0); a second click without a change applies nothing more
// (the fields kept 2 and 1.5, and each click scaled and turned the pictures again). The
// offsets typed come back as typed after a save and reopening.
TEST_F(AdminPage, CalibrationValuesGoThroughCalculationsTheUserDidNotChangeAsTheyAre) {
  TQVRAdminForm f(nullptr, true);
  f.vInit();
  f.vSetFile(h);
  f.show();
  const auto pictures = [&](const char* name) {
    vcl::TScriptedAnswers answers;
    answers.expectSaveFile(dir + "/" + name + ".pf");
    f.btSaveDistortionData->click();
    return readFile(dir + "/" + name + "_phi.pf") + readFile(dir + "/" + name + "_theta.pf");
  };
  const auto changed = [&] {
    uint8_t c = 2;
    EXPECT_EQ(t.ulGetChanged(h, &c), 0u);
    return int(c);
  };
  const auto calculate = [&] {
    vcl::TScriptedAnswers answers;
    answers.expectMessage("Berechnung abgeschlossen.");
    f.btRotateDistortionData->click();
  };
  const auto radius = [&] {
    float r = 0;
    EXPECT_EQ(t.ulGetCameraRadius(h, &r), 0u);
    return r;
  };
  const std::string before = pictures("before");
  ASSERT_EQ(t.ulSetChanged(h, 0), 0u);
  calculate();
  EXPECT_EQ(changed(), 0);
  EXPECT_EQ(pictures("untouched"), before);
  EXPECT_EQ(radius(), 0.5f);
  EXPECT_EQ(float(f.deCameraRadius->Value()), 0.5f);

  qvtest::vTypeKeys(*f.deCameraRadius, "0,7");
  qvtest::vTypeKeys(*f.deDistortionDataScaleFactor, "2");
  qvtest::vTypeKeys(*f.deDistortionDataRotAngle, "1,5");
  calculate();
  EXPECT_EQ(changed(), 1);
  EXPECT_EQ(radius(), 0.7f);
  const std::string once = pictures("once");
  EXPECT_NE(once, before);
  EXPECT_DOUBLE_EQ(f.deDistortionDataScaleFactor->Value(), 1);
  EXPECT_DOUBLE_EQ(f.deDistortionDataRotAngle->Value(), 0);
  EXPECT_EQ(float(f.deCameraRadius->Value()), 0.7f);

  ASSERT_EQ(t.ulSetChanged(h, 0), 0u);
  calculate();
  EXPECT_EQ(changed(), 0);
  EXPECT_EQ(pictures("twice"), once);
  EXPECT_EQ(radius(), 0.7f);

  // Offsets typed, saved and opened again: as typed.
  qvtest::vTypeKeys(*f.deOffsetPhi, "0,25");
  qvtest::vTypeKeys(*f.deOffsetTheta, "-0,1");
  const std::string saved = dir + "/calibrated.qvr";
  ASSERT_EQ(t.ulSaveFile(h, saved.c_str(), 1), 0u);
  f.vSetFile(0);
  t.ulDeleteHandle(&h);
  ASSERT_EQ(t.ulCreateHandle(&h), 0u);
  ASSERT_EQ(t.ulOpenFile(h, saved.c_str()), 0u);
  f.vSetFile(h);
  EXPECT_EQ(float(f.deOffsetPhi->Value()), 0.25f);
  EXPECT_EQ(float(f.deOffsetTheta->Value()), -0.1f);
  EXPECT_EQ(float(f.deCameraRadius->Value()), 0.7f);
  EXPECT_EQ(pictures("reopened"), once);
  ASSERT_EQ(t.ulSetChanged(h, 0), 0u);
  calculate();
  EXPECT_EQ(changed(), 0);
  EXPECT_EQ(offsets(h), (std::pair<float, float>{-0.1f, 0.25f}));
}

// The page's four pictures share one save dialog: each proposes its own name beside the
// container, not the picture the command before wrote (which a click on "Save" replaced).
TEST_F(AdminPage, EachPictureProposesItsOwnNameBesideTheContainer) {
  TQVRAdminForm f(nullptr, true);
  f.vInit();
  f.vSetFile(h);
  vcl::TScriptedAnswers answers;
  const struct {
    QPushButton* button;
    const char* proposed;
  } commands[] = {
      {f.btSaveDistortionData, "/lamp1_distortion.pf"},
      {f.btCalcLidProjection, "/lamp1_lid_projection.pf"},
      {f.btMergeCamPics, "/lamp1_merged.pf"},
      {f.btCalcIlluminanceSphere, "/lamp1_sphere_illuminance.pf"},
      {f.btSaveDistortionData, "/lamp1_distortion.pf"},
  };
  answers.expectSaveFile(dir + "/other/chosen.pf");  // a choice elsewhere, under another name
  fs::create_directories(dir + "/other");
  f.btSaveDistortionData->click();
  for (const auto& c : commands) {
    SCOPED_TRACE(c.proposed);
    answers.expectFileDialogCancel(vcl::EFileDialogKind::Save);
    c.button->click();
    EXPECT_EQ(answers.rLastFileRequest().sFileName, dir + c.proposed);
    EXPECT_EQ(answers.rLastFileRequest().sInitialDir, dir);
  }
  EXPECT_EQ(answers.uPending(), 0u);
}

TEST_F(AdminPage, MergeRangeFollowsTheEdits) {
  TQVRAdminForm f(nullptr, true);
  f.vInit();
  f.vSetFile(h);
  EXPECT_DOUBLE_EQ(f.dePhi1->Value(), 0);
  EXPECT_DOUBLE_EQ(f.dePhi2->Value(), 345);
  f.dePhi2->SetValue(100);
  EXPECT_EQ(f.edCount->text().toInt(), info.iImages / 24 * 7);  // phi 0..90
  f.dePhi1->SetValue(200);                                        // above phi 2: held there
  EXPECT_DOUBLE_EQ(f.dePhi1->Value(), 100);
  const double tMin = f.deTheta1->MinValue();  // the smallest image theta
  f.deTheta1->SetValue(tMin + 1);
  f.deTheta2->SetValue(tMin - 1);  // below theta 1 (held at the range): lifted to it
  EXPECT_DOUBLE_EQ(f.deTheta2->Value(), tMin + 1);
  f.deTheta1->SetValue(tMin);
  f.deTheta2->SetValue(tMin);
  EXPECT_EQ(f.edCount->text().toInt(), 0);  // phi 100 holds no image
  f.dePhi1->SetValue(90);
  EXPECT_EQ(f.edCount->text().toInt(), 1);
}

TEST_F(AdminPage, CalculationsWriteTheirFilesAndTheSphereRunCanBeAborted) {
  TQVRAdminForm f(nullptr, true);
  f.vInit();
  f.vSetFile(h);
  const std::string sphere = dir + "/sphere.pf";
  const std::string qvl = dir + "/sphere.qvl";
  // Aborted from the message loop during the run: nothing is written, the memo says so.
  {
    vcl::TScriptedAnswers answers;
    answers.expectSaveFile(sphere);
    QTimer::singleShot(0, f.btAbortCalcIlluminanceSphere, [&] {
      EXPECT_TRUE(f.btAbortCalcIlluminanceSphere->isEnabled());
      EXPECT_FALSE(f.btCalcIlluminanceSphere->isEnabled());
      f.btAbortCalcIlluminanceSphere->click();
    });
    f.btCalcIlluminanceSphere->click();
  }
  EXPECT_EQ(f.meSphereIllu->toPlainText(), "Nutzerabbruch");
  EXPECT_EQ(f.pbIlluminanceSphere->value(), 0);
  EXPECT_FALSE(fs::exists(sphere));
  EXPECT_FALSE(fs::exists(qvl));
  EXPECT_TRUE(f.btCalcIlluminanceSphere->isEnabled());
  EXPECT_FALSE(f.btAbortCalcIlluminanceSphere->isEnabled());

  // A full run: picture, LID file and the report.
  {
    vcl::TScriptedAnswers answers;
    answers.expectSaveFile(sphere);
    f.btCalcIlluminanceSphere->click();
  }
  EXPECT_TRUE(fs::exists(sphere));
  EXPECT_TRUE(fs::exists(qvl));
  EXPECT_EQ(f.pbIlluminanceSphere->value(), 100);
  EXPECT_TRUE(f.meSphereIllu->toPlainText().startsWith("Lichtstrom Photom.: ")) << f.meSphereIllu->toPlainText().toStdString();
  // The memo names both files the command wrote.
  EXPECT_TRUE(f.meSphereIllu->toPlainText().endsWith(
      QString::fromStdString("\nGeschrieben: '" + sphere + "' (Beleuchtungsstärke) und '" + qvl +
                             "' (Lichtstärkeverteilung)")))
      << f.meSphereIllu->toPlainText().toStdString();

  // LID projection and merged picture.
  {
    vcl::TScriptedAnswers answers;
    // The merged picture says where it went (it was written without a word).
    answers.expectSaveFile(dir + "/proj.pf")
        .expectSaveFile(dir + "/merged.pf")
        .expectMessage("Die Bilder sind zusammengesetzt in '" + dir + "/merged.pf'.");
    f.btCalcLidProjection->click();
    f.btMergeCamPics->click();
  }
  Rastr::TFloatPicture proj, merged;
  proj.readFile((dir + "/proj.pf").c_str(), true);
  merged.readFile((dir + "/merged.pf").c_str(), true);
  EXPECT_EQ(proj.getLines(), 901);
  EXPECT_EQ(std::max(merged.getLines(), merged.getColumns()), 1024);

  // Without a container the buttons do nothing (no dialog is asked for).
  f.vSetFile(0);
  vcl::TScriptedAnswers none;
  f.btCalcLidProjection->click();
  f.btCalcIlluminanceSphere->click();
  f.btSaveDistortionData->click();
  EXPECT_TRUE(none.vsRequests().empty());
}

TEST_F(AdminPage, AFailingRayRequestIsReportedAndWritesNothing) {
  TQVRAdminForm f(nullptr, true);
  f.vInit();
  f.vSetFile(h);
  fs::resize_file(path, 64);  // the records can no longer be read
  const std::string out = dir + "/proj.pf";
  {
    vcl::TScriptedAnswers answers;
    answers.expectSaveFile(out).expectMessage("Fehler bei der Berechnung aufgetreten.");
    f.btCalcLidProjection->click();
  }
  EXPECT_FALSE(fs::exists(out));
  {
    vcl::TScriptedAnswers answers;
    answers.expectSaveFile(dir + "/sphere.pf").expectMessage("Fehler beim Aufruf von ulGetRays(), Rückgabewert: ");
    f.btCalcIlluminanceSphere->click();
  }
  EXPECT_FALSE(fs::exists(dir + "/sphere.pf"));
  EXPECT_TRUE(f.meSphereIllu->toPlainText().isEmpty());
  EXPECT_TRUE(f.btCalcIlluminanceSphere->isEnabled());
}
