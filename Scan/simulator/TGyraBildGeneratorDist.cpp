// Simulated lens distortion and shading, and the ideal pinhole angle pictures.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>

#include "QVMemIniFile.h"
#include "TDistPictManager.h"
#include "TGyra530Config.h"
#include "TGyraBildGenerator.h"
#include "qvexception.h"

namespace {
constexpr const char* kGyraBildGeneratorDistSource = "TGyraBildGeneratorDist.cpp";
constexpr double kRadToDeg = 57.29577951308232;
// Each format is a pair of display text and file pattern, separated by bars. Both file dialogs
// below use this string.
constexpr const char* cpTixFilter = "Gleitkomma-Tif-Format (*.tix)|*.TIX|Alle Dateien (*.*)|*.*";
// Passed as the default when an entry is read, so that a missing entry can be told apart from one
// that is present but empty.
constexpr const char* cpNotExist = "NotExist";
// The first placeholder takes the key, the second the section; the calls in vInitShadingPict pass
// them in that order.
constexpr const char* cpEntryNotFound = "Entry \"%s\" not found in [%s]";
}  // namespace

// Nothing is loaded or recalculated here. The switches are stored and _bReinit is raised, as in
// vSetSimDistortionParam.
void TGyraBildGenerator::vSetShadSimParam(bool objective, bool filter) {
  _bObjShading = objective;
  _bFiltShading = filter;
  _bReinit = true;
}

void TGyraBildGenerator::vGetShadSimParam(bool& objective, std::string& objectiveFile, bool& filter,
                                          std::string& firstFilterFile) const {
  objective = _bObjShading;
  objectiveFile = _sObjShadingFile;
  filter = _bFiltShading;
  // Just the first filter picture is reported even if several are in use; without one the name is
  // empty. The paths are those vInitShadingPict stored, not a fresh look at the configuration.
  firstFilterFile = _vsFiltShadingFiles.empty() ? std::string() : _vsFiltShadingFiles.front();
}

void TGyraBildGenerator::vSetSimDistortionParam(bool enabled) {
  _bDistortion = enabled;
  _bReinit = true;
}

void TGyraBildGenerator::vGetSimDistortionParam(bool& enabled, std::string& phiFile, std::string& thetaFile,
                                                std::string& omegaFile) {
  try {
    TGyra530Config& cfg = getGyraGlobalConfig();
    // The base path and the configured name are joined without a separator, so one of the two has
    // to bring it along.
    const std::string lens = _sObjectiveSection(), base = cfg.srGetBasePathA();
    enabled = _bDistortion;
    phiFile = base + cfg.CommonReadString(lens, "Phi", "", true);
    thetaFile = base + cfg.CommonReadString(lens, "Theta", "", true);
    omegaFile = base + cfg.CommonReadString(lens, "Raumwinkel", "", true);
  }
  QV_CATCH_TRACE("TGyraBildGenerator::vGetSimDistortionParam")
}

// Puts name into the folder of referenceFile: the reference "cfg/lens.ini" and the name
// "shade.tix" give shade.tix in cfg. A null pointer counts as empty text. An absolute name
// replaces the folder, as operator/ of std::filesystem::path does.
void TGyraBildGenerator::vGetFileName(const char* referenceFile, const char* name, std::string& result) {
  const std::filesystem::path folder = std::filesystem::path(referenceFile ? referenceFile : "").parent_path();
  result = (folder / (name ? name : "")).string();
}

// ---------------------------------------------------------------------------
// File dialogs

bool TGyraBildGenerator::bOpenShadSimPict(ESHADINGSIMTYPE type, TSimFileDialogs& dialogs, std::string* chosen) {
  try {
    TSimFileDialogs::TRequest rq;
    rq.title = type == eObjectiveShading ? "Objektivshading-Simulationsbild laden" : "Filtershading-Simulationsbild laden";
    rq.filter = cpTixFilter;
    rq.defaultExt = "tix";
    rq.fileName = type == eObjectiveShading ? "ObjectiveShadingFile_const.tix" : "FilterShadingFile_const.tix";
    std::string path;
    const bool ok = dialogs.bOpen(rq, path);
    // The caller may pass null when the name is of no interest; after a cancelled dialog *chosen
    // keeps its old value.
    if (ok && chosen) *chosen = path;
    return ok;
  }
  QV_CATCH_TRACE("TGyraBildGenerator::bOpenShadSimPict")
}

