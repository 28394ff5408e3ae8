/*
 * Calculates a near-field LID from the container's rays, writes it to a file and shows it beside
 * the photometer LID and their difference. btCalcClick sets up and starts the library's run, which
 * goes on in the background while a timer calls _vPoll; once the run has ended, _vFinish writes
 * the files and loads the three pictures. Cancelling only sets _bCancel and asks the library to
 * stop, and the end still comes through _vFinish. An existing LID file can be loaded and shown the
 * same way, without a calculation. vInit has to come before vSetFile.
 */
#include "TSanityCheckForm.h"

#include <QBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <algorithm>
#include <filesystem>

#include "AtomicFile.h"
#include "ExpertCalc.h"
#include "TLanguage.h"
#include "TProgramInfo.h"
#include "VclAnswers.h"
#include "VclErrorBox.h"
#include "qvexception.h"

namespace {
// Texts in the language chosen for the program.
using langtext::L;
}  // namespace

TSanityCheckForm::TSanityCheckForm(QWidget* owner, bool expert) : QWidget(owner), _bExpert(expert) {
  setObjectName("SanityCheckForm");
  setWindowTitle(L("Plausibilitätsprüfung", "Sanity check"));
  resize(698, 580);
  Label1 = new QLabel(L("Photometerradius:", "Photometer radius:"), this);
  // Stands only until vSetFile puts in the radius of a container.
  lbPhotoRadius = new QLabel("42 m", this);
  btCalc = new QPushButton(L("Berechnen ...", "Calculate ..."), this);
  cgProgress = new QProgressBar(this);
  cgProgress->setRange(0, 100);
  cgProgress->setValue(0);
  btCancel = new QPushButton(L("Abbruch", "Cancel"), this);
  btCancel->setEnabled(false);
  btLoadQVL = new QPushButton(L("QVL laden", "Load QVL"), this);
  lbFiles = new QLabel(this);
  lbFiles->setObjectName("lbFiles");
  lbFiles->setWordWrap(true);
  // Lets the user select and copy the file names.
  lbFiles->setTextInteractionFlags(Qt::TextSelectableByMouse);
  PageControl1 = new QTabWidget(this);
  // The sheets are made without a parent; addTab below hands them to the tab widget, which then
  // owns them.
  TabSheet1 = new QWidget;
  TabSheet2 = new QWidget;
  TabSheet3 = new QWidget;
  // Rows in layouts: the radius after its label and the buttons as wide as their texts in
  // either language and any font, at least as wide as they were drawn.
  btCalc->setMinimumWidth(81);
  btCancel->setMinimumWidth(94);
  btLoadQVL->setMinimumWidth(113);
  auto* page = new QVBoxLayout(this);
  page->setContentsMargins(4, 8, 4, 4);
  auto* radius = new QHBoxLayout;
  radius->setContentsMargins(4, 0, 0, 0);
  radius->addWidget(Label1);
  radius->addSpacing(8);
  radius->addWidget(lbPhotoRadius, 1);
  page->addLayout(radius);
  page->addSpacing(8);
  auto* run = new QHBoxLayout;
  run->setContentsMargins(4, 0, 0, 0);
  run->addWidget(btCalc);
  run->addSpacing(12);
  run->addWidget(cgProgress, 1);
  run->addSpacing(12);
  run->addWidget(btCancel);
  run->addSpacing(21);
  page->addLayout(run);
  auto* load = new QHBoxLayout;
  load->setContentsMargins(4, 0, 0, 0);
  load->addWidget(btLoadQVL);
  load->addSpacing(12);
  load->addWidget(lbFiles, 1);
  page->addLayout(load);
  page->addWidget(PageControl1, 1);
  PageControl1->addTab(TabSheet1, L("Nahfeld-Lvk - Kamera", "Near-field LID - Camera"));
  PageControl1->addTab(TabSheet2, L("Lvk - Photometer", "LID - Photometer"));
  PageControl1->addTab(TabSheet3, L("Diff. rel.", "Diff rel"));
  // Looks five times a second whether the run has ended, so the end is noticed at most about 200
  // ms late. The timer is created idle and runs only during a calculation.
  tmPoll = new QTimer(this);
  tmPoll->setInterval(200);
  connect(tmPoll, &QTimer::timeout, this, [this] { _vPoll(); });
  connect(btCalc, &QPushButton::clicked, this, [this] { btCalcClick(); });
  connect(btCancel, &QPushButton::clicked, this, [this] { btCancelClick(); });
  connect(btLoadQVL, &QPushButton::clicked, this, [this] { btLoadQVLClick(); });
}

// A run still going was given this object as the user pointer of its callback, so it is stopped
// before the object goes.
TSanityCheckForm::~TSanityCheckForm() {
  tmPoll->stop();
  if (_bRunning && _hFile) _table.ulAbort(_hFile, 1, 500);
}

// The index of a view is that of its sheet: 0 camera, 1 photometer, 2 difference. vShowLidPictures
// loads the pictures in this order.
void TSanityCheckForm::vInit() {
  qvr::vBindRayFile(_table);
  QWidget* sheets[3] = {TabSheet1, TabSheet2, TabSheet3};
  for (int i = 0; i < 3; ++i) Views[i].vCreate(sheets[i]);
}

