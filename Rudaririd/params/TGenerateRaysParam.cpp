#include "TGenerateRaysParam.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <string_view>
#include <sys/stat.h>

#include "FileName.h"
#include "FileTarget.h"
#include "ParamCheck.h"
#include "ParamText.h"
#include "QVMemIniFile.h"
#include "QVSpecFileAPI.h"
#include "QVSpecFileLibrary.h"
#include "TGyra530Config.h"
#include "TLanguage.h"
#include "TParamUi.h"
#include "TQVRSpectrumAccess.h"
#include "qvexception.h"

namespace {

constexpr const char* kSrc = "TGenerateRaysParam";
constexpr uint32_t kBadParam = 0x5100000;
constexpr rayparams::TAllowed kStartValue{"Startwert", "Start value", "0 bis 65535", "0 to 65535"};
constexpr rayparams::TAllowed kMergeWeight{"Datensatzgewicht", "Record weight", "0 oder mehr", "0 or more"};
constexpr rayparams::TAllowed kBlock{"Block", "Block", "1 bis 10", "1 to 10"};
constexpr rayparams::TAllowed kBlockCount{"Anzahl der Blöcke", "Number of blocks", "1 bis 10", "1 to 10"};
constexpr rayparams::TAllowed kAmplitudeMode{"Amplitudenmodus", "Amplitude mode", "0 (fest) oder 1 (variabel)",
                                             "0 (fixed) or 1 (variable)"};
// A spectrum with more samples than this is taken as damaged, not allocated.
constexpr uint32_t kMaxSpectrumSamples = 10000000;

// Compared without regard to case over the length of the listed extension.
bool extIs(const std::string& ext, std::string_view listed) {
  return ext.size() >= listed.size() && qv::iequals(std::string_view(ext).substr(0, listed.size()), listed);
}

std::string noSpectrumText(const std::string& path) {
  return qv::format(TLanguage::TLanguageString("Die Datei '%s' enthält kein gültiges Spektrum!",
                                               "The file '%s' does not contain a valid spectrum!"),
                    path.c_str());
}

void showNoSpectrum(const std::string& path, bool quiet) {
  if (!quiet) TParamUi::vShowError(noSpectrumText(path));
}

void showNotImplemented(const std::string& ext, bool quiet) {
  if (!quiet)
    TParamUi::vShowError(qv::format(
        TLanguage::TLanguageString("Das Dateiformat '*%s' wird nicht unterstützt!",
                                   "The file format '*%s' is not yet implemented!"),
        ext.c_str()));
}

// --- spectrometer-file library --------------------------------------------

// The library, its table and one handle, released on every way out.
struct SpecLibrary {
  void* lib = nullptr;
  QVSPECFILE_FUNC t{};
  QVSPEC_HANDLE h = nullptr;
  std::string name = qvspec::sLinuxLibraryName(qvspec::kLibraryName);
  ~SpecLibrary() {
    if (h && t.DeleteHandle) t.DeleteHandle(&h);
    qvspec::vFreeLibrary(lib);
  }

  std::string sLastError() const {
    char buf[1024] = {0};
    if (t.GetLastErrorText) t.GetLastErrorText(buf, sizeof buf);
    buf[sizeof buf - 1] = 0;
    return buf;
  }

  // The library's text becomes the error, with a trace line of the call.
  [[noreturn]] void vFail(const std::string& traceText) const {
    std::string text = sLastError();
    if (t.ClearLastError) t.ClearLastError();
    (void)qv::error(qv::kUnknownError, kSrc, __LINE__, "%s", text.c_str());
    throw qv::trace(kSrc, __LINE__, traceText.c_str());
  }

