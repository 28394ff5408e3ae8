// Page "Zielgeometrie": the target geometry kept in the header of an open container
// (ray tracer, its parameters, the camera radius of the current lens), edited through
// the geometry editor over the header's ini handle.
#pragma once

#include <QWidget>
#include <memory>

#include "QVRayFile.h"
#include "TGeometryParam.h"
#include "TRayTracerListParam.h"

class QTabWidget;
class TGeometryParamForm;

class TQVRGeometrieParamForm : public QWidget {
  Q_OBJECT

 public:
  // rayTracersFromContainer: the tracer list comes from the container's header, else
  // from the product configuration.
  TQVRGeometrieParamForm(QWidget* owner, bool rayTracersFromContainer, bool expertMode);
  ~TQVRGeometrieParamForm() override;

  void vInit();
  // Stores the borrowed handle (0: none); with a handle the editor is filled from it.
  int vSetFile(QVRHANDLE handle);
  // Writes the editor's settings (and, with the configuration's tracers, the
  // configuration's "RayTracer" section) into the container's header.
  void vWriteGeometry();
  // The user changed the geometry of the lent container since it was read (it reaches the
  // container when the container is saved).
  bool bIsChanged() const;

  TGeometryParamForm* pGetEditor() const { return _pEditor; }
  QTabWidget* PageControl1 = nullptr;

 private:
  void vReadGeometry();
  double dGetCameraRadius(void* headerIni) const;
  void vCopyRayTracerSection(void* headerIni);
  void vSelectFromList();

  QVRAYFILE_FUNC _table{};
  QVRHANDLE _hFile = 0;
  bool _bExpert = false;
  bool _bRayTracersFromContainer = false;
  TGeometryParamForm* _pEditor = nullptr;
  TRayTracerListParam _rayTracers;
  TGeometryParam _param;
};