// Handle 0 detaches the page but leaves _hShown, so the pictures stay when the same container
// comes back. A run is stopped only when the handle really changes.
int TSanityCheckForm::vSetFile(QVRHANDLE handle, const std::string& path) {
  try {
    if (_bRunning && _hFile && handle != _hFile) {
      // The container goes away under a run: stop it, nothing is written.
      _bCancel = true;
      _table.ulAbort(_hFile, 1, 500);
      // Called while _hFile still names the old container; it resets the buttons and reports the
      // end of the run.
      _vFinish();
    }
    _hFile = handle;
    if (!handle) return 0;
    if (handle != _hShown) {
      // Another container: nothing calculated or loaded for the one before stays on the page.
      _hShown = handle;
      for (qvr::TPageView& view : Views) view.vClear();
      cgProgress->setValue(0);
      lbPhotoRadius->clear();
      lbFiles->clear();
      _sLidPath.clear();
    }
    _sFile = path;
    // Kept as the float that the calculation later gets, so the label shows the radius that is
    // really used.
    _fPhotoRadius = float(qvr::dPhotoRadius(_table, handle));
    lbPhotoRadius->setText(QString::fromStdString(qv::screenFormat("%.4f m", double(_fPhotoRadius))));
    return 0;
  }
  QV_CATCH_TRACE("TSanityCheckForm::vSetFile")
}

// A static function, because the library takes a plain function pointer; the form comes back
// through user. Percentages above 100 are held at 100. The return value is always 0, as cancelling
// goes through ulAbort.
uint32_t TSanityCheckForm::ulProgressCallback(void* user, uint32_t, const char*, uint32_t, uint32_t percent,
                                              uint32_t) {
  // Called from the poll on the GUI thread: the timer already keeps the window alive.
  if (user) static_cast<TSanityCheckForm*>(user)->cgProgress->setValue(int(std::min<uint32_t>(percent, 100)));
  return 0;
}

void TSanityCheckForm::btCalcClick() {
  if (!_hFile || _bRunning) return;
  // The path given to vSetFile comes first; only when that was empty is the library asked for the
  // name.
  std::string file = _sFile;
  if (file.empty()) {
    uint32_t n = 0;
    char name[4096] = {};
    if (_table.ulGetFileName(_hFile, name, sizeof name, &n) == 0) file = name;
  }
  // The check compares against the measurement's photometer LID: without one there is
  // nothing to compare, and the user is told so before anything is calculated or written.
  bool photometer = false;
  if (!vcl::vRunUserAction("TSanityCheckForm::btCalcClick", [&] { photometer = qvr::bHasPhotometerLid(_table, _hFile); }))
    return;
  if (!photometer) {
    vcl::iMessageBox(qv::format(L("Die Datei '%s' enthält keine Photometer-Lvk.\nDie Plausibilitätsprüfung vergleicht "
                                  "die aus den Strahlen berechnete Lvk mit ihr.",
                                  "The file '%s' holds no photometer LID.\nThe sanity check compares the LID "
                                  "calculated from the rays with it."),
                                file.c_str()),
                     L("Fehler", "Error"), vcl::MB_OK | vcl::MB_ICONERROR, this);
    return;
  }
  SaveDialog1.DefaultExt = "qvl";
  SaveDialog1.Filter = L("QVL - Datei (*.qvl)|*.qvl", "QVL file (*.qvl)|*.qvl");
  const std::string folder = qvr::sFolderOf(file);
  SaveDialog1.InitialDir = folder;
  // The slash is added only behind a real folder. Folder data and stem run1 give
  // data/run1_sanity_check.qvl; with an empty folder a leading slash would point to the root
  // directory.
  SaveDialog1.FileName = (folder.empty() ? "" : folder + "/") + qvr::sStemOf(file) + "_sanity_check.qvl";
  if (!SaveDialog1.Execute(this)) return;
  // Set only once the dialog is confirmed. _vFinish later writes the LID to this path.
  _sLidPath = SaveDialog1.FileName;
  cgProgress->setValue(0);  // this run's progress, not the last one's
  btCalc->setEnabled(false);
  btCancel->setEnabled(true);
  // A cancel left from an earlier run would make _vFinish drop the new result.
  _bCancel = false;
  const bool started = vcl::vRunUserAction("TSanityCheckForm::btCalcClick", [this] {
    // The LID file and the pictures made beside it: what no save may replace (the open
    // container under any name, ...) is refused before the calculation, not after it.
    const qvr::TSanityPictures pictures = qvr::sanityPictureNames(_sLidPath);
    for (const std::string& target : {_sLidPath, pictures.sCam, pictures.sPhoto, pictures.sDiff})
      qv::vRefuseWriteProtected(target);
    float dTheta = 0, dPhi = 0;
    const auto check = [this](uint32_t r) {
      if (r != 0) throw qv::error(0x5100000, __FILE__, __LINE__, "%s", qvr::sLibraryError(_table).c_str());
    };
    // The calculated LID takes the steps of the container's scan grid, so it has the resolution of
    // the measurement. The resolution call wants phi before theta.
    check(_table.ulGetScanGrid(_hFile, nullptr, nullptr, &dTheta, nullptr, nullptr, &dPhi));
    check(_table.ulLidSetResolution(_hFile, dPhi, dTheta));
    check(_table.ulLidSetNearField(_hFile, _fPhotoRadius, 1));
    // Registered before the start, so that progress is reported from the beginning.
    check(_table.ulSetCallback(_hFile, &TSanityCheckForm::ulProgressCallback, this));
    check(_table.ulLidStart(_hFile));
    // Set only after the library accepted the start. If a step above throws, no timer runs and
    // nothing waits for an end.
    _bRunning = true;
    tmPoll->start();
  });
  // Without a run _vFinish is never reached, so the buttons are reset here, and whoever waits for
  // calcEnded is told as well.
  if (!started) {
    btCalc->setEnabled(true);
    btCancel->setEnabled(false);
    emit calcEnded();
  }
}

