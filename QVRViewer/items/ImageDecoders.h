// The picture decoders of image items that are not the window system's: bounded decoders of
// our own for the simple formats (TGA, PCX, PSD, SGI) and libtiff for TIFF. Each checks
// every size against the bytes before it allocates and reads nothing beyond them; damaged
// or unsupported data raise 0x5100000 "Wrong image format". Pictures come back as ARGB32.
#pragma once

#include <QImage>
#include <cstddef>
#include <cstdint>

namespace qvr::decode {

[[noreturn]] void vWrongFormat(int line);
// A picture of w x h pixels from size bytes: positive, at most kMaxImagePixels and at most
// kMaxPixelsPerByte per byte; otherwise "Wrong image format".
void vCheckSize(long long w, long long h, size_t size, int line);

// A Targa header (which has no signature) of a kind the decoder reads.
bool bLooksLikeTga(const uint8_t* p, size_t n);

QImage imgTga(const uint8_t* p, size_t n);
QImage imgPcx(const uint8_t* p, size_t n);
QImage imgPsd(const uint8_t* p, size_t n);
QImage imgSgi(const uint8_t* p, size_t n);
QImage imgTiff(const uint8_t* p, size_t n);

}  // namespace qvr::decode
