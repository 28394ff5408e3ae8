/*
 * Holds one batch job's settings and keeps them consistent with the ray container named as its
 * source. Assigning an entry with a new source path, or reading a job file, spreads the entry's
 * flux and radii over the format objects and then opens the container for its geometry,
 * transformation and spectrum count. Reads and writes of ray settings go through _pFormatParam(),
 * which picks the object by the entry's format number. The job file's folder has to be set before
 * vReadIni or vWriteIni, because target and spectrum paths are resolved against it. Project type
 * and merge parameters are statics shared by every record.
 */
#include "TRudariridJobParam.h"

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <mutex>

#include "FileName.h"
#include "FileTarget.h"
#include "ParamText.h"
#include "QVMemIniFile.h"
#include "QVRayFile.h"
#include "TGyra530Config.h"
#include "TLanguage.h"
#include "qvexception.h"
#include "qvutils_ini.h"

namespace {

// One value for the whole program. A batch run copies it when it starts, so a later change does
// not reach a run already going.
TProjectType gProjectType = ptJobList;

// A function-local static is built on first use, so other static objects may call this during
// start-up without depending on initialisation order. Later access is not synchronised.
TMergeParam& rMergeParam() {
  static TMergeParam param;
  return param;
}

constexpr uint32_t kParam = 0x5100000;
const char* sInvalidFormat() {
  return TLanguage::TLanguageString("Ungültiges oder nicht unterstütztes Auftragsformat",
                                    "Invalid or not supported job format");
}

// A container opened through the container-file library, released on every path.
class TSourceContainer {
 public:
  // The order matters: the function table is filled first, because the handle and the open file
  // are both reached through it. Any step that returns non-zero throws, so a constructed object
  // always has an open file.
  explicit TSourceContainer(const std::string& path) {
    if (ulQVRAYFILE_Init(&_f, 420) != 0)
      throw qv::error(kParam, __FILE__, __LINE__,
                      QV_LANG("Falsche DLL-Version (QVRayFileDLL)", "Wrong DLL version (QVRayFileDLL)"));
    if (_f.ulCreateHandle(&_h) != 0)
      throw qv::error(0x3000000, __FILE__, __LINE__,
                      QV_LANG("Fehler beim Lesen der QVR-Datei '%s'", "Error reading QVR file '%s'"), path.c_str());
    _bHandle = true;
    if (_f.ulOpenFile(_h, path.c_str()) != 0)
      throw qv::error(0x3000000, __FILE__, __LINE__,
                      QV_LANG("Fehler beim Lesen der QVR-Datei '%s'", "Error reading QVR file '%s'"), path.c_str());
  }
  ~TSourceContainer() {
    if (_bHandle) _f.ulDeleteHandle(&_h);
  }
  // Two copies would both delete the same handle, so copying is ruled out.
  TSourceContainer(const TSourceContainer&) = delete;
  TSourceContainer& operator=(const TSourceContainer&) = delete;
  QVRAYFILE_FUNC& f() { return _f; }
  QVRHANDLE h() const { return _h; }

 private:
  QVRAYFILE_FUNC _f{};
  QVRHANDLE _h = 0;
  bool _bHandle = false;
};

// A path kept relative to a job file's folder ("./out/a.dis", "out\\a.dis" from another
// system) below that folder, spelt as the user gave it when it was written.
std::string sBelowFolder(const std::string& folder, std::string relative) {
  // Backslashes go first, so that ".\out\a.dis" also loses its leading "./". With folder "/jobs"
  // it ends as "/jobs/out/a.dis". A leading "../" stays in the result and is not resolved here.
  std::replace(relative.begin(), relative.end(), '\\', '/');
  if (relative.rfind("./", 0) == 0) relative.erase(0, 2);
  if (folder.empty()) return relative;
  return folder + (folder.back() == '/' ? "" : "/") + relative;
}

// Where a target lies from a job file's folder: in it, below it, or elsewhere.
enum class EDestPlace { In, Below, Elsewhere };
// Compares folder texts, not the disk. Below needs prj to end in '/', otherwise "/jobs2/" would
// pass as lying below "/jobs". The path is normalised only when it contains "..":
// "/jobs/../batch/a.dis" becomes "/batch/a.dis" and so counts as Elsewhere for "/jobs/". An empty
// folder on either side also gives Elsewhere.
EDestPlace eDestPlace(const std::string& prj, const std::string& dest) {
  // "other/../batch/a.dis" lies beside the folder, not below it.
  const std::string folder = qv::splitFileName(
      dest.find("..") == std::string::npos ? dest : std::filesystem::path(dest).lexically_normal().string(),
      qv::kSplitDrive | qv::kSplitDir);
  if (!folder.empty() && folder == prj) return EDestPlace::In;
  if (!prj.empty() && prj.back() == '/' && folder.size() > prj.size() && folder.compare(0, prj.size(), prj) == 0)
    return EDestPlace::Below;
  return EDestPlace::Elsewhere;
}

}  // namespace

