// Positions of the burn-in and pole-monitoring graphs: plot rectangle, axis ticks, curve
// points and axis maxima, as plain functions so they can be checked without drawing.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "TBurnInData.h"

namespace graph {

struct TPlot {
  int left = 75, top = 30, right = 0, bottom = 0;
  int W() const { return right - left - 1; }
  int H() const { return bottom - top - 1; }
};
struct TPoint {
  int x = 0, y = 0;
  bool operator==(const TPoint&) const = default;
};

// Burn-in graphs: left 75, top 30, right width - 50, bottom height - 35.
TPlot burnInPlot(int width, int height);
// Pole graph: left 75, top 50, right width - 50, bottom height - 30.
TPlot polePlot(int width, int height);

// A curve value: bottom - trunc(v * H / max) - 1.
int iValueY(const TPlot& p, double value, double max);
// A horizontal grid line of an axis tick: bottom - trunc(v * H / max).
int iGridY(const TPlot& p, double value, double max);
// Sample i of n placed by its index: trunc(i * (W - 1) / (n - 1)) + left + 1; a single
// sample at left + 1.
int iIndexX(const TPlot& p, long long i, long long n);
// A time tick of the burn-in graphs (v entries of n): trunc((W - 1) * v / n) + left + 1.
int iEntryTickX(const TPlot& p, double v, double n);
// A tick of the pole graph over a span: trunc(v * W / span) + left + 1.
int iSpanTickX(const TPlot& p, double v, double span);
// "%02d:%02d" of whole seconds: hours and minutes, or minutes and seconds.
std::string sClockLabel(int seconds, bool hoursAndMinutes);

// The labelled ticks of a time axis over 0 to span seconds, `width` pixels long, whose labels
// are clock labels in the given unit and whose unit text stands centred at its right end:
// ticks every whole step of the unit shown (1, 2, 5, 10, 15, 20, 30 of seconds or minutes,
// then of minutes or hours), the smallest step whose labels neither repeat nor come closer
// than `gap` pixels to each other, with at most `maxTicks` steps; a last label that would
// run into the unit text is left out (its tick stays).
struct TTimeTick {
  double seconds = 0;
  std::string label;  // empty: a tick without label
};
std::vector<TTimeTick> vTimeTicks(double spanSeconds, bool hoursAndMinutes, int width,
                                  const std::function<int(const std::string&)>& textWidth, int unitWidth,
                                  int gap = 8, int maxTicks = 10);

// Time units: the pole graph counts hours and minutes above 3600 s of samples, the burn-in
// graphs above 3600 s of maximum stabilisation time.
bool bPoleHours(double spanSeconds);
bool bBurnInHours(int maxBurnInTimeS);
inline const char* sPoleTimeUnit(double spanSeconds) { return bPoleHours(spanSeconds) ? "[hh:mm]" : "[mm:ss]"; }
inline const char* sBurnInTimeUnit(int maxBurnInTimeS) { return bBurnInHours(maxBurnInTimeS) ? "[h:min]" : "[min:s]"; }

// Axis maxima of a burn-in record (each already scaled by its factor).
struct TBurnInMaxima {
  long long F = 0;  // first variation index, lowered to n - 1; -1 without a positive interval
  double G = 1e-6, S = 1e-6, V = 1e-6, P = 1e-6;
};
TBurnInMaxima burnInMaxima(const TBurnInData& data);

// A curve over time in days against the stabilisation time T: the first point at left + 1
// when firstAtLeft, the others at trunc((W - 1) * t / T) + left + 1 (left + 1 when T is 0).
// A point right of right - 1 ends the curve there; a curve that ends short of right - 1 is
// continued horizontally to it.
std::vector<TPoint> vTimeCurve(const TPlot& p, const std::vector<double>& times, const std::vector<double>& values,
                               double max, double T, bool firstAtLeft);
// The power variation curve: from the criterion time on (empty when the log ends before it).
std::vector<TPoint> vPowerVariationCurve(const TPlot& p, const TBurnInData& data, double max);
// x of the minimum-time marker; -1 when none is drawn.
int iMinTimeMarkerX(const TPlot& p, const TBurnInData& data);

}  // namespace graph
