// The hub is loaded as a camera driver loads it (dlopen), from a copy in the test's own
// folder, so every test gets a fresh hub and the hub's own folder is the test's. Vendor
// libraries are the simulated ones, copied under vendor-like names; their ports are
// pseudo-terminals whose other end the test holds.
#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "QvRegistry.h"
#include "TestEnvironment.h"
#include "clser_api.h"

namespace {

namespace fs = std::filesystem;
using namespace clser;

// Reaches the hub only through its exported C functions, looked up by name. Unloading in the
// destructor runs the hub's own cleanup, which closes ports a test left open.
struct THubApi {
  explicit THubApi(const fs::path& file) {
    module = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module) {
      // A constructor cannot use the ASSERT macros, so the failure is recorded and the function
      // pointers stay null.
      ADD_FAILURE() << dlerror();
      return;
    }
    init = fn<decltype(init)>("clSerialInit");
    read = fn<decltype(read)>("clSerialRead");
    write = fn<decltype(write)>("clSerialWrite");
    close = fn<decltype(close)>("clSerialClose");
    flush = fn<decltype(flush)>("clFlushPort");
    avail = fn<decltype(avail)>("clGetNumBytesAvail");
    rates = fn<decltype(rates)>("clGetSupportedBaudRates");
    setRate = fn<decltype(setRate)>("clSetBaudRate");
    numPorts = fn<decltype(numPorts)>("clGetNumPorts");
    portInfo = fn<decltype(portInfo)>("clGetPortInfo");
    errorText = fn<decltype(errorText)>("clGetErrorText");
  }
  ~THubApi() {
    if (module) dlclose(module);
  }
  template <class F>
  F fn(const char* name) {
    auto f = reinterpret_cast<F>(dlsym(module, name));
    // Names the missing export in the test's output; the null pointer is still returned.
    EXPECT_NE(f, nullptr) << name;
    return f;
  }

  void* module = nullptr;
  int32_t (*init)(uint32_t, void**) = nullptr;
  int32_t (*read)(void*, char*, uint32_t*, uint32_t) = nullptr;
  int32_t (*write)(void*, char*, uint32_t*, uint32_t) = nullptr;
  void (*close)(void*) = nullptr;
  int32_t (*flush)(void*) = nullptr;
  int32_t (*avail)(void*, uint32_t*) = nullptr;
  int32_t (*rates)(void*, uint32_t*) = nullptr;
  int32_t (*setRate)(void*, uint32_t) = nullptr;
  int32_t (*numPorts)(uint32_t*) = nullptr;
  int32_t (*portInfo)(uint32_t, char*, uint32_t*, char*, uint32_t*, uint32_t*) = nullptr;
  int32_t (*errorText)(const char*, int32_t, char*, uint32_t*) = nullptr;

  uint32_t ports() {
    // Starts at a value no test expects, so a count the hub failed to write is not taken for 0.
    uint32_t n = 99;
    EXPECT_EQ(numPorts(&n), kOk);
    return n;
  }
  // Takes the text by value because the write call wants a buffer that is not const.
  int32_t writeText(void* ref, std::string text) {
    uint32_t size = static_cast<uint32_t>(text.size());
    const int32_t r = write(ref, text.data(), &size, 1000);
    // Checked whatever the result. A call turned away for its reference leaves size as it was, so
    // this holds for failed writes too.
    EXPECT_EQ(size, text.size());
    return r;
  }
  // n goes in as the space available and comes back as the number of bytes read, so after a
  // timeout with no data the result is an empty string.
  std::string readText(void* ref, uint32_t n, int32_t expected = kOk, uint32_t timeoutMs = 2000) {
    std::string text(n, '\0');
    EXPECT_EQ(read(ref, text.data(), &n, timeoutMs), expected);
    text.resize(n);
    return text;
  }
};