  void vOpen() {
    std::string why;
    lib = qvspec::pvLoadLibrary(qvspec::kLibraryName, &why);
    if (!lib) {
      (void)qv::error(kBadParam, kSrc, __LINE__,
                      QV_LANG("Fehler beim Laden der Bibliothek '%s' (Fehlercode 0x%08lx)",
                              QV_LANG("Fehler beim Laden der Bibliothek '%s' (Fehlercode 0x%08lx)",
                                      "Error loading library '%s' (Errorcode 0x%08lx)")),
                      name.c_str(), 0ul);
      throw qv::trace(kSrc, __LINE__, why.c_str());
    }
    auto init = reinterpret_cast<QVSPEC_INIT_FN>(qvspec::pvGetSymbol(lib, qvspec::kInitName));
    if (!init)
      throw qv::error(0, kSrc, __LINE__,
                      QV_LANG("Bibliothek '%s': die Funktion 'ulSpecFile_Init()' fehlt (Fehlercode 0x%08lx)",
                              "Library '%s': Function 'ulSpecFile_Init()' missing (Errorcode 0x%08lx)"),
                      name.c_str(), 0ul);
    if (init(&t, sizeof t) != 0)
      throw qv::error(0x600000, kSrc, __LINE__,
                      QV_LANG("Die Datei-Schnittstelle der DLL '%s' kann nicht initialisiert werden: falsche oder "
                              "unpassende DLL-Version",
                              QV_LANG("Die Datei-Schnittstelle der DLL '%s' kann nicht initialisiert werden: falsche "
                                      "oder unpassende DLL-Version",
                                      "File-API from Dll '%s' cannot initialised: Incompatible or wrong DLL version")),
                      name.c_str());
    if (!t.CreateHandle || t.CreateHandle(&h) != 0)
      vFail(qv::format("Error creating spectrometer-handle (library '%s')", name.c_str()));
    if (t.SetLanguage(h, TLanguage::isEnglisch() ? "ENU" : "DEU") != 0)
      vFail("Error on call QVSPECFILE_FUNC::SetLanguage()");
  }
};

// Reads a "Spectral" count (unsigned); a value that is not one is a read failure.
uint32_t readUnsigned(const QVMemIniFile& ini, const char* key, const char* failText) {
  const std::string* s = ini.pFindValue("Spectral", key);
  if (!s) return 0;
  auto v = qv::parseInteger(*s);
  if (!v || *v < 0 || *v > 0xFFFFFFFFll) throw qv::error(qv::kUnknownError, kSrc, __LINE__, "%s", failText);
  return static_cast<uint32_t>(*v);
}

float readFloat(const QVMemIniFile& ini, const char* key) {
  auto v = qv::parseDouble(ini.sReadString("Spectral", key, ""));
  if (!v)
    throw qv::error(
        qv::kUnknownError, kSrc, __LINE__,
        QV_LANG("Fehler beim Aufruf von 'ulIniFile_ReadFloatA()'", "Error on call of 'ulIniFile_ReadFloatA()'"));
  return static_cast<float>(*v);
}

// n numbers of a blank-separated list, each in single precision.
bool parseFloats(const std::string& text, uint32_t n, std::vector<double>& out, std::string& rest) {
  std::string_view bad;
  if (!qvspec::bParseNumberList(text, n, out, &bad)) {
    rest = std::string(bad);
    return false;
  }
  for (auto& v : out) v = static_cast<float>(v);
  return true;
}

QVMemIniFile openIni(const std::string& path) {
  QVMemIniFile ini;
  try {
    ini.vReadFromIniFile(path);
  } catch (...) {
    qv::deleteError();
    throw qv::error(
        qv::kUnknownError, kSrc, __LINE__,
        QV_LANG("Fehler beim Aufruf von 'ulIniFile_CreateHandleA()'", "Error on call of 'ulIniFile_CreateHandleA()'"));
  }
  return ini;
}

std::string spectrumSection() { return qv::format("Spectral/Spectrum%d", 0); }

}  // namespace

// ---------------------------------------------------------------------------

static std::atomic<TQVRSpectrumAccess*> gQVRAccess{nullptr};
void TQVRSpectrumAccess::vInstall(TQVRSpectrumAccess* access) { gQVRAccess.store(access); }
TQVRSpectrumAccess& rGetContainerLibrarySpectra();
TQVRSpectrumAccess* TQVRSpectrumAccess::pGet() {
  TQVRSpectrumAccess* installed = gQVRAccess.load();
  return installed ? installed : &rGetContainerLibrarySpectra();
}

TGenerateRaysParam::TGenerateRaysParam() { std::fill(std::begin(_aiBlockRayCount), std::end(_aiBlockRayCount), 1000000); }

