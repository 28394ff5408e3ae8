/*
 * Draws a grid of flat rectangles or spheres into a 16-bit picture as a pinhole camera on a
 * two-angle goniometer would see them. Settings come from the setters or vReadIni, and the setters
 * here raise _bReinit so that the next vGenerate prepares its shading and look-up data again.
 * vGenerate then projects and fills each object, collects the boxes they cover in _vLit, and runs
 * smoothing, distortion, shading and the dark area in that order. bCheckObjectsInsidePicArea walks
 * the same projection without a plane and only looks at the boxes. Rectangles are inclusive on all
 * four sides, in pixels.
 */
#include "TGyraBildGenerator.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "CVector.h"
#include "Intrplane3cone3.h"
#include "QVMemIniFile.h"
#include "TDistPictManager.h"
#include "TGyra530Config.h"
#include "TLanguage.h"
#include "TextCodec.h"
#include "qvexception.h"

namespace {
constexpr const char* cpSrc = "TGyraBildGenerator.cpp";
constexpr double kDegToRad = 0.017453292519943295;
// Coordinates beyond this are far outside any sensor; clamping keeps integer casts defined.
constexpr double kFar = 1.0e7;

// NaN has to be caught before the clamp, because std::clamp would hand it through and the cast to
// int would be undefined. It becomes −kFar, so such a point lands left of or above the picture.
double clampFar(double v) { return std::isnan(v) ? -kFar : std::clamp(v, -kFar, kFar); }
int iTrunc(double v) { return static_cast<int>(clampFar(v)); }
// Index of object j of n in the grid: n = 3 gives −1, 0, 1; n = 4 gives −2, −1, 1, 2.
int gridIndex(unsigned j, unsigned n) {
  // Both operands are cast before subtracting; in unsigned arithmetic the first objects of a row
  // would wrap to huge values instead of becoming negative.
  int index = static_cast<int>(j) - static_cast<int>(n / 2);
  // An even count has no middle object, so 0 is left out. The position methods take half a pitch
  // back from these indices, which puts n = 4 at −1.5, −0.5, 0.5 and 1.5 pitches.
  if (n % 2 == 0 && index >= 0) ++index;
  return index;
}
double sign(int v) { return v > 0 ? 1.0 : (v < 0 ? -1.0 : 0.0); }
}  // namespace

TGyraBildGenerator::TGyraBildGenerator() = default;

TGyraBildGenerator::~TGyraBildGenerator() { vUndistortionLutFree(); }

void TGyraBildGenerator::vSetCameraModel(TDistPictManager* model) {
  _pCamera = model;
  _bReinit = true;
}

TDistPictManager& TGyraBildGenerator::_rCamera() const {
  return _pCamera ? *_pCamera : *TDistPictManager::GetInstanz();
}

// Rounds half up for coordinates from 0 on: 2.5 gives 3 and 2.4 gives 2. The clamp in iTrunc also
// bounds the loops that run between two rounded coordinates.
int TGyraBildGenerator::_iRound(double v) { return iTrunc(v + 0.5); }

// The drawing methods index plane rows directly and rely on this clip to stay inside the plane. It
// is only meaningful once vGenerate has set _rcPicture to the plane's extension.
CRectangle TGyraBildGenerator::_rcWork() const {
  CRectangle r = _rcDataSize;
  r &= _rcPicture;
  return r;
}

// ---------------------------------------------------------------------------
// Settings

void TGyraBildGenerator::vSetFixedCameraParam(double centreColumn, double centreLine, double cameraRadius) {
  _dCentreColumn = centreColumn;
  _dCentreLine = centreLine;
  _dCameraRadius = cameraRadius;
  _bReinit = true;
}

// The deltas are in pixels and shift the image centre. The sensor distance must be in the same
// unit as the pixel distance, since only their ratio matters; binning doubles the effective pixel
// pitch.
void TGyraBildGenerator::vSetVariableCameraParam(double deltaMX, double deltaMY, double sensorDistance,
                                                 bool binning2x2) {
  _dDeltaMX = deltaMX;
  _dDeltaMY = deltaMY;
  _dSensorDistance = sensorDistance;
  _b2x2Binning = binning2x2;
  _bReinit = true;
}

void TGyraBildGenerator::vSetPixelDistance(double pixelDistance) {
  _dPixelDistance = pixelDistance;
  _bReinit = true;
}

void TGyraBildGenerator::vSetRectangleObject(double width, double length, double x, double y, double z,
                                             bool visibleTop, bool visibleBottom, unsigned greyValue) {
  // Checked before the first assignment, so a refused grey value leaves the previous object as it
  // was.
  vCheckGreyValue(greyValue);
  _ucObject = 0;
  _dRectWidth = width;
  _dRectLength = length;
  _dObjX = x;
  _dObjY = y;
  _dObjZ = z;
  _bVisibleTop = visibleTop;
  _bVisibleBottom = visibleBottom;
  _uGreyValue = greyValue;
  _bReinit = true;
}

void TGyraBildGenerator::vSetSphereObject(double radius, double x, double y, double z, unsigned greyValue) {
  vCheckGreyValue(greyValue);
  _ucObject = 1;
  _dSphereRadius = radius;
  _dObjX = x;
  _dObjY = y;
  _dObjZ = z;
  _uGreyValue = greyValue;
  _bReinit = true;
}

// The distances mean different things for the two object kinds: from centre to centre for
// rectangles, but the gap between neighbouring surfaces for spheres, whose diameter is added to
// it.
void TGyraBildGenerator::vSetObjectRepeats(unsigned repeatX, unsigned repeatY, double distanceX, double distanceY) {
  _uRepeatX = repeatX;
  _uRepeatY = repeatY;
  _dDistanceX = distanceX;
  _dDistanceY = distanceY;
  _bReinit = true;
}

void TGyraBildGenerator::vSetSmoothing(bool enabled) {
  _bSmooth = enabled;
  _bReinit = true;
}

void TGyraBildGenerator::vSetDataSize(const CRectangle& area) {
  _rcDataSize = area;
  _bReinit = true;
}

void TGyraBildGenerator::vSetDarkArea(const CRectangle& area) {
  _rcDarkArea = area;
  _bReinit = true;
}

