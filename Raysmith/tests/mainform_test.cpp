#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QTest>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QPushButton>
#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <thread>

#include "AccessLevel.h"
#include "AtomicFile.h"
#include "DamagedContainers.h"
#include "FormCheck.h"
#include "LidTableText.h"
#include "MainFixture.h"
#include "QVMemIniFile.h"
#include "TGyra530Config.h"
#include "TFromQVRtoForms.h"
#include "TGyraResultForm.h"
#include "TImageRayFileRead.h"
#include "TIniFileEditForm.h"
#include "TLampeNEditForm.h"
#include "TLanguage.h"
#include "TPermuteAxisForm.h"
#include "TRayTracerListParamForm.h"
#include "TGeometryParamForm.h"
#include "TRudariridMainform.h"
#include "TGenerateRaysParam.h"
#include "TParamUi.h"
#include "TDoubleEdit.h"
#include "TScriptedAnswers.h"
#include "TWrapEdit.h"
#include "TTransformRaysParamForm.h"
#include "VclApplication.h"
#include "TestEnvironment.h"

using raysmithtest::makeDemo;
using raysmithtest::TDemo;

#ifndef DUMMY_TRACER
#define DUMMY_TRACER "libQVRayTracerDummy.so"
#endif

namespace {

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

class MainTest : public raysmithtest::TMainFormTest {
 protected:
  std::unique_ptr<TRudariridMainform> makeForm() {
    auto f = std::make_unique<TRudariridMainform>(nullptr);
    f->vParseCommandLine({"-g"});
    f->vTranslate();
    return f;
  }
  // Opens a file as the user does through recent file i (the result window closed with Ok).
  void openRecent(TRudariridMainform& f, int i, const std::function<void(TGyraResultForm&)>& act = {}) {
    vcl::TScriptedAnswers answers;
    answers.expectModal<TGyraResultForm>([act](TGyraResultForm& r) {
      if (act) act(r);
      r.btOk->click();
    });
    f.Datei1Click();
    f.miMRUClick();
    f.vMRUItems[static_cast<size_t>(i)]->trigger();
  }
};

// The status line widens the program's bar to show a longer line whole, but only as far as the
// bar's screen allows: a line longer than the screen leaves the bar as wide as the screen and
// wholly on it, the line on one line with its beginning and end and "…" between them, the whole
// line in its tool tip.
TEST_F(MainTest, AStatusLineWidensTheBarOnlyAsFarAsItsScreen) {
  makeDemo();
  const QRect room = QGuiApplication::primaryScreen()->availableGeometry();
  const int charWidth = QFontMetrics(QApplication::font()).horizontalAdvance(QLatin1Char('a'));
  struct Case {
    const char* what;
    int left, width;  // the bar before (its frame's left edge on the screen, its width)
    int lineWidth;    // about how wide the line is
    bool grows;       // wider than before after the line
    bool folders = false;  // the path goes through folders (else it is one long name)
  };
  const Case cases[] = {
      {"a short line: the bar stays", 0, room.width() / 2, room.width() / 8, false},
      {"a line longer than the bar: it widens", 0, room.width() / 3, room.width() / 2, true},
      {"a line longer than the bar near the right edge: it widens leftwards", room.width() / 2, room.width() / 3,
       room.width() / 2, true},
      {"a line longer than the screen: the bar as wide as the screen", 0, room.width(), 2 * room.width(), false},
      {"a path through folders longer than the screen: the line stays one line", 0, room.width(),
       2 * room.width(), false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto f = makeForm();
    f->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(f.get()));
    const int frame = f->frameGeometry().width() - f->width();
    f->resize(c.width - frame, f->height());
    f->move(room.left() + c.left, room.top());
    QCoreApplication::processEvents();
    const int before = f->frameGeometry().width();
    std::string path(static_cast<size_t>(c.lineWidth / charWidth), 'a');
    if (c.folders)
      for (size_t i = 8; i < path.size(); i += 9) path[i] = '/';
    const std::string line = "Spektrum aus '" + path + "/lamp.txt' eingefügt.";
    f->vShowStatus(line);
    QCoreApplication::processEvents();
    const QRect now = f->frameGeometry();
    EXPECT_TRUE(room.contains(now)) << now.x() << "," << now.y() << " " << now.width() << "x" << now.height();
    EXPECT_EQ(now.width() > before, c.grows) << before << " -> " << now.width();
    auto* label = f->findChild<QLabel*>("lbStatus");
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(f->sGetStatus(), line);
    EXPECT_EQ(label->toolTip().toStdString(), line);
    const std::string shown = label->text().toStdString();
    if (c.lineWidth < room.width() * 3 / 4) {
      // Shown whole wherever the screen has the room.
      EXPECT_EQ(shown, line);
    } else {
      // Its beginning and its end, the file's name with them.
      ASSERT_NE(shown.find("…"), std::string::npos) << shown;
      EXPECT_EQ(shown.substr(0, 14), line.substr(0, 14));
      EXPECT_EQ(shown.substr(shown.size() - 22), "/lamp.txt' eingefügt.");
    }
    EXPECT_LT(label->height(), 2 * label->fontMetrics().lineSpacing()) << "one line";
    qvtest::vExpectTextsFit(*f, "status line");
  }
}

// A failed open of a very long path names it in the status line: the line stays one line, the
// bar keeps its height, and the menus stay where they were and open on a click. (The line used
// to wrap onto some 17 lines, which covered the menu bar.)
TEST_F(MainTest, AFailedOpenOfAVeryLongPathLeavesTheMenusReachable) {
  TDemo demo = makeDemo();
  std::string missing = demo.folder;
  for (int i = 0; i < 12; ++i) missing += std::string(240, char('a' + i)) + "/";
  missing += "missing.qvr";
  auto f = makeForm();
  f->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(f.get()));
  QMenuBar* bar = f->menuBar();
  const QRect barBefore = bar->geometry();
  const QRect windowBefore = f->frameGeometry();
  {
    vcl::TScriptedAnswers answers;
    answers.expectMessage("missing.qvr");
    f->vAddToMRU(missing);
    f->Datei1Click();
    f->miMRUClick();
    f->vMRUItems[0]->trigger();
  }
  QCoreApplication::processEvents();
  ASSERT_EQ(f->sGetStatus(), "Die Datei '" + missing + "' konnte nicht geöffnet werden.");
  auto* label = f->findChild<QLabel*>("lbStatus");
  ASSERT_NE(label, nullptr);
  EXPECT_LT(label->height(), 2 * label->fontMetrics().lineSpacing()) << "one line";
  EXPECT_NE(label->text().toStdString().find("missing.qvr' konnte nicht geöffnet werden."), std::string::npos)
      << label->text().toStdString();
  // The bar where it was, its height whole, and the status bar below it.
  EXPECT_EQ(bar->geometry().top(), barBefore.top());
  EXPECT_EQ(bar->geometry().height(), barBefore.height());
  EXPECT_GE(f->statusBar()->geometry().top(), bar->geometry().bottom());
  EXPECT_EQ(f->frameGeometry().height(), windowBefore.height());
  EXPECT_TRUE(QGuiApplication::primaryScreen()->availableGeometry().contains(f->frameGeometry()));
  // A click on "Datei" opens its menu.
  QAction* file = f->Datei1->menuAction();
  const QRect at = bar->actionGeometry(file);
  ASSERT_TRUE(at.isValid() && bar->rect().contains(at)) << at.x() << "," << at.y();
  EXPECT_EQ(bar->childAt(at.center()), nullptr) << "something lies over the menu";
  EXPECT_EQ(f->childAt(bar->mapTo(f.get(), at.center())), bar) << "something lies over the menu bar";
  QTest::mouseClick(bar, Qt::LeftButton, {}, at.center());
  QCoreApplication::processEvents();
  EXPECT_EQ(QApplication::activePopupWidget(), f->Datei1);
  if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
}

