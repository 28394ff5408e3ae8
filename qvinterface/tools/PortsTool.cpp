#include "PortsTool.h"

#include <termios.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "CSerialPort.h"
#include "qvexception.h"
#include "qvinterface.h"
#include "qvutils_tool.h"

namespace portstool {

namespace {

using qvutils::TToolFailure;
using qvutils::vCheckCall;

constexpr const char* cpUsage =
    "usage: raysmith-ports list\n"
    "       raysmith-ports com N [-b BAUD] [-h HANDSHAKE] [STEP...]\n"
    "       raysmith-ports socket server PORT [STEP...]\n"
    "       raysmith-ports socket client ADDRESS PORT [STEP...]\n"
    "       raysmith-ports plx BOARD [STEP...]\n"
    "       raysmith-ports io DEVICE [STEP...]\n"
    "  list: COM1..COM8 with the devices they stand for, and the PLX boards there are.\n"
    "  com N: the port COM1..COM8 at BAUD (19200) with HANDSHAKE 0 (none), 1 (RTS/CTS,\n"
    "  the default) or 2 (DTR/DSR, none here); without a handshake a read ends after 1 s.\n"
    "  socket: the TCP device as the server of one client, which it waits 60 s for (PORT\n"
    "  0: one the system chooses), or as a client. Their steps, done in order:\n"
    "    send TEXT         the bytes of TEXT; \\r \\n \\t \\\\ \\\" and \\xHH stand for others\n"
    "    read COUNT [MS]   COUNT bytes that come within MS milliseconds (1000)\n"
    "  plx: BOARD 0 (the interface board), 1 (the board with mailbox targets) or 9056 (the\n"
    "  shared 9056 board); steps: info, reg OFFSET [VALUE] (a bridge register), mailbox N\n"
    "  [VALUE], eeprom OFFSET [VALUE], local ADDRESS [VALUE] (a word of the local space,\n"
    "  by DMA), target N (selects a mailbox target).\n"
    "  io: DEVICE arcpci, cp383 or apcie1532; steps: write BITS (the outputs or relays),\n"
    "  read (the inputs).\n"
    "  A VALUE is written, then read back. Numbers are decimal or hexadecimal (0x...).\n";

constexpr uint32_t kMaxRead = 0x500000;  // the socket device's ring
constexpr uint32_t kDefaultReadMs = 1000;
constexpr int kClientWaitSeconds = 60;

// A call the program cannot make sense of (why: "" when the usage says it all).
struct TWrongCall {
  std::string why;
};

// A decimal or "0x" hexadecimal number from 0 to 0xFFFFFFFF.
std::optional<uint32_t> number(const std::string& text) {
  const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
  const char* first = text.data() + (hex ? 2 : 0);
  const char* last = text.data() + text.size();
  uint32_t value = 0;
  const auto [end, error] = std::from_chars(first, last, value, hex ? 16 : 10);
  if (first == last || error != std::errc() || end != last) return {};
  return value;
}

// The bytes a TEXT argument stands for.
std::optional<std::string> bytesOf(const std::string& text) {
  std::string bytes;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\') {
      bytes += text[i];
      continue;
    }
    if (++i == text.size()) return {};
    switch (text[i]) {
      case 'r': bytes += '\r'; break;
      case 'n': bytes += '\n'; break;
      case 't': bytes += '\t'; break;
      case '\\': case '"': bytes += text[i]; break;
      case 'x': {
        uint32_t value = 0;
        const char* first = text.data() + i + 1;
        if (i + 2 >= text.size() || std::from_chars(first, first + 2, value, 16).ptr != first + 2) return {};
        bytes += char(value);
        i += 2;
        break;
      }
      default: return {};
    }
  }
  return bytes;
}

// Bytes as a TEXT argument gives them, in double quotes.
std::string quoted(const std::string& bytes) {
  std::string text = "\"";
  for (const unsigned char c : bytes) {
    switch (c) {
      case '\r': text += "\\r"; break;
      case '\n': text += "\\n"; break;
      case '\t': text += "\\t"; break;
      case '\\': text += "\\\\"; break;
      case '"': text += "\\\""; break;
      default: text += c >= 0x20 && c < 0x7F ? std::string(1, char(c)) : qv::format("\\x%02X", c);
    }
  }
  return text + "\"";
}

std::string byteCount(size_t n) { return std::to_string(n) + (n == 1 ? " byte" : " bytes"); }

