// A demo folder per test: a small sample container, the demo configuration with the
// result templates, QV_CONFIG_FILE pointing at it.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "AccessLevel.h"
#include "SampleData.h"
#include "TLanguage.h"
#include "TScriptedAnswers.h"
#include "TestScreens.h"

namespace raysmithtest {

struct TDemo {
  std::string folder;     // with a trailing '/'
  std::string config;     // the configuration file
  std::string container;  // the sample, in MRU position 0
};

// Writes the demo into the test's folder (extra text is appended to the configuration).
TDemo makeDemo(const std::string& extraConfig = "");
// The options of the small sample container (16 images).
qvsample::TSampleOptions smallSample();
// A small sample container (16 images).
std::string writeContainer(const std::string& path);
std::string readFile(const std::string& path);

// The test application of the converter's tests, on a 1600 x 900 screen: the program's bar is
// as wide as the screen, and its status line names whole paths of the test's folders.
inline void vEnsureApplication() {
  (void)qvtest::bUseTestScreens({QRect(0, 0, 1600, 900)});  // a program whose app is made otherwise keeps it
  vcl::vEnsureTestApplication();
}

// A main-window test: the test application, German to start with; language and access
// level back to their defaults afterwards, whatever the test switched to.
class TMainFormTest : public ::testing::Test {
 protected:
  void SetUp() override {
    vEnsureApplication();
    TLanguage::setDeutsch();
  }
  void TearDown() override {
    TLanguage::setDeutsch();
    raysmith::vSetAccessLevel(0);
  }
};

}  // namespace raysmithtest
