/*
 * Shows the samples at the overload level in a grid and turns the levels into a float picture on
 * demand. Only the path is kept between the two: vLoadFile stores it and fills the grid, and the
 * button later reads it again for the projection, so a path must be loaded before the button is of
 * use. Failures travel as exceptions. Picture, coordinate system and view are made at the first
 * projection and reused by later ones. Key and mouse events of the grid come in through the event
 * filter, which shares the last mouse position with the menu commands.
 */
#include "TScanRawDataForm.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <algorithm>

#include "CoordinateSystem.h"
#include "TFormatNumber.h"
#include "TLanguage.h"
#include "TPicShow.h"
#include "TPlane.h"
#include "TScanRawDataFile.h"
#include "TStringGrid.h"
#include "VclErrorBox.h"
#include "VclForms.h"
#include "qvexception.h"

namespace {
constexpr const char* kSrc = "TScanRawDataForm";

QString text(const char* de, const char* en) { return QString::fromUtf8(TLanguage::TLanguageString(de, en)); }

// The fixed text, and on a second line what the reader found (a file that is no regular
// file or too large, a projection too large) when it says more.
std::string withReason(const char* what, const TScanRawDataFile& file) {
  return file.srGetError().empty() ? std::string(what) : std::string(what) + "\n" + file.srGetError();
}

// Turns a failed read into an exception, so callers go on only with a file that was read. The
// finished message is passed as an argument of "%s", so a percent sign in the path is not taken
// for a format.
void vRead(TScanRawDataFile& file, const std::string& path) {
  if (file.iRead(path.c_str()) != TScanRawDataFile::kOk)
    throw qv::error(
        0x5100000, kSrc, __LINE__, "%s",
        withReason(qv::format(QV_LANG("Fehler beim Lesen der Datei '%s'", "Error reading the file '%s'"), path.c_str())
                       .c_str(),
                   file)
            .c_str());
}
}  // namespace

TScanRawDataForm::TScanRawDataForm(QWidget* owner) : QWidget(owner) {
  setObjectName(QStringLiteral("ScanRawDataForm"));
  setWindowTitle(QStringLiteral("ScanRawDataForm"));  // the host gives the caption
  resize(654, 461);
  auto* l = new QHBoxLayout(this);
  l->setContentsMargins(4, 4, 4, 4);

  gbList = new QGroupBox(this);
  gbList->setFixedWidth(201);
  auto* gl = new QHBoxLayout(gbList);
  sgList = new vcl::TStringGrid(gbList);
  sgList->vSetColCount(3);
  sgList->vSetRowCount(2);
  sgList->vSetFixedRows(1);
  sgList->vSetFixedCols(1);
  sgList->horizontalHeader()->setDefaultSectionSize(50);
  sgList->setEditTriggers(QAbstractItemView::NoEditTriggers);
  sgList->setSelectionMode(QAbstractItemView::ContiguousSelection);
  sgList->setContextMenuPolicy(Qt::CustomContextMenu);
  // Both filters are needed: key events go to the grid itself, mouse events to its viewport.
  sgList->installEventFilter(this);
  sgList->viewport()->installEventFilter(this);
  gl->addWidget(sgList);
  l->addWidget(gbList);

  gbProjection = new QGroupBox(this);
  btCalc = new QPushButton(gbProjection);
  btCalc->setGeometry(16, 32, 153, 25);
  btCalc->setEnabled(false);
  l->addWidget(gbProjection, 1);

  GridPopupMenu = new QMenu(this);
  MCopy = GridPopupMenu->addAction(QString());
  MCopy->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_C));
  MSelectAll = GridPopupMenu->addAction(QString());
  MSelectAll->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_A));
  MSelectCol = GridPopupMenu->addAction(QString());
  MSelectRow = GridPopupMenu->addAction(QString());

  connect(btCalc, &QPushButton::clicked, this, &TScanRawDataForm::btCalcClick);
  connect(MCopy, &QAction::triggered, this, &TScanRawDataForm::MCopyClick);
  connect(MSelectAll, &QAction::triggered, this, &TScanRawDataForm::MSelectAllClick);
  connect(MSelectCol, &QAction::triggered, this, &TScanRawDataForm::MSelectColClick);
  connect(MSelectRow, &QAction::triggered, this, &TScanRawDataForm::MSelectRowClick);
  // For a scroll area Qt gives this position in viewport coordinates, which is why the viewport
  // maps it and columnAt and rowAt can use it later. popup returns at once, so the position must
  // wait in the members until an item is chosen.
  connect(sgList, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
    // The column and row items act on the cell the menu was opened over.
    _iMouseX = pos.x();
    _iMouseY = pos.y();
    GridPopupMenu->popup(sgList->viewport()->mapToGlobal(pos));
  });
  // Comes last because it sets the texts of the widgets and actions made above.
  vcl::vRunUserAction("TScanRawDataForm::FormCreate", [this] { FormCreate(); });
}

