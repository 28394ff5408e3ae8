/*
 * Shows the spectra held by the spectral library as table, graph and chromaticity points, with
 * their measurement data beside them. The constructor only builds the widgets; vInit has to supply
 * the library handle and its functions before files can be loaded. Loading, deleting and clearing
 * change the library's data, bring _uCount and _bIntegral up to date and then go through
 * _vUpdateView, which ends in _vShowMeasurement. Indices below _uCount mean single measurements,
 * and _uCount itself means the integral spectrum. The library keeps one current selection that its
 * query functions refer to, so code that walks through the measurements must select the shown one
 * again. _bUpdating holds back the handlers while the code itself moves the scroll bar or the
 * check box.
 */
#include "TSMMeasureResultForm.h"

#include <sys/mman.h>
#include <unistd.h>

#include <QApplication>
#include <QCheckBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QResizeEvent>
#include <QScreen>
#include <QScrollBar>
#include <QTabWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>

#include "DisplayEasyGraph.h"
#include "TExactDateTime.h"
#include "TFormatNumber.h"
#include "TLanguage.h"
#include "TQVCIEChromDiagAx.h"
#include "TSpecFileBinding.h"
#include "TStringGrid.h"
#include "VclErrorBox.h"
#include "qvexception.h"
#include "qvutils_image.h"
#include "qvutils_text.h"

namespace {

const char* const kSrc = "TSMMeasureResultForm.cpp";

using langtext::L;

// Placeholder for values that a measurement does not carry; looked up on each call to follow the
// language.
const char* kUnavailable() { return L("nicht verfügbar", "unavailable"); }

// Hourglass for the scope; the arrow comes back on every exit.
struct WaitCursor {
  // Qt keeps override cursors on a stack, so each set needs exactly one restore. Tying the pair to
  // an object keeps the balance when an exception passes through.
  WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~WaitCursor() { QApplication::restoreOverrideCursor(); }
};

// An XML handle freed on every exit.
struct XmlHandle {
  // If creating fails, the constructor throws and the destructor does not run, so nothing is
  // deleted that was not created.
  XmlHandle() {
    if (ulXML_CreateHandle(&h) != 0)
      throw qv::error(qv::kUnknownError, kSrc, __LINE__,
                      QV_LANG("Fehler beim Anlegen des XML-Handles", "Error creating xml-handle"));
  }
  ~XmlHandle() { ulXML_DeleteHandle(&h); }
  // Initialised before the body of the constructor runs, although it is declared last, so the
  // library call starts from null.
  QVXMLHANDLE h = nullptr;
};

}  // namespace

