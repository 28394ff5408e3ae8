// The clipboard as the utility library offers it: a snapshot of the formats and of the
// file list that the desktop's clipboard holds when the handle is made. Local-file URLs
// count as a dropped file list (format 15).
#pragma once

#include <cstdint>

using QVCLIPHANDLE = uint32_t;

constexpr uint32_t CF_TEXT = 1;
constexpr uint32_t CF_BITMAP = 2;
constexpr uint32_t CF_UNICODETEXT = 13;
constexpr uint32_t CF_HDROP = 15;

// Takes a snapshot of the clipboard (window: ignored). Needs the application object.
uint32_t ulClipBoard_CreateHandle(uint32_t window, QVCLIPHANDLE* h);
uint32_t ulClipBoard_DeleteHandle(QVCLIPHANDLE* h);
uint32_t ulClipBoard_GetNumberFormat(QVCLIPHANDLE h, uint32_t* count);
uint32_t ulClipBoard_GetFormat(QVCLIPHANDLE h, uint32_t index, uint32_t* format, uint32_t reserved);
// With null buffers: *count = number of paths, *length = longest path in wide characters
// plus its terminating zero. With buffers: at most *count paths, each cut to *length wide
// characters and zero-terminated (each buffer holds *length + 1 characters).
uint32_t ulClipBoard_GetDataHDrop(QVCLIPHANDLE h, uint32_t* count, uint32_t* length, char16_t** buffers);
