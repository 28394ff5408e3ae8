#include <array>
#include <cstdio>
#include <vector>

#include "TGeometryParam.h"
#include "TRayTracerListParam.h"
#include "TestSupport.h"

using testsupport::expectError;
using testsupport::replaceAll;

namespace {

using testsupport::kPluginError;

class GeometryParam : public testsupport::PluginHostTest {
 protected:
  // A list of cuboid, sphere, sphere (two plug-ins with one identity).
  void SetUp() override {
    PluginHostTest::SetUp();
    vSetConfig(replaceAll(replaceAll("[RayTracer]\nNumber=3\n[RayTracer/RayTracer0]\nLibrary=@C@\n"
                                     "[RayTracer/RayTracer1]\nLibrary=@S@\n[RayTracer/RayTracer2]\nLibrary=@S@\n",
                                     "@C@", TRACER_CUBOID),
                          "@S@", TRACER_SPHERE));
    ASSERT_EQ(list.iLoad(nullptr, nullptr, nullptr, false), 3);
  }
  static std::string step(TRayTracerContainer* c) { return c ? c->rGetAttributeValues().at(1) : "none"; }
  static QVMemIniFile ini(const std::string& text) {
    QVMemIniFile f;
    f.vReadFromString(text);
    return f;
  }
  TRayTracerListParam list;
};

TEST_F(GeometryParam, NewObjectAndSelection) {
  TGeometryParam g;
  EXPECT_EQ(g.dGetCameraRadius(), 1.0);
  EXPECT_EQ(g.iGetSelectedRayTracer(), 0);
  EXPECT_FALSE(g.bGetSaveIgnoredRays());
  EXPECT_EQ(g.pGetSelectedRayTracer(), nullptr);
  EXPECT_EQ(g.pGetRayTracerList(), nullptr);
  expectError([&] { g.vSelectRayTracer(0); }, kPluginError, "");

  g.vSetRayTracerList(&list);
  g.vSelectRayTracer(2);
  expectError([&] { g.vSelectRayTracer(3); }, kPluginError, "Index 3 außerhalb des Bereichs [0;3]");
  expectError([&] { g.vSelectRayTracer(-1); }, kPluginError, "Index -1 außerhalb des Bereichs [0;3]");
  EXPECT_EQ(g.iGetSelectedRayTracer(), 2);
  EXPECT_EQ(g.pGetSelectedRayTracer(), list.rGetList()[2]);
}

TEST_F(GeometryParam, TwoObjectsSharingOneListKeepTheirOwnValues) {
  TGeometryParam a, b;
  a.vSetRayTracerList(&list);
  b.vSetRayTracerList(&list);
  QVMemIniFile iniA = ini("[GeometryParam/RayTracer]\nId=QVTestCuboid\n[GeometryParam/RayTracer/Param]\nlStep=5\n");
  QVMemIniFile iniB = ini("[GeometryParam/RayTracer]\nId=QVTestCuboid\n[GeometryParam/RayTracer/Param]\nlStep=7\n");
  a.vReadIni(&iniA, nullptr);
  b.vReadIni(&iniB, nullptr);
  EXPECT_EQ(step(a.pGetSelectedRayTracer()), "5");
  EXPECT_EQ(step(b.pGetSelectedRayTracer()), "7");
  EXPECT_EQ(step(a.pGetSelectedRayTracer()), "5");

  // A copy carries its own snapshot.
  TGeometryParam c(a);
  TGeometryParam d;
  d = b;
  d = d;
  a.vReadIni(&iniB, nullptr);
  EXPECT_EQ(step(c.pGetSelectedRayTracer()), "5");
  EXPECT_EQ(step(d.pGetSelectedRayTracer()), "7");
  EXPECT_EQ(step(a.pGetSelectedRayTracer()), "7");
}

TEST_F(GeometryParam, ReadSelectsByIdentityWithoutRegardToCase) {
  TGeometryParam g;
  g.vSetRayTracerList(&list);
  QVMemIniFile header = ini(
      "[GeometryParam]\nSaveIgnoredRays=1\n[GeometryParam/RayTracer]\nId=qvtestSPHERE\n"
      "[GeometryParam/RayTracer/Param]\nfOffset=2.25\n");
  g.vReadIni(&header, "");
  EXPECT_TRUE(g.bGetSaveIgnoredRays());
  EXPECT_EQ(g.iGetSelectedRayTracer(), 1);  // the first of two matches
  EXPECT_EQ(g.pGetSelectedRayTracer()->rGetAttributeValues()[0], "2.250000e+00");

  // No "Id": the selection stays, the snapshot takes the plug-ins' current values.
  QVMemIniFile noId = ini("[GeometryParam]\nSaveIgnoredRays=0\n");
  list.rGetList()[0]->vReadParam(&header, "GeometryParam/RayTracer", nullptr);  // cuboid offset 2.25 now
  g.vReadIni(&noId, nullptr);
  EXPECT_FALSE(g.bGetSaveIgnoredRays());
  EXPECT_EQ(g.iGetSelectedRayTracer(), 1);
  list.rGetList()[0]->vReadParam(&noId, "Elsewhere", nullptr);  // cuboid back to defaults
  g.pGetRayTracerList();
  EXPECT_EQ(list.rGetList()[0]->rGetAttributeValues()[0], "2.250000e+00");

  // An unknown identity: error, selection -1, the flag read before it stays.
  QVMemIniFile unknown = ini("[GeometryParam]\nSaveIgnoredRays=1\n[GeometryParam/RayTracer]\nId=QVTorus\n");
  expectError([&] { g.vReadIni(&unknown, nullptr); }, kPluginError, "Unbekannte Raytracing-DLL (Id=QVTorus)");
  EXPECT_EQ(g.iGetSelectedRayTracer(), -1);
  EXPECT_TRUE(g.bGetSaveIgnoredRays());
  EXPECT_EQ(g.pGetSelectedRayTracer(), nullptr);
  QVMemIniFile out;
  expectError([&] { g.vWriteIni(&out, nullptr); }, kPluginError, "Index -1 außerhalb des Bereichs [0;3]");
}

TEST_F(GeometryParam, WriteAndReadBehindAPrefix) {
  TGeometryParam g;
  g.vSetRayTracerList(&list);
  g.vSelectRayTracer(0);
  g.vSetSaveIgnoredRays(true);
  QVMemIniFile job;
  g.vWriteIni(&job, "Job3");
  EXPECT_EQ(job.sReadString("Job3/GeometryParam", "SaveIgnoredRays", ""), "1");
  EXPECT_EQ(job.sReadString("Job3/GeometryParam/RayTracer", "Id", ""), "QVTestCuboid");
  EXPECT_EQ(job.sReadString("Job3/GeometryParam/RayTracer/Param", "lStep", ""), "3");
  EXPECT_EQ(job.sReadString("Job3/GeometryParam/RayTracer/Param", "sLabel", ""), "Quader");
  EXPECT_FALSE(job.bSectionExists("GeometryParam"));

  job.vWriteString("Job3/GeometryParam/RayTracer/Param", "lStep", "9");
  TGeometryParam h;
  h.vSetRayTracerList(&list);
  h.vSelectRayTracer(2);
  h.vReadIni(&job, "Job3");
  EXPECT_EQ(h.iGetSelectedRayTracer(), 0);
  EXPECT_TRUE(h.bGetSaveIgnoredRays());
  EXPECT_EQ(step(h.pGetSelectedRayTracer()), "9");

  // Without an ini object the product configuration is meant.
  h.vWriteIni(nullptr, nullptr);
  QVMemIniFile disk = configOnDisk();
  EXPECT_EQ(disk.sReadString("GeometryParam/RayTracer", "Id", ""), "QVTestCuboid");
  EXPECT_EQ(disk.sReadString("GeometryParam/RayTracer/Param", "lStep", ""), "9");
}

TEST_F(GeometryParam, CameraRadiusSetBeforeAttachingReachesThePlugins) {
  TGeometryParam g;
  g.vSetCameraRadius(4.0);
  g.vSetRayTracerList(&list);
  TRayTracerContainer* tracer = g.pGetSelectedRayTracer();
  ASSERT_NE(tracer, nullptr);
  std::array<float, 7> in{1, 2, 3, 0, 0, 1, 5}, out{};
  int32_t n = 0;
  tracer->iCalculate(reinterpret_cast<const TRay*>(in.data()), 1, reinterpret_cast<TRay*>(out.data()), n, nullptr);
  ASSERT_EQ(n, 1);
  EXPECT_FLOAT_EQ(out[2], 4.0f);
  g.vSetCameraRadius(6.0);
  EXPECT_EQ(list.dGetCameraRadius(), 6.0);
}

TEST_F(GeometryParam, JobProtocolText) {
  TGeometryParam g;
  g.vSetRayTracerList(&list);
  const std::string german =
      "Parameter - Zielgeometrie\n-----------------------------\n"
      "Typ: Testquader\nVersatz: 5.000000e-01\nSchrittweite: 3\nZeiger: \nBezeichnung: Quader\n\n";
  char buf[1024];
  g.vWriteJobProtocolInfo(buf);
  EXPECT_EQ(std::string(buf), german);
  char small[12];
  g.vWriteJobProtocolInfo(small, sizeof small);
  EXPECT_EQ(std::string(small), "Parameter -");

  const std::string file = path("protocol.txt");
  FILE* f = std::fopen(file.c_str(), "wb");
  TLanguage::setEnglisch();
  g.vWriteJobProtocolInfo(f);
  std::fclose(f);
  std::ifstream in(file, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text.rfind("Parameter - Target geometry\n-----------------------------\nType: ", 0), 0u) << text;

  expectError([&] { g.vWriteJobProtocolInfo(static_cast<char*>(nullptr)); }, kPluginError, "Protocol info pointer");
  expectError([&] { g.vWriteJobProtocolInfo(static_cast<FILE*>(nullptr)); }, 0x3600000, "Logfile not open");
  TLanguage::setDeutsch();
  expectError([&] { g.vWriteJobProtocolInfo(static_cast<FILE*>(nullptr)); }, 0x3600000,
              "Protokolldatei noch nicht geöffnet");
}

}  // namespace