// Creates the widgets once and connects them. Apart from the load button, the buttons start
// disabled and are enabled when there is data for them.
TSMMeasureResultForm::TSMMeasureResultForm(QWidget* owner) : QWidget(owner), _pTable(std::make_unique<TSpectralTable>()) {
  setObjectName("SMMeasureResultForm");
  resize(903, 655);
  setMinimumSize(400, 300);
  // Without a screen primaryScreen() gives null and the window stays where the system puts it.
  if (QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->availableGeometry().center() - rect().center());

  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  auto* top = new QHBoxLayout;
  top->setSpacing(0);
  outer->addLayout(top, 1);
  Panel3 = new QWidget(this);
  Panel3->setObjectName("Panel3");
  auto* p3 = new QVBoxLayout(Panel3);
  p3->setContentsMargins(0, 0, 0, 0);
  PageControl1 = new QTabWidget(Panel3);
  PageControl1->setObjectName("PageControl1");
  PageControl1->setUsesScrollButtons(false);  // its few tabs whole: the page is as wide as they are
  p3->addWidget(PageControl1);
  top->addWidget(Panel3, 1);
  Panel1 = new QWidget(this);
  Panel1->setObjectName("Panel1");
  Panel1->setFixedWidth(287);
  // The panels are plain widgets whose contents are placed by hand. The filter lets eventFilter
  // see their own size changes, which the resizeEvent of the form does not report.
  Panel1->installEventFilter(this);
  top->addWidget(Panel1);
  Panel2 = new QWidget(this);
  Panel2->setObjectName("Panel2");
  Panel2->setFixedHeight(40);
  Panel2->installEventFilter(this);
  outer->addWidget(Panel2);

  sbPosition = new QScrollBar(Qt::Vertical, Panel1);
  sbPosition->setObjectName("sbPosition");
  sbPosition->setGeometry(4, 8, 17, 400);
  // The value is the zero-based index of the shown measurement. The range is a single position
  // until _vUpdateView knows the count.
  sbPosition->setRange(0, 0);
  connect(sbPosition, &QScrollBar::valueChanged, this, &TSMMeasureResultForm::sbPositionChange);

  // Belongs to no layout of Panel1: _vUpdateView sets its position and width, and
  // _vApplyOptionMask its height.
  Panel4 = new QWidget(Panel1);
  Panel4->setObjectName("Panel4");
  auto* p4 = new QVBoxLayout(Panel4);
  p4->setContentsMargins(0, 4, 0, 0);
  p4->setSpacing(2);
  cbShowMeanSpec = new QCheckBox(Panel4);
  cbShowMeanSpec->setObjectName("cbShowMeanSpec");
  connect(cbShowMeanSpec, &QCheckBox::toggled, this, &TSMMeasureResultForm::cbShowMeanSpecClick);
  p4->addWidget(cbShowMeanSpec);
  // Makes a caption with a read-only field below it and stores both through references to the
  // member pointers. "Load" gives the object names "lbLoad" and "edLoad". The order of the calls
  // is the order on the panel.
  auto pair = [&](QLabel*& label, QLineEdit*& edit, const char* name) {
    label = new QLabel(Panel4);
    label->setObjectName(QString("lb") + name);
    edit = new QLineEdit(Panel4);
    edit->setObjectName(QString("ed") + name);
    edit->setReadOnly(true);
    p4->addWidget(label);
    p4->addWidget(edit);
  };
  pair(lbPositionNumber, edPositionNumber, "PositionNumber");
  pair(lbPosition, edPosition, "Position");
  pair(lbMeasDate, edMeasDate, "MeasDate");
  pair(lbMeasTime, edMeasTime, "MeasTime");
  pair(lbIntTime, edIntTime, "IntTime");
  pair(lbAverageNumber, edAverageNumber, "AverageNumber");
  pair(lbLoad, edLoad, "Load");
  lbAddInfo = new QLabel(Panel4);
  lbAddInfo->setObjectName("lbAddInfo");
  p4->addWidget(lbAddInfo);
  sgUserData = new vcl::TStringGrid(Panel4);
  sgUserData->setObjectName("sgUserData");
  sgUserData->vSetColCount(2);
  sgUserData->vSetRowCount(0);
  sgUserData->vSetFixedRows(0);
  sgUserData->vSetFixedCols(0);
  sgUserData->setColumnWidth(0, 141);
  sgUserData->setColumnWidth(1, 84);
  sgUserData->setSelectionBehavior(QAbstractItemView::SelectRows);
  p4->addWidget(sgUserData, 1);
  pmUserData = new QMenu(sgUserData);
  QAction* copy = pmUserData->addAction(L("Kopieren", "Copy"), this, &TSMMeasureResultForm::miUserDataCopyClick);
  copy->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_C));
  // The grid copies its selection on Ctrl+C itself; the menu shows the key.
  pmUserData->addAction(L("Alles kopieren", "Copy all"), this, &TSMMeasureResultForm::miUserDataCopyAllClick);
  sgUserData->setContextMenuPolicy(Qt::CustomContextMenu);
  // For scroll areas Qt gives the position in coordinates of the viewport, so the viewport has to
  // do the conversion to the screen.
  connect(sgUserData, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { pmUserData->popup(sgUserData->viewport()->mapToGlobal(at)); });

  // The slots take no argument; Qt then drops the checked flag that clicked carries.
  auto button = [&](QPushButton*& b, QWidget* parent, const char* name, void (TSMMeasureResultForm::*slot)()) {
    b = new QPushButton(parent);
    b->setObjectName(name);
    b->setEnabled(false);
    connect(b, &QPushButton::clicked, this, slot);
  };
  button(btDetailsCommon, Panel1, "btDetailsCommon", &TSMMeasureResultForm::btDetailsCommonClick);
  button(btDetailsCurrent, Panel1, "btDetailsCurrent", &TSMMeasureResultForm::btDetailsCurrentClick);
  button(btDelCurrMeas, Panel1, "btDelCurrMeas", &TSMMeasureResultForm::btDelCurrMeasClick);
  // Only the size is set here. The places depend on which buttons the mask shows and come from
  // _vApplyOptionMask.
  for (QPushButton* b : {btDetailsCommon, btDetailsCurrent, btDelCurrMeas}) b->resize(210, 22);

  lbFilename = new QLabel(Panel2);
  lbFilename->setObjectName("lbFilename");
  edFilename = new QLineEdit(Panel2);
  edFilename->setObjectName("edFilename");
  edFilename->setReadOnly(true);
  button(btLoad, Panel2, "btLoad", &TSMMeasureResultForm::btLoadClick);
  btLoad->setEnabled(true);
  btLoad->setDefault(true);
  button(btSaveAs, Panel2, "btSaveAs", &TSMMeasureResultForm::btSaveAsClick);

  // Created without a parent, because it becomes a page of the tab widget only if the option mask
  // asks for the diagram. Until then this class has to delete it itself, which the destructor
  // does.
  tsHorseShoe = new QWidget;
  tsHorseShoe->setObjectName("tsHorseShoe");
  tsHorseShoe->installEventFilter(this);
  QVCIEChromDiagAx1 = new TQVCIEChromDiagAx(tsHorseShoe);
  // Lets the diagram's own reset bring back the view's defaults and measured points instead of an
  // empty diagram.
  QVCIEChromDiagAx1->pControl()->SetResetHandler([this] { _vResetChromDiag(); });

  dlgSpectroOpen.DefaultExt = "zez";
  dlgSpectroSaveAs.DefaultExt = "zez";
  // The save asks itself, knowing the format: append or overwrite (".zez"), add to a LID
  // (".qvl"), the files of a series; the dialog asks nothing.
  dlgSpectroSaveAs.Options &= ~vcl::ofOverwritePrompt;
  // Last, since it writes into widgets that must all exist by now.
  _vSetCaptions();
}

TSMMeasureResultForm::~TSMMeasureResultForm() {
  // As a page of the tab widget it is deleted together with it as a child. A page that is not
  // among the tabs may have no parent and is deleted here.
  if (PageControl1->indexOf(tsHorseShoe) < 0) delete tsHorseShoe;
  // The inspector's sheets live in the page control; the inspector goes with the view.
  delete _pInspector;
}

void TSMMeasureResultForm::_vCheck(uint32_t result, const char* entry) const {
  TSpecFileBinding::vCheck(_f, result, entry);
}

// ---------------------------------------------------------------------------------------------
// Layout

