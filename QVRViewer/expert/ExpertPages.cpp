#include "ExpertPages.h"

#include <QVBoxLayout>
#include <QWidget>
#include <filesystem>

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

std::string sFolderOf(const std::string& path) { return std::filesystem::path(path).parent_path().string(); }
std::string sStemOf(const std::string& path) { return std::filesystem::path(path).stem().string(); }

}  // namespace qvr
