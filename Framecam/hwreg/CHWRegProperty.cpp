/*
 * Holds hardware registers and logical registers in two lists and forwards reads and writes by
 * index to the register concerned. Indexed transfers first resolve the register through ulHW or
 * ulLog, so a bad index ends in an error before a register is touched. Logical registers receive
 * the address of the hardware list, not of its elements, so the list's contents can be swapped
 * while that address stays good. Replacing a list destroys its old registers, and pointers
 * obtained earlier must not be used afterwards.
 */
#include "CHWRegProperty.h"

#include "HWRegSupport.h"
#include "TLanguage.h"
#include "qvexception.h"
#include "qvutils_error.h"

namespace framecam {

using namespace hwreg;

namespace {
constexpr const char* kHWRegPropertySource = "CHWRegProperty.cpp";

// Limits the size before ulReadIni allocates a list of that length. On refusal *size already holds
// the rejected number, so callers must look at the result first.
uint32_t ulReadSize(QVINIHANDLE ini, const char* section, const char* key, uint32_t* size) {
  if (ulIniFile_ReadUnsignedLongA(ini, section, key, 0, size, 0)) return ulError_Trace1(kHWRegPropertySource, __LINE__, key);
  if (*size > CHWRegProperty::kMaxListSize)
    return ulError_Register2(kBadParam, kHWRegPropertySource, __LINE__, u"%S %d in [%S] beyond %d", key, int(*size), section,
                             int(CHWRegProperty::kMaxListSize));
  return 0;
}
}  // namespace

// Members are destroyed in reverse order of declaration, so the logical registers go while the
// hardware list they refer to still exists. Keep that order in the class.
CHWRegProperty::~CHWRegProperty() = default;

// The pointer is kept for registers created or read later and passed on to the present ones. The
// container does not own it.
void CHWRegProperty::vSetExchange(CHWRegisterExchange* exchange) {
  mExchange = exchange;
  for (auto& reg : mHWRegisters) reg->vSetExchange(exchange);
}

// A null count is accepted and simply receives nothing.
uint32_t CHWRegProperty::ulGetHWRegisterCount(uint32_t* count) const {
  if (count) *count = static_cast<uint32_t>(mHWRegisters.size());
  return 0;
}

uint32_t CHWRegProperty::ulGetLogHWRegisterCount(uint32_t* count) const {
  if (count) *count = static_cast<uint32_t>(mLogHWRegisters.size());
  return 0;
}

// Returns the number of registers, not an error code, so a nonzero result is no failure here. The
// list is completed aside first; the old registers are destroyed when the function ends.
uint32_t CHWRegProperty::ulCreateHWRegisters(uint32_t n) {
  THWRegisterList list(n);
  for (auto& reg : list) {
    reg = std::make_unique<CHWRegister>(mConnector);
    reg->vSetExchange(mExchange);
  }
  mHWRegisters.swap(list);
  return n;
}

uint32_t CHWRegProperty::ulCreateLogHWRegisters(uint32_t n) {
  std::vector<std::unique_ptr<CLogHWRegister>> list(n);
  // Takes the address of the member list, so hardware registers may be created or replaced after
  // the logical ones.
  for (auto& reg : list) reg = std::make_unique<CLogHWRegister>(&mHWRegisters);
  mLogHWRegisters.swap(list);
  return n;
}

// The caller passes its own line so that the error points to the call, not to this helper. *reg is
// set only on success: with 3 registers, index 2 passes and index 3 fails.
uint32_t CHWRegProperty::ulHW(uint32_t index, CHWRegister** reg, int line) const {
  if (index >= mHWRegisters.size())
    return ulIndexOutOfRange(kHWRegPropertySource, line, "_uiHWRegister", index, static_cast<uint32_t>(mHWRegisters.size()));
  *reg = mHWRegisters[index].get();
  return 0;
}

uint32_t CHWRegProperty::ulLog(uint32_t index, CLogHWRegister** reg, int line) const {
  if (index >= mLogHWRegisters.size())
    return ulIndexOutOfRange(kHWRegPropertySource, line, "_uiLogHWRegister", index, static_cast<uint32_t>(mLogHWRegisters.size()));
  *reg = mLogHWRegisters[index].get();
  return 0;
}

// Unlike ulHW this records no error. The container keeps ownership, and the pointer ends with the
// next replacement of the list.
CHWRegister* CHWRegProperty::pGetHWRegister(uint32_t index) const {
  return index < mHWRegisters.size() ? mHWRegisters[index].get() : nullptr;
}

CLogHWRegister* CHWRegProperty::pGetLogHWRegister(uint32_t index) const {
  return index < mLogHWRegisters.size() ? mLogHWRegisters[index].get() : nullptr;
}

// Returns an error code despite its prefix. The index both selects the register and is handed on
// to it.
uint32_t CHWRegProperty::vSetHWRegister(const char* className, const char* propertyName, const char* registerName,
                                        uint32_t _uiHWRegister, uint32_t length) {
  CHWRegister* reg = nullptr;
  if (ulHW(_uiHWRegister, &reg, __LINE__)) return ulError_Trace1(kHWRegPropertySource, __LINE__, "vSetHWRegister");
  reg->vSetRegister(className, propertyName, registerName, _uiHWRegister, length);
  return 0;
}

uint32_t CHWRegProperty::ulWriteHWRegisterValue(const void* value, uint32_t _uiHWRegister, bool exchange) {
  CHWRegister* reg = nullptr;
  // The || calls the register only after ulHW has set reg; otherwise reg is still null. The other
  // transfer methods depend on the same order.
  if (ulHW(_uiHWRegister, &reg, __LINE__) || reg->ulWriteValue(value, exchange))
    return ulError_Trace1(kHWRegPropertySource, __LINE__, "ulWriteHWRegisterValue");
  return 0;
}

// No buffer size is passed, so the caller must provide room for what the selected register
// delivers.
uint32_t CHWRegProperty::ulReadHWRegisterValue(void* value, uint32_t _uiHWRegister, bool exchange) {
  CHWRegister* reg = nullptr;
  if (ulHW(_uiHWRegister, &reg, __LINE__) || reg->ulReadValue(value, exchange))
    return ulError_Trace1(kHWRegPropertySource, __LINE__, "ulReadHWRegisterValue");
  return 0;
}

// Takes no value from the caller; the register performs the transfer through its own
// ulWriteProperty.
uint32_t CHWRegProperty::ulWriteHWRegister(uint32_t _uiHWRegister, bool exchange) {
  CHWRegister* reg = nullptr;
  if (ulHW(_uiHWRegister, &reg, __LINE__) || reg->ulWriteProperty(exchange))
    return ulError_Trace1(kHWRegPropertySource, __LINE__, "ulWriteHWRegister");
  return 0;
}

uint32_t CHWRegProperty::ulReadHWRegister(uint32_t _uiHWRegister, bool exchange) {
  CHWRegister* reg = nullptr;
  if (ulHW(_uiHWRegister, &reg, __LINE__) || reg->ulReadProperty(exchange))
    return ulError_Trace1(kHWRegPropertySource, __LINE__, "ulReadHWRegister");
  return 0;
}

uint32_t CHWRegProperty::ulWriteLogHWRegisterValue(const void* value, uint32_t _uiLogHWRegister, bool exchange) {
  CLogHWRegister* reg = nullptr;
  if (ulLog(_uiLogHWRegister, &reg, __LINE__) || reg->ulWriteValue(value, exchange))
    return ulError_Trace1(kHWRegPropertySource, __LINE__, "ulWriteLogHWRegisterValue");
  return 0;
}

uint32_t CHWRegProperty::ulReadLogHWRegisterValue(void* value, uint32_t _uiLogHWRegister, bool exchange) {
  CLogHWRegister* reg = nullptr;
  if (ulLog(_uiLogHWRegister, &reg, __LINE__) || reg->ulReadValue(value, exchange))
    return ulError_Trace1(kHWRegPropertySource, __LINE__, "ulReadLogHWRegisterValue");
  return 0;
}

// The logical counterpart of ulWriteHWRegister: no value comes in, and the logical register writes
// its underlying registers itself.
uint32_t CHWRegProperty::ulWriteLogHWRegister(uint32_t _uiLogHWRegister, bool exchange) {
  CLogHWRegister* reg = nullptr;
  if (ulLog(_uiLogHWRegister, &reg, __LINE__) || reg->ulWriteRegisters(exchange))
    return ulError_Trace1(kHWRegPropertySource, __LINE__, "ulWriteLogHWRegister");
  return 0;
}

uint32_t CHWRegProperty::ulReadLogHWRegister(uint32_t _uiLogHWRegister, bool exchange) {
  CLogHWRegister* reg = nullptr;
  // Null as the destination means that the read takes place but no value is handed back to the
  // caller.
  if (ulLog(_uiLogHWRegister, &reg, __LINE__) || reg->ulReadValue(nullptr, exchange))
    return ulError_Trace1(kHWRegPropertySource, __LINE__, "ulReadLogHWRegister");
  return 0;
}

uint32_t CHWRegProperty::ulReadIni(QVINIHANDLE ini, const char* section, uint32_t maxLength) {
  if (ulCheckIni(kHWRegPropertySource, __LINE__, ini, section)) return ulError_Trace1(kHWRegPropertySource, __LINE__, "CHWRegProperty");
  // The new tree is built aside and replaces the lists only when all of it was read.
  uint32_t size = 0;
  if (ulReadSize(ini, section, "vpHWRegisterSize", &size)) return ulError_Trace1(kHWRegPropertySource, __LINE__, section);
  // Starts as a list of null pointers that the loop fills. An early return destroys this partial
  // list and leaves the members as they were.
  THWRegisterList hw(size);
  for (uint32_t i = 0; i < size; ++i) {
    hw[i] = std::make_unique<CHWRegister>(mConnector);
    // Connector and exchange are supplied as in ulCreateHWRegisters, so loaded registers use the
    // same channel as created ones.
    hw[i]->vSetExchange(mExchange);
    // The index is written in hexadecimal, so the register at index 10 is looked up under A, not
    // 10.
    const std::string sub = sSubsectionHex(section, "HWRegister", i);
    if (hw[i]->ulReadIni(ini, sub.c_str())) return ulError_Trace1(kHWRegPropertySource, __LINE__, section);
    const uint32_t length = hw[i]->pGetRegisterData()->ulGetLength();
    // Can be tested only after the register was read, as the length comes from its own section. A
    // length equal to maxLength passes; one byte more abandons the whole load.
    if (length > maxLength)
      return ulError_Register2(kBadParam, kHWRegPropertySource, __LINE__, u"%S",
                               qv::format(QV_LANG("Register %s in [%s] ist %u Bytes lang, länger als %u",
                                                  "Register %s in [%s] is %u bytes long, longer than %u"),
                                          hw[i]->cpGetRegisterName(), sub.c_str(), length, maxLength)
                                   .c_str());
  }
  if (ulReadSize(ini, section, "vpLogHWRegisterSize", &size)) return ulError_Trace1(kHWRegPropertySource, __LINE__, section);
  std::vector<std::unique_ptr<CLogHWRegister>> log(size);
  for (uint32_t j = 0; j < size; ++j) {
    // Refers to the container's own list, which receives the new registers below.
    log[j] = std::make_unique<CLogHWRegister>(&mHWRegisters);
    if (log[j]->ulReadIni(ini, sSubsectionHex(section, "LogHWRegister", j).c_str()))
      return ulError_Trace1(kHWRegPropertySource, __LINE__, section);
  }
  // Both swaps come after the last step that can fail, and swapping these vectors does not throw,
  // so the two lists change together. The locals now hold the old registers; log was declared
  // after hw and is therefore destroyed first, before the hardware registers it refers to.
  mHWRegisters.swap(hw);
  mLogHWRegisters.swap(log);
  return 0;
}

// Stops at the first failure and does not undo what was already written to the ini. Keys and
// section names must match those in ulReadIni, so change them in both places.
uint32_t CHWRegProperty::ulWriteIni(QVINIHANDLE ini, const char* section) {
  if (ulCheckIni(kHWRegPropertySource, __LINE__, ini, section)) return ulError_Trace1(kHWRegPropertySource, __LINE__, "CHWRegProperty");
  if (ulIniFile_WriteUnsignedLongA(ini, section, "vpHWRegisterSize", static_cast<uint32_t>(mHWRegisters.size()), 0))
    return ulError_Trace1(kHWRegPropertySource, __LINE__, section);
  for (uint32_t i = 0; i < mHWRegisters.size(); ++i)
    if (mHWRegisters[i]->ulWriteIni(ini, sSubsectionHex(section, "HWRegister", i).c_str()))
      return ulError_Trace1(kHWRegPropertySource, __LINE__, section);
  if (ulIniFile_WriteUnsignedLongA(ini, section, "vpLogHWRegisterSize",
                                   static_cast<uint32_t>(mLogHWRegisters.size()), 0))
    return ulError_Trace1(kHWRegPropertySource, __LINE__, section);
  // Sections beyond the current count are not deleted; the stored size keeps a later read from
  // visiting them.
  for (uint32_t j = 0; j < mLogHWRegisters.size(); ++j)
    if (mLogHWRegisters[j]->ulWriteIni(ini, sSubsectionHex(section, "LogHWRegister", j).c_str()))
      return ulError_Trace1(kHWRegPropertySource, __LINE__, section);
  return 0;
}

}  // namespace framecam
