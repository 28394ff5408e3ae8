/*
 * Shows an XML subtree as a form of Qt widgets and writes the user's edits back to the tree. The
 * dialog holds one group; a group copies its subtree into a handle of its own, and its member list
 * builds a row for a plain node and a nested group for a group node. A row stores its value into
 * that copy on Enter, on loss of focus or on a click, and GetData later carries the copies into
 * their sources, innermost group first. Widgets that share a handle also share its current
 * position, so paths are kept and selected again before later access. Changes of content and
 * height travel upwards through callbacks.
 */
#include "TXMLDialogs.h"

#include <QApplication>
#include <QCheckBox>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QBoxLayout>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

#include "TLanguage.h"
#include "TProgramInfo.h"
#include "TextCodec.h"
#include "VclAnswers.h"
#include "VclErrorBox.h"
#include "qvexception.h"
#include "qvutils_helpers.h"
#include "qvutils_ini.h"
#include "qvutils_text.h"

namespace {

const char* const kSrc = "TXMLDialogs.cpp";
// Thrown when a stored path no longer leads to a node, and also when copying a group between
// handles fails.
constexpr uint32_t kNodeGone = 0x100000;
const QColor kSilver(0xC0, 0xC0, 0xC0);
const QColor kEnterColour(0xFF, 0xFF, 0xCC);  // 0xCCFFFF as 0x00BBGGRR: a pale yellow

// The buffer starts zeroed and the result code is ignored, so a call that writes nothing gives an
// empty string.
std::string wideText(QVXMLHANDLE h, uint32_t (*get)(QVXMLHANDLE, char16_t*, uint32_t, void*)) {
  char16_t buf[256] = {};
  get(h, buf, 256, nullptr);
  return qvutils::fromUtf16(buf);
}

// Asks for the size first and fetches the text in a second call, so the length is not limited by a
// fixed buffer. A failure in either call gives an empty string. The conversion goes through
// c_str(), so it stops at the first zero unit and leaves out any padding that the size included.
std::string dataString(QVXMLHANDLE h) {
  uint32_t needed = 0;
  if (ulXML_GetNodeDataString(h, nullptr, 0, &needed) != 0 || needed == 0) return {};
  std::u16string w(needed, u'\0');
  if (ulXML_GetNodeDataString(h, w.data(), needed, nullptr) != 0) return {};
  return qvutils::fromUtf16(w.c_str());
}

// A missing attribute gives an empty string, which callers turn into their default: no "v-size"
// means 5 lines, no "digits" means 4 decimals.
std::string attribute(QVXMLHANDLE h, const char* name) {
  char16_t buf[64] = {};
  uint32_t found = 0;
  ulXML_GetNodeAttribByName(h, name, buf, 64, nullptr, &found);
  return found ? qvutils::fromUtf16(buf) : std::string();
}

std::string path512(QVXMLHANDLE h, uint32_t (*get)(QVXMLHANDLE, char*, uint32_t, void*)) {
  char buf[512] = {};
  get(h, buf, sizeof buf, nullptr);
  return buf;
}

// Sets three roles because widgets take their background from different ones: labels and frames
// from Window, text fields from Base, buttons from Button. Without autoFillBackground a plain
// child widget would let its parent show through.
void paint(QWidget* w, const QColor& c) {
  QPalette p = w->palette();
  p.setColor(QPalette::Window, c);
  p.setColor(QPalette::Base, c);
  p.setColor(QPalette::Button, c);
  w->setPalette(p);
  w->setAutoFillBackground(true);
}

// Multi-line text: one line per piece between CR, LF or CR LF.
QStringList lines(const std::string& text) {
  QString s = QString::fromStdString(text);
  // CR LF has to go first; replacing single CRs before it would turn each pair into two line
  // breaks.
  s.replace("\r\n", "\n").replace('\r', '\n');
  if (s.isEmpty()) return {};
  QStringList l = s.split('\n');
  // A final line break ends the last line and does not open a new one: "a\r\nb\r" gives "a" and
  // "b", not a third empty line.
  if (l.size() > 1 && l.back().isEmpty()) l.removeLast();
  return l;
}

}  // namespace

// --- one member ------------------------------------------------------------------------------

