#include "TQVLParamForm.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <charconv>
#include <cmath>

#include "AccessLevel.h"
#include "LidFormHelpers.h"
#include "TDoubleEdit.h"
#include "TFormatNumber.h"
#include "TLanguage.h"
#include "TProgramInfo.h"
#include "VclAnswers.h"
#include "VclErrorBox.h"
#include "VclFields.h"

namespace {
using langtext::L;
bool expertLevel() { return raysmith::cGetAccessLevel() == 2; }
}  // namespace

double dParseRadius(const std::string& input, bool& rest) {
  std::string text = input;
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.pop_back();
  modKomma(text);
  size_t begin = 0;
  while (begin < text.size() && (text[begin] == ' ' || text[begin] == '\t')) ++begin;
  if (begin < text.size() && text[begin] == '+') ++begin;  // from_chars takes no plus sign
  double value = 0.0;
  const char* first = text.data() + begin;
  const char* last = text.data() + text.size();
  auto [end, ec] = std::from_chars(first, last, value, std::chars_format::general);
  if (ec == std::errc::invalid_argument) {
    value = 0.0;
    end = first;
  } else if (ec == std::errc::result_out_of_range) {
    value = 0.0;  // no usable number
  }
  if (!std::isfinite(value)) {  // "inf", "nan": no radius
    value = 0.0;
    end = first;
  }
  rest = end != last || first == last;
  return value;
}

TQVLParamForm::TQVLParamForm(QWidget* owner, const TQVLParam& param) : QWidget(owner), QVLParam(param) {
  setObjectName("TQVLParamForm");
  auto* layout = new QVBoxLayout(this);
  GroupBox1 = new QGroupBox(this);
  GroupBox1->setObjectName("GroupBox1");
  layout->addWidget(GroupBox1);
  layout->addStretch(1);
  auto* grid = new QGridLayout(GroupBox1);
  auto label = [this](const char* name) {
    auto* l = new QLabel(GroupBox1);
    l->setObjectName(name);
    return l;
  };
  Label3 = label("Label3");
  Label4 = label("Label4");
  Label5 = label("Label5");
  Label6 = label("Label6");
  Label1 = label("Label1");
  Label2 = label("Label2");
  lbNFRadius = label("lbNFRadius");
  lbNFPhotoRadius = label("lbNFPhotoRadius");
  bUpdating = true;
  deDc = new TDoubleEdit(GroupBox1);
  deDc->setObjectName("deDc");
  deDc->SetBounds(0.1, 90);
  deDc->SetIncrement(0.5);
  deDc->SetStellenzahlAnzeige(3);
  deDc->SetValue(0.1);
  deDg = new TDoubleEdit(GroupBox1);
  deDg->setObjectName("deDg");
  deDg->SetBounds(TQVLParam::kAllowedAngles[0], TQVLParam::kAllowedAngles[TQVLParam::kAngleCount - 1]);
  deDg->SetIncrement(0.5);
  deDg->SetStellenzahlAnzeige(3);
  McEdit = new QLineEdit(GroupBox1);
  McEdit->setObjectName("McEdit");
  NgEdit = new QLineEdit(GroupBox1);
  NgEdit->setObjectName("NgEdit");
  cbSmoothLvk = new QCheckBox(GroupBox1);
  cbSmoothLvk->setObjectName("cbSmoothLvk");
  auto width = [this](const char* name) {
    auto* e = new TDoubleEdit(GroupBox1);
    e->setObjectName(name);
    e->SetIntegerMode(true);
    e->SetBounds(1, 99);
    e->SetValue(3);
    e->SetIncrement(0);  // steps by the factor
    e->SetFaktor(2);
    e->SetStellenzahlAnzeige(2);
    return e;
  };
  deLvkSmoothPhiCWidth = width("deLvkSmoothPhiCWidth");
  deLvkSmoothThetaCWidth = width("deLvkSmoothThetaCWidth");
  cbNearFieldLid = new QCheckBox(GroupBox1);
  cbNearFieldLid->setObjectName("cbNearFieldLid");
  edNFRadius = new QLineEdit("1", GroupBox1);
  edNFRadius->setObjectName("edNFRadius");
  btNFPhotoRadius = new QPushButton("<< ", GroupBox1);
  btNFPhotoRadius->setObjectName("btNFPhotoRadius");
  bUpdating = false;

  grid->addWidget(Label4, 0, 0);
  grid->addWidget(deDc, 0, 1);
  grid->addWidget(Label3, 0, 2);
  grid->addWidget(McEdit, 0, 3);
  grid->addWidget(Label6, 1, 0);
  grid->addWidget(deDg, 1, 1);
  grid->addWidget(Label5, 1, 2);
  grid->addWidget(NgEdit, 1, 3);
  grid->addWidget(cbSmoothLvk, 2, 0, 1, 4);
  grid->addWidget(Label1, 3, 0);
  grid->addWidget(deLvkSmoothPhiCWidth, 3, 1);
  grid->addWidget(Label2, 4, 0);
  grid->addWidget(deLvkSmoothThetaCWidth, 4, 1);
  grid->addWidget(cbNearFieldLid, 5, 0, 1, 4);
  grid->addWidget(lbNFRadius, 6, 0);
  grid->addWidget(edNFRadius, 6, 1);
  grid->addWidget(btNFPhotoRadius, 6, 2);
  grid->addWidget(lbNFPhotoRadius, 6, 3);

  lidforms::vSetGridSteps(*deDc, *deDg);
  connect(deDc, &TDoubleEdit::OnChange, this, &TQVLParamForm::deDcChange);
  connect(deDg, &TDoubleEdit::OnChange, this, &TQVLParamForm::deDgChange);
  connect(cbSmoothLvk, &QCheckBox::clicked, this, &TQVLParamForm::cbSmoothLvkClick);
  connect(deLvkSmoothPhiCWidth, &TDoubleEdit::OnChange, this, &TQVLParamForm::cbSmoothLvkClick);
  connect(deLvkSmoothThetaCWidth, &TDoubleEdit::OnChange, this, &TQVLParamForm::cbSmoothLvkClick);
  connect(cbNearFieldLid, &QCheckBox::clicked, this, &TQVLParamForm::cbNearFieldLidClick);
  connect(edNFRadius, &QLineEdit::editingFinished, this, &TQVLParamForm::edNFRadiusExit);
  connect(btNFPhotoRadius, &QPushButton::clicked, this, &TQVLParamForm::btNFPhotoRadiusClick);
  FormCreate();
}

