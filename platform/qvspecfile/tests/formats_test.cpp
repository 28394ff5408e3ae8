// Writers, the own format, colour measures, parameters and XML of the spectrometer-file library.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <sstream>

#include "FileInUse.h"
#include "SpecFileFixture.h"
#include "SpecialFiles.h"
#include "TLanguage.h"
#include "qvexception.h"
#include "qvutils_text.h"
#include "qvutils_xml.h"

namespace {

namespace fs = std::filesystem;

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Three measurements with positions and parameters and an integral, as a LID file holds them.
const char* kLid =
    "[Lvk]\r\nTitle=lamp\r\n"
    "[Spectral]\r\nSpectraNumber=3\r\nSamplesNumber=3\r\nWavelength=500 550 600\r\n"
    "[Spectral/Spectrum0]\r\nSpectrum=1 2 3\r\nPositionPhi=10\r\nPositionTheta=20\r\n"
    "SolidAngle=0.5\r\nIntTime=0.25\r\nLoad=0.8\r\nAverages=4\r\nMeasDate=45000.5\r\n"
    "[Spectral/Spectrum1]\r\nSpectrum=4 5 6.125\r\n"
    "[Spectral/Spectrum2]\r\nSpectrum=7 8 9\r\n"
    "[Spectral/SpectrumIntegral]\r\nSpectrum=12 15 18.5\r\n";

class SpecFileFormats : public QVSpecFileLib {
 protected:
  std::u16string w(const std::string& name) { return qvspec::toUtf16((dir / name).string()); }
  void load(uint32_t (*reader)(QVSPEC_HANDLE, const char16_t*), const std::string& name) {
    ASSERT_EQ(reader(h, w(name).c_str()), 0u) << lastError();
  }
  uint32_t count() {
    uint32_t n = 0;
    EXPECT_EQ(t.GetNumberOfMeasurements(h, &n), 0u);
    return n;
  }
  bool integral() {
    uint32_t m = 0;
    EXPECT_EQ(
        t.GetGlobalMeasurementData(h, &m, nullptr, nullptr, 0, nullptr, nullptr, nullptr, nullptr),
        0u);
    return m > 0;
  }
  std::vector<double> values(uint32_t index) {
    EXPECT_EQ(t.SelectMeasurement(h, index), 0u);
    return data().second;
  }
  // Everything a reader gives back, for comparing two handles' worth of data.
  std::vector<std::vector<double>> all() {
    std::vector<std::vector<double>> out;
    uint32_t n = count();
    for (uint32_t i = 0; i < n + (integral() ? 1 : 0); ++i) {
      auto [wl, v] = (t.SelectMeasurement(h, i), data());
      out.push_back(wl);
      out.push_back(v);
    }
    return out;
  }
};

TEST_F(SpecFileFormats, QvlReadsIntegralPositionAndParameters) {
  write("a.qvl", kLid);
  load(t.ReadQvl, "a.qvl");
  EXPECT_EQ(count(), 3u);
  ASSERT_TRUE(integral());
  EXPECT_EQ(values(3), (std::vector<double>{12, 15, 18.5}));
  ASSERT_EQ(t.SelectMeasurement(h, 0), 0u);
  double phi = 0, theta = 0, sa = 0;
  ASSERT_EQ(t.GetMeasurementPositionData(h, &phi, &theta, &sa), 0u);
  EXPECT_EQ(phi, 10);
  EXPECT_EQ(theta, 20);
  EXPECT_EQ(sa, 0.5);
  double p[11];
  std::fill(std::begin(p), std::end(p), -7.0);
  ASSERT_EQ(t.GetMeasurementParam(h, &p[0], &p[1], &p[2], &p[3], nullptr, &p[5], nullptr, &p[7],
                                  nullptr, &p[9], nullptr),
            0u);
  EXPECT_EQ(p[1], 45000.5);  // date
  EXPECT_EQ(p[3], 0.25);     // integration time
  EXPECT_EQ(p[5], 0.8);      // load
  EXPECT_EQ(p[7], 4);        // averages
  EXPECT_EQ(p[2], 0);        // reserved outputs are cleared
  ASSERT_EQ(t.SelectMeasurement(h, 1), 0u);
  t.GetMeasurementPositionData(h, &phi, &theta, &sa);
  EXPECT_EQ(phi, -1000);
  EXPECT_EQ(sa, -1);
  double a = 9, b = 9, c = 9;
  char16_t unit[64];
  ASSERT_EQ(t.GetMeasurementAxisProperties(h, &a, &b, &c, nullptr, unit, nullptr, nullptr, 64), 0u);
  EXPECT_EQ(a, 0.0);
  EXPECT_EQ(b, 1.0);
  EXPECT_EQ(c, 0.1);
  EXPECT_EQ(qvspec::fromUtf16(unit), "nm");
}

TEST_F(SpecFileFormats, EveryReadableFormatReadsBackWhatWasWritten) {
  write("a.qvl", kLid);
  load(t.ReadQvl, "a.qvl");
  const auto original = all();
  struct Case {
    const char* name;
    uint32_t (*reader)(QVSPEC_HANDLE, const char16_t*);
    bool withIntegral;
  };
  std::vector<std::pair<Case, std::function<uint32_t()>>> cases = {
      {{"o.zez", t.ReadQsd, true}, [&] { return t.WriteZez(h, w("o.zez").c_str(), 0); }},
      {{"o.xml", t.ReadQsd, true}, [&] { return t.WriteXml(h, w("o.xml").c_str()); }},
      {{"o.qvs", t.ReadQvs, true}, [&] { return t.WriteQvs(h, w("o.qvs").c_str(), 1); }},
      {{"o.isd", t.ReadISD, true}, [&] { return t.WriteIsd(h, w("o.isd").c_str(), 0); }},
      {{"o.txt", t.ReadTxt, false}, [&] { return t.WriteTxt(h, w("o.txt").c_str(), 0); }},
  };
  for (auto& [c, writer] : cases) {
    SCOPED_TRACE(c.name);
    load(t.ReadQvl, "a.qvl");
    ASSERT_EQ(writer(), 0u) << lastError();
    ASSERT_EQ(t.ClearMeasurements(h), 0u);
    load(c.reader, c.name);
    auto back = all();
    auto expected = original;
    if (!c.withIntegral) expected.resize(6);
    EXPECT_EQ(back, expected);
  }
  // The own format keeps positions and parameters too.
  load(t.ReadQvl, "a.qvl");
  ASSERT_EQ(t.WriteZez(h, w("p.zez").c_str(), 0), 0u);
  load(t.ReadQsd, "p.zez");
  ASSERT_EQ(t.SelectMeasurement(h, 0), 0u);
  double phi = 0, it = 0;
  t.GetMeasurementPositionData(h, &phi, nullptr, nullptr);
  t.GetMeasurementParam(h, nullptr, nullptr, nullptr, &it, nullptr, nullptr, nullptr, nullptr,
                        nullptr, nullptr, nullptr);
  EXPECT_EQ(phi, 10);
  EXPECT_EQ(it, 0.25);
}

// ".isd" and ".spectrum" hold the ".qvs" sections: an ".isd" all spectra or the selected
// one, a ".spectrum" only ever the selected one. What the dialogs offer can be read and
// written; a file in a vendor's layout is refused with its reason.
TEST_F(SpecFileFormats, IsdAndSpectrumFilesHoldTheSelectedOrEverySpectrum) {
  write("a.qvl", kLid);
  struct Case {
    const char* name;
    uint32_t selected;  // the measurement selected before the write (3: the integral)
    std::function<uint32_t(const std::u16string&)> writer;
    uint32_t (*reader)(QVSPEC_HANDLE, const char16_t*);
    uint32_t count;
    bool integral;
    std::vector<double> first;
  };
  const std::vector<Case> cases = {
      {"one.isd", 1, [&](const std::u16string& p) { return t.WriteIsd(h, p.c_str(), 1); }, t.ReadISD, 1, false,
       {4, 5, 6.125}},
      {"one.spectrum", 2, [&](const std::u16string& p) { return t.WriteSpectrum(h, p.c_str()); }, t.ReadSpectrum, 1,
       false, {7, 8, 9}},
      {"integral.spectrum", 3, [&](const std::u16string& p) { return t.WriteSpectrum(h, p.c_str()); },
       t.ReadSpectrum, 0, true, {12, 15, 18.5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    load(t.ReadQvl, "a.qvl");
    ASSERT_EQ(t.SelectMeasurement(h, c.selected), 0u);
    ASSERT_EQ(c.writer(w(c.name)), 0u) << lastError();
    ASSERT_EQ(t.ClearMeasurements(h), 0u);
    load(c.reader, c.name);
    EXPECT_EQ(count(), c.count);
    EXPECT_EQ(integral(), c.integral);
    EXPECT_EQ(values(0), c.first);
    EXPECT_EQ(data().first, (std::vector<double>{500, 550, 600}));
  }
  // The layout as written out by hand: a spectrum of a ".spectrum" file is read.
  write("hand.spectrum", "[Spectral]\r\nSamplesNumber=2\r\nWavelength=400 410\r\nSpectraNumber=1\r\n"
                         "[Spectral/Spectrum0]\r\nSpectrum=0.5 0.25\r\n");
  load(t.ReadSpectrum, "hand.spectrum");
  EXPECT_EQ(values(0), (std::vector<double>{0.5, 0.25}));
}

TEST_F(SpecFileFormats, OwnFormatAppendsAndReadsUnderAnyExtension) {
  write("a.qvl", kLid);
  load(t.ReadQvl, "a.qvl");
  ASSERT_EQ(t.WriteZez(h, w("s.zez").c_str(), 1), 0u);  // append to nothing: a new file
  ASSERT_EQ(t.WriteZez(h, w("s.zez").c_str(), 1), 0u);
  fs::copy_file(dir / "s.zez", dir / "s.qsd");
  load(t.ReadQsd, "s.qsd");
  EXPECT_EQ(count(), 6u);
  EXPECT_EQ(values(4), (std::vector<double>{4, 5, 6.125}));
  EXPECT_TRUE(integral());
  ASSERT_EQ(t.WriteZez(h, w("s.zez").c_str(), 0), 0u);  // overwrite
  load(t.ReadQsd, "s.zez");
  EXPECT_EQ(count(), 6u);
}

TEST_F(SpecFileFormats, TextAndCsvBytesAsLaidOut) {
  write("in.txt", "500 1 4\n550 2 5.5\n");
  load(t.ReadTxt, "in.txt");
  ASSERT_EQ(count(), 2u);
  ASSERT_EQ(t.WriteTxt(h, w("all.txt").c_str(), 0), 0u);
  EXPECT_EQ(slurp(dir / "all.txt"), "500\t1\t4\r\n550\t2\t5.5\r\n");
  ASSERT_EQ(t.SelectMeasurement(h, 1), 0u);
  ASSERT_EQ(t.WriteTxt(h, w("one.txt").c_str(), 1), 0u);
  EXPECT_EQ(slurp(dir / "one.txt"), "500\t4\r\n550\t5.5\r\n");
  ASSERT_EQ(t.WriteCsv(h, w("a.csv").c_str()), 0u);
  EXPECT_EQ(slurp(dir / "a.csv"),
            "Wavelength [nm],Measurement 1,Measurement 2\r\n500,1,4\r\n550,2,5.5\r\n");
}

TEST_F(SpecFileFormats, QvlIsWrittenIntoAnExistingFileOnly) {
  write("src.qvl", kLid);
  load(t.ReadQvl, "src.qvl");
  ASSERT_EQ(t.DeleteMeasurement(h), 0u);  // two measurements left
  EXPECT_NE(t.WriteQvl(h, w("missing.qvl").c_str()), 0u);
  EXPECT_NE(lastError().find("does not exist"), std::string::npos);
  EXPECT_FALSE(fs::exists(dir / "missing.qvl"));

  write("lid.qvl",
        "[Lvk]\r\nTitle=lamp\r\n[Spectral]\r\nSpectraNumber=9\r\n[Spectral/"
        "Spectrum8]\r\nSpectrum=1\r\n");
  ASSERT_EQ(t.WriteQvl(h, w("lid.qvl").c_str()), 0u) << lastError();
  std::string text = slurp(dir / "lid.qvl");
  EXPECT_NE(text.find("[Lvk]\r\nTitle=lamp\r\n"), std::string::npos);  // the rest of the file stays
  EXPECT_EQ(text.find("Spectrum8"), std::string::npos);                // old spectra are replaced
  EXPECT_NE(text.find("SpectraNumber=2\r\n"), std::string::npos);
  load(t.ReadQvl, "lid.qvl");
  EXPECT_EQ(count(), 2u);
  EXPECT_TRUE(integral());
}

// Keys of a measuring program that the library does not read travel with their spectrum,
// and a spectrum read without a unit is written without one: the sections come back with
// every line they had, in the library's order, the colour measures computed anew.
TEST_F(SpecFileFormats, SpectraKeepTheKeysTheLibraryDoesNotKnow) {
  write("m.qvs",
        "[Spectral]\r\nSamplesNumber=3\r\nWavelength=500 550 600\r\nSpectraNumber=2\r\nSource=Goniometer\r\n"
        "[Spectral/Spectrum0]\r\nSpectrum=1 2 3\r\nPositionC=15\r\nPositionGamma=150\r\nCCT=1234\r\n"
        "[Spectral/Spectrum1]\r\nSpectrum=3 2 1\r\nUnit=W/nm\r\nPositionC=30\r\nPositionGamma=120\r\n"
        "[Spectral/SpectrumIntegral]\r\nSpectrum=4 4 4\r\nPositionC=0\r\nPositionGamma=180\r\n");
  load(t.ReadQvs, "m.qvs");
  ASSERT_EQ(t.WriteQvs(h, w("all.qvs").c_str(), 1), 0u) << lastError();
  const std::string text = slurp(dir / "all.qvs");
  for (const char* lines : {"SpectraNumber=2\r\nSource=Goniometer\r\n",
                            "[Spectral/Spectrum0]\r\nSpectrum=1 2 3 \r\nIrradiance=",
                            "PositionC=15\r\nPositionGamma=150\r\n",
                            "[Spectral/Spectrum1]\r\nSpectrum=3 2 1 \r\nUnit=W/nm\r\nTristimulusX=",
                            "PositionC=30\r\nPositionGamma=120\r\n",
                            "[Spectral/SpectrumIntegral]\r\nSpectrum=4 4 4 \r\nTristimulusX=",
                            "PositionC=0\r\nPositionGamma=180\r\n"})
    EXPECT_NE(text.find(lines), std::string::npos) << lines << " in\n" << text;
  // No unit is added where none was given, and a colour measure of the file is never kept
  // beside or in place of the one computed anew.
  EXPECT_EQ(text.find("Unit=W/(m"), std::string::npos) << text;
  EXPECT_EQ(text.find("CCT=1234"), std::string::npos) << text;
  // The selected spectrum alone keeps its own keys.
  ASSERT_EQ(t.SelectMeasurement(h, 1), 0u);
  ASSERT_EQ(t.WriteQvs(h, w("one.qvs").c_str(), 0), 0u) << lastError();
  const std::string one = slurp(dir / "one.qvs");
  EXPECT_NE(one.find("[Spectral/Spectrum0]\r\nSpectrum=3 2 1 \r\nUnit=W/nm\r\n"), std::string::npos) << one;
  EXPECT_NE(one.find("PositionC=30\r\nPositionGamma=120\r\n"), std::string::npos) << one;
  // And read back, the file is the same once more.
  load(t.ReadQvs, "all.qvs");
  ASSERT_EQ(t.WriteQvs(h, w("again.qvs").c_str(), 1), 0u) << lastError();
  EXPECT_EQ(slurp(dir / "again.qvs"), text);
  // The keys belong to the file read: a file of the library's own format read next brings none.
  ASSERT_EQ(t.WriteZez(h, w("own.zez").c_str(), 0), 0u) << lastError();
  load(t.ReadQvs, "m.qvs");
  load(t.ReadQsd, "own.zez");
  ASSERT_EQ(t.WriteQvs(h, w("from-own.qvs").c_str(), 1), 0u) << lastError();
  EXPECT_EQ(slurp(dir / "from-own.qvs").find("Source=Goniometer"), std::string::npos);
}

TEST_F(SpecFileFormats, FailedWritesLeaveNothingBehind) {
  std::u16string path = w("x.zez");
  EXPECT_NE(t.WriteZez(h, path.c_str(), 0), 0u);  // empty handle
  EXPECT_NE(lastError().find("No measurement data"), std::string::npos);
  write("in.txt", "500 1\n");
  load(t.ReadTxt, "in.txt");
  std::u16string bad = w("no-such-folder/x.zez");
  EXPECT_NE(t.WriteZez(h, bad.c_str(), 0), 0u);
  lastError();
  write("keep.zez", "old content");
  EXPECT_NE(t.WriteZez(h, w("keep.zez").c_str(), 1), 0u);  // appending to a foreign file
  lastError();
  EXPECT_EQ(slurp(dir / "keep.zez"), "old content");
  for (const auto& e : fs::directory_iterator(dir))
    EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << e.path();
}

// A target is checked before anything of it is read: the open container (under a ".qvl"
// name), a write-protected LID, a FIFO are refused naming the file and why, and a file whose
// text no ini file can hold is named with the reason (it named neither). Nothing is changed.
TEST_F(SpecFileFormats, TargetsAreCheckedBeforeTheyAreReadAndRefusalsNameThem) {
  write("src.qvl", kLid);
  load(t.ReadQvl, "src.qvl");
  const std::string bytes("QVR\0binary[DataContainer]\r\nkey\rtail=1\r\n", 39);
  const std::string container = write("sample.qvr", bytes);
  fs::create_symlink(container, dir / "open.qvl");
  const qv::TFileInUse open(container, "der geöffnete Container", "the open container");
  const std::string lid = write("protected.qvl", kLid);
  ::chmod(lid.c_str(), 0444);
  qvtest::makeSpecialFile(qvtest::ESpecialFile::fifo, dir / "fifo.qvl");
  qvtest::makeSpecialFile(qvtest::ESpecialFile::fifo, dir / "fifo.zez");
  const std::string broken = write("broken.qvl", "[Lvk]\r\nkey\rtail=1\r\n");
  const struct {
    std::string target;
    std::function<uint32_t(const char16_t*)> save;
    std::string why;
  } cases[] = {
      {(dir / "open.qvl").string(), [&](const char16_t* p) { return t.WriteQvl(h, p); }, "the open container"},
      {lid, [&](const char16_t* p) { return t.WriteQvl(h, p); }, "write-protected"},
      {(dir / "fifo.qvl").string(), [&](const char16_t* p) { return t.WriteQvl(h, p); }, "FIFO"},
      {(dir / "fifo.zez").string(), [&](const char16_t* p) { return t.WriteZez(h, p, 1); }, "FIFO"},
      {broken, [&](const char16_t* p) { return t.WriteQvl(h, p); }, "line break"},
  };
  TLanguage::setEnglisch();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    EXPECT_NE(c.save(qvspec::toUtf16(c.target).c_str()), 0u);
    const std::string why = lastError();
    EXPECT_NE(why.find(c.target), std::string::npos) << why;
    EXPECT_NE(why.find(c.why), std::string::npos) << why;
  }
  TLanguage::setDeutsch();
  EXPECT_EQ(slurp(container), bytes);
  EXPECT_EQ(slurp(lid), kLid);
  EXPECT_EQ(slurp(broken), "[Lvk]\r\nkey\rtail=1\r\n");
}

TEST_F(SpecFileFormats, ColourMeasuresByUnit) {
  // 1 W/nm over 1 nm at 555 nm as an absolute integral: 1 W, 683 lm.
  write("flux.zez",
        "<spectral_data version=\"1\"><integral unit=\"W/nm\"><samples>554 0 555 1 556 0</samples>"
        "</integral></spectral_data>");
  load(t.ReadQsd, "flux.zez");
  ASSERT_EQ(count(), 0u);
  ASSERT_EQ(t.SelectMeasurement(h, 0), 0u);
  uint32_t flags = 0;
  double v[13] = {}, cri[17] = {}, radiant = 0, luminous = 0;
  auto measures = [&] {
    return t.GetMeasurementColorMeasures(h, &flags, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6],
                                         &v[7], &v[8], &v[9], &v[10], &v[11], &v[12], cri, nullptr,
                                         nullptr, nullptr, nullptr, nullptr, nullptr, &radiant,
                                         &luminous);
  };
  ASSERT_EQ(measures(), 0u);
  EXPECT_EQ(flags & (kSpecRadiantFlux | kSpecLuminousFlux), kSpecRadiantFlux | kSpecLuminousFlux);
  EXPECT_EQ(flags & (kSpecIrradiance | kSpecTm30 | kSpecCct), 0u);  // far off the Planckian locus
  EXPECT_NEAR(radiant, 1.0, 1e-12);
  EXPECT_NEAR(luminous, 683.0, 1e-9);
  double scale = 0;
  int32_t valid = 0;
  ASSERT_EQ(t.GetIntegralSpectrumScale(h, &scale, &valid), 0u);
  EXPECT_EQ(valid, 1);

  // A Planckian radiator of 2856 K as spectral irradiance: colour temperature and rendering.
  std::string a;
  for (int nm = 380; nm <= 780; nm += 5) {
    double l = nm * 1e-9;
    a += std::to_string(nm) + " " +
         qv::format("%.10g", 1e-12 / (std::pow(l, 5) * std::expm1(1.4388e-2 / (l * 2856.0)))) +
         "\n";
  }
  write("a.txt", a);
  load(t.ReadTxt, "a.txt");
  ASSERT_EQ(t.SelectMeasurement(h, 0), 0u);
  ASSERT_EQ(measures(), 0u);
  const uint32_t expected = kSpecIrradiance | kSpecXYZ | kSpecXy | kSpecUvPrime | kSpecDominantWl |
                            kSpecPurity | kSpecCct | kSpecCri;
  EXPECT_EQ(flags, expected);
  EXPECT_NEAR(v[11], 2856, 1);
  EXPECT_NEAR(v[4], 0.4476, 5e-4);
  EXPECT_GT(v[9], 570);  // a yellowish white seen from white E
  EXPECT_GE(cri[1], 99.9);
  EXPECT_LT(cri[0], 1e-3);
  // Null outputs are skipped.
  EXPECT_EQ(t.GetMeasurementColorMeasures(h, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                          nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                          nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                          nullptr, nullptr, nullptr, nullptr, nullptr),
            0u);
}

TEST_F(SpecFileFormats, XmlOfCommonDataSettingsAndUser) {
  write("u.zez",
        "<spectral_data version=\"1\"><measurement><samples>500 1 600 2</samples>"
        "<userdata><user type=\"1\"><items><cri_general type=\"128\">95.5</cri_general>"
        "</items></user></userdata></measurement></spectral_data>");
  load(t.ReadQsd, "u.zez");
  QVXMLHANDLE common = nullptr, settings = nullptr, user = nullptr;
  ulXML_CreateHandle(&common);
  ulXML_CreateHandle(&settings);
  ulXML_CreateHandle(&user);
  ASSERT_EQ(t.SelectMeasurement(h, 0), 0u);
  ASSERT_EQ(t.GetMeasurementXML(h, common, settings, nullptr, user), 0u) << lastError();
  uint32_t found = 0;
  for (const char* p :
       {"/header/items/driver", "/header/items/device", "/header/items/data",
        "/header/items/data/items/measurement", "/header/items/data/items/static/items/results"}) {
    ulXML_SetPath(common, p, &found);
    EXPECT_EQ(found, 1u) << p;
  }
  for (const char* p :
       {"integration_time", "average_number", "use_average", "auto_integration_time/items/use",
        "auto_integration_time/items/min_integration_time",
        "auto_integration_time/items/max_integration_time", "RawMode"}) {
    std::string path = std::string("/measurement/items/settings/items/") + p;
    ulXML_SetPath(settings, path.c_str(), &found);
    EXPECT_EQ(found, 1u) << path;
  }
  ASSERT_EQ(ulXML_SetPath(user, "/user/items/cri_general", &found), 0u);
  ASSERT_EQ(found, 1u);
  double d = 0;
  ulXML_GetNodeDataDouble(user, &d);
  EXPECT_EQ(d, 95.5);
  // Null handles are skipped; the settings of the integral do not exist without one.
  EXPECT_EQ(t.GetMeasurementXML(h, nullptr, nullptr, nullptr, nullptr), 0u);
  ulXML_DeleteHandle(&common);
  ulXML_DeleteHandle(&settings);
  ulXML_DeleteHandle(&user);
}

// Nested user data: a file nested deeper than any writer nests is refused at once (its text
// used to be printed again with indentation at every level: 553 MB for an 84 KB file), one
// nested as deep as a writer may is read and handed over.
TEST_F(SpecFileFormats, NestingDeeperThanAnyWriterIsRefusedAtOnce) {
  auto file = [&](const char* name, int depth) {
    std::string text = "<spectral_data version=\"1\"><measurement><samples>500 1 600 2</samples><userdata>"
                       "<user type=\"1\"><items>";
    for (int i = 0; i < depth; ++i) text += "<g type=\"1\"><items>";
    text += "<v type=\"16\">7</v>";
    for (int i = 0; i < depth; ++i) text += "</items></g>";
    return write(name, text + "</items></user></userdata></measurement></spectral_data>");
  };
  const std::string deep = file("deep.zez", 60000);
  EXPECT_NE(t.ReadQsd(h, qvspec::toUtf16(deep).c_str()), 0u);
  EXPECT_EQ(lastError(), "File '" + deep + "': nested too deeply");

  file("fine.zez", 100);
  load(t.ReadQsd, "fine.zez");
  QVXMLHANDLE user = nullptr;
  ulXML_CreateHandle(&user);
  ASSERT_EQ(t.SelectMeasurement(h, 0), 0u);
  ASSERT_EQ(t.GetMeasurementXML(h, nullptr, nullptr, nullptr, user), 0u) << lastError();
  std::string path = "/user/items";
  for (int i = 0; i < 100; ++i) path += "/g/items";
  uint32_t found = 0;
  ASSERT_EQ(ulXML_SetPath(user, (path + "/v").c_str(), &found), 0u);
  EXPECT_EQ(found, 1u);
  ulXML_DeleteHandle(&user);
}

}  // namespace
