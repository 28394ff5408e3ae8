#include <cmath>
#include <fstream>
#include <functional>
#include <sstream>
#include <vector>

#include "TLvkData.h"
#include "TLvkFilterListParam.h"
#include "TestSupport.h"

using testsupport::expectError;
using testsupport::replaceAll;

namespace {

constexpr uint32_t kPluginError = 0x5100000;

// ".qvl" text of a grid of nC planes (step dc) and nG gamma angles (step dg).
std::string qvl(int nC, double dc, int nG, double dg, const std::function<double(int, int)>& value) {
  std::ostringstream s;
  s << "[Lvk]\r\nLichtstrom=2000\r\nMc=" << nC << "\r\nDc=" << dc << "\r\nNg=" << nG << "\r\nDg=" << dg << "\r\n";
  s << "[Lvk/C]\r\n";
  for (int i = 0; i < nC; ++i) s << i << "=" << i * dc << "\r\n";
  s << "[Lvk/G]\r\n";
  for (int j = 0; j < nG; ++j) s << j << "=" << j * dg << "\r\n";
  s << "[Lvk/Data]\r\nBasis=1000\r\n";
  for (int i = 0; i < nC; ++i) {
    s << i << "=";
    for (int j = 0; j < nG; ++j) s << value(i, j) << " ";
    s << "\r\n";
  }
  return s.str();
}

class LvkFilterHost : public testsupport::PluginHostTest {
 protected:
  std::string writeFile(const std::string& name, const std::string& text) {
    std::string p = path(name);
    std::ofstream(p, std::ios::binary) << text;
    return p;
  }
  std::string readFile(const std::string& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  void vSetFilterConfig(const std::string& text) { vSetConfig(replaceAll(text, "@FILTER@", FILTER_GOOD)); }
  // A 4 x 5 grid (90° by 45°) whose node (c, g) holds 10c + g + 1.
  std::string smallLid() { return writeFile("small.qvl", qvl(4, 90, 5, 45, [](int c, int g) { return 10 * c + g + 1; })); }
};

TEST_F(LvkFilterHost, EveryLoadErrorNamesThePath) {
  struct Case {
    std::string path, text;
  } cases[] = {
      {"", "Fehler beim Laden des Filters []"},
      {"/nonexistent/libQVFilter.so", "Fehler beim Laden des Filters [/nonexistent/libQVFilter.so]"},
      {LIBRARY_NOENTRY, std::string("Filter [") + LIBRARY_NOENTRY + "]: Funktion fehlt (iInitialize)"},
      {FILTER_BADSIZE, std::string("Filter [") + FILTER_BADSIZE + "]: Initialisierung fehlgeschlagen"},
      {FILTER_INITFAILS, std::string("Filter [") + FILTER_INITFAILS + "]: Initialisierung fehlgeschlagen"},
  };
  const std::string lid = smallLid();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    TLvkFilterContainer container;
    expectError([&] { container.vLoadLibrary(c.path); }, kPluginError, c.text);
    EXPECT_FALSE(container.bIsInitialized());
    container.bReadLidFile(lid);
    EXPECT_TRUE(container.bIsDataLoaded());
    expectError([&] { container.iStart(path("out").c_str()); }, kPluginError, "Filter nicht initialisiert");
    expectError([&] { container.bParameterFormAvailable(); }, kPluginError, "Filter nicht initialisiert");
    expectError([&] { container.vWriteParam(nullptr, "X", nullptr); }, kPluginError, "Filter nicht initialisiert");
  }
}

TEST_F(LvkFilterHost, FilterFromConfigurationExportsTheLid) {
  vSetFilterConfig(
      "[LvkFilter]\r\nNumber=1\r\nCurrent=0\r\nUse=1\r\n[LvkFilter/Filter0]\r\nLibrary=@FILTER@\r\n"
      "[LvkFilter/Filter0/Param]\r\nlRows=5\r\nfScale=0.25\r\nsTitle=Projektion\r\n");
  TLvkFilterListParam list;
  list.vLoadFilter(nullptr, nullptr, nullptr);
  ASSERT_EQ(list.rGetFilterList().size(), 1u);
  EXPECT_TRUE(list.bGetUseFilter());
  TLvkFilterContainer& filter = *list.rGetFilterList()[0];
  char name[64];
  EXPECT_EQ(filter.sGetAttributeString("sFormatName", name, sizeof name), 0);
  EXPECT_STREQ(name, "Testformat");
  EXPECT_FALSE(filter.bParameterFormAvailable());
  EXPECT_EQ(filter.bShowParameterForm(), 5);

  expectError([&] { filter.iStart(path("none").c_str()); }, kPluginError, "Keine Daten vorhanden");
  filter.bReadLidFile(smallLid());
  ASSERT_TRUE(filter.bIsDataLoaded());
  EXPECT_EQ(filter.iStart(path("export").c_str()), 0);
  EXPECT_EQ(readFile(path("export.txt")),
            "handle 1\nsize 4 5\nvalue 13\nparam56 2000\nparam28x29 360\nparam53 90 param52 45\n"
            "atAngle 6.5\nrange 0 4 0 1 2 3\nlastAngles 270 180\ntitle Projektion rows 5 scale 0.25\n");

  // A filter's failure code comes back unchanged.
  QVMemIniFile failing;
  failing.vReadFromString("[LvkFilter/Filter0/Param]\nlResult=6\n");
  list.vReadFilterParam(&failing, 0, nullptr, nullptr);
  list.vReadFilterParam(&failing, 5, nullptr, nullptr);  // outside the list: nothing
  EXPECT_EQ(filter.iStart(path("export").c_str()), 6);

  // Only the attributes, "Current" and "Use" are written.
  QVMemIniFile out;
  list.vSetFilterIndex(3);
  list.vWriteIni(&out, "Dialog", nullptr);
  std::vector<std::string> sections;
  out.vReadSections(sections);
  EXPECT_EQ(sections, (std::vector<std::string>{"Dialog/LvkFilter/Filter0/Param", "Dialog/LvkFilter"}));
  EXPECT_EQ(out.sReadString("Dialog/LvkFilter/Filter0/Param", "lRows", ""), "5");
  EXPECT_EQ(out.sReadString("Dialog/LvkFilter/Filter0/Param", "sTitle", ""), "Projektion");
  EXPECT_EQ(out.sReadString("Dialog/LvkFilter/Filter0/Param", "lResult", ""), "6");
  EXPECT_EQ(out.sReadString("Dialog/LvkFilter", "Current", ""), "0");
  EXPECT_TRUE(out.bReadBool("Dialog/LvkFilter", "Use", false));
  QVMemIniFile single;
  list.vWriteFilterParam(&single, 0, nullptr, "Sub");
  EXPECT_EQ(single.sReadString("Sub/Filter0/Param", "lRows", ""), "5");
}

TEST_F(LvkFilterHost, ListSelectionRules) {
  TLvkFilterListParam list;
  vSetFilterConfig(
      "[LvkFilter]\nNumber=2\nCurrent=4\n[LvkFilter/Filter0]\nLibrary=@FILTER@\n[LvkFilter/Filter1]\nLibrary=@FILTER@\n");
  list.vLoadFilter(nullptr, nullptr, nullptr);
  EXPECT_EQ(list.rGetFilterList().size(), 2u);
  EXPECT_EQ(list.iGetSelectedIndex(), 0);
  EXPECT_FALSE(list.bGetUseFilter());
  list.vSetFilterIndex(1);
  list.vSetUseFilter(true);

  vSetFilterConfig("[LvkFilter]\nCurrent=0\nUse=0\n");
  list.vLoadFilter(nullptr, nullptr, nullptr);
  EXPECT_TRUE(list.rGetFilterList().empty());
  EXPECT_EQ(list.iGetSelectedIndex(), 1);
  EXPECT_TRUE(list.bGetUseFilter());

  // A missing library ends the load; the filters before it stay.
  vSetFilterConfig("[LvkFilter]\nNumber=2\n[LvkFilter/Filter0]\nLibrary=@FILTER@\n");
  expectError([&] { list.vLoadFilter(nullptr, nullptr, nullptr); }, kPluginError, "Fehler beim Laden des Filters []");
  EXPECT_EQ(list.rGetFilterList().size(), 1u);
}

TEST_F(LvkFilterHost, CallbacksRefuseWithoutContextOrLid) {
  TLvkFilterContainer host;
  float f = 7, g = 7;
  int32_t a = 7, b = 7, r[6];
  float cs[4], gs[5];
  intptr_t h = 7;
  struct Call {
    const char* name;
    std::function<int32_t(void*)> call;
  } calls[] = {
      {"Param56", [&](void* c) { return TLvkFilterContainer::iLidGetParam56(c, &f); }},
      {"Param28x29", [&](void* c) { return TLvkFilterContainer::iLidGetParam28x29(c, &f); }},
      {"Size", [&](void* c) { return TLvkFilterContainer::iLidGetSize(c, &a, &b); }},
      {"Param52And53", [&](void* c) { return TLvkFilterContainer::iLidGetParam52And53(c, &f, &g); }},
      {"Value", [&](void* c) { return TLvkFilterContainer::iLidGetValue(c, 0, 0, &f); }},
      {"ValueAtAngle", [&](void* c) { return TLvkFilterContainer::iLidGetValueAtAngle(c, 0, 0, &f); }},
      {"Angles", [&](void* c) { return TLvkFilterContainer::iLidGetAngles(c, cs, gs, 4, 5); }},
      {"OccupiedRange",
       [&](void* c) { return TLvkFilterContainer::iLidGetOccupiedRange(c, &r[0], &r[1], &r[2], &r[3], &r[4], &r[5], 1); }},
      {"Handle", [&](void* c) { return TLvkFilterContainer::iLidGetHandle(c, &h); }},
  };
  for (const Call& c : calls) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.call(nullptr), 2);
    EXPECT_EQ(c.call(&host), 1);
  }
  EXPECT_EQ(f, 0);
  EXPECT_EQ(a, 0);
  EXPECT_EQ(h, 0);

  // C planes but no gamma angles: read without error, yet nothing is loaded.
  host.bReadLidFile(writeFile("flat.qvl", "[Lvk]\nMc=4\nDc=90\nNg=0\nDg=0\n"));
  EXPECT_FALSE(host.bIsDataLoaded());
  EXPECT_EQ(TLvkFilterContainer::iLidGetSize(&host, &a, &b), 1);

  expectError([&] { host.bReadLidFile(path("missing.qvl")); }, 0x3300000,
              "Fehler beim Lesen der Datei [" + path("missing.qvl") + "]");
  host.bReadLidFile(smallLid());
  EXPECT_TRUE(host.bIsDataLoaded());
  expectError([&] { host.bReadLidFile(path("missing.qvl")); }, 0x3300000,
              "Fehler beim Lesen der Datei [" + path("missing.qvl") + "]");
  EXPECT_FALSE(host.bIsDataLoaded());
}

