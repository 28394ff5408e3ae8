// Trigger box of the measuring head through its library "libKXBGyraAPI.so" (looked up
// in QV_LIBRARY_PATH and the program's folder, never the working folder): the eleven
// operations a scan needs, each failure raised with the library's own error text.
#pragma once

#include "KXBGyraAPI.h"

class TKXBControl {
 public:
  static constexpr const char* kLibraryName = "KXBGyraAPI.dll";  // found as libKXBGyraAPI.so

  TKXBControl();
  virtual ~TKXBControl();
  TKXBControl(const TKXBControl&) = delete;
  TKXBControl& operator=(const TKXBControl&) = delete;

  // Loads the library and lets it fill the table; nothing when already loaded.
  void Init();
  // Takes a table filled elsewhere; no library is loaded or freed for it.
  void Init(const KXBGYRAAPI_FUNC* pFunc);
  bool bIsInitialised() const { return _bInitialised; }
  bool bHasLibrary() const { return _hLibrary != nullptr; }

  virtual void SetUsedPhoto(unsigned long photometer, bool used);
  virtual void SetUsedCamera(bool used);
  virtual void SetTriggerDelayCamera(double delay);
  virtual void SetScanDataCount(unsigned long photometerCount, unsigned long cameraCount);
  virtual void GetTriggerDelays(double* camera, double* photometer);
  virtual void GetTimeOffsetCamera(double* offset);
  virtual void StartScanController(unsigned long count, double interval);
  virtual void StartScanCamera();
  virtual void StopScanController();
  virtual void StopScanCamera();

 private:
  void _vCheckInitialised(int line) const;
  // Raises the failure of an entry: its result and the library's error text.
  [[noreturn]] void _vRaise(const char* function, KXB_ULONG result, int line) const;
  void _vFreeLibrary();

  void* _hLibrary = nullptr;
  KXBGYRAAPI_FUNC _Func{};
  bool _bInitialised = false;
};
