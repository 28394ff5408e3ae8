// Two small forms of the project browser: the log page of a measurement (the text log the
// measuring program wrote beside it) and the dialog that asks for a project or measurement
// name, normalised by the project naming rules.
#pragma once

#include <QDialog>
#include <QWidget>
#include <string>

#include "TMeasureProjectName.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

class TMeasureLogForm : public QWidget {
  Q_OBJECT

 public:
  explicit TMeasureLogForm(QWidget* owner);
  // Replaces the shown text by the whole file (plain text; Windows-1252 or UTF-8). A file
  // that cannot be read raises the file error (0x3100000 missing, 0x3200000/0x3300000).
  void vLoadFile(const std::string& path);

  QPlainTextEdit* RichEdit1 = nullptr;
};

class TMeasureProjectNameForm : public QDialog {
  Q_OBJECT

 public:
  // allowExisting false: Ok refuses a name whose project already exists.
  TMeasureProjectNameForm(QWidget* owner, bool allowExisting, const TMeasureProjectName& name);
  // The dialog names main measurement `entry` of this project, whose "Filename" is filename:
  // Ok refuses what the rename would refuse (TGetMeasureProjectList::sMeasNameObstacle): a
  // name another measurement of the project has, planned ones and supplements too, or a file
  // of the project folder, as "existing"; not a project name. A blank becomes "_" (a project
  // file ends a measurement's name at a blank), and the dialog says so.
  void vSetMeasurementOf(const TMeasureProjectName& project, int entry, const std::string& filename);

  const TMeasureProjectName& rGetName() const { return _rName; }
  // The folder entry of the base directory that has the name, also in other letter case or
  // with blanks behind it (a Windows file system holds them for one), other than the project
  // the dialog was opened for, which may change its letter case; "" when there is none.
  std::string sExistingProject() const;

  QLineEdit* edName = nullptr;
  QLabel* lbAuthorChar = nullptr;
  // Shown when Ok cleaned the typed name: the name stands in the field as it will be made,
  // and the next Ok takes it (or the user changes it first).
  QLabel* lbCleaned = nullptr;
  QPushButton* btOk = nullptr;
  QPushButton* btCancel = nullptr;

 public slots:
  void btOkClick();

 private:
  void FormCreate();
  void _vSetLanguageTexts();

  TMeasureProjectName _rName;
  bool bAllowExisting = false;
  bool _bMeasurement = false;
  TMeasureProjectName _rProject;
  int _iEntry = -1;
  std::string _sFilename;
  std::string _sInitialName;
};
