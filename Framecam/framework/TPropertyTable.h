// Declaration tables of a camera instance's properties, laid out as the utility library
// reads them (qvutils_data.h): 1184-byte entries, ended by an entry with an empty name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <vector>

namespace framecam {

struct TPropertyDecl {
  const char* name;  // at most 31 characters
  int32_t type;
  int32_t count;
  int32_t flag;
  const char* german;  // UTF-8 here, Windows-1252 in the entry
  const char* english;
  const char* unit = "";
};

class TPropertyTable {
 public:
  // Every field is written at its offset; the initial values are zero. Throws
  // std::length_error for a name or text that does not fit its field.
  TPropertyTable(std::initializer_list<TPropertyDecl> declarations);
  const void* pData() const { return mBytes.data(); }
  size_t entries() const { return mBytes.size() / 1184 - 1; }

 private:
  std::vector<unsigned char> mBytes;
};

// The properties every object of an instance declares: the three object pointers and
// class names, and the debug flag.
const TPropertyTable& commonPropertyTable();
// The tables the camera, the grabber and the connector declare after the common one.
const TPropertyTable& cameraPropertyTable();
const TPropertyTable& grabberPropertyTable();
const TPropertyTable& connectorPropertyTable();

}  // namespace framecam
