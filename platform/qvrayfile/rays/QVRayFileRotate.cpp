// Rotated copies of a container: every ray direction d becomes R·d. The image records
// keep their pixel lists; only their angles change, patched into the copied bytes.
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "ContainerTravel.h"
#include "QVRayFileExtension.h"
#include "ReadFile.h"
#include "TImageRayFileRead.h"
#include "TLanguage.h"
#include "LvkTurn.h"
#include "qvexception.h"

namespace qvrayfile {

namespace {

constexpr const char* kQVRayFileRotateSource = "qvrayfile";
constexpr uint32_t kOldRecordMarker = 0x53EC8AAC;

// Angles of one record as stored (theta may lie outside 0..180: a turned position).
struct TRecordAngles {
  float theta, phi, thetaMin, thetaMax;
  bool hasRange;
};

// Y by 180 degrees maps the position (phi, theta) to (180 - phi, 180 - theta) and turns
// the camera over; the ray model's turned-position rule (theta outside 0..180 means phi
// + 180 and the mirrored theta, with the pixel angles taken as they are) does both. Each
// theta lands where the turned travel says (`turned`), as the header's travel is turned.
void rotateY180(TRecordAngles& a, const Gyra::TThetaRange& turned) {
  const auto turn = [&](float theta) { return static_cast<float>(Gyra::dTurnThetaOverY(theta, turned)); };
  a.theta = turn(a.theta);
  a.phi = static_cast<float>(Gyra::dWrapPhi(-double(a.phi)));
  if (a.hasRange) {
    a.thetaMin = turn(a.thetaMin);
    a.thetaMax = turn(a.thetaMax);
    if (a.thetaMin > a.thetaMax) std::swap(a.thetaMin, a.thetaMax);
  }
}

void put(std::vector<uint8_t>& b, float v) {
  uint32_t u;
  std::memcpy(&u, &v, 4);
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(u >> (8 * i)));
}

// Read from the file the handle holds (the one the copy is made of), never through its name.
std::vector<TQVRContainer::TBytePatch> recordPatches(const qv::TFileInUse& held, bool aboutY, double dPhi,
                                                     const Gyra::TThetaRange& turned) {
  const std::string& path = held.sPath();
  Gyra::TImageRayFileRead reader;
  reader.vSetRole(qv::kOpenContainerDe, qv::kOpenContainerEn);  // a part of the handle's open container
  reader.vOpenHeld(held, false, true);
  const int fd = held.iOpenForReading();
  std::unique_ptr<FILE, int (*)(FILE*)> f(fdopen(fd, "rb"), std::fclose);
  if (!f) {
    ::close(fd);
    throw qv::error(0x3300000, kQVRayFileRotateSource, __LINE__,
                    QV_LANG("Datei '%s' kann nicht gelesen werden", "Cannot read file '%s'"), path.c_str());
  }
  std::vector<TQVRContainer::TBytePatch> patches;
  for (const auto& e : reader.rGetIndex()) {
    uint8_t head[8];
    if (std::fseek(f.get(), static_cast<long>(e.ulFilePosition), SEEK_SET) != 0 || std::fread(head, 1, 8, f.get()) != 8)
      throw qv::error(0x3300000, kQVRayFileRotateSource, __LINE__,
                      QV_LANG("Der Bilddatensatz bei %u in '%s' kann nicht gelesen werden",
                              "Image record at %u of '%s' cannot be read"),
                      e.ulFilePosition, path.c_str());
    uint32_t marker, version;
    std::memcpy(&marker, head, 4);
    std::memcpy(&version, head + 4, 4);
    const bool old = marker == kOldRecordMarker;
    if (old) version = 1;
    TRecordAngles a{float(e.dTheta), float(e.dPhi), float(e.dThetaMin), float(e.dThetaMax), version >= 2};
    if (aboutY) rotateY180(a, turned);
    else a.phi = static_cast<float>(Gyra::dWrapPhi(a.phi + dPhi));
    TQVRContainer::TBytePatch p;
    p.offset = e.ulFilePosition + (old ? 4 : 8);
    put(p.bytes, a.theta);
    put(p.bytes, a.phi);
    patches.push_back(std::move(p));
    if (a.hasRange) {
      TQVRContainer::TBytePatch r;
      r.offset = e.ulFilePosition + (old ? 4 : 8) + 16;
      put(r.bytes, a.thetaMin);
      put(r.bytes, a.thetaMax);
      patches.push_back(std::move(r));
    }
  }
  return patches;
}

uint32_t saveRotated(QVRHANDLE h, const char* path, bool aboutY, int32_t steps) {
  return ulWithContainer(h, [&](TContainerAccess& a) {
    if (a.path.empty())
      throw qv::error(0x5000000, kQVRayFileRotateSource, __LINE__,
                      QV_LANG("Es ist keine Container-Datei geöffnet", "No container file open"));
    const std::string target = path && *path ? std::string(path) : a.path;
    const double dPhi = aboutY ? 0.0 : steps * a.header.dReadFloat("Lvk", "Dc", 1.0);
    QVMemIniFile header = a.header;
    const Gyra::TThetaRange turned = Gyra::turnedRecordThetas(header);
    Gyra::vTurnHeaderLids(header, aboutY, dPhi);
    Gyra::vTurnHeaderTravel(header, aboutY, dPhi, target);
    a.saveCopy(target, header, recordPatches(a.inUse, aboutY, dPhi, turned));
  });
}

uint32_t ulSaveFileRotatedZ(QVRHANDLE h, const char* path, uint32_t, int32_t steps) {
  return saveRotated(h, path, false, steps);
}
uint32_t ulSaveFileRotatedY180(QVRHANDLE h, const char* path, uint32_t) { return saveRotated(h, path, true, 0); }

}  // namespace

void vInstallRotateEntries(QVRAYFILE_FUNC& t) {
  t.ulSaveFileRotatedZ = ulSaveFileRotatedZ;
  t.ulSaveFileRotatedY180 = ulSaveFileRotatedY180;
}

}  // namespace qvrayfile
