// The grabber of a Camera Link camera behind a Teledyne DALSA frame grabber (Sapera LT):
// sets up the acquisition from the camera ini file, hands each frame to the current
// camera image, measures the time between frames with the board's counter stamps, drives
// the camera control lines, and owns the camera's serial control interface.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "CBasisGrabber.h"

class SapAcquisition;
class SapBuffer;
class SapTransfer;
class SapXferCallbackInfo;

namespace framecam {

class KappaSerialControlInterfaceSapera;

class CSaperaGrabber : public CBasisGrabber {
 public:
  explicit CSaperaGrabber(QVDATAHANDLE* container);
  // Stops and releases the frame-grabber objects and the serial control interface.
  ~CSaperaGrabber() override;

  uint32_t ulSetParameter(const char* name, const void* value, uint32_t* handled) override;
  uint32_t ulSupplementProperties() override;
  uint32_t ulSetDefaults() override;
  uint32_t ulOpen() override;
  uint32_t ulInitHardware(QVINIHANDLE ini, const char* section) override;
  // Refuses with 0x8000000 while a capture runs.
  uint32_t ExitHardware() override;
  uint32_t ulClose() override;
  uint32_t ulReadIniFile(QVINIHANDLE ini, const char* section) override;
  uint32_t ulWriteIniFile(QVINIHANDLE ini, const char* section) override;
  uint32_t ulFreeze(QVIMAGEHANDLE image) override;

  // The acquisition, run by the connector's worker thread.
  uint32_t InitAquisition();
  uint32_t StopAquisition();
  // Waits (timeoutMs 0: without limit) until the current buffer holds a frame or the
  // capture is no longer running; sleeps on a condition that each frame's callback and
  // vWakeWaiters signal.
  uint32_t WaitForNextImage(uint32_t timeoutMs);
  // Copies the current frame into the destination when the geometry agrees, empties the
  // buffer and adds the counter-stamp difference to the elapsed counter.
  uint32_t CopyCurrentImage(void* destination, int32_t lines, int32_t columns, uint32_t bytesPerPixel);
  // Each address may be null. Elapsed: microseconds of the board's counter since
  // ulInitHardware.
  uint32_t ulGetTransferTimes(double* lastTransfer, uint64_t* elapsed);
  // Sets CC1 (bit 0), CC3 (bit 2) and CC4 (bit 3) of the flags on the camera cable.
  uint32_t ulSetCameraControl(uint32_t flags);
  // Wakes a WaitForNextImage so it sees a cleared CAPTURE_RUNNING.
  void vWakeWaiters();

  KappaSerialControlInterfaceSapera* pGetSerialInterface() { return mSerial.get(); }
  int32_t lCurrentBufferIndex() const { return mCurrentBuffer.load(); }
  const char* cpCameraIniFile() const { return mCameraIniFile.c_str(); }

 private:
  static void vTransferCallback(SapXferCallbackInfo* info);
  uint32_t ulSetUpSapera();
  uint32_t ulCreateSerialInterface();
  void vReleaseSapera();

  std::unique_ptr<KappaSerialControlInterfaceSapera> mSerial;
  std::string mCameraIniFile;
  std::unique_ptr<SapAcquisition> mAcquisition;
  std::unique_ptr<SapBuffer> mBuffer;
  std::unique_ptr<SapTransfer> mTransfer;
  std::atomic<int32_t> mCurrentBuffer{-1};
  int64_t mLastStamp = 0;
  std::atomic<uint64_t> mElapsed{0};
  // Per grabber rather than per process, so two instances do not mix their times.
  std::atomic<double> mLastTransfer{0};
  std::mutex mWaitMutex;
  std::condition_variable mWaitCondition;
  uint64_t mSignals = 0;  // guarded by mWaitMutex
};

}  // namespace framecam
