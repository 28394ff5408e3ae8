// Inner working of the container-file library: one open container with its header,
// relocatable calibration blocks and the tree of folders and data items.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "FileInUse.h"
#include "QVMemIniFile.h"

namespace qvrayfile {

// Percent 0..100 and a text; returns true to cancel.
using TProgress = std::function<bool(uint32_t percent, const char* text)>;

class TQVRContainer {
 public:
  struct TNode {
    uint32_t id = 0;
    uint32_t parent = 0;
    bool folder = false;
    std::string name, ext, description;
    std::vector<uint8_t> data;
    std::vector<uint32_t> children;  // folders only, in order
  };

  TQVRContainer();

  // Reads header, blocks behind the header and the element tree. Raises qv errors;
  // a cancel raises 0x5200000 and leaves the object as it was. The open file is held as
  // in use ("the open container"): no save replaces it but one of its own (vSave, vSaveCopy).
  void vOpen(const std::string& path, const TProgress& progress);
  // The same for the very file held holds (known by its name), wherever that name leads now;
  // the container then holds that file and judges changes against what held saw of it.
  void vOpenHeld(const qv::TFileInUse& held, const TProgress& progress);
  // Writes everything to path (temporary file, then rename); the image records are
  // copied unchanged from the opened file. Cancel: 0x5200000, nothing written.
  void vSave(const std::string& path, const TProgress& progress);
  // Bytes that replace the copied ones at an offset before the header block.
  struct TBytePatch {
    uint64_t offset = 0;
    std::vector<uint8_t> bytes;
  };
  // Writes a copy with another header and patched record bytes (temporary file, then
  // rename); the opened file stays the handle's, unchanged.
  void vSaveCopy(const std::string& path, const QVMemIniFile& header, const std::vector<TBytePatch>& patches,
                 const TProgress& progress);
  void vClose();
  bool bIsOpen() const { return !_path.empty(); }
  const std::string& sGetFileName() const { return _path; }
  // The hold on the open file: what a save made from it passes as the file it comes from.
  const qv::TFileInUse& rInUse() const { return _inUse; }
  // From now on the file held (the one open, and each one opened or saved later) is known by a
  // checksum of its bytes too (qv::TFileInUse::vTakeChecksum, a read of the whole file): a
  // later change of its times alone is told from a write into it. For a program that saves
  // what it shows; a container opened only to be read leaves it out.
  void vKeepChecksum();
  void vRequestAbort() { _abort = true; }

  QVMemIniFile& rHeader() { return _header; }
  bool bChanged() const { return _changed || _header.bIsChanged(); }
  void vSetChanged(bool c);

  // Elements.
  const TNode& rNode(uint32_t id) const;
  uint32_t ulNewElement(uint32_t folder, bool isFolder);
  void vSetItem(uint32_t id, const std::string& name, const std::string& ext, const void* data, uint32_t size);
  void vRename(uint32_t id, const std::string& name);
  void vSetDescription(uint32_t id, const char* text, uint32_t size);
  void vDelete(uint32_t id, bool folderWithContent);
  void vClearFolder(uint32_t folder);
  void vMove(uint32_t id, uint32_t folder, uint32_t index);
  void vPosition(uint32_t id, uint32_t& folder, uint32_t& index) const;
  uint32_t ulFreeSpace() const;
  size_t uElementCount() const { return _nodes.size() - 1; }

  // Replaces a calibration picture block ("ThetaImage", "PhiImage"; bytes as the block
  // layout of the container). It is written behind the header from the next save on. The
  // block it replaces is not kept: one that lay between the image records and the header
  // goes with the save, which then writes the other blocks there behind the header too.
  void vSetCalibrationBlock(const std::string& key, std::vector<uint8_t> bytes);

