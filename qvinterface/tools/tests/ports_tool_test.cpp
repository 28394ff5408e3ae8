// raysmith-ports against the simulations a service engineer has: the simulated DX4 head behind
// a pseudo-terminal as a COM port, two runs of the tool as the socket device's server and
// client, the simulated PCI SDK's boards and the IO boards' simulated library and device files.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "CDX4HeadSim.h"
#include "PlxApi.h"
#include "PortTestSupport.h"
#include "PortsTool.h"
#include "QvRegistry.h"
#include "TestEnvironment.h"
#include "ToolRun.h"

namespace fs = std::filesystem;

namespace {

qvtest::TToolRun run(const std::vector<std::string>& args) { return qvtest::runTool(portstool::iRunPorts, args); }

void setMachineValue(const char* key, const std::string& name, const std::string& value) {
  qvreg::vWriteString(qvreg::THive::LocalMachine, key, name, value);
}

using porttest::TSimModule;

std::string fileBytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// What a run on another thread has flushed so far, for the test to wait on (the socket
// server tells its port before it waits for its client).
class TWatchedOutput : public std::stringbuf {
 public:
  // Waits (bounded) until the flushed output holds text; returns what it holds then.
  std::string waitFor(const std::string& text) {
    std::unique_lock lock(mMutex);
    mFlushedCv.wait_for(lock, std::chrono::seconds(10), [&] { return mFlushed.find(text) != std::string::npos; });
    return mFlushed;
  }

 protected:
  int sync() override {
    {
      std::lock_guard lock(mMutex);
      mFlushed = str();
    }
    mFlushedCv.notify_all();
    return 0;
  }

 private:
  std::mutex mMutex;
  std::condition_variable mFlushedCv;
  std::string mFlushed;
};

}  // namespace

// The head answers a ping frame (written out from the protocol's framing: 55 33, the length
// from byte 6 on, 00 00 00, address bytes 03 04, the body 01, the sum of bytes 6 on) with
// its protocol version 3; a read that gets less than it asks for ends at its deadline.
TEST(PortsTool, AComPortTalksToTheHeadBehindAPseudoTerminal) {
  camsim::CDX4HeadSim head;
  setMachineValue("Software\\QV\\SerialPorts", "COM2", head.sPortPath());
  const std::string port = "COM2 (" + head.sPortPath() + ")";

  qvtest::TToolRun r =
      run({"com", "2", "-b", "115200", "send", "\\x55\\x33\\x03\\x00\\x00\\x00\\x03\\x04\\x01\\x08", "read", "10", "2000"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, port + ", 115200 baud, RTS/CTS\nsent 10 bytes\n"
                          "received 10 bytes: \"U3\\x03\\x00\\x00\\x00\\x03\\x04\\x03\\n\"\n");
  ASSERT_EQ(head.hostBodies().size(), 1u);
  EXPECT_EQ(head.hostBodies()[0], camsim::TBytes{0x01});

  const auto start = std::chrono::steady_clock::now();
  r = run({"com", "2", "read", "4", "200"});
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out, port + ", 19200 baud, RTS/CTS\nreceived 0 bytes: \"\"\n");
  EXPECT_EQ(r.err, "raysmith-ports: read: 0 of 4 bytes from " + port + " within 200 ms\n");
  EXPECT_GE(took, std::chrono::milliseconds(200));
  EXPECT_LT(took, std::chrono::milliseconds(900));  // not the port's default second

  // A port whose device is not there takes nothing, and says which device it stands for.
  setMachineValue("Software\\QV\\SerialPorts", "COM5", (qvtest::testDir() / "gone").string());
  r = run({"com", "5", "send", "abc"});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err, "raysmith-ports: send: COM5 (" + (qvtest::testDir() / "gone").string() + ") took 0 of 3 bytes\n");
}

