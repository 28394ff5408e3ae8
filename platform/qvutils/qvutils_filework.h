// File work of the utility library: splitting and merging paths, file sizes, and the
// process's private temporary folder.
#pragma once

#include <cstdint>
#include <string>

// Largest path a caller's fixed buffer holds (the buffers of the callers are this size).
constexpr uint32_t kFileWorkMaxPath = 260;

// Folder (with trailing "/"), name and extension (with its dot) of a path; any output may be
// null. A name that starts with a dot and has no other dot is all name (".bashrc").
uint32_t ulFileWork_Split(const std::string& path, std::string* folder, std::string* name, std::string* ext);
// The same into buffers of kFileWorkMaxPath bytes each (null: not wanted). Linux names have no
// drive: a drive buffer receives "". Fails when a part does not fit.
uint32_t ulFileWork_SplitA(const char* path, char* drive, char* folder, char* name, char* ext, uint32_t reserved);
// drive + folder + name + extension into the buffer; a folder without trailing "/" gets one.
uint32_t ulFileWork_MergeA(const char* drive, const char* folder, const char* name, const char* ext,
                           char* buffer, uint32_t size);
// Size of a regular file (links followed); fails for a folder or a missing file.
uint32_t ulFileWork_GetFileSizeA(const char* path, uint32_t reserved, uint64_t* size);
// Nonzero when a regular file of that name exists.
uint32_t ulFileWork_ExistFile(const char* path);
// The process's private temporary folder (mode 0700, made on first use and again when it was
// removed, removed at exit), ending in "/".
uint32_t ulFileWork_GetTempPathA(char* buffer, uint32_t size);
// Creates a new empty file (mode 0600, O_EXCL) with this extension in the private folder and
// gives its path.
uint32_t ulFileWork_GetTempFileNameA(const char* ext, char* buffer, uint32_t size = kFileWorkMaxPath);

namespace qvutils {
// The private temporary folder as a path (with trailing "/"), made again when another program
// removed it; raises 0x3200000 naming the folder it is made in and why when it cannot be made.
std::string sPrivateTempDir();
// A new empty file (mode 0600) with this extension in the private folder; raises 0x3200000
// naming the folder and why when it cannot be made.
std::string sCreatePrivateTempFile(const std::string& ext);
}

// The wide variants and the document viewer.
#include "qvutils_filework_w.h"
