/*
 * Shows the logged rows of one device in a grid with its own range selection, clipboard copy and
 * text export. vSetData copies the device and _vUpdateGrid rebuilds the cells; copying and saving
 * read mData again, not the cell texts. The event filter takes mouse and Ctrl key events from the
 * grid, and the sgData handlers turn them into a TGridRect for vSetSelection. mSelection is the
 * master state, which the marks in the view mirror. Column 0 holds row numbers, 1 the time, 2 Phi,
 * and result k sits in column k + 3; data row j is grid row j + 1.
 */
#include "TOcxMeasureDeviceDataForm.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QVBoxLayout>
#include <algorithm>

#include "ResultText.h"
#include "TExactDateTime.h"
#include "TFormatNumber.h"
#include "TLanguage.h"
#include "TStringGrid.h"
#include "VclErrorBox.h"
#include "VclText.h"
#include "qvexception.h"

namespace {
using langtext::qs;
const char* kSource = "TOcxMeasureDeviceDataForm";
}  // namespace

TOcxMeasureDeviceDataForm::TOcxMeasureDeviceDataForm(QWidget* owner) : QWidget(owner) {
  setObjectName("OcxMeasureDeviceDataForm");
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  // The label lies under the grid; nothing shows or hides it.
  lbNoData = new QLabel(this);
  lbNoData->setObjectName("lbNoData");
  lbNoData->lower();
  sgData = new vcl::TStringGrid(this);
  sgData->setObjectName("sgData");
  sgData->setColumnCount(3);
  sgData->setRowCount(1);
  sgData->vSetFixedRows(1);
  sgData->vSetFixedCols(1);
  sgData->horizontalHeader()->setDefaultSectionSize(50);
  sgData->setColumnWidth(0, 50);
  sgData->setColumnWidth(1, 91);
  sgData->setColumnWidth(2, 86);
  sgData->setEditTriggers(QAbstractItemView::NoEditTriggers);
  // The view must not select by itself, because the mouse handlers below build the ranges;
  // vSetSelection lifts this just while it marks cells.
  sgData->setSelectionMode(QAbstractItemView::NoSelection);
  sgData->setContextMenuPolicy(Qt::CustomContextMenu);
  layout->addWidget(sgData);

  GridPopupMenu = new QMenu(this);
  GridPopupMenu->setObjectName("GridPopupMenu");
  // Creates an entry without text. _vTranslate fills in the captions, so it has to run after the
  // last entry exists.
  auto add = [&](const char* name, void (TOcxMeasureDeviceDataForm::*slot)()) {
    QAction* a = GridPopupMenu->addAction(QString());
    a->setObjectName(name);
    connect(a, &QAction::triggered, this, slot);
    return a;
  };
  MSelectData = add("MSelectData", &TOcxMeasureDeviceDataForm::MSelectDataClick);
  MSelectCol = add("MSelectCol", &TOcxMeasureDeviceDataForm::MSelectColClick);
  MSelectRow = add("MSelectRow", &TOcxMeasureDeviceDataForm::MSelectRowClick);
  MCopyCaptions = GridPopupMenu->addAction(QString());
  MCopyCaptions->setObjectName("MCopyCaptions");
  MCopyCaptions->setCheckable(true);
  // Qt flips a checkable item itself; the handler owns the check mark, so undo that first.
  connect(MCopyCaptions, &QAction::triggered, this, [this] {
    MCopyCaptions->setChecked(!MCopyCaptions->isChecked());
    MCopyCaptionsClick();
  });
  // setChecked emits toggled but not triggered, so setting this default does not run the handler
  // above.
  MCopyCaptions->setChecked(true);
  MCopy = add("MCopy", &TOcxMeasureDeviceDataForm::MCopyClick);
  MCopy->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_C));
  MCopy->setEnabled(false);
  N1 = GridPopupMenu->addSeparator();
  N1->setObjectName("N1");
  MDataSaveAs = add("MDataSaveAs", &TOcxMeasureDeviceDataForm::MDataSaveAsClick);
  connect(sgData, &QWidget::customContextMenuRequested, this, [this](const QPoint& p) {
    // The enabled states are worked out just before the menu opens; they do not follow the
    // selection or the data in between.
    GridPopupMenuPopup();
    GridPopupMenu->popup(sgData->viewport()->mapToGlobal(p));
  });

  DataSaveDialog.DefaultExt = "txt";
  DataSaveDialog.Filter = vcl::sTextFileFilter();
  DataSaveDialog.Options = vcl::ofOverwritePrompt | vcl::ofHideReadOnly | vcl::ofPathMustExist;

  // Key events arrive at the grid itself, mouse events at its viewport, so both need the filter.
  sgData->installEventFilter(this);
  sgData->viewport()->installEventFilter(this);
  _vTranslate();
  _vUpdateGrid();
}

