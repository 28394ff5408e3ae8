// The main window driven as a user would: start-up, open, save, save as, cancel, and the
// pages each mode shows.
#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTextCursor>
#include <QTimer>
#include <QWindow>
#include <QTreeWidgetItemIterator>
#include <cmath>
#include <filesystem>
#include <fstream>

#include <QLineEdit>
#include <QPlainTextEdit>

#include "DamagedContainers.h"
#include "FileInUse.h"
#include "FormCheck.h"
#include "QVMemIniFile.h"
#include "QvTestSupport.h"
#include "SampleData.h"
#include "SpecialFiles.h"
#include "TDataItemForm.h"
#include "TDataItemSpectrumForm.h"
#include "TItemViews.h"
#include "TQVCIEChromDiagAx.h"
#include "TSMMeasureResultForm.h"
#include "qvutils_ini.h"
#include "TDoubleEdit.h"
#include "TDataItemTextForm.h"
#include "TGeometryParam.h"
#include "TGeometryParamForm.h"
#include "TGyra530Config.h"
#include "TGyraResultForm.h"
#include "TImageRayFileRead.h"
#include "TQVRContainer.h"
#include "TQVRDataContainerForm.h"
#include "TQVRGeometrieParamForm.h"
#include "TQVRViewerForm.h"
#include "TQVRayGeneratorForm.h"
#include "TScriptedAnswers.h"
#include "ViewerFixture.h"

#include "TDoubleScanCenterAdjustForm.h"
#include "TImageRayDataForm2.h"
#include "TQVRAdminForm.h"
#include "TSanityCheckForm.h"

