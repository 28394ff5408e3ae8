// A world per viewer test: a small sample container, the viewer's configuration naming
// the result template and the dummy ray tracer, QV_CONFIG_FILE pointing at it (for the
// test's scope), and the main window made on it.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QRect>

#include "QVRayFile.h"
#include "SampleData.h"
#include "TestEnvironment.h"

class QWidget;
class TQVRViewerForm;
class TQVRayGeneratorForm;
namespace vcl {
class TScriptedAnswers;
}

namespace viewertest {

class ViewerTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // The main window as the program makes it (arguments after the program's name).
  std::unique_ptr<TQVRViewerForm> makeForm(bool expert);
  // Opens the ray generator window from the menu of a new main window, on its own configuration
  // ("RayGenerator.ini" in the test's folder), and lets `act` work it (the window is shown
  // modally; `answers` answers what it asks). Checks it was shown and every answer was used.
  void vInRayGenerator(vcl::TScriptedAnswers& answers, const std::function<void(TQVRayGeneratorForm&)>& act);

  std::string folder;     // with a trailing '/'
  std::string config;     // qvrviewer.ini
  std::string container;  // the sample
  std::unique_ptr<qvtest::ScopedEnv> configEnv;
  bool bOnViewerScreens = false;  // the application stands on vrViewerScreens()
};

// The viewer tests' sample: a coarse scan with few rays (quick to open and to calculate on).
qvsample::TSampleOptions viewerSampleOptions();

// The screens every viewer test stands on: a 1600 x 900 screen (the primary) and a 1280 x 1024
// screen to its right.
const std::vector<QRect>& vrViewerScreens();
// The test application on those screens (false: it was made on others before).
bool bEnsureViewerApplication();

// Whether a docked page's tab shows.
bool bTabShown(TQVRViewerForm& form, QWidget* page);
// Processes events until done() or the time is up; returns done().
bool bWaitFor(const std::function<bool()>& done, int ms = 20000);
// A container-library table and a handle on a file (released at the end of the scope).
struct TOpenContainer {
  explicit TOpenContainer(const std::string& path);
  ~TOpenContainer();
  QVRAYFILE_FUNC t{};
  QVRHANDLE h = 0;
  uint32_t result = 0;
};
std::string sHeaderString(TOpenContainer& c, const char* section, const char* key);
// Damages the geometry a container's header records (the caller saves it): with unknownTracer
// as a program with other plug-ins saved it, its tracers and a geometry of one not here;
// otherwise the sample's lens loses its camera radius.
void vDamageGeometry(void* header, bool unknownTracer);

}  // namespace viewertest
