#include "TPoleMonitoringResultForm.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QVBoxLayout>
#include <filesystem>

#include "ResultPainting.h"
#include "TExactDateTime.h"
#include "TFormatNumber.h"
#include "TLanguage.h"
#include "TSkalierungDiagramm.h"
#include "VclErrorBox.h"
#include "VclForms.h"
#include "VclText.h"
#include "qvexception.h"

namespace {
constexpr const char* kSource = "TPoleMonitoringResultForm";
using langtext::Q;
using langtext::qs;
using langtext::L;
}  // namespace

TPoleMonitoringResultForm::TPoleMonitoringResultForm(QWidget* owner) : QDialog(owner) {
  setObjectName("PoleMonitoringResultForm");
  setMinimumSize(784, 393);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(5, 5, 5, 5);
  GrafikPanel = new QLabel(this);
  GrafikPanel->setObjectName("GrafikPanel");
  GrafikPanel->setMinimumSize(1, 1);
  GrafikPanel->setContextMenuPolicy(Qt::CustomContextMenu);
  layout->addWidget(GrafikPanel, 1);
  Panel1 = new QWidget(this);
  Panel1->setObjectName("Panel1");
  Panel1->setFixedHeight(34);
  auto* row = new QHBoxLayout(Panel1);
  row->setContentsMargins(0, 0, 0, 0);
  auto field = [&](QLabel*& label, QLineEdit*& edit, const char* l, const char* e) {
    label = new QLabel(Panel1);
    label->setObjectName(l);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    edit = new QLineEdit(Panel1);
    edit->setObjectName(e);
    edit->setReadOnly(true);
    row->addWidget(label);
    row->addWidget(edit);
  };
  field(lbMStart, edMStart, "lbMStart", "edMStart");
  field(lbMEnd, edMEnd, "lbMEnd", "edMEnd");
  field(lbStddev, edStddev, "lbStddev", "edStddev");
  field(lbMaxDiff, edMaxDiff, "lbMaxDiff", "edMaxDiff");
  layout->addWidget(Panel1);

  GrafikPanelPopupMenu = new QMenu(this);
  GrafikPanelPopupMenu->setObjectName("GrafikPanelPopupMenu");
  miGraphicSaveAs = GrafikPanelPopupMenu->addAction(QString());
  miGraphicSaveAs->setObjectName("miGraphicSaveAs");
  miGraphicToClipboard = GrafikPanelPopupMenu->addAction(QString());
  miGraphicToClipboard->setObjectName("miGraphicToClipboard");
  GrafikPanelPopupMenu->addSeparator();
  miDataSaveAs = GrafikPanelPopupMenu->addAction(QString());
  miDataSaveAs->setObjectName("miDataSaveAs");
  connect(miGraphicSaveAs, &QAction::triggered, this, &TPoleMonitoringResultForm::miGraphicSaveAsClick);
  connect(miGraphicToClipboard, &QAction::triggered, this, &TPoleMonitoringResultForm::miGraphicToClipboardClick);
  connect(miDataSaveAs, &QAction::triggered, this, &TPoleMonitoringResultForm::miDataSaveAsClick);
  connect(GrafikPanel, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& p) { GrafikPanelPopupMenu->popup(GrafikPanel->mapToGlobal(p)); });
  DataSaveDialog.DefaultExt = "txt";
  DataSaveDialog.Options = vcl::ofOverwritePrompt | vcl::ofHideReadOnly;
  GraphicSaveDialog.DefaultExt = "bmp";
  GraphicSaveDialog.Options = vcl::ofOverwritePrompt | vcl::ofHideReadOnly;
  resize(776, 366);
  FormCreate();
}

