/*
 * Shows one burn-in record as read-only fields and as two graphs painted into images. vReadIni
 * fills mData, shows or hides the power and device tabs and sets the check boxes, then vShowData
 * writes the fields and _vDrawBoth paints the graphs, which the labels show as pixmaps. Clipboard
 * and bitmap export take these same images, so they have the size and options of the last redraw.
 * Resizing, changing the page or switching a check box repaints from mData without reading
 * anything again. vSetFileInfo only stores the heading, so it has to come before the call that
 * draws.
 */
#include "TBurnInResultForm.h"

#include <QAction>
#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTabWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <filesystem>

#include "ResultPainting.h"
#include "TExactDateTime.h"
#include "TFormatNumber.h"
#include "TGyra530Config.h"
#include "TLanguage.h"
#include "TOcxMeasureDeviceDataForm.h"
#include "TSkalierungDiagramm.h"
#include "VclErrorBox.h"
#include "VclForms.h"
#include "VclText.h"
#include "qvexception.h"

namespace Gyra {

namespace {

// Configuration section that keeps window size and check box states: FormCreate and vReadIni read
// it, the destructor writes it.
constexpr const char* kConfig = "BurnInResultForm";
constexpr const char* kSource = "TBurnInResultForm";
constexpr int kGraphHeight = 115;  // the designed height of the graphs: the fields never cover them
using langtext::Q;
using langtext::qs;
using langtext::L;
// Whole hours and minutes, with left-over seconds dropped: 5430 s gives 5430 / 3600 = 1 and 1830 /
// 60 = 30, so "1 h : 30 min".
std::string sHoursMinutes(long long s) {
  return std::to_string(s / 3600) + " h : " + std::to_string((s % 3600) / 60) + " min";
}
std::string sYesNo(bool b) { return b ? L("ja", "yes") : L("nein", "no"); }

// Each label stands above its field: three groups side by side keep the designed width only so.
QFormLayout* fields(QGroupBox* group) {
  auto* f = new QFormLayout(group);
  f->setRowWrapPolicy(QFormLayout::WrapAllRows);
  return f;
}

// Label and field are created without a parent; addRow hands both to the group box that carries
// the layout, which then owns them. The label stays empty until _vTranslate sets its text.
QLineEdit* edit(QFormLayout* form, QLabel*& label, const char* labelName, const char* editName) {
  label = new QLabel;
  label->setObjectName(labelName);
  auto* e = new QLineEdit;
  e->setObjectName(editName);
  e->setReadOnly(true);
  form->addRow(label, e);
  return e;
}

}  // namespace

// Builds the controls without texts and connects them, then lets FormCreate add texts, device form
// and stored size. FormCreate comes last because it uses every control made here.
TBurnInResultForm::TBurnInResultForm(QWidget* owner) : QDialog(owner) {
  setObjectName("BurnInResultForm");
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(5, 5, 5, 5);
  PageControl1 = new QTabWidget(this);
  PageControl1->setObjectName("PageControl1");
  // Makes one tab page. A null image pointer, as for the device page, leaves the page empty so
  // that another form can be docked into it.
  auto sheet = [&](const char* name, QLabel** image, const char* imageName) {
    auto* w = new QWidget;
    w->setObjectName(name);
    auto* l = new QVBoxLayout(w);
    l->setContentsMargins(0, 0, 0, 0);
    // The explicit minimum size replaces the one QLabel derives from its pixmap. Without it the
    // last drawn graph would set the smallest page size and the window could grow but not shrink
    // again. The width is 1 because Qt takes 0 as not set.
    if (image) {
      *image = new QLabel(w);
      (*image)->setObjectName(imageName);
      (*image)->setMinimumSize(1, kGraphHeight);
      (*image)->setContextMenuPolicy(Qt::CustomContextMenu);
      l->addWidget(*image);
    }
    PageControl1->addTab(w, QString());
    return w;
  };
  // The order of these calls fixes the tab indices 0, 1 and 2, which _vTranslate and vReadIni use
  // as plain numbers.
  tsGraficIlluminance = sheet("tsGraficIlluminance", &GraficIlluminance, "GraficIlluminance");
  tsGraficPower = sheet("tsGraficPower", &GraficPower, "GraficPower");
  tsOcxData = sheet("tsOcxData", nullptr, nullptr);
  // The stretch factor gives extra window height to the graphs, not to the field panel.
  layout->addWidget(PageControl1, 1);

  Panel1 = new QWidget(this);
  Panel1->setObjectName("Panel1");
  auto* panel = new QHBoxLayout(Panel1);
  gbParameter = new QGroupBox(Panel1);
  gbParameter->setObjectName("gbParameter");
  auto* fp = fields(gbParameter);
  edMinBurninTime = edit(fp, lbMinBurninTime, "lbMinBurninTime", "edMinBurninTime");
  edMaxBurninTime = edit(fp, lbMaxBurninTime, "lbMaxBurninTime", "edMaxBurninTime");
  edCritValuePcnt = edit(fp, lbCritValuePcnt, "lbCritValuePcnt", "edCritValuePcnt");
  edCritInterval = edit(fp, lbCritInterval, "lbCritInterval", "edCritInterval");
  gbResults = new QGroupBox(Panel1);
  gbResults->setObjectName("gbResults");
  auto* fr = fields(gbResults);
  edBurnInDate = edit(fr, lbBurnInDate, "lbBurnInDate", "edBurnInDate");
  edBurnInStartTime = edit(fr, lbBurnInStartTime, "lbBurnInStartTime", "edBurnInStartTime");
  edBurnInTimeIntervalMs = edit(fr, lbBurnInTimeIntervalMs, "lbBurnInTimeIntervalMs", "edBurnInTimeIntervalMs");
  edBurnInTime = edit(fr, lbBurnInTime, "lbBurnInTime", "edBurnInTime");
  edCritFulFilled = edit(fr, lbCritFulFilled, "lbCritFulFilled", "edCritFulFilled");
  edIlluOverflow = edit(fr, lbIlluOverflow, "lbIlluOverflow", "edIlluOverflow");
  gbGraphic = new QGroupBox(Panel1);
  gbGraphic->setObjectName("gbGraphic");
  auto* fg = fields(gbGraphic);
  edGraphicFileName = edit(fg, lbGraphicfile, "lbGraphicfile", "edGraphicFileName");
  cbShowVariation = new QCheckBox(gbGraphic);
  cbShowVariation->setObjectName("cbShowVariation");
  cbShowVariation->setChecked(true);
  cbShowStddev = new QCheckBox(gbGraphic);
  cbShowStddev->setObjectName("cbShowStddev");
  fg->addRow(cbShowVariation);
  fg->addRow(cbShowStddev);
  panel->addWidget(gbParameter);
  panel->addWidget(gbResults);
  panel->addWidget(gbGraphic);
  layout->addWidget(Panel1);
  // Connected only after the tabs are added and the first box is checked, so building the form
  // starts no redraw of a half-built window.
  connect(cbShowVariation, &QCheckBox::toggled, this, &TBurnInResultForm::vShowParamChanged);
  connect(cbShowStddev, &QCheckBox::toggled, this, &TBurnInResultForm::vShowParamChanged);
  connect(PageControl1, &QTabWidget::currentChanged, this, &TBurnInResultForm::PageControl1Change);

  // Builds the context menu of one graph. Saving and copying the picture get handlers of their own
  // per graph, while the data entry shares one handler, because both graphs export the same mData.
  auto menu = [&](const char* name, QLabel* image, QAction*& save, QAction*& clip, QAction*& data,
                  const char* saveName, const char* clipName, const char* dataName, void (TBurnInResultForm::*onSave)(),
                  void (TBurnInResultForm::*onClip)()) {
    auto* m = new QMenu(this);
    m->setObjectName(name);
    save = m->addAction(QString());
    save->setObjectName(saveName);
    clip = m->addAction(QString());
    clip->setObjectName(clipName);
    m->addSeparator();
    data = m->addAction(QString());
    data->setObjectName(dataName);
    connect(save, &QAction::triggered, this, onSave);
    connect(clip, &QAction::triggered, this, onClip);
    connect(data, &QAction::triggered, this, &TBurnInResultForm::miIlluDataSaveAsClick);
    // The signal comes only because the label's policy is CustomContextMenu. The position is
    // relative to the label and must be mapped to the screen for popup; with the menu as context
    // object the connection ends when the menu goes.
    connect(image, &QWidget::customContextMenuRequested, m,
            [m, image](const QPoint& p) { m->popup(image->mapToGlobal(p)); });
    return m;
  };
  IlluPopupMenu = menu("IlluPopupMenu", GraficIlluminance, miIlluGraficSaveAs, miIlluGraficToClipboard,
                       miIlluDataSaveAs, "miIlluGraficSaveAs", "miIlluGraficToClipboard", "miIlluDataSaveAs",
                       &TBurnInResultForm::miIlluGraficSaveAsClick, &TBurnInResultForm::miIlluGraficToClipboardClick);
  PowerPopupMenu = menu("PowerPopupMenu", GraficPower, miPowerGraficSaveAs, miPowerGraficToClipboard,
                        miPowerDataSaveAs, "miPowerGraficSaveAs", "miPowerGraficToClipboard", "miPowerDataSaveAs",
                        &TBurnInResultForm::miPowerGraficSaveAsClick,
                        &TBurnInResultForm::miPowerGraficToClipboardClick);

  DataSaveDialog.DefaultExt = "txt";
  DataSaveDialog.Options = vcl::ofOverwritePrompt | vcl::ofHideReadOnly;
  GraphicSaveDialog.DefaultExt = "bmp";
  GraphicSaveDialog.Options = vcl::ofOverwritePrompt | vcl::ofHideReadOnly | vcl::ofPathMustExist;
  // This size is also the default FormCreate falls back on when the configuration holds none, so
  // it must be set before that call.
  resize(576, 389);
  FormCreate();
}

// Stores the view settings for the next window. A qv::Error while writing is dropped here, since
// an exception must not leave a destructor.
TBurnInResultForm::~TBurnInResultForm() {
  try {
    TGyra530Config& c = getGyraGlobalConfig();
    c.CommonWriteBool(kConfig, "ShowStddev", cbShowStddev->isChecked());
    c.CommonWriteBool(kConfig, "ShowVariation", cbShowVariation->isChecked());
    c.CommonWriteLong(kConfig, "Height", height());
    c.CommonWriteLong(kConfig, "Width", width());
  } catch (const qv::Error&) {
    qv::deleteError();  // a configuration that cannot be written keeps its old settings
  }
  // Deleted in the destructor body, the device form goes while mData still exists; as a mere child
  // widget it would outlive the members. Qt takes it out of its parent, so it is not deleted
  // twice.
  delete mpDevices;
}

// Sets all texts in the current language, the dialog filters included. The panel is measured at
// the end because its minimum size depends on the label and check box texts set before.
void TBurnInResultForm::_vTranslate() {
  setWindowTitle(Q("Stabilisierung der Lichtquelle", "Stabilization of light source"));
  PageControl1->setTabText(0, Q("Beleuchtungsstärke", "Illuminance"));
  PageControl1->setTabText(1, Q("Leistung", "Power"));
  PageControl1->setTabText(2, Q("Messgeräte", "Measuring devices"));
  gbParameter->setTitle(Q("Parameter", "Parameter"));
  lbMinBurninTime->setText(Q("Minimale Stabilisierungszeit", "Minimum stabilization time"));
  lbMaxBurninTime->setText(Q("Maximale Stabilisierungszeit", "Maximum stabilization time"));
  lbCritValuePcnt->setText(Q("Sollwert Stabilitätskriterium", "Stability criterion setpoint"));
  lbCritInterval->setText(Q("Zeitintervall für Stabilitätskriterium", "Time interval of stability criterion"));
  gbResults->setTitle(Q("Ergebnisse", "Results"));
  lbBurnInDate->setText(Q("Datum", "Date"));
  lbBurnInStartTime->setText(Q("Startzeit", "Starting time"));
  lbBurnInTimeIntervalMs->setText(Q("Intervall der Dateneinträge", "Time interval of data"));
  lbBurnInTime->setText(Q("Tatsächliche Stabilisierungszeit", "Stabilization time"));
  lbCritFulFilled->setText(Q("Stabilitätskriterium erfüllt", "Stability criterion fulfilled"));
  lbIlluOverflow->setText(Q("Messwerte übersteuert", "Data overload"));
  gbGraphic->setTitle(Q("Grafik", "Graphic"));
  lbGraphicfile->setText(Q("Grafikdatei", "Graphicfile"));
  cbShowVariation->setText(Q("Stabilitätskriterium anzeigen", "Show variation"));
  cbShowStddev->setText(Q("Streuung anzeigen", "Show standarddevation"));
  for (QAction* a : {miIlluGraficSaveAs, miPowerGraficSaveAs}) {
    a->setText(Q("Grafik speichern unter...", "Save graphic as..."));
  }
  for (QAction* a : {miIlluGraficToClipboard, miPowerGraficToClipboard}) {
    a->setText(Q("Grafik in die Zwischenablage kopieren", "Copy graphic to clipboard"));
  }
  for (QAction* a : {miIlluDataSaveAs, miPowerDataSaveAs}) a->setText(Q("Daten speichern unter...", "Save data as..."));
  DataSaveDialog.Filter = vcl::sTextFileFilter();
  GraphicSaveDialog.Filter = L("Windows Bitmap *.bmp|*.bmp", "Windows Bitmap file *.bmp|*.bmp");
  // The designed panel size, or more when the texts of this language need it.
  Panel1->setMinimumSize(QSize(576, 274).expandedTo(Panel1->layout()->totalMinimumSize()));
}

void TBurnInResultForm::FormCreate() {
  _vTranslate();
  mpDevices = new TOcxMeasureDevicesDataForm(this);
  vcl::vDockInto(*tsOcxData, *mpDevices);
  TGyra530Config& c = getGyraGlobalConfig();
  // Height and width fall back on the current size. The lower limit of 1 below turns a stored 0 or
  // negative number into a valid size.
  const int h = c.lCommonReadLong(kConfig, "Height", height());
  const int w = c.lCommonReadLong(kConfig, "Width", width());
  resize(std::max(w, 1), std::max(h, 1));
  // The images need a size before anything can paint on them. Until a record is shown they hold
  // empty diagrams at the designed size; _vDrawBoth later fits them to the page.
  graph::vSizeImage(mIlluImage, 576, kGraphHeight);
  graph::vSizeImage(mPowerImage, 576, kGraphHeight);
  _vDrawEmptyDiagram(mIlluImage, true);
  _vDrawEmptyDiagram(mPowerImage, false);
  GraficIlluminance->setPixmap(QPixmap::fromImage(mIlluImage));
  GraficPower->setPixmap(QPixmap::fromImage(mPowerImage));
  mbUpdating = true;
  cbShowVariation->setChecked(true);
  mbUpdating = false;
  PageControl1->setCurrentIndex(0);
}

// Keeps only the last part of the path, so "/data/run7.qvl" is shown as "run7.qvl". Nothing is
// redrawn here; the heading appears with the next drawing.
void TBurnInResultForm::vSetFileInfo(const std::string& path, double measTime) {
  msFileName = std::filesystem::path(path).filename().string();
  mdMeasTime = measTime;
}

// Reads the record and adapts the window to it: tabs first, then check boxes, then one drawing
// through vShowData.
void TBurnInResultForm::vReadIni(QVIniFile* ini) {
  try {
    mData.vReadIni(ini, false);
    const int n = mData.rGetOcxData().iGetNumberOfDevices();
    // Without logged devices the tab is disabled and hidden, and the device form keeps whatever it
    // held, since vSetData is called only for n > 0.
    PageControl1->setTabEnabled(2, n > 0);
    vcl::vSetTabVisible(*PageControl1, 2, n > 0);
    mpDevices->setEnabled(n > 0);
    mpDevices->setVisible(n > 0);
    if (n > 0) mpDevices->vSetData(mData.rGetOcxData());
    // _vDrawBoth tests the same condition, so the power graph is painted only when its tab is
    // available.
    const bool power = !mData.rGetResult().PowerData.empty();
    PageControl1->setTabEnabled(1, power);
    vcl::vSetTabVisible(*PageControl1, 1, power);
    {
      // Setting the boxes draws nothing: the full redraw follows.
      mbUpdating = true;
      // Resets the flag on leaving the block, also when reading the configuration throws. A flag
      // left at true would make vShowParamChanged ignore every later click on the boxes.
      struct TClear {
        bool& b;
        ~TClear() { b = false; }
      } clear{mbUpdating};
      TGyra530Config& c = getGyraGlobalConfig();
      cbShowStddev->setChecked(c.bCommonReadBool(kConfig, "ShowStddev", false));
      cbShowVariation->setChecked(c.bCommonReadBool(kConfig, "ShowVariation", true));
    }
    vShowData();
  }
  QV_CATCH_TRACE("TBurnInResultForm::vReadIni")
}

// Empties the record and redraws. Tab visibility and the heading from vSetFileInfo stay as they
// were.
void TBurnInResultForm::vClear() {
  try {
    mData.vClear(false);
    vShowData();
  }
  QV_CATCH_TRACE("TBurnInResultForm::vClear")
}

// Writes each field from mData and then repaints, so fields and graphs show the same record.
void TBurnInResultForm::vShowData() {
  try {
    const auto& p = mData.rGetParam();
    const auto& r = mData.rGetResult();
    edMinBurninTime->setText(qs(sHoursMinutes(p.MinBurnInTimeS)));
    edMaxBurninTime->setText(qs(sHoursMinutes(p.MaxBurnInTimeS)));
    // Minutes and remaining seconds: 90 s becomes "1 min : 30 sec".
    edCritInterval->setText(
        qs(std::to_string(p.CritIntervalS / 60) + " min : " + std::to_string(p.CritIntervalS % 60) + " sec"));
    edCritValuePcnt->setText(qs(TFormatNumber(4, false).screen(p.CritValuePcnt) + " %"));
    // A start time of exactly 0.0 counts as not recorded; date and time then both show "-".
    const bool start = r.BurnInStartTime != 0.0;
    edBurnInDate->setText(qs(start ? TExactDateTime::sGetString(r.BurnInStartTime, "%d.%m.%y") : "-"));
    edBurnInStartTime->setText(qs(start ? TExactDateTime::sGetString(r.BurnInStartTime, "%h:%n:%s") : "-"));
    edBurnInTimeIntervalMs->setText(qs(std::to_string(r.BurnInTimeIntervalMs) + " ms"));
    // Converting a double outside the range of long long is undefined, so NaN and infinity become
    // 0 and the rest is cut to whole seconds within 9e15 either way. 5430.7 becomes 5430 and shows
    // as "1 h : 30 min".
    const double t = std::isfinite(r.BurnInTimeS) ? std::clamp(std::trunc(r.BurnInTimeS), -9e15, 9e15) : 0.0;
    edBurnInTime->setText(qs(sHoursMinutes(static_cast<long long>(t))));
    edCritFulFilled->setText(qs(sYesNo(r.CritFulFilled)));
    edIlluOverflow->setText(qs(sYesNo(r.IlluOverflow)));
    edGraphicFileName->setText(
        qs(r.GraphicFileName.empty() ? L("nicht gespeichert", "not saved") : r.GraphicFileName));
    _vDrawBoth();
  }
  QV_CATCH_TRACE("TBurnInResultForm::vShowData")
}

// Repaints at the size of the page now in front and uses that size for both graphs, as a page
// behind it may not have been laid out yet. Small pages are raised to 200 x 115 pixels: 150 x 90
// gives an image of 200 x 115.
void TBurnInResultForm::_vDrawBoth() {
  ++miDrawCount;
  const QSize s = PageControl1->currentWidget() ? PageControl1->currentWidget()->size() : QSize(576, 115);
  const int w = std::max(s.width(), 200), h = std::max(s.height(), 115);
  graph::vSizeImage(mIlluImage, w, h);
  _vDrawGraph(mIlluImage, true);
  GraficIlluminance->setPixmap(QPixmap::fromImage(mIlluImage));
  // The power graph needs a power log, like its tab.
  if (!mData.rGetResult().PowerData.empty()) {
    graph::vSizeImage(mPowerImage, w, h);
    _vDrawGraph(mPowerImage, false);
    GraficPower->setPixmap(QPixmap::fromImage(mPowerImage));
  }
}

// Fits the device form, the minimum window size and the graphs to the current layout. Resizing,
// showing and page changes all come through here.
void TBurnInResultForm::FormResize() {
  if (mData.rGetOcxData().iGetNumberOfDevices() > 0) mpDevices->setGeometry(0, 0, tsOcxData->width(), tsOcxData->height());
  // The window is as large as its layout needs (the panel with its margin on both sides, the
  // graphs at their designed height), at least the designed width: measured on the layout, not
  // on where the groups sit now, which would feed the width back into itself.
  const QSize minSize = QSize(586, 0).expandedTo(layout()->totalMinimumSize());
  // A new minimum can enlarge the window and bring another resizeEvent, which calls this method
  // again. Comparing first lets that end once the size has settled. The 586 above is the designed
  // 576 plus the layout margin of 5 on each side.
  if (minimumSize() != minSize) setMinimumSize(minSize);
  _vDrawBoth();
}

// The base class goes first so that the drawing sees the new size. vRunUserAction takes the
// errors, because Qt does not support exceptions passing out of an event handler.
void TBurnInResultForm::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  vcl::vRunUserAction(kSource, [this] { FormResize(); });
}

