#include "TRayFormatParam.h"

#include "AsapFile.h"
#include "FileTarget.h"
#include "ParamCheck.h"
#include "TGyra530Config.h"
#include "TLanguage.h"
#include "TextCodec.h"
#include "ZemaxHeader.h"
#include "qvexception.h"

namespace {
constexpr uint32_t kRayFormatParamBadParam = 0x5100000;
constexpr rayparams::TAllowed kUnit{"Längeneinheit", "Length unit", "0 (mm), 1 (cm), 2 (inch) oder 3 (m)",
                                    "0 (mm), 1 (cm), 2 (inch) or 3 (m)"};
}  // namespace

// --- TRayFormatParam: passes every operation on to TGenerateRaysParam -------------

TRayFormatParam::~TRayFormatParam() = default;

void TRayFormatParam::ReadIni(QVIniFile* ini, const char* section) {
  try {
    TGenerateRaysParam::ReadIni(ini, section);
  }
  QV_CATCH_TRACE("TRayFormatParam")
}

void TRayFormatParam::WriteIni(QVIniFile* ini, const char* section) {
  try {
    TGenerateRaysParam::WriteIni(ini, section);
  }
  QV_CATCH_TRACE("TRayFormatParam")
}

void TRayFormatParam::WriteJobProtocolInfo(std::string* text) {
  try {
    TGenerateRaysParam::WriteJobProtocolInfo(text);
  }
  QV_CATCH_TRACE("TRayFormatParam")
}

void TRayFormatParam::WriteJobProtocolInfo(std::FILE* file) {
  try {
    TGenerateRaysParam::WriteJobProtocolInfo(file);
  }
  QV_CATCH_TRACE("TRayFormatParam")
}

std::string TRayFormatParam::sUnitText(int unit) {
  switch (unit) {
    case 0: return "mm";
    case 1: return "cm";
    case 2: return "inch";
    default: return "m";
  }
}

void TRayFormatParam::_vSetUnit(int32_t& unit, int value, const char* source) {
  if (value < 0 || value > 3) throw rayparams::errNotAllowed(source, __LINE__, "Unit", kUnit, value);
  unit = value;
}

std::string TRayFormatParam::_sSectionName(const char* section, const char* word) {
  if (!section || !*section) return word;
  return std::string(section) + "/" + word;
}

void TRayFormatParam::_vReadFormatIni(QVIniFile* ini, const char* section, const TFormatFields& f) {
  try {
    const std::string sec = _sSectionName(section, f.word);
    TRayFormatParam::ReadIni(ini, sec.c_str());
    TGyra530Config& cfg = getGyraGlobalConfig();
    if (f.unit) _vSetUnit(*f.unit, cfg.lCommonReadLong(sec, "Unit", *f.unit, false, ini), f.source);
    if (f.title) *f.title = cfg.CommonReadString(sec, "Title", *f.title, false, ini);
  }
  QV_CATCH_TRACE(f.source)
}

void TRayFormatParam::_vWriteFormatIni(QVIniFile* ini, const char* section, const TFormatFields& f) {
  try {
    const std::string sec = _sSectionName(section, f.word);
    TRayFormatParam::WriteIni(ini, sec.c_str());
    TGyra530Config& cfg = getGyraGlobalConfig();
    if (f.unit) cfg.CommonWriteLong(sec, "Unit", *f.unit, false, ini);
    if (f.title) cfg.CommonWriteString(sec, "Title", *f.title, false, ini);
  }
  QV_CATCH_TRACE(f.source)
}

std::string TRayFormatParam::_sTitleInFileLine(const std::string& title, ETitleField field) {
  if (field == ETitleField::None) return {};
  const bool asap = field == ETitleField::Asap;
  const std::string held = asap ? TAsapFile::sTitleInFile(title) : TZemaxHeader::sDescriptionInFile(title);
  if (held == title) return {};
  // The header holds Windows-1252 in a field of fixed size: the protocol says what it got.
  const std::string bytes = qv::toCp1252(title);
  const size_t width = asap ? TAsapFile::kTitleBytes : size_t(TZemaxHeader::kDescriptionChars);
  std::string why;
  if (qv::toUtf8(bytes) != title)
    why = TLanguage::TLanguageString("Zeichen, die das Format nicht aufnehmen kann, durch '?' ersetzt",
                                     "characters the format cannot hold replaced by '?'");
  if (bytes.size() > width)
    why += (why.empty() ? "" : ", ") + qv::format(TLanguage::TLanguageString("auf %zu Zeichen gekürzt",
                                                                              "cut to %zu characters"),
                                                   width);
  return qv::format("%s: %s (%s)\n", TLanguage::TLanguageString("Titel in der Datei", "Title in the file"),
                    held.c_str(), why.c_str());
}