namespace viewertest {
namespace {

using Viewer = ViewerTest;

TEST_F(Viewer, AMissingConfigurationNamesItsPathAndEndsStartUp) {
  const std::string missing = folder + "nowhere/qvrviewer.ini";
  qvtest::ScopedEnv env("QV_CONFIG_FILE", missing);
  vcl::TScriptedAnswers answers;
  answers.expectMessage("Die Konfigurationsdatei '" + missing + "' existiert nicht!");
  TQVRViewerForm form(nullptr, {"QVRViewer", "-x"});
  EXPECT_TRUE(form.bTerminateRequested());
  // Nothing was built after the message.
  EXPECT_EQ(form.pResultForm, nullptr);
  EXPECT_EQ(form.pGeometryForm, nullptr);
  EXPECT_EQ(form.PageControl1->count(), 1);
}

// A configuration name that leads to a folder, a FIFO or a device is no missing file: the
// viewer says what the converter says of its own configuration, and ends start-up. It used to
// call each of them missing ("existiert nicht").
TEST_F(Viewer, AConfigurationThatIsNoFileIsRefusedAsTheConverterRefusesIt) {
  const struct {
    qvtest::ESpecialFile kind;
    const char* de;
    const char* en;
  } kinds[] = {{qvtest::ESpecialFile::folder, "Ordner", "folder"},
               {qvtest::ESpecialFile::fifo, "FIFO", "FIFO"},
               {qvtest::ESpecialFile::zeroDevice, "Ger\u00e4t", "device"}};
  for (const auto& k : kinds) {
    const std::string path = folder + "special/" + k.en + ".ini";
    qvtest::makeSpecialFile(k.kind, path);
    qvtest::ScopedEnv env("QV_CONFIG_FILE", path);
    for (const bool english : {false, true}) {
      SCOPED_TRACE(path + (english ? " English" : " German"));
      english ? TLanguage::setEnglisch() : TLanguage::setDeutsch();
      const std::string message =
          english ? "'" + path + "' is not a regular file (" + k.en + ")"
                  : "'" + path + "' ist keine regul\u00e4re Datei (" + k.de + ")";
      // The converter's own words for it.
      std::string converter;
      try {
        TGyra530Config().Init(path);
      } catch (const qv::Error& e) {
        converter = e.text();
      }
      EXPECT_EQ(converter, message);
      vcl::TScriptedAnswers answers;
      answers.expectMessage(message);
      TQVRViewerForm form(nullptr, {"QVRViewer", "-x"});
      EXPECT_TRUE(form.bTerminateRequested());
      EXPECT_EQ(form.pResultForm, nullptr);
      ASSERT_EQ(answers.vsRequests().size(), 1u);
      qvtest::vExpectMessageNamesFileInScreenLanguage(answers.vsRequests()[0], "'" + path + "'");
    }
    TLanguage::setDeutsch();
    std::filesystem::remove_all(folder + "special");
  }
}

TEST_F(Viewer, ExpertModeIsOnlyTheWholeArgumentDashX) {
  const struct {
    std::vector<std::string> args;
    bool expert;
  } cases[] = {
      {{"QVRViewer"}, false},
      {{"QVRViewer", "-x"}, true},
      {{"QVRViewer", "a.qvr", "-x"}, true},
      {{"QVRViewer", "-X"}, false},
      {{"QVRViewer", "-xx"}, false},
      {{"QVRViewer", " -x"}, false},
  };
  for (const auto& c : cases) {
    TQVRViewerForm form(nullptr, c.args);
    EXPECT_EQ(form.bGetExpertMode(), c.expert) << c.args.back();
    // A file named on the command line is not opened.
    EXPECT_EQ(form.hGetContainer(), 0u);
  }
}

TEST_F(Viewer, PagesShowByFileStateAndMode) {
  for (const bool expert : {false, true}) {
    SCOPED_TRACE(expert ? "expert" : "user");
    auto form = makeForm(expert);
    // No container: every page hidden, the commands on a container disabled.
    EXPECT_EQ(form->windowTitle(), "QVR Viewer");
    EXPECT_FALSE(bTabShown(*form, form->TabSheet1));
    EXPECT_FALSE(bTabShown(*form, form->pResultForm));
    EXPECT_FALSE(bTabShown(*form, form->pDataContainerForm));
    EXPECT_TRUE(form->miOpenFile->isEnabled());
    EXPECT_FALSE(form->miSaveFile->isEnabled());
    EXPECT_FALSE(form->miSaveFileAs->isEnabled());
    EXPECT_FALSE(form->miSaveQvlAs->isEnabled());
    EXPECT_FALSE(form->btCalcLid->isEnabled());

    vcl::TScriptedAnswers answers;  // an open that works asks nothing
    form->vOpenFile(container);
    ASSERT_NE(form->hGetContainer(), 0u);
    EXPECT_EQ(form->windowTitle(), "QVR Viewer - sample.qvr");
    EXPECT_EQ(form->pbProgress->value(), 100);
    EXPECT_FALSE(form->btQvrCancelAction->isEnabled());
    EXPECT_TRUE(bTabShown(*form, form->pResultForm));
    EXPECT_EQ(bTabShown(*form, form->TabSheet1), expert);
    EXPECT_EQ(bTabShown(*form, form->pDataContainerForm), expert);
    EXPECT_EQ(bTabShown(*form, form->pGeometryForm), expert);
    EXPECT_TRUE(bTabShown(*form, form->pAdminForm));
    EXPECT_TRUE(bTabShown(*form, form->pImageRayForm));
    EXPECT_EQ(bTabShown(*form, form->pSanityCheckForm), expert);
    EXPECT_EQ(bTabShown(*form, form->pDoubleScanForm), expert);
    EXPECT_TRUE(form->miSaveFile->isEnabled());
    EXPECT_TRUE(form->miSaveFileAs->isEnabled());
    EXPECT_TRUE(form->btCalcLid->isEnabled());
    EXPECT_FALSE(form->btLidCalcCancel->isEnabled());
    // The tab order: the LID tab, then the pages in the order they are made.
    EXPECT_EQ(form->PageControl1->indexOf(form->TabSheet1), 0);
    const QWidget* order[] = {form->pResultForm,   form->pAdminForm,       form->pImageRayForm,  form->pDataContainerForm,
                              form->pGeometryForm, form->pSanityCheckForm, form->pDoubleScanForm};
    for (size_t i = 1; i < std::size(order); ++i)
      EXPECT_LT(form->PageControl1->indexOf(order[i - 1]), form->PageControl1->indexOf(order[i])) << i;
    EXPECT_STREQ(form->pResultForm->pcGetFilename(), container.c_str());
  }
}

TEST_F(Viewer, TheOpenCommandGoesThroughTheOpenDialog) {
  auto form = makeForm(true);
  {
    vcl::TScriptedAnswers answers;
    answers.expectFileDialogCancel(vcl::EFileDialogKind::Open);
    form->miOpenFile->trigger();
  }
  EXPECT_EQ(form->hGetContainer(), 0u);
  vcl::TScriptedAnswers answers;
  answers.expectOpenFile(container);
  form->miOpenFile->trigger();
  EXPECT_NE(form->hGetContainer(), 0u);
  EXPECT_NE(answers.rLastFileRequest().sFilter.find("*.qvr"), std::string::npos);
}

TEST_F(Viewer, AFileThatIsNoContainerIsReportedAndLeavesNoneOpen) {
  auto form = makeForm(true);
  form->vOpenFile(container);
  ASSERT_NE(form->hGetContainer(), 0u);
  const std::string text = folder + "text.qvr";
  std::ofstream(text) << "no container";
  vcl::TScriptedAnswers answers;
  answers.expectMessage("Fehler beim Lesen der QVR-Datei");
  form->vOpenFile(text);
  EXPECT_EQ(form->hGetContainer(), 0u);
  EXPECT_EQ(form->windowTitle(), "QVR Viewer");
  EXPECT_FALSE(bTabShown(*form, form->pResultForm));
  EXPECT_STREQ(form->pResultForm->pcGetFilename(), "");
  EXPECT_TRUE(form->miOpenFile->isEnabled());
  EXPECT_FALSE(form->miSaveFile->isEnabled());
}

// A damaged or missing container is reported in the screen's language alone, naming the file
// and why: the container library's reasons used to stay English on German screens ("Fehler beim
// Lesen der QVR-Datei '...': Error reading container '...': too short"). Among them the six
// kinds of damaged folders and items the converter's test takes too.
TEST_F(Viewer, ADamagedContainerIsReportedInTheScreensLanguageNamingFileAndReason) {
  auto bytes = [](std::initializer_list<uint32_t> words, size_t size) {
    std::string b(size, '\0');
    size_t at = 0;
    for (uint32_t w : words) {
      for (int i = 0; i < 4; ++i) b[at + i] = static_cast<char>((w >> (8 * i)) & 0xFF);
      at += 4;
    }
    return b;
  };
  struct Case {
    std::string name;
    std::function<void(const std::string& path)> write;  // none: the file is missing
    const char* de;
    const char* en;
  };
  auto content = [](std::string text) {
    return [text](const std::string& path) { std::ofstream(path, std::ios::binary) << text; };
  };
  std::vector<Case> cases = {
      {"short.qvr", content("QVR"), "die Datei ist zu kurz", "too short"},
      {"text.qvr", content("no container at all"), "ist kein Strahlendaten-Container", "is not a ray-data container"},
      {"offset.qvr", content(bytes({0x53EC8B16, 1, 0x00FFFFFF}, 40)), "Position des Kopfblocks außerhalb der Datei",
       "header offset out of range"},
      {"missing.qvr", {}, "existiert nicht", "doesn't exist"},
  };
  qvsample::addSampleItems(container);
  for (const qvtest::TDamagedContainer& kind : qvtest::damagedContainers())
    cases.push_back({kind.name, [this, &kind](const std::string& path) { qvtest::vWriteDamagedContainer(container, path, kind); },
                     kind.reasonDe, kind.reasonEn});
  auto form = makeForm(true);
  qvtest::vInEachLanguage([&](const std::string& language) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name + " " + language);
      const std::string path = folder + c.name;
      if (c.write) c.write(path);
      vcl::TScriptedAnswers answers;
      answers.expectMessage(language == "de" ? c.de : c.en);
      form->vOpenFile(path);
      EXPECT_EQ(form->hGetContainer(), 0u);
      ASSERT_EQ(answers.vsRequests().size(), 1u);
      qvtest::vExpectMessageNamesFileInScreenLanguage(answers.vsRequests()[0], "'" + path + "'");
    }
  });
}

