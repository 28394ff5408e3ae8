// The page kept for generating rays in the ray generator window: it holds the window's
// container like the other pages and says that the viewer makes no rays.
#pragma once

#include <QWidget>

class QLabel;

#include "QVRayFile.h"

class TGenerateRaysForm : public QWidget {
  Q_OBJECT

 public:
  explicit TGenerateRaysForm(QWidget* owner);

  // Binds the page's entry table; 0x600000 "Falsche DLL - Version" when the library refuses.
  void vInit();
  // Lends the page a container (0: none).
  void vSetFile(QVRHANDLE handle);
  void vUpdate() {}
  QVRHANDLE hGetFile() const { return _hRayFile; }

  QWidget* Panel1 = nullptr;
  QWidget* Panel2 = nullptr;
  QLabel* lbNoRays = nullptr;

 private:
  QVRAYFILE_FUNC _table{};
  QVRHANDLE _hRayFile = 0;
};
