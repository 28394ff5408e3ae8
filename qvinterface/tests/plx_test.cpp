// The PLX board and its UART channels against the simulated SDK library (libPlxApi642.so).
#include <dlfcn.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "PlxApi.h"
#include "QvRegistry.h"
#include "TestEnvironment.h"
#include "PortTestSupport.h"
#include "qvinterface.h"
#include "qvutils_ini.h"

namespace {

// Failures with this code are followed by a look at the error text, whereas kQVInterfaceBadHandle
// and kQVInterfaceBadArgument are compared by code alone in these tests.
constexpr uint32_t kFailure = 0x9000000;
// Bits 0 and 1 belong to UART 0 and UART 1: the register reads 3 in them while both channels run
// and 2 once the first channel is deleted.
constexpr uint32_t kIntEnable = 0x0C000008;

using porttest::eventually;
// Reading the error also deletes it. Streamed after an assertion, as in ASSERT_EQ(...) <<
// message(), it runs just when that assertion fails, so passing checks leave the error state
// alone.
std::string message() { return porttest::errorMessage(); }

// Expects a registered failure with this code whose message starts with text.
void expectFailure(uint32_t result, uint32_t code, const std::string& text) {
  // The failing call is made as the argument, so its error is already registered when the text is
  // fetched here. The text is taken even if the code was wrong, which keeps the error from
  // reaching the next check.
  EXPECT_EQ(result, code) << text;
  const std::string m = message();
  // Comparing a prefix lets callers name the opening words and ignore whatever lines the library
  // adds after them.
  EXPECT_EQ(m.substr(0, text.size()), text) << m;
}

bool sdkLoaded() {
  // RTLD_NOLOAD yields a handle just when the library is already resident, but that handle still
  // counts as a reference. Without the dlclose the probe itself would keep the library loaded and
  // later answers would be wrong.
  void* h = dlopen(PLX_SIM_PATH, RTLD_NOW | RTLD_NOLOAD);
  if (h) dlclose(h);
  return h != nullptr;
}

// The simulated library, held loaded by the test so its controls reach the boards.
struct TSim {
  // Tests declare their TSim before any board or channel. Destruction runs in reverse order, so
  // those handles are released while this reference still holds the simulation in memory.
  TSim() : module(dlopen(PLX_SIM_PATH, RTLD_NOW)) {
    EXPECT_NE(module, nullptr) << dlerror();
    get<PFN_PlxSim_Reset>("PlxSim_Reset")();
  }
  ~TSim() {
    if (module) dlclose(module);
  }
  template <class T>
  T get(const char* name) const {
    // The cast is unchecked: T has to be the exact function type behind the name, which is why
    // callers use the PFN_ types that go with each control.
    return reinterpret_cast<T>(dlsym(module, name));
  }
  uint32_t openDevices() const { return get<PFN_PlxSim_OpenDevices>("PlxSim_OpenDevices")(); }
  // The leading 0 is the simulated board's number, so the UART helpers and local() all act on the
  // first one. The length is passed separately, which lets patterns contain zero bytes.
  void inject(uint32_t uart, const std::string& bytes) const {
    get<PFN_PlxSim_UartInject>("PlxSim_UartInject")(0, uart, reinterpret_cast<const uint8_t*>(bytes.data()),
                                                   uint32_t(bytes.size()));
  }
  // Everything the board's UART has sent so far.
  std::string sent(uint32_t uart) const {
    // One call hands over at most 512 bytes. Waiting tests append the results of repeated calls,
    // because output may arrive in several pieces.
    uint8_t buf[512];
    const uint32_t n = get<PFN_PlxSim_UartTake>("PlxSim_UartTake")(0, uart, buf, sizeof buf);
    return std::string(reinterpret_cast<char*>(buf), n);
  }
  uint32_t local(uint32_t address) const { return get<PFN_PlxSim_Local>("PlxSim_Local")(0, address); }
  void* module;
};

// Owns one counted board handle. The creation's code is stored, not asserted, because several
// tests expect the opening to be refused; each test checks result itself.
struct TBoard {
  TBoard(uint32_t type, uint32_t index, const TQVPlxDeviceInfo* info = nullptr)
      : result(ulQVPlx_CreateHandle(&h, type, index, info)) {}
  ~TBoard() {
    if (h) ulQVPlx_DeleteHandle(&h);
  }
  // Members are initialised in declaration order. Declared after result, this initialiser would
  // run second and overwrite the handle that the creation had just stored.
  void* h = nullptr;  // before result: the creation fills it
  uint32_t result;
};

// Creating a channel succeeds even for a name that is no usable UART or a board that will be
// refused; such problems surface at ulQVUart_Start. That is why the constructor can expect 0 for
// names like COM1.
struct TChannel {
  explicit TChannel(const char16_t* name) { EXPECT_EQ(ulQVUart_CreateHandle(&h, name), 0u); }
  ~TChannel() {
    if (h) ulQVUart_DeleteHandle(&h);
  }
  // A failed query counts as nothing buffered, so a wait for a certain number of bytes times out
  // instead of ending early.
  uint32_t available() const {
    uint32_t n = 0;
    return ulQVUart_GetNumBytesAvail(h, &n) == 0 ? n : 0;
  }
  // The result is cut to the count the library reports, so asking for 1000 bytes while 305 are
  // buffered gives a string of 305.
  std::string read(uint32_t length, uint8_t all = 0) const {
    std::string buf(length, '\0');
    uint32_t n = 0;
    EXPECT_EQ(ulQVUart_ReadBlock(h, &n, reinterpret_cast<uint8_t*>(buf.data()), length, all), 0u);
    return buf.substr(0, n);
  }
  uint32_t write(const std::string& bytes) const {
    // The preset 99 differs from the counts the tests expect. A call that returned 0 without
    // setting n would therefore show up, even where the expected count is 0.
    uint32_t n = 99;
    EXPECT_EQ(ulQVUart_WriteBlock(h, &n, reinterpret_cast<const uint8_t*>(bytes.data()), uint32_t(bytes.size()), 0),
              0u);
    return n;
  }
  void* h = nullptr;
};

// Byte i is (7 * i + seed) mod 256, so seed 1 gives 1, 8, 15 and so on. As 7 is odd, the values
// repeat only after 256 bytes, which makes lost, doubled or swapped neighbours visible in a
// comparison.
std::string pattern(size_t n, int seed) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = char((i * 7 + size_t(seed)) & 0xFF);
  return s;
}

}  // namespace

