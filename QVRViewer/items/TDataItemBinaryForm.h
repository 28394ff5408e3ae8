// View of any other item: holds the bytes unchanged, shows name, size and type, loads and
// saves files and opens a private copy in the program the desktop associates with it.
#pragma once

#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>

#include "TDataItemControl.h"
#include "VclDialogs.h"

class TDataItemBinaryForm : public TDataItemControl {
  Q_OBJECT
 public:
  TDataItemBinaryForm(QWidget* owner, bool readOnly);
  ~TDataItemBinaryForm() override;

  void vSetData(const char* name, const char* ext, const void* data, uint32_t size, const void* settings,
                uint32_t settingsSize) override;
  void vGetData(void* buffer, uint32_t bufferSize, uint32_t* sizeOut) override;
  bool bSetReadOnly(bool value) override;
  int iGetType() const override { return qvr::itBinary; }

  void vLoadFile(const std::string& path);
  void vSaveFile(const std::string& path);
  // Writes the private copy to open; 0, or -1 when the previous copy cannot be removed.
  int iWriteTempFile();
  const std::string& sTempFile() const { return _szTempFile; }

  QToolButton* ToolButton1;
  QMenu* FilePopupMenu;
  QAction* miLoadFile;
  QAction* miSaveFile;
  QGroupBox* gbBinaryFile;
  QLabel* lbFileName;
  QLabel* labelName;
  QLabel* lbFileSize;
  QLabel* labelFileSizeValue;
  QLabel* lbFileExt;
  QLabel* labelFileExtValue;
  QPushButton* btViewFile;
  vcl::TOpenDialog OpenDialog1;
  vcl::TSaveDialog SaveDialog1;

 public slots:
  void miLoadFileClick();
  void miSaveFileClick();
  void btViewFileClick();

 private:
  void vShowFileInfo();
  void vSetLanguage();
  std::string _data;
  bool _bHasData = false;
  std::string _szTempFile;
};