void TPoleMonitoringResultForm::_vTranslate() {
  setWindowTitle(Q("Polmonitoring graph", "Pole monitoring graph"));
  lbMStart->setText(Q("Beginn der Messung:", "Start of Measuring:"));
  lbMEnd->setText(Q("Ende der Messung:", "End of Measuring:"));
  lbStddev->setText(Q("Streuung [%]:", "Standard deviation [%]:"));
  lbMaxDiff->setText(Q("Maximale Abweichung [%]:", "Maximum deviation [%]:"));
  miGraphicSaveAs->setText(Q("Grafik speichern unter...", "Save graphic as..."));
  miGraphicToClipboard->setText(Q("Grafik in die Zwischenablage kopieren", "Copy graphic to clipboard"));
  miDataSaveAs->setText(Q("Daten speichern unter...", "Save data as..."));
  DataSaveDialog.Filter = vcl::sTextFileFilter();
  GraphicSaveDialog.Filter = L("Windows Bitmap *.bmp|*.bmp", "Windows Bitmap file *.bmp|*.bmp");
  // The designed minimum, or more when the field row of this language needs it.
  setMinimumSize(QSize(784, 393).expandedTo(layout()->totalMinimumSize()));
}

void TPoleMonitoringResultForm::FormCreate() {
  _vTranslate();
  graph::vSizeImage(mImage, 766, 322);
}

void TPoleMonitoringResultForm::vSetFileInfo(const std::string& path, double measTime) {
  msFileName = std::filesystem::path(path).filename().string();
  mdMeasTime = measTime;
}

void TPoleMonitoringResultForm::vClear() {
  try {
    mData.vClear();
    vShowData();
  }
  QV_CATCH_TRACE("TPoleMonitoringResultForm::vClear")
}

void TPoleMonitoringResultForm::vReadIni(QVIniFile* ini) {
  try {
    vClear();
    for (QLineEdit* e : {edMStart, edMEnd, edStddev, edMaxDiff}) e->clear();
    mData.vReadIni(ini);
    const auto s = mData.tGetStatistics();
    const TFormatNumber f(4, false);
    edMaxDiff->setText(qs(f.screen(s.MaxDeviationPcnt)));
    edStddev->setText(qs(f.screen(s.StddevPcnt)));
    edMStart->setText(qs(TExactDateTime::sGetString(mData.rGetTimes().front(), "%h:%n:%s")));
    edMEnd->setText(qs(TExactDateTime::sGetString(mData.rGetTimes().back(), "%h:%n:%s")));
    vShowData();
  }
  QV_CATCH_TRACE("TPoleMonitoringResultForm::vReadIni")
}

void TPoleMonitoringResultForm::vShowData() { FormPaint(); }
void TPoleMonitoringResultForm::vShowParamChanged() { vShowData(); }

void TPoleMonitoringResultForm::FormPaint() {
  // A paint asked for while painting is dropped.
  if (mbPainting) return;
  mbPainting = true;
  vcl::vRunUserAction(kSource, [this] {
    graph::vSizeImage(mImage, std::max(GrafikPanel->width(), 200), std::max(GrafikPanel->height(), 120));
    mImage.fill(Qt::white);
    _vDrawGraph(mImage);
    GrafikPanel->setPixmap(QPixmap::fromImage(mImage));
  });
  mbPainting = false;
}

void TPoleMonitoringResultForm::FormResize() { FormPaint(); }
void TPoleMonitoringResultForm::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  FormResize();
}
void TPoleMonitoringResultForm::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  FormResize();
}