// The result window grows to what its pages need whenever they change (a file loaded, the
// buttons or the language switched); shown in the bottom right corner of its screen it stays
// on it.
TEST_F(MainTest, AResultWindowThatGrowsWhileShownStaysOnItsScreen) {
  TDemo demo = makeDemo();
  auto f = makeForm();
  openRecent(*f, 0, [](TGyraResultForm& r) {
    const QRect screen = r.screen()->availableGeometry();
    r.setMinimumSize(0, 0);
    r.resize(300, 300);  // as small as its layout lets it be, as before a larger file is loaded
    const QSize before = r.frameGeometry().size();
    r.move(screen.right() + 1 - before.width(), screen.bottom() + 1 - before.height());
    ASSERT_TRUE(screen.contains(r.frameGeometry()));
    r.vUpdateMinSize();  // what a larger file's pages ask for
    const QRect frame = r.frameGeometry();
    ASSERT_GT(frame.height(), before.height()) << "the window did not grow: the test shows nothing";
    EXPECT_TRUE(screen.contains(frame)) << "window at " << frame.x() << "," << frame.y() << ", " << frame.width()
                                        << " x " << frame.height();
  });
}

TEST_F(MainTest, CommandLineChoosesLevelAndLanguage) {
  TDemo demo = makeDemo();
  auto f = makeForm();
  struct Case {
    std::vector<std::string> args;
    int level;
    bool english;
  } cases[] = {
      {{}, 0, true}, {{"-a"}, 1, true}, {{"-x"}, 2, true}, {{"-x", "-a"}, 1, true},  {{"-a", "-x"}, 2, true},
      {{"-A", "-X"}, 0, true}, {{"-g"}, 0, false}, {{"-g", "-e"}, 0, true}, {{"-e", "-g", "-x"}, 2, false},
      {{"x", "--a", "-a "}, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    f->vParseCommandLine(c.args);  // the test locale is not German
    EXPECT_EQ(raysmith::cGetAccessLevel(), c.level);
    EXPECT_EQ(TLanguage::isEnglisch(), c.english);
  }
}

TEST_F(MainTest, MenuStateFollowsLevelFileAndConfiguration) {
  TDemo demo = makeDemo("[ProjectEditor]\r\nAvailable=1\r\n[LvkFilter]\r\nNumber=1\r\n");
  auto f = makeForm();
  struct Case {
    std::vector<std::string> args;
    bool level1, level2;
  } cases[] = {{{}, false, false}, {{"-x", "-a"}, true, false}, {{"-x"}, true, true}};
  for (const Case& c : cases) {
    f->vParseCommandLine(c.args);
    f->vUpdateMenuState();
    SCOPED_TRACE(testing::PrintToString(c.args));
    for (QAction* a : {f->QVLDateiausQVRDateiextrahieren1, f->miQVRManipLensAdjOffsets, f->miQVRRotate})
      EXPECT_EQ(a->isVisible(), c.level1) << a->objectName().toStdString();
    for (QAction* a : {f->QVLDateiinQVRDateieinfgen1, f->ASCIITXT1, f->miTestSpectralRayFiles, f->miMergeQVRFiles,
                       f->miMeasureProjectNavigator})
      EXPECT_EQ(a->isVisible(), c.level2) << a->objectName().toStdString();
  }
  EXPECT_TRUE(f->miMeasureProjectNavigator->isEnabled());
  EXPECT_TRUE(f->miLvkConverter->isEnabled());
  EXPECT_FALSE(f->MJobGeneratorMerge->isVisible());
  EXPECT_TRUE(f->miRayTracer->isEnabled());
  // Nothing open: only Open and the recent files work on files.
  for (QAction* a : {f->miFileShow, f->miFileEdit, f->miFileSave, f->miFileSaveAs, f->miFileClose})
    EXPECT_FALSE(a->isEnabled()) << a->objectName().toStdString();
  f->Konvertieren1Click();
  EXPECT_FALSE(f->ASAPDIS1->isEnabled());
  EXPECT_EQ(f->windowTitle().toStdString(), "Konvertierung von Strahlendateien");
  f->Datei1Click();
  EXPECT_TRUE(f->miMRUMenu->isVisible());
  EXPECT_FALSE(f->MRU01->isVisible());
}

TEST_F(MainTest, RecentFileOpensTheContainerAndMovesToTheTop) {
  TDemo demo = makeDemo();
  auto f = makeForm();
  ASSERT_TRUE(f->pGetResultForm());
  f->vAddToMRU("/elsewhere/other.qvl");  // now the sample is entry 2
  openRecent(*f, 1);
  // The path as it is (it was lower-cased, and Linux names differ by case).
  EXPECT_EQ(f->windowTitle().toStdString(), "Konvertierung von Strahlendateien: " + demo.container);
  EXPECT_NE(demo.container, lower(demo.container)) << "the test's path holds capitals";
  EXPECT_TRUE(f->bIsQVRLoaded());
  ASSERT_EQ(f->rGetMRUList().size(), 2u);
  EXPECT_EQ(f->rGetMRUList()[0], demo.container);
  // Written at once.
  QVMemIniFile config(demo.config);
  EXPECT_EQ(config.sReadString("MRU", "0", ""), demo.container);
  EXPECT_EQ(config.iReadInteger("MRU", "Number", 0), 2);
  f->Konvertieren1Click();
  for (QAction* a : {f->ASAPDIS1, f->miZemax, f->Lvk1}) EXPECT_TRUE(a->isEnabled());
  f->miToolsClick();
  EXPECT_TRUE(f->miQVLLidSmooth->isEnabled());
  // The result window is back in its holder state.
  EXPECT_EQ(f->pGetResultForm()->iGetButtons(), 19);
  EXPECT_FALSE(f->pGetResultForm()->bGetReadOnly());

  vcl::TScriptedAnswers none;
  f->miFileClose->trigger();
  EXPECT_EQ(f->windowTitle().toStdString(), "Konvertierung von Strahlendateien");
  EXPECT_FALSE(f->miFileShow->isEnabled());
}

TEST_F(MainTest, RecentFilesKeepTheTwelveNewestWithoutDuplicates) {
  TDemo demo = makeDemo();
  auto f = makeForm();
  for (int i = 0; i < 13; ++i) f->vAddToMRU("/data/f" + std::to_string(i) + ".qvr");
  ASSERT_EQ(f->rGetMRUList().size(), 12u);
  EXPECT_EQ(f->rGetMRUList().front(), "/data/f12.qvr");
  EXPECT_EQ(f->rGetMRUList().back(), "/data/f1.qvr");  // the sample and f0 are gone
  f->vAddToMRU("/data/f5.qvr");
  EXPECT_EQ(f->rGetMRUList().front(), "/data/f5.qvr");
  EXPECT_EQ(std::count(f->rGetMRUList().begin(), f->rGetMRUList().end(), "/data/f5.qvr"), 1);
  f->vAddToMRU("/data/F5.qvr");  // another name
  EXPECT_EQ(f->rGetMRUList().size(), 12u);
  EXPECT_EQ(f->rGetMRUList()[1], "/data/f5.qvr");
  f->vAddToMRU("");
  EXPECT_EQ(f->rGetMRUList().front(), "/data/F5.qvr");
  f->miMRUClick();
  EXPECT_EQ(f->vMRUItems[0]->text().toStdString(), "&1 /data/F5.qvr");
  f->close();  // writes the list
  QVMemIniFile config(demo.config);
  EXPECT_EQ(config.iReadInteger("MRU", "Number", 0), 12);
  EXPECT_EQ(config.sReadString("MRU", "11", ""), "/data/f2.qvr");
}

// A damaged count of recent files reads no more entries than the menu has: "Number" 2147483647
// kept the program busy for minutes before its window showed.
TEST_F(MainTest, RecentFilesReadNoMoreThanTheMenuHolds) {
  TDemo demo = makeDemo();
  for (const int number : {2147483647, 14}) {
    SCOPED_TRACE(number);
    {
      QVMemIniFile config(demo.config);
      config.vWriteInteger("MRU", "Number", number);
      for (int i = 0; i < 14; ++i) config.vWriteString("MRU", std::to_string(i), "/data/f" + std::to_string(i) + ".qvr");
      config.vOverwriteFile(demo.config);
    }
    auto f = makeForm();
    ASSERT_EQ(f->rGetMRUList().size(), 12u);
    EXPECT_EQ(f->rGetMRUList().front(), "/data/f0.qvr");
    EXPECT_EQ(f->rGetMRUList().back(), "/data/f11.qvr");
  }
}

// Two Raysmith on one configuration, each closing after the other changed a setting: what
// either changed stays. Each program wrote back every setting it had read, so the one that
// closed last undid the other's option and dropped the files the other had opened. In each
// round both programs open a file, one of them also sets the option the other way, and they
// close in either order; a round where neither changes anything leaves the file's bytes.
TEST_F(MainTest, TwoProgramsClosingKeepEachOthersSettings) {
  TDemo demo = makeDemo();
  auto option = [&] { return QVMemIniFile(demo.config).bReadBool("Options", "QVRParam2GlobalParam", true); };
  auto recentFiles = [&] {
    QVMemIniFile config(demo.config);
    std::vector<std::string> list;
    for (int i = 0; i < config.iReadInteger("MRU", "Number", 0); ++i)
      list.push_back(config.sReadString("MRU", std::to_string(i), ""));
    return list;
  };
  constexpr int kRounds = 8;
  int kept = 0;
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE(round);
    auto a = makeForm(), b = makeForm();
    // The one that changes the option, and the one that closes first, take turns.
    TRudariridMainform& changer = round % 2 ? *b : *a;
    const bool closesFirst = (round / 2) % 2 == 0;
    const bool wanted = !changer.miQVRParam2GlobalParam->isChecked();
    changer.miQVRParam2GlobalParam->trigger();
    const std::string fileA = "/data/a" + std::to_string(round) + ".qvr", fileB = "/data/b" + std::to_string(round) + ".qvr";
    a->vAddToMRU(fileA);
    b->vAddToMRU(fileB);
    (closesFirst ? a : b)->close();
    (closesFirst ? b : a)->close();
    const std::vector<std::string> list = recentFiles();
    const bool hasA = std::find(list.begin(), list.end(), fileA) != list.end();
    const bool hasB = std::find(list.begin(), list.end(), fileB) != list.end();
    EXPECT_EQ(option(), wanted);
    EXPECT_TRUE(hasA);
    EXPECT_TRUE(hasB);
    kept += int(option() == wanted) + int(hasA) + int(hasB);
    // The one closing last has its file on top.
    ASSERT_GE(list.size(), 2u);
    EXPECT_EQ(list[0], closesFirst ? fileB : fileA);
  }
  std::cout << "settings kept: " << kept << " of " << 3 * kRounds << " in " << kRounds << " rounds\n";
  // Neither changes anything: nothing is written.
  const std::string before = raysmithtest::readFile(demo.config);
  {
    auto a = makeForm(), b = makeForm();
    a->close();
    b->close();
  }
  EXPECT_EQ(raysmithtest::readFile(demo.config), before);
}

