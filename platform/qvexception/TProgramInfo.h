// What the program start records for error reports and what screens show: the program's
// title, version and command line, and the decimal separator of the user's screen.
#pragma once

#include <cstdarg>
#include <string>

namespace qv {

void vSetProgramTitle(const std::string& title);
const std::string& sGetProgramTitle();
void vSetVersion(const std::string& version);
const std::string& sGetVersion();
// The command line as one text, arguments separated by blanks.
void vSetCommandLine(int argc, const char* const* argv);
const std::string& sGetCommandLine();

// The decimal separator of the screen: the language's (',' in German, '.' in English) unless
// set here (0 returns to the language's). Files never use it.
void vSetScreenDecimalSeparator(char separator);
char cGetScreenDecimalSeparator();

// Numbers for the screen. Whatever a form shows (labels, fields, lists, grids, titles, axes,
// status lines, messages) is formatted here; files, ini values, clipboard exports for other
// programs and logs keep the point and never come here.
//
// printf whose floating-point conversions (%f %e %g %a, any case or length) carry the screen's
// decimal sign; the format's own text and every other conversion (%s %d ...) stay as given,
// so "%s %.2f" with "1.2" for %s keeps that point.
std::string screenFormat(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string vscreenFormat(const char* fmt, va_list ap);
// A number text written with the point (TFormatNumber, formatDouble, QString::number) as the
// screen shows it. Only for the text of one number: a point in other text is no decimal sign.
std::string screenNumber(std::string numberText);
// One number as printf's %.<precision><format> writes it ('f', 'e', 'g', 'E', 'G'), with the
// screen's sign.
std::string screenNumber(double value, char format, int precision);

// A value text of a file (an ini value) as the screen shows it: when the whole text is one
// decimal number ("0.85", "-1.5e-3", blanks around it kept), its point becomes the screen's
// sign; any other text (a version "1.2.3", a date, an address, a list "1.5 2.5") is shown as it is.
std::string screenValue(std::string fileText);
// The way back: a value typed or edited on the screen as its file keeps it. When the whole text
// is one decimal number written with a comma ("0,85"), the comma becomes the point; every
// other text stays as it is.
std::string fileValue(std::string screenText);

}  // namespace qv

// Before a number typed by the user is parsed: every decimal comma becomes a point.
void modKomma(std::string& text);
void modKomma(char* text);
// For a number shown on the screen: every point becomes the screen's decimal separator
// (nothing changes while it is '.').
void modPunkt(std::string& text);
void modPunkt(char* text);
