/*
 * Holds the measurements of a project in memory and moves them to and from the nested sections of
 * its ini file. A project reads its info and then its list; the list checks counts and entry
 * sections before it builds entries; an entry reads its flags, name and parameters and then its
 * supplements, which go one level deep. Section names grow on the way down, as in
 * ".../Measure0/Supplement1/Measure". Entries are reached by main index, by a flat index in which
 * the supplements follow their main entry, or by a reference that must still match by name.
 */
#include "TMeasureProjectParamR.h"

#include <algorithm>

#include "MeasureIni.h"
#include "TGyra530Config.h"
#include "TLanguage.h"
#include "TextCodec.h"
#include "qvexception.h"

using measureproject::sectionName;

namespace {
constexpr const char* kMeasureProjectParamRSource = "TMeasureParamR";
}

// String literals behind plain pointers are set before any dynamic initialization runs, so the
// function-local statics below can be built from them at any moment.
const char* const TMeasureParamR::sPERawDataFilenameExt = "_pe_scandata.dat";
const char* const TMeasureParamR::sCameraRawDataFilenameExt = "_camera_scandata.dat";
const char* const TMeasureParamR::sLogFilenameExt[3] = {"_log.txt", "_pe_overload_log.txt", "_cam_overload_log.txt"};

// A name is stored without extension; these suffixes turn it into the files of one measurement.
// TNameUse::bReaches goes by this list, so a kind of file left out here would not count as
// belonging to a name.
const std::vector<std::string>& TMeasureParamR::svGetFileSuffixes() {
  static const std::vector<std::string> suffixes = {".qvr", ".qvl", sLogFilenameExt[0], sLogFilenameExt[1],
                                                    sLogFilenameExt[2], sPERawDataFilenameExt,
                                                    sCameraRawDataFilenameExt};
  return suffixes;
}

const std::string& TMeasureParamR::srGetPERawDataFilenameExt() {
  static const std::string s = sPERawDataFilenameExt;
  return s;
}
const std::string& TMeasureParamR::srGetCameraRawDataFilenameExt() {
  static const std::string s = sCameraRawDataFilenameExt;
  return s;
}
const std::string& TMeasureParamR::srGetLogFilenameExt(unsigned i) {
  static const std::string s[3] = {sLogFilenameExt[0], sLogFilenameExt[1], sLogFilenameExt[2]};
  // The index is unsigned, so a negative argument arrives as a huge number and is caught by this
  // one test.
  if (i > 2)
    throw qv::error(0x5100000, kMeasureProjectParamRSource, __LINE__,
                    QV_LANG("Index (%u) außerhalb des Bereichs (0 ... 2)", "Index (%u) out of range (0 ... 2)"), i);
  return s[i];
}

// Goes through the assignment so that the deep copy exists once. The two call each other for the
// supplements; this ends one level down, since iAddSupplementMeasure gives a supplement none of
// its own.
TMeasureParamR::TMeasureParamR(const TMeasureParamR& o) { *this = o; }

TMeasureParamR& TMeasureParamR::operator=(const TMeasureParamR& o) {
  // Without this test, clearing the list below would destroy the supplements that are about to be
  // copied.
  if (this == &o) return *this;
  _rMoveParam = o._rMoveParam;
  _rMeasureTypeParam = o._rMeasureTypeParam;
  _vpSupplementList.clear();
  // Each supplement is cloned, so the copy owns its own objects and changing one measurement
  // leaves the other as it is.
  for (const auto& s : o._vpSupplementList) _vpSupplementList.push_back(std::make_unique<TMeasureParamR>(*s));
  _sFilename = o._sFilename;
  _sFilename2 = o._sFilename2;
  _bMeasureReady = o._bMeasureReady;
  _bSupplementMeasure = o._bSupplementMeasure;
  _bSupplementMerged = o._bSupplementMerged;
  _bMeasureSelected = o._bMeasureSelected;
  _sSupplementParentFilename = o._sSupplementParentFilename;
  return *this;
}

