#include "TMergeQVRFiles.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <memory>
#include <system_error>

#include "ContainerTravel.h"
#include "FileName.h"
#include "IniCount.h"
#include "TFormatNumber.h"
#include "TGyraFileHeader.h"
#include "TImageRayData.h"
#include "TImageRayFileWrite2.h"
#include "TQVRContainer.h"
#include "qvexception.h"

namespace {

constexpr double kPi = 3.141592653589793;

// End mark of one theta end: 0 outside the travel, 2 on a theta border, 3 inside. An end
// beyond the pole lies where the container's angle rules put it; the pole itself keeps its phi.
int iEndMark(const TMergeQVRFiles::TTravel& t, double theta, double phi) {
  const Gyra::TSpherePlace p = Gyra::placeOnSphere(theta, phi);
  theta = p.dPolar;
  phi = Gyra::dPhiInTravel(p.dAzimuth, t.dPhiMin, t.dPhiMax);
  if (phi < t.dPhiMin || phi > t.dPhiMax || theta < t.dThetaMin || theta > t.dThetaMax) return 0;
  return (theta == t.dThetaMin || theta == t.dThetaMax) ? 2 : 3;
}

}  // namespace

TMergeQVRFiles::TMergeQVRFiles() = default;
TMergeQVRFiles::~TMergeQVRFiles() = default;