TXMLElementForm::TXMLElementForm(QWidget* owner, QVXMLHANDLE handle) : QWidget(owner), _h(handle) {
  // The caller must have selected the member's node in the handle. The path is taken before
  // _vInit, because the _vUpdate at its end selects the node by this path.
  _sPath = path512(_h, ulXML_GetCurrentNodePath);
  paint(this, Qt::white);
  _vInit();  // FormCreate
}

// At most one of the three controls exists, chosen by the node type in _vInit. The result is null
// for a type without an editor, so callers test it.
QWidget* TXMLElementForm::_pControl() const {
  if (Edit) return Edit;
  if (Memo) return Memo;
  return CheckBox;
}

// Reads name, type and attributes from the node that is selected at construction and creates the
// matching control. Positions set here are provisional; the member list aligns the rows later
// through vSetControlLeft.
void TXMLElementForm::_vInit() {
  Label1 = new QLabel(QString::fromStdString(wideText(_h, ulXML_GetName)), this);
  Label1->adjustSize();
  Label1->move(0, 2);
  Splitter1 = new QFrame(this);
  Splitter1->setFrameShape(QFrame::VLine);
  Splitter1->setCursor(Qt::ArrowCursor);  // a divider that cannot be dragged
  ulXML_GetNodeDataType(_h, &_uType);
  switch (_uType) {
    case kXmlText:
    case kXmlLong:
    case kXmlULong:
    case kXmlFloat:
    case kXmlDouble:
    case kXmlDateTime:
      Edit = new QLineEdit(this);
      Edit->setFrame(_uType != kXmlText);
      // textEdited reports typing only, so the setText in _vUpdate does not mark the row as
      // modified.
      connect(Edit, &QLineEdit::textEdited, this, [this] { _bModified = true; });
      connect(Edit, &QLineEdit::returnPressed, this, [this] {
        if (_bModified) {
          // Cleared before storing: a rejected value opens a message box, the field loses the
          // focus, and ControlOnExit would otherwise store the same text a second time.
          _bModified = false;
          _vStoreGuarded();
        }
      });
      break;
    case kXmlMultiLineText: {
      Memo = new QPlainTextEdit(this);
      Memo->setFrameShape(QFrame::NoFrame);
      Memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
      std::string v = attribute(_h, "v-size");
      // The attribute gives the height in text lines: "small" is 3, "large" is 10, anything else
      // 5. With a font height of 15 pixels, "small" makes (15 + 2) * 3 = 51 pixels.
      int n = 5;
      if (qv::iequals(v, "small")) n = 3;
      if (qv::iequals(v, "large")) n = 10;
      Memo->setFixedHeight((QFontMetrics(Memo->font()).height() + 2) * n);
      // Unlike textEdited, textChanged also fires when the program sets the text, which is why
      // _vUpdate blocks the memo's signals.
      connect(Memo, &QPlainTextEdit::textChanged, this, [this] { _bModified = true; });
      break;
    }
    case kXmlFlag:
      CheckBox = new QCheckBox(this);
      // clicked comes from the user only; setChecked in _vUpdate does not emit it, so a refresh
      // cannot trigger a store.
      connect(CheckBox, &QCheckBox::clicked, this, [this] { _vStoreGuarded(); });
      break;
    default:
      break;
  }
  const int left = Label1->x() + Label1->width();
  Splitter1->setGeometry(left + 1, 0, 1, 20);
  if (QWidget* c = _pControl()) {
    c->installEventFilter(this);
    c->move(left + 10, 0);
    if (c != Memo) c->setFixedHeight(std::max(20, c->sizeHint().height()));
    resize(width(), c->height());
    Splitter1->setFixedHeight(c->height());
  } else {
    resize(width(), 20);
  }
  // The member list stacks rows by their heights, so the height is fixed once the control is
  // known.
  setFixedHeight(height());
  _vUpdate();
}