// A container the library opens but whose records cannot be read (bytes 2000 to 2399 damaged)
// is closed again after its one message: the window shows no file, offers no "Speichern",
// and the file is left as it was. The next file opens as usual.
TEST_F(Viewer, AContainerThatCannotBeReadIsClosedAgain) {
  std::string bytes = qvtest::fileBytes(container);
  ASSERT_GT(bytes.size(), 2400u);
  for (size_t i = 2000; i < 2400; ++i) bytes[i] = static_cast<char>(0xA5 ^ i);
  const std::string damaged = folder + "damaged.qvr";
  std::ofstream(damaged, std::ios::binary) << bytes;
  const auto written = std::filesystem::last_write_time(damaged);
  auto form = makeForm(true);
  form->show();
  {
    vcl::TScriptedAnswers answers;
    answers.expectOpenFile(damaged).expectMessage("Die Datei ist beschädigt: ein Block hat nicht die erwartete Form");
    form->miOpenFile->trigger();
  }
  EXPECT_EQ(form->hGetContainer(), 0u);
  EXPECT_EQ(form->windowTitle(), "QVR Viewer");
  for (int i = 0; i < form->PageControl1->count(); ++i)
    EXPECT_FALSE(form->PageControl1->isTabVisible(i)) << form->PageControl1->tabText(i).toStdString();
  EXPECT_FALSE(form->miSaveFile->isEnabled());
  EXPECT_FALSE(form->miSaveFileAs->isEnabled());
  EXPECT_TRUE(form->miOpenFile->isEnabled());
  EXPECT_STREQ(form->pResultForm->pcGetFilename(), "");
  form->grab().save(QString::fromStdString(vcl::sScreenshotFile("qvrviewer_unreadable_file_closed.png")));
  // Nothing holds the file open any more.
  const std::filesystem::path canonical = std::filesystem::canonical(damaged);
  for (const auto& fd : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code ec;
    EXPECT_NE(std::filesystem::read_symlink(fd.path(), ec), canonical);
  }
  {
    vcl::TScriptedAnswers answers;  // nothing to save: no question, no message
    form->miSaveFile->trigger();
  }
  EXPECT_TRUE(qvtest::fileBytes(damaged) == bytes);
  EXPECT_EQ(std::filesystem::last_write_time(damaged), written);
  form->vOpenFile(container);
  EXPECT_NE(form->hGetContainer(), 0u);
  EXPECT_EQ(form->windowTitle(), "QVR Viewer - sample.qvr");
  EXPECT_TRUE(bTabShown(*form, form->pResultForm));
  vcl::TScriptedAnswers answers;
  EXPECT_TRUE(form->close());
}

// Descriptors of this process open on the file at path.
int iDescriptorsOn(const std::string& path) {
  const std::filesystem::path canonical = std::filesystem::canonical(path);
  int n = 0;
  for (const auto& fd : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code ec;
    if (std::filesystem::read_symlink(fd.path(), ec) == canonical) ++n;
  }
  return n;
}

// A copy of a measured container (with its results) whose header text is garbled for 60 bytes
// from the start of one section (the length stays: the library opens it). Where a page cannot
// use what is left (no current lens, no image area of the camera), the window shows no file
// rather than one half open: one message naming the file and the reason (it used to be three
// boxes, two without the file and one naming an internal entry, then the title, every tab and
// "Speichern" with the file, its descriptors open, and four boxes more at "Speichern"). What
// the pages can use stays open with what they say of the rest. The good file opens after.
TEST_F(Viewer, AContainerWhoseHeaderAPageCannotUseIsClosedAfterOneMessage) {
  qvsample::TSampleOptions o = viewerSampleOptions();
  o.bResults = true;
  qvsample::writeSampleContainer(container, o);
  const std::string good = qvtest::fileBytes(container);
  struct Case {
    const char* section;  // where the garbled bytes begin
    const char* name;     // of the pictures
    bool closed;
    const char* de;  // what the one message says ("" no message)
    const char* en;
  } cases[] = {
      {"[ObjektivWechsel]", "lens", true, "Der Kopfblock nennt kein aktuelles Objektiv", "The header names no current lens"},
      {"[DataSize]", "datasize", true, "Der Kopfblock nennt keinen Bildbereich der Kamera (Sektion [DataSize]: Left 0, Right 0",
       "The header names no image area of the camera (section [DataSize]: Left 0, Right 0"},
      {"[ObjektivWechsel/Sample]", "radius", false, "das Objektiv 'Sample' hat keinen Kameraradius",
       "the lens 'Sample' has no camera radius"},
      {"[Lvk]", "lid", false, "enthält keine Werte", "holds no values"},
      {"[Allgemein]", "general", false, "", ""},
  };
  qvtest::vInEachLanguage([&](const std::string& language) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.section) + " " + language);
      std::string bytes = good;
      const size_t at = bytes.find(c.section);
      ASSERT_NE(at, std::string::npos);
      for (size_t i = at; i < at + 60; ++i) bytes[i] = "x#%&!?"[i % 6];
      const std::string path = folder + "garbled.qvr";
      std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
      auto form = makeForm(true);
      form->show();
      const std::string reason = language == "de" ? c.de : c.en;
      {
        vcl::TScriptedAnswers answers;
        answers.expectOpenFile(path);
        if (*c.de) answers.expectMessage(reason);
        form->miOpenFile->trigger();
        ASSERT_EQ(answers.vsRequests().size(), *c.de ? 2u : 1u) << "one message at most";
        if (*c.de) qvtest::vExpectMessageNamesFileInScreenLanguage(answers.vsRequests().back(), "'" + path + "'");
        if (c.closed) {
          const std::string& message = answers.vsRequests().back();
          EXPECT_EQ(message.substr(0, message.find("\ndetails: ")).find("ulGet"), std::string::npos) << message;
          EXPECT_TRUE(vcl::bWriteMessagePicture(message, vcl::MB_OK | vcl::MB_ICONERROR,
                                                std::string("qvrviewer_garbled_") + c.name + "_message_" + language + ".png"));
        }
      }
      EXPECT_EQ(form->hGetContainer() != 0, !c.closed);
      EXPECT_EQ(form->windowTitle().toStdString(), c.closed ? "QVR Viewer" : "QVR Viewer - garbled.qvr");
      for (int i = 0; i < form->PageControl1->count(); ++i)
        EXPECT_EQ(form->PageControl1->isTabVisible(i), !c.closed) << form->PageControl1->tabText(i).toStdString();
      EXPECT_EQ(form->miSaveFile->isEnabled(), !c.closed);
      EXPECT_EQ(form->miSaveFileAs->isEnabled(), !c.closed);
      EXPECT_EQ(form->miSaveQvlAs->isEnabled(), !c.closed);
      EXPECT_TRUE(form->miOpenFile->isEnabled());
      if (c.closed) {
        EXPECT_STREQ(form->pResultForm->pcGetFilename(), "");
        EXPECT_EQ(form->pImageRayForm->hGetFile(), 0u);
        EXPECT_EQ(iDescriptorsOn(path), 0) << "nothing holds the file";
        EXPECT_FALSE(qv::bFileInUse(path));
        qvtest::vWritePicture(*form, std::string("qvrviewer_garbled_") + c.name + "_closed_" + language);
        vcl::TScriptedAnswers answers;  // nothing to save: no box
        form->miSaveFile->trigger();
        EXPECT_TRUE(answers.vsRequests().empty());
      }
      EXPECT_TRUE(qvtest::fileBytes(path) == bytes);
      // The good file opens as usual after it.
      {
        vcl::TScriptedAnswers answers;
        answers.expectOpenFile(container);
        form->miOpenFile->trigger();
        EXPECT_TRUE(answers.vsRequests().size() == 1u) << "no message";
      }
      EXPECT_NE(form->hGetContainer(), 0u);
      EXPECT_EQ(form->windowTitle(), "QVR Viewer - sample.qvr");
      EXPECT_TRUE(bTabShown(*form, form->pImageRayForm));
      EXPECT_TRUE(form->miSaveFile->isEnabled());
      if (c.closed) qvtest::vWritePicture(*form, std::string("qvrviewer_garbled_") + c.name + "_then_good_" + language);
      vcl::TScriptedAnswers answers;
      EXPECT_TRUE(form->close());
    }
  });
}

