#include "HeaderSections.h"

#include <string>
#include <vector>

#include "QVIniFile.h"

namespace Gyra {

void vMakeLidHeader(QVIniFile& lid) {
  lid.vDeleteSection("Strahlen");
  std::vector<std::string> sections;
  lid.vReadSections(sections);
  for (const std::string& s : sections)
    if (s.rfind("ObjektivWechsel/", 0) == 0) lid.vDeleteSection(s);
  lid.vDeleteSection("ObjektivWechsel");
  lid.vDeleteSection("CalibrationData");
  if (lid.bValueExists("Dateien", "Referenzphotometer") && lid.sReadString("Dateien", "Referenzphotometer", "").empty())
    lid.vDeleteEntry("Dateien", "Referenzphotometer");
}

}  // namespace Gyra