// A start that could not read the settings (the configuration is missing or not one, or a
// template is missing; the program starts in the locale's language, here English) writes none
// at close: the configuration keeps its bytes, a missing one is not made. It used to get an
// empty list of recent files and the option off, a binary file re-encoded as text. The
// message says what is wrong: a configuration that is no text, or none at all, is named as
// such, not as a missing template alone.
TEST_F(MainTest, AStartThatCouldNotReadTheSettingsWritesNone) {
  TDemo demo = makeDemo();
  const std::string demoBytes = raysmithtest::readFile(demo.config);
  const std::string binary("\x89PNG\r\n\x1a\n\0\0\0\rIHDR[MRU]\r\nNumber=1\r\n", 30);
  const std::string wide("\xFF\xFE[\0M\0R\0U\0]\0\r\0\n\0", 16);
  struct Case {
    const char* what;
    std::optional<std::string> bytes;  // of the configuration; none: it is missing
    bool noTemplate;
    std::string message;
  } cases[] = {
      {"configuration missing", std::nullopt, true,
       "Template file '" + demo.folder + "Template.ini' doesn't exist (nor does the configuration file '" + demo.config +
           "')"},
      {"binary configuration", binary, false,
       "File '" + demo.config + "' is not a configuration file: line 3 holds binary data, not text"},
      {"UTF-16 configuration", wide, false, "File '" + demo.config + "' is saved as UTF-16"},
      {"template missing", demoBytes, true, "Template file '" + demo.folder + "Template.ini' doesn't exist"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.bytes) {
      qv::writeFileAtomically(demo.config, *c.bytes);
    } else {
      std::filesystem::remove(demo.config);
    }
    if (c.noTemplate) std::filesystem::rename(demo.folder + "Template.ini", demo.folder + "Template.away");
    {
      vcl::TScriptedAnswers answers;
      answers.expectMessage(c.message);
      auto f = makeForm();
      EXPECT_FALSE(f->miQVRParam2GlobalParam->isEnabled());
      f->close();  // nothing asked, nothing written
      ASSERT_EQ(answers.vsRequests().size(), 1u);
      EXPECT_EQ(answers.vsRequests()[0].find("Template") != std::string::npos, c.noTemplate) << answers.vsRequests()[0];
    }
    if (c.bytes) {
      EXPECT_TRUE(raysmithtest::readFile(demo.config) == *c.bytes);
    } else {
      EXPECT_FALSE(std::filesystem::exists(demo.config));
    }
    if (c.noTemplate) std::filesystem::rename(demo.folder + "Template.away", demo.folder + "Template.ini");
  }
}

