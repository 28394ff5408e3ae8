/*
 * Runs two modal dialogs that report through storage owned by the caller. The folder name dialog
 * sends the typed text through bCheckName, which normalises it, applies the naming rules and looks
 * for the same name in the target folder; the caller's string changes once the name has passed.
 * The question box returns Yes, No or Cancel and copies its check box into the caller's flag. Its
 * iShow is the entry point, and done handles the closing.
 */
#include "TItemDialogs.h"

#include <QVBoxLayout>

#include "ItemRules.h"
#include "TLanguage.h"
#include "VclAnswers.h"
#include "VclErrorBox.h"
#include "qvexception.h"
#include "qvutils_ini.h"

// The name is held by reference, both as the initial text and as the result, so the caller's
// string must outlive the dialog. After Cancel it is unchanged.
TGetFolderItemNameForm::TGetFolderItemNameForm(QWidget* owner, const QVRAYFILE_FUNC& table, QVRHANDLE container,
                                               uint32_t folder, std::string& name)
    : QDialog(owner), _table(table), _container(container), _folder(folder), _name(name) {
  setObjectName("GetFolderItemNameForm");
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint);
  setFixedSize(248, 70);
  edName = new QLineEdit(this);
  edName->setGeometry(4, 4, 240, 21);
  btOk = new QPushButton(this);
  btOk->setGeometry(84, 38, 75, 25);
  btOk->setDefault(true);
  btCancel = new QPushButton(this);
  btCancel->setGeometry(167, 38, 75, 25);
  connect(btOk, &QPushButton::clicked, this, &TGetFolderItemNameForm::btOkClick);
  connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);
  // FormCreate
  edName->setText(QString::fromStdString(name));
  setWindowTitle(TLanguage::TLanguageString("Ordnername", "Foldername"));
  btOk->setText(TLanguage::TLanguageString("Ok", "Ok"));
  btCancel->setText(TLanguage::TLanguageString("Abbrechen", "Cancel"));
}

bool TGetFolderItemNameForm::bCheckName(std::string& name) {
  const std::string error = TLanguage::TLanguageString("Fehler", "Error");
  if (!name.empty()) {
    // The normalised name goes back into the edit field, so the user sees the name that is being
    // judged. An empty name skips this and goes straight to the rules.
    name = qvr::sTypedElementName(name);
    edName->setText(QString::fromStdString(name));
  }
  const std::string refusal = qvr::sElementNameRefusal(name, qvr::ENameUse::kNewFolder);
  if (!refusal.empty()) {
    vcl::iMessageBox(refusal, error, vcl::MB_OK | vcl::MB_ICONSTOP, this);
    return false;
  }
  uint32_t n = 0;
  if (_table.ulCtrGetNumberItems(_container, _folder, &n)) throw qv::error(0x100000, __FILE__, __LINE__, "%s", "");
  for (uint32_t i = 0; i < n; ++i) {
    uint32_t id = 0;
    // The buffer is zeroed and one byte longer than the size passed, so the name stays terminated
    // even if 255 bytes are filled.
    char existing[256] = {};
    if (_table.ulCtrGetItemByIndex(_container, _folder, i, &id, existing, 255, nullptr, 0))
      throw qv::error(0x100000, __FILE__, __LINE__, "%s", "");
    // The comparison is exact and leaves out the extension: an item stored as "Plan" with an
    // extension counts as a conflict for a new folder "Plan".
    if (name == existing) {
      const std::string text = qv::format(
          TLanguage::TLanguageString("Der Ordner enthält bereits ein Element mit dem Namen '%s'.\nSoll der "
                                     "Unterordner '%s' trotzdem hinzugefügt werden?",
                                     "The folder already contains an element with the name '%s'.\nShall the "
                                     "subfolder '%s' be added anyway?"),
          name.c_str(), name.c_str());
      if (vcl::iMessageBox(text, TLanguage::TLanguageString("Warnung", "Warning"),
                           vcl::MB_OKCANCEL | vcl::MB_ICONSTOP, this) != vcl::IDOK)
        return false;
    }
  }
  return true;
}

