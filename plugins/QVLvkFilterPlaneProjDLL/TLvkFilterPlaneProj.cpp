#include "TLvkFilterPlaneProj.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <vector>

#include "AtomicFile.h"
#include "FileInUse.h"
#include "TLvkFilterForms.h"
#include "TPosList.h"
#include "qvexception.h"
#include "qvutils_files.h"
#include "qvutils_image.h"
#include "qvutils_ini.h"
#include "qvutils_text.h"

namespace {

TLvkFilterPlaneProj gFilter;

constexpr uint32_t kBadParam = 0x5100000;
constexpr double kDeg = 57.29578;

// A scratch file of files beside the file a destination stands for (the target of its links),
// or null with the error pending when the destination may not be written.
qv::TAtomicFile* scratchFor(qv::TAtomicFiles& files, const std::string& destination, const char* extension) {
  try {
    return &files.rAdd(destination, extension);
  } catch (const qv::Error&) {
    return nullptr;  // the host reads the pending error
  }
}

// A system error number in the language the host gave the filter.
std::string reason(bool english, int err) {
  switch (err) {
    case ENOSPC:
    case EDQUOT: return english ? "the disk is full" : "der Datenträger ist voll";
    case EFBIG: return english ? "the file is larger than allowed" : "die Datei ist größer als erlaubt";
    case EACCES:
    case EPERM: return english ? "access denied" : "Zugriff verweigert";
    case EROFS: return english ? "the disk is write-protected" : "der Datenträger ist schreibgeschützt";
    case EISDIR: return english ? "a folder of that name exists" : "unter diesem Namen besteht ein Ordner";
    case ENOENT: return english ? "it is not there" : "sie ist nicht vorhanden";
    case 0: return english ? "the cause is unknown" : "die Ursache ist unbekannt";
    default: return qv::sSystemErrorText(err);
  }
}

// A write of an output file that failed (0x3600000), naming path with the reason of the system
// error err, in English or German as the host gave the filter its language.
qv::Error errWriting(bool english, const char* source, int line, const std::string& path, int err) {
  return qv::error(0x3600000, source, line,
                   english ? "Error writing file '%s': %s" : "Fehler beim Schreiben der Datei '%s': %s", path.c_str(),
                   reason(english, err).c_str());
}

// Whether the host gave the filter English.
bool bEnglish(const TAttributeData& attributes) {
  return std::strcmp(attributes.pcGetLanguage(), QVPLUGIN_LANGUAGE_ENGLISH) == 0;
}

}  // namespace

TLvkFilter& rLvkFilterPlugin() { return gFilter; }

TLvkFilterPlaneProj::TLvkFilterPlaneProj() {
  for (const char* key : {"lChangeHorizStep", "fHorizStep", "lChangeVertStep", "fVertStep", "bSmoothLvk",
                          "iLvkSmoothPhiCWidth", "iLvkSmoothThetaCWidth"})
    _attributes.vRemoveAttribute(key);
  const int32_t r = TAttributeData::afRead, rw = TAttributeData::afRead | TAttributeData::afWrite;
  auto text = [&](const char* key, const char* de, const char* en) {
    _attributes.vAddAttributeString(key, de, r);
    if (en) _attributes.iSetAttributeString(key, en, "ENU");
  };
  text("sFormatName", "Beleuchtungsst\xC3\xA4rkeverteilung auf Ebene (*.pf)",
       "Illuminance distribution on a plane (*.pf)");
  text("sFormatExtension", "pf", nullptr);
  text("sVersion", "1.0", nullptr);
  text("sDate", "31.12.2014", nullptr);
  text("sCompany", "Quorvan", nullptr);
  text("sDescription",
       "Filter zur Berechnung einer ebenen Beleuchtungsst\xC3\xA4rke-\n"
       "verteilung auf Basis einer QVL-Lichtst\xC3\xA4rkeverteilung.\n"
       "\n"
       "Das Filter generiert eine Gleitkommabild [Dateiname].pf\n"
       "mit metrischem Koordinatensystem sowie optionale\n"
       "Beleuchtungsst\xC3\xA4rke-Einzelwerte entsprechend der\n"
       "im Einstellungsdialog angegebenen Parameter.",
       "Filter for calculation of illuminance distribution\n"
       "on a plane based on a qvl - luminous intensity\n"
       "distribution.\n"
       "\n"
       "The filter generates a floating image [filename].pf\n"
       "with metric coordinate systemand optional individual\n"
       "illuminance values according to the parameters,\n"
       "specified in the settings dialog.");
  _attributes.vAddAttributeLong("lParameterFormAvailable", 1, r);
  struct FloatKey {
    const char* key;
    float value;
  } static const kFloats[] = {{"edLTx", 0},    {"edLTy", 0},   {"edLTz", 0},   {"edLRx", 0},   {"edLRy", 0},
                              {"edLRz", 0},    {"edPTx", 0},   {"edPTy", 0},   {"edPTz", -100}, {"edPRx", 0},
                              {"edPRy", 0},    {"edPRz", 0},   {"edPDx", 100}, {"edPDy", 100}, {"edPNx", 0.1f},
                              {"edPNy", 0.1f}};
  for (const FloatKey& f : kFloats) _attributes.vAddAttributeFloat(f.key, f.value, rw);
  _attributes.vAddAttributeLong("rbROdr", 0, rw);
  _attributes.vAddAttributeLong("cbIsActive", 0, rw);
  _attributes.vAddAttributeString("edPosListFileName", "", rw);
}

