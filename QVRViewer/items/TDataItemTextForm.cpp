/*
 * Shows an item's bytes as text in a memo and hands back either those same bytes or the edited
 * text encoded anew. Item data and loaded files both enter through _vShowBytes, which keeps the
 * bytes, the form found while decoding and a snapshot of the memo's text. On the way out, vGetData
 * and vSaveFile both ask sMemoBytes, which compares the memo with that snapshot to choose between
 * the kept bytes and a new encoding. A flag keeps the form's own changes to the memo from counting
 * as edits.
 */
#include "TDataItemTextForm.h"

#include <QTextDocument>
#include <QVBoxLayout>

#include "AtomicFile.h"
#include "VclErrorBox.h"
#include "TLanguage.h"
#include "qvexception.h"
#include "qvutils_filework.h"
#include "qvutils_ini.h"

TDataItemTextForm::TDataItemTextForm(QWidget* owner, bool readOnly) : TDataItemControl(owner, readOnly) {
  setObjectName("DataItemTextForm");
  resize(406, 368);
  vSetFileTypes(qvr::textFileTypes());
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  ToolButton1 = new QToolButton(this);
  ToolButton1->setText(QString::fromUtf8(TLanguage::TLanguageString(" &Datei ", " &File ")));
  ToolButton1->setPopupMode(QToolButton::InstantPopup);
  FilePopupMenu = new QMenu(this);
  miLoadFile = FilePopupMenu->addAction(QString::fromUtf8(TLanguage::TLanguageString("Text laden ...", "Load text ...")));
  miSaveFile =
      FilePopupMenu->addAction(QString::fromUtf8(TLanguage::TLanguageString("Text speichern unter ...", "Save text as ...")));
  ToolButton1->setMenu(FilePopupMenu);
  Memo1 = new QPlainTextEdit(this);
  Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
  Memo1->setPlainText("Memo1");
  layout->addWidget(ToolButton1, 0, Qt::AlignLeft);
  layout->addWidget(Memo1, 1);
  OpenDialog1.Options = vcl::ofHideReadOnly | vcl::ofPathMustExist | vcl::ofFileMustExist;
  SaveDialog1.Options = vcl::ofOverwritePrompt | vcl::ofHideReadOnly | vcl::ofPathMustExist;
  SaveDialog1.DefaultExt = "txt";
  // Connected after the placeholder text is set, so that text does not mark the item as modified.
  connect(Memo1, &QPlainTextEdit::textChanged, this, &TDataItemTextForm::Memo1Change);
  connect(miLoadFile, &QAction::triggered, this, &TDataItemTextForm::miLoadFileClick);
  connect(miSaveFile, &QAction::triggered, this, &TDataItemTextForm::miSaveFileClick);
  // Has to come last, because it uses Memo1 and miLoadFile.
  bSetReadOnly(bIsReadOnly());
}

void TDataItemTextForm::vSetData(const char* name, const char* ext, const void* data, uint32_t size,
                                 const void* settings, uint32_t settingsSize) {
  TDataItemControl::vSetData(name, ext, data, size, settings, settingsSize);
  // A null pointer or a size of zero becomes an empty string, as a string must not be built from a
  // null pointer.
  _vShowBytes(data && size ? std::string(static_cast<const char*>(data), size) : std::string());
}

void TDataItemTextForm::_vShowBytes(std::string bytes) {
  // The bytes move into the member first because the view below points into it. With "ab", a zero
  // byte and "cd", the memo shows "ab" while all five bytes stay here for an unedited item.
  _sBytes = std::move(bytes);
  // The text ends at the first zero byte; the memo knows one line end only.
  const std::string_view text(_sBytes.c_str());
  QString shown = QString::fromStdString(qv::sDecodeFileText(text, &_form));
  // The pair is replaced before the single "\r"; the other way round "a\r\nb" would become
  // "a\n\nb".
  shown.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
  _bChanging = true;
  Memo1->setPlainText(shown);
  _bChanging = false;
  // Taken from the memo instead of from shown, so both sides of the later comparison went through
  // the same conversion.
  _sShown = sMemoText();
}

QString TDataItemTextForm::sMemoText() const {
  // The raw text keeps non-breaking spaces, which the plain text turns into blanks.
  QString text = Memo1->document()->toRawText();
  text.replace(QChar::ParagraphSeparator, QLatin1Char('\n')).replace(QChar::LineSeparator, QLatin1Char('\n'));
  return text;
}

std::string TDataItemTextForm::sMemoBytes() const {
  const QString text = sMemoText();
  // Compared by content, not by a modified flag: an edit that is typed and then undone gives the
  // original bytes again.
  if (text == _sShown) return _sBytes;
  if (text.isEmpty()) return {};
  const std::string utf8 = text.toStdString();
  std::string lines;
  // The extra sixteenth leaves room for two-character line ends; 1600 bytes reserve 1700, and more
  // line ends merely make the string grow.
  lines.reserve(utf8.size() + utf8.size() / 16);
  // Going byte by byte works because in UTF-8 a "\n" byte cannot be part of a longer character.
  for (char c : utf8) {
    if (c == '\n') lines += _form.eol();
    else lines += c;
  }
  return qv::sEncodeFileText(lines, _form);
}

void TDataItemTextForm::vGetData(void* buffer, uint32_t bufferSize, uint32_t* sizeOut) {
  vCopyOut(sMemoBytes(), buffer, bufferSize, sizeOut);
}

bool TDataItemTextForm::bSetReadOnly(bool value) {
  Memo1->setReadOnly(value);
  // Saving to a file stays possible in a read-only view.
  miLoadFile->setEnabled(!value);
  return TDataItemControl::bSetReadOnly(value);
}

void TDataItemTextForm::Memo1Change() {
  // Returns while _vShowBytes fills the memo, and also when vSetModified itself leads back here.
  if (_bChanging) return;
  _bChanging = true;
  vSetModified(true);
  _bChanging = false;
}

void TDataItemTextForm::vLoadFile(const std::string& path) {
  std::string name, ext;
  ulFileWork_Split(path, nullptr, &name, &ext);
  // Type check and reading come before the memo is touched, so a refused or unreadable file leaves
  // the current text in place.
  if (rFileTypes().iGetPatternIndex(ext) < 0) throw qv::error(0x5100000, __FILE__, __LINE__, QV_LANG("Falscher Dateityp", "Wrong filetype"));
  _vShowBytes(sReadItemFile(path));
  vSetNameFromPath(path);
  // Set by hand, because _vShowBytes suppresses the change signal.
  vSetModified(true);
}

void TDataItemTextForm::vSaveFile(const std::string& path) { qv::writeFileAtomically(path, sMemoBytes()); }

void TDataItemTextForm::miLoadFileClick() {
  vcl::vRunUserAction(__FILE__, [&] {
    OpenDialog1.Filter = sGetFilterList();
    // Pattern indexes start at 0 and the dialog's filters at 1, so pattern 0 is filter 1.
    OpenDialog1.FilterIndex = iGetOwnPatternIndex() + 1;
    if (OpenDialog1.Execute(this)) vLoadFile(OpenDialog1.FileName);
  });
}

void TDataItemTextForm::miSaveFileClick() {
  vcl::vRunUserAction(__FILE__, [&] {
    SaveDialog1.Filter = sGetFilter(sExtension);
    SaveDialog1.FilterIndex = 1;
    if (!sName.empty() && !sExtension.empty()) SaveDialog1.FileName = sName + sExtension;
    if (SaveDialog1.Execute(this)) vSaveFile(SaveDialog1.FileName);
  });
}

#include "moc_TDataItemTextForm.cpp"
