// The serial control channel of a Kappa DX4 camera head: framed binary messages over one
// Camera Link serial port of the hub (clserialhub.h).
//
// A frame is 55 33 L 00 (b+2)>>8 00 dst src, the body with every 0x55 followed by an
// extra 0xAA, and a checksum (sum of the bytes from dst on). An exchange writes one frame
// and reads the reply; a failed exchange is tried three times in all. On top: the
// message tables of protocol versions 2 and 3, the PLD and AFE registers, the adjust
// mode, value packing (most significant byte first) and a trace of the traffic into the
// utility library's information log.
//
// Every exchange holds the link's lock (recursive), so a caller and the filter-wheel
// thread never interleave frames; a caller that needs several exchanges in a row holds
// linkMutex() across them. The camera-control lines of the cable belong to the frame
// grabber: a subclass drives them.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

namespace framecam {

// One entry of a message table, looked up by number.
struct KSCI_MESSAGE {
  uint32_t ulNumber;
  uint8_t ucCheckReply;  // 1: the reply of the set form is examined
  uint8_t ucGroup;
  uint8_t ucSetCommand;
  uint8_t ucGetCommand;
  uint8_t ucReplyCode;
  uint32_t ulReserved;
  char cpName[128];
};

// Message numbers of the tables.
enum : uint32_t {
  KSCI_AGC = 0,
  KSCI_AIT = 1,
  KSCI_GAMMA = 2,
  KSCI_MANUAL_GAIN = 3,
  KSCI_DIGITAL_GAIN = 4,
  KSCI_DIGITAL_OFFSET = 5,
  KSCI_IO_MODE = 6,
  KSCI_IO_PORT = 7,
  KSCI_IO_CONFIG = 8,
  KSCI_TEST_PATTERN = 9,
  KSCI_NO_MESSAGE = 10,
};

class KappaSerialControlInterface {
 public:
  static constexpr uint32_t kBufferSize = 260;  // receive and reply buffers
  static constexpr uint32_t kMaxBody = 22;      // longest message body sent

  // Time-outs of one exchange. The defaults are the camera's; the optional keys
  // "TIMEOUT_FIRSTBYTE", "TIMEOUT_READ" and "TIMEOUT_WRITE" (ms) of the ini section
  // lower them (tests of failing exchanges).
  struct TTimeouts {
    uint32_t firstByteMs = 2000;
    uint32_t readMs = 100;
    uint32_t writeMs = 1000;
  };

  KappaSerialControlInterface();
  // Closes the serial port when one is open.
  virtual ~KappaSerialControlInterface();
  KappaSerialControlInterface(const KappaSerialControlInterface&) = delete;
  KappaSerialControlInterface& operator=(const KappaSerialControlInterface&) = delete;

  // match = 1 when the hub's port index has the configured manufacturer and port name
  // (case ignored). 0x7000000 when the hub cannot describe the port.
  virtual uint32_t ulCheckPort(uint32_t index, uint32_t* match);
  // One exchange (up to three tries). body: 1 to 22 bytes. On success reply (capacity
  // *replyLength on entry) receives the reply body and *replyLength its length. Without
  // an open port the body comes back as the reply and the length is 260.
  virtual uint32_t ulSendReceive(const uint8_t* body, uint32_t length, uint8_t* reply, uint32_t* replyLength,
                                 uint8_t destination = 3, uint8_t source = 4);
  virtual uint32_t ulReservedSerial(uint32_t, uint32_t);
  // Reads "MANUFACTURER", "CLPORT", "SPEED", "PROTOKOLL" (and the time-outs) from the
  // section of the ini file and opens the port; CLPORT "NO" means no serial link.
  virtual uint32_t ulReadIni(const char* iniFile, const char* section);
  // The camera-control lines of the Camera Link cable (bit 2 the wheel's step line, bit 3
  // its home line); the frame grabber's subclass drives them.
  virtual uint32_t ulSetControlLines(uint8_t lines) = 0;
  virtual uint32_t ulGetControlLines(uint8_t* lines) = 0;
  virtual void* pGetSerialRef();

