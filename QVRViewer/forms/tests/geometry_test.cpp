// The target-geometry page on a container's header: the camera radius of the current
// lens, the geometry with the configuration's tracers written back, and each container
// showing and saving only the geometry it records itself (in the main window and in the ray
// generator window).
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTest>
#include <filesystem>
#include <fstream>

#include "FormCheck.h"
#include "QVMemIniFile.h"
#include "TGeometryParamForm.h"
#include "TQVRGeometrieParamForm.h"
#include "TQVRViewerForm.h"
#include "TQVRayGeneratorForm.h"
#include "TScriptedAnswers.h"
#include "TStringGrid.h"
#include "ViewerFixture.h"
#include "QvTestSupport.h"
#include "qvexception.h"
#include "qvutils_ini.h"

namespace viewertest {
namespace {

using Geometry = ViewerTest;

TEST_F(Geometry, TheCameraRadiusOfTheCurrentLensMustBePositive) {
  const struct {
    const char* name;
    const char* current;      // nullptr: keep the sample's
    const char* section;      // where KameraRadius is written (nullptr: nothing written)
    const char* radius;       // nullptr: the key is deleted from the sample's lens
    double expected;          // 0: "Datei fehlerhaft"
  } cases[] = {
      {"the sample's lens", nullptr, nullptr, "", 0.5},
      {"radius 0", nullptr, "lens", "0", 0},
      {"radius negative", nullptr, "lens", "-2", 0},
      {"radius missing", nullptr, nullptr, nullptr, 0},
      {"no current lens: section ObjektivWechsel/", "", "ObjektivWechsel/", "0.7", 0.7},
      {"no current lens and no radius there", "", nullptr, "", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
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
    TQVRGeometrieParamForm page(nullptr, false, true);
    page.vInit();
    ASSERT_NE(page.pGetEditor(), nullptr);
    const double before = page.pGetEditor()->rGetGeometryParam().dGetCameraRadius();
    if (c.expected > 0) {
      page.vSetFile(file.h);
      EXPECT_DOUBLE_EQ(page.pGetEditor()->rGetGeometryParam().dGetCameraRadius(), c.expected);
    } else {
      qvtest::expectError([&] { page.vSetFile(file.h); }, 0x5100000, "Datei fehlerhaft");
      // The editor keeps what it showed.
      EXPECT_DOUBLE_EQ(page.pGetEditor()->rGetGeometryParam().dGetCameraRadius(), before);
    }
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
  EXPECT_NE(sShown(editor).find("|Rot-X=-1,234560e+02"), std::string::npos) << sShown(editor);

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
  EXPECT_NE(sShown(editor).find("|Rot-X=-1,234560e+02"), std::string::npos) << sShown(editor);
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
  const std::string generatorConfig = folder + "RayGenerator.ini";
  std::ofstream(generatorConfig, std::ios::binary) << "[GyraResultForm]\r\nTemplate=Template.ini\r\n";
  auto viewer = makeForm(true);
  viewer->sRayGeneratorConfigFile = generatorConfig;
  vcl::TScriptedAnswers answers;
  bool seen = false;
  answers.expectModal<TQVRayGeneratorForm>([&](TQVRayGeneratorForm& window) {
    seen = true;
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
    EXPECT_NE(sShown(editor).find("|Rot-X=-1,234560e+02"), std::string::npos) << sShown(editor);
    window.reject();
  });
  viewer->miOpenRayGenerator->trigger();
  EXPECT_TRUE(seen);
  EXPECT_EQ(answers.uPending(), 0u);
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

}  // namespace
}  // namespace viewertest
