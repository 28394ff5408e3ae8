/*
 * Answers message boxes, dialogs and document openings from a queue a test fills beforehand, so no
 * user is needed. The expect calls build one expectation each and append it; the overrides of
 * TAnswers describe the incoming request as text and hand it to bTake, which compares it with the
 * front of the queue and removes it on a match. Requests must therefore arrive in the order they
 * were expected. A mismatch is reported as a test failure and gets the cancelling answer. The
 * functions at the end turn a recorded message back into a real box for a picture and prepare the
 * application object.
 */
#include "TScriptedAnswers.h"

#include "VclApplication.h"
#include "VclFields.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <cxxabi.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "FormCheck.h"

namespace vcl {

namespace {
// "TOuterForm" rather than the mangled name, for readable failures.
std::string sClassName(const char* mangled) {
  // __cxa_demangle returns a buffer from malloc, hence the free as deleter. A name it cannot
  // demangle comes back unchanged, so a failure text still names something.
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(mangled, nullptr, nullptr, &status), std::free);
  return status == 0 && name ? std::string(name.get()) : std::string(mangled);
}

const char* sKindName(EFileDialogKind k) {
  switch (k) {
    case EFileDialogKind::Open: return "open";
    case EFileDialogKind::Save: return "save";
    default: return "folder";
  }
}
}  // namespace

TScriptedAnswers::TExpectation TScriptedAnswers::mk(EKind kind, std::string text) {
  TExpectation e;
  e.eKind = kind;
  e.sText = std::move(text);
  return e;
}

// Installing hands back the answers in force until now. They are kept for the destructor, so
// nested objects must end in reverse order of their construction.
TScriptedAnswers::TScriptedAnswers() : mpPrevious(pInstallAnswers(this)) {}

// ADD_FAILURE records a failure without throwing or returning, so every expectation left over is
// reported, not just the first.
TScriptedAnswers::~TScriptedAnswers() {
  pInstallAnswers(mpPrevious);
  for (const auto& e : mExpected) ADD_FAILURE() << "expected request never came: " << e.sText;
}

// Returning the object lets a test chain its expectations; the order of the chain is the order in
// which the requests must come.
TScriptedAnswers& TScriptedAnswers::vAdd(TExpectation e) {
  mExpected.push_back(std::move(e));
  return *this;
}

TScriptedAnswers& TScriptedAnswers::expectMessage(const std::string& containing, int button) {
  TExpectation e = mk(EKind::Message, containing);
  e.iAnswer = button;
  return vAdd(std::move(e));
}

// The answer is not known yet: iMessageBox calls the function when the box is asked for and puts
// its result into iAnswer.
TScriptedAnswers& TScriptedAnswers::expectMessage(const std::string& containing, std::function<int()> look) {
  TExpectation e = mk(EKind::Message, containing);
  e.fnLook = std::move(look);
  return vAdd(std::move(e));
}

