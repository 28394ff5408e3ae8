// The files of one run of the plane projection put in place together: the image and the list
// of values replace the earlier ones at their destinations together or not at all.
#pragma once

#include <string>
#include <vector>

#include "qvexception.h"

// A write of an output file that failed (0x3600000), naming path with the reason of the system
// error err, in English or German as the host gave the filter its language.
qv::Error errWriting(bool english, const char* source, int line, const std::string& path, int err);

class TOutputFiles {
 public:
  explicit TOutputFiles(bool english) : _bEnglish(english) {}
  virtual ~TOutputFiles();
  TOutputFiles(const TOutputFiles&) = delete;
  TOutputFiles& operator=(const TOutputFiles&) = delete;

  // temp (a scratch file of this run) is to replace destination, written through its links;
  // failure is the run's result when it cannot. Once every file has its place the temps are
  // cleared; a temp left is the caller's to discard.
  void vAdd(std::string& temp, const std::string& destination, int failure);
  // Puts every file in place. What each destination holds is kept beside it first, as a copy
  // that this process holds (another program's sweep of scratch files leaves it alone), until
  // every new file has its place; when one cannot take its place, the destinations replaced
  // before it get their earlier content back, and a new file whose destination held none goes
  // back to its temp. Returns 0, or the failure of the file that could not take its place
  // (or be kept) with the error pending, naming it and the reason.
  int iCommit();

 protected:
  // Every earlier file is kept and nothing is replaced yet.
  virtual void _vKept() {}

 private:
  struct TStep {
    std::string* temp;
    std::string destination;
    int failure;
    std::string target;  // the file the destination stands for
    std::string kept;    // the copy of what it held, "" when it held no file
    bool placed = false;
  };
  // Puts back what the steps before step replaced; the text of what could not go back.
  std::string _sPutBack(size_t step);
  void _vDropKept();

  bool _bEnglish;
  std::vector<TStep> _steps;
};
