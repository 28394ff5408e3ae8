/*
 * Reads a ray-data container into memory and writes new versions of it. Opening checks the file
 * header, header text, calibration pictures and element data in locals, then moves them into the
 * object; the image records stay on disk, and a hold on the opened file is kept. Edits change the
 * header text, picture blocks and the element tree in memory. Saving copies the leading part of
 * the held file, then writes a fresh header block, pictures and elements behind it, so a file must
 * be open before a save. Free functions build on this to copy a container with another header or
 * extract its elements.
 */
#include "TQVRContainer.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

#include "AtomicFile.h"
#include "FileTarget.h"
#include "LittleEndian.h"
#include "ReadFile.h"
#include "TLanguage.h"
#include "TextCodec.h"
#include "qvexception.h"

namespace qvrayfile {

namespace {
constexpr const char* kSource = "qvrayfile";
constexpr uint32_t kFileId = 0x53EC8B16;
constexpr uint32_t kHeaderStart = 0x53EC8BE8;
constexpr uint32_t kHeaderEnd = 0x53EC8BE9;
constexpr uint32_t kTrailer = 0x53EC8B17;
constexpr uint32_t kPictStart = 0x2A340195;
constexpr uint32_t kPictEnd = 0x2A340196;
constexpr uint32_t kTreeStart = 0x51564954;
constexpr uint32_t kTreeEnd = 0x51564945;
// vParseTree accepts exactly this value and vSerializeTree writes it, so a change to the element
// layout needs a new number here and a branch in the parser.
constexpr uint32_t kTreeVersion = 1;
// Error code that check throws, so a caller can tell a cancelled run from a failed one.
constexpr uint32_t kCancelled = 0x5200000;
// The file header keeps the position of the header block in 32 bits, so a larger file could not be
// addressed. _vOpen, _sWrite and ulFreeSpace share this bound.
constexpr uint64_t kMaxFile = 0xFFFFFFFFull;
// Bounds names and extensions in bytes. The setters and vParseTree apply the same limit, so a name
// that could be set can also be read back; lowering it would make existing element data
// unreadable.
constexpr size_t kMaxName = 4096;
// Bounds item data and descriptions, in the setters as well as in vParseTree. As with kMaxName,
// both sides must stay equal.
constexpr uint32_t kMaxItem = 30000000;
constexpr const char* kCalib = "CalibrationData";
constexpr const char* kItems = "DataContainer";

using qv::le::getU32;
void put32(std::vector<uint8_t>& out, uint32_t v) {
  uint8_t b[4];
  qv::le::putU32(b, v);
  out.insert(out.end(), b, b + 4);
}
// Length first, then the bytes without a terminating zero; Cursor::text reads this form back.
void putText(std::vector<uint8_t>& out, const std::string& s) {
  put32(out, static_cast<uint32_t>(s.size()));
  out.insert(out.end(), s.begin(), s.end());
}

struct FileCloser {
  void operator()(FILE* f) const { if (f) std::fclose(f); }
};
using File = std::unique_ptr<FILE, FileCloser>;

// A write that failed, with its reason when the system gave one (the disk is full, ...).
qv::Error writeError(const std::string& path, int err) {
  if (err == 0)
    return qv::error(0x3600000, kSource, __LINE__,
                     QV_LANG("Die Datei '%s' kann nicht geschrieben werden", "Cannot write file '%s'"), path.c_str());
  return qv::error(0x3600000, kSource, __LINE__,
                   QV_LANG("Die Datei '%s' kann nicht geschrieben werden: %s", "Cannot write file '%s': %s"),
                   path.c_str(), qv::sErrnoReason(err).c_str());
}

qv::Error readError(const std::string& path, const char* what) {
  return qv::error(0x3300000, kSource, __LINE__,
                   QV_LANG("Fehler beim Lesen des Containers '%s': %s", "Error reading container '%s': %s"),
                   path.c_str(), what);
}

// Seeks anew for each read, so callers may jump about in the file and depend on no earlier
// position. A short read counts as the end of the file and throws, hence the buffer is completely
// filled on return.
void readAt(FILE* f, uint64_t offset, void* buf, size_t n, const std::string& path) {
  if (fseeko(f, static_cast<off_t>(offset), SEEK_SET) != 0 || std::fread(buf, 1, n, f) != n)
    throw readError(path, QV_LANG("unerwartetes Dateiende", "unexpected end of file"));
}

uint32_t u32At(FILE* f, uint64_t offset, const std::string& path) {
  uint8_t b[4];
  readAt(f, offset, b, 4, path);
  return getU32(b);
}

// Cancelling travels as an exception, so it unwinds like an error and the steps after the call do
// not run.
void check(bool cancelled) {
  if (cancelled) throw qv::error(kCancelled, kSource, __LINE__, QV_LANG("Abgebrochen", "Cancelled"));
}

// A reader over a byte range that refuses to run past its end.
struct Cursor {
  const uint8_t* p;
  size_t left;
  uint32_t u32() {
    if (left < 4)
      throw qv::error(0x3300000, kSource, __LINE__,
                      QV_LANG("Elementdaten: unerwartetes Ende", "Element data: unexpected end"));
    uint32_t v = getU32(p);
    p += 4;
    left -= 4;
    return v;
  }
  uint8_t u8() {
    if (left < 1)
      throw qv::error(0x3300000, kSource, __LINE__,
                      QV_LANG("Elementdaten: unerwartetes Ende", "Element data: unexpected end"));
    --left;
    return *p++;
  }
  // Returns a pointer into the parsed buffer, not a copy; it is valid as long as that buffer
  // lives. The field's own limit is tested first, so an absurd length is reported as too long and
  // not as a missing end. Nothing is consumed when it throws.
  const uint8_t* bytes(size_t n, size_t limit) {
    if (n > limit)
      throw qv::error(0x3300000, kSource, __LINE__,
                      QV_LANG("Elementdaten: Feld von %zu Bytes zu lang", "Element data: field of %zu bytes too long"),
                      n);
    if (n > left)
      throw qv::error(0x3300000, kSource, __LINE__,
                      QV_LANG("Elementdaten: unerwartetes Ende", "Element data: unexpected end"));
    const uint8_t* r = p;
    p += n;
    left -= n;
    return r;
  }
  // The length comes from the data, so it passes through bytes before a string of that size is
  // allocated.
  std::string text(size_t limit) {
    uint32_t n = u32();
    const uint8_t* b = bytes(n, limit);
    return std::string(reinterpret_cast<const char*>(b), n);
  }
};

// What the container writer put between the image records and the header block: calibration
// pictures and element data, where they fill that space up to the header without a gap. A key
// that points into that space at anything else leaves it as it is (nothing is cut).
struct TTail {
  uint64_t start = 0;  // the header offset when there is none
  std::vector<std::pair<std::string, std::vector<uint8_t>>> pictures;
  bool items = false;  // the element data lie there
};

// Collects what the header's keys point at before the header block, then works backwards from the
// block to see how far these pieces join up. Reads from the file and leaves the container alone,
// so _vOpen can call it before it takes over the new state.
TTail findTail(FILE* f, const std::string& path, uint64_t size, uint64_t recordsStart, uint64_t headerOffset,
               const QVMemIniFile& header) {
  struct TPiece {
    uint64_t offset = 0, length = 0;  // length 0: not a sound block
    const char* key = nullptr;        // nullptr: the element data
  };
  std::vector<TPiece> pieces;
  for (const char* key : {"ThetaImage", "PhiImage"}) {
    if (!header.bValueExists(kCalib, key)) continue;
    const int64_t off = header.iReadLongLong(kCalib, key, -1);
    if (off < 0 || uint64_t(off) >= headerOffset) continue;  // behind the header: moved anyway
    TPiece piece{uint64_t(off), 0, key};
    // 32 bytes is the smallest picture record: 28 of head and 4 of end marker, with no pixels. The
    // test also keeps the read of the head in front of the header block.
    if (uint64_t(off) >= recordsStart && uint64_t(off) + 32 <= headerOffset) {
      uint8_t b[28];
      readAt(f, piece.offset, b, 28, path);
      const uint64_t lines = getU32(b + 12), cols = getU32(b + 16);
      // Four bytes per pixel: 2 lines of 3 columns make 28 + 24 + 4 = 56 bytes. Comparing lines *
      // cols with the file size first keeps the multiplication by 4 from overflowing; 0 marks the
      // piece as not sound.
      const uint64_t length = lines * cols <= size ? 28 + lines * cols * 4 + 4 : 0;
      if (getU32(b) == kPictStart && getU32(b + 4) == 2 && getU32(b + 8) == 4 && length &&
          piece.offset + length <= headerOffset && u32At(f, piece.offset + length - 4, path) == kPictEnd)
        piece.length = length;
    }
    // A piece that failed the tests is still listed, with length 0, because its position can rule
    // out cutting the tail below.
    pieces.push_back(piece);
  }
  if (header.bSectionExists(kItems)) {
    const int64_t off = header.iReadLongLong(kItems, "Offset", -1);
    const int64_t len = header.iReadLongLong(kItems, "Size", -1);
    if (off >= 0 && uint64_t(off) < headerOffset) {
      // Element data are judged by place and length alone; their content has been parsed by _vOpen
      // before this runs.
      const bool sound = uint64_t(off) >= recordsStart && len > 0 && uint64_t(off) + uint64_t(len) <= headerOffset;
      pieces.push_back({uint64_t(off), sound ? uint64_t(len) : 0, nullptr});
    }
  }
  // Sound pieces that end where the next one begins, up to the header block.
  TTail tail;
  tail.start = headerOffset;
  // Repeats until no piece ends at the current start, so the order of the list does not matter.
  // With the header at 1400, theta at 1000 and phi at 1200, each 200 long, the first pass moves
  // the start to 1200, the second to 1000, and the third finds nothing. The start moves down
  // strictly, which ends the loop.
  for (bool found = true; found;) {
    found = false;
    for (const TPiece& p : pieces)
      if (p.length && p.offset < tail.start && p.offset + p.length == tail.start) {
        tail.start = p.offset;
        found = true;
      }
  }
  // One unsound piece inside the tail, or one that reaches across its start, discards the whole
  // tail. Cutting there would drop or split data that a key still points to.
  for (const TPiece& p : pieces)
    if ((p.offset >= tail.start && !p.length) || (p.offset < tail.start && p.offset + p.length > tail.start))
      return {headerOffset, {}, false};
  for (const TPiece& p : pieces) {
    // A piece in front of the tail belongs to the part that is copied unchanged, so its offset
    // stays right.
    if (p.offset < tail.start) continue;
    if (!p.key) {
      tail.items = true;
      continue;
    }
    // The pictures are loaded now because a save that cuts the tail has to write them again behind
    // the header.
    std::vector<uint8_t> bytes(static_cast<size_t>(p.length));
    readAt(f, p.offset, bytes.data(), bytes.size(), path);
    tail.pictures.emplace_back(p.key, std::move(bytes));
  }
  return tail;
}

}  // namespace

// Node 0 is the root folder and is present in an empty container too. Code that walks up the tree
// ends at this number, and _sWrite takes more than one node to mean that there are elements.
TQVRContainer::TQVRContainer() {
  TNode root;
  root.folder = true;
  _nodes[0] = root;
}

// Changes are tracked in two places, this flag and the header object. Clearing resets both, while
// setting touches the flag alone.
void TQVRContainer::vSetChanged(bool c) {
  _changed = c;
  if (!c) _header.vClearChange();
}

// Holds the picture until the next save, replacing one set earlier under the same key. The bytes
// are written as given, so they must form a whole picture record with its markers; _vOpen refuses
// a file whose picture behind the header lacks them.
void TQVRContainer::vSetCalibrationBlock(const std::string& key, std::vector<uint8_t> bytes) {
  if (key != "ThetaImage" && key != "PhiImage")
    throw qv::error(0x5100000, "qvrayfile", __LINE__,
                    QV_LANG("Unbekanntes Kalibrierbild '%s'", "Unknown calibration picture '%s'"), key.c_str());
  auto it = std::find_if(_blocks.begin(), _blocks.end(), [&](const TBlock& b) { return b.key == key; });
  if (it == _blocks.end()) it = _blocks.insert(_blocks.end(), TBlock{key, {}});
  it->bytes = std::move(bytes);
  // The file still has the old picture in its tail. Cutting the tail keeps the next save from
  // copying it along as dead bytes.
  if (std::any_of(_tailBlocks.begin(), _tailBlocks.end(), [&](const TBlock& b) { return b.key == key; }))
    _cutTail = true;
  _changed = true;
}

// Gathers the pictures that go behind the new header block. When the tail is cut, its pictures
// join in unless _blocks has a newer one under the same key. The result points into both member
// lists and is valid until one of them changes.
std::vector<const TQVRContainer::TBlock*> TQVRContainer::_vBlocksToWrite() const {
  std::vector<const TBlock*> blocks;
  if (_cutTail)
    for (const TBlock& t : _tailBlocks)
      if (std::none_of(_blocks.begin(), _blocks.end(), [&](const TBlock& b) { return b.key == t.key; }))
        blocks.push_back(&t);
  for (const TBlock& b : _blocks) blocks.push_back(&b);
  // In the order the container writer puts them: theta, then phi.
  std::stable_sort(blocks.begin(), blocks.end(),
                   [](const TBlock* a, const TBlock* b) { return a->key == "ThetaImage" && b->key != "ThetaImage"; });
  return blocks;
}

// --- open

void TQVRContainer::vOpen(const std::string& path, const TProgress& progress) { _vOpen(path, nullptr, progress); }

// Opens the file that the given hold refers to and not whatever its path leads to now; the path
// serves for messages and as the container's name.
void TQVRContainer::vOpenHeld(const qv::TFileInUse& held, const TProgress& progress) {
  _vOpen(held.sPath(), &held, progress);
}

// Reads and checks everything first and replaces the members at the end. The order follows the
// file: file header, header block, pictures, elements, since the header text supplies the offsets
// for the rest.
void TQVRContainer::_vOpen(const std::string& given, const qv::TFileInUse* heldFile, const TProgress& progress) {
  // A request to abort made before this call does not count, only one that arrives while it runs.
  _abort = false;
  const std::string path = given;  // given may be the name of the container's own hold
  auto cancelled = [&](uint32_t pct, const char* text) { return (progress && progress(pct, text)) || _abort.load(); };
  // A regular file only (a FIFO would block for ever), and never larger than a container.
  int64_t fileSize = 0;
  File f;
  if (heldFile) {
    const int fd = heldFile->iOpenForReading();
    struct stat st{};
    // On success the stream owns the descriptor and closes it; otherwise it has to be closed by
    // hand.
    f.reset(::fstat(fd, &st) == 0 ? fdopen(fd, "rb") : nullptr);
    if (!f) {
      ::close(fd);
      throw readError(path, QV_LANG("Öffnen fehlgeschlagen", "open failed"));
    }
    fileSize = st.st_size;
  } else {
    f.reset(qv::pOpenRegularFile(path, int64_t(kMaxFile), &fileSize));
  }
  // pOpenRegularFile was given the size limit above, but a file reached through a hold has not
  // been measured, so it is compared here.
  const uint64_t size = static_cast<uint64_t>(fileSize);
  if (heldFile && size > kMaxFile)
    throw readError(path, QV_LANG("die Datei ist größer als 4 GiB", "the file exceeds 4 GiB"));
  check(cancelled(0, QV_LANG("Öffnen", "Open")));
  // Twelve bytes hold the three fields read next: file number at 0, version at 4, header offset at
  // 8.
  if (size < 12) throw readError(path, QV_LANG("die Datei ist zu kurz", "too short"));
  if (u32At(f.get(), 0, path) != kFileId)
    throw qv::error(0x3300000, kSource, __LINE__,
                    QV_LANG("Die Datei '%s' ist kein Strahlendaten-Container", "File '%s' is not a ray-data container"),
                    path.c_str());
  const int32_t version = static_cast<int32_t>(u32At(f.get(), 4, path));
  if (version > 2)
    throw qv::error(
        0x600000, kSource, __LINE__,
        QV_LANG("Container '%s': Version %d wird nicht unterstützt", "Container '%s': version %d not supported"),
        path.c_str(), version);
  const uint64_t headerOffset = u32At(f.get(), 8, path);
  // The records begin behind the file header, which takes 24 bytes from version 2 on and 12
  // before. A header block in front of that point would overlap the file header.
  const uint64_t recordsStart = version >= 2 ? 24 : 12;
  // 16 is the frame of the block, 12 bytes before the text and 4 of end marker after it. The
  // length of the text itself is tested once it has been read.
  if (headerOffset < recordsStart || headerOffset + 16 > size)
    throw readError(path, QV_LANG("Position des Kopfblocks außerhalb der Datei", "header offset out of range"));

  // Header block.
  uint8_t head[12];
  readAt(f.get(), headerOffset, head, 12, path);
  if (getU32(head) != kHeaderStart || getU32(head + 4) != 1)
    throw readError(path, QV_LANG("beschädigter Kopfblock", "damaged header block"));
  const uint64_t textLength = getU32(head + 8);
  if (textLength < 1 || headerOffset + 12 + textLength + 4 > size)
    throw readError(path, QV_LANG("Länge des Kopfblocks außerhalb der Datei", "header length out of range"));
  // Ini text is read whole and held several times: no more of it than of any ini file.
  if (textLength > uint64_t(qv::kMaxTextFileBytes))
    throw readError(path, qv::format(QV_LANG("der Kopftext hat %llu Bytes; gelesen werden höchstens %lld",
                                             "the header text has %llu bytes; at most %lld are read"),
                                     static_cast<unsigned long long>(textLength),
                                     static_cast<long long>(qv::kMaxTextFileBytes))
                              .c_str());
  // The stored length counts the terminating zero, which is why it must be at least 1. The text is
  // cut at its first zero after the end marker has been verified at the full length.
  std::string text(static_cast<size_t>(textLength), '\0');
  readAt(f.get(), headerOffset + 12, text.data(), text.size(), path);
  if (u32At(f.get(), headerOffset + 12 + textLength, path) != kHeaderEnd)
    throw readError(path, QV_LANG("beschädigter Kopfblock", "damaged header block"));
  text.resize(std::strlen(text.c_str()));
  QVMemIniFile header;
  header.vReadFromString(text);
  check(cancelled(20, QV_LANG("Kopfblock", "Header")));

  // Calibration pictures that lie behind the header move with it.
  std::vector<TBlock> blocks;
  for (const char* key : {"ThetaImage", "PhiImage"}) {
    if (!header.bValueExists(kCalib, key)) continue;
    // A key that is present but has no usable number gives -1 and is refused, unlike a missing
    // key, which simply means no picture.
    const int64_t off = header.iReadLongLong(kCalib, key, -1);
    if (off < 0 || uint64_t(off) + 32 > size)
      throw readError(
          path, QV_LANG("Position des Kalibrierbildes außerhalb der Datei", "calibration picture offset out of range"));
    if (uint64_t(off) < headerOffset) continue;  // among the records: copied with them
    uint8_t b[28];
    readAt(f.get(), uint64_t(off), b, 28, path);
    const uint64_t lines = getU32(b + 12), cols = getU32(b + 16);
    if (getU32(b) != kPictStart || getU32(b + 4) != 2 || getU32(b + 8) != 4)
      throw readError(path, QV_LANG("beschädigtes Kalibrierbild", "damaged calibration picture"));
    // The product may wrap for huge dimensions, but the next line looks at lines * cols against
    // the file size first, and two 32-bit factors fit into 64 bits.
    const uint64_t bytes = 28 + lines * cols * 4 + 4;
    if (lines * cols > size || uint64_t(off) + bytes > size)
      throw readError(path, QV_LANG("Kalibrierbild zu groß", "calibration picture too large"));
    TBlock block;
    block.key = key;
    block.bytes.resize(static_cast<size_t>(bytes));
    readAt(f.get(), uint64_t(off), block.bytes.data(), block.bytes.size(), path);
    if (getU32(block.bytes.data() + bytes - 4) != kPictEnd)
      throw readError(path, QV_LANG("beschädigtes Kalibrierbild", "damaged calibration picture"));
    blocks.push_back(std::move(block));
  }
  check(cancelled(50, QV_LANG("Kalibrierbilder", "Calibration")));

  // A second container takes the elements, so a damaged block cannot disturb the tree this object
  // already has. Without an element section its bare root folder becomes the new tree.
  TQVRContainer tree;
  if (header.bSectionExists(kItems)) {
    const int64_t off = header.iReadLongLong(kItems, "Offset", -1);
    const int64_t len = header.iReadLongLong(kItems, "Size", -1);
    // Both numbers are known not to be negative when they are added, so the unsigned sum cannot
    // wrap. The element data may lie before or behind the header block.
    if (off < 0 || len < 0 || uint64_t(off) + uint64_t(len) > size)
      throw readError(path, QV_LANG("Elementdaten außerhalb der Datei", "element data out of range"));
    std::vector<uint8_t> data(static_cast<size_t>(len));
    readAt(f.get(), uint64_t(off), data.data(), data.size(), path);
    try {
      tree.vParseTree(data.data(), data.size());
    } catch (const qv::Error& e) {
      // A damaged block is named with the file it lies in.
      throw qv::error(e.code(), kSource, __LINE__,
                      QV_LANG("Fehler beim Lesen des Containers '%s': %s", "Error reading container '%s': %s"),
                      path.c_str(), e.text().c_str());
    }
  }
  check(cancelled(100, QV_LANG("Elemente", "Elements")));
  TTail tail = findTail(f.get(), path, size, recordsStart, headerOffset, header);

  // Up to here only locals and the abort flag were changed, so an error or a cancel while reading
  // keeps the container opened before. The tail had to be found first, as it needs the header that
  // is moved away below.
  _path = path;
  // The file read, whatever its name leads to by now: a save refuses a name another program
  // gave to another file meanwhile, or a file another program wrote into.
  qv::TFileInUse held({}, qv::kOpenContainerDe, qv::kOpenContainerEn);
  if (heldFile)
    held.vHoldSame(*heldFile);
  else
    held.vHoldOpened(::fileno(f.get()), path);
  _inUse = std::move(held);
  // A new hold starts without a checksum request, so the wish noted by vKeepChecksum is carried
  // out again after each open and save.
  if (_keepChecksum) _inUse.vTakeChecksum();
  _headerOffset = headerOffset;
  _header = std::move(header);
  _header.vClearChange();
  _blocks = std::move(blocks);
  // Remembers where a cut would be made. Without a tail this equals the header offset and nothing
  // is dropped.
  _tailStart = tail.start;
  _tailBlocks.clear();
  for (auto& [key, bytes] : tail.pictures) _tailBlocks.push_back(TBlock{key, std::move(bytes)});
  // Every save writes the element data behind the header: their place before it goes.
  _cutTail = tail.items;
  _nodes = std::move(tree._nodes);
  _nextId = tree._nextId;
  _changed = false;
}

// Applies to the file held now and, through the flag, to those opened or saved later; vClose does
// not take the wish back.
void TQVRContainer::vKeepChecksum() {
  _keepChecksum = true;
  _inUse.vTakeChecksum();
}

// Returns to the state of a new container, releasing the hold on the file. Unsaved changes are
// dropped without a question, and the tree goes back to a bare root folder.
void TQVRContainer::vClose() {
  _path.clear();
  _inUse.vRelease();
  _headerOffset = 0;
  _header = QVMemIniFile();
  _blocks.clear();
  _tailStart = 0;
  _tailBlocks.clear();
  _cutTail = false;
  TQVRContainer empty;
  _nodes = std::move(empty._nodes);
  _nextId = 1;
  _changed = false;
}

// Without elements the whole section goes, since _vOpen takes its presence as a sign that there
// are data to parse.
void vWriteElementKeys(QVMemIniFile& header, uint64_t offset, uint64_t size, size_t items) {
  if (items == 0 || size == 0) {
    header.vDeleteSection(kItems);
    return;
  }
  header.vWriteString(kItems, "Offset", std::to_string(offset));
  header.vWriteString(kItems, "Size", std::to_string(size));
  header.vWriteString(kItems, "Items", std::to_string(items));
}

// Opens the container for the length of the call and hands back its elements in the form
// vSerializeTree writes. With no elements the byte list stays empty instead of holding an empty
// tree.
TElementData elementDataOf(const std::string& path) {
  TQVRContainer container;
  container.vOpen(path, {});
  TElementData data;
  data.items = container.uElementCount();
  if (data.items > 0) data.bytes = container.vSerializeTree();
  return data;
}

// --- save

std::string TQVRContainer::_sComposeHeader(const QVMemIniFile& header, uint64_t headerOffset,
                                           const std::vector<const TBlock*>& blocks, uint64_t& afterHeader,
                                           uint64_t& treeOffset, uint64_t& treeSize,
                                           const std::vector<uint8_t>& tree) const {
  // Works on a copy, so the caller's header keeps its old offsets if the save fails later.
  QVMemIniFile h = header;
  treeSize = tree.size();
  std::string text;
  // Offsets behind the header depend on its length: settle them in a few rounds.
  uint64_t textLength = 0;
  // The offsets are part of the text whose length they depend on. A round writes them for the
  // assumed length and compares it with the real one. The first assumes 0, so at least two rounds
  // are needed; an offset growing from 9990 to 10120 gains a digit and costs another. Returning
  // when the lengths agree guarantees that the offsets in the text are the true ones.
  for (int round = 0; round < 8; ++round) {
    // 12 bytes of block head, the text with its zero, the end marker and the trailer. With the
    // header at 1000 and 500 bytes of text the first picture goes to 1520.
    afterHeader = headerOffset + 12 + textLength + 4 + 4;
    uint64_t pos = afterHeader;
    for (const TBlock* b : blocks) {
      // Only pictures written behind the header get a new offset; one that stays among the records
      // keeps the entry it has.
      h.vWriteString(kCalib, b->key, std::to_string(pos));
      pos += b->bytes.size();
    }
    treeOffset = pos;
    vWriteElementKeys(h, treeOffset, treeSize, tree.empty() ? 0 : uElementCount());
    text = h.sGetWritableFileText();
    if (text.size() + 1 == textLength) return text;
    textLength = text.size() + 1;
  }
  throw qv::error(0x5000000, kSource, __LINE__,
                  QV_LANG("Die Positionen im Kopfblock lassen sich nicht festlegen", "Header offsets do not settle"));
}

// Makes the written file the open one. The members change only after _sWrite has returned, so a
// failed save leaves the edits, the old path and the old hold in place.
void TQVRContainer::vSave(const std::string& path, const TProgress& progress) {
  // The saved file is a new one, whatever its name: the very file renamed into place.
  qv::TFileInUse saved({}, qv::kOpenContainerDe, qv::kOpenContainerEn);
  const std::string text = _sWrite(path, _header, {}, progress, &saved);
  // The saved file holds every block behind its header.
  if (_cutTail) {
    // The blocks are copied into a local list first: the pointers lead into _blocks and
    // _tailBlocks, which are both replaced or emptied next.
    std::vector<TBlock> blocks;
    for (const TBlock* b : _vBlocksToWrite()) blocks.push_back(*b);
    _blocks = std::move(blocks);
    // _sWrite put the header block where the tail began, so later saves must copy up to that
    // point.
    _headerOffset = _tailStart;
    _tailBlocks.clear();
    _cutTail = false;
  }
  _path = path;
  _inUse = std::move(saved);
  if (_keepChecksum) _inUse.vTakeChecksum();
  // Takes over the text as written, with the new offsets. Keeping the old header would leave keys
  // that point into the file before the save.
  _header.vReadFromString(text);
  _header.vClearChange();
  _changed = false;
}

// Writes the same records under another name with the given header and patches. The container
// stays on its own file, with its own header and unsaved state; pictures and elements are taken
// from memory, edits included.
void TQVRContainer::vSaveCopy(const std::string& path, const QVMemIniFile& header,
                              const std::vector<TBytePatch>& patches, const TProgress& progress) {
  _sWrite(path, header, patches, progress);
}

// Builds the target in this order: copied records, header block, pictures, elements, then patches,
// then the commit that puts it under its name. Returns the header text so vSave can adopt it. An
// exception on the way skips the commit.
std::string TQVRContainer::_sWrite(const std::string& path, const QVMemIniFile& header,
                                   const std::vector<TBytePatch>& patches, const TProgress& progress,
                                   qv::TFileInUse* holdNew) {
  if (!bIsOpen())
    throw qv::error(0x5000000, kSource, __LINE__,
                    QV_LANG("Es ist keine Container-Datei geöffnet", "No container file open"));
  _abort = false;
  auto cancelled = [&](uint32_t pct, const char* text) { return (progress && progress(pct, text)) || _abort.load(); };
  // The file opened, wherever its name leads now: another program may have replaced, moved
  // or deleted it since (a save onto that name is refused below; one under another name
  // keeps this version).
  const int opened = _inUse.iOpenForReading();
  File src(fdopen(opened, "rb"));
  if (!src) {
    ::close(opened);
    throw readError(_path, QV_LANG("Öffnen fehlgeschlagen", "open failed"));
  }

  // Left empty when only the root exists; the header then gets no element section and no element
  // bytes are written.
  const std::vector<uint8_t> tree = _nodes.size() > 1 ? vSerializeTree() : std::vector<uint8_t>();
  uint64_t afterHeader = 0, treeOffset = 0, treeSize = 0;
  // Number of leading bytes taken over from the open file, and at the same time the position of
  // the new header block. It is less than the old header offset when the tail is cut.
  const uint64_t keep = _llCopiedBytes();
  const std::vector<const TBlock*> blocks = _vBlocksToWrite();
  const std::string text = _sComposeHeader(header, keep, blocks, afterHeader, treeOffset, treeSize, tree);
  // A header that no reader would take is not written.
  if (text.size() + 1 > uint64_t(qv::kMaxTextFileBytes))
    throw qv::error(0x3600000, kSource, __LINE__,
                    QV_LANG("Die Datei '%s' kann nicht geschrieben werden: der Kopftext hätte %zu Bytes; gelesen "
                            "werden höchstens %lld",
                            "Cannot write file '%s': the header text would have %zu bytes; at most %lld are read"),
                    path.c_str(), text.size() + 1, static_cast<long long>(qv::kMaxTextFileBytes));
  // The elements come last, so their end is the size of the file. It is known before the target is
  // created, and too large a result fails without copying.
  const uint64_t total = treeOffset + treeSize;
  if (total > kMaxFile)
    throw qv::error(0x3600000, kSource, __LINE__,
                    QV_LANG("Der Container '%s' würde größer als 4 GiB", "Container '%s' would exceed 4 GiB"),
                    path.c_str());

  // What is written is a new version of the open file: it may replace that file (a save
  // onto its own name, a tool's copy at its source) while its name still leads there, never
  // another one in use.
  qv::TAtomicFile out(path, &_inUse);
  // One that another program wrote into holds records that are no longer those read: nothing
  // is made of them.
  _inUse.vRefuseIfWrittenInto();
  // The stream gets a duplicate because closing it must not close the descriptor of the target,
  // which is still needed for the patches and the commit. Both descriptors share one file
  // position.
  const int copy = dup(out.fd());
  File dst(copy >= 0 ? fdopen(copy, "wb") : nullptr);
  if (!dst) {
    // Why (the process has no descriptor left, ...), before the close can change errno.
    const int e = errno;
    if (copy >= 0) ::close(copy);
    throw qv::errCannotCreate(kSource, __LINE__, path, e);
  }
  // Skips empty parts, whose data pointer may be null. Clearing errno first lets writeError tell a
  // reason given by this write from one left over by an earlier call.
  auto write = [&](const void* p, size_t n) {
    errno = 0;
    if (n && std::fwrite(p, 1, n, dst.get()) != n) throw writeError(path, errno);
  };
  // Everything before the header block (file header, records, pictures among them) unchanged,
  // but what a cut tail drops (the header offset is patched below). The kernel copies it (no
  // trip through our buffers; reflinks where the file system can); a file system that cannot
  // falls back to the buffered copy below.
  uint64_t copied = 0;
  {
    // With an explicit source offset the kernel leaves the position of the source stream alone.
    // The target is given none, so its shared position moves on and the stream later writes right
    // behind the copied bytes.
    loff_t inOffset = 0;
    while (copied < keep) {
      // Portions of at most 16 MiB let progress and cancelling take effect between the calls.
      const size_t want = static_cast<size_t>(std::min<uint64_t>(uint64_t(1) << 24, keep - copied));
      const ssize_t n = copy_file_range(fileno(src.get()), &inOffset, out.fd(), nullptr, want, 0);
      // Falls back only when the very first call is refused as unsupported. Once bytes have been
      // copied, an error is a real one and is reported.
      if (n < 0 && copied == 0 && (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP))
        break;
      if (n == 0) throw readError(_path, QV_LANG("unerwartetes Dateiende", "unexpected end of file"));
      if (n < 0) throw writeError(path, errno);
      copied += static_cast<uint64_t>(n);
      // The records account for the first 90 percent. keep cannot be 0 here, because the loop runs
      // only while copied is below it.
      check(cancelled(static_cast<uint32_t>(copied * 90 / keep), QV_LANG("Bilddatensätze", "Records")));
    }
  }
  std::vector<uint8_t> buf(1 << 20);
  // Copies whatever the kernel did not. After a complete kernel copy the loop below has nothing
  // left to do.
  if (fseeko(src.get(), static_cast<off_t>(copied), SEEK_SET) != 0)
    throw readError(_path, QV_LANG("Positionieren fehlgeschlagen", "seek failed"));
  while (copied < keep) {
    size_t n = static_cast<size_t>(std::min<uint64_t>(buf.size(), keep - copied));
    if (std::fread(buf.data(), 1, n, src.get()) != n)
      throw readError(_path, QV_LANG("unerwartetes Dateiende", "unexpected end of file"));
    write(buf.data(), n);
    copied += n;
    check(cancelled(static_cast<uint32_t>(copied * 90 / keep), QV_LANG("Bilddatensätze", "Records")));
  }
  std::vector<uint8_t> block;
  // The layout must match the sum in _sComposeHeader: three numbers, the text with its zero, end
  // marker, trailer. A field added here alone would shift every offset stored in the header.
  put32(block, kHeaderStart);
  put32(block, 1);
  put32(block, static_cast<uint32_t>(text.size() + 1));
  block.insert(block.end(), text.begin(), text.end());
  block.push_back(0);
  put32(block, kHeaderEnd);
  put32(block, kTrailer);
  write(block.data(), block.size());
  // The same order as in _sComposeHeader, pictures and then elements; the offsets already stand in
  // the text just written.
  for (const TBlock* b : blocks) write(b->bytes.data(), b->bytes.size());
  write(tree.data(), tree.size());
  check(cancelled(100, QV_LANG("Elemente", "Elements")));
  errno = 0;
  // The stream has to be emptied before the patches. Records still in its buffer would otherwise
  // be written over them afterwards.
  if (std::fflush(dst.get()) != 0) throw writeError(path, errno);
  dst.reset();
  std::vector<TBytePatch> all = patches;
  // The copied file header still names the old position of the header block. With a header moved
  // from 1400 to 1000 by a cut tail, the field at byte 8 gets 1000. Added last, this patch
  // prevails over one from the caller for the same bytes.
  if (keep != _headerOffset) {
    TBytePatch offset{8, {}};
    put32(offset.bytes, static_cast<uint32_t>(keep));
    all.push_back(std::move(offset));
  }
  for (const TBytePatch& p : all) {
    // Patches may change copied bytes only. Behind them lie the header block and the data whose
    // places have just been laid down.
    if (p.offset + p.bytes.size() > keep)
      throw qv::error(0x5000000, kSource, __LINE__,
                      QV_LANG("Änderung hinter den Bilddatensätzen von '%s'", "Patch beyond the records of '%s'"),
                      _path.c_str());
    errno = 0;
    // Writes at a given position without moving the file position. A short write counts as a
    // failure too, and may have no reason to report.
    if (pwrite(out.fd(), p.bytes.data(), p.bytes.size(), static_cast<off_t>(p.offset)) !=
        static_cast<ssize_t>(p.bytes.size()))
      throw writeError(path, errno);
  }
  // Written into while it was copied: the copy mixes two versions.
  _inUse.vRefuseIfWrittenInto();
  // vSave passes a hold for the file put in place and adopts it afterwards; vSaveCopy passes none.
  out.commit(true, holdNew);
  return text;
}

// --- elements

const TQVRContainer::TNode& TQVRContainer::rNode(uint32_t id) const {
  auto it = _nodes.find(id);
  if (it == _nodes.end())
    throw qv::error(0x5100000, kSource, __LINE__, QV_LANG("Element %u existiert nicht", "Element %u doesn't exist"),
                    id);
  return it->second;
}
TQVRContainer::TNode& TQVRContainer::_rNode(uint32_t id) { return const_cast<TNode&>(rNode(id)); }
TQVRContainer::TNode& TQVRContainer::_rFolder(uint32_t id) {
  TNode& n = _rNode(id);
  if (!n.folder)
    throw qv::error(0x5100000, kSource, __LINE__, QV_LANG("Element %u ist kein Ordner", "Element %u is not a folder"),
                    id);
  return n;
}

// Appends an empty element at the end of the folder and returns its number. Numbers count upwards,
// and those of deleted elements are not given out again within the tree; vSerializeTree stores the
// counter so this holds for a saved tree too.
uint32_t TQVRContainer::ulNewElement(uint32_t folder, bool isFolder) {
  TNode& parent = _rFolder(folder);
  // The counter wraps to 0 after the highest 32-bit number. As 0 is the root, it serves as the
  // sign that the numbers are used up.
  if (_nextId == 0)
    throw qv::error(0x5000000, kSource, __LINE__, QV_LANG("Keine Element-Nummern mehr frei", "No element IDs left"));
  TNode n;
  n.id = _nextId++;
  n.parent = folder;
  n.folder = isFolder;
  parent.children.push_back(n.id);
  _nodes[n.id] = std::move(n);
  _changed = true;
  return _nextId - 1;
}

// Replaces name, extension and data together. The tests come before the first change, so a refused
// call leaves the element as it was.
void TQVRContainer::vSetItem(uint32_t id, const std::string& name, const std::string& ext, const void* data,
                             uint32_t size) {
  if (id == 0)
    throw qv::error(0x5100000, kSource, __LINE__,
                    QV_LANG("Der Wurzelordner hat keinen Inhalt", "The root folder has no content"));
  if (size > kMaxItem)
    throw qv::error(0x5100000, kSource, __LINE__,
                    QV_LANG("Datenelement von %u Bytes ist zu groß", "Data item of %u bytes is too large"), size);
  if (name.size() > kMaxName || ext.size() > kMaxName)
    throw qv::error(0x5100000, kSource, __LINE__, QV_LANG("Elementname zu lang", "Element name too long"));
  TNode& n = _rNode(id);
  n.name = name;
  // Folders carry neither extension nor data, whatever is passed in. vParseTree treats a folder
  // with data as damaged, so storing some would make the saved tree unreadable.
  n.ext = n.folder ? std::string() : ext;
  // A null pointer stores an empty item, even when a size is given.
  if (!n.folder) n.data.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + (data ? size : 0));
  _changed = true;
}