double TGyraBildGenerator::dFocalLengthPixels() const {
  // With the defaults 0.0048 / 6.45e-06 gives about 744 pixels, and about 372 with binning,
  // because a binned pixel is twice as wide.
  const double f = _dSensorDistance / _dPixelDistance;
  return _b2x2Binning ? f / 2 : f;
}

// Built afresh on each call from the entry "Current", so a change of objective takes effect with
// the next vReadIni.
std::string TGyraBildGenerator::_sObjectiveSection() const {
  return std::string("ObjektivWechsel/") +
         getGyraGlobalConfig().CommonReadString("ObjektivWechsel", "Current", "", true);
}

namespace {

// What the simulator can draw: a value outside is refused naming its key and the range, so
// no picture is drawn that the settings did not ask for (a grey value masked to 16 bits, an
// object kind that draws nothing, a position that is no number).
[[noreturn]] void refuse(const char* key, double value, const std::string& range,
                         const std::string& section = TGyraBildGenerator::cpSection) {
  // __LINE__ is the same for each refusal, so the section, key and value in the text are what tell
  // one refused setting from another.
  throw qv::error(0x5100000, cpSrc, __LINE__,
                  QV_LANG("[%s] %s = %s liegt außerhalb dessen, was der Simulator zeichnen kann (%s)",
                          "[%s] %s = %s is outside what the simulator can draw (%s)"),
                  section.c_str(), key, qv::formatDouble(value).c_str(), range.c_str());
}

// Both bounds are allowed. The comparison is written as a negated "inside" test so that NaN, for
// which each comparison is false, is refused too.
void checkRange(const char* key, double value, double low, double high) {
  if (!(value >= low && value <= high))
    refuse(key, value, qv::formatDouble(low) + QV_LANG(" bis ", " to ") + qv::formatDouble(high));
}

// NaN fails the first half of the test and infinity the second. The section is a parameter because
// the camera radius is read from the objective's section and not from cpSection.
void checkPositive(const char* key, double value, const std::string& section = TGyraBildGenerator::cpSection) {
  if (!(value > 0 && std::isfinite(value))) refuse(key, value, QV_LANG("größer als 0", "greater than 0"), section);
}

void checkFinite(const char* key, double value) {
  if (!std::isfinite(value)) refuse(key, value, QV_LANG("eine endliche Zahl", "a finite number"));
}

}  // namespace

// Takes a signed 64-bit value so that a negative number from the configuration is still negative
// here and is refused, instead of turning into a large unsigned one.
void TGyraBildGenerator::vCheckGreyValue(int64_t value) { checkRange("GreyValue", double(value), 0, kMaxGreyValue); }

