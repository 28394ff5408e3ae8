#include "ManualScreens.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QElapsedTimer>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QSignalBlocker>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QTabWidget>
#include <QThread>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "SampleData.h"
#include "TPicShow.h"
#include "TDoubleScanCenterAdjustForm.h"
#include "TGyraResultForm.h"
#include "TImageRayDataForm2.h"
#include "TQVRAdminForm.h"
#include "TQVRDataContainerForm.h"
#include "TQVRGeometrieParamForm.h"
#include "TLanguage.h"
#include "TMeasureProjectNavigator.h"
#include "TPathEdit.h"
#include "TWrapEdit.h"
#include "TQVRViewerForm.h"
#include "TRudariridMainform.h"
#include "TSanityCheckForm.h"
#include "VclAnswers.h"
#include "qvexception.h"

namespace manual {

namespace {

namespace fs = std::filesystem;

void vSettle() {
  for (int i = 0; i < 3; ++i) QApplication::processEvents(QEventLoop::AllEvents, 20);
}

// Answers every question without a window: a modal form goes to the step that waits for
// it (or is closed at once), a file dialog takes the planned file (or is cancelled), a
// message is noted as a problem and answered as a user who cannot be asked would.
class TBuildAnswers : public vcl::TAnswers {
 public:
  explicit TBuildAnswers(TScreens& out) : _out(out) {}
  void vNextModal(std::function<void(QDialog&)> step) { _steps.push_back(std::move(step)); }
  void vNextFile(const std::string& path) { _files.push_back(path); }

  int iMessageBox(const vcl::TMessageRequest& r) override {
    _out.vsProblems.push_back("message: " + r.sCaption + ": " + r.sText);
    return vcl::iMessageBoxCancelAnswer(r.uFlags);
  }
  bool bFileDialog(const vcl::TFileDialogRequest&, vcl::TFileDialogAnswer& answer) override {
    if (_files.empty()) return false;
    answer.vsFiles = {_files.front()};
    _files.pop_front();
    return true;
  }
  bool bInputQuery(const std::string&, const std::string&, std::string&, QWidget*) override { return false; }
  bool bChooseColor(uint32_t&, QWidget*) override { return false; }
  bool bPrintSetup(QPrinter&, QWidget*) override { return false; }
  bool bOpenDocument(const std::string&, std::string&) override { return false; }
  int iShowModal(QDialog& form) override {
    if (_steps.empty()) return vcl::mrCancel;
    std::function<void(QDialog&)> step = std::move(_steps.front());
    _steps.pop_front();
    form.show();
    vSettle();
    step(form);
    form.hide();
    return vcl::mrCancel;
  }

 private:
  TScreens& _out;
  std::deque<std::function<void(QDialog&)>> _steps;
  std::deque<std::string> _files;
};

// For a picture, the fields and labels of a window name the demo where the run command puts
// it for a user, not in the build's work folder; everything is put back afterwards.
class TShownAsUsersDemo {
 public:
  TShownAsUsersDemo(QWidget& window, const fs::path& demo) {
    const QString folder = QString::fromStdString(demo.string());
    const QString users = QStringLiteral("~/.local/state/Raysmith/demo");
    const auto shown = [&](const QString& text) {
      QString t = text;
      return t.replace(folder, users);
    };
    for (TPathEdit* p : window.findChildren<TPathEdit*>()) {
      if (!p->sPath().contains(folder)) continue;
      _paths.push_back({p, p->sPath()});
      p->vSetPath(shown(p->sPath()));
    }
    for (QLineEdit* e : window.findChildren<QLineEdit*>()) {
      if (qobject_cast<TPathEdit*>(e) || !e->text().contains(folder)) continue;
      _edits.push_back({e, e->text()});
      const QSignalBlocker quiet(e);
      e->setText(shown(e->text()));
      e->setCursorPosition(0);
    }
    for (TWrapEdit* w : window.findChildren<TWrapEdit*>()) {
      if (!w->text().contains(folder)) continue;
      _texts.push_back({w, w->text()});
      const QSignalBlocker quiet(w);
      w->setText(shown(w->text()));
    }
    for (QLabel* l : window.findChildren<QLabel*>()) {
      if (!l->text().contains(folder)) continue;
      _labels.push_back({l, l->text()});
      l->setText(shown(l->text()));
    }
    vSettle();
  }
  ~TShownAsUsersDemo() {
    for (auto& [e, text] : _edits) {
      if (!e) continue;
      const QSignalBlocker quiet(e.data());
      e->setText(text);
    }
    for (auto& [l, text] : _labels)
      if (l) l->setText(text);
    for (auto& [p, path] : _paths)
      if (p) p->vSetPath(path);
    for (auto& [w, text] : _texts) {
      if (!w) continue;
      const QSignalBlocker quiet(w.data());
      w->setText(text);
    }
  }
  TShownAsUsersDemo(const TShownAsUsersDemo&) = delete;
  TShownAsUsersDemo& operator=(const TShownAsUsersDemo&) = delete;