// Takes the first word of the text: "  a_1 b" gives "a_1", while null or blanks alone give an
// empty name. The length stops at 259 bytes. A dot is refused like a slash, so "a_1.qvr" raises;
// the check comes before the assignment, so the earlier name then stays. Index 1 sets the second
// name, any other value the first.
void TMeasureParamR::vSetFilename(const char* name, int index) {
  std::string s;
  if (name) {
    // Bytes 1 to 32 separate; bytes above 127 (UTF-8 letters) belong to the name.
    const unsigned char* p = reinterpret_cast<const unsigned char*>(name);
    while (*p >= 1 && *p <= 32) ++p;
    while (*p > 32 && s.size() < 259) s += char(*p++);
  }
  // A name is one plain file name in the project folder: with a folder in it (an absolute
  // path, "sub/name", a Windows path) renaming and deleting would reach outside the project.
  if (s.find_first_of("./\\") != std::string::npos)
    throw qv::error(0x5100000, kMeasureProjectParamRSource, __LINE__,
                    QV_LANG("Ungültiger Dateiname (%s)", "Bad filename (%s)"), s.c_str());
  (index == 1 ? _sFilename2 : _sFilename) = s;
}

void TMeasureParamR::vReadIni(QVIniFile* ini, const char* prefix, const char* name) {
  try {
    const std::string s = sectionName(prefix, name, "Measure");
    TGyra530Config& cfg = getGyraGlobalConfig();
    // An entry is named: without its "Filename" the section is no entry the measuring program
    // wrote (a file cut short, a damaged section), and is not made one from defaults.
    measureproject::vRequireKey(ini, s, "Filename");
    _bMeasureReady = cfg.bCommonReadBool(s, "MeasureReady", false, false, ini);
    _bMeasureSelected = cfg.bCommonReadBool(s, "MeasureSelected", false, false, ini);
    _bSupplementMerged = cfg.bCommonReadBool(s, "SupplementMerged", false, false, ini);
    try {
      vSetFilename(cfg.CommonReadString(s, "Filename", "", false, ini).c_str(), 0);
    } catch (const qv::Error& e) {
      // The error of vSetFilename is dropped here because its text goes into the new one, which
      // also tells the section.
      qv::deleteError();
      measureproject::vDamaged(ini, qv::format(TLanguage::TLanguageString("Sektion '%s': %s", "section '%s': %s"),
                                               s.c_str(), e.text().c_str()),
                               __LINE__);
    }
    _rMoveParam.vReadIni(ini, s.c_str(), nullptr);
    // Keys the section lacks take the record's own defaults, never what an entry read before
    // held.
    _rMeasureTypeParam = TMeasureTypeParamR();
    // Has to follow the reset above, which loses the supplement marking, and come before the read,
    // so that missing keys fall back on a supplement's defaults.
    if (_bSupplementMeasure) _rMeasureTypeParam.vSetSupplementMeasure();
    _rMeasureTypeParam.vReadIni(ini, s.c_str(), nullptr);
    _vpSupplementList.clear();
    const int n = measureproject::iReadListCount(ini, s, "SupplementNumber", measureproject::kMaxSupplements);
    // Reported here as damage of the file; otherwise iAddSupplementMeasure would raise in the loop
    // without saying which section is at fault.
    if (n > 0 && _bSupplementMeasure)
      measureproject::vDamaged(
          ini,
          qv::format(TLanguage::TLanguageString("Sektion '%s': %s", "section '%s': %s"), s.c_str(),
                     TLanguage::TLanguageString("Ergänzungsmessung nicht erlaubt", "Supplementary measure not allowed")),
          __LINE__);
    for (int k = 0; k < n; ++k) {
      const std::string supplement = s + "/Supplement" + std::to_string(k);
      measureproject::vRequireEntrySection(ini, s, "SupplementNumber", n, supplement + "/Measure");
      // Appending keeps the place in the list equal to the number in the section name. The call
      // also marks the new entry as a supplement and hands it this entry's move parameters, so it
      // must come after those are read and before the supplement reads its own section.
      const int i = iAddSupplementMeasure(-1);
      _vpSupplementList[size_t(i)]->vReadIni(ini, supplement.c_str(), nullptr);
    }
  }
  QV_CATCH_TRACE("TMeasureParamR::vReadIni")
}

