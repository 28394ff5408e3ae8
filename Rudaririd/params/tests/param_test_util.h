// Shared fixture pieces: a temporary product configuration, a temporary folder,
// the language, and a recorder of the messages the parameters show.
#pragma once

#include "QvTestSupport.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "TGyra530Config.h"
#include "TLanguage.h"
#include "TParamUi.h"
#include "qvexception.h"

namespace paramtest {

// Code of the parameter errors.
constexpr uint32_t kBad = 0x5100000;

struct RecordingUi : TParamUi {
  std::vector<std::string> messages;
  int waitCursors = 0, arrowCursors = 0;
  void vShowMessage(const std::string& caption, const std::string& text) override {
    messages.push_back(caption + "|" + text);
  }
  void vSetWaitCursor(bool wait) override { (wait ? waitCursors : arrowCursors)++; }
};

class ParamTest : public ::testing::Test {
 protected:
  void SetUp() override {
    static int counter = 0;
    dir = std::filesystem::temp_directory_path() /
          ("rayparams_" + std::to_string(::getpid()) + "_" + std::to_string(counter++));
    std::filesystem::create_directories(dir);
    getGyraGlobalConfig().Init((dir / "Raysmith.ini").string());
    TLanguage::setEnglisch();
    TParamUi::vInstall(&ui);
    qv::deleteError();
  }
  void TearDown() override {
    TParamUi::vInstall(nullptr);
    std::filesystem::remove_all(dir);
  }
  std::string write(const std::string& name, const std::string& text) {
    auto p = dir / name;
    std::ofstream(p, std::ios::binary) << text;
    return p.string();
  }
  std::filesystem::path dir;
  RecordingUi ui;
};

using qvtest::expectError;

}  // namespace paramtest