// Loads the node's value into the control and repaints the row for its access mode. It also serves
// to undo: after a rejected input or on leaving the field it replaces what was typed with what the
// tree holds. If the node cannot be selected, the display stays as it is.
void TXMLElementForm::_vUpdate() {
  uint32_t found = 0;
  if (ulXML_SelectNodeByPath(_h, _sPath.c_str(), &found) != 0 || !found) return;
  if (Edit) {
    std::string text;
    if (_uType == kXmlFloat || _uType == kXmlDouble) {
      double v = 0;
      ulXML_GetNodeDataDouble(_h, &v);
      // Empty, non-numeric, zero or negative text ends up as 4 digits, and larger values are cut
      // to 10: "" gives 0 and then 4, "12" gives 10.
      int digits = std::atoi(attribute(_h, "digits").c_str());
      if (digits <= 0) digits = 4;
      digits = std::min(digits, 10);
      char buf[64];
      vFormat_NumberToStringWithParamA(v, digits, 1, buf, sizeof buf);
      text = qv::screenNumber(buf);
    } else if (_uType == kXmlDateTime) {
      double v = 0;
      ulXML_GetNodeDataDouble(_h, &v);
      char buf[64];
      ulDateTime_FormatStringA(v, "%y-%m-%d %h:%n:%s:%3", buf, sizeof buf);
      text = buf;
    } else {
      text = dataString(_h);
    }
    Edit->setText(QString::fromStdString(text));
    // setText leaves the cursor at the end; moving it to the start keeps the leading digits
    // visible in a narrow field.
    if (_uType == kXmlFloat || _uType == kXmlDouble || _uType == kXmlDateTime)
      Edit->setCursorPosition(0);
  } else if (Memo) {
    // Keeps this refresh from setting _bModified through textChanged, which would cause a needless
    // store on leaving the memo.
    QSignalBlocker block(Memo);
    Memo->setPlainText(lines(dataString(_h)).join('\n'));
  } else if (CheckBox) {
    uint32_t v = 0;
    ulXML_GetNodeDataULong(_h, &v);
    CheckBox->setChecked(v != 0);
  }
  // Access 1 means read-only, and TXMLElementsForm::Init leaves out nodes with access 0. The
  // preset 2 makes the row editable if the call does not fill the value.
  uint32_t access = 2;
  ulXML_GetNodeAccess(_h, &access, nullptr);
  _bReadOnly = access == 1;
  const QColor base = _bReadOnly
                          ? kSilver
                          : (parentWidget() ? parentWidget()->palette().color(QPalette::Window)
                                            : QColor(Qt::white));
  paint(this, _bReadOnly ? kSilver : QColor(Qt::white));
  paint(Label1, _bReadOnly ? kSilver : base);
  if (Edit) {
    Edit->setReadOnly(_bReadOnly);
    paint(Edit, base);
  }
  if (Memo) {
    Memo->setReadOnly(_bReadOnly);
    paint(Memo, base);
  }
  if (CheckBox) {
    CheckBox->setEnabled(!_bReadOnly);
    paint(CheckBox, _bReadOnly ? kSilver : QColor(Qt::white));
  }
}

// Writes the control's content into the node. A value outside the node's range is replaced by a
// bound, any other rejection shows a message, and a success sets the change flag and informs the
// owner. Either way the row is reloaded at the end, so the user sees the value actually held.
// Throws if the node is gone.
void TXMLElementForm::_GetInput() {
  uint32_t found = 0;
  if (ulXML_SelectNodeByPath(_h, _sPath.c_str(), &found) != 0 || !found) {
    vError_Delete();
    throw qv::error(kNodeGone, kSrc, __LINE__, "%s", "");
  }
  uint32_t result = 0;
  if (Edit || Memo) {
    // The memo separates lines with LF while the tree gets CR LF; lines() turns them back when the
    // text is loaded.
    std::string text = (Edit ? Edit->text() : Memo->toPlainText().replace('\n', "\r\n")).toStdString();
    // A number is read with either decimal sign; the file gets the point.
    if (_uType == kXmlFloat || _uType == kXmlDouble) modKomma(text);
    uint32_t range = 0;
    result = ulXML_SetNodeDataString(_h, qvutils::toUtf16(text).c_str(), &range);
    if (result != 0 && (range & 3) != 0) {
      // Out of range: the nearest bound is stored instead.
      double lo = 0, hi = 0;
      ulXML_GetNodeRange(_h, &lo, &hi, nullptr);
      // Only the value 1 selects the lower bound, 2 and 3 select the upper one. With a range of 0
      // to 100, an input of 250 reported as 2 stores 100, and _vUpdate then shows 100.
      const double bound = range == 1 ? lo : hi;
      switch (_uType) {
        case kXmlLong:
          result = ulXML_SetNodeDataLong(_h, static_cast<int32_t>(std::trunc(bound)), nullptr);
          break;
        case kXmlULong:
          result = ulXML_SetNodeDataULong(_h, static_cast<uint32_t>(std::trunc(bound)), nullptr);
          break;
        case kXmlFloat:
          result = ulXML_SetNodeDataFloat(_h, static_cast<float>(bound), nullptr);
          break;
        case kXmlDouble:
        case kXmlDateTime:
          result = ulXML_SetNodeDataDouble(_h, bound, nullptr);
          break;
        default:
          result = 0;
          break;
      }
    }
  } else if (CheckBox) {
    result = ulXML_SetNodeDataULong(_h, CheckBox->isChecked() ? 1 : 0, nullptr);
  }
  if (result != 0) {
    vError_Delete();
    vcl::iMessageBox(TLanguage::TLanguageString("Falsche Eingabe", "Wrong input"), "", vcl::MB_OK | vcl::MB_ICONERROR, this);
  } else {
    _bChanged = true;
    if (_changed) _changed(this);
  }
  _vUpdate();
}