TGenerateRaysParam& TGenerateRaysParam::operator=(const TGenerateRaysParam& o) {
  if (this == &o) return *this;
  _iStartValue = o._iStartValue;
  _dLuminousFlux = o._dLuminousFlux;
  _dMergeDatasetWeight = o._dMergeDatasetWeight;
  _iRayCount = o._iRayCount;
  _iAmplitudeMode = o._iAmplitudeMode;
  _bRandomizeRays = o._bRandomizeRays;
  _iBlockCount = o._iBlockCount;
  std::copy(std::begin(o._aiBlockRayCount), std::end(o._aiBlockRayCount), _aiBlockRayCount);
  _bRayBlocksMode = o._bRayBlocksMode;
  _bFixAmplitudeMode = o._bFixAmplitudeMode;
  _bSpecFromQVRAvailable = o._bSpecFromQVRAvailable;
  _fDefaultWavelength = o._fDefaultWavelength;
  _bSpectrumUsed = o._bSpectrumUsed;
  _sSpecFileName = o._sSpecFileName;
  _sSpecFileUnloaded = o._sSpecFileUnloaded;
  _vdSpecRadiantFlux = o._vdSpecRadiantFlux;
  _vdSpecWavelength = o._vdSpecWavelength;
  return *this;
}

TGenerateRaysParam::~TGenerateRaysParam() = default;

// --- setters and getters ----------------------------------------------------

void TGenerateRaysParam::SetStartValue(int value) {
  if (value < 0 || value > 65535) throw rayparams::errNotAllowed(kSrc, __LINE__, "StartValue", kStartValue, value);
  _iStartValue = value;
}

void TGenerateRaysParam::SetLuminousFlux(double value) {
  if (!(value >= 0.0)) throw rayparams::errNotAllowed(kSrc, __LINE__, "LuminousFlux", rayparams::kLuminousFlux, value);
  _dLuminousFlux = value;
}

void TGenerateRaysParam::SetMergeDatasetWeight(double value) {
  if (!(value >= 0.0)) throw rayparams::errNotAllowed(kSrc, __LINE__, "MergeDatasetWeight", kMergeWeight, value);
  _dMergeDatasetWeight = value;
}

void TGenerateRaysParam::SetRayCount(int count, int block) {
  if (count < 1) throw rayparams::errNotAllowed(kSrc, __LINE__, "RayCount", rayparams::kRayCount, count);
  _iRayCount = count;
  if (block < 1 || block > kMaxBlocks)
    throw rayparams::errNotAllowed(kSrc, __LINE__, "RayCount -> Block", kBlock, block);
  _aiBlockRayCount[block - 1] = count;
}

void TGenerateRaysParam::SetBlockCount(int count) {
  if (count < 1 || count > kMaxBlocks)
    throw rayparams::errNotAllowed(kSrc, __LINE__, "RayCount -> Block", kBlockCount, count);
  _iBlockCount = count;
}

void TGenerateRaysParam::SetAmplitudeMode(int mode) {
  if (_bFixAmplitudeMode) return;
  if (mode != 0 && mode != 1) throw rayparams::errNotAllowed(kSrc, __LINE__, "AmplitudeMode", kAmplitudeMode, mode);
  _iAmplitudeMode = mode;
}

int TGenerateRaysParam::iGetRayCount(int block) const {
  if (!_bRayBlocksMode) return _iRayCount;
  if (block < 1 || block > kMaxBlocks) throw qv::error(kBadParam, kSrc, __LINE__, "RayCount -> Block");
  return _aiBlockRayCount[block - 1];
}

std::string TGenerateRaysParam::sGetAmplitudeModeString() const {
  return _iAmplitudeMode == 0 ? TLanguage::TLanguageString("fest", "fixed")
                              : TLanguage::TLanguageString("variabel", "variable");
}

// --- ini text ------------------------------------------------------------------

