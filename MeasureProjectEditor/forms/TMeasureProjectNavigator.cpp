#include "TMeasureProjectNavigator.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <algorithm>
#include <functional>
#include <optional>
#include <utility>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QSplitter>
#include <QStatusBar>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "QVMemIniFile.h"
#include "TDistPictManager.h"
#include "TLanguage.h"
#include "TMeasureLogForm.h"
#include "TMeasureProjectResultForm.h"
#include "TMeasureResultForm.h"
#include "TextCodec.h"
#include "VclAnswers.h"
#include "VclErrorBox.h"
#include "VclScreen.h"
#include "qvexception.h"
#include "VclText.h"

namespace {

using langtext::L;
using langtext::Q;

constexpr int kKindRole = Qt::UserRole;
constexpr int kMainRole = Qt::UserRole + 1;
constexpr int kSupplementRole = Qt::UserRole + 2;
constexpr int kNameRole = Qt::UserRole + 4;
constexpr int kFilenameRole = Qt::UserRole + 5;
constexpr int kDamageRole = Qt::UserRole + 6;

// A name on disk as the tree shows it (a folder copied from Windows may carry Windows-1252).
QString qsShown(const std::string& name) { return QString::fromStdString(qv::toUtf8(name)); }

// The panel of the shown view: at least 600 x 600, and as large as the view needs (a
// measurement with many pages asks for more), so the splitter and the window make room.
class TViewPanel : public QWidget {
 public:
  using QWidget::QWidget;
  QSize minimumSizeHint() const override { return QWidget::minimumSizeHint().expandedTo(QSize(600, 600)); }
};

// The tree asks for the width of the names it shows (with its frame and a scroll bar) beside the
// view `beside` shows, as far as its window then still fits its screen: the names of unfolded
// supplements beside a measurement's pages made a maximised window 1291 px wide on a 1280 px
// screen. Narrower, its names' column scrolls sideways. Asked each time the layouts are done,
// the room follows the view shown.
class TNamesTree : public QTreeWidget {
 public:
  using QTreeWidget::QTreeWidget;
  QWidget* pBeside = nullptr;
  QSize minimumSizeHint() const override {
    const int names = sizeHintForColumn(0);  // the shown rows
    const int around = 2 * frameWidth() + style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    int width = names + around;
    const QWidget& top = *window();
    if (const QScreen* s = top.screen(); s && pBeside) {
      const auto* splitter = qobject_cast<const QSplitter*>(parentWidget());
      const int frame = top.frameGeometry().width() - top.width();
      width = std::min(width, s->availableGeometry().width() - frame - pBeside->minimumSizeHint().width() -
                                  (splitter ? splitter->handleWidth() : 0));
    }
    return QSize(std::max(kLeast, width), QTreeWidget::minimumSizeHint().height());
  }

 private:
  static constexpr int kLeast = 100;
};

}  // namespace

TMeasureProjectNavigator::TNodeRecord TMeasureProjectNavigator::rGetRecord(const QTreeWidgetItem* node) {
  TNodeRecord r;
  if (!node) return r;
  r.eKind = static_cast<ENodeKind>(node->data(0, kKindRole).toInt());
  r.iMain = node->data(0, kMainRole).toInt();
  r.iSupplement = node->data(0, kSupplementRole).toInt();
  r.sName = node->data(0, kNameRole).toByteArray().toStdString();
  r.sFilename = node->data(0, kFilenameRole).toByteArray().toStdString();
  r.sDamage = node->data(0, kDamageRole).toByteArray().toStdString();
  return r;
}

