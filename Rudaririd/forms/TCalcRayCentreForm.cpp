/*
 * Lets the user pick a ray file or container, calculates the centre of its rays and prints the
 * result in a text field. A container handed over by the window is held and read through the
 * dialog's own reader; a file chosen here replaces it. Start checks that the container is
 * unchanged, then runs the calculation in the dialog's own thread. The calculation calls back into
 * CentreProgress, which updates the display and processes window messages, so that a click on
 * Cancel can set bCancel while the calculation is still on the stack. sSrcPath and iFormat
 * describe the current source, and vEnableControls derives the state of the controls from them.
 */
#include "TCalcRayCentreForm.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QFont>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "QVRToolRun.h"
#include "RayToolsSupport.h"
#include "TDoubleEdit.h"
#include "TExactDateTime.h"
#include "TLanguage.h"
#include "TRayFile.h"
#include "VclErrorBox.h"
#include "VclForms.h"
#include "VclText.h"
#include "qvexception.h"

namespace {

using langtext::Q;
using langtext::L;
// The current time as a day number, the unit in which dStartTime is kept and sFinishEstimate
// calculates.
double dClockNow() { return TExactDateTime::CurrentDateTime().dGetValue(); }

// The two numerical failures of the calculation (singular system, no ray weight).
constexpr uint32_t kZeroAmplitudes = 0xE5137155u;
// vRunCalculation compares a caught error with these two codes: they end as a text in moInfo,
// while other errors are thrown on.
constexpr uint32_t kZeroDeterminant = 0xE5137153u;

}  // namespace

