/*
 * Turns the bytes of a picture held in memory into a 32-bit ARGB QImage, or throws qv::error when
 * they can't be read. Targa, PCX, Photoshop and SGI are unpacked here by hand, while TIFF and PNG
 * go through libtiff and libpng with callbacks that read from the same bytes. Each decoder checks
 * its header, passes the claimed size to vCheckSize, and only then creates the image and fills it
 * row by row. A caller can abandon a decode: TDropScope installs a flag for the current thread,
 * and the loops and read callbacks poll it.
 */
#include "ImageDecoders.h"

#include <png.h>
#include <tiffio.h>

#include <algorithm>
#include <cctype>
#include <csetjmp>
#include <cstdint>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "ImageItemCodec.h"
#include "TLanguage.h"
#include "qvexception.h"

namespace qvr::decode {

namespace {

const char* const kSrc = "ImageDecoders.cpp";

// Reads within the bytes only: a read past their end is a damaged picture.
class TReader {
 public:
  // Holds only a pointer, so the bytes must outlive the reader and any pointer pTake gave out.
  TReader(const uint8_t* p, size_t n) : _p(p), _n(n) {}
  size_t uLeft() const { return _n - _pos; }
  void vSkip(size_t k) { (void)pTake(k); }
  const uint8_t* pTake(size_t k) {
    // Compares with what is left instead of adding to _pos, so a huge k can't wrap around. _pos
    // therefore never passes _n and uLeft never underflows.
    if (k > uLeft()) vWrongFormat(__LINE__);
    const uint8_t* at = _p + _pos;
    _pos += k;
    return at;
  }
  uint8_t u8() { return *pTake(1); }
  uint16_t le16() {
    const uint8_t* b = pTake(2);
    return uint16_t(b[0] | b[1] << 8);
  }
  uint16_t be16() {
    const uint8_t* b = pTake(2);
    return uint16_t(b[0] << 8 | b[1]);
  }
  uint32_t be32() {
    const uint8_t* b = pTake(4);
    return uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3];
  }

 private:
  const uint8_t* _p;
  size_t _n;
  size_t _pos = 0;
};

// The pixels of a new QImage are uninitialised, so a decoder has to write each one before it
// returns the image. A failed allocation shows up as a null image and is reported as a wrong
// format.
QImage imgNew(long long w, long long h) {
  QImage image(int(w), int(h), QImage::Format_ARGB32);
  if (image.isNull()) vWrongFormat(__LINE__);
  return image;
}

QRgb* pLine(QImage& image, int y) { return reinterpret_cast<QRgb*>(image.scanLine(y)); }

// 5 bits to 8.
int i5to8(int v) { return v << 3 | v >> 2; }

}  // namespace

// Never returns. Callers rely on that and carry on after the call as if the tested condition held.
void vWrongFormat(int line) {
  throw qv::error(0x5100000, kSrc, line, QV_LANG("Falsches Bildformat", "Wrong image format"));
}

void vWrongFormat(int line, const std::string& why) {
  // Without a reason the plain message is used; that call throws, so the line below is not
  // reached.
  if (why.empty()) vWrongFormat(line);
  throw qv::error(0x5100000, kSrc, line, QV_LANG("Falsches Bildformat (%s)", "Wrong image format (%s)"), why.c_str());
}

namespace {
// One pointer per thread, so decodes running in parallel can be dropped separately. Null means
// that nothing can drop the work on this thread.
thread_local const std::atomic<bool>* tDropped = nullptr;
}  // namespace

// Remembers the flag that was in force and puts it back on destruction, so scopes may be nested.
// The flag must live as long as its scope, and the scope must end on the thread that opened it.
TDropScope::TDropScope(const std::atomic<bool>* dropped) : _pPrevious(tDropped) { tDropped = dropped; }
TDropScope::~TDropScope() { tDropped = _pPrevious; }

// Relaxed order is enough because the flag carries no other data with it; a late view of it only
// costs a little more decoding.
bool bDropped() { return tDropped && tDropped->load(std::memory_order_relaxed); }

void vCheckDropped(int line) {
  // Carries the same error number as a wrong format; only the text tells the two apart.
  if (bDropped()) throw qv::error(0x5100000, kSrc, line, "Decoding dropped");
}

// On return both sides are positive and their product is at most kMaxImagePixels. The decoders
// base their buffer sizes on that, so this has to run before they allocate.
void vCheckSize(long long w, long long h, size_t size, int line) {
  if (w <= 0 || h <= 0) vWrongFormat(line);
  // In floating point: the product of two sizes a header claims may leave 64 bits.
  const double pixels = double(w) * double(h);
  const double bytes = double(std::min<size_t>(size, size_t(kMaxImagePixels)));
  // More than the bytes can hold is a damaged or hostile picture; a picture they can hold
  // that is larger than the limit is said to be so.
  if (pixels > bytes * double(kMaxPixelsPerByte)) vWrongFormat(line);
  // Reached only by sizes the byte count makes plausible; a tiny file claiming a giant picture has
  // already failed above with the general message.
  if (pixels > double(kMaxImagePixels))
    throw qv::error(0x5100000, kSrc, line,
                    QV_LANG("Das Bild hat %lld × %lld Pixel, mehr als die Grenze von %lld Pixeln",
                            "The picture has %lld × %lld pixels, more than the limit of %lld pixels"),
                    w, h, kMaxImagePixels);
}

