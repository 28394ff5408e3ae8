// The "Spektrum" page of the spectral job forms: the rays get no spectral signature, the
// spectrum stored in the source container, or one read from a spectrum file. It edits
// the host's format parameters; it owns no data.
#pragma once

#include <QWidget>
#include <string>

#include "VclDialogs.h"

class QGroupBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class TGenerateRaysParam;

class TAssociateSpectrumParamForm : public QWidget {
  Q_OBJECT

 public:
  TAssociateSpectrumParamForm(QWidget* owner, const std::string& sourcePath, TGenerateRaysParam* param);

  // Mode, spectrum and name field from the object; sourcePath is the job's container.
  void vShowParam(const std::string& sourcePath);
  // The object's spectrum and its used flag follow the selected mode.
  void vTakeParam();
  bool bIsChanged() const { return bChanged; }
  void vClearChanged() { bChanged = false; }
  void vTranslate();
  // The file name last shown in the name field.
  const std::string& rsGetSpectrumFile() const { return sSpectrumFile; }

  QGroupBox* gbSpectrum = nullptr;
  QRadioButton* rbModeNoSpec = nullptr;
  QRadioButton* rbModeQVRSpec = nullptr;
  QRadioButton* rbModeLoadSpec = nullptr;
  QPushButton* btSpectrumLoad = nullptr;
  QLineEdit* edSpectrumName = nullptr;
  vcl::TOpenDialog dlgSpectroOpen;

 protected:
  // A resized name field shortens the name anew.
  bool eventFilter(QObject* watched, QEvent* event) override;

 public slots:
  void rbModeNoSpecClick();
  void rbModeQVRSpecClick();
  void rbModeLoadSpecClick();
  void btSpectrumLoadClick();

 private:
  void FormCreate();
  // sender: a user's choice (marks the page changed); nullptr when the page applies it itself.
  void _vApplyMode(QObject* sender);
  void _vShowSpectrumName(const char* fileName);
  // The name field shows the file the object names but could not load.
  bool _bNamesGoneFile() const;
  // Selects a mode button as a click would (its handler applies the mode).
  void _vSelect(QRadioButton* button, QObject* sender);

  TGenerateRaysParam* pParam;
  std::string sSourcePath;
  std::string sSpectrumFile;
  bool bUpdating = false;
  bool bChanged = false;
};

// The start path of the spectrum dialog: doubled "/" collapse into one,
// except a leading "//" of a network path.
std::string sSpectrumDialogPath(const std::string& path);
// What a read-only field of `width` pixels shows of `name` drawn in `metrics`: the name,
// or its first and last k characters around " ... " for the largest k that fits.
class QFontMetrics;
QString sElideSpectrumName(const QString& name, const QFontMetrics& metrics, int width);
