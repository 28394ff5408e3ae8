// Number formatter for tables, labels and formatted ini values.
//
// TFormatNumber(digits, false): digits significant digits (at least 1).
// TFormatNumber(digits, true):  digits places after the point.
// The point is always ".", whatever the process locale is.
//
// Ending zeros (default off): when off, zeros at the end of the fractional part
// are dropped, and the point with them when nothing is left behind it
// ("12.50" -> "12.5", "3.000" -> "3").
// Spaces (default off): when on together with dropped ending zeros, every
// dropped character is replaced by a blank at the end, so numbers formatted
// alike keep one width and their points stay in one column ("12.5 ", "3    ").
//
// Magnitudes of 1e15 and above, and (with significant digits) non-zero
// magnitudes below 1e-9, are written in exponent form ("1.2346e+20").
// Not-a-number gives "nan", infinities "inf" and "-inf"; -0 is written as "0".
#pragma once

#include <string>

class TFormatNumber {
 public:
  explicit TFormatNumber(int digits = 5, bool decimalPlaces = false);

  std::string format(double value) const;
  // The same number as the screen shows it: with the screen's decimal sign
  // (qv::cGetScreenDecimalSeparator). Files and ini values take format().
  std::string screen(double value) const;

  void setEndingZeros(bool on) { _bEndingZeros = on; }
  void setSpaces(bool on) { _bSpaces = on; }
  bool getEndingZeros() const { return _bEndingZeros; }
  bool getSpaces() const { return _bSpaces; }
  int getDigits() const { return _iDigits; }
  bool getDecimalPlaces() const { return _bDecimalPlaces; }

 private:
  int _iDigits;
  bool _bDecimalPlaces;
  bool _bEndingZeros = false;
  bool _bSpaces = false;
};
