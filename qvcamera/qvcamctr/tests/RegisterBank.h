// A simulated camera register bank serving a camera-layer instance: words by address,
// scripted answers for the next reads of an address, failing addresses, and the log of
// every read and write. The driver is registered for the instance while the bank lives.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "CQVCameraRegisterInterface.h"
#include "TestEnvironment.h"
#include "qvutils_camera.h"
#include "qvutils_ini.h"

namespace qvcamtest {

class TRegisterBank {
 public:
  TRegisterBank() {
    qvutils::TCameraDriver driver;
    driver.readPhysicalRegister = &read;
    driver.writePhysicalRegister = &write;
    EXPECT_EQ(qvutils::ulCamera_RegisterDriver(instance(), driver), 0u);
    banks()[instance()] = this;
  }
  ~TRegisterBank() {
    banks().erase(instance());
    qvutils::ulCamera_UnregisterDriver(instance());
  }
  TRegisterBank(const TRegisterBank&) = delete;
  TRegisterBank& operator=(const TRegisterBank&) = delete;

  // The camera handle to give the register library.
  QVDATAHANDLE* instance() { return &mData; }

  std::map<uint32_t, uint32_t> words;
  std::map<uint32_t, std::deque<uint32_t>> answers;  // next reads of an address
  std::set<uint32_t> failing;                         // reads and writes fail here
  std::vector<std::pair<uint32_t, uint32_t>> writes;
  std::vector<uint32_t> reads;

 private:
  static std::map<QVDATAHANDLE*, TRegisterBank*>& banks() {
    static std::map<QVDATAHANDLE*, TRegisterBank*> all;
    return all;
  }
  static uint32_t read(QVDATAHANDLE* instance, uint32_t address, uint32_t* value) {
    TRegisterBank& b = *banks().at(instance);
    b.reads.push_back(address);
    if (b.failing.count(address)) return ulError_Set(0x9000000, "bank read failed");
    auto& queue = b.answers[address];
    if (!queue.empty()) {
      *value = queue.front();
      queue.pop_front();
    } else {
      *value = b.words[address];
    }
    return 0;
  }
  static uint32_t write(QVDATAHANDLE* instance, uint32_t address, uint32_t value) {
    TRegisterBank& b = *banks().at(instance);
    if (b.failing.count(address)) return ulError_Set(0x9000000, "bank write failed");
    b.writes.emplace_back(address, value);
    b.words[address] = value;
    return 0;
  }

  QVDATAHANDLE mData = nullptr;
};

// Empties the process's physical registers before and after a test.
struct TPhysicalRegistersReset {
  TPhysicalRegistersReset() { CQVCameraRegisterInterfaceBasic::pCameraRegisterVectorPhys.clear(); }
  ~TPhysicalRegistersReset() { CQVCameraRegisterInterfaceBasic::pCameraRegisterVectorPhys.clear(); }
};

inline std::string writeFile(const std::string& relative, const std::string& text) {
  const auto path = qvtest::testDir() / relative;
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
  return path.string();
}

inline std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

inline std::u16string w(const std::string& ascii) { return std::u16string(ascii.begin(), ascii.end()); }
inline std::string a(const char16_t* wide) {
  std::string s;
  for (; wide && *wide; ++wide) s += static_cast<char>(*wide);
  return s;
}

inline std::string errorText() {
  char text[1024] = {};
  ulError_GetMessageA(text, sizeof text, nullptr);
  return text;
}

// An ini handle on a text, deleted with the object.
struct TIniText {
  QVINIHANDLE h = nullptr;
  explicit TIniText(const std::string& text = "") {
    EXPECT_EQ(ulIniFile_CreateHandle(2, 0, &h), 0u);
    EXPECT_EQ(ulIniFile_ReadFileFromStringA(h, text.c_str()), 0u);
  }
  ~TIniText() { ulIniFile_DeleteHandle(&h); }
  std::string text() const {
    uint32_t needed = 0;
    ulIniFile_WriteToStringA(h, nullptr, 0, &needed);
    std::string s(needed, '\0');
    ulIniFile_WriteToStringA(h, s.data(), needed, nullptr);
    s.resize(needed ? needed - 1 : 0);
    return s;
  }
};

}  // namespace qvcamtest
