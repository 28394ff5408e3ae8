// Every shared library and plug-in of the build loads on its own: each in a fresh process,
// with every symbol bound at once, so no library loaded before it can lend it a symbol.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "TestEnvironment.h"

namespace fs = std::filesystem;

namespace {

std::string readAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Runs the checker on the library in a process of its own: its exit code, the loader's
// reason in why.
int loadAlone(const fs::path& library, std::string& why) {
  const fs::path err = qvtest::testDir() / "why.txt";
  const std::string cmd = std::string("\"") + LOADALONE_TOOL + "\" \"" + library.string() + "\" 2> \"" + err.string() + "\"";
  const int status = std::system(cmd.c_str());
  why = readAll(err);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The libraries the build makes (one path a line), and every other one found in bin/.
std::vector<fs::path> libraries() {
  std::set<fs::path> found;
  std::ifstream list(LOADALONE_LIST);
  for (std::string line; std::getline(list, line);)
    if (!line.empty()) found.insert(line);
  for (const auto& e : fs::directory_iterator(LOADALONE_BIN))
    if (e.is_regular_file() && e.path().extension() == ".so") found.insert(e.path());
  return {found.begin(), found.end()};
}

TEST(LoadAlone, EverySharedLibraryAndPlugInLoadsOnItsOwn) {
  // Forms and plug-ins that start Qt when they load need no screen.
  qvtest::ScopedEnv offscreen("QT_QPA_PLATFORM", "offscreen");
  const std::vector<fs::path> all = libraries();
  ASSERT_FALSE(all.empty());
#ifdef LOADALONE_EVERY_COMPONENT
  // The system's own libraries are among them, so a list that misses some passes nothing.
  std::set<std::string> names;
  for (const fs::path& p : all) names.insert(p.filename().string());
  for (const char* name : {"libqvexception.so", "libqvfileuse.so", "libqvutils.so", "libvcl.so", "libqvwidgets.so",
                           "libSapClassBasic.so", "libclserialhub.so", "libqvcamctr.so", "libqvinterface.so",
                           "libFramecam.so", "libQVHorseshoeViewAx.so", "libQVRayTracerCube.so",
                           "libQVRayTracerSphere.so", "libQVLvkFilterPlaneProjDLL.so"})
    EXPECT_TRUE(names.count(name)) << name << " is not among the libraries the build makes";
#endif
  for (const fs::path& library : all) {
    SCOPED_TRACE(library.string());
    ASSERT_TRUE(fs::exists(library));
    std::string why;
    EXPECT_EQ(loadAlone(library, why), 0) << why;
  }
}

TEST(LoadAlone, ALibraryThatLeavesASymbolOpenIsCaught) {
  std::string why;
  EXPECT_EQ(loadAlone(LOADALONE_BROKEN, why), 1);
  EXPECT_NE(why.find("loadalone_defined_nowhere"), std::string::npos) << why;
  EXPECT_EQ(loadAlone(qvtest::testDir() / "none.so", why), 1);
}

}  // namespace
