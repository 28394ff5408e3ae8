#include <gtest/gtest.h>

#include <string>

#include "CHWRegProperty.h"
#include "HWRegTestSupport.h"

using namespace framecam;
using hwregtest::Bytes;
using hwregtest::crlf;
using hwregtest::errorText;
using hwregtest::Ini;

namespace {

// Eight one-byte-wide DX4 registers over elements 0 to 7 of the mirror, plus the
// logical registers of the given ini text (section "Tree").
std::string treeWith(const std::string& logical, int logicalCount) {
  std::string t = "[Tree]\r\nvpHWRegisterSize=8\r\nvpLogHWRegisterSize=" + std::to_string(logicalCount) + "\r\n";
  for (int i = 0; i < 8; ++i) {
    t += "[Tree\\HWRegister" + std::to_string(i) +
         "]\r\ncpClassName=CRegisterAddressDataKappaDX4\r\ncpPropertyName=DX4_REGISTER\r\nulMemPosition=" +
         std::to_string(4 * i) + "\r\n";
    t += "[Tree\\HWRegister" + std::to_string(i) + "\\RegisterData]\r\nulLength=4\r\nulAddress=" + std::to_string(i) +
         "\r\n";
  }
  return t + logical;
}

}  // namespace

// The register tree written out by hand: read, written again to an empty ini, the same text.
TEST(RegisterTree, IniRoundTrip) {
  const std::string tree = crlf({
      "[Tree]",
      "vpHWRegisterSize=2",
      "vpLogHWRegisterSize=1",
      "",
      "[Tree\\HWRegister0]",
      "cpClassName=CRegisterAddressDataKappaDX3",
      "cpPropertyName=DX4_REGISTER",
      "cpRegisterName=DX3_GAIN",
      "ulMemPosition=0",
      "",
      "[Tree\\HWRegister0\\RegisterData]",
      "ulLength=1",
      "ulAddress=0x00000005",
      "",
      "[Tree\\HWRegister1]",
      "cpClassName=CRegisterAddressDataKappaDX4",
      "cpPropertyName=DX4_REGISTER",
      "cpRegisterName=DX4_IO_PORT",
      "ulMemPosition=56",
      "",
      "[Tree\\HWRegister1\\RegisterData]",
      "ulLength=4",
      "ulAddress=0x0000000E",
      "",
      "[Tree\\LogHWRegister0]",
      "bRead=1",
      "bWrite=0",
      "bIntegerOperation=1",
      "ulMin=0",
      "ulMax=15",
      "ulRegBits=8",
      "sConvert=GrayCode",
      "bBitField=1",
      "RegListSize=2",
      "",
      "[Tree\\LogHWRegister0\\BitField]",
      "vListFieldSize=1",
      "",
      "[Tree\\LogHWRegister0\\BitField\\vListField0]",
      "ulShift=4",
      "ulBits=2",
      "Description=Speed",
      "vListDataSize=2",
      "",
      "[Tree\\LogHWRegister0\\BitField\\vListField0\\vListData0]",
      "Description=slow",
      "Value=0",
      "",
      "[Tree\\LogHWRegister0\\BitField\\vListField0\\vListData1]",
      "Description=fast",
      "Value=3",
      "",
      "[Tree\\LogHWRegister0\\RegList0]",
      "RegList=0",
      "Shift=0",
      "Mask=15",
      "",
      "[Tree\\LogHWRegister0\\RegList1]",
      "RegList=1",
      "Shift=4",
      "Mask=240",
      "",
  });
  hwregtest::Instance in;
  CHWRegProperty container(in.connector.get());
  Ini source(tree);
  ASSERT_EQ(container.ulReadIni(source.h, "Tree"), 0u) << errorText();

  CHWRegister* gain = container.pGetHWRegister(0);
  ASSERT_NE(gain, nullptr);
  EXPECT_STREQ(gain->pGetRegisterData()->cpGetClassName(), kRegisterAddressDataKappaDX3);
  EXPECT_EQ(gain->pGetRegisterData()->ulGetAddress(), 5u);
  CLogHWRegister* log = container.pGetLogHWRegister(0);
  ASSERT_NE(log, nullptr);
  EXPECT_FALSE(log->bGetWrite());
  EXPECT_EQ(log->ulGetConvert(), 1u);
  ASSERT_NE(log->pGetBitField(), nullptr);
  ASSERT_EQ(log->pGetBitField()->vListField.size(), 1u);
  EXPECT_STREQ(log->pGetBitField()->vListField[0].vListData[1].cpGetDescription(), "fast");
  EXPECT_EQ(log->pGetBitField()->vListField[0].vListData[1].Value, 3u);

  Ini copy;
  ASSERT_EQ(container.ulWriteIni(copy.h, "Tree"), 0u) << errorText();
  EXPECT_EQ(copy.text(), tree);

  // A second container reads the copy into the same tree.
  CHWRegProperty again(in.connector.get());
  ASSERT_EQ(again.ulReadIni(copy.h, "Tree"), 0u) << errorText();
  Ini third;
  ASSERT_EQ(again.ulWriteIni(third.h, "Tree"), 0u);
  EXPECT_EQ(third.text(), tree);
}

