#include "TMeasureProjectName.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <strings.h>
#include <unistd.h>

#include "AtomicFile.h"
#include "FolderLock.h"
#include "MeasureIni.h"
#include "QVMemIniFile.h"
#include "ReadFile.h"
#include "TGyra530Config.h"
#include "TLanguage.h"
#include "TMeasureProjectParamR.h"
#include "TProjectFileText.h"
#include "TextCodec.h"
#include "qvexception.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kMeasureProjectNameSource = "TGetMeasureProjectList";
constexpr const char* kList = "MeasureProject/MeasureList";

std::string withSlash(std::string p) {
  if (!p.empty() && p.back() != '/') p += '/';
  return p;
}

std::string configuredDirectory() { return getGyraGlobalConfig().CommonReadString("ProjectEditor", "Directory", ""); }

// Next code point of valid UTF-8 text.
char32_t nextCodePoint(const unsigned char*& p) {
  const unsigned char c = *p;
  const int n = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
  char32_t cp = n == 0 ? c : c & (0x3F >> n);
  for (int i = 1; i <= n && p[i]; ++i) cp = (cp << 6) | (p[i] & 0x3F);
  p += n + 1;
  return cp;
}

void appendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += char(cp);
  } else if (cp < 0x800) {
    out += char(0xC0 | (cp >> 6));
    out += char(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += char(0xE0 | (cp >> 12));
    out += char(0x80 | ((cp >> 6) & 0x3F));
    out += char(0x80 | (cp & 0x3F));
  } else {
    out += char(0xF0 | (cp >> 18));
    out += char(0x80 | ((cp >> 12) & 0x3F));
    out += char(0x80 | ((cp >> 6) & 0x3F));
    out += char(0x80 | (cp & 0x3F));
  }
}

bool allowed(char32_t c) {
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
  switch (c) {
    case ' ': case '-': case '_':
    case 0xC4: case 0xD6: case 0xDC: case 0xE4: case 0xF6: case 0xFC: case 0xDF: return true;
    default: return false;
  }
}

std::string text(const char* de, const char* en) { return TLanguage::TLanguageString(de, en); }

// The refusals of the folder operations, each naming its file and the reason.
std::string sTargetExists(const std::string& path) {
  return text("Die Zieldatei existiert bereits!", "Destination file already exists!") + " '" + path + "'";
}
std::string sCannotRename(const std::string& from, const std::string& toName, int e) {
  return qv::format(QV_LANG("'%s' kann nicht in '%s' umbenannt werden: %s", "'%s' cannot be renamed to '%s': %s"),
                    from.c_str(), toName.c_str(), qv::sSystemErrorText(e).c_str());
}
std::string sCannotDelete(const std::filesystem::path& path, int e) {
  return qv::format(QV_LANG("'%s' kann nicht gelöscht werden: %s", "'%s' cannot be deleted: %s"),
                    path.string().c_str(), qv::sSystemErrorText(e).c_str());
}
std::string sSubFolder(const std::filesystem::path& path) {
  return text("Projektverzeichnis enthält Unterordner!", "Project directory contains sub-folders!") + " '" +
         path.string() + "'";
}

// A measurement's file for one suffix: the exact name, else one that differs only in
// letter case (files copied from Windows, such as "_LOG.TXT"); empty when there is none.
fs::path findFile(const fs::path& folder, const std::string& name) {
  std::error_code ec;
  const fs::path exact = folder / name;
  if (fs::symlink_status(exact, ec).type() != fs::file_type::not_found && !ec) return exact;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    if (::strcasecmp(it->path().filename().c_str(), name.c_str()) == 0) return it->path();
  return {};
}

// Something stands at the path; a path that cannot be looked at (a name too long) is not
// taken for one, so the operation on it fails with its own reason.
bool present(const fs::path& p) {
  std::error_code ec;
  const fs::file_type t = fs::symlink_status(p, ec).type();
  return !ec && t != fs::file_type::not_found;
}

// A measurement name that stays inside the project folder and reads back as a "Filename".
bool validMeasurementName(const std::string& name) {
  if (name.empty() || name.size() > 259) return false;
  for (unsigned char c : name)
    if (c <= 32 || c == '.' || c == '/' || c == '\\') return false;
  return true;
}

}  // namespace

// --- TMeasureProjectName

TMeasureProjectName::TMeasureProjectName() { _sName = srGetDefaultName(); }

bool TMeasureProjectName::operator==(const TMeasureProjectName& o) const {
  return _sName == o._sName && srGetBaseDirectory() == o.srGetBaseDirectory();
}

