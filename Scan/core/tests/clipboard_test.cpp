// The adjustment-picture clipboard: entry names, copy passes between clipboards and
// into containers, the global clipboard file and its backup.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "QvTestSupport.h"
#include "TAdjPictClbd.h"
#include "TGyra530Config.h"
#include "TestEnvironment.h"

namespace fs = std::filesystem;
using Gyra::TAdjPictClbd;

namespace {

// Drives the clipboard through its own methods and inspects the result mostly through the
// container function table t, so that the stored entries are checked and not only the counts the
// class reports. The fixture writes a small configuration and fills t before each test; its
// helpers list entries or find them by name, starting at folder id 0, the root. The last test
// works with the global clipboard and its file over several simulated program runs, each of which
// builds on the files left by the one before.
std::string readAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

class ClipboardFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = qvtest::testDir();
    // Current is left empty on purpose: the last test expects the clipboard file to carry Lens7
    // there, taken from cpName1. The temporary stream is closed at the end of the statement, so
    // the text is on disk before Init reads it.
    std::ofstream(dir / "Raysmith.ini", std::ios::binary) << "[ObjektivWechsel]\r\nCurrent=\r\ncpName1=Lens7\r\n";
    getGyraGlobalConfig().Init((dir / "Raysmith.ini").string());
    // A failed assertion in SetUp keeps the test body from running, so no test calls through an
    // unfilled table.
    ASSERT_EQ(ulQVRAYFILE_Init(&t, kQVRayFileInterfaceVersion), 0u);
  }
  // Names of the entries of a folder (folders shown with a trailing "/").
  std::vector<std::string> names(QVRHANDLE h, uint32_t folder) {
    std::vector<std::string> out;
    uint32_t n = 0;
    t.ulCtrGetNumberItems(h, folder, &n);
    for (uint32_t i = 0; i < n; ++i) {
      // The id and the name start empty for each entry, so a failed lookup shows up as an empty
      // name instead of repeating the previous one.
      uint32_t id = 0;
      char name[256] = {};
      t.ulCtrGetItemByIndex(h, folder, i, &id, name, sizeof name, nullptr, 0);
      uint8_t isFolder = 0;
      t.ulCtrIsFolder(h, id, &isFolder);
      out.push_back(std::string(name) + (isFolder ? "/" : ""));
    }
    return out;
  }
  // Returns the first direct entry with this name; where names occur twice, the later one has to
  // be fetched by index. A missing name is recorded as a failure, but the test goes on with id 0,
  // which is the root.
  uint32_t child(QVRHANDLE h, uint32_t folder, const std::string& name) {
    uint32_t n = 0;
    t.ulCtrGetNumberItems(h, folder, &n);
    for (uint32_t i = 0; i < n; ++i) {
      uint32_t id = 0;
      char buf[256] = {};
      t.ulCtrGetItemByIndex(h, folder, i, &id, buf, sizeof buf, nullptr, 0);
      if (name == buf) return id;
    }
    ADD_FAILURE() << "no entry " << name;
    return 0;
  }
  std::string payload(QVRHANDLE h, uint32_t id) {
    const void* data = nullptr;
    uint32_t size = 0;
    t.ulCtrGetItem(h, id, nullptr, 0, nullptr, 0, &data, &size);
    // Built from pointer and size, so that data with zero bytes in it stays whole.
    return data ? std::string(static_cast<const char*>(data), size) : std::string();
  }
  std::string description(QVRHANDLE h, uint32_t id) {
    const char* text = nullptr;
    uint32_t size = 0;
    t.ulCtrGetDescription(h, id, &text, &size);
    // Here the text ends at its terminating zero; the reported size is not used.
    return text ? std::string(text) : std::string();
  }
  static void add(TAdjPictClbd& c, const char* kind, const std::string& data, const char* description = "") {
    // Any kind other than "adj" is added as a luminance picture.
    if (std::strcmp(kind, "adj") == 0)
      c.ulAddDataItemAdjPict("pus", data.data(), data.size(), description);
    else
      c.ulAddDataItemLumPict("pus", data.data(), data.size(), description);
  }

  fs::path dir;
  QVRAYFILE_FUNC t{};
};

