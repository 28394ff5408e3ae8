#include "TRudariridMainform.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPushButton>
#include <QStatusBar>
#include <QUrl>
#include <algorithm>
#include <cctype>
#include <filesystem>

#include "AccessLevel.h"
#include "AsapFile.h"
#include "FileTarget.h"
#include "QVMemIniFile.h"
#include "TFromQVRtoForms.h"
#include "TGyra530Config.h"
#include "TFromQVRtoQVLForm.h"
#include "TQVtrRotateForm.h"
#include "TQVtrManipForm.h"
#include "QVRToolRun.h"
#include "QVRayFileRays.h"
#include "TGyraResultForm.h"
#include "TLanguage.h"
#include "TLvkConverterForm.h"
#include "TMeasureProjectNavigator.h"
#include "VclScreen.h"
#include "TPermuteAxisForm.h"
#include "TProgressForm.h"
#include "ResultRules.h"
#include "TCalcRayCentreForm.h"
#include "TMergeQVRFilesForm.h"
#include "TQVLSmoothForm.h"
#include "TRandomForm.h"
#include "TRayFormats.h"
#include "TRayTestCalcForm.h"
#include "TRudariridJobGenerator.h"
#include "TRayTracerListParam.h"
#include "TRayTracerListParamForm.h"
#include "TRichEditForm.h"
#include "TSplitMergeQVLQVR.h"
#include "TSpectrumImport.h"
#include "TTransformations.h"
#include "VclAnswers.h"
#include "VclApplication.h"
#include "VclErrorBox.h"
#include "VclForms.h"
#include "qvexception.h"
#include "qvutils_error.h"
#include "qvutils_filework.h"
#include "qvutils_ini.h"
#include "qvutils_text.h"

namespace {

constexpr const char* kSource = "Rudaririd\\TRudariridMainform";
constexpr const char* kResultSection = "GyraResultForm";
constexpr int kMaskView = 18;        // "Speichern unter", "Ok"
constexpr int kMaskEdit = 50;        // "Speichern unter", "Ok", "Abbrechen"
constexpr int kMaskHolder = 19;      // "Laden", "Speichern unter", "Ok"
constexpr int kMaskLidResult = 51;   // all four

std::string sLower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

QString tr2(const char* de, const char* en) { return QString::fromUtf8(TLanguage::TLanguageString(de, en)); }

// Restores the result window's button mask and mode on every way out of a scope.
struct TRestoreResultForm {
  TGyraResultForm* form;
  int mask;
  bool readOnly;
  ~TRestoreResultForm() {
    if (!form) return;
    form->iSetButtons(mask);
    form->bSetReadOnly(readOnly);
  }
};

// Captions of the menus and items, German / English (object name first).
struct TCaption {
  const char* name;
  const char* de;
  const char* en;
};
const TCaption kCaptions[] = {
    {"Datei1", "&Datei", "&File"},
    {"miFileLoad", "Öffnen...", "Open..."},
    {"miFileShow", "Anzeigen...", "View..."},
    {"miFileEdit", "Bearbeiten...", "Edit..."},
    {"miFileSave", "Speichern", "Save"},
    {"miFileSaveAs", "Speichern unter...", "Save as..."},
    {"miFileClose", "Schließen", "Close"},
    {"miMeasureProjectNavigator", "Anzeige von Messprojektergebnissen...", "View of measuring project results..."},
    {"Beenden1", "Programm beenden", "Close program"},
    {"miMRU", "Zuletzt verwendete Dateien", "Recent files"},
    {"Optionen1", "&Optionen", "&Options"},
    {"miZielkoordinatensystem", "Zielkoordinatensystem...", "Target coordinate system..."},
    {"miRayTracer", "Zielgeometrie...", "Target geometry..."},
    {"miQVRParam2GlobalParam", "Parameter beim Öffnen aus Datei übernehmen", "Take parameters from file when opening"},
    {"Konvertieren1", "&Konvertieren", "&Transform"},
    {"ASAPDIS1", "ASAP-Strahlendatei (*.dis)...", "ASAP ray file (*.dis)..."},
    {"miLucidShape", "LucidShape-Strahlendatei (*.ray)...", "LucidShape ray file (*.ray)..."},
    {"miLightToolsBinary", "LightTools-Strahlendatei (*.ray)...", "LightTools ray file (*.ray)..."},
    {"miTracePro", "TracePro-Strahlendatei (*.src)...", "TracePro ray file (*.src)..."},
    {"miSpeos", "Speos-Strahlendatei (*.ray)...", "Speos ray file (*.ray)..."},
    {"miSimulux", "SimuLux-Strahlendatei (*.ray)...", "SimuLux ray file (*.ray)..."},
    {"miTM25", "IES TM-25-Strahlendatei (*.tm25ray)...", "IES TM-25 ray file (*.tm25ray)..."},
    {"miPhotopia", "Photopia-Strahlendatei (*.rir)...", "Photopia ray file (*.rir)..."},
    {"miZemax", "Zemax-Strahlendatei (*.sdf)...", "Zemax ray file (*.sdf)..."},
    {"Lvk1", "Quorvan Lichtstärkeverteilung (*.qvl)...", "Quorvan luminous intensity distribution (*.qvl)..."},
    {"MJobGenerator", "Stapelverarbeitung...", "Batch processing..."},
    {"MJobGeneratorMerge", "Strahlendaten zusammenfassen...", "Merge ray data..."},
    {"miTools", "Tools", "Tools"},
    {"miLvkConverter", "Lvk-Export aus QVL-Datei...", "LID export from QVL file..."},
    {"miRandomRays", "Strahlen zufällig vertauschen...", "Exchange rays randomly..."},
    {"miQvlQvrAddSpectrum", "Spektrum in QVL- / QVR-Datei einfügen...", "Add spectrum to QVL / QVR file..."},
    {"QVLDateiausQVRDateiextrahieren1", "QVL-Datei aus QVR-Datei extrahieren...", "Extract QVL file from QVR file..."},
    {"miQVRManipLensAdjOffsets", "Objektivjustageparameter in QVR-Datei ändern...",
     "Change lens adjustment parameter of QVR file..."},
    {"miQVRRotate", "Strahlendaten und Lvk in QVR-Datei rotieren...", "Rotate ray data and LID of QVR file..."},
    {"QVLDateiinQVRDateieinfgen1", "LVK in QVR-Datei ersetzen...", "Replace LID in the QVR file..."},
    {"miQVLLidSmooth", "Lvk glätten...", "Smooth LID..."},
    {"miCalcRayCentre", "Strahlenschwerpunkt berechnen...", "Calculate the centre of gravity of rays..."},
    {"miTestSpectralRayFiles", "Test spektrale Strahlendaten", "Test spectral ray data"},
    {"ASCIITXT1", "ASAP (*.dis) -> ASCII (*.txt)...", "ASAP (*.dis) -> ASCII (*.txt)..."},
    {"miMergeQVRFiles", "QVR-Dateien zusammenfassen...", "Merge ray files..."},
    {"Hilfe1", "&Hilfe", "&Help"},
    {"miHelp", "Hilfe...", "Help..."},
    {"ber1", "Über...", "About..."},
};

}  // namespace

