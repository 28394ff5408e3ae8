#include "TPoleMonitoringTabForm2.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>

#include "TExactDateTime.h"
#include "TFormatNumber.h"
#include "TLanguage.h"
#include "TPagedStringGrid.h"
#include "TStringGrid.h"
#include "VclErrorBox.h"
#include "VclText.h"
#include "qvexception.h"

namespace {
constexpr const char* kSource = "TPoleMonitoringTabForm2";
using langtext::Q;
using langtext::qs;
using langtext::L;
}  // namespace

TPoleMonitoringTabForm2::TPoleMonitoringTabForm2(QWidget* owner) : QWidget(owner) {
  setObjectName("PoleMonitoringTabForm2");
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  pPagedGrid = new gyra::TPagedStringGrid(this, kColWidth, kRowHeight);
  layout->addWidget(pPagedGrid);
  StringGrid1 = pPagedGrid->StringGrid1;
  StringGrid1->setObjectName("StringGrid1");
  StringGrid1->setColumnCount(4);
  StringGrid1->setContextMenuPolicy(Qt::CustomContextMenu);
  StringGrid1->setFrameShape(QFrame::NoFrame);
  sbVertical = pPagedGrid->sbVertical;
  sbHorizontal = pPagedGrid->sbHorizontal;
  sbVertical->setPageStep(10);
  sbHorizontal->setPageStep(10);
  connect(pPagedGrid, &gyra::TPagedStringGrid::sigResized, this,
          [this] { vcl::vRunUserAction(kSource, [this] { FormResize(); }); });
  connect(pPagedGrid, &gyra::TPagedStringGrid::sigScrolled, this, [this] { vFillGrid(); });
  connect(pPagedGrid, &gyra::TPagedStringGrid::sigKeyUp, this, &TPoleMonitoringTabForm2::StringGrid1KeyUp);
  auto mouse = [this](auto fn) {
    return [this, fn](auto button, QPoint pos) { vcl::vRunUserAction(kSource, [&] { (this->*fn)(button, pos); }); };
  };
  connect(pPagedGrid, &gyra::TPagedStringGrid::sigMouseDown, this, mouse(&TPoleMonitoringTabForm2::StringGrid1MouseDown));
  connect(pPagedGrid, &gyra::TPagedStringGrid::sigMouseMove, this, mouse(&TPoleMonitoringTabForm2::StringGrid1MouseMove));
  connect(pPagedGrid, &gyra::TPagedStringGrid::sigMouseUp, this, mouse(&TPoleMonitoringTabForm2::StringGrid1MouseUp));

  GridPopupMenu = new QMenu(this);
  GridPopupMenu->setObjectName("GridPopupMenu");
  auto add = [&](const char* name, void (TPoleMonitoringTabForm2::*slot)()) {
    QAction* a = GridPopupMenu->addAction(QString());
    a->setObjectName(name);
    connect(a, &QAction::triggered, this, slot);
    return a;
  };
  MSelectAll = add("MSelectAll", &TPoleMonitoringTabForm2::MSelectAllClick);
  MSelectAll->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_A));
  MSelectCol = add("MSelectCol", &TPoleMonitoringTabForm2::MSelectColClick);
  MCopy = add("MCopy", &TPoleMonitoringTabForm2::MCopyClick);
  MCopy->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_C));
  MCopyCaptions = GridPopupMenu->addAction(QString());
  MCopyCaptions->setObjectName("MCopyCaptions");
  MCopyCaptions->setCheckable(true);
  MCopyCaptions->setChecked(true);
  // Qt flips a checkable item itself; the handler owns the check mark, so undo that first.
  connect(MCopyCaptions, &QAction::triggered, this, [this] {
    MCopyCaptions->setChecked(!MCopyCaptions->isChecked());
    MCopyCaptionsClick();
  });
  GridPopupMenu->addSeparator();
  MDataSaveAs = add("MDataSaveAs", &TPoleMonitoringTabForm2::MDataSaveAsClick);
  connect(StringGrid1, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& p) { GridPopupMenu->popup(StringGrid1->viewport()->mapToGlobal(p)); });

  DataSaveDialog.DefaultExt = "txt";
  DataSaveDialog.Filter = vcl::sTextFileFilter();
  DataSaveDialog.Options = vcl::ofOverwritePrompt | vcl::ofHideReadOnly | vcl::ofPathMustExist;
  resize(1104, 637);
  FormCreate();
}