TEST_F(ClipboardFixture, EntryNames) {
  TAdjPictClbd c;
  c.vInit(false);
  EXPECT_TRUE(c.bIsEmpty());
  for (int i = 0; i < 3; ++i) add(c, "adj", "a" + std::to_string(i));
  // The folder can be looked up only after an addition, because the folder of a kind is created on
  // demand.
  const uint32_t adj = child(c.hGetHandle(), 0, "Adjustment");
  EXPECT_EQ(names(c.hGetHandle(), adj), (std::vector<std::string>{"Adjustment00", "Adjustment01", "Adjustment02"}));
  // A gap is filled again.
  ASSERT_EQ(t.ulCtrDeleteItem(c.hGetHandle(), child(c.hGetHandle(), adj, "Adjustment01")), 0u);
  add(c, "adj", "again");
  EXPECT_EQ(payload(c.hGetHandle(), child(c.hGetHandle(), adj, "Adjustment01")), "again");
  add(c, "lum", "l0", "[Info]\r\nA=1\r\n");
  const uint32_t lum = child(c.hGetHandle(), 0, "Luminance");
  // Luminance names carry three digits, adjustment names two; both count from zero.
  EXPECT_EQ(names(c.hGetHandle(), lum), (std::vector<std::string>{"Luminance000"}));
  EXPECT_EQ(description(c.hGetHandle(), child(c.hGetHandle(), lum, "Luminance000")), "[Info]\r\nA=1\r\n");
  // 00 and 02 stayed and 01 was deleted and filled again, which makes three.
  EXPECT_EQ(c.ulGetNumberAdjPicts(), 3u);
  EXPECT_EQ(c.ulGetNumberLumPicts(), 1u);

  // Spectra: an unnamed one is "SMCF-Spectrum" and replaces the previous; a named one stays.
  EXPECT_FALSE(c.bIsSpectrumSMCF());
  c.ulAddDataItemSMCFSpectrum("", "spc", "s1", 2, nullptr);
  // A null name counts as unnamed, just like the empty one before.
  c.ulAddDataItemSMCFSpectrum(nullptr, "spc", "s2", 2, nullptr);
  const uint32_t spc = child(c.hGetHandle(), 0, "SMCF-Spectrum");
  EXPECT_EQ(names(c.hGetHandle(), spc), (std::vector<std::string>{"SMCF-Spectrum"}));
  EXPECT_EQ(payload(c.hGetHandle(), child(c.hGetHandle(), spc, "SMCF-Spectrum")), "s2");
  EXPECT_TRUE(c.bIsSpectrumSMCF());
  // Every addition first clears the spectra named "SMCF-Spectrum"; a named one stays.
  c.ulAddDataItemSMCFSpectrum("Mine", "spc", "s3", 2, nullptr);
  EXPECT_EQ(names(c.hGetHandle(), spc), (std::vector<std::string>{"Mine"}));
  // False although the folder holds a spectrum: what counts is an entry with the standard name,
  // and "Mine" is not one.
  EXPECT_FALSE(c.bIsSpectrumSMCF());
  c.ulAddDataItemSMCFSpectrum("", "spc", "s4", 2, nullptr);
  c.ulAddDataItemSMCFSpectrum("Other", "spc", "s5", 2, nullptr);
  EXPECT_EQ(names(c.hGetHandle(), spc), (std::vector<std::string>{"Mine", "Other"}));
  EXPECT_FALSE(c.bIsSpectrumSMCF());

  unsigned long items = 0, folders = 0;
  c.vGetNumberItems(items, folders);
  // Three adjustment pictures, one luminance picture and the spectra "Mine" and "Other"; the three
  // folders are counted apart from the items.
  EXPECT_EQ(items, 3u + 1u + 2u);
  EXPECT_EQ(folders, 3u);
}

