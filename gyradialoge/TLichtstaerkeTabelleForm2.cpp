/*
 * Shows the luminous intensities of a LID as a table with one page of cells in the grid: C planes
 * across, gamma angles down, captions in column 0 and row 0. The scroll bars hold the index of the
 * first plane and angle shown, and a change of either refills the same cells with other values. A
 * new flux or normalisation goes through vLayout, which measures the cells, then vPlacePage, which
 * sizes the page and the bars, then vFillTable. Key and mouse handlers work in grid cells of the
 * current page; copying hands the bar positions along so that the selection can be matched to the
 * LID.
 */
#include "TLichtstaerkeTabelleForm2.h"

#include <algorithm>
#include <vector>

#include <QAction>
#include <QClipboard>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHeaderView>
#include <QMenu>
#include <QScrollBar>
#include <QStyle>
#include <QVBoxLayout>

#include "TFormatNumber.h"
#include "TLanguage.h"
#include "TLvkData.h"
#include "VclErrorBox.h"
#include "qvexception.h"

namespace {
// Lower limits for the cell size in pixels; vLayout enlarges the cells when the texts or the font
// need more.
constexpr int kColWidth = 48, kRowHeight = 20;
using langtext::L;
}  // namespace

// The page keeps the pointer and reads the LID again at each fill, so lvk must not be null and
// must outlive the page. The last statement already reads through it.
TLichtstaerkeTabelleForm2::TLichtstaerkeTabelleForm2(QWidget* owner, uint8_t accessLevel, Gyra::TLvkData* lvk)
    : QWidget(owner), iAccessLevel(accessLevel), mpLvk(lvk) {
  setObjectName("LichtstaerkeTabelleForm2");
  pPagedGrid = new gyra::TPagedStringGrid(this, kColWidth, kRowHeight);
  // Shortcuts to the paged grid's own parts; the rest of the class reads and sets the page
  // position through these two bars.
  StringGrid1 = pPagedGrid->StringGrid1;
  sbHorizontal = pPagedGrid->sbHorizontal;
  sbVertical = pPagedGrid->sbVertical;
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(pPagedGrid);

  // The actions start without text because vSetLanguageTexts fills in the captions; it therefore
  // has to run after all of them exist.
  GridPopupMenu = new QMenu(this);
  MSelectAll = GridPopupMenu->addAction(QString());
  MSelectAll->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_A));
  MSelectCol = GridPopupMenu->addAction(QString());
  MSelectRow = GridPopupMenu->addAction(QString());
  MCopy = GridPopupMenu->addAction(QString());
  MCopy->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_C));
  MCopyCaptions = GridPopupMenu->addAction(QString());
  MCopyCaptions->setCheckable(true);
  MCopyCaptions->setChecked(true);
  N1 = GridPopupMenu->addSeparator();
  MDataSaveAs = GridPopupMenu->addAction(QString());
  // The shortcuts are shown in the menu; the grid's key release acts on them.
  for (QAction* a : {MSelectAll, MCopy}) a->setShortcutContext(Qt::WidgetShortcut);
  connect(MSelectAll, &QAction::triggered, this, &TLichtstaerkeTabelleForm2::MSelectAllClick);
  connect(MSelectCol, &QAction::triggered, this, &TLichtstaerkeTabelleForm2::MSelectColClick);
  connect(MSelectRow, &QAction::triggered, this, &TLichtstaerkeTabelleForm2::MSelectRowClick);
  connect(MCopy, &QAction::triggered, this, &TLichtstaerkeTabelleForm2::MCopyClick);
  connect(MCopyCaptions, &QAction::triggered, this, &TLichtstaerkeTabelleForm2::MCopyCaptionsClick);
  connect(MDataSaveAs, &QAction::triggered, this, &TLichtstaerkeTabelleForm2::MDataSaveAsClick);
  // Without this policy the grid would not emit customContextMenuRequested. A scroll area reports
  // the position in viewport coordinates, hence the mapping through the viewport and not the grid
  // itself.
  StringGrid1->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(StringGrid1, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& p) { GridPopupMenu->popup(StringGrid1->viewport()->mapToGlobal(p)); });

  DataSaveDialog.DefaultExt = "txt";
  DataSaveDialog.Filter = vcl::sTextFileFilter();
  DataSaveDialog.Options = vcl::ofOverwritePrompt | vcl::ofHideReadOnly | vcl::ofPathMustExist;

  // FormCreate
  sbHorizontal->setSingleStep(1);
  sbVertical->setSingleStep(1);
  // Access level 2 lets the user drag column widths; the other levels keep the measured width. The
  // same level also selects the number format in vLayout and vFillTable.
  StringGrid1->horizontalHeader()->setSectionResizeMode(iAccessLevel == 2 ? QHeaderView::Interactive
                                                                           : QHeaderView::Fixed);
  vSetLanguageTexts();
  connect(pPagedGrid, &gyra::TPagedStringGrid::sigResized, this, &TLichtstaerkeTabelleForm2::FormResize);
  connect(sbHorizontal, &QScrollBar::valueChanged, this, &TLichtstaerkeTabelleForm2::sbHorizontalChange);
  connect(sbVertical, &QScrollBar::valueChanged, this, &TLichtstaerkeTabelleForm2::sbVerticalChange);
  connect(pPagedGrid, &gyra::TPagedStringGrid::sigKeyUp, this, &TLichtstaerkeTabelleForm2::StringGrid1KeyUp);
  connect(pPagedGrid, &gyra::TPagedStringGrid::sigMouseDown, this, &TLichtstaerkeTabelleForm2::StringGrid1MouseDown);
  connect(pPagedGrid, &gyra::TPagedStringGrid::sigMouseMove, this, &TLichtstaerkeTabelleForm2::StringGrid1MouseMove);
  connect(pPagedGrid, &gyra::TPagedStringGrid::sigMouseUp, this, &TLichtstaerkeTabelleForm2::StringGrid1MouseUp);

  // Does the first layout and fill, with both fluxes at 1 until the owner passes real ones. It
  // needs the grid, the bars and the LID pointer, so it stays at the end.
  vSetLuminousFlux(1, 1);
}

