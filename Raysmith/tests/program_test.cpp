// The whole program: entry, main window on the demo configuration, a recent file opened
// and the window closed, as a user would.
#include <gtest/gtest.h>

#include <QAction>
#include <QPushButton>
#include <cctype>

#include "MainFixture.h"
#include "QVMemIniFile.h"
#include "RaysmithMain.h"
#include "TGyraResultForm.h"
#include "TRudariridMainform.h"
#include "TScriptedAnswers.h"

namespace {

TEST(RaysmithProgram, OpensTheSampleFromTheRecentFilesAndWritesTheListBack) {
  raysmithtest::TDemo demo = raysmithtest::makeDemo();
  std::string lowerPath = demo.container;
  for (char& c : lowerPath) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  bool ran = false;
  std::string caption;
  bool conversions = false;
  int height = 0, x = -1, y = -1;
  char arg0[] = "Raysmith", arg1[] = "-g";
  char* argv[] = {arg0, arg1, nullptr};
  const int result = iRaysmithMain(2, argv, [&](TRudariridMainform& f) {
    ran = true;
    height = f.height();
    x = f.x();
    y = f.y();
    {
      vcl::TScriptedAnswers answers;
      answers.expectModal<TGyraResultForm>([](TGyraResultForm& r) { r.btOk->click(); });
      f.Datei1Click();
      f.miMRUClick();
      f.vMRUItems[0]->trigger();
    }
    caption = f.windowTitle().toStdString();
    f.Konvertieren1Click();
    conversions = f.ASAPDIS1->isEnabled() && f.Lvk1->isEnabled() && f.miTM25->isEnabled();
    f.close();
  });
  EXPECT_TRUE(ran);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(height, TRudariridMainform::kHeight);
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, 0);
  EXPECT_EQ(caption, "Konvertierung von Strahlendateien: " + lowerPath);
  EXPECT_TRUE(conversions);
  QVMemIniFile config(demo.config);
  EXPECT_EQ(config.iReadInteger("MRU", "Number", 0), 1);
  EXPECT_EQ(config.sReadString("MRU", "0", ""), demo.container);
  EXPECT_EQ(config.iReadInteger("Options", "QVRParam2GlobalParam", 0), 1);
}

}  // namespace