void TGenerateRaysParam::ReadIni(QVIniFile* ini, const char* section) {
  try {
    TGyra530Config& cfg = getGyraGlobalConfig();
    const std::string sec = section ? section : "";
    SetStartValue(cfg.lCommonReadLong(sec, "StartValue", _iStartValue, false, ini));
    SetRayCount(cfg.lCommonReadLong(sec, "RayNumber", _iRayCount, false, ini), 1);
    SetAmplitudeMode(cfg.lCommonReadLong(sec, "AmplitudeMode", _iAmplitudeMode, false, ini));
    SetRandomizeRays(cfg.bCommonReadBool(sec, "RandomizeRays", _bRandomizeRays, false, ini));
    SetLuminousFlux(cfg.dCommonReadFloat(sec, "LuminousFlux", _dLuminousFlux, false, ini));
    SetMergeDatasetWeight(cfg.dCommonReadFloat(sec, "MergeDatasetWeight", _dMergeDatasetWeight, false, ini));
    if (_bRayBlocksMode) {
      SetBlockCount(cfg.lCommonReadLong(sec, "BlockCount", _iBlockCount, false, ini));
      for (int i = 1; i <= _iBlockCount; ++i) {
        const std::string key = qv::format("%s%d", "RayNumber", i);
        int32_t v = cfg.lCommonReadLong(sec, key, -1, false, ini);
        if (v < 0) throw qv::error(kBadParam, kSrc, __LINE__, "%s", key.c_str());
        SetRayCount(v, i);
      }
    }
    _bSpecFromQVRAvailable = cfg.bCommonReadBool(sec, "SpecFromQVRAvailable", _bSpecFromQVRAvailable, false, ini);
    _fDefaultWavelength =
        static_cast<float>(cfg.dCommonReadFloat(sec, "DefaultWavelength", _fDefaultWavelength, false, ini));
    _bSpectrumUsed = cfg.bCommonReadBool(sec, "SpectrumUsed", _bSpectrumUsed, false, ini);
    const std::string file = cfg.CommonReadString(sec, "SpectrumFileName", "", false, ini);
    // Jobs read their files in worker threads: the spectrum is loaded quietly, and a file
    // that is gone or unusable loads nothing, but stays named (a job names it when it cannot
    // run, a list saved again keeps it).
    if (!bLoadSpectrum(file.empty() ? nullptr : file.c_str(), true)) {
      qv::deleteError();
      _sSpecFileUnloaded = file;
    }
  }
  QV_CATCH_TRACE("TGenerateRaysParam::ReadIni")
}

void TGenerateRaysParam::WriteIni(QVIniFile* ini, const char* section) {
  try {
    TGyra530Config& cfg = getGyraGlobalConfig();
    const std::string sec = section ? section : "";
    cfg.CommonWriteLong(sec, "StartValue", _iStartValue, false, ini);
    cfg.CommonWriteLong(sec, "RayNumber", _iRayCount, false, ini);
    cfg.CommonWriteLong(sec, "BlockCount", _iBlockCount, false, ini);
    for (int i = 1; i <= _iBlockCount; ++i)
      cfg.CommonWriteLong(sec, qv::format("%s%d", "RayNumber", i), _aiBlockRayCount[i - 1], false, ini);
    cfg.CommonWriteLong(sec, "AmplitudeMode", _iAmplitudeMode, false, ini);
    cfg.CommonWriteFloat(sec, "LuminousFlux", _dLuminousFlux, false, ini);
    cfg.CommonWriteFloat(sec, "MergeDatasetWeight", _dMergeDatasetWeight, false, ini);
    cfg.CommonWriteBool(sec, "RandomizeRays", _bRandomizeRays, false, ini);
    cfg.CommonWriteBool(sec, "SpecFromQVRAvailable", _bSpecFromQVRAvailable, false, ini);
    cfg.CommonWriteFloat(sec, "DefaultWavelength", _fDefaultWavelength, false, ini);
    cfg.CommonWriteBool(sec, "SpectrumUsed", _bSpectrumUsed, false, ini);
    cfg.CommonWriteString(sec, "SpectrumFileName", rsGetSpecFileNamed(), false, ini);
  }
  QV_CATCH_TRACE("TGenerateRaysParam::WriteIni")
}

// --- job protocol --------------------------------------------------------------

