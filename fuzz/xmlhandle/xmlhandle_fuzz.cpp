// Fuzz entry of the utility library's XML handles: the input is the text that a spectral
// file or a dialog hands to ulXML_ParseBuffer. It is parsed, walked, every node read in
// every type, copied, written back, parsed again and edited. A damaged or deeply nested text
// must be refused or read; any crash, overflow of the stack or runaway growth is a finding.
//
// Behind the text (after its first NUL byte) come commands of the editing side, as the XML
// dialogs call them: paths to go to and select, values of every type to store, nodes and
// attributes to add, nodes to delete, copies between two handles and subtrees to write.
// A value stored and not read back as stored, a path of a node that leads elsewhere, or a
// tree written that does not read again is a finding too.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "qvutils_ini.h"
#include "qvutils_text.h"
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

std::string written(QVXMLHANDLE h, const char* path = "/") {
  uint32_t needed = 0;
  if (ulXML_WriteToBuffer(h, path, nullptr, 0, &needed) != 0 || needed == 0) return {};
  std::string text(needed, '\0');
  if (ulXML_WriteToBuffer(h, path, text.data(), needed, nullptr) != 0) __builtin_trap();
  text.resize(needed - 1);
  return text;
}

// What is written must read again; only a tree built deeper than any file nests is refused,
// as such a file is.
void vReadsAgain(const std::string& text) {
  if (text.empty()) return;
  QVXMLHANDLE again = nullptr;
  ulXML_CreateHandle(&again);
  if (ulXML_ParseBuffer(again, text.c_str()) != 0) {
    char message[256] = {};
    ulError_GetMessageA(message, sizeof message, nullptr);
    if (std::strncmp(message, "XML: nested deeper than", 23) != 0) __builtin_trap();
  }
  ulXML_DeleteHandle(&again);
}

// The commands: a byte names one (its value modulo their number), its arguments follow: a
// text runs to the next line end, a number is as many bytes as it has, low byte first.
class TScript {
 public:
  TScript(const uint8_t* p, const uint8_t* end) : mP(p), mEnd(end) {}
  bool bMore() const { return mP < mEnd; }
  uint8_t ucByte() { return mP < mEnd ? *mP++ : 0; }
  std::string sText() {
    const uint8_t* e = std::find(mP, mEnd, uint8_t('\n'));
    std::string s(mP, e);
    mP = e < mEnd ? e + 1 : e;
    return s;
  }
  template <class T>
  T tNumber() {
    unsigned char bytes[sizeof(T)] = {};
    const size_t n = std::min(sizeof(T), size_t(mEnd - mP));
    std::memcpy(bytes, mP, n);
    mP += n;
    T v;
    std::memcpy(&v, bytes, sizeof v);
    return v;
  }

 private:
  const uint8_t* mP;
  const uint8_t* mEnd;
};

// A value stored in the selected node reads back as the same value.
template <class T>
void vStoresAndReads(QVXMLHANDLE h, T value, uint32_t (*store)(QVXMLHANDLE, T, void*),
                     uint32_t (*read)(QVXMLHANDLE, T*)) {
  T back{};
  if (store(h, value, nullptr) != 0) return;
  if (read(h, &back) != 0 || !(back == value || (std::isnan(double(back)) && std::isnan(double(value)))))
    __builtin_trap();
}

// The paths the handle gives for its current and its selected node lead back to those
// nodes: selecting by each gives its path again, and the selection ends where it was.
void vPathsLeadBack(QVXMLHANDLE h) {
  std::vector<char> current(1 << 16), selected(1 << 16), back(1 << 16);
  if (ulXML_GetCurrentPath(h, current.data(), uint32_t(current.size()), nullptr) != 0 ||
      ulXML_GetCurrentNodePath(h, selected.data(), uint32_t(selected.size()), nullptr) != 0)
    __builtin_trap();
  for (const std::vector<char>* path : {&current, &selected}) {
    if (std::strlen(path->data()) + 1 >= path->size()) return;  // cut to the buffer
    uint32_t found = 0;
    if (ulXML_SelectNodeByPath(h, path->data(), &found) != 0 || !found ||
        ulXML_GetCurrentNodePath(h, back.data(), uint32_t(back.size()), nullptr) != 0 ||
        std::strcmp(back.data(), path->data()) != 0)
      __builtin_trap();
  }
}

