// The spectral result view on the real spectrometer-file library and files made by the tests.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QCheckBox>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTabWidget>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "DisplayEasyGraph.h"
#include "FileInUse.h"
#include "FormCheck.h"
#include "QVMemIniFile.h"
#include "QVSpecFileLibrary.h"
#include "SpecialFiles.h"
#include "TLanguage.h"
#include "TQVCIEChromDiagAx.h"
#include "TSMMeasureResultForm.h"
#include "TScriptedAnswers.h"
#include "TSpecFileBinding.h"
#include "TStringGrid.h"
#include "TXMLDialogs.h"
#include "TestEnvironment.h"
#include "qvexception.h"
#include "qvutils_xml.h"

namespace {

namespace fs = std::filesystem;
// The colour points the view put into the diagram control.
struct TPointView {
  int32_t id = 0;
  double red = 0, green = 0, blue = 0;  // CIE RGB
  double x = 0, y = 0;                  // chromaticity in the shown (xy) space
  int32_t pointType = 0;
  uint32_t colour = 0;
};
using Objects = std::vector<TPointView>;

struct EnglishInterface {
  EnglishInterface() : wasEnglish(TLanguage::isEnglisch()) { TLanguage::setEnglisch(); }
  ~EnglishInterface() { wasEnglish ? TLanguage::setEnglisch() : TLanguage::setDeutsch(); }
  bool wasEnglish;
};

// A bell-shaped spectrum over 380..780 nm in 10-nm steps.
std::string spectrum(double centre, double scale) {
  std::ostringstream s;
  for (int nm = 380; nm <= 780; nm += 10)
    s << (nm > 380 ? " " : "") << scale * (0.05 + std::exp(-std::pow((nm - centre) / 60.0, 2)));
  return s.str();
}

// An LID file with n measurements (each with its own colour) and optionally an integral.
std::string lidText(int n, bool integral) {
  std::ostringstream s;
  s << "[Lvk]\r\nTitle=lamp\r\n[Spectral]\r\nSpectraNumber=" << n << "\r\nSamplesNumber=41\r\nWavelength=";
  for (int nm = 380; nm <= 780; nm += 10) s << (nm > 380 ? " " : "") << nm;
  s << "\r\n";
  for (int i = 0; i < n; ++i) {
    s << "[Spectral/Spectrum" << i << "]\r\nSpectrum=" << spectrum(450 + 10 * (i % 25), 1.0 + i) << "\r\n";
    if (i == 0) s << "IntTime=0.25\r\nLoad=0.8\r\nAverages=4\r\nMeasDate=45000.5\r\n";
  }
  if (integral) s << "[Spectral/SpectrumIntegral]\r\nSpectrum=" << spectrum(560, 10) << "\r\n";
  return s.str();
}

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

class SpectralView : public ::testing::Test {
 protected:
  void SetUp() override {
    vcl::vEnsureTestApplication();
    qvspec::vSetLibraryFolder(QVSPECFILE_LIBRARY_DIR);
    bind.vOpen();
    dir = qvtest::testDir();
    func = bind.rFunc();
    vMakeView(0x3F, false);
  }
  void vMakeView(uint32_t mask, bool extended) {
    view = std::make_unique<TSMMeasureResultForm>();
    view->vInit(bind.pHandle(), func, mask, extended);
    view->resize(903, 655);
  }
  std::string write(const std::string& name, const std::string& text) {
    std::ofstream(dir / name, std::ios::binary) << text;
    return (dir / name).string();
  }
  std::string path(const std::string& name) { return (dir / name).string(); }
  // The view's user data from the group "/user" of this XML text (English names).
  void fillUserData(const char* xmlText) {
    QVXMLHANDLE xml = nullptr;
    ASSERT_EQ(ulXML_CreateHandle(&xml), 0u);
    ASSERT_EQ(ulXML_ParseBuffer(xml, xmlText), 0u);
    ulXML_SetLanguage(xml, "ENU");
    view->vFillUserData(xml, "/user");
    ulXML_DeleteHandle(&xml);
  }
  bool load(const std::string& name) {
    std::string p = path(name);
    return view->bLoadFile(p, true);
  }
  Objects objects() {
    Objects out;
    for (const auto& o : view->QVCIEChromDiagAx1->pControl()->Objects()) {
      const auto* p = dynamic_cast<const CHorseshoeGraphicPointObject*>(o.get());
      if (!p) continue;
      out.push_back({p->m_id, p->Rgb()[0], p->Rgb()[1], p->Rgb()[2], p->X(), p->Y(), p->PointType(), p->Color()});
    }
    return out;
  }
  // Every spectrum of the handle, the integral last.
  std::vector<std::vector<double>> all() {
    std::vector<std::vector<double>> out;
    const QVSPECFILE_FUNC& t = bind.rFunc();
    const uint32_t n = view->uGetCount() + (view->bIntegralPresent() ? 1 : 0);
    for (uint32_t i = 0; i < n; ++i) {
      EXPECT_EQ(t.SelectMeasurement(bind.pHandle(), i), 0u);
      uint32_t len = 0;
      t.GetMeasurementDataLength(bind.pHandle(), &len);
      std::vector<double> w(len), v(len);
      t.GetMeasurementData(bind.pHandle(), w.data(), v.data(), len, 0);
      out.push_back(w);
      out.push_back(v);
    }
    return out;
  }

