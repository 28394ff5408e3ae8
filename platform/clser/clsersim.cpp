// A simulated vendor Camera Link serial library. Its ports are serial devices (in tests
// pseudo-terminals) listed in the ini file named by QV_CLSER_SIM_CONFIG, in the section
// named after this library's own file name, so copies of one build act as different
// vendors. Built twice: the 1.1 form (manufacturer info, port identifiers, baud rates,
// flush, bytes available) and, with CLSER_OLD_FORM, the 1.0 form (open, close, read,
// write only). Keys are listed in README.md.
#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <string>

#include "clser_api.h"

// C linkage keeps the plain function name and default visibility keeps the symbol exported, both
// of which a lookup by name needs.
#define CLSER_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// One open port, handed to the caller as the opaque ref. clSerialInit allocates it and
// clSerialClose frees it.
struct TSimPort {
  int fd = -1;
  // False for a port opened through OpenAll, which has no descriptor. The calls below test it
  // before they touch fd.
  bool device = true;
};

// The lambda takes unsigned char because tolower is undefined for negative char values other than
// EOF.
std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}

// Carriage returns count as blanks, so an ini file with CRLF line ends reads like one with LF.
std::string trim(const std::string& s) {
  const auto b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return {};
  return s.substr(b, s.find_last_not_of(" \t\r\n") - b + 1);
}

// Asks the loader which file holds this function's address, so a renamed copy sees its own name:
// "/x/vendors/libclsersim.so" gives "libclsersim.so".
std::string ownFileName() {
  Dl_info info{};
  if (!dladdr(reinterpret_cast<void*>(&ownFileName), &info) || !info.dli_fname) return {};
  std::string path = info.dli_fname;
  const auto slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// This library's section of the configuration, keys in lower case; read on each call so a
// test may change it between calls.
std::map<std::string, std::string> config() {
  std::map<std::string, std::string> values;
  const char* file = std::getenv("QV_CLSER_SIM_CONFIG");
  // Without the variable there are no keys, so the port count falls back to 0 and clSerialInit
  // answers kErrInvalidIndex.
  if (!file) return values;
  std::ifstream in(file);
  const std::string wanted = lower(ownFileName());
  bool inSection = false;
  for (std::string line; std::getline(in, line);) {
    line = trim(line);
    if (line.empty() || line[0] == ';') continue;
    if (line.front() == '[' && line.back() == ']') {
      inSection = lower(trim(line.substr(1, line.size() - 2))) == wanted;
      continue;
    }
    const auto eq = line.find('=');
    // The line splits at its first '=', so a value may contain more of them. emplace keeps the
    // first of duplicate keys.
    if (inSection && eq != std::string::npos) values.emplace(lower(trim(line.substr(0, eq))), trim(line.substr(eq + 1)));
  }
  return values;
}

// Lowers the key because config() stores them so: "Port0" is found as "port0".
std::string value(const std::map<std::string, std::string>& c, const std::string& key, const std::string& def = {}) {
  const auto it = c.find(lower(key));
  return it == c.end() ? def : it->second;
}

// Text that doesn't start with a number counts as 0 ports.
uint32_t portCount(const std::map<std::string, std::string>& c) {
  return static_cast<uint32_t>(std::strtoul(value(c, "Ports", "0").c_str(), nullptr, 10));
}

// Two-call size protocol: no buffer or a short one tells the size needed.
[[maybe_unused]] int32_t copyText(const std::string& text, char* buffer, uint32_t* size) {
  if (!size) return clser::kErrInvalidPtr;
  // The size includes the terminating zero: "SIM0" needs 5 bytes.
  const uint32_t needed = static_cast<uint32_t>(text.size() + 1);
  if (!buffer || *size < needed) {
    *size = needed;
    // A null buffer is a plain size query and succeeds; a short buffer is an error. Both leave the
    // needed size in *size.
    return buffer ? clser::kErrBufferTooSmall : clser::kOk;
  }
  std::memcpy(buffer, text.c_str(), needed);
  *size = needed;
  return clser::kOk;
}

// B0 stands for "not supported" here: clSetBaudRate refuses it. Flags from kBaud230400 up and
// combinations of flags end there.
[[maybe_unused]] speed_t speedOf(uint32_t flag) {
  switch (flag) {
    case clser::kBaud9600: return B9600;
    case clser::kBaud19200: return B19200;
    case clser::kBaud38400: return B38400;
    case clser::kBaud57600: return B57600;
    case clser::kBaud115200: return B115200;
    default: return B0;
  }
}

TSimPort* portOf(void* ref) { return static_cast<TSimPort*>(ref); }

}  // namespace