// The DX4 camera's fifty registers: sections named in hexadecimal, read back alike.
TEST(RegisterTree, FiftyRegistersInHexadecimalSections) {
  hwregtest::Instance in;
  CHWRegProperty container(in.connector.get());
  container.ulCreateHWRegisters(50);
  for (uint32_t i = 0; i < 50; ++i) {
    std::string name = std::to_string(i);
    name.insert(name.begin(), 'R');
    container.vSetHWRegister(kRegisterAddressDataKappaDX4, "DX4_REGISTER", name.c_str(), i, 4);
  }
  Ini ini;
  ASSERT_EQ(container.ulWriteIni(ini.h, "RegisterDefinition"), 0u);
  const std::string text = ini.text();
  EXPECT_NE(text.find(crlf({"[RegisterDefinition\\HWRegister31]", "cpClassName=CRegisterAddressDataKappaDX4",
                            "cpPropertyName=DX4_REGISTER", "cpRegisterName=R49", "ulMemPosition=196", "",
                            "[RegisterDefinition\\HWRegister31\\RegisterData]", "ulLength=4",
                            "ulAddress=0x00000031"})),
            std::string::npos);
  EXPECT_NE(text.find("[RegisterDefinition\\HWRegister1F]\r\ncpClassName=CRegisterAddressDataKappaDX4\r\n"
                      "cpPropertyName=DX4_REGISTER\r\ncpRegisterName=R31\r\n"),
            std::string::npos);

  CHWRegProperty back(in.connector.get());
  ASSERT_EQ(back.ulReadIni(ini.h, "RegisterDefinition"), 0u) << errorText();
  uint32_t count = 0;
  back.ulGetHWRegisterCount(&count);
  ASSERT_EQ(count, 50u);
  EXPECT_STREQ(back.pGetHWRegister(49)->cpGetRegisterName(), "R49");
  EXPECT_EQ(back.pGetHWRegister(49)->ulGetMemPosition(), 196u);
  const uint32_t v = 0xCAFE;
  ASSERT_EQ(back.ulWriteHWRegisterValue(&v, 31, true), 0u) << errorText();
  EXPECT_EQ(in.regs()[31], 0xCAFEu);
}