// Left to Qt, the view would be deleted as a child in the base class destructor, after the members
// holding its picture are gone. The members' own order would not do either: _pKS is declared last
// and would be destroyed before _pPicture.
TScanRawDataForm::~TScanRawDataForm() {
  // The view shows the picture, the picture refers to its coordinate system.
  delete _pPicShow;
  _pPicShow = nullptr;
  _pPicture.reset();
  _pKS.reset();
}

void TScanRawDataForm::FormCreate() { _vSetLanguage(); }

void TScanRawDataForm::_vSetLanguage() {
  gbList->setTitle(text("Übersteuerungen", "Overloads"));
  gbProjection->setTitle(text("Projektion", "Projection"));
  btCalc->setText(text("Projektion berechnen ...", "Calculate projection ..."));
  MCopy->setText(text("Kopieren", "Copy"));
  MSelectAll->setText(text("Alles markieren", "Select all"));
  MSelectCol->setText(text("Spalte markieren", "Select column"));
  MSelectRow->setText(text("Zeile markieren", "Select row"));
}

// A null path counts as an empty one. The button is enabled before the list is filled, so it stays
// enabled when the read throws.
void TScanRawDataForm::vLoadFile(const char* path) {
  try {
    _sPath = path ? path : "";
    if (_pPicShow) _pPicShow->hide();
    btCalc->show();
    btCalc->setEnabled(true);
    _vFillOverloadList();
  }
  QV_CATCH_TRACE("TScanRawDataForm::vLoadFile")
}

void TScanRawDataForm::_vFillOverloadList() {
  TScanRawDataFile file;
  // Read before the grid is touched: if this throws, the former list stays as it was.
  vRead(file, _sPath);
  sgList->Cells[0][0] = "Nr.";
  sgList->Cells[1][0] = "Phi";
  sgList->Cells[2][0] = "Theta";
  int overloads = 0;
  if (file.iGetOverloadCount(overloads) != TScanRawDataFile::kOk) overloads = 0;
  // One more than kListRows is enough to know that the list is cut. With the heading row added
  // below, 499 overloads give 500 rows and 500 give 501, the last of them for the dots.
  const int n = std::min(overloads, kListRows + 1);
  sgList->clearSelection();
  if (n == 0) {
    // The heading and one blank row remain, so no sample of the former file is left in view.
    sgList->vSetRowCount(2);
    for (int c = 0; c < 3; ++c) sgList->Cells[c][1] = "";
    return;
  }
  sgList->vSetRowCount(n + 1);
  const TFormatNumber fmt(4, false);
  int records = 0;
  file.iGetRecordCount(records);
  int row = 1;
  // Row 500 is reached only while another overload follows: it then shows "...", so at
  // most 499 samples are listed, wherever the records end.
  for (int i = 0; i < records; ++i) {
    const CScanRawDataRecord* rec = nullptr;
    if (file.iGetRecord(i, rec) != TScanRawDataFile::kOk) break;
    for (int k = 0; k < rec->iCount; ++k) {
      const CScanRawDataEntry& e = rec->pEntries[size_t(k)];
      // Exact comparison on purpose: with a level of 100, a sample of 99.99 is not listed.
      if (e.fLevel != TScanRawDataFile::kOverloadLevel) continue;
      if (row == kListRows) {
        for (int c = 0; c < 3; ++c) sgList->Cells[c][row] = "...";
        return;
      }
      sgList->Cells[0][row] = std::to_string(row) + " ";
      sgList->Cells[1][row] = fmt.screen(rec->fPhi);
      sgList->Cells[2][row] = fmt.screen(e.fTheta);
      ++row;
    }
  }
}