void TQVRContainer::vRename(uint32_t id, const std::string& name) {
  if (id == 0)
    throw qv::error(0x5100000, kSource, __LINE__,
                    QV_LANG("Der Wurzelordner hat keinen Namen", "The root folder has no name"));
  if (name.size() > kMaxName)
    throw qv::error(0x5100000, kSource, __LINE__, QV_LANG("Elementname zu lang", "Element name too long"));
  _rNode(id).name = name;
  _changed = true;
}

void TQVRContainer::vSetDescription(uint32_t id, const char* text, uint32_t size) {
  if (id == 0)
    throw qv::error(0x5100000, kSource, __LINE__,
                    QV_LANG("Der Wurzelordner hat keine Beschreibung", "The root folder has no description"));
  if (size > kMaxItem)
    throw qv::error(0x5100000, kSource, __LINE__, QV_LANG("Beschreibung zu groß", "Description too large"));
  // Cut at the first zero byte: "abc" passed with size 4 is stored as three characters. Null
  // clears the description.
  std::string d = text ? std::string(text, size) : std::string();
  d.resize(std::strlen(d.c_str()));  // a size that counts the terminating zero
  _rNode(id).description = std::move(d);
  _changed = true;
}

// Takes the element out of its folder's list but keeps the node. The caller must then erase it or
// hang it in elsewhere, or it would be lost to vSerializeTree, which walks these lists.
void TQVRContainer::_vRemoveFromParent(TNode& n) {
  auto& siblings = _nodes[n.parent].children;
  siblings.erase(std::remove(siblings.begin(), siblings.end(), n.id), siblings.end());
}