// One pseudo-terminal: the vendor opens the slave path, the test holds the master.
struct TPty {
  TPty() {
    int slave = -1;
    char name[256] = {};
    // Opens both ends and gives the slave's path, which writeSimConfig passes on to the simulated
    // vendor.
    EXPECT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
    path = name;
    ::close(slave);  // the vendor opens it by name
  }
  ~TPty() {
    if (master >= 0) ::close(master);
  }
  void send(const std::string& bytes) const { ASSERT_EQ(::write(master, bytes.data(), bytes.size()), ssize_t(bytes.size())); }
  // Bytes the vendor wrote, n of them or what came within two seconds.
  std::string receive(size_t n) const {
    std::string got;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (got.size() < n && std::chrono::steady_clock::now() < deadline) {
      pollfd p{master, POLLIN, 0};
      // Waits in short steps of 100 ms, so the deadline is looked at again even when nothing
      // arrives.
      if (::poll(&p, 1, 100) <= 0) continue;
      char buf[256];
      // Asks for no more than is still missing, so bytes beyond n stay in the terminal for a later
      // receive.
      const ssize_t r = ::read(master, buf, std::min(sizeof buf, n - got.size()));
      if (r > 0) got.append(buf, size_t(r));
    }
    return got;
  }
  int master = -1;
  std::string path;
};

// Each test places its vendors and writes their configuration first and loads the hub last,
// because the hub discovers vendors once, on the first call that needs them.
class ClSerialHub : public ::testing::Test {
 protected:
  // The variable gives the simulated vendors the path of their configuration, so it has to be set
  // before the hub loads them. The file itself is written later, by writeSimConfig.
  ClSerialHub() : simConfig_("QV_CLSER_SIM_CONFIG", (qvtest::testDir() / "clsersim.ini").string()) {
    fs::create_directories(hubDir());
    // The copy decides the hub's own folder, which the hub works out from the path it was loaded
    // from.
    fs::copy_file(CLSERIALHUB_FILE, hubDir() / "libclserialhub.so");
  }
  fs::path hubDir() const { return qvtest::testDir() / "hub"; }
  fs::path vendorDir() const { return qvtest::testDir() / "vendors"; }

  // Copies a simulated vendor library into folder under name.
  static void placeVendor(const char* file, const fs::path& folder, const std::string& name) {
    fs::create_directories(folder);
    fs::copy_file(file, folder / name, fs::copy_options::overwrite_existing);
  }
  static void pointRegistryAt(const fs::path& folder) {
    qvreg::vWriteString(qvreg::THive::LocalMachine, "Software\\Cameralink", "CLSERIALPATH", folder.string());
  }
  // One section per vendor library file: its ports are the given pseudo-terminals.
  void writeSimConfig(const std::string& text) const { std::ofstream(qvtest::testDir() / "clsersim.ini") << text; }
  // For two ports the result is the file name in brackets, Ports=2, then Port0= and Port1= with
  // the terminal paths, then extra. extra has to end with a newline when another section follows,
  // or the next header would share its last line.
  static std::string section(const std::string& file, const std::vector<const TPty*>& ports, const std::string& extra = {}) {
    std::string s = "[" + file + "]\nPorts=" + std::to_string(ports.size()) + "\n";
    for (size_t i = 0; i < ports.size(); ++i) s += "Port" + std::to_string(i) + "=" + ports[i]->path + "\n";
    return s + extra;
  }
  // The hub is unloaded when the returned pointer is destroyed, so a test can load a new one after
  // a reset.
  std::unique_ptr<THubApi> loadHub() const { return std::make_unique<THubApi>(hubDir() / "libclserialhub.so"); }

  // Two vendors in the registry folder: a 1.1 one with 2 ports, a 1.0 one with 3, and a
  // library that is neither.
  void setUpTwoVendors() {
    // The hub sorts by file name, so this vendor gets indexes 0 and 1 and the next one 2 to 4. The
    // terminals are handed out in the same order, which makes hub port n talk to pty_[n].
    placeVendor(CLSER_SIM_FILE, vendorDir(), "libclseraaa.so");
    placeVendor(CLSER_OLD_FILE, vendorDir(), "libclserbbb.so");
    placeVendor(CLSER_BAD_FILE, vendorDir(), "libclserzzz.so");
    placeVendor(CLSER_SIM_FILE, vendorDir(), "libclserfour.so");  // name does not match
    pointRegistryAt(vendorDir());
    writeSimConfig(section("libclseraaa.so", {&pty_[0], &pty_[1]},
                           "Manufacturer=Acme Frame Grabbers\nVersion=4\nIdentifier0=ACME-A\nIdentifier1=ACME-B\n") +
                   section("libclserbbb.so", {&pty_[2], &pty_[3], &pty_[4]}) +
                   section("libclserfour.so", {&pty_[5]}));
  }

