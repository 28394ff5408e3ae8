// One camera register as a register description section describes it: name, caption and
// group, hardware address, value type, limits, default and unit, and either named bits, a
// table of named values or a bit field (Map) inside a hardware word. The current value is
// kept as the hardware word last seen, the unsigned value and the double value.
//
// Texts are wide (16-bit) strings; texts longer than 259 characters are cut. Status results
// are 0 or the handle of an error registered with the utility library.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "qvcamctr_export.h"

// Value types as stored: L signed 32-bit, UL unsigned 32-bit, D double (on the hardware an
// IEEE 754 single-precision word).
enum class QVRegTyp : uint32_t { L = 0, UL = 1, D = 2 };
enum class QVAccessType : uint32_t { READ_WRITE = 0, READ = 1, WRITE = 2 };

struct TypeBitDescription {
  char16_t szName[260] = {};
  bool bValid = false;
  int32_t lSameAs = -1;  // index of an earlier bit with the same name, -1 if none
  bool bState = false;
};

struct TypeValueDescription {
  char16_t szName[260] = {};
  double dValue = 0.0;
  bool bValid = false;
};

class CQVCameraRegisterBasic;
// Register pointers that a list lends; the registers are owned elsewhere.
using TCameraRegisterList = std::vector<CQVCameraRegisterBasic*>;

class QVCAMCTR_API CQVCameraRegisterBasic {
 public:
  static constexpr uint32_t kBitCount = 32;

  CQVCameraRegisterBasic();
  CQVCameraRegisterBasic(QVRegTyp type, const char16_t* name, const char16_t* caption, uint32_t address);
  // Copies name, group, unit, address, type, values, limits, physical mark, precision,
  // step, bit-register flag and bit clear mask; everything else keeps its default (copy)
  // or its old value (assignment).
  CQVCameraRegisterBasic(const CQVCameraRegisterBasic& other);
  CQVCameraRegisterBasic& operator=(const CQVCameraRegisterBasic& other);
  virtual ~CQVCameraRegisterBasic();

  // Reads the register from a description section of an open ini handle.
  virtual uint32_t ulReadIni(void* ini, const char16_t* section);
  virtual uint32_t ulWriteIni(void* ini, const char16_t* section);
  // Logical registers spread their value over physical registers and take it back.
  virtual uint32_t ulMapToPhysicalRegister();
  virtual uint32_t ulMapFromPhysicalRegister();

  const char16_t* GetRegisterName() const { return mName.c_str(); }
  const char16_t* GetGroupName() const { return mGroup.c_str(); }
  const char16_t* GetCaption() const { return mCaption.c_str(); }
  const char16_t* GetUnit() const { return mUnit.c_str(); }
  void vSetRegisterName(const char16_t* name);
  void vSetRegisterGroupName(const char16_t* name);
  void vSetCaption(const char16_t* caption);

  QVRegTyp GetRegisterType() const { return mType; }
  void vSetRegisterType(QVRegTyp type) { mType = type; }
  QVAccessType GetAccessType() const { return mAccess; }
  uint32_t ulGetRegisterAddress() const { return mAddress; }
  uint32_t ulGetPrecision() const { return mPrecision; }
  double dGetMax() const { return mMax; }
  double dGetMin() const { return mMin; }
  double dGetStep() const { return mStep; }
  double dGetDefault() const { return mDefault; }

  uint32_t ulGetULong() const { return mValue; }
  double dGetDouble() const { return mDouble; }
  uint32_t ulGetValueGlobal() const { return mWord; }  // the hardware word last mapped

  // Clamped into [Min, Max] when they differ, then mapped to physical registers.
  void vSetValueULong(uint32_t value);
  void vSetValueDouble(double value);
  // A hardware word: the value is its Map field (the whole word without Map), clamped.
  void vSetValueMapped(uint32_t word);
  void vSetValueDefault();
  // The value as the register's field within its last hardware word (vSetValueMapped of
  // the merged word; the value itself without Map).
  void vSetFieldValue(uint32_t value);

  void vGetMapping(uint32_t* shift, uint32_t* mask) const;

  bool bGetBitReg() const { return mBitRegister; }
  uint32_t ulGetBitClearMask() const { return mBitClearMask; }
  uint32_t ulGetBitValue() const;
  // Sets bit n and the bits of the same name; bit 32 and above are ignored.
  void vSetBit(uint32_t bit, bool state);
  void vGetBitDescription(TypeBitDescription* out, uint32_t i) const;
  void vGetValueDescription(TypeValueDescription* out, uint32_t i) const;