void TOcxMeasureDeviceDataForm::_vTranslate() {
  lbNoData->setText(qs(TLanguage::TLanguageString("Keine Daten", "No data")));
  MSelectData->setText(qs(TLanguage::TLanguageString("Alles auswählen", "Select all")));
  MSelectCol->setText(qs(TLanguage::TLanguageString("Spalte auswählen", "Select column")));
  MSelectRow->setText(qs(TLanguage::TLanguageString("Zeile auswählen", "Select row")));
  MCopyCaptions->setText(qs(TLanguage::TLanguageString("Spaltenbezeichnungen kopieren", "Copy column captions")));
  MCopy->setText(qs(TLanguage::TLanguageString("Kopieren", "Copy")));
  MDataSaveAs->setText(qs(TLanguage::TLanguageString("Daten speichern unter...", "Save data as...")));
}

// With m results the last column is m + 2; with r data rows the last row is r, since row 0 is the
// heading.
int TOcxMeasureDeviceDataForm::iLastCol() const { return sgData->columnCount() - 1; }
int TOcxMeasureDeviceDataForm::iLastRow() const { return sgData->rowCount() - 1; }

void TOcxMeasureDeviceDataForm::vSetData(const TOcxMeasureDeviceData& device) {
  try {
    mData = device;
    _vUpdateGrid();
  }
  QV_CATCH_TRACE("TOcxMeasureDeviceDataForm::vSetData")
}

// Keeps r and mirrors it in the view. The range is stored as given, and _vCopyToClipboard indexes
// the device data with it, so a caller has to stay within iLastCol and iLastRow. An empty range
// just clears the marks.
void TOcxMeasureDeviceDataForm::vSetSelection(const TGridRect& r) {
  mSelection = r;
  sgData->clearSelection();
  // The view marks the data cells of the range; fixed cells are drawn as headings.
  sgData->setSelectionMode(QAbstractItemView::MultiSelection);
  if (!r.bEmpty()) {
    sgData->setRangeSelected(QTableWidgetSelectionRange(r.Top, r.Left, r.Bottom, r.Right), true);
  }
  sgData->setSelectionMode(QAbstractItemView::NoSelection);
}

