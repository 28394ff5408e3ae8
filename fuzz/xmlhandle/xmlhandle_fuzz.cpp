// Fuzz entry of the utility library's XML handles: the input is the text that a spectral
// file or a dialog hands to ulXML_ParseBuffer. It is parsed, walked, every node read in
// every type, copied, written back, parsed again and edited. A damaged or deeply nested text
// must be refused or read; any crash, overflow of the stack or runaway growth is a finding.
#include <cstdint>
#include <string>
#include <vector>

#include "qvutils_ini.h"
#include "qvutils_xml.h"

namespace {

uint32_t readNode(uint32_t event, void*, void*, QVXMLHANDLE node, uint32_t, int32_t, int32_t) {
  if (event != 2) return 0;
  char narrow[256];
  char16_t wide[256];
  uint32_t u = 0, found = 0, needed = 0;
  int32_t l = 0;
  float f = 0;
  double d = 0, lo = 0, hi = 0;
  ulXML_GetNodeName(node, narrow, sizeof narrow, nullptr);
  ulXML_GetName(node, wide, 256, nullptr);
  ulXML_GetNodeDataType(node, &u);
  ulXML_GetNodeAccess(node, &u, nullptr);
  ulXML_GetNodeAttribByName(node, "digits", wide, 256, nullptr, &found);
  if (ulXML_GetNodeDataString(node, nullptr, 0, &needed) == 0 && needed < (1u << 20)) {
    std::u16string value(needed + 1, u'\0');
    ulXML_GetNodeDataString(node, value.data(), needed + 1, nullptr);
  }
  ulXML_GetNodeDataLong(node, &l);
  ulXML_GetNodeDataULong(node, &u);
  ulXML_GetNodeDataFloat(node, &f);
  ulXML_GetNodeDataDouble(node, &d);
  ulXML_GetNodeRange(node, &lo, &hi, nullptr);
  ulXML_GetCurrentNodePath(node, narrow, sizeof narrow, nullptr);
  return 0;
}

std::string written(QVXMLHANDLE h) {
  uint32_t needed = 0;
  if (ulXML_WriteToBuffer(h, "/", nullptr, 0, &needed) != 0 || needed == 0) return {};
  std::string text(needed, '\0');
  if (ulXML_WriteToBuffer(h, "/", text.data(), needed, nullptr) != 0) __builtin_trap();
  text.resize(needed - 1);
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);  // ends in a NUL for the call
  QVXMLHANDLE h = nullptr, copy = nullptr;
  ulXML_CreateHandle(&h);
  ulXML_CreateHandle(&copy);
  ulXML_SetLanguage(h, size % 2 ? "ENU" : "DEU");
  if (ulXML_ParseBuffer(h, text.c_str()) == 0) {
    ulXML_PassGroup(h, "/", readNode, nullptr, nullptr, 0x5FF);
    // What is written must read again.
    const std::string out = written(h);
    if (!out.empty() && ulXML_ParseBuffer(copy, out.c_str()) != 0) __builtin_trap();
    ulXML_CopyFromHandle(copy, h);
    uint32_t n = 0, found = 0;
    if (ulXML_GetNumberOfNodes(h, &n) == 0 && n > 0 && ulXML_SelectNodeByIndex(h, n - 1, &found) == 0 && found) {
      ulXML_SetNodeDataString(h, u"1.5", &n);
      ulXML_AddNode(h, "added", kXmlLong);
      ulXML_SelectNodeByIndex(h, 0, &found);
      ulXML_DeleteNode(h);
    }
    ulXML_PassGroup(h, "/", readNode, nullptr, nullptr, 0x5FE);
    (void)written(h);
  }
  ulXML_DeleteHandle(&copy);
  ulXML_DeleteHandle(&h);
  vError_Delete();
  return 0;
}