// Disabled before the work starts, so a failed calculation leaves the button off too; vLoadFile
// enables it again.
void TScanRawDataForm::btCalcClick() {
  btCalc->setEnabled(false);  // until the next file
  vcl::vRunUserAction("TScanRawDataForm::btCalcClick", [this] { _vShowProjection(); });
}

// Every error is thrown before the picture is touched, so a failed run leaves the former picture
// and coordinate system unchanged.
void TScanRawDataForm::_vShowProjection() {
  TScanRawDataFile file;
  vRead(file, _sPath);
  int rows = 0, columns = 0;
  if (file.iCalcProjection() != TScanRawDataFile::kOk || file.iGetProjectionSize(rows, columns) != TScanRawDataFile::kOk)
    throw qv::error(0x5100000, kSrc, __LINE__, "%s",
                    withReason(qv::format(QV_LANG("Fehler beim Berechnen der Projektion von '%s'",
                                                  "Error calculating the projection of '%s'"),
                                          _sPath.c_str())
                                   .c_str(),
                               file)
                        .c_str());
  // Later projections resize the same object instead of making a new one, so pointers to the
  // picture and its coordinate system stay valid from file to file.
  if (!_pPicture) {
    _pPicture = std::make_unique<Rastr::TFloatPicture>(rows, columns);
    _pKS = std::make_unique<Rastr::TSizeShiftCoordinateSystem>();
    _pKS->setNameUnitX("Phi", "°");
    _pKS->setNameUnitY("Theta", "°");
  } else {
    _pPicture->alloc(rows, columns);
  }
  _pPicture->SetCoordinateSystem(_pKS.get());
  const int16_t* cells = file.pGetProjection();
  for (int r = 0; r < rows; ++r) {
    float* line = (*_pPicture)[r];
    for (int c = 0; c < columns; ++c) line[c] = float(cells[size_t(r) * size_t(columns) + size_t(c)] * 0.01);
  }
  double firstPhi = 0, thetaMin = 0, phiStep = 0, thetaStep = 0;
  file.iGetProjectionAxes(firstPhi, thetaMin, phiStep, thetaStep);
  // column c: phi = first phi + c * phi step; line r: theta = theta minimum + r * theta step
  _pKS->vSetTransformation(phiStep, 0.0, firstPhi, 0.0, thetaStep, thetaMin);

  if (!_pPicShow) {
    _pPicShow = new TPicShow(this, _pPicture.get(), nullptr);
    _pPicShow->setEnabled(true);
    _pPicShow->setAutoFillBackground(true);
    vcl::vDockInto(*gbProjection, *_pPicShow);
    _pPicShow->vSetMenuVisible(true, true, false, true, true);
    _pPicShow->vSetGadgetVisible(true, true, true, true, true);
    _pPicShow->vSetBildMenuVisible(true, true, true, true, true, true, true, true, true);
    _pPicShow->vSetAnsichtMenuVisible(true, true, true, true, true, false, false, true);
    _pPicShow->vSetComponentsVisible(true, true, true);
    _pPicShow->vSetValueUnit("", "");
    // A fixed range rather than one taken from the data, so a colour means the same level in every
    // file.
    _pPicShow->setSkalierung(0, 0.0, 100.0);
    _pPicShow->setPalette(1);
  } else {
    _pPicShow->vSetPlane(_pPicture.get());  // the new size
  }
  // The picture replaces the button until the next file.
  btCalc->hide();
  _pPicShow->raise();
  _pPicShow->show();
  _pPicShow->vRefresh();
}

// ---------------------------------------------------------------- list selection and copy

void TScanRawDataForm::_vSelect(int left, int top, int right, int bottom) {
  // Cleared first so that selections replace each other instead of adding up. An empty range, as
  // from a grid without body rows, ends with nothing selected.
  sgList->clearSelection();
  if (left > right || top > bottom) return;
  // Qt's range takes top, left, bottom, right, not the order of this method's parameters.
  sgList->setRangeSelected(QTableWidgetSelectionRange(top, left, bottom, right), true);
}

