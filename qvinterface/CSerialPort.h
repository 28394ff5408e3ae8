// A COM port ("COM1" .. "COM8") on a termios serial device. The device path of "COMn" is
// the string value "COMn" of HKLM "Software\QV\SerialPorts" in the registry store, else
// /dev/ttyS<n-1>. Failures of the device calls are kept as the last error (errno) and
// show as fewer bytes read or written.
#pragma once

#include <cstdint>
#include <string>

#include <termios.h>

#include "CPortTransfer.h"

class CSerialPort : public CPortTransfer {
 public:
  static constexpr int32_t kBufferSize = 8192;
  // An all-zero time-out set would wait for ever; reads then wait at most this long.
  static constexpr uint32_t kDefaultReadConstantMs = 1000;

  explicit CSerialPort(int32_t slot);
  ~CSerialPort() override;

  int32_t IsValid() override { return fd_ >= 0 && lastError_ == 0; }
  int32_t GetLastError() override { return lastError_; }
  int32_t StartWaitEvent() override { return 0; }
  uint32_t WaitEvent(int32_t) override { return 0; }
  int32_t Read(uint8_t* buffer, int32_t count, uint8_t all) override;
  int32_t Write(const uint8_t* buffer, int32_t count, int32_t flag) override;
  void ResetError() override { lastError_ = 0; }

  // handshake 0 none, 1 RTS/CTS, 2 DTR/DSR (not available on termios: none), any other
  // value keeps the handshake (a new port's is RTS/CTS);
  // parity 0 none, 1 odd, 2 even; stop bits 0 one, otherwise two (one and a half too).
  void Open(uint32_t baud, int32_t handshake, uint32_t readInterval, uint32_t readConstant, int32_t parity,
            int32_t stopBits);
  // Reads and drops what the input queue holds.
  void ClearBuffer();

  static std::string DevicePath(int32_t slot);
  // The line settings of Open applied to a device state; false for a baud rate termios
  // does not have (the speed is then left as it was).
  static bool ApplyLineSettings(termios& tio, uint32_t baud, int32_t handshake, int32_t parity, int32_t stopBits);
  bool HasDevice() const { return fd_ >= 0; }

 private:
  void fail();
  int32_t queued();

  int fd_ = -1;
  uint32_t readInterval_ = 0xFFFFFFFFu;
  uint32_t readMultiplier_ = 0;
  uint32_t readConstant_ = 100;
  uint32_t writeConstant_ = 1000;
};
