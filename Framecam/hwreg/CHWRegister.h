// One hardware register of the camera: a byte range of a property of the camera
// instance (its mirror) and the address data that say how the register is reached.
//
// With the exchange flag, reads and writes send the address data's request over the
// register's exchange channel and interpret the reply; without it they only move bytes
// between the mirror and the caller's value. Address data that build no request (the
// basic and DX4 kinds) send nothing; a read through them keeps the mirror as it is.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "CHWRegisterExchange.h"
#include "CRegisterAddressData.h"
#include "qvutils_ini.h"

namespace framecam {

class CBasisCGC;

class CHWRegister {
 public:
  // Request, reply and interpreted-reply buffers of one exchange.
  static constexpr uint32_t kMessageSize = 260;

  CHWRegister() = default;
  explicit CHWRegister(CBasisCGC* connector) : mConnector(connector) {}
  // Copies connector, exchange channel, names, position and a copy of the address data.
  CHWRegister(const CHWRegister& other);
  CHWRegister& operator=(const CHWRegister&) = delete;
  ~CHWRegister();

  // The object whose property container holds the mirror property; null fails with 0x7500000.
  uint32_t ulSetConnector(CBasisCGC* _pConnector);
  void vSetExchange(CHWRegisterExchange* exchange) { mExchange = exchange; }

  // Names given as null are kept; the mirror position becomes index * 4; new address
  // data of the named class with address index and the given length.
  void vSetRegister(const char* className, const char* propertyName, const char* registerName, uint32_t index,
                    uint32_t length);

  // Writes the register from its mirror bytes.
  uint32_t ulWriteProperty(bool exchange);
  // Writes the register from ulLength bytes at value and stores them in the mirror.
  uint32_t ulWriteValue(const void* value, bool exchange);
  // Reads the register into its mirror bytes.
  uint32_t ulReadProperty(bool exchange);
  // Reads the register and copies its ulLength mirror bytes to value.
  uint32_t ulReadValue(void* value, bool exchange);

  // "cpClassName", "cpPropertyName", "cpRegisterName", "ulMemPosition" in section, and
  // "ulLength", "ulAddress" in "<section>\RegisterData".
  uint32_t ulReadIni(QVINIHANDLE ini, const char* section);
  uint32_t ulWriteIni(QVINIHANDLE ini, const char* section);

  CBasisCGC* pGetConnector() const { return mConnector; }
  const char* cpGetClassName() const { return cpClassName.c_str(); }
  const char* cpGetPropertyName() const { return cpPropertyName.c_str(); }
  const char* cpGetRegisterName() const { return cpRegisterName.c_str(); }
  uint32_t ulGetMemPosition() const { return ulMemPosition; }
  // Null until a class is set.
  CRegisterAddressDataBasic* pGetRegisterData() const { return psRegisterData.get(); }

 private:
  uint32_t ulMirror(uint8_t** mirror, int line);
  uint32_t ulExchange(bool write, const void* data, uint8_t* interpreted, uint32_t* interpretedLength, bool* sent);
  CHWRegisterExchange* pExchange() const;
  uint32_t ulNoRegisterData(int line) const;

  CBasisCGC* mConnector = nullptr;
  CHWRegisterExchange* mExchange = nullptr;
  std::string cpClassName;
  std::string cpPropertyName;
  std::string cpRegisterName;
  uint32_t ulMemPosition = 0;
  std::unique_ptr<CRegisterAddressDataBasic> psRegisterData;
};

}  // namespace framecam