TEST_F(MainTest, DropOpensTheFirstContainerOrReportsTheExtension) {
  TDemo demo = makeDemo();
  auto f = makeForm();
  const std::string upper = demo.folder + "UPPER.QVR";
  std::filesystem::copy_file(demo.container, upper);
  {
    vcl::TScriptedAnswers answers;
    answers.expectModal<TGyraResultForm>([](TGyraResultForm& r) {
      EXPECT_EQ(r.iGetButtons(), 18);
      EXPECT_TRUE(r.bGetReadOnly());
      r.btOk->click();
    });
    f->WMDropFiles({demo.folder + "notes.txt", upper});
  }
  EXPECT_EQ(f->pGetResultForm()->pcGetFilename(), upper);
  EXPECT_TRUE(f->bIsQVRLoaded());
  EXPECT_EQ(f->rGetMRUList().size(), 1u);  // drops do not enter the list
  {
    vcl::TScriptedAnswers answers;
    answers.expectMessage("Dateityp '*.bmp' wird nicht unterst");
    f->WMDropFiles({demo.folder + "notes.txt", demo.folder + "picture.bmp"});
  }
  {
    vcl::TScriptedAnswers answers;  // the whole extension counts
    answers.expectMessage("'*.qvrx'");
    f->WMDropFiles({demo.folder + "sample.qvrx"});
  }
  EXPECT_EQ(f->pGetResultForm()->pcGetFilename(), upper);
}

TEST_F(MainTest, EditCancelledRestoresTheHeaderAndTheMenuFollows) {
  TDemo demo = makeDemo();
  auto f = makeForm();
  openRecent(*f, 0);
  TGyraResultForm& r = *f->pGetResultForm();
  const QVMemIniFile before = *r.pGetIniFile();
  {
    vcl::TScriptedAnswers answers;
    answers.expectModal<TGyraResultForm>([](TGyraResultForm& w) {
      EXPECT_EQ(w.iGetButtons(), 50);
      EXPECT_FALSE(w.bGetReadOnly());
      w.vWriteString("Allgemein", "Kunde", "Geändert");
      w.btCancel->click();
    });
    f->miFileEdit->trigger();
  }
  EXPECT_EQ(r.pGetIniFile()->sReadString("Allgemein", "Kunde", "-"), before.sReadString("Allgemein", "Kunde", "-"));
  EXPECT_EQ(r.pGetIniFile()->rGetSections().size(), before.rGetSections().size());
  EXPECT_EQ(r.iGetButtons(), 19);
  {
    vcl::TScriptedAnswers answers;
    answers.expectModal<TGyraResultForm>([](TGyraResultForm& w) {
      w.vWriteString("Allgemein", "Kunde", "Geändert");
      w.btOk->click();
    });
    f->miFileEdit->trigger();
  }
  EXPECT_EQ(r.pGetIniFile()->sReadString("Allgemein", "Kunde", ""), "Geändert");
  // Save follows the change state after an edit (the menu is refreshed).
  r.bSetChange(true);
  EXPECT_FALSE(f->miFileSave->isEnabled());
  {
    vcl::TScriptedAnswers answers;
    answers.expectModal<TGyraResultForm>([](TGyraResultForm& w) { w.btCancel->click(); });
    f->miFileEdit->trigger();
  }
  EXPECT_TRUE(f->miFileSave->isEnabled());
}

// The user types into the general-data editor as in the window; Ok takes the edit over without the save
// question, Save writes it; Cancel discards a typed edit and Save stays off.
TEST_F(MainTest, EditConfirmedKeepsTheTypedValueAndSaveWritesIt) {
  TDemo demo = makeDemo();
  auto f = makeForm();
  openRecent(*f, 0);
  TGyraResultForm& r = *f->pGetResultForm();
  // Typed key by key; Tab goes on to the next field.
  auto typeCustomer = [](TGyraResultForm& w, const char* text) {
    auto* field = qobject_cast<TWrapEdit*>(w.pGetIniFileEditForm()->pGetControl("Allgemein", "Kunde"));
    ASSERT_NE(field, nullptr);
    qvtest::vTypeKeys(*field, QString::fromUtf8(text), Qt::Key_Tab);
  };
  const std::string before = r.pGetIniFile()->sReadString("Allgemein", "Kunde", "-");
  {
    vcl::TScriptedAnswers answers;  // no message box may come
    answers.expectModal<TGyraResultForm>([&](TGyraResultForm& w) {
      typeCustomer(w, "Verworfen");
      w.btCancel->click();
    });
    f->miFileEdit->trigger();
  }
  EXPECT_EQ(r.pGetIniFile()->sReadString("Allgemein", "Kunde", "-"), before);
  EXPECT_FALSE(r.bIsChanged());
  EXPECT_FALSE(f->miFileSave->isEnabled());
  {
    vcl::TScriptedAnswers answers;
    answers.expectModal<TGyraResultForm>([&](TGyraResultForm& w) {
      EXPECT_EQ(w.btOk->text().toStdString(), "Übernehmen");
      typeCustomer(w, "Übernommen");
      w.btOk->click();
    });
    f->miFileEdit->trigger();
  }
  EXPECT_EQ(r.btOk->text().toStdString(), "Schließen");  // the holder's caption is back
  EXPECT_EQ(r.pGetIniFile()->sReadString("Allgemein", "Kunde", ""), "Übernommen");
  EXPECT_TRUE(r.bIsChanged());
  EXPECT_TRUE(f->miFileSave->isEnabled());
  {
    vcl::TScriptedAnswers answers;
    f->miFileSave->trigger();
  }
  EXPECT_FALSE(r.bIsChanged());
  Gyra::TImageRayFileRead saved;
  saved.vOpen(r.pcGetFilename(), true, true);
  EXPECT_EQ(saved.rGetHeader().sReadString("Allgemein", "Kunde", ""), "Übernommen");
}

