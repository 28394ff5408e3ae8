// The text of the language in use as the forms show it: Q("Datei", "File").
#pragma once

#include <QString>

#include "TLanguage.h"

namespace langtext {
inline QString Q(const char* de, const char* en) { return QString::fromUtf8(TLanguage::TLanguageString(de, en)); }
}  // namespace langtext