// The strings are UTF-8, which fromStdString expects; the two escaped bytes are the a-umlaut.
void TLichtstaerkeTabelleForm2::vSetLanguageTexts() {
  setWindowTitle(QString::fromStdString(
      L("Tabelle der Lichtst\xC3\xA4rkeverteilung", "Table of luminous intensity distribution")));
  MCopy->setText(QString::fromStdString(L("Kopieren", "Copy")));
  MSelectAll->setText(QString::fromStdString(L("Alles markieren", "Select all")));
  MSelectCol->setText(QString::fromStdString(L("Spalte markieren", "Select column")));
  MSelectRow->setText(QString::fromStdString(L("Zeile markieren", "Select row")));
  MCopyCaptions->setText(QString::fromStdString(
      L("Zeilen- und Spaltenbezeichnungen kopieren", "Copy line- and column captions")));
  MDataSaveAs->setText(QString::fromStdString(L("Daten speichern unter...", "Save data as...")));
}

// Both counts are signed on purpose: the key handler subtracts the column or row count from them,
// and 4 planes with 10 columns must give -6, not a huge unsigned number.
int TLichtstaerkeTabelleForm2::iNC() const { return static_cast<int>(mpLvk->rGetCAngles().size()); }
int TLichtstaerkeTabelleForm2::iNG() const { return static_cast<int>(mpLvk->rGetGammaAngles().size()); }

// Unlike the three switches below, this lays the table out on every call, even when the fluxes are
// unchanged.
void TLichtstaerkeTabelleForm2::vSetLuminousFlux(double lampFlux, double lidFlux) {
  try {
    mNorm.vSetLuminousFlux(lampFlux, lidFlux, *mpLvk);
    vLayout();
  } catch (qv::Error& e) {
    throw qv::trace(e, "TLichtstaerkeTabelleForm2::vSetLuminousFlux", __LINE__);
  }
}

// The setter's result decides whether the table is laid out again. A full layout is needed, not
// just a refill, since other values can have longer texts and need wider cells.
void TLichtstaerkeTabelleForm2::vSetNormCdKLm(bool on) {
  if (mNorm.bSetNormCdKLm(on)) vLayout();
}

