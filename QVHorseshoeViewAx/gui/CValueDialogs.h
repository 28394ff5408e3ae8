// The small modal dialogs the chromaticity control and its objects ask single values with.
// Controls carry their resource ids as object names ("1" OK, "2" Cancel, edits and labels by
// id). The texts of the current language (or of the container's translation) are put in each
// time the dialog is shown, so a container that translates can answer by then. Entered numbers
// are read from the start of at most 14 characters, locale-free; a bad entry is explained in a
// message box through the answer seam and the dialog stays open.
#pragma once

#include <optional>
#include <string>

#include <QDialog>

#include "CStringResource.h"

class QComboBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;

class CInternDialog : public QDialog, public CStringResource {
public:
  // The fields in rows (label, field); OK and Cancel below them or, with buttonsRight, beside.
  CInternDialog(int resourceId, const char* caption, bool buttonsRight, QWidget* parent);

  // Shows the dialog through the answer seam: true after OK.
  bool Run();

protected:
  virtual void ApplyTexts() = 0;
  // Called by OK: read the fields; true stores and closes.
  virtual bool ReadFields() = 0;

  // The next row: a label alone, or a label with its field (at least `width` dialog units of
  // the resource layout wide), or a label with a given field.
  QLabel* AddLabel(int id, const char* text);
  QLineEdit* AddEdit(int labelId, const char* text, int id, int width = 42);
  void AddRow(int labelId, const char* text, QWidget* field);
  QLabel* Label(int id) const;
  QLineEdit* Edit(int id) const;

  std::string Text(int number) { return GetString(number); }
  void SetIntField(int editId, int stringNumber, int labelId, int value);
  void SetDoubleField(int editId, int stringNumber, int labelId, double value);
  bool ReadIntField(int editId, int labelId, int minimum, int maximum, int& value);
  bool ReadDoubleField(int editId, int labelId, double minimum, double maximum, double& value);

  void showEvent(QShowEvent* event) override;

private:
  void Complain(const std::string& message);
  void OnOk();
  QGridLayout* m_fields = nullptr;

  QPushButton* m_ok = nullptr;
  QPushButton* m_cancel = nullptr;
};

class CAlphaDialog : public CInternDialog {
public:
  explicit CAlphaDialog(QWidget* parent = nullptr);
  int m_alpha = 255;

protected:
  void ApplyTexts() override;
  bool ReadFields() override;
};

class CStringDlg : public CInternDialog {
public:
  explicit CStringDlg(QWidget* parent = nullptr);
  std::optional<std::string> m_text;  // UTF-8; none when empty

protected:
  void ApplyTexts() override;
  bool ReadFields() override;
};

class CIntDlg : public CInternDialog {
public:
  explicit CIntDlg(QWidget* parent = nullptr);
  int m_value = 0, m_min = 0, m_max = 0;

protected:
  void ApplyTexts() override;
  bool ReadFields() override;
};

class CDoubleDlg : public CInternDialog {
public:
  explicit CDoubleDlg(QWidget* parent = nullptr);
  double m_value = 0, m_min = 0, m_max = 0;

protected:
  void ApplyTexts() override;
  bool ReadFields() override;
};

class CRefColorDlg : public CInternDialog {
public:
  explicit CRefColorDlg(QWidget* parent = nullptr);
  double m_red = 0, m_green = 0, m_blue = 0;
  bool m_entered = false;

protected:
  void ApplyTexts() override;
  bool ReadFields() override;
};

class CColorCircleDlg : public CInternDialog {
public:
  explicit CColorCircleDlg(QWidget* parent = nullptr);
  int m_colorSpace = 5;  // 1 xy .. 6 rg
  double m_radius = 100, m_L = 50, m_dim1 = 0, m_dim2 = 0;
  int m_pointCount = 100;

protected:
  void ApplyTexts() override;
  bool ReadFields() override;

private:
  void SetAxisLabels();
  QComboBox* m_space = nullptr;
};
