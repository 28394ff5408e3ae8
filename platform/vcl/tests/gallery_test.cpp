// Pictures of what the form layer shows, for people to look at: the question box the
// program shows, in both languages.
#include <gtest/gtest.h>

#include <QDialogButtonBox>
#include <QFile>
#include <QDateTime>
#include <QFileDialog>
#include <QLocale>
#include <QTest>
#include <QTreeView>
#include <filesystem>
#include <QImage>
#include <QLabel>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <memory>

#include "FormCheck.h"
#include "TLanguage.h"
#include "TestEnvironment.h"
#include "TScriptedAnswers.h"
#include "VclAnswers.h"
#include "VclApplication.h"
#include "VclErrorBox.h"

namespace {

TEST(Gallery, QuestionBoxOfTheQtAnswers) {
  vcl::vEnsureTestApplication();
  for (bool english : {false, true}) {
    english ? TLanguage::setEnglisch() : TLanguage::setDeutsch();
    std::unique_ptr<QMessageBox> box(vcl::pMakeMessageBox(
        {TLanguage::TLanguageString("Sollen die Änderungen gespeichert werden?", "Save the changes?"),
         TLanguage::TLanguageString("Frage", "Question"), 0x123 | vcl::MB_ICONQUESTION, nullptr, {}}));
    box->adjustSize();
    const QImage image = box->grab().toImage();
    ASSERT_FALSE(image.isNull());
    EXPECT_GT(image.width(), 100);
    EXPECT_GT(image.height(), 40);
    // Something is drawn besides the background: text and buttons.
    const QRgb background = image.pixel(1, 1);
    int other = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) other += image.pixel(x, y) != background;
    EXPECT_GT(other, 200);
    ASSERT_EQ(box->buttons().size(), 3);
    EXPECT_EQ(box->defaultButton()->text(), english ? "No" : "Nein");
    const std::string file = vcl::sScreenshotFile(english ? "vcl_question_en.png" : "vcl_question_de.png");
    EXPECT_TRUE(image.save(QString::fromStdString(file)));
  }
  TLanguage::setDeutsch();
}

// A question naming a file in a folder whose name is wider than any box (247 characters): the
// box shows the name's beginning and end with "…" between them, every word within the box and
// the box on the screen, and the whole text behind "Details...", after any details of its own.
// (The name was cut where the box ended, without a sign, and the whole path was nowhere.)
TEST(Gallery, AWordWiderThanTheBoxShowsItsEndsAndTheWholeTextInTheDetails) {
  vcl::vEnsureTestApplication();
  std::string folder;
  for (int i = 0; folder.size() < 247; ++i) folder += "Messreihe" + std::to_string(i % 10);
  folder.resize(247);
  const std::string path = "/home/nutzer/" + folder + "/lamp1.qvl";
  struct Case {
    const char* name;
    std::string text, details;
  } cases[] = {
      {"question", "Die Datei '" + path + "' ist bereits vorhanden.\nMöchten Sie sie ersetzen?", ""},
      {"error", "Fehler beim Schreiben der Datei\n" + path + "\nFehlercode: 0x03500000", "Trace: a.cpp(1)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<QMessageBox> box(vcl::pMakeMessageBox(
        {c.text, "Warnung", vcl::MB_OKCANCEL | vcl::MB_ICONWARNING, nullptr, c.details}));
    qvtest::vCheckForm(*box, std::string("vcl_long_word_") + c.name);
    box->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(box.get()));
    const auto* label = box->findChild<QLabel*>("qt_msgbox_label");
    ASSERT_NE(label, nullptr);
    const QString shown = label->text();
    EXPECT_TRUE(shown.contains(QString::fromUtf8("…"))) << shown.toStdString();
    EXPECT_TRUE(shown.contains("/home/nutzer/Messreihe0")) << shown.toStdString();
    EXPECT_TRUE(shown.contains("/lamp1.qvl")) << shown.toStdString();
    for (const QString& word : shown.split(QRegularExpression("[ \n]"), Qt::SkipEmptyParts))
      EXPECT_LE(label->fontMetrics().horizontalAdvance(word), label->contentsRect().width()) << word.toStdString();
    const QRect g = box->frameGeometry(), a = box->screen()->availableGeometry();
    EXPECT_TRUE(a.contains(g)) << g.x() << "," << g.y() << " " << g.width() << "x" << g.height() << " on " << a.width() << "x" << a.height();
    // The whole text first, then the box's own details.
    const std::string details = box->detailedText().toStdString();
    EXPECT_EQ(details.find(c.text), 0u) << details;
    if (!c.details.empty()) {
      EXPECT_NE(details.find(c.details), std::string::npos) << details;
    }
  }
  // A text whose words fit keeps its words and its details.
  std::unique_ptr<QMessageBox> plain(vcl::pMakeMessageBox({"Die Datei '/m/a.qvl' ist bereits vorhanden.", "Warnung",
                                                           vcl::MB_OKCANCEL, nullptr, {}}));
  EXPECT_EQ(plain->text().toStdString(), "Die Datei '/m/a.qvl' ist bereits vorhanden.");
  EXPECT_TRUE(plain->detailedText().isEmpty());
}

