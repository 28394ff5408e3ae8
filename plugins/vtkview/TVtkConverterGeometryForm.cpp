/*
 * Shows a tracer's geometry with VTK inside a Qt dialog. TVtkDockedView owns a TVtkGeometrySource
 * and a TVtkConverterGeometryForm; the form builds the scene in the renderer of its
 * TVtkRenderView. The scene stays connected to the source's output port, so a changed size appears
 * with the next vRender. That method renders offscreen and copies the pixels into an image, which
 * paintEvent draws later. Mouse events take the opposite way, through the interactor to the
 * camera, and end in vRender too. The source has to outlive the form, and the X display has to
 * outlive the render window.
 */
#include "TVtkConverterGeometryForm.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <dlfcn.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include <vtkActor.h>
#include <vtkActorCollection.h>
#include <vtkAlgorithmOutput.h>
#include <vtkArrowSource.h>
#include <vtkCamera.h>
#include <vtkCaptionActor2D.h>
#include <vtkCommand.h>
#include <vtkCubeSource.h>
#include <vtkCylinderSource.h>
#include <vtkGenericRenderWindowInteractor.h>
#include <vtkInteractorStyleTrackballCamera.h>
#include <vtkMatrix4x4.h>
#include <vtkNew.h>
#include <vtkPolyDataMapper.h>
#include <vtkPropAssembly.h>
#include <vtkProperty.h>
#include <vtkRenderWindow.h>
#include <vtkRenderer.h>
#include <vtkSmartPointer.h>
#include <vtkTextProperty.h>
#include <vtkUnsignedCharArray.h>
#include <vtkVRMLImporter.h>

#include "TTransformations.h"
#include "TVtkCameraPosForm.h"
#include "VclAnswers.h"

// ---- arrows ----

TVtk3DAxis::TVtk3DAxis() = default;

void TVtk3DAxis::vGetParam(double* tipLength, double* tipRadius, double* shaftRadius) const {
  if (tipLength) *tipLength = dTipLength;
  if (tipRadius) *tipRadius = dTipRadius;
  if (shaftRadius) *shaftRadius = dShaftRadius;
}

// A value of 0 or less keeps the current one, so a caller can change a single measure by passing
// -1 for the others.
void TVtk3DAxis::vSetParam(double tipLength, double tipRadius, double shaftRadius) {
  if (tipLength > 0) dTipLength = tipLength;
  if (tipRadius > 0) dTipRadius = tipRadius;
  if (shaftRadius > 0) dShaftRadius = shaftRadius;
}

// Builds one assembly of three arrows and three captions. The assembly holds references to its
// parts, so they survive the vtkNew pointers of each pass.
void TVtk3DAxis::_vGenerate() {
  if (_pAssembly) _pAssembly->Delete();
  _pAssembly = vtkPropAssembly::New();
  static const char* const names[3] = {"X", "Y", "Z"};
  for (int i = 0; i < 3; ++i) {
    vtkNew<vtkArrowSource> arrow;
    arrow->SetTipLength(dTipLength);
    arrow->SetTipRadius(dTipRadius);
    arrow->SetTipResolution(iTipResolution);
    arrow->SetShaftResolution(iShaftResolution);
    arrow->SetShaftRadius(dShaftRadius);
    vtkNew<vtkPolyDataMapper> mapper;
    mapper->SetInputConnection(arrow->GetOutputPort());
    vtkNew<vtkActor> actor;
    actor->SetMapper(mapper);
    actor->GetProperty()->SetColor(aColors[i]);
    // The arrow source points along x with length 1. 90 degrees about z turns it onto y, and -90
    // degrees about y turns it onto z.
    if (i == 1) actor->RotateZ(90);
    if (i == 2) actor->RotateY(-90);
    _pAssembly->AddPart(actor);
    vtkNew<vtkCaptionActor2D> caption;
    caption->SetCaption(names[i]);
    // The caption hangs on the arrow's tip, for example (0, 1, 0) for Y.
    double point[3] = {0, 0, 0};
    point[i] = 1;
    caption->SetAttachmentPoint(point);
    caption->BorderOff();
    caption->LeaderOff();
    caption->SetPadding(0);
    // The position is relative to the attachment point, so zero puts the caption right at the tip.
    // Width and height are fractions of the viewport, which keeps the text the same size on screen
    // when the camera moves closer.
    caption->SetPosition(0, 0);
    caption->SetWidth(0.05);
    caption->SetHeight(0.05);
    caption->GetCaptionTextProperty()->SetColor(aColors[i]);
    caption->GetCaptionTextProperty()->ShadowOff();
    caption->GetCaptionTextProperty()->BoldOff();
    caption->GetCaptionTextProperty()->ItalicOff();
    _pAssembly->AddPart(caption);
  }
}