  qvtest::ScopedEnv simConfig_;
  TPty pty_[6];
};

struct TPortInfo {
  int32_t result;
  std::string name, id;
  uint32_t nameSize, idSize, version;
};

// Both buffers really have 64 bytes. nameSize and idSize are only what the hub is told, so a test
// can claim less, but must not claim more.
TPortInfo portInfo(THubApi& hub, uint32_t index, uint32_t nameSize = 64, uint32_t idSize = 64) {
  char name[64];
  char id[64];
  // The filler has no terminator, so a buffer the hub left alone shows up as 64 '#' characters.
  std::memset(name, '#', sizeof name);
  std::memset(id, '#', sizeof id);
  uint32_t version = 0;
  TPortInfo info{};
  info.result = hub.portInfo(index, name, &nameSize, id, &idSize, &version);
  // strnlen stops at the end of the buffer, which matters when the hub copied nothing and no
  // terminator is there.
  info.name.assign(name, strnlen(name, sizeof name));
  info.id.assign(id, strnlen(id, sizeof id));
  info.nameSize = nameSize;
  info.idSize = idSize;
  info.version = version;
  return info;
}

TEST_F(ClSerialHub, FindsNoPortsWithoutRegistryPathAndNeverLoadsFromTheWorkingFolder) {
  // A vendor library in the working folder must be ignored.
  const fs::path work = qvtest::testDir() / "work";
  // The name matches the vendor pattern, so only the choice of folder can keep this library out.
  placeVendor(CLSER_SIM_FILE, work, "libclsersim.so");
  writeSimConfig(section("libclsersim.so", {&pty_[0], &pty_[1]}));
  const fs::path old = fs::current_path();
  // The working folder belongs to the whole process, so it is put back at the end for the tests
  // that follow.
  fs::current_path(work);
  {
    auto hub = loadHub();
    // The hub's folder holds only the hub itself, whose name is too long for the vendor pattern.
    EXPECT_EQ(hub->ports(), 0u);
    void* ref = nullptr;
    EXPECT_EQ(hub->init(0, &ref), kErrInvalidIndex);
  }
  fs::current_path(old);
}

TEST_F(ClSerialHub, ARegistryFolderWithoutVendorsFallsBackToTheHubsOwnFolder) {
  // The folder exists but is empty, so the registry value is valid and the fallback comes from
  // finding no matching file.
  fs::create_directories(vendorDir());
  pointRegistryAt(vendorDir());
  placeVendor(CLSER_SIM_FILE, hubDir(), "libclsersim.so");
  writeSimConfig(section("libclsersim.so", {&pty_[0], &pty_[1]}, "Manufacturer=Beside The Hub\n"));
  auto hub = loadHub();
  EXPECT_EQ(hub->ports(), 2u);
  // Shows that the library was loaded from beside the hub and that its configuration was read.
  EXPECT_EQ(portInfo(*hub, 1).name, "Beside The Hub");
}

TEST_F(ClSerialHub, NumbersThePortsOfEveryVendorInLoadOrder) {
  setUpTwoVendors();
  auto hub = loadHub();
  // Two ports from the 1.1 vendor and three from the 1.0 one. The library that is neither adds
  // none, nor does the one whose name does not match.
  EXPECT_EQ(hub->ports(), 5u);
  const struct {
    uint32_t index;
    std::string name, id;
    uint32_t version;
  } cases[] = {
      {0, "Acme Frame Grabbers", "ACME-A", 4},  {1, "Acme Frame Grabbers", "ACME-B", 4},
      {2, "Unknown Manufacturer", "port0", 2},  {3, "Unknown Manufacturer", "port1", 2},
      {4, "Unknown Manufacturer", "port2", 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.index);
    const TPortInfo info = portInfo(*hub, c.index);
    EXPECT_EQ(info.result, kOk);
    EXPECT_EQ(info.name, c.name);
    EXPECT_EQ(info.id, c.id);
    // Sizes count the terminator, so each is one more than the length of the text.
    EXPECT_EQ(info.nameSize, c.name.size() + 1);
    EXPECT_EQ(info.idSize, c.id.size() + 1);
    EXPECT_EQ(info.version, c.version);
  }
  // With five ports, 5 is the first index past the end.
  EXPECT_EQ(portInfo(*hub, 5).result, kErrInvalidIndex);
  void* ref = nullptr;
  EXPECT_EQ(hub->init(5, &ref), kErrInvalidIndex);
  // Index 0 is valid, so the null pointer alone causes the error.
  EXPECT_EQ(hub->init(0, nullptr), kErrInvalidPtr);
  uint32_t n = 0;
  EXPECT_EQ(hub->portInfo(0, nullptr, &n, nullptr, &n, &n), kErrInvalidPtr);
  EXPECT_EQ(hub->numPorts(nullptr), kErrInvalidPtr);
}