TQVLParamForm::~TQVLParamForm() {
  // Destroying a focused field ends its editing; that must not reach a half-destroyed form.
  edNFRadius->disconnect(this);
}

void TQVLParamForm::FormCreate() {
  btNFPhotoRadius->setVisible(expertLevel());
  lbNFPhotoRadius->setVisible(expertLevel());
  vTranslate();
  _vShowParam();
  bChanged = false;
}

void TQVLParamForm::vTranslate() {
  GroupBox1->setTitle(L("Zielparameter", "Target parameter"));
  Label3->setText("Mc");
  Label4->setText("Dc [°]");
  Label5->setText("Ng");
  Label6->setText("Dg [°]");
  cbSmoothLvk->setText(L("Lvk-Glättung", "LID-Smoothing"));
  Label1->setText(L("Filterweite Phi [°]", "Convolution width Phi [°]"));
  Label2->setText(L("Filterweite Theta [°]", "Convolution width Theta [°]"));
  cbNearFieldLid->setText(L("Nahfeld-Lvk berechnen", "Calculation of near-field LID"));
  lbNFRadius->setText("Radius [m]");
  lbNFPhotoRadius->setText(L("Photometerradius", "Photometer radius"));
}

void TQVLParamForm::vSetParam(const TQVLParam& param) {
  QVLParam = param;
  bChanged = false;
  _vShowParam();
}

