// Pictures of what the form layer shows, for people to look at: the question box the
// program shows, in both languages.
#include <gtest/gtest.h>

#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <QLabel>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QPushButton>
#include <memory>

#include "TLanguage.h"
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
