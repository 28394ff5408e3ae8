#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qvutils_ini.h"
#include "qvutils_text.h"
#include "qvutils_xml.h"

namespace {

// A tree as the spectral-file library writes it: groups with "items", typed leaves.
const char* kTree = R"(<?xml version="1.0"?>
<header type="1" DEU="Kopf" ENU="Head">
  <items>
    <device type="1">
      <items>
        <serial type="2" DEU="Seriennummer" ENU="Serial number">A-17</serial>
        <hidden type="16" visible="0">3</hidden>
      </items>
    </device>
    <gain type="64" range="0;10" digits="3">2.5</gain>
    <count type="32">7</count>
    <note type="4" v-size="3">line 1
line 2</note>
  </items>
</header>
)";

class XmlHandle : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(ulXML_CreateHandle(&h), 0u);
    ASSERT_EQ(ulXML_ParseBuffer(h, kTree), 0u);
  }
  void TearDown() override { ulXML_DeleteHandle(&h); }
  std::string name() {
    char16_t buf[256];
    EXPECT_EQ(ulXML_GetName(h, buf, 256, nullptr), 0u);
    return qvutils::fromUtf16(buf);
  }
  std::string value() {
    uint32_t needed = 0;
    EXPECT_EQ(ulXML_GetNodeDataString(h, nullptr, 0, &needed), 0u);
    std::u16string w(needed, u'\0');
    EXPECT_EQ(ulXML_GetNodeDataString(h, w.data(), needed, nullptr), 0u);
    return qvutils::fromUtf16(w.c_str());
  }
  void select(const char* path) {
    uint32_t found = 0;
    ASSERT_EQ(ulXML_SetPath(h, path, &found), 0u);
    ASSERT_EQ(found, 1u) << path;
  }
  QVXMLHANDLE h = nullptr;
};

TEST_F(XmlHandle, PathsNamesTypesAndValues) {
  select("/header/items/device/items/serial");
  uint32_t type = 0, access = 0;
  ulXML_GetNodeDataType(h, &type);
  EXPECT_EQ(type, kXmlText);
  EXPECT_EQ(name(), "Seriennummer");
  ASSERT_EQ(ulXML_SetLanguage(h, "ENU"), 0u);
  EXPECT_EQ(name(), "Serial number");
  EXPECT_STREQ(cpXML_GetLanguage(h), "ENU");
  EXPECT_EQ(value(), "A-17");
  ulXML_GetNodeAccess(h, &access, nullptr);
  EXPECT_EQ(access, 2u);  // editable unless marked
  char path[128];
  ulXML_GetCurrentNodePath(h, path, sizeof path, nullptr);
  EXPECT_STREQ(path, "/header/items/device/items/serial");

  select("/header");
  uint32_t n = 0;
  ulXML_GetNumberOfNodes(h, &n);
  EXPECT_EQ(n, 4u);  // the members of the group
  uint32_t found = 0;
  ASSERT_EQ(ulXML_SelectNodeByIndex(h, 3, &found), 0u);
  EXPECT_EQ(found, 1u);
  EXPECT_EQ(value(), "line 1\nline 2");
  EXPECT_EQ(ulXML_SelectNodeByIndex(h, 4, &found), 0u);
  EXPECT_EQ(found, 0u);
  EXPECT_NE(ulXML_SelectNodeByIndex(h, 4, nullptr), 0u);  // without found it is an error
  vError_Delete();
  ulXML_SetPath(h, "/header/items/gain", nullptr);
  float g = 0;
  ulXML_GetNodeDataFloat(h, &g);
  EXPECT_FLOAT_EQ(g, 2.5f);
  char16_t attr[64];
  ASSERT_EQ(ulXML_GetNodeAttribByName(h, "digits", attr, 64, nullptr, &found), 0u);
  EXPECT_EQ(found, 1u);
  EXPECT_EQ(qvutils::fromUtf16(attr), "3");
  ulXML_GetNodeAttribByName(h, "visible", attr, 64, nullptr, &found);
  EXPECT_EQ(found, 0u);
  EXPECT_EQ(ulXML_SetPath(h, "/header/items/nothere", &found), 0u);
  EXPECT_EQ(found, 0u);
}