// Qt's own dialogs and buttons speak the language the program chose: on a German screen Qt's
// German texts are loaded (they used to stay English: "Look in", "File name", "Cancel"), and
// on an English one they go again.
TEST(Gallery, QtsOwnDialogsSpeakTheChosenLanguage) {
  vcl::vEnsureTestApplication();
  const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
  if (!QFile::exists(folder + "/qtbase_de.qm"))
    GTEST_SKIP() << "Qt's translations are not installed in " << folder.toStdString();
  struct Case {
    bool english;
    const char *cancel, *save, *lookIn, *fileName;
  } cases[] = {{false, "Abbrechen", "Speichern", "Suchen in:", "Dateiname:"},
               {true, "Cancel", "Save", "Look in:", "File name:"}};
  auto plain = [](QString s) { return s.remove('&').toStdString(); };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.english ? "English" : "German");
    c.english ? TLanguage::setEnglisch() : TLanguage::setDeutsch();
    EXPECT_EQ(vcl::bToolkitLanguageLoaded(), !c.english);
    QDialogButtonBox buttons(QDialogButtonBox::Save | QDialogButtonBox::Cancel);
    EXPECT_EQ(plain(buttons.button(QDialogButtonBox::Cancel)->text()), c.cancel);
    EXPECT_EQ(plain(buttons.button(QDialogButtonBox::Save)->text()), c.save);
    QFileDialog dialog(nullptr, "Raysmith");
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.resize(640, 400);
    const auto* lookIn = dialog.findChild<QLabel*>("lookInLabel");
    const auto* fileName = dialog.findChild<QLabel*>("fileNameLabel");
    ASSERT_NE(lookIn, nullptr);
    ASSERT_NE(fileName, nullptr);
    EXPECT_EQ(plain(lookIn->text()), c.lookIn);
    EXPECT_EQ(plain(fileName->text()), c.fileName);
    const QImage image = dialog.grab().toImage();
    EXPECT_TRUE(image.save(QString::fromStdString(
        vcl::sScreenshotFile(c.english ? "vcl_qt_filedialog_en.png" : "vcl_qt_filedialog_de.png"))));
  }
  TLanguage::setDeutsch();
}