// Each call generates a new set and adds it to the renderer. As the renderer takes over the
// assembly, this object may be a local that ends right after the call.
void TVtk3DAxis::vSetActorsToRenderer(vtkRenderer* renderer) {
  _vGenerate();
  renderer->AddViewProp(_pAssembly);
  _pAssembly->Delete();  // the renderer holds it now
  _pAssembly = nullptr;
}

// ---- camera presets ----

void TVtkCameraControl::vSetCameraView(double px, double py, double pz, double ux, double uy, double uz) {
  // The position sets only the direction of view here; ResetCamera at the end keeps that
  // direction, moves the focal point to the middle of the bounds and chooses the distance.
  vtkCamera* camera = _pRenderer->GetActiveCamera();
  camera->SetFocalPoint(0, 0, 0);
  camera->SetPosition(px, py, pz);
  camera->ComputeViewPlaneNormal();
  camera->SetViewUp(ux, uy, uz);
  // Makes the given up vector perpendicular to the view: from (0.5, 0.5, 0.5) an up of (0, 0, 1)
  // becomes about (-0.41, -0.41, 0.82).
  camera->OrthogonalizeViewUp();
  // The whole visible scene: the shape, the arrows and, when shown, the goniometer. The
  // arrows' captions stand beside the tips and count in no bounds, so some room is added.
  double b[6];
  _pRenderer->ComputeVisiblePropBounds(b);
  // With nothing visible VTK returns bounds whose minimum is above the maximum. Written as a
  // negation, the test also catches bounds that are not numbers.
  if (!(b[0] <= b[1] && b[2] <= b[3] && b[4] <= b[5])) {
    _pRenderer->ResetCamera();
    return;
  }
  double extent = 0;
  for (int i = 0; i < 3; ++i) extent = std::max(extent, b[2 * i + 1] - b[2 * i]);
  // The room comes from the longest side and goes on every side alike. If the longest side runs
  // from -1 to 1, extent is 2 and room 0.2, so it becomes -1.2 to 1.2; a flat side at 0 becomes
  // -0.2 to 0.2.
  const double room = 0.1 * extent;
  for (int i = 0; i < 3; ++i) b[2 * i] -= room, b[2 * i + 1] += room;
  _pRenderer->ResetCamera(b);
}

// ---- geometry sources ----

struct TVtkGeometrySource::TImpl {
  // Exactly one of the two is set, by pBox or pRod, and pOutput relies on that.
  vtkSmartPointer<vtkCubeSource> box;
  vtkSmartPointer<vtkCylinderSource> rod;
};

TVtkGeometrySource::TVtkGeometrySource(std::unique_ptr<TImpl> impl) : _p(std::move(impl)) {}
TVtkGeometrySource::~TVtkGeometrySource() = default;

std::unique_ptr<TVtkGeometrySource> TVtkGeometrySource::pBox(double x, double y, double z) {
  auto impl = std::make_unique<TImpl>();
  impl->box = vtkSmartPointer<vtkCubeSource>::New();
  // The constructor is private, so std::make_unique cannot call it.
  std::unique_ptr<TVtkGeometrySource> s(new TVtkGeometrySource(std::move(impl)));
  s->vSetBoxLengths(x, y, z);
  return s;
}

// VTK's cylinder is centred on the origin with its axis along y; vBuildScene turns that axis onto
// x. The resolution is the number of flat sides around it.
std::unique_ptr<TVtkGeometrySource> TVtkGeometrySource::pRod(double height, double radius, int resolution) {
  auto impl = std::make_unique<TImpl>();
  impl->rod = vtkSmartPointer<vtkCylinderSource>::New();
  impl->rod->CappingOn();
  impl->rod->SetResolution(resolution);
  impl->rod->SetHeight(height);
  impl->rod->SetRadius(radius);
  return std::unique_ptr<TVtkGeometrySource>(new TVtkGeometrySource(std::move(impl)));
}

