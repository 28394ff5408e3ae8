// The item pane of the container page: loads one element at a time, shows the view of its
// item type with the remark below, and writes payload, view settings and remark back.
#pragma once

#include <QLabel>
#include <QPlainTextEdit>
#include <QSplitter>
#include <array>
#include <functional>
#include <string>

#include "ItemRules.h"
#include "QVRayFile.h"
#include "TDataItemControl.h"
#include "qvutils_ini.h"

class TDataItemForm : public QWidget {
  Q_OBJECT
 public:
  TDataItemForm(QWidget* owner, bool readOnly, int8_t accessLevel);
  ~TDataItemForm() override;

  void vCreateItemViews();
  void vSetChangeCallback(std::function<void()> callback) { _onChange = std::move(callback); }
  // Told when the current view finds it cannot show its item after it was set.
  void vSetFailureCallback(std::function<void(const qv::Error&)> callback) { _onFailure = std::move(callback); }
  // container 0: hold nothing.
  void vSetItem(QVRHANDLE container, uint32_t id);
  void vSaveItem(QVRHANDLE container, uint32_t id, bool force);
  bool bIsModified() const;
  void vSetModified(bool value);
  bool bSetReadOnly(bool value);

  std::string sGetItemName() const { return _pCurrentView ? _pCurrentView->rName() : std::string(); }
  std::string sGetItemExtension() const { return _pCurrentView ? _pCurrentView->rExtension() : std::string(); }
  std::string sGetOpenFilter() const { return _rules.sGetOpenFilter(); }
  std::string sGetSaveFilter(const std::string& ext) const;
  int iGetTypeOfFilterIndex(int index, const char* ext) const { return _rules.iGetTypeOfFilterIndex(index, ext); }
  bool bExtensionFitsType(int type, const std::string& ext) const { return _rules.bExtensionFitsType(type, ext); }
  int iGetTypeOfExtension(const std::string& ext) const { return _rules.iGetTypeOfExtension(ext); }

  TDataItemControl* pCurrentView() const { return _pCurrentView; }
  TDataItemControl* pView(int type) const { return _views.at(size_t(type)); }
  // The element is held and its view accepted it (a view that failed leaves nothing to store).
  bool bLoaded() const { return _bLoaded; }

  QWidget* Panel1;
  QWidget* Panel2;
  QLabel* Label1;
  QPlainTextEdit* Memo1;

 public slots:
  void Memo1Change();
  void Memo1Exit();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void vClearItem();
  void vShowItem();
  void vReadRemark();
  void vWriteRemark();
  void vBind();

  bool _bReadOnly;
  int8_t _iAccessLevel;
  QVRAYFILE_FUNC _table{};
  bool _bBound = false;
  QVINIHANDLE _hDescription = nullptr;
  bool _bModified = false;
  bool _bRemarkChanged = false;
  bool _bLoadingRemark = false;
  bool _bInNotification = false;
  bool _bLoaded = false;
  std::string _sName;
  std::string _sExtension;
  std::string _payload;
  bool _bHasPayload = false;
  TDataItemControl* _pCurrentView = nullptr;
  std::array<TDataItemControl*, 5> _views{};
  std::function<void()> _onChange;
  std::function<void(const qv::Error&)> _onFailure;
  qvr::TItemTypeRules _rules;
};