void TGenerateRaysParam::WriteJobProtocolInfo(std::string* text) {
  using rayparams::sLine;
  if (!text) throw qv::error(kBadParam, kSrc, __LINE__, "Protocol info pointer");
  std::string& s = *text;
  s = TLanguage::TLanguageString("Konvertierungsparameter", "Conversion parameter");
  s += "\n--------------------\n";
  s += sLine(TLanguage::TLanguageString("Startwert", "Start value"), std::to_string(_iStartValue));
  s += sLine(TLanguage::TLanguageString("Ziellichtstrom", "Target luminous flux"),
             rayparams::sFlux(_dLuminousFlux) + " lm");
  s += sLine(TLanguage::TLanguageString("Datensatzgewicht", "Record weight"),
             rayparams::sFixed(_dMergeDatasetWeight, 4));
  if (_bRayBlocksMode) {
    s += sLine(TLanguage::TLanguageString("Blockanzahl", "Block count"), std::to_string(_iBlockCount));
    for (int i = 1; i <= _iBlockCount; ++i)
      s += sLine(TLanguage::TLanguageString("Strahlenanzahl - Block", "Ray count - block") + std::string(" ") +
                     std::to_string(i),
                 std::to_string(_aiBlockRayCount[i - 1]));
  } else {
    s += sLine(TLanguage::TLanguageString("Strahlenanzahl", "Ray count"), std::to_string(_iRayCount));
  }
  s += sLine("Amplitude", sGetAmplitudeModeString());
  s += sLine(TLanguage::TLanguageString("Strahlen zufällig tauschen", "Randomize rays"),
             _bRandomizeRays ? TLanguage::TLanguageString("ja", "yes") : TLanguage::TLanguageString("nein", "no"));
}

void TGenerateRaysParam::WriteJobProtocolInfo(std::FILE* file) {
  try {
    std::string text;
    WriteJobProtocolInfo(&text);
    qv::vWriteProtocolBlock(file, text);
  }
  QV_CATCH_TRACE("TGenerateRaysParam::WriteJobProtocolInfo")
}

std::string TGenerateRaysParam::sGetJobProtocolInfo() {
  std::string text;
  WriteJobProtocolInfo(&text);
  return text;
}

// --- spectrum --------------------------------------------------------------------

bool TGenerateRaysParam::_bCheckFileAccess(const std::string& path, bool quiet) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) {
    if (quiet) return false;
    throw qv::error(
        kBadParam, kSrc, __LINE__,
        QV_LANG(QV_LANG("Datei '%s' existiert nicht!", "File '%s' doesn't exist!"), "File '%s' doesn't exist!"),
        path.c_str());
  }
  if (::access(path.c_str(), R_OK) != 0) {
    if (quiet) return false;
    throw qv::error(
        kBadParam, kSrc, __LINE__,
        QV_LANG(QV_LANG("Datei '%s': kein Lesezugriff!", "File '%s': no read access!"), "File '%s': no read access!"),
        path.c_str());
  }
  return true;
}

bool TGenerateRaysParam::bLoadSpectrum(const char* cpath, bool quiet) {
  try {
    if (!cpath || !*cpath) {
      _vdSpecRadiantFlux.clear();
      _vdSpecWavelength.clear();
      _sSpecFileName.clear();
      _sSpecFileUnloaded.clear();
      return false;
    }
    const std::string path = cpath;
    if (!_bCheckFileAccess(path, quiet)) return false;
    // As the file system sees names: "S.qvl" beside "s.qvl" is another spectrum.
    if (!_sSpecFileName.empty() && qv::bSameFile(path, _sSpecFileName)) return true;

    const std::string ext = qv::splitFileName(path, qv::kSplitExt);
    bool loaded = false;
    if (extIs(ext, ".qsd")) loaded = _bLoadSpectrumQVSpecDrv(path, ext, quiet);
    else if (extIs(ext, ".qvl")) loaded = _bLoadSpectrumQVL(path, quiet);
    else if (extIs(ext, ".qvr")) loaded = _bLoadSpectrumQVR(path, quiet);
    else if (extIs(ext, ".spectrum") || extIs(ext, ".isd") || extIs(ext, ".txt"))
      loaded = _bLoadSpectrumQVSpecDrv(path, ext, quiet);
    else if (quiet) return false;
    else
      throw qv::error(kBadParam, kSrc, __LINE__,
                      QV_LANG("Ungültiger Dateityp ('%s') der Datei '%s'.", "Invalid file type ('%s') of file '%s'."),
                      ext.c_str(), path.c_str());
    if (loaded) {
      _sSpecFileName = path;
      _sSpecFileUnloaded.clear();
    } else {
      // No spectrum is held: the vectors must not keep an earlier file's data.
      _sSpecFileName.clear();
      _vdSpecRadiantFlux.clear();
      _vdSpecWavelength.clear();
    }
    return loaded;
  }
  QV_CATCH_TRACE("TGenerateRaysParam::bLoadSpectrum")
}

