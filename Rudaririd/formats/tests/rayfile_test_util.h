// Small helpers shared by the ray-file tests: a private temporary folder, file bytes,
// error capture and a builder for expected byte layouts written out field by field.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "TRay.h"
#include "qvexception.h"

namespace rftest {

namespace fs = std::filesystem;

// A ray whose start point is shifted by base, with amplitude a.
inline TRay ray(float a, float base = 0) { return TRay{base + 1, base + 2, base + 3, 0.5f, 0.25f, 0.75f, a}; }

struct TempDir {
  fs::path dir;
  TempDir() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir = fs::temp_directory_path() /
          ("rayfile_" + std::to_string(::getpid()) + "_" + info->test_suite_name() + "_" + info->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  ~TempDir() { fs::remove_all(dir); }
  std::string file(const char* name) const { return (dir / name).string(); }
};

inline std::vector<uint8_t> bytesOf(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

inline void writeBytes(const std::string& path, const std::vector<uint8_t>& b) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

struct Caught {
  uint32_t code = 0;
  std::string text;
};

inline Caught caught(const std::function<void()>& f) {
  Caught c;
  try {
    f();
  } catch (const qv::Error& e) {
    c.code = e.code();
    c.text = e.text();
  }
  qv::deleteError();
  return c;
}

// Expected bytes, little-endian, built field by field as a table lists them.
struct Bytes {
  std::vector<uint8_t> b;
  Bytes& hex(std::initializer_list<int> v) {
    for (int x : v) b.push_back(static_cast<uint8_t>(x));
    return *this;
  }
  Bytes& u32(uint32_t v) { return hex({int(v & 0xFF), int((v >> 8) & 0xFF), int((v >> 16) & 0xFF), int(v >> 24)}); }
  Bytes& i32(int32_t v) { return u32(static_cast<uint32_t>(v)); }
  Bytes& f32(float v) {
    uint32_t u;
    std::memcpy(&u, &v, 4);
    return u32(u);
  }
  Bytes& text(const std::string& s, size_t width, uint8_t fill = 0) {
    for (size_t i = 0; i < width; ++i) b.push_back(i < s.size() ? static_cast<uint8_t>(s[i]) : fill);
    return *this;
  }
  Bytes& zeros(size_t n) {
    b.insert(b.end(), n, 0);
    return *this;
  }
  Bytes& ray(float x, float y, float z, float dx, float dy, float dz, float a) {
    return f32(x).f32(y).f32(z).f32(dx).f32(dy).f32(dz).f32(a);
  }
  size_t size() const { return b.size(); }
};

inline float f32At(const std::vector<uint8_t>& b, size_t at) {
  float v;
  std::memcpy(&v, b.data() + at, 4);
  return v;
}
inline int32_t i32At(const std::vector<uint8_t>& b, size_t at) {
  int32_t v;
  std::memcpy(&v, b.data() + at, 4);
  return v;
}

}  // namespace rftest
