// "Lvk-Anzeigeoptionen": the standing normalisation of the LID pages, absolute (cd) or
// per 1000 lm of lamp flux (cd/klm), kept in the configuration ("LvkShowOptionsForm"/
// "NormCdKLm"). German only.
#pragma once

#include <QDialog>

class QGroupBox;
class QPushButton;
class QRadioButton;
class QVIniFile;

class TLvkShowOptionsForm : public QDialog {
  Q_OBJECT

 public:
  explicit TLvkShowOptionsForm(QWidget* owner);

  void vReadIni(QVIniFile* ini = nullptr);
  void vWriteIni(QVIniFile* ini = nullptr);
  bool bGetNormCdKLm() const;
  void vSetNormCdKLm(bool on);

  QGroupBox* gbNorm = nullptr;
  QRadioButton* rbLvkSOptNormCd = nullptr;
  QRadioButton* rbLvkSOptNormCdKLm = nullptr;
  QPushButton* btOk = nullptr;
  QPushButton* btCancel = nullptr;

 public slots:
  void btOkClick();
  void btCancelClick();
};
