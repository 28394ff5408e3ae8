// The XML dialogs driven as a user would: typing into edits, clicking, Ok, Cancel and Close.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <string>

#include "FormCheck.h"
#include "TLanguage.h"
#include "TScriptedAnswers.h"
#include "TXMLDialogs.h"
#include "qvutils_ini.h"
#include "qvutils_text.h"
#include "qvutils_xml.h"

namespace {

const char* kTree = R"(<data type="1" DEU="Daten" ENU="Data"><items>
  <gain type="16" DEU="Verstärkung" ENU="Gain" range="0;100">5</gain>
  <name type="2" DEU="Name">lamp</name>
  <secret type="2" access="0">x</secret>
  <locked type="128" access="1" digits="12">3.14159265358979</locked>
  <factor type="128">2.718281828</factor>
  <on type="8" DEU="Ein" ENU="On">0</on>
  <note type="4" v-size="small">first&#13;&#10;second&#13;&#10;</note>
  <sub type="1" DEU="Unter" ENU="Sub"><items><depth type="64" digits="0">1.23456</depth></items></sub>
</items></data>)";

class XmlDialogs : public ::testing::Test {
 protected:
  void SetUp() override {
    vcl::vEnsureTestApplication();
    ASSERT_EQ(ulXML_CreateHandle(&h), 0u);
    ASSERT_EQ(ulXML_ParseBuffer(h, kTree), 0u);
    ASSERT_EQ(ulXML_SetPath(h, "/data", nullptr), 0u);
  }
  void TearDown() override { ulXML_DeleteHandle(&h); }
  std::string text() {
    uint32_t needed = 0;
    ulXML_WriteToBuffer(h, "/", nullptr, 0, &needed);
    std::string s(needed, '\0');
    ulXML_WriteToBuffer(h, "/", s.data(), needed, nullptr);
    return s;
  }
  std::string value(const char* path) {
    ulXML_SelectNodeByPath(h, path, nullptr);
    char16_t buf[256];
    ulXML_GetNodeDataString(h, buf, 256, nullptr);
    return qvutils::fromUtf16(buf);
  }
  static TXMLElementForm* element(TXMLGroupDlg& d, const char* tag) {
    for (TXMLElementForm* e : d.findChildren<TXMLElementForm*>())
      if (e->sGetPath().size() >= std::strlen(tag) &&
          e->sGetPath().compare(e->sGetPath().size() - std::strlen(tag), std::string::npos, tag) ==
              0)
        return e;
    return nullptr;
  }
  // Types into an edit as a user: focus in, text, focus out.
  static void type(QLineEdit* edit, const QString& s) {
    QFocusEvent in(QEvent::FocusIn);
    QApplication::sendEvent(edit, &in);
    edit->selectAll();
    QTest::keyClicks(edit, s);
    QFocusEvent out(QEvent::FocusOut);
    QApplication::sendEvent(edit, &out);
  }
  QVXMLHANDLE h = nullptr;
};

TEST_F(XmlDialogs, RowsFollowTheNodes) {
  vcl::TScriptedAnswers answers;
  TXMLGroupDlg d(nullptr, h, false);
  EXPECT_EQ(d.windowTitle(), QString::fromUtf8("Daten"));
  EXPECT_EQ(element(d, "/secret"), nullptr);  // access 0: no row
  TXMLElementForm* locked = element(d, "/locked");
  ASSERT_NE(locked, nullptr);
  ASSERT_NE(locked->Edit, nullptr);
  EXPECT_TRUE(locked->Edit->isReadOnly());
  // A German screen: the comma.
  EXPECT_EQ(locked->Edit->text(), "3,1415926536");           // "digits" 12 gives 10 decimals
  EXPECT_EQ(element(d, "/factor")->Edit->text(), "2,7183");  // no "digits": 4
  EXPECT_EQ(element(d, "/depth")->Edit->text(), "1,2346");   // "digits" 0: 4
  TXMLElementForm* note = element(d, "/note");
  ASSERT_NE(note->Memo, nullptr);
  EXPECT_EQ(note->Memo->toPlainText(), "first\nsecond");  // two lines ended by CR LF
  EXPECT_NE(element(d, "/on")->CheckBox, nullptr);
  // Every value control starts in one column.
  EXPECT_EQ(element(d, "/gain")->Edit->x(), element(d, "/name")->Edit->x());
  EXPECT_TRUE(d.btOk->isVisibleTo(&d));
  EXPECT_FALSE(d.btClose->isVisibleTo(&d));
  d.grab().save(QString::fromStdString(vcl::sScreenshotFile("xml_group_dialog.png")));
}

