// LID computation: binned camera flux or photometer readings to intensities,
// smoothing, pole values and normalisation to 1000 lm.
#include <Eigen/Dense>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>

#include "AtomicFile.h"
#include "LvkText.h"
#include "TGyra530Config.h"
#include "TLanguage.h"
#include "TLvkData.h"
#include "TReportFile.h"
#include "qvexception.h"

namespace Gyra {

namespace {
constexpr double kPi = 3.141592653589793;

const char* kindWord(int iKind) {
  switch (iKind) {
    case 0: return "normphoto";
    case 1: return "refphoto";
    default: return "camphoto";
  }
}
}  // namespace

double TLvkData::dGauss(double x, double sigma) {
  return std::exp(-x * x / (2 * sigma * sigma)) / (sigma * std::sqrt(6.2831852));
}

double TLvkData::_dFluxIntegral() const {
  double sum = 0;
  for (int i = 0; i < _iNg; ++i) {
    const double omega = dGetSolidAngle(i);
    for (int c = 0; c < _iMc; ++c) sum += dGetLichtstaerke(c, i) * omega;
  }
  // A cell the scan covers in part counts with that part.
  for (const auto& [cell, share] : _vPartialCells)
    if (cell < _vValues.size()) sum -= _vValues[cell] * dGetSolidAngle(int(cell % size_t(_iNg))) * (1 - share);
  return sum;
}

void TLvkData::_vDumpIfDebug(const std::string& name) {
  if (_iDebugLevel <= 0) return;
  try {
    _vWriteDebugFile(name.c_str());
  } catch (const qv::Error& e) {
    // A diagnostic dump that cannot be written must not stop the computation.
    _vLog("dump '%s' not written: %s", name.c_str(), e.text().c_str());
    qv::deleteError();
  }
}

void TLvkData::vCalcLvk(bool bCameraData, int iPhotometerKind) {
  try {
    _vLog("TLvkData::vCalcLvk(_bCameraData: %d, _iPhotometerKind: %d):", bCameraData, iPhotometerKind);
    const std::string kind = kindWord(iPhotometerKind);
    const std::string raw = bCameraData ? std::string("cam_lvk0_roh.txt") : kind + "_lvk0_roh.txt";
    if (_iDebugLevel >= 10) {
      // Developer's replay of a raw grid: taken from the "_Temp2" folder below the
      // configuration's base folder when it is there.
      std::string path = getGyraGlobalConfig().srGetBasePathA() + "_Temp2/" + raw;
      std::error_code ec;
      if (std::filesystem::exists(path, ec)) {
        _vReadDebugRaw(path.c_str());
      } else {
        _vLog("raw grid '%s' not found, computed grid kept", path.c_str());
      }
    }
    _vDumpIfDebug(raw);
    vCalcValidLidRange();
    vKamera_CalcLichtstaerke();
    if (bCameraData) {
      _vDumpIfDebug("cam_lvk1_calclichtstaerke.txt");
      vKamera_LvkSmooth();
      _vDumpIfDebug("cam_lvk2_smooth.txt");
      vKamera_SetPole();
      _vDumpIfDebug("cam_lvk3_setpole.txt");
      vKamera_NormKLumen();
      _vDumpIfDebug("cam_lvk4_normklumen.txt");
    } else {
      _vDumpIfDebug(kind + "_lvk1_calclichtstaerke.txt");
      vPhotometer_SetPole();
      _vDumpIfDebug(kind + "_lvk2_polesmooth_setpole.txt");
      vPhotometer_NormKLumen();
      _vDumpIfDebug(kind + "_lvk3_normklumen.txt");
    }
    _vCalcIMaxPosition();
  }
  QV_CATCH_TRACE("TLvkData::vCalcLvk")
}

void TLvkData::vSmoothLvk() {
  try {
    _vLog("TLvkData::vSmoothLvk():");
    _vDumpIfDebug("sm_lvk0_src.txt");
    vKamera_LvkSmooth();
    _vDumpIfDebug("sm_lvk1_smooth.txt");
    vKamera_SetPole();
    _vDumpIfDebug("sm_lvk2_setpole.txt");
    vKamera_NormKLumen();
    _vDumpIfDebug("sm_lvk3_normklumen.txt");
    _vCalcIMaxPosition();
  }
  QV_CATCH_TRACE("TLvkData::vSmoothLvk")
}

void TLvkData::vCalcValidLidRange() {
  try {
    _vLog("TLvkData::vCalcValidLidRange():");
    auto hasData = [&](bool bRow, int k) {
      for (int j = 0, n = bRow ? _iMc : _iNg; j < n; ++j)
        if ((bRow ? dGetLichtstaerke(j, k) : dGetLichtstaerke(k, j)) != 0) return true;
      return false;
    };
    // First index with data from below, then the first from above down to it.
    auto range = [&](bool bRow, int n, int& beg, int& end) {
      beg = n - 1;
      end = 0;
      for (int k = 0; k < n; ++k)
        if (hasData(bRow, k)) {
          beg = k;
          break;
        }
      for (int k = n - 1; k >= beg && k >= 0; --k)
        if (hasData(bRow, k)) {
          end = k;
          break;
        }
    };
    range(true, _iNg, _iThetaBegPos, _iThetaEndPos);
    range(false, _iMc, _iPhiBegPos, _iPhiEndPos);
    _vLog("  -> iThetaBegIdx: %d, iThetaEndIdx: %d, iPhiBegIdx: %d, iPhiEndIdx: %d", _iThetaBegPos,
          _iThetaEndPos, _iPhiBegPos, _iPhiEndPos);
  }
  QV_CATCH_TRACE("TLvkData::vCalcValidLidRange")
}

void TLvkData::vKamera_CalcLichtstaerke() {
  try {
    _vLog("TLvkData::vKamera_CalcLichtstaerke():");
    for (int i = 0; i < _iNg; ++i) {
      double omega = dGetSolidAngle(i);
      if (!(omega > 0)) continue;  // a degenerate grid (step 0) has no cells to divide by
      for (int c = 0; c < _iMc; ++c) vSetLichtstaerke(c, i, dGetLichtstaerke(c, i) / omega);
    }
    // A cell the scan covers in part holds the flux of that part: it is divided by that part.
    for (const auto& [cell, share] : _vPartialCells)
      if (cell < _vValues.size() && dGetSolidAngle(int(cell % size_t(_iNg))) > 0) _vValues[cell] /= share;
  }
  QV_CATCH_TRACE("TLvkData::vKamera_CalcLichtstaerke")
}

void TLvkData::vKamera_LvkSmooth() {
  try {
    _vLog("TLvkData::vKamera_LvkSmooth(): bSmoothDefault: %d, bSmoothUser: %d", _bSmoothDefault, _bSmoothUser);
    if (_bSmoothDefault) {
      vKamera_LvkSmooth_Gauss(0);
      _vDumpIfDebug("cam_lvk2a_smoothgauss.txt");
    }
    if (_bSmoothUser) {
      vKamera_LvkSmoothUser_DirTheta();
      vKamera_LvkSmoothUser_DirPhi();
      _vDumpIfDebug("cam_lvk2b_smoothuser.txt");
    }
    if (_bSmoothDefault) {
      if (!vKamera_LvkSmooth_PolynomPole(true)) vKamera_LvkSmooth_MedianPole(true);
      if (!vKamera_LvkSmooth_PolynomPole(false)) vKamera_LvkSmooth_MedianPole(false);
      _vDumpIfDebug("cam_lvk2c_smoothpole.txt");
    }
  }
  QV_CATCH_TRACE("TLvkData::vKamera_LvkSmooth")
}

void TLvkData::vKamera_LvkSmooth_Gauss(int iWidth) {
  try {
    const double sigma0 = _dSmoothDefaultSigma + iWidth;
    const int h0 = iWidth + 1;
    _vLog("TLvkData::vKamera_LvkSmooth_Gauss(Width: %d):", 2 * h0 + 1);
    // A kernel of no width is the identity (and would divide by zero).
    if (!(sigma0 > 0) || _iMc < 2) return;
    std::vector<double> k, row(static_cast<size_t>(_iMc));
    for (int i = 1; i <= _iNg - 2; ++i) {
      double s = 1 / std::sin(_vGammaAngles[static_cast<size_t>(i)] * kPi / 180);
      double sigma = sigma0 * s;
      double hd = h0 * s + 0.5;
      int h = hd >= _iMc / 2 ? _iMc / 2 - 1 : static_cast<int>(hd);
      if (h < 0 || !std::isfinite(sigma)) continue;
      k.assign(static_cast<size_t>(h) + 1, 0.0);
      double sum = 0;
      for (int j = 0; j <= h; ++j) {
        k[static_cast<size_t>(j)] = dGauss(j, sigma);
        sum += j == 0 ? k[0] : 2 * k[static_cast<size_t>(j)];
      }
      if (!(sum > 0)) continue;
      for (double& w : k) w /= sum;
      for (int m = 0; m < _iMc; ++m) {
        double v = 0;
        for (int n = -h; n <= h; ++n)
          v += dGetLichtstaerke((m + n + _iMc) % _iMc, i) * k[static_cast<size_t>(std::abs(n))];
        row[static_cast<size_t>(m)] = v;
      }
      for (int m = 0; m < _iMc; ++m) vSetLichtstaerke(m, i, row[static_cast<size_t>(m)]);
    }
  }
  QV_CATCH_TRACE("TLvkData::vKamera_LvkSmooth_Gauss")
}

void TLvkData::vKamera_LvkSmoothUser_DirPhi() {
  try {
    _vLog("TLvkData::vKamera_LvkSmoothUser_DirPhi(): Width: %d", _iSmoothUserPhiCWidth);
    if (_iNg < 3 || _iMc < 1) return;
    const double cap = dGetSolidAngle(0) * _iMc;
    std::vector<double> row(static_cast<size_t>(_iMc));
    for (int i = 1; i <= _iNg - 2; ++i) {
      double omega = dGetSolidAngle(i);
      if (!(omega > 0)) continue;
      double nd = _iSmoothUserPhiCWidth * cap / omega;
      int n = nd >= _iMc / 2 ? _iMc / 2 : static_cast<int>(nd);
      if (n <= 1) continue;
      if (n % 2 == 0) ++n;
      const int half = n / 2;
      for (int kk = 0; kk < _iMc; ++kk) {
        double sum = 0;
        // The box may be wider than the ring: wrap as often as needed.
        for (int l = -half; l <= half; ++l) sum += dGetLichtstaerke((((kk + l) % _iMc) + _iMc) % _iMc, i);
        row[static_cast<size_t>(kk)] = sum / n;
      }
      for (int kk = 0; kk < _iMc; ++kk) vSetLichtstaerke(kk, i, row[static_cast<size_t>(kk)]);
    }
  }
  QV_CATCH_TRACE("TLvkData::vKamera_LvkSmoothUser_DirPhi")
}

void TLvkData::vKamera_LvkSmoothUser_DirTheta() {
  try {
    _vLog("TLvkData::vKamera_LvkSmoothUser_DirTheta(): Width: %d", _iSmoothUserThetaCWidth);
    if (_iNg < 1 || _iMc < 1) return;
    const double cap = dGetSolidAngle(0) * _iMc;
    double omega = dGetSolidAngle(_iNg / 2);
    if (!(omega > 0)) return;
    double nd = _iSmoothUserThetaCWidth * cap / omega;
    int n = nd >= _iNg / 2 ? _iNg / 2 : static_cast<int>(nd);
    if (n <= 1) return;
    if (n % 2 == 0) ++n;
    const int h = n / 2;
    std::vector<double> col(static_cast<size_t>(_iNg));
    for (int c = 0; c < _iMc; ++c) {
      const int opposite = (c + _iMc / 2) % _iMc;
      for (int j = 0; j < _iNg; ++j) {
        double sum = 0;
        for (int k = -h; k <= h; ++k) {
          int p = j + k;
          if (p < 0)
            sum += dGetLichtstaerke(opposite, -p);  // over the north pole
          else if (p > _iNg - 1)
            sum += dGetLichtstaerke(opposite, 2 * _iNg - 1 - p);  // over the south pole
          else
            sum += dGetLichtstaerke(c, p);
        }
        col[static_cast<size_t>(j)] = sum / (2 * h + 1);
      }
      for (int j = 0; j < _iNg; ++j) vSetLichtstaerke(c, j, col[static_cast<size_t>(j)]);
    }
  }
  QV_CATCH_TRACE("TLvkData::vKamera_LvkSmoothUser_DirTheta")
}

bool TLvkData::vKamera_LvkSmooth_PolynomPole(bool bNorthPole) {
  if (bNorthPole ? !(_iThetaBegPos == 0 && _iThetaEndPos >= 2)
                 : !(_iThetaBegPos <= _iNg - 3 && _iThetaEndPos == _iNg - 1))
    return false;
  try {
    vKamera_SetPole();
    const int rows[3] = {bNorthPole ? 0 : _iNg - 1, bNorthPole ? 1 : _iNg - 2, bNorthPole ? 2 : _iNg - 3};
    Eigen::Matrix<double, 9, 9> A = Eigen::Matrix<double, 9, 9>::Zero();
    Eigen::Matrix<double, 9, 1> r = Eigen::Matrix<double, 9, 1>::Zero();
    int samples = 0;
    for (int c = _iPhiBegPos; c <= _iPhiEndPos; ++c) {
      for (int row : rows) {
        if (row == rows[0] && c != _iPhiBegPos) continue;  // the pole itself only once
        double v = dGetLichtstaerke(c, row);
        double phi = _vCAngles.at(static_cast<size_t>(c)) * kPi / 180;
        double g = _vGammaAngles.at(static_cast<size_t>(row)) * kPi / 180;
        double X = v * std::sin(g) * std::cos(phi);
        double Y = v * std::sin(g) * std::sin(phi);
        double Z = v * std::cos(g);
        Eigen::Matrix<double, 9, 1> b;
        b << X * X * Y * Y, X * Y * Y, Y * Y, X * X * Y, X * Y, Y, X * X, X, 1;
        A += b * b.transpose();
        r += b * Z;
        ++samples;
      }
    }
    if (samples < 9) return false;
    Eigen::FullPivLU<Eigen::Matrix<double, 9, 9>> lu(A);
    if (!lu.isInvertible()) return false;
    Eigen::Matrix<double, 9, 1> x = lu.solve(r);
    if (!x.allFinite()) return false;
    const double pole = bNorthPole ? x[8] : -x[8];
    const int poleRow = rows[0];
    for (int c = 0; c < _iMc; ++c) vSetLichtstaerke(c, poleRow, pole);
    _vLog(bNorthPole ? "TLvkData::vKamera_LvkSmooth_PolynomPole() NorthPole value: %lf"
                     : "TLvkData::vKamera_LvkSmooth_PolynomPole() Southpole value: %lf",
          pole);
    return true;
  } catch (...) {
    // A failed fit is no error for the caller: the median takes over. Its text goes
    // to the report, switched on for that line when it is off.
    std::string text = "Unknown exception catched";
    try {
      throw;
    } catch (const qv::Error& e) {
      text = e.fullText();
    } catch (const std::exception& e) {
      text = e.what();
    } catch (...) {
    }
    if (_pReport) {
      _pReport->vWrite(0, "TLvkData::vKamera_LvkSmooth_PolynomPole(): %s", text.c_str());
    } else {
      TReportFile rep("LvkData");
      rep.vLogActivate(true);
      rep.vWrite(0, "TLvkData::vKamera_LvkSmooth_PolynomPole(): %s", text.c_str());
      rep.vLogActivate(false);
    }
    qv::deleteError();
    return false;
  }
}

void TLvkData::vKamera_LvkSmooth_MedianPole(bool bNorthPole) {
  try {
    if (_iPhiBegPos > _iPhiEndPos) return;
    if (bNorthPole ? (_iThetaBegPos > 1 || _iThetaEndPos < 1)
                   : (_iThetaBegPos > _iNg - 2 || _iThetaEndPos < _iNg - 2))
      return;
    const int poleRow = bNorthPole ? 0 : _iNg - 1;
    const int nextRow = bNorthPole ? 1 : _iNg - 2;
    std::vector<double> v;
    v.reserve(static_cast<size_t>(_iPhiEndPos - _iPhiBegPos + 2));
    v.push_back(dGetLichtstaerke(0, poleRow));
    for (int c = _iPhiBegPos; c <= _iPhiEndPos; ++c) v.push_back(dGetLichtstaerke(c, nextRow));
    auto mid = v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2);
    std::nth_element(v.begin(), mid, v.end());
    const double median = *mid;
    for (int c = 0; c < _iMc; ++c) vSetLichtstaerke(c, poleRow, median);
    _vLog(bNorthPole ? "TLvkData::vKamera_LvkSmooth_MedianPole(_bNorthPole, Value: %lf):"
                     : "TLvkData::vKamera_LvkSmooth_MedianPole(_bSouthPole, Value: %lf):",
          median);
  }
  QV_CATCH_TRACE("TLvkData::vKamera_LvkSmooth_MedianPole")
}