// reader may be null: the dialog then starts without a source and the user has to choose one.
// Otherwise the reader's file becomes the first source and the reader itself is closed.
TCalcRayCentreForm::TCalcRayCentreForm(QWidget* owner, Gyra::TImageRayFileRead* reader,
                                       const qv::TFileInUse* held)
    : QDialog(owner), pRayFile(std::make_unique<Gyra::TImageRayFileRead>()),
      _OpenContainer({}, qv::kOpenContainerDe, qv::kOpenContainerEn),
      pCalcRayCentre(std::make_unique<Gyra::TCalcRayCentre>()) {
  setObjectName("TCalcRayCentreForm");
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);  // only Close closes it
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(5, 5, 5, 5);

  gbSrcParam = new QGroupBox(this);
  gbSrcParam->setObjectName("gbSrcParam");
  auto* src = new QGridLayout(gbSrcParam);
  lbSrcFile = new QLabel(gbSrcParam);
  lbSrcFile->setObjectName("lbSrcFile");
  edSrcFile = new QLineEdit(gbSrcParam);
  edSrcFile->setObjectName("edSrcFile");
  edSrcFile->setReadOnly(true);
  edSrcFile->setFixedWidth(480);
  btSelectSrcFile = new QPushButton("...", gbSrcParam);
  btSelectSrcFile->setObjectName("btSelectSrcFile");
  QFont bold = btSelectSrcFile->font();
  bold.setBold(true);
  btSelectSrcFile->setFont(bold);
  btSelectSrcFile->setFixedWidth(30);
  src->addWidget(lbSrcFile, 0, 0);
  src->addWidget(edSrcFile, 1, 0);
  src->addWidget(btSelectSrcFile, 1, 1);
  layout->addWidget(gbSrcParam);

  gbQVRDstParam = new QGroupBox(this);
  gbQVRDstParam->setObjectName("gbQVRDstParam");
  auto* dst = new QGridLayout(gbQVRDstParam);
  lbQVRRayNumberSrc = new QLabel(gbQVRDstParam);
  lbQVRRayNumberSrc->setObjectName("lbQVRRayNumberSrc");
  edQVRRayNumberSrc = new QLineEdit("0", gbQVRDstParam);
  edQVRRayNumberSrc->setObjectName("edQVRRayNumberSrc");
  edQVRRayNumberSrc->setReadOnly(true);
  lbQVRRayNumberDst = new QLabel(gbQVRDstParam);
  lbQVRRayNumberDst->setObjectName("lbQVRRayNumberDst");
  deQVRRayNumberDst = new TDoubleEdit(gbQVRDstParam);
  deQVRRayNumberDst->setObjectName("deQVRRayNumberDst");
  deQVRRayNumberDst->SetIntegerMode(true);
  deQVRRayNumberDst->SetIncrement(0);  // the arrows multiply or divide by 2
  deQVRRayNumberDst->SetFaktor(2);
  deQVRRayNumberDst->SetStellenzahlAnzeige(5);
  // A first upper bound; _vShowRayCounts replaces it with the ray count of the container once one
  // is open.
  deQVRRayNumberDst->SetBounds(0, 1e9);
  rgLengthUnit = new QGroupBox(gbQVRDstParam);
  rgLengthUnit->setObjectName("rgLengthUnit");
  auto* units = new QHBoxLayout(rgLengthUnit);
  LengthUnitGroup = new QButtonGroup(this);
  const char* unitNames[4] = {"mm", "cm", "inch", "m"};
  for (int i = 0; i < 4; ++i) {
    rbLengthUnit[i] = new QRadioButton(unitNames[i], rgLengthUnit);
    rbLengthUnit[i]->setObjectName(QString("rbLengthUnit%1").arg(i));
    // The button ids 0 to 3 follow unitNames and are the values iGetLengthUnit hands to the
    // calculation, so the order of the names must not change on its own.
    LengthUnitGroup->addButton(rbLengthUnit[i], i);
    units->addWidget(rbLengthUnit[i]);
  }
  rbLengthUnit[0]->setChecked(true);
  cbUseQVRGeometryData = new QCheckBox(gbQVRDstParam);
  cbUseQVRGeometryData->setObjectName("cbUseQVRGeometryData");
  cbUseQVRGeometryData->setChecked(true);
  dst->addWidget(lbQVRRayNumberSrc, 0, 0);
  dst->addWidget(edQVRRayNumberSrc, 0, 1);
  dst->addWidget(lbQVRRayNumberDst, 1, 0);
  dst->addWidget(deQVRRayNumberDst, 1, 1);
  dst->addWidget(rgLengthUnit, 2, 0, 1, 2);
  dst->addWidget(cbUseQVRGeometryData, 3, 0, 1, 2);
  layout->addWidget(gbQVRDstParam);

  gbCalc = new QGroupBox(this);
  gbCalc->setObjectName("gbCalc");
  auto* calc = new QGridLayout(gbCalc);
  cbCalcRmsError = new QCheckBox(gbCalc);
  cbCalcRmsError->setObjectName("cbCalcRmsError");
  lbStartTime = new QLabel(gbCalc);
  lbStartTime->setObjectName("lbStartTime");
  edStartTime = new QLineEdit(gbCalc);
  edStartTime->setObjectName("edStartTime");
  edStartTime->setReadOnly(true);
  lbEndTime = new QLabel(gbCalc);
  lbEndTime->setObjectName("lbEndTime");
  edEndTime = new QLineEdit(gbCalc);
  edEndTime->setObjectName("edEndTime");
  edEndTime->setReadOnly(true);
  ProgressBar = new QProgressBar(gbCalc);
  ProgressBar->setObjectName("ProgressBar");
  ProgressBar->setRange(0, 100);
  ProgressBar->setValue(0);
  moInfo = new QPlainTextEdit(gbCalc);
  moInfo->setObjectName("moInfo");
  moInfo->setReadOnly(true);
  calc->addWidget(cbCalcRmsError, 0, 0, 1, 4);
  calc->addWidget(lbStartTime, 1, 0);
  calc->addWidget(edStartTime, 1, 1);
  calc->addWidget(lbEndTime, 1, 2);
  calc->addWidget(edEndTime, 1, 3);
  calc->addWidget(ProgressBar, 2, 0, 1, 4);
  calc->addWidget(moInfo, 3, 0, 1, 4);
  layout->addWidget(gbCalc);

  auto* buttons = new QHBoxLayout;
  btStart = new QPushButton(this);
  btStart->setObjectName("btStart");
  btStart->setEnabled(false);
  btCancel = new QPushButton(this);
  btCancel->setObjectName("btCancel");
  btCancel->setEnabled(false);
  btClose = new QPushButton(this);
  btClose->setObjectName("btClose");
  btClose->setDefault(true);
  buttons->addStretch();
  buttons->addWidget(btStart);
  buttons->addWidget(btCancel);
  buttons->addWidget(btClose);
  layout->addLayout(buttons);
  resize(568, 416);

  OpenDialog1.DefaultExt = "ray";
  OpenDialog1.Options = vcl::ofHideReadOnly | vcl::ofFileMustExist;

  connect(btSelectSrcFile, &QPushButton::clicked, this, [this] { btSelectSrcFileClick(); });
  connect(btStart, &QPushButton::clicked, this, [this] { btStartClick(); });
  connect(btCancel, &QPushButton::clicked, this, [this] { btCancelClick(); });
  connect(btClose, &QPushButton::clicked, this, [this] { btCloseClick(); });

  if (reader) {
    sSrcPath = reader->pcGetFilename();
    // 1 stands for the container throughout this class; other values are ray-format bits that go
    // to pCreateRayFileOfFormat.
    iFormat = 1;
    vShowSourcePath(sSrcPath);
    // The file the window read, never what its name leads to now.
    vHoldToolSource(_OpenContainer, *reader, held);
    // The reader may be closed only after the hold is taken above, because vHoldToolSource can
    // fall back on the file the reader has open. From here on the dialog reads through its own
    // pRayFile.
    if (reader->bIsOpen()) reader->vClose();
  }
  vcl::vRunUserAction("TCalcRayCentreForm::FormCreate", [this, reader] { FormCreate(reader != nullptr); });
}

