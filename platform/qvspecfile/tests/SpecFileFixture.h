// A loaded spectrometer-file library with one handle (English texts) and a folder of its own.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "QVSpecFileAPI.h"
#include "QVSpecFileLibrary.h"
#include "TestEnvironment.h"

class QVSpecFileLib : public ::testing::Test {
 protected:
  void SetUp() override {
    qvspec::vSetLibraryFolder(QVSPECFILE_LIBRARY_DIR);
    std::string err;
    lib = qvspec::pvLoadLibrary(qvspec::kLibraryName, &err);
    ASSERT_NE(lib, nullptr) << err;
    auto init = reinterpret_cast<QVSPEC_INIT_FN>(qvspec::pvGetSymbol(lib, qvspec::kInitName));
    ASSERT_NE(init, nullptr);
    ASSERT_EQ(init(&t, sizeof t), 0u);
    ASSERT_EQ(t.CreateHandle(&h), 0u);
    ASSERT_EQ(t.SetLanguage(h, "ENU"), 0u);
    dir = qvtest::testDir();
  }
  void TearDown() override {
    if (h) t.DeleteHandle(&h);
    qvspec::vFreeLibrary(lib);
  }
  std::string write(const std::string& name, const std::string& text) {
    auto p = dir / name;
    std::ofstream(p, std::ios::binary) << text;
    return p.string();
  }
  std::string lastError() {
    char buf[1024];
    t.GetLastErrorText(buf, sizeof buf);
    t.ClearLastError();
    return buf;
  }
  // Reads the selected measurement as (wavelengths, values).
  std::pair<std::vector<double>, std::vector<double>> data() {
    uint32_t n = 0;
    EXPECT_EQ(t.GetMeasurementDataLength(h, &n), 0u);
    std::vector<double> w(n), v(n);
    if (n) {
      EXPECT_EQ(t.GetMeasurementData(h, w.data(), v.data(), n, 0), 0u);
    }
    return {w, v};
  }
  void* lib = nullptr;
  QVSPECFILE_FUNC t{};
  QVSPEC_HANDLE h = nullptr;
  std::filesystem::path dir;
};
