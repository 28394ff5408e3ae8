// The single-conversion dialogs: the container open in the main window becomes one ray
// file of one optical-design format, in the window thread, while the user watches.
// One dialog serves every format; a member row holds what a format names and does
// differently. The nine format classes (TFromQVRtoForms.h) only pick their row.
#pragma once

#include <QDialog>
#include <QGroupBox>
#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "ShownSetting.h"
#include "StagedRays.h"
#include "TFormatNumber.h"
#include "VclDialogs.h"

class QButtonGroup;
class QCheckBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QTimer;
class TDoubleEdit;
class TFromToLogfile;
class TGeometryParam;
class TRandomRayFile;
class TRayFile;
class TRayFormatParam;
class TRayTracerListParam;
class QVIniFile;
namespace vcl {
class TWindowCoreUserInterfaceInstall;
}

namespace qv {
class Error;
class TFileInUse;
}
namespace Gyra {
class TBasisRayGenerator;
class TImageRayFileRead;
}  // namespace Gyra

// A group of radio buttons with one selected item.
class TRadioGroup : public QGroupBox {
  Q_OBJECT
 public:
  TRadioGroup(const QString& title, int items, QWidget* parent);
  int ItemIndex() const;
  void SetItemIndex(int index);
  QRadioButton* pItem(int index) const { return _items.at(static_cast<size_t>(index)); }

 private:
  QButtonGroup* _group;
  std::vector<QRadioButton*> _items;
};

class TFromQVRtoRayFileForm : public QDialog {
  Q_OBJECT

 public:
  // What the image loop does with an error raised inside it. Every member shows it: a write
  // that fails (a full disk) must say which file and why, not end in the status line alone.
  enum class ELoopError {
    Record,          // trace kept, no box; the dialog ends as after a cancel, state 7
    RecordThenPass,  // as Record, then shown and cleaned up by Start's error path
    PassAtOnce,      // straight to Start's error path
  };

  // What Start hands the format's generator.
  struct TGeneratorArgs {
    Gyra::TImageRayFileRead* reader;
    const char* path;
    int32_t startValue;
    double flux;
    int32_t rayCount;
    int32_t unit;
    bool variable;
    const char* title;
    uint8_t specMode;
    int32_t specSize;
    const double* wavelengths;
    const double* values;
  };

  struct TMember {
    const char* className;    // trace lines
    const char* captionDe;
    const char* captionEn;
    unsigned long formatBit;  // 0: given to the constructor
    const char* section;      // settings section
    const char* formatWord;   // in the start-value hint
    const char* filterDe;
    const char* filterEn;
    const char* extension;    // save dialog default, without the dot
    bool title, unit, spectrum;
    std::unique_ptr<TRayFormatParam> (*makeParam)();
    // Sets the unit and title the member has (the others are ignored).
    void (*setFormat)(TRayFormatParam& param, int unit, const std::string& title);
    std::unique_ptr<Gyra::TBasisRayGenerator> (*makeGenerator)(const TGeneratorArgs& args);
    std::unique_ptr<TRayFile> (*makeFile)(const std::string& path);
    // Differences between the members; the defaults are what most of them do.
    bool lockOthersInState6 = false;  // amplitude, shuffle, unit, title and spectrum box off after a cancel
    bool barFullInState6 = false;
    ELoopError loopError = ELoopError::RecordThenPass;
    bool checkWriteAccess = true;
    bool catchCreationError = false;
    bool resetFilterAtStart = false;
    // A shuffle cancelled leaves the rays unshuffled under the target's name, where no file
    // stands there (an earlier file stays as it was).
    bool keepUnshuffledOnCancel = false;
    bool standardAmplitudeItems = false;  // "fest (Standard)"
    int rayCountDigits = 5;
    int otherDigits = 6;
    bool loadButtonAlwaysOn = false;  // after a conversion, whatever the box says
  };

  // States of the dialog.
  enum : int { kReady = 1, kConverting, kShuffling, kFinished, kCancelRequested, kCancelled, kFailed };

  // held: the hold on the file the window read (the reader reads through it), which Start
  // checks; null: the reader's own.
  TFromQVRtoRayFileForm(QWidget* owner, const TMember& member, unsigned long formatBit,
                        Gyra::TImageRayFileRead* reader, const qv::TFileInUse* held = nullptr);
  ~TFromQVRtoRayFileForm() override;

  // Handlers.
  void btStartClick();
  void btCancelClick();
  void btCloseClick();
  void Timer1Timer();
  void cbSpectrumUsedClick();
  void btSpectrumLoadClick();

  int iGetState() const { return _iState; }
  const TMember& rGetMember() const { return _member; }
  unsigned long ulGetFormatBit() const { return _ulFormatBit; }
  TRayFormatParam& rGetParam() { return *_pParam; }
  Gyra::TBasisRayGenerator* pGetGenerator() const { return _pGenerator.get(); }
  TRandomRayFile& rGetRandomRayFile() { return *_pRandomRayFile; }

  // "D/rays/lamp.dis" with "" and ".$$$" gives "D/rays/lamp_dis_.$$$".
  static std::string _sGetTempFilename(const std::string& target, const std::string& text, const std::string& ext);
  // "/" separators with doubled ones collapsed; a leading "//" stays.
  static std::string sNormalizePath(const std::string& path);