  EnglishInterface english;
  TSpecFileBinding bind;
  QVSPECFILE_FUNC func{};
  fs::path dir;
  std::unique_ptr<TSMMeasureResultForm> view;
};

// The view with several spectra and an integral, every page, in both languages, at the size
// the result window gives it: every text fits.
TEST_F(SpectralView, GalleryEveryPageEveryTextFits) {
  write("lamp.qvl", lidText(3, true));
  qvtest::vInEachLanguageAndFont([&](const std::string& language) {
    vMakeView(0x3F, false);
    vcl::TScriptedAnswers answers;
    ASSERT_TRUE(load("lamp.qvl"));
    qvtest::vCheckForm(*view, "spectral_view_" + language);
    view->cbShowMeanSpec->setChecked(true);
    qvtest::vCheckForm(*view, "spectral_view_integral_" + language);
  });
}

TEST_F(SpectralView, LidWithSeveralSpectraAndIntegralShowsTableGraphFieldsAndPoints) {
  write("lamp.qvl", lidText(3, true));
  vcl::TScriptedAnswers answers;
  ASSERT_TRUE(load("lamp.qvl"));
  EXPECT_EQ(view->uGetCount(), 3u);
  EXPECT_TRUE(view->bIntegralPresent());
  EXPECT_TRUE(view->bIsChanged());
  EXPECT_EQ(view->edFilename->text().toStdString(), path("lamp.qvl"));

  // Table and graph of the first measurement.
  EXPECT_EQ(view->edPosition->text(), "1");
  EXPECT_EQ(view->edPositionNumber->text(), "3");
  EXPECT_EQ(view->edIntTime->text(), "0.25");
  EXPECT_EQ(view->edAverageNumber->text(), "4");
  EXPECT_EQ(view->edLoad->text(), "80");
  EXPECT_EQ(view->edMeasDate->text(), "15.03.2023");
  EXPECT_EQ(view->edMeasTime->text(), "12:00:00 h");
  TSpectralTable* table = view->pGetTable();
  ASSERT_EQ(table->iGetCount(), 41);
  EXPECT_DOUBLE_EQ(table->dGetLambda(40), 780.0);
  EXPECT_EQ(view->pGetInspector()->pGetGraph()->bGetLegend(), false);
  EXPECT_EQ(view->PageControl1->count(), 3);
  EXPECT_EQ(view->PageControl1->tabText(0), "Spectrum table");
  EXPECT_EQ(view->PageControl1->tabText(1), "Spectrum graph");
  EXPECT_EQ(view->PageControl1->tabText(2), "CIE chromaticity graph");
  // The second measurement has no parameters.
  view->sbPosition->setValue(1);
  EXPECT_EQ(view->edPosition->text(), "2");
  EXPECT_EQ(view->edIntTime->text(), "unavailable");
  EXPECT_EQ(view->edMeasDate->text(), "unavailable");

  // One point per measurement, the integral in its colour, and the marker of the shown one.
  const Objects o = objects();
  ASSERT_EQ(o.size(), 5u);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(o[i].colour, 0xFF000000u) << i;
  EXPECT_EQ(o[3].colour, 0x00FF0000u);
  EXPECT_EQ(o[4].colour, 0xFF0000FFu);
  EXPECT_EQ(o[4].id, view->iGetMarkerId());
  EXPECT_DOUBLE_EQ(o[4].red, o[1].red);
  EXPECT_EQ(o[4].pointType, 3);
  // Points lie inside the spectral locus; distinct spectra give distinct points.
  for (const auto& p : o) {
    const QPointF xy(p.x, p.y);
    EXPECT_GT(xy.x(), 0.05);
    EXPECT_LT(xy.x(), 0.75);
    EXPECT_GT(xy.y(), 0.05);
  }
  EXPECT_NE(o[0].red, o[2].red);
  // The marker (red) and the integral (blue) are drawn in their colours.
  CQVHorseshoeViewAxCtrl* control = view->QVCIEChromDiagAx1->pControl();
  control->resize(300, 300);
  QImage diagram = control->RenderImage(1, true);
  int red = 0, blue = 0;
  for (int y = 0; y < diagram.height(); ++y)
    for (int x = 0; x < diagram.width(); ++x) {
      const QColor c = diagram.pixelColor(x, y);
      red += c.red() > 200 && c.green() < 80 && c.blue() < 80;
      blue += c.blue() > 200 && c.red() < 80 && c.green() < 80;
    }
  EXPECT_GT(red, 5);
  EXPECT_GT(blue, 5);

  // The integral: index = count, scroll bar off, mean labels.
  view->cbShowMeanSpec->setChecked(true);
  EXPECT_EQ(view->edPosition->text(), "-");
  EXPECT_FALSE(view->sbPosition->isEnabled());
  EXPECT_EQ(view->lbIntTime->text(), "Mean integration time [s]");
  EXPECT_EQ(view->lbLoad->text(), "Maximum load [%]");
  EXPECT_FALSE(view->btDetailsCurrent->isEnabled());
  EXPECT_EQ(table->rGetValueAxis().sGetUnit().empty(), false);
  // The integral's results reach the grid.
  ASSERT_GT(view->sgUserData->iRowCount(), 0);
  EXPECT_EQ(view->sgUserData->sGetCell(0, 0), "Chromaticity x");

  // Screenshot of the whole view with the diagram page, and of the diagram itself.
  view->PageControl1->setCurrentIndex(2);
  view->show();
  QApplication::processEvents();
  QImage shot = view->grab().toImage();
  ASSERT_FALSE(shot.isNull());
  EXPECT_TRUE(shot.save(QString::fromStdString(vcl::sScreenshotFile("spectral_view.png"))));
}

TEST_F(SpectralView, OneMeasurementWithoutIntegral) {
  write("one.txt", "500 1\n550 2\n600 3\n");
  ASSERT_TRUE(load("one.txt"));
  EXPECT_FALSE(view->sbPosition->isVisibleTo(view.get()));
  EXPECT_FALSE(view->cbShowMeanSpec->isEnabled());
  EXPECT_TRUE(view->btDetailsCommon->isEnabled());
  EXPECT_TRUE(view->btDetailsCurrent->isEnabled());
  // The update's own rule enables deleting the only measurement.
  EXPECT_TRUE(view->btDelCurrMeas->isEnabled());
  EXPECT_EQ(view->edPosition->text(), "1");
}

TEST_F(SpectralView, OnlyAnIntegral) {
  write("int.qvl", lidText(0, true));
  ASSERT_TRUE(load("int.qvl"));
  EXPECT_TRUE(view->cbShowMeanSpec->isChecked());
  EXPECT_FALSE(view->cbShowMeanSpec->isEnabled());
  EXPECT_EQ(view->cbShowMeanSpec->text(), "Integral spectrum");
  EXPECT_EQ(view->edPosition->text(), "-");
  EXPECT_FALSE(view->btDetailsCurrent->isEnabled());
  EXPECT_FALSE(view->btDelCurrMeas->isEnabled());
  EXPECT_TRUE(view->btDetailsCommon->isEnabled());
  ASSERT_EQ(objects().size(), 2u);  // the integral and the marker
  EXPECT_EQ(objects()[0].colour, 0x00FF0000u);
}

TEST_F(SpectralView, ScrollBarFollowsTheCount) {
  const struct {
    int n, maximum, step;
  } cases[] = {{25, 24, 2}, {9, 8, 1}};
  for (const auto& c : cases) {
    write("many.qvs", lidText(c.n, false));
    ASSERT_TRUE(load("many.qvs")) << c.n;
    EXPECT_EQ(view->sbPosition->maximum(), c.maximum);
    EXPECT_EQ(view->sbPosition->pageStep(), c.step);
    EXPECT_TRUE(view->sbPosition->isVisibleTo(view.get()));
    EXPECT_EQ(static_cast<int>(objects().size()), c.n + 1);
    view->sbPosition->setValue(c.maximum);
    EXPECT_EQ(view->edPosition->text().toInt(), c.n);
  }
}

TEST_F(SpectralView, LoadingRefusalsKeepTheView) {
  write("lamp.qvl", lidText(3, true));
  ASSERT_TRUE(load("lamp.qvl"));
  write("bad.zez", "this is not spectral data");
  {
    // Quiet: no message for an unknown extension.
    vcl::TScriptedAnswers answers;
    std::string p = path("x.abc");
    EXPECT_FALSE(view->bLoadFile(p, true));
  }
  {
    vcl::TScriptedAnswers answers;
    answers.expectMessage("The file format '.abc' is not supported!");
    answers.expectMessage("Loading file '" + path("bad.zez") + "'! An error has occurred!");
    std::string p = path("x.abc");
    EXPECT_FALSE(view->bLoadFile(p, false));
    p = path("bad.zez");
    EXPECT_FALSE(view->bLoadFile(p, false));
    EXPECT_EQ(answers.vsRequests().back().find("Error message"), std::string::npos);
  }
  EXPECT_EQ(view->uGetCount(), 3u);
  EXPECT_EQ(view->edPosition->text(), "1");
  // Extended mode adds the library's text.
  vMakeView(0x3F, true);
  vcl::TScriptedAnswers answers;
  answers.expectMessage("An error has occurred!\nError message:\n");
  std::string p = path("bad.zez");
  EXPECT_FALSE(view->bLoadFile(p, false));
  // The library's error state is clear again.
  char buf[64] = "x";
  bind.rFunc().GetLastErrorText(buf, sizeof buf);
  EXPECT_STREQ(buf, "");
}

TEST_F(SpectralView, DeletingTheLastMeasurementShowsTheOneBefore) {
  write("lamp.qvl", lidText(3, true));
  ASSERT_TRUE(load("lamp.qvl"));
  view->vSetChange(false);
  view->sbPosition->setValue(2);
  view->btDelCurrMeas->click();
  EXPECT_EQ(view->uGetCount(), 2u);
  EXPECT_EQ(view->sbPosition->value(), 1);
  EXPECT_EQ(view->sbPosition->maximum(), 1);
  EXPECT_EQ(view->edPosition->text(), "2");
  EXPECT_EQ(view->edPositionNumber->text(), "2");
  EXPECT_TRUE(view->bIsChanged());
  EXPECT_EQ(objects().size(), 4u);  // two measurements, the integral, the marker
  view->vClear();
  EXPECT_FALSE(view->bHasData());
  EXPECT_EQ(view->edPosition->text(), "-");
  EXPECT_EQ(view->sgUserData->iRowCount(), 0);
  EXPECT_TRUE(objects().empty());
}

TEST(SpectralViewPath, NormalisesSeparatorsAfterTheFirstCharacter) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"/data\\specs//a.zez", "/data/specs/a.zez"},
      {"/data\\\\a.zez", "/data//a.zez"},  // two backslashes become two slashes
      {"//server/a.zez", "//server/a.zez"},
      {"\\x", "\\x"},
  };
  for (const auto& c : cases) {
    std::string s = c.in;
    TSMMeasureResultForm::_vNormalizePath(s);
    EXPECT_EQ(s, c.out) << c.in;
  }
}