// Works in three stages: read everything into locals, check the locals, then assign the members.
// For most keys the current member is passed as the default, so an absent key keeps the present
// setting. The camera model has to be set before this call, because the image centre is taken from
// it.
void TGyraBildGenerator::vReadIni() {
  try {
    TGyra530Config& cfg = getGyraGlobalConfig();
    const std::string lens = _sObjectiveSection();
    // A file an entry names must be there (without it the simulator would draw with made-up
    // data sizes or dark areas). Everything is read and checked first: a refused value changes nothing.
    CRectangle dark = _rcDarkArea;
    if (const std::string path = TDistPictManager::sEntryFile(lens, "DarkArea", nullptr, false); !path.empty()) {
      QVStdIniFile ini(path);
      dark.left = ini.iReadInteger("DarkArea", "Left", dark.left);
      dark.right = ini.iReadInteger("DarkArea", "Right", dark.right);
      dark.top = ini.iReadInteger("DarkArea", "Top", dark.top);
      dark.bottom = ini.iReadInteger("DarkArea", "Bottom", dark.bottom);
    }
    // Unlike the dark area, the data size does not start from its current value: without a file,
    // or without a key in it, the side becomes −1.
    CRectangle dataSize(-1, -1, -1, -1);
    if (const std::string path = TDistPictManager::sEntryFile(lens, "DataSize", nullptr, false); !path.empty()) {
      QVStdIniFile ini(path);
      dataSize.top = ini.iReadInteger("DataSize", "Top", -1);
      dataSize.bottom = ini.iReadInteger("DataSize", "Bottom", -1);
      dataSize.left = ini.iReadInteger("DataSize", "Left", -1);
      dataSize.right = ini.iReadInteger("DataSize", "Right", -1);
    }
    const double radius = cfg.dCommonReadFloat(lens, "KameraRadius", _dCameraRadius);
    double column = 0, line = 0;
    _rCamera().vGetPixelOffset(column, line);
    const double pixelDistance = cfg.dCommonReadFloat(cpSection, "PixelDistance", _dPixelDistance);
    const double deltaMX = cfg.dCommonReadFloat(cpSection, "DeltaMX", _dDeltaMX);
    const double deltaMY = cfg.dCommonReadFloat(cpSection, "DeltaMY", _dDeltaMY);
    const double sensorDistance = cfg.dCommonReadFloat(cpSection, "SensorDistance", _dSensorDistance);
    const bool binning = cfg.lCommonReadLong(cpSection, "2x2BinningOn", _b2x2Binning) != 0;
    // The default here is 0, the rectangle, and not the current kind; a missing key therefore
    // switches a sphere set earlier back to a rectangle.
    const int32_t object = cfg.lCommonReadLong(cpSection, "ObjectSpecified", 0);
    const double objX = cfg.dCommonReadFloat(cpSection, "ObjectX", _dObjX);
    const double objY = cfg.dCommonReadFloat(cpSection, "ObjectY", _dObjY);
    const double objZ = cfg.dCommonReadFloat(cpSection, "ObjectZ", _dObjZ);
    const double rectWidth = cfg.dCommonReadFloat(cpSection, "RectWidth", _dRectWidth);
    const double rectLength = cfg.dCommonReadFloat(cpSection, "RectLength", _dRectLength);
    const bool visibleTop = cfg.lCommonReadLong(cpSection, "RectVisibleTop", _bVisibleTop) != 0;
    const bool visibleBottom = cfg.lCommonReadLong(cpSection, "RectVisibleBottom", _bVisibleBottom) != 0;
    const double sphereRadius = cfg.dCommonReadFloat(cpSection, "CircleRadius", _dSphereRadius);
    // Kept signed until checked: −1 converted to unsigned first would be reported as 4294967295.
    const int32_t repeatX = cfg.lCommonReadLong(cpSection, "RepeatX", static_cast<int32_t>(_uRepeatX));
    const int32_t repeatY = cfg.lCommonReadLong(cpSection, "RepeatY", static_cast<int32_t>(_uRepeatY));
    const double distanceX = cfg.dCommonReadFloat(cpSection, "DistanceX", _dDistanceX);
    const double distanceY = cfg.dCommonReadFloat(cpSection, "DistanceY", _dDistanceY);
    const int64_t grey = cfg.lCommonReadLong(cpSection, "GreyValue", static_cast<int32_t>(_uGreyValue));
    const bool smooth = cfg.lCommonReadLong(cpSection, "PicSmoothEnabled", _bSmooth) != 0;
    const bool objShading = cfg.lCommonReadLong(cpSection, "UseObjShadingSimPict", _bObjShading) != 0;
    const bool filtShading = cfg.lCommonReadLong(cpSection, "UseFiltShadingSimPict", _bFiltShading) != 0;
    const bool distortion = cfg.lCommonReadLong(cpSection, "SimDistortionEnabled", _bDistortion) != 0;

    // Positions and distances may be negative or 0, so being finite is all that is asked of them.
    for (const auto& [key, value] : {std::pair{"DeltaMX", deltaMX}, std::pair{"DeltaMY", deltaMY}, std::pair{"ObjectX", objX},
                                     std::pair{"ObjectY", objY}, std::pair{"ObjectZ", objZ},
                                     std::pair{"DistanceX", distanceX}, std::pair{"DistanceY", distanceY}})
      checkFinite(key, value);
    // The camera's distance from the centre (the objective's): at 0 or none it sees nothing.
    checkPositive("KameraRadius", radius, lens);
    // The pixel distance is a divisor in the projection, so 0 would send the coordinates to
    // infinity.
    checkPositive("PixelDistance", pixelDistance);
    checkPositive("SensorDistance", sensorDistance);
    checkRange("ObjectSpecified", object, 0, 1);
    // Only the size of the chosen kind is checked; the size of the other kind is stored as read.
    if (object == 0) {
      checkPositive("RectWidth", rectWidth);
      checkPositive("RectLength", rectLength);
    } else {
      checkPositive("CircleRadius", sphereRadius);
    }
    checkRange("RepeatX", repeatX, 1, kMaxRepeats);
    checkRange("RepeatY", repeatY, 1, kMaxRepeats);
    vCheckGreyValue(grey);

    // All checks of the values read are done at this point. Members assigned directly below do not
    // raise _bReinit themselves; the setters called between them do it for the whole set.
    _rcDarkArea = dark;
    _rcDataSize = dataSize;
    vSetFixedCameraParam(column, line, radius);
    _dPixelDistance = pixelDistance;
    vSetVariableCameraParam(deltaMX, deltaMY, sensorDistance, binning);
    // The range check above limits the value to 0 or 1, so the narrowing cast loses nothing.
    _ucObject = static_cast<uint8_t>(object);
    _dObjX = objX;
    _dObjY = objY;
    _dObjZ = objZ;
    _dRectWidth = rectWidth;
    _dRectLength = rectLength;
    _bVisibleTop = visibleTop;
    _bVisibleBottom = visibleBottom;
    _dSphereRadius = sphereRadius;
    vSetObjectRepeats(static_cast<unsigned>(repeatX), static_cast<unsigned>(repeatY), distanceX, distanceY);
    _uGreyValue = static_cast<uint32_t>(grey);
    _bSmooth = smooth;
    vSetShadSimParam(objShading, filtShading);
    vSetSimDistortionParam(distortion);
  }
  QV_CATCH_TRACE("TGyraBildGenerator::vReadIni")
}

// Stores the settings of cpSection under the keys vReadIni uses, except PixelDistance, which is
// read but not written. The objective's radius, data size and dark area are not written either.
void TGyraBildGenerator::vWriteIni() {
  try {
    TGyra530Config& cfg = getGyraGlobalConfig();
    cfg.CommonWriteFloat(cpSection, "DeltaMX", _dDeltaMX);
    cfg.CommonWriteFloat(cpSection, "DeltaMY", _dDeltaMY);
    cfg.CommonWriteFloat(cpSection, "SensorDistance", _dSensorDistance);
    cfg.CommonWriteBool(cpSection, "2x2BinningOn", _b2x2Binning);
    cfg.CommonWriteLong(cpSection, "ObjectSpecified", _ucObject);
    cfg.CommonWriteFloat(cpSection, "ObjectX", _dObjX);
    cfg.CommonWriteFloat(cpSection, "ObjectY", _dObjY);
    cfg.CommonWriteFloat(cpSection, "ObjectZ", _dObjZ);
    cfg.CommonWriteFloat(cpSection, "RectWidth", _dRectWidth);
    cfg.CommonWriteFloat(cpSection, "RectLength", _dRectLength);
    cfg.CommonWriteBool(cpSection, "RectVisibleTop", _bVisibleTop);
    cfg.CommonWriteBool(cpSection, "RectVisibleBottom", _bVisibleBottom);
    cfg.CommonWriteFloat(cpSection, "CircleRadius", _dSphereRadius);
    cfg.CommonWriteLong(cpSection, "RepeatX", static_cast<int32_t>(_uRepeatX));
    cfg.CommonWriteLong(cpSection, "RepeatY", static_cast<int32_t>(_uRepeatY));
    cfg.CommonWriteFloat(cpSection, "DistanceX", _dDistanceX);
    cfg.CommonWriteFloat(cpSection, "DistanceY", _dDistanceY);
    cfg.CommonWriteLong(cpSection, "GreyValue", static_cast<int32_t>(_uGreyValue));
    cfg.CommonWriteBool(cpSection, "PicSmoothEnabled", _bSmooth);
    cfg.CommonWriteBool(cpSection, "UseObjShadingSimPict", _bObjShading);
    cfg.CommonWriteBool(cpSection, "UseFiltShadingSimPict", _bFiltShading);
    cfg.CommonWriteBool(cpSection, "SimDistortionEnabled", _bDistortion);
  }
  QV_CATCH_TRACE("TGyraBildGenerator::vWriteIni")
}

