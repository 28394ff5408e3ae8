// Checks of what a form shows, for tests of the Qt forms: does every text fit the room its
// widget gives it, and the test application these checks run in (offscreen, with pinned fonts
// and style, so a form measures the same on every machine).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <QSize>
#include <QString>

class QImage;
class QPoint;
class QWidget;

namespace qvtest {

// One text a user cannot read whole.
struct TTextMisfit {
  std::string sWidget;   // class and object path inside the form ("QLabel GroupBox3/Label4")
  std::string sText;     // the text, or the part of a widget it belongs to ("tab 2: Zusatzdaten")
  std::string sProblem;  // what is wrong ("needs 98x15 px, has 80x15", "cut by GroupBox3", ...)
};

// Walks every visible widget of `form` (which must be shown) and measures each text with the
// widget's own font against the room the widget gives it: labels, buttons, check boxes, radio
// buttons, group titles, line edit and number field contents, combo box items, tab texts,
// header sections, item view cells, menu bar entries and the lines of text fields that wrap
// (a QPlainTextEdit without a scroll bar of its own). Also reports text and controls cut
// by a parent and controls lying on each other. Contents of scroll areas may scroll; line
// edits holding an absolute path show its end (the file name) and are not measured.
std::vector<TTextMisfit> vFindTextMisfits(QWidget& form);

// Texts of `form` (which must be shown) that are not in the language in use: captions, menus,
// buttons, group and tab titles and column headers holding words of the other language, and
// numbers anywhere (fields, table, list and tree cells included) written with the decimal sign the screen does not use
// (qv::cGetScreenDecimalSeparator). Paths and file names are the user's and do not count, nor
// are the words of a widget whose property "qvUserText" is true (tabs named after the data).
// A widget whose property "qvNoDecimal" is true shows no decimal number (a version "1.2" keeps
// its point on every screen): its sign does not count.
std::vector<TTextMisfit> vFindForeignTexts(QWidget& form);

// Words of the language not in use found in a message (an error box's text, a question): the
// words of the forms' check and words that sentences about files and values use ("Cannot",
// "doesn't", "ist", "kann", ...). Text in quotes ('...', "...") and paths are the user's and do
// not count. Empty when the message speaks the screen's language only.
std::vector<std::string> vsForeignWords(const std::string& text);

// A message request of the scripted answers ("message: Caption: text\ndetails: ...") checked as
// a user reads it: its text (the details left out) names `file` and holds no word of the other
// language; one failure names what is wrong.
void vExpectMessageNamesFileInScreenLanguage(const std::string& request, const std::string& file);

// The screens every window must fit in both languages: a 1280 x 1024 one and a wide, low
// 1600 x 900 one.
const std::vector<QSize>& vszCheckScreens();

// What keeps the shown window `form` from fitting a screen of size `screen`: its frame larger
// than the screen, at the least size its layouts and its own minimum allow or at the size it
// has; and a page lying in a scroll area that sizes its page to its room (a QScrollArea with a
// resizable widget) but is wider than that room, so the user scrolls sideways to see it. Lists,
// tables and pictures scroll inside themselves and do not count, except a view whose property
// "qvNoSideways" is true (a page of fields, as the ini editor's entries): it must not scroll
// sideways either.
std::vector<TTextMisfit> vFindScreenMisfits(QWidget& form, const QSize& screen);

// One test failure naming `formName` and listing every misfit, or nothing when all fit.
void vExpectTextsFit(QWidget& form, const std::string& formName);

// Shows `form` offscreen at its size (a top-level form not sized by its code gets its layout's
// size), lets layouts settle, and checks it as placed on each screen of vszCheckScreens (shrunk
// to the screen's room as the program places windows, never below its least size): that it
// fits the screen (vFindScreenMisfits), that its texts fit and are in the language in use
// (vFindForeignTexts). Writes its picture to the screenshots folder as `<name>.png` (on the
// first screen; `<name>_<w>x<h>.png` for another screen where the window has another size).
// Then visits every enabled page of its tab widgets (nested ones too) as a user clicking the
// tabs, checks each and writes `<name>_page<i>[_page<j>].png`; the pages shown before and the
// window's size are given back at the end. One failure lists every misfit found.
void vCheckForm(QWidget& form, const std::string& name);

// Types `text` into `field` as a user does: its window active, the field given the focus,
// everything it shows selected (Ctrl+A), then the keys one by one, and the key that ends the
// entry (Tab, Enter, ...; 0 leaves the entry unfinished). The field's window must be shown.
void vTypeKeys(QWidget& field, const QString& text, int finishKey = 0x01000001 /* Qt::Key_Tab */);
// The same, calling `afterKey` after every key with the text typed so far (the finishing key
// aside), so a test sees what the field shows while the user types.
void vTypeKeys(QWidget& field, const QString& text, int finishKey,
               const std::function<void(const QString& typedSoFar)>& afterKey);

// Turns the mouse wheel `notches` notches (positive: away from the user) over the middle of
// `over`, as the window system delivers it: to the widget under the pointer, which passes it
// to its parents when it does not take it, and which takes the focus if its policy says so.
void vRollWheel(QWidget& over, int notches);

// A right click at `at` in `on` as the window system delivers it: the press (which gives the
// focus as a click does), the context menu event the window makes of it, the release.
void vRightClick(QWidget& on, const QPoint& at);

// A picture of the window `form` with the small windows that belong to it laid over it
// where they stand (notes beside number fields, tool tips of its widgets); the picture
// grows to hold them.
QImage imGrabWithPopups(QWidget& form);
// The same picture written to the screenshots folder as `<name>.png`.
void vWritePicture(QWidget& form, const std::string& name);

// Runs `f` once in German and once in English ("de", "en"), German again afterwards.
void vInEachLanguage(const std::function<void(const std::string& language)>& f);
// The same, then, where it is installed, once more in each language with a wider font as the
// application's: DejaVu Sans, what Qt's "Sans Serif" becomes on a Linux desktop without font
// settings, wider than the pinned font (its digits by about an eighth) and higher. The forms
// `f` makes then are built in it; vCheckForm checks only that they fit their screens (texts
// are measured in the pinned font) and names their pictures `<name>_widefont`. The pinned font
// comes back afterwards.
void vInEachLanguageAndFont(const std::function<void(const std::string& language)>& f);
// Whether `f` of vInEachLanguageAndFont runs in the wider font now.
bool bInWideFont();

// Where a test writes the picture of a view: the build tree's screenshots/ folder (made when
// missing), file `name`.
std::string sScreenshotFile(const std::string& name);

// The application object widget tests need, made once per test program: offscreen, the
// Fusion style, and only the Liberation fonts (when installed) with every family a form asks
// for resolved to one of them, at a fixed size. So text widths and the checks above do not
// depend on the fonts, style or display settings of the machine.
void vEnsureTestApplication();

}  // namespace qvtest