void TLvkData::_vSetPoleRows(const char* pcLogFmt, bool bCapFlux) {
  if (_iNg < 1) return;
  // Photometer readings: the mean of those taken (a value of 0 is none).
  auto readings = [&](int row) {
    double sum = 0;
    int n = 0;
    for (int c = 0; c < _iMc; ++c) {
      double v = dGetLichtstaerke(c, row);
      if (v > 0) {
        sum += v;
        ++n;
      }
    }
    return n > 1 ? sum / n : sum;
  };
  // Camera flux: a pole row is one cap cell cut into C wedges, and a wedge no ray reached
  // is part of the cap all the same, so the cap's intensity is the mean over the C planes
  // the measurement covers. (Averaging only the wedges that rays reached makes the pole
  // too bright wherever the cap is sparsely hit, on fine grids by half and more.)
  // A LID without a measured C range (one read from another format) keeps its poles: the
  // mean of the positive values, as for readings.
  const bool measured = _iPhiBegPos >= 0 && _iPhiEndPos < _iMc && _iPhiBegPos <= _iPhiEndPos;
  auto cap = [&](int row) {
    if (!measured) return readings(row);
    double sum = 0;
    for (int c = _iPhiBegPos; c <= _iPhiEndPos; ++c) sum += dGetLichtstaerke(c, row);
    return std::max(0.0, sum / (_iPhiEndPos - _iPhiBegPos + 1));
  };
  const double north = bCapFlux ? cap(0) : readings(0);
  const double south = bCapFlux ? cap(_iNg - 1) : readings(_iNg - 1);
  for (int c = 0; c < _iMc; ++c) {
    vSetLichtstaerke(c, 0, north);
    vSetLichtstaerke(c, _iNg - 1, south);
  }
  _vLog(pcLogFmt, north, south);
}

