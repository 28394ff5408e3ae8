// What the three expert pages share: binding the container library's table and setting up
// their picture views.
#pragma once

#include <memory>
#include <string>

#include "QVRayFile.h"
#include "TPicShow.h"
#include "TPlane.h"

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
};

// A number edit of the pages (factor 1.01) at x, y in parent.
TDoubleEdit* pDoubleEdit(QWidget* parent, int x, int y, double increment, int digits, double value = 0);
// A label at x, y in parent (underlined for the headings).
QLabel* pLabel(QWidget* parent, const char* text, int x, int y, bool underline = false);

// The offset angles and zero point of a lens-adjustment group ("Offsetwinkel",
// "Nullpunktkoordinate"); the zero point is display only.
struct TOffsetEdits {
  TDoubleEdit *phi, *theta, *x, *y;
};
TOffsetEdits offsetEdits(QWidget* group, double increment);

// The folder part of a path ("" for a bare name).
std::string sFolderOf(const std::string& path);
// The file name without folder and extension.
std::string sStemOf(const std::string& path);

}  // namespace qvr
