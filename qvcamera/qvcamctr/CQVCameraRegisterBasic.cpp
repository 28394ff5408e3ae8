/*
 * Holds the value of a camera register and carries it between three forms: ini text, a hardware
 * word, and the logical value or named bits. ulReadIni fills a register from its section, and
 * ulWriteIni puts the same keys back. The vSetValue methods store a value and then call the
 * virtual ulMapToPhysicalRegister, through which the integration mode and pulse classes pass it on
 * to physical registers and flag those for update. These logical classes look up their targets by
 * name in a lent list, so vSetPhysicalVector has to run before a set has any effect on hardware
 * registers.
 */
#include "CQVCameraRegisterBasic.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>

#include "CQVCameraRegisterInterface.h"
#include "qvcamctr_ini.h"

using namespace qvcamctr;

namespace {

// Passed with the line number to trace and fail, to tell where an error was met.
const char* const kSource = "CQVCameraRegisterBasic.cpp";

// Cuts the text to kTextMax characters and ends it with a zero. kTextMax must stay at 259 or less,
// or the terminator would land outside the array.
void copyName(char16_t (&dest)[260], const std::u16string& text) {
  const size_t n = std::min(text.size(), kTextMax);
  std::copy_n(text.data(), n, dest);
  dest[n] = 0;
}

// A limit as a register word: the double truncated towards zero, kept in the 32-bit range.
uint32_t toWord(double d) {
  // NaN has to be caught first, because clamp lets it through and converting it to an integer is
  // undefined.
  if (std::isnan(d)) return 0;
  d = std::clamp(std::trunc(d), -2147483648.0, 4294967295.0);
  // The step through int64_t keeps negative limits defined: -1.0 becomes 0xFFFFFFFF, which an L
  // register reads as -1 again, while 4294967295.0 gives the same word for a UL register.
  return static_cast<uint32_t>(static_cast<int64_t>(d));
}

// These words must match the ones ulReadIni compares with, or an access type would change on a
// write and read.
const char16_t* accessText(QVAccessType a) {
  switch (a) {
    case QVAccessType::READ: return u"READ";
    case QVAccessType::WRITE: return u"WRITE";
    default: return u"READ_WRITE";
  }
}

}  // namespace

CQVCameraRegisterBasic::CQVCameraRegisterBasic() = default;

CQVCameraRegisterBasic::CQVCameraRegisterBasic(QVRegTyp type, const char16_t* name, const char16_t* caption,
                                               uint32_t address)
    : mAddress(address), mType(type) {
  if (name) mName = field(name);
  if (caption) mCaption = field(caption);
}

// The members take their defaults from the class first, then the assignment overwrites the ones it
// copies.
CQVCameraRegisterBasic::CQVCameraRegisterBasic(const CQVCameraRegisterBasic& other) { *this = other; }

CQVCameraRegisterBasic& CQVCameraRegisterBasic::operator=(const CQVCameraRegisterBasic& other) {
  if (this == &other) return *this;
  mName = other.mName;
  mGroup = other.mGroup;
  mUnit = other.mUnit;
  mAddress = other.mAddress;
  mType = other.mType;
  mValue = other.mValue;
  mDouble = other.mDouble;
  mMax = other.mMax;
  mMin = other.mMin;
  mPhysical = other.mPhysical;
  mPrecision = other.mPrecision;
  mStep = other.mStep;
  mBitRegister = other.mBitRegister;
  mBitClearMask = other.mBitClearMask;
  return *this;
}

CQVCameraRegisterBasic::~CQVCameraRegisterBasic() = default;

void CQVCameraRegisterBasic::vSetRegisterName(const char16_t* name) { mName = field(name); }
void CQVCameraRegisterBasic::vSetRegisterGroupName(const char16_t* name) { mGroup = field(name); }
void CQVCameraRegisterBasic::vSetCaption(const char16_t* caption) { mCaption = field(caption); }

