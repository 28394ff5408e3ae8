// Fuzz entry of the spectrum loaders of the spectrum import and of the ray parameters: the
// first input byte picks the file's ending (".qsd", ".spectrum", ".isd", ".txt", ".qvl",
// ".qvr", by its value modulo 6) and whether the ray parameters are told quietly; the rest
// is the file. The import reads it as the LID program's "import spectrum" does; the ray
// parameters check it and load it as the ray generator does (a ".qvl" by its "Spectral"
// sections, a ".qvr" through the container library, the others through the
// spectrometer-file library). A spectrum that is loaded must hold one value per
// wavelength. Anything but a clean result or an error is a finding.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "FuzzFolder.h"
#include "QVSpecFileAPI.h"
#include "QVSpecFileLibrary.h"
#include "TGenerateRaysParam.h"
#include "TGyra530Config.h"
#include "TSpectrumImport.h"
#include "qvexception.h"

namespace {

// Nobody to tell: messages are dropped, the overwrite question is refused.
class TQuietUi : public TSpectrumImportUi {
 public:
  void vError(const std::string&) override {}
  bool bConfirmOverwrite(const std::string&) override { return false; }
  void vWaitCursor(bool) override {}
};

const char* const kNames[] = {"in.qsd", "in.spectrum", "in.isd", "in.txt", "in.qvl", "in.qvr"};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzsupport::write("config.ini", nullptr, 0);
  getGyraGlobalConfig().Init((fuzzsupport::folder() / "config.ini").string());
  qvspec::vSetLibraryFolder(QVSPECFILE_LIBRARY_DIR);
  // The readers load and free the spectrometer-file library for every file. libFuzzer reads
  // the coverage counters of every library it has seen, so the library stays loaded: held
  // here, it is never unloaded.
  std::string why;
  if (!qvspec::pvLoadLibrary(qvspec::kLibraryName, &why)) std::abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string file = fuzzsupport::write(kNames[data[0] % 6], data + 1, size - 1);
  const bool quiet = (data[0] / 6) % 2 == 0;

  TQuietUi ui;
  TSpectrumImport import(ui);
  try {
    std::vector<double> wavelengths, values;
    TColorMeasures measures;
    bool integral = false;
    if (import.bReadSpectrumFile(file, wavelengths, values, measures, integral) &&
        (wavelengths.empty() || wavelengths.size() != values.size()))
      __builtin_trap();
  } catch (const qv::Error&) {
  }
  qv::deleteError();

  TGenerateRaysParam rays;
  try {
    (void)rays.bCheckSpectrum(file.c_str(), quiet);
  } catch (const qv::Error&) {
  }
  qv::deleteError();
  try {
    if (rays.bLoadSpectrum(file.c_str(), quiet) &&
        (rays.rvdGetSpecWavelength().empty() ||
         rays.rvdGetSpecWavelength().size() != rays.rvdGetSpecRadiantFlux().size() ||
         rays.rsGetSpecFileName() != file))
      __builtin_trap();
  } catch (const qv::Error&) {
  }
  qv::deleteError();
  return 0;
}
