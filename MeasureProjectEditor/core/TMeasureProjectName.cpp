#include "TMeasureProjectName.h"

#include <algorithm>
#include <filesystem>
#include <strings.h>

#include "MeasureIni.h"
#include "QVMemIniFile.h"
#include "TGyra530Config.h"
#include "TLanguage.h"
#include "TMeasureProjectParamR.h"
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

// The index of the main entry with this "Filename" in a loaded project file, -1 when none.
int findEntry(const QVMemIniFile& prj, const std::string& name, int& count) {
  count = qv::lCheckCount(prj, kList, "Count", prj.iReadInteger(kList, "Count", 0), measureproject::kMaxMeasurements,
                         qv::llSectionCount(prj));
  for (int i = 0; i < count; ++i)
    if (prj.sReadString(std::string(kList) + "/Measure" + std::to_string(i), "Filename", "") == name) return i;
  return -1;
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
// A project folder: a real folder (not a link) without "." in its name holding project.prj.
bool isProjectFolder(const fs::directory_entry& e) {
  std::error_code ec;
  const std::string name = e.path().filename().string();
  if (name.find('.') != std::string::npos) return false;
  if (!e.is_directory(ec) || e.is_symlink(ec)) return false;
  return fs::is_regular_file(e.path() / TGetMeasureProjectList::kProjectFile, ec);
}
}  // namespace

bool TGetMeasureProjectList::_bFindProject(const std::string& base, const std::string& project) {
  std::error_code ec;
  fs::directory_iterator it(base, ec);
  if (ec)
    return _bFail(text("Messprojektverzeichnis nicht gefunden!", "Measuring project directory not found!"));
  for (fs::directory_iterator end; it != end; it.increment(ec)) {
    if (ec) break;
    if (it->path().filename().string() == project && isProjectFolder(*it)) return true;
  }
  return _bFail(text("Projektverzeichnis oder Projektdatei nicht gefunden!", "Project directory or project file not found!"));
}

