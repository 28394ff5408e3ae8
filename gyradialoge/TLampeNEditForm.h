// Lamp data editor: the lamps a measurement was made with (at most ten), one tab each,
// kept in section "Lampe" of the result ini ("Anzahl", and per lamp "Typ<i>", "Nummer<i>",
// "Leistung<i>", "Lichtstrom<i>"; "Gesamtlichtstrom" the sum of the fluxes).
#pragma once

#include <QDialog>
#include <QWidget>
#include <string>
#include <vector>

class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QVIniFile;
class TDoubleEdit;

// One lamp's page.
class TLampe1EditForm : public QWidget {
  Q_OBJECT

 public:
  explicit TLampe1EditForm(QWidget* owner);

  // The lamp's index (0..9), the suffix of its keys; a different value marks a change.
  void vSetIndex(int index);
  int iGetIndex() const { return iLampIndex; }
  // Each field from its numbered key, else from the unnumbered one; change flag cleared.
  void vReadIni(QVIniFile* ini);
  // All four fields empty, as a lamp the file does not count; change flag cleared.
  void vClear();
  // The four texts under the numbered keys.
  void vWriteIni(QVIniFile* ini);
  // Power and flux fields: a syntax or range error is shown and gives false.
  bool bCheck();
  double dGetLichtstrom() const;
  bool bIsChanged();
  void vSetChanged(bool changed) { _bChanged = changed; }
  void vSetReadOnly(bool readOnly);
  // The page's number as its tab shows it.
  void vSetCaption(const QString& caption) { setWindowTitle(caption); }

  QLabel* lbTyp = nullptr;
  QLineEdit* edTyp = nullptr;
  QLabel* lbNummer = nullptr;
  QLineEdit* edNummer = nullptr;
  QLabel* lbLeistung = nullptr;
  QLineEdit* edLeistung = nullptr;
  QLabel* lbLichtstrom = nullptr;
  QLineEdit* edLichtstrom = nullptr;

 private:
  bool _bCheckField(QLineEdit* field, QLabel* label);

  int iLampIndex = 0;
  std::string _sRead[4];
  // The text a field shows for what was read.
  std::string _sShown(int k) const;
  bool _bChanged = false;
};

class TLampeNEditForm : public QDialog {
  Q_OBJECT

 public:
  explicit TLampeNEditForm(QWidget* owner);
  ~TLampeNEditForm() override;

  void vReadIni(QVIniFile* ini);
  void vWriteIni(QVIniFile* ini);
  bool bIsChanged();
  void vSetChanged(bool changed);
  void vSetReadOnly(bool readOnly);
  int iGetCount() const;
  TLampe1EditForm* pGetPage(int i) const { return _pages.at(static_cast<size_t>(i)); }

  QWidget* Panel1 = nullptr;
  QLabel* Label1 = nullptr;
  TDoubleEdit* deAnzahl = nullptr;
  QTabWidget* PageControl1 = nullptr;
  QWidget* Panel2 = nullptr;
  QPushButton* btClose = nullptr;
  QPushButton* btCancel = nullptr;

 public slots:
  void deAnzahlChange();
  void btCloseClick();
  void btCancelClick();

 public:
  void done(int result) override;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void FormCreate();
  void _vPageControl1Changed(int index);

  std::vector<TLampe1EditForm*> _pages;
  int iBaselineCount = 0;
  int _iCurrentTab = 0;
  bool _bSwitching = false;
};