// Does nothing for a rod. The setters only mark the source as changed, and the new shape is
// computed at the next render.
void TVtkGeometrySource::vSetBoxLengths(double x, double y, double z) {
  if (!_p->box) return;
  _p->box->SetXLength(x);
  _p->box->SetYLength(y);
  _p->box->SetZLength(z);
}

// The port belongs to the VTK source, so callers must not delete it or use it after this object is
// gone.
vtkAlgorithmOutput* TVtkGeometrySource::pOutput() const {
  return _p->box ? _p->box->GetOutputPort() : _p->rod->GetOutputPort();
}

// ---- render widget ----

namespace {
// VTK's module start-up (when the plug-in is loaded) registers object factories that
// nobody takes back. A host that unloads this plug-in would unload VTK's libraries with
// them, and VTK's next use (or its clean-up at exit) would reach unmapped code; so they
// stay loaded from the first load on.
void vKeepVtkLoaded() {
  // The initialiser of a static local runs once, however often the function is called.
  static const bool done = [] {
    const void* symbols[] = {reinterpret_cast<const void*>(&vtkRenderingOpenGL2_AutoInit_Construct),
                             reinterpret_cast<const void*>(&vtkRenderingFreeType_AutoInit_Construct),
                             reinterpret_cast<const void*>(&vtkInteractionStyle_AutoInit_Construct),
                             reinterpret_cast<const void*>(&vtkRenderWindow::New),
                             reinterpret_cast<const void*>(&vtkObject::SetGlobalWarningDisplay)};
    // Only VTK's libraries: the plug-in itself stays free to go.
    Dl_info own{};
    // The load address of the library that holds this code. A symbol with the same address lies in
    // the plug-in itself and is skipped below.
    dladdr(reinterpret_cast<const void*>(&vKeepVtkLoaded), &own);
    for (const void* symbol : symbols) {
      // dladdr names the library that a symbol comes from. RTLD_NOLOAD loads nothing new and only
      // finds a library already present; RTLD_NODELETE then keeps it mapped even after its last
      // dlclose.
      Dl_info info{};
      if (dladdr(symbol, &info) && info.dli_fname && info.dli_fbase != own.dli_fbase)
        dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
    }
    return true;
  }();
  (void)done;
}
// Initialising this constant makes the call happen while the plug-in is being loaded, before a
// view exists.
const bool kVtkKept = (vKeepVtkLoaded(), true);
}  // namespace

TVtkRenderView::TVtkRenderView(QWidget* parent) : QWidget(parent) {
  setObjectName("vtkRenderWindow1");
  setMinimumSize(120, 100);
  // paintEvent fills the whole rectangle in both of its branches, so Qt need not clear the
  // background first.
  setAttribute(Qt::WA_OpaquePaintEvent);
  (void)kVtkKept;
  _pWindow = vtkRenderWindow::New();
  _pWindow->SetOffScreenRendering(1);
  _pWindow->SetMultiSamples(0);
  _pRenderer = vtkRenderer::New();
  _pRenderer->SetBackground(0.1, 0.1, 0.2);
  _pWindow->AddRenderer(_pRenderer);
  _pInteractor = vtkGenericRenderWindowInteractor::New();
  _pInteractor->SetRenderWindow(_pWindow);
  _pInteractor->EnableRenderOff();  // the widget renders and takes the picture itself
  vtkNew<vtkInteractorStyleTrackballCamera> style;
  _pInteractor->SetInteractorStyle(style);
  _pInteractor->Enable();
  // The display has to be set before the first Render, or VTK would open a connection of its own.
  // If it is null, vRender never reaches Render.
  _pDisplay = _pOpenDisplay();
  if (_pDisplay) _pWindow->SetDisplayId(_pDisplay);
}

// The order matters: the interactor lets go of the window first, Finalize then releases the OpenGL
// context while the display is still open, and the display is closed last.
TVtkRenderView::~TVtkRenderView() {
  _pInteractor->SetRenderWindow(nullptr);
  _pInteractor->Delete();
  _pWindow->RemoveRenderer(_pRenderer);
  _pRenderer->Delete();
  _pWindow->Finalize();
  _pWindow->Delete();
  _vCloseDisplay(_pDisplay);  // VTK never closes a display it was given
}

