// The reader/writer class of a ray-file format bit (the table of TRayFormats), in the
// order the ray tools test the bits.
#pragma once

#include <memory>
#include <string>

class TRayFile;

// A file object of the format's class on path; null for a format without one (the LID
// file, ERF, Hella, or no format at all).
std::unique_ptr<TRayFile> pCreateRayFileOfFormat(int format, const std::string& path);
