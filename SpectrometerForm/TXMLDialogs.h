// Forms over a subtree of an XML handle: the modal dialog TXMLGroupDlg, the collapsible
// group TXMLGroupForm, the member list TXMLElementsForm and one member TXMLElementForm
// (a caption and a value control chosen by the node's type). A group edits a private copy
// of its subtree; only Ok of an editable dialog writes the copy back to the caller's handle.
#pragma once

#include <QDialog>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "qvutils_xml.h"

class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;

// A member, list or group reports a change with itself as the sender.
using TXMLChangedCallback = std::function<void(QWidget* sender)>;
using TXMLMinimizeCallback = std::function<void()>;

class TXMLElementForm : public QWidget {
  Q_OBJECT
 public:
  // The node selected in handle; its path is taken now.
  TXMLElementForm(QWidget* owner, QVXMLHANDLE handle);

  void _vUpdate();
  void _GetInput();  // stores the control's value; raises 0x100000 when the node is gone
  void ClearChange() { _bChanged = false; }
  bool bIsChanged() const { return _bChanged; }
  void vSetChangedCallback(TXMLChangedCallback cb) { _changed = std::move(cb); }
  int iGetControlLeft() const;
  void vSetControlLeft(int x);
  // The least width that shows the label and the whole value with the control at x.
  int iMinimumWidth(int controlLeft) const;
  const std::string& sGetPath() const { return _sPath; }
  uint32_t uGetDataType() const { return _uType; }

  QLabel* Label1 = nullptr;
  QFrame* Splitter1 = nullptr;
  QLineEdit* Edit = nullptr;       // types 2, 16, 32, 64, 128, 1024
  QPlainTextEdit* Memo = nullptr;  // type 4
  QCheckBox* CheckBox = nullptr;   // type 8

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void _vInit();
  QWidget* _pControl() const;
  void ControlOnEnter();
  void ControlOnExit();
  void _vStoreGuarded();

  QVXMLHANDLE _h;
  std::string _sPath;
  uint32_t _uType = 0;
  bool _bModified = false;
  bool _bChanged = false;
  bool _bReadOnly = false;
  TXMLChangedCallback _changed;
};

class TXMLGroupForm;

class TXMLElementsForm : public QWidget {
  Q_OBJECT
 public:
  TXMLElementsForm(QWidget* owner, QVXMLHANDLE handle, std::string path);
  void Init();
  uint32_t GetData();
  void ClearChange();
  bool bIsChanged() const { return _bChanged; }
  void vSetChangedCallback(TXMLChangedCallback cb) { _changed = std::move(cb); }
  void vSetMinimizeCallback(TXMLMinimizeCallback cb) { _minimize = std::move(cb); }
  void ChangedCallback(QWidget* sender);
  void GroupFormMinimizeCallback();
  const std::vector<QWidget*>& rGetChildren() const { return _children; }
  int iMinimumWidth() const;

 protected:
  void resizeEvent(QResizeEvent* event) override;  // FormResize

 private:
  void _vStack();
  QVXMLHANDLE _h;
  std::string _sPath;
  std::vector<QWidget*> _children;
  int _iControlLeft = 0;
  bool _bChanged = false;
  TXMLChangedCallback _changed;
  TXMLMinimizeCallback _minimize;
};

class TXMLGroupForm : public QWidget {
  Q_OBJECT
 public:
  TXMLGroupForm(QWidget* owner, QVXMLHANDLE source, std::string path);
  ~TXMLGroupForm() override;
  void Init();
  // Writes the edited copy back into the source's group node; with a target, the target's
  // selection receives the copy as well.
  uint32_t GetData(QVXMLHANDLE target = nullptr);
  bool bIsChanged() const { return _bChanged; }
  void ClearChange();
  void MinimizeBox(bool collapse);
  bool bIsCollapsed() const { return _bCollapsed; }
  void vSetChangedCallback(TXMLChangedCallback cb) { _changed = std::move(cb); }
  void vSetMinimizeCallback(TXMLMinimizeCallback cb) { _minimize = std::move(cb); }
  void ChangedCallback(QWidget* sender);
  void GroupFormMinimizeCallback();
  QString sCaption() const;
  TXMLElementsForm* pElements() const { return _pElements; }
  int iMinimumWidth() const;

  QFrame* Panel1 = nullptr;  // title bar
  QLabel* ImageMinus = nullptr;
  QLabel* ImagePlus = nullptr;
  QLabel* lbGroup = nullptr;
  QWidget* Panel2 = nullptr;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void _vFitToList();
  QVXMLHANDLE _source;
  QVXMLHANDLE _copy = nullptr;
  std::string _sPath;
  TXMLElementsForm* _pElements = nullptr;
  bool _bCollapsed = false;
  int _iExpandedHeight = 17;
  bool _bChanged = false;
  TXMLChangedCallback _changed;
  TXMLMinimizeCallback _minimize;
};

class TXMLGroupDlg : public QDialog {
  Q_OBJECT
 public:
  TXMLGroupDlg(QWidget* owner, QVXMLHANDLE handle, bool viewer);
  TXMLGroupForm* pGroup() const { return _pGroup; }

  QPushButton* btOk = nullptr;
  QPushButton* btCancel = nullptr;
  QPushButton* btClose = nullptr;
  QScrollArea* Panel2 = nullptr;

 public slots:
  void btOkClick();

 private:
  void _vTranslate();
  QVXMLHANDLE _h;
  std::string _sPath;
  bool _bViewer;
  TXMLGroupForm* _pGroup = nullptr;
};
