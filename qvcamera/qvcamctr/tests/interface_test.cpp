/*
 * Tests physical and logical register interfaces against a simulated register bank, without a real
 * camera. The tests write description files to the test folder, load them through
 * ulReadRegisterDescription, then compare the register values with the bank's words and its log of
 * writes. Physical registers live in one static list shared by the process, so the tests clear it
 * before and after. Calls that are expected to fail leave an error registered, which the tests
 * delete before going on.
 */
#include <gtest/gtest.h>

#include <bit>
#include <filesystem>
#include <memory>
#include <string>

#include "CQVCameraRegisterInterface.h"
#include "RegisterBank.h"

using namespace qvcamtest;

namespace {

// Four physical registers: two fields of the word at 0x10, a read-only word and a float
// that is left out of behaviour files.
const std::string kPhysicalDx4 =
    "[global]\r\nName=DX4 physical\r\nCameraRevision=Rev.3\r\nRegisters=4\r\nRegisterProperty=serial\r\n"
    "[Register0]\r\nName=LOW\r\nAddress=0x10\r\nType=UL\r\nAccess=READ_WRITE\r\nDefault=0x12\r\nMax=255\r\nMap=0x00FF\r\n"
    "[Register1]\r\nName=HIGH\r\nAddress=0x10\r\nType=UL\r\nAccess=READ_WRITE\r\nDefault=0x34\r\nMax=255\r\n"
    "Map=0xFF00\r\n"
    "[Register2]\r\nName=STATUS\r\nAddress=0x20\r\nType=UL\r\nAccess=READ\r\nDefault=1\r\nMax=255\r\n"
    "[Register3]\r\nName=TEMP\r\nAddress=0x30\r\nType=D\r\nAccess=READ_WRITE\r\nDefault=21.5\r\nMin=-40\r\n"
    "Max=80\r\nConfig=0\r\n";

// Loads the four registers for a test. The member order matters: reset is built before phys and
// destroyed after it, so the shared list is empty when phys starts and is cleared once phys is
// gone. A null bank leaves the interface without a camera handle.
struct TPhysical {
  TPhysicalRegistersReset reset;
  CQVCameraRegisterInterfacePhys phys;
  explicit TPhysical(TRegisterBank* bank) {
    if (bank) phys.vSetCameraHandle(bank->instance());
    const std::u16string file = w(writeFile("phys.ini", kPhysicalDx4));
    EXPECT_EQ(phys.ulReadRegisterDescription(file.c_str()), 0u) << errorText();
  }
  CQVCameraRegisterBasic& reg(uint32_t i) { return *phys.pGetRegister(i); }
};

}  // namespace

TEST(RegisterInterface, APhysicalDescriptionFillsTheSharedList) {
  TPhysical p(nullptr);
  EXPECT_EQ(p.phys.ulSize(), 4u);
  EXPECT_EQ(CQVCameraRegisterInterfaceBasic::pCameraRegisterVectorPhys.size(), 4u);
  EXPECT_EQ(a(p.phys.GetName()), "DX4 physical");
  EXPECT_EQ(a(p.phys.GetCameraRevision()), "Rev.3");
  // The description has no hardware revision, so this is the default text.
  EXPECT_EQ(a(p.phys.GetHardRevision()), "Rev.0");
  EXPECT_EQ(a(p.phys.GetRegisterProperty()), "serial");
  EXPECT_EQ(p.phys.pGetRegister(4), nullptr);
  for (uint32_t i = 0; i < 4; ++i) EXPECT_TRUE(p.reg(i).bGetPhysical());

  // Without a camera nothing is read or written and the description values stay.
  EXPECT_EQ(p.phys.ulInitAllRegister(0), 0u);
  EXPECT_EQ(p.phys.ulInitAllRegister(1), 0u);
  // 77 is a marker: the call reports success yet leaves the output alone when there is no camera.
  uint32_t word = 77;
  EXPECT_EQ(p.phys.ulReceiveRegister(0x10u, &word), 0u);
  EXPECT_EQ(word, 77u);
  EXPECT_EQ(p.reg(0).ulGetULong(), 0x12u);
  EXPECT_EQ(p.reg(3).dGetDouble(), 21.5);

  const std::u16string missing = w((qvtest::testDir() / "none.ini").string());
  CQVCameraRegisterInterfacePhys other;
  EXPECT_EQ(other.ulReadRegisterDescription(missing.c_str()), 0x3100000u);
  vError_Delete();
}

