#include "CValueDialogs.h"

#include <charconv>
#include <cmath>
#include <initializer_list>
#include <string_view>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>

#include "CScan.h"
#include "VclAnswers.h"

namespace {

// Dialog units of the resource font to pixels.
int ux(int v) { return v * 3 / 2; }
int uy(int v) { return v * 13 / 8; }

QString q(const std::string& s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }
std::string u8(const QString& s) { return s.toUtf8().toStdString(); }

std::string formatG(double v) {
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 6);
  return std::string(buf, r.ptr);
}

// The message texts hold "%s", "%d" and "%g" in a fixed order; each is replaced by the next
// argument, already written in the C form.
std::string fill(const std::string& format, std::initializer_list<std::string> args) {
  std::string out;
  auto arg = args.begin();
  for (size_t i = 0; i < format.size(); ++i) {
    if (format[i] == '%' && i + 1 < format.size()) {
      char c = format[i + 1];
      if (c == '%') { out += '%'; ++i; continue; }
      if ((c == 's' || c == 'd' || c == 'g') && arg != args.end()) { out += *arg++; ++i; continue; }
    }
    out += format[i];
  }
  return out;
}

}  // namespace

CInternDialog::CInternDialog(int resourceId, const char* caption, int width, int height, QWidget* parent)
    : QDialog(parent) {
  setObjectName(QString::number(resourceId));
  setWindowTitle(QString::fromUtf8(caption));
  setFixedSize(ux(width), uy(height));
  m_ok = new QPushButton(QStringLiteral("OK"), this);
  m_ok->setObjectName(QStringLiteral("1"));
  m_ok->setDefault(true);
  m_cancel = new QPushButton(QStringLiteral("Abbrechen"), this);
  m_cancel->setObjectName(QStringLiteral("2"));
  connect(m_ok, &QPushButton::clicked, this, [this] { OnOk(); });
  connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
}

bool CInternDialog::Run() { return vcl::iShowModal(*this) == vcl::mrOk; }

QLabel* CInternDialog::AddLabel(int id, const char* text, int x, int y) {
  auto* l = new QLabel(QString::fromUtf8(text), this);
  l->setObjectName(QString::number(id));
  l->move(ux(x), uy(y));
  return l;
}

QLineEdit* CInternDialog::AddEdit(int id, int x, int y, int w, int h) {
  auto* e = new QLineEdit(this);
  e->setObjectName(QString::number(id));
  e->setGeometry(ux(x), uy(y), ux(w), uy(h));
  return e;
}

QLabel* CInternDialog::Label(int id) const { return findChild<QLabel*>(QString::number(id)); }
QLineEdit* CInternDialog::Edit(int id) const { return findChild<QLineEdit*>(QString::number(id)); }

void CInternDialog::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (event->spontaneous()) return;
  m_ok->setText(q(Text(1047)));
  m_cancel->setText(q(Text(1048)));
  ApplyTexts();
}

void CInternDialog::SetIntField(int editId, int stringNumber, int labelId, int value) {
  Label(labelId)->setText(q(Text(stringNumber)));
  Edit(editId)->setText(QString::number(value));
}

void CInternDialog::SetDoubleField(int editId, int stringNumber, int labelId, double value) {
  Label(labelId)->setText(q(Text(stringNumber)));
  Edit(editId)->setText(q(formatG(value)));
}

void CInternDialog::Complain(const std::string& message) {
  vcl::iMessageBox(message, Text(1034), vcl::MB_OK, this);
}

bool CInternDialog::ReadIntField(int editId, int labelId, int minimum, int maximum, int& value) {
  const std::string entered = u8(Edit(editId)->text().left(14));
  const std::string name = u8(Label(labelId)->text().left(63));
  long long v = 0;
  std::string_view rest = entered;
  if (!horseshoe::scanInt(rest, v)) {
    Complain(fill(Text(1033), {name, entered}));
    return false;
  }
  if (v < minimum) {
    Complain(fill(Text(1035), {name, entered, std::to_string(minimum)}));
    return false;
  }
  if (v > maximum) {
    Complain(fill(Text(1036), {name, entered, std::to_string(maximum)}));
    return false;
  }
  value = static_cast<int>(v);
  return true;
}