// Both channels of a board, MLS1/MLS2 on board 0 and MLS9/MLS10 on board 4: bytes the board's
// UART receives arrive in the channel's ring, bytes written go out of the UART in order.
// Deleting one channel takes its ring off the board; the other keeps working.
TEST(PlxUart, BytesGoThroughTheBoardBothWaysOnEveryChannelPair) {
  TSim sim;
  const struct {
    const char* board;
    const char16_t* first;
    const char16_t* second;
  } pairs[] = {{"board 0", u"MLS1", u"MLS2"}, {"board 4", u"MLS9", u"MLS10"}};
  // Both passes drive simulated board 0: with one board open at a time, the channels of board 4
  // are expected to end up on that same device.
  for (const auto& pair : pairs) {
    SCOPED_TRACE(pair.board);
    TChannel a(pair.first), b(pair.second);
    ASSERT_EQ(ulQVUart_Start(a.h), 0u) << message();
    ASSERT_EQ(ulQVUart_Start(b.h), 0u) << message();
    EXPECT_EQ(sim.local(kIntEnable) & 3, 3u);
    // No rate has been set yet, so 27 is what starting the channel programs by itself; it equals
    // the divisor for 115200 baud.
    EXPECT_EQ(sim.get<PFN_PlxSim_UartDivisor>("PlxSim_UartDivisor")(0, 0), 27u);

    // A few bytes (read one by one) and a burst (read in blocks of eight) on each UART.
    const std::string in0 = "hello" + pattern(300, 1), in1 = pattern(41, 2);
    // UART 1's 41 bytes are injected between the two parts of UART 0's 305 (5, then 300). The
    // board has to keep the streams apart and still join the two parts in order.
    sim.inject(0, in0.substr(0, 5));
    sim.inject(1, in1);
    sim.inject(0, in0.substr(5));
    ASSERT_TRUE(eventually([&] { return a.available() == in0.size() && b.available() == in1.size(); }))
        << a.available() << " " << b.available();
    EXPECT_EQ(a.read(1000), in0);
    EXPECT_EQ(b.read(1000), in1);

    const std::string out0 = pattern(100, 3), out1 = "world";
    EXPECT_EQ(a.write(out0), out0.size());
    EXPECT_EQ(b.write(out1), out1.size());
    std::string got0, got1;
    // The condition has a side effect: each round collects newly sent bytes. It uses >= so that
    // surplus output ends the wait at once and then fails the exact comparisons below, rather than
    // running into the timeout.
    ASSERT_TRUE(eventually([&] {
      got0 += sim.sent(0);
      got1 += sim.sent(1);
      return got0.size() >= out0.size() && got1.size() >= out1.size();
    }));
    EXPECT_EQ(got0, out0);
    EXPECT_EQ(got1, out1);

    // Deleting through &a.h also clears the member, so the destructor at the end of the pass does
    // not delete the channel a second time.
    ASSERT_EQ(ulQVUart_DeleteHandle(&a.h), 0u);
    EXPECT_EQ(sim.local(kIntEnable) & 3, 2u);  // UART 0 no longer delivers into a freed ring
    EXPECT_EQ(sim.openDevices(), 1u);
    // UART 0 has no channel now. Its bytes must neither disturb the board nor turn up in the other
    // ring, which has to hold exactly the four bytes of "kept".
    sim.inject(0, "lost");
    sim.inject(1, "kept");
    ASSERT_TRUE(eventually([&] { return b.available() == 4; }));
    EXPECT_EQ(b.read(10), "kept");
    ASSERT_EQ(ulQVUart_DeleteHandle(&b.h), 0u);
    EXPECT_EQ(sim.openDevices(), 0u);  // the last channel released the board
  }
}