// ---------------------------------------------------------------------------
// Camera model and object grid

void TGyraBildGenerator::vGonioCoordToCameraCoord(double angle1, double angle2, const double x[], const double y[],
                                                  const double z[], double xc[], double yc[], double zc[],
                                                  int n) const {
  // The three lines in the loop are the rows of a rotation matrix, so lengths survive and a sphere
  // keeps its radius. At angles 0 and 90 the result equals the input; at 0 and 0 the z axis turns
  // into xc, which points to the camera. The output arrays must not be the input arrays, since
  // x[i] is still needed after xc[i] is written.
  const double a = angle1 * kDegToRad, b = angle2 * kDegToRad;
  const double ca = std::cos(a), sa = std::sin(a), cb = std::cos(b), sb = std::sin(b);
  for (int i = 0; i < n; ++i) {
    xc[i] = ca * sb * x[i] + sa * sb * y[i] + cb * z[i];
    yc[i] = -sa * x[i] + ca * y[i];
    zc[i] = -ca * cb * x[i] - sa * cb * y[i] + sb * z[i];
  }
}

void TGyraBildGenerator::vCalculateImagePosition(const double xc[], const double yc[], const double zc[],
                                                 double column[], double line[], int n) const {
  // The camera sits on the xc axis at _dCameraRadius, so depth is negative for points in front of
  // it and scale positive. Positive yc moves left in the picture, positive zc down. Example:
  // sensor distance 0.0048, camera radius 0.5 and a point at xc = 0, yc = 0.01 give scale 0.0096
  // and u = 0.000096; with the default pixel distance that is about 14.9 columns, or 7.4 when
  // binned.
  const double pitch = _b2x2Binning ? 2 * _dPixelDistance : _dPixelDistance;
  for (int i = 0; i < n; ++i) {
    // Points must have xc below _dCameraRadius; in the camera's own plane depth is 0 and the
    // division has no finite result.
    const double depth = xc[i] - _dCameraRadius;
    const double scale = -_dSensorDistance / depth;
    const double u = scale * yc[i], v = scale * zc[i];
    column[i] = (_dCentreColumn + _dDeltaMX) - u / pitch;
    line[i] = (_dCentreLine + _dDeltaMY) + v / pitch;
  }
}

void TGyraBildGenerator::vCalculatePositionRectangleNotRotated(bool evenX, bool evenY, int indexX, int indexY,
                                                               double x[4], double y[4], double z[4]) const {
  // With four objects and a distance of 10 the indices −2, −1, 1, 2 give −20, −10, 10, 20, and
  // taking back half a distance towards the centre gives −15, −5, 5, 15: evenly spaced around the
  // object position.
  double ox = indexX * _dDistanceX, oy = indexY * _dDistanceY;
  if (evenX) ox -= sign(indexX) * _dDistanceX / 2;
  if (evenY) oy -= sign(indexY) * _dDistanceY / 2;
  const double w = _dRectWidth / 2, l = _dRectLength / 2;
  // The corners run counter-clockwise as seen from +z. bProofRectVisible derives the visible side
  // from this order, so it must not be changed alone.
  const double cx[4] = {-w, w, w, -w}, cy[4] = {-l, -l, l, l};
  for (int i = 0; i < 4; ++i) {
    x[i] = _dObjX + cx[i] + ox;
    y[i] = _dObjY + cy[i] + oy;
    z[i] = _dObjZ;
  }
}

void TGyraBildGenerator::vCalculateCircleCentreNotRotated(bool evenX, bool evenY, int indexX, int indexY,
                                                          double& x, double& y, double& z) const {
  // The pitch is the diameter plus the gap. Radius 0.1 and distance 0.05 give 0.25, so two spheres
  // stand at −0.125 and +0.125 from the object position.
  const double px = 2 * _dSphereRadius + _dDistanceX, py = 2 * _dSphereRadius + _dDistanceY;
  double ox = indexX * px, oy = indexY * py;
  if (evenX) ox -= sign(indexX) * px / 2;
  if (evenY) oy -= sign(indexY) * py / 2;
  x = _dObjX + ox;
  y = _dObjY + oy;
  z = _dObjZ;
}

bool TGyraBildGenerator::bProofRectVisible(const double column[], const double line[], int n) const {
  // With both sides visible the orientation does not matter, and even a rectangle seen exactly
  // edge-on is accepted. With one side only, an area of 0 counts as not visible.
  if (_bVisibleTop && _bVisibleBottom) return true;
  // Signed area of the projected outline by the trapezoid rule; its sign tells the winding and so
  // the side facing the camera. Seen from +z (both angles 0), corners at columns l, l, −l, −l and
  // lines w, −w, −w, w sum to −4wl, hence negative means top.
  double area = 0;
  for (int i = 0; i < n; ++i) {
    const int k = (i + 1) % n;
    area += ((line[i] + line[k]) * 0.5) * (column[i] - column[k]);
  }
  return (_bVisibleTop && area < 0) || (_bVisibleBottom && area > 0);
}

// The first point starts the box, so whatever rect held before is dropped. With n = 0 rect is left
// as it was.
void TGyraBildGenerator::vCalculateMinMax(const double column[], const double line[], int n, CRectangle& rect) const {
  for (int i = 0; i < n; ++i) {
    const int c = _iRound(column[i]), l = _iRound(line[i]);
    if (i == 0) {
      // The constructor takes top, bottom, left, right, so lines come before columns.
      rect = CRectangle(l, l, c, c);
    } else {
      rect.left = std::min(rect.left, c);
      rect.right = std::max(rect.right, c);
      rect.top = std::min(rect.top, l);
      rect.bottom = std::max(rect.bottom, l);
    }
  }
}

