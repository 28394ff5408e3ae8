// A camera instance with the register mirror property, whose connector also answers
// register exchanges like a camera head would: scripted, recorded, or failing.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "CBasisCGC.h"
#include "CHWRegisterExchange.h"
#include "TPropertyTable.h"
#include "qvutils_data.h"
#include "qvutils_error.h"
#include "qvutils_ini.h"

namespace hwregtest {

using Bytes = std::vector<uint8_t>;

inline std::string errorText() {
  char t[1024] = {};
  ulError_GetMessageA(t, sizeof t, nullptr);
  std::string s(t);
  return s.substr(0, s.find('\n'));
}

class Connector : public framecam::CBasisCGC, public framecam::CHWRegisterExchange {
 public:
  using CBasisCGC::CBasisCGC;
  using CBasisCGC::ulDeclare;

  uint32_t ulExchangeMessage(const uint8_t* request, uint32_t requestLength, uint8_t* reply, uint32_t* replyLength,
                             uint32_t capacity) override {
    requests.emplace_back(request, request + requestLength);
    if (fail) return ulError_Register2(0x7000000, "head", 1, u"No reply from the head");
    Bytes answer = reply_ ? reply_(requests.back()) : requests.back();  // an echo by default
    if (answer.size() > capacity) return ulError_Register2(0x7000000, "head", 2, u"Reply too long");
    std::copy(answer.begin(), answer.end(), reply);
    *replyLength = static_cast<uint32_t>(answer.size());
    return 0;
  }

  std::vector<Bytes> requests;
  std::function<Bytes(const Bytes&)> reply_;
  bool fail = false;
};

// The instance's container with "DX4_REGISTER" (50 unsigned 32-bit values).
struct Instance {
  QVDATAHANDLE h = nullptr;
  std::unique_ptr<Connector> connector;
  Instance() {
    ulData_CreateHandle(&h);
    connector = std::make_unique<Connector>(&h);
    static const framecam::TPropertyTable table{
        {"DX4_REGISTER", kPropertyU32, 50, 0, "Direkte Kameraregister", "Direct camera register"}};
    connector->ulDeclare(table.pData());
  }
  ~Instance() {
    connector.reset();
    ulData_DeleteHandle(&h);
  }
  uint32_t* regs() { return connector->ulpGetProperty("DX4_REGISTER"); }
};

// An empty ini filled from text.
struct Ini {
  QVINIHANDLE h = nullptr;
  explicit Ini(const std::string& text = "") {
    ulIniFile_CreateHandle(2, 0, &h);
    if (!text.empty()) ulIniFile_ReadFileFromStringA(h, text.c_str());
  }
  ~Ini() { ulIniFile_DeleteHandle(&h); }
  std::string text() const {
    uint32_t needed = 0;
    ulIniFile_WriteToStringA(h, nullptr, 0, &needed);
    std::string t(needed, '\0');
    ulIniFile_WriteToStringA(h, t.data(), needed, nullptr);
    t.resize(needed ? needed - 1 : 0);
    return t;
  }
};

// Lines joined with CRLF, each section ended by an empty line as the ini writer does.
inline std::string crlf(std::initializer_list<const char*> lines) {
  std::string out;
  for (const char* l : lines) out += std::string(l) + "\r\n";
  return out;
}

}  // namespace hwregtest
