/*
 * Writes a small product configuration and project folders to disk, so that tests can work on real
 * files. SetUp lays out the folder, the lens pictures and the ini files, then has the global
 * configuration read them; it also sets the base folder beneath which the project, LID and
 * container writers place their files, so it has to run first. A project file refers to results by
 * name alone, and the test writes those results separately. The remaining helpers read files,
 * folders and open descriptors back for comparison.
 */
#include "NavigatorFixture.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>

#include "QVMemIniFile.h"
#include "TPlane.h"
#include "QVRayFile.h"
#include "QVSpecFileLibrary.h"
#include "SampleData.h"
#include "TGyra530Config.h"
#include "TLanguage.h"
#include "TLvkData.h"
#include "TScriptedAnswers.h"
#include "TestEnvironment.h"
#include "qvexception.h"

namespace navtest {

namespace {

constexpr double kDeg = 180.0 / M_PI;

// Information template: every key the project defaults fill, plus lamps (with the lamp
// button) and LID.
const char* kInfoTemplate =
    "[Sektion]\nAllgemein=\nAnwendung=\nMessung=\nLampe=\nLvk=\n"
    "[Allgemein]\nDatum=date\nUhrzeit=time\nBearbeiter=text(20)\nMesslabor=text\nMesssystem=default(Goniophotometer)\n"
    "[Anwendung]\nBetriebssystem=\nSoftwareversion=\nFramegrabbertyp=\nKameratyp=\nPhotometertyp=\n"
    "Erstellungszeitpunkt=\nKalibrierverzeichnis=\n"
    "[Messung]\nKonfiguration=\nStromzufuhr=\n"
    "[Lampe]\nAnzahl=\nGesamtlichtstrom=\nBearbeiten=button;caption(Bearbeiten...|Edit...)\n"
    "[Lvk]\nLichtstrom=\nBetriebswirkungsgrad=\n";

// Recurses into the supplements by lengthening the section path, so the second supplement of entry
// 0 lands in "MeasureProject/MeasureList/Measure0/Supplement1/Measure". Flags come out as 0 or 1.
// The user template is not written here, so one set on a supplement has no effect.
void entryText(std::ostringstream& s, const std::string& section, const TEntry& e) {
  s << "[" << section << "]\nFilename=" << e.sFilename << "\nMeasureReady=" << e.bReady
    << "\nSupplementMerged=" << e.bMerged << "\nSupplementNumber=" << e.vSupplements.size() << "\n";
  s << "[" << section << "/MeasureType]\nType=" << e.iType << "\nSaveRays=" << e.bSaveRays
    << "\nSavePEScanData=" << e.bSavePE << "\nSaveCameraScanData=" << e.bSaveCamera << "\n";
  for (size_t k = 0; k < e.vSupplements.size(); ++k)
    entryText(s, section + "/Supplement" + std::to_string(k) + "/Measure", e.vSupplements[k]);
}

// Pictures of a pinhole lens of 60 pixels focal length over 40 x 50 pixels.
void writePicture(const fs::path& p, bool theta, double shift) {
  Rastr::TFloatPicture pic(40, 50, 0, 0, 50);
  // Row 20 and column 25 are the axis: theta runs from 71.57 degrees in row 0 (90 - atan(20/60))
  // to 107.57 in row 39, phi from -22.62 to 21.80 across the columns.
  for (int r = 0; r < 40; ++r)
    for (int c = 0; c < 50; ++c)
      pic[r][c] = static_cast<float>(theta ? 90 + kDeg * std::atan((r - 20) / 60.0) + shift
                                           : kDeg * std::atan((c - 25) / 60.0) + shift);
  pic.writeFile(p.c_str(), true);
}

}  // namespace

void NavigatorTest::SetUp() {
  vcl::vEnsureTestApplication();
  qvspec::vSetLibraryFolder(QVSPECFILE_LIBRARY_DIR);
  TLanguage::setDeutsch();
  const fs::path dir = qvtest::testDir();
  base = dir / "projects";
  fs::create_directories(base);
  put(dir / "info.ini", kInfoTemplate);
  // Without overwrite_existing the copy would throw when the folder still holds the template of an
  // earlier run.
  fs::copy_file(RESULT_TEMPLATE, dir / "ProjectMeasureResultTemplate.ini", fs::copy_options::overwrite_existing);
  // The configuration's own lens: offsets 5 / -3, so a model from it is told apart from
  // one initialised by a container.
  writePicture(dir / "phi.pf", false, 0);
  writePicture(dir / "theta.pf", true, 0);
  Rastr::TFloatPicture omega(40, 50, 0, 0, 50);
  for (int r = 0; r < 40; ++r)
    for (int c = 0; c < 50; ++c) omega[r][c] = 1e-4f;
  omega.writeFile((dir / "omega.pf").c_str(), true);
  // These bounds lie inside the 40 x 50 pictures, whose last row is 39 and last column 49; a
  // change of picture size has to keep them there.
  put(dir / "datasize.ini", "[DataSize]\r\nTop=1\r\nBottom=38\r\nLeft=0\r\nRight=48\r\n");
  put(dir / "camera.ini", "[TCameraConnector]\nConnectorClass=Conn\n[TCamera]\nCameraClass=Cam\n"
                          "[Cam]\nUseFilterWheel=0\n[Conn]\nUseFilterWheel=0\n");
  put(qvtest::configFile(), "[Path]\nBasePath=" + dir.string() + "/\n[ProjectEditor]\nDirectory=" + base.string() +
                                "\nTemplateFile=info.ini\n"
                                "[ObjektivWechsel]\nCurrent=L1\n"
                                "[ObjektivWechsel/L1]\nDataSize=datasize.ini\nTheta=theta.pf\nPhi=phi.pf\nRaumwinkel=omega.pf\n"
                                "OffsetTheta=-3\nOffsetPhi=5\nKameraRadius=20\n[Kamera]\nFile=camera.ini\n");
  // Comes last, when the files the configuration names are already on disk.
  getGyraGlobalConfig().Init(qvtest::configFile().string());
}

void NavigatorTest::TearDown() { qv::deleteError(); }

// Replaces an existing file. Binary mode keeps line ends exactly as the caller wrote them.
void NavigatorTest::put(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

// A file that cannot be opened gives "", the same as an empty one.
std::string NavigatorTest::read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<std::string> NavigatorTest::listing(const fs::path& dir) {
  std::vector<std::string> v;
  std::error_code ec;
  // With the error code a missing folder yields an empty list instead of an exception. The
  // iteration order is unspecified, hence the sort.
  for (const auto& e : fs::directory_iterator(dir, ec)) v.push_back(e.path().filename().string());
  std::sort(v.begin(), v.end());
  return v;
}

int NavigatorTest::iOpenDescriptors(const std::string& containing) {
  int n = 0;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator("/proc/self/fd", ec)) {
    std::error_code ec2;
    const fs::path p = fs::read_symlink(e.path(), ec2);
    // A descriptor closed between listing and reading its link is skipped through ec2.
    if (!ec2 && p.string().find(containing) != std::string::npos) ++n;
  }
  return n;
}

fs::path NavigatorTest::project(const std::string& name, const std::vector<TEntry>& entries,
                                const std::string& extra) const {
  std::ostringstream s;
  // The extra text directly follows the "Allgemein" keys, so keys without a header join that
  // section. It must end in a newline, or the next section header would be glued to its last line.
  s << "[MeasureProject/Common/Allgemein]\nMesslabor=Lab " << name << "\n" << extra;
  s << "[MeasureProject/MeasureList]\nCount=" << entries.size() << "\n";
  for (size_t j = 0; j < entries.size(); ++j) {
    const std::string section = "MeasureProject/MeasureList/Measure" + std::to_string(j);
    entryText(s, section, entries[j]);
    if (!entries[j].sUserTemplate.empty())
      s << "[" << section << "/UserTemplate/Extra" << j << "]\n" << entries[j].sUserTemplate << "\n";
  }
  put(base / name / "project.prj", s.str());
  return base / name;
}

fs::path NavigatorTest::qvl(const std::string& project, const std::string& name, const std::string& customer,
                            const std::string& extra, double flux) const {
  QVMemIniFile ini;
  ini.vReadFromString("[Allgemein]\nKunde=" + customer + "\nDatum=46000\nUhrzeit=0.5\n[Lampe]\nAnzahl=1\n"
                      "Lichtstrom0=800\n" + extra);
  Gyra::TLvkData lvk;
  // The 360 degree plane coincides with 0, so steps of 30 give 12 planes, while gamma counts both
  // ends: 0 to 180 gives 7 angles.
  lvk.vSetLvkMeasureParam(0, true, 0, 360, 30, 0, 180, 30);
  // The plane index makes every plane different; the maximum is about 130.95, at c = 11 and g = 3.
  for (int c = 0; c < lvk.iGetMc(); ++c)
    for (int g = 0; g < lvk.iGetNg(); ++g) lvk.vSetLichtstaerke(c, g, 100 + c + 20 * std::sin(g * 0.5));
  lvk._vCalcIMaxPosition();
  // The flux is set, not integrated from the values: the default 720 against the lamp's 800 lm
  // makes a ratio of 90 %.
  lvk.vSetLichtstrom(flux);
  lvk.vWriteIni(&ini, "Lvk", true);
  const fs::path p = base / project / (name + ".qvl");
  fs::create_directories(p.parent_path());
  ini.vOverwriteFile(p.string());
  return p;
}

fs::path NavigatorTest::qvr(const std::string& project, const std::string& name, bool withDataItems) const {
  qvsample::TSampleOptions o;
  o.dDeltaTheta = 30;
  o.dDeltaPhi = 90;
  const fs::path p = base / project / (name + ".qvr");
  fs::create_directories(p.parent_path());
  if (!withDataItems) {
    qvsample::writeSampleContainer(p.string(), o);
    return p;
  }
  // The intermediate container stays outside the project folder, so that a listing of the project
  // shows just the finished one.
  const fs::path plain = qvtest::testDir() / ("plain_" + name + ".qvr");
  qvsample::writeSampleContainer(plain.string(), o);
  QVRAYFILE_FUNC t{};
  // EXPECT rather than ASSERT, because ASSERT needs a function returning void; a failed step is
  // recorded and the following ones still run.
  EXPECT_EQ(ulQVRAYFILE_Init(&t, kQVRayFileInterfaceVersion), 0u);
  QVRHANDLE h = 0;
  EXPECT_EQ(t.ulCreateHandle(&h), 0u);
  EXPECT_EQ(t.ulOpenFile(h, plain.c_str()), 0u);
  uint32_t id = 0;
  EXPECT_EQ(t.ulCtrNewFolder(h, 0, &id), 0u);
  EXPECT_EQ(t.ulSaveFile(h, p.c_str(), 0), 0u);
  t.ulDeleteHandle(&h);
  fs::remove(plain);
  return p;
}

}  // namespace navtest