void TSanityCheckForm::_vPoll() {
  if (!_bRunning || !_hFile) return;
  // Starts at 0, so a query that writes nothing counts as an ended run and the page does not wait
  // forever.
  uint8_t running = 0;
  _table.ulLidIsRunning(_hFile, &running);
  if (!running) _vFinish();
}

void TSanityCheckForm::_vFinish() {
  // Timer and flag go first: an error box below keeps events coming, and another tick would finish
  // the same run twice.
  tmPoll->stop();
  _bRunning = false;
  bool done = false;
  if (!_bCancel && _hFile) {
    done = vcl::vRunUserAction("TSanityCheckForm::btCalcClick", [this] {
      // The library's error text decides: an empty one means the run went through. After a cancel
      // this is not asked at all.
      const std::string text = qvr::sLibraryError(_table);
      if (!text.empty()) {
        btCancelClick();
        throw qv::error(0x5100000, __FILE__, __LINE__, "%s",
                        qv::format(L("Fehler beim Berechnen der Lvk: %s", "Error while calculating the LID: %s"),
                                   text.c_str())
                            .c_str());
      }
      // The LID file has to be written first, because the pictures are made from its path.
      qvr::vWriteNearFieldLid(_table, _hFile, _sLidPath);
      vShowLidPictures(true);
    });
  }
  // The bar ends where the run ended: full when it wrote its files, empty otherwise.
  cgProgress->setValue(done ? 100 : 0);
  btCalc->setEnabled(true);
  btCancel->setEnabled(false);
  emit calcEnded();
}

// Only asks for the stop. The buttons change when the next poll finds the run ended and calls
// _vFinish, which writes nothing once _bCancel is set.
void TSanityCheckForm::btCancelClick() {
  if (!_hFile) return;
  uint8_t running = 0;
  _table.ulLidIsRunning(_hFile, &running);
  _bCancel = true;
  if (running) _table.ulAbort(_hFile, 1, 500);
}

// Serves the fresh calculation and the loaded file alike; both set _sLidPath before. The three
// pictures are written in either case, and calculated only chooses the wording.
void TSanityCheckForm::vShowLidPictures(bool calculated) {
  try {
    const qvr::TSanityPictures p = qvr::vWriteSanityPictures(_sLidPath);
    Views[0].vLoad(p.sCam);
    Views[1].vLoad(p.sPhoto);
    Views[2].vLoad(p.sDiff);
    // Where the page's files went: the LID file, and the three pictures written beside it.
    const auto name = [](const std::string& path) { return std::filesystem::path(path).filename().string(); };
    // The LID file appears as the path chosen, the pictures by name only, since they lie in the
    // same folder. Each wording needs its four places in this order.
    lbFiles->setText(QString::fromStdString(
        qv::format(calculated ? L("Geschrieben: %s, daneben die Bilder %s, %s und %s",
                                  "Written: %s, beside it the pictures %s, %s and %s")
                              : L("Gezeigt: %s, geschrieben daneben die Bilder %s, %s und %s",
                                  "Shown: %s, written beside it the pictures %s, %s and %s"),
                   _sLidPath.c_str(), name(p.sCam).c_str(), name(p.sPhoto).c_str(), name(p.sDiff).c_str())));
  }
  QV_CATCH_TRACE("TSanityCheckForm::vShowLidPictures")
}

// Needs no container. The dialog starts from the last LID path, which is empty after a change of
// container, and cancelling leaves the page as it is.
void TSanityCheckForm::btLoadQVLClick() {
  vcl::vRunUserAction("TSanityCheckForm::btLoadQVLClick", [this] {
    OpenDialog1.DefaultExt = "qvl";
    OpenDialog1.Filter = L("QVL - Datei (*.qvl)|*.qvl", "QVL file (*.qvl)|*.qvl");
    OpenDialog1.FileName = _sLidPath;
    if (!OpenDialog1.Execute(this)) return;
    _sLidPath = OpenDialog1.FileName;
    vShowLidPictures(false);
  });
}

#include "moc_TSanityCheckForm.cpp"
