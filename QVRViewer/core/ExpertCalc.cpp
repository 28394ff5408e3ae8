/*
 * Turns the rays of an opened ray container into results: intensity and illuminance pictures over
 * theta and phi, a merged camera picture, the two halves of a double scan with their correlation,
 * LID files and comparison pictures. The angle pictures share one path: the largest ray count
 * sizes the buffers, records are read through the function table, rays are summed into the cells
 * of a TAngleGrid, and the sums are divided by solid angle once all records are in. Grid lines run
 * by theta but LID rows by gamma = 180 - theta, so rows are flipped between them. Pictures are
 * written to temporary files and reach their names at commit(), so an abort or error before it
 * replaces no target.
 */
#include "ExpertCalc.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>

#include "AtomicFile.h"
#include "FileTarget.h"
#include "ContainerAngles.h"
#include "ContainerTravel.h"
#include "QVMemIniFile.h"
#include "QVRayFileRays.h"
#include "TFormatNumber.h"
#include "TLanguage.h"
#include "TLvkData.h"
#include "TProgramInfo.h"
#include "qvexception.h"
#include "qvutils_files.h"
#include "qvutils_imgproc.h"
#include "qvutils_ini.h"
#include "qvutils_text.h"

namespace qvr {

namespace {

constexpr uint32_t kErrCalc = 0x5100000;
constexpr double kDegToRad = 0.017453292;

// The utility library's last error text.
std::string utilError() {
  // Zeroed first, so the result is an empty string if the library writes nothing.
  char buffer[1024] = {};
  ulError_GetMessageA(buffer, sizeof buffer, nullptr);
  return buffer;
}

// Turns a non-zero return code into an exception. The library's text is fetched here, before
// another call could replace it.
void checkUtil(uint32_t r, const char* src, int line, const char* what) {
  if (r != 0) throw qv::error(kErrCalc, src, line, "%s: %s", what, utilError().c_str());
}
// #call puts the source text of the call into the message, so the error says which call failed and
// with which arguments; the call itself is evaluated once.
#define QVR_UTIL(call) checkUtil((call), __FILE__, __LINE__, #call)

// As checkUtil, but for the container library, whose error text comes through the same function
// table as the failed call. An empty text is replaced by a plain word so that the message does not
// end in a bare colon.
void checkLib(const QVRAYFILE_FUNC& t, uint32_t r, const char* src, int line, const char* what) {
  if (r != 0) {
    const std::string text = sLibraryError(t);
    throw qv::error(kErrCalc, src, line, "%s: %s", what, text.empty() ? QV_LANG("Fehler", "error") : text.c_str());
  }
}
#define QVR_LIB(t, call) checkLib((t), (call), __FILE__, __LINE__, #call)

// Asks the callback at every tenth record: with n = 25 at records 0, 10 and 20. An empty callback
// means the run cannot be aborted.
bool bAbortAt(const TAbortCheck& abort, uint32_t i, uint32_t n) { return abort && i % 10 == 0 && abort(i, n); }

// Ray buffers of one image record, sized once by the largest record.
struct TRays {
  // Seven columns, because the sphere run needs three for position, three for direction and one
  // for flux; the LID projection fills three. Only the first count entries belong to the current
  // record, the rest are left from earlier ones.
  std::vector<float> v[7];
  uint32_t count = 0;
  explicit TRays(uint32_t most) {
    for (auto& a : v) a.resize(most);
  }
};

// One thread that fetches rays for the caller, kept for a whole run (a thread per record
// would make the library's large per-call buffers come from a fresh heap every time).
class TFetcher {
 public:
  TFetcher() : _thread([this] { _vLoop(); }) {}
  // A job that was started still runs to its end, because _vLoop looks for a job before it gives
  // up. Whatever the job's references point to must therefore outlive this object. An error nobody
  // waited for is dropped.
  ~TFetcher() {
    {
      std::lock_guard<std::mutex> l(_m);
      _bQuit = true;
    }
    _cv.notify_all();
    _thread.join();
  }
  // Takes one job at a time: the previous one must have been waited for, since its job, state and
  // error are overwritten here.
  void vStart(std::function<void()> job) {
    {
      std::lock_guard<std::mutex> l(_m);
      _job = std::move(job);
      _bDone = false;
      _error = nullptr;
    }
    _cv.notify_all();
  }
  // Waits for the job; its error is raised again here.
  void vWait() {
    std::unique_lock<std::mutex> l(_m);
    _cv.wait(l, [this] { return _bDone; });
    // The exchange clears the stored error, so it is raised once and a second vWait returns
    // normally.
    if (_error) std::rethrow_exception(std::exchange(_error, nullptr));
  }

