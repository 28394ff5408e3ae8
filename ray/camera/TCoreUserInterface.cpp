#include "TCoreUserInterface.h"

#include <mutex>
#include <thread>

namespace Gyra {

TCoreUserInterface::~TCoreUserInterface() = default;

void TCoreUserInterface::vShowMessage(const std::string&, const std::string&) {}

bool TCoreUserInterface::bAskOpenFile(const TFileDialogRequest&, std::string&) { return false; }

bool TCoreUserInterface::bAskSaveFile(const TFileDialogRequest&, std::string&) { return false; }

int iSilentAnswer(unsigned flags) {
  switch (flags & 0xFu) {
    case 3:  // Yes/No/Cancel
    case 4:  // Yes/No
      return 7;
    case 1:  // OK/Cancel
    case 2:  // Abort/Retry/Ignore
    case 5:  // Retry/Cancel
      return 2;
    default:
      return 1;
  }
}

int TCoreUserInterface::iAskQuestion(const std::string&, const std::string&, unsigned flags) {
  return iSilentAnswer(flags);
}

namespace {
std::mutex gMutex;
TCoreUserInterface* gInstalled = nullptr;
std::thread::id gOwner;

TCoreUserInterface& rSilent() {
  static TCoreUserInterface silent;
  return silent;
}
}  // namespace

TCoreUserInterface& rGetCoreUserInterface() {
  std::lock_guard<std::mutex> lock(gMutex);
  if (gInstalled && gOwner == std::this_thread::get_id()) return *gInstalled;
  return rSilent();
}

bool bUserSeesMessages() {
  std::lock_guard<std::mutex> lock(gMutex);
  return gInstalled && gOwner == std::this_thread::get_id();
}

TCoreUserInterface* pInstallCoreUserInterface(TCoreUserInterface* ui) {
  std::lock_guard<std::mutex> lock(gMutex);
  TCoreUserInterface* old = gInstalled;
  gInstalled = ui;
  gOwner = std::this_thread::get_id();
  return old;
}

}  // namespace Gyra
