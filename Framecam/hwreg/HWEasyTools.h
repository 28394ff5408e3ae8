// Conversions the logical hardware registers use: Gray code and single-bit masks.
// Each function returns 0 or an error handle; a null out pointer fails with 0x7500000.
#pragma once

#include <cstdint>

namespace framecam {

// value ^ (value >> 1).
uint32_t ulGetGrayCode(uint32_t value, uint32_t* _ulpGray);
// The inverse of ulGetGrayCode.
uint32_t ulGetFromGrayCode(uint32_t gray, uint32_t* _ulpBinary);
// 0 for 0, else 1 << (number - 1); a number of 32 or more fails with 0x5100000.
uint32_t ulGetBitMask(uint32_t _ulNumber, uint32_t* _ulpMask);
// 0 for 0, else the index (0 to 31) of the lowest set bit.
uint32_t ulGetBitNumber(uint32_t mask, uint32_t* _ulpNumber);

}  // namespace framecam