// ---- Targa

bool bLooksLikeTga(const uint8_t* p, size_t n) {
  if (n < 18) return false;
  const int cmapType = p[1], type = p[2], cmapBits = p[7], depth = p[16];
  const int width = p[12] | p[13] << 8, height = p[14] | p[15] << 8;
  if (width == 0 || height == 0 || cmapType > 1 || (p[17] & 0xC0) != 0) return false;
  switch (type) {
    case 1:
    case 9:  // colour-mapped
      return cmapType == 1 && (depth == 8 || depth == 16) &&
             (cmapBits == 15 || cmapBits == 16 || cmapBits == 24 || cmapBits == 32);
    case 2:
    case 10:  // true colour
      return depth == 15 || depth == 16 || depth == 24 || depth == 32;
    case 3:
    case 11:  // grey
      return depth == 8 || depth == 16;
    default:
      return false;
  }
}

QImage imgTga(const uint8_t* p, size_t n) {
  if (!bLooksLikeTga(p, n)) vWrongFormat(__LINE__);
  TReader r(p, n);
  // Each initialiser is complete before the next begins, so these reads follow the file's order.
  // As arguments of one function call they would have no fixed order.
  const int idLength = r.u8(), cmapType = r.u8(), type = r.u8();
  const int cmapFirst = r.le16(), cmapLength = r.le16(), cmapBits = r.u8();
  // The origin of the picture on the screen, which is not used.
  r.vSkip(4);
  const int w = r.le16(), h = r.le16(), depth = r.u8(), descriptor = r.u8();
  vCheckSize(w, h, n, __LINE__);
  // The free text field lies between the header and the colour map, so it has to be skipped before
  // the map is taken.
  r.vSkip(size_t(idLength));
  // Alpha only where the header says the pixels carry it.
  const bool alpha = (descriptor & 0x0F) != 0;
  // Serves both palette entries and true-colour pixels, which are stored blue first. In 15 and 16
  // bits there are five bits per channel: 0x7C00 gives red 31, so 255, with green and blue 0. The
  // top bit is ignored.
  auto colour = [alpha](const uint8_t* px, int bits) -> QRgb {
    switch (bits) {
      case 15:
      case 16: {
        const int v = px[0] | px[1] << 8;
        return qRgb(i5to8(v >> 10 & 31), i5to8(v >> 5 & 31), i5to8(v & 31));
      }
      case 24:
        return qRgb(px[2], px[1], px[0]);
      default:
        return qRgba(px[2], px[1], px[0], alpha ? px[3] : 255);
    }
  };
  std::vector<QRgb> palette;
  if (cmapType == 1) {
    // Rounds up to whole bytes: 15 bits take 2, 24 bits take 3.
    const size_t entry = size_t(cmapBits + 7) / 8;
    // Taken even when the pixels don't use a palette, because the reader must move past the map to
    // reach them.
    const uint8_t* map = r.pTake(size_t(cmapLength) * entry);
    if (type == 1 || type == 9) {
      // Indices count from 0 although the map starts at cmapFirst. With a first entry of 16 and
      // 240 entries the palette has 256, of which the first 16 stay black.
      palette.assign(size_t(cmapFirst) + size_t(cmapLength), qRgb(0, 0, 0));
      for (int k = 0; k < cmapLength; ++k) palette[size_t(cmapFirst + k)] = colour(map + size_t(k) * entry, cmapBits);
    }
  }
  const size_t bpp = size_t(depth + 7) / 8;
  const size_t pixels = size_t(w) * size_t(h);
  auto pixel = [&](const uint8_t* px) -> QRgb {
    switch (type) {
      case 1:
      case 9: {
        const size_t index = depth == 8 ? px[0] : size_t(px[0] | px[1] << 8);
        // An index past the palette is drawn black instead of failing the picture.
        return index < palette.size() ? palette[index] : qRgb(0, 0, 0);
      }
      case 2:
      case 10:
        return colour(px, depth);
      default:
        return depth == 8 ? qRgb(px[0], px[0], px[0]) : qRgba(px[0], px[0], px[0], px[1]);
    }
  };
  // A run packet stands for at most 128 pixels; raw data hold every pixel.
  if (type < 9 ? pixels * bpp > r.uLeft() : pixels > (r.uLeft() / (1 + bpp) + 1) * 128) vWrongFormat(__LINE__);
  // Created only once the remaining bytes are known to suffice for the pixel count. For runs the
  // test is generous: 400 bytes at 3 bytes a pixel allow (400 / 4 + 1) * 128 = 12928 pixels.
  QImage image = imgNew(w, h);
  const bool topDown = descriptor & 0x20, rightToLeft = descriptor & 0x10;
  // Takes the pixel's number in stored order and finds its place. In a 4 by 3 picture stored from
  // the bottom, pixel 9 has y = 2 and x = 1, and lands in row 0, column 1.
  auto put = [&](size_t i, QRgb c) {
    const int y = int(i / size_t(w)), x = int(i % size_t(w));
    pLine(image, topDown ? y : h - 1 - y)[rightToLeft ? w - 1 - x : x] = c;
  };
  if (type < 9) {
    // Takes all pixels at once, so the loop needs no bounds check of its own.
    const uint8_t* data = r.pTake(pixels * bpp);
    for (size_t i = 0; i < pixels; ++i) {
      if ((i & 0xFFFF) == 0) vCheckDropped(__LINE__);
      put(i, pixel(data + i * bpp));
    }
    return image;
  }
  // A packet moves i by up to 128, so i can jump over a multiple of 0x10000. A moving threshold is
  // used here instead of the mask in the loop above.
  for (size_t i = 0, next = 0; i < pixels;) {
    if (i >= next) {
      vCheckDropped(__LINE__);
      next = i + 0x10000;
    }
    const int head = r.u8();
    // 0x83 repeats the next pixel 4 times, and 0x03 is followed by 4 separate pixels.
    const size_t count = size_t(head & 0x7F) + 1;
    if (head & 0x80) {
      const QRgb c = pixel(r.pTake(bpp));
      // A packet may run over the end of a row, since put works from the running number; it is cut
      // off only at the end of the picture.
      for (size_t k = 0; k < count && i < pixels; ++k) put(i++, c);
    } else {
      const uint8_t* data = r.pTake(count * bpp);
      for (size_t k = 0; k < count && i < pixels; ++k) put(i++, pixel(data + k * bpp));
    }
  }
  return image;
}