void TGyraBildGenerator::vSavePhiThetaOmegaPict(TSimFileDialogs& dialogs, Rastr::TFloatPicture& phi,
                                                Rastr::TFloatPicture& theta, Rastr::TFloatPicture& omega) {
  try {
    const struct {
      const char* name;
      const char* title;
      Rastr::TFloatPicture* picture;
    } steps[] = {{"PhiSimulation.tix", "Phi speichern", &phi},
                 {"ThetaSimulation.tix", "Theta speichern", &theta},
                 {"OmegaSimulation.tix", "Omega speichern", &omega}};
    for (const auto& s : steps) {
      // Positional initialisation: the values have to follow the member order of TRequest, which
      // is title, filter, default extension, file name.
      TSimFileDialogs::TRequest rq{s.title, cpTixFilter, "tix", s.name};
      std::string path;
      // Cancelling one dialog ends the whole sequence. Pictures saved in earlier steps stay on
      // disk.
      if (!dialogs.bSave(rq, path)) return;
      s.picture->writeFile(path.c_str(), true);
    }
  }
  QV_CATCH_TRACE("TGyraBildGenerator::vSavePhiThetaOmegaPict")
}

// ---------------------------------------------------------------------------
// Ideal angle pictures and the look-up table

void TGyraBildGenerator::vCalcPhiThetaOmegaPict(Rastr::TFloatPicture& phi, Rastr::TFloatPicture& theta,
                                                Rastr::TFloatPicture* omega) const {
  try {
    const CRectangle e = _rcPicture;
    phi.alloc(e);
    theta.alloc(e);
    const double f = dFocalLengthPixels();
    for (int i = e.top; i <= e.bottom; ++i) {
      float* pr = phi[i];
      float* tr = theta[i];
      const double z = _dCentreLine - i;
      for (int j = e.left; j <= e.right; ++j) {
        const double y = j - _dCentreColumn;
        const double r = std::sqrt(f * f + y * y + z * z);
        tr[j] = static_cast<float>((M_PI - std::acos(z / r)) * kRadToDeg);
        // The minus sign makes phi negative to the right of the centre: with f = 1000, ten columns
        // to the right give -0.573 degrees.
        pr[j] = static_cast<float>(-std::atan2(y, f) * kRadToDeg);
      }
    }
    // vInitUndistortionLut passes null because the table needs the two angles only.
    if (!omega) return;
    omega->alloc(e);
    Rastr::TFloatPicture& o = *omega;
    // Solid angle of a pixel as delta phi times delta cos(theta), from central differences. These
    // span two pixels, hence the factor 0.5 and pi / 360 instead of pi / 180. Both differences are
    // negative, so the product is positive; near the centre with f = 1000 it is about 0.001 *
    // 0.001 = 1e-6. The outermost pixels lack a neighbour and are left out here.
    for (int i = e.top + 1; i <= e.bottom - 1; ++i)
      for (int j = e.left + 1; j <= e.right - 1; ++j)
        o[i][j] = static_cast<float>(((phi[i][j + 1] - phi[i][j - 1]) * M_PI / 360.0) *
                                     ((std::cos(theta[i - 1][j] * M_PI / 180.0) -
                                       std::cos(theta[i + 1][j] * M_PI / 180.0)) *
                                      0.5));
    // The border takes the value of its inner neighbour. Below three columns there is no inner
    // column to copy from.
    if (e.XSize() >= 3)
      for (int i = e.top + 1; i <= e.bottom - 1; ++i) {
        o[i][e.left] = o[i][e.left + 1];
        o[i][e.right] = o[i][e.right - 1];
      }
    // Has to follow the column copy: this loop also runs over the first and last column, and so
    // fills the corners from values set just before.
    if (e.YSize() >= 3)
      for (int j = e.left; j <= e.right; ++j) {
        o[e.top][j] = o[e.top + 1][j];
        o[e.bottom][j] = o[e.bottom - 1][j];
      }
  }
  QV_CATCH_TRACE("TGyraBildGenerator::vCalcPhiThetaOmegaPict")
}

void TGyraBildGenerator::vUndistortionLutAlloc(const CRectangle& extension) {
  vUndistortionLutFree();
  if (extension.bottom < 0 || extension.right < 0) return;
  _iLutLines = extension.bottom + 1;
  _iLutColumns = extension.right + 1;
  _vLut.assign(static_cast<size_t>(_iLutLines) * _iLutColumns, TUndistLutEntry());
}

