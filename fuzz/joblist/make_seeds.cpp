// Writes the seed job files of the corpus: a job list and a merge project whose jobs read the
// sample container "s.qvr" beside the file (as the fuzz entry provides it).
//   joblist_make_seeds <folder>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "SampleData.h"
#include "TRudariridJobEntry.h"
#include "TRudariridJobFile.h"
#include "TRudariridJobParam.h"

namespace fs = std::filesystem;

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: joblist_make_seeds <folder>\n");
    return 2;
  }
  const fs::path work = fs::temp_directory_path() / "joblist_seeds";
  fs::create_directories(work);
  const std::string source = (work / "s.qvr").string();
  qvsample::writeSampleContainer(source);
  std::vector<TRudariridJobParam> jobs;
  struct Job {
    int format;
    const char* dest;
  };
  for (const Job& j : {Job{2, "a.dis"}, Job{2048, "z.dat"}, Job{1, "lamp.qvl"}, Job{4096, "t.tm25ray"}}) {
    TRudariridJobParam job;
    job.vSetPrjPath((work.string() + "/").c_str());
    TRudariridJobEntry e;
    e.vSetParam(source.c_str(), j.format, "seed");
    job.vSetJobEntry(e);
    job.vSetDestFile((work / j.dest).string().c_str());
    jobs.push_back(job);
  }
  TRudariridJobFile::vSave((work / "list.gcj").string(), jobs, ptJobList);
  jobs.resize(2);
  TRudariridJobFile::vSave((work / "merge.mcj").string(), jobs, ptMergeProject);
  fs::copy_file(work / "list.gcj", fs::path(argv[1]) / "list.gcj", fs::copy_options::overwrite_existing);
  fs::copy_file(work / "merge.mcj", fs::path(argv[1]) / "merge.mcj", fs::copy_options::overwrite_existing);
  fs::remove_all(work);
  return 0;
}
