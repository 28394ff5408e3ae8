// Where the images of a container lie, as its header says: the travel of the scan ("Fahrweg",
// in the angles the image records hold) and how the container was turned since it was
// measured (section "Rotation": "Y180" 1 when turned over about the Y axis, "Z" the turn about
// the Z axis after that, in degrees from 0 to below 360; no section for a container as it was
// measured). The rotation tool rewrites both with the records; the merge compares them.
#pragma once

#include <string>

#include "ContainerAngles.h"

class QVIniFile;

namespace Gyra {

// The orientation of a container relative to its measurement: turned about Z by dAboutZ
// after being turned over about Y when bTurnedOver. Every product of the two rotations the
// tool offers has this form.
struct TOrientation {
  bool bTurnedOver = false;
  double dAboutZ = 0;
};
TOrientation orientationOf(const QVIniFile& header);
bool bSameOrientation(const TOrientation& a, const TOrientation& b);
// "nicht gedreht", "um die Y-Achse 180°, dann um die Z-Achse 90° gedreht" (screen language).
std::string sDescribe(const TOrientation& o);

// The travel of the scan from "Fahrweg"; bKnown false when a range key is missing.
struct TScanTravel {
  double dThetaMin = 0, dThetaMax = 0, dPhiMin = 0, dPhiMax = 0;
  bool bKnown = false;
};
TScanTravel travelOf(const QVIniFile& header);
// Whether `inner` lies within `outer` (phi goes round; a whole turn holds every phi).
bool bTravelWithin(const TScanTravel& inner, const TScanTravel& outer);
// "Theta 90..180°, Phi 0..360°".
std::string sDescribe(const TScanTravel& t);

// The theta range the records take after a turn over about Y (dTurnThetaOverY): the travel's,
// turned; 0 .. 360 for a header without one.
TThetaRange turnedRecordThetas(const QVIniFile& header);

// The steps of the scan that a LID grid of the container should not be finer than: the
// coarsest "DeltaPhi" and "DeltaTheta" of the travel and of every merged-in measurement
// ("Insertion/<n>", whose images alone cover their part); 0 where no section says.
struct TScanSteps {
  double dPhi = 0, dTheta = 0;
};
TScanSteps scanStepsOf(const QVIniFile& header);

// The phi of a record as a value of the travel's phi range (the range may run past 360 after
// a turn about Z: phi 30 of a travel from 270 to 450 is 390); phi itself when no turn of it
// lies in the range.
double dPhiInTravel(double phi, double phiMin, double phiMax);

// What the header says of where the images lie, after every record turned by 180° about Y
// (aboutY) or by dPhi about Z: the travel ("Fahrweg" and the merged-in measurements'
// "Insertion/<n>" ranges), the orientation, and "Dateien"/"Strahlen", which names the
// container's rays and now names rayFile (its folder part, if any, stays).
void vTurnHeaderTravel(QVIniFile& header, bool aboutY, double dPhi, const std::string& rayFile);

}  // namespace Gyra
