/*
 * Keeps a job's source container under two names, an absolute path and one relative to the job
 * file's folder, and takes the header values from the file they lead to. Setting a source runs
 * _vReadSourceFile, which resolves the path through sGetSourcePath, opens the container, notes
 * which file it is and fills the radii, flux, ray count and grid steps. The ini methods carry
 * format, paths and remark only; header values are read anew from the container. The job file's
 * folder should be set before a job is read, since relative paths are joined to it.
 */
#include "TRudariridJobEntry.h"

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "ContainerTravel.h"
#include "FileInUse.h"
#include "FileName.h"
#include "QVIniFile.h"
#include "TGyra530Config.h"
#include "TImageRayFileRead.h"
#include "TLanguage.h"
#include "TQVLParam.h"
#include "TRayFormats.h"
#include "qvexception.h"

namespace {

// With the error code, a lookup that fails, as in a folder that may not be searched, counts as
// missing instead of throwing.
bool bPathExists(const std::string& path) {
  std::error_code ec;
  return !path.empty() && std::filesystem::exists(path, ec);
}

}  // namespace

// The file system is asked first, so a symbolic link and its target count as one folder. That
// needs both to exist; otherwise the normalized spellings decide, and "/a/./jobs/" equals
// "/a/jobs". The stripping of trailing slashes stops at one character so that the root stays "/".
bool TRudariridJobEntry::bSameFolder(const std::string& a, const std::string& b) {
  std::error_code ec;
  if (std::filesystem::equivalent(a, b, ec) && !ec) return true;
  const auto spelt = [](const std::string& folder) {
    std::string s = std::filesystem::path(folder).lexically_normal().string();
    while (s.size() > 1 && s.back() == '/') s.pop_back();
    return s;
  };
  return spelt(a) == spelt(b);
}

namespace {

std::string sBaseSection(const char* section) {
  if (!section || !*section) return "BaseParam";
  return std::string(section) + "/BaseParam";
}

}  // namespace

void TRudariridJobEntry::vSetPrjPath(const char* path) {
  // Null counts as an empty folder, for which the relative path is left as it is.
  const std::string folder = path ? path : "";
  // The relative path names the source from the job file's folder: kept as it was in another
  // folder, it named another file there (a list saved elsewhere read the measurement of that
  // name beside it, or none).
  if (!sPrjPath.empty() && !folder.empty() && !sSourceFileRelToPrj.empty() && !bSameFolder(sPrjPath, folder)) {
    // This still resolves against the old folder, so it has to run before sPrjPath is replaced
    // below.
    std::string named = sGetSourcePath();
    // Reached when only the relative path is known and its file is not there: the name it had in
    // the old folder is carried over. From "/a/jobs" to "/a/other", "./x.ray" becomes
    // "/a/jobs/x.ray" and then "../jobs/x.ray".
    if (named.empty()) named = _sJoinRelativePath(sPrjPath, sSourceFileRelToPrj);
    sSourceFileRelToPrj = _sGetRelativePath(folder.c_str(), named.c_str());
  }
  sPrjPath = folder;
}

void TRudariridJobEntry::vSetFormat(int format) {
  // Tested before the assignment, so a refused code leaves the earlier format in place.
  if ((format & 0xFFFF) == 0) throw qv::error(0x5100000, __FILE__, __LINE__, "Format");
  iFormat = format;
}

std::string TRudariridJobEntry::sGetFormatName() const { return TRayFormats::sGetFormatName(iFormat); }
std::string TRudariridJobEntry::sGetFormatString() const { return TRayFormats::sGetFormatString(iFormat); }
std::string TRudariridJobEntry::sGetFormatExtension() const { return TRayFormats::sGetFormatExtension(iFormat); }

std::string TRudariridJobEntry::sGetSourceFile() const {
  return qv::splitFileName(sSourceFile, qv::kSplitName | qv::kSplitExt);
}