bool TGenerateRaysParam::bCheckSpectrum(const char* cpath, bool quiet) {
  try {
    if (!cpath || !*cpath) return false;
    const std::string path = cpath;
    if (!_bCheckFileAccess(path, quiet)) return false;
    if (!_sSpecFileName.empty() && qv::bSameFile(path, _sSpecFileName)) return true;
    const std::string ext = qv::splitFileName(path, qv::kSplitExt);
    if (extIs(ext, ".qsd")) return _bCheckSpectrumQVSpecDrv(path, ext, quiet);
    if (extIs(ext, ".qvl")) return _bCheckSpectrumQVL(path, quiet);
    if (extIs(ext, ".qvr")) {
      struct Cursor {
        Cursor() { TParamUi::vWaitCursor(true); }
        ~Cursor() { TParamUi::vWaitCursor(false); }
      } cursor;
      return _bCheckSpectrumQVR(path, quiet);
    }
    if (extIs(ext, ".spectrum") || extIs(ext, ".isd") || extIs(ext, ".txt"))
      return _bCheckSpectrumQVSpecDrv(path, ext, quiet);
    if (quiet) return false;
    throw qv::error(kBadParam, kSrc, __LINE__,
                    QV_LANG("Ungültiger Dateityp ('%s') der Datei '%s'.", "Invalid file type ('%s') of file '%s'."),
                    ext.c_str(), path.c_str());
  }
  QV_CATCH_TRACE_PENDING("TGenerateRaysParam::bCheckSpectrum")
}

bool TGenerateRaysParam::_bCheckSpectrumQVSpecDrv(const std::string&, const std::string& ext, bool quiet) {
  try {
    for (const char* known : {".qsd", ".spectrum", ".isd", ".txt", ".qvl", ".spdx"})
      if (extIs(ext, known)) return true;
    showNotImplemented(ext, quiet);
    return false;
  }
  QV_CATCH_TRACE("TGenerateRaysParam::_bCheckSpectrumQVSpecDrv")
}

bool TGenerateRaysParam::_bLoadSpectrumQVSpecDrv(const std::string& path, const std::string& ext, bool quiet) {
  try {
    SpecLibrary lib;
    lib.vOpen();
    QVSPEC_PATH_FN reader = nullptr;
    if (extIs(ext, ".qsd")) reader = lib.t.ReadQsd;
    else if (extIs(ext, ".spectrum")) reader = lib.t.ReadSpectrum;
    else if (extIs(ext, ".isd")) reader = lib.t.ReadISD;
    else if (extIs(ext, ".txt")) reader = lib.t.ReadTxt;
    else if (extIs(ext, ".qvl")) reader = lib.t.ReadQvl;
    else if (extIs(ext, ".qvs")) reader = lib.t.ReadQvs;
    else if (extIs(ext, ".spdx")) reader = lib.t.ReadSpdx;
    if (!reader) {
      showNotImplemented(ext, quiet);
      return false;
    }
    if (reader(lib.h, qvspec::toUtf16(path).c_str()) != 0) {
      std::string why = lib.sLastError();
      if (lib.t.ClearLastError) lib.t.ClearLastError();
      if (!quiet)
        TParamUi::vShowError(qv::format(TLanguage::TLanguageString("Fehler beim Lesen der Spektraldatendatei '%s'!(%s)",
                                                                   "Error reading spectral data file '%s'!(%s)"),
                                        path.c_str(), why.c_str()));
      qv::deleteError();
      return false;
    }
    uint32_t n = 0;
    if (lib.t.GetNumberOfMeasurements(lib.h, &n) != 0)
      lib.vFail("Error on call QVSPECFILE_FUNC::GetNumberOfMeasurements()");
    if (n == 0) {
      showNoSpectrum(path, quiet);
      return false;
    }
    if (lib.t.SelectMeasurement(lib.h, 0) != 0) lib.vFail("Error on call QVSPECFILE_FUNC::SelectMeasurement()");
    if (lib.t.GetMeasurementAxisProperties(lib.h, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0) != 0)
      lib.vFail("Error on call QVSPECFILE_FUNC::GetMeasurementAxisProperties()");
    uint32_t count = 0;
    lib.t.GetMeasurementDataLength(lib.h, &count);
    if (count == 0 || count > kMaxSpectrumSamples) {
      showNoSpectrum(path, quiet);
      return false;
    }
    std::vector<double> w(count, 0.0), v(count, 0.0);
    uint32_t global = 0;
    lib.t.GetGlobalMeasurementData(lib.h, &global, w.data(), v.data(), count, nullptr, nullptr, nullptr, nullptr);
    if (global == 0) lib.t.GetMeasurementData(lib.h, w.data(), v.data(), count, 0);
    _vdSpecWavelength = std::move(w);
    _vdSpecRadiantFlux = std::move(v);
    return true;
  }
  QV_CATCH_TRACE_PENDING("TGenerateRaysParam::_bLoadSpectrumQVSpecDrv")
}

