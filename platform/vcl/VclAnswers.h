// Everything a form asks of the user goes through one seam: message boxes, file and
// folder dialogs, input queries, colour and printer choice, opening a document in its
// program, and showing a form modally. The installed `TAnswers` decides how: the
// program shows Qt's dialogs (`TQtAnswers`, the default); tests install scripted
// answers so no window ever waits for a click.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class QDialog;
class QFileDialog;
class QMessageBox;
class QPrinter;
class QWidget;

namespace vcl {

// Message-box flags, with the values of the Windows call they stand in for.
constexpr unsigned MB_OK = 0x0;
constexpr unsigned MB_OKCANCEL = 0x1;
constexpr unsigned MB_ABORTRETRYIGNORE = 0x2;
constexpr unsigned MB_YESNOCANCEL = 0x3;
constexpr unsigned MB_YESNO = 0x4;
constexpr unsigned MB_RETRYCANCEL = 0x5;
constexpr unsigned MB_TYPEMASK = 0xF;
constexpr unsigned MB_ICONHAND = 0x10;
constexpr unsigned MB_ICONERROR = 0x10;
constexpr unsigned MB_ICONSTOP = 0x10;
constexpr unsigned MB_ICONQUESTION = 0x20;
constexpr unsigned MB_ICONEXCLAMATION = 0x30;
constexpr unsigned MB_ICONWARNING = 0x30;
constexpr unsigned MB_ICONASTERISK = 0x40;
constexpr unsigned MB_ICONINFORMATION = 0x40;
constexpr unsigned MB_ICONMASK = 0xF0;
constexpr unsigned MB_DEFBUTTON1 = 0x000;
constexpr unsigned MB_DEFBUTTON2 = 0x100;
constexpr unsigned MB_DEFBUTTON3 = 0x200;
constexpr unsigned MB_DEFMASK = 0xF00;
constexpr unsigned MB_APPLMODAL = 0x0000;
constexpr unsigned MB_SYSTEMMODAL = 0x1000;
constexpr unsigned MB_TASKMODAL = 0x2000;

// Buttons a message box returns.
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDABORT = 3;
constexpr int IDRETRY = 4;
constexpr int IDIGNORE = 5;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

// Results of a modal form. A close box, Esc or reject() give mrCancel.
constexpr int mrNone = 0;
constexpr int mrOk = 1;
constexpr int mrCancel = 3;
constexpr int mrYes = 6;
constexpr int mrNo = 7;

// The buttons of a message-box type, in order (IDOK, IDCANCEL, ...).
std::vector<int> viMessageBoxButtons(unsigned flags);
// The button preselected by MB_DEFBUTTONn (the first when out of range).
int iMessageBoxDefaultButton(unsigned flags);
// The answer when nobody can be asked: Cancel where offered, else No, else OK.
int iMessageBoxCancelAnswer(unsigned flags);

struct TMessageRequest {
  std::string sText;
  std::string sCaption;
  unsigned uFlags = MB_OK;
  QWidget* pParent = nullptr;
  // Shown only on request (a "Details" button): the technical part, such as an error's trace.
  std::string sDetails;
};

enum class EFileDialogKind { Open, Save, Folder };

// A file or folder dialog as a form asks for it. The filter has the form
// "Text|*.ext;*.ext2|Text|*.*"; the filter index counts from 1.
struct TFileDialogRequest {
  EFileDialogKind eKind = EFileDialogKind::Open;
  std::string sTitle;
  std::string sFilter;
  int iFilterIndex = 1;
  std::string sDefaultExt;   // without the dot
  std::string sFileName;     // proposed file (full path or name)
  std::string sInitialDir;
  bool bOverwritePrompt = false;
  bool bFileMustExist = false;
  bool bMultiSelect = false;
  QWidget* pParent = nullptr;
};

struct TFileDialogAnswer {
  std::vector<std::string> vsFiles;  // chosen files (a folder dialog gives one folder)
  int iFilterIndex = 1;              // the filter chosen, from 1
};

class TAnswers {
 public:
  virtual ~TAnswers();
  // Returns IDOK, IDCANCEL, IDYES, IDNO, ...
  virtual int iMessageBox(const TMessageRequest& request) = 0;
  // False when cancelled.
  virtual bool bFileDialog(const TFileDialogRequest& request, TFileDialogAnswer& answer) = 0;
  // value holds the proposal on entry and the typed text on true.
  virtual bool bInputQuery(const std::string& caption, const std::string& prompt, std::string& value,
                           QWidget* parent) = 0;
  // colour 0x00BBGGRR in and out.
  virtual bool bChooseColor(uint32_t& color, QWidget* parent) = 0;
  virtual bool bPrintSetup(QPrinter& printer, QWidget* parent) = 0;
  // Opens a file in the program the desktop associates with it. When nothing opens it, `why`
  // says why in the screen's language (which program or service is missing).
  virtual bool bOpenDocument(const std::string& path, std::string& why) = 0;
  // Shows the form modally and returns its modal result (mrOk, mrCancel, ...).
  virtual int iShowModal(QDialog& form) = 0;
};

// Qt's own dialogs; the default when nothing else is installed.
class TQtAnswers : public TAnswers {
 public:
  int iMessageBox(const TMessageRequest& request) override;
  bool bFileDialog(const TFileDialogRequest& request, TFileDialogAnswer& answer) override;
  bool bInputQuery(const std::string& caption, const std::string& prompt, std::string& value,
                   QWidget* parent) override;
  bool bChooseColor(uint32_t& color, QWidget* parent) override;
  bool bPrintSetup(QPrinter& printer, QWidget* parent) override;
  bool bOpenDocument(const std::string& path, std::string& why) override;
  int iShowModal(QDialog& form) override;
};

// The box TQtAnswers shows for a request, made but not shown (the caller owns it).
QMessageBox* pMakeMessageBox(const TMessageRequest& request);

// Makes a file dialog Qt's own (not the desktop's, whose texts follow the environment rather
// than the program) and has its date and size columns written as the program's language
// writes them (Qt's file list takes them from the system locale).
void vInScreenLanguage(QFileDialog& dialog);

// The installed answers (the Qt ones when none is installed).
TAnswers& rGetAnswers();
// Installs answers (not owned) for the whole process; nullptr goes back to the Qt ones.
// Returns the previous one (nullptr for the default).
TAnswers* pInstallAnswers(TAnswers* answers);

class TAnswersGuard {
 public:
  explicit TAnswersGuard(TAnswers* answers) : mPrevious(pInstallAnswers(answers)) {}
  ~TAnswersGuard() { pInstallAnswers(mPrevious); }
  TAnswersGuard(const TAnswersGuard&) = delete;
  TAnswersGuard& operator=(const TAnswersGuard&) = delete;

 private:
  TAnswers* mPrevious;
};

// The calls forms make; each goes to the installed answers.
int iMessageBox(const std::string& text, const std::string& caption, unsigned flags = MB_OK,
                QWidget* parent = nullptr);
// The same with a technical part the box shows only on request.
int iMessageBox(const std::string& text, const std::string& caption, unsigned flags, QWidget* parent,
                const std::string& details);
bool bInputQuery(const std::string& caption, const std::string& prompt, std::string& value,
                 QWidget* parent = nullptr);
bool bChooseColor(uint32_t& color, QWidget* parent = nullptr);
bool bPrintSetup(QPrinter& printer, QWidget* parent = nullptr);
bool bOpenDocument(const std::string& path);
bool bOpenDocument(const std::string& path, std::string& why);
int iShowModal(QDialog& form);

// Maps QDialog's result to a modal result: 0 (rejected, closed) gives mrCancel.
int iModalResult(int dialogResult);

}  // namespace vcl
