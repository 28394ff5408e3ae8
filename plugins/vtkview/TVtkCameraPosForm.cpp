/*
 * Drives the camera of a 3-D view from a small modal dialog with step buttons, three modes and a
 * list of preset views. vSetView has to come first: it takes the renderer and its active camera
 * from the view, and until then a step changes nothing. A button click ends in _vStep, which picks
 * turning, zooming or shifting by the current mode, changes the camera and has the view render
 * again. Presets go through TVtkCameraControl on the same renderer, so steps and presets work on
 * one shared camera.
 */
#include "TVtkCameraPosForm.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

#include <vtkCamera.h>
#include <vtkRenderWindow.h>
#include <vtkRenderer.h>

#include "TLanguage.h"
#include "TVtkConverterGeometryForm.h"

namespace {
// One row of the view list: German text, English text, the direction the camera looks from (p) and
// its view-up (u). The length of p does not matter because vSetCameraView fits the distance
// afterwards. u must not be parallel to p, so the two vertical views take y as up and the others
// z.
struct TPreset {
  const char* de;
  const char* name;
  double p[3], u[3];
};
// The row order is the list order, shifted by one for the prompt: entry 1 of ViewComboBox is row
// 0, "Top".
constexpr TPreset kPresets[] = {
    {"Oben", "Top", {0, 0, 1}, {0, 1, 0}},
    {"Unten", "Bottom", {0, 0, -1}, {0, 1, 0}},
    {"Vorne", "Front", {0, -1, 0}, {0, 0, 1}},
    {"Hinten", "Back", {0, 1, 0}, {0, 0, 1}},
    {"Links", "Left", {-1, 0, 0}, {0, 0, 1}},
    {"Rechts", "Right", {1, 0, 0}, {0, 0, 1}},
    {"Isometrisch SW", "SW Isometric", {-0.5, -0.5, 0.5}, {0, 0, 1}},
    {"Isometrisch SO", "SE Isometric", {0.5, -0.5, 0.5}, {0, 0, 1}},
    {"Isometrisch NO", "NE Isometric", {0.5, 0.5, 0.5}, {0, 0, 1}},
    {"Isometrisch NW", "NW Isometric", {-0.5, 0.5, 0.5}, {0, 0, 1}},
};
}  // namespace