TEST_F(LvkFilterHost, CallbacksAnswerFromTheLoadedLid) {
  TLvkFilterContainer host;
  // 24 planes by 181 angles, occupied only in planes 0-3 and 20-23, gamma rows 1-90.
  auto lobes = [](int c, int g) { return ((c <= 3 || c >= 20) && g >= 1 && g <= 90) ? 5.0 + c : 0.0; };
  host.bReadLidFile(writeFile("lobes.qvl", qvl(24, 15, 181, 1, lobes)));
  ASSERT_TRUE(host.bIsDataLoaded());
  intptr_t handle = 0;
  EXPECT_EQ(TLvkFilterContainer::iLidGetHandle(&host, &handle), 0);
  EXPECT_EQ(handle, reinterpret_cast<intptr_t>(&host.rGetLid()));

  int32_t nC = 0, nG = 0;
  EXPECT_EQ(TLvkFilterContainer::iLidGetSize(&host, &nC, &nG), 0);
  EXPECT_EQ(nC, 24);
  EXPECT_EQ(nG, 181);
  float first = 0, second = 0, v = 9;
  EXPECT_EQ(TLvkFilterContainer::iLidGetParam52And53(&host, &first, &second), 0);
  EXPECT_EQ(first, 15.0f);  // parameter 53: C step
  EXPECT_EQ(second, 1.0f);  // parameter 52: gamma step
  EXPECT_EQ(TLvkFilterContainer::iLidGetValue(&host, 21, 90, &v), 0);
  EXPECT_EQ(v, 26.0f);
  EXPECT_EQ(TLvkFilterContainer::iLidGetValue(&host, 24, 0, &v), 3);
  EXPECT_EQ(v, 0.0f);
  EXPECT_EQ(TLvkFilterContainer::iLidGetValue(&host, 0, 181, &v), 3);
  // Between plane 23 (345°) and plane 0 (360°) the lookup wraps around.
  EXPECT_EQ(TLvkFilterContainer::iLidGetValueAtAngle(&host, 352.5f, 10.0f, &v), 0);
  EXPECT_FLOAT_EQ(v, (28.0f + 5.0f) / 2);

  std::vector<float> cs(24, -1.0f), gs(181, -1.0f);
  EXPECT_EQ(TLvkFilterContainer::iLidGetAngles(&host, cs.data(), gs.data(), 24, 180), 4);
  EXPECT_EQ(cs[0], -1.0f);
  EXPECT_EQ(gs[0], -1.0f);
  EXPECT_EQ(TLvkFilterContainer::iLidGetAngles(&host, cs.data(), gs.data(), 24, 181), 0);
  EXPECT_EQ(cs[23], 345.0f);
  EXPECT_EQ(gs[180], 180.0f);

  // Angles a filter computed as NaN or infinity are no place on the grid; finite ones go
  // round the circle and over the pole.
  const struct {
    float c, g;
    int32_t result;
    float value;
  } angles[] = {
      {NAN, 10.0f, 3, 0.0f},       {0.0f, NAN, 3, 0.0f},        {INFINITY, 10.0f, 3, 0.0f},
      {0.0f, -INFINITY, 3, 0.0f},  {720.0f, 10.0f, 0, 5.0f},    {-360.0f, 200.0f, 0, 0.0f},
  };
  for (const auto& a : angles) {
    v = 9;
    EXPECT_EQ(TLvkFilterContainer::iLidGetValueAtAngle(&host, a.c, a.g, &v), a.result) << a.c << " " << a.g;
    EXPECT_EQ(v, a.value) << a.c << " " << a.g;
  }

  auto range = [&](int32_t flag) {
    std::vector<int32_t> r(6, -7);
    EXPECT_EQ(TLvkFilterContainer::iLidGetOccupiedRange(&host, &r[0], &r[1], &r[2], &r[3], &r[4], &r[5], flag), 0);
    return r;
  };
  EXPECT_EQ(range(1), (std::vector<int32_t>{0, 90, 0, 4, 20, 23}));
  EXPECT_EQ(range(0), (std::vector<int32_t>{0, 180, 0, 11, 12, 23}));

  // A LID of C 0..90 and gamma 0..90 has values there only: the host answers the LID model's
  // lookup (the LID library's), between the nodes, and 0 beyond the planes and rows, not the
  // value of the nearest edge.
  host.bReadLidFile(writeFile("part.qvl", qvl(4, 30, 4, 30, [](int c, int g) { return 100 + 30 * c + 10 * g; })));
  ASSERT_TRUE(host.bIsDataLoaded());
  const struct {
    float c, g, value;
  } part[] = {{45, 15, 150}, {90, 90, 220}, {135, 0, 0}, {350, 30, 0}, {60, 120, 0}};
  for (const auto& k : part) {
    EXPECT_EQ(TLvkFilterContainer::iLidGetValueAtAngle(&host, k.c, k.g, &v), 0);
    EXPECT_FLOAT_EQ(v, k.value) << "C " << k.c << " gamma " << k.g;
    EXPECT_FLOAT_EQ(v, float(host.rGetLid().dGetLichtstaerkeAt(k.c, k.g)));
  }
}

}  // namespace
