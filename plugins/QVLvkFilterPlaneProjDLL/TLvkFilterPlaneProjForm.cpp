#include "TLvkFilterPlaneProjForm.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTextEdit>
#include <QVBoxLayout>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "TFormatNumber.h"
#include "TTransformations.h"
#include "VclAnswers.h"
#include "VclDialogs.h"
#include "VclErrorBox.h"
#include "VclForms.h"

namespace {

constexpr int32_t kText = TAttributeData::afRead;
constexpr int32_t kValue = TAttributeData::afRead | TAttributeData::afWrite;
constexpr int64_t kMaxPlanePixels = 4194304;

std::string sPrintf(const std::string& format, auto... args) {
  const int n = std::snprintf(nullptr, 0, format.c_str(), args...);
  if (n <= 0) return format;
  std::string s(size_t(n) + 1, '\0');
  std::snprintf(s.data(), s.size(), format.c_str(), args...);
  s.resize(size_t(n));
  return s;
}

// The whole text as a number: blanks around it dropped, a decimal comma taken as point.
bool bParseNumber(QString text, double& value) {
  text = text.trimmed();
  text.replace(',', '.');
  const std::string s = text.toStdString();
  if (s.empty()) return false;
  const char* first = s.c_str();
  if (*first == '+') ++first;
  const auto [end, ec] = std::from_chars(first, s.c_str() + s.size(), value);
  return ec == std::errc() && end == s.c_str() + s.size() && std::isfinite(value);
}

QLineEdit* pEdit(QWidget* parent, const char* name) {
  auto* e = new QLineEdit(parent);
  e->setObjectName(name);
  return e;
}

QLabel* pLabel(QWidget* parent, const char* name, const QString& text) {
  auto* l = new QLabel(text, parent);
  l->setObjectName(name);
  return l;
}

}  // namespace

// ---- base page ----

TLvkFilterBaseForm::TLvkFilterBaseForm(QWidget* owner, const TAttributeData& filterStore)
    : QWidget(owner), _filterStore(filterStore) {}

TLvkFilterBaseForm::~TLvkFilterBaseForm() = default;

int TLvkFilterBaseForm::iCheckParam(std::string& message) {
  message.clear();
  return 0;
}

void TLvkFilterBaseForm::vAddText(const char* key, const char* de, const char* en) {
  _store.vAddAttributeString(key, de, kText);
  if (en) _store.iSetAttributeString(key, en, "ENU");
}

QString TLvkFilterBaseForm::sText(const char* key) { return QString::fromStdString(_store.sGetString(key)); }

// ---- projection parameters ----

namespace {
struct TEditKey {
  const char* key;
  float value;
};
constexpr TEditKey kPlaneKeys[] = {{"edLTx", 0},    {"edLTy", 0},   {"edLTz", 0},    {"edLRx", 0},
                                   {"edLRy", 0},    {"edLRz", 0},   {"edPTx", 0},    {"edPTy", 0},
                                   {"edPTz", -100}, {"edPRx", 0},   {"edPRy", 0},    {"edPRz", 0},
                                   {"edPDx", 100},  {"edPDy", 100}, {"edPNx", 0.1f}, {"edPNy", 0.1f}};
}  // namespace

TLvkFilterPlaneProjParamForm::TLvkFilterPlaneProjParamForm(QWidget* owner, const TAttributeData& filterStore)
    : TLvkFilterBaseForm(owner, filterStore) {
  setObjectName("LvkFilterPlaneProjParamForm");
  for (const TEditKey& k : kPlaneKeys) _store.vAddAttributeFloat(k.key, k.value, kValue);
  _store.vAddAttributeLong("rbROdr", 0, kValue);
  FormCreate();
}

