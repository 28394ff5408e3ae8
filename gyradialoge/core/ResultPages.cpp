#include "ResultPages.h"

#include <cctype>

#include "IniCount.h"
#include "QVIniFile.h"
#include "qvexception.h"

namespace gyra {

std::array<bool, kTabCount> TabVisibility(const TTabInputs& in) {
  std::array<bool, kTabCount> v{};
  const bool edit = !in.bReadOnly;
  v[kTabAllgemein] = true;
  v[kTabGrafik] = v[kTabTabelle] = in.iLidCells > 0;
  v[kTabPhotoGrafik] = v[kTabPhotoTabelle] = in.iAccessLevel > 0 && in.iPhotoLidCells > 0;
  v[kTabRayData] = in.bRayFile;
  v[kTabDevices] = in.bDevicesShown;
  v[kTabBurnIn] = in.bBurnInShown;
  v[kTabPoleGraph] = v[kTabPoleTable] = in.bPoleMonitoringShown;
  v[kTabSpectral] = edit || in.bSpectralShown;
  v[kTabDataContainer] = in.bRayFile && (edit || in.bDataContainerSection);
  return v;
}

namespace {

// Larger numbered lists than any result file has; each entry has a section of its own.
constexpr int64_t kMaxNumbered = 100000;

// "<main>/Device<i>" for "Number" - 1 down to 0, then the main section, when it exists.
void numbered(const QVIniFile& ini, const std::string& main, std::vector<std::string>& out) {
  if (!ini.bSectionExists(main)) return;
  const int n = qv::lCheckCount(ini, main, "Number", ini.iReadInteger(main, "Number", 0), kMaxNumbered,
                                qv::llSectionCount(ini));
  for (int i = n - 1; i >= 0; --i) {
    const std::string s = qv::format("%s/Device%d", main.c_str(), i);
    if (ini.bSectionExists(s)) out.push_back(s);
  }
  out.push_back(main);
}

void ifExists(const QVIniFile& ini, const std::string& s, std::vector<std::string>& out) {
  if (ini.bSectionExists(s)) out.push_back(s);
}

}  // namespace

std::vector<std::string> vsDeleteSections(EDeletePage page, const QVIniFile& ini) {
  std::vector<std::string> out;
  switch (page) {
    case EDeletePage::PhotoLid:
      if (ini.bSectionExists("PhotoLvk"))
        for (const char* s : {"PhotoLvk", "PhotoLvk/C", "PhotoLvk/G", "PhotoLvk/Data"}) ifExists(ini, s, out);
      ifExists(ini, "Lvk/Photodata", out);
      break;
    case EDeletePage::Devices:
      numbered(ini, "OCXMeasureDevicesData", out);
      break;
    case EDeletePage::BurnIn:
      ifExists(ini, "BurnIn", out);
      numbered(ini, "BurnInOcxData", out);
      break;
    case EDeletePage::PoleMonitoring:
      ifExists(ini, "PoleMonitoring", out);
      break;
    case EDeletePage::Spectra:
      if (!ini.bSectionExists("Spectral")) break;
      for (int i = 0, n = qv::lCheckCount(ini, "Spectral", "SpectraNumber",
                                          ini.iReadInteger("Spectral", "SpectraNumber", 0), kMaxNumbered,
                                          qv::llSectionCount(ini));
           i < n; ++i)
        ifExists(ini, qv::format("Spectral/Spectrum%d", i), out);
      ifExists(ini, "Spectral/SpectrumMean", out);
      ifExists(ini, "Spectral/SpectrumIntegral", out);
      out.push_back("Spectral");
      break;
  }
  return out;
}

int iSpectrumReader(std::string_view extension) {
  static const char* const known[] = {".zez", ".spectrum", ".isd", ".txt", ".qvl", ".qvs"};
  for (int i = 0; i < 6; ++i) {
    const std::string_view k = known[i];
    if (extension.size() < k.size()) continue;
    bool same = true;
    for (size_t c = 0; c < k.size() && same; ++c)
      same = std::tolower(static_cast<unsigned char>(extension[c])) == k[c];
    if (same) return i;
  }
  return -1;
}

}  // namespace gyra
