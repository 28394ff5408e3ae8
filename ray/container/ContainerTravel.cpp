#include "ContainerTravel.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <vector>

#include "ContainerAngles.h"
#include "QVIniFile.h"
#include "TFormatNumber.h"
#include "TLanguage.h"
#include "qvexception.h"

namespace Gyra {

namespace {

using langtext::L;

constexpr const char* kRotation = "Rotation";
constexpr const char* kTravel = "Fahrweg";
// Angles that differ by less than this are the same (they pass through float keys).
constexpr double kSame = 1e-3;

std::string sDegrees(double d) { return TFormatNumber(6).format(d); }

// A phi range as the records' phis after the turn lie: its start in 0 .. below 360, a whole
// turn from 0 to 360.
void vNormalisePhi(double& from, double& to) {
  if (to < from) std::swap(from, to);
  if (to - from >= 360.0 - 1e-9) {
    from = 0;
    to = 360;
    return;
  }
  const double shift = dWrapPhi(from) - from;
  from += shift;
  to += shift;
}

// One set of travel keys: those of "Fahrweg", or of a merged-in measurement.
TScanTravel rangesOf(const QVIniFile& header, const std::string& section) {
  TScanTravel t;
  t.bKnown = true;
  for (const char* key : {"ThetaMin", "ThetaMax", "PhiMin", "PhiMax"})
    t.bKnown = t.bKnown && header.bValueExists(section, key);
  t.dThetaMin = header.dReadFloat(section, "ThetaMin", 0);
  t.dThetaMax = header.dReadFloat(section, "ThetaMax", 0);
  t.dPhiMin = header.dReadFloat(section, "PhiMin", 0);
  t.dPhiMax = header.dReadFloat(section, "PhiMax", 0);
  return t;
}

// The sections of the measurements merged in ("Insertion/<n>").
std::vector<std::string> insertionSections(const QVIniFile& header) {
  std::vector<std::string> sections, out;
  header.vReadSections(sections);
  for (const std::string& s : sections)
    if (s.rfind("Insertion/", 0) == 0) out.push_back(s);
  return out;
}

// One set of travel keys turned.
void vTurnRanges(QVIniFile& header, const std::string& section, bool aboutY, double dPhi) {
  const TScanTravel t = rangesOf(header, section);
  if (!t.bKnown) return;
  double thetaFrom = t.dThetaMin, thetaTo = t.dThetaMax, phiFrom = t.dPhiMin, phiTo = t.dPhiMax;
  if (aboutY) {
    const TThetaRange turned = turnThetaRangeOverY(thetaFrom, thetaTo);
    thetaFrom = turned.dFrom;
    thetaTo = turned.dTo;
    const double from = -phiTo, to = -phiFrom;
    phiFrom = from;
    phiTo = to;
  } else {
    phiFrom += dPhi;
    phiTo += dPhi;
  }
  vNormalisePhi(phiFrom, phiTo);
  header.vWriteFloat(section, "ThetaMin", thetaFrom);
  header.vWriteFloat(section, "ThetaMax", thetaTo);
  header.vWriteFloat(section, "PhiMin", phiFrom);
  header.vWriteFloat(section, "PhiMax", phiTo);
}

}  // namespace

TOrientation orientationOf(const QVIniFile& header) {
  TOrientation o;
  o.bTurnedOver = header.iReadInteger(kRotation, "Y180", 0) != 0;
  o.dAboutZ = dWrapPhi(header.dReadFloat(kRotation, "Z", 0));
  return o;
}

bool bSameOrientation(const TOrientation& a, const TOrientation& b) {
  return a.bTurnedOver == b.bTurnedOver && dPhiApart(a.dAboutZ, b.dAboutZ) < kSame;
}

std::string sDescribe(const TOrientation& o) {
  const bool z = !bSameOrientation(TOrientation{o.bTurnedOver, 0}, o);
  const std::string angle = sDegrees(o.dAboutZ);
  if (o.bTurnedOver && z)
    return qv::format(L("um die Y-Achse um 180°, dann um die Z-Achse um %s° gedreht",
                        "rotated by 180° about the y axis, then by %s° about the z axis"),
                      angle.c_str());
  if (o.bTurnedOver) return L("um die Y-Achse um 180° gedreht", "rotated by 180° about the y axis");
  if (z) return qv::format(L("um die Z-Achse um %s° gedreht", "rotated by %s° about the z axis"), angle.c_str());
  return L("nicht gedreht", "not rotated");
}

TScanTravel travelOf(const QVIniFile& header) { return rangesOf(header, kTravel); }

bool bTravelWithin(const TScanTravel& inner, const TScanTravel& outer) {
  const double tLo = std::min(inner.dThetaMin, inner.dThetaMax), tHi = std::max(inner.dThetaMin, inner.dThetaMax);
  const double TLo = std::min(outer.dThetaMin, outer.dThetaMax), THi = std::max(outer.dThetaMin, outer.dThetaMax);
  if (!(tLo >= TLo - kSame && tHi <= THi + kSame)) return false;
  const double pLo = std::min(inner.dPhiMin, inner.dPhiMax), pHi = std::max(inner.dPhiMin, inner.dPhiMax);
  const double PLo = std::min(outer.dPhiMin, outer.dPhiMax), PHi = std::max(outer.dPhiMin, outer.dPhiMax);
  if (PHi - PLo >= 360.0 - kSame) return true;
  if (!(pHi - pLo <= PHi - PLo + kSame)) return false;
  // The inner range's start taken round to the first place at or after the outer start.
  const double start = PLo + dWrapPhi(pLo - PLo + kSame) - kSame;
  return start + (pHi - pLo) <= PHi + kSame;
}

std::string sDescribe(const TScanTravel& t) {
  return qv::format("Theta %s..%s°, Phi %s..%s°", sDegrees(t.dThetaMin).c_str(), sDegrees(t.dThetaMax).c_str(),
                    sDegrees(t.dPhiMin).c_str(), sDegrees(t.dPhiMax).c_str());
}

TThetaRange turnedRecordThetas(const QVIniFile& header) {
  const TScanTravel t = travelOf(header);
  return t.bKnown ? turnThetaRangeOverY(t.dThetaMin, t.dThetaMax) : TThetaRange{};
}

TScanSteps scanStepsOf(const QVIniFile& header) {
  TScanSteps steps;
  const auto take = [&](const std::string& section) {
    steps.dPhi = std::max(steps.dPhi, header.dReadFloat(section, "DeltaPhi", 0));
    steps.dTheta = std::max(steps.dTheta, header.dReadFloat(section, "DeltaTheta", 0));
  };
  take(kTravel);
  for (const std::string& s : insertionSections(header)) take(s);
  return steps;
}

double dPhiInTravel(double phi, double phiMin, double phiMax) {
  if (!std::isfinite(phi) || (phi >= phiMin && phi <= phiMax)) return phi;
  for (const double turn : {360.0, -360.0, 720.0, -720.0})
    if (phi + turn >= phiMin && phi + turn <= phiMax) return phi + turn;
  return phi;
}

void vTurnHeaderTravel(QVIniFile& header, bool aboutY, double dPhi, const std::string& rayFile) {
  vTurnRanges(header, kTravel, aboutY, dPhi);
  for (const std::string& s : insertionSections(header)) vTurnRanges(header, s, aboutY, dPhi);

  TOrientation o = orientationOf(header);
  if (aboutY) {
    o.bTurnedOver = !o.bTurnedOver;
    o.dAboutZ = dWrapPhi(-o.dAboutZ);
  } else {
    o.dAboutZ = dWrapPhi(o.dAboutZ + dPhi);
  }
  header.vDeleteSection(kRotation);
  if (!bSameOrientation(o, TOrientation{})) {
    header.vWriteInteger(kRotation, "Y180", o.bTurnedOver ? 1 : 0);
    header.vWriteFloat(kRotation, "Z", bSameOrientation(o, TOrientation{o.bTurnedOver, 0}) ? 0.0 : o.dAboutZ);
  }

  if (header.bValueExists("Dateien", "Strahlen") && !rayFile.empty()) {
    const std::string old = header.sReadString("Dateien", "Strahlen", "");
    const size_t slash = old.find_last_of("/\\");
    const std::string folder = slash == std::string::npos ? std::string() : old.substr(0, slash + 1);
    header.vWriteString("Dateien", "Strahlen", folder + std::filesystem::path(rayFile).filename().string());
  }
}

}  // namespace Gyra
