#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "TestEnvironment.h"
#include "qvutils_ini_more.h"

namespace {

std::string fileText(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace

TEST(IniHandleForms, UnsignedFormsWriteDecimalOrHexAndReadBoth) {
  QVINIHANDLE h = nullptr;
  ASSERT_EQ(ulIniFile_CreateHandle(2, 0, &h), 0u);
  ASSERT_EQ(ulIniFile_WriteUnsignedLong(h, "S", "dec", 4000000000u, 0), 0u);
  ASSERT_EQ(ulIniFile_WriteUnsignedLong(h, "S", "hex", 0xBEEFu, 1), 0u);
  char text[256];
  uint32_t needed = 0;
  ASSERT_EQ(ulIniFile_WriteToStringA(h, text, sizeof text, &needed), 0u);
  EXPECT_STREQ(text, "[S]\r\ndec=4000000000\r\nhex=0x0000BEEF\r\n\r\n");
  ulIniFile_ReadFileFromStringA(h, "[S]\r\na=0x1F\r\nb=31\r\nc=0XffFFffFF\r\n");
  for (const char* key : {"a", "b"}) {
    uint32_t v = 0;
    EXPECT_EQ(ulIniFile_ReadUnsignedLong(h, "S", key, 0, &v, 0), 0u);
    EXPECT_EQ(v, 31u) << key;
  }
  uint32_t v = 0;
  EXPECT_EQ(ulIniFile_ReadUnsignedLong(h, "S", "c", 0, &v, 1), 0u);
  EXPECT_EQ(v, 0xFFFFFFFFu);
  EXPECT_EQ(ulIniFile_SectionExists(h, "s"), 1u);
  EXPECT_EQ(ulIniFile_EntryExists(h, "S", "z"), 0u);
  ASSERT_EQ(ulIniFile_DeleteHandle(&h), 0u);
}

TEST(IniHandleForms, WideNamedFileIsReadAndWrittenBackWhenChanged) {
  const auto path = qvtest::testDir() / "Gerät ☃.ini";
  std::ofstream(path, std::ios::binary) << "[Camera]\r\nGain=2\r\n";
  const std::u16string wide = path.u16string();

  QVINIHANDLE h = nullptr;
  ASSERT_EQ(ulIniFile_CreateHandleW(0, 0, wide.c_str(), &h), 0u);
  int32_t gain = 0;
  EXPECT_EQ(ulIniFile_ReadLong(h, "Camera", "Gain", 0, &gain), 0u);
  EXPECT_EQ(gain, 2);
  char16_t name[260];
  ASSERT_EQ(ulIniFile_GetInfoW(h, 0, 0, name), 0u);
  EXPECT_EQ(std::u16string(name), wide);
  EXPECT_EQ(ulIniFile_WriteLong(h, "Camera", "Gain", 3), 0u);
  ASSERT_EQ(ulIniFile_DeleteHandle(&h), 0u);
  EXPECT_EQ(fileText(path), "[Camera]\r\nGain=3\r\n\r\n");

  // A Windows-1252 wide name (characters below 256) means the same file.
  std::u16string cp = u"";
  for (unsigned char c : std::string("G\xE4t.ini")) cp += static_cast<char16_t>(c);
  ASSERT_EQ(ulIniFile_CreateHandleW(2, 0, (qvtest::testDir().u16string() + u"/" + cp).c_str(), &h), 0u);
  ASSERT_EQ(ulIniFile_GetInfoW(h, 0, 0, name), 0u);
  EXPECT_EQ(std::u16string(name), qvtest::testDir().u16string() + u"/Gät.ini");
  ulIniFile_DeleteHandle(&h);
}

TEST(IniHandleForms, BadHandlesAndBuffersFailClearly) {
  char16_t name[260];
  int dummy = 0;
  EXPECT_EQ(ulIniFile_GetInfoW(&dummy, 0, 0, name), 0x5100000u);
  EXPECT_EQ(ulIniFile_IsHandleValid(&dummy), 0u);
  QVINIHANDLE h = nullptr;
  ASSERT_EQ(ulIniFile_CreateHandle(2, 0, &h), 0u);
  EXPECT_EQ(ulIniFile_GetInfoW(h, 0, 0, nullptr), 0x5100000u);
  QVINIHANDLE copy = h;
  ulIniFile_DeleteHandle(&h);
  EXPECT_EQ(ulIniFile_IsHandleValid(copy), 0u);
  EXPECT_EQ(ulIniFile_WriteLong(copy, "a", "b", 1), 0x5100000u);
  vError_Delete();
}
