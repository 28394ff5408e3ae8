#include "TRudariridJobProcessBase.h"

#include <filesystem>

#include "AtomicFile.h"
#include "TLanguage.h"
#include "PluginLibrary.h"
#include "StagedRays.h"
#include "TGeometryParam.h"
#include "TRayFormatGenerators.h"
#include "TRudariridJobOutputs.h"
#include "TRudariridJobProcessQVL.h"
#include "TextCodec.h"
#include "qvexception.h"

namespace {

using langtext::L;

// Spectrum arguments of the spectral generators.
struct TSpectrum {
  explicit TSpectrum(const TGenerateRaysParam& p)
      : mode(p.bGetSpectrumUsed() ? TRayFile::SPECMODE_WL_PER_RAY : TRayFile::SPECMODE_NO),
        size(int32_t(p.rvdGetSpecWavelength().size())),
        wavelengths(p.rvdGetSpecWavelength().data()),
        values(p.rvdGetSpecRadiantFlux().data()),
        defaultWavelength(p.fGetDefaultWavelength()) {}
  uint8_t mode;
  int32_t size;
  const double* wavelengths;
  const double* values;
  float defaultWavelength;
};

}  // namespace

TRudariridJobProcessBase::TRudariridJobProcessBase(const TRudariridJobParam& job, TProjectType projectType,
                                                   const TMergeParam& merge)
    : TRudariridJobThread(job, projectType, merge), Report("RudariridJobProcess") {
  Report.vConfigure();
}

TRudariridJobProcessBase::~TRudariridJobProcessBase() {
  vEndThreadNoThrow();  // the body uses the generator
}

void TRudariridJobProcessBase::vInit(bool bAppend) {
  try {
    _vOpenSource();
    pGenerator.reset();
    bAppendToDest = bAppend;
    _vInitState();
    bInitialised = true;
  }
  QV_CATCH_TRACE("TRudariridJobProcessBase::vInit")
}

void TRudariridJobProcessBase::_vSetRayTracingParam(Gyra::TBasisRayGenerator& generator) {
  TGeometryParam& geometry = Job.rGetGeometryParam();
  generator.vSetRayTracer(geometry.pGetSelectedRayTracer());
  generator.vSetSaveIgnoredRays(geometry.bGetSaveIgnoredRays());
  generator.vSetTransformRaysParam(Job.rGetTransformRaysParam());
}

void TRudariridJobProcessBase::_vInitState() {
  iNumberOfImages = Reader.iGetNumberImages();
  const bool merge = ProjectType == ptMergeProject;
  const double flux = merge ? MergeParam.dGetLuminousFlux() : Job.dGetLuminousFlux();
  const uint32_t rays = merge ? uint32_t(MergeParam.i64GetRayCount()) : uint32_t(Job.iGetRayCount());
  const std::string remark = _sRemark("Konvertierung", "Conversion");
  _vWithState([&](TRudariridJobProcessState& s) {
    s.vStart(iNumberOfImages);
    s.vSetJobEntry(Job.rGetJobEntry());
    s.vSetLuminousFlux(flux);
    s.vSetRayCount(rays);
    s.vSetRemark(remark);
  });
}

bool TRudariridJobProcessBase::ThreadLoop(unsigned long) {
  if (!bInitialised) return false;
  const qvplugin::TWaitingThread waits;  // a job waits for a plug-in another run uses
  const qv::TSeenFilesGuard seen(SeenFiles);
  _vKeepErrorCode([this] {
    try {
      const std::string dest = sOutputFile.empty() ? Job.sGetDestFile() : sOutputFile;
      // A destination the user may not write is refused before any ray is made, and so is
      // the file of the rays the tracer rejects beside it.
      qv::vRefuseWriteProtected(dest);
      if (sRejectedOutputFile.empty() && bKeepsExcludedRays(Job))
        qv::vRefuseWriteProtected(Gyra::sExcludedFileName(dest));
      const bool shuffle = Job.bGetRandomizeRays();
      // The rays to be shuffled go first to a scratch file beside the destination (the
      // target of its links), and so do the rays the tracer rejects: should the run die, the
      // next save there removes them; a stop removes them (they are known by identity), never
      // a file another program put at the destination's names meanwhile.
      const bool staged = shuffle && !bAppendToDest;
      const std::string written = staged ? Gyra::sStageRays(dest) : dest;
      std::string rejected = sRejectedOutputFile;
      if (staged && rejected.empty() && bKeepsExcludedRays(Job)) {
        try {
          rejected = sStagedRejected = Gyra::sStageRays(Gyra::sExcludedFileName(dest));
        } catch (...) {
          qv::bRemoveScratchFile(written);
          throw;
        }
      }
      bool done = false;
      try {
        done = _bConvert(written, rejected);
      } catch (...) {
        if (written != dest) _epSettleStaged(written, dest, TSettle::Dropped);
        throw;
      }
      if (done && shuffle && !bTerminateRequested)
        done = _bShuffle(written, dest);
      else if (written != dest)
        _epSettleStaged(written, dest, TSettle::Dropped), done = false;
      bCommitted = done;
      if (_bReportsEnd()) Report.vWrite(1, "%s::ThreadLoop() End", cpGetClassName());
    }
    QV_CATCH_TRACE((std::string(cpGetClassName()) + "::ThreadLoop").c_str())
  });
  return false;
}

