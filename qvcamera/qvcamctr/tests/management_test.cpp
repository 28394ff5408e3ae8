/*
 * Drives CQVRegisterManagement from description files to camera words and back. The tests write a
 * physical and a logical description plus a list naming both, load them with ulInit, access
 * registers by name and check the words and writes that reach a simulated bank. Saved map files
 * are loaded again and compared, and bad files must give their error code and the number of
 * interfaces left. The fixture supplies an empty process-wide register list and a bank for each
 * test; objects within one test still share both.
 */
#include <gtest/gtest.h>

#include <bit>
#include <memory>
#include <string>

#include "CQVRegisterManagement.h"
#include "RegisterBank.h"

using namespace qvcamtest;

namespace {

// LOW and FIELD share the word at 0x10 with one nibble each, FLAGS names two bits of its word, and
// TEMP is a float. GAIN has a minimum of 1, so a camera word of 0 reads as 1.
const std::string kPhysicalRev2 =
    "[global]\r\nName=physical\r\nCameraRevision=Rev.2\r\nRegisters=7\r\n"
    "[Register0]\r\nName=LOW\r\nAddress=0x10\r\nType=UL\r\nAccess=READ_WRITE\r\nMax=15\r\nMap=0x0F\r\n"
    "[Register1]\r\nName=FIELD\r\nAddress=0x10\r\nType=UL\r\nAccess=READ_WRITE\r\nMax=15\r\nMap=0xF0\r\n"
    "[Register2]\r\nName=GAIN\r\nAddress=0x20\r\nType=UL\r\nAccess=READ_WRITE\r\nDefault=4\r\nMin=1\r\nMax=16\r\n"
    "[Register3]\r\nName=P_START\r\nAddress=0x40\r\nType=UL\r\nAccess=READ_WRITE\r\n"
    "[Register4]\r\nName=P_END\r\nAddress=0x44\r\nType=UL\r\nAccess=READ_WRITE\r\n"
    "[Register5]\r\nName=TEMP\r\nAddress=0x30\r\nType=D\r\nAccess=READ_WRITE\r\nDefault=21.5\r\nMin=-40\r\nMax=80\r\n"
    "[Register6]\r\nName=FLAGS\r\nAddress=0x50\r\nType=UL\r\nAccess=READ_WRITE\r\nBits=RUN;TRIG;\r\n";

// GAIN is repeated here with the value 77, so a test can tell whether the physical or the logical
// one was reached.
const std::string kLogical =
    "[global]\r\nName=logical\r\nRegisters=3\r\n"
    "[Register0]\r\nName=Pulse_Start\r\nType=UL\r\nStartReg=P_START\r\nEndReg=P_END\r\n"
    "[Register1]\r\nName=Pulse_Duration\r\nType=UL\r\nStartReg=P_START\r\nEndReg=P_END\r\n"
    "[Register2]\r\nName=GAIN\r\nType=UL\r\nCurrent=77\r\n";

// Files counts the physical description too: 2 means PhyRegisters and LogRegisters0. With Files=1
// a LogRegisters0 entry is ignored, even if its file is missing, as the one.rfl case below shows.
const std::string kList =
    "[CAM_REGFILELIST]\r\nFiles=2\r\nPhyRegisters=desc/phys.ini\r\nLogRegisters0=desc/log.ini\r\n";

// The description files beside a register file list; returns the list's name.
std::u16string writeDescriptions() {
  writeFile("desc/phys.ini", kPhysicalRev2);
  writeFile("desc/log.ini", kLogical);
  return w(writeFile("camera.rfl", kList));
}

std::u16string path(const std::string& relative) { return w((qvtest::testDir() / relative).string()); }

// Looks a register up in one interface without asking the camera, so a test sees the value the
// library holds. Null when there is no such interface or name; the register still belongs to the
// interface.
CQVCameraRegisterBasic* find(const CQVRegisterManagement& m, uint32_t iface, const std::u16string& name) {
  CQVCameraRegisterInterfaceBasic* i = m.pGetInterface(iface);
  for (uint32_t k = 0; i && k < i->ulSize(); ++k)
    if (name == i->pGetRegister(k)->GetRegisterName()) return i->pGetRegister(k);
  return nullptr;
}

// Starting from 0xDEAD makes a read that reports success without storing a value visible in the
// comparison.
uint32_t readByName(CQVRegisterManagement& m, const char16_t* name) {
  uint32_t v = 0xDEAD;
  EXPECT_EQ(m.ulReadRegister(name, &v), 0u) << errorText();
  return v;
}

// Removes the first LastChange line, its line end included, because two saves at different times
// differ there although the description is the same.
std::string withoutLastChange(std::string text) {
  const size_t at = text.find("LastChange=");
  if (at != std::string::npos) text.erase(at, text.find("\r\n", at) + 2 - at);
  return text;
}

// Members are destroyed in reverse order: the bank unregisters its driver first, then the register
// list is cleared.
struct Fixture : ::testing::Test {
  TPhysicalRegistersReset reset;
  TRegisterBank bank;
};
using RegisterManagement = Fixture;

}  // namespace

