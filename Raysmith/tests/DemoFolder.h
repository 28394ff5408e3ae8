// The run command's demo written into the test's own folder, with its configuration as the
// program's (the tests that meet the demo as a user does).
#pragma once

#include <filesystem>
#include <memory>

#include "QvTestSupport.h"
#include "SampleData.h"
#include "TGyra530Config.h"
#include "TLanguage.h"
#include "TScriptedAnswers.h"
#include "TestEnvironment.h"

namespace demotest {

struct TDemoFolder {
  // Writes the demo below the test's folder and makes its configuration the program's (German).
  void vWriteDemo() {
    vcl::vEnsureTestApplication();
    TLanguage::setDeutsch();
    folder = qvtest::testDir() / "demo";
    qvsample::writeDemo(folder.string());
    config = std::make_unique<qvtest::ScopedEnv>("QV_CONFIG_FILE", (folder / qvsample::kDemoConfigName).string());
    getGyraGlobalConfig().Init((folder / qvsample::kDemoConfigName).string());
  }
  std::string sample() const { return (folder / qvsample::kSampleName).string(); }

  std::filesystem::path folder;
  std::unique_ptr<qvtest::ScopedEnv> config;
};

}  // namespace demotest
