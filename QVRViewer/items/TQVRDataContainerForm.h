// The page "Zusatzdaten": the folders and data items of an open container as a tree, the
// item pane for the selected element, and the commands that add, rename, delete, clear,
// move and export elements. The container handle belongs to the host.
#pragma once

#include <QMenu>
#include <QSplitter>
#include <QTreeWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "QVRayFile.h"
#include "TDataItemForm.h"
#include "TInfoOpen.h"
#include "VclDialogs.h"
#include "qvexception.h"
#include "qvutils_ini.h"

class TQVRDataContainerForm;

// The tree: drops inside itself and the Escape key go to the page.
class TContainerTreeWidget : public QTreeWidget {
  Q_OBJECT
 public:
  explicit TContainerTreeWidget(TQVRDataContainerForm* page);

 protected:
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  TQVRDataContainerForm* _page;
};

class TQVRDataContainerForm : public QWidget {
  Q_OBJECT
 public:
  explicit TQVRDataContainerForm(QWidget* owner);
  ~TQVRDataContainerForm() override;

  // Host calls.
  void vInit(int8_t accessLevel);
  bool bSetReadOnly(bool value);
  void* pSetContainer(QVRHANDLE container);
  bool bIsChanged();

  // Node data of an element: ID + 1.
  static constexpr int kIdRole = Qt::UserRole;
  static constexpr int kImageRole = Qt::UserRole + 1;
  static uint32_t uNodeId(const QTreeWidgetItem* node);

  void vFillTree(uint32_t selectId);
  void vSetChanged(bool value);
  int iGetItemType(uint32_t id);
  void vSaveCurrentItem(bool force);
  void vOnItemModified();
  // Selects the node of an element (loads it as a user's click would).
  bool bSelectId(uint32_t id);
  QTreeWidgetItem* pNodeOf(uint32_t id) const;
  TDataItemForm* pItemForm() const { return _pItemForm; }
  bool bIsAdding() const { return _bAdding; }

  // Drag and drop inside the tree.
  bool TreeView1DragOver(QTreeWidgetItem* target);
  void TreeView1DragDrop(QTreeWidgetItem* target);
  // In-place rename finished with this text.
  void TreeView1Edited(QTreeWidgetItem* node, const std::string& text);

  // Adding (the dialog, the clipboard, and one file or folder).
  void vAddFiles();
  bool bAddFile(uint32_t folder, const std::string& path, int type, int index, int count, std::vector<uint32_t>& added);
  bool bAddDirectory(uint32_t folder, const std::string& path, const std::string& elementName,
                     std::vector<uint32_t>& added);
  // Entries of a disk folder: full paths and sizes (-1 for a folder), links not followed.
  static int iListDirectory(const std::string& path, std::vector<std::string>& paths, std::vector<int64_t>& sizes);
  // Adds the paths as the clipboard command does (used by the paste command).
  void vAddPaths(const std::vector<std::string>& paths);

  TContainerTreeWidget* TreeView1;
  QWidget* Panel2;
  QMenu* mAddItem;
  QAction* miAddFileItem;
  QAction* miAddClpbrdItem;
  QAction* miFileSaveAs;
  QAction* miAddFolder;
  QAction* miClearFolder;
  QAction* miDeleteItem;
  QAction* miMoveUpItem;
  QAction* miMoveDownItem;
  QAction* miMoveLeftItem;
  QAction* miShowItemContentDataSeparator;
  QAction* miShowItemContentData;
  vcl::TSaveDialog SaveDialog1;
  // The open dialog with preview of the add command, made by vInit.
  std::unique_ptr<TInfoOpen> OpenDialog;

  bool bNameConflictForAll = false;
  bool bSizeLimitForAll = false;
  bool bCancelRequested = false;