// ---- PCX

QImage imgPcx(const uint8_t* p, size_t n) {
  if (n < 128 || p[0] != 0x0A || p[2] > 1) vWrongFormat(__LINE__);
  const bool rle = p[2] == 1;
  const int bits = p[3];
  auto le16 = [p](size_t at) { return int(p[at] | p[at + 1] << 8); };
  // The corners are inclusive: 0 to 639 is 640 pixels wide. A right edge left of the left one
  // gives zero or less, which vCheckSize refuses.
  const long long w = le16(8) - le16(4) + 1LL, h = le16(10) - le16(6) + 1LL;
  const int planes = p[65];
  const size_t bytesPerLine = size_t(le16(66));
  const bool supported = (bits == 1 && planes >= 1 && planes <= 4) || ((bits == 2 || bits == 4) && planes == 1) ||
                         (bits == 8 && (planes == 1 || planes == 3 || planes == 4));
  if (!supported) vWrongFormat(__LINE__);
  vCheckSize(w, h, n, __LINE__);
  // Guarantees that the last pixel of a row lies within its plane, which the conversion below
  // takes for granted. At 1 bit, 10 pixels need 2 bytes per line; 1 byte is refused.
  if (bytesPerLine * 8 < size_t(w) * size_t(bits)) vWrongFormat(__LINE__);
  // A line holds its planes one after another, each bytesPerLine long including any padding.
  const size_t lineBytes = size_t(planes) * bytesPerLine;
  const size_t total = lineBytes * size_t(h);
  // A run byte pair stands for at most 63 bytes.
  if (total > (rle ? (n - 128) * 63 : n - 128)) vWrongFormat(__LINE__);
  std::vector<uint8_t> data(total);
  size_t at = 128;
  // Decoded as one stream, so a run may cross from one plane or line into the next. A run of
  // length 0 adds nothing but still uses up two bytes, so the loop ends in any case.
  for (size_t i = 0; i < total;) {
    if (at >= n) vWrongFormat(__LINE__);
    const uint8_t c = p[at++];
    // Two set top bits mark a run whose length is in the lower six: 0xC5 0x20 gives five bytes of
    // 0x20. A single byte of 0xC0 or above must therefore itself be stored as a run of 1.
    if (rle && (c & 0xC0) == 0xC0) {
      if (at >= n) vWrongFormat(__LINE__);
      const uint8_t v = p[at++];
      const size_t count = std::min<size_t>(c & 0x3F, total - i);
      std::memset(data.data() + i, v, count);
      i += count;
    } else {
      data[i++] = c;
    }
  }
  QRgb palette[256];
  if (bits == 8 && planes == 1) {
    // The 256-colour palette is the last 768 bytes, announced by 0x0C just before them. The length
    // test keeps that marker from being looked for inside the header; without a palette the values
    // are shown as grey.
    const bool vga = n >= 128 + 769 && p[n - 769] == 0x0C;
    for (int k = 0; k < 256; ++k)
      palette[k] = vga ? qRgb(p[n - 768 + 3 * k], p[n - 767 + 3 * k], p[n - 766 + 3 * k]) : qRgb(k, k, k);
  } else if (bits == 1 && planes == 1) {
    palette[0] = qRgb(0, 0, 0);
    palette[1] = qRgb(255, 255, 255);
  } else {
    // The 16 colours in the header serve the remaining palette pictures, since 4 bits or 4 planes
    // give an index of 15 at most.
    for (int k = 0; k < 16; ++k) palette[k] = qRgb(p[16 + 3 * k], p[17 + 3 * k], p[18 + 3 * k]);
  }
  QImage image = imgNew(w, h);
  for (int y = 0; y < int(h); ++y) {
    vCheckDropped(__LINE__);
    const uint8_t* line = data.data() + size_t(y) * lineBytes;
    QRgb* out = pLine(image, y);
    for (int x = 0; x < int(w); ++x) {
      if (bits == 8 && planes >= 3) {
        out[x] = qRgba(line[x], line[bytesPerLine + size_t(x)], line[2 * bytesPerLine + size_t(x)],
                       planes == 4 ? line[3 * bytesPerLine + size_t(x)] : 255);
      } else if (bits == 8) {
        out[x] = palette[line[x]];
      } else if (planes == 1) {
        const size_t bit = size_t(x) * size_t(bits);
        // The leftmost pixel is in the highest bits. With 2 bits and x = 5 the bit offset is 10,
        // so byte 1 is shifted right by 4 and masked with 3.
        out[x] = palette[line[bit / 8] >> (8 - bits - int(bit % 8)) & ((1 << bits) - 1)];
      } else {
        int index = 0;
        // Each plane gives one bit of the index, plane 0 the lowest. For x = 10 that is byte 1 of
        // the plane, shifted right by 5.
        for (int k = 0; k < planes; ++k) index |= (line[size_t(k) * bytesPerLine + size_t(x) / 8] >> (7 - x % 8) & 1) << k;
        out[x] = palette[index];
      }
    }
  }
  return image;
}