TEST_F(ClipboardFixture, ClearingSpectraRemovesNeighbouringMatches) {
  TAdjPictClbd c;
  c.vInit(false);
  c.ulAddDataItemSMCFSpectrum("", "spc", "s1", 2, nullptr);
  // Two more of the same name directly after it, as a merge or an older program leaves them.
  const uint32_t spc = child(c.hGetHandle(), 0, "SMCF-Spectrum");
  // These entries are made through the table, since ulAddDataItemSMCFSpectrum would clear the
  // equal names first. The folder then holds three equal names in a row and "Keep". A loop that
  // moved on to the next index after each deletion would miss the entry that had just moved up.
  for (const char* name : {"SMCF-Spectrum", "SMCF-Spectrum", "Keep"}) {
    uint32_t id = 0;
    t.ulCtrNewItem(c.hGetHandle(), spc, &id);
    t.ulCtrSetItem(c.hGetHandle(), id, name, "spc", "x", 1);
  }
  c.vClearSpectrumSMCF();
  EXPECT_EQ(names(c.hGetHandle(), spc), (std::vector<std::string>{"Keep"}));
  EXPECT_FALSE(c.bIsSpectrumSMCF());
}

TEST_F(ClipboardFixture, ClearingFolders) {
  TAdjPictClbd c;
  c.vInit(false);
  c.vClearAdjPictsFolder();  // never looked up: nothing happens
  add(c, "adj", "a");
  add(c, "lum", "l");
  c.vClearAdjPictsFolder();
  EXPECT_EQ(c.ulGetNumberAdjPicts(), 0u);
  // Clearing one kind leaves the other alone.
  EXPECT_EQ(c.ulGetNumberLumPicts(), 1u);
  c.vClearAll();
  EXPECT_TRUE(c.bIsEmpty());
  c.vSetChanged(false);
  EXPECT_FALSE(c.bGetChanged());
  c.vSetChanged(true);
  EXPECT_TRUE(c.bGetChanged());
}

TEST_F(ClipboardFixture, UninitialisedClipboardRefusesWork) {
  TAdjPictClbd c;
  TAdjPictClbd other;
  // The second clipboard is initialised, so that in the cases with two clipboards the error can
  // come only from c. Copy construction fails all the same, because the new object has no
  // container yet.
  other.vInit(false);
  const std::string adj = "Adjustment pictures clipboard not initialized.";
  const std::string lum = "Luminance pictures clipboard not initialized.";
  const std::string any = "Clipboard not initialized.";
  unsigned long a = 0, b = 0;
  // Each case carries its full text: calls for one kind of picture name that kind, the others give
  // the general message.
  const struct {
    const char* name;
    std::function<void()> call;
    std::string text;
  } cases[] = {
      {"add adjustment", [&] { c.ulAddDataItemAdjPict("t", "x", 1, nullptr); }, adj},
      {"add luminance", [&] { c.ulAddDataItemLumPict("t", "x", 1, nullptr); }, lum},
      {"add spectrum", [&] { c.ulAddDataItemSMCFSpectrum("", "t", "x", 1, nullptr); }, "SMCF spectrum clipboard not initialized."},
      {"count adjustment", [&] { c.ulGetNumberAdjPicts(); }, adj},
      {"count luminance", [&] { c.ulGetNumberLumPicts(); }, lum},
      {"spectrum test", [&] { c.bIsSpectrumSMCF(); }, any},
      {"clear all", [&] { c.vClearAll(); }, any},
      {"set changed", [&] { c.vSetChanged(true); }, any},
      {"get changed", [&] { c.bGetChanged(); }, any},
      {"merge", [&] { c += other; }, any},
      {"assign", [&] { c = other; }, any},
      {"copy adjustment to container", [&] { c.vCopyAdjPicts2QVR(other.hGetHandle()); }, adj},
      {"copy luminance to container", [&] { c.vCopyLumPicts2QVR(other.hGetHandle()); }, lum},
      {"copy all to container", [&] { c.vCopyAll2QVR(other.hGetHandle()); }, any},
      {"count all", [&] { c.vGetNumberItems(a, b); }, any},
      {"copy construction", [&] { TAdjPictClbd copy(other); }, any},
  };
  for (const auto& k : cases) {
    // All cases fail at the same line, so the trace tells which one it was.
    SCOPED_TRACE(k.name);
    qvtest::expectError(k.call, 0x5100000, k.text);
  }
}