TEST_F(Viewer, ACancelClickedDuringTheOpenLeavesNoContainerAndNoMessage) {
  auto form = makeForm(true);
  bool clicked = false, commandsOffMeanwhile = false;
  // The click arrives while the library reports progress (the callback processes events).
  QTimer::singleShot(0, form.get(), [&] {
    clicked = form->btQvrCancelAction->isEnabled();
    commandsOffMeanwhile = !form->miOpenFile->isEnabled() && !form->miSaveFile->isEnabled();
    form->btQvrCancelAction->click();
  });
  vcl::TScriptedAnswers answers;  // no message at all
  form->vOpenFile(container);
  EXPECT_TRUE(clicked);
  EXPECT_TRUE(commandsOffMeanwhile);
  EXPECT_EQ(form->hGetContainer(), 0u);
  EXPECT_EQ(form->windowTitle(), "QVR Viewer");
  EXPECT_FALSE(form->btQvrCancelAction->isEnabled());
  EXPECT_TRUE(form->miOpenFile->isEnabled());
  // The next open is not cancelled by the earlier click.
  form->vOpenFile(container);
  EXPECT_NE(form->hGetContainer(), 0u);
}

TEST_F(Viewer, SaveWritesTheGeometryAndTheConfigurationsTracersIntoTheFile) {
  auto form = makeForm(true);
  form->vOpenFile(container);
  ASSERT_NE(form->hGetContainer(), 0u);
  {
    TOpenContainer before(container);
    ASSERT_EQ(before.result, 0u);
    EXPECT_EQ(sHeaderString(before, "RayTracer/RayTracer0", "Library"), "<missing>");
  }
  // The sample records no geometry; the user chooses the configuration's tracer.
  form->PageControl1->setCurrentWidget(form->pGeometryForm);
  QComboBox* tracers = form->pGeometryForm->pGetEditor()->coRayTracer;
  tracers->setFocus();
  QTest::keyClick(tracers, Qt::Key_Down);
  EXPECT_EQ(tracers->currentIndex(), 0);
  vcl::TScriptedAnswers answers;
  form->miSaveFile->trigger();
  EXPECT_EQ(form->windowTitle(), "QVR Viewer - sample.qvr");
  EXPECT_TRUE(bTabShown(*form, form->pGeometryForm));
  EXPECT_STREQ(form->pResultForm->pcGetFilename(), container.c_str());
  TOpenContainer after(container);
  ASSERT_EQ(after.result, 0u);
  EXPECT_EQ(sHeaderString(after, "RayTracer/RayTracer0", "Library"), DUMMY_TRACER);
  EXPECT_EQ(sHeaderString(after, "RayTracer", "Number"), "1");
  EXPECT_NE(sHeaderString(after, "Geometry/GeometryParam/RayTracer", "Id"), "<missing>");
}

