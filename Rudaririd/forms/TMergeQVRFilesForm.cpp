/*
 * Dialog that collects a main file, a supplemental file and a target in that order, then merges
 * the two sources into the target. MergeQVRFiles does the checking and merging and keeps the
 * headers that fill the two grids; an accepted pick enables the next button and empties the
 * choices that depended on the old one. The merge runs inside the Start handler, and its progress
 * callback processes window messages, so a click on Cancel can set bCancel, which the callback
 * hands back. While bRunning is set, the other buttons and reject() are blocked, because messages
 * still arrive in the middle of the merge.
 */
#include "TMergeQVRFilesForm.h"

#include <QFontMetrics>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <cctype>
#include <algorithm>
#include <filesystem>

#include "ContainerTravel.h"
#include "IniCount.h"
#include "QVMemIniFile.h"
#include "TExactDateTime.h"
#include "TFormatNumber.h"
#include "TProgramInfo.h"
#include "TGyraFileHeader.h"
#include "TLanguage.h"
#include "TStringGrid.h"
#include "VclErrorBox.h"
#include "VclForms.h"
#include "VclText.h"
#include "qvexception.h"

namespace {

using langtext::Q;
using langtext::L;

// The order matches grid columns 0 to 5. The same keys are read from "Fahrweg" for the measurement
// itself and from "Insertion/k" for each recorded merge.
const char* const kTravelKeys[6] = {"PhiMin", "PhiMax", "DeltaPhi", "ThetaMin", "ThetaMax", "DeltaTheta"};

std::string sNumber(double v) { return TFormatNumber(3).screen(v); }
std::string sDate(double v) { return TExactDateTime::sGetString(v, "%d.%m.%y"); }
std::string sTime(double v) { return TExactDateTime::sGetString(v, "%h:%n"); }

// Name and extension, in lower case, of a path written on either platform.
std::string sFileOf(const std::string& path) {
  // Both separators count, whatever the platform: "C:\Data\Lamp.QVR" gives "lamp.qvr". A path
  // without a separator is taken whole, and one that ends in a separator gives an empty name.
  const size_t slash = path.find_last_of("/\\");
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  // The cast to unsigned char is needed because std::tolower is undefined for negative values,
  // which bytes above 127 would be where char is signed.
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return name;
}

// Every refusal names the file it is about, on a line of its own below the reason.
void vStop(const std::string& text, const std::string& path) {
  vcl::iMessageBox(text + "\n'" + path + "'", L("Fehler", "Error"), vcl::MB_OK | vcl::MB_ICONSTOP);
}

// A refusal that says what it found in each file.
void vStopNaming(const std::string& reason, const std::string& main, const std::string& supplement,
                 const std::string& path) {
  // The two descriptions are appended to the reason before vStop adds the path, so the box reads
  // reason, main file, supplemental file, path.
  vStop(reason + qv::format(L("\nHauptdatei: %s\nErgänzungsdatei: %s", "\nMain file: %s\nSupplemental file: %s"),
                            main.c_str(), supplement.c_str()),
        path);
}

}  // namespace