TEST_F(ClipboardFixture, MergingAddsToThePictureFolders) {
  TAdjPictClbd a, b;
  a.vInit(false);
  b.vInit(false);
  // Both clipboards start with an entry named Adjustment00, which makes the merge meet a name that
  // is already taken.
  add(a, "adj", "a-own");
  add(b, "adj", "b0", "[D]\r\nK=0\r\n");
  add(b, "adj", "b1");
  add(b, "lum", "bl");
  b.ulAddDataItemSMCFSpectrum("", "spc", "bs", 2, nullptr);
  a.ulAddDataItemSMCFSpectrum("", "spc", "as", 2, nullptr);

  a += b;
  const QVRHANDLE h = a.hGetHandle();
  // The picture folders are joined by name, while the spectrum folder of b is added as a second
  // folder of the same name. The new folders follow in the order they have in b.
  EXPECT_EQ(names(h, 0), (std::vector<std::string>{"Adjustment/", "SMCF-Spectrum/", "Luminance/", "SMCF-Spectrum/"}));
  const uint32_t adj = child(h, 0, "Adjustment");
  // Source names are kept, so a name can occur twice.
  EXPECT_EQ(names(h, adj), (std::vector<std::string>{"Adjustment00", "Adjustment00", "Adjustment01"}));
  // A lookup by name would find the entry a had before, so the merged one is fetched by its index
  // 1.
  uint32_t n = 0;
  t.ulCtrGetNumberItems(h, adj, &n);
  uint32_t second = 0;
  t.ulCtrGetItemByIndex(h, adj, 1, &second, nullptr, 0, nullptr, 0);
  EXPECT_EQ(payload(h, second), "b0");
  // The description and the type tag have to travel with the data.
  EXPECT_EQ(description(h, second), "[D]\r\nK=0\r\n");
  char ext[32] = {};
  t.ulCtrGetItem(h, second, nullptr, 0, ext, sizeof ext, nullptr, nullptr);
  EXPECT_STREQ(ext, "pus");
  EXPECT_EQ(a.ulGetNumberLumPicts(), 1u);
  // The source is untouched.
  EXPECT_EQ(b.ulGetNumberAdjPicts(), 2u);

  // Merging into itself and assigning itself change nothing.
  unsigned long items = 0, folders = 0, items2 = 0, folders2 = 0;
  a.vGetNumberItems(items, folders);
  // Merging into itself could walk a folder that grows as it is read, and self-assignment could
  // empty the source before copying it. Equal counts before and after show that neither happens.
  a += a;
  a = a;
  a.vCopyAdjPicts(a);
  a.vGetNumberItems(items2, folders2);
  EXPECT_EQ(items2, items);
  EXPECT_EQ(folders2, folders);

  // Assignment replaces the contents.
  a = b;
  // The doubled spectrum folder left by the merge is gone as well. The handle h was taken before
  // the assignment, so this also relies on the assignment refilling the same container.
  EXPECT_EQ(names(h, 0), names(b.hGetHandle(), 0));
  EXPECT_EQ(a.ulGetNumberAdjPicts(), 2u);
}

TEST_F(ClipboardFixture, CopyingOneKindOfPictures) {
  TAdjPictClbd a, b;
  a.vInit(false);
  b.vInit(false);
  add(b, "adj", "b0");
  add(b, "lum", "bl0");
  add(b, "lum", "bl1");
  a.vCopyLumPicts(b);
  // Copying one kind creates only the folder of that kind.
  EXPECT_EQ(names(a.hGetHandle(), 0), (std::vector<std::string>{"Luminance/"}));
  EXPECT_EQ(a.ulGetNumberLumPicts(), 2u);
  a.vCopyLumPicts(b);
  // A second copy adds to the first instead of replacing it: 2 + 2 = 4.
  EXPECT_EQ(a.ulGetNumberLumPicts(), 4u);
  a.vCopyAdjPicts(b);
  EXPECT_EQ(a.ulGetNumberAdjPicts(), 1u);
  TAdjPictClbd empty;
  empty.vInit(false);
  a.vCopyAdjPicts(empty);  // nothing to copy
  EXPECT_EQ(a.ulGetNumberAdjPicts(), 1u);
}

