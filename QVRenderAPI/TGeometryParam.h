// The target geometry of a conversion: which ray tracer moves the ray start
// points, with which parameter values, for which camera radius, and whether the
// rays it rejects are kept.
//
// The ray-tracer list is borrowed; the object keeps its own snapshot of every
// plug-in's parameter values, so several geometries can share one loaded list
// and still carry different values. Operations that hand the list or a plug-in
// out first restore the snapshot into the plug-ins.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

#include "QVMemIniFile.h"

class QVIniFile;
class TRayTracerContainer;
class TRayTracerListParam;

class TGeometryParam {
 public:
  TGeometryParam();
  TGeometryParam(const TGeometryParam& other);
  TGeometryParam& operator=(const TGeometryParam& other);
  virtual ~TGeometryParam();

  void vSetCameraRadius(double radius);
  double dGetCameraRadius() const { return _dCameraRadius; }
  // Attaches a list (null detaches); its plug-ins' current values become this
  // geometry's values.
  void vSetRayTracerList(TRayTracerListParam* list);
  TRayTracerListParam* pGetRayTracerList();
  // The selected plug-in with this geometry's values restored; null without a
  // list or without a valid selection.
  TRayTracerContainer* pGetSelectedRayTracer();
  int iGetSelectedRayTracer() const { return _iSelected; }
  void vSelectRayTracer(int i);
  // No plug-in chosen (a container that records no target geometry); written, this
  // geometry names no plug-in and is refused.
  void vSelectNoRayTracer() { _iSelected = -1; }
  // Takes the plug-ins' current values into the snapshot.
  void vStoreRayTracerParam();
  void vSetSaveIgnoredRays(bool save) { _bSaveIgnoredRays = save; }
  bool bGetSaveIgnoredRays() const { return _bSaveIgnoredRays; }

  // Sections "<prefix>/GeometryParam" ("GeometryParam" without prefix), its
  // "/RayTracer" ("Id") and "/RayTracer/Param" (the selected plug-in's values).
  void vReadIni(QVIniFile* ini, const char* prefix);
  void vWriteIni(QVIniFile* ini, const char* prefix);

  // The job-protocol text: a heading and the selected plug-in's description.
  std::string sGetJobProtocolInfo();
  // Copies the text into buffer, cut to size - 1 characters and terminated.
  void vWriteJobProtocolInfo(char* buffer, size_t size = 1024);
  void vWriteJobProtocolInfo(FILE* file);

 private:
  void _vRestore();

  double _dCameraRadius = 1.0;
  TRayTracerListParam* _pList = nullptr;
  QVMemIniFile _snapshot;
  int _iSelected = 0;
  bool _bSaveIgnoredRays = false;
};
