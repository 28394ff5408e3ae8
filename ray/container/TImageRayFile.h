// Base of the container reader and writer: the header, the file and its name.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "TGyraFileHeader.h"

class TReportFile;

namespace Gyra {

class TImageRayFile {
 public:
  TImageRayFile();
  TImageRayFile(const TImageRayFile&) = delete;
  TImageRayFile& operator=(const TImageRayFile&) = delete;
  // Closes an open file.
  virtual ~TImageRayFile();
  // Keeps the base abstract; reader and writer implement it as doing nothing.
  virtual void vAbstract() = 0;

  bool bIsOpen() const { return _pFile != nullptr; }
  // Path of the last successful open or create; kept after closing.
  const char* pcGetFilename() const { return _sFileName.c_str(); }
  // Reader: the header-block offset of the file. Writer: the position of the offset field.
  uint32_t ulGetHeaderOffset() const { return _ulHeaderOffset; }
  TGyraFileHeader& rGetHeader() { return _Header; }
  const TGyraFileHeader& rGetHeader() const { return _Header; }

  // Makes the stream of an opened or created file from its descriptor (the default
  // buffers it with fdopen). Tests put in streams whose writes or close fail.
  using TStreamOpener = FILE* (*)(int fd, const char* mode);
  // Returns the previous opener; nullptr goes back to the default.
  static TStreamOpener pSetStreamOpener(TStreamOpener opener);

 protected:
  // Closes the stream when one is open; nothing else changes.
  void _vCloseFile();
  // Opens a stream with a buffer large enough for whole records.
  static FILE* _pOpenStream(int fd, const char* mode);

  TGyraFileHeader _Header;
  std::string _sFileName;
  FILE* _pFile = nullptr;
  uint32_t _ulHeaderOffset = 0;
  std::unique_ptr<TReportFile> _pReport;
};

// Installs a stream opener for a scope and puts the previous one back at its end.
class TStreamOpenerGuard {
 public:
  explicit TStreamOpenerGuard(TImageRayFile::TStreamOpener opener)
      : _previous(TImageRayFile::pSetStreamOpener(opener)) {}
  ~TStreamOpenerGuard() { TImageRayFile::pSetStreamOpener(_previous); }
  TStreamOpenerGuard(const TStreamOpenerGuard&) = delete;
  TStreamOpenerGuard& operator=(const TStreamOpenerGuard&) = delete;

 private:
  TImageRayFile::TStreamOpener _previous;
};

}  // namespace Gyra