 private:
  std::vector<std::pair<QPointer<QLineEdit>, QString>> _edits;
  std::vector<std::pair<QPointer<QLabel>, QString>> _labels;
  std::vector<std::pair<QPointer<TPathEdit>, QString>> _paths;
  std::vector<std::pair<QPointer<TWrapEdit>, QString>> _texts;
};

class TShooter {
 public:
  TShooter(const std::string& demo, const std::string& images, TScreens& out)
      : _demo(demo), _images(images), _out(out), _answers(out), _guard(&_answers) {}

  void vSave(const QImage& image, const std::string& name) {
    const fs::path path = _images / (name + ".png");
    if (image.isNull() || !image.save(QString::fromStdString(path.string()))) {
      _out.vsProblems.push_back("picture not written: " + path.string());
      return;
    }
    _out.vsWritten.push_back(path.string());
  }
  void vSave(QWidget& w, const std::string& name) {
    vSettle();
    const TShownAsUsersDemo shown(w, _demo);
    vSave(w.grab().toImage(), name);
  }
  // One picture per tab, each under the name the caller gives the page (pages without
  // a name are left out).
  void vSaveTabs(QTabWidget& tabs, const std::function<std::string(QWidget*)>& nameOf, QWidget& window) {
    for (int i = 0; i < tabs.count(); ++i) {
      if (!tabs.isTabVisible(i)) continue;
      const std::string name = nameOf(tabs.widget(i));
      if (name.empty()) continue;
      tabs.setCurrentIndex(i);
      vSave(window, name);
    }
  }
  // Runs a command that opens a modal form and lets `step` take its pictures.
  void vOnModal(QAction* command, std::function<void(QDialog&)> step) {
    _answers.vNextModal(std::move(step));
    command->trigger();
    vSettle();
  }
  void vModalPicture(QAction* command, const std::string& name) {
    vOnModal(command, [this, name](QDialog& d) { vSave(d, name); });
  }
  TBuildAnswers& rAnswers() { return _answers; }
  std::string sSample() const { return (_demo / qvsample::kSampleName).string(); }
  const fs::path& rDemo() const { return _demo; }

