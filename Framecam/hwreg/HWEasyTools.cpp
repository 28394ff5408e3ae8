#include "HWEasyTools.h"

#include "HWRegSupport.h"
#include "qvutils_error.h"

namespace framecam {

using namespace hwreg;

namespace {
constexpr const char* kSource = "HWEasyTools.cpp";
}

uint32_t ulGetGrayCode(uint32_t value, uint32_t* _ulpGray) {
  if (!_ulpGray) return ulNullPointer(kSource, __LINE__, "_ulpGray");
  *_ulpGray = value ^ (value >> 1);
  return 0;
}

uint32_t ulGetFromGrayCode(uint32_t gray, uint32_t* _ulpBinary) {
  if (!_ulpBinary) return ulNullPointer(kSource, __LINE__, "_ulpBinary");
  uint32_t x = gray;
  x ^= x >> 1;
  x ^= x >> 2;
  x ^= x >> 4;
  x ^= x >> 8;
  x ^= x >> 16;
  *_ulpBinary = x;
  return 0;
}

uint32_t ulGetBitMask(uint32_t _ulNumber, uint32_t* _ulpMask) {
  if (!_ulpMask) return ulNullPointer(kSource, __LINE__, "_ulpMask");
  if (_ulNumber >= 32) {
    ulCondition(kSource, __LINE__, "_ulNumber < 32");
    return ulError_Trace2(kSource, __LINE__, u"_ulNumber (%d) must be < 32", int(_ulNumber));
  }
  *_ulpMask = _ulNumber == 0 ? 0 : 1u << (_ulNumber - 1);
  return 0;
}

uint32_t ulGetBitNumber(uint32_t mask, uint32_t* _ulpNumber) {
  if (!_ulpNumber) return ulNullPointer(kSource, __LINE__, "_ulpNumber");
  uint32_t n = 0;
  if (mask)
    while (!(mask & (1u << n))) ++n;
  *_ulpNumber = n;
  return 0;
}

}  // namespace framecam