// Writes the keys vReadIni expects under the same section names. "Filename" is written for an
// unnamed entry too, since reading refuses a section without that key. The second file name and
// the supplement's parent file name are not written.
void TMeasureParamR::vWriteIni(QVIniFile* ini, const char* prefix, const char* name) const {
  try {
    const std::string s = sectionName(prefix, name, "Measure");
    TGyra530Config& cfg = getGyraGlobalConfig();
    cfg.CommonWriteBool(s, "MeasureReady", _bMeasureReady, false, ini);
    cfg.CommonWriteBool(s, "MeasureSelected", _bMeasureSelected, false, ini);
    cfg.CommonWriteBool(s, "SupplementMerged", _bSupplementMerged, false, ini);
    cfg.CommonWriteString(s, "Filename", _sFilename, false, ini);
    _rMoveParam.vWriteIni(ini, s.c_str(), nullptr);
    _rMeasureTypeParam.vWriteIni(ini, s.c_str(), nullptr);
    // Reading goes by this count: with 2 it requires the sections of Supplement0 and Supplement1
    // and looks at no later ones.
    cfg.CommonWriteLong(s, "SupplementNumber", int(_vpSupplementList.size()), false, ini);
    for (size_t k = 0; k < _vpSupplementList.size(); ++k)
      _vpSupplementList[k]->vWriteIni(ini, (s + "/Supplement" + std::to_string(k)).c_str(), nullptr);
  }
  QV_CATCH_TRACE("TMeasureParamR::vWriteIni")
}

// Returns the place the new supplement got. With 3 supplements, position -1 or 3 appends and
// returns 3; position 1 puts it before the old second one, and the later ones move up by one. The
// list holds pointers, so references to existing supplements survive the insertion.
int TMeasureParamR::iAddSupplementMeasure(int position) {
  if (_bSupplementMeasure)
    throw qv::error(0x5100000, kMeasureProjectParamRSource, __LINE__,
                    QV_LANG("Ergänzungsmessung nicht erlaubt", "Supplementary measure not allowed"));
  auto s = std::make_unique<TMeasureParamR>();
  s->vSetSupplementMeasure(*this);
  const int n = int(_vpSupplementList.size());
  if (position < 0 || position >= n) {
    _vpSupplementList.push_back(std::move(s));
    return n;
  }
  _vpSupplementList.insert(_vpSupplementList.begin() + position, std::move(s));
  return position;
}

void TMeasureParamR::vSetSupplementMeasure(TMeasureParamR& parent) {
  // This flag makes iAddSupplementMeasure refuse and vReadIni reject supplements of a supplement.
  _bSupplementMeasure = true;
  _rMeasureTypeParam.vSetSupplementMeasure();
  _rMoveParam.vSetSupplementMeasure(parent._rMoveParam);
}

bool TMeasureParamR::bExistsMergedMeasure() const {
  for (const auto& s : _vpSupplementList)
    if (s->_bSupplementMerged) return true;
  return false;
}

// Cuts at the first "_": "plate_12_a" gives "plate_merged". Names that agree up to there, such as
// "plate_1" and "plate_2", therefore share one merged name. Without a "_" the result is false and
// out is emptied.
bool TMeasureParamR::bMergedFilenameOf(const std::string& filename, std::string& out) {
  const size_t u = filename.find('_');
  out = u == std::string::npos ? std::string() : filename.substr(0, u) + "_merged";
  return u != std::string::npos;
}

void TMeasureParamR::vGetMergedFilename(std::string& out) const {
  if (!bGetMergedFilename(out))
    throw qv::error(0x5100000, kMeasureProjectParamRSource, __LINE__,
                    QV_LANG("Name der Basis-Strahlendatei ungültig", "Base ray data file name invalid"));
}