bool TMergeQVRFiles::bIsContainer(const char* path) {
  std::string ext = qv::splitFileName(path ? path : "", qv::kSplitExt);
  for (char& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
  return ext == ".qvr";
}

bool TMergeQVRFiles::bIsSupplement(const Gyra::TGyraFileHeader& header) {
  return header.sReadString("Dateien", "ErgaenzungZurDatei", "NotFound") != "NotFound";
}

int32_t TMergeQVRFiles::iCheckFile(const char* path) {
  try {
    if (!bIsContainer(path)) return 1;
    MainFile.vOpen(path, false, false);
    MainFile.vClose();
    if (bIsSupplement(MainFile.rGetHeader())) return 2;
    SupplementInUse.vRelease();
    MainInUse = qv::TFileInUse(path, "die Hauptdatei der Zusammenfassung", "the main file of the merge");
    return 0;
  }
  QV_CATCH_TRACE("TMergeQVRFiles::iCheckFile")
}

int32_t TMergeQVRFiles::vSetFiles(const char* path) {
  try {
    if (!bIsContainer(path)) return 1;
    SupplementFile.vOpen(path, false, true);
    SupplementFile.vClose();
    const Gyra::TGyraFileHeader& m = MainFile.rGetHeader();
    const Gyra::TGyraFileHeader& s = SupplementFile.rGetHeader();
    if (!bIsSupplement(s)) return 2;
    const std::string lens = m.sReadString("ObjektivWechsel", "Current", "123");
    if (lens != s.sReadString("ObjektivWechsel", "Current", "456")) return 3;
    const std::string section = "ObjektivWechsel/" + lens;
    for (const char* key : {"OffsetTheta", "OffsetPhi"})
      if (m.sReadString(section, key, "123") != s.sReadString(section, key, "456")) return 4;
    // Images that lie elsewhere, or in another frame, cannot stand in for the main file's: a
    // rotated copy and its unrotated supplement are no pair, whatever their names say.
    if (!Gyra::bSameOrientation(Gyra::orientationOf(m), Gyra::orientationOf(s))) return 6;
    // Turned alike they are, but the merge finds the main images the supplement covers by the
    // angles as measured: turned, it drops none and the pole is covered twice (both turned in
    // place keep the names that pair them). Merged first, the result turns as a whole.
    if (!Gyra::bSameOrientation(Gyra::orientationOf(m), Gyra::TOrientation{})) return 8;
    const Gyra::TScanTravel mainTravel = Gyra::travelOf(m), suppTravel = Gyra::travelOf(s);
    if (mainTravel.bKnown && suppTravel.bKnown && !Gyra::bTravelWithin(suppTravel, mainTravel)) return 7;
    if (m.sReadString("Dateien", "Strahlen", "123") != s.sReadString("Dateien", "ErgaenzungZurDatei", "456"))
      return 5;
    SupplementInUse = qv::TFileInUse(path, "die Ergänzungsdatei der Zusammenfassung", "the supplemental file of the merge");
    return 0;
  }
  QV_CATCH_TRACE("TMergeQVRFiles::vSetFiles")
}

int32_t TMergeQVRFiles::bSetDestFile(const char* path) {
  try {
    const std::string p = path ? path : "";
    if (p == MainFile.pcGetFilename()) return 1;
    if (p == SupplementFile.pcGetFilename()) return 2;
    qv::vCheckWriteTarget(p);
    std::error_code ec;
    // An existing file is replaced only by the finished merge, so that a stopped or
    // failed merge loses nothing. A folder of that name is not the merge's to remove,
    // empty or not.
    if (std::filesystem::is_directory(std::filesystem::symlink_status(p, ec))) return 3;
    const std::string dir = qv::splitFileName(p, qv::kSplitDrive | qv::kSplitDir);
    if (::access(dir.empty() ? "." : dir.c_str(), W_OK) != 0) return 4;
    sDestFile = p;
    return 0;
  }
  QV_CATCH_TRACE("TMergeQVRFiles::bSetDestFile")
}

TMergeQVRFiles::EImageAction TMergeQVRFiles::eClassify(const TTravel& travel, double thetaMin, double thetaMax,
                                                       double phi) {
  const int sum = iEndMark(travel, thetaMin, phi) + iEndMark(travel, thetaMax, phi);
  if (sum >= 4) return EImageAction::Drop;
  if (sum == 3) return EImageAction::Trim;
  return EImageAction::Keep;
}

void TMergeQVRFiles::vTrim(const TTravel& travel, Gyra::TImageRayData& image) {
  const double m = travel.dThetaMin, M = travel.dThetaMax;
  const double t1 = image.dGetThetaMin(), t2 = image.dGetThetaMax();
  const double lo = std::min(t1, t2), hi = std::max(t1, t2);
  double first, second;
  if (lo <= 180 && hi <= 180) {
    if (m <= lo && lo <= M) {
      first = M;
      second = hi;
    } else {
      first = lo;
      second = m;
    }
  } else if (lo >= 180 && hi >= 180) {
    double loF = 360 - lo, hiF = 360 - hi;
    if (m <= loF && loF <= M)
      loF = m;
    else
      hiF = M;
    first = 360 - loF;
    second = 360 - hiF;
  } else {
    first = M;
    second = hi;
  }
  const double a = std::min(first, second) * kPi / 180, b = std::max(first, second) * kPi / 180;
  const double k = image.dGetDeltaPhi() * 2 * kPi / 180;
  const double v = std::sin(a) * std::sin(b) >= 0 ? std::fabs(std::cos(a) - std::cos(b))
                                                   : 2 - std::fabs(std::cos(a)) - std::fabs(std::cos(b));
  const double area = std::fabs(k * v);
  const double oldArea = image.dGetArea();
  // An image without an area has no share to scale by: its fluxes stay.
  const double ratio = oldArea > 0 ? area / oldArea : 1.0;
  image.vSetThetaPhi(float((first + second) / 2), float(image.dGetPhi()), float(first), float(second),
                     float(image.dGetDeltaPhi()), float(area));
  image.vSetLightFluxPerRay(float(image.dGetLightFluxPerRay() * ratio));
  image.vSetLightFluxPerImage(float(image.dGetLightFluxPerImage() * ratio));
}

int32_t TMergeQVRFiles::iMerge(const TProgressCallback& progress) {
  try {
    const TFormatNumber fmt(4, false);
    Gyra::TGyraFileHeader& mh = MainFile.rGetHeader();
    const double mainTransmission = mh.dReadFloat("Kamera", "Transmission", 0);
    const Gyra::TGyraFileHeader& sh = SupplementFile.rGetHeader();
    const char* const travelKeys[] = {"PhiMin", "PhiMax", "DeltaPhi", "ThetaMin", "ThetaMax", "DeltaTheta"};
    double travelValues[6];
    for (int i = 0; i < 6; ++i) travelValues[i] = sh.dReadFloat("Fahrweg", travelKeys[i], 0);
    const double integration = sh.dReadFloat("Kamera", "Integrationszeit", 0);
    const double suppTransmission = sh.dReadFloat("Kamera", "Transmission", 0);
    const double date = sh.dReadFloat("Allgemein", "Datum", 0);
    const double time = sh.dReadFloat("Allgemein", "Uhrzeit", 0);
    TTravel travel;
    travel.dPhiMin = travelValues[0];
    travel.dPhiMax = travelValues[1];
    travel.dThetaMin = travelValues[3];
    travel.dThetaMax = travelValues[4];

    const std::string mainName = MainFile.pcGetFilename(), suppName = SupplementFile.pcGetFilename();
    struct TCloseReaders {
      Gyra::TImageRayFileRead &a, &b;
      ~TCloseReaders() {
        try {
          if (a.bIsOpen()) a.vClose();
          if (b.bIsOpen()) b.vClose();
        } catch (...) {
          qv::deleteError();  // closing a reader has nothing to lose
        }
      }
    } closeReaders{MainFile, SupplementFile};
    if (MainFile.bIsOpen()) MainFile.vClose();
    if (SupplementFile.bIsOpen()) SupplementFile.vClose();
    MainFile.vOpen(mainName.c_str(), false, false);
    SupplementFile.vOpen(suppName.c_str(), false, true);
    // The main file's folders and data items go into the merged container with its header.
    const qvrayfile::TElementData items = qvrayfile::elementDataOf(mainName);
    const int32_t mainImages = MainFile.iGetNumberImages(), suppImages = SupplementFile.iGetNumberImages();
    const double total = double(mainImages) + double(suppImages);

    // The writer builds the container beside the destination and puts it in place
    // only when closed: a stopped or failed merge leaves no destination behind.
    auto writer = std::make_unique<Gyra::TImageRayFileWrite2>();
    writer->vCreate(sDestFile.c_str());
    auto stop = [&](int32_t done) { return progress && done % 10 == 0 && progress(done * 100.0 / total) == 1; };

    for (int32_t i = 0; i < mainImages; ++i) {
      if (stop(i)) return 0;
      Gyra::TImageRayData* image = MainFile.pReadImage(i);
      const EImageAction action =
          eClassify(travel, image->dGetThetaMin(), image->dGetThetaMax(), image->dGetPhi());
      if (action == EImageAction::Drop) continue;
      if (action == EImageAction::Trim) vTrim(travel, *image);
      const double t = image->dGetTransmission();
      if (t < 0 || std::isnan(t)) image->vSetTransmission(float(mainTransmission));
      writer->vAppendImage(*image);
    }
    for (int32_t j = 0; j < suppImages; ++j) {
      if (progress && j % 10 == 0 && progress((j + mainImages) * 100.0 / total) == 1) return 0;
      Gyra::TImageRayData* image = SupplementFile.pReadImage(j);
      image->vSetLightFluxPerRay(float(image->dGetLightFluxPerRay()));
      image->vSetLightFluxPerImage(float(image->dGetLightFluxPerImage()));
      image->vSetTransmission(float(suppTransmission));
      writer->vAppendImage(*image);
    }

    const int32_t n = std::max(0, qv::lCheckCount(mh, "Insertion", "Size", mh.iReadInteger("Insertion", "Size", 0),
                                                  Gyra::TGyraFileHeader::kMaxInsertions, qv::llSectionCount(mh))) + 1;
    mh.vWriteInteger("Insertion", "Size", n);
    const std::string section = qv::format("%s/%d", "Insertion", n);
    mh.vWriteString(section, "Strahlen", suppName);
    for (int i = 0; i < 6; ++i) mh.vWriteString(section, travelKeys[i], fmt.format(travelValues[i]));
    mh.vWriteString(section, "Integrationszeit", fmt.format(integration));
    mh.vWriteString(section, "Transmission", fmt.format(suppTransmission));
    mh.vWriteFloat(section, "Datum", date);
    mh.vWriteFloat(section, "Uhrzeit", time);

    // The main header with its calibration pictures, and the section that finds the items
    // where this file holds them (the main file's points into its own records): the merged
    // container opens again.
    Gyra::TGyraFileHeader merged = mh;
    const uint32_t at = items.items > 0 ? writer->ulAppendBlock(items.bytes) : 0;
    qvrayfile::vWriteElementKeys(merged, at, items.bytes.size(), items.items);
    writer->vClose(merged);
    if (progress) progress(100);
    return 0;
  }
  QV_CATCH_TRACE("TMergeQVRFiles::iMerge")
}
