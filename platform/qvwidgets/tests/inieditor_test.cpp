#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTreeWidget>
#include <functional>

#include "FormCheck.h"
#include "QVMemIniFile.h"
#include "QvTestSupport.h"
#include "TestEnvironment.h"
#include "TDoubleEdit.h"
#include "TIniFileEditForm.h"
#include "TLanguage.h"
#include "TScriptedAnswers.h"
#include "TWrapEdit.h"

namespace {

class IniEditor : public ::testing::Test {
 protected:
  void SetUp() override {
    vcl::vEnsureTestApplication();
    templ.vReadFromString(
        "[Sektion]\r\n"
        "Lampe=Lampe|Lamp\r\n"
        "Lvk=LVK|LID\r\n"
        "[Lampe]\r\n"
        "Typ=text(20);caption(Lampentyp|Lamp type)\r\n"
        "Temperatur=float;unit(°C);min(-50);max(150)\r\n"
        "Anzahl=integer;min(0);max(10)\r\n"
        "Bearbeiten=button;caption(Bearbeiten...|Edit...)\r\n"
        "Intern=string;level(3)\r\n"
        "[Lvk]\r\n"
        "Lichtstrom=float;unit(lm)\r\n"
        "Datum=date;readonly\r\n"
        "Ort=text;default(Halle 1)\r\n"
        "[NichtGelistet]\r\n"
        "X=string\r\n");
    data.vReadFromString(
        "[Lampe]\r\nTyp=HIT 70 W\r\nTemperatur=25.5\r\nAnzahl=2\r\nSeriennummer=A-17\r\n"
        "[Lvk]\r\nLichtstrom=6500\r\nDatum=12.03.2024\r\n[NichtGelistet]\r\nX=1\r\n");
  }
  // The editor on the template and the data, shown small enough for a remark to wrap.
  void vShowSmall(TIniFileEditForm& ed) {
    ed.resize(420, 220);
    ed.vReadTemplate(templ, "Sektion");
    ed.vReadIni(data);
    ed.show();
    QCoreApplication::processEvents();
  }
  QVMemIniFile templ, data;
};

TEST_F(IniEditor, BuildsFromTemplateAndUserTemplateAndWritesBack) {
  TIniFileEditForm ed;
  QVMemIniFile user;
  user.vReadFromString("[Zusatz]\r\nPruefer=string\r\n");
  ed.vReadTemplate(templ, "Sektion", &user);
  ed.vReadIni(data);
  EXPECT_EQ(ed.vsGetSections(), (std::vector<std::string>{"Lampe", "Lvk", "Zusatz"}));
  // keys the template does not name still show, after the template's
  EXPECT_EQ(ed.vsGetKeys("Lampe"),
            (std::vector<std::string>{"Typ", "Temperatur", "Anzahl", "Bearbeiten", "Intern", "Seriennummer"}));
  EXPECT_FALSE(ed.bSectionExists("NichtGelistet"));
  EXPECT_EQ(ed.sReadString("Lampe", "Seriennummer", ""), "A-17");
  EXPECT_EQ(ed.dReadFloat("lampe", "TEMPERATUR", 0), 25.5);  // names without case
  EXPECT_EQ(ed.iReadInteger("Lampe", "Anzahl", 0), 2);
  EXPECT_EQ(ed.sReadString("Lvk", "Ort", ""), "Halle 1");  // template default
  EXPECT_EQ(ed.dReadFloat("Lvk", "Fehlt", -1), -1);
  auto* temp = qobject_cast<TDoubleEdit*>(ed.pGetControl("Lampe", "Temperatur"));
  ASSERT_NE(temp, nullptr);
  EXPECT_EQ(temp->Value(), 25.5);
  EXPECT_EQ(temp->MaxValue(), 150);

  ed.vWriteString("Lampe", "Typ", "Glühlampe 60 W");
  ed.vWriteFloat("Lvk", "Lichtstrom", 710.25);
  QVMemIniFile out;
  ed.vWriteIni(out);
  EXPECT_EQ(out.sReadString("Lampe", "Typ", ""), "Glühlampe 60 W");
  EXPECT_EQ(out.sReadString("Lvk", "Lichtstrom", ""), "710.25");
  EXPECT_FALSE(out.bValueExists("Lampe", "Bearbeiten"));  // buttons hold no value
  // the unit caption and texts reach the file as Windows-1252
  ed.vWriteString("Lampe", "Typ", "20 °C");
  QVMemIniFile again;
  ed.vWriteIni(again);
  const std::string bytes = again.sGetFileText();
  EXPECT_NE(bytes.find("Typ=20 \xB0" "C\r\n"), std::string::npos) << bytes;
  EXPECT_EQ(ed.pGetTree()->topLevelItem(0)->child(1)->text(2), QString::fromUtf8("°C"));
}

// Numbered keys of a family the template describes ("Typ%d") show its caption with their
// number as users count, in the language of the screen; other keys keep their name, and the
// family itself is no entry (the lamps' keys used to show as raw "Lichtstrom0").
TEST_F(IniEditor, NumberedKeysTakeTheirFamilysCaption) {
  QVMemIniFile numbered;
  numbered.vReadFromString(
      "[Sektion]\r\nLampe=Lampe|Lamp\r\n[Lampe]\r\nAnzahl=integer;caption(Anzahl|Number)\r\n"
      "Lichtstrom%d=text;unit(lm);caption(Lichtstrom der Lampe %d|Luminous flux of lamp %d)\r\n");
  QVMemIniFile lamps;
  lamps.vReadFromString(
      "[Lampe]\r\nAnzahl=2\r\nLichtstrom0=800\r\nlichtstrom1=650\r\nLichtstrom=1\r\nLichtstromX=2\r\n"
      "Lichtstrom1a=3\r\n");
  struct Case {
    bool english;
    std::vector<QString> captions;
  } cases[] = {
      {false, {"Anzahl", "Lichtstrom der Lampe 1", "Lichtstrom der Lampe 2", "Lichtstrom", "LichtstromX", "Lichtstrom1a"}},
      {true, {"Number", "Luminous flux of lamp 1", "Luminous flux of lamp 2", "Lichtstrom", "LichtstromX", "Lichtstrom1a"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.english ? "English" : "German");
    c.english ? TLanguage::setEnglisch() : TLanguage::setDeutsch();
    TIniFileEditForm ed;
    ed.vReadTemplate(numbered, "Sektion");
    ed.vReadIni(lamps);
    QTreeWidgetItem* section = ed.pGetTree()->topLevelItem(0);
    ASSERT_EQ(section->childCount(), int(c.captions.size()));
    for (int i = 0; i < section->childCount(); ++i) EXPECT_EQ(section->child(i)->text(0), c.captions[size_t(i)]) << i;
    EXPECT_EQ(section->child(1)->text(2), "lm");
    // A key written later joins its family too, and every value goes back under its own key.
    ed.vWriteString("Lampe", "Lichtstrom2", "500");
    EXPECT_EQ(section->child(section->childCount() - 1)->text(0),
              c.english ? "Luminous flux of lamp 3" : "Lichtstrom der Lampe 3");
    QVMemIniFile out;
    ed.vWriteIni(out);
    EXPECT_EQ(out.sReadString("Lampe", "Lichtstrom0", ""), "800");
    EXPECT_EQ(out.sReadString("Lampe", "Lichtstrom2", ""), "500");
    EXPECT_FALSE(out.bValueExists("Lampe", "Lichtstrom%d"));
    // Read again without the second lamp (its count dropped), the section lists what the data
    // hold: keys the template names stay, the others the data lost go.
    QVMemIniFile one;
    one.vReadFromString("[Lampe]\r\nLichtstrom0=800\r\nLichtstromX=2\r\n");
    ed.vRefreshSection(one, "Lampe");
    std::vector<QString> left;
    for (int i = 0; i < section->childCount(); ++i) left.push_back(section->child(i)->text(0));
    EXPECT_EQ(left, (std::vector<QString>{c.captions[0], c.captions[1], "LichtstromX"}));
    EXPECT_FALSE(ed.bEntryExists("Lampe", "Lichtstrom1"));
    EXPECT_TRUE(ed.bEntryExists("Lampe", "Anzahl"));
  }
  TLanguage::setDeutsch();
}

TEST_F(IniEditor, ButtonAnswerEditExitAndChangeFlag) {
  TIniFileEditForm ed;
  ed.vReadTemplate(templ, "Sektion");
  ed.vReadIni(data);
  ed.show();
  EXPECT_FALSE(ed.bIsChange());
  QObject* pressed = nullptr;
  ed.vSetControlAnswer("Lampe", "Bearbeiten", [&](QObject* sender) { pressed = sender; });
  int exits = 0;
  double seen = 0;
  ed.vSetControlAnswer("Lvk", "Lichtstrom", [&](QObject* sender) {
    if (ed.bOnEditExit(sender) && ed.bIsChange()) {
      ++exits;
      seen = ed.dReadFloat("Lvk", "Lichtstrom", 0);
    }
  });
  auto* button = qobject_cast<QPushButton*>(ed.pGetControl("Lampe", "Bearbeiten"));
  ASSERT_NE(button, nullptr);
  QTest::mouseClick(button, Qt::LeftButton);
  EXPECT_EQ(pressed, button);

  auto* flux = qobject_cast<TDoubleEdit*>(ed.pGetControl("Lvk", "Lichtstrom"));
  ASSERT_NE(flux, nullptr);
  qvtest::vTypeKeys(*flux, "7000,5", Qt::Key_Return);
  EXPECT_EQ(exits, 1);
  EXPECT_EQ(seen, 7000.5);
  EXPECT_TRUE(ed.bIsChange());

  // a text field without an answer is taken by the editor itself
  ed.vSetChange(false);
  auto* typ = qobject_cast<TWrapEdit*>(ed.pGetControl("Lampe", "Typ"));
  ASSERT_NE(typ, nullptr);
  qvtest::vTypeKeys(*typ, "LED", Qt::Key_Tab);
  EXPECT_EQ(ed.sReadString("Lampe", "Typ", ""), "LED");
  EXPECT_TRUE(ed.bIsChange());
  // a read-only key and a read-only editor take nothing
  auto* datum = qobject_cast<QLineEdit*>(ed.pGetControl("Lvk", "Datum"));
  EXPECT_TRUE(datum->isReadOnly());
  EXPECT_FALSE(ed.bOnEditExit(datum));
  ed.vSetReadOnly(true);
  EXPECT_TRUE(typ->isReadOnly());
  EXPECT_FALSE(ed.bOnEditExit(typ));
  EXPECT_FALSE(ed.bOnEditExit(nullptr));
}

TEST_F(IniEditor, SelectionStateAccessLevelAndDeletes) {
  TIniFileEditForm ed;
  ed.vReadTemplate(templ, "Sektion");
  ed.vReadIni(data);
  int selections = 0;
  ed.vSetSelectAnswer([&] { ++selections; });
  std::vector<std::string> s, k;
  EXPECT_FALSE(ed.bGetEntriesSeleted(s, k));
  EXPECT_EQ(ed.iGetEntriesSeletedState() & 0x22, 0);

  QTreeWidget* tree = ed.pGetTree();
  tree->topLevelItem(0)->child(0)->setSelected(true);   // Lampe/Typ
  tree->topLevelItem(1)->setSelected(true);              // whole Lvk
  EXPECT_GE(selections, 2);
  ASSERT_TRUE(ed.bGetEntriesSeleted(s, k));
  EXPECT_EQ(s, (std::vector<std::string>{"Lampe", "Lvk"}));
  EXPECT_EQ(k, (std::vector<std::string>{"Typ", ""}));
  EXPECT_EQ(ed.iGetEntriesSeletedState() & 0x22, 0x22);

  // keys above the user's access level are not shown
  EXPECT_TRUE(tree->topLevelItem(0)->child(4)->isHidden());
  ed.vSetOperationMode(3);
  EXPECT_FALSE(tree->topLevelItem(0)->child(4)->isHidden());

  ed.vSetControlState("GeometryParam", "SpeichernFlag", 1);
  EXPECT_EQ(ed.iGetControlState("geometryparam", "speichernflag"), 1);
  EXPECT_EQ(ed.iGetControlState("Lampe", "Typ"), 0);

  ed.vDeleteEntry("Lampe", "Typ");
  ed.vDeleteSection("Lvk");
  EXPECT_FALSE(ed.bEntryExists("Lampe", "Typ"));
  EXPECT_FALSE(ed.bSectionExists("Lvk"));
  EXPECT_FALSE(ed.bGetEntriesSeleted(s, k));
  // a refreshed section takes the new values; the deleted section stays away
  data.vWriteString("Lampe", "Anzahl", "9");
  ed.vRefreshSection(data, "Lampe");
  ed.vRefreshSection(data, "Lvk");
  EXPECT_EQ(ed.iReadInteger("Lampe", "Anzahl", 0), 9);
  EXPECT_FALSE(ed.bSectionExists("Lvk"));
  ed.vClear();
  EXPECT_TRUE(ed.vsGetSections().empty());
  EXPECT_EQ(ed.iGetControlState("GeometryParam", "SpeichernFlag"), 0);
}

TEST_F(IniEditor, AnswersStayBoundWhenTheEditorIsFilledAgain) {
  TIniFileEditForm ed;
  int clicks = 0;
  ed.vSetControlAnswer("Lampe", "Bearbeiten", [&](QObject*) { ++clicks; });
  std::string typed;
  // an answer that does not ask the editor still sees the typed value
  ed.vSetControlAnswer("Lampe", "Typ", [&](QObject*) { typed = ed.sReadString("Lampe", "Typ", ""); });
  for (int round = 0; round < 2; ++round) {
    ed.vClear();
    ed.vReadTemplate(templ, "Sektion");
    ed.vReadIni(data);
    QTest::mouseClick(qobject_cast<QPushButton*>(ed.pGetControl("Lampe", "Bearbeiten")), Qt::LeftButton);
  }
  EXPECT_EQ(clicks, 2);
  auto* typ = qobject_cast<TWrapEdit*>(ed.pGetControl("Lampe", "Typ"));
  ASSERT_NE(typ, nullptr);
  ed.show();
  qvtest::vTypeKeys(*typ, "LED 9 W", Qt::Key_Return);
  EXPECT_EQ(typed, "LED 9 W");
}

// An editor on screen emptied and filled again, or losing entries, as a page does when its
// file goes: the tree lays itself out while rows come and go, and fits its columns over the
// fields. A field whose row was not made yet (its unit measured there) ended the program.
TEST_F(IniEditor, AShownEditorFilledAgainAndEmptied) {
  QVMemIniFile many(templ);
  for (int i = 0; i < 40; ++i) many.vWriteString("Lvk", "Wert" + std::to_string(i), "float;unit(cd)");
  TIniFileEditForm ed;
  ed.resize(400, 200);  // fewer rows than fields: the tree scrolls
  ed.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&ed));
  for (int round = 0; round < 3; ++round) {
    ed.vClear();
    ed.vReadTemplate(many, "Sektion");
    ed.vReadIni(data);
    QCoreApplication::processEvents();
  }
  EXPECT_TRUE(ed.bEntryExists("Lvk", "Wert39"));
  EXPECT_EQ(ed.sReadString("Lvk", "Lichtstrom", ""), "6500");
  for (int i = 0; i < 40; ++i) ed.vDeleteEntry("Lvk", "Wert" + std::to_string(i));
  ed.vDeleteSection("Lampe");
  QCoreApplication::processEvents();
  EXPECT_EQ(ed.vsGetSections(), (std::vector<std::string>{"Lvk"}));
  EXPECT_EQ(ed.sReadString("Lvk", "Lichtstrom", ""), "6500");
}

