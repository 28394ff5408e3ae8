// Rules of the image-ray page that need no widgets: the grid position of a capture
// position, the digits of the position fields, the metric coordinate system of a camera
// direction, and the "PicShow" menu keys.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CRectangle;
namespace Rastr {
class TFloatPicture;
}
namespace Gyra {
class TImageRayFileRead;
}

namespace gyra {

// n x step with n = value / step rounded half away from zero; a zero step leaves the
// capture position as it is.
double dGridPosition(double value, double step);

// The image at a grid position the page shows (theta, phi): in the phi column nearest to phi,
// the image whose grid theta (dGridPosition with thetaStep) is nearest to theta; of two as
// near, the one whose capture theta is nearer, then the lower index. So a phi typed at a shown
// theta finds the image of that theta, though the capture angles (a cell's middle, 147.5 and
// 152.5 beside the grid's 150) lie as near to it from either side. False without images.
bool bFindImageAtGrid(Gyra::TImageRayFileRead& reader, double theta, double phi, double thetaStep, int32_t& index);

// Significant digits of a capture angle: d (6 above access level 1, else 3) below 10,
// d + 1 below 100, else d + 2.
int iAngleDigits(double value, int accessLevel);

// The metric system for a camera direction: name and axis signs by the class table, and
// the axis letters (first and second letter of the name).
struct TMetricAxes {
  std::string sName = "HV";
  int iSx = 1, iSy = 1;
  std::string sAxisX = "H", sAxisY = "V";
};
TMetricAxes MetricAxes(double theta, double phi);

// Millimetres per pixel at the camera radius (m) from the angle pictures around the centre
// of the data area: (tan(a_t) + tan(a_p)) / 2 x R x 1000 with a_t, a_p the degrees per
// pixel over +-(lines / 8) pixels. 0 when the area is too small to measure.
double dMmPerPixel(const Rastr::TFloatPicture& theta, const Rastr::TFloatPicture& phi, const CRectangle& area,
                   double radius);
// a11, a12, a13, a21, a22, a23 of x = sx s (column - ox), y = sy s (line - oy).
void vMetricCoefficients(double s, int sx, int sy, double ox, double oy, double a[6]);

// A "PicShow" key: integers separated by blanks, nonzero for visible; a number missing at
// the end keeps its default. Defaults give the count.
std::vector<bool> vbParseFlags(const std::string& text, const std::vector<bool>& defaults);
// The five keys of section "PicShow" with their defaults.
struct TPicShowKey {
  const char* pcKey;
  std::vector<bool> vDefault;
};
const std::vector<TPicShowKey>& PicShowKeys();
// The flags of the five keys as the product configuration gives them.
std::vector<std::vector<bool>> vvbReadPicShowKeys();
// Shows the menus, gadgets and components of a picture view by the "PicShow" keys; the
// caption line of the components never shows on the image-ray pages.
template <class View>
void vApplyPicShowKeys(View& view) {
  const std::vector<std::vector<bool>> f = vvbReadPicShowKeys();
  view.vSetMenuVisible(f[0][0], f[0][1], f[0][2], f[0][3], f[0][4]);
  view.vSetGadgetVisible(f[1][0], f[1][1], f[1][2], f[1][3], f[1][4]);
  view.vSetBildMenuVisible(f[2][0], f[2][1], f[2][2], f[2][3], f[2][4], f[2][5], f[2][6], f[2][7], f[2][8]);
  view.vSetAnsichtMenuVisible(f[3][0], f[3][1], f[3][2], f[3][3], f[3][4], f[3][5], f[3][6], f[3][7]);
  view.vSetComponentsVisible(false, f[4][1], f[4][2]);
}

// The colour scale of the image-ray pages (the viewer's and the result window's): from 0 to
// the most rays one pixel of the container's images holds (it stayed at 0 to 10 while the
// images near the pole reach more, and they showed as one blob of the overflow colour), widened
// when a picture beyond the images looked at holds more; a container without rays keeps 0 to 1,
// so its empty pictures show empty. A scaling the user chose in the picture's menu stays: the
// scale is set only while the view still shows the one set last.
class TRayPictureScale {
 public:
  // The images looked at when a container comes, in order, up to a number of rays that a page
  // takes a moment to read; the pictures of a larger container widen the scale when shown.
  static constexpr uint64_t kRaysLookedAt = 20000000;

  // The most rays one pixel holds over the container's images: `picture`(image, most) adds the
  // image's most to `most` (a picture that cannot be read counts for nothing, as it shows
  // empty) and returns the rays it looked at.
  template <class Picture>
  static int32_t iMostOverImages(uint32_t images, Picture&& picture) {
    int32_t most = 0;
    uint64_t looked = 0;
    for (uint32_t image = 0; image < images && looked < kRaysLookedAt; ++image) looked += picture(image, most);
    return most;
  }

  // 0 to `most` on `view` (a TPicShow) while it shows the scale set last; false when the user
  // chose another.
  template <class View>
  bool bSet(View& view, double most) {
    const auto* shown = view.pGetPictureShowForm()->pGetPicture2Bitmap();
    if (shown->iGetSkalierungMode() != 2 || shown->dGetMin() != _dMin || shown->dGetMax() != _dMax) return false;
    _dMin = 0;
    _dMax = most > 0 ? most : 1;
    view.setSkalierung(2, _dMin, _dMax);
    return true;
  }
  // A picture whose pixel holds `most` rays widens the scale.
  template <class View>
  void vWiden(View& view, double most) {
    if (most > _dMax) bSet(view, most);
  }
  // The scale a page starts with, before it has seen a container.
  template <class View>
  void vStart(View& view) {
    view.setSkalierung(2, _dMin, _dMax);
  }
  double dGetMin() const { return _dMin; }
  double dGetMax() const { return _dMax; }

 private:
  double _dMin = 0, _dMax = 10;
};

}  // namespace gyra