// Common entry for the three triggers of a store: Enter, loss of focus and a click on the check
// box. _GetInput can throw, so it runs as a user action here and is not called directly from the
// event handlers.
void TXMLElementForm::_vStoreGuarded() {
  vcl::vRunUserAction(kSrc, [this] { _GetInput(); });
}

// Highlights the field being edited; check boxes and read-only fields keep their colour. The flag
// starts clear on each entry, so leaving without typing stores nothing.
void TXMLElementForm::ControlOnEnter() {
  QWidget* c = _pControl();
  if (!c || c == CheckBox || _bReadOnly) return;
  paint(c, kEnterColour);
  _bModified = false;
}

void TXMLElementForm::ControlOnExit() {
  QWidget* c = _pControl();
  if (!c || c == CheckBox) return;
  if (_bModified) {
    // Cleared first for the same reason as on Enter: the store may open a message box and move the
    // focus again.
    _bModified = false;
    _vStoreGuarded();
  }
  _vUpdate();  // back to the colour of the mode
}

// Focus events are only observed and still reach the control. Up and Down are consumed even when
// the focus does not move, except in the memo, which needs them to move its cursor between lines.
bool TXMLElementForm::eventFilter(QObject* watched, QEvent* event) {
  if (watched == _pControl()) {
    if (event->type() == QEvent::FocusIn) ControlOnEnter();
    if (event->type() == QEvent::FocusOut) ControlOnExit();
    if (event->type() == QEvent::KeyPress && watched != Memo) {
      auto* key = static_cast<QKeyEvent*>(event);
      if (key->key() == Qt::Key_Up || key->key() == Qt::Key_Down) {
        // Up and Down walk through the controls of the form.
        if (QWidget* w = window()) {
          QWidget* next = key->key() == Qt::Key_Down ? _pControl()->nextInFocusChain()
                                                     : _pControl()->previousInFocusChain();
          // The focus chain is a ring, and the check keeps the focus on widgets inside this
          // window.
          if (next && w->isAncestorOf(next)) next->setFocus(Qt::TabFocusReason);
        }
        return true;
      }
    }
  }
  return QWidget::eventFilter(watched, event);
}

// The right edge of the label. The member list takes the largest of these as the common column for
// its rows.
int TXMLElementForm::iGetControlLeft() const { return Label1->x() + Label1->width(); }

// Width needed to show the whole value when the label column ends at controlLeft. With controlLeft
// 80 and a text 60 pixels wide, an edit field needs 72, so the row needs 80 + 5 + 72 + 4 = 161,
// provided the field's own minimum is not larger.
int TXMLElementForm::iMinimumWidth(int controlLeft) const {
  int control = 0;
  if (Edit) {
    const QFontMetrics fm(Edit->font());
    control = std::max(Edit->minimumSizeHint().width(), fm.horizontalAdvance(Edit->text()) + 12);
  } else if (Memo) {
    control = 150;
  } else if (CheckBox) {
    control = CheckBox->sizeHint().width();
  }
  return controlLeft + 5 + control + 4;  // as vSetControlLeft and resizeEvent place it
}

// x is the common right edge of the labels. For x = 80 a label 50 wide moves to 30, the divider to
// 81 and the control to 85, so labels line up on the right and controls on the left.
void TXMLElementForm::vSetControlLeft(int x) {
  Label1->move(x - Label1->width(), Label1->y());
  Splitter1->move(x + 1, 0);
  if (QWidget* c = _pControl())
    c->setGeometry(x + 5, 0, std::max(10, width() - 5 - (x + 5)), c->height());
}

