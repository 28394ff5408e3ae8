/*
 * Draws the luminous intensity curves of up to six chosen C-planes as a polar diagram into an
 * image and lets the user choose planes and colours, print, copy and save. vSetLuminousFlux brings
 * in new data: it updates the norm, the plane pairs, the maxima and the plane lists, then draws.
 * Changes of size, title, norm, colour or selection also lead to FormPaint, which works out the
 * geometry once in mGeo and runs the drawing steps on it. Screen, clipboard and bitmap file share
 * that one image, while the print takes a picture of the whole form. Plane choices read by
 * vReadSettings wait in mRemembered until the lists are next filled.
 */
#include "TLichtstaerkeGrafikForm.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include <QAction>
#include <QBuffer>
#include <QClipboard>
#include <QComboBox>
#include <QEvent>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QMenu>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QVBoxLayout>

#include "AtomicFile.h"
#include "ResultPainting.h"
#include "TGyra530Config.h"
#include "TLanguage.h"
#include "TLvkData.h"
#include "TProgramInfo.h"
#include "VclAnswers.h"
#include "VclErrorBox.h"
#include "VclForms.h"
#include "VclText.h"
#include "qvexception.h"

namespace {
constexpr const char* kGrafikSection = "LichtstaerkeGrafikForm";
// Times a radius, these give the distance from the axis at which a grid ray meets the frame: about
// 0.577 for 30 degrees and 0.268 for 15. 45 degrees needs no constant, its rays run through the
// corners.
const double kTan30 = std::sqrt(3.0) / 3.0;
const double kTan15 = std::tan(15.0 * M_PI / 180.0);
// One index ties everything together: entry i here, kPanelNames[i], Panels[i], Lists[i],
// mColors[i] and the settings keys "Panel<i>..." belong to the same curve.
const QColor kDesignColors[gyra::kPlaneLists] = {QColor(0, 0, 0),   QColor(255, 0, 0),   QColor(0, 128, 0),
                                                 QColor(0, 0, 128), QColor(255, 0, 255), QColor(255, 255, 0)};
const char* const kPanelNames[gyra::kPlaneLists] = {"Black", "Red", "Green", "Navy", "Fuchsia", "Yellow"};

using langtext::L;
using langtext::Q;
using langtext::qs;
std::string sNoneText() { return L("Keine", "None"); }
// Red sits in the lowest byte, as in a Windows colour value, so QColor(0, 0, 128) becomes 0x800000
// and not 0x000080. The colour dialog and the settings use this form.
uint32_t uWinColor(const QColor& c) {
  return static_cast<uint32_t>(c.red()) | static_cast<uint32_t>(c.green()) << 8 | static_cast<uint32_t>(c.blue()) << 16;
}
// The reverse of uWinColor; the top byte is ignored.
QColor cFromWin(uint32_t v) { return QColor(v & 0xFF, (v >> 8) & 0xFF, (v >> 16) & 0xFF); }
// Cuts towards zero on both sides: 2.7 gives 2 and -2.7 gives -2.
int T(double v) { return static_cast<int>(std::trunc(v)); }

// Writes text with its top-left corner at (x, y).
void vTextOut(QPainter& p, int x, int y, const QString& text) {
  const QFontMetrics fm = p.fontMetrics();
  // One pixel more than the advance leaves the last character room in the rectangle.
  p.drawText(QRect(x, y, fm.horizontalAdvance(text) + 1, fm.height()), Qt::AlignLeft | Qt::AlignTop, text);
}
}  // namespace

void TLidPictureView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  // The picture can be smaller than the view, for instance when FormPaint found nothing drawable
  // and kept the old one; the rest is white.
  p.fillRect(rect(), Qt::white);
  p.drawImage(0, 0, Picture);
}

