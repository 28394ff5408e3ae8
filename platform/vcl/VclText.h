// The text of the language in use as the forms show it: Q("Datei", "File").
#pragma once

#include <QString>
#include <string>

#include "TLanguage.h"

namespace langtext {
inline QString Q(const char* de, const char* en) { return QString::fromUtf8(TLanguage::TLanguageString(de, en)); }
// A text the program composed (UTF-8) as the forms show it.
inline QString qs(const std::string& s) { return QString::fromStdString(s); }
}  // namespace langtext