TMergeQVRFilesForm::TMergeQVRFilesForm(QWidget* owner) : QDialog(owner) {
  setObjectName("TMergeQVRFilesForm");
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);  // no border icons
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(5, 5, 5, 5);
  auto* files = new QGridLayout;
  // Builds one line of label, path and button. The pointers come in by reference so that the
  // member fields are filled, and the parent passed to each widget makes the dialog its owner.
  auto row = [&](int r, QLabel*& label, const char* ln, QLineEdit*& edit, const char* en, QPushButton*& button,
                 const char* bn) {
    label = new QLabel(this);
    label->setObjectName(ln);
    edit = new QLineEdit(this);
    edit->setObjectName(en);
    // Paths enter only through the file dialogs, so the field shows a path that has passed its
    // check.
    edit->setReadOnly(true);
    edit->setMinimumWidth(420);
    button = new QPushButton(this);
    button->setObjectName(bn);
    files->addWidget(label, r, 0);
    files->addWidget(edit, r, 1);
    files->addWidget(button, r, 2);
  };
  row(0, lbSourceFile1, "lbSourceFile1", edSourceFile1, "edSourceFile1", btSourceFile1, "btSourceFile1");
  row(1, lbSourceFile2, "lbSourceFile2", edSourceFile2, "edSourceFile2", btSourceFile2, "btSourceFile2");
  row(2, lbDestinationFile, "lbDestinationFile", edDestinationFile, "edDestinationFile", btDestinationFile,
      "btDestinationFile");
  layout->addLayout(files);
  // Builds a titled box with a grid of the given number of rows, the first of them fixed for the
  // column titles that FormCreate writes.
  auto group = [&](QGroupBox*& box, const char* bn, vcl::TStringGrid*& grid, const char* gn, int rows) {
    box = new QGroupBox(this);
    box->setObjectName(bn);
    auto* l = new QVBoxLayout(box);
    grid = new vcl::TStringGrid(box);
    grid->setObjectName(gn);
    grid->vSetColCount(kColumns);
    grid->vSetRowCount(rows);
    grid->vSetFixedRows(1);
    grid->verticalHeader()->setDefaultSectionSize(20);
    grid->setSelectionMode(QAbstractItemView::ContiguousSelection);
    // 20 pixels for each row plus 8 for the frame, so 2 rows ask for 48. _vShowFileProperties uses
    // the same formula when rows are added, so change both together with the section size.
    grid->setMinimumHeight(rows * 20 + 8);
    l->addWidget(grid);
    layout->addWidget(box);
  };
  group(gbSourceFile1, "gbSourceFile1", sgSourceFile1, "sgSourceFile1", 2);
  group(gbSourceFile2, "gbSourceFile2", sgSourceFile2, "sgSourceFile2", 2);
  ProgressBar1 = new QProgressBar(this);
  ProgressBar1->setObjectName("ProgressBar1");
  // The range matches the percent value that _bProgressCallback receives.
  ProgressBar1->setRange(0, 100);
  ProgressBar1->setValue(0);
  layout->addWidget(ProgressBar1);
  auto* buttons = new QHBoxLayout;
  auto button = [&](QPushButton*& b, const char* name) {
    b = new QPushButton(this);
    b->setObjectName(name);
    buttons->addWidget(b);
  };
  buttons->addStretch();
  button(btStart, "btStart");
  button(btCancel, "btCancel");
  button(btClose, "btClose");
  layout->addLayout(buttons);

  // The casts give the braced list one element type; open and save dialogs are different classes,
  // and the loop could not deduce a type from the mixed pointers.
  for (vcl::TFileDialogBase* d : {static_cast<vcl::TFileDialogBase*>(&OpenDialog1),
                                  static_cast<vcl::TFileDialogBase*>(&OpenDialog2),
                                  static_cast<vcl::TFileDialogBase*>(&SaveDialog1)})
    d->DefaultExt = "qvr";
  // Only the save dialog asks before overwriting, since the open dialogs pick files that are just
  // read.
  OpenDialog1.Options = OpenDialog2.Options = vcl::ofHideReadOnly;
  SaveDialog1.Options = vcl::ofHideReadOnly | vcl::ofOverwritePrompt;

  connect(btSourceFile1, &QPushButton::clicked, this, [this] { btSourceFile1Click(); });
  connect(btSourceFile2, &QPushButton::clicked, this, [this] { btSourceFile2Click(); });
  connect(btDestinationFile, &QPushButton::clicked, this, [this] { btDestinationFileClick(); });
  connect(btStart, &QPushButton::clicked, this, [this] { btStartClick(); });
  connect(btCancel, &QPushButton::clicked, this, [this] { btCancelClick(); });
  connect(btClose, &QPushButton::clicked, this, [this] { btCloseClick(); });
  // Comes after the widgets and connections because it sets texts and states on them, and before
  // adjustSize so that the size fits the final texts and columns.
  FormCreate();
  adjustSize();
}

TMergeQVRFilesForm::~TMergeQVRFilesForm() = default;