void TMeasureProjectName::vConvertName(const char* name, bool& changed, std::string& out) {
  changed = false;
  out.clear();
  if (!name) return;
  // Bytes that are not UTF-8 are read as Windows-1252 (names copied from Windows).
  const std::string utf8 = qv::toUtf8(name);
  const unsigned char* p = reinterpret_cast<const unsigned char*>(utf8.c_str());
  for (int taken = 0; *p && taken < kMaxNameCharacters; ++taken) {
    const char32_t c = nextCodePoint(p);
    if (allowed(c)) {
      appendUtf8(out, c);
    } else {
      out += '_';
      changed = true;
    }
  }
}

void TMeasureProjectName::vConvertMeasurementName(const char* name, bool& changed, std::string& out) {
  vConvertName(name, changed, out);
  for (char& c : out)
    if (c == ' ') {
      c = '_';
      changed = true;
    }
}

void TMeasureProjectName::vSetName(const char* name) {
  bool changed;
  vConvertName(name, changed, _sName);
}

void TMeasureProjectName::_vGetBaseDirectory(bool bRaise) const {
  const std::string dir = configuredDirectory();
  if (!dir.empty()) {
    _sBaseDirectory = withSlash(dir);
    return;
  }
  if (bRaise)
    throw qv::error(0x900000, "TMeasureProjectName", __LINE__,
                    QV_LANG("Messprojekteditor: Basisverzeichnis nicht angegeben",
                            "Measurement project editor: no base folder given"));
}

const std::string& TMeasureProjectName::srGetBaseDirectory() const {
  if (_sBaseDirectory.empty()) _vGetBaseDirectory(true);
  return _sBaseDirectory;
}

std::string TMeasureProjectName::srGetDefaultName() const {
  if (_sBaseDirectory.empty()) _vGetBaseDirectory(false);
  const std::string stem = TLanguage::TLanguageString("Unbenannt", "unknown");
  if (_sBaseDirectory.empty()) return stem;
  for (int i = 0;; ++i) {
    const std::string candidate = i == 0 ? stem : stem + std::to_string(i);
    if (!present(_sBaseDirectory + candidate)) return candidate;
  }
}

void TMeasureProjectName::vGetFilename(std::string& out) const {
  out = srGetBaseDirectory() + _sName + "/" + TGetMeasureProjectList::kProjectFile;
}

void TMeasureProjectName::vGetDirectory(std::string& out) const { out = srGetBaseDirectory() + _sName; }

// --- TGetMeasureProjectList

bool TGetMeasureProjectList::_bFail(const std::string& t) {
  _sLastErrTxt = t;
  return false;
}

void TGetMeasureProjectList::_vGetBaseDirectory(std::string& out) {
  std::string dir = configuredDirectory();
  if (dir.empty())
    throw qv::error(0x900000, kMeasureProjectNameSource, __LINE__, "%s",
                    text("Basisverzeichnis des Messprojekteditors nicht angegeben!",
                         "There is no basedirectory entry of measureprojecteditor in initialization file!")
                        .c_str());
  std::error_code ec;
  if (!fs::is_directory(dir, ec)) fs::create_directory(dir, ec);
  if (!fs::is_directory(dir, ec))
    throw qv::error(0x900000, kMeasureProjectNameSource, __LINE__,
                    text("Basisverzeichnis des Messprojekteditors '%s' existiert nicht!",
                         "Basedirectory entry of measureprojecteditor '%s' doesn't exist!")
                        .c_str(),
                    dir.c_str());
  out = withSlash(dir);
}

namespace {

// A folder of the base directory that is a project: a real folder (not a link) with an entry
// "project.prj". Such a folder whose name holds a "." or whose project file is no file to
// read is a damaged project: why, naming it, else "".
bool isProjectFolder(const fs::directory_entry& e, std::string& damage) {
  std::error_code ec;
  damage.clear();
  if (!e.is_directory(ec) || e.is_symlink(ec)) return false;
  const fs::path prj = e.path() / TGetMeasureProjectList::kProjectFile;
  if (!present(prj)) return false;
  const std::string name = e.path().filename().string();
  if (name.find('.') != std::string::npos) {
    damage = qv::format(QV_LANG("Der Name des Projektordners '%s' enthält einen Punkt, den ein Projektname nicht "
                                "enthält: umbenannt wird das Projekt gezeigt.",
                                "The name of the project folder '%s' holds a '.', which a project name does not: "
                                "renamed, the project is shown."),
                        e.path().string().c_str());
    return true;
  }
  // Looked at, never opened when it could block (a FIFO).
  qv::TReadOpen r = qv::openForReading(prj.string(), qv::kMaxTextFileBytes);
  if (r.fd >= 0) ::close(r.fd);
  if (r.state != qv::TReadOpen::kOpened) damage = r.why;
  return true;
}

bool isProjectFolder(const fs::directory_entry& e) {
  std::string damage;
  return isProjectFolder(e, damage);
}

// Names a Windows file system holds for one: letter case (the letters a project name may
// hold) and blanks at the end aside.
std::string projectNameKey(std::string name) {
  while (!name.empty() && name.back() == ' ') name.pop_back();
  std::string key;
  for (size_t i = 0; i < name.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(name[i]);
    if (c >= 'A' && c <= 'Z') {
      key += char(c + 32);
    } else if (c == 0xC3 && i + 1 < name.size() &&
               (static_cast<unsigned char>(name[i + 1]) == 0x84 || static_cast<unsigned char>(name[i + 1]) == 0x96 ||
                static_cast<unsigned char>(name[i + 1]) == 0x9C)) {
      key += name[i];  // Ä Ö Ü as ä ö ü
      key += char(static_cast<unsigned char>(name[++i]) + 0x20);
    } else {
      key += char(c);
    }
  }
  return key;
}

// The file whose save lock the operations on a project folder take: project.prj's, which a
// measurement's rename or delete holds; where project.prj is a link that leads round, which
// nothing can save, the project folder's own.
std::string projectLockTarget(const fs::path& folder) {
  const fs::path prj = folder / TGetMeasureProjectList::kProjectFile;
  std::error_code ec;
  if (fs::symlink_status(prj, ec).type() == fs::file_type::symlink) {
    if (const fs::file_status st = fs::status(prj, ec); st.type() == fs::file_type::none && ec.value() == ELOOP)
      return folder.string() + "/";
  }
  return prj.string();
}

}  // namespace

