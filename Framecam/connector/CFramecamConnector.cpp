#include "CFramecamConnector.h"

#include <chrono>
#include <cstring>
#include <string>
#include <system_error>

#include "CDX4Camera.h"
#include "CQVRegisterManagement.h"
#include "CSaperaGrabber.h"
#include "FramecamErrors.h"
#include "KappaSerialControlInterfaceSapera.h"
#include "qvutils_error.h"
#include "qvutils_ini.h"
#include "qvutils_ini_more.h"
#include "qvutils_lastcapture.h"
#include "qvutils_services.h"

namespace framecam {

namespace {

constexpr const char* kSource = "CFramecamConnector.cpp";

uint32_t trace(int line, const char* text) { return ulError_Trace1(kSource, line, text); }
uint32_t noObjects(int line) { return ulError_Register2(kNoCamera, kSource, line, u"No DX4 camera or Sapera grabber"); }

// DX4 registers the synchronisation writes.
constexpr uint32_t kRegIntegrationMode = 5;
constexpr uint32_t kRegCcStatus = 29;
constexpr uint32_t kRegLisMode = 30;

}  // namespace

CFramecamConnector::CFramecamConnector(QVDATAHANDLE* container) : CBasisConnector(container) {}

CFramecamConnector::~CFramecamConnector() {
  if (mGrabber) {
    mGrabber->captureRunning().store(0);
    mGrabber->vWakeWaiters();
  }
  if (mWorker.joinable()) mWorker.join();  // last resort: never leave it running
  if (ulWaitForTicker(mJoinTimeoutMs)) vError_Delete();
  mRegisters.reset();
  // Stop hearing camera and grabber while their notices still reach this class's ulReceive.
  if (CBasisCamera* c = camera()) c->ulDisconnectReceiver(this);
  if (CBasisGrabber* g = grabber()) g->ulDisconnectReceiver(this);
  vError_Delete();
}

// ---- life cycle

uint32_t CFramecamConnector::ulSupplementProperties() {
  if (CBasisConnector::ulSupplementProperties()) return trace(__LINE__, "ulSupplementProperties");
  return 0;
}

uint32_t CFramecamConnector::ulSetDefaults() {
  if (CBasisConnector::ulSetDefaults()) return trace(__LINE__, "ulSetDefaults");
  ulSetClassName("CFramecamConnector");
  mCamera = dynamic_cast<CDX4Camera*>(pGetCamera());
  mGrabber = dynamic_cast<CSaperaGrabber*>(pGetGrabber());
  return 0;
}

uint32_t CFramecamConnector::ulOpen() {
  if (CBasisConnector::ulOpen()) return trace(__LINE__, "ulOpen");
  return 0;
}

uint32_t CFramecamConnector::ulInitHardware(QVINIHANDLE ini, const char* section) {
  if (!ulIniFile_IsHandleValid(ini))
    return ulError_Register2(kBadParam, kSource, __LINE__, u"_hIniFile in CFramecamConnector::ulInitHardware");
  if (CBasisConnector::ulInitHardware(ini, section)) return trace(__LINE__, "ulInitHardware");
  if (!mCamera || !mGrabber) return noObjects(__LINE__);
  if (mCamera->ulSetSerialInterface(mGrabber->pGetSerialInterface())) return trace(__LINE__, "ulSetSerialInterface");
  if (mCamera->ulInitRegisters()) return trace(__LINE__, "ulInitRegisters");
  mTimeBase.store(dDateTime_GetCurrent());
  return 0;
}

uint32_t CFramecamConnector::ExitHardware() {
  // The images go below: not while a worker may still write into them. A capture that
  // ended by itself may still be stopping the acquisition.
  if (mGrabber && mGrabber->captureRunning().load())
    return ulError_Register2(0x8000000, kSource, __LINE__, u"Capture running");
  if (ulJoinWorker(mJoinTimeoutMs)) return trace(__LINE__, "ExitHardware");
  if (CBasisConnector::ExitHardware()) return trace(__LINE__, "ExitHardware");
  return 0;
}

uint32_t CFramecamConnector::ulClose() {
  if (CBasisConnector::ulClose()) return trace(__LINE__, "ulClose");
  return 0;
}

uint32_t CFramecamConnector::ulReadIniFile(QVINIHANDLE ini, const char* section) {
  if (!ulIniFile_IsHandleValid(ini))
    return ulError_Register2(kBadParam, kSource, __LINE__, u"_hIniFile in CFramecamConnector::ulReadIniFile");
  if (CBasisConnector::ulReadIniFile(ini, section)) return trace(__LINE__, "ulReadIniFile");
  // Optional: how long a freeze waits for the worker (tests of a worker that hangs).
  ulIniFile_ReadUnsignedLong(ini, section, "CAPTURE_JOIN_TIMEOUT", mJoinTimeoutMs, &mJoinTimeoutMs, 0);
  vError_Delete();
  return 0;
}

uint32_t CFramecamConnector::ulWriteIniFile(QVINIHANDLE ini, const char* section) {
  if (!ulIniFile_IsHandleValid(ini))
    return ulError_Register2(kBadParam, kSource, __LINE__, u"_hIniFile in CFramecamConnector::ulWriteIniFile");
  if (CBasisConnector::ulWriteIniFile(ini, section)) return trace(__LINE__, "ulWriteIniFile");
  return 0;
}

uint32_t CFramecamConnector::ulReceive(void* sender, uint32_t message, intptr_t value1, intptr_t value2) {
  if (message == 0) return 0;
  return CBasisConnector::ulReceive(sender, message, value1, value2);
}

uint32_t CFramecamConnector::ulSetParameter(const char* name, const void* value, uint32_t* handled) {
  if (name && std::strcmp(name, "GRABBERCAMERA_TIMESYNC") == 0) {
    uint32_t flag = 0;
    if (value) std::memcpy(&flag, value, sizeof flag);
    if (flag) {
      if (handled) *handled = 1;
      return ulTimerSynchronisation();
    }
  }
  return CBasisConnector::ulSetParameter(name, value, handled);
}

// ---- register map

uint32_t CFramecamConnector::ulOpenRegisterMapFile(const char16_t* file, QVDATAHANDLE* container, uint32_t flags) {
  mRegisters.reset();
  auto registers = std::make_unique<CQVRegisterManagement>(static_cast<void*>(container));
  if (registers->ulInit(file, flags)) return trace(__LINE__, "init register management");
  mRegisters = std::move(registers);
  return 0;
}

uint32_t CFramecamConnector::ulWriteRegisterMap(const char16_t* name, uint32_t value) {
  if (!mRegisters) return ulError_Register2(kDeviceFailed, kSource, __LINE__, u"no register management installed");
  return mRegisters->ulWriteRegister(name, value);
}

uint32_t CFramecamConnector::ulReadRegisterMap(const char16_t* name, uint32_t* value) {
  if (!mRegisters) return ulError_Register2(kDeviceFailed, kSource, __LINE__, u"no register management installed");
  return mRegisters->ulReadRegister(name, value);
}

// ---- the worker

bool CFramecamConnector::bWorkerRunning() {
  std::lock_guard lock(mWorkerMutex);
  return mWorkerActive;
}

uint32_t CFramecamConnector::ulStartWorker() {
  if (ulJoinWorker(mJoinTimeoutMs)) return trace(__LINE__, "previous worker");
  // The handle is set before the start, so the worker's clearing it cannot be overtaken.
  mGrabber->ulSetCaptureThreadHandle(&mWorker);
  {
    std::lock_guard lock(mWorkerMutex);
    mWorkerActive = true;
  }
  try {
    mWorker = std::thread([this] { vWorker(); });
  } catch (const std::system_error&) {
    {
      std::lock_guard lock(mWorkerMutex);
      mWorkerActive = false;
    }
    mGrabber->ulSetCaptureThreadHandle(nullptr);
    return ulError_Register1(kNoThread, kSource, __LINE__);
  }
  return 0;
}

uint32_t CFramecamConnector::ulJoinWorker(uint32_t timeoutMs) {
  {
    std::unique_lock lock(mWorkerMutex);
    if (!mWorkerEnded.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return !mWorkerActive; }))
      return ulError_Register2(kDeviceFailed, kSource, __LINE__, u"capture thread did not end");
  }
  if (mWorker.joinable()) mWorker.join();
  // The worker leaves as soon as the capture stops; an image it handed to the ticker may
  // still be in processing there.
  if (ulWaitForTicker(timeoutMs)) return trace(__LINE__, "ulJoinWorker");
  return 0;
}

