#include "FileKind.h"

#include "TLanguage.h"

namespace qv {

const char* sFileKindWord(unsigned mode) {
  if (S_ISDIR(mode)) return TLanguage::TLanguageString("Ordner", "folder");
  if (S_ISFIFO(mode)) return "FIFO";
  if (S_ISSOCK(mode)) return TLanguage::TLanguageString("Socket", "socket");
  return TLanguage::TLanguageString("Gerät", "device");
}

}  // namespace qv
