#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <thread>

#include "QvRegistry.h"
#include "QvTestSupport.h"
#include "TestEnvironment.h"

using qvreg::THive;

namespace {

std::string fileText(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void writeText(const std::filesystem::path& p, const std::string& text) {
  std::ofstream(p, std::ios::binary) << text;
}

}  // namespace

TEST(Registry, StoreIsTheFileTheEnvironmentNames) {
  EXPECT_EQ(qvreg::storeFile(), qvtest::registryFile());
  // Reading a store that does not exist answers "missing" and creates nothing.
  EXPECT_FALSE(qvreg::readString(THive::LocalMachine, "Software\\Cameralink", "CLSERIALPATH"));
  EXPECT_FALSE(qvreg::bKeyExists(THive::LocalMachine, "Software"));
  EXPECT_FALSE(std::filesystem::exists(qvtest::registryFile()));

  auto other = qvtest::testDir() / "other.ini";
  {
    qvtest::ScopedEnv env("QV_REGISTRY_FILE", other.string());
    qvreg::vWriteString(THive::CurrentUser, "Software\\X", "a", "1");
  }
  EXPECT_TRUE(std::filesystem::exists(other));
  EXPECT_FALSE(qvreg::bKeyExists(THive::CurrentUser, "Software\\X"));
}

TEST(Registry, ReadsAHandWrittenStore) {
  writeText(qvtest::registryFile(),
            "[HKEY_LOCAL_MACHINE\\Software\\Cameralink]\r\n"
            "CLSERIALPATH=/opt/clser\r\n"
            "\r\n"
            "[HKEY_CURRENT_USER\\Software\\Ports]\r\n"
            "COM3=/dev/ttyS2\r\n"
            "Count=dword:0000002a\r\n"
            "@=default text\r\n");
  EXPECT_EQ(qvreg::readString(THive::LocalMachine, "software/CAMERALINK/", "clserialpath"), "/opt/clser");
  EXPECT_FALSE(qvreg::readString(THive::CurrentUser, "Software\\Cameralink", "CLSERIALPATH"));  // other hive
  EXPECT_EQ(qvreg::readString(THive::CurrentUser, "Software\\Ports", "COM3"), "/dev/ttyS2");
  EXPECT_EQ(qvreg::readDword(THive::CurrentUser, "Software\\Ports", "Count"), 42u);
  EXPECT_EQ(qvreg::readString(THive::CurrentUser, "Software\\Ports", ""), "default text");
  // Types do not mix: a DWORD is no string and a string no DWORD.
  EXPECT_FALSE(qvreg::readString(THive::CurrentUser, "Software\\Ports", "Count"));
  EXPECT_FALSE(qvreg::readDword(THive::CurrentUser, "Software\\Ports", "COM3"));
  EXPECT_EQ(qvreg::valueNames(THive::CurrentUser, "Software\\Ports"),
            (std::vector<std::string>{"COM3", "Count", ""}));
}

TEST(Registry, WritesTheStoreInItsDocumentedForm) {
  qvreg::vWriteString(THive::LocalMachine, "Software\\Cameralink", "CLSERIALPATH", "/opt/clser");
  qvreg::vWriteDword(THive::CurrentUser, "Software/Raysmith", "Flags", 0xDEADBEEF);
  qvreg::vWriteString(THive::LocalMachine, "software\\cameralink", "clserialpath", "/opt/other");
  EXPECT_EQ(fileText(qvtest::registryFile()),
            "[HKEY_LOCAL_MACHINE\\Software\\Cameralink]\n"
            "CLSERIALPATH=/opt/other\n"
            "\n"
            "[HKEY_CURRENT_USER\\Software\\Raysmith]\n"
            "Flags=dword:deadbeef\n"
            "\n");
}

TEST(Registry, TextValuesRoundTripWhateverTheyHold) {
  const std::vector<std::string> texts = {"", "dword:00000001", "sz:x", "a=b;c", "  blanks  ", "\"quoted\"", "\t",
                                          "Ünïcødé ☃ 日本", "C:\\Program Files\\x"};
  for (size_t i = 0; i < texts.size(); ++i) {
    std::string name = "v" + std::to_string(i);
    qvreg::vWriteString(THive::CurrentUser, "Software\\T", name, texts[i]);
    EXPECT_EQ(qvreg::readString(THive::CurrentUser, "Software\\T", name), texts[i]) << texts[i];
    EXPECT_FALSE(qvreg::readDword(THive::CurrentUser, "Software\\T", name)) << texts[i];
  }
  for (uint32_t v : {0u, 1u, 0xFFFFFFFFu}) {
    qvreg::vWriteDword(THive::CurrentUser, "Software\\T", "d", v);
    EXPECT_EQ(qvreg::readDword(THive::CurrentUser, "Software\\T", "d"), v);
  }
}

TEST(Registry, KeysNestAndDeleteWithTheirSubKeys) {
  qvreg::vWriteString(THive::LocalMachine, "Software\\Classes\\CLSID\\{A}", "@x", "1");
  qvreg::vWriteString(THive::LocalMachine, "Software\\Classes\\CLSID\\{A}\\InprocServer32", "", "lib.so");
  qvreg::vWriteString(THive::LocalMachine, "Software\\Classes\\CLSID\\{B}", "", "b");
  qvreg::vWriteString(THive::LocalMachine, "Software\\Classes\\CLSIDX", "", "not below");
  qvreg::vCreateKey(THive::LocalMachine, "Software\\Empty");

  EXPECT_TRUE(qvreg::bKeyExists(THive::LocalMachine, "Software\\Empty"));
  EXPECT_TRUE(qvreg::bKeyExists(THive::LocalMachine, "Software\\Classes"));  // implied by its sub-keys
  EXPECT_EQ(qvreg::subKeys(THive::LocalMachine, "Software\\Classes\\CLSID"), (std::vector<std::string>{"{A}", "{B}"}));
  EXPECT_EQ(qvreg::subKeys(THive::LocalMachine, "Software"), (std::vector<std::string>{"Classes", "Empty"}));

  EXPECT_TRUE(qvreg::bDeleteKey(THive::LocalMachine, "Software\\Classes\\CLSID\\{A}"));
  EXPECT_FALSE(qvreg::bKeyExists(THive::LocalMachine, "Software\\Classes\\CLSID\\{A}\\InprocServer32"));
  EXPECT_EQ(qvreg::readString(THive::LocalMachine, "Software\\Classes\\CLSID\\{B}", ""), "b");
  EXPECT_EQ(qvreg::readString(THive::LocalMachine, "Software\\Classes\\CLSIDX", ""), "not below");
  EXPECT_FALSE(qvreg::bDeleteKey(THive::LocalMachine, "Software\\Classes\\CLSID\\{A}"));

  EXPECT_TRUE(qvreg::bDeleteValue(THive::LocalMachine, "Software\\Classes\\CLSID\\{B}", ""));
  EXPECT_FALSE(qvreg::bDeleteValue(THive::LocalMachine, "Software\\Classes\\CLSID\\{B}", ""));
  EXPECT_FALSE(qvreg::readString(THive::LocalMachine, "Software\\Classes\\CLSID\\{B}", ""));
}

TEST(Registry, BadNamesAndTextsFailWithoutTouchingTheStore) {
  qvreg::vWriteString(THive::CurrentUser, "Software\\K", "a", "1");
  const std::string before = fileText(qvtest::registryFile());
  struct Case {
    std::string key, name, value;
  };
  const std::vector<Case> cases = {{"Software\\K", "a=b", "1"},    {"Software\\K", "a\nb", "1"},
                                   {"Software\\K", " a", "1"},     {"Soft[ware", "a", "1"},
                                   {"Software\nK", "a", "1"},      {"Software\\K", "a", "two\nlines"}};
  for (const auto& c : cases)
    EXPECT_EQ(qvtest::errorCode([&] { qvreg::vWriteString(THive::CurrentUser, c.key, c.name, c.value); }),
              0x5100000u)
        << c.key << " / " << c.name;
  EXPECT_EQ(fileText(qvtest::registryFile()), before);
}

TEST(Registry, ConcurrentWritersLoseNothing) {
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([t] {
      for (int i = 0; i < 10; ++i)
        qvreg::vWriteDword(THive::CurrentUser, "Software\\C", "t" + std::to_string(t) + "_" + std::to_string(i), i);
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(qvreg::valueNames(THive::CurrentUser, "Software\\C").size(), 40u);
}