// When the rectangle faces away, the result is false and rect is not written, although column and
// line already hold the projected corners.
bool TGyraBildGenerator::bCalcRect(double angle1, double angle2, bool evenX, bool evenY, int indexX, int indexY,
                                   double column[4], double line[4], CRectangle& rect) const {
  double x[4], y[4], z[4], xc[4], yc[4], zc[4];
  vCalculatePositionRectangleNotRotated(evenX, evenY, indexX, indexY, x, y, z);
  vGonioCoordToCameraCoord(angle1, angle2, x, y, z, xc, yc, zc, 4);
  vCalculateImagePosition(xc, yc, zc, column, line, 4);
  if (!bProofRectVisible(column, line, 4)) return false;
  vCalculateMinMax(column, line, 4, rect);
  return true;
}

// Approximates the sphere's image by a disc. A second point one radius further along zc is
// projected with the centre, and the line difference between the two is the radius in pixels;
// bProjectSphere gives the true perspective outline instead.
bool TGyraBildGenerator::bCalcCircle(double angle1, double angle2, bool evenX, bool evenY, int indexX, int indexY,
                                     double& column, double& line, double& radius, CRectangle& rect) const {
  double x, y, z, xc[2], yc[2], zc[2], cs[2], ls[2];
  vCalculateCircleCentreNotRotated(evenX, evenY, indexX, indexY, x, y, z);
  vGonioCoordToCameraCoord(angle1, angle2, &x, &y, &z, xc, yc, zc, 1);
  xc[1] = xc[0];
  yc[1] = yc[0];
  zc[1] = zc[0] + _dSphereRadius;
  vCalculateImagePosition(xc, yc, zc, cs, ls, 2);
  column = cs[0];
  line = ls[0];
  radius = ls[1] - ls[0];
  vCalculateMinMax(cs, ls, 1, rect);
  // The box grows by the truncated radius, so a radius of 3.7 adds only 3 pixels on each side.
  rect += iTrunc(radius);
  return true;
}

// The sphere's outline is where the cone of rays touching it cuts the sensor plane. The cone's
// apex is the camera, its axis runs through the sphere's centre and its half angle is asin(radius
// / distance): radius 0.1 at distance 0.5 gives about 11.5 degrees. The camera must be outside the
// sphere, otherwise asin has no real result.
bool TGyraBildGenerator::bProjectSphere(double angle1, double angle2, bool evenX, bool evenY, int indexX, int indexY,
                                        double conic[6]) const {
  double x, y, z, xc, yc, zc;
  vCalculateCircleCentreNotRotated(evenX, evenY, indexX, indexY, x, y, z);
  vGonioCoordToCameraCoord(angle1, angle2, &x, &y, &z, &xc, &yc, &zc, 1);
  CVect D(_dCameraRadius - xc, -yc, -zc);
  const double dist = D.Len();
  const double alpha = std::asin(_dSphereRadius / dist);
  D.Norm();
  // The plane lies behind the apex, one focal length in pixels away, with U along columns and V
  // along lines. The conic is therefore in pixels relative to the image centre, with the same
  // directions as in vCalculateImagePosition.
  const CVect P(dFocalLengthPixels(), 0, 0), U(0, 1, 0), V(0, 0, -1), C(0, 0, 0);
  return bIntersectPlaneCone(P, U, V, C, D, alpha, conic);
}

// The conic is A·x² + 2B·xy + C2·y² + 2D2·x + 2E·y + F = 0 around the image centre. The box is
// found by walking column by column from the conic's centre to both sides and joining the line
// spans met on the way.
CRectangle TGyraBildGenerator::GetEllipseMinMax(const double conic[6]) const {
  const double A = conic[0], B = conic[1], C2 = conic[2], D2 = conic[3], E = conic[4], F = conic[5];
  // The lines of a column come from a quadratic equation that is divided by C2; near 0 that breaks
  // down, and the whole data area is returned instead.
  if (std::fabs(C2) < 0.0001) return _rcDataSize;
  const double cx = _dCentreColumn + _dDeltaMX, cy = _dCentreLine + _dDeltaMY;
  // The centre's column, where both partial derivatives vanish. If the denominator is 0 the
  // quotient is infinite or NaN, and iTrunc turns it into a bounded start.
  const int x0 = iTrunc(-(C2 * D2 - B * E) / (A * C2 - B * B));
  // The walks stop at the picture's columns: an open conic (a cone reaching past the
  // plane's horizon) would otherwise never end.
  const int xMin = std::min(_rcPicture.left, _rcDataSize.left) - iTrunc(cx) - 1;
  const int xMax = std::max(_rcPicture.right, _rcDataSize.right) - iTrunc(cx) + 1;
  CRectangle r;
  bool any = false;
  auto column = [&](int x) {
    // For a fixed column x this solves C2·y² + b·y + c = 0. With A = C2 = −1, F = 25 and the rest
    // 0 (a circle of radius 5), x = 3 gives c = 16, delta = 64 and y = −4 and 4; x = 6 gives delta
    // = −44, so the column misses the circle.
    const double b = 2 * B * x + 2 * E, c = A * x * x + 2 * D2 * x + F;
    const double delta = b * b - 4 * C2 * c;
    // The negated test ends the walk for NaN as well as for a column without intersection.
    if (!(delta >= 0)) return false;
    const double root = std::sqrt(delta);
    const int l1 = iTrunc((root - b) / (2 * C2) + cy), l2 = iTrunc((-root - b) / (2 * C2) + cy);
    const int col = iTrunc(cx + x);
    // A negative C2 swaps the order of the two roots, so the smaller line has to be picked for the
    // top.
    const CRectangle p(std::min(l1, l2), std::max(l1, l2), col, col);
    if (!any) r = p; else r |= p;
    any = true;
    return true;
  };
  // Starting no further right than xMax lets a conic centred beyond the picture still be picked up
  // at its edge; the walk to the right does the same at xMin.
  for (int x = std::min(x0, xMax); x >= xMin && column(x); --x) {
  }
  for (int x = std::max(x0 + 1, xMin); x <= xMax && column(x); ++x) {
  }
  // If no column was hit, the whole picture is returned, so the drawing tests pixels over the full
  // work area rather than skipping the object.
  return any ? r : _rcPicture;
}