void CFramecamConnector::vWorker() {
  CSaperaGrabber* g = mGrabber;
  g->InitAquisition();
  vError_Delete();
  while (g->captureRunning().load()) {
    if (g->WaitForNextImage(0)) {
      trace(__LINE__, "error wait for image");
      vError_Delete();
      g->captureRunning().store(0);
      break;
    }
    if (!g->captureRunning().load()) break;
    if (ulGetProperty("CLASS_CONNECTOR_USETIMER") && bServedByTicker()) {
      // The ticker processes the image; the wait ends early only when the capture stops.
      ulProcessThroughTicker();
    } else {
      vProcessImage();
    }
    vError_Delete();
  }
  g->ulSetCaptureThreadHandle(nullptr);
  g->StopAquisition();
  vError_Delete();
  {
    std::lock_guard lock(mWorkerMutex);
    mWorkerActive = false;
  }
  mWorkerEnded.notify_all();
}

// ---- live, freeze, grab, capture

uint32_t CFramecamConnector::ulLive() {
  QVIMAGEHANDLE image = nullptr;
  if (ulCurrentImage(&image)) return trace(__LINE__, "ulLive");
  return ulLive(image);
}

uint32_t CFramecamConnector::ulLive(QVIMAGEHANDLE image) {
  if (!mCamera || !mGrabber) return noObjects(__LINE__);
  uint32_t live = 0;
  if (ulIsLive(&live)) return trace(__LINE__, "ulLive");
  if (live) return 0;
  if (ulJoinWorker(mJoinTimeoutMs)) return trace(__LINE__, "ulLive");
  if (mCamera->ulStartLive(image) || mGrabber->ulStartLive(image)) return trace(__LINE__, "ulLive");
  if (ulStartWorker()) {
    mGrabber->captureRunning().store(0);
    return trace(__LINE__, "ulLive");
  }
  return 0;
}