void TSMMeasureResultForm::_vApplyOptionMask() {
  // Brings buttons, tabs and positions into line with the mask. It works from the present sizes
  // and can be called at any time, which the resize handlers and _vUpdateView rely on.
  const uint32_t m = _uMask;
  btLoad->setVisible(m & omLoad);
  btSaveAs->setVisible(m & omSaveAs);
  btDelCurrMeas->setVisible(m & omDelete);
  btDetailsCommon->setVisible(m & omDetails);
  btDetailsCurrent->setVisible(m & omDetails);
  lbFilename->setVisible(m & omFileName);
  edFilename->setVisible(m & omFileName);
  Panel2->setVisible(m & 0x13);
  const int sheet = PageControl1->indexOf(tsHorseShoe);
  if (m & omChromaticity) {
    // The diagram belongs after table and graph. While those two do not exist yet, min() places it
    // at the end of what is there, and their later insertion at 0 and 1 pushes it to 2. Its title
    // comes from _vSetCaptions.
    if (sheet < 0) PageControl1->insertTab(std::min(2, PageControl1->count()), tsHorseShoe, QString());
    QVCIEChromDiagAx1->show();
  } else {
    if (sheet >= 0) PageControl1->removeTab(sheet);
    QVCIEChromDiagAx1->hide();
  }

  // File row: the name field takes the room of hidden buttons.
  const int w = std::max(Panel2->width(), 400);
  // For a width of 903 the save button starts at 773, the load button at 643, and the field runs
  // from 60 to 633, which leaves gaps of 10. The minimum of 400 keeps the width of the field
  // positive.
  QRect save(w - 130, 9, 120, 22), load(w - 260, 9, 120, 22), edit(60, 9, w - 260 - 10 - 60, 22);
  const bool loadOn = m & omLoad, saveOn = m & omSaveAs;
  if (!loadOn && !saveOn) {
    // QRect::right() is left plus width minus 1, hence the added 1. With both buttons hidden and a
    // width of 903 the field becomes 833 wide and ends at 893, where the save button would have
    // ended.
    edit.setWidth(save.right() + 1 - edit.left());
  } else if (!saveOn) {
    // The width is taken from the old place of the load button, so this has to come before the
    // button is moved. For a width of 903 the field then ends at 763 and the button starts at 773.
    edit.setWidth(load.right() + 1 - edit.left());
    load.moveLeft(save.left());
  } else if (!loadOn) {
    edit.setWidth(load.right() + 1 - edit.left());
  }
  lbFilename->setGeometry(8, 12, 50, 18);
  edFilename->setGeometry(edit);
  btLoad->setGeometry(load);
  btSaveAs->setGeometry(save);

  // Bottom buttons from the lower edge of the panel up, in their order.
  const int h = Panel1->height();
  int k = 0;
  for (QPushButton* b : {btDetailsCommon, btDetailsCurrent, btDelCurrMeas}) {
    // isVisibleTo asks whether the button would show if the form did, so the result is right while
    // the form is still hidden. A hidden button uses up no place, and the next one takes its
    // offset.
    if (!b->isVisibleTo(this)) continue;
    b->move(Panel4->x() + 12, h - _iBottom[k++]);
  }
  // The details panel gives up room for the k visible buttons and one row more; the height of a
  // row is the difference between the first two offsets.
  Panel4->resize(Panel4->width(), h - (_iBottom[1] - _iBottom[0]) * (k + 1));
}

void TSMMeasureResultForm::_vEnablePanels(bool enabled) {
  Panel1->setEnabled(enabled);
  // A bottom panel hidden by the mask is left as it is.
  if (Panel2->isVisibleTo(this)) Panel2->setEnabled(enabled);
  Panel3->setEnabled(enabled);
}

void TSMMeasureResultForm::resizeEvent(QResizeEvent* event) {
  // The base class goes first, then the hand-placed widgets are arranged for the new size.
  QWidget::resizeEvent(event);
  _vApplyOptionMask();
}

// Only reacts to size changes and passes the event on through the base class, so the watched
// widgets still handle it themselves.
bool TSMMeasureResultForm::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Resize) {
    if (watched == Panel1) {
      sbPosition->resize(sbPosition->width(), Panel1->height() - sbPosition->y() - 8);
      _vApplyOptionMask();
    } else if (watched == Panel2) {
      _vApplyOptionMask();
    } else if (watched == tsHorseShoe && (_uMask & omChromaticity)) {
      // The diagram stays square: a page of 600 by 450 gives it 450 by 450 in the upper left
      // corner.
      const int side = std::min(tsHorseShoe->width(), tsHorseShoe->height());
      QVCIEChromDiagAx1->setGeometry(0, 0, side, side);
    }
  }
  return QWidget::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------------------------
// Setting up

void TSMMeasureResultForm::vInit(QVSPEC_HANDLE handle, const QVSPECFILE_FUNC& func, uint32_t mask, bool extended) {
  // The mask has to be in place first, because both the layout and _vCreateViews read it.
  _uMask = mask;
  _vApplyOptionMask();
  _bExtended = extended;
  _vEnablePanels(false);
  vcl::vRunUserAction("TSMMeasureResultForm::vInit", [&] {
    // Handle and functions are stored before the views are built, since _vCreateViews already asks
    // the library for the scale of the integral spectrum.
    _h = handle;
    _f = func;
    _vCreateViews();
  });
  _vEnablePanels(true);
  setEnabled(true);
}

// The units as the spectral library writes them for its measurements: the axis reads the same
// before a file is loaded, while it shows spectra and after they are deleted.
void TSMMeasureResultForm::_vSetDefaultValueAxis(bool askScale) {
  // Picks the axis for a view that has no spectrum to take it from. With the box off it is
  // irradiance; with it on it is the absolute flux if the library reports a valid scale above 0,
  // and otherwise the relative flux.
  if (!cbShowMeanSpec->isChecked()) {
    _pTable->setValueAxis(TAxis(L("Spektrale Bestrahlungsstärke", "Spectral irradiance"), "W/(m²·nm)", ""));
    return;
  }
  double value = 0;
  int32_t valid = 0;
  // The function table may lack this entry, so it is tested before the call. A result other than
  // 0, valid equal to 0 or a scale of 0 all lead to the relative unit.
  if (askScale && _h && _f.GetIntegralSpectrumScale && _f.GetIntegralSpectrumScale(_h, &value, &valid) == 0 &&
      valid && value > 0) {
    _pTable->setValueAxis(TAxis(L("Spektraler Strahlungsfluss", "Spectral radiant flux"), "W/nm", ""));
    return;
  }
  // Clears what a failed scale query may have left behind, so that it does not turn up as the
  // reason in a later message, which _bLoad takes from the last error.
  if (_f.ClearLastError) _f.ClearLastError();
  _pTable->setValueAxis(TAxis(L("Relativer spektraler Strahlungsfluss", "Relative spectral radiant flux"), "a.u./nm", ""));
}

