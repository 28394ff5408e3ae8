// The ray tracer "QVDummy": passes every ray on unchanged, so a conversion with it writes
// the rays on the camera sphere where the measurement put them. It has no parameters and
// no parameter form; the save-ignored-rays choice means nothing for it.
#include <cstring>

#include "QVRenderAPI.h"
#include "TestAttributeStore.h"

namespace {

testplugin::TAttributeStore gStore;

TESTPLUGIN_ATTRIBUTE_FUNCTIONS(gStore)
int32_t QVPLUGIN_CALL getAttributeName(const char* k, char* b, int32_t n) { return gStore.name(k, b, n); }

constexpr int32_t kMaxBlockSize = 4096;

int32_t QVPLUGIN_CALL resetDefault() { return 0; }
int32_t QVPLUGIN_CALL start() { return 0; }
int32_t QVPLUGIN_CALL stop() { return 0; }

int32_t QVPLUGIN_CALL calculate(const float* rays, int32_t count, float* accepted, int32_t* acceptedCount,
                                float*) {
  if (acceptedCount) *acceptedCount = 0;
  if (count < 0 || count > kMaxBlockSize) return QVPLUGIN_BLOCK_TOO_LARGE;
  if (count > 0 && (!rays || !accepted)) return QVPLUGIN_BLOCK_TOO_LARGE;
  if (count > 0) std::memmove(accepted, rays, sizeof(float) * QVRAY_FLOATS_PER_RAY * static_cast<size_t>(count));
  if (acceptedCount) *acceptedCount = count;
  return 0;
}

int32_t QVPLUGIN_CALL showParameterForm(int32_t, int32_t* changed) {
  if (changed) *changed = 0;
  return 0;
}

void build() {
  if (!gStore.attrs.empty()) return;
  gStore.add("sIdName", QVATTR_TYPE_STRING, QVATTR_ACCESS_READ).s["DEU"] = "QVDummy";
  gStore.add("sName", QVATTR_TYPE_STRING, QVATTR_ACCESS_READ).s = {{"DEU", "Keine (Kamerakugel)"},
                                                                   {"ENU", "None (camera sphere)"}};
  gStore.add("sVersion", QVATTR_TYPE_STRING, QVATTR_ACCESS_READ).s["DEU"] = "1.0.0";
  gStore.add("sDate", QVATTR_TYPE_STRING, QVATTR_ACCESS_READ).s["DEU"] = "2026-12-13";
  gStore.add("sCompany", QVATTR_TYPE_STRING, QVATTR_ACCESS_READ).s["DEU"] = "Raysmith";
  gStore.add("sDescription", QVATTR_TYPE_STRING, QVATTR_ACCESS_READ).s = {
      {"DEU", "Die Strahlen behalten ihre Startpunkte auf der Kamerakugel.\nKeine Parameter."},
      {"ENU", "Rays keep their start points on the camera sphere.\nNo parameters."}};
  gStore.add("lMaxBlockSize", QVATTR_TYPE_LONG, QVATTR_ACCESS_READ).l = kMaxBlockSize;
  gStore.add("lParameterFormAvailable", QVATTR_TYPE_LONG, QVATTR_ACCESS_READ).l = 0;
  gStore.add("fCameraRadius", QVATTR_TYPE_FLOAT, QVATTR_ACCESS_WRITE).f = 1.0f;
}

}  // namespace

QVPLUGIN_EXPORT int32_t QVPLUGIN_CALL iInitialize(void*, QVRAYTRACERHOST_INFO*, QVRAYTRACER_FUNC* table,
                                                  int32_t tableSize) {
  if (!table || tableSize != static_cast<int32_t>(sizeof(QVRAYTRACER_FUNC))) return -1;
  build();
  table->ulSize = sizeof(QVRAYTRACER_FUNC);
  table->ResetDefault = resetDefault;
  table->iStart = start;
  table->iStop = stop;
  table->iCalculate = calculate;
  table->iShowParameterForm = showParameterForm;
  TESTPLUGIN_FILL_ATTRIBUTE_SLOTS(table)
  table->iGetAttributeName = getAttributeName;
  return 0;
}