// The data behind lvk must be valid already, as the constructor ends with a first calculation and
// drawing from it.
TLichtstaerkeGrafikForm::TLichtstaerkeGrafikForm(QWidget* owner, Gyra::TLvkData* lvk)
    : QWidget(owner), mpLvk(lvk), mpPrinter(std::make_unique<QPrinter>()) {
  setObjectName("LichtstaerkeGrafikForm");
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  PanelLeft = new QWidget(this);
  PanelLeft->setObjectName("PanelLeft");
  PanelLeft->setAutoFillBackground(true);
  QPalette white = PanelLeft->palette();
  white.setColor(QPalette::Window, Qt::white);
  PanelLeft->setPalette(white);
  auto* leftLayout = new QVBoxLayout(PanelLeft);
  leftLayout->setContentsMargins(0, 0, 0, 0);
  Image1 = new TLidPictureView(PanelLeft);
  Image1->setObjectName("Image1");
  Image1->setMinimumSize(1, 1);
  Image1->Picture.fill(Qt::white);
  leftLayout->addWidget(Image1);
  // The panel's resize reaches the form through eventFilter, which has the diagram drawn in the
  // new size.
  PanelLeft->installEventFilter(this);
  layout->addWidget(PanelLeft, 1);

  PanelRight = new QWidget(this);
  PanelRight->setObjectName("PanelRight");
  // As wide as its widest plane list ("150.0 - 330.0") and button text.
  PanelRight->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
  PanelRight->setAutoFillBackground(true);
  layout->addWidget(PanelRight);
  auto* rightLayout = new QVBoxLayout(PanelRight);
  gbCPlanes = new QGroupBox(PanelRight);
  rightLayout->addWidget(gbCPlanes);
  auto* planes = new QVBoxLayout(gbCPlanes);
  for (int i = 0; i < gyra::kPlaneLists; ++i) {
    auto* row = new QHBoxLayout;
    Panels[i] = new QPushButton(gbCPlanes);
    Panels[i]->setObjectName(QString("pa") + kPanelNames[i]);
    Panels[i]->setFixedSize(20, 20);
    Panels[i]->setFlat(true);
    Lists[i] = new QComboBox(gbCPlanes);
    Lists[i]->setObjectName(QString("cb") + kPanelNames[i]);
    Lists[i]->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    row->addWidget(Panels[i]);
    row->addWidget(Lists[i], 1);
    planes->addLayout(row);
    vSetPanelColor(i, kDesignColors[i]);
    connect(Panels[i], &QPushButton::clicked, this, [this, i] { paColorPanelClick(i); });
    // Any change of index redraws the whole diagram, so code that changes several lists blocks
    // their signals and calls FormPaint once itself.
    connect(Lists[i], &QComboBox::currentIndexChanged, this, &TLichtstaerkeGrafikForm::FormPaint);
  }
  // Second names for the same widgets; the arrays are what the methods work with.
  paBlack = Panels[0], paRed = Panels[1], paGreen = Panels[2];
  paNavy = Panels[3], paFuchsia = Panels[4], paYellow = Panels[5];
  cbBlack = Lists[0], cbRed = Lists[1], cbGreen = Lists[2];
  cbNavy = Lists[3], cbFuchsia = Lists[4], cbYellow = Lists[5];
  btDefault = new QPushButton(gbCPlanes);
  btDefault->setObjectName("btDefault");
  btReset = new QPushButton(gbCPlanes);
  btReset->setObjectName("btReset");
  planes->addWidget(btDefault);
  planes->addWidget(btReset);
  gbPrint = new QGroupBox(PanelRight);
  gbPrint->setObjectName("gbPrint");
  rightLayout->addWidget(gbPrint);
  auto* print = new QVBoxLayout(gbPrint);
  btPrinter = new QPushButton(gbPrint);
  btPrinter->setObjectName("btPrinter");
  btPrint = new QPushButton(gbPrint);
  btPrint->setObjectName("btPrint");
  print->addWidget(btPrinter);
  print->addWidget(btPrint);
  rightLayout->addStretch(1);
  connect(btDefault, &QPushButton::clicked, this, &TLichtstaerkeGrafikForm::btDefaultClick);
  connect(btReset, &QPushButton::clicked, this, &TLichtstaerkeGrafikForm::btResetClick);
  connect(btPrinter, &QPushButton::clicked, this, &TLichtstaerkeGrafikForm::btPrinterClick);
  connect(btPrint, &QPushButton::clicked, this, &TLichtstaerkeGrafikForm::btPrintClick);

  pmGraficMenu = new QMenu(this);
  miSaveGrafic = pmGraficMenu->addAction(QString());
  miGrafic2Clpbrd = pmGraficMenu->addAction(QString());
  N1 = pmGraficMenu->addSeparator();
  MDataSaveAs = pmGraficMenu->addAction(QString());
  connect(miSaveGrafic, &QAction::triggered, this, &TLichtstaerkeGrafikForm::miSaveGraficClick);
  connect(miGrafic2Clpbrd, &QAction::triggered, this, &TLichtstaerkeGrafikForm::miGrafic2ClpbrdClick);
  connect(MDataSaveAs, &QAction::triggered, this, &TLichtstaerkeGrafikForm::MDataSaveAsClick);
  // Without this policy Qt does not emit customContextMenuRequested. The position comes in the
  // image's coordinates and is mapped to the screen for the menu.
  Image1->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(Image1, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& p) { pmGraficMenu->popup(Image1->mapToGlobal(p)); });

  for (vcl::TSaveDialog* d : {&GraphicSaveDialog, &DataSaveDialog})
    d->Options = vcl::ofOverwritePrompt | vcl::ofHideReadOnly | vcl::ofPathMustExist;
  GraphicSaveDialog.DefaultExt = "bmp";
  DataSaveDialog.DefaultExt = "txt";

  // FormCreate
  vSetLanguageTexts();
  // Both fluxes start at 1, so lists and diagram are filled before the first call with measured
  // values.
  vcl::vRunUserAction("TLichtstaerkeGrafikForm::FormCreate", [this] { vSetLuminousFlux(1, 1); });
}