// ---- Photoshop (the merged picture after the layers)

QImage imgPsd(const uint8_t* p, size_t n) {
  TReader r(p, n);
  if (std::memcmp(r.pTake(4), "8BPS", 4) != 0 || r.be16() != 1) vWrongFormat(__LINE__);
  r.vSkip(6);
  const int channels = r.be16();
  // Height comes before width in the file.
  const uint32_t h = r.be32(), w = r.be32();
  const int depth = r.be16(), mode = r.be16();
  if (channels < 1 || channels > 56) vWrongFormat(__LINE__);
  vCheckSize(w, h, n, __LINE__);
  // Bitmap, grey, indexed, RGB, CMYK and duotone (shown as its grey).
  enum { kBitmap = 0, kGrey = 1, kIndexed = 2, kRgb = 3, kCmyk = 4, kDuotone = 8 };
  // Stays 0 for a mode or depth that isn't handled, which the test after the switch refuses.
  int needed = 0;
  switch (mode) {
    case kBitmap: needed = depth == 1 ? 1 : 0; break;
    case kGrey:
    case kDuotone: needed = depth == 8 || depth == 16 ? 1 : 0; break;
    case kIndexed: needed = depth == 8 ? 1 : 0; break;
    case kRgb: needed = depth == 8 || depth == 16 ? 3 : 0; break;
    case kCmyk: needed = depth == 8 || depth == 16 ? 4 : 0; break;
    default: break;
  }
  if (needed == 0 || channels < needed) vWrongFormat(__LINE__);
  // The first channel after the colours is taken as alpha. An RGB picture with 5 channels needs 3
  // and uses 4; the fifth is not decoded.
  const bool alpha = (mode == kGrey || mode == kDuotone || mode == kRgb) && channels > needed;
  const int used = needed + (alpha ? 1 : 0);
  const uint32_t colourLength = r.be32();
  const uint8_t* colours = r.pTake(colourLength);
  r.vSkip(r.be32());  // image resources
  r.vSkip(r.be32());  // layers and masks
  const int compression = r.be16();
  // Rows are padded to whole bytes: 10 pixels take 2 bytes at depth 1 and 20 at depth 16.
  const size_t rowBytes = (size_t(w) * size_t(depth) + 7) / 8;
  const size_t planeBytes = rowBytes * h;
  std::vector<std::vector<uint8_t>> planes(static_cast<size_t>(used));
  if (compression == 0) {
    if (planeBytes * size_t(used) > r.uLeft()) vWrongFormat(__LINE__);
    for (auto& plane : planes) {
      const uint8_t* data = r.pTake(planeBytes);
      plane.assign(data, data + planeBytes);
    }
  } else if (compression == 1) {
    // Run lengths ("PackBits") row by row, after the packed size of every row of every channel.
    const uint8_t* counts = r.pTake(size_t(channels) * h * 2);
    // A run of two bytes stands for at most 128.
    if (planeBytes * size_t(used) > (r.uLeft() / 2 + 1) * 128) vWrongFormat(__LINE__);
    for (int c = 0; c < used; ++c) {
      std::vector<uint8_t>& plane = planes[size_t(c)];
      // Zeros stand in for whatever a row's packed data fail to supply.
      plane.assign(planeBytes, 0);
      for (uint32_t y = 0; y < h; ++y) {
        vCheckDropped(__LINE__);
        const size_t at = (size_t(c) * h + y) * 2;
        const size_t packed = size_t(counts[at] << 8 | counts[at + 1]);
        // The reader moves on by the size in the table whatever the row unpacks to, so a damaged
        // row doesn't shift those after it.
        const uint8_t* in = r.pTake(packed);
        uint8_t* out = plane.data() + size_t(y) * rowBytes;
        size_t i = 0, o = 0;
        while (i < packed && o < rowBytes) {
          // Read as a signed byte: 2 copies the next 3 bytes, 0xFE is -2 and repeats the next byte
          // 3 times, and -128 does nothing.
          const int8_t head = int8_t(in[i++]);
          if (head >= 0) {
            const size_t k = std::min<size_t>(size_t(head) + 1, std::min(packed - i, rowBytes - o));
            std::memcpy(out + o, in + i, k);
            // Advances by the full length even if less was copied. i may then pass the packed
            // size, which ends the row.
            i += size_t(head) + 1;
            o += k;
          } else if (head != -128) {
            if (i >= packed) break;
            const size_t k = std::min<size_t>(size_t(1 - head), rowBytes - o);
            std::memset(out + o, in[i++], k);
            o += k;
          }
        }
      }
    }
  } else {
    vWrongFormat(__LINE__);  // compressed with zip: not read
  }
  auto value = [&](int c, size_t x, size_t y) -> int {
    const uint8_t* row = planes[size_t(c)].data() + y * rowBytes;
    // 16-bit values are stored high byte first, so byte 2 * x alone gives the value in 8 bits.
    return depth == 16 ? row[2 * x] : row[x];
  };
  QImage image = imgNew(w, h);
  for (uint32_t y = 0; y < h; ++y) {
    vCheckDropped(__LINE__);
    QRgb* out = pLine(image, int(y));
    for (uint32_t x = 0; x < w; ++x) {
      switch (mode) {
        case kBitmap:
          out[x] = planes[0][size_t(y) * rowBytes + x / 8] >> (7 - x % 8) & 1 ? qRgb(0, 0, 0) : qRgb(255, 255, 255);
          break;
        case kIndexed: {
          const int i = value(0, x, y);
          // The palette holds 256 reds, then 256 greens, then 256 blues. If it is shorter than
          // that, the index is shown as grey.
          out[x] = colourLength >= 768 ? qRgb(colours[i], colours[256 + i], colours[512 + i]) : qRgb(i, i, i);
          break;
        }
        case kRgb:
          out[x] = qRgba(value(0, x, y), value(1, x, y), value(2, x, y), alpha ? value(3, x, y) : 255);
          break;
        case kCmyk: {  // stored as 255 - ink
          const int k = value(3, x, y);
          // As the stored values are already inverted, each colour is simply scaled by the black
          // one: 200 with k = 128 gives 200 * 128 / 255 = 100.
          out[x] = qRgb(value(0, x, y) * k / 255, value(1, x, y) * k / 255, value(2, x, y) * k / 255);
          break;
        }
        default: {
          const int v = value(0, x, y);
          out[x] = qRgba(v, v, v, alpha ? value(1, x, y) : 255);
          break;
        }
      }
    }
  }
  return image;
}