TEST(PlxUart, StatesBaudRatesAndReadsOfOneChannel) {
  TSim sim;
  TChannel c(u"MLS1");
  // The rate can be set just while the channel runs: it is refused here before the start and again
  // after ulQVUart_Stop at the end of the test.
  expectFailure(ulQVUart_SetBaudRate(c.h, 9600), kFailure, "driver closed");
  ASSERT_EQ(ulQVUart_Start(c.h), 0u) << message();
  EXPECT_EQ(sim.local(0x0C000080 + 4), 1u);  // receive-data interrupt on
  // Starting a running channel is an error, but it leaves the channel working: the divisor is
  // unchanged and the transfers below use the same handle.
  expectFailure(ulQVUart_Start(c.h), kFailure, "start serial thread");
  EXPECT_EQ(sim.get<PFN_PlxSim_UartDivisor>("PlxSim_UartDivisor")(0, 0), 27u);

  // The divisors roughly halve as the rate doubles, with fractions dropped: 325, 162, 81. The last
  // row is a rate without a divisor of its own; the call still returns 0 and programs 27, the same
  // as for 115200.
  const struct {
    uint32_t baud, divisor;
  } rates[] = {{9600, 325}, {19200, 162}, {38400, 81}, {57600, 54}, {115200, 27}, {14400, 27}};
  for (const auto& r : rates) {
    ASSERT_EQ(ulQVUart_SetBaudRate(c.h, r.baud), 0u);
    EXPECT_EQ(sim.get<PFN_PlxSim_UartDivisor>("PlxSim_UartDivisor")(0, 0), r.divisor) << r.baud;
    EXPECT_EQ(sim.local(0x0C000080 + 0xC), 0x03u);  // 8 data bits, no parity, 1 stop bit
  }

  // Reads return only what is buffered, with or without the all flag, and write nothing more.
  for (uint8_t all : {0, 1}) {
    sim.inject(0, "abcd");
    ASSERT_TRUE(eventually([&] { return c.available() == 4; }));
    // Filling the buffer with '#' shows how far the read wrote: ten bytes are asked for, four are
    // buffered, so the last six must survive.
    std::string buf(10, '#');
    uint32_t n = 0;
    ASSERT_EQ(ulQVUart_ReadBlock(c.h, &n, reinterpret_cast<uint8_t*>(buf.data()), 10, all), 0u);
    EXPECT_EQ(n, 4u) << int(all);
    EXPECT_EQ(buf, "abcd######");
    EXPECT_EQ(c.available(), 0u);
  }

  // A full holding register: the transmit thread looks again once a millisecond, not in a spin.
  sim.get<PFN_PlxSim_SetTransmitterBusy>("PlxSim_SetTransmitterBusy")(0, 0, 1);
  auto lineStatusReads = [&] { return sim.get<PFN_PlxSim_LineStatusReads>("PlxSim_LineStatusReads")(0, 0); };
  EXPECT_EQ(c.write("x"), 1u);
  // The count is taken after the write, so the 20 further looks are those made while the byte
  // waits. At one per millisecond they need about 20 ms; the 15 ms bound leaves slack, while a
  // spinning thread would finish far sooner.
  const uint32_t before = lineStatusReads();
  const auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(eventually([&] { return lineStatusReads() >= before + 20; }));
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(15));
  EXPECT_EQ(sim.sent(0), "");
  sim.get<PFN_PlxSim_SetTransmitterBusy>("PlxSim_SetTransmitterBusy")(0, 0, 0);
  std::string got;
  // The byte held back while the transmitter was busy must go out once it is free, without another
  // write.
  ASSERT_TRUE(eventually([&] { return (got += sim.sent(0)) == "x"; }));

  // A write that does not fit below the free space queues nothing; the rings empty on request.
  EXPECT_EQ(c.write(std::string(65535, 'z')), 0u);
  ASSERT_EQ(ulQVUart_Stop(c.h), 0u);
  // Stopping ends the sending, not the queueing: the four bytes are accepted into the ring and
  // stay there until the ring is cleared.
  EXPECT_EQ(c.write("late"), 4u);
  EXPECT_EQ(ulQVUart_ClearFifo(c.h), 0u);
  expectFailure(ulQVUart_SetBaudRate(c.h, 9600), kFailure, "driver closed");
}

