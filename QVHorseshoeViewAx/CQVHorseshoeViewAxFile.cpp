// The settings and graphic-objects file of the diagram control, and the control's stored state.
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

#include <QTemporaryDir>
#include <QtEndian>

#include "AtomicFile.h"
#include "CQVHorseshoeViewAxCtrl.h"
#include "CScan.h"
#include "CSettingsFile.h"
#include "TLanguage.h"
#include "qvexception.h"

using namespace horseshoe;

namespace {

// The index is the number of the reference colour. Entries without a name, 0 and 8, are neither
// written nor recognised when reading.
const char* const kRefNames[10] = {nullptr, "A", "C", "D55", "D65", "D75", "1900", "2360", nullptr, "E"};
// Indexed with the space's number minus one, by writer and reader alike, so the order must not
// change.
const char* const kSpaceNames[6] = {"xy", "uv", "u'v'", "u*v*", "a*b*", "rg"};
constexpr uint32_t kControlVersion = 0x00040001;
// How far, in default spans of the colour space, a stored view may start from its default.
constexpr double kViewReach = 10;

// Counterpart to the packing in ReadGlobalSetting: shift 0 gives red, 8 green and 16 blue.
int byteOf(uint32_t c, int shift) { return int(c >> shift & 255); }

}  // namespace

// Writes one line for each setting, preceded by its explanation. The keys must agree with
// ReadGlobalSetting and with the list in IsSettingsFile. The order counts as well, since lines
// take effect one after the other on loading: the colour space has to precede StartView and
// ZoomCount.
void CQVHorseshoeViewAxCtrl::WriteGlobalSettings(CSettingsFileWriter& w) {
  auto item = [&](std::initializer_list<const char*> comments) {
    w.WriteBlankLine();
    for (const char* c : comments) w.WriteComment("%s", c);
  };
  w.WriteComment("Globale Einstellungen:");
  item({"Sprache 0..Deitsch, 1..Englisch", "default: 1"});
  w.WriteFormatted("Language %d", CStringResource::GetLanguage());
  item({"Gitter an/aus", "default: 1"});
  w.WriteFormatted("GridOn %d", int(m_gridOn));
  item({"Statusbar an/aus", "default: 1"});
  w.WriteFormatted("StatusbarOn %d", int(m_statusOn));
  item({"Hufeisen gefüllt/nicht gefüllt", "default: 1"});
  w.WriteFormatted("FilledHorseshoeOn %d", int(m_filledOn));
  item({"Alphawert des Hufeisens (Wertebereich 0 .. 255)", "default: 128"});
  w.WriteFormatted("HorseshoeAlpha %d", m_horseshoeAlpha);
  item({"Kurve des schwarzen Strahlers an/aus", "default: 1"});
  w.WriteFormatted("BlackBodyCurveOn %d", int(m_blackBodyOn));
  item({"Hintergrundfarbe (Wertebereich 0 .. 255)", "default: 255 255 224"});
  w.WriteFormatted("BackgroundColorRGB %d %d %d", byteOf(m_background, 0), byteOf(m_background, 8),
                   byteOf(m_background, 16));
  item({"Gitterfarbe (Wertebereich 0 .. 255)", "default: 255 255 225 128"});
  w.WriteFormatted("GridColorRGBA %d %d %d %d", byteOf(m_gridColor, 0), byteOf(m_gridColor, 8),
                   byteOf(m_gridColor, 16), m_gridAlpha);
  item({"Statusbarfarbe (Wertebereich 0 .. 255)", "default: 64 64 64"});
  w.WriteFormatted("StatusbarColorRGB %d %d %d", byteOf(m_statusColor, 0), byteOf(m_statusColor, 8),
                   byteOf(m_statusColor, 16));
  item({"selbst definierte Referenzfarbe fuer Koerperfarben (Wertebereich 0 .. 100.0)",
        "soll diese Referenzfarbe verwendet werden, so muss der Eintrag",
        "'ReferenzColor' geloescht oder auskommentiert werden", "default: nicht definiert"});
  w.WriteFormatted("ReferenzColorCIERGB %g %g %g", double(m_ref[0]), double(m_ref[1]), double(m_ref[2]));
  item({"definierte Referenzfarben: A C D55 D65 D75 1900 2360 E",
        "soll diese Referenzfarbe verwendet werden, so muss der Eintrag",
        "'ReferenzColorCIERGB' geloescht oder auskommentiert werden", "default: E"});
  // A reference colour without a name is described by the RGB line alone. With a name both lines
  // are written, and on loading the later one, the name, is applied last.
  if (m_refColor >= 1 && m_refColor <= 9 && kRefNames[m_refColor])
    w.WriteFormatted("ReferenzColor %s", kRefNames[m_refColor]);
  item({"Beobachter 1..2°, 2..10°", "default: 1"});
  w.WriteFormatted("Observer %d", m_observer);
  item({"mögliche Betrachtungsfarbraeume; xy uv u'v' u*v* a*b* rg", "default: xy"});
  w.WriteFormatted("ViewColorSpace %s", kSpaceNames[m_space - 1]);
  item({"Startkoordinaten (in Farbkoordinaten) des Anzeigebereiches)",
        "muss nach der Definition des Betrachtungsfarbraumes erfolgen", "default: die aktuelle Anzeige"});
  w.WriteFormatted("StartView %g %g", m_startX, m_startY);
  item({"Anzahl der Anzeige-Zooms (0 .. 20)", "muss nach der Definition des Betrachtungsfarbraumes erfolgen",
        "default: die aktuelle Anzeige"});
  w.WriteFormatted("ZoomCount %d", m_zoom);
}