TRudariridMainform::TRudariridMainform(QWidget* owner) : QMainWindow(owner) {
  setObjectName("TRudariridMainform");
  // The container tools need the library's ray entries before any window binds it.
  qvrayfile::vInstallRayEntries();
  setMinimumHeight(kHeight);
  setMaximumHeight(kHeight);
  _vBuildMenus();
  // The dialogs of the form.
  AsapOpenDialog.DefaultExt = "*.dis";
  AsapOpenDialog.Options = vcl::ofHideReadOnly;
  AsapSaveDialog.DefaultExt = "*.txt";
  TXTSaveDialog.DefaultExt = "*.txt";
  TXTSaveDialog.Filter = TLanguage::TLanguageString("Textdateien *.txt|*.txt", "Text files *.txt|*.txt");
  for (vcl::TOpenDialog* d : {&QVROpenDialog, &QVLOpenDialog})
    d->Options = vcl::ofHideReadOnly | vcl::ofPathMustExist | vcl::ofFileMustExist;
  QVROpenDialog.DefaultExt = "qvr";
  QVROpenDialog.Filter = "*.qvr|*.qvr";
  QVLOpenDialog.DefaultExt = "qvl";
  QVLOpenDialog.Filter = "*.qvl|*.qvl";
  QVRSaveDialog.DefaultExt = "*.qvr";
  QVRSaveDialog.Filter = "*.qvr|*.qvr";
  QVLSaveDialog.DefaultExt = "*.qvl";
  QVLSaveDialog.Filter = "*.qvl|*.qvl";
  SpecOpenDialog.DefaultExt = "qsd";
  SpecOpenDialog.Options = vcl::ofPathMustExist | vcl::ofFileMustExist;
  for (vcl::TSaveDialog* d : {&AsapSaveDialog, &TXTSaveDialog, &QVRSaveDialog, &QVLSaveDialog})
    d->Options = vcl::ofOverwritePrompt | vcl::ofHideReadOnly;

  QStringList args = QCoreApplication::arguments();
  std::vector<std::string> list;
  for (int i = 1; i < args.size(); ++i) list.push_back(args[i].toStdString());
  vParseCommandLine(list);
  vTranslate();
  setAcceptDrops(true);
  // Documents open the way every other answer of the program goes (tests answer it).
  vSetShowDocumentHook([](const std::string& path, std::string& why) { return vcl::bOpenDocument(path, why); });
  FormCreate();
}

TRudariridMainform::~TRudariridMainform() { delete pResultForm; }

void TRudariridMainform::_vBuildMenus() {
  MainMenu1 = menuBar();
  MainMenu1->setObjectName("MainMenu1");
  auto menu = [this](QMenu* parent, const char* name) {
    QMenu* m = parent ? parent->addMenu(QString()) : MainMenu1->addMenu(QString());
    m->setObjectName(name);
    m->menuAction()->setObjectName(QString(name) + "Action");
    return m;
  };
  auto item = [this](QMenu* m, const char* name, void (TRudariridMainform::*slot)() = nullptr) {
    QAction* a = m->addAction(QString());
    a->setObjectName(name);
    if (slot) connect(a, &QAction::triggered, this, slot);
    return a;
  };
  auto separator = [](QMenu* m, const char* name) {
    QAction* a = m->addSeparator();
    a->setObjectName(name);
    return a;
  };
  Datei1 = menu(nullptr, "Datei1");
  connect(Datei1, &QMenu::aboutToShow, this, &TRudariridMainform::Datei1Click);
  miFileLoad = item(Datei1, "miFileLoad", &TRudariridMainform::miFileLoadClick);
  miFileShow = item(Datei1, "miFileShow", &TRudariridMainform::miFileShowClick);
  miFileEdit = item(Datei1, "miFileEdit", &TRudariridMainform::miFileEditClick);
  miFileSave = item(Datei1, "miFileSave", &TRudariridMainform::miFileSaveClick);
  miFileSaveAs = item(Datei1, "miFileSaveAs", &TRudariridMainform::miFileSaveAsClick);
  miFileClose = item(Datei1, "miFileClose", &TRudariridMainform::miFileCloseClick);
  N5 = separator(Datei1, "N5");
  miMeasureProjectNavigator =
      item(Datei1, "miMeasureProjectNavigator", &TRudariridMainform::miMeasureProjectNavigatorClick);
  miMRUSep = separator(Datei1, "miMRUSep");
  miMRU = menu(Datei1, "miMRU");
  miMRUMenu = miMRU->menuAction();
  connect(miMRU, &QMenu::aboutToShow, this, &TRudariridMainform::miMRUClick);
  for (int i = 0; i < kMRUCount; ++i) {
    QAction* a = miMRU->addAction(QString());
    a->setObjectName(QString("miMRU%1").arg(i));
    vMRUItems.push_back(a);
  }
  MRU01 = miMRU->addAction("MRU12");  // the form's thirteenth item: never shown, no handler
  MRU01->setObjectName("MRU01");
  MRU01->setVisible(false);
  connect(miMRU, &QMenu::triggered, this, &TRudariridMainform::miMRU0Click);
  N1 = separator(Datei1, "N1");
  Beenden1 = item(Datei1, "Beenden1");
  connect(Beenden1, &QAction::triggered, this, [this] { close(); });

  Optionen1 = menu(nullptr, "Optionen1");
  miZielkoordinatensystem = item(Optionen1, "miZielkoordinatensystem", &TRudariridMainform::miZielkoordinatensystemClick);
  miRayTracer = item(Optionen1, "miRayTracer", &TRudariridMainform::miRayTracerClick);
  miZielkoordinatensystem->setEnabled(false);  // as in the form; vUpdateMenuState enables them
  miRayTracer->setEnabled(false);
  miQVRParam2GlobalParam = item(Optionen1, "miQVRParam2GlobalParam");
  miQVRParam2GlobalParam->setCheckable(true);

  Konvertieren1 = menu(nullptr, "Konvertieren1");
  connect(Konvertieren1, &QMenu::aboutToShow, this, &TRudariridMainform::Konvertieren1Click);
  ASAPDIS1 = item(Konvertieren1, "ASAPDIS1", &TRudariridMainform::ASAPDIS1Click);
  miLucidShape = item(Konvertieren1, "miLucidShape", &TRudariridMainform::miLucidShapeClick);
  miLightToolsBinary = item(Konvertieren1, "miLightToolsBinary", &TRudariridMainform::miLightToolsBinaryClick);
  miTracePro = item(Konvertieren1, "miTracePro", &TRudariridMainform::miTraceProClick);
  miSpeos = item(Konvertieren1, "miSpeos", &TRudariridMainform::miSpeosClick);
  miSimulux = item(Konvertieren1, "miSimulux", &TRudariridMainform::miSimuluxClick);
  miTM25 = item(Konvertieren1, "miTM25", &TRudariridMainform::miTM25Click);
  miPhotopia = item(Konvertieren1, "miPhotopia", &TRudariridMainform::miPhotopiaClick);
  miZemax = item(Konvertieren1, "miZemax", &TRudariridMainform::miZemaxClick);
  Lvk1 = item(Konvertieren1, "Lvk1", &TRudariridMainform::Lvk1Click);
  N4 = separator(Konvertieren1, "N4");
  MJobGenerator = item(Konvertieren1, "MJobGenerator", &TRudariridMainform::MJobGeneratorClick);
  MJobGeneratorMerge = item(Konvertieren1, "MJobGeneratorMerge", &TRudariridMainform::MJobGeneratorMergeClick);

  miTools = menu(nullptr, "miTools");
  connect(miTools, &QMenu::aboutToShow, this, &TRudariridMainform::miToolsClick);
  miLvkConverter = item(miTools, "miLvkConverter", &TRudariridMainform::miLvkConverterClick);
  N6 = separator(miTools, "N6");
  miRandomRays = item(miTools, "miRandomRays", &TRudariridMainform::miRandomRaysClick);
  miQvlQvrAddSpectrum = item(miTools, "miQvlQvrAddSpectrum", &TRudariridMainform::miQvlQvrAddSpectrumClick);
  QVLDateiausQVRDateiextrahieren1 =
      item(miTools, "QVLDateiausQVRDateiextrahieren1", &TRudariridMainform::QVLDateiausQVRDateiextrahieren1Click);
  miQVRManipLensAdjOffsets =
      item(miTools, "miQVRManipLensAdjOffsets", &TRudariridMainform::miQVRManipLensAdjOffsetsClick);
  miQVRRotate = item(miTools, "miQVRRotate", &TRudariridMainform::miQVRRotateClick);
  QVLDateiinQVRDateieinfgen1 =
      item(miTools, "QVLDateiinQVRDateieinfgen1", &TRudariridMainform::QVLDateiinQVRDateieinfgen1Click);
  miQVLLidSmooth = item(miTools, "miQVLLidSmooth", &TRudariridMainform::miQVLLidSmoothClick);
  miCalcRayCentre = item(miTools, "miCalcRayCentre", &TRudariridMainform::miCalcRayCentreClick);
  miTestSpectralRayFiles =
      item(miTools, "miTestSpectralRayFiles", &TRudariridMainform::miTestSpectralRayFilesClick);
  N3 = separator(miTools, "N3");
  ASCIITXT1 = item(miTools, "ASCIITXT1", &TRudariridMainform::ASCIITXT1Click);
  miMergeQVRFiles = item(miTools, "miMergeQVRFiles", &TRudariridMainform::miMergeQVRFilesClick);

  Hilfe1 = menu(nullptr, "Hilfe1");
  miHelp = item(Hilfe1, "miHelp", &TRudariridMainform::miHelpClick);
  ber1 = item(Hilfe1, "ber1", &TRudariridMainform::ber1Click);
}

