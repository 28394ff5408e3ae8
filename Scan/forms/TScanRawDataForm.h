// View of a scan raw-data file: the overloaded samples as a list (select and copy), and on
// request the phi-by-theta projection of the levels in a picture view. The host docks it,
// gives it a caption and hands it the file; every fill and projection reads the file anew.
#pragma once

#include <QWidget>
#include <memory>
#include <string>

class QAction;
class QGroupBox;
class QMenu;
class QPushButton;
class TPicShow;

namespace Rastr {
class TFloatPicture;
class TSizeShiftCoordinateSystem;
}  // namespace Rastr

namespace vcl {
class TStringGrid;
}

class TScanRawDataForm : public QWidget {
  Q_OBJECT

 public:
  // Rows of the overload list: row 500 shows "..." when more overloads follow.
  static constexpr int kListRows = 500;

  explicit TScanRawDataForm(QWidget* owner);
  ~TScanRawDataForm() override;

  // Stores the path, hides the projection, enables btCalc and lists the overloads.
  // Raises 0x5100000 "Fehler beim Lesen der Datei" for a file that cannot be read.
  void vLoadFile(const char* path);

  // Null until the first projection.
  TPicShow* pGetPicShow() const { return _pPicShow; }
  const Rastr::TFloatPicture* pGetPicture() const { return _pPicture.get(); }
  const Rastr::TSizeShiftCoordinateSystem* pGetCoordinateSystem() const { return _pKS.get(); }

  QGroupBox* gbList = nullptr;
  vcl::TStringGrid* sgList = nullptr;
  QGroupBox* gbProjection = nullptr;
  QPushButton* btCalc = nullptr;
  QMenu* GridPopupMenu = nullptr;
  QAction* MCopy = nullptr;
  QAction* MSelectAll = nullptr;
  QAction* MSelectCol = nullptr;
  QAction* MSelectRow = nullptr;

 public slots:
  void btCalcClick();
  void MCopyClick();
  void MSelectAllClick();
  void MSelectColClick();
  void MSelectRowClick();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void FormCreate();
  void _vSetLanguage();
  void _vFillOverloadList();
  void _vShowProjection();
  void _vSelectAll();
  void _vCopySelection();
  void _vSelect(int left, int top, int right, int bottom);
  // sgList's key and mouse handlers (through the event filter); true when the event is used.
  bool sgListKeyUp(int key, Qt::KeyboardModifiers modifiers);
  bool sgListMouseDown(Qt::MouseButton button, const QPoint& pos);
  void sgListMouseUp(const QPoint& pos);

  std::string _sPath;
  TPicShow* _pPicShow = nullptr;
  std::unique_ptr<Rastr::TFloatPicture> _pPicture;
  std::unique_ptr<Rastr::TSizeShiftCoordinateSystem> _pKS;
  bool _bMouseDown = false;
  int _iMouseX = 0, _iMouseY = 0;
};