void TSMMeasureResultForm::_vCreateViews() {
  // The inspector is created once and kept over further calls; the table, axes and counters below
  // are reset each time.
  if (!_pInspector) {
    _pInspector = new TInspectorTableForm;
    _pInspector->hide();
    // Table and graph take the places 0 and 1, on which the place 2 of the diagram rests.
    PageControl1->insertTab(0, _pInspector->pGetSheet(TInspectorTableForm::eTable), QString());
    PageControl1->insertTab(1, _pInspector->pGetSheet(TInspectorTableForm::eGraph), QString());
    _pInspector->pGetGraph()->vSetLegend(false);
  }
  // The order counts: empty the table, set the axes, fill the table data, and only then hand the
  // table to the inspector and display it.
  _pTable->vClear();
  _pTable->setLambdaAxis(TAxis(L("Wellenlänge", "Wavelength"), "nm", 0.0, 0.1, 1.0));
  _vSetDefaultValueAxis(_h != nullptr);
  _pTable->vFillTableData();
  _pInspector->vSetTable(_pTable.get());
  _pInspector->vDisplay();
  if (_uMask & omChromaticity) {
    const int at = PageControl1->indexOf(tsHorseShoe);
    if (at >= 0 && at != 2) {
      PageControl1->removeTab(at);
      PageControl1->insertTab(2, tsHorseShoe, QString());
    }
    _vSetChromDiagDefaults();
  }
  PageControl1->setCurrentWidget(_pInspector->pGetSheet(TInspectorTableForm::eGraph));
  PageControl1->show();
  // The view starts empty whatever the handle holds; _vReadCounts brings in the real numbers after
  // a load.
  _uCount = 0;
  _bIntegral = false;
  // -1 stands for no marker, so _vMarkCurrentChromaticity will not try to remove one.
  _iMarkerId = -1;
  _vUpdateView(0);
  // Called again because the pages now exist and still have empty titles.
  _vSetCaptions();
}

void TSMMeasureResultForm::_vSetCaptions() {
  setWindowTitle(L("Ergebnisse", "Results"));
  cbShowMeanSpec->setText(L("Integrales Spektrum anzeigen", "View integral spectrum"));
  btLoad->setText(L("Laden...", "Load..."));
  btSaveAs->setText(L("Speichern unter...", "Save as..."));
  lbFilename->setText(L("Datei", "File"));
  edFilename->setText(L("Keine Spektrometerdatei geladen!", "No file is loaded!"));
  // Lists formats for which bLoadFile has a reader. A .csv file can be written but not read, so it
  // is missing here.
  dlgSpectroOpen.Filter =
      TLanguage::isEnglisch()
          ? "Quorvan spectral data (*.zez)|*.zez|Instrument systems spectral data (*.isd)|*.isd|"
            "Optis spectral data (*.spectrum)|*.spectrum|Quorvan luminous intensity distribution data (*.qvl)|*.qvl|"
            "Quorvan spectral data ASCII (*.qvs)|*.qvs|ASCII text-formatted data (*.txt)|*.txt|"
            "Extensible Markup Language (XML) (*.xml)|*.xml"
          : "Quorvan Spektraldaten (*.zez)|*.zez|Instrument systems Daten (*.isd)|*.isd|"
            "Optis Spektraldaten (*.spectrum)|*.spectrum|ASCII-Text formatierte Daten (*.txt)|*.txt|"
            "Quorvan Lichtstärkeverteilungsdaten (*.qvl)|*.qvl|Quorvan Spektraldaten ASCII (*.qvs)|*.qvs|"
            "Extensible Markup Language (XML) (*.xml)|*.xml";
  // Depends on the number of measurements and on the extended mode, so btSaveAsClick builds it
  // anew before each use.
  dlgSpectroSaveAs.Filter = _sSaveFilter();
  lbPosition->setText(L("Aktuelle Messung", "Current measurement"));
  lbPositionNumber->setText(L("Anzahl Messungen", "Number of measurements"));
  lbMeasDate->setText(L("Datum der Messung", "Date of measurement"));
  lbMeasTime->setText(L("Uhrzeit der Messung", "Time of measurement"));
  lbIntTime->setText(L("Integrationszeit [s]", "Integration time [s]"));
  lbLoad->setText(L("Aussteuerung [%]", "Load [%]"));
  lbAverageNumber->setText(L("Anzahl Mittelungen", "Number of averages"));
  lbAddInfo->setText(L("Zusätzliche Informationen:", "Additional informations:"));
  btDetailsCommon->setText(L("Details Gesamtmessung", "Common measurement details"));
  btDetailsCurrent->setText(L("Details Einzelmessung", "Current measurement details"));
  btDelCurrMeas->setText(L("Aktuelle Einzelmessung löschen", "Delete current measurement"));
  // The constructor calls this method before the inspector exists; its titles follow with the call
  // from _vCreateViews.
  if (_pInspector) {
    PageControl1->setTabText(PageControl1->indexOf(_pInspector->pGetSheet(TInspectorTableForm::eTable)),
                             L("Spektrum-Tabelle", "Spectrum table"));
    PageControl1->setTabText(PageControl1->indexOf(_pInspector->pGetSheet(TInspectorTableForm::eGraph)),
                             L("Spektrum-Graph", "Spectrum graph"));
  }
  if (const int at = PageControl1->indexOf(tsHorseShoe); at >= 0)
    PageControl1->setTabText(at, L("CIE Farbwertediagramm", "CIE chromaticity graph"));
}

// ---------------------------------------------------------------------------------------------
// Showing

uint32_t TSMMeasureResultForm::_uSelectionIndex() const {
  // With three measurements the integral spectrum is index 3, and 0 to 2 come from the scroll bar.
  // The box alone is not enough: without an integral spectrum the scroll bar decides.
  return cbShowMeanSpec->isChecked() && _bIntegral ? _uCount : static_cast<uint32_t>(sbPosition->value());
}