  // Spectra kept in the header's "Spectral" sections.
  void vSpectraInfo(uint32_t& spectra, uint32_t& samples, std::vector<float>* wavelengths) const;
  bool bSpectrum(uint32_t index, std::vector<float>* values) const;
  // 1 when the wavelengths are stored as an equidistant axis, else 0.
  uint32_t ulWavelengthMode() const;
  void vSetWavelengths(uint32_t count, uint32_t mode, const float* wavelengths);
  void vAddSpectrum(const float* values, float phi, float theta, float solidAngle);
  void vDeleteSpectrum(uint32_t index);
  void vSetColorMeasures(uint32_t entry, const float* values, const float* special, float radiantFlux,
                         float luminousFlux, uint32_t flags);

  // The element tree as stored behind the header block (also used by the fuzz target).
  std::vector<uint8_t> vSerializeTree() const;
  void vParseTree(const uint8_t* data, size_t size);

 private:
  struct TBlock {
    std::string key;  // header key in "CalibrationData"
    std::vector<uint8_t> bytes;
  };
  TNode& _rNode(uint32_t id);
  TNode& _rFolder(uint32_t id);
  bool _bIsBelow(uint32_t id, uint32_t ancestor) const;
  void _vRemoveFromParent(TNode& n);
  void _vErase(uint32_t id);
  void _vOpen(const std::string& path, const qv::TFileInUse* held, const TProgress& progress);
  // holdNew: takes the written file as the container's own (a save of the open file).
  std::string _sWrite(const std::string& path, const QVMemIniFile& header, const std::vector<TBytePatch>& patches,
                      const TProgress& progress, qv::TFileInUse* holdNew = nullptr);
  std::string _sComposeHeader(const QVMemIniFile& header, uint64_t headerOffset, const std::vector<const TBlock*>& blocks,
                              uint64_t& afterHeader, uint64_t& treeOffset, uint64_t& treeSize,
                              const std::vector<uint8_t>& tree) const;
  // The blocks a save writes behind the header, and how much of the opened file it copies.
  std::vector<const TBlock*> _vBlocksToWrite() const;
  uint64_t _llCopiedBytes() const { return _cutTail ? _tailStart : _headerOffset; }

  std::string _path;
  qv::TFileInUse _inUse;  // the file at _path
  bool _keepChecksum = false;
  uint64_t _headerOffset = 0;
  QVMemIniFile _header;
  std::vector<TBlock> _blocks;
  // Calibration pictures and element data that fill the space from _tailStart to the header
  // block (the container writer puts them behind the image records). A save copies them with
  // the records until one of them is superseded (a picture replaced, the element data that a
  // save writes behind the header anyway); from then on it copies only what lies before
  // _tailStart and writes the pictures behind the header, so no replaced bytes stay behind.
  uint64_t _tailStart = 0;
  std::vector<TBlock> _tailBlocks;
  bool _cutTail = false;
  std::map<uint32_t, TNode> _nodes;
  uint32_t _nextId = 1;
  bool _changed = false;
  std::atomic<bool> _abort{false};
};

// The folders and data items of the container at path as it stores them (empty when it holds
// none) and their number, for a new container of the same measurement that keeps them. What
// is damaged in them is refused naming the file.
struct TElementData {
  std::vector<uint8_t> bytes;
  size_t items = 0;
};
TElementData elementDataOf(const std::string& path);
// The header section that finds element data of size bytes and items elements at offset;
// without elements the section goes, so no header points at data its file does not hold.
void vWriteElementKeys(QVMemIniFile& header, uint64_t offset, uint64_t size, size_t items);

// Rewrites a container with a new header text, keeping records, pictures and items.
void vReplaceHeader(const std::string& path, const QVMemIniFile& header);
// The same into another file: dest becomes a copy of source with the new header text,
// replaced only once the copy is complete (errors name dest: "the disk is full", ...).
void vCopyWithHeader(const std::string& source, const std::string& dest, const QVMemIniFile& header);
// The same of the very file source holds (a window's open container), wherever its name leads
// now; the copy is refused as a save made from source is.
void vCopyWithHeader(const qv::TFileInUse& source, const std::string& dest, const QVMemIniFile& header);

}  // namespace qvrayfile
