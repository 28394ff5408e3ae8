#include "TImageRayFileRead.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <filesystem>
#include <limits>

#include "ContainerAngles.h"
#include "ContainerErrors.h"
#include "ContainerIO.h"
#include "IniNumber.h"
#include "ReadFile.h"
#include "ReadProgress.h"
#include "TLanguage.h"
#include "qvexception.h"

namespace Gyra {

namespace {
constexpr const char* kReadSrc = "TImageRayFile";
// The smallest record: old start marker, four floats, an empty list block, end marker.
constexpr int64_t kMinRecordSize = 4 + 16 + 11 + 4;
}  // namespace

TImageRayFileRead::TImageRayFileRead() = default;
TImageRayFileRead::~TImageRayFileRead() = default;

qv::Error TImageRayFileRead::_errNamingFile(const qv::Error& e, const std::string& path) {
  if (path.empty() || e.text().find(path) != std::string::npos) return e;
  // The message the user reads names the file, and the reason follows: a file named only in
  // the trace is one the user does not see (behind "Details").
  qv::Error named =
      e.text().empty()
          ? qv::error(e.code(), kReadSrc, __LINE__,
                      TLanguage::TLanguageString("Datei '%s' kann nicht gelesen werden", "Cannot read file '%s'"),
                      path.c_str())
          : qv::error(e.code(), kReadSrc, __LINE__,
                      TLanguage::TLanguageString("Datei '%s' kann nicht gelesen werden: %s", "Cannot read file '%s': %s"),
                      path.c_str(), e.text().c_str());
  for (const qv::TraceLine& t : e.traceLines()) named = qv::trace(t.source.c_str(), t.line, t.text.c_str());
  return named;
}

void TImageRayFileRead::vOpen(const char* path, bool bNormalizeLightFlux,
                              bool bDefaultTransmission) {
  _vOpenNaming(path, nullptr, bNormalizeLightFlux, bDefaultTransmission);
}

void TImageRayFileRead::vOpenHeld(const qv::TFileInUse& held, bool bNormalizeLightFlux,
                                  bool bDefaultTransmission) {
  const std::string path = held.sPath();  // held may be the reader's own hold, which the open lets go
  _vOpenNaming(path.c_str(), &held, bNormalizeLightFlux, bDefaultTransmission);
}

void TImageRayFileRead::_vOpenNaming(const char* path, const qv::TFileInUse* held, bool bNormalizeLightFlux,
                                     bool bDefaultTransmission) {
  try {
    _vOpen(path, held, bNormalizeLightFlux, bDefaultTransmission);
  } catch (...) {
    vClose();
    try {
      try {
        throw;
      } catch (const qv::Error& e) {
        throw _errNamingFile(e, path ? path : "");
      }
    }
    QV_CATCH_TRACE_PENDING("TImageRayFileRead::vOpen")
  }
}

void TImageRayFileRead::vClose() {
  _vCloseFile();
  _InUse.vRelease();
}

void TImageRayFileRead::vSetRole(const char* roleDe, const char* roleEn) {
  _sRoleDe = roleDe;
  _sRoleEn = roleEn;
}

void TImageRayFileRead::_vOpen(const char* path, const qv::TFileInUse* given, bool bNormalizeLightFlux,
                               bool bDefaultTransmission) {
  // A hold the reader is to read through may be its own: kept until the file is open again.
  qv::TFileInUse previous = std::move(_InUse);
  vClose();
  int fd = -1;
  if (given) {
    fd = (given == &_InUse ? previous : *given).iOpenForReading();
  } else {
    // Missing only when the name leads nowhere; a way there that cannot be gone (links that go
    // round) is said by the open below.
    std::error_code ec;
    const bool there = path && std::filesystem::exists(path, ec);
    if (!path || (!there && !ec))
      throw qv::error(err::kFileMissing, kReadSrc, __LINE__,
                      QV_LANG("Datei '%s' existiert nicht!", "File '%s' doesn't exist!"), path ? path : "");
    if (there && access(path, R_OK) != 0)
      throw qv::error(err::kFileNoAccess, kReadSrc, __LINE__,
                      QV_LANG("Datei '%s', kein Lesezugriff!", "File '%s': no read access!"), path);
    // A regular file only: a FIFO (a job's source file among them) would block for ever.
    const qv::TReadOpen opened = qv::openForReading(path, qv::kAnyFileSize);
    if (opened.state == qv::TReadOpen::kNotRegular || (opened.state == qv::TReadOpen::kFailed && opened.errnum == ELOOP))
      throw qv::error(err::kFileNotOpen, kReadSrc, __LINE__, "%s", opened.why.c_str());
    if (opened.state != qv::TReadOpen::kOpened)
      throw qv::error(err::kFileNotOpen, kReadSrc, __LINE__,
                      TLanguage::TLanguageString("Datei '%s' kann nicht geöffnet werden", "Cannot open the file '%s'"),
                      path);
    fd = opened.fd;
  }
  _pFile = _pOpenStream(fd, "rb");
  if (!_pFile) {
    ::close(fd);
    throw qv::error(err::kFileNotOpen, kReadSrc, __LINE__,
                    TLanguage::TLanguageString("Datei '%s' kann nicht geöffnet werden", "Cannot open the file '%s'"), path);
  }
  _sFileName = path;
  qv::TFileInUse held({}, _sRoleDe, _sRoleEn);
  if (given)
    held.vHoldSame(given == &_InUse ? previous : *given);  // changes count from the hold's read
  else
    held.vHoldOpened(fd, path);  // the file read, whatever its name leads to by now
  _InUse = std::move(held);
  FILE* f = _pFile;

  uint32_t id;
  if (!io::bRead(f, id)) throw qv::error(err::kFileRead, kReadSrc, __LINE__, "%s", io::sCutShort());
  if (id != mark::kFileId)
    throw qv::error(err::kFileFormat, kReadSrc, __LINE__,
                    QV_LANG("Falsche Kennung des QVR-Kopfes (gelesen: %d != Kennung: %d)",
                            "Wrong identifier of QVR-header (read: %d != id: %d)"),
                    int32_t(id), int32_t(mark::kFileId));
  int32_t version;
  if (!io::bRead(f, version)) throw qv::error(err::kFileRead, kReadSrc, __LINE__, "%s", io::sCutShort());
  if (version > 2)
    throw qv::error(err::kFileVersion, kReadSrc, __LINE__,
                    QV_LANG("Versionseintrag des QVR-Kopfes wird nicht unterstützt (gelesen: %d > gültig: 2)",
                            "Version entry of QVR-header not supported (read: %d > valid: 2)"),
                    version);
  _iVersion = version;
  if (!io::bRead(f, _ulHeaderOffset)) throw qv::error(err::kFileRead, kReadSrc, __LINE__, "%s", io::sCutShort());

  const int64_t afterFileHeader = io::llTell(f);  // 12
  if (!io::bSeek(f, _ulHeaderOffset))
    throw qv::error(err::kFileRead, kReadSrc, __LINE__,
                    QV_LANG("Der Kopfblock kann nicht angesprungen werden", "Cannot seek to the header block"));
  _Header.vRead(f);

  _DataSize.top = _Header.iReadInteger("DataSize", "Top", 0);
  _DataSize.bottom = _Header.iReadInteger("DataSize", "Bottom", 0);
  _DataSize.left = _Header.iReadInteger("DataSize", "Left", 0);
  _DataSize.right = _Header.iReadInteger("DataSize", "Right", 0);
  // A missing key keeps the value held before.
  _dThetaMin = _Header.dReadFloat("Fahrweg", "ThetaMin", _dThetaMin);
  _dThetaMax = _Header.dReadFloat("Fahrweg", "ThetaMax", _dThetaMax);
  _dPhiMin = _Header.dReadFloat("Fahrweg", "PhiMin", _dPhiMin);
  _dPhiMax = _Header.dReadFloat("Fahrweg", "PhiMax", _dPhiMax);
  _dDeltaTheta = _Header.dReadFloat("Fahrweg", "DeltaTheta", _dDeltaTheta);
  _dDeltaPhi = _Header.dReadFloat("Fahrweg", "DeltaPhi", _dDeltaPhi);

  if (!io::bSeek(f, uint64_t(afterFileHeader)))
    throw qv::error(err::kFileRead, kReadSrc, __LINE__,
                    QV_LANG("Die Bilddatensätze können nicht angesprungen werden", "Cannot seek to the records"));
  _vBuildIndex();

  if (bNormalizeLightFlux) _vNormalizeLightFlux();
  if (bDefaultTransmission) {
    const double t = _Header.dReadFloat("Kamera", "Transmission", -1);
    for (auto& e : _Index)
      if (e.dTransmission < 0 || std::isnan(e.dTransmission)) e.dTransmission = t;
  }
}

void TImageRayFileRead::_vBuildIndex() {
  FILE* f = _pFile;
  _llNumberRays = _Header.iReadLongLong("Strahlen", "Strahlenanzahl", 0);
  const int32_t images = _Header.iReadInteger("Strahlen", "Bildanzahl", 0);
  // The index is sized from the header's count only once the file can hold that many records.
  const int64_t fileLeft = io::llRemaining(f);
  // Every record is visited below: a large container is read nearly whole (how far goes to the
  // thread's read-progress observer, which may stop the walk).
  const int64_t fileEnd = io::llTell(f) + fileLeft;
  if (images < 0 || int64_t(images) * kMinRecordSize > fileLeft)
    throw qv::error(err::kFileImageCount, kReadSrc, __LINE__,
                    QV_LANG("Ungültige Bildanzahl im Kopfblock: %d", "Invalid number of images in the header: %d"),
                    images);
  _iNumberImages = images;
  _Index.assign(size_t(images), TImageEntry{});
  _bPhiGroupsOutdated = true;
  _bPhiColumnsOutdated = true;

  if (_iVersion >= 2) {
    int64_t rays;
    uint32_t count;
    if (!io::bRead(f, rays)) throw qv::error(err::kFileRead, kReadSrc, __LINE__, "%s", io::sCutShort());
    if (rays != _llNumberRays)
      throw qv::error(err::kFileFormat, kReadSrc, __LINE__,
                      QV_LANG("Falsche Strahlenanzahl (QVR-Version %d, Anzahl: %lld)",
                              "Wrong number of rays (QVR version %d, number: %lld)"),
                      _iVersion, (long long)rays);
    if (!io::bRead(f, count)) throw qv::error(err::kFileRead, kReadSrc, __LINE__, "%s", io::sCutShort());
    if (int64_t(count) != int64_t(images))
      throw qv::error(err::kFileFormat, kReadSrc, __LINE__,
                      QV_LANG("Falsche Bildanzahl (QVR-Version %d, Anzahl: %lld)",
                              "Wrong number of images (QVR version %d, number: %lld)"),
                      _iVersion, (long long)count);
  }

  _dLuminousFlux = 0;
  int64_t raySum = 0;
  TImageRayData& r = _WorkRecord;
  for (int32_t i = 0; i < images; ++i) {
    TImageEntry& e = _Index[size_t(i)];
    const int64_t pos = io::llTell(f);
    if (i % 64 == 0) qv::vReportRead(pos, fileEnd);
    if (pos < 0 || pos > 0xFFFFFFFFLL)  // positions are kept as file offsets of 32 bits
      throw qv::error(err::kFileRead, kReadSrc, __LINE__,
                      QV_LANG("Bild %d liegt hinter 4 GiB", "Image %d lies beyond 4 GiB"), i);
    e.ulFilePosition = uint32_t(pos);
    r.vReadSkipRays(f);
    e.dPhi = r.dGetPhi();
    e.dTheta = r.dGetTheta();
    e.dLightFluxPerRay = r.dGetLightFluxPerRay();
    e.dLightFluxPerImage = r.dGetLightFluxPerImage();
    e.dDeltaPhi = r.dGetDeltaPhi();
    e.dThetaMin = r.dGetThetaMin();
    e.dThetaMax = r.dGetThetaMax();
    e.dArea = r.dGetArea();
    e.dIntegrationTime = r.dGetIntegrationTime();
    e.dTransmission = r.dGetTransmission();
    e.usMaxGreyValue = r.usGetMaxGreyValue();
    e.ulRayCount = r.ulGetRayCount();
    _dLuminousFlux += e.dLightFluxPerImage;
    raySum += e.ulRayCount;
  }
  // Skipping leaves the work record's count without entries behind it.
  r.rGetRayList().vSetCount(0);
  _dLuminousFluxRead = _dLuminousFlux;
  if (raySum != _llNumberRays) {
    _llNumberRays = raySum;
    _Header.vWriteLongLong("Strahlen", "Strahlenanzahl", raySum);
  }
}

void TImageRayFileRead::_vNormalizeLightFlux() {
  const double total = _dLuminousFlux;
  double factor = 1;
  double target = total;
  if (_Header.bValueExists("Lvk", "Lichtstrom")) {
    // A flux that is no finite number, or negative, is refused naming the key: "nan" made every
    // ray's flux nan.
    target = qv::dReadIniNumber(_Header, "Lvk", "Lichtstrom", total, 0, std::numeric_limits<float>::max());
    factor = total > 0 ? target / total : 0;
  }
  for (auto& e : _Index) {
    e.dLightFluxPerRay *= factor;
    e.dLightFluxPerImage *= factor;
  }
  _dLuminousFluxRead = total;
  _dLuminousFlux = target;
}

void TImageRayFileRead::_vCheckOpen() const {
  if (!_pFile)
    throw qv::error(err::kFileNotOpen, kReadSrc, __LINE__, "%s",
                    TLanguage::TLanguageString("Es ist keine Strahlendatei geöffnet", "No ray-data file is open"));
}

const TImageRayFileRead::TImageEntry& TImageRayFileRead::_rEntry(int32_t i) const {
  _vCheckOpen();
  if (i < 0 || i >= int32_t(_Index.size()))
    throw qv::error(err::kFileIndex, kReadSrc, __LINE__, nullptr);
  return _Index[size_t(i)];
}

int64_t TImageRayFileRead::llGetNumberRays() const {
  _vCheckOpen();
  return _llNumberRays;
}

int32_t TImageRayFileRead::iGetNumberImages() const {
  _vCheckOpen();
  return _iNumberImages;
}

double TImageRayFileRead::dGetPhi(int32_t i) const { return _rEntry(i).dPhi; }
double TImageRayFileRead::dGetTheta(int32_t i) const { return _rEntry(i).dTheta; }
uint32_t TImageRayFileRead::ulGetRayCount(int32_t i) const { return _rEntry(i).ulRayCount; }
double TImageRayFileRead::dGetLightFluxPerRay(int32_t i) const {
  return _rEntry(i).dLightFluxPerRay;
}
double TImageRayFileRead::dGetLightFluxPerImage(int32_t i) const {
  return _rEntry(i).dLightFluxPerImage;
}
double TImageRayFileRead::dGetDeltaPhi(int32_t i) const { return _rEntry(i).dDeltaPhi; }
double TImageRayFileRead::dGetThetaMin(int32_t i) const { return _rEntry(i).dThetaMin; }
double TImageRayFileRead::dGetThetaMax(int32_t i) const { return _rEntry(i).dThetaMax; }
double TImageRayFileRead::dGetArea(int32_t i) const { return _rEntry(i).dArea; }
double TImageRayFileRead::dGetIntegrationTime(int32_t i) const {
  return _rEntry(i).dIntegrationTime;
}
double TImageRayFileRead::dGetTransmission(int32_t i) const { return _rEntry(i).dTransmission; }
uint16_t TImageRayFileRead::usGetMaxGreyValue(int32_t i) const {
  return _rEntry(i).usMaxGreyValue;
}

TImageRayData* TImageRayFileRead::pReadImage(int32_t i) {
  try {
    const TImageEntry& e = _rEntry(i);
    if (!io::bSeek(_pFile, e.ulFilePosition))
      throw qv::error(err::kFileRead, kReadSrc, __LINE__,
                      QV_LANG("Bild %d in '%s' kann nicht angesprungen werden", "Cannot seek to image %d in '%s'"), i,
                      _sFileName.c_str());
    try {
      _WorkRecord.vRead(_pFile);
    } catch (const qv::Error& error) {
      throw _errNamingFile(error, _sFileName);
    }
    _WorkRecord.vSetLightFluxPerRay(float(e.dLightFluxPerRay));
    _WorkRecord.vSetLightFluxPerImage(float(e.dLightFluxPerImage));
    return &_WorkRecord;
  }
  QV_CATCH_TRACE("TImageRayFileRead::pReadImage")
}

void TImageRayFileRead::_vBuildPhiGroups() {
  _PhiGroups.clear();
  _bPhiGroupsOutdated = false;
  if (_Index.empty()) return;
  TPhiGroup g{_Index[0].dPhi, 0, 0};
  for (int32_t s = 1; s < int32_t(_Index.size()); ++s) {
    if (std::fabs(_Index[size_t(s)].dPhi - g.dPhi) > 0.01) {
      g.iLast = s - 1;
      _PhiGroups.push_back(g);
      g = TPhiGroup{_Index[size_t(s)].dPhi, s, s};
    }
  }
  g.iLast = int32_t(_Index.size()) - 1;
  _PhiGroups.push_back(g);
}

const std::vector<TImageRayFileRead::TPhiGroup>& TImageRayFileRead::rGetPhiGroups() {
  if (_bPhiGroupsOutdated) _vBuildPhiGroups();
  return _PhiGroups;
}

void TImageRayFileRead::_vBuildPhiColumns() {
  _PhiColumns.clear();
  _bPhiColumnsOutdated = false;
  std::vector<int32_t> order(_Index.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = int32_t(i);
  // Phi taken round into 0 .. 360: -15 and 345 are one column.
  const auto phiOf = [this](int32_t i) { return dWrapPhi(_Index[size_t(i)].dPhi); };
  const auto thetaOf = [this](int32_t i) { return _Index[size_t(i)].dTheta; };
  // A phi that is no number sorts last and makes a column of its own.
  std::stable_sort(order.begin(), order.end(), [&](int32_t a, int32_t b) {
    const double pa = phiOf(a), pb = phiOf(b);
    if (std::isnan(pb)) return !std::isnan(pa);
    return pa < pb;
  });
  for (const int32_t i : order) {
    if (_PhiColumns.empty() || !(std::fabs(phiOf(i) - _PhiColumns.back().dPhi) <= 0.01))
      _PhiColumns.push_back(TPhiColumn{phiOf(i), i, {}});
    TPhiColumn& c = _PhiColumns.back();
    c.iLowestIndex = std::min(c.iLowestIndex, i);
    c.viImages.push_back(i);
  }
  // The last column reaches round past 360 to the first: 359.998 and 0.002 are one column, at
  // the phi the circle reaches first (the last column's).
  auto last = _PhiColumns.end();  // the columns of phis that are no number stand last
  while (last != _PhiColumns.begin() && std::isnan((last - 1)->dPhi)) --last;
  if (last - _PhiColumns.begin() > 1 && dPhiApart(_PhiColumns.front().dPhi, (last - 1)->dPhi) <= 0.01) {
    TPhiColumn& round = *(last - 1);
    const TPhiColumn& first = _PhiColumns.front();
    round.iLowestIndex = std::min(round.iLowestIndex, first.iLowestIndex);
    round.viImages.insert(round.viImages.end(), first.viImages.begin(), first.viImages.end());
    _PhiColumns.erase(_PhiColumns.begin());
  }
  for (TPhiColumn& c : _PhiColumns)
    std::stable_sort(c.viImages.begin(), c.viImages.end(), [&](int32_t a, int32_t b) {
      const double ta = thetaOf(a), tb = thetaOf(b);
      if (std::isnan(tb)) return !std::isnan(ta);
      if (ta != tb) return ta < tb;
      return a < b;
    });
}

const std::vector<TImageRayFileRead::TPhiColumn>& TImageRayFileRead::rGetPhiColumns() {
  if (_bPhiColumnsOutdated) _vBuildPhiColumns();
  return _PhiColumns;
}

const TImageRayFileRead::TPhiColumn* TImageRayFileRead::pNearestPhiColumn(double phi) {
  const auto& columns = rGetPhiColumns();
  if (columns.empty()) return nullptr;
  const TPhiColumn* best = &columns[0];
  for (const auto& c : columns) {
    const double d = dPhiApart(phi, c.dPhi), dBest = dPhiApart(phi, best->dPhi);
    if (d < dBest || (d == dBest && c.iLowestIndex < best->iLowestIndex) || (std::isnan(dBest) && !std::isnan(d)))
      best = &c;
  }
  return best;
}

bool TImageRayFileRead::iFindImage(double theta, double phi, int32_t& index) {
  const TPhiColumn* best = pNearestPhiColumn(phi);
  if (!best) return false;
  // The nearest theta lies beside the place theta would take in the column; the images as
  // near on either side stand next to it.
  const std::vector<int32_t>& images = best->viImages;
  const auto apart = [&](int32_t i) { return std::fabs(_Index[size_t(i)].dTheta - theta); };
  const auto at = std::lower_bound(images.begin(), images.end(), theta,
                                   [&](int32_t i, double t) { return _Index[size_t(i)].dTheta < t; });
  const size_t pos = size_t(at - images.begin());
  double dBest = std::numeric_limits<double>::infinity();
  if (pos < images.size()) dBest = apart(images[pos]);
  if (pos > 0) dBest = std::min(dBest, apart(images[pos - 1]));
  int32_t found = -1;
  const auto take = [&](int32_t i) {
    if (apart(i) == dBest && (found < 0 || i < found)) found = i;
    return apart(i) == dBest;
  };
  for (size_t k = pos; k < images.size() && take(images[k]); ++k) {
  }
  for (size_t k = pos; k > 0 && take(images[k - 1]); --k) {
  }
  // Thetas that are no number are far from every theta: the column's first image then.
  index = found >= 0 ? found : images.front();
  return true;
}

}  // namespace Gyra