TEST(RegisterTree, MissingKeysGiveTheDefaults) {
  hwregtest::Instance in;
  CHWRegProperty container(in.connector.get());
  // A hardware register without keys, a logical register without keys, and one with a
  // bit-field section but no "bBitField".
  Ini ini(crlf({"[T]", "vpHWRegisterSize=1", "vpLogHWRegisterSize=2", "[T\\LogHWRegister1\\BitField]",
                "vListFieldSize=1", "[T\\LogHWRegister1\\BitField\\vListField0]", "ulBits=3"}));
  ASSERT_EQ(container.ulReadIni(ini.h, "T"), 0u) << errorText();
  CHWRegister* reg = container.pGetHWRegister(0);
  EXPECT_STREQ(reg->cpGetClassName(), "NoClassName");
  EXPECT_STREQ(reg->cpGetPropertyName(), "NoPropertyName");
  EXPECT_STREQ(reg->cpGetRegisterName(), "NoRegisterName");
  EXPECT_STREQ(reg->pGetRegisterData()->cpGetClassName(), "CRegisterAddressDataBasic");
  EXPECT_EQ(reg->pGetRegisterData()->ulGetLength(), 0u);

  CLogHWRegister* log = container.pGetLogHWRegister(0);
  EXPECT_TRUE(log->bGetRead() && log->bGetWrite() && log->bGetIntegerOperation());
  EXPECT_EQ(log->ulGetMin(), 0u);
  EXPECT_EQ(log->ulGetMax(), 255u);
  EXPECT_EQ(log->ulGetRegBits(), 8u);
  EXPECT_EQ(log->vGetRegList(), std::vector<uint32_t>{0});
  EXPECT_EQ(log->vGetShift(), std::vector<uint32_t>{0});
  EXPECT_EQ(log->vGetMask(), std::vector<uint32_t>{255});
  ASSERT_NE(log->pGetBitField(), nullptr);
  EXPECT_TRUE(log->pGetBitField()->vListField.empty());
  const CBitFieldList* field = container.pGetLogHWRegister(1)->pGetBitField();
  ASSERT_NE(field, nullptr);
  ASSERT_EQ(field->vListField.size(), 1u);
  EXPECT_EQ(field->vListField[0].ulBits, 3u);
  EXPECT_STREQ(field->vListField[0].cpGetDescription(), "No Description");
}

// A tree that cannot be read leaves the container as it was.
TEST(RegisterTree, FailedReadsKeepTheTree) {
  hwregtest::Instance in;
  CHWRegProperty container(in.connector.get());
  container.ulCreateHWRegisters(3);
  container.ulCreateLogHWRegisters(1);
  struct Case {
    const char* text;
    uint32_t code;
    const char* message;
  };
  const Case cases[] = {
      {"[T]\r\nvpLogHWRegisterSize=1\r\n[T\\LogHWRegister0]\r\nsConvert=Bogus\r\n", 0x700000,
       "ConvertCode Bogus not implemented!"},
      {"[T]\r\nvpHWRegisterSize=5000\r\n", 0x5100000, "vpHWRegisterSize 5000 in [T] beyond 4096"},
      {"[T]\r\nvpLogHWRegisterSize=1\r\n[T\\LogHWRegister0]\r\nRegListSize=4294967295\r\n", 0x5100000,
       "RegListSize -1 in [T\\LogHWRegister0] beyond 4096"},
  };
  for (const Case& c : cases) {
    Ini ini(c.text);
    EXPECT_EQ(container.ulReadIni(ini.h, "T"), c.code) << c.text;
    EXPECT_EQ(errorText(), c.message);
    uint32_t hw = 0, log = 0;
    container.ulGetHWRegisterCount(&hw);
    container.ulGetLogHWRegisterCount(&log);
    EXPECT_EQ(hw, 3u);
    EXPECT_EQ(log, 1u);
  }
  // A register longer than its user's values (the last argument) is refused too.
  Ini longer(crlf({"[T]", "vpHWRegisterSize=2", "[T\\HWRegister1]", "cpRegisterName=Wide", "[T\\HWRegister1\\RegisterData]",
                   "ulLength=5"}));
  EXPECT_EQ(container.ulReadIni(longer.h, "T", 4), 0x5100000u);
  EXPECT_EQ(errorText(), "Register Wide in [T\\HWRegister1] ist 5 Bytes lang, länger als 4");
  uint32_t hw = 0;
  container.ulGetHWRegisterCount(&hw);
  EXPECT_EQ(hw, 3u);
  EXPECT_EQ(container.ulReadIni(longer.h, "T", 5), 0u) << errorText();
  EXPECT_EQ(container.ulReadIni(nullptr, "T"), 0x5100000u);
  EXPECT_EQ(errorText(), "Condition \"ulIniFile_IsHandleValid(_hIniFile)\" is false");
  Ini ini;
  EXPECT_EQ(container.ulWriteIni(ini.h, nullptr), 0x5100000u);
  EXPECT_EQ(errorText(), "Condition \"_cpSection\" is false");
  vError_Delete();
}

