// The "Spektrum" page: the three modes on a parameter object it does not own, loading a
// spectrum file through the dialog, the fallback for a container without a spectrum, and
// the name shortened in the middle.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetrics>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <filesystem>
#include <fstream>

#include "QVMemIniFile.h"
#include "QvTestSupport.h"
#include "SampleData.h"
#include "TAssociateSpectrumParamForm.h"
#include "TRayFormatParam.h"
#include "TScriptedAnswers.h"
#include "TestEnvironment.h"

namespace fs = std::filesystem;

namespace {

// A LID file that carries a three-sample spectrum (the spectrum loader reads ".qvl").
std::string writeSpectrum(const fs::path& path) {
  std::ofstream(path, std::ios::binary)
      << "[Lvk]\r\nVersion=1\r\n[Spectral]\r\nSpectraNumber=1\r\nSamplesNumber=3\r\nWavelength=500 550 600\r\n"
         "[Spectral/Spectrum0]\r\nSpectrum=0.5 1 0.25\r\n";
  return path.string();
}

class SpectrumPage : public ::testing::Test {
 protected:
  void SetUp() override {
    vcl::vEnsureTestApplication();
    dir = qvtest::testDir();
    source = (dir / "a.qvr").string();
    qvsample::writeSampleContainer(source);  // it has no spectrum
    spectrum = writeSpectrum(dir / "lamp.qvl");
  }
  fs::path dir;
  std::string source, spectrum;
};

TEST_F(SpectrumPage, NoSpectrumFileShowsTheModeWithoutSignature) {
  vcl::TScriptedAnswers answers;
  TZemaxParam param;
  param.vSetSpectrumUsed(true);  // used, but no file: nothing to use
  TAssociateSpectrumParamForm page(nullptr, source, &param);
  EXPECT_TRUE(page.rbModeNoSpec->isChecked());
  EXPECT_FALSE(page.rbModeQVRSpec->isEnabled()) << "the source has no spectrum";
  EXPECT_TRUE(page.edSpectrumName->text().isEmpty());
  EXPECT_FALSE(page.btSpectrumLoad->isEnabled());
  EXPECT_FALSE(page.bIsChanged());
  page.vTakeParam();
  EXPECT_FALSE(param.bGetSpectrumUsed());
}

TEST_F(SpectrumPage, LoadingAFileUsesItsSpectrumAndAShownJobKeepsIt) {
  vcl::TScriptedAnswers answers;
  TZemaxParam param;
  TAssociateSpectrumParamForm page(nullptr, source, &param);
  page.rbModeLoadSpec->click();
  EXPECT_TRUE(page.btSpectrumLoad->isEnabled());
  EXPECT_TRUE(page.edSpectrumName->isEnabled());
  EXPECT_TRUE(page.bIsChanged());
  page.vClearChanged();

  answers.expectOpenFile(spectrum);
  page.btSpectrumLoad->click();
  EXPECT_EQ(answers.uPending(), 0u);
  EXPECT_EQ(answers.rLastFileRequest().sDefaultExt, "zez");
  EXPECT_TRUE(answers.rLastFileRequest().bFileMustExist);
  EXPECT_NE(answers.rLastFileRequest().sFilter.find("Quorvan Spektraldaten (*.zez)|*.zez|"), std::string::npos);
  EXPECT_EQ(page.edSpectrumName->text().toStdString(), spectrum);
  EXPECT_TRUE(page.bIsChanged());
  page.vTakeParam();
  EXPECT_TRUE(param.bGetSpectrumUsed());
  EXPECT_EQ(param.rsGetSpecFileName(), spectrum);
  ASSERT_EQ(param.rvdGetSpecWavelength().size(), 3u);
  EXPECT_EQ(param.rvdGetSpecRadiantFlux()[1], 1.0);

  // Another page shows the object as it is now: file mode, the name, nothing changed.
  TAssociateSpectrumParamForm again(nullptr, source, &param);
  EXPECT_TRUE(again.rbModeLoadSpec->isChecked());
  EXPECT_EQ(again.edSpectrumName->text().toStdString(), spectrum);
  EXPECT_FALSE(again.bIsChanged());
  EXPECT_TRUE(param.bGetSpectrumUsed());

  // Back to no signature: the spectrum is not used, but the file is kept for the file mode.
  again.rbModeNoSpec->click();
  again.vTakeParam();
  EXPECT_FALSE(param.bGetSpectrumUsed());
  again.rbModeLoadSpec->click();
  again.vTakeParam();
  EXPECT_TRUE(param.bGetSpectrumUsed());
  EXPECT_EQ(param.rsGetSpecFileName(), spectrum);
}

TEST_F(SpectrumPage, RefusedSpectrumFilesChangeNothing) {
  std::ofstream(dir / "plain.abc") << "x";
  std::ofstream(dir / "empty.qvl") << "[Lvk]\r\nVersion=1\r\n";
  TZemaxParam param;
  TAssociateSpectrumParamForm page(nullptr, source, &param);
  page.rbModeLoadSpec->click();
  page.vClearChanged();
  {
    vcl::TScriptedAnswers answers;
    answers.expectOpenFile((dir / "plain.abc").string()).expectMessage("Ungültiger Dateityp ('.abc')");
    page.btSpectrumLoad->click();
  }
  {
    vcl::TScriptedAnswers answers;  // a LID file without spectrum: false, no error
    answers.expectOpenFile((dir / "empty.qvl").string());
    page.btSpectrumLoad->click();
  }
  EXPECT_FALSE(page.bIsChanged());
  EXPECT_TRUE(page.edSpectrumName->text().isEmpty());
  page.vTakeParam();
  EXPECT_FALSE(param.bGetSpectrumUsed());
}

TEST_F(SpectrumPage, SourceWithoutSpectrumFallsBackToNoSignature) {
  vcl::TScriptedAnswers answers;
  TZemaxParam param;
  param.vSetSpecFromQVRAvailable(true);  // the header claims one; the container has none
  TAssociateSpectrumParamForm page(nullptr, source, &param);
  ASSERT_TRUE(page.rbModeQVRSpec->isEnabled());
  page.rbModeQVRSpec->click();
  EXPECT_TRUE(page.rbModeNoSpec->isChecked());
  EXPECT_FALSE(page.rbModeQVRSpec->isEnabled());
  EXPECT_FALSE(param.bGetSpectrumUsed());
  EXPECT_TRUE(page.bIsChanged());
}

// A job whose list names a spectrum file that is gone (moved, deleted) shows that file in
// the file mode and keeps using it, with no message (the check before a save or a run names
// it with the job): showing the job used to turn its spectrum off without a word. Back, the
// file is loaded; no signature chosen, it stays named for the file mode.
TEST_F(SpectrumPage, AFileTheJobNamesThatIsGoneStaysChosenAndNamed) {
  vcl::TScriptedAnswers answers;  // no message expected
  const std::string gone = (dir / "gone.qvl").string();
  QVMemIniFile ini;
  ini.vWriteString("ZemaxParam", "SpectrumUsed", "1");
  ini.vWriteString("ZemaxParam", "SpectrumFileName", gone);
  TZemaxParam param;
  param.ReadIni(&ini, nullptr);
  ASSERT_EQ(param.rsGetSpecFileNamed(), gone);
  TAssociateSpectrumParamForm page(nullptr, source, &param);
  EXPECT_TRUE(page.rbModeLoadSpec->isChecked());
  EXPECT_EQ(page.edSpectrumName->text().toStdString(), gone);
  EXPECT_FALSE(page.bIsChanged());
  page.vTakeParam();
  EXPECT_TRUE(param.bGetSpectrumUsed());
  EXPECT_EQ(param.rsGetSpecFileNamed(), gone);

  page.rbModeNoSpec->click();
  page.vTakeParam();
  EXPECT_FALSE(param.bGetSpectrumUsed());
  EXPECT_EQ(param.rsGetSpecFileNamed(), gone);
  page.rbModeLoadSpec->click();
  page.vTakeParam();
  EXPECT_TRUE(param.bGetSpectrumUsed());
  EXPECT_TRUE(param.rvdGetSpecRadiantFlux().empty());

  fs::copy_file(spectrum, gone);
  page.vTakeParam();
  EXPECT_EQ(param.rsGetSpecFileName(), gone);
  EXPECT_EQ(param.rvdGetSpecRadiantFlux().size(), 3u);
  EXPECT_EQ(answers.uPending(), 0u);
}

TEST_F(SpectrumPage, DialogStartsAtTheLastNameWithSingleSeparators) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {{"", ""},
               {"/a//b///c.zez", "/a/b/c.zez"},
               {"//server//share/x.zez", "//server/share/x.zez"},
               {"rel//x.zez", "rel/x.zez"},
               {"/plain/x.zez", "/plain/x.zez"}};
  for (const auto& c : cases) EXPECT_EQ(sSpectrumDialogPath(c.in), c.out) << c.in;

