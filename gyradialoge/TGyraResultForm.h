// The result window: shows and edits one measurement result file, a LID file (".qvl") or
// the header of a ray-data container (".qvr"), on twelve tab pages. One hidden instance is
// the main window's file holder: it owns the open container reader and the LIDs of the
// open file and lends the reader to conversions and ray tools.
//
// Every page is created once, docked into its tab and fed from the loaded file's ini text
// in a fixed order; the container page "Zusatzdaten" exists only where the viewer's item
// views are built.
#pragma once

#include <QDialog>
#include <cstdint>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "FileInUse.h"
#include "QVRayFile.h"
#include "TImageRayFileRead.h"
#include "TLvkData.h"
#include "VclDialogs.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QVIniFile;
class QVMemIniFile;
class QWidget;
class TIniFileEditForm;
class TLampeNEditForm;
class TSpecFileBinding;
namespace spectral {
struct TColorMeasures;
struct TSpectrumInfo;
}  // namespace spectral
class TLichtstaerkeGrafikForm;
class TLichtstaerkeTabelleForm2;
class TImageRayDataForm;
class TOcxMeasureDevicesDataForm;
class TPoleMonitoringResultForm;
class TPoleMonitoringTabForm2;
class TSMMeasureResultForm;
class TQVRDataContainerForm;
namespace Gyra {
class TBurnInResultForm;
}

class TGyraResultForm : public QDialog {
  Q_OBJECT

 public:
  // Bottom buttons (mask of iSetButtons / iGetButtons).
  static constexpr int kButtonLaden = 1;
  static constexpr int kButtonSpeichern = 2;
  static constexpr int kButtonOk = 16;
  static constexpr int kButtonCancel = 32;
  // File kinds the window accepts.
  static constexpr unsigned kKindQvl = 1;
  static constexpr unsigned kKindQvr = 2;
  static constexpr unsigned kKindBoth = 3;

  // Generic creation only: view mode, nothing else built.
  explicit TGyraResultForm(QWidget* owner);
  // Builds the window: the template must exist, a given file too (0x5100000 otherwise).
  // filePath may be null or empty. Runs FormCreate at the end.
  TGyraResultForm(QWidget* owner, const std::string& templatePath, const char* filePath, int buttons,
                  unsigned fileKinds, bool readOnly, int8_t accessLevel);
  ~TGyraResultForm() override;

  // --- the file holder ---
  QVMemIniFile* pGetIniFile() { return _pHeaderIni.get(); }
  QVMemIniFile* pGetTemplateIniFile() { return _pTemplateIni.get(); }
  Gyra::TImageRayFileRead* pGetRayFile() { return &_RayFile; }
  Gyra::TLvkData& rGetLvkData() { return _Lvk; }
  Gyra::TLvkData& rGetPhotoLvkData() { return _PhotoLvk; }
  Gyra::TLvkData& rGetCamPhotoLvkData() { return _CamPhotoLvk; }
  int iGetFileKind() const { return static_cast<int>(_uFileKinds); }
  const char* pcGetFilename() const { return _sFileName.c_str(); }
  // The hold on the file the window read (paused while a tool rewrites it): a tool reads the
  // window's file through it, never by name, and judges other programs' changes against the
  // window's read.
  const qv::TFileInUse& rGetFileInUse() const { return _FileInUse; }
  int8_t cGetAccessLevel() const { return _cAccessLevel; }
  // True when the extension, lower-cased, is ".qvr".
  static bool bIsRayFile(const std::string& path);

  int iGetButtons() const;
  // Shows and places the buttons; returns the mask in force before.
  int iSetButtons(int mask);
  // View (true) or edit mode; returns the previous mode.
  bool bSetReadOnly(bool readOnly);
  bool bGetReadOnly() const { return _bReadOnly; }
  // Sets or clears the change state; returns the previous own flag.
  bool bSetChange(bool changed);
  bool bIsChanged() const;