TMeasureProjectNavigator::TMeasureProjectNavigator(QWidget* owner, uint8_t accessLevel)
    : QDialog(owner), _ucAccessLevel(accessLevel), _rProjectParam(_rProjectName) {
  setObjectName("MeasureProjectNavigator");
  resize(828, 677);
  auto* l = new QVBoxLayout(this);
  l->setContentsMargins(0, 0, 0, 0);
  l->setSpacing(0);
  MainMenu = new QMenuBar(this);
  Datei1 = MainMenu->addMenu(QString());
  Datei1->setObjectName("Datei1");
  Beenden1 = Datei1->addAction(QString());
  Beenden1->setObjectName("Beenden1");
  l->setMenuBar(MainMenu);
  Splitter1 = new QSplitter(Qt::Horizontal, this);
  auto* tree = new TNamesTree(Splitter1);
  TreeView1 = tree;
  TreeView1->setObjectName("TreeView1");
  TreeView1->setHeaderHidden(true);
  TreeView1->setIndentation(19);
  TreeView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
  TreeView1->setContextMenuPolicy(Qt::CustomContextMenu);
  Panel2 = new TViewPanel(Splitter1);
  Panel2->setObjectName("Panel2");
  tree->pBeside = Panel2;
  auto* views = new QVBoxLayout(Panel2);
  views->setContentsMargins(0, 0, 0, 0);
  lbDamaged = new QLabel(Panel2);
  lbDamaged->setObjectName("lbDamaged");
  lbDamaged->setWordWrap(true);
  lbDamaged->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  lbDamaged->setTextInteractionFlags(Qt::TextSelectableByMouse);
  lbDamaged->setContentsMargins(8, 8, 8, 8);
  lbDamaged->hide();
  views->addWidget(lbDamaged);
  Splitter1->setStretchFactor(1, 1);
  Splitter1->setSizes({209, 828 - 209});
  l->addWidget(Splitter1, 1);
  StatusBar1 = new QStatusBar(this);
  l->addWidget(StatusBar1);
  pmTreeView = new QMenu(this);
  pmTreeView->setObjectName("pmTreeView");
  miPMDelete = pmTreeView->addAction(QString());
  miPMDelete->setObjectName("miPMDelete");
  miPMRename = pmTreeView->addAction(QString());
  miPMRename->setObjectName("miPMRename");

  connect(Beenden1, &QAction::triggered, this, &TMeasureProjectNavigator::Beenden1Click);
  connect(TreeView1, &QTreeWidget::currentItemChanged, this,
          [this](QTreeWidgetItem* current, QTreeWidgetItem*) { TreeView1Change(current); });
  connect(TreeView1, &QTreeWidget::itemExpanded, this, &TMeasureProjectNavigator::_vFitTreeWidth);
  connect(TreeView1, &QTreeWidget::itemCollapsed, this, &TMeasureProjectNavigator::_vFitTreeWidth);
  connect(pmTreeView, &QMenu::aboutToShow, this, &TMeasureProjectNavigator::pmTreeViewPopup);
  connect(TreeView1, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& p) { pmTreeView->popup(TreeView1->viewport()->mapToGlobal(p)); });
  connect(miPMDelete, &QAction::triggered, this, &TMeasureProjectNavigator::miPMDeleteClick);
  connect(miPMRename, &QAction::triggered, this, &TMeasureProjectNavigator::miPMRenameClick);
  // A measurement's pages ask for more room than the project view: the window grows to them
  // once their layouts are done, after it was placed, and must stay on its screen then.
  vcl::vKeepOnScreen(*this);
  FormCreate();
}

void TMeasureProjectNavigator::FormCreate() {
  vcl::vRunUserAction("TMeasureProjectNavigator::FormCreate", [this] {
    _pProjectResultForm = new TMeasureProjectResultForm(nullptr);
    _pMeasureResultForm = new TMeasureResultForm(nullptr, _ucAccessLevel);
    // Nothing here is written back to the project: both views show in view mode, also
    // the pages they create later.
    _pProjectResultForm->vSetReadOnly(true);
    _pMeasureResultForm->vSetReadOnly(true);
    _vSetLanguageTexts();
    vFillTree(nullptr, nullptr);
  });
}

void TMeasureProjectNavigator::_vSetLanguageTexts() {
  setWindowTitle(Q("Messprojekt-Navigator", "Measuring project navigator"));
  Datei1->setTitle(Q("Datei", "File"));
  Beenden1->setText(Q("Beenden", "Close"));
  miPMDelete->setText(Q("Löschen", "Delete"));
  miPMRename->setText(Q("Umbenennen...", "Rename..."));
}

void TMeasureProjectNavigator::_vFitTreeWidth() {
  // The names' column is never narrower than the names: a narrower tree scrolls sideways.
  TreeView1->header()->setMinimumSectionSize(static_cast<const QAbstractItemView*>(TreeView1)->sizeHintForColumn(0));
  TreeView1->updateGeometry();
}

