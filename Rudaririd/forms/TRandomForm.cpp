/*
 * Lets the user pick a ray file and a target of the same format, then writes the source's rays to
 * the target in shuffled order. Control runs from the source choice, which fixes the format, to
 * the target choice, which checks the name against that format, and on to the start button. The
 * shuffle runs inside the start button's click handler; the shuffler calls back into the form,
 * which moves the gauge, estimates the finish time and processes window messages. A cancel
 * therefore arrives in the middle of the run and is passed on as a flag. After a complete run the
 * target name is dropped, so the next run has to choose one again.
 */
#include "TRandomForm.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QFont>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <cctype>
#include <filesystem>

#include "RayToolsSupport.h"
#include "TExactDateTime.h"
#include "TLanguage.h"
#include "TRayFile.h"
#include "VclErrorBox.h"
#include "VclForms.h"
#include "qvexception.h"

namespace {

// tr2 serves the Qt widgets, s2 the vcl dialogs and message boxes, which take std::string.
QString tr2(const char* de, const char* en) { return QString::fromUtf8(TLanguage::TLanguageString(de, en)); }
std::string s2(const char* de, const char* en) { return TLanguage::TLanguageString(de, en); }
double now() { return TExactDateTime::CurrentDateTime().dGetValue(); }

// The cast to unsigned char is needed because tolower is undefined for negative values, and a byte
// above 127 is negative where char is signed.
std::string sLower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Without read and write access (the permission bits count also for a privileged user).
bool bAccessDenied(const std::string& path) {
  struct stat st{};
  // A file that cannot be examined counts as denied.
  if (::stat(path.c_str(), &st) != 0) return true;
  // The mode bits are tested besides access() because access() grants root nearly everything. A
  // file of mode 0444 has no write bit set (0444 & 0222 is 0), so it is refused even then.
  return ::access(path.c_str(), R_OK | W_OK) != 0 || (st.st_mode & (S_IRUSR | S_IRGRP | S_IROTH)) == 0 ||
         (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
}

// These fields only display. File names come in through the dialogs, so a field's text cannot
// drift from the name the form works with.
QLineEdit* readOnlyEdit(QWidget* parent, const char* name) {
  auto* e = new QLineEdit(parent);
  e->setObjectName(name);
  e->setReadOnly(true);
  return e;
}

}  // namespace

TRandomForm::TRandomForm(QWidget* owner) : QDialog(owner) {
  setObjectName("TRandomForm");
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);  // no border icons
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(8, 8, 8, 8);
  auto* files = new QGridLayout;
  auto label = [this](const char* name) {
    auto* l = new QLabel(this);
    l->setObjectName(name);
    return l;
  };
  auto dots = [this](const char* name) {
    auto* b = new QPushButton("...", this);
    b->setObjectName(name);
    QFont f = b->font();
    f.setBold(true);
    b->setFont(f);
    b->setFixedWidth(30);
    return b;
  };
  lbQuelldatei = label("lbQuelldatei");
  lbZieldatei = label("lbZieldatei");
  edQuelldatei = readOnlyEdit(this, "edQuelldatei");
  edZieldatei = readOnlyEdit(this, "edZieldatei");
  edQuelldatei->setMinimumWidth(360);
  btSelectSrcFile = dots("btSelectSrcFile");
  btSelectDestFile = dots("btSelectDestFile");
  files->addWidget(lbQuelldatei, 0, 0);
  files->addWidget(edQuelldatei, 1, 0);
  files->addWidget(btSelectSrcFile, 1, 1);
  files->addWidget(lbZieldatei, 2, 0);
  files->addWidget(edZieldatei, 3, 0);
  files->addWidget(btSelectDestFile, 3, 1);
  layout->addLayout(files);

  auto* times = new QGridLayout;
  lbStart = label("lbStart");
  lbAktuell = label("lbAktuell");
  lbEnde = label("lbEnde");
  edStart = readOnlyEdit(this, "edStart");
  edAktuell = readOnlyEdit(this, "edAktuell");
  edEnde = readOnlyEdit(this, "edEnde");
  times->addWidget(lbStart, 0, 0);
  times->addWidget(lbAktuell, 0, 1);
  times->addWidget(lbEnde, 0, 2);
  times->addWidget(edStart, 1, 0);
  times->addWidget(edAktuell, 1, 1);
  times->addWidget(edEnde, 1, 2);
  layout->addLayout(times);