// Starts at cell 1, 1, so a copy holds neither the headings nor the running numbers.
void TScanRawDataForm::_vSelectAll() { _vSelect(1, 1, sgList->iColCount() - 1, sgList->iRowCount() - 1); }

void TScanRawDataForm::_vCopySelection() {
  // Emptied first, so text from an earlier copy is gone before the grid writes its own.
  QGuiApplication::clipboard()->setText(QString());
  sgList->vCopyToClipboard();
}

void TScanRawDataForm::MCopyClick() { _vCopySelection(); }
void TScanRawDataForm::MSelectAllClick() { _vSelectAll(); }

void TScanRawDataForm::MSelectColClick() {
  // columnAt gives -1 beside the columns; that and the number column 0 leave the selection as it
  // is.
  const int c = sgList->columnAt(_iMouseX);
  if (c > 0 && c < sgList->iColCount()) _vSelect(c, 1, c, sgList->iRowCount() - 1);
}

void TScanRawDataForm::MSelectRowClick() {
  // As for columns: -1 below the rows and heading row 0 change nothing.
  const int r = sgList->rowAt(_iMouseY);
  if (r > 0 && r < sgList->iRowCount()) _vSelect(1, r, sgList->iColCount() - 1, r);
}

bool TScanRawDataForm::sgListKeyUp(int key, Qt::KeyboardModifiers modifiers) {
  // Runs on key release, so Ctrl must still be held when the letter is let go.
  if (!(modifiers & Qt::ControlModifier)) return false;
  if (key == Qt::Key_C || key == Qt::Key_Insert) {
    _vCopySelection();
    return true;
  }
  if (key == Qt::Key_A) {
    _vSelectAll();
    return true;
  }
  return false;
}

bool TScanRawDataForm::sgListMouseDown(Qt::MouseButton button, const QPoint& pos) {
  if (button != Qt::LeftButton || _bMouseDown) return false;
  bool used = false;
  const int c = sgList->columnAt(pos.x()), r = sgList->rowAt(pos.y());
  // The corner cell lands here too: its press is used up but selects nothing. Column 0 therefore
  // never reaches the heading branch below.
  if (c == 0 && r >= 0) {
    _iMouseX = pos.x();
    _iMouseY = pos.y();
    if (r > 0) _vSelect(1, r, sgList->iColCount() - 1, r);
    used = true;
  } else if (r == 0 && c >= 0) {
    _iMouseX = pos.x();
    _iMouseY = pos.y();
    _vSelect(c, 1, c, sgList->iRowCount() - 1);
    used = true;
  }
  // Set for presses on body cells as well; until the release, further presses are left to Qt.
  _bMouseDown = true;
  return used;
}

// Runs for the release of any button, so the column and row commands follow the last release.
void TScanRawDataForm::sgListMouseUp(const QPoint& pos) {
  _iMouseX = pos.x();
  _iMouseY = pos.y();
  _bMouseDown = false;
}

bool TScanRawDataForm::eventFilter(QObject* watched, QEvent* event) {
  if (watched == sgList && event->type() == QEvent::KeyRelease) {
    const auto* k = static_cast<QKeyEvent*>(event);
    if (sgListKeyUp(k->key(), k->modifiers())) return true;
  } else if (watched == sgList->viewport()) {
    if (event->type() == QEvent::MouseButtonPress) {
      const auto* m = static_cast<QMouseEvent*>(event);
      // A press on a heading selects its row or column; Qt's own handling would undo that.
      if (sgListMouseDown(m->button(), m->position().toPoint())) return true;
    } else if (event->type() == QEvent::MouseButtonRelease) {
      // Not swallowed, unlike a used press: Qt still gets the release to finish its own handling.
      sgListMouseUp(static_cast<QMouseEvent*>(event)->position().toPoint());
    }
  }
  return QWidget::eventFilter(watched, event);
}

#include "moc_TScanRawDataForm.cpp"
