// What the ray entries keep per container handle.
#pragma once

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "QVRayFileExtension.h"
#include "TBasisGenerator.h"
#include "TPlane.h"
#include "TImageRayFileRead.h"
#include "TLvkData.h"

class TDistPictManager;

namespace qvrayfile {

// Collects the rays the generator base makes of one image record.
class TRayCollector : public Gyra::TBasisGenerator {
 public:
  struct TOut {
    uint32_t max = 0, count = 0;
    bool lidFrame = false, angles = false;
    float *x, *y, *z, *dx, *dy, *dz, *phi, *theta, *value;
  };
  TOut* out = nullptr;
  using TBasisGenerator::Transformation;

  void vSetRayOrigin(double x, double y, double z) override {
    _o[0] = x;
    _o[1] = y;
    _o[2] = z;
  }
  void vEmitRay(double dx, double dy, double dz, double amplitude) override {
    TOut& o = *out;
    if (o.count >= o.max) return;
    double p[4] = {_o[0], _o[1], _o[2], 1}, d[4] = {dx, dy, dz, 0};
    if (o.lidFrame) {
      double tp[4], td[4];
      Transformation.vTransform(p, tp);
      Transformation.vTransformDirection(d, td);
      std::copy(tp, tp + 3, p);
      std::copy(td, td + 3, d);
    }
    const uint32_t k = o.count++;
    if (o.angles) {
      double ph = 0, th = 0;
      vCalcThetaPhiOfDirection(d[0], d[1], d[2], ph, th);
      if (o.phi) o.phi[k] = float(ph);
      if (o.theta) o.theta[k] = float(th);
    } else {
      if (o.x) o.x[k] = float(p[0]);
      if (o.y) o.y[k] = float(p[1]);
      if (o.z) o.z[k] = float(p[2]);
      if (o.dx) o.dx[k] = float(d[0]);
      if (o.dy) o.dy[k] = float(d[1]);
      if (o.dz) o.dz[k] = float(d[2]);
    }
    if (o.value) o.value[k] = float(amplitude);
  }
  void vEmitRayThetaSpan(double dx, double dy, double dz, double a, const double&, const double&) override {
    vEmitRay(dx, dy, dz, a);
  }
  void vEmitRayDirectionSpan(double dx, double dy, double dz, double a, const double*, const double*) override {
    vEmitRay(dx, dy, dz, a);
  }

 private:
  double _o[3] = {0, 0, 0};
};


// Settings of the LID recalculation (angles in degrees, lengths in m).
struct TLidSettings {
  float nearFieldRadius = 1;
  bool nearField = false;
  float smoothPhi = 3, smoothTheta = 3;
  bool smooth = false;
  float t[3] = {0, 0, 0}, r[3] = {0, 0, 0};
  bool transform = false;
  float phiStep = 0, thetaStep = 0;  // 0: the container's scan steps
};

class TRayState : public TExtensionState {
 public:
  enum class ERun { Idle, Running, Done, Failed, Cancelled };

  // Reads the file the handle holds (held), never its name again.
  explicit TRayState(const qv::TFileInUse& held, QVMemIniFile& header);
  ~TRayState() override;
  void vStop(uint32_t waitMs) override;

  Gyra::TImageRayFileRead reader;
  std::string path;
  // The handle's own camera model, made from its header on first use.
  std::shared_ptr<TDistPictManager> pModel(QVMemIniFile& header);
  void vDropModel() { _model.reset(); }
  std::unique_ptr<TRayCollector> collectors[2];  // by noise mode
  // Calibration pictures rotated or scaled on this handle (null: the container's).
  std::shared_ptr<Rastr::TFloatPicture> phiEdit, thetaEdit;
  std::string embedded;  // the folder whose pictures this file took

  // ---- LID recalculation: a worker thread of its own
  TLidSettings lid;
  void vStart(QVMemIniFile& header, float flux);
  ERun eRun(int* percent, uint32_t* code, std::string* text);
  // The result (values cd per 1000 lm) and the steps it was made with; false without one.
  bool bResult(Gyra::TLvkData& out, float& phiStep, float& thetaStep, float& flux);

 private:
  void _vWork(std::shared_ptr<const qv::TFileInUse> file, std::shared_ptr<QVMemIniFile> header, TLidSettings s,
              std::shared_ptr<const Rastr::TFloatPicture> phi, std::shared_ptr<const Rastr::TFloatPicture> theta);
  std::shared_ptr<TDistPictManager> _model;
  std::thread _worker;
  std::mutex _workerMutex;  // start, stop and release of the worker, from any thread
  std::mutex _mutex;
  std::condition_variable _ended;
  std::atomic<bool> _cancel{false};
  std::atomic<int> _percent{0};
  ERun _run = ERun::Idle;
  uint32_t _code = 0;
  std::string _text;
  Gyra::TLvkData _result;
  float _resultPhi = 0, _resultTheta = 0, _flux = 0;
};

// Test seam: called by every recalculation worker before image i (null: nothing).
extern std::atomic<void (*)(int32_t image)> gLidWorkerHook;

// The handle's ray state (made on first use; refuses without an open file).
TRayState& rRayState(TContainerAccess& a);
// The same, first taking the pictures of a folder embedded on handle h while no file was open.
TRayState& rRayState(TContainerAccess& a, QVRHANDLE h);

}  // namespace qvrayfile
