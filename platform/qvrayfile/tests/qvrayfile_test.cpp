/*
 * Tests of the ray file container library, driven mainly through the function table that
 * ulQVRAYFILE_Init fills, and of the container class TQVRContainer directly. The fixture writes a
 * small container of three images into a directory of its own; a test opens it by handle, edits
 * items, spectra or header entries, saves, and reads the result back through a new handle or an
 * independent reader. Several tests compare raw bytes before and after, because a save has to
 * leave the image records as they were. The language of the error texts is global state: a test
 * that switches it in this process sets German again at its end, since other tests expect German
 * texts.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "AtomicFile.h"
#include "ChildProcess.h"
#include "LittleEndian.h"
#include "QVRayFile.h"
#include "QvTestSupport.h"
#include "ReadFile.h"
#include "SpecialFiles.h"
#include "TLanguage.h"
#include "TImageRayFileRead.h"
#include "TImageRayFileWrite2.h"
#include "TQVRContainer.h"
#include "qvexception.h"
#include "qvutils_ini.h"
#include "TestEnvironment.h"

namespace {

namespace fs = std::filesystem;

// Fixture with a fresh container per test. The table f is filled before the container is written,
// and a fatal failure in SetUp keeps the test body from running, so the bodies can call through f
// without checking its entries.
class Library : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test's name together keep parallel runs and different tests out of
    // each other's directory; two tests therefore must not share a name within this fixture.
    dir = fs::temp_directory_path() / ("qvrf_" + std::to_string(::getpid()) + "_" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir);
    path = (dir / "m.qvr").string();
    // 420 is the interface version this program asks for; WrongInterfaceVersionIsRefused shows
    // that 419 is turned down.
    ASSERT_EQ(ulQVRAYFILE_Init(&f, 420), 0u);
    writeContainer(path);
  }
  void TearDown() override { fs::remove_all(dir); }

  // Three images and embedded calibration pictures.
  static void writeContainer(const std::string& p) {
    // The header entries are the values later tests look up or change, such as Lichtstrom, which
    // GrowingHeaderKeepsPicturesAndItems raises from 100 to 250.
    Gyra::TGyraFileHeader header;
    header.vWriteString("DataSize", "Top", "0");
    header.vWriteString("DataSize", "Bottom", "3");
    header.vWriteString("DataSize", "Left", "0");
    header.vWriteString("DataSize", "Right", "3");
    header.vWriteString("Lvk", "Lichtstrom", "100");
    // Each picture cell holds line * 10 + column, so a cell names its own place: [3][2] is 32 and
    // [1][1] is 11. The checks for 32.0f and 11.0f further down rest on this.
    for (auto* pict : {&header.rGetThetaPicture(), &header.rGetPhiPicture()}) {
      pict->alloc(4, 4);
      for (int l = 0; l < 4; ++l)
        for (int c = 0; c < 4; ++c) (*pict)[l][c] = float(l * 10 + c);
    }
    Gyra::TImageRayFileWrite2 w;
    w.vCreate(p.c_str());
    // Image i gets i + 1 rays, so the images can be told apart by their ray count alone: 1, 2 and
    // 3.
    for (int i = 0; i < 3; ++i) {
      Gyra::TImageRayData r;
      r.vSetThetaPhi(float(10 * i), 5, float(10 * i) - 5, float(10 * i) + 5, 5, 0.1f);
      r.vSetLightFluxPerRay(1.0f);
      r.rGetRayList().vSetCount(i + 1);
      // The entries are 3 * k + i: image 0 holds 0, image 1 holds 1 and 4, image 2 holds 2, 5 and
      // 8. No number occurs in two images.
      for (int k = 0; k <= i; ++k) r.rGetRayList().piGetEntries()[k] = 3 * k + i;
      w.vAppendImage(r);
    }
    // The header is handed over at the close, after the last record, so it lies behind the records
    // and its offset marks where they end at the latest.
    w.vClose(header);
  }

  // Bytes 8 to 11 of the container hold the header's offset, lowest byte first: 0C 00 00 00 gives
  // 12. The cast to uint8_t comes before the widening, because a signed char of 0x80 or more would
  // otherwise fill the upper bits with ones. The string must have at least 12 bytes.
  uint32_t headerOffset(const std::string& bytes) {
    return uint32_t(uint8_t(bytes[8])) | uint32_t(uint8_t(bytes[9])) << 8 | uint32_t(uint8_t(bytes[10])) << 16 |
           uint32_t(uint8_t(bytes[11])) << 24;
  }
  // Takes the pending error text and frees the error, so call it once per failure and keep the
  // result if it is needed twice.
  std::string lastError() {
    uint32_t n = 0;
    // Without a buffer the call only reports the length needed; the second call fills a string of
    // that length.
    f.ulGetErrorText(nullptr, 0, &n);
    std::string s(n, '\0');
    f.ulGetErrorText(s.data(), n, nullptr);
    f.ulFreeError(0);
    // Going through c_str() ends the result at the first NUL, so a terminator counted in n does
    // not become part of the string and comparisons with literals work.
    return s.c_str();
  }

  fs::path dir;
  std::string path;
  // Value-initialised, so that an entry is null until SetUp has filled the table.
  QVRAYFILE_FUNC f{};
};

// A refused version must leave the table alone: t starts zeroed, so a null ulOpenFile afterwards
// shows that no entry was handed out.
TEST_F(Library, WrongInterfaceVersionIsRefused) {
  QVRAYFILE_FUNC t{};
  EXPECT_NE(ulQVRAYFILE_Init(&t, 419), 0u);
  EXPECT_EQ(t.ulOpenFile, nullptr);
}

TEST_F(Library, EntriesNobodyInstalledAnswerNotAvailable) {
  // This program installs no ray entries: their slots are filled all the same.
  QVRHANDLE h = 0;
  ASSERT_EQ(f.ulCreateHandle(&h), 0u);
  ASSERT_EQ(f.ulOpenFile(h, path.c_str()), 0u);
  uint32_t n = 0;
  uint8_t running = 0;
  // 0x5100000 is the code these tests expect for a call that is refused as such, here because
  // nothing stands behind the entry. The handle is valid and the file open, so neither of them can
  // be the cause.
  EXPECT_EQ(f.ulGetNumberImages(h, &n), 0x5100000u);
  EXPECT_EQ(lastError(), "Funktion nicht verfügbar");
  EXPECT_EQ(f.ulGetRays(h, 0, 2, 1, 1, 10, &n, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                        nullptr, nullptr, 0), 0x5100000u);
  EXPECT_EQ(f.ulLidIsRunning(h, &running), 0x5100000u);
  EXPECT_EQ(f.ulWriteLidFile(h, "x.qvl", 1), 0x5100000u);
  f.ulDeleteHandle(&h);
}

TEST_F(Library, FoldersAndItemsSurviveSaveAndRecordsStayByteForByte) {
  // The whole file is kept as bytes, so that the records can be compared after the save without
  // trusting a reader to interpret them.
  const std::string before = qv::readWholeFile(path);
  QVRHANDLE h = 0;
  ASSERT_EQ(f.ulCreateHandle(&h), 0u);
  ASSERT_EQ(f.ulOpenFile(h, path.c_str()), 0u);
  // The tree built here is root { folder "Spektren" { sub "Lampe 1" { a } }, b }. Parent 0 stands
  // for the root.
  uint32_t folder = 0, sub = 0, a = 0, b = 0;
  ASSERT_EQ(f.ulCtrNewFolder(h, 0, &folder), 0u);
  f.ulCtrRename(h, folder, "Spektren");
  f.ulCtrNewFolder(h, folder, &sub);
  f.ulCtrRename(h, sub, "Lampe 1");
  f.ulCtrNewItem(h, sub, &a);
  // Line ends and non-ASCII bytes are in the text on purpose: the item's content must come back
  // byte for byte, with no conversion of either.
  const std::string text = "Messprotokoll\r\nLichtst\xC3\xA4rke";
  f.ulCtrSetItem(h, a, "Protokoll", ".txt", text.data(), uint32_t(text.size()));
  const std::string desc = "[DataItemFileType]\r\nType=1\r\n";
  // The length passed includes the terminating NUL, while the length read back below does not: the
  // comparison builds a string of exactly size characters and expects desc.
  f.ulCtrSetDescription(h, a, desc.c_str(), uint32_t(desc.size() + 1));
  f.ulCtrNewItem(h, 0, &b);
  // One mebibyte of data. Because 7 is odd, i * 7 modulo 256 runs through all 256 byte values
  // before it repeats, so a shifted or shortened block does not compare equal.
  std::vector<uint8_t> big(1 << 20);
  for (size_t i = 0; i < big.size(); ++i) big[i] = uint8_t(i * 7);
  f.ulCtrSetItem(h, b, "Bild", ".png", big.data(), uint32_t(big.size()));
  uint8_t changed = 0;
  f.ulGetChanged(h, &changed);
  EXPECT_EQ(changed, 1);
  ASSERT_EQ(f.ulSaveFile(h, path.c_str(), 1), 0u) << lastError();
  f.ulDeleteHandle(&h);
  // Deleting takes the handle's address and sets it to 0, which lets the same variable be used for
  // the next handle.
  EXPECT_EQ(h, 0u);

  const std::string after = qv::readWholeFile(path);
  // The offset is taken from the file as it was; that the saved file has the same one means the
  // records were neither moved nor lengthened.
  const uint32_t off = headerOffset(before);
  EXPECT_EQ(headerOffset(after), off);
  EXPECT_EQ(after.substr(0, off), before.substr(0, off));  // file header and records unchanged

  ASSERT_EQ(f.ulCreateHandle(&h), 0u);
  ASSERT_EQ(f.ulOpenFile(h, path.c_str()), 0u) << lastError();
  uint32_t count = 0, id = 0;
  char name[255], ext[255];
  f.ulCtrGetNumberItems(h, 0, &count);
  ASSERT_EQ(count, 2u);
  // Children are listed in the order they were made, so index 0 is the folder and index 1 the item
  // b. A folder reports the extension ".<D>" in place of a real one.
  f.ulCtrGetItemByIndex(h, 0, 0, &id, name, sizeof name, ext, sizeof ext);
  EXPECT_STREQ(name, "Spektren");
  EXPECT_STREQ(ext, ".<D>");
  f.ulCtrGetItemByIndex(h, 0, 1, &id, name, sizeof name, ext, sizeof ext);
  EXPECT_EQ(id, b);
  const void* data = nullptr;
  uint32_t size = 0;
  // The ids given out before the save are still used here, on a new handle: an element keeps its
  // id in the file.
  f.ulCtrGetItem(h, a, name, sizeof name, ext, sizeof ext, &data, &size);
  EXPECT_STREQ(name, "Protokoll");
  EXPECT_EQ(std::string(static_cast<const char*>(data), size), text);
  const char* d = nullptr;
  f.ulCtrGetDescription(h, a, &d, &size);
  EXPECT_EQ(std::string(d, size), desc);
  // Name and extension can be left out by passing null buffers of size 0.
  f.ulCtrGetItem(h, b, nullptr, 0, nullptr, 0, &data, &size);
  ASSERT_EQ(size, big.size());
  EXPECT_EQ(std::memcmp(data, big.data(), size), 0);
  // The index starts at 9 so that the expected 0 can only come from the call.
  uint32_t parent = 0, index = 9;
  f.ulCtrGetItemPosition(h, a, &parent, &index);
  EXPECT_EQ(parent, sub);
  EXPECT_EQ(index, 0u);
  f.ulDeleteHandle(&h);

  // The container reader still reads everything, pictures included.
  Gyra::TImageRayFileRead r;
  r.vOpen(path.c_str(), false, false);
  ASSERT_EQ(r.iGetNumberImages(), 3);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(r.pReadImage(i)->ulGetRayCount(), uint32_t(i + 1));
  EXPECT_FLOAT_EQ(r.rGetHeader().rGetThetaPicture()[3][2], 32.0f);
}

// A header that grows has to push what lies behind it further back. Both ways of rewriting it are
// tried: a save through a handle, then vReplaceHeader on the closed file.
TEST_F(Library, GrowingHeaderKeepsPicturesAndItems) {
  QVRHANDLE h = 0;
  f.ulCreateHandle(&h);
  f.ulOpenFile(h, path.c_str());
  uint32_t a = 0;
  f.ulCtrNewItem(h, 0, &a);
  f.ulCtrSetItem(h, a, "x", ".bin", "abc", 3);
  void* ini = nullptr;
  ASSERT_EQ(f.ulGetHeaderIni(h, &ini), 0u);
  // 5000 characters make the header text clearly longer than it was, so it cannot fit into its
  // former place.
  std::string longValue(5000, 'v');
  ulIniFile_WriteStringA(ini, "Notes", "Long", longValue.c_str());
  ASSERT_EQ(f.ulSaveFile(h, path.c_str(), 1), 0u) << lastError();
  f.ulDeleteHandle(&h);

  // A second rewrite of the header through the library's own path.
  QVMemIniFile header;
  {
    // The inner scope closes this reader before vReplaceHeader rewrites the file. The copy is a
    // plain QVMemIniFile without the pictures, so those checked below must have been carried over
    // from the file itself.
    Gyra::TImageRayFileRead r;
    r.vOpen(path.c_str(), false, false);
    header = r.rGetHeader();
  }
  header.vWriteString("Lvk", "Lichtstrom", "250");
  header.vWriteString("Notes", "More", std::string(20000, 'w'));
  qvrayfile::vReplaceHeader(path, header);

  Gyra::TImageRayFileRead r;
  r.vOpen(path.c_str(), false, false);
  // "Long" came with the first rewrite and "Lichtstrom" was changed by the second, so together
  // they show that neither rewrite lost the other's entries.
  EXPECT_EQ(r.rGetHeader().sReadString("Notes", "Long", ""), longValue);
  EXPECT_DOUBLE_EQ(r.rGetHeader().dReadFloat("Lvk", "Lichtstrom", 0), 250);
  EXPECT_FLOAT_EQ(r.rGetHeader().rGetPhiPicture()[1][1], 11.0f);
  EXPECT_EQ(r.pReadImage(2)->ulGetRayCount(), 3u);
  f.ulCreateHandle(&h);
  ASSERT_EQ(f.ulOpenFile(h, path.c_str()), 0u) << lastError();
  const void* data = nullptr;
  uint32_t size = 0;
  f.ulCtrGetItem(h, a, nullptr, 0, nullptr, 0, &data, &size);
  EXPECT_EQ(std::string(static_cast<const char*>(data), size), "abc");
  f.ulDeleteHandle(&h);
}

// What the container writer leaves between the records and the header (a merge puts the main
// file's element data there, then the pictures) a save writes behind the header once, as the
// container holds it: the copy before the header goes (a merged container kept its items twice,
// once unreferenced). Bytes there that no key accounts for stay where they are, as the records
// do, and so does everything before them.
TEST_F(Library, ASaveKeepsNoBytesThatNothingReferences) {
  // Element data of one text item.
  std::vector<uint8_t> tree;
  {
    // Gets the bytes of a real element tree by saving one item and cutting the block out of that
    // file. The save goes to another name, so the fixture's container stays without items for the
    // merge below.
    QVRHANDLE h = 0;
    f.ulCreateHandle(&h);
    ASSERT_EQ(f.ulOpenFile(h, path.c_str()), 0u);
    uint32_t a = 0;
    f.ulCtrNewItem(h, 0, &a);
    f.ulCtrSetItem(h, a, "Notiz", ".txt", "abc", 3);
    const std::string with = (dir / "with.qvr").string();
    ASSERT_EQ(f.ulSaveFile(h, with.c_str(), 1), 0u) << lastError();
    f.ulDeleteHandle(&h);
    tree = qvrayfile::elementDataOf(with).bytes;
    ASSERT_FALSE(tree.empty());
  }
  const struct Case {
    const char* what;
    bool unknownGap;  // bytes no key accounts for between the element data and the pictures
  } cases[] = {{"element data and pictures behind the records", false}, {"and a gap of unknown bytes", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string file = (dir / "merged.qvr").string();
    uint32_t records = 0, treeAt = 0;
    {
      Gyra::TGyraFileHeader header;
      {
        Gyra::TImageRayFileRead r;
        r.vOpen(path.c_str(), false, false);
        // The assignment is followed by a copy of each picture, so that the merged file's header
        // has entries and pictures alike.
        header = r.rGetHeader();
        header.rGetThetaPicture() = r.rGetHeader().rGetThetaPicture();
        header.rGetPhiPicture() = r.rGetHeader().rGetPhiPicture();
        Gyra::TImageRayFileWrite2 w;
        w.vCreate(file.c_str());
        for (int i = 0; i < r.iGetNumberImages(); ++i) w.vAppendImage(*r.pReadImage(i));
        // The block is appended right behind the last record, so its offset is also the end of the
        // records; both names start with the same value.
        records = treeAt = w.ulAppendBlock(tree);
        if (c.unknownGap) w.ulAppendBlock(std::vector<uint8_t>(40, 0x5a));
        // The keys tell where the element data lies and how long it is. Without them the block
        // would be bytes that nothing accounts for, like the gap.
        qvrayfile::vWriteElementKeys(header, treeAt, tree.size(), 1);
        w.vClose(header);
      }
    }
    const std::string before = qv::readWholeFile(file);
    // The pictures (2 x 4 x 4 floats) and the element data; the gap stays.
    const uint64_t pictures = 2 * (28 + 4 * 4 * 4 + 4);
    std::vector<uintmax_t> sizes;
    // Two saves in a row: the first may rearrange the file, the second must find nothing left to
    // move, which the comparison of the sizes at the end checks.
    for (int save = 0; save < 2; ++save) {
      QVRHANDLE h = 0;
      f.ulCreateHandle(&h);
      ASSERT_EQ(f.ulOpenFile(h, file.c_str()), 0u) << lastError();
      // No path means the open file itself is rewritten.
      ASSERT_EQ(f.ulSaveFile(h, nullptr, 1), 0u) << lastError();
      f.ulDeleteHandle(&h);
      const std::string after = qv::readWholeFile(file);
      sizes.push_back(after.size());
      const uint32_t off = headerOffset(after);
      if (c.unknownGap) {
        // Nothing is cut: everything before the header as it was.
        EXPECT_EQ(off, headerOffset(before));
        // With the gap the old element block stays where it is too, since the comparison covers
        // everything up to the header.
        EXPECT_EQ(after.substr(0, off), before.substr(0, off));
      } else {
        // The header right behind the records, then pictures and element data, and the end.
        EXPECT_EQ(off, records);
        // The comparison starts at byte 12 because bytes 8 to 11 hold the header's offset, which
        // changes when the header moves up to the end of the records.
        EXPECT_EQ(after.substr(12, records - 12), before.substr(12, records - 12));
        // The length of the header text stands 8 bytes into the header. It is read from the file,
        // because a save may change the text and so the place of what follows.
        const uint32_t text = qv::le::getU32(reinterpret_cast<const uint8_t*>(after.data()) + off + 8);
        // The size has to come out exactly, which leaves no room for a second copy. The pictures
        // are 2 * (28 + 64 + 4) = 192 bytes.
        EXPECT_EQ(after.size(), off + 12 + text + 8 + pictures + tree.size());
      }
      Gyra::TImageRayFileRead r;
      r.vOpen(file.c_str(), false, false);
      EXPECT_FLOAT_EQ(r.rGetHeader().rGetThetaPicture()[3][2], 32.0f);
      EXPECT_FLOAT_EQ(r.rGetHeader().rGetPhiPicture()[1][1], 11.0f);
      EXPECT_EQ(r.pReadImage(2)->ulGetRayCount(), 3u);
      EXPECT_EQ(qvrayfile::elementDataOf(file).bytes, tree);
    }
    EXPECT_EQ(sizes[1], sizes[0]);
  }
}

// A nonzero answer cancels the operation: 49 percent returns 0 and goes on, 50 returns 1.
uint32_t cancelAtHalf(void*, uint32_t, const char*, uint32_t, uint32_t percent, uint32_t) { return percent >= 50; }

// Every way a save can fail here must leave the container's bytes unchanged and no extra file
// behind; the last two checks look at the state after all the attempts.
TEST_F(Library, CancelledOpenAndFailedSaveLeaveTheFileIntact) {
  const std::string before = qv::readWholeFile(path);
  QVRHANDLE h = 0;
  f.ulCreateHandle(&h);
  f.ulSetCallback(h, cancelAtHalf, nullptr);
  // 0x5200000 is the code of a cancelled call. The same handle opens the file right afterwards, so
  // a cancelled open must not leave it half filled.
  EXPECT_EQ(f.ulOpenFile(h, path.c_str()), 0x5200000u);
  f.ulSetCallback(h, nullptr, nullptr);
  ASSERT_EQ(f.ulOpenFile(h, path.c_str()), 0u);
  uint32_t a = 0;
  f.ulCtrNewItem(h, 0, &a);
  f.ulSetCallback(h, cancelAtHalf, nullptr);
  EXPECT_EQ(f.ulSaveFile(h, path.c_str(), 1), 0x5200000u);
  f.ulSetCallback(h, nullptr, nullptr);
  // The directory does not exist, so the target cannot be created there.
  EXPECT_NE(f.ulSaveFile(h, (dir / "missing" / "x.qvr").string().c_str(), 1), 0u);
  EXPECT_FALSE(lastError().empty());
  // A container the user write-protected is refused naming it (a privileged user too).
  fs::permissions(path, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  EXPECT_EQ(f.ulSaveFile(h, path.c_str(), 1), 0x3500000u);
  EXPECT_NE(lastError().find(path), std::string::npos);
  EXPECT_EQ(f.ulSaveFile(h, nullptr, 1), 0x3500000u);
  fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write);
  f.ulDeleteHandle(&h);
  EXPECT_EQ(qv::readWholeFile(path), before);
  // The container is the single entry expected in the directory.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), {}), 1);  // no temporary file left
}

TEST_F(Library, TreeOperations) {
  QVRHANDLE h = 0;
  f.ulCreateHandle(&h);
  f.ulOpenFile(h, path.c_str());
  // The tree is root { f1 { f2 { i2 }, i1 }, i3 }; the checks below depend on this order.
  uint32_t f1, f2, i1, i2, i3;
  f.ulCtrNewFolder(h, 0, &f1);
  f.ulCtrNewFolder(h, f1, &f2);
  f.ulCtrNewItem(h, f1, &i1);
  f.ulCtrNewItem(h, f2, &i2);
  f.ulCtrNewItem(h, 0, &i3);
  struct Visit {
    uint32_t parent, index, id, folder, depth;
  };
  // Collects the visited elements in order. The callback is a plain function pointer and cannot
  // capture, so the vector travels through the user pointer; returning 0 lets the walk go on.
  auto walk = [&](uint32_t filter) {
    std::vector<Visit> v;
    f.ulCtrPassTree(h, 0, filter,
                    [](uint32_t p, uint32_t i, uint32_t id, uint8_t fo, uint32_t d, void* u) -> uint32_t {
                      static_cast<std::vector<Visit>*>(u)->push_back({p, i, id, fo, d});
                      return 0;
                    },
                    &v);
    return v;
  };
  auto all = walk(0);
  // A folder comes before its content and its content before its next sibling: f1, f2, i2, i1, i3.
  // Depth counts from 0 at the top level, so i2 inside two folders has 2.
  ASSERT_EQ(all.size(), 5u);
  EXPECT_EQ(all[0].id, f1);
  EXPECT_EQ(all[1].id, f2);
  EXPECT_EQ(all[2].id, i2);
  EXPECT_EQ(all[2].depth, 2u);
  EXPECT_EQ(all[3].id, i1);
  EXPECT_EQ(all[4].id, i3);
  // Filter 1 passes the folders (f1, f2), filter 2 the data items (i1, i2, i3), and 0 passes both.
  EXPECT_EQ(walk(1).size(), 2u);
  EXPECT_EQ(walk(2).size(), 3u);

  // f2 lies inside f1; the move would cut the pair off from the root and close a ring.
  EXPECT_NE(f.ulCtrMoveItem(h, f1, f2, 0), 0u);  // not into itself
  f.ulFreeError(0);
  // Index 0 puts i3 in front of the children already there, so f1 then holds i3, f2, i1.
  EXPECT_EQ(f.ulCtrMoveItem(h, i3, f1, 0), 0u);
  uint32_t parent = 0, index = 0;
  f.ulCtrGetItemPosition(h, i3, &parent, &index);
  EXPECT_EQ(parent, f1);
  EXPECT_EQ(index, 0u);
  EXPECT_NE(f.ulCtrDeleteItem(h, f2), 0u);  // a folder is no data item
  f.ulFreeError(0);
  EXPECT_NE(f.ulCtrDeleteFolder(h, f2, 0), 0u);  // not empty
  f.ulFreeError(0);
  // The last argument 1 allows a folder to be deleted with its content, which takes i2 along.
  EXPECT_EQ(f.ulCtrDeleteFolder(h, f2, 1), 0u);
  uint8_t isFolder = 0;
  EXPECT_NE(f.ulCtrIsFolder(h, i2, &isFolder), 0u);  // deleted with its folder
  f.ulFreeError(0);
  EXPECT_EQ(f.ulCtrClearFolder(h, 0), 0u);
  uint32_t count = 9;
  f.ulCtrGetNumberItems(h, 0, &count);
  EXPECT_EQ(count, 0u);
  // One byte above the largest item size, so the limit itself is what is tested.
  std::vector<uint8_t> tooBig(kQVRayFileMaxItemSize + 1);
  uint32_t x = 0;
  f.ulCtrNewItem(h, 0, &x);
  EXPECT_EQ(f.ulCtrSetItem(h, x, "n", ".b", tooBig.data(), uint32_t(tooBig.size())), 0x5100000u);
  f.ulFreeError(0);
  f.ulDeleteHandle(&h);
}

TEST_F(Library, SpectraFromTheHeader) {
  QVRHANDLE h = 0;
  f.ulCreateHandle(&h);
  f.ulOpenFile(h, path.c_str());
  void* ini = nullptr;
  f.ulGetHeaderIni(h, &ini);
  // The ini handle refers to the open file's header, so text read into it is what the spectra
  // calls see next.
  ulIniFile_ReadFileFromStringA(ini,
                                "[Spectral]\nSpectraNumber=1\nSamplesNumber=3\nWavelength=500 550 600\n"
                                "[Spectral/Spectrum0]\nSpectrum=0.5 1 0.25\n");
  uint32_t s = 0, n = 0;
  ASSERT_EQ(f.ulGetSpectraInfo(h, &s, &n, nullptr, nullptr), 0u);
  EXPECT_EQ(s, 1u);
  EXPECT_EQ(n, 3u);
  // The first call gave the counts, from which the buffers are sized for the second.
  std::vector<float> w(n), v(n);
  f.ulGetSpectraInfo(h, &s, &n, nullptr, w.data());
  EXPECT_EQ(w, (std::vector<float>{500, 550, 600}));
  EXPECT_EQ(f.ulGetSpectrum(h, 0, v.data(), 0, 0, 0), 0u);
  EXPECT_EQ(v, (std::vector<float>{0.5f, 1, 0.25f}));
  // There is one spectrum, so index 1 is the first that does not exist.
  EXPECT_NE(f.ulGetSpectrum(h, 1, nullptr, 0, 0, 0), 0u);
  f.ulFreeError(0);
  f.ulDeleteHandle(&h);
}

TEST_F(Library, SpectraAndColourMeasuresAreSetDeletedAndSaved) {
  QVRHANDLE h = 0;
  f.ulCreateHandle(&h);
  ASSERT_EQ(f.ulOpenFile(h, path.c_str()), 0u);
  // No wavelengths yet: no spectrum.
  const float a[3] = {0.5f, 1, 0.25f}, b[3] = {2, 3, 4}, c[4] = {1, 2, 3, 4};
  EXPECT_EQ(f.ulSpecAddSpectrum(h, a, 0, 0, 0, 1), 0x5100000u);
  f.ulFreeError(0);
  // The steps are 169.5 and 230, so this axis cannot be given by a begin and a step and is set
  // with mode 0.
  const float list[3] = {380.5f, 550, 780};
  ASSERT_EQ(f.ulSpecSetWavelengths(h, 3, 0, list), 0u);
  uint32_t s = 9, n = 0, mode = 9;
  ASSERT_EQ(f.ulGetSpectraInfo(h, &s, &n, &mode, nullptr), 0u);
  // Three results in one number: 0 spectra, 3 samples and mode 0 give 0 * 100 + 3 * 10 + 0 = 30.
  EXPECT_EQ(s * 100 + n * 10 + mode, 30u);
  ASSERT_EQ(f.ulSpecAddSpectrum(h, a, 15, 30, 0, 12.566371f), 0u);
  ASSERT_EQ(f.ulSpecAddSpectrum(h, b, 45, 60, 0, 1), 0u);
  // Another sample count is refused while spectra exist; an equidistant axis that is none too.
  EXPECT_EQ(f.ulSpecSetWavelengths(h, 4, 0, c), 0x5100000u);
  f.ulFreeError(0);
  // Steps of 100 and 150 contradict the equidistant mode 1 asked for.
  const float uneven[3] = {400, 500, 650};
  EXPECT_EQ(f.ulSpecSetWavelengths(h, 3, 1, uneven), 0x5100000u);
  f.ulFreeError(0);
  const float axis[3] = {400, 410, 420};
  ASSERT_EQ(f.ulSpecSetWavelengths(h, 3, 1, axis), 0u);

  // values[i] is i + 0.5 and special[i] is 80 + i, so a value found in the file shows which
  // element it came from: 5.5 is values[5], 94 is special[14].
  float values[15], special[15];
  for (int i = 0; i < 15; ++i) {
    values[i] = float(i) + 0.5f;
    special[i] = 80.0f + float(i);
  }
  // Entry 0 with tristimulus values and x, y only; entry 1 with everything.
  ASSERT_EQ(f.ulSpecSetColorMeasures(h, 0, values, special, 7, 8, 0x4 | 0x8), 0u);
  // 0x61F9 does not contain 0x4, the bit of the tristimulus values, so the table below expects no
  // TristimulusX in the "Spectral" section.
  ASSERT_EQ(f.ulSpecSetColorMeasures(h, 1, values, special, 7, 8, 0x61F9), 0u);
  EXPECT_EQ(f.ulSpecSetColorMeasures(h, 2, values, special, 7, 8, 0x4), 0x5100000u);
  f.ulFreeError(0);
  EXPECT_EQ(f.ulSpecDeleteSpectrum(h, 2), 0x5100000u);
  f.ulFreeError(0);
  const std::string saved = (dir / "s.qvr").string();
  ASSERT_EQ(f.ulSaveFile(h, saved.c_str(), 1), 0u);

  // Read back from the saved file's header text.
  QVRHANDLE g = 0;
  f.ulCreateHandle(&g);
  ASSERT_EQ(f.ulOpenFile(g, saved.c_str()), 0u);
  std::vector<float> w(3), v(3);
  ASSERT_EQ(f.ulGetSpectraInfo(g, &s, &n, &mode, w.data()), 0u);
  // Now 2 spectra, 3 samples and mode 1: 2 * 100 + 3 * 10 + 1 = 231.
  EXPECT_EQ(s * 100 + n * 10 + mode, 231u);
  EXPECT_EQ(w, (std::vector<float>{400, 410, 420}));
  ASSERT_EQ(f.ulGetSpectrum(g, 1, v.data(), 0, 0, 0), 0u);
  EXPECT_EQ(v, (std::vector<float>{2, 3, 4}));
  void* ini = nullptr;
  f.ulGetHeaderIni(g, &ini);
  // The header is read through the container class as well, which shows the text as it stands in
  // the file rather than what the spectra calls make of it.
  qvrayfile::TQVRContainer back;
  back.vOpen(saved, nullptr);
  const QVMemIniFile& hd = back.rHeader();
  EXPECT_EQ(hd.sReadString("Spectral/Spectrum0", "Spectrum", ""), "0.5 1 0.25");
  EXPECT_EQ(hd.sReadString("Spectral", "WavelengthBegin", ""), "400");
  EXPECT_EQ(hd.sReadString("Spectral", "WavelengthDelta", ""), "10");
  // An equidistant axis is stored as begin and step; a list left over from the earlier mode 0
  // would state the axis twice.
  EXPECT_FALSE(hd.bValueExists("Spectral", "Wavelength"));
  struct Key {
    const char* section;
    const char* key;
    const char* value;  // nullptr: not there
  } keys[] = {
      {"Spectral/Spectrum0", "PositionC", "15"},      {"Spectral/Spectrum0", "PositionGamma", "150"},
      {"Spectral/Spectrum0", "SolidAngle", "12.566371"}, {"Spectral/Spectrum0", "TristimulusY", "2.5"},
      {"Spectral/Spectrum0", "Chromy", "5.5"},        {"Spectral/Spectrum0", "Irradiance", nullptr},
      {"Spectral/Spectrum0", "CRIGeneral", nullptr},  {"Spectral/Spectrum1", "PositionTheta", "60"},
      {"Spectral", "Irradiance", "0.5"},              {"Spectral", "TristimulusX", nullptr},
      {"Spectral", "Chromu_", "6.5"},                 {"Spectral", "DChromu_v_", "8.5"},
      {"Spectral", "DistCCTuv", "12.5"},              {"Spectral", "CRIGeneral", "13.5"},
      {"Spectral", "CRIDiff", "14.5"},                {"Spectral", "CRI0", "80"},
      {"Spectral", "CRI14", "94"},                    {"Spectral", "RadiantFlux", "7"},
      {"Spectral", "LuminousFlux", "8"},
  };
  // PositionGamma of spectrum 0 is 150, which is 180 - 30 from the angle it was added with. A null
  // value demands that the key is absent, since a key that should not be there is as wrong as a
  // missing one.
  for (const Key& k : keys) {
    SCOPED_TRACE(k.key);
    EXPECT_EQ(hd.bValueExists(k.section, k.key), k.value != nullptr);
    if (k.value) {
      EXPECT_EQ(hd.sReadString(k.section, k.key, ""), k.value);
    }
  }

  // Deleting spectrum 0 moves spectrum 1 up; its measures go with it.
  ASSERT_EQ(f.ulSpecDeleteSpectrum(g, 0), 0u);
  ASSERT_EQ(f.ulGetSpectraInfo(g, &s, &n, nullptr, nullptr), 0u);
  EXPECT_EQ(s, 1u);
  ASSERT_EQ(f.ulGetSpectrum(g, 0, v.data(), 0, 0, 0), 0u);
  EXPECT_EQ(v, (std::vector<float>{2, 3, 4}));
  EXPECT_NE(f.ulGetSpectrum(g, 1, nullptr, 0, 0, 0), 0u);
  f.ulFreeError(0);
  // Measures set again without a bit lose that value.
  ASSERT_EQ(f.ulSpecSetColorMeasures(g, 0, values, special, 7, 8, 0x8), 0u);
  EXPECT_EQ(ulIniFile_EntryExistsA(ini, "Spectral/Spectrum0", "TristimulusX"), 0u);
  EXPECT_NE(ulIniFile_EntryExistsA(ini, "Spectral/Spectrum0", "Chromx"), 0u);
  f.ulDeleteHandle(&g);
  f.ulDeleteHandle(&h);
}

// A name that leads to no regular file is not opened, naming it (a FIFO blocked for ever).
TEST(ElementData, SpecialFilesAreNotOpened) {
  // The expected text is the English one; the language is global and is set back at the end for
  // the tests that compare German texts.
  TLanguage::setEnglisch();
  for (const auto& k : qvtest::specialKinds()) {
    const std::string p = (qvtest::testDir() / (std::string(k.word) + ".qvr")).string();
    qvtest::makeSpecialFile(k.kind, p);
    qvrayfile::TQVRContainer c;
    qvtest::expectError([&] { c.vOpen(p, nullptr); }, 0x3200000, "'" + p + "' is not a regular file (" + k.word + ")");
    EXPECT_FALSE(c.bIsOpen());
  }
  TLanguage::setDeutsch();
}

// A header whose text is longer than any ini text the program reads is refused at once, naming
// the file and the sizes, before its text is read (a sparse file: the text is never there).
TEST(ElementData, AHeaderLongerThanAnyIniTextIsRefusedNamingTheFile) {
  // One byte more than is read: 67108864 + 1 = 67108865, the number in the expected message.
  const uint32_t length = uint32_t(qv::kMaxTextFileBytes) + 1;
  const std::string p = (qvtest::testDir() / "long.qvr").string();
  uint8_t head[24], end[4];
  // The first three words are the file header, whose third gives 12 as the offset of the ini
  // header, directly behind itself. The next three begin that header and end with the length of
  // its text.
  const uint32_t fields[] = {0x53EC8B16, 1, 12, 0x53EC8BE8, 1, length};
  for (size_t i = 0; i < 6; ++i) qv::le::putU32(head + 4 * i, fields[i]);
  qv::le::putU32(end, 0x53EC8BE9);
  FILE* f = std::fopen(p.c_str(), "wb");
  ASSERT_TRUE(f);
  std::fwrite(head, 1, sizeof head, f);
  // Seeking over the text leaves a hole, so the file has its full length of 24 + 67108865 + 4
  // bytes without the text being written.
  ASSERT_EQ(fseeko(f, off_t(sizeof head) + off_t(length), SEEK_SET), 0);
  std::fwrite(end, 1, sizeof end, f);
  std::fclose(f);
  TLanguage::setEnglisch();
  qvrayfile::TQVRContainer c;
  qvtest::expectError([&] { c.vOpen(p, nullptr); }, 0x3300000,
                      "Error reading container '" + p +
                          "': the header text has 67108865 bytes; at most 67108864 are read");
  EXPECT_FALSE(c.bIsOpen());
  TLanguage::setDeutsch();
}

// Damages a valid serialised tree in three ways and expects the same error code for each.
TEST(ElementData, DamagedDataGivesAClearError) {
  qvrayfile::TQVRContainer c;
  uint32_t folder = c.ulNewElement(0, true);
  uint32_t item = c.ulNewElement(folder, false);
  c.vSetItem(item, "n", ".e", "payload", 7);
  const std::vector<uint8_t> good = c.vSerializeTree();
  qvrayfile::TQVRContainer back;
  // The undamaged bytes have to parse first; otherwise the failures below would say nothing about
  // the damage.
  back.vParseTree(good.data(), good.size());
  EXPECT_EQ(back.rNode(item).parent, folder);
  std::vector<std::vector<uint8_t>> damaged;
  damaged.push_back(std::vector<uint8_t>(good.begin(), good.end() - 6));  // cut short
  auto big = good;
  big[12] = 0xFF;  // absurd count
  damaged.push_back(big);
  auto orphan = good;
  orphan[16 + 4] = 77;  // first element's parent does not exist
  damaged.push_back(orphan);
  for (const auto& d : damaged) {
    qvrayfile::TQVRContainer t;
    try {
      t.vParseTree(d.data(), d.size());
      // Reached when the damaged data was accepted without an exception.
      ADD_FAILURE();
    } catch (const qv::Error& e) {
      EXPECT_EQ(e.code(), 0x3300000u);
    }
    // Drops the recorded error, so the next round starts without one.
    qv::deleteError();
  }
}

}  // namespace

namespace {
// A version-1 container without records, laid out byte by byte by fuzz/itemstore/make_seeds.py.
TEST(ElementData, HandWrittenContainerOpens) {
  qvrayfile::TQVRContainer c;
  c.vOpen(QVRAYFILE_SEED_DIR "/container_with_items", nullptr);
  // Three elements without the root: the root's children are 1 and 3, so element 2 lies below 1.
  ASSERT_EQ(c.uElementCount(), 3u);
  EXPECT_EQ(c.rNode(0).children, (std::vector<uint32_t>{1, 3}));
  EXPECT_EQ(c.rNode(2).name, "Lampe");
  EXPECT_EQ(c.rNode(2).ext, ".txt");
  EXPECT_EQ(std::string(c.rNode(2).data.begin(), c.rNode(2).data.end()), "Messung 1");
  EXPECT_EQ(c.rNode(2).description, "[DataItemFileType]\r\nType=1\r\n");
  EXPECT_EQ(c.rNode(3).data.size(), 16u);
}

// A damaged element block is named with its file, in both languages ("Elementdaten: falsche
// Kennung" alone left the user to guess which file).
TEST(ElementData, ADamagedBlockNamesItsFile) {
  std::string bytes = qvtest::fileBytes(QVRAYFILE_SEED_DIR "/container_with_items");
  const size_t marker = bytes.find("TIVQ");  // the block's first word, 0x51564954
  ASSERT_NE(marker, std::string::npos);
  // The replacement has the same length, so the offsets in the file still hold and the marker is
  // the only thing wrong.
  bytes.replace(marker, 4, "XXXX");
  const std::string p = (qvtest::testDir() / "damaged.qvr").string();
  // The temporary stream closes at the end of this statement, so the file is complete before it is
  // opened.
  std::ofstream(p, std::ios::binary) << bytes;
  qvrayfile::TQVRContainer c;
  qvtest::expectErrorInBothLanguages([&] { c.vOpen(p, nullptr); }, 0x3300000u,
                                     "Fehler beim Lesen des Containers '" + p + "': Elementdaten: falsche Kennung",
                                     "Error reading container '" + p + "': Element data: wrong marker");
  EXPECT_FALSE(c.bIsOpen());
}
}  // namespace

// A save without a path (as the viewer saves) writes the open file under its own name.
TEST_F(Library, SaveWithoutPathWritesTheOpenFile) {
  QVRHANDLE h = 0;
  f.ulCreateHandle(&h);
  ASSERT_EQ(f.ulOpenFile(h, path.c_str()), 0u) << lastError();
  uint32_t a = 0;
  f.ulCtrNewItem(h, 0, &a);
  f.ulCtrSetItem(h, a, "note", ".txt", "abc", 3);
  ASSERT_EQ(f.ulSaveFile(h, nullptr, 1), 0u) << lastError();
  f.ulDeleteHandle(&h);

  // A new handle reads from the disk, so the count shows what was written and not what the old
  // handle still held.
  f.ulCreateHandle(&h);
  ASSERT_EQ(f.ulOpenFile(h, path.c_str()), 0u) << lastError();
  uint32_t count = 0;
  ASSERT_EQ(f.ulCtrGetNumberItems(h, 0, &count), 0u);
  EXPECT_EQ(count, 1u);
  f.ulDeleteHandle(&h);
}

// A save that the process's few descriptors keep from making or copying its file says why,
// naming the file ("Cannot create file '...'" alone left the user guessing). In a child
// process, every number of free descriptors from none to enough is tried in each language:
// each "save as" writes a whole container or says which file and "too many open files", and
// leaves nothing behind.
TEST_F(Library, ASaveWithTooFewDescriptorsSaysWhy) {
  // The child reports through a file, one line per save: target, result code and error text,
  // separated by tabs. The parent then does the checks.
  const std::string results = (dir / "results.txt").string();
  const qvtest::ChildEnd end = qvtest::runInChild([&] {
    QVRHANDLE h = 0;
    if (f.ulCreateHandle(&h) != 0 || f.ulOpenFile(h, path.c_str()) != 0) ::_exit(2);
    // Opened before the limit is lowered, so that reporting needs no further descriptor.
    std::FILE* out = std::fopen(results.c_str(), "w");
    if (!out) ::_exit(3);
    rlimit limit{};
    ::getrlimit(RLIMIT_NOFILE, &limit);
    const rlim_t was = limit.rlim_cur;
    for (const bool english : {false, true}) {
      english ? TLanguage::setEnglisch() : TLanguage::setDeutsch();
      for (int free = 0; free <= 8; ++free) {
        // The limit below which exactly `free` descriptor numbers are unused.
        int n = 0;
        // Finds the limit n by counting unused numbers. With 0 to 3 in use and free = 2, the
        // numbers 4 and 5 are counted and the loop stops at 6; a limit of 6 forbids 6 and above
        // and leaves exactly 4 and 5.
        for (int unused = 0;; ++n)
          if (::fcntl(n, F_GETFD) == -1 && unused++ == free) break;
        const std::string target = (dir / (std::string(english ? "en" : "de") + std::to_string(free) + ".qvr")).string();
        limit.rlim_cur = rlim_t(n);
        ::setrlimit(RLIMIT_NOFILE, &limit);
        const uint32_t r = f.ulSaveFile(h, target.c_str(), 1);
        // The old soft limit comes back directly after the save, so that only the save runs short
        // of descriptors.
        limit.rlim_cur = was;
        ::setrlimit(RLIMIT_NOFILE, &limit);
        std::string text = r ? lastError() : std::string();
        // Tabs and line ends inside the text would break the one-line record the parent splits.
        for (char& c : text)
          if (c == '\n' || c == '\t') c = ' ';
        std::fprintf(out, "%s\t%u\t%s\n", target.c_str(), r, text.c_str());
      }
    }
    std::fclose(out);
    f.ulDeleteHandle(&h);
  });
  ASSERT_TRUE(end.exited && end.exitCode == 0) << end.describe();
  std::ifstream in(results);
  std::string line;
  int saved = 0, refused = 0, lines = 0;
  while (std::getline(in, line)) {
    ++lines;
    const size_t a = line.find('\t'), b = line.find('\t', a + 1);
    const std::string target = line.substr(0, a), text = line.substr(b + 1);
    // The target's name starts with the language it was saved in, "en" or "de", and so tells which
    // text to expect.
    const bool english = fs::path(target).filename().string().rfind("en", 0) == 0;
    SCOPED_TRACE(line);
    if (std::stoul(line.substr(a + 1, b - a - 1)) == 0) {
      ++saved;
      Gyra::TImageRayFileRead r;
      r.vOpen(target.c_str(), false, false);
      EXPECT_EQ(r.iGetNumberImages(), 3);
      continue;
    }
    ++refused;
    EXPECT_FALSE(fs::exists(target));
    // Only the directory is looked for, because the file named may be the target or a scratch file
    // beside it.
    EXPECT_NE(text.find("'" + dir.string() + "/"), std::string::npos) << "names the file";
    EXPECT_NE(text.find(english ? "Too many open files" : "Zu viele offene Dateien"), std::string::npos);
  }
  // Nine numbers of free descriptors (0 to 8) in two languages make 18 lines; fewer would mean
  // that the child skipped some.
  EXPECT_EQ(lines, 18);
  // Both outcomes must occur, otherwise the range tried would miss the point where a save begins
  // to succeed.
  EXPECT_GT(saved, 0);
  EXPECT_GT(refused, 0);
  for (const auto& e : fs::directory_iterator(dir))
    EXPECT_NE(e.path().filename().string()[0], '.') << "scratch file left: " << e.path();
}

// Another program replaced, moved or deleted the open container: a save onto its name is
// refused naming the file, and what the other program left there stays; "Save as" writes a
// copy from the file opened here (its records, not the other program's), and the handle goes
// on with that copy.
TEST_F(Library, AContainerChangedOnDiskIsNotSavedOverButSavesUnderAnotherName) {
  TLanguage::setEnglisch();
  const std::string ours = qv::readWholeFile(path);
  const uint32_t records = headerOffset(ours);
  // Another version of the same container: one record byte differs.
  std::string theirs = ours;
  // Byte 30 lies behind the 12 bytes of the file header, so a record changes while the size and
  // the header's offset stay the same.
  theirs[30] = char(theirs[30] ^ 0x5a);
  struct Case {
    const char* what;
    std::string shell;  // what the other program does
    std::string left;   // what is at the name afterwards ("": nothing)
  } cases[] = {{"replaced", "mv theirs.qvr m.qvr", theirs}, {"moved", "mv m.qvr away.qvr", ""}, {"deleted", "rm m.qvr", ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each round starts from the same container, whatever the round before left at that name.
    std::ofstream(path, std::ios::binary) << ours;
    std::ofstream(dir / "theirs.qvr", std::ios::binary) << theirs;
    QVRHANDLE h = 0;
    ASSERT_EQ(f.ulCreateHandle(&h), 0u);
    ASSERT_EQ(f.ulOpenFile(h, path.c_str()), 0u) << lastError();
    uint32_t item = 0;
    f.ulCtrNewItem(h, 0, &item);
    f.ulCtrSetItem(h, item, "note", ".txt", "abc", 3);
    // Done by another process while the handle is open, so the library can learn of it only from
    // the file system.
    ASSERT_EQ(qvtest::runProgram({"/bin/sh", "-c", "cd '" + dir.string() + "' && " + c.shell}).exitCode, 0);
    // A save without a path and one with the open file's own path must be refused alike. The cast
    // gives both list entries one type, which the braced list needs.
    for (const char* given : {static_cast<const char*>(nullptr), path.c_str()}) {
      EXPECT_EQ(f.ulSaveFile(h, given, 1), 0x3500000u);
      EXPECT_EQ(lastError(), "File '" + path +
                                 "' is not written: another program has changed it (replaced, moved or deleted it) "
                                 "since it was opened here; this version can be saved under another name.");
      EXPECT_EQ(fs::exists(path) ? qv::readWholeFile(path) : std::string(), c.left);
    }
    const std::string copy = (dir / "copy.qvr").string();
    ASSERT_EQ(f.ulSaveFile(h, copy.c_str(), 1), 0u) << lastError();
    const std::string saved = qv::readWholeFile(copy);
    // The records must be those of the file opened here. The first 12 bytes are left out because
    // they contain the header's offset, which may differ in the copy.
    EXPECT_EQ(saved.substr(12, records - 12), ours.substr(12, records - 12));
    // The handle holds the copy now: saving it again goes through.
    ASSERT_EQ(f.ulSaveFile(h, nullptr, 1), 0u) << lastError();
    f.ulDeleteHandle(&h);
    QVRHANDLE r = 0;
    f.ulCreateHandle(&r);
    ASSERT_EQ(f.ulOpenFile(r, copy.c_str()), 0u) << lastError();
    uint32_t count = 0;
    EXPECT_EQ(f.ulCtrGetNumberItems(r, 0, &count), 0u);
    EXPECT_EQ(count, 1u);
    f.ulDeleteHandle(&r);
    // Both files go, so that the next round's save and move start without them.
    fs::remove(copy);
    fs::remove(dir / "away.qvr");
  }
  TLanguage::setDeutsch();
}
