// The spectrum view on the real spectrometer-file library: unchanged items come back byte
// for byte, display changes make them modified and are stored in [SpecShow] alone, a missing
// library leaves the items untouched.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <cmath>
#include <filesystem>
#include <functional>
#include <sstream>

#include "QVSpecFileLibrary.h"
#include "TDataItemSpectrumForm.h"
#include "ItemViewTestUtil.h"
#include "TQVCIEChromDiagAx.h"
#include "TScriptedAnswers.h"
#include "TestEnvironment.h"

namespace {

using namespace itemtest;




std::string spectrum(double centre) {
  std::ostringstream s;
  for (int nm = 380; nm <= 780; nm += 10)
    s << (nm > 380 ? " " : "") << 0.05 + std::exp(-std::pow((nm - centre) / 60.0, 2));
  return s.str();
}

// A LID file with two spectra and an integral, as the measuring program writes it.
std::string lidText() {
  std::ostringstream s;
  s << "[Lvk]\r\nTitle=lamp\r\n[Spectral]\r\nSpectraNumber=2\r\nSamplesNumber=41\r\nWavelength=";
  for (int nm = 380; nm <= 780; nm += 10) s << (nm > 380 ? " " : "") << nm;
  s << "\r\n[Spectral/Spectrum0]\r\nSpectrum=" << spectrum(450) << "\r\n[Spectral/Spectrum1]\r\nSpectrum="
    << spectrum(600) << "\r\n[Spectral/SpectrumIntegral]\r\nSpectrum=" << spectrum(550) << "\r\n";
  return s.str();
}

struct SpectrumView : ::testing::Test {
  void SetUp() override {
    vcl::vEnsureTestApplication();
    qvspec::vSetLibraryFolder(QVSPECFILE_LIBRARY_DIR);
    view = std::make_unique<TDataItemSpectrumForm>(nullptr, 2, false);
    view->vInit();
    ASSERT_NE(view->pGetSpectralForm(), nullptr) << view->sGetLibraryError();
  }
  std::unique_ptr<TDataItemSpectrumForm> view;
};

TEST_F(SpectrumView, UnchangedItemsComeBackByteForByte) {
  const std::string txt = "500 1\n550 2\n600 3\n";
  setItem(*view, "Messung", ".txt", txt);
  EXPECT_TRUE(view->pGetSpectralForm()->bHasData());
  EXPECT_EQ(view->pGetSpectralForm()->sGetSaveFileName(), "Messung");
  EXPECT_FALSE(view->bIsModified());
  EXPECT_EQ(getData(*view), txt);
  EXPECT_NE(getIni(*view).find("[SpecShow]"), std::string::npos);

  const std::string qvl = lidText();
  for (const char* ext : {".qvl", ".QVL"}) {
    SCOPED_TRACE(ext);
    setItem(*view, "Lampe", ext, qvl);
    EXPECT_EQ(view->pGetSpectralForm()->uGetCount(), 2u);
    EXPECT_FALSE(view->bIsModified());
    EXPECT_EQ(getData(*view), qvl);
  }
  setItem(*view, "Leer", ".txt", "");
  EXPECT_EQ(getData(*view), "");
}

// A change of how the spectra are shown (the integral, the diagram's observer) makes the item
// modified and is stored as its setting; the measured bytes stay as they came (they used to be
// written anew, every colour value worked out again).
TEST_F(SpectrumView, DisplayChangesAreStoredAsSettingsAndKeepTheBytes) {
  const std::string qvl = lidText();
  const struct Case {
    const char* what;
    std::function<void(TSMMeasureResultForm&)> change;
    std::function<bool(TSMMeasureResultForm&)> shown;
    const char* stored;
  } cases[] = {
      {"integral", [](TSMMeasureResultForm& s) { s.cbShowMeanSpec->setChecked(false); },
       [](TSMMeasureResultForm& s) { return !s.cbShowMeanSpec->isChecked(); }, "ShowSpectrumIntegral=0"},
      {"observer 10°", [](TSMMeasureResultForm& s) { s.QVCIEChromDiagAx1->set_Observer(2); },
       [](TSMMeasureResultForm& s) { return s.QVCIEChromDiagAx1->get_Observer() == 2; }, "Observer=2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    setItem(*view, "Lampe", ".qvl", qvl);
    const std::string settings = getIni(*view);
    c.change(*view->pGetSpectralForm());
    EXPECT_TRUE(view->bIsModified());
    const std::string changed = getIni(*view);
    EXPECT_NE(changed, settings);
    EXPECT_NE(changed.find(c.stored), std::string::npos) << changed;
    EXPECT_TRUE(getData(*view) == qvl);
    // The item as the pane stores it shows the same again.
    setItem(*view, "Lampe", ".qvl", qvl, changed);
    EXPECT_EQ(view->pGetSpectralForm()->uGetCount(), 2u);
    EXPECT_TRUE(c.shown(*view->pGetSpectralForm()));
    EXPECT_FALSE(view->bIsModified());
  }
}

// Spectra changed in the spectral view are written anew by the library: the keys of the
// measuring program that the library does not read stay with their spectra.
TEST_F(SpectrumView, ARewriteKeepsTheKeysOfTheMeasuringProgram) {
  std::string qvs = "[Spectral]\r\nSamplesNumber=3\r\nWavelength=500 550 600\r\nSpectraNumber=1\r\n"
                    "[Spectral/Spectrum0]\r\nSpectrum=1 2 3\r\nPositionC=15\r\nPositionGamma=150\r\n";
  setItem(*view, "Messung", ".qvs", qvs);
  EXPECT_EQ(getData(*view), qvs);
  view->pGetSpectralForm()->vSetChange(true);  // what the view says of spectra changed in it
  ASSERT_TRUE(view->bIsModified());
  const std::string bytes = getData(*view);
  EXPECT_NE(bytes.find("[Spectral/Spectrum0]\r\nSpectrum=1 2 3 \r\n"), std::string::npos) << bytes;
  EXPECT_NE(bytes.find("PositionC=15\r\nPositionGamma=150\r\n"), std::string::npos) << bytes;
  EXPECT_EQ(bytes.find("Unit="), std::string::npos) << bytes;
  // The view's own save dialog still proposes the item's name.
  EXPECT_EQ(view->pGetSpectralForm()->sGetSaveFileName(), "Messung");
}

// The diagram's "Zurücksetzen" on an item shown as the view starts: nothing of the item
// changed, so nothing marks it (and the container) changed; the measured points stay drawn.
TEST_F(SpectrumView, TheDiagramsResetChangesNothingOfAnItemShownAsTheViewStarts) {
  const std::string qvl = lidText();
  setItem(*view, "Lampe", ".qvl", qvl);
  CQVHorseshoeViewAxCtrl* control = view->pGetSpectralForm()->QVCIEChromDiagAx1->pControl();
  const size_t points = control->Objects().size();
  ASSERT_EQ(points, 4u);  // two spectra, the integral, the marker
  vcl::TScriptedAnswers answers;
  control->ExecMenuCommand(84, nullptr);
  EXPECT_FALSE(view->bIsModified());
  EXPECT_EQ(control->Objects().size(), points);
  EXPECT_EQ(getData(*view), qvl);
}

TEST(SpectrumViewLibrary, MissingLibraryLeavesItemsUntouched) {
  vcl::vEnsureTestApplication();
  const auto empty = qvtest::testDir() / "nolib";
  std::filesystem::create_directories(empty);
  qvspec::vSetLibraryFolder(empty.string());
  TDataItemSpectrumForm view(nullptr, 0, false);
  view.vInit();
  qvspec::vSetLibraryFolder(QVSPECFILE_LIBRARY_DIR);
  EXPECT_EQ(view.pGetSpectralForm(), nullptr);
  EXPECT_NE(view.sGetLibraryError().find("Fehler beim Laden der Bibliothek"), std::string::npos);
  const std::string bytes = "500 1\n", settings = "[SpecShow]\r\nX=1\r\n";
  setItem(view, "Messung", ".txt", bytes, settings);
  EXPECT_FALSE(view.bIsModified());
  EXPECT_EQ(getData(view), bytes);
  EXPECT_EQ(getIni(view), settings);
}

}  // namespace