void TPoleMonitoringTabForm2::FormCreate() { _vTranslate(); }

void TPoleMonitoringTabForm2::_vTranslate() {
  setWindowTitle(Q("Polmonitoring-Tabelle", "Pole monitoring table"));
  MSelectAll->setText(Q("Alles markieren", "Select all"));
  MSelectCol->setText(Q("Spalte markieren", "Select column"));
  MCopy->setText(Q("Kopieren", "Copy"));
  MCopyCaptions->setText(Q("Spaltenbezeichnungen kopieren", "Copy column captions"));
  MDataSaveAs->setText(Q("Daten speichern unter...", "Save data as..."));
}

int TPoleMonitoringTabForm2::iCols() const { return StringGrid1->columnCount(); }
int TPoleMonitoringTabForm2::iRows() const { return StringGrid1->rowCount(); }

void TPoleMonitoringTabForm2::vClear() {
  try {
    mData.vClear();
    vFillGrid();
  }
  QV_CATCH_TRACE("TPoleMonitoringTabForm2::vClear")
}

void TPoleMonitoringTabForm2::vReadIni(QVIniFile* ini) {
  try {
    vClear();
    mData.vReadIni(ini);
    StringGrid1->setColumnCount(4);
    StringGrid1->vSetRowCount(mData.iCount() + 1);
    StringGrid1->vSetFixedCols(1);
    StringGrid1->vSetFixedRows(1);
    FormResize();
  }
  QV_CATCH_TRACE("TPoleMonitoringTabForm2::vReadIni")
}

void TPoleMonitoringTabForm2::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  vcl::vRunUserAction(kSource, [this] { vFillGrid(); });
}

void TPoleMonitoringTabForm2::FormResize() {
  const int n = mData.iCount();
  const int h = StringGrid1->height(), w = StringGrid1->width();
  // A grid too small for the fixed row and column still keeps one data row and column.
  const int rows0 = std::max(h / kRowHeight - 1, 2);
  const int cols0 = std::max(w / kColWidth - 1, 2);
  if (iRows() != rows0) StringGrid1->vSetRowCount(std::max(std::min(rows0, n + 1), 2));
  if (iCols() != cols0) StringGrid1->setColumnCount(std::min(cols0, 4));
  StringGrid1->vSetFixedRows(1);
  StringGrid1->vSetFixedCols(1);
  const int rows = (h - iRows() - 10) / kRowHeight;
  const int cols = (w - iCols() - 10) / kColWidth;
  const int vmax = std::max(n - rows + 1, 0), hmax = std::max(4 - cols, 0);
  gyra::TPagedStringGrid::vSetScrollMax(sbVertical, vmax);
  gyra::TPagedStringGrid::vSetScrollMax(sbHorizontal, hmax);
  vFillGrid();
}

