// What the sections of a container's header (and of a LID file made of it) say of each other,
// kept true on every road that writes them: a total follows its parts, and a LID file takes
// what belongs to the measurement's LID, not what belongs to the container alone.
#pragma once

#include <string>

class QVIniFile;

namespace Gyra {

// The lamps' flux: the sum of "Lampe"/"Lichtstrom<i>" over the "Anzahl" lamps (a flux written
// with a decimal comma counts; one that is no number counts 0). A count beyond the keys the
// section holds raises 0x5100000 naming the ini's file.
double dLampFluxSum(const QVIniFile& header);
// "Gesamtlichtstrom" as the lamp editor writes it: 6 significant digits.
std::string sLampTotalText(double sum);
// Makes a stated "Lampe"/"Gesamtlichtstrom" the sum of the lamps' fluxes; a total that
// already states it keeps its text, and a section without a total gets none.
void vWriteLampTotal(QVIniFile& header);

// The header text a LID file takes from its container, the same for the single conversion
// and the LID job: without the sections of the rays ("Strahlen"), the lenses
// ("ObjektivWechsel" and every "ObjektivWechsel/..." section, listed or not) and the embedded
// calibration pictures ("CalibrationData"), without an empty "Dateien"/"Referenzphotometer",
// and with the lamps' total following their fluxes.
void vMakeLidHeader(QVIniFile& lid);

}  // namespace Gyra