bool CInternDialog::ReadDoubleField(int editId, int labelId, double minimum, double maximum, double& value) {
  const std::string entered = u8(Edit(editId)->text().left(14));
  const std::string name = u8(Label(labelId)->text().left(63));
  double v = 0;
  std::string_view rest = entered;
  if (!horseshoe::scanReal(rest, v)) {
    Complain(fill(Text(1033), {name, entered}));
    return false;
  }
  if (v < minimum) {
    Complain(fill(Text(1037), {name, entered, formatG(minimum)}));
    return false;
  }
  if (v > maximum) {
    Complain(fill(Text(1038), {name, entered, formatG(maximum)}));
    return false;
  }
  value = v;
  return true;
}

void CInternDialog::OnOk() {
  if (ReadFields()) accept();
}

// --- the six dialogs ---

CAlphaDialog::CAlphaDialog(QWidget* parent) : CInternDialog(103, "Alphawert ändern", 139, 68, parent) {
  AddLabel(216, "Wert:", 25, 27);
  AddEdit(201, 63, 24);
  findChild<QPushButton*>("1")->setGeometry(ux(7), uy(45), ux(50), uy(14));
  findChild<QPushButton*>("2")->setGeometry(ux(82), uy(45), ux(50), uy(14));
}
void CAlphaDialog::ApplyTexts() {
  setWindowTitle(q(Text(1039)));
  SetIntField(201, 1040, 216, m_alpha);
}
bool CAlphaDialog::ReadFields() { return ReadIntField(201, 216, 0, 255, m_alpha); }

CStringDlg::CStringDlg(QWidget* parent) : CInternDialog(104, "Eingabe eines Textes", 244, 66, parent) {
  AddLabel(219, "Text:", 22, 22);
  AddEdit(202, 45, 20, 175)->setMaxLength(1022);
  findChild<QPushButton*>("1")->setGeometry(ux(41), uy(43), ux(50), uy(14));
  findChild<QPushButton*>("2")->setGeometry(ux(140), uy(43), ux(50), uy(14));
}
void CStringDlg::ApplyTexts() {
  setWindowTitle(q(Text(1054)));
  Label(219)->setText(q(Text(1053)));
  if (m_text) Edit(202)->setText(q(*m_text));
}
bool CStringDlg::ReadFields() {
  const QString t = Edit(202)->text().left(1022);
  m_text.reset();
  if (!t.isEmpty()) m_text = u8(t);
  return true;
}

CIntDlg::CIntDlg(QWidget* parent) : CInternDialog(105, "Eingabe int-Wert", 122, 70, parent) {
  AddLabel(219, "Wert:", 25, 27);
  AddEdit(220, 63, 24);
  findChild<QPushButton*>("1")->setGeometry(ux(7), uy(47), ux(50), uy(14));
  findChild<QPushButton*>("2")->setGeometry(ux(65), uy(47), ux(50), uy(14));
}
void CIntDlg::ApplyTexts() {
  setWindowTitle(q(Text(1051)));
  SetIntField(220, 1050, 219, m_value);
}
bool CIntDlg::ReadFields() { return ReadIntField(220, 219, m_min, m_max, m_value); }

CDoubleDlg::CDoubleDlg(QWidget* parent) : CInternDialog(106, "Eingabe Double-Wert", 120, 66, parent) {
  AddLabel(219, "Wert:", 23, 21);
  AddEdit(220, 61, 18);
  findChild<QPushButton*>("1")->setGeometry(ux(7), uy(43), ux(50), uy(14));
  findChild<QPushButton*>("2")->setGeometry(ux(63), uy(43), ux(50), uy(14));
}
void CDoubleDlg::ApplyTexts() {
  setWindowTitle(q(Text(1051)));
  SetDoubleField(220, 1050, 219, m_value);
}
bool CDoubleDlg::ReadFields() { return ReadDoubleField(220, 219, m_min, m_max, m_value); }