std::string sJobName(int number) { return qv::format(QV_LANG("Auftrag %d", "Job %d"), number); }

std::string sJobsNotRun(int first, int last) {
  if (first > last) return {};
  if (first == last) return qv::format(QV_LANG("Auftrag %d wurde nicht ausgeführt.", "Job %d was not run."), first);
  return qv::format(QV_LANG("Die Aufträge %d bis %d wurden nicht ausgeführt.", "Jobs %d to %d were not run."), first,
                    last);
}

qv::Error errRetold(const qv::Error& e, const std::string& text, const char* source, int line, const char* what) {
  const std::vector<qv::TraceLine>& places = e.traceLines();
  // The new sentence takes the place of the first trace line's text, while that line's source and
  // number are kept. The loop below therefore starts at 1. An error without any trace gets this
  // place instead.
  qv::Error told(e.code(), text, places.empty() ? __FILE__ : places.front().source,
                 places.empty() ? __LINE__ : places.front().line);
  // All that is needed from e is copied before the pending error is deleted, so e may be that
  // pending error itself.
  for (size_t k = 1; k < places.size(); ++k) told.vAddTrace(places[k].source.c_str(), places[k].line, places[k].text.c_str());
  qv::deleteError();  // the error told anew takes the old one's place
  return qv::trace(told, source, line, what);
}

int iJobNumber(const std::vector<TRudariridJobParam>& jobs, size_t i) {
  // For index 1, a job with file number 3 gives 3, and one with number 0 gives 2. An index past
  // the end gives its place too, so callers may ask about a job that does not exist.
  return i < jobs.size() && jobs[i].iGetJobNumber() > 0 ? jobs[i].iGetJobNumber() : int(i) + 1;
}

TRudariridJobParam::TRudariridJobParam() = default;
TRudariridJobParam::~TRudariridJobParam() = default;

void TRudariridJobParam::vSetProjectType(TProjectType type) { gProjectType = type; }
TProjectType TRudariridJobParam::vGetProjectType() { return gProjectType; }
void TRudariridJobParam::vSetMergeParam(const TMergeParam& param) { rMergeParam() = param; }
// Hands out the live shared object: a change made through this reference applies to every job,
// with no further call to vSetMergeParam.
TMergeParam& TRudariridJobParam::rGetMergeParam() { return rMergeParam(); }

void TRudariridJobParam::vSetJobEntry(const TRudariridJobEntry& entry) {
  try {
    // The resolved path, not only the name: a same-named container in another folder
    // has its own radii, flux and spectra.
    TRudariridJobEntry fresh = entry, current = JobEntry;
    // Compared before the assignment below, which overwrites the old path. An equal path skips
    // reopening the container, so geometry and format values edited since then survive.
    const bool changed = fresh.sGetSourcePath() != current.sGetSourcePath();
    JobEntry = entry;
    // The record's job-file folder holds for its entry (the dialogs' entries carry none).
    if (!sPrjPath.empty()) JobEntry.vSetPrjPath(sPrjPath.c_str());
    if (changed) {
      // The entry is already replaced here. If the container cannot be read, the error goes to the
      // caller with the new entry in place and the values derived from the source not fully
      // refreshed.
      _vJobEntryParam2FormatParam();
      _vReadGeomDataFromSrcFile();
      _vReadSpecDataFromSrcFile();
    }
  }
  QV_CATCH_TRACE("TRudariridJobParam::vSetJobEntry")
}