void TQVLParamForm::_vShowParam() {
  const bool updating = bUpdating;
  bUpdating = true;  // the controls' handlers store nothing meanwhile
  deDc->SetValue(QVLParam.dGetDc());
  deDg->SetValue(QVLParam.dGetDg());
  McEdit->setText(QString::asprintf("%d", QVLParam.iGetMc()));
  NgEdit->setText(QString::asprintf("%d", QVLParam.iGetNg()));
  bool smooth = false;
  int phi = 3, theta = 3;
  QVLParam.vGetSmoothParam(smooth, phi, theta);
  cbSmoothLvk->setChecked(smooth);
  deLvkSmoothPhiCWidth->SetValue(phi);
  deLvkSmoothThetaCWidth->SetValue(theta);
  deLvkSmoothPhiCWidth->SetNoEdit(!smooth);
  deLvkSmoothThetaCWidth->SetNoEdit(!smooth);
  double radius = 1.0;
  const bool nearField = QVLParam.bGetNearFieldParam(&radius);
  cbNearFieldLid->setChecked(nearField);
  edNFRadius->setEnabled(nearField);
  edNFRadius->setText(QString::fromStdString(qv::screenNumber(radius, 'g', 15)));
  _vEnablePhotoRadius();
  bUpdating = updating;
}

void TQVLParamForm::_vEnablePhotoRadius() {
  if (expertLevel())
    btNFPhotoRadius->setEnabled(cbNearFieldLid->isChecked() && QVLParam.dGetPhotometerRadiusGeometrical() > 0);
}

void TQVLParamForm::_vStep(bool gamma) {
  if (bUpdating) return;
  bUpdating = true;
  vcl::vRunUserAction(gamma ? "TQVLParamForm::deDgChange" : "TQVLParamForm::deDcChange", [&] {
    // The field holds an entry of its table, typed or stepped.
    const double value = (gamma ? deDg : deDc)->Value();
    if (gamma)
      QVLParam.vSetDg(value);
    else
      QVLParam.vSetDc(value);
    bChanged = true;
  });
  _vShowParam();  // also the field, when the step was refused
  bUpdating = false;
}

void TQVLParamForm::deDcChange() { _vStep(false); }
void TQVLParamForm::deDgChange() { _vStep(true); }

void TQVLParamForm::cbSmoothLvkClick() {
  if (bUpdating) return;
  vcl::vRunUserAction("TQVLParamForm::cbSmoothLvkClick", [this] {
    const bool on = cbSmoothLvk->isChecked();
    deLvkSmoothPhiCWidth->SetNoEdit(!on);
    deLvkSmoothThetaCWidth->SetNoEdit(!on);
    QVLParam.vSetSmoothParam(on, static_cast<int>(std::trunc(deLvkSmoothPhiCWidth->Value())),
                             static_cast<int>(std::trunc(deLvkSmoothThetaCWidth->Value())));
    bChanged = true;
  });
}

void TQVLParamForm::cbNearFieldLidClick() {
  if (bUpdating) return;
  edNFRadius->setEnabled(cbNearFieldLid->isChecked());
  _vEnablePhotoRadius();
  edNFRadiusExit();
}

void TQVLParamForm::edNFRadiusExit() {
  if (bUpdating || bEvaluatingRadius) return;
  bEvaluatingRadius = true;
  vcl::vRunUserAction("TQVLParamForm::edNFRadiusExit", [this] {
    bool rest = false;
    const double radius = dParseRadius(edNFRadius->text().toStdString(), rest);
    const char* caption = L("Fehler", "Error");
    // A command the entry was taken for does not act on the radius held before.
    if (rest || !(radius > 0)) vcl::vEntryRefused(*edNFRadius);
    if (rest)
      vcl::iMessageBox(L("Nahfeldradius: Syntaxfehler!", "Syntax error in nearfield-radius value!"), caption,
                       vcl::MB_OK, this);
    if (!(radius > 0)) {
      // The record would refuse it as well; the copy keeps its flag and radius.
      vcl::iMessageBox(L("Wert des Nahfeldradius muss größer Null sein!", "Nearfield-radius must be greater zero!"),
                       caption, vcl::MB_OK, this);
      return;
    }
    QVLParam.vSetNearFieldParam(cbNearFieldLid->isChecked(), radius);
    bChanged = true;
  });
  bEvaluatingRadius = false;
}

void TQVLParamForm::btNFPhotoRadiusClick() {
  edNFRadius->setText(QString::fromStdString(TFormatNumber(4, false).screen(QVLParam.dGetPhotometerRadiusGeometrical())));
  edNFRadiusExit();
}

#include "moc_TQVLParamForm.cpp"