// Reads key by key and stops at the first failure, so a failed read leaves the fields before it
// changed and the later ones as they were. The order matters where one key is the default of
// another: Name before Caption, and Default before Current. Nothing here is clamped or mapped to
// physical registers.
uint32_t CQVCameraRegisterBasic::ulReadIni(void* ini, const char16_t* sectionName) {
  const std::u16string wideSection = field(sectionName);
  const std::string section = narrow(wideSection);
  if (readText(ini, section, "Name", wideSection, &mName)) return trace(kSource, __LINE__, "read register name");
  if (readText(ini, section, "Group", u"", &mGroup)) return trace(kSource, __LINE__, "read register group name");
  if (readText(ini, section, "Caption", mName, &mCaption)) return trace(kSource, __LINE__, "read register caption");
  if (readUnsigned(ini, section, "Address", 0xFFFFFFFFu, &mAddress))
    return trace(kSource, __LINE__, "read register address");

  std::u16string type, access;
  // Without a Type key the text is the section name. Unless the text is exactly D, UL or L, the
  // type, limits, default and current value keep what they held before.
  if (readText(ini, section, "Type", wideSection, &type)) return trace(kSource, __LINE__, "read register type");
  if (readText(ini, section, "Access", u"READ", &access)) return trace(kSource, __LINE__, "read register access");
  // A missing Access key means READ, but any text other than READ and WRITE means READ_WRITE.
  mAccess = access == u"READ" ? QVAccessType::READ : access == u"WRITE" ? QVAccessType::WRITE : QVAccessType::READ_WRITE;

  if (type == u"D") {
    if (readDouble(ini, section, "Default", -1.0, &mDefault)) return trace(kSource, __LINE__, "read register default");
    if (readDouble(ini, section, "Max", -1.0, &mMax)) return trace(kSource, __LINE__, "read register max");
    if (readDouble(ini, section, "Min", -1.0, &mMin)) return trace(kSource, __LINE__, "read register min");
    if (readDouble(ini, section, "Step", -1.0, &mStep)) return trace(kSource, __LINE__, "read register step");
    if (readUnsigned(ini, section, "Precision", 0, &mPrecision))
      return trace(kSource, __LINE__, "read register precision");
    // Only the double is read for D; mValue stays as it was. The L and UL branches do the reverse
    // and leave mDouble alone.
    if (readDouble(ini, section, "Current", mDefault, &mDouble)) return trace(kSource, __LINE__, "read register default");
    mType = QVRegTyp::D;
  } else if (type == u"UL") {
    uint32_t def = 0, max = 0, min = 0;
    if (readUnsigned(ini, section, "Default", 0, &def)) return trace(kSource, __LINE__, "read register default");
    mDefault = def;
    if (readUnsigned(ini, section, "Max", 0, &max)) return trace(kSource, __LINE__, "read register max");
    mMax = max;
    if (readUnsigned(ini, section, "Min", 0, &min)) return trace(kSource, __LINE__, "read register min");
    mMin = min;
    if (readUnsigned(ini, section, "Current", def, &mValue)) return trace(kSource, __LINE__, "read register default");
    mType = QVRegTyp::UL;
  } else if (type == u"L") {
    int32_t def = 0, max = 0, min = 0, current = 0;
    if (readSigned(ini, section, "Default", 0, &def)) return trace(kSource, __LINE__, "read register default");
    mDefault = def;
    if (readSigned(ini, section, "Max", 0, &max)) return trace(kSource, __LINE__, "read register max");
    mMax = max;
    if (readSigned(ini, section, "Min", 0, &min)) return trace(kSource, __LINE__, "read register min");
    mMin = min;
    if (readSigned(ini, section, "Current", def, &current)) return trace(kSource, __LINE__, "read register default");
    // The bit pattern is kept, so a Current of -2 is stored as 0xFFFFFFFE; ulClamp and ulWriteIni
    // turn it back to signed by the type.
    mValue = static_cast<uint32_t>(current);
    mType = QVRegTyp::L;
  }

  if (readText(ini, section, "Unit", u"", &mUnit)) return trace(kSource, __LINE__, "read register unit");

  if (readText(ini, section, "Bits", u"", &mBitsText)) return trace(kSource, __LINE__, "read register bits");
  // Clears names left by an earlier read, and sets lSameAs back to -1, which vDetectedMultipleBits
  // needs to find.
  for (auto& b : mBits) b = TypeBitDescription{};
  const auto bits = items(mBitsText);
  uint32_t named = 0;
  for (size_t i = 0; i < bits.size() && i < kBitCount; ++i) {
    // An entry's position is its bit number, so a text shorter than two characters leaves that bit
    // unnamed without moving the ones after it.
    if (bits[i].size() < 2) continue;
    copyName(mBits[i].szName, bits[i]);
    mBits[i].bValid = true;
    named |= 1u << i;
  }
  mBitRegister = !bits.empty();
  if (mBitRegister) {
    vDetectedMultipleBits();
    // The mask has a 1 for each bit without a name: with names at bits 0 and 3, named is 0x9 and
    // the mask 0xFFFFFFF6.
    mBitClearMask = ~named;
    // Equal limits switch clamping off, so bit patterns are not cut to a numeric range.
    mMax = mMin = 0.0;
  }

  if (readText(ini, section, "Value_Names", u"", &mValueNamesText))
    return trace(kSource, __LINE__, "read register value names");
  for (auto& v : mValues) v = TypeValueDescription{};
  const auto names = items(mValueNamesText);
  for (size_t i = 0; i < names.size() && i < kBitCount; ++i) {
    if (names[i].size() < 2) continue;
    copyName(mValues[i].szName, names[i]);
    mValues[i].bValid = true;
  }

  if (readText(ini, section, "Values", u"", &mValuesText)) return trace(kSource, __LINE__, "read register values");
  const auto values = items(mValuesText);
  for (size_t i = 0; i < values.size() && i < kBitCount; ++i) {
    TypeValueDescription& entry = mValues[i];
    // An entry under two characters invalidates its name as well, so a small number needs a
    // leading zero or prefix, such as 05 or 0x5.
    if (values[i].size() < 2) {
      entry.szName[0] = 0;
      entry.bValid = false;
      continue;
    }
    // A number counts only where Value_Names gave a name at the same position. A name beyond the
    // end of the Values list stays valid with the value 0.
    if (!entry.bValid) continue;
    const std::string text = narrow(values[i]);
    char* end = nullptr;
    const unsigned long long v = std::strtoull(text.c_str(), &end, 16);
    // Rejects text that is no hex number, has trailing characters or does not fit in 32 bits. Only
    // this entry becomes invalid; the read goes on.
    if (end == text.c_str() || *end != '\0' || v > 0xFFFFFFFFull)
      entry.bValid = false;
    else
      entry.dValue = static_cast<double>(v);
  }
  // A value table also switches clamping off, through equal limits.
  if (!values.empty()) mMax = mMin = 0.0;

  if (readUnsigned(ini, section, "Map", 0, &mMapMask)) return trace(kSource, __LINE__, "read register map");
  // The shift is the position of the lowest set bit of the mask: 0xF0 gives 4. A zero mask is kept
  // apart because countr_zero would return 32, which is no valid shift for a 32-bit word.
  mMapShift = mMapMask ? static_cast<uint32_t>(std::countr_zero(mMapMask)) : 0;
  uint32_t config = 1;
  if (readUnsigned(ini, section, "Config", 1, &config)) return trace(kSource, __LINE__, "read register config");
  mConfig = config != 0;

  // Named bits are numbered within the whole value, whereas Map makes the value a part of the
  // word, so a section may use only one of them. The fields are already filled when this fails.
  if (mBitRegister && mMapMask != 0)
    return fail(kBadContent, kSource, __LINE__, wideSection + u": no bit and mapping possible");
  // Comes last because it needs both the Current value and the valid marks of the bits.
  vValue2Bit();
  return 0;
}