// ---- Silicon Graphics

QImage imgSgi(const uint8_t* p, size_t n) {
  TReader r(p, n);
  if (n < 512 || r.be16() != 474) vWrongFormat(__LINE__);
  const int storage = r.u8(), bpc = r.u8(), dimension = r.be16();
  int xs = r.be16(), ys = r.be16(), zs = r.be16();
  r.vSkip(4 + 4 + 4 + 80);
  const uint32_t colourMap = r.be32();
  if (storage > 1 || (bpc != 1 && bpc != 2) || dimension < 1 || dimension > 3 || colourMap != 0) vWrongFormat(__LINE__);
  // Sizes beyond the stated dimension may hold anything, so they are set to 1 before being
  // checked.
  if (dimension == 1) ys = 1;
  if (dimension < 3) zs = 1;
  if (zs < 1) vWrongFormat(__LINE__);
  vCheckSize(xs, ys, n, __LINE__);
  // At most four channels are shown; further ones are left alone.
  const int used = std::min(zs, 4);
  const size_t rowBytes = size_t(xs) * size_t(bpc);
  const size_t rows = size_t(ys) * size_t(used);
  std::vector<uint8_t> data(0);
  if (storage == 0) {
    if (rowBytes * rows > n - 512) vWrongFormat(__LINE__);
    data.assign(p + 512, p + 512 + rowBytes * rows);
  } else {
    // Where each row starts and how long it is, for every row of every channel.
    TReader tables(p, n);
    tables.vSkip(512);
    // Both tables have an entry for each stored channel, so the lengths begin after ys * zs
    // offsets even when fewer channels are used.
    const uint8_t* starts = tables.pTake(size_t(ys) * size_t(zs) * 4);
    const uint8_t* lengths = tables.pTake(size_t(ys) * size_t(zs) * 4);
    // A run of two values stands for at most 127.
    if (rowBytes * rows > (n / 2 + 1) * 127) vWrongFormat(__LINE__);
    data.assign(rowBytes * rows, 0);
    auto be32 = [](const uint8_t* b) { return uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3]; };
    for (size_t row = 0; row < rows; ++row) {
      vCheckDropped(__LINE__);
      const size_t start = be32(starts + row * 4), length = be32(lengths + row * 4);
      // Subtracting after the first test avoids a sum that could overflow.
      if (start > n || length > n - start) vWrongFormat(__LINE__);
      const uint8_t* in = p + start;
      uint8_t* out = data.data() + row * rowBytes;
      size_t i = 0, o = 0;
      // Fetches one value of 1 or 2 bytes, high byte first, and returns false when the row's
      // packed bytes are used up. The head of a run has the same width as the values.
      auto next = [&](size_t& v) {
        if (i + size_t(bpc) > length) return false;
        v = bpc == 1 ? in[i] : size_t(in[i] << 8 | in[i + 1]);
        i += size_t(bpc);
        return true;
      };
      size_t head = 0;
      while (o < rowBytes && next(head)) {
        // The flag works the other way round from Targa: 0x83 is followed by 3 separate values,
        // 0x03 repeats the next value 3 times. A count of 0 ends the row.
        const size_t count = head & 0x7F;
        if (count == 0) break;
        size_t v = 0;
        if (head & 0x80) {
          // For 16-bit values only the first of the two bytes is written, the one the conversion
          // reads; the other stays 0.
          for (size_t k = 0; k < count && o < rowBytes && next(v); ++k, o += size_t(bpc)) out[o] = uint8_t(bpc == 1 ? v : v >> 8);
        } else if (next(v)) {
          for (size_t k = 0; k < count && o < rowBytes; ++k, o += size_t(bpc)) out[o] = uint8_t(bpc == 1 ? v : v >> 8);
        }
      }
    }
  }
  // Rows are stored from the bottom; of 16-bit values the high byte counts.
  auto value = [&](int z, int x, int y) { return int(data[(size_t(z) * size_t(ys) + size_t(y)) * rowBytes + size_t(x) * size_t(bpc)]); };
  QImage image = imgNew(xs, ys);
  for (int y = 0; y < ys; ++y) {
    vCheckDropped(__LINE__);
    QRgb* out = pLine(image, ys - 1 - y);
    for (int x = 0; x < xs; ++x) {
      switch (used) {
        case 1: out[x] = qRgb(value(0, x, y), value(0, x, y), value(0, x, y)); break;
        case 2: out[x] = qRgba(value(0, x, y), value(0, x, y), value(0, x, y), value(1, x, y)); break;
        case 3: out[x] = qRgb(value(0, x, y), value(1, x, y), value(2, x, y)); break;
        default: out[x] = qRgba(value(0, x, y), value(1, x, y), value(2, x, y), value(3, x, y)); break;
      }
    }
  }
  return image;
}

