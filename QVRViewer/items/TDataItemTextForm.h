// View of text items: the bytes as text in an editor, loading a text file into the item and
// saving the text to a file.
#pragma once

#include <QMenu>
#include <QPlainTextEdit>
#include <QToolButton>

#include "TDataItemControl.h"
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
  // The memo's text as its lines, each ended by CR LF.
  std::string sMemoBytes() const;
  bool _bChanging = false;
};
