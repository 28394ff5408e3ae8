#include "ExpertPages.h"

#include <QFontMetrics>
#include <QGridLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <filesystem>

#include "TDistPictManager.h"
#include "TDoubleEdit.h"
#include "ExpertCalc.h"
#include "TLanguage.h"
#include "TProgramInfo.h"
#include "qvexception.h"

namespace qvr {

void vBindRayFile(QVRAYFILE_FUNC& table) {
  if (ulQVRAYFILE_Init(&table, kQVRayFileInterfaceVersion) != 0)
    throw qv::error(0x600000, __FILE__, __LINE__, QV_LANG("Falsche DLL - Version", "Wrong DLL version"));
}

void TPageView::vCreate(QWidget* host) {
  pPicture = std::make_unique<Rastr::TFloatPicture>();
  pShow = new TPicShow(host, pPicture.get());
  pShow->setEnabled(true);
  auto* layout = host->layout() ? host->layout() : new QVBoxLayout(host);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(pShow);
  pShow->vSetMenuVisible(true, true, false, true, true);
  pShow->vSetGadgetVisible(true, true, true, true, true);
  pShow->vSetBildMenuVisible(true, true, true, true, true, true, true, true, true);
  pShow->vSetAnsichtMenuVisible(true, true, true, true, true, false, false, true);
  pShow->vSetComponentsVisible(true, true, true);
  pShow->vSetValueUnit("I", "cd");
  pShow->setPalette(3);
}

void TPageView::vLoad(const std::string& path) {
  auto plane = std::make_unique<Rastr::TFloatPicture>();
  plane->readFile(path.c_str(), true);
  vShow(std::move(plane));
}

void TPageView::vClear() { vShow(std::make_unique<Rastr::TFloatPicture>()); }

void TPageView::vShow(std::unique_ptr<Rastr::TFloatPicture> plane) {
  // The view lets go of the old picture before it is freed.
  pShow->vSetPlane(plane.get());
  pPicture = std::move(plane);
  pShow->vRefresh();
}

TDoubleEdit* pDoubleEdit(QWidget* parent, double increment, int digits, TRange range, double value) {
  auto* e = new TDoubleEdit(parent);
  e->SetFaktor(1.01);
  e->SetBounds(range.dMin, range.dMax);
  e->SetIncrement(increment);
  e->SetStellenzahlAnzeige(digits);
  e->SetValue(value);
  // A value with all its digits and the arrows; never narrower than the fields were.
  const int digitsWidth = e->fontMetrics().horizontalAdvance(QString(digits + 2, QLatin1Char('0')));
  e->setMinimumWidth(std::max(97, digitsWidth + 32));
  return e;
}

QLabel* pLabel(QWidget* parent, const char* text, bool underline) {
  auto* l = new QLabel(QString::fromUtf8(text), parent);
  if (underline) {
    QFont f = l->font();
    f.setUnderline(true);
    l->setFont(f);
  }
  return l;
}

TOffsetEdits offsetEdits(QWidget* group, double increment) {
  auto* grid = new QGridLayout(group);
  grid->addWidget(pLabel(group, TLanguage::TLanguageString("Offsetwinkel", "Offset angles"), true), 0, 0, 1, 2);
  grid->addWidget(pLabel(group, TLanguage::TLanguageString("Nullpunktkoordinate", "Zero point"), true), 0, 2, 1, 2);
  TOffsetEdits e{pDoubleEdit(group, increment, 6, kAngleRange), pDoubleEdit(group, increment, 6, kAngleRange),
                 pDoubleEdit(group, 0.1, 5, kPixelRange), pDoubleEdit(group, 0.1, 5, kPixelRange), grid};
  grid->addWidget(pLabel(group, "Phi [\u00b0]"), 1, 0);
  grid->addWidget(e.phi, 1, 1);
  grid->addWidget(pLabel(group, "X0"), 1, 2);
  grid->addWidget(e.x, 1, 3);
  grid->addWidget(pLabel(group, "Theta [\u00b0]"), 2, 0);
  grid->addWidget(e.theta, 2, 1);
  grid->addWidget(pLabel(group, "Y0"), 2, 2);
  grid->addWidget(e.y, 2, 3);
  e.x->SetNoEdit(true);
  e.y->SetNoEdit(true);
  return e;
}

void vSetLensOffset(const QVRAYFILE_FUNC& table, QVRHANDLE h, double phi, double theta) {
  if (const uint32_t refused = table.ulSetLensOffset(h, float(theta), float(phi)); refused != 0)
    throw qv::error(refused, __FILE__, __LINE__,
                    QV_LANG("Die Offsetwinkel Phi %s°, Theta %s° werden nicht in '%s' übernommen:\n%s",
                            "The offset angles phi %s°, theta %s° are not taken into '%s':\n%s"),
                    qv::screenFormat("%g", phi).c_str(), qv::screenFormat("%g", theta).c_str(),
                    sQVRFileName(table, h).c_str(), sLibraryError(table).c_str());
}

void vOffsetSteps(TDoubleEdit* ePhi, TDoubleEdit* eTheta, double phi, double theta) {
  // One arrow step moves the offset by the angle a twentieth of a pixel spans there. Without a
  // usable camera model (or at the edge of its pictures) the steps stay as they are.
  try {
    TDistPictManager* model = TDistPictManager::GetInstanz();
    double x = 0, y = 0, phi0 = 0, theta0 = 0, phi1 = 0, theta1 = 0;
    model->vAngle2Pixel(phi, theta, x, y);
    model->vPixel2Angle(x, y, phi0, theta0);
    model->vPixel2Angle(x + 0.05, y + 0.05, phi1, theta1);
    const double ip = std::fabs(phi1 - phi0), it = std::fabs(theta1 - theta0);
    if (std::isfinite(ip) && std::isfinite(it) && ip > 0 && it > 0) {
      ePhi->SetIncrement(ip);
      eTheta->SetIncrement(it);
    }
  } catch (const qv::Error&) {
    qv::deleteError();
  }
}

std::string sFolderOf(const std::string& path) { return std::filesystem::path(path).parent_path().string(); }
std::string sStemOf(const std::string& path) { return std::filesystem::path(path).stem().string(); }

}  // namespace qvr
