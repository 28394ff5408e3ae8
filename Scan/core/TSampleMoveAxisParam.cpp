/*
 * Holds the sample movement axes as parallel vectors in which one index means the same axis
 * throughout. vReadIni() fills them from the ini sections; after that the accessors read single
 * entries and the setters change positions within each axis's range. An index out of range raises
 * 0x5100000 before a vector is touched.
 */
#include "TSampleMoveAxisParam.h"

#include "IniCount.h"
#include "TGyra530Config.h"
#include "qvexception.h"

namespace {
constexpr const char* kSampleMoveAxisParamSource = "TSampleMoveAxisParam";
}

// The caller passes its own __LINE__, so the error points to the accessor and not to this helper.
void TSampleMoveAxisParam::_vCheckIndex(int i, int line) const {
  if (i < 0 || i >= iGetAxisNumber())
    throw qv::error(0x5100000, kSampleMoveAxisParamSource, line, "Index out of range");
}

void TSampleMoveAxisParam::vReadIni(QVIniFile* ini, const char* prefix, const char* subsection) {
  try {
    // Emptied first, because the loop below appends: a second read replaces the axes.
    _viMotor.clear();
    _vsName.clear();
    _vdPosition.clear();
    _vdMin.clear();
    _vdMax.clear();
    std::string base;
    if (prefix && *prefix) base = std::string(prefix) + "/";
    // A null or empty subsection falls back to the fixed name: prefix "A" alone gives
    // "A/SampleMoveAxis", with its first axis under "A/SampleMoveAxis/Axis0".
    base += subsection && *subsection ? subsection : "SampleMoveAxis";
    if (base.size() > 254) base.resize(254);
    TGyra530Config& cfg = getGyraGlobalConfig();
    int n = cfg.lCommonReadLong(base, "Number", 0, false, ini);
    // Each axis has its section: a larger count is a damaged file.
    if (ini) n = qv::lCheckCount(*ini, base, "Number", n, 1000, qv::llSectionCount(*ini));
    for (int i = 0; i < n; ++i) {
      const std::string s = base + "/Axis" + std::to_string(i);
      // Each pass appends exactly one entry to every vector, which keeps the indices aligned.
      _viMotor.push_back(cfg.lCommonReadLong(s, "MotorID", -1, false, ini));
      _vsName.push_back(cfg.CommonReadString(s, "Name", "", false, ini));
      _vdMin.push_back(cfg.dCommonReadFloat(s, "MinPosition", 0.0, false, ini));
      _vdMax.push_back(cfg.dCommonReadFloat(s, "MaxPosition", 0.0, false, ini));
      _vdPosition.push_back(cfg.dCommonReadFloat(s, "Position", 0.0, false, ini));
    }
  }
  QV_CATCH_TRACE("TSampleMoveAxisParam::vReadIni")
}

int TSampleMoveAxisParam::iGetMotor(int i) const {
  try {
    _vCheckIndex(i, __LINE__);
    return _viMotor[size_t(i)];
  }
  QV_CATCH_TRACE("TSampleMoveAxisParam::iGetMotor")
}

// The reference points into the name list, so it must not be kept across a vReadIni() call.
const std::string& TSampleMoveAxisParam::srGetAxisName(int i) const {
  try {
    _vCheckIndex(i, __LINE__);
    return _vsName[size_t(i)];
  }
  QV_CATCH_TRACE("TSampleMoveAxisParam::srGetAxisName")
}

double TSampleMoveAxisParam::dGetPosition(int i) const {
  try {
    _vCheckIndex(i, __LINE__);
    return _vdPosition[size_t(i)];
  }
  QV_CATCH_TRACE("TSampleMoveAxisParam::dGetPosition")
}

void TSampleMoveAxisParam::vGetRange(int i, double& min, double& max) const {
  try {
    _vCheckIndex(i, __LINE__);
    min = _vdMin[size_t(i)];
    max = _vdMax[size_t(i)];
  }
  QV_CATCH_TRACE("TSampleMoveAxisParam::vGetRange")
}

void TSampleMoveAxisParam::vSetPosition(int i, double position) {
  try {
    _vCheckIndex(i, __LINE__);
    const double lo = _vdMin[size_t(i)], hi = _vdMax[size_t(i)];
    // The negated form also rejects NaN, which fails both comparisons. The limits themselves are
    // accepted.
    if (!(position >= lo && position <= hi))
      throw qv::error(0x5100000, kSampleMoveAxisParamSource, __LINE__, "Position (%e) invalid (%e ... %e)", position,
                      lo, hi);
    _vdPosition[size_t(i)] = position;
  }
  QV_CATCH_TRACE("TSampleMoveAxisParam::vSetPosition")
}

void TSampleMoveAxisParam::vSetPositions(const std::vector<double>& positions) {
  try {
    if (int(positions.size()) != iGetAxisNumber())
      throw qv::error(0x5100000, kSampleMoveAxisParamSource, __LINE__, "Index out of range");
    // Applied in order up to the first rejected value: if the second of three is out of range, the
    // first is already changed and the third is not.
    for (size_t i = 0; i < positions.size(); ++i) vSetPosition(int(i), positions[i]);
  }
  QV_CATCH_TRACE("TSampleMoveAxisParam::vSetPositions")
}
