// Every page of the viewer shows only the container it was handed: after another container
// (a good one, one with a damaged target geometry, or a file that fails to open) nothing the
// pages showed of the container before stays on them.
#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QWindow>
#include <cmath>
#include <filesystem>
#include <functional>
#include <fstream>
#include <map>

#include "FormCheck.h"
#include "SampleData.h"
#include "TDoubleEdit.h"
#include "TDataItemForm.h"
#include "TDoubleScanCenterAdjustForm.h"
#include "TGeometryParam.h"
#include "TGeometryParamForm.h"
#include "TGyraResultForm.h"
#include "TImageRayDataForm2.h"
#include "TPlane.h"
#include "TQVRAdminForm.h"
#include "TQVRDataContainerForm.h"
#include "TQVRGeometrieParamForm.h"
#include "TQVRViewerForm.h"
#include "TSanityCheckForm.h"
#include "TScriptedAnswers.h"
#include "ViewerFixture.h"

namespace viewertest {
namespace {

class Pages : public ViewerTest {
 protected:
  static constexpr uint32_t kItem = 2;  // the first data item of the sample's folder
  // A container with the measurement's results (the sanity check compares with its photometer
  // LID), on a grid, camera radius and photometer distance of its own.
  std::string sWrite(const char* name, double dTheta, double dPhi, double cameraRadius, double photoRadius) {
    const std::string path = folder + name;
    qvsample::TSampleOptions o = viewerSampleOptions();
    o.dDeltaTheta = dTheta;
    o.dDeltaPhi = dPhi;
    o.dKameraRadius = cameraRadius;
    o.dPhotoRadius = photoRadius;
    o.bResults = true;
    images[path] = qvsample::writeSampleContainer(path, o).iImages;
    return path;
  }
  // B's header changed as the damaged geometries are: a ray tracer no plug-in has, or a lens
  // without camera radius.
  void vDamage(const std::string& path, bool unknownTracer) {
    TOpenContainer file(path);
    ASSERT_EQ(file.result, 0u);
    void* header = nullptr;
    ASSERT_EQ(file.t.ulGetHeaderIni(file.h, &header), 0u);
    vDamageGeometry(header, unknownTracer);
    ASSERT_EQ(file.t.ulSaveFile(file.h, nullptr, 1), 0u);
  }

  static void vOpen(TQVRViewerForm& form, const std::string& path, const std::string& message = {}) {
    vcl::TScriptedAnswers answers;
    answers.expectOpenFile(path);
    if (!message.empty()) answers.expectMessage(message);
    form.miOpenFile->trigger();
    EXPECT_EQ(answers.uPending(), 0u);
  }

  // Runs or fills what every page shows of the open container.
  void vFill(TQVRViewerForm& form) {
    const std::string out = folder + "out/";
    std::filesystem::create_directories(out);
    {
      vcl::TScriptedAnswers answers;
      answers.expectSaveFile(out + "sphere.pf");
      form.pAdminForm->btCalcIlluminanceSphere->click();
      ASSERT_EQ(form.pAdminForm->pbIlluminanceSphere->value(), 100);
      ASSERT_FALSE(form.pAdminForm->meSphereIllu->toPlainText().isEmpty());
    }
    form.pImageRayForm->ScrollBar1->setValue(3);
    ASSERT_TRUE(form.pDataContainerForm->bSelectId(kItem));
    ASSERT_TRUE(form.pDataContainerForm->pItemForm()->bLoaded());
    {
      vcl::TScriptedAnswers answers;
      answers.expectSaveFile(out + "a_sanity_check.qvl");
      form.pSanityCheckForm->btCalc->click();
      ASSERT_TRUE(bWaitFor([&] { return !form.pSanityCheckForm->bIsRunning(); }));
      ASSERT_EQ(form.pSanityCheckForm->cgProgress->value(), 100);
      ASSERT_GT(form.pSanityCheckForm->Views[2].pPicture->getLines(), 0);
    }
    {
      vcl::TScriptedAnswers answers;
      answers.expectFolder(out).expectMessage("Die Berechnung ist beendet.");
      form.pDoubleScanForm->Button1->click();
      ASSERT_TRUE(bWaitFor([&] { return !form.pDoubleScanForm->bIsRunning(); }));
      ASSERT_EQ(form.pDoubleScanForm->Views[0].pPicture->getColumns(), 7200);
      ASSERT_EQ(form.pDoubleScanForm->pbProgress->value(), 100);
    }
    {
      vcl::TScriptedAnswers answers;
      answers.expectSaveFile(out + "lid.pf").expectMessage("Berechnung abgeschlossen.");
      form.btCalcLidImg->click();
      answers.expectMessage("Lvk-Berechnung beendet.");
      form.btCalcLid->click();
      ASSERT_TRUE(bWaitFor([&] { return !form.tmCalcLid->isActive(); }));
      ASSERT_EQ(form.ProgressBar1->value(), 100);
      ASSERT_EQ(form.pbCalcLid->value(), 100);
    }
  }