// sDestFile itself stays as it is; only its relative spelling is renewed. With a target
// "/x/batch/a.dis", moving from "/x/batch/" to "/x/jobs/" stores "../batch/a.dis". A target
// outside the old folder with no relative spelling keeps its whole path, and so does any target
// while either folder is empty.
void TRudariridJobParam::vSetPrjPath(const char* path) {
  const std::string folder = path ? path : "";
  // A target named from the old folder is named from the new one: the same file, so the
  // list moved with its files still writes where it wrote.
  if (!sPrjPath.empty() && !folder.empty() && !sDestFile.empty() && !TRudariridJobEntry::bSameFolder(sPrjPath, folder) &&
      (!sDestFileRelToPrj.empty() || eDestPlace(sPrjPath, sDestFile) != EDestPlace::Elsewhere))
    sDestFileRelToPrj = TRudariridJobEntry::_sGetRelativePath(
        folder.c_str(), std::filesystem::path(sDestFile).lexically_normal().string().c_str());
  sPrjPath = folder;
  JobEntry.vSetPrjPath(sPrjPath.c_str());
}

// The copy from the source gets the radius as well, otherwise taking over the source's geometry
// later would bring the former radius back.
void TRudariridJobParam::vSetCameraRadius(double radius) {
  GeometryParam.vSetCameraRadius(radius);
  SrcGeometryParam.vSetCameraRadius(radius);
}

// Both geometry objects must point to the same list. Copies of this record share it too, so it has
// to outlive all of them.
void TRudariridJobParam::vSetRayTracerList(TRayTracerListParam* list) {
  pRayTracerList = list;
  GeometryParam.vSetRayTracerList(list);
  SrcGeometryParam.vSetRayTracerList(list);
}

TRayFormatParam* TRudariridJobParam::_pFormatParam() {
  // Format 1 is not listed because it has no ray parameters; its values are in QVLParam. It and
  // any unknown number give null, which callers must test or turn into an error. A new ray format
  // needs a case here and an entry in _aRayFormatSections().
  switch (JobEntry.iGetFormat()) {
    case 2: return &AsapParam;
    case 16: return &LucidShapeParam;
    case 128: return &TraceProParam;
    case 256: return &SpeosParam;
    case 512: return &SimuluxParam;
    case 1024: return &PhotopiaParam;
    case 2048: return &ZemaxParam;
    case 4096: return &TM25Param;
    case 8192: return &LightToolsParam;
    default: return nullptr;
  }
}

// The pointers lead into this very object, so the array must not be kept beyond it or used for a
// copy of the record. The words are part of the job file: renaming one loses the relative spectrum
// paths in lists already saved.
std::array<std::pair<TRayFormatParam*, const char*>, 9> TRudariridJobParam::_aRayFormatSections() {
  return {{{&AsapParam, "AsapParam"},
           {&LucidShapeParam, "LucidShapeParam"},
           {&LightToolsParam, "LightToolsParam"},
           {&ZemaxParam, "ZemaxParam"},
           {&TraceProParam, "TraceProParam"},
           {&PhotopiaParam, "PhotopiaParam"},
           {&SpeosParam, "SpeosParam"},
           {&SimuluxParam, "SimuluxParam"},
           {&TM25Param, "TM25Param"}}};
}

const TRayFormatParam* TRudariridJobParam::_pFormatParam() const {
  // Casting const away is harmless here, since the other overload only selects an address and
  // changes nothing.
  return const_cast<TRudariridJobParam*>(this)->_pFormatParam();
}

TGenerateRaysParam& TRudariridJobParam::rGetGenerateRaysParam() {
  // The gate for the flux, ray count and randomise accessors: with format 1 or an unknown format
  // they raise the format error rather than return a default.
  TRayFormatParam* p = _pFormatParam();
  if (!p) throw qv::error(kParam, __FILE__, __LINE__, "%s", sInvalidFormat());
  return *p;
}