// Removes the element and everything below it, children first. The parent's list still names the
// element afterwards; cleaning that is up to the caller.
void TQVRContainer::_vErase(uint32_t id) {
  TNode& n = _rNode(id);
  for (uint32_t c : std::vector<uint32_t>(n.children)) _vErase(c);
  _nodes.erase(id);
}

void TQVRContainer::vDelete(uint32_t id, bool folderWithContent) {
  if (id == 0)
    throw qv::error(0x5100000, kSource, __LINE__,
                    QV_LANG("Der Wurzelordner kann nicht gelöscht werden", "The root folder cannot be deleted"));
  TNode& n = _rNode(id);
  if (n.folder && !n.children.empty() && !folderWithContent)
    throw qv::error(0x5100000, kSource, __LINE__, QV_LANG("Ordner %u ist nicht leer", "Folder %u is not empty"), id);
  // Must come before the erase, which destroys the node n refers to.
  _vRemoveFromParent(n);
  _vErase(id);
  _changed = true;
}

// Erases the children one after another and then empties the list at once, which spares a search
// in it for each child. The folder itself remains.
void TQVRContainer::vClearFolder(uint32_t folder) {
  TNode& f = _rFolder(folder);
  for (uint32_t c : std::vector<uint32_t>(f.children)) _vErase(c);
  _rFolder(folder).children.clear();
  _changed = true;
}