// Writes the keys that ulReadIni reads and stops at the first failure, which leaves the section
// partly written. The type decides which form the numbers take.
uint32_t CQVCameraRegisterBasic::ulWriteIni(void* ini, const char16_t* sectionName) {
  const std::string section = narrow(field(sectionName));
  if (writeText(ini, section, "Name", mName)) return trace(kSource, __LINE__, "write register name");
  if (writeText(ini, section, "Group", mGroup)) return trace(kSource, __LINE__, "write register group name");
  if (writeText(ini, section, "Caption", mCaption)) return trace(kSource, __LINE__, "write register caption");
  if (writeUnsigned(ini, section, "Address", mAddress, true)) return trace(kSource, __LINE__, "write register address");
  if (writeText(ini, section, "Access", accessText(mAccess))) return trace(kSource, __LINE__, "write register access");
  switch (mType) {
    case QVRegTyp::D:
      if (writeDouble(ini, section, "Default", mDefault) || writeDouble(ini, section, "Current", mDouble))
        return trace(kSource, __LINE__, "write register default");
      if (writeDouble(ini, section, "Max", mMax)) return trace(kSource, __LINE__, "write register max");
      if (writeDouble(ini, section, "Min", mMin)) return trace(kSource, __LINE__, "write register min");
      if (writeDouble(ini, section, "Step", mStep)) return trace(kSource, __LINE__, "write register step");
      if (writeDouble(ini, section, "Precision", mPrecision))
        return trace(kSource, __LINE__, "write register precision");
      break;
    case QVRegTyp::L:
      // Signed, so that negative values read back as they were.
      if (writeSigned(ini, section, "Default", static_cast<int32_t>(toWord(mDefault))) ||
          writeSigned(ini, section, "Current", static_cast<int32_t>(mValue)))
        return trace(kSource, __LINE__, "write register default");
      if (writeSigned(ini, section, "Max", static_cast<int32_t>(toWord(mMax))))
        return trace(kSource, __LINE__, "write register max");
      if (writeSigned(ini, section, "Min", static_cast<int32_t>(toWord(mMin))))
        return trace(kSource, __LINE__, "write register min");
      break;
    case QVRegTyp::UL:
      if (writeUnsigned(ini, section, "Default", toWord(mDefault), false) ||
          writeUnsigned(ini, section, "Current", mValue, false))
        return trace(kSource, __LINE__, "write register default");
      if (writeUnsigned(ini, section, "Max", toWord(mMax), false)) return trace(kSource, __LINE__, "write register max");
      if (writeUnsigned(ini, section, "Min", toWord(mMin), false)) return trace(kSource, __LINE__, "write register min");
      break;
  }
  const char16_t* type = mType == QVRegTyp::D ? u"D" : mType == QVRegTyp::L ? u"L" : u"UL";
  if (writeText(ini, section, "Type", type)) return trace(kSource, __LINE__, "write register type");
  if (writeText(ini, section, "Unit", mUnit)) return trace(kSource, __LINE__, "write register unit");
  // The list texts go out as they were read, not rebuilt from mBits and mValues, so gaps and
  // invalid entries survive.
  if (writeText(ini, section, "Bits", mBitsText)) return trace(kSource, __LINE__, "write register bits");
  if (writeText(ini, section, "Value_Names", mValueNamesText))
    return trace(kSource, __LINE__, "write register value names");
  if (writeText(ini, section, "Values", mValuesText)) return trace(kSource, __LINE__, "write register values");
  if (writeUnsigned(ini, section, "Map", mMapMask, true)) return trace(kSource, __LINE__, "write register map");
  if (writeUnsigned(ini, section, "Config", mConfig ? 1 : 0, false))
    return trace(kSource, __LINE__, "write register config");
  if (writeText(ini, section, "##", std::u16string(31, u'-'))) return trace(kSource, __LINE__, "write breaks");
  return 0;
}