void TRudariridJobParam::vSetGenerateRaysParam(const TGenerateRaysParam& param) {
  try {
    rGetGenerateRaysParam() = param;  // the base part only
  }
  QV_CATCH_TRACE("TRudariridJobParam::vSetGenerateRaysParam")
}

double TRudariridJobParam::dGetLuminousFlux() {
  try {
    return rGetGenerateRaysParam().dGetLuminousFlux();
  }
  QV_CATCH_TRACE("TRudariridJobParam::dGetLuminousFlux")
}

void TRudariridJobParam::vSetLuminousFlux(double flux) {
  try {
    rGetGenerateRaysParam().SetLuminousFlux(flux);
  }
  QV_CATCH_TRACE("TRudariridJobParam::vSetLuminousFlux")
}

int TRudariridJobParam::iGetRayCount() {
  try {
    return rGetGenerateRaysParam().iGetRayCount(1);
  }
  QV_CATCH_TRACE("TRudariridJobParam::iGetRayCount")
}

void TRudariridJobParam::vSetRayCount(int64_t count, int block) {
  try {
    // Beyond 32 bits the count is refused, not wrapped into a small one.
    const int c = count > INT32_MAX ? 0 : static_cast<int>(count);
    rGetGenerateRaysParam().SetRayCount(c, block);
  }
  QV_CATCH_TRACE("TRudariridJobParam::vSetRayCount")
}

bool TRudariridJobParam::bGetRandomizeRays() {
  // Format 1 would raise an error below, so reading answers false for it. The setter has no such
  // exception and raises.
  if (JobEntry.iGetFormat() == 1) return false;
  try {
    return rGetGenerateRaysParam().bGetRandomizeRays();
  }
  QV_CATCH_TRACE("TRudariridJobParam::bGetRandomizeRays")
}

void TRudariridJobParam::vSetRandomizeRays(bool randomize) {
  try {
    rGetGenerateRaysParam().SetRandomizeRays(randomize);
  }
  QV_CATCH_TRACE("TRudariridJobParam::vSetRandomizeRays")
}

bool TRudariridJobParam::bGetSpectrumUsed() const {
  const TRayFormatParam* p = _pFormatParam();
  // A format without ray parameters simply uses no spectrum, whereas rsGetSpecFileName() raises
  // for it.
  return p && p->bGetSpectrumUsed();
}

const std::string& TRudariridJobParam::rsGetSpecFileName() const {
  const TRayFormatParam* p = _pFormatParam();
  if (!p) throw qv::error(kParam, __FILE__, __LINE__, "%s", sInvalidFormat());
  return p->rsGetSpecFileName();
}

std::string TRudariridJobParam::sGetSpectrumProblem() const {
  if (!bGetSpectrumUsed()) return {};
  // Dereferencing is allowed because bGetSpectrumUsed() has just returned true, which it does only
  // for a non-null object.
  const TRayFormatParam& p = *_pFormatParam();
  // The name as given, which stays even when loading failed; rsGetSpecFileName() is empty then.
  // The checks run from no name through missing and unreadable to unusable content, so the user
  // gets the first cause that applies.
  const std::string& file = p.rsGetSpecFileNamed();
  if (file.empty()) return QV_LANG("Spektrumdatei nicht angegeben", "Spectrum file not specified");
  std::error_code ec;
  if (!std::filesystem::exists(file, ec))
    return qv::format(QV_LANG("Spektrumdatei '%s' existiert nicht", "Spectrum file '%s' does not exist"), file.c_str());
  if (::access(file.c_str(), R_OK) != 0)
    return qv::format(QV_LANG("Spektrumdatei '%s': kein Lesezugriff", "Spectrum file '%s': no read access"),
                      file.c_str());
  // There and readable, but what it holds gave no spectrum (the rays would get none).
  if (p.rsGetSpecFileName().empty() || p.rvdGetSpecRadiantFlux().empty())
    return qv::format(QV_LANG("Die Spektrumdatei '%s' enthält kein gültiges Spektrum",
                              "The spectrum file '%s' does not contain a valid spectrum"),
                      file.c_str());
  return {};
}