void TBurnInResultForm::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  vcl::vRunUserAction(kSource, [this] { FormResize(); });
}

// The page coming to front may differ in size from the one last drawn, hence FormResize. The
// variation applies to both graphs and the standard deviation only to illuminance, so the boxes
// are enabled accordingly; on the device page both are off.
void TBurnInResultForm::PageControl1Change() {
  vcl::vRunUserAction(kSource, [this] {
    FormResize();
    cbShowVariation->setEnabled(PageControl1->currentWidget() != tsOcxData);
    cbShowStddev->setEnabled(PageControl1->currentWidget() == tsGraficIlluminance);
  });
}

// Runs when a box is toggled. The flag is also set during the redraw, so a toggle arriving
// meanwhile starts no second one.
void TBurnInResultForm::vShowParamChanged() {
  if (mbUpdating) return;
  mbUpdating = true;
  vcl::vRunUserAction(kSource, [this] { _vDrawBoth(); });
  mbUpdating = false;
}

void TBurnInResultForm::miIlluGraficToClipboardClick() { graph::vImageToClipboard(mIlluImage); }
void TBurnInResultForm::miPowerGraficToClipboardClick() { graph::vImageToClipboard(mPowerImage); }

// A cancelled dialog writes nothing. The bitmap has the pixel size the graph has on screen.
void TBurnInResultForm::_vSaveGraphic(const QImage& image) {
  vcl::vRunUserAction(kSource, [&] {
    if (GraphicSaveDialog.Execute(this)) graph::vSaveBitmap(image, GraphicSaveDialog.FileName);
  });
}
void TBurnInResultForm::miIlluGraficSaveAsClick() { _vSaveGraphic(mIlluImage); }
void TBurnInResultForm::miPowerGraficSaveAsClick() { _vSaveGraphic(mPowerImage); }

