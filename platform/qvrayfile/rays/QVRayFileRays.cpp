// Image records, rays and scan geometry of the container-file library.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

#include "AtomicFile.h"
#include "ContainerAngles.h"
#include "QVRayFileRays.h"
#include "RayState.h"
#include "TBasisGenerator.h"
#include "TDistPictManager.h"
#include "TGyra530Config.h"
#include "TGyraFileHeader.h"
#include "TImageRayData.h"
#include "TLanguage.h"
#include "qvexception.h"

namespace qvrayfile {

namespace {

// Answers queries about one open container per handle (image records, rays, lens offsets,
// calibration pictures) and applies changes to its lens settings and pictures. The entry functions
// run their bodies through ulWithContainer, and those that need records or the camera model get
// the handle's TRayState from rRayState, which is replaced when the handle's path changes. That
// state keeps the reader, a camera model built on demand and one ray collector per noise mode.
// pModel caches the model, so a change to the header or the pictures has to drop it before the
// next build can see the change. vInstallRayEntries finally puts the entries into the library's
// function table.
constexpr uint32_t kBadParam = 0x5100000;
constexpr const char* kSource = "qvrayfile";

std::vector<uint8_t> blockOf(const Rastr::TFloatPicture& p);

// The text is passed as an argument of "%s", so a percent sign in it can't be taken for a format
// instruction.
[[noreturn]] void bad(int line, const char* text) { throw qv::error(kBadParam, kSource, line, "%s", text); }

// Valid numbers run from 0 to count - 1, so an empty container refuses every number. The result is
// signed because the reader's getters take it that way.
int32_t checkedImage(TRayState& s, uint32_t image) {
  if (image >= uint32_t(s.reader.iGetNumberImages()))
    throw qv::error(kBadParam, kSource, __LINE__, QV_LANG("Kein Bilddatensatz %u", "No image record %u"), image);
  return int32_t(image);
}

// The current lens names a subsection: "A" as Current gives "ObjektivWechsel/A". An empty name is
// refused, since offsets and radius would otherwise be read from or written to a section that
// belongs to no lens.
std::string lensSection(QVMemIniFile& header) {
  const std::string current = header.sReadString("ObjektivWechsel", "Current", "");
  if (current.empty())
    bad(__LINE__, QV_LANG("Der Kopfblock nennt kein aktuelles Objektiv", "The header names no current lens"));
  return "ObjektivWechsel/" + current;
}

// Reads the header text alone, without building the camera model. An offset that is absent comes
// back as 0, and a null pointer skips that value.
uint32_t ulGetLensOffset(QVRHANDLE h, float* theta, float* phi) {
  return ulWithContainer(h, [&](TContainerAccess& a) {
    // Called for its effects: it refuses a handle without an open file and takes over pictures
    // from a folder chosen earlier.
    rRayState(a, h);
    const std::string s = lensSection(a.header);
    if (theta) *theta = float(a.header.dReadFloat(s, "OffsetTheta", 0));
    if (phi) *phi = float(a.header.dReadFloat(s, "OffsetPhi", 0));
  });
}

uint32_t ulSetLensOffset(QVRHANDLE h, float theta, float phi) {
  return ulWithContainer(h, [&](TContainerAccess& a) {
    TRayState& st = rRayState(a, h);
    const std::string s = lensSection(a.header);
    st.pModel(a.header);  // the model as it is: what fails here is not the new offsets' fault
    // The whole header is copied, so a rollback also removes offset entries that did not exist
    // before.
    const QVMemIniFile before = a.header;
    a.header.vWriteFloat(s, "OffsetTheta", theta);
    a.header.vWriteFloat(s, "OffsetPhi", phi);
    // Header and model change together: a model that cannot take the new offsets leaves both.
    try {
      // Without this drop pModel would hand back the cached model and the new offsets would never
      // be tried. A successful rebuild also clears both ray collectors, so the next ulGetRays
      // works with the new offsets.
      st.vDropModel();
      st.pModel(a.header);
    } catch (const qv::Error&) {
      a.header = before;
      st.vDropModel();
      qv::deleteError();
      // The model's search names its internals: the user reads what the offsets ask for.
      throw qv::error(kBadParam, kSource, __LINE__,
                      QV_LANG("Die Kamera sieht die Richtung der Offsetwinkel (Phi %g°, Theta %g°) nicht",
                              "The camera does not see the direction of the offset angles (phi %g°, theta %g°)"),
                      double(phi), double(theta));
    } catch (...) {
      // Other failures get the same rollback but keep their own error, because they say nothing
      // about the chosen direction.
      a.header = before;
      st.vDropModel();
      throw;
    }
    // Reached only once the new model stands, so a refused offset does not mark the container as
    // changed.
    a.setChanged();
  });
}

// The zero point is the pixel at which the camera model sees the lens's offset direction. It
// therefore moves with ulSetLensOffset, and absent offsets mean the direction phi 0, theta 0.
// vAngle2Pixel takes phi before theta.
uint32_t ulGetZeroPoint(QVRHANDLE h, float* x, float* y) {
  return ulWithContainer(h, [&](TContainerAccess& a) {
    TRayState& st = rRayState(a, h);
    const std::string s = lensSection(a.header);
    double px = 0, py = 0;
    st.pModel(a.header)->vAngle2Pixel(a.header.dReadFloat(s, "OffsetPhi", 0), a.header.dReadFloat(s, "OffsetTheta", 0),
                                      px, py);
    if (x) *x = float(px);
    if (y) *y = float(py);
  });
}

// The bounds are inclusive: ulGetRayPixels accepts pixels on the right column and the bottom line.
uint32_t ulGetImageArea(QVRHANDLE h, int32_t* left, int32_t* top, int32_t* right, int32_t* bottom) {
  return ulWithContainer(h, [&](TContainerAccess& a) {
    const CRectangle& r = rRayState(a, h).reader.rGetDataSize();
    if (left) *left = r.left;
    if (top) *top = r.top;
    if (right) *right = r.right;
    if (bottom) *bottom = r.bottom;
  });
}

uint32_t ulGetImageDetails(QVRHANDLE h, uint32_t image, float* thetaMin, float* thetaMax, float* halfDeltaPhi,
                           float* area, float* integrationTime, int32_t* maxGrey, float* transmission,
                           float* fluxPerRay, float* fluxPerImage) {
  return ulWithContainer(h, [&](TContainerAccess& a) {
    TRayState& st = rRayState(a, h);
    const int32_t i = checkedImage(st, image);
    auto& r = st.reader;
    // Fields a record's version lacks come as -1 (the reader keeps -1 or 0xFFFF for them).
    if (thetaMin) *thetaMin = float(r.dGetThetaMin(i));
    if (thetaMax) *thetaMax = float(r.dGetThetaMax(i));
    // The record holds the half width already (the image spans phi ± DeltaPhi).
    if (halfDeltaPhi) *halfDeltaPhi = float(r.dGetDeltaPhi(i));
    if (area) *area = float(r.dGetArea(i));
    if (integrationTime) *integrationTime = float(r.dGetIntegrationTime(i));
    // The grey value is an unsigned 16-bit number and can't hold -1, so its "absent" mark 0xFFFF
    // is translated here; a plain cast would report 65535.
    if (maxGrey) *maxGrey = r.usGetMaxGreyValue(i) == 0xFFFF ? -1 : int32_t(r.usGetMaxGreyValue(i));
    if (transmission) *transmission = float(r.dGetTransmission(i));
    if (fluxPerRay) *fluxPerRay = float(r.dGetLightFluxPerRay(i));
    if (fluxPerImage) *fluxPerImage = float(r.dGetLightFluxPerImage(i));
  });
}

// These are the values of the whole scan, read without an image number. The range and half width
// of a single record come from ulGetImageDetails.
uint32_t ulGetScanGrid(QVRHANDLE h, float* thetaFrom, float* thetaTo, float* thetaStep, float* phiFrom,
                       float* phiTo, float* phiStep) {
  return ulWithContainer(h, [&](TContainerAccess& a) {
    auto& r = rRayState(a, h).reader;
    if (thetaFrom) *thetaFrom = float(r.dGetThetaMin());
    if (thetaTo) *thetaTo = float(r.dGetThetaMax());
    if (thetaStep) *thetaStep = float(r.dGetDeltaTheta());
    if (phiFrom) *phiFrom = float(r.dGetPhiMin());
    if (phiTo) *phiTo = float(r.dGetPhiMax());
    if (phiStep) *phiStep = float(r.dGetDeltaPhi());
  });
}

uint32_t ulGetFluxes(QVRHANDLE h, float* photometer, float* camera, float* normalised) {
  return ulWithContainer(h, [&](TContainerAccess& a) {
    auto& r = rRayState(a, h).reader;
    // A header without a photometer flux reads as 0, which the choice below treats as "none".
    const double pe = a.header.dReadFloat("Lvk", "Lichtstrom", 0);
    const double cam = r.dGetLuminousFlux();
    if (photometer) *photometer = float(pe);
    if (camera) *camera = float(cam);
    // The record sum scaled to the photometer's flux (the sum itself without one).
    if (normalised) *normalised = float(pe > 0 ? pe : cam);
  });
}

uint32_t ulGetNumberImages(QVRHANDLE h, uint32_t* count) {
  return ulWithContainer(h, [&](TContainerAccess& a) {
    if (count) *count = uint32_t(rRayState(a, h).reader.iGetNumberImages());
  });
}

// The position fields of image i into element k of each non-null array.
void vImageFields(Gyra::TImageRayFileRead& r, int32_t i, size_t k, float* phi, float* theta, float* thetaMin,
                  float* thetaMax, float* deltaPhi, uint32_t* rays) {
  // Source index i and target index k are separate, so one function serves both a single record (k
  // = 0) and whole tables (k = i).
  if (phi) phi[k] = float(r.dGetPhi(i));
  if (theta) theta[k] = float(r.dGetTheta(i));
  if (thetaMin) thetaMin[k] = float(r.dGetThetaMin(i));
  if (thetaMax) thetaMax[k] = float(r.dGetThetaMax(i));
  if (deltaPhi) deltaPhi[k] = float(r.dGetDeltaPhi(i));
  if (rays) rays[k] = r.ulGetRayCount(i);
}

uint32_t ulGetImagePosition(QVRHANDLE h, uint32_t image, float* phi, float* theta, float* thetaMin, float* thetaMax,
                            float* deltaPhi, uint32_t* rays) {
  return ulWithContainer(h, [&](TContainerAccess& a) {
    TRayState& st = rRayState(a, h);
    vImageFields(st.reader, checkedImage(st, image), 0, phi, theta, thetaMin, thetaMax, deltaPhi, rays);
  });
}

// No array length is passed: each non-null array must have room for as many elements as
// ulGetNumberImages reports.
uint32_t ulGetImageTables(QVRHANDLE h, float* phi, float* theta, float* thetaMin, float* thetaMax, float* deltaPhi,
                          uint32_t* rays) {
  return ulWithContainer(h, [&](TContainerAccess& a) {
    auto& r = rRayState(a, h).reader;
    for (int32_t i = 0; i < r.iGetNumberImages(); ++i)
      vImageFields(r, i, size_t(i), phi, theta, thetaMin, thetaMax, deltaPhi, rays);
  });
}

uint32_t ulFindImage(QVRHANDLE h, float theta, float phi, uint32_t* image) {
  return ulWithContainer(h, [&](TContainerAccess& a) {
    auto& r = rRayState(a, h).reader;
    // Half a step of the scan (and a little for rounding) around the nearest record. Phi goes
    // round: phi 360 is phi 0, phi -15 is phi 345, whichever of the two the scan recorded.
    const double tol = 1e-4;
    int32_t found = -1;
    // iFindImage yields the nearest record however far away it is, so the distance is checked
    // afterwards. With a scan step of 5 degrees a request 2.5 degrees off is accepted and one 2.6
    // degrees off is refused. Theta is compared directly, phi around the circle.
    if (r.iFindImage(theta, phi, found) &&
        (std::fabs(r.dGetTheta(found) - theta) > r.dGetDeltaTheta() / 2 + tol ||
         Gyra::dPhiApart(r.dGetPhi(found), phi) > r.dGetDeltaPhi() / 2 + tol))
      found = -1;
    // One test covers both cases, no record at all and a nearest record that was too far away, so
    // the caller gets the same error for either.
    if (found < 0)
      throw qv::error(kBadParam, kSource, __LINE__,
                      QV_LANG("Kein Bild bei Theta %g, Phi %g", "No image at theta %g, phi %g"), double(theta),
                      double(phi));
    if (image) *image = uint32_t(found);
  });
}

uint32_t ulGetCameraRadius(QVRHANDLE h, float* radius) {
  return ulWithContainer(h, [&](TContainerAccess& a) {
    if (radius) *radius = float(a.header.dReadFloat(lensSection(a.header), "KameraRadius", 0));
  });
}

// The condition is written as a negation so that NaN fails it too; infinity is caught by the
// second test. Nothing has been changed when a radius is refused.
uint32_t ulSetCameraRadius(QVRHANDLE h, float radius) {
  return ulWithContainer(h, [&](TContainerAccess& a) {
    if (!(radius > 0) || !std::isfinite(radius))
      bad(__LINE__, QV_LANG("Ungültiger Kameraradius", "Invalid camera radius"));
    TRayState& st = rRayState(a, h);
    a.header.vWriteFloat(lensSection(a.header), "KameraRadius", radius);
    // Dropping the model would not be enough here: collectors are cleared only when pModel builds
    // again, and ulGetRays does not ask for the model while it has a collector.
    st.collectors[0].reset();  // the generators read the radius from the header
    st.collectors[1].reset();
    // Unlike ulSetLensOffset, no trial model is built, so an error caused by the new radius shows
    // up at the next call that needs the model.
    st.vDropModel();
    a.setChanged();
  });
}

uint32_t ulGetNumberRays(QVRHANDLE h, uint64_t* rays) {
  return ulWithContainer(h, [&](TContainerAccess& a) {
    if (rays) *rays = uint64_t(rRayState(a, h).reader.llGetNumberRays());
  });
}

// Turns the record's ray list into pixels with their ray counts. Null arrays are skipped, so a
// call with a large max and only count given just counts the entries.
uint32_t ulGetRayPixels(QVRHANDLE h, uint32_t image, uint32_t max, uint32_t* count, int32_t* column, int32_t* line,
                        int32_t* value) {
  return ulWithContainer(h, [&](TContainerAccess& a) {
    TRayState& st = rRayState(a, h);
    const int32_t i = checkedImage(st, image);
    Gyra::TImageRayData* data = st.reader.pReadImage(i);
    Gyra::TImageRayList& list = data->rGetRayList();
    const uint32_t n = list.ulGetCount();
    // The extra element keeps both buffers non-empty for a record without rays.
    std::vector<int32_t> lines(n + 1), columns(n + 1);
    int32_t placed = 0;
    const CRectangle& area = st.reader.rGetDataSize();
    Gyra::TBasisGenerator::bDecode2ImageIndizes(area, list.piGetEntries(), int32_t(n), lines.data(), columns.data(),
                                                placed);
    // One entry per pixel; rays on the same pixel follow each other in the list.
    uint32_t k = 0;
    int32_t lastLine = 0, lastColumn = 0;
    for (int32_t j = 0; j < placed; ++j) {
      const int32_t l = lines[size_t(j)], c = columns[size_t(j)];
      // Positions outside the image area are passed over and neither start an entry nor end the
      // current run.
      if (l < area.top || l > area.bottom || c < area.left || c > area.right) continue;
      // Only neighbours in the list are merged: (3,7), (3,7), (4,1) gives two entries with the
      // values 2 and 1. The test k > 0 keeps a first ray at pixel (0,0) from matching the initial
      // zeros.
      if (k > 0 && l == lastLine && c == lastColumn) {
        if (value) ++value[k - 1];
        continue;
      }
      // This check comes after the merge, so further rays on the last accepted pixel still count
      // when the arrays are full. With max 1 the list (3,7), (3,7), (4,1) gives one entry of value
      // 2.
      if (k >= max) break;
      if (column) column[k] = c;
      if (line) line[k] = l;
      if (value) value[k] = 1;
      lastLine = l;
      lastColumn = c;
      ++k;
    }
    if (count) *count = k;
  });
}

// Frame 1 delivers rays as the generator emits them, frame 2 passes them through its
// Transformation first. With angles = 1 only phi, theta and value are filled, otherwise positions,
// directions and value. Rays beyond max are dropped by the collector.
uint32_t ulGetRays(QVRHANDLE h, uint32_t image, uint32_t frame, uint32_t noise, uint32_t angles, uint32_t max,
                   uint32_t* count, float* x, float* y, float* z, float* dx, float* dy, float* dz, float* phi,
                   float* theta, float* value, uint32_t) {
  return ulWithContainer(h, [&](TContainerAccess& a) {
    if (frame != 1 && frame != 2) bad(__LINE__, QV_LANG("Ungültiges Strahlen-Bezugssystem", "Invalid ray frame"));
    if (noise > 1 || angles > 1) bad(__LINE__, QV_LANG("Ungültige Strahlenart", "Invalid ray mode"));
    TRayState& st = rRayState(a, h);
    const int32_t i = checkedImage(st, image);
    // The noise switches are part of a generator's setup, so each noise mode has its own
    // collector, kept for later images of this file.
    auto& gen = st.collectors[noise];
    if (!gen) {
      // The collector is built in a local pointer. pModel may clear both slots while it builds,
      // and an exception during setup leaves the slot empty, so the next call starts afresh.
      auto g = std::make_unique<TRayCollector>();
      g->vSetCameraModel(st.pModel(a.header));
      g->vReadConfig(&a.header);
      if (noise == 0) {  // pixel centres at the record's own position
        g->bNoPixelNoise = true;
        g->bNoPhiPositionNoise = true;
        g->bNoThetaPositionNoise = true;
      }
      g->vStartConversion(st.reader.rGetDataSize());
      gen = std::move(g);
    }
    // The values must follow the order of TOut's fields. The object lives on this stack frame, so
    // the collector may use it only during the vAppendRays call below.
    TRayCollector::TOut out{max, 0, frame == 2, angles == 1, x, y, z, dx, dy, dz, phi, theta, value};
    gen->out = &out;
    gen->vAppendRays(*st.reader.pReadImage(i));
    gen->out = nullptr;
    if (count) *count = out.count;
  });
}

// Folders whose calibration pictures a handle embeds (also for its next file).
std::mutex gFolderMutex;
// Shared by all handles and guarded by gFolderMutex. It lies outside TRayState because it must
// outlast a file and exist before one is open.
std::map<QVRHANDLE, std::string> gFolders;

// Returns a copy, so the lock is released before a caller begins to read picture files. Empty
// means no folder was chosen for this handle.
std::string embedFolder(QVRHANDLE h) {
  std::lock_guard<std::mutex> lock(gFolderMutex);
  auto it = gFolders.find(h);
  return it == gFolders.end() ? std::string() : it->second;
}

// New calibration pictures of the handle: blocks of the container (taken first, so a
// failure leaves the handle as it was), then the handle's model made anew from them.
void vUsePictures(TContainerAccess& a, TRayState& st, std::shared_ptr<Rastr::TFloatPicture> phi,
                  std::shared_ptr<Rastr::TFloatPicture> theta) {
  a.setCalibrationBlock("PhiImage", blockOf(*phi));
  a.setCalibrationBlock("ThetaImage", blockOf(*theta));
  // From here on these pictures take precedence over the reader's, which still holds what the file
  // contained when it was opened. Later rotations and scalings therefore build on earlier ones.
  // The moves come after blockOf, which still needs both pictures.
  st.phiEdit = std::move(phi);
  st.thetaEdit = std::move(theta);
  st.vDropModel();
  a.setChanged();
}

// Loads the current lens's phi and theta pictures ("Phi", "Theta" of the lens section;
// "phi.pf", "theta.pf" without) from folder into the handle's container.
void vEmbedFrom(TContainerAccess& a, TRayState& st, const std::string& folder) {
  const std::string s = lensSection(a.header);
  auto phi = std::make_shared<Rastr::TFloatPicture>();
  auto theta = std::make_shared<Rastr::TFloatPicture>();
  // With folder "/cal" and no "Phi" entry in the lens section this reads "/cal/phi.pf". Both files
  // are read into local pictures, so a failed read leaves the handle's pictures alone.
  phi->readFile((folder + "/" + a.header.sReadString(s, "Phi", "phi.pf")).c_str(), true);
  theta->readFile((folder + "/" + a.header.sReadString(s, "Theta", "theta.pf")).c_str(), true);
  // Equal extents are required because later code, such as vTransformPictures, walks both pictures
  // with the bounds of the phi picture.
  if (phi->getExtension() != theta->getExtension())
    throw qv::error(
        kBadParam, kSource, __LINE__,
        QV_LANG("Phi- und Theta-Bild in '%s' sind verschieden groß", "Phi and theta pictures in '%s' differ in size"),
        folder.c_str());
  vUsePictures(a, st, phi, theta);
}

uint32_t ulEmbedCalibData(QVRHANDLE h, const char* folder) {
  return ulWithContainer(h, [&](TContainerAccess& a) {
    if (!folder || !*folder) bad(__LINE__, QV_LANG("Kein Ordner", "No folder"));
    if (!a.path.empty()) {
      // The form without the handle is used on purpose: the other one would first load a
      // previously chosen folder, only for its pictures to be replaced at once.
      TRayState& st = rRayState(a);
      vEmbedFrom(a, st, folder);
      // Marks the folder as taken, so the next rRayState(a, h) does not load the same pictures
      // again.
      st.embedded = folder;
    }
    // Without an open file the pictures go into the file opened next.
    std::lock_guard<std::mutex> lock(gFolderMutex);
    // Recorded last, so a folder whose pictures could not be loaded into the open file is not
    // remembered. The mutex is not recursive: embedFolder and rRayState(a, h) must not be called
    // while it is held here.
    gFolders[h] = folder;
  });
}

// Looks at pictures set on this handle and at those in the file, without building a camera model.
// It can therefore answer even where no model can be made.
uint32_t ulGetCalibPicturesState(QVRHANDLE h, uint32_t* theta, uint32_t* phi) {
  return ulWithContainer(h, [&](TContainerAccess& a) {
    TRayState& st = rRayState(a, h);
    const auto& hd = st.reader.rGetHeader();
    if (theta) *theta = (st.thetaEdit || hd.rGetThetaPicture().bIsAllocated()) ? 1 : 0;
    if (phi) *phi = (st.phiEdit || hd.rGetPhiPicture().bIsAllocated()) ? 1 : 0;
  });
}

uint32_t ulSetCalibPictures(QVRHANDLE h, const char* phiPath, const char* thetaPath) {
  return ulWithContainer(h, [&](TContainerAccess& a) {
    TRayState& st = rRayState(a, h);
    auto phi = std::make_shared<Rastr::TFloatPicture>();
    auto theta = std::make_shared<Rastr::TFloatPicture>();
    if (!phiPath && !thetaPath) {
      // Without paths the pictures the current model works with are embedded. They are copied,
      // because vUsePictures drops that model.
      const auto pictures = st.pModel(a.header)->GetPictures();
      if (!pictures.pPhi || !pictures.pTheta)
        bad(__LINE__, QV_LANG("Keine Kalibrierbilder", "No calibration pictures"));
      *phi = *pictures.pPhi;
      *theta = *pictures.pTheta;
    } else {
      if (!phiPath || !thetaPath) bad(__LINE__, QV_LANG("Zwei Bilddateien oder keine", "Two picture files or none"));
      phi->readFile(phiPath, true);
      theta->readFile(thetaPath, true);
      if (phi->getExtension() != theta->getExtension())
        bad(__LINE__, QV_LANG("Phi- und Theta-Bild sind verschieden groß", "Phi and theta pictures differ in size"));
    }
    vUsePictures(a, st, phi, theta);
  });
}

uint32_t ulGetCalibFolder(QVRHANDLE h, char* buffer, uint32_t size, uint32_t* needed) {
  return ulWithContainer(h, [&](TContainerAccess&) {
    // The folder last embedded, else the calibration folder of the product configuration.
    TGyra530Config& cfg = getGyraGlobalConfig();
    std::string folder = embedFolder(h);
    // The two configured parts are joined as they stand; no separator is inserted.
    if (folder.empty()) folder = cfg.srGetBasePathA() + cfg.srGetCalibSubPathA();
    // The size includes the terminating zero, so "/cal" needs 5. It is written before the buffer
    // is looked at: a call with a null buffer just asks for the size, and a refused buffer still
    // learns it.
    if (needed) *needed = uint32_t(folder.size() + 1);
    if (!buffer) return;
    if (size < folder.size() + 1) throw qv::error(kBadParam, kSource, __LINE__, "%s", "");
    std::memcpy(buffer, folder.c_str(), folder.size() + 1);
  });
}

uint32_t ulGetCalibState(QVRHANDLE h, int32_t* inContainer) {
  return ulWithContainer(h, [&](TContainerAccess& a) {
    TRayState& st = rRayState(a, h);
    st.pModel(a.header);  // no model, no calibration data: the model's error
    const auto& phi = st.reader.rGetHeader().rGetPhiPicture();
    if (inContainer) *inContainer = phi.getLines() > 0 && phi.getColumns() > 0;
  });
}

uint32_t ulSaveDistortion(QVRHANDLE h, const char* phiPath, const char* thetaPath) {
  return ulWithContainer(h, [&](TContainerAccess& a) {
    if (!phiPath || !thetaPath || !*phiPath || !*thetaPath) bad(__LINE__, QV_LANG("Kein Dateiname", "No file name"));
    // The pictures come from the model, so what is written is what the handle computes with,
    // including rotations and scalings not yet saved.
    const auto pictures = rRayState(a, h).pModel(a.header)->GetPictures();
    if (!pictures.pPhi || !pictures.pTheta) bad(__LINE__, QV_LANG("Keine Kalibrierbilder", "No calibration pictures"));
    // Both pictures or neither: what the save check refuses of the second stops the first too.
    qv::vRefuseWriteProtected(phiPath);
    qv::vRefuseWriteProtected(thetaPath);
    pictures.pPhi->writeFile(phiPath, true);
    pictures.pTheta->writeFile(thetaPath, true);
  });
}

// Bilinear value of a picture at (column x, line y), clamped to its border.
float fSample(const Rastr::TFloatPicture& p, double x, double y) {
  // Points beyond the border take the nearest edge value, which is how vTransformPictures fills
  // areas that come from outside the picture.
  x = std::clamp(x, double(p.getFirstColumn()), double(p.getLastColumn()));
  y = std::clamp(y, double(p.getFirstLine()), double(p.getLastLine()));
  const int c0 = int(std::floor(x)), l0 = int(std::floor(y));
  // On the last column or line the upper neighbour is the point itself, so nothing is read past
  // the edge; the fraction is 0 there.
  const int c1 = std::min(c0 + 1, p.getLastColumn()), l1 = std::min(l0 + 1, p.getLastLine());
  const double fx = x - c0, fy = y - l0;
  // Interpolates along both lines first, then between them. Values 10 and 20 at columns 2 and 3
  // give 12.5 at x = 2.25.
  const double top = p[l0][c0] * (1 - fx) + p[l0][c1] * fx, bottom = p[l1][c0] * (1 - fx) + p[l1][c1] * fx;
  return float(top * (1 - fy) + bottom * fy);
}

std::vector<uint8_t> blockOf(const Rastr::TFloatPicture& p) {
  char* data = nullptr;
  size_t size = 0;
  // The picture writer needs a FILE, so it writes to a stream in memory. The buffer belongs to
  // this function and must be freed on every way out.
  FILE* f = open_memstream(&data, &size);
  if (!f) throw qv::error(0x5000000, kSource, __LINE__, QV_LANG("Nicht genügend Speicher", "Out of memory"));
  try {
    Gyra::TGyraFileHeader::vWritePictureBlock(f, p);
  } catch (...) {
    std::fclose(f);
    std::free(data);
    throw;
  }
  // Closing comes before the copy, since data and size are only valid after a flush or close.
  std::fclose(f);
  std::vector<uint8_t> bytes(data, data + size);
  std::free(data);
  return bytes;
}

// Turns the phi and theta pictures about the zero point z by angle and scales them by
// factor: the value at picture point p moves to z + factor * R(angle) * (p - z).
void vTransformPictures(TContainerAccess& a, QVRHANDLE h, double angle, double factor) {
  TRayState& st = rRayState(a, h);
  // Both references point at the pictures now in force and are only read; vUsePictures may release
  // them at the end, after their last use.
  const Rastr::TFloatPicture& phi = st.phiEdit ? *st.phiEdit : st.reader.rGetHeader().rGetPhiPicture();
  const Rastr::TFloatPicture& theta = st.thetaEdit ? *st.thetaEdit : st.reader.rGetHeader().rGetThetaPicture();
  if (!phi.bIsAllocated() || !theta.bIsAllocated())
    bad(__LINE__,
        QV_LANG("Der Container enthält keine Kalibrierbilder", "The container holds no calibration pictures"));
  const std::string s = lensSection(a.header);
  double x0 = 0, y0 = 0;
  // The zero point is taken from the model as it is before the change, so the turn is about the
  // present zero point.
  st.pModel(a.header)->vAngle2Pixel(a.header.dReadFloat(s, "OffsetPhi", 0), a.header.dReadFloat(s, "OffsetTheta", 0),
                                    x0, y0);
  const double c = std::cos(angle * M_PI / 180), sn = std::sin(angle * M_PI / 180);
  // Copies keep the extents and let the originals be sampled unchanged while the results are
  // written.
  auto newPhi = std::make_shared<Rastr::TFloatPicture>(phi);
  auto newTheta = std::make_shared<Rastr::TFloatPicture>(theta);
  for (int l = phi.getFirstLine(); l <= phi.getLastLine(); ++l)
    for (int k = phi.getFirstColumn(); k <= phi.getLastColumn(); ++k) {
      const double dx = k - x0, dy = l - y0;
      // Works backwards: for each target pixel it finds the source point with the inverse turn and
      // scale, so no target stays empty. With zero point (100,100), factor 2 and angle 0, pixel
      // (120,100) reads (110,100). With angle 90 and factor 1, pixel (100,110) reads (110,100).
      const double sx = x0 + (c * dx + sn * dy) / factor, sy = y0 + (-sn * dx + c * dy) / factor;
      (*newPhi)[l][k] = fSample(phi, sx, sy);
      (*newTheta)[l][k] = fSample(theta, sx, sy);
    }
  vUsePictures(a, st, newPhi, newTheta);
}

// NaN or infinity would make each sample position meaningless, so such angles are refused before
// the pictures are touched.
uint32_t ulRotateDistortion(QVRHANDLE h, float degrees) {
  return ulWithContainer(h, [&](TContainerAccess& a) {
    if (!std::isfinite(degrees)) bad(__LINE__, QV_LANG("Ungültiger Winkel", "Invalid angle"));
    vTransformPictures(a, h, degrees, 1.0);
  });
}

// Written as a negated range so that NaN is refused as well; both bounds themselves are allowed.
uint32_t ulScaleDistortion(QVRHANDLE h, float factor) {
  return ulWithContainer(h, [&](TContainerAccess& a) {
    // Compared as the caller's single-precision number of the bound.
    if (!(factor >= float(kQVRayFileScaleMin) && factor <= float(kQVRayFileScaleMax)))
      bad(__LINE__, QV_LANG("Ungültiger Skalierungsfaktor", "Invalid scale factor"));
    vTransformPictures(a, h, 0.0, factor);
  });
}

}  // namespace

TRayState::TRayState(const qv::TFileInUse& held, QVMemIniFile&) : path(held.sPath()) {
  reader.vSetRole(qv::kOpenContainerDe, qv::kOpenContainerEn);  // a part of the handle's open container
  reader.vOpenHeld(held, false, false);  // the handle's file, wherever its name leads now
}

// The header argument counts only when a model is built. While one is cached, edits to the header
// have no effect until vDropModel is called.
std::shared_ptr<TDistPictManager> TRayState::pModel(QVMemIniFile& header) {
  if (!_model) {
    // The handle's header text (with its edits) and the container's calibration pictures.
    Gyra::TGyraFileHeader full;
    full = header;
    // A picture set on this handle goes before the one in the file, separately for phi and theta.
    // Both must be in place before vInit gets the header.
    full.rGetPhiPicture() = phiEdit ? *phiEdit : reader.rGetHeader().rGetPhiPicture();
    full.rGetThetaPicture() = thetaEdit ? *thetaEdit : reader.rGetHeader().rGetThetaPicture();
    auto m = std::make_shared<TDistPictManager>();
    m->vInit(&full);
    m->vCalc();
    // Stored only after vInit and vCalc have succeeded, so a failure leaves no half-made model and
    // the next call tries again. ulSetLensOffset relies on this.
    _model = std::move(m);
    // Existing collectors were given the previous model and must not outlive it.
    collectors[0].reset();
    collectors[1].reset();
  }
  return _model;
}

TRayState& rRayState(TContainerAccess& a) {
  if (a.path.empty()) throw qv::error(kBadParam, kSource, __LINE__, QV_LANG("Keine Datei geöffnet", "No file open"));
  auto* s = dynamic_cast<TRayState*>(a.state.get());
  // A new state is made when there is none, when it is of another type or when the handle has
  // moved to another path. Pictures, model and collectors of the previous file go with the old
  // state.
  if (!s || s->path != a.path) {
    auto made = std::make_shared<TRayState>(a.inUse, a.header);
    s = made.get();
    a.state = std::move(made);
  }
  return *s;
}

TRayState& rRayState(TContainerAccess& a, QVRHANDLE h) {
  TRayState& s = rRayState(a);
  // Pictures of a folder chosen while no file was open go into the file opened next.
  const std::string folder = embedFolder(h);
  if (!folder.empty() && s.embedded != folder) {
    // Set before loading, so a folder that can't be read fails one call and is not tried again on
    // each later one. A new state starts with an empty mark and therefore takes the folder once
    // per opened file.
    s.embedded = folder;
    vEmbedFrom(a, s, folder);
  }
  return s;
}

void vInstallLidEntries(QVRAYFILE_FUNC& t);
void vInstallRotateEntries(QVRAYFILE_FUNC& t);

void vInstallRayEntries() {
  // The braces set all entries to null, so those that nobody fills stay recognisably empty.
  QVRAYFILE_FUNC t{};
  t.ulGetLensOffset = ulGetLensOffset;
  t.ulSetLensOffset = ulSetLensOffset;
  t.ulGetZeroPoint = ulGetZeroPoint;
  t.ulGetImageArea = ulGetImageArea;
  t.ulGetImageDetails = ulGetImageDetails;
  t.ulGetScanGrid = ulGetScanGrid;
  t.ulGetFluxes = ulGetFluxes;
  t.ulGetNumberImages = ulGetNumberImages;
  t.ulGetImagePosition = ulGetImagePosition;
  t.ulGetImageTables = ulGetImageTables;
  t.ulFindImage = ulFindImage;
  t.ulGetCameraRadius = ulGetCameraRadius;
  t.ulSetCameraRadius = ulSetCameraRadius;
  t.ulGetNumberRays = ulGetNumberRays;
  t.ulGetRayPixels = ulGetRayPixels;
  t.ulGetRays = ulGetRays;
  t.ulGetCalibFolder = ulGetCalibFolder;
  t.ulGetCalibState = ulGetCalibState;
  t.ulSaveDistortion = ulSaveDistortion;
  t.ulEmbedCalibData = ulEmbedCalibData;
  t.ulGetCalibPicturesState = ulGetCalibPicturesState;
  t.ulSetCalibPictures = ulSetCalibPictures;
  t.ulRotateDistortion = ulRotateDistortion;
  t.ulScaleDistortion = ulScaleDistortion;
  // Both helpers add their entries to the same table, so they must run before vInstallEntries
  // receives it.
  vInstallLidEntries(t);
  vInstallRotateEntries(t);
  vInstallEntries(t);
}

}  // namespace qvrayfile