// Brings all controls into line with _uCount and _bIntegral, which must be current by then, and
// shows the selected spectrum. The index sets the scroll bar; what is shown in the end follows
// from _uSelectionIndex.
void TSMMeasureResultForm::_vUpdateView(uint32_t index) {
  cbShowMeanSpec->setText(_uCount == 0 && _bIntegral ? L("Integrales Spektrum", "Integral spectrum")
                                                     : L("Integrales Spektrum anzeigen", "View integral spectrum"));
  {
    // setChecked would otherwise enter cbShowMeanSpecClick, which calls this method again.
    _bUpdating = true;
    // The box cannot stay on without an integral spectrum, nor off when that is the only spectrum.
    // The user has a choice only when both kinds exist.
    if (!_bIntegral && cbShowMeanSpec->isChecked())
      cbShowMeanSpec->setChecked(false);
    else if (_uCount == 0 && _bIntegral)
      cbShowMeanSpec->setChecked(true);
    cbShowMeanSpec->setEnabled(_bIntegral && _uCount > 0);
    _bUpdating = false;
  }
  const bool data = _h && (_uCount > 0 || _bIntegral);
  if (data) {
    _vCheck(_f.SelectMeasurement(_h, index), "SelectMeasurement");
  } else {
    _pTable->setLambdaAxis(TAxis(L("Wellenlänge", "Wavelength"), "nm", 0.0, 0.1, 1.0));
    _vSetDefaultValueAxis(true);
  }
  edPositionNumber->setText(QString::number(_uCount));
  _bUpdating = true;
  // Positions are zero-based, so five measurements give a maximum of 4. An index equal to _uCount
  // means the integral spectrum and leaves the scroll bar where it was.
  sbPosition->setMaximum(_uCount > 0 ? static_cast<int>(_uCount) - 1 : 0);
  if (_uCount == 0)
    index = 0;
  else if (index < _uCount)
    sbPosition->setValue(static_cast<int>(index));
  _bUpdating = false;
  // Goes through all measurements and leaves the last one selected, so it must run before
  // _vShowMeasurement, which selects the shown one again.
  if (_uMask & omChromaticity) _vFillChromaticityPoints();
  const uint32_t shown = _uSelectionIndex();
  _vShowMeasurement(shown);
  bSetReadOnly(_bReadOnly);
  const bool single = _uCount > 0 && shown < _uCount;
  btDelCurrMeas->setEnabled(single);
  btDetailsCurrent->setEnabled(single);
  btDetailsCommon->setEnabled(_uCount > 0 || _bIntegral);
  // A page is a tenth of the measurements but at least one: 250 give 25, and 5 give 1.
  sbPosition->setPageStep(std::max(1, static_cast<int>(std::max(_uCount * 0.1, 1.0))));
  sbPosition->setVisible(_uCount >= 2);
  // With the scroll bar the panel starts further right and is narrower by the same amount, so its
  // right edge stays put: for a panel width of 287 both cases end at 281.
  if (_uCount >= 2)
    Panel4->setGeometry(sbPosition->x() + sbPosition->width() + 9, Panel4->y(),
                        Panel1->width() - sbPosition->width() - 19, Panel4->height());
  else
    Panel4->setGeometry(sbPosition->x() + 9, Panel4->y(), Panel1->width() - 19, Panel4->height());
  _vApplyOptionMask();
}

// Selects one spectrum and fills the fields, user data, table and graph from it. Without data
// everything is emptied and a default axis is set. The selection stays on this index, and saving a
// single spectrum or deleting depends on that.
void TSMMeasureResultForm::_vShowMeasurement(uint32_t index) {
  if (!_h || (_uCount == 0 && !_bIntegral)) {
    edPosition->setText("-");
    edPositionNumber->setText("0");
    for (QLineEdit* e : {edMeasDate, edMeasTime, edIntTime, edAverageNumber, edLoad}) e->clear();
    _vUserData.clear();
    sgUserData->vSetRowCount(0);
    sgUserData->vSetRowCount(1);
    sgUserData->vSetCell(0, 0, "");
    sgUserData->vSetCell(1, 0, "");
    sgUserData->vSetRowCount(0);
    _pTable->vClear();
    // Passing false keeps the library from being asked for a scale when there is no data.
    _vSetDefaultValueAxis(false);
    _pTable->vFillTableData();
    if (_pInspector) {
      _pInspector->vSetTable(_pTable.get());
      _pInspector->vDisplay();
    }
    return;
  }
  // The queries below take no index and answer for the selected measurement.
  _vCheck(_f.SelectMeasurement(_h, index), "SelectMeasurement");
  const bool integral = index >= _uCount;
  XmlHandle xml;
  double p1 = 0, date = 0, intTime = 0, load = 0, averages = 0, p10 = 0;
  _vCheck(_f.GetMeasurementParam(_h, &p1, &date, nullptr, &intTime, nullptr, &load, nullptr, &averages, nullptr,
                                 integral ? nullptr : &p10, nullptr),
          "GetMeasurementParam");
  // Only one of the two places receives the handle: the first for the data of the whole
  // measurement, the last for those of the single one. The path given to vFillUserData has to
  // match that choice.
  _vCheck(_f.GetMeasurementXML(_h, integral ? xml.h : nullptr, nullptr, nullptr, integral ? nullptr : xml.h),
          "GetMeasurementXML");
  // Names of the user data in the interface's language.
  ulXML_SetLanguage(xml.h, TLanguage::isEnglisch() ? "ENU" : "DEU");
  vFillUserData(xml.h, integral ? "/header/items/data/items/static/items/results" : "/user");

  if (date > 0) {
    edMeasDate->setText(QString::fromStdString(TExactDateTime::sGetString(date, "%d.%m.%y")));
    edMeasTime->setText(QString::fromStdString(TExactDateTime::sGetString(date, "%h:%n:%s h")));
  } else {
    edMeasDate->setText(kUnavailable());
    edMeasTime->setText(kUnavailable());
  }
  const TFormatNumber fmt(4, false);
  edIntTime->setText(intTime > 0 ? QString::fromStdString(fmt.screen(intTime)) : QString(kUnavailable()));
  // The number arrives as a double and is cut to a whole one, so 2.7 shows as 2. Below 1 it counts
  // as not available.
  edAverageNumber->setText(averages >= 1 ? QString::number(static_cast<long>(averages)) : QString(kUnavailable()));
  // The library gives the load as a fraction: 0.85 is shown as 85, matching the percent sign in
  // the caption.
  edLoad->setText(load > 0 ? QString::fromStdString(fmt.screen(load * 100)) : QString(kUnavailable()));

  uint32_t n = 0;
  // The length is asked first, because both buffers must have room for n values before the library
  // fills them.
  _vCheck(_f.GetMeasurementDataLength(_h, &n), "GetMeasurementDataLength");
  if (n > 0) {
    std::vector<double> wavelengths(n), values(n);
    _vCheck(_f.GetMeasurementData(_h, wavelengths.data(), values.data(), n, 0), "GetMeasurementData");
    double a = 0, b = 0, c = 0;
    // The four buffers have 64 characters each, and that size is passed with the call. They start
    // filled with zeros, so a text the library leaves out reads as empty.
    char16_t xName[64] = {}, xUnit[64] = {}, yName[64] = {}, yUnit[64] = {};
    _vCheck(_f.GetMeasurementAxisProperties(_h, &a, &b, &c, xName, xUnit, yName, yUnit, 64),
            "GetMeasurementAxisProperties");
    _pTable->vClear();
    // TAxis takes the third number before the second, so the order here differs from that of the
    // query.
    _pTable->setLambdaAxis(TAxis(qvutils::fromUtf16(xName), qvutils::fromUtf16(xUnit), a, c, b));
    _pTable->setValueAxis(TAxis(qvutils::fromUtf16(yName), qvutils::fromUtf16(yUnit), ""));
    // The samples carry their own wavelengths; the axis numbers only name the unit's scale.
    _pTable->setLambdaValues(std::move(wavelengths));
    _pTable->setSpectralValues(0, std::move(values));
    _pTable->vFillTableData();
    _pInspector->vSetTable(_pTable.get());
    _pInspector->vDisplay();
    // Users count from 1, the library from 0. The integral spectrum has no number and shows a
    // dash.
    edPosition->setText(integral ? QString("-") : QString::number(index + 1));
    edPositionNumber->setText(QString::number(_uCount));
    // Works on the selected measurement, which is still the one shown here.
    _vMarkCurrentChromaticity();
  }
}

