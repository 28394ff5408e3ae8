#include "LvkTurn.h"

#include <cmath>

#include "QVIniFile.h"
#include "TFormatNumber.h"
#include "TLanguage.h"
#include "TLvkData.h"
#include "qvexception.h"

namespace Gyra {

namespace {

using langtext::L;

std::string sDegrees(double d) { return TFormatNumber(6).format(d); }

// The whole C steps the rotation moves the LID by; false (with why) when it does not map the
// LID's grid onto itself.
bool bSteps(const TLvkData& lid, bool aboutY, double dPhi, long& k, std::string& why) {
  const int mc = lid.iGetMc(), ng = lid.iGetNg();
  const double dc = lid.dGetDc(), dg = lid.dGetDg();
  if (mc < 1 || ng < 2 || !(dc > 0) || !(dg > 0) || std::fabs(mc * dc - 360) > 1e-6 ||
      std::fabs((ng - 1) * dg - 180) > 1e-6 || !bAnglesOnSteps(lid.rGetCAngles(), dc) ||
      !bAnglesOnSteps(lid.rGetGammaAngles(), dg)) {
    why = L("ihr Raster deckt nicht die ganze Kugel in gleichen Schritten ab",
            "its grid does not cover the whole sphere in equal steps");
    return false;
  }
  const double angle = aboutY ? 180.0 : dPhi;
  const double shift = angle / dc;
  k = std::lround(shift);
  if (std::fabs(shift - double(k)) > 1e-6) {
    why = qv::format(L("die Drehung um %s° ist kein Vielfaches ihres C-Abstands von %s°",
                       "the rotation by %s° is no multiple of its C step of %s°"),
                     sDegrees(angle).c_str(), sDegrees(dc).c_str());
    return false;
  }
  return true;
}

// New value at (C, gamma): the old one at the direction that moves there.
void vMove(TLvkData& lid, bool aboutY, long k) {
  const TLvkData old = lid;
  const int mc = lid.iGetMc(), ng = lid.iGetNg();
  for (int c = 0; c < mc; ++c)
    for (int g = 0; g < ng; ++g) {
      const int src = static_cast<int>(((aboutY ? k - c : c - k) % mc + mc) % mc);
      lid.vSetLichtstaerke(c, g, old.dGetLichtstaerke(src, aboutY ? ng - 1 - g : g));
    }
}

// The rows and planes that hold data move with the values: turned over, gamma row j becomes
// Ng - 1 - j and C plane c becomes k - c; about Z, c becomes c + k. A C range that then runs
// across C 0 cannot be stated as first and last plane: it becomes the whole circle. The keys
// are written where the section states them.
void vTurnRange(QVIniFile& header, const std::string& section, const TLvkData& lid, bool aboutY, long k) {
  const int mc = lid.iGetMc(), ng = lid.iGetNg();
  bool stated = false;
  for (const char* key : {"PhiBegPos", "PhiEndPos", "ThetaBegPos", "ThetaEndPos"})
    stated = stated || header.bValueExists(section, key);
  if (!stated) return;
  int tb = lid.iGetThetaBegPos(), te = lid.iGetThetaEndPos(), pb = lid.iGetPhiBegPos(), pe = lid.iGetPhiEndPos();
  if (aboutY) {
    const int b = ng - 1 - te, e = ng - 1 - tb;
    tb = b;
    te = e;
  }
  if (pb <= pe && !(pb == 0 && pe == mc - 1)) {
    long b = aboutY ? k - pe : pb + k, e = aboutY ? k - pb : pe + k;
    const long shift = ((b % mc) + mc) % mc - b;
    b += shift;
    e += shift;
    if (e >= mc) {
      b = 0;
      e = mc - 1;
    }
    pb = int(b);
    pe = int(e);
  }
  header.vWriteInteger(section, "PhiBegPos", pb);
  header.vWriteInteger(section, "PhiEndPos", pe);
  header.vWriteInteger(section, "ThetaBegPos", tb);
  header.vWriteInteger(section, "ThetaEndPos", te);
}

}  // namespace

std::vector<TLidTurn> vTurnHeaderLids(QVIniFile& header, bool aboutY, double dPhi, bool apply) {
  std::vector<TLidTurn> turns;
  for (const char* section : {"Lvk", "PhotoLvk", "CamPhotoLvk"}) {
    if (!header.bSectionExists(section)) continue;
    TLidTurn turn;
    turn.sSection = section;
    TLvkData lid;
    try {
      lid.vReadIni(&header, section);
    } catch (const qv::Error& e) {
      // A LID that cannot be read is left as it is; the rays turn all the same.
      turn.sWhy = qv::format(L("sie kann nicht gelesen werden: %s", "it cannot be read: %s"), e.text().c_str());
      qv::deleteError();
      turns.push_back(turn);
      continue;
    }
    if (!lid.bIsValid()) continue;  // no values: nothing to turn
    long k = 0;
    if (!bSteps(lid, aboutY, dPhi, k, turn.sWhy)) {
      turns.push_back(turn);
      continue;
    }
    turn.bTurned = true;
    turns.push_back(turn);
    if (!apply) continue;
    // The older layout's photometer grid is a data section on the camera LID's grid.
    const std::string photo = std::string(section) + "/Photodata";
    if (header.bSectionExists(photo)) {
      TLvkData p = lid;
      p._vReadIniData(&header, photo.c_str());
      vMove(p, aboutY, k);
      p._vWriteIniData(&header, photo.c_str());
    }
    vMove(lid, aboutY, k);
    lid.vWriteValues(&header, section);
    vTurnRange(header, section, lid, aboutY, k);
  }
  return turns;
}

std::string sUnturnedLids(const std::vector<TLidTurn>& turns) {
  std::string lines;
  for (const TLidTurn& t : turns)
    if (!t.bTurned) lines += (lines.empty() ? "[" : "\n[") + t.sSection + "]: " + t.sWhy;
  return lines;
}

}  // namespace Gyra