TMeasureProjectNavigator::~TMeasureProjectNavigator() {
  delete _pProjectResultForm;
  delete _pMeasureResultForm;
  _pProjectResultForm = nullptr;
  _pMeasureResultForm = nullptr;
  // A shown container initialised the process-wide camera model from its header: the
  // product configuration's model comes back.
  try {
    TDistPictManager* model = TDistPictManager::GetInstanz();
    model->vInit(nullptr);
    model->vCalc();
  } catch (...) {
    qv::deleteError();
  }
}

QTreeWidgetItem* TMeasureProjectNavigator::_pAddNode(QTreeWidgetItem* parent, const TNodeRecord& record) {
  auto* node = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(TreeView1);
  node->setText(0, record.eKind == ENodeKind::Group ? Q("Ergänzungsmessung(en)", "Supplementary measurement(s)")
                                                    : qsShown(record.sName));
  node->setData(0, kKindRole, static_cast<int>(record.eKind));
  node->setData(0, kMainRole, record.iMain);
  node->setData(0, kSupplementRole, record.iSupplement);
  node->setData(0, kNameRole, QByteArray::fromStdString(record.sName));
  node->setData(0, kFilenameRole, QByteArray::fromStdString(record.sFilename));
  node->setData(0, kDamageRole, QByteArray::fromStdString(record.sDamage));
  return node;
}

void TMeasureProjectNavigator::vFillTree(const char* projectToSelect, const char* measurementToSelect,
                                         int entryToSelect) {
  try {
    _vSelect(_pFill(projectToSelect, measurementToSelect, entryToSelect));
  }
  QV_CATCH_TRACE("TMeasureProjectNavigator::vFillTree()")
}

void TMeasureProjectNavigator::_vSelect(QTreeWidgetItem* select) {
  if (select) {
    TreeView1->setCurrentItem(select);  // raises the change handler, as a user's selection does
    TreeView1->scrollToItem(select);
  } else {
    // 4.
    vShowNode(nullptr);
  }
}

QTreeWidgetItem* TMeasureProjectNavigator::_pFill(const char* projectToSelect, const char* measurementToSelect,
                                                  int entryToSelect) {
  try {
    // 1. Selecting while filling would show nodes half built: the selection is made at the end.
    QTreeWidgetItem* select = nullptr;
    {
      const QSignalBlocker block(TreeView1);
      TreeView1->clear();
    }
    // 2.
    const std::vector<std::string> names = _rProjectList.svrGetProjectList(3);
    // The project defaults (the information template): without them no project is read.
    std::optional<TMeasureProjectParamR> fresh;
    if (!names.empty()) fresh.emplace(_rProjectName);
    // 3.
    for (size_t i = 0; i < names.size(); ++i) {
      const std::string& name = names[i];
      // Each project is read on its own: one that cannot be read is listed as damaged, with
      // why, and the others as they are (the first damaged one ended the list).
      _rProjectName.vSetFolderName(name);
      std::string file;
      _rProjectName.vGetFilename(file);
      // A folder whose project file is no file to read is damaged as it is listed.
      std::string damage = _rProjectList.sGetDamage(name);
      try {
        if (damage.empty()) {
          QVStdIniFile ini{TIniFilename(file)};
          _rProjectParam = *fresh;
          _rProjectParam.vReadIni(&ini, nullptr, nullptr);
        }
      } catch (const qv::Error& e) {
        damage = e.text();
        qv::deleteError();
      } catch (const std::exception& e) {
        damage = e.what();
      }
      QTreeWidgetItem* projectNode;
      {
        const QSignalBlocker block(TreeView1);
        projectNode = _pAddNode(nullptr, {ENodeKind::Project, -1, -1, name, "", damage});
        if (!damage.empty()) {
          projectNode->setText(0, qsShown(name) + " " + Q("(beschädigt)", "(damaged)"));
          projectNode->setIcon(0, style()->standardIcon(QStyle::SP_MessageBoxWarning));
          projectNode->setToolTip(0, _sDamageText(file, damage));
        }
      }
      // A measurement to select that is gone (another program changed the project): its project.
      if ((i == 0 && !projectToSelect && !measurementToSelect) || (projectToSelect && name == projectToSelect))
        select = projectNode;
      if (!damage.empty()) continue;
      TMeasureListParamR& list = _rProjectParam.rGetMeasureListParam();
      const QSignalBlocker block(TreeView1);
      for (int j = 0; j < list.iGetListLength(false); ++j) {
        TMeasureParamR& entry = list.rGetEntry(j, false, nullptr);
        const std::string label = entry.sGetLabel();
        QTreeWidgetItem* m =
            _pAddNode(projectNode, {ENodeKind::Measurement, j, -1, label, entry.srGetFilename(0), ""});
        if (projectToSelect && measurementToSelect && name == projectToSelect && label == measurementToSelect &&
            (entryToSelect < 0 || entryToSelect == j))
          select = m;
        if (entry.bIsSupplementMeasureList()) {
          // The group stands for its main measurement's merged result: it carries its names.
          QTreeWidgetItem* group = _pAddNode(m, {ENodeKind::Group, j, -1, label, entry.srGetFilename(0), ""});
          auto& supplements = entry.rGetSupplementList();
          for (size_t k = 0; k < supplements.size(); ++k)
            _pAddNode(group, {ENodeKind::Supplement, j, static_cast<int>(k), supplements[k]->sGetLabel(),
                              supplements[k]->srGetFilename(0), ""});
        }
      }
    }
    _vFitTreeWidth();
    return select;
  }
  QV_CATCH_TRACE("TMeasureProjectNavigator::_pFill()")
}