  // Open dialog, then bLoadFile.
  // The open dialog, then the file chosen; tried (when given) receives the chosen path.
  bool bOpen(std::string* tried = nullptr);
  // Loads a file into all pages; an empty name empties the window and returns true.
  bool bLoadFile(std::string name);
  // 0 success, 1 read failure (shown), 2 no LID data (warned). The file read is held as in
  // use ("the open container", "the open LID file") while it is the window's: no save but
  // the window's own replaces it, under any name.
  int iReadFile(const std::string& path, bool readLid);
  // The same for the very file held holds (known by its name), wherever that name leads now:
  // a host that has the file open (the viewer's container handle) shows what it holds.
  int iReadHeldFile(const qv::TFileInUse& held, bool readLid);
  // A read of a container that takes longer than this (a large file on a slow disk) shows its
  // progress in a window whose "Abbrechen" stops it (nothing is loaded then, and nothing
  // said); returns the delay before. 0.5 s unless a test sets another.
  static std::chrono::milliseconds vSetLoadProgressDelay(std::chrono::milliseconds delay);
  // true: closes the reader and the container handle and lets the file go for a while (a tool
  // may rewrite it, or a spectrum be added; the host has asked about unsaved edits before);
  // false: holds it again and follows it (bFollowFile, dropping edits): a file this program
  // rewrote meanwhile is read again, otherwise reader and handle open the very file the
  // window held again.
  void vReleaseRayFile(bool release);
  // One picture of the file: when a command of this program rewrote the window's file since
  // the window read it (a tool onto the open container, an import, the LID replaced), the
  // window reads it again, and an edit starts from what it now holds. Unsaved edits are never
  // dropped unasked: with them the window reads again only with dropEdits (the user chose to
  // drop them before the command); else it keeps them, and a save onto the file is refused.
  // Another program's change is not taken over: the window keeps its version, and a save onto
  // the file is refused. True when the file was read again.
  bool bFollowFile(bool dropEdits = false);
  // Whether the window's file is as the window read it: its name leads to it and nobody
  // changed it since (true when no file is loaded).
  bool bFileUnchanged() const;
  // Whether "Speichern unter..." can write the version the window shows: not for a container
  // another program wrote into, whose records are no longer those read.
  bool bCanSaveUnderAnotherName() const;
  void vClear();

  // --- general data (editor and templates) ---
  void vSetTemplate(QVMemIniFile* templ, const char* listKey, const char* filePath, bool refresh);
  // Sections "UserTemplate/<name>" of a ".qvl" or ".qvr" as sections "<name>"; null when none.
  static std::unique_ptr<QVMemIniFile> pGetUserTemplate(const char* path);
  bool bSectionExists(const std::string& section) const;
  int iReadInteger(const std::string& section, const std::string& key, int def);
  void vWriteString(const std::string& section, const std::string& key, const std::string& value);
  void vWriteFloat(const std::string& section, const std::string& key, double value);
  void vDeleteSection(const std::string& section);
  void vDeleteEntry(const std::string& section, const std::string& key);
  // Camera radius of the header's current lens; 0x900000 when a lens key is missing.
  double dGetCameraRadius() const;
  // The generated target-geometry text of a container ("GeometryParam"/"Info").
  void vShowGeometryInfo();

  // --- pages, modes, normalisation and efficiency ---
  int iUpdateViews(bool readLid);
  // Fluxes of an ini: LID flux, lamp flux (the LID flux when no lamp flux is given).
  static void vGetLuminousFlux(QVIniFile& ini, double& lampFlux, double& lidFlux, bool& lampFluxGiven);
  void vUpdateEfficiency(double lampFlux, double lidFlux, bool lampFluxGiven);
  // The maximum a general page shows ("Lvk"/"Lichtstaerkemaximum"): the LID's as a save writes
  // it at this flux; an empty field for a LID without values, whose keys of the maximum then
  // leave the header too (when given). A field that shows it already (to 15 digits) keeps its text.
  static void vShowLidMaximum(TIniFileEditForm& page, QVIniFile* header, const Gyra::TLvkData& lid, double lidFlux);
  bool bOpenDataContainer(QVIniFile& ini);
  void vUpdateLidTabs();
  void vUpdateRayTabs();
  void vUpdateNormControls();
  void vUpdateMinSize();
  // Page feeders: each feeds its page from the ini and returns whether it shows data.
  bool bShowMeasureDevices(QVIniFile& ini);
  bool bShowBurnIn(QVIniFile& ini);
  bool bShowPoleMonitoring(QVIniFile& ini);

