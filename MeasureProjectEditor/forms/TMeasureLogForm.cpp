/*
 * Shows a log file as text, and asks for the name of a project or a measurement. In the name
 * dialog Ok runs a series of checks in btOkClick: the typed name is cleaned, stored and put back
 * into the field, then refused if it is empty or taken, and a name the cleaning altered needs a
 * second Ok. vSetMeasurementOf switches the dialog from the rules for projects to those for
 * measurements, so it has to be called before the dialog is shown. The caller reads rGetName once
 * the dialog has ended with mrOk.
 */
#include "TMeasureLogForm.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <filesystem>

#include "AtomicFile.h"
#include "TLanguage.h"
#include "TextCodec.h"
#include "VclAnswers.h"
#include "VclErrorBox.h"
#include "VclScreen.h"
#include "qvexception.h"
#include "VclText.h"

namespace {
using langtext::Q;
}  // namespace

// ---------------------------------------------------------------------------
// Log page

TMeasureLogForm::TMeasureLogForm(QWidget* owner) : QWidget(owner) {
  setObjectName("MeasureLogForm");
  auto* l = new QVBoxLayout(this);
  l->setContentsMargins(0, 0, 0, 0);
  RichEdit1 = new QPlainTextEdit(this);
  RichEdit1->setObjectName("RichEdit1");
  RichEdit1->setReadOnly(true);
  RichEdit1->setFrameShape(QFrame::NoFrame);
  RichEdit1->setLineWrapMode(QPlainTextEdit::NoWrap);
  RichEdit1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  l->addWidget(RichEdit1);
  setWindowTitle(Q("Logdatei", "Logfile"));
}

void TMeasureLogForm::vLoadFile(const std::string& path) {
  try {
    // Cleared first, so a file that cannot be read leaves an empty page and not the text of the
    // one before.
    RichEdit1->clear();
    // QString::fromStdString takes its bytes as UTF-8, so a Windows-1252 log has to be converted
    // first.
    const std::string text = qv::toUtf8(qv::readWholeFile(path));
    RichEdit1->setPlainText(QString::fromStdString(text));
  }
  QV_CATCH_TRACE("TMeasureLogForm::vLoadFile()")
}

// ---------------------------------------------------------------------------
// Name dialog

TMeasureProjectNameForm::TMeasureProjectNameForm(QWidget* owner, bool allowExisting, const TMeasureProjectName& name)
    : QDialog(owner), _rName(name), bAllowExisting(allowExisting), _sInitialName(name.srGetName()) {
  // _sInitialName keeps the name the dialog was opened with, because Ok overwrites _rName even
  // when it then refuses the name.
  setObjectName("MeasureProjectNameForm");
  auto* l = new QVBoxLayout(this);
  l->setContentsMargins(4, 4, 4, 4);
  edName = new QLineEdit(this);
  edName->setObjectName("edName");
  lbAuthorChar = new QLabel(this);
  lbAuthorChar->setObjectName("lbAuthorChar");
  lbAuthorChar->setWordWrap(true);
  lbCleaned = new QLabel(this);
  lbCleaned->setObjectName("lbCleaned");
  lbCleaned->setWordWrap(true);
  lbCleaned->hide();
  auto* buttons = new QHBoxLayout;
  btOk = new QPushButton(this);
  btOk->setObjectName("btOk");
  btOk->setDefault(true);
  btCancel = new QPushButton(this);
  btCancel->setObjectName("btCancel");
  buttons->addStretch();
  buttons->addWidget(btOk);
  buttons->addWidget(btCancel);
  l->addWidget(edName);
  l->addWidget(lbAuthorChar);
  l->addWidget(lbCleaned);
  l->addLayout(buttons);
  // The layout's margins of 4 on each side take 8 of the 256 by 111, which leaves 248 by 103 for
  // the contents.
  resize(248 + 8, 103 + 8);
  connect(btOk, &QPushButton::clicked, this, &TMeasureProjectNameForm::btOkClick);
  connect(btCancel, &QPushButton::clicked, this, [this] { done(vcl::mrCancel); });
  // textEdited comes from typing and not from setText, so btOkClick writing the cleaned name does
  // not trigger this; the note goes with the user's next change.
  connect(edName, &QLineEdit::textEdited, lbCleaned, &QWidget::hide);
  FormCreate();
}

void TMeasureProjectNameForm::FormCreate() {
  edName->setText(QString::fromStdString(_rName.srGetName()));
  _vSetLanguageTexts();
}

