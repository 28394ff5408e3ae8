// The target-geometry page on a container's header: the camera radius of the current
// lens, the geometry with the configuration's tracers written back, and each container
// showing and saving only the geometry it records itself (in the main window and in the ray
// generator window).
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <vector>

#include "FormCheck.h"
#include "QVMemIniFile.h"
#include "QvTestSupport.h"
#include "SampleData.h"
#include "TDoubleEdit.h"
#include "TDoubleScanCenterAdjustForm.h"
#include "TGenerateRaysForm.h"
#include "TGeometryParamForm.h"
#include "TGyraResultForm.h"
#include "TImageRayDataForm2.h"
#include "TLanguage.h"
#include "TQVRAdminForm.h"
#include "TQVRDataContainerForm.h"
#include "TQVRGeometrieParamForm.h"
#include "TQVRViewerForm.h"
#include "TQVRayGeneratorForm.h"
#include "TSanityCheckForm.h"
#include "TScriptedAnswers.h"
#include "TStringGrid.h"
#include "VclForms.h"
#include "ViewerFixture.h"
#include "qvexception.h"
#include "qvutils_ini.h"

namespace viewertest {
namespace {

using Geometry = ViewerTest;

// The camera radius of the current lens, read anew for each container: a lens without a
// positive one is reported naming the file and what is wrong, and the page keeps nothing of the
// container before (whose 0.5 m stayed with the tracers when the read failed).
TEST_F(Geometry, TheCameraRadiusOfTheCurrentLensMustBePositive) {
  const struct {
    const char* name;
    const char* current;  // nullptr: keep the sample's
    const char* section;  // where KameraRadius is written (nullptr: nothing written)
    const char* radius;   // nullptr: the key is deleted from the sample's lens
    double expected;      // 0: the read fails with what is wrong
    const char* de;       // %1$s the lens, %2$s its section
    const char* en;
  } cases[] = {
      {"the sample's lens", nullptr, nullptr, "", 0.7, "", ""},
      {"radius 0", nullptr, "lens", "0", 0,
       "der Kameraradius '0' des Objektivs '%1$s' ist nicht größer als 0 (Schlüssel KameraRadius in der Sektion [%2$s])",
       "the camera radius '0' of the lens '%1$s' is not greater than 0 (key KameraRadius in the section [%2$s])"},
      {"radius negative", nullptr, "lens", "-2", 0,
       "der Kameraradius '-2' des Objektivs '%1$s' ist nicht größer als 0 (Schlüssel KameraRadius in der Sektion [%2$s])",
       "the camera radius '-2' of the lens '%1$s' is not greater than 0 (key KameraRadius in the section [%2$s])"},
      {"radius missing", nullptr, nullptr, nullptr, 0,
       "das Objektiv '%1$s' hat keinen Kameraradius (Schlüssel KameraRadius in der Sektion [%2$s])",
       "the lens '%1$s' has no camera radius (key KameraRadius in the section [%2$s])"},
      {"no current lens: section ObjektivWechsel/", "", "ObjektivWechsel/", "0.7", 0.7, "", ""},
      {"no current lens and no radius there", "", nullptr, "", 0,
       "das Objektiv '%1$s' hat keinen Kameraradius (Schlüssel KameraRadius in der Sektion [%2$s])",
       "the lens '%1$s' has no camera radius (key KameraRadius in the section [%2$s])"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The container before: the sample, whose lens has 0.5 m.
    TOpenContainer before(container);
    ASSERT_EQ(before.result, 0u);
    TOpenContainer file(container);
    ASSERT_EQ(file.result, 0u);
    void* header = nullptr;
    ASSERT_EQ(file.t.ulGetHeaderIni(file.h, &header), 0u);
    char lens[80] = {};
    ulIniFile_ReadStringA(header, "ObjektivWechsel", "Current", "", lens, sizeof lens, 0, nullptr);
    const std::string lensSection = std::string("ObjektivWechsel/") + lens;
    if (c.current) ulIniFile_WriteStringA(header, "ObjektivWechsel", "Current", c.current);
    if (!c.radius) ulIniFile_DeleteEntryA(header, lensSection.c_str(), "KameraRadius");
    if (c.section && c.radius)
      ulIniFile_WriteStringA(header, std::string(c.section) == "lens" ? lensSection.c_str() : c.section,
                             "KameraRadius", c.radius);
    if (c.expected > 0 && !c.section) ulIniFile_WriteStringA(header, lensSection.c_str(), "KameraRadius", "0.7");
    const std::string readLens = c.current ? c.current : lens;
    TQVRGeometrieParamForm page(nullptr, false, true);
    page.vInit();
    ASSERT_NE(page.pGetEditor(), nullptr);
    TGeometryParam& shown = page.pGetEditor()->rGetGeometryParam();
    for (const bool english : {false, true}) {
      SCOPED_TRACE(english ? "English" : "German");
      english ? TLanguage::setEnglisch() : TLanguage::setDeutsch();
      page.vSetFile(before.h);
      ASSERT_DOUBLE_EQ(shown.dGetCameraRadius(), 0.5);
      ASSERT_DOUBLE_EQ(shown.pGetRayTracerList()->dGetCameraRadius(), 0.5);
      if (c.expected > 0) {
        page.vSetFile(file.h);
      } else {
        const std::string reason = qv::format(english ? c.en : c.de, readLens.c_str(), ("ObjektivWechsel/" + readLens).c_str());
        qvtest::expectError([&] { page.vSetFile(file.h); }, 0x5100000,
                            qv::format(english ? "The target geometry of the file '%s' is damaged:\n- %s"
                                               : "Die Zielgeometrie der Datei '%s' ist fehlerhaft:\n- %s",
                                       container.c_str(), reason.c_str()));
      }
      // Its own radius, or the tracers' default (1 m) when it has none: never the 0.5 m before.
      const double radius = c.expected > 0 ? c.expected : 1.0;
      EXPECT_DOUBLE_EQ(shown.dGetCameraRadius(), radius);
      EXPECT_DOUBLE_EQ(shown.pGetRayTracerList()->dGetCameraRadius(), radius);
    }
    TLanguage::setDeutsch();
  }
}

TEST_F(Geometry, WritingReplacesTheHeadersTracersWithTheConfigurations) {
  TOpenContainer file(container);
  ASSERT_EQ(file.result, 0u);
  void* header = nullptr;
  ASSERT_EQ(file.t.ulGetHeaderIni(file.h, &header), 0u);
  // An older list in the header: its extra entries go.
  ulIniFile_WriteStringA(header, "RayTracer", "Number", "2");
  ulIniFile_WriteStringA(header, "RayTracer/RayTracer1", "Library", "old.so");
  TQVRGeometrieParamForm page(nullptr, false, true);
  page.vInit();
  page.vSetFile(file.h);
  // The sample records no geometry: the user chooses the configuration's tracer.
  page.pGetEditor()->coRayTracer->setCurrentIndex(0);
  page.vWriteGeometry();
  EXPECT_EQ(sHeaderString(file, "RayTracer", "Number"), "1");
  EXPECT_EQ(sHeaderString(file, "RayTracer/RayTracer0", "Library"), DUMMY_TRACER);
  EXPECT_EQ(sHeaderString(file, "RayTracer/RayTracer1", "Library"), "<missing>");
  EXPECT_EQ(sHeaderString(file, "Geometry/GeometryParam/RayTracer", "Id"), "QVDummy");

  // A page with the container's tracers reads them from the header and copies nothing.
  TQVRGeometrieParamForm fromContainer(nullptr, true, true);
  fromContainer.vInit();
  fromContainer.vSetFile(file.h);
  ulIniFile_WriteStringA(header, "RayTracer/RayTracer0", "Extra", "kept");
  fromContainer.vWriteGeometry();
  EXPECT_EQ(sHeaderString(file, "RayTracer/RayTracer0", "Extra"), "kept");
  EXPECT_EQ(fromContainer.pGetEditor()->rGetGeometryParam().iGetSelectedRayTracer(), 0);
}

// What a container records of its target geometry, written by hand as the header text holds
// it: the cuboid turned by -123.456° about x, rejected rays kept; only the keys an older
// program wrote (the page's own writer would add every parameter of the plug-in).
const std::string kCuboidGeometry =
    "[Geometry/GeometryParam]\r\nSaveIgnoredRays=1\r\n\r\n"
    "[Geometry/GeometryParam/RayTracer]\r\nId=QVCuboid\r\n\r\n"
    "[Geometry/GeometryParam/RayTracer/Param]\r\nfRotX=-123.456\r\n\r\n";

class OwnGeometry : public ViewerTest {
 protected:
  void SetUp() override {
    ViewerTest::SetUp();
    if (IsSkipped()) return;
    if (!std::filesystem::exists(CUBE_TRACER)) GTEST_SKIP() << "the cuboid ray tracer is not built";
    // The viewer's configuration offers the pass-through and the cuboid tracer.
    QVMemIniFile ini(config);
    ini.vWriteInteger("RayTracer", "Number", 2);
    ini.vWriteString("RayTracer/RayTracer1", "Library", CUBE_TRACER);
    ini.vOverwriteFile(config);
    getGyraGlobalConfig().Init(config, true, true);
    // "with.qvr" records the cuboid (and, as the viewer saves it, the tracers it was chosen
    // with); "without.qvr" is the sample as measured, with no geometry.
    with = folder + "with.qvr";
    without = folder + "without.qvr";
    std::filesystem::copy_file(container, with);
    std::filesystem::copy_file(container, without);
    {
      TOpenContainer file(with);
      ASSERT_EQ(file.result, 0u);
      void* header = nullptr;
      ASSERT_EQ(file.t.ulGetHeaderIni(file.h, &header), 0u);
      ulIniFile_WriteStringA(header, "RayTracer", "Number", "2");
      ulIniFile_WriteStringA(header, "RayTracer/RayTracer0", "Library", DUMMY_TRACER);
      ulIniFile_WriteStringA(header, "RayTracer/RayTracer1", "Library", CUBE_TRACER);
      ulIniFile_WriteStringA(header, "Geometry/GeometryParam", "SaveIgnoredRays", "1");
      ulIniFile_WriteStringA(header, "Geometry/GeometryParam/RayTracer", "Id", "QVCuboid");
      ulIniFile_WriteStringA(header, "Geometry/GeometryParam/RayTracer/Param", "fRotX", "-123.456");
      ASSERT_EQ(file.t.ulSaveFile(file.h, nullptr, 1), 0u);
    }
    ASSERT_EQ(iCount(qvtest::fileBytes(with), kCuboidGeometry), 1) << "the header holds the geometry as written";
    ASSERT_EQ(iCount(qvtest::fileBytes(without), "[Geometry/"), 0);
  }

  static int iCount(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
  }

  // What the editor shows of the chosen geometry: the tracer box's text, the check box and
  // the parameter rows ("name=value").
  static std::string sShown(TGeometryParamForm& editor) {
    std::string shown = editor.coRayTracer->currentText().toStdString() + "|" +
                        (editor.cbSaveIgnoredRays->isChecked() ? "kept" : "dropped") + "|" +
                        editor.edVersion->text().toStdString() + "|" +
                        editor.memoDescription->toPlainText().toStdString();
    for (int r = 1; r < editor.sgParameter->iRowCount(); ++r)
      if (!editor.sgParameter->sGetCell(0, r).empty())
        shown += "|" + editor.sgParameter->sGetCell(0, r) + "=" + editor.sgParameter->sGetCell(1, r);
    return shown;
  }

  std::string with, without;
};

// Main window: the container without a geometry, opened after the cuboid's, shows none and
// "Speichern unter ..." writes none (neither geometry nor tracers); the cuboid's container,
// opened after it, shows its own cuboid, and "Speichern" of the untouched geometry keeps the
// header's geometry sections byte for byte.
TEST_F(OwnGeometry, TheViewerShowsAndSavesOnlyTheOpenFilesGeometry) {
  auto form = makeForm(true);
  TGeometryParamForm& editor = *form->pGeometryForm->pGetEditor();
  const auto open = [&](const std::string& path) {
    vcl::TScriptedAnswers answers;  // nothing was changed: no question
    answers.expectOpenFile(path);
    form->miOpenFile->trigger();
    EXPECT_EQ(answers.uPending(), 0u);
    form->PageControl1->setCurrentWidget(form->pGeometryForm);
  };
  open(with);
  EXPECT_EQ(editor.coRayTracer->currentIndex(), 1);
  EXPECT_TRUE(editor.cbSaveIgnoredRays->isChecked());
  EXPECT_NE(sShown(editor).find("|Rot-X=-123,456°"), std::string::npos) << sShown(editor);
  // Lengths in the unit the cuboid's settings dialog shows them in (its default mm), with it
  // (the table showed "Breite=1,000000e-02" where the dialog says 10 mm).
  for (const char* row : {"|Breite=10 mm", "|Tiefe=20 mm", "|Höhe=30 mm", "|Tx=0 mm", "|Vx=0|"})
    EXPECT_NE(sShown(editor).find(row), std::string::npos) << row << " in " << sShown(editor);

  open(without);
  EXPECT_EQ(editor.coRayTracer->count(), 2) << "the configuration's tracers stay to choose from";
  EXPECT_EQ(editor.coRayTracer->currentIndex(), -1);
  EXPECT_EQ(sShown(editor), "|dropped||") << "no tracer, no parameters";
  EXPECT_FALSE(form->pGeometryForm->bIsChanged());
  qvtest::vCheckForm(*form, "qvrviewer_geometry_none");

  const std::string copy = folder + "copy.qvr";
  {
    vcl::TScriptedAnswers answers;
    answers.expectSaveFile(copy);
    form->miSaveFileAs->trigger();
    EXPECT_EQ(answers.uPending(), 0u);
  }
  const std::string saved = qvtest::fileBytes(copy);
  ASSERT_FALSE(saved.empty());
  EXPECT_EQ(iCount(saved, "[Geometry/"), 0);
  EXPECT_EQ(iCount(saved, "QVCuboid"), 0);
  EXPECT_EQ(iCount(saved, "-123.456"), 0);
  EXPECT_EQ(iCount(saved, "[RayTracer"), 0) << "no tracers for a geometry it does not have";

  // The other order: the cuboid's own geometry after a container without one.
  open(without);
  open(with);
  EXPECT_EQ(editor.coRayTracer->currentIndex(), 1);
  EXPECT_TRUE(editor.cbSaveIgnoredRays->isChecked());
  EXPECT_NE(sShown(editor).find("|Rot-X=-123,456°"), std::string::npos) << sShown(editor);
  {
    vcl::TScriptedAnswers answers;
    form->miSaveFile->trigger();
  }
  EXPECT_EQ(iCount(qvtest::fileBytes(with), kCuboidGeometry), 1) << "the geometry sections as the file had them";
  EXPECT_EQ(iCount(qvtest::fileBytes(with), "[Geometry/"), 3);
}

// Ray generator window: after the cuboid's container, one without a geometry shows none (nor
// the tracers the first recorded); after it, the cuboid's shows its own again.
TEST_F(OwnGeometry, TheRayGeneratorWindowShowsOnlyTheOpenFilesGeometry) {
  vcl::TScriptedAnswers answers;
  vInRayGenerator(answers, [&](TQVRayGeneratorForm& window) {
    auto* page = static_cast<TQVRGeometrieParamForm*>(window.pGeometryForm);
    TGeometryParamForm& editor = *page->pGetEditor();
    const auto open = [&](const std::string& path) {
      answers.expectOpenFile(path);
      window.miOpenFile->trigger();
      ASSERT_NE(window.hGetFile(), 0u);
      window.PageControl1->setCurrentWidget(page);
    };
    open(with);
    open(without);
    EXPECT_EQ(editor.coRayTracer->count(), 0) << "the container records no tracer";
    EXPECT_EQ(sShown(editor), "|dropped||") << "no tracer, no parameters";
    qvtest::vCheckForm(window, "qvraygenerator_geometry_none");
    open(with);
    EXPECT_EQ(editor.coRayTracer->count(), 2);
    EXPECT_EQ(editor.coRayTracer->currentIndex(), 1);
    EXPECT_TRUE(editor.cbSaveIgnoredRays->isChecked());
    EXPECT_NE(sShown(editor).find("|Rot-X=-123,456°"), std::string::npos) << sShown(editor);
    window.reject();
  });
}

// A container that records no ray tracer leaves the page's choice empty: it says why (it was an
// empty box without a word), in the screen's language; one that records a tracer offers it.
TEST_F(Geometry, AnEmptyRayTracerChoiceSaysTheContainerRecordsNone) {
  qvtest::vInEachLanguage([&](const std::string& language) {
    TOpenContainer file(container);
    ASSERT_EQ(file.result, 0u);
    void* header = nullptr;
    ASSERT_EQ(file.t.ulGetHeaderIni(file.h, &header), 0u);
    ulIniFile_DeleteSectionA(header, "RayTracer", 1);
    TQVRGeometrieParamForm page(nullptr, true, false);
    page.vInit();
    page.vSetFile(file.h);
    QComboBox& choice = *page.pGetEditor()->coRayTracer;
    EXPECT_EQ(choice.count(), 0);
    EXPECT_EQ(choice.placeholderText().toStdString(),
              language == "de" ? "Der Container nennt keinen Raytracer" : "The container records no ray tracer");
    page.resize(700, 500);
    qvtest::vCheckForm(page, "qvrviewer_geometry_no_raytracer_" + language);

    ulIniFile_WriteStringA(header, "RayTracer", "Number", "1");
    ulIniFile_WriteStringA(header, "RayTracer/RayTracer0", "Library", DUMMY_TRACER);
    page.vSetFile(file.h);
    EXPECT_EQ(choice.count(), 1);
    EXPECT_FALSE(choice.itemText(0).isEmpty()) << "offered, none chosen: the container records no geometry";
  });
}


// Containers whose target geometry cannot be read in full, each with a grid of its own (theta
// 10°, phi 30°) and the measurement's results (the photometer LID the sanity check compares
// with): one names a ray tracer no plug-in has, one's lens has no camera radius.
class DamagedGeometry : public ViewerTest {
 protected:
  struct TDamage {
    const char* name;
    bool bUnknownTracer;  // else: the lens without camera radius, no geometry recorded
    const char* de;
    const char* en;
  };
  static const std::vector<TDamage>& damages() {
    static const std::vector<TDamage> list{
        {"unknown_tracer.qvr", true, "Unbekannte Raytracing-DLL (Id=QVNowhere)", "Unknown Raytracing DLL (Id=QVNowhere)"},
        {"no_radius.qvr", false, "das Objektiv 'Sample' hat keinen Kameraradius (Schlüssel KameraRadius in der Sektion [ObjektivWechsel/Sample])",
         "the lens 'Sample' has no camera radius (key KameraRadius in the section [ObjektivWechsel/Sample])"},
    };
    return list;
  }
  std::string sDamaged(const TDamage& d) {
    const std::string path = folder + d.name;
    qvsample::TSampleOptions o = viewerSampleOptions();
    o.dDeltaTheta = 10;
    o.dDeltaPhi = 30;
    o.bResults = true;
    qvsample::writeSampleContainer(path, o);
    TOpenContainer file(path);
    EXPECT_EQ(file.result, 0u);
    void* header = nullptr;
    EXPECT_EQ(file.t.ulGetHeaderIni(file.h, &header), 0u);
    vDamageGeometry(header, d.bUnknownTracer);
    EXPECT_EQ(file.t.ulSaveFile(file.h, nullptr, 1), 0u);
    return path;
  }
  // Opens path through the menu: its message (what is wrong with the geometry) is the last request.
  static std::string sOpenDamaged(TQVRViewerForm& form, const std::string& path, const std::string& reason) {
    vcl::TScriptedAnswers answers;
    answers.expectOpenFile(path).expectMessage(reason);
    form.miOpenFile->trigger();
    EXPECT_EQ(answers.uPending(), 0u);
    return answers.vsRequests().empty() ? std::string() : answers.vsRequests().back();
  }
};

// Main window: the file before (the sample) had the user's near-field settings on the LID tab.
// The damaged container's message names the file and what is wrong; every page takes it: the
// LID tab shows its own settings and grid, the sanity check and the double scan calculate on it,
// and a ray tracer chosen on the geometry page is saved into its header.
TEST_F(DamagedGeometry, EveryPageOfTheViewerTakesTheContainerAndAChosenGeometryIsSaved) {
  for (const TDamage& d : damages()) {
    SCOPED_TRACE(d.name);
    const std::string path = sDamaged(d);
    const std::string name = std::filesystem::path(path).stem().string();
    qvtest::vInEachLanguage([&](const std::string& language) {
      auto form = makeForm(true);
      form->vOpenFile(container);
      ASSERT_NE(form->hGetContainer(), 0u);
      form->cbNearField->click();
      form->edNFRadius->SetValue(2.5);
      ASSERT_TRUE(form->cbNearField->isChecked());
      const std::string shown = sOpenDamaged(*form, path, language == "de" ? d.de : d.en);
      qvtest::vExpectMessageNamesFileInScreenLanguage(shown, "'" + path + "'");
      EXPECT_EQ(form->windowTitle().toStdString(), "QVR Viewer - " + name + ".qvr");
      EXPECT_FALSE(form->cbNearField->isChecked());
      EXPECT_DOUBLE_EQ(form->edNFRadius->Value(), 1);
      EXPECT_DOUBLE_EQ(form->deLvkDeltaPhi->Value(), 30);
      EXPECT_DOUBLE_EQ(form->deLvkDeltaTheta->Value(), 10);
      for (QWidget* page : {form->TabSheet1, static_cast<QWidget*>(form->pResultForm), static_cast<QWidget*>(form->pAdminForm),
                            static_cast<QWidget*>(form->pImageRayForm), static_cast<QWidget*>(form->pDataContainerForm),
                            static_cast<QWidget*>(form->pGeometryForm), static_cast<QWidget*>(form->pSanityCheckForm),
                            static_cast<QWidget*>(form->pDoubleScanForm)})
        EXPECT_TRUE(bTabShown(*form, page)) << page->objectName().toStdString();
      // The geometry page shows what the file records: no tracer (the one named is not here), or
      // the camera radius the tracers take by default (not the 0.5 m of the file before).
      const TGeometryParam& g = form->pGeometryForm->pGetEditor()->rGetGeometryParam();
      EXPECT_EQ(g.iGetSelectedRayTracer(), -1);
      EXPECT_DOUBLE_EQ(g.dGetCameraRadius(), d.bUnknownTracer ? 0.5 : 1.0);
      form->PageControl1->setCurrentWidget(form->pGeometryForm);
      form->show();
      QCoreApplication::processEvents();
      qvtest::vWritePicture(*form, "qvrviewer_geometry_" + name + "_" + language);
    });

    auto form = makeForm(true);
    form->vOpenFile(container);
    sOpenDamaged(*form, path, d.de);
    {
      vcl::TScriptedAnswers answers;
      const std::string qvl = folder + name + "_sanity_check.qvl";
      answers.expectSaveFile(qvl);
      form->pSanityCheckForm->btCalc->click();
      EXPECT_EQ(answers.rLastFileRequest().sFileName, qvl);
      ASSERT_TRUE(bWaitFor([&] { return !form->pSanityCheckForm->bIsRunning(); }));
      EXPECT_TRUE(std::filesystem::exists(qvl));
    }
    {
      const std::string out = folder + name + "_double_scan";
      std::filesystem::create_directories(out);
      vcl::TScriptedAnswers answers;
      answers.expectFolder(out).expectMessage("");
      form->pDoubleScanForm->Button1->click();
      ASSERT_TRUE(bWaitFor([&] { return !form->pDoubleScanForm->bIsRunning(); }));
      EXPECT_TRUE(std::filesystem::exists(out + "/1.txt"));
    }
    // The user chooses the pass-through tracer and saves: the header records it.
    form->PageControl1->setCurrentWidget(form->pGeometryForm);
    QComboBox* tracers = form->pGeometryForm->pGetEditor()->coRayTracer;
    tracers->setFocus();
    QTest::keyClick(tracers, Qt::Key_Down);
    ASSERT_EQ(tracers->currentIndex(), 0);
    {
      vcl::TScriptedAnswers answers;
      // The lens still has no camera radius: read again after the save, it is told again.
      if (!d.bUnknownTracer) answers.expectMessage(d.de);
      form->miSaveFile->trigger();
      EXPECT_EQ(answers.uPending(), 0u);
    }
    const std::string bytes = qvtest::fileBytes(path);
    EXPECT_NE(bytes.find("[Geometry/GeometryParam/RayTracer]\r\nId=QVDummy\r\n"), std::string::npos);
    EXPECT_EQ(bytes.find("QVNowhere"), std::string::npos);
    EXPECT_EQ(form->pGeometryForm->pGetEditor()->coRayTracer->currentIndex(), 0) << "read back from the file";
  }
}

// A chosen geometry that cannot be written stops the save with the reason: nothing is saved and
// the choice stays (it used to be dropped without a word while the rest was saved).
TEST_F(DamagedGeometry, AGeometryThatCannotBeWrittenStopsTheSaveWithItsReason) {
  auto form = makeForm(true);
  const std::string path = sDamaged(damages().front());
  sOpenDamaged(*form, path, damages().front().de);
  const std::string before = qvtest::fileBytes(path);
  // The tracers the configuration names are gone when the user saves.
  TGeometryParamForm& editor = *form->pGeometryForm->pGetEditor();
  editor.coRayTracer->setFocus();
  QTest::keyClick(editor.coRayTracer, Qt::Key_Down);
  ASSERT_TRUE(form->pGeometryForm->bIsChanged());
  editor.rGetGeometryParam().vSelectNoRayTracer();
  qvtest::vInEachLanguage([&](const std::string& language) {
    vcl::TScriptedAnswers answers;
    answers.expectMessage(language == "de" ? "es ist kein Raytracer gewählt" : "no ray tracer is chosen");
    form->miSaveFile->trigger();
    ASSERT_EQ(answers.vsRequests().size(), 1u);
    qvtest::vExpectMessageNamesFileInScreenLanguage(answers.vsRequests().back(), "'" + path + "'");
  });
  EXPECT_EQ(qvtest::fileBytes(path), before);
  EXPECT_TRUE(form->pGeometryForm->bIsChanged());
  EXPECT_TRUE(form->miSaveFile->isEnabled());
  EXPECT_TRUE(bTabShown(*form, form->pSanityCheckForm));
  EXPECT_NE(form->pImageRayForm->hGetFile(), 0u) << "the pages keep the container";
}

// Ray generator window: the damaged container after the sample is reported naming file and
// reason; every page takes it, and the geometry page shows its own geometry, not the sample's.
TEST_F(DamagedGeometry, EveryPageOfTheRayGeneratorWindowTakesTheContainer) {
  for (const TDamage& d : damages()) {
    SCOPED_TRACE(d.name);
    const std::string path = sDamaged(d);
    qvtest::vInEachLanguage([&](const std::string& language) {
      vcl::TScriptedAnswers answers;
      vInRayGenerator(answers, [&](TQVRayGeneratorForm& window) {
        answers.expectOpenFile(container);
        window.miOpenFile->trigger();
        ASSERT_NE(window.hGetFile(), 0u);
        answers.expectOpenFile(path).expectMessage(language == "de" ? d.de : d.en);
        window.miOpenFile->trigger();
        ASSERT_NE(window.hGetFile(), 0u);
        qvtest::vExpectMessageNamesFileInScreenLanguage(answers.vsRequests().back(), "'" + path + "'");
        for (QWidget* page : {static_cast<QWidget*>(window.pGenerateRaysForm), static_cast<QWidget*>(window.pImageRayForm),
                              static_cast<QWidget*>(window.pDataContainerForm), window.pGeometryForm})
          EXPECT_TRUE(vcl::bIsDockedVisible(*page)) << page->objectName().toStdString();
        EXPECT_EQ(window.pImageRayForm->hGetFile(), window.hGetFile());
        auto* page = static_cast<TQVRGeometrieParamForm*>(window.pGeometryForm);
        TGeometryParam& g = page->pGetEditor()->rGetGeometryParam();
        EXPECT_EQ(g.iGetSelectedRayTracer(), -1);
        EXPECT_EQ(page->pGetEditor()->coRayTracer->count(), d.bUnknownTracer ? 1 : 0) << "the tracers it records";
        EXPECT_DOUBLE_EQ(g.dGetCameraRadius(), d.bUnknownTracer ? 0.5 : 1.0);
        window.reject();
      });
    });
  }
}

}  // namespace
}  // namespace viewertest
