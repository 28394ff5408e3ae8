/*
 * Drives a digital I/O board through one of three back ends, chosen by the device string given to
 * Open: a relay library, three device files or the ADDI-DATA library. Open acquires what the back
 * end needs and stores the string; Read, Write and Close branch on it and return success without
 * doing anything while the object is not open. Failures travel as a code with text and source
 * line, code 0 meaning success. Loaded libraries outlive Close, so a later Open reuses them, and
 * the destructor unloads them.
 */
#include "CQVIODevice.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdio>

#include "QvRegistry.h"
#include "qvexception.h"

namespace fs = std::filesystem;

namespace {

constexpr uint32_t kControlStart = 0x222008;
constexpr uint32_t kControlLatch = 0x22201C;
const char* const kIOKey = "Software\\QV\\IOBoards";

CQVIODevice::TError failure(uint32_t code, int line, const std::u16string& text) { return {code, text, line}; }

// Each byte becomes one UTF-16 unit with no decoding, which is right for ASCII text.
std::u16string widenBytes(const std::string& s) { return std::u16string(s.begin(), s.end()); }

template <class... A>
std::u16string format(const char* pattern, A... values) {
  // Holds the longest text built here, a 499-character message and a 49-character name plus
  // labels; snprintf cuts anything longer and still terminates it.
  char text[700];
  std::snprintf(text, sizeof text, pattern, values...);
  return widenBytes(text);
}

std::string registryText(const char* name) {
  try {
    if (auto value = qvreg::readString(qvreg::THive::LocalMachine, kIOKey, name)) return *value;
  } catch (const qv::Error&) {
    qv::deleteError();  // an unreadable store counts as a missing value
  }
  return {};
}

// Path of a "cp383" device file: the registry store's value, else /dev/<name>.
std::string devicePath(const char* name) {
  const std::string path = registryText(name);
  // A missing value and an empty one look the same here, and both give the default, such as
  // /dev/iocdin001.
  return path.empty() ? std::string("/dev/") + name : path;
}

// Without O_CREAT a missing device file is an error instead of leaving an ordinary file behind.
int openExisting(const std::string& path) { return ::open(path.c_str(), O_RDWR | O_CLOEXEC); }

// The -1 makes a second call harmless and tells sendControl to skip this file.
void closeFile(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// The device's state is its first four bytes; a device that does not seek ignores the rewind.
bool readWord(int fd, uint32_t* value) {
  ::lseek(fd, 0, SEEK_SET);
  // The least significant byte comes first on any host: 05 03 00 00 gives 0x0305. A short read
  // fails and leaves the caller's value untouched.
  uint8_t bytes[4];
  if (::read(fd, bytes, 4) != 4) return false;
  *value = uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
  return true;
}

bool writeWord(int fd, uint32_t value) {
  ::lseek(fd, 0, SEEK_SET);
  const uint8_t bytes[4] = {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24)};
  return ::write(fd, bytes, 4) == 4;
}

template <class F>
bool lookUp(void* library, const char* name, F& fn) {
  // F is deduced from the pointer passed in, so the symbol is cast to the type that pointer was
  // declared with; nothing checks that the library's function really matches.
  fn = reinterpret_cast<F>(dlsym(library, name));
  return fn != nullptr;
}

}  // namespace

CQVIODevice::CQVIODevice(fs::path driverFolder, fs::path ownFolder)
    : driverFolder_(std::move(driverFolder)), ownFolder_(std::move(ownFolder)) {}

CQVIODevice::~CQVIODevice() {
  // Must come before the unloading, because Close calls through pointers into these libraries.
  Close();
  if (relayLibrary_) dlclose(relayLibrary_);
  if (addiLibrary_) dlclose(addiLibrary_);
}

// Tries the driver folder first, then the own folder; a file that is there but does not load only
// moves the search on. RTLD_NOW makes unresolved symbols fail here and not at the first call.
void* CQVIODevice::loadLibrary(const char* file) const {
  std::error_code ec;
  for (const fs::path& folder : {driverFolder_, ownFolder_}) {
    // Only absolute folders: a relative one would reach into the working folder.
    if (folder.empty() || !folder.is_absolute() || !fs::is_regular_file(folder / file, ec)) continue;
    if (void* library = dlopen((folder / file).c_str(), RTLD_NOW | RTLD_LOCAL)) return library;
  }
  return nullptr;
}

