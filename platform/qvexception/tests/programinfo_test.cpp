#include <gtest/gtest.h>

#include <cstdarg>
#include <cstring>
#include <functional>
#include <iterator>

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

// Every floating-point conversion carries the screen's sign, in German the comma, in English
// the point; the format's own text and the other conversions (a version given as %s, whole
// numbers, hex) keep what they have.
TEST(ScreenFormat, OnlyTheFloatingPointConversionsTakeTheScreensSign) {
  struct Case {
    std::function<std::string()> format;
    const char* german;
    const char* english;
  } cases[] = {
      {[] { return qv::screenFormat("%.2le lm", 0.317); }, "3,17e-01 lm", "3.17e-01 lm"},
      {[] { return qv::screenFormat("%.5g", 0.02282); }, "0,02282", "0.02282"},
      {[] { return qv::screenFormat("%g", 1e6); }, "1e+06", "1e+06"},
      {[] { return qv::screenFormat("%.1f %%", 100.0); }, "100,0 %", "100.0 %"},
      {[] { return qv::screenFormat("Tx: %.2f mm", 1000.0); }, "Tx: 1000,00 mm", "Tx: 1000.00 mm"},
      {[] { return qv::screenFormat("z.B. %s: %.4f m, %d.%u", "1.2", 0.5, 3, 7u); }, "z.B. 1.2: 0,5000 m, 3.7",
       "z.B. 1.2: 0.5000 m, 3.7"},
      {[] { return qv::screenFormat("[%*.*f|%-10.3E|%+.0f]", 8, 2, -3.14159, 0.00123, 2.0); },
       "[   -3,14|1,230E-03 |+2]", "[   -3.14|1.230E-03 |+2]"},
      {[] { return qv::screenFormat("[%-*d|%.*f]", -4, 7, -1, 0.5); }, "[7   |0,500000]", "[7   |0.500000]"},
      {[] { return qv::screenFormat("%Lf %lld %zu %x %c %5s", 1.5L, -9000000000LL, size_t{42}, 255u, 'q', "a.b"); },
       "1,500000 -9000000000 42 ff q   a.b", "1.500000 -9000000000 42 ff q   a.b"},
      {[] { return qv::screenFormat("%#.0f", 2.0); }, "2,", "2."},
  };
  for (bool english : {false, true}) {
    english ? TLanguage::setEnglisch() : TLanguage::setDeutsch();
    for (size_t i = 0; i < std::size(cases); ++i)
      EXPECT_EQ(cases[i].format(), english ? cases[i].english : cases[i].german) << "case " << i << (english ? " en" : " de");
  }
  TLanguage::setDeutsch();
}

std::string sThroughList(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  std::string s = qv::vscreenFormat(fmt, ap);
  va_end(ap);
  return s;
}

TEST(ScreenFormat, AFormatEndingInsideAConversionIsWrittenAsItIs) {
  ScreenSeparator comma(',');
  const std::string broken = "50 %";  // nothing after the sign
  EXPECT_EQ(sThroughList(broken.c_str()), "50 %");
  const std::string unknown = "%y %.2f";
  EXPECT_EQ(sThroughList(unknown.c_str(), 0.5), "%y 0,50");
  EXPECT_EQ(sThroughList(nullptr), "");
}

TEST(ScreenNumber, OneNumberTakesTheScreensSign) {
  ScreenSeparator comma(',');
  EXPECT_EQ(qv::screenNumber("0.85"), "0,85");
  EXPECT_EQ(qv::screenNumber("-1.25e+20"), "-1,25e+20");
  EXPECT_EQ(qv::screenNumber("12"), "12");
  EXPECT_EQ(qv::screenNumber(0.317, 'e', 2), "3,17e-01");
  EXPECT_EQ(qv::screenNumber(1000.0, 'f', 2), "1000,00");
  EXPECT_EQ(qv::screenNumber(0.02282, 'g', 4), "0,02282");
  ScreenSeparator point('.');
  EXPECT_EQ(qv::screenNumber("0.85"), "0.85");
  EXPECT_EQ(qv::screenNumber(1000.0, 'f', 2), "1000.00");
}

// Ini values shown for editing: only a text that is one decimal number changes its sign, on
// the way to the screen and back; versions, dates, addresses and lists stay as they are.
TEST(ScreenValue, OnlyAWholeDecimalNumberChangesItsSign) {
  struct Case {
    const char* file;    // as the file holds it
    const char* german;  // as a German screen shows it
  } cases[] = {
      {"0.85", "0,85"},
      {"-1.5e-3", "-1,5e-3"},
      {"+2.25E+04", "+2,25E+04"},
      {" 3.17 ", " 3,17 "},
      {".5", ",5"},
      {"12", "12"},
      {"1.2.3", "1.2.3"},
      {"12.03.2024", "12.03.2024"},
      {"192.168.0.1", "192.168.0.1"},
      {"1.5 2.5", "1.5 2.5"},
      {"1.5;2.5", "1.5;2.5"},
      {"v1.2", "v1.2"},
      {"1.2 mm", "1.2 mm"},
      {"1.5e", "1.5e"},
      {"e.5", "e.5"},
      {".", "."},
      {"-.", "-."},
      {"", ""},
      {"Lampe 3", "Lampe 3"},
  };
  ScreenSeparator comma(',');
  for (const Case& c : cases) {
    EXPECT_EQ(qv::screenValue(c.file), c.german) << c.file;
    EXPECT_EQ(qv::fileValue(c.german), c.file) << c.german;
  }
  // Typed with either sign, the file gets the point; a list typed with commas is no number.
  EXPECT_EQ(qv::fileValue("0.85"), "0.85");
  EXPECT_EQ(qv::fileValue("1,2,3"), "1,2,3");
  EXPECT_EQ(qv::fileValue("1,5 2,5"), "1,5 2,5");
  ScreenSeparator point('.');
  EXPECT_EQ(qv::screenValue("0.85"), "0.85");
  EXPECT_EQ(qv::fileValue("0,85"), "0.85");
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