void TRudariridJobEntry::vSetSourceFile(const char* path) {
  try {
    sSourceFile = path ? path : "";
    if (sSourceFile.empty()) {
      sSourceFileRelToPrj.clear();
      return;
    }
    if (!sPrjPath.empty()) sSourceFileRelToPrj = _sGetRelativePath(sPrjPath.c_str(), sSourceFile.c_str());
    _vReadSourceFile();
  }
  QV_CATCH_TRACE("TRudariridJobEntry::vSetSourceFile")
}

// The relative path is taken as given and not derived here; if it is empty, vWriteIni makes it
// once a folder is known.
void TRudariridJobEntry::vSetSourceFile(const char* path, const char* relPath) {
  try {
    sSourceFile = path ? path : "";
    sSourceFileRelToPrj = relPath ? relPath : "";
    // A job file may name its source by the relative path alone.
    if (!sSourceFile.empty() || !sSourceFileRelToPrj.empty()) _vReadSourceFile();
  }
  QV_CATCH_TRACE("TRudariridJobEntry::vSetSourceFile")
}

void TRudariridJobEntry::vSetParam(const char* source, int format, const char* remark) {
  try {
    // The empty relative path drops the one of an earlier source, which could otherwise stand in
    // for a new source that does not exist.
    vSetSourceFile(source, "");
    vSetRemark(remark);
    vSetFormat(format);
  }
  QV_CATCH_TRACE("TRudariridJobEntry::vSetParam")
}

std::string TRudariridJobEntry::sGetSourcePath() {
  if (bPathExists(sSourceFile)) return sSourceFile;
  if (!sSourceFileRelToPrj.empty()) {
    const std::string joined = _sJoinRelativePath(sPrjPath, sSourceFileRelToPrj);
    // The found path replaces the stored one, so vWriteIni writes it too. If neither path exists,
    // the stored one is returned unchanged, and callers must expect it to be empty or to lead
    // nowhere.
    if (bPathExists(joined)) sSourceFile = joined;
  }
  return sSourceFile;
}

std::string TRudariridJobEntry::_sJoinRelativePath(const std::string& base, std::string rel) {
  // Job files written on other systems separate folders with backslashes.
  std::replace(rel.begin(), rel.end(), '\\', '/');
  std::string joined = base;
  // An empty base gets no slash, which would turn the relative path into an absolute one.
  if (!joined.empty() && joined.back() != '/') joined += '/';
  // Folds the dots by text alone, without following links: "/a/jobs" with "../x.ray" gives
  // "/a/x.ray".
  return std::filesystem::path(joined + rel).lexically_normal().string();
}

// Appends to out without clearing it. The terminating zero is treated as one more separator, so
// the last piece is stored before the loop ends; "/a//b" gives "a" and "b".
void TRudariridJobEntry::_vSplitStr2Vec(const char* text, std::vector<std::string>& out) {
  if (!text) return;
  std::string piece;
  for (const char* p = text;; ++p) {
    if (*p == '/' || *p == '\\' || *p == '\0') {
      if (!piece.empty()) out.push_back(piece);
      piece.clear();
      if (*p == '\0') break;
    } else {
      piece += *p;
    }
  }
}

// Skips the leading pieces both paths share, then climbs out of what is left of base and descends
// into what is left of target. From "/a/jobs" to "/a/data/x.ray" one piece is shared, one "../" is
// added and the result is "../data/x.ray". Leading slashes are lost in the split, so the callers
// here make sure that base is not empty.
std::string TRudariridJobEntry::_sGetRelativePath(const char* base, const char* target) {
  std::vector<std::string> b, t;
  _vSplitStr2Vec(base, b);
  _vSplitStr2Vec(target, t);
  size_t i = 0;
  while (i < b.size() && i < t.size() && b[i] == t[i]) ++i;
  std::string result;
  if (!b.empty() && i == b.size()) result = "./";
  for (size_t k = i; k < b.size(); ++k) result += "../";
  for (size_t k = i; k < t.size(); ++k) {
    // Only between pieces, since "./" and "../" bring their own slash.
    if (k > i) result += '/';
    result += t[k];
  }
  return result;
}