// The row of a field in the editor's tree.
QTreeWidgetItem* itemOf(QTreeWidget& tree, const QWidget* control) {
  for (int i = 0; i < tree.topLevelItemCount(); ++i)
    for (int k = 0; k < tree.topLevelItem(i)->childCount(); ++k)
      if (tree.itemWidget(tree.topLevelItem(i)->child(k), 1) == control) return tree.topLevelItem(i)->child(k);
  return nullptr;
}

// The value column is half the room beside the entries, or as wide as the widest value up to
// the room the units leave; a longer text wraps in its row, which grows to its lines, and the
// page never scrolls sideways (a remark of two sentences stood on one line far to the right).
// A value shorter again gives the column and the row back. Inside an update the column is
// fitted once, when the update ends.
TEST_F(IniEditor, ALongTextWrapsInItsRowAndAnUpdateFitsItOnce) {
  TIniFileEditForm ed;
  vShowSmall(ed);
  QTreeWidget& tree = *ed.pGetTree();
  QHeaderView* header = tree.header();
  const int shortWidth = header->sectionSize(1);
  auto* typ = qobject_cast<TWrapEdit*>(ed.pGetControl("Lampe", "Typ"));
  ASSERT_NE(typ, nullptr);
  QTreeWidgetItem* row = itemOf(tree, typ);
  ASSERT_NE(row, nullptr);
  const int oneLine = tree.visualItemRect(row).height();
  const std::string remark =
      "Die unter [Lvk/Data] abgelegten Lichtstaerken sind auf einen Gesamtlichtstrom von 1 klm normiert; um "
      "absolute Lichtstaerken zu errechnen, muessen sie mit dem Faktor Lichtstrom / 1000 multipliziert werden.";
  {
    const TIniFileEditForm::TUpdate update(ed);
    ed.vWriteString("Lampe", "Typ", remark);
    EXPECT_EQ(header->sectionSize(1), shortWidth);
  }
  QCoreApplication::processEvents();
  EXPECT_GT(header->sectionSize(1), shortWidth);
  EXPECT_LT(header->sectionSize(0) + header->sectionSize(1), tree.viewport()->width()) << "the units keep room";
  EXPECT_EQ(tree.horizontalScrollBar()->maximum(), 0) << "the page scrolls sideways";
  EXPECT_GT(tree.visualItemRect(row).height(), 2 * oneLine);
  EXPECT_GE(typ->height(), typ->heightForWidth(typ->width())) << "a line of the text is cut";
  EXPECT_EQ(typ->text().toStdString(), remark);
  // A word longer than the line breaks too.
  ed.vWriteString("Lvk", "Ort", std::string(120, 'W'));
  QCoreApplication::processEvents();
  EXPECT_EQ(tree.horizontalScrollBar()->maximum(), 0);
  ed.vWriteString("Lampe", "Typ", "HIT 70 W");
  ed.vWriteString("Lvk", "Ort", "Halle 1");
  QCoreApplication::processEvents();
  EXPECT_EQ(header->sectionSize(1), shortWidth);
  EXPECT_EQ(tree.visualItemRect(row).height(), oneLine);
}

