// The exported attribute functions of a plug-in library: thin forwards onto the library's
// one attribute store, the same in ray tracers and LID filters. AttributeExports.cpp is
// compiled into every plug-in library (not taken from a static library, whose symbols the
// libraries keep hidden).
#pragma once

#include "QVPluginAPI.h"
#include "TAttributeData.h"

// The library's attribute store; each plug-in library defines it.
TAttributeData& rPluginAttributeData();

QVPLUGIN_EXPORT int32_t QVPLUGIN_CALL iGetAttributeString(const char* key, char* buffer, int32_t length);
QVPLUGIN_EXPORT int32_t QVPLUGIN_CALL iGetAttributePtr(const char* key, intptr_t* value);
QVPLUGIN_EXPORT int32_t QVPLUGIN_CALL iGetAttributeLong(const char* key, int32_t* value);
QVPLUGIN_EXPORT int32_t QVPLUGIN_CALL iGetAttributeFloat(const char* key, float* value);
QVPLUGIN_EXPORT int32_t QVPLUGIN_CALL iSetAttributeString(const char* key, const char* value);
QVPLUGIN_EXPORT int32_t QVPLUGIN_CALL iSetAttributePtr(const char* key, intptr_t value);
QVPLUGIN_EXPORT int32_t QVPLUGIN_CALL iSetAttributeLong(const char* key, int32_t value);
QVPLUGIN_EXPORT int32_t QVPLUGIN_CALL iSetAttributeFloat(const char* key, float value);
QVPLUGIN_EXPORT int32_t QVPLUGIN_CALL iGetAttributeInfo(const char* key, int32_t* type, int32_t* readOnly,
                                                        int32_t* length);
QVPLUGIN_EXPORT int32_t QVPLUGIN_CALL iStartGetRWAttributeKeys();
QVPLUGIN_EXPORT int32_t QVPLUGIN_CALL iGetNextRWAttributeKey(char* key);
QVPLUGIN_EXPORT int32_t QVPLUGIN_CALL iSetLanguage(const char* language);

// Puts those functions into the attribute slots of either table kind.
template <class TTable>
void vFillAttributeSlots(TTable& table) {
  table.iGetAttributeString = iGetAttributeString;
  table.iGetAttributePtr = iGetAttributePtr;
  table.iGetAttributeLong = iGetAttributeLong;
  table.iGetAttributeFloat = iGetAttributeFloat;
  table.iSetAttributeString = iSetAttributeString;
  table.iSetAttributePtr = iSetAttributePtr;
  table.iSetAttributeLong = iSetAttributeLong;
  table.iSetAttributeFloat = iSetAttributeFloat;
  table.iGetAttributeInfo = iGetAttributeInfo;
  table.iStartGetRWAttributeKeys = iStartGetRWAttributeKeys;
  table.iGetNextRWAttributeKey = iGetNextRWAttributeKey;
  table.iSetLanguage = iSetLanguage;
}

// Fills a ray tracer's table of this platform's size: the tracer's own operations, the
// attribute functions and the display names. The caller has checked the size it was given.
template <class TTable>
void vFillRayTracerTable(TTable& table, decltype(TTable::ResetDefault) resetDefault, decltype(TTable::iStart) start,
                         decltype(TTable::iStop) stop, decltype(TTable::iCalculate) calculate,
                         decltype(TTable::iShowParameterForm) showParameterForm,
                         decltype(TTable::iGetAttributeName) getAttributeName) {
  table.ulSize = sizeof(TTable);
  table.ResetDefault = resetDefault;
  table.iStart = start;
  table.iStop = stop;
  table.iCalculate = calculate;
  table.iShowParameterForm = showParameterForm;
  vFillAttributeSlots(table);
  table.iGetAttributeName = getAttributeName;
}