void TRudariridJobEntry::_vReadSourceFile() {
  try {
    const std::string path = sGetSourcePath();
    Gyra::TImageRayFileRead reader;  // closed by its destructor on every path
    // Cleared before opening, so that a failed open does not leave the identity of an earlier file
    // beside the new path.
    SourceAsRead = {};
    reader.vOpen(path.c_str(), true, true);
    _vNoteSourceAsRead(reader.rInUse());
    const QVIniFile& header = reader.rGetHeader();
    // The current lens names the subsection that holds its radii, so without it neither radius can
    // be looked up.
    const std::string lens = header.sReadString("ObjektivWechsel", "Current", "");
    if (lens.empty()) throw qv::error(0x5100000, __FILE__, __LINE__, QV_LANG("Datei fehlerhaft", "File corrupt"));
    const std::string lensSection = "ObjektivWechsel/" + lens;
    dCameraRadius = header.dReadFloat(lensSection, "KameraRadius", 0.0);
    // Written as a negated comparison so that NaN is refused as well; a missing key reads as 0 and
    // ends here too.
    if (!(dCameraRadius > 0))
      throw qv::error(0x5100000, __FILE__, __LINE__,
                      QV_LANG("Datei '%s' fehlerhaft: Kameraradius (%lf) <= 0 (Sektion %s, Schlüssel %s)",
                              "File '%s' corrupt: cameraradius (%lf) <= 0 (section %s, key %s)"),
                      path.c_str(), dCameraRadius, lensSection.c_str(), "KameraRadius");
    dPhotometerRadius = header.dReadFloat(lensSection, "PhotoRadius", 0.0);
    if (!(dPhotometerRadius > 0))
      throw qv::error(0x5100000, __FILE__, __LINE__,
                      QV_LANG("Datei '%s' fehlerhaft: Photometerradius (%lf) <= 0 (Sektion %s, Schlüssel %s)",
                              "File '%s' corrupt: photometerradius (%lf) <= 0 (section %s, key %s)"),
                      path.c_str(), dPhotometerRadius, lensSection.c_str(), "PhotoRadius");
    // Falls back to the photometer radius, already known to be positive, so a missing key passes
    // the test below.
    dPhotometerRadiusGeometrical = header.dReadFloat("Photometer", "RadiusGeometrical", dPhotometerRadius);
    if (!(dPhotometerRadiusGeometrical > 0))
      throw qv::error(
          0x5100000, __FILE__, __LINE__,
          QV_LANG("Datei '%s' fehlerhaft: geometrischer Photometerradius (%lf) <= 0 (Sektion %s, Schlüssel %s)",
                  "File '%s' corrupt: geometrical photometerradius (%lf) <= 0 (section %s, key %s)"),
          path.c_str(), dPhotometerRadiusGeometrical, "Photometer", "RadiusGeometrical");
    dLuminousFlux = header.dReadFloat("Lvk", "Lichtstrom", 0.0);
    ul64RayCount = static_cast<uint64_t>(reader.llGetNumberRays());
    // The stored LID's grid, never finer than the scan's (a LID job proposes it as the LID
    // conversion does).
    const Gyra::TScanSteps scan = Gyra::scanStepsOf(header);
    // A missing step counts as 2.5, the members' initial value, before it is matched with the
    // scan: Dc against dPhi, Dg against dTheta.
    dDc = TQVLParam::dProposeDc(header.dReadFloat("Lvk", "Dc", 2.5), scan.dPhi);
    dDg = TQVLParam::dProposeDg(header.dReadFloat("Lvk", "Dg", 2.5), scan.dTheta);
  }
  QV_CATCH_TRACE("TRudariridJobEntry::_vReadSourceFile")
}

