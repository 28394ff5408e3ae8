// Owners of converted texts at the boundary between 8-bit and 16-bit ("wide") text.
// Wide text is 16-bit (char16_t), as in the Windows wide-character interfaces whose
// texts cross here, so the byte-for-character rules below hold.
//
// WSTR: widens every byte (zero-extended), so bytes 0..255 map to U+0000..U+00FF.
// CSTR: keeps the low byte of every wide character and stops after the first 0
//       byte copied, so U+0100, U+0200... end the text; U+20AC becomes 0xAC.
// A null pointer gives an empty text, never a null pointer.
#pragma once

#include <string>

class WSTR {
 public:
  explicit WSTR(const char* text);
  explicit WSTR(const std::string& text) : WSTR(text.c_str()) {}
  ~WSTR();
  WSTR(const WSTR&) = delete;
  WSTR& operator=(const WSTR&) = delete;

  operator const char16_t*() const { return _p; }  // NOLINT: used where wide text is expected
  const char16_t* c_str() const { return _p; }

 private:
  char16_t* _p;
};

class CSTR {
 public:
  explicit CSTR(const char16_t* text);
  explicit CSTR(const std::u16string& text) : CSTR(text.c_str()) {}
  ~CSTR();
  CSTR(const CSTR&) = delete;
  CSTR& operator=(const CSTR&) = delete;

  operator const char*() const { return _p; }  // NOLINT: used where narrow text is expected
  const char* c_str() const { return _p; }

 private:
  char* _p;
};