void TXMLElementForm::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (QWidget* c = _pControl()) c->resize(std::max(10, width() - 4 - c->x()), c->height());
}

// --- member list -----------------------------------------------------------------------------

TXMLElementsForm::TXMLElementsForm(QWidget* owner, QVXMLHANDLE handle, std::string path)
    : QWidget(owner), _h(handle), _sPath(std::move(path)) {}

// Builds one child per visible node below the path; an empty path stands for the first node at the
// root. If the path is not found, the list stays empty.
void TXMLElementsForm::Init() {
  uint32_t found = 0;
  if (_sPath.empty()) {
    ulXML_SetPath(_h, "/", &found);
    ulXML_SelectNodeByIndex(_h, 0, &found);
  } else {
    ulXML_SetPath(_h, _sPath.c_str(), &found);
  }
  if (!found) {
    vError_Delete();
    return;
  }
  // The given path may depend on the current position, as "~/items" does, so it is replaced by the
  // path the library reports before the loop moves that position.
  _sPath = path512(_h, ulXML_GetCurrentPath);
  uint32_t count = 0;
  ulXML_GetNumberOfNodes(_h, &count);
  int maxLeft = 0;
  std::vector<TXMLElementForm*> elements;
  for (uint32_t i = 0; i < count; ++i) {
    // Set again on every pass, because creating the previous child may have moved the position of
    // the shared handle.
    ulXML_SetPath(_h, _sPath.c_str(), &found);
    ulXML_SelectNodeByIndex(_h, i, &found);
    if (!found) continue;
    uint32_t access = 2, type = 0;
    ulXML_GetNodeAccess(_h, &access, nullptr);
    if (access == 0) continue;  // hidden
    ulXML_GetNodeDataType(_h, &type);
    QWidget* child = nullptr;
    if (type == kXmlGroup) {
      auto* g = new TXMLGroupForm(this, _h, "~");
      // Set before Init, because Init ends in MinimizeBox, which already calls it. The group is
      // not in _children at that moment; the _vStack after the loop gives it its place.
      g->vSetMinimizeCallback([this] { GroupFormMinimizeCallback(); });
      g->vSetChangedCallback([this](QWidget* s) { ChangedCallback(s); });
      g->Init();
      child = g;
    } else {
      auto* e = new TXMLElementForm(this, _h);
      e->vSetChangedCallback([this](QWidget* s) { ChangedCallback(s); });
      maxLeft = std::max(maxLeft, e->iGetControlLeft());
      elements.push_back(e);
      child = e;
    }
    _children.push_back(child);
  }
  _iControlLeft = maxLeft;
  // A second pass is needed because the common column is known only after every label has been
  // measured.
  for (TXMLElementForm* e : elements) {
    e->resize(std::max(e->iMinimumWidth(maxLeft), width() - 20), e->height());
    e->vSetControlLeft(maxLeft);
  }
  _vStack();
}

// The 20 is the indent used by _vStack. Nested groups ask their own lists, so each level adds
// another 20.
int TXMLElementsForm::iMinimumWidth() const {
  int width = 0;
  for (QWidget* c : _children) {
    if (auto* e = qobject_cast<TXMLElementForm*>(c)) width = std::max(width, 20 + e->iMinimumWidth(_iControlLeft));
    if (auto* g = qobject_cast<TXMLGroupForm*>(c)) width = std::max(width, 20 + g->iMinimumWidth());
  }
  return width;
}

// Places the children below each other with a gap of one pixel and fixes the list's height to the
// sum. Heights of 20, 20 and 60 give tops of 0, 21 and 42 and a list height of 103. Must run again
// whenever a child changes its height.
void TXMLElementsForm::_vStack() {
  int top = 0;
  for (QWidget* c : _children) {
    c->setGeometry(20, top, std::max(c->width(), width() - 20), c->height());
    c->show();
    top += c->height() + 1;
  }
  setFixedHeight(top);
}

// Lets the nested groups write their copies into this handle first. Plain rows need no step here,
// since they stored their values when edited. The final call has no buffer and only measures; its
// result code tells whether the list can be written.
uint32_t TXMLElementsForm::GetData() {
  for (QWidget* c : _children)
    if (auto* g = qobject_cast<TXMLGroupForm*>(c))
      if (uint32_t r = g->GetData(nullptr)) return r;
  uint32_t needed = 0;
  return ulXML_WriteToBuffer(_h, _sPath.c_str(), nullptr, 0, &needed);
}