TLichtstaerkeGrafikForm::~TLichtstaerkeGrafikForm() = default;

// Sets the fixed texts. The "None" entry of the plane lists is not among them: _vFillPlaneBoxes
// makes it with each fill.
void TLichtstaerkeGrafikForm::vSetLanguageTexts() {
  setWindowTitle(Q("Grafische Darstellung der Lichtst\xC3\xA4rkeverteilung",
                     "Graphical representation of luminous intensity distribution"));
  gbCPlanes->setTitle(Q("C-Ebenen", "C-planes"));
  btReset->setText(Q("Alle aus", "All off"));
  btDefault->setText(Q("Standard", "Default"));
  gbPrint->setTitle(Q("Drucken", "Print"));
  btPrint->setText(Q("Drucken", "Print"));
  btPrinter->setText(Q("Drucker...", "Printer..."));
  GraphicSaveDialog.Filter = L("Windows Bitmap *.bmp|*.bmp", "Windows Bitmap file *.bmp|*.bmp");
  DataSaveDialog.Filter = vcl::sTextFileFilter();
  miGrafic2Clpbrd->setText(Q("Grafik in die Zwischenablage kopieren", "Copy graphic to clipboard"));
  miSaveGrafic->setText(Q("Grafik speichern unter...", "Save graphic as..."));
  MDataSaveAs->setText(Q("Daten speichern unter...", "Save data as..."));
}

// mColors is what curves and legend are drawn with, the style sheet just tints the button. Nothing
// is redrawn here; paColorPanelClick does that afterwards.
void TLichtstaerkeGrafikForm::vSetPanelColor(int i, const QColor& c) {
  mColors[i] = c;
  Panels[i]->setStyleSheet(QString("background-color: %1; border: 1px solid gray;").arg(c.name()));
}

uint32_t TLichtstaerkeGrafikForm::uGetPanelColor(int i) const { return uWinColor(mColors[i]); }
const QImage& TLichtstaerkeGrafikForm::rGetPicture() const { return Image1->Picture; }

bool TLichtstaerkeGrafikForm::eventFilter(QObject* watched, QEvent* event) {
  // Looks on without consuming the event; the base class decides the result, so the panel still
  // handles its resize.
  if (watched == PanelLeft && event->type() == QEvent::Resize) PanelLeftResize();
  return QWidget::eventFilter(watched, event);
}

void TLichtstaerkeGrafikForm::vSetLuminousFlux(double lampFlux, double lidFlux) {
  try {
    // The order counts: the maxima are calculated with the new norm, the lists need the pairs from
    // iPartner, and the drawing needs all of them.
    mNorm.vSetLuminousFlux(lampFlux, lidFlux, *mpLvk);
    iPartner = gyra::viPairPlanes(mpLvk->rGetCAngles());
    mMaxima = gyra::calcMaxima(*mpLvk, mNorm);
    _vFillPlaneBoxes();
    FormPaint();
  } catch (qv::Error& e) {
    throw qv::trace(e, "TLichtstaerkeGrafikForm::vSetLuminousFlux", __LINE__);
  }
}

void TLichtstaerkeGrafikForm::vSetFileInfo(const std::string& fileName, double measure) {
  const bool changed = fileName != sFileName || measure != dtMeasure;
  sFileName = fileName;
  dtMeasure = measure;
  // The title is part of the picture (and of its print): drawn again with the new name.
  if (changed) FormPaint();
}

void TLichtstaerkeGrafikForm::vSetNormCdKLm(bool on) {
  // The setter's result decides whether to redraw. The maxima are not calculated again; the
  // drawing passes the norm along with them.
  if (mNorm.bSetNormCdKLm(on)) FormPaint();
}

void TLichtstaerkeGrafikForm::vSetNormIlluminance(bool on) {
  try {
    if (mNorm.bSetNormIlluminance(on)) FormPaint();
  } catch (qv::Error& e) {
    throw qv::trace(e, "TLichtstaerkeGrafikForm::vSetNormIlluminance", __LINE__);
  }
}

void TLichtstaerkeGrafikForm::vSetNormCamFlux(bool on) {
  if (mNorm.bSetNormCamFlux(on)) FormPaint();
}

