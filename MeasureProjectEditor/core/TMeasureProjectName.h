// Measurement projects on disk: every project is a folder directly below the base
// directory (configuration "ProjectEditor"/"Directory") holding "project.prj".
// TMeasureProjectName names one project; TGetMeasureProjectList lists the projects and
// renames or deletes projects and measurements.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class TMeasureParamR;
namespace qv {
class TFolderLock;
}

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

  // What deleting a main measurement removes: its entry with its supplements' (as the
  // navigator names them), and every file of theirs in the project folder (names as on disk).
  struct TRemoval {
    std::vector<std::string> svEntries;
    std::vector<std::string> svFiles;
    bool operator==(const TRemoval&) const = default;
  };

  TGetMeasureProjectList() = default;

  void _vGetBaseDirectory(std::string& out);
  // The projects in the order of their names (letter case aside). Filter bit 1: power feed 0
  // (top), bit 2: power feed 1 (bottom); both: every project. A project whose file cannot be
  // read for its power feed is listed: it is damaged, not of another feed. So is a folder
  // whose "project.prj" is no file to read (a folder, a FIFO, a link that leads nowhere or
  // round) or whose name holds a ".": sGetDamage says why.
  std::vector<std::string>& svrGetProjectList(unsigned filter);
  // Why the last list found the project's folder unusable, naming it; "" when it did not.
  std::string sGetDamage(const std::string& project) const;
  // A new project name is taken when a folder entry of the base directory has it, or has it
  // in other letter case or with blanks behind it (names a Windows file system holds for one),
  // other than the project `current` itself, which may change its letter case. That entry's
  // path, else "".
  std::string sProjectNameTaken(const std::string& newName, const std::string& current);
  bool bRenamePrj(const std::string& oldName, const std::string& newName);

  // The measurement operations act on main measurement `entry` of the project's list (its
  // index), which must still be named `name` there ("" for one without a file name): never on
  // another entry of that name. They read project.prj once, held, and replace it through the
  // save check (qv::TAtomicFile with that hold): a project file another program changed
  // meanwhile refuses the operation, naming the file, and the files moved so far go back.
  // Renames and deletes hold the lock of project.prj's folder (qv::TFolderLock) from the read
  // through the replacement: another program of this product changing the project waits, then
  // acts on the project as this one left it.
  // A file another entry's files or names are in the way of refuses it before anything moves.
  //
  // Why newName cannot be the measurement's new name ("" when it can): a name that is no plain
  // file name; one another entry of the project uses (planned ones and supplements too), or
  // the merged result of one, or a file in the folder (taken is then set); a measurement with
  // supplements needs a "_" (its merged result is named after the text before it).
  std::string sMeasNameObstacle(const std::string& project, int entry, const std::string& name,
                                const std::string& newName, bool& taken);
  // Moves every file of the measurement to the new name (FILENAME with each suffix, and with
  // supplements the merged result under its new name), then sets the entry's "Filename" in
  // project.prj; every other byte of the file stays. All or nothing.
  bool bRenameMeas(const std::string& project, int entry, const std::string& name, const std::string& newName);
  // Whether the project still lists main measurement `entry` named `name` (and, when given,
  // shown by `label`: an entry without a file name by its move string); false with the failure
  // text (bProjectChanged when it no longer does).
  bool bFindMeas(const std::string& project, int entry, const std::string& name, const std::string& label = "");
  // What bDeleteMeas would remove (for the question before it).
  bool bListMeasRemoval(const std::string& project, int entry, const std::string& name, TRemoval& out);
  // Removes the entry with its supplements (the later entries move up by one) and all their
  // files, the merged result included, or nothing. With asked, what it finds to remove must be
  // what the user was asked about, else nothing is removed.
  bool bDeleteMeas(const std::string& project, int entry, const std::string& name, const TRemoval* asked = nullptr);
  // Only a plain folder directly in the base directory, holding files only.
  bool bDeletePrj(const std::string& project);
  const std::string& rsGetLastErrTxt() const { return _sLastErrTxt; }
  // The last measurement operation failed because the project file no longer holds the
  // entry at its place (another program renamed or deleted measurements meanwhile).
  bool bProjectChanged() const { return _bProjectChanged; }
  // What is said then: the project file and the entry it no longer holds there.
  static std::string sProjectChangedText(const std::string& projectFile, const std::string& label);

  // Called by a measurement rename or delete once the measurement's files are moved to their
  // new names, or found removable, and before project.prj is replaced: tests let another
  // program act at that moment. Returns the observer before.
  using TMovedObserver = std::function<void()>;
  static TMovedObserver pSetMovedObserver(TMovedObserver observer);

 private:
  struct TLoaded;
  // The folder of a project (exact name); false with the failure text when there is none.
  bool _bFindProject(const std::string& base, const std::string& project);
  // Finds the project and reads its file, held; false with the failure text. A damaged file
  // raises, naming it. For a change, the lock of the project file's folder is taken first.
  bool _bLoad(const std::string& project, TLoaded& p, bool change = false);
  // Takes the lock of the folder project.prj is saved in (the one its save takes): false with
  // the failure text when another program keeps it beyond the wait.
  bool _bLockProject(const std::string& prjPath, std::optional<qv::TFolderLock>& lock);
  // Main entry `entry` named `name`; null with the failure text when the list has none.
  TMeasureParamR* _pEntry(TLoaded& p, int entry, const std::string& name);
  std::string _sNameObstacle(TLoaded& p, int entry, const std::string& newName, bool& taken);
  void _vPlanRemoval(TLoaded& p, int entry, TRemoval& out, std::vector<std::filesystem::path>& files);
  // Moves the files to their new names, or finds the files to delete removable, then replaces
  // project.prj by bytes; a failure puts every moved file back. The files to delete go at the
  // end.
  bool _bMoveAndReplace(TLoaded& p, const std::string& bytes,
                        const std::vector<std::pair<std::filesystem::path, std::filesystem::path>>& renames,
                        const std::vector<std::filesystem::path>& deletions);
  bool _bFail(const std::string& text);

  std::vector<std::string> _svProjectList;
  std::vector<std::pair<std::string, std::string>> _vDamaged;  // project, why
  std::string _sLastErrTxt;
  bool _bProjectChanged = false;
};

// Installs a moved observer for a scope and puts the previous one back at its end.
class TMovedObserverGuard {
 public:
  explicit TMovedObserverGuard(TGetMeasureProjectList::TMovedObserver o)
      : _previous(TGetMeasureProjectList::pSetMovedObserver(std::move(o))) {}
  ~TMovedObserverGuard() { TGetMeasureProjectList::pSetMovedObserver(std::move(_previous)); }
  TMovedObserverGuard(const TMovedObserverGuard&) = delete;
  TMovedObserverGuard& operator=(const TMovedObserverGuard&) = delete;

 private:
  TGetMeasureProjectList::TMovedObserver _previous;
};
