// What the three expert pages share: binding the container library's table and setting up
// their picture views.
#pragma once

#include <memory>
#include <string>

#include "QVRayFile.h"
#include "TPicShow.h"
#include "TPlane.h"

class QGridLayout;
class QLabel;
class QWidget;
class TDoubleEdit;

namespace qvr {

// Binds a page's own table; a refused version raises 0x600000 "Falsche DLL - Version".
void vBindRayFile(QVRAYFILE_FUNC& table);

// A picture view over its own float picture, docked into host and sized with it.
struct TPageView {
  std::unique_ptr<Rastr::TFloatPicture> pPicture;
  TPicShow* pShow = nullptr;
  void vCreate(QWidget* host);
  // Loads an image-plane file into the picture and shows it.
  void vLoad(const std::string& path);
  // Shows no picture (a container handed over whose pictures are not made yet).
  void vClear();

 private:
  void vShow(std::unique_ptr<Rastr::TFloatPicture> plane);
};

// What a number field of the viewer's pages can hold: an entry outside is held at the
// nearer end, and the field's note names the range.
struct TRange {
  double dMin, dMax;
};
inline constexpr TRange kAngleRange{-360, 360};       // offsets and rotations, degrees
inline constexpr TRange kRadiusRange{0.001, 1000};    // camera, photometer and near-field radius, m
inline constexpr TRange kPixelRange{-1e6, 1e6};       // zero point, camera pixels (shown only)
// Grid steps, degrees: a tenth of a degree (the finest of the LID tables) up to the whole
// range, so a grid has at least one line and column and stays within memory.
inline constexpr TRange kThetaStepRange{0.1, 180};
inline constexpr TRange kPhiStepRange{0.1, 360};
inline constexpr TRange kTranslationRange{-1e6, 1e6}; // mm, a kilometre as the conversions hold it

// A number edit of the pages (factor 1.01) holding values of range, for the caller's layout:
// at least as wide as its largest value needs.
TDoubleEdit* pDoubleEdit(QWidget* parent, double increment, int digits, TRange range, double value = 0);
// A label for the caller's layout (underlined for the headings).
QLabel* pLabel(QWidget* parent, const char* text, bool underline = false);

// The offset angles and zero point of a lens-adjustment group ("Offsetwinkel",
// "Nullpunktkoordinate") in a grid of four columns, each edit beside its label; the zero
// point is display only. The angles hold kAngleRange. The group's grid has room for more
// from column 4 on.
struct TOffsetEdits {
  TDoubleEdit *phi, *theta, *x, *y;
  QGridLayout* grid;
};
TOffsetEdits offsetEdits(QWidget* group, double increment);
// The arrow steps of the offset angles at the offsets (phi, theta): the angles a twentieth of a
// pixel spans there in the process's camera model.
void vOffsetSteps(TDoubleEdit* ePhi, TDoubleEdit* eTheta, double phi, double theta);

// Writes the lens offset angles into the container; one the library refuses raises its
// reason, naming the container.
void vSetLensOffset(const QVRAYFILE_FUNC& table, QVRHANDLE h, double phi, double theta);

// The folder part of a path ("" for a bare name).
std::string sFolderOf(const std::string& path);
// The file name without folder and extension.
std::string sStemOf(const std::string& path);

}  // namespace qvr