// Without a display the image stays null, and paintEvent takes that as the sign to draw the
// notice. update() only schedules the painting, so the picture appears when control returns to the
// event loop.
void TVtkRenderView::vRender() {
  if (!_pDisplay) {
    _image = QImage();
    update();
    return;
  }
  // A widget can have width or height 0, for which there would be no pixels to read.
  const int w = std::max(1, width()), h = std::max(1, height());
  _pWindow->SetSize(w, h);
  // Fits the near and far planes before every picture, so callers such as vPan may move the camera
  // without doing it themselves.
  _pRenderer->ResetCameraClippingRange();
  _pWindow->Render();
  vtkNew<vtkUnsignedCharArray> pixels;
  // The corners are inclusive, hence w - 1 and h - 1; the 0 asks for the back buffer.
  _pWindow->GetRGBACharPixelData(0, 0, w - 1, h - 1, 0, pixels);
  QImage image(w, h, QImage::Format_RGBA8888);
  const unsigned char* src = pixels->GetPointer(0);
  for (int y = 0; y < h; ++y)  // VTK's rows start at the bottom
    std::memcpy(image.scanLine(h - 1 - y), src + size_t(y) * w * 4, size_t(w) * 4);
  // Drops the alpha channel, so the picture covers the widget whatever alpha the renderer left.
  _image = image.convertToFormat(QImage::Format_RGB32);
  update();
}

void TVtkRenderView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  if (!_image.isNull()) {
    p.drawImage(rect(), _image);
    return;
  }
  // The renderer's background in 8 bits: 0.1 * 255 rounds to 26 and 0.2 * 255 is 51.
  p.fillRect(rect(), QColor(26, 26, 51));
  p.setPen(Qt::white);
  p.drawText(rect(), Qt::AlignCenter | Qt::TextWordWrap, tr("3-D view not available (no OpenGL display)"));
}

// The picture has the widget's old size, so it is rendered anew instead of being stretched.
void TVtkRenderView::resizeEvent(QResizeEvent*) { vRender(); }

// Qt counts y from the top and VTK from the bottom. The interactor flips it with its own height,
// so SetSize comes first: at height 100, y = 0 becomes 99. Position and modifiers must be set
// before InvokeEvent, because the style reads them from the interactor.
void TVtkRenderView::_vForward(QMouseEvent* e, unsigned long event) {
  const QPointF pos = e->position();
  _pInteractor->SetSize(std::max(1, width()), std::max(1, height()));
  _pInteractor->SetEventInformationFlipY(int(pos.x()), int(pos.y()), (e->modifiers() & Qt::ControlModifier) ? 1 : 0,
                                         (e->modifiers() & Qt::ShiftModifier) ? 1 : 0);
  _pInteractor->InvokeEvent(event, nullptr);
  // The interactor's own rendering is switched off, so a camera change becomes visible only
  // through this call.
  vRender();
}

// The trackball style turns with the left button, shifts with the middle one and zooms with the
// right one. Other buttons are ignored.
void TVtkRenderView::mousePressEvent(QMouseEvent* e) {
  switch (e->button()) {
    case Qt::LeftButton: _vForward(e, vtkCommand::LeftButtonPressEvent); break;
    case Qt::MiddleButton: _vForward(e, vtkCommand::MiddleButtonPressEvent); break;
    case Qt::RightButton: _vForward(e, vtkCommand::RightButtonPressEvent); break;
    default: break;
  }
}

// The style keeps its action running from press to release, so each button forwarded on press
// needs its counterpart here.
void TVtkRenderView::mouseReleaseEvent(QMouseEvent* e) {
  switch (e->button()) {
    case Qt::LeftButton: _vForward(e, vtkCommand::LeftButtonReleaseEvent); break;
    case Qt::MiddleButton: _vForward(e, vtkCommand::MiddleButtonReleaseEvent); break;
    case Qt::RightButton: _vForward(e, vtkCommand::RightButtonReleaseEvent); break;
    default: break;
  }
}

// Mouse tracking is not switched on, so Qt sends moves only while a button is held.
void TVtkRenderView::mouseMoveEvent(QMouseEvent* e) { _vForward(e, vtkCommand::MouseMoveEvent); }

void TVtkRenderView::wheelEvent(QWheelEvent* e) {
  const QPointF pos = e->position();
  _pInteractor->SetEventInformationFlipY(int(pos.x()), int(pos.y()));
  // Only the sign of the delta is used: one wheel event is one zoom step, whatever its size.
  _pInteractor->InvokeEvent(e->angleDelta().y() > 0 ? vtkCommand::MouseWheelForwardEvent
                                                    : vtkCommand::MouseWheelBackwardEvent,
                            nullptr);
  vRender();
}

