// The picture decoders of image items that are not the window system's: bounded decoders of
// our own for the simple formats (TGA, PCX, PSD, SGI), libpng for PNG and libtiff for TIFF.
// Each checks every size against the bytes before it allocates and reads nothing beyond them;
// damaged or unsupported data raise 0x5100000 "Wrong image format", with the decoder's own
// reason where it gives one ("Wrong image format (PNG: \"IDAT: CRC error\")"); the libraries write
// nothing to the error output. Pictures come back as ARGB32.
#pragma once

#include <QImage>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

namespace qvr::decode {

[[noreturn]] void vWrongFormat(int line);
// The same with the decoder's reason ("PNG: \"IDAT: CRC error\""); without one as above.
[[noreturn]] void vWrongFormat(int line, const std::string& why);
// A picture of w x h pixels from size bytes: positive and at most kMaxPixelsPerByte per byte,
// otherwise "Wrong image format"; at most kMaxImagePixels, otherwise 0x5100000 naming its
// size and the limit.
void vCheckSize(long long w, long long h, size_t size, int line);

// A decoding whose picture is no longer wanted (the user chose another item) stops early:
// the thread that decodes names the flag it is told by for the scope's lifetime, and the
// decoders look at it between rows (and the RAW decoding while it waits for its program).
class TDropScope {
 public:
  explicit TDropScope(const std::atomic<bool>* dropped);
  ~TDropScope();
  TDropScope(const TDropScope&) = delete;
  TDropScope& operator=(const TDropScope&) = delete;

 private:
  const std::atomic<bool>* _pPrevious;
};
bool bDropped();
// Raises 0x5100000 "Decoding dropped" once the flag is set.
void vCheckDropped(int line);

// A Targa header (which has no signature) of a kind the decoder reads.
bool bLooksLikeTga(const uint8_t* p, size_t n);

QImage imgTga(const uint8_t* p, size_t n);
QImage imgPcx(const uint8_t* p, size_t n);
QImage imgPsd(const uint8_t* p, size_t n);
QImage imgSgi(const uint8_t* p, size_t n);
QImage imgTiff(const uint8_t* p, size_t n);
QImage imgPng(const uint8_t* p, size_t n);

}  // namespace qvr::decode
