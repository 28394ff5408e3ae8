// The part of the sphere a scan's images cover, in a LID's angles. A grid cell the scan covers
// only in part (the last row of a scan that ends inside it, as the row at gamma 30 of a scan of
// theta 150..180 on a 5° grid, or the row at gamma 90 of a half scan) receives the flux of that
// part alone: its intensity is that flux over the solid angle of the part, not over the whole
// cell's. Every road that makes intensities of binned flux divides by the same part.
#pragma once

#include <cstddef>
#include <utility>
#include <vector>

namespace Gyra {

class TScanCoverage {
 public:
  // The patch of one image record: container theta thetaA..thetaB (either order; a turned
  // record's theta beyond 180 or below 0 lies over the pole, at phi + 180), phi ± halfWidth,
  // all in degrees. A record without a patch (no theta range or no phi width, as records of
  // the oldest version) leaves the coverage unknown.
  void vAddImage(double thetaA, double thetaB, double phi, double halfWidth);
  // The patches where a rotation of the directions (d' = m·d, m a rotation) puts them. A
  // rotation that keeps the poles on the axis (a turn about Z, a turn over) moves them; any
  // other leaves the coverage unknown.
  void vRotate(const double m[3][3]);
  // Known: images were added, each with its patch.
  bool bKnown() const { return _bKnown && !_vPatches.empty(); }

  // The cells of a grid the scan covers in part, each with its covered share of the cell's
  // solid angle (0 < share < 1), ordered by cell index. The grid has nC C planes at i·dc
  // (each cell C ± dc/2) and rows given by their gamma bounds (ascending, degrees); the cell
  // of plane i and row j has index i·rows + j. Cells the scan covers whole or not at all are
  // not listed; nothing is listed when the coverage is unknown.
  using TPartialCells = std::vector<std::pair<size_t, double>>;
  TPartialCells vPartialCells(int nC, double dc, const std::vector<double>& gammaLo,
                              const std::vector<double>& gammaHi) const;
  // The share of one cell as listed (1 for a cell not listed).
  static double dShare(const TPartialCells& cells, size_t cell);

 private:
  struct TPatch {
    double dGammaLo, dGammaHi;  // LID gamma
    double dC, dHalfWidth;      // C centre (0 .. below 360), half width
  };
  std::vector<TPatch> _vPatches;
  bool _bKnown = true;
};

}  // namespace Gyra
