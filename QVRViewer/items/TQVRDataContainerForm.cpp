/*
 * Shows the elements of one container as a tree beside a pane that displays the selected element,
 * and lets the user add folders, rename, delete, move and save elements. vInit must run first: it
 * fills the library's function table and creates the pane; pSetContainer then hands over a
 * container. Structural changes go to the container, after which vFillTree rebuilds the tree from
 * it, so node pointers don't outlive such a change while ids do. Pane edits are written to
 * _uLoadedId while _bHasLoaded holds, and _bFilling keeps the tree's own signals from being taken
 * for user actions.
 */
#include "TQVRDataContainerForm.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QCloseEvent>
#include <QDragMoveEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPainter>
#include <QPixmap>
#include <QScrollBar>
#include <QTreeWidgetItemIterator>
#include <algorithm>
#include <cstring>
#include <utility>
#include <dirent.h>

#include "AtomicFile.h"
#include "ItemRules.h"
#include "QvClipboard.h"
#include "TItemDialogs.h"
#include "TLanguage.h"
#include "VclErrorBox.h"
#include "VclFormSize.h"
#include "ItemsCheck.h"
#include "qvexception.h"
#include "qvutils_filework.h"

// Clipboard formats that enable the paste command in mAddItemPopup. The form's constructor puts in
// CF_HDROP if the list is still empty, so formats entered earlier are kept as they are.
std::vector<uint32_t> DataItemClipboardFormats;

namespace {

using langtext::L;
std::string sError() { return L("Fehler", "Error"); }

// Small pictures of our own for the node images 0..13.
std::vector<QIcon> makeImages() {
  // The position in this table is the image index. Nodes use the number from qvr::iGetImageIndex
  // directly as an index into the finished list and the root uses 0, so an entry may not change
  // its place and the list must reach as far as the highest index returned.
  static const struct {
    QColor color;
    const char* letter;
  } looks[] = {{QColor(230, 190, 60), ""},  {QColor(200, 200, 200), "?"}, {QColor(60, 90, 200), "W"},
               {QColor(200, 40, 40), "P"},  {QColor(120, 60, 160), "Q"},  {QColor(40, 160, 80), "B"},
               {QColor(250, 250, 250), "T"}, {QColor(160, 120, 60), "Z"}, {QColor(60, 160, 200), "H"},
               {QColor(90, 90, 90), "X"},   {QColor(240, 140, 40), "I"},  {QColor(240, 110, 40), "L"},
               {QColor(180, 40, 160), "S"}, {QColor(220, 80, 180), "s"}};
  std::vector<QIcon> images;
  for (const auto& l : looks) {
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setPen(Qt::black);
    p.setBrush(l.color);
    p.drawRect(1, 2, 13, 12);
    if (*l.letter) {
      QFont f = p.font();
      f.setPixelSize(10);
      p.setFont(f);
      p.drawText(QRect(1, 2, 14, 12), Qt::AlignCenter, l.letter);
    }
    // Painting has to end before the pixmap is copied into the icon.
    p.end();
    images.emplace_back(pm);
  }
  return images;
}

}  // namespace

// --- tree widget

TContainerTreeWidget::TContainerTreeWidget(TQVRDataContainerForm* page) : QTreeWidget(page), _page(page) {}

// Drags are taken from this tree alone; anything dragged in from another widget or program is
// ignored, since the drop moves an element by its id within the container.
void TContainerTreeWidget::dragEnterEvent(QDragEnterEvent* event) {
  if (event->source() == this) event->acceptProposedAction();
  else event->ignore();
}

void TContainerTreeWidget::dragMoveEvent(QDragMoveEvent* event) {
  if (event->source() == this && _page->TreeView1DragOver(itemAt(event->position().toPoint())))
    event->acceptProposedAction();
  else
    event->ignore();
}

void TContainerTreeWidget::dropEvent(QDropEvent* event) {
  // The page moves the element; the tree is rebuilt from the container.
  QTreeWidgetItem* target = itemAt(event->position().toPoint());
  // Qt's item view removes the dragged rows itself when a drag ends as a move. Reporting
  // IgnoreAction prevents that, because TreeView1DragDrop has by then rebuilt the tree and the
  // rows to remove would be fresh ones.
  event->setDropAction(Qt::IgnoreAction);
  event->accept();
  // The target is tested once more here, since the drop acts on the position where the button was
  // released.
  if (event->source() == this && _page->TreeView1DragOver(target)) _page->TreeView1DragDrop(target);
}

void TContainerTreeWidget::keyPressEvent(QKeyEvent* event) {
  // Escape sets the page's cancel flag and still goes on to the base class, so the tree's normal
  // key handling stays intact.
  if (event->key() == Qt::Key_Escape) _page->bCancelRequested = true;
  QTreeWidget::keyPressEvent(event);
}

// --- page