void CQVIODevice::sendControl(uint32_t code) const {
  // The driver's answers do not matter here; a file that is no such device refuses them.
  for (int fd : {input_, output1_, output2_}) {
    if (fd >= 0) (void)::ioctl(fd, code, nullptr);
  }
}

CQVIODevice::TError CQVIODevice::Open(const std::string& device) {
  // An open object keeps its device whatever string is passed; switching needs a Close first.
  if (open_) return {};
  TError e;
  if (device == "arcpci") e = openArcPci();
  else if (device == "cp383") e = openCp383();
  else if (device == "apcie1532") e = openAddiData();
  // After a failure open_ stays false and Close would do nothing, so each helper has to give back
  // what it had opened.
  if (e.code) return e;
  device_ = device;
  open_ = true;
  return {};
}

CQVIODevice::TError CQVIODevice::openArcPci() {
  if (!relayLibrary_) relayLibrary_ = loadLibrary("libArcPCI.so");
  if (!relayLibrary_ || !lookUp(relayLibrary_, "PciRELAY8_Init", relayInit_) ||
      !lookUp(relayLibrary_, "PciRELAY8_Close", relayClose_) ||
      !lookUp(relayLibrary_, "PciRELAY8_OptoInputGroupRead", relayRead_) ||
      !lookUp(relayLibrary_, "PciRELAY8_RelaysEnable", relayEnable_) ||
      !lookUp(relayLibrary_, "PciRELAY8_RelayGroupWrite", relayWrite_))
    return failure(kLibraryMissing, __LINE__, u"unable to load arcpci.dll");
  if (relayInit_(1) != kArcPciOk) return failure(kDeviceError, __LINE__, u"init arcpci device");
  return {};
}

CQVIODevice::TError CQVIODevice::openCp383() {
  input_ = openExisting(devicePath("iocdin001"));
  output1_ = openExisting(devicePath("iocdou001"));
  output2_ = openExisting(devicePath("iocdou002"));
  // All three files or none: one failure closes the others, and closeFile ignores those that never
  // opened.
  if (input_ < 0 || output1_ < 0 || output2_ < 0) {
    closeFile(input_);
    closeFile(output1_);
    closeFile(output2_);
    return failure(kDeviceError, __LINE__, u"init cp383 device");
  }
  // Both codes go to all three files, in this order; Read and Write later repeat only the second.
  sendControl(kControlStart);
  sendControl(kControlLatch);
  return {};
}

CQVIODevice::TError CQVIODevice::openAddiData() {
  if (!addiLibrary_) addiLibrary_ = loadLibrary("libAddiData.so");
  if (!addiLibrary_) return failure(kLibraryMissing, __LINE__, u"unable to load addidata.dll");
  const char* missing = nullptr;
  // Keeps the first name that cannot be found and skips the remaining lookups, so the error text
  // names that function.
  auto need = [&](const char* name, auto& fn) {
    if (!missing && !lookUp(addiLibrary_, name, fn)) missing = name;
  };
  need("i_ADDIDATA_OpenWin32Driver", addiOpen_);
  need("i_ADDIDATA_GetCurrentDriverHandle", addiCurrent_);
  need("b_ADDIDATA_CloseWin32Driver", addiClose_);
  need("i_ADDIDATA_GetLastError", addiLastError_);
  need("b_ADDIDATA_FormatErrorMessage", addiFormat_);
  need("b_ADDIDATA_SetDigitalOutputMemoryOn", addiMemoryOn_);
  need("b_ADDIDATA_Set16DigitalOutputsOn", addiOn_);
  need("b_ADDIDATA_Set16DigitalOutputsOff", addiOff_);
  need("b_ADDIDATA_Get16DigitalOutputStatus", addiStatus_);
  need("b_ADDIDATA_Read16DigitalInputs", addiRead_);
  if (missing) return failure(kLibraryMissing, __LINE__, format("unable to load addidata.dll (%s())", missing));
  const int32_t opened = addiOpen_(0, &driver_);
  // A driver that is already open is no failure: its current handle is fetched and used instead.
  if (opened == kAddiDriverAlreadyOpen) {
    if (const int32_t r = addiCurrent_(&driver_); r != 0)
      return failure(kDeviceError, __LINE__, format("get addidata driver handle: %d", r));
  } else if (opened != 0) {
    return failure(kDeviceError, __LINE__, format("open addidata driver: %d", opened));
  }
  // Write switches outputs on and off in two separate calls, so the outputs have to keep their
  // state between calls.
  if (!addiMemoryOn_(driver_)) {
    const TError e = addiDataFailure(__LINE__);
    addiClose_(driver_);  // the object is not open, so nothing else would close the driver
    return e;
  }
  return {};
}