TCalcRayCentreForm::~TCalcRayCentreForm() = default;

// QButtonGroup reports -1 when no button is checked, which becomes 0 (mm) here; with "inch"
// checked the result is 2.
int TCalcRayCentreForm::iGetLengthUnit() const { return std::max(0, LengthUnitGroup->checkedId()); }

void TCalcRayCentreForm::FormCreate(bool withReader) {
  _vSetLanguageTexts();
  vEnableControls(false);
  if (withReader) {
    pRayFile->vOpenHeld(_OpenContainer, true, true);
    _vShowRayCounts();
  }
  // Repeated after opening, because the geometry box depends on the header that has just become
  // readable.
  vEnableControls(false);
}

void TCalcRayCentreForm::_vShowRayCounts() {
  const int64_t rays = pRayFile->llGetNumberRays();
  edQVRRayNumberSrc->setText(QString::number(rays));
  // The maximum is set before the value, so that the proposal of 1000000 target rays is held at
  // what the container has: with 250000 rays the field shows 250000, with 5000000 it shows
  // 1000000.
  deQVRRayNumberDst->SetMaxValue(static_cast<double>(rays));
  deQVRRayNumberDst->SetValue(1000000);
}

void TCalcRayCentreForm::_vSetLanguageTexts() {
  setWindowTitle(Q("Strahlenschwerpunkt berechnen", "Center of rays calculation"));
  gbSrcParam->setTitle(Q("Quellparameter", "Source parameters"));
  lbSrcFile->setText(Q("Quelldatei", "Source file"));
  OpenDialog1.Title = L("Quelldatei öffnen", "Open source file");
  lbQVRRayNumberSrc->setText(Q("Quellstrahlenanzahl", "Number of source rays"));
  rgLengthUnit->setTitle(Q("Längeneinheit", "Length unit"));
  cbUseQVRGeometryData->setText(Q("Zielgeometrie und -koordinatensystem aus QVR-Quelldatei verwenden",
                                    "Use target geometry and coordinate system from QVR source file"));
  gbQVRDstParam->setTitle(Q("QVR-Zielparameter", "QVR - target parameters"));
  lbQVRRayNumberDst->setText(Q("Zielstrahlenanzahl", "Number of target rays"));
  gbCalc->setTitle(Q("Berechnung", "Calculation"));
  cbCalcRmsError->setText(Q("RMS-Abstand zusätzlich berechnen", "Calculate RMS distance additionally"));
  btStart->setText(Q("Ausführen", "Proceed"));
  btCancel->setText(Q("Abbrechen", "Cancel"));
  btClose->setText(Q("Schließen", "Close"));
  lbStartTime->setText(Q("Startzeit", "Start time"));
  lbEndTime->setText(Q("Endezeit", "Finish time"));
}

