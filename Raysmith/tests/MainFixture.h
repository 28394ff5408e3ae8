// A demo folder per test: a small sample container, the demo configuration with the
// result templates, QV_CONFIG_FILE pointing at it.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "AccessLevel.h"
#include "TLanguage.h"
#include "TScriptedAnswers.h"

namespace raysmithtest {

struct TDemo {
  std::string folder;     // with a trailing '/'
  std::string config;     // the configuration file
  std::string container;  // the sample, in MRU position 0
};

// Writes the demo into the test's folder (extra text is appended to the configuration).
TDemo makeDemo(const std::string& extraConfig = "");
// A small sample container (16 images).
std::string writeContainer(const std::string& path);
std::string readFile(const std::string& path);

// A main-window test: the test application, German to start with; language and access
// level back to their defaults afterwards, whatever the test switched to.
class TMainFormTest : public ::testing::Test {
 protected:
  void SetUp() override {
    vcl::vEnsureTestApplication();
    TLanguage::setDeutsch();
  }
  void TearDown() override {
    TLanguage::setDeutsch();
    raysmith::vSetAccessLevel(0);
  }
};

}  // namespace raysmithtest
