// What the container tools (lens offsets, rotation) share: their dialog's frame, status bar
// with a gauge, the progress display, and one run of the container-file library with its
// error rules.
#pragma once

#include <QDialog>
#include <QString>
#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "FileInUse.h"
#include "QVRayFile.h"
#include "SeenFile.h"
#include "TPathEdit.h"
#include "VclDialogs.h"
#include "qvexception.h"

class QBoxLayout;
class QGridLayout;
class QGroupBox;
class QLabel;
class QLineEdit;
class QVBoxLayout;
class QProgressBar;
class QPushButton;
class QStatusBar;
class QWidget;

namespace Gyra {
class TImageRayFileRead;
}

// A status bar with a text panel (200 pixels) and a gauge panel (150 pixels).
void vCreateToolStatusBar(QWidget* parent, QStatusBar*& bar, QLabel*& status, QProgressBar*& gauge);

// The foot of a tool's dialog, added to its layout: the buttons "btOk" and "btCancel" (the
// default) on the right, then the status bar.
void vCreateToolFoot(QWidget* parent, QBoxLayout* layout, QPushButton*& ok, QPushButton*& cancel, QStatusBar*& bar,
                     QLabel*& status, QProgressBar*& gauge);

// Flags 2: the abort text only; otherwise window messages are processed when the position
// passes the gauge's, then flag 1 shows the failed text, else the gauge and running text.
void vShowToolProgress(QLabel* status, QProgressBar* gauge, uint32_t position, uint32_t flags, const QString& running,
                       const QString& failed, const QString& aborted);

// The status texts of one phase of a tool's run, German and English.
struct TToolPhaseTexts {
  const char* runningDe;
  const char* runningEn;
  const char* failedDe;
  const char* failedEn;
};

// vShowToolProgress with a phase's texts in the current language and the user-abort text.
void vShowToolPhaseProgress(QLabel* status, QProgressBar* gauge, uint32_t position, uint32_t flags,
                            const TToolPhaseTexts& texts);

// The library's progress callback of a tool's phase: user is the tool's form, whose
// vShowProgress(phase, position, flags) shows it.
template <class TForm, int Phase>
uint32_t uToolProgress(void* user, uint32_t, const char*, uint32_t, uint32_t position, uint32_t flags) {
  if (user) static_cast<TForm*>(user)->vShowProgress(Phase, position, flags);
  return 0;
}

// The refusal of a tool on the open file after another program changed it since the window read
// it (replaced, moved, deleted, written into, touched): 0x5000000 naming path, raised by source
// at line. Where the window's version can still be saved under another name (canSaveAs), it
// says so.
qv::Error errSourceChanged(const char* source, int line, const std::string& path, bool canSaveAs);
// Raises errSourceChanged (source, line) naming the file held holds (the window's open file)
// when a command on it must not act now: another program replaced, moved, deleted or wrote
// into it since the window read it, or touched it (its times new, its bytes those read) where
// the command rewrites it (rewrites), as a save onto it is refused then. A command that only
// reads it reads through the hold the bytes the window read.
void vRefuseIfSourceChanged(const qv::TFileInUse& held, const char* source, int line, bool rewrites);
// The names a single conversion onto target writes (target, its log and, with rejectedRays,
// the file of the rays its tracer rejects), as they are right after the user chose target and
// agreed to replace what stands there. Held by a qv::TSeenFilesGuard through the conversion,
// they make its writes replace only those files: one another program puts at a name meanwhile
// stays, and the conversion is refused naming it.
std::vector<qv::TSeenFile> vSeenConversionFiles(const std::string& target, bool rejectedRays);
// The same for a tool that writes the one file the user chose, target: held by a guard from
// the choice (and the question about replacing it) through the write.
std::vector<qv::TSeenFile> vSeenToolTarget(const std::string& target);
// The same rule for a tool whose choice and write are apart (a dialog's destination, chosen
// with its own button and written on Start or Apply): what
// stood at the name when the user chose it and agreed to replace what stood there, kept until
// the tool has written it. Held by the guard through the write, another program's file made
// or put at the name meanwhile stays, and the tool ends naming it.
class TChosenTarget {
 public:
  // Looks at path now: the user just chose it (and agreed to replace what stands there).
  void vChoose(const std::string& path);
  void vForget() { _seen.clear(); }
  // Right before the write onto path: what the user agreed to just now (asked) is looked at
  // anew, and so is a name never chosen (a proposal taken as it was).
  void vAboutToWrite(const std::string& path, bool asked);
  // For the write's scope: it replaces only what was seen at the name (none chosen: no rule).
  qv::TSeenFilesGuard guard() const { return qv::TSeenFilesGuard(_seen); }
  // After a write that went through: the file at the name is now the tool's own, which its next
  // run there may replace.
  void vWritten();

 private:
  std::vector<qv::TSeenFile> _seen;  // none, or the name chosen as it was then
};
// The file a tool on the open container reads, held by source: the one held holds (the window's
// read, judged against it), else the one reader has open, else the one its file name leads to.
void vHoldToolSource(qv::TFileInUse& source, const Gyra::TImageRayFileRead& reader, const qv::TFileInUse* held);

