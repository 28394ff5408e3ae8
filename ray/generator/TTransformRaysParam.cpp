/*
 * Moves the six numbers of a rigid transformation (translation in metres, rotation in degrees)
 * between a TTransformations, an ini section and the job protocol. Reading and writing both go
 * through vGetParam and vSetParam, so the matrices are rebuilt whenever values are set. The
 * protocol text is built in steps: vsPrintfInfo makes the six lines, the string overload frames
 * them with title and underline, and the FILE overload passes the finished block on.
 */
#include <cmath>
#include <cstring>

#include "FileTarget.h"
#include "TGyra530Config.h"
#include "TLanguage.h"
#include "TProgramInfo.h"
#include "TTransformations.h"
#include "qvexception.h"

namespace {
constexpr const char* kSource = "TTransformRaysParam";
}  // namespace

// --- TTransformRaysParam

TTransformRaysParam& TTransformRaysParam::operator=(const TTransformRaysParam& other) {
  if (this != &other) Transformation = other.Transformation;
  return *this;
}

void TTransformRaysParam::vSetParam(double tx, double ty, double tz, double rotX, double rotY, double rotZ) {
  Transformation.vSetRotation(rotX, rotY, rotZ);
  Transformation.vSetTranslation(tx, ty, tz);
}

void TTransformRaysParam::vGetParam(double& tx, double& ty, double& tz, double& rotX, double& rotY,
                                    double& rotZ) const {
  Transformation.vGetTranslation(tx, ty, tz);
  Transformation.vGetRotation(rotX, rotY, rotZ);
}

// A null and an empty prefix give the same bare section name; "A" gives "A/TransformRaysParam".
std::string TTransformRaysParam::_sSection(const char* prefix) {
  if (prefix && *prefix) return std::string(prefix) + "/TransformRaysParam";
  return "TransformRaysParam";
}

void TTransformRaysParam::vReadIni(QVIniFile* ini, const char* prefix) {
  try {
    std::string section = _sSection(prefix);
    auto& cfg = getGyraGlobalConfig();
    if (!cfg.bCommonSectionExists(section, ini)) return;
    double v[6];
    // The present values are the defaults of the reads below, which is how a missing key keeps its
    // value.
    vGetParam(v[0], v[1], v[2], v[3], v[4], v[5]);
    static const char* keys[6] = {"Tx", "Ty", "Tz", "RotX", "RotY", "RotZ"};
    for (int i = 0; i < 6; ++i) {
      v[i] = cfg.dCommonReadFloat(section, keys[i], v[i], false, ini);
      // "nan" or "inf" read as numbers; every ray would carry them.
      if (!std::isfinite(v[i]))
        throw qv::error(
            0x5100000, kSource, __LINE__,
            QV_LANG("Ungültiger Wert von '%s' in der Sektion '%s' (%s)", "Invalid value of '%s' in section '%s' (%s)"),
            keys[i], section.c_str(), cfg.CommonReadString(section, keys[i], "", false, ini).c_str());
    }
    // Reached only when all six values are finite, so an invalid one leaves the whole
    // transformation as it was, not half changed.
    vSetParam(v[0], v[1], v[2], v[3], v[4], v[5]);
  }
  QV_CATCH_TRACE("TTransformRaysParam::vReadIni")
}

void TTransformRaysParam::vWriteIni(QVIniFile* ini, const char* prefix) const {
  try {
    std::string section = _sSection(prefix);
    auto& cfg = getGyraGlobalConfig();
    double v[6];
    // The angles are held in radians and converted back here, so the degrees written can differ
    // from those set in the last digits.
    vGetParam(v[0], v[1], v[2], v[3], v[4], v[5]);
    static const char* keys[6] = {"Tx", "Ty", "Tz", "RotX", "RotY", "RotZ"};
    for (int i = 0; i < 6; ++i) cfg.CommonWriteFloat(section, keys[i], v[i], false, ini);
  }
  QV_CATCH_TRACE("TTransformRaysParam::vWriteIni")
}

void TTransformRaysParam::writeConfig(const char* prefix) const { vWriteIni(nullptr, prefix); }

void TTransformRaysParam::vsPrintfInfo(std::string& out, bool forScreen) const {
  double tx, ty, tz, rx, ry, rz;
  vGetParam(tx, ty, tz, rx, ry, rz);
  const auto number = [forScreen](double v) {
    const std::string text = qv::formatFixed(v, 2);
    return forScreen ? qv::screenNumber(text) : text;
  };
  // Lengths are held in metres and shown in millimetres: 0.0125 becomes 12.5. The bytes C2 B0
  // further down are the degree sign in UTF-8.
  out = "Tx: " + number(tx * 1000.0) + " mm\n";
  out += "Ty: " + number(ty * 1000.0) + " mm\n";
  out += "Tz: " + number(tz * 1000.0) + " mm\n";
  out += "Rot-X: " + number(rx) + "\xC2\xB0\n";
  out += "Rot-Y: " + number(ry) + "\xC2\xB0\n";
  out += "Rot-Z: " + number(rz) + "\xC2\xB0\n";
}

void TTransformRaysParam::vWriteJobProtocolInfo(std::string& out) const {
  out += TLanguage::TLanguageString("Transformation - Strahlendaten", "Transformation of ray data");
  out += "\n------------------\n";
  // vsPrintfInfo replaces the content of its argument, so it gets a string of its own; passing out
  // would lose the title and whatever the caller had collected.
  std::string info;
  vsPrintfInfo(info);
  out += info;
  out += "\n";
}

void TTransformRaysParam::vWriteJobProtocolInfo(FILE* file) const {
  std::string block;
  vWriteJobProtocolInfo(block);
  qv::vWriteProtocolBlock(file, block);
}
