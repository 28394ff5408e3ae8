// How a hardware register is addressed on the camera: its address and length, and the
// messages of one camera family that read or write it.
//
// The basic kind builds and interprets nothing. The DX3 kind sends the address byte
// (address * 2 + 0x40) followed by the data, and takes a reply of the address echo
// followed by the data. The DX4 kind carries the message header bytes of its camera but
// builds nothing either: the DX4 camera talks to its head itself.
#pragma once

#include <cstdint>
#include <memory>

#include "qvutils_ini.h"

namespace framecam {

inline constexpr const char* kRegisterAddressDataKappaDX3 = "CRegisterAddressDataKappaDX3";
inline constexpr const char* kRegisterAddressDataKappaDX4 = "CRegisterAddressDataKappaDX4";

class CRegisterAddressDataBasic {
 public:
  CRegisterAddressDataBasic() = default;
  CRegisterAddressDataBasic(const CRegisterAddressDataBasic& other);
  CRegisterAddressDataBasic& operator=(const CRegisterAddressDataBasic&) = delete;
  virtual ~CRegisterAddressDataBasic();

  // Builds the request that reads (write 0) or writes (write 1) the data at _vpData
  // (dataSize bytes) into _vpSendData (_ulMaxLength bytes) and stores its length.
  virtual uint32_t ulGetSendData(void* _vpSendData, uint32_t* _ulpSendDataLength, uint32_t _ulMaxLength,
                                 uint32_t write, const void* _vpData, uint32_t dataSize);
  // Interprets a reply and copies the register's data to output (_ulMaxLength bytes,
  // may be null); outputLength (may be null) receives the number of data bytes.
  virtual uint32_t ulSetReceiveData(void* output, uint32_t* outputLength, uint32_t _ulMaxLength,
                                    const void* _vpReceiveData, uint32_t _ulReceiveDataLength);
  // "ulLength" and "ulAddress" of the section.
  virtual uint32_t ulReadIni(QVINIHANDLE ini, const char* section);
  virtual uint32_t ulWriteIni(QVINIHANDLE ini, const char* section);
  // A new object of the same kind with the same fields.
  virtual std::unique_ptr<CRegisterAddressDataBasic> pClone() const;
  // The kind's class name ("CRegisterAddressDataBasic" for the basic kind).
  virtual const char* cpGetClassName() const;

  void vSetLength(uint32_t length) { ulLength = length; }
  void vSetAddress(uint32_t address) { ulAddress = address; }
  uint32_t ulGetLength() const { return ulLength; }
  uint32_t ulGetAddress() const { return ulAddress; }

  // The kind named by class name: DX3, DX4, or the basic kind for any other text.
  static std::unique_ptr<CRegisterAddressDataBasic> pCreate(const char* className);

 protected:
  uint32_t ulLength = 1;   // data bytes of the register
  uint32_t ulAddress = 0;  // the register's address on the camera
};

class CRegisterAddressDataKappaDX3 : public CRegisterAddressDataBasic {
 public:
  CRegisterAddressDataKappaDX3() = default;
  CRegisterAddressDataKappaDX3(const CRegisterAddressDataKappaDX3& other) = default;
  ~CRegisterAddressDataKappaDX3() override;

  // Request: byte 0 = address * 2 + 0x40 (low 8 bits), then ulLength data bytes; the
  // write flag does not change it.
  uint32_t ulGetSendData(void* _vpSendData, uint32_t* _ulpSendDataLength, uint32_t _ulMaxLength, uint32_t write,
                         const void* _vpData, uint32_t dataSize) override;
  // Reply: ulLength + 1 bytes, byte 0 the address echo, the data from byte 1 on; the data
  // are copied to output from its first byte.
  uint32_t ulSetReceiveData(void* output, uint32_t* outputLength, uint32_t _ulMaxLength, const void* _vpReceiveData,
                            uint32_t _ulReceiveDataLength) override;
  std::unique_ptr<CRegisterAddressDataBasic> pClone() const override;
  const char* cpGetClassName() const override;
};

class CRegisterAddressDataKappaDX4 : public CRegisterAddressDataBasic {
 public:
  CRegisterAddressDataKappaDX4() = default;
  CRegisterAddressDataKappaDX4(const CRegisterAddressDataKappaDX4& other) = default;
  ~CRegisterAddressDataKappaDX4() override;

  // The base keys, then "cpSrc", "cpDst", "cpGroupID" and "cpMessageID".
  uint32_t ulReadIni(QVINIHANDLE ini, const char* section) override;
  uint32_t ulWriteIni(QVINIHANDLE ini, const char* section) override;
  std::unique_ptr<CRegisterAddressDataBasic> pClone() const override;
  const char* cpGetClassName() const override;

  void vSetMessageHeader(uint8_t source, uint8_t destination, uint8_t groupId, uint8_t messageId);
  uint8_t ucGetSource() const { return cpSrc; }
  uint8_t ucGetDestination() const { return cpDst; }
  uint8_t ucGetGroupID() const { return cpGroupID; }
  uint8_t ucGetMessageID() const { return cpMessageID; }

 private:
  uint8_t cpSrc = 0;
  uint8_t cpDst = 0;
  uint8_t cpGroupID = 0;
  uint8_t cpMessageID = 0;
};

}  // namespace framecam