TEST_F(ClSerialHub, PortInfoWithAShortBufferCopiesNothingButTellsSizesAndVersion) {
  setUpTwoVendors();
  auto hub = loadHub();
  const std::string acme = "Acme Frame Grabbers";
  // The first pair is one byte short for the name: 19 characters need 20 bytes. The second is one
  // short for the identifier: "ACME-A" needs 7. Each time the other buffer is large enough and
  // still must stay untouched.
  for (auto [nameSize, idSize] : {std::pair<uint32_t, uint32_t>{uint32_t(acme.size()), 64}, {64, 6}}) {
    const TPortInfo info = portInfo(*hub, 0, nameSize, idSize);
    EXPECT_EQ(info.result, kErrBufferTooSmall);
    EXPECT_EQ(info.name, std::string(64, '#'));
    EXPECT_EQ(info.id, std::string(64, '#'));
    EXPECT_EQ(info.nameSize, acme.size() + 1);
    EXPECT_EQ(info.idSize, 7u);
    // The version is reported although the call failed.
    EXPECT_EQ(info.version, 4u);
  }
}

TEST_F(ClSerialHub, TalksToThePeerOfA11And10Port) {
  setUpTwoVendors();
  auto hub = loadHub();
  void* fast = nullptr;
  void* old = nullptr;
  ASSERT_EQ(hub->init(1, &fast), kOk);  // Acme's second port
  // Hub index 3 less the two ports of the first vendor is local port 1, whose terminal is pty_[3].
  ASSERT_EQ(hub->init(3, &old), kOk);   // the 1.0 vendor's second port

  EXPECT_EQ(hub->writeText(fast, "PING\r"), kOk);
  EXPECT_EQ(pty_[1].receive(5), "PING\r");
  pty_[1].send("PONG\r");
  uint32_t avail = 0;
  // The bytes may take a moment to pass through the terminal, so this polls for up to 200 times 5
  // ms, about a second.
  for (int i = 0; i < 200 && avail < 5; ++i) {
    ASSERT_EQ(hub->avail(fast, &avail), kOk);
    if (avail < 5) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(avail, 5u);
  EXPECT_EQ(hub->readText(fast, 5), "PONG\r");
  // The answer has been read in full, so nothing is left and the read runs into its 50 ms timeout.
  EXPECT_EQ(hub->readText(fast, 3, kErrTimeout, 50), "");
  uint32_t rates = 0;
  EXPECT_EQ(hub->rates(fast, &rates), kOk);
  EXPECT_EQ(rates, 0x1Fu);
  EXPECT_EQ(hub->setRate(fast, kBaud115200), kOk);
  EXPECT_EQ(hub->setRate(fast, kBaud921600), kErrBaudRateNotSupported);  // the vendor's answer
  EXPECT_EQ(hub->flush(fast), kOk);
  // The reference is still valid here, so the result comes from the null pointer.
  EXPECT_EQ(hub->avail(fast, nullptr), kErrInvalidPtr);
  EXPECT_EQ(hub->rates(fast, nullptr), kErrInvalidPtr);

  EXPECT_EQ(hub->writeText(old, "OLD"), kOk);
  EXPECT_EQ(pty_[3].receive(3), "OLD");
  pty_[3].send("ok");
  EXPECT_EQ(hub->readText(old, 2), "ok");
  // These four have no 1.0 form, so the hub's base port class answers and the vendor is not asked.
  for (auto r : {hub->flush(old), hub->avail(old, &avail), hub->rates(old, &rates), hub->setRate(old, kBaud9600)})
    EXPECT_EQ(r, kErrFunctionNotFound);

  hub->close(fast);
  hub->close(old);
  // The reference value is unchanged, but its opening has left the hub's list.
  EXPECT_EQ(hub->flush(fast), kErrInvalidReference);
  EXPECT_EQ(hub->writeText(old, ""), kErrInvalidReference);
}

TEST_F(ClSerialHub, ReferencesStepFromABaseWithBit30AndDieWhenClosed) {
  setUpTwoVendors();
  auto hub = loadHub();
  std::vector<uint32_t> refs;
  // The indexes cover both vendors, which shows that the references come from one counter for the
  // whole hub.
  for (uint32_t index : {0u, 2u, 4u}) {
    void* ref = nullptr;
    ASSERT_EQ(hub->init(index, &ref), kOk);
    refs.push_back(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(ref)));
  }
  const uint32_t step = refs[1] - refs[0];
  EXPECT_GE(step, 1u);
  EXPECT_LE(step, 32u);
  EXPECT_EQ(refs[2] - refs[1], step);
  // The counter starts at 1, so the first reference is base plus one step.
  const uint32_t base = refs[0] - step;
  EXPECT_EQ(base & 0xFFF00000u, 0x40000000u);  // bit 30 and a draw below 2^20
  // The draw has 15 bits, so the part of base below bit 20 stays under 32768.
  EXPECT_LT(base & 0xFFFFFu, 32768u);

  void* stale = reinterpret_cast<void*>(uintptr_t(refs[1]));
  hub->close(stale);
  EXPECT_EQ(hub->flush(stale), kErrInvalidReference);
  hub->close(stale);  // matches no opening: nothing happens
  // This is the value the next opening would get, so it has the right form but belongs to no
  // opening.
  void* none = reinterpret_cast<void*>(uintptr_t(refs[2] + step));
  hub->close(none);
  // The first opening must have outlived the closes above, which named other references.
  EXPECT_EQ(hub->flush(reinterpret_cast<void*>(uintptr_t(refs[0]))), kOk);
  EXPECT_EQ(hub->flush(nullptr), kErrInvalidReference);
}

