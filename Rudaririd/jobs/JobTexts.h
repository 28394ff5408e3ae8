// The text of the language in use, for the messages and protocols of the job sources.
#pragma once

#include "TLanguage.h"

namespace jobtexts {

inline const char* L(const char* de, const char* en) { return TLanguage::TLanguageString(de, en); }

}  // namespace jobtexts
