// Fuzz entry of the EULUMDAT, IES and TIFF readers of the utility library. The first
// input byte chooses the reader (0 EULUMDAT, 1 IES, 2 TIFF, by its value modulo 3); the
// rest is the file. Every failure must be an error result, never a crash.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "LidFormats.h"
#include "qvexception.h"
#include "qvutils_imgproc.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const std::string_view file(reinterpret_cast<const char*>(data + 1), size - 1);
  switch (data[0] % 3) {
    case 0:
    case 1:
      try {
        Gyra::TLvkData lid;
        if (data[0] % 3 == 0) qvutils::lidformat::vReadLdt(file, lid, "fuzz.ldt");
        else qvutils::lidformat::vReadIes(file, lid, "fuzz.ies");
      } catch (const qv::Error&) {
        qv::deleteError();
      }
      break;
    default: {
      QVIMAGEHANDLE h = nullptr;
      ulImage_CreateHandle(2, &h);
      qvutils::ulReadTiffMemory(h, data + 1, size - 1, "fuzz.tix");
      ulImage_DeleteHandle(&h);
      break;
    }
  }
  return 0;
}