// The names of the dialog speak the screen's language, also when the tree's owner reads it in
// the other one (they used to follow the tree: German names beside "Cancel" and "Close").
TEST_F(XmlDialogs, NamesSpeakTheScreensLanguage) {
  vcl::TScriptedAnswers answers;
  struct Case {
    bool english;
    const char* tree;  // the language the tree's owner reads it in
    const char *title, *gain;
  } cases[] = {{false, "ENU", "Daten", "Verstärkung"}, {true, "DEU", "Data", "Gain"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tree);
    c.english ? TLanguage::setEnglisch() : TLanguage::setDeutsch();
    ASSERT_EQ(ulXML_SetLanguage(h, c.tree), 0u);
    TXMLGroupDlg d(nullptr, h, false);
    EXPECT_EQ(d.windowTitle(), QString::fromUtf8(c.title));
    ASSERT_NE(element(d, "/gain"), nullptr);
    ASSERT_NE(element(d, "/gain")->Label1, nullptr);
    EXPECT_EQ(element(d, "/gain")->Label1->text(), QString::fromUtf8(c.gain));
    EXPECT_EQ(std::string(cpXML_GetLanguage(h)), c.tree);  // the owner's tree keeps its language
  }
  TLanguage::setDeutsch();
}

// The dialog to edit and the one to view, in both languages: every text fits.
TEST_F(XmlDialogs, GalleryEveryTextFits) {
  qvtest::vInEachLanguageAndFont([&](const std::string& language) {
    for (bool viewer : {false, true}) {
      TXMLGroupDlg d(nullptr, h, viewer);
      qvtest::vCheckForm(d, std::string("xml_group_dialog") + (viewer ? "_viewer_" : "_") + language);
    }
  });
}

TEST_F(XmlDialogs, OkWritesTheEditedCopyBack) {
  vcl::TScriptedAnswers answers;
  const std::string before = text();
  TXMLGroupDlg d(nullptr, h, false);
  type(element(d, "/gain")->Edit, "250");  // above the maximum: the maximum, no message
  EXPECT_EQ(element(d, "/gain")->Edit->text(), "100");
  type(element(d, "/name")->Edit, "bulb");
  element(d, "/on")->CheckBox->click();
  EXPECT_EQ(text(), before);  // only the copy has changed so far
  EXPECT_TRUE(d.pGroup()->bIsChanged());
  d.btOk->click();
  EXPECT_EQ(d.result(), QDialog::Accepted);
  EXPECT_EQ(value("/data/items/gain"), "100");
  EXPECT_EQ(value("/data/items/name"), "bulb");
  EXPECT_EQ(value("/data/items/on"), "1");
}