TEST(PlxUart, TheChannelTableAndBadInput) {
  TSim sim;
  TChannel com(u"COM1");
  uint32_t valid = 9;
  ASSERT_EQ(ulQVUart_Valid(com.h, &valid), 0u);
  EXPECT_EQ(valid, 0u);
  expectFailure(ulQVUart_Start(com.h), kFailure, "uart not valid");
  // The fault has to be set before the start, since that is when the board is opened and probed.
  // The creation of MLS5 in between is not affected by it.
  sim.get<PFN_PlxSim_SetProbeFault>("PlxSim_SetProbeFault")(1);
  TChannel refused(u"MLS5");
  expectFailure(ulQVUart_Start(refused.h), kFailure, "wrong hardware, board type mismatch");
  expectFailure(ulQVUart_SetBaudRate(refused.h, 9600), kFailure, "driver closed");
  EXPECT_EQ(sim.openDevices(), 0u);
  ASSERT_EQ(ulQVUart_DeleteHandle(&refused.h), 0u);

  // Together with com these nine fill the table of ten; the refused channel was deleted first to
  // free its slot. The same name may be used for several handles.
  std::vector<void*> more(9, nullptr);
  for (void*& h : more) ASSERT_EQ(ulQVUart_CreateHandle(&h, u"MLS3"), 0u);
  // Starts as a non-null pointer to prove that a full table clears it. The call returns 0 all the
  // same, so a caller must test the handle and not just the code.
  void* eleventh = &valid;
  EXPECT_EQ(ulQVUart_CreateHandle(&eleventh, u"MLS4"), 0u);
  EXPECT_EQ(eleventh, nullptr);
  // A slot is freed in the middle of the table. The new channel can then be created, and the
  // handles around it must remain valid.
  ASSERT_EQ(ulQVUart_DeleteHandle(&more[4]), 0u);
  EXPECT_EQ(more[4], nullptr);
  ASSERT_EQ(ulQVUart_CreateHandle(&eleventh, u"MLS4"), 0u);
  ASSERT_NE(eleventh, nullptr);
  for (void* h : more) {
    if (h) {
      EXPECT_EQ(ulQVUart_Valid(h, &valid), 0u);
    }
  }
  EXPECT_EQ(ulQVUart_DeleteHandle(&eleventh), 0u);
  for (void*& h : more) {
    if (h) {
      EXPECT_EQ(ulQVUart_DeleteHandle(&h), 0u);
    }
  }

  int stale = 0;
  // A non-null pointer that was never handed out. Every call below has to reject it by looking it
  // up, with its other arguments being plausible.
  void* unknown = &stale;
  uint32_t n = 0;
  uint8_t buf[4];
  const std::function<uint32_t()> calls[] = {
      [&] { return ulQVUart_DeleteHandle(&unknown); },       [&] { return ulQVUart_Valid(unknown, &n); },
      [&] { return ulQVUart_Start(unknown); },               [&] { return ulQVUart_Stop(unknown); },
      [&] { return ulQVUart_SetBaudRate(unknown, 9600); },  [&] { return ulQVUart_ClearFifo(unknown); },
      [&] { return ulQVUart_ReadBlock(unknown, &n, buf, 4, 0); },
      [&] { return ulQVUart_WriteBlock(unknown, &n, buf, 4, 0); },
      [&] { return ulQVUart_ResetError(unknown); },          [&] { return ulQVUart_GetNumBytesAvail(unknown, &n); },
  };
  for (const auto& call : calls) EXPECT_EQ(call(), kQVInterfaceBadHandle);
  // The handle is a known one here, so the answer comes from the check of the pointers and not
  // from the handle lookup.
  EXPECT_EQ(ulQVUart_ReadBlock(com.h, nullptr, buf, 4, 0), kQVInterfaceBadArgument);
  EXPECT_EQ(ulQVUart_WriteBlock(com.h, &n, nullptr, 4, 0), kQVInterfaceBadArgument);
}

