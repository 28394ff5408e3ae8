// One complete batch job: the source side, every format's parameters, the destination,
// the target geometry and transformation (as edited and as found in the source), and
// the project-wide type and merge parameters shared by every job of the program.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "TGeometryParam.h"
#include "TMergeParam.h"
#include "TProjectType.h"
#include "TQVLParam.h"
#include "TRayFormatParam.h"
#include "TRudariridJobEntry.h"
#include "TTransformations.h"
#include "qvexception.h"

class QVIniFile;
class TRayTracerListParam;

// A job as the user counts it (number from 1), in the screen's language: "Auftrag 2" / "Job 2".
std::string sJobName(int number);
// What a run that ends before job `first` leaves undone of jobs `first` to `last` (from 1),
// as a sentence in the screen's language; empty when first > last.
std::string sJobsNotRun(int first, int last);
// The error e raised again with another sentence (a job's name before what it said, what a
// failed step means for the job's files after it): its code and the places it passed kept,
// the place it is raised again (source, line, what) added.
qv::Error errRetold(const qv::Error& e, const std::string& text, const char* source, int line,
                    const char* what = nullptr);

class TRudariridJobParam;
// The number the user knows job i (from 0) of a list by: its number in the job file it was
// read from (a file whose jobs could not all be loaded leaves gaps), else its place (i + 1).
int iJobNumber(const std::vector<TRudariridJobParam>& jobs, size_t i);

class TRudariridJobParam {
 public:
  TRudariridJobParam();
  TRudariridJobParam(const TRudariridJobParam&) = default;
  TRudariridJobParam& operator=(const TRudariridJobParam&) = default;
  ~TRudariridJobParam();

  // Program-wide: one value for every job record. Not thread-safe; a run copies them
  // when it starts.
  static void vSetProjectType(TProjectType type);
  static TProjectType vGetProjectType();
  static void vSetMergeParam(const TMergeParam& param);
  static TMergeParam& rGetMergeParam();

  // Assigns the entry; refreshes the values derived from the source when the source
  // path differs from the current one.
  void vSetJobEntry(const TRudariridJobEntry& entry);
  TRudariridJobEntry& rGetJobEntry() { return JobEntry; }
  const TRudariridJobEntry& rGetJobEntry() const { return JobEntry; }
  void vSetPrjPath(const char* path);
  const std::string& rsGetPrjPath() const { return sPrjPath; }
  void vSetDestFile(const char* path) {
    sDestFile = path ? path : "";
    sDestFileRelToPrj.clear();
  }
  // The job's number in the job file it was read from or saved to (from 1); 0 when it has
  // none (a new job, a list reordered since): its place in the list counts then.
  void vSetJobNumber(int number) { iJobNumberInFile = number; }
  int iGetJobNumber() const { return iJobNumberInFile; }
  std::string sGetDestFile() const { return sDestFile; }
  void vSetCameraRadius(double radius);
  void vSetRayTracerList(TRayTracerListParam* list);

  // By the entry's format; formats without ray parameters raise 0x5100000
  // "Invalid or not supported job format".
  TGenerateRaysParam& rGetGenerateRaysParam();
  // Only the common part is assigned; the format's own values stay.
  void vSetGenerateRaysParam(const TGenerateRaysParam& param);
  double dGetLuminousFlux();
  void vSetLuminousFlux(double flux);
  int iGetRayCount();
  void vSetRayCount(int64_t count, int block);
  bool bGetRandomizeRays();
  void vSetRandomizeRays(bool randomize);
  bool bGetSpectrumUsed() const;
  const std::string& rsGetSpecFileName() const;
  // Why the job cannot use its spectrum, in the screen's language ("Spektrumdatei '...'
  // existiert nicht"), naming the file; empty when it uses none or one it holds.
  std::string sGetSpectrumProblem() const;

