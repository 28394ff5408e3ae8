// Fuzz entry of the EULUMDAT, IES and TIFF readers of the utility library. The first
// input byte chooses the reader by its value modulo 5; the rest is the file.
//   0, 1: EULUMDAT when the first byte is a multiple of 3, else IES, read from memory; a LID
//     read is written in both formats and each is read again.
//   2 TIFF, read from memory.
//   3 a LID file read by path as the viewer opens one: the second byte picks ".ldt",
//     ".ies" or ".qvl"; a LID read is asked for its grid and values and written back.
//   4 the faulty-pixel list of the camera correction (lines "line;column"); the pixels
//     read are corrected in a small picture.
// Every failure must be an error result, never a crash.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzFolder.h"
#include "LidFormats.h"
#include "qvexception.h"
#include "qvutils_camtools.h"
#include "qvutils_files.h"
#include "qvutils_image.h"
#include "qvutils_imgproc.h"
#include "qvutils_text.h"
#include "qvutils_ini.h"

namespace {

void lidByPath(const uint8_t* data, size_t size) {
  if (size < 1) return;
  static const char* const kNames[] = {"lid.ldt", "lid.ies", "lid.qvl"};
  const std::string path = fuzzsupport::write(kNames[data[0] % 3], data + 1, size - 1);
  QVLIDHANDLE h = nullptr;
  if (ulLid_CreateHandle(&h) != 0) std::abort();
  if (ulLid_ReadFile(h, path.c_str(), 0) == 0) {
    uint32_t planes = 0, angles = 0;
    float step = 0;
    ulLid_GetParamUL(h, 28, &planes, 0, 0);
    ulLid_GetParamUL(h, 50, &angles, 0, 0);
    ulLid_GetParamF(h, 29, &step, 0, 0);
    ulLid_GetParamF(h, 56, &step, 0, 0);
    if (planes < (1u << 16) && angles < (1u << 16)) {
      std::vector<float> c(planes), g(angles);
      ulLid_GetCAngles(h, c.data(), planes);
      ulLid_GetGAngles(h, g.data(), angles);
    }
    float v = 0;
    ulLid_GetLidValue(h, 0, 0, &v);
    ulLid_GetLidValue(h, planes ? planes - 1 : 0, angles ? angles - 1 : 0, &v);
    ulLid_GetLidValue2(h, 95.5f, 42.25f, &v);
    // What was read is written in the format it came in and read again.
    // A ".qvl" is written into the file there is: each input starts without one. A grid as
    // large as the readers allow takes gigabytes as text, which says nothing about them.
    if (static_cast<uint64_t>(planes) * (angles + 1) <= 100000) {
      const std::string back = (fuzzsupport::folder() / ("back" + path.substr(path.size() - 4))).string();
      std::error_code ec;
      std::filesystem::remove(back, ec);
      if (ulLid_WriteFile(h, back.c_str(), 0) == 0 && ulLid_ReadFile(h, back.c_str(), 0) != 0) std::abort();
    }
  }
  ulLid_DeleteHandle(&h);
  vError_Delete();
}

void faultyPixels(const uint8_t* data, size_t size) {
  const std::string path = fuzzsupport::write("faulty.csv", data, size);
  QVFAULTYHANDLE h = nullptr;
  if (ulFaultyCorrection_CreateHandleW(qvutils::toUtf16(path).c_str(), &h) == 0) {
    uint32_t n = 0;
    ulFaultyCorrection_GetNumber(h, &n);
    QVIMAGEHANDLE image = nullptr;
    ulImage_CreateHandle(1, &image);
    ulImage_Alloc1(image, 6, 7, -1, 2);
    for (uint32_t algorithm = 0; algorithm < 3; ++algorithm)
      ulFaultyCorrection_CorrectIT(h, algorithm, 1.0, 0, 0, image, 0);
    ulImage_DeleteHandle(&image);
    ulFaultyCorrection_DeleteHandle(&h);
  }
  vError_Delete();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const std::string_view file(reinterpret_cast<const char*>(data + 1), size - 1);
  switch (data[0] % 5) {
    case 3:
      lidByPath(data + 1, size - 1);
      break;
    case 4:
      faultyPixels(data + 1, size - 1);
      break;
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
