// The 3-D view of a tracer's geometry: the shape in orange, the goniometer model, the
// coordinate arrows and a camera the user turns, zooms and shifts. VTK renders offscreen
// into an image that the widget paints; mouse and wheel go to a trackball camera.
#pragma once

#include <QImage>
#include <QVariantList>
#include <QWidget>
#include <memory>

#include "TAttributeData.h"

class QCheckBox;
class QPushButton;
class vtkActor;
class vtkActorCollection;
class vtkAlgorithmOutput;
class vtkCamera;
class vtkGenericRenderWindowInteractor;
class vtkProp3D;
class vtkPropAssembly;
class vtkRenderWindow;
class vtkRenderer;

// What distinguishes the closest-axis library's build of the view from the cuboid's.
struct TVtkViewOptions {
  int iTipResolution = 24;
  int iShaftResolution = 12;
  bool bQuarterShaft = true;
};

// The coloured arrows along x, y and z with their captions.
class TVtk3DAxis {
 public:
  TVtk3DAxis();
  // Copies tip length, tip radius and shaft radius to the pointers that are not null.
  void vGetParam(double* tipLength, double* tipRadius, double* shaftRadius) const;
  // Takes each value only when it is greater than 0.
  void vSetParam(double tipLength, double tipRadius, double shaftRadius);
  // Generates the arrows and hands them to the renderer.
  void vSetActorsToRenderer(vtkRenderer* renderer);

  double dTipLength = 0.2;
  double dTipRadius = 0.05;
  double dShaftRadius = 0.015;
  int iTipResolution = 24;
  int iShaftResolution = 12;
  double aColors[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};

 private:
  void _vGenerate();
  vtkPropAssembly* _pAssembly = nullptr;
};

// Preset camera placement on a renderer.
class TVtkCameraControl {
 public:
  explicit TVtkCameraControl(vtkRenderer* renderer) : _pRenderer(renderer) {}
  // Looks from the direction p with view-up u at the origin, the whole visible scene fitted.
  void vSetCameraView(double px, double py, double pz, double ux, double uy, double uz);

 private:
  vtkRenderer* _pRenderer;
};

// The shape shown by the view, owned by the dialog: a box or a rod (a VTK source behind).
class TVtkGeometrySource {
 public:
  static std::unique_ptr<TVtkGeometrySource> pBox(double x, double y, double z);
  static std::unique_ptr<TVtkGeometrySource> pRod(double height, double radius, int resolution);
  ~TVtkGeometrySource();
  void vSetBoxLengths(double x, double y, double z);
  vtkAlgorithmOutput* pOutput() const;

 private:
  struct TImpl;
  explicit TVtkGeometrySource(std::unique_ptr<TImpl> impl);
  std::unique_ptr<TImpl> _p;
};

// The widget that shows VTK's offscreen picture and passes the mouse to the camera style.
class TVtkRenderView : public QWidget {
  Q_OBJECT

 public:
  explicit TVtkRenderView(QWidget* parent);
  ~TVtkRenderView() override;
  vtkRenderer* pRenderer() const { return _pRenderer; }
  vtkRenderWindow* pRenderWindow() const { return _pWindow; }
  // True when an X display for VTK's OpenGL context can be reached.
  static bool bCanRender();
  // Renders the scene at the widget's size and keeps the picture.
  void vRender();
  const QImage& rImage() const { return _image; }

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;
  void mouseMoveEvent(QMouseEvent*) override;
  void wheelEvent(QWheelEvent*) override;

 private:
  void _vForward(QMouseEvent* e, unsigned long event);
  // An X connection with GLX (a Display*), or null; closed by _vCloseDisplay.
  static void* _pOpenDisplay();
  static void _vCloseDisplay(void* display);
  vtkRenderWindow* _pWindow = nullptr;
  vtkRenderer* _pRenderer = nullptr;
  vtkGenericRenderWindowInteractor* _pInteractor = nullptr;
  QImage _image;
  // The connection VTK renders through, checked once and held for the view's life (null:
  // the view shows a notice): VTK aborts the process when a connection of its own fails.
  void* _pDisplay = nullptr;
};

class TVtkConverterGeometryForm : public QWidget {
  Q_OBJECT

 public:
  TVtkConverterGeometryForm(QWidget* owner, vtkAlgorithmOutput* geometry, const TVtkViewOptions& options = {});
  ~TVtkConverterGeometryForm() override;
  // Builds the scene; a goniometer file that is missing or unreadable leaves it out.
  void vBuildScene();
  void vSetLanguage(const char* language);
  void vSetGeometryTransform(double tx, double ty, double tz, double rx, double ry, double rz);
  // Renders again (the shape's source may have changed).
  void vRedraw();
  // The goniometer model: "gonio.wrl" in the folder of the running program.
  static QString sGonioFile();

  // For the host program's tests, reachable by name through Qt's meta-object system.
  Q_INVOKABLE QImage grabImage();
  Q_INVOKABLE bool canRender() const;
  Q_INVOKABLE int gonioActors() const;
  Q_INVOKABLE int visibleGonioActors() const;
  Q_INVOKABLE QVariantList cameraState() const;  // position, focal point, view-up, view angle
  Q_INVOKABLE QVariantList geometryMatrix() const;  // 16 values, row by row

  QWidget* Panel1 = nullptr;
  QCheckBox* cbShowGonio = nullptr;
  QPushButton* btCameraPosition = nullptr;
  TVtkRenderView* vtkRenderWindow1 = nullptr;

 public slots:
  void FormCreate();
  void cbShowGonioClick();
  void btCameraPositionClick();

 private:
  void _vTranslate();
  void _vLoadGoniometer();
  vtkAlgorithmOutput* _pGeometry;
  TVtkViewOptions _options;
  vtkActor* _pGeometryActor = nullptr;
  vtkActorCollection* _pGonioActors = nullptr;
  std::unique_ptr<TVtkCameraControl> _pCameraControl;
  double _translation[3] = {0, 0, 0};
  double _rotation[3] = {0, 0, 0};
  TAttributeData _captions;
};

// What a tracer's dialog keeps of its view: the shape's source and the view docked into
// one of the dialog's groups, deleted in that order's reverse.
class TVtkDockedView {
 public:
  TVtkDockedView(QWidget* group, std::unique_ptr<TVtkGeometrySource> source, const char* language,
                 const TVtkViewOptions& options = {});
  ~TVtkDockedView();
  TVtkGeometrySource& rSource() { return *_pSource; }
  TVtkConverterGeometryForm& rView() { return *_pView; }
  // Translation (view units) and the three angles, in that order.
  void vSetGeometryTransform(const double t[6]) { _pView->vSetGeometryTransform(t[0], t[1], t[2], t[3], t[4], t[5]); }

 private:
  std::unique_ptr<TVtkGeometrySource> _pSource;
  TVtkConverterGeometryForm* _pView;
};
