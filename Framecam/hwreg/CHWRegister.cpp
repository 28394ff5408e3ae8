/*
 * Moves one register's bytes between a caller's value, a mirror inside a property of the connector
 * object and, when asked, the camera. The value and property methods share two helpers: ulMirror
 * finds the mirror bytes and checks their range, and ulExchange builds a request from the address
 * data, sends it and interprets the reply. The property methods are the value methods with the
 * mirror itself as the caller's buffer. A register description from vSetRegister or ulReadIni must
 * be in place before an access; the connector is needed wherever the mirror is.
 */
#include "CHWRegister.h"

#include <cstring>

#include "CBasisCGC.h"
#include "HWRegSupport.h"
#include "qvutils_data.h"
#include "qvutils_error.h"

namespace framecam {

using namespace hwreg;

namespace {
constexpr const char* kHWRegisterSource = "CHWRegister.cpp";
// Names are cut to kNameSize - 1, so at most 259 characters are kept.
constexpr size_t kNameSize = 260;
}  // namespace

// The connector and channel pointers are shared, not owned, so both must outlive the copies that
// use them. The address data are cloned, so a new length or address in one register leaves its
// copy alone.
CHWRegister::CHWRegister(const CHWRegister& other)
    : mConnector(other.mConnector),
      mExchange(other.mExchange),
      cpClassName(other.cpClassName),
      cpPropertyName(other.cpPropertyName),
      cpRegisterName(other.cpRegisterName),
      ulMemPosition(other.ulMemPosition),
      psRegisterData(other.psRegisterData ? other.psRegisterData->pClone() : nullptr) {}

CHWRegister::~CHWRegister() = default;

// A null argument leaves the earlier connector in place.
uint32_t CHWRegister::ulSetConnector(CBasisCGC* _pConnector) {
  if (!_pConnector) return ulNullPointer(kHWRegisterSource, __LINE__, "_pConnector");
  mConnector = _pConnector;
  return 0;
}

void CHWRegister::vSetRegister(const char* className, const char* propertyName, const char* registerName,
                               uint32_t index, uint32_t length) {
  auto copy = [](std::string& field, const char* text) {
    // strnlen stops after 259 characters, so a longer text is cut rather than rejected.
    if (text) field.assign(text, strnlen(text, kNameSize - 1));
  };
  copy(cpClassName, className);
  copy(cpPropertyName, propertyName);
  copy(cpRegisterName, registerName);
  // Mirror positions advance in steps of four bytes: index 3 starts at byte 12, while the address
  // set below stays 3.
  ulMemPosition = index * 4;
  // Built from the stored name, not the argument, so a null className gives fresh data of the
  // previous class. pCreate does not return null, which lets the next lines use the result
  // unchecked.
  psRegisterData = CRegisterAddressDataBasic::pCreate(cpClassName.c_str());
  psRegisterData->vSetAddress(index);
  psRegisterData->vSetLength(length);
}

// line comes from the caller, so the report points at the access that found no address data.
uint32_t CHWRegister::ulNoRegisterData(int line) const {
  ulCondition(kHWRegisterSource, line, "psRegisterData");
  return ulError_Trace2(kHWRegisterSource, line, u"Class %S not exist.", cpClassName.c_str());
}

// A channel set on the register wins. The cast yields null for a null connector or one that is no
// CHWRegisterExchange; ulExchange makes that an error only when there is something to send.
CHWRegisterExchange* CHWRegister::pExchange() const {
  if (mExchange) return mExchange;
  return dynamic_cast<CHWRegisterExchange*>(mConnector);
}

// The register's bytes inside its mirror property, checked to lie within the value area.
uint32_t CHWRegister::ulMirror(uint8_t** mirror, int line) {
  // psRegisterData is used below without a check, so callers test it first.
  if (!mConnector) return ulNullPointer(kHWRegisterSource, line, "_pConnector");
  uint8_t* area = mConnector->ucpGetProperty(cpPropertyName.c_str());
  if (!area) return ulError_Trace1(kHWRegisterSource, line, cpRegisterName.c_str());
  // Added in 64 bits because position 0xFFFFFFFC with length 8 would wrap to 4 in 32 bits and pass
  // the check.
  const uint64_t end = uint64_t(ulMemPosition) + psRegisterData->ulGetLength();
  if (end > kPropertyValueSize) {
    ulCondition(kHWRegisterSource, line, "ulMemPosition + ulLength <= 1040");
    return ulError_Trace2(kHWRegisterSource, line, u"Register %S lies beyond property %S (%d+%d)", cpRegisterName.c_str(),
                          cpPropertyName.c_str(), int(ulMemPosition), int(psRegisterData->ulGetLength()));
  }
  *mirror = area + ulMemPosition;
  return 0;
}

// Does one round trip. data must hold the register's length in bytes and interpreted must have
// room for kMessageSize; *sent turns true only once the channel has succeeded and its reply length
// is accepted.
uint32_t CHWRegister::ulExchange(bool write, const void* data, uint8_t* interpreted, uint32_t* interpretedLength,
                                 bool* sent) {
  uint8_t request[kMessageSize] = {};
  uint8_t reply[kMessageSize] = {};
  uint32_t requestLength = 0, replyLength = 0;
  *interpretedLength = 0;
  *sent = false;
  if (psRegisterData->ulGetSendData(request, &requestLength, kMessageSize, write ? 1 : 0, data,
                                    psRegisterData->ulGetLength()))
    return ulError_Trace1(kHWRegisterSource, __LINE__, cpRegisterName.c_str());
  if (requestLength > 0) {  // address data that build nothing send nothing
    CHWRegisterExchange* channel = pExchange();
    if (!channel)
      return ulError_Register2(kFailed, kHWRegisterSource, __LINE__, u"No message exchange for register %S",
                               cpRegisterName.c_str());
    if (channel->ulExchangeMessage(request, requestLength, reply, &replyLength, kMessageSize))
      return ulError_Trace1(kHWRegisterSource, __LINE__, cpRegisterName.c_str());
    // The channel reports this length itself, so it is checked before ulSetReceiveData takes it as
    // the number of bytes in reply.
    if (replyLength > kMessageSize)
      return ulError_Register2(kFailed, kHWRegisterSource, __LINE__, u"Reply of %d bytes beyond %d", int(replyLength),
                               int(kMessageSize));
    *sent = true;
  }
  // Runs even when nothing was sent: replyLength is then 0, and the basic kind answers with an
  // interpreted length of 0.
  if (psRegisterData->ulSetReceiveData(interpreted, interpretedLength, kMessageSize, reply, replyLength))
    return ulError_Trace1(kHWRegisterSource, __LINE__, cpRegisterName.c_str());
  return 0;
}

// The camera comes first and the mirror second, so a failed exchange returns with the mirror
// unchanged.
uint32_t CHWRegister::ulWriteValue(const void* value, bool exchange) {
  if (!value) return ulNullPointer(kHWRegisterSource, __LINE__, "_vpValue");
  if (!psRegisterData) return ulNoRegisterData(__LINE__);
  bool sent = false;
  if (exchange) {
    uint8_t interpreted[kMessageSize];
    uint32_t interpretedLength = 0;
    if (ulExchange(true, value, interpreted, &interpretedLength, &sent))
      return ulError_Trace1(kHWRegisterSource, __LINE__, cpRegisterName.c_str());
  }
  uint8_t* mirror = nullptr;
  if (ulMirror(&mirror, __LINE__)) {
    // A register sent to the camera need not be mirrored; one that was not sent must be.
    if (!sent) return ulError_Trace1(kHWRegisterSource, __LINE__, cpRegisterName.c_str());
    // The exchange has succeeded, so the mirror's failure is dropped and the write counts as done.
    vError_Delete();
    return 0;
  }
  // memmove, because ulWriteProperty passes the mirror as value and source and destination are
  // then the same bytes.
  std::memmove(mirror, value, psRegisterData->ulGetLength());
  return 0;
}

uint32_t CHWRegister::ulWriteProperty(bool exchange) {
  if (!psRegisterData) return ulNoRegisterData(__LINE__);
  uint8_t* mirror = nullptr;
  // The mirror is the source here, so a missing one fails even with the exchange flag, unlike in
  // ulWriteValue.
  if (ulMirror(&mirror, __LINE__) || ulWriteValue(mirror, exchange))
    return ulError_Trace1(kHWRegisterSource, __LINE__, cpRegisterName.c_str());
  return 0;
}

uint32_t CHWRegister::ulReadValue(void* value, bool exchange) {
  if (!value) return ulNullPointer(kHWRegisterSource, __LINE__, "_vpValue");
  if (!psRegisterData) return ulNoRegisterData(__LINE__);
  uint8_t* mirror = nullptr;
  // Resolved before the exchange, so nothing is sent for a register without a mirror.
  if (ulMirror(&mirror, __LINE__)) return ulError_Trace1(kHWRegisterSource, __LINE__, cpRegisterName.c_str());
  const uint32_t length = psRegisterData->ulGetLength();
  if (exchange) {
    uint8_t interpreted[kMessageSize];
    uint32_t interpretedLength = 0;
    bool sent = false;
    if (ulExchange(false, value, interpreted, &interpretedLength, &sent))
      return ulError_Trace1(kHWRegisterSource, __LINE__, cpRegisterName.c_str());
    // A reply that carried no data for the register leaves the mirror as it is.
    if (interpretedLength >= length && length <= kMessageSize) std::memcpy(mirror, interpreted, length);
  }
  // The value is taken from the mirror in both modes: fresh bytes after a reply with data,
  // otherwise the last stored ones. From ulReadProperty both pointers are equal.
  std::memmove(value, mirror, length);
  return 0;
}

uint32_t CHWRegister::ulReadProperty(bool exchange) {
  if (!psRegisterData) return ulNoRegisterData(__LINE__);
  uint8_t* mirror = nullptr;
  if (ulMirror(&mirror, __LINE__) || ulReadValue(mirror, exchange))
    return ulError_Trace1(kHWRegisterSource, __LINE__, cpRegisterName.c_str());
  return 0;
}

uint32_t CHWRegister::ulReadIni(QVINIHANDLE ini, const char* section) {
  if (!section) return ulNullPointer(kHWRegisterSource, __LINE__, "_cpSection");
  // Locals keep the register unchanged when one of these reads fails.
  std::string className, propertyName, registerName;
  uint32_t position = 0;
  if (ulReadText(ini, section, "cpClassName", "NoClassName", &className) ||
      ulReadText(ini, section, "cpPropertyName", "NoPropertyName", &propertyName) ||
      ulReadText(ini, section, "cpRegisterName", "NoRegisterName", &registerName) ||
      ulIniFile_ReadUnsignedLongA(ini, section, "ulMemPosition", 0, &position, 0))
    return ulError_Trace1(kHWRegisterSource, __LINE__, section);
  cpClassName = className.substr(0, kNameSize - 1);
  cpPropertyName = propertyName.substr(0, kNameSize - 1);
  cpRegisterName = registerName.substr(0, kNameSize - 1);
  // Used as a byte offset as it stands, without the factor 4 of vSetRegister; ulMirror checks its
  // range at each access.
  ulMemPosition = position;
  psRegisterData = CRegisterAddressDataBasic::pCreate(cpClassName.c_str());
  // The tree keeps only the basic keys of every kind; a failing read keeps the defaults.
  const std::string data = std::string(section) + "\\RegisterData";
  // The qualified call bypasses the DX4 override, so the message header bytes keep their defaults.
  if (psRegisterData->CRegisterAddressDataBasic::ulReadIni(ini, data.c_str())) vError_Delete();
  return 0;
}

uint32_t CHWRegister::ulWriteIni(QVINIHANDLE ini, const char* section) {
  if (!section) return ulNullPointer(kHWRegisterSource, __LINE__, "_cpSection");
  if (ulIniFile_WriteStringA(ini, section, "cpClassName", cpClassName.c_str()) ||
      ulIniFile_WriteStringA(ini, section, "cpPropertyName", cpPropertyName.c_str()) ||
      ulIniFile_WriteStringA(ini, section, "cpRegisterName", cpRegisterName.c_str()) ||
      ulIniFile_WriteUnsignedLongA(ini, section, "ulMemPosition", ulMemPosition, 0))
    return ulError_Trace1(kHWRegisterSource, __LINE__, section);
  const std::string data = std::string(section) + "\\RegisterData";
  // Replaces missing address data, so the subsection is still written, with length 0.
  CRegisterAddressDataBasic none;
  none.vSetLength(0);
  CRegisterAddressDataBasic* registerData = psRegisterData ? psRegisterData.get() : &none;
  if (registerData->CRegisterAddressDataBasic::ulWriteIni(ini, data.c_str()))
    return ulError_Trace1(kHWRegisterSource, __LINE__, section);
  return 0;
}

}  // namespace framecam