// Applies one line at once. A value that does not scan leaves the setting as it is, and an unknown
// key falls through without effect.
void CQVHorseshoeViewAxCtrl::ReadGlobalSetting(const std::string& key, const std::string& value) {
  long long n[4];
  double d[3];
  // The current state is the starting value, so an unreadable text sets the switch to what it
  // already was.
  auto onOff = [&](int32_t dispid, bool current) {
    long long v = current;
    scanInts(value, &v, 1);
    PutLong(dispid, int32_t(v));
  };
  if (key == "Language") {
    long long v = CStringResource::GetLanguage();
    scanInts(value, &v, 1);
    CStringResource::SetLanguage(int(v));
  } else if (key == "GridOn") {
    onOff(dispGridOn, m_gridOn);
  } else if (key == "StatusbarOn") {
    onOff(dispStatusBarOn, m_statusOn);
  } else if (key == "FilledHorseshoeOn") {
    onOff(dispFilledHorseshoeOn, m_filledOn);
  } else if (key == "BlackBodyCurveOn") {
    onOff(dispBlackBodyCurveOn, m_blackBodyOn);
  } else if (key == "Observer") {
    long long v = m_observer;
    if (scanInts(value, &v, 2) == 1 && (v == 1 || v == 2)) PutLong(dispObserver, int32_t(v));
  } else if (key == "HorseshoeAlpha") {
    long long v = m_horseshoeAlpha;
    scanInts(value, &v, 1);
    m_horseshoeAlpha = int32_t(v);
  } else if (key == "BackgroundColorRGB" || key == "StatusbarColorRGB") {
    // One number more than needed is asked for, so a line with a fourth value is rejected instead
    // of being cut short.
    if (scanInts(value, n, 4) != 3) return;
    // Packs red into the lowest byte: "255 255 224" becomes 0xE0FFFF. Values above 255 keep only
    // their low eight bits.
    const uint32_t c = uint32_t(n[0] & 255) | uint32_t(n[1] & 255) << 8 | uint32_t(n[2] & 255) << 16;
    PutLong(key == "BackgroundColorRGB" ? dispBackgroundColor : dispStatusBarColor, int32_t(c));
  } else if (key == "GridColorRGBA") {
    if (scanInts(value, n, 4) != 4) return;
    // Stored unmasked; DrawGrid cuts it to eight bits when it makes the colour.
    m_gridAlpha = int32_t(n[3]);
    PutLong(dispGridColor, int32_t(uint32_t(n[0] & 255) | uint32_t(n[1] & 255) << 8 | uint32_t(n[2] & 255) << 16));
  } else if (key == "ReferenzColorCIERGB") {
    if (scanReals(value, d, 3) == 3) SetUsrDefinedReferenceColor(d[0], d[1], d[2]);
  } else if (key == "ReferenzColor") {
    for (int v = 1; v <= 9; ++v)
      if (kRefNames[v] && value == kRefNames[v]) ApplyReferenceColor(v);
  } else if (key == "ViewColorSpace") {
    for (int s = 0; s < 6; ++s)
      if (value == kSpaceNames[s]) ApplyColorSpace(s + 1);
  } else if (key == "StartView") {
    // A start far off the colour space (1e12) is skipped like a value that does not scan:
    // nothing of the diagram could be seen there, and drawing would reach beyond any pixel.
    auto inReach = [&](double v, double def) { return std::abs(v - def) <= kViewReach * m_defSpan; };
    // Both coordinates must pass, otherwise the old start stays whole. The limits belong to the
    // colour space in force at this line, which is why its own line has to come earlier.
    if (scanReals(value, d, 3) == 2 && inReach(d[0], m_defStartX) && inReach(d[1], m_defStartY))
      m_startX = d[0], m_startY = d[1];
  } else if (key == "ZoomCount") {
    if (scanInts(value, n, 2) != 1) return;
    m_zoom = int(std::min<long long>(n[0], 20));
    // The span is worked out anew from the default, not from the current zoom, so reading the same
    // line again changes nothing. A count of 2 gives about 0.382 of the default span.
    m_span = m_defSpan;
    for (int i = 0; i < m_zoom; ++i) m_span *= 0.6180469715698392;
  }
}

