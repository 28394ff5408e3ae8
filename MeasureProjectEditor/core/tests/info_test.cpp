// Project information from the template: initial values, defaults, the project file
// and the copy into a LID result.
#include <gtest/gtest.h>

#include <regex>

#include "ProjectFixture.h"
#include "QVMemIniFile.h"
#include "QvTestSupport.h"
#include "TMeasureProjectInfoParam.h"

using projecttest::ProjectFixture;
using qvtest::expectError;

namespace {

// Each test gets its own record in `info` and inspects it through the ini file the record holds.
// value() passes "?" as the default, so a key that is absent reads "?" and one that is present but
// empty reads "".
class ProjectInfo : public ProjectFixture {
 protected:
  std::string value(const char* s, const char* k) { return info.pGetIniFile()->sReadString(s, k, "?"); }
  TMeasureProjectInfoParam info;
};

TEST_F(ProjectInfo, TemplateValuesAndDefaults) {
  // UserName0 does not match, so the search has to go on to UserName1, the login name of whoever
  // runs the test, and RealName1 becomes the "Bearbeiter" checked below.
  config("[Information]\nMeasurementInstitution=Lab\n[UserNames]\nNumber=2\nUserName0=nobody-else\n"
         "UserName1=" + TMeasureProjectInfoParam::sLoginName() + "\nRealName1=Erika Muster\n"
         "[MoveList/FixedParam]\nStromzufuhr=1\n");
  info.readConfig();
  EXPECT_EQ(value("Allgemein", "Messsystem"), "");  // the configuration's (empty) value over the template's
  EXPECT_EQ(value("Allgemein", "Leuchte"), "RL 7");
  EXPECT_EQ(value("Allgemein", "Bearbeiter"), "Erika Muster");
  EXPECT_EQ(value("Allgemein", "Messlabor"), "Lab");
  // The configuration holds the number 1, the record the word for it.
  EXPECT_EQ(value("Messung", "Stromzufuhr"), "Unten");
  EXPECT_EQ(value("Messung", "Konfiguration"), "config");
  EXPECT_EQ(value("Anwendung", "Softwareversion"), "1.0.0.0");
  // rfind from position 0 can match only at the start, so this is a prefix check and the rest of
  // the system's description may vary.
  EXPECT_EQ(value("Anwendung", "Betriebssystem").rfind("Linux ", 0), 0u);
  // Only the shape is compared, since the time differs with each run.
  EXPECT_TRUE(std::regex_match(value("Anwendung", "Erstellungszeitpunkt"),
                               std::regex(R"(\d\d\.\d\d\.\d{4} \d\d:\d\d:\d\d)")));
  // std::stod throws on text that is no number, so "?" or an empty value fails here too.
  EXPECT_GT(std::stod(value("Allgemein", "Datum")), 40000);
  // Setting a value does not create its key: one the template lacks is refused, naming file,
  // section and key.
  expectError([&] { info.vSetValue("Allgemein", "Farbe", "rot"); }, 0x5100000,
              "Inifile '" + (qvtest::testDir() / "template.ini").string() +
                  "': Objekt existiert nicht (Sektion: 'Allgemein', Eintrag: 'Farbe')");
}

TEST_F(ProjectInfo, TemplateWithoutADefaultKeyFails) {
  // "Datum" and "Uhrzeit" exist with empty values, "Bearbeiter" not at all; the template must be
  // replaced before readConfig() reads it.
  put(qvtest::testDir() / "template.ini", "[Sektion]\nAllgemein=\n[Allgemein]\nDatum=\nUhrzeit=\n");
  try {
    info.readConfig();
    // Reached only if nothing was thrown; without it the test would pass silently.
    ADD_FAILURE();
  } catch (const qv::Error& e) {
    qv::deleteError();
    EXPECT_EQ(e.code(), 0x5100000u);
    EXPECT_NE(e.text().find("'Bearbeiter'"), std::string::npos);
  }
}

TEST_F(ProjectInfo, ReadWriteAndLidCopy) {
  info.readConfig();
  QVMemIniFile prj;
  // The "MeasureProject/Common/" prefix is dropped on reading: the lamp's section is then found as
  // "LampSet/Lamp0".
  prj.vReadFromString("[MeasureProject/Common/Allgemein]\nLeuchte=Downlight\n"
                      "[MeasureProject/Common/LampSet]\nCount=1\n"
                      "[MeasureProject/Common/LampSet/Lamp0]\nType=T8\nLuminousFlux=3350\n");
  info.vReadIni(&prj, "MeasureProject", nullptr);
  EXPECT_EQ(value("Allgemein", "Leuchte"), "Downlight");
  EXPECT_EQ(value("Allgemein", "Messlabor"), "");  // absent in the project: empty, not a default
  EXPECT_EQ(value("LampSet/Lamp0", "Type"), "T8");
  std::vector<std::string> out;
  // The last part of the path is the key and those before it form the section, whatever their
  // case; a key without its section is not found.
  EXPECT_TRUE(info.bGetValue({"allgemein", "leuchte"}, out));
  EXPECT_EQ(out, std::vector<std::string>{"Downlight"});
  EXPECT_FALSE(info.bGetValue({"Leuchte"}, out));
  EXPECT_TRUE(info.bGetValue({"LampSet", "Lamp0", "Type"}, out));

  QVMemIniFile back;
  info.vWriteIni(&back, "MeasureProject", nullptr);
  EXPECT_EQ(back.sReadString("MeasureProject/Common/Allgemein", "Leuchte", ""), "Downlight");
  EXPECT_EQ(back.sReadString("MeasureProject/Common/LampSet/Lamp0", "LuminousFlux", ""), "3350");

  QVMemIniFile qvl;
  info.vWriteQVLParam(&qvl);
  EXPECT_TRUE(qvl.bSectionExists("Allgemein"));
  // Lamp sections are not copied as they stand: the type of Lamp0 arrives as key "Typ0" of the one
  // section "Lampe".
  EXPECT_FALSE(qvl.bSectionExists("LampSet"));
  EXPECT_FALSE(qvl.bSectionExists("LampSet/Lamp0"));
  EXPECT_EQ(qvl.sReadString("Lampe", "Typ0", ""), "T8");
}

}  // namespace