// The road of a flux edit: "Bearbeiten", the LID flux 1000 -> 2000 typed on the general page,
// "Übernehmen", "Speichern", into the container and into a LID file saved from it. Each file
// states its table's maximum at the flux written beside it (worked out from its text), and the
// general page shows that number in cd. The container kept "Lichtstaerkemaximum=318.31" while
// its table peaked at 636.62 cd.
TEST_F(MainTest, AFluxEditThenSaveStatesTheTablesMaximum) {
  TDemo demo = makeDemo();
  auto f = makeForm();
  openRecent(*f, 0);
  TGyraResultForm& r = *f->pGetResultForm();
  const std::string lid = demo.folder + "sample.qvl";
  {
    vcl::TScriptedAnswers answers;
    answers.expectSaveFile(lid);
    f->miFileSaveAs->trigger();
  }
  const auto headerText = [](const std::string& path) {
    if (path.size() > 4 && path.substr(path.size() - 4) == ".qvl") return raysmithtest::readFile(path);
    Gyra::TImageRayFileRead saved;
    saved.vOpen(path.c_str(), true, true);
    return saved.rGetHeader().sGetFileText();
  };
  for (const std::string& file : {demo.container, lid}) {
    SCOPED_TRACE(file);
    {
      vcl::TScriptedAnswers answers;
      answers.expectModal<TGyraResultForm>([](TGyraResultForm& w) { w.btOk->click(); });
      ASSERT_TRUE(f->bOpenFile(file.c_str()));
    }
    ASSERT_EQ(std::string(r.pcGetFilename()), file);
    const double flux = std::stod(qvtest::sIniValue(headerText(file), "Lvk", "Lichtstrom"));
    {
      vcl::TScriptedAnswers answers;
      answers.expectModal<TGyraResultForm>([](TGyraResultForm& w) {
        auto* field = qobject_cast<TDoubleEdit*>(w.pGetIniFileEditForm()->pGetControl("Lvk", "Lichtstrom"));
        ASSERT_NE(field, nullptr);
        qvtest::vTypeKeys(*field, "2000", Qt::Key_Return);
        QTest::mouseClick(w.btOk, Qt::LeftButton);
      });
      f->miFileEdit->trigger();
    }
    {
      vcl::TScriptedAnswers answers;
      f->miFileSave->trigger();
    }
    const std::string text = headerText(file);
    EXPECT_EQ(qvtest::sIniValue(text, "Lvk", "Lichtstrom"), "2000");
    const qvtest::TLidTableMaximum due = qvtest::lidTableMaximum(text, "Lvk");
    ASSERT_TRUE(due.bFound);
    const double stated = std::stod(qvtest::sIniValue(text, "Lvk", "Lichtstaerkemaximum"));
    EXPECT_NEAR(stated, due.dAbsolute, 1e-9 * due.dAbsolute);
    EXPECT_NEAR(stated, 2000 / flux * 1000 / M_PI, 0.01 * stated);  // the sample's Lambertian table
    EXPECT_EQ(std::stod(qvtest::sIniValue(text, "Lvk", "MaxPosPhi")), due.dPhi);
    EXPECT_EQ(std::stod(qvtest::sIniValue(text, "Lvk", "MaxPosGamma")), due.dGamma);
    EXPECT_EQ(std::stod(qvtest::sIniValue(text, "Lvk", "MaxPosTheta")), 180 - due.dGamma);
    EXPECT_NEAR(r.pGetIniFileEditForm()->dReadFloat("Lvk", "Lichtstaerkemaximum", -1), stated, 1e-9 * stated);
  }
}

// "Abbrechen" returns to what was last saved or taken over, whatever the name: edits made after
// a "Speichern unter..." in the same editing are dropped (typed data and lamps), the file saved
// stays as saved and unchanged, and a later save writes none of them.
TEST_F(MainTest, EditsAfterASaveAsAreDroppedByCancel) {
  TDemo demo = makeDemo();
  auto f = makeForm();
  openRecent(*f, 0);
  TGyraResultForm& r = *f->pGetResultForm();
  f->show();
  const std::string t2 = demo.folder + "t2.qvr";
  auto customer = [](TGyraResultForm& w) {
    return qobject_cast<TWrapEdit*>(w.pGetIniFileEditForm()->pGetControl("Allgemein", "Kunde"));
  };
  auto header = [](const std::string& path) {
    Gyra::TImageRayFileRead saved;
    saved.vOpen(path.c_str(), true, true);
    return QVMemIniFile(saved.rGetHeader());
  };
  const std::string lampsBefore = r.pGetIniFile()->sReadString("Lampe", "Anzahl", "");
  {
    vcl::TScriptedAnswers answers;
    answers.expectModal<TGyraResultForm>([&](TGyraResultForm& w) {
      qvtest::vTypeKeys(*customer(w), "Gespeichert");
      QTest::mouseClick(w.btSpeichern, Qt::LeftButton);
      qvtest::vTypeKeys(*customer(w), "Verworfen");
      auto* lamps = qobject_cast<QPushButton*>(w.pGetIniFileEditForm()->pGetControl("Lampe", "Bearbeiten"));
      ASSERT_NE(lamps, nullptr);
      QTest::mouseClick(lamps, Qt::LeftButton);
      EXPECT_TRUE(w.bIsChanged());
      QTest::mouseClick(w.btCancel, Qt::LeftButton);
    });
    answers.expectSaveFile(t2);
    answers.expectModal<TLampeNEditForm>([](TLampeNEditForm& d) {
      qvtest::vTypeKeys(*d.deAnzahl, "2", Qt::Key_Return);
      d.PageControl1->setCurrentIndex(1);
      qvtest::vTypeKeys(*d.pGetPage(1)->edLichtstrom, "4711");
      QTest::mouseClick(d.btClose, Qt::LeftButton);
    });
    f->miFileEdit->trigger();
  }
  EXPECT_STREQ(r.pcGetFilename(), t2.c_str());
  EXPECT_EQ(r.pGetIniFile()->sReadString("Allgemein", "Kunde", ""), "Gespeichert");
  EXPECT_EQ(r.pGetIniFile()->sReadString("Lampe", "Anzahl", ""), lampsBefore);
  EXPECT_FALSE(r.pGetIniFile()->bValueExists("Lampe", "Lichtstrom1"));
  EXPECT_EQ(r.pGetIniFileEditForm()->sReadString("Allgemein", "Kunde", ""), "Gespeichert");
  EXPECT_FALSE(r.bIsChanged());
  EXPECT_FALSE(f->miFileSave->isEnabled());
  EXPECT_EQ(header(t2).sReadString("Allgemein", "Kunde", ""), "Gespeichert");
  // Edited again, the window shows what was saved; the lamp dialog the saved lamps.
  {
    vcl::TScriptedAnswers answers;
    answers.expectModal<TGyraResultForm>([&](TGyraResultForm& w) {
      EXPECT_EQ(customer(w)->toPlainText().toStdString(), "Gespeichert");
      QTest::mouseClick(qobject_cast<QPushButton*>(w.pGetIniFileEditForm()->pGetControl("Lampe", "Bearbeiten")),
                        Qt::LeftButton);
      QTest::mouseClick(w.btCancel, Qt::LeftButton);
    });
    answers.expectModal<TLampeNEditForm>([&](TLampeNEditForm& d) {
      EXPECT_EQ(std::to_string(d.iGetCount()), lampsBefore);
      QTest::mouseClick(d.btCancel, Qt::LeftButton);
    });
    f->miFileEdit->trigger();
  }
  // A save as another file writes what was saved, none of the dropped edits; closing asks nothing.
  const std::string t3 = demo.folder + "t3.qvr";
  {
    vcl::TScriptedAnswers answers;
    answers.expectSaveFile(t3);
    f->miFileSaveAs->trigger();
  }
  const QVMemIniFile third = header(t3);
  EXPECT_EQ(third.sReadString("Allgemein", "Kunde", ""), "Gespeichert");
  EXPECT_FALSE(third.bValueExists("Lampe", "Lichtstrom1"));
  {
    vcl::TScriptedAnswers answers;  // no question may come
    EXPECT_TRUE(f->close());
  }
}