// Returns 1 on success; otherwise 0, with the reason in m_fileError and m_fileErrorCode.
int CQVHorseshoeViewAxCtrl::SaveFile(const std::string& path, bool comments) {
  // Written beside the target (through links) and renamed over it only when complete; a
  // write-protected file is refused. A file that cannot be written is named with the reason.
  m_fileError.clear();
  m_fileErrorCode = 0;
  auto refuse = [&](const qv::Error& e) {
    qv::deleteError();
    m_fileError = e.text();
    m_fileErrorCode = e.code();
    return 0;
  };
  auto cannotWrite = [&](int errorNumber) {
    m_fileError = qv::format(QV_LANG("Die Einstellungen des Farbdiagramms können nicht in '%s' geschrieben werden: %s",
                                     "The settings of the chromaticity diagram cannot be written to '%s': %s"),
                             path.c_str(), qv::sSystemErrorText(errorNumber).c_str());
    m_fileErrorCode = 0x3600000;
    return 0;
  };
  std::unique_ptr<qv::TAtomicFile> file;
  try {
    file = std::make_unique<qv::TAtomicFile>(path);
  } catch (const qv::Error& e) {
    return refuse(e);
  }
  CSettingsFileWriter w;
  // Cleared so that a failure to open is not explained with a left-over error number.
  errno = 0;
  if (!w.OpenFile(file->tempPath(), comments)) return cannotWrite(errno);
  WriteGlobalSettings(w);
  w.WriteBlankLine();
  w.WriteBlankLine();
  w.WriteComment("Anzeigeobjekte:");
  w.WriteBlankLine();
  for (auto& o : m_objects) {
    const char* keyword = o->GetKeyword();
    // Objects without a keyword could not be recognised on loading and are left out.
    if (!keyword || !*keyword) continue;
    w.WriteFormatted("Object %s", keyword);
    w.Indent();
    o->WriteSettings(w);
    w.Unindent();
    w.WriteLine("EndObject");
    w.WriteBlankLine();
  }
  w.WriteBlankLine();
  w.WriteBlankLine();
  w.WriteComment("EOF");
  // Closing reports whether writing succeeded, so it must come before the commit; a failure here
  // returns with the target still unreplaced.
  if (!w.CloseFile()) return cannotWrite(w.Error());
  try {
    file->commit(false);
  } catch (const qv::Error& e) {
    return refuse(e);
  }
  return 1;
}

// Takes points from a budget shared by all colour circles of one load. With 1000 left, a request
// for 600 leaves 400; a second one for 600 is refused and the 400 remain. Negative counts are
// taken as 0.
bool CQVHorseshoeViewAxCtrl::TakeCirclePoints(long long count) {
  count = std::max(count, 0LL);
  if (count > m_circlePointsLeft) return false;
  m_circlePointsLeft -= count;
  return true;
}

// Stops at the first line with a known key and a value. The reader has then moved on, so LoadFile
// opens the file a second time.
bool CQVHorseshoeViewAxCtrl::IsSettingsFile(CSettingsFileReader& r) {
  static const char* const keys[] = {"Language",   "GridOn",          "StatusbarOn",       "FilledHorseshoeOn",
                                     "HorseshoeAlpha", "BlackBodyCurveOn", "BackgroundColorRGB", "GridColorRGBA",
                                     "StatusbarColorRGB", "ReferenzColorCIERGB", "ReferenzColor", "Observer",
                                     "ViewColorSpace", "StartView", "ZoomCount", "Object"};
  while (r.ReadLine())
    if (const auto& key = r.GetKey())
      for (const char* k : keys)
        if (*key == k && r.GetValue()) return true;
  return false;
}

