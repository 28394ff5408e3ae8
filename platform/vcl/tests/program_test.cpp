// The program entry: what it records, the number locale, and an error at the entry
// shown instead of ending the program badly. Each test makes its own application.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <clocale>
#include <filesystem>

#include "TProgramInfo.h"
#include "qvexception.h"
#include "TScriptedAnswers.h"
#include "VclApplication.h"

namespace {

// Writable arrays, because gArgv holds char*, which a string literal does not convert to; like
// main's argv, the list ends in a null that the count of 2 leaves out.
char gArg0[] = "/opt/raysmith/Raysmith";
char gArg1[] = "-demo";
char* gArgv[] = {gArg0, gArg1, nullptr};

TEST(Program, RunsTheMainWindowWithTheCNumberLocale) {
  ASSERT_EQ(qApp, nullptr);
  std::string folder, numeric;
  bool shown = false;
  const int rc = vcl::iRunProgram(2, gArgv, "Raysmith", "2.4.1", [&] {
    auto w = std::make_unique<QWidget>();
    folder = vcl::sProgramFolder();
    // The timer fires once the event loop runs, so both values are taken from the running program,
    // and exit(0) then ends the loop. p is copied out because w is moved from by the return.
    QTimer::singleShot(0, [&, p = w.get()] {
      shown = p->isVisible();
      // With a null locale setlocale only asks for the current setting.
      numeric = std::setlocale(LC_NUMERIC, nullptr);
      QApplication::exit(0);
    });
    return w;
  });
  EXPECT_EQ(rc, 0);
  EXPECT_TRUE(shown);
  EXPECT_EQ(numeric, "C");
  EXPECT_EQ(qv::sGetProgramTitle(), "Raysmith");
  EXPECT_EQ(qv::sGetVersion(), "2.4.1");
  EXPECT_EQ(qv::sGetCommandLine(), "/opt/raysmith/Raysmith -demo");
  EXPECT_EQ(folder, std::filesystem::canonical("/proc/self/exe").parent_path().string() + "/");
}

TEST(Program, AnErrorAtTheEntryIsShownAndTheEntryReturnsZero) {
  vcl::TScriptedAnswers answers;
  answers.expectMessage("Konfiguration fehlt");
  // The return type is spelled out because a lambda that only throws would be deduced as void.
  const int rc = vcl::iRunProgram(2, gArgv, "Raysmith", "2.4.1", []() -> std::unique_ptr<QWidget> {
    throw qv::error(0x3100000, "main", 1, "Konfiguration fehlt");
  });
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(qv::getErrorCode(), 0u);
}

}  // namespace
