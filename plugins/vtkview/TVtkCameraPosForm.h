// The camera tool of the 3-D view: turn, zoom or shift the camera in single and double
// steps, or pick a preset view.
#pragma once

#include <QDialog>

class QButtonGroup;
class QComboBox;
class QGroupBox;
class QToolButton;
class TVtkRenderView;
class vtkCamera;
class vtkRenderer;

class TVtkCameraPosForm : public QDialog {
  Q_OBJECT

 public:
  // Every text, the views' names included, is in the process language.
  explicit TVtkCameraPosForm(QWidget* owner);
  void vSetView(TVtkRenderView* view);
  void vEnableButtons();
  void vZoom(double factor);
  void vPan(double dx, double dy);

  QGroupBox* gbPosition = nullptr;
  QToolButton *UpSB = nullptr, *Up2SB = nullptr, *DownSB = nullptr, *Down2SB = nullptr;
  QToolButton *LeftSB = nullptr, *Left2SB = nullptr, *RightSB = nullptr, *Right2SB = nullptr;
  QToolButton *RotLeftSB = nullptr, *RotLeft2SB = nullptr, *RotRightSB = nullptr, *RotRight2SB = nullptr;
  QGroupBox* ModeRadioGroup = nullptr;
  QButtonGroup* _pModeButtons = nullptr;
  QComboBox* ViewComboBox = nullptr;

 public slots:
  void FormCreate();
  void ModeRadioGroupClick();
  void ViewComboBoxChange();
  void UpSBClick() { _vStep(0, 5, 1.05, 0, 5); }
  void Up2SBClick() { _vStep(0, 45, 1.2, 0, 20); }
  void DownSBClick() { _vStep(0, -5, 0.95, 0, -5); }
  void Down2SBClick() { _vStep(0, -45, 0.8, 0, -20); }
  void LeftSBClick() { _vStep(1, 5, 0, -5, 0); }
  void Left2SBClick() { _vStep(1, 45, 0, -20, 0); }
  void RightSBClick() { _vStep(1, -5, 0, 5, 0); }
  void Right2SBClick() { _vStep(1, -45, 0, 20, 0); }
  void RotLeftSBClick() { _vStep(2, 5, 0, 0, 0); }
  void RotLeft2SBClick() { _vStep(2, 45, 0, 0, 0); }
  void RotRightSBClick() { _vStep(2, -5, 0, 0, 0); }
  void RotRight2SBClick() { _vStep(2, -45, 0, 0, 0); }

 private:
  // kind 0 up/down, 1 left/right, 2 roll; angle for turning (up = elevation -angle),
  // zoom factor (0: none) and the shift in pixels.
  void _vStep(int kind, double angle, double zoom, double dx, double dy);
  void _vRedraw();
  int _iMode = 0;
  TVtkRenderView* _pView = nullptr;
  vtkRenderer* _pRenderer = nullptr;
  vtkCamera* _pCamera = nullptr;
};
