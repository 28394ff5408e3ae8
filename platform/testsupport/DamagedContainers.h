// Containers whose folders and items (the element data behind the header, which the
// container-file library reads and the ray reader does not) are damaged in one of six ways,
// for the tests of both programs: each program must name the file and the library's reason.
#pragma once

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace qvtest {

struct TDamagedContainer {
  const char* name;      // of the damaged copy's file
  const char* reasonDe;  // the container library's words for the damage
  const char* reasonEn;
  // Damages bytes, a container whose element data lie at offset, size bytes long; the texts of
  // the header's "Offset" and "Size" keys lie at offsetText and sizeText.
  std::function<void(std::string& bytes, size_t offset, size_t size, size_t offsetText, size_t sizeText)> damage;
};

// The same number, as many digits: every digit 9 (far beyond any offset in the file), or one
// less with leading zeros (which the header's reader reads as the number).
inline void vNines(std::string& bytes, size_t at) {
  for (; at < bytes.size() && bytes[at] >= '0' && bytes[at] <= '9'; ++at) bytes[at] = '9';
}
inline void vOneLess(std::string& bytes, size_t at) {
  size_t end = at;
  while (end < bytes.size() && bytes[end] >= '0' && bytes[end] <= '9') ++end;
  const std::string digits = std::to_string(std::stoull(bytes.substr(at, end - at)) - 1);
  bytes.replace(at, end - at, std::string(end - at - digits.size(), '0') + digits);
}
inline void vPutU32(std::string& bytes, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) bytes[at + size_t(i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

inline const std::vector<TDamagedContainer>& damagedContainers() {
  static const std::vector<TDamagedContainer> kinds = {
      {"past-the-end.qvr", "Elementdaten außerhalb der Datei", "element data out of range",
       [](std::string& b, size_t, size_t, size_t offsetText, size_t) { vNines(b, offsetText); }},
      {"wrong-marker.qvr", "Elementdaten: falsche Kennung", "Element data: wrong marker",
       [](std::string& b, size_t offset, size_t, size_t, size_t) { b[offset] = static_cast<char>(b[offset] ^ 0xFF); }},
      {"unknown-version.qvr", "Elementdaten: unbekannte Version", "Element data: unknown version",
       [](std::string& b, size_t offset, size_t, size_t, size_t) { vPutU32(b, offset + 4, 9); }},
      {"count-too-large.qvr", "Elementdaten: Anzahl 268435455 zu groß", "Element data: count 268435455 too large",
       [](std::string& b, size_t offset, size_t, size_t, size_t) { vPutU32(b, offset + 12, 0x0FFFFFFF); }},
      {"wrong-end-marker.qvr", "Elementdaten: falsche Endkennung", "Element data: wrong end marker",
       [](std::string& b, size_t offset, size_t size, size_t, size_t) {
         b[offset + size - 1] = static_cast<char>(b[offset + size - 1] ^ 0xFF);
       }},
      {"cut-short.qvr", "Elementdaten: unerwartetes Ende", "Element data: unexpected end",
       [](std::string& b, size_t, size_t, size_t, size_t sizeText) { vOneLess(b, sizeText); }},
  };
  return kinds;
}

// Writes a copy of container (one with folders and items) at path, damaged as kind says.
inline void vWriteDamagedContainer(const std::string& container, const std::string& path,
                                   const TDamagedContainer& kind) {
  std::ifstream in(container, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const size_t section = bytes.find("[DataContainer]");
  ASSERT_NE(section, std::string::npos) << container << " holds no element data";
  const size_t offsetText = bytes.find("Offset=", section) + 7, sizeText = bytes.find("Size=", section) + 5;
  const size_t offset = std::stoull(bytes.substr(offsetText, 20)), size = std::stoull(bytes.substr(sizeText, 20));
  ASSERT_EQ(offset + size, bytes.size()) << "the element data are the container's last block";
  kind.damage(bytes, offset, size, offsetText, sizeText);
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

}  // namespace qvtest