  // --- spectra and photometer LIDs ---
  // Loads the spectral-file library and creates its handle (run by FormCreate).
  void vLoadSpectralLibrary();
  bool bShowSpectralData(QVIniFile& ini);
  // Loads the "Spectral" sections of a result ini into a spectral page (through a private
  // temporary copy); raises when the page cannot load them. path names the result file.
  static void vLoadSpectralSection(TSMMeasureResultForm& page, QVIniFile& ini, const std::string& path);
  // Reads one spectrum file through the library; false (after a message) for a format it
  // does not know or a file without spectra.
  bool bImportSpectrum(const std::string& path, std::vector<double>& wavelengths, std::vector<double>& values,
                       spectral::TColorMeasures& colors, spectral::TSpectrumInfo& info, bool& integral);
  void vWriteSpectralData(const std::vector<double>& wavelengths, const std::vector<double>& values,
                          const spectral::TColorMeasures& colors, const spectral::TSpectrumInfo& info, bool integral);
  // Removes every spectrum and renews the spectral handle; false when there were none.
  bool bDeleteSpectra();
  bool bShowPhotoLid(QVIniFile& ini, bool readLid);
  bool bReadCamPhotoLid(QVIniFile& ini, bool readLid);
  bool bDeletePhotoLid();
  TSpecFileBinding* pGetSpectralLibrary() const { return _pSpecLib.get(); }

  // --- saving and closing ---
  bool bSaveAs();
  // Writes the result to the target; false (after a message) when it cannot. A file of the
  // open file's kind may replace the open file itself (under any name); any other file in
  // use is refused by the save, naming it.
  bool bSaveFile(std::string target);
  // Writes a ".qvl" file; false after the error was shown.
  bool vWriteIniFile(QVMemIniFile* copy, const std::string& path, bool writeValues);
  // The close question; canClose false keeps the window open.
  void FormCloseQuery(bool& canClose);
  // The modal result the window closes (or closed) with.
  int iGetModalResult() const { return _iModalResult; }
  // How many saves the window made, and the header as the last of them left it (what the file
  // now holds): a host that puts a header back after cancelled edits takes this one when a
  // save came meanwhile.
  unsigned uGetSaveCount() const { return _uSaves; }
  const QVMemIniFile& rGetSavedHeader() const { return *_pSavedHeader; }

  // The dialogs of the window (hosts may preset them).
  vcl::TOpenDialog OpenDialog1;
  vcl::TSaveDialog SaveDialog1;
  vcl::TOpenDialog SpecOpenDialog;

  // Controls.
  QLineEdit* edFileName = nullptr;
  QTabWidget* PageControl1 = nullptr;
  QWidget* tsAllgemein = nullptr;
  QWidget* tsGrafik = nullptr;
  QWidget* tsPhotoLvkGrafik = nullptr;
  QWidget* tsTabelle = nullptr;
  QWidget* tsPhotoLvkTabelle = nullptr;
  QWidget* tsRayData = nullptr;
  QWidget* tsOcxMeasureDeviceData = nullptr;
  QWidget* tsBurnInResult = nullptr;
  QWidget* tsPoleMonitoringResult = nullptr;
  QWidget* tsPoleMonitoringTab = nullptr;
  QWidget* tsSMMeasureResult = nullptr;
  QWidget* tsDataContainer = nullptr;
  QWidget* PanelAllgemeinMain = nullptr;
  QWidget* PanelAllgemeinButtons = nullptr;
  QPushButton* btAllgemeinDelete = nullptr;
  // Main panels the pages are docked into, button panels (shown in edit mode) and their buttons.
  QWidget *PanelPhotoLidGfkMain = nullptr, *PanelPhotoLidGfkButtons = nullptr;
  QWidget *PanelPhotoLidTabMain = nullptr, *PanelPhotoLidTabButtons = nullptr;
  QWidget *PanelOcxMMain = nullptr, *PanelOcxMButtons = nullptr;
  QWidget *PanelBurnInMain = nullptr, *PanelBurnInButtons = nullptr;
  QWidget *PanelPMGfkMain = nullptr, *PanelPMGfkButtons = nullptr;
  QWidget *PanelPMTabMain = nullptr, *PanelPMTabButtons = nullptr;
  QWidget *PanelSpecMain = nullptr, *PanelSpecButtons = nullptr;
  QPushButton *btPhotoLidGfkDelete = nullptr, *btPhotoLidTabDelete = nullptr, *btOcxMDelete = nullptr,
              *btBurnInDelete = nullptr, *btPMGfkDelete = nullptr, *btPMTabDelete = nullptr,
              *btSpecDelete = nullptr, *btSpecLoad = nullptr;
  QWidget* PanelBottom = nullptr;
  QPushButton* btLaden = nullptr;
  QPushButton* btSpeichern = nullptr;
  QPushButton* btOk = nullptr;
  QPushButton* btCancel = nullptr;
  QPushButton* btOptions = nullptr;
  QCheckBox* cbNormCdKLm = nullptr;
  QCheckBox* cbNormIllu = nullptr;
  QCheckBox* cbNormCamFlux = nullptr;

