// Writes the seed pictures of the fuzz corpus: a small picture in every format of the
// image items that FreeImage can write.
//   imageitem_make_seeds <folder>
#include <FreeImage.h>

#include <cstdio>
#include <string>

#include "ImageItemCodec.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: imageitem_make_seeds <folder>\n");
    return 2;
  }
  FIBITMAP* b = FreeImage_Allocate(16, 8, 24);
  for (int y = 0; y < 8; ++y) {
    BYTE* line = FreeImage_GetScanLine(b, y);
    for (int x = 0; x < 16; ++x) {
      line[x * 3 + FI_RGBA_RED] = BYTE(x * 16);
      line[x * 3 + FI_RGBA_GREEN] = BYTE(y * 32);
      line[x * 3 + FI_RGBA_BLUE] = 128;
    }
  }
  FIBITMAP* palette = FreeImage_ColorQuantize(b, FIQ_WUQUANT);
  // Icons are square.
  FIBITMAP* square = FreeImage_Rescale(b, 16, 16, FILTER_BOX);
  size_t count = 0;
  const qvr::TImageFormat* formats = qvr::pGetImageFormats(&count);
  for (size_t i = 0; i < count; ++i) {
    const auto fif = FREE_IMAGE_FORMAT(formats[i].fif);
    if (!FreeImage_FIFSupportsWriting(fif)) continue;
    const std::string path = std::string(argv[1]) + "/seed" + formats[i].ext;
    if (!FreeImage_Save(fif, fif == FIF_GIF ? palette : fif == FIF_ICO ? square : b, path.c_str(), 0)) std::fprintf(stderr, "%s not written\n", formats[i].ext);
  }
  FreeImage_Unload(square);
  FreeImage_Unload(palette);
  FreeImage_Unload(b);
  return 0;
}
