// The target-geometry page on a container's header: the camera radius of the current
// lens, and the geometry with the configuration's tracers written back.
#include <gtest/gtest.h>

#include "TGeometryParamForm.h"
#include "TQVRGeometrieParamForm.h"
#include "ViewerFixture.h"
#include "QvTestSupport.h"
#include "qvexception.h"
#include "qvutils_ini.h"

namespace viewertest {
namespace {

using Geometry = ViewerTest;

TEST_F(Geometry, TheCameraRadiusOfTheCurrentLensMustBePositive) {
  const struct {
    const char* name;
    const char* current;      // nullptr: keep the sample's
    const char* section;      // where KameraRadius is written (nullptr: nothing written)
    const char* radius;       // nullptr: the key is deleted from the sample's lens
    double expected;          // 0: "File corrupt"
  } cases[] = {
      {"the sample's lens", nullptr, nullptr, "", 0.5},
      {"radius 0", nullptr, "lens", "0", 0},
      {"radius negative", nullptr, "lens", "-2", 0},
      {"radius missing", nullptr, nullptr, nullptr, 0},
      {"no current lens: section ObjektivWechsel/", "", "ObjektivWechsel/", "0.7", 0.7},
      {"no current lens and no radius there", "", nullptr, "", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TOpenContainer file(container);
    ASSERT_EQ(file.result, 0u);
    void* header = nullptr;
    ASSERT_EQ(file.t.ulGetHeaderIni(file.h, &header), 0u);
    char lens[80] = {};
    ulIniFile_ReadStringA(header, "ObjektivWechsel", "Current", "", lens, sizeof lens, 0, nullptr);
    const std::string lensSection = std::string("ObjektivWechsel/") + lens;
    if (c.current) ulIniFile_WriteStringA(header, "ObjektivWechsel", "Current", c.current);
    if (!c.radius) ulIniFile_DeleteEntryA(header, lensSection.c_str(), "KameraRadius");
    if (c.section && c.radius)
      ulIniFile_WriteStringA(header, std::string(c.section) == "lens" ? lensSection.c_str() : c.section,
                             "KameraRadius", c.radius);
    TQVRGeometrieParamForm page(nullptr, false, true);
    page.vInit();
    ASSERT_NE(page.pGetEditor(), nullptr);
    const double before = page.pGetEditor()->rGetGeometryParam().dGetCameraRadius();
    if (c.expected > 0) {
      page.vSetFile(file.h);
      EXPECT_DOUBLE_EQ(page.pGetEditor()->rGetGeometryParam().dGetCameraRadius(), c.expected);
    } else {
      qvtest::expectError([&] { page.vSetFile(file.h); }, 0x5100000, "File corrupt");
      // The editor keeps what it showed.
      EXPECT_DOUBLE_EQ(page.pGetEditor()->rGetGeometryParam().dGetCameraRadius(), before);
    }
  }
}

TEST_F(Geometry, WritingReplacesTheHeadersTracersWithTheConfigurations) {
  TOpenContainer file(container);
  ASSERT_EQ(file.result, 0u);
  void* header = nullptr;
  ASSERT_EQ(file.t.ulGetHeaderIni(file.h, &header), 0u);
  // An older list in the header: its extra entries go.
  ulIniFile_WriteStringA(header, "RayTracer", "Number", "2");
  ulIniFile_WriteStringA(header, "RayTracer/RayTracer1", "Library", "old.so");
  TQVRGeometrieParamForm page(nullptr, false, true);
  page.vInit();
  page.vSetFile(file.h);
  page.vWriteGeometry();
  EXPECT_EQ(sHeaderString(file, "RayTracer", "Number"), "1");
  EXPECT_EQ(sHeaderString(file, "RayTracer/RayTracer0", "Library"), DUMMY_TRACER);
  EXPECT_EQ(sHeaderString(file, "RayTracer/RayTracer1", "Library"), "<missing>");
  EXPECT_EQ(sHeaderString(file, "Geometry/GeometryParam/RayTracer", "Id"), "QVDummy");

  // A page with the container's tracers reads them from the header and copies nothing.
  TQVRGeometrieParamForm fromContainer(nullptr, true, true);
  fromContainer.vInit();
  fromContainer.vSetFile(file.h);
  ulIniFile_WriteStringA(header, "RayTracer/RayTracer0", "Extra", "kept");
  fromContainer.vWriteGeometry();
  EXPECT_EQ(sHeaderString(file, "RayTracer/RayTracer0", "Extra"), "kept");
  EXPECT_EQ(fromContainer.pGetEditor()->rGetGeometryParam().iGetSelectedRayTracer(), 0);
}

}  // namespace
}  // namespace viewertest
