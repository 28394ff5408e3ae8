// The browser of the measurement projects in the project base directory: a tree of
// project -> measurements -> "Ergänzungsmessung(en)" -> supplementary measurements, the
// selected node's view on the right (project information or one measurement's results),
// and deleting or renaming projects and measurements. Every rename or delete first closes
// the files the measurement view holds. Closing restores the camera model of the product
// configuration, which showing a container changed.
#pragma once

#include <QDialog>
#include <cstdint>
#include <string>

#include "TMeasureProjectName.h"
#include "TMeasureProjectParamR.h"

class QAction;
class QLabel;
class QMenu;
class QMenuBar;
class QSplitter;
class QStatusBar;
class QTreeWidget;
class QTreeWidgetItem;
class TMeasureProjectResultForm;
class TMeasureResultForm;

class TMeasureProjectNavigator : public QDialog {
  Q_OBJECT

 public:
  // Every node carries a record: what it is, its main measurement j, its supplement k
  // (-1 for a main measurement), its name as it is on disk (a project's folder name, a
  // measurement's file name or move string), which the node's text only shows, and a
  // measurement's "Filename" as the project file holds it (empty for one listed under its
  // move string). A group node carries its main measurement's names. The folder
  // operations get the entry (j) and its "Filename", never a name to look for. A project
  // whose file cannot be read carries why (sDamage, naming nothing else) and has no children.
  enum class ENodeKind { Project = 0, Measurement = 1, Group = 2, Supplement = 3 };
  struct TNodeRecord {
    ENodeKind eKind = ENodeKind::Project;
    int iMain = -1;
    int iSupplement = -1;
    std::string sName;
    std::string sFilename;
    std::string sDamage;
  };
  static TNodeRecord rGetRecord(const QTreeWidgetItem* node);

  TMeasureProjectNavigator(QWidget* owner, uint8_t accessLevel);
  ~TMeasureProjectNavigator() override;

  // With entryToSelect, the measurement selected is that main measurement of the project.
  void vFillTree(const char* projectToSelect, const char* measurementToSelect, int entryToSelect = -1);
  void vShowNode(QTreeWidgetItem* node);

  TMeasureProjectResultForm* pGetProjectView() const { return _pProjectResultForm; }
  TMeasureResultForm* pGetMeasureView() const { return _pMeasureResultForm; }

  QTreeWidget* TreeView1 = nullptr;
  QSplitter* Splitter1 = nullptr;
  QWidget* Panel2 = nullptr;
  // In Panel2 for a damaged project: its file and why it cannot be shown.
  QLabel* lbDamaged = nullptr;
  QStatusBar* StatusBar1 = nullptr;
  QMenuBar* MainMenu = nullptr;
  QMenu* Datei1 = nullptr;
  QAction* Beenden1 = nullptr;
  QMenu* pmTreeView = nullptr;
  QAction* miPMDelete = nullptr;
  QAction* miPMRename = nullptr;

 public slots:
  void TreeView1Change(QTreeWidgetItem* node);
  void pmTreeViewPopup();
  void miPMDeleteClick();
  void miPMRenameClick();
  void Beenden1Click();

 private:
  // The names' column as wide as the names the tree shows, and the tree asks for their width
  // again (as far as its window then fits its screen; it scrolls sideways for the rest).
  void _vFitTreeWidth();
  void FormCreate();
  void _vSetLanguageTexts();
  QTreeWidgetItem* _pAddNode(QTreeWidgetItem* parent, const TNodeRecord& record);
  // After a project rename that failed: the view shows the selected node's files again (the
  // operation closed them first). A measurement's operation that failed fills the tree again,
  // as the project now is, with the measurement selected.
  void _vShowAgain();
  // Fills the tree as the project files now are; the node to select, not yet selected.
  QTreeWidgetItem* _pFill(const char* projectToSelect, const char* measurementToSelect, int entryToSelect = -1);
  // Selects the node and shows it; without one, shows nothing.
  void _vSelect(QTreeWidgetItem* node);
  // A node's entry is no longer where the tree put it (another program renamed or deleted
  // measurements of the project): says why, naming the project file, and fills the tree as the
  // project now is, with the node of the same kind and names selected where there is one (main
  // is the main measurement's label), else the project.
  void _vProjectChanged(const std::string& project, const TNodeRecord& r, const std::string& main,
                        const std::string& why);
  static QTreeWidgetItem* _pProjectOf(QTreeWidgetItem* node);
  // What the damaged view (and the node's tool tip) says of a project file that cannot be read.
  static QString _sDamageText(const std::string& file, const std::string& damage);

  uint8_t _ucAccessLevel = 0;
  TGetMeasureProjectList _rProjectList;
  TMeasureProjectName _rProjectName;
  TMeasureProjectParamR _rProjectParam;
  TMeasureProjectResultForm* _pProjectResultForm = nullptr;
  TMeasureResultForm* _pMeasureResultForm = nullptr;
  bool _bShowingAgain = false;   // the tree is filled again after a change: nothing more is said
  bool _bChangePending = false;  // a change is to be said once the selection is done
};
