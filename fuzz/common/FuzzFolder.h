// A private folder for fuzz entries whose readers take a path (and find further files
// beside it): made once per process, removed at its end.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace fuzzsupport {

inline const std::filesystem::path& folder() {
  static const std::filesystem::path dir = [] {
    std::string name = (std::filesystem::temp_directory_path() / "raysmith_fuzz_XXXXXX").string();
    if (!::mkdtemp(name.data())) std::abort();
    static struct TRemove {
      std::filesystem::path p;
      ~TRemove() {
        std::error_code ec;
        std::filesystem::remove_all(p, ec);
      }
    } remove{name};
    return std::filesystem::path(name);
  }();
  return dir;
}

// Writes the bytes to a file of that name in the folder and returns its path.
inline std::string write(const std::string& name, const uint8_t* data, size_t size) {
  const std::filesystem::path p = folder() / name;
  std::ofstream(p, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data), std::streamsize(size));
  return p.string();
}

}  // namespace fuzzsupport
