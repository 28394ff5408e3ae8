// Moves the LID part of a container header between a container and a ".qvl" file:
// ulSplit writes the whole header as a ".qvl" file; ulMerge writes a copy of a
// container whose "Lvk" and offset-correction sections come from a ".qvl" file.
#pragma once

#include <cstdint>

namespace qv {
class TFileInUse;
}

class TSplitMergeQVLQVR {
 public:
  TSplitMergeQVLQVR() = default;
  ~TSplitMergeQVLQVR() = default;

  // Writes the container's header text as the LID file (replacing it); 0.
  uint32_t ulSplit(const char* containerPath, const char* lidPath);
  // Writes destination as a copy of source with "Lvk" and "OffsetCorrection"
  // sections from the LID file; 0. The destination is replaced only once the copy is
  // complete. Raises 0xE5137171 when source and destination are one file (by any name),
  // 0xE3037173 when the copy cannot be made, each naming the file and the reason.
  uint32_t ulMerge(const char* lidPath, const char* sourcePath, const char* destPath);
  // The same from the very file source holds (a window's open container), wherever its name
  // leads now; a copy that would replace it is refused when another program changed it since
  // source's read.
  uint32_t ulMerge(const char* lidPath, const qv::TFileInUse& source, const char* destPath);

 private:
  // source: the hold to read through (null: the file sourcePath leads to).
  uint32_t _ulMerge(const char* lidPath, const char* sourcePath, const qv::TFileInUse* source, const char* destPath);
};