// ---- the view form ----

TVtkConverterGeometryForm::TVtkConverterGeometryForm(QWidget* owner, vtkAlgorithmOutput* geometry,
                                                     const TVtkViewOptions& options)
    : QWidget(owner), _pGeometry(geometry), _options(options) {
  // Only the widgets are made here; the renderer stays empty until vBuildScene.
  setObjectName("VtkConverterGeometryForm");
  FormCreate();
}

// Gives back this form's own references. The render view is a child widget and goes later, in the
// base class's destructor, with its renderer still holding the actors.
TVtkConverterGeometryForm::~TVtkConverterGeometryForm() {
  _pCameraControl.reset();
  if (_pGeometryActor) _pGeometryActor->Delete();
  if (_pGonioActors) _pGonioActors->Delete();
}

void TVtkConverterGeometryForm::FormCreate() {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  vtkRenderWindow1 = new TVtkRenderView(this);
  layout->addWidget(vtkRenderWindow1, 1);
  Panel1 = new QWidget(this);
  Panel1->setObjectName("Panel1");
  auto* row = new QHBoxLayout(Panel1);
  row->setContentsMargins(2, 2, 2, 2);
  cbShowGonio = new QCheckBox(Panel1);
  cbShowGonio->setObjectName("cbShowGonio");
  cbShowGonio->setChecked(true);
  btCameraPosition = new QPushButton(Panel1);
  btCameraPosition->setObjectName("btCameraPosition");
  row->addWidget(cbShowGonio);
  row->addStretch();
  row->addWidget(btCameraPosition);
  layout->addWidget(Panel1);
  connect(cbShowGonio, &QCheckBox::clicked, this, &TVtkConverterGeometryForm::cbShowGonioClick);
  connect(btCameraPosition, &QPushButton::clicked, this, &TVtkConverterGeometryForm::btCameraPositionClick);
  // The texts are stored under keys, German first and English under "ENU", and must be there
  // before _vTranslate looks them up.
  _captions.vAddAttributeString("__btCameraPosition", "Kameraposition ...", 3);
  _captions.iSetAttributeString("__btCameraPosition", "Cameraposition ...", "ENU");
  _captions.vAddAttributeString("__cbShowGonio", "Goniometer einblenden", 3);
  _captions.iSetAttributeString("__cbShowGonio", "Show goniometer", "ENU");
  _vTranslate();
}

void TVtkConverterGeometryForm::_vTranslate() {
  btCameraPosition->setText(QString::fromStdString(_captions.sGetString("__btCameraPosition")));
  cbShowGonio->setText(QString::fromStdString(_captions.sGetString("__cbShowGonio")));
}

// May be called at any time after construction: it selects the language and writes both captions
// again.
void TVtkConverterGeometryForm::vSetLanguage(const char* language) {
  _captions.vSetLanguage(language);
  _vTranslate();
}

QString TVtkConverterGeometryForm::sGonioFile() {
  return QCoreApplication::applicationDirPath() + "/gonio.wrl";
}

// Must run before any other actor is added, because it takes every actor of the renderer as part
// of the goniometer. Without a readable file _pGonioActors stays null, which the other methods
// treat as no goniometer.
void TVtkConverterGeometryForm::_vLoadGoniometer() {
  const QString file = sGonioFile();
  const QFileInfo info(file);
  if (!info.isFile() || !info.isReadable()) return;
  vtkRenderer* renderer = vtkRenderWindow1->pRenderer();
  vtkNew<vtkVRMLImporter> importer;
  importer->SetFileName(file.toLocal8Bit().constData());
  importer->SetRenderWindow(vtkRenderWindow1->pRenderWindow());  // imports into the view's renderer
  importer->Read();
  // The scene is still empty here: every actor now in it is the goniometer's.
  _pGonioActors = vtkActorCollection::New();
  vtkActorCollection* actors = renderer->GetActors();
  actors->InitTraversal();
  while (vtkActor* a = actors->GetNextActor()) {
    // Every part gets the same scale, position and turns. The rotations must keep this order, as
    // the second turns about the actor's x axis already moved by the first.
    a->SetScale(0.0015, 0.0015, 0.0015);
    a->SetPosition(0, -2.07, -3.2);
    a->RotateZ(90);
    a->RotateX(90);
    // The collection keeps the parts apart from the shape, so the check box can hide them alone.
    _pGonioActors->AddItem(a);
  }
}

