// Fuzz entry for every ray-file reader: the first input byte chooses the format, the rest
// is the file. Each reader opens it, reads all rays in the ways its callers do, restarts,
// skips, and appends one ray; any outcome but a qv::Error or a clean read is a finding.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "AsapFile.h"
#include "FuzzFolder.h"
#include "LightToolsFile.h"
#include "LucidShapeFile.h"
#include "PhotopiaFile.h"
#include "SimuluxFile.h"
#include "SpeosFile.h"
#include "TM25File.h"
#include "TRayFile.h"
#include "TraceProFile.h"
#include "ZemaxFile.h"
#include "qvexception.h"

namespace {

using Maker = std::unique_ptr<TRayFile> (*)(const char*);

template <class T>
std::unique_ptr<TRayFile> make(const char* path) {
  return std::make_unique<T>(path);
}

// Append new readers at the end: the seeds name their format by its index here.
const Maker kReaders[] = {
    make<TAsapFile>,      // 0
    make<TZemaxFile>,     // 1
    make<TTraceProFile>,  // 2
    make<TPhotopiaFile>,  // 3
    make<TSimuluxFile>,   // 4
    make<TLucidShapeFile>,        // 5
    make<TSpeosFile>,             // 6
    make<TTM25File>,              // 7
    make<TLightToolsBinaryFile>,  // 8
};
constexpr size_t kReaderCount = sizeof kReaders / sizeof kReaders[0];

void writeFile(const std::string& path, const uint8_t* data, size_t size) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) std::abort();
  if (size > 0 && std::fwrite(data, 1, size, f) != size) std::abort();
  std::fclose(f);
}

void readAll(TRayFile& file) {
  file.ucStartRead();
  std::vector<TRayFile::TRayWavelength> rays(256);
  int read = 0;
  size_t total = 0;
  do {
    file.vReadRays(rays.data(), static_cast<int>(rays.size()), read);
    total += static_cast<size_t>(read);
  } while (read == static_cast<int>(rays.size()) && total < 100000);
  file.vRestartRead();
  const int size = file.iGetRaySize();
  std::vector<uint8_t> block(static_cast<size_t>(size) * 64);
  file.vReadRawRays(block.data(), size, 64, read);
  file.vRestartRead();
  file.iReadRawRay(block.data(), size, 3);
  (void)file.vsPrintfInfo();
  file.vStopRead();
}

void appendOne(TRayFile& file) {
  file.vStartWrite(true, TRayFile::SPECMODE_NO);
  file.vStartRays();
  file.vWriteRay(TRay{1, 2, 3, 0, 0, 1, 1});
  file.vStopWrite(1, 1.0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const Maker maker = kReaders[data[0] % kReaderCount];
  const std::string in = (fuzzsupport::folder() / "in").string();
  writeFile(in, data + 1, size - 1);
  auto file = maker(in.c_str());
  try {
    readAll(*file);
  } catch (const qv::Error&) {
  }
  try {
    appendOne(*file);
  } catch (const qv::Error&) {
  }
  if (data[0] % kReaderCount == 0) {
    writeFile(in, data + 1, size - 1);
    const std::string out = (fuzzsupport::folder() / "out.txt").string();
    try {
      static_cast<TAsapFile&>(*file).iExportAscii(in.c_str(), out.c_str(), true);
    } catch (const qv::Error&) {
    }
  }
  qv::deleteError();
  return 0;
}