  // What the pages show is B's or nothing: no picture, result, progress or value of A.
  void vExpectOnly(TQVRViewerForm& form, const std::string& b, double cameraRadius) {
    EXPECT_STREQ(form.pResultForm->pcGetFilename(), b.c_str());
    TQVRAdminForm& admin = *form.pAdminForm;
    EXPECT_TRUE(admin.meSphereIllu->toPlainText().isEmpty()) << admin.meSphereIllu->toPlainText().toStdString();
    EXPECT_EQ(admin.pbIlluminanceSphere->value(), 0);
    EXPECT_DOUBLE_EQ(admin.deDeltaTheta->Value(), 10);
    EXPECT_DOUBLE_EQ(admin.deDeltaPhi->Value(), 30);
    EXPECT_DOUBLE_EQ(admin.deIlluminanceSphereRadius->Value(), 4);
    EXPECT_EQ(admin.edCount->text().toInt(), images[b]);
    EXPECT_EQ(admin.deCameraRadius->lineEdit()->text().toStdString(),
              cameraRadius > 0 ? admin.deCameraRadius->sFormat(cameraRadius).toStdString() : "")
        << "the lens's camera radius, none when it has none";
    EXPECT_EQ(form.pImageRayForm->edBildzahl->text().toInt(), images[b]);
    EXPECT_EQ(form.pImageRayForm->ScrollBar1->value(), 0);
    EXPECT_EQ(form.pDataContainerForm->pNodeOf(kItem), nullptr) << "B holds no data items";
    EXPECT_FALSE(form.pDataContainerForm->pItemForm()->bLoaded());
    EXPECT_DOUBLE_EQ(form.pGeometryForm->pGetEditor()->rGetGeometryParam().dGetCameraRadius(),
                     cameraRadius > 0 ? cameraRadius : TGeometryParam().dGetCameraRadius());
    TSanityCheckForm& sanity = *form.pSanityCheckForm;
    for (int i = 0; i < 3; ++i) EXPECT_EQ(sanity.Views[i].pPicture->getLines(), 0) << "sanity picture " << i;
    EXPECT_EQ(sanity.cgProgress->value(), 0);
    EXPECT_EQ(sanity.lbPhotoRadius->text().toStdString(), "4,0000 m");
    TDoubleScanCenterAdjustForm& scan = *form.pDoubleScanForm;
    for (int i = 0; i < 2; ++i) EXPECT_EQ(scan.Views[i].pPicture->getLines(), 0) << "double-scan picture " << i;
    // Nor the colour scale of A's pictures: each empty view shows the scale's own limits.
    for (qvr::TPageView* view : {&sanity.Views[0], &sanity.Views[1], &sanity.Views[2], &scan.Views[0], &scan.Views[1]}) {
      view->pShow->pGetPictureShowForm()->grab();  // drawn as the user sees it
      EXPECT_EQ(view->pShow->pGetPictureShowForm()->pGetPicture2Bitmap()->dGetMax(), 255.0);
    }
    EXPECT_EQ(scan.deAngle1->lineEdit()->text().toStdString(), "");
    EXPECT_EQ(scan.deAngle2->lineEdit()->text().toStdString(), "");
    EXPECT_EQ(scan.pbProgress->value(), 0);
    EXPECT_EQ(form.ProgressBar1->value(), 0);
    EXPECT_EQ(form.pbCalcLid->value(), 0);
    EXPECT_DOUBLE_EQ(form.deLvkDeltaTheta->Value(), 10);
  }