std::string TMeasureParamR::sGetLabel() const {
  std::string label = _sFilename;
  if (label.empty()) _rMoveParam.vGetFilenameMoveString(label, 0);
  return label;
}

// --- list

void TMeasureListParamR::vReadIni(QVIniFile* ini, const char* prefix, const char* name) {
  try {
    const std::string s = sectionName(prefix, name, "MeasureList");
    // Emptied first, so a read that fails leaves an empty list, not the entries of an earlier
    // file.
    _vList.clear();
    // A project file holds its list, and every entry its count names.
    const int n = measureproject::iReadListCount(ini, s, "Count", measureproject::kMaxMeasurements, true);
    // Everything the list will build, checked before any of it is built.
    int64_t total = n;
    // With 3 entries holding 2, 0 and 1 supplements the total becomes 6. The sum has 64 bits, so
    // adding up the counts cannot overflow it.
    for (int i = 0; i < n; ++i) {
      const std::string entry = s + "/Measure" + std::to_string(i);
      measureproject::vRequireEntrySection(ini, s, "Count", n, entry);
      total += measureproject::iReadListCount(ini, entry, "SupplementNumber", measureproject::kMaxSupplements);
    }
    measureproject::vCheckListTotal(ini, s, total);
    // Built aside and moved in once all entries are read, so a damaged entry never leaves half a
    // list behind.
    std::vector<TMeasureParamR> list(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) list[size_t(i)].vReadIni(ini, s.c_str(), ("Measure" + std::to_string(i)).c_str());
    _vList = std::move(list);
  }
  QV_CATCH_TRACE("TMeasureListParamR::vReadIni")
}

int TMeasureListParamR::iGetListLength(bool withSupplements) const {
  int n = int(_vList.size());
  if (withSupplements)
    for (const auto& e : _vList) n += int(e.rGetSupplementList().size());
  return n;
}

// With supplements the index is flat: for A with two supplements, then B, 0 is A, 1 and 2 are its
// supplements and 3 is B. parentIndex receives the flat index of the main entry (0 for index 2, 3
// for B), not its place in the main list, and is left untouched without supplements.
TMeasureParamR& TMeasureListParamR::rGetEntry(int index, bool withSupplements, int* parentIndex) {
  try {
    const int n = iGetListLength(withSupplements);
    if (index < 0 || index >= n) {
      if (n == 0)
        throw qv::error(0x5100000, "TMeasureListParamR", __LINE__,
                        QV_LANG("Index (%d) außerhalb des Bereichs: die Liste ist leer",
                                "Index (%d) out of range: the list is empty"),
                        index);
      // The range is that of the valid indexes.
      throw qv::error(0x5100000, "TMeasureListParamR", __LINE__,
                      QV_LANG("Index (%d) außerhalb des Bereichs (0 ... %d)", "Index (%d) out of range (0 ... %d)"),
                      index, n - 1);
    }
    if (!withSupplements) return _vList[size_t(index)];
    int p = 0;
    for (auto& e : _vList) {
      if (parentIndex) *parentIndex = p;
      if (index == p) return e;
      ++p;
      const int s = int(e.rGetSupplementList().size());
      // p now stands on the first supplement's flat index. For index 2 in a first entry with two
      // supplements, p is 1 and 2 - 1 = 1 picks the second one. The difference cannot be negative,
      // as lower indexes were returned earlier.
      if (index - p < s) return *e.rGetSupplementList()[size_t(index - p)];
      p += s;
    }
    throw qv::error(0x5100000, "TMeasureListParamR", __LINE__,
                    QV_LANG("Falscher Index (%d), Bereich (0 ... %d)", "Wrong index (%d), range (0 ... %d)"), index, n);
  }
  QV_CATCH_TRACE("TMeasureListParamR::rGetEntry")
}

