// Raster images of image items: the formats the view knows, decoding item bytes into a
// picture and encoding a picture for saving. No widgets.
//
// Item bytes come from containers that travel between people, so decoding trusts nothing:
// the size a picture claims is checked against the bytes before anything is allocated, and
// only decoders that are safe on hostile input are used (the window system's for BMP, GIF,
// ICO and JPEG, libpng's for PNG, libtiff's for TIFF, our own bounded ones for PCX, PSD, TGA
// and SGI).
// RAW camera pictures are decoded in a child process under limits (RawPictures.h): their
// decoder is not safe on such input. FreeImage only encodes pictures this program made.
#pragma once

#include <QImage>
#include <cstddef>
#include <string>

namespace qvr {

struct TImageFormat {
  const char* ext;          // ".bmp"
  const char* description;  // "Bitmap (*.bmp)"
  int fif;                  // FreeImage format code
};
// The eleven formats in the view's order.
const TImageFormat* pGetImageFormats(size_t* count);
// -1 when the extension (compared without case) is not one of them.
int iFormatOfExtension(const std::string& ext);
// The table's extension of a format, "" when none.
std::string sExtensionOfFormat(int fif);

// Largest picture accepted from untrusted bytes (pixels), and the most pixels one byte of
// an item may stand for (above the best compression any of the formats reaches): a few
// bytes never make a large picture.
constexpr long long kMaxImagePixels = 1LL << 27;
constexpr long long kMaxPixelsPerByte = 4096;

// The table's format the content of the bytes shows (the content decides, not a name), -1
// for any other.
int iDetectFormat(const void* data, size_t size);
// Whether a file added under this extension is a camera RAW picture for the image view: its
// content is one (as iDetectFormat tells), or it is named as one (".cr2", ".nef", ".dng", ...)
// and its content is a picture the view shows (the TIFF-based RAW formats without a mark of
// their own show their first picture).
bool bIsCameraRawFile(const std::string& ext, const void* data, size_t size);

// Decodes bytes of one of those formats into a picture of 32-bit pixels (ARGB32) and gives
// the format. Raises 0x5100000 "Wrong image format" for anything else, damaged data or a size
// the bytes cannot hold (with the decoder's reason in brackets where it gives one), and
// 0x5100000 with its size and the limit for a picture of more than kMaxImagePixels.
QImage imgDecode(const void* data, size_t size, int* fif);
// The picture encoded in a format; raises 0x5100000 for an empty picture and 0x3600000
// "Error writing file" when the format cannot be written.
std::string sEncode(const QImage& image, int fif);

}  // namespace qvr
