// The 208-byte header that the Zemax, TracePro and Photopia ray files share. Each format
// writes its own identifier, flux and wavelength; the fields no format writes keep what
// the buffer holds (zero in a new object, the values read when a file is appended to).
#pragma once

#include <cstdint>
#include <string>

#include "RayFileBytes.h"

class TZemaxHeader {
 public:
  static constexpr int kSize = 208;
  static constexpr int kDescriptionChars = 99;  // the 100th byte of the field is never written
  // A title as the description field holds it, read back: a character Windows-1252 lacks is
  // "?", the text is cut to the field (and at a NUL).
  static std::string sDescriptionInFile(const std::string& title);

  enum Offset : int {
    OFS_IDENTIFIER = 0,
    OFS_RAY_COUNT = 4,
    OFS_DESCRIPTION = 8,
    OFS_FLUX_108 = 108,
    OFS_FLUX = 112,
    OFS_WAVELENGTH = 116,
    OFS_ANGLES = 120,      // 4 floats: 0, 180, 0, 360
    OFS_UNIT = 136,
    OFS_ONES = 164,        // 3 floats: 1, 1, 1
    OFS_RAY_FORMAT = 192,  // Zemax ray_format_type; TracePro: wavelengths in µm when not 0
    OFS_FLUX_TYPE = 196,   // Zemax: 0 W, 1 lm
  };

  TZemaxHeader() { vClear(); }
  void vClear();

  uint8_t* data() { return _b; }
  const uint8_t* data() const { return _b; }

  int32_t iGet(int offset) const { return rayfile::getI32(_b + offset); }
  uint32_t ulGet(int offset) const { return rayfile::getU32(_b + offset); }
  float fGet(int offset) const { return rayfile::getF32(_b + offset); }
  void vSet(int offset, int32_t v) { rayfile::putI32(_b + offset, v); }
  void vSetU(int offset, uint32_t v) { rayfile::putU32(_b + offset, v); }
  void vSetF(int offset, float v) { rayfile::putF32(_b + offset, v); }

  // The fields every writer fills the same way at close: identifier, description from the
  // title (first 99 bytes in Windows-1252, the rest of the 99 bytes NUL), unit code, the
  // angle ranges 0, 180, 0, 360 and the three 1.0 values.
  void vFillCommon(int32_t identifier, const std::string& titleUtf8, int32_t unitCode);

 private:
  uint8_t _b[kSize];
};
