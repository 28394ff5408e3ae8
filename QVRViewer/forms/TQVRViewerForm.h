// Main window of the viewer: opens one ray-data container through the container-file
// library and shows it on pages docked as tabs; the tab "QVL-Manipulation" carries the
// LID tools (TQVRViewerLid.cpp).
#pragma once

#include <QMainWindow>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "QVRayFile.h"
#include "TWindowParamUi.h"
#include "VclDialogs.h"

class QAction;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QTabWidget;
class QTimer;
class TDoubleEdit;
class TGyraResultForm;
class TInfoOpen;
class TDoubleScanCenterAdjustForm;
class TImageRayDataForm2;
class TQVRAdminForm;
class TQVRDataContainerForm;
class TSanityCheckForm;
class TQVRGeometrieParamForm;

class TQVRViewerForm : public QMainWindow {
  Q_OBJECT

 public:
  // args: the command line, the program first. Start-up runs here; when it fails the
  // window asks for the end of the program (bTerminateRequested) and builds nothing more.
  TQVRViewerForm(QWidget* owner, const std::vector<std::string>& args);
  ~TQVRViewerForm() override;

  bool bTerminateRequested() const { return _bTerminate; }
  bool bGetExpertMode() const { return bExpertMode; }
  QVRHANDLE hGetContainer() const { return pRayFileHandle; }
  // The configuration file start-up looks for: $QV_CONFIG_FILE, else "qvrviewer.ini" in
  // the program's folder.
  static std::string sConfigFile();
  // The language of the command line ("-e", "-g"); without either the locale's stays.
  static void vParseLanguage(const std::vector<std::string>& args);
  // The ray generator window's own configuration: "RayGenerator.ini" in the program's folder
  // ("" for that; tests give another).
  std::string sRayGeneratorConfigFile;

  // Closes the open container and opens this one, attaching it to every page.
  void vOpenFile(const std::string& fileName);
  // Shows the pages by file state and mode and enables the file commands (argument
  // false: an operation runs, they are disabled).
  void vUpdatePages(bool enable);
  void vShowError(bool withLibraryText, const std::string& text);
  // "what" (a format with the file's name) on that file, the library's reason and the code.
  void vShowFileError(const char* what, const std::string& fileName, uint32_t code, const std::string& reason);
  // A save of the open container failed with that code.
  void vShowSaveError(uint32_t code);
  // Saves the open container into its file, or under newName, which it then goes on as,
  // and attaches the pages again; false after a failure (shown) or without a container.
  bool bSaveContainer(const std::string& newName = "");
  // Before the open container is dropped (another file, closing the program): unsaved edits
  // are saved (Yes), dropped (No) or keep everything (Cancel, or a failed save: false).
  bool bQuerySaveChanges();
  // The open container's file name ("" without one).
  std::string sContainerName() const;
  void vReadLidParameters();
  // The line of the recalculation group that names the grid it uses.
  void vShowLidGrid(double phiStep, double thetaStep);

  // --- layout
  QTabWidget* PageControl1 = nullptr;
  QScrollArea* sbPages = nullptr;  // holds PageControl1: what the screen has no room for scrolls
  QWidget* TabSheet1 = nullptr;  // "QVL-Manipulation"
  QProgressBar* pbProgress = nullptr;
  QPushButton* btQvrCancelAction = nullptr;
  QAction* miOpenFile = nullptr;
  QAction* miSaveFile = nullptr;
  QAction* miSaveFileAs = nullptr;
  QAction* miSaveQvlAs = nullptr;
  QAction* Beenden1 = nullptr;
  QAction* miOpenRayGenerator = nullptr;
  vcl::TSaveDialog SaveDialog1;
  vcl::TOpenDialog OpenDialog1;
  std::unique_ptr<TInfoOpen> InfoOpen;  // the extended open dialog of "Öffnen ..."

  // --- the LID tab
  QPlainTextEdit* Memo1 = nullptr;
  QCheckBox* cbSymmetrieAufheben = nullptr;
  QCheckBox* cbSmooth = nullptr;
  TDoubleEdit* deSmoothPhiWidth = nullptr;
  TDoubleEdit* deSmoothThetaWidth = nullptr;
  QCheckBox* cbChangeRes = nullptr;
  TDoubleEdit* deDc = nullptr;
  TDoubleEdit* deDg = nullptr;
  QCheckBox* cbRotate = nullptr;
  TDoubleEdit* deRx = nullptr;
  TDoubleEdit* deRy = nullptr;
  TDoubleEdit* deRz = nullptr;
  QPushButton* btLidInterfaceTest = nullptr;
  QLineEdit* Edit5 = nullptr;
  QGroupBox* GroupBox1 = nullptr;
  TDoubleEdit* deLvkDeltaTheta = nullptr;
  TDoubleEdit* deLvkDeltaPhi = nullptr;
  TDoubleEdit* deLvkTheta1 = nullptr;
  TDoubleEdit* deLvkTheta2 = nullptr;
  TDoubleEdit* deLvkPhi1 = nullptr;
  TDoubleEdit* deLvkPhi2 = nullptr;
  QPushButton* btCalcLidImg = nullptr;
  QProgressBar* ProgressBar1 = nullptr;
  QGroupBox* GroupBox2 = nullptr;
  TDoubleEdit* deLidResPhi = nullptr;
  TDoubleEdit* deLidResTheta = nullptr;
  QLabel* lbLidGrid = nullptr;  // the grid the recalculation uses
  QCheckBox* cbLidSmooth = nullptr;
  TDoubleEdit* deLidSmoothWPhi = nullptr;
  TDoubleEdit* deLidSmoothWTheta = nullptr;
  QCheckBox* cbLidTransform = nullptr;
  TDoubleEdit* deLidRotX = nullptr;
  TDoubleEdit* deLidRotY = nullptr;
  TDoubleEdit* deLidRotZ = nullptr;
  TDoubleEdit* deLidTX = nullptr;
  TDoubleEdit* deLidTY = nullptr;
  TDoubleEdit* deLidTZ = nullptr;
  QCheckBox* cbNearField = nullptr;
  TDoubleEdit* edNFRadius = nullptr;  // metres, a number field
  QPushButton* btCalcLid = nullptr;
  QPushButton* btLidCalcCancel = nullptr;
  QProgressBar* pbCalcLid = nullptr;
  QTimer* tmCalcLid = nullptr;

