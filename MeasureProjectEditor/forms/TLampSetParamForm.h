// The lamp dialogs of a measurement project: one page per lamp (type, number, power,
// luminous flux) and the dialog over a project's lamp list with its count. Each form edits
// its own copy; the caller takes the list after Ok.
#pragma once

#include <QDialog>
#include <QWidget>
#include <vector>

#include "TLampParam.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class TDoubleEdit;

// One lamp's page.
class TLampParamForm : public QWidget {
  Q_OBJECT

 public:
  TLampParamForm(QWidget* owner, const TLampParam& lamp);

  // Takes the lamp, clears the change flag and shows it.
  void vSetLampParam(const TLampParam& lamp);
  // The lamp as the controls hold it (power and flux below 0 raise the setters' errors).
  TLampParam& rGetLampParam();
  bool bIsChanged() const { return _bChanged; }
  // Shows the lamp without taking edits.
  void vSetReadOnly(bool readOnly);

  QLabel* lbType = nullptr;
  QLabel* lbNumber = nullptr;
  QLabel* lbPower = nullptr;
  QLabel* lbLuminousFlux = nullptr;
  QLineEdit* edType = nullptr;
  QLineEdit* edNumber = nullptr;
  TDoubleEdit* dePower = nullptr;
  TDoubleEdit* deLuminousFlux = nullptr;

 public slots:
  void CommitCallback();

 private:
  void FormCreate();
  void _vShowParam();
  void _vSetLanguageTexts();

  TLampParam _rLamp;
  bool _bUpdating = false;
  bool _bChanged = false;
};

// The lamp list: the count and a tab page per lamp.
class TLampSetParamForm : public QDialog {
  Q_OBJECT

 public:
  static constexpr int kMaxLamps = 10;

  TLampSetParamForm(QWidget* owner, const TLampSetParam& lampSet);
  ~TLampSetParamForm() override;

  // A changed count, or a change on any page.
  bool bIsChanged() const;
  // The list with every page's lamp.
  TLampSetParam& rGetLampSetParam();
  // View mode, where nothing typed could be kept: the count and every page show their
  // values without taking edits, and Ok is the only button.
  void vSetReadOnly(bool readOnly);
  bool bIsReadOnly() const { return _bReadOnly; }
  int iGetPageCount() const { return static_cast<int>(_vpPages.size()); }
  TLampParamForm* pGetPage(int i) const { return _vpPages.at(static_cast<size_t>(i)); }

  QWidget* Panel1 = nullptr;
  QLabel* lbNumber = nullptr;
  TDoubleEdit* deCount = nullptr;
  QTabWidget* PageControl1 = nullptr;
  QWidget* Panel2 = nullptr;
  QPushButton* Button1 = nullptr;
  QPushButton* btCancel = nullptr;

 public slots:
  void deCountChange();

 private:
  void FormCreate();
  void _vUpdatePages(bool reload);
  void _vSetLanguageTexts();

  TLampSetParam _rLampSet;
  std::vector<TLampParamForm*> _vpPages;
  bool _bUpdating = false;
  bool _bChanged = false;
  bool _bReadOnly = false;
};
