// Tick values of a graph axis: about n round, evenly spaced values (steps of 1, 2 or 5
// times a power of ten) covering a range, read in order through size() and [].
#pragma once

#include <string>
#include <utility>
#include <vector>

class TSkalierungDiagramm {
 public:
  // Ticks from the first multiple of the step at or above min up to the last at or below
  // max (so (0, s, n) starts at 0). An empty or non-finite range gives the one value min
  // (none when min itself is not finite); n below 1 counts as 1.
  void calcLinSkal(double min, double max, int n);
  double dGetStep() const { return _dStep; }

  void vSetValues(std::vector<double> values) { _values = std::move(values); }
  unsigned size() const { return static_cast<unsigned>(_values.size()); }
  // No range check: callers stay below size().
  double operator[](unsigned int i) const { return _values[i]; }

  // Label text of a tick on the screen: digits significant digits (decimalPlaces false) or
  // digits places after the decimal sign, which is the screen's; no trailing zeros.
  static std::string formatNumber(double value, int digits, bool decimalPlaces);

 private:
  std::vector<double> _values;
  double _dStep = 0.0;
};