// Puts the dialog into its starting state: only the main file button and Close can be used, which
// forces the order main, supplemental, target, start.
void TMergeQVRFilesForm::FormCreate() {
  btStart->setEnabled(false);
  btCancel->setEnabled(false);
  btSourceFile2->setEnabled(false);
  btDestinationFile->setEnabled(false);
  setWindowTitle(Q("Verschmelzen von Strahlendateien", "Merging of ray files"));
  lbSourceFile1->setText(Q("Hauptdatei", "Main file"));
  lbSourceFile2->setText(Q("Ergänzungsdatei", "Supplemental file"));
  lbDestinationFile->setText(Q("Zieldatei", "Target file"));
  for (QPushButton* b : {btSourceFile1, btSourceFile2, btDestinationFile})
    b->setText(Q("Datei auswählen", "Select file"));
  gbSourceFile1->setTitle(Q("Eigenschaften der Hauptdatei", "Properties of main file"));
  gbSourceFile2->setTitle(Q("Eigenschaften der Ergänzungsdatei", "Properties of supplemental file"));
  btStart->setText(Q("Verschmelzung starten", "Start merging"));
  btCancel->setText(Q("Verschmelzung abbrechen", "Cancel merging"));
  btClose->setText(Q("Dialog schließen", "Close dialogue"));
  const std::string filter = L("Strahlendateien *.qvr|*.qvr", "Ray files *.qvr|*.qvr");
  OpenDialog1.Filter = OpenDialog2.Filter = SaveDialog1.Filter = filter;
  // The order must agree with the cell indices 0 to 10 that _vShowFileProperties fills, and the
  // number of titles with kColumns.
  const std::string titles[kColumns] = {"MinPhi",
                                        "MaxPhi",
                                        "DPhi",
                                        "MinTheta",
                                        "MaxTheta",
                                        "DTheta",
                                        L("IntZeit", "IntTime"),
                                        "Filter",
                                        L("Datum", "Date"),
                                        L("Uhrzeit", "Time"),
                                        L("Datei", "File")};
  for (vcl::TStringGrid* g : {sgSourceFile1, sgSourceFile2})
    for (int c = 0; c < kColumns; ++c) g->Cells[c][0] = titles[c];
  // Nothing is shown yet, so the titles alone set the widths here.
  _vFitColumnWidths();
}

// Fills row 1 from the header's own sections and one further row for each recorded insertion. With
// 3 insertions the grid has 5 rows: titles, the measurement, and insertions 1 to 3 in rows 2 to 4.
void TMergeQVRFilesForm::_vShowFileProperties(vcl::TStringGrid& grid, const QVMemIniFile& header) {
  // Each insertion has its section: a larger count is a damaged header.
  const int insertions =
      std::max(0, qv::lCheckCount(header, "Insertion", "Size", header.iReadInteger("Insertion", "Size", 0),
                                  Gyra::TGyraFileHeader::kMaxInsertions, qv::llSectionCount(header)));
  // The rows must exist before the cells are written. std::max above keeps a negative count from
  // taking away the title and measurement rows.
  grid.vSetRowCount(2 + insertions);
  // A missing number is read as 0 here, so it shows like a stored zero.
  for (int c = 0; c < 6; ++c) grid.Cells[c][1] = sNumber(header.dReadFloat("Fahrweg", kTravelKeys[c], 0));
  grid.Cells[6][1] = sNumber(header.dReadFloat("Kamera", "Integrationszeit", 0));
  grid.Cells[7][1] = sNumber(header.dReadFloat("Kamera", "Transmission", 0));
  grid.Cells[8][1] = sDate(header.dReadFloat("Allgemein", "Datum", 0));
  grid.Cells[9][1] = sTime(header.dReadFloat("Allgemein", "Uhrzeit", 0));
  // The header may hold a full path from another machine; the grid shows just the file name in
  // lower case.
  grid.Cells[10][1] = sFileOf(header.sReadString("Dateien", "Strahlen", ""));
  // Sections are numbered from 1, and insertion k goes to row k + 1 because rows 0 and 1 are
  // taken.
  for (int k = 1; k <= insertions; ++k) {
    const std::string section = qv::format("%s/%d", "Insertion", k);
    // The travel values of an insertion are read as text with an empty default, so a missing key
    // reaches screenValue as an empty text and not as 0.
    for (int c = 0; c < 6; ++c) grid.Cells[c][k + 1] = qv::screenValue(header.sReadString(section, kTravelKeys[c], ""));
    grid.Cells[6][k + 1] = sNumber(header.dReadFloat(section, "Integrationszeit", 0));
    grid.Cells[7][k + 1] = sNumber(header.dReadFloat(section, "Transmission", 0));
    grid.Cells[8][k + 1] = sDate(header.dReadFloat(section, "Datum", 0));
    grid.Cells[9][k + 1] = sTime(header.dReadFloat(section, "Uhrzeit", 0));
    grid.Cells[10][k + 1] = sFileOf(header.sReadString(section, "Strahlen", ""));
  }
  // The minimum height follows the number of rows, so it also shrinks again when a file with fewer
  // insertions is shown.
  grid.setMinimumHeight(grid.iRowCount() * 20 + 8);
}

