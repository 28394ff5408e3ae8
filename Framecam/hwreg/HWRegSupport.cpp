#include "HWRegSupport.h"

#include <cstdio>
#include <vector>

#include "qvutils_error.h"

namespace framecam::hwreg {

uint32_t ulNullPointer(const char* source, int line, const char* name) {
  return ulError_Register2(kNullPointer, source, line, u"Pointer %S is Null", name);
}

uint32_t ulCondition(const char* source, int line, const char* condition, uint32_t code) {
  return ulError_Register2(code, source, line, u"Condition \"%S\" is false", condition);
}

uint32_t ulIndexOutOfRange(const char* source, int line, const char* name, uint32_t index, uint32_t size) {
  return ulError_Register2(kRange, source, line, u"Index %S out of range: %d<%d", name, int(index), int(size));
}

uint32_t ulCheckIni(const char* source, int line, QVINIHANDLE ini, const char* section) {
  if (!ulIniFile_IsHandleValid(ini)) return ulCondition(source, line, "ulIniFile_IsHandleValid(_hIniFile)");
  if (!section) return ulCondition(source, line, "_cpSection");
  return 0;
}

uint32_t ulReadText(QVINIHANDLE ini, const std::string& section, const char* key, const char* def, std::string* text) {
  uint32_t needed = 0;
  if (uint32_t r = ulIniFile_ReadStringA(ini, section.c_str(), key, def, nullptr, 0, 0, &needed)) return r;
  std::vector<char> buffer(needed + 1, '\0');
  if (uint32_t r = ulIniFile_ReadStringA(ini, section.c_str(), key, def, buffer.data(),
                                         static_cast<uint32_t>(buffer.size()), 0, &needed))
    return r;
  *text = buffer.data();
  return 0;
}

std::string sSubsectionHex(const char* section, const char* name, uint32_t index) {
  char number[16];
  std::snprintf(number, sizeof number, "%X", index);
  return std::string(section) + "\\" + name + number;
}

std::string sSubsectionDec(const char* section, const char* name, uint32_t index) {
  return std::string(section) + "\\" + name + std::to_string(index);
}

}  // namespace framecam::hwreg
