/*
 * Runs ray file tools from a dialog: builds the common widgets, applies a tool to the file the
 * window has read, and shows progress and errors. A dialog's Apply goes through vRunApply, which
 * refuses a source changed by others, closes the reader, opens the held source in the library and
 * calls the tool's own body. TQVRToolRun carries the library handle and the first error through
 * that sequence, so that the reader is reopened and the controls are restored before anything is
 * reported. The form and the run share the handle and the last result code by reference.
 */
#include "QVRToolRun.h"

#include <sys/stat.h>

#include <QApplication>
#include <QCursor>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QVBoxLayout>
#include <algorithm>
#include <filesystem>

#include "FileTarget.h"
#include "QVRayFileExtension.h"
#include "TFromToLogfile.h"
#include "TImageRayFileRead.h"
#include "TPathEdit.h"
#include "TLanguage.h"
#include "TRayFormatGenerators.h"
#include "VclErrorBox.h"
#include "VclForms.h"

// Hands the new widgets back through the reference arguments. Qt's parent chain owns them: the bar
// belongs to parent, label and gauge to the bar.
void vCreateToolStatusBar(QWidget* parent, QStatusBar*& bar, QLabel*& status, QProgressBar*& gauge) {
  bar = new QStatusBar(parent);
  bar->setObjectName("pbStatus");
  bar->setSizeGripEnabled(false);
  status = new QLabel(bar);
  status->setObjectName("lbStatus");
  status->setFixedWidth(200);
  gauge = new QProgressBar(bar);
  gauge->setObjectName("Gauge");
  gauge->setRange(0, 100);
  gauge->setValue(0);
  gauge->setTextVisible(true);
  gauge->setFixedWidth(150);
  bar->addWidget(status);
  bar->addWidget(gauge);
}

void vCreateToolFoot(QWidget* parent, QBoxLayout* layout, QPushButton*& ok, QPushButton*& cancel, QStatusBar*& bar,
                     QLabel*& status, QProgressBar*& gauge) {
  auto* buttons = new QHBoxLayout;
  ok = new QPushButton(parent);
  ok->setObjectName("btOk");
  cancel = new QPushButton(parent);
  cancel->setObjectName("btCancel");
  // Return triggers this button, so a run has to be started on purpose.
  cancel->setDefault(true);
  buttons->addStretch();
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  layout->addLayout(buttons);
  vCreateToolStatusBar(parent, bar, status, gauge);
  layout->addWidget(bar);
}

// Bit 2 of flags means aborted and wins over bit 1, failed; flags of 3 therefore show the abort
// text. With neither set, the gauge moves to position, a percentage.
void vShowToolProgress(QLabel* status, QProgressBar* gauge, uint32_t position, uint32_t flags, const QString& running,
                       const QString& failed, const QString& aborted) {
  if (flags & 2) {
    status->setText(aborted);
    return;
  }
  // Messages are pumped when the position has passed the value shown, not on every call. This is
  // what lets a click on Cancel get through during a run.
  if (int(position) > gauge->value()) {
    // The pumped messages may change the cursor; the run keeps its own.
    const bool hadCursor = QApplication::overrideCursor() != nullptr;
    const QCursor cursor = hadCursor ? *QApplication::overrideCursor() : QCursor();
    vcl::vProcessMessages();
    // Only if an override is still in place: a pumped message may have removed it.
    if (hadCursor && QApplication::overrideCursor()) QApplication::changeOverrideCursor(cursor);
  }
  if (flags & 1) {
    status->setText(failed);
  } else {
    // The gauge ends at 100, so a larger position is cut.
    gauge->setValue(int(std::min<uint32_t>(position, 100)));
    status->setText(running);
  }
}

void vShowToolPhaseProgress(QLabel* status, QProgressBar* gauge, uint32_t position, uint32_t flags,
                            const TToolPhaseTexts& texts) {
  auto text = [](const char* de, const char* en) { return QString::fromUtf8(TLanguage::TLanguageString(de, en)); };
  vShowToolProgress(status, gauge, position, flags, text(texts.runningDe, texts.runningEn),
                    text(texts.failedDe, texts.failedEn), text("Nutzerabbruch", "Abortion by user"));
}

// h and lastResult are the caller's variables and must outlive the run.
TQVRToolRun::TQVRToolRun(const QVRAYFILE_FUNC& t, QVRHANDLE& h, uint32_t& lastResult, const char* source)
    : _t(t), _h(h), _lastResult(lastResult), _source(source) {
  _lastResult = 0;
}

// Covers a run that is left early. After an explicit vRelease the handle is 0 and nothing more
// happens.
TQVRToolRun::~TQVRToolRun() { vRelease(); }