TQVRDataContainerForm::TQVRDataContainerForm(QWidget* owner) : QWidget(owner) {
  setObjectName("QVRDataContainerForm");
  setWindowTitle(QString::fromUtf8(L("Zusatzdaten", "Additional data")));
  resize(656, 516);
  // Seeded here rather than at the definition, so a list that already has entries is left alone.
  if (DataItemClipboardFormats.empty()) DataItemClipboardFormats.push_back(CF_HDROP);
  _images = makeImages();
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* splitter = _pSplitter = new QSplitter(Qt::Horizontal, this);
  splitter->setHandleWidth(3);
  TreeView1 = new TContainerTreeWidget(this);
  TreeView1->setObjectName("TreeView1");
  TreeView1->setHeaderHidden(true);
  TreeView1->setMinimumWidth(100);
  TreeView1->setIndentation(19);
  TreeView1->setSelectionMode(QAbstractItemView::SingleSelection);
  TreeView1->setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
  TreeView1->setContextMenuPolicy(Qt::CustomContextMenu);
  // The one column is at least as wide as its widest name: a name never loses its end, and
  // one wider than the pane scrolls.
  TreeView1->header()->setStretchLastSection(true);
  TreeView1->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  Panel2 = new QWidget(splitter);
  Panel2->setObjectName("Panel2");
  auto* p2 = new QHBoxLayout(Panel2);
  p2->setContentsMargins(0, 0, 0, 0);
  splitter->addWidget(TreeView1);
  splitter->addWidget(Panel2);
  splitter->setSizes({193, 460});
  splitter->setStretchFactor(1, 1);
  layout->addWidget(splitter);

  mAddItem = new QMenu(this);
  miAddFileItem = mAddItem->addAction("");
  miAddClpbrdItem = mAddItem->addAction("");
  miFileSaveAs = mAddItem->addAction("");
  mAddItem->addSeparator();
  miAddFolder = mAddItem->addAction("");
  mAddItem->addSeparator();
  miClearFolder = mAddItem->addAction("");
  miDeleteItem = mAddItem->addAction("");
  mAddItem->addSeparator();
  miMoveUpItem = mAddItem->addAction("");
  miMoveDownItem = mAddItem->addAction("");
  miMoveLeftItem = mAddItem->addAction("");
  miShowItemContentDataSeparator = mAddItem->addSeparator();
  miShowItemContentData = mAddItem->addAction("");
  // FormCreate: captions and shortcuts.
  miAddFileItem->setText(QString::fromStdString(L("Datei(en) hinzufügen...", "Add file(s)...")));
  miAddClpbrdItem->setText(QString::fromStdString(
      L("Datei(en) aus der Zwischenablage hinzufügen...", "Add file(s) from the clipboard...")));
  miFileSaveAs->setText(QString::fromStdString(L("Datei speichern unter...", "Save file as ...")));
  miAddFolder->setText(QString::fromStdString(L("Ordner erstellen...", "Create folder...")));
  miClearFolder->setText(QString::fromStdString(L("Ordner leeren", "Clear folder")));
  miDeleteItem->setText(QString::fromStdString(L("Datei löschen", "Delete file")));
  miMoveUpItem->setText(QString::fromStdString(L("Eintrag nach oben verschieben", "Move item up")));
  miMoveDownItem->setText(QString::fromStdString(L("Eintrag nach unten verschieben", "Move item down")));
  miMoveLeftItem->setText(QString::fromStdString(L("Eintrag nach links verschieben", "Move item left")));
  miShowItemContentData->setText(
      QString::fromStdString(L("Beschreibungsdaten des Eintrags anzeigen...", "Show item content data...")));
  miAddClpbrdItem->setShortcut(QKeySequence("Ctrl+V"));
  miDeleteItem->setShortcut(QKeySequence("Ctrl+Del"));
  miMoveUpItem->setShortcut(QKeySequence("Ctrl+Up"));
  miMoveDownItem->setShortcut(QKeySequence("Ctrl+Down"));
  miMoveLeftItem->setShortcut(QKeySequence("Ctrl+Left"));
  // Adding the actions to the tree makes their shortcuts work while the menu is closed, and the
  // context limits them to the tree, so Ctrl+V typed in the pane isn't caught here. A disabled
  // action's shortcut doesn't fire, which is why mAddItemPopup must also run after selection
  // changes and not just when the menu opens.
  for (QAction* a : {miAddClpbrdItem, miDeleteItem, miMoveUpItem, miMoveDownItem, miMoveLeftItem}) {
    a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    TreeView1->addAction(a);
  }
  SaveDialog1.Options = vcl::ofOverwritePrompt | vcl::ofHideReadOnly;

  connect(mAddItem, &QMenu::aboutToShow, this, &TQVRDataContainerForm::mAddItemPopup);
  // For a scroll area the position arrives in viewport coordinates, so the viewport and not the
  // tree widget has to map it.
  connect(TreeView1, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& pos) { mAddItem->popup(TreeView1->viewport()->mapToGlobal(pos)); });
  connect(TreeView1, &QTreeWidget::currentItemChanged, this, &TQVRDataContainerForm::TreeView1Change);
  connect(TreeView1, &QTreeWidget::itemChanged, this, &TQVRDataContainerForm::_vRenameByUser);
  connect(miAddFileItem, &QAction::triggered, this, &TQVRDataContainerForm::miAddFileItemClick);
  connect(miAddClpbrdItem, &QAction::triggered, this, &TQVRDataContainerForm::miAddClpbrdItemClick);
  connect(miFileSaveAs, &QAction::triggered, this, &TQVRDataContainerForm::miFileSaveAsClick);
  connect(miAddFolder, &QAction::triggered, this, &TQVRDataContainerForm::miAddFolderClick);
  connect(miClearFolder, &QAction::triggered, this, &TQVRDataContainerForm::miClearFolderClick);
  connect(miDeleteItem, &QAction::triggered, this, &TQVRDataContainerForm::miDeleteItemClick);
  connect(miMoveUpItem, &QAction::triggered, this, &TQVRDataContainerForm::miMoveUpItemClick);
  connect(miMoveDownItem, &QAction::triggered, this, &TQVRDataContainerForm::miMoveDownItemClick);
  connect(miMoveLeftItem, &QAction::triggered, this, &TQVRDataContainerForm::miMoveLeftItemClick);
  connect(miShowItemContentData, &QAction::triggered, this, &TQVRDataContainerForm::miShowItemContentDataClick);
  // The page starts read-only and with nothing but the root node. Neither call needs the pane or
  // the function table, which don't exist until vInit.
  bSetReadOnly(true);
  vFillTree(0);
}

TQVRDataContainerForm::~TQVRDataContainerForm() {
  // Signals the tree still sends while it is being taken apart then end at the _bFilling tests in
  // the slots.
  _bFilling = true;
  if (_hIni) ulIniFile_DeleteHandle(&_hIni);
}

// The role holds id + 1, so a node without data (0) can be told from the root (1, which is id 0).
// Element 7 is stored as 8 and read back as 7. A null node gives 0 just like the root, so callers
// that must tell them apart test the pointer or the raw role value first.
uint32_t TQVRDataContainerForm::uNodeId(const QTreeWidgetItem* node) {
  return node ? node->data(0, kIdRole).toUInt() - 1 : 0;
}

// Binds the page to the library and builds the pane; a version mismatch throws before _bBound is
// set, and the functions that may run earlier test that flag before they use _table. The INI
// handle is created once and then serves as a scratch buffer for parsing element descriptions.
void TQVRDataContainerForm::vInit(int8_t accessLevel) {
  if (ulQVRAYFILE_Init(&_table, kQVRayFileInterfaceVersion))
    throw qv::error(0x5100000, __FILE__, __LINE__,
                    QV_LANG("Falsche DLL-Version (QVRayFileDLL)", "Wrong DLL version (QVRayFileDLL)"));
  _bBound = true;
  if (!_hIni) QVR_CHECK(ulIniFile_CreateHandle(2, 0, &_hIni));
  _iAccessLevel = accessLevel;
  _pItemForm = new TDataItemForm(Panel2, _bReadOnly, accessLevel);
  _pItemForm->vCreateItemViews();
  _pItemForm->vSetChangeCallback([this] { vOnItemModified(); });
  // A picture found undecodable after it was selected: said as when showing it failed.
  _pItemForm->vSetFailureCallback([this](const qv::Error& e) {
    // The message is put together before the pending error is dropped, and it names the current
    // tree item, as the failure may surface after _vLoadNode has long returned.
    const qv::Error named = _errItemNotShown(e, TreeView1->currentItem());
    qv::deleteError();
    qv::ErrorMessageBox(named);
  });
  if (!OpenDialog) OpenDialog = std::make_unique<TInfoOpen>(this);
  OpenDialog->Options = vcl::ofFileMustExist | vcl::ofAllowMultiSelect | vcl::ofHideReadOnly;
  Panel2->layout()->addWidget(_pItemForm);
  // Applies the current mode a second time, because the pane did not exist when the mode was first
  // set.
  bSetReadOnly(_bReadOnly);
  mAddItemPopup();
}

