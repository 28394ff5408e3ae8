// What the sections of a container's header (and of a LID file made of it) say of each other,
// kept true on every road that writes them: a LID file takes what belongs to the measurement's
// LID, not what belongs to the container alone.
#pragma once

class QVIniFile;

namespace Gyra {

// The header text a LID file takes from its container, the same for the single conversion
// and the LID job: without the sections of the rays ("Strahlen"), the lenses
// ("ObjektivWechsel" and every "ObjektivWechsel/..." section, listed or not) and the embedded
// calibration pictures ("CalibrationData"), without an empty "Dateien"/"Referenzphotometer".
void vMakeLidHeader(QVIniFile& lid);

}  // namespace Gyra