// ---- TIFF through libtiff, from memory, silent, with its allocations capped

namespace {

struct TMemoryTiff {
  const uint8_t* p;
  size_t n;
  size_t pos = 0;
};

// Gives libtiff as many bytes as there are, possibly fewer than it asked for. A dropped decode
// looks like the end of the data, which makes libtiff give up.
tmsize_t readTiff(thandle_t h, void* buffer, tmsize_t size) {
  auto* m = static_cast<TMemoryTiff*>(h);
  if (size <= 0 || m->pos >= m->n || bDropped()) return 0;
  const size_t k = std::min(size_t(size), m->n - m->pos);
  std::memcpy(buffer, m->p + m->pos, k);
  m->pos += k;
  return tmsize_t(k);
}
tmsize_t writeTiff(thandle_t, void*, tmsize_t) { return -1; }
// Refuses positions past the end, so pos never exceeds n. The first test keeps the sum from
// wrapping around.
toff_t seekTiff(thandle_t h, toff_t offset, int whence) {
  auto* m = static_cast<TMemoryTiff*>(h);
  const uint64_t base = whence == SEEK_CUR ? m->pos : whence == SEEK_END ? m->n : 0;
  if (offset > UINT64_MAX - base || base + offset > m->n) return toff_t(-1);
  m->pos = size_t(base + offset);
  return m->pos;
}
int closeTiff(thandle_t) { return 0; }
toff_t sizeTiff(thandle_t h) { return static_cast<TMemoryTiff*>(h)->n; }
// Returning 0 says that the data can't be mapped, which leaves readTiff as the way to the bytes.
int mapTiff(thandle_t, void**, toff_t*) { return 0; }
void unmapTiff(thandle_t, void*, toff_t) {}
// libtiff's reasons are kept for the error raised (the first error; the warnings before it
// when there is none), never written to the error output.
struct TTiffReasons {
  std::string error, warning;
};
// libtiff writes rows unsigned: a row of -1 (none read yet) reads "scanline 4294967295".
// A row that stands for a negative number is written signed.
std::string sSignedRows(const std::string& text) {
  std::string out;
  size_t i = 0;
  while (i < text.size()) {
    // Set to the place after the word when one of the two words begins here; otherwise one
    // character is copied and the search moves on.
    size_t from = std::string::npos;
    for (const char* word : {"scanline ", "row "})
      if (text.compare(i, std::strlen(word), word) == 0) from = i + std::strlen(word);
    if (from == std::string::npos) {
      out += text[i++];
      continue;
    }
    // Takes up to 11 digits, one more than a 32-bit number can have, so that a longer number is
    // noticed below and left as it is.
    size_t to = from;
    while (to < text.size() && to - from <= 10 && std::isdigit(static_cast<unsigned char>(text[to]))) ++to;
    out += text.substr(i, from - i);
    const std::string digits = text.substr(from, to - from);
    // With 1 to 10 digits std::stoull can't fail. The other cases become 0, which falls outside
    // the range below, so the text is kept.
    const unsigned long long row = digits.empty() || digits.size() > 10 ? 0 : std::stoull(digits);
    out += row >= 0x80000000ULL && row <= 0xFFFFFFFFULL
               ? std::to_string(static_cast<int32_t>(static_cast<uint32_t>(row)))
               : digits;
    i = to;
  }
  return out;
}

int tiffKeep(std::string& into, const char* fmt, va_list args) {
  // Only the first message is kept, since later ones tend to follow from it. Returning 1 tells
  // libtiff that the message is dealt with, so its global handler stays quiet.
  if (!into.empty()) return 1;
  char text[512];
  std::vsnprintf(text, sizeof text, fmt, args);
  into = sSignedRows(text);
  return 1;
}
int tiffError(TIFF*, void* user, const char*, const char* fmt, va_list args) {
  return tiffKeep(static_cast<TTiffReasons*>(user)->error, fmt, args);
}
int tiffWarning(TIFF*, void* user, const char*, const char* fmt, va_list args) {
  return tiffKeep(static_cast<TTiffReasons*>(user)->warning, fmt, args);
}

}  // namespace

