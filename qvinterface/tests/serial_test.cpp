// COM ports over pseudo-terminals: the registry store maps "COMn" to the slave, the test
// holds the master end.
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "CSerialPort.h"
#include "QvRegistry.h"
#include "qvinterface.h"

namespace {

struct TPty {
  TPty() {
    char name[256] = {};
    EXPECT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
    path = name;
  }
  ~TPty() {
    ::close(master);
    ::close(slave);  // kept open so the port never sees a hang-up
  }
  void send(const std::string& s) const { ASSERT_EQ(::write(master, s.data(), s.size()), ssize_t(s.size())); }
  std::string receive(size_t n) const {
    std::string got;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (got.size() < n && std::chrono::steady_clock::now() < deadline) {
      pollfd p{master, POLLIN, 0};
      if (::poll(&p, 1, 100) <= 0) continue;
      char buf[256];
      const ssize_t r = ::read(master, buf, std::min(sizeof buf, n - got.size()));
      if (r > 0) got.append(buf, size_t(r));
    }
    return got;
  }
  termios settings() const {
    termios t{};
    tcgetattr(master, &t);
    return t;
  }
  int master = -1, slave = -1;
  std::string path;
};

// A port handle that is deleted however the test ends.
struct TComPort {
  explicit TComPort(uint32_t index) { EXPECT_EQ(ulQVSerialStd_CreateHandle(&handle, index), 0u); }
  ~TComPort() {
    if (handle) ulQVSerialStd_DeleteHandle(&handle);
  }
  int32_t write(const std::string& s) const {
    int32_t n = -1;
    EXPECT_EQ(ulQVSerialStd_WriteBlock(handle, reinterpret_cast<const uint8_t*>(s.data()), int32_t(s.size()), &n), 0u);
    return n;
  }
  std::string read(int32_t length, uint8_t all) const {
    std::string s(size_t(length), '\0');
    int32_t n = -1;
    EXPECT_EQ(ulQVSerialStd_ReadBlock(handle, reinterpret_cast<uint8_t*>(s.data()), length, &n, all), 0u);
    s.resize(size_t(std::max(n, 0)));
    return s;
  }
  void* handle = nullptr;
};

void mapCom(int n, const std::string& path) {
  qvreg::vWriteString(qvreg::THive::LocalMachine, "Software\\QV\\SerialPorts", "COM" + std::to_string(n), path);
}

TEST(SerialStd, SlotsAreSharedPerIndexAndUnknownHandlesRefused) {
  TPty pty;
  mapCom(3, pty.path);
  TComPort first(2);
  void* again = nullptr;
  EXPECT_EQ(ulQVSerialStd_CreateHandle(&again, 2), 0u);
  EXPECT_EQ(again, first.handle);
  void* none = reinterpret_cast<void*>(0x1234);
  EXPECT_EQ(ulQVSerialStd_CreateHandle(&none, 8), 0u);
  EXPECT_EQ(none, reinterpret_cast<void*>(0x1234));  // no handle given out

  int dummy = 0;
  void* unknown = &dummy;
  int32_t n = 0;
  uint8_t b = 0;
  EXPECT_EQ(ulQVSerialStd_DeleteHandle(&unknown), kQVInterfaceBadHandle);
  EXPECT_EQ(ulQVSerialStd_ReadBlock(unknown, &b, 1, &n, 0), kQVInterfaceBadHandle);
  EXPECT_EQ(ulQVSerialStd_WriteBlock(unknown, &b, 1, &n), kQVInterfaceBadHandle);
  EXPECT_EQ(ulQVSerialStd_Open(unknown, 9600, 0, 0, 0, 0, 0), kQVInterfaceBadHandle);
  EXPECT_EQ(ulQVSerialStd_ClearBuffer(nullptr), kQVInterfaceBadHandle);
  EXPECT_EQ(ulQVSerialStd_ReadBlock(first.handle, &b, 1, nullptr, 0), kQVInterfaceBadArgument);

  EXPECT_EQ(ulQVSerialStd_DeleteHandle(&again), 0u);
  EXPECT_EQ(again, nullptr);
  EXPECT_EQ(ulQVSerialStd_DeleteHandle(&first.handle), kQVInterfaceBadHandle);  // already gone
  first.handle = nullptr;
}

TEST(SerialStd, APortWithoutDeviceReadsAndWritesNothing) {
  mapCom(5, "/nonexistent/tty");
  TComPort port(4);
  ASSERT_NE(port.handle, nullptr);
  EXPECT_EQ(ulQVSerialStd_Open(port.handle, 9600, 1, 10, 10, 0, 0), 0u);
  EXPECT_EQ(port.write("abc"), 0);
  EXPECT_EQ(port.read(3, 1), "");
}

TEST(SerialStd, BytesGoBothWaysAndReadsReturnWhatCame) {
  TPty pty;
  mapCom(1, pty.path);
  TComPort port(0);
  ASSERT_EQ(ulQVSerialStd_Open(port.handle, 115200, 1, 50, 200, 0, 0), 0u);
  EXPECT_EQ(port.write("*IDN?\r"), 6);
  EXPECT_EQ(pty.receive(6), "*IDN?\r");

  pty.send("abc");
  EXPECT_EQ(port.read(3, 1), "abc");  // all flag: waits for the count
  pty.send("xyz");
  // Without the all flag only what is queued is read; wait until the three bytes are there.
  std::string got;
  for (int i = 0; i < 200 && got.empty(); ++i) {
    got = port.read(10, 0);
    if (got.empty()) usleep(5000);
  }
  EXPECT_EQ(got, "xyz");

  pty.send("12");
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(port.read(5, 1), "12");  // the rest does not come: the time-outs end the read
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));

  pty.send("junk");
  usleep(20000);
  EXPECT_EQ(ulQVSerialStd_ClearBuffer(port.handle), 0u);
  EXPECT_EQ(port.read(4, 0), "");
}

