// The core's user interface on the GUI thread: messages, questions and file dialogs
// of core classes go through the form layer's answers. Header-only, so the core's
// installation state stays in the module that links the core (link raycamera).
#pragma once

#include "TCoreUserInterface.h"
#include "VclAnswers.h"
#include "VclDialogs.h"

namespace vcl {

class TWindowCoreUserInterface : public Gyra::TCoreUserInterface {
 public:
  explicit TWindowCoreUserInterface(QWidget* parent = nullptr) : mpParent(parent) {}

  void vShowMessage(const std::string& text, const std::string& caption) override {
    iMessageBox(text, caption, MB_OK, mpParent);
  }
  bool bAskOpenFile(const Gyra::TFileDialogRequest& request, std::string& path) override {
    TOpenDialog d;
    return bRun(d, request, path);
  }
  bool bAskSaveFile(const Gyra::TFileDialogRequest& request, std::string& path) override {
    TSaveDialog d;
    if (!request.bOverwritePrompt) d.Options &= ~ofOverwritePrompt;
    return bRun(d, request, path);
  }
  int iAskQuestion(const std::string& text, const std::string& caption, unsigned flags) override {
    return iMessageBox(text, caption, flags, mpParent);
  }

 private:
  bool bRun(TFileDialogBase& d, const Gyra::TFileDialogRequest& request, std::string& path) {
    d.Filter = request.sFilter;
    d.DefaultExt = request.sDefaultExt;
    d.FileName = request.sFileName;
    d.Title = request.sTitle;
    if (request.bOverwritePrompt) d.Options |= ofOverwritePrompt;
    if (!d.Execute(mpParent)) return false;
    path = d.FileName;
    return true;
  }
  QWidget* mpParent;
};

// Installs the window interface on the calling (GUI) thread for the life of this
// object; a main window holds one as a member.
class TWindowCoreUserInterfaceInstall {
 public:
  explicit TWindowCoreUserInterfaceInstall(QWidget* parent = nullptr) : mUi(parent), mGuard(&mUi) {}

 private:
  TWindowCoreUserInterface mUi;
  Gyra::TCoreUserInterfaceGuard mGuard;
};

}  // namespace vcl
