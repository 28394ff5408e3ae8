// The ray tools driven as a user would: files chosen through the scripted answers,
// buttons clicked, grids, memo and fields read.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "AsapFile.h"
#include "AtomicFile.h"
#include "ChildProcess.h"
#include "QVRayFileRays.h"
#include "QVMemIniFile.h"
#include "RayToolsSupport.h"
#include "SampleData.h"
#include "SpecialFiles.h"
#include "SpeosFile.h"
#include "TCalcRayCentreForm.h"
#include "TDistPictManager.h"
#include "TDoubleEdit.h"
#include "TGyra530Config.h"
#include "TImageRayFileRead.h"
#include "TLanguage.h"
#include "TM25File.h"
#include "TMergeQVRFilesForm.h"
#include "TRandomForm.h"
#include "TRayCalculations.h"
#include "TRayFormats.h"
#include "TRayTestCalcForm.h"
#include "TPlane.h"
#include "TQVLSmoothForm.h"
#include "TQVtrManipForm.h"
#include "TQVtrRotateForm.h"
#include "FormCheck.h"
#include "TScriptedAnswers.h"
#include "TStringGrid.h"
#include "TestEnvironment.h"
#include "tests/ContainerFixture.h"
#include "tests/ToolsTestUtil.h"

namespace fs = std::filesystem;
using Ray = TRayFile::TRayWavelength;