QAction* TRudariridMainform::pAction(const char* objectName) const {
  for (QAction* a : findChildren<QAction*>())
    if (a->objectName() == objectName) return a;
  if (QMenu* m = pMenu(objectName)) return m->menuAction();
  return nullptr;
}

QMenu* TRudariridMainform::pMenu(const char* objectName) const { return findChild<QMenu*>(objectName); }

namespace {
// The status line: always one line, so the bar keeps the height that leaves the menus their
// room. A line longer than its room shows its beginning and its end (where a message names a
// file, the file's name) with "…" between them; the whole line is its tool tip.
class TStatusLabel : public QLabel {
 public:
  using QLabel::QLabel;
  void vSetLine(const QString& line) {
    _line = line;
    setToolTip(line);
    _vShow();
  }
  // The width the whole line takes.
  int iLineWidth() const { return fontMetrics().horizontalAdvance(_line) + 2 * margin() + 2 * frameWidth(); }

 protected:
  void resizeEvent(QResizeEvent* event) override {
    QLabel::resizeEvent(event);
    _vShow();
  }
  void changeEvent(QEvent* event) override {
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) _vShow();
  }

 private:
  void _vShow() {
    const int room = std::max(contentsRect().width() - 2 * margin(), 0);
    const QString shown = fontMetrics().elidedText(_line, Qt::ElideMiddle, room);
    if (text() != shown) setText(shown);
  }
  QString _line;
};
}  // namespace

void TRudariridMainform::vShowStatus(const std::string& text) {
  // A label of its own: the menus' status tips do not wipe it while the user looks on.
  if (!_pStatus) {
    _pStatus = new TStatusLabel(this);
    _pStatus->setObjectName("lbStatus");
    // Its width is the bar's, whatever the line: a long line neither widens the window beyond
    // its screen nor keeps it from being made narrower.
    _pStatus->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    statusBar()->addWidget(_pStatus, 1);
  }
  auto* status = static_cast<TStatusLabel*>(_pStatus);
  _sStatus = QString::fromStdString(text);
  status->vSetLine(_sStatus);
  // The window widens to show the whole line, the paths it names included, as far as its
  // screen allows. A status bar does not hold its window's size: the label's room is
  // measured once the window and the bar are laid out. A bar made for a shown window would
  // show only with the next events: it shows now, so its room is known.
  if (isVisible() && !statusBar()->isVisible()) statusBar()->show();
  if (QLayout* l = layout()) l->activate();
  if (QLayout* l = statusBar()->layout()) l->activate();
  // Hidden, the bar is not laid out: what it puts around the label comes from its size hint
  // (in which the label, taking any width, counts nothing).
  const int around = statusBar()->isVisible() ? width() - _pStatus->width() : statusBar()->sizeHint().width();
  const int need = status->iLineWidth() + around;
  if (need > width()) vcl::vResizeOnScreen(*this, QSize(need, height()));
}

std::string TRudariridMainform::sGetStatus() const { return _sStatus.toStdString(); }

void TRudariridMainform::_vRun(const char* what, const std::function<void()>& fn) {
  std::string source = std::string(kSource) + "::" + what;
  vcl::vRunUserAction(source.c_str(), fn);
  // Whatever the command wrote, the result window shows its file as it now is before anything
  // else happens: a command of this program that rewrote it (a tool, an import, the LID
  // replaced) leaves no old header behind for the next edit and save.
  vcl::vRunUserAction(source.c_str(), [this] {
    if (pResultForm && pResultForm->bFollowFile()) {
      vUpdateCaption();
      vUpdateMenuState();
    }
  });
  QApplication::restoreOverrideCursor();
  while (QApplication::overrideCursor()) QApplication::restoreOverrideCursor();
}

void TRudariridMainform::vParseCommandLine(const std::vector<std::string>& args) {
  TLanguage::vInitFromLocale();
  int8_t level = 0;
  for (const std::string& a : args) {
    if (a == "-a") level = 1;
    else if (a == "-x") level = 2;
    else if (a == "-e") TLanguage::setEnglisch();
    else if (a == "-g") TLanguage::setDeutsch();
  }
  raysmith::vSetAccessLevel(level);
}

void TRudariridMainform::vTranslate() {
  setWindowTitle(tr2("Konvertierung von Strahlendateien", "Conversion of ray files"));
  for (const TCaption& c : kCaptions)
    if (QAction* a = pAction(c.name)) a->setText(tr2(c.de, c.en));
  // Every menu of the bar shows, none hides behind the bar's extension.
  setMinimumWidth(MainMenu1->sizeHint().width());
  AsapOpenDialog.Filter = TLanguage::TLanguageString("ASAP-Strahlendatei *.dis|*.dis", "ASAP ray file *.dis|*.dis");
  AsapSaveDialog.Filter = vcl::sTextFileFilter();
  SpecOpenDialog.Title = TLanguage::TLanguageString("Spektrum auswählen", "Select spectrum");
  SpecOpenDialog.Filter = TLanguage::TLanguageString(
      "Spektraldateien (*.qsd;*.spectrum;*.isd;*.txt)|*.qsd;*.spectrum;*.isd;*.txt",
      "Spectral files (*.qsd;*.spectrum;*.isd;*.txt)|*.qsd;*.spectrum;*.isd;*.txt");
}

void TRudariridMainform::FormCreate() {
  _vRun("FormCreate", [this] { vInit(); });
  // Without a result window nothing can be opened, converted or worked on.
  if (!pResultForm) vUpdateMenuState();
}

void TRudariridMainform::vInit() {
  _pConfig = &getGyraGlobalConfig();
  _bSettingsRead = false;
  _vsMRU.clear();
  _vsOpened.clear();
  const std::string configPath = TGyra530Config::sProgramConfigFile(vcl::sProgramFolder() + "Raysmith.ini");
  _pConfig->Init(configPath, true, true);
  const std::string calib = _pConfig->srGetCalibSubPathA();
  if (!calib.empty()) setWindowTitle(QString("%1 [%2]").arg(windowTitle(), QString::fromStdString(calib)));
  const std::string base = _pConfig->srGetBasePathA();
  const std::string templatePath = base + _pConfig->CommonReadString(kResultSection, "Template", "Template.ini");
  auto check = [&configPath](const std::string& path) {
    std::error_code ec;
    if (std::filesystem::exists(path, ec)) return;
    // A configuration file that is not there names no template: that is what to mend.
    if (!std::filesystem::exists(configPath, ec))
      throw qv::error(0x5100000, kSource, __LINE__,
                      QV_LANG("Die Vorlagendatei '%s' existiert nicht (die Konfigurationsdatei '%s' auch nicht)",
                              "Template file '%s' doesn't exist (nor does the configuration file '%s')"),
                      path.c_str(), configPath.c_str());
    throw qv::error(0x5100000, kSource, __LINE__,
                    QV_LANG("Die Vorlagendatei '%s' existiert nicht", "Template file '%s' doesn't exist"), path.c_str());
  };
  check(templatePath);
  const std::string editPath =
      base + _pConfig->CommonReadString(kResultSection, "QVREditTemplate", "QVREditTemplate.ini");
  check(editPath);
  pResultForm = new TGyraResultForm(this, templatePath, nullptr, kMaskHolder, TGyraResultForm::kKindBoth, false,
                                    raysmith::cGetAccessLevel());
  pResultForm->OpenDialog1.FilterIndex = 2;
  pEditTemplate = std::make_unique<QVMemIniFile>();
  pEditTemplate->vReadFromIniFile(editPath);
  pProgressForm = nullptr;
  vReadSettings();
  bQVRLoaded = false;
  vUpdateMenuState();
}