void TLichtstaerkeTabelleForm2::vSetNormIlluminance(bool on) {
  try {
    if (mNorm.bSetNormIlluminance(on)) vLayout();
  } catch (qv::Error& e) {
    throw qv::trace(e, "TLichtstaerkeTabelleForm2::vSetNormIlluminance", __LINE__);
  }
}

void TLichtstaerkeTabelleForm2::vSetNormCamFlux(bool on) {
  if (mNorm.bSetNormCamFlux(on)) vLayout();
}

// Has to run whenever the shown values change. It ends in vPlacePage because another cell size
// changes how many rows and columns fit.
void TLichtstaerkeTabelleForm2::vLayout() {
  // Every cell as wide as the widest text the table can show: the values as the grid
  // formats them and the angle captions. Digits share one width, so the longest texts
  // are the widest; only those are measured.
  const TFormatNumber fmt(iAccessLevel == 2 ? 6 : 4, false);
  const auto& cA = mpLvk->rGetCAngles();
  const auto& gA = mpLvk->rGetGammaAngles();
  std::vector<std::string> longest{"g \\ C"};
  // Keeps all texts of the greatest length so far. Starting from the 5 characters of the corner
  // caption, a text of 5 is added, one of 6 empties the list and stays alone, one of 4 is dropped.
  // After clear() the empty() test must come first, as front() on an empty vector is undefined.
  auto consider = [&](std::string text) {
    if (text.size() > longest.front().size()) longest.clear();
    if (longest.empty() || text.size() == longest.front().size()) longest.push_back(std::move(text));
  };
  for (double c : cA) consider(gyra::sAngleCaption(c, mpLvk->dGetDc()));
  for (double g : gA) consider(gyra::sAngleCaption(g, mpLvk->dGetDg()));
  // Goes through the whole LID, not just the visible page, so the column width stays the same
  // while scrolling. The format must match the one in vFillTable, or the measured widths would not
  // fit the drawn texts.
  for (int c = 0; c < iNC(); ++c)
    for (int g = 0; g < iNG(); ++g) consider(fmt.screen(mNorm.dShownValue(*mpLvk, c, g)));
  const QFontMetrics fm(StringGrid1->font());
  int widest = 0;
  for (const std::string& text : longest) widest = std::max(widest, fm.horizontalAdvance(QString::fromStdString(text)));
  // The grid keeps a margin each side of a text and draws a line between the cells.
  const int margin = 2 * (StringGrid1->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, StringGrid1) + 1) + 1;
  // With a focus margin of 2 the line above gives 2 * 3 + 1 = 7: a widest text of 60 pixels makes
  // cells of 67, while one of 30 gives 37 and is raised to 48.
  miCellWidth = std::max(kColWidth, widest + margin);
  miCellHeight = std::max(kRowHeight, fm.height() + 4);
  pPagedGrid->vSetCellSize(miCellWidth, miCellHeight);
  vPlacePage();
}

// Fits rows, columns and scroll ranges to the present grid size, using the cell size vLayout
// stored. The ranges and counts are set before vFillTable, which reads both the bar positions and
// the counts.
void TLichtstaerkeTabelleForm2::vPlacePage() {
  const gyra::TTableLayout l =
      gyra::layoutTable(StringGrid1->height(), StringGrid1->width(), pPagedGrid->iRowCount(),
                        pPagedGrid->iColCount(), miCellHeight, miCellWidth, iNG(), iNC());
  {
    // The scroll bars' own change handlers would refill the half-made grid.
    const QSignalBlocker bh(sbHorizontal), bv(sbVertical);
    gyra::TPagedStringGrid::vSetScrollMax(sbVertical, l.iVMax);
    gyra::TPagedStringGrid::vSetScrollMax(sbHorizontal, l.iHMax);
  }
  pPagedGrid->vSetRowCount(l.iRows);
  pPagedGrid->vSetColCount(l.iCols);
  // The page step is what a Ctrl+arrow key moves by, so it follows the number of rows and columns
  // on the page.
  sbVertical->setPageStep(l.iRows);
  sbHorizontal->setPageStep(l.iCols);
  vFillTable();
  update();
}

