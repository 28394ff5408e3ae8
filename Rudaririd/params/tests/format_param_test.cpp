#include <functional>

#include "QVMemIniFile.h"
#include "TLanguage.h"
#include "TRayFormatParam.h"
#include "param_test_util.h"

using paramtest::expectError;

namespace {

class RayFormatParam : public paramtest::ParamTest {};

const std::string kBase =
    "Conversion parameter\n--------------------\nStart value: 0\nTarget luminous flux: 0 lm\n"
    "Record weight: 1.0000\nRay count: 1000000\nAmplitude: fixed\nRandomize rays: no\n";

TEST_F(RayFormatParam, SectionIsTheCallersSectionWithTheClassWord) {
  TTraceProParam p;
  p.SetTitle("T");
  QVMemIniFile ini;
  p.WriteIni(&ini, "Job3");
  p.WriteIni(&ini, "");
  p.WriteIni(&ini, nullptr);
  std::vector<std::string> sections;
  ini.vReadSections(sections);
  EXPECT_EQ(sections, (std::vector<std::string>{"Job3/TraceProParam", "TraceProParam"}));
  EXPECT_EQ(ini.sReadString("Job3/TraceProParam", "Title", ""), "T");
  EXPECT_EQ(ini.sReadString("TraceProParam", "StartValue", ""), "0");
}

TEST_F(RayFormatParam, UnitOutOfRangeEndsTheReadAfterTheBaseKeys) {
  QVMemIniFile ini;
  ini.vReadFromString("[J/ZemaxParam]\nStartValue=5\nUnit=4\nTitle=never read\n");
  TZemaxParam p;
  expectError([&] { p.ReadIni(&ini, "J"); }, 0x5100000,
              "Length unit 4 is not allowed, allowed: 0 (mm), 1 (cm), 2 (inch) or 3 (m) (Unit)");
  EXPECT_EQ(p.iGetStartValue(), 5);
  EXPECT_EQ(p.iGetUnit(), 0);
  EXPECT_EQ(p.sGetTitle(), "");
  expectError([&] { p.SetUnit(-1); }, 0x5100000,
              "Length unit -1 is not allowed, allowed: 0 (mm), 1 (cm), 2 (inch) or 3 (m) (Unit)");
  try {
    p.SetUnit(9);
  } catch (const qv::Error& e) {
    EXPECT_EQ(e.traceLines().front().source, "TZemaxParam");
  }
  qv::deleteError();
}

TEST_F(RayFormatParam, UnitTexts) {
  TAsapParam p;
  const char* texts[] = {"mm", "cm", "inch", "m"};
  for (int i = 0; i < 4; ++i) {
    p.SetUnit(i);
    EXPECT_EQ(p.sGetUnitString(), texts[i]);
  }
  EXPECT_EQ(TRayFormatParam::sUnitText(7), "m");
}

TEST_F(RayFormatParam, ProtocolLinesFollowTheBaseBlock) {
  TZemaxParam z;
  z.SetTitle("Lamp A");
  z.SetUnit(2);
  EXPECT_EQ(z.sGetJobProtocolInfo(), kBase + "Title: Lamp A\nUnit: inch\nSpectral signature: no\n");

  std::string spec = write("s.qvl",
                           "[Spectral]\nSpectraNumber=1\nSamplesNumber=2\nWavelength=500 510\n"
                           "[Spectral/Spectrum0]\nSpectrum=1 2\n");
  TTM25Param t;
  ASSERT_TRUE(t.bLoadSpectrum(spec.c_str(), false));
  t.vSetSpectrumUsed(true);
  EXPECT_EQ(t.sGetJobProtocolInfo(), kBase + "Spectral signature: yes\nSpectrum filename: " + spec + "\n");

  TPhotopiaParam ph;
  ph.SetTitle("P");
  EXPECT_EQ(ph.sGetJobProtocolInfo(), kBase + "Title: P\n");
  TSimuluxParam si;
  EXPECT_EQ(si.sGetJobProtocolInfo(), kBase);
  TAsapParam as;
  EXPECT_EQ(as.sGetJobProtocolInfo(), kBase + "Title: \nUnit: mm\n");
  TLucidShapeParam lu;
  EXPECT_EQ(lu.sGetJobProtocolInfo(), kBase + "Unit: mm\nSpectral signature: no\n");

  TLanguage::setDeutsch();
  EXPECT_NE(z.sGetJobProtocolInfo().find("Titel: Lamp A\nL\u00e4ngeneinheit: inch\nSpektrale Signatur: nein\n"),
            std::string::npos);

  expectError([&] { z.WriteJobProtocolInfo(static_cast<std::string*>(nullptr)); }, 0x5100000,
              "Protocol info pointer");
  expectError([&] { z.WriteJobProtocolInfo(static_cast<std::FILE*>(nullptr)); }, 0x3600000,
              "Protokolldatei noch nicht ge\u00f6ffnet");
}

// The protocol of a format's parameters with this title.
template <class T>
std::string protocolWithTitle(const std::string& title) {
  T p;
  p.SetTitle(title);
  return p.sGetJobProtocolInfo();
}

// A title the format's header cannot hold as it is: the protocol gives it, then what the file
// holds and why (Windows-1252 in a field of 23 bytes for ASAP, of 99 for the Zemax, TracePro and
// Photopia header); a title it holds gets no such line.
TEST_F(RayFormatParam, ProtocolSaysWhatTheFileHoldsOfATitle) {
  const std::string longTitle(30, 'A'), cut(23, 'A');
  const std::string replacedDe = "Zeichen, die das Format nicht aufnehmen kann, durch '?' ersetzt";
  const std::string replacedEn = "characters the format cannot hold replaced by '?'";
  struct Case {
    const char* name;
    std::string (*protocol)(const std::string&);
    std::string title;
    std::string german, english;  // the line after "Titel: ..." ("" none)
  } cases[] = {
      {"ASAP, a Polish letter", protocolWithTitle<TAsapParam>, "Titel \u0142x",
       "Titel in der Datei: Titel ?x (" + replacedDe + ")\n", "Title in the file: Titel ?x (" + replacedEn + ")\n"},
      {"ASAP, letters it holds", protocolWithTitle<TAsapParam>, "L\u00e4nge \u00b0", "", ""},
      {"ASAP, too long", protocolWithTitle<TAsapParam>, longTitle,
       "Titel in der Datei: " + cut + " (auf 23 Zeichen gek\u00fcrzt)\n",
       "Title in the file: " + cut + " (cut to 23 characters)\n"},
      {"Zemax", protocolWithTitle<TZemaxParam>, "\u0141\u00f3d\u017a",
       "Titel in der Datei: ?\u00f3d? (" + replacedDe + ")\n", "Title in the file: ?\u00f3d? (" + replacedEn + ")\n"},
      {"TracePro, long enough for its field", protocolWithTitle<TTraceProParam>, longTitle, "", ""},
      {"Photopia", protocolWithTitle<TPhotopiaParam>, "\u0141\u00f3d\u017a",
       "Titel in der Datei: ?\u00f3d? (" + replacedDe + ")\n", "Title in the file: ?\u00f3d? (" + replacedEn + ")\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TLanguage::setDeutsch();
    const std::string german = c.protocol(c.title);
    TLanguage::setEnglisch();
    const std::string english = c.protocol(c.title);
    const std::string de = "Titel: " + c.title + "\n", en = "Title: " + c.title + "\n";
    ASSERT_NE(german.find(de), std::string::npos) << german;
    ASSERT_NE(english.find(en), std::string::npos) << english;
    // The line follows the title; without one, the next line is the unit's or none.
    const std::string afterDe = german.substr(german.find(de) + de.size());
    const std::string afterEn = english.substr(english.find(en) + en.size());
    if (c.german.empty()) {
      EXPECT_EQ(afterDe.find("Titel in der Datei"), std::string::npos) << german;
      EXPECT_EQ(afterEn.find("Title in the file"), std::string::npos) << english;
    } else {
      EXPECT_EQ(afterDe.substr(0, c.german.size()), c.german);
      EXPECT_EQ(afterEn.substr(0, c.english.size()), c.english);
    }
  }
}

// Writes a changed object and reads it into a new one of the same class.
template <class T>
void roundTrip(T& p, const std::function<void(const T&)>& check) {
  p.SetStartValue(321);
  p.SetRayCount(4444, 1);
  p.SetLuminousFlux(1000);
  p.SetRandomizeRays(true);
  QVMemIniFile ini;
  p.WriteIni(&ini, "Job7");
  QVMemIniFile reread;
  reread.vReadFromString(ini.sGetFileText());
  T q;
  q.ReadIni(&reread, "Job7");
  EXPECT_EQ(q.iGetStartValue(), 321);
  EXPECT_EQ(q.iGetRayCount(1), 4444);
  EXPECT_EQ(q.dGetLuminousFlux(), 1000);
  EXPECT_TRUE(q.bGetRandomizeRays());
  EXPECT_EQ(q.sGetJobProtocolInfo(), p.sGetJobProtocolInfo());
  check(q);
}

TEST_F(RayFormatParam, EveryClassRoundTripsThroughIniText) {
  { TAsapParam p; p.SetTitle("A t"); p.SetUnit(1);
    roundTrip<TAsapParam>(p, [](const TAsapParam& q) { EXPECT_EQ(q.sGetTitle(), "A t"); EXPECT_EQ(q.iGetUnit(), 1); }); }
  { TLucidShapeParam p; p.SetUnit(3);
    roundTrip<TLucidShapeParam>(p, [](const TLucidShapeParam& q) { EXPECT_EQ(q.iGetUnit(), 3); }); }
  { TLightToolsParam p; p.SetUnit(2);
    roundTrip<TLightToolsParam>(p, [](const TLightToolsParam& q) { EXPECT_EQ(q.iGetUnit(), 2); }); }
  { TZemaxParam p; p.SetTitle("Z\u00e4"); p.SetUnit(2);
    roundTrip<TZemaxParam>(p, [](const TZemaxParam& q) { EXPECT_EQ(q.sGetTitle(), "Z\u00e4"); EXPECT_EQ(q.iGetUnit(), 2); }); }
  { TTraceProParam p; p.SetTitle("tp");
    roundTrip<TTraceProParam>(p, [](const TTraceProParam& q) { EXPECT_EQ(q.sGetTitle(), "tp"); }); }
  { TSpeosParam p;
    roundTrip<TSpeosParam>(p, [](const TSpeosParam& q) { EXPECT_TRUE(q.bGetFixAmplitudeMode()); }); }
  { TSimuluxParam p; roundTrip<TSimuluxParam>(p, [](const TSimuluxParam&) {}); }
  { TTM25Param p; p.SetAmplitudeMode(1);
    roundTrip<TTM25Param>(p, [](const TTM25Param& q) { EXPECT_EQ(q.iGetAmplitudeMode(), 1); }); }
  { TPhotopiaParam p; p.SetTitle("ph");
    roundTrip<TPhotopiaParam>(p, [](const TPhotopiaParam& q) { EXPECT_EQ(q.sGetTitle(), "ph"); }); }
}

TEST_F(RayFormatParam, CreateInstanceGivesADefaultObjectAndAssignmentCopiesEverything) {
  TAsapParam a;
  a.SetTitle("x");
  a.SetUnit(3);
  a.SetStartValue(5);
  auto fresh = a.CreateInstance();
  EXPECT_EQ(fresh->sGetTitle(), "");
  EXPECT_EQ(fresh->iGetUnit(), 0);
  EXPECT_EQ(fresh->iGetStartValue(), 0);
  *fresh = a;
  EXPECT_EQ(fresh->sGetTitle(), "x");
  EXPECT_EQ(fresh->iGetUnit(), 3);
  EXPECT_EQ(fresh->iGetStartValue(), 5);
  EXPECT_TRUE(TSpeosParam().CreateInstance()->bGetFixAmplitudeMode());
  EXPECT_NE(TPhotopiaParam().CreateInstance(), nullptr);
  EXPECT_NE(TSimuluxParam().CreateInstance(), nullptr);
  EXPECT_NE(TLightToolsParam().CreateInstance(), nullptr);
  EXPECT_NE(TTraceProParam().CreateInstance(), nullptr);
}

}  // namespace
