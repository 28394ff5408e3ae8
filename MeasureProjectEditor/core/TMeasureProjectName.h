// Measurement projects on disk: every project is a folder directly below the base
// directory (configuration "ProjectEditor"/"Directory") holding "project.prj".
// TMeasureProjectName names one project; TGetMeasureProjectList lists the projects and
// renames or deletes projects and measurements.
#pragma once

#include <string>
#include <vector>

class TMeasureProjectName {
 public:
  static constexpr int kMaxNameCharacters = 129;

  TMeasureProjectName();
  TMeasureProjectName(const TMeasureProjectName&) = default;
  TMeasureProjectName& operator=(const TMeasureProjectName&) = default;
  bool operator==(const TMeasureProjectName& o) const;

  // Keeps A-Z, a-z, 0-9, blank, "-", "_" and the letters Ä Ö Ü ä ö ü ß; every other
  // character becomes "_" and sets changed. At most 129 characters (not bytes) are taken.
  // Text is UTF-8; bytes that are not UTF-8 are read as Windows-1252.
  static void vConvertName(const char* name, bool& changed, std::string& out);
  // The cleaning of a typed measurement name: as vConvertName, and a blank becomes "_" too,
  // since a project file ends a measurement's "Filename" at its first blank.
  static void vConvertMeasurementName(const char* name, bool& changed, std::string& out);
  // A typed name, cleaned.
  void vSetName(const char* name);
  // A name read from disk (a project folder's own name): used as it is, never cleaned, so
  // that it names that folder and no other.
  void vSetFolderName(const std::string& name) { _sName = name; }
  const std::string& srGetName() const { return _sName; }
  std::string srGetDefaultName() const;
  void vGetFilename(std::string& out) const;   // base directory + name + "/project.prj"
  void vGetDirectory(std::string& out) const;  // base directory + name
  const std::string& srGetBaseDirectory() const;
  void _vGetBaseDirectory(bool bRaise) const;

 private:
  std::string _sName;
  mutable std::string _sBaseDirectory;  // ends with "/"; loaded on first use
};

class TGetMeasureProjectList {
 public:
  static constexpr const char* kProjectFile = "project.prj";

  TGetMeasureProjectList() = default;

  void _vGetBaseDirectory(std::string& out);
  // The projects in the order of their names (letter case aside). Filter bit 1: power feed 0
  // (top), bit 2: power feed 1 (bottom); both: every project. A project whose file cannot be
  // read for its power feed is listed: it is damaged, not of another feed.
  std::vector<std::string>& svrGetProjectList(unsigned filter);
  bool bRenamePrj(const std::string& oldName, const std::string& newName);
  // Moves every file of the measurement (all or none), then rewrites the project file.
  bool bRenameMeas(const std::string& project, const std::string& oldName, const std::string& newName);
  // Only a plain folder directly in the base directory, holding files only.
  bool bDeletePrj(const std::string& project);
  bool bDeleteMeas(const std::string& project, const std::string& name);
  const std::string& rsGetLastErrTxt() const { return _sLastErrTxt; }

 private:
  // The folder of a project (exact name); false with the failure text when there is none.
  bool _bFindProject(const std::string& base, const std::string& project);
  bool _bFail(const std::string& text);

  std::vector<std::string> _svProjectList;
  std::string _sLastErrTxt;
};
