#include "DistPictOffsetCorr.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <string>

#include "DistPictInternal.h"
#include "DistPictMath.h"
#include "TGyra530Config.h"
#include "TLanguage.h"
#include "TextCodec.h"
#include "qvexception.h"

namespace distpict {

int iScanDoubles(const char* text, double* out, int n) {
  if (!text) return 0;
  const char* p = text;
  const char* end = text + std::char_traits<char>::length(text);
  int count = 0;
  while (count < n) {
    while (p < end && std::isspace(static_cast<unsigned char>(*p))) ++p;
    if (p == end) break;
    const char* start = p;
    if (*start == '+' && start + 1 < end && start[1] != '-' && start[1] != '+') ++start;
    double v = 0;
    auto [q, ec] = std::from_chars(start, end, v);
    if (ec != std::errc() || !std::isfinite(v)) break;
    out[count++] = v;
    p = q;
  }
  return count;
}

bool bGetRefLensCorrFact(QVIniFile* ini, double& factor) {
  try {
    TGyra530Config& cfg = getGyraGlobalConfig();
    const std::string refLens = cfg.CommonReadString(cpOffsetCorrection, cpRefLens, "", false, ini);
    if (refLens.empty()) return false;
    const std::string curLens = cfg.CommonReadString(cpObjektivWechsel, cpCurrent, "", false, ini);
    if (curLens == refLens) return false;
    const std::string refSect = std::string(cpObjektivWechsel) + "/" + refLens;
    const std::string curSect = std::string(cpObjektivWechsel) + "/" + curLens;
    const double rRef = cfg.dCommonReadFloat(refSect, cpKameraRadius, 0, false, ini);
    const double rCur = cfg.dCommonReadFloat(curSect, cpKameraRadius, 0, false, ini);
    auto check = [](double r, const std::string& sect) {
      if (!(std::isfinite(r) && r > 0))
        throw qv::error(kBadParam, cpSrc, __LINE__,
                        QV_LANG("TDistPictManager::Init(): ungültiger Kameraradius '%s' in [%s]:%s",
                                "TDistPictManager::Init(): invalid camera radius '%s' in [%s]:%s"),
                        qv::formatDouble(r).c_str(), sect.c_str(), cpKameraRadius);
    };
    check(rRef, refSect);
    check(rCur, curSect);
    factor = rRef / rCur;
    return true;
  } catch (const qv::Error& e) {
    throw qv::trace(e, cpSrc, __LINE__, "_bGetOffsetCorrection_RefLensCorrFact");
  } catch (...) {
    throw qv::foreignError(cpSrc, __LINE__, std::current_exception());
  }
}

bool bGetOffsetCorrectionFix(double& dTheta, double& dPhi, QVIniFile* ini) {
  try {
    TGyra530Config& cfg = getGyraGlobalConfig();
    if (!cfg.bCommonSectionExists(cpOffsetCorrectionFix, ini)) return false;
    double t = cfg.dConfigReadFloat(cpOffsetCorrectionFix, cpOffsetTheta, 0, false, ini);
    double p = cfg.dConfigReadFloat(cpOffsetCorrectionFix, cpOffsetPhi, 0, false, ini);
    if (t == 0 && p == 0) return false;
    double f = 1;
    if (bGetRefLensCorrFact(ini, f)) {
      t = dLensConvert(t, f);
      p = dLensConvert(p, f);
    }
    dTheta = t;
    dPhi = p;
    return true;
  } catch (const qv::Error& e) {
    throw qv::trace(e, cpSrc, __LINE__, "_bGetOffsetCorrectionFix");
  } catch (...) {
    throw qv::foreignError(cpSrc, __LINE__, std::current_exception());
  }
}

namespace {

// Common reading of both tables: entries of N numbers, sorted by the first one.
template <class Entry, int N, class Make>
bool bReadTable(std::vector<Entry>& table, QVIniFile* ini, const char* section,
                const char* numberOneText, const char* equalPosText, Make make) {
  table.clear();
  TGyra530Config& cfg = getGyraGlobalConfig();
  if (!cfg.bCommonSectionExists(section, ini)) return false;
  const int32_t n = cfg.lConfigReadLong(section, cpNumber, 0, false, ini);
  if (n <= 0) return false;
  if (n == 1) throw qv::error(kBadParam, cpSrc, __LINE__, numberOneText, cpNumber, section);
  // Grown entry by entry: every entry must be present, so a wrong count fails at the
  // first missing key instead of allocating for it.
  std::vector<Entry> t;
  for (int32_t i = 0; i < n; ++i) {
    const std::string key = std::to_string(i);
    const std::string text = cfg.CommonReadString(section, key, "", false, ini);
    double v[N];
    if (iScanDoubles(text.c_str(), v, N) != N)
      throw qv::error(kBadParam, cpSrc, __LINE__,
                      QV_LANG("TDistPictManager::Init(): ungültiger Eintrag '%s' der Offsetkorrekturtabelle '%s'",
                              "TDistPictManager::Init(): invalid entry '%s' of offset correction table '%s'"),
                      key.c_str(), section);
    t.push_back(make(v));
  }
  std::stable_sort(t.begin(), t.end(),
                   [](const Entry& a, const Entry& b) { return a.pos() < b.pos(); });
  for (size_t k = 1; k < t.size(); ++k) {
    if (t[k].pos() - t[k - 1].pos() < 0.1)
      throw qv::error(kBadParam, cpSrc, __LINE__, equalPosText, section,
                      qv::formatFixed(t[k].pos(), 6).c_str());
  }
  table = std::move(t);
  return true;
}

struct TE1 : TOffsCorrEntry {
  double pos() const { return dPhiPos; }
};
struct TE2 : TOffsCorrEntry2 {
  double pos() const { return dThetaPos; }
};

}  // namespace

bool bGetOffsetCorrectionTable(std::vector<TOffsCorrEntry>& table, QVIniFile* ini) {
  try {
    std::vector<TE1> t;
    table.clear();
    const bool ok = bReadTable<TE1, 5>(
        t, ini, cpOffsetCorrectionTable,
        QV_LANG("TDistPictManager::Init(): ungültiger Eintrag '%s' der Offsetkorrekturtabelle '%s'",
                "TDistPictManager::Init(): invalid entry '%s' of offset correction table '%s'"),
        QV_LANG("TDistPictManager::Init(): Offsetkorrekturtabelle '%s': Einträge mit gleicher Position der Phi-Achse "
                "(%s) sind nicht erlaubt",
                "TDistPictManager::Init(): offset correction table '%s': entries with equal Phi-axis "
                "position (%s) are not allowed"),
        [](const double* v) {
          TE1 e;
          e.dPhiPos = v[0];
          e.dAngle2 = v[1];
          e.dAngle3 = v[2];
          e.dPhiCorr = v[3];
          e.dThetaCorr = v[4];
          return e;
        });
    if (!ok) return false;
    double f = 1;
    const bool conv = bGetRefLensCorrFact(ini, f);
    for (TE1& e : t) {
      if (conv) {
        e.dAngle2 = dLensConvert(e.dAngle2, f);
        e.dAngle3 = dLensConvert(e.dAngle3, f);
        e.dPhiCorr = dLensConvert(e.dPhiCorr, f);
        e.dThetaCorr = dLensConvert(e.dThetaCorr, f);
      }
      table.push_back(e);
    }
    return true;
  } catch (const qv::Error& e) {
    throw qv::trace(e, cpSrc, __LINE__, "_bGetOffsetCorrectionTable");
  } catch (...) {
    throw qv::foreignError(cpSrc, __LINE__, std::current_exception());
  }
}

bool bGetOffsetCorrectionTable2(std::vector<TOffsCorrEntry2>& table, QVIniFile* ini) {
  try {
    std::vector<TE2> t;
    table.clear();
    const bool ok = bReadTable<TE2, 2>(
        t, ini, cpOffsetCorrectionTable2,
        QV_LANG("TDistPictManager::Init(): ungültiger Eintrag '%s' der Offsetkorrekturtabelle 2 '%s'",
                "TDistPictManager::Init(): invalid entry '%s' of offset correction table 2 '%s'"),
        QV_LANG("TDistPictManager::Init(): Offsetkorrekturtabelle '%s': Einträge mit gleicher Position der Theta-Achse "
                "(%s) sind nicht erlaubt",
                "TDistPictManager::Init(): offset correction table '%s': entries with equal Theta-axis "
                "position (%s) are not allowed"),
        [](const double* v) {
          TE2 e;
          e.dThetaPos = v[0];
          e.dPhiCorr = v[1];
          return e;
        });
    if (!ok) return false;
    double f = 1;
    const bool conv = bGetRefLensCorrFact(ini, f);
    for (TE2& e : t) {
      if (conv) e.dPhiCorr = dLensConvert(e.dPhiCorr, f);
      table.push_back(e);
    }
    return true;
  } catch (const qv::Error& e) {
    throw qv::trace(e, cpSrc, __LINE__, "_bGetOffsetCorrectionTable2");
  } catch (...) {
    throw qv::foreignError(cpSrc, __LINE__, std::current_exception());
  }
}

double dTable1PhiCorr(const std::vector<TOffsCorrEntry>& t, double phiPos) {
  return dInterpolateTable(
      t, phiPos, [](const TOffsCorrEntry& e) { return e.dPhiPos; },
      [](const TOffsCorrEntry& e) { return e.dPhiCorr; });
}

double dTable1ThetaCorr(const std::vector<TOffsCorrEntry>& t, double phiPos) {
  return dInterpolateTable(
      t, phiPos, [](const TOffsCorrEntry& e) { return e.dPhiPos; },
      [](const TOffsCorrEntry& e) { return e.dThetaCorr; });
}

double dTable2PhiCorr(const std::vector<TOffsCorrEntry2>& t, double thetaPos) {
  return dInterpolateTable(
      t, thetaPos, [](const TOffsCorrEntry2& e) { return e.dThetaPos; },
      [](const TOffsCorrEntry2& e) { return e.dPhiCorr; });
}

}  // namespace distpict
