// The main window of Raysmith: a narrow bar with the menus. Its hidden result window holds
// the one open container or LID file; every command works on that file or opens a dialog.
#pragma once

#include <QMainWindow>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "TProjectType.h"
#include "TWindowParamUi.h"
#include "VclDialogs.h"

class QAction;
class QLabel;
class QMenu;
class QMenuBar;
class QVIniFile;
class QVMemIniFile;
class TGyraResultForm;
class TProgressForm;
class TGyra530Config;

class TRudariridMainform : public QMainWindow {
  Q_OBJECT

 public:
  static constexpr int kHeight = 150;
  static constexpr int kMRUCount = 12;

  explicit TRudariridMainform(QWidget* owner);
  ~TRudariridMainform() override;

  // Language and access level from the arguments (without the program name).
  void vParseCommandLine(const std::vector<std::string>& args);
  void vTranslate();
  void vUpdateCaption();
  void vUpdateMenuState();
  bool bOpenFile(const char* path);
  void vFileChanged(const std::string& oldName);
  void vAddToMRU(const std::string& name);
  // Puts name on top of list without another entry of the same name, cut to the menu's items.
  static void vInsertRecentFile(std::vector<std::string>& list, const std::string& name);
  // Before the open file is dropped or replaced: unsaved edits are saved (Yes), dropped (No)
  // or keep everything as it is (Cancel, or a save that failed: false).
  bool bQuerySaveChanges();
  // Opens the first dropped file of an accepted kind (what the shell's drop hands over).
  void WMDropFiles(const std::vector<std::string>& files);
  // Releases the open container for a tool, runs it and opens the container again in
  // every case, also after an error (which then passes on); a container the tool rewrote is
  // shown as it now is. Refused (0x5000000, naming it) when another program changed the open
  // file since it was opened: the tool would work on a file the window does not show.
  void vRunOnReleasedContainer(const std::function<void()>& tool);

  // The container library's progress callbacks (user data: this window).
  static uint32_t ulProgressLoadCallback(void* user, uint32_t, const char* text, uint32_t, uint32_t position,
                                         uint32_t flags);
  static uint32_t ulProgressSaveCallback(void* user, uint32_t, const char* text, uint32_t, uint32_t position,
                                         uint32_t flags);
  bool bOnProgress(int mode, const char* text, int position, uint32_t flags);

  TGyraResultForm* pGetResultForm() const { return pResultForm; }
  TProgressForm* pGetProgressForm() const { return pProgressForm; }
  QVMemIniFile* pGetEditTemplate() const { return pEditTemplate.get(); }
  const std::vector<std::string>& rGetMRUList() const { return _vsMRU; }
  bool bIsQVRLoaded() const { return bQVRLoaded; }
  QAction* pAction(const char* objectName) const;
  // The status line at the bottom of the window: how the last command ended.
  void vShowStatus(const std::string& text);
  std::string sGetStatus() const;
  QMenu* pMenu(const char* objectName) const;

  // Menus and items (object names as the commands know them).
  QMenuBar* MainMenu1 = nullptr;
  QMenu *Datei1 = nullptr, *Optionen1 = nullptr, *Konvertieren1 = nullptr, *miTools = nullptr, *Hilfe1 = nullptr,
        *miMRU = nullptr;
  QAction *miFileLoad = nullptr, *miFileShow = nullptr, *miFileEdit = nullptr, *miFileSave = nullptr,
          *miFileSaveAs = nullptr, *miFileClose = nullptr, *N5 = nullptr, *miMeasureProjectNavigator = nullptr,
          *N1 = nullptr, *Beenden1 = nullptr, *miMRUSep = nullptr, *miMRUMenu = nullptr, *MRU01 = nullptr;
  QAction *miZielkoordinatensystem = nullptr, *miRayTracer = nullptr, *miQVRParam2GlobalParam = nullptr;
  QAction *ASAPDIS1 = nullptr, *miLucidShape = nullptr, *miLightToolsBinary = nullptr, *miTracePro = nullptr,
          *miSpeos = nullptr, *miSimulux = nullptr, *miTM25 = nullptr, *miPhotopia = nullptr, *miZemax = nullptr,
          *Lvk1 = nullptr, *N4 = nullptr, *MJobGenerator = nullptr, *MJobGeneratorMerge = nullptr;
  QAction *miLvkConverter = nullptr, *N6 = nullptr, *miRandomRays = nullptr, *miQvlQvrAddSpectrum = nullptr,
          *QVLDateiausQVRDateiextrahieren1 = nullptr, *miQVRManipLensAdjOffsets = nullptr, *miQVRRotate = nullptr,
          *QVLDateiinQVRDateieinfgen1 = nullptr, *miQVLLidSmooth = nullptr, *miCalcRayCentre = nullptr,
          *miTestSpectralRayFiles = nullptr, *N3 = nullptr, *ASCIITXT1 = nullptr, *miMergeQVRFiles = nullptr;
  QAction *miHelp = nullptr, *ber1 = nullptr;
  std::vector<QAction*> vMRUItems;