// Cutting back to 2 rows drops the insertion rows of the previous file; row 1 has to be blanked by
// hand, and the titles in row 0 stay.
void TMergeQVRFilesForm::_vClearRow(vcl::TStringGrid& grid) {
  grid.vSetRowCount(2);
  for (int c = 0; c < kColumns; ++c) grid.Cells[c][1] = "";
}

// Gives both grids the same width per column so that the values of the two files stand below each
// other. The width is the widest of the title and row 1 of each shown file; insertion rows do not
// count.
void TMergeQVRFilesForm::_vFitColumnWidths() {
  for (int c = 0; c < kColumns; ++c) {
    const QFontMetrics fm(sgSourceFile1->font());
    // Both grids carry the same titles, so measuring them in one is enough.
    int width = fm.horizontalAdvance(QString::fromStdString(sgSourceFile1->Cells[c][0].str()));
    if (bMainShown) width = std::max(width, fm.horizontalAdvance(QString::fromStdString(sgSourceFile1->Cells[c][1].str())));
    if (bSupplementShown)
      width = std::max(width, fm.horizontalAdvance(QString::fromStdString(sgSourceFile2->Cells[c][1].str())));
    // 8 pixels of margin: a widest text of 40 pixels gives a column of 48.
    sgSourceFile1->setColumnWidth(c, width + 8);
    sgSourceFile2->setColumnWidth(c, width + 8);
  }
}

// Takes a new main file. A cancelled dialog or a refused file returns before any field of the form
// changes.
void TMergeQVRFilesForm::btSourceFile1Click() {
  vcl::vRunUserAction("TMergeQVRFilesForm::btSourceFile1Click", [this] {
    if (!OpenDialog1.Execute(this)) return;
    const std::string path = OpenDialog1.FileName;
    // 0 accepts the file, 1 means it is no ray file, and other results are reported as a
    // supplemental measurement, which cannot serve as the main file.
    switch (MergeQVRFiles.iCheckFile(path.c_str())) {
      case 0:
        break;
      case 1:
        vStop(L("Die angegebene Datei ist keine QVR-Strahlendatei!", "This file is not a QVR ray file!"), path);
        return;
      default:
        vStop(L("Diese Datei ist eine Ergänzungsmessung!", "This file is a supplemental measurement!"), path);
        return;
    }
    sMainFile = path;
    edSourceFile1->setText(QString::fromStdString(path));
    _vShowFileProperties(*sgSourceFile1, MergeQVRFiles.rGetMainFile());
    bMainShown = true;
    // The supplemental file and the target were checked against the previous main file, so both
    // choices are dropped and Start is locked until they are made again.
    sSupplementFile.clear();
    edSourceFile2->clear();
    _vClearRow(*sgSourceFile2);
    bSupplementShown = false;
    edDestinationFile->clear();
    btStart->setEnabled(false);
    btCancel->setEnabled(false);
    // Must follow the change of the two shown flags, which decide whose values are measured.
    _vFitColumnWidths();
    btSourceFile2->setEnabled(true);
    btDestinationFile->setEnabled(false);
  });
}

