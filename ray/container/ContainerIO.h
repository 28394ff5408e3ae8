// Little-endian field I/O on C streams for the container classes. Every field
// of a record or block is read and written one by one with a fixed width; the
// stream's own buffer keeps this fast.
#pragma once

#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "LittleEndian.h"
#include "TLanguage.h"
#include "qvexception.h"

namespace Gyra::io {

inline bool bRead(FILE* f, uint8_t& v) {
  int c = std::getc(f);
  if (c == EOF) return false;
  v = uint8_t(c);
  return true;
}
inline bool bRead(FILE* f, uint16_t& v) {
  uint8_t b[2];
  if (std::fread(b, 1, 2, f) != 2) return false;
  v = uint16_t(b[0] | b[1] << 8);
  return true;
}
inline bool bRead(FILE* f, uint32_t& v) {
  uint8_t b[4];
  if (std::fread(b, 1, 4, f) != 4) return false;
  v = qv::le::getU32(b);
  return true;
}
inline bool bRead(FILE* f, int32_t& v) {
  uint32_t u;
  if (!bRead(f, u)) return false;
  v = int32_t(u);
  return true;
}
inline bool bRead(FILE* f, int64_t& v) {
  uint8_t b[8];
  if (std::fread(b, 1, 8, f) != 8) return false;
  v = static_cast<int64_t>(qv::le::getU64(b));
  return true;
}
inline bool bRead(FILE* f, float& v) {
  uint32_t u;
  if (!bRead(f, u)) return false;
  v = std::bit_cast<float>(u);
  return true;
}

inline bool bWrite(FILE* f, uint8_t v) { return std::putc(v, f) != EOF; }
inline bool bWrite(FILE* f, uint16_t v) {
  uint8_t b[2] = {uint8_t(v), uint8_t(v >> 8)};
  return std::fwrite(b, 1, 2, f) == 2;
}
inline bool bWrite(FILE* f, uint32_t v) {
  uint8_t b[4];
  qv::le::putU32(b, v);
  return std::fwrite(b, 1, 4, f) == 4;
}
inline bool bWrite(FILE* f, int32_t v) { return bWrite(f, uint32_t(v)); }
inline bool bWrite(FILE* f, int64_t v) {
  uint8_t b[8];
  qv::le::putU64(b, static_cast<uint64_t>(v));
  return std::fwrite(b, 1, 8, f) == 8;
}
inline bool bWrite(FILE* f, float v) { return bWrite(f, std::bit_cast<uint32_t>(v)); }

// Reads count 32-bit little-endian words; returns how many were read whole.
size_t uReadWords(FILE* f, uint32_t* words, size_t count);
// Writes count 32-bit words little-endian; false on a short write.
bool bWriteWords(FILE* f, const uint32_t* words, size_t count);

// Absolute seek; offsets of the whole unsigned 32-bit range (and beyond) are reachable.
bool bSeek(FILE* f, uint64_t offset);
bool bSeekRelative(FILE* f, int64_t delta);
int64_t llTell(FILE* f);
// Bytes from the current position to the end of a regular file; INT64_MAX when the
// stream is not a regular file (its length is unknown).
int64_t llRemaining(FILE* f);

// Field I/O of one block kind: a short read or write raises that kind's code, naming
// its source and the caller's line.
// What a failure of the container classes means to the user, in the program's language.
inline const char* sCutShort() {
  return TLanguage::TLanguageString("Die Datei endet vorzeitig: sie ist unvollständig oder beschädigt",
                                    "The file ends too early: it is incomplete or damaged");
}
inline const char* sDamaged() {
  return TLanguage::TLanguageString("Die Datei ist beschädigt: ein Block hat nicht die erwartete Form",
                                    "The file is damaged: a block has not the expected form");
}
inline const char* sNotWritten() {
  return TLanguage::TLanguageString("Die Datei kann nicht geschrieben werden", "The file cannot be written");
}

struct TFieldIO {
  const char* source;
  uint32_t readCode;
  uint32_t writeCode;

  template <typename T>
  void vRead(FILE* f, T& v, int line = __builtin_LINE()) const {
    if (!bRead(f, v)) throw qv::error(readCode, source, line, "%s", sCutShort());
  }
  template <typename T>
  void vWrite(FILE* f, T v, int line = __builtin_LINE()) const {
    if (!bWrite(f, v)) throw qv::error(writeCode, source, line, "%s", sNotWritten());
  }
};

}  // namespace Gyra::io
