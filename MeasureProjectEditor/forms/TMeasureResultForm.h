// The results of one measurement of a measurement project: its result file (a ray-data
// container ".qvr" or a LID file ".qvl"), its log and its scan raw-data files, each on a
// page of its own. The project navigator docks one such window and shows a measurement,
// a supplementary measurement or the merged result of a main measurement in it.
//
// The fifteen pages are created on the first display, in their tab order; a page's
// visibility is its tab's. Optional parts of a result file that fail to load go into the
// window's report file and leave their page hidden; the other pages still show.
#pragma once

#include <QWidget>
#include <cstdint>
#include <memory>
#include <string>

#include "QVRayFile.h"
#include "TImageRayFileRead.h"
#include "TLvkData.h"
#include "TPathEdit.h"
#include "TReportFile.h"

class QLabel;
class QTabWidget;
class QVIniFile;
class QVMemIniFile;
class TIniFileEditForm;
class TLichtstaerkeGrafikForm;
class TLichtstaerkeTabelleForm2;
class TImageRayDataForm;
class TOcxMeasureDevicesDataForm;
class TPoleMonitoringResultForm;
class TPoleMonitoringTabForm2;
class TSMMeasureResultForm;
class TQVRDataContainerForm;
class TMeasureLogForm;
class TScanRawDataForm;
class TSpecFileBinding;
class TMeasureProjectName;
struct TMeasureEntryRef;
namespace Gyra {
class TBurnInResultForm;
}

class TMeasureResultForm : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kPageCount = 15;

  TMeasureResultForm(QWidget* owner, uint8_t accessLevel);
  ~TMeasureResultForm() override;

  // Loads and initialises the spectrometer-file library (errors raised with a trace line).
  bool bLoadSpectralLibrary();
  // View (true) or edit mode for the general-data, spectral and additional-data pages;
  // kept for pages created later.
  void vSetReadOnly(bool readOnly);

  // One measurement, a main measurement or a supplement, named with its place in the list as
  // the caller read the project file. Its general-data template is the one of the main
  // measurement that owns the entry. When the project file no longer holds the entry there
  // (another program renamed or deleted measurements since), nothing is shown and
  // sGetProjectChange says so, naming the file.
  void vShowMeasure(const TMeasureProjectName& project, const TMeasureEntryRef& entry);
  // The merged result of a main measurement, named the same way.
  void vShowMergedMeasure(const TMeasureProjectName& project, const TMeasureEntryRef& main);
  // Why the last display showed nothing because the project changed; "" when it did not.
  const std::string& sGetProjectChange() const { return _sProjectChange; }
  // Closes every file the window holds and empties the pages.
  void vClear();

  // mainIndex: the main measurement j whose "Measure%d" section holds the user template.
  void vLoadTemplate(const std::string& projectFile, int mainIndex);
  // Sections "<parent>/<name>/UserTemplate/<x>" of a file as sections "<x>"; null when none.
  static std::unique_ptr<QVMemIniFile> pGetUserTemplate(const char* file, bool fromContainer, const char* parent,
                                                        const char* name);

  // Result file sections onto the pages.
  void vUpdateViews(const std::string& path, bool rayMode);
  bool bShowLid(const std::string& path, QVIniFile& ini, bool read);
  bool bShowPhotoLid(const std::string& path, QVIniFile& ini, bool read);
  static void vGetNormFlux(QVIniFile& ini, double& lampFlux, double& lidFlux);
  bool bShowMeasureDevices(const std::string& path, QVIniFile& ini);
  bool bShowBurnIn(const std::string& path, QVIniFile& ini);
  bool bShowPoleMonitoring(const std::string& path, QVIniFile& ini);
  bool bShowSpectralData(const std::string& path, QVIniFile& ini);
  bool bShowDataContainer(const std::string& path, QVIniFile& ini);
  void vSetPixelOffset(QVIniFile& ini);

  // The pages in tab order (null until created) and whether a page's tab shows.
  QWidget* pGetPage(int i) const { return _apPages[static_cast<size_t>(i)]; }
  bool bIsPageVisible(int i) const;
  TReportFile& rGetReportFile() { return _rReportFile; }
  TSpecFileBinding* pGetSpectralLibrary() const { return _pSpecLib.get(); }
  QVRHANDLE hGetContainer() const { return _hContainer; }
  Gyra::TImageRayFileRead& rGetRayFile() { return _rRayFile; }

  QWidget* Panel1 = nullptr;
  QLabel* lbMeasurement = nullptr;
  TPathEdit* edMeasureFilename = nullptr;  // the result file, its middle left out when long
  QTabWidget* PageControl1 = nullptr;

  TIniFileEditForm* _pGeneralDataForm = nullptr;
  TLichtstaerkeGrafikForm* _pLvkGraphForm = nullptr;
  TLichtstaerkeTabelleForm2* _pLvkTableForm = nullptr;
  TLichtstaerkeGrafikForm* _pPhotoLvkGraphForm = nullptr;
  TLichtstaerkeTabelleForm2* _pPhotoLvkTableForm = nullptr;
  TImageRayDataForm* _pImageRayForm = nullptr;
  TOcxMeasureDevicesDataForm* _pMeasureDevicesForm = nullptr;
  Gyra::TBurnInResultForm* _pBurnInForm = nullptr;
  TPoleMonitoringTabForm2* _pPoleMonitoringTabForm = nullptr;
  TPoleMonitoringResultForm* _pPoleMonitoringForm = nullptr;
  TMeasureLogForm* _pLogForm = nullptr;
  TScanRawDataForm* _pPEScanForm = nullptr;
  TScanRawDataForm* _pCameraScanForm = nullptr;
  TSMMeasureResultForm* _pSpectralForm = nullptr;
  TQVRDataContainerForm* _pDataContainerForm = nullptr;

 private:
  void FormCreate();
  void _vShow(const TMeasureProjectName& project, const TMeasureEntryRef& ref, bool merged);
  void _vCreatePages();
  void _vCreateLatePage(int page);
  void _vDock(int page, QWidget* form, const char* de, const char* en);
  void _vSetVisible(QWidget* page, bool visible);
  void _vResetGeneralPage();
  // "Lvk"/"Betriebswirkungsgrad" of the general-data page, when it has one: the LID's flux over
  // its lamps' (a result file keeps no such value), as the result window shows it.
  void _vShowEfficiency(QVIniFile& ini);
  // The LID's maximum on the general page, from its values (none without values).
  void _vShowMaximum(QVIniFile& ini);
  void _vReleaseContainer();
  void _vLogPageError();
  double _dMeasureTime(QVIniFile& ini) const;
  void _vUpdateMinSize();

  uint8_t _ucAccessLevel = 0;
  bool _bReadOnly = false;
  bool _bReadOnlyAsked = false;
  QWidget* _apPages[kPageCount] = {};
  QVRAYFILE_FUNC _rRayFuncs{};
  QVRHANDLE _hContainer = 0;
  std::unique_ptr<TSpecFileBinding> _pSpecLib;
  Gyra::TLvkData _rLvkData;
  Gyra::TLvkData _rPhotoLvkData;
  Gyra::TImageRayFileRead _rRayFile;
  std::string _sTemplateFilename = "ProjectMeasureResultTemplate.ini";
  TReportFile _rReportFile{"MeasureResultForm"};
  // The general-data page's template and user template, kept so that emptying the page
  // keeps its fields.
  std::unique_ptr<QVMemIniFile> _pTemplate;
  std::unique_ptr<QVMemIniFile> _pUserTemplate;
  std::string _sProjectChange;
};