bool TGetMeasureProjectList::_bFindProject(const std::string& base, const std::string& project) {
  std::error_code ec;
  fs::directory_iterator it(base, ec);
  if (ec)
    return _bFail(text("Messprojektverzeichnis nicht gefunden!", "Measuring project directory not found!") + " '" +
                  base + "': " + qv::sSystemErrorText(ec.value()));
  for (fs::directory_iterator end; it != end; it.increment(ec)) {
    if (ec) break;
    if (it->path().filename().string() == project && isProjectFolder(*it)) return true;
  }
  return _bFail(text("Projektverzeichnis oder Projektdatei nicht gefunden!",
                     "Project directory or project file not found!") +
                " '" + (fs::path(base) / project / kProjectFile).string() + "'");
}

std::vector<std::string>& TGetMeasureProjectList::svrGetProjectList(unsigned filter) {
  try {
    _svProjectList.clear();
    _vDamaged.clear();
    std::string base;
    _vGetBaseDirectory(base);
    std::error_code ec;
    fs::directory_iterator it(base, ec);
    if (ec) return _svProjectList;
    for (fs::directory_iterator end; it != end; it.increment(ec)) {
      if (ec) break;
      std::string damage;
      if (!isProjectFolder(*it, damage)) continue;
      const std::string name = it->path().filename().string();
      if (!damage.empty()) {
        _vDamaged.emplace_back(name, damage);  // listed: the navigator says what is wrong with it
        _svProjectList.push_back(name);
        continue;
      }
      int feed = -1;
      if ((filter & 3) != 3) {
        try {
          QVStdIniFile prj{TIniFilename((it->path() / kProjectFile).string())};
          if (prj.bSectionExists("MeasureProject/Common/Config") &&
              prj.bValueExists("MeasureProject/Common/Config", "Stromzufuhr"))
            feed = prj.iReadInteger("MeasureProject/Common/Config", "Stromzufuhr", -1);
        } catch (const qv::Error&) {
          qv::deleteError();  // listed: the navigator says what is wrong with it
        }
      }
      if ((filter & 3) == 3 || feed == -1 || (feed == 0 && (filter & 1)) || (feed == 1 && (filter & 2)))
        _svProjectList.push_back(name);
    }
    // By name as a user looks for one; names that differ in letter case only, by their bytes.
    std::sort(_svProjectList.begin(), _svProjectList.end(), [](const std::string& a, const std::string& b) {
      const int c = ::strcasecmp(a.c_str(), b.c_str());
      return c != 0 ? c < 0 : a < b;
    });
    return _svProjectList;
  }
  QV_CATCH_TRACE("TGetMeasureProjectList::svrGetProjectList")
}

std::string TGetMeasureProjectList::sGetDamage(const std::string& project) const {
  for (const auto& [name, why] : _vDamaged)
    if (name == project) return why;
  return {};
}

std::string TGetMeasureProjectList::sProjectNameTaken(const std::string& newName, const std::string& current) {
  try {
    std::string base;
    _vGetBaseDirectory(base);
    const std::string key = projectNameKey(newName);
    // The project itself may take its name in other letter case, not with blanks behind it.
    const bool blanksBehind = !newName.empty() && newName.back() == ' ';
    std::error_code ec;
    for (fs::directory_iterator it(base, ec), end; !ec && it != end; it.increment(ec)) {
      const std::string name = it->path().filename().string();
      if (name == newName || ((name != current || blanksBehind) && projectNameKey(name) == key))
        return it->path().string();
    }
    return {};
  }
  QV_CATCH_TRACE("TGetMeasureProjectList::sProjectNameTaken")
}