void TLvkData::vKamera_SetPole() {
  try {
    _vSetPoleRows("TLvkData::vKamera_SetPole(): dNordpol: %lf, dSuedpol: %lf", true);
  }
  QV_CATCH_TRACE("TLvkData::vKamera_SetPole")
}

void TLvkData::vPhotometer_SetPole() {
  try {
    _vSetPoleRows("TLvkData::vPhotometer_SetPole()(): dNordpol: %lf, dSuedpol: %lf", false);
  }
  QV_CATCH_TRACE("TLvkData::vPhotometer_SetPole")
}

void TLvkData::vKamera_NormKLumen() {
  try {
    _dKameralichtstrom = _dFluxIntegral();
    _vLog("TLvkData::vKamera_NormKLumen(): Integral: %lf", _dKameralichtstrom * 1000);
    const double f = _dKameralichtstrom * 0.001;
    if (f > 0) {
      for (double& v : _vValues) v /= f;
      _dBasis = 1000;
    }
  }
  QV_CATCH_TRACE("TLvkData::vKamera_NormKLumen")
}

void TLvkData::vPhotometer_NormKLumen() {
  try {
    const double f = _dFluxIntegral() * 0.001;
    if (f > 0) {
      const double inv = 1 / f;
      for (double& v : _vValues) v *= inv;
      _dBasis = 1000;
    }
    _vLog("TLvkData::vPhotometer_NormKLumen(): Integral: %lf", f * 1000);
  }
  QV_CATCH_TRACE("TLvkData::vPhotometer_NormKLumen")
}