  vcl::TScriptedAnswers answers;
  TZemaxParam param;
  ASSERT_TRUE(param.bLoadSpectrum(spectrum.c_str(), true));
  param.vSetSpectrumUsed(true);
  TAssociateSpectrumParamForm page(nullptr, source, &param);
  answers.expectFileDialogCancel(vcl::EFileDialogKind::Open);
  page.btSpectrumLoad->click();
  EXPECT_EQ(answers.rLastFileRequest().sFileName, spectrum);
  EXPECT_FALSE(page.bIsChanged());
}

TEST_F(SpectrumPage, LongNamesInTheDisabledFieldAreShortenedInTheMiddle) {
  const QFontMetrics metrics(QFont("Sans", 9));
  const QString name = "/very/long/folder/of/spectra/measured/in/the/laboratory/lamp_0815.qvl";
  const int full = metrics.horizontalAdvance(name);
  EXPECT_EQ(sElideSpectrumName(name, metrics, full + 1), name);
  EXPECT_EQ(sElideSpectrumName(name, metrics, 0), name) << "no width to measure";
  for (int width : {full, full / 2, full / 4}) {
    const QString shown = sElideSpectrumName(name, metrics, width);
    SCOPED_TRACE(shown.toStdString());
    const int mid = static_cast<int>(shown.indexOf(" ... "));
    ASSERT_GE(mid, 0);
    const int k = mid;
    EXPECT_EQ(shown, name.left(k) + " ... " + name.right(k));
    EXPECT_LT(metrics.horizontalAdvance(shown), width);
    const QString longer = name.left(k + 1) + " ... " + name.right(k + 1);
    EXPECT_GE(metrics.horizontalAdvance(longer), width) << "the longest candidate that fits";
  }

  // On the page: the field is disabled except in the file mode.
  vcl::TScriptedAnswers answers;
  const fs::path deep = dir / "a_folder_with_a_rather_long_name" / "and_another_one_below_it";
  fs::create_directories(deep);
  const std::string longSpectrum = writeSpectrum(deep / "spectrum_of_the_lamp_under_test.qvl");
  TZemaxParam param;
  ASSERT_TRUE(param.bLoadSpectrum(longSpectrum.c_str(), true));
  param.vSetSpectrumUsed(true);
  TAssociateSpectrumParamForm page(nullptr, source, &param);
  page.resize(300, 200);
  page.show();
  page.rbModeNoSpec->click();  // disabled field
  const QString shown = page.edSpectrumName->text();
  EXPECT_NE(shown.indexOf(" ... "), -1) << shown.toStdString();
  EXPECT_TRUE(shown.startsWith(QString::fromStdString(longSpectrum).left(5)));
  EXPECT_TRUE(shown.endsWith("test.qvl"));
  EXPECT_EQ(page.rsGetSpectrumFile(), longSpectrum) << "the full name is kept";
  page.resize(3000, 200);  // wide enough for the whole name
  QApplication::sendPostedEvents();
  EXPECT_EQ(page.edSpectrumName->text().toStdString(), longSpectrum);
}

}  // namespace
