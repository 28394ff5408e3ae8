// View of text items: the bytes as text in an editor, loading a text file into the item and
// saving the text to a file. The item keeps its bytes until its text is edited; an edited
// text keeps the item's encoding and line ends.
#pragma once

#include <QMenu>
#include <QPlainTextEdit>
#include <QToolButton>

#include "TDataItemControl.h"
#include "TextCodec.h"
#include "VclDialogs.h"

class TDataItemTextForm : public TDataItemControl {
  Q_OBJECT
 public:
  TDataItemTextForm(QWidget* owner, bool readOnly);

  void vSetData(const char* name, const char* ext, const void* data, uint32_t size, const void* settings,
                uint32_t settingsSize) override;
  void vGetData(void* buffer, uint32_t bufferSize, uint32_t* sizeOut) override;
  bool bSetReadOnly(bool value) override;
  int iGetType() const override { return qvr::itText; }

  void vLoadFile(const std::string& path);
  void vSaveFile(const std::string& path);

  QPlainTextEdit* Memo1;
  QToolButton* ToolButton1;
  QMenu* FilePopupMenu;
  QAction* miLoadFile;
  QAction* miSaveFile;
  vcl::TOpenDialog OpenDialog1;
  vcl::TSaveDialog SaveDialog1;

 public slots:
  void Memo1Change();
  void miLoadFileClick();
  void miSaveFileClick();

 private:
  // The bytes of the text: those the item came with (or the loaded file's) while the memo
  // shows their text unchanged, else the memo's text in the item's form.
  std::string sMemoBytes() const;
  // The memo's text with "\n" between its lines.
  QString sMemoText() const;
  // Shows bytes (up to the first zero byte) as the item's unedited text.
  void _vShowBytes(std::string bytes);
  bool _bChanging = false;
  std::string _sBytes;
  qv::TTextForm _form;
  QString _sShown;
};
