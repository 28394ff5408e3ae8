#include "QVSpecFileLibrary.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <vector>

#include "QVSpecFileAPI.h"
#include "qvutils_text.h"

namespace qvspec {

namespace {
std::mutex gFolderMutex;
std::string gFolder;

std::string programFolder() {
  std::error_code ec;
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return {};
  return exe.parent_path().string();
}

std::vector<std::string> searchFolders() {
  std::vector<std::string> folders;
  {
    std::lock_guard<std::mutex> lock(gFolderMutex);
    if (!gFolder.empty()) folders.push_back(gFolder);
  }
  if (const char* env = std::getenv("QV_LIBRARY_PATH")) {
    std::string list = env;
    size_t start = 0;
    while (start <= list.size()) {
      size_t end = list.find(':', start);
      if (end == std::string::npos) end = list.size();
      // An empty entry would mean the working directory: skipped.
      if (end > start) folders.push_back(list.substr(start, end - start));
      start = end + 1;
    }
  }
  std::string own = programFolder();
  if (!own.empty()) folders.push_back(own);
  return folders;
}
}  // namespace

std::string sLinuxLibraryName(const std::string& windowsName) {
  std::string name = windowsName;
  if (name.size() > 4) {
    std::string ext = name.substr(name.size() - 4);
    for (auto& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (ext == ".dll") name = "lib" + name.substr(0, name.size() - 4) + ".so";
  }
  return name;
}

void vSetLibraryFolder(const std::string& folder) {
  std::lock_guard<std::mutex> lock(gFolderMutex);
  gFolder = folder;
}

std::string sGetLibraryFolder() {
  std::lock_guard<std::mutex> lock(gFolderMutex);
  return gFolder;
}

std::string sFindLibrary(const std::string& windowsName) {
  const std::string file = sLinuxLibraryName(windowsName);
  for (const auto& folder : searchFolders()) {
    std::filesystem::path p = std::filesystem::path(folder) / file;
    if (!p.is_absolute()) continue;  // relative folders would depend on the working directory
    std::error_code ec;
    if (std::filesystem::is_regular_file(p, ec)) return p.string();
  }
  return {};
}

void* pvLoadLibrary(const std::string& windowsName, std::string* errorText) {
  std::string path = sFindLibrary(windowsName);
  if (path.empty()) {
    if (errorText) *errorText = sLinuxLibraryName(windowsName) + " not found";
    return nullptr;
  }
  void* h = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!h && errorText) {
    const char* msg = dlerror();
    *errorText = msg ? msg : "dlopen failed";
  }
  return h;
}

void vFreeLibrary(void* handle) {
  if (handle) dlclose(handle);
}

void* pvGetSymbol(void* handle, const char* name) { return handle ? dlsym(handle, name) : nullptr; }

// ---------------------------------------------------------------------------

std::u16string toUtf16(std::string_view s) { return qvutils::toUtf16(s); }

std::string fromUtf16(const char16_t* t) { return qvutils::fromUtf16(t); }

}  // namespace qvspec
