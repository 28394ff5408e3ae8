// The LIDs of a container header turned as its rays are turned: about the Y axis by 180
// degrees, or about the Z axis by a whole number of degrees. The camera LID ("Lvk", with the
// photometer grid of an older layout, "Lvk/Photodata") and the photometer LIDs ("PhotoLvk",
// "CamPhotoLvk") describe one lamp in the rays' coordinates, so each turns with them.
#pragma once

#include <string>
#include <vector>

class QVIniFile;

namespace Gyra {

// What became of one LID of the header.
struct TLidTurn {
  std::string sSection;  // "Lvk", "PhotoLvk", "CamPhotoLvk"
  bool bTurned = false;
  std::string sWhy;      // why it stayed as it was, in the screen's language
};

// A LID turns when it covers the whole sphere (Mc x Dc = 360, (Ng - 1) x Dg = 180) on a grid
// the rotation maps onto itself: its values move from cell to cell, none is interpolated, and
// the keys of its maximum and of the rows and planes that hold data are written anew for the
// moved values. A LID that cannot turn stays
// as it is; the entry says why. With apply false nothing is changed, the entries say what a
// rotation would do. One entry per LID the header holds values of, in the order above.
std::vector<TLidTurn> vTurnHeaderLids(QVIniFile& header, bool aboutY, double dPhi, bool apply = true);

// The lines a tool shows for the LIDs that stayed as they were ("[PhotoLvk]: ..."), one per
// line; empty when every LID turned.
std::string sUnturnedLids(const std::vector<TLidTurn>& turns);

}  // namespace Gyra