TEST_F(ClSerialHub, ASecondOpeningOfAPortKeepsItOpenUntilBothAreClosed) {
  setUpTwoVendors();
  auto hub = loadHub();
  void* first = nullptr;
  void* second = nullptr;
  ASSERT_EQ(hub->init(0, &first), kOk);
  // The vendor is not opened again; the port shares the reference it holds and gets a second entry
  // in the hub's list.
  ASSERT_EQ(hub->init(0, &second), kOk);
  EXPECT_NE(first, second);
  EXPECT_EQ(hub->flush(first), kErrInvalidReference);  // the port carries the newer reference
  // Both entries now answer to the second reference, so closing it twice ends both openings.
  hub->close(second);
  EXPECT_EQ(hub->writeText(second, "still"), kOk);  // one opening left
  EXPECT_EQ(pty_[0].receive(5), "still");
  hub->close(second);
  EXPECT_EQ(hub->flush(second), kErrInvalidReference);
  // The vendor port is closed: the peer sees the terminal hang up.
  pollfd p{pty_[0].master, POLLIN, 0};
  // The hang-up appears on the master once the slave end has no open descriptor left, which only
  // the vendor's close can bring about here.
  ASSERT_EQ(::poll(&p, 1, 2000), 1);
  EXPECT_TRUE(p.revents & POLLHUP);
}