void TRudariridJobParam::vSetGeomTransfParamFromQVRUsed(bool b) {
  bGeomTransfParamFromQVRUsed = b;
  // This goes one way: switching the flag off later does not bring back the job's own values
  // overwritten here. When the source offers nothing, only the flag is stored.
  if (bGeomTransfParamFromQVRAvailable && b) {
    if (JobEntry.bCanFormatUseGeometry()) GeometryParam = SrcGeometryParam;
    TransformRaysParam = SrcTransformRaysParam;
  }
}

// Fills defaults from the source entry, so vReadIni calls it before it reads the format sections;
// called afterwards, it would overwrite the values the job file gives.
void TRudariridJobParam::_vJobEntryParam2FormatParam() {
  try {
    vSetCameraRadius(JobEntry.dGetCameraRadius());
    const double flux = JobEntry.dGetLuminousFlux();
    // All nine formats get the flux, not only the current one, so a later change of format starts
    // from the source's value.
    for (const auto& format : _aRayFormatSections()) format.first->SetLuminousFlux(flux);
    QVLParam.vSetCameraRadius(JobEntry.dGetCameraRadius());
    QVLParam.vSetPhotometerRadius(JobEntry.dGetPhotometerRadius());
    QVLParam.vSetPhotometerRadiusGeometrical(JobEntry.dGetPhotometerRadiusGeometrical());
    // The 2.5 passed in remains the step for either value that GetDcDg leaves untouched.
    double dc = 2.5, dg = 2.5;
    JobEntry.GetDcDg(dc, dg);
    QVLParam.vSetDc(dc);
    QVLParam.vSetDg(dg);
  }
  QV_CATCH_TRACE("TRudariridJobParam::_vJobEntryParam2FormatParam")
}

void TRudariridJobParam::_vReadGeomDataFromSrcFile() {
  try {
    const std::string path = JobEntry.sGetSourcePath();
    QVMemIniFile header;
    {
      TSourceContainer c(path);
      void* ini = nullptr;
      if (c.f().ulGetHeaderIni(c.h(), &ini) != 0)
        throw qv::error(0x3000000, __FILE__, __LINE__,
                        QV_LANG("Fehler beim Lesen der QVR-Datei '%s'", "Error reading QVR file '%s'"), path.c_str());
      // The first call only asks for the size, and the second fills a buffer of that size.
      uint32_t needed = 0;
      if (ulIniFile_WriteToStringA(ini, nullptr, 0, &needed) != 0) throw qv::error(0x100000, __FILE__, __LINE__, nullptr);
      std::string text(needed, '\0');
      if (ulIniFile_WriteToStringA(ini, text.data(), needed, &needed) != 0)
        throw qv::error(0x100000, __FILE__, __LINE__, nullptr);
      // Cuts the text at the first zero byte, so the terminator and anything behind it do not
      // reach the ini parser.
      text.resize(text.find('\0') == std::string::npos ? text.size() : text.find('\0'));
      header.vReadFromString(text);
    }
    bool transform = false, geometry = false;
    if (header.bSectionExists("TransformRaysParam")) {
      SrcTransformRaysParam.vReadIni(&header, "");
      // The source's values replace the job's own only while the flag is on. It starts as true, so
      // giving a new job its source takes them over.
      if (bGeomTransfParamFromQVRUsed) TransformRaysParam = SrcTransformRaysParam;
      transform = true;
    }
    if (header.bValueExists("GeometryParam/RayTracer", "Id") && header.bSectionExists("GeometryParam/RayTracer/Param")) {
      SrcGeometryParam.pGetRayTracerList();  // the job's own values in the shared tracers first
      SrcGeometryParam.vReadIni(&header, "");
      if (bGeomTransfParamFromQVRUsed) GeometryParam = SrcGeometryParam;
      geometry = true;
    }
    // Geometry counts only for formats that can use it: a header with geometry but no
    // transformation gives true for such a format and false for the others.
    bGeomTransfParamFromQVRAvailable = JobEntry.bCanFormatUseGeometry() ? (transform || geometry) : transform;
  }
  QV_CATCH_TRACE("TRudariridJobParam::_vReadGeomDataFromSrcFile")
}

