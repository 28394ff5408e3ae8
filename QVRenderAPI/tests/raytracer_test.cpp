#include <array>
#include <cstring>
#include <fstream>
#include <vector>

#include "TLanguage.h"
#include "TRayTracerContainer.h"
#include "TRayTracerListParam.h"
#include "TestSupport.h"

#ifdef QV_HAVE_TRAY_HEADER
#include "TRay.h"
static_assert(sizeof(TRay) == QVRAY_FLOATS_PER_RAY * sizeof(float));
static_assert(offsetof(TRay, amplitude) == 6 * sizeof(float));
#endif

using testsupport::expectError;
using testsupport::replaceAll;

namespace {

using testsupport::kPluginError;

class RayTracerHost : public testsupport::PluginHostTest {
 protected:
  // Configuration text with @CUBOID@ and @SPHERE@ standing for the test plug-ins.
  void vSetConfigWithPlugins(const std::string& text) {
    vSetConfig(replaceAll(replaceAll(text, "@CUBOID@", TRACER_CUBOID), "@SPHERE@", TRACER_SPHERE));
  }
};

using Ray = std::array<float, 7>;
TRay* rays(std::vector<Ray>& v) { return reinterpret_cast<TRay*>(v.data()); }

std::vector<Ray> makeRays(int n) {
  std::vector<Ray> v;
  for (int i = 0; i < n; ++i) {
    float f = static_cast<float>(i);
    v.push_back({f, 10 + f, 20 + f, 0.1f * f, 0.2f, 0.3f, 100 + f});
  }
  return v;
}

TEST_F(RayTracerHost, EveryLoadErrorNamesThePath) {
  const std::string notALibrary = path("libnotalibrary.so");
  std::ofstream(notALibrary) << "not an ELF file";
  struct Case {
    std::string path;
    std::string text;  // empty: only the prefix is checked
  } cases[] = {
      {"", "Fehler beim Laden der Bibliothek [] (Fehlercode 0x00000002)"},
      {"/nonexistent/libQVNone.so",
       "Fehler beim Laden der Bibliothek [/nonexistent/libQVNone.so] (Fehlercode 0x00000002)"},
      {notALibrary, ""},
      {TRACER_NOENTRY, std::string("Filter [") + TRACER_NOENTRY + "]: Funktion fehlt (iInitialize)"},
      {TRACER_OLD, std::string("Filter [") + TRACER_OLD + "]: Initialisierung fehlgeschlagen"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    TRayTracerContainer container;
    try {
      container.vLoadLibrary(c.path);
      ADD_FAILURE() << "loaded";
    } catch (const qv::Error& e) {
      EXPECT_EQ(e.code(), kPluginError);
      if (c.text.empty())
        EXPECT_EQ(e.text().rfind("Fehler beim Laden der Bibliothek [" + c.path + "] (Fehlercode 0x", 0), 0u)
            << e.text();
      else
        EXPECT_EQ(e.text(), c.text);
    }
    qv::deleteError();
    EXPECT_FALSE(container.bIsInitialized());
    EXPECT_EQ(container.rsGetLibraryPath(), c.path);
    int32_t size = 0;
    expectError([&] { container.lGetMaxBlockSize(size); }, kPluginError, "Filter nicht initialisiert");
  }
}

// The table of a tracer's values shows them as its parameter form does: lengths in the unit
// "lUnit" chooses (0 mm, 1 cm, 2 inch, 3 m, any other mm) with it, angles with "°", the
// symmetry axis plain; other values, and every value of a tracer without a unit, as the list
// holds them.
TEST(RayTracerShownValues, LengthsInTheFormsUnitAnglesInDegrees) {
  TLanguage::setDeutsch();
  const int32_t mm = 0, cm = 1, inch = 2, m = 3, other = 7;
  const struct {
    const char* key;
    float value;
    const int32_t* unit;
    const char* shown;
  } cases[] = {
      {"fRadius", 0.025f, &mm, "25 mm"},        {"fRadius", 0.025f, &cm, "2,5 cm"},
      {"fWidth", 0.0254f, &inch, "1 inch"},     {"fTx", -0.5f, &m, "-0,5 m"},
      {"fMaxDistAxis", 0.1f, &other, "100 mm"}, {"fRotX", -123.456f, &mm, "-123,456°"},
      {"fVX", 0.5f, &mm, "0,5"},                {"fScale", 0.5f, &mm, "5,000000e-01"},
      {"fRadius", 0.025f, nullptr, "2,500000e-02"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(TRayTracerContainer::sShownFloat(c.key, c.value, c.unit), c.shown) << c.key << " " << c.value;
}

TEST(PluginTables, AnEmptySlotMakesATableUnusable) {
  QVRAYTRACER_FUNC table;
  std::memset(&table, 0x5A, sizeof table);
  EXPECT_TRUE(qvplugin::bAllSlotsFilled(table));
  table.ulSize = 0;  // the header words are not slots
  table.ulReserved = 0;
  EXPECT_TRUE(qvplugin::bAllSlotsFilled(table));
  table.iStop = nullptr;
  EXPECT_FALSE(qvplugin::bAllSlotsFilled(table));
  std::memset(&table, 0x5A, sizeof table);
  table.iSetLanguage = nullptr;  // the last slot counts too
  EXPECT_FALSE(qvplugin::bAllSlotsFilled(table));
}

TEST_F(RayTracerHost, RelativePathsAreLookedUpBesideTheProgramNeverInTheWorkingFolder) {
  const std::filesystem::path plugin = TRACER_CUBOID;
  const std::string relative = plugin.parent_path().filename().string() + "/" + plugin.filename().string();
  // A copy that exists only in the working folder.
  std::filesystem::copy_file(plugin, dir / "libQVOnlyHere.so");
  const auto oldCwd = std::filesystem::current_path();
  std::filesystem::current_path(dir);
  struct Case {
    std::string path;
    bool loads;
  } cases[] = {
      {relative, true},
      // A Windows name of the configuration, with a backslash.
      {plugin.parent_path().filename().string() + "\\QVTestTracerCuboid.dll", true},
      {"libQVOnlyHere.so", false},
      {"./libQVOnlyHere.so", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    TRayTracerContainer container;
    try {
      container.vLoadLibrary(c.path);
    } catch (const qv::Error& e) {
      EXPECT_EQ(e.text(), "Fehler beim Laden der Bibliothek [" + c.path + "] (Fehlercode 0x00000002)");
      qv::deleteError();
    }
    EXPECT_EQ(container.bIsInitialized(), c.loads);
    if (c.loads) {
      EXPECT_EQ(container.rsGetIdName(), "QVTestCuboid");
    }
  }
  std::filesystem::current_path(oldCwd);
}

TEST_F(RayTracerHost, OperationsRefuseAnUnloadedContainer) {
  TRayTracerContainer c;
  std::vector<Ray> in = makeRays(1), out(1);
  int32_t n = 0, changed = 0;
  char buf[8];
  const std::vector<std::function<void()>> calls = {
      [&] { c.iStart(); },
      [&] { c.iCalculate(rays(in), 1, rays(out), n, nullptr); },
      [&] { c.vSetCameraRadius(2.0f); },
      [&] { c.sGetAttributeString("sName", buf, sizeof buf); },
      [&] { c.bShowParameterForm(0, &changed); },
      [&] { c.bParameterFormAvailable(); },
      [&] { c.vWriteParam(nullptr, "X", nullptr); },
      [&] { c.vReadParam(nullptr, "X", nullptr); },
  };
  for (const auto& call : calls) expectError(call, kPluginError, "Filter nicht initialisiert");
}

TEST_F(RayTracerHost, ListLoadsFromConfigurationAndAttributesComeBack) {
  vSetConfigWithPlugins(
      "[RayTracer]\nNumber=2\nCurrent=1\n"
      "[RayTracer/RayTracer0]\nLibrary=@CUBOID@\n"
      "[RayTracer/RayTracer0/Param]\nlStep=2\nfOffset=1.5\nsLabel=Kiste\n"
      "[RayTracer/RayTracer1]\nLibrary=@SPHERE@\n");
  {
    TRayTracerListParam list;
    ASSERT_EQ(list.iLoad(nullptr, nullptr, nullptr, false), 2);
    ASSERT_EQ(list.rGetList().size(), 2u);
    EXPECT_EQ(list.iGetSelectedIndex(), 1);
    TRayTracerContainer& cuboid = *list.rGetList()[0];
    EXPECT_EQ(cuboid.rsGetIdName(), "QVTestCuboid");
    EXPECT_EQ(cuboid.rsGetName(), "Testquader");
    EXPECT_EQ(list.rGetList()[1]->rsGetIdName(), "QVTestSphere");
    // Named read/write attributes in key order; lHidden and lBadCount have no display name.
    EXPECT_EQ(cuboid.rGetAttributeNames(), (std::vector<std::string>{"Versatz", "Schrittweite", "Zeiger", "Bezeichnung"}));
    EXPECT_EQ(cuboid.rGetAttributeValues(), (std::vector<std::string>{"1.500000e+00", "2", "", "Kiste"}));
    EXPECT_TRUE(cuboid.bParameterFormAvailable());
    int32_t blockSize = 0;
    EXPECT_EQ(cuboid.lGetMaxBlockSize(blockSize), 0);
    EXPECT_EQ(blockSize, 8);

    int32_t changed = 0;
    cuboid.bShowParameterForm(0, &changed);  // the form raises the step to 3
    EXPECT_EQ(cuboid.rGetAttributeValues()[1], "3");
    list.vSetIndex(0);
    list.vWriteIni(nullptr, nullptr, nullptr);
  }
  QVMemIniFile disk = configOnDisk();
  EXPECT_EQ(disk.sReadString("RayTracer", "Current", ""), "0");
  EXPECT_EQ(disk.sReadString("RayTracer", "Number", ""), "2");
  EXPECT_EQ(disk.sReadString("RayTracer/RayTracer0/Param", "lStep", ""), "3");
  EXPECT_EQ(disk.sReadString("RayTracer/RayTracer0/Param", "sLabel", ""), "Kiste");
  EXPECT_EQ(disk.sReadString("RayTracer/RayTracer0/Param", "lHidden", ""), "7");
  EXPECT_DOUBLE_EQ(disk.dReadFloat("RayTracer/RayTracer0/Param", "fOffset", 0), 1.5);
  // Read-only, write-only and pointer attributes are never stored.
  for (const char* key : {"pUser", "fCameraRadius", "sName", "sIdName", "lMaxBlockSize"})
    EXPECT_FALSE(disk.bValueExists("RayTracer/RayTracer0/Param", key)) << key;
  EXPECT_EQ(disk.sReadString("RayTracer/RayTracer1/Param", "lStep", ""), "3");

  TRayTracerListParam again;
  ASSERT_EQ(again.iLoad(nullptr, nullptr, nullptr, false), 2);
  EXPECT_EQ(again.iGetSelectedIndex(), 0);
  EXPECT_EQ(again.rGetList()[0]->rGetAttributeValues(),
            (std::vector<std::string>{"1.500000e+00", "3", "", "Kiste"}));
}

TEST_F(RayTracerHost, LoadSelectionRules) {
  const std::string three =
      "[RayTracer/RayTracer0]\nLibrary=@CUBOID@\n[RayTracer/RayTracer1]\nLibrary=@CUBOID@\n"
      "[RayTracer/RayTracer2]\nLibrary=@SPHERE@\n";
  TRayTracerListParam list;
  // Only the current one: it stands at position 0, the index keeps the configured value.
  vSetConfigWithPlugins("[RayTracer]\nNumber=3\nCurrent=2\n" + three);
  EXPECT_EQ(list.iLoad(nullptr, nullptr, nullptr, true), 3);
  ASSERT_EQ(list.rGetList().size(), 1u);
  EXPECT_EQ(list.rGetList()[0]->rsGetIdName(), "QVTestSphere");
  EXPECT_EQ(list.iGetSelectedIndex(), 2);
  // The current plug-in of such a list is the one at position 0.
  std::string info;
  list.vsPrintfInfo(info, -1);
  EXPECT_EQ(info.rfind("Typ: Testkugel\n", 0), 0u);

  // A current index outside the list counts as 0.
  vSetConfigWithPlugins("[RayTracer]\nNumber=3\nCurrent=5\n" + three);
  EXPECT_EQ(list.iLoad(nullptr, nullptr, nullptr, false), 3);
  EXPECT_EQ(list.iGetSelectedIndex(), 0);
  EXPECT_EQ(list.rGetList().size(), 3u);
  list.vSetIndex(2);
  list.vSetIndex(3);
  EXPECT_EQ(list.iGetSelectedIndex(), 0);
  list.vSetIndex(1);
  list.vSetIndex(-1);
  EXPECT_EQ(list.iGetSelectedIndex(), 0);

  // No "Number": empty list, index left alone.
  list.vSetIndex(1);
  vSetConfigWithPlugins("[RayTracer]\nCurrent=2\n" + three);
  EXPECT_EQ(list.iLoad(nullptr, nullptr, nullptr, false), 0);
  EXPECT_TRUE(list.rGetList().empty());
  EXPECT_EQ(list.iGetSelectedIndex(), 1);

  // An empty "Library" fails with the load error; the plug-ins before it stay.
  vSetConfigWithPlugins(
      "[RayTracer]\nNumber=2\n[RayTracer/RayTracer0]\nLibrary=@CUBOID@\n[RayTracer/RayTracer1]\nLibrary=\n");
  expectError([&] { list.iLoad(nullptr, nullptr, nullptr, false); }, kPluginError,
              "Fehler beim Laden der Bibliothek [] (Fehlercode 0x00000002)");
  EXPECT_EQ(list.rGetList().size(), 1u);
}

TEST_F(RayTracerHost, NamesBelowSectionAndSubsection) {
  vSetConfigWithPlugins(
      "[Job/Geo]\nNumber=2\nCurrent=1\n[Job/Geo/RayTracer0]\nLibrary=@CUBOID@\n"
      "[Job/Geo/RayTracer1]\nLibrary=@SPHERE@\n[Job/Geo/RayTracer1/Param]\nlStep=4\n");
  TRayTracerListParam list;
  ASSERT_EQ(list.iLoad(nullptr, "Job", "Geo", false), 2);
  EXPECT_EQ(list.rGetList()[1]->rGetAttributeValues()[1], "4");

  // Index -1: the current plug-in in the single section of a container header.
  QVMemIniFile header;
  header.vReadFromString(
      "[GeometryParam/RayTracer/Param]\nlStep=6\n[GeometryParam/RayTracer1/Param]\nlStep=9\n"
      "[GeometryParam/RayTracer0/Param]\nlStep=11\n");
  list.vReadParam(&header, -1, nullptr, "GeometryParam");
  EXPECT_EQ(list.rGetList()[1]->rGetAttributeValues()[1], "6");
  list.vReadParam(&header, 0, nullptr, "GeometryParam");
  EXPECT_EQ(list.rGetList()[0]->rGetAttributeValues()[1], "11");
  list.vReadParam(&header, 1, nullptr, "GeometryParam");
  EXPECT_EQ(list.rGetList()[1]->rGetAttributeValues()[1], "9");
  // Missing keys take the plug-in's defaults.
  QVMemIniFile empty;
  list.vReadParam(&empty, 1, nullptr, "GeometryParam");
  EXPECT_EQ(list.rGetList()[1]->rGetAttributeValues(), (std::vector<std::string>{"5.000000e-01", "3", "", "Quader"}));

  QVMemIniFile out;
  list.vWriteParam(&out, -1, "A", nullptr);
  EXPECT_EQ(out.sReadString("A/RayTracer/RayTracer/Param", "lStep", ""), "3");
  list.vWriteIni(&out, nullptr, nullptr);
  EXPECT_TRUE(out.bValueExists("RayTracer/RayTracer0/Param", "lStep"));
  EXPECT_TRUE(out.bValueExists("RayTracer/RayTracer1/Param", "lStep"));
  EXPECT_EQ(out.sReadString("RayTracer", "Current", ""), "1");
  EXPECT_FALSE(out.bValueExists("RayTracer", "Number"));
  EXPECT_FALSE(out.bSectionExists("RayTracer/RayTracer0"));  // "Library" is never written
}

TEST_F(RayTracerHost, CalculatePacksAcceptedAndRejectedInBlockOrder) {
  vSetConfigWithPlugins("[RayTracer]\nNumber=1\n[RayTracer/RayTracer0]\nLibrary=@CUBOID@\n");
  TRayTracerListParam list;
  list.vSetCameraRadius(2.5);
  list.iLoad(nullptr, nullptr, nullptr, true);
  TRayTracerContainer& tracer = *list.rGetList()[0];
  tracer.iStart();

  std::vector<Ray> in = makeRays(8), accepted(8), rejected(8);
  int32_t n = -1;
  EXPECT_EQ(tracer.iCalculate(rays(in), 8, rays(accepted), n, rays(rejected)), 0);
  ASSERT_EQ(n, 3);  // rays 0, 3, 6 with the default step 3
  for (int k = 0; k < 3; ++k) {
    const Ray& src = in[static_cast<size_t>(3 * k)];
    const Ray& out = accepted[static_cast<size_t>(k)];
    EXPECT_FLOAT_EQ(out[0], src[0] + 0.5f);
    EXPECT_FLOAT_EQ(out[1], src[1]);
    EXPECT_FLOAT_EQ(out[2], 2.5f);  // the list's camera radius reached the plug-in
    for (int j = 3; j < 7; ++j) EXPECT_EQ(out[static_cast<size_t>(j)], src[static_cast<size_t>(j)]);
  }
  const int rejectedIdx[] = {1, 2, 4, 5, 7};
  for (int k = 0; k < 5; ++k) EXPECT_EQ(rejected[static_cast<size_t>(k)], in[static_cast<size_t>(rejectedIdx[k])]);

  // Without a rejected block the accepted rays are still packed from the start.
  std::vector<Ray> accepted2(8);
  EXPECT_EQ(tracer.iCalculate(rays(in), 5, rays(accepted2), n, nullptr), 0);
  EXPECT_EQ(n, 2);
  EXPECT_FLOAT_EQ(accepted2[1][0], in[3][0] + 0.5f);
  // An empty block and a block above the maximum.
  EXPECT_EQ(tracer.iCalculate(rays(in), 0, rays(accepted), n, nullptr), 0);
  EXPECT_EQ(n, 0);
  std::vector<Ray> big = makeRays(9), bigOut(9);
  EXPECT_EQ(tracer.iCalculate(rays(big), 9, rays(bigOut), n, nullptr), -100);
  EXPECT_EQ(n, 0);
  EXPECT_EQ(bigOut[0], Ray{});

  // A plug-in that reports more accepted rays than it was given is refused.
  QVMemIniFile bad;
  bad.vReadFromString("[X/Param]\nlBadCount=1\n");
  tracer.vReadParam(&bad, "X", nullptr);
  qv::Error e =
      expectError([&] { tracer.iCalculate(rays(in), 4, rays(accepted), n, rays(rejected)); }, kPluginError,
                  std::string("Filter [") + TRACER_CUBOID + "]: ungültige Anzahl angenommener Strahlen 5 von 4");
  EXPECT_EQ(n, 0);
}

TEST_F(RayTracerHost, DescriptionInBothLanguages) {
  vSetConfigWithPlugins("[RayTracer]\nNumber=1\n[RayTracer/RayTracer0]\nLibrary=@CUBOID@\n");
  {
    TRayTracerListParam list;
    list.iLoad(nullptr, nullptr, nullptr, false);
    std::string info = "old";
    list.vsPrintfInfo(info, 7);
    EXPECT_EQ(info, "Typ: Testquader\nVersatz: 5.000000e-01\nSchrittweite: 3\nZeiger: \nBezeichnung: Quader\n");
    // On a German screen the decimal number takes the comma; the protocol above keeps the point.
    list.vsPrintfInfo(info, 7, true);
    EXPECT_EQ(info, "Typ: Testquader\nVersatz: 5,000000e-01\nSchrittweite: 3\nZeiger: \nBezeichnung: Quader\n");
  }
  {
    TLanguage::setEnglisch();
    TRayTracerListParam list;
    list.iLoad(nullptr, nullptr, nullptr, false);
    std::string info;
    list.vsPrintfInfo(info, 0);
    // Names and the string value in English; "Zeiger" has no English name.
    EXPECT_EQ(info, "Type: Test cuboid\nOffset: 5.000000e-01\nStep: 3\nZeiger: \nLabel: Cuboid shape\n");
    list.vsPrintfInfo(info, 0, true);
    EXPECT_EQ(info, "Type: Test cuboid\nOffset: 5.000000e-01\nStep: 3\nZeiger: \nLabel: Cuboid shape\n");
  }
  TRayTracerListParam empty;
  std::string info = "old";
  empty.vsPrintfInfo(info, 0);
  EXPECT_EQ(info, "");
}

TEST_F(RayTracerHost, ParameterFormRebuildsListsOnlyAfterAnEditableChange) {
  vSetConfigWithPlugins("[RayTracer]\nNumber=1\n[RayTracer/RayTracer0]\nLibrary=@CUBOID@\n");
  // Two lists naming one library share one plug-in object.
  TRayTracerListParam a, b;
  a.iLoad(nullptr, nullptr, nullptr, false);
  b.iLoad(nullptr, nullptr, nullptr, false);
  TRayTracerContainer& ca = *a.rGetList()[0];
  TRayTracerContainer& cb = *b.rGetList()[0];
  int32_t changed = 0;
  cb.bShowParameterForm(0, &changed);  // step 3 -> 4 in the shared plug-in
  EXPECT_EQ(cb.rGetAttributeValues()[1], "4");
  EXPECT_EQ(ca.rGetAttributeValues()[1], "3");
  changed = 0;
  EXPECT_EQ(ca.bShowParameterForm(1, &changed), 0);  // read-only: never rebuilt
  EXPECT_EQ(changed, 1);
  EXPECT_EQ(ca.rGetAttributeValues()[1], "3");
  EXPECT_EQ(ca.bShowParameterForm(0, nullptr), 0);  // no changed flag: rebuilt
  EXPECT_EQ(ca.rGetAttributeValues()[1], "5");
}

}  // namespace
