// Images, coordinate systems and colour conversion on opaque handles.
//
// Every function returns 0 on success, otherwise an error code whose text
// ulError_GetMessageA/W give (qvutils_ini.h). Wide texts are 16-bit characters
// holding the Windows-1252 byte of each character, as in the ini functions.
#pragma once

#include <cstdint>
#include <string>

using QVIMAGEHANDLE = void*;
using QVCOORDSYSHANDLE = void*;
using QVLASTCAPTUREHANDLE = void*;

// A receiver of an image's messages: called with the image, the receiver object given
// at connecting and the message, in the thread that caused the message.
using TImageReceiverProc = void (*)(QVIMAGEHANDLE image, void* receiver, uint32_t message);
// Message of ulImage_SendModified: the image's pixels have changed.
constexpr uint32_t kImageMessageModified = 2;

// Pixel types: 0 unsigned char, 1 unsigned short, 2 float, 3 colour (three bytes),
// 4 colour float (three f32), 5 int.
uint32_t ulImage_CreateHandle(uint32_t pixelType, QVIMAGEHANDLE* h);
uint32_t ulImage_DeleteHandle(QVIMAGEHANDLE* h);
// Allocates lines x columns zero-filled pixels; the first line and column are the
// numbers of the image's top left pixel. Replaces earlier pixels.
uint32_t ulImage_Alloc1(QVIMAGEHANDLE h, int32_t lines, int32_t columns, int32_t firstLine,
                        int32_t firstColumn);
// The image's line pointers in order from its first line; each points at the line's
// first pixel. The table stays valid until the next allocation or the deletion.
uint32_t ulImage_GetLinePtrs(QVIMAGEHANDLE h, void*** lines);
uint32_t ulImage_GetSize(QVIMAGEHANDLE h, int32_t* lines, int32_t* columns, int32_t* firstLine,
                         int32_t* firstColumn);
uint32_t ulImage_GetInfo(QVIMAGEHANDLE h, uint32_t* pixelType, uint32_t* bytesPerPixel);
// Non-zero when h is a live image handle (it is never an error).
uint32_t ulImage_IsHandleValid(QVIMAGEHANDLE h);
// The image's name (UTF-8), for the callers' displays and logs.
uint32_t ulImage_SetName(QVIMAGEHANDLE h, const char* name);
uint32_t ulImage_GetName(QVIMAGEHANDLE h, char* buffer, uint32_t size, uint32_t* needed);
// Makes sub a window of lines x columns of parent, from parent's line firstLine and
// column firstColumn (in parent's numbering, which the window keeps). sub shares
// parent's memory: a pixel written through one is seen through the other. The window
// must lie inside parent and both must have the same pixel type. The memory stays
// valid for sub when parent is reallocated or deleted; sub then no longer follows it.
// sub shares parent's last-capture information too.
uint32_t ulImage_ConnectImage(QVIMAGEHANDLE sub, int32_t lines, int32_t columns, int32_t firstLine,
                              int32_t firstColumn, QVIMAGEHANDLE parent);
// Receivers are told by message; connecting an object twice fails with 0x5100000,
// disconnecting one that is not connected does nothing.
uint32_t ulImage_ConnectReceiver(QVIMAGEHANDLE h, void* receiver, TImageReceiverProc proc);
uint32_t ulImage_DisconnectReceiver(QVIMAGEHANDLE h, void* receiver);
// Calls every receiver with kImageMessageModified, in the order of connecting, outside
// the library's lock (a receiver may use the image and its handles).
uint32_t ulImage_SendModified(QVIMAGEHANDLE h);
// The "do not delete" flag: owners of a list of images leave such an image to whoever
// set the flag (0 when never set).
uint32_t ulImage_SetNoDeleteHandle(QVIMAGEHANDLE h, uint32_t flag);
uint32_t ulImage_GetNoDeleteHandle(QVIMAGEHANDLE h, uint32_t* flag);
// Locks the image's memory in place: while locked, ulImage_Alloc1 fails with 0x5000000
// (sub-images and frame-grabber transfers rely on the addresses). Deleting still works.
uint32_t ulImage_SetMemLock(QVIMAGEHANDLE h, uint32_t flag);
uint32_t ulImage_GetMemLock(QVIMAGEHANDLE h, uint32_t* flag);
// Address of the pixel at line, column (the image's numbering, see ulImage_Alloc1).
uint32_t ulImage_GetAddress(QVIMAGEHANDLE h, int32_t line, int32_t column, void** address);
// Mean of all pixel values (every component of colour pixels).
uint32_t ulImage_GetMean(QVIMAGEHANDLE h, double* mean);
// The image's last-capture information (qvutils_lastcapture.h); the handle lives as long
// as the image or one of its sub-images.
uint32_t ulImage_GetLastCapture(QVIMAGEHANDLE h, QVLASTCAPTUREHANDLE* lastCapture);
// The image keeps a copy of the coordinate system (null: back to pixel coordinates).
uint32_t ulImage_SetCoordSystem(QVIMAGEHANDLE h, QVCOORDSYSHANDLE cs);
// Copies the image's coordinate system into cs.
uint32_t ulImage_GetCoordSystem(QVIMAGEHANDLE h, QVCOORDSYSHANDLE cs);

uint32_t ulCoordinatesystem_CreateHandle(QVCOORDSYSHANDLE* h);
uint32_t ulCoordinatesystem_DeleteHandle(QVCOORDSYSHANDLE* h);
uint32_t ulCoordinatesystem_SetNameW(QVCOORDSYSHANDLE h, const char16_t* name);
// Name and unit of the pixel values; the four further values are kept as given.
uint32_t ulCoordinatesystem_SetValueUnitW(QVCOORDSYSHANDLE h, const char16_t* name, const char16_t* unit,
                                          uint32_t p1, uint32_t p2, uint32_t p3, uint32_t p4);
uint32_t ulCoordinatesystem_SetXYAxisW(QVCOORDSYSHANDLE h, const char16_t* xName, const char16_t* xUnit,
                                       const char16_t* yName, const char16_t* yUnit,
                                       const char16_t* areaUnit);
// x = xOffset + column * xScale, y = yOffset + line * yScale.
uint32_t ulCoordinatesystem_SetScalingParam(QVCOORDSYSHANDLE h, double xScale, double xOffset, double yScale,
                                            double yOffset);
uint32_t ulCoordinatesystem_GetScalingParam(QVCOORDSYSHANDLE h, double* xScale, double* xOffset,
                                            double* yScale, double* yOffset);

// Colour spaces: 16 CIE XYZ. Triples are three floats in reverse component order
// (XYZ as Z, Y, X in; CIE RGB as B, G, R out). CIE RGB is scaled so that the
// equal-energy white X = Y = Z gives R = G = B of the same value.
uint32_t ulColorSpace_Color_toCIERGB(uint32_t spaceCode, const float* in, float* out);

namespace qvutils {
// Texts of a coordinate system, UTF-8 (for tests and the callers' displays).
struct TCoordSystemTexts {
  std::string name, valueName, valueUnit, xName, xUnit, yName, yUnit, areaUnit;
};
// False for an invalid handle.
bool bGetCoordSystemTexts(QVCOORDSYSHANDLE h, TCoordSystemTexts& out);
}  // namespace qvutils