 public slots:
  void FormShow();
  void FormClose();
  void mAddItemPopup();
  void TreeView1Change(QTreeWidgetItem* current, QTreeWidgetItem* previous);
  void miAddFileItemClick();
  void miAddClpbrdItemClick();
  void miFileSaveAsClick();
  void miAddFolderClick();
  void miClearFolderClick();
  void miDeleteItemClick();
  void miMoveUpItemClick();
  void miMoveDownItemClick();
  void miMoveLeftItemClick();
  void miShowItemContentDataClick();

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  friend class TContainerTreeWidget;
  void _vAddFolderNodes(QTreeWidgetItem* parent, uint32_t folder, uint32_t selectId, QTreeWidgetItem*& selected);
  // An error of the item view, naming the item and its container.
  qv::Error _errItemNotShown(const qv::Error& e, QTreeWidgetItem* node) const;
  void _vLoadNode(QTreeWidgetItem* node);
  void _vRefreshNode(QTreeWidgetItem* node, uint32_t id);
  bool _bCanEdit() const;
  bool _bIsFolder(uint32_t id);
  void _vShowDeleteFailed();
  uint32_t _uTargetFolder(QTreeWidgetItem* node);
  // Whether folder holds an element of that name (name and extension, letters of either
  // case), other than the element except (0: none; the root is in no folder).
  bool _bNameExists(uint32_t folder, const std::string& elementName, uint32_t except = 0);
  // An element id about to take the name elementName in folder (renamed there, or moved
  // there): where the folder holds that name, the one question naming folder and name asks
  // whether it goes on anyway (No the default). True when it may.
  bool _bMayTakeName(uint32_t id, uint32_t folder, const std::string& elementName, bool rename);
  // One add operation: its state cleared, the other commands off meanwhile; a cancel or
  // failure removes what it added and restores both changed states.
  void _vRunAdd(Qt::CursorShape cursor, const std::function<bool(uint32_t folder, std::vector<uint32_t>& added)>& body,
                const std::function<std::string(const std::vector<uint32_t>& added)>& failureText);
  void _vRemoveAdded(std::vector<uint32_t>& added, bool rebuild);
  void _vSetCommandsEnabled(bool enabled);
  int _iAsk(const std::string& text, const std::string& caption, unsigned flags);
  void _vRenameByUser(QTreeWidgetItem* node, int column);
  // Moves the selected element where target puts it (false: nothing to do).
  void _vMoveSelected(const std::function<bool(uint32_t id, uint32_t& folder, uint32_t& index)>& target);
  // Whether the element may go from its folder into another: asks when that one holds its name.
  bool _bMayMoveInto(uint32_t id, uint32_t from, uint32_t folder);
  // Widens the tree's pane to its widest name, up to half the page; beyond that it scrolls.
  void _vFitTree();
  // The selected element of the container shown, remembered when the page lets go of it.
  void _vKeepSelection();
  // The element to select in a container: the one kept, when the container is the one let
  // go of (the same handle, or the same file opened anew) and still holds it under its name.
  uint32_t _uKeptSelection(QVRHANDLE container);
  std::string _sFileOf(QVRHANDLE container) const;

  QVRAYFILE_FUNC _table{};
  bool _bBound = false;
  QVRHANDLE _hContainer = 0;
  QVINIHANDLE _hIni = nullptr;
  int8_t _iAccessLevel = 0;
  bool _bReadOnly = true;
  bool _bChanged = false;
  bool _bFilling = false;
  bool _bAdding = false;
  bool _bShown = false;
  uint32_t _uLoadedId = 0;
  bool _bHasLoaded = false;
  struct TKeptSelection {
    QVRHANDLE handle = 0;
    std::string file, name, ext;
    uint32_t id = 0;
  } _kept;
  TDataItemForm* _pItemForm = nullptr;
  QSplitter* _pSplitter = nullptr;
  std::vector<QIcon> _images;
};

// The clipboard formats the page can paste (CF_HDROP).
extern std::vector<uint32_t> DataItemClipboardFormats;