// Finds an entry by its place and confirms it is still the one meant; null when the list has
// changed there. A negative iSupplement means the main entry itself.
TMeasureParamR* TMeasureListParamR::pGetEntry(const TMeasureEntryRef& ref) {
  if (!bCheckIndex(ref.iMain)) return nullptr;
  TMeasureParamR* e = &_vList[size_t(ref.iMain)];
  if (ref.iSupplement >= 0) {
    auto& supplements = e->rGetSupplementList();
    if (size_t(ref.iSupplement) >= supplements.size()) return nullptr;
    e = supplements[size_t(ref.iSupplement)].get();
  }
  if (e->srGetFilename(0) != ref.sFilename) return nullptr;
  // Unnamed entries all match on the empty file name, so only the label, their move string, tells
  // them apart. An empty label in the reference skips this test.
  if (!ref.sLabel.empty() && e->sGetLabel() != ref.sLabel) return nullptr;
  return e;
}

bool TMeasureListParamR::TNameUse::bReaches(const std::string& file) const {
  // A merged result has only its ".qvr" file, so "plate_merged" does not reach "plate_merged.qvl".
  if (bMerged) return qv::iequals(sName + ".qvr", file);
  for (const std::string& suffix : TMeasureParamR::svGetFileSuffixes())
    if (qv::iequals(sName + suffix, file)) return true;
  return false;
}

// Lists the names the entries occupy, with their owner; supplement -1 stands for the main entry. A
// first entry "p_1" with supplement "p_2" yields "p_1" (0, -1), "p_merged" (0, -1, merged) and
// "p_2" (0, 0). Unnamed entries are left out, as they have no files to collide with.
std::vector<TMeasureListParamR::TNameUse> TMeasureListParamR::vGetNameUses() const {
  std::vector<TNameUse> uses;
  for (int j = 0; j < int(_vList.size()); ++j) {
    const TMeasureParamR& e = _vList[size_t(j)];
    if (!e.srGetFilename(0).empty()) uses.push_back({e.srGetFilename(0), j, -1, false});
    std::string merged;
    if (e.bIsSupplementMeasureList() && e.bGetMergedFilename(merged)) uses.push_back({merged, j, -1, true});
    const auto& supplements = e.rGetSupplementList();
    for (size_t k = 0; k < supplements.size(); ++k)
      if (!supplements[k]->srGetFilename(0).empty()) uses.push_back({supplements[k]->srGetFilename(0), j, int(k), false});
  }
  return uses;
}

// Main entries and supplements count separately: a selected entry with two selected supplements
// gives 3.
int TMeasureListParamR::iGetSelectedMeasureCount() const {
  int n = 0;
  for (const auto& e : _vList) {
    n += e.bIsMeasureSelected();
    for (const auto& s : e.rGetSupplementList()) n += s->bIsMeasureSelected();
  }
  return n;
}

bool TMeasureListParamR::bResultsAvailable() const {
  for (const auto& e : _vList) {
    if (e.bIsMeasureReady()) return true;
    for (const auto& s : e.rGetSupplementList())
      if (s->bIsMeasureReady()) return true;
  }
  return false;
}

// --- project

TMeasureProjectParamR::TMeasureProjectParamR(TMeasureProjectName& name) : _rMeasureProjectName(name) {
  try {
    // The info starts from the configuration, while the list stays empty until vReadIni fills it.
    _rProjectInfo.readConfig();
  }
  QV_CATCH_TRACE("TMeasureProjectParamR::TMeasureProjectParamR")
}

// The project name is not taken over: the object receives the other project's content but goes on
// standing for its own project.
TMeasureProjectParamR& TMeasureProjectParamR::operator=(const TMeasureProjectParamR& o) {
  _rProjectInfo = o._rProjectInfo;
  _rMeasureList = o._rMeasureList;
  return *this;
}

void TMeasureProjectParamR::vReadIni(QVIniFile* ini, const char* prefix, const char* name) {
  try {
    const std::string s = sectionName(prefix, name, "MeasureProject");
    _rProjectInfo.vReadIni(ini, s.c_str(), nullptr);
    // Read after the info, so when the list turns out damaged the info is already the new file's
    // while the list is empty.
    _rMeasureList.vReadIni(ini, s.c_str(), nullptr);
  }
  QV_CATCH_TRACE("TMeasureProjectParamR::vReadIni")
}