TEST(RegisterInterface, InitialisingReadsOrWritesEveryPhysicalRegister) {
  TRegisterBank bank;
  TPhysical p(&bank);
  // LOW has mask 0x00FF and takes 0xCD from 0xABCD; HIGH has 0xFF00 and takes 0xAB, shifted down
  // by eight bits. The word at 0x30 holds the bits of a float, so it must be cast and not
  // converted.
  bank.words = {{0x10, 0xABCD}, {0x20, 5}, {0x30, std::bit_cast<uint32_t>(-2.5f)}};
  ASSERT_EQ(p.phys.ulInitAllRegister(0), 0u) << errorText();
  EXPECT_EQ(p.reg(0).ulGetULong(), 0xCDu);
  EXPECT_EQ(p.reg(1).ulGetULong(), 0xABu);
  EXPECT_EQ(p.reg(2).ulGetULong(), 5u);
  EXPECT_EQ(p.reg(3).dGetDouble(), -2.5);
  EXPECT_TRUE(bank.writes.empty());

  // Defaults: the two fields are merged into the word they share; the read-only register
  // is not written; the float goes out as its single-precision bits.
  bank.writes.clear();
  ASSERT_EQ(p.phys.ulInitAllRegister(1), 0u);
  // Taken in list order, LOW=0x12 turns 0xABCD into 0xAB12, then HIGH=0x34 turns that into 0x3412.
  // Each field costs its own write, so with TEMP there are three.
  EXPECT_EQ(bank.words[0x10], 0x3412u);
  EXPECT_EQ(bank.words[0x20], 5u);
  EXPECT_EQ(bank.words[0x30], std::bit_cast<uint32_t>(21.5f));
  EXPECT_EQ(bank.writes.size(), 3u);

  // A failing read ends the reading with the camera's error.
  bank.failing.insert(0x20);
  EXPECT_NE(p.phys.ulInitAllRegister(0), 0u);
  vError_Delete();
}

TEST(RegisterInterface, BehaviourFilesKeepConfigRegistersAndSendOnlyReadWriteOnes) {
  TRegisterBank bank;
  TPhysical p(&bank);
  const auto file = qvtest::testDir() / "behaviour.ini";
  const std::u16string name = w(file.string());
  ASSERT_EQ(p.phys.ulWriteRegisterBehaviorFile(name.c_str()), 0u) << errorText();
  const std::string text = readFile(file);
  EXPECT_NE(text.find("[Header]\r\nLastChange="), std::string::npos) << text;
  EXPECT_NE(text.find("[Physical Register]\r\nLOW=0x00000012\r\nHIGH=0x00000034\r\nSTATUS=0x00000001\r\n"),
            std::string::npos)
      << text;
  EXPECT_EQ(text.find("TEMP"), std::string::npos);  // not a config register

  writeFile("behaviour.ini", "[Physical Register]\r\nLOW=0x56\r\nHIGH=0x78\r\nSTATUS=9\r\n");
  bank.words[0x10] = 0xFFFF;
  // The queued word is served before bank.words, so LOW is merged into 0xFF00 and gives 0xFF56;
  // that write replaces 0xFFFF in the bank, and HIGH is then merged into 0xFF56, giving 0x7856.
  bank.answers[0x10] = {0xFF00};  // what the camera holds when LOW is merged
  ASSERT_EQ(p.phys.ulReadRegisterBehaviorFile(name.c_str()), 0u) << errorText();
  EXPECT_EQ(p.reg(0).ulGetULong(), 0x56u);
  EXPECT_EQ(p.reg(1).ulGetULong(), 0x78u);
  ASSERT_GE(bank.writes.size(), 2u);
  EXPECT_EQ(bank.writes[0], std::make_pair(0x10u, 0xFF56u));
  EXPECT_EQ(bank.writes[1], std::make_pair(0x10u, 0x7856u));
  for (const auto& write : bank.writes) EXPECT_NE(write.first, 0x20u);  // read-only: never sent

  const std::u16string missing = w((qvtest::testDir() / "none.ini").string());
  EXPECT_NE(p.phys.ulReadRegisterBehaviorFile(missing.c_str()), 0u);
  vError_Delete();
}

TEST(RegisterInterface, TheProtocolLogsEverySuccessfulWriteInTheReportFolder) {
  TRegisterBank bank;
  TPhysical p(&bank);
  const auto protocol = qvtest::reportDir() / "qvcam_prot.txt";
  // Logging is off until vSetProtokoll(true), so this write must not create the file.
  EXPECT_EQ(p.phys.ulSendRegister(26u, 255u), 0u);
  EXPECT_FALSE(std::filesystem::exists(protocol));

  p.phys.vSetProtokoll(true);
  EXPECT_EQ(p.phys.ulSendRegister(26u, 255u), 0u);
  uint32_t word = 0;
  EXPECT_EQ(p.phys.ulReceiveRegister(26u, &word), 0u);  // reads are not logged
  bank.failing.insert(5);
  EXPECT_NE(p.phys.ulSendRegister(5u, 1u), 0u);  // nor failed writes
  vError_Delete();
  EXPECT_EQ(p.phys.ulSendRegister(0x100u, 4096u), 0u);
  // Address 26 is 0x1a and value 255 is 0xff: each line has the address in hex, then the value in
  // hex and in decimal. The write made before logging was on, the read and the failed write at
  // address 5 add no line.
  EXPECT_EQ(readFile(protocol), "0x1a: 0xff  255 \n0x100: 0x1000  4096 \n");
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::current_path() / "qvcam_prot.txt"));
}

