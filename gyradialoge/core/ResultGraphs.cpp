#include "ResultGraphs.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace graph {

namespace {
int iTrunc(double v) {
  if (!std::isfinite(v)) return 0;
  return static_cast<int>(std::clamp(std::trunc(v), -1e9, 1e9));
}
}  // namespace

TPlot burnInPlot(int width, int height) { return {75, 30, width - 50, height - 35}; }
TPlot polePlot(int width, int height) { return {75, 50, width - 50, height - 30}; }

int iValueY(const TPlot& p, double value, double max) { return p.bottom - iTrunc(value * p.H() / max) - 1; }
int iGridY(const TPlot& p, double value, double max) { return p.bottom - iTrunc(value * p.H() / max); }

int iIndexX(const TPlot& p, long long i, long long n) {
  if (n <= 1) return p.left + 1;
  return iTrunc(static_cast<double>(i) * (p.W() - 1) / static_cast<double>(n - 1)) + p.left + 1;
}

int iEntryTickX(const TPlot& p, double v, double n) { return iTrunc((p.W() - 1) * v / n) + p.left + 1; }
int iSpanTickX(const TPlot& p, double v, double span) { return iTrunc(v * p.W() / span) + p.left + 1; }

std::string sClockLabel(int seconds, bool hoursAndMinutes) {
  char buf[32];
  if (hoursAndMinutes) {
    std::snprintf(buf, sizeof buf, "%02d:%02d", seconds / 3600, (seconds % 3600) / 60);
  } else {
    std::snprintf(buf, sizeof buf, "%02d:%02d", seconds / 60, seconds % 60);
  }
  return buf;
}

std::vector<TTimeTick> vTimeTicks(double spanSeconds, bool hoursAndMinutes, int width,
                                  const std::function<int(const std::string&)>& textWidth, int unitWidth, int gap,
                                  int maxTicks) {
  std::vector<TTimeTick> ticks;
  if (!(spanSeconds > 0) || !std::isfinite(spanSeconds) || width <= 0) return ticks;
  // The label's resolution: a second, or a minute when it shows hours and minutes.
  const double unit = hoursAndMinutes ? 60.0 : 1.0;
  static const double kSteps[] = {1, 2, 5, 10, 15, 20, 30, 60, 120, 300, 600, 900, 1200, 1800, 3600, 7200};
  const double clamped = std::min(spanSeconds, 2e9);
  const int widest = std::max(textWidth(sClockLabel(static_cast<int>(clamped), hoursAndMinutes)),
                              textWidth(sClockLabel(0, hoursAndMinutes)));
  double step = 0;
  for (double s : kSteps) {
    step = s * unit;
    const double pixels = width * step / spanSeconds;
    if (spanSeconds / step <= maxTicks && pixels >= widest + gap) break;
  }
  // Beyond the table: whole multiples of its last step.
  while (spanSeconds / step > maxTicks || width * step / spanSeconds < widest + gap) step *= 2;
  const double unitLeft = width - unitWidth / 2.0;
  for (double t = 0; t <= spanSeconds * (1 + 1e-12); t += step) {
    std::string label = sClockLabel(static_cast<int>(std::min(t, 2e9) + 0.5), hoursAndMinutes);
    const double x = width * t / spanSeconds;
    if (x + textWidth(label) / 2.0 + gap > unitLeft) label.clear();
    ticks.push_back({t, label});
  }
  return ticks;
}

bool bPoleHours(double spanSeconds) { return spanSeconds > 3600; }
bool bBurnInHours(int maxBurnInTimeS) { return maxBurnInTimeS >= 3601; }

TBurnInMaxima burnInMaxima(const TBurnInData& data) {
  TBurnInMaxima m;
  const auto& r = data.rGetResult();
  const long long n = static_cast<long long>(r.ResultData.size());
  m.F = burnin::llFirstVariationIndex(data);
  if (n > 0) {
    if (m.F >= n) m.F = n - 1;
    const size_t f = m.F < 0 ? 0 : static_cast<size_t>(m.F);
    double g = r.ResultData[0].Illuminance, s = r.ResultData[0].Stddev, v = r.ResultData[f].Variation;
    for (const auto& e : r.ResultData) {
      g = std::max(g, e.Illuminance);
      if (e.Stddev > s) s = 1.3 * e.Stddev;
      if (e.Variation > v) v = 1.2 * e.Variation;
    }
    m.G = std::max(g, 0.000001) * 1.1;
    m.S = std::max(s, 0.000001) * 1.3;
    m.V = v;
  } else {
    m.V = 0.0;
  }
  double pw = 0.000001;
  for (const auto& e : r.PowerData) {
    pw = std::max(pw, e.Power);
    m.V = std::max(m.V, e.Variation);
  }
  m.P = std::max(pw, 0.000001) * 1.3;
  m.V = std::max(m.V, 0.000001) * 1.2;
  return m;
}

std::vector<TPoint> vTimeCurve(const TPlot& p, const std::vector<double>& times, const std::vector<double>& values,
                               double max, double T, bool firstAtLeft) {
  std::vector<TPoint> pts;
  for (size_t i = 0; i < times.size(); ++i) {
    const int y = iValueY(p, values[i], max);
    int x = (i == 0 && firstAtLeft) || T <= 0.0 ? p.left + 1 : iTrunc((p.W() - 1) * times[i] / T) + p.left + 1;
    if (x > p.right - 1) {
      pts.push_back({p.right - 1, y});
      return pts;
    }
    pts.push_back({x, y});
  }
  if (!pts.empty() && pts.back().x < p.right - 1) pts.push_back({p.right - 1, pts.back().y});
  return pts;
}

std::vector<TPoint> vPowerVariationCurve(const TPlot& p, const TBurnInData& data, double max) {
  const auto& power = data.rGetResult().PowerData;
  const double Tc = data.rGetParam().CritIntervalS / 86400.0;
  if (power.empty() || power.back().Time < Tc) return {};
  size_t k = 0;
  while (power[k].Time < Tc) ++k;
  std::vector<double> times{Tc}, values{power[k].Variation};
  for (size_t i = k; i < power.size(); ++i) {
    times.push_back(power[i].Time);
    values.push_back(power[i].Variation);
  }
  return vTimeCurve(p, times, values, max, data.rGetResult().BurnInTimeS / 86400.0, false);
}

int iMinTimeMarkerX(const TPlot& p, const TBurnInData& data) {
  const auto& par = data.rGetParam();
  const auto& r = data.rGetResult();
  if (!(par.MinBurnInTimeS > 0 && par.MinBurnInTimeS < par.MaxBurnInTimeS) || r.BurnInTimeIntervalMs <= 0 ||
      r.ResultData.empty()) {
    return -1;
  }
  const long long m = static_cast<long long>(par.MinBurnInTimeS) * 1000 / r.BurnInTimeIntervalMs;
  return iEntryTickX(p, static_cast<double>(m), static_cast<double>(r.ResultData.size()));
}

}  // namespace graph