// Returns the previous mode so that a caller can put it back. Tree editing, dragging, the pane and
// the menu all have to switch together, as each is a separate way to change the container.
bool TQVRDataContainerForm::bSetReadOnly(bool value) {
  const bool previous = _bReadOnly;
  _bReadOnly = value;
  TreeView1->setEditTriggers(value ? QAbstractItemView::NoEditTriggers
                                   : QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
  TreeView1->setDragEnabled(!value);
  TreeView1->setAcceptDrops(!value);
  TreeView1->setDragDropMode(value ? QAbstractItemView::NoDragDrop : QAbstractItemView::InternalMove);
  if (_pItemForm) _pItemForm->bSetReadOnly(value);
  mAddItemPopup();
  return previous;
}

// Takes a container, or 0 to let go of the present one. The same handle again is a no-op, which
// leaves selection and pane untouched. The selection must be noted before _hContainer changes,
// because _vKeepSelection reads the element through the old handle.
void* TQVRDataContainerForm::pSetContainer(QVRHANDLE container) {
  if (container == _hContainer) return nullptr;
  // A host lets go of the container around a save (or opens the saved file anew): the
  // element the user was at stays selected, so what is typed next reaches it.
  if (_hContainer) _vKeepSelection();
  _hContainer = container;
  if (_pItemForm) _pItemForm->setVisible(false);
  vFillTree(_uKeptSelection(container));
  // Comes after the fill, so the page starts unmodified with the new container.
  vSetChanged(false);
  return nullptr;
}

// Gives an empty string if there is no container, the library isn't bound or the query fails; the
// error is dropped because callers treat "no file name" as an ordinary answer.
std::string TQVRDataContainerForm::_sFileOf(QVRHANDLE container) const {
  char file[4096] = {};
  if (!container || !_bBound || _table.ulGetFileName(container, file, sizeof file, nullptr) != 0) {
    vError_Delete();
    return {};
  }
  return file;
}

// Notes the selected element together with its container, file, name and extension, so that
// _uKeptSelection can recognise it later. With the root selected nothing is kept, and an earlier
// note is cleared in any case.
void TQVRDataContainerForm::_vKeepSelection() {
  _kept = {};
  const uint32_t id = uNodeId(TreeView1->currentItem());
  char name[256] = {}, ext[256] = {};
  if (id == 0 || !_bBound || _table.ulCtrGetItem(_hContainer, id, name, 255, ext, 255, nullptr, nullptr) != 0) {
    vError_Delete();
    return;
  }
  _kept = {_hContainer, _sFileOf(_hContainer), name, ext, id};
}

// Gives the id to select in the new container, or 0 for the root. The note is used up by the first
// real container. For 0 it returns before the exchange, so the sequence "set 0, save, set the
// container again" still finds it.
uint32_t TQVRDataContainerForm::_uKeptSelection(QVRHANDLE container) {
  if (!container) return 0;
  const TKeptSelection kept = std::exchange(_kept, {});
  // The container counts as the same one if the handle matches or both have the same non-empty
  // file name; a reopened file has the name but usually another handle.
  if (kept.id == 0 || (container != kept.handle && (kept.file.empty() || _sFileOf(container) != kept.file))) return 0;
  char name[256] = {}, ext[256] = {};
  if (_table.ulCtrGetItem(container, kept.id, name, 255, ext, 255, nullptr, nullptr) != 0) {
    vError_Delete();
    return 0;
  }
  // An id alone proves little, since the file may have changed meanwhile: if id 5 was "plan" and
  // is now "notes", the root is selected instead.
  return kept.name == name && kept.ext == ext ? kept.id : 0;
}

// Changes can sit in three places: the page's own flag, edits still in the pane, and the
// container's own state. They are asked in that order, the library last.
bool TQVRDataContainerForm::bIsChanged() {
  if (_bChanged) return true;
  if (_pItemForm && _pItemForm->bIsModified()) return true;
  if (_hContainer && _bBound) {
    uint8_t changed = 0;
    QVR_CHECK(_table.ulGetChanged(_hContainer, &changed));
    if (changed) return true;
  }
  return false;
}

// Clearing also resets the pane's flag, as bIsChanged would otherwise go on reporting true;
// setting leaves the pane alone.
void TQVRDataContainerForm::vSetChanged(bool value) {
  _bChanged = value;
  if (!value && _pItemForm) _pItemForm->vSetModified(false);
}

bool TQVRDataContainerForm::_bIsFolder(uint32_t id) {
  // Id 0 is the root, which counts as a folder without asking the library.
  if (id == 0) return true;
  uint8_t folder = 0;
  QVR_CHECK(_table.ulCtrIsFolder(_hContainer, id, &folder));
  return folder != 0;
}

// The type stands in the element's description, an INI text parsed through _hIni, so each call
// replaces what that handle held before. Folders are answered without it, an empty description
// gives 255, and a description lacking the Type entry gives -1.
int TQVRDataContainerForm::iGetItemType(uint32_t id) {
  if (_bIsFolder(id)) return qvr::itFolder;
  const char* text = nullptr;
  uint32_t size = 0;
  QVR_CHECK(_table.ulCtrGetDescription(_hContainer, id, &text, &size));
  if (!text || !size) return 255;
  // The description comes with a length, so it is copied into a string to get the terminator the
  // parser needs.
  QVR_CHECK(ulIniFile_ReadFileFromStringA(_hIni, std::string(text, size).c_str()));
  int32_t type = -1;
  QVR_CHECK(ulIniFile_ReadLongA(_hIni, "DataItemFileType", "Type", -1, &type));
  return type;
}

// Searches the whole tree anew each time, because vFillTree deletes the nodes and a remembered
// pointer would dangle. Id 0 finds the root.
QTreeWidgetItem* TQVRDataContainerForm::pNodeOf(uint32_t id) const {
  for (QTreeWidgetItemIterator it(TreeView1); *it; ++it)
    if (uNodeId(*it) == id) return *it;
  return nullptr;
}

// Adds the contents of one folder below its node and goes down into each subfolder at once. Nodes
// are appended in index order, so the tree shows the container's order. If selectId isn't met,
// selected keeps the caller's value, which is the root in vFillTree.
void TQVRDataContainerForm::_vAddFolderNodes(QTreeWidgetItem* parent, uint32_t folder, uint32_t selectId,
                                             QTreeWidgetItem*& selected) {
  uint32_t n = 0;
  QVR_CHECK(_table.ulCtrGetNumberItems(_hContainer, folder, &n));
  for (uint32_t i = 0; i < n; ++i) {
    uint32_t id = 0;
    char name[256] = {}, ext[256] = {};
    // The size passed is one less than the zeroed buffer, so the last byte stays a terminator.
    QVR_CHECK(_table.ulCtrGetItemByIndex(_hContainer, folder, i, &id, name, 255, ext, 255));
    const bool isFolder = _bIsFolder(id);
    auto* node = new QTreeWidgetItem(parent);
    node->setText(0, QString::fromStdString(qvr::sNodeCaption(name, ext, isFolder)));
    node->setData(0, kIdRole, id + 1);
    const int image = qvr::iGetImageIndex(ext, iGetItemType(id));
    node->setData(0, kImageRole, image);
    node->setIcon(0, _images[size_t(image)]);
    node->setFlags(node->flags() | Qt::ItemIsEditable | Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled);
    if (id == selectId) selected = node;
    if (isFolder) _vAddFolderNodes(node, id, selectId, selected);
  }
}

// Rebuilds the tree, selects selectId or else the root, and loads that element into the pane.
// Unsaved pane edits must have been written by vSaveCurrentItem before, because the pane is
// emptied first.
void TQVRDataContainerForm::vFillTree(uint32_t selectId) {
  _bFilling = true;
  try {
    if (_pItemForm) _pItemForm->vSetItem(0, 0);
    _bHasLoaded = false;
    TreeView1->clear();
    auto* root = new QTreeWidgetItem(TreeView1);
    root->setText(0, QString::fromStdString(L("Datenobjekte", "Data objects")));
    root->setData(0, kIdRole, 1);
    root->setData(0, kImageRole, 0);
    root->setIcon(0, _images[0]);
    // The root can be neither renamed nor dragged, being no element of the container, but it takes
    // drops.
    root->setFlags((root->flags() & ~Qt::ItemIsEditable & ~Qt::ItemIsDragEnabled) | Qt::ItemIsDropEnabled);
    QTreeWidgetItem* selected = root;
    if (!_hContainer) {
      TreeView1->setCurrentItem(root);
      _bFilling = false;
      mAddItemPopup();
      return;
    }
    _vAddFolderNodes(root, 0, selectId, selected);
    TreeView1->expandAll();
    _vFitTree();
    // With _bFilling still set, the selection signal is ignored here; the explicit _vLoadNode
    // below does the loading once, after the flag is cleared.
    TreeView1->setCurrentItem(selected);
    _bFilling = false;
    _vLoadNode(selected);
  } catch (...) {
    // Without this a failed fill would leave the page deaf to selection, renaming and commands.
    _bFilling = false;
    throw;
  }
  mAddItemPopup();
}

// Widens the tree pane to show the longest name, up to half of the splitter. It never narrows the
// pane, so a width the user has dragged larger stays.
void TQVRDataContainerForm::_vFitTree() {
  int widest = 0;
  for (QTreeWidgetItemIterator it(TreeView1); *it; ++it) {
    // A name begins one indentation per level in, and one more for the root's decoration.
    int level = TreeView1->rootIsDecorated() ? 1 : 0;
    // Each ancestor adds a step: an element directly below a decorated root is at level 2, so at
    // an indentation of 19 its name starts 38 pixels in.
    for (const QTreeWidgetItem* p = (*it)->parent(); p; p = p->parent()) ++level;
    const int name = TreeView1->sizeHintForIndex(TreeView1->indexFromItem(*it)).width();
    widest = std::max(widest, level * TreeView1->indentation() + name);
  }
  TreeView1->header()->setMinimumSectionSize(widest);
  if (!_pSplitter) return;
  const QList<int> sizes = _pSplitter->sizes();
  if (sizes.size() != 2) return;
  const int total = sizes[0] + sizes[1];
  const int frame = 2 * TreeView1->frameWidth();
  const int scrollBar = TreeView1->verticalScrollBar()->isVisible() ? TreeView1->verticalScrollBar()->width() : 0;
  // With panes of 193 and 460 the total is 653 and the limit 326. A need of 252 gives 252 and 401;
  // a need of 500 is cut to 326 and the tree scrolls. Before the layout has run the total can be
  // 0, and then nothing is set.
  const int wanted = std::min(widest + frame + scrollBar, total / 2);
  if (total > 0 && wanted > sizes[0]) _pSplitter->setSizes({wanted, total - wanted});
}

// Loads the node's element into the pane, which is hidden meanwhile. If loading fails, the pane
// stays hidden and _bHasLoaded stays false, so nothing from a half-loaded pane is ever saved to an
// element.
void TQVRDataContainerForm::_vLoadNode(QTreeWidgetItem* node) {
  if (!_pItemForm || !node) return;
  _bFilling = true;
  try {
    _pItemForm->setVisible(false);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    _bHasLoaded = false;
    try {
      _pItemForm->vSetItem(_hContainer, uNodeId(node));
    } catch (const qv::Error& e) {
      throw _errItemNotShown(e, node);
    }
    // Set only after vSetItem has succeeded: from here on, saves go to this id, wherever the
    // selection moves.
    _uLoadedId = uNodeId(node);
    _bHasLoaded = _hContainer != 0;
    _pItemForm->setVisible(true);
    QApplication::restoreOverrideCursor();
  } catch (...) {
    QApplication::restoreOverrideCursor();
    _bFilling = false;
    throw;
  }
  _bFilling = false;
}

// Wraps an error from the pane in one that names the element and its file, keeping the code and
// copying the trace lines so the original cause isn't lost.
qv::Error TQVRDataContainerForm::_errItemNotShown(const qv::Error& e, QTreeWidgetItem* node) const {
  // The item as the tree shows its place, below the root.
  std::string item;
  // Walks upwards and puts each name in front: for B inside A, the text is first "B", then "A/B".
  // The root has no parent, which ends the loop before its caption is added.
  for (QTreeWidgetItem* n = node; n && n->parent(); n = n->parent())
    item = n->text(0).toStdString() + (item.empty() ? "" : "/" + item);
  char file[4096] = {};
  if (_table.ulGetFileName(_hContainer, file, sizeof file, nullptr) != 0) {
    // A failed query for the file name must not hide the real error, so it is dropped and the name
    // left blank.
    vError_Delete();
    file[0] = 0;
  }
  const std::string why = qvr::sItemFailureInWords(e.text());
  qv::Error named = qv::error(e.code(), __FILE__, __LINE__,
                              L("Das Element '%s' in '%s' kann nicht angezeigt werden: %s",
                                "The item '%s' in '%s' cannot be shown: %s"),
                              item.c_str(), file, why.c_str());
  for (const qv::TraceLine& t : e.traceLines()) named.vAddTrace(t.source.c_str(), t.line, t.text.c_str());
  return named;
}

void TQVRDataContainerForm::TreeView1Change(QTreeWidgetItem* current, QTreeWidgetItem*) {
  // While the tree is being filled or loaded, the code doing so takes care of the pane itself.
  if (_bFilling) return;
  vcl::vRunUserAction(__FILE__, [&] {
    // What the pane holds goes back before the next element is loaded.
    vSaveCurrentItem(false);
    // If saving throws, this line isn't reached, so the pane still holds the unsaved element.
    _vLoadNode(current);
  });
  mAddItemPopup();
}

// Goes through setCurrentItem, so saving the old element and loading the new one happen in
// TreeView1Change. Returns false if the tree has no such id.
bool TQVRDataContainerForm::bSelectId(uint32_t id) {
  QTreeWidgetItem* node = pNodeOf(id);
  if (!node) return false;
  TreeView1->setCurrentItem(node);
  return true;
}

// Writes the pane back to the element it was loaded from. The target is _uLoadedId and not the
// current node, as the tree has already moved on when TreeView1Change calls this. It does nothing
// in read-only mode or when no element is loaded.
void TQVRDataContainerForm::vSaveCurrentItem(bool force) {
  if (!_hContainer || !_pItemForm || !_bHasLoaded || _bReadOnly) return;
  if (_pItemForm->bIsModified()) vSetChanged(true);
  _pItemForm->vSaveItem(_hContainer, _uLoadedId, force);
}

// Brings a node's caption and icon up to date after its element was saved. The type is read from
// the stored description, so the save has to come first.
void TQVRDataContainerForm::_vRefreshNode(QTreeWidgetItem* node, uint32_t id) {
  char name[260] = {}, ext[260] = {};
  if (_table.ulCtrGetItem(_hContainer, id, name, 260, ext, 260, nullptr, nullptr)) {
    vError_Delete();
    vcl::iMessageBox(L("Interner Fehler.", "Internal error"), sError(), vcl::MB_OK, this);
    return;
  }
  const bool folder = _bIsFolder(id);
  // Setting text or icon emits itemChanged, which would otherwise arrive as a rename by the user.
  // The old value is restored rather than false, so a caller that is itself filling stays
  // protected.
  const bool wasFilling = _bFilling;
  _bFilling = true;
  node->setText(0, QString::fromStdString(qvr::sNodeCaption(name, ext, folder)));
  const int image = qvr::iGetImageIndex(ext, iGetItemType(id));
  node->setData(0, kImageRole, image);
  node->setIcon(0, _images[size_t(image)]);
  _bFilling = wasFilling;
}

void TQVRDataContainerForm::vOnItemModified() {
  // The pane reports for the element it holds, which need not be the selected node any more
  // (a change found while the selection moves on): that element's own node is refreshed.
  if (!_hContainer || _uLoadedId == 0 || !_bHasLoaded || _bReadOnly) return;
  QTreeWidgetItem* node = pNodeOf(_uLoadedId);
  if (!node) return;
  _pItemForm->vSaveItem(_hContainer, _uLoadedId, false);
  _vRefreshNode(node, _uLoadedId);
  vSetChanged(true);
}

void TQVRDataContainerForm::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Done on each showing, since the splitter has its real sizes only once the page is laid out;
  // the stored window size is read just the first time.
  _vFitTree();
  if (!_bShown) {
    _bShown = true;
    FormShow();
  }
}

