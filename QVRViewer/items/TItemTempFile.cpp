/*
 * Keeps one temporary file by its path: vNew replaces it, and vWrite and sRead open it anew for
 * each call. An empty path means that there is no file.
 */
#include "TItemTempFile.h"

#include <cstdio>
#include <fstream>
#include <iterator>

#include "TLanguage.h"
#include "qvexception.h"
#include "qvutils_filework.h"

namespace qvr {

void TItemTempFile::vDelete() {
  // Clearing the path below makes a repeated call, or the destructor after it, do nothing.
  if (!_path.empty()) std::remove(_path.c_str());
  _path.clear();
}

void TItemTempFile::vNew(const std::string& extension, bool createEmpty) {
  vDelete();
  char buffer[kFileWorkMaxPath] = {};
  if (ulFileWork_GetTempFileNameA(extension.c_str(), buffer, sizeof buffer) != 0)
    throw qv::error(0x3500000, __FILE__, __LINE__,
                    QV_LANG("Fehler beim Anlegen der temporären Datei", "Error creating temporary file"));
  // Set after success, so a failed vNew leaves the object empty.
  _path = buffer;
  if (!createEmpty) std::remove(_path.c_str());
}

void TItemTempFile::vWrite(const void* data, size_t size) const {
  std::ofstream out(_path, std::ios::binary | std::ios::trunc);
  if (!out)
    throw qv::error(0x3500000, __FILE__, __LINE__,
                    QV_LANG("Fehler beim Anlegen der temporären Datei", "Error creating temporary file"));
  out.write(static_cast<const char*>(data), std::streamsize(size));
  // Flushing brings a buffered write error to light before the check below.
  out.flush();
  if (!out)
    throw qv::error(0x3600000, __FILE__, __LINE__,
                    QV_LANG("Fehler beim Schreiben der temporären Datei", "Error writing temporary file"));
}

std::string TItemTempFile::sRead() const {
  std::ifstream in(_path, std::ios::binary);
  if (!in) throw qv::error(0x3200000, __FILE__, __LINE__, "%s", "");
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace qvr
