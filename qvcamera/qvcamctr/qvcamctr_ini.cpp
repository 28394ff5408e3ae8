/*
 * Carries settings between the register classes' UTF-16 texts and the utility library's ini
 * handles, whose sections, keys and values are narrow here. A TIni holds one handle: open() or
 * openExisting() obtains it, get() lends it to the read and write helpers, and save() has to come
 * before close(), because without a handle it does nothing. Results are passed up as error
 * handles, 0 for success; other helpers register, trace or drop such errors.
 */
#include "qvcamctr_ini.h"

#include "qvutils_error.h"
#include "qvutils_helpers.h"
#include "qvutils_ini.h"
#include "qvutils_ini_more.h"
#include "qvutils_services.h"
#include "qvutils_text.h"

namespace qvcamctr {

std::string narrow(const std::u16string& text) { return qvutils::sFromWide(text.c_str()); }
std::string narrow(const char16_t* text) { return qvutils::sFromWide(text); }
std::u16string wide(const std::string& utf8) { return qvutils::toUtf16(utf8); }

// Null gives an empty text. A text of 300 UTF-16 units comes back as its first 259, which leaves
// the last place of a 260-character field for the terminator.
std::u16string field(const char16_t* text) {
  std::u16string s = text ? std::u16string(text) : std::u16string();
  if (s.size() > kTextMax) s.resize(kTextMax);
  return s;
}

uint32_t readText(void* ini, const std::string& section, const char* key, const std::u16string& def,
                  std::u16string* value) {
  const std::string d = narrow(def);
  // Two calls are needed: the first has no buffer and only asks for the size, terminator included;
  // the second fills the buffer. A value abc needs 4, and the resize below cuts the buffer back to
  // 3.
  uint32_t needed = 0;
  if (uint32_t r = ulIniFile_ReadString(ini, section.c_str(), key, d.c_str(), nullptr, 0, 0, &needed)) return r;
  std::string buffer(needed, '\0');
  if (uint32_t r = ulIniFile_ReadString(ini, section.c_str(), key, d.c_str(), buffer.data(), needed, 0, nullptr))
    return r;
  buffer.resize(needed ? needed - 1 : 0);
  *value = field(wide(buffer).c_str());
  return 0;
}

uint32_t readUnsigned(void* ini, const std::string& section, const char* key, uint32_t def, uint32_t* value) {
  return ulIniFile_ReadUnsignedLong(ini, section.c_str(), key, def, value, 0);
}

uint32_t readSigned(void* ini, const std::string& section, const char* key, int32_t def, int32_t* value) {
  return ulIniFile_ReadLong(ini, section.c_str(), key, def, value);
}

uint32_t readDouble(void* ini, const std::string& section, const char* key, double def, double* value) {
  return ulIniFile_ReadDouble(ini, section.c_str(), key, def, value);
}

uint32_t writeText(void* ini, const std::string& section, const char* key, const std::u16string& value) {
  return ulIniFile_WriteString(ini, section.c_str(), key, narrow(value).c_str());
}

uint32_t writeUnsigned(void* ini, const std::string& section, const char* key, uint32_t value, bool hex) {
  return ulIniFile_WriteUnsignedLong(ini, section.c_str(), key, value, hex ? 1 : 0);
}

uint32_t writeSigned(void* ini, const std::string& section, const char* key, int32_t value) {
  return ulIniFile_WriteLong(ini, section.c_str(), key, value);
}

uint32_t writeDouble(void* ini, const std::string& section, const char* key, double value) {
  return ulIniFile_WriteDouble(ini, section.c_str(), key, value);
}

uint32_t fail(uint32_t code, const char* source, int line, const std::u16string& text) {
  // The text is passed as an argument and not as the format, so a percent sign in a file name is
  // printed as it stands.
  return ulError_Register2(code, source, line, u"%s", text.c_str());
}

uint32_t trace(const char* source, int line, const char* text) { return ulError_Trace1(source, line, text); }

void ignore(uint32_t result) {
  // Success must not delete anything: an error registered earlier would be lost with it.
  if (result) vError_Delete();
}

std::vector<std::u16string> items(const std::u16string& text) {
  std::vector<std::u16string> out;
  size_t start = 0;
  // Empty items are kept, so positions stay meaningful: a;;b; gives three items, the middle one
  // empty.
  for (size_t semi = text.find(u';'); semi != std::u16string::npos; semi = text.find(u';', start)) {
    out.push_back(text.substr(start, semi - start));
    start = semi + 1;
  }
  return out;
}

std::u16string now(const char16_t* format) {
  char16_t text[128] = {};
  ulDateTime_FormatStringW(dDateTime_GetCurrent(), format, text, 128);
  return text;
}

uint32_t sectionCount(void* ini) {
  uint32_t count = 0, size = 0;
  return ulIniFile_ReadSectionNumber(ini, &count, &size) ? 0 : count;
}

TIni::~TIni() { close(); }

uint32_t TIni::openExisting(const char16_t* file) {
  if (!file) return fail(kNullPointer, "qvcamctr_ini.cpp", __LINE__, u"no file name");
  if (!ulFileWork_ExistFileW(file)) return fail(kFileMissing, "qvcamctr_ini.cpp", __LINE__, file);
  return open(file, 0);
}

uint32_t TIni::open(const std::u16string& file, uint32_t mode) {
  // An object opened twice would otherwise lose its first handle without deleting it.
  close();
  return ulIniFile_CreateHandleW(mode, 0, file.c_str(), &mHandle);
}

uint32_t TIni::save() { return mHandle ? ulIniFile_WriteFile(mHandle) : 0; }

uint32_t TIni::close() {
  if (!mHandle) return 0;
  return ulIniFile_DeleteHandle(&mHandle);
}

}  // namespace qvcamctr
