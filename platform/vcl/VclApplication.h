// Program entry: the application object, the C number locale, the program's title,
// version and command line for error reports, language and screen decimal separator
// from the locale; an exception that reaches the entry is shown and the entry returns 0.
#pragma once

#include <functional>
#include <memory>
#include <string>

class QWidget;

namespace vcl {

// createMainWindow runs once the application exists; the window is shown and the
// event loop runs until it ends. Returns the loop's exit code (0 after a shown error).
int iRunProgram(int argc, char** argv, const std::string& title, const std::string& version,
                const std::function<std::unique_ptr<QWidget>()>& createMainWindow);

// The folder of the running program, with a trailing '/'.
std::string sProgramFolder();

// What iRunProgram does before the main window, for programs and tests that make their
// own application object: C number locale, language and screen separator from the
// locale, title, version and command line recorded.
void vInitProgram(int argc, char** argv, const std::string& title, const std::string& version);

// From now on Qt's own dialogs and buttons speak the language the program chose, also when an
// option or a test changes it later (German: Qt's translation "qtbase_de" from the Qt
// translations folder, when installed), and Qt's default locale (dates and month names of its
// widgets) is that language's; the C library's locale stays as it is. vInitProgram calls it.
void vInstallToolkitLanguage();
// Whether Qt's German texts are in use now.
bool bToolkitLanguageLoaded();

}  // namespace vcl