void TRayFormatParam::_vFormatProtocol(std::string* text, const TFormatFields& f) {
  try {
    if (!text) throw qv::error(kRayFormatParamBadParam, f.source, __LINE__, "Protocol info pointer");
    TRayFormatParam::WriteJobProtocolInfo(text);
    std::string& s = *text;
    if (f.title) {
      s += TLanguage::TLanguageString("Titel", "Title") + std::string(": ") + *f.title + "\n";
      s += _sTitleInFileLine(*f.title, f.titleField);
    }
    if (f.unit) s += TLanguage::TLanguageString("Längeneinheit", "Unit") + std::string(": ") + sUnitText(*f.unit) + "\n";
    if (f.spectral) {
      s += TLanguage::TLanguageString("Spektrale Signatur", "Spectral signature") + std::string(": ") +
           (bGetSpectrumUsed() ? TLanguage::TLanguageString("ja", "yes") : TLanguage::TLanguageString("nein", "no")) +
           "\n";
      if (bGetSpectrumUsed())
        s += TLanguage::TLanguageString("Spektrum Dateiname", "Spectrum filename") + std::string(": ") +
             rsGetSpecFileName() + "\n";
    }
  }
  QV_CATCH_TRACE(f.source)
}

void TRayFormatParam::_vFormatProtocolFile(std::FILE* file, const TFormatFields& f) {
  try {
    std::string text;
    WriteJobProtocolInfo(&text);  // the class's own text form
    qv::vWriteProtocolBlock(file, text);
  }
  QV_CATCH_TRACE(f.source)
}

// --- the per-format classes --------------------------------------------------------

#define QV_DEFINE_FORMAT_PARAM(Cls)                                                                    \
  void Cls::ReadIni(QVIniFile* ini, const char* section) { _vReadFormatIni(ini, section, _fields()); }  \
  void Cls::WriteIni(QVIniFile* ini, const char* section) { _vWriteFormatIni(ini, section, _fields()); } \
  void Cls::WriteJobProtocolInfo(std::string* text) { _vFormatProtocol(text, _fields()); }            \
  void Cls::WriteJobProtocolInfo(std::FILE* file) { _vFormatProtocolFile(file, _fields()); }

#define QV_DEFINE_CREATE_INSTANCE(Cls) \
  std::unique_ptr<Cls> Cls::CreateInstance() const { return std::make_unique<Cls>(); }

QV_DEFINE_FORMAT_PARAM(TAsapParam)
QV_DEFINE_FORMAT_PARAM(TLucidShapeParam)
QV_DEFINE_FORMAT_PARAM(TLightToolsParam)
QV_DEFINE_FORMAT_PARAM(TZemaxParam)
QV_DEFINE_FORMAT_PARAM(TTraceProParam)
QV_DEFINE_FORMAT_PARAM(TSpeosParam)
QV_DEFINE_FORMAT_PARAM(TTM25Param)
QV_DEFINE_FORMAT_PARAM(TPhotopiaParam)

void TSimuluxParam::ReadIni(QVIniFile* ini, const char* section) { _vReadFormatIni(ini, section, _fields()); }
void TSimuluxParam::WriteIni(QVIniFile* ini, const char* section) { _vWriteFormatIni(ini, section, _fields()); }

QV_DEFINE_CREATE_INSTANCE(TAsapParam)
QV_DEFINE_CREATE_INSTANCE(TLightToolsParam)
QV_DEFINE_CREATE_INSTANCE(TTraceProParam)
QV_DEFINE_CREATE_INSTANCE(TSpeosParam)
QV_DEFINE_CREATE_INSTANCE(TSimuluxParam)
QV_DEFINE_CREATE_INSTANCE(TPhotopiaParam)

TSpeosParam::TSpeosParam() {
  SetAmplitudeMode(0);
  _vLockAmplitudeMode();
}
