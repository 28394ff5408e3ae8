#include "KappaSerialControlInterface.h"

#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "FramecamErrors.h"
#include "clser_api.h"
#include "clserialhub.h"
#include "qvutils_error.h"
#include "qvutils_ini.h"

namespace framecam {

namespace {

constexpr const char* kSource = "KappaSerialControlInterface.cpp";
constexpr uint32_t kMaxMessageNumber = 1584;

#define KSCI_ENTRY(n, check, g, s, gc, r, name) {n, check, g, s, gc, r, 1, name}

const KSCI_MESSAGE kTable2[] = {
    KSCI_ENTRY(0, 1, 0x28, 0x03, 0x04, 0x97, "Set/Get AGC"),
    KSCI_ENTRY(1, 1, 0x28, 0x01, 0x02, 0x96, "Set/Get AIT"),
    KSCI_ENTRY(2, 0, 0x46, 0x03, 0x04, 0x97, "Set/Get Gamma"),
    KSCI_ENTRY(3, 1, 0x28, 0x07, 0x08, 0x99, "Set/Get Manual Gain"),
    KSCI_ENTRY(4, 0, 0x46, 0x0E, 0x0F, 0x9D, "Set/Get Digital Gain"),
    KSCI_ENTRY(5, 0, 0x46, 0x0C, 0x0D, 0x9C, "Set/Get Digital Offset"),
    KSCI_ENTRY(6, 1, 0xA0, 0x01, 0x02, 0x96, "IO Mode"),
    KSCI_ENTRY(7, 1, 0xA0, 0x03, 0x04, 0x97, "IO Port"),
    KSCI_ENTRY(8, 1, 0xA0, 0x8C, 0x8D, 0xF0, "IO Config"),
    KSCI_ENTRY(9, 1, 0x5A, 0x01, 0x02, 0x96, "Test Pattern"),
    KSCI_ENTRY(10, 1, 0x00, 0x00, 0x00, 0x00, "No Message"),
};

const KSCI_MESSAGE kTable3[] = {
    KSCI_ENTRY(0, 1, 0x46, 0x02, 0x52, 0xA2, "Set/Get AGC"),
    KSCI_ENTRY(1, 1, 0x46, 0x01, 0x51, 0xA1, "Set/Get AIT"),
    KSCI_ENTRY(2, 0, 0x19, 0x01, 0x51, 0xA1, "Set/Get Gamma"),
    KSCI_ENTRY(3, 1, 0x14, 0x01, 0x51, 0xA1, "Set/Get Manual Gain"),
    KSCI_ENTRY(4, 0, 0x46, 0x0E, 0x0F, 0x9D, "Set/Get Digital Gain"),
    KSCI_ENTRY(5, 0, 0x46, 0x0C, 0x0D, 0x9C, "Set/Get Digital Offset"),
    KSCI_ENTRY(6, 1, 0xA0, 0x01, 0x02, 0x96, "IO Mode"),
    KSCI_ENTRY(7, 1, 0xA0, 0x03, 0x04, 0x97, "IO Port"),
    KSCI_ENTRY(8, 1, 0xA0, 0x8C, 0x8D, 0xF0, "IO Config"),
    KSCI_ENTRY(9, 1, 0x5A, 0x01, 0x02, 0x96, "Test Pattern"),
    KSCI_ENTRY(10, 1, 0x00, 0x00, 0x00, 0x00, "No Message"),
};

bool sizeValid(uint32_t bytes) { return bytes == 1 || bytes == 2 || bytes == 4; }

uint32_t baudFlag(uint32_t speed) {
  switch (speed) {
    case 9600: return clser::kBaud9600;
    case 19200: return clser::kBaud19200;
    case 38400: return clser::kBaud38400;
    case 57600: return clser::kBaud57600;
    case 115200: return clser::kBaud115200;
    case 230400: return clser::kBaud230400;
    case 460800: return clser::kBaud460800;
    case 921600: return clser::kBaud921600;
    default: return 0;
  }
}

// A value of 1, 2 or 4 bytes from memory, as the caller's variable holds it.
uint32_t loadValue(const void* value, uint32_t size) {
  switch (size) {
    case 1: return *static_cast<const uint8_t*>(value);
    case 2: {
      uint16_t v;
      std::memcpy(&v, value, 2);
      return v;
    }
    default: {
      uint32_t v;
      std::memcpy(&v, value, 4);
      return v;
    }
  }
}

void storeValue(void* target, uint32_t value, uint32_t size) {
  if (size == 1) {
    *static_cast<uint8_t*>(target) = static_cast<uint8_t>(value);
  } else if (size == 2) {
    const uint16_t v = static_cast<uint16_t>(value);
    std::memcpy(target, &v, 2);
  } else if (size == 4) {
    std::memcpy(target, &value, 4);
  }
}

}  // namespace

KappaSerialControlInterface::KappaSerialControlInterface() = default;

KappaSerialControlInterface::~KappaSerialControlInterface() {
  if (mSerialRef) {
    vTrace("clSerialClose", "\nclSerialClose");
    clSerialClose(mSerialRef);
    mSerialRef = nullptr;
  }
}

void* KappaSerialControlInterface::pGetSerialRef() { return mSerialRef; }
uint32_t KappaSerialControlInterface::ulReservedSerial(uint32_t, uint32_t) { return 0; }

void KappaSerialControlInterface::vSetProtocolVersion(int32_t version) {
  mProtocolVersion = version;
  char text[32];
  std::snprintf(text, sizeof text, "Protocol version: %d", int(version));
  vTrace("vSetProtocolVersion", text);
}

const KSCI_MESSAGE& KappaSerialControlInterface::message(int32_t version, uint32_t number) {
  const KSCI_MESSAGE* table = version == 2 ? kTable2 : kTable3;
  for (size_t i = 0; i < std::size(kTable2); ++i)
    if (table[i].ulNumber == number) return table[i];
  return table[std::size(kTable2) - 1];
}

// ---- trace

void KappaSerialControlInterface::vTrace(const char* label, const char* text) {
  if (!mTrace) return;
  // The trace line holds 268 characters.
  std::string t(text ? text : "");
  if (t.size() > 267) t.resize(267);
  ulError_Info2(u"%20S:%S", label, t.c_str());
}

void KappaSerialControlInterface::vTraceBytes(const char* label, const uint8_t* bytes, uint32_t count) {
  if (!mTrace) return;
  std::string t;
  char b[4];
  // At most 89 bytes fit the line; a longer message is cut there.
  for (uint32_t i = 0; i < count && i < 89; ++i) {
    std::snprintf(b, sizeof b, "%02X ", bytes[i]);
    t += b;
  }
  vTrace(label, t.c_str());
}

uint32_t KappaSerialControlInterface::ulCameraLinkError(const char* function, int32_t code, int line) {
  char text[260] = {};
  uint32_t size = sizeof text;
  const char* message = clGetErrorText(mManufacturer, code, text, &size) == 0 ? text : "Error Code not Found!";
  std::snprintf(mErrorText, sizeof mErrorText, "CameraLink:\nFunction: %s, ErrorCode: %d\n ErrorMessage: %s",
                function, int(code), message);
  return ulError_Register2(kFailed, kSource, line, u"%S", mErrorText);
}

// ---- port

uint32_t KappaSerialControlInterface::ulCheckPort(uint32_t index, uint32_t* match) {
  char manufacturer[260] = {}, port[260] = {};
  uint32_t manufacturerSize = sizeof manufacturer, portSize = sizeof port;
  const int32_t r = clGetPortInfo(index, manufacturer, &manufacturerSize, port, &portSize, &mApiVersion);
  if (r != 0) return ulCameraLinkError("clGetPortInfo", r, __LINE__);
  if (match)
    *match = strcasecmp(manufacturer, mManufacturer) == 0 && strcasecmp(port, mPortName) == 0 ? 1 : 0;
  return 0;
}

uint32_t KappaSerialControlInterface::ulReadIni(const char* iniFile, const char* section) {
  vTrace("ulReadIni", "\nulReadIni");
  QVINIHANDLE ini = nullptr;
  uint32_t r = ulIniFile_CreateHandleA(0, 0, iniFile, &ini);
  if (r) return ulError_Trace2(kSource, __LINE__, u"ulReadIni");
  uint32_t firstByte = 0, read = 0, write = 0;
  if ((r = ulIniFile_ReadStringA(ini, section, "MANUFACTURER", "SERIAL", mManufacturer, sizeof mManufacturer, 0,
                                 nullptr)) ||
      (r = ulIniFile_ReadStringA(ini, section, "CLPORT", "COM1", mPortName, sizeof mPortName, 0, nullptr)) ||
      (r = ulIniFile_ReadUnsignedLongA(ini, section, "SPEED", 115200, &mSpeed, 0)) ||
      (r = ulIniFile_ReadUnsignedLongA(ini, section, "PROTOKOLL", 0, &mTrace, 0)) ||
      (r = ulIniFile_ReadUnsignedLongA(ini, section, "TIMEOUT_FIRSTBYTE", mTimeouts.firstByteMs, &firstByte, 0)) ||
      (r = ulIniFile_ReadUnsignedLongA(ini, section, "TIMEOUT_READ", mTimeouts.readMs, &read, 0)) ||
      (r = ulIniFile_ReadUnsignedLongA(ini, section, "TIMEOUT_WRITE", mTimeouts.writeMs, &write, 0))) {
    ulIniFile_DeleteHandle(&ini);
    return ulError_Trace2(kSource, __LINE__, u"ulReadIni");
  }
  ulIniFile_DeleteHandle(&ini);
  // The keys only lower the camera's time-outs.
  mTimeouts.firstByteMs = std::min(firstByte, TTimeouts{}.firstByteMs);
  mTimeouts.readMs = std::min(read, TTimeouts{}.readMs);
  mTimeouts.writeMs = std::min(write, TTimeouts{}.writeMs);

  std::lock_guard lock(mLinkMutex);
  if (mSerialRef) {  // read again: the earlier port is given back first
    clSerialClose(mSerialRef);
    mSerialRef = nullptr;
  }
  if (strcasecmp(mPortName, "NO") == 0) return 0;
  uint32_t ports = 0;
  int32_t cl = clGetNumPorts(&ports);
  if (cl != 0) return ulCameraLinkError("clGetNumPorts", cl, __LINE__);
  if (mTrace) {
    for (uint32_t i = 0; i < ports; ++i) {
      char manufacturer[260] = {}, port[260] = {};
      uint32_t ms = sizeof manufacturer, ps = sizeof port, version = 0;
      if (clGetPortInfo(i, manufacturer, &ms, port, &ps, &version) != 0) continue;
      char v[16];
      std::snprintf(v, sizeof v, "%d", int(version));
      vTrace("\tcpManufacturer", manufacturer);
      vTrace("\tcpCLPort", port);
      vTrace("\tuiVersion", v);
    }
  }
  bool found = false;
  for (uint32_t i = 0; i < ports && !found; ++i) {
    uint32_t match = 0;
    if (ulCheckPort(i, &match)) return ulError_Trace2(kSource, __LINE__, u"ulReadIni");
    if (!match) continue;
    cl = clSerialInit(i, &mSerialRef);
    if (cl != 0) {
      mSerialRef = nullptr;
      return ulCameraLinkError("clSerialInit", cl, __LINE__);
    }
    found = true;
  }
  if (!found)
    return ulError_Register2(kFailed, kSource, __LINE__, u"Interface for %S (Port: %S) not implemented.",
                             mManufacturer, mPortName);
  const uint32_t flag = baudFlag(mSpeed);
  if (!flag) return ulError_Register2(kFailed, kSource, __LINE__, u"COM Speed %ld not implemented.", long(mSpeed));
  uint32_t rates = 0;
  clGetSupportedBaudRates(mSerialRef, &rates);
  if (rates != 0 && !(rates & flag)) {
    char text[64];
    std::snprintf(text, sizeof text, "Baudrate: %ld not supported", long(mSpeed));
    return ulError_Register2(kBadParam, kSource, __LINE__, u"Function: %S, Error: %S", "ulReadIni", text);
  }
  clSetBaudRate(mSerialRef, flag);
  return 0;
}

// ---- transport

uint32_t KappaSerialControlInterface::_vSendMessage(const uint8_t* frame, uint32_t length) {
  uint8_t out[2 * kBufferSize];
  uint32_t n = 0;
  for (uint32_t i = 0; i < length && n + 2 < sizeof out; ++i) {
    out[n++] = frame[i];
    if (i >= 8 && frame[i] == 0x55) out[n++] = 0xAA;  // the header is never stuffed
  }
  out[2] = static_cast<uint8_t>(out[2] + (n - length));
  uint8_t sum = 0;
  for (uint32_t i = 6; i < n; ++i) sum = static_cast<uint8_t>(sum + out[i]);
  out[n++] = sum;
  vTraceBytes("clSerialWrite", out, n);
  if (!mSerialRef) return 0;
  uint32_t size = n;
  const int32_t r = clSerialWrite(mSerialRef, reinterpret_cast<char*>(out), &size, mTimeouts.writeMs);
  if (r != 0) return ulCameraLinkError("_vSendMessage", r, __LINE__);
  return 0;
}

uint32_t KappaSerialControlInterface::_vReceiveMessage(uint8_t* buffer, uint32_t* length) {
  if (!mSerialRef) return 0;
  uint8_t in[kBufferSize] = {};
  uint32_t size = 1;
  clSerialRead(mSerialRef, reinterpret_cast<char*>(in), &size, mTimeouts.firstByteMs);  // a missing byte fails below
  size = 7;
  int32_t r = clSerialRead(mSerialRef, reinterpret_cast<char*>(in + 1), &size, mTimeouts.readMs);
  if (r != 0) return ulCameraLinkError("_vReceiveMessage", r, __LINE__);
  // The length byte counts from offset 6 and includes at least destination and source; a
  // reply that would not fit the buffer is refused and the port emptied of its rest.
  const int32_t lengthByte = static_cast<int8_t>(in[2]);
  if (lengthByte < 2 || lengthByte - 1 + 8 > int32_t(kBufferSize)) {
    vTraceBytes("clSerialRead", in, 8);
    clFlushPort(mSerialRef);
    return ulError_Register2(kFailed, kSource, __LINE__, u"Reply length byte %d not in %d to %d",
                             int(lengthByte), 2, int(kBufferSize) - 7);
  }
  const uint32_t n = static_cast<uint32_t>(lengthByte - 1);
  size = n;
  r = clSerialRead(mSerialRef, reinterpret_cast<char*>(in + 8), &size, mTimeouts.readMs);
  vTraceBytes("clSerialRead", in, n + 8);
  if (r != 0) return ulCameraLinkError("_vReceiveMessage", r, __LINE__);
  uint32_t total = n + 8;
  uint8_t sum = 0;
  for (uint32_t i = 6; i + 1 < total; ++i) sum = static_cast<uint8_t>(sum + in[i]);
  if (sum != in[total - 1])
    return ulError_Register2(kFailed, kSource, __LINE__, u"CheckSUM Error: Need: %02X Received: %02X",
                             unsigned(sum), unsigned(in[total - 1]));
  std::memcpy(buffer, in, 8);
  uint32_t out = 8;
  for (uint32_t i = 8; i < n + 8; ++i) {
    buffer[out++] = in[i];
    if (i >= 9 && in[i] == 0x55 && i + 1 < n + 8 && in[i + 1] == 0xAA) {
      ++i;
      buffer[2] = static_cast<uint8_t>(buffer[2] - 1);
      --total;
    }
  }
  if (length) *length = total - 1;
  return 0;
}

uint32_t KappaSerialControlInterface::ulSendReceive(const uint8_t* body, uint32_t length, uint8_t* reply,
                                                    uint32_t* replyLength, uint8_t destination, uint8_t source) {
  if (!body) return ulError_Register2(kBadParam, kSource, __LINE__, u"No _cpMessageSend");
  if (length == 0 || length > kMaxBody)
    return ulError_Register2(kBadParam, kSource, __LINE__, u"Message length with %d not in %d to %d", int(length), 1,
                             int(kMaxBody));
  uint8_t frame[8 + kMaxBody] = {0x55,
                                 0x33,
                                 static_cast<uint8_t>((length + 2) & 0xFF),
                                 0,
                                 static_cast<uint8_t>((length + 2) >> 8),
                                 0,
                                 destination,
                                 source};
  std::memcpy(frame + 8, body, length);
  std::lock_guard lock(mLinkMutex);
  uint32_t error = 0;
  for (int attempt = 0; attempt < 3; ++attempt) {
    if (attempt) vError_Delete();
    if ((error = _vSendMessage(frame, length + 8))) continue;
    if (!mSerialRef) {  // no link: the body comes back
      if (reply && replyLength) std::memcpy(reply, body, std::min(length, *replyLength));
      if (replyLength) *replyLength = kBufferSize;
      return 0;
    }
    uint8_t in[kBufferSize] = {};
    uint32_t received = 0;
    if ((error = _vReceiveMessage(in, &received))) continue;
    if (reply && replyLength) {
      const uint32_t capacity = *replyLength;
      std::memset(reply, 0, capacity);
      const uint32_t bodyLength = in[2] >= 2 ? in[2] - 2u : 0u;
      *replyLength = bodyLength;
      std::memcpy(reply, in + 8, std::min(bodyLength, capacity));
    }
    return 0;
  }
  return ulError_Trace2(kSource, __LINE__, u"ulSendReceive");
}

// ---- adjust mode and registers

uint32_t KappaSerialControlInterface::ulSetAdjustMode(bool on) {
  uint8_t body[7] = {};
  uint32_t length;
  uint8_t expected;
  if (lGetProtocolVersion() == 2) {
    expected = on ? 1 : 0;
    body[0] = 0x14, body[1] = 0x01, body[2] = expected;
    length = 3;
  } else {
    expected = on ? 5 : 3;
    body[0] = 0x52, body[1] = 0x01, body[2] = expected;
    length = 7;
  }
  uint8_t reply[kBufferSize] = {};
  uint32_t replyLength = sizeof reply;
  if (ulSendReceive(body, length, reply, &replyLength)) return ulError_Trace2(kSource, __LINE__, u"ulSetAdjustMode");
  if (reply[2] != expected)
    return ulError_Register2(kFailed, kSource, __LINE__,
                             on ? u"No adjust mode availible!" : u"Adjust mode not finished!");
  return 0;
}

// A PLD register message (write: value sent too); the reply carries the status in byte 2
// and the register's value in bytes 5 to 8.
uint32_t KappaSerialControlInterface::ulPldMessage(bool write, uint32_t address, uint32_t value, uint32_t length,
                                                   uint32_t* result, int32_t* status) {
  if (!sizeValid(length))
    return ulError_Register2(kBadParam, kSource, __LINE__,
                             u"ulKSCI_SendRegisterPLD message length (%d) only 1,2 or 4 are valid!", int(length));
  const bool v2 = lGetProtocolVersion() == 2;
  const uint8_t command = write ? (v2 ? 0x18 : 0x03) : (v2 ? 0x19 : 0x53);
  uint8_t body[9] = {uint8_t(v2 ? 0xFA : 0x50), command, static_cast<uint8_t>(length)};
  ulKSCI_Value2Buffer(address, body + 3, 2);
  if (write) ulKSCI_Value2Buffer(value, body + 5, 4);
  uint8_t reply[kBufferSize] = {};
  uint32_t replyLength = sizeof reply;
  if (ulSendReceive(body, write ? 9 : 5, reply, &replyLength))
    return ulError_Trace2(kSource, __LINE__, write ? u"ulKSCI_SendRegisterPLD" : u"ulKSCI_ReadRegisterPLD");
  if (status) *status = static_cast<int8_t>(reply[2]);
  if (result) *result = ulKSCI_Buffer2Value(reply + 5, 4);
  return 0;
}

uint32_t KappaSerialControlInterface::ulKSCI_SendRegisterPLD(uint32_t address, uint32_t value, uint32_t length,
                                                             uint32_t* result, int32_t* status) {
  return ulPldMessage(true, address, value, length, result, status);
}

uint32_t KappaSerialControlInterface::ulKSCI_ReadRegisterPLD(uint32_t address, uint32_t length, uint32_t* result,
                                                             int32_t* status) {
  return ulPldMessage(false, address, 0, length, result, status);
}

// An AFE register message; the value sits in reply bytes 3 to 6 (write) or 4 to 7 (read).
uint32_t KappaSerialControlInterface::ulAfeMessage(bool write, uint32_t address, uint32_t value, uint32_t* result) {
  const bool v2 = lGetProtocolVersion() == 2;
  const uint8_t command = write ? (v2 ? 0x16 : 0x02) : (v2 ? 0x17 : 0x52);
  uint8_t body[7] = {uint8_t(v2 ? 0xFA : 0x50), command, static_cast<uint8_t>(address)};
  if (write) ulKSCI_Value2Buffer(value, body + 3, 4);
  uint8_t reply[kBufferSize] = {};
  uint32_t replyLength = sizeof reply;
  if (ulSendReceive(body, write ? 7 : 3, reply, &replyLength))
    return ulError_Trace2(kSource, __LINE__, write ? u"ulKSCI_SendRegisterAFE" : u"ulKSCI_ReadRegisterAFE");
  if (result) *result = ulKSCI_Buffer2Value(reply + (write ? 3 : 4), 4);
  return 0;
}

uint32_t KappaSerialControlInterface::ulKSCI_SendRegisterAFE(uint32_t address, uint32_t value, uint32_t* result) {
  return ulAfeMessage(true, address, value, result);
}

uint32_t KappaSerialControlInterface::ulKSCI_ReadRegisterAFE(uint32_t address, uint32_t* result) {
  return ulAfeMessage(false, address, 0, result);
}

// ---- values

uint32_t KappaSerialControlInterface::ulKSCI_Value2Buffer(uint32_t value, uint8_t* buffer, uint32_t bytes) {
  if (!buffer) return ulError_Register2(kBadParam, kSource, __LINE__, u"ulKSCI_Value2Buffer: Buffer == NULL");
  if (!sizeValid(bytes))
    return ulError_Register2(kBadParam, kSource, __LINE__, u"ulKSCI_Value2Buffer: ulBytes: %d (only 1,2,4 possible)",
                             int(bytes));
  for (uint32_t i = 0; i < bytes; ++i) buffer[i] = static_cast<uint8_t>(value >> (8 * (bytes - 1 - i)));
  return 0;
}

uint32_t KappaSerialControlInterface::ulKSCI_Buffer2Value(const uint8_t* buffer, uint32_t bytes) {
  if (!buffer || !sizeValid(bytes)) return 0;
  uint32_t v = 0;
  for (uint32_t i = 0; i < bytes; ++i) v = (v << 8) | buffer[i];
  return v;
}

uint32_t KappaSerialControlInterface::ulExamineReply(const KSCI_MESSAGE& e, uint32_t number, uint8_t command,
                                                     const uint8_t* reply, uint32_t replyLength,
                                                     uint32_t expectedLength) {
  if (replyLength == expectedLength && reply[1] != 0xFF) {
    if (reply[1] == e.ucReplyCode) return 0;
    return ulError_Register2(kFailed, kSource, __LINE__,
                             u"Bad return message ( %d instead of %d)\n Command %S %d (%d, %d) not available",
                             int(reply[1]), int(e.ucReplyCode), e.cpName, int(number), int(e.ucGroup), int(command));
  }
  if (reply[1] == 0xFF) {
    if (reply[3] == 0)
      return ulError_Register2(kFailed, kSource, __LINE__, u"Command %S %d (%d, %d) not executable", e.cpName,
                               int(number), int(e.ucGroup), int(command));
    if (reply[3] == 2)
      return ulError_Register2(kFailed, kSource, __LINE__, u"Command %S %d (%d, %d) not available", e.cpName,
                               int(number), int(e.ucGroup), int(command));
    return 0;
  }
  return ulError_Register2(kFailed, kSource, __LINE__,
                           u"Bad return length ( %d instead of %d)\n Command %S %d (%d, %d) not available",
                           int(replyLength), int(expectedLength), e.cpName, int(number), int(e.ucGroup),
                           int(command));
}

uint32_t KappaSerialControlInterface::ulKSCI_SetValue(uint32_t number, const void* value, uint32_t size, void* result,
                                                      uint32_t resultSize) {
  const KSCI_MESSAGE& e = message(lGetProtocolVersion(), number);
  if (e.ucGroup == 0 || e.ucSetCommand == 0)
    return ulError_Register2(kBadParam, kSource, __LINE__, u"Unknown Message Number %d (max. %d)", int(number),
                             int(kMaxMessageNumber));
  if (size > 20) return ulError_Register2(kBadParam, kSource, __LINE__, u"Send length (%d) need to be < 21", int(size));
  // Only the sizes the packing knows; anything else would send undefined bytes.
  if (!value || !sizeValid(size))
    return ulError_Register2(kBadParam, kSource, __LINE__, u"ulKSCI_SetValue: value size %d (only 1,2,4 possible)",
                             int(size));
  const uint32_t v = loadValue(value, size);
  uint8_t body[kMaxBody] = {e.ucGroup, e.ucSetCommand};
  ulKSCI_Value2Buffer(v, body + 2, size);
  uint8_t reply[kBufferSize] = {};
  uint32_t replyLength = sizeof reply;
  if (ulSendReceive(body, size + 2, reply, &replyLength, 3, 4)) return ulError_Trace2(kSource, __LINE__, u"%S", e.cpName);
  if (result) storeValue(result, ulKSCI_Buffer2Value(body + 2, size), resultSize);
  if (!e.ucCheckReply) return 0;
  return ulExamineReply(e, number, e.ucSetCommand, reply, replyLength, size + 2);
}

uint32_t KappaSerialControlInterface::ulKSCI_SetByte(uint32_t number, uint8_t value, uint8_t* result) {
  return ulKSCI_SetValue(number, &value, 1, result, 1);
}

uint32_t KappaSerialControlInterface::ulKSCI_SetWord(uint32_t number, uint16_t value, uint16_t* result) {
  return ulKSCI_SetValue(number, &value, 2, result, 2);
}

uint32_t KappaSerialControlInterface::ulKSCI_GetValue(uint32_t number, void* result, uint32_t size) {
  const KSCI_MESSAGE& e = message(lGetProtocolVersion(), number);
  if (e.ucGroup == 0 || e.ucGetCommand == 0)
    return ulError_Register2(kBadParam, kSource, __LINE__, u"Unknown Message Number %d (max. %d)", int(number),
                             int(kMaxMessageNumber));
  if (!sizeValid(size))
    return ulError_Register2(kBadParam, kSource, __LINE__, u"ulKSCI_GetValue: value size %d (only 1,2,4 possible)",
                             int(size));
  const uint8_t body[2] = {e.ucGroup, e.ucGetCommand};
  uint8_t reply[kBufferSize] = {};
  uint32_t replyLength = sizeof reply;
  if (ulSendReceive(body, 2, reply, &replyLength, 3, 4)) return ulError_Trace2(kSource, __LINE__, u"%S", e.cpName);
  if (const uint32_t r = ulExamineReply(e, number, e.ucGetCommand, reply, replyLength, size + 2)) return r;
  if (result) storeValue(result, ulKSCI_Buffer2Value(reply + 2, size), size);
  return 0;
}

uint32_t KappaSerialControlInterface::ulKSCI_GetByte(uint32_t number, uint8_t* result) {
  if (ulKSCI_GetValue(number, result, 1)) return ulError_Trace2(kSource, __LINE__, u"ulKSCI_GetByte");
  return 0;
}

uint32_t KappaSerialControlInterface::ulKSCI_GetWord(uint32_t number, uint16_t* result) {
  if (ulKSCI_GetValue(number, result, 2)) return ulError_Trace2(kSource, __LINE__, u"ulKSCI_GetWord");
  return 0;
}

}  // namespace framecam
