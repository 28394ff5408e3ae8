// The logged rows of one auxiliary device in a string grid, with selections, copying and
// text export; and the window with one such page per device ("Protokollierte Messdaten").
#pragma once

#include <QWidget>
#include <string>
#include <vector>

#include "TOcxMeasureDeviceData.h"
#include "VclDialogs.h"

class QAction;
class QLabel;
class QMenu;
class QKeyEvent;
class QMouseEvent;
namespace vcl {
class TStringGrid;
}

// A selected cell range of a grid; empty when Bottom < Top or Right < Left.
struct TGridRect {
  int Left = 0, Top = 0, Right = -1, Bottom = -1;
  bool bEmpty() const { return Bottom < Top || Right < Left; }
  bool operator==(const TGridRect&) const = default;
};

class TOcxMeasureDeviceDataForm : public QWidget {
  Q_OBJECT

 public:
  explicit TOcxMeasureDeviceDataForm(QWidget* owner);

  void vSetData(const TOcxMeasureDeviceData& device);
  // Writes the device as a text block; with append after what the file holds.
  void vSaveData(const std::string& fileName, bool append);
  void vAddPopupItem(QAction* item);
  const TOcxMeasureDeviceData& rGetData() const { return mData; }

  const TGridRect& rGetSelection() const { return mSelection; }
  void vSetSelection(const TGridRect& r);

  vcl::TStringGrid* sgData = nullptr;
  QLabel* lbNoData = nullptr;
  QMenu* GridPopupMenu = nullptr;
  QAction* MSelectData = nullptr;
  QAction* MSelectCol = nullptr;
  QAction* MSelectRow = nullptr;
  QAction* MCopyCaptions = nullptr;
  QAction* MCopy = nullptr;
  QAction* N1 = nullptr;
  QAction* MDataSaveAs = nullptr;
  vcl::TSaveDialog DataSaveDialog;

 public slots:
  void GridPopupMenuPopup();
  void MSelectDataClick();
  void MSelectColClick();
  void MSelectRowClick();
  void MSelectAllClick();
  void MCopyCaptionsClick();
  void MCopyClick();
  void MDataSaveAsClick();

 public:
  void sgDataKeyUp(QKeyEvent* event);
  void sgDataMouseDown(QMouseEvent* event);
  void sgDataMouseMove(QMouseEvent* event);
  void sgDataMouseUp(QMouseEvent* event);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void _vTranslate();
  void _vUpdateGrid();
  void _vCopyToClipboard();
  int iLastCol() const;
  int iLastRow() const;

  TOcxMeasureDeviceData mData;
  TGridRect mSelection;
  int miDownRow = -1, miDownCol = -1;
  QPoint mUpPoint{-1, -1};
  bool mbTracking = false;
};

class TOcxMeasureDevicesDataForm : public QWidget {
  Q_OBJECT

 public:
  explicit TOcxMeasureDevicesDataForm(QWidget* owner);
  ~TOcxMeasureDevicesDataForm() override;

  // Reads "OCXMeasureDevicesData" of the ini and shows one page per device.
  void vReadIni(QVIniFile* ini);
  void vSetData(const TOcxMeasureDevicesData& devices);
  TOcxMeasureDevicesData* pGetData() { return &mData; }

  int iPageCount() const { return static_cast<int>(mvForms.size()); }
  TOcxMeasureDeviceDataForm* pGetPage(int i) const { return mvForms.at(static_cast<size_t>(i)); }

  class QTabWidget* PageControl1 = nullptr;
  QMenu* PagePopupMenu = nullptr;
  QAction* MAllDataSaveAs = nullptr;
  vcl::TSaveDialog DataSaveDialog;

 public slots:
  void FormCreate();
  void MAllDataSaveAsClick();
  void PagePopupMenuPopup();

 private:
  void _vUpdatePages();

  TOcxMeasureDevicesData mData;
  std::vector<QWidget*> mvSheets;
  std::vector<TOcxMeasureDeviceDataForm*> mvForms;
};
