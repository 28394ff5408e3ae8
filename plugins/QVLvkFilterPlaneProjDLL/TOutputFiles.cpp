#include "TOutputFiles.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "AtomicFile.h"

namespace {

// A system error number in the language the host gave the filter.
std::string reason(bool english, int err) {
  switch (err) {
    case ENOSPC:
    case EDQUOT: return english ? "the disk is full" : "der Datenträger ist voll";
    case EFBIG: return english ? "the file is larger than allowed" : "die Datei ist größer als erlaubt";
    case EACCES:
    case EPERM: return english ? "access denied" : "Zugriff verweigert";
    case EROFS: return english ? "the disk is write-protected" : "der Datenträger ist schreibgeschützt";
    case EISDIR: return english ? "a folder of that name exists" : "unter diesem Namen besteht ein Ordner";
    case ENOENT: return english ? "it is not there" : "sie ist nicht vorhanden";
    case 0: return english ? "the cause is unknown" : "die Ursache ist unbekannt";
    default: return qv::sSystemErrorText(err);
  }
}

}  // namespace

qv::Error errWriting(bool english, const char* source, int line, const std::string& path, int err) {
  return qv::error(0x3600000, source, line,
                   english ? "Error writing file '%s': %s" : "Fehler beim Schreiben der Datei '%s': %s", path.c_str(),
                   reason(english, err).c_str());
}

TOutputFiles::~TOutputFiles() { _vDropKept(); }

void TOutputFiles::vAdd(std::string& temp, const std::string& destination, int failure) {
  _steps.push_back({&temp, destination, failure, {}, {}, false});
}

void TOutputFiles::_vDropKept() {
  for (TStep& step : _steps)
    if (!step.kept.empty()) {
      ::unlink(step.kept.c_str());
      qv::vReleaseScratchFile(step.kept);
      step.kept.clear();
    }
}

std::string TOutputFiles::_sPutBack(size_t failed) {
  std::string lost;
  for (size_t i = failed; i-- > 0;) {
    TStep& step = _steps[i];
    if (!step.placed) continue;
    if (step.kept.empty()) {
      // This run's file goes back to its temp, to be discarded with it.
      if (std::rename(step.target.c_str(), step.temp->c_str()) != 0) ::unlink(step.target.c_str());
      continue;
    }
    if (std::rename(step.kept.c_str(), step.target.c_str()) == 0) {
      qv::vReleaseScratchFile(step.kept);
      step.kept.clear();
      continue;
    }
    // Said, and the copy stays where it is, held while the program runs: the earlier file is
    // not lost.
    const int err = errno;
    lost += qv::format(_bEnglish ? "\nThe earlier file '%s' cannot be put back (%s); it lies at '%s'."
                                 : "\nDie frühere Datei '%s' kann nicht zurückgelegt werden (%s); sie liegt unter '%s'.",
                       step.destination.c_str(), reason(_bEnglish, err).c_str(), step.kept.c_str());
    step.kept.clear();
  }
  return lost;
}

int TOutputFiles::iCommit() {
  for (TStep& step : _steps) {
    try {
      step.target = qv::sResolveSaveTarget(step.destination);
      struct stat st{};
      // A folder in the way keeps nothing: its rename fails below, and nothing was replaced.
      if (::lstat(step.target.c_str(), &st) == 0 && S_ISREG(st.st_mode)) step.kept = qv::sKeepScratchCopy(step.target);
    } catch (const qv::Error&) {
      _vDropKept();
      return step.failure;  // the error stays pending, naming the file and the reason
    }
  }
  _vKept();
  for (size_t i = 0; i < _steps.size(); ++i) {
    TStep& step = _steps[i];
    if (std::rename(step.temp->c_str(), step.target.c_str()) == 0) {
      step.placed = true;
      continue;
    }
    const int err = errno;
    const std::string lost = _sPutBack(i);
    _vDropKept();
    const qv::Error e = errWriting(_bEnglish, __FILE__, __LINE__, step.destination, err);
    if (!lost.empty()) (void)qv::error(e.code(), __FILE__, __LINE__, "%s%s", e.text().c_str(), lost.c_str());
    return step.failure;
  }
  _vDropKept();
  for (TStep& step : _steps) {
    qv::vReleaseScratchFile(*step.temp);
    step.temp->clear();
  }
  return 0;
}