// Expects an empty renderer, so it runs once per form. The camera is placed only after the
// goniometer, shape and arrows are in, because its distance comes from their bounds.
void TVtkConverterGeometryForm::vBuildScene() {
  // This switch is global: it silences VTK's warnings in the whole process, not just for this
  // view.
  vtkObject::GlobalWarningDisplayOff();
  _vLoadGoniometer();
  vtkRenderer* renderer = vtkRenderWindow1->pRenderer();
  vtkNew<vtkPolyDataMapper> mapper;
  mapper->SetInputConnection(_pGeometry);
  mapper->SetScalarRange(0, 1);
  _pGeometryActor = vtkActor::New();
  _pGeometryActor->SetMapper(mapper);
  // A box's y length therefore lies along x in the scene, and its x length along y.
  _pGeometryActor->RotateZ(-90);  // the source's y axis along x: the tracers' local frame
  _pGeometryActor->GetProperty()->SetColor(1, 0.5, 0);
  vtkNew<vtkMatrix4x4> identity;
  // VTK applies the user matrix after the actor's own rotation. vSetGeometryTransform writes into
  // this matrix and needs it to exist.
  _pGeometryActor->SetUserMatrix(identity);
  renderer->AddActor(_pGeometryActor);
  TVtk3DAxis axis;
  axis.iTipResolution = _options.iTipResolution;
  axis.iShaftResolution = _options.iShaftResolution;
  if (_options.bQuarterShaft) {
    double shaft = 0;
    axis.vGetParam(nullptr, nullptr, &shaft);
    // -1 keeps the tip's measures; the default shaft radius of 0.015 becomes 0.00375.
    axis.vSetParam(-1, -1, shaft / 4);
  }
  axis.vSetActorsToRenderer(renderer);
  _pCameraControl = std::make_unique<TVtkCameraControl>(renderer);
  // The start view fits the scene with the geometry where the tracer places it.
  vSetGeometryTransform(0, 0, 0, 0, 0, 0);
  _pCameraControl->vSetCameraView(0.5, 0.5, 0.5, 0, 0, 1);
  // Brings the goniometer's visibility in line with the check box and renders the finished scene.
  cbShowGonioClick();
}

void TVtkConverterGeometryForm::vSetGeometryTransform(double tx, double ty, double tz, double rx, double ry,
                                                      double rz) {
  _translation[0] = tx, _translation[1] = ty, _translation[2] = tz;
  _rotation[0] = rx, _rotation[1] = ry, _rotation[2] = rz;
  // Before vBuildScene there is no actor to move, so nothing is rendered.
  if (!_pGeometryActor) return;
  TTransformations t;
  t.vSetRotation(rx, ry, rz);
  t.vSetTranslation(tx, ty, tz);
  double m[16];
  t.vGetMatrix(m);
  vtkMatrix4x4* user = _pGeometryActor->GetUserMatrix();
  // The 16 values are read row by row: row 1, column 3 is m[7]. Only elements that differ are
  // written.
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c)
      if (user->GetElement(r, c) != m[r * 4 + c]) user->SetElement(r, c, m[r * 4 + c]);
  vRedraw();
}

void TVtkConverterGeometryForm::vRedraw() { vtkRenderWindow1->vRender(); }

void TVtkConverterGeometryForm::cbShowGonioClick() {
  if (_pGonioActors) {
    // The collection has a single built-in cursor, so each pass must set it back to the start.
    _pGonioActors->InitTraversal();
    while (vtkActor* a = _pGonioActors->GetNextActor()) a->SetVisibility(cbShowGonio->isChecked() ? 1 : 0);
  }
  vRedraw();
}

void TVtkConverterGeometryForm::btCameraPositionClick() {
  TVtkCameraPosForm tool(this);
  const QPoint viewTopLeft = mapToGlobal(QPoint(0, 0));
  const QSize toolSize = tool.sizeHint();
  // Puts the tool 5 pixels right of the view, or left of it if it would leave the screen. On a
  // screen 1920 wide, a view at x = 1200 with width 600 gives 1805; a tool 200 wide would end at
  // 2005, so it moves to 995.
  int left = viewTopLeft.x() + width() + 5;
  const QRect screen = this->screen() ? this->screen()->geometry() : QRect(0, 0, 1024, 768);
  if (left + toolSize.width() > screen.right()) left = viewTopLeft.x() - toolSize.width() - 5;
  tool.move(left, viewTopLeft.y());
  // Connects the tool to the camera before it is shown; the tool lives on the stack and ends with
  // this method.
  tool.vSetView(vtkRenderWindow1);
  vcl::iShowModal(tool);
}