TEST_F(XmlHandle, SettingTextChecksTypeAndRange) {
  select("/header/items/gain");
  struct Case {
    const char16_t* text;
    bool ok;
    uint32_t range;
    const char* stored;
  } cases[] = {
      {u"7.25", true, 0, "7.25"}, {u"-1", false, 1, "7.25"}, {u"10.5", false, 2, "7.25"},
      {u"abc", false, 0, "7.25"}, {u"10", true, 0, "10"},
  };
  for (const Case& c : cases) {
    uint32_t range = 99;
    uint32_t r = ulXML_SetNodeDataString(h, c.text, &range);
    EXPECT_EQ(r == 0, c.ok) << qvutils::fromUtf16(c.text);
    EXPECT_EQ(range, c.range) << qvutils::fromUtf16(c.text);
    EXPECT_EQ(value(), c.stored);
    vError_Delete();
  }
  double lo = 0, hi = 0;
  ulXML_GetNodeRange(h, &lo, &hi, nullptr);
  EXPECT_EQ(lo, 0);
  EXPECT_EQ(hi, 10);
  select("/header/items/count");  // unsigned: no range attribute, the type's limits
  uint32_t range = 0;
  EXPECT_NE(ulXML_SetNodeDataString(h, u"-3", &range), 0u);
  EXPECT_EQ(range, 1u);
  EXPECT_NE(ulXML_SetNodeDataString(h, u"2.5", &range), 0u);
  ASSERT_EQ(ulXML_SetNodeDataULong(h, 4000000000u, nullptr), 0u);
  uint32_t u = 0;
  ulXML_GetNodeDataULong(h, &u);
  EXPECT_EQ(u, 4000000000u);
  vError_Delete();
}

TEST_F(XmlHandle, LongTextsAndNamesHaveNoLimitOfOurOwn) {
  select("/header/items/note");
  std::u16string big(5000, u'\u00e4');
  ASSERT_EQ(ulXML_SetNodeDataString(h, big.c_str(), nullptr), 0u);
  uint32_t needed = 0;
  ulXML_GetNodeDataString(h, nullptr, 0, &needed);
  EXPECT_EQ(needed, 5001u);
  std::vector<char16_t> small(10);
  EXPECT_NE(ulXML_GetNodeDataString(h, small.data(), 10, &needed), 0u);  // never cut silently
  vError_Delete();
}

TEST_F(XmlHandle, WalkReportsEveryNodeBelowAPathAndRestoresTheSelection) {
  select("/header/items/gain");
  struct Seen {
    std::vector<std::string> nodes;
    std::vector<uint32_t> events;
  } seen;
  auto cb = [](uint32_t event, void* u1, void*, QVXMLHANDLE node, uint32_t type, int32_t depth,
               int32_t) -> uint32_t {
    auto* s = static_cast<Seen*>(u1);
    s->events.push_back(event);
    if (event != 2) return 0;
    char tag[64];
    ulXML_GetNodeName(node, tag, sizeof tag, nullptr);
    s->nodes.push_back(std::string(tag) + ":" + std::to_string(type) + ":" + std::to_string(depth));
    return 0;
  };
  ASSERT_EQ(ulXML_PassGroup(h, "/header", cb, &seen, nullptr, 0x5FF), 0u);
  EXPECT_EQ(seen.nodes, (std::vector<std::string>{"device:1:1", "serial:2:2", "hidden:16:2",
                                                  "gain:64:1", "count:32:1", "note:4:1"}));
  EXPECT_EQ(seen.events.front(), 1u);  // the group is entered ...
  seen = {};
  ulXML_PassGroup(h, "/header", cb, &seen, nullptr, 0x5FE);  // ... but not reported without bit 1
  EXPECT_EQ(seen.nodes.front(), "serial:2:2");
  char path[128];
  ulXML_GetCurrentNodePath(h, path, sizeof path, nullptr);
  EXPECT_STREQ(path, "/header/items/gain");

  auto stop = [](uint32_t event, void*, void*, QVXMLHANDLE, uint32_t, int32_t,
                 int32_t) -> uint32_t { return event == 2 ? 0x5100000u : 0u; };
  EXPECT_EQ(ulXML_PassGroup(h, "/header", stop, nullptr, nullptr, 0x5FE), 0x5100000u);
  vError_Delete();
}