void vRun(TScript& script, QVXMLHANDLE h, QVXMLHANDLE other) {
  constexpr int kCommands = 16;
  for (int steps = 0; script.bMore() && steps < 256; ++steps) {
    const uint8_t op = script.ucByte();
    uint32_t found = 0;
    switch (op % kCommands) {
      case 0: {
        const std::string path = script.sText();
        ulXML_SetPath(h, path.c_str(), (op & 0x10) ? &found : nullptr);
        break;
      }
      case 1: {
        const std::string path = script.sText();
        ulXML_SelectNodeByPath(h, path.c_str(), (op & 0x10) ? &found : nullptr);
        break;
      }
      case 2:
        ulXML_SelectNodeByIndex(h, script.ucByte(), &found);
        break;
      case 3:
        vStoresAndReads(h, script.tNumber<int32_t>(), ulXML_SetNodeDataLong, ulXML_GetNodeDataLong);
        break;
      case 4:
        vStoresAndReads(h, script.tNumber<uint32_t>(), ulXML_SetNodeDataULong, ulXML_GetNodeDataULong);
        break;
      case 5:
        vStoresAndReads(h, script.tNumber<float>(), ulXML_SetNodeDataFloat, ulXML_GetNodeDataFloat);
        break;
      case 6:
        vStoresAndReads(h, script.tNumber<double>(), ulXML_SetNodeDataDouble, ulXML_GetNodeDataDouble);
        break;
      case 7: {
        uint32_t range = 0;
        ulXML_SetNodeDataString(h, qvutils::toUtf16(script.sText()).c_str(), &range);
        break;
      }
      case 8: {
        const uint32_t type = 1u << (script.ucByte() % 11);
        ulXML_AddNode(h, script.sText().c_str(), type);
        break;
      }
      case 9:
        ulXML_DeleteNode(h);
        break;
      case 10:
        ulXML_SetNodeAccess(h, script.ucByte());
        break;
      case 11: {
        const std::string name = script.sText();
        ulXML_SetNodeAttribByName(h, name.c_str(), qvutils::toUtf16(script.sText()).c_str());
        break;
      }
      case 12:
        (op & 0x10) ? ulXML_CopyFromHandle(other, h) : ulXML_CopyFromHandle(h, other);
        break;
      case 13: {
        const std::string path = script.sText();
        vReadsAgain(written(h, path.c_str()));
        break;
      }
      case 14:
        ulXML_PassGroup(h, script.sText().c_str(), readNode, nullptr, nullptr, 0x5FF);
        break;
      case 15:
        std::swap(h, other);  // the next commands work on the other handle
        break;
    }
    vPathsLeadBack(h);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);  // ends in a NUL for the call
  const size_t nul = text.find('\0');
  QVXMLHANDLE h = nullptr, copy = nullptr;
  ulXML_CreateHandle(&h);
  ulXML_CreateHandle(&copy);
  ulXML_SetLanguage(h, size % 2 ? "ENU" : "DEU");
  if (ulXML_ParseBuffer(h, text.c_str()) == 0) {
    ulXML_PassGroup(h, "/", readNode, nullptr, nullptr, 0x5FF);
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
    if (nul != std::string::npos) {
      TScript script(data + nul + 1, data + size);
      vRun(script, h, copy);
    }
    ulXML_PassGroup(h, "/", readNode, nullptr, nullptr, 0x5FE);
    vReadsAgain(written(h));
    vReadsAgain(written(copy));
  }
  ulXML_DeleteHandle(&copy);
  ulXML_DeleteHandle(&h);
  vError_Delete();
  return 0;
}