TEST_F(SpectralView, SavesReadBackEqual) {
  write("lamp.qvl", lidText(3, true));
  ASSERT_TRUE(load("lamp.qvl"));
  const auto before = all();
  vcl::TScriptedAnswers answers;
  answers.expectMessage("Shall all 3 measurements be stored (press 'Yes')", vcl::IDYES);
  for (const char* name : {"a.zez", "a.qvs", "a.txt", "a.csv", "a.xml"}) {
    ASSERT_TRUE(view->bSaveFile(path(name))) << name;
    EXPECT_TRUE(fs::exists(dir / name)) << name;
  }
  EXPECT_EQ(view->sGetSaveFileName(), path("a.xml"));
  for (const char* name : {"a.zez", "a.qvs"}) {
    view->vClear();
    ASSERT_TRUE(load(name)) << name;
    EXPECT_EQ(all(), before) << name;
  }
  // Text holds the single measurements only.
  ASSERT_TRUE(load("a.txt"));
  EXPECT_EQ(view->uGetCount(), 3u);
  EXPECT_FALSE(view->bIntegralPresent());
  auto singles = before;
  singles.resize(6);
  EXPECT_EQ(all(), singles);
  EXPECT_NE(slurp(dir / "a.csv").find("780"), std::string::npos);

  // Appending to the own format doubles the measurements.
  ASSERT_TRUE(load("a.zez"));
  answers.expectMessage("Append the data to the existing file", vcl::IDYES);
  ASSERT_TRUE(view->bSaveFile(path("a.zez")));
  ASSERT_TRUE(load("a.zez"));
  EXPECT_EQ(view->uGetCount(), 6u);

  // Into an existing LID file, after the question about its spectra.
  write("target.qvl", "[Lvk]\r\nTitle=other\r\n");
  ASSERT_TRUE(load("lamp.qvl"));
  ASSERT_TRUE(view->bSaveFile(path("target.qvl")));
  EXPECT_NE(slurp(dir / "target.qvl").find("Title=other"), std::string::npos);
  answers.expectMessage("already contains spectral data", vcl::IDOK);
  ASSERT_TRUE(view->bSaveFile(path("target.qvl")));
  ASSERT_TRUE(load("target.qvl"));
  EXPECT_EQ(all(), before);
}

// Return on every question that would replace a file or the spectra in it keeps what is there:
// each preselects the button that writes nothing.
TEST_F(SpectralView, ReturnOnEveryReplaceQuestionKeepsTheFile) {
  write("lamp.qvl", lidText(3, true));
  ASSERT_TRUE(load("lamp.qvl"));
  write("old.csv", "old");
  write("old.zez", "old");
  write("target.qvl", "[Lvk]\r\nTitle=other\r\n");
  {
    vcl::TScriptedAnswers answers;
    ASSERT_TRUE(view->bSaveFile(path("target.qvl")));  // no spectra there yet: no question
  }
  const std::string target = slurp(dir / "target.qvl");
  vcl::TScriptedAnswers answers;
  answers.expectMessage("Overwrite the existing file?", vcl::TScriptedAnswers::kReturn);
  answers.expectMessage("Append the data", vcl::TScriptedAnswers::kReturn);
  answers.expectMessage("already contains spectral data", vcl::TScriptedAnswers::kReturn);
  EXPECT_FALSE(view->bSaveFile(path("old.csv")));
  EXPECT_FALSE(view->bSaveFile(path("old.zez")));
  EXPECT_FALSE(view->bSaveFile(path("target.qvl")));
  EXPECT_EQ(slurp(dir / "old.csv"), "old");
  EXPECT_EQ(slurp(dir / "old.zez"), "old");
  EXPECT_EQ(slurp(dir / "target.qvl"), target);
}

