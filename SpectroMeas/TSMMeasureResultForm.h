// The spectral result view: the measurements of one handle of the spectrometer-file library
// as table, graph and chromaticity points, with the parameters and user data of the shown
// measurement; loading, deleting, saving in every format the library writes, view settings
// in the configuration, and the detail dialogs of the XML data.
//
// The host loads the library, makes the handle, creates the view and calls vInit; the host
// owns the handle.
#pragma once

#include <QWidget>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "QVSpecFileAPI.h"
#include "VclDialogs.h"
#include "qvutils_xml.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QScrollBar;
class QTabWidget;
class QVIniFile;
class TInspectorTableForm;
class TQVCIEChromDiagAx;
class TSpectralTable;
namespace vcl {
class TStringGrid;
}

// One node collected from a measurement's XML for the user-data grid.
class TypeXMLMeasurementUserDataEntry {
 public:
  virtual ~TypeXMLMeasurementUserDataEntry() = default;
  int32_t iExtra1 = 0, iExtra2 = 0;
  std::u16string wsDisplayName;
  std::string sTagName;
  uint32_t uDataType = 0;
  std::u16string wsValue;  // types 2 and 4
  long lValue = 0;         // 8, 16
  unsigned long ulValue = 0;  // 32
  float fValue = 0;        // 64
  double dValue = 0;       // 128, 1024
};

class TSMMeasureResultForm : public QWidget {
  Q_OBJECT

 public:
  // Option mask bits: which controls exist.
  enum : uint32_t {
    omLoad = 1, omSaveAs = 2, omDelete = 4, omDetails = 8, omFileName = 16, omChromaticity = 32,
  };

  explicit TSMMeasureResultForm(QWidget* owner = nullptr);
  ~TSMMeasureResultForm() override;

  void vInit(QVSPEC_HANDLE handle, const QVSPECFILE_FUNC& func, uint32_t mask, bool extended);
  // Reads the file into the handle; true when it holds data. name is normalised in place.
  bool bLoadFile(std::string& name, bool quiet);
  // Reads the spectra of ".qvl" ini text that is no file of its own (the "Spectral" sections
  // of a container's header) into the handle, as bLoadFile reads a ".qvl" file: the library
  // reads them from an anonymous file in memory, which no folder holds. name is the file the
  // text comes from, as messages and the view name it.
  bool bLoadQvlText(std::string_view text, const std::string& name, bool quiet);
  void vClear();
  bool bSetReadOnly(bool readOnly);
  bool bHasData() const { return _uCount > 0 || _bIntegral; }
  bool bIsChanged() const { return _bChanged; }
  void vSetChange(bool changed) { _bChanged = changed; }

  // Export.
  void vSetSaveFileName(const char* name);
  bool bSaveFile(const std::string& path);

  // Settings.
  void vSetDefaultSettings();
  void vReadIni(QVIniFile* ini, const char* section, const char* subSection);
  void vWriteIni(QVIniFile* ini, const char* section, const char* subSection);

  // State the host and tests read.
  uint32_t uGetCount() const { return _uCount; }
  bool bIntegralPresent() const { return _bIntegral; }
  int32_t iGetMarkerId() const { return _iMarkerId; }
  const std::string& sGetLoadedFileName() const { return _sLoadedName; }
  // Why the last load failed, as the library said it (empty after a load that worked).
  const std::string& sGetLoadError() const { return _sLoadError; }
  const std::string& sGetSaveFileName() const { return _sSaveName; }
  TInspectorTableForm* pGetInspector() const { return _pInspector; }
  TSpectralTable* pGetTable() const { return _pTable.get(); }
  // Collects the user data below path and writes the grid.
  void vFillUserData(QVXMLHANDLE xml, const char* path);
  const std::vector<TypeXMLMeasurementUserDataEntry>& vGetUserData() const { return _vUserData; }