// A text field wraps its text as it is typed: its row grows with every line the text takes
// at the column's width, as when the text is set (it stayed one line high while typing and
// showed only the last line), and gives the room back when the text is short again.
TEST_F(IniEditor, ARowGrowsWithTheLinesOfTheTextAsItIsTyped) {
  TIniFileEditForm ed;
  vShowSmall(ed);
  QTreeWidget& tree = *ed.pGetTree();
  auto* typ = qobject_cast<TWrapEdit*>(ed.pGetControl("Lampe", "Typ"));
  ASSERT_NE(typ, nullptr);
  QTreeWidgetItem* row = itemOf(tree, typ);
  ASSERT_NE(row, nullptr);
  const int oneLine = tree.visualItemRect(row).height();
  const QString remark = QString::fromUtf8(
      "Die Lichtstaerken sind auf 1 klm normiert; um absolute Werte zu errechnen, muessen sie mit "
      "dem Faktor Lichtstrom / 1000 multipliziert werden.");
  int finished = 0;
  QObject::connect(typ, &TWrapEdit::editingFinished, [&] { ++finished; });
  qvtest::vTypeKeys(*typ, remark, 0);  // still typing
  EXPECT_EQ(finished, 0);
  EXPECT_GT(tree.visualItemRect(row).height(), 2 * oneLine) << "the row stayed one line high";
  EXPECT_GE(typ->height(), typ->heightForWidth(typ->width())) << "a line of the text is cut";
  EXPECT_EQ(typ->verticalScrollBar()->value(), 0) << "the first lines are out of sight";
  qvtest::vWritePicture(ed, "inieditor_typing_long_text");
  QTest::keyClick(typ, Qt::Key_Return);
  EXPECT_EQ(finished, 1);
  EXPECT_EQ(QString::fromStdString(ed.sReadString("Lampe", "Typ", "")), remark);
  qvtest::vTypeKeys(*typ, "LED", 0);
  EXPECT_EQ(tree.visualItemRect(row).height(), oneLine);
}

