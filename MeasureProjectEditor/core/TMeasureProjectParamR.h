// The project file "project.prj" in memory: the whole project (information and
// measurement list), the list, and one measurement with its supplementary measurements.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "TMeasureProjectInfoParam.h"
#include "TMoveParamR.h"

class QVIniFile;
class TMeasureProjectName;

class TMeasureParamR {
 public:
  static const char* const sPERawDataFilenameExt;      // "_pe_scandata.dat"
  static const char* const sCameraRawDataFilenameExt;  // "_camera_scandata.dat"
  static const char* const sLogFilenameExt[3];         // "_log.txt", "_pe_overload_log.txt", "_cam_overload_log.txt"
  // Every file of a measurement: FILENAME followed by one of these.
  static const std::vector<std::string>& svGetFileSuffixes();

  TMeasureParamR() = default;
  TMeasureParamR(const TMeasureParamR& o);
  TMeasureParamR& operator=(const TMeasureParamR& o);
  virtual ~TMeasureParamR() = default;

  void vReadIni(QVIniFile* ini, const char* prefix, const char* name);
  void vWriteIni(QVIniFile* ini, const char* prefix, const char* name) const;

  // Cleans the name: it ends at a control character or blank (letters above 127 belong to
  // it); a name with "." raises 0x5100000 "Bad filename (%s)".
  void vSetFilename(const char* name, int index);
  const std::string& srGetFilename(int index) const { return index == 1 ? _sFilename2 : _sFilename; }
  bool bIsMeasureReady() const { return _bMeasureReady; }
  bool bIsMeasureSelected() const { return _bMeasureSelected; }
  bool bIsSupplementMerged() const { return _bSupplementMerged; }
  bool bIsSupplementMeasure() const { return _bSupplementMeasure; }
  void vSetMeasureReady(bool b) { _bMeasureReady = b; }
  void vSetMeasureSelected(bool b) { _bMeasureSelected = b; }
  void vSetSupplementMerged(bool b) { _bSupplementMerged = b; }
  TMoveParamR& rGetMoveParam() { return _rMoveParam; }
  TMeasureTypeParamR& rGetMeasureTypeParam() { return _rMeasureTypeParam; }
  std::vector<std::unique_ptr<TMeasureParamR>>& rGetSupplementList() { return _vpSupplementList; }
  const std::vector<std::unique_ptr<TMeasureParamR>>& rGetSupplementList() const { return _vpSupplementList; }
  int iAddSupplementMeasure(int position);
  void vSetSupplementMeasure(TMeasureParamR& parent);
  bool bIsSupplementMeasureList() const { return !_vpSupplementList.empty(); }
  bool bExistsMergedMeasure() const;
  // Raises 0x5100000 "Base ray data file name invalid" when the name has no "_".
  void vGetMergedFilename(std::string& out) const;
  // The merged result's name without extension: the file name's text before its first "_"
  // followed by "_merged"; false (out empty) when the name has no "_".
  bool bGetMergedFilename(std::string& out) const { return bMergedFilenameOf(_sFilename, out); }
  // The same for a file name.
  static bool bMergedFilenameOf(const std::string& filename, std::string& out);
  // The name the entry is shown and asked about by: its file name, or, without one, the
  // file-name stem of its movement.
  std::string sGetLabel() const;
  void vSetSupplementParentFilename(const char* name) { _sSupplementParentFilename = name ? name : ""; }
  const std::string& srGetSupplementParentFilename() const { return _sSupplementParentFilename; }

  static const std::string& srGetPERawDataFilenameExt();
  static const std::string& srGetCameraRawDataFilenameExt();
  static const std::string& srGetLogFilenameExt(unsigned i);

 private:
  TMoveParamR _rMoveParam;
  TMeasureTypeParamR _rMeasureTypeParam;
  std::vector<std::unique_ptr<TMeasureParamR>> _vpSupplementList;
  std::string _sFilename;
  std::string _sFilename2;
  bool _bMeasureReady = false;
  bool _bSupplementMeasure = false;
  bool _bSupplementMerged = false;
  bool _bMeasureSelected = true;
  std::string _sSupplementParentFilename;
};

// An entry of a project's measurement list as a reader of the project file saw it: main
// measurement iMain, its supplement iSupplement (-1: the main measurement itself), the entry's
// "Filename" and the label it is shown by (its file name, or the move string of an entry
// without one). A position names an entry only together with its names:
// TMeasureListParamR::pGetEntry gives the entry only while the list still holds it there.
struct TMeasureEntryRef {
  int iMain = -1;
  int iSupplement = -1;
  std::string sFilename;
  std::string sLabel;  // compared when given
};

class TMeasureListParamR {
 public:
  // A name an entry gives files in the project folder: an entry's or a supplement's
  // "Filename" (with every suffix of a measurement's files), or a main measurement's merged
  // result (with ".qvr"). iMain is the main measurement it belongs to, iSupplement the
  // supplement (-1 for the main measurement's own name and its merged result).
  struct TNameUse {
    std::string sName;
    int iMain = -1;
    int iSupplement = -1;
    bool bMerged = false;
    bool bIsOwnName() const { return iSupplement < 0 && !bMerged; }
    // Whether this name with one of its suffixes is the file (a name in the project folder,
    // compared as a file system without letter case compares it).
    bool bReaches(const std::string& file) const;
  };

  void vReadIni(QVIniFile* ini, const char* prefix, const char* name);
  int iGetListLength(bool withSupplements) const;
  bool bCheckIndex(int index) const { return index >= 0 && index < int(_vList.size()); }
  TMeasureParamR& rGetEntry(int index, bool withSupplements, int* parentIndex = nullptr);
  // The entry ref names, or null when the list no longer holds it at its place.
  TMeasureParamR* pGetEntry(const TMeasureEntryRef& ref);
  // Every name the entries give files.
  std::vector<TNameUse> vGetNameUses() const;
  // The first name of uses that mine does not claim and that reaches the file, else null. A
  // file belongs to a measurement only when no other entry's name reaches it.
  template <class Mine>
  static const TNameUse* pOtherReaching(const std::vector<TNameUse>& uses, const Mine& mine, const std::string& file) {
    for (const TNameUse& u : uses)
      if (!mine(u) && u.bReaches(file)) return &u;
    return nullptr;
  }
  int iGetSelectedMeasureCount() const;
  bool bResultsAvailable() const;
  std::vector<TMeasureParamR>& rGetList() { return _vList; }

 private:
  std::vector<TMeasureParamR> _vList;
};

class TMeasureProjectParamR {
 public:
  // Reads the information template (raises when it lacks a key the defaults fill).
  explicit TMeasureProjectParamR(TMeasureProjectName& name);
  TMeasureProjectParamR(const TMeasureProjectParamR& o) = default;
  TMeasureProjectParamR& operator=(const TMeasureProjectParamR& o);

  void vReadIni(QVIniFile* ini, const char* prefix, const char* name);
  TMeasureProjectInfoParam& rGetInfoParam() { return _rProjectInfo; }
  TMeasureListParamR& rGetMeasureListParam() { return _rMeasureList; }
  TMeasureProjectName& rGetMeasureProjectName() { return _rMeasureProjectName; }

 private:
  TMeasureProjectName& _rMeasureProjectName;
  TMeasureProjectInfoParam _rProjectInfo;
  TMeasureListParamR _rMeasureList;
};