TEST_F(RegisterManagement, DescriptionListsAndMapFilesLoadAndServeRegistersByName) {
  const std::u16string list = writeDescriptions();
  bank.words = {{0x10, 0x5A}, {0x20, 7}, {0x40, 10}, {0x44, 40}, {0x30, std::bit_cast<uint32_t>(3.5f)}};

  CQVRegisterManagement fromList(bank.instance());
  ASSERT_EQ(fromList.ulInit(list.c_str(), 0), 0u) << errorText();
  ASSERT_EQ(fromList.ulInterfaceCount(), 2u);
  EXPECT_TRUE(fromList.pGetInterface(0)->bGetPhysical());
  EXPECT_EQ(fromList.pGetInterface(1)->pGetParent(), fromList.pGetInterface(0));
  EXPECT_EQ(readByName(fromList, u"FIELD"), 5u);
  EXPECT_EQ(readByName(fromList, u"Pulse_Duration"), 30u);  // derived from P_START and P_END
  const std::u16string map = path("saved.rdf");
  ASSERT_EQ(fromList.ulWriteRegisterMapFile(map.c_str()), 0u) << errorText();

  struct Case {
    std::u16string file;
    uint32_t interfaces;
  };
  // The map comes from the save above, so that call must succeed first; it carries both
  // interfaces, as the list does.
  const Case cases[] = {{path("desc/phys.ini"), 1}, {list, 2}, {map, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(a(c.file.c_str()));
    CQVRegisterManagement regs(bank.instance());
    ASSERT_EQ(regs.ulInit(c.file.c_str(), 0), 0u) << errorText();
    EXPECT_EQ(regs.ulInterfaceCount(), c.interfaces);
    EXPECT_EQ(regs.pGetInterface(0)->ulSize(), 7u);
    EXPECT_EQ(readByName(regs, u"GAIN"), 7u);
    EXPECT_EQ(regs.ulWriteRegister(u"GAIN", 9), 0u);
    EXPECT_EQ(bank.words[0x20], 9u);
    // Values cross this interface as 32-bit words: a float register gives the bits of 3.5f, not
    // the number 3.
    EXPECT_EQ(readByName(regs, u"TEMP"), std::bit_cast<uint32_t>(3.5f));
    // The bank is shared by the cases; without this the next one would read 9 instead of 7.
    bank.words[0x20] = 7;
  }
}

TEST_F(RegisterManagement, ASavedMapFileLoadsAgainAndSavesTheSameDescription) {
  const std::u16string list = writeDescriptions();
  bank.words = {{0x10, 0x21}, {0x20, 12}, {0x40, 10}, {0x44, 40}};
  CQVRegisterManagement first(bank.instance());
  ASSERT_EQ(first.ulInit(list.c_str(), 0), 0u) << errorText();
  const std::u16string map1 = path("first.rdf"), map2 = path("second.rdf");
  ASSERT_EQ(first.ulWriteRegisterMapFile(map1.c_str()), 0u) << errorText();
  const std::string text = readFile(qvtest::testDir() / "first.rdf");
  const std::string dashes59(59, '-');
  // Searching backwards from position 0 can only match at the very start, so this checks how the
  // file begins.
  EXPECT_EQ(text.rfind("[Header]\r\nCount=2\r\nLastChange=", 0), 0u) << text;
  EXPECT_NE(text.find("\r\n##=" + dashes59 + "\r\n"), std::string::npos);
  EXPECT_NE(text.find("[Interface_0]\r\nName=physical\r\nRegisters=7\r\nCameraRevision=Rev.2\r\nHardRevision=Rev.0\r\n"),
            std::string::npos);
  // Current is the 12 read from the camera, not the default 4. The description has no caption, so
  // the name is saved in its place.
  EXPECT_NE(text.find("[Interface_0_2]\r\nName=GAIN\r\nGroup=\r\nCaption=GAIN\r\nAddress=0x00000020\r\n"
                      "Access=READ_WRITE\r\nDefault=4\r\nCurrent=12\r\nMax=16\r\nMin=1\r\nType=UL\r\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("[Interface_1]\r\n##=" + dashes59 + "\r\nName=logical\r\nRegisters=3\r\n\r\n[Interface_1_0]"),
            std::string::npos);
  EXPECT_NE(text.find("StartReg=P_START\r\nEndReg=P_END\r\n"), std::string::npos);

  CQVRegisterManagement second(bank.instance());
  ASSERT_EQ(second.ulInit(map1.c_str(), 0), 0u) << errorText();
  ASSERT_EQ(second.ulWriteRegisterMapFile(map2.c_str()), 0u);
  EXPECT_EQ(withoutLastChange(readFile(qvtest::testDir() / "second.rdf")), withoutLastChange(text));

  // A map file that cannot be written leaves nothing behind.
  EXPECT_NE(first.ulWriteRegisterMapFile(path("no/such/folder/x.rdf").c_str()), 0u);
  vError_Delete();
  EXPECT_FALSE(std::filesystem::exists(qvtest::testDir() / "no"));

  // Nothing loaded: a header that says so.
  CQVRegisterManagement empty(bank.instance());
  // No camera.txt is written in this test, so the missing file is reported before the extension
  // counts. Where the file exists, the same name gives 0.
  ASSERT_EQ(empty.ulInit(path("camera.txt").c_str(), 0), 0x3100000u);
  vError_Delete();
  ASSERT_EQ(empty.ulWriteRegisterMapFile(map2.c_str()), 0u);
  EXPECT_EQ(withoutLastChange(readFile(qvtest::testDir() / "second.rdf")),
            "[Header]\r\nCount=0\r\n##=" + dashes59 + "\r\n\r\n");
}

TEST_F(RegisterManagement, FieldAndBitRegistersAreMergedIntoTheirWordAndFollowTheReadBack) {
  writeDescriptions();
  CQVRegisterManagement regs(bank.instance());
  ASSERT_EQ(regs.ulInit(path("desc/phys.ini").c_str(), 0), 0u) << errorText();

  // Set after ulInit, whose reads would use them up. Writing 3 to FIELD turns 0x5A into 0x3A; the
  // read-back 0x4B then gives FIELD 4 and LOW 0xB, so the library follows the camera and not the
  // value it sent.
  bank.answers[0x10] = {0x5A, 0x4B};  // the word before the write, then the read-back
  ASSERT_EQ(regs.ulWriteRegister(u"FIELD", 3), 0u);
  EXPECT_EQ(bank.writes.back(), std::make_pair(0x10u, 0x3Au));
  EXPECT_EQ(find(regs, 0, u"FIELD")->ulGetULong(), 4u);  // what the camera answered
  EXPECT_EQ(find(regs, 0, u"LOW")->ulGetULong(), 0xBu);  // the other field of the word follows

  bank.words[0x50] = 0xF0;
  ASSERT_EQ(regs.ulWriteRegister(u"FLAGS", 2), 0u);
  EXPECT_EQ(bank.words[0x50], 0xF2u);  // unnamed bits kept, TRIG set, RUN cleared

  ASSERT_EQ(regs.ulWriteRegister(u"GAIN", 100), 0u);
  EXPECT_EQ(bank.words[0x20], 16u);  // clamped to Max before it is written

  // A float register goes out as the single-precision bits of its double value.
  ASSERT_EQ(regs.ulWriteRegister(u"TEMP", 5), 0u);
  EXPECT_EQ(bank.words[0x30], std::bit_cast<uint32_t>(0.0f));
  bank.words[0x30] = std::bit_cast<uint32_t>(-12.25f);
  EXPECT_EQ(readByName(regs, u"TEMP"), std::bit_cast<uint32_t>(-12.25f));
  EXPECT_EQ(find(regs, 0, u"TEMP")->dGetDouble(), -12.25);
}

TEST_F(RegisterManagement, LogicalRegistersAreWrittenThroughTheirPhysicalRegisters) {
  const std::u16string list = writeDescriptions();
  bank.words = {{0x40, 10}, {0x44, 40}};
  CQVRegisterManagement regs(bank.instance());
  ASSERT_EQ(regs.ulInit(list.c_str(), 0), 0u) << errorText();

  // Moving the start keeps the length: start 10 and end 40 become 100 and 130.
  ASSERT_EQ(regs.ulWriteRegister(u"Pulse_Start", 100), 0u);
  EXPECT_EQ(bank.words[0x40], 100u);
  EXPECT_EQ(bank.words[0x44], 130u);
  // Changing the duration moves only the end: 100 + 5 = 105.
  ASSERT_EQ(regs.ulWriteRegister(u"Pulse_Duration", 5), 0u);
  EXPECT_EQ(bank.words[0x44], 105u);
  EXPECT_EQ(readByName(regs, u"Pulse_Start"), 100u);

  // GAIN is physical and logical: the physical one is found first and only it is written.
  ASSERT_EQ(regs.ulWriteRegister(u"GAIN", 9), 0u);
  EXPECT_EQ(bank.words[0x20], 9u);
  EXPECT_EQ(find(regs, 1, u"GAIN")->ulGetULong(), 77u);

  // An unknown register is named in the details of the message.
  EXPECT_EQ(regs.ulWriteRegister(u"NOPE", 1), 0x5100000u);
  EXPECT_EQ(errorText().substr(0, errorText().find('\n')), "register not found");
  EXPECT_NE(errorText().find("register 'NOPE'"), std::string::npos) << errorText();
  uint32_t v = 0;
  EXPECT_EQ(regs.ulReadRegister(u"NOPE_TOO", &v), 0x5100000u);
  EXPECT_NE(errorText().find("register 'NOPE_TOO'"), std::string::npos) << errorText();
  EXPECT_EQ(regs.ulReadRegister(u"GAIN", nullptr), 0x7500000u);
  vError_Delete();
}

TEST_F(RegisterManagement, BadDescriptionsGiveTheirCodesAndLoadNothingFurther) {
  writeDescriptions();
  writeFile("upper.INI", kPhysicalRev2);
  writeFile("camera.txt", kPhysicalRev2);
  writeFile("zero.rfl", "[CAM_REGFILELIST]\r\nFiles=0\r\nPhyRegisters=desc/phys.ini\r\n");
  writeFile("one.rfl", "[CAM_REGFILELIST]\r\nFiles=1\r\nPhyRegisters=desc/phys.ini\r\nLogRegisters0=none.ini\r\n");
  writeFile("nophys.rfl", "[CAM_REGFILELIST]\r\nFiles=1\r\nPhyRegisters=desc/none.ini\r\n");
  writeFile("nolog.rfl",
            "[CAM_REGFILELIST]\r\nFiles=3\r\nPhyRegisters=desc/phys.ini\r\nLogRegisters0=desc/log.ini\r\n"
            "LogRegisters1=desc/gone.ini\r\n");
  writeFile("bitsmap.ini", "[global]\r\nRegisters=1\r\n[Register0]\r\nType=UL\r\nBits=A1;\r\nMap=1\r\n");
  writeFile("empty.rdf", "[Header]\r\nCount=0\r\n");
  writeFile("huge.rdf", "[Header]\r\nCount=100000000\r\n");
  // Every count alone fits these files; together they would build 420 registers from 21
  // sections, or read one description twice (a 2.9 KB map took 25 s and 720 MB).
  std::string square = "[Header]\r\nCount=20\r\n";
  // Twenty interfaces of 21 registers need 420 register sections, but the file has the header and
  // 20 interface sections, 21 in all. Counts of 20 and 21 would each pass a check against 21.
  for (int k = 0; k < 20; ++k) square += "[Interface_" + std::to_string(k) + "]\r\nRegisters=21\r\n";
  writeFile("square.rdf", square);
  // The two logical entries differ as text but lead to the same file, so comparing the names as
  // written would miss it.
  writeFile("twice.rfl",
            "[CAM_REGFILELIST]\r\nFiles=3\r\nPhyRegisters=desc/phys.ini\r\nLogRegisters0=desc/log.ini\r\n"
            "LogRegisters1=desc/../desc/log.ini\r\n");
  struct Case {
    const char* file;
    uint32_t code;
    uint32_t interfaces;
    const char* text;
  };
  // A failure after the physical description keeps what was loaded: nolog.rfl and twice.rfl end
  // with 2 interfaces, the physical one and the first logical one. bitsmap.ini appears twice to
  // look for two parts of one message, the step that failed and its cause.
  const Case cases[] = {
      {"missing.ini", 0x3100000, 0, "describtion file dos'nt exist"},
      {"upper.INI", 0, 0, ""},
      {"camera.txt", 0, 0, ""},
      {"zero.rfl", 0x5100000, 0, "no valid regfile count"},
      {"one.rfl", 0, 1, ""},
      {"nophys.rfl", 0x3100000, 0, "physical describtion dos'nt exist"},
      {"nolog.rfl", 0x3100000, 2, "desc/gone.ini dosnt exist !!"},
      {"bitsmap.ini", 0x3100000, 0, "read register description"},
      {"bitsmap.ini", 0x3100000, 0, "Register0: no bit and mapping possible"},  // the cause is kept
      {"empty.rdf", 0, 0, ""},
      {"huge.rdf", 0x5100000, 0, ""},
      {"square.rdf", 0x5100000, 0, "square.rdf: 420 registers in 20 interfaces but only 21 sections"},
      {"twice.rfl", 0x5100000, 2, "desc/../desc/log.ini is listed twice"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    CQVRegisterManagement regs(bank.instance());
    // A good description is loaded first, so the interface count afterwards also proves that the
    // second ulInit dropped the old one, even where it loads nothing and returns 0.
    ASSERT_EQ(regs.ulInit(w((qvtest::testDir() / "camera.rfl").string()).c_str(), 0), 0u);
    EXPECT_EQ(regs.ulInit(path(c.file).c_str(), 0), c.code);
    EXPECT_EQ(regs.ulInterfaceCount(), c.interfaces);
    if (c.code) {
      EXPECT_NE(errorText().find(c.text), std::string::npos) << errorText();
    }
    vError_Delete();
  }

  // A missing description is named in the details of the message.
  for (const char* file : {"missing.ini", "nophys.rfl"}) {
    CQVRegisterManagement regs(bank.instance());
    regs.ulInit(path(file).c_str(), 0);
    const std::string missing = (qvtest::testDir() / (file == std::string("missing.ini") ? "missing.ini" : "desc/none.ini")).string();
    EXPECT_NE(errorText().find("file '" + missing + "'"), std::string::npos) << errorText();
    vError_Delete();
  }

  // A camera without a driver cannot be read: initialising fails.
  QVDATAHANDLE orphan = nullptr;
  // No driver is registered for this address, so the description itself is readable but reading
  // the registers fails, and no interface is kept.
  CQVRegisterManagement regs(&orphan);
  EXPECT_EQ(regs.ulInit(path("desc/phys.ini").c_str(), 0), 0x9000000u);
  EXPECT_NE(errorText().find("init all register"), std::string::npos);
  EXPECT_EQ(regs.ulInterfaceCount(), 0u);
  vError_Delete();
}

TEST_F(RegisterManagement, CopiesShareTheirInterfacesAndOutliveEachOther) {
  const std::u16string list = writeDescriptions();
  bank.words = {{0x40, 10}, {0x44, 40}};
  auto original = std::make_unique<CQVRegisterManagement>(bank.instance());
  ASSERT_EQ(original->ulInit(list.c_str(), 0), 0u) << errorText();
  CQVRegisterManagement copy(*original);
  // Built without a camera: the assignment has to bring the handle along with the interfaces.
  CQVRegisterManagement assigned(nullptr);
  assigned = *original;
  EXPECT_EQ(copy.pGetInterface(1), original->pGetInterface(1));
  EXPECT_EQ(assigned.pGetCameraHandle(), bank.instance());
  original.reset();
  ASSERT_EQ(copy.ulWriteRegister(u"Pulse_Duration", 7), 0u);
  EXPECT_EQ(bank.words[0x44], 17u);
  EXPECT_EQ(readByName(assigned, u"Pulse_Duration"), 7u);

  // A new map in one copy replaces the physical registers for all; the other copy's
  // logical registers then find none instead of reaching freed ones.
  ASSERT_EQ(copy.ulInit(path("desc/phys.ini").c_str(), 0), 0u);
  // Pulse_Duration is still found by name in this copy, so the call returns 0 although no physical
  // register is linked to it any more. GAIN below comes from the new set, since the physical list
  // is shared by the process.
  EXPECT_EQ(assigned.ulWriteRegister(u"Pulse_Duration", 9), 0u);
  EXPECT_EQ(readByName(assigned, u"Pulse_Duration"), 0u);
  EXPECT_EQ(readByName(assigned, u"GAIN"), 1u);  // the new GAIN: word 0 clamped to Min
}