struct TStep {
  std::string name;
  std::string bytes;              // send
  uint32_t number = 0;            // the step's number
  std::optional<uint32_t> value;  // its second number, when given
};

// A step's name, what follows it ("" nothing, "T" a text, "N" a number, "Nn" a number and
// an optional second one) and the range of the first number.
struct TGrammar {
  const char* name;
  const char* takes;
  uint32_t min = 0, max = 0xFFFFFFFFu;
};

std::vector<TStep> parseSteps(const char* const* args, int n, std::initializer_list<TGrammar> grammar) {
  std::vector<TStep> steps;
  for (int i = 0; i < n;) {
    const std::string name = args[i++];
    const auto g = std::find_if(grammar.begin(), grammar.end(), [&](const TGrammar& g) { return name == g.name; });
    if (g == grammar.end()) throw TWrongCall{"no step '" + name + "' here"};
    TStep step;
    step.name = name;
    const std::string takes = g->takes;
    if (takes == "T") {
      const std::optional<std::string> bytes = i < n ? bytesOf(args[i]) : std::nullopt;
      if (!bytes) throw TWrongCall{name + " takes a text (\\r \\n \\t \\\\ \\\" \\xHH)"};
      step.bytes = *bytes;
      ++i;
    } else if (!takes.empty()) {
      const std::optional<uint32_t> first = i < n ? number(args[i]) : std::nullopt;
      if (!first || *first < g->min || *first > g->max)
        throw TWrongCall{name + qv::format(" takes a number from %u to %u", g->min, g->max)};
      step.number = *first;
      ++i;
      if (takes == "Nn" && i < n && (step.value = number(args[i]))) ++i;
    }
    steps.push_back(step);
  }
  return steps;
}

std::vector<TStep> byteSteps(const char* const* args, int n) {
  return parseSteps(args, n, {{"send", "T"}, {"read", "Nn", 1, kMaxRead}});
}

// A handle of one of the library's families, deleted with that family's export at the end.
template <uint32_t (*Delete)(void**)>
class THandle {
 public:
  THandle() = default;
  ~THandle() {
    if (mHandle) Delete(&mHandle);
  }
  THandle(const THandle&) = delete;
  THandle& operator=(const THandle&) = delete;
  void* get() const { return mHandle; }
  void** out() { return &mHandle; }

 private:
  void* mHandle = nullptr;
};

// A byte stream of the library: bytes out, bytes in within a time.
class TBytePort {
 public:
  virtual ~TBytePort() = default;
  // Who is at the other end, for messages.
  virtual std::string sName() const = 0;
  // Sends all the bytes, or fails.
  virtual void vSend(const std::string& bytes) = 0;
  // What came within ms, at most count bytes.
  virtual std::string sReceive(uint32_t count, uint32_t ms) = 0;
};

void vRunByteSteps(TBytePort& port, const std::vector<TStep>& steps, std::ostream& out) {
  for (const TStep& s : steps) {
    if (s.name == "send") {
      port.vSend(s.bytes);
      out << "sent " << byteCount(s.bytes.size()) << std::endl;
      continue;
    }
    const uint32_t ms = s.value.value_or(kDefaultReadMs);
    const std::string got = port.sReceive(s.number, ms);
    out << "received " << byteCount(got.size()) << ": " << quoted(got) << std::endl;
    if (got.size() < s.number)
      throw TToolFailure{qv::format("read: %zu of %u bytes from %s within %u ms", got.size(), s.number,
                                    port.sName().c_str(), ms)};
  }
}

const char* handshakeName(int32_t handshake) {
  return handshake == 0 ? "no handshake" : handshake == 1 ? "RTS/CTS" : "DTR/DSR";
}

class TComPort final : public TBytePort {
 public:
  TComPort(uint32_t n, uint32_t baud, int32_t handshake)
      : mName("COM" + std::to_string(n)), mDevice(CSerialPort::DevicePath(int32_t(n - 1))), mBaud(baud),
        mHandshake(handshake) {
    vCheckCall(ulQVSerialStd_CreateHandle(mHandle.out(), n - 1), "create " + mName);
    vOpen(kDefaultReadMs);
  }
  std::string sName() const override { return mName + " (" + mDevice + ")"; }
  void vSend(const std::string& bytes) override {
    int32_t sent = 0;
    vCheckCall(ulQVSerialStd_WriteBlock(mHandle.get(), reinterpret_cast<const uint8_t*>(bytes.data()), int32_t(bytes.size()),
                                        &sent),
               "send to " + mName);
    if (size_t(sent) != bytes.size())
      throw TToolFailure{qv::format("send: %s took %d of %zu bytes", sName().c_str(), sent, bytes.size())};
  }
  std::string sReceive(uint32_t count, uint32_t ms) override {
    vOpen(ms);  // the read's time-out is the port's
    std::string got(count, '\0');
    int32_t n = 0;
    vCheckCall(ulQVSerialStd_ReadBlock(mHandle.get(), reinterpret_cast<uint8_t*>(got.data()), int32_t(count), &n, 1),
               "read from " + mName);
    got.resize(size_t(std::clamp<int32_t>(n, 0, int32_t(count))));
    return got;
  }