// Device and inode reveal another file put at the same name; size and modification time, down to
// the nanosecond, reveal one written in place. bKnown is tested first because the other fields are
// mere zeros without it.
bool TRudariridJobEntry::bIsSourceAsRead(const struct stat& st) const {
  const TSourceAsRead& r = SourceAsRead;
  return !r.bKnown || (uint64_t(st.st_dev) == r.ulDev && uint64_t(st.st_ino) == r.ulIno &&
                       int64_t(st.st_size) == r.llSize && int64_t(st.st_mtim.tv_sec) == r.llMtimeSec &&
                       int64_t(st.st_mtim.tv_nsec) == r.llMtimeNsec);
}

// Relies on the caller having cleared SourceAsRead: if the file cannot be opened again or fstat
// fails, the field is left untouched and must then read as unknown. The descriptor is closed
// whether or not fstat succeeds.
void TRudariridJobEntry::_vNoteSourceAsRead(const qv::TFileInUse& held) {
  // The very file the reader holds, whatever its name leads to by now.
  int fd = -1;
  try {
    fd = held.iOpenForReading();
  } catch (const qv::Error&) {
    qv::deleteError();  // unknown then: the run does not compare
    return;
  }
  struct stat st{};
  if (::fstat(fd, &st) == 0)
    SourceAsRead = {true, uint64_t(st.st_dev), uint64_t(st.st_ino), int64_t(st.st_size), int64_t(st.st_mtim.tv_sec),
                    int64_t(st.st_mtim.tv_nsec)};
  ::close(fd);
}

void TRudariridJobEntry::vWriteIni(QVIniFile* ini, const char* section) {
  try {
    TGyra530Config& config = getGyraGlobalConfig();
    const std::string s = sBaseSection(section);
    config.CommonWriteLong(s, "Format", iFormat, false, ini);
    config.CommonWriteString(s, "SourceFile", sSourceFile, false, ini);
    // A source set before the folder was known has no relative path yet; it is made here, just
    // before it is written, and kept in the entry.
    if (sSourceFileRelToPrj.empty() && !sPrjPath.empty() && !sSourceFile.empty())
      sSourceFileRelToPrj = _sGetRelativePath(sPrjPath.c_str(), sSourceFile.c_str());
    config.CommonWriteString(s, "SourceFileRelToPrj", sSourceFileRelToPrj, false, ini);
    config.CommonWriteString(s, "Remark", sRemark, false, ini);
  }
  QV_CATCH_TRACE("TRudariridJobEntry::vWriteIni")
}

void TRudariridJobEntry::vReadIni(QVIniFile* ini, const char* section) {
  try {
    TGyra530Config& config = getGyraGlobalConfig();
    const std::string s = sBaseSection(section);
    // The entry's present format is the default for a missing key, as the remark is below; the
    // source paths deliberately have no such fallback.
    vSetFormat(config.lCommonReadLong(s, "Format", iFormat, false, ini));
    // A job's source is what its own keys say: a path another job left in the entry would
    // stand in for a source that is missing.
    const std::string source = config.CommonReadString(s, "SourceFile", "", false, ini);
    const std::string rel = config.CommonReadString(s, "SourceFileRelToPrj", "", false, ini);
    // A job without a source cannot run: said when the list is read, as for a source that is
    // gone, not when the run gets there.
    if (source.empty() && rel.empty())
      throw qv::error(0x3100000, __FILE__, __LINE__,
                      QV_LANG("Keine Quelldatei angegeben (Sektion [%s], Schlüssel SourceFile)",
                              "No source file given (section [%s], key SourceFile)"),
                      s.c_str());
    // Without a relative path the one-argument form derives it from the job file's folder. A
    // written one is kept as it stands, because it may be the only path that still leads to the
    // source after the folders have moved.
    if (rel.empty())
      vSetSourceFile(source.c_str());
    else
      vSetSourceFile(source.c_str(), rel.c_str());
    vSetRemark(config.CommonReadString(s, "Remark", sRemark, false, ini).c_str());
  }
  QV_CATCH_TRACE("TRudariridJobEntry::vReadIni")
}