// The field may show a shortened path, so its text must not be used as a file name; sSrcPath keeps
// the real one and the tool tip shows it in full.
void TCalcRayCentreForm::vShowSourcePath(const std::string& path) {
  const QString full = QString::fromStdString(path);
  edSrcFile->setToolTip(full);
  const QFontMetrics fm(edSrcFile->font());
  // The frame and the text margins take part of the field.
  const int room = edSrcFile->width() - 8;
  QString text = full;
  if (fm.horizontalAdvance(text) >= room) {
    // Cuts the middle out, one more character on each side per pass, until the text fits.
    // "/m/abc.qvr" (10 characters) is tried as "/m/ab ... c.qvr" with k = 5, then as "/m/a ...
    // .qvr" with k = 4. If nothing fits, the shortest form with k = 1 stays.
    for (qsizetype k = full.size() / 2; k > 0; --k) {
      text = full.left(k) + " ... " + full.right(k);
      if (fm.horizontalAdvance(text) < room) break;
    }
  }
  edSrcFile->setText(text);
}

// Works out the state of the controls anew from running, iFormat, the shown path and the
// container's header, so it has to be called again after a change to one of them.
void TCalcRayCentreForm::vEnableControls(bool running) {
  btSelectSrcFile->setEnabled(!running);
  cbCalcRmsError->setEnabled(!running);
  btClose->setEnabled(!running);
  btCancel->setEnabled(running);
  // A non-empty source field counts as a chosen source, which is why vShowSourcePath has to run
  // before this.
  btStart->setEnabled(!running && !edSrcFile->text().isEmpty());
  const bool container = iFormat == 1;
  for (QWidget* w : std::initializer_list<QWidget*>{gbQVRDstParam, lbQVRRayNumberSrc, lbQVRRayNumberDst,
                                                    edQVRRayNumberSrc, rgLengthUnit})
    w->setEnabled(container && !running);
  deQVRRayNumberDst->SetNoEdit(!(container && !running));
  deQVRRayNumberDst->setEnabled(container);
  bool geometry = false;
  // The header counts only while the source is a container: after a switch to a plain ray file
  // pRayFile can still have the previous container open, and its geometry has nothing to do with
  // the new source.
  if (container) {
    const Gyra::TGyraFileHeader& header = pRayFile->rGetHeader();
    // Both the ray tracer's Id and its parameter section must be present before the container's
    // geometry can be offered.
    geometry = header.bValueExists("GeometryParam/RayTracer", "Id") &&
               header.bSectionExists("GeometryParam/RayTracer/Param");
  }
  if (!geometry) cbUseQVRGeometryData->setChecked(false);
  cbUseQVRGeometryData->setEnabled(geometry && !running);
}

// Returns 0 with path and format set, or -1 when the user cancels or the format is refused; in
// that case both arguments are left as they were, and the caller keeps its present source.
int TCalcRayCentreForm::iSelectSourceFile(std::string& path, int& format) {
  // The container stands first, for the LID bit of the format table.
  std::vector<int> ids;
  const std::string filter =
      sSourceRayFormatFilter(Formats, ids,
                             std::string(L("Quorvan Strahlendatei (*.qvr)", "Quorvan ray file (*.qvr)")) + "|*.qvr");
  OpenDialog1.Filter = filter;
  if (!OpenDialog1.Execute(this)) return -1;
  // FilterIndex counts from 1 and ids from 0: the third filter entry gives index 2 and so ids[2].
  // An index outside the list becomes -1 and is refused below as unsupported.
  const int index = OpenDialog1.FilterIndex - 1;
  const int id = index >= 0 && index < static_cast<int>(ids.size()) ? ids[static_cast<size_t>(index)] : -1;
  const std::string caption = L("Fehler", "Error");
  if (id <= 0) {
    vcl::iMessageBox(L("Die Berechnung des Strahlenschwerpunkts\r\nwird für dieses Dateiformat nicht unterstützt.",
                        "The calculation of the center of rays\r\nis not supported for this file format."),
                     caption, vcl::MB_OK | vcl::MB_ICONSTOP);
    return -1;
  }
  // The container is let through by its id, as bIsRayFormat is meant for the plain ray formats.
  if (id != 1 && !TRayFormats::bIsRayFormat(id)) {
    vcl::iMessageBox(L("Das ausgewählte Format ist kein Strahlendatenformat.",
                        "The specified format is not a ray data format."),
                     caption, vcl::MB_OK | vcl::MB_ICONSTOP);
    return -1;
  }
  path = OpenDialog1.FileName;
  format = id;
  return 0;
}

