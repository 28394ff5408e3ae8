#include "TSplitMergeQVLQVR.h"

#include <unistd.h>

#include <string>

#include "AtomicFile.h"
#include "FileInUse.h"
#include "QVMemIniFile.h"
#include "ReadFile.h"
#include "TGyraFileHeader.h"
#include "TImageRayFileRead.h"
#include "TLanguage.h"
#include "TLvkData.h"
#include "TQVRContainer.h"
#include "qvexception.h"

namespace {

constexpr const char* kSplitMergeQVLQVRSource = "TSplitMergeQVLQVR";

// The container to copy must be a regular file of at most 4 GiB: a name that leads to a
// FIFO would hold the merge for ever, one that leads to /dev/zero would fill the disk.
void vCheckSource(const std::string& source) {
  const qv::TReadOpen opened = qv::openForReading(source, int64_t(0xFFFFFFFF));
  if (opened.state == qv::TReadOpen::kOpened) {
    ::close(opened.fd);
    return;
  }
  throw qv::error(0xE3037173, kSplitMergeQVLQVRSource, __LINE__, "%s", opened.why.c_str());
}

// The caught failure in other words, under code; where it happened stays in the details.
qv::Error errRephrased(const qv::Error& caught, uint32_t code, int line, const std::string& text) {
  qv::Error e = qv::error(code, kSplitMergeQVLQVRSource, line, "%s", text.c_str());
  for (const qv::TraceLine& t : caught.traceLines()) e = qv::trace(t.source.c_str(), t.line, t.text.c_str());
  return e;
}

// Raises the failure e of reading path anew as text (a format of de and en with the path and
// e's text), unless e names path already. Called from the handler of e.
[[noreturn]] void vRaiseNamingFile(const qv::Error& e, const std::string& path, int line, const char* text) {
  if (e.text().find("'" + path + "'") != std::string::npos) throw;
  throw errRephrased(e, e.code(), line, qv::format(text, path.c_str(), e.text().c_str()));
}

// Opens and closes the container with the reader (held: the file to read, null: the one path
// leads to). What the reader finds wrong is said naming the file: the commands read one file
// and write another.
void vReadContainer(Gyra::TImageRayFileRead& reader, const std::string& path, const qv::TFileInUse* held = nullptr) {
  try {
    if (held)
      reader.vOpenHeld(*held, false, false);
    else
      reader.vOpen(path.c_str(), false, false);
    reader.vClose();
  } catch (const qv::Error& e) {
    vRaiseNamingFile(e, path, __LINE__, QV_LANG("Datei '%s' kann nicht gelesen werden: %s", "Cannot read file '%s': %s"));
  }
}

// The LID file to merge: ini text holding a LID that the LID model reads, the section "Lvk"
// with its grid and the values of "Lvk/Data". A file that is no text, holds no LID or one
// that cannot be read is refused naming it and why: merged, it would leave the container's
// LID as it was or broken, without a word.
QVMemIniFile lidFile(const std::string& path, Gyra::TLvkData& lid) {
  constexpr uint32_t kNoLid = 0x5100000;
  QVMemIniFile ini;
  ini.vReadFromFileText(qv::readWholeLidFile(path), path);
  ini.vSetFileName(path);
  if (!ini.bSectionExists("Lvk"))
    throw qv::error(kNoLid, kSplitMergeQVLQVRSource, __LINE__,
                    QV_LANG("Die Datei '%s' enthält keine Lvk: die Sektion [Lvk] fehlt",
                            "File '%s' holds no LID: the section [Lvk] is missing"),
                    path.c_str());
  try {
    lid.vReadIni(&ini, nullptr);
  } catch (const qv::Error& e) {
    vRaiseNamingFile(e, path, __LINE__,
                     QV_LANG("Die Lvk der Datei '%s' kann nicht gelesen werden: %s", "The LID of file '%s' cannot be read: %s"));
  }
  if (!lid.bIsValid())
    throw qv::error(kNoLid, kSplitMergeQVLQVRSource, __LINE__,
                    QV_LANG("Die Datei '%s' enthält keine Lvk: die Sektion [Lvk/Data] mit ihren Werten fehlt",
                            "File '%s' holds no LID: the section [Lvk/Data] with its values is missing"),
                    path.c_str());
  return ini;
}

// The container's angle sections that the LID file does not replace belong to the container's
// own grid: where they would lay other angles under the file's values (a finer grid merged
// into a coarser one), they go, and the file's grid states its angles by its steps.
void vDropForeignAngles(QVMemIniFile& header, const QVMemIniFile& lidIni, const Gyra::TLvkData& lid) {
  Gyra::TLvkData merged = lid;
  merged._vReadIniAngles(&header, "Lvk");
  const struct {
    const char* section;
    bool same;
  } angles[] = {{"Lvk/C", merged.rGetCAngles() == lid.rGetCAngles()},
                {"Lvk/G", merged.rGetGammaAngles() == lid.rGetGammaAngles()}};
  for (const auto& a : angles)
    if (!a.same && !lidIni.bSectionExists(a.section) && header.bSectionExists(a.section))
      header.vDeleteSection(a.section);
}

}  // namespace