TEST_F(XmlHandle, SerialiseParseCopyAndDelete) {
  uint32_t needed = 0;
  ASSERT_EQ(ulXML_WriteToBuffer(h, "/header/items/device", nullptr, 0, &needed), 0u);
  std::string sub(needed, '\0');
  ASSERT_EQ(ulXML_WriteToBuffer(h, "/header/items/device", sub.data(), needed, nullptr), 0u);
  EXPECT_NE(sub.find("<serial"), std::string::npos);
  EXPECT_EQ(sub.find("<gain"), std::string::npos);

  QVXMLHANDLE copy = nullptr;
  ASSERT_EQ(ulXML_CreateHandle(&copy), 0u);
  ASSERT_EQ(ulXML_CopyFromHandle(copy, h), 0u);  // root := root
  ASSERT_EQ(ulXML_SetPath(copy, "/header/items/device/items/serial", nullptr), 0u);
  ASSERT_EQ(ulXML_SetNodeDataString(copy, u"B-2", nullptr), 0u);
  select("/header/items/device/items/serial");
  EXPECT_EQ(value(), "A-17");                    // a copy, not a view
  ASSERT_EQ(ulXML_CopyFromHandle(h, copy), 0u);  // the edited node back
  EXPECT_EQ(value(), "B-2");
  ulXML_DeleteHandle(&copy);

  select("/header/items/device");
  ASSERT_EQ(ulXML_DeleteNode(h), 0u);
  char path[64];
  ulXML_GetCurrentNodePath(h, path, sizeof path, nullptr);
  EXPECT_STREQ(path, "/header");
  uint32_t found = 1;
  ulXML_SetPath(h, "/header/items/device/items/serial", &found);
  EXPECT_EQ(found, 0u);

  EXPECT_NE(ulXML_ParseBuffer(h, "<a><b></a>"), 0u);
  char msg[256];
  ulError_GetMessageA(msg, sizeof msg, nullptr);
  EXPECT_NE(std::string(msg).find("XML"), std::string::npos);
  vError_Delete();
}

// Same-named siblings, and two top nodes: the path the handle gives for each node leads back
// to that node (the second "x" used to get the path of the first).
TEST(XmlHandleBuild, EveryNodesPathLeadsBackToIt) {
  const char* kTwins = R"(<r type="1"><items><x type="16">1</x><x type="16">2</x><y type="16">3</y><x type="16">4</x></items></r>
<r type="1"><items><x type="16">5</x></items></r>)";
  QVXMLHANDLE h = nullptr;
  ASSERT_EQ(ulXML_CreateHandle(&h), 0u);
  ASSERT_EQ(ulXML_ParseBuffer(h, kTwins), 0u);
  std::vector<std::pair<std::string, int32_t>> seen;
  auto cb = [](uint32_t event, void* u1, void*, QVXMLHANDLE node, uint32_t, int32_t, int32_t) -> uint32_t {
    if (event != 2) return 0;
    char path[256];
    int32_t value = 0;
    ulXML_GetCurrentNodePath(node, path, sizeof path, nullptr);
    ulXML_GetNodeDataLong(node, &value);
    static_cast<std::vector<std::pair<std::string, int32_t>>*>(u1)->emplace_back(path, value);
    return 0;
  };
  ASSERT_EQ(ulXML_PassGroup(h, "/", cb, &seen, nullptr, 0x5FE), 0u);
  const std::vector<std::pair<std::string, int32_t>> expected = {
      {"/r/items/x", 1}, {"/r/items/x[2]", 2}, {"/r/items/y", 3}, {"/r/items/x[3]", 4}, {"/r[2]/items/x", 5}};
  EXPECT_EQ(seen, expected);
  for (const auto& [path, value] : expected) {
    SCOPED_TRACE(path);
    uint32_t found = 0;
    int32_t back = 0;
    ASSERT_EQ(ulXML_SelectNodeByPath(h, path.c_str(), &found), 0u);
    ASSERT_EQ(found, 1u);
    ulXML_GetNodeDataLong(h, &back);
    EXPECT_EQ(back, value);
  }
  for (const char* nowhere : {"/r/items/x[4]", "/r/items/x[0]", "/r/items/x[]", "/r/items/x[a]", "/r/items/x[2",
                              "/r/items/[2]", "/r[3]"}) {
    uint32_t found = 1;
    EXPECT_EQ(ulXML_SelectNodeByPath(h, nowhere, &found), 0u);
    EXPECT_EQ(found, 0u) << nowhere;
  }
  ulXML_DeleteHandle(&h);
}