void TLvkFilterPlaneProjParamForm::FormCreate() {
  vAddText("LvkFilterPlaneProjParamForm", "Projektionsparameter", "Projection settings");
  vAddText("gbLid", "Lvk", "LID");
  vAddText("gbPln", "Projektionsebene", "Projection plane");
  for (const char* k : {"lbLTx", "lbPTx"}) vAddText(k, "Position x [mm]", nullptr);
  for (const char* k : {"lbLTy", "lbPTy"}) vAddText(k, "Position y [mm]", nullptr);
  for (const char* k : {"lbLTz", "lbPTz"}) vAddText(k, "Position z [mm]", nullptr);
  for (const char* k : {"lbLRx", "lbPRx"}) vAddText(k, "Rotation x [\xC2\xB0]", nullptr);
  for (const char* k : {"lbLRy", "lbPRy"}) vAddText(k, "Rotation y [\xC2\xB0]", nullptr);
  for (const char* k : {"lbLRz", "lbPRz"}) vAddText(k, "Rotation z [\xC2\xB0]", nullptr);
  vAddText("lbPDx", "Gr\xC3\xB6\xC3\x9F" "e x [mm]", "Size x [mm]");
  vAddText("lbPDy", "Gr\xC3\xB6\xC3\x9F" "e y [mm]", "Size y [mm]");
  vAddText("lbPNx", "Aufl\xC3\xB6sung x [1/mm]", "Resolution x [1/mm]");
  vAddText("lbPNy", "Aufl\xC3\xB6sung y [1/mm]", "Resolution y [1/mm]");
  vAddText("gbROdr", "Rotationsreihenfolge", "Rotation order");
  vAddText("rbROdrXYZ", "x - Achse, y - Achse, z - Achse", "x - axis, y - axis, z - axis");
  vAddText("rbROdrZXY", "z - Achse, x - Achse, y - Achse", "z - axis, x - axis, y - axis");
  vAddText("cpFloatSyntxErr", "Editierfeld '%s': Syntaxfehler!", "Edit control '%s': syntax error!");
  vAddText("cpFloatRangeErr", "Editierfeld '%s': Wertebereichsfehler!", "Edit control '%s': Range of values error!");
  vAddText("cpPlaneSizeErr",
           "Die aktuelle Gr\xC3\xB6\xC3\x9F" "e der Projektionsebene ist unzul\xC3\xA4ssig (aktuell: %d Pixel, "
           "zul\xC3\xA4ssig: %d Pixel). Bitte reduzieren Sie die Gr\xC3\xB6\xC3\x9F" "e und Aufl\xC3\xB6sung der "
           "Projektionsebene.",
           "The current size of the projection plane is not allowed (currently:% d pixels, allowed:% d pixels). "
           "Please reduce the size and resolution of the projection plane.");
  vAddText("cpPlaneSizeInfo", "-> Gr\xC3\xB6\xC3\x9F" "e x * y: %lu * %lu Pixel", "-> Size x * y: %lu * %lu Pixel");
  vAddText("cpLidToPlaneAlignmentErr",
           "Achtung: Die Lvk befindet sich aktuell im r\xC3\xBC" "ckseitigen Halbraum des "
           "Beleuchtungsst\xC3\xA4rkeempf\xC3\xA4ngers. Durch die Projektion werden keine "
           "Beleuchtungsst\xC3\xA4rkewerte generiert. F\xC3\xBCr eine g\xC3\xBCltige Lage der Lvk ver\xC3\xA4ndern Sie "
           "die Position der Lvk und / oder die Position oder Orientierung der Projektionsebene.",
           "Attention: The LID is currently in the back half of the illuminance receiver. The projection doesnot "
           "generate any illuminance values. For a valid position of the LID, change the position of the LID and / "
           "or the position or orientation of the projection plane.");
  _store.vCopyValues(_filterStore);

  auto* layout = new QVBoxLayout(this);
  gbLid = new QGroupBox(this);
  gbLid->setObjectName("gbLid");
  auto* gl = new QGridLayout(gbLid);
  const char* lidKeys[] = {"edLTx", "edLTy", "edLTz", "edLRx", "edLRy", "edLRz"};
  const char* lidLabels[] = {"lbLTx", "lbLTy", "lbLTz", "lbLRx", "lbLRy", "lbLRz"};
  QLineEdit** lidEdits[] = {&edLTx, &edLTy, &edLTz, &edLRx, &edLRy, &edLRz};
  QLabel** lidLabelPtrs[] = {&lbLTx, &lbLTy, &lbLTz, &lbLRx, &lbLRy, &lbLRz};
  for (int i = 0; i < 6; ++i) {
    *lidLabelPtrs[i] = pLabel(gbLid, lidLabels[i], sText(lidLabels[i]));
    *lidEdits[i] = pEdit(gbLid, lidKeys[i]);
    gl->addWidget(*lidLabelPtrs[i], 2 * (i % 3), (i / 3));
    gl->addWidget(*lidEdits[i], 2 * (i % 3) + 1, (i / 3));
  }
  layout->addWidget(gbLid);

  gbPlane = new QGroupBox(this);
  gbPlane->setObjectName("gbPlane");
  auto* gp = new QGridLayout(gbPlane);
  const char* planeKeys[] = {"edPDx", "edPDy", "edPNx", "edPNy", "edPTx", "edPTy",
                             "edPTz", "edPRx", "edPRy", "edPRz"};
  const char* planeLabels[] = {"lbPDx", "lbPDy", "lbPNx", "lbPNy", "lbPTx", "lbPTy",
                               "lbPTz", "lbPRx", "lbPRy", "lbPRz"};
  QLineEdit** planeEdits[] = {&edPDx, &edPDy, &edPNx, &edPNy, &edPTx, &edPTy, &edPTz, &edPRx, &edPRy, &edPRz};
  QLabel** planeLabelPtrs[] = {&lbPDx, &lbPDy, &lbPNx, &lbPNy, &lbPTx, &lbPTy, &lbPTz, &lbPRx, &lbPRy, &lbPRz};
  // Size and resolution at the top, the pixel count under them, then position and rotation.
  const int rows[] = {0, 0, 2, 2, 5, 5, 5, 7, 7, 7};
  const int cols[] = {0, 1, 0, 1, 0, 1, 2, 0, 1, 2};
  for (int i = 0; i < 10; ++i) {
    *planeLabelPtrs[i] = pLabel(gbPlane, planeLabels[i], sText(planeLabels[i]));
    *planeEdits[i] = pEdit(gbPlane, planeKeys[i]);
    gp->addWidget(*planeLabelPtrs[i], rows[i], cols[i]);
    gp->addWidget(*planeEdits[i], rows[i] + 1, cols[i]);
  }
  lbPSize = pLabel(gbPlane, "lbPSize", "");
  gp->addWidget(lbPSize, 4, 0, 1, 3);
  layout->addWidget(gbPlane);

  gbRotOrder = new QGroupBox(this);
  gbRotOrder->setObjectName("gbRotOrder");
  auto* gr = new QHBoxLayout(gbRotOrder);
  rbRotOrderXYZ = new QRadioButton(gbRotOrder);
  rbRotOrderXYZ->setObjectName("rbRotOrderXYZ");
  rbRotOrderZXY = new QRadioButton(gbRotOrder);
  rbRotOrderZXY->setObjectName("rbRotOrderZXY");
  gr->addWidget(rbRotOrderXYZ);
  gr->addWidget(rbRotOrderZXY);
  layout->addWidget(gbRotOrder);

  // Values to the controls.
  const TFormatNumber number(5, false);
  for (QLineEdit* e : {edLTx, edLTy, edLTz, edLRx, edLRy, edLRz, edPTx, edPTy, edPTz, edPRx, edPRy, edPRz, edPDx,
                       edPDy, edPNx, edPNy}) {
    float v = 0;
    _store.iGetAttributeFloat(e->objectName().toUtf8().constData(), &v);
    const bool resolution = e == edPNx || e == edPNy;
    e->setText(QString::fromStdString(resolution ? TFormatNumber(3, true).screen(v) : number.screen(v)));
  }
  int32_t order = 0;
  _store.iGetAttributeLong("rbROdr", &order);
  (order == 0 ? rbRotOrderXYZ : rbRotOrderZXY)->setChecked(true);
  for (QLineEdit* e : {edPDx, edPDy, edPNx, edPNy})
    connect(e, &QLineEdit::textChanged, this, &TLvkFilterPlaneProjParamForm::edPlaneSizeChange);
  edPlaneSizeChange();

  setWindowTitle(sText("LvkFilterPlaneProjParamForm"));
  gbLid->setTitle(sText("gbLid"));
  gbPlane->setTitle(sText("gbPln"));
  gbRotOrder->setTitle(sText("gbROdr"));
  rbRotOrderXYZ->setText(sText("rbROdrXYZ"));
  rbRotOrderZXY->setText(sText("rbROdrZXY"));
}