// Logical registers map onto bit fields of the hardware registers.
TEST(LogicalRegister, PartsAreReadAndMergedIntoTheirRegisters) {
  hwregtest::Instance in;
  CHWRegProperty container(in.connector.get());
  Ini ini(treeWith(crlf({"[Tree\\LogHWRegister0]", "RegListSize=1", "[Tree\\LogHWRegister0\\RegList0]", "RegList=2",
                         "Shift=4", "Mask=0xF0", "[Tree\\LogHWRegister1]", "RegListSize=2",
                         "[Tree\\LogHWRegister1\\RegList0]", "RegList=3", "Shift=0", "Mask=0x0F",
                         "[Tree\\LogHWRegister1\\RegList1]", "RegList=4", "Shift=4", "Mask=0x0F",
                         "[Tree\\LogHWRegister2]", "ulRegBits=16", "RegListSize=2", "[Tree\\LogHWRegister2\\RegList0]",
                         "RegList=5", "Mask=0xFF", "[Tree\\LogHWRegister2\\RegList1]", "RegList=6", "Shift=8",
                         "Mask=0xFF"}),
                   3));
  ASSERT_EQ(container.ulReadIni(ini.h, "Tree"), 0u) << errorText();
  uint32_t* r = in.regs();

  // One part: the field is shifted down out of the word, and merged back in.
  r[2] = 0xA5;
  uint32_t value = 0xFFFFFFFF;
  ASSERT_EQ(container.ulReadLogHWRegisterValue(&value, 0, false), 0u) << errorText();
  EXPECT_EQ(value, 0xFFFFFF0Au);  // one byte wide: only the low byte is written
  const uint8_t three = 3;
  ASSERT_EQ(container.ulWriteLogHWRegisterValue(&three, 0, false), 0u) << errorText();
  EXPECT_EQ(r[2], 0x35u);

  // Two parts: each register's masked bits are shifted up into the value.
  r[3] = 0xA4 & 0xF0;
  r[3] |= 0x04;
  r[4] = 0xB3;
  uint8_t byte = 0;
  ASSERT_EQ(container.ulReadLogHWRegisterValue(&byte, 1, false), 0u);
  EXPECT_EQ(byte, 0x34);
  r[3] = 0xA0;
  r[4] = 0xB0;
  const uint8_t v34 = 0x34;
  ASSERT_EQ(container.ulWriteLogHWRegisterValue(&v34, 1, false), 0u);
  EXPECT_EQ(r[3], 0xA4u);
  EXPECT_EQ(r[4], 0xB3u);

  // Sixteen bits over two registers, and the value buffer following the read.
  r[5] = 0x1234;
  r[6] = 0x56;
  uint16_t word = 0;
  ASSERT_EQ(container.ulReadLogHWRegister(2, false), 0u);
  EXPECT_EQ(container.pGetLogHWRegister(2)->vGetValueBuffer(), (std::vector<uint8_t>{0x34, 0x56, 0}));
  const uint16_t w = 0xBEEF;
  ASSERT_EQ(container.ulWriteLogHWRegisterValue(&w, 2, false), 0u);
  EXPECT_EQ(r[5], 0x12EFu);
  EXPECT_EQ(r[6], 0xBEu);
  ASSERT_EQ(container.ulReadLogHWRegisterValue(&word, 2, false), 0u);
  EXPECT_EQ(word, 0xBEEF);
}

// Writing a logical register with the exchange flag sends each contributing register.
TEST(LogicalRegister, WritingRegistersSendsThemInListOrder) {
  hwregtest::Instance in;
  CHWRegProperty container(in.connector.get());
  Ini ini(treeWith(crlf({"[Tree\\LogHWRegister0]", "RegListSize=2", "[Tree\\LogHWRegister0\\RegList0]", "RegList=6",
                         "[Tree\\LogHWRegister0\\RegList1]", "RegList=1"}),
                   1));
  ASSERT_EQ(container.ulReadIni(ini.h, "Tree"), 0u);
  for (uint32_t i : {1u, 6u}) container.vSetHWRegister(kRegisterAddressDataKappaDX3, "DX4_REGISTER", "X", i, 1);
  in.regs()[6] = 0x66;
  in.regs()[1] = 0x11;
  ASSERT_EQ(container.ulWriteLogHWRegister(0, true), 0u) << errorText();
  EXPECT_EQ(in.connector->requests, (std::vector<Bytes>{{0x4C, 0x66}, {0x42, 0x11}}));

  // A failing head ends the write with its error.
  in.connector->fail = true;
  EXPECT_EQ(container.ulWriteLogHWRegister(0, true), 0x7000000u);
  vError_Delete();
}