bool TGetMeasureProjectList::bRenamePrj(const std::string& oldName, const std::string& newName) {
  try {
    std::string base;
    _vGetBaseDirectory(base);
    if (!_bFindProject(base, oldName)) return false;
    // A rename or delete of a measurement in the project finishes first: it works on the
    // project's files by the folder's name.
    std::optional<qv::TFolderLock> lock;
    if (!_bLockProject(projectLockTarget(fs::path(base) / oldName), lock)) return false;
    // The new name is one plain folder name: it can neither leave the base directory nor
    // replace another folder.
    bool changed = false;
    std::string clean;
    TMeasureProjectName::vConvertName(newName.c_str(), changed, clean);
    if (newName.empty() || changed || clean != newName)
      return _bFail(qv::format(QV_LANG("Ungültiger Dateiname (%s)", "Bad filename (%s)"), newName.c_str()));
    if (const std::string taken = sProjectNameTaken(newName, oldName); !taken.empty())
      return _bFail(sTargetExists(taken));
    std::error_code ec;
    fs::rename(base + oldName, base + newName, ec);
    if (ec) return _bFail(sCannotRename(base + oldName, newName, ec.value()));
    return true;
  }
  QV_CATCH_TRACE("TGetMeasureProjectList::bRenamePrj")
}

bool TGetMeasureProjectList::bDeletePrj(const std::string& project) {
  try {
    std::string base;
    _vGetBaseDirectory(base);
    if (!_bFindProject(base, project)) return false;
    std::error_code ec;
    const fs::path folder = fs::path(base) / project;
    // Only a real folder directly in the (real) base directory.
    if (fs::is_symlink(folder, ec) || fs::canonical(folder, ec).parent_path() != fs::canonical(base, ec))
      return _bFail(text("Projektverzeichnis oder Projektdatei nicht gefunden!",
                         "Project directory or project file not found!") +
                    " '" + folder.string() + "'");
    // A rename or delete of a measurement in the project, or a save there, finishes first; what
    // it leaves is what is deleted.
    std::optional<qv::TFolderLock> lock;
    if (!_bLockProject(projectLockTarget(folder), lock)) return false;
    std::vector<fs::path> files;
    for (fs::directory_iterator it(folder, ec), end; it != end; it.increment(ec)) {
      if (ec) break;
      const fs::file_type t = it->symlink_status(ec).type();
      if (t == fs::file_type::directory || t == fs::file_type::symlink) return _bFail(sSubFolder(it->path()));
      files.push_back(it->path());
    }
    if (ec) return _bFail(qv::format(QV_LANG("Ordner '%s' kann nicht gelesen werden: %s", "Cannot read folder '%s': %s"),
                                     folder.string().c_str(), qv::sSystemErrorText(ec.value()).c_str()));
    for (const fs::path& f : files)
      if (!fs::remove(f, ec) || ec) return _bFail(sCannotDelete(f, ec ? ec.value() : ENOENT));
    if (!fs::remove(folder, ec) || ec) return _bFail(sCannotDelete(folder, ec ? ec.value() : ENOENT));
    return true;
  }
  QV_CATCH_TRACE("TGetMeasureProjectList::bDeletePrj")
}

bool TGetMeasureProjectList::_bLockProject(const std::string& prjPath, std::optional<qv::TFolderLock>& lock) {
  try {
    lock.emplace(prjPath);
    return true;
  } catch (const qv::Error& e) {
    qv::deleteError();
    return _bFail(e.text());
  }
}

// --- measurements

struct TGetMeasureProjectList::TLoaded {
  // A change holds the lock of project.prj's folder from the read to the replacement: the
  // programs of this product change one project in turn, each from the version the one before
  // left (the replacement's save check goes on under it).
  std::optional<qv::TFolderLock> lock;
  fs::path folder;
  std::string prjPath;
  qv::TFileInUse hold;  // the project file as read: its replacement is checked against it
  std::string bytes;
  TMeasureListParamR list;
};