// A text field ends its entry as a line edit does, whichever way the user goes on: Return, Tab,
// a click into another field, a command's key, and a menu of the menu bar, whose command sees
// the text typed (the field kept it back while a menu was open); the field's own context menu
// (cut, copy, paste) leaves the entry open. Each entry ends once.
TEST_F(IniEditor, ATextFieldEndsItsEntryWhicheverWayTheUserGoesOn) {
  struct THost {
    QMainWindow window;
    TIniFileEditForm* ed = new TIniFileEditForm;
    QMenu* file = nullptr;
    QAction* save = nullptr;
    std::vector<std::string> seen;  // the type the menu command read
  };
  const struct {
    const char* name;
    std::function<void(THost&, TWrapEdit&)> goOn;
  } ways[] = {
      {"Return", [](THost&, TWrapEdit& typ) { QTest::keyClick(&typ, Qt::Key_Return); }},
      {"Tab", [](THost&, TWrapEdit& typ) { QTest::keyClick(&typ, Qt::Key_Tab); }},
      {"click into another field",
       [](THost& h, TWrapEdit&) {
         QWidget* place = h.ed->pGetControl("Lvk", "Ort");
         QTest::mouseClick(place, Qt::LeftButton, {}, QPoint(4, place->height() / 2));
       }},
      {"Ctrl+S", [](THost&, TWrapEdit& typ) { QTest::keyClick(&typ, Qt::Key_S, Qt::ControlModifier); }},
      {"menu of the menu bar",
       [](THost& h, TWrapEdit&) {
         QMenuBar* bar = h.window.menuBar();
         QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(h.file->menuAction()).center());
         QApplication::processEvents();
         ASSERT_TRUE(h.file->isVisible());
         QTest::mouseClick(h.file, Qt::LeftButton, {}, h.file->actionGeometry(h.save).center());
       }},
  };
  for (const auto& way : ways) {
    SCOPED_TRACE(way.name);
    THost h;
    h.ed->vReadTemplate(templ, "Sektion");
    h.ed->vReadIni(data);
    std::vector<std::string> answered;
    h.ed->vSetControlAnswer("Lampe", "Typ", [&](QObject*) { answered.push_back(h.ed->sReadString("Lampe", "Typ", "")); });
    h.window.setCentralWidget(h.ed);
    h.file = h.window.menuBar()->addMenu("Datei");
    h.save = h.file->addAction("Speichern");
    h.save->setShortcut(QKeySequence("Ctrl+S"));
    QObject::connect(h.save, &QAction::triggered, [&] { h.seen.push_back(h.ed->sReadString("Lampe", "Typ", "")); });
    h.window.resize(520, 360);
    h.window.show();
    auto* typ = qobject_cast<TWrapEdit*>(h.ed->pGetControl("Lampe", "Typ"));
    ASSERT_NE(typ, nullptr);
    qvtest::vTypeKeys(*typ, "LED 9 W", 0);
    // The field's own menu: the entry stays open.
    qvtest::vRightClick(*typ->viewport(), QPoint(4, 4));
    ASSERT_NE(QApplication::activePopupWidget(), nullptr) << "the field's context menu did not open";
    QApplication::activePopupWidget()->close();
    QApplication::processEvents();
    EXPECT_TRUE(answered.empty()) << "the field's own context menu ended the entry";
    typ->setFocus(Qt::MouseFocusReason);
    way.goOn(h, *typ);
    QApplication::processEvents();
    EXPECT_EQ(answered, std::vector<std::string>{"LED 9 W"});
    if (std::string(way.name) == "Ctrl+S" || std::string(way.name) == "menu of the menu bar") {
      EXPECT_EQ(h.seen, std::vector<std::string>{"LED 9 W"}) << "the command saw another text than the field shows";
    }
  }
}

