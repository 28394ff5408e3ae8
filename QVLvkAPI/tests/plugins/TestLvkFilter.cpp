// A LID filter for the host tests: its export asks every host callback and
// writes the answers as text into "<destination>.txt", then answers lResult.
//
// Build variants: FILTER_BAD_SIZE writes back a table size of another layout;
// FILTER_INIT_FAILS refuses the initialisation; FILTER_WITH_FORM has information texts and
// a parameter form that, without a window, sets "lRows" to 7 and "sTitle" to "Geändert";
// FILTER_FAILS writes its file and answers QVLVKFILTER_LID_FAILED.
#include <cstdio>
#include <string>
#include <vector>

#include "QVLvkAPI.h"
#include "TestAttributeStore.h"

namespace {

testplugin::TAttributeStore gStore;
void* gContext = nullptr;
QVLVKHOST_FUNC* gHost = nullptr;

TESTPLUGIN_ATTRIBUTE_FUNCTIONS(gStore)

void build() {
  if (!gStore.attrs.empty()) return;
  gStore.add("sFormatName", QVATTR_TYPE_STRING, QVATTR_ACCESS_READ).s = {{"DEU", "Testformat"}, {"ENU", "Test format"}};
  gStore.add("sFormatExtension", QVATTR_TYPE_STRING, QVATTR_ACCESS_READ).s["DEU"] = "txt";
  gStore.add("lParameterFormAvailable", QVATTR_TYPE_LONG, QVATTR_ACCESS_READ).l = 0;
  gStore.add("lRows", QVATTR_TYPE_LONG, QVATTR_ACCESS_RW).l = 2;
  gStore.add("fScale", QVATTR_TYPE_FLOAT, QVATTR_ACCESS_RW).f = 1.0f;
  gStore.add("sTitle", QVATTR_TYPE_STRING, QVATTR_ACCESS_RW).s["DEU"] = "Titel";
  gStore.add("lResult", QVATTR_TYPE_LONG, QVATTR_ACCESS_RW).l = 0;
#ifdef FILTER_WITH_FORM
  gStore.attrs["lParameterFormAvailable"].l = 1;
  gStore.add("sVersion", QVATTR_TYPE_STRING, QVATTR_ACCESS_READ).s["DEU"] = "1.2";
  gStore.add("sDate", QVATTR_TYPE_STRING, QVATTR_ACCESS_READ).s["DEU"] = "2026-12-14";
  gStore.add("sCompany", QVATTR_TYPE_STRING, QVATTR_ACCESS_READ).s["DEU"] = "Testfirma";
  gStore.add("sDescription", QVATTR_TYPE_STRING, QVATTR_ACCESS_READ).s["DEU"] = "Erste\n\nDritte\nLetzte, eine Zeile, die weit breiter ist als das Feld, das sie zeigt";
#endif
}

int32_t QVPLUGIN_CALL start(const char* destination) {
  if (!gHost) return QVLVKFILTER_NOT_INITIALIZED;
  void* c = gContext;
  intptr_t handle = 0;
  int32_t nC = 0, nG = 0;
  float value = 0, p56 = 0, p2829 = 0, first = 0, second = 0, atAngle = 0;
  int32_t r[6] = {};
  if (gHost->iLidGetHandle(c, &handle) || gHost->iLidGetSize(c, &nC, &nG) ||
      gHost->iLidGetValue(c, 1, 2, &value) || gHost->iLidGetParam56(c, &p56) ||
      gHost->iLidGetParam28x29(c, &p2829) || gHost->iLidGetParam52And53(c, &first, &second) ||
      gHost->iLidGetValueAtAngle(c, 45.0f, 22.5f, &atAngle) ||
      gHost->iLidGetOccupiedRange(c, &r[0], &r[1], &r[2], &r[3], &r[4], &r[5], 1))
    return QVLVKFILTER_CALLBACK_FAILED;
  std::vector<float> cs(static_cast<size_t>(nC)), gs(static_cast<size_t>(nG));
  if (gHost->iLidGetAngles(c, cs.data(), gs.data(), nC, nG)) return QVLVKFILTER_CALLBACK_FAILED;

  std::string path = std::string(destination) + "." + gStore.str(gStore.attrs["sFormatExtension"]);
  FILE* f = std::fopen(path.c_str(), "w");
  if (!f) return QVLVKFILTER_CANNOT_OPEN;
  std::fprintf(f, "handle %d\nsize %d %d\nvalue %g\nparam56 %g\nparam28x29 %g\nparam53 %g param52 %g\n",
               handle != 0, nC, nG, value, p56, p2829, first, second);
  std::fprintf(f, "atAngle %g\nrange %d %d %d %d %d %d\nlastAngles %g %g\n", atAngle, r[0], r[1], r[2], r[3], r[4],
               r[5], cs.back(), gs.back());
  std::fprintf(f, "title %s rows %d scale %g\n", gStore.str(gStore.attrs["sTitle"]).c_str(), gStore.attrs["lRows"].l,
               gStore.attrs["fScale"].f);
  std::fclose(f);
#ifdef FILTER_FAILS
  return QVLVKFILTER_LID_FAILED;
#endif
  return gStore.attrs["lResult"].l;
}

int32_t QVPLUGIN_CALL showParameterForm() {
#ifdef FILTER_WITH_FORM
  gStore.attrs["lRows"].l = 7;
  gStore.attrs["sTitle"].s["DEU"] = "Geändert";
  return 0;
#else
  return QVLVKFILTER_NO_FORM;
#endif
}

}  // namespace

QVPLUGIN_EXPORT int32_t QVPLUGIN_CALL iInitialize(void* hostContext, QVLVKHOST_FUNC* host, QVLVKFILTER_FUNC* table) {
  if (!table || !host || host->ulSize != sizeof(QVLVKHOST_FUNC)) return 1;
#ifdef FILTER_INIT_FAILS
  return 1;
#endif
  build();
  gContext = hostContext;
  gHost = host;
  table->ulSize = sizeof(QVLVKFILTER_FUNC);
#ifdef FILTER_BAD_SIZE
  table->ulSize = 64;  // the 32-bit layout
#endif
  table->iStart = start;
  TESTPLUGIN_FILL_ATTRIBUTE_SLOTS(table)
  table->iShowParameterForm = showParameterForm;
  return 0;
}