TEST_F(SpectralView, RefusedAndCancelledSavesWriteNothing) {
  write("lamp.qvl", lidText(3, true));
  ASSERT_TRUE(load("lamp.qvl"));
  write("old.csv", "old");
  write("old.zez", "old");
  view->vSetChange(false);
  vcl::TScriptedAnswers answers;
  answers.expectMessage("File '" + path("old.csv") + "' already exists.\nOverwrite the existing file?",
                        vcl::IDCANCEL);
  answers.expectMessage("Append the data", vcl::IDCANCEL);
  answers.expectMessage("Shall all 3 measurements be stored", vcl::IDCANCEL);
  answers.expectMessage("The file '" + path("none.qvl") + "' not exists.");
  answers.expectMessage("No file extension given.");
  EXPECT_FALSE(view->bSaveFile(path("old.csv")));
  EXPECT_FALSE(view->bSaveFile(path("old.zez")));
  EXPECT_FALSE(view->bSaveFile(path("new.txt")));
  EXPECT_FALSE(view->bSaveFile(path("none.qvl")));
  EXPECT_FALSE(view->bSaveFile(path("noext")));
  EXPECT_EQ(slurp(dir / "old.csv"), "old");
  EXPECT_EQ(slurp(dir / "old.zez"), "old");
  EXPECT_FALSE(fs::exists(dir / "new.txt"));
  EXPECT_FALSE(fs::exists(dir / "none.qvl"));
  EXPECT_FALSE(view->bIsChanged());
  // An unknown extension is an error of a real code naming the file; the view stays usable.
  try {
    view->bSaveFile(path("a.foo"));
    FAIL() << "no error";
  } catch (const qv::Error& e) {
    EXPECT_EQ(e.code(), 0x5100000u);
    EXPECT_EQ(e.text(), "Unknown file extension '.foo' of the file '" + path("a.foo") + "'");
  }
  EXPECT_TRUE(qv::hasPendingError());
  qv::deleteError();
  EXPECT_FALSE(fs::exists(dir / "a.foo"));
  // Every format the save dialog offers is written: ".spectrum" holds the selected spectrum.
  answers.expectMessage("Shall all 3 measurements be stored in separate files", vcl::IDNO);
  EXPECT_TRUE(view->bSaveFile(path("one.spectrum")));
  EXPECT_TRUE(fs::exists(dir / "one.spectrum"));
  // A target that cannot be made is refused naming it.
  answers.expectMessage("Shall all 3 measurements be stored in separate files", vcl::IDNO);
  try {
    view->bSaveFile(path("nofolder/a.spectrum"));
    FAIL() << "no error";
  } catch (const qv::Error& e) {
    EXPECT_EQ(e.code(), 0x3500000u);
    EXPECT_NE(e.text().find(path("nofolder/a.spectrum")), std::string::npos) << e.text();
  }
  qv::deleteError();
  // A write the library fails gives its text, naming the file, through the failing-call rule.
  const std::string broken = write("broken.qvl", "[Lvk]\r\nkey\rtail=1\r\n");
  try {
    view->bSaveFile(broken);
    FAIL() << "no error";
  } catch (const qv::Error& e) {
    EXPECT_EQ(e.code(), qv::kUnknownError);
    EXPECT_NE(e.text().find("'" + broken + "'"), std::string::npos) << e.text();
    EXPECT_NE(e.fullText().find("Error writing data to Quorvan .qvl file '" + broken + "'"), std::string::npos);
  }
  qv::deleteError();
  EXPECT_EQ(slurp(broken), "[Lvk]\r\nkey\rtail=1\r\n");
  view->sbPosition->setValue(1);
  EXPECT_EQ(view->edPosition->text(), "2");
}

// "Speichern unter..." onto an existing file asks once, its own question (the file dialog
// asked before it as well); a target that cannot be written (the open container under a
// ".qvl" name, a protected file, a FIFO) is refused naming it and why before it is read and
// before any question. Nothing is written.
TEST_F(SpectralView, TheSaveAsksOnceAndRefusesProtectedTargetsBeforeReadingOrAsking) {
  write("lamp.qvl", lidText(3, true));
  ASSERT_TRUE(load("lamp.qvl"));
  write("old.csv", "old");
  {
    vcl::TScriptedAnswers answers;
    answers.expectSaveFile(path("old.csv"), 2);
    answers.expectMessage("File '" + path("old.csv") + "' already exists.\nOverwrite the existing file?", vcl::IDOK);
    view->btSaveAs->click();
    EXPECT_FALSE(answers.rLastFileRequest().bOverwritePrompt);
    EXPECT_EQ(answers.vsRequests().size(), 2u);
  }
  EXPECT_NE(slurp(dir / "old.csv"), "old");

  const std::string container = write("sample.qvr", lidText(1, false));
  fs::create_symlink(container, dir / "open.qvl");
  const qv::TFileInUse open(container, "der geöffnete Container", "the open container");
  const std::string locked = write("locked.zez", "old");
  fs::permissions(locked, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  qvtest::makeSpecialFile(qvtest::ESpecialFile::fifo, dir / "fifo.csv");
  const struct {
    std::string target, why;
  } cases[] = {{path("open.qvl"), "the open container"}, {locked, "write-protected"}, {path("fifo.csv"), "FIFO"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    vcl::TScriptedAnswers answers;
    try {
      view->bSaveFile(c.target);
      ADD_FAILURE() << "no error";
    } catch (const qv::Error& e) {
      EXPECT_EQ(e.code(), 0x3500000u);
      EXPECT_NE(e.text().find(c.target), std::string::npos) << e.text();
      EXPECT_NE(e.text().find(c.why), std::string::npos) << e.text();
    }
    qv::deleteError();
    EXPECT_TRUE(answers.vsRequests().empty());
  }
  EXPECT_EQ(slurp(container), lidText(1, false));
  EXPECT_EQ(slurp(locked), "old");
}

// "Speichern unter..." into a ".qvl" name that holds no LID file is refused up front with the
// reason, nothing asked and nothing written: a FIFO (it used to be told it did not exist, as
// the test for an existing file does not count a FIFO) and a container (it used to be read,
// asked about its "spectral data", and refused with the ini writer's reason).
TEST_F(SpectralView, AQvlTargetThatIsNoLidFileIsRefusedBeforeAnyQuestion) {
  write("lamp.qvl", lidText(3, true));
  ASSERT_TRUE(load("lamp.qvl"));
  qvtest::makeSpecialFile(qvtest::ESpecialFile::fifo, dir / "fifo.qvl");
  // The start of a container: its mark, version and header offset, then the header text.
  const std::string container = std::string("\x16\x8B\xEC\x53\x01\x00\x00\x00\x0C\x00\x00\x00", 12) +
                                "[Lvk]\r\nMc=1\r\n[Spectral]\r\nSpectraNumber=2\r\n";
  write("container.qvl", container);
  const struct {
    const char* name;
    const char *de, *en;
  } cases[] = {{"fifo.qvl", "ist keine reguläre Datei (FIFO)", "is not a regular file (FIFO)"},
               {"container.qvl", "ist keine Lvk-Datei: Zeile 1 enthält Binärdaten statt Text",
                "is not a LID file: line 1 holds binary data, not text"}};
  qvtest::vInEachLanguage([&](const std::string& language) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.name) + " " + language);
      vcl::TScriptedAnswers answers;
      answers.expectSaveFile(path(c.name)).expectMessage(language == "de" ? c.de : c.en);
      view->btSaveAs->click();
      ASSERT_EQ(answers.vsRequests().size(), 2u) << "no question";
      qvtest::vExpectMessageNamesFileInScreenLanguage(answers.vsRequests().back(), "'" + path(c.name) + "'");
    }
  });
  EXPECT_EQ(slurp(dir / "container.qvl"), container);
  EXPECT_TRUE(fs::is_fifo(dir / "fifo.qvl"));
}

