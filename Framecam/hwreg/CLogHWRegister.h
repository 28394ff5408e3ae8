// A logical hardware register: a value of up to 32 bits that the camera keeps spread
// over one or more hardware registers. Part i of the value lies in hardware register
// RegList[i] under Mask[i], shifted by Shift[i]: with one part the field is shifted down
// from the word ((word & mask) >> shift), with several parts each word's masked bits are
// shifted up into the value ((word & mask) << shift). Writing merges each part into its
// hardware register (read, clear the mask bits, or the part in, write).
//
// It also carries descriptive data: access flags, range, bit width, a code conversion
// and an optional bit-field description.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "CBitFieldList.h"
#include "CHWRegister.h"
#include "qvutils_ini.h"

namespace framecam {

using THWRegisterList = std::vector<std::unique_ptr<CHWRegister>>;

// Conversions by index: 0 "NoConvert", 1 "GrayCode", 2 "GrayCodeInverse", 3 "BitNumber".
inline constexpr const char* kConvertNames[] = {"NoConvert", "GrayCode", "GrayCodeInverse", "BitNumber"};

class CLogHWRegister {
 public:
  explicit CLogHWRegister(THWRegisterList* hwRegisters = nullptr) : mHWRegisters(hwRegisters) {}
  CLogHWRegister(const CLogHWRegister& other);
  CLogHWRegister& operator=(const CLogHWRegister&) = delete;
  ~CLogHWRegister();

  // Null fails with 0x7500000.
  uint32_t ulSetHWRegisterList(THWRegisterList* _vpHWRegister);

  // Assembles the value from its parts into the value buffer and, when given, into value
  // (_ulGetByteSize() bytes, little-endian).
  uint32_t ulReadValue(void* value, bool exchange);
  // Splits _ulGetByteSize() bytes at value into the parts and merges each into its hardware register.
  uint32_t ulWriteValue(const void* value, bool exchange);
  // Writes every contributing hardware register from its own mirror, in list order.
  uint32_t ulWriteRegisters(bool exchange);

  // Plain value to the register's code and back, by the conversion.
  uint32_t ulEncodeValue(uint32_t value, uint32_t* _ulpValue) const;
  uint32_t ulDecodeValue(uint32_t code, uint32_t* _ulpOFValue) const;
  // Index of a conversion name; an unknown name fails with 0x700000.
  static uint32_t ulGetConvertIndex(const char* _cpConvert, uint32_t* _ulpConvert);

  uint32_t ulReadIni(QVINIHANDLE ini, const char* section);
  uint32_t ulWriteIni(QVINIHANDLE ini, const char* section);

  // Bytes that hold the bit width: 0 for 0 bits, 1 for 1 to 8, 2 for 9 to 16, ...
  uint32_t _ulGetByteSize() const { return (ulRegBits + 7) / 8; }

  bool bGetRead() const { return bRead; }
  bool bGetWrite() const { return bWrite; }
  bool bGetIntegerOperation() const { return bIntegerOperation; }
  uint32_t ulGetMin() const { return ulMin; }
  uint32_t ulGetMax() const { return ulMax; }
  uint32_t ulGetRegBits() const { return ulRegBits; }
  uint32_t ulGetConvert() const { return mConvert; }
  const CBitFieldList* pGetBitField() const { return mBitField.get(); }
  // The parts: hardware register index, shift and mask of each.
  const std::vector<uint32_t>& vGetRegList() const { return mRegList; }
  const std::vector<uint32_t>& vGetShift() const { return mShift; }
  const std::vector<uint32_t>& vGetMask() const { return mMask; }
  // The last value read or written (_ulGetByteSize() + 1 bytes; empty before the first).
  const std::vector<uint8_t>& vGetValueBuffer() const { return mValue; }

 private:
  uint32_t ulHWRegister(uint32_t part, CHWRegister** reg, int line) const;
  void vFillValueBuffer(uint32_t value);

  THWRegisterList* mHWRegisters = nullptr;
  std::vector<uint8_t> mValue;
  bool bRead = true;
  bool bWrite = true;
  bool bIntegerOperation = true;
  uint32_t ulMin = 0;
  uint32_t ulMax = 255;
  uint32_t ulRegBits = 8;
  uint32_t mConvert = 0;
  std::unique_ptr<CBitFieldList> mBitField;
  std::vector<uint32_t> mRegList;
  std::vector<uint32_t> mShift;
  std::vector<uint32_t> mMask;
};

}  // namespace framecam