uint32_t TSplitMergeQVLQVR::ulSplit(const char* containerPath, const char* lidPath) {
  try {
    const std::string container = containerPath ? containerPath : "";
    // The container is in use until its LID is written: the save refuses it under any name.
    const qv::TFileInUse source(container, "die Quelle", "the source");
    Gyra::TImageRayFileRead reader;
    vReadContainer(reader, container);
    QVMemIniFile lid(static_cast<const QVMemIniFile&>(reader.rGetHeader()));
    lid.vOverwriteFile(lidPath);
    return 0;
  }
  QV_CATCH_TRACE("TSplitMergeQVLQVR::ulSplit")
}

uint32_t TSplitMergeQVLQVR::ulMerge(const char* lidPath, const char* sourcePath, const char* destPath) {
  return _ulMerge(lidPath, sourcePath, nullptr, destPath);
}

uint32_t TSplitMergeQVLQVR::ulMerge(const char* lidPath, const qv::TFileInUse& source, const char* destPath) {
  return _ulMerge(lidPath, source.sPath().c_str(), &source, destPath);
}

uint32_t TSplitMergeQVLQVR::_ulMerge(const char* lidPath, const char* sourcePath, const qv::TFileInUse* held,
                                     const char* destPath) {
  try {
    const std::string source = sourcePath ? sourcePath : "";
    const std::string dest = destPath ? destPath : "";
    const std::string lidName = lidPath ? lidPath : "";
    // Refused before anything is read or written: the copy would replace its own source. (A
    // file in use, the open container among them, the copy's save refuses under any name.)
    if (source == dest)
      throw qv::error(0xE5137171, kSplitMergeQVLQVRSource, __LINE__,
                      QV_LANG("Quelle '%s' und Ziel '%s' sind dieselbe Datei",
                              "Source '%s' and target '%s' are the same file"),
                      source.c_str(), dest.c_str());
    if (!held) vCheckSource(source);  // a held file is refused by its reading when it is no container
    // The LID file read is in use until the copy is written: the copy is never put in its place.
    const qv::TFileInUse lidInUse(lidName, "die Quell-Lvk-Datei", "the source LID file");
    Gyra::TLvkData lidData;
    const QVMemIniFile lid = lidFile(lidName, lidData);

    Gyra::TImageRayFileRead reader;
    vReadContainer(reader, source, held);
    Gyra::TGyraFileHeader header;
    header = static_cast<const QVMemIniFile&>(reader.rGetHeader());
    const int64_t rays = header.iReadLongLong("Strahlen", "Strahlenanzahl", 0);  // may pass 2^31
    const int32_t images = header.iReadInteger("Strahlen", "Bildanzahl", 0);
    header.vCopyLvkSections(lid);
    vDropForeignAngles(header, lid, lidData);
    header.vCopyOffsetCorrection(lid);
    header.vWriteLongLong("Strahlen", "Strahlenanzahl", rays);
    header.vWriteInteger("Strahlen", "Bildanzahl", images);

    // The copy with its new header block is written whole beside the destination and put in
    // place at the end, so that a failure leaves an existing destination as it was. The
    // records, calibration pictures and data items stay as in the source.
    try {
      if (held)
        qvrayfile::vCopyWithHeader(*held, dest, header);
      else
        qvrayfile::vCopyWithHeader(source, dest, header);
    } catch (const qv::Error& e) {
      // What the copy ran into (a write-protected target, a full disk), naming the file.
      throw errRephrased(e, 0xE3037173, __LINE__, e.text());
    }
    return 0;
  }
  QV_CATCH_TRACE("TSplitMergeQVLQVR::ulMerge")
}