// A tree that holds nothing (a new handle, or one whose top node was deleted) is written as
// the XML declaration alone; that text reads again as an empty tree (it used to be refused:
// "No document element found"). A text that is no tree at all is still refused.
TEST_F(XmlHandle, AnEmptyTreeIsWrittenAndReadAgain) {
  auto written = [](QVXMLHANDLE from) {
    uint32_t needed = 0;
    EXPECT_EQ(ulXML_WriteToBuffer(from, "/", nullptr, 0, &needed), 0u);
    std::string text(needed, '\0');
    EXPECT_EQ(ulXML_WriteToBuffer(from, "/", text.data(), needed, nullptr), 0u);
    return std::string(text.c_str());
  };
  QVXMLHANDLE fresh = nullptr;
  ASSERT_EQ(ulXML_CreateHandle(&fresh), 0u);
  select("/header");
  ASSERT_EQ(ulXML_DeleteNode(h), 0u);
  for (QVXMLHANDLE empty : {fresh, h}) {
    const std::string text = written(empty);
    EXPECT_EQ(text, "<?xml version=\"1.0\"?>\n");
    QVXMLHANDLE again = nullptr;
    ASSERT_EQ(ulXML_CreateHandle(&again), 0u);
    ASSERT_EQ(ulXML_ParseBuffer(again, kTree), 0u);
    EXPECT_EQ(ulXML_ParseBuffer(again, text.c_str()), 0u);
    uint32_t count = 7;
    EXPECT_EQ(ulXML_GetNumberOfNodes(again, &count), 0u);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(written(again), text);
    ulXML_DeleteHandle(&again);
  }
  ulXML_DeleteHandle(&fresh);
  for (const char* noTree : {"", "  \n", "text", "<!-- a comment -->", "<?xml version=\"1.0\"?>\ntext"}) {
    SCOPED_TRACE(noTree);
    EXPECT_EQ(ulXML_ParseBuffer(h, noTree), kXmlErrParse);
    char msg[256];
    ulError_GetMessageA(msg, sizeof msg, nullptr);
    EXPECT_EQ(std::string(msg).rfind("XML: No document element found", 0), 0u) << msg;
    vError_Delete();
  }
}

