// The two small dialogs of the container page: the name of a new sub-folder, and the
// question box with a "for all conflicts" check box.
#pragma once

#include <QCheckBox>
#include <QDialog>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <string>

#include "QVRayFile.h"

class TGetFolderItemNameForm : public QDialog {
  Q_OBJECT
 public:
  TGetFolderItemNameForm(QWidget* owner, const QVRAYFILE_FUNC& table, QVRHANDLE container, uint32_t folder,
                         std::string& name);
  QLineEdit* edName;
  QPushButton* btOk;
  QPushButton* btCancel;
 public slots:
  void btOkClick();

 private:
  // True when the name may be used (messages shown otherwise).
  bool bCheckName(std::string& name);
  QVRAYFILE_FUNC _table;
  QVRHANDLE _container;
  uint32_t _folder;
  std::string& _name;
};

class TMsgBoxCheckForAll : public QDialog {
  Q_OBJECT
 public:
  enum { btnYes = 1, btnNo = 2, btnCancel = 4 };
  TMsgBoxCheckForAll(QWidget* owner, bool* forAll, const std::string& caption, const std::string& message,
                     unsigned buttons);
  QPlainTextEdit* mmMsg;
  QCheckBox* cbCheckForAll;
  QPushButton* btYes;
  QPushButton* btNo;
  QPushButton* btCancel;
  // Shows the box through the answer seam: 6 Yes, 7 No or 2 Cancel.
  int iShow();

 protected:
  void done(int result) override;

 private:
  bool* _pForAll;
};