  // Controls.
  QWidget* Panel1;
  QWidget* Panel2;
  QWidget* Panel3;
  QWidget* Panel4;
  QScrollBar* sbPosition;
  QCheckBox* cbShowMeanSpec;
  QLabel *lbPositionNumber, *lbPosition, *lbMeasDate, *lbMeasTime, *lbIntTime, *lbAverageNumber, *lbLoad,
      *lbAddInfo, *lbFilename;
  QLineEdit *edPositionNumber, *edPosition, *edMeasDate, *edMeasTime, *edIntTime, *edAverageNumber, *edLoad,
      *edFilename;
  vcl::TStringGrid* sgUserData;
  QMenu* pmUserData;
  QPushButton *btDetailsCommon, *btDetailsCurrent, *btDelCurrMeas, *btLoad, *btSaveAs;
  QTabWidget* PageControl1;
  QWidget* tsHorseShoe;
  TQVCIEChromDiagAx* QVCIEChromDiagAx1;
  vcl::TOpenDialog dlgSpectroOpen;
  vcl::TSaveDialog dlgSpectroSaveAs;

 public slots:
  void btLoadClick();
  void btSaveAsClick();
  void sbPositionChange();
  void cbShowMeanSpecClick();
  void btDelCurrMeasClick();
  void btDetailsCommonClick();
  void btDetailsCurrentClick();
  void miUserDataCopyClick();
  void miUserDataCopyAllClick();

 protected:
  void resizeEvent(QResizeEvent* event) override;  // FormResize, Panel1Resize, Panel3Resize
  bool eventFilter(QObject* watched, QEvent* event) override;  // tsHorseShoeResize

 private:
  void _vApplyOptionMask();
  void _vEnablePanels(bool enabled);
  void _vCreateViews();
  // Count of single measurements and presence of the integral, from the handle.
  void _vReadCounts();
  void _vUpdateView(uint32_t index);
  void _vShowMeasurement(uint32_t index);
  void _vFillChromaticityPoints();
  void _vMarkCurrentChromaticity();
  bool _bColourPoint(double& red, double& green, double& blue);
  void _vSetCaptions();
  void _vSetDefaultValueAxis(bool askScale);
  uint32_t _uSelectionIndex() const;
  void _vCheck(uint32_t result, const char* entry) const;
  void _vCopyCellsToClipboard(int left, int top, int right, int bottom);
  void _vSetChromDiagDefaults();
  // The diagram's "Zurücksetzen": its settings as the view starts it, the measured points kept.
  void _vResetChromDiag();
  // Export helpers.
  std::string _sSaveFilter() const;
  std::string _sChosenSaveLabel() const;
  bool _bAskOverwrite(const std::string& path);
  bool _bAskSeriesOverwrite(const std::string& base, const std::string& ext, uint32_t count, bool integral);
  void _vWriteSeries(const std::string& base, const std::string& ext, bool integral, bool isd);

 public:
  // Linux form of the path normalisation: from the second character on "\" becomes "/"
  // and a doubled "/" one.
  static void _vNormalizePath(std::string& name);

 private:
  // A file name's extension as it is compared: in lower case.
  static std::string _sLowerCase(std::string s);

  QVSPEC_HANDLE _h = nullptr;
  QVSPECFILE_FUNC _f{};
  uint32_t _uMask = 0;
  bool _bExtended = false;
  uint32_t _uCount = 0;
  bool _bIntegral = false;
  bool _bReadOnly = false;
  bool _bChanged = false;
  bool _bUpdating = false;
  std::string _sLoadedName;
  std::string _sLoadError;
  // bLoadFile's work once the reader and the path it reads are known; name as messages say it.
  bool _bLoad(QVSPEC_PATH_FN reader, const std::string& path, const std::string& name, bool quiet);
  std::string _sSaveName;
  int32_t _iMarkerId = -1;
  int _iBottom[3] = {34, 57, 80};
  TInspectorTableForm* _pInspector = nullptr;
  std::unique_ptr<TSpectralTable> _pTable;
  std::vector<TypeXMLMeasurementUserDataEntry> _vUserData;
};
