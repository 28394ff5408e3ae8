/*
 * Builds the position list page and reads the chosen file again whenever its content matters: on
 * opening, on picking a file, on ticking the check box and on validation. Each of these reads goes
 * through one loader, which fills the list that the text view is printed from. The file name lives
 * both in the edit and in the page's store, under the German text. Validation reads the store's
 * copy, while collecting the values writes the edit's text back to it.
 */
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTextEdit>
#include <QVBoxLayout>
#include <cstdio>

#include "TLvkFilterPlaneProjForm.h"
#include "TProgramInfo.h"
#include "VclAnswers.h"
#include "VclDialogs.h"
#include "VclErrorBox.h"
#include "VclForms.h"

TLvkFilterPosListParamForm::TLvkFilterPosListParamForm(QWidget* owner, const TAttributeData& filterStore)
    : TLvkFilterBaseForm(owner, filterStore) {
  setObjectName("LvkFilterPosListParamForm");
  const int32_t rw = TAttributeData::afRead | TAttributeData::afWrite;
  // Both entries have to exist before FormCreate, which reads them back to fill the check box and
  // the name edit.
  _store.vAddAttributeLong("cbIsActive", 0, rw);
  _store.vAddAttributeString("edPosListFileName", "", rw);
  FormCreate();
}

void TLvkFilterPosListParamForm::FormCreate() {
  vAddText("LvkFilterPosListParamForm", "Einzelwertberechnung", "Single value calculation");
  vAddText("dlgPosListLoadFilter",
           "Lumesta-Positionsliste (*.txt)|*.txt|CSV (Trenzeichen-getrennt) (*.csv)|*.csv|Positionsliste Ascii "
           "(*.asc)|*.asc",
           "Lumesta position list (*.txt)|*.txt|CSV (comma delimited) (*.csv)|*.csv|Position list ascii "
           "(*.asc)|*.asc");
  vAddText("cbPosListActive", "Aktiv", "Active");
  vAddText("btLoadPosList", "Positionsliste...", "Position list...");
  vAddText("__cpErrCaption", "Fehler", "Error");
  // Comes before the widgets are filled, since they take their initial state from _store and not
  // from _filterStore.
  _store.vCopyValues(_filterStore);

  auto* layout = new QVBoxLayout(this);
  gbPosList = new QGroupBox(this);
  gbPosList->setObjectName("gbPosList");
  layout->addWidget(gbPosList);
  auto* g = new QGridLayout(gbPosList);
  reView = new QTextEdit(gbPosList);
  reView->setObjectName("reView");
  reView->setReadOnly(true);
  reView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  g->addWidget(reView, 0, 0, 1, 2);
  cbPosListActive = new QCheckBox(gbPosList);
  cbPosListActive->setObjectName("cbPosListActive");
  g->addWidget(cbPosListActive, 1, 0, 1, 2);
  btLoadPosList = new QPushButton(gbPosList);
  btLoadPosList->setObjectName("btLoadPosList");
  edPosListFileName = new QLineEdit(gbPosList);
  edPosListFileName->setObjectName("edPosListFileName");
  // Read-only, so typing cannot bring in a name that was never loaded; a new one comes through
  // btLoadPosListClick.
  edPosListFileName->setReadOnly(true);
  g->addWidget(btLoadPosList, 2, 0);
  g->addWidget(edPosListFileName, 2, 1);

  int32_t active = 0;
  _store.iGetAttributeLong("cbIsActive", &active);
  cbPosListActive->setChecked(active != 0);
  // The stored name in German: the name is one text whatever the language.
  const TAttributeData::TAttributeItem* item = _store.pFindAttribute("edPosListFileName");
  // A missing entry or one without a German text counts as no name, and then nothing is loaded.
  const std::string name = item && item->strings.count("DEU") ? item->strings.at("DEU") : "";
  edPosListFileName->setText(QString::fromStdString(name));
  reView->clear();
  std::string message;
  // A stored file that can no longer be read raises no message box here: the name stays in the
  // edit and the view stays empty.
  if (!name.empty() && _bLoad(name, message)) _vShowList();

  setWindowTitle(sText("LvkFilterPosListParamForm"));
  cbPosListActive->setText(sText("cbPosListActive"));
  btLoadPosList->setText(sText("btLoadPosList"));
  connect(btLoadPosList, &QPushButton::clicked, this, &TLvkFilterPosListParamForm::btLoadPosListClick);
  connect(cbPosListActive, &QCheckBox::clicked, this, &TLvkFilterPosListParamForm::cbPosListActiveClick);
}