void TRudariridMainform::vReadSettings() {
  TRayFormats formats;
  const int available = formats.iGetAvailableSrcFormats();
  const std::pair<int, QAction*> hide[] = {
      {TRayFormats::rfASAP, ASAPDIS1},         {TRayFormats::rfASAP, ASCIITXT1},
      {TRayFormats::rfLucidShape, miLucidShape}, {TRayFormats::rfTracePro, miTracePro},
      {TRayFormats::rfSpeos, miSpeos},         {TRayFormats::rfSimulux, miSimulux},
      {TRayFormats::rfPhotopia, miPhotopia},   {TRayFormats::rfZemax, miZemax},
      {TRayFormats::rfTM25, miTM25},           {TRayFormats::rfLightTools, miLightToolsBinary}};
  for (const auto& [bit, item] : hide)
    if (!(available & bit)) item->setVisible(false);
  _vsMRU = _vsReadRecentFiles();
  _vsOpened.clear();
  _bOptionRead = _pConfig->bConfigReadBool("Options", "QVRParam2GlobalParam", true);
  miQVRParam2GlobalParam->setChecked(_bOptionRead);
  _bSettingsRead = true;
}

std::vector<std::string> TRudariridMainform::_vsReadRecentFiles(QVIniFile* ini) {
  std::vector<std::string> list;
  // The list never holds more than the menu's items (a longer one is cut on every open):
  // a damaged "Number" of 2147483647 read keys for minutes before the window showed.
  const int n = std::min<int>(_pConfig->lConfigReadLong("MRU", "Number", 0, false, ini), kMRUCount);
  for (int i = 0; i < n; ++i) {
    std::string s = _pConfig->CommonReadString("MRU", std::to_string(i), "", false, ini);
    if (!s.empty()) list.push_back(s);
  }
  return list;
}

void TRudariridMainform::vWriteSettings() {
  // Another Raysmith on the same configuration writes its settings too: what this one only
  // read is not written back over that, and a start that could not read them writes nothing.
  if (!_pConfig || !_bSettingsRead) return;
  const bool option = miQVRParam2GlobalParam->isChecked();
  const bool optionChanged = option != _bOptionRead;
  if (_vsOpened.empty() && !optionChanged) return;
  std::vector<std::string> merged;
  _pConfig->vCommonChange([&](QVMemIniFile& file) {
    if (!_vsOpened.empty()) {
      // The files this program opened go on top of the list as the file holds it now.
      merged = _vsReadRecentFiles(&file);
      for (const std::string& name : _vsOpened) vInsertRecentFile(merged, name);
      _pConfig->CommonWriteLong("MRU", "Number", static_cast<int32_t>(merged.size()), false, &file);
      for (size_t i = 0; i < merged.size(); ++i)
        _pConfig->CommonWriteString("MRU", std::to_string(i), merged[i], false, &file);
    }
    if (optionChanged) _pConfig->CommonWriteBool("Options", "QVRParam2GlobalParam", option, false, &file);
  });
  if (!_vsOpened.empty()) {
    _vsMRU = std::move(merged);
    _vsOpened.clear();
  }
  _bOptionRead = option;
}

std::string TRudariridMainform::_sFileName() const { return pResultForm ? pResultForm->pcGetFilename() : ""; }

void TRudariridMainform::vUpdateCaption() {
  const std::string name = _sFileName();
  const QString title = tr2("Konvertierung von Strahlendateien", "Conversion of ray files");
  if (!name.empty()) {
    // The path as it is: Linux names differ by case. Only the container test ignores it.
    setWindowTitle(QString("%1: %2").arg(title, QString::fromStdString(name)));
    bQVRLoaded = sLower(name).find(".qvr") != std::string::npos;
  } else {
    setWindowTitle(title);
    bQVRLoaded = false;
  }
}

void TRudariridMainform::vUpdateMenuState() {
  const int8_t level = raysmith::cGetAccessLevel();
  const bool holder = pResultForm != nullptr;
  const bool open = !_sFileName().empty();
  for (QAction* a : {miFileShow, miFileSaveAs, miFileEdit, miFileClose}) a->setEnabled(open);
  miFileSave->setEnabled(open && pResultForm->bIsChanged());
  miRayTracer->setEnabled(true);
  miZielkoordinatensystem->setEnabled(true);
  // Without the settings read the check mark is no setting of the user's, and none is written.
  miQVRParam2GlobalParam->setEnabled(_bSettingsRead);
  auto readLong = [this](const char* s, const char* k) { return _pConfig ? _pConfig->lCommonReadLong(s, k, 0) : 0; };
  auto readBool = [this](const char* s, const char* k) { return _pConfig && _pConfig->bCommonReadBool(s, k, false); };
  miLvkConverter->setEnabled(readLong("LvkFilter", "Number") > 0);
  for (QAction* a : {QVLDateiausQVRDateiextrahieren1, miQVRManipLensAdjOffsets, miQVRRotate}) a->setVisible(level >= 1);
  for (QAction* a : {QVLDateiinQVRDateieinfgen1, ASCIITXT1, miTestSpectralRayFiles}) a->setVisible(level >= 2);
  miMergeQVRFiles->setVisible(level >= 2 || readBool("Ergaenzungsmessung", "Available"));
  miMeasureProjectNavigator->setEnabled(readBool("ProjectEditor", "Available"));
  miMeasureProjectNavigator->setVisible(level >= 2);
  const bool merge = readBool("ProjectType", "Merge");
  MJobGeneratorMerge->setEnabled(merge);
  MJobGeneratorMerge->setVisible(merge);
  if (!holder) {
    // Mended: without the file holder no file, conversion or tool command can work.
    miFileLoad->setEnabled(false);
    for (QAction* a : Konvertieren1->actions()) a->setEnabled(false);
    for (QAction* a : miTools->actions()) a->setEnabled(false);
    miMRUMenu->setEnabled(false);
  }
}

void TRudariridMainform::Konvertieren1Click() {
  if (!pResultForm) return;
  for (QAction* a : {Lvk1, ASAPDIS1, miLucidShape, miLightToolsBinary, miTracePro, miSpeos, miSimulux, miPhotopia,
                     miTM25, miZemax})
    a->setEnabled(bQVRLoaded);
}

void TRudariridMainform::miToolsClick() {
  if (!pResultForm) return;
  const bool named = _sFileName().size() > 4;
  miQVRManipLensAdjOffsets->setEnabled(bQVRLoaded);
  miQVRRotate->setEnabled(bQVRLoaded);
  miQvlQvrAddSpectrum->setEnabled(bQVRLoaded || named);
  miQVLLidSmooth->setEnabled(named);
}

void TRudariridMainform::vInsertRecentFile(std::vector<std::string>& list, const std::string& name) {
  if (name.empty()) return;
  list.insert(list.begin(), name);
  for (size_t i = list.size() - 1; i >= 1; --i)
    if (list[i] == list[0]) list.erase(list.begin() + static_cast<long>(i));
  if (list.size() > static_cast<size_t>(kMRUCount)) list.pop_back();
}

void TRudariridMainform::vAddToMRU(const std::string& name) {
  if (name.empty()) return;
  vInsertRecentFile(_vsMRU, name);
  _vsOpened.push_back(name);
}

void TRudariridMainform::Datei1Click() {
  const bool any = !_vsMRU.empty();
  miMRUSep->setVisible(any);
  miMRUMenu->setVisible(any);
}

void TRudariridMainform::miMRUClick() {
  for (int i = 0; i < kMRUCount; ++i) {
    QAction* a = vMRUItems[static_cast<size_t>(i)];
    if (i < static_cast<int>(_vsMRU.size())) {
      a->setText(QString("&%1 %2").arg(i + 1).arg(QString::fromStdString(_vsMRU[static_cast<size_t>(i)])));
      a->setVisible(true);
    } else {
      a->setVisible(false);
    }
  }
}

void TRudariridMainform::miMRU0Click(QAction* item) {
  auto it = std::find(vMRUItems.begin(), vMRUItems.end(), item);
  if (it == vMRUItems.end()) return;
  const size_t i = static_cast<size_t>(it - vMRUItems.begin());
  if (i >= _vsMRU.size()) return;
  _vRun("miMRU0Click", [this, i] {
    if (!bQuerySaveChanges()) return;
    const std::string name = _vsMRU[i];
    if (bOpenFile(name.c_str())) {
      vAddToMRU(name);
      vWriteSettings();
    }
  });
}

