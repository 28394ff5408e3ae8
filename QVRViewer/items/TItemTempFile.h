// A view's private temporary file holding an item's bytes: a new name per item (with the
// item's extension), written whole, read back, deleted when replaced or dropped.
#pragma once

#include <string>

namespace qvr {

class TItemTempFile {
 public:
  ~TItemTempFile() { vDelete(); }
  // Deletes the current file and takes a new name; createEmpty leaves an empty file there,
  // otherwise nothing exists under the name yet. 0x3500000 when no name can be had.
  void vNew(const std::string& extension, bool createEmpty);
  void vDelete();
  // Writes the bytes into the named file: 0x3500000 / 0x3600000 on failure.
  void vWrite(const void* data, size_t size) const;
  // The file's bytes; 0x3200000 when it cannot be read.
  std::string sRead() const;
  const std::string& sPath() const { return _path; }
  bool bEmpty() const { return _path.empty(); }

 private:
  std::string _path;
};

}  // namespace qvr