QImage imgTiff(const uint8_t* p, size_t n) {
  // Both this and the reasons are used by libtiff through pointers until TIFFClose. They are
  // declared before the closing object and so outlive it.
  TMemoryTiff memory{p, n};
  TTiffReasons reasons;
  // Picks the best reason there is: libtiff's error, else the text passed in, else its first
  // warning. An empty result leads to the plain message.
  const auto why = [&reasons](const std::string& own = {}) {
    const std::string& said = !reasons.error.empty() ? reasons.error : !own.empty() ? own : reasons.warning;
    return said.empty() ? std::string() : "TIFF: \"" + said + "\"";
  };
  TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
  // Four bytes for each pixel of the largest picture allowed; a damaged header can't make libtiff
  // request a larger single block.
  TIFFOpenOptionsSetMaxSingleMemAlloc(options, tmsize_t(kMaxImagePixels) * 4);
  TIFFOpenOptionsSetErrorHandlerExtR(options, tiffError, &reasons);
  TIFFOpenOptionsSetWarningHandlerExtR(options, tiffWarning, &reasons);
  // The "m" in the mode turns memory mapping off, so the data pass through readTiff, where a drop
  // is noticed.
  TIFF* tif = TIFFClientOpenExt("item", "rm", &memory, readTiff, writeTiff, seekTiff, closeTiff, sizeTiff, mapTiff,
                                unmapTiff, options);
  TIFFOpenOptionsFree(options);
  if (!tif) vWrongFormat(__LINE__, why());
  struct TClose {
    TIFF* t;
    ~TClose() { TIFFClose(t); }
  } close{tif};
  // libtiff writes through these pointers without knowing their type, so they must be exactly 32
  // bits wide.
  uint32_t w = 0, h = 0;
  if (!TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w) || !TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h))
    vWrongFormat(__LINE__, why());
  vCheckSize(w, h, n, __LINE__);
  char message[1024] = {};
  if (!TIFFRGBAImageOK(tif, message)) vWrongFormat(__LINE__, why(message));
  std::vector<uint32_t> raster(size_t(w) * h);
  // Asks for the top row first, so no flipping is needed below. The final 1 makes libtiff stop at
  // the first error instead of delivering a partly filled picture.
  if (!TIFFReadRGBAImageOriented(tif, w, h, raster.data(), ORIENTATION_TOPLEFT, 1)) {
    // A drop reaches libtiff as a failed read, so it is asked about first; otherwise it would be
    // reported as a damaged file.
    vCheckDropped(__LINE__);
    vWrongFormat(__LINE__, why());
  }
  QImage image = imgNew(w, h);
  for (uint32_t y = 0; y < h; ++y) {
    vCheckDropped(__LINE__);
    QRgb* out = pLine(image, int(y));
    const uint32_t* in = raster.data() + size_t(y) * w;
    for (uint32_t x = 0; x < w; ++x)
      out[x] = qRgba(int(TIFFGetR(in[x])), int(TIFFGetG(in[x])), int(TIFFGetB(in[x])), int(TIFFGetA(in[x])));
  }
  return image;
}

// ---- PNG through libpng, from memory: its reasons go into the error raised, never to the
// error output

