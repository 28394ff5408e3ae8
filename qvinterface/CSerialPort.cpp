#include "CSerialPort.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

#include "QvRegistry.h"
#include "qvexception.h"

namespace {

using TClock = std::chrono::steady_clock;

speed_t speedOf(uint32_t baud) {
  switch (baud) {
    case 50: return B50;
    case 75: return B75;
    case 110: return B110;
    case 134: return B134;
    case 150: return B150;
    case 200: return B200;
    case 300: return B300;
    case 600: return B600;
    case 1200: return B1200;
    case 1800: return B1800;
    case 2400: return B2400;
    case 4800: return B4800;
    case 9600: return B9600;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    case 115200: return B115200;
    case 230400: return B230400;
    case 460800: return B460800;
    case 921600: return B921600;
    default: return B0;
  }
}

int msLeft(TClock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - TClock::now()).count();
  return static_cast<int>(std::clamp<long long>(left, 0, 1 << 30));
}

}  // namespace

std::string CSerialPort::DevicePath(int32_t slot) {
  const std::string name = "COM" + std::to_string(slot + 1);
  try {
    if (auto path = qvreg::readString(qvreg::THive::LocalMachine, "Software\\QV\\SerialPorts", name)) return *path;
  } catch (const qv::Error&) {
    qv::deleteError();  // an unreadable store counts as no entry
  }
  return "/dev/ttyS" + std::to_string(slot);
}

CSerialPort::CSerialPort(int32_t slot) : CPortTransfer(kBufferSize) {
  fd_ = ::open(DevicePath(slot).c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd_ < 0) {
    lastError_ = errno;
    return;
  }
  termios tio{};
  if (tcgetattr(fd_, &tio) != 0) {
    fail();
    return;
  }
  cfmakeraw(&tio);
  tio.c_cflag |= CLOCAL | CREAD;
  cfsetspeed(&tio, B19200);
  tio.c_cflag &= ~(CSTOPB | PARENB);
  // A new port hands both lines over to the handshake: RTS/CTS here (DTR/DSR flow control
  // has no termios counterpart). An Open with an unknown handshake keeps it.
  tio.c_cflag |= CRTSCTS;
  if (tcsetattr(fd_, TCSANOW, &tio) != 0) fail();
  tcflush(fd_, TCIOFLUSH);
}

CSerialPort::~CSerialPort() {
  if (fd_ >= 0) {
    tcflush(fd_, TCIOFLUSH);
    ::close(fd_);
  }
}

void CSerialPort::fail() { lastError_ = errno ? errno : EIO; }

int32_t CSerialPort::queued() {
  int n = 0;
  if (::ioctl(fd_, FIONREAD, &n) != 0) {
    fail();
    return 0;
  }
  return n;
}

bool CSerialPort::ApplyLineSettings(termios& tio, uint32_t baud, int32_t handshake, int32_t parity, int32_t stopBits) {
  if (handshake == 0 || handshake == 2) tio.c_cflag &= ~CRTSCTS;
  if (handshake == 1) tio.c_cflag |= CRTSCTS;
  const speed_t speed = speedOf(baud);
  if (speed != B0) cfsetspeed(&tio, speed);
  tio.c_cflag &= ~(CSIZE | PARENB | PARODD | CSTOPB);
  tio.c_cflag |= CS8;
  if (parity == 1) tio.c_cflag |= PARENB | PARODD;
  if (parity == 2) tio.c_cflag |= PARENB;
  if (stopBits != 0) tio.c_cflag |= CSTOPB;
  return speed != B0;
}

void CSerialPort::Open(uint32_t baud, int32_t handshake, uint32_t readInterval, uint32_t readConstant, int32_t parity,
                       int32_t stopBits) {
  if (handshake == 0) {
    readInterval_ = readMultiplier_ = readConstant_ = 0;
  } else {
    readInterval_ = readInterval;
    readMultiplier_ = 1;
    readConstant_ = readConstant;
  }
  if (fd_ < 0) return;
  termios tio{};
  if (tcgetattr(fd_, &tio) != 0) return fail();
  if (!ApplyLineSettings(tio, baud, handshake, parity, stopBits)) lastError_ = EINVAL;
  if (tcsetattr(fd_, TCSANOW, &tio) != 0) fail();
}

int32_t CSerialPort::Read(uint8_t* buffer, int32_t count, uint8_t all) {
  if (fd_ < 0 || !buffer) return 0;
  if (!all) count = std::min(count, queued());
  if (count <= 0) return 0;
  uint32_t constant = readConstant_;
  if (readInterval_ == 0 && readMultiplier_ == 0 && readConstant_ == 0) constant = kDefaultReadConstantMs;
  const auto total = TClock::now() + std::chrono::milliseconds(uint64_t(readMultiplier_) * uint32_t(count) + constant);
  const bool useInterval = readInterval_ != 0 && readInterval_ != 0xFFFFFFFFu;
  int32_t got = 0;
  while (got < count) {
    auto deadline = total;
    if (got > 0 && useInterval) deadline = std::min(deadline, TClock::now() + std::chrono::milliseconds(readInterval_));
    pollfd p{fd_, POLLIN, 0};
    const int r = ::poll(&p, 1, msLeft(deadline));
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) {
      fail();
      break;
    }
    if (r == 0) break;
    const ssize_t n = ::read(fd_, buffer + got, size_t(count - got));
    if (n > 0) {
      got += int32_t(n);
    } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
      if (n < 0) fail();
      break;
    }
  }
  return got;
}

int32_t CSerialPort::Write(const uint8_t* buffer, int32_t count, int32_t) {
  if (fd_ < 0 || !buffer || count <= 0) return 0;
  const auto deadline = TClock::now() + std::chrono::milliseconds(writeConstant_);
  int32_t put = 0;
  while (put < count) {
    const ssize_t n = ::write(fd_, buffer + put, size_t(count - put));
    if (n > 0) {
      put += int32_t(n);
      continue;
    }
    if (n < 0 && errno != EAGAIN && errno != EINTR) {
      fail();
      break;
    }
    pollfd p{fd_, POLLOUT, 0};
    if (::poll(&p, 1, msLeft(deadline)) <= 0) break;
  }
  return put;
}

void CSerialPort::ClearBuffer() {
  uint8_t scratch[255];
  while (Read(scratch, sizeof scratch, 0) > 0) {
  }
}