void TLichtstaerkeGrafikForm::_vFillPlaneBoxes() {
  // The selection is saved before the lists are cleared below. After vReadSettings this is
  // skipped, or the current selection would overwrite the one just read.
  if (!bRestoreSelection) {
    for (int i = 0; i < gyra::kPlaneLists; ++i) {
      mRemembered.iPanelIndex[i] = Lists[i]->currentIndex();
      // An empty list has index -1; the text remembered earlier then stays.
      if (Lists[i]->currentIndex() >= 0) mRemembered.sPanelText[i] = sPlaneItem(Lists[i]->currentIndex());
    }
  }
  const auto items = gyra::vsPlaneItems(mpLvk->rGetCAngles(), mpLvk->dGetDc(), iPartner, sNoneText());
  const gyra::TPlaneChoice choice = gyra::refillChoice(items, mRemembered, iPartner);
  // Kept in the spelling vsPlaneItems gave them, since the boxes get a converted copy. sPlaneItem
  // reads from here, so remembered and stored texts do not depend on the screen's decimal sign.
  mvPlaneItems = items;
  QStringList texts;
  for (std::string s : items) {
    modPunkt(s);  // every number of an item ("30.0 - 210.0") with the screen's sign
    texts << qs(s);
  }
  for (int i = 0; i < gyra::kPlaneLists; ++i) {
    // Clearing, adding and selecting would each start a drawing, some of them with half-filled
    // lists. vSetLuminousFlux draws once when the lists are complete.
    const QSignalBlocker block(Lists[i]);
    Lists[i]->clear();
    Lists[i]->addItems(texts);
    Lists[i]->setCurrentIndex(choice[i]);
  }
  // The settings count for one fill; from then on the lists themselves are the source again.
  bRestoreSelection = false;
}

void TLichtstaerkeGrafikForm::btDefaultClick() {
  vcl::vRunUserAction("TLichtstaerkeGrafikForm::btDefaultClick", [this] {
    // Entry 0 of a list is "None", so the plane with index k stands at entry k + 1; the count
    // passed includes that first entry.
    const gyra::TPlaneChoice ch = gyra::defaultButtonChoice(iPartner, Lists[0]->count());
    for (int i = 0; i < gyra::kPlaneLists; ++i) {
      const QSignalBlocker block(Lists[i]);
      Lists[i]->setCurrentIndex(Lists[i]->count() > 0 ? ch[i] : -1);
    }
    FormPaint();
  });
}

void TLichtstaerkeGrafikForm::btResetClick() {
  vcl::vRunUserAction("TLichtstaerkeGrafikForm::btResetClick", [this] {
    for (QComboBox* cb : Lists) {
      const QSignalBlocker block(cb);
      // Entry 0 switches the curve off; a list without entries can take no index but -1.
      cb->setCurrentIndex(cb->count() > 0 ? 0 : -1);
    }
    FormPaint();
  });
}

void TLichtstaerkeGrafikForm::paColorPanelClick(int index) {
  vcl::vRunUserAction("TLichtstaerkeGrafikForm::paColorPanelClick", [this, index] {
    uint32_t color = uWinColor(mColors[index]);
    // The colour goes in as the preset and comes back changed; a cancelled dialog leaves button
    // and diagram as they are.
    if (!vcl::bChooseColor(color, this)) return;
    vSetPanelColor(index, cFromWin(color));
    FormPaint();
  });
}

// Colours take effect on the buttons at once, the selection does not: call this before
// vSetLuminousFlux, whose fill of the lists applies it.
void TLichtstaerkeGrafikForm::vReadSettings() {
  TGyra530Config& cfg = getGyraGlobalConfig();
  for (int i = 0; i < gyra::kPlaneLists; ++i) {
    const std::string n = "Panel" + std::to_string(i);
    // Without an entry the present colour stays, at the start the one from kDesignColors.
    if (cfg.bCommonEntryExists(kGrafikSection, n + "Color"))
      vSetPanelColor(i, cFromWin(static_cast<uint32_t>(cfg.lCommonReadLong(
                            kGrafikSection, n + "Color", static_cast<int32_t>(uGetPanelColor(i))))));
    mRemembered.iPanelIndex[i] = cfg.lCommonReadLong(kGrafikSection, n + "Index", -1);
    mRemembered.sPanelText[i] = cfg.CommonReadString(kGrafikSection, n + "Text", "");
  }
  // Tells the next _vFillPlaneBoxes to use what was read here and not the lists' current state.
  bRestoreSelection = true;
}