// Builds the most detailed text available: the formatted message, else the bare numbers, else the
// generic text. The code is kBadState in each case.
CQVIODevice::TError CQVIODevice::addiDataFailure(int line) {
  std::u16string text = u"Unknown ADDIDATA error !";
  int32_t function = 0, code = 0, level = 0;
  if (addiLastError_ && addiLastError_(driver_, &function, &code, &level) == 1) {
    char message[500] = {}, name[50] = {};
    if (addiFormat_ && addiFormat_(driver_, code, message, 500, function, name, 50)) {
      // Terminates both strings even if the library filled the buffers to the last byte.
      message[499] = name[49] = '\0';
      text = format("Function: %s, Error: %s, Error Level: %d", name, message, level);
    } else {
      text = format("Function Number: %d, Error code: %d, Error Level: %d", function, code, level);
    }
  }
  return failure(kBadState, line, text);
}

CQVIODevice::TError CQVIODevice::Read(uint32_t* bits) {
  if (!open_) return {};
  if (device_ == "arcpci") {
    // The input byte is inverted for the caller: a raw 0xFE is reported as 0x01.
    uint8_t inputs = 0;
    if (relayRead_(1, &inputs) != kArcPciOk) return failure(kDeviceError, __LINE__, u"read acrpci device");
    *bits = uint32_t(inputs ^ 0xFF);
  } else if (device_ == "cp383") {
    if (input_ >= 0) {
      if (!readWord(input_, bits)) return failure(kDeviceError, __LINE__, u"read oc-io");
      // Open has already sent this code once, so each Read takes the word first and then sends it
      // again.
      sendControl(kControlLatch);
    }
  } else if (device_ == "apcie1532") {
    // A local value keeps the caller's bits unchanged when the read fails.
    uint32_t value = 0;
    if (!addiRead_(driver_, 0, &value)) return addiDataFailure(__LINE__);
    *bits = value;
  }
  return {};
}

CQVIODevice::TError CQVIODevice::Write(uint32_t bits) {
  if (!open_) return {};
  if (device_ == "arcpci") {
    if (relayEnable_(1, 1) != kArcPciOk) return failure(kDeviceError, __LINE__, u"enable arcpci device");
    if (relayWrite_(1, uint8_t(bits & 0xFF)) != kArcPciOk) return failure(kDeviceError, __LINE__, u"read arcpci device");
  } else if (device_ == "cp383") {
    if (output1_ >= 0) {
      // Bits 0 to 7 go to the first file and bits 8 to 15 to the second: 0x0305 writes 0x05, then
      // 0x03. If the first write fails, the second is not tried.
      if (!writeWord(output1_, bits & 0xFF) || !writeWord(output2_, (bits >> 8) & 0xFF))
        return failure(kDeviceError, __LINE__, u"write oc-io");
      sendControl(kControlLatch);
    }
  } else if (device_ == "apcie1532") {
    const uint32_t low = bits & 0xFFFF;
    uint32_t status = 0;
    // Ones are switched on, then zeros off: for 0x0005 the masks are 0x0005 and 0xFFFA. The status
    // read back must then equal the low 16 bits, or the write is reported as failed.
    if (!addiOn_(driver_, 0, low) || !addiOff_(driver_, 0, ~low & 0xFFFF) || !addiStatus_(driver_, 0, &status))
      return addiDataFailure(__LINE__);
    if (status != low) return failure(kBadState, __LINE__, format("Error writing IO: %d != %d !", int(status), int(low)));
  }
  return {};
}

CQVIODevice::TError CQVIODevice::Close() {
  if (!open_) return {};
  // Cleared before the driver calls, so the object counts as closed even when one of them fails,
  // and the destructor does not close a second time.
  open_ = false;
  if (device_ == "arcpci") {
    if (relayClose_(1) != kArcPciOk) return failure(kDeviceError, __LINE__, u"close arcpci device");
  } else if (device_ == "cp383") {
    closeFile(input_);
    closeFile(output1_);
    closeFile(output2_);
  } else if (device_ == "apcie1532") {
    if (!addiClose_(driver_)) return addiDataFailure(__LINE__);
  }
  return {};
}