// Only the page is placed anew: the text widths do not depend on the window size, so the costly
// measuring in vLayout is left out.
void TLichtstaerkeTabelleForm2::FormResize() {
  vcl::vRunUserAction("TLichtstaerkeTabelleForm2::FormResize", [this] { vPlacePage(); });
}

void TLichtstaerkeTabelleForm2::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  vcl::vRunUserAction("TLichtstaerkeTabelleForm2::FormShow", [this] { vFillTable(); });
}

// Writes each cell of the page from the bar positions. Grid row i shows gamma index vPos + i - 1,
// as row 0 holds captions: with the bar at 10, row 1 shows index 10 and row 3 index 12. Columns
// work likewise with the C planes.
void TLichtstaerkeTabelleForm2::vFillTable() {
  try {
    const TFormatNumber fmt(iAccessLevel == 2 ? 6 : 4, false);
    const auto& cA = mpLvk->rGetCAngles();
    const auto& gA = mpLvk->rGetGammaAngles();
    const int nC = iNC(), nG = iNG();
    const int rows = pPagedGrid->iRowCount(), cols = pPagedGrid->iColCount();
    const int vPos = sbVertical->value(), hPos = sbHorizontal->value();
    // Holds back repainting until the page is complete, so it is not redrawn cell by cell.
    StringGrid1->setUpdatesEnabled(false);
    StringGrid1->vSetCell(0, 0, "g \\ C");
    for (int i = 1; i < rows; ++i) {
      const int g = vPos + i - 1;
      // Cells beyond the last angle or plane are written as empty text, not skipped; otherwise
      // they would keep what an earlier page left there.
      StringGrid1->vSetCell(0, i, g < nG ? gyra::sAngleCaption(gA[g], mpLvk->dGetDg()) : std::string());
    }
    for (int j = 1; j < cols; ++j) {
      const int c = hPos + j - 1;
      StringGrid1->vSetCell(j, 0, c < nC ? gyra::sAngleCaption(cA[c], mpLvk->dGetDc()) : std::string());
    }
    for (int j = 1; j < cols; ++j) {
      const int c = hPos + j - 1;
      for (int i = 1; i < rows; ++i) {
        const int g = vPos + i - 1;
        StringGrid1->vSetCell(j, i, c < nC && g < nG ? fmt.screen(mNorm.dShownValue(*mpLvk, c, g)) : std::string());
      }
    }
    StringGrid1->setUpdatesEnabled(true);
  } catch (qv::Error& e) {
    // Updates must be switched on again before the error leaves, or the grid would stop
    // repainting.
    StringGrid1->setUpdatesEnabled(true);
    throw qv::trace(e, "TLichtstaerkeTabelleForm2::vFillTable", __LINE__);
  }
}

// The bar already holds its new value when valueChanged arrives, and the fill reads both bars, so
// neither handler needs the value passed in.
void TLichtstaerkeTabelleForm2::sbHorizontalChange() {
  vcl::vRunUserAction("TLichtstaerkeTabelleForm2::sbHorizontalChange", [this] { vFillTable(); });
}

void TLichtstaerkeTabelleForm2::sbVerticalChange() {
  vcl::vRunUserAction("TLichtstaerkeTabelleForm2::sbVerticalChange", [this] { vFillTable(); });
}

// The selection is in cells of the page, so copyRange also gets the bar positions and the LID's
// size. The text is made with the page's own normalisation, and the menu's check mark decides
// about the captions.
void TLichtstaerkeTabelleForm2::vCopyToClipboard() {
  try {
    const gyra::TLidRange r =
        gyra::copyRange(pPagedGrid->rGetSelection(), pPagedGrid->iColCount(), pPagedGrid->iRowCount(),
                        sbHorizontal->value(), sbVertical->value(), iNC(), iNG());
    // With nothing to copy, the clipboard keeps its earlier content.
    if (r.bEmpty()) return;
    QGuiApplication::clipboard()->setText(QString());
    QGuiApplication::clipboard()->setText(
        QString::fromStdString(gyra::sLidText(*mpLvk, mNorm, r, MCopyCaptions->isChecked())));
  } catch (qv::Error& e) {
    throw qv::trace(e, "TLichtstaerkeTabelleForm2::vCopyToClipboard", __LINE__);
  }
}