  // The version the camera's ping reported (2 after construction).
  void vSetProtocolVersion(int32_t version);
  int32_t lGetProtocolVersion() const { return mProtocolVersion.load(); }
  // Adjust mode on or off (the reply must echo the mode, else 0x7000000).
  uint32_t ulSetAdjustMode(bool on);

  // PLD registers (length 1, 2 or 4, else 0x5100000) and AFE registers; each result
  // address may be null.
  uint32_t ulKSCI_SendRegisterPLD(uint32_t address, uint32_t value, uint32_t length, uint32_t* result,
                                  int32_t* status);
  uint32_t ulKSCI_ReadRegisterPLD(uint32_t address, uint32_t length, uint32_t* result, int32_t* status);
  uint32_t ulKSCI_SendRegisterAFE(uint32_t address, uint32_t value, uint32_t* result);
  uint32_t ulKSCI_ReadRegisterAFE(uint32_t address, uint32_t* result);

  // The lowest 1, 2 or 4 bytes of a value, most significant first, and back.
  static uint32_t ulKSCI_Value2Buffer(uint32_t value, uint8_t* buffer, uint32_t bytes);
  static uint32_t ulKSCI_Buffer2Value(const uint8_t* buffer, uint32_t bytes);

  // Table messages by number. Value sizes are 1, 2 or 4 (else 0x5100000).
  uint32_t ulKSCI_SetValue(uint32_t number, const void* value, uint32_t size, void* result, uint32_t resultSize);
  uint32_t ulKSCI_SetByte(uint32_t number, uint8_t value, uint8_t* result);
  uint32_t ulKSCI_SetWord(uint32_t number, uint16_t value, uint16_t* result);
  uint32_t ulKSCI_GetValue(uint32_t number, void* result, uint32_t size);
  uint32_t ulKSCI_GetByte(uint32_t number, uint8_t* result);
  uint32_t ulKSCI_GetWord(uint32_t number, uint16_t* result);
  // The entry of a number in the table of a protocol version (2 or 3; others use 3's);
  // an unknown number gives the "No Message" entry.
  static const KSCI_MESSAGE& message(int32_t version, uint32_t number);

  // The link's one lock (see above).
  std::recursive_mutex& linkMutex() { return mLinkMutex; }
  TTimeouts timeouts() const { return mTimeouts; }
  const char* cpManufacturer() const { return mManufacturer; }
  const char* cpPortName() const { return mPortName; }
  uint32_t ulSpeed() const { return mSpeed; }
  bool bTraceOn() const { return mTrace != 0; }

 protected:
  virtual uint32_t _vSendMessage(const uint8_t* frame, uint32_t length);
  virtual uint32_t _vReceiveMessage(uint8_t* buffer, uint32_t* length);

  // 0x7000000 with the Camera Link error text of a hub call.
  uint32_t ulCameraLinkError(const char* function, int32_t code, int line);
  // One trace line "label:text" (only with the trace on); bytes as "%02X ".
  void vTrace(const char* label, const char* text);
  void vTraceBytes(const char* label, const uint8_t* bytes, uint32_t count);

 private:
  uint32_t ulPldMessage(bool write, uint32_t address, uint32_t value, uint32_t length, uint32_t* result,
                        int32_t* status);
  uint32_t ulAfeMessage(bool write, uint32_t address, uint32_t value, uint32_t* result);
  uint32_t ulExamineReply(const KSCI_MESSAGE& entry, uint32_t number, uint8_t command, const uint8_t* reply,
                          uint32_t replyLength, uint32_t expectedLength);

  void* mSerialRef = nullptr;
  uint32_t mApiVersion = 0;
  char mErrorText[260] = {};
  char mManufacturer[260] = {};
  char mPortName[260] = {};
  uint32_t mSpeed = 0;
  uint32_t mTrace = 0;
  std::atomic<int32_t> mProtocolVersion{2};
  TTimeouts mTimeouts;
  std::recursive_mutex mLinkMutex;
};

}  // namespace framecam
