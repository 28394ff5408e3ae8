// The new-job dialog: the source container, the target format and a remark of one job.
// It edits a copy of the job entry; the editor takes it back after OK.
#pragma once

#include <QDialog>

#include "TRudariridJobEntry.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TRayFormats;

class TRudariridJobEntryForm : public QDialog {
  Q_OBJECT

 public:
  TRudariridJobEntryForm(QWidget* owner, TRayFormats* formats);

  void vSetJobEntry(const TRudariridJobEntry& entry);
  // The entry with the selected format and the typed remark.
  TRudariridJobEntry& rGetJobEntry();
  int iGetFormatCount() const { return iFormatCount; }

  QLineEdit* SourceFileEdit;
  QPushButton* SelectSourceFileButton;
  QComboBox* DestFormatCB;
  QLineEdit* RemarkEdit;
  QPushButton *OkButton, *Button1;
  QLabel *Label1, *Label2, *Label3;

 public slots:
  void SelectSourceFileButtonClick();
  void OkButtonClick();

 private:
  void FormCreate();
  void _vFillFormatList();
  void vTranslate();

  TRayFormats* pRayFormats;
  TRudariridJobEntry JobEntry;
  int aiFormatCodes[32] = {};
  int iFormatCount = 0;
};
