// What a LID file takes of its container's header.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "HeaderSections.h"
#include "QVMemIniFile.h"

namespace {

QVMemIniFile iniOf(const std::string& text) {
  QVMemIniFile ini;
  ini.vReadFromString(text);
  return ini;
}

TEST(HeaderSections, ALidFileTakesNoneOfTheContainersOwnSections) {
  QVMemIniFile lid = iniOf(
      "[Allgemein]\nKunde=K\n[Strahlen]\nBildanzahl=3\n[ObjektivWechsel]\nCurrent=Sample\n"
      "[ObjektivWechsel/Sample]\nKameraRadius=0.5\n[ObjektivWechsel/Sample/Position0]\nOffset=1\n"
      "[ObjektivWechsel/Other]\nKameraRadius=1\n[CalibrationData]\nThetaImage=12\n"
      "[Dateien]\nReferenzphotometer=\nBild=b.tif\n[Lampe]\nAnzahl=1\nLichtstrom0=500\n"
      "[Lvk]\nLichtstrom=500\n");
  Gyra::vMakeLidHeader(lid);
  std::vector<std::string> sections;
  lid.vReadSections(sections);
  EXPECT_EQ(sections, (std::vector<std::string>{"Allgemein", "Dateien", "Lampe", "Lvk"}));
  EXPECT_FALSE(lid.bValueExists("Dateien", "Referenzphotometer"));
  EXPECT_EQ(lid.sReadString("Dateien", "Bild", ""), "b.tif");
  // A reference photometer that is named stays.
  QVMemIniFile named = iniOf("[Dateien]\nReferenzphotometer=P1\n");
  Gyra::vMakeLidHeader(named);
  EXPECT_EQ(named.sReadString("Dateien", "Referenzphotometer", ""), "P1");
}

}  // namespace