void TRudariridJobParam::_vReadSpecDataFromSrcFile() {
  try {
    const std::string path = JobEntry.sGetSourcePath();
    TSourceContainer c(path);
    uint32_t spectra = 0, samples = 0;
    if (c.f().ulGetSpectraInfo(c.h(), &spectra, &samples, nullptr, nullptr) != 0)
      throw qv::error(0x3000000, __FILE__, __LINE__,
                      QV_LANG("Fehler beim Lesen der QVR-Datei '%s'", "Error reading QVR file '%s'"), path.c_str());
    // Only the number of spectra matters here. The result goes to every format, so switching
    // format needs no second look into the container.
    bSpecFromQVRAvailable = spectra > 0;
    for (const auto& format : _aRayFormatSections())
      format.first->vSetSpecFromQVRAvailable(bSpecFromQVRAvailable);
  }
  QV_CATCH_TRACE("TRudariridJobParam::_vReadSpecDataFromSrcFile")
}

void TRudariridJobParam::vWriteIni(QVIniFile* ini, const char* section) {
  try {
    TGyra530Config& config = getGyraGlobalConfig();
    const std::string s = section ? section : "";
    JobEntry.vWriteIni(ini, s.c_str());
    // Inside the job file's folder only the name is kept, in a folder below it the path from
    // there ("./out/a.dis", as sources are kept), so the folder can move with its files; a
    // target named from an earlier folder of the list keeps being named from the list's folder
    // ("../batch/a.dis").
    const EDestPlace place = eDestPlace(sPrjPath, sDestFile);
    const std::string written =
        place == EDestPlace::In      ? qv::splitFileName(sDestFile, qv::kSplitName | qv::kSplitExt)
        : place == EDestPlace::Below ? TRudariridJobEntry::_sGetRelativePath(sPrjPath.c_str(), sDestFile.c_str())
        : !sDestFileRelToPrj.empty() ? sDestFileRelToPrj
                                     : sDestFile;
    config.CommonWriteString(s, "DestFile", written, false, ini);
    if (JobEntry.bCanFormatUseGeometry()) GeometryParam.vWriteIni(ini, s.c_str());
    TransformRaysParam.vWriteIni(ini, s.c_str());
    AsapParam.WriteIni(ini, s.c_str());
    QVLParam.vWriteIni(ini, s.c_str());
    LucidShapeParam.WriteIni(ini, s.c_str());
    LightToolsParam.WriteIni(ini, s.c_str());
    ZemaxParam.WriteIni(ini, s.c_str());
    TraceProParam.WriteIni(ini, s.c_str());
    PhotopiaParam.WriteIni(ini, s.c_str());
    SimuluxParam.WriteIni(ini, s.c_str());
    SpeosParam.WriteIni(ini, s.c_str());
    TM25Param.WriteIni(ini, s.c_str());
    // Spectrum files are kept as sources are: also relative to the job file's folder, so a
    // list moved with its files finds them.
    for (const auto& [param, word] : _aRayFormatSections()) {
      // The given name is used, not the loaded one, so a spectrum that could not be found keeps
      // its relative path when the list is saved again.
      const std::string& file = param->rsGetSpecFileNamed();
      const std::string rel = file.empty() || sPrjPath.empty()
                                  ? std::string()
                                  : TRudariridJobEntry::_sGetRelativePath(sPrjPath.c_str(), file.c_str());
      // Written even when empty, which replaces an older relative path; _vFindMovedSpectra() takes
      // an empty value as no hint.
      config.CommonWriteString(s + "/" + word, "SpectrumFileNameRelToPrj", rel, false, ini);
    }
    config.CommonWriteBool(s, "GeomTransfParamFromQVRUsed", bGeomTransfParamFromQVRUsed, false, ini);
  }
  QV_CATCH_TRACE("TRudariridJobParam::vWriteIni")
}

