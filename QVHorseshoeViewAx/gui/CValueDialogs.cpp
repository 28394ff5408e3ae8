/*
 * Small modal dialogs that let the user edit numbers, a text, a reference colour or a colour
 * circle. A common base builds the buttons and the field grid, and each dialog's constructor adds
 * its own rows. Showing a dialog fills in texts and current values through ApplyTexts; OK calls
 * ReadFields, which checks the entries and stores them in the members. The dialog closes with
 * success only if that worked, otherwise it stays open after a message. Labels and fields are
 * found again by their numeric id, which is kept as the object name.
 */
#include "CValueDialogs.h"

#include <charconv>
#include <cmath>
#include <initializer_list>
#include <string_view>

#include <QBoxLayout>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>

#include "CScan.h"
#include "TProgramInfo.h"
#include "VclAnswers.h"

namespace {

// Horizontal dialog units of the resource font to pixels (least widths of fields and buttons).
int ux(int v) { return v * 3 / 2; }

QString q(const std::string& s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }
std::string u8(const QString& s) { return s.toUtf8().toStdString(); }

// A number as the screen shows it (its decimal sign), six significant digits.
std::string formatG(double v) {
  char buf[64];
  // to_chars writes a point whatever the locale, and screenNumber then puts in the decimal sign of
  // the screen. 1234567 becomes 1.23457e+06 before that step.
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 6);
  return qv::screenNumber(std::string(buf, r.ptr));
}

// The message texts hold "%s", "%d" and "%g" in a fixed order; each is replaced by the next
// argument, already written as the screen shows it.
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

// Derived constructors add their rows after this one has run, so the grid must exist by its end.
// Captions set here are replaced when the dialog is shown.
CInternDialog::CInternDialog(int resourceId, const char* caption, bool buttonsRight, QWidget* parent)
    : QDialog(parent) {
  setObjectName(QString::number(resourceId));
  setWindowTitle(QString::fromUtf8(caption));
  m_ok = new QPushButton(QStringLiteral("OK"), this);
  m_ok->setObjectName(QStringLiteral("1"));
  m_ok->setDefault(true);
  m_cancel = new QPushButton(QStringLiteral("Abbrechen"), this);
  m_cancel->setObjectName(QStringLiteral("2"));
  for (QPushButton* b : {m_ok, m_cancel}) b->setMinimumWidth(ux(50));
  // OK does not close the dialog by itself; OnOk decides after the fields have been checked.
  // Cancel rejects directly and reads nothing.
  connect(m_ok, &QPushButton::clicked, this, [this] { OnOk(); });
  connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
  // The dialog takes the size of its texts, which the language sets when it is shown.
  QBoxLayout* outer = buttonsRight ? static_cast<QBoxLayout*>(new QHBoxLayout(this)) : new QVBoxLayout(this);
  outer->setSizeConstraint(QLayout::SetFixedSize);
  m_fields = new QGridLayout;
  m_fields->setHorizontalSpacing(ux(6));
  outer->addLayout(m_fields);
  QBoxLayout* buttons = buttonsRight ? static_cast<QBoxLayout*>(new QVBoxLayout) : new QHBoxLayout;
  buttons->addWidget(m_ok);
  buttons->addWidget(m_cancel);
  buttons->addStretch();
  outer->addLayout(buttons);
}

bool CInternDialog::Run() { return vcl::iShowModal(*this) == vcl::mrOk; }

QLabel* CInternDialog::AddLabel(int id, const char* text) {
  auto* l = new QLabel(QString::fromUtf8(text), this);
  l->setObjectName(QString::number(id));
  // Each added row goes below the existing ones; a label without a field spans both columns.
  m_fields->addWidget(l, m_fields->rowCount(), 0, 1, 2);
  return l;
}

void CInternDialog::AddRow(int labelId, const char* text, QWidget* field) {
  auto* l = new QLabel(QString::fromUtf8(text), this);
  l->setObjectName(QString::number(labelId));
  const int row = m_fields->rowCount();
  m_fields->addWidget(l, row, 0);
  m_fields->addWidget(field, row, 1);
}

QLineEdit* CInternDialog::AddEdit(int labelId, const char* text, int id, int width) {
  auto* e = new QLineEdit(this);
  e->setObjectName(QString::number(id));
  e->setMinimumWidth(ux(width));
  AddRow(labelId, text, e);
  return e;
}