TLvkFilterPlaneProj::~TLvkFilterPlaneProj() {
  if (_pImageFile) std::fclose(_pImageFile);
}

int TLvkFilterPlaneProj::iShowParameterForm() {
  try {
    return qvplugin::iShowPlaneProjForm(*this);
  }
  QV_CATCH_TRACE("TLvkFilterPlaneProj::iShowParameterForm")
}

int TLvkFilterPlaneProj::iStart(const char* destination) {
  int result = 0;
  // The position list is read by the run: no file of it is written onto the list, under any
  // name, until the run is over (every write refuses a file in use before it writes).
  const qv::TFileInUse list(_sPosListPath(), "die Positionsliste", "the position list");
  try {
    result = _iRun(destination ? destination : "");
  } catch (const qv::Error& e) {
    _vDiscardOutput();
    throw qv::trace(e, __FILE__, __LINE__, "TLvkFilterPlaneProj::iStart");
  } catch (...) {
    _vDiscardOutput();
    throw qv::foreignErrorPending(__FILE__, __LINE__, std::current_exception());
  }
  if (result != 0) {
    _vDiscardOutput();
    return result;
  }
  try {
    _vCloseAndWriteCoordinateSystem();
    const int committed = _iCommitOutput();
    if (committed != 0) {
      _vDiscardOutput();
      return committed;
    }
  } catch (const qv::Error& e) {
    _vDiscardOutput();
    throw qv::trace(e, __FILE__, __LINE__, "TLvkFilterPlaneProj::iStart");
  } catch (...) {
    _vDiscardOutput();
    throw qv::foreignErrorPending(__FILE__, __LINE__, std::current_exception());
  }
  return 0;
}