  void vSetPhysical(bool physical) { mPhysical = physical; }
  bool bGetPhysical() const { return mPhysical; }
  // The physical registers a logical register is built from (lent, not owned). A list
  // taken before the shared physical registers were replaced is treated as empty.
  void vSetPhysicalVector(TCameraRegisterList list);
  // The same list shared by all registers of a set: one copy, not one per register.
  void vSetPhysicalVector(std::shared_ptr<const TCameraRegisterList> list);
  // Flags the register for the next update of the physical interface.
  void vSetUpdate() { mUpdate = true; }
  // Returns the update flag and clears it.
  bool bGetUpdate();
  bool bGetconfig() const { return mConfig; }

 protected:
  // The registers of that name in the physical list, in list order.
  TCameraRegisterList physicalNamed(const std::u16string& name) const;
  void vSetULongRaw(uint32_t value) { mValue = value; }

 private:
  void vDetectedMultipleBits();
  void vValue2Bit();
  uint32_t ulClamp(uint32_t value) const;

  std::shared_ptr<const TCameraRegisterList> mPhysicalList;
  uint32_t mPhysicalGeneration = 0;
  std::u16string mName = u"default reg";
  std::u16string mGroup;
  std::u16string mCaption;
  std::u16string mUnit;
  std::u16string mBitsText;
  std::u16string mValuesText;
  std::u16string mValueNamesText;
  uint32_t mAddress = 0;
  uint32_t mMapMask = 0;
  uint32_t mMapShift = 0;
  uint32_t mWord = 0;
  uint32_t mValue = 0;
  uint32_t mPrecision = 0;
  uint32_t mBitClearMask = 0xFFFFFFFFu;
  QVRegTyp mType = QVRegTyp::D;
  double mMax = 255.0;
  double mMin = 0.0;
  double mDefault = 0.0;
  double mDouble = 0.0;
  double mStep = 0.0;
  QVAccessType mAccess = QVAccessType::READ_WRITE;
  bool mUpdate = false;
  bool mConfig = true;
  bool mPhysical = false;
  bool mBitRegister = false;
  TypeBitDescription mBits[kBitCount];
  TypeValueDescription mValues[kBitCount];
};

// A plain register; physical registers are always of this kind.
class QVCAMCTR_API CQVCameraRegisterStd : public CQVCameraRegisterBasic {
 public:
  CQVCameraRegisterStd();
  explicit CQVCameraRegisterStd(const char16_t* name);  // the name is not used
  CQVCameraRegisterStd(const CQVCameraRegisterStd& other);
  CQVCameraRegisterStd& operator=(const CQVCameraRegisterStd& other);
  ~CQVCameraRegisterStd() override;
  void vSetRanges(uint32_t, uint32_t, uint32_t, uint32_t) {}
  uint32_t ulMapToPhysicalRegister() override { return 0; }
  uint32_t ulMapFromPhysicalRegister() override { return 0; }

 private:
  uint32_t mRanges[4] = {0, 0, 0, 0};
};

// The integration mode (logical): a mode number spread over the six shutter and mode
// registers "SHT_CTRL", "SHT_PHASE", "SHT_ACTIVE", "SHT_ACTIVE_TG", "SHT_ITERATIONS",
// "MODE1_CTRL".
class QVCAMCTR_API CQVCameraRegisterIntegrationMode : public CQVCameraRegisterBasic {
 public:
  CQVCameraRegisterIntegrationMode() = default;
  CQVCameraRegisterIntegrationMode(const CQVCameraRegisterIntegrationMode&) : CQVCameraRegisterBasic() {}
  CQVCameraRegisterIntegrationMode& operator=(const CQVCameraRegisterIntegrationMode&) { return *this; }
  uint32_t ulMapToPhysicalRegister() override;
  uint32_t ulMapFromPhysicalRegister() override { return 0; }
};

// Pulse start ("Pulse_Start") or pulse duration (any other name) over a start and an end
// physical register ("StartReg", "EndReg").
class QVCAMCTR_API CQVCameraRegisterPulse : public CQVCameraRegisterBasic {
 public:
  CQVCameraRegisterPulse() = default;
  CQVCameraRegisterPulse(QVRegTyp type, const char16_t* name, const char16_t* caption);
  CQVCameraRegisterPulse(const CQVCameraRegisterPulse& other);
  CQVCameraRegisterPulse& operator=(const CQVCameraRegisterPulse& other);
  uint32_t ulReadIni(void* ini, const char16_t* section) override;
  uint32_t ulWriteIni(void* ini, const char16_t* section) override;
  uint32_t ulMapToPhysicalRegister() override;
  uint32_t ulMapFromPhysicalRegister() override;
  const char16_t* GetStartRegister() const { return mStartReg.c_str(); }
  const char16_t* GetEndRegister() const { return mEndReg.c_str(); }

 private:
  // The values of the first start and end registers (0 when missing).
  void vStartEnd(uint32_t* start, uint32_t* end) const;

  std::u16string mStartReg;
  std::u16string mEndReg;
};