 private:
  void vOpen(uint32_t readMs) {
    vCheckCall(ulQVSerialStd_Open(mHandle.get(), mBaud, mHandshake, 0, readMs, 0, 0), "open " + mName);
  }
  std::string mName, mDevice;
  uint32_t mBaud;
  int32_t mHandshake;
  THandle<ulQVSerialStd_DeleteHandle> mHandle;
};

class TSocket final : public TBytePort {
 public:
  TSocket() { vCheckCall(ulSOLVANSocket_CreateHandle(mHandle.out()), "create the socket device"); }
  // Listens on the port and waits for a client.
  void vServe(uint32_t port, std::ostream& out) {
    vCheckCall(ulSOLVANSocket_OpenServer(mHandle.get(), port), qv::format("listen on port %u", port));
    uint32_t bound = 0;
    vCheckCall(ulSOLVANSocket_GetPort(mHandle.get(), &bound), "the server's port");
    out << "listening on port " << bound << std::endl;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kClientWaitSeconds);
    for (uint32_t clients = 0; !clients;) {
      vCheckCall(ulSOLVANSocket_GetNumberClients(mHandle.get(), &clients), "wait for a client");
      if (clients) break;
      if (std::chrono::steady_clock::now() > deadline)
        throw TToolFailure{qv::format("no client came to port %u within %d s", bound, kClientWaitSeconds)};
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    out << "client connected" << std::endl;
    mName = qv::format("the client on port %u", bound);
  }
  void vConnect(const std::string& address, uint32_t port, std::ostream& out) {
    vCheckCall(ulSOLVANSocket_OpenClient(mHandle.get(), address.c_str(), port),
               qv::format("connect to %s port %u", address.c_str(), port));
    out << "connected to " << address << " port " << port << std::endl;
    mName = qv::format("%s port %u", address.c_str(), port);
  }
  std::string sName() const override { return mName; }
  void vSend(const std::string& bytes) override {
    vCheckCall(ulSOLVANSocket_WriteData(mHandle.get(), uint32_t(bytes.size()), reinterpret_cast<const uint8_t*>(bytes.data())),
               "send to " + mName);
  }
  std::string sReceive(uint32_t count, uint32_t ms) override {
    uint32_t buffered = 0;
    vCheckCall(ulSOLVANSocket_WaitData(mHandle.get(), count, ms, &buffered), "read from " + mName);
    std::string got(std::min(buffered, count), '\0');
    vCheckCall(ulSOLVANSocket_ReadData(mHandle.get(), uint32_t(got.size()), reinterpret_cast<uint8_t*>(got.data())),
               "read from " + mName);
    return got;
  }

 private:
  std::string mName;
  THandle<ulSOLVANSocket_DeleteHandle> mHandle;
};

// A word of a PLX board, addressed by number: read, or written and read back.
struct TWordAccess {
  const char* step;
  const char* label;  // a format with the address
  uint32_t max;       // the largest address the export takes
  uint32_t (*write)(void* board, uint32_t at, uint32_t value);
  uint32_t (*read)(void* board, uint32_t at, uint32_t* value);
};

const TWordAccess kBoardWords[] = {
    {"reg", "bridge register 0x%03X", 0xFFFFFFFFu,
     [](void* h, uint32_t at, uint32_t v) { return ulQVPlx_WritePLXReg(h, at, v); },
     [](void* h, uint32_t at, uint32_t* v) { return ulQVPlx_ReadPLXReg(h, at, v); }},
    {"mailbox", "mailbox %u", 0xFFFFu,
     [](void* h, uint32_t at, uint32_t v) { return ulQVPlx_SetMailBoxValue(h, uint16_t(at), v); },
     [](void* h, uint32_t at, uint32_t* v) { return ulQVPlx_GetMailBoxValue(h, uint16_t(at), v); }},
    {"eeprom", "EEPROM 0x%04X", 0xFFFFu,
     [](void* h, uint32_t at, uint32_t v) { return ulQVPlx_SerialEepromWrite(h, &v, uint16_t(at)); },
     [](void* h, uint32_t at, uint32_t* v) { return ulQVPlx_SerialEepromRead(h, v, uint16_t(at)); }},
    {"local", "local 0x%08X", 0xFFFFFFFFu,
     [](void* h, uint32_t at, uint32_t v) { return ulQVPlx_UserToTargetSglDMATransfer(h, &v, at, 4, 0); },
     [](void* h, uint32_t at, uint32_t* v) { return ulQVPlx_TargetToUserSglDMATransfer(h, v, at, 4, 0); }},
};