// Fits the grid to mData and writes the texts anew, then puts the old selection back, cut to the
// new size.
void TOcxMeasureDeviceDataForm::_vUpdateGrid() {
  setWindowTitle(qs(mData.rGetName()));
  TGridRect keep = mSelection;
  const int m = mData.iGetNumberOfResults();
  const int r = mData.iGetNumberOfData();
  sgData->setColumnCount(m + 3);
  sgData->vSetRowCount(r + 1);
  sgData->vSetFixedRows(1);
  sgData->vSetFixedCols(1);
  sgData->vSetCell(0, 0, "");
  char buf[32];
  for (int j = 0; j < r; ++j) {
    // Numbers count from 0 with at least three digits: 7 gives 007, 1234 stays 1234.
    std::snprintf(buf, sizeof buf, "%.3d", j);
    sgData->vSetCell(0, j + 1, buf);
  }
  sgData->vSetCell(1, 0, TLanguage::TLanguageString("Zeit [hh:mm:ss]", "Time [hh:mm:ss]"));
  sgData->vSetCell(2, 0, "Phi [°]");
  const QFontMetrics fm(sgData->font());
  // Sized for a full time stamp plus 10 pixels, so the width does not depend on the rows.
  sgData->setColumnWidth(1, fm.horizontalAdvance("2009-06-19 15:41:00") + 10);
  for (int k = 0; k < m; ++k) {
    const std::string& name = mData.rGetResultName(k);
    sgData->vSetCell(k + 3, 0, name);
    // Counts characters of the decoded name, not UTF-8 bytes, so an umlaut counts once. A name of
    // up to 6 characters leaves the column width as it is.
    if (QString::fromStdString(name).size() > 6) sgData->setColumnWidth(k + 3, fm.horizontalAdvance(qs(name)) + 10);
  }
  // This format is for viewing; copying formats the stored values afresh with 8 instead of 5.
  const TFormatNumber f(5, false);
  for (int j = 0; j < r; ++j) {
    sgData->vSetCell(1, j + 1,
                     TExactDateTime::sGetString(mData.rGetTimeStamps()[static_cast<size_t>(j)], "%y-%m-%d %h:%n:%s"));
    sgData->vSetCell(2, j + 1, f.screen(mData.rGetPhiValues()[static_cast<size_t>(j)]));
    const auto& row = mData.rGetData(j);
    for (int k = 0; k < m; ++k) sgData->vSetCell(k + 3, j + 1, f.screen(row[static_cast<size_t>(k)]));
  }
  // Cuts the old range to the new grid: {1, 1, 6, 20} on a device with 2 results and 10 rows
  // becomes {1, 1, 4, 10}. If the range starts beyond the new end, Right < Left or Bottom < Top
  // makes it empty.
  keep.Right = std::min(keep.Right, iLastCol());
  keep.Bottom = std::min(keep.Bottom, iLastRow());
  vSetSelection(keep);
}

// The entry goes to the end of the menu. QMenu does not take ownership of an action added this
// way, so the item needs a parent of its own.
void TOcxMeasureDeviceDataForm::vAddPopupItem(QAction* item) { GridPopupMenu->addAction(item); }

// Copying depends on the selection alone, the other entries on what the device holds: with result
// names but no rows, a column can still be selected.
void TOcxMeasureDeviceDataForm::GridPopupMenuPopup() {
  const bool names = mData.iGetNumberOfResults() > 0;
  const bool rows = mData.iGetNumberOfData() > 0;
  MSelectCol->setEnabled(names);
  MSelectRow->setEnabled(rows);
  MSelectData->setEnabled(names && rows);
  MDataSaveAs->setEnabled(names && rows);
  MCopy->setEnabled(!mSelection.bEmpty());
}

// Starts at row 0, so the heading is marked too, while MSelectDataClick starts at row 1. The
// copied text is the same for both, as the captions depend on MCopyCaptions and not on Top.
void TOcxMeasureDeviceDataForm::MSelectAllClick() { vSetSelection({1, 0, iLastCol(), iLastRow()}); }
void TOcxMeasureDeviceDataForm::MSelectDataClick() { vSetSelection({1, 1, iLastCol(), iLastRow()}); }

// Takes the column under the last left-button release, also when called from the menu or by key.
// Before the first release mUpPoint is (-1, -1) and nothing happens; column 0 is refused because
// it holds the row numbers.
void TOcxMeasureDeviceDataForm::MSelectColClick() {
  const int c = sgData->columnAt(mUpPoint.x());
  if (mUpPoint.x() < 0 || c <= 0) return;
  vSetSelection({c, 1, c, iLastRow()});
}

// Works like MSelectColClick with the row under the release; the heading row is refused.
void TOcxMeasureDeviceDataForm::MSelectRowClick() {
  const int r = sgData->rowAt(mUpPoint.y());
  if (mUpPoint.y() < 0 || r <= 0) return;
  vSetSelection({1, r, iLastCol(), r});
}