// For file expectations iAnswer holds the filter index and sText only describes the expectation in
// failure texts; matching goes by the dialog kind alone.
TScriptedAnswers& TScriptedAnswers::expectOpenFiles(const std::vector<std::string>& paths, int filterIndex) {
  TExpectation e = mk(EKind::File, std::string("open dialog choosing ") + (paths.empty() ? "" : paths.front()));
  e.eFileKind = EFileDialogKind::Open;
  e.vsPaths = paths;
  e.iAnswer = filterIndex;
  return vAdd(std::move(e));
}
TScriptedAnswers& TScriptedAnswers::expectOpenFile(const std::string& path, int filterIndex) {
  return expectOpenFiles({path}, filterIndex);
}
TScriptedAnswers& TScriptedAnswers::expectSaveFile(const std::string& path, int filterIndex) {
  TExpectation e = mk(EKind::File, "save dialog choosing " + path);
  e.eFileKind = EFileDialogKind::Save;
  e.vsPaths = {path};
  e.iAnswer = filterIndex;
  return vAdd(std::move(e));
}
TScriptedAnswers& TScriptedAnswers::expectFolder(const std::string& path) {
  TExpectation e = mk(EKind::File, "folder dialog choosing " + path);
  e.eFileKind = EFileDialogKind::Folder;
  e.vsPaths = {path};
  return vAdd(std::move(e));
}
// The kind still has to match: an expected cancel of a save dialog does not answer an open dialog.
TScriptedAnswers& TScriptedAnswers::expectFileDialogCancel(EFileDialogKind kind) {
  TExpectation e = mk(EKind::File, std::string(sKindName(kind)) + " dialog cancelled");
  e.eFileKind = kind;
  e.bOk = false;
  return vAdd(std::move(e));
}
// The typed text travels as the single entry of vsPaths, where bInputQuery reads it with front().
TScriptedAnswers& TScriptedAnswers::expectInput(const std::string& value) {
  TExpectation e = mk(EKind::Input, "input query answered " + value);
  e.vsPaths = {value};
  return vAdd(std::move(e));
}
TScriptedAnswers& TScriptedAnswers::expectInputCancel() {
  TExpectation e = mk(EKind::Input, "input query cancelled");
  e.bOk = false;
  return vAdd(std::move(e));
}
TScriptedAnswers& TScriptedAnswers::expectColor(uint32_t color) {
  TExpectation e = mk(EKind::Color, "colour dialog");
  e.uColor = color;
  return vAdd(std::move(e));
}
TScriptedAnswers& TScriptedAnswers::expectColorCancel() {
  TExpectation e = mk(EKind::Color, "colour dialog cancelled");
  e.bOk = false;
  return vAdd(std::move(e));
}
TScriptedAnswers& TScriptedAnswers::expectPrintSetup(bool ok) {
  TExpectation e = mk(EKind::Print, "printer setup");
  e.bOk = ok;
  return vAdd(std::move(e));
}
TScriptedAnswers& TScriptedAnswers::expectOpenDocument(const std::string& containing, bool ok, const std::string& why) {
  TExpectation e = mk(EKind::Document, containing);
  e.bOk = ok;
  e.sWhy = why;
  return vAdd(std::move(e));
}
// The class name arrives mangled, from typeid, and serves only the failure text; isClass decides
// the match by dynamic_cast, so a form derived from the expected class is accepted too.
TScriptedAnswers& TScriptedAnswers::vAddModal(const std::string& className,
                                               std::function<bool(QDialog&)> isClass,
                                               std::function<void(QDialog&)> act) {
  TExpectation e = mk(EKind::Modal, "modal form " + sClassName(className.c_str()));
  e.fnIsClass = std::move(isClass);
  e.fnAct = std::move(act);
  return vAdd(std::move(e));
}

// The request is recorded before it is checked, so unexpected ones are listed as well. On a
// mismatch `out` is untouched and the expectation stays at the front, to be met by a later request
// or reported again by the destructor.
bool TScriptedAnswers::bTake(EKind kind, const std::string& request, TExpectation& out,
                             const std::function<bool(const TExpectation&)>& accepts) {
  mvsRequests.push_back(request);
  if (mExpected.empty()) {
    ADD_FAILURE() << "unexpected request: " << request;
    return false;
  }
  const TExpectation& next = mExpected.front();
  // The kind is compared first, so `accepts` sees only expectations of its own kind and may rely
  // on their fields, such as fnIsClass of a modal form.
  if (next.eKind != kind || (accepts && !accepts(next))) {
    ADD_FAILURE() << "unexpected request: " << request << "\n  expected: " << next.sText;
    return false;
  }
  // `next` refers into the queue, so it must be copied before pop_front destroys the element.
  out = next;
  mExpected.pop_front();
  return true;
}

int TScriptedAnswers::iMessageBox(const TMessageRequest& r) {
  TExpectation e;
  // The details (an error's trace) come after the text; an expectation may name either.
  const std::string text =
      "message: " + r.sCaption + ": " + r.sText + (r.sDetails.empty() ? std::string() : "\ndetails: " + r.sDetails);
  // The text searched leaves out the caption: an expectation naming only words of the caption does
  // not match.
  const std::string shown = r.sText + "\n" + r.sDetails;
  mvuMessageFlags.push_back(r.uFlags);
  if (!bTake(EKind::Message, text, e,
             [&](const TExpectation& x) { return shown.find(x.sText) != std::string::npos; }))
    return iMessageBoxCancelAnswer(r.uFlags);
  // The expectation has already left the queue, so requests raised inside the function are
  // answered by the ones after it. It may return kReturn too, which is translated next.
  if (e.fnLook) e.iAnswer = e.fnLook();
  if (e.iAnswer == kReturn) e.iAnswer = iMessageBoxDefaultButton(r.uFlags);
  const auto buttons = viMessageBoxButtons(r.uFlags);
  // A test cannot press a button the box lacks: answering IDYES to a box with only OK fails and
  // yields the cancel answer.
  if (std::find(buttons.begin(), buttons.end(), e.iAnswer) == buttons.end()) {
    ADD_FAILURE() << "the box has no button " << e.iAnswer << ": " << text;
    return iMessageBoxCancelAnswer(r.uFlags);
  }
  return e.iAnswer;
}