  // Controls, named as the form names them.
  QGroupBox* GroupBox1 = nullptr;
  QLineEdit* edQuellDatei = nullptr;
  QLineEdit* edQuellLichtstrom = nullptr;
  QLineEdit* edQuellStrahlenzahl = nullptr;
  QCheckBox* cbUseQVRGeometryData = nullptr;
  QCheckBox* cbSpectrumUsed = nullptr;     // spectral members only
  QPushButton* btSpectrumLoad = nullptr;   // spectral members only
  QLineEdit* edSpectrumName = nullptr;     // spectral members only
  QGroupBox* GroupBox3 = nullptr;
  QLineEdit* edZielDatei = nullptr;
  TDoubleEdit* deStartwert = nullptr;
  TDoubleEdit* deZiellichtstrom = nullptr;
  TDoubleEdit* deStrahlenanzahl = nullptr;
  QLabel* Label15 = nullptr;
  QLineEdit* edTitle = nullptr;              // members with a title only
  TRadioGroup* rgAmplitude = nullptr;
  TRadioGroup* rgLaengeneinheit = nullptr;   // members with a unit only
  QCheckBox* cbRandomization = nullptr;
  QGroupBox* GroupBox2 = nullptr;
  QLineEdit* edStart = nullptr;
  QLineEdit* edEnde = nullptr;
  QLineEdit* edAktuell = nullptr;
  QLineEdit* edStrahlenzahl = nullptr;
  QLineEdit* edLichtstrom = nullptr;
  QLineEdit* edProgress = nullptr;
  QLabel* paStatus = nullptr;
  QProgressBar* ProgressBar1 = nullptr;
  QPushButton* btStart = nullptr;
  QPushButton* btCancel = nullptr;
  QPushButton* btClose = nullptr;
  QTimer* Timer1 = nullptr;
  vcl::TSaveDialog SaveDialog1;
  vcl::TOpenDialog dlgSpectroOpen;

 public slots:
  // Esc does nothing: the dialog is left by Close or its window's close.
  void reject() override {}

 protected:
  // The close box, Alt+F4 and the window manager close as Close does. During a conversion
  // they cancel it as Cancel does (the question follows); the dialog closes when the user
  // confirms.
  void closeEvent(QCloseEvent* event) override;

 private:
  void _vBuild();
  void FormCreate();
  void _vTranslate();
  void _vSetDefaults();
  void _vSetState(int state);
  void _vShowStatus();
  void _vReadSettings();
  void _vWriteSettings();
  void _vCheckGeometry();
  bool _bHeaderHasGeometry() const;
  bool _bHeaderHasCoordinates() const;
  // One Start after its checks; raises every error outside the image loop.
  void _vRunStart();
  void _vInitGenerator();
  void _vSetGeometry();
  void _vStartGenerator();
  void _vOpenLogfile();
  void _vConvert();
  // An error inside the image loop, as the member handles it.
  void _vLoopError(const qv::Error& traced);
  void _vUpdateProgress();
  void _vFinishGenerator();
  void _vRandomizeRays();
  static void _vRandomizeCallback(void* self, void* argument);
  // The shuffle's stop query, at each of its steps until the shuffled file takes the target's
  // place: a cancel asked for is confirmed there and ends the shuffle.
  static bool _bRandomizeStops(void* self);
  // The loop's and the shuffle's cancel question; true when the user confirmed.
  bool _bConfirmCancel();
  void _vShowProgress(double percent);
  // Bar at 0, percent and estimated end empty: before a run, and after one that failed or
  // was cancelled.
  void _vClearProgress();
  // Removes what this Start made (its staged files, the log it opened) after a cancel or an
  // error, each by identity; an earlier file of the name and an earlier log stay. A target
  // that a complete file of this Start already replaced stays too.
  void _vDiscardStart();
  // Settles the staged files of a shuffled Start: the rays', then their rejected rays' (kept
  // where their name is free only when the rays took theirs). Returns the error that kept one
  // meant to stay from its place.
  std::exception_ptr _epSettleStaged(Gyra::EStagedEnd excluded, Gyra::EStagedEnd rays);
  QVIniFile& _rHeader() const;

  const TMember& _member;
  // Questions of the conversion's core classes (the log asking for another place) come
  // to the user through the dialog's answers.
  std::unique_ptr<vcl::TWindowCoreUserInterfaceInstall> _pCoreUserInterface;
  unsigned long _ulFormatBit;
  Gyra::TImageRayFileRead* _pReader;  // borrowed, never closed
  const qv::TFileInUse* _pHeld;       // borrowed: the window's hold on the reader's file, or null
  TFormatNumber _formatNumber{4, false};
  std::unique_ptr<TRayFormatParam> _pParam;
  std::unique_ptr<TRayTracerListParam> _pRayTracerList;
  std::unique_ptr<TGeometryParam> _pGeometry;
  std::unique_ptr<TRandomRayFile> _pRandomRayFile;
  std::unique_ptr<TFromToLogfile> _pLogfile;
  std::unique_ptr<Gyra::TBasisRayGenerator> _pGenerator;  // destroyed first

  double _dSourceFlux = 0.0;
  int64_t _llSourceRays = 0;
  int _iState = 0;
  double _dStartTime = 0.0, _dEndTime = 0.0, _dCurrentTime = 0.0;
  bool _bAbort = false;
  bool _bCloseWhenCancelled = false;  // the window's close came during a conversion
  bool _bUpdating = false;
  // What reading the settings showed of each dialog key.
  rudaririd::TShownSetting _shownStartValue, _shownRayNumber, _shownAmplitude, _shownRandomize, _shownGeometry;
  int _iImageCount = 0;
  int _iImageIndex = 0;
  // What the running Start made.
  std::string _sTarget;
  std::string _sStagedRays;      // scratch file of the rays to be shuffled, beside the target
  std::string _sStagedExcluded;  // scratch file of their rejected rays, when they are kept
  bool _bGeneratorStopped = false;
  bool _bLogOpened = false;
};