void TPoleMonitoringResultForm::_vDrawGraph(QImage& image) const {
  using namespace graph;
  const TPlot pl = polePlot(image.width(), image.height());
  const auto& t = mData.rGetTimes();
  const auto& phi = mData.rGetPhi();
  const auto& pv = mData.rGetPoleValues();
  const int n = mData.iCount();
  const double S = n > 0 ? TExactDateTime(t.back() - t.front()).dGetSeconds() : 1.0;
  const double Phi = n > 0 ? phi.back() - phi.front() : 1.0;
  QPainter p(&image);
  vFrames(p, image, pl);
  const int th = iTextHeight(p);
  const int yHead = pl.top - 2 * th - 8;
  int c = 0;
  std::string heading = msFileName;
  if (mdMeasTime > 1.0) heading += ", " + vcl::sDateTimeToStr(mdMeasTime);
  if (!heading.empty()) {
    vText(p, 6, yHead, heading, Qt::black);
    c = 6 + iTextWidth(p, heading) + 10;
  }
  const std::string title = L("Bel.stärke [lx]", "Illuminance [lx]");
  const int x0 = std::max(c, (pl.left + pl.right) / 2 - iTextWidth(p, title) - 12);
  vText(p, x0, yHead, title, kGreen);
  c = x0 + iTextWidth(p, title) + 6;
  vText(p, c, yHead, "Phi [°]", kGrey);

  // Time axis, labelled in whole units of the clock labels so that none repeats or touches
  // another or the unit; all samples at one time leave out its ticks.
  const bool hours = bPoleHours(S);
  const std::string unit = sPoleTimeUnit(S);
  vPen(p, Qt::black, 1, Qt::DotLine);
  const std::vector<TTimeTick> ticks =
      S > 0 && std::isfinite(S)
          ? vTimeTicks(S, hours, pl.W(), [&](const std::string& s) { return iTextWidth(p, s); }, iTextWidth(p, unit))
          : std::vector<TTimeTick>{};
  for (const TTimeTick& t : ticks) {
    const int x = iSpanTickX(pl, t.seconds, S);
    p.drawLine(x, pl.top + 1, x, pl.bottom - 1);
    if (!t.label.empty()) vTextCentred(p, x, pl.bottom + 4, t.label, Qt::black);
  }
  if (ticks.empty()) vTextCentred(p, pl.left + 1, pl.bottom + 4, "00:00", Qt::black);
  vTextCentred(p, pl.right, pl.bottom + 4, unit, Qt::black);

  // Phi axis.
  const TFormatNumber label(3, false);
  vPen(p, kGrey, 1, Qt::DotLine);
  if (Phi != 0.0 && std::isfinite(Phi)) {
    TSkalierungDiagramm scale;
    scale.calcLinSkal(0, Phi, 6);
    for (unsigned i = 0; i < scale.size(); ++i) {
      const int x = iSpanTickX(pl, scale[i], Phi);
      p.drawLine(x, pl.top + 1, x, pl.bottom - 1);
      vTextCentred(p, x, pl.top - th - 4, label.screen(scale[i]), kGrey);
    }
  }
  vTextCentred(p, pl.left + 1, pl.top - th - 4, "0", kGrey);
  if (n == 0) return;

  double M = *std::max_element(pv.begin(), pv.end());
  M = M > 0.000001 ? M * 1.1 : 1.0;
  vLeftAxis(p, pl, M, 5, kGreen);
  // Samples are placed by index, evenly over the plot.
  std::vector<TPoint> pts;
  for (int i = 0; i < n; ++i) pts.push_back({iIndexX(pl, i, n), iValueY(pl, pv[static_cast<size_t>(i)], M)});
  vPen(p, kGreen, 2, Qt::SolidLine);
  vPolyline(p, pts);
}

void TPoleMonitoringResultForm::miGraphicToClipboardClick() { graph::vImageToClipboard(mImage); }

void TPoleMonitoringResultForm::miGraphicSaveAsClick() {
  vcl::vRunUserAction(kSource, [this] {
    if (GraphicSaveDialog.Execute(this)) graph::vSaveBitmap(mImage, GraphicSaveDialog.FileName);
  });
}

void TPoleMonitoringResultForm::miDataSaveAsClick() {
  vcl::vRunUserAction(kSource, [this] {
    if (DataSaveDialog.Execute(this)) vSaveData(DataSaveDialog.FileName);
  });
}

void TPoleMonitoringResultForm::vSaveData(const std::string& fileName) {
  polemon::vSaveGraphExport(mData, msFileName, mdMeasTime, fileName);
}

#include "moc_TPoleMonitoringResultForm.cpp"