// A register that is not built from others has nothing to spread or collect. The setters call this
// in every case, and logical classes override it.
uint32_t CQVCameraRegisterBasic::ulMapToPhysicalRegister() { return 0; }
uint32_t CQVCameraRegisterBasic::ulMapFromPhysicalRegister() { return 0; }

// Brings a raw word into the limits, or returns it unchanged when they are equal. For an L
// register with limits -10 to 10, 0xFFFFFFF0 counts as -16 and becomes 0xFFFFFFF6, which is -10.
uint32_t CQVCameraRegisterBasic::ulClamp(uint32_t v) const {
  if (mMin == mMax) return v;
  // L compares as signed; UL and D as unsigned (a UL register may use the full 32 bits).
  const double x = mType == QVRegTyp::L ? static_cast<double>(static_cast<int32_t>(v)) : static_cast<double>(v);
  if (x > mMax) return toWord(mMax);
  if (x < mMin) return toWord(mMin);
  return v;
}

// The order is needed: the bit states follow the clamped value, and an override of the mapping
// reads the value through ulGetULong. The last hardware word is not changed.
void CQVCameraRegisterBasic::vSetValueULong(uint32_t value) {
  mValue = ulClamp(value);
  vValue2Bit();
  ulMapToPhysicalRegister();
}