namespace {

struct TPngRead {
  const uint8_t* p = nullptr;
  size_t n = 0;
  size_t pos = 0;
  bool cut = false;      // the bytes ended before the picture did
  std::string error;     // libpng's reason
  std::string warnings;  // what it warned of before (the details of an invalid header)
};

// libpng's callbacks leave through longjmp: nothing in them, nor in the two functions below
// that set the jump, holds an object that needs its destructor.
void pngRead(png_structp png, png_bytep out, size_t size) {
  auto* r = static_cast<TPngRead*>(png_get_io_ptr(png));
  if (bDropped()) png_error(png, "dropped");
  if (size > r->n - r->pos) {
    r->cut = true;
    png_error(png, "cut");
  }
  std::memcpy(out, r->p + r->pos, size);
  r->pos += size;
}

void pngError(png_structp png, png_const_charp message) {
  auto* r = static_cast<TPngRead*>(png_get_error_ptr(png));
  if (r->error.empty()) r->error = message;
  // libpng requires that its error handler doesn't return. The jump lands in whichever of
  // bPngHeader and bPngRows set it last.
  png_longjmp(png, 1);
}

void pngWarning(png_structp png, png_const_charp message) {
  auto* r = static_cast<TPngRead*>(png_get_error_ptr(png));
  // Keeps a file with a great many faulty chunks from growing the message without limit.
  if (r->warnings.size() > 200) return;
  if (!r->warnings.empty()) r->warnings += "; ";
  r->warnings += message;
}

// Reads the header and asks for 8-bit pixels in the order of ARGB32; false on an error.
bool bPngHeader(png_structp png, png_infop info) {
  // The jump target is valid only while this function is running, so bPngRows has to set its own.
  if (setjmp(png_jmpbuf(png))) return false;
  png_read_info(png, info);
  png_set_expand(png);  // palette, grey below 8 bits, transparency: 8-bit channels
  png_set_scale_16(png);
  png_set_gray_to_rgb(png);
  // QRgb is a number with alpha on top, so its bytes lie as B, G, R, A on a little-endian machine
  // and as A, R, G, B on a big-endian one. The filler makes pixels without alpha opaque.
  if (Q_BYTE_ORDER == Q_LITTLE_ENDIAN) {
    png_set_bgr(png);
    png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
  } else {
    png_set_swap_alpha(png);
    png_set_filler(png, 0xFF, PNG_FILLER_BEFORE);
  }
  png_set_interlace_handling(png);
  // Applies the requests above to info. Only after this does png_get_rowbytes give the converted
  // row size that imgPng checks.
  png_read_update_info(png, info);
  return true;
}

// Reads the rows of every pass into the lines and the chunks up to the end; false on an error
// or when the picture is dropped.
bool bPngRows(png_structp png, png_bytep* lines, int height, int passes) {
  if (setjmp(png_jmpbuf(png))) return false;
  // All passes go over the same lines, each adding its own pixels to those already there, so the
  // lines must be kept between passes.
  for (int pass = 0; pass < passes; ++pass)
    for (int y = 0; y < height; ++y) {
      if (bDropped()) return false;
      png_read_row(png, lines[y], nullptr);
    }
  // Also reads what follows the last row, so a file cut off there still fails.
  png_read_end(png, nullptr);
  return true;
}

}  // namespace

QImage imgPng(const uint8_t* p, size_t n) {
  TPngRead r;
  r.p = p;
  r.n = n;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &r, pngError, pngWarning);
  if (!png) throw std::bad_alloc();
  png_infop info = png_create_info_struct(png);
  // Holds references, so it sees the current values when it runs. It is set up before info is
  // tested and therefore has to cope with a null one.
  struct TFree {
    png_structp& png;
    png_infop& info;
    ~TFree() { png_destroy_read_struct(&png, info ? &info : nullptr, nullptr); }
  } release{png, info};
  if (!info) throw std::bad_alloc();
  png_set_read_fn(png, &r, pngRead);
  const auto why = [&r] {
    if (r.cut) return std::string("PNG: ") + QV_LANG("die Daten enden vor dem Ende des Bildes", "the data end before the picture does");
    // In the library's own words (English on every screen), quoted.
    std::string said = "PNG: \"" + r.error;
    if (!r.warnings.empty() && r.warnings != r.error) said += " (" + r.warnings + ")";
    return said + "\"";
  };
  if (!bPngHeader(png, info)) {
    vCheckDropped(__LINE__);
    vWrongFormat(__LINE__, why());
  }
  const png_uint_32 w = png_get_image_width(png, info), h = png_get_image_height(png, info);
  vCheckSize(w, h, n, __LINE__);
  // libpng writes whole rows into the image, whose lines have room for 4 bytes a pixel. Any other
  // row size would write beyond them or leave gaps.
  if (png_get_rowbytes(png, info) != size_t(w) * 4) vWrongFormat(__LINE__);
  QImage image = imgNew(w, h);
  // Built here and not in bPngRows, where a jump would skip the vector's destructor.
  std::vector<png_bytep> lines(h);
  for (png_uint_32 y = 0; y < h; ++y) lines[y] = image.scanLine(int(y));
  // Called again just for its result: 7 passes for an interlaced picture, otherwise 1.
  const int passes = png_set_interlace_handling(png);
  if (!bPngRows(png, lines.data(), int(h), passes)) {
    vCheckDropped(__LINE__);
    vWrongFormat(__LINE__, why());
  }
  return image;
}

}  // namespace qvr::decode