// The search goes by type as well as name, so a label and an edit field cannot be mistaken for
// each other. It gives nullptr for an unknown id, and callers use the result directly, so the id
// must have been added in the constructor.
QLabel* CInternDialog::Label(int id) const { return findChild<QLabel*>(QString::number(id)); }
QLineEdit* CInternDialog::Edit(int id) const { return findChild<QLineEdit*>(QString::number(id)); }

void CInternDialog::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // A spontaneous event comes from the window system, for example when a minimized window is
  // restored. Filling the fields again then would overwrite what the user has typed.
  if (event->spontaneous()) return;
  m_ok->setText(q(Text(1047)));
  m_cancel->setText(q(Text(1048)));
  // Runs here and not in the base constructor, where a call could not yet reach the derived class;
  // it also picks up the language current at the time of showing.
  ApplyTexts();
}

void CInternDialog::SetIntField(int editId, int stringNumber, int labelId, int value) {
  Label(labelId)->setText(q(Text(stringNumber)));
  Edit(editId)->setText(QString::number(value));
}

// The field holds only six significant digits, and OK reads the field: 0.1234567 is shown as
// 0.123457 and stored that way.
void CInternDialog::SetDoubleField(int editId, int stringNumber, int labelId, double value) {
  Label(labelId)->setText(q(Text(stringNumber)));
  Edit(editId)->setText(q(formatG(value)));
}

void CInternDialog::Complain(const std::string& message) {
  vcl::iMessageBox(message, Text(1034), vcl::MB_OK, this);
}

// Writes to value only when the entry is a number within both limits, which are inclusive.
// Otherwise one message is shown and the old value stays.
bool CInternDialog::ReadIntField(int editId, int labelId, int minimum, int maximum, int& value) {
  // At most 14 characters of the entry are used, both for the number and in a message.
  const std::string entered = u8(Edit(editId)->text().left(14));
  const std::string name = u8(Label(labelId)->text().left(63));
  long long v = 0;
  std::string_view rest = entered;
  if (!horseshoe::scanInt(rest, v)) {
    Complain(fill(Text(1033), {name, entered}));
    return false;
  }
  // The limits are compared in long long, before the cast to int below, so a large entry is
  // reported as out of range instead of wrapping round.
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
  // The decimal sign is changed in a copy, so that messages show the entry as the user typed it.
  std::string number = entered;
  modKomma(number);  // either decimal sign is read
  std::string_view rest = number;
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
  // If a field is refused, nothing is closed and the user can correct the entry.
  if (ReadFields()) accept();
}

// --- the six dialogs ---

CAlphaDialog::CAlphaDialog(QWidget* parent) : CInternDialog(103, "Alphawert ändern", false, parent) {
  AddEdit(216, "Wert:", 201);
}
void CAlphaDialog::ApplyTexts() {
  setWindowTitle(q(Text(1039)));
  SetIntField(201, 1040, 216, m_alpha);
}
bool CAlphaDialog::ReadFields() { return ReadIntField(201, 216, 0, 255, m_alpha); }

CStringDlg::CStringDlg(QWidget* parent) : CInternDialog(104, "Eingabe eines Textes", false, parent) {
  AddEdit(219, "Text:", 202, 175)->setMaxLength(1022);
}
void CStringDlg::ApplyTexts() {
  setWindowTitle(q(Text(1054)));
  Label(219)->setText(q(Text(1053)));
  // Without a stored text the field is left as it is, not cleared.
  if (m_text) Edit(202)->setText(q(*m_text));
}
bool CStringDlg::ReadFields() {
  const QString t = Edit(202)->text().left(1022);
  m_text.reset();
  // An empty entry is stored as no text at all, so a caller cannot get an empty string from here.
  if (!t.isEmpty()) m_text = u8(t);
  return true;
}

CIntDlg::CIntDlg(QWidget* parent) : CInternDialog(105, "Eingabe int-Wert", false, parent) {
  AddEdit(219, "Wert:", 220);
}
void CIntDlg::ApplyTexts() {
  setWindowTitle(q(Text(1051)));
  SetIntField(220, 1050, 219, m_value);
}
// A refused entry leaves m_value unchanged, since ReadIntField writes it only on success.
bool CIntDlg::ReadFields() { return ReadIntField(220, 219, m_min, m_max, m_value); }