void CQVCameraRegisterBasic::vSetValueDouble(double value) {
  // std::clamp requires its lower bound not to exceed the upper one, so the limits are put in
  // order first.
  if (mMin != mMax) value = std::clamp(value, std::min(mMin, mMax), std::max(mMin, mMax));
  mDouble = value;
  vValue2Bit();
  ulMapToPhysicalRegister();
}

// Keeps the entire word, not just the field, because vSetFieldValue needs the neighbouring bits
// later. With Map 0xF0, the word 0xAB gives the value 0xA before clamping.
void CQVCameraRegisterBasic::vSetValueMapped(uint32_t word) {
  mWord = word;
  mValue = ulClamp(mMapMask ? (word & mMapMask) >> mMapShift : word);
  ulMapToPhysicalRegister();
}

// Sets both value forms whatever the type, and takes the default as it is, without clamping it to
// the limits.
void CQVCameraRegisterBasic::vSetValueDefault() {
  mValue = toWord(mDefault);
  mDouble = mDefault;
  vValue2Bit();
  ulMapToPhysicalRegister();
}

// Replaces only the bits under Map and keeps the rest of the last word. With Map 0xF0 and last
// word 0xAB, the value 5 gives 0x50 | 0x0B = 0x5B. Value bits that do not fit the field are
// dropped: 0x15 also gives 0x5B.
void CQVCameraRegisterBasic::vSetFieldValue(uint32_t value) {
  vSetValueMapped(mMapMask ? ((value << mMapShift) & mMapMask) | (mWord & ~mMapMask) : value);
}

// Either pointer may be null if the caller does not want that part.
void CQVCameraRegisterBasic::vGetMapping(uint32_t* shift, uint32_t* mask) const {
  if (shift) *shift = mMapShift;
  if (mask) *mask = mMapMask;
}

// Built from the bit states rather than from mValue, so positions without a name are 0 here even
// if they are set in the value.
uint32_t CQVCameraRegisterBasic::ulGetBitValue() const {
  uint32_t v = 0;
  for (uint32_t i = 0; i < kBitCount; ++i)
    if (mBits[i].bValid && mBits[i].bState) v |= 1u << i;
  return v;
}

// Changes the states first and then carries them into mValue. It neither clamps nor maps to
// physical registers, unlike the vSetValue methods.
void CQVCameraRegisterBasic::vSetBit(uint32_t bit, bool state) {
  if (bit >= kBitCount) return;
  mBits[bit].bState = state;
  // lSameAs holds the first bit of a name, so with one name at bits 2 and 5, setting bit 2 also
  // sets bit 5.
  for (auto& b : mBits)
    if (b.lSameAs == static_cast<int32_t>(bit)) b.bState = state;
  for (uint32_t i = 0; i < kBitCount; ++i) {
    // Positions without a name keep whatever mValue has there.
    if (!mBits[i].bValid && mBits[i].lSameAs < 0) continue;
    if (mBits[i].bState)
      mValue |= 1u << i;
    else
      mValue &= ~(1u << i);
  }
}

// Leaves the target untouched if the index is 32 or more, so the caller should not count on it
// being filled.
void CQVCameraRegisterBasic::vGetBitDescription(TypeBitDescription* out, uint32_t i) const {
  if (out && i < kBitCount) *out = mBits[i];
}

void CQVCameraRegisterBasic::vGetValueDescription(TypeValueDescription* out, uint32_t i) const {
  if (out && i < kBitCount) *out = mValues[i];
}

void CQVCameraRegisterBasic::vSetPhysicalVector(TCameraRegisterList list) {
  vSetPhysicalVector(std::make_shared<const TCameraRegisterList>(std::move(list)));
}

