/*
 * Assembles a value of up to 32 bits from masked and shifted fields of hardware registers and
 * splits it back into them. Reads and writes walk mRegList, mShift and mMask in parallel, find
 * each register through ulHWRegister in a list held elsewhere, and leave the transfer to
 * CHWRegister. mValue keeps the bytes of the last value. The code conversion stands apart: reads
 * and writes do not apply it, so a caller uses ulEncodeValue before writing and ulDecodeValue
 * after reading. The parts come from ulReadIni or a copied register, and the hardware register
 * list must be set before they are accessed.
 */
#include "CLogHWRegister.h"

#include <cstring>
#include <string>

#include "CHWRegProperty.h"
#include "HWEasyTools.h"
#include "HWRegSupport.h"
#include "qvutils_data.h"
#include "qvutils_error.h"

namespace framecam {

using namespace hwreg;

namespace {
constexpr const char* kLogHWRegisterSource = "CLogHWRegister.cpp";
// A name added to the table is found by ulGetConvertIndex at once, but needs its own case in
// ulEncodeValue and ulDecodeValue; without one the value passes through unconverted.
constexpr uint32_t kConvertCount = sizeof kConvertNames / sizeof kConvertNames[0];

// The low 32 bits of a hardware register's bytes, little-endian (missing bytes 0).
uint32_t ulWord(const uint8_t* bytes) {
  // Reads four bytes in any case, so callers pass zeroed buffers of at least that size. Bytes 34
  // 12 00 00 (hex) give 0x1234.
  return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
}
// Inverse of ulWord. Bytes from the fifth on are left alone, which preserves the rest of a longer
// register.
void vPutWord(uint8_t* bytes, uint32_t word) {
  for (int b = 0; b < 4; ++b) bytes[b] = static_cast<uint8_t>(word >> (8 * b));
}
// Shifts of 32 or more move every bit out.
uint32_t ulUp(uint32_t v, uint32_t shift) { return shift < 32 ? v << shift : 0; }
// The guard is needed because C++ leaves shifting a 32-bit value by 32 or more undefined, and
// ulReadIni accepts shift amounts without a range check.
uint32_t ulDown(uint32_t v, uint32_t shift) { return shift < 32 ? v >> shift : 0; }
}  // namespace

// The copy refers to the same hardware register list, so its part indices keep their meaning; only
// the bit-field description is duplicated, because each register owns its own.
CLogHWRegister::CLogHWRegister(const CLogHWRegister& other)
    : mHWRegisters(other.mHWRegisters),
      mValue(other.mValue),
      bRead(other.bRead),
      bWrite(other.bWrite),
      bIntegerOperation(other.bIntegerOperation),
      ulMin(other.ulMin),
      ulMax(other.ulMax),
      ulRegBits(other.ulRegBits),
      mConvert(other.mConvert),
      mBitField(other.mBitField ? std::make_unique<CBitFieldList>(*other.mBitField) : nullptr),
      mRegList(other.mRegList),
      mShift(other.mShift),
      mMask(other.mMask) {}

CLogHWRegister::~CLogHWRegister() = default;

// Only the pointer is stored, so the list must outlive this object. Part indices are checked at
// each access, not here, so the list may still be filled afterwards.
uint32_t CLogHWRegister::ulSetHWRegisterList(THWRegisterList* _vpHWRegister) {
  if (!_vpHWRegister) return ulNullPointer(kLogHWRegisterSource, __LINE__, "_vpHWRegister");
  mHWRegisters = _vpHWRegister;
  return 0;
}

// part must be below mRegList.size(); the index stored there is checked against the current list
// size on each call. *reg is set only on success and stays owned by the list.
uint32_t CLogHWRegister::ulHWRegister(uint32_t part, CHWRegister** reg, int line) const {
  if (!mHWRegisters) return ulNullPointer(kLogHWRegisterSource, line, "_vpHWRegister");
  const uint32_t index = mRegList[part];
  if (index >= mHWRegisters->size())
    return ulIndexOutOfRange(kLogHWRegisterSource, line, "RegList", index, static_cast<uint32_t>(mHWRegisters->size()));
  *reg = (*mHWRegisters)[index].get();
  return 0;
}

// Needs a byte size of at most 4, which both callers check, since a larger one would shift by 32
// bits. With 12 bits the size is 2, and 0xABC is stored as BC 0A plus a closing zero byte.
void CLogHWRegister::vFillValueBuffer(uint32_t value) {
  const uint32_t size = _ulGetByteSize();
  mValue.assign(size + 1, 0);
  for (uint32_t b = 0; b < size; ++b) mValue[b] = static_cast<uint8_t>(value >> (8 * b));
}

// Both value and mValue are written only after every part has been read, so a failure leaves them
// as they were. An empty part list gives 0.
uint32_t CLogHWRegister::ulReadValue(void* value, bool exchange) {
  const uint32_t size = _ulGetByteSize();
  // The value is assembled in 32 bits, so widths above 32 bits are refused.
  if (size > 4) return ulCondition(kLogHWRegisterSource, __LINE__, "_ulGetByteSize() <= sizeof(unsigned long)", kFailed);
  const bool onePart = mRegList.size() == 1;
  uint32_t total = 0;
  for (uint32_t i = 0; i < mRegList.size(); ++i) {
    CHWRegister* reg = nullptr;
    // Cleared anew for each part, so a register shorter than four bytes has zeros in its upper
    // bytes instead of remains of the previous part.
    uint8_t bytes[kPropertyValueSize] = {};
    if (ulHWRegister(i, &reg, __LINE__) || reg->ulReadValue(bytes, exchange))
      return ulError_Trace1(kLogHWRegisterSource, __LINE__, "ulReadValue");
    const uint32_t word = ulWord(bytes) & mMask[i];
    // One part: word 0xA5, mask 0xF0 and shift 4 give 0xA. Two parts: words 0x34 and 0x12 with
    // masks 0xFF and 0x0F and shifts 0 and 8 give 0x34 + 0x200 = 0x234. The sum equals a bitwise
    // or only while the shifted parts do not overlap.
    total += onePart ? ulDown(word, mShift[i]) : ulUp(word, mShift[i]);
  }
  vFillValueBuffer(total);
  if (value) std::memcpy(value, mValue.data(), size);
  return 0;
}

// Parts are written one after another, so a failure at a later part leaves the earlier ones
// written and mValue unchanged.
uint32_t CLogHWRegister::ulWriteValue(const void* value, bool exchange) {
  if (!value) return ulNullPointer(kLogHWRegisterSource, __LINE__, "_vpValue");
  const uint32_t size = _ulGetByteSize();
  if (size > 4) return ulCondition(kLogHWRegisterSource, __LINE__, "_ulGetByteSize() <= sizeof(unsigned long)", kFailed);
  // Zeroed because only size bytes are copied; ulWord then sees zeros above the value.
  uint8_t plain[4] = {};
  std::memcpy(plain, value, size);
  const uint32_t v = ulWord(plain);
  const bool onePart = mRegList.size() == 1;
  for (uint32_t i = 0; i < mRegList.size(); ++i) {
    // The shifts run opposite to those in ulReadValue: 0x234 with shifts 0 and 8 and masks 0xFF
    // and 0x0F splits into 0x34 and 0x02.
    const uint32_t part = (onePart ? ulUp(v, mShift[i]) : ulDown(v, mShift[i])) & mMask[i];
    CHWRegister* reg = nullptr;
    uint8_t bytes[kPropertyValueSize] = {};
    // The current content is read first so that bits outside the mask, and bytes after the fourth,
    // are written back as they were.
    if (ulHWRegister(i, &reg, __LINE__) || reg->ulReadValue(bytes, exchange))
      return ulError_Trace1(kLogHWRegisterSource, __LINE__, "ulWriteValue");
    // With mask 0xF0 and shift 4, writing 3 over word 0xA5 keeps 0x05, adds 0x30 and stores 0x35.
    vPutWord(bytes, (ulWord(bytes) & ~mMask[i]) | part);
    if (reg->ulWriteValue(bytes, exchange)) return ulError_Trace1(kLogHWRegisterSource, __LINE__, "ulWriteValue");
  }
  // Stores the caller's value, including bits that no mask covers, so it can differ from what
  // ulReadValue would assemble.
  vFillValueBuffer(v);
  return 0;
}

// Sends whole mirrors without masks or shifts and leaves mValue alone. The first failure stops the
// loop, and a register listed twice is written twice.
uint32_t CLogHWRegister::ulWriteRegisters(bool exchange) {
  for (uint32_t i = 0; i < mRegList.size(); ++i) {
    CHWRegister* reg = nullptr;
    if (ulHWRegister(i, &reg, __LINE__) || reg->ulWriteProperty(exchange))
      return ulError_Trace1(kLogHWRegisterSource, __LINE__, "ulWriteRegisters");
  }
  return 0;
}

// Cases 1 and 2 use the same two Gray code helpers in opposite roles, so encoding under one is
// decoding under the other.
uint32_t CLogHWRegister::ulEncodeValue(uint32_t value, uint32_t* _ulpValue) const {
  if (!_ulpValue) return ulNullPointer(kLogHWRegisterSource, __LINE__, "_ulpValue");
  uint32_t r = 0;
  switch (mConvert) {
    case 1: r = ulGetGrayCode(value, _ulpValue); break;
    case 2: r = ulGetFromGrayCode(value, _ulpValue); break;
    case 3: r = ulGetBitMask(value, _ulpValue); break;
    default: *_ulpValue = value;
  }
  // r can be nonzero only in cases 1 to 3, so mConvert is a valid index into the names here.
  return r ? ulError_Trace1(kLogHWRegisterSource, __LINE__, kConvertNames[mConvert]) : 0;
}

// Each case must call the counterpart of the helper in ulEncodeValue, or a value would not survive
// the way to the register and back.
uint32_t CLogHWRegister::ulDecodeValue(uint32_t code, uint32_t* _ulpOFValue) const {
  if (!_ulpOFValue) return ulNullPointer(kLogHWRegisterSource, __LINE__, "_ulpOFValue");
  uint32_t r = 0;
  switch (mConvert) {
    case 1: r = ulGetFromGrayCode(code, _ulpOFValue); break;
    case 2: r = ulGetGrayCode(code, _ulpOFValue); break;
    case 3: r = ulGetBitNumber(code, _ulpOFValue); break;
    default: *_ulpOFValue = code;
  }
  return r ? ulError_Trace1(kLogHWRegisterSource, __LINE__, kConvertNames[mConvert]) : 0;
}

// The comparison is exact and case-sensitive; on an unknown name *_ulpConvert is not touched.
uint32_t CLogHWRegister::ulGetConvertIndex(const char* _cpConvert, uint32_t* _ulpConvert) {
  if (!_cpConvert) return ulNullPointer(kLogHWRegisterSource, __LINE__, "_cpConvert");
  if (!_ulpConvert) return ulNullPointer(kLogHWRegisterSource, __LINE__, "_ulpConvert");
  for (uint32_t i = 0; i < kConvertCount; ++i)
    if (std::strcmp(_cpConvert, kConvertNames[i]) == 0) {
      *_ulpConvert = i;
      return 0;
    }
  return ulError_Register2(kNotHere, kLogHWRegisterSource, __LINE__, u"ConvertCode %S not implemented!", _cpConvert);
}

uint32_t CLogHWRegister::ulReadIni(QVINIHANDLE ini, const char* section) {
  if (ulCheckIni(kLogHWRegisterSource, __LINE__, ini, section)) return ulError_Trace1(kLogHWRegisterSource, __LINE__, "CLogHWRegister");
  // Everything is read into locals first, so a failing read leaves the register as it was.
  uint32_t read = 1, write = 1, integer = 1, minimum = 0, maximum = 255, bits = 8, convert = 0, bitField = 1,
           parts = 1;
  std::string convertName;
  if (ulIniFile_ReadUnsignedLongA(ini, section, "bRead", 1, &read, 0) ||
      ulIniFile_ReadUnsignedLongA(ini, section, "bWrite", 1, &write, 0) ||
      ulIniFile_ReadUnsignedLongA(ini, section, "bIntegerOperation", 1, &integer, 0) ||
      ulIniFile_ReadUnsignedLongA(ini, section, "ulMin", 0, &minimum, 0) ||
      ulIniFile_ReadUnsignedLongA(ini, section, "ulMax", 255, &maximum, 0) ||
      ulIniFile_ReadUnsignedLongA(ini, section, "ulRegBits", 8, &bits, 0) ||
      ulReadText(ini, section, "sConvert", kConvertNames[0], &convertName) ||
      ulGetConvertIndex(convertName.c_str(), &convert))
    return ulError_Trace1(kLogHWRegisterSource, __LINE__, section);
  std::unique_ptr<CBitFieldList> field;
  if (ulIniFile_ReadUnsignedLongA(ini, section, "bBitField", 1, &bitField, 0))
    return ulError_Trace1(kLogHWRegisterSource, __LINE__, section);
  // Without the flag field stays null, and the assignment further down removes any earlier
  // description.
  if (bitField) {
    field = std::make_unique<CBitFieldList>();
    if (field->ulReadIni(ini, (std::string(section) + "\\BitField").c_str()))
      return ulError_Trace1(kLogHWRegisterSource, __LINE__, section);
  }
  if (ulIniFile_ReadUnsignedLongA(ini, section, "RegListSize", 1, &parts, 0))
    return ulError_Trace1(kLogHWRegisterSource, __LINE__, section);
  // Checked before the vectors are sized, so a wild count in the ini data cannot cause a huge
  // allocation.
  if (parts > CHWRegProperty::kMaxListSize)
    return ulError_Register2(kBadParam, kLogHWRegisterSource, __LINE__, u"RegListSize %d in [%S] beyond %d", int(parts), section,
                             int(CHWRegProperty::kMaxListSize));
  // All three lists get the same length; the other methods loop over mRegList and index the shifts
  // and masks without a check of their own.
  std::vector<uint32_t> regList(parts), shift(parts), mask(parts);
  for (uint32_t i = 0; i < parts; ++i) {
    const std::string sub = sSubsectionDec(section, "RegList", i);
    if (ulIniFile_ReadUnsignedLongA(ini, sub.c_str(), "RegList", 0, &regList[i], 0) ||
        ulIniFile_ReadUnsignedLongA(ini, sub.c_str(), "Shift", 0, &shift[i], 0) ||
        ulIniFile_ReadUnsignedLongA(ini, sub.c_str(), "Mask", 255, &mask[i], 0))
      return ulError_Trace1(kLogHWRegisterSource, __LINE__, sub.c_str());
  }
  bRead = read != 0;
  bWrite = write != 0;
  bIntegerOperation = integer != 0;
  ulMin = minimum;
  ulMax = maximum;
  ulRegBits = bits;
  mConvert = convert;
  // Must follow the assignment of ulRegBits, from which _ulGetByteSize computes. The old value is
  // replaced by zeros.
  mValue.assign(_ulGetByteSize() + 1, 0);
  mBitField = std::move(field);
  mRegList = std::move(regList);
  mShift = std::move(shift);
  mMask = std::move(mask);
  return 0;
}

// Writes the keys ulReadIni expects. A failure returns at once, leaving what was already written
// in the section.
uint32_t CLogHWRegister::ulWriteIni(QVINIHANDLE ini, const char* section) {
  if (ulCheckIni(kLogHWRegisterSource, __LINE__, ini, section)) return ulError_Trace1(kLogHWRegisterSource, __LINE__, "CLogHWRegister");
  if (ulIniFile_WriteUnsignedLongA(ini, section, "bRead", bRead ? 1 : 0, 0) ||
      ulIniFile_WriteUnsignedLongA(ini, section, "bWrite", bWrite ? 1 : 0, 0) ||
      ulIniFile_WriteUnsignedLongA(ini, section, "bIntegerOperation", bIntegerOperation ? 1 : 0, 0) ||
      ulIniFile_WriteUnsignedLongA(ini, section, "ulMin", ulMin, 0) ||
      ulIniFile_WriteUnsignedLongA(ini, section, "ulMax", ulMax, 0) ||
      ulIniFile_WriteUnsignedLongA(ini, section, "ulRegBits", ulRegBits, 0) ||
      ulIniFile_WriteStringA(ini, section, "sConvert", kConvertNames[mConvert < kConvertCount ? mConvert : 0]) ||
      ulIniFile_WriteUnsignedLongA(ini, section, "bBitField", mBitField ? 1 : 0, 0))
    return ulError_Trace1(kLogHWRegisterSource, __LINE__, section);
  // The subsection is written only when a description exists; the bBitField flag above tells
  // ulReadIni whether to look for it.
  if (mBitField && mBitField->ulWriteIni(ini, (std::string(section) + "\\BitField").c_str()))
    return ulError_Trace1(kLogHWRegisterSource, __LINE__, section);
  if (ulIniFile_WriteUnsignedLongA(ini, section, "RegListSize", static_cast<uint32_t>(mRegList.size()), 0))
    return ulError_Trace1(kLogHWRegisterSource, __LINE__, section);
  for (uint32_t i = 0; i < mRegList.size(); ++i) {
    // Built with the same helper and arguments as in ulReadIni, so each part is found again under
    // its own subsection.
    const std::string sub = sSubsectionDec(section, "RegList", i);
    if (ulIniFile_WriteUnsignedLongA(ini, sub.c_str(), "RegList", mRegList[i], 0) ||
        ulIniFile_WriteUnsignedLongA(ini, sub.c_str(), "Shift", mShift[i], 0) ||
        ulIniFile_WriteUnsignedLongA(ini, sub.c_str(), "Mask", mMask[i], 2))
      return ulError_Trace1(kLogHWRegisterSource, __LINE__, sub.c_str());
  }
  return 0;
}

}  // namespace framecam