// A click on a value, or on an entry's label, keeps the labels in sight: the tree scrolled
// sideways to the value's column, which is wider than the view for a long value that cannot
// wrap (a date field's text).
TEST_F(IniEditor, AClickOnAValueKeepsTheLabelsInSight) {
  TIniFileEditForm ed;
  ed.resize(260, 240);
  ed.vReadTemplate(templ, "Sektion");
  ed.vReadIni(data);
  ed.vWriteString("Lvk", "Datum", std::string(80, 'W'));
  ed.show();
  QCoreApplication::processEvents();
  QTreeWidget* tree = ed.pGetTree();
  QScrollBar* sideways = tree->horizontalScrollBar();
  ASSERT_GT(sideways->maximum(), 0) << "the values are wider than the view";
  const struct {
    const char* section;
    const char* key;
    int column;  // where the click lands: 1 the value, 0 the label
  } clicks[] = {
      {"Lampe", "Typ", 1}, {"Lampe", "Temperatur", 1}, {"Lvk", "Datum", 1}, {"Lvk", "Ort", 1}, {"Lampe", "Anzahl", 0},
  };
  for (const auto& c : clicks) {
    SCOPED_TRACE(std::string(c.section) + "/" + c.key);
    QWidget* control = ed.pGetControl(c.section, c.key);
    ASSERT_NE(control, nullptr);
    QTreeWidgetItem* item = itemOf(*tree, control);
    ASSERT_NE(item, nullptr);
    const QRect cell = tree->visualRect(tree->indexFromItem(item, c.column));
    if (c.column == 1 && control->isVisible())
      QTest::mouseClick(control, Qt::LeftButton, {}, QPoint(4, control->height() / 2));
    else
      QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, QPoint(std::max(cell.left(), 0) + 4, cell.center().y()));
    QCoreApplication::processEvents();
    EXPECT_EQ(sideways->value(), 0);
  }
  // Going down the entries with the keys still brings each into sight, up and down.
  tree->setFocus();
  tree->setCurrentItem(tree->topLevelItem(0));
  for (int i = 0; i < 12; ++i) QTest::keyClick(tree, Qt::Key_Down);
  QCoreApplication::processEvents();
  ASSERT_NE(tree->currentItem(), nullptr);
  EXPECT_TRUE(tree->viewport()->rect().intersects(tree->visualItemRect(tree->currentItem())));
  EXPECT_EQ(sideways->value(), 0);
}

// Reading a file of many entries takes time in proportion to them: fitting the value column
// after every value measured every entry again, which took minutes for a few thousand.
TEST_F(IniEditor, ManyEntriesFillInLinearTime) {
  std::string templText = "[Sektion]\r\nViele=Viele\r\n[Viele]\r\n", values = "[Viele]\r\n";
  for (int i = 0; i < 3000; ++i) {
    templText += "Eintrag" + std::to_string(i) + "=text;caption(Eintrag " + std::to_string(i) + ")\r\n";
    values += "Eintrag" + std::to_string(i) + "=" + std::string(i % 50, 'x') + "\r\n";
  }
  QVMemIniFile manyTempl, manyValues;
  manyTempl.vReadFromString(templText);
  manyValues.vReadFromString(values);
  TIniFileEditForm ed;
  ed.resize(420, 220);
  QElapsedTimer clock;
  clock.start();
  ed.vReadTemplate(manyTempl, "Sektion");
  ed.vReadIni(manyValues);
  EXPECT_LT(clock.elapsed(), 20000);
  EXPECT_EQ(ed.vsGetKeys("Viele").size(), 3000u);
  EXPECT_EQ(ed.sReadString("Viele", "Eintrag2999", ""), std::string(49, 'x'));
}

// The rows of a field that has a control (a row whose control is made only when it comes
// into sight has none before).
int iRowsWithControls(QTreeWidget& tree) {
  int n = 0;
  for (int i = 0; i < tree.topLevelItemCount(); ++i)
    for (int k = 0; k < tree.topLevelItem(i)->childCount(); ++k) n += tree.itemWidget(tree.topLevelItem(i)->child(k), 1) != nullptr;
  return n;
}