void TQVRDataContainerForm::FormShow() {
  // The size applies only while the page is a window of its own.
  if (isWindow()) vcl::vReadFormSize(*this, "QVRDataContainerForm");
}

void TQVRDataContainerForm::closeEvent(QCloseEvent* event) {
  FormClose();
  QWidget::closeEvent(event);
}

void TQVRDataContainerForm::FormClose() {
  vcl::vRunUserAction(__FILE__, [&] {
    // Only an edited item is written back, and never in read-only mode.
    if (_pItemForm && _pItemForm->bIsModified()) vSaveCurrentItem(true);
  });
  vcl::vWriteFormSize(*this, "QVRDataContainerForm");
}

// The common gate of the commands that change the container: not during a fill, not read-only,
// with a container, and not while files are being added. Saving a file to disk has its own test,
// as it is allowed in read-only mode too.
bool TQVRDataContainerForm::_bCanEdit() const { return !_bFilling && !_bReadOnly && _hContainer && !_bAdding; }

void TQVRDataContainerForm::_vSetCommandsEnabled(bool enabled) {
  // Disabling switches off the whole menu. Enabling changes nothing in this loop; mAddItemPopup
  // below works out afresh which commands apply.
  for (QAction* a : mAddItem->actions()) a->setEnabled(enabled && a->isEnabled());
  TreeView1->setDragEnabled(enabled && !_bReadOnly);
  if (enabled) mAddItemPopup();
}

