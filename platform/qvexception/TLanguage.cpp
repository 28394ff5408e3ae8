#include "TLanguage.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "qvexception.h"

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

std::string qv::sSystemErrorText(int e) {
  struct TText {
    int number;
    const char *de, *en;
  };
  static const TText texts[] = {
      {ENOENT, "Datei oder Ordner nicht gefunden", "No such file or folder"},
      {EACCES, "Keine Berechtigung", "Permission denied"},
      {EPERM, "Vorgang nicht erlaubt", "Operation not permitted"},
      {EROFS, "Das Dateisystem ist schreibgeschützt", "Read-only file system"},
      {ENOSPC, "Kein Platz mehr auf dem Datenträger", "No space left on the disk"},
      {EDQUOT, "Das Speicherkontingent ist erschöpft", "Disk quota exceeded"},
      {EFBIG, "Die Datei ist zu groß", "File too large"},
      {EISDIR, "Das ist ein Ordner", "Is a folder"},
      {ENOTDIR, "Ein Teil des Pfades ist kein Ordner", "A part of the path is not a folder"},
      {EEXIST, "Die Datei existiert bereits", "File exists"},
      {ENOTEMPTY, "Der Ordner ist nicht leer", "Folder not empty"},
      {ENAMETOOLONG, "Der Dateiname ist zu lang", "File name too long"},
      {ELOOP, "Zu viele Ebenen symbolischer Verknüpfungen", "Too many levels of symbolic links"},
      {EIO, "Ein-/Ausgabefehler", "Input/output error"},
      {EMFILE, "Zu viele offene Dateien", "Too many open files"},
      {ENFILE, "Zu viele offene Dateien im System", "Too many open files in the system"},
      {EBUSY, "Gerät oder Ressource belegt", "Device or resource busy"},
      {ETXTBSY, "Die Datei ist in Benutzung", "Text file busy"},
      {EXDEV, "Verschieben zwischen Dateisystemen nicht möglich", "Cannot move between file systems"},
      {ENOMEM, "Nicht genügend Speicher", "Not enough memory"},
      {EINVAL, "Ungültiges Argument", "Invalid argument"},
      {EAGAIN, "Die Ressource ist vorübergehend nicht verfügbar", "Resource temporarily unavailable"},
      {EINTR, "Unterbrochen", "Interrupted"},
      {ENXIO, "Gerät oder Adresse nicht vorhanden", "No such device or address"},
      {ENODEV, "Gerät nicht vorhanden", "No such device"},
  };
  for (const TText& t : texts)
    if (t.number == e) return TLanguage::TLanguageString(t.de, t.en);
  return format(QV_LANG("Systemfehler %d", "System error %d"), e);
}
