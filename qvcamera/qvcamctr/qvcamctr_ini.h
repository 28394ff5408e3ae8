// Inside the register library: wide texts over the utility library's ini handles, and the
// error helpers every class uses.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qvcamctr {

constexpr uint32_t kFileMissing = 0x3100000;
constexpr uint32_t kBadContent = 0x5100000;
constexpr uint32_t kNullPointer = 0x7500000;
constexpr uint32_t kInitFailed = 0x9000000;
constexpr size_t kTextMax = 259;  // characters of a 260-character text field

std::string narrow(const std::u16string& text);
std::string narrow(const char16_t* text);
std::u16string wide(const std::string& utf8);
// Cut to the text fields' length.
std::u16string field(const char16_t* text);

// The readers give 0 or the utility library's error; the value is untouched on failure.
uint32_t readText(void* ini, const std::string& section, const char* key, const std::u16string& def,
                  std::u16string* value);
uint32_t readUnsigned(void* ini, const std::string& section, const char* key, uint32_t def, uint32_t* value);
uint32_t readSigned(void* ini, const std::string& section, const char* key, int32_t def, int32_t* value);
uint32_t readDouble(void* ini, const std::string& section, const char* key, double def, double* value);
uint32_t writeText(void* ini, const std::string& section, const char* key, const std::u16string& value);
// hex: "0x" and eight hexadecimal digits, else decimal.
uint32_t writeUnsigned(void* ini, const std::string& section, const char* key, uint32_t value, bool hex);
uint32_t writeSigned(void* ini, const std::string& section, const char* key, int32_t value);
uint32_t writeDouble(void* ini, const std::string& section, const char* key, double value);

// A new error with a text; returns its handle.
uint32_t fail(uint32_t code, const char* source, int line, const std::u16string& text);
// A trace line on the current error; returns its handle.
uint32_t trace(const char* source, int line, const char* text);
// Drops an error that the caller does not report.
void ignore(uint32_t result);

// The ';'-terminated items of a list text (text after the last ';' is no item).
std::vector<std::u16string> items(const std::u16string& text);

// Number of sections in an open ini.
uint32_t sectionCount(void* ini);

// The current date and time as text in the utility library's format.
std::u16string now(const char16_t* format);

// An ini handle that is deleted with the object.
class TIni {
 public:
  TIni() = default;
  ~TIni();
  TIni(const TIni&) = delete;
  TIni& operator=(const TIni&) = delete;
  // mode 0 reads the file; a fresh handle otherwise, written by save().
  uint32_t open(const std::u16string& file, uint32_t mode);
  uint32_t save();
  uint32_t close();
  void* get() const { return mHandle; }
  // Reads a file that must exist (0x3100000 with its name when not).
  uint32_t openExisting(const char16_t* file);

 private:
  void* mHandle = nullptr;
};

}  // namespace qvcamctr
