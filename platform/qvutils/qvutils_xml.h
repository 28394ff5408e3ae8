// Trees of named, typed nodes behind opaque XML handles.
//
// A node is an element named by its tag. Its attributes: "type" (the codes below), "access"
// (0 hidden, 1 read-only, else editable; 2 when missing), a display name per language
// ("DEU", "ENU"), "range" ("min;max"), "digits", "v-size", "visible". Its text is the value
// (numbers in C-locale form). Members of a group sit under an untyped child "items", so a
// path reads "/a/items/b". Paths: "/" the root, "~" the selected node ("~/items" a group's
// elements). A step "b[k]" is the k-th of the same-named siblings "b" (k from 1, "b" alone
// the first): the paths the handle gives name every node so, each leading back to its node.
//
// Every call returns 0 on success, otherwise an error code whose text ulError_GetMessageA
// gives. Narrow texts are UTF-8, wide texts UTF-16. A handle is the address of its tree, so
// any module that links this library may use a handle made by another one.
#pragma once

#include <cstdint>

using QVXMLHANDLE = void*;

enum : uint32_t {
  kXmlGroup = 1,
  kXmlText = 2,
  kXmlMultiLineText = 4,
  kXmlFlag = 8,
  kXmlLong = 16,
  kXmlULong = 32,
  kXmlFloat = 64,
  kXmlDouble = 128,
  kXmlNoValue = 256,
  kXmlDateTime = 1024,
};

// Error codes of the XML calls.
constexpr uint32_t kXmlErrHandle = 0x5110000;     // not an XML handle
constexpr uint32_t kXmlErrPath = 0x5110001;       // no node at the path / nothing selected
constexpr uint32_t kXmlErrBuffer = 0x5110002;     // output buffer too small
constexpr uint32_t kXmlErrValue = 0x5110003;      // value rejected
constexpr uint32_t kXmlErrParse = 0x5110004;      // text is not XML

uint32_t ulXML_CreateHandle(QVXMLHANDLE* h);
uint32_t ulXML_DeleteHandle(QVXMLHANDLE* h);

// found (may be null) is nonzero when the node exists; a missing node with found given is
// no error (the selection stays), without found it is one.
uint32_t ulXML_SetPath(QVXMLHANDLE h, const char* path, uint32_t* found);
uint32_t ulXML_GetNumberOfNodes(QVXMLHANDLE h, uint32_t* count);
uint32_t ulXML_SelectNodeByIndex(QVXMLHANDLE h, uint32_t index, uint32_t* found);
uint32_t ulXML_SelectNodeByPath(QVXMLHANDLE h, const char* path, uint32_t* found);
uint32_t ulXML_GetCurrentPath(QVXMLHANDLE h, char* buffer, uint32_t size, void* reserved);
uint32_t ulXML_GetCurrentNodePath(QVXMLHANDLE h, char* buffer, uint32_t size, void* reserved);

uint32_t ulXML_GetName(QVXMLHANDLE h, char16_t* buffer, uint32_t size, void* reserved);
uint32_t ulXML_GetNodeName(QVXMLHANDLE h, char* buffer, uint32_t size, void* reserved);
uint32_t ulXML_SetLanguage(QVXMLHANDLE h, const char* language);
const char* cpXML_GetLanguage(QVXMLHANDLE h);  // "DEU" or "ENU"; "" for a bad handle

uint32_t ulXML_GetNodeDataType(QVXMLHANDLE h, uint32_t* type);
uint32_t ulXML_GetNodeAccess(QVXMLHANDLE h, uint32_t* access, void* reserved);
uint32_t ulXML_SetNodeAccess(QVXMLHANDLE h, uint32_t access);
uint32_t ulXML_GetNodeAttribByName(QVXMLHANDLE h, const char* name, char16_t* buffer, uint32_t size,
                                   void* reserved, uint32_t* found);
uint32_t ulXML_SetNodeAttribByName(QVXMLHANDLE h, const char* name, const char16_t* value);

// Without buffer only needed (wide characters with the terminator) is given.
uint32_t ulXML_GetNodeDataString(QVXMLHANDLE h, char16_t* buffer, uint32_t size, uint32_t* needed);
uint32_t ulXML_GetNodeDataLong(QVXMLHANDLE h, int32_t* value);
uint32_t ulXML_GetNodeDataULong(QVXMLHANDLE h, uint32_t* value);
uint32_t ulXML_GetNodeDataFloat(QVXMLHANDLE h, float* value);
uint32_t ulXML_GetNodeDataDouble(QVXMLHANDLE h, double* value);
// Parses the text by the node's type; nonzero when rejected, range then 1 below the
// minimum, 2 above the maximum, 0 not a value of the type.
uint32_t ulXML_SetNodeDataString(QVXMLHANDLE h, const char16_t* text, uint32_t* range);
// Bounds: the "range" attribute, else the limits of the type.
uint32_t ulXML_GetNodeRange(QVXMLHANDLE h, double* min, double* max, void* reserved);
uint32_t ulXML_SetNodeDataLong(QVXMLHANDLE h, int32_t value, void* reserved);
uint32_t ulXML_SetNodeDataULong(QVXMLHANDLE h, uint32_t value, void* reserved);
uint32_t ulXML_SetNodeDataFloat(QVXMLHANDLE h, float value, void* reserved);
uint32_t ulXML_SetNodeDataDouble(QVXMLHANDLE h, double value, void* reserved);

// Serialises the subtree at path (UTF-8 XML); without buffer only needed (bytes with the
// terminator) is given.
uint32_t ulXML_WriteToBuffer(QVXMLHANDLE h, const char* path, char* buffer, uint32_t size,
                             uint32_t* needed);
// Replaces the tree by the parsed text; root selected.
uint32_t ulXML_ParseBuffer(QVXMLHANDLE h, const char* buffer);
// Selected node of target := selected node of source (a copy).
uint32_t ulXML_CopyFromHandle(QVXMLHANDLE target, QVXMLHANDLE source);

// Adds a child to the selected node (into its "items" when it is a group) and selects it.
uint32_t ulXML_AddNode(QVXMLHANDLE h, const char* tag, uint32_t type);
// Removes the selected node and its subtree; its parent node becomes selected.
uint32_t ulXML_DeleteNode(QVXMLHANDLE h);

// The walk over every node below path in document order ("items" nodes are structure and
// not reported). For a node whose type has a bit of mask the node is selected and the
// callback gets event 2; a group gets event 1 before and 3 after its members. The callback's
// node is the handle with that node selected; extra 1 is the depth below path (from 1),
// extra 2 the node's index among its siblings. A nonzero result ends the walk with that
// code. Selection and current node are restored afterwards (also when the callback throws).
typedef uint32_t (*QVXML_PASS_FN)(uint32_t event, void* user1, void* user2, QVXMLHANDLE node,
                                  uint32_t type, int32_t extra1, int32_t extra2);
uint32_t ulXML_PassGroup(QVXMLHANDLE h, const char* path, QVXML_PASS_FN callback, void* user1,
                         void* user2, uint32_t mask);
