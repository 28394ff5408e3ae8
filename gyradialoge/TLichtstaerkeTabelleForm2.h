// The LID table page: one row per gamma angle, one column per C plane, in cd, cd/klm, lx
// or lm per cell. The grid holds only what fits the window; two scroll bars page through
// the LID. Cells, rows and columns are selected, copied as tab-separated text and the
// whole LID saved as a text file.
#pragma once

#include <cstdint>
#include <string>

#include <QWidget>

#include "LidViewRules.h"
#include "TPagedStringGrid.h"
#include "VclDialogs.h"

class QAction;
class QMenu;
class QScrollBar;

namespace Gyra {
class TLvkData;
}

class TLichtstaerkeTabelleForm2 : public QWidget {
  Q_OBJECT
 public:
  // The LID is borrowed for the page's life.
  TLichtstaerkeTabelleForm2(QWidget* owner, uint8_t accessLevel, Gyra::TLvkData* lvk);

  void vSetLuminousFlux(double lampFlux, double lidFlux);
  void vSetNormCdKLm(bool on);
  // Raises 0x5100000 when switched on without a photometer radius; the unit stays.
  void vSetNormIlluminance(bool on);
  void vSetNormCamFlux(bool on);

  const gyra::TLidNorm& rGetNorm() const { return mNorm; }
  double dGetLampFlux() const { return mNorm.dLampFlux; }
  double dGetFluxFactor() const { return mNorm.dFluxFactor; }

  void vFillTable();
  void vCopyToClipboard();
  void vSelectAll();
  void vSaveData(const std::string& path);

  // Controls (names of the design).
  gyra::TPagedStringGrid* pPagedGrid;
  vcl::TStringGrid* StringGrid1;
  QScrollBar* sbHorizontal;
  QScrollBar* sbVertical;
  QMenu* GridPopupMenu;
  QAction* MSelectAll;
  QAction* MSelectCol;
  QAction* MSelectRow;
  QAction* MCopy;
  QAction* MCopyCaptions;
  QAction* N1;
  QAction* MDataSaveAs;
  vcl::TSaveDialog DataSaveDialog;

 public slots:
  void FormResize();
  void sbHorizontalChange();
  void sbVerticalChange();
  void StringGrid1KeyUp(int key, Qt::KeyboardModifiers modifiers);
  void StringGrid1MouseDown(Qt::MouseButton button, QPoint pos);
  void StringGrid1MouseMove(Qt::MouseButtons buttons, QPoint pos);
  void StringGrid1MouseUp(Qt::MouseButton button, QPoint pos);
  void MCopyClick();
  void MSelectAllClick();
  void MSelectColClick();
  void MSelectRowClick();
  void MCopyCaptionsClick();
  void MDataSaveAsClick();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void vSetLanguageTexts();
  // Measures the cells for the values now shown, then places the page.
  void vLayout();
  // The page for the window's size (the cells as last measured).
  void vPlacePage();
  int iNC() const;
  int iNG() const;

  uint8_t iAccessLevel;
  Gyra::TLvkData* mpLvk;
  gyra::TLidNorm mNorm;
  int iDownRow = -1, iDownCol = -1;
  bool bMouseDown = false;
  int iUpX = -1, iUpY = -1;
  int miCellWidth = 0, miCellHeight = 0;
};
