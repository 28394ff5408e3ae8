// A digital IO board chosen by name: "arcpci" (relay board through libArcPCI.so), "cp383"
// (three device files of its driver) or "apcie1532" (ADDI-DATA through libAddiData.so).
// Any other name opens nothing and reads and writes nothing.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "iocards_api.h"

class CQVIODevice {
 public:
  static constexpr uint32_t kDeviceError = 0x9000000;
  static constexpr uint32_t kLibraryMissing = 0x3100000;
  static constexpr uint32_t kBadState = 0x5100000;

  // A failure for the caller to register: code 0 means success.
  struct TError {
    uint32_t code = 0;
    std::u16string text;
    int line = 0;
  };

  // Vendor libraries come from driverFolder when they are there, else from ownFolder
  // (the folder of the library itself); never from the working folder.
  CQVIODevice(std::filesystem::path driverFolder, std::filesystem::path ownFolder);
  ~CQVIODevice();
  CQVIODevice(const CQVIODevice&) = delete;
  CQVIODevice& operator=(const CQVIODevice&) = delete;

  TError Open(const std::string& device);
  TError Read(uint32_t* bits);
  TError Write(uint32_t bits);
  TError Close();
  bool IsOpen() const { return open_; }

 private:
  TError openArcPci();
  TError openCp383();
  TError openAddiData();
  TError addiDataFailure(int line);
  void* loadLibrary(const char* file) const;
  void sendControl(uint32_t code) const;

  std::filesystem::path driverFolder_, ownFolder_;
  bool open_ = false;
  std::string device_;
  int input_ = -1, output1_ = -1, output2_ = -1;
  void* relayLibrary_ = nullptr;
  void* addiLibrary_ = nullptr;
  int32_t driver_ = 0;

  FnPciRelay8Init relayInit_ = nullptr;
  FnPciRelay8Close relayClose_ = nullptr;
  FnPciRelay8OptoInputGroupRead relayRead_ = nullptr;
  FnPciRelay8RelaysEnable relayEnable_ = nullptr;
  FnPciRelay8RelayGroupWrite relayWrite_ = nullptr;

  FnAddiOpenWin32Driver addiOpen_ = nullptr;
  FnAddiGetCurrentDriverHandle addiCurrent_ = nullptr;
  FnAddiCloseWin32Driver addiClose_ = nullptr;
  FnAddiGetLastError addiLastError_ = nullptr;
  FnAddiFormatErrorMessage addiFormat_ = nullptr;
  FnAddiSetDigitalOutputMemoryOn addiMemoryOn_ = nullptr;
  FnAddiSet16DigitalOutputsOn addiOn_ = nullptr;
  FnAddiSet16DigitalOutputsOff addiOff_ = nullptr;
  FnAddiGet16DigitalOutputStatus addiStatus_ = nullptr;
  FnAddiRead16DigitalInputs addiRead_ = nullptr;
};