bool TRudariridMainform::bOpenFile(const char* path) {
  try {
    const std::string oldName = _sFileName();
    // A load that fails has emptied the holder: caption and menus follow it at once, so the
    // window never names or offers a file it no longer holds.
    TFollowHolder follow{this, oldName, false, {}};
    if (path) follow.sTried = path;
    const bool loaded = path ? pResultForm->bLoadFile(path) : pResultForm->bOpen(&follow.sTried);
    if (!loaded) return false;
    follow.bDone = true;
    TRestoreResultForm restore{pResultForm, kMaskView, true};
    restore.readOnly = pResultForm->bSetReadOnly(true);
    restore.mask = pResultForm->iSetButtons(kMaskView);
    vcl::iShowModal(*pResultForm);
    vFileChanged(oldName);
    if (miQVRParam2GlobalParam->isChecked()) {
      vTakeTransformParamFromQVR();
      vTakeGeometryParamFromQVR();
    }
    vAddToMRU(_sFileName());
    return true;
  }
  QV_CATCH_TRACE("TRudariridMainform::bOpenFile")
}

bool TRudariridMainform::bQuerySaveChanges() {
  if (!pResultForm || _sFileName().empty() || !pResultForm->bIsChanged()) return true;
  const std::string name = _sFileName();
  const int answer = vcl::iMessageBox(
      qv::format(TLanguage::TLanguageString(
                     "Die Datei '%s' wurde geändert.\r\nMöchten Sie die vorgenommenen Änderungen speichern?",
                     "The file '%s' has been changed.\r\nDo you want to save your changes?"),
                 name.c_str()),
      TLanguage::TLanguageString("Warnung", "Warning"), vcl::MB_YESNOCANCEL | vcl::MB_ICONQUESTION, this);
  if (answer == vcl::IDCANCEL) return false;
  if (answer == vcl::IDYES) {
    // A save that fails has said why; the edits stay and nothing goes on.
    if (!pResultForm->bSaveFile(name)) return false;
    vUpdateMenuState();
    return true;
  }
  // No: the command goes on without saving; should it end without replacing the file (a
  // cancelled open dialog), the edits are still there and still unsaved.
  return true;
}

TRudariridMainform::TFollowHolder::~TFollowHolder() {
  if (bDone || !pForm) return;
  try {
    if (pForm->_sFileName() != sOldName) pForm->vFileChanged(sOldName);
    if (!sTried.empty())
      pForm->vShowStatus(qv::format(TLanguage::TLanguageString("Die Datei '%s' konnte nicht geöffnet werden.",
                                                               "The file '%s' could not be opened."),
                                    sTried.c_str()));
  } catch (...) {
    qv::deleteError();  // the load's own failure is the one the user must see
  }
}

void TRudariridMainform::vFileChanged(const std::string& oldName) {
  // What the status line said was about the file that was open.
  if (_sFileName() != oldName && _pStatus) {
    _sStatus.clear();
    static_cast<TStatusLabel*>(_pStatus)->vSetLine({});
  }
  if (_sFileName() != oldName && _pConfig && pEditTemplate) {
    const std::string path = _pConfig->srGetBasePathA() +
                             _pConfig->CommonReadString(kResultSection, "QVREditTemplate", "QVREditTemplate.ini");
    pEditTemplate->vClear();
    pEditTemplate->vReadFromIniFile(path);
  }
  vUpdateCaption();
  vUpdateMenuState();
}