bool TScriptedAnswers::bFileDialog(const TFileDialogRequest& r, TFileDialogAnswer& answer) {
  TExpectation e;
  mLastFileRequest = r;
  const std::string text = std::string(sKindName(r.eKind)) + " dialog: " + r.sTitle + " [" + r.sFilter + "]";
  if (!bTake(EKind::File, text, e, [&](const TExpectation& x) { return x.eFileKind == r.eKind; })) return false;
  if (!e.bOk) return false;
  answer.vsFiles = e.vsPaths;
  // Index 0 leaves the value the caller put into the answer.
  if (e.iAnswer > 0) answer.iFilterIndex = e.iAnswer;
  return true;
}

bool TScriptedAnswers::bInputQuery(const std::string& caption, const std::string& prompt, std::string& value,
                                   QWidget*) {
  TExpectation e;
  if (!bTake(EKind::Input, "input: " + caption + ": " + prompt, e) || !e.bOk) return false;
  value = e.vsPaths.front();
  return true;
}

bool TScriptedAnswers::bChooseColor(uint32_t& color, QWidget*) {
  TExpectation e;
  if (!bTake(EKind::Color, "colour dialog", e) || !e.bOk) return false;
  color = e.uColor;
  return true;
}

bool TScriptedAnswers::bPrintSetup(QPrinter&, QWidget*) {
  TExpectation e;
  return bTake(EKind::Print, "printer setup", e) && e.bOk;
}

// The path matches when it contains the expected text. The reason is filled only when nothing was
// opened, and it is empty for an unexpected request.
bool TScriptedAnswers::bOpenDocument(const std::string& path, std::string& why) {
  TExpectation e;
  const bool opened = bTake(EKind::Document, "open document: " + path, e,
                            [&](const TExpectation& x) { return path.find(x.sText) != std::string::npos; }) &&
                      e.bOk;
  why = opened ? std::string() : e.sWhy;
  return opened;
}

int TScriptedAnswers::iShowModal(QDialog& form) {
  TExpectation e;
  const std::string text = "modal form " + sClassName(typeid(form).name()) + ": " +
                           form.windowTitle().toStdString();
  if (!bTake(EKind::Modal, text, e, [&](const TExpectation& x) { return x.fnIsClass(form); })) return mrCancel;
  // Shown as exec() would show it (its show handlers run), then worked by the test.
  form.setResult(0);
  // show() returns at once where exec() would wait, so the test's function runs next, in this same
  // call. The result was reset first, so one left from an earlier showing is not taken for this
  // one.
  form.show();
  e.fnAct(form);
  const int result = form.result();
  if (form.isVisible()) form.hide();
  return iModalResult(result);
}

std::string sScreenshotFile(const std::string& name) { return qvtest::sScreenshotFile(name); }

// Undoes the text iMessageBox composed. For "message: Save: Keep?\ndetails: x" the rest after 9
// characters has its first ": " at 4 and the details mark at 11, so the caption is "Save", the
// text the 5 characters from 6, "Keep?", and the details start at 21, "x". Returns false for a
// request of another kind.
bool bWriteMessagePicture(const std::string& request, unsigned flags, const std::string& name) {
  if (request.rfind("message: ", 0) != 0) return false;
  const std::string rest = request.substr(9);
  const size_t colon = rest.find(": "), details = rest.find("\ndetails: ");
  if (colon == std::string::npos) return false;
  TMessageRequest shown;
  shown.sCaption = rest.substr(0, colon);
  shown.sText = rest.substr(colon + 2, details == std::string::npos ? std::string::npos : details - colon - 2);
  if (details != std::string::npos) shown.sDetails = rest.substr(details + 10);
  shown.uFlags = flags;
  std::unique_ptr<QMessageBox> box(pMakeMessageBox(shown));
  // Shown, as the program shows it: a box lays out and wraps its text only when shown. It must
  // fit every screen a window must fit.
  const std::string suffix = ".png";
  // "box.png" is passed on as "box"; a name consisting of the suffix alone stays whole, as nothing
  // would be left of it.
  const bool png = name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
  qvtest::vCheckForm(*box, png ? name.substr(0, name.size() - suffix.size()) : name);
  return true;
}

void vEnsureTestApplication() {
  qvtest::vEnsureTestApplication();
  vInstallToolkitLanguage();  // Qt's own texts follow each test's language, as in the programs
  vInstallFieldRules();       // entries taken before commands, the wheel kept from unfocused fields
}

}  // namespace vcl
