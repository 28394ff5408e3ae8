// The sections of a header that state one another: a lamp total and its parts, and what a LID
// file takes of its container's header.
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

TEST(HeaderSections, ALampTotalFollowsItsParts) {
  const struct {
    const char* name;
    const char* lamps;  // the section "Lampe"
    const char* total;  // "Gesamtlichtstrom" afterwards; "-" for none
  } cases[] = {
      {"one lamp changed", "Anzahl=1\nLichtstrom0=500\nGesamtlichtstrom=1000\n", "500"},
      {"two lamps", "Anzahl=2\nLichtstrom0=500\nLichtstrom1=250.5\nGesamtlichtstrom=1000\n", "750.5"},
      {"a decimal comma", "Anzahl=2\nLichtstrom0=500,25\nLichtstrom1=250\nGesamtlichtstrom=0\n", "750.25"},
      // a lamp beyond the count is none of the parts
      {"beyond the count", "Anzahl=1\nLichtstrom0=500\nLichtstrom1=250\nGesamtlichtstrom=750\n", "500"},
      {"no number", "Anzahl=2\nLichtstrom0=500\nLichtstrom1=unbekannt\nGesamtlichtstrom=1\n", "500"},
      // a total that states the sum keeps its text, within the 6 digits it is written with
      {"the sum already", "Anzahl=1\nLichtstrom0=1000\nGesamtlichtstrom=1000.0\n", "1000.0"},
      {"within 6 digits", "Anzahl=1\nLichtstrom0=1234.5678\nGesamtlichtstrom=1234.57\n", "1234.57"},
      {"six digits written", "Anzahl=1\nLichtstrom0=1234.5678\nGesamtlichtstrom=99\n", "1234.57"},
      // no total stated: none is added
      {"no total", "Anzahl=1\nLichtstrom0=500\n", "-"},
  };
  for (const auto& c : cases) {
    QVMemIniFile h = iniOf(std::string("[Lvk]\nLichtstrom=900\n[Lampe]\n") + c.lamps);
    Gyra::vWriteLampTotal(h);
    EXPECT_EQ(h.sReadString("Lampe", "Gesamtlichtstrom", "-"), c.total) << c.name;
    EXPECT_EQ(h.sReadString("Lvk", "Lichtstrom", ""), "900") << c.name;
  }
  EXPECT_DOUBLE_EQ(Gyra::dLampFluxSum(iniOf("[Lampe]\nAnzahl=2\nLichtstrom0=1\nLichtstrom1=2.5\n")), 3.5);
  EXPECT_EQ(Gyra::dLampFluxSum(iniOf("[Lvk]\nLichtstrom=1\n")), 0);
}

TEST(HeaderSections, ALidFileTakesNoneOfTheContainersOwnSections) {
  QVMemIniFile lid = iniOf(
      "[Allgemein]\nKunde=K\n[Strahlen]\nBildanzahl=3\n[ObjektivWechsel]\nCurrent=Sample\n"
      "[ObjektivWechsel/Sample]\nKameraRadius=0.5\n[ObjektivWechsel/Sample/Position0]\nOffset=1\n"
      "[ObjektivWechsel/Other]\nKameraRadius=1\n[CalibrationData]\nThetaImage=12\n"
      "[Dateien]\nReferenzphotometer=\nBild=b.tif\n[Lampe]\nAnzahl=1\nLichtstrom0=500\nGesamtlichtstrom=1000\n"
      "[Lvk]\nLichtstrom=500\n");
  Gyra::vMakeLidHeader(lid);
  std::vector<std::string> sections;
  lid.vReadSections(sections);
  EXPECT_EQ(sections, (std::vector<std::string>{"Allgemein", "Dateien", "Lampe", "Lvk"}));
  EXPECT_FALSE(lid.bValueExists("Dateien", "Referenzphotometer"));
  EXPECT_EQ(lid.sReadString("Dateien", "Bild", ""), "b.tif");
  EXPECT_EQ(lid.sReadString("Lampe", "Gesamtlichtstrom", ""), "500");
  // A reference photometer that is named stays.
  QVMemIniFile named = iniOf("[Dateien]\nReferenzphotometer=P1\n");
  Gyra::vMakeLidHeader(named);
  EXPECT_EQ(named.sReadString("Dateien", "Referenzphotometer", ""), "P1");
}

}  // namespace