uint32_t CFramecamConnector::ulFreeze() {
  if (!mGrabber) return noObjects(__LINE__);
  if (mGrabber->captureRunning().load()) {
    mGrabber->captureRunning().store(0);
    mGrabber->vWakeWaiters();
  }
  if (ulJoinWorker(mJoinTimeoutMs)) return trace(__LINE__, "ulFreeze");
  CBasisConnector::ulFreeze();
  vError_Delete();
  return 0;
}

uint32_t CFramecamConnector::ulGrab(uint32_t wait) {
  QVIMAGEHANDLE image = nullptr;
  if (ulCurrentImage(&image)) return trace(__LINE__, "ulGrab");
  return ulGrab(image, wait);
}

uint32_t CFramecamConnector::ulGrab(QVIMAGEHANDLE image, uint32_t wait) {
  if (!mCamera || !mGrabber) return noObjects(__LINE__);
  uint32_t live = 0;
  if (ulIsLive(&live)) return trace(__LINE__, "ulGrab");
  if (live) return ulFreeze();
  if (ulJoinWorker(mJoinTimeoutMs)) return trace(__LINE__, "ulGrab");
  if (mCamera->ulGrab(image, wait) || mGrabber->ulGrab(image, 0)) return trace(__LINE__, "ulGrab");
  if (ulStartWorker()) {
    mGrabber->captureRunning().store(0);
    return trace(__LINE__, "ulGrab");
  }
  if (wait == 0) return 0;
  // The wait of the grabber's wait modes, on the worker's end rather than by polling.
  const double timeoutMs = wait == 2   ? dGetProperty("TIME_TRIGGER_TIMEOUT") * 1000
                           : wait == 1 ? dGetProperty("INTTIME_CURRENT") * 3000 + 500
                                       : double(wait);
  vError_Delete();
  bool ended = false;
  {
    std::unique_lock lock(mWorkerMutex);
    ended = mWorkerEnded.wait_for(lock, std::chrono::duration<double, std::milli>(timeoutMs),
                                  [&] { return !mWorkerActive; });
  }
  if (!ended) {
    ulFreeze();
    return ulError_Register2(kDeviceFailed, kSource, __LINE__, u"grab time out");
  }
  if (ulJoinWorker(mJoinTimeoutMs)) return trace(__LINE__, "ulGrab");
  mGrabber->ulSetCaptureThreadHandle(nullptr);
  return 0;
}

uint32_t CFramecamConnector::ulCaptureImages(uint32_t number) {
  if (!mGrabber) return noObjects(__LINE__);
  if (number == 0) return ulError_Register2(kBadParam, kSource, __LINE__, u"Number of images is 0");
  if (mGrabber->captureRunning().load())
    return ulError_Register2(kWrongState, kSource, __LINE__, u"Already in live mode");
  if (ulGetProperty("CLASS_GRABBER_STATUS") != 2)
    return ulError_Register2(kWrongState, kSource, __LINE__, u"Grabber not initialised");
  if (ulJoinWorker(mJoinTimeoutMs)) return trace(__LINE__, "ulCaptureImages");
  mGrabber->captureNumber().store(number);
  mGrabber->captureCurrent().store(0);
  mGrabber->captureRunning().store(1);
  if (ulStartWorker()) {
    mGrabber->captureNumber().store(0);
    mGrabber->captureRunning().store(0);
    return trace(__LINE__, "ulCaptureImages");
  }
  return 0;
}