TEST(SerialStd, AllZeroTimeOutsStillEndAReadWithinASecond) {
  TPty pty;
  mapCom(2, pty.path);
  TComPort port(1);
  ASSERT_EQ(ulQVSerialStd_Open(port.handle, 9600, 0, 500, 500, 0, 0), 0u);  // handshake 0: all time-outs 0
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(port.read(1, 1), "");
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_GE(took, std::chrono::milliseconds(900));
  EXPECT_LT(took, std::chrono::seconds(5));  // bounded, with room for a loaded machine
}

TEST(SerialStd, OpenSetsLineFormatAndHandshake) {
  const struct {
    int32_t handshake, parity, stopBits;
    bool rtscts, parenb, parodd, twoStop;
    speed_t speed;
    uint32_t baud;
  } cases[] = {
      {0, 0, 0, false, false, false, false, B9600, 9600},
      {1, 1, 1, true, true, true, true, B19200, 19200},  // one and a half stop bits become two
      {2, 2, 2, false, true, false, true, B57600, 57600},  // DTR/DSR flow control is not available
      {1, 7, 5, true, false, false, true, B115200, 115200},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.baud);
    TPty pty;
    mapCom(8, pty.path);
    TComPort port(7);
    ASSERT_EQ(ulQVSerialStd_Open(port.handle, c.baud, c.handshake, 10, 10, c.parity, c.stopBits), 0u);
    const termios t = pty.settings();
    EXPECT_EQ((t.c_cflag & CRTSCTS) != 0, c.rtscts);
    EXPECT_EQ((t.c_cflag & CSTOPB) != 0, c.twoStop);
    EXPECT_EQ(t.c_cflag & CSIZE, tcflag_t(CS8));
    EXPECT_EQ(cfgetospeed(&t), c.speed);
    // A pseudo-terminal forgets parity, so the same settings are checked on a plain state.
    termios plain{};
    plain.c_cflag = CS7 | PARENB | PARODD | CSTOPB | CRTSCTS;
    EXPECT_TRUE(CSerialPort::ApplyLineSettings(plain, c.baud, c.handshake, c.parity, c.stopBits));
    EXPECT_EQ((plain.c_cflag & CRTSCTS) != 0, c.rtscts);
    EXPECT_EQ((plain.c_cflag & PARENB) != 0, c.parenb);
    EXPECT_EQ((plain.c_cflag & PARODD) != 0, c.parodd);
    EXPECT_EQ((plain.c_cflag & CSTOPB) != 0, c.twoStop);
    EXPECT_EQ(plain.c_cflag & CSIZE, tcflag_t(CS8));
  }
  termios plain{};
  EXPECT_FALSE(CSerialPort::ApplyLineSettings(plain, 12345, 0, 0, 0));
}

TEST(SerialStd, ANewPortHasTheRtsCtsHandshakeUntilAnOpenSetsAnother) {
  TPty pty;
  mapCom(7, pty.path);
  TComPort port(6);
  ASSERT_NE(port.handle, nullptr);
  EXPECT_NE(pty.settings().c_cflag & CRTSCTS, 0u) << "as created";
  // Each Open in turn; a handshake out of range leaves what the one before set.
  const struct {
    int32_t handshake;
    bool rtscts;
  } steps[] = {{5, true}, {0, false}, {7, false}, {-1, false}, {1, true}, {3, true}, {2, false}};
  for (const auto& step : steps) {
    SCOPED_TRACE(step.handshake);
    ASSERT_EQ(ulQVSerialStd_Open(port.handle, 9600, step.handshake, 10, 10, 0, 0), 0u);
    EXPECT_EQ((pty.settings().c_cflag & CRTSCTS) != 0, step.rtscts);
  }
}

}  // namespace
