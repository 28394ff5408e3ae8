// The source side of one batch job: which container is converted into which target
// format, with its remark and the header values the job needs before it runs.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <vector>

class QVIniFile;
namespace qv {
class TFileInUse;
}

class TRudariridJobEntry {
 public:
  TRudariridJobEntry() = default;
  TRudariridJobEntry(const TRudariridJobEntry&) = default;
  TRudariridJobEntry& operator=(const TRudariridJobEntry&) = default;

  // Sets the job file's folder. A relative source path kept from another folder is made
  // anew from this one, so it names the same file (the one it named, or the source the
  // entry found); in the same folder it stays as it is.
  void vSetPrjPath(const char* path);
  // Sets the source and reads its header; the relative path follows from the job
  // file's folder when one is set. An empty path empties the relative path.
  void vSetSourceFile(const char* path);
  // Sets both paths as given; reads the header when the path is not empty.
  void vSetSourceFile(const char* path, const char* relPath);
  void vSetParam(const char* source, int format, const char* remark);
  // The source container's absolute path: the stored one when it exists, else the
  // relative path joined with the job file's folder when that exists (and then kept).
  std::string sGetSourcePath();
  const std::string& rsGetPrjPath() const { return sPrjPath; }
  void vSetRemark(const char* remark) { sRemark = remark ? remark : ""; }
  std::string sGetRemark() const { return sRemark; }
  // Raises 0x5100000 "Format" for a code without any of the low 16 format bits.
  void vSetFormat(int format);
  int iGetFormat() const { return iFormat; }
  // Every format but the LID file (1) writes rays.
  bool bIsRayFormat() const { return iFormat != 1; }
  // Ray formats take a target geometry, except the Hella ray file (8).
  bool bCanFormatUseGeometry() const { return bIsRayFormat() && iFormat != 8; }
  std::string sGetFormatName() const;
  std::string sGetFormatString() const;
  std::string sGetFormatExtension() const;
  // Name and extension of the source container.
  std::string sGetSourceFile() const;
  const std::string& rsGetSourceFilePath() const { return sSourceFile; }
  const std::string& rsGetSourceFileRelToPrj() const { return sSourceFileRelToPrj; }

  double dGetCameraRadius() const { return dCameraRadius; }
  double dGetPhotometerRadius() const { return dPhotometerRadius; }
  double dGetPhotometerRadiusGeometrical() const { return dPhotometerRadiusGeometrical; }
  double dGetLuminousFlux() const { return dLuminousFlux; }
  uint64_t ul64GetRayCount() const { return ul64RayCount; }
  // Whether st (a look at the source now) is the file the header values were read from, as
  // it was then: the same file, its size and modification time unchanged. True when no
  // header was read.
  bool bIsSourceAsRead(const struct stat& st) const;
  void GetDcDg(double& dc, double& dg) const {
    dc = dDc;
    dg = dDg;
  }

  // The keys of "<section>/BaseParam" ("BaseParam" alone for an empty section).
  void vReadIni(QVIniFile* ini, const char* section);
  void vWriteIni(QVIniFile* ini, const char* section);

  // Pieces of text between separators ("/", and "\\" of job files from other
  // systems); empty pieces are skipped.
  static void _vSplitStr2Vec(const char* text, std::vector<std::string>& out);
  // Path of target relative to the folder base: "./..." below it, "../" per level up.
  static std::string _sGetRelativePath(const char* base, const char* target);
  // Whether two spellings of a job file's folder name one folder.
  static bool bSameFolder(const std::string& a, const std::string& b);
  // The path a relative path of a job file names from the folder base (backslashes of job
  // files from other systems read as folder separators).
  static std::string _sJoinRelativePath(const std::string& base, std::string rel);

 protected:
  // Opens the source once and takes the header values the job needs.
  void _vReadSourceFile();
  // Notes the file held as the one the header values come from.
  void _vNoteSourceAsRead(const qv::TFileInUse& held);

  std::string sPrjPath;
  std::string sRemark;
  std::string sSourceFile;
  std::string sSourceFileRelToPrj;
  int32_t iFormat = 1;
  double dCameraRadius = 1.0;
  double dPhotometerRadius = 1.0;
  double dPhotometerRadiusGeometrical = 1.0;
  double dLuminousFlux = 0.0;
  uint64_t ul64RayCount = 0;
  double dDc = 2.5;
  double dDg = 2.5;
  // The source file as it was when its header values were read (another file put at its
  // name, or one written into since, holds other values).
  struct TSourceAsRead {
    bool bKnown = false;
    uint64_t ulDev = 0, ulIno = 0;
    int64_t llSize = 0, llMtimeSec = 0, llMtimeNsec = 0;
  } SourceAsRead;
};
