/*
 * Puts X = P + s*U + t*V into (D.(X - C))^2 - cos^2(alpha) * |X - C|^2 and collects the powers of
 * s and t.
 */
#include "Intrplane3cone3.h"

#include <cmath>

bool bIntersectPlaneCone(const CVect& P, const CVect& U, const CVect& V, const CVect& C, const CVect& D,
                         const double& alpha, double coefficients[6]) {
  const CVect N = U.Cross(V);
  // Written as a negated comparison so that a NaN angle is refused too.
  if (N.SqrLen() < 1e-8 || !(alpha >= 1e-8)) return false;
  const CVect delta = P - C;
  const double k = std::cos(alpha) * std::cos(alpha);
  const double dU = D.Dot(U), dV = D.Dot(V), dD = D.Dot(delta);
  const double uD = U.Dot(delta), vD = V.Dot(delta), DD = delta.Dot(delta);
  const double uu = U.Dot(U), vv = V.Dot(V), uv = U.Dot(V);
  coefficients[0] = dU * dU - k * uu;
  // Half the st factor, as the equation carries the 2.
  coefficients[1] = dU * dV - k * uv;
  coefficients[2] = dV * dV - k * vv;
  coefficients[3] = dU * dD - k * uD;
  coefficients[4] = dV * dD - k * vD;
  coefficients[5] = dD * dD - k * DD;
  return true;
}