void TXMLElementsForm::ClearChange() {
  _bChanged = false;
  for (QWidget* c : _children) {
    if (auto* g = qobject_cast<TXMLGroupForm*>(c)) g->ClearChange();
    if (auto* e = qobject_cast<TXMLElementForm*>(c)) e->ClearChange();
  }
}

// Passes on this list as the sender, not the row that changed, so each level knows only its direct
// child.
void TXMLElementsForm::ChangedCallback(QWidget*) {
  _bChanged = true;
  if (_changed) _changed(this);
}

void TXMLElementsForm::GroupFormMinimizeCallback() {
  // Restacking comes first, because the group above reads this list's new height in its callback.
  _vStack();
  if (_minimize) _minimize();
}

void TXMLElementsForm::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  for (QWidget* c : _children) c->resize(std::max(10, width() - c->x()), c->height());
}

// --- group ----------------------------------------------------------------------------------

TXMLGroupForm::TXMLGroupForm(QWidget* owner, QVXMLHANDLE source, std::string path)
    : QWidget(owner), _source(source), _sPath(std::move(path)) {
  setWindowTitle("XMLGroupForm");
  Panel1 = new QFrame(this);
  Panel1->setFocusPolicy(Qt::StrongFocus);
  Panel1->setGeometry(0, 0, 300, 17);
  paint(Panel1, palette().color(QPalette::Button));
  ImageMinus = new QLabel(QString::fromUtf8("\xE2\x88\x92"), Panel1);
  ImagePlus = new QLabel("+", Panel1);
  for (QLabel* image : {ImageMinus, ImagePlus}) {
    image->setGeometry(3, 3, 11, 11);
    image->setAlignment(Qt::AlignCenter);
    image->installEventFilter(this);
  }
  ImagePlus->hide();
  // This text stays until Init finds a name. TXMLGroupDlg compares the caption with it to decide
  // whether the group can supply the window title, so both places must use the same string.
  lbGroup = new QLabel("XMLGroupForm", Panel1);
  QFont bold = lbGroup->font();
  bold.setBold(true);
  lbGroup->setFont(bold);
  lbGroup->setFocusPolicy(Qt::StrongFocus);
  lbGroup->move(18, 1);
  lbGroup->installEventFilter(this);
  Panel1->installEventFilter(this);
  Panel2 = new QWidget(this);
  Panel2->setGeometry(0, 17, 300, 0);
  resize(300, 17);
}

TXMLGroupForm::~TXMLGroupForm() {
  // Deleted by hand because Qt would remove the list with the other children only after this body,
  // when the handle is already gone.
  delete _pElements;  // the list borrows the copy handle
  _pElements = nullptr;
  if (_copy) ulXML_DeleteHandle(&_copy);
}

QString TXMLGroupForm::sCaption() const { return lbGroup->text(); }

// Copies the subtree into a handle of its own by writing it to a buffer and parsing that, then
// builds the member list on the copy. Edits therefore leave the source alone until GetData. If a
// step fails, the group stays a bare header without a list.
void TXMLGroupForm::Init() {
  uint32_t found = 0;
  ulXML_SetPath(_source, _sPath.c_str(), &found);
  _sPath = path512(_source, ulXML_GetCurrentPath);
  ulXML_CreateHandle(&_copy);
  // The names follow the screen's language, whatever language the tree's owner reads it in.
  ulXML_SetLanguage(_copy, TLanguage::isEnglisch() ? "ENU" : "DEU");
  uint32_t needed = 0;
  // This call only measures; the next one fills a buffer of that size.
  if (ulXML_WriteToBuffer(_source, _sPath.c_str(), nullptr, 0, &needed) == 0) {
    std::string buf(needed, '\0');
    if (ulXML_WriteToBuffer(_source, _sPath.c_str(), buf.data(), needed, nullptr) == 0 &&
        ulXML_ParseBuffer(_copy, buf.c_str()) == 0) {
      ulXML_SetPath(_copy, "/", &found);
      ulXML_SelectNodeByIndex(_copy, 0, &found);
      if (found) {
        QString name = QString::fromStdString(wideText(_copy, ulXML_GetName));
        lbGroup->setText(name);
        lbGroup->adjustSize();
        setWindowTitle(name);
        _pElements = new TXMLElementsForm(Panel2, _copy, "~/items");
        _pElements->vSetChangedCallback([this](QWidget* s) { ChangedCallback(s); });
        _pElements->vSetMinimizeCallback([this] { GroupFormMinimizeCallback(); });
        // The width must be set before Init, which sizes the rows from it; the height follows from
        // the rows.
        _pElements->resize(width(), 0);
        _pElements->Init();
        _pElements->move(0, 0);
        _pElements->show();
        _vFitToList();
      }
    }
  }
  vError_Delete();
  _iExpandedHeight = height();
  // Applies the starting state to icons and height and tells the owner about the final height.
  MinimizeBox(_bCollapsed);
}