void TLichtstaerkeGrafikForm::vWriteSettings() {
  TGyra530Config& cfg = getGyraGlobalConfig();
  for (int i = 0; i < gyra::kPlaneLists; ++i) {
    const std::string n = "Panel" + std::to_string(i);
    cfg.CommonWriteLong(kGrafikSection, n + "Color", static_cast<int32_t>(uGetPanelColor(i)));
    cfg.CommonWriteLong(kGrafikSection, n + "Index", Lists[i]->currentIndex());
    // Index 0 and an empty list (-1) both store the "None" text of the current language; a plane
    // is stored in its unconverted spelling, next to the index.
    cfg.CommonWriteString(kGrafikSection, n + "Text",
                          Lists[i]->currentIndex() > 0 ? sPlaneItem(Lists[i]->currentIndex()) : sNoneText());
  }
}

// An index outside the items, such as the -1 of an empty list, gives an empty text.
std::string TLichtstaerkeGrafikForm::sPlaneItem(int index) const {
  return index >= 0 && index < static_cast<int>(mvPlaneItems.size()) ? mvPlaneItems[static_cast<size_t>(index)]
                                                                      : std::string();
}

void TLichtstaerkeGrafikForm::PanelLeftResize() { FormPaint(); }

void TLichtstaerkeGrafikForm::FormPaint() {
  // A drawing requested while one is running is dropped, as a second painter must not open on the
  // same image.
  if (bPainting) return;
  bPainting = true;
  vcl::vRunUserAction("TLichtstaerkeGrafikForm::FormPaint", [this] {
    mGeo = gyra::polarGeometry(Image1->width(), Image1->height());
    // Leaves just the lambda: the old picture stays, and the update and the reset of bPainting
    // below still happen.
    if (!mGeo.bDrawable()) return;
    QImage& img = Image1->Picture;
    // The image is made anew when the size changes and otherwise reused; the fill removes the
    // previous drawing in either case.
    if (img.width() != mGeo.iBmpWidth || img.height() != mGeo.iBmpHeight)
      img = QImage(mGeo.iBmpWidth, mGeo.iBmpHeight, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    // Later steps paint over earlier ones: the curves lie on grid, rings and ring values, the
    // legend lies on top.
    _vDrawDiagram(p);
    _vDrawCurves(p);
    _vDrawLegend(p);
  });
  Image1->update();
  bPainting = false;
}

void TLichtstaerkeGrafikForm::_vDrawGrid(QPainter& p) {
  const gyra::TPolarGeometry& g = mGeo;
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(graph::kGrey, 1, Qt::SolidLine));
  p.drawPolygon(QPolygon({QPoint(g.left, g.top), QPoint(g.right, g.top), QPoint(g.right, g.bottom),
                          QPoint(g.left, g.bottom)}));
  // Four lines per call: two at the given angle to the vertical axis, two at the same angle to the
  // horizontal one. With both radii 200, kTan30 gives a = b = 115 and so the rays at 30 and 60
  // degrees from the vertical, on both sides.
  const auto fan = [&](double t) {
    const int a = T(g.rx * t), b = T(g.ry * t);
    p.drawLine(g.cx + a, g.top, g.cx - a, g.bottom);
    p.drawLine(g.cx - a, g.top, g.cx + a, g.bottom);
    p.drawLine(g.left, g.cy + b, g.right, g.cy - b);
    p.drawLine(g.left, g.cy - b, g.right, g.cy + b);
  };
  fan(kTan30);
  // The 30 degree rays are solid; the diagonals and the 15 degree fan that follow are dotted.
  p.setPen(QPen(graph::kGrey, 1, Qt::DotLine));
  p.drawLine(g.left, g.top, g.right, g.bottom);
  p.drawLine(g.right, g.top, g.left, g.bottom);
  fan(kTan15);
}

