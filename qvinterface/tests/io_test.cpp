// The digital IO boards against the simulated vendor libraries (copied into each test's
// folder, so every test has a fresh board) and "cp383" device files in the test folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "PortTestSupport.h"
#include "QvRegistry.h"
#include "TestEnvironment.h"
#include "qvinterface.h"
#include "qvutils_error.h"
#include "qvutils_ini.h"

namespace fs = std::filesystem;

namespace {

const char* const kKey = "Software\\QV\\IOBoards";

// Code and text (first line) of the current error, which is cleared; "" when none.
struct TFailure {
  uint32_t code = 0;
  std::string text, message;
};
TFailure takeError() {
  TFailure f;
  f.code = ulError_GetCode();
  std::vector<char> buf(4096);
  uint32_t needed = 0;
  ulError_GetMessageA(buf.data(), uint32_t(buf.size()), &needed);
  vError_Delete();
  f.message = buf.data();
  f.text = f.message.substr(0, f.message.find_first_of("\r\n"));
  return f;
}

// A vendor library copy loaded for its test controls (the same module the device loads).
using TVendor = porttest::TSimModule;

class QVIOTest : public ::testing::Test {
 protected:
  void TearDown() override {
    for (void*& h : handles_) {
      if (h) ulQVIO_DeleteHandle(&h);
    }
    vError_Delete();
  }
  // Copies a vendor library into a folder of the test under the name the device loads.
  fs::path install(const char* built, const char* name, const fs::path& folder) {
    fs::create_directories(folder);
    fs::copy_file(built, folder / name, fs::copy_options::overwrite_existing);
    return folder / name;
  }
  fs::path driverFolder() const { return qvtest::testDir() / "drivers"; }
  // Installs the library and points the registry store's driver path at it.
  fs::path vendor(const char* built, const char* name) {
    qvreg::vWriteString(qvreg::THive::LocalMachine, kKey, "DriverPath", driverFolder().string());
    return install(built, name, driverFolder());
  }
  void* create(const char* device) {
    void* h = nullptr;
    EXPECT_EQ(ulQVIO_CreateHandle(&h, device), 0u) << takeError().message;
    handles_.push_back(h);
    return h;
  }
  // An opening expected to fail; a handle it gives all the same is deleted after the test.
  uint32_t attempt(void*& h, const char* device) {
    const uint32_t r = ulQVIO_CreateHandle(&h, device);
    if (h) handles_.push_back(h);
    return r;
  }
  uint32_t read(void* h) {
    uint32_t bits = 0xDEAD;
    EXPECT_EQ(ulQVIO_Read(h, &bits), 0u) << takeError().message;
    return bits;
  }
  std::vector<void*> handles_;
};

TEST_F(QVIOTest, UnknownHandlesFullTableAndMissingPointersAreRegisteredErrors) {
  void* never = reinterpret_cast<void*>(0x1234);
  uint32_t bits = 0;
  EXPECT_EQ(ulQVIO_Write(never, 1), 0x9000000u);
  EXPECT_EQ(takeError().text, "no valid io ressource");
  EXPECT_EQ(ulQVIO_Read(never, &bits), 0x9000000u);
  EXPECT_EQ(takeError().text, "no valid io ressource");
  EXPECT_EQ(ulQVIO_DeleteHandle(&never), 0x9000000u);
  EXPECT_EQ(takeError().text, "no valid io ressource");
  EXPECT_EQ(never, reinterpret_cast<void*>(0x1234));

  void* a = create("dummy");
  create("none");
  void* third = nullptr;
  EXPECT_EQ(attempt(third, "dummy"), 0x9000000u);
  EXPECT_EQ(takeError().text, "no valid io ressource");
  EXPECT_EQ(third, nullptr);
  EXPECT_EQ(ulQVIO_CreateHandle(nullptr, "dummy"), 0x9000000u);
  EXPECT_EQ(takeError().text, "pointer missing !");
  EXPECT_EQ(ulQVIO_Read(a, nullptr), 0x9000000u);
  EXPECT_EQ(takeError().text, "pointer missing !");

  // A deleted handle is gone from the table and its slot is free again.
  void* gone = a;
  EXPECT_EQ(ulQVIO_DeleteHandle(&handles_[0]), 0u);
  EXPECT_EQ(handles_[0], nullptr);
  EXPECT_EQ(ulQVIO_Write(gone, 1), 0x9000000u);
  EXPECT_EQ(takeError().text, "no valid io ressource");
  create("dummy");
}

TEST_F(QVIOTest, AnUnknownDeviceNameOpensNothingAndLeavesTheBitsAlone) {
  void* h = create("dummy");
  EXPECT_EQ(read(h), 0xDEADu);
  EXPECT_EQ(ulQVIO_Write(h, 0xFF), 0u);
}

TEST_F(QVIOTest, RelayBoardReadsInvertedInputsAndSwitchesTheLowByte) {
  TVendor sim(vendor(IOCARDS_ARCPCI_FILE, "libArcPCI.so"));
  void* h = create("arcpci");
  EXPECT_EQ(sim.fn<int32_t (*)()>("ArcPciSim_IsOpen")(), 1);
  for (const auto& [inputs, bits] : std::vector<std::pair<uint8_t, uint32_t>>{{0x0F, 0xF0}, {0x00, 0xFF}, {0xA5, 0x5A}}) {
    sim.fn<void (*)(uint8_t)>("ArcPciSim_SetInputs")(inputs);
    EXPECT_EQ(read(h), bits);
  }
  EXPECT_EQ(ulQVIO_Write(h, 0x3C5), 0u);
  EXPECT_EQ(sim.fn<uint8_t (*)()>("ArcPciSim_Relays")(), 0xC5);
  EXPECT_EQ(ulQVIO_DeleteHandle(&handles_[0]), 0u);
  EXPECT_EQ(sim.fn<int32_t (*)()>("ArcPciSim_IsOpen")(), 0);
}

TEST_F(QVIOTest, RelayBoardFailuresGiveTheirTexts) {
  TVendor sim(vendor(IOCARDS_ARCPCI_FILE, "libArcPCI.so"));
  auto failNext = sim.fn<void (*)(const char*)>("ArcPciSim_FailNext");
  failNext("PciRELAY8_Init");
  void* h = nullptr;
  EXPECT_EQ(attempt(h, "arcpci"), 0x9000000u);
  const TFailure init = takeError();
  EXPECT_EQ(init.text, "init arcpci device");
  EXPECT_NE(init.message.find("failed opening io-hardware"), std::string::npos) << init.message;
  EXPECT_EQ(h, nullptr);

  h = create("arcpci");
  uint32_t bits = 0;
  const struct {
    const char* function;
    bool write;
    const char* text;
  } cases[] = {{"PciRELAY8_OptoInputGroupRead", false, "read acrpci device"},
               {"PciRELAY8_RelaysEnable", true, "enable arcpci device"},
               {"PciRELAY8_RelayGroupWrite", true, "read arcpci device"}};
  for (const auto& c : cases) {
    failNext(c.function);
    EXPECT_EQ(c.write ? ulQVIO_Write(h, 1) : ulQVIO_Read(h, &bits), 0x9000000u) << c.function;
    EXPECT_EQ(takeError().text, c.text);
  }
  // A failing close is ignored by deleting; the slot is free again.
  failNext("PciRELAY8_Close");
  EXPECT_EQ(ulQVIO_DeleteHandle(&handles_[0]), 0u);
  EXPECT_EQ(handles_[0], nullptr);
}

TEST_F(QVIOTest, VendorLibrariesComeFromTheRegistryPathNeverFromTheWorkingFolder) {
  // The relay library lies in the working folder and in a folder the store does not name.
  const fs::path work = qvtest::testDir() / "work";
  install(IOCARDS_ARCPCI_FILE, "libArcPCI.so", work);
  install(IOCARDS_ADDIDATA_FILE, "libAddiData.so", work);
  const fs::path old = fs::current_path();
  fs::current_path(work);
  void* h = nullptr;
  const uint32_t withoutPath = attempt(h, "arcpci");
  const TFailure missing = takeError();
  qvreg::vWriteString(qvreg::THive::LocalMachine, kKey, "DriverPath", ".");  // relative: not taken
  const uint32_t relative = attempt(h, "apcie1532");
  const TFailure relativeMissing = takeError();
  fs::current_path(old);
  EXPECT_EQ(withoutPath, 0x3100000u);
  EXPECT_EQ(missing.text, "unable to load arcpci.dll");
  EXPECT_EQ(relative, 0x3100000u);
  EXPECT_EQ(relativeMissing.text, "unable to load addidata.dll");

  // A library that lacks one of the functions counts as missing.
  vendor(IOCARDS_ADDIDATA_FILE, "libArcPCI.so");
  EXPECT_EQ(attempt(h, "arcpci"), 0x3100000u);
  EXPECT_EQ(takeError().text, "unable to load arcpci.dll");
  vendor(IOCARDS_ADDIDATA_OLD_FILE, "libAddiData.so");
  EXPECT_EQ(attempt(h, "apcie1532"), 0x3100000u);
  EXPECT_EQ(takeError().text, "unable to load addidata.dll (i_ADDIDATA_GetLastError())");
  EXPECT_EQ(h, nullptr);
}

TEST_F(QVIOTest, AddiDataWritesAllSixteenLinesAndChecksTheReadBack) {
  TVendor sim(vendor(IOCARDS_ADDIDATA_FILE, "libAddiData.so"));
  void* h = create("apcie1532");
  auto outputs = sim.fn<uint32_t (*)()>("AddiDataSim_Outputs");
  // Lines already on stay on only when asked: each write sets the whole low word.
  for (uint32_t bits : {0xFFFFu, 0x1234u, 0x10000u}) {
    EXPECT_EQ(ulQVIO_Write(h, bits), 0u) << takeError().message;
    EXPECT_EQ(outputs(), bits & 0xFFFF);
  }
  sim.fn<void (*)(uint32_t)>("AddiDataSim_SetInputs")(0xBEEF);
  EXPECT_EQ(read(h), 0xBEEFu);

  sim.fn<void (*)(uint32_t)>("AddiDataSim_SetReadBackMismatch")(0x0004);
  EXPECT_EQ(ulQVIO_Write(h, 0x1234), 0x5100000u);
  EXPECT_EQ(takeError().text, "Error writing IO: 4656 != 4660 !");

  EXPECT_EQ(ulQVIO_DeleteHandle(&handles_[0]), 0u);
  EXPECT_EQ(sim.fn<int32_t (*)()>("AddiDataSim_IsOpen")(), 0);
}

TEST_F(QVIOTest, AddiDataFailuresAreWordedByTheDriver) {
  TVendor sim(vendor(IOCARDS_ADDIDATA_FILE, "libAddiData.so"));
  auto failNext = sim.fn<void (*)(const char*, int32_t, int32_t, int32_t)>("AddiDataSim_FailNext");
  void* h = create("apcie1532");
  uint32_t bits = 0;
  failNext("b_ADDIDATA_Read16DigitalInputs", 42, 2, 1);
  EXPECT_EQ(ulQVIO_Read(h, &bits), 0x5100000u);
  EXPECT_EQ(takeError().text, "Function: b_ADDIDATA_Read16DigitalInputs, Error: simulated failure 42, Error Level: 2");
  failNext("b_ADDIDATA_Set16DigitalOutputsOff", 17, 3, 0);
  EXPECT_EQ(ulQVIO_Write(h, 1), 0x5100000u);
  EXPECT_EQ(takeError().text, "Function Number: 4, Error code: 17, Error Level: 3");
}

TEST_F(QVIOTest, AddiDataOpeningAnswers) {
  TVendor sim(vendor(IOCARDS_ADDIDATA_FILE, "libAddiData.so"));
  auto results = sim.fn<void (*)(int32_t, int32_t)>("AddiDataSim_SetOpenResults");
  const struct {
    int32_t open, current;
    uint32_t code;
    const char* text;
  } cases[] = {{-111, 0, 0, ""},
               {-111, 5, 0x9000000, "get addidata driver handle: 5"},
               {-3, 0, 0x9000000, "open addidata driver: -3"}};
  for (const auto& c : cases) {
    results(c.open, c.current);
    void* h = nullptr;
    EXPECT_EQ(ulQVIO_CreateHandle(&h, "apcie1532"), c.code) << c.open << " " << c.current;
    if (h) {
      EXPECT_EQ(ulQVIO_Write(h, 0x00F0), 0u);  // the driver handle asked for is the one used
      EXPECT_EQ(sim.fn<uint32_t (*)()>("AddiDataSim_Outputs")(), 0x00F0u);
      EXPECT_EQ(ulQVIO_DeleteHandle(&h), 0u);
    } else {
      EXPECT_EQ(takeError().text, c.text);
    }
  }
  // Output memory refused: the opening fails with the driver's words, nothing stays open.
  results(0, 0);
  auto failNext = sim.fn<void (*)(const char*, int32_t, int32_t, int32_t)>("AddiDataSim_FailNext");
  failNext("b_ADDIDATA_SetDigitalOutputMemoryOn", 9, 1, 1);
  void* h = nullptr;
  EXPECT_EQ(attempt(h, "apcie1532"), 0x5100000u);
  const TFailure memory = takeError();
  EXPECT_EQ(memory.text, "Function: b_ADDIDATA_SetDigitalOutputMemoryOn, Error: simulated failure 9, Error Level: 1");
  EXPECT_NE(memory.message.find("failed opening io-hardware"), std::string::npos) << memory.message;
  EXPECT_EQ(h, nullptr);
  EXPECT_EQ(sim.fn<int32_t (*)()>("AddiDataSim_IsOpen")(), 0);
  failNext("b_ADDIDATA_SetDigitalOutputMemoryOn", 0, 0, 1);
  EXPECT_EQ(attempt(h, "apcie1532"), 0x5100000u);
  EXPECT_EQ(takeError().text, "Unknown ADDIDATA error !");
}

// "cp383" device files: the state is the first four bytes of each, little-endian.
class QVIOCp383Test : public QVIOTest {
 protected:
  void SetUp() override {
    for (const char* name : {"iocdin001", "iocdou001", "iocdou002"}) {
      const fs::path file = qvtest::testDir() / name;
      std::ofstream(file, std::ios::binary).write("\0\0\0\0", 4);
      qvreg::vWriteString(qvreg::THive::LocalMachine, kKey, name, file.string());
    }
  }
  static std::string bytes(const char* name) {
    std::ifstream in(qvtest::testDir() / name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  static void setInput(const std::string& bytes) {
    std::ofstream(qvtest::testDir() / "iocdin001", std::ios::binary | std::ios::trunc) << bytes;
  }
};

TEST_F(QVIOCp383Test, ReadsTheInputWordAndWritesOneByteToEachOutput) {
  void* h = create("cp383");
  setInput(std::string("\x78\x56\x34\x12", 4));
  EXPECT_EQ(read(h), 0x12345678u);
  setInput(std::string("\x01\x00\x00\x80", 4));
  EXPECT_EQ(read(h), 0x80000001u);  // read afresh each time
  EXPECT_EQ(ulQVIO_Write(h, 0x12ABCD), 0u) << takeError().message;
  EXPECT_EQ(bytes("iocdou001"), std::string("\xCD\x00\x00\x00", 4));
  EXPECT_EQ(bytes("iocdou002"), std::string("\xAB\x00\x00\x00", 4));
}

TEST_F(QVIOCp383Test, MissingFilesAndShortReadsFail) {
  void* h = create("cp383");
  setInput("\x01\x02");
  uint32_t bits = 7;
  EXPECT_EQ(ulQVIO_Read(h, &bits), 0x9000000u);
  EXPECT_EQ(takeError().text, "read oc-io");
  EXPECT_EQ(bits, 7u);

  // Files are never created: one missing fails the whole opening.
  fs::remove(qvtest::testDir() / "iocdou002");
  void* other = nullptr;
  EXPECT_EQ(attempt(other, "cp383"), 0x9000000u);
  EXPECT_EQ(takeError().text, "init cp383 device");
  EXPECT_FALSE(fs::exists(qvtest::testDir() / "iocdou002"));
}

}  // namespace