void TLichtstaerkeTabelleForm2::vSelectAll() { pPagedGrid->vSelectAll(); }

// No range is passed, so neither the selection nor the scroll position affects what is saved.
void TLichtstaerkeTabelleForm2::vSaveData(const std::string& path) {
  try {
    gyra::vSaveLidData(path, *mpLvk, mNorm);
  } catch (qv::Error& e) {
    throw qv::trace(e, "TLichtstaerkeTabelleForm2::vSaveData", __LINE__);
  }
}

// Arrow keys turn the page by moving a bar, whose change signal refills the grid; nothing is
// filled here directly. The arrow cases return from the lambda and so never reach the Ctrl letters
// below.
void TLichtstaerkeTabelleForm2::StringGrid1KeyUp(int key, Qt::KeyboardModifiers modifiers) {
  vcl::vRunUserAction("TLichtstaerkeTabelleForm2::StringGrid1KeyUp", [&] {
    const bool ctrl = modifiers & Qt::ControlModifier;
    const gyra::TGridRect sel = pPagedGrid->rGetSelection();
    const int cols = pPagedGrid->iColCount(), rows = pPagedGrid->iRowCount();
    // With Ctrl a whole page, otherwise one row or column. An overshoot does no harm because
    // setValue limits the result to the bar's range.
    const auto step = [&](QScrollBar* bar) { return ctrl ? bar->pageStep() : bar->singleStep(); };
    switch (key) {
      case Qt::Key_Left:
        // Without Ctrl the page moves only if the selection touches its edge; column 1 is the
        // first with values, as column 0 holds the angles.
        if ((ctrl || sel.iLeft == 1) && sbHorizontal->value() > 0)
          sbHorizontal->setValue(sbHorizontal->value() - step(sbHorizontal));
        return;
      case Qt::Key_Right:
        if ((ctrl || sel.iRight == cols - 1) && sbHorizontal->value() < iNC() - cols)
          sbHorizontal->setValue(sbHorizontal->value() + step(sbHorizontal));
        return;
      case Qt::Key_Up:
        if ((ctrl || sel.iTop == 1) && sbVertical->value() > 0)
          sbVertical->setValue(sbVertical->value() - step(sbVertical));
        return;
      case Qt::Key_Down:
        if ((ctrl || sel.iBottom == rows - 1) && sbVertical->value() < iNG() - rows)
          sbVertical->setValue(sbVertical->value() + step(sbVertical));
        return;
      default:
        break;
    }
    // Z and S select the row and column at the place of the last mouse release, not at the
    // keyboard selection.
    if (!ctrl) return;
    if (key == Qt::Key_C || key == Qt::Key_Insert) vCopyToClipboard();
    else if (key == Qt::Key_A) vSelectAll();
    else if (key == Qt::Key_Z) MSelectRowClick();
    else if (key == Qt::Key_S) MSelectColClick();
  });
}

// Stores the cell where a drag starts. A further press during the drag is ignored, so the anchor
// stays put until the release.
void TLichtstaerkeTabelleForm2::StringGrid1MouseDown(Qt::MouseButton button, QPoint pos) {
  if (button != Qt::LeftButton || bMouseDown) return;
  pPagedGrid->vMouseToCell(pos, iDownCol, iDownRow);
  bMouseDown = true;
}