// Write entries that only record what they were asked for, for the single-spectrum formats.
std::vector<std::string> g_log;
QVSPECFILE_FUNC g_real{};
uint32_t recSelect(QVSPEC_HANDLE h, uint32_t i) {
  g_log.push_back("select " + std::to_string(i));
  return g_real.SelectMeasurement(h, i);
}
uint32_t recIsd(QVSPEC_HANDLE, const char16_t* p, uint32_t flag) {
  g_log.push_back("isd " + fs::path(qvspec::fromUtf16(p)).filename().string() + " " + std::to_string(flag));
  return 0;
}
uint32_t recSpectrum(QVSPEC_HANDLE, const char16_t* p) {
  g_log.push_back("spectrum " + fs::path(qvspec::fromUtf16(p)).filename().string());
  return 0;
}

class SpectralSeries : public SpectralView {
 protected:
  void SetUp() override {
    SpectralView::SetUp();
    g_real = bind.rFunc();
    func = g_real;
    func.SelectMeasurement = recSelect;
    func.WriteIsd = recIsd;
    func.WriteSpectrum = recSpectrum;
    vMakeView(0x3F, false);
    write("lamp.qvl", lidText(3, true));
    ASSERT_TRUE(load("lamp.qvl"));
    g_log.clear();
  }
  // Chooses the save entry by its label, as the dialog would; the dialog is opened once and
  // cancelled so that it holds the filter it offers for these data.
  void vChooseSaveEntry(const std::string& label) {
    {
      vcl::TScriptedAnswers answers;
      answers.expectFileDialogCancel(vcl::EFileDialogKind::Save);
      view->btSaveAs->click();
    }
    std::vector<std::string> fields;
    std::stringstream f(view->dlgSpectroSaveAs.Filter);
    for (std::string field; std::getline(f, field, '|');) fields.push_back(field);
    int index = 0;
    for (size_t i = 0; i < fields.size(); i += 2)
      if (fields[i] == label) index = static_cast<int>(i / 2) + 1;
    view->dlgSpectroSaveAs.FilterIndex = index;
  }
};

TEST_F(SpectralSeries, SingleSpectraGiveOneFilePerMeasurementAndTheIntegral) {
  vChooseSaveEntry("Instrument systems data, single spectra (*.isd)");
  // A LID file was loaded, so the dialog left out the first two entries: the entry is known
  // by its label, not by its usual position 4.
  ASSERT_EQ(view->dlgSpectroSaveAs.FilterIndex, 2);
  view->sbPosition->setValue(1);
  g_log.clear();
  vcl::TScriptedAnswers answers;
  answers.expectMessage("Shall all 3 measurements be stored in separate files", vcl::IDYES);
  ASSERT_TRUE(view->bSaveFile(path("base.isd")));
  const std::vector<std::string> expected = {
      "select 0", "isd base_000.isd 1", "select 1",        "isd base_001.isd 1", "select 2",
      "isd base_002.isd 1", "select 3", "isd base_integral.isd 1", "select 1"};
  EXPECT_EQ(g_log, expected);
}

TEST_F(SpectralSeries, TheShownIntegralIsWrittenAloneWithoutAQuestion) {
  view->cbShowMeanSpec->setChecked(true);
  g_log.clear();
  vcl::TScriptedAnswers answers;
  ASSERT_TRUE(view->bSaveFile(path("base.spectrum")));
  EXPECT_EQ(g_log, (std::vector<std::string>{"spectrum base.spectrum", "select 3"}));
}

TEST_F(SpectralSeries, MultispectrumEntryAndExistingSeriesFiles) {
  vChooseSaveEntry("Instrument systems data, multispectrum (*.isd)");
  vcl::TScriptedAnswers answers;
  ASSERT_TRUE(view->bSaveFile(path("multi.isd")));
  EXPECT_EQ(g_log, (std::vector<std::string>{"isd multi.isd 0"}));
  // A series whose second file exists asks once; Cancel writes nothing.
  g_log.clear();
  write("s_001.spectrum", "x");
  answers.expectMessage("In this file format, a file can contain only a single spectrum.", vcl::IDYES);
  answers.expectMessage("One or more files already exists.", vcl::IDCANCEL);
  EXPECT_FALSE(view->bSaveFile(path("s.spectrum")));
  EXPECT_TRUE(g_log.empty());
}