// After "Speichern unter ..." the viewer goes on as the new file: the caption and the result
// page's "Datei" field name it, the next "Speichern" writes it (the first file stays as it
// was), and the edits saved with it count as saved (closing asks nothing).
TEST_F(Viewer, SaveAsGoesOnAsTheNewFile) {
  qvsample::addSampleItems(container);
  const std::string original = qvtest::fileBytes(container);
  auto form = makeForm(true);
  form->vOpenFile(container);
  ASSERT_NE(form->hGetContainer(), 0u);
  // An edit on the container page: words typed key by key at the end of the note.
  TQVRDataContainerForm& page = *form->pDataContainerForm;
  const auto typeIntoNote = [&](const char* words) {
    form->PageControl1->setCurrentWidget(&page);
    QTreeWidgetItem* note = nullptr;
    for (QTreeWidgetItemIterator it(page.TreeView1); *it && !note; ++it)
      if ((*it)->text(0).startsWith("Notiz")) note = *it;
    ASSERT_NE(note, nullptr);
    page.TreeView1->setCurrentItem(note);
    auto* text = dynamic_cast<TDataItemTextForm*>(page.pItemForm()->pCurrentView());
    ASSERT_NE(text, nullptr);
    text->Memo1->setFocus();
    text->Memo1->moveCursor(QTextCursor::End);
    QTest::keyClicks(text->Memo1, words);
    EXPECT_TRUE(page.bIsChanged());
  };
  typeIntoNote(" Neu");

  // A target that cannot be written is reported; the window stays on the file it had, with
  // the edit unsaved.
  {
    vcl::TScriptedAnswers answers;
    // The message says what failed on which file and why, with the code.
    answers.expectSaveFile(folder + "missing/folder/x.qvr")
        .expectMessage("Fehler beim Speichern der QVR-Datei '" + folder + "missing/folder/x.qvr'");
    form->miSaveFileAs->trigger();
  }
  EXPECT_NE(form->hGetContainer(), 0u);
  EXPECT_EQ(form->windowTitle(), "QVR Viewer - sample.qvr");
  EXPECT_STREQ(form->pResultForm->pcGetFilename(), container.c_str());
  EXPECT_TRUE(form->miSaveFile->isEnabled());
  EXPECT_FALSE(form->btQvrCancelAction->isEnabled());
  EXPECT_TRUE(qvtest::fileBytes(container) == original);

  const std::string copy = folder + "copy.qvr";
  {
    vcl::TScriptedAnswers answers;
    answers.expectSaveFile(copy);
    form->miSaveFileAs->trigger();
    EXPECT_EQ(answers.rLastFileRequest().sDefaultExt, "qvr");
  }
  EXPECT_EQ(form->windowTitle(), "QVR Viewer - copy.qvr");
  EXPECT_STREQ(form->pResultForm->pcGetFilename(), copy.c_str());
  EXPECT_EQ(form->pResultForm->edFileName->text().toStdString(), copy);
  EXPECT_TRUE(form->miSaveFileAs->isEnabled());
  EXPECT_TRUE(bTabShown(*form, form->pGeometryForm));
  EXPECT_FALSE(page.bIsChanged());
  EXPECT_TRUE(qvtest::fileBytes(container) == original);
  {
    TOpenContainer reopened(copy);
    ASSERT_EQ(reopened.result, 0u);
    TOpenContainer first(container);
    uint32_t images = 0, firstImages = 0;
    EXPECT_EQ(reopened.t.ulGetNumberImages(reopened.h, &images), 0u);
    EXPECT_EQ(first.t.ulGetNumberImages(first.h, &firstImages), 0u);
    EXPECT_GT(images, 0u);
    EXPECT_EQ(images, firstImages);
    // The geometry was not touched: none is written into a file that records none.
    EXPECT_EQ(sHeaderString(reopened, "RayTracer/RayTracer0", "Library"), "<missing>");
  }
  // The next save goes to the new file.
  const std::string copyBefore = qvtest::fileBytes(copy);
  typeIntoNote(" und mehr");
  {
    vcl::TScriptedAnswers answers;  // no question, no dialog
    form->miSaveFile->trigger();
  }
  EXPECT_TRUE(qvtest::fileBytes(container) == original);
  EXPECT_FALSE(qvtest::fileBytes(copy) == copyBefore);
  EXPECT_FALSE(page.bIsChanged());

  vcl::TScriptedAnswers answers;  // closing asks nothing: everything is saved
  EXPECT_TRUE(form->close());
}

// A LID file with two spectra and their integral, as the measuring program writes it.
std::string spectralLid() {
  std::string wavelengths, s0, s1, integral;
  for (int nm = 380; nm <= 780; nm += 10) {
    const auto peak = [nm](double centre) { return std::to_string(0.05 + std::exp(-std::pow((nm - centre) / 60.0, 2))); };
    const std::string gap = nm > 380 ? " " : "";
    wavelengths += gap + std::to_string(nm);
    s0 += gap + peak(450);
    s1 += gap + peak(600);
    integral += gap + peak(550);
  }
  return "[Lvk]\r\nTitle=lamp\r\n[Spectral]\r\nSpectraNumber=2\r\nSamplesNumber=41\r\nWavelength=" + wavelengths +
         "\r\n[Spectral/Spectrum0]\r\nSpectrum=" + s0 + "\r\n[Spectral/Spectrum1]\r\nSpectrum=" + s1 +
         "\r\n[Spectral/SpectrumIntegral]\r\nSpectrum=" + integral + "\r\n";
}

// An element of the container's root as a file holds it: its bytes and the view settings
// stored with it.
struct TStoredItem {
  std::string bytes, settings;
};
TStoredItem storedItem(const std::string& path, const std::string& name) {
  TOpenContainer c(path);
  EXPECT_EQ(c.result, 0u);
  uint32_t n = 0;
  c.t.ulCtrGetNumberItems(c.h, 0, &n);
  for (uint32_t i = 0; i < n; ++i) {
    uint32_t id = 0;
    char itemName[256] = {};
    c.t.ulCtrGetItemByIndex(c.h, 0, i, &id, itemName, 255, nullptr, 0);
    if (name != itemName) continue;
    TStoredItem item;
    const void* data = nullptr;
    uint32_t size = 0;
    c.t.ulCtrGetItem(c.h, id, nullptr, 0, nullptr, 0, &data, &size);
    item.bytes.assign(static_cast<const char*>(data), size);
    const char* text = nullptr;
    c.t.ulCtrGetDescription(c.h, id, &text, &size);
    QVINIHANDLE ini = nullptr;
    ulIniFile_CreateHandle(2, 0, &ini);
    ulIniFile_ReadFileFromStringA(ini, std::string(text, size).c_str());
    uint32_t length = 0;
    if (ulIniFile_ReadBinaryDataA(ini, "IniData", "Data", nullptr, 0, &length) == 0 && length) {
      item.settings.assign(length, '\0');
      ulIniFile_ReadBinaryDataA(ini, "IniData", "Data", item.settings.data(), length, nullptr);
    }
    ulIniFile_DeleteHandle(&ini);
    return item;
  }
  ADD_FAILURE() << name << " is not in " << path;
  return {};
}