CRefColorDlg::CRefColorDlg(QWidget* parent) : CInternDialog(107, "Eingabe: Referenzfarbe", 182, 82, parent) {
  AddLabel(221, "Rot:", 22, 20);
  AddEdit(203, 57, 17, 40);
  AddLabel(222, "Grün:", 21, 37);
  AddEdit(205, 58, 34, 40);
  AddLabel(223, "Blau:", 22, 55);
  AddEdit(204, 57, 52, 40);
  findChild<QPushButton*>("1")->setGeometry(ux(125), uy(7), ux(50), uy(14));
  findChild<QPushButton*>("2")->setGeometry(ux(125), uy(26), ux(50), uy(14));
}
void CRefColorDlg::ApplyTexts() {
  setWindowTitle(q(Text(1052)));
  SetDoubleField(203, 1043, 221, m_red);
  SetDoubleField(205, 1044, 222, m_green);
  SetDoubleField(204, 1045, 223, m_blue);
}
bool CRefColorDlg::ReadFields() {
  double r = 0, g = 0, b = 0;
  if (!ReadDoubleField(203, 221, 0, 300, r) || !ReadDoubleField(205, 222, 0, 300, g) ||
      !ReadDoubleField(204, 223, 0, 300, b))
    return false;
  m_red = r;
  m_green = g;
  m_blue = b;
  m_entered = true;
  return true;
}

CColorCircleDlg::CColorCircleDlg(QWidget* parent) : CInternDialog(108, "Farbkreis", 255, 188, parent) {
  AddLabel(217, "Farbraum:", 27, 19);
  m_space = new QComboBox(this);
  m_space->setObjectName(QStringLiteral("204"));
  m_space->setGeometry(ux(76), uy(18), ux(92), uy(14));
  AddLabel(213, "Radius:", 28, 50);
  AddEdit(208, 76, 46, 91);
  AddLabel(218, "Mittelpunkt:", 27, 74);
  AddLabel(205, "Radius:", 28, 90);
  AddEdit(209, 76, 86, 91);
  AddLabel(206, "Radius:", 27, 103);
  AddEdit(211, 76, 103, 91);
  AddLabel(207, "Radius:", 29, 134);
  AddEdit(210, 76, 131, 91);
  AddLabel(215, "Punktzahl:", 29, 156);
  AddEdit(214, 76, 153, 91);
  findChild<QPushButton*>("1")->setGeometry(ux(198), uy(7), ux(50), uy(14));
  findChild<QPushButton*>("2")->setGeometry(ux(198), uy(26), ux(50), uy(14));
  connect(m_space, &QComboBox::currentIndexChanged, this, [this](int index) {
    m_colorSpace = index + 1;
    SetAxisLabels();
  });
}

void CColorCircleDlg::SetAxisLabels() {
  static const char* const axes[6][3] = {{"x:", "y:", "Y:"},     {"u:", "v:", "Y:"},
                                         {"u':", "v':", "Y:"},   {"u*:", "v*:", "L:"},
                                         {"a*:", "b*:", "L:"},   {"r:", "g:", "Y:"}};
  const bool known = m_colorSpace >= 1 && m_colorSpace <= 6;
  for (int i = 0; i < 3; ++i)
    Label(205 + i)->setText(QString::fromUtf8(known ? axes[m_colorSpace - 1][i] : "???:"));
}

void CColorCircleDlg::ApplyTexts() {
  setWindowTitle(q(Text(1049)));
  Label(217)->setText(q(Text(1002)));
  Label(218)->setText(q(Text(1042)));
  SetDoubleField(208, 1041, 213, m_radius);
  SetDoubleField(210, 1043, 207, m_L);
  SetDoubleField(209, 1044, 205, m_dim1);
  SetDoubleField(211, 1045, 206, m_dim2);
  SetIntField(214, 1046, 215, m_pointCount);
  {
    const QSignalBlocker block(m_space);
    m_space->clear();
    for (const char* item : {"xy", "uv", "u'v'", "u*v*", "a*b*", "rg"}) m_space->addItem(QString::fromUtf8(item));
    m_space->setCurrentIndex(m_colorSpace >= 1 && m_colorSpace <= 6 ? m_colorSpace - 1 : -1);
  }
  SetAxisLabels();
}

bool CColorCircleDlg::ReadFields() {
  double radius = 0, L = 0, d1 = 0, d2 = 0;
  int count = 0;
  if (!ReadDoubleField(208, 213, 0, 10000, radius) || !ReadDoubleField(210, 207, 0, 10000, L) ||
      !ReadDoubleField(209, 205, -10000, 10000, d1) || !ReadDoubleField(211, 206, -10000, 10000, d2) ||
      !ReadIntField(214, 215, 3, 1000000, count))
    return false;
  m_radius = radius;
  m_L = L;
  m_dim1 = d1;
  m_dim2 = d2;
  m_pointCount = count;
  return true;
}