// Each ray-file item opens its conversion dialog on the open container; Close leaves it.
TEST_F(MainTest, ConversionItemsOpenTheirDialogOnTheOpenContainer) {
  TDemo demo = makeDemo();
  auto f = makeForm();
  openRecent(*f, 0);
  f->Konvertieren1Click();
  const std::string container = f->pGetResultForm()->pcGetFilename();
  struct Case {
    QAction* item;
    std::function<void(vcl::TScriptedAnswers&, unsigned long)> expect;
    unsigned long bit;
  };
  auto expect = [&](auto* type) {
    using T = std::remove_pointer_t<decltype(type)>;
    return [&](vcl::TScriptedAnswers& a, unsigned long bit) {
      a.expectModal<T>([&, bit](T& d) {
        EXPECT_EQ(d.edQuellDatei->text().toStdString(), container);
        EXPECT_EQ(d.ulGetFormatBit(), bit);
        d.btClose->click();
      });
    };
  };
  const Case cases[] = {
      {f->ASAPDIS1, expect((TFromQVRtoASAPForm*)nullptr), 2},
      {f->miLucidShape, expect((TFromQVRtoLucidShapeForm*)nullptr), 16},
      {f->miLightToolsBinary, expect((TFromQVRtoLightToolsForm*)nullptr), 8192},
      {f->miTracePro, expect((TFromQVRtoTraceProForm*)nullptr), 128},
      {f->miSpeos, expect((TFromQVRtoSpeosForm*)nullptr), 256},
      {f->miSimulux, expect((TFromQVRtoSimuluxForm*)nullptr), 512},
      {f->miTM25, expect((TFromQVRtoTM25Form*)nullptr), 4096},
      {f->miPhotopia, expect((TFromQVRtoPhotopiaForm*)nullptr), 1024},
      {f->miZemax, expect((TFromQVRtoZemaxForm*)nullptr), 2048},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item->objectName().toStdString());
    EXPECT_TRUE(c.item->isEnabled());
    vcl::TScriptedAnswers answers;
    c.expect(answers, c.bit);
    c.item->trigger();
  }
  // The container stays open for the next command.
  EXPECT_GT(f->pGetResultForm()->pGetRayFile()->iGetNumberImages(), 0);
}

TEST_F(MainTest, OpeningTakesTransformationAndAListedTracerOver) {
  TDemo demo = makeDemo();
  {
    // The demo's relative tracer name is found beside the program; the test names its path.
    QVMemIniFile config(demo.config);
    config.vWriteString("RayTracer/RayTracer0", "Library", DUMMY_TRACER);
    config.vOverwriteFile(demo.config);
  }
  auto addGeometry = [](const char* id) {
    return [id](TGyraResultForm& r) {
      QVMemIniFile& h = *r.pGetIniFile();
      h.vWriteString("TransformRaysParam", "Tx", "0.25");
      h.vWriteString("GeometryParam", "SaveIgnoredRays", "1");
      h.vWriteString("GeometryParam/RayTracer", "Id", id);
      h.vWriteString("GeometryParam/RayTracer/Param", "x", "1");
    };
  };
  {
    auto f = makeForm();
    openRecent(*f, 0, addGeometry("NotListed"));
    TGyra530Config& c = getGyraGlobalConfig();
    EXPECT_EQ(c.dCommonReadFloat("BasisGenerator/TransformRaysParam", "Tx", 0), 0.25);
    EXPECT_FALSE(c.bCommonReadBool("BasisGenerator", "SaveIgnoredRays", true));  // the demo's value stays
  }
  auto f = makeForm();
  openRecent(*f, 0, addGeometry("QVDummy"));
  TGyra530Config& c = getGyraGlobalConfig();
  EXPECT_TRUE(c.bCommonReadBool("BasisGenerator", "SaveIgnoredRays", false));
  EXPECT_EQ(c.lCommonReadLong("RayTracer", "Number", 0), 1);
}

