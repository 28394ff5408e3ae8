/*
 * Holds a 24-bit image to paint on, copies it to a painter or to an independent image, and writes
 * it as a BMP file. CreateSurface has to succeed first: without a surface, copying does nothing
 * and the other outputs report failure. Writing builds the whole file in memory and hands it over
 * in one call.
 */
#include "COffscreenBitmap.h"

#include <cstdint>
#include <cstring>

#include <QPainter>

#include "AtomicFile.h"
#include "qvexception.h"

bool COffscreenBitmap::CreateSurface(int width, int height) {
  // The old image goes first, so the two need not be in memory together; a refused size therefore
  // leaves no surface at all.
  ReleaseSurface();
  if (width <= 0 || height <= 0) return false;
  m_image = QImage(width, height, QImage::Format_BGR888);
  if (m_image.isNull()) return false;
  // A new QImage has undefined pixels, so they are set before anything is painted.
  m_image.fill(Qt::black);
  return true;
}

void COffscreenBitmap::ReleaseSurface() { m_image = QImage(); }

void COffscreenBitmap::BlitTo(QPainter& target, int x, int y) const {
  if (!IsValid()) return;
  const QPainter::CompositionMode old = target.compositionMode();
  // Source mode replaces the target's pixels instead of blending; the caller's mode is restored
  // afterwards.
  target.setCompositionMode(QPainter::CompositionMode_Source);
  target.drawImage(x, y, m_image);
  target.setCompositionMode(old);
}

std::optional<QImage> COffscreenBitmap::CreateDeviceBitmap() const {
  if (!IsValid()) return std::nullopt;
  // The deep copy does not change when the surface is painted again.
  return m_image.copy();
}

namespace {
void put16(std::string& s, uint16_t v) {
  s += static_cast<char>(v & 0xFF);
  s += static_cast<char>(v >> 8);
}
// BMP numbers are stored low byte first: 54 is written as 36 00 00 00 in hex.
void put32(std::string& s, uint32_t v) {
  for (int i = 0; i < 4; ++i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
}
}  // namespace

bool COffscreenBitmap::WriteBmpFile(const std::string& path) const {
  if (!IsValid()) return false;
  const uint32_t rowSize = static_cast<uint32_t>(RowSize());
  const uint32_t height = static_cast<uint32_t>(Height());
  std::string out;
  out.reserve(54 + rowSize * height);
  // File header.
  out += "BM";
  // Total size with padded rows: 5 x 2 pixels need 16 bytes per row, so 54 + 32 = 86.
  put32(out, 54 + rowSize * height);
  put16(out, 0);
  put16(out, 0);
  put32(out, 54);
  // Information header: positive height, so the rows are stored bottom-up.
  put32(out, 40);
  put32(out, static_cast<uint32_t>(Width()));
  put32(out, height);
  put16(out, 1);   // planes
  put16(out, 24);  // bits per pixel
  for (int i = 0; i < 6; ++i) put32(out, 0);  // no compression, sizes, resolutions, colours
  std::string row(rowSize, '\0');
  for (int y = Height() - 1; y >= 0; --y) {
    // Only the pixel bytes are copied, so the padding keeps the zeros the row started with: 15
    // bytes and one zero for a width of 5.
    std::memcpy(row.data(), m_image.constScanLine(y), static_cast<size_t>(Width()) * 3);
    out += row;
  }
  try {
    qv::writeFileAtomically(path, out);  // a write-protected file is refused, a link followed
  } catch (const qv::Error&) {
    qv::deleteError();
    return false;
  }
  return true;
}