void TGyraBildGenerator::vDrawEllipse(const double conic[6], TPlane16* plane, bool filled,
                                      const CRectangle& rect) const {
  CRectangle r = rect;
  r &= _rcWork();
  const double A = conic[0], B = conic[1], C2 = conic[2], D2 = conic[3], E = conic[4], F = conic[5];
  const double cx = _dCentreColumn + _dDeltaMX, cy = _dCentreLine + _dDeltaMY;
  const auto grey = static_cast<unsigned short>(_uGreyValue & 0xFFFF);
  for (int j = r.top; j <= r.bottom; ++j) {
    unsigned short* row = plane->getLinePtr()[j];
    const double y = j - cy;
    for (int k = r.left; k <= r.right; ++k) {
      const double x = k - cx;
      // The conic is evaluated at each pixel of the box. Filling takes v >= 0, so the conic must
      // be positive inside: for the circle −x² − y² + 25, pixel (3, 4) gives 0 and is painted, (4,
      // 4) gives −7 and is not.
      const double v = A * x * x + 2 * B * x * y + C2 * y * y + 2 * D2 * x + 2 * E * y + F;
      if (filled ? v >= 0 : std::fabs(v) < 0.5) row[k] = grey;
    }
  }
}

int TGyraBildGenerator::CcwL(const double& px, const double& py, const double& ax, const double& ay,
                             const double& bx, const double& by) {
  // Compares the two products of the cross product of edge a→b with a→p. The result tells the side
  // of the edge on which p lies, 0 meaning on its line.
  const double a = (bx - ax) * (py - ay), b = (by - ay) * (px - ax);
  return a > b ? 1 : (a < b ? -1 : 0);
}

// A point is inside when it lies on the same side of each edge, so after edge i the sum must be i
// + 1 or −(i + 1). Sides 1, 1, −1 give 1, 2, 1 and fail at the third. Accepting both signs matters
// because the projected winding depends on which face is seen. Points exactly on an edge count as
// outside.
bool TGyraBildGenerator::PntInsideConvexPolygon(double px, double py, const double xs[], const double ys[], int n) {
  int sum = 0;
  for (int i = 0; i < n; ++i) {
    const int k = (i + 1) % n;
    sum += CcwL(px, py, xs[i], ys[i], xs[k], ys[k]);
    if (std::abs(sum) != i + 1) return false;
  }
  return true;
}

void TGyraBildGenerator::vDrawPolygon(const double column[], const double line[], int n, TPlane16* plane, bool filled,
                                      const CRectangle& rect) const {
  // The outline ignores rect, since the line methods clip each pixel to the work area themselves.
  if (!filled) {
    for (int i = 0; i < n; ++i) {
      const int k = (i + 1) % n;
      vDrawLine(column[i], line[i], column[k], line[k], plane);
    }
    return;
  }
  CRectangle r = rect;
  r &= _rcWork();
  const auto grey = static_cast<unsigned short>(_uGreyValue & 0xFFFF);
  for (int j = r.top; j <= r.bottom; ++j) {
    unsigned short* row = (*plane)[j];
    for (int k = r.left; k <= r.right; ++k)
      if (PntInsideConvexPolygon(k, j, column, line, n)) row[k] = grey;
  }
}

void TGyraBildGenerator::vDrawCircle(double column, double line, double radius, TPlane16* plane, bool filled,
                                     CRectangle& rect) const {
  const CRectangle w = _rcWork();
  CRectangle r(std::max(iTrunc(std::floor(line - radius)), w.top), std::min(iTrunc(std::ceil(line + radius)), w.bottom),
               iTrunc(std::floor(column - radius)), iTrunc(std::ceil(column + radius)));
  r &= w;
  // rect is an output here: the caller's box is replaced by the clipped box that is scanned, and
  // vGenerateCircles stores that one in _vLit.
  rect = r;
  const auto grey = static_cast<unsigned short>(_uGreyValue & 0xFFFF);
  for (int l = r.top; l <= r.bottom; ++l) {
    const double m = radius * radius - (l - line) * (l - line);
    if (m < 0) continue;
    const double h = m == 0 ? 0 : std::sqrt(m);
    const int first = _iRound(column - h), last = _iRound(column + h);
    // After this test first is not right of the area and last not left of it, so the outline
    // branch needs only one comparison per end.
    if (last < w.left || first > w.right) continue;
    unsigned short* row = (*plane)[l];
    if (filled) {
      for (int k = std::max(first, w.left); k <= std::min(last, w.right); ++k) row[k] = grey;
    } else {
      if (first >= w.left) row[first] = grey;
      if (last <= w.right) row[last] = grey;
    }
  }
}

// Steps along the axis with the larger extent, so that neighbouring steps differ by at most about
// one pixel on the other axis and the line has no gaps.
void TGyraBildGenerator::vDrawLine(double c1, double l1, double c2, double l2, TPlane16* plane) const {
  if (std::fabs(c1 - c2) >= std::fabs(l1 - l2))
    vDrawLineX(c1, l1, c2, l2, plane);
  else
    vDrawLineY(c1, l1, c2, l2, plane);
}

void TGyraBildGenerator::vDrawLineX(double c1, double l1, double c2, double l2, TPlane16* plane) const {
  if (c2 < c1) {
    std::swap(c1, c2);
    std::swap(l1, l2);
  }
  const CRectangle w = _rcWork();
  const int x1 = _iRound(c1), x2 = _iRound(c2);
  for (int x = x1; x <= x2; ++x) {
    if (x < w.left || x > w.right) continue;
    // The slope falls back to 0 when both ends share a column, which leaves a single point to
    // draw.
    const double slope = c2 != c1 ? (l2 - l1) / (c2 - c1) : 0;
    const int y = _iRound(l1 + (x - x1) * slope);
    if (y >= w.top && y <= w.bottom) (*plane)[y][x] = 1;
  }
}

