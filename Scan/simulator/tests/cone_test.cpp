// The plane-cone intersection: points of the returned conic must lie on the cone.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Intrplane3cone3.h"

namespace {

// Checks the plane-cone intersection from both sides. The first test solves the returned conic for
// points on the plane and puts them into coneValue, which knows nothing of the coefficients; the
// others compare a case worked out by hand and refused input. A point of the plane is P + s·U +
// t·V, and the six coefficients stand for A·s² + 2B·s·t + C·t² + 2D·s + 2E·t + F.
struct ConeCase {
  const char* name;
  CVect P, U, V, C, D;
  double alpha;
};

// (D·(X − C))² − cos²α·|X − C|²: zero on the cone.
double coneValue(const ConeCase& k, const CVect& X) {
  const CVect d = X - k.C;
  // D must have length 1, or a is not |d| times the cosine of the angle to the axis. Squaring it
  // drops the sign, so both halves of the double cone count as zero.
  const double a = k.D.Dot(d), c = std::cos(k.alpha);
  return a * a - c * c * d.SqrLen();
}

CVect unit(double x, double y, double z) {
  CVect v(x, y, z);
  v.Norm();
  return v;
}

TEST(PlaneCone, PointsOfTheConicLieOnTheCone) {
  const ConeCase cases[] = {
      {"straight ahead", {1000, 0, 0}, {0, 1, 0}, {0, 0, -1}, {0, 0, 0}, {1, 0, 0}, 0.05},
      {"oblique axis", {800, 0, 0}, {0, 1, 0}, {0, 0, -1}, {0, 0, 0}, unit(1, 0.2, -0.1), 0.1},
      {"tilted plane", {5, 1, 2}, unit(0.1, 1, 0.2), unit(0.3, -0.1, -1), {0.5, -0.2, 0.1}, unit(1, 0.1, 0.3), 0.3},
      {"non-unit directions", {3, 0, 0}, {0, 2, 0}, {0, 0.5, -1.5}, {0, 0, 0}, unit(1, -0.3, 0.2), 0.2},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    double q[6] = {};
    ASSERT_TRUE(bIntersectPlaneCone(k.P, k.U, k.V, k.C, k.D, k.alpha, q));
    const double A = q[0], B = q[1], C2 = q[2], D2 = q[3], E = q[4], F = q[5];
    // The solution for t below divides by 2·C2.
    ASSERT_GT(std::fabs(C2), 1e-9);
    int found = 0;
    // For each s, the t of the conic solve a quadratic; put both back into the cone.
    for (int i = -3000; i <= 3000; ++i) {
      // Coarse far out, fine near the plane origin.
      const double s = std::abs(i) <= 1000 ? i * 0.003 : i * 0.1;
      const double b = 2 * B * s + 2 * E, c = A * s * s + 2 * D2 * s + F;
      const double disc = b * b - 4 * C2 * c;
      // The line of this s misses the conic, so it has no real t.
      if (disc < 0) continue;
      for (double sign : {-1.0, 1.0}) {
        const double t = (sign * std::sqrt(disc) - b) / (2 * C2);
        CVect X(k.P[0] + s * k.U[0] + t * k.V[0], k.P[1] + s * k.U[1] + t * k.V[1],
                k.P[2] + s * k.U[2] + t * k.V[2]);
        // The cone function grows with the squared distance from the apex; dividing by it keeps
        // one tolerance fit for near and far points.
        const double scale = (X - k.C).SqrLen();
        EXPECT_NEAR(coneValue(k, X) / scale, 0.0, 1e-9) << "s=" << s << " t=" << t;
        ++found;
      }
    }
    // Without this the test would pass even if no s ever met the conic.
    EXPECT_GT(found, 10);
    // The constant term is the cone function at the plane origin P.
    EXPECT_NEAR(F, coneValue(k, k.P), 1e-9 * (1 + std::fabs(F)));
  }
}

TEST(PlaneCone, StraightAheadGivesACircleOfRadiusFTanAlpha) {
  const double f = 1000, alpha = 0.05;
  double q[6];
  ASSERT_TRUE(bIntersectPlaneCone({f, 0, 0}, {0, 1, 0}, {0, 0, -1}, {0, 0, 0}, {1, 0, 0}, alpha, q));
  // With D·(X − C) = f everywhere on this plane, the cone function is f² − k·(f² + s² + t²), which
  // gives the coefficients below.
  const double k = std::cos(alpha) * std::cos(alpha);
  EXPECT_DOUBLE_EQ(q[0], -k);
  EXPECT_DOUBLE_EQ(q[1], 0);
  EXPECT_DOUBLE_EQ(q[2], -k);
  EXPECT_DOUBLE_EQ(q[3], 0);
  EXPECT_DOUBLE_EQ(q[4], 0);
  EXPECT_NEAR(q[5], (1 - k) * f * f, 1e-9);
  const double r = f * std::tan(alpha);
  EXPECT_NEAR(q[0] * r * r + q[5], 0, 1e-6);  // on the circle
  EXPECT_GT(q[5], 0);                         // centre inside
}

TEST(PlaneCone, DegenerateInputIsRefusedAndLeavesTheCoefficients) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const struct {
    const char* name;
    CVect U, V;
    double alpha;
  } cases[] = {
      {"parallel directions", {0, 1, 0}, {0, 2, 0}, 0.1}, {"zero direction", {0, 0, 0}, {0, 0, 1}, 0.1},
      {"zero angle", {0, 1, 0}, {0, 0, 1}, 0.0},          {"negative angle", {0, 1, 0}, {0, 0, 1}, -0.2},
      {"angle not a number", {0, 1, 0}, {0, 0, 1}, nan},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Six different values, so that a write to any one of them shows.
    double q[6] = {1, 2, 3, 4, 5, 6};
    EXPECT_FALSE(bIntersectPlaneCone({10, 0, 0}, c.U, c.V, {0, 0, 0}, {1, 0, 0}, c.alpha, q));
    for (int i = 0; i < 6; ++i) EXPECT_EQ(q[i], i + 1);
  }
}

}  // namespace