QString TMeasureProjectNavigator::_sDamageText(const std::string& file, const std::string& damage) {
  // The reason names the file already where it begins so: said once.
  const std::string prefix = qv::format(L("Datei '%s': ", "File '%s': "), file.c_str());
  const std::string why = damage.rfind(prefix, 0) == 0 ? damage.substr(prefix.size()) : damage;
  return QString::fromStdString(qv::format(L("Die Projektdatei ist beschädigt; das Projekt wird nicht angezeigt.\n\n"
                                             "Datei: %s\nGrund: %s",
                                             "The project file is damaged; the project is not shown.\n\nFile: "
                                             "%s\nReason: %s"),
                                           qv::toUtf8(file).c_str(), why.c_str()));
}

QTreeWidgetItem* TMeasureProjectNavigator::_pProjectOf(QTreeWidgetItem* node) {
  for (QTreeWidgetItem* p = node ? node->parent() : nullptr; p; p = p->parent())
    if (rGetRecord(p).eKind == ENodeKind::Project) return p;
  return nullptr;
}

void TMeasureProjectNavigator::vShowNode(QTreeWidgetItem* node) {
  try {
    if (!node) node = TreeView1->currentItem();
    lbDamaged->hide();
    if (!node) {
      _pProjectResultForm->hide();
      _pMeasureResultForm->hide();
      return;
    }
    const TNodeRecord r = rGetRecord(node);
    if (!r.sDamage.empty()) {
      _pProjectResultForm->hide();
      _pMeasureResultForm->hide();
      _rProjectName.vSetFolderName(r.sName);
      std::string file;
      _rProjectName.vGetFilename(file);
      lbDamaged->setText(_sDamageText(file, r.sDamage));
      lbDamaged->show();
      return;
    }
    auto dock = [this](QWidget* view) {
      if (view->parentWidget() != Panel2) {
        view->setParent(Panel2);
        Panel2->layout()->addWidget(view);
      }
    };
    if (r.eKind == ENodeKind::Project) {
      _pMeasureResultForm->hide();
      _rProjectName.vSetFolderName(r.sName);
      dock(_pProjectResultForm);
      _pProjectResultForm->vShowProject(_rProjectName);
      _pProjectResultForm->show();
      return;
    }
    QTreeWidgetItem* project = _pProjectOf(node);
    if (!project) return;
    _pProjectResultForm->hide();
    _rProjectName.vSetFolderName(rGetRecord(project).sName);
    dock(_pMeasureResultForm);
    // The node names its entry with its place and its names: the view shows it only while the
    // project file still lists it there.
    const TMeasureEntryRef ref{r.iMain, r.iSupplement, r.sFilename, r.sName};
    if (r.eKind == ENodeKind::Group)
      _pMeasureResultForm->vShowMergedMeasure(_rProjectName, ref);
    else
      _pMeasureResultForm->vShowMeasure(_rProjectName, ref);
    _pMeasureResultForm->show();
    const std::string change = _pMeasureResultForm->sGetProjectChange();
    if (change.empty() || _bShowingAgain || _bChangePending) return;
    // Said and the tree filled again once the selection that led here is done: the tree is not
    // rebuilt under its own change handler.
    const std::string projectName = rGetRecord(project).sName;
    const std::string main = r.eKind == ENodeKind::Supplement ? rGetRecord(node->parent()->parent()).sName : r.sName;
    _bChangePending = true;
    QMetaObject::invokeMethod(
        this,
        [this, projectName, r, main, change] {
          _bChangePending = false;
          vcl::vRunUserAction("TMeasureProjectNavigator::vShowNode",
                              [&] { _vProjectChanged(projectName, r, main, change); });
        },
        Qt::QueuedConnection);
  }
  QV_CATCH_TRACE("TMeasureProjectNavigator::vShowNode()")
}

