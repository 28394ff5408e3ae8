#include "TProgressForm.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include "TLanguage.h"
#include "VclAnswers.h"

TProgressForm::TProgressForm(QWidget* owner) : QDialog(owner) {
  setObjectName("TProgressForm");
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint);
  setFixedSize(475, 132);
  lbComment = new QLabel("Kommentar", this);
  lbComment->setObjectName("lbComment");
  lbComment->setGeometry(18, 10, 438, 33);
  lbComment->setWordWrap(true);
  pbProgress = new QProgressBar(this);
  pbProgress->setObjectName("pbProgress");
  pbProgress->setRange(0, 100);
  pbProgress->setTextVisible(false);
  pbProgress->setGeometry(18, 50, 438, 18);
  btCancel = new QPushButton("Abbrechen", this);
  btCancel->setObjectName("btCancel");
  btCancel->setGeometry(190, 88, 95, 28);
  connect(btCancel, &QPushButton::clicked, this, [this] { btCancelClick(); });
}

void TProgressForm::vSetComment(const std::string& text) {
  setWindowTitle(QString::fromStdString(text));
  btCancel->setText(TLanguage::TLanguageString("Abbrechen", "Cancel"));
}

void TProgressForm::vSetProgress(const char* text, int position, bool finished) {
  if (text) lbComment->setText(QString::fromUtf8(text));
  pbProgress->setValue(position < 0 ? 0 : position > 100 ? 100 : position);
  if (finished) {
    _bFinished = true;
    btCancel->setText(TLanguage::TLanguageString("Schließen", "Close"));
  }
}

void TProgressForm::btCancelClick() {
  _bCancelled = true;
  if (_bFinished) done(vcl::mrOk);  // after a failure the button dismisses the window
}

#include "moc_TProgressForm.cpp"
