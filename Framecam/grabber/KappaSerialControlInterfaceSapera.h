// The DX4 serial control channel on a Sapera frame grabber: the camera-control lines of
// the cable are set through the grabber's acquisition.
#pragma once

#include <atomic>
#include <cstdint>

#include "KappaSerialControlInterface.h"

namespace framecam {

class CSaperaGrabber;

class KappaSerialControlInterfaceSapera : public KappaSerialControlInterface {
 public:
  // lineMode 2 moves the lines to the upper four bits; the second value is kept unused.
  KappaSerialControlInterfaceSapera(CSaperaGrabber* grabber, int32_t lineMode, int32_t reserved);

  // Stores the lines and sets them through the grabber (0x9000000 "invalid grabber
  // pointer" without one).
  uint32_t ulSetControlLines(uint8_t lines) override;
  // The lines last set (lines may be null).
  uint32_t ulGetControlLines(uint8_t* lines) override;

 private:
  std::atomic<uint8_t> mLines{0};
  int32_t mLineMode;
  int32_t mReserved;
  CSaperaGrabber* mGrabber;
};

}  // namespace framecam