// One run serves, another connects: bytes go both ways; a port nobody listens on is named.
TEST(PortsTool, TwoRunsTalkAsTheSocketDevicesServerAndClient) {
  TWatchedOutput serverOut;
  std::ostream serverStream(&serverOut);
  std::ostringstream serverErr;
  int serverCode = -1;
  std::thread server([&] {
    const char* args[] = {"socket", "server", "0", "read", "6", "5000", "send", "\\x00world\\r\\n"};
    serverCode = portstool::iRunPorts(int(std::size(args)), args, serverStream, serverErr);
  });
  const std::string listening = serverOut.waitFor("\n");
  const std::string port = listening.substr(std::string("listening on port ").size(), listening.size() - 19);
  ASSERT_EQ(listening, "listening on port " + port + "\n");

  const qvtest::TToolRun client = run({"socket", "client", "127.0.0.1", port, "send", "hello\\n", "read", "8", "5000"});
  server.join();
  EXPECT_EQ(client.code, 0) << client.err;
  EXPECT_EQ(client.out, "connected to 127.0.0.1 port " + port + "\nsent 6 bytes\nreceived 8 bytes: \"\\x00world\\r\\n\"\n");
  EXPECT_EQ(serverCode, 0) << serverErr.str();
  EXPECT_EQ(serverOut.str(), "listening on port " + port + "\nclient connected\nreceived 6 bytes: \"hello\\n\"\nsent 8 bytes\n");

  const qvtest::TToolRun refused = run({"socket", "client", "127.0.0.1", port, "send", "x"});
  EXPECT_EQ(refused.code, 1);
  EXPECT_EQ(refused.err.rfind("raysmith-ports: connect to 127.0.0.1 port " + port + ": connect() failed\n", 0), 0u)
      << refused.err;
}