TEST(LogicalRegister, ConversionsAndRefusals) {
  hwregtest::Instance in;
  CHWRegProperty container(in.connector.get());
  Ini ini(treeWith(crlf({"[Tree\\LogHWRegister0]", "sConvert=BitNumber", "[Tree\\LogHWRegister1]", "ulRegBits=33",
                         "[Tree\\LogHWRegister2]", "sConvert=GrayCodeInverse", "[Tree\\LogHWRegister3]",
                         "[Tree\\LogHWRegister3\\RegList0]", "RegList=8"}),
                   4));
  ASSERT_EQ(container.ulReadIni(ini.h, "Tree"), 0u) << errorText();
  uint32_t index = 9;
  EXPECT_EQ(CLogHWRegister::ulGetConvertIndex("BitNumber", &index), 0u);
  EXPECT_EQ(index, 3u);
  const CLogHWRegister* bitNumber = container.pGetLogHWRegister(0);
  uint32_t out = 0;
  ASSERT_EQ(bitNumber->ulEncodeValue(4, &out), 0u);
  EXPECT_EQ(out, 8u);
  ASSERT_EQ(bitNumber->ulDecodeValue(8, &out), 0u);
  EXPECT_EQ(out, 3u);
  EXPECT_EQ(bitNumber->ulEncodeValue(32, &out), 0x5100000u);
  ASSERT_EQ(container.pGetLogHWRegister(2)->ulEncodeValue(7, &out), 0u);
  EXPECT_EQ(out, 5u);
  ASSERT_EQ(container.pGetLogHWRegister(2)->ulDecodeValue(5, &out), 0u);
  EXPECT_EQ(out, 7u);

  struct Case {
    const char* what;
    std::function<uint32_t()> call;
    uint32_t code;
    const char* text;
  };
  uint32_t value = 0;
  const Case cases[] = {
      {"33 bits read", [&] { return container.ulReadLogHWRegisterValue(&value, 1, false); }, 0x7000000,
       "Condition \"_ulGetByteSize() <= sizeof(unsigned long)\" is false"},
      {"33 bits write", [&] { return container.ulWriteLogHWRegisterValue(&value, 1, false); }, 0x7000000,
       "Condition \"_ulGetByteSize() <= sizeof(unsigned long)\" is false"},
      {"register beyond the list", [&] { return container.ulReadLogHWRegister(3, false); }, 0x7400000,
       "Index RegList out of range: 8<8"},
      {"unknown conversion", [&] { return CLogHWRegister::ulGetConvertIndex("Grey", &value); }, 0x700000,
       "ConvertCode Grey not implemented!"},
      {"null conversion name", [&] { return CLogHWRegister::ulGetConvertIndex(nullptr, &value); }, 0x7500000,
       "Pointer _cpConvert is Null"},
      {"null code", [&] { return bitNumber->ulDecodeValue(1, nullptr); }, 0x7500000, "Pointer _ulpOFValue is Null"},
      {"no register list", [&] { return CLogHWRegister().ulSetHWRegisterList(nullptr); }, 0x7500000,
       "Pointer _vpHWRegister is Null"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.call(), c.code) << c.what;
    EXPECT_EQ(errorText(), c.text) << c.what;
    vError_Delete();
  }
  // The descriptive data of a 33-bit register can still be written.
  Ini copy;
  EXPECT_EQ(container.pGetLogHWRegister(1)->ulWriteIni(copy.h, "L"), 0u);
  EXPECT_NE(copy.text().find("ulRegBits=33\r\n"), std::string::npos);
}