void TQVRToolRun::vCreate() {
  vCheck(_t.ulCreateHandle(&_h), "");
}

// Turns a library result into an exception; 0 passes. The result is stored first, since vReport
// later tells a cancel from a failure by it. With text "Opening x" and library text "no access"
// the message has both, joined by a colon and a line break; with one of them empty it is the other
// alone.
void TQVRToolRun::vCheck(uint32_t result, const std::string& text) {
  _lastResult = result;
  if (result == 0) return;
  if (result != kQVRayFileCancelled) _libraryText = sQVRLastErrorText(_t);
  // What failed on which file, with the library's reason (which names the file and why) in
  // the message itself, under the library's own code.
  const uint32_t code = result == kQVRayFileCancelled ? qv::kUnknownError : result;
  // The texts go in as arguments of "%s", so a percent sign in a file name is not taken for a
  // format.
  if (text.empty()) throw qv::error(code, _source, __LINE__, "%s", _libraryText.c_str());
  if (_libraryText.empty() || result == kQVRayFileCancelled)
    throw qv::error(code, _source, __LINE__, "%s", text.c_str());
  throw qv::error(code, _source, __LINE__, "%s:\n%s", text.c_str(), _libraryText.c_str());
}

// Keeps the first error. Whatever fails afterwards, such as the reopening, is mostly a consequence
// and must not hide the cause.
void TQVRToolRun::vFailed(std::exception_ptr e) {
  if (_error) return;
  try {
    std::rethrow_exception(e);
  } catch (const qv::Error& err) {
    _error = err;
  } catch (...) {
    _error = qv::foreignError(_source, __LINE__, std::current_exception());
  }
}

// Records a failure instead of throwing, so that the caller's remaining steps, above all enabling
// the controls, still run.
void TQVRToolRun::vReopen(Gyra::TImageRayFileRead& reader, const qv::TFileInUse& held) {
  try {
    reader.vOpenHeld(held, true, true);
  } catch (...) {
    vFailed(std::current_exception());
  }
}

void TQVRToolRun::vRelease() {
  if (_h) _t.ulDeleteHandle(&_h);
  _h = 0;
}

// Shows the recorded error once: it is taken out of the run first, so a second call does nothing.
// A cancel by the user clears the error state as well but brings up no message.
void TQVRToolRun::vReport(const char* action) {
  if (!_error) return;
  qv::Error e = *_error;
  _error.reset();
  if (_lastResult != 0 && _lastResult != kQVRayFileCancelled && !_libraryText.empty())
    e = qv::trace(e, "QVRayFileDLL", 0, _libraryText.c_str());
  if (_lastResult != 0) _t.ulFreeError(0);
  if (_lastResult != kQVRayFileCancelled) {
    e = qv::trace(e, _source, __LINE__, action);
    qv::ErrorMessageBox(e);
  }
  qv::deleteError();
}

namespace {
QString toolText(const char* de, const char* en) { return QString::fromUtf8(TLanguage::TLanguageString(de, en)); }
}  // namespace

qv::Error errSourceChanged(const char* source, int line, const std::string& path, bool canSaveAs) {
  std::string text = TLanguage::TLanguageString(
      "Die Datei '%s' hat ein anderes Programm geändert, seit sie hier geöffnet wurde; dieses Fenster zeigt noch "
      "die Fassung von damals. Öffnen Sie die Datei erneut, um das Werkzeug auf sie anzuwenden",
      "Another program has changed the file '%s' since it was opened here; this window still shows the version of "
      "then. Open the file again to use the tool on it");
  if (canSaveAs)
    text += TLanguage::TLanguageString("; diese Fassung lässt sich unter einem anderen Namen speichern",
                                       "; this version can be saved under another name");
  text += ".";
  // text serves as the format string, so each translation needs exactly one %s for the path, and
  // the appended parts must not contain a percent sign.
  return qv::error(0x5000000, source, line, text.c_str(), path.c_str());
}

// Passes if the name still leads to the held file and its content is unchanged. Changed times
// alone are accepted unless the tool rewrites the file.
void vRefuseIfSourceChanged(const qv::TFileInUse& held, const char* source, int line, bool rewrites) {
  using C = qv::TFileInUse::EChange;
  const C change = held.eChange();
  if (held.bNameLeadsHere() && (change == C::kNone || (change == C::kTimes && !rewrites))) return;
  // A container whose records are no longer those read cannot be saved under another name.
  throw errSourceChanged(source, line, held.sPath(), change != C::kWritten);
}

