// German/English text pairs. German is the default; English is chosen by option
// or when the system's locale is not German.
#pragma once

#include <string>

class TLanguage {
 public:
  static const char* TLanguageString(const char* de, const char* en);
  static std::string TLanguageString(const std::string& de, const std::string& en);
  static bool isEnglisch();
  static bool isDeutsch();
  static void setEnglisch();
  static void setDeutsch();
  // Chooses by the process locale (LC_ALL, LC_MESSAGES, LANG): English unless it is German.
  static void vInitFromLocale();

  // Called after each choice of the language, on the thread that made it: the form layer
  // gives the toolkit's own dialogs the same language. Returns the hook it replaces.
  using TChangeHook = void (*)();
  static TChangeHook pSetChangeHook(TChangeHook hook);
};

// A pair used as a printf format where a message is made, as in
// qv::error(code, src, __LINE__, QV_LANG("Datei '%s' fehlt", "File '%s' is missing"), path):
// the same choice as TLanguageString, and the compiler checks both texts against the arguments.
#define QV_LANG(de, en) (TLanguage::isEnglisch() ? (en) : (de))

// The short name every form and job source gives the pair of a text: L("Datei", "File").
namespace langtext {
inline const char* L(const char* de, const char* en) { return TLanguage::TLanguageString(de, en); }
}  // namespace langtext
