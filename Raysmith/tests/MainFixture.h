// A demo folder per test: a small sample container, the demo configuration with the
// result templates, QV_CONFIG_FILE pointing at it.
#pragma once

#include <string>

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

}  // namespace raysmithtest
