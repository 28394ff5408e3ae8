// The camera's hardware-register container: an ordered list of hardware registers and
// one of logical hardware registers over them, addressed by index, read and written as
// one tree of ini sections.
//
// Tree of section S (i, j upper-case hexadecimal; k, m, n decimal):
//   S                                   "vpHWRegisterSize", "vpLogHWRegisterSize"
//   S\HWRegister{i}                     "cpClassName", "cpPropertyName", "cpRegisterName", "ulMemPosition"
//   S\HWRegister{i}\RegisterData        "ulLength", "ulAddress"
//   S\LogHWRegister{j}                  "bRead", "bWrite", "bIntegerOperation", "ulMin", "ulMax",
//                                       "ulRegBits", "sConvert", "bBitField", "RegListSize"
//   S\LogHWRegister{j}\BitField         "vListFieldSize"
//   ...\BitField\vListField{k}          "ulShift", "ulBits", "Description", "vListDataSize"
//   ...\vListField{k}\vListData{m}      "Description", "Value"
//   S\LogHWRegister{j}\RegList{n}       "RegList", "Shift", "Mask"
//
// An index at or beyond a list's size fails with 0x7400000 "Index %s out of range: %d<%d".
// No locks: the camera object's calls, which the driver serialises, use it.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "CHWRegister.h"
#include "CHWRegisterExchange.h"
#include "CLogHWRegister.h"
#include "qvutils_data.h"
#include "qvutils_ini.h"

namespace framecam {

class CBasisCGC;

class CHWRegProperty {
 public:
  // Lists at most this long are read from a tree.
  static constexpr uint32_t kMaxListSize = 4096;

  explicit CHWRegProperty(CBasisCGC* connector) : mConnector(connector) {}
  CHWRegProperty(const CHWRegProperty&) = delete;
  CHWRegProperty& operator=(const CHWRegProperty&) = delete;
  ~CHWRegProperty();

  // The channel every hardware register (present and future) exchanges messages through.
  void vSetExchange(CHWRegisterExchange* exchange);

  uint32_t ulGetHWRegisterCount(uint32_t* count) const;
  uint32_t ulGetLogHWRegisterCount(uint32_t* count) const;
  // Replace the list by n new registers; return n.
  uint32_t ulCreateHWRegisters(uint32_t n);
  uint32_t ulCreateLogHWRegisters(uint32_t n);

  // vSetRegister of hardware register _uiHWRegister; returns 0 or 0x7400000.
  uint32_t vSetHWRegister(const char* className, const char* propertyName, const char* registerName,
                          uint32_t _uiHWRegister, uint32_t length);

  uint32_t ulWriteHWRegisterValue(const void* value, uint32_t _uiHWRegister, bool exchange);
  uint32_t ulReadHWRegisterValue(void* value, uint32_t _uiHWRegister, bool exchange);
  uint32_t ulWriteHWRegister(uint32_t _uiHWRegister, bool exchange);
  uint32_t ulReadHWRegister(uint32_t _uiHWRegister, bool exchange);

  uint32_t ulWriteLogHWRegisterValue(const void* value, uint32_t _uiLogHWRegister, bool exchange);
  uint32_t ulReadLogHWRegisterValue(void* value, uint32_t _uiLogHWRegister, bool exchange);
  uint32_t ulWriteLogHWRegister(uint32_t _uiLogHWRegister, bool exchange);
  uint32_t ulReadLogHWRegister(uint32_t _uiLogHWRegister, bool exchange);

  // Reads the whole tree of section; the lists are replaced only when all of it was read.
  // A hardware register longer than maxLength bytes (the values its user moves in and out
  // of it) fails with 0x5100000, naming it.
  uint32_t ulReadIni(QVINIHANDLE ini, const char* section, uint32_t maxLength = kPropertyValueSize);
  uint32_t ulWriteIni(QVINIHANDLE ini, const char* section);

  // Null for an index out of range.
  CHWRegister* pGetHWRegister(uint32_t index) const;
  CLogHWRegister* pGetLogHWRegister(uint32_t index) const;

 private:
  uint32_t ulHW(uint32_t index, CHWRegister** reg, int line) const;
  uint32_t ulLog(uint32_t index, CLogHWRegister** reg, int line) const;

  CBasisCGC* mConnector;
  CHWRegisterExchange* mExchange = nullptr;
  THWRegisterList mHWRegisters;
  std::vector<std::unique_ptr<CLogHWRegister>> mLogHWRegisters;
};

}  // namespace framecam