bool bSharedBoard(uint32_t board) { return board == 9056 || board == 0x9056; }

class TPlxBoard {
 public:
  explicit TPlxBoard(uint32_t board) : mShared(bSharedBoard(board)) {
    const uint32_t r = mShared ? ulQVPlx_CreateHandle2(mHandle.out(), 0x9056, 0)
                               : ulQVPlx_CreateHandle(mHandle.out(), board, 0, nullptr);
    vCheckCall(r, mShared ? std::string("open the 9056 board") : "open PLX board " + std::to_string(board));
  }
  void vRun(const std::vector<TStep>& steps, std::ostream& out) {
    for (const TStep& s : steps) {
      if (s.name == "info") {
        vInfo(out);
      } else if (s.name == "target") {
        vCheckCall(ulQVPlx_ActivateMORLANTarget(mHandle.get(), uint8_t(s.number)), qv::format("target %u", s.number));
        out << "target " << s.number << " activated" << std::endl;
      } else {
        const TWordAccess& w = *std::find_if(std::begin(kBoardWords), std::end(kBoardWords),
                                             [&](const TWordAccess& w) { return s.name == w.step; });
        const std::string what = qv::format(w.label, s.number);
        if (s.value) vCheckCall(w.write(mHandle.get(), s.number, *s.value), "write " + what);
        uint32_t value = 0;
        vCheckCall(w.read(mHandle.get(), s.number, &value), "read " + what);
        out << what << qv::format(" = 0x%08X", value) << std::endl;
      }
    }
  }

 private:
  void vInfo(std::ostream& out) {
    if (!mShared) {  // the 9056 board has no type of the two
      uint32_t type = 0;
      vCheckCall(ulQVPlx_GetBoardType(mHandle.get(), &type), "board type");
      out << "board type " << type << "\n";
    }
    uint32_t revision = 0;
    vCheckCall(ulQVPlx_GetFPGARevision(mHandle.get(), &revision), "FPGA revision");
    uint8_t eeprom = 0;
    vCheckCall(ulQVPlx_SerialEepromPresent(mHandle.get(), &eeprom), "serial EEPROM");
    out << qv::format("FPGA revision 0x%08X\n", revision) << (eeprom ? "serial EEPROM present" : "no serial EEPROM")
        << std::endl;
  }
  bool mShared;
  THandle<ulQVPlx_DeleteHandle> mHandle;
};

std::vector<TStep> boardSteps(const char* const* args, int n) {
  return parseSteps(args, n,
                    {{"info", ""},
                     {"target", "N", 0, 0xFF},
                     {kBoardWords[0].step, "Nn", 0, kBoardWords[0].max},
                     {kBoardWords[1].step, "Nn", 0, kBoardWords[1].max},
                     {kBoardWords[2].step, "Nn", 0, kBoardWords[2].max},
                     {kBoardWords[3].step, "Nn", 0, kBoardWords[3].max}});
}

class TIOBoard {
 public:
  explicit TIOBoard(const std::string& device) {
    vCheckCall(ulQVIO_CreateHandle(mHandle.out(), device.c_str()), "open IO board " + device);
  }
  void vRun(const std::vector<TStep>& steps, std::ostream& out) {
    for (const TStep& s : steps) {
      uint32_t bits = s.number;
      if (s.name == "write") {
        vCheckCall(ulQVIO_Write(mHandle.get(), bits), qv::format("write 0x%08X", bits));
        out << qv::format("outputs = 0x%08X", bits) << std::endl;
      } else {
        vCheckCall(ulQVIO_Read(mHandle.get(), &bits), "read");
        out << qv::format("inputs = 0x%08X", bits) << std::endl;
      }
    }
  }

 private:
  THandle<ulQVIO_DeleteHandle> mHandle;
};

