#include "TLvkConverterForm.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cctype>
#include <filesystem>

#include "FileInUse.h"
#include "FileName.h"
#include "TLanguage.h"
#include "TLvkFilterContainer.h"
#include "TLvkFilterInfoForm.h"
#include "VclAnswers.h"
#include "VclDialogs.h"
#include "VclErrorBox.h"
#include "VclForms.h"
#include "VclText.h"
#include "qvexception.h"

namespace {

using langtext::Q;

// The dialog's messages, with the title "Fehler" / "Error".
void vError(const std::string& text) {
  vcl::iMessageBox(text, TLanguage::TLanguageString("Fehler", "Error"), vcl::MB_OK | vcl::MB_ICONERROR);
}

std::string sLower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

}  // namespace

TLvkConverterForm::TLvkConverterForm(QWidget* owner) : QDialog(owner) {
  setObjectName("TLvkConverterForm");
  _vBuild();
  vcl::vRunUserAction("gyradialoge\\TLvkConverterForm::FormCreate", [this] { FormCreate(); });
}

TLvkConverterForm::~TLvkConverterForm() = default;

void TLvkConverterForm::_vBuild() {
  auto* top = new QVBoxLayout(this);
  top->setContentsMargins(5, 5, 5, 5);
  auto* grid = new QGridLayout;
  top->addLayout(grid);
  auto button = [this](const char* name) {
    auto* b = new QPushButton(this);
    b->setObjectName(name);
    b->setAutoDefault(false);
    return b;
  };
  auto line = [this](const char* name) {
    auto* e = new QLineEdit(this);
    e->setObjectName(name);
    e->setReadOnly(true);
    return e;
  };
  lbFilter = new QLabel("Format", this);
  lbFilter->setObjectName("lbFilter");
  coFilter = new QComboBox(this);
  coFilter->setObjectName("coFilter");
  btFilterSettings = button("btFilterSettings");
  btSourceFile = button("btSourceFile");
  edSourceFile = line("edSourceFile");
  btDestFile = button("btDestFile");
  edDestFile = line("edDestFile");
  edSourceFile->setMinimumWidth(380);
  grid->addWidget(lbFilter, 0, 0);
  grid->addWidget(coFilter, 0, 1);
  grid->addWidget(btFilterSettings, 0, 2);
  grid->addWidget(btSourceFile, 1, 0);
  grid->addWidget(edSourceFile, 1, 1, 1, 2);
  grid->addWidget(btDestFile, 2, 0);
  grid->addWidget(edDestFile, 2, 1, 1, 2);
  auto* bottom = new QHBoxLayout;
  top->addLayout(bottom);
  lbState = new QLabel(this);
  lbState->setObjectName("lbState");
  btStart = button("btStart");
  btCancel = button("btCancel");
  bottom->addWidget(lbState, 1);
  bottom->addWidget(btStart);
  bottom->addWidget(btCancel);
  connect(btSourceFile, &QPushButton::clicked, this, &TLvkConverterForm::btSourceFileClick);
  connect(btDestFile, &QPushButton::clicked, this, &TLvkConverterForm::btDestFileClick);
  connect(btStart, &QPushButton::clicked, this, &TLvkConverterForm::btStartClick);
  connect(btFilterSettings, &QPushButton::clicked, this, &TLvkConverterForm::btFilterSettingsClick);
  connect(btCancel, &QPushButton::clicked, this, [this] { done(vcl::mrCancel); });

  OpenDialog1.Options = vcl::ofFileMustExist | vcl::ofHideReadOnly;
  SaveDialog1.Options = vcl::ofOverwritePrompt | vcl::ofPathMustExist | vcl::ofHideReadOnly;
  resize(528, 124);
}

void TLvkConverterForm::FormCreate() {
  _vSetLanguageTexts();
  _FilterList.vLoadFilter(nullptr, nullptr, nullptr);
  if (_FilterList.rGetFilterList().empty()) {
    vError(QV_LANG("Kein Lvk-Exportformat verfügbar.", "No LID export format available."));
    _bCloseAtOnce = true;
    return;
  }
  _vFillFilterList();
}

