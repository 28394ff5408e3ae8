// A ray tracer that moves nothing: every ray leaves as it came, accepted unless it is
// the lRejectEvery-th of the run (counted over all blocks since the start). It records
// the size of every block in "sBlockLog" ("200,200,50") and answers lFailCode instead
// of tracing when that is not 0.
#include <cstring>
#include <string>

#include "QVRenderAPI.h"
#include "TestAttributeStore.h"

namespace {

testplugin::TAttributeStore gStore;
int64_t gRayIndex = 0;

TESTPLUGIN_ATTRIBUTE_FUNCTIONS(gStore)
int32_t QVPLUGIN_CALL getAttributeName(const char* k, char* b, int32_t n) { return gStore.name(k, b, n); }

int32_t& longValue(const char* key) { return gStore.attrs[key].l; }
std::string& log() { return gStore.attrs["sBlockLog"].s[QVPLUGIN_LANGUAGE_GERMAN]; }

int32_t QVPLUGIN_CALL resetDefault() {
  longValue("lMaxBlockSize") = 200;
  longValue("lRejectEvery") = 0;
  longValue("lFailCode") = 0;
  return 0;
}

void build() {
  if (!gStore.attrs.empty()) return;
  gStore.add("sIdName", QVATTR_TYPE_STRING, QVATTR_ACCESS_READ).s[QVPLUGIN_LANGUAGE_GERMAN] = "QVTestPass";
  gStore.add("sName", QVATTR_TYPE_STRING, QVATTR_ACCESS_READ).s[QVPLUGIN_LANGUAGE_GERMAN] = "Durchgang";
  gStore.add("fCameraRadius", QVATTR_TYPE_FLOAT, QVATTR_ACCESS_WRITE).f = 1.0f;
  gStore.add("lMaxBlockSize", QVATTR_TYPE_LONG, QVATTR_ACCESS_RW).names[QVPLUGIN_LANGUAGE_GERMAN] = "Blockgröße";
  gStore.add("lRejectEvery", QVATTR_TYPE_LONG, QVATTR_ACCESS_RW).names[QVPLUGIN_LANGUAGE_GERMAN] = "Verwerfen";
  gStore.add("lFailCode", QVATTR_TYPE_LONG, QVATTR_ACCESS_RW).names[QVPLUGIN_LANGUAGE_GERMAN] = "Fehler";
  gStore.add("sBlockLog", QVATTR_TYPE_STRING, QVATTR_ACCESS_READ);
  gStore.add("lStartCount", QVATTR_TYPE_LONG, QVATTR_ACCESS_READ);
  resetDefault();
}

int32_t QVPLUGIN_CALL start() {
  ++longValue("lStartCount");
  log().clear();
  gRayIndex = 0;
  return 0;
}

int32_t QVPLUGIN_CALL stop() { return 0; }

int32_t QVPLUGIN_CALL calculate(const float* rays, int32_t count, float* accepted, int32_t* acceptedCount,
                                float* rejected) {
  if (acceptedCount) *acceptedCount = 0;
  if (count < 0 || count > longValue("lMaxBlockSize")) return QVPLUGIN_BLOCK_TOO_LARGE;
  if (log().size() < 4000) {
    if (!log().empty()) log() += ',';
    log() += std::to_string(count);
  }
  if (longValue("lFailCode") != 0) return longValue("lFailCode");
  const int32_t every = longValue("lRejectEvery");
  int32_t nAccepted = 0, nRejected = 0;
  const size_t bytes = sizeof(float) * QVRAY_FLOATS_PER_RAY;
  for (int32_t i = 0; i < count; ++i, ++gRayIndex) {
    const float* in = rays + i * QVRAY_FLOATS_PER_RAY;
    if (every > 0 && gRayIndex % every == every - 1) {
      if (rejected) std::memcpy(rejected + nRejected++ * QVRAY_FLOATS_PER_RAY, in, bytes);
    } else {
      std::memcpy(accepted + nAccepted++ * QVRAY_FLOATS_PER_RAY, in, bytes);
    }
  }
  if (acceptedCount) *acceptedCount = nAccepted;
  return 0;
}

int32_t QVPLUGIN_CALL showParameterForm(int32_t, int32_t* changed) {
  if (changed) *changed = 0;
  return 0;
}

}  // namespace

QVPLUGIN_EXPORT int32_t QVPLUGIN_CALL iInitialize(void*, QVRAYTRACERHOST_INFO*, QVRAYTRACER_FUNC* table,
                                                  int32_t tableSize) {
  if (!table || tableSize != static_cast<int32_t>(sizeof(QVRAYTRACER_FUNC))) return -1;
  build();
  table->ulSize = sizeof(QVRAYTRACER_FUNC);
  TESTPLUGIN_FILL_TRACER_SLOTS(table)
  return 0;
}