namespace {

using TNameUse = TMeasureListParamR::TNameUse;

std::string entrySection(int entry) { return std::string(kList) + "/Measure" + std::to_string(entry); }

// The files of a measurement in the folder: its name with each suffix, in any letter case,
// that no name mine does not claim reaches as well (M1_Kamera's "M1_Kamera_pe_overload_log.txt"
// is no log of an entry named "M1_Kamera_pe_overload").
template <class Mine>
void addFilesOf(const fs::path& folder, const std::string& name, const std::vector<TNameUse>& uses, const Mine& mine,
                std::vector<fs::path>& out) {
  if (!validMeasurementName(name)) return;
  for (const std::string& suffix : TMeasureParamR::svGetFileSuffixes())
    if (fs::path f = findFile(folder, name + suffix);
        !f.empty() && !TMeasureListParamR::pOtherReaching(uses, mine, f.filename().string()) &&
        std::find(out.begin(), out.end(), f) == out.end())
      out.push_back(f);
}

// A name of main measurement entry (its file name, a supplement's, its merged result's) that
// another main measurement or its supplements use too, as a file system without letter case
// compares them: the files of that name are not this measurement's alone. With merged only
// merged results count. The other main measurement's name, else "".
std::string otherUser(const std::vector<TNameUse>& uses, TMeasureListParamR& list, int entry, const std::string& name,
                      bool merged = false) {
  for (const TNameUse& u : uses)
    if (u.iMain != entry && (!merged || u.bMerged) && qv::iequals(u.sName, name))
      return list.rGetEntry(u.iMain, false).sGetLabel();
  return {};
}

// The names a rename of main measurement entry moves: its own and its merged result's (its
// supplements keep theirs).
auto movedByRename(int entry) {
  return [entry](const TNameUse& u) { return u.iMain == entry && (u.bIsOwnName() || u.bMerged); };
}

// The entry a name use belongs to.
const TMeasureParamR& entryOf(TMeasureListParamR& list, const TNameUse& u) {
  TMeasureParamR& main = list.rGetEntry(u.iMain, false);
  return u.iSupplement < 0 ? main : *main.rGetSupplementList()[size_t(u.iSupplement)];
}

// The entry a name use belongs to, as the user knows it.
std::string labelOf(TMeasureListParamR& list, const TNameUse& u) { return entryOf(list, u).sGetLabel(); }

// Whether file can be removed, found out without removing it: moved to a scratch name beside
// it and straight back, which takes the same rights. A run that dies between the two moves
// leaves a ".kept" scratch name, which the next save in the folder turns into a visible name
// beside it ("NAME.kept-<time>.ext"). 0 or the system's error number; back is false when the
// file stayed at the scratch name aside.
int iCheckRemovable(const fs::path& file, fs::path& aside, bool& back) {
  aside = qv::sNewScratchName(file.string(), ".kept");
  back = true;
  if (const int e = qv::iMoveToNewName(file.string(), aside.string()); e != 0) return e;
  const int e = qv::iMoveToNewName(aside.string(), file.string());
  back = e == 0;
  return e;
}

TGetMeasureProjectList::TMovedObserver& movedObserver() {
  static TGetMeasureProjectList::TMovedObserver observer;
  return observer;
}

}  // namespace

TGetMeasureProjectList::TMovedObserver TGetMeasureProjectList::pSetMovedObserver(TMovedObserver observer) {
  TMovedObserver previous = std::move(movedObserver());
  movedObserver() = std::move(observer);
  return previous;
}

bool TGetMeasureProjectList::_bLoad(const std::string& project, TLoaded& p, bool change) {
  _bProjectChanged = false;
  std::string base;
  _vGetBaseDirectory(base);
  if (!_bFindProject(base, project)) return false;
  p.folder = fs::path(base) / project;
  p.prjPath = (p.folder / kProjectFile).string();
  if (change && !_bLockProject(p.prjPath, p.lock)) return false;
  // What is read is what the hold holds: the replacement is checked against this very file.
  p.hold = qv::TFileInUse(p.prjPath);
  p.bytes = qv::sReadAndClose(p.hold.iOpenForReading(), p.prjPath, qv::kMaxTextFileBytes);
  QVMemIniFile ini;
  ini.vReadFromFileText(p.bytes, p.prjPath);
  ini.vSetFileName(p.prjPath);
  p.list.vReadIni(&ini, "MeasureProject", nullptr);
  return true;
}

TMeasureParamR* TGetMeasureProjectList::_pEntry(TLoaded& p, int entry, const std::string& name) {
  if (TMeasureParamR* e = p.list.pGetEntry({entry, -1, name, ""})) return e;
  _bProjectChanged = true;
  _bFail(sProjectChangedText(p.prjPath, name));
  return nullptr;
}

std::string TGetMeasureProjectList::sProjectChangedText(const std::string& projectFile, const std::string& label) {
  return qv::format(QV_LANG("Das Messprojekt wurde geändert, seit es gelesen wurde: die Projektdatei '%s' führt die "
                            "Messung '%s' nicht mehr an ihrer Stelle.",
                            "The measurement project changed since it was read: the project file '%s' no longer "
                            "lists measurement '%s' in its place."),
                    projectFile.c_str(), label.c_str());
}