// The mailbox board (type 1) opens without the interface board's settle time, so most of the
// board table is shown on it.
TEST(PlxBoard, TheHandleTableRegistersMailboxesAndEvents) {
  TSim sim;
  TBoard a(1, 7), b(1, 0);
  ASSERT_EQ(a.result, 0u) << message();
  ASSERT_EQ(b.result, 0u);
  EXPECT_EQ(a.h, b.h);  // index 7 is index 0
  uint32_t type = 9;
  ASSERT_EQ(ulQVPlx_GetBoardType(a.h, &type), 0u);
  EXPECT_EQ(type, 1u);
  EXPECT_EQ(sim.openDevices(), 1u);

  TQVPlxDeviceInfo record{};
  record.deviceId = 0x9056;
  record.bus = 2;
  record.slot = 5;
  // With a device record, the record decides which board is meant: type 1 with index 3 and type 0
  // with index 1 give the same handle.
  TBoard shared(1, 3, &record), shared2(0, 1, &record);
  ASSERT_EQ(shared.result, 0u) << message();
  EXPECT_EQ(shared.h, shared2.h);
  EXPECT_NE(shared.h, a.h);
  EXPECT_EQ(ulQVPlx_GetBoardType(shared.h, &type), kFailure);
  EXPECT_EQ(sim.get<PFN_PlxSim_Local>("PlxSim_Local")(1, 0x0C000010), 0xBEEFBEEFu);  // probed the 9056
  // Opening by device id finds the board that is already open and counts as one more creation. The
  // deletion below takes back that one count, so the board stays open for shared and shared2.
  void* byId = nullptr;
  ASSERT_EQ(ulQVPlx_CreateHandle2(&byId, 0x9056, 4), 0u);
  EXPECT_EQ(byId, shared.h);
  ASSERT_EQ(ulQVPlx_DeleteHandle(&byId), 0u);

  uint32_t value = 0;
  ASSERT_EQ(ulQVPlx_SetMailBoxValue(a.h, 5, 0x1234), 0u);
  ASSERT_EQ(ulQVPlx_GetMailBoxValue(a.h, 5, &value), 0u);
  EXPECT_EQ(value, 0x1234u);
  expectFailure(ulQVPlx_GetMailBoxValue(a.h, 8, &value), kFailure, "get mail box");
  expectFailure(ulQVPlx_SetMailBoxValue(a.h, 8, 1), kFailure, "set mail box");
  ASSERT_EQ(ulQVPlx_ReadPLXReg(a.h, 0xF8, &value), 0u);
  EXPECT_EQ(value & 0x100, 0x100u);
  expectFailure(ulQVPlx_ReadPLXReg(a.h, 0x1001, &value), kFailure, "access plx");
  expectFailure(ulQVPlx_WritePLXReg(a.h, 0x1000, 1), kFailure, "access plx");
  uint8_t present = 0;
  ASSERT_EQ(ulQVPlx_SerialEepromPresent(a.h, &present), 0u);
  EXPECT_EQ(present, 1);
  const uint32_t word = 0xCAFEF00D;
  ASSERT_EQ(ulQVPlx_SerialEepromWrite(a.h, &word, 0x20), 0u);
  ASSERT_EQ(ulQVPlx_SerialEepromRead(a.h, &value, 0x20), 0u);
  EXPECT_EQ(value, word);
  expectFailure(ulQVPlx_SerialEepromRead(a.h, &value, 0x102), kFailure, "access plx serial eeprom read");
  expectFailure(ulQVPlx_SerialEepromWrite(a.h, &word, 0x400), kFailure, "access plx serial eeprom write");
  expectFailure(ulQVPlx_TargetToUserIOP(a.h, nullptr, 0, 0), kFailure, "ulTargetToUserIOP() not implemented yet ");

  // A slot can be registered once until it is cleared, even when it was given -1 as its
  // descriptor. Number 4 is refused by both calls.
  EXPECT_EQ(ulQVPlx_InitEvent(a.h, 2, -1, nullptr), 0u);
  expectFailure(ulQVPlx_InitEvent(a.h, 2, -1, nullptr), kFailure, "event used");
  EXPECT_EQ(ulQVPlx_ClearEvent(a.h, 2), 0u);
  EXPECT_EQ(ulQVPlx_InitEvent(a.h, 2, -1, nullptr), 0u);
  EXPECT_EQ(ulQVPlx_InitEvent(a.h, 4, -1, nullptr), kFailure);
  EXPECT_EQ(ulQVPlx_ClearEvent(a.h, 4), kFailure);
  EXPECT_EQ(ulQVPlx_ActivateMORLANTarget(a.h, 0), 0u);
  EXPECT_EQ(ulQVPlx_ActivateMORLANTarget(a.h, 1), 0u);  // the firmware acknowledges
  ASSERT_EQ(ulQVPlx_GetMailBoxValue(a.h, 1, &value), 0u);
  EXPECT_EQ(value, 211602u);

  // The board rings the doorbell with a message in mailbox 2: both registered events fire.
  const int fd2 = eventfd(0, EFD_NONBLOCK), fd3 = eventfd(0, EFD_NONBLOCK);
  // Slot 2 still holds the registration with -1 from above and would answer "event used"; slot 3
  // has not been taken yet.
  ASSERT_EQ(ulQVPlx_ClearEvent(a.h, 2), 0u);
  ASSERT_EQ(ulQVPlx_InitEvent(a.h, 2, fd2, nullptr), 0u);
  ASSERT_EQ(ulQVPlx_InitEvent(a.h, 3, fd3, nullptr), 0u);
  // The message is stored before the doorbell rings, so that the board's handler finds it in the
  // mailbox when it runs.
  ASSERT_EQ(ulQVPlx_SetMailBoxValue(a.h, 2, 7), 0u);
  sim.get<PFN_PlxSim_RingDoorbell>("PlxSim_RingDoorbell")(0, 1);
  pollfd fds[2] = {{fd2, POLLIN, 0}, {fd3, POLLIN, 0}};
  // Nothing reads the eventfds, so the one that fires first stays readable until the second
  // follows and poll reports 2.
  EXPECT_TRUE(eventually([&] { return poll(fds, 2, 0) == 2; }));
  EXPECT_TRUE(eventually([&] { return ulQVPlx_GetMailBoxValue(a.h, 2, &value) == 0 && value == 0; }));
  EXPECT_EQ(sim.get<PFN_PlxSim_Bridge>("PlxSim_Bridge")(0, 0x64), 0u);
  // The events are cleared before their descriptors are closed. Otherwise the board could still
  // signal a number that is closed or already belongs to another file.
  ASSERT_EQ(ulQVPlx_ClearEvent(a.h, 2), 0u);
  ASSERT_EQ(ulQVPlx_ClearEvent(a.h, 3), 0u);
  close(fd2);
  close(fd3);

  // Each creation is counted: the board stays open until its last handle is deleted.
  void* first = a.h;
  // a and b share one counted board, and shared holds the other. Deleting a.h leaves 2 devices
  // open, deleting b.h leaves 1, and only then is the saved pointer in first an unknown handle.
  ASSERT_EQ(ulQVPlx_DeleteHandle(&a.h), 0u);
  EXPECT_EQ(a.h, nullptr);
  EXPECT_EQ(sim.openDevices(), 2u);
  ASSERT_EQ(ulQVPlx_DeleteHandle(&b.h), 0u);
  EXPECT_EQ(sim.openDevices(), 1u);
  EXPECT_EQ(ulQVPlx_DeleteHandle(&first), kQVInterfaceBadHandle);

  int never = 0;
  void* unknown = &never;
  uint8_t buf[8] = {};
  const std::function<uint32_t()> calls[] = {
      [&] { return ulQVPlx_ActivateMORLANTarget(unknown, 1); },
      [&] { return ulQVPlx_GetMailBoxValue(unknown, 0, &value); },
      [&] { return ulQVPlx_SetMailBoxValue(unknown, 0, 0); },
      [&] { return ulQVPlx_InitEvent(unknown, 0, -1, nullptr); },
      [&] { return ulQVPlx_ClearEvent(unknown, 0); },
      [&] { return ulQVPlx_PCIReset(unknown); },
      [&] { return ulQVPlx_UserToTargetSglDMATransfer(unknown, buf, 0x0C000000, 4, 0); },
      [&] { return ulQVPlx_TargetToUserSglDMATransfer(unknown, buf, 0x0C000000, 4, 0); },
      [&] { return ulQVPlx_CADMATransfer(unknown, buf, 0x0C000000, 4, 0); },
      [&] { return ulQVPlx_LowLevelDMATransfer(unknown, buf, 0x0C000000, 4, 0, 0, 0); },
      [&] { return ulQVPlx_GetBoardType(unknown, &type); },
      [&] { return ulQVPlx_ReadPLXReg(unknown, 0, &value); },
      [&] { return ulQVPlx_WritePLXReg(unknown, 0, 0); },
      [&] { return ulQVPlx_SerialEepromPresent(unknown, &present); },
      [&] { return ulQVPlx_SerialEepromRead(unknown, &value, 0); },
      [&] { return ulQVPlx_SerialEepromWrite(unknown, &value, 0); },
      [&] { return ulQVPlx_GetFPGARevision(unknown, &value); },
      [&] { return ulQVPlx_TargetToUserIOP(unknown, buf, 0, 0); },
      [&] { return ulQVPlx_UserToTargetIOP(unknown, buf, 0, 0); },
      [&] { return ulQVPlx_DeleteHandle(&unknown); },
  };
  for (const auto& call : calls) EXPECT_EQ(call(), kQVInterfaceBadHandle);
}