// A number shows the screen's decimal sign and is read with either; the tree keeps the point.
// Text is no number: its commas stay.
TEST_F(XmlDialogs, NumbersShowTheScreensSignAndTheTreeKeepsThePoint) {
  struct Case {
    bool english;
    const char *shown, *typed, *stored, *shownAfter;
  } cases[] = {
      {false, "2,7183", "0,125", "0.125", "0,125"},
      {false, "2,7183", "-1.5e-3", "-0.0015", "-0,0015"},
      {true, "2.7183", "0.125", "0.125", "0.125"},
      {true, "2.7183", "3,5", "3.5", "3.5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.english ? "English, " : "German, ") + c.typed);
    c.english ? TLanguage::setEnglisch() : TLanguage::setDeutsch();
    ASSERT_EQ(ulXML_ParseBuffer(h, kTree), 0u);
    ASSERT_EQ(ulXML_SetPath(h, "/data", nullptr), 0u);
    vcl::TScriptedAnswers answers;
    TXMLGroupDlg d(nullptr, h, false);
    EXPECT_EQ(element(d, "/factor")->Edit->text(), c.shown);
    type(element(d, "/factor")->Edit, c.typed);
    EXPECT_EQ(element(d, "/factor")->Edit->text(), c.shownAfter);
    type(element(d, "/name")->Edit, "1,5");
    d.btOk->click();
    const std::string xml = text();
    EXPECT_NE(xml.find(std::string("<factor type=\"128\">") + c.stored + "</factor>"), std::string::npos) << xml;
    EXPECT_NE(xml.find("<name type=\"2\" DEU=\"Name\">1,5</name>"), std::string::npos) << xml;
  }
  TLanguage::setDeutsch();
}

TEST_F(XmlDialogs, CancelAndCloseLeaveTheHandle) {
  const std::string before = text();
  {
    vcl::TScriptedAnswers answers;
    TXMLGroupDlg d(nullptr, h, false);
    type(element(d, "/name")->Edit, "other");
    d.btCancel->click();
    EXPECT_EQ(d.result(), QDialog::Rejected);
  }
  {
    vcl::TScriptedAnswers answers;
    TXMLGroupDlg viewer(nullptr, h, true);
    EXPECT_TRUE(viewer.btClose->isVisibleTo(&viewer));
    EXPECT_FALSE(viewer.btOk->isVisibleTo(&viewer));
    type(element(viewer, "/name")->Edit, "other");
    viewer.btClose->click();
  }
  EXPECT_EQ(text(), before);
}

// Said in the screen's language; the field goes back to its value.
TEST_F(XmlDialogs, RejectedInputIsReportedAndTheOldValueStays) {
  struct Case {
    bool english;
    const char *entry, *message, *shown;
  } cases[] = {{false, "abc", "Falsche Eingabe", "5"},
               {true, "abc", "Wrong input", "5"},
               {false, "1,5,5", "Falsche Eingabe", "5"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry);
    c.english ? TLanguage::setEnglisch() : TLanguage::setDeutsch();
    vcl::TScriptedAnswers answers;
    answers.expectMessage(c.message);
    TXMLGroupDlg d(nullptr, h, false);
    type(element(d, "/gain")->Edit, c.entry);
    EXPECT_EQ(element(d, "/gain")->Edit->text(), c.shown);
    EXPECT_FALSE(d.pGroup()->bIsChanged());
  }
  TLanguage::setDeutsch();
}

TEST_F(XmlDialogs, MultiLineTextIsStoredOnLeaving) {
  vcl::TScriptedAnswers answers;
  TXMLGroupDlg d(nullptr, h, false);
  QPlainTextEdit* memo = element(d, "/note")->Memo;
  memo->setFocus();
  QFocusEvent in(QEvent::FocusIn);
  QApplication::sendEvent(memo, &in);
  memo->setPlainText("one\ntwo\nthree");
  QFocusEvent out(QEvent::FocusOut);
  QApplication::sendEvent(memo, &out);
  d.btOk->click();
  EXPECT_EQ(value("/data/items/note"), "one\r\ntwo\r\nthree");
}

TEST_F(XmlDialogs, CollapsingANestedGroupShrinksItsParents) {
  vcl::TScriptedAnswers answers;
  TXMLGroupDlg d(nullptr, h, false);
  TXMLGroupForm* top = d.pGroup();
  auto groups = top->findChildren<TXMLGroupForm*>();
  ASSERT_EQ(groups.size(), 1);
  TXMLGroupForm* sub = groups[0];
  const int topBefore = top->height(), subBefore = sub->height();
  QTest::mouseDClick(sub->lbGroup, Qt::LeftButton);
  EXPECT_TRUE(sub->bIsCollapsed());
  EXPECT_EQ(sub->height(), 17);
  EXPECT_EQ(top->height(), topBefore - (subBefore - 17));
  EXPECT_TRUE(sub->ImagePlus->isVisibleTo(sub));
  QTest::mousePress(sub->ImagePlus, Qt::LeftButton);  // one press, one toggle
  EXPECT_FALSE(sub->bIsCollapsed());
  EXPECT_EQ(top->height(), topBefore);
}

TEST_F(XmlDialogs, ShownModallyThroughTheAnswerSeam) {
  vcl::TScriptedAnswers answers;
  answers.expectModal<TXMLGroupDlg>([](TXMLGroupDlg& d) {
    type(element(d, "/name")->Edit, "modal");
    d.btOk->click();
  });
  TXMLGroupDlg d(nullptr, h, false);
  EXPECT_EQ(vcl::iShowModal(d), vcl::mrOk);
  EXPECT_EQ(value("/data/items/name"), "modal");
}

TEST_F(XmlDialogs, AnUnreadableGroupShowsAnEmptyArea) {
  vcl::TScriptedAnswers answers;
  QVXMLHANDLE empty = nullptr;
  ulXML_CreateHandle(&empty);  // nothing to read
  TXMLGroupDlg d(nullptr, empty, true);
  EXPECT_EQ(d.pGroup()->sCaption(), "XMLGroupForm");
  EXPECT_TRUE(d.findChildren<TXMLElementForm*>().isEmpty());
  ulXML_DeleteHandle(&empty);
}

}  // namespace
