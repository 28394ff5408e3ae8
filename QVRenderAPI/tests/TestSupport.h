// Fixture of the plug-in host tests: a private folder with a fresh product
// configuration, German language, and helpers to read back what was written.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "QVMemIniFile.h"
#include "TGyra530Config.h"
#include "TLanguage.h"
#include "qvexception.h"

namespace testsupport {

// Code of the plug-in host's parameter errors.
constexpr uint32_t kPluginError = 0x5100000;

inline std::string replaceAll(std::string s, const std::string& from, const std::string& to) {
  for (size_t pos = 0; (pos = s.find(from, pos)) != std::string::npos; pos += to.size()) s.replace(pos, from.size(), to);
  return s;
}

class PluginHostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    static int counter = 0;
    dir = std::filesystem::temp_directory_path() /
          ("qvplugin_" + std::to_string(::getpid()) + "_" + std::to_string(++counter));
    std::filesystem::create_directories(dir);
    TLanguage::setDeutsch();
    vSetConfig("");
  }
  void TearDown() override {
    TLanguage::setDeutsch();
    qv::deleteError();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  // Replaces the product configuration by this text.
  void vSetConfig(const std::string& text) {
    configPath = (dir / "Raysmith.ini").string();
    std::ofstream(configPath, std::ios::binary) << text;
    getGyraGlobalConfig().Init(configPath);
  }
  // The configuration file as it is on disk now.
  QVMemIniFile configOnDisk() const {
    QVMemIniFile ini;
    ini.vReadFromIniFile(configPath);
    return ini;
  }
  std::string path(const std::string& name) const { return (dir / name).string(); }

  std::filesystem::path dir;
  std::string configPath;
};

// Runs f, expects a qv::Error with this code and text, and returns it.
inline qv::Error expectError(const std::function<void()>& f, uint32_t code, const std::string& text) {
  try {
    f();
  } catch (const qv::Error& e) {
    EXPECT_EQ(e.code(), code) << e.fullText();
    EXPECT_EQ(e.text(), text);
    qv::deleteError();
    return e;
  }
  ADD_FAILURE() << "no error raised, expected: " << text;
  return {};
}

}  // namespace testsupport
