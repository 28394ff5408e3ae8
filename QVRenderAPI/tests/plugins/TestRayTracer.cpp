// A ray tracer for the host tests: accepts every lStep-th ray of a block (the
// first, then every lStep-th after it), moves its start point to
// (x + fOffset, y, fCameraRadius), and passes the others on unchanged.
//
// Build variants: TRACER_ID / TRACER_NAME_DE / TRACER_NAME_EN name the tracer;
// TRACER_OLD_REVISION writes back the size of the table without ResetDefault;
// TRACER_NO_ENTRY exports no iInitialize.
// The host context and window handle are kept as read-only pointer attributes.
#include <cstring>

#include "QVRenderAPI.h"
#include "TestAttributeStore.h"

#ifndef TRACER_ID
#define TRACER_ID "QVTestCuboid"
#endif
#ifndef TRACER_NAME_DE
#define TRACER_NAME_DE "Testquader"
#endif
#ifndef TRACER_NAME_EN
#define TRACER_NAME_EN "Test cuboid"
#endif

namespace {

testplugin::TAttributeStore gStore;
bool gStarted = false;

TESTPLUGIN_ATTRIBUTE_FUNCTIONS(gStore)
int32_t QVPLUGIN_CALL getAttributeName(const char* k, char* b, int32_t n) { return gStore.name(k, b, n); }

int32_t& longValue(const char* key) { return gStore.attrs[key].l; }
float& floatValue(const char* key) { return gStore.attrs[key].f; }

int32_t QVPLUGIN_CALL resetDefault() {
  longValue("lStep") = 3;
  floatValue("fOffset") = 0.5f;
  gStore.attrs["sLabel"].s = {{"DEU", "Quader"}, {"ENU", "Cuboid shape"}};
  longValue("lHidden") = 7;
  gStore.attrs["pUser"].p = 0;
  return 0;
}

void build() {
  if (!gStore.attrs.empty()) return;
  gStore.add("sIdName", QVATTR_TYPE_STRING, QVATTR_ACCESS_READ).s["DEU"] = TRACER_ID;
  gStore.add("sName", QVATTR_TYPE_STRING, QVATTR_ACCESS_READ).s = {{"DEU", TRACER_NAME_DE}, {"ENU", TRACER_NAME_EN}};
  gStore.add("lMaxBlockSize", QVATTR_TYPE_LONG, QVATTR_ACCESS_READ).l = 8;
  gStore.add("lParameterFormAvailable", QVATTR_TYPE_LONG, QVATTR_ACCESS_READ).l = 1;
  gStore.add("fCameraRadius", QVATTR_TYPE_FLOAT, QVATTR_ACCESS_WRITE).f = 1.0f;
  gStore.add("lStep", QVATTR_TYPE_LONG, QVATTR_ACCESS_RW).names = {{"DEU", "Schrittweite"}, {"ENU", "Step"}};
  gStore.add("fOffset", QVATTR_TYPE_FLOAT, QVATTR_ACCESS_RW).names = {{"DEU", "Versatz"}, {"ENU", "Offset"}};
  gStore.add("sLabel", QVATTR_TYPE_STRING, QVATTR_ACCESS_RW).names = {{"DEU", "Bezeichnung"}, {"ENU", "Label"}};
  gStore.add("lHidden", QVATTR_TYPE_LONG, QVATTR_ACCESS_RW);  // no display name
  gStore.add("pUser", QVATTR_TYPE_PTR, QVATTR_ACCESS_RW).names = {{"DEU", "Zeiger"}};
  gStore.add("lBadCount", QVATTR_TYPE_LONG, QVATTR_ACCESS_RW);  // reports one ray too many; no display name
  gStore.add("lStartCount", QVATTR_TYPE_LONG, QVATTR_ACCESS_READ);
  gStore.add("pHostContext", QVATTR_TYPE_PTR, QVATTR_ACCESS_READ);
  gStore.add("pApplication", QVATTR_TYPE_PTR, QVATTR_ACCESS_READ);
  resetDefault();
}

int32_t QVPLUGIN_CALL start() {
  gStarted = true;
  ++longValue("lStartCount");
  return 0;
}

int32_t QVPLUGIN_CALL stop() {
  gStarted = false;
  return 0;
}

int32_t QVPLUGIN_CALL calculate(const float* rays, int32_t count, float* accepted, int32_t* acceptedCount,
                                float* rejected) {
  if (acceptedCount) *acceptedCount = 0;
  if (count < 0 || count > longValue("lMaxBlockSize")) return QVPLUGIN_BLOCK_TOO_LARGE;
  if (!gStarted) start();
  const int32_t step = longValue("lStep") > 0 ? longValue("lStep") : 1;
  int32_t nAccepted = 0, nRejected = 0;
  for (int32_t i = 0; i < count; ++i) {
    const float* in = rays + i * QVRAY_FLOATS_PER_RAY;
    if (i % step == 0) {
      float* out = accepted + nAccepted++ * QVRAY_FLOATS_PER_RAY;
      std::memcpy(out, in, sizeof(float) * QVRAY_FLOATS_PER_RAY);
      out[0] += floatValue("fOffset");
      out[2] = floatValue("fCameraRadius");
    } else if (rejected) {
      std::memcpy(rejected + nRejected++ * QVRAY_FLOATS_PER_RAY, in, sizeof(float) * QVRAY_FLOATS_PER_RAY);
    }
  }
  if (acceptedCount) *acceptedCount = nAccepted + (longValue("lBadCount") ? count + 1 - nAccepted : 0);
  return 0;
}

// Headless stand-in for the form: the "user" raises the step and presses OK.
int32_t QVPLUGIN_CALL showParameterForm(int32_t readOnly, int32_t* changed) {
  if (changed) *changed = 1;
  if (!readOnly) ++longValue("lStep");
  return 0;
}

}  // namespace

// The variant without entry point exports it under a misspelt name.
#ifndef TRACER_NO_ENTRY
#define TRACER_ENTRY iInitialize
#else
#define TRACER_ENTRY iInitialise
#endif

QVPLUGIN_EXPORT int32_t QVPLUGIN_CALL TRACER_ENTRY(void* hostContext, QVRAYTRACERHOST_INFO* host,
                                                   QVRAYTRACER_FUNC* table, int32_t tableSize) {
  if (!table || tableSize != static_cast<int32_t>(sizeof(QVRAYTRACER_FUNC))) return -1;
  build();
  gStore.attrs["pHostContext"].p = reinterpret_cast<intptr_t>(hostContext);
  gStore.attrs["pApplication"].p = host ? host->hApplication : 0;
  table->ulSize = sizeof(QVRAYTRACER_FUNC);
#ifdef TRACER_OLD_REVISION
  table->ulSize = sizeof(QVRAYTRACER_FUNC) - sizeof(void*);
#endif
  TESTPLUGIN_FILL_TRACER_SLOTS(table)
  return 0;
}