void TLvkConverterForm::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Closed from the event loop: a dialog cannot end while it is still being shown.
  if (_bCloseAtOnce) QMetaObject::invokeMethod(this, [this] { done(vcl::mrCancel); }, Qt::QueuedConnection);
}

void TLvkConverterForm::_vSetLanguageTexts() {
  setWindowTitle(Q("Lvk Export", "LID export"));
  btFilterSettings->setText(Q("Einstellungen ...", "Settings ..."));
  btSourceFile->setText(Q("Quelldatei", "Source file"));
  btDestFile->setText(Q("Zieldatei", "Target file"));
  // The file dialogs are named as their buttons are.
  OpenDialog1.Title = TLanguage::TLanguageString("Quelldatei", "Source file");
  OpenDialog1.Filter = TLanguage::TLanguageString(
      "Quorvan Lvk (*.qvl)|*.qvl|Quorvan Referenz-Photometer (*.ref)|*.ref",
      "Quorvan LID (*.qvl)|*.qvl|Quorvan reference photometer (*.ref)|*.ref");
  SaveDialog1.Title = TLanguage::TLanguageString("Zieldatei", "Target file");
  btStart->setText(Q("Konvertieren", "Convert"));
  btCancel->setText(Q("Dialog schließen", "Close dialog"));
  _vShowState(stIdle);
}

void TLvkConverterForm::_vShowState(EState state) {
  static const char* const texts[4][2] = {
      {"Status: keine aktuelle Konvertierung", "State: no current conversion"},
      {"Status: Konvertierung läuft...", "State: conversion running"},
      {"Status: Fehler, Konvertierung abgebrochen", "State: error, conversion canceled"},
      {"Status: Konvertierung beendet", "State: conversion finished"}};
  lbState->setText(Q(texts[state][0], texts[state][1]));
}

std::string TLvkConverterForm::_sAttribute(TLvkFilterContainer& filter, const char* key, int size) {
  std::string buffer(static_cast<size_t>(size), '\0');
  filter.sGetAttributeString(key, buffer.data(), size);
  buffer.resize(std::char_traits<char>::length(buffer.c_str()));
  return buffer;
}

void TLvkConverterForm::_vFillFilterList() {
  QSignalBlocker block(coFilter);
  coFilter->clear();
  for (TLvkFilterContainer* filter : _FilterList.rGetFilterList())
    coFilter->addItem(QString::fromStdString(_sAttribute(*filter, "sFormatName", 80)));
  coFilter->setCurrentIndex(_FilterList.iGetSelectedIndex());
  connect(coFilter, &QComboBox::currentIndexChanged, this, &TLvkConverterForm::coFilterChange, Qt::UniqueConnection);
  btStart->setEnabled(false);
}

TLvkFilterContainer* TLvkConverterForm::_pGetSelectedFilter(int* index) {
  if (index) *index = 0;
  const int i = coFilter->currentIndex();
  const auto& list = _FilterList.rGetFilterList();
  if (i < 0 || i >= static_cast<int>(list.size())) return nullptr;
  if (index) *index = i;
  return list[static_cast<size_t>(i)];
}

void TLvkConverterForm::btSourceFileClick() {
  vcl::vRunUserAction("gyradialoge\\TLvkConverterForm::btSourceFileClick", [this] {
    if (!OpenDialog1.Execute(this)) return;
    _sSourceFile = OpenDialog1.FileName;
    edSourceFile->setText(QString::fromStdString(_sSourceFile));
    _sDestFile.clear();
    edDestFile->clear();
    TLvkFilterContainer* filter = _pGetSelectedFilter();
    const std::string ext = filter ? _sAttribute(*filter, "sFormatExtension", 256) : std::string();
    // A new file beside the source: its name with the format's extension, numbered when taken.
    _sDestFile = ext.empty() ? qv::splitFileName(_sSourceFile, qv::kSplitDrive | qv::kSplitDir | qv::kSplitName)
                             : vcl::sNewNameBeside(_sSourceFile, "." + ext);
    _bDestConfirmed = false;
    SaveDialog1.FileName = _sDestFile;
    edDestFile->setText(QString::fromStdString(_sDestFile));
    _vShowState(stIdle);
    btStart->setEnabled(true);
  });
}