  ProgressBar1 = new QProgressBar(this);
  ProgressBar1->setObjectName("ProgressBar1");
  ProgressBar1->setRange(0, 100);
  ProgressBar1->setValue(0);
  layout->addWidget(ProgressBar1);

  auto* buttons = new QHBoxLayout;
  btStart = new QPushButton(this);
  btStart->setObjectName("btStart");
  btStart->setDefault(true);
  // Stays off until _vUpdateStart finds both a source and a target name.
  btStart->setEnabled(false);
  btCancel = new QPushButton(this);
  btCancel->setObjectName("btCancel");
  btCancel->setEnabled(false);
  btClose = new QPushButton(this);
  btClose->setObjectName("btClose");
  buttons->addStretch();
  buttons->addWidget(btStart);
  buttons->addWidget(btCancel);
  buttons->addWidget(btClose);
  layout->addLayout(buttons);

  Timer1 = new QTimer(this);
  Timer1->setObjectName("Timer1");
  // Ticks once a second for the clock field, from the opening of the dialog on and not just during
  // a run.
  Timer1->setInterval(1000);

  OpenDialog1.DefaultExt = "ray";
  OpenDialog1.Options = vcl::ofHideReadOnly | vcl::ofFileMustExist;
  SaveDialog1.DefaultExt = "ray";
  SaveDialog1.Options = vcl::ofHideReadOnly;  // the dialog asks its own replace question

  connect(btSelectSrcFile, &QPushButton::clicked, this, [this] { btSelectSrcFileClick(); });
  connect(btSelectDestFile, &QPushButton::clicked, this, [this] { btSelectDestFileClick(); });
  connect(btStart, &QPushButton::clicked, this, [this] { btStartClick(); });
  connect(btCancel, &QPushButton::clicked, this, [this] { btCancelClick(); });
  connect(btClose, &QPushButton::clicked, this, [this] { btCloseClick(); });
  connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });
  // The texts have to be set before adjustSize below, which fits the dialog to the labels and
  // buttons as they then are.
  FormCreate();
  Timer1->start();
  adjustSize();
}

TRandomForm::~TRandomForm() = default;

void TRandomForm::FormCreate() {
  setWindowTitle(tr2("Strahlen zufällig vertauschen", "Exchange rays randomly"));
  lbQuelldatei->setText(tr2("Quelldatei", "Source file"));
  lbZieldatei->setText(tr2("Zieldatei", "Target file"));
  lbStart->setText(tr2("Startzeit", "Start time"));
  lbAktuell->setText(tr2("Aktuelle Uhrzeit", "Current time"));
  lbEnde->setText(tr2("Endezeit", "Finish time"));
  btStart->setText(tr2("Starten", "Start"));
  btCancel->setText(tr2("Abbrechen", "Cancel"));
  btClose->setText(tr2("Schließen", "Close"));
  OpenDialog1.Title = s2("Quelldatei öffnen", "Open source file");
  SaveDialog1.Title = s2("Zieldatei speichern", "Save target file");
}

void TRandomForm::_vUpdateStart() { btStart->setEnabled(!sSrcFileName.empty() && !sDstFileName.empty()); }

// Runs twice after a shuffle that came to its end: from _vRandomize before the closing message,
// and again from btStartClick, which also covers the early returns and errors. It only sets button
// states from the current names, so the repeat changes nothing.
void TRandomForm::_vEndRun() {
  btClose->setEnabled(true);
  btCancel->setEnabled(false);
  btSelectSrcFile->setEnabled(true);
  btSelectDestFile->setEnabled(true);
  _vUpdateStart();
}

// Returns false and leaves the earlier source, format and target as they were when the dialog is
// cancelled or its filter index matches no format.
bool TRandomForm::_iSelectSourceFile() {
  std::vector<int> kept;
  const std::string filter = sSourceRayFormatFilter(Formats, kept);
  OpenDialog1.Filter = filter;
  if (!OpenDialog1.Execute(this)) return false;
  // FilterIndex counts from 1 while kept counts from 0: the third filter entry is kept[2], the id
  // of its format.
  const int index = OpenDialog1.FilterIndex - 1;
  if (index < 0 || index >= static_cast<int>(kept.size())) return false;
  sSrcFileName = OpenDialog1.FileName;
  iFormat = kept[static_cast<size_t>(index)];
  edQuelldatei->setText(QString::fromStdString(sSrcFileName));
  // The old target was checked against the previous format's extension and belongs to the previous
  // source. Dropping it, together with what DstChosen noted about it, also switches Start off
  // until a new target is chosen.
  sDstFileName.clear();
  DstChosen.vForget();
  edZieldatei->clear();
  _vUpdateStart();
  return true;
}

