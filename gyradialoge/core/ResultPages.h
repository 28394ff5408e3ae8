// Which tabs of the result window show and which sections a page's delete removes: rules
// without widgets, so the window and its tests share them.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

class QVIniFile;

namespace gyra {

// The tabs in their order in the page control.
enum ETab : int {
  kTabAllgemein,
  kTabGrafik,
  kTabPhotoGrafik,
  kTabTabelle,
  kTabPhotoTabelle,
  kTabRayData,
  kTabDevices,
  kTabBurnIn,
  kTabPoleGraph,
  kTabPoleTable,
  kTabSpectral,
  kTabDataContainer,
  kTabCount
};

struct TTabInputs {
  int iAccessLevel = 0;
  bool bReadOnly = true;
  bool bRayFile = false;       // a ".qvr" is loaded
  int iLidCells = 0;           // C planes x gamma angles of the main LID
  int iPhotoLidCells = 0;      // the same of the photometer LID
  bool bDevicesShown = false;  // the device page holds at least one device
  bool bBurnInShown = false;
  bool bPoleMonitoringShown = false;
  bool bSpectralShown = false;     // the spectral view holds data
  bool bDataContainerSection = false;  // the header has "DataContainer"
};
std::array<bool, kTabCount> TabVisibility(const TTabInputs& in);

// The optional data a page's delete button removes.
enum class EDeletePage { PhotoLid, Devices, BurnIn, PoleMonitoring, Spectra };
// The sections of the ini that the delete of that page removes, in the order of removal;
// only sections that exist are listed (an empty list changes nothing).
std::vector<std::string> vsDeleteSections(EDeletePage page, const QVIniFile& ini);

// The spectrum readers by extension, in the order they are tried: ".zez", ".spectrum",
// ".isd", ".txt", ".qvl", ".qvs". A file's extension matches by as many first characters
// as the known one has, in any letter case. Index into that list, or -1.
int iSpectrumReader(std::string_view extension);
// The entry of a table (one per known extension, in that order) for a file's extension.
template <class T, size_t N>
const T* pFindByExtension(const T (&table)[N], std::string_view extension) {
  const int i = iSpectrumReader(extension);
  return i >= 0 && static_cast<size_t>(i) < N ? &table[i] : nullptr;
}

}  // namespace gyra
