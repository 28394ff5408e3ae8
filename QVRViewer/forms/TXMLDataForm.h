// A small window showing the XML text of a utility-library XML handle (borrowed).
#pragma once

#include <QDialog>

#include "qvutils_xml.h"

class QPlainTextEdit;

class TXMLDataForm : public QDialog {
  Q_OBJECT

 public:
  TXMLDataForm(QWidget* owner, QVXMLHANDLE xml);

  // Fills the memo with the whole tree's text; a failure is shown and the memo keeps
  // its text.
  void _vUpdateMemo();

  QPlainTextEdit* Memo1 = nullptr;

 private:
  QVXMLHANDLE _hXml;
};
