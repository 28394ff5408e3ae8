// The ray tracer "QVDummy": passes every ray on unchanged, so a conversion with it writes
// the rays on the camera sphere where the measurement put them. It has no parameters and
// no parameter form; the save-ignored-rays choice means nothing for it.
#include <cstring>

#include "AttributeExports.h"
#include "QVRenderAPI.h"

namespace {

TAttributeData gStore;
bool gBuilt = false;

int32_t QVPLUGIN_CALL getAttributeName(const char* k, char* b, int32_t n) { return gStore.iGetAttributeName(k, b, n); }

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
  if (gBuilt) return;
  gBuilt = true;
  const int32_t r = TAttributeData::afRead;
  auto text = [&](const char* key, const char* de, const char* en) {
    gStore.vAddAttributeString(key, de, r);
    if (en) gStore.iSetAttributeString(key, en, QVPLUGIN_LANGUAGE_ENGLISH);
  };
  text("sIdName", "QVDummy", nullptr);
  text("sName", "Keine (Kamerakugel)", "None (camera sphere)");
  text("sVersion", "1.0.0", nullptr);
  text("sDate", "2026-12-13", nullptr);
  text("sCompany", "Raysmith", nullptr);
  text("sDescription", "Die Strahlen behalten ihre Startpunkte auf der Kamerakugel.\nKeine Parameter.",
       "Rays keep their start points on the camera sphere.\nNo parameters.");
  gStore.vAddAttributeLong("lMaxBlockSize", kMaxBlockSize, r);
  gStore.vAddAttributeLong("lParameterFormAvailable", 0, r);
  gStore.vAddAttributeFloat("fCameraRadius", 1.0f, TAttributeData::afWrite);
}

}  // namespace

TAttributeData& rPluginAttributeData() { return gStore; }

QVPLUGIN_EXPORT int32_t QVPLUGIN_CALL iInitialize(void*, QVRAYTRACERHOST_INFO*, QVRAYTRACER_FUNC* table,
                                                  int32_t tableSize) {
  if (!table || tableSize != static_cast<int32_t>(sizeof(QVRAYTRACER_FUNC))) return -1;
  build();
  vFillRayTracerTable(*table, resetDefault, start, stop, calculate, showParameterForm, getAttributeName);
  return 0;
}
