/*
 * Checks camera registers built from short ini texts: reading the description, clamping and
 * mapping values, naming bits and values, writing a section back, and driving other registers
 * through the integration mode and pulse kinds. readRegister turns a few keys into a register, and
 * the tests compare its getters with expected numbers, mostly from tables of cases. Registers that
 * drive others first get a list of raw pointers, so the tests keep the owners of those registers
 * alive beside the list.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "CQVCameraRegisterBasic.h"
#include "RegisterBank.h"

using namespace qvcamtest;

namespace {

// Reads section "R" of the text into a register of kind T.
template <class T = CQVCameraRegisterStd>
std::unique_ptr<T> readRegister(const std::string& keys, uint32_t* result = nullptr) {
  // The section name is part of the expectations: a register without a Name key takes "R" as its
  // name and caption.
  TIniText ini("[R]\r\n" + keys);
  auto reg = std::make_unique<T>();
  const uint32_t r = reg->ulReadIni(ini.h, u"R");
  // A caller that passes result judges the code itself, so a read meant to fail does not fail the
  // test. The register comes back in either case.
  if (result)
    *result = r;
  else
    EXPECT_EQ(r, 0u) << errorText();
  return reg;
}

std::string bitName(const CQVCameraRegisterBasic& reg, uint32_t i, bool* valid = nullptr, int32_t* same = nullptr) {
  TypeBitDescription d;
  reg.vGetBitDescription(&d, i);
  if (valid) *valid = d.bValid;
  if (same) *same = d.lSameAs;
  return a(d.szName);
}

}  // namespace

TEST(CameraRegister, DescriptionSectionsOfEachTypeAreRead) {
  struct Case {
    const char* keys;
    QVRegTyp type;
    QVAccessType access;
    // value is the integer view and current the double view. A UL or L register leaves the double
    // at 0, and a D register leaves the integer at 0.
    uint32_t address, value;
    double def, min, max, current;
    const char* name;
    const char* caption;
  };
  // Without Current the default becomes the value, so GAIN reads 4; OFFS has Current=-5, whose
  // 32-bit pattern is 0xFFFFFFFB. A missing Address reads as 0xFFFFFFFF. A missing Access means
  // READ, while the unknown word "other" gives READ_WRITE.
  const Case cases[] = {
      {"Name=GAIN\r\nCaption=Gain\r\nAddress=0x1A\r\nType=UL\r\nAccess=READ_WRITE\r\nDefault=4\r\nMin=1\r\nMax=16\r\n",
       QVRegTyp::UL, QVAccessType::READ_WRITE, 0x1A, 4, 4, 1, 16, 0, "GAIN", "Gain"},
      {"Name=OFFS\r\nAddress=7\r\nType=L\r\nAccess=WRITE\r\nDefault=-3\r\nMin=-10\r\nMax=10\r\nCurrent=-5\r\n",
       QVRegTyp::L, QVAccessType::WRITE, 7, 0xFFFFFFFBu, -3, -10, 10, 0, "OFFS", "OFFS"},
      {"Name=TEMP\r\nType=D\r\nDefault=1.5\r\nMin=0\r\nMax=2.5\r\nStep=0.5\r\n", QVRegTyp::D, QVAccessType::READ,
       0xFFFFFFFFu, 0, 1.5, 0, 2.5, 1.5, "TEMP", "TEMP"},
      // No Type: no limits or values are read and the default register's type stays.
      {"Address=3\r\nDefault=9\r\nMax=99\r\nAccess=other\r\n", QVRegTyp::D, QVAccessType::READ_WRITE, 3, 0, 0, 0, 255,
       0, "R", "R"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    auto reg = readRegister(c.keys);
    EXPECT_EQ(reg->GetRegisterType(), c.type);
    EXPECT_EQ(reg->GetAccessType(), c.access);
    EXPECT_EQ(reg->ulGetRegisterAddress(), c.address);
    EXPECT_EQ(reg->ulGetULong(), c.value);
    EXPECT_EQ(reg->dGetDefault(), c.def);
    EXPECT_EQ(reg->dGetMin(), c.min);
    EXPECT_EQ(reg->dGetMax(), c.max);
    EXPECT_EQ(reg->dGetDouble(), c.current);
    EXPECT_EQ(a(reg->GetRegisterName()), c.name);
    EXPECT_EQ(a(reg->GetCaption()), c.caption);
    EXPECT_TRUE(reg->bGetconfig());
  }
  // The flag is on when the key is missing, as the cases above show; here 0 switches it off.
  EXPECT_FALSE(readRegister("Config=0\r\n")->bGetconfig());
}

TEST(CameraRegister, BitListsNameBitsUpToTheLastSemicolon) {
  struct Case {
    const char* bits;
    uint32_t named;  // valid entries
  };
  // An entry counts once its semicolon is there, so "RUN;TRIG" names bit 0 alone. Entries keep
  // their position even when they are not valid: in "A;;BUSY;" neither the one-letter entry nor
  // the empty one counts, and BUSY is still bit 2, mask 0x4.
  const Case cases[] = {{"RUN;TRIG;", 0x3}, {"RUN;TRIG", 0x1}, {"A;;BUSY;", 0x4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bits);
    auto reg = readRegister(std::string("Type=UL\r\nMax=100\r\nCurrent=7\r\nBits=") + c.bits + "\r\n");
    EXPECT_TRUE(reg->bGetBitReg());
    // The clear mask is the complement of the named bits: 0x3 gives 0xFFFFFFFC.
    EXPECT_EQ(reg->ulGetBitClearMask(), ~c.named);
    // A bit list overrides Max=100 from the text; both limits end at 0, which also means no
    // clamping.
    EXPECT_EQ(reg->dGetMax(), 0.0);
    EXPECT_EQ(reg->dGetMin(), 0.0);
    for (uint32_t i = 0; i < 32; ++i) {
      bool valid = false;
      bitName(*reg, i, &valid);
      EXPECT_EQ(valid, ((c.named >> i) & 1) != 0) << i;
    }
    EXPECT_EQ(reg->ulGetBitValue(), 7u & c.named);  // states follow the current value
  }
  EXPECT_EQ(bitName(*readRegister("Bits=A;;BUSY;\r\n"), 2), "BUSY");
  // An empty list leaves an ordinary register.
  EXPECT_FALSE(readRegister("Type=UL\r\nBits=\r\n")->bGetBitReg());
}

TEST(CameraRegister, BitsOfTheSameNameSwitchTogether) {
  auto reg = readRegister("Type=UL\r\nBits=LED;XY;LED;\r\n");
  int32_t same = 0;
  bitName(*reg, 2, nullptr, &same);
  // The second LED, bit 2, points back to the first entry of that name, bit 0.
  EXPECT_EQ(same, 0);
  reg->vSetBit(0, true);
  // Setting bit 0 takes bit 2 along: 0x1 | 0x4 = 0x5.
  EXPECT_EQ(reg->ulGetULong(), 0x5u);
  reg->vSetBit(1, true);
  reg->vSetBit(0, false);
  // With XY set the word was 0x7; clearing LED removes bits 0 and 2 and leaves 0x2.
  EXPECT_EQ(reg->ulGetULong(), 0x2u);
  reg->vSetBit(40, true);  // ignored
  EXPECT_EQ(reg->ulGetULong(), 0x2u);
}

TEST(CameraRegister, ValueListsTakeHexadecimalValuesForNamedEntries) {
  auto reg = readRegister("Type=UL\r\nMax=9\r\nValue_Names=Off;On;Bad;Short;\r\nValues=0x00;1F;zz;7;\r\n");
  struct Case {
    uint32_t i;
    const char* name;
    bool valid;
    double value;
  };
  // Values are hexadecimal with or without 0x, so 1F is 31. The unreadable zz keeps its name but
  // is not valid, while the entry with the one-digit value 7 loses its name as well.
  const Case cases[] = {{0, "Off", true, 0}, {1, "On", true, 31}, {2, "Bad", false, 0}, {3, "", false, 0}};
  for (const Case& c : cases) {
    TypeValueDescription d;
    reg->vGetValueDescription(&d, c.i);
    EXPECT_EQ(a(d.szName), c.name) << c.i;
    EXPECT_EQ(d.bValid, c.valid) << c.i;
    EXPECT_EQ(d.dValue, c.value) << c.i;
  }
  // A value list drops the Max=9 of the text, just as a bit list does.
  EXPECT_EQ(reg->dGetMax(), 0.0);
}

TEST(CameraRegister, BitsTogetherWithAMapAreRefused) {
  uint32_t r = 0;
  // Passing r keeps the helper from reporting the expected failure.
  readRegister("Type=UL\r\nBits=A1;B1;\r\nMap=0xF0\r\n", &r);
  EXPECT_EQ(r, 0x5100000u);
  EXPECT_NE(errorText().find("R: no bit and mapping possible"), std::string::npos) << errorText();
  // Clears the error provoked here, so that it does not show up in the messages of a later test.
  vError_Delete();
}

TEST(CameraRegister, SettersClampAndMapHardwareWords) {
  struct Case {
    const char* keys;
    uint32_t set;
    bool mapped;  // set as a hardware word
    uint32_t expected;
  };
  // A mapped word is masked and shifted before it is clamped: 0x234 & 0xF00 is 0x200, shifted by 8
  // gives 2, while 0xF5 in the field 0xF0 gives 15 and is then cut to 10. The L cases need a
  // signed comparison, since -4 seen as unsigned would lie far above 10.
  const Case cases[] = {
      {"Type=UL\r\nMap=0xF00\r\nMax=15\r\n", 0x234, true, 2},
      {"Type=UL\r\nMax=100\r\n", 500, false, 100},
      {"Type=UL\r\nMin=10\r\nMax=100\r\n", 3, false, 10},
      {"Type=UL\r\nMin=5\r\nMax=5\r\n", 500, false, 500},  // equal limits: no clamping
      {"Type=L\r\nMin=-10\r\nMax=10\r\n", static_cast<uint32_t>(-20), false, static_cast<uint32_t>(-10)},
      {"Type=L\r\nMin=-10\r\nMax=10\r\n", static_cast<uint32_t>(-4), false, static_cast<uint32_t>(-4)},
      // Unsigned registers compare unsigned, so the upper half of the range stays usable.
      {"Type=UL\r\nMax=4294967295\r\n", 0x90000000u, false, 0x90000000u},
      {"Type=UL\r\nMap=0xF0\r\nMax=10\r\n", 0xF5, true, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    auto reg = readRegister(c.keys);
    if (c.mapped)
      reg->vSetValueMapped(c.set);
    else
      reg->vSetValueULong(c.set);
    EXPECT_EQ(reg->ulGetULong(), c.expected);
  }
  auto d = readRegister("Type=D\r\nMin=-1\r\nMax=2.5\r\n");
  d->vSetValueDouble(7.25);
  EXPECT_EQ(d->dGetDouble(), 2.5);
  uint32_t shift = 0, mask = 0;
  readRegister("Type=UL\r\nMap=0xF00\r\n")->vGetMapping(&shift, &mask);
  // The shift is the position of the lowest set bit of the mask.
  EXPECT_EQ(shift, 8u);
  EXPECT_EQ(mask, 0xF00u);
}

TEST(CameraRegister, WritesItsSectionInTheDescriptionLayout) {
  auto reg = readRegister(
      "Name=GAIN\r\nGroup=Analog\r\nCaption=Gain\r\nAddress=26\r\nType=UL\r\nAccess=READ\r\nDefault=4\r\nMin=1\r\n"
      "Max=16\r\nCurrent=9\r\nUnit=dB\r\nValue_Names=Lo;Hi;\r\nValues=0x01;0x10;\r\nMap=0xFF00\r\n");
  TIniText out;
  ASSERT_EQ(reg->ulWriteIni(out.h, u"Interface_0_3"), 0u) << errorText();
  // The whole text is compared, so key order and line ends count. Address 26 goes out as
  // 0x0000001A, and Max and Min as 0 because the value list has reset them.
  EXPECT_EQ(out.text(),
            "[Interface_0_3]\r\nName=GAIN\r\nGroup=Analog\r\nCaption=Gain\r\nAddress=0x0000001A\r\nAccess=READ\r\n"
            "Default=4\r\nCurrent=9\r\nMax=0\r\nMin=0\r\nType=UL\r\nUnit=dB\r\nBits=\r\nValue_Names=Lo;Hi;\r\n"
            "Values=0x01;0x10;\r\nMap=0x0000FF00\r\nConfig=1\r\n##=-------------------------------\r\n\r\n");

  // Signed values go out signed, so they come back as they were.
  auto l = readRegister("Type=L\r\nDefault=-3\r\nMin=-10\r\nMax=10\r\nCurrent=-5\r\n");
  TIniText lOut;
  ASSERT_EQ(l->ulWriteIni(lOut.h, u"R"), 0u);
  // A fresh register, so the values checked below can come from the written text alone.
  CQVCameraRegisterStd back;
  ASSERT_EQ(back.ulReadIni(lOut.h, u"R"), 0u);
  EXPECT_EQ(back.ulGetULong(), static_cast<uint32_t>(-5));
  EXPECT_EQ(back.dGetMin(), -10.0);
  EXPECT_EQ(back.dGetDefault(), -3.0);
}

TEST(CameraRegister, IntegrationModeSetsTheSixShutterRegisters) {
  // Declared first and therefore destroyed last, after the registers and the list of this test.
  TPhysicalRegistersReset reset;
  const char* names[] = {"SHT_CTRL", "SHT_PHASE", "SHT_ACTIVE", "SHT_ACTIVE_TG", "SHT_ITERATIONS", "MODE1_CTRL"};
  std::vector<std::unique_ptr<CQVCameraRegisterStd>> physical;
  TCameraRegisterList list;
  for (const char* n : names) {
    // Max=0 switches clamping off, so words such as 0xE5 arrive whole.
    physical.push_back(readRegister(std::string("Name=") + n + "\r\nType=UL\r\nMax=0\r\n"));
    list.push_back(physical.back().get());
  }
  // A field register takes the value in its field and keeps the other bits of its word.
  physical[0] = readRegister("Name=SHT_CTRL\r\nType=UL\r\nMap=0x10\r\nMax=0\r\n");
  // 0x0F lies outside the field 0x10: the register's own value stays 0, but its word keeps these
  // four bits for the check at the end.
  physical[0]->vSetValueMapped(0x0F);
  // The assignment to physical[0] destroyed the register this entry pointed to, so the entry must
  // be renewed before the list is handed over.
  list[0] = physical[0].get();

  CQVCameraRegisterIntegrationMode mode;
  mode.vSetPhysicalVector(list);
  struct Case {
    uint32_t mode;
    uint32_t values[6];
  };
  // Mode 1 clears the five SHT registers, mode 2 loads them; MODE1_CTRL receives the mode itself.
  // The unknown mode 7 loads the shutter values like mode 2 but leaves MODE1_CTRL at 0.
  const Case cases[] = {{2, {1, 0x67, 0xE5, 0, 1, 2}}, {1, {0, 0, 0, 0, 0, 1}}, {7, {1, 0x67, 0xE5, 0, 1, 0}}};
  for (const Case& c : cases) {
    mode.vSetValueULong(c.mode);
    for (int i = 0; i < 6; ++i) {
      EXPECT_EQ(physical[i]->ulGetULong(), c.values[i]) << c.mode << " " << names[i];
      EXPECT_TRUE(physical[i]->bGetUpdate());
      // Asking for the update mark also clears it, hence true first and false after.
      EXPECT_FALSE(physical[i]->bGetUpdate());
    }
    // Mode 2 puts 1 into bit 4 beside the kept bits, 0x1F; mode 1 leaves 0x0F.
    EXPECT_EQ(physical[0]->ulGetValueGlobal(), 0x0Fu | (c.values[0] << 4));
  }
}

TEST(CameraRegister, PulseStartKeepsTheDurationAndDurationMovesTheEnd) {
  TPhysicalRegistersReset reset;
  auto start = readRegister("Name=P_START\r\nType=UL\r\nMax=0\r\nCurrent=10\r\n");
  auto end = readRegister("Name=P_END\r\nType=UL\r\nMax=0\r\nCurrent=40\r\n");
  const std::string keys = "Type=UL\r\nMax=0\r\nStartReg=P_START\r\nEndReg=P_END\r\n";
  // Both registers share a class and the same keys; the Name decides whether a value means the
  // start or the duration.
  auto pulse = readRegister<CQVCameraRegisterPulse>("Name=Pulse_Start\r\n" + keys);
  auto duration = readRegister<CQVCameraRegisterPulse>("Name=Pulse_Duration\r\n" + keys);
  pulse->vSetPhysicalVector({start.get(), end.get()});
  duration->vSetPhysicalVector({start.get(), end.get()});

  duration->ulMapFromPhysicalRegister();
  EXPECT_EQ(duration->ulGetULong(), 30u);
  // The start moves from 10 to 100 and the end follows by the duration of 30, to 130.
  pulse->vSetValueULong(100);
  EXPECT_EQ(start->ulGetULong(), 100u);
  EXPECT_EQ(end->ulGetULong(), 130u);
  EXPECT_TRUE(start->bGetUpdate());
  EXPECT_TRUE(end->bGetUpdate());
  // A new duration leaves the start alone: 100 + 5 puts the end at 105.
  duration->vSetValueULong(5);
  EXPECT_EQ(start->ulGetULong(), 100u);
  EXPECT_EQ(end->ulGetULong(), 105u);
  pulse->ulMapFromPhysicalRegister();
  EXPECT_EQ(pulse->ulGetULong(), 100u);

  // The pulse register's own keys survive writing and reading.
  TIniText out;
  ASSERT_EQ(pulse->ulWriteIni(out.h, u"P"), 0u);
  CQVCameraRegisterPulse back;
  ASSERT_EQ(back.ulReadIni(out.h, u"P"), 0u);
  EXPECT_EQ(a(back.GetStartRegister()), "P_START");
  EXPECT_EQ(a(back.GetEndRegister()), "P_END");
}

TEST(CameraRegister, APhysicalListTakenBeforeTheRegistersWereReplacedFindsNothing) {
  TPhysicalRegistersReset reset;
  auto& shared = CQVCameraRegisterInterfaceBasic::pCameraRegisterVectorPhys;
  CQVCameraRegisterBasic* start = shared.pAppend(readRegister("Name=S\r\nType=UL\r\nMax=0\r\nCurrent=10\r\n"));
  shared.pAppend(readRegister("Name=E\r\nType=UL\r\nMax=0\r\nCurrent=40\r\n"));
  auto duration = readRegister<CQVCameraRegisterPulse>("Name=Pulse_Duration\r\nType=UL\r\nStartReg=S\r\nEndReg=E\r\n");
  // pointers() is taken while both registers exist, and the list is not renewed afterwards.
  duration->vSetPhysicalVector(shared.pointers());
  duration->vSetValueULong(5);
  // A new duration must not move the start; this is the last use of the pointer, which dangles
  // after clear().
  EXPECT_EQ(start->ulGetULong(), 10u);
  shared.clear();  // the registers are gone; the snapshot must not reach them
  duration->vSetValueULong(7);
  duration->ulMapFromPhysicalRegister();
  // Reading back finds no start or end, so the result is 0 and not the 7 just set.
  EXPECT_EQ(duration->ulGetULong(), 0u);
}