// Choosing the diagram's observer for a spectrum item stores that setting with the item; the
// measured bytes stay as they are (their colour values used to be worked out anew). A save
// with the item still selected takes the setting too (it used to be dropped, and the diagram
// went back to 2°); so does a save after moving on to another item.
TEST_F(Viewer, AnObserverChosenForASpectrumIsSavedAsItsSettingAndItsBytesStay) {
  qvr::TItemViewsGuard itemViews;
  const std::string lid = spectralLid();
  {
    TOpenContainer c(container);
    ASSERT_EQ(c.result, 0u);
    uint32_t id = 0;
    const std::string description = "[DataItemFileType]\nType=3\n";
    ASSERT_EQ(c.t.ulCtrNewItem(c.h, 0, &id), 0u);
    ASSERT_EQ(c.t.ulCtrSetItem(c.h, id, "spek", ".qvl", lid.data(), uint32_t(lid.size())), 0u);
    ASSERT_EQ(c.t.ulCtrSetDescription(c.h, id, description.c_str(), uint32_t(description.size() + 1)), 0u);
    ASSERT_EQ(c.t.ulSaveFile(c.h, nullptr, 1), 0u);
  }
  ASSERT_EQ(storedItem(container, "spek").bytes, lid);
  qvsample::addSampleItems(container);
  auto form = makeForm(true);
  form->vOpenFile(container);
  ASSERT_NE(form->hGetContainer(), 0u);
  TQVRDataContainerForm& page = *form->pDataContainerForm;
  form->PageControl1->setCurrentWidget(&page);
  const auto select = [&](const char* caption) {
    for (QTreeWidgetItemIterator it(page.TreeView1); *it; ++it)
      if ((*it)->text(0).startsWith(caption)) return page.TreeView1->setCurrentItem(*it);
    ADD_FAILURE() << caption;
  };
  const auto diagram = [&]() -> TQVCIEChromDiagAx* {
    auto* view = dynamic_cast<TDataItemSpectrumForm*>(page.pItemForm()->pCurrentView());
    if (!view || !view->pGetSpectralForm()) return nullptr;
    return view->pGetSpectralForm()->QVCIEChromDiagAx1;
  };
  select("spek (.qvl)");
  ASSERT_NE(diagram(), nullptr);
  EXPECT_EQ(diagram()->get_Observer(), 1);
  diagram()->set_Observer(2);  // "Beobachter 10°"
  {
    vcl::TScriptedAnswers answers;
    form->miSaveFile->trigger();
  }
  EXPECT_EQ(page.TreeView1->currentItem()->text(0).toStdString(), "spek (.qvl)");
  ASSERT_NE(diagram(), nullptr);
  EXPECT_EQ(diagram()->get_Observer(), 2);
  TStoredItem saved = storedItem(container, "spek");
  EXPECT_TRUE(saved.bytes == lid);
  EXPECT_NE(saved.settings.find("Observer=2"), std::string::npos) << saved.settings;

  diagram()->set_Observer(1);
  select("Beispieldaten");
  {
    vcl::TScriptedAnswers answers;
    form->miSaveFile->trigger();
  }
  saved = storedItem(container, "spek");
  EXPECT_TRUE(saved.bytes == lid);
  EXPECT_NE(saved.settings.find("Observer=1"), std::string::npos) << saved.settings;
  vcl::TScriptedAnswers answers;  // everything is saved: closing asks nothing
  EXPECT_TRUE(form->close());
}

// A change of the target geometry is an unsaved edit like those of the container page:
// opening another file or closing asks; Cancel keeps the file and the change, No drops the
// change, Yes saves it into the file.
TEST_F(Viewer, TargetGeometryChangesAreAskedForBeforeTheyAreDropped) {
  if (!std::filesystem::exists(SPHERE_TRACER)) GTEST_SKIP() << "the sphere ray tracer is not built";
  {
    QVMemIniFile ini(config);
    ini.vWriteInteger("RayTracer", "Number", 2);
    ini.vWriteString("RayTracer/RayTracer1", "Library", SPHERE_TRACER);
    ini.vOverwriteFile(config);
  }
  const std::string other = folder + "other.qvr";
  std::filesystem::copy_file(container, other);
  // As a user: the other geometry is chosen in the box.
  const auto chooseSphere = [](TQVRViewerForm& form) {
    form.PageControl1->setCurrentWidget(form.pGeometryForm);
    TGeometryParamForm* editor = form.pGeometryForm->pGetEditor();
    EXPECT_EQ(editor->coRayTracer->count(), 2);
    // The sample records no geometry: none is chosen, the first key goes to the first tracer.
    EXPECT_EQ(editor->coRayTracer->currentIndex(), -1);
    editor->coRayTracer->setFocus();
    QTest::keyClick(editor->coRayTracer, Qt::Key_Down);
    QTest::keyClick(editor->coRayTracer, Qt::Key_Down);
    EXPECT_EQ(editor->coRayTracer->currentIndex(), 1);
    return editor->rGetGeometryParam().pGetSelectedRayTracer()->rsGetIdName();
  };
  const auto savedId = [](const std::string& path) {
    TOpenContainer c(path);
    EXPECT_EQ(c.result, 0u);
    return sHeaderString(c, "Geometry/GeometryParam/RayTracer", "Id");
  };
  const std::string before = savedId(container);

  auto form = makeForm(true);
  form->vOpenFile(container);
  const std::string sphere = chooseSphere(*form);
  EXPECT_NE(sphere, before);
  EXPECT_TRUE(form->pGeometryForm->bIsChanged());
  {
    vcl::TScriptedAnswers answers;
    answers.expectOpenFile(other).expectMessage("wurde geändert", vcl::IDCANCEL);
    form->miOpenFile->trigger();
  }
  EXPECT_EQ(form->windowTitle(), "QVR Viewer - sample.qvr");
  EXPECT_EQ(form->pGeometryForm->pGetEditor()->coRayTracer->currentIndex(), 1);
  {
    vcl::TScriptedAnswers answers;
    answers.expectOpenFile(other).expectMessage("wurde geändert", vcl::IDNO);
    form->miOpenFile->trigger();
  }
  EXPECT_EQ(form->windowTitle(), "QVR Viewer - other.qvr");
  EXPECT_FALSE(form->pGeometryForm->bIsChanged());
  EXPECT_EQ(savedId(container), before);

  chooseSphere(*form);
  {
    vcl::TScriptedAnswers answers;
    answers.expectMessage("wurde geändert", vcl::IDCANCEL);
    EXPECT_FALSE(form->close());
  }
  {
    vcl::TScriptedAnswers answers;
    answers.expectMessage("wurde geändert", vcl::IDYES);
    EXPECT_TRUE(form->close());
  }
  EXPECT_EQ(savedId(other), sphere);
}