void TBurnInResultForm::miIlluDataSaveAsClick() {
  vcl::vRunUserAction(kSource, [this] {
    if (DataSaveDialog.Execute(this)) vSaveData(DataSaveDialog.FileName);
  });
}

// Exports without asking for a name. Errors reach the caller here, while the menu handler runs it
// inside vRunUserAction.
void TBurnInResultForm::vSaveData(const std::string& fileName) { burnin::vSaveExport(mData, fileName); }

// Draws frame, title and time grid for a window without a record. The image must already have its
// size.
void TBurnInResultForm::_vDrawEmptyDiagram(QImage& image, bool illuminance) const {
  using namespace graph;
  const TPlot pl = burnInPlot(image.width(), image.height());
  QPainter p(&image);
  vFrames(p, image, pl);
  QFont bold = p.font();
  bold.setBold(true);
  p.setFont(bold);
  const std::string title = illuminance ? L("Beleuchtungsstärke [lx]", "Illuminance [lx]") : L("Leistung [W]", "Power [W]");
  // The title ends 12 pixels left of the plot's centre: with a frame from 50 to 550 and a text 100
  // wide, x is 300 - 100 - 12 = 188.
  vText(p, (pl.left + pl.right) / 2 - iTextWidth(p, title) - 12, pl.top - iTextHeight(p) - 4, title,
        illuminance ? kGreen : kBlue);
  // Back to the normal font before the ticks, since the label widths passed to vTimeTicks are
  // measured with the painter's current font.
  bold.setBold(false);
  p.setFont(bold);
  vPen(p, Qt::black, 1, Qt::DotLine);
  // Ten hours in minutes and seconds.
  const std::string unit = sBurnInTimeUnit(mData.rGetParam().MaxBurnInTimeS);
  const double span = 36000;
  for (const TTimeTick& t : vTimeTicks(span, false, pl.W() - 1, [&](const std::string& s) { return iTextWidth(p, s); },
                                       iTextWidth(p, unit))) {
    // Seconds scaled to the plot width: with W() = 501 and left = 50, the tick at 18000 s falls on
    // 500 * 18000 / 36000 + 51 = 301.
    const int x = static_cast<int>(std::trunc((pl.W() - 1) * t.seconds / span)) + pl.left + 1;
    p.drawLine(x, pl.top + 1, x, pl.bottom - 1);
    if (!t.label.empty()) vTextCentred(p, x, pl.bottom + 4, t.label, Qt::black);
  }
  vTextCentred(p, pl.right, pl.bottom + 4, unit, Qt::black);
}