void TMeasureProjectNavigator::_vProjectChanged(const std::string& project, const TNodeRecord& r,
                                                const std::string& main, const std::string& why) {
  vcl::iMessageBox(why + L("\nDie Liste zeigt das Projekt jetzt, wie es ist.", "\nThe list now shows the project as it is."),
                   L("Messprojekt geändert", "Measurement project changed"), vcl::MB_OK | vcl::MB_ICONEXCLAMATION,
                   this);
  // The project as it is now, the node of the same kind and names selected where it still is
  // (elsewhere in the list), else the project; shown once, without a second message.
  const bool before = std::exchange(_bShowingAgain, true);
  struct TRestore {
    bool& flag;
    bool value;
    ~TRestore() { flag = value; }
  } restore{_bShowingAgain, before};
  QTreeWidgetItem* select = _pFill(project.c_str(), main.c_str());
  if (select && rGetRecord(select).eKind == ENodeKind::Measurement && r.eKind != ENodeKind::Measurement) {
    QTreeWidgetItem* projectNode = select->parent();
    QTreeWidgetItem* group = select->childCount() > 0 ? select->child(0) : nullptr;
    select = r.eKind == ENodeKind::Group ? group : nullptr;
    for (int k = 0; group && r.eKind == ENodeKind::Supplement && k < group->childCount(); ++k)
      if (rGetRecord(group->child(k)).sName == r.sName) select = group->child(k);
    if (!select) select = projectNode;
  }
  _vSelect(select);
}

void TMeasureProjectNavigator::TreeView1Change(QTreeWidgetItem* node) {
  vcl::vRunUserAction("TMeasureProjectNavigator::TreeView1Change", [this, node] { vShowNode(node); });
}

void TMeasureProjectNavigator::pmTreeViewPopup() {
  vcl::vRunUserAction("TMeasureProjectNavigator::pmTreeViewPopup", [this] {
    // A project or a main measurement: a group has no entry of its own, and a supplementary
    // measurement belongs to its main measurement, with which it is deleted.
    QTreeWidgetItem* node = TreeView1->currentItem();
    const ENodeKind kind = rGetRecord(node).eKind;
    const bool on = node && (kind == ENodeKind::Project || kind == ENodeKind::Measurement);
    miPMDelete->setEnabled(on);
    miPMRename->setEnabled(on);
  });
}

void TMeasureProjectNavigator::Beenden1Click() {
  vcl::vRunUserAction("TMeasureProjectNavigator::Beenden1Click", [this] { done(vcl::mrCancel); });
}

void TMeasureProjectNavigator::_vShowAgain() { vShowNode(TreeView1->currentItem()); }

