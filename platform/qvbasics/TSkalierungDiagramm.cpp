/*
 * Picks a round tick step for an axis range, fills the tick list from it and formats tick labels
 * through TFormatNumber.
 */
#include "TSkalierungDiagramm.h"

#include <cmath>

#include "TFormatNumber.h"

void TSkalierungDiagramm::calcLinSkal(double min, double max, int n) {
  _values.clear();
  _dStep = 0.0;
  if (n < 1) n = 1;
  if (!std::isfinite(min)) return;
  if (!std::isfinite(max) || max <= min) {
    _values.push_back(min);
    return;
  }
  // For 0 to 7 and n = 5, raw is 1.4 and decade 1; step 2 gives 3.5 intervals, the nearest to 5,
  // so the ticks are 0, 2, 4, 6.
  const double raw = (max - min) / n;
  const double decade = std::pow(10.0, std::floor(std::log10(raw)));
  // the round step whose number of intervals comes closest to n
  double step = decade;
  double best = 1e300;
  for (double m : {0.5, 1.0, 2.0, 5.0, 10.0}) {
    const double miss = std::fabs((max - min) / (m * decade) - n);
    if (miss < best - 1e-9) {
      best = miss;
      step = m * decade;
    }
  }
  _dStep = step;
  // The 1e-9 slack keeps a tick that rounding puts just outside the range.
  const double first = std::ceil(min / step - 1e-9) * step;
  const long count = static_cast<long>(std::floor((max - first) / step + 1e-9));
  for (long i = 0; i <= count; ++i) {
    double v = first + static_cast<double>(i) * step;
    if (std::fabs(v) < step * 1e-9) v = 0.0;  // no "-0" or 1e-17 at the origin
    _values.push_back(v);
  }
}

std::string TSkalierungDiagramm::formatNumber(double value, int digits, bool decimalPlaces) {
  return TFormatNumber(digits, decimalPlaces).screen(value);
}