void TCalcRayCentreForm::btSelectSrcFileClick() {
  vcl::vRunUserAction("TCalcRayCentreForm::btSelectSrcFileClick", [this] {
    std::string path;
    int format = -1;
    if (iSelectSourceFile(path, format) != 0) return;
    sSrcPath = path;
    iFormat = format;
    _OpenContainer.vRelease();  // a file chosen here is read as it is now
    vShowSourcePath(sSrcPath);
    // Times, progress and text belong to the previous source and are cleared, so that an old
    // result does not stand beside the new file name.
    edStartTime->clear();
    edEndTime->clear();
    ProgressBar->setValue(0);
    moInfo->clear();
    vEnableControls(false);
    if (iFormat == 1) {
      // One reader serves each container in turn, so the previous one is closed before the next is
      // opened.
      if (pRayFile->bIsOpen()) pRayFile->vClose();
      pRayFile->vOpen(sSrcPath.c_str(), true, true);
      _vShowRayCounts();
      vEnableControls(false);
    }
  });
}

// Throws when the container being read was changed by another program, and returns silently
// otherwise. Plain ray files are not checked, nor is a container that is not open. It runs before
// a calculation and once more after it.
void TCalcRayCentreForm::vRefuseIfSourceChanged() const {
  if (iFormat != 1 || !pRayFile->bIsOpen()) return;
  const qv::TFileInUse& read = pRayFile->rInUse();
  // A held file came from the window and follows the rule shared with the other tools; passing
  // true for rewrites makes a merely touched file count as changed too. The leading :: is needed
  // because this method hides the free function of the same name.
  if (_OpenContainer.bHolds()) {
    ::vRefuseIfSourceChanged(read, "TCalcRayCentreForm", __LINE__, true);
    return;
  }
  // A container chosen in this dialog is judged against the state in which pRayFile opened it, and
  // the message tells the user to choose it again.
  if (read.bUnchanged()) return;
  throw qv::error(0x5000000, "TCalcRayCentreForm", __LINE__,
                  L("Die Datei '%s' hat ein anderes Programm geändert, seit sie hier gelesen wurde. Wählen Sie sie "
                    "erneut, um den Schwerpunkt ihrer Strahlen zu berechnen.",
                    "Another program has changed the file '%s' since it was read here. Choose it again to calculate "
                    "the centre of its rays."),
                  sSrcPath.c_str());
}

void TCalcRayCentreForm::btStartClick() {
  // What was read is what is calculated: a source another program changed since is refused.
  if (!vcl::vRunUserAction("TCalcRayCentreForm::btStartClick", [this] { vRefuseIfSourceChanged(); })) return;
  // Set before the calculation starts, because messages are processed during it: reject() looks at
  // this flag to keep Escape from closing the dialog under a running calculation.
  bRunning = true;
  vEnableControls(true);
  {
    vcl::TWaitCursor wait;
    dStartTime = dClockNow();
    edStartTime->setText(QString::fromStdString(vcl::sDateTimeToStr(dStartTime)));
    edEndTime->clear();
    ProgressBar->setValue(0);
    moInfo->clear();
    moInfo->appendPlainText(Q("Berechnung läuft...", "Calculation in progress..."));
    // Lets the cleared fields and the "in progress" text appear now, since the calculation then
    // occupies this thread until its first progress call.
    vcl::vProcessMessages();
    vcl::vRunUserAction("TCalcRayCentreForm::btStartClick", [this] { vRunCalculation(); });
  }
  bRunning = false;
  vEnableControls(false);
}