int list(std::ostream& out) {
  for (int32_t slot = 0; slot < 8; ++slot) {
    const std::string device = CSerialPort::DevicePath(slot);
    std::error_code ec;
    out << "COM" << slot + 1 << " " << device << (std::filesystem::exists(device, ec) ? "" : " (missing)") << "\n";
  }
  TQVPlxDeviceInfo boards[16] = {};
  uint32_t count = std::size(boards);
  vCheckCall(ulQVPlx_GetDeviceInfo(&count, boards), "PLX boards");
  out << count << (count == 1 ? " PLX board" : " PLX boards") << "\n";
  for (uint32_t i = 0; i < std::min<uint32_t>(count, std::size(boards)); ++i) out << "  " << boards[i].text << "\n";
  return 0;
}

int com(int argc, const char* const* argv, std::ostream& out) {
  const std::optional<uint32_t> n = number(argv[0]);
  if (!n || *n < 1 || *n > 8) throw TWrongCall{"COM ports are 1 to 8"};
  uint32_t baud = 19200;
  int32_t handshake = 1;
  int i = 1;
  for (; i + 1 < argc && (std::string(argv[i]) == "-b" || std::string(argv[i]) == "-h"); i += 2) {
    const std::optional<uint32_t> v = number(argv[i + 1]);
    termios probe{};
    if (argv[i][1] == 'b') {
      if (!v || !CSerialPort::ApplyLineSettings(probe, *v, 0, 0, 0))
        throw TWrongCall{std::string(argv[i + 1]) + " is no baud rate of a serial line here"};
      baud = *v;
    } else {
      if (!v || *v > 2) throw TWrongCall{"the handshake is 0, 1 or 2"};
      handshake = int32_t(*v);
    }
  }
  const std::vector<TStep> steps = byteSteps(argv + i, argc - i);
  TComPort port(*n, baud, handshake);
  out << port.sName() << ", " << baud << " baud, " << handshakeName(handshake) << std::endl;
  vRunByteSteps(port, steps, out);
  return 0;
}

int socket(int argc, const char* const* argv, std::ostream& out) {
  const std::string role = argv[0];
  const int portAt = role == "server" ? 1 : role == "client" ? 2 : argc;
  if (portAt >= argc) throw TWrongCall{};
  const std::optional<uint32_t> port = number(argv[portAt]);
  if (!port || *port > 65535) throw TWrongCall{"a port is a number from 0 to 65535"};
  const std::vector<TStep> steps = byteSteps(argv + portAt + 1, argc - portAt - 1);
  TSocket socket;
  if (role == "server")
    socket.vServe(*port, out);
  else
    socket.vConnect(argv[1], *port, out);
  vRunByteSteps(socket, steps, out);
  return 0;
}

int plx(int argc, const char* const* argv, std::ostream& out) {
  const std::optional<uint32_t> board = number(argv[0]);
  if (!board || (*board > 1 && !bSharedBoard(*board))) throw TWrongCall{"a PLX board is 0, 1 or 9056"};
  const std::vector<TStep> steps = boardSteps(argv + 1, argc - 1);
  TPlxBoard(*board).vRun(steps, out);
  return 0;
}

int io(int argc, const char* const* argv, std::ostream& out) {
  // The library opens nothing for another name and reads nothing from it: a mistyped name
  // would read as a board whose inputs are all 0.
  const std::string device = argv[0];
  if (device != "arcpci" && device != "cp383" && device != "apcie1532")
    throw TWrongCall{"an IO board is arcpci, cp383 or apcie1532"};
  const std::vector<TStep> steps = parseSteps(argv + 1, argc - 1, {{"write", "N"}, {"read", ""}});
  TIOBoard(device).vRun(steps, out);
  return 0;
}

}  // namespace

int iRunPorts(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
  return qvutils::iRunTool("raysmith-ports", err, [&]() -> int {
    try {
      const std::string family = argc > 0 ? argv[0] : "";
      if (family == "list" && argc == 1) return list(out);
      if (argc >= 2) {
        if (family == "com") return com(argc - 1, argv + 1, out);
        if (family == "socket") return socket(argc - 1, argv + 1, out);
        if (family == "plx") return plx(argc - 1, argv + 1, out);
        if (family == "io") return io(argc - 1, argv + 1, out);
      }
      throw TWrongCall{};
    } catch (const TWrongCall& wrong) {
      if (!wrong.why.empty()) err << "raysmith-ports: " << wrong.why << "\n";
      err << cpUsage;
      return 2;
    }
  });
}

}  // namespace portstool