// Climbs from id to the root and reports whether it meets ancestor. An element counts as below
// itself, which is how vMove refuses a folder as its own target.
bool TQVRContainer::_bIsBelow(uint32_t id, uint32_t ancestor) const {
  for (uint32_t cur = id;; cur = rNode(cur).parent) {
    if (cur == ancestor) return true;
    if (cur == 0) return false;
  }
}

void TQVRContainer::vMove(uint32_t id, uint32_t folder, uint32_t index) {
  if (id == 0)
    throw qv::error(0x5100000, kSource, __LINE__,
                    QV_LANG("Der Wurzelordner kann nicht verschoben werden", "The root folder cannot be moved"));
  TNode& n = _rNode(id);
  // Called for its check alone: a missing target or one that is no folder must be refused before
  // the element leaves its old place.
  _rFolder(folder);
  if (_bIsBelow(folder, id))
    throw qv::error(
        0x5100000, kSource, __LINE__,
        QV_LANG("Ein Ordner kann nicht in sich selbst verschoben werden", "A folder cannot move into itself"));
  _vRemoveFromParent(n);
  auto& children = _rFolder(folder).children;
  // The index counts positions after the element has been taken out. In a folder with 5, 6, 7,
  // moving 5 to index 2 gives 6, 7, 5. An index beyond the end appends.
  children.insert(children.begin() + std::min<size_t>(index, children.size()), id);
  n.parent = folder;
  _changed = true;
}