// The list holds bare pointers, so the generation of the shared physical registers is noted with
// it. physicalNamed compares the two before it follows a pointer.
void CQVCameraRegisterBasic::vSetPhysicalVector(std::shared_ptr<const TCameraRegisterList> list) {
  mPhysicalList = std::move(list);
  mPhysicalGeneration = CQVCameraRegisterInterfaceBasic::pCameraRegisterVectorPhys.ulGeneration();
}

bool CQVCameraRegisterBasic::bGetUpdate() {
  const bool update = mUpdate;
  mUpdate = false;
  return update;
}

TCameraRegisterList CQVCameraRegisterBasic::physicalNamed(const std::u16string& name) const {
  TCameraRegisterList found;
  // With no list, or one from another generation, the result is empty and none of the lent
  // pointers is touched. The loops in the logical registers then simply do nothing.
  if (!mPhysicalList || mPhysicalGeneration != CQVCameraRegisterInterfaceBasic::pCameraRegisterVectorPhys.ulGeneration())
    return found;
  for (CQVCameraRegisterBasic* r : *mPhysicalList)
    if (r && name == r->GetRegisterName()) found.push_back(r);
  return found;
}

// Links each repeated name to its first bit. With one name at bits 1, 4 and 6, both 4 and 6 get 1;
// the test for a negative lSameAs keeps bit 6 from being linked to 4 on a later pass. Empty names
// are skipped so that unnamed bits do not form a group.
void CQVCameraRegisterBasic::vDetectedMultipleBits() {
  for (uint32_t i = 0; i + 1 < kBitCount; ++i) {
    if (!mBits[i].szName[0]) continue;
    const std::u16string name = mBits[i].szName;
    for (uint32_t j = i + 1; j < kBitCount; ++j)
      if (mBits[j].lSameAs < 0 && name == mBits[j].szName) mBits[j].lSameAs = static_cast<int32_t>(i);
  }
}

// Takes the states of the named bits from mValue; it must run after mValue has changed.
void CQVCameraRegisterBasic::vValue2Bit() {
  if (!mBitRegister) return;
  for (uint32_t i = 0; i < kBitCount; ++i)
    if (mBits[i].bValid) mBits[i].bState = (mValue >> i) & 1u;
}

// ---- plain register

CQVCameraRegisterStd::CQVCameraRegisterStd() = default;
CQVCameraRegisterStd::CQVCameraRegisterStd(const char16_t*) {}
// The base copy does not know mRanges, so each copy operation has to carry it over itself.
CQVCameraRegisterStd::CQVCameraRegisterStd(const CQVCameraRegisterStd& other) : CQVCameraRegisterBasic(other) {
  std::copy_n(other.mRanges, 4, mRanges);
}
CQVCameraRegisterStd& CQVCameraRegisterStd::operator=(const CQVCameraRegisterStd& other) {
  CQVCameraRegisterBasic::operator=(other);
  std::copy_n(other.mRanges, 4, mRanges);
  return *this;
}
CQVCameraRegisterStd::~CQVCameraRegisterStd() = default;

// ---- integration mode

uint32_t CQVCameraRegisterIntegrationMode::ulMapToPhysicalRegister() {
  struct Row {
    const char16_t* name;
    uint32_t byMode[5];  // modes 0 to 4; any other mode as mode 0
  };
  static const Row kRows[] = {
      {u"SHT_CTRL", {1, 0, 1, 1, 1}},         {u"SHT_PHASE", {0x67, 0, 0x67, 0x67, 0x67}},
      {u"SHT_ACTIVE", {0xE5, 0, 0xE5, 0xE5, 0xE5}}, {u"SHT_ACTIVE_TG", {0, 0, 0, 0, 0}},
      {u"SHT_ITERATIONS", {1, 0, 1, 1, 1}},   {u"MODE1_CTRL", {0, 1, 2, 3, 4}},
  };
  // A mode above 4 is sent out as mode 0, but the register's own value stays as it was set.
  const uint32_t mode = ulGetULong() <= 4 ? ulGetULong() : 0;
  for (const Row& row : kRows)
    for (CQVCameraRegisterBasic* p : physicalNamed(row.name)) {
      // Set as a field, so the other bits of that register's last word are kept. Mode 1, for
      // example, puts 0 in the five SHT registers and 1 in MODE1_CTRL.
      p->vSetFieldValue(row.byMode[mode]);
      p->vSetUpdate();
    }
  return 0;
}