// Node and attribute names are names XML allows, so the tree written reads again with them
// (a node "a b" used to be added and written as "<a b ... />", which no reader takes).
TEST(XmlHandleBuild, NamesOfAddedNodesAndAttributesAreXmlNames) {
  const struct {
    const char* name;
    bool allowed;
  } cases[] = {
      {"x", true},       {"_x", true},        {"a-1.b", true},     {"ns:x", true},  {"Gr\u00f6\u00dfe", true},
      {"", false},       {"a b", false},      {"1x", false},       {"-x", false},   {".x", false},
      {"a/b", false},    {"~x", false},       {"x>", false},       {"a\"b", false}, {"a=b", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QVXMLHANDLE h = nullptr;
    ASSERT_EQ(ulXML_CreateHandle(&h), 0u);
    ASSERT_EQ(ulXML_AddNode(h, "top", kXmlGroup), 0u);
    const uint32_t node = ulXML_AddNode(h, c.name, kXmlLong);
    ASSERT_EQ(ulXML_SetPath(h, "/top", nullptr), 0u);
    const uint32_t attribute = ulXML_SetNodeAttribByName(h, c.name, u"1");
    if (c.allowed) {
      EXPECT_EQ(node, 0u);
      EXPECT_EQ(attribute, 0u);
    } else {
      EXPECT_EQ(node, kXmlErrValue);
      EXPECT_EQ(attribute, kXmlErrValue);
      char msg[256];
      ulError_GetMessageA(msg, sizeof msg, nullptr);
      EXPECT_EQ(std::string(msg), "XML: invalid attribute name '" + std::string(c.name) + "'");
    }
    uint32_t needed = 0;
    ASSERT_EQ(ulXML_WriteToBuffer(h, "/", nullptr, 0, &needed), 0u);
    std::string text(needed, '\0');
    ASSERT_EQ(ulXML_WriteToBuffer(h, "/", text.data(), needed, nullptr), 0u);
    QVXMLHANDLE again = nullptr;
    ASSERT_EQ(ulXML_CreateHandle(&again), 0u);
    EXPECT_EQ(ulXML_ParseBuffer(again, text.c_str()), 0u) << text;
    uint32_t found = 0;
    EXPECT_EQ(ulXML_SetPath(again, ("/top/items/" + std::string(c.name)).c_str(), &found), 0u);
    EXPECT_EQ(found, c.allowed ? 1u : 0u) << text;
    ulXML_DeleteHandle(&again);
    ulXML_DeleteHandle(&h);
    vError_Delete();
  }
}

TEST(XmlHandleBuild, NodesAddedUnderItemsAndBadHandlesRefused) {
  QVXMLHANDLE h = nullptr;
  ASSERT_EQ(ulXML_CreateHandle(&h), 0u);
  ASSERT_EQ(ulXML_AddNode(h, "user", kXmlGroup), 0u);
  ASSERT_EQ(ulXML_AddNode(h, "cri_general", kXmlDouble), 0u);
  ASSERT_EQ(ulXML_SetNodeDataDouble(h, 95.5, nullptr), 0u);
  uint32_t found = 0;
  ASSERT_EQ(ulXML_SetPath(h, "/user/items/cri_general", &found), 0u);
  EXPECT_EQ(found, 1u);
  double d = 0;
  ulXML_GetNodeDataDouble(h, &d);
  EXPECT_EQ(d, 95.5);
  ulXML_DeleteHandle(&h);
  EXPECT_EQ(h, nullptr);
  int notAHandle = 0;
  EXPECT_EQ(ulXML_GetNodeDataDouble(&notAHandle, &d), kXmlErrHandle);
  EXPECT_EQ(ulXML_SetPath(nullptr, "/", nullptr), kXmlErrHandle);
  vError_Delete();
}

// Trees from users' files can be nested to any depth: a walk keeps its own stack (a walk
// over 100 000 levels used to overflow the thread's), and text nested deeper than any writer
// nests is refused when parsed, with a clear message.
TEST(XmlHandleBuild, DeepTreesAreWalkedWithoutRecursionAndRefusedWhenParsed) {
  constexpr int kDepth = 100000;
  QVXMLHANDLE h = nullptr;
  ASSERT_EQ(ulXML_CreateHandle(&h), 0u);
  for (int i = 0; i < kDepth; ++i) ASSERT_EQ(ulXML_AddNode(h, "g", kXmlGroup), 0u);
  ASSERT_EQ(ulXML_AddNode(h, "leaf", kXmlLong), 0u);
  struct Seen {
    int events[4] = {0, 0, 0, 0};
    int deepest = 0;
    int open = 0;  // groups entered and not yet left: never negative, 0 at the end
    bool ordered = true;
  } seen;
  auto cb = [](uint32_t event, void* u1, void*, QVXMLHANDLE, uint32_t type, int32_t depth, int32_t) -> uint32_t {
    auto* s = static_cast<Seen*>(u1);
    ++s->events[event & 3];
    if (event == 1) ++s->open;
    if (event == 3 && --s->open < 0) s->ordered = false;
    if (event == 2 && type == kXmlLong) s->deepest = depth;
    return 0;
  };
  ASSERT_EQ(ulXML_PassGroup(h, "/", cb, &seen, nullptr, 0x5FF), 0u);
  EXPECT_EQ(seen.events[1], kDepth);
  EXPECT_EQ(seen.events[2], kDepth + 1);  // every group and the leaf
  EXPECT_EQ(seen.events[3], kDepth);
  EXPECT_EQ(seen.deepest, kDepth + 1);
  EXPECT_TRUE(seen.ordered);
  EXPECT_EQ(seen.open, 0);
  ulXML_DeleteHandle(&h);

  auto nested = [](int depth) {
    std::string text;
    for (int i = 0; i < depth; ++i) text += "<a>";
    for (int i = 0; i < depth; ++i) text += "</a>";
    return text;
  };
  ASSERT_EQ(ulXML_CreateHandle(&h), 0u);
  EXPECT_EQ(ulXML_ParseBuffer(h, nested(256).c_str()), 0u);
  EXPECT_EQ(ulXML_ParseBuffer(h, nested(kDepth).c_str()), kXmlErrParse);
  char msg[256];
  ulError_GetMessageA(msg, sizeof msg, nullptr);
  EXPECT_STREQ(msg, "XML: nested deeper than 256 levels");
  vError_Delete();
  // The handle keeps the tree it had.
  uint32_t found = 0;
  ASSERT_EQ(ulXML_SetPath(h, "/a/a", &found), 0u);
  EXPECT_EQ(found, 1u);
  ulXML_DeleteHandle(&h);
}

}  // namespace