TEST_F(ClSerialHub, ErrorTextsComeFromTheHubsTableOrTheNamedVendor) {
  auto hubNoVendors = loadHub();
  char text[200];
  const struct {
    int32_t code;
    const char* text;
  } own[] = {
      {0, "Function returned successfully."},
      {-10005, "Not a valid index."},
      {-10010,
       "The required registry key could not be found (HKEY_LOCAL_MACHINE\\Software\\Cameralink\\CLSERIALPATH)."},
      {-10099, "Function does not exist in the manufacturer's library."},
  };
  for (const auto& c : own) {
    SCOPED_TRACE(c.code);
    const uint32_t need = uint32_t(std::strlen(c.text) + 1);
    // One byte too small, to find the exact limit. The hub then writes the needed size into the
    // same variable, so the second call tries a buffer that just fits.
    uint32_t size = need - 1;
    std::memset(text, '#', sizeof text);
    EXPECT_EQ(hubNoVendors->errorText("", c.code, text, &size), kErrBufferTooSmall);
    EXPECT_EQ(size, need);
    EXPECT_EQ(text[0], '#');
    EXPECT_EQ(hubNoVendors->errorText("", c.code, text, &size), kOk);
    EXPECT_STREQ(text, c.text);
  }
  uint32_t size = 0;
  // Code 0 is in the hub's table, so the null checks must come before the table search.
  EXPECT_EQ(hubNoVendors->errorText("", 0, nullptr, &size), kErrInvalidPtr);
  EXPECT_EQ(hubNoVendors->errorText("", 0, text, nullptr), kErrInvalidPtr);
  // Loading the same file again while it is loaded would give the same library with its old state,
  // so the first hub has to go before the next is loaded.
  hubNoVendors.reset();

  setUpTwoVendors();
  auto hub = loadHub();
  size = sizeof text;
  EXPECT_EQ(hub->errorText("Acme Frame Grabbers", -77, text, &size), kOk);
  EXPECT_STREQ(text, "Simulated vendor error -77.");
  size = sizeof text;
  // Differs from the vendor's name only in case, which is enough not to match.
  EXPECT_EQ(hub->errorText("acme frame grabbers", -77, text, &size), kErrManuDoesNotExist);
  EXPECT_EQ(hub->errorText("Unknown Manufacturer", -77, text, &size), kErrErrorNotFound);
  EXPECT_EQ(hub->errorText(nullptr, -77, text, &size), kErrManuDoesNotExist);
  // The hub's own table has no text for this code, so the named vendor is asked.
  EXPECT_EQ(hub->errorText("Acme Frame Grabbers", kErrSetupFailed, text, &size), kOk);  // a vendor code here
}

TEST_F(ClSerialHub, TheProbeOfA10VendorStopsAt256Ports) {
  placeVendor(CLSER_OLD_FILE, vendorDir(), "libclserold.so");
  pointRegistryAt(vendorDir());
  // Makes the simulated vendor open every index, so only the hub's limit ends the probe.
  writeSimConfig("[libclserold.so]\nOpenAll=1\n");
  auto hub = loadHub();
  EXPECT_EQ(hub->ports(), 256u);
  // The last port accepted is index 255, as the numbering starts at 0.
  EXPECT_EQ(portInfo(*hub, 255).id, "port255");
}

TEST_F(ClSerialHub, PortsOpenedAndUsedOnSeveralThreadsAtOnce) {
  setUpTwoVendors();
  auto hub = loadHub();
  std::vector<std::thread> threads;
  // Each thread writes only its own element, so the counters need no lock.
  std::vector<int> failures(4, 0);
  for (uint32_t t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 20; ++i) {
        void* ref = nullptr;
        // No call has gone to the hub yet, so the threads also race to run discovery, which must
        // happen once. Each then uses its own port: 0 and 1 on the 1.1 vendor, 2 and 3 on the 1.0
        // one.
        if (hub->init(t, &ref) != kOk) {
          ++failures[t];
          continue;
        }
        std::string byte = "x";
        uint32_t one = 1;
        if (hub->write(ref, byte.data(), &one, 1000) != kOk) ++failures[t];
        uint32_t n = 0;
        // Limited to a 1.1 port; ports 2 and 3 would answer kErrFunctionNotFound.
        if (t == 0 && hub->avail(ref, &n) != kOk) ++failures[t];
        // Closes the only opening of the port, so each of the 20 rounds takes it through a full
        // open and close.
        hub->close(ref);
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(failures, std::vector<int>(4, 0));
  // One byte for each round must have reached the right terminal, although the port was closed and
  // opened again in between.
  for (uint32_t t = 0; t < 4; ++t) EXPECT_EQ(pty_[t].receive(20), std::string(20, 'x'));
}

}  // namespace