int TXMLGroupForm::iMinimumWidth() const {
  const int title = lbGroup->x() + lbGroup->sizeHint().width() + 4;
  return std::max(title, _pElements ? _pElements->iMinimumWidth() : 0);
}

// With a list height of 103 and the header's 17 pixels the expanded height is 120. While
// collapsed, the new height is only remembered and takes effect when the group is opened.
void TXMLGroupForm::_vFitToList() {
  const int listHeight = _pElements ? _pElements->height() : 0;
  Panel2->resize(width(), listHeight);
  if (!_bCollapsed) setFixedHeight(Panel2->y() + listHeight);
  _iExpandedHeight = Panel2->y() + listHeight;
}

// Collapsing shrinks the group to its header; the members are clipped, not destroyed, and keep
// their values. The callback comes last so that the owner stacks with the new height.
void TXMLGroupForm::MinimizeBox(bool collapse) {
  _bCollapsed = collapse;
  setFixedHeight(collapse ? Panel1->height() : _iExpandedHeight);
  ImagePlus->setVisible(collapse);
  ImageMinus->setVisible(!collapse);
  if (_minimize) _minimize();
}

void TXMLGroupForm::GroupFormMinimizeCallback() {
  _vFitToList();
  if (_minimize) _minimize();
}

void TXMLGroupForm::ChangedCallback(QWidget*) {
  _bChanged = true;
  if (_changed) _changed(this);
}

void TXMLGroupForm::ClearChange() {
  _bChanged = false;
  if (_pElements) _pElements->ClearChange();
}

// Writes the copy back over the group's node in the source, and into target as well if one is
// given. The nested groups must go first, since their sources are this copy. Both handles need
// their node selected before copying: the source by its stored path, the copy at its first root
// node. Failures here throw; a nonzero result comes only from the member list.
uint32_t TXMLGroupForm::GetData(QVXMLHANDLE target) {
  if (_pElements)
    if (uint32_t r = _pElements->GetData()) return r;
  uint32_t found = 0;
  if (ulXML_SelectNodeByPath(_source, _sPath.c_str(), &found) != 0 || !found) {
    vError_Delete();
    throw qv::error(kNodeGone, kSrc, __LINE__, QV_LANG("XML: kein Knoten '%s'", "XML: no node '%s'"), _sPath.c_str());
  }
  ulXML_SetPath(_copy, "/", &found);
  if (ulXML_SelectNodeByIndex(_copy, 0, &found) != 0 || !found) {
    vError_Delete();
    throw qv::error(kNodeGone, kSrc, __LINE__, "%s", QV_LANG("XML: leere Gruppe", "XML: empty group"));
  }
  if (ulXML_CopyFromHandle(_source, _copy) != 0) {
    vError_Delete();
    throw qv::error(
        kNodeGone, kSrc, __LINE__, "%s",
        QV_LANG("XML: die Gruppe kann nicht zurückgeschrieben werden", "XML: the group cannot be written back"));
  }
  if (target && ulXML_CopyFromHandle(target, _copy) != 0) {
    vError_Delete();
    throw qv::error(kNodeGone, kSrc, __LINE__, "%s",
                    QV_LANG("XML: die Gruppe kann nicht kopiert werden", "XML: the group cannot be copied"));
  }
  return 0;
}