void TLichtstaerkeGrafikForm::_vDrawAngleLabels(QPainter& p) {
  const gyra::TPolarGeometry& g = mGeo;
  p.setPen(graph::kGrey);
  const QFontMetrics fm = p.fontMetrics();
  // On small pictures the labels near 180 and 0 degrees run into each other: a label that
  // would touch one already written is left out (the axis labels go first).
  std::vector<QRect>& written = mvAngleLabels;
  // A member, because _vDrawRings later tests its ring values against these boxes. The labels
  // therefore have to be written before the rings.
  written.clear();
  // Writes one label at each x position that xOf returns for the text's width, with yOf giving the
  // height. The calls below are in order of priority, since an earlier label displaces a later
  // one.
  const auto out = [&](const char* label, auto xOf, auto yOf) {
    const QString s = QString::fromUtf8(label) + QChar(0xB0);
    const int w = fm.horizontalAdvance(s), h = fm.height();
    for (int x : xOf(w)) {
      const QRect box(x, yOf(h), w, h);
      // Three pixels of air are demanded left and right but not above and below. The box is stored
      // without them, so the gap is not counted twice.
      const QRect room = box.adjusted(-3, 0, 3, 0);
      // Skips this one position; the mirrored label on the other side can still be written.
      if (std::any_of(written.begin(), written.end(), [&](const QRect& r) { return r.intersects(room); })) continue;
      written.push_back(box);
      vTextOut(p, x, yOf(h), s);
    }
  };
  using V = std::vector<int>;
  const int gap = iLabelGap;
  // 0 degrees points down and 180 up, with 90 on both sides.
  out("180", [&](int w) { return V{g.cx - w / 2}; }, [&](int h) { return iMargin - h; });
  out("90", [&](int w) { return V{iMargin - w - gap, g.right + gap}; }, [&](int h) { return g.cy - h / 2; });
  out("0", [&](int w) { return V{g.cx - w / 2}; }, [&](int) { return g.bottom + gap; });
  // The bindings' values are copied into the lambdas: clang 14 cannot capture a binding.
  for (auto [l, t] : {std::pair{"165", kTan15}, std::pair{"150", kTan30}})
    out(l, [&, t = t](int w) { return V{T(g.cx - g.rx * t - w / 2), T(g.cx + g.rx * t - w / 2)}; },
        [&](int h) { return g.top - h; });
  out("135", [&](int w) { return V{g.left - w / 2, g.right - w / 2}; }, [&](int h) { return g.top - h; });
  // Labels on the left and right edges. They lie off the horizontal axis by their distance from 90
  // degrees: 120 stands ry * tan 30 above the centre, 60 the same amount below it.
  const auto sides = [&](int w) { return V{g.left - w - gap, g.right + gap}; };
  for (auto [l, t] : {std::pair{"120", kTan30}, std::pair{"105", kTan15}})
    out(l, sides, [&, t = t](int h) { return T(g.cy - g.ry * t - h / 2); });
  for (auto [l, t] : {std::pair{"75", kTan15}, std::pair{"60", kTan30}})
    out(l, sides, [&, t = t](int h) { return T(g.cy + g.ry * t - h / 2); });
  out("45", [&](int w) { return V{g.left - w / 2, g.right - w / 2}; }, [&](int) { return g.bottom + gap; });
  for (auto [l, t] : {std::pair{"30", kTan30}, std::pair{"15", kTan15}})
    out(l, [&, t = t](int w) { return V{T(g.cx - g.rx * t - w / 2), T(g.cx + g.rx * t - w / 2)}; },
        [&](int) { return g.bottom + gap; });
}

void TLichtstaerkeGrafikForm::_vDrawRings(QPainter& p) {
  const gyra::TPolarGeometry& g = mGeo;
  p.setPen(QPen(Qt::black, 1, Qt::SolidLine));
  p.setBrush(Qt::white);
  // A white centre of a twentieth of the radius covers the point where the rays meet. The two axes
  // are drawn after it and so run through it.
  p.drawEllipse(QPoint(g.cx, g.cy), g.rx / 20, g.ry / 20);
  p.setPen(QPen(graph::kGrey, 1, Qt::SolidLine));
  p.drawLine(g.cx, g.top, g.cx, g.bottom);
  p.drawLine(g.left, g.cy, g.right, g.cy);
  p.setBrush(Qt::NoBrush);
  p.drawEllipse(QPoint(g.cx, g.cy), g.rx, g.ry);
  // The value that belongs to the outer circle; ring values are scaled against it.
  const double s = gyra::dScaleMaximum(mNorm, mMaxima);
  // The ring values of this drawing only: none where no rings are drawn.
  mvRingLabels.clear();
  // A scale maximum of 0 (no LID flux) has no rings to draw, nor has a LID without values:
  // its maximum is a floor, no value to scale.
  if (!(s > 0) || !std::isfinite(s) || !mMaxima.bValues) return;
  mScale.calcLinSkal(0, s, 6);
  const QFontMetrics fm = p.fontMetrics();
  // Rings lie closer than a line of text on small pictures: from the outermost ring inwards,
  // a value that would touch one already written or an angle label is left out (its ring stays).
  std::vector<QRect>& written = mvRingLabels;
  // The test comes before the decrement, so the unsigned index runs from size - 1 down to 0
  // without wrapping, and an empty scale gives no pass.
  for (unsigned i = mScale.size(); i-- > 0;) {
    const double v = mScale[i];
    // A ring's radius is its share of the maximum: with s = 400 and rx = 200, the value 100 gives
    // 50 pixels. Both axes are scaled separately, so a non-square picture has ellipses.
    const int rxi = T(g.rx * v / s), ryi = T(g.ry * v / s);
    // Rings with an even index are dotted and those with an odd one solid.
    p.setPen(QPen(graph::kGrey, 1, i % 2 == 0 ? Qt::DotLine : Qt::SolidLine));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QRect(g.cx - rxi, g.cy - ryi, 2 * rxi, 2 * ryi));
    const QString label = qs(TSkalierungDiagramm::formatNumber(v, 4, false));
    const int w = fm.horizontalAdvance(label), h = fm.height();
    p.setPen(QPen(graph::kGrey, 1, Qt::SolidLine));
    // The value is written twice on the vertical axis, above and below the centre, and either
    // place can be left out by itself.
    for (int y : {g.cy - ryi, g.cy + ryi}) {
      const QRect box(g.cx - w / 2, y - h / 2, w, h);
      const auto touches = [&](const QRect& r) { return r.intersects(box); };
      if (std::any_of(written.begin(), written.end(), touches) ||
          std::any_of(mvAngleLabels.begin(), mvAngleLabels.end(), touches)) {
        continue;
      }
      written.push_back(box);
      // White behind the digits, or the ring and the vertical axis would run through them.
      p.fillRect(box, Qt::white);
      vTextOut(p, box.x(), box.y(), label);
    }
  }
}