void TRudariridJobProcessBase::_vUpdateProgress() {
  const int32_t rays = pGenerator->iGetRayCount();
  const double flux = pGenerator->dGetLuminousFlux();
  _vWithState([&](TRudariridJobProcessState& s) {
    s.vSetCurrentImageIndex(iCurrentImageIndex);
    s.vSetCurrentRayNumber(uint32_t(rays));
    s.vSetCurrentLuminousFlux(flux);
  });
}

bool TRudariridJobProcessBase::_bConvert(const std::string& path, const std::string& rejected) {
  const bool zemax = std::string(cpGetClassName()) == "TRudariridJobProcessZemax";
  if (zemax) Report.vWrite(1, "TRudariridJobProcessZemax::ThreadLoop() Begin");
  // Built here: the ray-tracer plug-in belongs to the thread that selects it for the run.
  pGenerator = _pCreateGenerator(bAppendToDest, path);
  pGenerator->vReadConfig(&Reader.rGetHeader());
  _vSetRayTracingParam(*pGenerator);
  if (!rejected.empty()) pGenerator->vSetIgnoredFileName(rejected);
  try {
    _vHandImagesOver(*pGenerator, [this](int images) {
      if (images % 32 == 0) _vUpdateProgress();
    });
    _vUpdateProgress();
    // A pause holds the job before its file is completed too; a terminated job commits nothing.
    _vWaitWhilePaused();
    if (bTerminateRequested) {
      pGenerator->vAbortConversion();
      return false;
    }
    pGenerator->vStopConversion();
    // The stop traces and writes the last block: the totals count it.
    _vUpdateProgress();
  } catch (...) {
    pGenerator->vAbortConversion();
    throw;
  }
  if (zemax)
    Report.vWrite(1, "\tTRudariridJobProcessZemax::Konvertierung beendet, Strahlen: %d, Lichtstrom: %lf",
                  pGenerator->iGetRayCount(), pGenerator->dGetLuminousFlux());
  return true;
}

bool TRudariridJobProcessBase::_bShuffle(const std::string& from, const std::string& to) {
  const std::string remark = _sRemark("Strahlen zufällig tauschen", "Randomize rays");
  _vWithState([&](TRudariridJobProcessState& s) {
    s.vSetNumberOfImages(int(s.ulGetRayCount()));
    s.vSetRemark(remark);
  });
  _vImageDone(iCurrentImageIndex, true);
  // The shuffled file is written beside its target and replaces it only when complete: a
  // stopped or failed shuffle leaves neither a temporary file nor the unshuffled rays, and a
  // file at the target keeps its bytes.
  const bool staged = from != to;
  int32_t result = -1;
  try {
    if (!bTerminateRequested) {
      std::unique_ptr<TRayFile> source = _pCreateRayFile(from), target = _pCreateRayFile(to);
      Shuffler.vSetFiles(source.get(), target.get());
      Shuffler.vSetCallback(&TRudariridJobProcessBase::_vShuffleProgress, this);
      Shuffler.vSetStopQuery(&TRudariridJobProcessBase::_bShuffleStops, this);
      result = Shuffler.iRandomize();
    }
  } catch (const qv::Error& e) {
    if (staged) _epSettleStaged(from, to, TSettle::Dropped);
    if (bTerminateRequested) throw;
    throw errRetold(e, _sShuffleFailed(e.text()), __FILE__, __LINE__);
  } catch (...) {
    if (staged) _epSettleStaged(from, to, TSettle::Dropped);
    throw;
  }
  const TSettle how = result == 0 ? TSettle::Shuffled : TSettle::Dropped;
  // A file of the job that could not take its place ends the job with the reason: the job
  // is not done while one of its files is missing.
  if (const std::exception_ptr lost = staged ? _epSettleStaged(from, to, how) : nullptr)
    std::rethrow_exception(lost);
  if (result != 0 && !_bStopWanted())
    throw qv::error(0x5100000, __FILE__, __LINE__, "%s",
                    _sShuffleFailed(qv::format(QV_LANG("Strahlen tauschen, Fehlercode=0x%08lx",
                                                       "Swapping rays, error code=0x%08lx"),
                                               static_cast<unsigned long>(static_cast<uint32_t>(result))))
                        .c_str());
  // A shuffle stopped in place (a merge project's file) leaves the job undone as well: its
  // file holds the rays unshuffled, which the run must not put in place.
  bShuffled = result == 0;
  return result == 0;
}