TEST_F(SpectralView, SaveDialogOffersTheFormatsOfTheData) {
  write("lamp.qvl", lidText(3, true));
  ASSERT_TRUE(load("lamp.qvl"));
  view->vSetSaveFileName(nullptr);
  EXPECT_EQ(view->sGetSaveFileName().size(), 12u);
  view->vSetSaveFileName(path("out.zez").c_str());
  vcl::TScriptedAnswers answers;
  answers.expectSaveFile(path("out.qvs"));
  view->btSaveAs->click();
  EXPECT_TRUE(fs::exists(dir / "out.qvs"));
  const vcl::TFileDialogRequest& r = answers.rLastFileRequest();
  EXPECT_EQ(r.sFileName, path("out"));
  // A LID file was loaded: the own format and CSV are not offered first.
  EXPECT_EQ(r.sFilter.rfind("Instrument systems data, multispectrum (*.isd)|*.isd|", 0), 0u) << r.sFilter;
  EXPECT_EQ(r.sFilter.find("XML"), std::string::npos);
}

TEST_F(SpectralView, SettingsRoundTrip) {
  write("lamp.qvl", lidText(3, true));
  ASSERT_TRUE(load("lamp.qvl"));
  QVMemIniFile empty;
  view->cbShowMeanSpec->setChecked(false);
  view->vReadIni(&empty, "SpecShow", nullptr);
  EXPECT_EQ(view->dlgSpectroOpen.FilterIndex, 1);
  EXPECT_TRUE(view->cbShowMeanSpec->isChecked());
  EXPECT_EQ(view->QVCIEChromDiagAx1->get_ReferenceColor(), 4);

  DisplayEasyGraph& graph = *view->pGetInspector()->pGetGraph();
  graph.vSetYNorm(DisplayEasyGraph::nMax);
  graph.vSetXLog(true);
  graph.vSetYBorder(true);
  graph.vSetYBorder(-1.5, 2.25);
  graph.vSetFollowing(true);
  view->QVCIEChromDiagAx1->set_ColorSpace(3);
  view->QVCIEChromDiagAx1->set_BackgroundColor(0x123456);
  view->QVCIEChromDiagAx1->set_DominantWaveLengthOn(1);
  view->QVCIEChromDiagAx1->set_GridAlpha(77);
  view->dlgSpectroSaveAs.FilterIndex = 5;
  view->cbShowMeanSpec->setChecked(false);
  QVMemIniFile ini;
  view->vWriteIni(&ini, "SpecShow", nullptr);
  for (const char* s : {"SpecShow", "SpecShow/InspectorTable", "SpecShow/QVHorseshoeViewAx"})
    EXPECT_TRUE(ini.bSectionExists(s)) << s;

  TSMMeasureResultForm other;
  other.vInit(bind.pHandle(), func, 0x3F, false);
  other.vSetDefaultSettings();
  other.vReadIni(&ini, "SpecShow", nullptr);
  const DisplayEasyGraph& g2 = *other.pGetInspector()->pGetGraph();
  EXPECT_EQ(g2.eGetYNorm(), DisplayEasyGraph::nMax);
  EXPECT_TRUE(g2.bGetXLog());
  EXPECT_TRUE(g2.bGetYBorder());
  double lo, hi;
  g2.vGetYBorder(lo, hi);
  EXPECT_DOUBLE_EQ(lo, -1.5);
  EXPECT_DOUBLE_EQ(hi, 2.25);
  EXPECT_TRUE(g2.bGetFollowing());
  EXPECT_EQ(other.QVCIEChromDiagAx1->get_ColorSpace(), 3);
  EXPECT_EQ(other.QVCIEChromDiagAx1->get_BackgroundColor(), 0x123456);
  EXPECT_EQ(other.QVCIEChromDiagAx1->get_DominantWaveLengthOn(), 1);
  EXPECT_EQ(other.QVCIEChromDiagAx1->get_GridAlpha(), 77);
  EXPECT_EQ(other.dlgSpectroSaveAs.FilterIndex, 5);
  EXPECT_FALSE(other.cbShowMeanSpec->isChecked());

  // A graph section with only the legend switches only the legend.
  QVMemIniFile legend;
  legend.vReadFromString("[S/InspectorTable]\nLegend=0\n");
  graph.vSetLegend(true);
  view->vReadIni(&legend, "S", nullptr);
  EXPECT_FALSE(graph.bGetLegend());
  EXPECT_TRUE(graph.bGetXLog());
  EXPECT_EQ(graph.eGetYNorm(), DisplayEasyGraph::nMax);
  // A sub-section name puts graph and diagram into one section.
  QVMemIniFile sub;
  view->vWriteIni(&sub, "S", "Mine");
  EXPECT_TRUE(sub.bSectionExists("S/Mine"));
  EXPECT_EQ(sub.iReadInteger("S/Mine", "ColorSpace", 0), 3);
  EXPECT_FALSE(sub.bSectionExists("S/InspectorTable"));
}

// With its default settings the view draws the diagram for the 2° observer of its data: the
// spectral locus has 500 nm where the CIE 1931 2° observer has it (x 0.0082, y 0.5384), not
// at the place of the 10° observer (y 0.6745), and "2°" is ticked in the diagram's menu.
// Settings stored with observer 0 (the default before) read as 2°.
TEST_F(SpectralView, TheDiagramDrawsTheLocusOfThe2DegreeObserver) {
  write("lamp.qvl", lidText(1, false));
  ASSERT_TRUE(load("lamp.qvl"));
  TQVCIEChromDiagAx& diagram = *view->QVCIEChromDiagAx1;
  diagram.set_Observer(2);
  view->vSetDefaultSettings();
  EXPECT_EQ(diagram.get_Observer(), 1);
  CQVHorseshoeViewAxCtrl* control = diagram.pControl();
  int ticked = 0;
  const auto menu = control->BuildContextMenu(nullptr);
  for (QAction* a : menu->findChildren<QAction*>())
    if ((a->data() == 50 || a->data() == 51) && a->isChecked()) ticked += a->data().toInt();
  EXPECT_EQ(ticked, 50);

  control->resize(600, 600);
  const QImage shot = control->RenderImage(1, true);
  EXPECT_TRUE(shot.save(QString::fromStdString(vcl::sScreenshotFile("spectral_view_diagram_observer.png"))));
  // The drawn locus: its point of 500 nm (the 103rd, after the white point and 399..499 nm).
  const QPointF drawn = control->HorseshoePolygon().at(500 - 398);
  EXPECT_NEAR(drawn.x(), 0.0082, 1e-4);
  EXPECT_NEAR(drawn.y(), 0.5384, 1e-4);
  // The "500" mark in the screenshot: its label beside the 2° place, far from the 10° one,
  // and its text drawn there.
  const QPointF at2(control->ViewToPixelX(0.0082), control->ViewToPixelY(0.5384));
  const QPointF at10(control->ViewToPixelX(0.0056), control->ViewToPixelY(0.6745));
  const CQVHorseshoeViewAxCtrl::MarkLabel* label = nullptr;
  for (const auto& m : control->MarkLabels())
    if (m.text == "500") label = &m;
  ASSERT_NE(label, nullptr);
  const QRect box = label->box.boundingRect().toAlignedRect();
  const QPointF centre = box.center();
  const double to2 = std::hypot(centre.x() - at2.x(), centre.y() - at2.y());
  const double to10 = std::hypot(centre.x() - at10.x(), centre.y() - at10.y());
  EXPECT_LT(to2, 40) << "label at " << centre.x() << "," << centre.y() << ", 2° place " << at2.x() << "," << at2.y();
  EXPECT_GT(to10, to2 + 40);
  int dark = 0;
  for (int y = box.top(); y <= box.bottom(); ++y)
    for (int x = box.left(); x <= box.right(); ++x)
      if (shot.rect().contains(x, y) && qGray(shot.pixel(x, y)) < 100) ++dark;
  EXPECT_GT(dark, 5);

  const struct {
    const char* stored;
    int32_t observer;
  } cases[] = {{"2", 2}, {"0", 1}, {"2", 2}, {"1", 1}};
  for (const auto& c : cases) {
    QVMemIniFile ini;
    ini.vReadFromString(std::string("[SpecShow/QVHorseshoeViewAx]\r\nObserver=") + c.stored + "\r\n");
    view->vReadIni(&ini, "SpecShow", nullptr);
    EXPECT_EQ(diagram.get_Observer(), c.observer) << c.stored;
  }
}

