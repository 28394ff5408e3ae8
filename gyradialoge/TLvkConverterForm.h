// "Lvk Export": converts one LID file (".qvl", or a reference-photometer ".ref" holding
// the same LID sections) through one of the configured LID export filters. The filter
// writes "<destination without extension>.<its extension>" ("_ref" added for a ".ref"
// source). The dialog owns its filter list; closing it unloads every filter library.
#pragma once

#include <QDialog>
#include <string>

#include "TLvkFilterListParam.h"
#include "VclDialogs.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TLvkFilterContainer;

class TLvkConverterForm : public QDialog {
  Q_OBJECT

 public:
  explicit TLvkConverterForm(QWidget* owner);
  ~TLvkConverterForm() override;

  TLvkFilterListParam& rGetFilterList() { return _FilterList; }
  const std::string& rsGetSourceFile() const { return _sSourceFile; }
  const std::string& rsGetDestFile() const { return _sDestFile; }

  QLabel* lbFilter = nullptr;
  QComboBox* coFilter = nullptr;
  QPushButton* btFilterSettings = nullptr;
  QPushButton* btSourceFile = nullptr;
  QLineEdit* edSourceFile = nullptr;
  QPushButton* btDestFile = nullptr;
  QLineEdit* edDestFile = nullptr;
  QLabel* lbState = nullptr;
  QPushButton* btStart = nullptr;
  QPushButton* btCancel = nullptr;
  vcl::TOpenDialog OpenDialog1;
  vcl::TSaveDialog SaveDialog1;

 public slots:
  void btSourceFileClick();
  void btDestFileClick();
  void btStartClick();
  void btFilterSettingsClick();
  void coFilterChange();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  enum EState { stIdle, stRunning, stFailed, stDone };
  void _vBuild();
  void FormCreate();
  void _vSetLanguageTexts();
  void _vFillFilterList();
  TLvkFilterContainer* _pGetSelectedFilter(int* index = nullptr);
  void _vShowFilterInfo();
  void _vShowState(EState state);
  // A string attribute of a filter, read into a buffer of this size.
  static std::string _sAttribute(TLvkFilterContainer& filter, const char* key, int size);

  TLvkFilterListParam _FilterList;
  std::string _sSourceFile;
  std::string _sDestFile;
  bool _bDestConfirmed = false;  // chosen in the save dialog, which asked about an existing file
  bool _bCloseAtOnce = false;  // no filter configured: the dialog closes as soon as it shows
};