  // --- pages (owned through the page control; null until created)
  TGyraResultForm* pResultForm = nullptr;
  TQVRAdminForm* pAdminForm = nullptr;
  TImageRayDataForm2* pImageRayForm = nullptr;
  TQVRDataContainerForm* pDataContainerForm = nullptr;
  TQVRGeometrieParamForm* pGeometryForm = nullptr;
  TSanityCheckForm* pSanityCheckForm = nullptr;
  TDoubleScanCenterAdjustForm* pDoubleScanForm = nullptr;

 public slots:
  void miOpenFileClick();
  void miSaveFileClick();
  void miSaveFileAsClick();
  void btQvrCancelActionClick();
  void miOpenRayGeneratorClick();
  void Beenden1Click();
  // LID tab
  void btCalcLidImgClick();
  void btCalcLidClick();
  void tmCalcLidTimer();
  void btLidCalcCancelClick();
  void miSaveQvlAsClick();
  void btLidInterfaceTestClick();
  void cbSmoothClick();

 protected:
  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  static uint32_t ulProgressCallback(void* context, uint32_t, const char*, uint32_t, uint32_t percent, uint32_t);
  static uint32_t ulLidProgressCallback(void* context, uint32_t, const char*, uint32_t, uint32_t percent, uint32_t);

  void FormCreate(const std::vector<std::string>& args);
  void vBuildLayout();
  void vBuildLidTab();
  void vCreatePages();
  void vDockPage(QWidget& page);
  std::string sTemplatePath() const;
  // "QVR Viewer - " and the file's name with its extension.
  void vSetCaption(const std::string& fileName);
  // Pages hand back and take the container (the geometry page writes its settings first
  // when asked).
  void vDetachPages(bool writeGeometry);
  // A page that cannot use the container's header closes it after one message naming the
  // file (fileName, or the container's name when empty) and why.
  void vAttachPages(const std::string& fileName);
  // Closes the container: the pages let go of it, the handle is released, the caption
  // names no file.
  void vCloseContainer();
  // An open or save for its scope: commands off and cancel on at the start; at the end,
  // in every case, progress full, cancel off, commands on.
  class TFileOperation {
   public:
    explicit TFileOperation(TQVRViewerForm& form);
    ~TFileOperation();
    TFileOperation(const TFileOperation&) = delete;
    TFileOperation& operator=(const TFileOperation&) = delete;

   private:
    TQVRViewerForm& _form;
  };
  void vEndFileOperation();
  // The window grows to show its pages whole, as far as its screen allows.
  void vFitToPages();
  void vEndLidRun();
  // Asks through SaveDialog1, shared by every "save as" of the window, for a file to write:
  // this default extension, filter and title (empty: the toolkit's own), proposing `proposed`
  // (a file of the command's own kind, never the last command's choice).
  bool bAskSaveFile(const char* ext, const char* filter, const std::string& proposed, const std::string& title = {});
  void FormDestroy();

  // Places of the pages other parts of the viewer provide: each creates its page with
  // the window as owner, docks it (vDockPage) and initialises it; the set-file calls hand
  // the page the container (0 detaches). They do nothing while the page is not built.
  void vCreateAdminPage();
  void vCreateImageRayPage();
  void vCreateSanityCheckPage();
  void vCreateDoubleScanPage();
  void vAdminSetFile(QVRHANDLE handle);
  void vImageRaySetFile(QVRHANDLE handle);
  void vSanityCheckSetFile(QVRHANDLE handle, const std::string& fileName);
  void vDoubleScanSetFile(QVRHANDLE handle, const std::string& fileName);
  // The ray generator window, shown modally (the ray generator provides it).
  void vRunRayGenerator();

  QVRAYFILE_FUNC tRayFile{};
  QVRHANDLE pRayFileHandle = 0;
  std::string sProgramPath;
  bool bExpertMode = false;
  bool _bTerminate = false;
  // The parameter classes' notices reach the user while the window lives.
  raysmith::TWindowParamUiInstall _ParamUi;
  bool _bFileOperation = false;   // an open or save runs (the callback processes events)
  bool _bCancelRequested = false;  // "Abbrechen" clicked during it
  bool _bLidBusy = false;          // the LID picture or interface test runs
};