TVtkCameraPosForm::TVtkCameraPosForm(QWidget* owner) : QDialog(owner) {
  setObjectName("TVtkCameraPosForm");
  setWindowFlags(Qt::Tool | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  setModal(true);
  auto* layout = new QVBoxLayout(this);
  gbPosition = new QGroupBox(this);
  gbPosition->setObjectName("gbPosition");
  auto* grid = new QGridLayout(gbPosition);
  // Takes the member pointer by reference, so the new button is stored in the form as well as
  // placed in the grid.
  auto button = [&](QToolButton*& b, const char* name, const QString& glyph, int row, int col,
                    void (TVtkCameraPosForm::*slot)()) {
    b = new QToolButton(gbPosition);
    b->setObjectName(name);
    b->setText(glyph);
    grid->addWidget(b, row, col);
    connect(b, &QToolButton::clicked, this, slot);
  };
  // Single steps next to the centre, double steps outside them.
  button(Up2SB, "Up2SB", QString::fromUtf8("\u21C8"), 0, 2, &TVtkCameraPosForm::Up2SBClick);
  button(UpSB, "UpSB", QString::fromUtf8("\u2191"), 1, 2, &TVtkCameraPosForm::UpSBClick);
  button(DownSB, "DownSB", QString::fromUtf8("\u2193"), 3, 2, &TVtkCameraPosForm::DownSBClick);
  button(Down2SB, "Down2SB", QString::fromUtf8("\u21CA"), 4, 2, &TVtkCameraPosForm::Down2SBClick);
  button(Left2SB, "Left2SB", QString::fromUtf8("\u21C7"), 2, 0, &TVtkCameraPosForm::Left2SBClick);
  button(LeftSB, "LeftSB", QString::fromUtf8("\u2190"), 2, 1, &TVtkCameraPosForm::LeftSBClick);
  button(RightSB, "RightSB", QString::fromUtf8("\u2192"), 2, 3, &TVtkCameraPosForm::RightSBClick);
  button(Right2SB, "Right2SB", QString::fromUtf8("\u21C9"), 2, 4, &TVtkCameraPosForm::Right2SBClick);
  button(RotLeft2SB, "RotLeft2SB", QString::fromUtf8("\u27F2\u27F2"), 0, 0, &TVtkCameraPosForm::RotLeft2SBClick);
  button(RotLeftSB, "RotLeftSB", QString::fromUtf8("\u27F2"), 1, 1, &TVtkCameraPosForm::RotLeftSBClick);
  button(RotRightSB, "RotRightSB", QString::fromUtf8("\u27F3"), 1, 3, &TVtkCameraPosForm::RotRightSBClick);
  button(RotRight2SB, "RotRight2SB", QString::fromUtf8("\u27F3\u27F3"), 0, 4, &TVtkCameraPosForm::RotRight2SBClick);
  layout->addWidget(gbPosition);
  ModeRadioGroup = new QGroupBox(this);
  ModeRadioGroup->setObjectName("ModeRadioGroup");
  auto* modes = new QVBoxLayout(ModeRadioGroup);
  _pModeButtons = new QButtonGroup(this);
  // The ids 0, 1 and 2 become _iMode, so they must match the cases in _vStep and the order of the
  // texts in FormCreate.
  for (int i = 0; i < 3; ++i) {
    auto* rb = new QRadioButton(ModeRadioGroup);
    rb->setObjectName(QString("ModeRadioGroup%1").arg(i));
    modes->addWidget(rb);
    _pModeButtons->addButton(rb, i);
  }
  _pModeButtons->button(0)->setChecked(true);
  connect(_pModeButtons, &QButtonGroup::idClicked, this, &TVtkCameraPosForm::ModeRadioGroupClick);
  layout->addWidget(ModeRadioGroup);
  ViewComboBox = new QComboBox(this);
  ViewComboBox->setObjectName("ViewComboBox");
  ViewComboBox->addItem(langtext::L("Ansichten ...", "Views ..."));
  for (const TPreset& p : kPresets) ViewComboBox->addItem(QString::fromUtf8(langtext::L(p.de, p.name)));
  ViewComboBox->setCurrentIndex(0);
  connect(ViewComboBox, &QComboBox::currentIndexChanged, this, &TVtkCameraPosForm::ViewComboBoxChange);
  layout->addWidget(ViewComboBox);
  // Sets texts on the groups and radio buttons, so it can run only after they exist.
  FormCreate();
  vEnableButtons();
}

void TVtkCameraPosForm::FormCreate() {
  const bool en = TLanguage::isEnglisch();
  setWindowTitle(en ? "Camera position" : "Kameraposition");
  gbPosition->setTitle(en ? "Camera Position" : "Kameraposition");
  ModeRadioGroup->setTitle(en ? "Mode" : "Modus");
  const QStringList items = QString(en ? "Rotate\nZoom\nShift" : "Drehen\nZoom\nVerschieben").split('\n');
  for (int i = 0; i < 3; ++i) _pModeButtons->button(i)->setText(items[i]);
}

void TVtkCameraPosForm::vSetView(TVtkRenderView* view) {
  _pView = view;
  _pRenderer = view->pRenderer();
  _pCamera = _pRenderer->GetActiveCamera();
}

void TVtkCameraPosForm::ModeRadioGroupClick() {
  _iMode = _pModeButtons->checkedId();
  vEnableButtons();
}

// Enables everything first, so the result depends on the new mode alone. Zoom keeps only up and
// down, shift keeps the four directions, and turning keeps all twelve buttons.
void TVtkCameraPosForm::vEnableButtons() {
  QToolButton* all[] = {UpSB, Up2SB, DownSB, Down2SB, LeftSB, Left2SB,
                        RightSB, Right2SB, RotLeftSB, RotLeft2SB, RotRightSB, RotRight2SB};
  for (auto* b : all) b->setEnabled(true);
  if (_iMode == 1)
    for (auto* b : {LeftSB, Left2SB, RightSB, Right2SB, RotLeftSB, RotLeft2SB, RotRightSB, RotRight2SB})
      b->setEnabled(false);
  if (_iMode == 2)
    for (auto* b : {RotLeftSB, RotLeft2SB, RotRightSB, RotRight2SB}) b->setEnabled(false);
}

// One click carries the values for all modes and _iMode selects which are used. UpSB passes (0, 5,
// 1.05, 0, 5): elevation by -5 degrees in mode 0, zoom by 1.05 in mode 1, a shift of 5 pixels up
// in mode 2.
void TVtkCameraPosForm::_vStep(int kind, double angle, double zoom, double dx, double dy) {
  if (!_pCamera) return;
  if (_iMode == 0) {
    if (kind == 0) _pCamera->Elevation(-angle);
    if (kind == 1) _pCamera->Azimuth(angle);
    if (kind == 2) _pCamera->Roll(angle);
    // Elevation moves the camera but leaves the view-up vector as it was; without this, repeated
    // steps would bring the two into line.
    _pCamera->OrthogonalizeViewUp();
    _pRenderer->ResetCameraClippingRange();
  } else if (_iMode == 1) {
    if (zoom > 0) vZoom(zoom);
  } else if (kind != 2) {
    vPan(dx, dy);
  }
  _vRedraw();
}

// With a perspective camera the factor divides the view angle and the position stays: 1.2 turns 30
// degrees into 25. Needs vSetView before it, as vPan does.
void TVtkCameraPosForm::vZoom(double factor) {
  _pCamera->Zoom(factor);
  _pRenderer->ResetCameraClippingRange();
}

// Finds the world point w that lies dx, dy pixels from the viewport's centre at the focal point's
// depth, then moves focal point and camera by f - w. With dx = 5 the camera goes left, so the
// scene appears 5 pixels further right.
void TVtkCameraPosForm::vPan(double dx, double dy) {
  double f[3], c[3];
  _pCamera->GetFocalPoint(f);
  _pCamera->GetPosition(c);
  _pRenderer->SetWorldPoint(f[0], f[1], f[2], 1.0);
  _pRenderer->WorldToDisplay();
  double d[3];
  _pRenderer->GetDisplayPoint(d);
  const int* size = _pRenderer->GetRenderWindow()->GetSize();
  const double* vp = _pRenderer->GetViewport();
  const double cx = size[0] * (vp[0] + vp[2]) / 2.0 + dx;
  const double cy = size[1] * (vp[1] + vp[3]) / 2.0 + dy;
  _pRenderer->SetDisplayPoint(cx, cy, d[2]);
  _pRenderer->DisplayToWorld();
  double w[4];
  _pRenderer->GetWorldPoint(w);
  // The unprojected point is homogeneous and needs dividing by its fourth component, unless that
  // is nearly zero.
  if (std::fabs(w[3]) > 0.00001)
    for (int i = 0; i < 3; ++i) w[i] /= w[3];
  double m[3];
  for (int i = 0; i < 3; ++i) m[i] = f[i] - w[i];
  _pCamera->SetFocalPoint(f[0] + m[0], f[1] + m[1], f[2] + m[2]);
  _pCamera->SetPosition(c[0] + m[0], c[1] + m[1], c[2] + m[2]);
}

void TVtkCameraPosForm::ViewComboBoxChange() {
  const int i = ViewComboBox->currentIndex();
  if (i >= 1 && _pRenderer) {
    const TPreset& p = kPresets[i - 1];
    TVtkCameraControl(_pRenderer).vSetCameraView(p.p[0], p.p[1], p.p[2], p.u[0], p.u[1], p.u[2]);
  }
  {
    // Going back to the prompt lets the same view be picked twice running, as the signal comes
    // only on a change. The blocker keeps this reset from calling the slot again.
    const QSignalBlocker b(ViewComboBox);
    ViewComboBox->setCurrentIndex(0);
  }
  _vRedraw();
}

void TVtkCameraPosForm::_vRedraw() {
  if (_pView) _pView->vRender();
}

#include "moc_TVtkCameraPosForm.cpp"