TEST_F(MainTest, TargetDialogsWriteTheConfigurationOnOkOnly) {
  TDemo demo = makeDemo();
  {
    QVMemIniFile config(demo.config);
    config.vWriteString("RayTracer/RayTracer0", "Library", DUMMY_TRACER);
    config.vOverwriteFile(demo.config);
  }
  auto f = makeForm();
  TGyra530Config& c = getGyraGlobalConfig();
  {
    vcl::TScriptedAnswers answers;
    answers.expectModal<TPermuteAxisForm>([](TPermuteAxisForm& d) {
      d.pGetPage()->deTx->SetValue(12.5);
      d.btCancel->click();
    });
    f->miZielkoordinatensystem->trigger();
  }
  EXPECT_FALSE(c.bCommonSectionExists("BasisGenerator/TransformRaysParam"));
  {
    vcl::TScriptedAnswers answers;
    answers.expectModal<TPermuteAxisForm>([](TPermuteAxisForm& d) {
      d.pGetPage()->deTx->SetValue(12.5);
      d.btOk->click();
    });
    f->miZielkoordinatensystem->trigger();
  }
  EXPECT_DOUBLE_EQ(c.dCommonReadFloat("BasisGenerator/TransformRaysParam", "Tx", 0), 0.0125);
  {
    vcl::TScriptedAnswers answers;
    answers.expectModal<TRayTracerListParamForm>([](TRayTracerListParamForm& d) {
      EXPECT_FALSE(d.pGetPage()->cbSaveIgnoredRays->isEnabled());  // "QVDummy"
      d.btCancel->click();
    });
    c.vCommonDeleteSection("RayTracer/RayTracer0/Param");
    c.vCommonDeleteSection("BasisGenerator");
    f->miRayTracer->trigger();
  }
  EXPECT_FALSE(c.bCommonEntryExists("BasisGenerator", "SaveIgnoredRays"));
  {
    vcl::TScriptedAnswers answers;
    answers.expectModal<TRayTracerListParamForm>([](TRayTracerListParamForm& d) { d.btOk->click(); });
    f->miRayTracer->trigger();
  }
  EXPECT_TRUE(c.bCommonEntryExists("BasisGenerator", "SaveIgnoredRays"));
  EXPECT_EQ(c.CommonReadString("RayTracer/RayTracer0", "Library", ""), DUMMY_TRACER);
}

TEST_F(MainTest, MissingManualReportsItsPath) {
  TDemo demo = makeDemo();
  auto f = makeForm();
  TLanguage::setEnglisch();
  vcl::TScriptedAnswers answers;
  answers.expectMessage("Manual-Raysmith.pdf' not found");
  f->miHelp->trigger();
  ASSERT_FALSE(answers.vsRequests().empty());
  EXPECT_NE(answers.vsRequests().back().find(vcl::sProgramFolder() + "Manual-Raysmith.pdf"), std::string::npos)
      << answers.vsRequests().back();
}

// A container whose folders and items are damaged (the six kinds the viewer's test takes too)
// is reported naming the file and the container library's reason in the message, under the
// library's code, in the screen's language. It read "Error on call ulOpenFile('<file>')" with
// 0xE0000000, the reason in the details only.
TEST_F(MainTest, ADamagedContainerIsReportedWithTheFileAndTheLibrarysReason) {
  TDemo demo = makeDemo();
  qvsample::addSampleItems(demo.container);
  auto f = makeForm();
  qvtest::vInEachLanguage([&](const std::string& language) {
    for (const qvtest::TDamagedContainer& kind : qvtest::damagedContainers()) {
      SCOPED_TRACE(std::string(kind.name) + " " + language);
      const std::string path = demo.folder + kind.name;
      qvtest::vWriteDamagedContainer(demo.container, path, kind);
      vcl::TScriptedAnswers answers;
      answers.expectMessage(language == "de" ? kind.reasonDe : kind.reasonEn);
      f->WMDropFiles({path});
      ASSERT_EQ(answers.vsRequests().size(), 1u);
      const std::string& box = answers.vsRequests()[0];
      qvtest::vExpectMessageNamesFileInScreenLanguage(box, "'" + path + "'");
      // Named by the headline and by the reason, not a third time by a wrapper between them.
      const std::string message = box.substr(0, box.find("details:"));
      size_t named = 0;
      for (size_t at = message.find(path); at != std::string::npos; at = message.find(path, at + 1)) ++named;
      EXPECT_LE(named, 2u) << box;
      EXPECT_EQ(box.find("0xE0000000"), std::string::npos) << box;
      EXPECT_EQ(f->pGetResultForm()->pcGetFilename(), std::string());
    }
  });
}

TEST_F(MainTest, WithoutTemplatesTheFileCommandsAreDisabled) {
  TDemo demo = makeDemo();
  std::filesystem::remove(demo.folder + "QVREditTemplate.ini");
  vcl::TScriptedAnswers answers;
  answers.expectMessage("Template file '" + demo.folder + "QVREditTemplate.ini' doesn't exist");
  auto f = makeForm();
  EXPECT_EQ(f->pGetResultForm(), nullptr);
  EXPECT_FALSE(f->miFileLoad->isEnabled());
  EXPECT_FALSE(f->miMRUMenu->isEnabled());
  EXPECT_FALSE(f->Lvk1->isEnabled());
  EXPECT_FALSE(f->miCalcRayCentre->isEnabled());
  EXPECT_TRUE(f->miRayTracer->isEnabled());
  f->WMDropFiles({demo.container});  // nothing happens, nothing is asked
}

// A copy of the sample cut short: its header block lies past the new end.
std::string truncatedCopy(const TDemo& demo, const std::string& name) {
  const std::string path = demo.folder + name;
  std::filesystem::copy_file(demo.container, path);
  std::filesystem::resize_file(path, std::filesystem::file_size(path) / 2);
  return path;
}

