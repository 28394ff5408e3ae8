// LID entries of the container-file library: the header's LID as a ".qvl" file and the
// recalculation of the LID from the rays on a worker thread of the handle.
#include <chrono>
#include <cmath>
#include <cstring>

#include "QVMemIniFile.h"
#include "QVRayFileRays.h"
#include "RayState.h"
#include "TDistPictManager.h"
#include "TGyraFileHeader.h"
#include "TLanguage.h"
#include "TRayLvkGenerator.h"
#include "TTransformations.h"
#include "qvexception.h"

namespace qvrayfile {

// Runs on the worker thread at the top of each image's turn, with the image index, before the
// cancel flag is looked at: a cancel set while the hook runs stops the run before that image is
// read. Null means no call.
std::atomic<void (*)(int32_t)> gLidWorkerHook{nullptr};

namespace {

constexpr uint32_t kQVRayFileLidBadParam = 0x5100000;
constexpr uint32_t kRefused = 0x5000000;
constexpr const char* kQVRayFileLidSource = "qvrayfile";

// Sections of the header that belong to the LID file: the LIDs, the measurement results that
// come with them, and what the container says about the measurement (order, customer,
// laboratory, date), which every file made of the LID names.
bool bLidSection(const std::string& name) {
  // A prefix counts only as the whole name or up to a slash: "Lvk" and "Lvk/1" match, "LvkX" does
  // not. The comparison starts at the first character, so "PhotoLvk" needs its own entry beside
  // "Lvk".
  for (const char* p : {"Allgemein", "Lvk", "PhotoLvk", "CamPhotoLvk", "Lampe", "Photometer", "Spectral"}) {
    const size_t n = std::strlen(p);
    if (name.compare(0, n, p) == 0 && (name.size() == n || name[n] == '/')) return true;
  }
  return false;
}

uint32_t ulWriteLidFile(QVRHANDLE h, const char* path, uint32_t) {
  return ulWithContainer(h, [&](TContainerAccess& a) {
    // Null and empty paths are refused alike, before the header is looked at.
    if (!path || !*path)
      throw qv::error(kQVRayFileLidBadParam, kQVRayFileLidSource, __LINE__, QV_LANG("Kein Dateiname", "No file name"));
    if (a.header.iGetSectionIndex("Lvk") < 0)
      throw qv::error(kQVRayFileLidBadParam, kQVRayFileLidSource, __LINE__,
                      QV_LANG("Der Container enthält keine LVK", "The container holds no LID"));
    // The open container, under any name, is refused by the save itself: it is in use.
    QVMemIniFile out;
    for (const auto& s : a.header.rGetSections())
      if (bLidSection(s.name)) out.vCopySection(a.header, s.name);
    out.vOverwriteFile(path);
  });
}

// Points into the handle's own state, so use it only inside the ulWithContainer call that supplied
// the access. A running calculation works on its own copy, so a change made here counts from the
// next start on.
TLidSettings* settings(TContainerAccess& a) { return &rRayState(a).lid; }

uint32_t ulLidSetNearField(QVRHANDLE h, float radius, uint8_t on) {
  return ulWithContainer(h, [&](TContainerAccess& a) {
    // Written as a negated comparison so that NaN is refused too. The radius is checked only when
    // switching on; switching off stores whatever value comes with it, and the getter returns
    // that.
    if (on && !(radius > 0))
      throw qv::error(kQVRayFileLidBadParam, kQVRayFileLidSource, __LINE__,
                      QV_LANG("Ungültiger Nahfeldradius", "Invalid near-field radius"));
    settings(a)->nearFieldRadius = radius;
    settings(a)->nearField = on != 0;
  });
}
uint32_t ulLidGetNearField(QVRHANDLE h, float* radius, uint8_t* on) {
  return ulWithContainer(h, [&](TContainerAccess& a) {
    if (radius) *radius = settings(a)->nearFieldRadius;
    if (on) *on = settings(a)->nearField;
  });
}
uint32_t ulLidSetSmooth(QVRHANDLE h, float phiWidth, float thetaWidth, uint8_t on) {
  return ulWithContainer(h, [&](TContainerAccess& a) {
    // The negated range test also refuses NaN. Both limits are allowed, and with smoothing off the
    // widths are stored unchecked.
    if (on && !(phiWidth >= kQVRayFileSmoothMin && phiWidth <= kQVRayFileSmoothMax &&
                thetaWidth >= kQVRayFileSmoothMin && thetaWidth <= kQVRayFileSmoothMax))
      throw qv::error(kQVRayFileLidBadParam, kQVRayFileLidSource, __LINE__,
                      QV_LANG("Ungültige Glättungsbreite", "Invalid smoothing width"));
    settings(a)->smoothPhi = phiWidth;
    settings(a)->smoothTheta = thetaWidth;
    settings(a)->smooth = on != 0;
  });
}
uint32_t ulLidGetSmooth(QVRHANDLE h, float* phiWidth, float* thetaWidth, uint8_t* on) {
  return ulWithContainer(h, [&](TContainerAccess& a) {
    if (phiWidth) *phiWidth = settings(a)->smoothPhi;
    if (thetaWidth) *thetaWidth = settings(a)->smoothTheta;
    if (on) *on = settings(a)->smooth;
  });
}
uint32_t ulLidSetTransform(QVRHANDLE h, float tx, float ty, float tz, float rx, float ry, float rz, uint8_t on) {
  return ulWithContainer(h, [&](TContainerAccess& a) {
    TLidSettings* s = settings(a);
    const float t[3] = {tx, ty, tz}, r[3] = {rx, ry, rz};
    // The six values are kept even when the transformation is off; the worker applies them only if
    // the flag is set.
    std::copy(t, t + 3, s->t);
    std::copy(r, r + 3, s->r);
    s->transform = on != 0;
  });
}
uint32_t ulLidGetTransform(QVRHANDLE h, float* tx, float* ty, float* tz, float* rx, float* ry, float* rz,
                           uint8_t* on) {
  return ulWithContainer(h, [&](TContainerAccess& a) {
    TLidSettings* s = settings(a);
    float* out[6] = {tx, ty, tz, rx, ry, rz};
    // Slots 0 to 2 come from the translation, 3 to 5 from the rotation: k = 4 is ry, read from
    // r[1]. Null pointers are skipped one by one.
    for (int k = 0; k < 6; ++k)
      if (out[k]) *out[k] = k < 3 ? s->t[k] : s->r[k - 3];
    if (on) *on = s->transform;
  });
}
uint32_t ulLidSetResolution(QVRHANDLE h, float phiStep, float thetaStep) {
  return ulWithContainer(h, [&](TContainerAccess& a) {
    // Both ends of the range are allowed and NaN fails the test. Zero is refused, so this entry
    // cannot return a step to "not set", the state in which vSteps takes the scan step.
    if (!(phiStep >= 0.05f && phiStep <= 90) || !(thetaStep >= 0.05f && thetaStep <= 90))
      throw qv::error(kQVRayFileLidBadParam, kQVRayFileLidSource, __LINE__,
                      QV_LANG("Ungültige LVK-Auflösung", "Invalid LID resolution"));
    settings(a)->phiStep = phiStep;
    settings(a)->thetaStep = thetaStep;
  });
}

// Steps in effect: the set ones, else the container's scan steps.
void vSteps(TRayState& st, float& phi, float& theta) {
  // Each axis falls back on its own: with a phi step of 0 and a theta step of 0.5, phi comes from
  // the scan and theta stays 0.5.
  phi = st.lid.phiStep > 0 ? st.lid.phiStep : float(st.reader.dGetDeltaPhi());
  theta = st.lid.thetaStep > 0 ? st.lid.thetaStep : float(st.reader.dGetDeltaTheta());
}

// Gate for calls that need a settled state. Running, failed and cancelled runs are refused in
// either case; allowIdle lets a handle pass on which nothing has been calculated yet.
void vRefuseUnlessDone(TRayState& st, bool allowIdle) {
  const TRayState::ERun r = st.eRun(nullptr, nullptr, nullptr);
  if (r == TRayState::ERun::Done || (allowIdle && r == TRayState::ERun::Idle)) return;
  throw qv::error(kRefused, kQVRayFileLidSource, __LINE__, "%s",
                  r == TRayState::ERun::Running ? QV_LANG("Die LVK-Berechnung läuft", "The LID calculation is running")
                                                : QV_LANG("Die letzte LVK-Berechnung wurde nicht beendet",
                                                          "The last LID calculation did not finish"));
}

uint32_t ulLidGetResolution(QVRHANDLE h, float* phiStep, float* thetaStep) {
  return ulWithContainer(h, [&](TContainerAccess& a) {
    TRayState& st = rRayState(a);
    vRefuseUnlessDone(st, true);
    float p = 0, t = 0, f = 0;
    Gyra::TLvkData dummy;
    // After a finished run the steps of that result are reported, even if others were set since:
    // calculated with 1 and then set to 0.5, the answer is still 1. Only an idle handle gets the
    // steps the next run would use.
    if (!st.bResult(dummy, p, t, f)) vSteps(st, p, t);
    if (phiStep) *phiStep = p;
    if (thetaStep) *thetaStep = t;
  });
}

uint32_t ulLidStart(QVRHANDLE h) {
  vClearLastError();
  return ulWithContainer(h, [&](TContainerAccess& a) {
    TRayState& st = rRayState(a, h);
    // Refusing here keeps vStart from waiting for a whole calculation: the thread it joins has
    // already reported its end.
    if (st.eRun(nullptr, nullptr, nullptr) == TRayState::ERun::Running)
      throw qv::error(kRefused, kQVRayFileLidSource, __LINE__,
                      QV_LANG("Die LVK-Berechnung läuft", "The LID calculation is running"));
    float p = 0, t = 0;
    vSteps(st, p, t);
    // The effective steps must be in the settings before vStart, because the worker gets a copy of
    // them and builds its grid from these fields without any fallback.
    st.lid.phiStep = p;
    st.lid.thetaStep = t;
    // A flux that is absent, zero or negative in the header gives way to the reader's value.
    const double pe = a.header.dReadFloat("Lvk", "Lichtstrom", 0);
    st.vStart(a.header, float(pe > 0 ? pe : st.reader.dGetLuminousFlux()));
  });
}

uint32_t ulLidIsRunning(QVRHANDLE h, uint8_t* running) {
  QVRProgressCallback cb = nullptr;
  void* user = nullptr;
  int percent = 0;
  uint32_t code = 0;
  std::string text;
  TRayState::ERun r = TRayState::ERun::Idle;
  // State, callback and user pointer are copied out under the lock so that the callback can be
  // called after it is released.
  const uint32_t res = ulWithContainer(h, [&](TContainerAccess& a) {
    r = rRayState(a).eRun(&percent, &code, &text);
    cb = a.callback;
    user = a.user;
  });
  // If the handle cannot be accessed, the caller's flag stays untouched and no progress is
  // reported.
  if (res) return res;
  if (running) *running = r == TRayState::ERun::Running;
  // Progress reaches the caller here, on its own thread, outside the handle's lock.
  if (r == TRayState::ERun::Running && cb) cb(user, 0, "", 0, uint32_t(percent), 0);
  // A failed or cancelled run still returns 0 here; its code and text arrive as the last error,
  // again on each call until a new run starts.
  if (r == TRayState::ERun::Failed || r == TRayState::ERun::Cancelled) ulSetLastError(code, text);
  return 0;
}

uint32_t ulLidGenGetLidData(QVRHANDLE h, float* phi, float* theta, float* values) {
  // The caller's arrays need room for one phi per C plane, one theta per gamma angle and the full
  // number of values; a null pointer leaves that part out.
  return ulWithContainer(h, [&](TContainerAccess& a) {
    TRayState& st = rRayState(a);
    vRefuseUnlessDone(st, false);
    Gyra::TLvkData lvk;
    float p = 0, t = 0, flux = 0;
    st.bResult(lvk, p, t, flux);
    const auto& c = lvk.rGetCAngles();
    const auto& g = lvk.rGetGammaAngles();
    if (phi)
      for (size_t i = 0; i < c.size(); ++i) phi[i] = float(c[i]);
    if (theta)
      for (size_t j = 0; j < g.size(); ++j) theta[j] = float(g[j]);
    // cd per 1000 lm to cd for the container's flux.
    const double f = lvk.dGetBasis() > 0 ? flux / lvk.dGetBasis() : 0;
    // With a flux of 2000 and a basis of 1000 the factor is 2, so a stored 150 becomes 300. A
    // basis of zero or less makes all values 0 instead of dividing by it.
    if (values)
      for (size_t k = 0; k < lvk.rGetValues().size(); ++k) values[k] = float(lvk.rGetValues()[k] * f);
  });
}

}  // namespace

// Hands out the whole result with its values still relative to their basis, unlike
// ulLidGenGetLidData, which scales them to the flux.
uint32_t ulLidGetResultLid(QVRHANDLE h, Gyra::TLvkData& out) {
  return ulWithContainer(h, [&](TContainerAccess& a) {
    TRayState& st = rRayState(a);
    vRefuseUnlessDone(st, false);
    float p = 0, t = 0, flux = 0;
    st.bResult(out, p, t, flux);
  });
}

// ---- the worker

void TRayState::vStart(QVMemIniFile& header, float flux) {
  // Guards the thread object among vStart, vStop and the destructor. It is separate from _mutex
  // because the worker needs _mutex to publish its end: joining while holding that one would
  // deadlock.
  std::lock_guard<std::mutex> workerLock(_workerMutex);
  // A finished thread stays joinable until joined, and assigning a new one over it would terminate
  // the program.
  if (_worker.joinable()) _worker.join();
  auto copy = std::make_shared<QVMemIniFile>(header);
  {
    // The state turns to Running before the thread exists. Set afterwards, it could overwrite the
    // end of a very short run.
    std::lock_guard<std::mutex> lock(_mutex);
    _run = ERun::Running;
    _code = 0;
    _text.clear();
    _flux = flux;
  }
  // Cleared only after the old worker is joined, so a stop meant for that one cannot be lost.
  _cancel = false;
  _percent = 0;
  // The worker reads the file the state's reader holds (the handle's), never the name again.
  auto file = std::make_shared<qv::TFileInUse>(std::string(), qv::kOpenContainerDe, qv::kOpenContainerEn);
  file->vHoldSame(reader.rInUse());
  // The settings go in by value and the pictures as shared pointers, so edits on the handle do not
  // reach a run under way.
  _worker = std::thread(&TRayState::_vWork, this, std::move(file), copy, lid, phiEdit, thetaEdit);
}

// Calculates without holding _mutex and takes it only to publish. Errors are turned into a state,
// code and text here, since an exception leaving a thread function ends the program.
void TRayState::_vWork(std::shared_ptr<const qv::TFileInUse> file, std::shared_ptr<QVMemIniFile> header, TLidSettings s,
                       std::shared_ptr<const Rastr::TFloatPicture> phi, std::shared_ptr<const Rastr::TFloatPicture> theta) {
  ERun end = ERun::Done;
  uint32_t code = 0;
  std::string text;
  Gyra::TLvkData lvk;
  try {
    // A reader and a camera model of the worker's own: the handle keeps answering meanwhile.
    Gyra::TImageRayFileRead rd;
    rd.vSetRole(qv::kOpenContainerDe, qv::kOpenContainerEn);  // a part of the handle's open container
    rd.vOpenHeld(*file, false, false);
    const QVRLidGrid grid = kQVRLidGrid(s.phiStep, s.thetaStep);
    lvk.vSetLvkMeasureParam(0, true, 0, 360, s.phiStep, 0, 180, s.thetaStep);
    // The counts of kQVRLidGrid decide: where the measuring parameters led to another number of
    // planes or angles, it is set again before the generator gets the object.
    if (lvk.iGetMc() != int(grid.nC)) lvk.vInitWinkelCEbenen(int(grid.nC), s.phiStep);
    if (lvk.iGetNg() != int(grid.nG)) lvk.vInitAnzahlLichtstaerken(int(grid.nG), s.thetaStep);
    // Widths are rounded to whole numbers, halves away from zero: 2.5 becomes 3.
    lvk.vSetLvkSmoothParam(s.smooth, int(std::lround(s.smoothPhi)), int(std::lround(s.smoothTheta)));
    lvk.vSetLvkNearFieldParam(s.nearField, s.nearFieldRadius);
    Gyra::TRayLvkGenerator gen(&lvk);
    // The handle's header text over the reader's header, which holds the pictures.
    Gyra::TGyraFileHeader& full = rd.rGetHeader();
    full = *header;
    // Replaced only as a pair, and after the header assignment; otherwise the reader's own
    // pictures stay. The generator reads its configuration after both steps, so it sees the final
    // header.
    if (phi && theta) {  // pictures turned, scaled or embedded on the handle
      full.rGetPhiPicture() = *phi;
      full.rGetThetaPicture() = *theta;
    }
    gen.vReadConfig(&full);
    TTransformRaysParam t;
    if (s.transform) t.vSetParam(s.t[0], s.t[1], s.t[2], s.r[0], s.r[1], s.r[2]);
    gen.vSetTransformRaysParam(t);
    gen.vStartConversion(rd.rGetDataSize());
    const int32_t n = rd.iGetNumberImages();
    for (int32_t i = 0; i < n; ++i) {
      if (auto hook = gLidWorkerHook.load()) hook(i);
      // Cancelling takes effect between images, so a stop may have to wait for the one in work.
      // The throw shares the error path below, where its code alone marks the run as cancelled.
      if (_cancel)
        throw qv::error(0x5200000, kQVRayFileLidSource, __LINE__,
                        QV_LANG("LVK-Berechnung abgebrochen", "LID calculation cancelled"));
      gen.vAppendRays(*rd.pReadImage(i));
      // Stops at 99 because 100 is set only with the published result: four images give 24, 49,
      // 74, 99. The 64-bit product keeps large image counts from overflowing.
      _percent = int((int64_t(i) + 1) * 99 / std::max(1, n));
    }
    gen.vStopConversion();
    lvk.vCalcLvk(true, 0);
  } catch (const qv::Error& e) {
    code = e.code();
    text = e.text().empty() ? QV_LANG("Fehler bei der LVK-Berechnung", "Error in the LID calculation") : e.text();
    end = code == 0x5200000 ? ERun::Cancelled : ERun::Failed;
    qv::deleteError();
  } catch (const std::exception& e) {
    code = 0xE0000000;
    text = e.what();
    end = ERun::Failed;
  }
  // Result, steps and state change under one lock, so nobody sees Done with an old result. After a
  // failure the earlier result stays in memory, but bResult no longer hands it out.
  std::lock_guard<std::mutex> lock(_mutex);
  if (end == ERun::Done) {
    _result = lvk;
    _resultPhi = s.phiStep;
    _resultTheta = s.thetaStep;
    _percent = 100;
  }
  _run = end;
  _code = code;
  _text = text;
  _ended.notify_all();
}

TRayState::ERun TRayState::eRun(int* percent, uint32_t* code, std::string* text) {
  std::lock_guard<std::mutex> lock(_mutex);
  if (percent) *percent = _percent;
  if (code) *code = _code;
  if (text) *text = _text;
  return _run;
}

bool TRayState::bResult(Gyra::TLvkData& out, float& phiStep, float& thetaStep, float& flux) {
  std::lock_guard<std::mutex> lock(_mutex);
  // Without a finished run the outputs are left untouched, which lets ulLidGetResolution fall back
  // to the set steps.
  if (_run != ERun::Done) return false;
  out = _result;
  phiStep = _resultPhi;
  thetaStep = _resultTheta;
  flux = _flux;
  return true;
}

void TRayState::vStop(uint32_t waitMs) {
  std::lock_guard<std::mutex> workerLock(_workerMutex);
  // Set under _workerMutex, so a vStart cannot clear it between the request and the wait.
  _cancel = true;
  if (!_worker.joinable()) return;
  {
    std::unique_lock<std::mutex> lock(_mutex);
    const auto ended = [&] { return _run != ERun::Running; };
    // UINT32_MAX waits without limit. Otherwise a timeout returns with the cancel request still
    // standing and the thread unjoined; a later vStop, vStart or the destructor joins it. The
    // condition also covers a worker that ended before the wait began.
    if (waitMs == UINT32_MAX) _ended.wait(lock, ended);
    else if (!_ended.wait_for(lock, std::chrono::milliseconds(waitMs), ended)) return;
  }
  // Called with _mutex released, so the worker can leave its last locked section.
  _worker.join();
}

TRayState::~TRayState() {
  std::lock_guard<std::mutex> workerLock(_workerMutex);
  _cancel = true;
  // Waits without a limit: the worker uses this object's members, and destroying a joinable thread
  // would terminate the program.
  if (_worker.joinable()) _worker.join();
}

void vInstallLidEntries(QVRAYFILE_FUNC& t) {
  t.ulWriteLidFile = ulWriteLidFile;
  t.ulLidSetNearField = ulLidSetNearField;
  t.ulLidGetNearField = ulLidGetNearField;
  t.ulLidSetSmooth = ulLidSetSmooth;
  t.ulLidGetSmooth = ulLidGetSmooth;
  t.ulLidSetTransform = ulLidSetTransform;
  t.ulLidGetTransform = ulLidGetTransform;
  t.ulLidSetResolution = ulLidSetResolution;
  t.ulLidGetResolution = ulLidGetResolution;
  t.ulLidStart = ulLidStart;
  t.ulLidIsRunning = ulLidIsRunning;
  t.ulLidGenGetLidData = ulLidGenGetLidData;
}

}  // namespace qvrayfile
