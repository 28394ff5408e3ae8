#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "TAttributeData.h"

namespace {

std::vector<std::string> rwKeys(TAttributeData& a) {
  std::vector<std::string> keys;
  char key[256];
  a.vStartGetRWAttributeKeys();
  while (a.iGetNextRWAttributeKey(key) == 0) keys.push_back(key);
  EXPECT_EQ(key[0], '\0');  // the last call clears the buffer
  return keys;
}

TEST(AttributeData, TypedValuesAnswerWrongTypeAndMissingKey) {
  TAttributeData a;
  a.vAddAttributeLong("lCount", 7, 3);
  a.vAddAttributeFloat("fSize", 2.5f, 3);
  a.vAddAttributeString("sName", "Lvk", 1);
  int32_t l = 99;
  float f = 99;
  intptr_t p = 99;
  EXPECT_EQ(a.iGetAttributeLong("lCount", &l), 0);
  EXPECT_EQ(l, 7);
  EXPECT_EQ(a.iGetAttributeLong("fSize", &l), -1);
  EXPECT_EQ(l, 0);  // cleared before the lookup
  EXPECT_EQ(a.iGetAttributeFloat("fsize", &f), -2);  // keys are case-sensitive
  EXPECT_EQ(f, 0.0f);
  EXPECT_EQ(a.iGetAttributePtr("lCount", &p), -1);  // no pointer attributes are ever registered
  EXPECT_EQ(a.iGetAttributePtr("pNone", &p), -2);
  EXPECT_EQ(a.iSetAttributeFloat("lCount", 1), -1);
  EXPECT_EQ(a.iSetAttributeLong("lNone", 1), -2);
  EXPECT_EQ(a.iSetAttributeFloat("fSize", 4.0f), 0);
  EXPECT_EQ(a.iGetAttributeFloat("fSize", &f), 0);
  EXPECT_EQ(f, 4.0f);

  // Registering again with another type replaces the item and its display names.
  a.iSetAttributeName("lCount", "Anzahl", "DEU");
  a.vAddAttributeFloat("lCount", 1.0f, 3);
  EXPECT_EQ(a.iGetAttributeLong("lCount", &l), -1);
  char name[32];
  EXPECT_EQ(a.iGetAttributeName("lCount", name, sizeof name), 1);
  EXPECT_STREQ(name, "lCount");
}

TEST(AttributeData, StringsAreCutToTheBufferAndFallBackToGerman) {
  TAttributeData a;
  a.vAddAttributeString("sFormatName", "Lvk", 1);
  struct Case {
    int32_t length;
    const char* expected;
  } cases[] = {{1, ""}, {3, "Lv"}, {4, "Lvk"}, {100, "Lvk"}};
  for (const Case& c : cases) {
    char buffer[100];
    std::memset(buffer, 'x', sizeof buffer);
    EXPECT_EQ(a.iGetAttributeString("sFormatName", buffer, c.length), 0);
    EXPECT_STREQ(buffer, c.expected) << c.length;
  }
  a.vSetLanguage("ENUX");  // only three characters are kept
  EXPECT_STREQ(a.pcGetLanguage(), "ENU");
  char buffer[16];
  a.iGetAttributeString("sFormatName", buffer, sizeof buffer);
  EXPECT_STREQ(buffer, "Lvk");  // no English value: the German one
  a.iSetAttributeString("sFormatName", "Intensity", "ENU");
  a.iGetAttributeString("sFormatName", buffer, sizeof buffer);
  EXPECT_STREQ(buffer, "Intensity");
  int32_t type = -9, readOnly = -9, length = -9;
  EXPECT_EQ(a.iGetAttributeInfo("sFormatName", &type, &readOnly, &length), 0);
  EXPECT_EQ(type, TAttributeData::atString);
  EXPECT_EQ(readOnly, 1);
  EXPECT_EQ(length, 3);  // the German value's length whatever the language
  EXPECT_EQ(a.iGetAttributeInfo("sNone", &type, nullptr, &length), -2);
  EXPECT_EQ(type, 0);
  EXPECT_EQ(length, 0);
}

TEST(AttributeData, EnumerationReturnsOnlyReadWriteKeysInByteOrder) {
  TAttributeData a;
  a.vAddAttributeLong("lWriteOnly", 0, 2);
  a.vAddAttributeLong("lReadOnly", 0, 1);
  a.vAddAttributeFloat("fb", 0, 3);
  a.vAddAttributeFloat("fB", 0, 3);  // differs only in case: a second attribute
  a.vAddAttributeLong("bSmooth", 0, 3);
  char key[256];
  EXPECT_EQ(a.iGetNextRWAttributeKey(key), -2);  // a new store starts at the end
  EXPECT_EQ(rwKeys(a), (std::vector<std::string>{"bSmooth", "fB", "fb"}));

  // A key longer than the hosts' buffer is cut to 255 characters and the NUL.
  TAttributeData b;
  std::string longKey(400, 'k');
  b.vAddAttributeLong(longKey.c_str(), 0, 3);
  char buffer[300];
  std::memset(buffer, 'x', sizeof buffer);
  b.vStartGetRWAttributeKeys();
  EXPECT_EQ(b.iGetNextRWAttributeKey(buffer), 0);
  EXPECT_EQ(std::strlen(buffer), 255u);
  EXPECT_EQ(buffer[256], 'x');
}

TEST(AttributeData, CopyValuesAndAddMissingMergeStores) {
  TAttributeData plugin, form;
  plugin.vAddAttributeFloat("fWidth", 0.01f, 3);
  plugin.vAddAttributeLong("lUnit", 0, 3);
  form.vAddAttributeFloat("fWidth", 0.5f, 3);
  form.vAddAttributeString("edWidth", "Breite", 1);
  form.vSetLanguage("ENU");

  plugin.vCopyValues(form);
  float f = 0;
  plugin.iGetAttributeFloat("fWidth", &f);
  EXPECT_EQ(f, 0.5f);
  EXPECT_STREQ(plugin.pcGetLanguage(), "ENU");
  EXPECT_EQ(plugin.pFindAttribute("edWidth"), nullptr);  // nothing added

  form.vAddMissingAttributes(plugin);
  ASSERT_NE(form.pFindAttribute("lUnit"), nullptr);
  form.iSetAttributeLong("lUnit", 3);
  int32_t unit = -1;
  plugin.iGetAttributeLong("lUnit", &unit);
  EXPECT_EQ(unit, 0);  // a copy, not a shared item
  form.iGetAttributeFloat("fWidth", &f);
  EXPECT_EQ(f, 0.5f);  // existing items keep their values

  TAttributeData unrelated;
  unrelated.vSetLanguage("DEU");
  plugin.vCopyValues(unrelated);
  EXPECT_STREQ(plugin.pcGetLanguage(), "DEU");
  plugin.iGetAttributeFloat("fWidth", &f);
  EXPECT_EQ(f, 0.5f);
}

TEST(AttributeData, RemovingTheNextKeyDuringEnumerationIsSafe) {
  TAttributeData a;
  for (const char* k : {"a", "b", "c"}) a.vAddAttributeLong(k, 0, 3);
  char key[256];
  a.vStartGetRWAttributeKeys();
  ASSERT_EQ(a.iGetNextRWAttributeKey(key), 0);
  a.vRemoveAttribute("b");
  ASSERT_EQ(a.iGetNextRWAttributeKey(key), 0);
  EXPECT_STREQ(key, "c");
  EXPECT_EQ(a.iGetNextRWAttributeKey(key), -2);
}

TEST(AttributeData, DisplayNamesFollowTheLanguage) {
  TAttributeData a;
  a.vAddAttributeFloat("fWidth", 0, 3);
  a.vAddAttributeFloat("fTx", 0, 3);
  a.iSetAttributeName("fWidth", "Breite", "DEU");
  a.iSetAttributeName("fWidth", "Width", "ENU");
  a.iSetAttributeName("fTx", "Tx", "DEU");
  EXPECT_EQ(a.iSetAttributeName("fNone", "x", "DEU"), -2);
  a.vSetLanguage("ENU");
  char name[32];
  EXPECT_EQ(a.iGetAttributeName("fWidth", name, sizeof name), 0);
  EXPECT_STREQ(name, "Width");
  EXPECT_EQ(a.iGetAttributeName("fTx", name, sizeof name), 0);
  EXPECT_STREQ(name, "Tx");
  EXPECT_EQ(a.iGetAttributeName("fNone", name, sizeof name), -2);
  EXPECT_STREQ(name, "");
}

}  // namespace
