/*
 * Checks how an error record becomes the readable report that users see, and how reports are
 * collected, joined and saved. A record holds a start time and a stack of entries; _vAddErrorInfo
 * turns it into 14 fixed lines, ending with the stack heading, followed by one line for each stack
 * entry. The tests address lines by index, so a line added or moved in the report shifts the
 * expectations here. Labels follow the current language, which is why the tests that compare them
 * set it first.
 */
#include <gtest/gtest.h>

#include <sys/utsname.h>

#include <cstdio>
#include <regex>

#include "JobsTestSupport.h"
#include "TErrorObject.h"
#include "TProgramInfo.h"
#include "qvexception.h"

namespace {

using jobstest::LanguageGuard;

// Builds a record with a single stack entry, which gives a report of 15 lines.
TErrorInfo infoOf(uint32_t code, const char* text = "x") {
  TErrorInfo info(qv::timeGetTime());
  info.vAddEntry({"src.cpp", 5, text, 1, code});
  return info;
}

// The code is split by masks: 0x05121004 has the part 0x00021000 (bits 12 to 19) and the type
// 0x05100000 (bits 20 to 27). The top digit, such as the E of 0xE80370D4, and the lowest three
// belong to neither and show only in the full code on the first line.
TEST(TErrorObject, NamesProgramPartAndErrorTypeOfTheCode) {
  LanguageGuard german(false);
  struct Case {
    uint32_t code;
    const char* part;
    const char* type;
  };
  const Case cases[] = {
      {0x05121004, "Programmteil: Bildebenen (0x00021000)", "Fehlertyp: Fehlerhafter Parameter (0x05100000)"},
      {0xE80370D4, "Programmteil: Strahlendaten und Konvertierung (0x00037000)",
       "Fehlertyp: Fehler in Thread oder Prozess (0x08000000)"},
      // Unknown part and unknown type: an empty name before the masked value.
      {0x00040000, "Programmteil:  (0x00040000)", "Fehlertyp:  (0x00000000)"},
      {0x0FF00000, "Programmteil:  (0x00000000)", "Fehlertyp:  (0x0ff00000)"},
      {0x039A2000, "Programmteil: Plug-in-Schnittstelle (0x000a2000)",
       "Fehlertyp: Kann Verzeichnis nicht loeschen (0x03900000)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    std::vector<std::string> lines;
    TErrorObject::_vAddErrorInfo(infoOf(c.code), lines);
    ASSERT_EQ(lines.size(), 15u);
    EXPECT_EQ(lines[0], qv::format("Fehlercode: 0x%08x", c.code));
    EXPECT_EQ(lines[1], c.part);
    EXPECT_EQ(lines[4], c.type);
  }
  LanguageGuard english(true);
  // The trailing space is part of the expected name.
  EXPECT_EQ(TErrorObject::sGetErrorTypeName(0x3900000), "can not delete directory ");
  EXPECT_EQ(TErrorObject::sGetProgramPartName(0x21000), "image planes");
}

// A traced error in its report: place, type, program, system, up-times and the whole stack.
TEST(TErrorObject, ReportsATracedErrorInFifteenLinesAndTheStack) {
  LanguageGuard german(false);
  const char* argv[] = {"/opt/raysmith/Raysmith", "-job", "lamp.gcj"};
  qv::vSetProgramTitle("Raysmith");
  qv::vSetCommandLine(3, argv);
  try {
    try {
      throw qv::error(0x5121004, "plane.cpp", 120, "Plane %d too small", 3);
    }
    // Adds this place to the stack and throws on, which is why an outer catch is needed. The stack
    // then has two entries, the throw first and this trace second.
    QV_CATCH_TRACE("TPlane::vAlloc")
  } catch (const qv::Error&) {
  }
  TErrorObject errors;
  // Without an argument vAddError takes the pending error, so it has to run before deleteError
  // discards it.
  errors.vAddError();
  qv::deleteError();
  const auto& l = errors.svrGetErrors();
  ASSERT_EQ(l.size(), 16u);
  EXPECT_EQ(l[0], "Fehlercode: 0x05121004");
  EXPECT_EQ(l[1], "Programmteil: Bildebenen (0x00021000)");
  EXPECT_EQ(l[2], "Quelltextdatei: plane.cpp");
  EXPECT_EQ(l[3], "Quelltextzeile: 120");
  EXPECT_EQ(l[4], "Fehlertyp: Fehlerhafter Parameter (0x05100000)");
  EXPECT_EQ(l[5], "Zusätzliche Angaben: Plane 3 too small");
  EXPECT_EQ(l[6], "Applikation: Raysmith");
  // The program's own path, argv[0], is left out of the parameters.
  EXPECT_EQ(l[7], "Aufrufparameter: -job lamp.gcj");
  EXPECT_TRUE(std::regex_match(l[8], std::regex(R"(Aktuelles Datum: \d{4}-\d{2}-\d{2})"))) << l[8];
  EXPECT_TRUE(std::regex_match(l[9], std::regex(R"(Aktuelle Uhrzeit: \d{2}:\d{2}:\d{2}\.\d{3})"))) << l[9];
  utsname u{};
  ASSERT_EQ(uname(&u), 0);
  // rfind with position 0 tests for a prefix; whatever follows the release is left open.
  EXPECT_EQ(l[10].rfind(std::string("Betriebssystem:: ") + u.sysname + " " + u.release, 0), 0u) << l[10];
  EXPECT_TRUE(std::regex_match(l[11], std::regex(R"(Rechner läuft seit: \d+d \d+h \d+m \d+s)"))) << l[11];
  EXPECT_TRUE(std::regex_match(l[12], std::regex(R"(Programm läuft seit: \d+d \d+h \d+m \d+s)"))) << l[12];
  EXPECT_EQ(l[13], "Aufrufstack:");
  EXPECT_EQ(l[14], "plane.cpp (120) Plane 3 too small");
  // Only the file and the function are checked, so that edits above do not break the test through
  // the line number.
  EXPECT_EQ(l[15].rfind(std::string(__FILE__) + " (", 0), 0u) << l[15];
  EXPECT_NE(l[15].find(") TPlane::vAlloc"), std::string::npos) << l[15];
  EXPECT_TRUE(errors.bIsError());
  EXPECT_FALSE(errors.bIsWarning());
}

// The start time is set back by 86,400,000 + 3,600,000 + 60,000 + 1,500 ms, one unit of each kind,
// so a wrong divisor or remainder shows up in the line. The machine's own up-time cannot be known
// and is not compared.
TEST(TErrorObject, UpTimesSplitIntoDaysHoursMinutesSeconds) {
  LanguageGuard english(true);
  const char* argv[] = {"prog"};
  qv::vSetProgramTitle("Prog");
  qv::vSetCommandLine(1, argv);
  // Started 1 d 1 h 1 m 1.5 s ago (the half second keeps the count off a boundary).
  TErrorInfo info(qv::timeGetTime() - 90061500u);
  info.vAddEntry({"a.cpp", 1, "", 1, 0x100000});
  std::vector<std::string> l;
  TErrorObject::_vAddErrorInfo(info, l);
  ASSERT_EQ(l.size(), 15u);
  EXPECT_EQ(l[5], "Additional data: ");
  EXPECT_EQ(l[7], "Call parameters:");  // no parameters: the label and its colon
  EXPECT_EQ(l[10].rfind("Operating system:: ", 0), 0u);
  EXPECT_EQ(l[12], "Program running since: 1d 1h 1m 1s");
  // An entry without text still keeps the space after the bracket.
  EXPECT_EQ(l[14], "a.cpp (1) ");
}

TEST(TErrorObject, CollectsLinesAndWritesThemOut) {
  TErrorObject o;
  EXPECT_FALSE(TErrorObject(TErrorInfo()).bIsError());
  std::string text = "stale";
  // vGetErrors replaces the string it is given, so the old text is gone even when there are no
  // errors.
  o.vGetErrors(text);
  EXPECT_EQ(text, "");
  o.vAddError("first");
  o.vAddError("second");
  o.vAddWarning("careful");
  o.vGetErrors(text);
  EXPECT_EQ(text, "first\nsecond\n");
  o.vGetWarnings(text);
  EXPECT_EQ(text, "careful\n");

  TErrorObject sum;
  sum.vAddError("zero");
  sum.vAddObject(o);
  // Adding an object to itself must double its lines once, from three errors to six, and not keep
  // reading the lines it is appending.
  sum.vAddObject(sum);
  EXPECT_EQ(sum.svrGetErrors(), (std::vector<std::string>{"zero", "first", "second", "zero", "first", "second"}));
  EXPECT_EQ(sum.svrGetWarnings(), (std::vector<std::string>{"careful", "careful"}));

  char buf[64] = {};
  FILE* f = fmemopen(buf, sizeof buf, "w");
  ASSERT_NE(f, nullptr);
  o.vSave(f);
  // Closing flushes the stream into the buffer; before that the text may not be there yet.
  std::fclose(f);
  EXPECT_STREQ(buf, "firstsecond");  // nothing between the lines, warnings left out
  // A null file is accepted and nothing is written.
  o.vSave(nullptr);
  o.vClear();
  EXPECT_FALSE(o.bIsError());
  EXPECT_FALSE(o.bIsWarning());
}

// The limit covers the whole line in bytes, including the label or the file and line in front, so
// fewer than 1023 of the 3000 letters remain.
TEST(TErrorObject, CutsLinesOver1023Characters) {
  const std::string longText(3000, 'a');
  std::vector<std::string> l;
  TErrorObject::_vAddErrorInfo(infoOf(0x100000, longText.c_str()), l);
  ASSERT_EQ(l.size(), 15u);
  EXPECT_EQ(l[5].size(), 1023u);
  EXPECT_EQ(l[14].size(), 1023u);
}

}  // namespace