void TGyraBildGenerator::vUndistortionLutFree() {
  // Swapping with an empty vector gives the memory back; clear() would keep the capacity.
  std::vector<TUndistLutEntry>().swap(_vLut);
  _iLutLines = _iLutColumns = 0;
  // The tile boxes describe the table just dropped and must go with it. ToDistortedMinMax takes an
  // empty list as the sign to scan the whole data size.
  _vTileTargets.clear();
  _iTilesX = _iTilesY = 0;
}

TGyraBildGenerator::TUndistLutEntry TGyraBildGenerator::GetLutEntry(int line, int column) const {
  // Outside the table the answer is a default entry, which means "no source". Callers have to ask
  // bHasSource() before using line or column.
  if (line < 0 || column < 0 || line >= _iLutLines || column >= _iLutColumns) return {};
  return _vLut[static_cast<size_t>(line) * _iLutColumns + column];
}

// Finds where the ideal pictures show the direction (phi, theta). Two binary searches give the
// column, then the line; the entry holds the lower right of the four surrounding pixels and the
// fractions measured from the upper left one. False means that the direction lies outside the
// ideal pictures, and entry is then untouched.
bool TGyraBildGenerator::vFindUndistCoord(const Rastr::TFloatPicture& idealPhi, const Rastr::TFloatPicture& idealTheta,
                                          const float& phi, const float& theta, TUndistLutEntry& entry) const {
  // The search stays inside the ideal pictures as well as the data size.
  CRectangle d = _rcDataSize;
  d &= idealPhi.getExtension();
  d &= idealTheta.getExtension();
  if (d.XSize() < 2 || d.YSize() < 2) return false;
  const int top = d.top, bottom = d.bottom, left = d.left, right = d.right;
  // Ideal phi is the same on every line, so one line is enough; the middle one is taken.
  const float* row = idealPhi[top + (bottom - top) / 2];
  // Written as a negated condition so that a NaN angle is rejected too.
  if (!(row[left] > phi && phi > row[right])) return false;
  int lo = left, hi = right;
  while (lo <= hi) {
    const int mid = lo + (hi - lo) / 2;
    // The search ends with lo on the first column whose phi is below the wanted one, so row[c] <
    // phi <= row[c - 1]. With f = 1000 and centre column 100, columns 100 and 101 hold 0 and
    // -0.0573; phi = -0.02 gives c = 101 and a fraction of about 0.35.
    if (phi > row[mid]) hi = mid - 1; else lo = mid + 1;
  }
  const int c = lo;
  if (!(left < c && c <= right)) return false;
  // Theta varies slightly with the column as well, so it is searched in the column just found.
  if (!(idealTheta[top][c] > theta) || idealTheta[bottom][c] >= theta) return false;
  lo = top;
  hi = bottom;
  while (lo <= hi) {
    const int mid = lo + (hi - lo) / 2;
    if (idealTheta[mid][c] >= theta) lo = mid + 1; else hi = mid - 1;
  }
  const int l = lo;
  if (!(top < l && l <= bottom)) return false;
  const float dc = row[c] - row[c - 1];
  const float dl = idealTheta[l][c] - idealTheta[l - 1][c];
  // Neighbours with nearly equal angles would make the division blow up; the fraction then becomes
  // 0, which selects the pixel at c - 1. The line fraction below is treated alike.
  const float fc = std::fabs(dc) >= 0.0001f ? (phi - row[c - 1]) / dc : 0.0f;
  const float fl = std::fabs(dl) >= 0.0001f ? (theta - idealTheta[l - 1][c]) / dl : 0.0f;
  entry = TUndistLutEntry(static_cast<int16_t>(c), fc, static_cast<int16_t>(l), fl);
  return true;
}

