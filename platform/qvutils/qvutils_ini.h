// Ini texts on opaque handles, and the library's current error.
//
// Every function returns 0 on success, otherwise an error code whose text
// ulError_GetMessageA/W give; the "Exists" functions return non-zero for yes.
// Narrow texts are UTF-8 in memory; wide texts are 16-bit characters holding
// the Windows-1252 byte of each character (the form the wide/narrow holders use).
#pragma once

#include <cstdint>

using QVINIHANDLE = void*;

// mode 2: a new empty ini (the name only remembered); any other mode reads the
// named file when it exists. A handle made from a file writes itself back to the
// file when deleted after a change.
uint32_t ulIniFile_CreateHandle(uint32_t mode, uint32_t flags, QVINIHANDLE* h);
uint32_t ulIniFile_CreateHandleA(uint32_t mode, uint32_t flags, const char* fileName, QVINIHANDLE* h);
uint32_t ulIniFile_DeleteHandle(QVINIHANDLE* h);
uint32_t ulIniFile_IsHandleValid(QVINIHANDLE h);  // non-zero when valid
uint32_t ulIniFile_WriteFile(QVINIHANDLE h);
uint32_t ulIniFile_ReadFileFromStringA(QVINIHANDLE h, const char* text);
// Text with CRLF line ends; needed = length including the terminating zero.
uint32_t ulIniFile_WriteToStringA(QVINIHANDLE h, char* buffer, uint32_t size, uint32_t* needed);
// The file name of the ini (buffer of at least 260 bytes).
uint32_t ulIniFile_GetInfoA(QVINIHANDLE h, uint32_t what, uint32_t reserved, char* buffer);

uint32_t ulIniFile_SectionExistsA(QVINIHANDLE h, const char* section);
uint32_t ulIniFile_EntryExistsA(QVINIHANDLE h, const char* section, const char* key);
uint32_t ulIniFile_ReadStringA(QVINIHANDLE h, const char* section, const char* key, const char* def,
                               char* buffer, uint32_t size, uint32_t flags, uint32_t* needed);
uint32_t ulIniFile_ReadUnsignedLongA(QVINIHANDLE h, const char* section, const char* key, uint32_t def,
                                     uint32_t* value, uint32_t flags);
uint32_t ulIniFile_ReadLongA(QVINIHANDLE h, const char* section, const char* key, int32_t def, int32_t* value);
uint32_t ulIniFile_ReadDoubleA(QVINIHANDLE h, const char* section, const char* key, double def, double* value);
uint32_t ulIniFile_ReadFloatA(QVINIHANDLE h, const char* section, const char* key, float def, float* value);
uint32_t ulIniFile_WriteStringA(QVINIHANDLE h, const char* section, const char* key, const char* value);
uint32_t ulIniFile_WriteUnsignedLongA(QVINIHANDLE h, const char* section, const char* key, uint32_t value,
                                      uint32_t flags);
uint32_t ulIniFile_WriteLongA(QVINIHANDLE h, const char* section, const char* key, int32_t value);
uint32_t ulIniFile_WriteDoubleA(QVINIHANDLE h, const char* section, const char* key, double value);
uint32_t ulIniFile_WriteFloatA(QVINIHANDLE h, const char* section, const char* key, float value);
// Bytes stored as hexadecimal text; needed = number of bytes.
uint32_t ulIniFile_ReadBinaryDataA(QVINIHANDLE h, const char* section, const char* key, void* buffer,
                                   uint32_t size, uint32_t* needed);
uint32_t ulIniFile_WriteBinaryDataA(QVINIHANDLE h, const char* section, const char* key, const void* data,
                                    uint32_t size);
// withSubsections 1: also every section "<section>/...".
uint32_t ulIniFile_DeleteSectionA(QVINIHANDLE h, const char* section, uint32_t withSubsections);
uint32_t ulIniFile_DeleteEntryA(QVINIHANDLE h, const char* section, const char* key);
uint32_t ulIniFile_CopySectionA(QVINIHANDLE source, QVINIHANDLE dest, const char* section, uint32_t withSubsections);
// Names lists: every name followed by a line feed; size in characters including a final zero.
uint32_t ulIniFile_ReadSectionNumber(QVINIHANDLE h, uint32_t* count, uint32_t* size);
uint32_t ulIniFile_ReadSectionNamesW(QVINIHANDLE h, char16_t* buffer, uint32_t size);
uint32_t ulIniFile_ReadEntryNumberA(QVINIHANDLE h, const char* section, uint32_t* count, uint32_t* size);
uint32_t ulIniFile_ReadEntryNamesW(QVINIHANDLE h, const char16_t* section, char16_t* buffer, uint32_t size);

// The current error of the calling thread (qvutils_error.h registers and traces it).
uint32_t ulError_GetCode();
uint32_t ulError_GetMessageA(char* buffer, uint32_t size, uint32_t* needed);
uint32_t ulError_GetMessageW(char16_t* buffer, uint32_t size, uint32_t* needed);
void vError_Delete();
uint32_t ulError_Trace1(const char* source, int line, const char* text);
// Registers an error (used by the libraries built on this one); returns code.
uint32_t ulError_Set(uint32_t code, const char* text);

class QVMemIniFile;
namespace qvutils {
// The ini behind a handle (nullptr for an invalid handle).
QVMemIniFile* pIniOfHandle(QVINIHANDLE h);
// A handle on an ini owned elsewhere (the container library's header); never deleted by
// ulIniFile_DeleteHandle.
QVINIHANDLE hBorrowIni(QVMemIniFile* ini);
void vReleaseBorrowedIni(QVINIHANDLE h);
}  // namespace qvutils
