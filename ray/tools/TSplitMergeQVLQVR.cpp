#include "TSplitMergeQVLQVR.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "AtomicFile.h"
#include "QVMemIniFile.h"
#include "ReadFile.h"
#include "TGyraFileHeader.h"
#include "TImageRayFileRead.h"
#include "TQVRContainer.h"
#include "qvexception.h"

namespace {

constexpr const char* kSplitMergeQVLQVRSource = "TSplitMergeQVLQVR";

// Copies the container at source into the open descriptor; false on any failure. A name that
// leads to no regular file, or to one larger than a container can be, is refused naming it
// (a FIFO held the merge for ever, a link to /dev/zero filled the disk).
bool bCopyInto(const std::string& source, int fd) {
  const qv::TReadOpen opened = qv::openForReading(source, int64_t(0xFFFFFFFF));
  if (opened.state == qv::TReadOpen::kNotRegular || opened.state == qv::TReadOpen::kTooLarge)
    throw qv::error(0xE3037173, kSplitMergeQVLQVRSource, __LINE__, "%s", opened.why.c_str());
  if (opened.state != qv::TReadOpen::kOpened) return false;
  const int in = opened.fd;
  std::vector<char> buf(1 << 20);
  bool ok = true;
  for (;;) {
    const ssize_t n = ::read(in, buf.data(), buf.size());
    if (n == 0) break;
    if (n < 0) {
      ok = false;
      break;
    }
    for (ssize_t done = 0; done < n;) {
      const ssize_t w = ::write(fd, buf.data() + done, size_t(n - done));
      if (w <= 0) {
        ok = false;
        break;
      }
      done += w;
    }
    if (!ok) break;
  }
  ::close(in);
  return ok;
}

}  // namespace

uint32_t TSplitMergeQVLQVR::ulSplit(const char* containerPath, const char* lidPath) {
  try {
    Gyra::TImageRayFileRead reader;
    reader.vOpen(containerPath, false, false);
    reader.vClose();
    QVMemIniFile lid(static_cast<const QVMemIniFile&>(reader.rGetHeader()));
    lid.vOverwriteFile(lidPath);
    return 0;
  }
  QV_CATCH_TRACE("TSplitMergeQVLQVR::ulSplit")
}

uint32_t TSplitMergeQVLQVR::ulMerge(const char* lidPath, const char* sourcePath, const char* destPath) {
  try {
    const std::string source = sourcePath ? sourcePath : "";
    const std::string dest = destPath ? destPath : "";
    if (source == dest) throw qv::error(0xE5137171, kSplitMergeQVLQVRSource, __LINE__, nullptr);

    // The copy is made and mended beside the destination and put in place at the end,
    // so that a failure leaves an existing destination as it was.
    std::unique_ptr<qv::TAtomicFile> copy;
    try {
      copy = std::make_unique<qv::TAtomicFile>(dest);
    } catch (const qv::Error&) {
      throw qv::error(0xE3037173, kSplitMergeQVLQVRSource, __LINE__, nullptr);
    }
    if (!bCopyInto(source, copy->fd())) throw qv::error(0xE3037173, kSplitMergeQVLQVRSource, __LINE__, nullptr);
    const std::string work = copy->tempPath();

    Gyra::TImageRayFileRead reader;
    reader.vOpen(work.c_str(), false, false);
    reader.vClose();
    Gyra::TGyraFileHeader header;
    header = static_cast<const QVMemIniFile&>(reader.rGetHeader());
    const int64_t rays = header.iReadLongLong("Strahlen", "Strahlenanzahl", 0);  // may pass 2^31
    const int32_t images = header.iReadInteger("Strahlen", "Bildanzahl", 0);

    QVMemIniFile lid;
    lid.vReadFromIniFile(lidPath ? lidPath : "");
    header.vCopyLvkSections(lid);
    header.vCopyOffsetCorrection(lid);
    header.vWriteLongLong("Strahlen", "Strahlenanzahl", rays);
    header.vWriteInteger("Strahlen", "Bildanzahl", images);

    if (FILE* f = std::fopen(work.c_str(), "r+b")) {
      std::fclose(f);
    } else {
      const uint32_t code = qv::error(0xE3537172, kSplitMergeQVLQVRSource, __LINE__, nullptr).code();
      return code;
    }
    // Rewrites the header block without touching the records, calibration pictures or
    // data items behind it.
    qvrayfile::vReplaceHeader(work, header);
    copy->commit();
    return 0;
  }
  QV_CATCH_TRACE("TSplitMergeQVLQVR::ulMerge")
}