void TLvkConverterForm::btDestFileClick() {
  vcl::vRunUserAction("gyradialoge\\TLvkConverterForm::btDestFileClick", [this] {
    TLvkFilterContainer* filter = _pGetSelectedFilter();
    if (!filter) return;
    const std::string name = _sAttribute(*filter, "sFormatName", 80);
    const std::string ext = _sAttribute(*filter, "sFormatExtension", 80);
    SaveDialog1.Filter = name + "|*." + ext;
    SaveDialog1.FilterIndex = 1;
    if (!SaveDialog1.Execute(this)) return;
    _sDestFile = SaveDialog1.FileName;
    _bDestConfirmed = true;
    edDestFile->setText(QString::fromStdString(_sDestFile));
    _vShowState(stIdle);
    btStart->setEnabled(true);
  });
}

void TLvkConverterForm::btStartClick() {
  vcl::vRunUserAction("gyradialoge\\TLvkConverterForm::btStartClick", [this] {
    const std::string ext = sLower(qv::splitFileName(_sSourceFile, qv::kSplitExt));
    if (ext != ".ref" && ext != ".qvl") {
      vError(QV_LANG("Die Quelldatei muß die Endung *.qvl oder *.ref haben.",
                     "The source file must have the extension *.qvl or *.ref."));
      return;
    }
    const bool reference = ext == ".ref";
    TLvkFilterContainer* filter = _pGetSelectedFilter();
    if (!filter) return;
    // The LID read is in use while the filter writes: no output of it replaces it.
    const qv::TFileInUse source(_sSourceFile, "die Quelle des Lvk-Exports", "the source of the LID export");
    filter->bReadLidFile(_sSourceFile);
    if (!filter->bIsDataLoaded()) {
      vError(QV_LANG("Die Quelldatei enthält keine Lvk - Daten.", "The source file holds no LID data."));
      return;
    }
    std::string base = qv::splitFileName(_sDestFile, qv::kSplitDir | qv::kSplitName);
    if (reference) base += "_ref";
    // A file the export would replace that nobody chose in the save dialog is asked about;
    // Return keeps it.
    const std::string written = _sAttribute(*filter, "sFormatExtension", 256);
    const std::string target = written.empty() ? base : base + "." + written;
    std::error_code ec;
    if (std::filesystem::exists(std::filesystem::symlink_status(target, ec)) &&
        !(_bDestConfirmed && target == _sDestFile) &&
        vcl::iMessageBox(qv::format(QV_LANG("Die Datei '%s' ist bereits vorhanden.\nMöchten Sie sie ersetzen?",
                                            "File '%s' already exists.\nDo you want to replace it?"),
                                    target.c_str()),
                         TLanguage::TLanguageString("Frage", "Question"),
                         vcl::MB_YESNO | vcl::MB_ICONQUESTION | vcl::MB_DEFBUTTON2, this) != vcl::IDYES)
      return;
    _vShowState(stRunning);
    vcl::vProcessMessages();
    if (filter->iStart(base.c_str()) != 0) {
      // The filter's own reason, naming the file (a file in use, one it cannot write), follows.
      std::string text = QV_LANG("Fehler bei der Konvertierung aufgetreten.", "An error occurred during the conversion.");
      if (qv::hasPendingError() && !qv::pendingError().text().empty()) text += "\n" + qv::pendingError().text();
      qv::deleteError();
      vError(text);
      _vShowState(stFailed);
      return;
    }
    _vShowState(stDone);
  });
}

void TLvkConverterForm::btFilterSettingsClick() {
  vcl::vRunUserAction("gyradialoge\\TLvkConverterForm::btFilterSettingsClick", [this] { _vShowFilterInfo(); });
}

void TLvkConverterForm::_vShowFilterInfo() {
  int index = 0;
  TLvkFilterContainer* filter = _pGetSelectedFilter(&index);
  if (!filter) return;
  _FilterList.vReadFilterParam(nullptr, index, nullptr, nullptr);
  TLvkFilterInfoForm info(this, filter);
  if (vcl::iShowModal(info) == vcl::mrOk) {
    _FilterList.vWriteFilterParam(nullptr, index, nullptr, nullptr);
    _vShowState(stIdle);
  }
}

void TLvkConverterForm::coFilterChange() { _vShowState(stIdle); }

#include "moc_TLvkConverterForm.cpp"