void TOcxMeasureDeviceDataForm::MCopyCaptionsClick() { MCopyCaptions->setChecked(!MCopyCaptions->isChecked()); }

void TOcxMeasureDeviceDataForm::MCopyClick() {
  vcl::vRunUserAction(kSource, [this] { _vCopyToClipboard(); });
}

// Builds the text from mData with TABs between columns and CR LF after each row. The clipboard is
// emptied before the selection is tested, so an empty selection leaves it empty.
void TOcxMeasureDeviceDataForm::_vCopyToClipboard() {
  QClipboard* clip = QGuiApplication::clipboard();
  clip->clear();
  const TGridRect s = mSelection;
  if (s.bEmpty()) return;
  std::string text;
  // The check mark decides, even if the range leaves out row 0. Column 1 names date and time here,
  // whereas the grid's heading names the time alone.
  if (MCopyCaptions->isChecked()) {
    for (int c = s.Left; c <= s.Right; ++c) {
      if (c == 1) {
        text += TLanguage::TLanguageString("Datum [yyyy-mm-dd]", "Date [yyyy-mm-dd]") + std::string(" ") +
                TLanguage::TLanguageString("Zeit [hh:mm:ss]", "Time [hh:mm:ss]");
      } else if (c == 2) {
        text += "Phi [°]";
      } else if (c >= 3) {
        text += mData.rGetResultName(c - 3);
      }
      text += c < s.Right ? "\t" : "\r\n";
    }
  }
  const TFormatNumber f(8, false);
  // Row 0 has no data behind it, so a range that includes the heading starts at row 1, which is
  // data row 0.
  for (int r = std::max(s.Top, 1); r <= s.Bottom; ++r) {
    const size_t j = static_cast<size_t>(r - 1);
    for (int c = s.Left; c <= s.Right; ++c) {
      if (c == 1) {
        text += TExactDateTime::sGetString(mData.rGetTimeStamps()[j], "%y-%m-%d %h:%n:%s");
      } else if (c == 2) {
        text += f.format(mData.rGetPhiValues()[j]);
      } else if (c >= 3) {
        text += f.format(mData.rGetData(r - 1)[static_cast<size_t>(c - 3)]);
      }
      text += c < s.Right ? "\t" : "\r\n";
    }
  }
  clip->setText(qs(text));
}

void TOcxMeasureDeviceDataForm::vSaveData(const std::string& fileName, bool append) {
  try {
    ocx::vSaveDevice(mData, fileName, append);
  }
  QV_CATCH_TRACE("TOcxMeasureDeviceDataForm::vSaveData")
}

void TOcxMeasureDeviceDataForm::MDataSaveAsClick() {
  vcl::vRunUserAction(kSource, [this] {
    if (DataSaveDialog.Execute(this)) vSaveData(DataSaveDialog.FileName, false);
  });
}

// Acts on release and needs Ctrl still held at that moment; if Ctrl goes up first, nothing
// happens. Z and S take the row and column of the last left-button release.
void TOcxMeasureDeviceDataForm::sgDataKeyUp(QKeyEvent* event) {
  if (!(event->modifiers() & Qt::ControlModifier)) return;
  switch (event->key()) {
    case Qt::Key_C:
    case Qt::Key_Insert: MCopyClick(); break;
    case Qt::Key_A: MSelectAllClick(); break;
    case Qt::Key_D: MSelectDataClick(); break;
    case Qt::Key_Z: MSelectRowClick(); break;
    case Qt::Key_S: MSelectColClick(); break;
    default: break;
  }
}

// Keeps the cell where the press began. rowAt and columnAt give -1 outside the cells, and the
// tests in the move and release handlers let such a start select nothing.
void TOcxMeasureDeviceDataForm::sgDataMouseDown(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  const QPoint p = event->position().toPoint();
  miDownRow = sgData->rowAt(p.y());
  miDownCol = sgData->columnAt(p.x());
  mbTracking = true;
}

