// Errors reach the user as a box with text, code and trace, and a user action never
// lets an exception out of its slot.
#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "TLanguage.h"
#include "TScriptedAnswers.h"
#include "VclErrorBox.h"

namespace {

using namespace vcl;

// Sets German for a test's expected texts and sets it again at the end, even when an assertion
// leaves the test early. It doesn't restore the language found before.
struct German {
  German() { TLanguage::setDeutsch(); }
  ~German() { TLanguage::setDeutsch(); }
};

TEST(ErrorBox, TextSaysWhatFailedWithTheCodeAndTheTraceIsTheDetails) {
  qv::Error e(0x3100000, "Datei 'a.qvr' existiert nicht!", "TImageRayFile", 42);
  e.vAddTrace("TMainForm", 7, "Öffnen");
  German de;
  // The code is padded to eight hex digits, so 0x3100000 reads 0x03100000.
  EXPECT_EQ(qv::sErrorMessageText(e), "Datei 'a.qvr' existiert nicht!\n\nFehlercode: 0x03100000");
  // The trace starts where the error arose and goes outwards, one line per entry as class, line
  // number and text.
  EXPECT_EQ(qv::sErrorDetails(e), "Trace:\nTImageRayFile(42): Datei 'a.qvr' existiert nicht!\nTMainForm(7): Öffnen");
  // An error raised without a text still says in words that something failed.
  const qv::Error bare(0xE80370D4, "", "TImageRayFile", 3);
  EXPECT_EQ(qv::sErrorMessageText(bare), "Die Aktion ist fehlgeschlagen.\n\nFehlercode: 0xE80370D4");
}

TEST(ErrorBox, AnErrorInAUserActionIsShownWithCodeAndTraceThenCleared) {
  German de;
  TScriptedAnswers answers;
  answers.expectMessage("0xE3137054");
  bool ran = true;
  const bool ok = vRunUserAction("TMainForm::btOpenClick", [&] {
    // The text is a printf format: %s becomes lens.ini. The throw leaves the lambda, so ran keeps
    // its true.
    throw qv::error(0xE3137054, "TDistPictManager", 17, "Datei \"%s\" nicht gefunden", "lens.ini");
    ran = false;
  });
  EXPECT_FALSE(ok);
  EXPECT_TRUE(ran);
  EXPECT_EQ(qv::getErrorCode(), 0u) << "the error is cleared once shown";
  ASSERT_EQ(answers.vsRequests().size(), 1u);
  const std::string& shown = answers.vsRequests()[0];
  // rfind with start 0 can only match at the beginning, so this is a prefix test. Text, code and
  // details are all part of the one recorded request.
  EXPECT_EQ(shown.rfind("message: Fehler: Datei \"lens.ini\" nicht gefunden\n\nFehlercode: 0xE3137054\ndetails: Trace:", 0),
            0u)
      << shown;
  EXPECT_NE(shown.find("TDistPictManager(17)"), std::string::npos) << shown;
  EXPECT_NE(shown.find("TMainForm::btOpenClick("), std::string::npos) << "the action adds its trace line";
}

// A thrown int carries no text and gets a fixed one; a std::exception supplies its what(). Both
// get the code 0xE0000000.
TEST(ErrorBox, ForeignExceptionsBecomeUnknownErrors) {
  struct Case {
    std::function<void()> fn;
    std::string text;
  } cases[] = {
      {[] { throw 17; }, "Unknown exception catched"},
      {[] { throw std::runtime_error("Speicher voll"); }, "Speicher voll"},
  };
  TLanguage::setEnglisch();
  for (const auto& c : cases) {
    TScriptedAnswers answers;
    answers.expectMessage(c.text + "\n\nError code: 0xE0000000");
    EXPECT_FALSE(vRunUserAction("TForm::Click", c.fn));
    EXPECT_EQ(qv::getErrorCode(), 0u);
    EXPECT_EQ(answers.vsRequests().at(0).rfind("message: Error: ", 0), 0u);
  }
  // The language is shared by the whole program, so it is set back to German for the tests that
  // follow.
  TLanguage::setDeutsch();
}

TEST(ErrorBox, ASuccessfulActionShowsNothing) {
  TScriptedAnswers answers;  // any box would fail the test
  int n = 0;
  EXPECT_TRUE(vRunUserAction("TForm::Click", [&] { ++n; }));
  EXPECT_EQ(n, 1);
}

// Steps of one action (pages taking a file) each run on their own: one that fails stops none
// after it, and what failed is shown afterwards, in order, then cleared.
TEST(ErrorBox, EachStepRunsAndWhatFailedIsShownAfterAll) {
  German de;
  TScriptedAnswers answers;
  std::vector<std::string> ran;
  int boxesWhileRunning = 0;
  // Adds up the boxes shown so far each time a step starts. If B's error were shown at once, C and
  // D would each find a request and the sum would no longer be 0.
  const auto step = [&](const std::string& name) {
    ran.push_back(name);
    boxesWhileRunning += static_cast<int>(answers.vsRequests().size());
  };
  // Two expectations for four steps: B fails with a qv::Error and C with an int, which gets the
  // German text for unknown exceptions.
  answers.expectMessage("Seite B: Geometrie fehlerhaft").expectMessage("Unbekannte Ausnahme abgefangen");
  EXPECT_FALSE(bRunEachStep("TMainForm::vAttachPages",
                            {[&] { step("A"); },
                             [&] {
                               step("B");
                               throw qv::error(0x5100000, "TPageB", 9, "Seite B: Geometrie fehlerhaft");
                             },
                             [&] {
                               step("C");
                               throw 17;
                             },
                             [&] { step("D"); }}));
  EXPECT_EQ(ran, (std::vector<std::string>{"A", "B", "C", "D"}));
  EXPECT_EQ(boxesWhileRunning, 0) << "the boxes come after the last step";
  ASSERT_EQ(answers.vsRequests().size(), 2u);
  EXPECT_NE(answers.vsRequests()[0].find("TMainForm::vAttachPages("), std::string::npos) << answers.vsRequests()[0];
  EXPECT_EQ(qv::getErrorCode(), 0u);
  // The result covers this call alone: the earlier failures neither make it false nor bring up
  // another box.
  EXPECT_TRUE(bRunEachStep("TMainForm::vAttachPages", {[&] { step("E"); }}));
}

TEST(ErrorBox, ThePendingErrorIsShownAndStaysPending) {
  TScriptedAnswers answers;
  qv::ErrorMessageBox();  // nothing pending: no box
  // qv::error records the error as pending when it is raised, and catching the exception doesn't
  // clear that record.
  try {
    throw qv::error(0x5100000, "TPlane", 3, "Falscher Typ");
  } catch (const qv::Error&) {
  }
  answers.expectMessage("Falscher Typ");
  qv::ErrorMessageBox();
  // Unlike vRunUserAction, ErrorMessageBox shows the error without clearing it.
  EXPECT_EQ(qv::getErrorCode(), 0x5100000u);
  // Cleared by hand, or the pending error would be carried into whatever runs next.
  qv::deleteError();
}

}  // namespace
