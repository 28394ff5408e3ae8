// Texts of the chromaticity control in German and English (number 1000 + i German, 2000 + i
// English, i = 0..64), or, once the container has shown that it translates, the container's
// answer to the keyword "2000+i English text". Language, mode and translation source are
// shared by every instance in the process; each instance keeps the text it fetched last.
// Texts are UTF-8.
#pragma once

#include <functional>
#include <string>

class CStringResource {
public:
  // The control's Translate event: keyword in, text in/out; true when the handler stored a
  // text (whatever its content).
  using TTranslate = std::function<bool(const std::string& keyword, std::string& text)>;

  const std::string& GetString(int number);

  static void SetLanguage(int index);
  static int GetLanguage();
  // Remembers the translation source (empty: none) and asks it for text 2001: when it answers,
  // every later GetString goes through it.
  static void InitTranslation(TTranslate translate);
  static bool UsesStringTable();
  // "%d %s" of the number and its table text (up to 499 characters); false when none.
  static bool MakeKeyword(int number, std::string& text);
  // The Qt Linguist file of all texts (German as translation of the English keyword). False,
  // and no file, when it cannot be written.
  static bool WriteTranslationFile(const std::string& path);

  // Table text of a number (1000..1999 German, 2000..2999 English), or nullptr.
  static const char* pTableText(int number);

private:
  std::string m_buffer;
};

// Puts the process-wide texts back to the string table in German when the scope starts and
// when it ends (tests and hosts that try a language or a translation source for a while).
class CStringResourceGuard {
public:
  CStringResourceGuard() { Reset(); }
  ~CStringResourceGuard() { Reset(); }
  CStringResourceGuard(const CStringResourceGuard&) = delete;
  CStringResourceGuard& operator=(const CStringResourceGuard&) = delete;

private:
  static void Reset() {
    CStringResource::InitTranslation({});
    CStringResource::SetLanguage(0);
  }
};
