// What a command saw at the names of the files it will write, when it checked them before
// its work (and asked the user about replacing those that were there), and the one rule
// every write then passes: a write onto such a name replaces only what was seen there.
//
// A batch run's checks look at every file the run writes; a job's files take their names
// (a rename over the name) long after, while another program may have made a file there or
// put another one in place. That file is someone else's and stays.
#pragma once

#include <sys/stat.h>

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace qv {

// The command that looked at a name, as its refusal tells the user when it was: a batch run
// at its checks before the run, a single conversion and a tool when the user chose their
// target (and agreed to replace what stood there).
enum class ESeenBy { kRun, kConversion, kTool };

// One name as a check saw it: nothing there, or a file, known by its identity (device and
// inode, links followed, as a save reaches it). The file seen is kept open (a path
// descriptor, which neither reads nor blocks), so the file system gives its identity to no
// other file meanwhile, even when another program deletes it; where no descriptor can be had
// (beyond the first 256 files the process keeps so) it is known by device and inode alone.
// Copies share the descriptor.
class TSeenFile {
 public:
  TSeenFile() = default;
  // Looks at path now, for the command by.
  explicit TSeenFile(const std::string& path, ESeenBy by = ESeenBy::kRun);

  const std::string& sPath() const { return _path; }
  bool bExisted() const { return _existed; }
  // The file as it was seen (valid when bExisted).
  const struct stat& rSeen() const { return _seen; }
  // Whether a write onto the name replaces nothing but what was seen: nothing stands there
  // now, or the very file seen (whatever another program wrote into it: the user agreed to
  // replace that file).
  bool bMayReplace() const;
  // Whether the name leads to the very file seen, with the size, modification and change
  // time it had: nobody wrote into it, replaced or touched it since.
  bool bUnchanged() const;
  // Raises 0x3500000 naming the file (as `named` spells it, else as it was seen) when a write
  // onto the name would replace something that was not seen there (bMayReplace): a file
  // another program made after the command looked (the checks before the run, the choice of
  // the conversion's or the tool's target), or another file it put in place of the one seen.
  void vRefuseUnseen(const std::string& named = {}) const;

 private:
  std::string _path;
  ESeenBy _by = ESeenBy::kRun;
  bool _existed = false;
  struct stat _seen{};
  std::shared_ptr<const int> _kept;  // the descriptor of the file seen
};

// For the guard's scope, on the calling thread: a write onto one of these names (the check
// every write passes before it begins and again right before its rename,
// vCheckWriteTarget) is refused unless it replaces only what was seen there
// (TSeenFile::vRefuseUnseen). Names are compared by sSeenNameKey. Guards nest; each one's
// files count.
class TSeenFilesGuard {
 public:
  explicit TSeenFilesGuard(std::vector<TSeenFile> files);
  ~TSeenFilesGuard();
  TSeenFilesGuard(const TSeenFilesGuard&) = delete;
  TSeenFilesGuard& operator=(const TSeenFilesGuard&) = delete;

 private:
  std::unordered_map<std::string, TSeenFile> _files;  // by the name as compared
};

// A name as seen files are told apart: made absolute and lexically normal ("a/./b" is
// "a/b"); links are not followed (a name seen is the name written).
std::string sSeenNameKey(const std::string& path);
// The seen file of the calling thread's guards at target's name, or null.
const TSeenFile* pSeenFileAt(const std::string& target);
// Raises as TSeenFile::vRefuseUnseen when a guard of the calling thread knows target's name.
void vCheckSeenTarget(const std::string& target);

}  // namespace qv