int TLvkFilterPlaneProj::_iRun(const std::string& destination) {
  auto f = [&](const char* key) {
    float v = 0;
    _attributes.iGetAttributeFloat(key, &v);
    return v;
  };
  int32_t order = 0;
  _attributes.iGetAttributeLong("rbROdr", &order);
  _p = TRunParam{f("edPDx") * 0.001f, f("edPDy") * 0.001f, f("edPNx") * 1000.0f, f("edPNy") * 1000.0f,
                 f("edPRx"),          f("edPRy"),          f("edPRz"),           f("edPTx") * 0.001f,
                 f("edPTy") * 0.001f, f("edPTz") * 0.001f, f("edLRx"),           f("edLRy"),
                 f("edLRz"),          f("edLTx") * 0.001f, f("edLTy") * 0.001f,  f("edLTz") * 0.001f,
                 order != 0};

  // The plane is checked before anything is allocated or any file is touched.
  const float checked[] = {_p.sizeX, _p.sizeY, _p.resX, _p.resY};
  for (float v : checked)
    if (!std::isfinite(v) || !(v > 0)) {
      (void)qv::error(
          kBadParam, __FILE__, __LINE__, "%s",
          bEnglish(_attributes) ? "Invalid plane size or resolution" : "Ungültige Größe oder Auflösung der Ebene");
      return QVLVKFILTER_LID_FAILED;
    }
  const double dx = 1.0 / _p.resX, dy = 1.0 / _p.resY;
  const double columns = 2.0 * std::trunc((_p.sizeX / 2.0 + dx / 2.0) * _p.resX);
  const double lines = 2.0 * std::trunc((_p.sizeY / 2.0 + dy / 2.0) * _p.resY);
  if (!(columns >= 2 && lines >= 2 && columns * lines < static_cast<double>(std::numeric_limits<int32_t>::max()))) {
    (void)qv::error(kBadParam, __FILE__, __LINE__,
                    bEnglish(_attributes) ? "A plane of %.0f x %.0f pixels cannot be computed"
                                          : "Eine Ebene von %.0f x %.0f Pixeln kann nicht berechnet werden",
                    columns, lines);
    return QVLVKFILTER_LID_FAILED;
  }
  _columns = static_cast<int32_t>(columns);
  _lines = static_cast<int32_t>(lines);

  if (iPrepareLid(&_lid) != 0) return QVLVKFILTER_LID_FAILED;
  QVLIDHANDLE lid = reinterpret_cast<QVLIDHANDLE>(_lid);
  const uint32_t turned = _p.zxy ? ulLid_RotateZXY(lid, _p.lidRotX, _p.lidRotY, _p.lidRotZ)
                                 : ulLid_Rotate(lid, _p.lidRotX, _p.lidRotY, _p.lidRotZ);
  if (turned != 0) return QVLVKFILTER_LID_FAILED;

  _plane = TTransformations();
  _plane.vSetRotation(_p.planeRotX, _p.planeRotY, _p.planeRotZ);
  _plane.vSetRotationOrder(_p.zxy ? 1 : 0);
  _plane.vSetTranslation(_p.planeX - _p.lidX, _p.planeY - _p.lidY, _p.planeZ - _p.lidZ);
  const double down[4] = {0, 0, -1, 1};
  _plane.vRotate(down, _normal);

  char extension[260] = {};
  _attributes.iGetAttributeString("sFormatExtension", extension, sizeof extension);
  _vDiscardOutput();  // leftovers of an earlier run that ended by an error
  _sImagePath = destination + "." + extension;
  _sTextPath = destination + ".txt";
  if (const int opened = _iOpenOutput(); opened != 0) return opened;
  int result = _iComputePlane();
  if (result != 0) return result;
  return _iEvaluatePositions();
}

int TLvkFilterPlaneProj::_iOpenOutput() {
  _sTextTemp.clear();
  _bTextWritten = false;
  _pOutput = std::make_unique<qv::TAtomicFiles>();
  const qv::TAtomicFile* image = scratchFor(*_pOutput, _sImagePath, ".pf");
  if (!image) return QVLVKFILTER_CANNOT_OPEN;
  _sImageTemp = image->tempPath();
  // A stream of its own: the scratch file's descriptor stays the commit's.
  const int fd = ::dup(image->fd());
  _pImageFile = fd >= 0 ? ::fdopen(fd, "wb") : nullptr;
  if (!_pImageFile) {
    const int err = errno;
    if (fd >= 0) ::close(fd);
    (void)errWriting(bEnglish(_attributes), __FILE__, __LINE__, _sImagePath, err);
    return QVLVKFILTER_CANNOT_OPEN;
  }
  // The list of values is made now too, so a destination it may not be written to is
  // refused before anything is computed.
  if (_bPosListActive()) {
    const qv::TAtomicFile* text = scratchFor(*_pOutput, _sTextPath, ".txt");
    if (!text) return QVLVKFILTER_LID_FAILED;
    _sTextTemp = text->tempPath();
  }
  return 0;
}

