// Rays that are shuffled once written go first to scratch files beside the files they are
// meant for: the conversion writes its rays (and the rays the tracer rejects) there, the
// shuffle reads them and writes the target, and only then does each file take its place.
// A cancel or failure removes the scratch files, known by identity, and every earlier file
// keeps its bytes. The conversion dialogs and the batch's job threads share this.
#pragma once

#include <exception>
#include <string>

namespace Gyra {

// Makes the scratch file (".$$$") that rays meant for target are written to first: beside
// the file a save of target replaces (the file its links lead to). Raises 0x3500000 naming
// target when it cannot be made.
std::string sStageRays(const std::string& target);

// What becomes of a staged file.
enum class EStagedEnd {
  Drop,     // removed
  Replace,  // renamed over target
  IfFree,   // renamed to target only where no file stands at its name, else removed
};

// Settles the staged file made by sStageRays for target: it takes target's place (the file
// target's links lead to) only where a save may replace that (not write-protected, not in
// use, no FIFO or device) and only while this process still holds it; otherwise it goes, and
// so does a file that did not take its place because another stands there (IfFree). The
// last check and the rename are one step under the folder's lock (qv::TFolderLock), as in
// every save. A file another program put at the staged name is never removed. Returns the error that kept a
// file meant to stay from its place (it is removed then), null otherwise; `placed` says whether
// the staged file took target's place.
std::exception_ptr epSettleStagedRays(const std::string& staged, const std::string& target, EStagedEnd end,
                                      bool* placed = nullptr);

}  // namespace Gyra
