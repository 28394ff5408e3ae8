// One UART of an interface board as a serial channel "MLS1".."MLS10": a transmit thread moves
// the transmit ring into the UART; the board's interrupt thread fills the receive ring.
#pragma once

#include <atomic>
#include <string>
#include <thread>

#include "CPortTransfer.h"

class CPLXInterfaceBasic;

class CMorlanSerialPort : public CPortTransfer {
 public:
  static constexpr int32_t kBufferSize = 65535;

  explicit CMorlanSerialPort(const std::u16string& name);
  // Stops the channel, takes its ring off the board and releases the board.
  ~CMorlanSerialPort() override;

  int32_t IsValid() override { return valid_ ? 1 : 0; }
  int32_t GetLastError() override { return lastError_; }
  int32_t StartWaitEvent() override { return 0; }
  // One poll step of the transmit thread: 0 ends the thread.
  uint32_t WaitEvent(int32_t wait) override;
  int32_t Read(uint8_t* buffer, int32_t count, uint8_t all) override;
  int32_t Write(const uint8_t* buffer, int32_t count, int32_t flag) override;
  void ResetError() override {}
  int32_t Pump() override { return 0; }

  uint32_t Start();
  void Stop();
  uint32_t SetBaudRate(uint32_t baud);
  uint32_t BaudRate() const { return baud_; }
  int32_t BoardIndex() const { return boardIndex_; }
  uint32_t Source() const { return source_; }

 private:
  void sendStep();
  uint32_t writeRegister(uint32_t offset, uint32_t value);

  bool valid_ = false;
  std::u16string name_;
  void* boardHandle_ = nullptr;
  CPLXInterfaceBasic* board_ = nullptr;
  uint32_t block_ = 0x0C000100;
  uint32_t source_ = 1;
  uint32_t baud_ = 9600;
  int32_t boardIndex_ = 0;
  int32_t event_ = -1;
  std::atomic<bool> started_{false};
  std::atomic<bool> threadRunning_{false};
  std::thread thread_;
};
