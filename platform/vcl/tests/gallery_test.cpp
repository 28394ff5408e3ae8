// Pictures of what the form layer shows, for people to look at: the question box the
// program shows, in both languages.
#include <gtest/gtest.h>

#include <QImage>
#include <QMessageBox>
#include <QPushButton>
#include <memory>

#include "TLanguage.h"
#include "TScriptedAnswers.h"
#include "VclAnswers.h"

namespace {

TEST(Gallery, QuestionBoxOfTheQtAnswers) {
  vcl::vEnsureTestApplication();
  for (bool english : {false, true}) {
    english ? TLanguage::setEnglisch() : TLanguage::setDeutsch();
    std::unique_ptr<QMessageBox> box(vcl::pMakeMessageBox(
        {TLanguage::TLanguageString("Sollen die Änderungen gespeichert werden?", "Save the changes?"),
         TLanguage::TLanguageString("Frage", "Question"), 0x123 | vcl::MB_ICONQUESTION, nullptr}));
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

}  // namespace
