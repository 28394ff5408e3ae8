// The ray tracers a configuration names, with the current choice and the camera
// radius every tracer receives. Owns its containers; not copied (holders share
// one by pointer).
//
// Configuration layout below the base section B ("<section>/<subsection>", or
// "RayTracer" without names): B: "Number", "Current"; B/RayTracer<i>: "Library";
// B/RayTracer<i>/Param: the plug-in's read/write attributes.
#pragma once

#include <string>
#include <vector>

#include "TRayTracerContainer.h"

class QVIniFile;

class TRayTracerListParam {
 public:
  TRayTracerListParam();
  ~TRayTracerListParam();
  TRayTracerListParam(const TRayTracerListParam&) = delete;
  TRayTracerListParam& operator=(const TRayTracerListParam&) = delete;

  void _vFree();
  // Containers loaded from now on hold their libraries for a conversion's whole run
  // (TRayTracerContainer::vHoldLibraryForRun).
  void vHoldForRun(qvplugin::TLibraryUse::TMode mode) {
    _bHoldForRun = true;
    _holdMode = mode;
  }
  // Loads the configured plug-ins (only the current one, at position 0, with
  // onlyCurrent) and returns the configured number.
  int iLoad(QVIniFile* ini, const char* section, const char* subsection, bool onlyCurrent);
  // Plug-in i; an index outside the list means the current plug-in in the single
  // section "B/RayTracer" of a container header.
  void vReadParam(QVIniFile* ini, int i, const char* section, const char* subsection);
  void vWriteParam(QVIniFile* ini, int i, const char* section, const char* subsection);
  void vReadIni(QVIniFile* ini, const char* section, const char* subsection);
  void vWriteIni(QVIniFile* ini, const char* section, const char* subsection);
  // Display name and named attributes of plug-in i (the current one when i is
  // outside the list); empty for an empty list. forScreen shows the values that are decimal
  // numbers with the screen's sign (the job protocol, a file, keeps them as stored).
  void vsPrintfInfo(std::string& text, int i, bool forScreen = false);

  std::vector<TRayTracerContainer*>& rGetList() { return _plugins; }
  void vSetIndex(int i);
  int iGetSelectedIndex() const { return _iCurrent; }
  void vSetCameraRadius(double radius);
  double dGetCameraRadius() const { return _dCameraRadius; }

 private:
  TRayTracerContainer* _pCurrent() const;  // list not empty

  std::vector<TRayTracerContainer*> _plugins;
  int _iCurrent = 0;
  double _dCameraRadius = 1.0;
  bool _bHoldForRun = false;
  qvplugin::TLibraryUse::TMode _holdMode = qvplugin::TLibraryUse::TMode::Wait;
};
