#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <filesystem>

#include "AccessLevel.h"
#include "MainFixture.h"
#include "QVMemIniFile.h"
#include "TFromQVRtoQVLForm.h"
#include "TGyraResultForm.h"
#include "TLanguage.h"
#include "TLvkConverterForm.h"
#include "TQVLSmoothForm.h"
#include "TRudariridMainform.h"
#include "TScriptedAnswers.h"
#include "TestEnvironment.h"

namespace fs = std::filesystem;

namespace {

class LidCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    vcl::vEnsureTestApplication();
    TLanguage::setDeutsch();
  }
  void TearDown() override { raysmith::vSetAccessLevel(0); }
  // The main window with the demo's sample open (through the recent files).
  std::unique_ptr<TRudariridMainform> openSample(const std::string& extraConfig = "") {
    demo = raysmithtest::makeDemo(extraConfig);
    auto f = std::make_unique<TRudariridMainform>(nullptr);
    f->vParseCommandLine({"-g"});
    f->vTranslate();
    vcl::TScriptedAnswers answers;
    answers.expectModal<TGyraResultForm>([](TGyraResultForm& r) { r.btOk->click(); });
    f->Datei1Click();
    f->miMRUClick();
    f->vMRUItems[0]->trigger();
    return f;
  }
  raysmithtest::TDemo demo;
};

TEST_F(LidCommands, ALidConversionOpensItsFileInAResultWindow) {
  auto f = openSample();
  ASSERT_TRUE(f->bIsQVRLoaded());
  f->Konvertieren1Click();
  ASSERT_TRUE(f->Lvk1->isEnabled());
  const std::string dest = demo.folder + "lid.qvl";
  std::string shown;
  {
    vcl::TScriptedAnswers answers;
    answers
        .expectModal<TFromQVRtoQVLForm>([](TFromQVRtoQVLForm& d) {
          d.btStart->click();
          d.btClose->click();
        })
        .expectSaveFile(dest)
        .expectModal<TGyraResultForm>([&](TGyraResultForm& r) {
          shown = r.pcGetFilename();
          EXPECT_EQ(r.iGetButtons(), 51);
          EXPECT_EQ(r.iGetFileKind(), 1);
          r.btOk->click();
        });
    f->Lvk1->trigger();
  }
  EXPECT_EQ(shown, dest);
  QVMemIniFile out;
  out.vReadFromIniFile(dest);
  EXPECT_TRUE(out.bSectionExists("Konvertierung"));
  // The main window still holds the container.
  EXPECT_EQ(std::string(f->pGetResultForm()->pcGetFilename()), demo.container);
}

TEST_F(LidCommands, SmoothingWorksOnTheOpenFilesHeader) {
  auto f = openSample();
  f->miToolsClick();
  ASSERT_TRUE(f->miQVLLidSmooth->isEnabled());
  const std::string dest = demo.folder + "smooth.qvl";
  {
    vcl::TScriptedAnswers answers;
    answers
        .expectModal<TQVLSmoothForm>([&](TQVLSmoothForm& d) {
          EXPECT_EQ(d.edQuellDatei->text().toStdString(), demo.container);
          d.btStart->click();
          d.btClose->click();
        })
        .expectSaveFile(dest);
    f->miQVLLidSmooth->trigger();
  }
  QVMemIniFile out;
  out.vReadFromIniFile(dest);
  EXPECT_TRUE(out.bSectionExists("Lvk/Data"));
  EXPECT_TRUE(out.bSectionExists("Fahrweg"));  // every other section of the header stays
}

#ifdef FILTER_GOOD
TEST_F(LidCommands, LidExportOpensWithTheConfiguredFilters) {
  auto f = openSample(std::string("[LvkFilter]\r\nNumber=1\r\n[LvkFilter/Filter0]\r\nLibrary=") + FILTER_GOOD +
                      "\r\n");
  f->vUpdateMenuState();
  ASSERT_TRUE(f->miLvkConverter->isEnabled());
  vcl::TScriptedAnswers answers;
  answers.expectModal<TLvkConverterForm>([](TLvkConverterForm& d) {
    EXPECT_EQ(d.coFilter->count(), 1);
    d.btCancel->click();
  });
  f->miLvkConverter->trigger();
}
#endif

}  // namespace
