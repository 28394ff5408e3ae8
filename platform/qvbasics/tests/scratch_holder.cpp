// A program of the scratch-file tests that another process runs in a PID namespace of its
// own (as a sandboxed or containerised program sharing the folder would): there its process
// id and start mean nothing to the programs outside, and theirs nothing to it.
//   scratch_holder hold <folder>: begins a save of "held.ini" in folder, prints the scratch
//     file's path and a line end, and keeps it until its standard input ends.
//   scratch_holder save <folder>: saves "saved.ini" in folder (sweeping the folder first).
//   scratch_holder sweep <folder>: removes the folder's dead scratch files; the exit code is
//     how many went.
#include <unistd.h>

#include <cstdio>
#include <string>

#include "AtomicFile.h"
#include "qvexception.h"

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  const std::string mode = argv[1], folder = argv[2];
  try {
    if (mode == "hold") {
      qv::TAtomicFile file(folder + "/held.ini");
      std::printf("%s\n", file.tempPath().c_str());
      std::fflush(stdout);
      char c;
      while (::read(0, &c, 1) > 0) {
      }
      return 0;
    }
    if (mode == "sweep") return qv::iRemoveDeadScratchFiles(folder);
    if (mode == "save") {
      qv::writeFileAtomically(folder + "/saved.ini", "saved");
      return 0;
    }
  } catch (const qv::Error& e) {
    std::fprintf(stderr, "%s\n", e.text().c_str());
    return 1;
  }
  return 2;
}
