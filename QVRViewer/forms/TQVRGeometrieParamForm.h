// Page "Zielgeometrie": the target geometry kept in the header of an open container
// (ray tracer, its parameters, the camera radius of the current lens), edited through
// the geometry editor over the header's ini handle.
#pragma once

#include <QWidget>
#include <memory>
#include <string>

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
  // Stores the borrowed handle (0: none). The page shows no geometry until the container's
  // own is read: with a handle, the editor is filled from its header; a container that
  // records none shows none (no ray tracer chosen), whatever the container before had.
  // A geometry read only in part (a ray tracer no plug-in has, no camera radius of the
  // lens) shows what could be read, the rest as if not recorded, and then raises 0x5100000
  // naming the file and what is wrong; the page still takes the container.
  int vSetFile(QVRHANDLE handle);
  // Writes the editor's settings (and, with the configuration's tracers, the
  // configuration's "RayTracer" section) into the container's header, when the user changed
  // the geometry of this container: an untouched header keeps its own sections byte for
  // byte, and a container that records none gets none. A change that cannot be written
  // (no ray tracer chosen, no header) raises 0x5000000 naming the file and why.
  void vWriteGeometry();
  // The user changed the geometry of the lent container since it was read (it reaches the
  // container when the container is saved).
  bool bIsChanged() const;
  // The lent container's geometry was read, perhaps only in part.
  bool bIsRead() const { return _bRead; }

  TGeometryParamForm* pGetEditor() const { return _pEditor; }
  QTabWidget* PageControl1 = nullptr;

 private:
  void vReadGeometry();
  void vShowNoGeometry();
  // The camera radius of the current lens; a missing or not positive one raises what is
  // wrong (0x5100000).
  double dGetCameraRadius(void* headerIni) const;
  std::string sFileName() const;  // the lent container's file
  void vCopyRayTracerSection(void* headerIni);
  void vSelectFromList();

  QVRAYFILE_FUNC _table{};
  QVRHANDLE _hFile = 0;
  bool _bExpert = false;
  bool _bRayTracersFromContainer = false;
  TGeometryParamForm* _pEditor = nullptr;
  TRayTracerListParam _rayTracers;
  TGeometryParam _param;
  // The tracers with the values they have before any container's geometry is read (the
  // configuration's, or those the container records): where every container starts from.
  TGeometryParam _loaded;
  bool _bRead = false;  // the lent container's geometry was read (else nothing is written)
};