void TGetFolderItemNameForm::btOkClick() {
  vcl::vRunUserAction(__FILE__, [&] {
    // Checked on a copy, so a refusal or an exception leaves the caller's string as it was and the
    // dialog open.
    std::string name = edName->text().toStdString();
    if (!bCheckName(name)) return;
    _name = name;
    accept();
  });
}

// The forAll pointer may be null; the box then starts unticked and its state is not reported.
TMsgBoxCheckForAll::TMsgBoxCheckForAll(QWidget* owner, bool* forAll, const std::string& caption,
                                       const std::string& message, unsigned buttons)
    : QDialog(owner), _pForAll(forAll) {
  setObjectName("MsgBoxCheckForAll");
  resize(540, 130);
  setWindowTitle(QString::fromStdString(caption));
  mmMsg = new QPlainTextEdit(this);
  mmMsg->setGeometry(8, 8, 524, 73);
  mmMsg->setReadOnly(true);
  mmMsg->setFrameShape(QFrame::NoFrame);
  mmMsg->setPlainText(QString::fromStdString(message));
  cbCheckForAll = new QCheckBox(this);
  cbCheckForAll->setGeometry(8, 98, 230, 17);
  btYes = new QPushButton(this);
  btNo = new QPushButton(this);
  btCancel = new QPushButton(this);
  btYes->setGeometry(245, 95, 90, 25);
  btNo->setGeometry(341, 95, 90, 25);
  btCancel->setGeometry(435, 95, 90, 25);
  connect(btYes, &QPushButton::clicked, this, [this] { done(vcl::IDYES); });
  connect(btNo, &QPushButton::clicked, this, [this] { done(vcl::IDNO); });
  connect(btCancel, &QPushButton::clicked, this, [this] { done(vcl::IDCANCEL); });
  // FormCreate
  btYes->setText(TLanguage::TLanguageString("Ja", "Yes"));
  btNo->setText(TLanguage::TLanguageString("Nein", "No"));
  btCancel->setText(TLanguage::TLanguageString("Abbrechen", "Cancel"));
  cbCheckForAll->setText(TLanguage::TLanguageString("Vorgang für alle Konflikte durchführen",
                                                    "Perform operation for all conflicts"));
  cbCheckForAll->setChecked(_pForAll && *_pForAll);
  // The buttons argument is a bit mask: 5 is Yes and Cancel, which hides No.
  btYes->setVisible(buttons & btnYes);
  btNo->setVisible(buttons & btnNo);
  btCancel->setVisible(buttons & btnCancel);
  // Without Cancel the others move one place to the right. Yes must take No's old position before
  // No moves, giving 341 and 435.
  if (!(buttons & btnCancel)) {
    btYes->move(btNo->x(), btYes->y());
    btNo->move(435, btNo->y());
  }
  // Without No, Yes takes its place. With Yes alone both steps apply, and it ends at 435.
  if (!(buttons & btnNo)) btYes->move(btNo->x(), btYes->y());
}

void TMsgBoxCheckForAll::done(int result) {
  // FormClose: the box's state reaches the caller however it was closed.
  if (_pForAll) *_pForAll = cbCheckForAll->isChecked();
  // Escape or the window's close button arrives as Qt's rejected code 0 and is turned into Cancel.
  QDialog::done(result == vcl::IDYES || result == vcl::IDNO ? result : vcl::IDCANCEL);
}

int TMsgBoxCheckForAll::iShow() {
  const int r = vcl::iShowModal(*this);
  // State and answer are settled here once more, so the result does not depend on done having run.
  if (_pForAll) *_pForAll = cbCheckForAll->isChecked();
  return r == vcl::IDYES || r == vcl::IDNO ? r : vcl::IDCANCEL;
}

#include "moc_TItemDialogs.cpp"