// Takes a supplemental file for the main file already accepted. As in the first step, a refusal
// returns before the form's fields change.
void TMergeQVRFilesForm::btSourceFile2Click() {
  vcl::vRunUserAction("TMergeQVRFilesForm::btSourceFile2Click", [this] {
    if (!OpenDialog2.Execute(this)) return;
    const std::string path = OpenDialog2.FileName;
    // Only the supplemental path is passed; the main file is the one iCheckFile was given last.
    // That is why this button stays locked until a main file has been accepted.
    const int32_t check = MergeQVRFiles.vSetFiles(path.c_str());
    switch (check) {
      case 0:
        break;
      case 1:
        vStop(L("Die angegebene Datei ist keine QVR-Strahlendatei!", "This file is not a QVR ray file!"), path);
        return;
      case 2:
        vStop(L("Diese Datei ist keine Ergänzungsmessung!", "This file is not a supplemental measurement"), path);
        return;
      case 3:
        vStop(L("In dieser Messung wurde ein anderes Objektiv verwendet!",
                 "In this measurement there is another lens used"), path);
        return;
      case 4:
        vStop(L("Die Ergebnisse der Kreisfahrt sind unterschiedlich!", "Results of track-round are different"), path);
        return;
      case 6:
      case 8: {
        // Turned otherwise than each other, or both turned: the reason, then how each lies.
        const std::string reason =
            check == 6 ? L("Die Hauptdatei und die Ergänzungsdatei sind verschieden gedreht, ihre Bilder gehören "
                           "nicht zusammen.",
                           "The main file and the supplemental file are rotated differently, their images do not "
                           "belong together.")
                       : L("Die Hauptdatei und die Ergänzungsdatei sind gedreht; zusammenfassen lassen sich nur "
                           "Messungen in ihrer gemessenen Lage. Fassen Sie die Messungen zusammen, bevor Sie sie "
                           "drehen.",
                           "The main file and the supplemental file are rotated; only measurements as they were "
                           "measured can be merged. Merge the measurements before you rotate them.");
        // The refused header is still read from MergeQVRFiles, so the message can say how each of
        // the two files lies.
        vStopNaming(reason, Gyra::sDescribe(Gyra::orientationOf(MergeQVRFiles.rGetMainFile())),
                    Gyra::sDescribe(Gyra::orientationOf(MergeQVRFiles.rGetSupplementFile())), path);
        return;
      }
      // Like the rotation cases, but the message compares the angular travel of both files.
      case 7:
        vStopNaming(L("Der Fahrweg der Ergänzungsdatei liegt nicht im Fahrweg der Hauptdatei, ihre Bilder gehören "
                      "nicht zusammen.",
                      "The travel of the supplemental file does not lie within the travel of the main file, their "
                      "images do not belong together."),
                    Gyra::sDescribe(Gyra::travelOf(MergeQVRFiles.rGetMainFile())),
                    Gyra::sDescribe(Gyra::travelOf(MergeQVRFiles.rGetSupplementFile())), path);
        return;
      // Catches 5 and other codes without a case of their own.
      default:
        vStop(L("Die Ergänzungsdatei wurde nicht auf der Basis\nderselben Basisdatei erzeugt.",
                 "The supplemental file was not created of the\nbasis of the same main file."), path);
        return;
    }
    sSupplementFile = path;
    edSourceFile2->setText(QString::fromStdString(path));
    _vShowFileProperties(*sgSourceFile2, MergeQVRFiles.rGetSupplementFile());
    bSupplementShown = true;
    // The old target was checked against the previous supplemental file, so it has to be chosen
    // again before Start is released.
    edDestinationFile->clear();
    btStart->setEnabled(false);
    btCancel->setEnabled(false);
    _vFitColumnWidths();
    btDestinationFile->setEnabled(true);
  });
}

// Takes the target for the two accepted sources. Accepting a source empties the target field, so
// the next call proposes a name beside the current main file again; with a target already chosen,
// the dialog keeps its own file name.
void TMergeQVRFilesForm::btDestinationFileClick() {
  vcl::vRunUserAction("TMergeQVRFilesForm::btDestinationFileClick", [this] {
    // Until one is chosen for these files, a new file beside the main file is proposed.
    if (edDestinationFile->text().isEmpty()) SaveDialog1.vPropose(vcl::sNewNameBeside(sMainFile, "_merged.qvr"));
    if (!SaveDialog1.Execute(this)) return;
    const std::string path = SaveDialog1.FileName;
    // The sources under another spelling (files in use) the check raises with its own words.
    const int32_t result = MergeQVRFiles.bSetDestFile(path.c_str());
    switch (result) {
      case 0:
        break;
      case 1:
        vStop(L("Hauptdatei und Zieldatei können nicht identisch sein!", "Main and target file are the same!"), path);
        return;
      case 2:
        vStop(L("Ergänzungsdatei und Zieldatei können nicht identisch sein!",
                 "Supplemental and target file are the same!"), path);
        return;
      case 3:
        vStop(L("Die Zieldatei kann nicht gelöscht werden!", "Unable to delete target file!"), path);
        return;
      default:
        vStop(L("Die Zieldatei kann nicht beschrieben werden!", "Cannot write target file!"), path);
        return;
    }
    // Records the state of the target only once it has been accepted. btStartClick takes its guard
    // from this record, so the merge refers to what stood there at the time of the choice.
    DestChosen.vChoose(path);
    edDestinationFile->setText(QString::fromStdString(path));
    btStart->setEnabled(true);
  });
}

