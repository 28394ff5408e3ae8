/*
 * Sends each question a form asks to the answers object in force. An atomic pointer names the
 * installed object, and null means a shared TQtAnswers built on first use. The free functions look
 * the object up again on every call, so a newly installed one takes effect with the next question.
 * The button helpers need no such object: they work from the flag bits alone.
 */
#include "VclAnswers.h"

#include <QDialog>
#include <atomic>

#include "VclForms.h"

namespace vcl {

TAnswers::~TAnswers() = default;

namespace {
std::atomic<TAnswers*> gInstalled{nullptr};

TAnswers& rQtAnswers() {
  static TQtAnswers answers;
  return answers;
}
}  // namespace

// The atomic covers the pointer, not the object's lifetime: installed answers must outlive every
// call that still runs through this reference.
TAnswers& rGetAnswers() {
  TAnswers* a = gInstalled.load();
  return a ? *a : rQtAnswers();
}

TAnswers* pInstallAnswers(TAnswers* answers) { return gInstalled.exchange(answers); }

std::vector<int> viMessageBoxButtons(unsigned flags) {
  switch (flags & MB_TYPEMASK) {
    case MB_OKCANCEL: return {IDOK, IDCANCEL};
    case MB_ABORTRETRYIGNORE: return {IDABORT, IDRETRY, IDIGNORE};
    case MB_YESNOCANCEL: return {IDYES, IDNO, IDCANCEL};
    case MB_YESNO: return {IDYES, IDNO};
    case MB_RETRYCANCEL: return {IDRETRY, IDCANCEL};
    default: return {IDOK};
  }
}

int iMessageBoxDefaultButton(unsigned flags) {
  const auto buttons = viMessageBoxButtons(flags);
  // MB_DEFBUTTON2 (0x100) shifts down to index 1, which is IDNO for MB_YESNO; for MB_OK it lies
  // past the end, so IDOK is taken.
  const size_t index = (flags & MB_DEFMASK) >> 8;
  return index < buttons.size() ? buttons[index] : buttons.front();
}

int iMessageBoxCancelAnswer(unsigned flags) {
  const auto buttons = viMessageBoxButtons(flags);
  // The order of this list is the priority, not the order of the buttons. Abort/Retry/Ignore
  // offers neither Cancel nor No and so gives IDIGNORE.
  for (int wanted : {IDCANCEL, IDNO, IDIGNORE})
    for (int b : buttons)
      if (b == wanted) return b;
  return buttons.front();
}

// QDialog::Accepted is 1, the same as mrOk, so it passes through unchanged like any custom result.
int iModalResult(int dialogResult) { return dialogResult == QDialog::Rejected ? mrCancel : dialogResult; }

int iMessageBox(const std::string& text, const std::string& caption, unsigned flags, QWidget* parent) {
  return rGetAnswers().iMessageBox({text, caption, flags, parent, {}});
}
int iMessageBox(const std::string& text, const std::string& caption, unsigned flags, QWidget* parent,
                const std::string& details) {
  return rGetAnswers().iMessageBox({text, caption, flags, parent, details});
}
bool bInputQuery(const std::string& caption, const std::string& prompt, std::string& value, QWidget* parent) {
  return rGetAnswers().bInputQuery(caption, prompt, value, parent);
}
bool bChooseColor(uint32_t& color, QWidget* parent) { return rGetAnswers().bChooseColor(color, parent); }
bool bPrintSetup(QPrinter& printer, QWidget* parent) { return rGetAnswers().bPrintSetup(printer, parent); }
bool bOpenDocument(const std::string& path) {
  std::string why;
  return rGetAnswers().bOpenDocument(path, why);
}
bool bOpenDocument(const std::string& path, std::string& why) { return rGetAnswers().bOpenDocument(path, why); }
int iShowModal(QDialog& form) {
  vPlaceModal(form);
  return rGetAnswers().iShowModal(form);
}

}  // namespace vcl
