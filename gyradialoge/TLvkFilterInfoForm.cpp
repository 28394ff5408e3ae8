#include "TLvkFilterInfoForm.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTextCursor>
#include <QVBoxLayout>

#include "TLanguage.h"
#include "TLvkFilterContainer.h"
#include "VclAnswers.h"
#include "VclErrorBox.h"
#include "VclText.h"
#include "qvexception.h"

namespace {

constexpr const char* kLvkFilterInfoSource = "gyradialoge\\TLvkFilterInfoForm";

using langtext::Q;

}  // namespace

TLvkFilterInfoForm::TLvkFilterInfoForm(QWidget* owner, TLvkFilterContainer* filter) : QDialog(owner), _pFilter(filter) {
  if (!_pFilter) throw qv::error(0x5100000, kLvkFilterInfoSource, __LINE__, "No filter");
  setObjectName("TLvkFilterInfoForm");
  _vBuild();
  vcl::vRunUserAction("gyradialoge\\TLvkFilterInfoForm::FormCreate", [this] { FormCreate(); });
}

TLvkFilterInfoForm::~TLvkFilterInfoForm() = default;

void TLvkFilterInfoForm::_vBuild() {
  auto* top = new QVBoxLayout(this);
  top->setContentsMargins(5, 5, 5, 5);
  auto* grid = new QGridLayout;
  top->addLayout(grid);
  auto row = [this, grid](int r, const char* label, const char* edit, QLabel*& l, QLineEdit*& e) {
    l = new QLabel(this);
    l->setObjectName(label);
    e = new QLineEdit(this);
    e->setObjectName(edit);
    e->setReadOnly(true);
    grid->addWidget(l, r, 0);
    grid->addWidget(e, r, 1);
  };
  row(0, "lbFiltername", "edFiltername", lbFiltername, edFiltername);
  row(1, "lbFileExt", "edFileExt", lbFileExt, edFileExt);
  row(2, "lbVersion", "edVersion", lbVersion, edVersion);
  edVersion->setProperty("qvNoDecimal", true);  // a version keeps its point on every screen
  row(3, "lbDate", "edDate", lbDate, edDate);
  row(4, "lbCompany", "edCompany", lbCompany, edCompany);
  lbVersion->setText("Version");
  lbDescription = new QLabel(this);
  lbDescription->setObjectName("lbDescription");
  memoDescription = new QPlainTextEdit(this);
  memoDescription->setObjectName("memoDescription");
  memoDescription->setReadOnly(true);
  memoDescription->setLineWrapMode(QPlainTextEdit::NoWrap);
  memoDescription->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  memoDescription->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  grid->addWidget(lbDescription, 5, 0, Qt::AlignTop);
  grid->addWidget(memoDescription, 5, 1);
  auto* buttons = new QHBoxLayout;
  top->addLayout(buttons);
  Button1 = new QPushButton("Ok", this);
  Button1->setObjectName("Button1");
  Button1->setDefault(true);
  btParameter = new QPushButton(this);
  btParameter->setObjectName("btParameter");
  btParameter->setAutoDefault(false);
  btCancel = new QPushButton(this);
  btCancel->setObjectName("btCancel");
  btCancel->setAutoDefault(false);
  buttons->addWidget(Button1);
  buttons->addWidget(btParameter);
  buttons->addWidget(btCancel);
  connect(Button1, &QPushButton::clicked, this, [this] { done(vcl::mrOk); });
  connect(btCancel, &QPushButton::clicked, this, [this] { done(vcl::mrCancel); });
  connect(btParameter, &QPushButton::clicked, this, &TLvkFilterInfoForm::btParameterClick);
  resize(393, 305);
}

void TLvkFilterInfoForm::_vSetLanguageTexts() {
  setWindowTitle(Q("Lvk Filter", "LID filter"));
  lbFiltername->setText(Q("Filtername", "Filter name"));
  lbFileExt->setText(Q("Dateiendung", "File extension"));
  lbDate->setText(Q("Datum", "Date"));
  lbCompany->setText(Q("Firma", "Company"));
  lbDescription->setText(Q("Beschreibung", "Description"));
  btParameter->setText(Q("Einstellungen ...", "Settings ..."));
  btCancel->setText(Q("Abbrechen", "Cancel"));
}

std::vector<std::string> TLvkFilterInfoForm::vsDescriptionLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t from = 0;
  for (size_t lf = text.find('\n'); lf != std::string::npos; lf = text.find('\n', from)) {
    lines.push_back(text.substr(from, lf - from));
    from = lf + 1;
  }
  if (from < text.size()) lines.push_back(text.substr(from));
  return lines;
}

void TLvkFilterInfoForm::FormCreate() {
  _vSetLanguageTexts();
  auto attribute = [this](const char* key) {
    char buffer[1024] = {};
    _pFilter->sGetAttributeString(key, buffer, sizeof buffer);
    return QString::fromUtf8(buffer);
  };
  edFiltername->setText(attribute("sFormatName"));
  edFileExt->setText(attribute("sFormatExtension"));
  edVersion->setText(attribute("sVersion"));
  edDate->setText(attribute("sDate"));
  edCompany->setText(attribute("sCompany"));
  memoDescription->clear();
  for (const std::string& line : vsDescriptionLines(attribute("sDescription").toStdString()))
    memoDescription->appendPlainText(QString::fromStdString(line));
  // Appending leaves the cursor, and the view with it, at the end of the last line: the
  // description opens at its beginning.
  memoDescription->moveCursor(QTextCursor::Start);
  memoDescription->horizontalScrollBar()->setValue(0);
  btParameter->setEnabled(_pFilter->bParameterFormAvailable());
}

void TLvkFilterInfoForm::btParameterClick() {
  // The dialog stays open: the values reach the configuration when it is closed with Ok.
  vcl::vRunUserAction("gyradialoge\\TLvkFilterInfoForm::btParameterClick", [this] { _pFilter->bShowParameterForm(); });
  setResult(vcl::mrNone);
}

#include "moc_TLvkFilterInfoForm.cpp"
