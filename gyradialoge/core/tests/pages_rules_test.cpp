#include <gtest/gtest.h>

#include "QVMemIniFile.h"
#include "ResultPages.h"

namespace {

using gyra::EDeletePage;

std::vector<std::string> sections(EDeletePage page, const std::string& text) {
  QVMemIniFile ini;
  ini.vReadFromString(text);
  return gyra::vsDeleteSections(page, ini);
}

TEST(ResultPages, DeletesRemoveTheirSectionsInOrder) {
  using V = std::vector<std::string>;
  const std::string devices =
      "[OCXMeasureDevicesData]\nNumber=3\n[OCXMeasureDevicesData/Device0]\n[OCXMeasureDevicesData/Device1]\n"
      "[OCXMeasureDevicesData/Device2]\n";
  EXPECT_EQ(sections(EDeletePage::Devices, devices),
            (V{"OCXMeasureDevicesData/Device2", "OCXMeasureDevicesData/Device1", "OCXMeasureDevicesData/Device0",
               "OCXMeasureDevicesData"}));
  // Burn-in without device data is the one section; with it the devices follow.
  EXPECT_EQ(sections(EDeletePage::BurnIn, "[BurnIn]\nResultData=1\n"), (V{"BurnIn"}));
  EXPECT_EQ(sections(EDeletePage::BurnIn, "[BurnIn]\n[BurnInOcxData]\nNumber=1\n[BurnInOcxData/Device0]\n"),
            (V{"BurnIn", "BurnInOcxData/Device0", "BurnInOcxData"}));
  EXPECT_EQ(sections(EDeletePage::PoleMonitoring, "[PoleMonitoring]\nCount=0\n"), (V{"PoleMonitoring"}));
  EXPECT_EQ(sections(EDeletePage::PhotoLid, "[PhotoLvk]\n[PhotoLvk/C]\n[PhotoLvk/G]\n[PhotoLvk/Data]\n[Lvk/Photodata]\n"),
            (V{"PhotoLvk", "PhotoLvk/C", "PhotoLvk/G", "PhotoLvk/Data", "Lvk/Photodata"}));
  EXPECT_EQ(sections(EDeletePage::PhotoLid, "[Lvk]\n[Lvk/Photodata]\n"), (V{"Lvk/Photodata"}));
  EXPECT_EQ(sections(EDeletePage::Spectra,
                     "[Spectral]\nSpectraNumber=3\n[Spectral/Spectrum0]\n[Spectral/Spectrum1]\n[Spectral/Spectrum2]\n"
                     "[Spectral/Spectrum3]\n[Spectral/SpectrumMean]\n[Spectral/SpectrumIntegral]\n"),
            (V{"Spectral/Spectrum0", "Spectral/Spectrum1", "Spectral/Spectrum2", "Spectral/SpectrumMean",
               "Spectral/SpectrumIntegral", "Spectral"}));
  // Nothing to delete: nothing listed, so nothing changes.
  for (EDeletePage p : {EDeletePage::PhotoLid, EDeletePage::Devices, EDeletePage::BurnIn, EDeletePage::PoleMonitoring,
                        EDeletePage::Spectra})
    EXPECT_TRUE(sections(p, "[Lvk]\nDc=30\n[Spectral/Spectrum0]\n").empty());
}

TEST(ResultPages, SpectrumReaderByTheExtensionsFirstCharacters) {
  struct {
    const char* ext;
    int reader;
  } cases[] = {{".zez", 0},  {".ZEZ", 0},  {".Spectrum", 1}, {".spec", -1}, {".isd", 2}, {".TXT", 3},
               {".txt2", 3}, {".qvl", 4},  {".qvs", 5},      {".csv", -1},  {"", -1},    {"zez", -1}};
  for (const auto& c : cases) EXPECT_EQ(gyra::iSpectrumReader(c.ext), c.reader) << c.ext;
}

TEST(ResultPages, TabsFollowLevelModeAndData) {
  using gyra::TTabInputs;
  auto tabs = [](int level, bool readOnly, bool ray, bool photo, bool spectra, bool dataContainer) {
    TTabInputs in;
    in.iAccessLevel = level;
    in.bReadOnly = readOnly;
    in.bRayFile = ray;
    in.iLidCells = 84;
    in.iPhotoLidCells = photo ? 84 : 0;
    in.bSpectralShown = spectra;
    in.bDataContainerSection = dataContainer;
    return gyra::TabVisibility(in);
  };
  // level, view mode, container, photometer LID, spectra, "DataContainer":
  // photometer tabs, rays, spectral, additional data
  struct {
    int level;
    bool readOnly, ray, photo, spectra, dc;
    bool photoTabs, rays, spectral, additional;
  } cases[] = {
      {0, true, false, true, false, false, false, false, false, false},
      {2, true, false, true, false, false, true, false, false, false},
      {2, false, false, false, false, false, false, false, true, false},
      {0, true, true, false, true, false, false, true, true, false},
      {0, false, true, false, false, false, false, true, true, true},
      {2, true, true, false, false, true, false, true, false, true},
  };
  for (const auto& c : cases) {
    const auto v = tabs(c.level, c.readOnly, c.ray, c.photo, c.spectra, c.dc);
    SCOPED_TRACE(testing::Message() << c.level << c.readOnly << c.ray << c.photo << c.spectra << c.dc);
    EXPECT_TRUE(v[gyra::kTabAllgemein] && v[gyra::kTabGrafik] && v[gyra::kTabTabelle]);
    EXPECT_EQ(v[gyra::kTabPhotoGrafik], c.photoTabs);
    EXPECT_EQ(v[gyra::kTabPhotoTabelle], c.photoTabs);
    EXPECT_EQ(v[gyra::kTabRayData], c.rays);
    EXPECT_EQ(v[gyra::kTabSpectral], c.spectral);
    EXPECT_EQ(v[gyra::kTabDataContainer], c.additional);
  }
}

}  // namespace
