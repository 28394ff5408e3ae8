// UTF-8 in memory, UTF-16 across the wide interfaces of the utility and device libraries.
#pragma once

#include <string>
#include <string_view>

namespace qvutils {

// Invalid UTF-8 bytes are taken as Latin-1/Windows-1252 single characters, so no text is
// silently lost.
std::u16string toUtf16(std::string_view utf8);
std::string fromUtf16(const char16_t* text);  // nullptr gives ""

// The byte-wide texts of the ini and error calls: each Windows-1252 byte of the text
// becomes one wide character, and back each wide character's low byte is taken.
std::u16string toWide1252(std::string_view utf8);
std::string fromWide1252(const char16_t* text);  // nullptr gives ""

}  // namespace qvutils