// Lists what a conversion writes: the target, its log file and, if rays may be rejected, the file
// for those.
std::vector<qv::TSeenFile> vSeenConversionFiles(const std::string& target, bool rejectedRays) {
  constexpr qv::ESeenBy kBy = qv::ESeenBy::kConversion;
  std::vector<qv::TSeenFile> seen{qv::TSeenFile(target, kBy),
                                  qv::TSeenFile(TFromToLogfile::_sCreateLogFilename(target), kBy)};
  if (rejectedRays) seen.emplace_back(Gyra::sExcludedFileName(target), kBy);
  return seen;
}

std::vector<qv::TSeenFile> vSeenToolTarget(const std::string& target) {
  return {qv::TSeenFile(target, qv::ESeenBy::kTool)};
}

// The new list is complete before it replaces _seen, so vWritten can pass a path taken from the
// old list.
void TChosenTarget::vChoose(const std::string& path) { _seen = vSeenToolTarget(path); }

// Without a question and with the same path, the entry made at the choice stays, so the later
// comparison reaches back to that moment. An answered question or another path starts afresh.
void TChosenTarget::vAboutToWrite(const std::string& path, bool asked) {
  if (asked || _seen.empty() || _seen.front().sPath() != path) vChoose(path);
}

// Takes the entry anew after the program's own write, which would otherwise look like a change.
void TChosenTarget::vWritten() {
  if (!_seen.empty()) vChoose(_seen.front().sPath());
}

// An existing hold comes first, the caller's and then the open reader's, because it stands for the
// file that was actually read. Going by name is the last resort, as the name may lead elsewhere by
// now.
void vHoldToolSource(qv::TFileInUse& source, const Gyra::TImageRayFileRead& reader, const qv::TFileInUse* held) {
  if (held)
    source.vHoldSame(*held);
  else if (reader.bIsOpen())
    source.vHoldSame(reader.rInUse());
  else
    source.vHold(reader.pcGetFilename());
}

TQVRToolForm::TQVRToolForm(QWidget* owner, Gyra::TImageRayFileRead* reader, const char* name,
                           const qv::TFileInUse* held)
    : QDialog(owner), _sName(name), _pReader(reader), _Source({}, qv::kOpenContainerDe, qv::kOpenContainerEn) {
  setObjectName(name);
  // reader is dereferenced here, so it must not be null.
  vHoldToolSource(_Source, *reader, held);
  (void)ulQVRAYFILE_Init(&_QVRayFile, kQVRayFileInterfaceVersion);
  _pLayout = new QVBoxLayout(this);
  _pLayout->setContentsMargins(5, 5, 5, 0);
}

// Row 0 is filled; the grid is returned so that a caller can add rows. The group box is not put
// into _pLayout here.
QGridLayout* TQVRToolForm::pCreateDestination() {
  gbDstFiles = new QGroupBox(this);
  gbDstFiles->setObjectName("gbDstFiles");
  auto* grid = new QGridLayout(gbDstFiles);
  lbQVRDstFilename = new QLabel(gbDstFiles);
  lbQVRDstFilename->setObjectName("lbQVRDstFilename");
  edQVRDstFilename = new TPathEdit(gbDstFiles);
  edQVRDstFilename->setObjectName("edQVRDstFilename");
  btFNameQVR = new QPushButton(gbDstFiles);
  btFNameQVR->setObjectName("btFNameQVR");
  grid->addWidget(lbQVRDstFilename, 0, 0);
  grid->addWidget(edQVRDstFilename, 0, 1);
  grid->addWidget(btFNameQVR, 0, 2);
  return grid;
}

// Needs pCreateDestination to have run, since btFNameQVR is connected here.
void TQVRToolForm::vCreateFoot(QStatusBar*& bar) {
  vCreateToolFoot(this, _pLayout, btOk, btCancel, bar, lbStatus, Gauge);
  dlgQVRSaveAs.DefaultExt = "qvr";
  connect(btOk, &QPushButton::clicked, this, &TQVRToolForm::btOkClick);
  connect(btCancel, &QPushButton::clicked, this, [this] { btCancelClick(); });
  connect(btFNameQVR, &QPushButton::clicked, this, [this] { btFNameQVRClick(); });
}

void TQVRToolForm::vSetFrameTexts() {
  gbDstFiles->setTitle(toolText("Zieldatei(en)", "Output file(s)"));
  lbQVRDstFilename->setText(toolText("QVR-Zieldatei:", "QVR output file:"));
  btFNameQVR->setText(toolText("Ändern...", "Edit..."));
  btOk->setText(toolText("Anwenden", "Apply"));
  btCancel->setText(bIsRunning() ? toolText("Abbrechen", "Cancel") : toolText("Schließen", "Close"));
  dlgQVRSaveAs.Filter = TLanguage::TLanguageString("QVR - Datei (*.qvr)|*.qvr", "QVR - file (*.qvr)|*.qvr");
}