std::vector<std::string>& TGetMeasureProjectList::svrGetProjectList(unsigned filter) {
  try {
    _svProjectList.clear();
    std::string base;
    _vGetBaseDirectory(base);
    std::error_code ec;
    fs::directory_iterator it(base, ec);
    if (ec) return _svProjectList;
    for (fs::directory_iterator end; it != end; it.increment(ec)) {
      if (ec) break;
      if (!isProjectFolder(*it)) continue;
      const std::string name = it->path().filename().string();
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

bool TGetMeasureProjectList::bRenamePrj(const std::string& oldName, const std::string& newName) {
  try {
    std::string base;
    _vGetBaseDirectory(base);
    if (!_bFindProject(base, oldName)) return false;
    // The new name is one plain folder name: it can neither leave the base directory nor
    // replace another folder.
    bool changed = false;
    std::string clean;
    TMeasureProjectName::vConvertName(newName.c_str(), changed, clean);
    if (newName.empty() || changed || clean != newName)
      return _bFail(qv::format(QV_LANG("Ungültiger Dateiname (%s)", "Bad filename (%s)"), newName.c_str()));
    if (present(base + newName))
      return _bFail(text("Die Zieldatei existiert bereits!", "Destination file already exists!"));
    std::error_code ec;
    fs::rename(base + oldName, base + newName, ec);
    if (ec) return _bFail(qv::sSystemErrorText(ec.value()));
    return true;
  }
  QV_CATCH_TRACE("TGetMeasureProjectList::bRenamePrj")
}

bool TGetMeasureProjectList::bRenameMeas(const std::string& project, const std::string& oldName,
                                         const std::string& newName) {
  try {
    std::string base;
    _vGetBaseDirectory(base);
    if (!_bFindProject(base, project)) return false;
    // Both names are plain file names: an old name with a folder in it would move files
    // from outside the project into it.
    for (const std::string* name : {&oldName, &newName})
      if (!validMeasurementName(*name))
        return _bFail(qv::format(QV_LANG("Ungültiger Dateiname (%s)", "Bad filename (%s)"), name->c_str()));
    const fs::path folder = fs::path(base) / project;
    const std::string prjPath = (folder / kProjectFile).string();
    QVMemIniFile prj;
    prj.vReadFromIniFile(prjPath);
    int count = 0;
    const int entry = findEntry(prj, oldName, count);
    if (entry < 0)
      return _bFail(text("Messung in Projektdatei nicht gefunden!", "Measurement entry in project file not found!"));

    // Every target is checked before anything moves.
    std::vector<std::pair<fs::path, fs::path>> moves;
    for (const std::string& suffix : TMeasureParamR::svGetFileSuffixes()) {
      const fs::path from = findFile(folder, oldName + suffix);
      if (from.empty()) continue;
      const fs::path to = folder / (newName + suffix);
      if (!findFile(folder, newName + suffix).empty())
        return _bFail(text("Die Zieldatei existiert bereits!", "Destination file already exists!"));
      moves.emplace_back(from, to);
    }
    // All files or none: a failed move puts back the ones moved before it.
    auto rollBack = [&](size_t done) {
      for (size_t k = done; k-- > 0;) {
        std::error_code ignore;
        fs::rename(moves[k].second, moves[k].first, ignore);
      }
    };
    for (size_t k = 0; k < moves.size(); ++k) {
      std::error_code ec;
      if (present(moves[k].second)) ec = std::make_error_code(std::errc::file_exists);
      else fs::rename(moves[k].first, moves[k].second, ec);
      if (ec) {
        rollBack(k);
        return _bFail(qv::sSystemErrorText(ec.value()));
      }
    }
    // The project file last, replaced as a whole.
    try {
      prj.vWriteString(std::string(kList) + "/Measure" + std::to_string(entry), "Filename", newName);
      prj.vOverwriteFile(prjPath);
    } catch (const qv::Error& e) {
      qv::deleteError();
      rollBack(moves.size());
      return _bFail(e.text());
    }
    return true;
  }
  QV_CATCH_TRACE("TGetMeasureProjectList::bRenameMeas")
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
                         "Project directory or project file not found!"));
    std::vector<fs::path> files;
    for (fs::directory_iterator it(folder, ec), end; it != end; it.increment(ec)) {
      if (ec) break;
      const fs::file_type t = it->symlink_status(ec).type();
      if (t == fs::file_type::directory || t == fs::file_type::symlink)
        return _bFail(text("Projektverzeichnis enth\xC3\xA4lt Unterordner!", "Project directory contains sub-folders!"));
      files.push_back(it->path());
    }
    if (ec) return _bFail(qv::sSystemErrorText(ec.value()));
    for (const fs::path& f : files) {
      if (!fs::remove(f, ec) || ec) return _bFail(ec ? qv::sSystemErrorText(ec.value()) : f.string());
    }
    if (!fs::remove(folder, ec) || ec) return _bFail(ec ? qv::sSystemErrorText(ec.value()) : folder.string());
    return true;
  }
  QV_CATCH_TRACE("TGetMeasureProjectList::bDeletePrj")
}

bool TGetMeasureProjectList::bDeleteMeas(const std::string& project, const std::string& name) {
  try {
    std::string base;
    _vGetBaseDirectory(base);
    if (!_bFindProject(base, project)) return false;
    const fs::path folder = fs::path(base) / project;
    const std::string prjPath = (folder / kProjectFile).string();
    QVMemIniFile prj;
    prj.vReadFromIniFile(prjPath);
    int count = 0;
    const int entry = findEntry(prj, name, count);
    if (entry < 0)
      return _bFail(text("Messung in Projektdatei nicht gefunden!", "Measurement entry in project file not found!"));
    std::vector<fs::path> files;
    if (validMeasurementName(name)) {
      for (const std::string& suffix : TMeasureParamR::svGetFileSuffixes()) {
        const fs::path f = findFile(folder, name + suffix);
        if (f.empty()) continue;
        std::error_code ec;
        if (fs::symlink_status(f, ec).type() == fs::file_type::directory)
          return _bFail(text("Projektverzeichnis enth\xC3\xA4lt Unterordner!", "Project directory contains sub-folders!"));
        files.push_back(f);
      }
    }
    // The entry goes with its sub-sections; the later entries move up by one.
    const std::string section = std::string(kList) + "/Measure" + std::to_string(entry);
    prj.vDeleteSection(section);
    prj.vDeleteSubsections(section + "/");
    for (int j = entry + 1; j < count; ++j)
      prj.vRenameSection(std::string(kList) + "/Measure" + std::to_string(j),
                         std::string(kList) + "/Measure" + std::to_string(j - 1));
    prj.vWriteInteger(kList, "Count", count - 1);
    prj.vOverwriteFile(prjPath);
    for (const fs::path& f : files) {
      std::error_code ignore;
      fs::remove(f, ignore);
    }
    return true;
  }
  QV_CATCH_TRACE("TGetMeasureProjectList::bDeleteMeas")
}
