// What the program start records for error reports and what screens show: the program's
// title, version and command line, and the decimal separator of the user's screen.
#pragma once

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

}  // namespace qv

// Before a number typed by the user is parsed: every decimal comma becomes a point.
void modKomma(std::string& text);
void modKomma(char* text);
// For a number shown on the screen: every point becomes the screen's decimal separator
// (nothing changes while it is '.').
void modPunkt(std::string& text);
void modPunkt(char* text);