// After any failed open the window names no file and offers nothing that needs one: caption,
// the file items and the conversions follow the emptied holder. The message names the file
// the user chose, says what is wrong with it, gives the code and keeps the trace as details,
// at every access level.
TEST_F(MainTest, AFailedOpenLeavesNoFileAndSaysWhatWentWrong) {
  TDemo demo = makeDemo();
  const std::string broken = truncatedCopy(demo, "broken.qvr");
  struct Case {
    const char* how;
    std::function<void(TRudariridMainform&, vcl::TScriptedAnswers&)> open;
  } cases[] = {
      {"recent file",
       [&](TRudariridMainform& f, vcl::TScriptedAnswers& a) {
         f.vAddToMRU(broken);
         f.Datei1Click();
         f.miMRUClick();
         a.expectMessage("broken.qvr");
         f.vMRUItems[0]->trigger();
       }},
      {"open dialog",
       [&](TRudariridMainform& f, vcl::TScriptedAnswers& a) {
         a.expectOpenFile(broken).expectMessage("broken.qvr");
         f.miFileLoad->trigger();
       }},
      {"drop",
       [&](TRudariridMainform& f, vcl::TScriptedAnswers& a) {
         a.expectMessage("broken.qvr");
         f.WMDropFiles({broken});
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    auto f = makeForm();
    openRecent(*f, 0);
    ASSERT_TRUE(f->bIsQVRLoaded());
    // What an earlier command said of the file that was open.
    f->vShowStatus("Spektrum aus 'lamp.txt' in 'sample.qvr' eingefügt.");
    std::string shown;
    {
      vcl::TScriptedAnswers answers;
      c.open(*f, answers);
      ASSERT_FALSE(answers.vsRequests().empty());
      shown = answers.vsRequests().back();
    }
    // What failed, on which file, why, the code; the trace only as details.
    EXPECT_NE(shown.find("Fehler beim Lesen der Datei"), std::string::npos) << shown;
    EXPECT_NE(shown.find(broken), std::string::npos) << shown;
    EXPECT_NE(shown.find("endet vorzeitig"), std::string::npos) << shown;
    EXPECT_NE(shown.find("Fehlercode: 0x"), std::string::npos) << shown;
    const size_t details = shown.find("\ndetails: Trace:");
    ASSERT_NE(details, std::string::npos) << shown;
    EXPECT_GT(shown.find(".cpp("), details) << "no source positions in the sentence";
    // Nothing names or offers the file the holder no longer has.
    EXPECT_STREQ(f->pGetResultForm()->pcGetFilename(), "");
    EXPECT_EQ(f->windowTitle().toStdString(), "Konvertierung von Strahlendateien");
    EXPECT_FALSE(f->bIsQVRLoaded());
    for (QAction* a : {f->miFileShow, f->miFileEdit, f->miFileSaveAs, f->miFileClose, f->miFileSave})
      EXPECT_FALSE(a->isEnabled()) << a->objectName().toStdString();
    f->Konvertieren1Click();
    for (QAction* a : {f->ASAPDIS1, f->miTM25, f->Lvk1}) EXPECT_FALSE(a->isEnabled()) << a->objectName().toStdString();
    // The status line tells of the failed open, no longer of the file that was open.
    EXPECT_EQ(f->sGetStatus(), "Die Datei '" + broken + "' konnte nicht geöffnet werden.");
    // A cancelled open dialog tries nothing and leaves it so.
    vcl::TScriptedAnswers answers;
    answers.expectFileDialogCancel(vcl::EFileDialogKind::Open);
    f->miFileLoad->trigger();
    EXPECT_EQ(f->sGetStatus(), "Die Datei '" + broken + "' konnte nicht geöffnet werden.");
  }
}

// A confirmed edit that was never saved is not dropped without a question: closing the
// program, opening another file or closing the file ask Save / Discard / Cancel.
TEST_F(MainTest, UnsavedEditsAreAskedForBeforeTheyAreDropped) {
  TDemo demo = makeDemo();
  const std::string other = demo.folder + "other.qvr";
  std::filesystem::copy_file(demo.container, other);
  auto f = makeForm();
  openRecent(*f, 0);
  TGyraResultForm& r = *f->pGetResultForm();
  auto edit = [&](const char* value) {
    vcl::TScriptedAnswers answers;
    answers.expectModal<TGyraResultForm>([value](TGyraResultForm& w) {
      // Typed into the general data, as the user does, and taken over at once with a click on
      // "Übernehmen": the click ends the entry.
      auto* field = qobject_cast<TWrapEdit*>(w.pGetIniFileEditForm()->pGetControl("Allgemein", "Kunde"));
      ASSERT_NE(field, nullptr);
      qvtest::vTypeKeys(*field, QString::fromUtf8(value), 0);
      QTest::mouseClick(w.btOk, Qt::LeftButton);
    });
    f->miFileEdit->trigger();
    ASSERT_TRUE(r.bIsChanged());
  };
  auto customer = [](const std::string& path) {
    Gyra::TImageRayFileRead saved;
    saved.vOpen(path.c_str(), true, true);
    return saved.rGetHeader().sReadString("Allgemein", "Kunde", "");
  };
  const std::string before = customer(demo.container);
  f->show();

  // Cancel: the program stays open with the edit.
  edit("Erste");
  {
    vcl::TScriptedAnswers answers;
    answers.expectMessage("wurde geändert", vcl::IDCANCEL);
    EXPECT_FALSE(f->close());
  }
  EXPECT_TRUE(f->isVisible());
  EXPECT_TRUE(r.bIsChanged());
  EXPECT_EQ(r.pGetIniFile()->sReadString("Allgemein", "Kunde", ""), "Erste");

  // Cancel keeps the file when another is opened or the file is closed, too.
  {
    vcl::TScriptedAnswers answers;
    answers.expectMessage("wurde geändert", vcl::IDCANCEL).expectMessage("wurde geändert", vcl::IDCANCEL);
    f->vAddToMRU(other);
    f->Datei1Click();
    f->miMRUClick();
    f->vMRUItems[0]->trigger();
    f->miFileClose->trigger();
  }
  EXPECT_STREQ(r.pcGetFilename(), demo.container.c_str());
  EXPECT_TRUE(r.bIsChanged());

  // No: the other file opens, the edit is dropped, the file on disk unchanged.
  {
    vcl::TScriptedAnswers answers;
    answers.expectMessage("wurde geändert", vcl::IDNO);
    answers.expectModal<TGyraResultForm>([](TGyraResultForm& w) { w.btOk->click(); });
    f->Datei1Click();
    f->miMRUClick();
    f->vMRUItems[0]->trigger();
  }
  EXPECT_STREQ(r.pcGetFilename(), other.c_str());
  EXPECT_EQ(customer(demo.container), before);

  // Yes: saved, then the program closes.
  edit("Gespeichert");
  {
    vcl::TScriptedAnswers answers;
    answers.expectMessage(other, vcl::IDYES);
    EXPECT_TRUE(f->close());
  }
  EXPECT_EQ(customer(other), "Gespeichert");
}

// The parameter classes' notices reach the user through the window while it lives, on the
// window's thread only; a job thread stays silent.
TEST_F(MainTest, ParameterNoticesReachTheUserWhileTheWindowLives) {
  TDemo demo = makeDemo();
  const std::string qvl = demo.folder + "nospectrum.qvl";
  std::ofstream(qvl) << "[Lvk]\nMc=0\n";
  {
    auto f = makeForm();
    {
      vcl::TScriptedAnswers answers;
      answers.expectMessage("enthält kein gültiges Spektrum");
      TGenerateRaysParam param;
      EXPECT_FALSE(param.bLoadSpectrum(qvl.c_str(), false));
      EXPECT_EQ(answers.uPending(), 0u);
    }
    vcl::TScriptedAnswers none;  // a job thread asks nobody
    std::thread job([&] {
      TGenerateRaysParam param;
      param.bLoadSpectrum(qvl.c_str(), false);
    });
    job.join();
  }
  EXPECT_EQ(TParamUi::pGet(), nullptr) << "the window took its handler along";
}

}  // namespace
