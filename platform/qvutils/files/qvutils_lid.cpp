// LIDs of the utility library on the LID model.
#include <algorithm>
#include <array>
#include <charconv>
#include <filesystem>
#include <functional>
#include <cmath>
#include <cstring>
#include <mutex>
#include <string>
#include <unordered_set>

#include "AtomicFile.h"
#include "IniNumber.h"
#include "LidFormats.h"
#include "QVMemIniFile.h"
#include "TExactDateTime.h"
#include "TGyra530Config.h"
#include "TLanguage.h"
#include "TLvkData.h"
#include "TextCodec.h"
#include "qvutils_files.h"
#include "qvutils_guard.h"

namespace {

using Gyra::TLvkData;
namespace lf = qvutils::lidformat;

constexpr uint32_t kLidBadParam = 0x5100000;
constexpr double kDeg = M_PI / 180;

// What a LID knows beyond the model: the format and text of the file last read, and what
// it said about the luminaire (kept for the files written from it). It travels with the LID
// object, never with its address: a LID made anew at a freed one's address starts without.
struct TLidFile {
  int32_t format = kLidFormatNone;
  std::string raw;
  lf::TLidHeader header;
};
std::mutex gMutex;
std::unordered_set<const void*> gOwned;  // handles made by ulLid_CreateHandle

void vSetFile(TLvkData& lid, TLidFile f) { lid.vSetFileInfo(std::make_shared<const TLidFile>(std::move(f))); }

TLidFile file(const TLvkData& lid) {
  const auto* f = static_cast<const TLidFile*>(lid.pGetFileInfo().get());
  return f ? *f : TLidFile();
}

// The laboratory the product configuration names ("Information"/"MeasurementInstitution"),
// empty where it names none or there is none.
std::string sConfiguredLaboratory() {
  try {
    return getGyraGlobalConfig().CommonReadString("Information", "MeasurementInstitution", "", false);
  } catch (...) {
    qv::deleteError();
    return {};
  }
}

// A day as the LID files write it: "yyyy-mm-dd".
std::string sFileDate(double days) { return TExactDateTime::sGetString(days, "%y-%m-%d"); }

// What a LID of this system's own says of its measurement in the files written from it (ini:
// its ".qvl" text, none for a LID made in memory): the four keywords LM-63 asks for, with the
// order ("Allgemein"/"Auftrag") as the test report, the laboratory ("Messlabor", else the one
// the configuration names) and the customer, whose luminaire was measured, as its maker (the
// date of issue is the day a file is written); the day of the measurement ("Datum") as the
// test date; the luminaire ("Leuchte") and its lamps' count and first type. EULUMDAT takes the
// maker as its company, the report number, the luminaire, the day and operator ("Bearbeiter")
// and the lamps from them.
lf::TLidHeader ownHeader(const QVIniFile* ini) {
  auto read = [ini](const char* section, const char* key) {
    return ini ? ini->sReadString(section, key, "") : std::string();
  };
  lf::TLidHeader h;
  h.report = read("Allgemein", "Auftrag");
  h.luminaire = read("Allgemein", "Leuchte");
  h.company = read("Allgemein", "Kunde");
  std::string lab = read("Allgemein", "Messlabor");
  if (lab.empty()) lab = sConfiguredLaboratory();
  // The day of the measurement where the file states one (a day of the date type's range).
  double day = 0;
  const std::string dayText = read("Allgemein", "Datum");
  const std::string measured = qv::bParseIniNumber(dayText, day) && day > 0 && TExactDateTime::bIsValid(day)
                                   ? sFileDate(std::floor(day))
                                   : std::string();
  const std::string by = read("Allgemein", "Bearbeiter");
  h.dateUser = measured.empty() || by.empty() ? measured + by : measured + " / " + by;
  h.keywords = {{"[TEST]", h.report}, {"[TESTLAB]", lab}, {"[ISSUEDATE]", ""}, {"[MANUFAC]", h.company}};
  if (!measured.empty()) h.keywords.emplace_back("[TESTDATE]", measured);
  if (!h.luminaire.empty()) h.keywords.emplace_back("[LUMINAIRE]", h.luminaire);
  std::string lamp = read("Lampe", "Typ0");
  if (lamp.empty()) lamp = read("Lampe", "Typ");
  if (!lamp.empty()) h.keywords.emplace_back("[LAMP]", lamp);
  const double count = ini ? ini->dReadFloat("Lampe", "Anzahl", 0) : 0;
  if (!lamp.empty() || count >= 1) {
    lf::TLampSet set;
    set.count = count >= 1 && count == std::floor(count) ? count : 1;
    set.type = lamp;
    h.lamps = {set};
    h.lampCount = set.count;
  }
  return h;
}

// Changes what the LID keeps of the luminaire data its file stated.
template <class F>
void vEditHeader(TLvkData& lid, F&& edit) {
  TLidFile f = file(lid);
  edit(f.header);
  vSetFile(lid, std::move(f));
}

// The LID has lost the symmetry it was read with (its planes are to be written one by one).
void vDropSymmetry(TLvkData& lid) {
  vEditHeader(lid, [](lf::TLidHeader& h) { h.symmetry = 0; });
}

// The intensities have changed (turned, smoothed, given anew, on other angles): the downward
// flux fraction the file stated is no longer theirs; a file written next works it out from them.
void vDropStatedDff(TLvkData& lid) {
  vEditHeader(lid, [](lf::TLidHeader& h) { h.dff = -1; });
}

// A float angle or step as the caller wrote it: the shortest decimal that gives the float
// (7.2f is 7.2, not 7.19999980926513671875), so grids built from it carry no float noise.
double dDecimal(float f) {
  char buf[32];
  const auto r = std::to_chars(buf, buf + sizeof buf, f);
  double d = f;
  std::from_chars(buf, r.ptr, d);
  return d;
}

std::string extension(const std::string& path) {
  const size_t dot = path.find_last_of('.');
  const size_t slash = path.find_last_of('/');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
  std::string e = path.substr(dot);
  for (auto& ch : e) ch = char(std::tolower(static_cast<unsigned char>(ch)));
  return e;
}

template <class F>
uint32_t withLid(void* h, F&& body) {
  if (!h) return ulError_Set(kLidBadParam, "Invalid LID handle");
  return qvutils::guarded([&]() -> uint32_t { return body(*static_cast<TLvkData*>(h)); });
}

// (C, gamma) in degrees to a direction and back; gamma 0 points along -z.
void vDirection(double c, double g, double d[3]) {
  d[0] = std::sin(g * kDeg) * std::cos(c * kDeg);
  d[1] = std::sin(g * kDeg) * std::sin(c * kDeg);
  d[2] = -std::cos(g * kDeg);
}
void vAngles(const double d[3], double& c, double& g) {
  const double z = std::clamp(-d[2], -1.0, 1.0);
  g = std::acos(z) / kDeg;
  c = (std::fabs(d[0]) > 1e-12 || std::fabs(d[1]) > 1e-12) ? std::atan2(d[1], d[0]) / kDeg : 0.0;
  if (c < 0) c += 360;
}

void vResample(TLvkData& lid, const std::vector<double>& c, const std::vector<double>& g,
               const std::function<void(double, double, double&, double&)>& source) {
  std::vector<double> values(c.size() * g.size());
  for (size_t i = 0; i < c.size(); ++i)
    for (size_t j = 0; j < g.size(); ++j) {
      double sc = c[i], sg = g[j];
      source(c[i], g[j], sc, sg);
      values[i * g.size() + j] = lid.dGetLichtstaerkeAt(sc, sg);
    }
  lf::vSetGrid(lid, c, g, values);
}

using Mat = std::array<std::array<double, 3>, 3>;
Mat mul(const Mat& a, const Mat& b) {
  Mat r{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      for (int k = 0; k < 3; ++k) r[i][j] += a[i][k] * b[k][j];
  return r;
}
Mat rot(int axis, double deg) {
  const double c = std::cos(deg * kDeg), s = std::sin(deg * kDeg);
  if (axis == 0) return Mat{{{1, 0, 0}, {0, c, -s}, {0, s, c}}};
  if (axis == 1) return Mat{{{c, 0, s}, {0, 1, 0}, {-s, 0, c}}};
  return Mat{{{c, -s, 0}, {s, c, 0}, {0, 0, 1}}};
}

uint32_t rotate(void* h, const Mat& r) {
  return withLid(h, [&](TLvkData& lid) -> uint32_t {
    if (!lid.bIsValid()) return ulError_Set(kLidBadParam, QV_LANG("Keine LVK-Daten", "No LID data"));
    vDropStatedDff(lid);
    const std::vector<double> c = lid.rGetCAngles(), g = lid.rGetGammaAngles();
    vResample(lid, c, g, [&](double ci, double gi, double& sc, double& sg) {
      double d[3], s[3];
      vDirection(ci, gi, d);
      for (int k = 0; k < 3; ++k) s[k] = r[0][k] * d[0] + r[1][k] * d[1] + r[2][k] * d[2];  // R^T d
      vAngles(s, sc, sg);
    });
    return 0;
  });
}

uint32_t setAngles(void* h, const float* angles, uint32_t count, bool cAxis) {
  return withLid(h, [&](TLvkData& lid) -> uint32_t {
    if (!angles || count == 0) return ulError_Set(kLidBadParam, QV_LANG("Keine Winkel", "No angles"));
    std::vector<double> a(count);
    std::transform(angles, angles + count, a.begin(), dDecimal);
    const double hi = cAxis ? 360 : 180;
    for (size_t i = 0; i < a.size(); ++i)
      if (!(a[i] >= 0 && (cAxis ? a[i] < hi : a[i] <= hi)) || (i && !(a[i] > a[i - 1])))
        return ulError_Set(kLidBadParam,
                           QV_LANG("Winkel nicht steigend im gültigen Bereich", "Angles not increasing within range"));
    std::vector<double> c = lid.rGetCAngles(), g = lid.rGetGammaAngles();
    std::vector<double>& target = cAxis ? c : g;
    const bool same = target.size() == a.size();
    target = a;
    if (int64_t(c.size()) * int64_t(std::max<size_t>(1, g.size())) > TLvkData::kMaxCells)
      return ulError_Set(kLidBadParam, QV_LANG("LVK-Raster zu groß", "LID grid too large"));
    std::vector<double> values = lid.rGetValues();
    if (!same || values.size() != c.size() * g.size()) values.assign(c.size() * g.size(), 0.0);
    vDropStatedDff(lid);
    lf::vSetGrid(lid, c, g, values);
    return 0;
  });
}

uint32_t getAngles(void* h, float* angles, uint32_t size, bool cAxis) {
  return withLid(h, [&](TLvkData& lid) -> uint32_t {
    const auto& a = cAxis ? lid.rGetCAngles() : lid.rGetGammaAngles();
    if (!angles || size < a.size()) return ulError_Set(kLidBadParam, "Buffer too small");
    for (size_t i = 0; i < a.size(); ++i) angles[i] = float(a[i]);
    return 0;
  });
}

}  // namespace

uint32_t ulLid_CreateHandle(QVLIDHANDLE* h) {
  if (!h) return ulError_Set(kLidBadParam, "Invalid handle pointer");
  return qvutils::guarded([&]() -> uint32_t {
    *h = new TLvkData();
    std::lock_guard<std::mutex> lock(gMutex);
    gOwned.insert(*h);
    return 0;
  });
}

uint32_t ulLid_DeleteHandle(QVLIDHANDLE* h) {
  if (!h || !*h) return ulError_Set(kLidBadParam, "Invalid LID handle");
  {
    // A handle on a LID owned elsewhere (the host's) is never freed here.
    std::lock_guard<std::mutex> lock(gMutex);
    if (gOwned.erase(*h) == 0) return ulError_Set(kLidBadParam, "LID handle not made by ulLid_CreateHandle");
  }
  delete static_cast<TLvkData*>(*h);
  *h = nullptr;
  return 0;
}

uint32_t ulLid_Clear(QVLIDHANDLE h) {
  return withLid(h, [&](TLvkData& lid) -> uint32_t {
    lid.vClear();
    lid.vSetFileInfo(nullptr);
    return 0;
  });
}

uint32_t ulLid_Copy(QVLIDHANDLE target, QVLIDHANDLE source) {
  if (!source) return ulError_Set(kLidBadParam, "Invalid LID handle");
  return withLid(target, [&](TLvkData& lid) -> uint32_t {
    lid = *static_cast<const TLvkData*>(source);  // the file's data with it
    return 0;
  });
}

uint32_t ulLid_ReadFile(QVLIDHANDLE h, const char* path, uint32_t) {
  if (!path) return ulError_Set(kLidBadParam, QV_LANG("Kein Dateiname", "No file name"));
  return withLid(h, [&](TLvkData& lid) -> uint32_t {
    const std::string ext = extension(path);
    if (ext == ".qvl") return ulLid_ReadQVLFile(h, path, 0);
    if (ext != ".ldt" && ext != ".ies")
      return ulError_Set(
          kLidBadParam,
          (QV_LANG("Unbekannter LVK-Dateityp '", "Unknown LID file type '") + std::string(path) + "'").c_str());
    const std::string text = qv::readWholeFile(path);
    TLvkData read;
    TLidFile f;
    if (ext == ".ldt") lf::vReadLdt(text, read, path, &f.header);
    else lf::vReadIes(text, read, path, &f.header);
    lid = read;
    f.format = ext == ".ldt" ? kLidFormatLdt : kLidFormatIes;
    f.raw = qv::toUtf8(text);
    vSetFile(lid, std::move(f));
    return 0;
  });
}

uint32_t ulLid_ReadQVLFile(QVLIDHANDLE h, const char* path, uint32_t mode) {
  if (!path) return ulError_Set(kLidBadParam, QV_LANG("Kein Dateiname", "No file name"));
  return withLid(h, [&](TLvkData& lid) -> uint32_t {
    const std::string text = qv::readWholeFile(path);
    QVMemIniFile ini;
    ini.vReadFromString(text);
    TLvkData read;
    if (mode == 0) {
      read.vReadIni(&ini, nullptr);
    } else if (ini.iGetSectionIndex("PhotoLvk") >= 0) {
      read.vReadIni(&ini, "PhotoLvk");
    } else if (ini.iGetSectionIndex("Lvk/Photodata") >= 0) {
      read.vReadIni(&ini, nullptr);
      read._vReadIniData(&ini, "Lvk/Photodata");
    } else {
      throw qv::error(0x3300000, __FILE__, __LINE__,
                      QV_LANG("Keine Photometer-LVK in '%s'", "No photometer LID in '%s'"), path);
    }
    if (!read.bIsValid())
      throw qv::error(0x3300000, __FILE__, __LINE__, QV_LANG("Keine LVK in '%s'", "No LID in '%s'"), path);
    lid = read;
    vSetFile(lid, TLidFile{kLidFormatQvl, qv::toUtf8(text), ownHeader(&ini)});
    return 0;
  });
}

uint32_t ulLid_WriteFile(QVLIDHANDLE h, const char* path, uint32_t) {
  if (!path) return ulError_Set(kLidBadParam, QV_LANG("Kein Dateiname", "No file name"));
  return withLid(h, [&](TLvkData& lid) -> uint32_t {
    if (!lid.bIsValid() || lid.rGetValues().empty())
      return ulError_Set(kLidBadParam, QV_LANG("Keine LVK-Daten", "No LID data"));
    const std::string ext = extension(path);
    // A LID made in memory is this system's own, as one read from a ".qvl" file: its files
    // name the laboratory the configuration names.
    const TLidFile f = file(lid);
    lf::TLidHeader header = f.header;
    if (f.format == kLidFormatNone) header.keywords = ownHeader(nullptr).keywords;
    if (ext == ".ldt") {
      qv::writeFileAtomically(path, lf::sWriteLdt(lid, header));
    } else if (ext == ".ies") {
      header.issueDate = sFileDate(std::floor(TExactDateTime::CurrentDateTime().dGetValue()));
      qv::writeFileAtomically(path, lf::sWriteIes(lid, header));
    } else if (ext == ".qvl") {
      // The sections the file holds besides the LID stay: it is read first, so what no save may
      // replace (a file in use, a FIFO or device) is refused before, not read as a LID file.
      qv::vRefuseWriteProtected(path);
      QVMemIniFile ini;
      std::error_code ec;
      if (std::filesystem::exists(path, ec)) ini.vReadFromIniFile(path);
      for (const char* s : {"Lvk/C", "Lvk/G", "Lvk/Data"}) ini.vDeleteSection(s);
      lid._vCalcIMaxPosition();
      lid.vWriteIni(&ini, nullptr, true);
      ini.vOverwriteFile(path);
    } else {
      return ulError_Set(
          kLidBadParam,
          (QV_LANG("Unbekannter LVK-Dateityp '", "Unknown LID file type '") + std::string(path) + "'").c_str());
    }
    return 0;
  });
}

uint32_t ulLid_GetFormat(QVLIDHANDLE h, int32_t* format) {
  return withLid(h, [&](TLvkData& lid) -> uint32_t {
    if (!format) return ulError_Set(kLidBadParam, "Invalid pointer");
    *format = file(lid).format;
    return 0;
  });
}

uint32_t ulLid_GetRawData(QVLIDHANDLE h, char* buffer, uint32_t size, uint32_t* needed) {
  return withLid(h, [&](TLvkData& lid) -> uint32_t {
    const std::string raw = file(lid).raw;
    if (needed) *needed = uint32_t(raw.size() + 1);
    if (!buffer) return 0;
    if (size < raw.size() + 1) return ulError_Set(kLidBadParam, "");
    std::memcpy(buffer, raw.c_str(), raw.size() + 1);
    return 0;
  });
}

uint32_t ulLid_SuspendSymmetrie(QVLIDHANDLE h) {
  return withLid(h, [&](TLvkData& lid) -> uint32_t {
    if (!lid.bIsValid()) return ulError_Set(kLidBadParam, QV_LANG("Keine LVK-Daten", "No LID data"));
    vDropSymmetry(lid);
    if (lid.rGetCAngles().size() != 1) return 0;
    const std::vector<double> g = lid.rGetGammaAngles();
    vResample(lid, lf::vPlanesAllRound(g), g, [](double, double, double&, double&) {});
    return 0;
  });
}

uint32_t ulLid_Smooth(QVLIDHANDLE h, int32_t phiWidth, int32_t thetaWidth) {
  return withLid(h, [&](TLvkData& lid) -> uint32_t {
    if (!lid.bIsValid()) return ulError_Set(kLidBadParam, QV_LANG("Keine LVK-Daten", "No LID data"));
    if (phiWidth < 1 || phiWidth > 99 || thetaWidth < 1 || thetaWidth > 99 || phiWidth % 2 == 0 ||
        thetaWidth % 2 == 0)
      return ulError_Set(kLidBadParam, QV_LANG("Ungültige Filterbreite", "Invalid filter width"));
    vDropStatedDff(lid);
    lid.vSetLvkSmoothParam(true, phiWidth, thetaWidth);
    lid.vKamera_LvkSmoothUser_DirTheta();
    lid.vKamera_LvkSmoothUser_DirPhi();
    return 0;
  });
}

uint32_t ulLid_ChangeResolution(QVLIDHANDLE h, float cStep, float gammaStep) {
  return withLid(h, [&](TLvkData& lid) -> uint32_t {
    if (!lid.bIsValid()) return ulError_Set(kLidBadParam, QV_LANG("Keine LVK-Daten", "No LID data"));
    if (!(cStep > 0.01f && cStep <= 360) || !(gammaStep > 0.01f && gammaStep <= 180))
      return ulError_Set(kLidBadParam, QV_LANG("Ungültige Auflösung", "Invalid resolution"));
    // Equal steps that divide the circle and the gamma range (the nearest to the ones
    // asked for); every angle is its index's exact share, so the last gamma is the last.
    const auto& og = lid.rGetGammaAngles();
    const double g0 = og.front(), g1 = og.back(), cs = dDecimal(cStep), gs = dDecimal(gammaStep);
    const long nc = std::max(1L, std::lround(360.0 / cs));
    const long steps = g1 > g0 ? std::max(1L, std::lround((g1 - g0) / gs)) : 0;
    std::vector<double> c(static_cast<size_t>(nc)), g(static_cast<size_t>(steps) + 1);
    for (long i = 0; i < nc; ++i) c[size_t(i)] = 360.0 * double(i) / double(nc);
    for (long j = 0; j <= steps; ++j) g[size_t(j)] = j == steps ? g1 : g0 + (g1 - g0) * double(j) / double(steps);
    vResample(lid, c, g, [](double, double, double&, double&) {});
    return 0;
  });
}

uint32_t ulLid_Rotate(QVLIDHANDLE h, float x, float y, float z) {
  return rotate(h, mul(rot(2, z), mul(rot(1, y), rot(0, x))));
}

uint32_t ulLid_RotateZXY(QVLIDHANDLE h, float x, float y, float z) {
  return rotate(h, mul(rot(1, y), mul(rot(0, x), rot(2, z))));
}

uint32_t ulLid_GetParamUL(QVLIDHANDLE h, uint32_t param, uint32_t* value, uint32_t, uint32_t) {
  return withLid(h, [&](TLvkData& lid) -> uint32_t {
    if (!value) return ulError_Set(kLidBadParam, "Invalid pointer");
    switch (param) {
      case 28:
      case 51: *value = uint32_t(lid.rGetCAngles().size()); return 0;
      case 50: *value = uint32_t(lid.rGetGammaAngles().size()); return 0;
      default: return ulError_Set(kLidBadParam, ("Unknown parameter " + std::to_string(param)).c_str());
    }
  });
}

uint32_t ulLid_GetParamF(QVLIDHANDLE h, uint32_t param, float* value, uint32_t, uint32_t) {
  return withLid(h, [&](TLvkData& lid) -> uint32_t {
    if (!value) return ulError_Set(kLidBadParam, "Invalid pointer");
    switch (param) {
      case 29:
      case 53: *value = float(lid.dGetDc()); return 0;
      case 52: *value = float(lid.dGetDg()); return 0;
      case 56: *value = float(lid.dGetLichtstrom()); return 0;
      case 57: *value = float(lf::dCandelaFactor(lid)); return 0;
      default: return ulError_Set(kLidBadParam, ("Unknown parameter " + std::to_string(param)).c_str());
    }
  });
}

uint32_t ulLid_SetParamF(QVLIDHANDLE h, uint32_t param, float value, uint32_t flag) {
  return withLid(h, [&](TLvkData& lid) -> uint32_t {
    if (param != 56) return ulError_Set(kLidBadParam, ("Unknown parameter " + std::to_string(param)).c_str());
    if (!flag) {
      lid.vSetLichtstrom(double(value));
      return 0;
    }
    // Absolute values: their integral is the flux, and they are given per that flux.
    const double flux = lf::dFlux(lid.rGetCAngles(), lid.rGetGammaAngles(), lid.rGetValues());
    lid.vSetLichtstrom(flux);
    if (flux > 0) lid.vSetBasis(flux);
    return 0;
  });
}

uint32_t ulLid_GetLidValue(QVLIDHANDLE h, uint32_t cIndex, uint32_t gammaIndex, float* value) {
  return withLid(h, [&](TLvkData& lid) -> uint32_t {
    if (!value) return ulError_Set(kLidBadParam, "Invalid pointer");
    const size_t nc = lid.rGetCAngles().size(), ng = lid.rGetGammaAngles().size();
    if (cIndex >= nc || gammaIndex >= ng || lid.rGetValues().size() != nc * ng)
      return ulError_Set(TLvkData::kErrIndex, QV_LANG("Index außerhalb des LVK-Rasters", "Index outside the LID grid"));
    *value = float(lid.rGetValues()[cIndex * ng + gammaIndex]);
    return 0;
  });
}

uint32_t ulLid_GetLidValue2(QVLIDHANDLE h, float c, float gamma, float* value) {
  return withLid(h, [&](TLvkData& lid) -> uint32_t {
    if (!value) return ulError_Set(kLidBadParam, "Invalid pointer");
    if (!lid.bIsValid()) return ulError_Set(kLidBadParam, QV_LANG("Keine LVK-Daten", "No LID data"));
    if (!std::isfinite(c) || !std::isfinite(gamma))
      return ulError_Set(kLidBadParam, QV_LANG("Richtung ist keine Zahl", "Direction not a number"));
    // Any direction: gamma beyond [0, 180] lies in the opposite C half-plane.
    *value = float(lid.dGetLichtstaerkeAt(c, gamma));
    return 0;
  });
}

uint32_t ulLid_GetCAngles(QVLIDHANDLE h, float* a, uint32_t size) { return getAngles(h, a, size, true); }
uint32_t ulLid_GetGAngles(QVLIDHANDLE h, float* a, uint32_t size) { return getAngles(h, a, size, false); }
uint32_t ulLid_SetCAngles(QVLIDHANDLE h, const float* a, uint32_t n) { return setAngles(h, a, n, true); }
uint32_t ulLid_SetGAngles(QVLIDHANDLE h, const float* a, uint32_t n) { return setAngles(h, a, n, false); }

uint32_t ulLid_SetLidData(QVLIDHANDLE h, const float* values, uint32_t count) {
  return withLid(h, [&](TLvkData& lid) -> uint32_t {
    const size_t n = lid.rGetCAngles().size() * lid.rGetGammaAngles().size();
    if (!values || count != n || n == 0)
      return ulError_Set(kLidBadParam, QV_LANG("Die Anzahl der Werte passt nicht zum Raster",
                                               "Number of values does not match the grid"));
    vDropStatedDff(lid);
    lid.rGetValues().assign(values, values + count);
    lid.vSetValid(true);
    return 0;
  });
}