// The interface board: probe, revision, local words, DMA and the events of sources 2 and 3.
TEST(PlxBoard, TheInterfaceBoardMovesWordsAndSignalsItsEvents) {
  TSim sim;
  TBoard board(0, 2), again(0, 2);
  ASSERT_EQ(board.result, 0u) << message();
  EXPECT_EQ(board.h, again.h);
  uint32_t value = 0;
  ASSERT_EQ(ulQVPlx_GetBoardType(board.h, &value), 0u);
  EXPECT_EQ(value, 0u);
  ASSERT_EQ(ulQVPlx_GetFPGARevision(board.h, &value), 0u);
  EXPECT_EQ(value, 0x00020107u);
  EXPECT_EQ(sim.get<PFN_PlxSim_Bridge>("PlxSim_Bridge")(0, 0x04), 0x0C000001u);
  // This operation belongs to the mailbox board; on type 0 it is refused before anything else is
  // expected of it.
  EXPECT_EQ(sim.local(0x0C000020), 1u);
  expectFailure(ulQVPlx_ActivateMORLANTarget(board.h, 1), kFailure, "wrong board type selected");

  // Words written by DMA read back; a constant-address write leaves only the last word.
  const uint32_t words[4] = {1, 2, 3, 0xDEADBEEF};
  uint32_t back[4] = {};
  ASSERT_EQ(ulQVPlx_UserToTargetSglDMATransfer(board.h, words, 0x0C001000, 16, 3), 0u);
  ASSERT_EQ(ulQVPlx_TargetToUserSglDMATransfer(board.h, back, 0x0C001000, 16, 3), 0u);
  EXPECT_EQ(std::memcmp(words, back, sizeof words), 0);
  // All four words go to 0x0C002000, each replacing the one before. The 8-byte read then returns
  // the last word and the untouched word after it; back[1] held 2 from the earlier transfer, so
  // the 0 proves it was really read.
  ASSERT_EQ(ulQVPlx_CADMATransfer(board.h, const_cast<uint32_t*>(words), 0x0C002000, 16, 0), 0u);
  ASSERT_EQ(ulQVPlx_LowLevelDMATransfer(board.h, back, 0x0C002000, 8, 0, 0, 0), 0u);
  EXPECT_EQ(back[0], 0xDEADBEEFu);
  EXPECT_EQ(back[1], 0u);
  expectFailure(ulQVPlx_UserToTargetSglDMATransfer(board.h, words, 0x1000, 4, 0), kFailure, "dma");
  EXPECT_EQ(ulQVPlx_PCIReset(board.h), 0u);

  const int fd = eventfd(0, EFD_NONBLOCK);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(ulQVPlx_InitEvent(board.h, 3, fd, nullptr), 0u);
  sim.get<PFN_PlxSim_RaiseSource>("PlxSim_RaiseSource")(0, 3);
  pollfd p{fd, POLLIN, 0};
  // The poll waits up to five seconds itself. The acknowledgement is waited for separately because
  // the event may be signalled before bit 3, the mask 8, is cleared.
  EXPECT_EQ(poll(&p, 1, 5000), 1);
  EXPECT_TRUE(eventually([&] { return (sim.local(0x0C00000C) & 8) == 0; }));  // acknowledged
  ASSERT_EQ(ulQVPlx_ClearEvent(board.h, 3), 0u);
  close(fd);
}