// Pressing an icon or double-clicking the header toggles the group, and both are consumed. Other
// events continue to the widget after the focus or colour has been adjusted.
bool TXMLGroupForm::eventFilter(QObject* watched, QEvent* event) {
  const bool image = watched == ImageMinus || watched == ImagePlus;
  const bool title = watched == lbGroup || watched == Panel1;
  if (image && event->type() == QEvent::MouseButtonPress) {
    MinimizeBox(!_bCollapsed);  // once per press
    lbGroup->setFocus();
    return true;
  }
  if (title && event->type() == QEvent::MouseButtonDblClick) {
    MinimizeBox(!_bCollapsed);
    return true;
  }
  if (title && event->type() == QEvent::MouseButtonPress &&
      static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
    lbGroup->setFocus();
  if (title && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
    // Both widgets are asked, so the header stays dark when the focus moves from one to the other.
    const bool focused = lbGroup->hasFocus() || Panel1->hasFocus();
    paint(Panel1, palette().color(focused ? QPalette::Dark : QPalette::Button));
  }
  return QWidget::eventFilter(watched, event);
}

// Hands the new width down to header and list; the list's own resizeEvent passes it on to the
// rows. Heights are left to _vFitToList and MinimizeBox.
void TXMLGroupForm::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  Panel1->resize(width(), Panel1->height());
  Panel2->resize(width(), Panel2->height());
  if (_pElements) _pElements->resize(width(), _pElements->height());
}

// --- dialog ---------------------------------------------------------------------------------

TXMLGroupDlg::TXMLGroupDlg(QWidget* owner, QVXMLHANDLE handle, bool viewer)
    : QDialog(owner), _h(handle), _bViewer(viewer) {
  char buf[256] = {};
  // The caller must have selected the group's node in the handle before opening the dialog.
  ulXML_GetCurrentNodePath(_h, buf, sizeof buf, nullptr);
  _sPath = buf;
  setMinimumSize(320, 200);
  resize(480, 400);
  Panel2 = new QScrollArea(this);
  // The group takes the width of the area, at least what its labels and values need.
  Panel2->setWidgetResizable(true);
  btOk = new QPushButton("Ok", this);
  btCancel = new QPushButton(this);
  btClose = new QPushButton(this);
  connect(btOk, &QPushButton::clicked, this, &TXMLGroupDlg::btOkClick);
  connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(btClose, &QPushButton::clicked, this, &QDialog::accept);
  auto* top = new QVBoxLayout(this);
  top->setContentsMargins(0, 0, 0, 8);
  top->addWidget(Panel2, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(btOk);
  if (!_bViewer) buttons->addSpacing(120);
  buttons->addWidget(btCancel);
  buttons->addWidget(btClose);
  buttons->addStretch();
  top->addLayout(buttons);
  // FormCreate
  ulXML_SetPath(_h, _sPath.c_str(), nullptr);
  vError_Delete();
  // Created without a parent, since setWidget below makes the scroll area its owner. The width is
  // set before Init because the rows are laid out from it, and the minimum width after Init
  // because it is measured from the finished rows.
  _pGroup = new TXMLGroupForm(nullptr, _h, "~");
  _pGroup->resize(Panel2->viewport()->width(), _pGroup->height());
  _pGroup->Init();
  _pGroup->setMinimumWidth(_pGroup->iMinimumWidth());
  Panel2->setWidget(_pGroup);
  btOk->setVisible(!_bViewer);
  btCancel->setVisible(!_bViewer);
  btClose->setVisible(_bViewer);
  // Sets the general title, so it has to run before the group's name replaces it.
  _vTranslate();
  if (_pGroup->sCaption() != "XMLGroupForm") setWindowTitle(_pGroup->sCaption());
}

void TXMLGroupDlg::_vTranslate() {
  setWindowTitle(QString::fromUtf8(TLanguage::TLanguageString("XML-Daten", "XML-Data")));
  btCancel->setText(QString::fromUtf8(TLanguage::TLanguageString("Abbrechen", "Cancel")));
  btClose->setText(QString::fromUtf8(TLanguage::TLanguageString("Schließen", "Close")));
}

// Writes back only if something was changed. If that fails, the dialog stays open with the input
// still in the copies. Cancel needs no undo, because edits reach the dialog's handle only through
// this call.
void TXMLGroupDlg::btOkClick() {
  bool ok = vcl::vRunUserAction(kSrc, [this] {
    if (_pGroup->bIsChanged()) _pGroup->GetData(nullptr);
  });
  if (ok) accept();
}

#include "moc_TXMLDialogs.cpp"
