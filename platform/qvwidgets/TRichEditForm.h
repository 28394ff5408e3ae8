// Report text window: a read-only text in a fixed-width font, with saving and copying.
#pragma once

#include <QDialog>
#include <string>

class QPlainTextEdit;

class TRichEditForm : public QDialog {
  Q_OBJECT

 public:
  explicit TRichEditForm(QWidget* owner = nullptr, const std::string& caption = {});
  // Replaces the text ("\n" or "\r\n" line ends).
  void vSetText(const std::string& text);
  void vAddText(const std::string& text);
  void vClear();
  std::string sGetText() const;
  // Asks for a file through the save dialog and writes the text (Windows-1252, CR LF; a text
  // the code page cannot hold whole as UTF-8 behind a byte-order mark), replacing an old file
  // only when the new one is complete. False when cancelled.
  bool bSaveAs();
  QPlainTextEdit* pGetEdit() const { return _pEdit; }

 private:
  QPlainTextEdit* _pEdit;
};

// Product information window: program name, version, build date and the libraries used.
class TFileVersionInfoForm : public QDialog {
  Q_OBJECT

 public:
  explicit TFileVersionInfoForm(QWidget* owner = nullptr);
  void vSetProgramName(const std::string& name);
  void vSetVersion(const std::string& version);
  // The text the window shows.
  std::string sGetInfoText() const;

 private:
  void _vUpdate();
  std::string _sName, _sVersion;
  class QLabel* _pText;
};