void TLvkData::_vWriteDebugFile(const char* pcName) {
  try {
    if (!pcName || !*pcName) throw qv::error(kErrParam, __FILE__, __LINE__, "No dump file name");
    std::string name(pcName);
    std::string path = name.find('/') == std::string::npos
                           ? qv::format("%s%s", getGyraGlobalConfig().srGetBasePathA().c_str(), name.c_str())
                           : name;
    std::string text = qv::format("%d %d\n", _iMc, _iNg);
    for (int g = 0; g < _iNg; ++g) {
      for (int c = 0; c < _iMc; ++c) {
        text += lvktext::sFormatNumber(dGetLichtstaerke(c, g), 6);  // "%lg"
        text += '\t';
      }
      text += '\n';
    }
    // Like every save: a file in use, a FIFO or device, a write-protected file is refused, naming it.
    qv::writeFileAtomically(path, text);
  }
  QV_CATCH_TRACE_PENDING("TLvkData::_vWriteDebugFile")
}

void TLvkData::_vReadDebugRaw(const char* pcPath) {
  try {
    std::string path = pcPath ? pcPath : "";
    // Through the one way in: a FIFO, a device or an oversized file is refused, naming it.
    const std::string text = qv::readWholeFile(path);
    const char* p = text.data();
    const char* end = p + text.size();
    double mc = -1, ng = -1;
    if (!lvktext::bParseNumber(p, end, mc) || !lvktext::bParseNumber(p, end, ng) || mc != _iMc || ng != _iNg)
      throw qv::error(kErrIndex, __FILE__, __LINE__, "%s", "");
    // Read into a copy first: a short or damaged file leaves the grid as it was.
    std::vector<double> values = _vValues;
    for (int g = 0; g < _iNg; ++g)
      for (int c = 0; c < _iMc; ++c) {
        double v;
        if (!lvktext::bParseNumber(p, end, v))
          throw qv::error(kErrParam, __FILE__, __LINE__,
                          QV_LANG("Ungültige Rasterausgabe '%s' (Zeile %d, Spalte %d)",
                                  "Invalid grid dump '%s' (row %d, column %d)"),
                          path.c_str(), g, c);
        values.at(static_cast<size_t>(c) * static_cast<size_t>(_iNg) + static_cast<size_t>(g)) = v;
      }
    _vValues.swap(values);
  }
  QV_CATCH_TRACE_PENDING("TLvkData::_vReadDebugRaw")
}

}  // namespace Gyra
