#include "TLanguage.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace {
// German is the default until told otherwise.
std::atomic<bool> gEnglish{false};
std::atomic<TLanguage::TChangeHook> gHook{nullptr};

void vChosen(bool english) {
  gEnglish = english;
  if (TLanguage::TChangeHook hook = gHook.load()) hook();
}
}

const char* TLanguage::TLanguageString(const char* de, const char* en) { return gEnglish ? en : de; }
std::string TLanguage::TLanguageString(const std::string& de, const std::string& en) {
  return gEnglish ? en : de;
}
bool TLanguage::isEnglisch() { return gEnglish; }
bool TLanguage::isDeutsch() { return !gEnglish; }
void TLanguage::setEnglisch() { vChosen(true); }
void TLanguage::setDeutsch() { vChosen(false); }
TLanguage::TChangeHook TLanguage::pSetChangeHook(TChangeHook hook) { return gHook.exchange(hook); }

void TLanguage::vInitFromLocale() {
  const char* vars[] = {"LC_ALL", "LC_MESSAGES", "LANG"};
  for (const char* v : vars) {
    const char* val = std::getenv(v);
    if (val && *val) {
      vChosen(std::strncmp(val, "de", 2) != 0);
      return;
    }
  }
  vChosen(true);  // "C"/unset: not German
}
