// The connector of a DX4 camera behind a Sapera grabber: runs live acquisition, single
// grabs and captures of a number of images in a worker thread that waits for each frame
// and hands it to the per-image processing; relates the grabber's frame counter to the
// host's clock (timer synchronisation); completes the camera's start-up with the
// grabber's serial control channel; and owns the register management of a register map
// opened through the driver's exports.
//
// The worker is joined: a freeze, the hardware exit and the destructor wait for it, with
// a bound (0x9000000 when it does not end), so no worker outlives the objects.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

#include "CBasisConnector.h"

class CQVRegisterManagement;

namespace framecam {

class CDX4Camera;
class CSaperaGrabber;

class CFramecamConnector : public CBasisConnector {
 public:
  explicit CFramecamConnector(QVDATAHANDLE* container);
  // Stops and joins a running worker, then releases the register management.
  ~CFramecamConnector() override;

  uint32_t ulSetParameter(const char* name, const void* value, uint32_t* handled) override;
  uint32_t ulSupplementProperties() override;
  uint32_t ulSetDefaults() override;
  uint32_t ulOpen() override;
  uint32_t ulInitHardware(QVINIHANDLE ini, const char* section) override;
  uint32_t ExitHardware() override;
  uint32_t ulClose() override;
  uint32_t ulReadIniFile(QVINIHANDLE ini, const char* section) override;
  uint32_t ulWriteIniFile(QVINIHANDLE ini, const char* section) override;
  // Passes camera and grabber messages on, except their notices about the connector's
  // own connection (message 0), which are not the caller's.
  uint32_t ulReceive(void* sender, uint32_t message, intptr_t value1, intptr_t value2) override;

  using CBasisConnector::ulFreeze;
  uint32_t ulLive() override;
  uint32_t ulLive(QVIMAGEHANDLE image) override;
  // Clears CAPTURE_RUNNING, wakes the worker and joins it (bounded).
  uint32_t ulFreeze() override;
  uint32_t ulGrab(uint32_t wait) override;
  uint32_t ulGrab(QVIMAGEHANDLE image, uint32_t wait) override;
  // Starts a capture of number images and returns at once.
  uint32_t ulCaptureImages(uint32_t number) override;
  uint32_t ulFetchImage() override;
  void vStampCaptureTime() override;

  // The register map of the exports (file name and register names wide).
  virtual uint32_t ulOpenRegisterMapFile(const char16_t* file, QVDATAHANDLE* container, uint32_t flags);
  virtual uint32_t ulWriteRegisterMap(const char16_t* name, uint32_t value);
  virtual uint32_t ulReadRegisterMap(const char16_t* name, uint32_t* value);

  // Relates the grabber's elapsed counter to the host clock (GRABBERCAMERA_TIMESYNC).
  uint32_t ulTimerSynchronisation();
  // Date-time of the grabber's counter value 0, and of the image fetched last.
  double dTimeBase() const { return mTimeBase.load(); }
  double dCaptureTime() const { return mCaptureTime.load(); }

  // How long a freeze, the hardware exit or a grab that waits allows the worker to end
  // (10 s; the optional ini key "CAPTURE_JOIN_TIMEOUT" in ms lowers it).
  void vSetJoinTimeout(uint32_t milliseconds) { mJoinTimeoutMs = milliseconds; }
  bool bWorkerRunning();

  CDX4Camera* pGetDX4Camera() const { return mCamera; }
  CSaperaGrabber* pGetSaperaGrabber() const { return mGrabber; }

 private:
  uint32_t ulStartWorker();
  // Waits up to timeoutMs for a worker to end and joins it, then for the ticker to finish
  // the worker's last image; 0x9000000 when either does not end.
  uint32_t ulJoinWorker(uint32_t timeoutMs);
  void vWorker();
  uint32_t ulWriteCameraRegister(uint32_t index, uint32_t value);
  uint32_t ulSynchronise(double frameDistance);

  CDX4Camera* mCamera = nullptr;
  CSaperaGrabber* mGrabber = nullptr;
  std::unique_ptr<CQVRegisterManagement> mRegisters;
  std::atomic<double> mCaptureTime{0};
  std::atomic<double> mTimeBase{0};
  uint32_t mJoinTimeoutMs = 10000;

  std::thread mWorker;
  std::mutex mWorkerMutex;
  std::condition_variable mWorkerEnded;
  bool mWorkerActive = false;  // guarded by mWorkerMutex
};

}  // namespace framecam