// Needs the format set by _iSelectSourceFile. The target members change only at the end, after
// every check has passed, so a cancelled or refused choice keeps the earlier target.
bool TRandomForm::_iSelectDestFile() {
  const std::string ext = TRayFormats::sGetFormatExtension(iFormat);
  SaveDialog1.Filter = TRayFormats::sGetFormatString(iFormat) + "|*." + ext;
  SaveDialog1.FilterIndex = 1;
  SaveDialog1.DefaultExt = ext;
  // A new file beside the source, not the file the last use wrote (another measurement's).
  SaveDialog1.vPropose(sDstFileName.empty() ? vcl::sNewNameBeside(sSrcFileName, "_shuffled." + ext) : sDstFileName);
  if (!SaveDialog1.Execute(this)) return false;
  std::string name = SaveDialog1.FileName;
  // A name typed without an extension gets the format's own: "lamp" becomes "lamp.ray" for the
  // extension "ray". This comes before the existence test, so that the question below is about the
  // file that will really be written.
  if (std::filesystem::path(name).extension().empty()) name += "." + ext;
  const std::string caption = s2("Fehler bei der Konvertierung", "Error while conversion");
  // With an error code, exists() does not throw; a failed lookup reads as "not there".
  std::error_code ec;
  if (std::filesystem::exists(name, ec)) {
    const std::string question = qv::format(
        s2("%s ist bereits vorhanden.\nMöchten Sie sie ersetzen?", "%s already exists.\nDo you want to replace it?")
            .c_str(),
        name.c_str());
    // The second button, Cancel, is the default, so a hasty Return does not agree to the
    // replacement.
    if (vcl::iMessageBox(question, s2("Frage", "Question"),
                         vcl::MB_OKCANCEL | vcl::MB_ICONQUESTION | vcl::MB_DEFBUTTON2) != vcl::IDOK)
      return false;
    if (bAccessDenied(name)) {
      vcl::iMessageBox(qv::format(s2("%s: Zugriff verweigert!", "%s: access denied!").c_str(), name.c_str()), caption,
                       vcl::MB_OK | vcl::MB_ICONSTOP);
      return false;
    }
  }
  std::string got = std::filesystem::path(name).extension().string();
  // extension() returns the dot as well, while ext is held without it.
  if (!got.empty() && got[0] == '.') got.erase(0, 1);
  // Upper and lower case are equal here: "A.RAY" passes for "ray", while "a.txt" is refused. The
  // shuffle writes the source's format, so another extension would misname the content.
  if (sLower(got) != sLower(ext)) {
    vcl::iMessageBox(s2("Quell- und Zielformat müssen identisch sein.", "Source and target format must be identical."),
                     caption, vcl::MB_OK | vcl::MB_ICONSTOP);
    return false;
  }
  sDstFileName = name;
  // Noted after the replace question, so it describes the file the user has just agreed to
  // replace; _vRandomize hands this to the guard around the write.
  DstChosen.vChoose(name);
  edZieldatei->setText(QString::fromStdString(sDstFileName));
  _vUpdateStart();
  return true;
}

void TRandomForm::btSelectSrcFileClick() {
  vcl::vRunUserAction("TRandomForm::btSelectSrcFileClick", [this] { _iSelectSourceFile(); });
}

void TRandomForm::btSelectDestFileClick() {
  vcl::vRunUserAction("TRandomForm::btSelectDestFileClick", [this] {
    // iFormat starts at -1, so the button does nothing before a source has been chosen.
    if (iFormat > 0) _iSelectDestFile();
  });
}

// The choosing and starting buttons are locked first because the callback processes window
// messages during the run, and a second click could otherwise start a shuffle inside the shuffle.
// Errors end in vRunUserAction, so the lines after it restore the window then too.
void TRandomForm::btStartClick() {
  btStart->setEnabled(false);
  btClose->setEnabled(false);
  btCancel->setEnabled(true);
  btSelectSrcFile->setEnabled(false);
  btSelectDestFile->setEnabled(false);
  bRunning = true;
  vcl::vRunUserAction("TRandomForm::btStartClick", [this] { _vRandomize(); });
  bRunning = false;
  _vEndRun();
}