void TRudariridJobParam::vReadIni(QVIniFile* ini, const char* section) {
  try {
    TGyra530Config& config = getGyraGlobalConfig();
    const std::string s = section ? section : "";
    JobEntry.vSetPrjPath(sPrjPath.c_str());
    // The source as the file names it (reading may find it elsewhere): a spectrum taken
    // from it names it so.
    const std::string sourceAsWritten =
        config.CommonReadString(s.empty() ? "BaseParam" : s + "/BaseParam", "SourceFile", "", false, ini);
    JobEntry.vReadIni(ini, s.c_str());
    // Without a DestFile entry the target becomes the job file's folder.
    std::string dest = config.CommonReadString(s, "DestFile", sPrjPath, false, ini);
    // Cleared first, so a record read a second time does not keep the relative spelling of its
    // former target.
    sDestFileRelToPrj.clear();
    // Three cases: a bare name goes into the job file's folder; a relative path such as
    // "../batch/a.dis" is remembered and joined to "/jobs/" as "/jobs/../batch/a.dis"; a path
    // starting with a slash, a backslash or a drive such as "C:" stays unchanged.
    if (qv::splitFileName(dest, qv::kSplitDrive | qv::kSplitDir).empty()) {
      dest = qv::splitFileName(sPrjPath, qv::kSplitDrive | qv::kSplitDir) + dest;
    } else if (dest[0] != '/' && dest[0] != '\\' && !(dest.size() > 1 && dest[1] == ':')) {
      sDestFileRelToPrj = dest;
      dest = sBelowFolder(sPrjPath, dest);
    }
    sDestFile = dest;
    // Has to come before the sections below, so that values in the job file win over those taken
    // from the entry.
    _vJobEntryParam2FormatParam();
    // The tracers are shared: they get this job's values first, so a tracer the job does
    // not name keeps the job's own, not those another job read into it.
    GeometryParam.pGetRayTracerList();
    GeometryParam.vReadIni(ini, s.c_str());
    TransformRaysParam.vReadIni(ini, s.c_str());
    AsapParam.ReadIni(ini, s.c_str());
    QVLParam.vReadIni(ini, s.c_str());
    LucidShapeParam.ReadIni(ini, s.c_str());
    LightToolsParam.ReadIni(ini, s.c_str());
    ZemaxParam.ReadIni(ini, s.c_str());
    TraceProParam.ReadIni(ini, s.c_str());
    PhotopiaParam.ReadIni(ini, s.c_str());
    SimuluxParam.ReadIni(ini, s.c_str());
    SpeosParam.ReadIni(ini, s.c_str());
    TM25Param.ReadIni(ini, s.c_str());
    // Runs after all format sections, because it recognises a spectrum that failed to load by its
    // name being set while the loaded name is empty.
    _vFindMovedSpectra(ini, s, sourceAsWritten);
    // Read before the container is opened, since the flag decides whether the source's geometry
    // and transformation replace those just read from the job file.
    bGeomTransfParamFromQVRUsed = config.bCommonReadBool(s, "GeomTransfParamFromQVRUsed", bGeomTransfParamFromQVRUsed,
                                                         false, ini);
    // A job without a source skips the container, which could not be opened and would make the
    // whole read fail.
    if (!JobEntry.rsGetSourceFilePath().empty()) {
      _vReadGeomDataFromSrcFile();
      _vReadSpecDataFromSrcFile();
      vSetGeomTransfParamFromQVRUsed(bGeomTransfParamFromQVRUsed);
    }
  }
  QV_CATCH_TRACE("TRudariridJobParam::vReadIni")
}

void TRudariridJobParam::_vFindMovedSpectra(QVIniFile* ini, const std::string& section,
                                            const std::string& sourceAsWritten) {
  TGyra530Config& config = getGyraGlobalConfig();
  for (const auto& [param, word] : _aRayFormatSections()) {
    const std::string named = param->rsGetSpecFileNamed();
    if (named.empty() || !param->rsGetSpecFileName().empty()) continue;  // none, or where it was
    std::string moved;
    // Compared with the source path as the job file spells it, because JobEntry may by now point
    // to the place where the container was found.
    if (named == sourceAsWritten) {
      // The source container's own spectrum: wherever the source was found.
      moved = JobEntry.sGetSourcePath();
    } else {
      const std::string rel =
          config.CommonReadString(section + "/" + word, "SpectrumFileNameRelToPrj", "", false, ini);
      if (rel.empty() || sPrjPath.empty()) continue;  // a list written before lists kept them so
      moved = TRudariridJobEntry::_sJoinRelativePath(sPrjPath, rel);
    }
    std::error_code ec;
    // Nothing is tried when the path is the one that already failed or no file is there; the
    // spectrum keeps its given name, which sGetSpectrumProblem() can report later.
    if (moved == named || !std::filesystem::exists(moved, ec)) continue;
    // Loaded quietly as the file's own name was; what cannot be loaded keeps that name.
    if (!param->bLoadSpectrum(moved.c_str(), true)) qv::deleteError();
  }
}

