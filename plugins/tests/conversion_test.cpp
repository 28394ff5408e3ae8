// Whole conversions of a synthetic container through each real ray tracer: every start
// point written lies on the tracer's geometry, and the rays it rejects land in the
// "_excluded" file.
#include <cmath>
#include <functional>

#include "FormatTable.h"
#include "GeneratorTestSupport.h"
#include "RayFileBytes.h"

using gentest::RayConversionTest;
using gentest::Testable;

namespace {

struct Tracing {
  const char* what;
  const char* library;
  std::vector<std::pair<std::string, std::string>> params;
  // Whether an accepted ray (in mm) is where the tracer must put it, and whether a
  // rejected one (unchanged) really misses.
  std::function<bool(const TRay&)> onGeometry;
  std::function<bool(const TRay&)> misses;
};

double dot3(const double a[3], const TRay& d) { return a[0] * d.dx + a[1] * d.dy + a[2] * d.dz; }

TEST_F(RayConversionTest, RealTracersPutEveryStartPointOnTheirGeometry) {
  auto& c = open(60);
  const std::function<bool(const TRay&)> never = [](const TRay&) { return false; };
  // The small sphere: 80 mm about (10, 0, 0) mm; the large one holds the camera sphere.
  const auto sphereDistance = [](const TRay& r) {
    const double l[3] = {r.x - 10.0, r.y + 0.0, r.z + 0.0};
    const double b = dot3(l, r);
    return std::sqrt(std::max(0.0, l[0] * l[0] + l[1] * l[1] + l[2] * l[2] - b * b));
  };
  const std::vector<Tracing> cases = {
      {"sphere", TRACER_SPHERE, {{"fRadius", "0.08"}, {"fTx", "0.01"}},
       [](const TRay& r) { return std::fabs(std::hypot(r.x - 10.0, double(r.y), double(r.z)) - 80.0) < 1e-3; },
       [&](const TRay& r) {
         return std::hypot(double(r.x), double(r.y), double(r.z)) > 499 && sphereDistance(r) > 80.0 - 1e-3;
       }},
      {"sphere around the camera", TRACER_SPHERE, {{"fRadius", "0.6"}},
       [](const TRay& r) { return std::fabs(std::hypot(double(r.x), double(r.y), double(r.z)) - 600.0) < 1e-2; },
       never},
      // A box about the camera sphere: every start point lies inside it. Without volume mode
      // no face lies behind such a start, so every ray is rejected; in volume mode each is
      // moved back to where it entered the box.
      {"cuboid, starts inside", TRACER_CUBE, {{"fDepth", "1.2"}, {"fWidth", "1.4"}, {"fHeight", "1.6"}},
       [](const TRay&) { return false; },
       [](const TRay& r) { return std::fabs(r.x) < 600 && std::fabs(r.y) < 700 && std::fabs(r.z) < 800; }},
      {"cuboid volume", TRACER_CUBE,
       {{"fDepth", "1.2"}, {"fWidth", "1.4"}, {"fHeight", "1.6"}, {"bVolumeMode", "1"}},
       [](const TRay& r) {
         const double m = std::max({std::fabs(r.x) / 600.0, std::fabs(r.y) / 700.0, std::fabs(r.z) / 800.0});
         return std::fabs(m - 1.0) < 1e-5;
       },
       never},
      {"closest axis", TRACER_CLOSESTAXIS, {},
       // The segment from the axis (x) to the point is square to the ray.
       [](const TRay& r) {
         const double w[3] = {0, r.y, r.z};
         return std::fabs(dot3(w, r)) < 1e-4 * std::max(1.0, double(std::hypot(r.y, r.z)));
       },
       never},
  };
  const gentest::Format& asap = gentest::formatTable<Testable>()[0];
  const int32_t total = int32_t(c.llGetNumberRays());
  for (const Tracing& t : cases) {
    SCOPED_TRACE(t.what);
    vSetTracer(t.params, true);
    reader.rGetHeader().vWriteString("RayTracer/RayTracer0", "Library", t.library);
    const std::string p = path("t.dis"), x = path("t_excluded.dis");
    auto g = asap.make(&c, p, true, total, 0);  // every ray, in mm
    gentest::convert(*g, c);
    g.reset();
    gentest::ReadBack accepted = gentest::readBack(*asap.file(p));
    std::vector<TRayFile::TRayWavelength> rejected;
    if (std::filesystem::exists(x)) rejected = gentest::readBack(*asap.file(x)).rays;
    EXPECT_EQ(accepted.rays.size() + rejected.size(), size_t(total));
    // The container's rays pass far from the centre: the small sphere and the box without
    // volume mode reject them all, which checks the "_excluded" side.
    if (t.what != std::string("cuboid, starts inside") && t.what != std::string("sphere"))
      EXPECT_FALSE(accepted.rays.empty());
    for (const TRay& r : accepted.rays) ASSERT_TRUE(t.onGeometry(r)) << r.x << " " << r.y << " " << r.z;
    for (const TRay& r : rejected) ASSERT_TRUE(t.misses(r)) << r.x << " " << r.y << " " << r.z;
    std::filesystem::remove(p);
    std::filesystem::remove(x);
  }
}

}  // namespace
