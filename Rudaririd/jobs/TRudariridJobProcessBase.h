// Job threads that convert a job's source container into a ray file of one optical-design
// format: the shared image loop, progress, shuffling and result protocol, and one small
// subclass per format that builds the format's generator and ray-file objects.
//
// A job that is terminated commits nothing: the generator discards its output (an older
// destination keeps its bytes, an appended one goes back to what it held) and no shuffle
// runs. A finished job commits its file. A new file that is shuffled is written beside the
// destination first (under the protocols' temporary name) and shuffled into it, so the
// destination changes only once; an appended file is shuffled in place, and a stop during
// that shuffle leaves the job undone (its file unshuffled, for the run to drop). A stop and
// a pause reach every step of the shuffle, its writing and its completion included.
#pragma once

#include <atomic>
#include <exception>
#include <memory>
#include <string>

#include "RandomRayFile.h"
#include "TBasisRayGenerator.h"
#include "TRayFile.h"
#include "TReportFile.h"
#include "TRudariridJobThread.h"

class TRudariridJobProcessBase : public TRudariridJobThread {
 public:
  TRudariridJobProcessBase(const TRudariridJobParam& job, TProjectType projectType, const TMergeParam& merge);
  ~TRudariridJobProcessBase() override;

  const char* cpGetClassName() const override = 0;
  // Opens the source and sets up the progress; the generator is built when the thread runs.
  void vInit(bool bAppend) override;
  void vWriteResultProtocol(std::string* text) override;

 protected:
  bool ThreadLoop(unsigned long ulLoop) override;
  virtual void _vInitState();
  virtual void _vSetRayTracingParam(Gyra::TBasisRayGenerator& generator);
  virtual std::unique_ptr<Gyra::TBasisRayGenerator> _pCreateGenerator(bool bAppend, const std::string& dest) = 0;
  virtual std::unique_ptr<TRayFile> _pCreateRayFile(const std::string& path) const = 0;
  // Which lines the format writes into the report (level 1).
  virtual bool _bReportsEnd() const { return true; }

  std::unique_ptr<Gyra::TBasisRayGenerator> pGenerator;  // built on the job thread
  bool bAppendToDest = false;
  TRandomRayFile Shuffler;
  TReportFile Report;

 private:
  // Both return whether the rays reached their file (false when a terminate discarded them).
  bool _bConvert(const std::string& path, const std::string& rejected);
  bool _bShuffle(const std::string& from, const std::string& to);
  // What becomes of the file written beside the destination and its rejected-ray file:
  // shuffled into the destination (the rejected rays move to the destination's name), or
  // dropped (a stop, a failed shuffle: a file at the destination keeps its bytes). Returns the
  // error that kept a file meant to stay from its place (its target write-protected or held
  // since the job began; it is removed), null when every such file took its place.
  enum class TSettle { Shuffled, Dropped };
  std::exception_ptr _epSettleStaged(const std::string& from, const std::string& to, TSettle how);
  // What a failed shuffle means, after why it failed: the target was not written, and a file
  // standing there stays as it was.
  std::string _sShuffleFailed(const std::string& why) const;
  std::string sStagedRejected;  // the rejected rays of a staged file, in a scratch file of their own
  void _vUpdateProgress();
  static void _vShuffleProgress(void* object, void* argument);
  // The shuffle's stop query: holds at a pause, true at a stop or terminate.
  static bool _bShuffleStops(void* object);
  std::atomic<bool> bShuffled{false};  // the rays were shuffled (for the protocol)
};

// The nine formats.
#define QV_JOB_PROCESS_CLASS(Name)                                                          \
  class Name : public TRudariridJobProcessBase {                                            \
   public:                                                                                  \
    using TRudariridJobProcessBase::TRudariridJobProcessBase;                               \
    ~Name() override;                                                                       \
    const char* cpGetClassName() const override { return #Name; }                           \
                                                                                            \
   protected:                                                                               \
    std::unique_ptr<Gyra::TBasisRayGenerator> _pCreateGenerator(bool bAppend, const std::string& dest) override; \
    std::unique_ptr<TRayFile> _pCreateRayFile(const std::string& path) const override;       \
    bool _bReportsEnd() const override;                                                     \
  };

QV_JOB_PROCESS_CLASS(TRudariridJobProcessAsap)
QV_JOB_PROCESS_CLASS(TRudariridJobProcessLucidShape)
QV_JOB_PROCESS_CLASS(TRudariridJobProcessTracePro)
QV_JOB_PROCESS_CLASS(TRudariridJobProcessSpeos)
QV_JOB_PROCESS_CLASS(TRudariridJobProcessSimulux)
QV_JOB_PROCESS_CLASS(TRudariridJobProcessPhotopia)
QV_JOB_PROCESS_CLASS(TRudariridJobProcessZemax)
QV_JOB_PROCESS_CLASS(TRudariridJobProcessTM25)
QV_JOB_PROCESS_CLASS(TRudariridJobProcessLightTools)

#undef QV_JOB_PROCESS_CLASS

// True when a job of this format code has a job thread (ERF and Hella, 4 and 8, have none).
bool bHasJobThread(int format);
// The job thread of a format code (null for the codes without one: 4 and 8); the LID
// thread for code 1.
std::unique_ptr<TRudariridJobThread> pCreateJobThread(const TRudariridJobParam& job, TProjectType projectType,
                                                      const TMergeParam& merge);
