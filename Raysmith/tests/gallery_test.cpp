// The main window as a user meets it, in both languages and at every access level: just
// started, with the sample open, and after a command that ends with a status line naming
// its files. Every text fits at the window's own size.
#include <gtest/gtest.h>

#include <QPushButton>
#include <fstream>
#include <string>

#include "AccessLevel.h"
#include "FormCheck.h"
#include "MainFixture.h"
#include "SampleData.h"
#include "TGyraResultForm.h"
#include "TLanguage.h"
#include "TRudariridMainform.h"
#include "TScriptedAnswers.h"

namespace {

class MainGallery : public raysmithtest::TMainFormTest {};

TEST_F(MainGallery, MainWindowAtEveryLevelInBothLanguages) {
  struct TLevel {
    const char* arg;
    const char* name;
  };
  for (const TLevel& level : {TLevel{"", "user"}, TLevel{"-a", "advanced"}, TLevel{"-x", "expert"}}) {
    qvtest::vInEachLanguageAndFont([&](const std::string& language) {
      // A fresh demo each time: its sample has no spectrum yet.
      raysmithtest::TDemo demo = raysmithtest::makeDemo();
      qvsample::addSampleItems(demo.container);
      const std::string spectrum = demo.folder + "lamp.txt";
      {
        std::ofstream out(spectrum, std::ios::binary);
        for (int wl = 400; wl <= 700; wl += 10) out << wl << ' ' << 0.001 * wl << "\r\n";
      }
      const std::string name = std::string("raysmith_main_") + level.name + "_" + language;
      TRudariridMainform f(nullptr);
      f.vParseCommandLine({language == "en" ? "-e" : "-g", level.arg});
      f.vTranslate();
      f.vUpdateMenuState();
      qvtest::vCheckForm(f, name + "_started");
      {
        vcl::TScriptedAnswers answers;
        answers.expectModal<TGyraResultForm>([](TGyraResultForm& r) { r.btOk->click(); });
        ASSERT_TRUE(f.bOpenFile(demo.container.c_str()));
      }
      f.vUpdateCaption();
      qvtest::vCheckForm(f, name + "_open");
      f.miToolsClick();
      ASSERT_TRUE(f.miQvlQvrAddSpectrum->isEnabled());
      vcl::TScriptedAnswers answers;
      answers.expectOpenFile(spectrum, 5);
      f.miQvlQvrAddSpectrum->trigger();
      ASSERT_NE(f.sGetStatus().find("lamp.txt"), std::string::npos) << f.sGetStatus();
      qvtest::vCheckForm(f, name + "_status");
    });
  }
}

}  // namespace