std::string TGetMeasureProjectList::_sNameObstacle(TLoaded& p, int entry, const std::string& newName, bool& taken) {
  taken = false;
  if (!validMeasurementName(newName))
    return qv::format(QV_LANG("Ungültiger Dateiname (%s)", "Bad filename (%s)"), newName.c_str());
  TMeasureParamR& e = p.list.rGetEntry(entry, false);
  const std::vector<TNameUse> uses = p.list.vGetNameUses();
  // Files of a name that another measurement has as well belong to neither alone: moved, they
  // would leave that one without them.
  const std::string& name = e.srGetFilename(0);
  if (const std::string other = name.empty() ? std::string() : otherUser(uses, p.list, entry, name); !other.empty())
    return qv::format(QV_LANG("Der Name '%s' steht in der Projektdatei auch bei der Messung '%s': seine Dateien "
                              "gehören keiner allein.",
                              "The name '%s' stands in the project file at measurement '%s' as well: its files "
                              "belong to neither alone."),
                      name.c_str(), other.c_str());
  std::string oldMerged, newMerged;
  if (e.bIsSupplementMeasureList()) {
    if (!TMeasureParamR::bMergedFilenameOf(newName, newMerged))
      return text("Eine Messung mit Ergänzungsmessungen braucht ein '_' im Namen: ihre zusammengefasste Datei "
                  "heißt nach dem Text davor.",
                  "A measurement with supplementary measurements needs a '_' in its name: its merged file is "
                  "named after the text before it.");
    if (e.bGetMergedFilename(oldMerged))
      if (const std::string other = otherUser(uses, p.list, entry, oldMerged, true); !other.empty())
        return qv::format(QV_LANG("Die zusammengefasste Datei '%s.qvr' gehört auch zur Messung '%s'!",
                                  "The merged file '%s.qvr' also belongs to measurement '%s'!"),
                          oldMerged.c_str(), other.c_str());
  }
  // A file of the names the rename of a measurement moves that a planned entry's name reaches
  // too (M1_Kamera's "M1_Kamera_pe_overload_log.txt" beside a planned "M1_Kamera_pe_overload")
  // is neither's alone and stays at its name: the measurement renamed would lose it to that
  // entry, which a later rename or delete of that entry takes with it. The planned entry is
  // renamed first (its rename leaves the file, whose one owner is then the measurement). A
  // file two measurements' names reach stays where it is, whichever of them is renamed.
  const auto mine = movedByRename(entry);
  const auto mineOrMeasured = [&](const TNameUse& u) { return mine(u) || entryOf(p.list, u).bIsMeasureReady(); };
  std::vector<std::string> moved;
  if (e.bIsMeasureReady()) {
    if (validMeasurementName(name))
      for (const std::string& suffix : TMeasureParamR::svGetFileSuffixes()) moved.push_back(name + suffix);
    if (!oldMerged.empty()) moved.push_back(oldMerged + ".qvr");
  }
  for (const std::string& file : moved)
    if (const fs::path f = findFile(p.folder, file); !f.empty())
      if (const TNameUse* u = TMeasureListParamR::pOtherReaching(uses, mineOrMeasured, f.filename().string())) {
        const std::string other = labelOf(p.list, *u);
        return qv::format(QV_LANG("Die Datei '%s' ist auch eine Datei der Messung '%s' und bliebe beim Umbenennen "
                                  "zurück; bitte zuerst die Messung '%s' umbenennen.",
                                  "The file '%s' is a file of measurement '%s' as well and would stay behind at the "
                                  "rename; please rename measurement '%s' first."),
                          f.filename().string().c_str(), other.c_str(), other.c_str());
      }
  // Names of the project: the measurement's own name and merged result aside, every one counts.
  for (const TNameUse& u : uses) {
    if (mine(u)) continue;
    for (const std::string* candidate : {&newName, static_cast<const std::string*>(&newMerged)}) {
      if (candidate->empty() || !qv::iequals(u.sName, *candidate)) continue;
      taken = true;
      if (u.bMerged)
        return qv::format(QV_LANG("Der Name '%s' gehört zur zusammengefassten Datei der Messung '%s'!",
                                  "The name '%s' belongs to the merged file of measurement '%s'!"),
                          candidate->c_str(), p.list.rGetEntry(u.iMain, false).srGetFilename(0).c_str());
      return qv::format(QV_LANG("Die Messung '%s' existiert bereits in der Projektdatei!",
                                "The measurement '%s' already exists in the project file!"),
                        u.sName.c_str());
    }
  }
  // A file of the new names that another entry's name reaches as well (a log of the new name
  // that is another measurement's overload log): the new name is taken.
  for (const std::string& suffix : TMeasureParamR::svGetFileSuffixes())
    if (const TNameUse* u = TMeasureListParamR::pOtherReaching(uses, mine, newName + suffix)) {
      taken = true;
      return qv::format(QV_LANG("Die Datei '%s' des neuen Namens wäre auch eine Datei der Messung '%s'!",
                                "The file '%s' of the new name would also be a file of measurement '%s'!"),
                        (newName + suffix).c_str(), labelOf(p.list, *u).c_str());
    }
  // Files in the folder under the new names.
  fs::path inTheWay;
  for (const std::string& suffix : TMeasureParamR::svGetFileSuffixes())
    if (inTheWay.empty()) inTheWay = findFile(p.folder, newName + suffix);
  if (inTheWay.empty() && !newMerged.empty() && newMerged != oldMerged) inTheWay = findFile(p.folder, newMerged + ".qvr");
  if (!inTheWay.empty()) {
    taken = true;
    return sTargetExists(inTheWay.string());
  }
  return {};
}