bool TGenerateRaysParam::_bLoadSpectrumQVL(const std::string& path, bool quiet) {
  try {
    QVMemIniFile ini = openIni(path);
    if (!ini.bSectionExists("Spectral")) {
      showNoSpectrum(path, quiet);
      return false;
    }
    if (readUnsigned(ini, "SpectraNumber", "Error on call of 'ulIniFile_ReadUnsignedLong()'") == 0) {
      showNoSpectrum(path, quiet);
      return false;
    }
    const uint32_t n = readUnsigned(ini, "SamplesNumber", "Error on call of 'ulIniFile_ReadUnsignedLongA()'");
    if (n == 0 || n > kMaxSpectrumSamples) {
      showNoSpectrum(path, quiet);
      return false;
    }
    // Parsed into locals: a failure leaves the held spectrum as it was.
    std::vector<double> w;
    std::string rest;
    if (ini.bValueExists("Spectral", "WavelengthBegin") && ini.bValueExists("Spectral", "WavelengthDelta")) {
      const float begin = readFloat(ini, "WavelengthBegin");
      const float delta = readFloat(ini, "WavelengthDelta");
      w.reserve(n);
      for (uint32_t i = 0; i < n; ++i) w.push_back(static_cast<float>(static_cast<float>(i) * delta + begin));
    } else if (ini.bValueExists("Spectral", "Wavelength")) {
      if (!parseFloats(ini.sReadString("Spectral", "Wavelength", ""), n, w, rest))
        throw qv::error(kBadParam, kSrc, __LINE__,
                        QV_LANG("ungültiger Wellenlängeneintrag (Sektion %s, Schlüssel %s, Eintrag %s)",
                                "invalid wavelength entry (section %s, key %s, entry %s)"),
                        "Spectral", "Wavelength", rest.c_str());
    } else {
      throw qv::error(kBadParam, kSrc, __LINE__,
                      QV_LANG("Datei '%s', Sektion '%s': weder die Einträge '%s' / '%s' noch der Eintrag '%s' gefunden",
                              "File '%s', section '%s': neither entries '%s' / '%s' nor entry '%s' found"),
                      path.c_str(), "Spectral", "WavelengthBegin", "WavelengthDelta", "Wavelength");
    }
    std::vector<double> v;
    const std::string section = spectrumSection();
    if (!parseFloats(ini.sReadString(section, "Spectrum", ""), n, v, rest))
      throw qv::error(kBadParam, kSrc, __LINE__,
                      QV_LANG("ungültiger Spektrumeintrag (Sektion %s, Schlüssel %s, Eintrag %s)",
                              "invalid spectrum entry (section %s, key %s, entry %s)"),
                      section.c_str(), "Spectrum", rest.c_str());
    _vdSpecWavelength = std::move(w);
    _vdSpecRadiantFlux = std::move(v);
    return true;
  }
  QV_CATCH_TRACE_PENDING("TGenerateRaysParam::_bLoadSpectrumQVL")
}

