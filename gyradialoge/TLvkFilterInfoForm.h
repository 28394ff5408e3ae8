// The information texts of one LID export filter and the way to its own parameter form.
// The filter is borrowed; what its form changes lives in the plug-in until the caller
// stores it.
#pragma once

#include <QDialog>
#include <string>
#include <vector>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class TLvkFilterContainer;

class TLvkFilterInfoForm : public QDialog {
  Q_OBJECT

 public:
  TLvkFilterInfoForm(QWidget* owner, TLvkFilterContainer* filter);
  ~TLvkFilterInfoForm() override;

  // The description's lines: every line feed ends a line; text after the last one is a
  // last line when it is not empty.
  static std::vector<std::string> vsDescriptionLines(const std::string& text);

  QLabel *lbFiltername = nullptr, *lbFileExt = nullptr, *lbVersion = nullptr, *lbDate = nullptr,
         *lbCompany = nullptr, *lbDescription = nullptr;
  QLineEdit *edFiltername = nullptr, *edFileExt = nullptr, *edVersion = nullptr, *edDate = nullptr,
            *edCompany = nullptr;
  QPlainTextEdit* memoDescription = nullptr;
  QPushButton* Button1 = nullptr;
  QPushButton* btParameter = nullptr;
  QPushButton* btCancel = nullptr;

 public slots:
  void btParameterClick();

 private:
  void _vBuild();
  void FormCreate();
  void _vSetLanguageTexts();

  TLvkFilterContainer* _pFilter;
};
