// Paints of the chromaticity diagram control against the same pixels drawn with bare QPainter
// calls: a 10^4-point cloud, a full 800 x 800 repaint, a status-line update.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

#include <QApplication>
#include <QPainter>
#include <QPainterPath>

#include "CQVHorseshoeViewAxCtrl.h"
#include "qvutils_colorspace.h"

namespace {

// Makes a square control and, when cloud is set, hands it 10,000 points through Invoke. The
// benchmarks call this before their loops, so neither step is timed.
std::unique_ptr<CQVHorseshoeViewAxCtrl> makeControl(int size, bool cloud) {
  auto c = std::make_unique<CQVHorseshoeViewAxCtrl>();
  c->resize(size, size);
  c->Initialise();
  if (cloud) {
    QList<double> r, g, b;
    for (int i = 0; i < 10000; ++i) {
      // Both coordinates stay within 0.05 of 0.33, since i % 97 is at most 96 and i % 89 at most
      // 88. For i = 0 both factors are 0 and the point is exactly (0.33, 0.33).
      const float in[3] = {float(0.33 + 0.05 * std::sin(i * 0.37) * (i % 97) / 97),
                           float(0.33 + 0.05 * std::cos(i * 0.61) * (i % 89) / 89), 100.f};
      float out[3];
      ulColorSpace_Color_toCIERGB(32, in, out);
      r << out[2], g << out[1], b << out[0];
    }
    QVariantList args{QVariant::fromValue(r), QVariant::fromValue(g), QVariant::fromValue(b), 1, 1, 3.0};
    c->Invoke(horseshoe::dispAddGraphicPolyPointObject, args);
  }
  return c;
}

void BM_ForegroundWithCloud(benchmark::State& state) {
  auto c = makeControl(800, true);
  QImage img(800, 800, QImage::Format_BGR888);
  for (auto _ : state) {
    // The painter is made anew in each pass, so its begin and end are timed too. It must be gone
    // before the next pass, as an image takes one active painter at a time.
    QPainter g(&img);
    c->PaintForeground(g);
  }
}

// Baseline for BM_ForegroundWithCloud: the same points, read back from the control's first object.
// The unchecked cast needs that object to be the polygon object added by makeControl.
void BM_BareMarkers(benchmark::State& state) {
  auto c = makeControl(800, true);
  const auto& cloud = static_cast<const CHorseshoeGraphicPolygonObject&>(*c->Objects().front());
  QImage img(800, 800, QImage::Format_BGR888);
  for (auto _ : state) {
    QPainter g(&img);
    g.setRenderHint(QPainter::Antialiasing);
    g.setPen(Qt::NoPen);
    g.setBrush(Qt::black);
    // Subtracting 3 centres each 6 x 6 circle on its point: pixel 400 gives a box from 397 to 403.
    // The conversion to pixels is part of the time.
    for (size_t i = 0; i < cloud.Xs().size(); ++i)
      g.drawEllipse(QRectF(c->ViewToPixelX(cloud.Xs()[i]) - 3, c->ViewToPixelY(cloud.Ys()[i]) - 3, 6, 6));
  }
}

void BM_FullRepaint(benchmark::State& state) {
  auto c = makeControl(800, false);
  QImage img(800, 800, QImage::Format_BGR888);
  for (auto _ : state) {
    QPainter g(&img);
    c->PaintBackground(g);
    c->PaintForeground(g);
  }
}

void BM_HorseshoeOneColour(benchmark::State& state) {
  auto c = makeControl(800, false);
  QPolygonF outline;
  // The outline is converted to pixels once, before the loop, so only the fill and the polygon are
  // timed.
  for (const QPointF& p : c->HorseshoePolygon()) outline << QPointF(c->ViewToPixelX(p.x()), c->ViewToPixelY(p.y()));
  // drawPolygon joins the last point to the first by itself, so the outline stays closed without
  // this point.
  outline.removeFirst();
  QImage img(800, 800, QImage::Format_BGR888);
  for (auto _ : state) {
    QPainter g(&img);
    g.setRenderHint(QPainter::Antialiasing);
    g.fillRect(img.rect(), Qt::white);
    g.setBrush(Qt::green);
    g.drawPolygon(outline);
  }
}

void BM_StatusLine(benchmark::State& state) {
  auto c = makeControl(800, true);
  QImage img(800, 800, QImage::Format_BGR888);
  for (auto _ : state) {
    QPainter g(&img);
    c->PaintStatusLine(g);
  }
}

BENCHMARK(BM_ForegroundWithCloud)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareMarkers)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FullRepaint)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HorseshoeOneColour)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StatusLine)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // Must come before QApplication, which picks its platform plugin on construction; offscreen
  // needs no display.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  return 0;
}