bool TLvkFilterPlaneProj::_bPosListActive() const {
  int32_t active = 0;
  _attributes.iGetAttributeLong("cbIsActive", &active);
  return active != 0;
}

std::string TLvkFilterPlaneProj::_sPosListPath() {
  char name[255] = {};
  if (_bPosListActive()) _attributes.iGetAttributeString("edPosListFileName", name, sizeof name);
  return name;
}

int TLvkFilterPlaneProj::iIlluminance(double u, double v, float& e) const {
  e = 0;
  const double p[4] = {u, v, 0, 1};
  double q[4];
  _plane.vLocalToGlobal(p, q);
  const double r2 = q[0] * q[0] + q[1] * q[1] + q[2] * q[2];
  // A point at (or within 10 µm of) the LID centre receives nothing: no direction, no
  // distance to divide by.
  if (r2 < 1e-10) return 0;
  const double r = std::sqrt(r2);
  const double theta = std::acos(std::clamp(q[2] / r, -1.0, 1.0));
  double phi = (std::fabs(q[0]) > 1e-10 || std::fabs(q[1]) > 1e-10) ? std::atan2(q[1], q[0]) : 0.0;
  if (phi < 0) phi += 2 * M_PI;
  const float c = static_cast<float>(phi * kDeg);
  const float gamma = static_cast<float>(180.0 - theta * kDeg);
  float intensity = 0;
  if (ulLid_GetLidValue2(reinterpret_cast<QVLIDHANDLE>(_lid), c, gamma, &intensity) != 0) return 2;
  const float cosine = static_cast<float>((q[0] * _normal[0] + q[1] * _normal[1] + q[2] * _normal[2]) / r);
  e = cosine > 0 ? static_cast<float>(intensity * cosine / r2) : 0.0f;
  return 0;
}

int TLvkFilterPlaneProj::_iComputePlane() {
  const double dx = 1.0 / _p.resX, dy = 1.0 / _p.resY;
  std::vector<float> buffer(static_cast<size_t>(_columns) * static_cast<size_t>(_lines), 0.0f);
  char header[160];
  const int n = std::snprintf(header, sizeof header,
                              "Typ=TPlaneF\r\nLines=%d\r\nColumns=%d\r\nFirstLine=0\r\nFirstColumn=0\r\n", _lines,
                              _columns);
  if (std::fwrite(header, 1, static_cast<size_t>(n) + 1, _pImageFile) != static_cast<size_t>(n) + 1)
    throw errWriting(bEnglish(_attributes), __FILE__, __LINE__, _sImagePath, errno);
  const double u0 = -((_columns / 2) * dx - dx / 2);
  const double v0 = (_lines / 2) * dy - dy / 2;
  for (int32_t i = 0; i < _columns; ++i) {
    const double u = u0 + i * dx;
    for (int32_t j = 0; j < _lines; ++j) {
      float e = 0;
      const int result = iIlluminance(u, v0 - j * dy, e);
      if (result != 0) return result;
      buffer[static_cast<size_t>(j) * _columns + i] = e;
    }
  }
  // Little-endian float32, line after line, as the plane files are read everywhere.
  static_assert(std::numeric_limits<float>::is_iec559);
  if (!buffer.empty() && std::fwrite(buffer.data(), sizeof(float), buffer.size(), _pImageFile) != buffer.size())
    throw errWriting(bEnglish(_attributes), __FILE__, __LINE__, _sImagePath, errno);
  return 0;
}