// A field gets its control when its row comes into sight (or a host asks for it), and gives it
// up when the row leaves the sight, unless it is being edited: a file of many thousand keys
// made thousands of controls, one per key, before the editor showed, and the tree placed each
// of them anew whenever it laid out its rows. Tab and Backtab still go from row to row, into
// rows not seen yet; an entry begun in a field scrolled out of sight is kept.
TEST_F(IniEditor, AFieldGetsItsControlWhenItsRowComesIntoSight) {
  std::string values = "[Lampe]\r\n";
  for (int i = 0; i < 400; ++i) values += "Wert" + std::to_string(i) + "=" + std::to_string(1000 + i) + "\r\n";
  QVMemIniFile many;
  many.vReadFromString(values);
  TIniFileEditForm ed;
  ed.resize(420, 220);
  ed.vReadTemplate(templ, "Sektion");
  ed.vReadIni(many);
  ed.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&ed));
  QCoreApplication::processEvents();
  QTreeWidget& tree = *ed.pGetTree();
  const int shown = iRowsWithControls(tree);
  EXPECT_GT(shown, 0);
  EXPECT_LT(shown, 40) << "controls for rows out of sight";
  // An entry begun in a field, then page by page down all rows: the controls of the rows left
  // behind go, the one being edited stays.
  QTreeWidgetItem* lampe = tree.topLevelItem(0);
  const QPointer<TWrapEdit> edited = qobject_cast<TWrapEdit*>(tree.itemWidget(lampe->child(6), 1));
  ASSERT_NE(edited, nullptr);
  qvtest::vTypeKeys(*edited, "77", 0);
  QScrollBar* down = tree.verticalScrollBar();
  for (int page = 0; down->value() < down->maximum(); ++page) {
    ASSERT_LT(page, 400) << "the view does not move";
    down->setValue(down->value() + down->pageStep());
    QCoreApplication::processEvents();
    ASSERT_LE(iRowsWithControls(tree), shown + 2) << "after page " << page;
  }
  ASSERT_NE(edited, nullptr) << "the field being edited went";
  EXPECT_EQ(QApplication::focusWidget(), edited.data());
  QTest::keyClick(edited, Qt::Key_Return);
  edited->clearFocus();
  EXPECT_EQ(ed.sReadString("Lampe", "Wert1", ""), "77");
  // The last rows scrolled into sight have theirs, showing their values.
  QTreeWidgetItem* last = lampe->child(lampe->childCount() - 1);
  auto* lastControl = qobject_cast<TWrapEdit*>(tree.itemWidget(last, 1));
  ASSERT_NE(lastControl, nullptr);
  EXPECT_EQ(lastControl->text(), "1399");
  EXPECT_LE(iRowsWithControls(tree), shown + 2);
  // A button's text set while its row is out of sight is on the button when the row is shown.
  ed.vSetButtonText("Lampe", "Bearbeiten", "Anzeigen...");
  QTreeWidgetItem* button = lampe->child(3);
  EXPECT_EQ(tree.itemWidget(button, 1), nullptr) << "a control for a row out of sight";
  EXPECT_EQ(button->text(0), "Anzeigen...");
  tree.scrollToTop();
  QCoreApplication::processEvents();
  auto* shownButton = qobject_cast<QPushButton*>(tree.itemWidget(button, 1));
  ASSERT_NE(shownButton, nullptr);
  EXPECT_EQ(shownButton->text(), "Anzeigen...");
  // One asked for is made at once.
  auto* middle = qobject_cast<TWrapEdit*>(ed.pGetControl("lampe", "WERT200"));
  ASSERT_NE(middle, nullptr);
  EXPECT_EQ(middle->text(), "1200");
  // Tab from a field goes to the next row's field, made and brought into sight; Backtab back.
  tree.scrollToTop();
  QCoreApplication::processEvents();
  auto* from = qobject_cast<TWrapEdit*>(ed.pGetControl("Lampe", "Wert10"));
  ASSERT_NE(from, nullptr);
  from->setFocus();
  for (int i = 11; i <= 60; ++i) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCoreApplication::processEvents();
    ASSERT_EQ(QApplication::focusWidget(), ed.pGetControl("Lampe", "Wert" + std::to_string(i))) << "Wert" << i;
  }
  EXPECT_TRUE(tree.viewport()->rect().intersects(QApplication::focusWidget()->geometry())) << "out of sight";
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
  EXPECT_EQ(QApplication::focusWidget(), ed.pGetControl("Lampe", "Wert59"));
  // The values are those read, whether a field has its control or not, and the one typed.
  QVMemIniFile back;
  ed.vWriteIni(back);
  for (int i = 0; i < 400; ++i)
    ASSERT_EQ(back.sReadString("Lampe", "Wert" + std::to_string(i), ""), i == 1 ? "77" : std::to_string(1000 + i));
}

// A value longer than a field can show and edit (a header may hold one of many megabytes) is
// shown in part, in whole characters, and cannot be edited there: it is written back as it was
// read. A value of ordinary length in the same field can be edited again.
TEST_F(IniEditor, AValueTooLongForAFieldIsShownInPartAndKeptAsItIs) {
  // The cut at 4096 bytes would fall inside "ä": the field shows the 4095 bytes before it.
  const std::string longValue = std::string(4095, 'a') + "\xC3\xA4" + std::string(200000, 'b');
  TIniFileEditForm ed;
  vShowSmall(ed);
  ed.vWriteString("Lampe", "Typ", longValue);
  ed.vWriteString("Lampe", "Notiz", longValue);  // a key the template does not name
  QCoreApplication::processEvents();
  for (const char* key : {"Typ", "Notiz"}) {
    SCOPED_TRACE(key);
    auto* field = qobject_cast<TWrapEdit*>(ed.pGetControl("Lampe", key));
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->text(), QString(4095, 'a') + QString::fromUtf8("\u2026"));
    EXPECT_TRUE(field->isReadOnly());
    field->setFocus();
    qvtest::vTypeKeys(*field, "x");
    EXPECT_FALSE(ed.bOnEditExit(field));
    EXPECT_EQ(ed.sReadString("Lampe", key, ""), longValue);
  }
  EXPECT_FALSE(ed.bIsChange());
  EXPECT_EQ(ed.pGetTree()->horizontalScrollBar()->maximum(), 0) << "the page scrolls sideways";
  QVMemIniFile back;
  ed.vWriteIni(back);
  EXPECT_EQ(back.sReadString("Lampe", "Typ", ""), longValue);
  EXPECT_EQ(back.sReadString("Lampe", "Notiz", ""), longValue);
  // Short again: shown whole and editable.
  ed.vWriteString("Lampe", "Typ", "LED");
  auto* typ = qobject_cast<TWrapEdit*>(ed.pGetControl("Lampe", "Typ"));
  EXPECT_FALSE(typ->isReadOnly());
  qvtest::vTypeKeys(*typ, "LED 4000 K");
  EXPECT_EQ(ed.sReadString("Lampe", "Typ", ""), "LED 4000 K");
}