// The extension picks the format: "LISTE.CSV" gives 2, "a.txt" 1 and "a.asc" 0. Reading into a
// local list means a refused file leaves _list as it was, with the reason in message.
bool TLvkFilterPosListParamForm::_bLoad(const std::string& path, std::string& message) {
  TPosList list(_store.pcGetLanguage());
  TPosList::TPositions positions;
  if (!list.bLoad(TPosList::iFormatFromName(path), path, message, positions)) return false;
  _list = std::move(positions);
  return true;
}

void TLvkFilterPosListParamForm::_vShowList() {
  std::string text = "   ID \t Position x \t Position y\n";
  // IDs count from 0, so a first position of 100.5 and 20 appears as ID 0 with "100.5 mm" and "20
  // mm".
  for (size_t i = 0; i < _list.size(); ++i)
    // Every digit a position was given with (three showed 100.5 as 1.00e+02).
    text += qv::screenFormat(" %4d \t% .10lg mm \t% .10lg mm\n", int(i), _list[i].first, _list[i].second);
  reView->setPlainText(QString::fromStdString(text));
}

void TLvkFilterPosListParamForm::_vShowError(const std::string& message) {
  vcl::iMessageBox(message, _store.sGetString("__cpErrCaption"), vcl::MB_OK | vcl::MB_ICONERROR, this);
}

void TLvkFilterPosListParamForm::btLoadPosListClick() {
  vcl::vRunUserAction("TLvkFilterPosListParamForm::btLoadPosListClick", [&] {
    vcl::TOpenDialog dialog;
    dialog.Filter = _store.sGetString("dlgPosListLoadFilter");
    dialog.DefaultExt = "txt";
    dialog.Options |= vcl::ofFileMustExist;
    if (!dialog.Execute(this)) return;
    const vcl::TWaitCursor wait;
    std::string message;
    // Read as the run will read it (by its name), whichever filter showed it.
    if (_bLoad(dialog.FileName, message)) {
      edPosListFileName->setText(QString::fromStdString(dialog.FileName));
      // Stored at once, because iCheckParam takes the name from the store and not from the edit.
      _store.iSetAttributeString("edPosListFileName", dialog.FileName.c_str(), "DEU");
      _vShowList();
    } else {
      edPosListFileName->clear();
      _vShowError(message);
    }
  });
}

// Ticking the box rereads the file, which may have changed on disk since it was last shown.
// Unticking, or ticking with no name, does nothing.
void TLvkFilterPosListParamForm::cbPosListActiveClick() {
  vcl::vRunUserAction("TLvkFilterPosListParamForm::cbPosListActiveClick", [&] {
    const std::string name = edPosListFileName->text().toStdString();
    if (!cbPosListActive->isChecked() || name.empty()) return;
    std::string message;
    if (_bLoad(name, message))
      _vShowList();
    else
      _vShowError(message);
  });
}

int TLvkFilterPosListParamForm::iCheckParam(std::string& message) {
  message.clear();
  // An inactive list is not read, so a missing or broken file does not block the dialog.
  if (!cbPosListActive->isChecked()) return 0;
  const TAttributeData::TAttributeItem* item = _store.pFindAttribute("edPosListFileName");
  const std::string name = item && item->strings.count("DEU") ? item->strings.at("DEU") : "";
  // An empty name fails as well, with the loader's message that no file is specified. This page
  // gives no warnings, only 0 or 1.
  return _bLoad(name, message) ? 0 : 1;
}

TAttributeData& TLvkFilterPosListParamForm::rGetAttributeData() {
  std::string message;
  // The check reads the whole file again if the list is active. On an error the check box state is
  // not written, yet the store is still returned, so a caller that needs valid values must call
  // iCheckParam itself.
  if (iCheckParam(message) < 1) {
    _store.iSetAttributeLong("cbIsActive", cbPosListActive->isChecked() ? 1 : 0);
    _store.iSetAttributeString("edPosListFileName", edPosListFileName->text().toUtf8().constData(), "DEU");
  }
  return _store;
}