namespace {

std::string bytes(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

std::vector<std::string> folderListing(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// n rays, each told apart by its start point; wavelengths spread over the visible range.
std::vector<Ray> makeRays(int n, float amplitude = 1.0f) {
  std::vector<Ray> rays(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    Ray& r = rays[static_cast<size_t>(i)];
    r.x = float(i);
    r.y = float(i % 7) - 3;
    r.z = 1.0f;
    const float d = std::sqrt(1.0f + r.y * r.y * 0.01f);
    r.dx = 0;
    r.dy = r.y * 0.1f / d;
    r.dz = 1.0f / d;
    r.amplitude = amplitude;
    r.wavelength = float(450 + (i % 5) * 40);
  }
  return rays;
}

// Writes the rays with the format's own writer (wavelength per ray where it has one).
std::string writeRays(int format, const std::string& path, const std::vector<Ray>& rays) {
  std::unique_ptr<TRayFile> f = pCreateRayFileOfFormat(format, path);
  const bool spectral = (f->ucGetSpectrumModes() & TRayFile::SPECMODE_WL_PER_RAY) != 0;
  if (f->bHasUnit()) f->vSetUnit(0);
  if (spectral) f->vSetAmplitudeMode(1);
  f->vStartWrite(false, spectral ? TRayFile::SPECMODE_WL_PER_RAY : TRayFile::SPECMODE_NO);
  f->vStartRays();
  double flux = 0;
  for (const Ray& r : rays) {
    if (spectral)
      f->vWriteRayWavelength(r);
    else
      f->vWriteRay(r);
    flux += r.amplitude;
  }
  f->vStopWrite(int(rays.size()), flux);
  return path;
}

std::vector<Ray> readRays(int format, const std::string& path) {
  std::unique_ptr<TRayFile> f = pCreateRayFileOfFormat(format, path);
  f->ucStartRead();
  std::vector<Ray> rays(f->ulGetRayNumber() + 1);
  int read = 0;
  f->vReadRays(rays.data(), int(rays.size()), read);
  rays.resize(size_t(read));
  return rays;
}

// Position (from 1) of a format in the filter the tools build from the offered formats.
int filterIndex(int format, bool withContainer = false) {
  TRayFormats formats;
  std::vector<std::string> texts;
  std::vector<int> bits;
  formats.vGetSrcFormatStringList(texts, bits);
  int index = 0;
  for (int b : bits) {
    if (b == TRayFormats::rfQVL && !withContainer) continue;
    ++index;
    if (b == format) return index;
  }
  return 0;
}

// Clicks the button from inside the event processing of the next progress report that
// moves the bar past `from` (once).
void clickDuringProgress(QProgressBar* bar, QPushButton* button, int from = 0,
                         std::function<bool()> when = {}) {
  auto done = std::make_shared<bool>(false);
  QObject::connect(bar, &QProgressBar::valueChanged, button, [=](int value) {
    if (*done || value <= from || value >= 100 || (when && !when())) return;
    *done = true;
    QTimer::singleShot(0, button, [button] { button->click(); });
  });
}

class RayTools : public ::testing::Test {
 protected:
  void SetUp() override {
    vcl::vEnsureTestApplication();
    TLanguage::setDeutsch();
    std::string config;
    for (const char* s : qvsample::kConversionSections) config += std::string("[") + s + "]\r\nX=1\r\n";
    config += "[FromQVRtoERFForm]\r\nX=1\r\n";
    std::ofstream(qvtest::configFile(), std::ios::binary) << config;
    getGyraGlobalConfig().Init(qvtest::configFile().string());
    dir = qvtest::testDir() / "work";
    fs::create_directories(dir);
  }
  void TearDown() override { TLanguage::setDeutsch(); }
  std::string path(const std::string& name) const { return (dir / name).string(); }
  fs::path dir;
};

// ---------------------------------------------------------------- shared

TEST(RayToolsSupport, FinishEstimateShowsTheDayOnlyWhenItChanges) {
  const double start = 45000.5;  // 15.03.2023 12:00
  struct Case {
    double now, percent;
    const char* shown;
  } cases[] = {
      {45000.75, 80, "19:30:00"},        // six hours for 80 %: 7.5 in all
      {45000.75, 50, "16.03., 00:00"},   // twelve hours in all: the next day
      {45000.75, 100, "18:00:00"},       // done: now
  };
  for (const Case& c : cases) EXPECT_EQ(sFinishEstimate(start, c.now, c.percent), c.shown) << c.percent;
}

// ---------------------------------------------------------------- shuffle

struct ShuffleCase {
  int format;
  const char* ext;
};

TEST_F(RayTools, ShuffleKeepsFormatAndRaysInAnotherOrder) {
  for (ShuffleCase c : {ShuffleCase{TRayFormats::rfASAP, "dis"}, ShuffleCase{TRayFormats::rfTM25, "tm25ray"}}) {
    SCOPED_TRACE(c.ext);
    const std::vector<Ray> rays = makeRays(3000);
    const std::string src = writeRays(c.format, path(std::string("src.") + c.ext), rays);
    const std::string dst = path(std::string("dst.") + c.ext);
    TRandomForm form(nullptr);
    vcl::TScriptedAnswers answers;
    answers.expectOpenFile(src, filterIndex(c.format));
    form.btSelectSrcFile->click();
    EXPECT_EQ(form.iGetFormat(), c.format);
    EXPECT_FALSE(form.btStart->isEnabled());
    answers.expectSaveFile(path("dst"));  // the extension is the format's
    form.btSelectDestFile->click();
    EXPECT_EQ(answers.rLastFileRequest().sFilter, TRayFormats::sGetFormatString(c.format) + "|*." + c.ext);
    EXPECT_EQ(form.edZieldatei->text().toStdString(), dst);
    ASSERT_TRUE(form.btStart->isEnabled());
    // When the end is said, the run is over: nothing is left to cancel.
    answers.expectMessage("Die Konvertierung ist beendet", [&] {
      EXPECT_FALSE(form.btCancel->isEnabled());
      EXPECT_TRUE(form.btClose->isEnabled());
      return vcl::IDOK;
    });
    form.btStart->click();
    EXPECT_EQ(form.ProgressBar1->value(), 100);
    EXPECT_FALSE(form.edStart->text().isEmpty());
    // The target holds the shuffled rays: Return (Start is the default button) starts no run
    // over them; a new run needs the target chosen again, which proposes a new name.
    const std::string shuffled = bytes(dst);
    form.show();  // Return presses the default button of a window on the screen
    EXPECT_FALSE(form.btStart->isEnabled());
    EXPECT_FALSE(form.btCancel->isEnabled());
    QKeyEvent ret(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(&form, &ret);
    EXPECT_TRUE(bytes(dst) == shuffled);
    EXPECT_EQ(answers.uPending(), 0u);
    answers.expectSaveFile(dst).expectMessage("ist bereits vorhanden", vcl::IDOK);
    form.btSelectDestFile->click();
    EXPECT_EQ(answers.rLastFileRequest().sFileName, path(std::string("src_shuffled.") + c.ext));
    EXPECT_TRUE(form.btStart->isEnabled());

    const std::vector<Ray> back = readRays(c.format, dst);
    ASSERT_EQ(back.size(), rays.size());
    auto key = [](const Ray& r) { return std::make_tuple(r.x, r.y, r.z, r.dx, r.dy, r.dz, r.amplitude); };
    int samePlace = 0;
    for (size_t i = 0; i < back.size(); ++i) samePlace += key(back[i]) == key(rays[i]) ? 1 : 0;
    EXPECT_LT(samePlace, 30);
    std::vector<std::tuple<float, float, float, float, float, float, float>> a, b;
    for (const Ray& r : rays) a.push_back(key(r));
    for (const Ray& r : back) b.push_back(key(r));
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    EXPECT_EQ(a, b);
  }
}

TEST_F(RayTools, ShuffleDestinationChecks) {
  const std::string src = writeRays(TRayFormats::rfASAP, path("src.dis"), makeRays(10));
  const std::string existing = path("old.dis");
  std::ofstream(existing) << "old";
  TRandomForm form(nullptr);
  vcl::TScriptedAnswers answers;
  answers.expectOpenFile(src, filterIndex(TRayFormats::rfASAP));
  form.btSelectSrcFile->click();

  // Another extension, whatever the case of the letters, is refused; ".DIS" passes. The dialog
  // first proposes a new file beside the source (it proposed the file of the last use).
  std::ofstream(path("src_shuffled.dis")) << "taken";
  answers.expectSaveFile(path("x.ray")).expectMessage("Quell- und Zielformat müssen identisch sein.");
  form.btSelectDestFile->click();
  EXPECT_EQ(answers.rLastFileRequest().sFileName, path("src_shuffled_2.dis"));
  EXPECT_TRUE(form.edZieldatei->text().isEmpty());
  EXPECT_FALSE(form.btStart->isEnabled());
  answers.expectSaveFile(path("x.DIS"));
  form.btSelectDestFile->click();
  EXPECT_EQ(form.edZieldatei->text().toStdString(), path("x.DIS"));

  // Cancel at the replace question keeps the previous choice, and so does Return; Ok takes the file.
  answers.expectSaveFile(existing).expectMessage("old.dis ist bereits vorhanden", vcl::IDCANCEL);
  form.btSelectDestFile->click();
  EXPECT_EQ(form.sGetDestName(), path("x.DIS"));
  EXPECT_EQ(answers.rLastFileRequest().sFileName, path("x.DIS"));  // the choice is proposed again
  answers.expectSaveFile(existing).expectMessage("old.dis ist bereits vorhanden", vcl::TScriptedAnswers::kReturn);
  form.btSelectDestFile->click();
  EXPECT_EQ(form.sGetDestName(), path("x.DIS"));
  answers.expectSaveFile(existing).expectMessage("ist bereits vorhanden", vcl::IDOK);
  form.btSelectDestFile->click();
  EXPECT_EQ(form.sGetDestName(), existing);

  // A file without read and write access is refused after the question.
  fs::permissions(existing, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  answers.expectSaveFile(existing).expectMessage("ist bereits vorhanden").expectMessage("old.dis: Zugriff verweigert!");
  form.btSelectDestFile->click();
  fs::permissions(existing, fs::perms::owner_all);

  // A new source empties the destination and disables Start.
  answers.expectOpenFile(src, filterIndex(TRayFormats::rfASAP));
  form.btSelectSrcFile->click();
  EXPECT_TRUE(form.edZieldatei->text().isEmpty());
  EXPECT_FALSE(form.btStart->isEnabled());
  EXPECT_EQ(bytes(existing), "old");
}

TEST_F(RayTools, ShuffleCancelLeavesNoDestinationAndAnExistingOneUntouched) {
  const std::string src = writeRays(TRayFormats::rfASAP, path("src.dis"), makeRays(6000));
  for (bool existing : {false, true}) {
    SCOPED_TRACE(existing);
    const std::string dst = path(existing ? "old.dis" : "new.dis");
    if (existing) std::ofstream(dst) << "old";
    const auto before = folderListing(dir);
    TRandomForm form(nullptr);
    form.rGetRandomRayFile().vSetProgressInterval(0);
    vcl::TScriptedAnswers answers;
    answers.expectOpenFile(src, filterIndex(TRayFormats::rfASAP)).expectSaveFile(dst);
    if (existing) answers.expectMessage("bereits vorhanden");
    form.btSelectSrcFile->click();
    form.btSelectDestFile->click();
    clickDuringProgress(form.ProgressBar1, form.btCancel);
    answers.expectMessage("Konvertierung wirklich abbrechen", vcl::IDYES)
        .expectMessage("Die Konvertierung wurde abgebrochen");
    form.btStart->click();
    EXPECT_LT(form.ProgressBar1->value(), 100);
    EXPECT_EQ(folderListing(dir), before);
    if (existing) {
      EXPECT_EQ(bytes(dst), "old");
    }
    EXPECT_TRUE(form.btStart->isEnabled());
    EXPECT_TRUE(form.btClose->isEnabled());
    EXPECT_FALSE(form.btCancel->isEnabled());
  }
}

// A shuffle that meets a full disk names the file and the reason; the earlier destination and
// the source keep their bytes, and no scratch file is left on either disk.
TEST_F(RayTools, ShuffleMeetingAFullDiskLeavesTheEarlierDestinationAsItWas) {
  qvtest::TSmallDisk disk(dir / "disk", "2m");
  if (!disk.bMounted()) GTEST_SKIP() << disk.sWhyNot();
  const std::string src = writeRays(TRayFormats::rfASAP, path("src.dis"), makeRays(6000));
  const std::string dst = (disk.path() / "old.dis").string();
  std::ofstream(dst, std::ios::binary) << "earlier rays";
  const std::string srcBytes = bytes(src);
  const auto sourceFolder = folderListing(dir);
  TRandomForm form(nullptr);
  vcl::TScriptedAnswers answers;
  answers.expectOpenFile(src, filterIndex(TRayFormats::rfASAP)).expectSaveFile(dst).expectMessage("bereits vorhanden");
  form.btSelectSrcFile->click();
  form.btSelectDestFile->click();
  disk.vFillUpTo(4096);
  answers.expectMessage("Datei '" + dst + "': der Datenträger ist voll");
  form.btStart->click();
  fs::remove(disk.path() / "filler");
  EXPECT_EQ(folderListing(disk.path()), std::vector<std::string>{"old.dis"});
  EXPECT_EQ(bytes(dst), "earlier rays");
  EXPECT_EQ(folderListing(dir), sourceFolder);
  EXPECT_EQ(bytes(src), srcBytes);
  EXPECT_TRUE(form.btStart->isEnabled());
  EXPECT_FALSE(form.btCancel->isEnabled());
}

TEST_F(RayTools, ShuffleOfAFormatWithoutShufflerTouchesNothing) {
  const std::string src = path("src.erf");
  std::ofstream(src) << "rays";
  const std::string dst = path("dst.erf");
  std::ofstream(dst) << "old";
  TRandomForm form(nullptr);
  vcl::TScriptedAnswers answers;
  answers.expectOpenFile(src, filterIndex(TRayFormats::rfERF)).expectSaveFile(dst).expectMessage("bereits vorhanden");
  form.btSelectSrcFile->click();
  form.btSelectDestFile->click();
  answers.expectMessage("wird für dieses Format nicht unterstützt");
  form.btStart->click();
  EXPECT_EQ(bytes(dst), "old");
}

// ---------------------------------------------------------------- merge

const std::string kCommon =
    "[DataSize]\r\nTop=0\r\nBottom=3\r\nLeft=0\r\nRight=3\r\n\r\n"
    "[ObjektivWechsel]\r\nCurrent=L1\r\n\r\n[ObjektivWechsel/L1]\r\nOffsetTheta=0.1\r\nOffsetPhi=0.2\r\n\r\n";
const std::string kMain = kCommon +
                          "[Dateien]\r\nStrahlen=C:\\Messung\\M-0001.QVR\r\n\r\n[Kamera]\r\nTransmission=0.7\r\n"
                          "Integrationszeit=20\r\n\r\n[Fahrweg]\r\nPhiMin=0\r\nPhiMax=160\r\nDeltaPhi=40\r\n"
                          "ThetaMin=10\r\nThetaMax=55\r\nDeltaTheta=5\r\n\r\n";
const std::string kSupp = kCommon +
                          "[Dateien]\r\nErgaenzungZurDatei=C:\\Messung\\M-0001.QVR\r\n"
                          "Strahlen=C:\\Messung\\M-0001E.qvr\r\n\r\n"
                          "[Kamera]\r\nTransmission=0.3\r\nIntegrationszeit=12.5\r\n\r\n"
                          "[Fahrweg]\r\nPhiMin=0\r\nPhiMax=90\r\nDeltaPhi=5\r\nThetaMin=15\r\nThetaMax=45\r\n"
                          "DeltaTheta=2.5\r\n\r\n[Allgemein]\r\nDatum=45000.5\r\nUhrzeit=0.25\r\n\r\n";

std::vector<tools_test::TImageSpec> images(int n, float phiStep) {
  std::vector<tools_test::TImageSpec> v(static_cast<size_t>(n));
  for (int j = 0; j < n; ++j) {
    v[size_t(j)].phi = phiStep * float(j % 5);
    v[size_t(j)].theta = 20 + 10 * float(j / 5);
    v[size_t(j)].thetaMin = v[size_t(j)].theta - 5;
    v[size_t(j)].thetaMax = v[size_t(j)].theta + 5;
  }
  return v;
}

std::string replaced(std::string text, const std::string& from, const std::string& to) {
  const size_t pos = text.find(from);
  if (pos != std::string::npos) text.replace(pos, from.size(), to);
  return text;
}

class Merge : public RayTools {
 protected:
  void SetUp() override {
    RayTools::SetUp();
    mainPath = tools_test::sWriteContainer(path("main.qvr"), kMain, images(25, 40));
    suppPath = tools_test::sWriteContainer(path("supp.qvr"), kSupp, images(15, 5));
  }
  void pickMain(TMergeQVRFilesForm& form, vcl::TScriptedAnswers& answers, const std::string& file) {
    answers.expectOpenFile(file);
    form.btSourceFile1->click();
  }
  void pickSupp(TMergeQVRFilesForm& form, vcl::TScriptedAnswers& answers, const std::string& file) {
    answers.expectOpenFile(file);
    form.btSourceFile2->click();
  }
  void pickDest(TMergeQVRFilesForm& form, vcl::TScriptedAnswers& answers, const std::string& file) {
    answers.expectSaveFile(file);
    form.btDestinationFile->click();
  }
  std::string mainPath, suppPath;
};

TEST_F(Merge, EachRefusalShowsItsMessageNamesTheFileAndChangesNothing) {
  const std::string otherLens = tools_test::sWriteContainer(path("lens.qvr"), replaced(kSupp, "Current=L1", "Current=L2"),
                                                            images(3, 5));
  const std::string noLens = tools_test::sWriteContainer(
      path("nolens.qvr"), replaced(kSupp, "[ObjektivWechsel]\r\nCurrent=L1", "[ObjektivWechsel]"), images(3, 5));
  const std::string otherOffsets = tools_test::sWriteContainer(
      path("offs.qvr"), replaced(kSupp, "OffsetPhi=0.2", "OffsetPhi=0.25"), images(3, 5));
  const std::string otherMain = tools_test::sWriteContainer(
      path("other.qvr"), replaced(kSupp, "ErgaenzungZurDatei=C:\\Messung\\M-0001.QVR", "ErgaenzungZurDatei=M-0002"),
      images(3, 5));
  const std::string notQvr = path("rays.dat");
  std::ofstream(notQvr) << "x";
  fs::create_directories(dir / "full.qvr");
  std::ofstream(dir / "full.qvr" / "keep.txt") << "keep";
  fs::create_symlink(suppPath, dir / "link.qvr");

  enum Step { Main, Supp, Dest };
  struct Case {
    Step step;
    std::string file;
    std::string message;
  } cases[] = {
      {Main, notQvr, "Die angegebene Datei ist keine QVR-Strahlendatei!"},
      {Main, suppPath, "Diese Datei ist eine Ergänzungsmessung!"},
      {Supp, path("supp.QVRX"), "Die angegebene Datei ist keine QVR-Strahlendatei!"},
      {Supp, mainPath, "Diese Datei ist keine Ergänzungsmessung!"},
      {Supp, otherLens, "In dieser Messung wurde ein anderes Objektiv verwendet!"},
      {Supp, noLens, "In dieser Messung wurde ein anderes Objektiv verwendet!"},
      {Supp, otherOffsets, "Die Ergebnisse der Kreisfahrt sind unterschiedlich!"},
      {Supp, otherMain, "Die Ergänzungsdatei wurde nicht auf der Basis\nderselben Basisdatei erzeugt."},
      {Dest, mainPath, "Hauptdatei und Zieldatei können nicht identisch sein!"},
      // Under another name the sources are files in use: the save check says so, naming both.
      {Dest, (dir / "." / "main.qvr").string(),
       "Die Datei '" + (dir / "." / "main.qvr").string() +
           "' wird nicht geschrieben: sie ist die Hauptdatei der Zusammenfassung '" + mainPath + "'."},
      {Dest, suppPath, "Ergänzungsdatei und Zieldatei können nicht identisch sein!"},
      {Dest, (dir / "link.qvr").string(),
       "Die Datei '" + (dir / "link.qvr").string() +
           "' wird nicht geschrieben: sie ist die Ergänzungsdatei der Zusammenfassung '" + suppPath + "'."},
      {Dest, (dir / "full.qvr").string(), "Die Zieldatei kann nicht gelöscht werden!"},
      {Dest, path("missing/dst.qvr"), "Die Zieldatei kann nicht beschrieben werden!"},
  };
  const std::string mainBytes = bytes(mainPath), suppBytes = bytes(suppPath);
  const auto listing = folderListing(dir);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    TMergeQVRFilesForm form(nullptr);
    vcl::TScriptedAnswers answers;
    if (c.step != Main) pickMain(form, answers, mainPath);
    if (c.step == Dest) pickSupp(form, answers, suppPath);
    const std::string dest = form.edDestinationFile->text().toStdString();
    const int rows2 = form.sgSourceFile2->iRowCount();
    const std::string row2 = form.sgSourceFile2->Cells[10][1];
    if (c.step == Dest)
      answers.expectSaveFile(c.file).expectMessage(c.message);
    else
      answers.expectOpenFile(c.file).expectMessage(c.message);
    (c.step == Main ? form.btSourceFile1 : c.step == Supp ? form.btSourceFile2 : form.btDestinationFile)->click();
    EXPECT_EQ(answers.uPending(), 0u);
    // The message names the file it refuses (it used to say only "this file").
    ASSERT_FALSE(answers.vsRequests().empty());
    qvtest::vExpectMessageNamesFileInScreenLanguage(answers.vsRequests().back(), c.file);
    EXPECT_EQ(form.edSourceFile1->text().isEmpty(), c.step == Main);
    EXPECT_EQ(form.edSourceFile2->text().isEmpty(), c.step != Dest);
    EXPECT_EQ(form.edDestinationFile->text().toStdString(), dest);
    EXPECT_EQ(form.sgSourceFile2->iRowCount(), rows2);
    EXPECT_EQ(form.sgSourceFile2->Cells[10][1].str(), row2);
    EXPECT_FALSE(form.btStart->isEnabled());
  }
  EXPECT_EQ(bytes(mainPath), mainBytes);
  EXPECT_EQ(bytes(suppPath), suppBytes);
  EXPECT_EQ(folderListing(dir), listing);
  EXPECT_EQ(bytes((dir / "full.qvr" / "keep.txt").string()), "keep");
}

// A measurement and its supplement each replaced by its rotation keep the names that pair them;
// the merge took them ("Success") and wrote the main file's images at the pole beside the
// supplement's. It refuses them, saying why and what to do, in the screen's language.
TEST_F(Merge, APairTurnedAlikeIsRefusedWithTheReason) {
  const std::string turned = "[Rotation]\r\nY180=1\r\nZ=0\r\n\r\n";
  const std::string main = tools_test::sWriteContainer(path("tmain.qvr"), kMain + turned, images(5, 40));
  const std::string supp = tools_test::sWriteContainer(path("tsupp.qvr"), kSupp + turned, images(3, 5));
  qvtest::vInEachLanguage([&](const std::string& language) {
    TMergeQVRFilesForm form(nullptr);
    vcl::TScriptedAnswers answers;
    pickMain(form, answers, main);
    answers.expectOpenFile(supp).expectMessage(
        language == "de" ? "Die Hauptdatei und die Ergänzungsdatei sind gedreht; zusammenfassen lassen sich nur "
                           "Messungen in ihrer gemessenen Lage. Fassen Sie die Messungen zusammen, bevor Sie sie "
                           "drehen.\nHauptdatei: um die Y-Achse um 180° gedreht\nErgänzungsdatei: um die Y-Achse "
                           "um 180° gedreht"
                         : "The main file and the supplemental file are rotated; only measurements as they were "
                           "measured can be merged. Merge the measurements before you rotate them.\nMain file: "
                           "rotated by 180° about the y axis\nSupplemental file: rotated by 180° about the y axis");
    form.btSourceFile2->click();
    EXPECT_EQ(answers.uPending(), 0u);
    qvtest::vExpectMessageNamesFileInScreenLanguage(answers.vsRequests().back(), supp);
    EXPECT_TRUE(form.edSourceFile2->text().isEmpty());
    EXPECT_FALSE(form.btDestinationFile->isEnabled());
  });
}

TEST_F(Merge, FinishedMergeOpensAgainAndShowsItsInsertion) {
  TMergeQVRFilesForm form(nullptr);
  vcl::TScriptedAnswers answers;
  pickMain(form, answers, mainPath);
  EXPECT_EQ(form.sgSourceFile1->iRowCount(), 2);
  EXPECT_EQ(form.sgSourceFile1->Cells[0][0].str(), "MinPhi");
  EXPECT_EQ(form.sgSourceFile1->Cells[1][1].str(), "160");
  EXPECT_EQ(form.sgSourceFile1->Cells[6][1].str(), "20");
  EXPECT_EQ(form.sgSourceFile1->Cells[10][1].str(), "m-0001.qvr");
  EXPECT_TRUE(form.btSourceFile2->isEnabled());
  EXPECT_FALSE(form.btDestinationFile->isEnabled());
  pickSupp(form, answers, suppPath);
  EXPECT_EQ(form.sgSourceFile2->Cells[5][1].str(), "2,5");  // the header's "2.5" on a German screen
  EXPECT_EQ(form.sgSourceFile2->Cells[8][1].str(), "15.03.2023");
  EXPECT_EQ(form.sgSourceFile2->Cells[9][1].str(), "06:00");
  // Both grids share the widths, fitted to the widest text.
  for (int c = 0; c < TMergeQVRFilesForm::kColumns; ++c)
    EXPECT_EQ(form.sgSourceFile1->columnWidth(c), form.sgSourceFile2->columnWidth(c));
  EXPECT_GT(form.sgSourceFile1->columnWidth(10), form.sgSourceFile1->columnWidth(2));
  const std::string dest = path("merged.qvr");
  pickDest(form, answers, dest);
  ASSERT_TRUE(form.btStart->isEnabled());
  answers.expectMessage("Zusammenfügen abgeschlossen");
  form.btStart->click();
  EXPECT_EQ(form.ProgressBar1->value(), 100);
  EXPECT_FALSE(form.btStart->isEnabled());
  EXPECT_FALSE(form.btCancel->isEnabled());

  Gyra::TImageRayFileRead merged;
  merged.vOpen(dest.c_str(), false, false);
  EXPECT_GT(merged.iGetNumberImages(), 15);
  merged.vClose();

  // Chosen as main file, the merged container shows its insertion row.
  pickMain(form, answers, dest);
  ASSERT_EQ(form.sgSourceFile1->iRowCount(), 3);
  EXPECT_EQ(form.sgSourceFile1->Cells[10][2].str(), "supp.qvr");
  EXPECT_EQ(form.sgSourceFile1->Cells[4][2].str(), "45");
  EXPECT_EQ(form.sgSourceFile1->Cells[7][2].str(), "0,3");
  EXPECT_EQ(form.sgSourceFile2->Cells[10][1].str(), "");
  EXPECT_TRUE(form.edDestinationFile->text().isEmpty());
}

TEST_F(Merge, CancelledMergeLeavesNoDestination) {
  TMergeQVRFilesForm form(nullptr);
  vcl::TScriptedAnswers answers;
  pickMain(form, answers, mainPath);
  pickSupp(form, answers, suppPath);
  const std::string dest = path("merged.qvr");
  pickDest(form, answers, dest);
  const auto listing = folderListing(dir);
  clickDuringProgress(form.ProgressBar1, form.btCancel);
  answers.expectMessage("Wirklich abbrechen", vcl::IDYES).expectMessage("Zusammenfügen abgebrochen");
  form.btStart->click();
  EXPECT_FALSE(fs::exists(dest));
  EXPECT_EQ(folderListing(dir), listing);
  EXPECT_TRUE(form.btStart->isEnabled());
  EXPECT_FALSE(form.btCancel->isEnabled());
}

// Another program acts at a tool's target after the user chose it (and agreed to replace the
// file there), before the tool has written it: between the choice and Start or Apply, or, where
// one click chooses and writes (the LID smoothing), while the tool writes. The tool replaces
// only what stood there at the choice: a file made at the free target, or another file put in
// place of the one agreed to replace, keeps its bytes, nothing else in the folder changes, and
// the tool ends naming it; the file agreed to replace, written into meanwhile, is replaced.
TEST_F(Merge, EveryToolReplacesOnlyWhatStoodAtItsTargetWhenItWasChosen) {
  qvrayfile::vInstallRayEntries();
  // The open container of the rotation and lens tools (its header the smoothing's source),
  // outside the folder compared.
  qvsample::TSampleOptions o;
  o.dDeltaTheta = 15;
  o.dDeltaPhi = 30;
  o.dDc = 30;
  o.dRaysPerLumen = 10;
  const std::string sample = (qvtest::testDir() / "sample.qvr").string();
  qvsample::writeSampleContainer(sample, o);
  Gyra::TImageRayFileRead reader;
  reader.vOpen(sample.c_str(), true, true);
  TDistPictManager* model = TDistPictManager::GetInstanz();
  model->vInit(&reader.rGetHeader());
  model->vCalc();
  const std::string rays = writeRays(TRayFormats::rfASAP, (qvtest::testDir() / "src.dis").string(), makeRays(3000));
  // The other program's act at the one moment of each tool's run below.
  static std::function<void()> atSync;
  // One use of a tool onto target, its file dialogs and questions answered by answers (an
  // existing target agreed to replace): `meanwhile` is what the other program does.
  using TRun = std::function<void(const std::string& target, bool existing, vcl::TScriptedAnswers& answers,
                                  const std::function<void()>& meanwhile)>;
  struct TTool {
    const char* name;
    const char* extension;
    const char* finished;  // the message a finished run ends with, or null
    TRun run;
  };
  const TTool tools[] = {
      {"shuffle", "dis", "Die Konvertierung ist beendet",
       [&](const std::string& target, bool existing, vcl::TScriptedAnswers& answers, const auto& meanwhile) {
         TRandomForm f(nullptr);
         answers.expectOpenFile(rays, filterIndex(TRayFormats::rfASAP));
         f.btSelectSrcFile->click();
         answers.expectSaveFile(target);
         if (existing) answers.expectMessage("ist bereits vorhanden", vcl::IDOK);
         f.btSelectDestFile->click();
         meanwhile();
         f.btStart->click();
       }},
      {"merge", "qvr", "Zusammenfügen abgeschlossen",
       [&](const std::string& target, bool, vcl::TScriptedAnswers& answers, const auto& meanwhile) {
         TMergeQVRFilesForm f(nullptr);
         pickMain(f, answers, mainPath);
         pickSupp(f, answers, suppPath);
         pickDest(f, answers, target);
         meanwhile();
         f.btStart->click();
       }},
      {"rotation", "qvr", nullptr,
       [&](const std::string& target, bool, vcl::TScriptedAnswers& answers, const auto& meanwhile) {
         TQVtrRotateForm f(nullptr, &reader);
         answers.expectSaveFile(target);
         f.btFNameQVR->click();
         meanwhile();
         f.btOk->click();
       }},
      {"lens adjustment", "qvr", nullptr,
       [&](const std::string& target, bool, vcl::TScriptedAnswers& answers, const auto& meanwhile) {
         TQVtrManipForm f(nullptr, &reader);
         if (f.cbGenerateQVL->isChecked()) f.cbGenerateQVL->click();
         answers.expectSaveFile(target);
         f.btFNameQVR->click();
         meanwhile();
         f.btOk->click();
       }},
      {"lens adjustment's LID file", "qvl", nullptr,
       [&](const std::string& target, bool, vcl::TScriptedAnswers& answers, const auto& meanwhile) {
         TQVtrManipForm f(nullptr, &reader);
         if (!f.cbGenerateQVL->isChecked()) f.cbGenerateQVL->click();
         answers.expectSaveFile(path("adjusted.qvr"));
         f.btFNameQVR->click();
         answers.expectSaveFile(target);
         f.btFNameQVL->click();
         meanwhile();
         f.btOk->click();
       }},
      {"LID smoothing", "qvl", nullptr,
       [&](const std::string& target, bool, vcl::TScriptedAnswers& answers, const auto& meanwhile) {
         TQVLSmoothForm f(nullptr, &reader.rGetHeader(), sample);
         // One click chooses and writes: the other program acts once the LID's bytes are on
         // the disk, before they take the name.
         atSync = meanwhile;
         const qv::TSyncObserverGuard observe([](const std::string&) {
           if (atSync) std::exchange(atSync, nullptr)();
         });
         answers.expectSaveFile(target);
         f.btStart->click();
       }},
  };
  const auto theirs = [](const std::string& at) {
    ASSERT_EQ(qvtest::runProgram({"/bin/sh", "-c", "printf 'their file' > '" + at + "'"}).exitCode, 0);
  };
  struct TChange {
    const char* name;
    bool existing;  // an earlier file stands at the target, which the user agrees to replace
    std::string refusal;  // the message's end after the name ("": the tool replaces the file)
    std::function<void(const std::string& at)> act;
  };
  const TChange changes[] = {
      {"a file made at the free target", false,
       "' wird nicht ersetzt: ein anderes Programm hat sie angelegt, nachdem das Ziel des Werkzeugs gewählt war",
       theirs},
      {"another file put in place of the one agreed to replace", true,
       "' wird nicht ersetzt: ein anderes Programm hat eine andere Datei an ihre Stelle gelegt, nachdem das Ziel des "
       "Werkzeugs gewählt war",
       [](const std::string& at) {
         ASSERT_EQ(qvtest::runProgram({"/bin/sh", "-c", "mv '" + at + "' '" + at + ".away' && printf 'their file' > '" +
                                                             at + "'"})
                       .exitCode,
                   0);
       }},
      {"the file agreed to replace written into", true, "",
       [](const std::string& at) { ASSERT_TRUE(qvtest::anotherProgramWritesInto(at, 0, "their")); }},
  };
  const auto files = [this] {
    std::map<std::string, std::string> shown;
    for (const auto& e : fs::directory_iterator(dir)) shown[e.path().filename().string()] = bytes(e.path().string());
    return shown;
  };
  for (const TTool& tool : tools)
    for (const TChange& change : changes) {
      SCOPED_TRACE(std::string(tool.name) + ", " + change.name);
      const std::string target = path(std::string("target.") + tool.extension);
      if (change.existing) std::ofstream(target, std::ios::binary) << "earlier file";
      std::map<std::string, std::string> afterTheirs;
      bool acted = false;
      {
        vcl::TScriptedAnswers answers;
        const std::string refusal = "Die Datei '" + target + change.refusal;
        tool.run(target, change.existing, answers, [&] {
          if (!change.refusal.empty())
            answers.expectMessage("");
          else if (tool.finished)
            answers.expectMessage(tool.finished);
          ASSERT_NO_FATAL_FAILURE(change.act(target));
          afterTheirs = files();
          // A write going on then has its scratch file (hidden) there; it must not stay.
          std::erase_if(afterTheirs, [](const auto& file) { return file.first.front() == '.'; });
          acted = true;
        });
        // The refusal names the file and why (the container library's, in the details of the
        // rotation's message naming it).
        if (!change.refusal.empty()) {
          ASSERT_FALSE(answers.vsRequests().empty());
          EXPECT_NE(answers.vsRequests().back().find(refusal), std::string::npos) << answers.vsRequests().back();
        }
      }
      ASSERT_TRUE(acted) << "the other program did not act";
      const std::map<std::string, std::string> now = files();
      if (change.refusal.empty()) {
        EXPECT_NE(now.at(fs::path(target).filename().string()), afterTheirs.at(fs::path(target).filename().string()));
      } else {
        // Every file there once the other program acted keeps its bytes, and none came.
        std::set<std::string> changed;
        for (const auto& [name, content] : now)
          if (!afterTheirs.count(name) || afterTheirs.at(name) != content) changed.insert(name);
        for (const auto& [name, content] : afterTheirs)
          if (!now.count(name)) changed.insert(name);
        EXPECT_EQ(changed, std::set<std::string>{});
      }
      for (const auto& e : fs::directory_iterator(dir))
        if (e.path() != mainPath && e.path() != suppPath) fs::remove(e.path());
    }
}

// ---------------------------------------------------------------- ray centre

qvsample::TSampleOptions smallSample() {
  qvsample::TSampleOptions o;
  o.dDeltaTheta = 30;
  o.dDeltaPhi = 90;
  o.dRaysPerLumen = 10;
  o.dDc = 30;
  o.dDg = 30;
  return o;
}

std::string memo(const TCalcRayCentreForm& form) { return form.moInfo->toPlainText().toStdString(); }

TEST_F(RayTools, RayCentreFromContainerAndRayFileMatchesTheCalculation) {
  const std::string sample = path("sample.qvr");
  qvsample::writeSampleContainer(sample, smallSample());
  {
    Gyra::TImageRayFileRead held;  // the main window's reader
    held.vOpen(sample.c_str(), true, true);
    const int64_t count = held.llGetNumberRays();
    vcl::TScriptedAnswers answers;
    TCalcRayCentreForm form(nullptr, &held);
    EXPECT_FALSE(held.bIsOpen());
    EXPECT_EQ(form.iGetFormat(), 1);
    EXPECT_EQ(form.edQVRRayNumberSrc->text().toLongLong(), count);
    EXPECT_TRUE(form.btStart->isEnabled());
    EXPECT_TRUE(form.gbQVRDstParam->isEnabled());
    EXPECT_FALSE(form.cbUseQVRGeometryData->isChecked());  // no stored target geometry
    EXPECT_FALSE(form.cbUseQVRGeometryData->isEnabled());
    form.deQVRRayNumberDst->SetValue(3000);
    const uint32_t wanted = static_cast<uint32_t>(form.deQVRRayNumberDst->Value());
    EXPECT_GE(wanted, 2u);
    form.rbLengthUnit[1]->click();
    form.btStart->click();

    Gyra::TImageRayFileRead reader;
    reader.vOpen(sample.c_str(), true, true);
    Gyra::TCalcRayCentre direct;
    ASSERT_EQ(direct.iCalcFromQVR(&reader, false, wanted, 1, false), 0);
    std::string text;
    direct.vWriteResult(text);
    QString lines = QString::fromStdString(text);
    lines.replace("\r\n", "\n");
    EXPECT_EQ(memo(form), "Die Berechnung des Strahlenschwerpunktes ist beendet.\n" + lines.toStdString());
    EXPECT_EQ(form.ProgressBar->value(), 100);
    EXPECT_TRUE(form.btClose->isEnabled());
    EXPECT_FALSE(form.btCancel->isEnabled());
  }
  // A ray file, read with the format of the chosen filter entry.
  const std::vector<Ray> rays = {tools_test::ray(0, 0, 0, 1, 0, 0, 1), tools_test::ray(5, 1, -1, 0, 0, 1, 1),
                                 tools_test::ray(2, 3, 1, 0, 1, 0, 2)};
  const std::string asap = writeRays(TRayFormats::rfASAP, path("rays.dis"), rays);
  TCalcRayCentreForm form(nullptr, nullptr);
  EXPECT_FALSE(form.btStart->isEnabled());
  vcl::TScriptedAnswers answers;
  answers.expectOpenFile(asap, filterIndex(TRayFormats::rfASAP, true));
  form.btSelectSrcFile->click();
  EXPECT_EQ(answers.rLastFileRequest().sFilter.rfind("Quorvan Strahlendatei (*.qvr)|*.qvr|", 0), 0u);
  EXPECT_EQ(form.iGetFormat(), TRayFormats::rfASAP);
  EXPECT_FALSE(form.gbQVRDstParam->isEnabled());
  form.cbCalcRmsError->setChecked(true);
  form.btStart->click();
  TAsapFile file(asap.c_str());
  Gyra::TCalcRayCentre direct;
  ASSERT_EQ(direct.iCalc(&file, true), 0);
  std::string text;
  direct.vWriteResult(text);
  EXPECT_NE(memo(form).find(QString::fromStdString(text).replace("\r\n", "\n").toStdString()), std::string::npos);
  EXPECT_NE(memo(form).find("RMS"), std::string::npos);
}

TEST_F(RayTools, RayCentreFailuresAndCancel) {
  const std::string sample = path("sample.qvr");
  qvsample::writeSampleContainer(sample, smallSample());
  {
    // Fewer than two target rays: the memo line with the code, then the error box.
    Gyra::TImageRayFileRead held;
    held.vOpen(sample.c_str(), true, true);
    vcl::TScriptedAnswers answers;
    TCalcRayCentreForm form(nullptr, &held);
    form.deQVRRayNumberDst->SetValue(1);
    answers.expectMessage("Ungültige Strahlenanzahl (1, mindestens 2 sind nötig)");
    form.btStart->click();
    EXPECT_EQ(memo(form),
              "Bei der Berechnung des Strahlenschwerpunktes ist ein Fehler aufgetreten, Fehlercode: -1.");
    EXPECT_TRUE(form.btStart->isEnabled());
  }
  // Parallel rays: the numerical failure only in the memo, no error box.
  const std::string parallel = writeRays(
      TRayFormats::rfASAP, path("par.dis"), {tools_test::ray(0, 0, 0, 1, 0, 0, 1), tools_test::ray(0, 1, 0, 1, 0, 0, 1)});
  TCalcRayCentreForm form(nullptr, nullptr);
  vcl::TScriptedAnswers answers;
  answers.expectOpenFile(parallel, filterIndex(TRayFormats::rfASAP, true));
  form.btSelectSrcFile->click();
  form.btStart->click();
  EXPECT_EQ(memo(form),
            "Bei der Berechnung des Strahlenschwerpunktes ist ein Fehler aufgetreten, Fehlertext: 'Die Determinante ist "
            "null!'.");
  EXPECT_FALSE(qv::hasPendingError());

  // Cancel during the run.
  const std::string many = writeRays(TRayFormats::rfASAP, path("many.dis"), makeRays(5000));
  answers.expectOpenFile(many, filterIndex(TRayFormats::rfASAP, true));
  form.btSelectSrcFile->click();
  EXPECT_TRUE(memo(form).empty());
  clickDuringProgress(form.ProgressBar, form.btCancel);
  form.btStart->click();
  EXPECT_EQ(memo(form), "Nutzerabbruch.");
  EXPECT_TRUE(form.edEndTime->text().isEmpty());

  // An ERF file is refused only when the calculation starts; the memo keeps its start line.
  const std::string erf = path("rays.erf");
  std::ofstream(erf) << "x";
  answers.expectOpenFile(erf, filterIndex(TRayFormats::rfERF, true));
  form.btSelectSrcFile->click();
  answers.expectMessage("wird für dieses Dateiformat nicht unterstützt");
  form.btStart->click();
  EXPECT_EQ(memo(form), "Berechnung läuft...");
}

TEST_F(RayTools, RayCentreElidesTheMiddleOfALongPath) {
  TCalcRayCentreForm form(nullptr, nullptr);
  form.vShowSourcePath("/a/b.dis");
  EXPECT_EQ(form.edSrcFile->text().toStdString(), "/a/b.dis");
  const std::string longPath = "/start" + std::string(300, 'x') + "/end.dis";
  form.vShowSourcePath(longPath);
  const QString shown = form.edSrcFile->text();
  EXPECT_TRUE(shown.startsWith("/start"));
  EXPECT_TRUE(shown.endsWith("/end.dis"));
  EXPECT_TRUE(shown.contains(" ... "));
  EXPECT_LT(form.edSrcFile->fontMetrics().horizontalAdvance(shown), form.edSrcFile->width());
}

// ---------------------------------------------------------------- ray tests

class RayTest : public RayTools {
 protected:
  // Adds files through the dialog, with the filter entry of the format.
  void add(TRayTestCalcForm& form, vcl::TScriptedAnswers& answers, const std::vector<std::string>& files,
           int format = TRayFormats::rfSpeos) {
    answers.expectOpenFiles(files, filterIndex(format));
    form.btAddFile->click();
  }
};

TEST_F(RayTest, IntegralResultsForTwoFilesAndTheSpectrumFile) {
  const std::string a = writeRays(TRayFormats::rfSpeos, path("a.ray"), makeRays(7000, 0.5f));
  const std::string b = writeRays(TRayFormats::rfSpeos, path("b.ray"), makeRays(300, 2.0f));
  TRayTestCalcForm form(nullptr);
  vcl::TScriptedAnswers answers;
  EXPECT_FALSE(form.deSpectrumStart->isEnabled());  // nothing listed yet
  add(form, answers, {a, b});
  ASSERT_EQ(form.lbFiles->count(), 2);
  EXPECT_EQ(form.lbFiles->item(0)->text().toStdString(), a + " (Speos Strahlendatei)");
  form.rbCalcModeIntegral->click();
  EXPECT_TRUE(form.deSpectrumStart->isEnabled());
  EXPECT_FALSE(form.deWidth->isEnabled());
  form.btStart->click();
  EXPECT_EQ(form.lbProgressFile->text().toStdString(), "2/2");

  // What the calculation gives for file b, printed as the grid shows it.
  TRayCalculations direct;
  direct.SetSpectrumRange(350, 1000, 651);
  direct.vInitCalucation();
  const std::vector<Ray> rays = readRays(TRayFormats::rfSpeos, b);
  std::unique_ptr<TRayFile> header = pCreateRayFileOfFormat(TRayFormats::rfSpeos, b);
  header->ucStartRead();
  direct.vSetRadiometricMode(header->bIsRadiomMode());
  direct.vSetRayBlock(rays.data(), int(rays.size()));
  direct.vFinishCalucation();
  std::vector<std::string> names;
  std::vector<double> values;
  direct.vGetIntegralResults(names, values);
  vcl::TStringGrid& grid = *form.StringGrid1;
  ASSERT_EQ(grid.iRowCount(), int(values.size()) + 1);
  EXPECT_EQ(grid.iColCount(), 3);
  EXPECT_EQ(grid.Cells[1][0].str(), "a.ray");
  EXPECT_EQ(grid.Cells[2][0].str(), "b.ray");
  for (size_t k = 0; k < values.size(); ++k) {
    EXPECT_EQ(grid.Cells[0][int(k) + 1].str(), names[k]);
    // Shown on a German screen: the decimal comma ("6,0000e+02").
    std::string shown = qv::format("%.4e", values[k]);
    shown[shown.find('.')] = ',';
    EXPECT_EQ(grid.Cells[2][int(k) + 1].str(), shown);
    EXPECT_FALSE(grid.Cells[1][int(k) + 1].str().empty());
  }
  ASSERT_TRUE(form.btSaveSPD->isEnabled());

  const std::string csv = path("spectrum.csv");
  answers.expectSaveFile(csv);
  form.btSaveSPD->click();
  EXPECT_EQ(answers.rLastFileRequest().sFilter, "CSV Datei|*.csv");
  std::vector<double> wl, spd;
  direct.GetSpectrum(wl, spd);
  const std::string text = bytes(csv);
  std::vector<std::string> lines;
  for (size_t pos = 0; pos < text.size();) {
    const size_t end = text.find("\r\n", pos);
    ASSERT_NE(end, std::string::npos);
    lines.push_back(text.substr(pos, end - pos));
    pos = end + 2;
  }
  ASSERT_EQ(lines.size(), 651u);
  EXPECT_EQ(lines[0].substr(0, 4), "350;");
  EXPECT_EQ(lines[650].substr(0, 5), "1000;");
  for (size_t i = 0; i < lines.size(); ++i) {
    const size_t sep = lines[i].find(';');
    ASSERT_NE(sep, std::string::npos);
    EXPECT_DOUBLE_EQ(std::stod(lines[i].substr(sep + 1)), spd[i]) << i;
  }
}

// The window has its own Close button: it closes the window when nothing runs.
TEST_F(RayTest, TheCloseButtonClosesTheWindow) {
  TRayTestCalcForm form(nullptr);
  vcl::TScriptedAnswers answers;
  form.show();
  QApplication::processEvents();
  ASSERT_TRUE(form.btClose->isVisible());
  EXPECT_TRUE(form.btClose->isEnabled());
  EXPECT_FALSE(form.btAbort->isEnabled());
  form.btClose->click();
  EXPECT_FALSE(form.isVisible());
  EXPECT_EQ(form.result(), QDialog::Rejected);
}

TEST_F(RayTest, AbortInIntegralModeEndsOnlyTheEntryInProgress) {
  const std::string a = writeRays(TRayFormats::rfSpeos, path("a.ray"), makeRays(100));
  const std::string b = writeRays(TRayFormats::rfSpeos, path("b.ray"), makeRays(12000));
  const std::string c = writeRays(TRayFormats::rfSpeos, path("c.ray"), makeRays(100));
  TRayTestCalcForm form(nullptr);
  vcl::TScriptedAnswers answers;
  add(form, answers, {a, b, c});
  form.rbCalcModeIntegral->click();
  clickDuringProgress(form.cgProgress, form.btAbort, 0, [&] { return form.lbProgressFile->text() == "2/3"; });
  form.btStart->click();
  vcl::TStringGrid& grid = *form.StringGrid1;
  EXPECT_EQ(grid.Cells[1][0].str(), "a.ray");
  // The cancelled entry's column holds no values and says why.
  EXPECT_EQ(grid.Cells[2][0].str(), "b.ray (abgebrochen)");
  EXPECT_EQ(grid.Cells[2][1].str(), "");
  EXPECT_EQ(grid.Cells[3][0].str(), "c.ray");
  EXPECT_FALSE(grid.Cells[3][1].str().empty());
  EXPECT_EQ(form.lbProgressFile->text().toStdString(), "3/3");  // the last entry ran to its end
  EXPECT_EQ(form.cgProgress->value(), 100);
  EXPECT_TRUE(form.btStart->isEnabled());
  EXPECT_FALSE(form.btAbort->isEnabled());
  EXPECT_TRUE(form.btSaveSPD->isEnabled());  // the last calculation (c) is whole

  // The entry alone, cancelled: the window shows where it stopped, not a finished run, and
  // offers no spectrum of the part it read as the last calculation's.
  form.lbFiles->setCurrentRow(1);
  clickDuringProgress(form.cgProgress, form.btAbort);
  form.btStartEntry->click();
  EXPECT_EQ(form.lbProgressFile->text().toStdString(), "2/3 abgebrochen");
  EXPECT_LT(form.cgProgress->value(), 100);
  EXPECT_EQ(grid.Cells[2][0].str(), "b.ray (abgebrochen)");
  EXPECT_EQ(grid.Cells[2][1].str(), "");
  EXPECT_FALSE(form.btSaveSPD->isEnabled());
  // A whole calculation offers its spectrum again.
  form.lbFiles->setCurrentRow(0);
  form.btStartEntry->click();
  EXPECT_EQ(form.lbProgressFile->text().toStdString(), "1/3");
  EXPECT_TRUE(form.btSaveSPD->isEnabled());
}

TEST_F(RayTest, NamesComeFromTheFirstEntryWritten) {
  const std::string a = writeRays(TRayFormats::rfSpeos, path("a.ray"), makeRays(100));
  TRayTestCalcForm form(nullptr);
  vcl::TScriptedAnswers answers;
  add(form, answers, {path("missing.ray"), a});
  form.rbCalcModeIntegral->click();
  // Entry 0 fails; run entry 1 alone: its column and the names are written.
  form.lbFiles->setCurrentRow(1);
  form.btStartEntry->click();
  EXPECT_EQ(form.StringGrid1->Cells[0][1].str(), "Leistung");
  EXPECT_EQ(form.StringGrid1->Cells[2][0].str(), "a.ray");
  EXPECT_FALSE(form.StringGrid1->Cells[2][1].str().empty());
}

TEST_F(RayTest, PlaneImageIsWrittenWithItsCoordinateSystemAndNotAfterAnAbort) {
  const std::string a = writeRays(TRayFormats::rfSpeos, path("a.ray"), makeRays(8000));
  const std::string b = writeRays(TRayFormats::rfSpeos, path("b.ray"), makeRays(200));
  TRayTestCalcForm form(nullptr);
  vcl::TScriptedAnswers answers;
  add(form, answers, {a, b});
  form.rbCalcModePlane->click();
  EXPECT_EQ(form.iGetCalcMode(), 1);
  EXPECT_TRUE(form.deWidth->isEnabled());
  EXPECT_FALSE(form.deIntegrationAngle->isEnabled());
  form.deRes->SetValue(20);
  form.deWidth->SetValue(40);
  const std::string image = path("plane");
  answers.expectSaveFile(image);
  form.btStart->click();
  EXPECT_EQ(answers.rLastFileRequest().sFilter, "Quorvan Picture Float|*.pf");
  Rastr::TFloatPicture plane;
  plane.readFile((image + ".pf").c_str(), true);
  EXPECT_EQ(plane.getLines(), 20);
  EXPECT_EQ(plane.getColumns(), 20);
  EXPECT_NE(plane.pGetCoordinateSystem(), nullptr);

  // The plane receives the rays: the image is named for the illuminance, in lux.
  const std::string header = bytes(image + ".pf");
  EXPECT_NE(header.find("Illuminance"), std::string::npos);
  EXPECT_EQ(header.find("emittance"), std::string::npos);

  // An abort during the first file, in each language: no image, an earlier file at the name
  // keeps its bytes, and the window says the run was cancelled at the file in progress (the
  // second file is not read).
  for (const bool english : {false, true}) {
    SCOPED_TRACE(english ? "English" : "German");
    english ? TLanguage::setEnglisch() : TLanguage::setDeutsch();
    const std::string earlier = path(english ? "earlier-en.pf" : "earlier-de.pf");
    std::ofstream(earlier, std::ios::binary) << "earlier";
    answers.expectSaveFile(earlier);
    clickDuringProgress(form.cgProgress, form.btAbort);
    form.btStart->click();
    EXPECT_EQ(bytes(earlier), "earlier");
    EXPECT_EQ(form.lbProgressFile->text().toStdString(), english ? "1/2 cancelled" : "1/2 abgebrochen");
    EXPECT_LT(form.cgProgress->value(), 100);
    EXPECT_TRUE(form.btStart->isEnabled());
  }
  TLanguage::setDeutsch();
}

// "Eintrag starten" runs the integral quantities of the selected entry; the plane image is the
// projection of every listed file, so in that mode the button is not offered.
TEST_F(RayTest, StartEntryIsOfferedOnlyWhereItHasACalculation) {
  const std::string a = writeRays(TRayFormats::rfSpeos, path("a.ray"), makeRays(100));
  TRayTestCalcForm form(nullptr);
  vcl::TScriptedAnswers answers;
  add(form, answers, {a});
  form.lbFiles->setCurrentRow(0);
  form.rbCalcModePlane->click();
  EXPECT_TRUE(form.btStart->isEnabled());
  EXPECT_FALSE(form.btStartEntry->isEnabled());
  form.rbCalcModeIntegral->click();
  ASSERT_TRUE(form.btStartEntry->isEnabled());
  form.btStartEntry->click();
  EXPECT_EQ(form.StringGrid1->Cells[1][0].str(), "a.ray");
  EXPECT_FALSE(form.StringGrid1->Cells[1][1].str().empty());
  EXPECT_EQ(form.lbProgressFile->text().toStdString(), "1/1");
  form.rbCalcModePlane->click();
  EXPECT_FALSE(form.btStartEntry->isEnabled());
  EXPECT_EQ(answers.uPending(), 0u);
}

TEST_F(RayTest, InformationSettingsAndRefusedFiles) {
  const std::string a = writeRays(TRayFormats::rfSpeos, path("a.ray"), makeRays(10));
  {
    TRayTestCalcForm form(nullptr);
    EXPECT_EQ(form.iGetCalcMode(), 1);
    vcl::TScriptedAnswers answers;
    add(form, answers, {a, path("gone.ray")});
    form.lbFiles->setCurrentRow(0);
    std::unique_ptr<TRayFile> f = pCreateRayFileOfFormat(TRayFormats::rfSpeos, a);
    f->ucStartRead();
    answers.expectMessage(f->vsPrintfInfo());
    form.btInfoEntry->click();
    EXPECT_NE(answers.vsRequests().back().find("Information zum Strahlendatenkopf"), std::string::npos);
    // A file that cannot be read: the error box, and the dialog stays usable.
    form.lbFiles->setCurrentRow(1);
    answers.expectMessage("");
    form.btInfoEntry->click();
    EXPECT_EQ(answers.vsRequests().back().rfind("message: Fehler", 0), 0u);
    form.btDeleteEntry->click();
    EXPECT_EQ(form.rGetFiles(), std::vector<std::string>{a});
    form.rbCalcModeIntegral->click();
    form.deSpectrumStart->SetValue(400);
    form.cbSpectralMode->setChecked(true);
  }
  QVMemIniFile config(qvtest::configFile().string());
  EXPECT_EQ(config.iReadInteger("TRayTestCalcForm", "CalcMode", -1), 0);
  EXPECT_EQ(config.dReadFloat("TRayTestCalcForm", "deSpectrumStart", 0), 400);
  TRayTestCalcForm again(nullptr);
  EXPECT_EQ(again.iGetCalcMode(), 0);
  EXPECT_TRUE(again.rbCalcModeIntegral->isChecked());
  EXPECT_EQ(again.deSpectrumStart->Value(), 400);
  EXPECT_TRUE(again.cbSpectralMode->isChecked());
}

// ---------------------------------------------------------------- languages

// What the user reads of a message request (its text; the details behind their button left out)
// or of the memo: no word of the other language. The memo quotes an error text of the program's
// own, which counts too.
void expectScreenLanguage(const std::string& shown, bool quotesCount = false) {
  std::string text = shown.rfind("message: ", 0) == 0 ? shown.substr(9) : shown;
  text = text.substr(0, text.find("\ndetails: "));
  std::string read = text;
  if (quotesCount) std::erase(read, '\'');
  EXPECT_EQ(qvtest::vsForeignWords(read), std::vector<std::string>{}) << text;
}

// Every failure the ray centre and the ray tests report, on a German and on an English screen: the
// error boxes and memo lines speak the screen's language, the calculations' own texts included.
TEST_F(RayTools, EveryFailureOfRayCentreAndRayTestsSpeaksTheScreensLanguage) {
  const std::string sample = path("sample.qvr");
  qvsample::writeSampleContainer(sample, smallSample());
  const std::string parallel = writeRays(TRayFormats::rfASAP, path("par.dis"),
                                         {tools_test::ray(0, 0, 0, 1, 0, 0, 1), tools_test::ray(0, 1, 0, 1, 0, 0, 1)});
  // A centre that exists, but amplitudes that add up to nothing: no RMS distance.
  const std::string balanced =
      writeRays(TRayFormats::rfASAP, path("balanced.dis"),
                {tools_test::ray(0, 0, 0, 1, 0, 0, 1), tools_test::ray(0, 0, 0, 0, 1, 0, 1),
                 tools_test::ray(0, 0, 0, 0, 0, 1, -1), tools_test::ray(1, 1, 0, 0, 0, 1, -1)});
  const std::string damaged = path("damaged.ray");
  std::ofstream(damaged, std::ios::binary) << "kaputt";
  const std::string speos = writeRays(TRayFormats::rfSpeos, path("a.ray"), makeRays(100));
  for (const bool english : {false, true}) {
    SCOPED_TRACE(english ? "English" : "German");
    english ? TLanguage::setEnglisch() : TLanguage::setDeutsch();
    vcl::TScriptedAnswers answers;
    {
      // Fewer than two target rays: the memo line, then the error box.
      Gyra::TImageRayFileRead held;
      held.vOpen(sample.c_str(), true, true);
      TCalcRayCentreForm form(nullptr, &held);
      form.deQVRRayNumberDst->SetValue(1);
      answers.expectMessage("");
      form.btStart->click();
      expectScreenLanguage(answers.vsRequests().back());
      expectScreenLanguage(memo(form));
    }
    TCalcRayCentreForm form(nullptr, nullptr);
    // The numerical failures, in the memo only.
    form.cbCalcRmsError->setChecked(true);
    for (const std::string& file : {parallel, balanced}) {
      answers.expectOpenFile(file, filterIndex(TRayFormats::rfASAP, true));
      form.btSelectSrcFile->click();
      form.btStart->click();
      EXPECT_NE(memo(form).find(english ? "error text" : "Fehlertext"), std::string::npos) << memo(form);
      expectScreenLanguage(memo(form), true);
    }
    // A file that is no ray file of the chosen format, and one that is gone.
    const std::string gone = path("gone.ray");
    for (const std::string& file : {damaged, gone}) {
      if (file == gone) std::ofstream(gone) << "x";
      answers.expectOpenFile(file, filterIndex(TRayFormats::rfSpeos, true));
      form.btSelectSrcFile->click();
      if (file == gone) fs::remove(gone);
      answers.expectMessage("");
      form.btStart->click();
      expectScreenLanguage(answers.vsRequests().back());
      expectScreenLanguage(memo(form));
    }

    TRayTestCalcForm test(nullptr);
    auto run = [&](auto&& act) {
      answers.expectMessage("");
      act();
      expectScreenLanguage(answers.vsRequests().back());
    };
    answers.expectOpenFiles({speos}, filterIndex(TRayFormats::rfSpeos));
    test.btAddFile->click();
    test.rbCalcModeIntegral->click();
    // A wavelength range of fewer than two samples.
    test.deSpectrumStart->SetValue(350);
    test.deSpectrumStep->SetValue(10);
    test.deSpectrumEnd->SetValue(351);
    run([&] { test.btStart->click(); });
    test.deSpectrumEnd->SetValue(1000);
    // No ray file of the format, and a file that is gone.
    answers.expectOpenFiles({damaged, path("gone.ray")}, filterIndex(TRayFormats::rfSpeos));
    test.btAddFile->click();
    for (int row : {1, 2}) {
      test.lbFiles->setCurrentRow(row);
      run([&] { test.btStartEntry->click(); });
      run([&] { test.btInfoEntry->click(); });
    }
    // An image and a spectrum that cannot be written.
    test.lbFiles->setCurrentRow(0);
    test.btStartEntry->click();
    answers.expectSaveFile(path("missing/spectrum.csv"));
    run([&] { test.btSaveSPD->click(); });
    test.btClearListClick();
    answers.expectOpenFiles({speos}, filterIndex(TRayFormats::rfSpeos));
    test.btAddFile->click();
    test.rbCalcModePlane->click();
    answers.expectSaveFile(path("missing/plane"));
    run([&] { test.btStart->click(); });
    EXPECT_EQ(answers.uPending(), 0u);
  }
  TLanguage::setDeutsch();
}

}  // namespace

// ---------------------------------------------------------------- gallery

// Each ray tool at its size, empty and with files and results, in both languages: every text
// fits.
TEST_F(Merge, GalleryEveryToolWithItsFilesAndResults) {
  const std::string sample = path("sample.qvr");
  qvsample::writeSampleContainer(sample, smallSample());
  const std::string rays = writeRays(TRayFormats::rfSpeos, path("a.ray"), makeRays(3000, 0.5f));
  const std::string bigRays = writeRays(TRayFormats::rfSpeos, path("big.ray"), makeRays(12000, 0.5f));
  qvtest::vInEachLanguageAndFont([&](const std::string& language) {
    const std::string run = language + (qvtest::bInWideFont() ? "-widefont" : "");  // files of its own
    vcl::TScriptedAnswers answers;
    {
      TRandomForm form(nullptr);
      qvtest::vCheckForm(form, "raytool_shuffle_" + language);
      answers.expectOpenFile(rays, filterIndex(TRayFormats::rfSpeos));
      form.btSelectSrcFile->click();
      answers.expectSaveFile(path("shuffled-" + run));
      form.btSelectDestFile->click();
      answers.expectMessage("");
      form.btStart->click();
      qvtest::vCheckForm(form, "raytool_shuffle_" + language + "_finished");
    }
    {
      TMergeQVRFilesForm form(nullptr);
      qvtest::vCheckForm(form, "raytool_merge_" + language);
      pickMain(form, answers, mainPath);
      pickSupp(form, answers, suppPath);
      pickDest(form, answers, path("merged-" + run + ".qvr"));
      answers.expectMessage("");
      form.btStart->click();
      qvtest::vCheckForm(form, "raytool_merge_" + language + "_finished");
    }
    {
      Gyra::TImageRayFileRead held;
      held.vOpen(sample.c_str(), true, true);
      TCalcRayCentreForm form(nullptr, &held);
      qvtest::vCheckForm(form, "raytool_raycentre_" + language);
      form.deQVRRayNumberDst->SetValue(3000);
      form.btStart->click();
      qvtest::vCheckForm(form, "raytool_raycentre_" + language + "_finished");
    }
    {
      TRayTestCalcForm form(nullptr);
      qvtest::vCheckForm(form, "raytool_raytest_" + language);
      answers.expectOpenFiles({rays}, filterIndex(TRayFormats::rfSpeos));
      form.btAddFile->click();
      form.rbCalcModeIntegral->click();
      form.btStart->click();
      qvtest::vCheckForm(form, "raytool_raytest_" + language + "_integral");
      // The quantities' names in the result grid speak the screen's language too.
      EXPECT_EQ(form.StringGrid1->Cells[0][1].str(), language == "en" ? "Power" : "Leistung");
      EXPECT_EQ(form.StringGrid1->Cells[0][2].str(), language == "en" ? "Luminous flux" : "Lichtstrom");
      // A run cancelled in its second file: the column and the progress line say so.
      answers.expectOpenFiles({bigRays}, filterIndex(TRayFormats::rfSpeos));
      form.btAddFile->click();
      clickDuringProgress(form.cgProgress, form.btAbort, 0, [&] { return form.lbProgressFile->text().startsWith("2/"); });
      form.btStart->click();
      EXPECT_EQ(form.lbProgressFile->text().toStdString(), language == "en" ? "2/2 cancelled" : "2/2 abgebrochen");
      qvtest::vCheckForm(form, "raytool_raytest_" + language + "_cancelled");
    }
  });
}