// Builds the table that vDistortion reads. The camera's phi and theta pictures tell in which
// direction each sensor pixel looks; the entry of that pixel says where the ideal picture shows
// the same direction. The mapping therefore runs from target to source, and every target pixel
// gets at most one entry.
void TGyraBildGenerator::vInitUndistortionLut() {
  try {
    const TDistPictManager::TPictPtr calPhi = _rCamera().rGetPictPhi();
    const TDistPictManager::TPictPtr calTheta = _rCamera().rGetPictTheta();
    Rastr::TFloatPicture idealPhi, idealTheta;
    vCalcPhiThetaOmegaPict(idealPhi, idealTheta, nullptr);
    vUndistortionLutAlloc(_rcPicture);
    if (_vLut.empty()) return;
    // Entries store line and column as int16_t, so larger indices would be cut off.
    if (_rcPicture.right > 0x7FFE || _rcPicture.bottom > 0x7FFE)
      throw qv::error(0x5100000, kGyraBildGeneratorDistSource, __LINE__, "Picture too large for the distortion table");
    // Limits the loop to pixels for which both camera pictures and the table have data. Entries
    // outside keep their default and stay without a source.
    CRectangle r = _rcDataSize;
    r &= calTheta->getExtension();
    r &= calPhi->getExtension();
    r &= _rcPicture;
    for (int l = r.top; l <= r.bottom; ++l) {
      TUndistLutEntry* row = &_vLut[static_cast<size_t>(l) * _iLutColumns];
      const float* pr = (*calPhi)[l];
      const float* tr = (*calTheta)[l];
      for (int c = r.left; c <= r.right; ++c)
        if (!vFindUndistCoord(idealPhi, idealTheta, pr[c], tr[c], row[c])) row[c] = TUndistLutEntry();
    }
    // Has to come last, since it reads the finished entries.
    _vBuildTileTargets();
  }
  QV_CATCH_TRACE("TGyraBildGenerator::vInitUndistortionLut")
}

namespace {
// The entry's value between the four source pixels (rows: the lines above and at its line).
inline unsigned short bilinear(const unsigned short* upperRow, const unsigned short* lowerRow,
                               const TGyraBildGenerator::TUndistLutEntry& e) {
  // The entry names the lower right pixel, so the other three are one column to the left, one line
  // up, or both. Values of 100 on the left and 200 on the right with a column fraction of 0.25
  // give 125; the 0.5 added below rounds to the nearest integer.
  const float a = upperRow[e.column - 1], b = upperRow[e.column];
  const float d = lowerRow[e.column - 1], x = lowerRow[e.column];
  const float upper = a + (b - a) * e.columnFraction;
  const float lower = d + (x - d) * e.columnFraction;
  const float v = upper + (lower - upper) * e.lineFraction + 0.5f;
  return v <= 0 ? 0 : (v >= 65535.0f ? 65535 : static_cast<unsigned short>(v));
}
}  // namespace

// Does no range check: the entry must have a source, and its line and column as well as the ones
// before them must lie inside the plane.
unsigned short TGyraBildGenerator::usGetDistPicGrayValue(const TPlane16& plane, const TUndistLutEntry& e) {
  unsigned short* const* rows = plane.getLinePtr();
  return bilinear(rows[e.line - 1], rows[e.line], e);
}

// Bounding box of the non-zero pixels in area, which must lie inside the plane. If all are black
// the default rectangle comes back, which the callers recognise by YSize() <= 0.
CRectangle TGyraBildGenerator::_rcNonZero(const TPlane16& plane, const CRectangle& area) {
  CRectangle box;
  bool any = false;
  unsigned short* const* rows = plane.getLinePtr();
  for (int l = area.top; l <= area.bottom; ++l) {
    const unsigned short* row = rows[l];
    unsigned acc = 0;
    // Combining the row by OR shows in one pass whether it holds a non-zero pixel. The two
    // searches below have no bounds check and end only because of this test.
    for (int c = area.left; c <= area.right; ++c) acc |= row[c];
    if (!acc) continue;
    int first = area.left, last = area.right;
    while (row[first] == 0) ++first;
    while (row[last] == 0) --last;
    const CRectangle r(l, l, first, last);
    if (!any) box = r; else box |= r;
    any = true;
  }
  return box;
}