  TIniFileEditForm* pGetIniFileEditForm() const { return _pIniFileEditForm; }
  TLampeNEditForm* pGetLampeNEditForm() const { return _pLampeNEditForm; }
  TLichtstaerkeGrafikForm* pGetLvkGrafik() const { return _pLvkGrafik; }
  TLichtstaerkeTabelleForm2* pGetLvkTabelle() const { return _pLvkTabelle; }
  TLichtstaerkeGrafikForm* pGetPhotoLvkGrafik() const { return _pPhotoLvkGrafik; }
  TLichtstaerkeTabelleForm2* pGetPhotoLvkTabelle() const { return _pPhotoLvkTabelle; }
  TImageRayDataForm* pGetImageRayData() const { return _pImageRayData; }
  TOcxMeasureDevicesDataForm* pGetMeasureDevices() const { return _pOcxMeasureDevices; }
  Gyra::TBurnInResultForm* pGetBurnIn() const { return _pBurnIn; }
  TPoleMonitoringResultForm* pGetPoleMonitoringGraph() const { return _pPoleMonitoringGraph; }
  TPoleMonitoringTabForm2* pGetPoleMonitoringTab() const { return _pPoleMonitoringTab; }
  TSMMeasureResultForm* pGetSpectral() const { return _pSpectral; }

 public slots:
  void btLadenClick();
  void btSpeichernClick();
  void btAllgemeinDeleteClick();
  void cbNormCdKLmClick();
  void cbNormIlluClick();
  void cbNormCamFluxClick();
  void btOptionsClick();
  void PageControl1Change();
  void btOcxMDeleteClick();
  void btBurnInDeleteClick();
  void btPMDeleteClick();
  void btSpecLoadClick();
  void btSpecDeleteClick();
  void btPhotoLidDeleteClick();

  // Answers of the general-data editor.
  void vOnEditLampData(QObject* sender);
  void vOnLuminousFluxEdited(QObject* sender);
  // A lamp's flux typed on the page: the total and the cd/klm pages follow at once.
  void vOnLampFluxEdited(QObject* sender);
  void vOnApplyGeometry(QObject* sender);
  void vOnEditTargetGeometry(QObject* sender);
  void vOnEditTargetCoordinates(QObject* sender);
  void vOnEntriesSelected();

