// Test answers: a queue of expected requests, each with its answer. Constructing one
// installs it for the scope; its end puts the previous answers back and fails the test
// for every expectation nobody asked for. A request that does not match the next
// expectation fails the test with its text and is answered Cancel, so nothing blocks.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <typeinfo>
#include <vector>

#include <QDialog>

#include "VclAnswers.h"

namespace vcl {

class TScriptedAnswers : public TAnswers {
 public:
  TScriptedAnswers();
  ~TScriptedAnswers() override;
  TScriptedAnswers(const TScriptedAnswers&) = delete;
  TScriptedAnswers& operator=(const TScriptedAnswers&) = delete;

  // The answer of a user who presses Return: the box's preselected button.
  static constexpr int kReturn = -1;
  // A message box whose text contains `containing` ("" matches any) is answered `button`
  // (or kReturn).
  TScriptedAnswers& expectMessage(const std::string& containing, int button = IDOK);
  // The same, answered by what `look` returns; it runs while the box is open, so a test can
  // see what the window and its work do while the user reads the question.
  TScriptedAnswers& expectMessage(const std::string& containing, std::function<int()> look);
  // The next open (save, folder) dialog chooses this path and filter index (0 keeps
  // the dialog's), or is cancelled.
  TScriptedAnswers& expectOpenFile(const std::string& path, int filterIndex = 0);
  TScriptedAnswers& expectOpenFiles(const std::vector<std::string>& paths, int filterIndex = 0);
  TScriptedAnswers& expectSaveFile(const std::string& path, int filterIndex = 0);
  TScriptedAnswers& expectFolder(const std::string& path);
  TScriptedAnswers& expectFileDialogCancel(EFileDialogKind kind);
  // An input query answered with this text, or cancelled.
  TScriptedAnswers& expectInput(const std::string& value);
  TScriptedAnswers& expectInputCancel();
  // A colour choice (0x00BBGGRR), or cancelled.
  TScriptedAnswers& expectColor(uint32_t color);
  TScriptedAnswers& expectColorCancel();
  TScriptedAnswers& expectPrintSetup(bool ok);
  // Opening a document whose path contains `containing`; the call returns `ok`, and when not
  // ok, `why` as the reason nothing opened it.
  TScriptedAnswers& expectOpenDocument(const std::string& containing, bool ok = true, const std::string& why = "");
  // A modal form of class T: it is shown, `act` works its controls as a user would (a
  // click that closes the form sets the result), and the form's modal result is returned
  // (mrCancel when act leaves it open). Forms act opens are answered by later expectations.
  template <class T>
  TScriptedAnswers& expectModal(std::function<void(T&)> act) {
    return vAddModal(
        typeid(T).name(), [](QDialog& d) { return dynamic_cast<T*>(&d) != nullptr; },
        [act](QDialog& d) {
          if (act) act(*dynamic_cast<T*>(&d));
        });
  }

  // Every request seen, one entry each ("message: <caption>: <text>" with "\ndetails: <details>"
  // when the box has them, "open: <title>", ...).
  const std::vector<std::string>& vsRequests() const { return mvsRequests; }
  // The flags (buttons, icon, preselected button) of every message box seen, in order.
  const std::vector<unsigned>& vuMessageFlags() const { return mvuMessageFlags; }
  // The last file dialog asked for (title, filter, index, proposed name, options).
  const TFileDialogRequest& rLastFileRequest() const { return mLastFileRequest; }
  // Expectations still waiting.
  size_t uPending() const { return mExpected.size(); }

  int iMessageBox(const TMessageRequest& request) override;
  bool bFileDialog(const TFileDialogRequest& request, TFileDialogAnswer& answer) override;
  bool bInputQuery(const std::string& caption, const std::string& prompt, std::string& value,
                   QWidget* parent) override;
  bool bChooseColor(uint32_t& color, QWidget* parent) override;
  bool bPrintSetup(QPrinter& printer, QWidget* parent) override;
  bool bOpenDocument(const std::string& path, std::string& why) override;
  int iShowModal(QDialog& form) override;

 private:
  enum class EKind { Message, File, Input, Color, Print, Document, Modal };
  struct TExpectation {
    EKind eKind = EKind::Message;
    std::string sText;  // text to contain, or the describing text
    int iAnswer = 0;    // button, filter index, or 1/0 for ok
    bool bOk = true;
    EFileDialogKind eFileKind = EFileDialogKind::Open;
    std::vector<std::string> vsPaths;
    uint32_t uColor = 0;
    std::function<bool(QDialog&)> fnIsClass;
    std::function<void(QDialog&)> fnAct;
    std::function<int()> fnLook;  // a message answered by this
    std::string sWhy;             // why a document did not open
  };
  static TExpectation mk(EKind kind, std::string text);
  TScriptedAnswers& vAdd(TExpectation e);
  TScriptedAnswers& vAddModal(const std::string& className, std::function<bool(QDialog&)> isClass,
                              std::function<void(QDialog&)> act);
  // The next expectation if it is of this kind (and accepts the request), else a failure.
  bool bTake(EKind kind, const std::string& request, TExpectation& out,
             const std::function<bool(const TExpectation&)>& accepts = {});

  std::deque<TExpectation> mExpected;
  std::vector<std::string> mvsRequests;
  std::vector<unsigned> mvuMessageFlags;
  TFileDialogRequest mLastFileRequest;
  TAnswers* mpPrevious;
};

// Draws a message request of vsRequests() ("message: Caption: text\ndetails: ...") as the
// program's box shows it, with these flags (buttons, icon), into the screenshot `name`, and
// checks it as every form is checked (it fits each screen, its texts fit).
bool bWriteMessagePicture(const std::string& request, unsigned flags, const std::string& name);

// Where a test writes the picture of a view: the build tree's screenshots/ folder
// (made when missing), file `name` (e.g. "vcl_messagebox.png").
std::string sScreenshotFile(const std::string& name);

// The application object widget tests need (made once per test program, offscreen
// under the test command).
void vEnsureTestApplication();

}  // namespace vcl