// Reads in two passes: the first only checks that the file belongs to the diagram, the second
// applies it line by line. Returns 0 with the reason noted if either opening or the check fails.
int CQVHorseshoeViewAxCtrl::LoadFile(const std::string& path) {
  CSettingsFileReader r;
  bool opened = r.OpenFile(path);
  m_fileError = r.GetOpenError();
  m_fileErrorCode = r.GetOpenErrorCode();
  if (!opened) return 0;
  // A file without one line of the diagram's (another text, a picture) changes nothing.
  if (!IsSettingsFile(r)) {
    // In the language of the other reasons a load can fail for.
    m_fileError = qv::format(QV_LANG("'%s' ist keine Einstellungsdatei des Farbdiagramms",
                                     "'%s' is no settings file of the chromaticity diagram"),
                             path.c_str());
    m_fileErrorCode = 0x5100000;
    return 0;
  }
  opened = r.OpenFile(path);
  m_fileError = r.GetOpenError();
  m_fileErrorCode = r.GetOpenErrorCode();
  if (!opened) return 0;
  // Renewed for each load, since TakeCirclePoints only ever reduces it.
  m_circlePointsLeft = CHorseshoeGraphicColorCircleObject::kMaxPointCount;
  // Points to the object whose block is being read, without owning it; null means that lines are
  // global settings.
  CHorseshoeGraphicObject* current = nullptr;
  while (r.ReadLine()) {
    const auto& key = r.GetKey();
    const auto& value = r.GetValue();
    if (key && *key == "EndObject") {
      current = nullptr;
    } else if (key && *key == "Object") {
      current = nullptr;
      std::unique_ptr<CHorseshoeGraphicObject> o;
      const std::string v = value.value_or("");
      if (v == "Curve") o = std::make_unique<CHorseshoeGraphicCurveObject>(0, 0, false, false, false);
      else if (v == "Point") o = std::make_unique<CHorseshoeGraphicPointObject>(0, 0, 0, 1);
      else if (v == "Points") o = std::make_unique<CHorseshoeGraphicPolyPointObject>(7, 3, 1);
      else if (v == "ColorCircle") o = std::make_unique<CHorseshoeGraphicColorCircleObject>(*this);
      if (o) {
        // Taken before the move, after which o is empty and the control holds the object.
        current = o.get();
        AddGraphicObject(std::move(o));
      }
    } else if (key) {
      if (!value) continue;
      if (current) current->ReadSetting(key, *value);
      else ReadGlobalSetting(*key, *value);
    } else if (current && value) {
      // A line with a value but no key goes to the open object as a bare value; outside an object
      // it is ignored.
      current->ReadSetting(std::nullopt, *value);
    }
  }
  // Done after the last line, so objects are computed with the final settings, even those that
  // follow them in the file.
  RecomputeObjects();
  Redraw(true);
  m_modified = true;
  return 1;
}

// Packs the settings file into a block of bytes: four little-endian numbers, the text, and four
// zero bytes. Any failure on the way returns an empty array.
QByteArray CQVHorseshoeViewAxCtrl::SaveState() {
  QByteArray out;
  auto put = [&](uint32_t v) {
    char b[4];
    qToLittleEndian(v, b);
    out.append(b, 4);
  };
  QTemporaryDir dir;
  if (!dir.isValid()) return out;
  const std::string file = dir.filePath(QStringLiteral("QVHorseshoeView.txt")).toStdString();
  if (!SaveFile(file, false)) return out;
  std::ifstream in(file, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (!in.good() && !in.eof()) return out;
  // The count includes the four closing bytes. A text of 1000 bytes gives 1004 and a block of 16 +
  // 1004 = 1020 bytes.
  const uint32_t size = uint32_t(text.size()) + 4;
  put(kControlVersion);
  put(4);     // "Version"
  put(size);  // "Size"
  put(size);  // "Textfile": its count, the file, four closing bytes
  out.append(text.data(), qsizetype(text.size()));
  put(0);
  return out;
}

// Reverses SaveState by way of a temporary file. Initialise comes first so that a block rejected
// below leaves a usable control.
void CQVHorseshoeViewAxCtrl::LoadState(const QByteArray& bytes) {
  Initialise();
  auto get = [&](qsizetype at, uint32_t& v) {
    if (at + 4 > bytes.size()) return false;
    v = qFromLittleEndian<uint32_t>(bytes.constData() + at);
    return true;
  };
  uint32_t control = 0, version = 0, size = 0, count = 0;
  if (!get(0, control) || !get(4, version) || version <= 3) return;
  if (!get(8, size) || !get(12, count)) return;
  // A size that does not fit the blob is a damaged state: keep the defaults.
  if (size < 4 || count != size || qsizetype(16) + qsizetype(size - 4) > bytes.size()) return;
  QTemporaryDir dir;
  if (!dir.isValid()) return;
  const std::string file = dir.filePath(QStringLiteral("QVHorseshoeView.txt")).toStdString();
  {
    std::ofstream o(file, std::ios::binary);
    o.write(bytes.constData() + 16, std::streamsize(size - 4));
    if (!o) return;
  }
  LoadFile(file);
  Redraw(true);
}