// Gives the colour of the selected measurement for the diagram, or false when there is none to
// draw. Errors of the query throw, while a failed conversion only means no point.
bool TSMMeasureResultForm::_bColourPoint(double& red, double& green, double& blue) {
  uint32_t flags = 0;
  double c3 = 0, c4 = 0, c5 = 0;
  _vCheck(_f.GetMeasurementColorMeasures(_h, &flags, nullptr, &c3, &c4, &c5, nullptr, nullptr, nullptr, nullptr,
                                         nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                         nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
          "GetMeasurementColorMeasures");
  // Written as a negated condition so that NaN is turned away too, as any comparison with it is
  // false.
  if (!(c3 > 0 && c4 > 0 && c5 > 0)) return false;
  // The three values are passed in reverse order and the result is read back in reverse as well:
  // the first entry is blue and the last one red. Changing one side alone would swap colours.
  const float in[3] = {static_cast<float>(c5), static_cast<float>(c4), static_cast<float>(c3)};
  float out[3] = {0, 0, 0};
  if (ulColorSpace_Color_toCIERGB(16, in, out) != 0) return false;
  red = out[2];
  green = out[1];
  blue = out[0];
  return true;
}

void TSMMeasureResultForm::_vFillChromaticityPoints() {
  // Removes every object of the diagram, including the marker of the current measurement, which
  // callers have to set again.
  QVCIEChromDiagAx1->ClearGraphicObjects();
  // Also protects the next line: with no measurements and no integral spectrum the unsigned
  // _uCount - 1 would wrap around to a huge number.
  if (!_h || (_uCount == 0 && !_bIntegral)) return;
  // Inclusive: three measurements with an integral spectrum run from 0 to 3, without one from 0 to
  // 2.
  const uint32_t last = _bIntegral ? _uCount : _uCount - 1;
  for (uint32_t i = 0; i <= last; ++i) {
    _vCheck(_f.SelectMeasurement(_h, i), "SelectMeasurement");
    double r, g, b;
    if (!_bColourPoint(r, g, b)) continue;
    const int32_t id = QVCIEChromDiagAx1->AddGraphicPointObject(r, g, b, 3);
    // The point at index _uCount is the integral spectrum and gets a colour of its own.
    QVCIEChromDiagAx1->SetGraphicObjectColor(id, i == _uCount ? 0x00FF0000u : 0xFF000000u);
  }
}

void TSMMeasureResultForm::_vResetChromDiag() {
  vcl::vRunUserAction("TSMMeasureResultForm::_vResetChromDiag", [&] {
    // What the user added goes; the view's own settings and the measured points come back,
    // the shown measurement marked as before.
    _vSetChromDiagDefaults();
    // Forgotten before the diagram is cleared, because the old id no longer belongs to an object
    // afterwards.
    _iMarkerId = -1;
    _vFillChromaticityPoints();
    if (!_h || (_uCount == 0 && !_bIntegral)) return;
    // Filling the points has moved the selection to the last measurement; marking needs the one on
    // view.
    _vCheck(_f.SelectMeasurement(_h, _uSelectionIndex()), "SelectMeasurement");
    _vMarkCurrentChromaticity();
  });
}

// Expects the shown measurement to be selected, since _bColourPoint reads the selection.
void TSMMeasureResultForm::_vMarkCurrentChromaticity() {
  if (!(_uMask & omChromaticity) || !_h || (_uCount == 0 && !_bIntegral)) return;
  double r, g, b;
  if (!_bColourPoint(r, g, b)) return;
  // The previous marker goes first, so that stepping through measurements does not leave a trail
  // of them.
  if (_iMarkerId >= 0) QVCIEChromDiagAx1->RemoveGraphicObject(_iMarkerId);
  _iMarkerId = QVCIEChromDiagAx1->AddGraphicPointObject(r, g, b, 3);
  QVCIEChromDiagAx1->SetGraphicObjectColor(_iMarkerId, 0xFF0000FFu);
}

// ---------------------------------------------------------------------------------------------
// Events

void TSMMeasureResultForm::sbPositionChange() {
  if (_bUpdating) return;
  vcl::vRunUserAction("TSMMeasureResultForm::sbPositionChange", [&] {
    _bUpdating = true;
    // Resets the flag when the lambda is left, also by an exception; otherwise scroll bar and box
    // would stop responding after one failed display.
    struct Reset {
      bool& b;
      ~Reset() { b = false; }
    } reset{_bUpdating};
    // Moving the position changes neither counts nor points, so the display of one spectrum is
    // enough and no full _vUpdateView is needed.
    _vShowMeasurement(_uSelectionIndex());
  });
}

// Runs for clicks and for setChecked from other methods alike, unless _bUpdating is set.
void TSMMeasureResultForm::cbShowMeanSpecClick() {
  if (_bUpdating) return;
  vcl::vRunUserAction("TSMMeasureResultForm::cbShowMeanSpecClick", [&] {
    const bool checked = cbShowMeanSpec->isChecked();
    // The position has no meaning while the integral spectrum is on view.
    sbPosition->setEnabled(!checked);
    lbIntTime->setText(checked ? L("Mittlere Integrationszeit [s]", "Mean integration time [s]")
                               : L("Integrationszeit [s]", "Integration time [s]"));
    lbLoad->setText(checked ? L("Maximale Aussteuerung [%]", "Maximum load [%]") : L("Aussteuerung [%]", "Load [%]"));
    bSetReadOnly(_bReadOnly);
    // A full update, because the box decides about the index shown as well as the state of the
    // buttons.
    _vUpdateView(_uSelectionIndex());
  });
}

// Returns the previous state, so that a caller can put it back later. Buttons hidden by the mask
// are not touched. Saving remains possible when read-only, as it does not alter the data on view.
bool TSMMeasureResultForm::bSetReadOnly(bool readOnly) {
  const bool old = _bReadOnly;
  _bReadOnly = readOnly;
  if (btLoad->isVisibleTo(this)) btLoad->setEnabled(!readOnly);
  if (btSaveAs->isVisibleTo(this)) btSaveAs->setEnabled(_uCount > 0 || _bIntegral);
  if (btDelCurrMeas->isVisibleTo(this))
    btDelCurrMeas->setEnabled(!readOnly && _uCount > 1 && !cbShowMeanSpec->isChecked());
  return old;
}

std::string TSMMeasureResultForm::_sLowerCase(std::string s) {
  // tolower is defined only for unsigned char values and EOF; bytes of non-ASCII letters can be
  // negative as plain char, hence the cast.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Turns backslashes into slashes and reduces repeated slashes: "a//b" becomes "a/b". The first two
// characters are spared, so "//server/x" keeps its start. The test looks at the given name and not
// at the result, so two backslashes in "a\\b" become two slashes.
void TSMMeasureResultForm::_vNormalizePath(std::string& name) {
  std::string out;
  out.reserve(name.size());
  for (size_t i = 0; i < name.size(); ++i) {
    // Only slashes doubled in the given name collapse; converted backslashes stay apart.
    if (i > 1 && name[i] == '/' && name[i - 1] == '/') continue;
    out += i > 0 && name[i] == '\\' ? '/' : name[i];
  }
  name = out;
}

// Changes the caller's string to the normalised path and chooses the reader by extension, ignoring
// case. An unknown extension, or a reader that the function table lacks, returns false with a
// message unless quiet is set.
bool TSMMeasureResultForm::bLoadFile(std::string& name, bool quiet) {
  _vNormalizePath(name);
  const std::string ext = _sLowerCase(std::filesystem::path(name).extension().string());
  QVSPEC_PATH_FN reader = ext == ".zez"        ? _f.ReadQsd
                          : ext == ".spectrum" ? _f.ReadSpectrum
                          : ext == ".isd"      ? _f.ReadISD
                          : ext == ".txt"      ? _f.ReadTxt
                          : ext == ".qvl"      ? _f.ReadQvl
                          : ext == ".qvs"      ? _f.ReadQvs
                                               : nullptr;
  if (!reader) {
    if (!quiet)
      vcl::iMessageBox(qv::format(L("Das Dateiformat '%s' wird nicht unterstützt!", "The file format '%s' is not supported!"),
                                  std::filesystem::path(name).extension().string().c_str()),
                       L("Fehler", "Error"), vcl::MB_OK | vcl::MB_ICONERROR, this);
    return false;
  }
  // The file is read under its own name, so path and name are the same here; bLoadQvlText passes
  // two different ones.
  return _bLoad(reader, name, name, quiet);
}

bool TSMMeasureResultForm::bLoadQvlText(std::string_view text, const std::string& name, bool quiet) {
  // The library reads files by name: the text becomes a file in memory, which its descriptor's
  // own name in /proc reaches and which is gone with the descriptor.
  const int fd = ::memfd_create("spectra.qvl", MFD_CLOEXEC);
  if (fd < 0)
    throw qv::error(qv::kUnknownError, kSrc, __LINE__,
                    QV_LANG("Die Spektraldaten von '%s' können nicht gelesen werden: %s",
                            "The spectral data of '%s' cannot be read: %s"),
                    name.c_str(), std::strerror(errno));
  // Declared after the descriptor is known to be valid, and kept until _bLoad has returned,
  // because the path below exists only while the descriptor is open.
  struct TClose {
    int fd;
    ~TClose() { ::close(fd); }
  } close{fd};
  // write() may take only part of the text, so the loop continues from what is done. An
  // interrupted call is repeated, and a result of 0 is reported as a full device instead of
  // looping forever. An empty text writes nothing.
  for (size_t done = 0; done < text.size();) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0)
      throw qv::error(qv::kUnknownError, kSrc, __LINE__,
                      QV_LANG("Die Spektraldaten von '%s' können nicht gelesen werden: %s",
                              "The spectral data of '%s' cannot be read: %s"),
                      name.c_str(), std::strerror(n < 0 ? errno : ENOSPC));
    done += size_t(n);
  }
  // Opening this path starts reading at the beginning, although the descriptor itself stands at
  // the end after writing. The path has no extension, so the reader is named directly instead of
  // going through bLoadFile.
  return _bLoad(_f.ReadQvl, "/proc/self/fd/" + std::to_string(fd), name, quiet);
}