void TPoleMonitoringTabForm2::vFillGrid() {
  const int n = mData.iCount();
  const int pv = sbVertical->value(), ph = sbHorizontal->value();
  StringGrid1->vSetCell(0, 0, "Index");
  for (int i = 1; i < iRows(); ++i) {
    const int k = pv + i - 1;
    StringGrid1->vSetCell(0, i, k < n ? std::to_string(k) : "");
  }
  const std::string captions[3] = {"Phi [°]", L("Zeit [hh:mm:ss]", "Time [hh:mm:ss]"),
                                   L("Beleuchtungsstärke [lx]", "Illuminance [lx]")};
  const QFontMetrics fm(StringGrid1->font());
  for (int j = 1; j < std::min(iCols(), 4); ++j) StringGrid1->vSetCell(j, 0, captions[j - 1]);
  if (iCols() > 2) StringGrid1->setColumnWidth(2, fm.horizontalAdvance(qs(captions[1])) + 10);
  if (iCols() > 3) StringGrid1->setColumnWidth(3, fm.horizontalAdvance(qs(captions[2])) + 10);
  const TFormatNumber f(4, false);
  for (int j = 1; j < iCols(); ++j) {
    for (int i = 1; i < iRows(); ++i) {
      const int k = pv + i - 1, d = ph + j - 1;
      std::string text;
      if (k < n) {
        const size_t kk = static_cast<size_t>(k);
        if (d == 0) text = f.screen(mData.rGetPhi()[kk]);
        if (d == 1) text = TExactDateTime::sGetString(mData.rGetTimes()[kk] - mData.rGetTimes()[0], "%h:%n:%s");
        if (d == 2) text = f.screen(mData.rGetPoleValues()[kk]);
      }
      StringGrid1->vSetCell(j, i, text);
    }
  }
}

void TPoleMonitoringTabForm2::sbHorizontalChange() { vFillGrid(); }  // bound through the paged grid
void TPoleMonitoringTabForm2::sbVerticalChange() { vFillGrid(); }

void TPoleMonitoringTabForm2::vSetSelection(const TGridRect& r) {
  mSelection = r;
  pPagedGrid->vSetSelection({r.Left, r.Top, r.Right, r.Bottom});
}

void TPoleMonitoringTabForm2::vSelectAll() { vSetSelection({1, 0, iCols() - 1, iRows() - 1}); }
void TPoleMonitoringTabForm2::MSelectAllClick() { vcl::vRunUserAction(kSource, [this] { vSelectAll(); }); }

void TPoleMonitoringTabForm2::MSelectColClick() {
  const int c = mUpPoint.x() < 0 ? -1 : StringGrid1->columnAt(mUpPoint.x());
  if (c > 0 && c < iCols()) vSetSelection({c, 0, c, iRows() - 1});
}

void TPoleMonitoringTabForm2::MSelectRowClick() {
  const int r = mUpPoint.y() < 0 ? -1 : StringGrid1->rowAt(mUpPoint.y());
  if (r > 0 && r < iRows()) vSetSelection({1, r, iCols() - 1, r});
}

void TPoleMonitoringTabForm2::MCopyCaptionsClick() { MCopyCaptions->setChecked(!MCopyCaptions->isChecked()); }
void TPoleMonitoringTabForm2::MCopyClick() { vcl::vRunUserAction(kSource, [this] { vCopySelection(); }); }

void TPoleMonitoringTabForm2::vCopySelection() {
  TGridRect s = mSelection;
  s.Left = std::max(s.Left, 1);
  s.Right = std::min(s.Right, iCols() - 1);
  s.Top = std::max(s.Top, 0);
  s.Bottom = std::min(s.Bottom, iRows() - 1);
  if (s.bEmpty()) return;
  const int n = mData.iCount();
  const int pv = sbVertical->value(), ph = sbHorizontal->value();
  const bool wholeRows = s.Left == 1 && s.Right == iCols() - 1;
  const bool wholeCols = s.Top == 0 && s.Bottom == iRows() - 1;
  int k0, k1, d0 = 0, d1 = 2;
  if (wholeRows && wholeCols) {
    k0 = 0;
    k1 = n - 1;
  } else {
    k0 = s.Top == 0 ? pv : pv + s.Top - 1;
    k1 = pv + s.Bottom - 1;
    if (wholeCols) {
      k0 = 0;
      k1 = n - 1;
    }
    if (!wholeRows) {
      d0 = ph + s.Left - 1;
      d1 = ph + s.Right - 1;
    }
  }
  // A range over the empty rows below the data ends at the last sample.
  k1 = std::min(k1, n - 1);
  d1 = std::min(d1, 2);
  QClipboard* clip = QGuiApplication::clipboard();
  clip->setText(QString());
  std::string text;
  if (MCopyCaptions->isChecked()) {
    for (int d = d0; d <= d1; ++d) text += StringGrid1->sGetCell(d + 1 - ph, 0) + (d < d1 ? "\t" : "\r\n");
  }
  const TFormatNumber f(8, false);
  for (int k = std::max(k0, 0); k <= k1; ++k) {
    const size_t kk = static_cast<size_t>(k);
    for (int d = d0; d <= d1; ++d) {
      if (d == 0) text += f.format(mData.rGetPhi()[kk]);
      if (d == 1) text += TExactDateTime::sGetString(mData.rGetTimes()[kk] - mData.rGetTimes()[0], "%h:%n:%s");
      if (d == 2) text += f.format(mData.rGetPoleValues()[kk]);
      text += d < d1 ? "\t" : "\r\n";
    }
  }
  clip->setText(qs(text));
}

