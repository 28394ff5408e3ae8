/*
 * Turns angles, angle pictures and configuration texts into the numbers and names an image page
 * shows. An image is found by taking the reader's phi column and comparing its thetas, rounded to
 * the grid, with the wanted one. Axis names and signs come from a table indexed by a class of
 * either angle; such signs and a scale then make up the metric coefficients.
 */
#include "ImageRayRules.h"

#include <cmath>
#include <cstdlib>
#include <sstream>

#include "CRectangle.h"
#include "TGyra530Config.h"
#include "TImageRayFileRead.h"
#include "TPlane.h"

namespace gyra {

double dGridPosition(double value, double step) {
  if (step == 0) return value;
  return std::round(value / step) * step;
}

bool bFindImageAtGrid(Gyra::TImageRayFileRead& reader, double theta, double phi, double thetaStep, int32_t& index) {
  const Gyra::TImageRayFileRead::TPhiColumn* column = reader.pNearestPhiColumn(phi);
  if (!column) return false;
  const auto& entries = reader.rGetIndex();
  // Thetas that are no number are far from every theta; the column's images stand in index
  // order where they are as near.
  const auto far = [](double d) { return std::isnan(d) ? HUGE_VAL : d; };
  index = column->viImages.front();
  double bestGrid = HUGE_VAL, bestCapture = HUGE_VAL;
  for (const int32_t i : column->viImages) {
    const double t = entries[size_t(i)].dTheta;
    const double grid = far(std::fabs(dGridPosition(t, thetaStep) - theta)), capture = far(std::fabs(t - theta));
    // Grid distance decides first, then capture distance, then the lower index. With step 5 and
    // theta 150, captures 147.5 and 152.5 are equally far, but they round to 150 and 155, so 147.5
    // wins.
    if (grid < bestGrid || (grid == bestGrid && (capture < bestCapture || (capture == bestCapture && i < index)))) {
      bestGrid = grid;
      bestCapture = capture;
      index = i;
    }
  }
  return true;
}

int iAngleDigits(double value, int accessLevel) {
  const int d = accessLevel > 1 ? 6 : 3;
  const double a = std::fabs(value);
  return a < 10 ? d : a < 100 ? d + 1 : d + 2;
}

namespace {

bool near(double v, double target) { return std::fabs(v - target) <= 0.1; }

// The classes are powers of two so that bitIndex turns them into table columns; NaN, or an angle
// more than 0.1 off the listed ones, gives 0.
int thetaClass(double t) {
  if (near(t, -180) || near(t, 180)) return 4;
  if (near(t, -90) || near(t, 270)) return 8;
  if (near(t, 0) || near(t, 360)) return 1;
  if (near(t, 90)) return 2;
  return 0;
}

int phiClass(double p) {
  if (near(p, 0) || near(p, 360)) return 16;
  if (near(p, 90)) return 32;
  if (near(p, 180)) return 64;
  if (near(p, 270)) return 128;
  return 0;
}

struct TRow {
  const char* name;
  int sx, sy;
};

// Rows by phi class (16, 32, 64, 128), columns by theta class (1, 2, 4, 8).
const TRow kTable[4][4] = {
    {{"YX", 1, 1}, {"Y-Z", 1, -1}, {"Y-X", 1, -1}, {"YZ", 1, 1}},
    {{"-XY", -1, 1}, {"-X-Z", -1, -1}, {"-X-Y", -1, -1}, {"-XZ", -1, 1}},
    {{"-Y-X", -1, -1}, {"-Y-Z", -1, -1}, {"-YX", -1, 1}, {"-YZ", -1, 1}},
    {{"X-Y", 1, -1}, {"X-Z", 1, -1}, {"XY", 1, 1}, {"XZ", 1, 1}},
};

int bitIndex(int v) {
  int i = 0;
  while (v > 1) v >>= 1, ++i;
  return i;
}

}  // namespace

TMetricAxes MetricAxes(double theta, double phi) {
  TMetricAxes m;
  const int t = thetaClass(theta), p = phiClass(phi);
  // bitIndex cannot tell 0 from 1, so angles without a class leave here with the defaults. Theta
  // 90 and phi 180 give classes 2 and 64, thus row 2, column 1: "-Y-Z".
  if (t == 0 || p == 0) return m;
  const TRow& r = kTable[bitIndex(p >> 4)][bitIndex(t)];
  m.sName = r.name;
  m.iSx = r.sx;
  m.iSy = r.sy;
  std::string letters;
  for (char c : m.sName)
    if (c != '-') letters += c;
  m.sAxisX = letters.substr(0, 1);
  m.sAxisY = letters.substr(1, 1);
  return m;
}

double dMmPerPixel(const Rastr::TFloatPicture& theta, const Rastr::TFloatPicture& phi, const CRectangle& area,
                   double radius) {
  const int lc = (area.top + area.bottom) / 2;
  const int cc = (area.left + area.right) / 2;
  const int d = lc / 8;
  if (d <= 0) return 0;
  const double at = (theta[lc + d][cc] - theta[lc - d][cc]) / (2.0 * d);
  const double ap = (phi[lc][cc + d] - phi[lc][cc - d]) / (2.0 * d);
  return (std::tan(at * M_PI / 180) + std::tan(ap * M_PI / 180)) / 2 * radius * 1000;
}

void vMetricCoefficients(double s, int sx, int sy, double ox, double oy, double a[6]) {
  a[0] = s * sx;
  a[1] = 0;
  // The offset maps the origin to 0: s = 2, sx = -1 and ox = 100 give a[0] = -2 and a[2] = 200, so
  // column 100 yields 0.
  a[2] = -ox * s * sx;
  a[3] = 0;
  a[4] = s * sy;
  a[5] = -oy * s * sy;
}

std::vector<bool> vbParseFlags(const std::string& text, const std::vector<bool>& defaults) {
  std::vector<bool> out = defaults;
  std::istringstream in(text);
  std::string token;
  for (size_t i = 0; i < out.size() && in >> token; ++i) out[i] = std::strtol(token.c_str(), nullptr, 10) != 0;
  return out;
}

const std::vector<TPicShowKey>& PicShowKeys() {
  // vApplyPicShowKeys reads the flags by fixed indexes, so the order of the keys and the lengths
  // of their defaults must match it.
  static const std::vector<TPicShowKey> keys = {
      {"Menu", {1, 1, 0, 1, 0}},
      {"Gadget", {0, 0, 0, 0, 0}},
      {"Bild", {0, 0, 1, 1, 0, 0, 0, 1, 0}},
      {"Ansicht", {1, 1, 1, 0, 1, 0, 0, 0}},
      {"Components", {0, 1, 1}},
  };
  return keys;
}

std::vector<std::vector<bool>> vvbReadPicShowKeys() {
  TGyra530Config& c = getGyraGlobalConfig();
  std::vector<std::vector<bool>> flags;
  for (const TPicShowKey& k : PicShowKeys())
    flags.push_back(vbParseFlags(c.CommonReadString("PicShow", k.pcKey, ""), k.vDefault));
  return flags;
}

}  // namespace gyra