// The start cell decides what a drag selects: the number column gives whole rows, the heading
// gives columns, the corner gives either, depending on the pointer's column. A start among the
// data cells selects nothing.
void TOcxMeasureDeviceDataForm::sgDataMouseMove(QMouseEvent* event) {
  if (!mbTracking) return;
  const QPoint p = event->position().toPoint();
  const int r = sgData->rowAt(p.y());
  const int c = sgData->columnAt(p.x());
  if (miDownCol == 0 && miDownRow > 0) {
    // min and max let the drag go both ways: from row 5 up to row 3 gives rows 3 to 5.
    if (r > 0 && r <= iLastRow()) vSetSelection({1, std::min(miDownRow, r), iLastCol(), std::max(miDownRow, r)});
    const int top = sgData->rowAt(0);
    const int bottomVisible = sgData->rowAt(sgData->viewport()->height() - 1);
    // At the first visible row the one above is brought in, one row per move event. top >= 2 keeps
    // the target at row 1 or later, so the heading is not scrolled to.
    if (r >= 0 && r <= top && top >= 2) {
      sgData->scrollToItem(sgData->item(top - 1, 0), QAbstractItemView::PositionAtTop);
    } else if (bottomVisible >= 0 && r == bottomVisible + 1 && r < iLastRow()) {
      sgData->scrollToItem(sgData->item(r, 0), QAbstractItemView::PositionAtBottom);
    }
  } else if (miDownRow == 0) {
    if (miDownCol == 0 && c == 0) {
      // Straight down from the corner: the heading and rows 1 to r over the full width.
      if (r >= 0) vSetSelection({1, 0, iLastCol(), r});
    } else if (c >= 0 && miDownCol >= 0) {
      // Column 0 is kept out: dragging from column 3 back to the number column gives columns 1 to
      // 3.
      vSetSelection({std::max(1, std::min(miDownCol, c)), 0, std::max(miDownCol, c), iLastRow()});
      const int left = sgData->columnAt(0);
      if (c <= left && left >= 2) sgData->scrollToItem(sgData->item(0, left - 1), QAbstractItemView::PositionAtTop);
    }
  }
}

// mUpPoint has to be set before the calls below, as the row and column selections read it. A
// release in the cell of the press counts as a click, even if the pointer left it in between.
void TOcxMeasureDeviceDataForm::sgDataMouseUp(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  mUpPoint = event->position().toPoint();
  const int r = sgData->rowAt(mUpPoint.y());
  const int c = sgData->columnAt(mUpPoint.x());
  if (mbTracking && r == miDownRow && c == miDownCol) {
    if (r == 0 && c == 0) {
      MSelectAllClick();
    } else if (c == 0) {
      MSelectRowClick();
    } else if (r == 0) {
      MSelectColClick();
    }
  }
  mbTracking = false;
}

// Returning true keeps an event from the grid. Mouse presses, moves and releases on the viewport
// end here whatever the button, so the view's own selecting does not run; other viewport events
// pass on.
bool TOcxMeasureDeviceDataForm::eventFilter(QObject* watched, QEvent* event) {
  if (watched == sgData) {
    if (event->type() == QEvent::KeyPress) {
      // The grid's own copy would bypass the captions and formats of this page.
      auto* k = static_cast<QKeyEvent*>(event);
      if (k->modifiers() & Qt::ControlModifier) return true;
    } else if (event->type() == QEvent::KeyRelease) {
      sgDataKeyUp(static_cast<QKeyEvent*>(event));
      return true;
    }
  } else if (watched == sgData->viewport()) {
    switch (event->type()) {
      case QEvent::MouseButtonPress: sgDataMouseDown(static_cast<QMouseEvent*>(event)); return true;
      case QEvent::MouseMove: sgDataMouseMove(static_cast<QMouseEvent*>(event)); return true;
      case QEvent::MouseButtonRelease: sgDataMouseUp(static_cast<QMouseEvent*>(event)); return true;
      default: break;
    }
  }
  return QWidget::eventFilter(watched, event);
}

#include "moc_TOcxMeasureDeviceDataForm.cpp"
