// A command-line tool's entry run as its main runs it, with what it printed kept: the tools
// over the device libraries take their arguments (without the program name) and two
// streams, and return the exit code.
#pragma once

#include <sstream>
#include <string>
#include <vector>

namespace qvtest {

struct TToolRun {
  int code = -1;
  std::string out, err;
};

// entry: int(int argc, const char* const* argv, std::ostream& out, std::ostream& err).
template <class Entry>
TToolRun runTool(Entry entry, const std::vector<std::string>& args) {
  std::vector<const char*> argv;
  for (const std::string& a : args) argv.push_back(a.c_str());
  std::ostringstream out, err;
  TToolRun run;
  run.code = entry(int(argv.size()), argv.data(), out, err);
  run.out = out.str();
  run.err = err.str();
  return run;
}

}  // namespace qvtest
