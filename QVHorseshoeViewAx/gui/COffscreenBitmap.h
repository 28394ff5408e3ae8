// The control's 24-bit drawing surface: a QImage in BGR byte order whose rows are padded to
// 4 bytes like a device-independent bitmap, painted with a QPainter and copied in one step.
#pragma once

#include <optional>
#include <string>

#include <QImage>

class QPainter;

class COffscreenBitmap {
public:
  // Releases the old surface first; false (and not valid) when no memory is to be had.
  bool CreateSurface(int width, int height);
  void ReleaseSurface();
  bool IsValid() const { return !m_image.isNull(); }
  int Width() const { return m_image.width(); }
  int Height() const { return m_image.height(); }
  // Bytes per row: width x 3 padded to a multiple of 4.
  int RowSize() const { return (Width() * 3 + 3) / 4 * 4; }
  // The surface to paint on (null image when not valid).
  QImage& Image() { return m_image; }
  // Copies the whole surface to (x, y) of the target; nothing when not valid.
  void BlitTo(QPainter& target, int x, int y) const;
  // A copy for the clipboard, or none when not valid.
  std::optional<QImage> CreateDeviceBitmap() const;
  // A BMP file: 14-byte file header, 40-byte information header, rows bottom-up.
  bool WriteBmpFile(const std::string& path) const;

private:
  QImage m_image;
};