// Works out which commands fit the selected node. At most one of root, folder and file becomes
// true, and without a node or container all three stay false, which leaves every command of the
// menu that depends on them disabled.
void TQVRDataContainerForm::mAddItemPopup() {
  bool root = false, folder = false, file = false;
  uint32_t count = 0, index = 0, n = 0, parent = 0;
  bool clipboard = false;
  QTreeWidgetItem* node = TreeView1->currentItem();
  try {
    if (node && _hContainer && _bBound) {
      const uint32_t id = uNodeId(node);
      const bool isFolder = _bIsFolder(id);
      root = id == 0;
      folder = !root && isFolder;
      file = !root && !isFolder;
      if (isFolder) QVR_CHECK(_table.ulCtrGetNumberItems(_hContainer, id, &count));
      if (!root) {
        QVR_CHECK(_table.ulCtrGetItemPosition(_hContainer, id, &parent, &index));
        QVR_CHECK(_table.ulCtrGetNumberItems(_hContainer, parent, &n));
      }
    }
  } catch (const qv::Error& e) {
    qv::ErrorMessageBox(e);
    qv::deleteError();
  }
  const bool editable = !_bReadOnly && !_bAdding && _hContainer;
  // The clipboard is opened only where pasting is possible at all; if that fails, the error is
  // dropped and the paste command stays off.
  if ((root || folder) && editable && qApp) {
    QVCLIPHANDLE h = 0;
    if (ulClipBoard_CreateHandle(0, &h) == 0) {
      uint32_t formats = 0;
      ulClipBoard_GetNumberFormat(h, &formats);
      for (uint32_t i = 0; i < formats && !clipboard; ++i) {
        uint32_t f = 0;
        if (ulClipBoard_GetFormat(h, i, &f, 0) == 0)
          clipboard = std::find(DataItemClipboardFormats.begin(), DataItemClipboardFormats.end(), f) !=
                      DataItemClipboardFormats.end();
      }
      ulClipBoard_DeleteHandle(&h);
    } else {
      ulError_GetCode();
      vError_Delete();
    }
  }
  miFileSaveAs->setEnabled(file && !_bAdding);
  miClearFolder->setEnabled(editable && (root || folder) && count > 0);
  miDeleteItem->setEnabled(editable && (folder || file));
  miDeleteItem->setText(QString::fromStdString(folder ? L("Ordner löschen", "Delete folder")
                                                      : L("Datei löschen", "Delete file")));
  miMoveUpItem->setEnabled(editable && (folder || file) && index > 0);
  // The numbers are unsigned, so n > 0 has to be tested first: with n = 0, n - 1 would be
  // 4294967295 and the command would be on. With three elements, index 1 may go down, while index
  // 2 may not, as 2 < 2 is false.
  miMoveDownItem->setEnabled(editable && (folder || file) && n > 0 && index < n - 1);
  // An element directly below the root has parent 0 and no outer folder to move to.
  miMoveLeftItem->setEnabled(editable && (folder || file) && parent != 0);
  miAddFileItem->setEnabled(editable && (root || folder));
  miAddFolder->setEnabled(editable && (root || folder));
  miAddClpbrdItem->setEnabled(editable && (root || folder) && clipboard);
  miShowItemContentDataSeparator->setVisible(_iAccessLevel >= 2);
  miShowItemContentData->setVisible(_iAccessLevel >= 2);
  miShowItemContentData->setEnabled(file && !_bAdding);
}