  TAsapParam& rGetAsapParam() { return AsapParam; }
  TQVLParam& rGetQVLParam() { return QVLParam; }
  TLucidShapeParam& rGetLucidShapeParam() { return LucidShapeParam; }
  TLightToolsParam& rGetLightToolsParam() { return LightToolsParam; }
  TZemaxParam& rGetZemaxParam() { return ZemaxParam; }
  TTraceProParam& rGetTraceProParam() { return TraceProParam; }
  TPhotopiaParam& rGetPhotopiaParam() { return PhotopiaParam; }
  TSpeosParam& rGetSpeosParam() { return SpeosParam; }
  TSimuluxParam& rGetSimuluxParam() { return SimuluxParam; }
  TTM25Param& rGetTM25Param() { return TM25Param; }
  TGeometryParam& rGetGeometryParam() { return GeometryParam; }
  const TGeometryParam& rGetGeometryParam() const { return GeometryParam; }
  TTransformRaysParam& rGetTransformRaysParam() { return TransformRaysParam; }
  void vSetAsapParam(const TAsapParam& p) { AsapParam = p; }
  void vSetQVLParam(const TQVLParam& p) { QVLParam = p; }
  void vSetLucidShapeParam(const TLucidShapeParam& p) { LucidShapeParam = p; }
  void vSetLightToolsParam(const TLightToolsParam& p) { LightToolsParam = p; }
  void vSetZemaxParam(const TZemaxParam& p) { ZemaxParam = p; }
  void vSetTraceProParam(const TTraceProParam& p) { TraceProParam = p; }
  void vSetPhotopiaParam(const TPhotopiaParam& p) { PhotopiaParam = p; }
  void vSetSpeosParam(const TSpeosParam& p) { SpeosParam = p; }
  void vSetSimuluxParam(const TSimuluxParam& p) { SimuluxParam = p; }
  void vSetTM25Param(const TTM25Param& p) { TM25Param = p; }
  void vSetGeometryParam(const TGeometryParam& p) { GeometryParam = p; }
  void vSetTransformRaysParam(const TTransformRaysParam& p) { TransformRaysParam = p; }

  void vSetGeomTransfParamFromQVRAvailable(bool b) { bGeomTransfParamFromQVRAvailable = b; }
  bool bGetGeomTransfParamFromQVRAvailable() const { return bGeomTransfParamFromQVRAvailable; }
  // Taking the source's data copies it into the job's own geometry and transformation.
  void vSetGeomTransfParamFromQVRUsed(bool b);
  bool bGetGeomTransfParamFromQVRUsed() const {
    return bGeomTransfParamFromQVRAvailable && bGeomTransfParamFromQVRUsed;
  }
  void vSetSpecFromQVRAvailable(bool b) { bSpecFromQVRAvailable = b; }
  bool bGetSpecFromQVRAvailable() const { return bSpecFromQVRAvailable; }

  // The job's sections of a job file.
  void vReadIni(QVIniFile* ini, const char* section);
  void vWriteIni(QVIniFile* ini, const char* section);

  // Destination folder and name, "_<extension>_<label>", then ext: "/out/lamp.ray" with
  // "log" and ".txt" gives "/out/lamp_ray_log.txt".
  std::string sGetExtendetFilename(const char* label, const char* ext) const;
  std::string sGetProtocolFilename() const { return sGetExtendetFilename("log", ".txt"); }
  // Appends the job's description to *text (0x5100000 "Protocol info pointer" for null).
  void vWriteJobProtocolInfo(std::string* text);
  // The same text in one write (0x3600000 for a file not open).
  void vWriteJobProtocolInfo(std::FILE* file);
  std::string sGetJobProtocolInfo();

 protected:
  TRayFormatParam* _pFormatParam();  // null for formats without ray parameters
  const TRayFormatParam* _pFormatParam() const;
  // The nine ray formats' objects with the word of their section in a job file.
  std::array<std::pair<TRayFormatParam*, const char*>, 9> _aRayFormatSections();
  // After a job file was read: a spectrum file the file names that is not where it was is
  // looked for where the list keeps it relative to its folder, and a spectrum taken from the
  // source container follows the source.
  void _vFindMovedSpectra(QVIniFile* ini, const std::string& section, const std::string& sourceAsWritten);
  void _vJobEntryParam2FormatParam();
  void _vReadGeomDataFromSrcFile();
  void _vReadSpecDataFromSrcFile();

  TRudariridJobEntry JobEntry;
  TGeometryParam GeometryParam;
  TTransformRaysParam TransformRaysParam;
  TAsapParam AsapParam;
  TQVLParam QVLParam;
  TLucidShapeParam LucidShapeParam;
  TLightToolsParam LightToolsParam;
  TZemaxParam ZemaxParam;
  TTraceProParam TraceProParam;
  TPhotopiaParam PhotopiaParam;
  TSpeosParam SpeosParam;
  TSimuluxParam SimuluxParam;
  TTM25Param TM25Param;
  std::string sPrjPath;
  std::string sDestFile;
  // The target as a path from the job file's folder, where the file gave it so or where it lay
  // in or below an earlier folder of the list ("../batch/a.dis"); empty where the target is
  // named by its whole path.
  std::string sDestFileRelToPrj;
  int iJobNumberInFile = 0;
  TRayTracerListParam* pRayTracerList = nullptr;  // borrowed
  bool bGeomTransfParamFromQVRAvailable = false;
  bool bGeomTransfParamFromQVRUsed = true;
  TGeometryParam SrcGeometryParam;
  TTransformRaysParam SrcTransformRaysParam;
  bool bSpecFromQVRAvailable = false;
};