// ---- per image

uint32_t CFramecamConnector::ulFetchImage() {
  if (!mGrabber) return noObjects(__LINE__);
  void* address = nullptr;
  int32_t lines = 0, columns = 0;
  uint32_t bytes = 0;
  if (ulCurrentImageInfo(nullptr, nullptr, nullptr, nullptr, nullptr, &address, &lines, &columns, &bytes))
    return trace(__LINE__, "ulFetchImage");
  if (mGrabber->CopyCurrentImage(address, lines, columns, bytes)) vError_Delete();
  uint64_t elapsed = 0;
  mGrabber->ulGetTransferTimes(nullptr, &elapsed);
  mCaptureTime.store(mTimeBase.load() + double(elapsed) / 1000000.0 / 86400.0);
  return 0;
}

void CFramecamConnector::vStampCaptureTime() {
  QVIMAGEHANDLE image = nullptr;
  QVLASTCAPTUREHANDLE record = nullptr;
  const double at = mCaptureTime.load();
  if (ulCurrentImageInfo(nullptr, nullptr, nullptr, nullptr, &image, nullptr, nullptr, nullptr, nullptr) == 0 &&
      ulImage_GetLastCapture(image, &record) == 0)
    ulLastCapture_SetInformations(record, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                  nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &at,
                                  nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  vError_Delete();
}

// ---- timer synchronisation

uint32_t CFramecamConnector::ulWriteCameraRegister(uint32_t index, uint32_t value) {
  uint32_t buffer[2] = {index, value};
  uint32_t handled = 0;
  return mCamera->ulSetParameter("DX4_REGISTER", buffer, &handled);
}

uint32_t CFramecamConnector::ulTimerSynchronisation() {
  if (!mCamera || !mGrabber) return noObjects(__LINE__);
  ulFreeze();
  vError_Delete();
  double frameDistance = 0;
  if (mCamera->ulGetParameter("LOG_REG_FRAMEDISTANCE", nullptr, nullptr, nullptr))
    return trace(__LINE__, "parameter error during synchronisation");
  frameDistance = dGetProperty("LOG_REG_FRAMEDISTANCE");
  mTimeBase.store(0);
  if (ulWriteCameraRegister(kRegLisMode, 3) || ulWriteCameraRegister(kRegIntegrationMode, 3))
    return trace(__LINE__, "register error during synchronisation");
  const uint32_t result = ulSynchronise(frameDistance);
  if (ulWriteCameraRegister(kRegLisMode, 6)) return trace(__LINE__, "register error during synchronisation");
  return result;
}

uint32_t CFramecamConnector::ulSynchronise(double frameDistance) {
  // The record polled is the one of the image the grab fills: marked changed first, so an
  // earlier capture's time cannot pass for this one.
  QVIMAGEHANDLE image = nullptr;
  QVLASTCAPTUREHANDLE record = nullptr;
  if (ulCurrentImage(&image) || ulImage_GetLastCapture(image, &record) || ulLastCapture_Changed(record))
    return trace(__LINE__, "register error during synchronisation");
  if (ulGrab(image, 0)) return trace(__LINE__, "grab error during synchronisation");
  ulMutex_Sleep(10);
  const double t0 = dDateTime_GetCurrent();
  if (ulWriteCameraRegister(kRegCcStatus, 1) || ulWriteCameraRegister(kRegCcStatus, 0)) {
    const uint32_t e = trace(__LINE__, "register error during synchronisation");
    ulFreeze();
    return e;
  }
  for (int poll = 0; poll < 101; ++poll) {
    ulMutex_Sleep(10);
    uint32_t carriesTime = 0;
    double captured = 0;
    if (ulLastCapture_GetInformations(record, nullptr, &carriesTime, nullptr, nullptr, nullptr, nullptr, nullptr,
                                      nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                      nullptr, nullptr, nullptr, &captured, nullptr, nullptr, nullptr, nullptr, nullptr,
                                      nullptr, nullptr, nullptr)) {
      const uint32_t e = trace(__LINE__, "register error during synchronisation");
      ulFreeze();
      return e;
    }
    if (carriesTime) {
      mTimeBase.store(t0 - captured + frameDistance / 86400.0);
      ulFreeze();  // joins the grab's worker, which stops the acquisition
      vError_Delete();
      return 0;
    }
  }
  ulFreeze();
  vError_Delete();
  return ulError_Register2(kDeviceFailed, kSource, __LINE__, u"error synchronising timer");
}

}  // namespace framecam