// ---- what tests read ----

QImage TVtkConverterGeometryForm::grabImage() {
  vRedraw();
  return vtkRenderWindow1->rImage();
}

bool TVtkConverterGeometryForm::canRender() const { return TVtkRenderView::bCanRender(); }

int TVtkConverterGeometryForm::gonioActors() const { return _pGonioActors ? _pGonioActors->GetNumberOfItems() : 0; }

int TVtkConverterGeometryForm::visibleGonioActors() const {
  int n = 0;
  if (!_pGonioActors) return 0;
  _pGonioActors->InitTraversal();
  while (vtkActor* a = _pGonioActors->GetNextActor()) n += a->GetVisibility() ? 1 : 0;
  return n;
}

// Returns ten numbers: 0 to 2 position, 3 to 5 focal point, 6 to 8 view-up and 9 the view angle in
// degrees.
QVariantList TVtkConverterGeometryForm::cameraState() const {
  QVariantList out;
  vtkCamera* camera = vtkRenderWindow1->pRenderer()->GetActiveCamera();
  for (const double* v : {camera->GetPosition(), camera->GetFocalPoint(), camera->GetViewUp()})
    for (int i = 0; i < 3; ++i) out << v[i];
  out << camera->GetViewAngle();
  return out;
}

// The list is empty until vBuildScene has made the actor. It holds the user matrix only, without
// the fixed turn by -90 degrees.
QVariantList TVtkConverterGeometryForm::geometryMatrix() const {
  QVariantList out;
  if (!_pGeometryActor) return out;
  vtkMatrix4x4* m = _pGeometryActor->GetUserMatrix();
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) out << m->GetElement(r, c);
  return out;
}

// ---- docked into a dialog ----

TVtkDockedView::TVtkDockedView(QWidget* group, std::unique_ptr<TVtkGeometrySource> source, const char* language,
                               const TVtkViewOptions& options)
    : _pSource(std::move(source)), _pView(new TVtkConverterGeometryForm(group, _pSource->pOutput(), options)) {
  // Uses the group's layout if it has one, since a widget can have only one.
  auto* layout = group->layout() ? group->layout() : new QVBoxLayout(group);
  layout->addWidget(_pView);
  try {
    _pView->vBuildScene();
  } catch (...) {
    // the view shows what was built up to here
  }
  _pView->vSetLanguage(language);
  // A child added to a dialog that is already visible stays hidden until it is shown.
  _pView->show();
}

// Deleting the view here, in the body, puts it before the source, which goes as a member
// afterwards. The group is the view's Qt parent and would delete it too, so this object must go
// before the group does.
TVtkDockedView::~TVtkDockedView() { delete _pView; }

// ---- display check (last: Xlib's macros clash with Qt's names) ----

#include <X11/Xlib.h>

// Opens a connection just for the test and closes it again; a view's own connection is not
// touched.
bool TVtkRenderView::bCanRender() {
  void* display = _pOpenDisplay();
  _vCloseDisplay(display);
  return display != nullptr;
}

void* TVtkRenderView::_pOpenDisplay() {
  // VTK's X render window aborts the process when it cannot reach a display, so ask first.
  const char* name = std::getenv("DISPLAY");
  // An empty DISPLAY counts as unset.
  if (!name || !*name) return nullptr;
  Display* display = XOpenDisplay(nullptr);
  if (!display) return nullptr;
  int event = 0, error = 0;
  // A server can be reachable and still lack GLX, which VTK needs for its OpenGL context. The
  // numbers returned are not used, so event may serve twice.
  if (XQueryExtension(display, "GLX", &event, &event, &error)) return display;
  XCloseDisplay(display);
  return nullptr;
}

// Accepts null, so callers can pass on the result of _pOpenDisplay unchecked.
void TVtkRenderView::_vCloseDisplay(void* display) {
  if (display) XCloseDisplay(static_cast<Display*>(display));
}