TEST_F(ClipboardFixture, CopyingIntoAContainer) {
  TAdjPictClbd c;
  c.vInit(false);
  add(c, "adj", "a0", "[Bild]\r\nTheta=10\r\n");
  add(c, "lum", "l0");
  add(c, "lum", "l1");
  QVRHANDLE target = 0;
  // The target is a plain container made through the table, not a clipboard, so the test itself
  // has to delete it.
  ASSERT_EQ(t.ulCreateHandle(&target), 0u);
  // The target already has a measurement folder and a luminance folder of its own.
  uint32_t own = 0, ownLum = 0, item = 0;
  t.ulCtrNewFolder(target, 0, &own);
  t.ulCtrRename(target, own, "Measurement");
  t.ulCtrNewFolder(target, 0, &ownLum);
  t.ulCtrRename(target, ownLum, "Luminance");
  t.ulCtrNewItem(target, ownLum, &item);
  t.ulCtrSetItem(target, item, "Luminance000", "pus", "t", 1);

  c.vCopyLumPicts2QVR(target);
  EXPECT_EQ(names(target, 0), (std::vector<std::string>{"Measurement/", "Luminance/"}));
  // The target's own entry stays in front, and the two copies follow under their source names,
  // even where a name is already in use.
  EXPECT_EQ(names(target, ownLum), (std::vector<std::string>{"Luminance000", "Luminance000", "Luminance001"}));
  c.vCopyAdjPicts2QVR(target);
  const uint32_t adj = child(target, 0, "Adjustment");
  EXPECT_EQ(names(target, adj), (std::vector<std::string>{"Adjustment00"}));
  EXPECT_EQ(description(target, child(target, adj, "Adjustment00")), "[Bild]\r\nTheta=10\r\n");
  c.vCopyAll2QVR(target);
  // Folders found by name are used again, so copying everything adds no second Luminance or
  // Adjustment.
  EXPECT_EQ(names(target, 0), (std::vector<std::string>{"Measurement/", "Luminance/", "Adjustment/"}));
  EXPECT_EQ(names(target, adj).size(), 2u);
  // One entry of its own and two from each of the two passes: 1 + 2 + 2 = 5.
  EXPECT_EQ(names(target, ownLum).size(), 5u);

  t.ulDeleteHandle(&target);

  std::string entry;
  QVRHANDLE h = c.hGetHandle();
  TAdjPictClbd::vCtrGetEntryPath(&t, h, child(h, child(h, 0, "Luminance"), "Luminance001"), entry);
  // The path lists the names from the root down and ends with a backslash even for an item.
  EXPECT_EQ(entry, "Luminance\\Luminance001\\");
  TAdjPictClbd::vCtrGetEntryPath(&t, h, 0, entry);
  // The string still held the previous path, so the call for the root has to empty it and not
  // merely append nothing.
  EXPECT_EQ(entry, "");
}