std::string TRudariridJobProcessBase::_sShuffleFailed(const std::string& why) const {
  // The job's target as the user named it (a merge project's, not the file it is staged in).
  const std::string dest = Job.sGetDestFile();
  std::error_code ec;
  const bool there = std::filesystem::exists(dest, ec);
  return qv::format(there ? L("Strahlen zufällig tauschen: %s; die Zieldatei '%s' wurde nicht geschrieben, die Datei, "
                              "die dort stand, bleibt, wie sie war",
                              "Randomize rays: %s; the target file '%s' was not written, the file that stood there "
                              "stays as it was")
                          : L("Strahlen zufällig tauschen: %s; die Zieldatei '%s' wurde nicht geschrieben",
                              "Randomize rays: %s; the target file '%s' was not written"),
                    why.c_str(), dest.c_str());
}

std::exception_ptr TRudariridJobProcessBase::_epSettleStaged(const std::string& from, const std::string& to,
                                                            TSettle how) {
  std::exception_ptr lost;
  // Each staged file takes its place or goes; a file that is not the staged one (by
  // identity) is never removed. One that cannot take its place is removed, and why is kept
  // for the job to say.
  const auto settle = [&](const std::string& staged, const std::string& target, bool keep) {
    const std::exception_ptr e =
        Gyra::epSettleStagedRays(staged, target, keep ? Gyra::EStagedEnd::Replace : Gyra::EStagedEnd::Drop);
    if (e && !lost) lost = e;
  };
  if (!sStagedRejected.empty()) {
    settle(sStagedRejected, Gyra::sExcludedFileName(to), how != TSettle::Dropped);
    sStagedRejected.clear();
  }
  settle(from, to, false);  // shuffled into the target, or dropped
  return lost;
}

bool TRudariridJobProcessBase::_bShuffleStops(void* object) {
  auto* self = static_cast<TRudariridJobProcessBase*>(object);
  self->_vWaitWhilePaused();
  return self->_bStopWanted();
}

void TRudariridJobProcessBase::_vShuffleProgress(void* object, void*) {
  auto* self = static_cast<TRudariridJobProcessBase*>(object);
  if (self->_bStopWanted()) {
    self->Shuffler.vAbort();
    return;
  }
  const double progress = self->Shuffler.fGetProgress();
  self->_vWithState([&](TRudariridJobProcessState& s) { s.vSetProgress(progress); });
}

void TRudariridJobProcessBase::vWriteResultProtocol(std::string* text) {
  try {
    if (!text) throw qv::error(0x5100000, __FILE__, __LINE__, "Protocol info pointer");
    const TRudariridJobProcessState s = GetState();
    std::string& t = *text;
    t += _sResultsHead();
    const double flux = Job.dGetLuminousFlux();
    const int rays = Job.iGetRayCount();
    // Numbers of the protocol in the C locale, whatever the process's.
    t += qv::format("%s: %s %%\n", L("Anteil - Lichtstrom", "Proportion - luminous flux"),
                    qv::formatFixed(flux > 0 ? s.dGetCurrentLuminousFlux() * 100.0 / flux : 0.0, 2).c_str());
    t += qv::format("%s: %s %%\n", L("Anteil - Strahlenanzahl", "Proportion - ray count"),
                    qv::formatFixed(rays > 0 ? double(s.ulGetCurrentRayNumber()) * 100.0 / rays : 0.0, 2).c_str());
    // What the target file got, not only its share of what was asked.
    t += qv::format("%s: %lu\n", L("Strahlenanzahl - Zieldatei", "Ray count - target file"),
                    static_cast<unsigned long>(s.ulGetCurrentRayNumber()));
    // What the job did, not what it was set to do.
    if (bShuffled) {
      if (ProjectType == ptMergeProject) {
        t += qv::format("\n%s\n======================================\n", L("Strahlendaten randomisieren", "Randomize rays"));
        t += qv::format("%s: %lu\n", L("Strahlenanzahl", "Ray count"),
                        static_cast<unsigned long>(s.ulGetCurrentProjectRayNumber()));
      }
      t += qv::format("%s\n", L("Strahlen zufällig getauscht", "Randomize rays"));
    }
    t += "\n";
  }
  QV_CATCH_TRACE("TRudariridJobProcessBase::vWriteResultProtocol")
}