void TLvkFilterPlaneProjParamForm::edPlaneSizeChange() {
  double dx = 0, dy = 0, nx = 0, ny = 0;
  if (!bParseNumber(edPDx->text(), dx) || !bParseNumber(edPDy->text(), dy) || !bParseNumber(edPNx->text(), nx) ||
      !bParseNumber(edPNy->text(), ny))
    return;
  const double x = std::floor(dx * nx + 0.5), y = std::floor(dy * ny + 0.5);
  // A count that no pixel number can hold is not shown.
  if (!(std::fabs(x) < 4e18 && std::fabs(y) < 4e18)) return;
  lbPSize->setText(QString::fromStdString(sPrintf(_store.sGetString("cpPlaneSizeInfo"), (unsigned long)(long long)x,
                                                  (unsigned long)(long long)y)));
}

std::string TLvkFilterPlaneProjParamForm::_sFormat(const char* key, const std::string& arg) {
  return sPrintf(_store.sGetString(key), arg.c_str());
}

bool TLvkFilterPlaneProjParamForm::_bCheckEdit(QLabel* label, QLineEdit* edit, double low, double high, float& value,
                                               std::string& message) {
  double v = 0;
  if (!bParseNumber(edit->text(), v)) {
    message = _sFormat("cpFloatSyntxErr", label->text().toStdString());
    return false;
  }
  if (!(v > low && v < high)) {
    message = _sFormat("cpFloatRangeErr", label->text().toStdString());
    return false;
  }
  value = float(v);
  return true;
}

