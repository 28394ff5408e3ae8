// Helpers shared by the register model's sources: its error texts and ini access.
#pragma once

#include <cstdint>
#include <string>

#include "FramecamErrors.h"
#include "qvutils_ini.h"

namespace framecam::hwreg {

// 0x7500000 "Pointer %s is Null".
uint32_t ulNullPointer(const char* source, int line, const char* name);
// "Condition \"%s\" is false" with the given code (0x5100000 unless told).
uint32_t ulCondition(const char* source, int line, const char* condition, uint32_t code = kBadParam);
// 0x7400000 "Index %s out of range: %d<%d".
uint32_t ulIndexOutOfRange(const char* source, int line, const char* name, uint32_t index, uint32_t size);
// Refuses an invalid ini handle or a null section with their condition texts.
uint32_t ulCheckIni(const char* source, int line, QVINIHANDLE ini, const char* section);

// A text of any length, the default when the key is missing.
uint32_t ulReadText(QVINIHANDLE ini, const std::string& section, const char* key, const char* def, std::string* text);
// "<section>\<name><index>" with the index in upper-case hexadecimal or decimal.
std::string sSubsectionHex(const char* section, const char* name, uint32_t index);
std::string sSubsectionDec(const char* section, const char* name, uint32_t index);

}  // namespace framecam::hwreg