 private:
  fs::path _demo, _images;
  TScreens& _out;
  TBuildAnswers _answers;
  vcl::TAnswersGuard _guard;
};

std::string sLanguageArg() { return TLanguage::isDeutsch() ? "-g" : "-e"; }

// The main window with a menu dropped down below its title in the menu bar.
QImage withMenu(TRudariridMainform& f, QMenu* menu) {
  const QImage bar = f.grab().toImage();
  menu->ensurePolished();
  menu->adjustSize();
  const QImage drop = menu->grab().toImage();
  const QRect at = f.MainMenu1->actionGeometry(menu->menuAction());
  const QPoint origin = f.MainMenu1->mapTo(&f, at.bottomLeft());
  QImage all(std::max(bar.width(), origin.x() + drop.width()), std::max(bar.height(), origin.y() + drop.height()),
             QImage::Format_RGB32);
  all.fill(f.palette().color(QPalette::Window));
  QPainter p(&all);
  p.drawImage(0, 0, bar);
  p.drawImage(origin, drop);
  p.setPen(f.palette().color(QPalette::Mid));
  p.drawRect(QRect(origin, drop.size()).adjusted(0, 0, -1, -1));
  return all;
}

std::string resultPageName(TGyraResultForm& r, QWidget* page) {
  const std::pair<QWidget*, const char*> names[] = {
      {r.tsAllgemein, "result_general"},        {r.tsGrafik, "result_lid_graph"},
      {r.tsTabelle, "result_lid_table"},        {r.tsPhotoLvkGrafik, "result_photo_lid"},
      {r.tsRayData, "result_rays"},             {r.tsOcxMeasureDeviceData, "result_devices"},
      {r.tsBurnInResult, "result_burnin"},      {r.tsPoleMonitoringResult, "result_pole_graph"},
      {r.tsPoleMonitoringTab, "result_pole_table"}, {r.tsSMMeasureResult, "result_spectral"},
      {r.tsDataContainer, "result_additional"}};
  for (const auto& [widget, name] : names)
    if (widget == page) return name;
  return "";
}

// The converter: main window and menus, the result window's pages, the dialogs of the
// menu commands and the project navigator.
void vConverter(TShooter& s) {
  setenv("QV_CONFIG_FILE", (s.rDemo() / qvsample::kDemoConfigName).c_str(), 1);
  auto f = std::make_unique<TRudariridMainform>(nullptr);
  f->vParseCommandLine({"-x", sLanguageArg()});
  f->vTranslate();
  f->vUpdateMenuState();
  f->setGeometry(0, 0, 900, TRudariridMainform::kHeight);
  f->show();
  vSettle();
  s.rAnswers().vNextModal([&s](QDialog& d) {
    auto* r = dynamic_cast<TGyraResultForm*>(&d);
    if (!r) return;
    r->resize(1150, 760);
    s.vSaveTabs(*r->PageControl1, [r](QWidget* page) { return resultPageName(*r, page); }, *r);
  });
  if (!f->bOpenFile(s.sSample().c_str())) return;
  vSettle();
  f->Konvertieren1Click();
  s.vSave(withMenu(*f, f->Konvertieren1), "raysmith_main");
  f->miToolsClick();
  s.vSave(withMenu(*f, f->miTools), "raysmith_tools");
  f->Datei1Click();
  s.vSave(withMenu(*f, f->Datei1), "raysmith_file");

  s.vModalPicture(f->ASAPDIS1, "conversion_asap");
  s.vModalPicture(f->Lvk1, "conversion_lid");
  s.vModalPicture(f->MJobGenerator, "batch_jobs");
  s.vModalPicture(f->miZielkoordinatensystem, "target_coordinates");
  // The target geometry with the cuboid chosen: its description and parameters.
  s.vOnModal(f->miRayTracer, [&s](QDialog& d) {
    if (auto* choice = d.findChild<QComboBox*>(); choice && choice->count() > 1) choice->setCurrentIndex(1);
    s.vSave(d, "target_geometry");
  });
  s.vModalPicture(f->miLvkConverter, "lid_export");
  s.vModalPicture(f->miQVLLidSmooth, "lid_smooth");
  s.vModalPicture(f->miQVRRotate, "tool_rotate");
  s.vModalPicture(f->miQVRManipLensAdjOffsets, "tool_lens_offsets");
  s.vModalPicture(f->miCalcRayCentre, "tool_ray_centre");
  s.vModalPicture(f->miRandomRays, "tool_shuffle");
  s.vModalPicture(f->miMergeQVRFiles, "tool_merge");
  s.vOnModal(f->miMeasureProjectNavigator, [&s](QDialog& d) {
    auto* n = dynamic_cast<TMeasureProjectNavigator*>(&d);
    if (!n || n->TreeView1->topLevelItemCount() == 0) return;
    n->resize(1150, 760);
    QTreeWidgetItem* project = n->TreeView1->topLevelItem(0);
    n->TreeView1->expandAll();
    n->TreeView1->setCurrentItem(project);
    n->vShowNode(project);
    s.vSave(*n, "navigator_project");
    if (project->childCount() > 0) {
      n->TreeView1->setCurrentItem(project->child(0));
      n->vShowNode(project->child(0));
      s.vSave(*n, "navigator_measurement");
    }
  });
  f->close();
}

// The viewer in expert mode on the sample: its pages, and the sanity check calculated.
void vViewer(TShooter& s) {
  setenv("QV_CONFIG_FILE", (s.rDemo() / "qvrviewer.ini").c_str(), 1);
  auto v = std::make_unique<TQVRViewerForm>(nullptr, std::vector<std::string>{"QVRViewer", "-x"});
  if (v->bTerminateRequested()) return;
  v->resize(1100, 780);
  v->show();
  v->vOpenFile(s.sSample());
  vSettle();
  const std::pair<QWidget*, const char*> pages[] = {
      {v->TabSheet1, "viewer_lid"},          {v->pResultForm, "viewer_result"},
      {v->pAdminForm, "viewer_basic"},       {v->pImageRayForm, "viewer_rays"},
      {v->pDataContainerForm, "viewer_container"}, {v->pGeometryForm, "viewer_geometry"},
      {v->pDoubleScanForm, "viewer_double_scan"}};
  s.vSaveTabs(
      *v->PageControl1,
      [&](QWidget* tab) {
        for (const auto& [page, name] : pages)
          if (page && (page == tab || tab->isAncestorOf(page))) return std::string(name);
        return std::string();
      },
      *v);
  if (TSanityCheckForm* sanity = v->pSanityCheckForm) {
    for (int i = 0; i < v->PageControl1->count(); ++i)
      if (v->PageControl1->widget(i) == sanity || v->PageControl1->widget(i)->isAncestorOf(sanity))
        v->PageControl1->setCurrentIndex(i);
    s.rAnswers().vNextFile((s.rDemo() / "sample_sanity_check.qvl").string());
    sanity->btCalc->click();
    QElapsedTimer waited;
    waited.start();
    while (sanity->bIsRunning() && waited.elapsed() < 120000) {
      QApplication::processEvents(QEventLoop::AllEvents, 50);
      QThread::msleep(20);
    }
    // The 24 x 37 pictures large enough to see.
    for (qvr::TPageView& view : sanity->Views)
      if (view.pShow) view.pShow->setZoomFactor(7);
    sanity->PageControl1->setCurrentIndex(2);
    s.vSave(*v, "viewer_sanity");
  }
  v->close();
}

}  // namespace

TScreens tWriteScreens(const std::string& demoFolder, const std::string& imageFolder) {
  TScreens out;
  std::error_code ec;
  fs::create_directories(imageFolder, ec);
  TShooter s(demoFolder, imageFolder, out);
  for (const auto& [what, step] : {std::pair{"converter", &vConverter}, std::pair{"viewer", &vViewer}}) {
    try {
      step(s);
    } catch (const qv::Error& e) {
      out.vsProblems.push_back(std::string(what) + ": " + e.fullText());
      qv::deleteError();
    } catch (const std::exception& e) {
      out.vsProblems.push_back(std::string(what) + ": " + e.what());
    }
  }
  return out;
}

}  // namespace manual