// An offset typed on the basic-data page and not left when the window is closed (its close box
// and Alt+F4 move no focus) is a change of the container: the question is asked and Yes saves
// it into the file. An offset the field refuses keeps the window open, unasked.
TEST_F(Viewer, ClosingAsksAboutTheOffsetTypedAndSavesIt) {
  // The header's line as the file holds it.
  const auto holds = [](const std::string& path, const std::string& line) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {}).find(line) != std::string::npos;
  };
  ASSERT_TRUE(holds(container, "OffsetPhi=0\r\n"));
  auto form = makeForm(true);
  form->vOpenFile(container);
  form->show();
  form->PageControl1->setCurrentWidget(form->pAdminForm);
  TDoubleEdit* phi = form->pAdminForm->deOffsetPhi;
  {
    vcl::TScriptedAnswers answers;  // nothing is asked
    qvtest::vTypeKeys(*phi, "1.2.3", 0);
    form->windowHandle()->close();
    EXPECT_TRUE(form->isVisible()) << "closed on a value the user had not seen";
    EXPECT_NE(phi->sNote(), "");
  }
  {
    vcl::TScriptedAnswers answers;
    qvtest::vTypeKeys(*phi, "2,5", 0);
    answers.expectMessage("wurde geändert", vcl::IDYES);
    form->windowHandle()->close();
    EXPECT_FALSE(form->isVisible());
  }
  EXPECT_TRUE(holds(container, "OffsetPhi=2.5\r\n"));
  EXPECT_FALSE(holds(container, "OffsetPhi=0\r\n"));
}

// What the basic-data page shows is what "Speichern" keeps: the camera radius and the offsets
// typed key by key, saved and opened again, are on the page and in the header, and every other
// key of the header is as it was (a camera radius typed without "Berechnen" stayed on the page
// after the save while the file kept 0.5, and opened again the page showed 0.5). Each further
// change of the distortion data saved keeps the file at its size (every save added the new
// pictures and left the old ones unreferenced), and the container opens with its items.
TEST_F(Viewer, TheBasicDataPageSavesWhatItShows) {
  qvsample::addSampleItems(container);
  const auto header = [](const std::string& path) {
    Gyra::TImageRayFileRead rd;
    rd.vOpen(path.c_str(), false, false);
    return QVMemIniFile(rd.rGetHeader());
  };
  const QVMemIniFile before = header(container);
  const std::string lens = "ObjektivWechsel/" + before.sReadString("ObjektivWechsel", "Current", "");
  const qvrayfile::TElementData items = qvrayfile::elementDataOf(container);
  const uintmax_t size = std::filesystem::file_size(container);
  ASSERT_EQ(items.items, 5u);  // a folder of four

  auto form = makeForm(true);
  form->vOpenFile(container);
  form->show();
  form->PageControl1->setCurrentWidget(form->pAdminForm);
  const auto page = [&]() -> TQVRAdminForm& { return *form->pAdminForm; };
  const struct {
    TDoubleEdit* TQVRAdminForm::*field;
    const char* typed;
    double value;
    const char* key;
  } typed[] = {{&TQVRAdminForm::deCameraRadius, "0,625", 0.625, "KameraRadius"},
               {&TQVRAdminForm::deOffsetPhi, "0,5", 0.5, "OffsetPhi"},
               {&TQVRAdminForm::deOffsetTheta, "-0,25", -0.25, "OffsetTheta"}};
  for (const auto& t : typed) qvtest::vTypeKeys(*(page().*t.field), t.typed);
  // Every field the page shows from the container.
  const auto shown = [&] {
    TQVRAdminForm& p = page();
    return std::vector<double>{p.deCameraRadius->Value(), p.deOffsetPhi->Value(),   p.deOffsetTheta->Value(),
                               p.deCenterX->Value(),      p.deCenterY->Value(),     p.deDeltaTheta->Value(),
                               p.deDeltaPhi->Value(),     p.deIlluminanceSphereRadius->Value()};
  };
  {
    vcl::TScriptedAnswers answers;  // nothing asked
    form->miSaveFile->trigger();
  }
  const std::vector<double> saved = shown();
  for (const auto& t : typed) EXPECT_EQ((page().*t.field)->Value(), t.value) << t.key;

  const QVMemIniFile after = header(container);
  for (const auto& t : typed) EXPECT_EQ(after.dReadFloat(lens, t.key, 99), t.value) << t.key;
  std::vector<std::string> sections, afterSections;
  before.vReadSections(sections);
  after.vReadSections(afterSections);
  EXPECT_EQ(afterSections, sections);
  for (const std::string& section : sections) {
    std::vector<std::string> keys, afterKeys;
    before.vReadSection(section, keys);
    after.vReadSection(section, afterKeys);
    EXPECT_EQ(afterKeys, keys) << section;
    // Where the pictures and the items lie is the container's own business.
    if (section == "CalibrationData" || section == "DataContainer") continue;
    for (const std::string& key : keys) {
      if (section == lens && (key == "KameraRadius" || key == "OffsetPhi" || key == "OffsetTheta")) continue;
      EXPECT_EQ(after.sReadString(section, key, "?"), before.sReadString(section, key, "?")) << section << "/" << key;
    }
  }

  // Opened again, in this window and in a new one: the page shows what it showed.
  form->vOpenFile(container);
  EXPECT_EQ(shown(), saved);
  {
    auto other = makeForm(true);
    other->vOpenFile(container);
    TQVRAdminForm& p = *other->pAdminForm;
    EXPECT_EQ((std::vector<double>{p.deCameraRadius->Value(), p.deOffsetPhi->Value(), p.deOffsetTheta->Value(),
                                   p.deCenterX->Value(), p.deCenterY->Value(), p.deDeltaTheta->Value(),
                                   p.deDeltaPhi->Value(), p.deIlluminanceSphereRadius->Value()}),
              saved);
  }

  // The distortion data turned and saved, again and again.
  std::vector<uintmax_t> sizes;
  for (int save = 0; save < 3; ++save) {
    SCOPED_TRACE(save);
    qvtest::vTypeKeys(*page().deDistortionDataRotAngle, "0,5");
    vcl::TScriptedAnswers answers;
    answers.expectMessage("Berechnung abgeschlossen.");
    page().btRotateDistortionData->click();
    form->miSaveFile->trigger();
    sizes.push_back(std::filesystem::file_size(container));
    EXPECT_EQ(page().deCameraRadius->Value(), 0.625);
  }
  for (uintmax_t s : sizes) EXPECT_EQ(s, sizes[0]);
  EXPECT_LT(sizes[0], size + 200);  // the header's few new digits, no second pair of pictures
  form.reset();
  TOpenContainer reopened(container);
  ASSERT_EQ(reopened.result, 0u);
  EXPECT_EQ(qvrayfile::elementDataOf(container).bytes, items.bytes);
  float radius = 0;
  ASSERT_EQ(reopened.t.ulGetCameraRadius(reopened.h, &radius), 0u);
  EXPECT_EQ(radius, 0.625f);
  EXPECT_EQ(header(container).rGetSections().size(), before.rGetSections().size());
}

