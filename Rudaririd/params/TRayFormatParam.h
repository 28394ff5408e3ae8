// Per-format conversion parameters: the common parameters of TGenerateRaysParam
// plus what each ray-file format needs (a title, a length unit, or nothing). Each
// class keeps its keys in one section: "<caller's section>/<class word>", or the
// class word alone when the caller gives no section name.
#pragma once

#include <memory>
#include <string>

#include "TGenerateRaysParam.h"

class TRayFormatParam : public TGenerateRaysParam {
 public:
  TRayFormatParam() = default;
  TRayFormatParam(const TRayFormatParam&) = default;
  TRayFormatParam& operator=(const TRayFormatParam&) = default;
  ~TRayFormatParam() override;

  void ReadIni(QVIniFile* ini, const char* section) override;
  void WriteIni(QVIniFile* ini, const char* section) override;
  void WriteJobProtocolInfo(std::string* text) override;
  void WriteJobProtocolInfo(std::FILE* file) override;

  // Length unit index: 0 mm, 1 cm, 2 inch, 3 m; any other index gives "m".
  static std::string sUnitText(int unit);

 protected:
  // What a format adds; null pointers for the fields a class does not have.
  // The header field a format's title goes into.
  enum class ETitleField { None, Asap, ZemaxHeader };
  struct TFormatFields {
    const char* source;   // class name for errors
    const char* word;     // section word
    int32_t* unit;        // "Unit"
    std::string* title;   // "Title"
    bool spectral;        // protocol lines of the spectral signature
    ETitleField titleField = ETitleField::None;
  };
  static std::string _sSectionName(const char* section, const char* word);
  void _vReadFormatIni(QVIniFile* ini, const char* section, const TFormatFields& f);
  void _vWriteFormatIni(QVIniFile* ini, const char* section, const TFormatFields& f);
  void _vFormatProtocol(std::string* text, const TFormatFields& f);
  // The protocol line on a title the header cannot hold as it is ("" when it can): what the
  // file holds and why.
  static std::string _sTitleInFileLine(const std::string& title, ETitleField field);
  void _vFormatProtocolFile(std::FILE* file, const TFormatFields& f);
  static void _vSetUnit(int32_t& unit, int value, const char* source);
};

// Declares the four operations every per-format class overrides.
#define QV_FORMAT_PARAM_OVERRIDES                                       \
  void ReadIni(QVIniFile* ini, const char* section) override;          \
  void WriteIni(QVIniFile* ini, const char* section) override;         \
  void WriteJobProtocolInfo(std::string* text) override;               \
  void WriteJobProtocolInfo(std::FILE* file) override;

class TAsapParam : public TRayFormatParam {
 public:
  QV_FORMAT_PARAM_OVERRIDES
  virtual std::unique_ptr<TAsapParam> CreateInstance() const;
  void SetTitle(const std::string& title) { _sTitle = title; }
  std::string sGetTitle() const { return _sTitle; }
  void SetUnit(int unit) { _vSetUnit(_iUnit, unit, "TAsapParam"); }
  int iGetUnit() const { return _iUnit; }
  std::string sGetUnitString() const { return sUnitText(_iUnit); }

 private:
  TFormatFields _fields() { return {"TAsapParam", "AsapParam", &_iUnit, &_sTitle, false, ETitleField::Asap}; }
  std::string _sTitle;
  int32_t _iUnit = 0;
};

class TLucidShapeParam : public TRayFormatParam {
 public:
  QV_FORMAT_PARAM_OVERRIDES
  void SetUnit(int unit) { _vSetUnit(_iUnit, unit, "TLucidShapeParam"); }
  int iGetUnit() const { return _iUnit; }
  std::string sGetUnitString() const { return sUnitText(_iUnit); }

 private:
  TFormatFields _fields() { return {"TLucidShapeParam", "LucidShapeParam", &_iUnit, nullptr, true}; }
  int32_t _iUnit = 0;
};

class TLightToolsParam : public TRayFormatParam {
 public:
  QV_FORMAT_PARAM_OVERRIDES
  virtual std::unique_ptr<TLightToolsParam> CreateInstance() const;
  void SetUnit(int unit) { _vSetUnit(_iUnit, unit, "TLightToolsParam"); }
  int iGetUnit() const { return _iUnit; }
  std::string sGetUnitString() const { return sUnitText(_iUnit); }

 private:
  TFormatFields _fields() { return {"TLightToolsParam", "LightToolsParam", &_iUnit, nullptr, true}; }
  int32_t _iUnit = 0;
};

class TZemaxParam : public TRayFormatParam {
 public:
  QV_FORMAT_PARAM_OVERRIDES
  void SetTitle(const std::string& title) { _sTitle = title; }
  std::string sGetTitle() const { return _sTitle; }
  void SetUnit(int unit) { _vSetUnit(_iUnit, unit, "TZemaxParam"); }
  int iGetUnit() const { return _iUnit; }
  std::string sGetUnitString() const { return sUnitText(_iUnit); }

 private:
  TFormatFields _fields() {
    return {"TZemaxParam", "ZemaxParam", &_iUnit, &_sTitle, true, ETitleField::ZemaxHeader};
  }
  std::string _sTitle;
  int32_t _iUnit = 0;
};

class TTraceProParam : public TRayFormatParam {
 public:
  QV_FORMAT_PARAM_OVERRIDES
  virtual std::unique_ptr<TTraceProParam> CreateInstance() const;
  void SetTitle(const std::string& title) { _sTitle = title; }
  std::string sGetTitle() const { return _sTitle; }

 private:
  TFormatFields _fields() {
    return {"TTraceProParam", "TraceProParam", nullptr, &_sTitle, true, ETitleField::ZemaxHeader};
  }
  std::string _sTitle;
};

// Speos ray files have a fixed amplitude: the mode is 0 and locked.
class TSpeosParam : public TRayFormatParam {
 public:
  TSpeosParam();
  QV_FORMAT_PARAM_OVERRIDES
  virtual std::unique_ptr<TSpeosParam> CreateInstance() const;

 private:
  TFormatFields _fields() { return {"TSpeosParam", "SpeosParam", nullptr, nullptr, true}; }
};

// SimuLux writes the common protocol block alone.
class TSimuluxParam : public TRayFormatParam {
 public:
  void ReadIni(QVIniFile* ini, const char* section) override;
  void WriteIni(QVIniFile* ini, const char* section) override;
  virtual std::unique_ptr<TSimuluxParam> CreateInstance() const;

 private:
  TFormatFields _fields() { return {"TSimuluxParam", "SimuluxParam", nullptr, nullptr, false}; }
};

class TTM25Param : public TRayFormatParam {
 public:
  QV_FORMAT_PARAM_OVERRIDES

 private:
  TFormatFields _fields() { return {"TTM25Param", "TM25Param", nullptr, nullptr, true}; }
};

class TPhotopiaParam : public TRayFormatParam {
 public:
  QV_FORMAT_PARAM_OVERRIDES
  virtual std::unique_ptr<TPhotopiaParam> CreateInstance() const;
  void SetTitle(const std::string& title) { _sTitle = title; }
  std::string sGetTitle() const { return _sTitle; }

 private:
  TFormatFields _fields() {
    return {"TPhotopiaParam", "PhotopiaParam", nullptr, &_sTitle, false, ETitleField::ZemaxHeader};
  }
  std::string _sTitle;
};

#undef QV_FORMAT_PARAM_OVERRIDES