TEST(PlxBoard, AWrongProbeWordRefusesTheBoard) {
  TSim sim;
  // The last row opens the same index that was just refused twice, which works only if those
  // refusals left nothing behind in the table.
  const struct {
    uint32_t type;
    uint32_t fault;
    bool opens;
  } cases[] = {{0, 1, false}, {1, 1, false}, {1, 0, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type * 10 + c.fault);
    sim.get<PFN_PlxSim_SetProbeFault>("PlxSim_SetProbeFault")(c.fault);
    TBoard board(c.type, 1);
    if (c.opens) {
      EXPECT_EQ(board.result, 0u);
      EXPECT_NE(board.h, nullptr);
    } else {
      expectFailure(board.result, kFailure, "wrong hardware, board type mismatch");
      EXPECT_EQ(board.h, nullptr);
      EXPECT_EQ(sim.openDevices(), 0u);  // closed again, slot empty
    }
  }
}

TEST(PlxBoard, ADmaChannelThatWillNotOpenSetsTheFailureFlagUntilTheNextBoard) {
  TSim sim;
  TBoard board(1, 0);
  ASSERT_EQ(board.result, 0u);
  // The flag is asked for without a board handle, so it is shared state and not a property of one
  // board. The preset 9 shows that the call really fills it.
  auto flag = [] {
    uint32_t f = 9;
    EXPECT_EQ(ulQVPlx_GetDMAFailure(nullptr, &f), 0u);
    return f;
  };
  EXPECT_EQ(flag(), 0u);
  sim.get<PFN_PlxSim_FailDmaOpens>("PlxSim_FailDmaOpens")(-1);
  uint32_t words[2] = {};
  // These two transfers fail as well but leave the flag at 0; the scatter-gather transfer after
  // them is the one that raises it.
  expectFailure(ulQVPlx_CADMATransfer(board.h, words, 0x0C000000, 8, 1), kFailure, "dma");
  expectFailure(ulQVPlx_LowLevelDMATransfer(board.h, words, 0x0C000000, 8, 0, 1, 0), kFailure,
                "error dma channel open");
  EXPECT_EQ(flag(), 0u);
  expectFailure(ulQVPlx_TargetToUserSglDMATransfer(board.h, words, 0x0C000000, 8, 0), kFailure, "dma");
  EXPECT_EQ(flag(), 1u);
  sim.get<PFN_PlxSim_FailDmaOpens>("PlxSim_FailDmaOpens")(0);
  TBoard next(1, 1);
  ASSERT_EQ(next.result, 0u);
  EXPECT_EQ(flag(), 0u);
}