bool TGenerateRaysParam::_bCheckSpectrumQVL(const std::string& path, bool quiet) {
  try {
    QVMemIniFile ini = openIni(path);
    bool usable = ini.bSectionExists("Spectral");
    if (usable)
      usable = readUnsigned(ini, "SpectraNumber", "Error on call of 'ulIniFile_ReadUnsignedLong()'") != 0 &&
               readUnsigned(ini, "SamplesNumber", "Error on call of 'ulIniFile_ReadUnsignedLongA()'") != 0;
    if (usable) {
      if (ini.bValueExists("Spectral", "WavelengthBegin") && ini.bValueExists("Spectral", "WavelengthDelta"))
        usable = readFloat(ini, "WavelengthBegin") > 0 && readFloat(ini, "WavelengthDelta") > 0;
      else
        usable = !ini.sReadString("Spectral", "Wavelength", "").empty();
    }
    if (usable) usable = ini.bValueExists(spectrumSection(), "Spectrum");
    if (!usable) showNoSpectrum(path, quiet);
    return usable;
  }
  QV_CATCH_TRACE_PENDING("TGenerateRaysParam::_bCheckSpectrumQVL")
}

bool TGenerateRaysParam::_bLoadSpectrumQVR(const std::string& path, bool quiet) {
  try {
    return _bQVRSpectrum(path, quiet, true);
  }
  QV_CATCH_TRACE_PENDING("TGenerateRaysParam::_bLoadSpectrumQVR")
}

bool TGenerateRaysParam::_bCheckSpectrumQVR(const std::string& path, bool quiet) {
  try {
    return _bQVRSpectrum(path, quiet, false);
  }
  QV_CATCH_TRACE_PENDING("TGenerateRaysParam::_bCheckSpectrumQVR")
}

bool TGenerateRaysParam::_bQVRSpectrum(const std::string& path, bool quiet, bool load) {
  TQVRSpectrumAccess* lib = TQVRSpectrumAccess::pGet();
  if (!lib)
    throw qv::error(
        kBadParam, kSrc, __LINE__,
        QV_LANG("Die Container-Bibliothek ist nicht verfügbar: das Spektrum von '%s' kann nicht gelesen werden",
                "Container-file library not available: cannot read the spectrum of '%s'"),
        path.c_str());
  if (lib->ulInit() != 0)
    throw qv::error(
        kBadParam, kSrc, __LINE__,
        QV_LANG("Falsche DLL-Version von QVRayFileDLL.dll",
                QV_LANG("Falsche DLL-Version von QVRayFileDLL.dll", "Wrong DLL version of QVRayFileDLL.dll")));
  struct Handle {
    TQVRSpectrumAccess* lib;
    void* h = nullptr;
    ~Handle() {
      if (h) lib->ulFreeHandle(&h);
    }
  } handle{lib};
  if (lib->ulCreateHandle(&handle.h) != 0 || lib->ulOpenFile(handle.h, path.c_str()) != 0)
    throw qv::error(0x3000000, kSrc, __LINE__,
                    QV_LANG("Fehler beim Lesen der QVR-Datei [%s]", "Error reading QVR file [%s]"), path.c_str());
  uint32_t spectra = 0, samples = 0;
  if (lib->ulSpecGetInfo(handle.h, &spectra, &samples, nullptr) != 0 || spectra == 0 || samples == 0 ||
      samples > kMaxSpectrumSamples) {
    showNoSpectrum(path, quiet);
    return false;
  }
  if (!load) return true;
  std::vector<float> buf(samples, 0.0f);
  if (lib->ulSpecGetInfo(handle.h, &spectra, &samples, buf.data()) != 0 || samples != buf.size()) {
    showNoSpectrum(path, quiet);
    return false;
  }
  std::vector<double> w(buf.begin(), buf.end());
  // The integral spectrum follows the single ones when the container has it.
  const uint32_t index = lib->ulSpecGetSpectrum(handle.h, spectra, nullptr) == 0 ? spectra : 0;
  if (lib->ulSpecGetSpectrum(handle.h, index, buf.data()) != 0) {
    if (!quiet)
      TParamUi::vShowError(qv::format(
          TLanguage::TLanguageString("Spektraldaten der Datei '%s': ungültiger Eintrag oder Syntaxfehler!",
                                     "Spectral data of the file '%s': invalid spectral entry or syntax error!"),
          path.c_str()));
    return false;
  }
  _vdSpecWavelength = std::move(w);
  _vdSpecRadiantFlux.assign(buf.begin(), buf.end());
  return true;
}