// The diagram's "Zurücksetzen" as the user reaches it: the view's own start settings come
// back (white, D65, 2°, no zoom), what the user added goes, and the measured points with the
// marker of the shown measurement stay drawn (they were gone until another item was chosen).
TEST_F(SpectralView, TheDiagramsResetKeepsTheMeasuredPointsAndGoesBackToTheViewsStart) {
  write("lamp.qvl", lidText(3, true));
  ASSERT_TRUE(load("lamp.qvl"));
  view->sbPosition->setValue(1);
  TQVCIEChromDiagAx& diagram = *view->QVCIEChromDiagAx1;
  CQVHorseshoeViewAxCtrl* control = diagram.pControl();
  const Objects measured = objects();
  ASSERT_EQ(measured.size(), 5u);
  // What the view starts with, read from a view that has just been made.
  TSMMeasureResultForm fresh;
  fresh.vInit(bind.pHandle(), func, 0x3F, false);
  TQVCIEChromDiagAx& start = *fresh.QVCIEChromDiagAx1;
  // The user changes settings, zooms and adds a white point and a colour circle.
  diagram.set_ReferenceColor(9);
  diagram.set_Observer(2);
  diagram.set_BackgroundColor(0x00E0FF);
  diagram.set_DominantWaveLengthOn(1);
  diagram.set_GridAlpha(30);
  control->ExecMenuCommand(83, nullptr);
  QVariantList circle{1, 0.05, 0.3, 0.3, 50, 36};
  ASSERT_EQ(control->Invoke(horseshoe::dispAddGraphicColorCircleObject, circle), 0u);
  control->resize(300, 300);
  ASSERT_TRUE(control->ZoomStep(control->mapToGlobal(QPoint(150, 150)), 120));
  ASSERT_EQ(control->Objects().size(), 7u);

  vcl::TScriptedAnswers answers;
  control->ExecMenuCommand(84, nullptr);
  for (auto get : {&TQVCIEChromDiagAx::get_ColorSpace, &TQVCIEChromDiagAx::get_ReferenceColor,
                   &TQVCIEChromDiagAx::get_Observer, &TQVCIEChromDiagAx::get_BackgroundColor,
                   &TQVCIEChromDiagAx::get_GridColor, &TQVCIEChromDiagAx::get_StatusBarColor,
                   &TQVCIEChromDiagAx::get_GridOn, &TQVCIEChromDiagAx::get_DominantWaveLengthOn,
                   &TQVCIEChromDiagAx::get_GridAlpha, &TQVCIEChromDiagAx::get_HorseshoeAlpha,
                   &TQVCIEChromDiagAx::get_CorrColorTempOn})
    EXPECT_EQ((diagram.*get)(), (start.*get)());
  EXPECT_EQ(diagram.get_BackgroundColor(), 0xFFFFFF);
  EXPECT_EQ(diagram.get_ReferenceColor(), 4);
  EXPECT_EQ(control->ZoomCount(), 0);
  // The measured points and the marker of the shown (second) measurement, nothing else.
  const Objects after = objects();
  ASSERT_EQ(after.size(), measured.size());
  ASSERT_EQ(control->Objects().size(), measured.size());
  for (size_t i = 0; i < after.size(); ++i) {
    EXPECT_DOUBLE_EQ(after[i].red, measured[i].red) << i;
    EXPECT_DOUBLE_EQ(after[i].blue, measured[i].blue) << i;
    EXPECT_EQ(after[i].colour, measured[i].colour) << i;
  }
  EXPECT_EQ(after.back().id, view->iGetMarkerId());
  EXPECT_DOUBLE_EQ(after.back().red, measured[1].red);
  EXPECT_EQ(view->edPosition->text(), "2");
  EXPECT_TRUE(control->RenderImage(1, true).save(
      QString::fromStdString(vcl::sScreenshotFile("spectral_view_diagram_after_reset.png"))));
}