TEST(PlxBoard, DeviceInfoFillsAtMostTheCapacityAndReportsTheTotal) {
  TSim sim;
  const PlxSimBoard boards[] = {{0x9054, 0x10B5, 1, 4}, {0x9056, 0x1234, 3, 12}, {0x9054, 0x10B5, 7, 0}};
  sim.get<PFN_PlxSim_SetBoards>("PlxSim_SetBoards")(boards, 3);
  TQVPlxDeviceInfo records[3];
  std::memset(records, 0xAB, sizeof records);
  // The count goes in as the capacity, 2, and comes back as the number of boards present, 3. The
  // third record must keep its 0xAB filling.
  uint32_t count = 2;
  ASSERT_EQ(ulQVPlx_GetDeviceInfo(&count, records), 0u);
  EXPECT_EQ(count, 3u);
  EXPECT_STREQ(records[0].text, "Device:9054, SubVendor10b5, Bus1, Slot4");
  EXPECT_STREQ(records[1].text, "Device:9056, SubVendor1234, Bus3, Slot12");
  EXPECT_EQ(records[1].deviceId, 0x9056u);
  EXPECT_EQ(records[1].subVendorId, 0x1234u);
  EXPECT_EQ(records[1].bus, 3u);
  EXPECT_EQ(records[1].slot, 12u);
  const auto* third = reinterpret_cast<const uint8_t*>(&records[2]);
  EXPECT_TRUE(std::all_of(third, third + sizeof records[2], [](uint8_t b) { return b == 0xAB; }));
  // With capacity 0 the record pointer may be null, so a caller can first ask for the total and
  // then allocate.
  count = 0;
  ASSERT_EQ(ulQVPlx_GetDeviceInfo(&count, nullptr), 0u);
  EXPECT_EQ(count, 3u);
  EXPECT_EQ(ulQVPlx_GetDeviceInfo(nullptr, records), kQVInterfaceBadArgument);
}

// The SDK library is counted: an enumeration while a board is open leaves it loaded, the last
// board's closing unloads it. A folder named in the registry store replaces the own folder.
TEST(PlxBoard, TheSdkLibraryStaysLoadedWhileABoardIsOpen) {
  // No TSim is used in this test: its own reference would keep the library resident and hide
  // whether the boards release it.
  ASSERT_FALSE(sdkLoaded());
  {
    TBoard board(1, 0);
    ASSERT_EQ(board.result, 0u) << message();
    EXPECT_TRUE(sdkLoaded());
    uint32_t count = 0;
    ASSERT_EQ(ulQVPlx_GetDeviceInfo(&count, nullptr), 0u);
    EXPECT_EQ(count, 2u);
    EXPECT_TRUE(sdkLoaded());
    uint32_t value = 0;
    EXPECT_EQ(ulQVPlx_ReadPLXReg(board.h, 0x08, &value), 0u);
    EXPECT_EQ(value & 0xF101, 0xF101u);
  }
  EXPECT_FALSE(sdkLoaded());

  // A folder named in the registry store: the copy there is used, or nothing.
  const auto copy = qvtest::testDir() / "sdk" / "libPlxApi642.so";
  std::filesystem::create_directories(copy.parent_path());
  std::filesystem::copy_file(PLX_SIM_PATH, copy);
  qvreg::vWriteString(qvreg::THive::LocalMachine, "Software\\QV\\Plx", "SdkFolder", copy.parent_path().string());
  {
    TBoard board(1, 0);
    ASSERT_EQ(board.result, 0u) << message();
    // The copy is a different file, so the loader treats it as a separate module. Finding it
    // resident while sdkLoaded() is false shows that the board used the named folder alone.
    void* h = dlopen(copy.c_str(), RTLD_NOW | RTLD_NOLOAD);
    EXPECT_NE(h, nullptr);
    if (h) dlclose(h);
    EXPECT_FALSE(sdkLoaded());
  }
  // The test folder exists but has the library just in its "sdk" subfolder. The opening must fail
  // instead of falling back to the library's own folder.
  qvreg::vWriteString(qvreg::THive::LocalMachine, "Software\\QV\\Plx", "SdkFolder", qvtest::testDir().string());
  TBoard none(1, 0);
  expectFailure(none.result, 0x3100000, "unable to load plx-dll");
  EXPECT_EQ(none.h, nullptr);
  // The preset 5 shows that a failed enumeration sets the count to 0 and does not leave the
  // caller's capacity standing as a result.
  uint32_t count = 5;
  EXPECT_EQ(ulQVPlx_GetDeviceInfo(&count, nullptr), 0x3100000u);
  EXPECT_NE(message().find("error loading plx dll"), std::string::npos);
  EXPECT_EQ(count, 0u);
}
