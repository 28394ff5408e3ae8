// File-name work and the document viewer of the utility library, wide (UTF-16) variants.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

// Part bits of ulFileWork_SplitAndMergeW: 16 drive, 8 folder, 4 name, 2 extension (with its
// dot), joined in that order (24: drive and folder, the folder keeps its closing '/').
// Linux names have no drive. 0 on success; the buffer (size characters) must hold the
// result and its terminator.
uint32_t ulFileWork_SplitAndMergeW(const char16_t* path, uint32_t parts, char16_t* buffer, uint32_t size);

namespace qvutils {
// The parts of a UTF-8 path by the part bits above; the narrow and wide calls share it.
std::string splitAndMerge(const std::string& path, uint32_t parts);
}  // namespace qvutils

// Makes the path absolute and removes "." and ".." parts and doubled separators (the file
// need not exist). 0 on success; the buffer must hold the result.
uint32_t ulFileWork_NormalizePathW(const char16_t* path, char16_t* buffer, uint32_t size);

// Nonzero when a regular file of that name exists (links followed).
uint32_t ulFileWork_ExistFileW(const char16_t* path);

// Opens the document with the program the desktop associates with its type; 0 on success.
// The opening itself is a hook that the form layer installs (without one every call fails).
// A failure is the current error (ulError_GetMessageA), whose text says why nothing opened it.
uint32_t ulFileWork_ShowDocument(const char16_t* path);
// Returns true when the document was handed to a program; otherwise fills `why` (the
// screen's language: which program or service is missing).
using TShowDocumentHook = std::function<bool(const std::string& utf8Path, std::string& why)>;
// Installs the hook and returns the one in force before.
TShowDocumentHook vSetShowDocumentHook(TShowDocumentHook hook);
