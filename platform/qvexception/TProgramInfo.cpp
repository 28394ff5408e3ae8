#include "TProgramInfo.h"

#include <atomic>
#include <cstring>
#include <mutex>

#include "TLanguage.h"

namespace qv {

namespace {
// Written once at the program start, read by error reports from any thread.
std::mutex gMutex;
std::string gTitle, gVersion, gCommandLine;
std::atomic<char> gScreenSeparator{0};  // 0: the language's

void vSet(std::string& field, std::string value) {
  std::lock_guard<std::mutex> lock(gMutex);
  field = std::move(value);
}
}  // namespace

void vSetProgramTitle(const std::string& title) { vSet(gTitle, title); }
const std::string& sGetProgramTitle() { return gTitle; }
void vSetVersion(const std::string& version) { vSet(gVersion, version); }
const std::string& sGetVersion() { return gVersion; }

void vSetCommandLine(int argc, const char* const* argv) {
  std::string s;
  for (int i = 0; i < argc && argv && argv[i]; ++i) {
    if (i) s += ' ';
    s += argv[i];
  }
  vSet(gCommandLine, std::move(s));
}
const std::string& sGetCommandLine() { return gCommandLine; }

void vSetScreenDecimalSeparator(char separator) { gScreenSeparator = separator; }
char cGetScreenDecimalSeparator() {
  // One decimal sign per screen, as its language writes numbers.
  const char set = gScreenSeparator;
  return set ? set : (TLanguage::isDeutsch() ? ',' : '.');
}

}  // namespace qv

void modKomma(std::string& text) {
  for (char& c : text)
    if (c == ',') c = '.';
}
void modKomma(char* text) {
  for (; text && *text; ++text)
    if (*text == ',') *text = '.';
}
void modPunkt(std::string& text) {
  const char sep = qv::cGetScreenDecimalSeparator();
  for (char& c : text)
    if (c == '.') c = sep;
}
void modPunkt(char* text) {
  const char sep = qv::cGetScreenDecimalSeparator();
  for (; text && *text; ++text)
    if (*text == '.') *text = sep;
}