int TLvkFilterPlaneProjParamForm::iCheckParam(std::string& message) {
  message.clear();
  struct TCheck {
    QLabel* label;
    QLineEdit* edit;
    double low, high;
    float value = 0;
  } checks[] = {{lbLTx, edLTx, -1e6, 1e6}, {lbLTy, edLTy, -1e6, 1e6}, {lbLTz, edLTz, -1e6, 1e6},
                {lbLRz, edLRz, -360, 360}, {lbLRx, edLRx, -360, 360}, {lbLRy, edLRy, -360, 360},
                {lbPTx, edPTx, -1e6, 1e6}, {lbPTy, edPTy, -1e6, 1e6}, {lbPTz, edPTz, -1e6, 1e6},
                {lbPRz, edPRz, -360, 360}, {lbPRx, edPRx, -360, 360}, {lbPRy, edPRy, -360, 360},
                {lbPDx, edPDx, 0, 1e6},    {lbPDy, edPDy, 0, 1e6},    {lbPNx, edPNx, 0, 1025},
                {lbPNy, edPNy, 0, 1025}};
  for (TCheck& c : checks)
    if (!_bCheckEdit(c.label, c.edit, c.low, c.high, c.value, message)) return 1;
  auto value = [&](QLineEdit* e) {
    for (const TCheck& c : checks)
      if (c.edit == e) return double(c.value);
    return 0.0;
  };
  const double columns = std::floor(value(edPDx) * value(edPNx) + 0.5);
  const double lines = std::floor(value(edPDy) * value(edPNy) + 0.5);
  const double pixels = columns * lines;
  if (pixels > double(kMaxPlanePixels)) {
    // Counts beyond what the message's number can hold are shown at its limit.
    const int shown = pixels >= 2147483647.0 ? 2147483647 : int(pixels);
    message = sPrintf(_store.sGetString("cpPlaneSizeErr"), shown, int(kMaxPlanePixels));
    return -1;
  }
  int32_t order = 0;
  _store.iGetAttributeLong("rbROdr", &order);
  TTransformations t;
  t.vSetRotationOrder(order == 0 ? 0 : 1);
  t.vSetRotation(value(edPRx), value(edPRy), value(edPRz));
  const double d[3] = {value(edPTx) - value(edLTx), value(edPTy) - value(edLTy), value(edPTz) - value(edLTz)};
  t.vSetTranslation(d[0], d[1], d[2]);
  const TTransformations::Vec4 back = {0, 0, -1, 1};
  TTransformations::Vec4 n = {};
  t.vRotate(back, n);
  if (d[0] * n[0] + d[1] * n[1] + d[2] * n[2] <= 0) {
    message = _store.sGetString("cpLidToPlaneAlignmentErr");
    return -1;
  }
  return 0;
}