// One run on a library handle. Every library failure is raised under the library's code with
// the caller's text followed by the library's own (what failed on which file, and why); at the
// end that text is also a trace line, a user abort shows nothing, any other error the error box.
class TQVRToolRun {
 public:
  TQVRToolRun(const QVRAYFILE_FUNC& t, QVRHANDLE& h, uint32_t& lastResult, const char* source);
  ~TQVRToolRun();
  TQVRToolRun(const TQVRToolRun&) = delete;
  TQVRToolRun& operator=(const TQVRToolRun&) = delete;

  void vCreate();
  // Keeps result as the last library result; non-zero raises with text.
  void vCheck(uint32_t result, const std::string& text);
  // Keeps the error being handled (the first one counts).
  void vFailed(std::exception_ptr e);
  // Opens the source again with the reader, the very file held holds; a failure counts as an
  // error of the run.
  void vReopen(Gyra::TImageRayFileRead& reader, const qv::TFileInUse& held);
  void vRelease();
  bool bAborted() const { return _error && _lastResult == kQVRayFileCancelled; }
  bool bFailed() const { return _error.has_value(); }
  // Traces, frees the library's error, shows the box unless the user aborted; clears.
  void vReport(const char* action);

 private:
  const QVRAYFILE_FUNC& _t;
  QVRHANDLE& _h;
  uint32_t& _lastResult;
  const char* _source;
  std::string _libraryText;
  std::optional<qv::Error> _error;
};

// The frame of a container tool's dialog: the reader whose file a run closes and reopens,
// the file it reads (the one the window holds), the library table and handle, the
// destination group with its ".qvr" row, the foot, and the course of Apply. The tool adds its
// own groups, texts and what a run does.
class TQVRToolForm : public QDialog {
 public:
  QGroupBox* gbDstFiles = nullptr;
  QLabel* lbQVRDstFilename = nullptr;
  TPathEdit* edQVRDstFilename = nullptr;  // read-only
  QPushButton* btFNameQVR = nullptr;
  QPushButton *btOk = nullptr, *btCancel = nullptr;
  QLabel* lbStatus = nullptr;     // panel 0
  QProgressBar* Gauge = nullptr;  // panel 1
  vcl::TSaveDialog dlgQVRSaveAs;

  bool bIsRunning() const { return _hQVR != 0; }
  // Progress of a phase of the run (the library's callbacks, uToolProgress, call it).
  virtual void vShowProgress(int phase, uint32_t position, uint32_t flags) = 0;
  void btOkClick();
  virtual void btCancelClick() = 0;
  virtual void btFNameQVRClick() = 0;

 protected:
  // Escape and the window's close button act as Cancel.
  void reject() override { btCancelClick(); }
  // name: the object name, also the source of the run's errors. held: the hold on the file the
  // window read, the file the tool reads and checks (null: the file the reader has open, else
  // the one its name leads to now).
  TQVRToolForm(QWidget* owner, Gyra::TImageRayFileRead* reader, const char* name, const qv::TFileInUse* held);
  // The group "gbDstFiles"; row 0 of the returned grid holds the ".qvr" label, name and button.
  QGridLayout* pCreateDestination();
  // The foot below the groups; Ok, Cancel and the ".qvr" button are connected to the slots.
  void vCreateFoot(QStatusBar*& bar);
  // The texts of the destination's ".qvr" row and of the foot, in the current language.
  void vSetFrameTexts();
  virtual void vEnableControls(bool on) = 0;
  virtual void _vApply() = 0;
  // The first proposal of a tool's result: a name beside the open container that no file has
  // yet, its name with tail ("/m/lamp1.qvr", "_rotated" -> "/m/lamp1_rotated.qvr", or
  // "/m/lamp1_rotated_2.qvr" when that exists), never the container itself.
  std::string sNewNameBeside(const char* tail) const;
  // The ".qvr" field shows the destination's file name, its tool tip the whole path.
  void vShowQVRDestination();
  // Whether dest is the open container itself (under any name: a link, a hard link).
  bool bIsSource(const std::string& dest) const;
  // The question before the measurement itself is replaced: the text in the screen's language
  // (%s: dest), as a warning (OK, Cancel) or a question (Yes, No); true when the user agrees.
  bool bReplacingSourceAgreed(const std::string& dest, const char* de, const char* en, bool warning) const;
  // Raises errSourceChanged when another program changed the source since the window read it:
  // Apply checks it when it acts, and a tool before each file it writes itself.
  void vRefuseIfSourceChanged() const;
  // Apply's course, after the tool's questions: a source another program changed is refused
  // (nothing is written); the reader's file is closed and the library opens the very file
  // held (phase 0), body does the tool's work, "Ready." ends it. The reader reopens the file
  // in any case (the tool's result, when the run put it at the source's name), and the run's
  // error is reported (a user abort as status text only).
  void vRunApply(const std::function<void(TQVRToolRun& run)>& body);

  QVBoxLayout* _pLayout = nullptr;
  const char* _sName;
  Gyra::TImageRayFileRead* _pReader;
  // The file the tool reads, the window's (judged against the window's read), or the tool's
  // own result once a run replaced the source with it.
  qv::TFileInUse _Source;
  QVRAYFILE_FUNC _QVRayFile{};
  QVRHANDLE _hQVR = 0;
  uint32_t _ulLastResult = 0;
};