  vcl::TOpenDialog AsapOpenDialog;
  vcl::TSaveDialog AsapSaveDialog;
  vcl::TSaveDialog TXTSaveDialog;
  vcl::TOpenDialog QVROpenDialog;
  vcl::TOpenDialog QVLOpenDialog;
  vcl::TSaveDialog QVRSaveDialog;
  vcl::TSaveDialog QVLSaveDialog;
  vcl::TOpenDialog SpecOpenDialog;

 public slots:
  void Datei1Click();
  void miMRUClick();
  void miMRU0Click(QAction* item);
  void Konvertieren1Click();
  void miToolsClick();
  void miFileLoadClick();
  void miFileShowClick();
  void miFileEditClick();
  void miFileSaveClick();
  void miFileSaveAsClick();
  void miFileCloseClick();
  void miZielkoordinatensystemClick();
  void miRayTracerClick();
  void QVLDateiausQVRDateiextrahieren1Click();
  void QVLDateiinQVRDateieinfgen1Click();
  void ASCIITXT1Click();
  void miRandomRaysClick();
  void miMergeQVRFilesClick();
  void miTestSpectralRayFilesClick();
  void miCalcRayCentreClick();
  void miQvlQvrAddSpectrumClick();
  // The nine ray-file conversions of "Konvertieren".
  void ASAPDIS1Click();
  void miLucidShapeClick();
  void miLightToolsBinaryClick();
  void miTraceProClick();
  void miSpeosClick();
  void miSimuluxClick();
  void miTM25Click();
  void miPhotopiaClick();
  void miZemaxClick();
  void miQVRRotateClick();
  void miQVRManipLensAdjOffsetsClick();
  void miHelpClick();
  void ber1Click();
  // LID conversion, export and smoothing.
  void Lvk1Click();
  void miLvkConverterClick();
  void miMeasureProjectNavigatorClick();
  void miQVLLidSmoothClick();
  // The job-list editor: single conversions or a merge project.
  void MJobGeneratorClick();
  void MJobGeneratorMergeClick();

 protected:
  void closeEvent(QCloseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  // Makes caption and menus follow the holder when a load ends without showing the file
  // (failed or thrown), unless the load went through (bDone).
  // A load that does not end with the file open: the window follows the holder, and the
  // status line says which file could not be opened (nothing after a cancelled dialog).
  struct TFollowHolder {
    TRudariridMainform* pForm;
    std::string sOldName;
    bool bDone = false;
    std::string sTried;  // the file the user asked for
    ~TFollowHolder();
  };
  void _vBuildMenus();
  void FormCreate();
  void vInit();
  void vReadSettings();
  void vWriteSettings();
  void FormClose();
  void vTakeTransformParamFromQVR();
  void vTakeGeometryParamFromQVR();
  double _dHeaderCameraRadius();
  std::string _sFileName() const;
  // Creates a conversion dialog on the open container, shows it modally and deletes it.
  template <class TForm, class... TArgs>
  void _vRunConversion(const char* what, TArgs... args);
  void _vRun(const char* what, const std::function<void()>& fn);
  void _vRunJobGenerator(const char* what, TProjectType type);
  void _vSetMenusBusy(bool busy);

  TGyra530Config* _pConfig = nullptr;
  TGyraResultForm* pResultForm = nullptr;
  std::unique_ptr<QVMemIniFile> pEditTemplate;
  TProgressForm* pProgressForm = nullptr;
  bool bQVRLoaded = false;
  // The settings are written only once they were read (a failed start reads none), and only
  // what this program changed: the files it opened, merged into the list the configuration
  // holds by then, and the option when the user set it otherwise than it was read.
  bool _bSettingsRead = false;
  bool _bOptionRead = true;             // "QVRParam2GlobalParam" as read or last written
  std::vector<std::string> _vsMRU;      // most recent first
  std::vector<std::string> _vsOpened;   // entered since the list was last written, oldest first
  // The recent files the configuration (or ini, a text of it) lists, most recent first.
  std::vector<std::string> _vsReadRecentFiles(QVIniFile* ini = nullptr);
  // The parameter classes' notices reach the user while the window lives.
  raysmith::TWindowParamUiInstall _ParamUi;
  QLabel* _pStatus = nullptr;  // the status line, made with the first status
  QString _sStatus;            // the whole line it shows (elided where it has too little room)
};