 public:
  void done(int result) override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void _vBuildControls();
  void FormCreate();
  void _vTranslate();
  void _vPlaceBottom();
  int _iBottomRowWidth() const;  // the room the bottom row needs, from its buttons and boxes
  void _vResetEditor();
  void _vRegisterAnswers();
  void _vFreeContainerHandle();
  void _vShowReadError(const std::string& path);
  void _vSetNormBox(QCheckBox* box, bool checked);
  void _vNormBoxSwitched(QCheckBox* box);
  std::unique_ptr<QVMemIniFile> _pMakeSaveCopy(bool rayTarget);
  void _vWriteLidMaxima(QVMemIniFile& out);
  // bSaveFile; saved (when given) holds the file written, which the caller reads again at once:
  // reader and handle are left for that read to open.
  bool _bSaveFile(std::string target, qv::TFileInUse* saved);
  // iReadFile; held: the file to read (null: the one path leads to now).
  int _iReadFile(const std::string& path, bool readLid, const qv::TFileInUse* held);
  // path: where it is written; target: the file a failure names when path is its scratch file.
  bool _bWriteQvl(QVMemIniFile* copy, const std::string& path, bool writeValues, const std::string& target = {});
  void _vSaveContainer(const QVMemIniFile& copy, const std::string& tempPath);
  void _vBuildPages();
  void _vApplyTabs();
  void _vSetTab(QWidget* sheet, bool visible);
  void _vPassNorm(QCheckBox* box, bool on);
  double _dMeasureDateTime(QVIniFile& ini);
  bool _bDeleteSections(int page);
  // Efficiency and the four LID pages take the fluxes.
  void _vShowFluxes(double lampFlux, double lidFlux, bool lampFluxGiven);
  // The editor's values into the header, the lamps' total following their fluxes on the page
  // and in the header (a save, Übernehmen: however the edit reaches the file).
  void _vTakeEditorValues();
  void _vShowMaximum(double lidFlux);
  // Runs the delete of the page that owns a whole section (burn-in, devices, pole
  // monitoring, spectra, photometer LID) and feeds the page again; false for other sections.
  bool _bDeleteOwningPage(const std::string& section);
  void _vInitSpectralView();

  std::unique_ptr<QVMemIniFile> _pHeaderIni;
  std::unique_ptr<QVMemIniFile> _pTemplateIni;
  std::unique_ptr<QVMemIniFile> _pSavedHeader;
  unsigned _uSaves = 0;
  unsigned _uFileKinds = kKindBoth;
  bool _bReadOnly = true;
  bool _bChanged = false;
  bool _bSavedSinceShown = false;
  bool _bGeometryChanged = false;
  int8_t _cAccessLevel = 0;
  bool _bBurnInShown = false, _bDevicesShown = false, _bPoleMonitoringShown = false, _bSpectralShown = false,
       _bDataContainerShown = false;

  TIniFileEditForm* _pIniFileEditForm = nullptr;
  TLampeNEditForm* _pLampeNEditForm = nullptr;
  TLichtstaerkeGrafikForm* _pLvkGrafik = nullptr;
  TLichtstaerkeTabelleForm2* _pLvkTabelle = nullptr;
  TLichtstaerkeGrafikForm* _pPhotoLvkGrafik = nullptr;
  TLichtstaerkeTabelleForm2* _pPhotoLvkTabelle = nullptr;
  TImageRayDataForm* _pImageRayData = nullptr;
  TOcxMeasureDevicesDataForm* _pOcxMeasureDevices = nullptr;
  Gyra::TBurnInResultForm* _pBurnIn = nullptr;
  TPoleMonitoringTabForm2* _pPoleMonitoringTab = nullptr;
  TPoleMonitoringResultForm* _pPoleMonitoringGraph = nullptr;
  TSMMeasureResultForm* _pSpectral = nullptr;
  TQVRDataContainerForm* _pDataContainer = nullptr;

  std::unique_ptr<TSpecFileBinding> _pSpecLib;
  QVRAYFILE_FUNC _QVRayFile{};
  QVRHANDLE _hContainer = 0;

  Gyra::TLvkData _Lvk;
  Gyra::TLvkData _PhotoLvk;
  Gyra::TLvkData _CamPhotoLvk;
  Gyra::TImageRayFileRead _RayFile;
  std::string _sTemplatePath;
  std::string _sFileName;
  qv::TFileInUse _FileInUse;  // the file at _sFileName, the very one read
  // An empty hold in the role the window holds path in ("the open container", "the open LID file").
  static qv::TFileInUse _HoldFor(const std::string& path);
  // The window has no file from now on.
  void _vForgetFile();
  bool _bBusy = false;
  int _iModalResult = 0;
  bool _bBuilt = false;
};