TAttributeData& TLvkFilterPlaneProjParamForm::rGetAttributeData() {
  std::string message;
  if (iCheckParam(message) < 1) {
    for (QLineEdit* e : {edLTx, edLTy, edLTz, edLRx, edLRy, edLRz, edPTx, edPTy, edPTz, edPRx, edPRy, edPRz, edPDx,
                         edPDy, edPNx, edPNy}) {
      double v = 0;
      bParseNumber(e->text(), v);
      _store.iSetAttributeFloat(e->objectName().toUtf8().constData(), float(v));
    }
    _store.iSetAttributeLong("rbROdr", rbRotOrderXYZ->isChecked() ? 0 : 1);
  }
  return _store;
}

// ---- dialog ----

TLvkFilterPlaneProjForm::TLvkFilterPlaneProjForm(QWidget* owner, const TAttributeData& filterStore)
    : QDialog(owner), _filterStore(filterStore) {
  setObjectName("LvkFilterPlaneProjForm");
  setModal(true);
  _store.vSetLanguage(filterStore.pcGetLanguage());
  FormCreate();
}

void TLvkFilterPlaneProjForm::FormCreate() {
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(5, 5, 5, 5);
  PageControl1 = new QTabWidget(this);
  PageControl1->setObjectName("PageControl1");
  layout->addWidget(PageControl1, 1);
  pParamPage = new TLvkFilterPlaneProjParamForm(PageControl1, _filterStore);
  _store.vAddMissingAttributes(pParamPage->rGetAttributeData());
  PageControl1->addTab(pParamPage, pParamPage->windowTitle());
  pPosListPage = new TLvkFilterPosListParamForm(PageControl1, _filterStore);
  _store.vAddMissingAttributes(pPosListPage->rGetAttributeData());
  PageControl1->addTab(pPosListPage, pPosListPage->windowTitle());

  auto addText = [&](const char* key, const char* de, const char* en) {
    _store.vAddAttributeString(key, de, kText);
    _store.iSetAttributeString(key, en, "ENU");
  };
  addText("LvkFilterPlaneProjFormCaption", "Einstellungen", "Settings");
  addText("btCancel", "Abbrechen", "Cancel");
  addText("cpErrCaption", "Fehler", "Error");
  addText("cpWrnCaption", "Warnung", "Warning");

  auto* buttons = new QVBoxLayout;
  buttons->addStretch();
  Ok = new QPushButton("Ok", this);
  Ok->setObjectName("Ok");
  Ok->setDefault(true);
  btCancel = new QPushButton(QString::fromStdString(_store.sGetString("btCancel")), this);
  btCancel->setObjectName("btCancel");
  buttons->addWidget(Ok);
  buttons->addWidget(btCancel);
  layout->addLayout(buttons);
  connect(Ok, &QPushButton::clicked, this, &TLvkFilterPlaneProjForm::OkClick);
  connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);
  setWindowTitle(QString::fromStdString(_store.sGetString("LvkFilterPlaneProjFormCaption")));
}

bool TLvkFilterPlaneProjForm::_bCheckPage(TLvkFilterBaseForm& page) {
  std::string message;
  const int result = page.iCheckParam(message);
  if (result > 0) {
    vcl::iMessageBox(message, _store.sGetString("cpErrCaption"), vcl::MB_OK | vcl::MB_ICONERROR, this);
    return false;
  }
  if (result < 0)
    vcl::iMessageBox(message, _store.sGetString("cpWrnCaption"), vcl::MB_OK | vcl::MB_ICONWARNING, this);
  return true;
}

void TLvkFilterPlaneProjForm::OkClick() {
  if (!_bCheckPage(*pParamPage) || !_bCheckPage(*pPosListPage)) return;
  accept();
}

TAttributeData& TLvkFilterPlaneProjForm::rGetAttributeData() {
  _store.vCopyValues(pParamPage->rGetAttributeData());
  _store.vCopyValues(pPosListPage->rGetAttributeData());
  return _store;
}

#include "moc_TLvkFilterPlaneProjForm.cpp"