TEST_F(SpectralView, UserDataRowsAndCopies) {
  fillUserData(
      "<user type=\"1\"><items>"
      "<operator type=\"2\" ENU=\"Operator\">Kim</operator>"
      "<secret type=\"2\" ENU=\"Secret\" visible=\"0\">x</secret>"
      "<shown type=\"16\" ENU=\"Shown\" visible=\"1\">-7</shown>"
      "<grp type=\"1\" ENU=\"Group\"><items>"
      "<cri_general type=\"128\" ENU=\"Ra\">95.5</cri_general>"
      "<CRI_SPECIAL_9 type=\"128\" ENU=\"R9\">80.5</CRI_SPECIAL_9>"
      "<cri_gen type=\"128\" ENU=\"Short\">95.5</cri_gen>"
      "</items></grp>"
      "<count type=\"32\" ENU=\"Count\">12</count>"
      "<when type=\"1024\" ENU=\"When\">45000.5</when>"
      "</items></user>");
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"Operator", "Kim"}, {"Shown", "-7"}, {"Ra", "96"},  {"R9", "81"},
      {"Short", "95.5"},   {"Count", "12"}, {"When", "2023-03-15 12:00:00"}};
  vcl::TStringGrid& g = *view->sgUserData;
  ASSERT_EQ(g.iRowCount(), static_cast<int>(expected.size()));
  for (int r = 0; r < g.iRowCount(); ++r) {
    EXPECT_EQ(g.sGetCell(0, r), expected[r].first) << r;
    EXPECT_EQ(g.sGetCell(1, r), expected[r].second) << r;
  }
  EXPECT_EQ(view->vGetUserData().size(), 8u);  // the group is collected, not shown

  g.setCurrentCell(1, 1);
  g.clearSelection();
  g.setRangeSelected(QTableWidgetSelectionRange(1, 1, 1, 1), true);
  view->miUserDataCopyClick();
  EXPECT_EQ(QApplication::clipboard()->text().toStdString(), "-7\r\n");
  view->miUserDataCopyAllClick();
  const std::string all = QApplication::clipboard()->text().toStdString();
  EXPECT_EQ(all.rfind("Operator\tKim\r\nShown\t-7\r\n", 0), 0u);
  EXPECT_EQ(all.substr(all.size() - 26), "When\t2023-03-15 12:00:00\r\n");
}

// The user data on a German screen shows numbers with the comma; what the copy commands give
// other programs has the point, as every other copy of the system; texts go out as typed.
TEST_F(SpectralView, UserDataCopiesGiveNumbersWithThePoint) {
  struct Case {
    const char* language;
    const char* shown;   // float, double, text, whole number
    const char* copied;
  } cases[] = {
      {"de", "0,85|1234,5|12,5 m|-7", "Gain\t0.85\r\nFlux\t1234.5\r\nNote\t12,5 m\r\nShown\t-7\r\n"},
      {"en", "0.85|1234.5|12,5 m|-7", "Gain\t0.85\r\nFlux\t1234.5\r\nNote\t12,5 m\r\nShown\t-7\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.language);
    std::string(c.language) == "de" ? TLanguage::setDeutsch() : TLanguage::setEnglisch();
    fillUserData(
        "<user type=\"1\"><items>"
        "<gain type=\"64\" ENU=\"Gain\">0.85</gain>"
        "<flux type=\"128\" ENU=\"Flux\">1234.5</flux>"
        "<note type=\"2\" ENU=\"Note\">12,5 m</note>"
        "<shown type=\"16\" ENU=\"Shown\">-7</shown>"
        "</items></user>");
    vcl::TStringGrid& g = *view->sgUserData;
    std::string shown;
    for (int r = 0; r < g.iRowCount(); ++r) shown += (r ? "|" : "") + g.sGetCell(1, r);
    EXPECT_EQ(shown, c.shown);
    view->miUserDataCopyAllClick();
    EXPECT_EQ(QApplication::clipboard()->text().toStdString(), c.copied);
    // The selected rows alone, from the context menu's other command.
    g.clearSelection();
    g.setRangeSelected(QTableWidgetSelectionRange(0, 1, 1, 1), true);
    view->miUserDataCopyClick();
    EXPECT_EQ(QApplication::clipboard()->text().toStdString(), "0.85\r\n1234.5\r\n");
  }
}

TEST_F(SpectralView, DetailDialogsShowTheXmlReadOnly) {
  write("lamp.qvl", lidText(3, true));
  ASSERT_TRUE(load("lamp.qvl"));
  vcl::TScriptedAnswers answers;
  int locked = 0, elements = 0;
  answers.expectModal<TXMLGroupDlg>([&](TXMLGroupDlg& dlg) {
    for (TXMLElementForm* e : dlg.findChildren<TXMLElementForm*>()) {
      ++elements;
      const bool readOnly = e->Edit ? e->Edit->isReadOnly() : !e->CheckBox->isEnabled();
      EXPECT_TRUE(readOnly) << e->sGetPath();
      locked += readOnly;
    }
    EXPECT_TRUE(dlg.btClose->isVisible() || !dlg.btOk->isVisible());
    dlg.grab().save(QString::fromStdString(vcl::sScreenshotFile("spectral_details_current.png")));
  });
  view->btDetailsCurrent->click();
  EXPECT_EQ(elements, 7);
  EXPECT_EQ(locked, 7);

  // Common details: the measurement group is gone, driver, device and data are locked.
  answers.expectModal<TXMLGroupDlg>([&](TXMLGroupDlg& dlg) {
    int n = 0;
    for (TXMLElementForm* e : dlg.findChildren<TXMLElementForm*>()) {
      ++n;
      EXPECT_EQ(e->sGetPath().find("/header/items/data/items/measurement"), std::string::npos);
      if (e->Edit) {
        EXPECT_TRUE(e->Edit->isReadOnly()) << e->sGetPath();
      }
    }
    EXPECT_GT(n, 0);
    dlg.grab().save(QString::fromStdString(vcl::sScreenshotFile("spectral_details_common.png")));
  });
  view->btDetailsCommon->click();
  EXPECT_EQ(answers.uPending(), 0u);
}

TEST_F(SpectralView, OptionMaskShowsTheControlsOfTheHost) {
  vMakeView(34, false);
  view->show();
  EXPECT_TRUE(view->btSaveAs->isVisible());
  EXPECT_FALSE(view->btLoad->isVisible());
  EXPECT_FALSE(view->edFilename->isVisible());
  EXPECT_FALSE(view->btDelCurrMeas->isVisible());
  EXPECT_TRUE(view->Panel2->isVisible());
  EXPECT_EQ(view->PageControl1->count(), 3);
  vMakeView(0, false);
  view->show();
  EXPECT_FALSE(view->Panel2->isVisible());
  EXPECT_EQ(view->PageControl1->count(), 2);
  // A failing call in an event is shown and cleared; the view stays usable.
  write("lamp.qvl", lidText(3, true));
  func.DeleteMeasurement = [](QVSPEC_HANDLE) -> uint32_t { return 1; };
  vMakeView(0x3F, false);
  ASSERT_TRUE(load("lamp.qvl"));
  vcl::TScriptedAnswers answers;
  answers.expectMessage("Error on call QVSPECFILE_FUNC::DeleteMeasurement()");
  view->btDelCurrMeas->click();
  EXPECT_FALSE(qv::hasPendingError());
  EXPECT_EQ(view->uGetCount(), 3u);
  view->sbPosition->setValue(2);
  EXPECT_EQ(view->edPosition->text(), "3");
}

}  // namespace
