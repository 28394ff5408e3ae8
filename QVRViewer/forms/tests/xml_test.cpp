/*
 * Opens the XML window on a parsed tree and then on no tree at all, checking the memo text each
 * time. The first run expects the elements and their text, the second one scripted message and an
 * untouched memo.
 */
#include <gtest/gtest.h>

#include <QPlainTextEdit>

#include "TScriptedAnswers.h"
#include "TXMLDataForm.h"
#include "ViewerFixture.h"
#include "qvutils_xml.h"

namespace {

TEST(XMLDataForm, ShowsTheWholeTreeOrReportsAndKeepsItsText) {
  viewertest::bEnsureViewerApplication();
  QVXMLHANDLE xml = nullptr;
  ASSERT_EQ(ulXML_CreateHandle(&xml), 0u);
  ASSERT_EQ(ulXML_ParseBuffer(xml, "<Messung><Lampe Name=\"L1\">Halogen</Lampe><Anzahl>2</Anzahl></Messung>"), 0u);
  {
    vcl::TScriptedAnswers answers;  // no message
    TXMLDataForm form(nullptr, xml);
    EXPECT_EQ(form.windowTitle(), "XMLDataForm");
    const QString text = form.Memo1->toPlainText();
    EXPECT_TRUE(text.contains("<Messung")) << text.toStdString();
    EXPECT_TRUE(text.contains("Halogen")) << text.toStdString();
    EXPECT_TRUE(text.contains("<Anzahl")) << text.toStdString();
    // The handle is borrowed: the tree is still there after the window.
  }
  // With no buffer the call only reports the length it needs, which shows that the tree still has
  // content after the window's scope has closed.
  uint32_t needed = 0;
  EXPECT_EQ(ulXML_WriteToBuffer(xml, "/", nullptr, 0, &needed), 0u);
  EXPECT_GT(needed, 10u);
  ulXML_DeleteHandle(&xml);

  vcl::TScriptedAnswers answers;
  answers.expectMessage("Fehler - UpdateMemo");
  TXMLDataForm form(nullptr, nullptr);
  EXPECT_EQ(form.Memo1->toPlainText(), "Memo1");
}

}  // namespace
