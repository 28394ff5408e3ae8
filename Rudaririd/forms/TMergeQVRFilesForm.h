// Merges a main ray-data container and a supplemental measurement of it into a new
// container. Each pick is checked at once; the two grids show the measurement ranges
// of both sources (one more row per merge recorded in a header).
#pragma once

#include <QDialog>
#include <string>

#include "QVRToolRun.h"
#include "TMergeQVRFiles.h"
#include "VclDialogs.h"

class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QVMemIniFile;

namespace vcl {
class TStringGrid;
}

class TMergeQVRFilesForm : public QDialog {
  Q_OBJECT

 public:
  static constexpr int kColumns = 11;

  explicit TMergeQVRFilesForm(QWidget* owner);
  ~TMergeQVRFilesForm() override;

  QLabel *lbSourceFile1 = nullptr, *lbSourceFile2 = nullptr, *lbDestinationFile = nullptr;
  QLineEdit *edSourceFile1 = nullptr, *edSourceFile2 = nullptr, *edDestinationFile = nullptr;
  QPushButton *btSourceFile1 = nullptr, *btSourceFile2 = nullptr, *btDestinationFile = nullptr;
  QGroupBox *gbSourceFile1 = nullptr, *gbSourceFile2 = nullptr;
  vcl::TStringGrid *sgSourceFile1 = nullptr, *sgSourceFile2 = nullptr;
  QProgressBar* ProgressBar1 = nullptr;
  QPushButton *btStart = nullptr, *btCancel = nullptr, *btClose = nullptr;
  vcl::TOpenDialog OpenDialog1;
  vcl::TOpenDialog OpenDialog2;
  vcl::TSaveDialog SaveDialog1;

 public slots:
  void btSourceFile1Click();
  void btSourceFile2Click();
  void btDestinationFileClick();
  void btStartClick();
  void btCancelClick();
  void btCloseClick();

 protected:
  void reject() override;

 private:
  void FormCreate();
  void _vShowFileProperties(vcl::TStringGrid& grid, const QVMemIniFile& header);
  void _vClearRow(vcl::TStringGrid& grid);
  void _vFitColumnWidths();
  void _vSetRunning(bool running);
  uint8_t _bProgressCallback(double percent);

  TMergeQVRFiles MergeQVRFiles;
  std::string sMainFile;
  std::string sSupplementFile;
  TChosenTarget DestChosen;  // what stood at the destination when it was chosen
  bool bMainShown = false;
  bool bSupplementShown = false;
  bool bCancel = false;
  bool bRunning = false;
};
