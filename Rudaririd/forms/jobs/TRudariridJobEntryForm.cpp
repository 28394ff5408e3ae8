#include "TRudariridJobEntryForm.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <algorithm>
#include <strings.h>

#include "FileName.h"
#include "TLanguage.h"
#include "TRayFormats.h"
#include "VclAnswers.h"
#include "VclDialogs.h"
#include "VclErrorBox.h"
#include "VclForms.h"
#include "qvexception.h"

namespace {
using langtext::L;
constexpr unsigned kExtensionPart = 8;  // the extension with its point
}  // namespace

TRudariridJobEntryForm::TRudariridJobEntryForm(QWidget* owner, TRayFormats* formats)
    : QDialog(owner), pRayFormats(formats) {
  setWindowFlags(Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(5, 5, 5, 5);
  grid->setSizeConstraint(QLayout::SetFixedSize);
  Label1 = new QLabel(this);
  Label2 = new QLabel(this);
  Label3 = new QLabel(this);
  SourceFileEdit = new QLineEdit(this);
  SourceFileEdit->setReadOnly(true);
  SourceFileEdit->setFocusPolicy(Qt::NoFocus);
  SourceFileEdit->setStyleSheet("background-color: #d4d0c8;");
  SourceFileEdit->setMinimumWidth(260);
  SelectSourceFileButton = new QPushButton(this);
  DestFormatCB = new QComboBox(this);
  RemarkEdit = new QLineEdit(this);
  grid->addWidget(Label1, 0, 0);
  grid->addWidget(SourceFileEdit, 0, 1);
  grid->addWidget(SelectSourceFileButton, 0, 2);
  grid->addWidget(Label2, 1, 0);
  grid->addWidget(DestFormatCB, 1, 1, 1, 2);
  grid->addWidget(Label3, 2, 0);
  grid->addWidget(RemarkEdit, 2, 1, 1, 2);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  OkButton = new QPushButton("Ok", this);
  OkButton->setEnabled(false);
  OkButton->setDefault(true);
  Button1 = new QPushButton(this);
  buttons->addWidget(OkButton);
  buttons->addWidget(Button1);
  grid->addLayout(buttons, 3, 0, 1, 3);
  connect(SelectSourceFileButton, &QPushButton::clicked, this, &TRudariridJobEntryForm::SelectSourceFileButtonClick);
  connect(OkButton, &QPushButton::clicked, this, &TRudariridJobEntryForm::OkButtonClick);
  connect(Button1, &QPushButton::clicked, this, [this] { done(vcl::mrCancel); });
  vcl::vRunUserAction("TRudariridJobEntryForm::FormCreate", [this] { FormCreate(); });
}

void TRudariridJobEntryForm::FormCreate() {
  _vFillFormatList();
  vTranslate();
}

void TRudariridJobEntryForm::vTranslate() {
  setWindowTitle(L("Neuer Auftrag...", "New job..."));
  Label1->setText(L("Quelldatei", "Source file"));
  Label2->setText(L("Zielformat", "Target format"));
  Label3->setText(L("Bemerkung", "Comment"));
  SelectSourceFileButton->setText(L("Datei auswählen", "Select file"));
  Button1->setText(L("Abbruch", "Cancel"));
}

void TRudariridJobEntryForm::_vFillFormatList() {
  DestFormatCB->clear();
  iFormatCount = 0;
  if (!pRayFormats) return;
  std::vector<std::string> texts;
  std::vector<int> codes;
  pRayFormats->vGetDstFormatStringList(texts, codes);
  // The list holds at most 32 formats.
  iFormatCount = static_cast<int>(std::min<size_t>({texts.size(), codes.size(), 32}));
  for (int i = 0; i < iFormatCount; ++i) {
    DestFormatCB->addItem(QString::fromStdString(texts[static_cast<size_t>(i)]));
    aiFormatCodes[i] = codes[static_cast<size_t>(i)];
  }
  DestFormatCB->setCurrentIndex(iFormatCount > 0 ? 0 : -1);
}

void TRudariridJobEntryForm::vSetJobEntry(const TRudariridJobEntry& entry) {
  JobEntry = entry;
  const std::string source = JobEntry.sGetSourceFile();
  SourceFileEdit->setText(QString::fromStdString(source));
  if (!source.empty()) OkButton->setEnabled(true);
  RemarkEdit->setText(QString::fromStdString(JobEntry.sGetRemark()));
  for (int i = 0; i < iFormatCount; ++i)
    if (aiFormatCodes[i] == JobEntry.iGetFormat()) {
      DestFormatCB->setCurrentIndex(i);
      break;
    }
}

TRudariridJobEntry& TRudariridJobEntryForm::rGetJobEntry() {
  const int index = DestFormatCB->currentIndex();
  if (index >= 0 && index < iFormatCount) JobEntry.vSetFormat(aiFormatCodes[index]);
  JobEntry.vSetRemark(RemarkEdit->text().toStdString().c_str());
  return JobEntry;
}

void TRudariridJobEntryForm::SelectSourceFileButtonClick() {
  vcl::vRunUserAction("TRudariridJobEntryForm::SelectSourceFileButtonClick", [this] {
    vcl::TOpenDialog dialog;
    dialog.DefaultExt = "qvr";
    dialog.Filter = TLanguage::TLanguageString("Quorvan Strahlenfile (*.qvr)|*.qvr", "Quorvan ray file (*.qvr)|*.qvr");
    dialog.Options = vcl::ofFileMustExist | vcl::ofHideReadOnly;
    if (!dialog.Execute(this)) return;
    const std::string extension = qv::splitFileName(dialog.FileName, kExtensionPart);
    if (strcasecmp(extension.c_str(), ".qvr") != 0) {
      vcl::iMessageBox(L("Fehlerhaftes Dateiformat", "Incorrect file format"), L("Fehler", "Error"),
                       vcl::MB_OK | vcl::MB_ICONERROR | vcl::MB_SYSTEMMODAL, this);
      return;
    }
    vcl::vProcessMessages();
    try {
      vcl::TWaitCursor wait;
      JobEntry.vSetSourceFile(dialog.FileName.c_str());
      SourceFileEdit->setText(QString::fromStdString(JobEntry.sGetSourceFile()));
    } catch (const qv::Error& e) {
      qv::ErrorMessageBox(e);
      qv::deleteError();
    }
    OkButton->setEnabled(true);
  });
}

void TRudariridJobEntryForm::OkButtonClick() {
  vcl::vRunUserAction("TRudariridJobEntryForm::OkButtonClick", [this] {
    if (JobEntry.sGetSourceFile().empty()) {
      vcl::iMessageBox(L("Ungültige oder fehlende Quelldatei.\nBitte wählen Sie eine QVR-Quelldatei aus!",
                         "Invalid or missing source file.\nPlease select a QVR source file!"),
                       L("Fehler", "Error"), vcl::MB_OK | vcl::MB_ICONERROR | vcl::MB_SYSTEMMODAL, this);
      return;
    }
    done(vcl::mrOk);
  });
}

#include "moc_TRudariridJobEntryForm.cpp"