// ---- pulse start and duration

CQVCameraRegisterPulse::CQVCameraRegisterPulse(QVRegTyp type, const char16_t* name, const char16_t* caption)
    : CQVCameraRegisterBasic(type, name, caption, 0) {}

// The base does not copy the physical list, so a new copy finds no start or end register until
// vSetPhysicalVector is called on it.
CQVCameraRegisterPulse::CQVCameraRegisterPulse(const CQVCameraRegisterPulse& other)
    : CQVCameraRegisterBasic(other), mStartReg(other.mStartReg), mEndReg(other.mEndReg) {}

CQVCameraRegisterPulse& CQVCameraRegisterPulse::operator=(const CQVCameraRegisterPulse& other) {
  CQVCameraRegisterBasic::operator=(other);
  mStartReg = other.mStartReg;
  mEndReg = other.mEndReg;
  return *this;
}

// The base part comes first and its error is passed on. Both register names default to the section
// name if their key is missing.
uint32_t CQVCameraRegisterPulse::ulReadIni(void* ini, const char16_t* sectionName) {
  if (uint32_t r = CQVCameraRegisterBasic::ulReadIni(ini, sectionName)) return r;
  const std::u16string wideSection = field(sectionName);
  const std::string section = narrow(wideSection);
  if (uint32_t r = readText(ini, section, "StartReg", wideSection, &mStartReg)) return r;
  if (uint32_t r = readText(ini, section, "EndReg", wideSection, &mEndReg)) return r;
  return 0;
}

uint32_t CQVCameraRegisterPulse::ulWriteIni(void* ini, const char16_t* sectionName) {
  if (CQVCameraRegisterBasic::ulWriteIni(ini, sectionName))
    return trace(kSource, __LINE__, "pulse write base class file");
  const std::string section = narrow(field(sectionName));
  if (writeText(ini, section, "StartReg", mStartReg) || writeText(ini, section, "EndReg", mEndReg))
    return trace(kSource, __LINE__, "pulse write file");
  return 0;
}

// Both pointers must be valid, as they are written without a check.
void CQVCameraRegisterPulse::vStartEnd(uint32_t* start, uint32_t* end) const {
  const auto s = physicalNamed(mStartReg);
  const auto e = physicalNamed(mEndReg);
  *start = s.empty() ? 0 : s.front()->ulGetULong();
  *end = e.empty() ? 0 : e.front()->ulGetULong();
}

// Moves the pulse or changes its length. With start 100 and end 150, a Pulse_Start of 120 gives
// 120 and 170, while a duration of 30 gives 100 and 130. Both old values are read before either
// register is written, since the duration is their difference.
uint32_t CQVCameraRegisterPulse::ulMapToPhysicalRegister() {
  uint32_t s = 0, e = 0;
  vStartEnd(&s, &e);
  const uint32_t v = ulGetULong();
  uint32_t start = s, end = s + v;
  if (std::u16string_view(GetRegisterName()) == u"Pulse_Start") {
    start = v;
    end = v + (e - s);  // the pulse keeps its duration
  }
  // Each register with that name is set, not just the first one that vStartEnd reads, and each
  // clamps to its own limits.
  for (CQVCameraRegisterBasic* p : physicalNamed(mStartReg)) {
    p->vSetValueULong(start);
    p->vSetUpdate();
  }
  for (CQVCameraRegisterBasic* p : physicalNamed(mEndReg)) {
    p->vSetValueULong(end);
    p->vSetUpdate();
  }
  return 0;
}

// Goes the other way: start 100 and end 150 give 100 for Pulse_Start and 50 for a duration.
uint32_t CQVCameraRegisterPulse::ulMapFromPhysicalRegister() {
  uint32_t s = 0, e = 0;
  vStartEnd(&s, &e);
  // Stored raw because vSetValueULong would map the value straight back, writing to the physical
  // registers and flagging them for update. The result is therefore not clamped either.
  vSetULongRaw(std::u16string_view(GetRegisterName()) == u"Pulse_Start" ? s : e - s);
  return 0;
}