// --- rename

void TQVRDataContainerForm::_vRenameByUser(QTreeWidgetItem* node, int) {
  if (_bFilling || !node) return;
  TreeView1Edited(node, node->text(0).toStdString());
}

// Turns an edited caption into a new element name, or puts the old caption back if the name is
// refused, unchanged or declined by the user. The node is updated in place; the tree isn't
// rebuilt.
void TQVRDataContainerForm::TreeView1Edited(QTreeWidgetItem* node, const std::string& typed) {
  const uint32_t id = uNodeId(node);
  if (_bFilling || _bReadOnly || !_hContainer || !node || node->data(0, kIdRole).toUInt() <= 1) return;
  // The setText calls below would otherwise come back in here through itemChanged.
  _bFilling = true;
  bool renamed = false;
  vcl::vRunUserAction(__FILE__, [&] {
    const bool folder = _bIsFolder(id);
    char oldName[256] = {}, ext[256] = {};
    QVR_CHECK(_table.ulCtrGetItem(_hContainer, id, oldName, 255, ext, 255, nullptr, nullptr));
    std::string name = typed;
    // Trailing blanks go first, or the suffix comparison below would miss. A text of nothing but
    // blanks becomes empty, as npos + 1 is 0.
    name.erase(name.find_last_not_of(' ') + 1);
    if (!folder) {
      // A file's caption shows the extension in brackets, and that part isn't name. With ".jpg",
      // "photo (.jpg)" loses its last 7 characters and gives "photo"; a typed "photo" without the
      // suffix gives the same. Folders skip this, so brackets in their names survive.
      const std::string suffix = std::string(" (") + ext + ")";
      if (name.size() >= suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
        name.erase(name.size() - suffix.size());
    }
    // The name as the new-folder dialog takes one: without blanks before and after it.
    name = qvr::sTypedElementName(name);
    const std::string caption = qvr::sNodeCaption(name, ext, folder);
    auto restore = [&] { node->setText(0, QString::fromStdString(qvr::sNodeCaption(oldName, ext, folder))); };
    // The names follow the one rule of the container's names.
    const std::string refusal = qvr::sElementNameRefusal(
        name, folder ? qvr::ENameUse::kRenameFolder : qvr::ENameUse::kRenameFile, qvr::sNodeCaption(oldName, ext, folder));
    if (!refusal.empty()) {
      vcl::iMessageBox(refusal, sError(), vcl::MB_OK | vcl::MB_ICONSTOP, this);
      restore();
      return;
    }
    if (name == oldName) {
      // Even with the name unchanged the visible text may differ, for instance if the user deleted
      // the suffix.
      restore();
      return;
    }
    uint32_t parent = 0, index = 0;
    QVR_CHECK(_table.ulCtrGetItemPosition(_hContainer, id, &parent, &index));
    if (!_bMayTakeName(id, parent, qvr::sElementName(name, ext), true)) {
      restore();
      return;
    }
    QVR_CHECK(_table.ulCtrRename(_hContainer, id, name.c_str()));
    node->setText(0, QString::fromStdString(caption));
    // The pane is loaded again so that it shows the element under its new name, and the loaded id
    // is set to match.
    _pItemForm->vSetItem(_hContainer, id);
    _uLoadedId = id;
    _bHasLoaded = true;
    renamed = true;
  });
  _bFilling = false;
  if (renamed) vSetChanged(true);
}

// --- delete, clear, new folder

void TQVRDataContainerForm::miDeleteItemClick() {
  QTreeWidgetItem* node = TreeView1->currentItem();
  // The raw role value is tested: the root (1) passes and is cleared rather than deleted, a node
  // without data (0) is turned away.
  if (!_bCanEdit() || !node || node->data(0, kIdRole).toUInt() < 1) return;
  vcl::vRunUserAction(__FILE__, [&] {
    const uint32_t id = uNodeId(node);
    const bool folder = _bIsFolder(id);
    const std::string caption = node->text(0).toStdString();
    const std::string question =
        id == 0 ? qv::format(L("Soll der Ordner '%s' geleert werden?", "Clear the folder '%s'?"), caption.c_str())
                : qv::format(L("Soll der Eintrag '%s' gelöscht werden?", "Delete the item '%s'?"), caption.c_str());
    if (vcl::iMessageBox(question, L("Warnung", "Warning"), vcl::MB_YESNO | vcl::MB_ICONWARNING | vcl::MB_DEFBUTTON2,
                         this) != vcl::IDYES)
      return;
    vSaveCurrentItem(false);
    // The next selection is chosen while the nodes still exist: the following sibling, else the
    // preceding one, else the parent. Deleting the last of three children (at = 2) selects the
    // child at 1.
    uint32_t select = 0;
    if (id != 0) {
      QTreeWidgetItem* parent = node->parent();
      const int at = parent->indexOfChild(node);
      if (at + 1 < parent->childCount()) select = uNodeId(parent->child(at + 1));
      else if (at > 0) select = uNodeId(parent->child(at - 1));
      else select = uNodeId(parent);
    }
    const uint32_t r = id == 0 ? _table.ulCtrClearFolder(_hContainer, 0)
                       : folder ? _table.ulCtrDeleteFolder(_hContainer, id, 1)
                                : _table.ulCtrDeleteItem(_hContainer, id);
    if (r) {
      _vShowDeleteFailed();
      return;
    }
    // Must precede vFillTree: the pane still refers to the deleted element, and a change it
    // reports while being emptied would make vOnItemModified save to an id that is gone.
    _bHasLoaded = false;
    vFillTree(select);
    vSetChanged(true);
  });
}

// A delete or clear the library refused: its error is dropped and the user told.
void TQVRDataContainerForm::_vShowDeleteFailed() {
  vError_Delete();
  vcl::iMessageBox(L("Interner Fehler beim Löschen eines Eintrags.\nDer Vorgang wird abgebrochen.",
                     "Internal error while deleting the item.\nThe process is terminated."),
                   sError(), vcl::MB_OK, this);
}

void TQVRDataContainerForm::miClearFolderClick() {
  QTreeWidgetItem* node = TreeView1->currentItem();
  if (!_bCanEdit() || !node || node->data(0, kIdRole).toUInt() < 1) return;
  const uint32_t id = uNodeId(node);
  if (!_bIsFolder(id)) return;
  const std::string question = qv::format(L("Soll der Ordner '%s' geleert werden?", "Clear the folder '%s'?"),
                                          node->text(0).toStdString().c_str());
  if (vcl::iMessageBox(question, L("Warnung", "Warning"), vcl::MB_YESNO | vcl::MB_ICONWARNING | vcl::MB_DEFBUTTON2,
                       this) != vcl::IDYES)
    return;
  vSaveCurrentItem(false);
  if (_table.ulCtrClearFolder(_hContainer, id)) {
    _vShowDeleteFailed();
    return;
  }
  _bHasLoaded = false;
  // The folder itself survives, so its id can stay selected.
  vFillTree(id);
  vSetChanged(true);
}

void TQVRDataContainerForm::miAddFolderClick() {
  QTreeWidgetItem* node = TreeView1->currentItem();
  if (!_bCanEdit() || !node) return;
  const uint32_t folder = uNodeId(node);
  if (!_bIsFolder(folder)) return;
  std::string name;
  TGetFolderItemNameForm dialog(this, _table, _hContainer, folder, name);
  // The dialog gets name by reference and fills it in; the container isn't touched unless it ends
  // with OK.
  if (vcl::iShowModal(dialog) != vcl::mrOk) return;
  vSaveCurrentItem(false);
  uint32_t id = 0;
  // The library creates the folder first and returns its id; the name is then given in a second
  // step through that id.
  QVR_CHECK(_table.ulCtrNewFolder(_hContainer, folder, &id));
  QVR_CHECK(_table.ulCtrRename(_hContainer, id, name.c_str()));
  _bHasLoaded = false;
  vFillTree(id);
}

// --- moves

void TQVRDataContainerForm::_vMoveSelected(
    const std::function<bool(uint32_t id, uint32_t& folder, uint32_t& index)>& target) {
  // Common course of the three move commands. The callback receives the element's present folder
  // and index and overwrites them with the destination, or returns false if there is nowhere to
  // go. Asking, saving, moving and refilling then run the same way for all of them.
  QTreeWidgetItem* node = TreeView1->currentItem();
  if (!_bCanEdit() || !node || uNodeId(node) == 0) return;
  vcl::vRunUserAction(__FILE__, [&] {
    const uint32_t id = uNodeId(node);
    uint32_t folder = 0, index = 0;
    QVR_CHECK(_table.ulCtrGetItemPosition(_hContainer, id, &folder, &index));
    // Kept apart because the callback may overwrite folder, and _bMayMoveInto needs both ends of
    // the move.
    const uint32_t from = folder;
    if (!target(id, folder, index)) return;
    if (!_bMayMoveInto(id, from, folder)) return;
    vSaveCurrentItem(false);
    QVR_CHECK(_table.ulCtrMoveItem(_hContainer, id, folder, index));
    _bHasLoaded = false;
    vFillTree(id);
    vSetChanged(true);
  });
}

void TQVRDataContainerForm::miMoveUpItemClick() {
  _vMoveSelected([](uint32_t, uint32_t&, uint32_t& index) {
    if (index == 0) return false;
    --index;
    return true;
  });
}

void TQVRDataContainerForm::miMoveDownItemClick() {
  _vMoveSelected([this](uint32_t, uint32_t& folder, uint32_t& index) {
    uint32_t n = 0;
    QVR_CHECK(_table.ulCtrGetNumberItems(_hContainer, folder, &n));
    // With three elements, index 2 gives 3 >= 3, so the last one stays where it is.
    if (index + 1 >= n) return false;
    ++index;
    return true;
  });
}

void TQVRDataContainerForm::miMoveLeftItemClick() {
  // Directly after its former folder, in that folder's own folder.
  _vMoveSelected([this](uint32_t, uint32_t& folder, uint32_t& index) {
    if (folder == 0) return false;
    uint32_t grand = 0, p = 0;
    QVR_CHECK(_table.ulCtrGetItemPosition(_hContainer, folder, &grand, &p));
    folder = grand;
    // If the former folder is at index 2 in its own folder, the element lands at index 3 there.
    index = p + 1;
    return true;
  });
}

// --- drag and drop

bool TQVRDataContainerForm::TreeView1DragOver(QTreeWidgetItem* target) {
  // Tells whether the selected element may be dropped on the target. It serves the drag feedback
  // as well as the drop itself, so both follow the same rule. The root can't be dragged, and
  // nothing drops on itself.
  QTreeWidgetItem* selected = TreeView1->currentItem();
  if (_bFilling || _bReadOnly || !_hContainer || _bAdding || !target || !selected || target == selected ||
      uNodeId(selected) == 0)
    return false;
  // A folder never goes into its own sub-tree.
  for (QTreeWidgetItem* p = target; p; p = p->parent())
    if (p == selected) return false;
  return true;
}

// A drop on a folder makes the element its first entry; a drop on a file puts it directly after
// that file, in the file's folder.
void TQVRDataContainerForm::TreeView1DragDrop(QTreeWidgetItem* target) {
  QTreeWidgetItem* selected = TreeView1->currentItem();
  if (!TreeView1DragOver(target)) return;
  vcl::vRunUserAction(__FILE__, [&] {
    const uint32_t id = uNodeId(selected);
    const uint32_t targetId = uNodeId(target);
    uint32_t from = 0, fromIndex = 0;
    QVR_CHECK(_table.ulCtrGetItemPosition(_hContainer, id, &from, &fromIndex));
    uint32_t folder = 0, index = 0;
    if (_bIsFolder(targetId)) {
      // Already the first entry of that folder, so there is nothing to move and the container
      // isn't marked as changed.
      if (from == targetId && fromIndex == 0) return;
      folder = targetId;
      index = 0;
    } else {
      uint32_t targetIndex = 0;
      QVR_CHECK(_table.ulCtrGetItemPosition(_hContainer, targetId, &folder, &targetIndex));
      if (folder == from && targetIndex + 1 == fromIndex) return;  // already right after the target
      // The position after the target once the dragged element has left the folder.
      if (folder == from && fromIndex < targetIndex) --targetIndex;
      // In A B C D, dragging A (0) onto C (2) lowers targetIndex to 1 and gives index 2: B C A D.
      // Dragging D (3) onto A (0) needs no correction and gives index 1: A D B C.
      index = targetIndex + 1;
    }
    if (!_bMayMoveInto(id, from, folder)) return;
    vSaveCurrentItem(false);
    QVR_CHECK(_table.ulCtrMoveItem(_hContainer, id, folder, index));
    _bHasLoaded = false;
    vFillTree(id);
    vSetChanged(true);
  });
}

// A move within one folder brings in no new name, so it passes without a question.
bool TQVRDataContainerForm::_bMayMoveInto(uint32_t id, uint32_t from, uint32_t folder) {
  if (folder == from) return true;
  // A move into a folder that holds the name asks, as adding the element there would.
  char name[256] = {}, ext[256] = {};
  QVR_CHECK(_table.ulCtrGetItem(_hContainer, id, name, 255, ext, 255, nullptr, nullptr));
  return _bMayTakeName(id, folder, qvr::sElementName(name, ext), false);
}

// Equal names in one folder are permitted if the user agrees; this asks, with No as the default
// button. The rename flag only selects the wording. True means the caller may go on.
bool TQVRDataContainerForm::_bMayTakeName(uint32_t id, uint32_t folder, const std::string& elementName, bool rename) {
  if (!_bNameExists(folder, elementName, id)) return true;
  // The root is no element and has no stored name, so its tree caption stands in for it in the
  // question.
  std::string target = L("Datenobjekte", "Data objects");
  if (folder != 0) {
    char folderName[256] = {};
    QVR_CHECK(_table.ulCtrGetItem(_hContainer, folder, folderName, 255, nullptr, 0, nullptr, nullptr));
    target = folderName;
  }
  const std::string question =
      rename ? qv::format(L("Der Ordner '%s' enthält bereits einen Eintrag mit dem Namen '%s'.\r\nSoll der Eintrag "
                            "trotzdem umbenannt werden?",
                            "The folder '%s' already contains an element with the name '%s'.\r\nShall the item be "
                            "renamed anyway?"),
                          target.c_str(), elementName.c_str())
             : qv::format(L("Der Ordner '%s' enthält bereits einen Eintrag mit dem Namen '%s'.\r\nSoll der Eintrag "
                            "trotzdem dorthin verschoben werden?",
                            "The folder '%s' already contains an element with the name '%s'.\r\nShall the item be "
                            "moved there anyway?"),
                          target.c_str(), elementName.c_str());
  return vcl::iMessageBox(question, L("Warnung", "Warning"), vcl::MB_YESNO | vcl::MB_ICONQUESTION | vcl::MB_DEFBUTTON2,
                          this) == vcl::IDYES;
}

// --- save as, content data

void TQVRDataContainerForm::miFileSaveAsClick() {
  QTreeWidgetItem* node = TreeView1->currentItem();
  if (_bFilling || !_hContainer || !node || _bAdding) return;
  vcl::vRunUserAction(__FILE__, [&] {
    const uint32_t id = uNodeId(node);
    char name[260] = {}, ext[260] = {};
    const void* data = nullptr;
    uint32_t size = 0;
    if (_table.ulCtrGetItem(_hContainer, id, name, 260, ext, 260, &data, &size)) {
      vError_Delete();
      vcl::iMessageBox(L("Interner Fehler.", "Internal error"), sError(), vcl::MB_OK, this);
      return;
    }
    SaveDialog1.Filter = _pItemForm ? _pItemForm->sGetSaveFilter(ext) : std::string();
    SaveDialog1.FileName = std::string(name) + ext;
    if (!SaveDialog1.Execute(this)) return;
    const std::string path = SaveDialog1.FileName;
    // Checked beforehand because replacing a file by renaming needs rights on the directory and
    // not on the file: a write-protected target would otherwise be overwritten without a word.
    if (::access(path.c_str(), F_OK) == 0 && ::access(path.c_str(), R_OK | W_OK) != 0) {
      vcl::iMessageBox(qv::format(L("Datei '%s': Zugriff verweigert!", "File '%s': access denied!"), path.c_str()),
                       sError(), vcl::MB_OK, this);
      return;
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
      // Written beside the target and renamed over it: no partial file, an old one unharmed.
      qv::writeFileAtomically(path, std::string_view(static_cast<const char*>(data), data ? size : 0));
    } catch (const qv::Error& e) {
      // Which file and why (in use, write-protected, the disk full) follows the sentence.
      const std::string why = e.text();
      qv::deleteError();
      QApplication::restoreOverrideCursor();
      vcl::iMessageBox(std::string(L("Fehler beim Schreiben der Datei.", "Error writing file to disc.")) + "\n" + why,
                       sError(), vcl::MB_OK, this);
      return;
    }
    QApplication::restoreOverrideCursor();
  });
}

void TQVRDataContainerForm::miShowItemContentDataClick() {
  QTreeWidgetItem* node = TreeView1->currentItem();
  if (_bFilling || !_hContainer || !node || node->data(0, kIdRole).toUInt() < 1) return;
  const uint32_t id = uNodeId(node);
  uint8_t folder = 0;
  if (_table.ulCtrIsFolder(_hContainer, id, &folder)) {
    vError_Delete();
    return;
  }
  const char* text = nullptr;
  uint32_t size = 0;
  QVR_CHECK(_table.ulCtrGetDescription(_hContainer, id, &text, &size));
  QVR_CHECK(ulIniFile_ReadFileFromStringA(_hIni, text && size ? std::string(text, size).c_str() : ""));
  std::string settings;
  if (ulIniFile_EntryExistsA(_hIni, "IniData", "Data")) {
    uint32_t n = 0;
    // The first call has no buffer and just asks for the length; the second fetches that many
    // bytes.
    QVR_CHECK(ulIniFile_ReadBinaryDataA(_hIni, "IniData", "Data", nullptr, 0, &n));
    settings.assign(n, '\0');
    if (n) QVR_CHECK(ulIniFile_ReadBinaryDataA(_hIni, "IniData", "Data", settings.data(), n, nullptr));
    // Cuts the text at the first zero byte: of 10 bytes with a zero at position 3, three
    // characters remain for the message.
    settings = settings.c_str();
  }
  int32_t type = -1;
  // Reads from the description parsed above, so nothing that refills _hIni, such as iGetItemType,
  // may come in between.
  QVR_CHECK(ulIniFile_ReadLongA(_hIni, "DataItemFileType", "Type", -1, &type));
  vcl::iMessageBox(qv::format(L("Dateityp: '%s'\nBeschreibungsdaten:\n\n%s", "File type: '%s'\nContent data:\n\n%s"),
                              qvr::sGetItemTypeName(type).c_str(), settings.c_str()),
                   L("Beschreibungsdaten", "Content data"), vcl::MB_OK | vcl::MB_SYSTEMMODAL, this);
}

#include "moc_TQVRDataContainerForm.cpp"