// Blocks until the calculation has ended, failed or been cancelled, and leaves the outcome in
// moInfo. An error is kept in failure and thrown at the very end, after the text has been written.
void TCalcRayCentreForm::vRunCalculation() {
  bCancel = false;
  pCalcRayCentre->vSetProgressCallback([this](void*) { CentreProgress(); });
  const bool rms = cbCalcRmsError->isChecked();
  // 0 means success; -1 stands until a calculation has returned its own code, and is set again
  // when an error was caught.
  int32_t result = -1;
  std::unique_ptr<TRayFile> file;
  if (iFormat != 1) {
    file = pCreateRayFileOfFormat(iFormat, sSrcPath);
    if (!file) {
      vcl::iMessageBox(L("Die Berechnung des Strahlenschwerpunkts\r\nwird für dieses Dateiformat nicht unterstützt.",
                          "The calculation of the center of rays\r\nis not supported for this file format."),
                       L("Fehler", "Error"), vcl::MB_OK | vcl::MB_ICONSTOP | vcl::MB_SYSTEMMODAL);
      return;
    }
  }
  std::unique_ptr<qv::Error> failure;
  try {
    if (iFormat == 1)
      result = pCalcRayCentre->iCalcFromQVR(pRayFile.get(), rms, static_cast<uint32_t>(deQVRRayNumberDst->Value()),
                                            iGetLengthUnit(), cbUseQVRGeometryData->isChecked());
    else
      result = pCalcRayCentre->iCalc(file.get(), rms);
  } catch (const qv::Error& e) {
    // A copy, because the caught error ends with the handler but its code and text are still
    // needed below.
    failure = std::make_unique<qv::Error>(e);
    result = -1;
  }
  // Written into while it was read: the result would mix two versions.
  if (!failure) try {
      vRefuseIfSourceChanged();
    } catch (const qv::Error& e) {
      failure = std::make_unique<qv::Error>(e);
      result = -1;
    }
  moInfo->clear();
  moInfo->moveCursor(QTextCursor::End);
  // Singular system or no ray weight: the rays themselves allow no result, so the reason is shown
  // in moInfo and the method returns without throwing.
  if (failure && (failure->code() == kZeroAmplitudes || failure->code() == kZeroDeterminant)) {
    moInfo->appendPlainText(QString::fromStdString(qv::format(
        L("Bei der Berechnung des Strahlenschwerpunktes ist ein Fehler aufgetreten, Fehlertext: '%s'.",
           "An error has occurred in the calculation of the center of gravity of rays, error text: '%s'."),
        failure->text().c_str())));
    qv::deleteError();
    return;
  }
  // bCancel decides how a non-zero result reads: after a click on Cancel it is reported as the
  // user's abort, otherwise with its code, which is -1 for a caught error.
  if (result != 0) {
    if (bCancel)
      moInfo->appendPlainText(Q("Nutzerabbruch.", "User abort."));
    else
      moInfo->appendPlainText(QString::fromStdString(qv::format(
          L("Bei der Berechnung des Strahlenschwerpunktes ist ein Fehler aufgetreten, Fehlercode: %d.",
             "An error has occurred in the calculation of the center of gravity of rays, error code: %d."),
          result)));
  } else {
    // The last progress call may have come before 100 percent, so the bar is filled here.
    ProgressBar->setValue(ProgressBar->maximum());
    moInfo->appendPlainText(Q("Die Berechnung des Strahlenschwerpunktes ist beendet.",
                                "The calculation of the centre of gravity of rays has been carried out."));
    std::string text;
    pCalcRayCentre->vWriteResult(text);
    QString lines = QString::fromStdString(text);
    lines.replace("\r\n", "\n");
    moInfo->appendPlainText(lines);
  }
  // Thrown last, so that moInfo already shows the end of the calculation when btStartClick's
  // vRunUserAction receives the error.
  if (failure) throw *failure;
}

// Called by the calculation while it runs. It passes a cancel on, shows progress and estimated
// finish, and processes messages; without that the window would neither repaint nor take the click
// on Cancel.
void TCalcRayCentreForm::CentreProgress() {
  if (bCancel) {
    pCalcRayCentre->vCancel();
    edEndTime->clear();
    return;
  }
  const double p = pCalcRayCentre->fGetProgress();
  ProgressBar->setValue(static_cast<int>(p));
  // Tiny values are left out, as the estimate divides by p and would jump about. With 30 seconds
  // gone at 25 percent the finish is shown 120 seconds after the start.
  if (p > 0.1) {
    edEndTime->setText(QString::fromStdString(sFinishEstimate(dStartTime, dClockNow(), p)));
  }
  vcl::vProcessMessages();
  // A cancel clicked just now stops the calculation at once.
  if (bCancel) {
    pCalcRayCentre->vCancel();
    edEndTime->clear();
  }
}

// Only leaves a request: CentreProgress hands it to the calculation, which is still running
// beneath this click. The button goes grey until vEnableControls(true) enables it for the next
// run.
void TCalcRayCentreForm::btCancelClick() {
  bCancel = true;
  btCancel->setEnabled(false);
}

// Ends the dialog directly, without passing through reject(); btClose is disabled during a
// calculation, so no check of bRunning is needed here.
void TCalcRayCentreForm::btCloseClick() { done(vcl::mrOk); }

void TCalcRayCentreForm::reject() {
  if (!bRunning) QDialog::reject();  // only Close leaves the dialog, never a running calculation
}

#include "moc_TCalcRayCentreForm.cpp"