namespace {

// Runs a folder operation: its result, and its failure text when it failed or raised (a
// project file damaged since the tree was filled).
bool bRunFolderOperation(TGetMeasureProjectList& list, const std::function<bool()>& operation, std::string& why) {
  try {
    if (operation()) return true;
    why = list.rsGetLastErrTxt();
  } catch (const qv::Error& e) {
    why = e.text();
    qv::deleteError();
  }
  return false;
}

// What a measurement's deletion removes, as the question lists it.
std::string sRemovalText(const TGetMeasureProjectList::TRemoval& r) {
  std::string t = L("\n\nEinträge der Projektdatei:", "\n\nEntries of the project file:");
  for (size_t i = 0; i < r.svEntries.size(); ++i)
    t += "\n    " + qv::toUtf8(r.svEntries[i]) +
         (i > 0 ? std::string(L(" (Ergänzungsmessung)", " (supplementary measurement)")) : std::string());
  if (r.svFiles.empty()) return t + L("\nDateien: keine", "\nFiles: none");
  t += L("\nDateien:", "\nFiles:");
  for (const std::string& f : r.svFiles) t += "\n    " + qv::toUtf8(f);
  return t;
}

}  // namespace

// The folder operations get the names as they are on disk and a measurement's entry (the
// nodes' records); the questions and messages show them as the tree does.
void TMeasureProjectNavigator::miPMDeleteClick() {
  vcl::vRunUserAction("TMeasureProjectNavigator::miPMDeleteClick", [this] {
    QTreeWidgetItem* node = TreeView1->currentItem();
    if (!node) return;
    const TNodeRecord r = rGetRecord(node);
    if (r.eKind != ENodeKind::Project && r.eKind != ENodeKind::Measurement) return;
    // A project by its name (a damaged one's node says so besides).
    const std::string text = r.eKind == ENodeKind::Project ? qv::toUtf8(r.sName) : node->text(0).toStdString();
    const unsigned question = vcl::MB_OKCANCEL | vcl::MB_SYSTEMMODAL;
    const unsigned failure = vcl::MB_OK | vcl::MB_ICONEXCLAMATION;
    if (r.eKind == ENodeKind::Project) {
      if (vcl::iMessageBox(qv::format(L("Möchten Sie das Messprojekt '%s' wirklich löschen?\n(Bestehende "
                                        "Messergebnisse werden ebenfalls gelöscht!)",
                                        "Do you want the measurement project '%s' delete?\n(Existing measurement "
                                        "results will be deleted!)"),
                                      text.c_str()),
                           L("Achtung", "Attention"), question, this) != vcl::IDOK)
        return;
      _pMeasureResultForm->vClear();
      if (!_rProjectList.bDeletePrj(r.sName))
        vcl::iMessageBox(qv::format(L("Fehler beim Löschen des Messprojekts\n'%s': %s",
                                      "Error while deleting the measurement project\n'%s': %s"),
                                    text.c_str(), _rProjectList.rsGetLastErrTxt().c_str()),
                         L("Fehler beim Löschen des Messprojekts", "Error while deleting measuring project"), failure,
                         this);
      vFillTree(nullptr, nullptr);
      return;
    }
    QTreeWidgetItem* projectNode = _pProjectOf(node);
    if (!projectNode) return;
    const std::string project = rGetRecord(projectNode).sName;
    const std::string projectText = projectNode->text(0).toStdString();
    auto failed = [&](const std::string& why) {
      vcl::iMessageBox(qv::format(L("Fehler beim Löschen der Messung\n'%s//%s': %s",
                                    "Error while deleting measurement\n'%s//%s': %s"),
                                  projectText.c_str(), text.c_str(), why.c_str()),
                       L("Fehler beim Löschen der Messung", "Error while deleting measurement"), failure, this);
    };
    // The question names every entry and file the deletion removes; the deletion removes
    // exactly those or nothing.
    TGetMeasureProjectList::TRemoval removal;
    std::string why;
    if (!bRunFolderOperation(
            _rProjectList,
            [&] {
              return _rProjectList.bFindMeas(project, r.iMain, r.sFilename, r.sName) &&
                     _rProjectList.bListMeasRemoval(project, r.iMain, r.sFilename, removal);
            },
            why)) {
      // A tree out of date asks about nothing.
      if (_rProjectList.bProjectChanged()) return _vProjectChanged(project, r, r.sName, why);
      failed(why);
      return vFillTree(project.c_str(), r.sName.c_str(), r.iMain);
    }
    if (vcl::iMessageBox(qv::format(L("Möchten Sie die Messung '%s' (Messprojekt '%s') wirklich löschen?\n"
                                      "(Bestehende Messergebnisse werden ebenfalls gelöscht!)",
                                      "Do you want the measurement '%s' (project '%s') delete?\n(Existing "
                                      "measurement results will be deleted!)"),
                                    text.c_str(), projectText.c_str()) +
                             sRemovalText(removal),
                         L("Achtung", "Attention"), question, this) != vcl::IDOK)
      return;
    _pMeasureResultForm->vClear();
    if (bRunFolderOperation(
            _rProjectList, [&] { return _rProjectList.bDeleteMeas(project, r.iMain, r.sFilename, &removal); }, why)) {
      vFillTree(project.c_str(), nullptr);
      return;
    }
    failed(why);
    // The project as it is now (another program may have changed it), the measurement shown again.
    vFillTree(project.c_str(), r.sName.c_str(), r.iMain);
  });
}