std::string TGetMeasureProjectList::sMeasNameObstacle(const std::string& project, int entry, const std::string& name,
                                                      const std::string& newName, bool& taken) {
  try {
    taken = false;
    TLoaded p;
    if (!_bLoad(project, p) || !_pEntry(p, entry, name)) return _sLastErrTxt;
    return _sNameObstacle(p, entry, newName, taken);
  }
  QV_CATCH_TRACE("TGetMeasureProjectList::sMeasNameObstacle")
}

bool TGetMeasureProjectList::_bMoveAndReplace(TLoaded& p, const std::string& bytes,
                                             const std::vector<std::pair<fs::path, fs::path>>& renames,
                                             const std::vector<fs::path>& deletions) {
  // The save check first: what it refuses already is refused before any file moves.
  try {
    qv::vRefuseWriteProtected(p.prjPath, &p.hold);
  } catch (const qv::Error& e) {
    qv::deleteError();
    return _bFail(e.text());
  }
  std::vector<std::pair<fs::path, fs::path>> moved;  // from, to
  // Every file moved so far goes back, the last first; what cannot go back is named.
  auto putBack = [&]() {
    std::string stuck;
    for (size_t k = moved.size(); k-- > 0;)
      if (const int e = qv::iMoveToNewName(moved[k].second.string(), moved[k].first.string()); e != 0)
        stuck += "\n'" + moved[k].second.string() + "' -> '" + moved[k].first.filename().string() +
                 "': " + qv::sSystemErrorText(e);
    if (stuck.empty())
      return deletions.empty() ? text("Die Dateien der Messung tragen wieder ihre alten Namen.",
                                      "The measurement's files have their old names again.")
                               : text("Es wurde nichts gelöscht.", "Nothing was deleted.");
    return text("Nicht zurückbenannt werden konnten:", "Could not be put back:") + stuck;
  };
  auto fail = [&](const std::string& why) { return _bFail(why + "\n" + putBack()); };
  for (const auto& [from, to] : renames) {
    if (const int e = qv::iMoveToNewName(from.string(), to.string()); e != 0)
      return fail(e == EEXIST ? sTargetExists(to.string()) : sCannotRename(from.string(), to.filename().string(), e));
    moved.emplace_back(from, to);
  }
  // Deleting: every file stays at its name until the project file no longer names it, so a
  // run that dies before leaves the measurement whole, and each is found removable first.
  for (const fs::path& f : deletions) {
    fs::path aside;
    bool back = true;
    if (const int e = iCheckRemovable(f, aside, back); e != 0) {
      if (!back) moved.emplace_back(f, aside);
      return fail(f.filename().string() + ": " + qv::sSystemErrorText(e));
    }
  }
  if (movedObserver()) movedObserver()();
  try {
    qv::writeFileAtomically(p.prjPath, bytes, &p.hold);
  } catch (const qv::Error& e) {
    qv::deleteError();
    return fail(e.text());
  }
  std::string left;
  for (const fs::path& f : deletions)
    if (std::error_code ec; !fs::remove(f, ec) && ec)
      left += "\n" + f.filename().string() + ": " + qv::sSystemErrorText(ec.value());
  if (!left.empty())
    return _bFail(text("Die Messung ist aus der Projektdatei entfernt; nicht gelöscht werden konnten:",
                       "The measurement is removed from the project file; could not be deleted:") +
                  left);
  return true;
}