void TPoleMonitoringTabForm2::vSaveData(const std::string& fileName, bool append) {
  try {
    polemon::vSaveTableExport(mData, fileName, append);
  }
  QV_CATCH_TRACE("TPoleMonitoringTabForm2::vSaveData")
}

void TPoleMonitoringTabForm2::MDataSaveAsClick() {
  vcl::vRunUserAction(kSource, [this] {
    if (DataSaveDialog.Execute(this)) vSaveData(DataSaveDialog.FileName, false);
  });
}

void TPoleMonitoringTabForm2::StringGrid1KeyUp(int key, Qt::KeyboardModifiers modifiers) {
  if (!(modifiers & Qt::ControlModifier)) return;
  switch (key) {
    case Qt::Key_C:
    case Qt::Key_Insert: MCopyClick(); break;
    case Qt::Key_A: MSelectAllClick(); break;
    case Qt::Key_S: MSelectColClick(); break;
    default: break;
  }
}

void TPoleMonitoringTabForm2::StringGrid1MouseDown(Qt::MouseButton button, QPoint p) {
  if (button != Qt::LeftButton || mbDrag) return;
  miDownRow = StringGrid1->rowAt(p.y());
  miDownCol = StringGrid1->columnAt(p.x());
  mbDrag = true;
}

void TPoleMonitoringTabForm2::StringGrid1MouseMove(Qt::MouseButtons, QPoint p) {
  if (!mbDrag) return;
  const int r = StringGrid1->rowAt(p.y()), c = StringGrid1->columnAt(p.x());
  if (miDownRow > 0 && miDownCol == 0) {
    if (r > 0 && r < iRows()) vSetSelection({1, std::min(miDownRow, r), iCols() - 1, std::max(miDownRow, r)});
  } else if (miDownRow == 0 && miDownCol == 0 && c == 0) {
    if (r >= 0) vSetSelection({1, 0, iCols() - 1, r});
  } else if (miDownRow == 0 && miDownCol >= 0 && c >= 0 && c < iCols()) {
    vSetSelection({std::max(1, std::min(miDownCol, c)), 0, std::max(miDownCol, c), iRows() - 1});
  }
}

void TPoleMonitoringTabForm2::StringGrid1MouseUp(Qt::MouseButton, QPoint pos) {
  if (!mbDrag) return;
  mUpPoint = pos;
  const int r = StringGrid1->rowAt(mUpPoint.y()), c = StringGrid1->columnAt(mUpPoint.x());
  if (r == miDownRow && c == miDownCol) {
    if (r == 0 && c == 0) {
      vSelectAll();
    } else if (c == 0) {
      MSelectRowClick();
    } else if (r == 0) {
      MSelectColClick();
    }
  }
  mbDrag = false;
}

#include "moc_TPoleMonitoringTabForm2.cpp"
