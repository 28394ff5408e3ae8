// "Polmonitoring-Tabelle": the pole-monitoring samples as a table. The grid holds only the
// rows and columns that fit; two scroll bars choose the part of the data it shows.
#pragma once

#include <QWidget>
#include <string>

#include "TOcxMeasureDeviceDataForm.h"  // TGridRect
#include "TPoleMonitoringData.h"
#include "VclDialogs.h"

class QAction;
class QMenu;
class QScrollBar;
class QVIniFile;
namespace vcl {
class TStringGrid;
}
namespace gyra {
class TPagedStringGrid;
}

class TPoleMonitoringTabForm2 : public QWidget {
  Q_OBJECT

 public:
  explicit TPoleMonitoringTabForm2(QWidget* owner);

  void vReadIni(QVIniFile* ini);
  void vClear();
  void vFillGrid();
  void vCopySelection();
  void vSelectAll();
  void vSaveData(const std::string& fileName, bool append);
  void _vTranslate();

  const TPoleMonitoringData& rGetData() const { return mData; }
  const TGridRect& rGetSelection() const { return mSelection; }
  void vSetSelection(const TGridRect& r);

  gyra::TPagedStringGrid* pPagedGrid = nullptr;  // the grid and its two scroll bars
  QScrollBar* sbVertical = nullptr;
  QScrollBar* sbHorizontal = nullptr;
  vcl::TStringGrid* StringGrid1 = nullptr;
  QMenu* GridPopupMenu = nullptr;
  QAction *MSelectAll, *MSelectCol, *MCopy, *MCopyCaptions, *MDataSaveAs;
  vcl::TSaveDialog DataSaveDialog;

 public slots:
  void FormCreate();
  void FormResize();
  void sbHorizontalChange();
  void sbVerticalChange();
  void MCopyClick();
  void MSelectAllClick();
  void MSelectColClick();
  void MSelectRowClick();
  void MCopyCaptionsClick();
  void MDataSaveAsClick();

 public:
  void StringGrid1KeyUp(int key, Qt::KeyboardModifiers modifiers);
  void StringGrid1MouseDown(Qt::MouseButton button, QPoint pos);
  void StringGrid1MouseMove(Qt::MouseButtons buttons, QPoint pos);
  void StringGrid1MouseUp(Qt::MouseButton button, QPoint pos);

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  static constexpr int kRowHeight = 20;
  static constexpr int kColWidth = 128;
  int iCols() const;
  int iRows() const;

  TPoleMonitoringData mData;
  TGridRect mSelection;
  int miDownRow = -1, miDownCol = -1;
  bool mbDrag = false;
  QPoint mUpPoint{-1, -1};
};
