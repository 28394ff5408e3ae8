// Opens arbitrary bytes as a container with folders and items: every damage must end in a
// coded error, never in a crash or an allocation sized from the input.
#include <cstdint>
#include <string>
#include <vector>

#include "FuzzFolder.h"
#include "TQVRContainer.h"
#include "qvexception.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The element data alone ...
  try {
    qvrayfile::TQVRContainer c;
    c.vParseTree(data, size);
    (void)c.vSerializeTree();
  } catch (const qv::Error&) {
  }
  qv::deleteError();
  // ... and the whole file with its header block and the data it points at.
  const std::string path = fuzzsupport::write("itemstore.qvr", data, size);
  try {
    qvrayfile::TQVRContainer c;
    c.vOpen(path, nullptr);
    uint32_t spectra = 0, samples = 0;
    std::vector<float> w;
    c.vSpectraInfo(spectra, samples, &w);
    if (spectra) (void)c.bSpectrum(0, &w);
  } catch (const qv::Error&) {
  }
  qv::deleteError();
  return 0;
}
