#include "TRayTracer.h"

#include <cstring>

#include "TRayTracerForms.h"

TRayTracer::TRayTracer() {
  const int32_t r = TAttributeData::afRead, w = TAttributeData::afWrite;
  for (const char* key : {"sIdName", "sName", "sVersion", "sDate", "sCompany", "sDescription"})
    _attributes.vAddAttributeString(key, "-", r);
  _attributes.vAddAttributeFloat("fCameraRadius", 1.0f, w);
  _attributes.vAddAttributeLong("lMaxBlockSize", kMaxBlockSize, r);
  _attributes.vAddAttributeLong("lParameterFormAvailable", 0, r);
}

TRayTracer::~TRayTracer() = default;

bool TRayTracer::bTraceRay(const TRay& in, TRay& out) {
  out = in;
  return true;
}

int TRayTracer::iCalculate(const TRay* in, int32_t count, TRay* accepted, int32_t* acceptedCount,
                           TRay* rejected) {
  if (acceptedCount) *acceptedCount = 0;
  if (count < 0 || count > _blockSize) return QVPLUGIN_BLOCK_TOO_LARGE;
  if (count > 0 && (!in || !accepted)) return QVPLUGIN_BLOCK_TOO_LARGE;
  if (!_bStarted) iStart();
  const int32_t nAccepted = count > 0 ? iTraceBlock(in, count, accepted, rejected) : 0;
  if (acceptedCount) *acceptedCount = nAccepted;
  return 0;
}

int32_t TRayTracer::iTraceBlock(const TRay* in, int32_t count, TRay* accepted, TRay* rejected) {
  int32_t nAccepted = 0, nRejected = 0;
  if (rejected) {
    // The input is copied to the next rejected slot whatever the outcome, so that a miss
    // costs no branch; only the first count - accepted slots are the host's to read.
    for (int32_t i = 0; i < count; ++i) {
      const bool ok = bTraceRay(in[i], accepted[nAccepted]);
      rejected[nRejected] = in[i];
      nAccepted += ok;
      nRejected += !ok;
    }
  } else {
    for (int32_t i = 0; i < count; ++i) nAccepted += bTraceRay(in[i], accepted[nAccepted]);
  }
  return nAccepted;
}

int32_t TRayTracer::iPackBlock(const TRay* in, int32_t count, const TTracedBlock& traced, TRay* accepted,
                               TRay* rejected) {
  int32_t nAccepted = 0, nRejected = 0;
  // Every ray is written to the next slot of both lists and only counted in its own, so
  // that the outcome costs no branch. The ray is read first: the host may trace in place.
  for (int32_t i = 0; i < count; ++i) {
    const TRay ray = in[i];
    const bool ok = traced.ok[i] != 0;
    if (rejected) rejected[nRejected] = ray;
    TRay& a = accepted[nAccepted];
    a = ray;
    a.x = traced.x[i];
    a.y = traced.y[i];
    a.z = traced.z[i];
    nAccepted += ok;
    nRejected += !ok;
  }
  return nAccepted;
}

int TRayTracer::iShowParameterForm(int32_t readOnly, int32_t* changed) {
  return qvplugin::iShowRayTracerForm(*this, readOnly, changed);
}

int TRayTracer::iInitialize(void* hostContext, QVRAYTRACERHOST_INFO* host) {
  _hostContext = hostContext;
  _host = host;
  _hApplication = host ? host->hApplication : 0;
  _bInitialized = true;
  return 0;
}

void TRayTracer::vSetIdentity(const char* idName, const char* nameDe, const char* nameEn, const char* version,
                              const char* dateDe, const char* dateEn, const char* descriptionDe,
                              const char* descriptionEn) {
  const int32_t r = TAttributeData::afRead;
  auto add = [&](const char* key, const char* de, const char* en) {
    _attributes.vAddAttributeString(key, de, r);
    if (en) _attributes.iSetAttributeString(key, en, "ENU");
  };
  add("sIdName", idName, nullptr);
  add("sName", nameDe, nameEn);
  add("sVersion", version, nullptr);
  add("sDate", dateDe, dateEn);
  add("sCompany", "Quorvan", nullptr);
  add("sDescription", descriptionDe, descriptionEn);
  _attributes.vAddAttributeLong("lParameterFormAvailable", 1, r);
  _attributes.vAddAttributeLong("lMaxBlockSize", kMaxBlockSize, r);
  _attributes.vAddAttributeLong("lUnit", 0, TAttributeData::afRead | TAttributeData::afWrite);
}

void TRayTracer::vAddFloat(const char* key, float value, const char* nameDe, const char* nameEn) {
  _attributes.vAddAttributeFloat(key, value, TAttributeData::afRead | TAttributeData::afWrite);
  if (nameDe) _attributes.iSetAttributeName(key, nameDe, "DEU");
  if (nameEn) _attributes.iSetAttributeName(key, nameEn, "ENU");
}

void TRayTracer::vAddLong(const char* key, int32_t value, const char* nameDe, const char* nameEn) {
  _attributes.vAddAttributeLong(key, value, TAttributeData::afRead | TAttributeData::afWrite);
  if (nameDe) _attributes.iSetAttributeName(key, nameDe, "DEU");
  if (nameEn) _attributes.iSetAttributeName(key, nameEn, "ENU");
}

namespace {
constexpr const char* kPlacement[9][2] = {{"fTx", "Tx"},       {"fTy", "Ty"},       {"fTz", "Tz"},
                                          {"fRotX", "Rot-X"}, {"fRotY", "Rot-Y"}, {"fRotZ", "Rot-Z"},
                                          {"fVX", "Vx"},      {"fVY", "Vy"},      {"fVZ", "Vz"}};
}  // namespace

void TRayTracer::vAddPlacement() {
  for (const auto& [key, name] : kPlacement) vAddFloat(key, 0, name, nullptr);
}

void TRayTracer::vResetPlacement() {
  for (const auto& [key, name] : kPlacement) _attributes.iSetAttributeFloat(key, 0);
}

float TRayTracer::fGet(const char* key) const {
  float v = 0;
  _attributes.iGetAttributeFloat(key, &v);
  return v;
}

int32_t TRayTracer::lGet(const char* key) const {
  int32_t v = 0;
  _attributes.iGetAttributeLong(key, &v);
  return v;
}
