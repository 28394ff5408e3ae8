#include "CSaperaGrabber.h"

#include "KappaSerialControlInterfaceSapera.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>

#include "FramecamErrors.h"
#include "SapClassBasic.h"
#include "TPropertyTable.h"
#include "qvutils_camera.h"
#include "qvutils_error.h"
#include "qvutils_ini_more.h"
#include "qvutils_services.h"

namespace framecam {

namespace {

constexpr const char* kSource = "CSaperaGrabber.cpp";

uint32_t fail(int line, const char16_t* text) { return ulError_Register2(kDeviceFailed, kSource, line, text); }
uint32_t trace(int line, const char* text) { return ulError_Trace1(kSource, line, text); }

const TPropertyTable& saperaPropertyTable() {
  static const TPropertyTable table{
      {"SAPERA_INIFILE_NAME", kPropertyText, 0, 0, "Sapera IniFile Name", "Sapera name of ini file"},
  };
  return table;
}

}  // namespace

CSaperaGrabber::CSaperaGrabber(QVDATAHANDLE* container) : CBasisGrabber(container) {}

CSaperaGrabber::~CSaperaGrabber() {
  vReleaseSapera();
  mSerial.reset();
}

void CSaperaGrabber::vReleaseSapera() {
  // The transfer goes first: its thread calls back into this object.
  mTransfer.reset();
  mBuffer.reset();
  mAcquisition.reset();
}

uint32_t CSaperaGrabber::ulSetParameter(const char* name, const void* value, uint32_t* handled) {
  if (CBasisGrabber::ulSetParameter(name, value, handled)) return trace(__LINE__, name ? name : "");
  return 0;
}

uint32_t CSaperaGrabber::ulSupplementProperties() {
  if (CBasisGrabber::ulSupplementProperties() || ulDeclare(saperaPropertyTable().pData()))
    return trace(__LINE__, "ulSupplementProperties");
  return 0;
}

uint32_t CSaperaGrabber::ulSetDefaults() {
  if (CBasisGrabber::ulSetDefaults()) return trace(__LINE__, "ulSetDefaults");
  ulSetClassName("CSaperaGrabber");
  ulStoreU32("IMAGE_RESOLUTION", 2);
  vError_Delete();  // the resolution belongs to the camera's table, which may be absent
  return 0;
}

uint32_t CSaperaGrabber::ulOpen() {
  if (CBasisGrabber::ulOpen()) return trace(__LINE__, "ulOpen");
  return 0;
}

// ---- hardware

uint32_t CSaperaGrabber::ulInitHardware(QVINIHANDLE ini, const char* section) {
  if (!ulIniFile_IsHandleValid(ini))
    return ulError_Register2(kBadParam, kSource, __LINE__, u"_hIniFile in CSaperaGrabber::ulInitHardware");
  if (ulSetUpSapera()) return trace(__LINE__, "ulInitHardware");
  if (CBasisGrabber::ulInitHardware(ini, section)) return trace(__LINE__, "ulInitHardware");
  return 0;
}

uint32_t CSaperaGrabber::ulSetUpSapera() {
  vReleaseSapera();
  const char* server = cpGetProperty("COMMON_NAME_GRABBER");
  SapLocation location(server ? server : "", 0);
  SapManager::ResetServer(location, true, nullptr, nullptr);
  const char* config = cpGetProperty("SAPERA_INIFILE_NAME");
  mAcquisition = std::make_unique<SapAcquisition>(location, config ? config : "", 0, nullptr, nullptr);
  mBuffer = std::make_unique<SapBuffer>(3, mAcquisition.get(), SapBuffer::TypeDefault, SapLocation(0, 0));
  mTransfer = std::make_unique<SapTransfer>(vTransferCallback, this, SapLocation());
  SapXferPair pair(mAcquisition.get(), mBuffer.get(), true);
  pair.SetCounterStampTimeBase(1);
  mTransfer->AddPair(pair);
  if (!mAcquisition->Create()) {
    // What the acquisition was to be made of, in the details: the board's configuration file.
    fail(__LINE__, u"error initializing ACQ-Object");
    const std::string name = config ? config : "";
    if (name.empty() || name == "#")
      return ulError_Trace2(kSource, __LINE__, u"SAPERA_INIFILE_NAME names no Sapera configuration file");
    // A name that could not be resolved stands as written, relative to the camera ini.
    std::filesystem::path file(name);
    if (file.is_relative() && !mCameraIniFile.empty()) file = std::filesystem::path(mCameraIniFile).parent_path() / file;
    std::error_code ec;
    const bool there = std::filesystem::is_regular_file(file, ec);
    return ulError_Trace2(kSource, __LINE__, u"Sapera configuration file '%S'%s (server '%S')", file.c_str(),
                          there ? u"" : u" not found", server ? server : "");
  }
  if (!mBuffer->Create()) return fail(__LINE__, u"error initializing Buffer-Object");
  if (!mTransfer->Create()) return fail(__LINE__, u"error initializing Transfer-Object");
  mLastStamp = 0;
  mElapsed.store(0);
  mCurrentBuffer.store(-1);
  mTransfer->SetAutoEmpty(false);
  if (ulCreateSerialInterface()) return trace(__LINE__, "serial control interface");
  return 0;
}

uint32_t CSaperaGrabber::ulCreateSerialInterface() {
  mSerial.reset();
  auto serial = std::make_unique<KappaSerialControlInterfaceSapera>(this, 0, 0);
  const uint32_t result = serial->ulReadIni(mCameraIniFile.c_str(), "CameraLink");
  mSerial = std::move(serial);
  if (result) return trace(__LINE__, "CameraLink");
  return 0;
}

uint32_t CSaperaGrabber::ExitHardware() {
  if (captureRunning().load()) return ulError_Register2(kCapturing, kSource, __LINE__, u"Capture running");
  bool failed = false;
  if (mTransfer && !mTransfer->Destroy()) failed = fail(__LINE__, u"ExitHardware: closing transfer object");
  if (mBuffer && !mBuffer->Destroy()) failed = fail(__LINE__, u"ExitHardware: closing buffer object");
  if (mAcquisition && !mAcquisition->Destroy()) failed = fail(__LINE__, u"ExitHardware: closing aqu object");
  if (failed) return trace(__LINE__, "ExitHardware: closing frame grabber resouces ");
  if (CBasisGrabber::ExitHardware()) return trace(__LINE__, "ExitHardware");
  ulDisconnectReceiver(this);
  mSerial.reset();
  return 0;
}

uint32_t CSaperaGrabber::ulClose() {
  vReleaseSapera();
  if (CBasisGrabber::ulClose()) return trace(__LINE__, "ulClose");
  return 0;
}

// ---- ini

uint32_t CSaperaGrabber::ulReadIniFile(QVINIHANDLE ini, const char* section) {
  if (!ulIniFile_IsHandleValid(ini))
    return ulError_Register2(kBadParam, kSource, __LINE__, u"_hIniFile in CSaperaGrabber::ulReadIniFile");
  char file[4096] = {};
  ulIniFile_GetInfoA(ini, 0, 0, file);
  mCameraIniFile = file;
  if (CBasisGrabber::ulReadIniFile(ini, section)) return trace(__LINE__, "ulReadIniFile");
  if (!ulIniFile_SectionExistsA(ini, section))
    return ulError_Register2(0xA00000, kSource, __LINE__, u"%S:[%S]", file, section);
  char name[261] = {};
  ulIniFile_ReadString(ini, section, "SAPERA_INIFILE_NAME", "#", name, sizeof name, 0, nullptr);
  ulStoreText("SAPERA_INIFILE_NAME", name);
  // Resolve a name relative to the camera ini; the name stays as written when that fails.
  QVINIHANDLE sapera = nullptr;
  if (qvutils::ulCamera_OpenIniFileFromName(container(), &sapera, name, ini) == 0) {
    char resolved[4096] = {};
    if (ulIniFile_GetInfoA(sapera, 0, 0, resolved) == 0) ulStoreText("SAPERA_INIFILE_NAME", resolved);
  }
  if (sapera) ulIniFile_DeleteHandle(&sapera);
  vError_Delete();
  return 0;
}

uint32_t CSaperaGrabber::ulWriteIniFile(QVINIHANDLE ini, const char* section) {
  if (!ulIniFile_IsHandleValid(ini))
    return ulError_Register2(kBadParam, kSource, __LINE__, u"_hIniFile in CSaperaGrabber::ulWriteIniFile");
  if (CBasisGrabber::ulWriteIniFile(ini, section)) return trace(__LINE__, "ulWriteIniFile");
  return 0;
}

// ---- acquisition

void CSaperaGrabber::vTransferCallback(SapXferCallbackInfo* info) {
  auto* self = static_cast<CSaperaGrabber*>(info->GetContext());
  self->mLastTransfer.store(dDateTime_GetCurrent());
  {
    std::lock_guard lock(self->mWaitMutex);
    ++self->mSignals;
  }
  self->mWaitCondition.notify_all();
}

void CSaperaGrabber::vWakeWaiters() {
  {
    std::lock_guard lock(mWaitMutex);
    ++mSignals;
  }
  mWaitCondition.notify_all();
}

uint32_t CSaperaGrabber::ulFreeze(QVIMAGEHANDLE image) {
  const uint32_t result = CBasisGrabber::ulFreeze(image);
  vWakeWaiters();
  return result ? trace(__LINE__, "ulFreeze") : 0;
}

uint32_t CSaperaGrabber::InitAquisition() {
  if (!mTransfer) return fail(__LINE__, u"InitAquisition: no Transfer-Oject");
  if (!mTransfer->Init(true)) return fail(__LINE__, u"InitAquisition: error starting grabber");
  if (!mTransfer->Grab()) return fail(__LINE__, u"InitAquisition: error starting grabber");
  return 0;
}

uint32_t CSaperaGrabber::StopAquisition() {
  if (!mTransfer) return fail(__LINE__, u"InitAquisition: no Transfer-Oject");
  if (!mTransfer->Freeze() || !mTransfer->Abort()) return fail(__LINE__, u"InitAquisition: error freezing grabber");
  return 0;
}

uint32_t CSaperaGrabber::WaitForNextImage(uint32_t timeoutMs) {
  if (!mBuffer) return fail(__LINE__, u"WaitForNextImage: no aquisition buffer");
  mLastTransfer.store(0);
  const auto start = std::chrono::steady_clock::now();
  std::unique_lock lock(mWaitMutex);
  for (;;) {
    const uint64_t seen = mSignals;
    SapBuffer::State state = 0;
    if (!mBuffer->GetState(&state)) return fail(__LINE__, u"WaitForNextImage: buffer state");
    if (state == SapBuffer::StateOverflow) return fail(__LINE__, u"WaitForNextImage: sap-buffer overflow");
    if (state != SapBuffer::StateEmpty || !captureRunning().load()) break;
    // A frame or a wake signals the condition; the slice only bounds a missed signal.
    auto slice = std::chrono::milliseconds(100);
    if (timeoutMs) {
      const auto passed = std::chrono::steady_clock::now() - start;
      if (passed > std::chrono::milliseconds(timeoutMs)) return fail(__LINE__, u"grab time out");
      slice = std::min(slice, std::chrono::duration_cast<std::chrono::milliseconds>(
                                  std::chrono::milliseconds(timeoutMs) - passed) +
                                  std::chrono::milliseconds(1));
    }
    mWaitCondition.wait_for(lock, slice, [&] { return mSignals != seen; });
  }
  mCurrentBuffer.store(mBuffer->GetIndex());
  return 0;
}

uint32_t CSaperaGrabber::CopyCurrentImage(void* destination, int32_t lines, int32_t columns, uint32_t bytesPerPixel) {
  if (!mBuffer) return fail(__LINE__, u"CopyCurrentImage: buffer state");
  const int index = mCurrentBuffer.load();
  SapBuffer::State state = 0;
  if (!mBuffer->GetState(index, &state)) return fail(__LINE__, u"CopyCurrentImage: buffer state");
  if (state == SapBuffer::StateEmpty) return fail(__LINE__, u"CopyCurrentImage: no current buffer");
  void* address = nullptr;
  if (!mBuffer->GetAddress(index, &address)) return fail(__LINE__, u"CopyCurrentImage: no address available");
  uint32_t result = 0;
  if (destination && lines == mBuffer->GetHeight() && columns == mBuffer->GetWidth() &&
      int(bytesPerPixel) == mBuffer->GetBytesPerPixel())
    std::memcpy(destination, address, size_t(lines) * size_t(columns) * bytesPerPixel);
  else
    result = fail(__LINE__, u"different size or alignment configuration of grabber image and grab image !!!");
  int stamp = 0;
  if (!mBuffer->GetCounterStamp(index, &stamp)) return fail(__LINE__, u"CopyCurrentImage: no address available");
  if (stamp < mLastStamp) mLastStamp -= 0x7FFFFFFF;  // the counter wrapped
  mElapsed.fetch_add(uint64_t(int64_t(stamp) - mLastStamp));
  mLastStamp = stamp;
  mLastTransfer.store(dDateTime_GetCurrent());
  mBuffer->SetState(index, SapBuffer::StateEmpty);
  return result;
}

uint32_t CSaperaGrabber::ulGetTransferTimes(double* lastTransfer, uint64_t* elapsed) {
  if (lastTransfer) *lastTransfer = mLastTransfer.load();
  if (elapsed) *elapsed = mElapsed.load();
  return 0;
}

uint32_t CSaperaGrabber::ulSetCameraControl(uint32_t flags) {
  uint8_t parameter[SapAcquisition::kControlLinesSize] = {};
  if (!mAcquisition || !mAcquisition->GetParameter(SapAcquisition::kParamControlLines, parameter))
    return fail(__LINE__, u"error reading CCx");
  auto set = [&](int record, const char* name, int bit) {
    if (std::strncmp(reinterpret_cast<const char*>(parameter + 36 * record), name, 32) != 0) return;
    const uint32_t value = (flags >> bit) & 1;
    std::memcpy(parameter + 36 * record + 32, &value, 4);
  };
  set(0, "CC3", 2);
  set(1, "CC4", 3);
  set(2, "CC1", 0);
  if (!mAcquisition->SetParameter(SapAcquisition::kParamControlLines, parameter, true))
    return fail(__LINE__, u"error setting CCx");
  return 0;
}

}  // namespace framecam
