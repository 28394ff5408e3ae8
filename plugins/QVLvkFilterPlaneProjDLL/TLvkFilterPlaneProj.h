// "Illuminance distribution on a plane": projects the host's LID onto a receiving plane
// and writes the illuminance as a float image plane (".pf", axes in mm, values in lx),
// and optionally the illuminance at listed plane positions (".txt").
#pragma once

#include <cstdio>
#include <memory>
#include <string>

#include "AtomicFile.h"

#include "TLvkFilter.h"
#include "TTransformations.h"

class TLvkFilterPlaneProj : public TLvkFilter {
 public:
  TLvkFilterPlaneProj();
  ~TLvkFilterPlaneProj() override;

  // 0 ok, 2 a LID lookup failed, 3 the image cannot be created, 6 preparing the LID, the
  // plane parameters or the position list failed. Nothing is left at the destination
  // unless the run succeeds; earlier files there stay until then, and both are replaced
  // together or not at all.
  int iStart(const char* destination) override;
  int iShowParameterForm() override;

  // Illuminance at plane point (u, v) in m, after a run has set up LID and plane.
  int iIlluminance(double u, double v, float& e) const;

 private:
  struct TRunParam {
    float sizeX, sizeY, resX, resY;                    // m, pixels per m
    float planeRotX, planeRotY, planeRotZ;             // degrees
    float planeX, planeY, planeZ;                      // m
    float lidRotX, lidRotY, lidRotZ;                   // degrees
    float lidX, lidY, lidZ;                            // m
    bool zxy;
  };
  int _iRun(const std::string& destination);
  // The scratch files of the image and, with a list active, of the values: 0, or the run's
  // result (3 image, 6 values) with the error pending.
  int _iOpenOutput();
  // Whether the run evaluates a position list, and the list it reads ("" when none is active).
  bool _bPosListActive() const;
  std::string _sPosListPath();
  int _iComputePlane();
  int _iEvaluatePositions();
  void _vCloseAndWriteCoordinateSystem();
  void _vDiscardOutput();
  // Puts the image and the value list in place together (qv::TAtomicFiles); on failure the
  // earlier files stay, the error is registered and the run's result (3 image, 6 value list)
  // returned.
  int _iCommitOutput();

  std::unique_ptr<qv::TAtomicFiles> _pOutput;  // this run's scratch files
  FILE* _pImageFile = nullptr;
  std::string _sImagePath, _sTextPath;          // where this run's files land
  std::string _sImageTemp, _sTextTemp;          // where they are written first
  bool _bTextWritten = false;
  intptr_t _lid = 0;
  TRunParam _p{};
  TTransformations _plane;
  double _normal[4] = {0, 0, -1, 1};
  int32_t _columns = 0, _lines = 0;
};