// Sections and keys are found by their names without regard to case, whatever was added,
// deleted and added again, also while an update holds the rows back from the tree; the tree
// shows the sections in the order they were added.
TEST_F(IniEditor, EveryEditKeepsSectionsAndKeysFoundByTheirNames) {
  TIniFileEditForm ed;
  ed.vReadTemplate(templ, "Sektion");
  auto sectionsInTree = [&ed] {
    std::vector<std::string> names;
    for (int i = 0; i < ed.pGetTree()->topLevelItemCount(); ++i)
      names.push_back(ed.pGetTree()->topLevelItem(i)->data(0, Qt::UserRole).toString().toStdString());
    return names;
  };
  struct Step {
    const char* what;
    std::function<void()> edit;
    std::vector<std::string> sections;                     // in order
    std::vector<std::pair<std::string, std::string>> has;  // asked in another case: "section/key" -> value
    std::vector<std::string> hasNot;                       // "section/key"
  };
  const Step steps[] = {
      {"a section and keys added", [&] { ed.vWriteString("Abc", "Key", "1"), ed.vWriteString("ABC", "Other", "2"); },
       {"Lampe", "Lvk", "Abc"}, {{"aBC/kEY", "1"}, {"abc/OTHER", "2"}}, {}},
      {"a key deleted", [&] { ed.vDeleteEntry("aBC", "KEY"); }, {"Lampe", "Lvk", "Abc"},
       {{"ABC/other", "2"}}, {"abc/key"}},
      {"the key added again", [&] { ed.vWriteString("abc", "key", "3"); }, {"Lampe", "Lvk", "Abc"},
       {{"ABC/KEY", "3"}}, {}},
      {"a section deleted and added under another case", [&] { ed.vDeleteSection("ABC"), ed.vWriteString("aBc", "K", "4"); },
       {"Lampe", "Lvk", "aBc"}, {{"ABC/k", "4"}}, {"abc/key", "abc/other"}},
      {"sections added, asked for and deleted in an update", [&] {
         const TIniFileEditForm::TUpdate update(ed);
         ed.vWriteString("P", "k", "p");
         ed.vWriteString("Q", "k", "q");
         EXPECT_NE(ed.pGetControl("p", "K"), nullptr);
         ed.vWriteString("R", "k", "r");
         ed.vDeleteSection("q");
         ed.vWriteString("S", "k", "s");
       },
       {"Lampe", "Lvk", "aBc", "P", "R", "S"}, {{"p/K", "p"}, {"r/K", "r"}, {"s/K", "s"}}, {"q/k"}},
      {"a section of many keys, most deleted, one added again", [&] {
         for (int i = 0; i < 12; ++i) ed.vWriteString("aBc", "N" + std::to_string(i), std::to_string(i));
         for (int i = 0; i < 11; ++i) ed.vDeleteEntry("ABC", "n" + std::to_string(i));
         ed.vWriteString("abc", "n3", "33");
       },
       {"Lampe", "Lvk", "aBc", "P", "R", "S"}, {{"ABC/k", "4"}, {"abc/N11", "11"}, {"ABC/N3", "33"}}, {"abc/n0", "abc/n10"}},
      {"emptied in an update", [&] {
         const TIniFileEditForm::TUpdate update(ed);
         ed.vWriteString("T", "k", "t");
         ed.vClear();
         ed.vWriteString("U", "k", "u");
       },
       {"U"}, {{"u/K", "u"}}, {"t/k", "lampe/typ"}},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    step.edit();
    EXPECT_EQ(ed.vsGetSections(), step.sections);
    EXPECT_EQ(sectionsInTree(), step.sections);
    for (const auto& [name, value] : step.has) {
      const std::string section = name.substr(0, name.find('/')), key = name.substr(name.find('/') + 1);
      EXPECT_TRUE(ed.bEntryExists(section, key)) << name;
      EXPECT_EQ(ed.sReadString(section, key, "-"), value) << name;
      auto* field = qobject_cast<TWrapEdit*>(ed.pGetControl(section, key));
      ASSERT_NE(field, nullptr) << name;
      EXPECT_EQ(field->text().toStdString(), value) << name;
    }
    for (const std::string& name : step.hasNot) {
      const std::string section = name.substr(0, name.find('/')), key = name.substr(name.find('/') + 1);
      EXPECT_FALSE(ed.bEntryExists(section, key)) << name;
      EXPECT_EQ(ed.pGetControl(section, key), nullptr) << name;
    }
  }
}

// Numbers shown for editing take the screen's decimal sign; the file keeps the point. A text
// field's whole value that is one decimal number changes its sign, nothing else does: not an
// integer, a version, a date, an address, a list, nor a number inside text.
TEST_F(IniEditor, NumbersShowTheScreensSignAndFilesKeepThePoint) {
  QVMemIniFile numbers;
  numbers.vReadFromString(
      "[Sektion]\r\nLampe=Lampe|Lamp\r\n[Lampe]\r\nLichtstrom=float;digits(7)\r\nLeistung=text;unit(W)\r\n"
      "Gesamtlichtstrom=info;unit(lm)\r\n");
  QVMemIniFile values;
  values.vReadFromString(
      "[Lampe]\r\nLichtstrom=1250.5\r\nLeistung=0.850\r\nGesamtlichtstrom=-3.17e-01\r\nVersion=1.2\r\n"
      "Datum=12.03.2024\r\nAdresse=10.0.0.7\r\nListe=1,2,3\r\nWerte=318.31 307.46 0\r\nTyp=HIT 70.5 W\r\nAnzahl=2\r\n");
  struct Case {
    bool english;
    const char *flux, *power, *total;
  } cases[] = {{false, "1250,5", "0,850", "-3,17e-01"}, {true, "1250.5", "0.850", "-3.17e-01"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.english ? "English" : "German");
    c.english ? TLanguage::setEnglisch() : TLanguage::setDeutsch();
    TIniFileEditForm ed;
    ed.vReadTemplate(numbers, "Sektion");
    ed.vReadIni(values);
    const auto text = [&](const char* key) {
      QWidget* w = ed.pGetControl("Lampe", key);
      if (auto* d = qobject_cast<TDoubleEdit*>(w)) return d->lineEdit()->text();
      if (auto* e = qobject_cast<QLineEdit*>(w)) return e->text();
      if (auto* t = qobject_cast<TWrapEdit*>(w)) return t->text();
      if (auto* l = qobject_cast<QLabel*>(w)) return l->text();
      return QString("no field");
    };
    EXPECT_EQ(text("Lichtstrom"), c.flux);
    EXPECT_EQ(text("Leistung"), c.power);
    EXPECT_EQ(text("Gesamtlichtstrom"), c.total);
    for (const char* kept : {"Version", "Datum", "Adresse", "Liste", "Werte", "Typ", "Anzahl"})
      EXPECT_EQ(text(kept), QString::fromStdString(values.sReadString("Lampe", kept, "?"))) << kept;
    // What the editor shows is what the form check accepts: the numbers in the screen's sign,
    // text as stored (the version, the list, the number inside text).
    ed.resize(500, 400);
    ed.show();
    for (const qvtest::TTextMisfit& m : qvtest::vFindForeignTexts(ed)) ADD_FAILURE() << m.sWidget << " " << m.sText;
    // Nothing typed: the file gets back what it had, to the byte.
    QVMemIniFile same;
    ed.vWriteIni(same);
    EXPECT_EQ(same.sReadString("Lampe", "Leistung", ""), "0.850");
    EXPECT_EQ(same.sReadString("Lampe", "Gesamtlichtstrom", ""), "");  // info is never written
    EXPECT_FALSE(ed.bIsChange());
  }
  TLanguage::setDeutsch();
}