// A drag that starts in the caption row selects whole columns, one that starts in the caption
// column whole rows. A drag that starts among the values is left to the grid.
void TLichtstaerkeTabelleForm2::StringGrid1MouseMove(Qt::MouseButtons, QPoint pos) {
  if (!bMouseDown) return;
  vcl::vRunUserAction("TLichtstaerkeTabelleForm2::StringGrid1MouseMove", [&] {
    int col = -1, row = -1;
    pPagedGrid->vMouseToCell(pos, col, row);
    const int cols = pPagedGrid->iColCount(), rows = pPagedGrid->iRowCount();
    if (iDownRow == 0 && col >= 0 && col < cols) {
      if (iDownCol == 0 && col == 0) {
        // From the corner down the caption column, the selection covers full rows from the top to
        // the pointer. max() keeps it valid when row is -1.
        pPagedGrid->vSetSelection({0, 0, cols - 1, std::max(row, 0)});
      } else {
        // min and max let the drag run either way from its anchor: pressed in column 5 and moved
        // to column 2, columns 2 to 5 are selected.
        pPagedGrid->vSetSelection({std::min(iDownCol, col), 0, std::max(iDownCol, col), rows - 1});
        // If the pointer reaches the first visible column or lies before it, the grid moves back
        // by one column, but not past column 1. This shifts the grid's own view and leaves the
        // scroll bar alone.
        const int left = pPagedGrid->iLeftCol();
        if (left >= col && left > 1) pPagedGrid->vSetLeftCol(left - 1);
      }
    } else if (iDownCol == 0 && iDownRow >= 1 && row >= 1 && row < rows) {
      // Row counterpart: pressed at row 3 and moved to row 7 gives rows 3 to 7 over the full
      // width. The caption row is left out on both ends.
      pPagedGrid->vSetSelection({0, std::min(iDownRow, row), cols - 1, std::max(iDownRow, row)});
      const int top = pPagedGrid->iTopRow();
      if (top >= row && top > 1) pPagedGrid->vSetTopRow(top - 1);
    }
  });
}

void TLichtstaerkeTabelleForm2::StringGrid1MouseUp(Qt::MouseButton, QPoint pos) {
  if (!bMouseDown) return;
  vcl::vRunUserAction("TLichtstaerkeTabelleForm2::StringGrid1MouseUp", [&] {
    // Kept in pixels for the row and column commands of the menu and keyboard, which look up the
    // cell later.
    iUpX = pos.x();
    iUpY = pos.y();
    int col = -1, row = -1;
    pPagedGrid->vMouseToCell(pos, col, row);
    const int cols = pPagedGrid->iColCount(), rows = pPagedGrid->iRowCount();
    // Same cell at press and release means a click, not a drag: the corner selects everything, a
    // caption its row or column. A click on a value changes nothing here.
    if (col == iDownCol && row == iDownRow) {
      if (col == 0 && row == 0) vSelectAll();
      else if (col == 0 && row > 0) pPagedGrid->vSetSelection({0, row, cols - 1, row});
      else if (row == 0 && col > 0) pPagedGrid->vSetSelection({col, 0, col, rows - 1});
    }
  });
  bMouseDown = false;
}

void TLichtstaerkeTabelleForm2::MCopyClick() {
  vcl::vRunUserAction("TLichtstaerkeTabelleForm2::MCopyClick", [this] { vCopyToClipboard(); });
}

void TLichtstaerkeTabelleForm2::MSelectAllClick() {
  vcl::vRunUserAction("TLichtstaerkeTabelleForm2::MSelectAllClick", [this] { vSelectAll(); });
}

// Looks up the column at the last release position on the page as it is now; after scrolling, the
// same spot holds another C plane. Column 0 is refused because it holds the angle captions.
void TLichtstaerkeTabelleForm2::MSelectColClick() {
  int col = -1, row = -1;
  pPagedGrid->vMouseToCell(QPoint(iUpX, iUpY), col, row);
  if (col >= 1 && col < pPagedGrid->iColCount())
    pPagedGrid->vSetSelection({col, 0, col, pPagedGrid->iRowCount() - 1});
}

// As for columns, with row 0 refused because it holds the plane captions.
void TLichtstaerkeTabelleForm2::MSelectRowClick() {
  int col = -1, row = -1;
  pPagedGrid->vMouseToCell(QPoint(iUpX, iUpY), col, row);
  if (row >= 1 && row < pPagedGrid->iRowCount())
    pPagedGrid->vSetSelection({0, row, pPagedGrid->iColCount() - 1, row});
}

void TLichtstaerkeTabelleForm2::MCopyCaptionsClick() {
  // The action toggles its own check mark.
}

// A cancelled dialog writes nothing.
void TLichtstaerkeTabelleForm2::MDataSaveAsClick() {
  vcl::vRunUserAction("TLichtstaerkeTabelleForm2::MDataSaveAsClick", [this] {
    if (DataSaveDialog.Execute(this)) vSaveData(DataSaveDialog.FileName);
  });
}

#include "moc_TLichtstaerkeTabelleForm2.cpp"