void TLichtstaerkeGrafikForm::_vDrawDiagram(QPainter& p) {
  _vDrawGrid(p);
  _vDrawAngleLabels(p);
  _vDrawRings(p);
  // A time of 1 or less counts as none, and the title is then built with an empty time.
  const std::string when = dtMeasure > 1 ? vcl::sDateToStr(dtMeasure) + " " + vcl::sTimeToStr(dtMeasure) : "";
  const QString title = qs(gyra::sDiagramTitle(sFileName, when));
  msDrawnTitle = title.toStdString();
  p.setPen(graph::kGrey);
  const QFontMetrics fm = p.fontMetrics();
  if (!title.isEmpty()) vTextOut(p, mGeo.cx - fm.horizontalAdvance(title) / 2, 10, title);
  const QString max = qs(gyra::sMaximumLine(mNorm, mMaxima));
  msDrawnMaximum = max.toStdString();
  vTextOut(p, mGeo.cx - fm.horizontalAdvance(max) / 2, mGeo.bottom + 20, max);
}

void TLichtstaerkeGrafikForm::_vDrawCurves(QPainter& p) {
  // Without values or with a maximum of 0 there is nothing to scale a curve by.
  if (!mMaxima.bValues || !(gyra::dScaleMaximum(mNorm, mMaxima) > 0)) return;
  p.setBrush(Qt::NoBrush);
  for (int i = 0; i < gyra::kPlaneLists; ++i) {
    const int item = Lists[i]->currentIndex();
    // Entry 0 is "None" and -1 an empty list; neither has a curve.
    if (item <= 0) continue;
    // The "None" entry shifts the list by one: entry 3 is the plane with index 2.
    const int k = item - 1;
    if (k >= static_cast<int>(iPartner.size())) continue;
    p.setPen(QPen(mColors[i], 2, Qt::SolidLine));
    // iDrawnPartner supplies the second plane of a pair such as "30.0 - 210.0", so both go into
    // one line.
    const auto pts = gyra::curvePoints(mGeo, *mpLvk, mNorm, mMaxima, k, gyra::iDrawnPartner(iPartner, k));
    QPolygon poly;
    for (const auto& [x, y] : pts) poly << QPoint(x, y);
    p.drawPolyline(poly);
  }
}

void TLichtstaerkeGrafikForm::_vDrawLegend(QPainter& p) {
  const int x0 = mGeo.S - 10;
  const QFontMetrics fm = p.fontMetrics();
  // The width of the widest selected text, which is also the length of the colour lines. In this
  // method the name hides the text helper L.
  int L = 0;
  for (QComboBox* cb : Lists)
    if (cb->currentIndex() > 0) L = std::max(L, fm.horizontalAdvance(cb->currentText()));
  // No plane is selected, so the heading is left out too.
  if (L == 0) return;
  p.setPen(graph::kGrey);
  vTextOut(p, x0, mGeo.top, Q("C-Ebenen", "C-planes"));
  int n = 0;
  const int h = fm.height();
  for (int i = 0; i < gyra::kPlaneLists; ++i) {
    if (Lists[i]->currentIndex() <= 0) continue;
    // Each entry takes two text heights, the first starting two below the frame's top. With h = 15
    // the lines lie 30 and 60 below it and their texts at 37 and 67. n counts the selected planes,
    // so an unused list leaves no gap.
    const int y = (2 * n + 2) * h + mGeo.top;
    p.setPen(QPen(mColors[i], 3, Qt::SolidLine));
    p.drawLine(x0, y, x0 + L, y);
    p.setPen(graph::kGrey);
    vTextOut(p, x0, y + h / 2, Lists[i]->currentText());
    ++n;
  }
}

bool TLichtstaerkeGrafikForm::bPrinterAvailable() const {
  // Without printers Qt falls back to PDF output; only a named PDF file counts as a printer.
  if (mpPrinter->outputFormat() == QPrinter::PdfFormat && !mpPrinter->outputFileName().isEmpty()) return true;
  return !QPrinterInfo::availablePrinters().isEmpty();
}