std::string TRudariridJobParam::sGetExtendetFilename(const char* label, const char* ext) const {
  const std::string oldExt = qv::splitFileName(sDestFile, qv::kSplitExt);
  std::string name = qv::splitFileName(sDestFile, qv::kSplitName);
  // The + 1 skips the extension's dot. Having the extension in the name keeps the logs of
  // "lamp.ray" and "lamp.dis" apart. Without an extension both underscores stay: "/out/lamp" gives
  // "/out/lamp__log.txt".
  name += qv::format("_%s_%s", oldExt.empty() ? "" : oldExt.c_str() + 1, label ? label : "");
  return qv::splitFileName(sDestFile, qv::kSplitDrive | qv::kSplitDir) + name + (ext ? ext : "");
}

void TRudariridJobParam::vWriteJobProtocolInfo(std::string* text) {
  try {
    if (!text) throw qv::error(kParam, __FILE__, __LINE__, "Protocol info pointer");
    // Text is only appended, so a caller can put its own heading in first. If a later part throws,
    // what was added up to then remains in the string.
    std::string& t = *text;
    t += qv::format("%s: %s\n", TLanguage::TLanguageString("Quelldatei", "Source file"),
                    JobEntry.sGetSourcePath().c_str());
    t += qv::format("%s: %s\n", TLanguage::TLanguageString("Zielformat", "Target format"),
                    JobEntry.sGetFormatString().c_str());
    t += qv::format("%s: %s\n", TLanguage::TLanguageString("Zieldatei", "Target file"), sDestFile.c_str());
    t += qv::format("%s: %s\n", TLanguage::TLanguageString("Kommentar", "Remark"), JobEntry.sGetRemark().c_str());
    t += qv::format("%s: %s\n", TLanguage::TLanguageString("Lichtstrom - Quelldatei", "Luminous flux - source file"),
                    rayparams::sFlux(JobEntry.dGetLuminousFlux()).c_str());
    t += qv::format("%s: %llu\n\n", TLanguage::TLanguageString("Strahlenanzahl - Quelldatei", "Ray count - source file"),
                    static_cast<unsigned long long>(JobEntry.ul64GetRayCount()));
    if (JobEntry.bCanFormatUseGeometry()) t += GeometryParam.sGetJobProtocolInfo();
    TransformRaysParam.vWriteJobProtocolInfo(t);
    // Format 1 describes itself through QVLParam, the ray formats through their own object; an
    // unknown format adds nothing and raises no error here.
    if (JobEntry.iGetFormat() == 1) {
      t += QVLParam.sGetJobProtocolInfo();
    } else if (TRayFormatParam* p = _pFormatParam()) {
      std::string own;
      p->WriteJobProtocolInfo(&own);
      t += own;
    }
  }
  QV_CATCH_TRACE("TRudariridJobParam::vWriteJobProtocolInfo")
}

std::string TRudariridJobParam::sGetJobProtocolInfo() {
  std::string text;
  vWriteJobProtocolInfo(&text);
  return text;
}

void TRudariridJobParam::vWriteJobProtocolInfo(std::FILE* file) {
  try {
    // The whole text is built before the file is touched, so an error while describing the job
    // leaves no partial block in it.
    qv::vWriteProtocolBlock(file, sGetJobProtocolInfo());
  }
  QV_CATCH_TRACE("TRudariridJobParam::vWriteJobProtocolInfo")
}