// Inverts the table coarsely. The source picture is cut into squares of kTile pixels, and each
// square gets the bounding box of the sensor pixels that read from it. _rcTargetsOf can then
// answer without walking the table.
void TGyraBildGenerator::_vBuildTileTargets() {
  _iTilesX = (_iLutColumns + kTile - 1) / kTile;
  _iTilesY = (_iLutLines + kTile - 1) / kTile;
  _vTileTargets.assign(static_cast<size_t>(_iTilesX) * _iTilesY, CRectangle());
  // A separate flag marks the first hit, so that a box starts with a real pixel and is not merged
  // with the default rectangle.
  std::vector<char> used(_vTileTargets.size(), 0);
  for (int l = 0; l < _iLutLines; ++l)
    for (int c = 0; c < _iLutColumns; ++c) {
      const TUndistLutEntry& e = _vLut[static_cast<size_t>(l) * _iLutColumns + c];
      if (!e.bHasSource() || e.line < 1 || e.column < 1) continue;
      // An entry reads line - 1 and line, column - 1 and column. If line is a multiple of kTile
      // these two lines lie in different tiles, and the sensor pixel is entered in both; the same
      // holds for columns.
      for (int ty = (e.line - 1) / kTile; ty <= std::min(e.line / kTile, _iTilesY - 1); ++ty)
        for (int tx = (e.column - 1) / kTile; tx <= std::min(e.column / kTile, _iTilesX - 1); ++tx) {
          const size_t k = static_cast<size_t>(ty) * _iTilesX + tx;
          if (!used[k]) _vTileTargets[k] = CRectangle(l, l, c, c); else _vTileTargets[k] |= CRectangle(l, l, c, c);
          used[k] = 1;
        }
    }
}

// Joins the boxes of the tiles that area touches. The result may be larger than necessary, as
// whole tiles are taken, so callers still have to test the single entries. An empty table or area
// gives the default rectangle.
CRectangle TGyraBildGenerator::_rcTargetsOf(const CRectangle& area) const {
  CRectangle out;
  bool any = false;
  if (_vLut.empty() || area.YSize() <= 0 || area.XSize() <= 0) return out;
  const int ty0 = std::max(area.top, 0) / kTile, tx0 = std::max(area.left, 0) / kTile;
  for (int ty = ty0; ty <= std::min(area.bottom / kTile, _iTilesY - 1); ++ty)
    for (int tx = tx0; tx <= std::min(area.right / kTile, _iTilesX - 1); ++tx) {
      const CRectangle& r = _vTileTargets[static_cast<size_t>(ty) * _iTilesX + tx];
      if (r.YSize() <= 0) continue;
      if (!any) out = r; else out |= r;
      any = true;
    }
  return out;
}

// Resamples the picture in place through the table: blacken the surroundings, find lit sources and
// their targets, compute all targets into _vDistorted, clear the sources, copy the results back.
// An empty table yields no targets, so the picture ends up black.
void TGyraBildGenerator::vDistortion(TPlane16* plane, CRectangle&) {
  try {
    const CRectangle ext = plane->getExtension();
    const CRectangle w = _rcWork();
    // Outside the data size every pixel becomes 0.
    for (int l = ext.top; l <= ext.bottom; ++l) {
      // Sources are looked for inside w only. Anything left outside would escape the clearing
      // further down.
      unsigned short* row = (*plane)[l];
      if (l < w.top || l > w.bottom || w.XSize() <= 0) {
        std::memset(row + ext.left, 0, sizeof(unsigned short) * ext.XSize());
        continue;
      }
      for (int c = ext.left; c < w.left; ++c) row[c] = 0;
      for (int c = w.right + 1; c <= ext.right; ++c) row[c] = 0;
    }
    // Per box (disjoint, the picture black outside them): the bounding box of its non-zero
    // pixels (the sources) and the sensor pixels that can read from them (the targets).
    std::vector<CRectangle> areas;
    if (_bLitKnown) {
      areas = _vLit;
    } else {
      areas.push_back(w);
    }
    std::vector<CRectangle> sources, targets;
    for (CRectangle a : areas) {
      a &= w;
      if (a.YSize() <= 0 || a.XSize() <= 0) continue;
      const CRectangle source = _rcNonZero(*plane, a);
      if (source.YSize() <= 0) continue;  // all black stays black
      CRectangle out = _rcTargetsOf(source);
      out &= w;
      // Recorded even if no target follows: light that no sensor pixel reads must still vanish
      // from the picture.
      sources.push_back(source);
      if (out.YSize() > 0 && out.XSize() > 0) targets.push_back(out);
    }
    // Every target from the picture as it is; targets of two boxes may overlap, and then
    // give the same pixels the same values.
    size_t total = 0;
    for (const CRectangle& t : targets) total += static_cast<size_t>(t.YSize()) * static_cast<size_t>(t.XSize());
    // One flat buffer for all targets, line after line without gaps. Targets of 10 x 20 and 5 x 4
    // pixels need 220 values, and the second starts at index 200. The picture itself is not
    // written until all are computed, because a target may cover pixels that others still read.
    _vDistorted.resize(total);
    unsigned short* dst = _vDistorted.data();
    unsigned short* const* rows = plane->getLinePtr();
    for (const CRectangle& out : targets)
      for (int l = out.top; l <= out.bottom; ++l) {
        const TUndistLutEntry* lut = &_vLut[static_cast<size_t>(l) * _iLutColumns];
        for (int c = out.left; c <= out.right; ++c, ++dst) {
          const TUndistLutEntry& e = lut[c];
          *dst = 0;
          // Sources reach only inside the picture: the table was built over its extension.
          if (!e.bHasSource() || e.line - 1 < ext.top || e.column - 1 < ext.left || e.line > ext.bottom ||
              e.column > ext.right)
            continue;
          const unsigned short* up = rows[e.line - 1];
          const unsigned short* lo = rows[e.line];
          if ((up[e.column - 1] | up[e.column] | lo[e.column - 1] | lo[e.column]) == 0) continue;
          *dst = bilinear(up, lo, e);
        }
      }
    // Every non-zero pixel of the picture lay in a source: clear them, then put the result in.
    for (const CRectangle& source : sources)
      for (int l = source.top; l <= source.bottom; ++l)
        std::memset(rows[l] + source.left, 0, sizeof(unsigned short) * source.XSize());
    // Runs through the targets in the same order as the loop that filled the buffer; nothing else
    // ties a value to its pixel.
    const unsigned short* src = _vDistorted.data();
    for (const CRectangle& out : targets)
      for (int l = out.top; l <= out.bottom; ++l, src += out.XSize())
        std::memcpy(rows[l] + out.left, src, sizeof(unsigned short) * out.XSize());
    if (_bLitKnown) {
      // Shading visits each non-zero pixel once: the targets, made disjoint.
      _vLit = targets;
      _vMergeBoxes(_vLit, 0);
    }
  }
  QV_CATCH_TRACE("TGyraBildGenerator::vDistortion")
}