CLSER_EXPORT int32_t clSerialInit(uint32_t index, void** ref) {
  if (!ref) return clser::kErrInvalidPtr;
  const auto c = config();
  // Tested before the index, so it works even with no ports configured.
  if (value(c, "OpenAll") == "1") {  // every index opens, without a device
    *ref = new TSimPort{-1, false};
    return clser::kOk;
  }
  if (index >= portCount(c)) return clser::kErrInvalidIndex;
  const std::string device = value(c, "Port" + std::to_string(index));
  // O_NONBLOCK leaves the waiting to poll(), so reads and writes can keep their time limits.
  // O_NOCTTY stops the device from becoming the process's controlling terminal.
  const int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return errno == EBUSY ? clser::kErrPortInUse : clser::kErrInvalidIndex;
  termios tio{};
  // Raw mode stops the terminal layer from echoing, translating or holding back bytes until a line
  // end, which would spoil binary frames. A device that is no terminal is used as it is.
  if (tcgetattr(fd, &tio) == 0) {
    cfmakeraw(&tio);
    // A port starts at 9600 baud until clSetBaudRate changes it.
    cfsetspeed(&tio, B9600);
    tcsetattr(fd, TCSANOW, &tio);
  }
  *ref = new TSimPort{fd, true};
  return clser::kOk;
}

// Accepts null. The ref is freed here and must not be used again.
CLSER_EXPORT void clSerialClose(void* ref) {
  TSimPort* port = portOf(ref);
  if (!port) return;
  if (port->fd >= 0) ::close(port->fd);
  delete port;
}

// Reads exactly *size bytes or, when the time runs out first, what came and -10004.
CLSER_EXPORT int32_t clSerialRead(void* ref, char* buffer, uint32_t* size, uint32_t timeoutMs) {
  TSimPort* port = portOf(ref);
  if (!port || !buffer || !size) return clser::kErrInvalidPtr;
  const uint32_t wanted = *size;
  uint32_t got = 0;
  // One deadline covers the whole request, so bytes arriving in pieces don't extend it. The steady
  // clock ignores changes of the system time.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  // A port without a device skips the loop: a request for bytes returns kErrTimeout at once with
  // size 0.
  while (got < wanted && port->device) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    pollfd p{port->fd, POLLIN, 0};
    // Clamped to 0 because a negative timeout makes poll() wait forever. With a timeout of 0 the
    // port is still polled once.
    const int r = ::poll(&p, 1, static_cast<int>(std::max<long long>(left, 0)));
    // A signal only interrupts the wait; the next round recomputes the time left.
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    const ssize_t n = ::read(port->fd, buffer + got, wanted - got);
    if (n > 0) {
      got += static_cast<uint32_t>(n);
    } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
      break;
    }
    // Past the deadline one read is all there is: with timeout 0, 10 bytes wanted and 4 waiting,
    // the caller gets size 4 and kErrTimeout.
    if (left <= 0) break;
  }
  *size = got;
  return got == wanted ? clser::kOk : clser::kErrTimeout;
}

CLSER_EXPORT int32_t clSerialWrite(void* ref, char* buffer, uint32_t* size, uint32_t timeoutMs) {
  TSimPort* port = portOf(ref);
  if (!port || !buffer || !size) return clser::kErrInvalidPtr;
  // Leaves *size as given, so the caller sees the full count as written.
  if (!port->device) return clser::kOk;
  const uint32_t wanted = *size;
  uint32_t put = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (put < wanted) {
    // Tries to write before looking at the clock, so a timeout of 0 still sends what the device
    // takes at once.
    const ssize_t n = ::write(port->fd, buffer + put, wanted - put);
    if (n > 0) {
      put += static_cast<uint32_t>(n);
      continue;
    }
    if (n < 0 && errno != EAGAIN && errno != EINTR) break;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    if (left <= 0) break;
    // Reached only when the device took nothing; waits for room, at most for the time left.
    pollfd p{port->fd, POLLOUT, 0};
    ::poll(&p, 1, static_cast<int>(left));
  }
  *size = put;
  return put == wanted ? clser::kOk : clser::kErrTimeout;
}