void TGyraBildGenerator::vDrawLineY(double c1, double l1, double c2, double l2, TPlane16* plane) const {
  if (l2 < l1) {
    std::swap(c1, c2);
    std::swap(l1, l2);
  }
  const CRectangle w = _rcWork();
  const int y1 = _iRound(l1), y2 = _iRound(l2);
  // Equal ends always round to the same line, so past this return l2 − l1 cannot be 0 in the
  // division below. A line that stays within one rounded row draws nothing.
  if (y1 == y2) return;
  for (int y = y1; y <= y2; ++y) {
    if (y < w.top || y > w.bottom) continue;
    const int x = _iRound(c1 + (y - y1) * (c2 - c1) / (l2 - l1));
    if (x >= w.left && x <= w.right) (*plane)[y][x] = 1;
  }
}

// A 3 x 3 mean done as a line pass followed by a column pass. A single pixel of 90 becomes 30, 30,
// 30 in its line, and each of these then spreads as 10 to the lines above and below.
void TGyraBildGenerator::vSmooth(TPlane16* plane, CRectangle rect) const {
  // The box grows so that the blur can run out over the black surroundings. rect is a copy, so the
  // caller's box stays unchanged.
  rect += 2;
  rect &= _rcWork();
  // Returns only if both directions are too small; a box thin in one direction is handled by the
  // separate checks of the two passes.
  if (rect.XSize() < 3 && rect.YSize() < 3) return;
  unsigned short* const* rows = plane->getLinePtr();
  // The mean of three values rounded half up: the sum s is at most 3 * 65535, and
  // s / 3 + 0.5 truncated is (s + 1) / 3 for every such sum (no third lies near .5).
  const auto mean3 = [](uint32_t s) { return static_cast<unsigned short>((s + 1) / 3); };
  const int width = rect.XSize();
  std::vector<uint16_t> original(static_cast<size_t>(std::max(width, 0)) + 2);
  // Line pass: every pixel but the first and last of the line from its original
  // neighbours; the first smoothed pixel takes 0 for its left neighbour.
  if (width >= 3)
    for (int j = rect.top; j <= rect.bottom; ++j) {
      unsigned short* row = rows[j] + rect.left;
      // The means must use unsmoothed neighbours, so the line is copied before it is overwritten.
      std::copy(row, row + width, original.begin());
      original[0] = 0;
      for (int k = 1; k < width - 1; ++k) row[k] = mean3(uint32_t(original[k - 1]) + original[k] + original[k + 1]);
    }
  // Column pass, line by line with the original line above (0 above the first one).
  if (width <= 0 || rect.YSize() < 3) return;
  // Holds the line above as it was before the column pass. Starting with zeros means the box's own
  // top line is not read for the first line worked on.
  std::vector<uint16_t> above(static_cast<size_t>(width), 0), current(static_cast<size_t>(width));
  for (int j = rect.top + 1; j <= rect.bottom - 1; ++j) {
    unsigned short* row = rows[j] + rect.left;
    const unsigned short* below = rows[j + 1] + rect.left;
    std::copy(row, row + width, current.begin());
    for (int k = 0; k < width; ++k) row[k] = mean3(uint32_t(above[k]) + current[k] + below[k]);
    // The unsmoothed copy of this line becomes the line above for the next one; the swap avoids
    // another copy.
    above.swap(current);
  }
}

void TGyraBildGenerator::vFillDarkArea(TPlane16* plane) const {
  CRectangle r = _rcDarkArea;
  // Clipped to the picture and not to the data size, so the dark area also covers pixels outside
  // the region where objects are drawn.
  r &= _rcPicture;
  for (int j = r.top; j <= r.bottom; ++j)
    for (int k = r.left; k <= r.right; ++k) (*plane)[j][k] = 0;
}

// ---------------------------------------------------------------------------
// Generation

void TGyraBildGenerator::vGenerateRects(double angle1, double angle2, TPlane16* plane, CRectangle& objectRect) {
  // Without a plane nothing is drawn and _vLit stays untouched; only objectRect is computed. Its
  // previous content is replaced by the first object's box, not joined with it.
  const bool evenX = _uRepeatX % 2 == 0, evenY = _uRepeatY % 2 == 0;
  bool first = true;
  for (unsigned jy = 0; jy < _uRepeatY; ++jy) {
    for (unsigned jx = 0; jx < _uRepeatX; ++jx) {
      double column[4], line[4];
      CRectangle r;
      // All rectangles of the grid lie in one plane and share their orientation, so if the first
      // one shows its invisible side the others do too, and the whole grid can be left out.
      if (!bCalcRect(angle1, angle2, evenX, evenY, gridIndex(jx, _uRepeatX), gridIndex(jy, _uRepeatY), column, line,
                     r))
        return;
      if (plane) {
        vDrawPolygon(column, line, 4, plane, true, r);
        _vLit.push_back(r);
      }
      if (first) objectRect = r; else objectRect |= r;
      first = false;
    }
  }
}

void TGyraBildGenerator::vGenerateCircles(double angle1, double angle2, TPlane16* plane, CRectangle& objectRect,
                                          bool projectSpheres) {
  const bool evenX = _uRepeatX % 2 == 0, evenY = _uRepeatY % 2 == 0;
  bool first = true;
  for (unsigned jy = 0; jy < _uRepeatY; ++jy) {
    for (unsigned jx = 0; jx < _uRepeatX; ++jx) {
      const int ix = gridIndex(jx, _uRepeatX), iy = gridIndex(jy, _uRepeatY);
      CRectangle r;
      // The exact cone projection is what vGenerate and bCheckObjectsInsidePicArea ask for; the
      // other branch draws the simpler disc.
      if (projectSpheres) {
        double conic[6];
        // A projection that fails ends the whole grid; objects already drawn stay, and objectRect
        // covers just those.
        if (!bProjectSphere(angle1, angle2, evenX, evenY, ix, iy, conic)) return;
        r = GetEllipseMinMax(conic);
        if (plane) {
          vDrawEllipse(conic, plane, true, r);
          _vLit.push_back(r);
        }
      } else {
        double column, line, radius;
        if (!bCalcCircle(angle1, angle2, evenX, evenY, ix, iy, column, line, radius, r)) return;
        if (plane) {
          CRectangle drawn = r;
          vDrawCircle(column, line, radius, plane, true, drawn);
          _vLit.push_back(drawn);  // the disc may reach a pixel past r
        }
      }
      if (first) objectRect = r; else objectRect |= r;
      first = false;
    }
  }
}