CDoubleDlg::CDoubleDlg(QWidget* parent) : CInternDialog(106, "Eingabe Double-Wert", false, parent) {
  AddEdit(219, "Wert:", 220);
}
void CDoubleDlg::ApplyTexts() {
  setWindowTitle(q(Text(1051)));
  SetDoubleField(220, 1050, 219, m_value);
}
bool CDoubleDlg::ReadFields() { return ReadDoubleField(220, 219, m_min, m_max, m_value); }

CRefColorDlg::CRefColorDlg(QWidget* parent) : CInternDialog(107, "Eingabe: Referenzfarbe", true, parent) {
  AddEdit(221, "Rot:", 203, 40);
  // The field ids do not follow the colour order: green is 205 and blue is 204. Showing and
  // reading must use the same pairs of field and label.
  AddEdit(222, "Grün:", 205, 40);
  AddEdit(223, "Blau:", 204, 40);
}
void CRefColorDlg::ApplyTexts() {
  setWindowTitle(q(Text(1052)));
  SetDoubleField(203, 1043, 221, m_red);
  SetDoubleField(205, 1044, 222, m_green);
  SetDoubleField(204, 1045, 223, m_blue);
}
bool CRefColorDlg::ReadFields() {
  double r = 0, g = 0, b = 0;
  // All three go into locals first, so a bad blue value cannot leave a new red and green behind.
  // Reading stops at the first refused field, which keeps it to one message.
  if (!ReadDoubleField(203, 221, 0, 300, r) || !ReadDoubleField(205, 222, 0, 300, g) ||
      !ReadDoubleField(204, 223, 0, 300, b))
    return false;
  m_red = r;
  m_green = g;
  m_blue = b;
  // Reached only when all three components were accepted.
  m_entered = true;
  return true;
}

CColorCircleDlg::CColorCircleDlg(QWidget* parent) : CInternDialog(108, "Farbkreis", true, parent) {
  m_space = new QComboBox(this);
  m_space->setObjectName(QStringLiteral("204"));
  m_space->setMinimumWidth(ux(92));
  AddRow(217, "Farbraum:", m_space);
  AddEdit(213, "Radius:", 208, 91);
  AddLabel(218, "Mittelpunkt:");
  // The labels 205, 206 and 207 start with a placeholder text and get the axis names from
  // SetAxisLabels. They belong to the fields 209, 211 and 210, in that order.
  AddEdit(205, "Radius:", 209, 91);
  AddEdit(206, "Radius:", 211, 91);
  AddEdit(207, "Radius:", 210, 91);
  AddEdit(215, "Punktzahl:", 214, 91);
  // The list counts from 0 and the colour space from 1. The choice is stored as soon as it is
  // made, because the axis labels depend on it.
  connect(m_space, &QComboBox::currentIndexChanged, this, [this](int index) {
    m_colorSpace = index + 1;
    SetAxisLabels();
  });
}

void CColorCircleDlg::SetAxisLabels() {
  // The rows must stay in the order of the list entries in ApplyTexts: colour space 5 is a*b* and
  // takes the fifth row.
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
  // This and the next two calls also put colour names on the axis labels; SetAxisLabels at the end
  // replaces them, so it has to come after them.
  SetDoubleField(210, 1043, 207, m_L);
  SetDoubleField(209, 1044, 205, m_dim1);
  SetDoubleField(211, 1045, 206, m_dim2);
  SetIntField(214, 1046, 215, m_pointCount);
  {
    // Clearing and refilling the list changes its current index. Without the blocker, the handler
    // would overwrite m_colorSpace with 0 and then 1 before the stored choice is selected below.
    const QSignalBlocker block(m_space);
    m_space->clear();
    for (const char* item : {"xy", "uv", "u'v'", "u*v*", "a*b*", "rg"}) m_space->addItem(QString::fromUtf8(item));
    // An unknown colour space selects nothing, and the axis labels then show question marks.
    m_space->setCurrentIndex(m_colorSpace >= 1 && m_colorSpace <= 6 ? m_colorSpace - 1 : -1);
  }
  SetAxisLabels();
}

bool CColorCircleDlg::ReadFields() {
  double radius = 0, L = 0, d1 = 0, d2 = 0;
  int count = 0;
  // The fields are read into locals so that the members change together or not at all. The two
  // axis values may be negative, radius and the third value may not, and at least 3 points are
  // required. The colour space is not read here because the list's handler has already stored it.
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