  std::map<std::string, int> images;
};

TEST_F(Pages, EveryPageShowsOnlyTheContainerItWasHanded) {
  const std::string a = sWrite("a.qvr", 15, 45, 0.5, 3);
  qvsample::addSampleItems(a);
  const std::string good = sWrite("b.qvr", 10, 30, 0.6, 4);
  const std::string tracer = sWrite("b_unknown_tracer.qvr", 10, 30, 0.6, 4);
  vDamage(tracer, true);
  const std::string radius = sWrite("b_no_radius.qvr", 10, 30, 0.6, 4);
  vDamage(radius, false);
  const struct {
    std::string b;
    const char* message;  // what the open says of it
    double cameraRadius;  // what its lens has (0: none)
  } cases[] = {
      {good, "", 0.6},
      {tracer, "Unbekannte Raytracing-DLL (Id=QVNowhere)", 0.6},
      {radius, "hat keinen Kameraradius", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.b);
    auto form = makeForm(true);
    form->show();
    vOpen(*form, a);
    vFill(*form);
    vOpen(*form, c.b, c.message);
    ASSERT_NE(form->hGetContainer(), 0u);
    vExpectOnly(*form, c.b, c.cameraRadius);
    const std::string name = std::filesystem::path(c.b).stem().string();
    for (QWidget* page : {static_cast<QWidget*>(form->pAdminForm), static_cast<QWidget*>(form->pSanityCheckForm),
                          static_cast<QWidget*>(form->pDoubleScanForm), form->TabSheet1}) {
      form->PageControl1->setCurrentWidget(page);
      QCoreApplication::processEvents();
      qvtest::vWritePicture(*form, "qvrviewer_after_a_" + name + "_" + page->objectName().toStdString());
    }
  }

  // A file that fails to open leaves no page showing; the container opened next shows only its own.
  auto form = makeForm(true);
  form->show();
  vOpen(*form, a);
  vFill(*form);
  const std::string text = folder + "text.qvr";
  std::ofstream(text) << "no container";
  vOpen(*form, text, "Fehler beim Lesen der QVR-Datei");
  EXPECT_EQ(form->hGetContainer(), 0u);
  for (QWidget* page : {form->TabSheet1, static_cast<QWidget*>(form->pResultForm), static_cast<QWidget*>(form->pAdminForm),
                        static_cast<QWidget*>(form->pImageRayForm), static_cast<QWidget*>(form->pDataContainerForm),
                        static_cast<QWidget*>(form->pGeometryForm), static_cast<QWidget*>(form->pSanityCheckForm),
                        static_cast<QWidget*>(form->pDoubleScanForm)})
    EXPECT_FALSE(bTabShown(*form, page)) << page->objectName().toStdString();
  vOpen(*form, good);
  vExpectOnly(*form, good, 0.6);
}


// After "Speichern unter" into another folder the double scan proposes the folder of the
// container as it is now named, as the sanity check works on it (it proposed the old one).
TEST_F(Pages, AfterSaveAsTheDoubleScanProposesTheNewContainersFolder) {
  auto form = makeForm(true);
  vOpen(*form, container);
  const std::string elsewhere = folder + "elsewhere";
  std::filesystem::create_directory(elsewhere);
  vcl::TScriptedAnswers answers;
  answers.expectSaveFile(elsewhere + "/copy.qvr");
  form->miSaveFileAs->trigger();
  ASSERT_EQ(form->windowTitle(), "QVR Viewer - copy.qvr");
  answers.expectFileDialogCancel(vcl::EFileDialogKind::Folder);
  form->pDoubleScanForm->Button1->click();
  EXPECT_EQ(answers.rLastFileRequest().sInitialDir, elsewhere);
}

// Every number field of the pages, typed into as a user does (out of its range, 0, 1e30, and
// letters) and finished by closing the window (its close box moves no focus): a number outside
// the range is held at its nearer end with a note naming the range and keeps the window open,
// one inside is taken, letters never go in. The offsets go into the container as shown.
TEST_F(Pages, EveryNumberFieldRefusesWhatItCannotHoldNamingItsRange) {
  auto form = makeForm(true);
  form->show();
  vOpen(*form, container);
  QVRAYFILE_FUNC t{};
  ASSERT_EQ(ulQVRAYFILE_Init(&t, kQVRayFileInterfaceVersion), 0u);
  TQVRAdminForm& admin = *form->pAdminForm;
  TDoubleScanCenterAdjustForm& scan = *form->pDoubleScanForm;
  const auto offset = [&](bool phi) {
    float theta = 0, p = 0;
    EXPECT_EQ(t.ulGetLensOffset(form->hGetContainer(), &theta, &p), 0u);
    return double(phi ? p : theta);
  };
  const struct {
    QWidget* page;
    TDoubleEdit* field;
    const char *lo, *hi;  // the range as the note names it
    std::function<double()> held;  // what the container holds of it (none: not the container's)
  } fields[] = {
      {&admin, admin.deOffsetPhi, "-360", "360", [&] { return offset(true); }},
      {&admin, admin.deOffsetTheta, "-360", "360", [&] { return offset(false); }},
      {&admin, admin.deCameraRadius, "0,001", "1000", {}},
      {&admin, admin.deDistortionDataScaleFactor, "0,01", "100", {}},
      {&admin, admin.deDistortionDataRotAngle, "-360", "360", {}},
      // The image records' phi and theta (the upper end first: the lower one is held below it).
      {&admin, admin.dePhi2, "0", "315", {}},
      {&admin, admin.dePhi1, "0", "315", {}},
      {&admin, admin.deTheta2, "97,5", "172,5", {}},
      {&admin, admin.deTheta1, "97,5", "172,5", {}},
      {&admin, admin.deMaxPicWidth, "100", "5000", {}},
      {&admin, admin.deZoomFactor, "1", "10", {}},
      {&admin, admin.deDeltaTheta, "0,1", "180", {}},
      {&admin, admin.deDeltaPhi, "0,1", "360", {}},
      {&admin, admin.deIlluminanceSphereRadius, "0,001", "1000", {}},
      {&scan, scan.deOffsetPhi, "-360", "360", {}},
      {&scan, scan.deOffsetTheta, "-360", "360", {}},
      {form->TabSheet1, form->deSmoothPhiWidth, "1", "99", {}},
      {form->TabSheet1, form->deSmoothThetaWidth, "1", "99", {}},
      {form->TabSheet1, form->deDc, "0,1", "360", {}},
      {form->TabSheet1, form->deDg, "0,1", "180", {}},
      {form->TabSheet1, form->deRx, "-360", "360", {}},
      {form->TabSheet1, form->deRy, "-360", "360", {}},
      {form->TabSheet1, form->deRz, "-360", "360", {}},
      {form->TabSheet1, form->deLvkDeltaTheta, "0,1", "180", {}},
      {form->TabSheet1, form->deLvkDeltaPhi, "0,1", "360", {}},
      {form->TabSheet1, form->deLvkTheta1, "0", "180", {}},
      {form->TabSheet1, form->deLvkTheta2, "0", "180", {}},
      {form->TabSheet1, form->deLvkPhi1, "-360", "360", {}},
      {form->TabSheet1, form->deLvkPhi2, "-360", "360", {}},
      {form->TabSheet1, form->deLidSmoothWPhi, "1", "99", {}},
      {form->TabSheet1, form->deLidSmoothWTheta, "1", "99", {}},
      {form->TabSheet1, form->deLidRotX, "-360", "360", {}},
      {form->TabSheet1, form->deLidRotY, "-360", "360", {}},
      {form->TabSheet1, form->deLidRotZ, "-360", "360", {}},
      {form->TabSheet1, form->deLidTX, "-1000000", "1000000", {}},
      {form->TabSheet1, form->deLidTY, "-1000000", "1000000", {}},
      {form->TabSheet1, form->deLidTZ, "-1000000", "1000000", {}},
      {form->TabSheet1, form->edNFRadius, "0,001", "1000", {}},
  };
  for (const auto& f : fields) {
    TDoubleEdit& e = *f.field;
    const std::string name = f.page->objectName().toStdString() + " field " + std::to_string(&f - fields);
    form->PageControl1->setCurrentWidget(f.page);
    QCoreApplication::processEvents();
    for (const char* typed : {"-1", "0", "1e30", "nan", "abc"}) {
      SCOPED_TRACE(name + " <- " + typed);
      const QString before = e.lineEdit()->text();
      // What goes in: a whole-number field takes no "e", no field takes letters.
      QString in;
      for (QChar c : QString(typed))
        if (c.isDigit() || c == '-' || (c == 'e' && !e.IntegerMode() && !in.isEmpty() && in.back().isDigit())) in += c;
      const double v = in.toDouble();
      const bool oddOnly = e.objectName() == "deSmoothPhiWidth" || e.objectName() == "deSmoothThetaWidth";
      const bool inside = v >= e.MinValue() && v <= e.MaxValue() && (!oddOnly || std::lround(v) % 2 == 1);
      vcl::TScriptedAnswers answers;  // nothing is asked, nothing fails
      if (in.isEmpty()) {
        qvtest::vTypeKeys(e, typed, Qt::Key_Tab);
        EXPECT_EQ(e.lineEdit()->text(), before) << "letters went in";
      } else if (inside) {
        qvtest::vTypeKeys(e, typed, Qt::Key_Tab);
        EXPECT_EQ(e.lineEdit()->text(), in);
        EXPECT_EQ(e.sNote(), "");
      } else {
        qvtest::vTypeKeys(e, typed, 0);
        form->windowHandle()->close();
        EXPECT_TRUE(form->isVisible()) << "closed on a value the user had not seen";
        const bool low = v < e.MinValue();
        EXPECT_EQ(e.sNote().toStdString(), in.toStdString() + " liegt nicht im Bereich " + f.lo + " bis " + f.hi +
                                               ".\nDer Wert ist jetzt " + (low ? f.lo : f.hi) + ".");
        EXPECT_EQ(e.lineEdit()->text().toStdString(), low ? f.lo : f.hi);
      }
      if (f.held) EXPECT_EQ(e.sFormat(f.held()), e.lineEdit()->text()) << "shown is not what the container holds";
      EXPECT_EQ(answers.uPending(), 0u);
      for (const std::string& r : answers.vsRequests()) ADD_FAILURE() << "asked: " << r;
    }
  }
  // The container changed: leaving it asks.
  vcl::TScriptedAnswers answers;
  answers.expectMessage("wurde geändert", vcl::IDNO);
  form->close();
}

}  // namespace
}  // namespace viewertest
