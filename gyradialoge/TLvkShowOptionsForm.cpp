#include "TLvkShowOptionsForm.h"

#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>

#include "TGyra530Config.h"
#include "TLanguage.h"
#include "VclAnswers.h"
#include "VclErrorBox.h"

namespace {
using langtext::L;
constexpr const char* kLvkShowOptionsSection = "LvkShowOptionsForm";
constexpr const char* kKey = "NormCdKLm";
}  // namespace

TLvkShowOptionsForm::TLvkShowOptionsForm(QWidget* owner) : QDialog(owner) {
  setWindowTitle(QString::fromUtf8(L("Lvk-Anzeigeoptionen", "LID display options")));
  setFixedSize(285, 104);
  gbNorm = new QGroupBox(QString::fromUtf8(L("Normierung", "Normalisation")), this);
  gbNorm->setGeometry(8, 8, 150, 88);
  rbLvkSOptNormCd = new QRadioButton(QStringLiteral("cd"), gbNorm);
  rbLvkSOptNormCd->setGeometry(12, 24, 130, 20);
  rbLvkSOptNormCdKLm = new QRadioButton(QStringLiteral("cd / klm"), gbNorm);
  rbLvkSOptNormCdKLm->setGeometry(12, 52, 130, 20);
  btOk = new QPushButton(QStringLiteral("Ok"), this);
  btOk->setGeometry(180, 16, 95, 25);
  btOk->setDefault(true);
  btCancel = new QPushButton(QString::fromUtf8(L("Abbrechen", "Cancel")), this);
  btCancel->setGeometry(180, 56, 95, 25);
  connect(btOk, &QPushButton::clicked, this, &TLvkShowOptionsForm::btOkClick);
  connect(btCancel, &QPushButton::clicked, this, &TLvkShowOptionsForm::btCancelClick);
  vcl::vRunUserAction("TLvkShowOptionsForm::FormCreate", [this] { vReadIni(nullptr); });
}

void TLvkShowOptionsForm::vReadIni(QVIniFile* ini) {
  vSetNormCdKLm(getGyraGlobalConfig().bCommonReadBool(kLvkShowOptionsSection, kKey, false, false, ini));
}

void TLvkShowOptionsForm::vWriteIni(QVIniFile* ini) {
  getGyraGlobalConfig().ConfigWriteBool(kLvkShowOptionsSection, kKey, rbLvkSOptNormCdKLm->isChecked(), false, ini);
}

bool TLvkShowOptionsForm::bGetNormCdKLm() const { return rbLvkSOptNormCdKLm->isChecked(); }

void TLvkShowOptionsForm::vSetNormCdKLm(bool on) {
  rbLvkSOptNormCdKLm->setChecked(on);
  rbLvkSOptNormCd->setChecked(!on);
}

void TLvkShowOptionsForm::btOkClick() {
  if (vcl::vRunUserAction("TLvkShowOptionsForm::btOkClick", [this] { vWriteIni(nullptr); })) done(vcl::mrOk);
}

void TLvkShowOptionsForm::btCancelClick() { done(vcl::mrCancel); }

#include "moc_TLvkShowOptionsForm.cpp"
