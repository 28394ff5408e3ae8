/*
 * Holds a register's length and address and, depending on the kind, turns them into a camera
 * request and takes the reply apart. pCreate picks the kind from a class name. The basic kind
 * builds no request and reports no received data, and the DX4 kind here adds a four-byte message
 * header with its ini keys. The DX3 kind frames the data behind one address byte and strips that
 * byte from the reply. Callers first ask ulGetSendData for the request and then pass the reply to
 * ulSetReceiveData on the same object, whose length must not change in between.
 */
#include "CRegisterAddressData.h"

#include <cstring>
#include <string>

#include "HWRegSupport.h"
#include "qvutils_error.h"

namespace framecam {

using namespace hwreg;

namespace {
constexpr const char* kRegisterAddressDataSource = "CRegisterAddressData.cpp";

// Reports the broken condition first, then both sizes; the returned handle is that of the second
// report.
uint32_t ulNoSpace(int line, const char* condition, uint32_t capacity, uint32_t length) {
  ulCondition(kRegisterAddressDataSource, line, condition);
  return ulError_Trace2(kRegisterAddressDataSource, line, u"Not enough dataspace in _ulMaxLength < ulLength (%d<%d)", int(capacity),
                        int(length));
}

// The current value serves as the default and is kept when the read fails. Only the low byte of a
// larger number is stored: 300 becomes 44.
uint32_t ulReadByte(QVINIHANDLE ini, const char* section, const char* key, uint8_t* value) {
  uint32_t v = *value;
  if (uint32_t r = ulIniFile_ReadUnsignedLongA(ini, section, key, v, &v, 0)) return r;
  *value = static_cast<uint8_t>(v);
  return 0;
}
}  // namespace

// ---- basic kind ----

CRegisterAddressDataBasic::CRegisterAddressDataBasic(const CRegisterAddressDataBasic& other)
    : ulLength(other.ulLength), ulAddress(other.ulAddress) {}

CRegisterAddressDataBasic::~CRegisterAddressDataBasic() = default;

// A request length of 0 tells CHWRegister::ulExchange to skip the channel, so a register of this
// kind needs none. The request buffer is left untouched.
uint32_t CRegisterAddressDataBasic::ulGetSendData(void*, uint32_t* _ulpSendDataLength, uint32_t, uint32_t,
                                                  const void*, uint32_t) {
  if (_ulpSendDataLength) *_ulpSendDataLength = 0;
  return 0;
}

// An output length of 0 makes CHWRegister::ulReadValue keep the mirror bytes of a register that
// has a nonzero length.
uint32_t CRegisterAddressDataBasic::ulSetReceiveData(void*, uint32_t* outputLength, uint32_t, const void*, uint32_t) {
  if (outputLength) *outputLength = 0;
  return 0;
}

// Both numbers are read before either is stored, so a failure leaves the old pair together.
uint32_t CRegisterAddressDataBasic::ulReadIni(QVINIHANDLE ini, const char* section) {
  if (!section) return ulNullPointer(kRegisterAddressDataSource, __LINE__, "_cpSection");
  uint32_t length = 0, address = 0;
  if (ulIniFile_ReadUnsignedLongA(ini, section, "ulLength", 0, &length, 0) ||
      ulIniFile_ReadUnsignedLongA(ini, section, "ulAddress", 0, &address, 0))
    return ulError_Trace1(kRegisterAddressDataSource, __LINE__, section);
  ulLength = length;
  ulAddress = address;
  return 0;
}

// CHWRegister calls this version by its qualified name for all kinds, so keys added in a derived
// class do not reach the register's ini section that way.
uint32_t CRegisterAddressDataBasic::ulWriteIni(QVINIHANDLE ini, const char* section) {
  if (!section) return ulNullPointer(kRegisterAddressDataSource, __LINE__, "_cpSection");
  if (ulIniFile_WriteUnsignedLongA(ini, section, "ulLength", ulLength, 0) ||
      ulIniFile_WriteUnsignedLongA(ini, section, "ulAddress", ulAddress, 1))
    return ulError_Trace1(kRegisterAddressDataSource, __LINE__, section);
  return 0;
}

// Each derived kind has its own version; copying a DX3 or DX4 object with this one would reduce it
// to the basic kind.
std::unique_ptr<CRegisterAddressDataBasic> CRegisterAddressDataBasic::pClone() const {
  return std::make_unique<CRegisterAddressDataBasic>(*this);
}

const char* CRegisterAddressDataBasic::cpGetClassName() const { return "CRegisterAddressDataBasic"; }

// Always returns an object: a null, empty or unknown name gives the basic kind, and CHWRegister
// relies on that when it uses the result unchecked. A new kind needs a branch here to be created
// by name.
std::unique_ptr<CRegisterAddressDataBasic> CRegisterAddressDataBasic::pCreate(const char* className) {
  const std::string name = className ? className : "";
  if (name == kRegisterAddressDataKappaDX3) return std::make_unique<CRegisterAddressDataKappaDX3>();
  if (name == kRegisterAddressDataKappaDX4) return std::make_unique<CRegisterAddressDataKappaDX4>();
  return std::make_unique<CRegisterAddressDataBasic>();
}

// ---- DX3 ----

CRegisterAddressDataKappaDX3::~CRegisterAddressDataKappaDX3() = default;

// Builds one address byte followed by ulLength data bytes. *_ulpSendDataLength is set only on
// success, so a caller must check the result before using it.
uint32_t CRegisterAddressDataKappaDX3::ulGetSendData(void* _vpSendData, uint32_t* _ulpSendDataLength,
                                                     uint32_t _ulMaxLength, uint32_t, const void* _vpData,
                                                     uint32_t dataSize) {
  if (!_vpSendData) return ulNullPointer(kRegisterAddressDataSource, __LINE__, "_vpSendData");
  if (!_ulpSendDataLength) return ulNullPointer(kRegisterAddressDataSource, __LINE__, "_ulpSendDataLength");
  if (!_vpData) return ulNullPointer(kRegisterAddressDataSource, __LINE__, "_vpData");
  // Strictly greater, because the address byte takes one place: a buffer of 260 bytes allows at
  // most 259 data bytes.
  if (!(_ulMaxLength > ulLength)) return ulNoSpace(__LINE__, "_ulMaxLength > ulLength", _ulMaxLength, ulLength);
  // The copy below takes ulLength bytes, so a shorter source would be read past its end. Bytes
  // beyond ulLength are ignored.
  if (dataSize < ulLength) {
    ulCondition(kRegisterAddressDataSource, __LINE__, "_ulDataSize >= ulLength");
    return ulError_Trace2(kRegisterAddressDataSource, __LINE__, u"Data size %d below register length %d", int(dataSize), int(ulLength));
  }
  auto* out = static_cast<uint8_t*>(_vpSendData);
  // Address 5 gives 5 * 2 + 0x40 = 0x4A. Only the low byte is kept, so addresses up to 95 (0xFE)
  // fit and 96 would wrap to 0.
  out[0] = static_cast<uint8_t>(ulAddress * 2 + 0x40);
  std::memcpy(out + 1, _vpData, ulLength);
  // The address byte and every data byte go out (a fixed length of 2 would cut registers
  // longer than one byte).
  *_ulpSendDataLength = ulLength + 1;
  return 0;
}

// Strips the address byte and hands on the data. With a null output it only checks the reply's
// length and reports 0 bytes.
uint32_t CRegisterAddressDataKappaDX3::ulSetReceiveData(void* output, uint32_t* outputLength, uint32_t _ulMaxLength,
                                                        const void* _vpReceiveData, uint32_t _ulReceiveDataLength) {
  if (!_vpReceiveData) return ulNullPointer(kRegisterAddressDataSource, __LINE__, "_vpReceiveData");
  // The length must match exactly: a register of 2 bytes needs a reply of 3. An empty or cut reply
  // fails here, before anything is copied.
  if (_ulReceiveDataLength != ulLength + 1) {
    ulCondition(kRegisterAddressDataSource, __LINE__, "_ulReceiveDataLength == ulLength + 1");
    return ulError_Trace2(kRegisterAddressDataSource, __LINE__, u"_ulReceiveDataLength () != ulLength () + 1");
  }
  if (output) {
    // Equality is enough here, unlike in ulGetSendData, because the address byte is not copied to
    // the output.
    if (!(_ulMaxLength >= ulLength)) return ulNoSpace(__LINE__, "_ulMaxLength >= ulLength", _ulMaxLength, ulLength);
    // Byte 0 echoes the address; the data follow.
    std::memcpy(output, static_cast<const uint8_t*>(_vpReceiveData) + 1, ulLength);
    if (outputLength) *outputLength = ulLength;
  } else if (outputLength) {
    *outputLength = 0;
  }
  return 0;
}

// Naming the derived class keeps the DX3 framing in the copy that CHWRegister's copy constructor
// makes through a base pointer.
std::unique_ptr<CRegisterAddressDataBasic> CRegisterAddressDataKappaDX3::pClone() const {
  return std::make_unique<CRegisterAddressDataKappaDX3>(*this);
}

const char* CRegisterAddressDataKappaDX3::cpGetClassName() const { return kRegisterAddressDataKappaDX3; }

// ---- DX4 ----

CRegisterAddressDataKappaDX4::~CRegisterAddressDataKappaDX4() = default;

// The base part is stored first, so a failure in the header keys leaves the new length and address
// in place with the old header.
uint32_t CRegisterAddressDataKappaDX4::ulReadIni(QVINIHANDLE ini, const char* section) {
  if (CRegisterAddressDataBasic::ulReadIni(ini, section)) return ulError_Trace1(kRegisterAddressDataSource, __LINE__, section);
  // The present header bytes are the defaults, so an absent key keeps its value; the four are
  // stored together only after all reads succeed.
  uint8_t src = cpSrc, dst = cpDst, group = cpGroupID, message = cpMessageID;
  if (ulReadByte(ini, section, "cpSrc", &src) || ulReadByte(ini, section, "cpDst", &dst) ||
      ulReadByte(ini, section, "cpGroupID", &group) || ulReadByte(ini, section, "cpMessageID", &message))
    return ulError_Trace1(kRegisterAddressDataSource, __LINE__, section);
  vSetMessageHeader(src, dst, group, message);
  return 0;
}

// Base keys come first, in the same section as the header keys, matching the order in ulReadIni.
uint32_t CRegisterAddressDataKappaDX4::ulWriteIni(QVINIHANDLE ini, const char* section) {
  if (CRegisterAddressDataBasic::ulWriteIni(ini, section)) return ulError_Trace1(kRegisterAddressDataSource, __LINE__, section);
  if (ulIniFile_WriteUnsignedLongA(ini, section, "cpSrc", cpSrc, 0) ||
      ulIniFile_WriteUnsignedLongA(ini, section, "cpDst", cpDst, 0) ||
      ulIniFile_WriteUnsignedLongA(ini, section, "cpGroupID", cpGroupID, 0) ||
      ulIniFile_WriteUnsignedLongA(ini, section, "cpMessageID", cpMessageID, 0))
    return ulError_Trace1(kRegisterAddressDataSource, __LINE__, section);
  return 0;
}

// As with DX3, the derived class is named so that the copy stays of this kind.
std::unique_ptr<CRegisterAddressDataBasic> CRegisterAddressDataKappaDX4::pClone() const {
  return std::make_unique<CRegisterAddressDataKappaDX4>(*this);
}

const char* CRegisterAddressDataKappaDX4::cpGetClassName() const { return kRegisterAddressDataKappaDX4; }

// Stores the four bytes as given; in this code they are used only by the ini methods, since no
// request is built from them.
void CRegisterAddressDataKappaDX4::vSetMessageHeader(uint8_t source, uint8_t destination, uint8_t groupId,
                                                     uint8_t messageId) {
  cpSrc = source;
  cpDst = destination;
  cpGroupID = groupId;
  cpMessageID = messageId;
}

}  // namespace framecam