// Gives the folder and index that vMove would need to put the element back in the same place.
void TQVRContainer::vPosition(uint32_t id, uint32_t& folder, uint32_t& index) const {
  if (id == 0)
    throw qv::error(0x5100000, kSource, __LINE__,
                    QV_LANG("Der Wurzelordner hat keine Position", "The root folder has no position"));
  const TNode& n = rNode(id);
  const auto& siblings = rNode(n.parent).children;
  folder = n.parent;
  index = static_cast<uint32_t>(std::find(siblings.begin(), siblings.end(), id) - siblings.begin());
}

// An estimate on the high side of what a save would need: 32 bytes are counted per node where the
// stored form has 25 of fixed fields, plus 64 for the frame around the header. Returns 0 when the
// limit is reached.
uint32_t TQVRContainer::ulFreeSpace() const {
  uint64_t used = _llCopiedBytes() + _header.sGetFileText().size() + 64;
  for (const TBlock* b : _vBlocksToWrite()) used += b->bytes.size();
  for (const auto& [id, n] : _nodes) used += 32 + n.name.size() + n.ext.size() + n.description.size() + n.data.size();
  return used >= kMaxFile ? 0 : static_cast<uint32_t>(kMaxFile - used);
}

// --- tree storage

std::vector<uint8_t> TQVRContainer::vSerializeTree() const {
  std::vector<uint8_t> out;
  put32(out, kTreeStart);
  put32(out, kTreeVersion);
  put32(out, _nextId);
  put32(out, static_cast<uint32_t>(uElementCount()));
  std::function<void(uint32_t)> walk = [&](uint32_t folder) {
    for (uint32_t id : rNode(folder).children) {
      const TNode& n = rNode(id);
      // The fixed fields add up to the 25 bytes the parser counts with: number 4, parent 4, folder
      // flag 1 and four lengths of 4 each.
      put32(out, n.id);
      put32(out, n.parent);
      out.push_back(n.folder ? 1 : 0);
      putText(out, n.name);
      putText(out, n.ext);
      putText(out, n.description);
      put32(out, static_cast<uint32_t>(n.data.size()));
      out.insert(out.end(), n.data.begin(), n.data.end());
      if (n.folder) walk(id);
    }
  };
  walk(0);
  put32(out, kTreeEnd);
  return out;
}

