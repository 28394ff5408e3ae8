// Fuzz entry of the EULUMDAT, IES and TIFF readers of the utility library. The first
// input byte chooses the reader (0 EULUMDAT, 1 IES, 2 TIFF, by its value modulo 3); the
// rest is the file. A LID read is written in both formats and each is read again. Every
// failure must be an error result, never a crash.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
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
        namespace lf = qvutils::lidformat;
        Gyra::TLvkData lid;
        lf::TLidHeader header;
        if (data[0] % 3 == 0) lf::vReadLdt(file, lid, "fuzz.ldt", &header);
        else lf::vReadIes(file, lid, "fuzz.ies", &header);
        // A file written from a LID read must read again; a LID the formats cannot hold
        // is refused by the writer.
        for (bool ldt : {true, false}) {
          std::string text;
          try {
            text = ldt ? lf::sWriteLdt(lid, header) : lf::sWriteIes(lid, header);
          } catch (const qv::Error&) {
            qv::deleteError();
            continue;
          }
          Gyra::TLvkData back;
          try {
            if (ldt) lf::vReadLdt(text, back, "back.ldt");
            else lf::vReadIes(text, back, "back.ies");
          } catch (const qv::Error&) {
            std::abort();
          }
        }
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
