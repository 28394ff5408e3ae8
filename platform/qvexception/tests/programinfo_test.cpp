#include <gtest/gtest.h>

#include <cstring>

#include "TLanguage.h"
#include "TProgramInfo.h"

namespace {

// Puts the screen separator back, whatever a test leaves.
struct ScreenSeparator {
  explicit ScreenSeparator(char c) { qv::vSetScreenDecimalSeparator(c); }
  ~ScreenSeparator() { qv::vSetScreenDecimalSeparator(0); }
};

TEST(ModKomma, EveryDecimalCommaBecomesAPoint) {
  std::string s = "1500,5 2,25e-3";
  modKomma(s);
  EXPECT_EQ(s, "1500.5 2.25e-3");
  char buf[] = "-0,75";
  modKomma(buf);
  EXPECT_STREQ(buf, "-0.75");
  modKomma(static_cast<char*>(nullptr));
}

TEST(ModPunkt, FollowsTheScreenSeparatorOnly) {
  std::string s = "1.25e+01 lm";
  ScreenSeparator point('.');
  modPunkt(s);
  EXPECT_EQ(s, "1.25e+01 lm") << "a point screen keeps the point (and files never change)";
  ScreenSeparator comma(',');
  modPunkt(s);
  EXPECT_EQ(s, "1,25e+01 lm");
  char buf[] = "3.5";
  modPunkt(buf);
  EXPECT_STREQ(buf, "3,5");
  modKomma(s);
  EXPECT_EQ(s, "1.25e+01 lm") << "a comma shown on the screen reads back as the number";
}

// Without a separator of its own the screen writes numbers as its language does: one sign
// per screen, the comma in German, the point in English.
TEST(ModPunkt, TheLanguageGivesTheSign) {
  struct Case {
    bool english;
    const char* shown;
  } cases[] = {{false, "0,85 und 3,17e-01"}, {true, "0.85 und 3.17e-01"}};
  for (const Case& c : cases) {
    c.english ? TLanguage::setEnglisch() : TLanguage::setDeutsch();
    EXPECT_EQ(qv::cGetScreenDecimalSeparator(), c.english ? '.' : ',');
    std::string s = "0.85 und 3.17e-01";
    modPunkt(s);
    EXPECT_EQ(s, c.shown);
  }
  TLanguage::setDeutsch();
}

TEST(ProgramInfo, KeepsTitleVersionAndCommandLine) {
  const char* argv[] = {"/opt/bin/Raysmith", "-config", "a b.ini"};
  qv::vSetCommandLine(3, argv);
  qv::vSetProgramTitle("Raysmith");
  qv::vSetVersion("1.2.3");
  EXPECT_EQ(qv::sGetCommandLine(), "/opt/bin/Raysmith -config a b.ini");
  EXPECT_EQ(qv::sGetProgramTitle(), "Raysmith");
  EXPECT_EQ(qv::sGetVersion(), "1.2.3");
}

}  // namespace