// Paints one graph from mData, the stored heading and the check boxes. Later parts lie over
// earlier ones: frame, headings, time grid, value axes, curves, variation, minimum time marker and
// last the overload notice. The image must have its size before the call.
void TBurnInResultForm::_vDrawGraph(QImage& image, bool illu) const {
  using namespace graph;
  const auto& par = mData.rGetParam();
  const auto& r = mData.rGetResult();
  const TPlot pl = burnInPlot(image.width(), image.height());
  QPainter p(&image);
  vFrames(p, image, pl);
  const int th = iTextHeight(p);
  const int yHead = pl.top - th - 4;
  // Holds the x position where the next heading text may start. Each text moves it on by its own
  // width plus a gap, so the headings never overlap.
  int c = 0;
  std::string heading = msFileName;
  // The result window passes date plus time of day, so a record without a date gives at most 1.0,
  // for example 0 + 0.75, and is shown without a time.
  if (mdMeasTime > 1.0) heading += ", " + vcl::sDateToStr(mdMeasTime) + ", " + vcl::sTimeToStr(mdMeasTime);
  if (!heading.empty()) {
    vText(p, 6, yHead, heading, Qt::black);
    c = 6 + iTextWidth(p, heading) + 10;
  }
  if (illu) {
    const std::string t = L("Beleuchtungsstärke [lx]", "Illuminance [lx]");
    // The title stands left of the centre as in the empty diagram, unless the file heading reaches
    // further: a wanted 188 gives way to 250 when the heading needs the space up to there.
    const int x = std::max(c, (pl.left + pl.right) / 2 - iTextWidth(p, t) - 12);
    vText(p, x, yHead, t, kGreen);
    c = x + iTextWidth(p, t) + 6;
  } else if (!r.PowerData.empty()) {
    const std::string t = L("Leistung [W]", "Power [W]");
    vText(p, c, yHead, t, kBlue);
    c += iTextWidth(p, t) + 6;
  }
  if (illu && cbShowStddev->isChecked()) {
    const std::string t = L("Streuung [lx]", "Std.dev. [lx]");
    vText(p, c, yHead, t, kGreen);
    c += iTextWidth(p, t) + 6;
  }

  // Time axis over the entries, labelled in whole units of the clock labels so that none
  // repeats or touches another or the unit.
  const long long n = static_cast<long long>(r.ResultData.size());
  const bool hours = bBurnInHours(par.MaxBurnInTimeS);
  const std::string unit = sBurnInTimeUnit(par.MaxBurnInTimeS);
  // 500 ms per entry gives 0.5 s, so 1200 entries span 600 s.
  const double interval = r.BurnInTimeIntervalMs * 0.001;  // seconds per entry
  vPen(p, Qt::black, 1, Qt::DotLine);
  // Without entries or without a positive interval there is no time span to divide; a single tick
  // "00:00" at the left edge stands in for the axis.
  const std::vector<TTimeTick> ticks =
      n > 0 && interval > 0 ? vTimeTicks(static_cast<double>(n) * interval, hours, pl.W() - 1,
                                         [&](const std::string& s) { return iTextWidth(p, s); }, iTextWidth(p, unit))
                            : std::vector<TTimeTick>{{0.0, "00:00"}};
  for (const TTimeTick& t : ticks) {
    // Turns seconds back into an entry position, 300 s / 0.5 s = 600, so that the ticks match the
    // curves drawn by index. The test keeps a zero interval out of the division.
    const int x = interval > 0 ? iEntryTickX(pl, t.seconds / interval, static_cast<double>(n)) : pl.left + 1;
    p.drawLine(x, pl.top + 1, x, pl.bottom - 1);
    if (!t.label.empty()) vTextCentred(p, x, pl.bottom + 4, t.label, Qt::black);
  }
  vTextCentred(p, pl.right, pl.bottom + 4, unit, Qt::black);
  // An empty record ends here with frame, headings and the one tick; what follows needs at least
  // one entry.
  if (n == 0) return;

  // Axis labels and curves take their maxima from this one result, which keeps each curve in line
  // with its own grid.
  const TBurnInMaxima m = burnInMaxima(mData);
  const TFormatNumber label(3, false);
  if (illu) vLeftAxis(p, pl, m.G, 5, kGreen);
  if (!illu && !r.PowerData.empty()) vLeftAxis(p, pl, m.P, 4, kBlue);
  if (illu && cbShowStddev->isChecked()) vLeftAxis(p, pl, m.S, 4, kGreen);

  // Seconds turned into days, 21600 s giving 0.25; vTimeCurve receives this together with the
  // logged times.
  const double T = r.BurnInTimeS / 86400.0;
  if (illu) {
    std::vector<TPoint> pts, sd;
    // Both point lists are built in one pass over the entries; the second is drawn only when its
    // box is checked.
    for (long long i = 0; i < n; ++i) {
      const auto& e = r.ResultData[static_cast<size_t>(i)];
      pts.push_back({iIndexX(pl, i, n), iValueY(pl, e.Illuminance, m.G)});
      sd.push_back({iIndexX(pl, i, n), iValueY(pl, e.Stddev, m.S)});
    }
    vPen(p, kGreen, 2, Qt::SolidLine);
    vPolyline(p, pts);
    if (cbShowStddev->isChecked()) {
      vPen(p, kGreen, 1, Qt::SolidLine);
      vPolyline(p, sd);
    }
  } else if (!r.PowerData.empty()) {
    // The power log carries its own times, so its curve is placed by time and not by the index of
    // the illuminance entries.
    std::vector<double> times, powers;
    for (const auto& e : r.PowerData) {
      times.push_back(e.Time);
      powers.push_back(e.Power);
    }
    vPen(p, kBlue, 2, Qt::SolidLine);
    vPolyline(p, vTimeCurve(pl, times, powers, m.P, T, true));
  }

  if (cbShowVariation->isChecked()) {
    const std::string t = L("Schwankung [%]", "Variation [%]");
    vText(p, c, yHead, t, kRed);
    c += iTextWidth(p, t) + 6;
    TSkalierungDiagramm scale;
    // The variation gets its own scale from 0 on the right side, with red dotted lines and the
    // labels outside the frame, centred on their lines.
    scale.calcLinSkal(0, m.V, 6);
    vPen(p, kRed, 1, Qt::DotLine);
    for (unsigned i = 0; i < scale.size(); ++i) {
      const int y = iGridY(pl, scale[i], m.V);
      p.drawLine(pl.left + 1, y, pl.right - 1, y);
      vText(p, pl.right + 4, y - th / 2, label.screen(scale[i]), kRed);
    }
    if (par.CritValuePcnt > 0) {
      const int y = iValueY(pl, par.CritValuePcnt, m.V);
      // A setpoint on or beyond the frame is left out: with top at 30 and bottom at 100 the line
      // is drawn for y from 31 to 99.
      if (pl.top < y && y < pl.bottom) {
        const std::string s = L("Sollwert", "Setpoint");
        vText(p, pl.right - iTextWidth(p, s) - 7, y - th - 4, s, kRed);
        vPen(p, kRed, 1, Qt::SolidLine);
        p.drawLine(pl.left + 1, y, pl.right - 1, y);
      }
    }
    // The grid and the setpoint changed the pen, so it is set again for the curve.
    vPen(p, kRed, 2, Qt::SolidLine);
    // Draws from the start index to the last entry and leaves out the entries before it; a start
    // of 20 with 100 entries gives points 20 to 99. An index outside the record or a single entry
    // draws no curve.
    if (illu && n > 1 && m.F >= 0 && m.F < n) {
      std::vector<TPoint> pts;
      for (long long i = m.F; i < n; ++i) {
        pts.push_back({iIndexX(pl, i, n), iValueY(pl, r.ResultData[static_cast<size_t>(i)].Variation, m.V)});
      }
      vPolyline(p, pts);
    } else if (!illu) {
      vPolyline(p, vPowerVariationCurve(pl, mData, m.V));
    }
  }

  // A negative position means there is no marker to draw.
  const int mx = iMinTimeMarkerX(pl, mData);
  if (mx >= 0) {
    vPen(p, Qt::black, 1, Qt::SolidLine);
    p.drawLine(mx, pl.top + 1, mx, pl.bottom - 1);
    const std::string t = L("Minimale Stabilisierungszeit", "Minimum stabilization time");
    // The text stands right of the marker in the left two thirds of the picture and left of it
    // beyond: with right = 600 the limit is 400, so a marker at 390 has its text at 394.
    vText(p, mx < pl.right * 2 / 3 ? mx + 4 : mx - iTextWidth(p, t) - 4, pl.bottom - th - 4, t, Qt::black);
  }

  // The notice is drawn last, in the middle and over the curves, in twice the font size.
  if (illu && r.IlluOverflow) {
    QFont f = p.font();
    const QFont normal = f;
    // A font set in pixels reports a point size of -1; then the pixel size is doubled instead. The
    // new font is set before the text is measured for centring.
    if (f.pointSizeF() > 0) {
      f.setPointSizeF(f.pointSizeF() * 2);
    } else {
      f.setPixelSize(f.pixelSize() * 2);
    }
    p.setFont(f);
    const std::string t = L("Das Photometer war übersteuert", "The photometer was overloaded");
    vText(p, pl.left + (pl.W() - iTextWidth(p, t)) / 2, pl.top + (pl.H() - iTextHeight(p)) / 2, t, kRed);
    p.setFont(normal);
  }
}

}  // namespace Gyra

#include "moc_TBurnInResultForm.cpp"
