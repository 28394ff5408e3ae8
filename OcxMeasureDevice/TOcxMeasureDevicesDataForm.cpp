/*
 * Shows one tab per logged device and can save the devices together in one text file. New data
 * goes into mData and then through _vUpdatePages, which fits the number of pages to the devices
 * and hands each page its own copy. mvSheets, mvForms, the tabs and the devices share one index,
 * so they have to grow and shrink together. As the pages hold copies, a change made through
 * pGetData does not show until the pages are updated again.
 */
#include <QAction>
#include <QMenu>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include "TLanguage.h"
#include "TOcxMeasureDeviceDataForm.h"
#include "VclErrorBox.h"
#include "VclForms.h"
#include "VclText.h"
#include "qvexception.h"

namespace {
using langtext::Q;
// German first, then English, as Q takes them; the window's menu and the pages' menus share this
// pair.
const char* kAllItem[2] = {"Daten aller Messgeräte speichern unter...", "Save data of all measuring devices as..."};
}  // namespace

TOcxMeasureDevicesDataForm::TOcxMeasureDevicesDataForm(QWidget* owner) : QWidget(owner) {
  setObjectName("OcxMeasureDevicesDataForm");
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  PageControl1 = new QTabWidget(this);
  // The tabs carry the devices' names as the measurement stored them: the user's words, in
  // whatever language they were written.
  PageControl1->tabBar()->setProperty("qvUserText", true);
  PageControl1->setObjectName("PageControl1");
  layout->addWidget(PageControl1);
  PagePopupMenu = new QMenu(this);
  PagePopupMenu->setObjectName("PagePopupMenu");
  MAllDataSaveAs = PagePopupMenu->addAction(QString());
  MAllDataSaveAs->setObjectName("MAllDataSaveAs");
  connect(MAllDataSaveAs, &QAction::triggered, this, &TOcxMeasureDevicesDataForm::MAllDataSaveAsClick);
  DataSaveDialog.DefaultExt = "txt";
  DataSaveDialog.Filter = vcl::sTextFileFilter();
  DataSaveDialog.Options = vcl::ofOverwritePrompt | vcl::ofHideReadOnly | vcl::ofPathMustExist;
  // Sets the text of MAllDataSaveAs, so the entry must exist by now.
  FormCreate();
}

TOcxMeasureDevicesDataForm::~TOcxMeasureDevicesDataForm() {
  for (size_t i = 0; i < mvForms.size(); ++i) {
    // A widget deletes its children, so the form goes before the sheet it is docked into; the
    // other order could delete it twice.
    delete mvForms[i];
    delete mvSheets[i];
  }
}

void TOcxMeasureDevicesDataForm::FormCreate() {
  setWindowTitle(Q("Protokollierte Messdaten", "Logged measure data"));
  MAllDataSaveAs->setText(Q(kAllItem[0], kAllItem[1]));
}

void TOcxMeasureDevicesDataForm::vReadIni(QVIniFile* ini) {
  try {
    // ini is dereferenced unchecked, so it must not be null.
    mData.ReadDataFromQVL(*ini, "OCXMeasureDevicesData");
    _vUpdatePages();
  }
  QV_CATCH_TRACE("TOcxMeasureDevicesDataForm::vReadIni")
}

void TOcxMeasureDevicesDataForm::vSetData(const TOcxMeasureDevicesData& devices) {
  try {
    mData = devices;
    _vUpdatePages();
  }
  QV_CATCH_TRACE("TOcxMeasureDevicesDataForm::vSetData")
}

// Reuses the pages it can, so a page that stays keeps its selection, cut to the new data. With 3
// pages and 5 devices two are added; with 1 device the last two go.
void TOcxMeasureDevicesDataForm::_vUpdatePages() {
  const size_t n = static_cast<size_t>(mData.iGetNumberOfDevices());
  while (mvForms.size() < n) {
    auto* sheet = new QWidget;
    PageControl1->addTab(sheet, QString());
    auto* form = new TOcxMeasureDeviceDataForm(this);
    vcl::vDockInto(*sheet, *form);
    // The form is the parent, so the entry goes away with its page.
    auto* item = new QAction(Q(kAllItem[0], kAllItem[1]), form);
    item->setObjectName("MAllDataSaveAs");
    connect(item, &QAction::triggered, this, &TOcxMeasureDevicesDataForm::MAllDataSaveAsClick);
    form->vAddPopupItem(item);
    mvSheets.push_back(sheet);
    mvForms.push_back(form);
  }
  while (mvForms.size() > n) {
    delete mvForms.back();
    // QTabWidget drops the tab when its page widget is deleted.
    delete mvSheets.back();
    mvForms.pop_back();
    mvSheets.pop_back();
  }
  for (size_t i = 0; i < n; ++i) {
    const auto& device = mData.rGetDevice(static_cast<int>(i));
    PageControl1->setTabText(static_cast<int>(i), QString::fromStdString(device.rGetName()));
    mvForms[i]->vSetData(device);
  }
}

// For a single device the page's own save entry writes the same text, so this one needs at least
// two.
void TOcxMeasureDevicesDataForm::PagePopupMenuPopup() { MAllDataSaveAs->setEnabled(mData.iGetNumberOfDevices() >= 2); }

void TOcxMeasureDevicesDataForm::MAllDataSaveAsClick() {
  vcl::vRunUserAction("TOcxMeasureDevicesDataForm", [this] {
    // The whole file is built first and replaces the old one once.
    if (DataSaveDialog.Execute(this)) ocx::vSaveDevices(mData, DataSaveDialog.FileName);
  });
}
