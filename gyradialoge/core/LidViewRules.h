// Rules of the two LID pages (table and polar graph) that need no widgets: fluxes and the
// display unit, paging and copy ranges of the table, the data file, plane pairing and the
// plane lists of the graph, and the geometry of the polar diagram.
#pragma once

#include <array>
#include <string>
#include <utility>
#include <vector>

namespace Gyra {
class TLvkData;
}

namespace gyra {

// A cell rectangle of a string grid, VCL-style: left/right columns, top/bottom rows.
struct TGridRect {
  int iLeft = 0, iTop = 0, iRight = -1, iBottom = -1;
  bool bEmpty() const { return iRight < iLeft || iBottom < iTop; }
};

// Error code of a unit the LID cannot be shown in.
constexpr unsigned kErrLidNorm = 0x5100000u;

// Fluxes and unit of a LID page. The LID holds cd per 1000 lm of its own flux.
struct TLidNorm {
  double dLampFlux = 0;
  double dLidFlux = 0;
  double dFluxFactor = 1;
  double dPhotometerRadius = -1;  // m; -1 until the LID brings a positive one
  bool bNormCdKLm = true;
  bool bNormIlluminance = false;
  bool bNormCamFlux = false;

  // A lamp flux not above 0 takes the LID flux; the radius is taken when the LID has a positive one.
  void vSetLuminousFlux(double lamp, double lid, const Gyra::TLvkData& lvk);
  // Raises kErrLidNorm when switching on without a positive radius (the flag stays).
  // True when the flag changed.
  bool bSetNormIlluminance(bool on);
  // True when the flag changed.
  bool bSetNormCdKLm(bool on);
  bool bSetNormCamFlux(bool on);
  // Factor from the LID's values to the unit shown (lx, cd/klm or cd).
  double dDisplayFactor() const;
  // The value of cell (c, g) in the unit shown; lm per cell in camera-flux mode.
  double dShownValue(const Gyra::TLvkData& lvk, int c, int g) const;
};

// ---- table page

// Angle caption on the screen (its decimal sign): two decimals when the grid step has a
// fractional part, else one.
std::string sAngleCaption(double angle, double step);

struct TTableLayout {
  int iRows = 2, iCols = 2;    // grid counts, captions included
  int iVMax = 0, iHMax = 0;    // scroll bar maxima
};
// Rows and columns that fit the grid; the maxima reach the last gamma angle and C plane.
TTableLayout layoutTable(int gridHeight, int gridWidth, int curRows, int curCols, int rowHeight, int colWidth,
                         int nG, int nC);

// Index ranges of the LID, inclusive; empty when a bound is below its start.
struct TLidRange {
  int iG0 = 0, iG1 = -1, iC0 = 0, iC1 = -1;
  bool bEmpty() const { return iG1 < iG0 || iC1 < iC0; }
};
// The LID range a grid selection stands for, with the scroll positions hPos (C) and vPos
// (gamma); whole rows or columns take the whole LID in the other direction. Clipped to the LID.
TLidRange copyRange(TGridRect sel, int gridCols, int gridRows, int hPos, int vPos, int nC, int nG);

// Tab-separated text of a range, CR LF line ends, 8 significant digits; with captions
// the first line is "g \ C" and the C angles and each line starts with its gamma angle.
std::string sLidText(const Gyra::TLvkData& lvk, const TLidNorm& norm, const TLidRange& range, bool captions);
// The whole LID with captions, as written to a data file.
std::string sLidDataFile(const Gyra::TLvkData& lvk, const TLidNorm& norm);
// Writes the data file (Windows-1252) through a temporary file; nothing for an empty path.
// Raises 0x3500000 with the path when it cannot be created; an existing file keeps its bytes.
void vSaveLidData(const std::string& path, const Gyra::TLvkData& lvk, const TLidNorm& norm);

// ---- polar graph page

constexpr int kPlaneLists = 6;

// Index of the plane exactly 180° further, -1 if none; each plane pairs at most once.
std::vector<int> viPairPlanes(const std::vector<double>& cAngles);

struct TLidMaxima {
  double dMaxValue = 1e-12;     // largest LID value times the flux factor
  double dMaxCellFlux = 1e-12;  // lm of the brightest grid cell
  bool bValues = false;         // some value is above 0 (else both maxima are their floor)
};
TLidMaxima calcMaxima(const Gyra::TLvkData& lvk, const TLidNorm& norm);

// List items: the "none" text, then one per C plane (paired planes as "a - b"), written with the
// point as the settings keep them; the lists show them with the screen's decimal sign.
std::vector<std::string> vsPlaneItems(const std::vector<double>& cAngles, double cStep,
                                      const std::vector<int>& partner, const std::string& noneText);

using TPlaneChoice = std::array<int, kPlaneLists>;  // item index per list (-1 none)
// The standard choice after a refill, from the planes' partners (viPairPlanes). Each curve is a
// plane without partner or the first of a pair. A LID whose planes all pair (the full circle):
// four curves a quarter of the curves apart, or all of them when there are fewer than four. A
// LID with planes that do not pair (a quarter, a half, a rotationally symmetric one) spreads
// four curves over its range, the first and the last among them, or takes them all.
TPlaneChoice standardChoice(const std::vector<int>& partner);
// What the "Standard" button chooses (lists without items go to -1).
TPlaneChoice defaultButtonChoice(const std::vector<int>& partner, int itemCount);

// Remembered choice of the six lists.
struct TRememberedChoice {
  std::array<int, kPlaneLists> iPanelIndex{-1, -1, -1, -1, -1, -1};
  std::array<std::string, kPlaneLists> sPanelText;
};
// The choice after a refill: the remembered texts where found, else the standard choice.
TPlaneChoice refillChoice(const std::vector<std::string>& items, const TRememberedChoice& remembered,
                          const std::vector<int>& partner);
// The plane drawn as the left half of plane k's curve: its partner 180° away, -1 for none. A
// LID of one C plane is rotationally symmetric: its plane is the other half too.
int iDrawnPartner(const std::vector<int>& partner, int k);

// Geometry of the polar diagram for a picture area of this size (all pixels).
struct TPolarGeometry {
  int m = 50, gap = 3;
  int S = 0;
  int iBmpWidth = 0, iBmpHeight = 0;
  int top = 0, left = 0, bottom = 0, right = 0;
  int cx = 0, cy = 0, rx = 0, ry = 0;
  bool bDrawable() const { return S > 0; }
};
TPolarGeometry polarGeometry(int width, int height);

// Scale maximum and the maximum line of the current unit (lx, lm, cd/klm, cd in that order);
// for a LID without a value above 0 the line says that it holds no values.
double dScaleMaximum(const TLidNorm& norm, const TLidMaxima& maxima);
std::string sMaximumLine(const TLidNorm& norm, const TLidMaxima& maxima);

// Points of the curve of plane k, then its partner mirrored to the left (partner -1: none).
std::vector<std::pair<int, int>> curvePoints(const TPolarGeometry& g, const Gyra::TLvkData& lvk,
                                             const TLidNorm& norm, const TLidMaxima& maxima, int k, int partner);

// Title of the diagram: the file part of the name, then " (date time)" when given.
std::string sDiagramTitle(const std::string& fileName, const std::string& dateTime);

}  // namespace gyra
