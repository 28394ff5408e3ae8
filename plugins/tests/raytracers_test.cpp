/*
 * Loads the three ray tracer plugins and checks both the geometry they compute and the contract of
 * their C entry points. Most tests go through the host's TRayTracerContainer: parameters are
 * written as an ini section, read by the tracer, made effective by a start call and then probed
 * with single rays. Two tests skip the container and call the function table directly, because
 * refused sizes, untouched memory and the moment a setting takes effect show best there.
 */
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "QVMemIniFile.h"
#include "TLanguage.h"
#include "TRay.h"
#include "TRayTracerContainer.h"
#include "qvexception.h"

namespace {

// A tracer loaded by the host's container, its geometry set through a configuration
// section as the programs do.
struct LoadedTracer {
  explicit LoadedTracer(const char* path) { c.vLoadLibrary(path); }
  // Replaces the whole parameter set, so a key set by an earlier case does not carry over and one
  // loaded tracer can serve a list of cases. iStart has to follow the read, since new geometry
  // counts only from the next start.
  void set(const std::string& params) {
    QVMemIniFile ini;
    ini.vReadFromString("[T/Param]\n" + params);
    c.vReadParam(&ini, "T", nullptr);  // missing keys take the defaults
    c.iStart();
  }
  // Traces one ray; false when it was rejected.
  bool trace(const TRay& in, TRay& out) {
    TRay accepted{}, rejected{};
    // A tracer that never writes the count leaves -1 and so lands in the rejected branch, where
    // the zeroed rejected ray fails the comparison.
    int32_t n = -1;
    EXPECT_EQ(c.iCalculate(&in, 1, &accepted, &n, &rejected), 0);
    if (n == 1) {
      EXPECT_EQ(accepted.dx, in.dx);  // direction and flux bit for bit
      EXPECT_EQ(accepted.dy, in.dy);
      EXPECT_EQ(accepted.dz, in.dz);
      EXPECT_EQ(accepted.amplitude, in.amplitude);
      out = accepted;
      return true;
    }
    // Compares bytes, not floats: the NaN start in the sphere cases would never equal itself.
    EXPECT_EQ(std::memcmp(&rejected, &in, sizeof in), 0);
    return false;
  }
  TRayTracerContainer c;
};

// One table row. x, y and z are the expected end point and count only when accepted is true;
// rejected rows fill them with zeros.
struct GeometryCase {
  const char* what;
  std::string params;  // ini lines
  TRay in;
  bool accepted;
  float x, y, z;
};

void runCases(const char* library, const std::vector<GeometryCase>& cases) {
  LoadedTracer t(library);
  for (const GeometryCase& g : cases) {
    SCOPED_TRACE(g.what);
    t.set(g.params);
    TRay out{};
    // A wrong verdict ends the run, because the position in out would then mean nothing; a wrong
    // position lets the remaining rows run.
    ASSERT_EQ(t.trace(g.in, out), g.accepted);
    if (!g.accepted) continue;
    EXPECT_NEAR(out.x, g.x, 1e-6);
    EXPECT_NEAR(out.y, g.y, 1e-6);
    EXPECT_NEAR(out.z, g.z, 1e-6);
  }
}

// The direction is not normalised here, so the rows pass unit vectors. The flux is nonzero, so a
// tracer that loses it is noticed, and 0.25 is exact in binary.
TRay ray(float x, float y, float z, float dx, float dy, float dz) { return {x, y, z, dx, dy, dz, 0.25f}; }

class RayTracers : public ::testing::Test {
 protected:
  void SetUp() override { TLanguage::setDeutsch(); }
  void TearDown() override {
    // Also runs after a failed ASSERT, which can leave a test while the language is still English.
    TLanguage::setDeutsch();
    qv::deleteError();
  }
};

// By default the faces lie at x = 0.01, y = 0.005 and z = 0.015 on either side of the centre. A
// ray that starts beyond the box is put back to where its line left it; volume mode takes the
// middle of entry and exit, (-0.01 + 0.01) / 2 = 0, except that a start inside gives the entry.
TEST_F(RayTracers, CuboidGeometry) {
  const std::string vol = "bVolumeMode=1\n";
  // In the oblique row the ray goes back 0.99 in x, from 1 to 0.01, and half of that in z: 0.5 -
  // 0.495 = 0.005, still below the top face.
  runCases(TRACER_CUBE,
           {
               {"leaves through +x", "", ray(1, 0, 0, 1, 0, 0), true, 0.01f, 0, 0},
               {"volume: middle", vol, ray(1, 0, 0, 1, 0, 0), true, 0, 0, 0},
               {"cuboid ahead", "", ray(-1, 0, 0, 1, 0, 0), false, 0, 0, 0},
               {"cuboid ahead, volume", vol, ray(-1, 0, 0, 1, 0, 0), false, 0, 0, 0},
               {"start inside", "", ray(0, 0, 0, 1, 0, 0), false, 0, 0, 0},
               {"start inside, volume: the entry", vol, ray(0, 0, 0, 1, 0, 0), true, -0.01f, 0, 0},
               {"misses in y", "", ray(1, 0.5f, 0, 1, 0, 0), false, 0, 0, 0},
               {"along y: parallel faces give no hit", "", ray(0, 1, 0, 0, 1, 0), true, 0, 0.005f, 0},
               {"along -z through the bottom", "", ray(0, 0, -1, 0, 0, -1), true, 0, 0, -0.015f},
               {"turned about z", "fRotZ=90\n", ray(0, 1, 0, 0, 1, 0), true, 0, 0.01f, 0},
               {"moved", "fTx=1\nfTy=2\nfTz=3\n", ray(2, 2, 3, 1, 0, 0), true, 1.01f, 2, 3},
               {"moved, volume", "fTx=1\nfTy=2\nfTz=3\n" + vol, ray(2, 2, 3, 1, 0, 0), true, 1, 2, 3},
               {"oblique exit through +x", "",
                ray(1, 0, 0.5f, 0.8944272f, 0, 0.4472136f), true, 0.01f, 0, 0.005f},
           });
}

// The expected position is the point of the ray's line nearest to the axis, which is x unless
// turned. The mantle and cap rows expect the point where the line leaves a cylinder about the axis
// in flight direction, so the same line gives x = 0.05 flown along +x and -0.05 along -x.
TEST_F(RayTracers, ClosestAxisGeometry) {
  const std::string on = "lUseMaxDist=1\n";
  // Gives the mantle row a diagonal of unit length. On that line x - y stays 1.12 - 1 = 0.12, so y
  // = -0.1 gives x = 0.02.
  const float s = 1 / std::sqrt(2.0f);
  runCases(TRACER_CLOSESTAXIS,
           {
               {"onto the axis", "", ray(0, 1, 0, 0, -1, 0), true, 0, 0, 0},
               {"keeps x", "", ray(0.5f, 1, 0, 0, -1, 0), true, 0.5f, 0, 0},
               {"parallel: stays", "", ray(0, 1, 0, 1, 0, 0), true, 0, 1, 0},
               {"off: far rays accepted", "", ray(5, 1, 0.5f, 0, -1, 0), true, 5, 0, 0.5f},
               {"on: close enough", on, ray(0.05f, 1, 0, 0, -1, 0), true, 0.05f, 0, 0},
               {"on: too far along the axis", on, ray(0.5f, 1, 0, 0, -1, 0), false, 0, 0, 0},
               {"on: passes too far from the axis", on, ray(0, 1, 0.5f, 0, -1, 0), false, 0, 0, 0},
               {"on: parallel measures no axis distance", on, ray(1, 0.05f, 0, 1, 0, 0), true, 0, 0.05f, 0},
               {"on: parallel outside both caps", on, ray(1, 0.09f, 0.09f, 1, 0, 0), false, 0, 0, 0},
               {"on: mantle", on, ray(1.12f, 1, 0, -s, -s, 0), true, 0.02f, -0.1f, 0},
               {"on: cap +H behind the start", on + "fMaxDistOrigin=0.05\n", ray(1, 0.06f, 0, 1, 0, 0), true,
                0.05f, 0.06f, 0},
               {"on: cap -H ahead", on + "fMaxDistOrigin=0.05\n", ray(1, 0.06f, 0, -1, 0, 0), true, -0.05f,
                0.06f, 0},
               {"axis along y", "fRotZ=90\n", ray(1, 0.5f, 0, -1, 0, 0), true, 0, 0.5f, 0},
               {"axis moved", "fTx=1\nfTy=2\nfTz=3\n", ray(1, 3, 3, 0, -1, 0), true, 1, 2, 3},
           });
}

// Unlike the cuboid, the sphere also accepts a ray that starts before it or inside: in each case
// the exit at radius 0.01 is expected. Volume mode takes the point of the line nearest to the
// centre.
TEST_F(RayTracers, SphereGeometry) {
  const std::string vol = "lVolumeMode=1\n";
  runCases(TRACER_SPHERE,
           {
               {"exit", "", ray(1, 0, 0, 1, 0, 0), true, 0.01f, 0, 0},
               {"volume: nearest to the centre", vol, ray(1, 0, 0, 1, 0, 0), true, 0, 0, 0},
               {"sphere ahead", "", ray(-1, 0, 0, 1, 0, 0), true, 0.01f, 0, 0},
               {"inside", "", ray(0, 0, 0, 1, 0, 0), true, 0.01f, 0, 0},
               {"inside, volume", vol, ray(0, 0, 0, 1, 0, 0), true, 0, 0, 0},
               {"misses", "", ray(1, 0.02f, 0, 1, 0, 0), false, 0, 0, 0},
               {"moved", "fTx=1\nfTy=2\nfTz=3\n", ray(2, 2, 3, 1, 0, 0), true, 1.01f, 2, 3},
               {"radius 0: through the centre", "fRadius=0\n", ray(1, 0, 0, 1, 0, 0), true, 0, 0, 0},
               {"NaN start", "", ray(NAN, 0, 0, 1, 0, 0), false, 0, 0, 0},
           });
  // A tangent line is moved to the touching point or rejected, never elsewhere.
  LoadedTracer t(TRACER_SPHERE);
  t.set("");
  TRay out{};
  // The line passes at a distance equal to the radius, so rounding decides between hit and miss
  // and neither verdict is demanded.
  if (t.trace(ray(1, 0.01f, 0, 1, 0, 0), out)) {
    EXPECT_NEAR(out.x, 0, 1e-6);
    EXPECT_NEAR(out.y, 0.01f, 1e-6);
  }
}

TEST_F(RayTracers, IdentityAndSettingsReachTheHostInBothLanguages) {
  struct Case {
    const char* library;
    const char* id;
    const char* nameDe;
    const char* nameEn;
    const char* dateEn;
    // Keep these in byte order: they are compared with a sorted list.
    std::vector<std::string> rwKeys;
  } cases[] = {
      {TRACER_CUBE, "QVCuboid", "Quader", "Cuboid", "2016-09-22",
       {"bVolumeMode", "fDepth", "fHeight", "fRotX", "fRotY", "fRotZ", "fTx", "fTy", "fTz", "fVX", "fVY", "fVZ",
        "fWidth", "lMode", "lUnit"}},
      {TRACER_CLOSESTAXIS, "QVClosestAxis", "Minimale Achsendistanz", "Closest axis", "04.07.2005",
       {"fMaxDistAxis", "fMaxDistOrigin", "fRotX", "fRotY", "fRotZ", "fTx", "fTy", "fTz", "fVX", "fVY", "fVZ",
        "lMode", "lUnit", "lUseMaxDist"}},
      {TRACER_SPHERE, "QVSphere", "Kugel", "Sphere", "2016-09-22", {"fRadius", "fTx", "fTy", "fTz", "lUnit", "lVolumeMode"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.library);
    {
      TLanguage::setDeutsch();
      TRayTracerContainer t;
      t.vLoadLibrary(c.library);
      EXPECT_EQ(t.rsGetIdName(), c.id);
      EXPECT_EQ(t.rsGetName(), c.nameDe);
      EXPECT_TRUE(t.bParameterFormAvailable());
      int32_t block = 0;
      t.lGetMaxBlockSize(block);
      // The same limit as in the raw block test, where 200 rays pass and 201 are refused.
      EXPECT_EQ(block, 200);
      // The host lists the settings that have display names: all but the form's unit and mode.
      EXPECT_EQ(t.rGetAttributeNames().size(),
                c.rwKeys.size() - std::count_if(c.rwKeys.begin(), c.rwKeys.end(), [](const std::string& k) {
                  // Leaves 13 of the cuboid's 15 keys, and 5 of the sphere's 6, which has no
                  // lMode.
                  return k == "lUnit" || k == "lMode";
                }));
    }
    // The German container is gone by now, so the English texts come from one loaded after the
    // switch.
    TLanguage::setEnglisch();
    TRayTracerContainer t;
    t.vLoadLibrary(c.library);
    EXPECT_EQ(t.rsGetName(), c.nameEn);
    char date[64];
    t.sGetAttributeString("sDate", date, sizeof date);
    EXPECT_STREQ(date, c.dateEn);
    TLanguage::setDeutsch();

    // Settings survive a write and a read through the host's configuration.
    QVMemIniFile ini;
    // Only lUnit is given, yet the full key list is expected back: defaults are written out too.
    ini.vReadFromString("[T/Param]\nlUnit=2\n");
    t.vReadParam(&ini, "T", nullptr);
    QVMemIniFile out;
    t.vWriteParam(&out, "T", nullptr);
    std::vector<std::string> keys;
    out.vReadSection("T/Param", keys);
    std::sort(keys.begin(), keys.end());
    EXPECT_EQ(keys, c.rwKeys);
    EXPECT_EQ(out.sReadString("T/Param", "lUnit", ""), "2");
  }
}

// The entry point as a host without the container sees it.
class RawTracer {
 public:
  explicit RawTracer(const char* path) : _handle(dlopen(path, RTLD_NOW | RTLD_LOCAL)) {
    init = reinterpret_cast<QVPFN_RAYTRACERINITIALIZE>(dlsym(_handle, "iInitialize"));
  }
  // Function pointers taken from the library, those in a filled table included, must not be called
  // after this.
  ~RawTracer() {
    if (_handle) dlclose(_handle);
  }
  void* _handle;
  QVPFN_RAYTRACERINITIALIZE init = nullptr;
};

TEST_F(RayTracers, EntryPointAndBlockContract) {
  for (const char* library : {TRACER_CUBE, TRACER_CLOSESTAXIS, TRACER_SPHERE}) {
    SCOPED_TRACE(library);
    RawTracer raw(library);
    ASSERT_NE(raw.init, nullptr);
    // Only the C entry points leave the library.
    EXPECT_EQ(dlsym(raw._handle, "_ZN10TRayTracerC2Ev"), nullptr);
    // Both strings are mangled C++ constructor names. dlsym finds exported symbols only, so null
    // means they are hidden.
    EXPECT_EQ(dlsym(raw._handle, "_ZN16TTransformationsC1Ev"), nullptr);

    QVRAYTRACERHOST_INFO host{12, 0, 0x1234};
    QVRAYTRACER_FUNC table;
    // A pattern instead of zeros makes a write visible: four such bytes read back as 0xABABABAB,
    // in ulSize after a refused call and in ulReserved even after a successful one.
    std::memset(&table, 0xAB, sizeof table);
    for (int32_t size : {80, 76, 0}) {
      EXPECT_EQ(raw.init(nullptr, &host, &table, size), -1);
      EXPECT_EQ(table.ulSize, 0xABABABABu);  // untouched
    }
    ASSERT_EQ(raw.init(nullptr, &host, &table, sizeof table), 0);
    EXPECT_EQ(table.ulSize, sizeof table);
    EXPECT_EQ(table.ulReserved, 0xABABABABu);

    // One ray above the limit, so the buffers cover even the refused count of 201.
    std::vector<TRay> in(201, ray(1, 0, 0, 1, 0, 0)), acc(201), rej(201);
    int32_t n = -5;
    // The table takes plain floats, so each TRay is passed as its consecutive members. Captured by
    // reference, later changes to the input block are seen.
    auto calc = [&](int32_t count, TRay* rejected) {
      return table.iCalculate(reinterpret_cast<const float*>(in.data()), count, reinterpret_cast<float*>(acc.data()),
                              &n, reinterpret_cast<float*>(rejected));
    };
    EXPECT_EQ(calc(0, rej.data()), 0);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(calc(201, rej.data()), QVPLUGIN_BLOCK_TOO_LARGE);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(calc(-1, rej.data()), QVPLUGIN_BLOCK_TOO_LARGE);
    // Alternate rays miss every geometry: accepted and rejected come packed in order, and
    // with no rejected block the misses are dropped.
    for (int i = 0; i < 200; ++i) in[i] = i % 2 ? ray(50, 50, 50, 0, 0, 1) : ray(1, 0, 0, 1, 0, 0);
    // The two values tag the first ray of each kind: in[0] must arrive as acc[0] and in[1] as
    // rej[0].
    in[0].amplitude = 7;
    in[1].amplitude = 8;
    table.iStart();
    EXPECT_EQ(calc(200, rej.data()), 0);
    // The std::string makes this a comparison of text, not of addresses. The camera radius checks
    // below are left out for this tracer as well.
    if (library == std::string(TRACER_CLOSESTAXIS)) continue;  // without limits it accepts every ray
    EXPECT_EQ(n, 100);
    EXPECT_EQ(acc[0].amplitude, 7);
    EXPECT_EQ(rej[0].amplitude, 8);
    EXPECT_EQ(rej[0].x, 50);
    EXPECT_EQ(calc(200, nullptr), 0);
    EXPECT_EQ(n, 100);

    // What a host without widgets gets ("no form") is checked in a program that never makes
    // a widget application (noform_test.cpp); the form itself by the form tests.

    // The write-only camera radius is settable, never enumerated.
    int32_t type = -1, readOnly = -1;
    EXPECT_EQ(table.iGetAttributeInfo("fCameraRadius", &type, &readOnly, nullptr), 0);
    EXPECT_EQ(readOnly, 0);
    EXPECT_EQ(table.iSetAttributeFloat("fCameraRadius", 0.3f), 0);
  }
}

// A ray along +x through the centre ends at x = radius, so out.x reads off the radius in effect:
// 0.01 until the second start, then 0.5.
TEST_F(RayTracers, GeometryIsTakenAtStartOnly) {
  RawTracer raw(TRACER_SPHERE);
  QVRAYTRACERHOST_INFO host{12, 0, 0};
  QVRAYTRACER_FUNC table{};
  ASSERT_EQ(raw.init(nullptr, &host, &table, sizeof table), 0);
  table.ResetDefault();
  table.iStart();
  TRay in = ray(1, 0, 0, 1, 0, 0), out{};
  int32_t n = 0;
  auto trace = [&] {
    table.iCalculate(reinterpret_cast<const float*>(&in), 1, reinterpret_cast<float*>(&out), &n, nullptr);
    return out.x;
  };
  EXPECT_NEAR(trace(), 0.01f, 1e-7);
  table.iSetAttributeFloat("fRadius", 0.5f);
  EXPECT_NEAR(trace(), 0.01f, 1e-7);  // not before the next start
  table.iStart();
  EXPECT_NEAR(trace(), 0.5f, 1e-7);
  table.ResetDefault();
  table.iStart();
}

}  // namespace