// Bridge registers, mailboxes, the EEPROM, local words by DMA and the mailbox target of the
// simulated boards, each value written and read back; the simulation's own view agrees.
TEST(PortsTool, ReadsAndWritesTheWordsOfThePlxBoards) {
  TSimModule sim(PLX_SIM_PATH);
  sim.fn<PFN_PlxSim_Reset>("PlxSim_Reset")();

  qvtest::TToolRun r = run({"list"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("\n2 PLX boards\n  Device:9054, SubVendor10b5, Bus1, Slot4\n  Device:9056, SubVendor10b5, Bus2, Slot5\n"),
            std::string::npos)
      << r.out;

  r = run({"plx", "1", "reg", "0x2C", "0x00013579", "mailbox", "3", "0xCAFE", "eeprom", "0x20", "48879", "target", "1"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out,
            "bridge register 0x02C = 0x00013579\nmailbox 3 = 0x0000CAFE\nEEPROM 0x0020 = 0x0000BEEF\ntarget 1 activated\n");
  EXPECT_EQ(sim.fn<PFN_PlxSim_Bridge>("PlxSim_Bridge")(0, 0x2C), 0x00013579u);
  r = run({"plx", "1", "eeprom", "0x20", "mailbox", "3"});  // closing the board cleared the mailboxes
  EXPECT_EQ(r.out, "EEPROM 0x0020 = 0x0000BEEF\nmailbox 3 = 0x00000000\n") << r.err;

  r = run({"plx", "0", "info", "local", "0x0C000040", "0xDEADBEEF"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, "board type 0\nFPGA revision 0x00020107\nserial EEPROM present\nlocal 0x0C000040 = 0xDEADBEEF\n");
  EXPECT_EQ(sim.fn<PFN_PlxSim_Local>("PlxSim_Local")(0, 0x0C000040), 0xDEADBEEFu);

  r = run({"plx", "0", "target", "1"});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err.rfind("raysmith-ports: target 1: wrong board type selected\n", 0), 0u) << r.err;
  EXPECT_EQ(sim.fn<PFN_PlxSim_OpenDevices>("PlxSim_OpenDevices")(), 0u);
}

// The relay board through its library (a copy in the test's folder, where the registry store
// points), the "cp383" board through its three device files (plain files here).
TEST(PortsTool, SetsAndReadsTheLinesOfTheIOBoards) {
  const char* key = "Software\\QV\\IOBoards";
  const fs::path drivers = qvtest::testDir() / "drivers";
  fs::create_directories(drivers);
  fs::copy_file(IOCARDS_ARCPCI_FILE, drivers / "libArcPCI.so");
  setMachineValue(key, "DriverPath", drivers.string());
  TSimModule relays(drivers / "libArcPCI.so");
  relays.fn<void (*)(uint8_t)>("ArcPciSim_SetInputs")(0x0F);
  qvtest::TToolRun r = run({"io", "arcpci", "write", "0x1A5", "read"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, "outputs = 0x000001A5\ninputs = 0x000000F0\n");  // inputs read inverted
  EXPECT_EQ(relays.fn<uint8_t (*)()>("ArcPciSim_Relays")(), 0xA5);  // eight relays

  for (const char* file : {"iocdin001", "iocdou001", "iocdou002"}) {
    std::ofstream(qvtest::testDir() / file, std::ios::binary) << std::string(4, '\0');
    setMachineValue(key, file, (qvtest::testDir() / file).string());
  }
  std::ofstream(qvtest::testDir() / "iocdin001", std::ios::binary) << "\x78\x56\x34\x12";
  r = run({"io", "cp383", "write", "0xBEEF", "read"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, "outputs = 0x0000BEEF\ninputs = 0x12345678\n");
  EXPECT_EQ(fileBytes(qvtest::testDir() / "iocdou001"), std::string("\xEF\0\0\0", 4));
  EXPECT_EQ(fileBytes(qvtest::testDir() / "iocdou002"), std::string("\xBE\0\0\0", 4));

  // Without its library the ADDI-DATA board does not open: the library's message says why.
  r = run({"io", "apcie1532", "read"});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err.rfind("raysmith-ports: open IO board apcie1532: unable to load addidata.dll\n", 0), 0u) << r.err;
  EXPECT_NE(r.err.find(": failed opening io-hardware"), std::string::npos) << r.err;
}

TEST(PortsTool, WrongCallsAreRefusedBeforeAnyDeviceIsTouched) {
  const struct {
    std::vector<std::string> args;
    const char* why;  // the first line of the message ("" for the usage alone)
  } cases[] = {
      {{}, ""},
      {{"list", "all"}, ""},
      {{"com", "9", "read", "1"}, "COM ports are 1 to 8"},
      {{"com", "1", "-b", "12345"}, "12345 is no baud rate of a serial line here"},
      {{"com", "1", "-h", "3"}, "the handshake is 0, 1 or 2"},
      {{"com", "1", "send", "a\\q"}, "send takes a text (\\r \\n \\t \\\\ \\\" \\xHH)"},
      {{"com", "1", "send", "\\x4"}, "send takes a text (\\r \\n \\t \\\\ \\\" \\xHH)"},
      {{"com", "1", "read", "0"}, "read takes a number from 1 to 5242880"},
      {{"com", "1", "read", "-1"}, "read takes a number from 1 to 5242880"},
      {{"com", "1", "write", "x"}, "no step 'write' here"},
      {{"socket", "server", "65536"}, "a port is a number from 0 to 65535"},
      {{"socket", "peer", "1"}, ""},
      {{"plx", "2", "info"}, "a PLX board is 0, 1 or 9056"},
      {{"plx", "1", "mailbox"}, "mailbox takes a number from 0 to 65535"},
      {{"plx", "1", "target", "256"}, "target takes a number from 0 to 255"},
      {{"io", "arcpic", "read"}, "an IO board is arcpci, cp383 or apcie1532"},
      {{"io", "cp383", "write", "0x1G"}, "write takes a number from 0 to 4294967295"},
  };
  TSimModule sim(PLX_SIM_PATH);
  for (const auto& c : cases) {
    const qvtest::TToolRun r = run(c.args);
    SCOPED_TRACE(r.err);
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.out, "");
    const std::string first = *c.why ? "raysmith-ports: " + std::string(c.why) + "\n" : "usage: ";
    EXPECT_EQ(r.err.rfind(first, 0), 0u);
    EXPECT_NE(r.err.find("usage: raysmith-ports list\n"), std::string::npos);
  }
  EXPECT_EQ(sim.fn<PFN_PlxSim_OpenDevices>("PlxSim_OpenDevices")(), 0u);
}
