// Image extremes, filters, arithmetic, drawing into a pixel buffer, TIFF files and the
// spherical conversion of the utility library. Every function returns 0 or an error code
// whose text ulError_GetMessageA/W give (qvutils_ini.h).
#pragma once

#include <cstddef>
#include <cstdint>

#include "qvutils_image.h"

// Smallest and largest value of every pixel component of the image.
uint32_t ulImage_GetMinMax(QVIMAGEHANDLE h, double* minimum, double* maximum);

// ".tix": a 32-bit float grey TIFF. Reads into an image of type 2 (mode is not used and
// kept for the callers); the size is checked against the file before any allocation.
uint32_t ulImage_ReadTiffFile(QVIMAGEHANDLE h, const char* path, uint32_t mode);
// Writes an image of type 2 as a 32-bit float TIFF; an existing file is replaced only by
// a complete new one.
uint32_t ulImage_WriteTiffFile(QVIMAGEHANDLE h, const char* path, uint32_t mode);

// Resamples source into target (allocated by the caller, same pixel type): target pixel
// (l, c) takes the source at (l / factor, c / factor) relative to each image's first
// line and column, bilinear; positions beyond the source take its last line or column.
uint32_t ulImageProcessing_Scaling(QVIMAGEHANDLE source, QVIMAGEHANDLE target, double factor);
// Mean over a size x size window (size odd, at least 1) centred on each pixel; at the
// borders the mean of the part inside the image. Target gets source's size and type.
uint32_t ulImageProcessing_BoxFilter(QVIMAGEHANDLE source, QVIMAGEHANDLE target, int32_t size);
// Operations of the arithmetic functions.
enum : uint32_t { kImgOpAdd = 201, kImgOpSubtract = 202, kImgOpMultiply = 203, kImgOpDivide = 204 };
// target = source <op> value. Dividing by 0 is refused.
uint32_t ulImageProcessing_Arithmetic2a(QVIMAGEHANDLE source, double value, QVIMAGEHANDLE target,
                                        uint32_t operation);
// target = a <op> b pixel by pixel (a and b of equal size and type); a pixel divided by
// 0 gives 0.
uint32_t ulImageProcessing_Arithmetic2b(QVIMAGEHANDLE a, QVIMAGEHANDLE b, QVIMAGEHANDLE target,
                                        uint32_t operation);

// A caller's 32-bit pixel buffer (0x00RRGGBB per pixel, QImage::Format_RGB32), the
// device context of ulImage2Bitmap_Draw. stride counts pixels per row.
struct QVBITMAPDC {
  uint32_t* pixels;
  int32_t width;
  int32_t height;
  int32_t stride;
};
using QVBITMAPHANDLE = void*;
uint32_t ulImage2Bitmap_CreateHandle(QVBITMAPHANDLE* h);
uint32_t ulImage2Bitmap_DeleteHandle(QVBITMAPHANDLE* h);
// The renderer keeps the image handle (not a copy); scaling starts linear.
uint32_t ulImage2Bitmap_SetImage(QVBITMAPHANDLE h, QVIMAGEHANDLE image);
// Grey 0..255 over the image's minimum..maximum (a flat image draws black).
uint32_t ulImage2Bitmap_SetLinSkalierungImage(QVBITMAPHANDLE h);
// Logarithmic over `decades` decades below the image's maximum: value max -> 255,
// max * 10^-decades and below -> 0. The previews pass their mode (2 or 3).
uint32_t ulImage2Bitmap_SetLogSkalierungImage(QVBITMAPHANDLE h, int32_t decades);
// Draws lines x columns pixels from (firstLine, firstColumn) into the destination
// rectangle (top, height, left, width) of dc, nearest pixel; factor multiplies the
// scaled grey (1.0 plain). Colour images scale each channel alike. Clipped to dc.
uint32_t ulImage2Bitmap_Draw(QVBITMAPHANDLE h, int32_t firstLine, int32_t lines, int32_t firstColumn,
                             int32_t columns, const QVBITMAPDC* dc, int32_t top, int32_t height,
                             int32_t left, int32_t width, double factor);

// Cartesian point to (radius, theta, phi) in radians: theta from +z (0..pi), phi from +x
// towards +y (0..2pi). The origin gives 0, 0, 0.
void vGeometry_CartesianToSphere3d(double x, double y, double z, double* radius, double* theta, double* phi);

namespace qvutils {
// ulImage_ReadTiffFile on bytes in memory; name only appears in error texts.
uint32_t ulReadTiffMemory(QVIMAGEHANDLE h, const uint8_t* data, size_t size, const char* name);
}  // namespace qvutils