void TLichtstaerkeGrafikForm::btPrinterClick() {
  vcl::vRunUserAction("TLichtstaerkeGrafikForm::btPrinterClick", [this] {
    if (!bPrinterAvailable()) {
      vcl::iMessageBox(L("Es ist kein Drucker installiert.", "No printer is installed."),
                       L("Drucken", "Print"), vcl::MB_OK | vcl::MB_ICONWARNING, this);
      return;
    }
    vcl::bPrintSetup(*mpPrinter, this);
  });
}

void TLichtstaerkeGrafikForm::btPrintClick() {
  vcl::vRunUserAction("TLichtstaerkeGrafikForm::btPrintClick", [this] {
    if (!bPrinterAvailable()) {
      vcl::iMessageBox(L("Es ist kein Drucker installiert.", "No printer is installed."),
                       L("Drucken", "Print"), vcl::MB_OK | vcl::MB_ICONWARNING, this);
      return;
    }
    mpPrinter->setDocName(qs(sFileName));
    const QPalette oldPalette = PanelRight->palette();
    // The print is a picture of the form, so controls of no use on paper are hidden for it; the
    // plane lists and colour buttons stay as a key.
    const std::array<QWidget*, 5> hidden{btPrint, btPrinter, btReset, btDefault, gbPrint};
    std::array<bool, 5> wasHidden{};
    // isHidden gives the widget's own state; isVisible would also be false for a button whose
    // parent is hidden.
    for (size_t i = 0; i < hidden.size(); ++i) wasHidden[i] = hidden[i]->isHidden();
    // Whatever happens below, the panel and its controls come back.
    struct Restore {
      std::function<void()> fn;
      ~Restore() { fn(); }
    } restore{[&] {
      PanelRight->setPalette(oldPalette);
      for (size_t i = 0; i < hidden.size(); ++i) hidden[i]->setHidden(wasHidden[i]);
    }};
    QPalette white = oldPalette;
    white.setColor(QPalette::Window, Qt::white);
    PanelRight->setPalette(white);
    for (QWidget* w : hidden) w->hide();
    // Has to follow the hiding and the white background, as grab draws the form in its present
    // state. The pixmap is a copy, so restoring the controls later does not affect it.
    const QPixmap page = grab();
    QPainter painter;
    if (!painter.begin(mpPrinter.get())) return;  // the printer's own failure ends the print silently
    const QRect area = painter.viewport();
    // The largest size with the form's proportions that fits the page: 800 x 600 on an area of
    // 4000 x 6000 becomes 4000 x 3000, placed at the top left.
    const QSize fit = page.size().scaled(area.size(), Qt::KeepAspectRatio);
    painter.drawPixmap(QRect(area.topLeft(), fit), page);
    painter.end();
  });
}

void TLichtstaerkeGrafikForm::miSaveGraficClick() {
  vcl::vRunUserAction("TLichtstaerkeGrafikForm::miSaveGraficClick", [this] {
    if (!GraphicSaveDialog.Execute(this)) return;
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // The bitmap is first encoded in memory, so if that fails the exception comes before the
    // target file is touched.
    if (!Image1->Picture.save(&buffer, "BMP"))
      throw qv::error(0x3600000, "TLichtstaerkeGrafikForm::miSaveGraficClick", __LINE__,
                      QV_LANG("Die Datei '%s' kann nicht geschrieben werden", "Cannot write file '%s'"),
                      GraphicSaveDialog.FileName.c_str());
    qv::writeFileAtomically(GraphicSaveDialog.FileName, std::string_view(bytes.constData(), bytes.size()));
  });
}

void TLichtstaerkeGrafikForm::miGrafic2ClpbrdClick() {
  QGuiApplication::clipboard()->setImage(Image1->Picture);
}

// Saves the values behind the diagram, not the picture, and passes the norm currently set. An
// error is given this place and goes on to the caller; for the menu that is MDataSaveAsClick.
void TLichtstaerkeGrafikForm::vSaveData(const std::string& path) {
  try {
    gyra::vSaveLidData(path, *mpLvk, mNorm);
  } catch (qv::Error& e) {
    throw qv::trace(e, "TLichtstaerkeGrafikForm::vSaveData", __LINE__);
  }
}

void TLichtstaerkeGrafikForm::MDataSaveAsClick() {
  vcl::vRunUserAction("TLichtstaerkeGrafikForm::MDataSaveAsClick", [this] {
    if (DataSaveDialog.Execute(this)) vSaveData(DataSaveDialog.FileName);
  });
}

#include "moc_TLichtstaerkeGrafikForm.cpp"