void TMeasureProjectNavigator::miPMRenameClick() {
  vcl::vRunUserAction("TMeasureProjectNavigator::miPMRenameClick", [this] {
    QTreeWidgetItem* node = TreeView1->currentItem();
    if (!node) return;
    const TNodeRecord r = rGetRecord(node);
    if (r.eKind != ENodeKind::Project && r.eKind != ENodeKind::Measurement) return;
    const unsigned failure = vcl::MB_OK | vcl::MB_ICONEXCLAMATION;
    if (r.eKind == ENodeKind::Project) {
      TMeasureProjectName current;
      current.vSetFolderName(r.sName);
      std::string newName;
      {
        TMeasureProjectNameForm dialog(this, false, current);
        if (vcl::iShowModal(dialog) != vcl::mrOk) return;
        newName = dialog.rGetName().srGetName();
      }
      _pMeasureResultForm->vClear();
      if (_rProjectList.bRenamePrj(r.sName, newName)) {
        vFillTree(newName.c_str(), nullptr);
        return;
      }
      vcl::iMessageBox(qv::format(L("Fehler beim Umbenennen des Messprojekts\n'%s': %s",
                                    "Error while renaming the measurement project\n'%s': %s"),
                                  qv::toUtf8(r.sName).c_str(), _rProjectList.rsGetLastErrTxt().c_str()),
                       L("Fehler beim Umbenennen des Messprojekts", "Error while renaming measuring project"), failure,
                       this);
      _vShowAgain();
      return;
    }
    QTreeWidgetItem* projectNode = _pProjectOf(node);
    if (!projectNode) return;
    TMeasureProjectName project;
    project.vSetFolderName(rGetRecord(projectNode).sName);
    // A tree out of date asks for no name.
    if (std::string why; !bRunFolderOperation(
            _rProjectList,
            [&] { return _rProjectList.bFindMeas(project.srGetName(), r.iMain, r.sFilename, r.sName); }, why))
      return _vProjectChanged(project.srGetName(), r, r.sName, why);
    TMeasureProjectName measurement;
    measurement.vSetFolderName(r.sName);
    std::string newName;
    {
      TMeasureProjectNameForm dialog(this, false, measurement);
      dialog.vSetMeasurementOf(project, r.iMain, r.sFilename);
      dialog.setWindowTitle(Q("Name der Messung", "Name of measurement"));
      if (vcl::iShowModal(dialog) != vcl::mrOk) return;
      newName = dialog.rGetName().srGetName();
    }
    _pMeasureResultForm->vClear();
    std::string why;
    if (bRunFolderOperation(
            _rProjectList,
            [&] { return _rProjectList.bRenameMeas(project.srGetName(), r.iMain, r.sFilename, newName); }, why)) {
      vFillTree(project.srGetName().c_str(), newName.c_str(), r.iMain);
      return;
    }
    vcl::iMessageBox(qv::format(L("Fehler beim Umbenennen der Messung\nProjekt: '%s', alt: '%s', neu: '%s': %s",
                                  "Error while renaming the measurement\nproject: '%s', old: '%s': new: '%s': %s"),
                                projectNode->text(0).toStdString().c_str(), node->text(0).toStdString().c_str(),
                                newName.c_str(), why.c_str()),
                     L("Fehler beim Umbenennen der Messung", "Error while renaming measurement"), failure, this);
    vFillTree(project.srGetName().c_str(), r.sName.c_str(), r.iMain);
  });
}

#include "moc_TMeasureProjectNavigator.cpp"