// Common part of both ways to load: path is what the library opens, name is what the user sees. If
// reading fails, the counts and the view are not refreshed. If something after the read fails, the
// exception goes on to the caller.
bool TSMMeasureResultForm::_bLoad(QVSPEC_PATH_FN reader, const std::string& path, const std::string& name,
                                  bool quiet) {
  // Held in an optional so that the hourglass can be ended early, before a message box waits for
  // the user.
  std::optional<WaitCursor> wait(std::in_place);
  _sLoadError.clear();
  if (!_h || !reader || reader(_h, qvutils::toUtf16(path).c_str()) != 0) {
    wait.reset();
    std::string why = TSpecFileBinding::sTakeLastError(_f);
    // The library names the file it read: the user's, not a file in memory.
    if (path != name)
      for (size_t at = why.find(path); at != std::string::npos; at = why.find(path, at + name.size()))
        why.replace(at, path.size(), name);
    // Kept even when quiet, so that the reason is not lost where no message appears.
    _sLoadError = why;
    if (!quiet)
      vcl::iMessageBox(
          _bExtended ? qv::format(L("Beim Laden der Datei '%s' ist ein Fehler aufgetreten!\nFehlermeldung:\n%s",
                                    "Loading file '%s'! An error has occurred!\nError message:\n%s"),
                                  name.c_str(), why.c_str())
                     : qv::format(L("Beim Laden der Datei '%s' ist ein Fehler aufgetreten!",
                                    "Loading file '%s'! An error has occurred!"),
                                  name.c_str()),
          L("Fehler", "Error"), vcl::MB_OK | vcl::MB_ICONERROR, this);
    return false;
  }
  try {
    // Set before the spectra are shown, because the axis names displayed for them come from the
    // library.
    TSpecFileBinding::vCheckText(_f, _f.SetLanguage(_h, TLanguage::isEnglisch() ? "ENU" : "DEU"),
                                 "Error on call QVSPECFILE_FUNC::vSetLanguage()");
    // The counts must be read before _vUpdateView, which takes the scroll range and the choice of
    // spectrum from them.
    _vReadCounts();
    _iMarkerId = -1;
    _vUpdateView(0);
    // Recorded only once the spectra are on view; btSaveAsClick uses it for the proposal and the
    // filter.
    _sLoadedName = name;
    if (edFilename->isVisibleTo(this)) edFilename->setText(QString::fromStdString(name));
    _bChanged = true;
  } catch (...) {
    wait.reset();
    throw qv::trace(kSrc, __LINE__, "TSMMeasureResultForm::bLoadFile()");
  }
  wait.reset();
  // A file can be read without error and still hold no spectra; the result is then false.
  if (!bHasData()) {
    vcl::iMessageBox(qv::format(L("Die Datei '%s' enthält keine gültigen Spektraldaten!",
                                  "The file '%s' does not contain valid spectral data!"),
                                name.c_str()),
                     L("Fehler", "Error"), vcl::MB_OK | vcl::MB_ICONERROR, this);
    return false;
  }
  return true;
}