// A value typed with the screen's comma arrives as the number and reaches the file with the
// point; a text that is no number is kept as typed, commas and all.
TEST_F(IniEditor, AValueTypedWithACommaIsWrittenWithThePoint) {
  TLanguage::setDeutsch();
  QVMemIniFile numbers;
  numbers.vReadFromString(
      "[Sektion]\r\nLampe=Lampe|Lamp\r\n[Lampe]\r\nLichtstrom=float\r\nLeistung=text;unit(W)\r\n"
      "Liste=text\r\nVersion=text\r\nTyp=text\r\n");
  QVMemIniFile values;
  values.vReadFromString("[Lampe]\r\nLichtstrom=1\r\nLeistung=1\r\nListe=1\r\nVersion=1\r\nTyp=x\r\n");
  TIniFileEditForm ed;
  ed.vReadTemplate(numbers, "Sektion");
  ed.vReadIni(values);
  ed.show();
  const struct {
    const char* key;
    const char* typed;
  } entries[] = {{"Lichtstrom", "1250,75"}, {"Leistung", "-0,5e-3"}, {"Liste", "1,2,3"}, {"Version", "2,1"}, {"Typ", "Rohr 2,5 m"}};
  for (const auto& e : entries) {
    QWidget* w = ed.pGetControl("Lampe", e.key);
    auto* number = qobject_cast<TDoubleEdit*>(w);
    auto* text = qobject_cast<TWrapEdit*>(w);
    ASSERT_TRUE(number || text) << e.key;
    qvtest::vTypeKeys(*w, QString::fromUtf8(e.typed), Qt::Key_Tab);  // the entry is finished
  }
  EXPECT_TRUE(ed.bIsChange());
  EXPECT_EQ(ed.dReadFloat("Lampe", "Lichtstrom", 0), 1250.75);
  EXPECT_EQ(ed.dReadFloat("Lampe", "Leistung", 0), -0.5e-3);
  QVMemIniFile out;
  ed.vWriteIni(out);
  const std::string file = (qvtest::testDir() / "lampe.ini").string();
  out.vOverwriteFile(file);
  EXPECT_EQ(qvtest::fileBytes(file),
            "[Lampe]\r\nLichtstrom=1250.75\r\nLeistung=-0.5e-3\r\nListe=1,2,3\r\nVersion=2,1\r\n"
            "Typ=Rohr 2,5 m\r\n\r\n");
}

// Scrolling the details past the operating voltage with the wheel leaves it as it was (it
// stepped 12 to 18 without a word) and scrolls the list; the wheel steps it only once the
// user has gone into the field. The file holds what the fields show.
TEST_F(IniEditor, TheWheelScrollsPastTheValuesWithoutChangingThem) {
  TLanguage::setDeutsch();
  QVMemIniFile lamp;
  std::string templText = "[Sektion]\r\nLampe=Lampe|Lamp\r\n[Lampe]\r\n";
  std::string valuesText = "[Lampe]\r\n";
  for (int i = 1; i <= 12; ++i) {
    templText += "Wert" + std::to_string(i) + "=float\r\n";
    valuesText += "Wert" + std::to_string(i) + "=" + std::to_string(i) + "\r\n";
  }
  templText += "Spannung=float;unit(V);caption(Betriebsspannung|Operating voltage)\r\nArt=text\r\n";
  valuesText += "Spannung=12\r\nArt=Halogen\r\n";
  for (int i = 13; i <= 24; ++i) {
    templText += "Wert" + std::to_string(i) + "=float\r\n";
    valuesText += "Wert" + std::to_string(i) + "=" + std::to_string(i) + "\r\n";
  }
  lamp.vReadFromString(templText);
  QVMemIniFile values;
  values.vReadFromString(valuesText);
  TIniFileEditForm ed;
  ed.vReadTemplate(lamp, "Sektion");
  ed.vReadIni(values);
  ed.resize(320, 220);
  ed.show();
  ed.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&ed));
  auto* voltage = qobject_cast<TDoubleEdit*>(ed.pGetControl("Lampe", "Spannung"));
  ASSERT_NE(voltage, nullptr);
  QTreeWidget* tree = ed.pGetTree();
  QTreeWidgetItem* row = nullptr;
  for (int i = 0; i < tree->topLevelItemCount() && !row; ++i)
    for (int k = 0; k < tree->topLevelItem(i)->childCount(); ++k)
      if (tree->itemWidget(tree->topLevelItem(i)->child(k), 1) == voltage) row = tree->topLevelItem(i)->child(k);
  ASSERT_NE(row, nullptr);
  tree->setFocus();
  tree->scrollToItem(row, QAbstractItemView::PositionAtCenter);
  QCoreApplication::processEvents();
  ASSERT_TRUE(voltage->isVisible());
  QScrollBar* down = tree->verticalScrollBar();
  const int top = down->value();
  qvtest::vRollWheel(*voltage, -2);
  EXPECT_EQ(voltage->lineEdit()->text(), "12");
  EXPECT_EQ(voltage->Value(), 12);
  EXPECT_GT(down->value(), top) << "the list did not scroll";
  EXPECT_FALSE(ed.bIsChange());
  // Gone into with Tab, the field is the wheel's: one notch up, one step.
  tree->scrollToItem(row, QAbstractItemView::PositionAtCenter);
  QCoreApplication::processEvents();
  voltage->setFocus(Qt::TabFocusReason);
  qvtest::vRollWheel(*voltage, 1);
  EXPECT_EQ(voltage->lineEdit()->text(), "13");
  voltage->clearFocus();  // leaving it finishes the entry
  QVMemIniFile out;
  ed.vWriteIni(out);
  const std::string file = (qvtest::testDir() / "lampe.ini").string();
  out.vOverwriteFile(file);
  std::string want = "[Lampe]\r\n";
  for (int i = 1; i <= 12; ++i) want += "Wert" + std::to_string(i) + "=" + std::to_string(i) + "\r\n";
  want += "Spannung=13\r\nArt=Halogen\r\n";
  for (int i = 13; i <= 24; ++i) want += "Wert" + std::to_string(i) + "=" + std::to_string(i) + "\r\n";
  want += "\r\n";
  EXPECT_EQ(qvtest::fileBytes(file), want);
}

}  // namespace