// Builds the tree in a local map and takes it over after the end marker has been found, so damaged
// data leave the current tree as it was. The changed flag is not touched.
void TQVRContainer::vParseTree(const uint8_t* data, size_t size) {
  Cursor c{data, size};
  if (c.u32() != kTreeStart)
    throw qv::error(0x3300000, kSource, __LINE__,
                    QV_LANG("Elementdaten: falsche Kennung", "Element data: wrong marker"));
  if (c.u32() != kTreeVersion)
    throw qv::error(0x600000, kSource, __LINE__,
                    QV_LANG("Elementdaten: unbekannte Version", "Element data: unknown version"));
  const uint32_t nextId = c.u32();
  const uint32_t count = c.u32();
  // Each element takes at least 25 bytes: a count beyond that is damage, not a reason to allocate.
  if (count > c.left / 25)
    throw qv::error(0x3300000, kSource, __LINE__,
                    QV_LANG("Elementdaten: Anzahl %u zu groß", "Element data: count %u too large"), count);
  std::map<uint32_t, TNode> nodes;
  // The root is not stored among the elements and has to exist before the first one names it as
  // parent.
  nodes[0].folder = true;
  for (uint32_t i = 0; i < count; ++i) {
    TNode n;
    n.id = c.u32();
    n.parent = c.u32();
    n.folder = c.u8() != 0;
    n.name = c.text(kMaxName);
    n.ext = c.text(kMaxName);
    n.description = c.text(kMaxItem);
    const uint32_t len = c.u32();
    const uint8_t* bytes = c.bytes(len, kMaxItem);
    n.data.assign(bytes, bytes + len);
    auto parent = nodes.find(n.parent);
    // An element needs a new number between 1 and the counter and a folder read before it as
    // parent. That rules out duplicates, loops and orphans, and it keeps later numbers from
    // colliding with stored ones.
    if (n.id == 0 || n.id >= nextId || nodes.count(n.id) || parent == nodes.end() || !parent->second.folder ||
        (n.folder && len))
      throw qv::error(0x3300000, kSource, __LINE__,
                      QV_LANG("Elementdaten: Element %u beschädigt", "Element data: element %u damaged"), n.id);
    parent->second.children.push_back(n.id);
    nodes[n.id] = std::move(n);
  }
  if (c.u32() != kTreeEnd)
    throw qv::error(0x3300000, kSource, __LINE__,
                    QV_LANG("Elementdaten: falsche Endkennung", "Element data: wrong end marker"));
  _nodes = std::move(nodes);
  _nextId = nextId;
}