// A link put at the protocol's name is not followed: the register is written, the file the
// link leads to keeps its bytes.
TEST(RegisterInterface, TheProtocolIsNeverWrittenThroughALink) {
  TRegisterBank bank;
  TPhysical p(&bank);
  const auto other = qvtest::testDir() / "other.txt";
  // The link is made before its target exists; writeFile then creates the target with known bytes.
  // A log that followed the link would change them.
  std::filesystem::create_symlink(other, qvtest::reportDir() / "qvcam_prot.txt");
  writeFile("other.txt", "other");
  p.phys.vSetProtokoll(true);
  EXPECT_EQ(p.phys.ulSendRegister(26u, 255u), 0u);
  EXPECT_EQ(readFile(other), "other");
}

TEST(RegisterInterface, LogicalRegistersTakeTheirKindFromTheirName) {
  TPhysical p(nullptr);
  const std::string file = writeFile(
      "log.ini",
      "[global]\r\nName=logical\r\nRegisters=4\r\n"
      "[Register0]\r\nName=Integration_Mode\r\nType=UL\r\n[Register1]\r\nName=Pulse_Duration\r\nType=UL\r\n"
      "StartReg=LOW\r\nEndReg=HIGH\r\n[Register2]\r\nName=Pulse_Start\r\nType=UL\r\n[Register3]\r\nName=Exposure\r\n");
  CQVCameraRegisterInterfaceLog log(&p.phys);
  const std::u16string name = w(file);
  ASSERT_EQ(log.ulReadRegisterDescription(name.c_str()), 0u) << errorText();
  ASSERT_EQ(log.ulSize(), 4u);
  EXPECT_NE(dynamic_cast<CQVCameraRegisterIntegrationMode*>(log.pGetRegister(0)), nullptr);
  EXPECT_NE(dynamic_cast<CQVCameraRegisterPulse*>(log.pGetRegister(1)), nullptr);
  // Pulse_Start counts as a pulse even without StartReg and EndReg: the name alone decides, and a
  // name without special meaning gives the standard kind.
  EXPECT_NE(dynamic_cast<CQVCameraRegisterPulse*>(log.pGetRegister(2)), nullptr);
  EXPECT_NE(dynamic_cast<CQVCameraRegisterStd*>(log.pGetRegister(3)), nullptr);
  EXPECT_FALSE(log.pGetRegister(3)->bGetPhysical());

  // Derived from the physical registers (HIGH 0x34 − LOW 0x12).
  EXPECT_EQ(log.ulInitAllRegister(0), 0u);
  EXPECT_EQ(log.pGetRegister(1)->ulGetULong(), 0x22u);

  // Copies share the registers: the copy stays usable after the original is gone.
  auto original = std::make_unique<CQVCameraRegisterInterfaceLog>(log);
  CQVCameraRegisterInterfaceLog copy(*original);
  original.reset();
  // The same address proves sharing; equal values alone would also fit a deep copy.
  EXPECT_EQ(copy.pGetRegister(1), log.pGetRegister(1));
  EXPECT_EQ(a(copy.pGetRegister(3)->GetRegisterName()), "Exposure");
  EXPECT_EQ(copy.pGetParent(), &p.phys);
}

TEST(RegisterInterface, ABrokenDescriptionIsRefusedWithoutMakingRegisters) {
  TPhysicalRegistersReset reset;
  struct Case {
    const char* text;
    uint32_t code;
    uint32_t registersLeft;
  };
  // The first case is refused by its count before a register is made. The second gives Register1
  // both Bits and Map, which exclude each other, and by then both registers are already in the
  // list, hence 2 left.
  const Case cases[] = {
      {"[global]\r\nRegisters=4000000000\r\n", 0x5100000, 0},
      {"[global]\r\nRegisters=2\r\n[Register0]\r\nType=UL\r\n[Register1]\r\nType=UL\r\nBits=A1;\r\nMap=1\r\n",
       0x5100000, 2},
  };
  for (const Case& c : cases) {
    // The list is static and would carry one case's registers into the next.
    CQVCameraRegisterInterfaceBasic::pCameraRegisterVectorPhys.clear();
    CQVCameraRegisterInterfacePhys phys;
    const std::u16string file = w(writeFile("broken.ini", c.text));
    EXPECT_EQ(phys.ulReadRegisterDescription(file.c_str()), c.code) << c.text;
    EXPECT_EQ(phys.ulSize(), c.registersLeft);
    vError_Delete();
  }
}
