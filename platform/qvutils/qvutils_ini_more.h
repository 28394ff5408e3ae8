// Wide and unsuffixed forms of the ini-handle calls (qvutils_ini.h). The unsuffixed
// names take narrow (UTF-8) texts like the "A" forms. Wide texts: 16-bit characters; a
// text whose characters all lie below 256 is read as Windows-1252 bytes (the form the
// ini handles hand out), any other as UTF-16.
#pragma once

#include <cstdint>
#include <string>

#include "qvutils_ini.h"

uint32_t ulIniFile_CreateHandleW(uint32_t mode, uint32_t flags, const char16_t* fileName, QVINIHANDLE* h);
// The file name of the ini (buffer of at least 260 characters; a longer name is cut and
// the call fails with 0x5100000).
uint32_t ulIniFile_GetInfoW(QVINIHANDLE h, uint32_t what, uint32_t reserved, char16_t* buffer);

uint32_t ulIniFile_ReadString(QVINIHANDLE h, const char* section, const char* key, const char* def, char* buffer,
                              uint32_t size, uint32_t flags, uint32_t* needed);
uint32_t ulIniFile_ReadUnsignedLong(QVINIHANDLE h, const char* section, const char* key, uint32_t def,
                                    uint32_t* value, uint32_t flags);
uint32_t ulIniFile_ReadLong(QVINIHANDLE h, const char* section, const char* key, int32_t def, int32_t* value);
uint32_t ulIniFile_ReadDouble(QVINIHANDLE h, const char* section, const char* key, double def, double* value);
uint32_t ulIniFile_ReadFloat(QVINIHANDLE h, const char* section, const char* key, float def, float* value);
uint32_t ulIniFile_WriteString(QVINIHANDLE h, const char* section, const char* key, const char* value);
// flags 0: decimal; 1: "0x" and eight hex digits.
uint32_t ulIniFile_WriteUnsignedLong(QVINIHANDLE h, const char* section, const char* key, uint32_t value,
                                     uint32_t flags);
uint32_t ulIniFile_WriteLong(QVINIHANDLE h, const char* section, const char* key, int32_t value);
uint32_t ulIniFile_WriteDouble(QVINIHANDLE h, const char* section, const char* key, double value);
uint32_t ulIniFile_WriteFloat(QVINIHANDLE h, const char* section, const char* key, float value);
uint32_t ulIniFile_SectionExists(QVINIHANDLE h, const char* section);
uint32_t ulIniFile_EntryExists(QVINIHANDLE h, const char* section, const char* key);

namespace qvutils {
// A wide text of the library's interfaces as UTF-8 (nullptr gives "").
std::string sFromWide(const char16_t* text);
}  // namespace qvutils