// Estimates which sensor area shows the ideal rectangle rect. Because only every fourth line and
// column is sampled, the box can be a few pixels smaller than the exact one. A rectangle reaching
// beyond the data size comes back unchanged; if no sample hits, the whole picture is returned.
CRectangle TGyraBildGenerator::ToDistortedMinMax(CRectangle rect) const {
  const CRectangle& d = _rcDataSize;
  if (rect.left < d.left || rect.right > d.right || rect.top < d.top || rect.bottom > d.bottom) return rect;
  CRectangle result;
  bool any = false;
  // Only the sensor pixels reading from the rectangle can qualify; the sampled grid
  // (every fourth line and column from the data size's corner) is walked over those.
  CRectangle scan = d;
  if (!_vTileTargets.empty()) {
    const CRectangle t = _rcTargetsOf(rect);
    if (t.YSize() <= 0) return _rcPicture;
    scan &= t;
  }
  const int l0 = d.top + std::max(0, (scan.top - d.top + 3) / 4) * 4;
  const int c0 = d.left + std::max(0, (scan.left - d.left + 3) / 4) * 4;
  for (int l = l0; l <= scan.bottom; l += 4) {
    for (int c = c0; c <= scan.right; c += 4) {
      const TUndistLutEntry e =
          l >= 0 && c >= 0 && l < _iLutLines && c < _iLutColumns ? _vLut[static_cast<size_t>(l) * _iLutColumns + c]
                                                                 : TUndistLutEntry();
      if (!e.bHasSource() || e.column < rect.left || e.column > rect.right || e.line < rect.top ||
          e.line > rect.bottom)
        continue;
      if (!any) {
        result = CRectangle(l, l, c, c);
        any = true;
      } else {
        result |= CRectangle(l, l, c, c);
      }
    }
  }
  return any ? result : _rcPicture;
}

// ---------------------------------------------------------------------------
// Shading