void TRandomForm::_vRandomize() {
  const std::string message = s2("Mitteilung", "Message");
  // The format is checked before anything is touched; the destination object writes a
  // new file beside the target and replaces it only when the shuffle is complete.
  std::unique_ptr<TRayFile> source = pCreateRayFileOfFormat(iFormat, sSrcFileName);
  std::unique_ptr<TRayFile> destination = pCreateRayFileOfFormat(iFormat, sDstFileName);
  if (!source || !destination) {
    vcl::iMessageBox(s2("Die Verrauschung von Strahlendaten\r\nwird für dieses Format nicht unterstützt.",
                        "The Randomization of rays\r\nis not supported for this format."),
                     message);
    return;
  }
  dStartTime = now();
  edStart->setText(QString::fromStdString(vcl::sTimeToStr(dStartTime)));
  edEnde->clear();
  ProgressBar1->setValue(0);
  vcl::vProcessMessages();
  RandomRayFile.vSetCallback(&TRandomForm::_vProgressCallback, this);
  // Clears a cancel left over from an earlier run; otherwise the first callback would abort the
  // new one.
  bCancel = false;
  RandomRayFile.vSetFiles(source.get(), destination.get());
  // -1 stands for a cancelled run in the tests below.
  int32_t result = -1;
  {
    // The guard covers just the shuffle; the block ends it before vWritten is called.
    const qv::TSeenFilesGuard seen = DstChosen.guard();
    result = RandomRayFile.iRandomize();
  }
  // The shuffler is a member and outlives the two local file objects, so it must not keep pointers
  // to them.
  RandomRayFile.vSetFiles(nullptr, nullptr);
  // After a cancel the target name stays, and Start can be pressed again at once.
  if (result != -1) {
    DstChosen.vWritten();
    // The target holds the shuffled rays now: a new run needs a target chosen anew (and asked
    // about), not a Return that would replace them without a word.
    sDstFileName.clear();
  }
  // The run is over before its end is said: nothing is left to cancel.
  bRunning = false;
  _vEndRun();
  if (result == -1) {
    vcl::iMessageBox(s2("Die Konvertierung wurde abgebrochen", "Conversion was canceled"), message);
  } else {
    vcl::iMessageBox(s2("Die Konvertierung ist beendet", "Concersion is finished"), message);
  }
}

// Static because the shuffler takes a plain function; the form comes back through the object
// pointer given to vSetCallback.
void TRandomForm::_vProgressCallback(void* object, void*) {
  auto* form = static_cast<TRandomForm*>(object);
  if (form->bCancel) {
    form->RandomRayFile.vAbort();
    form->btClose->setEnabled(true);
    return;
  }
  const double p = form->RandomRayFile.fGetProgress();
  // Without any progress there is no rate from which a finish time could be projected.
  if (p > 0) {
    form->edEnde->setText(QString::fromStdString(sFinishEstimate(form->dStartTime, now(), p)));
  }
  // Adding 0.5 before the cast rounds to the nearest percent: 42.6 becomes 43.1 and shows 43, 42.4
  // becomes 42.9 and shows 42.
  form->ProgressBar1->setValue(static_cast<int>(p + 0.5));
  // Here a click on Cancel gets its turn: btCancelClick runs inside this call and may set bCancel,
  // which is why the flag is tested again afterwards.
  vcl::vProcessMessages();
  // A cancel confirmed just now stops the shuffle at once.
  if (form->bCancel) form->RandomRayFile.vAbort();
}

// Only sets the flag; the shuffler itself is stopped by _vProgressCallback. During a run this
// executes within the callback, so the shuffle waits while the question is open. No is the default
// answer.
void TRandomForm::btCancelClick() {
  const int answer = vcl::iMessageBox(
      s2("Konvertierung wirklich abbrechen\nund bereits konvertierte Daten löschen?",
         "Cancel conversion an delete already\ncreated data?"),
      s2("Frage", "Question"), vcl::MB_YESNO | vcl::MB_ICONQUESTION | vcl::MB_DEFBUTTON2 | vcl::MB_SYSTEMMODAL);
  if (answer == vcl::IDYES) {
    btCancel->setEnabled(false);
    btClose->setEnabled(false);
    bCancel = true;
  }
}

// Ends the dialog directly with mrOk, without passing through reject().
void TRandomForm::btCloseClick() { done(vcl::mrOk); }

void TRandomForm::Timer1Timer() { edAktuell->setText(QString::fromStdString(vcl::sTimeToStr(now()))); }

// QDialog sends both Esc and the closing of its window through reject().
void TRandomForm::reject() {
  if (!bRunning) QDialog::reject();  // Esc does not leave a running shuffle
}

#include "moc_TRandomForm.cpp"
