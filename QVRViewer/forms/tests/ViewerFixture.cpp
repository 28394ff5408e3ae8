/*
 * Builds the surroundings of a viewer test and offers helpers to drive the windows and inspect
 * containers. SetUp works in a fixed order: application, sample container, configuration naming
 * it, environment variable, then the global configuration read from that same file. makeForm and
 * vInRayGenerator build on this state, so they need a SetUp that was not skipped.
 */
#include "ViewerFixture.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTabWidget>
#include <QAction>
#include <filesystem>
#include <fstream>

#include "QVMemIniFile.h"
#include "QVRayFileRays.h"
#include "QVSpecFileLibrary.h"
#include "SampleData.h"
#include "TGyra530Config.h"
#include "TQVRViewerForm.h"
#include "TQVRayGeneratorForm.h"
#include "TestScreens.h"
#include "TScriptedAnswers.h"
#include "qvutils_ini.h"

namespace viewertest {

namespace {
// The result page loads the spectrometer-file library, which the program finds beside
// itself; the tests run from another folder.
class TSpectralLibraryFolder : public ::testing::Environment {
 public:
  // Google Test runs this once before the first test, so the folder is set before a result page is
  // made.
  void SetUp() override { qvspec::vSetLibraryFolder(QVSPECFILE_LIBRARY_DIR); }
};
::testing::Environment* const gSpectralLibraryFolder = ::testing::AddGlobalTestEnvironment(new TSpectralLibraryFolder);
}  // namespace

const std::vector<QRect>& vrViewerScreens() {
  static const std::vector<QRect> screens{QRect(0, 0, 1600, 900), QRect(1600, 0, 1280, 1024)};
  return screens;
}

bool bEnsureViewerApplication() {
  // The screens are chosen before the next line makes the application on them.
  const bool ours = qvtest::bUseTestScreens(vrViewerScreens());
  vcl::vEnsureTestApplication();
  return ours;
}

qvsample::TSampleOptions viewerSampleOptions() {
  qvsample::TSampleOptions o;
  // Tests that must tell two files apart override this grid, for example with 10 and 30 in
  // DamagedGeometry.
  o.dDeltaTheta = 15;
  o.dDeltaPhi = 45;
  o.dRaysPerLumen = 20;
  o.dDc = 15;
  o.dDg = 15;
  return o;
}

void ViewerTest::SetUp() {
  bOnViewerScreens = bEnsureViewerApplication();
  // The skip returns from this function only, so a derived SetUp has to check IsSkipped() before
  // it goes on.
  if (!std::filesystem::exists(DUMMY_TRACER)) GTEST_SKIP() << "the dummy ray tracer is not built";
  namespace fs = std::filesystem;
  folder = (qvtest::testDir() / "Viewer").string() + "/";
  fs::create_directories(folder);
  container = folder + qvsample::kSampleName;
  qvsample::writeSampleContainer(container, viewerSampleOptions());
  // The demo configuration with the tracer found by its full path.
  QVMemIniFile ini;
  ini.vReadFromIniFile(qvsample::writeDemoConfiguration(folder, container));
  ini.vWriteString("RayTracer/RayTracer0", "Library", DUMMY_TRACER);
  config = folder + "qvrviewer.ini";
  ini.vOverwriteFile(config);
  configEnv = std::make_unique<qvtest::ScopedEnv>("QV_CONFIG_FILE", config);
  // Pages made without the main window read the configuration the window would load.
  getGyraGlobalConfig().Init(config, true, true);
  qvrayfile::vInstallRayEntries();
}

// Ends the variable's scope; after a skipped SetUp the pointer is null and this does nothing.
void ViewerTest::TearDown() { configEnv.reset(); }

std::unique_ptr<TQVRViewerForm> ViewerTest::makeForm(bool expert) {
  std::vector<std::string> args{"QVRViewer"};
  if (expert) args.push_back("-x");
  auto form = std::make_unique<TQVRViewerForm>(nullptr, args);
  EXPECT_FALSE(form->bTerminateRequested());
  return form;
}

void ViewerTest::vInRayGenerator(vcl::TScriptedAnswers& answers,
                                 const std::function<void(TQVRayGeneratorForm&)>& act) {
  const std::string generatorConfig = folder + "RayGenerator.ini";
  // Written only when absent, so a second window in the same test finds the file as the first left
  // it.
  if (!std::filesystem::exists(generatorConfig))
    std::ofstream(generatorConfig, std::ios::binary) << "[GyraResultForm]\r\nTemplate=Template.ini\r\n";
  auto viewer = makeForm(true);
  viewer->sRayGeneratorConfigFile = generatorConfig;
  bool seen = false;
  // The handler is registered before the trigger, because the modal window runs inside trigger();
  // the locals captured by reference are still alive then.
  answers.expectModal<TQVRayGeneratorForm>([&](TQVRayGeneratorForm& window) {
    seen = true;
    act(window);
  });
  viewer->miOpenRayGenerator->trigger();
  EXPECT_TRUE(seen);
  EXPECT_EQ(answers.uPending(), 0u);
}

bool bTabShown(TQVRViewerForm& form, QWidget* page) {
  // A null page and one that is not in the tab control both give -1 and so count as not shown.
  const int i = page ? form.PageControl1->indexOf(page) : -1;
  return i >= 0 && form.PageControl1->isTabVisible(i);
}

bool bWaitFor(const std::function<bool()>& done, int ms) {
  QElapsedTimer timer;
  timer.start();
  while (!done() && timer.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  // Asks once more, so a condition met by the last events still counts; done() must bear repeated
  // calls.
  return done();
}

TOpenContainer::TOpenContainer(const std::string& path) {
  // Fills the function table, which the calls below go through. Only the result of opening is
  // kept, for the caller to check.
  ulQVRAYFILE_Init(&t, kQVRayFileInterfaceVersion);
  t.ulCreateHandle(&h);
  result = t.ulOpenFile(h, path.c_str());
}

TOpenContainer::~TOpenContainer() {
  if (h) t.ulDeleteHandle(&h);
}

std::string sHeaderString(TOpenContainer& c, const char* section, const char* key) {
  void* ini = nullptr;
  // The two bracketed texts let a failed test tell an unavailable header from an absent key.
  if (c.t.ulGetHeaderIni(c.h, &ini) != 0) return "<no header>";
  char buffer[1024] = {};
  ulIniFile_ReadStringA(ini, section, key, "<missing>", buffer, sizeof buffer, 0, nullptr);
  return buffer;
}

void vDamageGeometry(void* header, bool unknownTracer) {
  if (unknownTracer) {
    ulIniFile_WriteStringA(header, "RayTracer", "Number", "1");
    ulIniFile_WriteStringA(header, "RayTracer/RayTracer0", "Library", DUMMY_TRACER);
    // The only tracer counted is the dummy, whose Id is QVDummy, so this Id matches none and the
    // page selects -1.
    ulIniFile_WriteStringA(header, "Geometry/GeometryParam/RayTracer", "Id", "QVNowhere");
  } else {
    ulIniFile_DeleteEntryA(header, "ObjektivWechsel/Sample", "KameraRadius");
  }
}

}  // namespace viewertest
