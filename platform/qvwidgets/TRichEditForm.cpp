/*
 * Builds two dialogs: a read-only report window and a product information window. Report text
 * comes in as UTF-8, is stripped of carriage returns and lives solely in the edit, from which
 * reading back and saving take it. The information window keeps name and version as strings and
 * rebuilds its whole label from them after each change.
 */
#include "TRichEditForm.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "AtomicFile.h"
#include "TLanguage.h"
#include "TProgramInfo.h"
#include "TextCodec.h"
#include "VclDialogs.h"
#include "VclErrorBox.h"

TRichEditForm::TRichEditForm(QWidget* owner, const std::string& caption) : QDialog(owner) {
  setWindowTitle(QString::fromStdString(caption.empty() ? TLanguage::TLanguageString("Bericht", "Report") : caption));
  auto* l = new QVBoxLayout(this);
  _pEdit = new QPlainTextEdit(this);
  _pEdit->setReadOnly(true);
  // Unwrapped lines and the fixed-width font below keep columns lined up with spaces in line.
  _pEdit->setLineWrapMode(QPlainTextEdit::NoWrap);
  _pEdit->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  l->addWidget(_pEdit);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
  QPushButton* save = buttons->addButton(QString::fromUtf8(TLanguage::TLanguageString("Speichern...", "Save...")),
                                         QDialogButtonBox::ActionRole);
  // The action role emits neither accepted nor rejected, so saving leaves the window open.
  connect(save, &QPushButton::clicked, this, [this] { vcl::vRunUserAction("TRichEditForm", [this] { bSaveAs(); }); });
  // A Close button has the reject role, so it arrives here and not as accepted.
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  l->addWidget(buttons);
  resize(640, 480);
}

void TRichEditForm::vSetText(const std::string& text) {
  QString t = QString::fromStdString(text);
  t.remove(QLatin1Char('\r'));
  _pEdit->setPlainText(t);
}

// Joins the text as it stands, without a line break between; the whole content is set anew, so the
// cost grows with the report's length.
void TRichEditForm::vAddText(const std::string& text) {
  QString t = _pEdit->toPlainText() + QString::fromStdString(text);
  t.remove(QLatin1Char('\r'));
  _pEdit->setPlainText(t);
}

void TRichEditForm::vClear() { _pEdit->clear(); }

std::string TRichEditForm::sGetText() const { return _pEdit->toPlainText().toStdString(); }

bool TRichEditForm::bSaveAs() {
  vcl::TSaveDialog d;
  d.Filter = TLanguage::TLanguageString("Textdateien|*.txt|Alle Dateien|*.*", "Text files|*.txt|All files|*.*");
  d.DefaultExt = "txt";
  if (!d.Execute(this)) return false;
  std::string text;
  // Since the edit yields bare "\n", each gets one "\r" in front: "a\nb" becomes "a\r\nb". Going
  // by bytes works because no multi-byte UTF-8 character contains the byte of "\n".
  for (char c : sGetText()) {
    if (c == '\n') text += '\r';
    text += c;
  }
  qv::writeFileAtomically(d.FileName, qv::sEncodeFileText(text));
  return true;
}

TFileVersionInfoForm::TFileVersionInfoForm(QWidget* owner) : QDialog(owner) {
  setWindowTitle(QString::fromUtf8(TLanguage::TLanguageString("Über", "About")));
  auto* l = new QVBoxLayout(this);
  _pText = new QLabel(this);
  _pText->setTextInteractionFlags(Qt::TextSelectableByMouse);
  l->addWidget(_pText);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  l->addWidget(buttons);
  // what the program start recorded, else what the application object knows
  _sName = qv::sGetProgramTitle().empty() ? QCoreApplication::applicationName().toStdString() : qv::sGetProgramTitle();
  _sVersion = qv::sGetVersion().empty() ? QCoreApplication::applicationVersion().toStdString() : qv::sGetVersion();
  // Needs the label, name and version set above.
  _vUpdate();
}

void TFileVersionInfoForm::vSetProgramName(const std::string& name) {
  _sName = name;
  _vUpdate();
}

void TFileVersionInfoForm::vSetVersion(const std::string& version) {
  _sVersion = version;
  _vUpdate();
}

std::string TFileVersionInfoForm::sGetInfoText() const { return _pText->text().toStdString(); }

void TFileVersionInfoForm::_vUpdate() {
  std::string t = _sName + "\n";
  // An empty version shows as "-".
  t += std::string(TLanguage::TLanguageString("Version", "Version")) + " " + (_sVersion.empty() ? "-" : _sVersion) + "\n";
  // The day this source file was compiled, which an incremental build can leave older than the
  // program.
  t += std::string(TLanguage::TLanguageString("Erstellt", "Built")) + " " + __DATE__ + "\n";
  // qVersion() names the Qt library loaded at run time, not the one compiled against.
  t += "Qt " + std::string(qVersion());
  _pText->setText(QString::fromStdString(t));
}

#include "moc_TRichEditForm.cpp"
