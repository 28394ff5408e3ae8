// The answer seam as forms use it: every question of a form is answered by the test,
// an unexpected one fails the test without blocking, and Qt's own boxes map their
// buttons back to the Windows values.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPrinter>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "TLanguage.h"
#include "TScriptedAnswers.h"
#include "TestEnvironment.h"
#include "vcl.h"

namespace {

using namespace vcl;

// A small form that asks its user a question in a nested modal form.
class TInnerForm : public QDialog {
 public:
  // Both buttons are children of the form, so Qt deletes them with it. done() ends the running
  // modal loop and carries the VCL result code out through iShowModal.
  TInnerForm() {
    setWindowTitle("Inner");
    btOk = new QPushButton("OK", this);
    btCancel = new QPushButton("Abbrechen", this);
    connect(btOk, &QPushButton::clicked, this, [this] { done(mrOk); });
    connect(btCancel, &QPushButton::clicked, this, [this] { done(mrCancel); });
  }
  QPushButton* btOk;
  QPushButton* btCancel;
  bool bShownBeforeClick = false;
};

// Asks four things in a fixed order, a notice, a question, a file and a nested form, and keeps the
// answers in fields that a test reads once the form has closed.
class TOuterForm : public QDialog {
 public:
  TOuterForm() {
    setWindowTitle("Outer");
    btGo = new QPushButton("Go", this);
    connect(btGo, &QPushButton::clicked, this, [this] { btGoClick(); });
  }
  // The order of the calls here is the order a script must list its expectations in, since a
  // request that doesn't match the next one fails the test.
  void btGoClick() {
    iMessageBox("Messung beendet", "Info", MB_OK | MB_ICONINFORMATION, this);
    // 0x123 packs the Windows flags in one number: 0x3 for Yes/No/Cancel, 0x20 for the question
    // icon and 0x100 for the second button as default, so No is preselected.
    iQuestion = iMessageBox("Änderungen speichern?", "Frage", 0x123, this);
    TOpenDialog open;
    open.Filter = "Messungen (*.qvr)|*.qvr|Alle Dateien|*.*";
    // The index counts from 1, so the form starts on "Messungen". Execute writes the user's choice
    // back into the same field.
    open.FilterIndex = 1;
    // The choice is copied only when the dialog was accepted; after a cancel sFile stays empty and
    // iFilter stays 0.
    if (open.Execute(this)) {
      sFile = open.FileName;
      iFilter = open.FilterIndex;
    }
    TInnerForm inner;
    // Runs a second modal form while this one is still modal, so the script has to answer a
    // request made from inside another answer.
    iInner = iShowModal(inner);
    // Closes with mrOk whatever the answers were; a test has to look at the fields to see them.
    done(mrOk);
  }
  QPushButton* btGo;
  // 0 is none of the answers the test expects (IDNO, 2 and mrOk), so a step that was skipped shows
  // up as a mismatch.
  int iQuestion = 0, iFilter = 0, iInner = 0;
  std::string sFile;
};

class Answers : public testing::Test {
 protected:
  // Qt needs its application object before the first widget is built, so this runs ahead of each
  // test body.
  void SetUp() override { vEnsureTestApplication(); }
};

TEST_F(Answers, AFormGetsEveryAnswerFromTheScript) {
  TScriptedAnswers answers;
  // The click runs btGoClick synchronously, so the four expectations after this one are used up
  // while this handler is still running. Inside iShowModal(outer) the order is notice, question,
  // file, inner form, and only then does done(mrOk) let the outer call return.
  answers.expectModal<TOuterForm>([](TOuterForm& f) { f.btGo->click(); })
      .expectMessage("beendet", IDOK)
      .expectMessage("speichern", IDNO)
      .expectOpenFile("/data/run1.QVR", 2)
      .expectModal<TInnerForm>([](TInnerForm& f) {
        EXPECT_TRUE(f.isVisible()) << "a modal form is shown before the user works it";
        f.btOk->click();
      });
  TOuterForm outer;
  EXPECT_EQ(iShowModal(outer), mrOk);
  EXPECT_EQ(outer.iQuestion, IDNO);
  EXPECT_EQ(outer.sFile, "/data/run1.QVR");
  EXPECT_EQ(outer.iFilter, 2);
  EXPECT_EQ(outer.iInner, mrOk);
  EXPECT_FALSE(outer.isVisible());
  EXPECT_EQ(answers.rLastFileRequest().sFilter, "Messungen (*.qvr)|*.qvr|Alle Dateien|*.*");
  // Five requests are the outer form, the two messages, the open dialog and the inner form. The
  // assertion stops the test here if there are fewer, as the next line reads index 2.
  ASSERT_EQ(answers.vsRequests().size(), 5u);
  // Index 2 is the question, after the outer form (0) and the notice (1). A message is recorded as
  // its kind, its caption and its text.
  EXPECT_EQ(answers.vsRequests()[2], "message: Frage: Änderungen speichern?");
}

// A test that presses Return gets the button the box preselects.
TEST_F(Answers, ReturnAnswersThePreselectedButton) {
  struct {
    unsigned flags;
    int answer;
  } const cases[] = {{MB_YESNO, IDYES}, {MB_YESNO | MB_DEFBUTTON2, IDNO}, {MB_OKCANCEL | MB_DEFBUTTON2, IDCANCEL},
                     {MB_YESNOCANCEL | MB_DEFBUTTON3, IDCANCEL}, {MB_OK, IDOK}};
  for (const auto& c : cases) {
    // A fresh script for each case, so an expectation left over is reported in the round it
    // belongs to and can't answer the next box.
    TScriptedAnswers answers;
    answers.expectMessage("ersetzen", TScriptedAnswers::kReturn);
    EXPECT_EQ(iMessageBox("Möchten Sie sie ersetzen?", "Frage", c.flags), c.answer) << std::hex << c.flags;
  }
}

TEST_F(Answers, AFormLeftOpenOrClosedCountsAsCancelled) {
  // Three ways to end without OK: the handler returns and leaves the form open, the form is
  // rejected, or its cancel button is clicked. Each must come out as mrCancel with the form
  // hidden.
  TScriptedAnswers answers;
  answers.expectModal<TInnerForm>([](TInnerForm&) {})
      .expectModal<TInnerForm>([](TInnerForm& f) { f.reject(); })
      .expectModal<TInnerForm>([](TInnerForm& f) { f.btCancel->click(); });
  for (int i = 0; i < 3; ++i) {
    TInnerForm f;
    EXPECT_EQ(iShowModal(f), mrCancel) << i;
    EXPECT_FALSE(f.isVisible());
  }
}

TEST_F(Answers, AnUnexpectedRequestFailsTheTestAndIsCancelled) {
  int answer = 0;
  // The macro demands exactly one non-fatal failure containing the given text. The script lives
  // inside the block so that its end-of-scope check counts too, which is why the blocks further
  // down use up the expectation that was passed over: left there, it would add a second failure.
  EXPECT_NONFATAL_FAILURE(
      {
        TScriptedAnswers answers;
        answer = iMessageBox("Datei überschreiben?", "Frage", MB_YESNOCANCEL);
      },
      "Datei überschreiben?");
  EXPECT_EQ(answer, IDCANCEL);
  EXPECT_NONFATAL_FAILURE(
      {
        TScriptedAnswers answers;
        answer = iMessageBox("Weiter?", "Frage", MB_YESNO);
      },
      "Weiter?");
  EXPECT_EQ(answer, IDNO) << "without a Cancel button the safe answer is No";

  // Out of order: a form where a message is expected.
  EXPECT_NONFATAL_FAILURE(
      {
        TScriptedAnswers answers;
        answers.expectMessage("x");
        TInnerForm f;
        answer = iShowModal(f);
        iMessageBox("x", "c");  // the expectation it skipped is still there
      },
      "modal form (anonymous namespace)::TInnerForm: Inner");
  EXPECT_EQ(answer, mrCancel);
  // A file dialog of the wrong kind is refused as well.
  bool chosen = true;
  EXPECT_NONFATAL_FAILURE(
      {
        TScriptedAnswers answers;
        answers.expectOpenFile("/a.txt");
        TSaveDialog save;
        chosen = save.Execute();
        TOpenDialog open;
        open.Execute();  // takes the expectation it skipped
      },
      "save dialog");
  // The flag starts as true, so only a refused Execute can have made it false.
  EXPECT_FALSE(chosen);
}

TEST_F(Answers, AnExpectationNobodyAskedForFailsAtTheEndOfItsScope) {
  // The failure comes from the script's destructor, so the scope has to close inside the macro for
  // it to be caught.
  EXPECT_NONFATAL_FAILURE(
      {
        TScriptedAnswers answers;
        answers.expectMessage("Kalibrierung fehlt");
      },
      "Kalibrierung fehlt");
}

TEST_F(Answers, TheScopeEndPutsThePreviousAnswersBack) {
  // Remembers whichever answers were installed before. Scripts nest like a stack: the constructor
  // installs, the destructor puts back the one before, and C++ scopes keep that order.
  TAnswers* const qt = &rGetAnswers();
  {
    TScriptedAnswers outer;
    {
      TScriptedAnswers inner;
      EXPECT_EQ(&rGetAnswers(), &inner);
    }
    EXPECT_EQ(&rGetAnswers(), &outer);
  }
  EXPECT_EQ(&rGetAnswers(), qt);
}

TEST_F(Answers, ColourInputPrinterAndDocumentAreScripted) {
  TScriptedAnswers answers;
  // One queue serves all kinds of request, so this chain must follow the order of the calls below,
  // with each accepted request followed by its cancelled twin.
  answers.expectInput("Lauf 7").expectInputCancel().expectColor(0x0000FF00).expectColorCancel()
      .expectOpenDocument("manual.pdf", true).expectOpenDocument("manual.pdf", false, "kein PDF-Programm")
      .expectPrintSetup(false);
  std::string value = "Lauf 1";
  EXPECT_TRUE(bInputQuery("Name", "Neuer Name:", value));
  EXPECT_EQ(value, "Lauf 7");
  EXPECT_FALSE(bInputQuery("Name", "Neuer Name:", value));
  EXPECT_EQ(value, "Lauf 7") << "a cancelled query leaves the value";
  // Starts different from the scripted colour, so the accepted call must change it and the
  // cancelled one must leave that change alone.
  uint32_t colour = 0x000000FF;
  EXPECT_TRUE(bChooseColor(colour));
  EXPECT_EQ(colour, 0x0000FF00u);
  EXPECT_FALSE(bChooseColor(colour));
  EXPECT_EQ(colour, 0x0000FF00u);
  // The script names only the last part of the path, and the full path still matches.
  EXPECT_TRUE(bOpenDocument("/opt/raysmith/manual.pdf"));
  std::string why;
  EXPECT_FALSE(bOpenDocument("/opt/raysmith/manual.pdf", why));
  EXPECT_EQ(why, "kein PDF-Programm");
  QPrinter printer;
  EXPECT_FALSE(bPrintSetup(printer));
}

// Opening a document with the desktop's program: a file whose type has no program is reported as
// not opened, saying what is missing (xdg-open would start and fail unseen, and the command
// seemed to do nothing); one with a program is handed to xdg-open. The desktop tools are small
// scripts of the test.
TEST(DesktopDocuments, ADocumentNoProgramOpensIsReportedAsNotOpenedWithTheReason) {
  vEnsureTestApplication();
  const std::filesystem::path bin = qvtest::testDir() / "bin";
  std::filesystem::create_directories(bin);
  const std::filesystem::path opened = qvtest::testDir() / "opened.txt";
  const std::string document = (qvtest::testDir() / "item.xyz").string();
  std::ofstream(document) << "bytes";
  // Each stream is a temporary, closed at the end of its statement, so the script is fully written
  // before it is made executable and run.
  auto script = [&](const char* name, const std::string& body) {
    const std::filesystem::path p = bin / name;
    std::ofstream(p) << "#!/bin/sh\n" << body;
    std::filesystem::permissions(p, std::filesystem::perms::owner_all);
  };
  const std::filesystem::path empty = qvtest::testDir() / "empty";  // no desktop tools at all
  std::filesystem::create_directories(empty);
  // Writes its argument without a trailing newline, so the file can be compared with the document
  // path exactly.
  script("xdg-open", "printf '%s' \"$1\" > '" + opened.string() + "'\n");
  struct Case {
    const char* name;
    const char* type;     // what the desktop names as the file's type
    const char* program;  // what the desktop names for the file type
    bool tools;           // xdg-mime and xdg-open are there
    bool opens;
    const char* why;      // the reason given, in English
  } cases[] = {
      {"no program", "application/x-xyz", "", true, false,
       "no program for files of type 'application/x-xyz' is set up on this computer ('xdg-mime query default "
       "application/x-xyz' names none)"},
      {"unknown type", "", "viewer.desktop", true, false,
       "the desktop does not know the file's type ('xdg-mime query filetype' names none)"},
      {"no desktop tools", "", "", false, false,
       "neither xdg-open (package xdg-utils) nor another service for opening files is installed on this computer"},
      {"a program", "application/x-xyz", "viewer.desktop", true, true, ""},
  };
  TLanguage::setEnglisch();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Removes what an earlier case may have written, so the file's existence speaks for this case
    // only.
    std::filesystem::remove(opened);
    // Stands in for both queries: "query filetype" prints the type, any other second argument
    // prints the program. An empty value gives a blank line, which must count as no answer.
    script("xdg-mime", std::string("if [ \"$2\" = filetype ]; then echo '") + c.type + "'; else echo '" + c.program +
                           "'; fi\n");
    // Replaces PATH instead of extending it, so the desktop tools of the machine running the test
    // are not found through it.
    qvtest::ScopedEnv path("PATH", (c.tools ? bin : empty).string());
    TQtAnswers qt;
    // Filled beforehand because a successful call must empty it: the "a program" case expects "".
    std::string why = "left from before";
    EXPECT_EQ(qt.bOpenDocument(document, why), c.opens);
    EXPECT_EQ(why, c.why);
    // The wait is bounded at 2000 rounds of 5 ms, about ten seconds, and qWait keeps Qt's events
    // running meanwhile.
    if (c.opens) {
      // xdg-open runs on its own; it is waited for, never timed.
      for (int i = 0; i < 2000 && !std::filesystem::exists(opened); ++i) QTest::qWait(5);
      std::ifstream in(opened);
      std::string argument((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      EXPECT_EQ(argument, document);
    } else {
      EXPECT_FALSE(std::filesystem::exists(opened));
    }
  }
  // The reason in the screen's language.
  TLanguage::setDeutsch();
  // Here the query for a program prints nothing at all, not even a blank line, and must be
  // reported the same way.
  script("xdg-mime", "if [ \"$2\" = filetype ]; then echo application/pdf; fi\n");
  qvtest::ScopedEnv path("PATH", bin.string());
  std::string why;
  EXPECT_FALSE(TQtAnswers().bOpenDocument(document, why));
  EXPECT_EQ(why, "auf diesem Rechner ist kein Programm für Dateien des Typs 'application/pdf' eingerichtet "
                 "('xdg-mime query default application/pdf' nennt keines)");
}

// Checks the flag arithmetic alone, with no box shown. The default flag picks a button by
// position: for 0x123 the second of Yes, No, Cancel is No. Closing a box answers Cancel if there
// is one, else No, else the lone OK.
TEST(MessageBoxFlags, ButtonsDefaultAndCancelAnswer) {
  struct Case {
    unsigned flags;
    std::vector<int> buttons;
    int def, cancel;
  } cases[] = {
      {MB_OK, {IDOK}, IDOK, IDOK},
      {MB_OKCANCEL | MB_ICONWARNING, {IDOK, IDCANCEL}, IDOK, IDCANCEL},
      {MB_YESNO | MB_DEFBUTTON2, {IDYES, IDNO}, IDNO, IDNO},
      {0x123, {IDYES, IDNO, IDCANCEL}, IDNO, IDCANCEL},
      {MB_YESNOCANCEL | MB_DEFBUTTON3, {IDYES, IDNO, IDCANCEL}, IDCANCEL, IDCANCEL},
      {MB_YESNO | MB_DEFBUTTON3, {IDYES, IDNO}, IDYES, IDNO},  // out of range: the first
      {MB_RETRYCANCEL, {IDRETRY, IDCANCEL}, IDRETRY, IDCANCEL},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(viMessageBoxButtons(c.flags), c.buttons) << std::hex << c.flags;
    EXPECT_EQ(iMessageBoxDefaultButton(c.flags), c.def) << std::hex << c.flags;
    EXPECT_EQ(iMessageBoxCancelAnswer(c.flags), c.cancel) << std::hex << c.flags;
  }
  // Qt's Rejected (0) and Accepted (1) become mrCancel and mrOk; a VCL code such as mrNo passes
  // unchanged.
  EXPECT_EQ(iModalResult(0), mrCancel);
  EXPECT_EQ(iModalResult(1), mrOk);
  EXPECT_EQ(iModalResult(mrNo), mrNo);
}

// Qt's real boxes and forms, worked from inside their own event loop.
class QtAnswers : public Answers {
 protected:
  // Runs `act` on the modal widget once it is up; gives up (rejects) after a bounded wait.
  static void vWhenModal(std::function<void(QWidget&)> act) {
    // Counter and callback live on the heap because the timers fire after this function has
    // returned.
    auto tries = std::make_shared<int>(0);
    auto poll = std::make_shared<std::function<void()>>();
    *poll = [act, tries, poll] {
      if (QWidget* w = QApplication::activeModalWidget()) {
        act(*w);
      } else if (++*tries < 200) {
        // Tries again every 5 ms while no modal widget is up, for about one second in all.
        QTimer::singleShot(5, *poll);
      }
    };
    // The timer can only fire once an event loop runs, and that is the loop of the modal call that
    // follows. So vWhenModal must be called before the blocking call, not after it.
    QTimer::singleShot(0, *poll);
  }
  TQtAnswers qt;
};

TEST_F(QtAnswers, TheQuestionBoxPreselectsNoAndEscapeCancels) {
  vWhenModal([](QWidget& w) {
    auto& box = dynamic_cast<QMessageBox&>(w);
    EXPECT_EQ(box.windowTitle(), "Frage");
    EXPECT_EQ(box.buttons().size(), 3);
    // Clicks whatever the box itself preselected, so the IDNO below proves that the default flag
    // reached Qt.
    box.defaultButton()->click();
  });
  // Set before the boxes are built, since the last one is answered by finding the button labelled
  // "Ja".
  TLanguage::setDeutsch();
  EXPECT_EQ(qt.iMessageBox({"Speichern?", "Frage", 0x123, nullptr, {}}), IDNO);
  vWhenModal([](QWidget& w) {
    // sendEvent delivers at once and does not take ownership, so the event may live on the stack.
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(&w, &esc);
  });
  EXPECT_EQ(qt.iMessageBox({"Speichern?", "Frage", 0x123, nullptr, {}}), IDCANCEL);
  vWhenModal([](QWidget& w) {
    auto& box = dynamic_cast<QMessageBox&>(w);
    for (auto* b : box.buttons())
      if (b->text() == "Ja") b->click();
  });
  EXPECT_EQ(qt.iMessageBox({"Weiter?", "Frage", MB_YESNO, nullptr, {}}), IDYES);
}

TEST_F(QtAnswers, AModalFormGivesItsResultAndTheCloseBoxCancels) {
  // One form serves all three rounds: closing only hides it, so it can be shown modally again.
  TInnerForm form;
  vWhenModal([](QWidget& w) { dynamic_cast<QDialog&>(w).done(mrNo); });
  EXPECT_EQ(qt.iShowModal(form), mrNo);
  // Closing a QDialog rejects it, which gives 0, and that is mapped to mrCancel.
  vWhenModal([](QWidget& w) { w.close(); });
  EXPECT_EQ(qt.iShowModal(form), mrCancel);
  vWhenModal([](QWidget& w) {
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(&w, &esc);
  });
  EXPECT_EQ(qt.iShowModal(form), mrCancel);
}

}  // namespace
