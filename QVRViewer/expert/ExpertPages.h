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

// A number edit of the pages (factor 1.01), for the caller's layout: at least as wide as
// its largest value needs.
TDoubleEdit* pDoubleEdit(QWidget* parent, double increment, int digits, double value = 0);
// A label for the caller's layout (underlined for the headings).
QLabel* pLabel(QWidget* parent, const char* text, bool underline = false);

// The offset angles and zero point of a lens-adjustment group ("Offsetwinkel",
// "Nullpunktkoordinate") in a grid of four columns, each edit beside its label; the zero
// point is display only. The group's grid has room for more from column 4 on.
struct TOffsetEdits {
  TDoubleEdit *phi, *theta, *x, *y;
  QGridLayout* grid;
};
TOffsetEdits offsetEdits(QWidget* group, double increment);

// The folder part of a path ("" for a bare name).
std::string sFolderOf(const std::string& path);
// The file name without folder and extension.
std::string sStemOf(const std::string& path);

}  // namespace qvr