void TGyraBildGenerator::vGenerate(double angle1, double angle2, Rastr::TPlaneBasic* planeBasic) {
  try {
    // The cast also gives null for a null pointer, so that case is refused in the same way as a
    // wrong pixel type.
    auto* plane = dynamic_cast<TPlane16*>(planeBasic);
    if (!plane)
      throw qv::error(0x5100000, cpSrc, __LINE__, "The picture simulator needs an unsigned 16-bit plane");
    const CRectangle ext = plane->getExtension();
    // The drawing clips to _rcPicture and the preparation below follows it, so a plane of another
    // extension forces a new preparation.
    if (ext != _rcPicture) {
      _rcPicture = ext;
      _bReinit = true;
    }
    if (_bReinit) {
      // The shading pictures and the look-up table are prepared only for the steps that
      // use them, so a plain picture needs no correction data of the objective.
      if (_bObjShading || _bFiltShading) vInitShadingPict();
      if (_bDistortion) vInitUndistortionLut();
      ++_uPreparations;
    }
    // Objects only write their own pixels, so the plane must start empty or the previous picture
    // would show through.
    plane->clear();
    CRectangle rect;
    _vLit.clear();
    if (_ucObject == 0)
      vGenerateRects(angle1, angle2, plane, rect);
    else if (_ucObject == 1)
      vGenerateCircles(angle1, angle2, plane, rect, true);
    rect &= _rcPicture;
    // The separate boxes are used only if something lies inside the picture; otherwise smoothing
    // falls back to the single box.
    _bLitKnown = rect.YSize() > 0 && rect.XSize() > 0 && _ucObject <= 1;
    if (_bLitKnown) {
      // Each object's box apart, unless the boxes grown by what smoothing reaches (2) and
      // a line more meet: the steps after drawing then work on each object alone, with
      // the result they have on one box around all of them (the picture between the
      // objects is black and stays black).
      for (CRectangle& b : _vLit) b &= _rcPicture;
      // Objects completely outside the picture leave empty boxes after clipping; these are dropped
      // before merging so that they cannot widen a neighbour's box.
      std::erase_if(_vLit, [](const CRectangle& b) { return b.YSize() <= 0 || b.XSize() <= 0; });
      _vMergeBoxes(_vLit, 3);
      if (_bSmooth)
        for (const CRectangle& b : _vLit) vSmooth(plane, b);
      // Drawing and smoothing (2 pixels) stay inside these.
      for (CRectangle& b : _vLit) b += 3;
    } else if (_bSmooth) {
      vSmooth(plane, rect);
    }
    // Distortion runs before shading because it moves pixels, while shading belongs to the final
    // sensor position. It takes rect by reference, so shading works with the box as distortion
    // leaves it.
    if (_bDistortion) vDistortion(plane, rect);
    if (_bObjShading || _bFiltShading) vShading(plane, rect);
    // Comes last so that neither blur, distortion nor shading can leave light in the dark area.
    vFillDarkArea(plane);
    plane->setTimeStamp();
    // Cleared only after a complete run: if any step throws, the flag stays up and the next call
    // prepares the data again.
    _bReinit = false;
    _bLitKnown = false;
  }
  catch (const qv::Error& e) {
    // The boxes describe the plane of this call only, so the flag is dropped on failure as well.
    _bLitKnown = false;
    throw qv::trace(e, __FILE__, __LINE__, "TGyraBildGenerator::vGenerate");
  } catch (...) {
    _bLitKnown = false;
    throw qv::foreignError(__FILE__, __LINE__, std::current_exception());
  }
}

void TGyraBildGenerator::_vMergeBoxes(std::vector<CRectangle>& boxes, int gap) {
  // Both boxes are grown, so they meet across up to twice the gap. With gap 3, a box ending at
  // column 10 and one starting at 16 both reach column 13 and are merged; one starting at 17
  // reaches only 14 and stays apart.
  const auto meet = [gap](CRectangle a, CRectangle b) {
    a += gap;
    b += gap;
    a &= b;
    return a.YSize() > 0 && a.XSize() > 0;
  };
  // A box grown at position i may now meet one before i, which the inner loop does not revisit, so
  // passes repeat until one merges nothing. Each merge removes a box, so this ends.
  for (bool merged = true; merged;) {
    merged = false;
    for (size_t i = 0; i < boxes.size(); ++i)
      for (size_t k = i + 1; k < boxes.size(); ++k)
        if (meet(boxes[i], boxes[k])) {
          boxes[i] |= boxes[k];
          boxes.erase(boxes.begin() + static_cast<std::ptrdiff_t>(k));
          merged = true;
          k = i;  // the grown box may meet those already passed
        }
  }
}

bool TGyraBildGenerator::bCheckObjectsInsidePicArea(double a1From, double a1To, double a1Step, double a2From,
                                                    double a2To, double a2Step) {
  try {
    // A step of 0 or less would never reach the end of the range; the negated form refuses NaN
    // too.
    if (!(a1Step > 0) || !(a2Step > 0))
      throw qv::error(0x5100000, cpSrc, __LINE__, "The angle steps must be greater than 0");
    // The end angles are not tested themselves: from 0 to 90 in steps of 30 checks 0, 30 and 60.
    // An empty range gives true.
    for (double a1 = a1From; a1 < a1To; a1 += a1Step) {
      for (double a2 = a2From; a2 < a2To; a2 += a2Step) {
        CRectangle r;
        // The null plane makes the generators compute boxes only, so no picture is needed for the
        // check.
        if (_ucObject == 0)
          vGenerateRects(a1, a2, nullptr, r);
        else if (_ucObject == 1)
          vGenerateCircles(a1, a2, nullptr, r, true);
        if (_bDistortion) r = ToDistortedMinMax(r);
        // The first pair of angles whose box leaves the data size on any side decides the result;
        // touching the border is still inside.
        if (r.left < _rcDataSize.left || r.right > _rcDataSize.right || r.top < _rcDataSize.top ||
            r.bottom > _rcDataSize.bottom)
          return false;
      }
    }
    return true;
  }
  QV_CATCH_TRACE("TGyraBildGenerator::bCheckObjectsInsidePicArea")
}
