// The generator's link to its own camera angle model.
#include <memory>

#include "TBasisGenerator.h"
#include "TDistPictManager.h"
#include "TLanguage.h"
#include "qvexception.h"

namespace Gyra {

void TBasisGenerator::vSetCameraModel(std::shared_ptr<TDistPictManager> model) {
  _bCameraModelGiven = model != nullptr;
  _pCameraModel = std::move(model);
}

void TBasisGenerator::_vInitCameraModel(QVIniFile* header) {
  if (!_bCameraModelGiven) {
    // A model of this conversion's own: another conversion's header (or a bad one)
    // never changes the angles this one writes.
    auto m = std::make_shared<TDistPictManager>();
    m->vInit(header);
    m->vCalc();
    _pCameraModel = std::move(m);
  }
}

TAngleView TBasisGenerator::vAngleViewOf(const TDistPictManager& model) {
  // One snapshot of the three pictures: a re-initialisation meanwhile cannot touch it.
  auto pictures = std::make_shared<TDistPictManager::TPictures>(model.GetPictures());
  TAngleView view;
  const Rastr::TFloatPicture* p = pictures->pPhi.get();
  const Rastr::TFloatPicture* t = pictures->pTheta.get();
  if (p && t && p->getLines() > 0 && p->getColumns() > 0) {
    if (p->getExtension() != t->getExtension())
      throw qv::error(0x5100000, "TBasisGenerator", __LINE__,
                      QV_LANG("Phi- und Theta-Bild sind verschieden groß", "Phi and theta pictures differ in size"));
    view.ppPhi = p->getLinePtr();
    view.ppTheta = t->getLinePtr();
    view.iFirstLine = p->getFirstLine();
    view.iLastLine = p->getLastLine();
    view.iFirstColumn = p->getFirstColumn();
    view.iLastColumn = p->getLastColumn();
    view.keepAlive = pictures;
  }
  return view;
}

TAngleView TBasisGenerator::vCameraAngleView() const {
  if (!_pCameraModel)
    throw qv::error(0x5100000, "TBasisGenerator", __LINE__,
                    QV_LANG("Kein Kameramodell: die Konfiguration wurde nicht gelesen",
                            "No camera model: the configuration was not read"));
  return vAngleViewOf(*_pCameraModel);
}

void TBasisGenerator::_vGetAngles(double phi, double theta, TAngleView& view, double& phiOffset,
                                  double& thetaOffset) {
  // One snapshot per image: phi and theta of the same model state.
  view = vCameraAngleView();
  _pCameraModel->vGetAngleOffset(phi, theta, phiOffset, thetaOffset);
}

}  // namespace Gyra