std::string TQVRToolForm::sNewNameBeside(const char* tail) const {
  return vcl::sNewNameBeside(_pReader->pcGetFilename(), std::string(tail) + ".qvr");
}

// The field shows the bare file name; the full path stays in dlgQVRSaveAs.FileName and appears as
// the tool tip.
void TQVRToolForm::vShowQVRDestination() {
  const std::string& path = dlgQVRSaveAs.FileName;
  edQVRDstFilename->vSetPath(QString::fromStdString(std::filesystem::path(path).filename().string()));
  edQVRDstFilename->setToolTip(QString::fromStdString(path));
}

// The second test compares dest with the held file itself and so also finds a source that has
// since been renamed. A dest that does not exist fails it.
bool TQVRToolForm::bIsSource(const std::string& dest) const {
  struct stat st{};
  return qv::bSameFile(dest, _pReader->pcGetFilename()) || (::stat(dest.c_str(), &st) == 0 && _Source.bIs(st));
}

bool TQVRToolForm::bReplacingSourceAgreed(const std::string& dest, const char* de, const char* en,
                                          bool warning) const {
  const std::string text = qv::format(TLanguage::TLanguageString(de, en), dest.c_str());
  // Return keeps the measurement.
  if (warning)
    return vcl::iMessageBox(text, TLanguage::TLanguageString("Warnung", "Warning"),
                            vcl::MB_OKCANCEL | vcl::MB_ICONWARNING | vcl::MB_DEFBUTTON2) == vcl::IDOK;
  return vcl::iMessageBox(text, TLanguage::TLanguageString("Frage", "Question"),
                          vcl::MB_YESNO | vcl::MB_ICONWARNING | vcl::MB_DEFBUTTON2) == vcl::IDYES;
}

void TQVRToolForm::btOkClick() {
  vcl::vRunUserAction((std::string(_sName) + "::btOkClick").c_str(), [this] { _vApply(); });
}

// The leading :: selects the free function; without it the name would mean this method. With true,
// changed times alone are enough to refuse.
void TQVRToolForm::vRefuseIfSourceChanged() const { ::vRefuseIfSourceChanged(_Source, _sName, __LINE__, true); }

// Calls body with a handle already open on the source. Whatever body throws is recorded, and the
// steps after the try block run in either case.
void TQVRToolForm::vRunApply(const std::function<void(TQVRToolRun& run)>& body) {
  // What the window read is what the tool acts on: checked now, after the questions, and read
  // through the hold.
  vRefuseIfSourceChanged();
  const std::string source = _Source.sPath();
  TQVRToolRun run(_QVRayFile, _hQVR, _ulLastResult, _sName);
  vEnableControls(false);
  btCancel->setText(toolText("Abbrechen", "Cancel"));
  try {
    _pReader->vClose();
    run.vCreate();
    run.vCheck(_QVRayFile.ulSetCallback(_hQVR, &uToolProgress<TQVRToolForm, 0>, this), "");
    const std::string openError = TLanguage::TLanguageString("Fehler beim Öffnen der QVR-Datei '%s'",
                                                             "Error occurred during opening of the QVR file '%s'");
    // Opens by the hold and not by name, so a file put at that name in the meantime is not picked
    // up.
    run.vCheck(qvrayfile::ulOpenHeldFile(_hQVR, _Source), qv::format(openError.c_str(), source.c_str()));
    body(run);
    lbStatus->setText(toolText("Fertig.", "Ready."));
  } catch (...) {
    run.vFailed(std::current_exception());
  }
  // The run's own result at the source's name is the source from now on (a second Apply
  // works on it); a file another program put there is not.
  if (!_Source.bNameLeadsHere()) {
    qv::TFileInUse now(source, qv::kOpenContainerDe, qv::kOpenContainerEn);
    if (now.bWrittenHere()) {
      now.vTakeChecksum();
      _Source = std::move(now);
    }
  }
  // Comes after _Source is settled, so the window reads the result and not the replaced file.
  run.vReopen(*_pReader, _Source);
  // Done here and not left to the destructor, which would run after the message box of vReport has
  // been closed.
  run.vRelease();
  btCancel->setText(toolText("Schließen", "Close"));
  btCancel->setEnabled(true);
  vEnableControls(true);
  if (run.bAborted()) lbStatus->setText(toolText("Nutzerabbruch", "Abortion by user"));
  // Last, because the message box waits for the user; by then the window is usable again.
  run.vReport((std::string(_sName) + "::btOkClick").c_str());
}