TEST_F(Viewer, TheGeometryPageReadsTheOpenContainer) {
  auto form = makeForm(true);
  form->vOpenFile(container);
  ASSERT_NE(form->pGeometryForm, nullptr);
  ASSERT_NE(form->pGeometryForm->pGetEditor(), nullptr);
  // The sample's lens has a camera radius of 0.5 m.
  EXPECT_DOUBLE_EQ(form->pGeometryForm->pGetEditor()->rGetGeometryParam().dGetCameraRadius(), 0.5);
}

TEST_F(Viewer, TheRayGeneratorMenuOpensItsWindowWhichNeedsItsOwnConfiguration) {
  auto form = makeForm(true);
  form->vOpenFile(container);
  // Beside the test program there is no "RayGenerator.ini": only the generator's window
  // gives up, with its message; the viewer keeps its container and its configuration.
  const std::string before = getGyraGlobalConfig().srGetCommonIniFileName();
  vcl::TScriptedAnswers answers;
  answers.expectMessage("RayGenerator.ini' existiert nicht!");
  form->miOpenRayGenerator->trigger();
  EXPECT_EQ(answers.uPending(), 0u);
  EXPECT_NE(form->hGetContainer(), 0u);
  EXPECT_EQ(getGyraGlobalConfig().srGetCommonIniFileName(), before);
}

// The ray generator window, opened from the menu, shows a container whose target geometry
// was chosen and saved in the viewer: its geometry page takes the ray tracers the container
// records (the window's own configuration names none of them), so the geometry is shown, not
// refused as an unknown tracer. The window reads its own configuration while open, though the
// program runs on $QV_CONFIG_FILE; a container that records no tracer shows an empty choice.
TEST_F(Viewer, TheRayGeneratorWindowShowsAContainersTargetGeometry) {
  if (!std::filesystem::exists(CUBE_TRACER)) GTEST_SKIP() << "the cuboid ray tracer is not built";
  // The viewer's configuration offers the pass-through and the cuboid tracer.
  QVMemIniFile ini;
  ini.vReadFromIniFile(config);
  ini.vWriteInteger("RayTracer", "Number", 2);
  ini.vWriteString("RayTracer/RayTracer1", "Library", CUBE_TRACER);
  ini.vOverwriteFile(config);
  const std::string plain = folder + "plain.qvr";
  std::filesystem::copy_file(container, plain);
  {
    // The user chooses the cuboid on the geometry page and saves.
    auto viewer = makeForm(true);
    viewer->vOpenFile(container);
    QComboBox* tracers = viewer->pGeometryForm->pGetEditor()->coRayTracer;
    ASSERT_EQ(tracers->count(), 2);
    tracers->setCurrentIndex(1);
    vcl::TScriptedAnswers answers;
    viewer->miSaveFile->trigger();
  }
  TOpenContainer saved(container);
  ASSERT_EQ(saved.result, 0u);
  EXPECT_EQ(sHeaderString(saved, "Geometry/GeometryParam/RayTracer", "Id"), "QVCuboid");
  EXPECT_EQ(sHeaderString(saved, "RayTracer/RayTracer1", "Library"), CUBE_TRACER);

  const std::string generatorConfig = folder + "RayGenerator.ini";
  std::ofstream(generatorConfig, std::ios::binary)
      << "[GyraResultForm]\r\nTemplate=Template.ini\r\n[Test]\r\nWhere=generator\r\n";
  qvtest::vInEachLanguageAndFont([&](const std::string& language) {
    auto viewer = makeForm(true);
    viewer->sRayGeneratorConfigFile = generatorConfig;
    vcl::TScriptedAnswers answers;  // no error is expected on the way
    bool seen = false;
    answers.expectModal<TQVRayGeneratorForm>([&](TQVRayGeneratorForm& window) {
      seen = true;
      EXPECT_EQ(getGyraGlobalConfig().CommonReadString("Test", "Where", ""), "generator");
      auto* page = static_cast<TQVRGeometrieParamForm*>(window.pGeometryForm);
      for (const std::string& file : {container, plain, container}) {
        SCOPED_TRACE(file);
        answers.expectOpenFile(file);
        window.miOpenFile->trigger();
        ASSERT_NE(window.hGetFile(), 0u);
        ASSERT_TRUE(vcl::bIsDockedVisible(*page));
        const TGeometryParam& g = page->pGetEditor()->rGetGeometryParam();
        QComboBox* tracers = page->pGetEditor()->coRayTracer;
        if (file == plain) {
          EXPECT_EQ(tracers->count(), 0) << "the plain sample records no tracer";
          continue;
        }
        ASSERT_EQ(tracers->count(), 2);
        EXPECT_EQ(g.iGetSelectedRayTracer(), 1);
        EXPECT_EQ(tracers->currentIndex(), 1);
        EXPECT_DOUBLE_EQ(g.dGetCameraRadius(), 0.5);
      }
      window.PageControl1->setCurrentWidget(page);
      qvtest::vCheckForm(window, "qvraygenerator_geometry_" + language);
      window.reject();
    });
    viewer->miOpenRayGenerator->trigger();
    EXPECT_TRUE(seen);
    EXPECT_EQ(answers.uPending(), 0u);
    EXPECT_EQ(getGyraGlobalConfig().srGetCommonIniFileName(), config);
  });
}

}  // namespace
}  // namespace viewertest
