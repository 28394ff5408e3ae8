/*
 * Checks opening, refusal and the failing-call rule against real shared libraries, one that works
 * and two broken ones. Scope objects set the library folder and the language and put the old
 * values back, so one test does not change the next. A raised error stays pending after its catch,
 * so the tests end it with qv::deleteError().
 */
#include <gtest/gtest.h>

#include <string>

#include "QVSpecFileLibrary.h"
#include "TLanguage.h"
#include "TSpecFileBinding.h"
#include "TestEnvironment.h"
#include "qvexception.h"

namespace {

// The library folder for a scope.
struct LibraryFolder {
  // The old folder is saved in the initialiser, before the body sets the new one.
  explicit LibraryFolder(const std::string& f) : old(qvspec::sGetLibraryFolder()) {
    qvspec::vSetLibraryFolder(f);
  }
  ~LibraryFolder() { qvspec::vSetLibraryFolder(old); }
  std::string old;
};

// The interface language for a scope.
struct EnglishInterface {
  EnglishInterface() : wasEnglish(TLanguage::isEnglisch()) { TLanguage::setEnglisch(); }
  ~EnglishInterface() { wasEnglish ? TLanguage::setEnglisch() : TLanguage::setDeutsch(); }
  bool wasEnglish;
};

TEST(TSpecFileBinding, OpensTheLibraryWithAHandleInTheInterfaceLanguage) {
  LibraryFolder folder(QVSPECFILE_LIBRARY_DIR);
  EnglishInterface english;
  TSpecFileBinding b;
  b.vOpen();
  ASSERT_TRUE(b.bIsOpen());
  // The handle speaks English: a failing call brings the library's English text.
  try {
    // The new handle holds no measurements, so index 3 must fail.
    b.vCheck(b.rFunc().SelectMeasurement(b.pHandle(), 3), "SelectMeasurement");
    FAIL() << "no error";
  } catch (const qv::Error& e) {
    EXPECT_EQ(e.code(), qv::kUnknownError);
    EXPECT_EQ(e.text(), "Measurement 3 does not exist");
    // One line comes from qv::error, the second from the qv::trace that vCheckText throws.
    ASSERT_EQ(e.traceLines().size(), 2u);
    EXPECT_EQ(e.traceLines()[1].text, "Error on call QVSPECFILE_FUNC::SelectMeasurement()");
  }
  qv::deleteError();
  // The library's error state was cleared by the rule.
  char buf[64] = "x";
  // buf starts as "x", so an empty result shows that the entry wrote to it.
  b.rFunc().GetLastErrorText(buf, sizeof buf);
  EXPECT_STREQ(buf, "");
  b.vClose();
  EXPECT_FALSE(b.bIsOpen());
}

TEST(TSpecFileBinding, RefusesLibrariesItCannotUse) {
  // The expected texts are German because this test does not switch the interface to English.
  struct Case {
    std::string folder;
    uint32_t code;
    const char* text;
  } cases[] = {
      {qvtest::testDir().string(), 0x5100000,
       "Fehler beim Laden der Bibliothek 'QVSpecDrvJeti-BC.dll' (Fehlercode 0x0000007e)"},
      {std::string(BROKEN_LIBRARY_DIR) + "/NoInit", 0,
       "Bibliothek 'QVSpecDrvJeti-BC.dll': die Funktion 'ulSpecFile_Init()' fehlt (Fehlercode "
       "0x0000007f)"},
      {std::string(BROKEN_LIBRARY_DIR) + "/WrongVersion", 0x600000,
       "Die DLL 'QVSpecDrvJeti-BC.dll' kann nicht initialisiert werden: falsche oder unpassende DLL-Version"},
  };
  qvtest::ScopedEnv noPath("QV_LIBRARY_PATH", "");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder);
    LibraryFolder folder(c.folder);
    TSpecFileBinding b;
    try {
      b.vOpen();
      FAIL() << "opened";
    } catch (const qv::Error& e) {
      EXPECT_EQ(e.code(), c.code);
      EXPECT_EQ(e.text(), c.text);
    }
    // Code 0 is still an error: pending, whatever its code.
    EXPECT_TRUE(qv::hasPendingError());
    qv::deleteError();
    // In the last two cases the library was already loaded when opening failed; the binding must
    // still end up closed.
    EXPECT_FALSE(b.bIsOpen());
  }
}

TEST(TSpecFileBinding, TheRuleNeedsOnlyTheTable) {
  LibraryFolder folder(QVSPECFILE_LIBRARY_DIR);
  TSpecFileBinding b;
  b.vOpen();
  // The copied entries point into the library, so b must stay open while the copy is used.
  QVSPECFILE_FUNC copy = b.rFunc();
  EXPECT_NO_THROW(TSpecFileBinding::vCheck(copy, 0, "GetNumberOfMeasurements"));
  uint32_t len = 0;
  try {
    // The trace text is taken as given: it names SelectMeasurement(3) though the failing entry is
    // GetMeasurementDataLength.
    TSpecFileBinding::vCheckText(copy, copy.GetMeasurementDataLength(b.pHandle(), &len),
                                 "Error on call QVSPECFILE_FUNC::SelectMeasurement(3)");
    FAIL();
  } catch (const qv::Error& e) {
    EXPECT_FALSE(e.text().empty());
    EXPECT_EQ(e.traceLines().back().text, "Error on call QVSPECFILE_FUNC::SelectMeasurement(3)");
  }
  qv::deleteError();
}

}  // namespace