void TRudariridMainform::dragEnterEvent(QDragEnterEvent* event) {
  if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void TRudariridMainform::dropEvent(QDropEvent* event) {
  std::vector<std::string> files;
  for (const QUrl& url : event->mimeData()->urls())
    if (url.isLocalFile()) files.push_back(url.toLocalFile().toStdString());
  event->acceptProposedAction();
  if (!files.empty()) WMDropFiles(files);
}

void TRudariridMainform::WMDropFiles(const std::vector<std::string>& files) {
  if (!pResultForm) return;
  _vRun("WMDropFiles", [this, &files] {
    const std::string oldName = _sFileName();
    TFollowHolder follow{this, oldName, false, {}};
    const int kinds = pResultForm->iGetFileKind();
    std::string picked, lastExt;
    for (const std::string& f : files) {
      lastExt = std::filesystem::path(f).extension().string();
      // Mended: the whole extension counts (".qvrx" is no container).
      const std::string ext = sLower(lastExt);
      if (picked.empty() && (((kinds & 1) && ext == ".qvl") || ((kinds & 2) && ext == ".qvr"))) picked = f;
    }
    if (picked.empty()) {
      char text[512];
      std::snprintf(text, sizeof text,
                    TLanguage::TLanguageString("Datei kann nicht geladen werden\n(Dateityp '*%s' wird nicht unterstützt)!",
                                               "File can not be loaded\n(file type '*%s' is not supported)!"),
                    lastExt.c_str());
      vcl::iMessageBox(text, TLanguage::TLanguageString("Fehler", "Error"), vcl::MB_OK);
      return;
    }
    if (!bQuerySaveChanges()) return;
    bool loaded = false;
    follow.sTried = picked;
    {
      vcl::TWaitCursor wait;
      loaded = pResultForm->bLoadFile(picked);
    }
    if (!loaded) return;
    follow.bDone = true;
    TRestoreResultForm restore{pResultForm, kMaskView, true};
    restore.readOnly = pResultForm->bSetReadOnly(true);
    restore.mask = pResultForm->iSetButtons(kMaskView);
    vcl::iShowModal(*pResultForm);
    vFileChanged(oldName);
  });
}

void TRudariridMainform::closeEvent(QCloseEvent* event) {
  // Unsaved edits of the open file are saved, dropped or keep the program open, as the user says.
  bool close = true;
  _vRun("FormCloseQuery", [&] { close = bQuerySaveChanges(); });
  if (!close) {
    event->ignore();
    return;
  }
  FormClose();
  QMainWindow::closeEvent(event);
}

void TRudariridMainform::FormClose() {
  _vRun("FormClose", [this] {
    vWriteSettings();
    _vsMRU.clear();
    _vsOpened.clear();
    _bSettingsRead = false;
  });
}

// ---- file commands ----

void TRudariridMainform::miFileLoadClick() {
  _vRun("miFileLoadClick", [this] {
    if (bQuerySaveChanges()) bOpenFile(nullptr);
  });
}

void TRudariridMainform::miFileShowClick() {
  _vRun("miFileShowClick", [this] {
    const std::string oldName = _sFileName();
    TRestoreResultForm restore{pResultForm, kMaskView, true};
    restore.readOnly = pResultForm->bSetReadOnly(true);
    restore.mask = pResultForm->iSetButtons(kMaskView);
    vcl::iShowModal(*pResultForm);
    vFileChanged(oldName);  // the window may have saved under another name
  });
}

void TRudariridMainform::miFileEditClick() {
  _vRun("miFileEditClick", [this] {
    TRestoreResultForm restore{pResultForm, kMaskView, false};
    restore.mask = pResultForm->iSetButtons(kMaskEdit);
    restore.readOnly = pResultForm->bSetReadOnly(false);
    // The main window saves through its own Save command, so its Ok takes the edits over without the
    // window's save question (a caption other than "Ok" closes without asking); Save then follows the change.
    pResultForm->btOk->setText(tr2("Übernehmen", "Apply"));
    QVMemIniFile kept(*pResultForm->pGetIniFile());
    const bool changedBefore = pResultForm->bIsChanged();
    const unsigned savesBefore = pResultForm->uGetSaveCount();
    pResultForm->vSetTemplate(pEditTemplate.get(), "Sektion", _sFileName().c_str(), true);
    const int result = vcl::iShowModal(*pResultForm);
    if (result == vcl::mrOk) {
      *pEditTemplate = *pResultForm->pGetTemplateIniFile();
    } else if (pResultForm->uGetSaveCount() != savesBefore) {
      // Saved while editing ("Speichern unter...", under any name): what came after the save is
      // dropped, what the save wrote stays, unchanged.
      *pResultForm->pGetIniFile() = pResultForm->rGetSavedHeader();
      pResultForm->bSetChange(false);
    } else {
      *pResultForm->pGetIniFile() = kept;
      if (!changedBefore) pResultForm->bSetChange(false);
    }
    const std::string view = _pConfig->srGetBasePathA() + _pConfig->CommonReadString(kResultSection, "Template",
                                                                                      "Template.ini");
    QVMemIniFile viewTemplate;
    viewTemplate.vReadFromIniFile(view);
    pResultForm->vSetTemplate(&viewTemplate, "Sektion", _sFileName().c_str(), true);
    vUpdateCaption();
    vUpdateMenuState();  // mended: Save follows the edit
  });
}

// ---- ray-file conversions ----

template <class TForm, class... TArgs>
void TRudariridMainform::_vRunConversion(const char* what, TArgs... args) {
  _vRun(what, [&] {
    auto dialog = std::make_unique<TForm>(this, args..., pResultForm->pGetRayFile(), &pResultForm->rGetFileInUse());
    vcl::iShowModal(*dialog);
  });
}

void TRudariridMainform::ASAPDIS1Click() { _vRunConversion<TFromQVRtoASAPForm>("ASAPDIS1Click"); }
void TRudariridMainform::miLucidShapeClick() { _vRunConversion<TFromQVRtoLucidShapeForm>("miLucidShapeClick"); }
void TRudariridMainform::miLightToolsBinaryClick() {
  _vRunConversion<TFromQVRtoLightToolsForm>("miLightToolsBinaryClick", 8192ul);
}
void TRudariridMainform::miTraceProClick() { _vRunConversion<TFromQVRtoTraceProForm>("miTraceProClick"); }
void TRudariridMainform::miSpeosClick() { _vRunConversion<TFromQVRtoSpeosForm>("miSpeosClick"); }
void TRudariridMainform::miSimuluxClick() { _vRunConversion<TFromQVRtoSimuluxForm>("miSimuluxClick"); }
void TRudariridMainform::miTM25Click() { _vRunConversion<TFromQVRtoTM25Form>("miTM25Click"); }
void TRudariridMainform::miPhotopiaClick() { _vRunConversion<TFromQVRtoPhotopiaForm>("miPhotopiaClick"); }
void TRudariridMainform::miZemaxClick() { _vRunConversion<TFromQVRtoZemaxForm>("miZemaxClick"); }

void TRudariridMainform::miFileSaveClick() {
  _vRun("miFileSaveClick", [this] { pResultForm->bSaveFile(_sFileName()); });
}

void TRudariridMainform::miFileSaveAsClick() {
  _vRun("miFileSaveAsClick", [this] {
    const std::string oldName = _sFileName();
    if (pResultForm->bSaveAs()) vFileChanged(oldName);
  });
}

void TRudariridMainform::miFileCloseClick() {
  _vRun("miFileCloseClick", [this] {
    if (!bQuerySaveChanges()) return;
    pResultForm->vReleaseRayFile(true);
    pResultForm->bLoadFile("");
    vFileChanged(_sFileName());
  });
}

void TRudariridMainform::vRunOnReleasedContainer(const std::function<void()>& tool) {
  // Saving the window's version under another name is offered only where it can be done.
  if (!pResultForm->bFileUnchanged())
    throw errSourceChanged(kSource, __LINE__, _sFileName(), pResultForm->bCanSaveUnderAnotherName());
  pResultForm->vReleaseRayFile(true);
  struct TReopen {
    TGyraResultForm* form;
    ~TReopen() {
      try {
        form->vReleaseRayFile(false);
      } catch (...) {
        qv::deleteError();  // the tool's own error is the one the user must see
      }
    }
  } reopen{pResultForm};
  tool();
}

// ---- ray tools ----

void TRudariridMainform::miRandomRaysClick() {
  _vRun("miRandomRaysClick", [this] {
    TRandomForm form(this);
    vcl::iShowModal(form);
  });
}

void TRudariridMainform::miMergeQVRFilesClick() {
  _vRun("miMergeQVRFilesClick", [this] {
    TMergeQVRFilesForm form(this);
    vcl::iShowModal(form);
  });
}

void TRudariridMainform::miTestSpectralRayFilesClick() {
  _vRun("miTestSpectralRayFilesClick", [this] {
    TRayTestCalcForm form(this);
    vcl::iShowModal(form);
  });
}

void TRudariridMainform::miCalcRayCentreClick() {
  _vRun("miCalcRayCentreClick", [this] {
    if (pResultForm && gyra::bIsRayFile(_sFileName())) {
      // The dialog reads the container itself; the window has it again afterwards.
      vRunOnReleasedContainer([this] {
        TCalcRayCentreForm form(this, pResultForm->pGetRayFile(), &pResultForm->rGetFileInUse());
        vcl::iShowModal(form);
      });
    } else {
      TCalcRayCentreForm form(this, nullptr);
      vcl::iShowModal(form);
    }
  });
}

// ---- container tools ----

void TRudariridMainform::miQVRManipLensAdjOffsetsClick() {
  _vRun("miQVRManipLensAdjOffsetsClick", [this] {
    if (!bQVRLoaded) return;
    // The tool rewrites the container from the file: unsaved edits are saved or dropped first.
    if (!bQuerySaveChanges()) return;
    vRunOnReleasedContainer([this] {
      TQVtrManipForm form(this, pResultForm->pGetRayFile(), &pResultForm->rGetFileInUse());
      vcl::iShowModal(form);
    });
  });
}

void TRudariridMainform::miQVRRotateClick() {
  _vRun("miQVRRotateClick", [this] {
    if (!bQVRLoaded) return;
    // The tool rewrites the container from the file: unsaved edits are saved or dropped first.
    if (!bQuerySaveChanges()) return;
    vRunOnReleasedContainer([this] {
      TQVtrRotateForm form(this, pResultForm->pGetRayFile(), &pResultForm->rGetFileInUse());
      vcl::iShowModal(form);
    });
  });
}

// ---- spectrum import ----

namespace {

// The import's questions and messages through the answer seam.
class TWindowSpectrumImportUi : public TSpectrumImportUi {
 public:
  void vError(const std::string& text) override {
    vcl::iMessageBox(text, TLanguage::TLanguageString("Fehler", "Error"), vcl::MB_OK | vcl::MB_ICONSTOP);
  }
  bool bConfirmOverwrite(const std::string& text) override {
    return vcl::iMessageBox(text, TLanguage::TLanguageString("Warnung", "Warning"),
                            vcl::MB_OKCANCEL | vcl::MB_ICONWARNING | vcl::MB_DEFBUTTON2) == vcl::IDOK;
  }
  void vWaitCursor(bool on) override {
    if (on)
      _cursors.push_back(std::make_unique<vcl::TWaitCursor>());
    else if (!_cursors.empty())
      _cursors.pop_back();
  }

 private:
  std::vector<std::unique_ptr<vcl::TWaitCursor>> _cursors;
};

}  // namespace

void TRudariridMainform::miQvlQvrAddSpectrumClick() {
  _vRun("miQvlQvrAddSpectrumClick", [this] {
    SpecOpenDialog.Title = TLanguage::TLanguageString("Quell-Spektrum-Datei auswählen", "Select source spectrum file");
    SpecOpenDialog.Filter = TLanguage::TLanguageString(
        "Quorvan Spektraldaten (*.qsd)|*.qsd|Instrument systems Spektraldaten (*.isd)|*.isd|"
        "Optis Spektraldaten (*.spectrum)|*.spectrum|Quorvan Lichtstärkeverteilung (*.qvl)|*.qvl|"
        "Textdatei-Spektraldaten (*.txt)|*.txt",
        "Quorvan spectral data (*.qsd)|*.qsd|Instrument systems spectral data (*.isd)|*.isd|"
        "Optis spectral data (*.spectrum)|*.spectrum|Quorvan luminous intensity distribution (*.qvl)|*.qvl|"
        "Textfile spectral data (*.txt)|*.txt");
    if (!SpecOpenDialog.Execute(this)) return;
    // The import reads the file back from disk: unsaved edits are saved or dropped first.
    if (!bQuerySaveChanges()) return;
    TWindowSpectrumImportUi ui;
    TSpectrumImport import(ui);
    std::vector<double> wavelengths, values;
    TColorMeasures measures;
    bool integral = false;
    if (!import.bReadSpectrumFile(SpecOpenDialog.FileName, wavelengths, values, measures, integral)) return;
    const std::string name = _sFileName();
    bool added = false;
    if (bQVRLoaded) {
      // The library rewrites the container: the window lets it go and opens it again.
      vRunOnReleasedContainer([&] {
        added = import.bAddSpectrumToQVR(pResultForm->rGetFileInUse(), wavelengths, values, measures,
                                         &ulProgressLoadCallback, &ulProgressSaveCallback, this);
      });
    } else {
      // The window lets its LID file go while the import rewrites it.
      vRunOnReleasedContainer([&] {
        added = import.bAddSpectrumToQVL(pResultForm->rGetFileInUse(), wavelengths, values, measures, integral);
      });
    }
    // The window has followed the file: read again when the import rewrote it, as it was else.
    // The import ends visibly, also when the user kept the file as it was.
    vShowStatus(added ? qv::format(TLanguage::TLanguageString("Spektrum aus '%s' in '%s' eingefügt.",
                                                              "Spectrum from '%s' added to '%s'."),
                                   SpecOpenDialog.FileName.c_str(), name.c_str())
                      : qv::format(TLanguage::TLanguageString("Kein Spektrum in '%s' eingefügt.",
                                                              "No spectrum added to '%s'."),
                                   name.c_str()));
  });
}

// ---- parameters ----

double TRudariridMainform::_dHeaderCameraRadius() {
  QVMemIniFile* header = pResultForm->pGetIniFile();
  const std::string current = header->sReadString("ObjektivWechsel", "Current", "");
  return header->dReadFloat("ObjektivWechsel/" + current, "KameraRadius", 1.0);
}

void TRudariridMainform::vTakeTransformParamFromQVR() {
  try {
    QVMemIniFile* header = pResultForm->pGetIniFile();
    if (!header->bSectionExists("TransformRaysParam")) return;
    TTransformRaysParam transform;
    transform.vReadIni(header, nullptr);
    transform.vWriteIni(nullptr, "BasisGenerator");
  }
  QV_CATCH_TRACE("TRudariridMainform::vTakeTransformParamFromQVR")
}

void TRudariridMainform::vTakeGeometryParamFromQVR() {
  try {
    if (!bQVRLoaded) return;
    QVMemIniFile* header = pResultForm->pGetIniFile();
    if (!header->bValueExists("GeometryParam/RayTracer", "Id") ||
        !header->bSectionExists("GeometryParam/RayTracer/Param"))
      return;
    const std::string id = header->sReadString("GeometryParam/RayTracer", "Id", "");
    TRayTracerListParam list;
    list.iLoad(nullptr, nullptr, nullptr, false);
    int found = -1;
    for (size_t i = 0; i < list.rGetList().size(); ++i)
      if (list.rGetList()[i]->rsGetIdName() == id) {
        found = static_cast<int>(i);
        break;
      }
    if (found < 0) return;  // a tracer the configuration does not list changes nothing
    list.vSetCameraRadius(_dHeaderCameraRadius());
    list.vSetIndex(found);
    list.vReadParam(header, -1, nullptr, "GeometryParam");
    list.vWriteIni(nullptr, nullptr, nullptr);
    _pConfig->CommonWriteBool("BasisGenerator", "SaveIgnoredRays",
                              header->iReadInteger("GeometryParam", "SaveIgnoredRays", 0) != 0);
  }
  QV_CATCH_TRACE("TRudariridMainform::vTakeGeometryParamFromQVR")
}

void TRudariridMainform::miZielkoordinatensystemClick() {
  _vRun("miZielkoordinatensystemClick", [this] {
    TTransformRaysParam transform;
    transform.vReadIni(nullptr, "BasisGenerator");
    TPermuteAxisForm dialog(this, transform);
    if (vcl::iShowModal(dialog) == vcl::mrOk) {
      transform = dialog.rGetTransformRaysParam();
      transform.vWriteIni(nullptr, "BasisGenerator");
    }
  });
}

void TRudariridMainform::miRayTracerClick() {
  _vRun("miRayTracerClick", [this] {
    const double radius = bQVRLoaded ? _dHeaderCameraRadius() : 1.0;
    TRayTracerListParamForm dialog(this, radius);
    if (vcl::iShowModal(dialog) == vcl::mrOk) {
      dialog.rGetRayTracerListParam().vWriteIni(nullptr, nullptr, nullptr);
      _pConfig->CommonWriteBool("BasisGenerator", "SaveIgnoredRays",
                                dialog.rGetGeometryParam().bGetSaveIgnoredRays());
    }
  });
}

// ---- tools ----

void TRudariridMainform::QVLDateiausQVRDateiextrahieren1Click() {
  _vRun("QVLDateiausQVRDateiextrahieren1Click", [this] {
    QVROpenDialog.Title = TLanguage::TLanguageString("Quellstrahlendatei auswählen", "Select source ray file");
    QVLSaveDialog.Title = TLanguage::TLanguageString("Ziel-Lvk-Datei auswählen", "Select target LID file");
    if (!QVROpenDialog.Execute(this)) return;
    // The chosen container's name with ".qvl" (numbered when that is taken), not the LID file
    // of the container before.
    QVLSaveDialog.vPropose(vcl::sNewNameBeside(QVROpenDialog.FileName, ".qvl"));
    if (!QVLSaveDialog.Execute(this)) return;
    const qv::TSeenFilesGuard seen(vSeenToolTarget(QVLSaveDialog.FileName));
    vcl::TWaitCursor wait;
    TSplitMergeQVLQVR split;
    split.ulSplit(QVROpenDialog.FileName.c_str(), QVLSaveDialog.FileName.c_str());
  });
}

void TRudariridMainform::QVLDateiinQVRDateieinfgen1Click() {
  _vRun("QVLDateiinQVRDateieinfgen1Click", [this] {
    QVLOpenDialog.Title = TLanguage::TLanguageString("Quell-Lvk-Datei auswählen", "Select source LID file");
    QVROpenDialog.Title = TLanguage::TLanguageString("Quellstrahlendatei auswählen", "Select source ray file");
    QVRSaveDialog.Title = TLanguage::TLanguageString("Zielstrahlendatei auswählen", "Select target ray file");
    if (!QVLOpenDialog.Execute(this) || !QVROpenDialog.Execute(this)) return;
    // A new file beside the chosen container, not the target of the last use.
    QVRSaveDialog.vPropose(vcl::sNewNameBeside(QVROpenDialog.FileName, "_lid.qvr"));
    if (!QVRSaveDialog.Execute(this)) return;
    // What stands at the name now is what the copy may replace, whatever the questions after.
    const qv::TSeenFilesGuard seen(vSeenToolTarget(QVRSaveDialog.FileName));
    // A copy of the open container made from itself may take its place (any other file the
    // window holds the copy's save refuses); the window then reads the new one, so unsaved
    // edits are saved or dropped first.
    const std::string open = bQVRLoaded ? _sFileName() : std::string();
    const bool replacesOpen = !open.empty() && qv::bSameFile(QVRSaveDialog.FileName, open);
    if (replacesOpen && !bQuerySaveChanges()) return;
    // The open container as source is the file the window read, read through its hold; one
    // another program changed since is refused now, as the copy would start.
    const bool readsOpen = !open.empty() && (qv::bSameName(QVROpenDialog.FileName, open) ||
                                             qv::bSameFile(QVROpenDialog.FileName, open));
    if (readsOpen && !pResultForm->bFileUnchanged())
      throw errSourceChanged(kSource, __LINE__, open, pResultForm->bCanSaveUnderAnotherName());
    vcl::TWaitCursor wait;
    TSplitMergeQVLQVR merge;
    if (readsOpen)
      merge.ulMerge(QVLOpenDialog.FileName.c_str(), pResultForm->rGetFileInUse(), QVRSaveDialog.FileName.c_str());
    else
      merge.ulMerge(QVLOpenDialog.FileName.c_str(), QVROpenDialog.FileName.c_str(), QVRSaveDialog.FileName.c_str());
    // The user chose what becomes of unsaved edits above: the window shows the new container.
    if (replacesOpen) pResultForm->bFollowFile(true);
  });
}

void TRudariridMainform::ASCIITXT1Click() {
  _vRun("ASCIITXT1Click", [this] {
    if (!AsapOpenDialog.Execute(this)) return;
    AsapSaveDialog.vPropose(vcl::sNewNameBeside(AsapOpenDialog.FileName, ".txt"));
    if (!AsapSaveDialog.Execute(this)) return;
    const qv::TSeenFilesGuard seen(vSeenToolTarget(AsapSaveDialog.FileName));
    const bool rays = vcl::iMessageBox(TLanguage::TLanguageString("Strahlen ebenfalls in ASCII-Datei konvertieren?",
                                                                  "Also convert rays into the ASCII file?"),
                                       TLanguage::TLanguageString("Frage", "Question"),
                                       vcl::MB_YESNO | vcl::MB_DEFBUTTON2) == vcl::IDYES;
    vcl::TWaitCursor wait;
    TAsapFile asap("");
    asap.iExportAscii(AsapOpenDialog.FileName.c_str(), AsapSaveDialog.FileName.c_str(), rays);
  });
}

void TRudariridMainform::miHelpClick() {
  _vRun("miHelpClick", [this] {
    std::u16string program = qvutils::toUtf16(QCoreApplication::applicationFilePath().toStdString());
    char16_t folder[4096];
    if (ulFileWork_SplitAndMergeW(program.c_str(), 24, folder, 4096) != 0) folder[0] = 0;
    std::u16string file = folder;
    file += qvutils::toUtf16(TLanguage::isDeutsch() ? "Bedienungsanleitung-Raysmith.pdf" : "Manual-Raysmith.pdf");
    char16_t normal[4096];
    if (ulFileWork_NormalizePathW(file.c_str(), normal, 4096) == 0) file = normal;
    const std::string path = qvutils::fromUtf16(file.c_str());
    if (!ulFileWork_ExistFileW(file.c_str()))
      throw qv::error(0x3300000, kSource, __LINE__,
                      TLanguage::TLanguageString("Dokumentationsdatei '%s' nicht gefunden",
                                                 "Documentation file '%s' not found"),
                      path.c_str());
    if (ulFileWork_ShowDocument(file.c_str()) != 0) {
      // The library's error says why nothing opened the manual (which program is missing).
      const std::string why = qvutils::sErrorMessage();
      vError_Delete();
      if (why.empty())
        throw qv::error(0x3300000, kSource, __LINE__,
                        TLanguage::TLanguageString("Fehler beim Öffnen der Dokumentationsdatei '%s'",
                                                   "Error on open documentation file '%s'"),
                        path.c_str());
      throw qv::error(0x3300000, kSource, __LINE__,
                      TLanguage::TLanguageString("Fehler beim Öffnen der Dokumentationsdatei '%s': %s",
                                                 "Error on open documentation file '%s': %s"),
                      path.c_str(), why.c_str());
    }
  });
}

void TRudariridMainform::ber1Click() {
  _vRun("ber1Click", [this] {
    TFileVersionInfoForm about(this);
    about.vSetProgramName("Raysmith");
    vcl::iShowModal(about);
  });
}

// ---- progress of container operations ----

uint32_t TRudariridMainform::ulProgressLoadCallback(void* user, uint32_t, const char* text, uint32_t,
                                                    uint32_t position, uint32_t flags) {
  return static_cast<TRudariridMainform*>(user)->bOnProgress(0, text, static_cast<int>(position), flags) ? 1 : 0;
}

uint32_t TRudariridMainform::ulProgressSaveCallback(void* user, uint32_t, const char* text, uint32_t,
                                                    uint32_t position, uint32_t flags) {
  return static_cast<TRudariridMainform*>(user)->bOnProgress(1, text, static_cast<int>(position), flags) ? 1 : 0;
}

void TRudariridMainform::_vSetMenusBusy(bool busy) { MainMenu1->setEnabled(!busy); }

bool TRudariridMainform::bOnProgress(int mode, const char* text, int position, uint32_t flags) {
  try {
    if (flags & (0x02 | 0x40)) {
      if (pProgressForm) {
        pProgressForm->close();
        delete pProgressForm;
        pProgressForm = nullptr;
      }
      _vSetMenusBusy(false);
      return false;
    }
    if (flags & 0x10) {
      if (!pProgressForm) pProgressForm = new TProgressForm(this);
      if (mode == 0) pProgressForm->vSetComment(TLanguage::TLanguageString("Datei laden", "Load file"));
      else if (mode == 1) pProgressForm->vSetComment(TLanguage::TLanguageString("Datei speichern", "Save file"));
      pProgressForm->show();
      pProgressForm->vSetProgress(text, position, false);
      _vSetMenusBusy(true);  // nothing may re-enter while the operation runs
    }
    if (!pProgressForm) return false;  // the library always starts with 0x10
    if (flags & 0x01) {
      pProgressForm->vSetProgress(mode == 0 ? TLanguage::TLanguageString("Fehler beim Öffnen der QVR-Datei",
                                                                         "Error occurred during opening of the QVR file")
                                            : TLanguage::TLanguageString("Fehler beim Speichern der QVR-Datei",
                                                                         "Error occurred during writing of the QVR file"),
                                  position, true);
      // Mended: after the failure the button dismisses the window.
      pProgressForm->hide();
      vcl::iShowModal(*pProgressForm);
      delete pProgressForm;
      pProgressForm = nullptr;
      _vSetMenusBusy(false);
      return false;
    }
    if (flags & 0x20) pProgressForm->vSetProgress(nullptr, position, false);
    vcl::vProcessMessages();
    return pProgressForm && pProgressForm->bIsCancelled();
  }
  QV_CATCH_TRACE("TRudariridMainform::bOnProgress")
}

// ---- LID dialogs ----

void TRudariridMainform::Lvk1Click() {
  _vRun("Lvk1Click", [this] {
    int state = 0;
    std::string dest;
    {
      TFromQVRtoQVLForm dialog(this, pResultForm->pGetRayFile(), &pResultForm->rGetFileInUse());
      vcl::iShowModal(dialog);
      state = dialog.iGetState();
      dest = dialog.pcGetDstFileName();
    }
    if (state != TFromQVRtoQVLForm::stFinished) return;
    const std::string templatePath =
        _pConfig->srGetBasePathA() + _pConfig->CommonReadString(kResultSection, "Template", "Template.ini");
    TGyraResultForm result(this, templatePath, dest.c_str(), kMaskLidResult, TGyraResultForm::kKindQvl, false,
                           raysmith::cGetAccessLevel());
    if (result.iReadFile(dest, true) == 0) vcl::iShowModal(result);
  });
}

void TRudariridMainform::miMeasureProjectNavigatorClick() {
  _vRun("miMeasureProjectNavigatorClick", [this] {
    TMeasureProjectNavigator navigator(this, static_cast<uint8_t>(std::max<int8_t>(raysmith::cGetAccessLevel(), 0)));
    vcl::iShowModal(navigator);
  });
}

void TRudariridMainform::miLvkConverterClick() {
  _vRun("miLvkConverterClick", [this] {
    TLvkConverterForm dialog(this);
    vcl::iShowModal(dialog);
  });
}

void TRudariridMainform::miQVLLidSmoothClick() {
  _vRun("miQVLLidSmoothClick", [this] {
    TQVLSmoothForm dialog(this, pResultForm->pGetIniFile(), _sFileName());
    vcl::iShowModal(dialog);
  });
}

// ---- batch jobs ----

void TRudariridMainform::_vRunJobGenerator(const char* what, TProjectType type) {
  _vRun(what, [this, type] {
    TRudariridJobGenerator editor(this, type);
    // "Quelldatei anzeigen..." shows a job's source read-only in a result window of its own.
    editor.vSetShowSource([this](QWidget* owner, const std::string& path) {
      const std::string templatePath =
          _pConfig->srGetBasePathA() + _pConfig->CommonReadString(kResultSection, "Template", "Template.ini");
      TGyraResultForm form(owner, templatePath, nullptr, TGyraResultForm::kButtonOk, TGyraResultForm::kKindBoth,
                           true, raysmith::cGetAccessLevel());
      if (form.iReadFile(path, true) == 0) vcl::iShowModal(form);
    });
    vcl::iShowModal(editor);
  });
}

void TRudariridMainform::MJobGeneratorClick() { _vRunJobGenerator("MJobGeneratorClick", ptJobList); }

void TRudariridMainform::MJobGeneratorMergeClick() { _vRunJobGenerator("MJobGeneratorMergeClick", ptMergeProject); }

#include "moc_TRudariridMainform.cpp"