// Locks the buttons that could change the files or close the dialog during a merge. Start and
// Cancel are missing from the list because btStartClick switches them itself, depending on the
// outcome.
void TMergeQVRFilesForm::_vSetRunning(bool running) {
  bRunning = running;
  for (QPushButton* b : {btSourceFile1, btSourceFile2, btDestinationFile, btClose}) b->setEnabled(!running);
}

// Called from inside iMerge. Moves the bar, lets waiting events run and returns 1 once the user
// has confirmed the cancel.
uint8_t TMergeQVRFilesForm::_bProgressCallback(double percent) {
  // The cast cuts off the fraction, so 37.9 shows as 37.
  ProgressBar1->setValue(static_cast<int>(percent));
  // Without this call the window would neither repaint nor react to Cancel during the merge. It
  // has to precede the return so that a cancel confirmed just now counts in this very call.
  vcl::vProcessMessages();
  return bCancel ? 1 : 0;
}

// Runs the merge and leaves the buttons in one of three states: after a failure or a cancel Start
// is free again, after a success it stays locked.
void TMergeQVRFilesForm::btStartClick() {
  btStart->setEnabled(false);
  btCancel->setEnabled(true);
  _vSetRunning(true);
  // A flag left over from an earlier cancelled run would otherwise stop the new one at its first
  // callback.
  bCancel = false;
  // Shows the locked buttons before the work starts. bRunning is already set, so Esc pressed at
  // this moment is ignored.
  vcl::vProcessMessages();
  const bool ok = vcl::vRunUserAction("TMergeQVRFilesForm::btStartClick", [this] {
    // The callback reaches this dialog through its capture: no process-wide pointer.
    const qv::TSeenFilesGuard seen = DestChosen.guard();
    // The guard above lives until the end of this lambda and so covers the whole merge.
    MergeQVRFiles.iMerge([this](double percent) { return _bProgressCallback(percent); });
  });
  // Done before the outcome is looked at, because the failed, the cancelled and the finished run
  // all have to give back the file buttons and Close.
  _vSetRunning(false);
  if (!ok) {
    // The choices still stand: the user may start again or choose anew.
    btStart->setEnabled(true);
    btCancel->setEnabled(false);
    return;
  }
  if (bCancel) {
    vcl::iMessageBox(L("Zusammenfügen abgebrochen", "Merging was canceled"), L("Misserfolg", "Dissapointment"));
    btStart->setEnabled(true);
    btCancel->setEnabled(false);
  } else {
    // After a success Start is released only by accepting a target again; the sources stay chosen,
    // so picking a new target is enough for another run.
    vcl::iMessageBox(L("Zusammenfügen abgeschlossen", "Merging is finished"), L("Erfolg", "Success"));
    btStart->setEnabled(false);
    btCancel->setEnabled(false);
  }
}

// Runs from within the progress callback, so the merge stands still while the question is open.
// Any answer but Yes leaves bCancel alone and the merge goes on.
void TMergeQVRFilesForm::btCancelClick() {
  if (vcl::iMessageBox(L("Wirklich abbrechen", "Really cancel"), L("Frage", "Question"),
                       vcl::MB_YESNO | vcl::MB_ICONQUESTION) == vcl::IDYES)
    bCancel = true;
}

void TMergeQVRFilesForm::btCloseClick() { done(vcl::mrOk); }

// QDialog sends both Esc and a request to close the window here. During a merge they are dropped,
// because iMerge still uses this dialog through its callback.
void TMergeQVRFilesForm::reject() {
  if (!bRunning) QDialog::reject();  // Esc does not leave a running merge
}

#include "moc_TMergeQVRFilesForm.cpp"
