// Pictures of the main windows for the manual, taken offscreen at build time on the demo
// the run command starts on: the converter's main window and menus, the result window's
// pages, the dialogs its commands open, the project navigator and the viewer's pages.
#pragma once

#include <string>
#include <vector>

namespace manual {

struct TScreens {
  std::vector<std::string> vsWritten;   // picture files written
  std::vector<std::string> vsProblems;  // what went wrong on the way (messages the forms showed, ...)
};

// Takes the pictures in the current language (TLanguage) on the demo in demoFolder
// (qvsample::writeDemo) and writes them as PNG files into imageFolder. Every question a
// form asks is answered without a window: file dialogs are cancelled unless the step
// plans an answer, messages are recorded as problems. Needs the application object.
TScreens tWriteScreens(const std::string& demoFolder, const std::string& imageFolder);

}  // namespace manual