// Qt's file dialog writes the dates and sizes of its file list as the program's language
// does, also where the system speaks another one (the tests' system locale is C): German
// "05.03.24 13:07" and "1,50 KiB" under -g (they used to follow the system: English dates on a
// German screen).
TEST(Gallery, QtsFileDialogWritesDatesAndSizesInTheChosenLanguage) {
  vcl::vEnsureTestApplication();
  vcl::vInstallToolkitLanguage();
  const std::filesystem::path folder = qvtest::testDir() / "files";
  std::filesystem::create_directories(folder);
  const QString file = QString::fromStdString((folder / "messung.qvr").string());
  {
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(1536, 'x'));
  }
  const QDateTime when(QDate(2024, 3, 5), QTime(13, 7));
  {
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.setFileTime(when, QFileDevice::FileModificationTime));
  }
  for (bool english : {false, true}) {
    SCOPED_TRACE(english ? "English" : "German");
    english ? TLanguage::setEnglisch() : TLanguage::setDeutsch();
    EXPECT_EQ(QLocale().language(), english ? QLocale::English : QLocale::German);
    EXPECT_EQ(QLocale().monthName(3).toStdString(), english ? "March" : "März");
    QFileDialog dialog(nullptr, "Raysmith", QString::fromStdString(folder.string()));
    vcl::vInScreenLanguage(dialog);
    dialog.setViewMode(QFileDialog::Detail);
    dialog.resize(800, 400);
    auto* view = dialog.findChild<QTreeView*>("treeView");
    ASSERT_NE(view, nullptr);
    int row = -1;
    // Qt lists the folder on a thread of its own.
    (void)QTest::qWaitFor([&] {
      const QAbstractItemModel* m = view->model();
      for (int r = 0; r < m->rowCount(view->rootIndex()); ++r)
        if (m->index(r, 0, view->rootIndex()).data().toString() == "messung.qvr") row = r;
      return row >= 0;
    }, 20000);
    ASSERT_GE(row, 0);
    const QAbstractItemModel* m = view->model();
    const std::string date = m->index(row, 3, view->rootIndex()).data().toString().toStdString();
    const std::string size = m->index(row, 1, view->rootIndex()).data().toString().toStdString();
    const QLocale language(english ? QLocale::English : QLocale::German);
    EXPECT_EQ(date, language.toString(when, QLocale::ShortFormat).toStdString());
    EXPECT_EQ(size, english ? "1.50 KiB" : "1,50 KiB");
    if (!english) {
      EXPECT_EQ(date, "05.03.24 13:07");
    }
    dialog.show();
    QTest::qWait(0);
    EXPECT_TRUE(dialog.grab().toImage().save(QString::fromStdString(
        vcl::sScreenshotFile(english ? "vcl_qt_filedialog_dates_en.png" : "vcl_qt_filedialog_dates_de.png"))));
  }
  TLanguage::setDeutsch();
}

// The error box: what failed on which file, the code, and the trace behind "Details...".
TEST(Gallery, ErrorBoxWithItsDetails) {
  vcl::vEnsureTestApplication();
  for (bool english : {false, true}) {
    english ? TLanguage::setEnglisch() : TLanguage::setDeutsch();
    qv::Error e(0xE33370E1, TLanguage::TLanguageString("Fehler beim Lesen der Datei '/m/lamp1.qvr': der Kopfblock ist unvollständig",
                                                       "Error while reading the file '/m/lamp1.qvr': the header block is incomplete"),
                "TGyraFileHeader", 88);
    e.vAddTrace("TGyraResultForm.cpp", 512, "TGyraResultForm::iReadFile()");
    vcl::TMessageRequest request{qv::sErrorMessageText(e), TLanguage::TLanguageString("Fehler", "Error"),
                                 vcl::MB_OK | vcl::MB_ICONERROR, nullptr, qv::sErrorDetails(e)};
    std::unique_ptr<QMessageBox> box(vcl::pMakeMessageBox(request));
    box->adjustSize();
    QAbstractButton* details = nullptr;
    for (QAbstractButton* b : box->buttons())
      if (box->buttonRole(b) == QMessageBox::ActionRole) details = b;
    ASSERT_NE(details, nullptr);
    EXPECT_EQ(details->text().toStdString(), "Details...");
    EXPECT_EQ(box->detailedText().toStdString(), qv::sErrorDetails(e));
    EXPECT_EQ(box->text().toStdString().find("Trace"), std::string::npos);  // not in the sentence
    const QImage image = box->grab().toImage();
    ASSERT_FALSE(image.isNull());
    const std::string file = vcl::sScreenshotFile(english ? "vcl_error_en.png" : "vcl_error_de.png");
    EXPECT_TRUE(image.save(QString::fromStdString(file)));
  }
  TLanguage::setDeutsch();
}

}  // namespace
