/*
 * Shows the text of an XML handle in a read-and-scroll memo that fills the dialog. The constructor
 * builds the memo first and then calls _vUpdateMemo, which writes into it. That method asks the
 * library for the size, then for the text, and reports a failure in a message box.
 */
#include "TXMLDataForm.h"

#include "TLanguage.h"

#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QScreen>
#include <QVBoxLayout>
#include <vector>

#include "VclAnswers.h"

TXMLDataForm::TXMLDataForm(QWidget* owner, QVXMLHANDLE xml) : QDialog(owner), _hXml(xml) {
  setObjectName("XMLDataForm");
  setWindowTitle("XMLDataForm");
  resize(500, 400);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  Memo1 = new QPlainTextEdit(this);
  Memo1->setObjectName("Memo1");
  Memo1->setPlainText("Memo1");
  Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
  Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  layout->addWidget(Memo1);
  if (const QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->availableGeometry().center() - rect().center());
  _vUpdateMemo();
}

void TXMLDataForm::_vUpdateMemo() {
  const auto fail = [this] {
    vcl::iMessageBox(TLanguage::TLanguageString("Fehler - UpdateMemo", "Error - UpdateMemo"),
                     TLanguage::TLanguageString("Fehler", "Error"), vcl::MB_OK | vcl::MB_ICONERROR, this);
  };
  uint32_t needed = 0;
  if (ulXML_WriteToBuffer(_hXml, "/", nullptr, 0, &needed) != 0 || needed == 0) return fail();
  // The extra zero byte ends the text for fromUtf8, which reads up to the first zero: needed = 5
  // gives 6 bytes.
  std::vector<char> buffer(needed + 1, '\0');
  if (ulXML_WriteToBuffer(_hXml, "/", buffer.data(), needed, &needed) != 0) return fail();
  Memo1->setPlainText(QString::fromUtf8(buffer.data()));
}

#include "moc_TXMLDataForm.cpp"