int TLvkFilterPlaneProj::_iEvaluatePositions() {
  if (_sTextTemp.empty()) return 0;  // no list active
  const std::string name = _sPosListPath();
  if (name.empty()) return QVLVKFILTER_LID_FAILED;
  const int format = TPosList::iFormatFromName(name);
  TPosList list(_attributes.pcGetLanguage());
  TPosList::TPositions positions;
  std::string message;
  if (!list.bLoad(format, name, message, positions)) {
    (void)qv::error(kBadParam, __FILE__, __LINE__, "%s", message.c_str());
    return QVLVKFILTER_LID_FAILED;
  }
  std::vector<double> values;
  values.reserve(positions.size());
  for (const auto& [x, y] : positions) {
    float e = 0;
    // The list is in millimetres, like the page and the image axes.
    if (iIlluminance(x * 0.001, y * 0.001, e) != 0) return QVLVKFILTER_LID_FAILED;
    values.push_back(e);
  }
  // Written as TPosList saves it; a failure names the file the user asked for, not the
  // scratch file, with the system's reason.
  const std::string text = TPosList::sResultText(format, positions, values);
  std::FILE* out = std::fopen(_sTextTemp.c_str(), "wb");
  if (!out) {
    (void)errWriting(bEnglish(_attributes), __FILE__, __LINE__, _sTextPath, errno);
    return QVLVKFILTER_LID_FAILED;
  }
  const bool written = std::fwrite(text.data(), 1, text.size(), out) == text.size() && std::fflush(out) == 0;
  int err = written ? 0 : errno;
  if (std::fclose(out) != 0 && err == 0) err = errno;
  if (!written || err != 0) {
    (void)errWriting(bEnglish(_attributes), __FILE__, __LINE__, _sTextPath, err);
    return QVLVKFILTER_LID_FAILED;
  }
  _bTextWritten = true;
  return 0;
}

void TLvkFilterPlaneProj::_vCloseAndWriteCoordinateSystem() {
  if (_pImageFile) {
    const bool ok = std::fclose(_pImageFile) == 0;
    _pImageFile = nullptr;
    if (!ok) throw errWriting(bEnglish(_attributes), __FILE__, __LINE__, _sImagePath, errno);
  }
  QVIMAGEHANDLE image = nullptr;
  QVCOORDSYSHANDLE cs = nullptr;
  try {
    const std::u16string wide = qvutils::toUtf16(_sImageTemp);
    ulImage_CreateHandle(2, &image);
    if (ulImage_ReadFile1W(image, wide.c_str(), 1) != 0) {
      vError_Delete();  // the image stays without its coordinate system
    } else {
      ulCoordinatesystem_CreateHandle(&cs);
      ulCoordinatesystem_SetNameW(cs, u"Projection plane");
      ulCoordinatesystem_SetValueUnitW(cs, u"E", u"lx", 0, 0, 0, 0);
      ulCoordinatesystem_SetXYAxisW(cs, u"x", u"mm", u"y", u"mm", u"mm\u00B2");
      ulCoordinatesystem_SetScalingParam(cs, 1000.0 / _p.resX, -_p.sizeX * 0.5 * 1000.0, -1000.0 / _p.resY,
                                         _p.sizeY * 0.5 * 1000.0);
      const uint32_t written = ulImage_WriteFile3W(image, wide.c_str(), 1, cs);
      if (written != 0) {
        vError_Delete();
        throw qv::error(written, __FILE__, __LINE__,
                        bEnglish(_attributes) ? "Error writing file [%s]" : "Fehler beim Schreiben der Datei [%s]",
                        _sImagePath.c_str());
      }
    }
  } catch (...) {
    if (cs) ulCoordinatesystem_DeleteHandle(&cs);
    if (image) ulImage_DeleteHandle(&image);
    throw;
  }
  if (cs) ulCoordinatesystem_DeleteHandle(&cs);
  if (image) ulImage_DeleteHandle(&image);
}

int TLvkFilterPlaneProj::_iCommitOutput() {
  // The image was added first, the list of values after it.
  try {
    _pOutput->commit(false);
  } catch (const qv::Error&) {
    return _pOutput->iFailed() == 1 ? QVLVKFILTER_LID_FAILED : QVLVKFILTER_CANNOT_OPEN;  // the error stays pending
  }
  _pOutput.reset();
  _sImageTemp.clear();
  _sTextTemp.clear();
  _bTextWritten = false;
  return 0;
}

void TLvkFilterPlaneProj::_vDiscardOutput() {
  if (_pImageFile) {
    std::fclose(_pImageFile);
    _pImageFile = nullptr;
  }
  // Only this run's own scratch files go; the user's files at the destination stay.
  _pOutput.reset();
  _sImageTemp.clear();
  _sTextTemp.clear();
  _bTextWritten = false;
}
