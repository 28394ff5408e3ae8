// The conic in which a plane cuts a circular cone, in the plane's own coordinates.
#pragma once

#include "CVector.h"

// Plane: points P + s*U + t*V. Cone: vertex C, unit axis D, half opening angle alpha
// (radians). On success the coefficients A, B, C2, D2, E, F satisfy
//   A s^2 + 2B st + C2 t^2 + 2D2 s + 2E t + F = 0
// on the intersection, with values >= 0 inside the cone (either nappe). A degenerate
// plane (U, V parallel or zero) or an angle that is not clearly positive (NaN included)
// gives false and leaves the coefficients untouched.
bool bIntersectPlaneCone(const CVect& P, const CVect& U, const CVect& V, const CVect& C, const CVect& D,
                         const double& alpha, double coefficients[6]);