#ifndef CLSER_OLD_FORM

CLSER_EXPORT int32_t clGetErrorText(int32_t code, char* text, uint32_t* size) {
  // Null text is refused here, so copyText's size query by null buffer isn't available; a too
  // small buffer still reports the size.
  if (!text || !size) return clser::kErrInvalidPtr;
  return copyText("Simulated vendor error " + std::to_string(code) + ".", text, size);
}

CLSER_EXPORT int32_t clGetManufacturerInfo(char* name, uint32_t* size, uint32_t* version) {
  const auto c = config();
  // The version is optional for the caller and is set even when the name doesn't fit.
  if (version) *version = static_cast<uint32_t>(std::strtoul(value(c, "Version", "3").c_str(), nullptr, 10));
  return copyText(value(c, "Manufacturer", "Simulated Vendor"), name, size);
}

CLSER_EXPORT int32_t clGetNumSerialPorts(uint32_t* count) {
  if (!count) return clser::kErrInvalidPtr;
  *count = portCount(config());
  return clser::kOk;
}

CLSER_EXPORT int32_t clGetSerialPortIdentifier(uint32_t index, char* id, uint32_t* size) {
  const auto c = config();
  if (index >= portCount(c)) return clser::kErrInvalidIndex;
  // Without an Identifier key, port 0 is called "SIM0", port 1 "SIM1".
  return copyText(value(c, "Identifier" + std::to_string(index), "SIM" + std::to_string(index)), id, size);
}

CLSER_EXPORT int32_t clFlushPort(void* ref) {
  TSimPort* port = portOf(ref);
  if (!port) return clser::kErrInvalidReference;
  // Discards both received bytes not yet read and written bytes not yet sent.
  if (port->device) tcflush(port->fd, TCIOFLUSH);
  return clser::kOk;
}

CLSER_EXPORT int32_t clGetNumBytesAvail(void* ref, uint32_t* count) {
  TSimPort* port = portOf(ref);
  if (!port) return clser::kErrInvalidReference;
  if (!count) return clser::kErrInvalidPtr;
  int n = 0;
  // A device that can't tell its count is reported as having 0 bytes, not as an error.
  if (port->device && ::ioctl(port->fd, FIONREAD, &n) != 0) n = 0;
  *count = static_cast<uint32_t>(n);
  return clser::kOk;
}

// The flags must match the cases of speedOf, which clSetBaudRate relies on.
CLSER_EXPORT int32_t clGetSupportedBaudRates(void* ref, uint32_t* rates) {
  if (!ref) return clser::kErrInvalidReference;
  if (!rates) return clser::kErrInvalidPtr;
  *rates = clser::kBaud9600 | clser::kBaud19200 | clser::kBaud38400 | clser::kBaud57600 | clser::kBaud115200;
  return clser::kOk;
}

CLSER_EXPORT int32_t clSetBaudRate(void* ref, uint32_t rate) {
  TSimPort* port = portOf(ref);
  if (!port) return clser::kErrInvalidReference;
  const speed_t speed = speedOf(rate);
  // Checked before the device test, so a port without a device refuses the same rates.
  if (speed == B0) return clser::kErrBaudRateNotSupported;
  if (!port->device) return clser::kOk;
  termios tio{};
  // Reads the current settings first so that only the speed changes and raw mode stays.
  if (tcgetattr(port->fd, &tio) != 0 || cfsetspeed(&tio, speed) != 0 || tcsetattr(port->fd, TCSANOW, &tio) != 0)
    return clser::kErrBaudRateNotSupported;
  return clser::kOk;
}

#endif