void TSMMeasureResultForm::btLoadClick() {
  vcl::vRunUserAction("TSMMeasureResultForm::btLoadClick", [&] {
    dlgSpectroOpen.FileName = _sLoadedName;
    if (!dlgSpectroOpen.Execute(this)) return;
    // A copy, because bLoadFile rewrites the name it is given.
    std::string name = dlgSpectroOpen.FileName;
    bLoadFile(name, false);
  });
}

void TSMMeasureResultForm::vClear() {
  // Both the handle and this entry may be absent; the view is emptied in either case.
  if (_h && _f.ClearMeasurements) _f.ClearMeasurements(_h);
  _uCount = 0;
  _bIntegral = false;
  _iMarkerId = -1;
  _vUpdateView(0);
  _sLoadedName.clear();
  if (edFilename->isVisibleTo(this)) edFilename->clear();
}

void TSMMeasureResultForm::_vReadCounts() {
  uint32_t count = 0, m = 0;
  // Both answers go into locals first. If the second query throws, the members still hold a
  // matching pair from before.
  _vCheck(_f.GetNumberOfMeasurements(_h, &count), "GetNumberOfMeasurements");
  _vCheck(_f.GetGlobalMeasurementData(_h, &m, nullptr, nullptr, 0, nullptr, nullptr, nullptr, nullptr),
          "GetGlobalMeasurementData");
  _uCount = count;
  _bIntegral = m > 0;
}

void TSMMeasureResultForm::btDelCurrMeasClick() {
  vcl::vRunUserAction("TSMMeasureResultForm::btDelCurrMeasClick", [&] {
    // Takes no index: the library deletes the selected measurement, which is the one
    // _vShowMeasurement put on view.
    _vCheck(_f.DeleteMeasurement(_h), "DeleteMeasurement");
    _vReadCounts();
    // After deleting the last of three the position is 2 with _uCount 2, so it moves to 1. The
    // flag keeps this move from displaying a spectrum before the view is updated below. In other
    // cases the position stays.
    if (static_cast<uint32_t>(sbPosition->value()) >= _uCount) {
      _bUpdating = true;
      const int last = _uCount > 0 ? static_cast<int>(_uCount) - 1 : 0;
      sbPosition->setValue(last);
      sbPosition->setMaximum(last);
      _bUpdating = false;
    }
    _bChanged = true;
    _vUpdateView(_uSelectionIndex());
  });
}

#include "moc_TSMMeasureResultForm.cpp"
