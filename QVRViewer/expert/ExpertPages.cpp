#include "ExpertPages.h"

#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>
#include <filesystem>

#include "TDoubleEdit.h"
#include "TLanguage.h"
#include "qvexception.h"

namespace qvr {

void vBindRayFile(QVRAYFILE_FUNC& table) {
  if (ulQVRAYFILE_Init(&table, kQVRayFileInterfaceVersion) != 0)
    throw qv::error(0x600000, __FILE__, __LINE__, "Falsche DLL - Version");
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
  pShow->vSetPlane(plane.get());
  pPicture = std::move(plane);
  pShow->vRefresh();
}

TDoubleEdit* pDoubleEdit(QWidget* parent, int x, int y, double increment, int digits, double value) {
  auto* e = new TDoubleEdit(parent);
  e->setGeometry(x, y, 97, 21);
  e->SetFaktor(1.01);
  e->SetBounds(-1e9, 1e9);
  e->SetIncrement(increment);
  e->SetStellenzahlAnzeige(digits);
  e->SetValue(value);
  return e;
}

QLabel* pLabel(QWidget* parent, const char* text, int x, int y, bool underline) {
  auto* l = new QLabel(QString::fromUtf8(text), parent);
  l->move(x, y);
  if (underline) {
    QFont f = l->font();
    f.setUnderline(true);
    l->setFont(f);
  }
  return l;
}

TOffsetEdits offsetEdits(QWidget* group, double increment) {
  pLabel(group, TLanguage::TLanguageString("Offsetwinkel", "Offset angles"), 8, 16, true);
  pLabel(group, TLanguage::TLanguageString("Nullpunktkoordinate", "Zero point"), 136, 16, true);
  pLabel(group, "Phi [\u00b0]", 8, 36);
  pLabel(group, "Theta [\u00b0]", 8, 68);
  pLabel(group, "X0", 136, 36);
  pLabel(group, "Y0", 136, 68);
  TOffsetEdits e{pDoubleEdit(group, 8, 50, increment, 6), pDoubleEdit(group, 8, 82, increment, 6),
                 pDoubleEdit(group, 136, 50, 0.1, 5), pDoubleEdit(group, 136, 82, 0.1, 5)};
  e.x->SetNoEdit(true);
  e.y->SetNoEdit(true);
  return e;
}

std::string sFolderOf(const std::string& path) { return std::filesystem::path(path).parent_path().string(); }
std::string sStemOf(const std::string& path) { return std::filesystem::path(path).stem().string(); }

}  // namespace qvr
