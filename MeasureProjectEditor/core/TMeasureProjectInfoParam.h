// The general information of a measurement project: sections and keys named by an
// information template (configuration "ProjectEditor"/"TemplateFile"), filled with
// defaults, read from and written to the project file ("MeasureProject/Common"), and
// copied into a LID result.
#pragma once

#include <string>
#include <vector>

#include "QVMemIniFile.h"
#include "TLampParam.h"

class TMeasureProjectInfoParam {
 public:
  TMeasureProjectInfoParam() = default;
  TMeasureProjectInfoParam(const TMeasureProjectInfoParam&) = default;
  TMeasureProjectInfoParam& operator=(const TMeasureProjectInfoParam&) = default;
  virtual ~TMeasureProjectInfoParam() = default;

  void readConfig();
  void vSetDefaultParam();
  void _vReadTemplateFile();
  void _vSetDefaultValues();
  // Each output whose source is missing stays as the caller passed it.
  void _vGetApplicationInfo(std::string& system, std::string& version, std::string& os, std::string& fileTime,
                            std::string& grabber, std::string& camera, std::string& photometer) const;

  // Only keys the information has; any other raises 0x5100000.
  void vSetValue(const std::string& section, const std::string& key, const std::string& value);
  void vSetValue(const std::string& section, const std::string& key, double value);

  TLampSetParam& rGetLampSetParam() { return _rLampSet; }
  void vSetLampSetParam(const TLampSetParam& lamps);
  const std::string& srGetTemplateFilename() const { return _sInfoTemplateFilename; }
  const std::string& srGetProjectFilename() const { return _sProjectFilename; }
  QVMemIniFile* pGetIniFile() { return &_rInfoIni; }

  void vReadIni(QVIniFile* ini, const char* prefix, const char* name);
  void vWriteIni(QVIniFile* ini, const char* prefix, const char* name) const;
  void vWriteQVLParam(QVIniFile* ini) const;
  bool bGetValue(const std::vector<std::string>& path, std::vector<std::string>& out) const;

  // The platform's texts of the application information.
  static std::string sOperatingSystem();
  static std::string sSoftwareVersion();
  static std::string sProgramFileTime();
  static std::string sLoginName();
  // The power feed ("Messung"/"Stromzufuhr") in the screen's language: a program writes it in
  // its own ("Oben" or "Top", "Unten" or "Bottom"); any other text as it is.
  static std::string sPowerFeedWord(const std::string& stored);

 private:
  std::string _sProjectFilename;
  std::string _sInfoTemplateFilename;
  QVMemIniFile _rInfoIni;
  TLampSetParam _rLampSet;
};
