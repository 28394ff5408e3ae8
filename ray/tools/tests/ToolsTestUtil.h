// Helpers shared by the ray-tool tests.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "TLanguage.h"
#include "TRayFile.h"
#include "qvexception.h"

namespace tools_test {

// Code and text of the qv::Error that f raises (code 0 when none); clears the pending error.
struct TRaised {
  uint32_t code = 0;
  std::string text;
};
template <typename F>
TRaised raised(F&& f) {
  TRaised r;
  try {
    f();
  } catch (const qv::Error& e) {
    r.code = e.code();
    r.text = e.text();
  } catch (...) {
    r.code = 1;
  }
  qv::deleteError();
  return r;
}

// The screen's language for one test: the texts the calculations raise follow it.
struct TScreenLanguage {
  explicit TScreenLanguage(bool english) { english ? TLanguage::setEnglisch() : TLanguage::setDeutsch(); }
  ~TScreenLanguage() { TLanguage::setDeutsch(); }
  TScreenLanguage(const TScreenLanguage&) = delete;
  TScreenLanguage& operator=(const TScreenLanguage&) = delete;
};

inline TRayFile::TRayWavelength ray(float x, float y, float z, float dx, float dy, float dz, float a, float nm = 555) {
  TRayFile::TRayWavelength r;
  r.x = x;
  r.y = y;
  r.z = z;
  r.dx = dx;
  r.dy = dy;
  r.dz = dz;
  r.amplitude = a;
  r.wavelength = nm;
  return r;
}

// A fresh folder below the system's temporary folder, removed by the destructor.
struct TTempDir {
  std::string path;
  explicit TTempDir(const std::string& name) {
    path = (std::filesystem::temp_directory_path() / ("raytools_" + name + "_" + std::to_string(::getpid()))).string();
    std::filesystem::remove_all(path);
    std::filesystem::create_directories(path);
  }
  ~TTempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
  std::string operator/(const std::string& name) const { return path + "/" + name; }
};

}  // namespace tools_test