bool TGetMeasureProjectList::bRenameMeas(const std::string& project, int entry, const std::string& name,
                                         const std::string& newName) {
  try {
    TLoaded p;
    if (!_bLoad(project, p, true)) return false;
    TMeasureParamR* e = _pEntry(p, entry, name);
    if (!e) return false;
    bool taken = false;
    if (const std::string why = _sNameObstacle(p, entry, newName, taken); !why.empty()) return _bFail(why);
    // Its own files: those no other name reaches (its supplements keep their names).
    const std::vector<TNameUse> uses = p.list.vGetNameUses();
    const auto mine = movedByRename(entry);
    std::vector<fs::path> files;
    addFilesOf(p.folder, name, uses, mine, files);
    std::vector<std::pair<fs::path, fs::path>> renames;
    for (const fs::path& f : files)
      renames.emplace_back(f, p.folder / (newName + f.filename().string().substr(name.size())));
    // The merged result is named after the measurement: it moves with it.
    std::string oldMerged, newMerged;
    if (e->bIsSupplementMeasureList() && e->bGetMergedFilename(oldMerged) &&
        TMeasureParamR::bMergedFilenameOf(newName, newMerged) && oldMerged != newMerged)
      if (const fs::path merged = findFile(p.folder, oldMerged + ".qvr");
          !merged.empty() && !TMeasureListParamR::pOtherReaching(uses, mine, merged.filename().string()))
        renames.emplace_back(merged, p.folder / (newMerged + ".qvr"));
    TProjectFileText prj(p.bytes);
    prj.bSetValue(entrySection(entry), "Filename", newName);
    return _bMoveAndReplace(p, prj.sBytes(), renames, {});
  }
  QV_CATCH_TRACE("TGetMeasureProjectList::bRenameMeas")
}

void TGetMeasureProjectList::_vPlanRemoval(TLoaded& p, int entry, TRemoval& out, std::vector<fs::path>& files) {
  TMeasureParamR& e = p.list.rGetEntry(entry, false);
  const std::vector<TNameUse> uses = p.list.vGetNameUses();
  out = {};
  files.clear();
  // The files a name of a measurement which stays reaches as well stay with it.
  const auto mine = [entry](const TNameUse& u) { return u.iMain == entry; };
  auto addFiles = [&](const TMeasureParamR& m) {
    out.svEntries.push_back(m.sGetLabel());
    addFilesOf(p.folder, m.srGetFilename(0), uses, mine, files);
  };
  addFiles(e);
  std::string merged;
  if (e.bIsSupplementMeasureList() && e.bGetMergedFilename(merged))
    if (const fs::path f = findFile(p.folder, merged + ".qvr");
        !f.empty() && !TMeasureListParamR::pOtherReaching(uses, mine, f.filename().string()) &&
        std::find(files.begin(), files.end(), f) == files.end())
      files.push_back(f);
  for (const auto& s : e.rGetSupplementList()) addFiles(*s);
  for (const fs::path& f : files) out.svFiles.push_back(f.filename().string());
}

bool TGetMeasureProjectList::bFindMeas(const std::string& project, int entry, const std::string& name,
                                       const std::string& label) {
  try {
    TLoaded p;
    if (!_bLoad(project, p) || !_pEntry(p, entry, name)) return false;
    if (p.list.pGetEntry({entry, -1, name, label})) return true;
    _bProjectChanged = true;
    return _bFail(sProjectChangedText(p.prjPath, label));
  }
  QV_CATCH_TRACE("TGetMeasureProjectList::bFindMeas")
}

bool TGetMeasureProjectList::bListMeasRemoval(const std::string& project, int entry, const std::string& name,
                                              TRemoval& out) {
  try {
    TLoaded p;
    if (!_bLoad(project, p) || !_pEntry(p, entry, name)) return false;
    std::vector<fs::path> files;
    _vPlanRemoval(p, entry, out, files);
    return true;
  }
  QV_CATCH_TRACE("TGetMeasureProjectList::bListMeasRemoval")
}

bool TGetMeasureProjectList::bDeleteMeas(const std::string& project, int entry, const std::string& name,
                                         const TRemoval* asked) {
  try {
    TLoaded p;
    if (!_bLoad(project, p, true) || !_pEntry(p, entry, name)) return false;
    TRemoval removal;
    std::vector<fs::path> files;
    _vPlanRemoval(p, entry, removal, files);
    if (asked && !(*asked == removal))
      return _bFail(text("Die Messung hat sich geändert, seit nach dem Löschen gefragt wurde; es wurde nichts "
                         "gelöscht.",
                         "The measurement changed since the question; nothing was deleted."));
    for (const fs::path& f : files) {
      std::error_code ec;
      if (fs::symlink_status(f, ec).type() == fs::file_type::directory) return _bFail(sSubFolder(f));
    }
    // The entry goes with its sub-sections and supplements; the later entries move up by one.
    const int count = p.list.iGetListLength(false);
    TProjectFileText prj(p.bytes);
    prj.vDeleteSections(entrySection(entry));
    for (int j = entry + 1; j < count; ++j) prj.vRenameSections(entrySection(j), entrySection(j - 1));
    prj.bSetValue(kList, "Count", std::to_string(count - 1));
    return _bMoveAndReplace(p, prj.sBytes(), {}, files);
  }
  QV_CATCH_TRACE("TGetMeasureProjectList::bDeleteMeas")
}