// --- spectra

void TQVRContainer::vSpectraInfo(uint32_t& spectra, uint32_t& samples, std::vector<float>* wavelengths) const {
  spectra = samples = 0;
  if (!_header.bSectionExists("Spectral")) return;
  const int64_t s = _header.iReadLongLong("Spectral", "SpectraNumber", 0);
  const int64_t n = _header.iReadLongLong("Spectral", "SamplesNumber", 0);
  // Wavelengths may stand before any spectrum was added.
  if (s < 0 || n <= 0 || n > 1000000 || s > 1000000) return;
  spectra = static_cast<uint32_t>(s);
  samples = static_cast<uint32_t>(n);
  if (!wavelengths) return;
  wavelengths->clear();
  // Begin and delta take precedence over a list. With begin 380 and delta 5 the third value is 2 *
  // 5 + 380 = 390.
  if (_header.bValueExists("Spectral", "WavelengthBegin") && _header.bValueExists("Spectral", "WavelengthDelta")) {
    const double b = _header.dReadFloat("Spectral", "WavelengthBegin", 0);
    const double d = _header.dReadFloat("Spectral", "WavelengthDelta", 0);
    for (uint32_t i = 0; i < samples; ++i) wavelengths->push_back(static_cast<float>(i * d + b));
    return;
  }
  std::string list = _header.sReadString("Spectral", "Wavelength", "");
  size_t pos = 0;
  // Stops at the wanted number, at the end of the text or at the first word that is no number.
  // Surplus values are ignored; too few lead to the error below.
  while (wavelengths->size() < samples) {
    size_t start = list.find_first_not_of(" \t", pos);
    if (start == std::string::npos) break;
    size_t end = list.find_first_of(" \t", start);
    auto v = qv::parseDouble(list.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (!v) break;
    wavelengths->push_back(static_cast<float>(*v));
    pos = end;
  }
  if (wavelengths->size() != samples)
    throw qv::error(0x5100000, kSource, __LINE__,
                    QV_LANG("Spektrum: %u Wellenlängen erwartet", "Spectral: %u wavelengths expected"), samples);
}

// Tells whether the header has a spectrum under this index and, if a list is passed, fills it.
// False means no spectrum or no sample count; a list of the wrong length throws instead. Without a
// list the length is not examined.
bool TQVRContainer::bSpectrum(uint32_t index, std::vector<float>* values) const {
  uint32_t spectra, samples;
  vSpectraInfo(spectra, samples, nullptr);
  const std::string section = "Spectral/Spectrum" + std::to_string(index);
  if (samples == 0 || !_header.bValueExists(section, "Spectrum")) return false;
  if (!values) return true;
  values->clear();
  std::string list = _header.sReadString(section, "Spectrum", "");
  size_t pos = 0;
  while (values->size() < samples) {
    size_t start = list.find_first_not_of(" \t", pos);
    if (start == std::string::npos) break;
    size_t end = list.find_first_of(" \t", start);
    auto v = qv::parseDouble(list.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (!v) break;
    values->push_back(static_cast<float>(*v));
    pos = end;
  }
  if (values->size() != samples)
    throw qv::error(0x5100000, kSource, __LINE__, QV_LANG("%s: %u Werte erwartet", "%s: %u values expected"),
                    section.c_str(), samples);
  return true;
}

// The same numbers as the mode of vSetWavelengths: 1 for begin and delta, 0 for a list.
uint32_t TQVRContainer::ulWavelengthMode() const {
  return _header.bValueExists("Spectral", "WavelengthBegin") && _header.bValueExists("Spectral", "WavelengthDelta")
             ? 1
             : 0;
}

namespace {

// Numbers of a list, each followed by one blank; the shortest text of the float.
std::string sFloatList(const float* v, uint32_t n) {
  std::string list;
  for (uint32_t i = 0; i < n; ++i) {
    list += qv::formatFloat(v[i]);
    list += ' ';
  }
  return list;
}

// Sections are numbered from 0 without gaps; vAddSpectrum and vDeleteSpectrum keep it so.
std::string sSpectrumSection(uint32_t index) { return "Spectral/Spectrum" + std::to_string(index); }

}  // namespace

void TQVRContainer::vSetWavelengths(uint32_t count, uint32_t mode, const float* wavelengths) {
  if (count == 0 || count > 1000000 || !wavelengths)
    throw qv::error(0x5100000, kSource, __LINE__, QV_LANG("Ungültige Wellenlängen (%u)", "Invalid wavelengths (%u)"),
                    count);
  if (mode > 1)
    throw qv::error(0x5100000, kSource, __LINE__, QV_LANG("Ungültige Wellenlängenart %u", "Invalid wavelength mode %u"),
                    mode);
  // Spectra already stored have a value for each wavelength, so the count may not change while
  // there are any.
  uint32_t spectra = 0, samples = 0;
  vSpectraInfo(spectra, samples, nullptr);
  if (spectra > 0 && samples != count)
    throw qv::error(0x5100000, kSource, __LINE__,
                    QV_LANG("%u Spektren mit %u Stützstellen: %u Wellenlängen abgelehnt",
                            "%u spectra of %u samples: %u wavelengths refused"),
                    spectra, samples, count);
  double step = 0;
  if (mode == 1 && count > 1) {
    // An axis only for wavelengths that are one: anything else would be stored wrongly.
    step = double(wavelengths[1]) - double(wavelengths[0]);
    // Each value may differ from the straight line by a thousandth of the step, or by 0.001 for
    // steps below 1. A step of 5 allows 0.005, a step of 0.5 allows 0.001. One or two values
    // always pass.
    for (uint32_t i = 2; i < count; ++i)
      if (std::fabs(double(wavelengths[i]) - (double(wavelengths[0]) + i * step)) > 1e-3 * std::max(1.0, std::fabs(step)))
        throw qv::error(0x5100000, kSource, __LINE__,
                        QV_LANG("Die Wellenlängen sind nicht äquidistant", "Wavelengths are not equidistant"));
  }
  _header.vWriteLongLong("Spectral", "SamplesNumber", count);
  // Written as 0 only when missing; an existing count must survive new wavelengths.
  if (!_header.bValueExists("Spectral", "SpectraNumber")) _header.vWriteLongLong("Spectral", "SpectraNumber", 0);
  // Both forms go before one is written. A leftover begin and delta would win over a new list in
  // vSpectraInfo.
  for (const char* key : {"WavelengthBegin", "WavelengthDelta", "Wavelength"}) _header.vDeleteEntry("Spectral", key);
  if (mode == 1) {
    _header.vWriteString("Spectral", "WavelengthBegin", qv::formatFloat(wavelengths[0]));
    // The step is kept as a double: reading multiplies it by the index, so a rounding error would
    // grow along the axis.
    _header.vWriteString("Spectral", "WavelengthDelta", qv::formatDouble(step));
  } else {
    _header.vWriteString("Spectral", "Wavelength", sFloatList(wavelengths, count));
  }
}

// Appends a spectrum behind the last one. Wavelengths must have been set before, because their
// count says how many floats are read from values.
void TQVRContainer::vAddSpectrum(const float* values, float phi, float theta, float solidAngle) {
  uint32_t spectra = 0, samples = 0;
  vSpectraInfo(spectra, samples, nullptr);
  if (samples == 0) samples = static_cast<uint32_t>(std::max<int64_t>(0, _header.iReadLongLong("Spectral", "SamplesNumber", 0)));
  if (samples == 0)
    throw qv::error(0x5100000, kSource, __LINE__,
                    QV_LANG("Keine Wellenlängen für das Spektrum", "No wavelengths for the spectrum"));
  if (!values) throw qv::error(0x5100000, kSource, __LINE__, QV_LANG("Keine Spektralwerte", "No spectrum values"));
  // The current count is the next free number.
  const std::string section = sSpectrumSection(spectra);
  // Clears remains of an earlier section with this number, so no old keys mix with the new ones.
  _header.vDeleteSection(section);
  _header.vWriteString(section, "Spectrum", sFloatList(values, samples));
  _header.vWriteString(section, "PositionPhi", qv::formatFloat(phi));
  _header.vWriteString(section, "PositionTheta", qv::formatFloat(theta));
  // The direction is stored a second time as C and gamma, where gamma runs the other way: theta 30
  // becomes gamma 150.
  _header.vWriteString(section, "PositionC", qv::formatFloat(phi));
  _header.vWriteString(section, "PositionGamma", qv::formatFloat(180.0f - theta));
  _header.vWriteString(section, "SolidAngle", qv::formatFloat(solidAngle));
  // Raised last, after the section it counts is complete.
  _header.vWriteLongLong("Spectral", "SpectraNumber", spectra + 1);
}

void TQVRContainer::vDeleteSpectrum(uint32_t index) {
  uint32_t spectra = 0, samples = 0;
  vSpectraInfo(spectra, samples, nullptr);
  if (index >= spectra)
    throw qv::error(0x5100000, kSource, __LINE__, QV_LANG("Kein Spektrum %u", "No spectrum %u"), index);
  _header.vDeleteSection(sSpectrumSection(index));
  // Closes the gap by renaming upwards. Deleting 1 of 4 spectra turns 2 into 1 and 3 into 2, and
  // the count becomes 3; going up keeps each target name free at the time.
  for (uint32_t i = index + 1; i < spectra; ++i) _header.vRenameSection(sSpectrumSection(i), sSpectrumSection(i - 1));
  _header.vWriteLongLong("Spectral", "SpectraNumber", spectra - 1);
}

// Writes the measures selected by flags, either to the section of the first spectrum (entry 0) or
// to the common section (entry 1). The array must reach as far as the highest selected index, at
// most 14; special, if given, needs 15 values when its flag is set.
void TQVRContainer::vSetColorMeasures(uint32_t entry, const float* values, const float* special, float radiantFlux,
                                      float luminousFlux, uint32_t flags) {
  if (entry > 1)
    throw qv::error(0x5100000, kSource, __LINE__,
                    QV_LANG("Kein Farbmaßzahlen-Eintrag %u", "No colour-measures entry %u"), entry);
  if (!values) throw qv::error(0x5100000, kSource, __LINE__, QV_LANG("Keine Farbmaßzahlen", "No colour measures"));
  const std::string section = entry == 0 ? sSpectrumSection(0) : std::string("Spectral");
  struct TKey {
    uint32_t flag;
    const char* key;
    int index;  // in values; -1 radiant, -2 luminous
  };
  // One flag can stand for several keys that belong together, such as the three tristimulus
  // values. Negative indexes name the two fluxes, which are passed as separate arguments.
  static const TKey kKeys[] = {
      {0x1, "Irradiance", 0},   {0x4, "TristimulusX", 1}, {0x4, "TristimulusY", 2}, {0x4, "TristimulusZ", 3},
      {0x8, "Chromx", 4},       {0x8, "Chromy", 5},       {0x10, "Chromu_", 6},     {0x10, "Chromv_", 7},
      {0x10, "DChromu_v_", 8},  {0x20, "DomWl", 9},       {0x40, "CPurity", 10},    {0x80, "CCT", 11},
      {0x80, "DistCCTuv", 12},  {0x100, "CRIGeneral", 13}, {0x100, "CRIDiff", 14}, {0x2000, "RadiantFlux", -1},
      {0x4000, "LuminousFlux", -2}};
  // The old measures go first: a measure no longer valid must not survive.
  for (const TKey& k : kKeys) _header.vDeleteEntry(section, k.key);
  for (int i = 0; i < 15; ++i) _header.vDeleteEntry(section, "CRI" + std::to_string(i));
  for (const TKey& k : kKeys) {
    if (!(flags & k.flag)) continue;
    const float v = k.index >= 0 ? values[k.index] : k.index == -1 ? radiantFlux : luminousFlux;
    _header.vWriteString(section, k.key, qv::formatFloat(v));
  }
  // Null for special is allowed; the single values are then missing, as their old entries have
  // been deleted above.
  if ((flags & 0x100) && special)
    for (int i = 0; i < 15; ++i) _header.vWriteString(section, "CRI" + std::to_string(i), qv::formatFloat(special[i]));
}

// --- header rewrite

namespace {
// dest as a copy of the container c has open, with the new header text.
void copyWithHeader(TQVRContainer& c, const std::string& dest, const QVMemIniFile& header) {
  // Starts from a copy so the caller's header stays as it is.
  QVMemIniFile h = header;
  // Where the blocks and elements lie is the container's business, not the caller's.
  h.vDeleteSection(kCalib);
  h.vDeleteSection(kItems);
  // Restores the entries of pictures that remain among the records, for which no new offset is
  // written. The element section needs no such copy, since it is composed anew on saving.
  if (c.rHeader().bSectionExists(kCalib)) h.vCopySection(c.rHeader(), kCalib);
  c.vSaveCopy(dest, h, {}, nullptr);
}
}  // namespace

// Source and destination may be the same name: the result is built as a separate file while the
// source is held open.
void vCopyWithHeader(const std::string& source, const std::string& dest, const QVMemIniFile& header) {
  TQVRContainer c;
  c.vOpen(source, nullptr);
  copyWithHeader(c, dest, header);
}

// Takes the source from an existing hold, for a caller who must copy exactly that file even if its
// name now leads elsewhere.
void vCopyWithHeader(const qv::TFileInUse& source, const std::string& dest, const QVMemIniFile& header) {
  TQVRContainer c;
  c.vOpenHeld(source, nullptr);
  copyWithHeader(c, dest, header);
}

void vReplaceHeader(const std::string& path, const QVMemIniFile& header) { vCopyWithHeader(path, path, header); }

}  // namespace qvrayfile
