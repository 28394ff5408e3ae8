// What core classes need of a user: a message, a file to open, a file to save.
//
// Core code never shows windows itself. The window layer installs an implementation
// for the thread that runs the windows; every other thread (batch jobs, previews)
// and every program without windows gets the silent default: messages go nowhere
// and file dialogs count as cancelled.
#pragma once

#include <string>

namespace Gyra {

// A file dialog as the core asks for it. The filter uses the "Text|*.EXT|Text|*.*"
// form; the window layer converts it to its toolkit's form.
struct TFileDialogRequest {
  std::string sFilter;
  std::string sDefaultExt;  // without the dot
  std::string sFileName;    // proposed file name
  std::string sTitle;
  bool bOverwritePrompt = false;
  bool bHideReadOnly = false;
};

class TCoreUserInterface {
 public:
  virtual ~TCoreUserInterface();
  // A message with a caption, shown modally by a window layer.
  virtual void vShowMessage(const std::string& text, const std::string& caption);
  // True and the chosen path, or false when cancelled.
  virtual bool bAskOpenFile(const TFileDialogRequest& request, std::string& path);
  virtual bool bAskSaveFile(const TFileDialogRequest& request, std::string& path);
  // A question with the message-box flags of the window layer (MB_YESNO = 4,
  // MB_YESNOCANCEL = 3, MB_OKCANCEL = 1, ...). Returns the button pressed as
  // IDOK 1, IDCANCEL 2, IDYES 6, IDNO 7. Silently: No where offered, else Cancel, else OK.
  virtual int iAskQuestion(const std::string& text, const std::string& caption, unsigned flags);
};

// The silent answer to a question with these flags (No, else Cancel, else OK).
int iSilentAnswer(unsigned flags);

// The interface for the calling thread: the installed one on the thread that
// installed it, the silent default on every other thread.
TCoreUserInterface& rGetCoreUserInterface();
// True on the thread that runs the windows (an interface is installed there): a message
// reaches a user. Elsewhere what the core would only show must become an error.
bool bUserSeesMessages();
// Installs an implementation (not owned) bound to the calling thread; nullptr goes
// back to the silent default. Returns the previous one.
TCoreUserInterface* pInstallCoreUserInterface(TCoreUserInterface* ui);

// Installs an implementation for a scope and puts the previous one back at its end,
// also when a test or a handler leaves early.
class TCoreUserInterfaceGuard {
 public:
  explicit TCoreUserInterfaceGuard(TCoreUserInterface* ui) : mPrevious(pInstallCoreUserInterface(ui)) {}
  ~TCoreUserInterfaceGuard() { pInstallCoreUserInterface(mPrevious); }
  TCoreUserInterfaceGuard(const TCoreUserInterfaceGuard&) = delete;
  TCoreUserInterfaceGuard& operator=(const TCoreUserInterfaceGuard&) = delete;

 private:
  TCoreUserInterface* mPrevious;
};

}  // namespace Gyra