// The empty clipboard file: file id, version, header offset 12, the header block of
// the configuration (with "Current" taken from "cpName1"), trailer.
TEST_F(ClipboardFixture, GlobalClipboardFileAndItsBackup) {
  // A guard stands for a program run of its own. Without one, a second global vInit is refused for
  // the rest of the process.
  TAdjPictClbd::TGlobalMarkGuard mark;
  const fs::path file = dir / "AdjPictClbd.qvr";
  // The file has to be complete before vInit opens it; the temporary stream closes it at the end
  // of this statement.
  std::ofstream(file, std::ios::binary) << "not a container";
  {
    TAdjPictClbd g;
    g.vInit(true);
    EXPECT_TRUE(g.bIsGlobal());
    EXPECT_EQ(g.rGetFileName(), file.string());
    EXPECT_TRUE(g.bIsEmpty());
    // The damaged file is kept.
    EXPECT_EQ(readAll(dir / "AdjPictClbd.qvr.bak"), "not a container");
    // The ini text ends with a blank line and carries its terminating zero.
    const std::string ini = std::string("[ObjektivWechsel]\r\nCurrent=Lens7\r\ncpName1=Lens7\r\n\r\n") + '\0';
    std::string expected;
    auto u32 = [&](uint32_t v) {
      for (int i = 0; i < 4; ++i) expected.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    };
    // Each literal is given with its length of 4, because a string made from the bare literal
    // would end at the first zero byte, as in the version field below.
    expected += std::string("\x16\x8B\xEC\x53", 4);  // file id 0x53EC8B16
    expected += std::string("\x01\x00\x00\x00", 4);  // version 1
    expected += std::string("\x0C\x00\x00\x00", 4);  // header block at 12
    expected += std::string("\xE8\x8B\xEC\x53", 4);  // header block id 0x53EC8BE8
    expected += std::string("\x01\x00\x00\x00", 4);  // its version
    // The length includes the terminating zero: 19 + 15 + 15 bytes for the three lines, 2 for the
    // blank line and 1 for the zero give 52, written as 34 00 00 00.
    u32(static_cast<uint32_t>(ini.size()));
    expected += ini;
    expected += std::string("\xE9\x8B\xEC\x53", 4);  // header block end 0x53EC8BE9
    expected += std::string("\x17\x8B\xEC\x53", 4);  // trailer 0x53EC8B17
    EXPECT_EQ(readAll(file), expected);

    // Nothing here saves explicitly, yet the next run expects this picture, so the global
    // clipboard must have written its file by the time it is destroyed.
    add(g, "adj", "kept");
    // Refused while g still exists: a run has one global clipboard.
    qvtest::expectError([] { TAdjPictClbd second; second.vInit(true); }, 0x5100000,
                        "Global adjustment clipboard alredy exist!");
  }
  // Still refused after the first one is gone.
  qvtest::expectError([] { TAdjPictClbd second; second.vInit(true); }, 0x5100000,
                      "Global adjustment clipboard alredy exist!");
  {
    // A new program run: the pictures are back.
    TAdjPictClbd::TGlobalMarkGuard nextRun;
  }
  {
    TAdjPictClbd g;
    // This succeeds only because of the guard that has just come and gone; the end of the previous
    // clipboard was not enough.
    g.vInit(true);
    EXPECT_EQ(g.ulGetNumberAdjPicts(), 1u);
    // A file that can be read is not backed up, so the second backup name stays free.
    EXPECT_FALSE(fs::exists(dir / "AdjPictClbd.qvr.bak1"));
  }
  // A second damaged file goes to the next free backup name.
  std::ofstream(file, std::ios::binary) << "broken again";
  {
    TAdjPictClbd::TGlobalMarkGuard thirdRun;
  }
  {
    TAdjPictClbd g;
    g.vInit(true);
    // The earlier backup must not be overwritten, since it may be the only copy of that content.
    EXPECT_EQ(readAll(dir / "AdjPictClbd.qvr.bak"), "not a container");
    EXPECT_EQ(readAll(dir / "AdjPictClbd.qvr.bak1"), "broken again");
    // After a damaged file the clipboard starts empty; the picture of the previous run is not
    // brought back.
    EXPECT_EQ(g.ulGetNumberAdjPicts(), 0u);
  }
  // A name is taken when anything stands there, a link leading nowhere too: it stays, and
  // the damaged file goes to the next name.
  fs::create_symlink("nowhere", dir / "AdjPictClbd.qvr.bak2");
  std::ofstream(file, std::ios::binary) << "broken a third time";
  {
    TAdjPictClbd::TGlobalMarkGuard fourthRun;
  }
  TAdjPictClbd g;
  g.vInit(true);
  // read_symlink looks at the link itself. fs::exists follows it and would report false here, so
  // it could not show that the name is taken.
  EXPECT_EQ(fs::read_symlink(dir / "AdjPictClbd.qvr.bak2"), "nowhere");
  EXPECT_EQ(readAll(dir / "AdjPictClbd.qvr.bak3"), "broken a third time");
  // Had the backup been written through the link, its target would now exist.
  EXPECT_FALSE(fs::exists(dir / "nowhere"));
}

}  // namespace
