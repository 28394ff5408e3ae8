// The plane projection's settings dialog: two pages on their own stores (projection
// parameters, position list); the values reach the filter only through OK.
#pragma once

#include <QDialog>
#include <QWidget>
#include <string>

#include "TAttributeData.h"
#include "TPosList.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QTextEdit;

// Base of the dialog's pages.
class TLvkFilterBaseForm : public QWidget {
  Q_OBJECT

 public:
  TLvkFilterBaseForm(QWidget* owner, const TAttributeData& filterStore);
  ~TLvkFilterBaseForm() override;
  virtual TAttributeData& rGetAttributeData() { return _store; }
  // 0 valid, > 0 an error, < 0 a warning; the text in message.
  virtual int iCheckParam(std::string& message);

 protected:
  void vAddText(const char* key, const char* de, const char* en);
  QString sText(const char* key);

  TAttributeData _store;
  const TAttributeData& _filterStore;
};

class TLvkFilterPlaneProjParamForm : public TLvkFilterBaseForm {
  Q_OBJECT

 public:
  TLvkFilterPlaneProjParamForm(QWidget* owner, const TAttributeData& filterStore);
  TAttributeData& rGetAttributeData() override;
  int iCheckParam(std::string& message) override;

  QGroupBox *gbLid = nullptr, *gbPlane = nullptr, *gbRotOrder = nullptr;
  QLineEdit *edLTx, *edLTy, *edLTz, *edLRx, *edLRy, *edLRz;
  QLineEdit *edPTx, *edPTy, *edPTz, *edPRx, *edPRy, *edPRz, *edPDx, *edPDy, *edPNx, *edPNy;
  QLabel *lbLTx, *lbLTy, *lbLTz, *lbLRx, *lbLRy, *lbLRz;
  QLabel *lbPTx, *lbPTy, *lbPTz, *lbPRx, *lbPRy, *lbPRz, *lbPDx, *lbPDy, *lbPNx, *lbPNy;
  QLabel* lbPSize = nullptr;
  QRadioButton *rbRotOrderXYZ = nullptr, *rbRotOrderZXY = nullptr;

 public slots:
  void FormCreate();
  void edPlaneSizeChange();

 private:
  // The edit's value, or false with the message naming the label.
  bool _bCheckEdit(QLabel* label, QLineEdit* edit, double low, double high, float& value, std::string& message);
  std::string _sFormat(const char* key, const std::string& arg);
};

class TLvkFilterPosListParamForm : public TLvkFilterBaseForm {
  Q_OBJECT

 public:
  TLvkFilterPosListParamForm(QWidget* owner, const TAttributeData& filterStore);
  TAttributeData& rGetAttributeData() override;
  int iCheckParam(std::string& message) override;

  QGroupBox* gbPosList = nullptr;
  QTextEdit* reView = nullptr;
  QCheckBox* cbPosListActive = nullptr;
  QPushButton* btLoadPosList = nullptr;
  QLineEdit* edPosListFileName = nullptr;

 public slots:
  void FormCreate();
  void btLoadPosListClick();
  void cbPosListActiveClick();

 private:
  bool _bLoad(const std::string& path, std::string& message);  // in the format its name gives
  void _vShowList();
  void _vShowError(const std::string& message);
  TPosList::TPositions _list;
};

class TLvkFilterPlaneProjForm : public QDialog {
  Q_OBJECT

 public:
  TLvkFilterPlaneProjForm(QWidget* owner, const TAttributeData& filterStore);
  // The pages' values collected into the dialog store.
  TAttributeData& rGetAttributeData();
  // The dialog store as created (texts and the pages' entries).
  const TAttributeData& rGetDialogStore() const { return _store; }

  QTabWidget* PageControl1 = nullptr;
  QPushButton* Ok = nullptr;
  QPushButton* btCancel = nullptr;
  TLvkFilterPlaneProjParamForm* pParamPage = nullptr;
  TLvkFilterPosListParamForm* pPosListPage = nullptr;

 public slots:
  void FormCreate();
  void OkClick();

 private:
  // false when the page reports an error (shown); a warning is shown and passes.
  bool _bCheckPage(TLvkFilterBaseForm& page);

  TAttributeData _store;
  const TAttributeData& _filterStore;
};