void TMeasureProjectNameForm::_vSetLanguageTexts() {
  setWindowTitle(Q("Messprojektname", "Measurement project name"));
  lbAuthorChar->setText(_bMeasurement ? Q("Zulässige Zeichen: A-Z, 0-9, '_', '-' (keine Leerzeichen)",
                                          "Authorised characters: A-Z, 0-9, '_', '-' (no spaces)")
                                      : Q("Zulässige Zeichen: A-Z, 0-9, '_', '-', Leerzeichen",
                                          "Authorised characters: A-Z, 0-9, '_', '-', space"));
  lbCleaned->setText(Q("Nicht zulässige Zeichen wurden durch '_' ersetzt. Mit Ok wird der Name so übernommen.",
                       "Characters that are not allowed were replaced by '_'. Ok takes the name as shown."));
  btOk->setText("Ok");
  btCancel->setText(Q("Abbrechen", "Cancel"));
}

void TMeasureProjectNameForm::vSetMeasurementOf(const TMeasureProjectName& project, int entry,
                                                const std::string& filename) {
  // The texts are set again below because the hint on allowed characters depends on this flag.
  // That also resets the window title, so a caller's own title must be set after this call.
  _bMeasurement = true;
  _rProject = project;
  _iEntry = entry;
  _sFilename = filename;
  _vSetLanguageTexts();
}

// Asks about _rName, so btOkClick has to store the cleaned name before it calls this.
std::string TMeasureProjectNameForm::sExistingProject() const {
  // As the rename will see it: a folder of the name, in any letter case or with blanks behind it.
  TGetMeasureProjectList list;
  return list.sProjectNameTaken(_rName.srGetName(), _sInitialName);
}

void TMeasureProjectNameForm::btOkClick() {
  vcl::vRunUserAction("TMeasureProjectNameForm::btOkClick", [this] {
    // 1., 2.
    const std::string typed = edName->text().toStdString();
    bool changed = false;
    std::string clean;
    if (_bMeasurement) TMeasureProjectName::vConvertMeasurementName(typed.c_str(), changed, clean);
    else TMeasureProjectName::vConvertName(typed.c_str(), changed, clean);
    _rName.vSetName(clean.c_str());
    edName->setText(QString::fromStdString(clean));
    // 3.
    if (_rName.srGetName().empty()) {
      vcl::iMessageBox(_bMeasurement ? TLanguage::TLanguageString("Es muss ein Name der Messung angegeben werden!",
                                                                  "A valid measurement name must be declared!")
                                     : TLanguage::TLanguageString("Es muss ein Projektname angegeben werden!",
                                                                  "A valid project name must be declared!"),
                       TLanguage::TLanguageString("Fehler", "Error"), vcl::MB_OK | vcl::MB_ICONSTOP, this);
      return;
    }
    // 4. A measurement's name as its rename will check it: the project's names and files.
    if (!bAllowExisting && _bMeasurement) {
      // With bAllowExisting set neither name check refuses anything: this branch is skipped and
      // the other one gets an empty string.
      bool taken = false;
      TGetMeasureProjectList list;
      const std::string why = list.sMeasNameObstacle(_rProject.srGetName(), _iEntry, _sFilename, clean, taken);
      // The project changed since the tree was read: the rename says so, naming the file, and
      // the tree shows the project as it now is.
      if (list.bProjectChanged()) return done(vcl::mrOk);
      if (!why.empty()) {
        // taken chooses the text: a name in use gets the general sentence with the detail below
        // it, while another obstacle is shown by its own text alone.
        vcl::iMessageBox(taken ? TLanguage::TLanguageString("Die angegebene Messung existiert bereits!",
                                                            "The selected measurement already exists!") +
                                     std::string("\n") + why
                               : why,
                         TLanguage::TLanguageString("Fehler", "Error"), vcl::MB_OK | vcl::MB_ICONSTOP, this);
        return;
      }
    } else if (const std::string existing = bAllowExisting ? std::string() : sExistingProject(); !existing.empty()) {
      vcl::iMessageBox(TLanguage::TLanguageString("Das angegebene Projekt existiert bereits!",
                                                  "The selected project already exist!") +
                           std::string("\n'") + existing + "'",
                       TLanguage::TLanguageString("Fehler", "Error"), vcl::MB_OK | vcl::MB_ICONSTOP, this);
      return;
    }
    // A cleaned name is made only once the user has seen it.
    if (clean != typed) {
      // For a measurement, LAB 1 becomes LAB_1: the names differ, so the note appears and the
      // dialog stays open. The next Ok reads LAB_1 from the field, finds nothing to clean and goes
      // on to done().
      lbCleaned->show();
      // The note wraps below the field: the dialog grows to its lines.
      layout()->activate();
      // Without activate() the layout could still answer with the height it had while the note was
      // hidden. The dialog is made taller at most; where the note already fits, its size stays.
      const int needed = layout()->totalHeightForWidth(width());
      if (needed > height()) vcl::vResizeOnScreen(*this, QSize(width(), needed));
      edName->setFocus();
      return;
    }
    // 5.
    done(vcl::mrOk);
  });
}

#include "moc_TMeasureLogForm.cpp"
