/*
 * Gives the ini-handle calls their wide and unsuffixed forms by forwarding to the "A" functions,
 * which do the reading and writing. The unsuffixed forms pass arguments, handle and error code
 * through unchanged. Real work happens just in the wide forms, which convert file names between
 * 16-bit characters and UTF-8.
 */
#include "qvutils_ini_more.h"

#include <cstring>
#include <string>

#include "QVMemIniFile.h"
#include "TextCodec.h"
#include "qvutils_text.h"

namespace qvutils {
// One character above 0xFF decides for the whole text. A text with nothing above 0xE4 goes byte by
// byte to qv::toUtf8, while a single 0x20AC anywhere drops the bytes gathered so far and has
// fromUtf16 decode the text from its start.
std::string sFromWide(const char16_t* text) {
  if (!text) return {};
  std::string bytes;
  for (const char16_t* p = text; *p; ++p) {
    if (*p > 0xFF) return fromUtf16(text);
    bytes += static_cast<char>(*p);
  }
  return qv::toUtf8(bytes);
}
}  // namespace qvutils

uint32_t ulIniFile_CreateHandleW(uint32_t mode, uint32_t flags, const char16_t* fileName, QVINIHANDLE* h) {
  // The temporary string lives until the call returns, so its c_str() stays valid throughout. A
  // null name arrives as "", not as null.
  return ulIniFile_CreateHandleA(mode, flags, qvutils::sFromWide(fileName).c_str(), h);
}

uint32_t ulIniFile_GetInfoW(QVINIHANDLE h, uint32_t what, uint32_t reserved, char16_t* buffer) {
  if (!buffer) return ulError_Set(0x5100000, "No buffer for the ini file name");
  QVMemIniFile* ini = qvutils::pIniOfHandle(h);
  if (!ini) return ulError_Set(0x5100000, "Invalid ini handle");
  (void)what;
  (void)reserved;
  std::u16string w = qvutils::toUtf16(ini->cpGetFileName());
  constexpr size_t kSize = 260;
  // The 260 characters include the final zero. A name of 300 is cut to 259 with the zero at index
  // 259, so the buffer holds a terminated text even when the call then fails.
  size_t n = std::min(w.size(), kSize - 1);
  std::memcpy(buffer, w.data(), n * sizeof(char16_t));
  buffer[n] = 0;
  return n == w.size() ? 0 : ulError_Set(0x5100000, "Buffer too small for the ini file name");
}

// Nothing is converted or checked from here on; a change of behaviour belongs in the "A" form, so
// that both names keep agreeing.
uint32_t ulIniFile_ReadString(QVINIHANDLE h, const char* section, const char* key, const char* def, char* buffer,
                              uint32_t size, uint32_t flags, uint32_t* needed) {
  return ulIniFile_ReadStringA(h, section, key, def, buffer, size, flags, needed);
}
uint32_t ulIniFile_ReadUnsignedLong(QVINIHANDLE h, const char* section, const char* key, uint32_t def,
                                    uint32_t* value, uint32_t flags) {
  return ulIniFile_ReadUnsignedLongA(h, section, key, def, value, flags);
}
uint32_t ulIniFile_ReadLong(QVINIHANDLE h, const char* section, const char* key, int32_t def, int32_t* value) {
  return ulIniFile_ReadLongA(h, section, key, def, value);
}
uint32_t ulIniFile_ReadDouble(QVINIHANDLE h, const char* section, const char* key, double def, double* value) {
  return ulIniFile_ReadDoubleA(h, section, key, def, value);
}
uint32_t ulIniFile_ReadFloat(QVINIHANDLE h, const char* section, const char* key, float def, float* value) {
  return ulIniFile_ReadFloatA(h, section, key, def, value);
}
uint32_t ulIniFile_WriteString(QVINIHANDLE h, const char* section, const char* key, const char* value) {
  return ulIniFile_WriteStringA(h, section, key, value);
}
uint32_t ulIniFile_WriteUnsignedLong(QVINIHANDLE h, const char* section, const char* key, uint32_t value,
                                     uint32_t flags) {
  return ulIniFile_WriteUnsignedLongA(h, section, key, value, flags);
}
uint32_t ulIniFile_WriteLong(QVINIHANDLE h, const char* section, const char* key, int32_t value) {
  return ulIniFile_WriteLongA(h, section, key, value);
}
uint32_t ulIniFile_WriteDouble(QVINIHANDLE h, const char* section, const char* key, double value) {
  return ulIniFile_WriteDoubleA(h, section, key, value);
}
uint32_t ulIniFile_WriteFloat(QVINIHANDLE h, const char* section, const char* key, float value) {
  return ulIniFile_WriteFloatA(h, section, key, value);
}
uint32_t ulIniFile_SectionExists(QVINIHANDLE h, const char* section) { return ulIniFile_SectionExistsA(h, section); }
uint32_t ulIniFile_EntryExists(QVINIHANDLE h, const char* section, const char* key) {
  return ulIniFile_EntryExistsA(h, section, key);
}
