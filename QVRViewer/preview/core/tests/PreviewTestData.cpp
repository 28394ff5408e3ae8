/*
 * Builds the LID test file in memory through TLvkData and an ini object, and counts pixels near a
 * colour so that tests can check which curves were drawn.
 */
#include "PreviewTestData.h"

#include <QGuiApplication>
#include <cmath>

#include "QVMemIniFile.h"
#include "TLvkData.h"

namespace previewtest {

void vEnsureGuiApplication() {
  if (QGuiApplication::instance()) return;
  // Static, because QGuiApplication keeps references to argc and argv for its whole life.
  static int argc = 1;
  static char name[] = "preview_tests";
  static char* argv[] = {name, nullptr};
  static QGuiApplication app(argc, argv);
}

std::string sSidedLidText() {
  Gyra::TLvkData lid;
  lid.vSetLvkMeasureParam(0, true, 0, 360, 15, 0, 180, 10);
  for (int c = 0; c < lid.iGetMc(); ++c) {
    const double angle = c * lid.dGetDc();
    // With planes 15 degrees apart, these are c = 0, 3 and 18; the other planes stay at 0.
    const double radius = angle == 0 ? 1000 : angle == 45 ? 600 : angle == 270 ? 800 : 0;
    for (int g = 0; g < lid.iGetNg(); ++g) lid.vSetLichtstaerke(c, g, radius);
  }
  lid._vCalcIMaxPosition();
  lid.vSetLichtstrom(1000);
  QVMemIniFile ini;
  lid.vWriteIni(&ini, "Lvk", true);
  return ini.sGetFileText();
}

int countNear(const QImage& img, QColor c, int tolerance) {
  int n = 0;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) {
      const QColor p = img.pixelColor(x, y);
      // Against pure red, (240, 10, 10) differs by 15 + 10 + 10 = 35 and counts at tolerance 40.
      if (std::abs(p.red() - c.red()) + std::abs(p.green() - c.green()) + std::abs(p.blue() - c.blue()) <= tolerance)
        ++n;
    }
  return n;
}

void writeSidedLid(const std::string& path) {
  QVMemIniFile ini;
  ini.vReadFromString(sSidedLidText());
  ini.vOverwriteFile(path);
}

}  // namespace previewtest