// ---- the nine formats

#define QV_JOB_PROCESS_DEFS(Name, FileClass, ReportsEnd)                                                  \
  Name::~Name() { vEndThreadNoThrow(); }                                                                 \
  std::unique_ptr<TRayFile> Name::_pCreateRayFile(const std::string& path) const {                      \
    return std::make_unique<FileClass>(path.c_str());                                                    \
  }                                                                                                      \
  bool Name::_bReportsEnd() const { return ReportsEnd; }

QV_JOB_PROCESS_DEFS(TRudariridJobProcessAsap, TAsapFile, false)
QV_JOB_PROCESS_DEFS(TRudariridJobProcessLucidShape, TLucidShapeFile, true)
QV_JOB_PROCESS_DEFS(TRudariridJobProcessTracePro, TTraceProFile, true)
QV_JOB_PROCESS_DEFS(TRudariridJobProcessSpeos, TSpeosFile, true)
QV_JOB_PROCESS_DEFS(TRudariridJobProcessSimulux, TSimuluxFile, true)
QV_JOB_PROCESS_DEFS(TRudariridJobProcessPhotopia, TPhotopiaFile, false)
QV_JOB_PROCESS_DEFS(TRudariridJobProcessZemax, TZemaxFile, true)
QV_JOB_PROCESS_DEFS(TRudariridJobProcessTM25, TTM25File, true)
QV_JOB_PROCESS_DEFS(TRudariridJobProcessLightTools, TLightToolsBinaryFile, true)

#undef QV_JOB_PROCESS_DEFS

// Common generator arguments: append, reader, destination, start value, flux, rays of block 1.
#define QV_COMMON_ARGS(p) bAppend, &Reader, dest.c_str(), p.iGetStartValue(), p.dGetLuminousFlux(), p.iGetRayCount(1)

std::unique_ptr<Gyra::TBasisRayGenerator> TRudariridJobProcessAsap::_pCreateGenerator(bool bAppend, const std::string& dest) {
  const TAsapParam& p = Job.rGetAsapParam();
  return std::make_unique<Gyra::TRayAsapGenerator2>(QV_COMMON_ARGS(p), p.iGetUnit(), p.iGetAmplitudeMode() != 0,
                                                    p.sGetTitle().c_str());
}

std::unique_ptr<Gyra::TBasisRayGenerator> TRudariridJobProcessLucidShape::_pCreateGenerator(bool bAppend, const std::string& dest) {
  const TLucidShapeParam& p = Job.rGetLucidShapeParam();
  const TSpectrum sp(p);
  return std::make_unique<Gyra::TRayLucidShapeGenerator2>(QV_COMMON_ARGS(p), p.iGetUnit(), p.iGetAmplitudeMode() != 0,
                                                          sp.mode, sp.defaultWavelength, sp.size, sp.wavelengths,
                                                          sp.values);
}

std::unique_ptr<Gyra::TBasisRayGenerator> TRudariridJobProcessTracePro::_pCreateGenerator(bool bAppend, const std::string& dest) {
  const TTraceProParam& p = Job.rGetTraceProParam();
  const TSpectrum sp(p);
  return std::make_unique<Gyra::TRayTraceProGenerator2>(QV_COMMON_ARGS(p), p.iGetAmplitudeMode() != 0,
                                                        p.sGetTitle().c_str(), sp.mode, sp.defaultWavelength, sp.size,
                                                        sp.wavelengths, sp.values);
}