 private:
  // Holds the mutex except while a job runs. Job, flags and error are thus touched under the lock,
  // while the caller can work in parallel with the job.
  void _vLoop() {
    std::unique_lock<std::mutex> l(_m);
    for (;;) {
      _cv.wait(l, [this] { return _bQuit || _job; });
      // Awake without a job means _bQuit is set. Testing the job rather than the flag is what lets
      // a pending job finish first.
      if (!_job) return;
      std::function<void()> job = std::move(_job);
      // A moved-from std::function has an unspecified state; without this reset the loop could
      // take the same job for a new one.
      _job = nullptr;
      l.unlock();
      std::exception_ptr error;
      try {
        job();
      } catch (...) {
        error = std::current_exception();
        qv::deleteError();
      }
      l.lock();
      _error = error;
      // Set under the same lock as _error, so a waiting caller sees both or neither. One condition
      // variable serves both directions, hence notify_all.
      _bDone = true;
      _cv.notify_all();
    }
  }
  std::mutex _m;
  std::condition_variable _cv;
  std::function<void()> _job;
  // _bDone starts true, so vWait before the first vStart returns at once instead of blocking for
  // ever.
  bool _bDone = true, _bQuit = false;
  std::exception_ptr _error;
  // Must stay the last member: members are built in order of declaration, and the thread uses the
  // mutex, the condition variable and the flags as soon as it starts.
  std::thread _thread;
};

// Runs work(i, rays) for the records in order while a second thread fetches the next
// record's rays (fetch(i, rays)), so reading and binning overlap. The abort check runs on
// the caller's thread before records 0, 10, 20, ...; true when it aborted. The container
// library serialises the calls on a handle, and only the fetching thread calls it.
template <class Fetch, class Work>
bool bPipelined(uint32_t n, TRays (&rays)[2], const TAbortCheck& abort, Fetch&& fetch, Work&& work) {
  // The two buffers alternate: while work reads rays[i % 2], the fetch of record i + 1 fills the
  // other one. For i = 4 work has buffer 0 and the fetch buffer 1.
  if (!n) return false;
  TFetcher fetcher;
  fetcher.vStart([&] { fetch(0u, rays[0]); });
  for (uint32_t i = 0; i < n; ++i) {
    // Record i is already being fetched at this point. The fetch is waited for because it writes
    // into the caller's buffers, and its error is dropped because the run is given up anyway.
    if (bAbortAt(abort, i, n)) {
      try {
        fetcher.vWait();
      } catch (...) {
        qv::deleteError();
      }
      return true;
    }
    // Record i must be complete before work reads it, and the fetcher must be idle before it gets
    // the next job.
    fetcher.vWait();
    // i is captured by value: the loop increments it while this fetch may still be running.
    if (i + 1 < n) fetcher.vStart([&, i] { fetch(i + 1, rays[(i + 1) % 2]); });
    try {
      // If work fails, the running fetch is waited for first. An error of that fetch is swallowed
      // so that the caller gets work's error, which the final throw raises again.
      work(i, rays[i % 2]);
    } catch (...) {
      try {
        fetcher.vWait();
      } catch (...) {
        qv::deleteError();
      }
      throw;
    }
  }
  return false;
}

}  // namespace

// ---- angle grids ------------------------------------------------------------------------

double dGetCellSolidAngle(int line, double dTheta, double dPhi, double factor) {
  double lo = line * dTheta - dTheta / 2, hi = line * dTheta + dTheta / 2;
  // A pole line is one cap of half a step over the full circle, whatever the column. The cap at
  // 180 is computed as its mirror image at 0: for 10 degree steps both are (1 - cos 5) * 2 pi =
  // 0.0239 sr.
  if (lo <= 0 || hi >= 180) {
    lo = 0;
    hi = dTheta / 2;
    dPhi = 360;
  }
  return (std::cos(lo * kDegToRad) - std::cos(hi * kDegToRad)) * dPhi * kDegToRad * factor;
}

// Builds a grid whose cells are centred on multiples of the steps. Lines include both poles,
// columns leave out 360 because it is the same place as 0: steps of 0.2 give 901 lines and 1800
// columns. The negated comparisons also refuse NaN.
TAngleGrid angleGrid(double dTheta, double dPhi) {
  if (!(dTheta > 0) || !(dPhi > 0) || dTheta > 180 || dPhi > 360)
    throw qv::error(kErrCalc, __FILE__, __LINE__,
                    QV_LANG("Ungültige Winkelschritte (Theta %g, Phi %g)", "Invalid angle steps (theta %g, phi %g)"),
                    dTheta, dPhi);
  TAngleGrid g;
  g.dTheta = dTheta;
  g.dPhi = dPhi;
  g.nColumns = static_cast<uint32_t>(360.0 / dPhi + 0.5);
  g.nLines = static_cast<uint32_t>(180.0 / dTheta + 0.5) + 1;
  return g;
}

bool bAngleCell(const TAngleGrid& g, double theta, double phi, uint32_t& line, uint32_t& column) {
  // Out of range (or not a number): a cast to unsigned would land it in an arbitrary cell.
  if (!(theta >= 0 && theta <= 180 && phi >= 0 && phi <= 360)) return false;
  line = static_cast<uint32_t>(theta / g.dTheta + 0.5) % g.nLines;
  column = static_cast<uint32_t>(phi / g.dPhi + 0.5) % g.nColumns;
  return true;
}

// Adds each ray's value to its cell and returns how many rays had angles outside the grid. It adds
// to what the cells already hold, so the records of a run can be binned one after another into the
// same picture.
uint64_t ulBinRays(const TAngleGrid& g, float** lines, const float* phi, const float* theta, const float* value,
                   uint32_t count) {
  uint64_t skipped = 0;
  uint32_t l = 0, c = 0;
  for (uint32_t k = 0; k < count; ++k) {
    if (bAngleCell(g, theta[k], phi[k], l, c))
      lines[l][c] += value[k];
    else
      ++skipped;
  }
  return skipped;
}

// Turns summed flux into flux per solid angle, or per area when factor is R squared. A pole line
// is divided by its whole cap. Call it once, after the last record; further rays could not be
// added to the result.
void vDivideBySolidAngle(const TAngleGrid& g, float** lines, double factor) {
  for (uint32_t r = 0; r < g.nLines; ++r) {
    const double omega = dGetCellSolidAngle(int(r), g.dTheta, g.dPhi, factor);
    float* p = lines[r];
    for (uint32_t c = 0; c < g.nColumns; ++c) p[c] = static_cast<float>(p[c] / omega);
  }
}

// Example: a step of 80 gives three lines, and the last one is at 180 although 2 * 80 is 160.
double dSphereLineTheta(const TAngleGrid& g, uint32_t line) {
  // The last line is the cap round theta 180 also where the step does not divide 180.
  return line + 1 == g.nLines ? 180.0 : std::min(180.0, line * g.dTheta);
}

namespace {

// The lines of a theta grid as rows of a LID: gamma = 180 - theta, so row k is line
// nLines - 1 - k; each row's gamma bounds as dGetCellSolidAngle bounds the line (pole lines
// are caps of half a step).
void vGammaRows(const TAngleGrid& g, std::vector<double>& lo, std::vector<double>& hi) {
  // The outputs are cleared, then filled with one entry per row, ordered by growing gamma.
  lo.clear();
  hi.clear();
  for (uint32_t k = 0; k < g.nLines; ++k) {
    const uint32_t line = g.nLines - 1 - k;
    double a = line * g.dTheta - g.dTheta / 2, b = line * g.dTheta + g.dTheta / 2;
    if (a <= 0) {
      a = 0;
      b = g.dTheta / 2;
    } else if (b >= 180) {
      a = 180 - g.dTheta / 2;
      b = 180;
    }
    // The turn to gamma reverses the interval, so the upper theta bound gives the lower gamma
    // bound: theta 175 to 180 becomes gamma 0 to 5.
    lo.push_back(Gyra::dGammaOfTheta(b));
    hi.push_back(Gyra::dGammaOfTheta(a));
  }
}

}  // namespace

// Collects the area the scan covered, one patch per image record: its theta range and its phi with
// the half width to either side. A container without images gives an empty coverage and its tables
// are not asked for.
Gyra::TScanCoverage scanCoverage(const QVRAYFILE_FUNC& t, QVRHANDLE h) {
  uint32_t n = 0;
  QVR_LIB(t, t.ulGetNumberImages(h, &n));
  std::vector<float> phi(n), thetaMin(n), thetaMax(n), halfWidth(n);
  if (n) QVR_LIB(t, t.ulGetImageTables(h, phi.data(), nullptr, thetaMin.data(), thetaMax.data(), halfWidth.data(), nullptr));
  Gyra::TScanCoverage cover;
  for (uint32_t i = 0; i < n; ++i) cover.vAddImage(thetaMin[i], thetaMax[i], phi[i], halfWidth[i]);
  return cover;
}

void vDivideByCoveredPart(const TAngleGrid& g, float** lines, const Gyra::TScanCoverage& cover) {
  std::vector<double> lo, hi;
  vGammaRows(g, lo, hi);
  const Gyra::TScanCoverage::TPartialCells cells = cover.vPartialCells(int(g.nColumns), g.dPhi, lo, hi);
  // A pole line holds its whole cap: the cap's share is the mean of its columns' shares.
  std::vector<double> capShare(g.nLines, double(g.nColumns));
  for (const auto& [cell, share] : cells) capShare[cell % g.nLines] -= 1 - share;
  for (const auto& [cell, share] : cells) {
    const uint32_t line = g.nLines - 1 - uint32_t(cell % g.nLines), column = uint32_t(cell / g.nLines);
    // Pole lines are left out here because each of their columns stands for the whole cap; they
    // are corrected by the cap's share below.
    if (line != 0 && line + 1 != g.nLines) lines[line][column] = static_cast<float>(lines[line][column] / share);
  }
  for (uint32_t k : {0u, g.nLines - 1}) {
    const double share = capShare[k] / g.nColumns;
    const uint32_t line = g.nLines - 1 - k;
    if (share < 1)
      for (uint32_t c = 0; c < g.nColumns; ++c) lines[line][c] = static_cast<float>(lines[line][c] / share);
  }
}

// ---- images -----------------------------------------------------------------------------

TImage::TImage() {
  // Throws when no handle can be had, so a constructed TImage owns one and the destructor gives it
  // back.
  if (ulImage_CreateHandle(2, &_h) != 0)
    throw qv::error(kErrCalc, __FILE__, __LINE__, QV_LANG("Fehler beim Anfordern von Speicher", "Memory alloc error"));
}
TImage::~TImage() {
  if (_h) ulImage_DeleteHandle(&_h);
}
// The order is lines, then columns. Callers ask for the row pointers after this call, as they
// belong to the allocated picture.
void TImage::vAlloc(int32_t lines, int32_t columns) { QVR_UTIL(ulImage_Alloc1(_h, lines, columns, 0, 0)); }
// Row pointers into the image's own memory, indexed [line][column]. They are used while the TImage
// lives and are not freed by the caller.
float** TImage::lines() const {
  void** p = nullptr;
  QVR_UTIL(ulImage_GetLinePtrs(_h, &p));
  return reinterpret_cast<float**>(p);
}
int32_t TImage::iLines() const {
  int32_t l = 0;
  ulImage_GetSize(_h, &l, nullptr, nullptr, nullptr);
  return l;
}
int32_t TImage::iColumns() const {
  int32_t c = 0;
  ulImage_GetSize(_h, nullptr, &c, nullptr, nullptr);
  return c;
}

// Reserves a temporary file for target and returns its path, which this object keeps. The order is
// sTemp for each file, write it, then commit() once for the group.
const std::string& TResultFiles::sTemp(const std::string& target) {
  // A file the user may not write is refused before anything is computed into it; a link
  // is written through.
  return _files.rAdd(target, std::filesystem::path(target).extension().string()).tempPath();
}

void TResultFiles::commit() {
  // The one save rule for a group of files: the last checks and the renames under the
  // folders' locks, all files or none. Results can be made again: no forced disk sync.
  _files.commit(false);
}

// Column c lies at phi c * step and line l at theta l * step, as bAngleCell sorts them; both axes
// therefore start at 0.
TPictureLabel TPictureLabel::intensity(const TAngleGrid& g) {
  return {QV_LANG("Lichtstärke", "Luminous intensity"), "cd", 0, g.dPhi, 0, g.dTheta};
}
TPictureLabel TPictureLabel::illuminance(const TAngleGrid& g) {
  return {QV_LANG("Beleuchtungsstärke", "Illuminance"), "lx", 0, g.dPhi, 0, g.dTheta};
}

// Writes the image to file, while an error names target, the path the user chose. Without a label
// the picture gets no coordinate system.
void vWriteImageFile(QVIMAGEHANDLE image, const std::string& file, const std::string& target,
                     const TPictureLabel* label) {
  QVCOORDSYSHANDLE cs = nullptr;
  // Refers to cs rather than copying it, so it frees the handle created further down, also when
  // one of the calls in between throws. It does nothing while cs is still null.
  struct TGuard {
    QVCOORDSYSHANDLE& h;
    ~TGuard() {
      if (h) ulCoordinatesystem_DeleteHandle(&h);
    }
  } guard{cs};
  if (label) {
    QVR_UTIL(ulCoordinatesystem_CreateHandle(&cs));
    QVR_UTIL(ulCoordinatesystem_SetNameW(cs, u"Theta/Phi"));
    QVR_UTIL(ulCoordinatesystem_SetValueUnitW(cs, qvutils::toUtf16(label->sValue).c_str(),
                                              qvutils::toUtf16(label->sUnit).c_str(), 0, 0, 0, 0));
    QVR_UTIL(ulCoordinatesystem_SetXYAxisW(cs, u"Phi", u"\u00b0", u"Theta", u"\u00b0", u""));
    // For each axis the step comes first, then the value at the origin.
    QVR_UTIL(ulCoordinatesystem_SetScalingParam(cs, label->dPhiStep, label->dPhi0, label->dThetaStep, label->dTheta0));
  }
  if (ulImage_WriteFile3W(image, qvutils::toUtf16(file).c_str(), 1, cs) != 0)
    throw qv::error(kErrCalc, __FILE__, __LINE__,
                    QV_LANG("Fehler beim Schreiben der Datei %s: %s", "Error writing file %s: %s"), target.c_str(),
                    utilError().c_str());
}

namespace {
// The image into file (a temporary one of target's).
void vWriteImageFile(const TImage& image, const std::string& file, const std::string& target,
                     const TPictureLabel* label = nullptr) {
  vWriteImageFile(image.handle(), file, target, label);
}
}  // namespace

// The single-file case of the temporary-then-commit sequence; an exception while writing leaves
// before commit().
void vWriteImage(const TImage& image, const std::string& path, const TPictureLabel* label) {
  TResultFiles files;
  vWriteImageFile(image, files.sTemp(path), path, label);
  files.commit();
}

// ---- container runs ---------------------------------------------------------------------

std::string sLibraryError(const QVRAYFILE_FUNC& t) {
  // Two calls: the first asks for the size, the second fetches the text. The size counts the
  // terminating zero, so 1 already means an empty text, and the string is cut at that zero
  // afterwards.
  uint32_t n = 0;
  t.ulGetErrorText(nullptr, 0, &n);
  if (n <= 1) return {};
  std::string s(n, '\0');
  t.ulGetErrorText(s.data(), n, nullptr);
  s.resize(std::strlen(s.c_str()));
  return s;
}

// Fills counts with the rays of each record and returns the largest, or 0 without records. Callers
// size their buffers with it and pass it on as the capacity of each read.
uint32_t ulReadRayCounts(const QVRAYFILE_FUNC& t, QVRHANDLE h, std::vector<uint32_t>& counts) {
  uint32_t n = 0;
  QVR_LIB(t, t.ulGetNumberImages(h, &n));
  counts.assign(n, 0);
  if (n) QVR_LIB(t, t.ulGetImageTables(h, nullptr, nullptr, nullptr, nullptr, nullptr, counts.data()));
  return counts.empty() ? 0 : *std::max_element(counts.begin(), counts.end());
}

// Sums the rays' values by direction and writes them as an intensity picture. An abort returns the
// counts reached so far and writes no file.
TRunResult vCalcLidProjection(const QVRAYFILE_FUNC& t, QVRHANDLE h, const std::string& path,
                              const TAbortCheck& abort) {
  try {
    qv::vRefuseWriteProtected(path);  // before the work, not after it
    std::vector<uint32_t> counts;
    const uint32_t most = ulReadRayCounts(t, h, counts);
    // A fixed grid of 0.2 degrees, 901 lines by 1800 columns, independent of the scan's own steps.
    const TAngleGrid g = angleGrid(0.2, 0.2);
    TImage image;
    image.vAlloc(int32_t(g.nLines), int32_t(g.nColumns));
    float** lines = image.lines();
    TRunResult res;
    TRays rays[2] = {TRays(most), TRays(most)};
    res.bAborted = bPipelined(
        uint32_t(counts.size()), rays, abort,
        [&](uint32_t i, TRays& r) {
          // Asks for phi, theta and value alone. The call runs on the fetching thread, where a
          // failure is caught and raised again by vWait on the caller's thread.
          QVR_LIB(t, t.ulGetRays(h, i, 2, 1, 1, most, &r.count, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                 r.v[0].data(), r.v[1].data(), r.v[2].data(), 0));
        },
        [&](uint32_t, TRays& r) {
          // Picture and counters are touched by this job alone, which runs on the caller's thread,
          // so they need no lock.
          res.ullSkipped += ulBinRays(g, lines, r.v[0].data(), r.v[1].data(), r.v[2].data(), r.count);
          res.ullRays += r.count;
        });
    if (res.bAborted) return res;
    vDivideBySolidAngle(g, lines, 1);
    const TPictureLabel label = TPictureLabel::intensity(g);
    vWriteImage(image, path, &label);
    return res;
  }
  QV_CATCH_TRACE("qvr::vCalcLidProjection")
}

// Largest size within maxSize that keeps the shape of nP by nT camera pictures of W by H pixels.
// For 1000 x 1000 pictures, 4 by 8 of them and a limit of 800, the full width would need a height
// of 1600, so the height becomes 800 and the width 400. The products are formed in 64 bits because
// they outgrow 32.
TMergeSize mergedSize(int32_t W, int32_t H, int32_t nP, int32_t nT, int32_t maxSize) {
  if (W <= 0 || H <= 0 || nP <= 0 || nT <= 0 || maxSize <= 0)
    throw qv::error(kErrCalc, __FILE__, __LINE__, QV_LANG("Keine Bilder im Bereich", "No images in the range"));
  TMergeSize s;
  s.iWidth = maxSize;
  s.iHeight = int32_t(int64_t(s.iWidth) * H * nT / (int64_t(W) * nP));
  if (s.iHeight > maxSize) {
    s.iHeight = maxSize;
    s.iWidth = int32_t(int64_t(s.iHeight) * W * nP / (int64_t(H) * nT));
  }
  return s;
}

// Counts positions within the limits, ends included. The limits are taken as given, whereas
// vMergeCamPics widens its own by half a scan step on each side.
uint32_t ulCountImagesInRange(const std::vector<float>& phi, const std::vector<float>& theta, double theta1,
                              double theta2, double phi1, double phi2) {
  uint32_t n = 0;
  for (size_t i = 0; i < phi.size() && i < theta.size(); ++i)
    if (theta[i] >= theta1 && theta[i] <= theta2 && phi[i] >= phi1 && phi[i] <= phi2) ++n;
  return n;
}

// Lays the camera pictures of the chosen range side by side in one picture, phi to the right and
// theta downwards, each scaled into the rectangle its record covers. Pixels are placed, not
// summed, so no solid angle is involved.
TRunResult vMergeCamPics(const QVRAYFILE_FUNC& t, QVRHANDLE h, const TMergeParams& p, const std::string& path,
                         const TAbortCheck& abort) {
  try {
    qv::vRefuseWriteProtected(path);  // before the work, not after it
    std::vector<uint32_t> counts;
    const uint32_t most = ulReadRayCounts(t, h, counts);
    const uint32_t n = uint32_t(counts.size());
    std::vector<float> phiOf(n), thetaOf(n);
    if (n) QVR_LIB(t, t.ulGetImageTables(h, phiOf.data(), thetaOf.data(), nullptr, nullptr, nullptr, nullptr));
    std::vector<int32_t> xs(most), ys(most), vs(most);
    int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    QVR_LIB(t, t.ulGetImageArea(h, &x0, &y0, &x1, &y1));
    // The area's corners are both part of it, hence the + 1.
    const int32_t W = x1 - x0 + 1, H = y1 - y0 + 1;
    float dTheta = 0, dPhi = 0;
    QVR_LIB(t, t.ulGetScanGrid(h, nullptr, nullptr, &dTheta, nullptr, nullptr, &dPhi));
    // Scan positions are the centres of their pictures, so the range grows by half a step on each
    // side. Theta 0 to 40 in steps of 10 becomes -5 to 45, which makes nT = 5.
    const double tMin = p.dTheta1 - dTheta / 2.0, tMax = p.dTheta2 + dTheta / 2.0;
    const double pMin = p.dPhi1 - dPhi / 2.0, pMax = p.dPhi2 + dPhi / 2.0;
    // A step of 0 gives a count of 0, which mergedSize refuses with an error before anything is
    // divided by it.
    const int32_t nP = dPhi > 0 ? int32_t((pMax - pMin) / dPhi) : 0;
    const int32_t nT = dTheta > 0 ? int32_t((tMax - tMin) / dTheta) : 0;
    const TMergeSize size = mergedSize(W, H, nP, nT, p.iMaxSize);
    // Output pixels per degree of theta and of phi.
    const double sT = size.iHeight / (tMax - tMin), sP = size.iWidth / (pMax - pMin);
    float cx = 0, cy = 0;
    QVR_LIB(t, t.ulGetZeroPoint(h, &cx, &cy));
    TImage image;
    image.vAlloc(size.iHeight, size.iWidth);
    float** lines = image.lines();
    TRunResult res;
    for (uint32_t i = 0; i < n; ++i) {
      if (bAbortAt(abort, i, n)) {
        res.bAborted = true;
        return res;
      }
      // Written as a negation so that a position that is not a number is skipped too.
      if (!(thetaOf[i] >= tMin && thetaOf[i] <= tMax && phiOf[i] >= pMin && phiOf[i] <= pMax)) continue;
      float a = 0, b = 0, hw = 0;
      QVR_LIB(t, t.ulGetImageDetails(h, i, &a, &b, &hw, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr));
      // The record's theta limits may come in either order; sorted, T is the upper and B the lower
      // edge of its rectangle.
      if (a > b) std::swap(a, b);
      const double L = (phiOf[i] - hw - pMin) * sP, R = (phiOf[i] + hw - pMin) * sP;
      const double T = (a - tMin) * sT, B = (b - tMin) * sT;
      uint32_t count = 0;
      QVR_LIB(t, t.ulGetRayPixels(h, i, most, &count, xs.data(), ys.data(), vs.data()));
      for (uint32_t k = 0; k < count; ++k) {
        // The zoom works about the zero point, then the area's corner is moved to 0. With cx =
        // 100, x0 = 20 and zoom 2, pixel 110 goes to 120 and then to 100.
        const double xsr = (xs[k] - cx) * p.dZoom + cx - x0, ysr = (ys[k] - cy) * p.dZoom + cy - y0;
        // Pixels the zoom pushes out of the area are dropped; otherwise they would be drawn into
        // the neighbouring pictures.
        if (!(xsr >= 0 && xsr < W && ysr >= 0 && ysr < H)) continue;
        // From the position within the W by H picture to the record's rectangle, rounded to the
        // nearest pixel. Rectangles at the rim can reach beyond the output, so the result is
        // checked before it is used as an index.
        const int32_t X = int32_t(xsr * (R - L) / W + L + 0.5), Y = int32_t(ysr * (B - T) / H + T + 0.5);
        if (X >= 0 && X < size.iWidth && Y >= 0 && Y < size.iHeight)
          lines[Y][X] = static_cast<float>(static_cast<uint32_t>(vs[k]));
      }
      // Counts the pixels read, including those cropped above.
      res.ullRays += count;
    }
    vWriteImage(image, path);
    return res;
  }
  QV_CATCH_TRACE("qvr::vMergeCamPics")
}

// Solves |P + tt * D| = R for a direction D of length 1, which the formula takes for granted. It
// uses the crossing nearer to P, which may lie behind it: P = (2, 0, 0), D = (1, 0, 0) and R2 = 1
// give b = 2, s = 1, tt = -1 and the point (1, 0, 0).
bool bSphereHit(const double P[3], const double D[3], double R2, double& theta, double& phi) {
  const double b = P[0] * D[0] + P[1] * D[1] + P[2] * D[2];
  const double c = P[0] * P[0] + P[1] * P[1] + P[2] * P[2] - R2;
  const double disc = b * b - c;
  // A ray that just touches the sphere counts as a miss, and so does one with a NaN in its data.
  if (!(disc > 0)) return false;
  const double s = std::sqrt(disc);
  const double tt = b >= 0 ? -b + s : -b - s;
  double r = 0;
  vGeometry_CartesianToSphere3d(P[0] + tt * D[0], P[1] + tt * D[1], P[2] + tt * D[2], &r, &theta, &phi);
  return true;
}

namespace {
// A value that grows with the angle of (x, y) from +x towards +y over [0, 2 pi), in [0, 4).
inline double pseudoAngle(double x, double y) {
  const double d = std::fabs(x) + std::fabs(y);
  const double p = d > 0 ? x / d : 1.0;
  return y >= 0 ? 1 - p : 3 + p;
}
}  // namespace

// Prepares the cell borders once, so that iCell can sort a hit by comparisons alone. The cosines
// fall and the pseudo-angles rise with k; the binary searches depend on that order.
TSphereCells::TSphereCells(const TAngleGrid& g, double R2) : _g(g), _R2(R2) {
  for (uint32_t k = 1; k < g.nLines; ++k) _cosBound.push_back(std::cos((k - 0.5) * g.dTheta * M_PI / 180.0));
  for (uint32_t k = 1; k <= g.nColumns; ++k) {
    const double a = (k - 0.5) * g.dPhi * M_PI / 180.0;
    // A last border at a full turn would wrap to 0 and break the rising order. 4.0 lies above
    // every pseudo-angle instead. A phi step of 144 does this: 3 columns, the last border at 2.5 *
    // 144 = 360.
    _phiBound.push_back(a >= 2 * M_PI ? 4.0 : pseudoAngle(std::cos(a), std::sin(a)));
  }
}

// Finds the crossing as bSphereHit does, but goes straight to the grid cell without computing the
// angles. Returns 1 for a hit, 0 for a miss and -1 for a point without a usable direction; line
// and column are set only for 1.
int TSphereCells::iCell(const double P[3], const double D[3], uint32_t& line, uint32_t& column) const {
  const double b = P[0] * D[0] + P[1] * D[1] + P[2] * D[2];
  const double c = P[0] * P[0] + P[1] * P[1] + P[2] * P[2] - _R2;
  const double disc = b * b - c;
  if (!(disc > 0)) return 0;
  const double s = std::sqrt(disc);
  const double tt = b >= 0 ? -b + s : -b - s;
  const double x = P[0] + tt * D[0], y = P[1] + tt * D[1], z = P[2] + tt * D[2];
  const double r = std::sqrt(x * x + y * y + z * z);
  if (!(r > 0)) return -1;
  // Line: the number of cell borders (theta (k - 1/2) * step) at or above the hit's theta,
  // compared as cosines; the same cell as rounding theta / step.
  const double cz = z / r;
  // With a step of 10 the borders lie at 5, 15, 25 and so on. A hit at theta 12 has cosine 0.978,
  // below cos 5 = 0.996 but above cos 15 = 0.966, so one border is passed and the line is 1.
  line = uint32_t(std::partition_point(_cosBound.begin(), _cosBound.end(), [cz](double cb) { return cz <= cb; }) -
                  _cosBound.begin());
  // Column: the number of borders (phi (k - 1/2) * step) at or below the hit's phi, compared
  // as pseudo-angles (the same order as the angles themselves).
  const double pa = pseudoAngle(x, y);
  // Past the last border the count equals nColumns, and the modulo leads back to column 0: with a
  // step of 10, phi 357 passes all 36 borders up to 355.
  column = uint32_t(std::partition_point(_phiBound.begin(), _phiBound.end(), [pa](double b) { return b <= pa; }) -
                    _phiBound.begin()) %
           _g.nColumns;
  return 1;
}

// Sums the flux where the rays cross a sphere about the origin and writes two files, the
// illuminance picture at path and the matching LID beside it as .qvl. The radius is in the unit of
// the ray positions. An abort writes neither file.
TSphereResult vCalcIlluminanceSphere(const QVRAYFILE_FUNC& t, QVRHANDLE h, double radius, double dPhi,
                                     double dTheta, const std::string& path, const TAbortCheck& abort) {
  try {
    // Both files are refused before the work, not after it.
    qv::vRefuseWriteProtected(path);
    qv::vRefuseWriteProtected(sReplaceExtension(path, ".qvl"));
    const double R2 = radius * radius;
    // Refuses a radius of 0 and NaN, with which no ray could hit and the division by area would
    // fail.
    if (!(R2 > 0))
      throw qv::error(kErrCalc, __FILE__, __LINE__, QV_LANG("Ungültiger Kugelradius %g", "Invalid sphere radius %g"),
                      radius);
    std::vector<uint32_t> counts;
    const uint32_t most = ulReadRayCounts(t, h, counts);
    const TAngleGrid g = angleGrid(dTheta, dPhi);
    TImage image;
    image.vAlloc(int32_t(g.nLines), int32_t(g.nColumns));
    float** lines = image.lines();
    TSphereResult res;
    const TSphereCells cells(g, R2);
    TRays rays[2] = {TRays(most), TRays(most)};
    res.bAborted = bPipelined(
        uint32_t(counts.size()), rays, abort,
        [&](uint32_t i, TRays& r) {
          auto& v = r.v;
          const uint32_t e = t.ulGetRays(h, i, 1, 1, 0, most, &r.count, v[0].data(), v[1].data(), v[2].data(),
                                         v[3].data(), v[4].data(), v[5].data(), nullptr, nullptr, v[6].data(), 0);
          // Thrown on the fetching thread; bPipelined raises it again on the caller's thread.
          if (e != 0)
            throw qv::error(qv::kUnknownError, __FILE__, __LINE__,
                            QV_LANG("Fehler beim Aufruf von ulGetRays(), Rückgabewert: %d",
                                    "Error on call ulGetRays(), Returncode: %d"),
                            int(e));
        },
        [&](uint32_t, TRays& r) {
          const auto& v = r.v;
          for (uint32_t k = 0; k < r.count; ++k) {
            const double P[3] = {v[0][k], v[1][k], v[2][k]}, D[3] = {v[3][k], v[4][k], v[5][k]};
            uint32_t l = 0, c = 0;
            // Three outcomes are kept apart: misses feed the percentage in the report, hits add to
            // the cell and to the total flux, and points that cannot be placed are counted as
            // skipped.
            const int hit = cells.iCell(P, D, l, c);
            if (hit == 0) {
              ++res.ullMisses;
            } else if (hit > 0) {
              lines[l][c] += v[6][k];
              res.dHitFlux += v[6][k];
            } else {
              ++res.ullSkipped;
            }
          }
          res.ullRays += r.count;
        });
    if (res.bAborted) return res;
    // Pole lines: the whole cap's flux, the same in every column.
    for (uint32_t l : {0u, g.nLines - 1}) {
      // The division below uses the whole cap's area for each pole column, so every column must
      // first hold the flux of the whole cap rather than its own slice.
      double sum = 0;
      for (uint32_t c = 0; c < g.nColumns; ++c) sum += lines[l][c];
      for (uint32_t c = 0; c < g.nColumns; ++c) lines[l][c] = static_cast<float>(sum);
    }
    // With R squared as factor the cells are divided by their area on the sphere, which makes the
    // result an illuminance.
    vDivideBySolidAngle(g, lines, R2);
    vDivideByCoveredPart(g, lines, scanCoverage(t, h));

    // One group for both files, so picture and LID are replaced together or not at all.
    TResultFiles files;
    const std::string& pf = files.sTemp(path);
    const TPictureLabel label = TPictureLabel::illuminance(g);
    vWriteImageFile(image, pf, path, &label);
    float photo = 0, cam = 0;
    QVR_LIB(t, t.ulGetFluxes(h, &photo, &cam, nullptr));
    // Percentage of rays that missed, reported as its complement: 20 misses among 1000 rays give
    // 2, shown as 98. The conditions here and below avoid a division by zero for a container
    // without rays or without photometer flux.
    const double m = res.ullRays ? double(res.ullMisses) * 100.0 / double(res.ullRays) : 0.0;
    const double u = photo > 0 ? res.dHitFlux * 100.0 / photo : 0.0;
    const TFormatNumber fmt(5);
    // Shown in the page's memo: the screen's decimal sign.
    res.sReport = qv::screenFormat(QV_LANG("Lichtstrom Photom.: %s lm, Lichtstrom Kam.: %s lm, %.4lf %% Strahlen "
                                           "verwendet, %.4lf %% Lichtstrom verwendet",
                                           "Luminous flux photom.: %s lm, luminous flux cam.: %s lm, %.4lf %% of the "
                                           "rays used, %.4lf %% of the luminous flux used"),
                                   fmt.screen(photo).c_str(), fmt.screen(cam).c_str(), 100.0 - m, u);
    const std::string lidPath = sReplaceExtension(path, ".qvl");
    res.sReport += qv::format(QV_LANG("\nGeschrieben: '%s' (Beleuchtungsstärke) und '%s' (Lichtstärkeverteilung)",
                                      "\nWritten: '%s' (illuminance) and '%s' (luminous intensity distribution)"),
                              path.c_str(), lidPath.c_str());

    const std::string& qvl = files.sTemp(sReplaceExtension(path, ".qvl"));
    // The container's LID file with the sphere's LID in place of the container's: its rows are
    // the sphere's lines turned to gamma = 180 - theta (row k is line nLines - 1 - k), its
    // values per 1000 lm of the flux that reached the sphere, the flux it states; the keys of
    // its maximum and of the rows and planes that hold data are those of its values.
    QVR_LIB(t, t.ulWriteLidFile(h, qvl.c_str(), 1));
    // The temporary file is read back, changed in memory and overwritten in place; the final name
    // is not touched before commit().
    QVMemIniFile text;
    text.vReadFromIniFile(qvl);
    Gyra::TLvkData lid;
    lid.vReadIni(&text, nullptr);
    lid.vInitWinkelCEbenen(int(g.nColumns), dPhi);
    lid.vInitAnzahlLichtstaerken(int(g.nLines), dTheta);
    // The angles are set one by one because the poles must be exactly 0 and 180 even when the step
    // does not divide 180. Row 0 takes the last line, theta 180.
    for (uint32_t k = 0; k < g.nLines; ++k)
      lid.rGetGammaAngles()[k] = Gyra::dGammaOfTheta(dSphereLineTheta(g, g.nLines - 1 - k));
    const double perKlm = res.dHitFlux > 0 ? 1000 / res.dHitFlux : 0.0;
    for (uint32_t c = 0; c < g.nColumns; ++c)
      for (uint32_t k = 0; k < g.nLines; ++k)
        lid.vSetLichtstaerke(int(c), int(k), double(lines[g.nLines - 1 - k][c]) * R2 * perKlm);
    lid.vSetBasis(1000);
    lid.vSetLichtstrom(res.dHitFlux);
    lid.vSetValid(true);
    // Must follow the loop above, since it derives the range from the values.
    lid.vCalcValidLidRange();
    lid.vWriteIni(&text, nullptr, true);
    text.vOverwriteFile(qvl);
    files.commit();
    return res;
  }
  QV_CATCH_TRACE("qvr::vCalcIlluminanceSphere")
}

// ---- double scan ------------------------------------------------------------------------

double dPhiDeviation(double phi) {
  if (phi < 90) return phi;
  if (phi < 270) return phi - 180;
  return phi - 360;
}

// Sorts the record numbers by scan plane: first gets those at phi 0, second those at phi 180, each
// in rising order. Records at any other phi go into neither list.
void vSplitHalves(const QVRAYFILE_FUNC& t, QVRHANDLE h, std::vector<uint32_t>& first, std::vector<uint32_t>& second) {
  first.clear();
  second.clear();
  uint32_t n = 0;
  QVR_LIB(t, t.ulGetNumberImages(h, &n));
  for (uint32_t i = 0; i < n; ++i) {
    float phi = 0;
    QVR_LIB(t, t.ulGetImagePosition(h, i, &phi, nullptr, nullptr, nullptr, nullptr, nullptr));
    // Round the circle: a record at phi 359.99 lies 0.01 from the plane at 0.
    if (Gyra::dPhiApart(phi, 0) < 0.02)
      first.push_back(i);
    else if (Gyra::dPhiApart(phi, 180) < 0.02)
      second.push_back(i);
  }
}

namespace {
// The grid of a half's picture: the scan's theta step, phi by 0.05 degrees.
TAngleGrid halfGrid(const QVRAYFILE_FUNC& t, QVRHANDLE h) {
  float dTheta = 0;
  QVR_LIB(t, t.ulGetScanGrid(h, nullptr, nullptr, &dTheta, nullptr, nullptr, nullptr));
  // Both halves and their labels use this grid, which is what makes the two pictures equal in size
  // for vCrossCorrelation. angleGrid throws if the scan's theta step is not positive.
  return angleGrid(dTheta, 0.05);
}

// One half's intensity picture into image; its mean phi deviation. step() is asked before
// every record (true: stop at once, the picture unfinished); done counts the records.
double dHalfImage(const QVRAYFILE_FUNC& t, QVRHANDLE h, const std::vector<uint32_t>& records,
                  const std::string& halfName, TImage& image, const std::function<bool()>& step, uint32_t& done) {
  try {
    if (records.empty())
      throw qv::error(kErrCalc, __FILE__, __LINE__,
                      QV_LANG("Keine Strahlen in der %s-Hälfte", "No rays in the %s half"), halfName.c_str());
    std::vector<uint32_t> counts;
    const uint32_t most = ulReadRayCounts(t, h, counts);
    std::vector<float> phi(most), theta(most), flux(most);
    const TAngleGrid g = halfGrid(t, h);
    image.vAlloc(int32_t(g.nLines), int32_t(g.nColumns));
    float** lines = image.lines();
    double mean = 0;
    for (uint32_t rec : records) {
      // The 0 returned here is not a mean. The caller tells the two apart by its own abort flag.
      if (step && step()) return 0;
      uint32_t count = 0;
      if (t.ulGetRays(h, rec, 1, 0, 1, most, &count, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                      phi.data(), theta.data(), flux.data(), 0) != 0)
        throw qv::error(kErrCalc, __FILE__, __LINE__,
                        QV_LANG("Fehler beim Lesen der Strahlen von Bild %ld", "Error getting rays from image %ld"),
                        long(rec));
      double sum = 0;
      uint32_t used = 0, l = 0, c = 0;
      for (uint32_t k = 0; k < count; ++k) {
        // Rays outside the grid are left out of the mean as well as the picture. A record with
        // none left is an error, which also keeps the division by used from being one by zero.
        if (!bAngleCell(g, theta[k], phi[k], l, c)) continue;
        lines[l][c] += flux[k];
        sum += dPhiDeviation(phi[k]);
        ++used;
      }
      if (used == 0)
        throw qv::error(kErrCalc, __FILE__, __LINE__,
                        QV_LANG("Keine Strahlen in der %s-Hälfte", "No rays in the %s half"), halfName.c_str());
      // Each record weighs the same, however many rays it has: means of 1 from 10 rays and 0 from
      // 1000 rays give 0.5.
      mean += sum / used;
      // Counts on across both halves, so the progress shown does not start again with the second
      // one.
      ++done;
    }
    mean /= double(records.size());
    vDivideBySolidAngle(g, lines, 1);
    return mean;
  }
  QV_CATCH_TRACE("qvr::dHalfImage")
}

// One sum per line in exponent form, in the order of the shifts.
std::string sCorrelationText(const std::vector<double>& sums) {
  std::string text;
  for (double v : sums) text += qv::format("%e\n", v);
  return text;
}
}  // namespace

// Writes one half on its own. The empty step function means it cannot be aborted; halfName appears
// in error messages only.
double dHalfPicture(const QVRAYFILE_FUNC& t, QVRHANDLE h, const std::vector<uint32_t>& records, const std::string& path,
                    const std::string& halfName) {
  try {
    TImage image;
    uint32_t done = 0;
    const double mean = dHalfImage(t, h, records, halfName, image, {}, done);
    const TPictureLabel label = TPictureLabel::intensity(halfGrid(t, h));
    vWriteImage(image, path, &label);
    return mean;
  }
  QV_CATCH_TRACE("qvr::dHalfPicture")
}

// Writes 1.pf and 2.pf, the pictures of the 0 and 180 degree halves, and 1.txt with their
// correlation. The names are appended to folder as it is, so it must end with a separator.
TDoubleScanResult vCalcDoubleScan(const QVRAYFILE_FUNC& t, QVRHANDLE h, const std::string& folder,
                                  const TAbortCheck& abort) {
  try {
    for (const char* name : {"1.pf", "2.pf", "1.txt"}) qv::vRefuseWriteProtected(folder + name);  // before the work
    std::vector<uint32_t> first, second;
    vSplitHalves(t, h, first, second);
    const uint32_t total = uint32_t(first.size() + second.size());
    TDoubleScanResult res;
    uint32_t done = 0;
    // Once set, bAborted stays set and the callback is not asked again. Unlike bAbortAt this asks
    // before every record.
    const std::function<bool()> step = [&] { return res.bAborted = res.bAborted || (abort && abort(done, total)); };
    TImage a, b;
    res.dMean1 = dHalfImage(t, h, first, "0°", a, step, done);
    if (res.bAborted) return res;
    res.dMean2 = dHalfImage(t, h, second, "180°", b, step, done);
    // Asked once more with done equal to total, before the correlation, which cannot be
    // interrupted.
    if (res.bAborted || step()) return res;
    // Nine sums for shifts of -4 to 4 columns; at 0.05 degrees per column that is -0.2 to 0.2
    // degrees.
    const std::vector<double> sums = vCrossCorrelation(a, b, 4);
    TResultFiles files;
    const TPictureLabel label = TPictureLabel::intensity(halfGrid(t, h));
    vWriteImageFile(a, files.sTemp(folder + "1.pf"), folder + "1.pf", &label);
    vWriteImageFile(b, files.sTemp(folder + "2.pf"), folder + "2.pf", &label);
    qv::writeFileAtomically(files.sTemp(folder + "1.txt"), sCorrelationText(sums));
    files.commit();
    return res;
  }
  QV_CATCH_TRACE("qvr::vCalcDoubleScan")
}

// For each shift k from -s to s, sums the products of a cell in a and the cell k columns further
// in b. The result has 2 * s + 1 entries and shift k stands at index k + s; the shift with the
// largest sum is where the pictures match best.
std::vector<double> vCrossCorrelation(const TImage& a, const TImage& b, int s) {
  int32_t la = 0, ca = 0, fla = 0, fca = 0, lb = 0, cb = 0, flb = 0, fcb = 0;
  ulImage_GetSize(a.handle(), &la, &ca, &fla, &fca);
  ulImage_GetSize(b.handle(), &lb, &cb, &flb, &fcb);
  // The pictures must agree in size and in the numbers of their first line and column, since both
  // are read with the same indices.
  if (la != lb || ca != cb || fla != flb || fca != fcb)
    throw qv::error(kErrCalc, __FILE__, __LINE__,
                    QV_LANG("Die Bilder sind nicht gleich groß", "Images not equal size"));
  std::vector<double> out;
  float** A = a.lines();
  float** B = b.lines();
  for (int k = -s; k <= s; ++k) {
    double sum = 0;
    for (int32_t l = 0; l < la; ++l)
      for (int32_t j = 0; j + 1 < ca; ++j) {
        // Columns go round the phi circle. The remainder of a negative number is negative in C++,
        // hence the correction: j = 0 and k = -4 with 7200 columns give -4, then 7196.
        int32_t w = (j + k) % ca;
        if (w < 0) w += ca;
        sum += double(A[l][j]) * double(B[l][w]);
      }
    out.push_back(sum);
  }
  return out;
}

// The same correlation for two picture files. The text file is written after both have been read
// and compared, so a failure before that leaves it alone.
std::vector<double> vCrossCorrelationFiles(const std::string& a, const std::string& b, int s,
                                           const std::string& txtPath) {
  try {
    TImage A, B;
    for (auto [img, name] : {std::pair{&A, &a}, std::pair{&B, &b}})
      if (ulImage_ReadFile1W(img->handle(), qvutils::toUtf16(*name).c_str(), 1) != 0)
        throw qv::error(kErrCalc, __FILE__, __LINE__,
                        QV_LANG("Fehler beim Lesen der Datei %s", "Error reading file %s"), name->c_str());
    const std::vector<double> sums = vCrossCorrelation(A, B, s);
    qv::writeFileAtomically(txtPath, sCorrelationText(sums));
    return sums;
  }
  QV_CATCH_TRACE("qvr::vCrossCorrelationFiles")
}

// ---- near-field LID -----------------------------------------------------------------------

void vWriteNearFieldLid(const QVRAYFILE_FUNC& t, QVRHANDLE h, const std::string& path) {
  try {
    // Works on a copy of the header, so the open container keeps its own LID.
    QVMemIniFile mem = headerCopy(t, h);

    float cStep = 0, gStep = 0;
    QVR_LIB(t, t.ulLidGetResolution(h, &cStep, &gStep));
    // Rounded counts: the C planes leave out 360, the gamma angles include both ends. Steps of 2.5
    // degrees give 144 planes and 73 angles.
    const int nC = int(360.0 / cStep + 0.5), nG = int(180.0 / gStep + 1.5);
    if (nC <= 0 || nG <= 1)
      throw qv::error(kErrCalc, __FILE__, __LINE__, QV_LANG("Ungültige Datengröße", "Invalid data size"));
    std::vector<float> values(size_t(nC) * size_t(nG));
    if (t.ulLidGenGetLidData(h, nullptr, nullptr, values.data()) != 0)
      throw qv::error(qv::kUnknownError, __FILE__, __LINE__,
                      QV_LANG("Fehler in ulLidGenGetLidData()", "Error in ulLidGenGetLidData()"));
    float flux = 0;
    QVR_LIB(t, t.ulGetFluxes(h, &flux, nullptr, nullptr));
    // Converts to values per 1000 lm: with a flux of 500 lm they are doubled. Without a flux they
    // stay as read.
    if (flux * 0.001 > 0)
      for (float& v : values) v = float(v * (1.0 / (flux * 0.001)));

    // The header's LID makes way for the recalculated one, whatever grid it had, and its keys
    // say how the new one was made (at the photometer's distance, not the header's near field).
    Gyra::TLvkData made, lvk;
    QVR_LIB(t, qvrayfile::ulLidGetResultLid(h, made));
    lvk.vWriteRecalculatedLid(&mem, made, nC, cStep, nG, gStep, values);
    mem.vOverwriteFile(path);
  }
  QV_CATCH_TRACE("qvr::vWriteNearFieldLid")
}

// Copies a LID into a picture, one column per C plane and one line per gamma angle, and creates
// its coordinate system. On success the caller owns *cs and must delete it; on an error *cs is
// left as it was.
void ulLidToImage(void* lid, TImage& image, QVCOORDSYSHANDLE* cs) {
  try {
    uint32_t nG = 0, nC = 0;
    ulLid_GetParamUL(lid, 50, &nG, 0, 0);
    ulLid_GetParamUL(lid, 51, &nC, 0, 0);
    // At least two gamma angles are needed, because the axis step below is divided by nG - 1.
    if (nG <= 1 || nC == 0)
      throw qv::error(kErrCalc, __FILE__, __LINE__, QV_LANG("Ungültige Datengröße", "Invalid data size"));
    if (ulImage_Alloc1(image.handle(), int32_t(nG), int32_t(nC), 0, 0) != 0)
      throw qv::error(kErrCalc, __FILE__, __LINE__,
                      QV_LANG("Fehler beim Anfordern von Speicher", "Memory alloc error"));
    // The values in the unit the picture names: candela, each LID by its own flux (a file's
    // values are per 1000 lm of it, 1366 "cd" at the pole of a part of 250 lm).
    float toCd = 1;
    QVR_UTIL(ulLid_GetParamF(lid, 57, &toCd, 0, 0));
    float** lines = image.lines();
    for (uint32_t c = 0; c < nC; ++c)
      for (uint32_t g = 0; g < nG; ++g) {
        float v = 0;
        if (ulLid_GetLidValue(lid, c, g, &v) != 0)
          throw qv::error(kErrCalc, __FILE__, __LINE__,
                          QV_LANG("Fehler beim Lesen des LVK-Wertes (%ld, %ld)", "Error getting LID value (%ld, %ld)"),
                          long(c), long(g));
        lines[nG - 1 - g][c] = v * toCd;
      }
    std::vector<float> ca(nC), ga(nG);
    ulLid_GetCAngles(lid, ca.data(), nC);
    ulLid_GetGAngles(lid, ga.data(), nG);
    QVCOORDSYSHANDLE h = nullptr;
    QVR_UTIL(ulCoordinatesystem_CreateHandle(&h));
    // Until *cs is set nobody else knows the handle, so a failure in between has to delete it
    // here.
    try {
      QVR_UTIL(ulCoordinatesystem_SetNameW(h, u"LID"));
      QVR_UTIL(ulCoordinatesystem_SetValueUnitW(h, u"I", u"cd", 0, 0, 0, 0));
      QVR_UTIL(ulCoordinatesystem_SetXYAxisW(h, u"L", u"\u00b0", u"V", u"\u00b0", u""));
      // The mean step from first to last angle: 72 planes from 0 to 355 give 5. A single plane has
      // no step and gets 0.
      const double xs = nC > 1 ? (ca[nC - 1] - ca[0]) / double(nC - 1) : 0.0;
      const double ys = (ga[nG - 1] - ga[0]) / double(nG - 1);
      QVR_UTIL(ulCoordinatesystem_SetScalingParam(h, xs, ca[0], ys, ga[0]));
      QVR_UTIL(ulImage_SetCoordSystem(image.handle(), h));
    } catch (...) {
      ulCoordinatesystem_DeleteHandle(&h);
      throw;
    }
    *cs = h;
  }
  QV_CATCH_TRACE("qvr::ulLidToImage")
}

// The filter writes into a second image; adding 0.0 with the original as the target then serves as
// the copy back.
void vSmoothImage(TImage& image, int n) {
  TImage tmp;
  if (ulImageProcessing_BoxFilter(image.handle(), tmp.handle(), n) != 0 ||
      ulImageProcessing_Arithmetic2a(tmp.handle(), 0.0, image.handle(), kImgOpAdd) != 0)
    throw qv::error(kErrCalc, __FILE__, __LINE__,
                    QV_LANG("Fehler beim Glätten des Bildes: %s", "Error smoothing image: %s"), utilError().c_str());
}

// Replaces the last extension only, and an empty ext removes it: "a.b.qvl" becomes "a.b".
std::string sReplaceExtension(const std::string& path, const std::string& ext) {
  return std::filesystem::path(path).replace_extension(ext).string();
}

// The pictures lie beside the LID file: "lamp.qvl" gives "lamp_cam.pf", "lamp_photo.pf" and
// "lamp_diff.pf".
TSanityPictures sanityPictureNames(const std::string& lidPath) {
  const std::string base = sReplaceExtension(lidPath, "");
  return {base + "_cam.pf", base + "_photo.pf", base + "_diff.pf"};
}

namespace {
// Owns the coordinate system that ulLidToImage hands out. h must be empty when it is passed on,
// because the new handle overwrites it.
struct TCoordGuard {
  QVCOORDSYSHANDLE h = nullptr;
  ~TCoordGuard() {
    if (h) ulCoordinatesystem_DeleteHandle(&h);
  }
};
struct TLidHandle {
  void* h = nullptr;
  TLidHandle() { QVR_UTIL(ulLid_CreateHandle(&h)); }
  ~TLidHandle() { ulLid_DeleteHandle(&h); }
};

// One LID of the file (mode 0 camera, 1 photometer) as image and coordinate system.
void readLidImage(const std::string& lidPath, uint32_t mode, TImage& image, TCoordGuard& cs) {
  TLidHandle lid;
  if (ulLid_ReadQVLFile(lid.h, lidPath.c_str(), mode) != 0) {
    // The library's reason says what the file lacks (no photometer LID, no LID at all).
    const std::string reason = utilError();
    throw qv::error(kErrCalc, __FILE__, __LINE__,
                    QV_LANG("Fehler beim Lesen der Datei %s%s%s", "Error reading file %s%s%s"), lidPath.c_str(),
                    reason.empty() ? "" : ": ", reason.c_str());
  }
  ulLidToImage(lid.h, image, &cs.h);
}

// Which cells of the camera LID's grid the scan's travel reaches (the LID file's "Fahrweg": a
// theta beyond 180 lies over the pole, at phi + 180): its gamma angles whose cell the travel's
// theta range meets, and its C planes whose cell its phi range meets. Without a travel, every
// cell. Picture line l is gamma index lines - 1 - l.
struct TTravelCells {
  std::vector<char> line, column;
};
TTravelCells travelCells(const std::string& lidPath, int32_t lines, int32_t columns) {
  // Everything is marked as reached to begin with; this is the answer when the file states no
  // travel or its LID grid does not match the picture.
  TTravelCells cells{std::vector<char>(size_t(std::max(lines, 0)), 1), std::vector<char>(size_t(std::max(columns, 0)), 1)};
  QVMemIniFile text;
  text.vReadFromIniFile(lidPath);
  const Gyra::TScanTravel travel = Gyra::travelOf(text);
  Gyra::TLvkData lid;
  lid.vReadIni(&text, nullptr);
  const std::vector<double>& g = lid.rGetGammaAngles();
  const std::vector<double>& c = lid.rGetCAngles();
  if (!travel.bKnown || int32_t(g.size()) != lines || int32_t(c.size()) != columns) return cells;
  const double dg = lid.dGetDg(), dc = lid.dGetDc();
  // The travel may be stated in either direction, so its ends are sorted.
  const double tLo = std::min(travel.dThetaMin, travel.dThetaMax), tHi = std::max(travel.dThetaMin, travel.dThetaMax);
  const double pLo = std::min(travel.dPhiMin, travel.dPhiMax), pHi = std::max(travel.dPhiMin, travel.dPhiMax);
  std::fill(cells.line.begin(), cells.line.end(), 0);
  std::fill(cells.column.begin(), cells.column.end(), 0);
  // Which sides of the pole the travel touches: straight for points at their own phi, turned for
  // those beyond the pole, which lie at phi + 180.
  bool turned = false, straight = false;
  // The range is sampled at 3601 points, which finds every cell it meets as long as a cell is
  // wider than a 3600th of the range.
  constexpr int kSteps = 3600;
  for (int k = 0; k <= kSteps; ++k) {
    const Gyra::TSpherePlace p = Gyra::placeOnSphere(tLo + (tHi - tLo) * k / kSteps, 0);
    (p.dAzimuth != 0 ? turned : straight) = true;
    const double gamma = Gyra::dGammaOfTheta(p.dPolar);
    // A cell reaches half a step to either side of its angle, cut off at 0 and 180. The small
    // tolerance keeps a travel that ends exactly on a border from losing the cell to rounding.
    for (size_t j = 0; j < g.size(); ++j)
      if (gamma >= std::max(0.0, g[j] - dg / 2) - 1e-9 && gamma <= std::min(180.0, g[j] + dg / 2) + 1e-9)
        cells.line[size_t(lines) - 1 - j] = 1;
  }
  // A full turn reaches every plane; sampling is needed only for less.
  if (pHi - pLo >= 360 - 1e-9) {
    std::fill(cells.column.begin(), cells.column.end(), 1);
  } else {
    // A plane counts when a sampled phi falls into its cell directly, or through the pole for the
    // turned part. A theta travel that crosses the pole therefore marks planes on both sides.
    for (int k = 0; k <= kSteps; ++k) {
      const double phi = pLo + (pHi - pLo) * k / kSteps;
      for (size_t i = 0; i < c.size(); ++i)
        if ((straight && Gyra::dPhiApart(c[i], phi) <= dc / 2 + 1e-9) ||
            (turned && Gyra::dPhiApart(c[i], phi + 180) <= dc / 2 + 1e-9))
          cells.column[i] = 1;
    }
  }
  return cells;
}

// The photometer picture where the scan's travel reaches (travelCells), 0 elsewhere.
void vKeepWhereMeasured(const std::string& lidPath, const TImage& photo, TImage& out) {
  const int32_t lines = photo.iLines(), columns = photo.iColumns();
  const TTravelCells cells = travelCells(lidPath, lines, columns);
  out.vAlloc(lines, columns);
  float** p = photo.lines();
  float** o = out.lines();
  for (int32_t l = 0; l < lines; ++l)
    for (int32_t k = 0; k < columns; ++k) o[l][k] = cells.line[size_t(l)] && cells.column[size_t(k)] ? p[l][k] : 0.f;
}

// shownAs is the final name, used in the error in place of the temporary path.
void writeWithCs(const TImage& image, const std::string& path, QVCOORDSYSHANDLE cs, const std::string& shownAs) {
  if (ulImage_WriteFile3W(image.handle(), qvutils::toUtf16(path).c_str(), 1, cs) != 0)
    throw qv::error(kErrCalc, __FILE__, __LINE__,
                    QV_LANG("Fehler beim Schreiben der Datei %s", "Error writing file %s"), shownAs.c_str());
}
}  // namespace

// Writes the camera LID, the photometer LID and their relative difference as three pictures. They
// are committed together at the end, so a file whose LIDs cannot be compared leaves none of them.
TSanityPictures vWriteSanityPictures(const std::string& lidPath) {
  try {
    const TSanityPictures names = sanityPictureNames(lidPath);
    TResultFiles files;
    TImage cam, photo;
    {
      // Its own block, because the camera's coordinate system is done with after writing. The
      // photometer's lives on and is used again for the difference.
      TCoordGuard cs;
      readLidImage(lidPath, 0, cam, cs);
      writeWithCs(cam, files.sTemp(names.sCam), cs.h, names.sCam);
    }
    TCoordGuard cs;
    readLidImage(lidPath, 1, photo, cs);
    writeWithCs(photo, files.sTemp(names.sPhoto), cs.h, names.sPhoto);
    // The two LIDs of one file may lie on different grids; say which, so the user knows
    // the file cannot be compared rather than that something went wrong.
    if (cam.iLines() != photo.iLines() || cam.iColumns() != photo.iColumns())
      throw qv::error(kErrCalc, __FILE__, __LINE__,
                      QV_LANG("Die Bilder sind nicht gleich groß: in '%s' hat die Kamera-Lvk %d C-Ebenen und %d "
                              "Gamma-Winkel, die Photometer-Lvk %d C-Ebenen und %d Gamma-Winkel",
                              "Images not equal size: in '%s' the camera LID has %d C planes and %d gamma "
                              "angles, the photometer LID %d C planes and %d gamma angles"),
                      lidPath.c_str(), cam.iColumns(), cam.iLines(), photo.iColumns(), photo.iLines());

    // The difference compares what both measured: the photometer's values only where the
    // camera's scan reached (a supplement of the part round the pole showed -79 % wherever its
    // camera measured nothing), so the box filter mixes the same cells into both at the edge.
    TImage seen;
    // Masked before any smoothing, while photo still holds the values as read. The camera and
    // photometer pictures were written above, so the smoothing affects the difference alone.
    vKeepWhereMeasured(lidPath, photo, seen);
    vSmoothImage(cam, 3);
    vSmoothImage(photo, 3);
    vSmoothImage(seen, 3);
    TImage diff, tmp;
    diff.vAlloc(cam.iLines(), cam.iColumns());
    if (ulImageProcessing_Arithmetic2b(cam.handle(), seen.handle(), diff.handle(), kImgOpSubtract) != 0)
      throw qv::error(kErrCalc, __FILE__, __LINE__, " ");
    double lo = 0, hi = 0;
    if (ulImage_GetMinMax(photo.handle(), &lo, &hi) != 0) throw qv::error(kErrCalc, __FILE__, __LINE__, " ");
    // One hundredth of the photometer's maximum, so the division gives percent of that maximum: at
    // a peak of 500 cd, a difference of 20 cd is 20 / 5 = 4 %. The maximum comes from the whole
    // photometer picture, not from the masked one.
    const double m = hi * 0.01;
    if (ulImageProcessing_Arithmetic2a(diff.handle(), m, tmp.handle(), kImgOpDivide) != 0 ||
        ulImageProcessing_Arithmetic2a(tmp.handle(), 0.0, diff.handle(), kImgOpAdd) != 0)
      throw qv::error(kErrCalc, __FILE__, __LINE__, " ");
    // Changes the photometer's coordinate system in place. It must come after the photometer
    // picture is written, or that file would be labelled in percent.
    QVR_UTIL(ulCoordinatesystem_SetValueUnitW(cs.h, u"I-diff-rel", u"%", 0, 0, 0, 0));
    vSmoothImage(diff, 3);
    writeWithCs(diff, files.sTemp(names.sDiff), cs.h, names.sDiff);
    files.commit();
    return names;
  }
  QV_CATCH_TRACE("qvr::vWriteSanityPictures")
}

// The header may hold the photometer's data under either of two section names; one is enough. The
// ini handle is borrowed from the container and not freed here.
bool bHasPhotometerLid(const QVRAYFILE_FUNC& t, QVRHANDLE h) {
  void* ini = nullptr;
  QVR_LIB(t, t.ulGetHeaderIni(h, &ini));
  const auto handle = static_cast<QVINIHANDLE>(ini);
  return ulIniFile_SectionExistsA(handle, "PhotoLvk") != 0 || ulIniFile_SectionExistsA(handle, "Lvk/Photodata") != 0;
}

// An independent copy of the container's header, made by way of its text: the first call asks for
// the size, the second fetches the text, which is cut at its terminating zero before it is parsed.
QVMemIniFile headerCopy(const QVRAYFILE_FUNC& t, QVRHANDLE h) {
  void* ini = nullptr;
  QVR_LIB(t, t.ulGetHeaderIni(h, &ini));
  uint32_t size = 0;
  if (ulIniFile_WriteToStringA(static_cast<QVINIHANDLE>(ini), nullptr, 0, &size) != 0 || size == 0)
    throw qv::error(0x100000, __FILE__, __LINE__, " ");
  std::string text(size, '\0');
  if (ulIniFile_WriteToStringA(static_cast<QVINIHANDLE>(ini), text.data(), size, nullptr) != 0)
    throw qv::error(0x100000, __FILE__, __LINE__, " ");
  text.resize(std::strlen(text.c_str()));
  QVMemIniFile mem;
  mem.vReadFromString(text);
  return mem;
}

void vLidGridSteps(const QVRAYFILE_FUNC& t, QVRHANDLE h, float& dTheta, float& dPhi) {
  QVR_LIB(t, t.ulGetScanGrid(h, nullptr, nullptr, &dTheta, nullptr, nullptr, &dPhi));
  const Gyra::TScanSteps steps = Gyra::scanStepsOf(headerCopy(t, h));
  dTheta = std::max(dTheta, float(steps.dTheta));
  dPhi = std::max(dPhi, float(steps.dPhi));
}

// The header's Current entry names the subsection to read: "A" leads to "ObjektivWechsel/A".
// Without a PhotoRadius there the radius is 1.
double dPhotoRadius(const QVRAYFILE_FUNC& t, QVRHANDLE h) {
  void* ini = nullptr;
  QVR_LIB(t, t.ulGetHeaderIni(h, &ini));
  char current[260] = {};
  ulIniFile_ReadStringA(static_cast<QVINIHANDLE>(ini), "ObjektivWechsel", "Current", "", current, sizeof current, 0,
                        nullptr);
  float r = 1.0f;
  const std::string section = qv::format("ObjektivWechsel/%s", current);
  ulIniFile_ReadFloatA(static_cast<QVINIHANDLE>(ini), section.c_str(), "PhotoRadius", 1.0f, &r);
  return r;
}

}  // namespace qvr
