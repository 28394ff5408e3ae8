// Base of every byte-stream port: a transmit and a receive ring and a scratch buffer, all
// of the size the port kind chooses.
#pragma once

#include <cstdint>
#include <vector>

#include "CPortRingBuffer.h"

class CPortTransfer {
 public:
  explicit CPortTransfer(int32_t bufferSize);
  virtual ~CPortTransfer() = default;
  CPortTransfer(const CPortTransfer&) = delete;
  CPortTransfer& operator=(const CPortTransfer&) = delete;

  virtual int32_t IsValid() = 0;
  virtual int32_t GetLastError() = 0;
  virtual int32_t StartWaitEvent() = 0;
  virtual uint32_t WaitEvent(int32_t wait) = 0;
  virtual int32_t Read(uint8_t* buffer, int32_t count, uint8_t all) = 0;
  virtual int32_t Write(const uint8_t* buffer, int32_t count, int32_t flag) = 0;
  virtual int32_t Unused() { return 0; }
  virtual void ResetError() = 0;
  // 0 the transmit ring, 1 the receive ring, 2 both; anything else clears nothing.
  virtual void ClearRings(int32_t kind);
  // Moves what the port has into the receive ring while a quarter buffer fits.
  virtual int32_t Pump();

  CPortRingBuffer& TransmitRing() { return transmit_; }
  CPortRingBuffer& ReceiveRing() { return receive_; }
  int32_t BufferSize() const { return bufferSize_; }

 protected:
  int32_t bufferSize_;
  int32_t lastError_ = 0;
  CPortRingBuffer transmit_;
  CPortRingBuffer receive_;
  std::vector<uint8_t> scratch_;
};