// Zemax and Speos records carry watts in a merge project and lumens otherwise: the
// generators take the project type first (the conversion dialogs pass a job list's).
std::unique_ptr<Gyra::TBasisRayGenerator> TRudariridJobProcessSpeos::_pCreateGenerator(bool bAppend, const std::string& dest) {
  const TSpeosParam& p = Job.rGetSpeosParam();
  const TSpectrum sp(p);
  return std::make_unique<Gyra::TRaySpeosGenerator2>(ProjectType == ptMergeProject, QV_COMMON_ARGS(p),
                                                     p.iGetAmplitudeMode() != 0, sp.mode, sp.defaultWavelength,
                                                     sp.size, sp.wavelengths, sp.values);
}

std::unique_ptr<Gyra::TBasisRayGenerator> TRudariridJobProcessSimulux::_pCreateGenerator(bool bAppend, const std::string& dest) {
  const TSimuluxParam& p = Job.rGetSimuluxParam();
  return std::make_unique<Gyra::TRaySimuluxGenerator2>(QV_COMMON_ARGS(p), p.iGetAmplitudeMode() != 0);
}

std::unique_ptr<Gyra::TBasisRayGenerator> TRudariridJobProcessPhotopia::_pCreateGenerator(bool bAppend, const std::string& dest) {
  const TPhotopiaParam& p = Job.rGetPhotopiaParam();
  return std::make_unique<Gyra::TRayPhotopiaGenerator2>(QV_COMMON_ARGS(p), p.iGetAmplitudeMode() != 0,
                                                        p.sGetTitle().c_str());
}

std::unique_ptr<Gyra::TBasisRayGenerator> TRudariridJobProcessZemax::_pCreateGenerator(bool bAppend, const std::string& dest) {
  const TZemaxParam& p = Job.rGetZemaxParam();
  const TSpectrum sp(p);
  return std::make_unique<Gyra::TRayZemaxGenerator2>(ProjectType == ptMergeProject, QV_COMMON_ARGS(p), p.iGetUnit(),
                                                     p.iGetAmplitudeMode() != 0, p.sGetTitle().c_str(), sp.mode,
                                                     sp.defaultWavelength, sp.size, sp.wavelengths, sp.values);
}

std::unique_ptr<Gyra::TBasisRayGenerator> TRudariridJobProcessTM25::_pCreateGenerator(bool bAppend, const std::string& dest) {
  const TTM25Param& p = Job.rGetTM25Param();
  const TSpectrum sp(p);
  return std::make_unique<Gyra::TRayTM25Generator2>(QV_COMMON_ARGS(p), p.iGetAmplitudeMode() != 0, sp.mode,
                                                    sp.defaultWavelength, sp.size, sp.wavelengths, sp.values);
}

std::unique_ptr<Gyra::TBasisRayGenerator> TRudariridJobProcessLightTools::_pCreateGenerator(bool bAppend, const std::string& dest) {
  const TLightToolsParam& p = Job.rGetLightToolsParam();
  const TSpectrum sp(p);
  return std::make_unique<Gyra::TRayLightToolsBinaryGenerator2>(QV_COMMON_ARGS(p), p.iGetUnit(),
                                                                p.iGetAmplitudeMode() != 0, sp.mode, sp.size,
                                                                sp.wavelengths, sp.values);
}

#undef QV_COMMON_ARGS

bool bHasJobThread(int format) {
  switch (format) {
    case 1: case 2: case 16: case 128: case 256: case 512: case 1024: case 2048: case 4096: case 8192: return true;
    default: return false;
  }
}

std::unique_ptr<TRudariridJobThread> pCreateJobThread(const TRudariridJobParam& job, TProjectType type,
                                                      const TMergeParam& merge) {
  switch (job.rGetJobEntry().iGetFormat()) {
    case 1: return std::make_unique<TRudariridJobProcessQVL>(job, type, merge);
    case 2: return std::make_unique<TRudariridJobProcessAsap>(job, type, merge);
    case 16: return std::make_unique<TRudariridJobProcessLucidShape>(job, type, merge);
    case 128: return std::make_unique<TRudariridJobProcessTracePro>(job, type, merge);
    case 256: return std::make_unique<TRudariridJobProcessSpeos>(job, type, merge);
    case 512: return std::make_unique<TRudariridJobProcessSimulux>(job, type, merge);
    case 1024: return std::make_unique<TRudariridJobProcessPhotopia>(job, type, merge);
    case 2048: return std::make_unique<TRudariridJobProcessZemax>(job, type, merge);
    case 4096: return std::make_unique<TRudariridJobProcessTM25>(job, type, merge);
    case 8192: return std::make_unique<TRudariridJobProcessLightTools>(job, type, merge);
    default: return nullptr;
  }
}