void TGyraBildGenerator::vInitShadingPict() {
  try {
    TGyra530Config& cfg = getGyraGlobalConfig();
    const std::string lens = _sObjectiveSection();
    const std::string corrName = cfg.CommonReadString(lens, "TPictureCorrection", "", true);
    const std::string corrFile = cfg.srGetBasePathA() + corrName;
    // Without a correction file every entry is missing (and named in the error).
    QVMemIniFile corr;
    if (!corrName.empty()) corr = QVStdIniFile(corrFile);
    const std::string objName = corr.sReadString("TPictureCorrection", "ShadingFile", cpNotExist);
    if (objName == cpNotExist)
      throw qv::error(0x3E00000, kGyraBildGeneratorDistSource, __LINE__, cpEntryNotFound, "ShadingFile", lens.c_str());
    std::string path;
    // Shading file names are relative to the folder of the correction file, not to the base path.
    vGetFileName(corrFile.c_str(), objName.c_str(), path);
    // Reading the file again also undoes the filter factors that an earlier call multiplied into
    // _ObjShading.
    _ObjShading.readFile(path.c_str(), true);
    _sObjShadingFile = path;
    _vFiltShading.clear();
    _vsFiltShadingFiles.clear();
    const int32_t n = cfg.lCommonReadLong("CurrentSettings/Camera", "FilterListLength", 0);
    // n > 0 is tested first because a negative length cast to uint32_t would become a huge count.
    for (uint32_t i = 0; n > 0 && i < static_cast<uint32_t>(n); ++i) {
      // The index counts filter positions, not selected filters. With Filter0 and Filter2 set,
      // sections 0 and 2 are read and their pictures are stored at 0 and 1.
      if (!cfg.bCommonReadBool("CurrentSettings/Camera", qv::format("Filter%u", i), false)) continue;
      const std::string section = qv::format("TPictureCorrection\\ObjectiveShadingFile%u", i);
      const std::string name = corr.sReadString(section, "FileName", cpNotExist);
      if (name == cpNotExist)
        throw qv::error(0x3E00000, kGyraBildGeneratorDistSource, __LINE__, cpEntryNotFound, "FileName",
                        section.c_str());
      // Tested before adding, so exactly kMaxFilterShadings pictures are still accepted.
      if (static_cast<int>(_vFiltShading.size()) >= kMaxFilterShadings)
        throw qv::error(0x5100000, kGyraBildGeneratorDistSource, __LINE__,
                        "More than %d filter shading pictures selected", kMaxFilterShadings);
      vGetFileName(corrFile.c_str(), name.c_str(), path);
      _vFiltShading.emplace_back();
      _vFiltShading.back().readFile(path.c_str(), true);
      _vsFiltShadingFiles.push_back(path);
      _ObjShading *= _vFiltShading.back();
    }
    const CRectangle e = _ObjShading.getExtension();
    _InverseShading.alloc(e);
    for (int l = e.top; l <= e.bottom; ++l)
      for (int c = e.left; c <= e.right; ++c) {
        // Holds the product of objective and filters. A value of 1.25 becomes the factor 0.8, with
        // which vShading turns a grey value of 1000 into 800.
        const float v = _ObjShading[l][c];
        // A pixel without shading data is left as it is.
        _InverseShading[l][c] = v != 0 ? 1.0f / v : 1.0f;
      }
  }
  QV_CATCH_TRACE("TGyraBildGenerator::vInitShadingPict")
}

void TGyraBildGenerator::vShading(TPlane16* plane, CRectangle) const {
  CRectangle all = _rcWork();
  // Pixels without an inverse factor are excluded, since the row access below has no check of its
  // own; they keep their value.
  all &= _InverseShading.getExtension();
  // The boxes are disjoint: no pixel is shaded twice.
  const std::vector<CRectangle> whole{all};
  // When the lit boxes are known, they must describe the picture as it is now; vDistortion updates
  // them for this reason. Otherwise the whole work area is searched.
  for (CRectangle w : _bLitKnown ? _vLit : whole) {
    w &= all;
    if (w.YSize() <= 0 || w.XSize() <= 0) continue;
    w = _rcNonZero(*plane, w);  // 0 stays 0: only the lit part is visited
    for (int l = w.top; l <= w.bottom; ++l) {
      unsigned short* row = plane->getLinePtr()[l];
      const float* inv = _InverseShading.getLinePtr()[l];
      for (int c = w.left; c <= w.right; ++c) {
        // Shading only darkens: a factor of 1 or more leaves the pixel alone, and so does NaN
        // because of the negated comparison.
        if (row[c] == 0 || !(inv[c] < 1.0f)) continue;
        // inverse below 1: the product stays inside the pixel range.
        row[c] = static_cast<unsigned short>(row[c] * static_cast<double>(inv[c]) + 0.5);
      }
    }
  }
}
