// The viewer's ray generator window "Quorvan Ray Generator": a modal window with its own
// configuration file ("RayGenerator.ini" beside the program) and its own container, shown
// on four docked pages (ray generation, image rays, container tree, target geometry).
//
// Nothing in the window saves its container, so its container tree is read-only.
//
// While the window is open the product configuration reads from "RayGenerator.ini"; when
// it closes, the configuration the program had before comes back. Without that file the
// window says so and closes itself; the program and its main window go on.
#pragma once

#include <QDialog>
#include <functional>
#include <string>

#include "QVRayFile.h"

class QAction;
class QMenuBar;
class QProgressBar;
class QStatusBar;
class QTabWidget;
class TGenerateRaysForm;
class TImageRayDataForm2;
class TQVRDataContainerForm;

// The target-geometry page lives with the viewer's forms; the host makes it (with the
// window as owner, bound and ready) and says how to lend it a container.
struct TRayGeneratorPage {
  QWidget* pForm = nullptr;
  std::function<void(QVRHANDLE)> vSetFile;
};
using TGeometryPageMaker = std::function<TRayGeneratorPage(QWidget* owner)>;

class TQVRayGeneratorForm : public QDialog {
  Q_OBJECT

 public:
  // configFile: the window's configuration (empty: "RayGenerator.ini" in the program's
  // folder); geometryPage: maker of the target-geometry page (none: the page is left out).
  explicit TQVRayGeneratorForm(QWidget* owner, TGeometryPageMaker geometryPage = {}, std::string configFile = {});
  ~TQVRayGeneratorForm() override;

  // What the main window's menu does: makes the window, shows it modally unless its
  // start-up failed, and destroys it. Returns the modal result (mrCancel after a failed start).
  static int iShowModal(QWidget* owner, TGeometryPageMaker geometryPage = {}, std::string configFile = {});

  // False when the start-up failed (message shown); the window then closes when shown.
  bool bIsUsable() const { return _bUsable; }
  void vOpenFile(const std::string& fileName);
  void vShowProgress(bool on);
  void vShowError(const std::string& text);
  QVRHANDLE hGetFile() const { return _hRayFile; }

  // The container library's progress callback: the window as context, percent fifth.
  static uint32_t ulProgressCallback(void* context, uint32_t, const char*, uint32_t, uint32_t percent, uint32_t);

  // Pages and controls (names from the form).
  TGenerateRaysForm* pGenerateRaysForm = nullptr;
  TImageRayDataForm2* pImageRayForm = nullptr;
  TQVRDataContainerForm* pDataContainerForm = nullptr;
  QWidget* pGeometryForm = nullptr;
  QProgressBar* pGauge = nullptr;
  QTabWidget* PageControl1 = nullptr;
  QStatusBar* StatusBar1 = nullptr;
  QMenuBar* MainMenu1 = nullptr;
  QAction *miOpenFile = nullptr, *miSaveFile = nullptr, *Speichernunter1 = nullptr, *Beenden1 = nullptr;

 public slots:
  void miOpenFileClick();
  void done(int result) override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void _vBuild();
  void FormCreate(const std::string& configFile);
  void StatusBar1DrawPanel(const QRect& rect);
  void _vSetPagesVisible(bool visible);
  void _vRestoreConfiguration();

  QVRAYFILE_FUNC tRayFile{};
  QVRHANDLE _hRayFile = 0;
  TGeometryPageMaker _geometryMaker;
  std::function<void(QVRHANDLE)> _geometrySetFile;
  std::string _sPreviousConfig;
  bool _bConfigSwitched = false;
  bool _bUsable = false;
};
