// The manual's Markdown to PDF: pages, pictures, the table of contents, and a broken
// picture reference that stops the build instead of leaving a hole.
#include <gtest/gtest.h>

#include <QImage>
#include <vector>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

#include "FormCheck.h"
#include "ManualPdf.h"
#include "TScriptedAnswers.h"
#include "TestEnvironment.h"

namespace fs = std::filesystem;

namespace {

std::string readFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

size_t count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

class ManualPdf : public ::testing::Test {
 protected:
  void SetUp() override {
    vcl::vEnsureTestApplication();
    dir = qvtest::testDir();
    fs::create_directories(dir / "images");
    QImage picture(300, 200, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    ASSERT_TRUE(picture.save(QString::fromStdString((dir / "images" / "window.png").string())));
    text.sTitle = "Handbuch";
    text.sPageFormat = "Seite %d von %d";
    text.sContents = "Inhalt";
  }
  fs::path markdown(const std::string& body) const {
    const fs::path p = dir / "manual.md";
    std::ofstream(p, std::ios::binary) << body;
    return p;
  }
  fs::path dir;
  manual::TPdfText text;
};

// Every first-level heading after the title begins a page; the same picture twice is
// embedded once; the contents list the chapters with the pages they begin on.
TEST_F(ManualPdf, ChaptersBeginPagesAndPicturesAreEmbedded) {
  const fs::path pdf = dir / "out.pdf";
  const manual::TPdfResult result = manual::tWriteManualPdf(
      markdown("# Titel\n\nEinleitung.\n\n[TOC]\n\n# 1 Kapitel\n\n![Fenster](images/window.png)\n\n"
               "## 1.1 Abschnitt\n\nText mit `Code` und **fett**.\n\n| a | b |\n|---|---|\n| 1 | 2 |\n\n"
               "# 2 Kapitel\n\n![Fenster](images/window.png)\n")
          .string(),
      dir.string(), pdf.string(), text);
  EXPECT_EQ(result.iPages, 3);
  const std::vector<std::pair<std::string, int>> contents{{"1 Kapitel", 2}, {"1.1 Abschnitt", 2}, {"2 Kapitel", 3}};
  EXPECT_EQ(result.vContents, contents);
  const std::string bytes = readFile(pdf);
  EXPECT_EQ(bytes.rfind("%PDF-", 0), 0u);
  EXPECT_EQ(count(bytes, "/Type /Page\n"), 3u);
  EXPECT_EQ(count(bytes, "/Subtype /Image"), 1u);
  // The title in the document information, as UTF-16.
  EXPECT_NE(bytes.find(std::string("\0H\0a\0n\0d\0b\0u\0c\0h", 16)), std::string::npos);
}

// Whether a pixel row of a page picture carries ink (anything but near white).
bool bInk(const QImage& page, int y) {
  for (int x = 0; x < page.width(); ++x)
    if (qGray(page.pixel(x, y)) < 230) return true;
  return false;
}

// A long table, paragraphs and a picture at the end over several pages: every page ends
// before the first row or line that no longer fits, so nothing reaches the footer, no page
// begins or ends inside a row (a cut row would show its borders or text at the edge of the
// text area), and nothing is lost: the last page shows the picture.
TEST_F(ManualPdf, PagesAreCutBetweenRowsNeverThroughThemOrIntoTheFooter) {
  std::string body = "# Titel\n\nEinleitung in einer Zeile.\n\n| Menü | Inhalt |\n|---|---|\n";
  for (int row = 1; row <= 45; ++row)
    body += "| Zeile " + std::to_string(row) + " | " + std::string(row % 3 == 0 ? 3 : 1, 'x') +
            " Öffnen, Anzeigen, Bearbeiten, Speichern, Speichern unter, Schließen, Messprojekt-Navigator, "
            "zuletzt verwendete Dateien, Programm beenden |\n";
  body += "\n";
  for (int paragraph = 1; paragraph <= 12; ++paragraph)
    body += "Absatz " + std::to_string(paragraph) +
            ": Das Hauptfenster ist eine schmale Leiste am oberen Bildschirmrand, die nur die Menüs trägt. "
            "Die Titelzeile nennt die geöffnete Datei.\n\n";
  body += "![Fenster](images/window.png)\n\n*Bild 1: Das Ende.*\n";
  std::vector<QImage> pages;
  const manual::TPdfResult result =
      manual::tWriteManualPdf(markdown(body).string(), dir.string(), (dir / "long.pdf").string(), text, &pages);
  ASSERT_GE(result.iPages, 3);
  ASSERT_EQ(pages.size(), size_t(result.iPages));
  ASSERT_LT(result.iTextTop, result.iTextBottom);
  ASSERT_LT(result.iTextBottom, result.iFooterRule);
  for (size_t k = 0; k < pages.size(); ++k) {
    const QImage& page = pages[k];
    EXPECT_TRUE(page.save(QString::fromStdString(qvtest::sScreenshotFile("manual_long_page" + std::to_string(k + 1) + ".png"))));
    SCOPED_TRACE("page " + std::to_string(k + 1));
    EXPECT_FALSE(bInk(page, result.iTextTop)) << "something cut at the top of the text";
    EXPECT_FALSE(bInk(page, result.iTextBottom - 1)) << "something cut at the end of the text";
    for (int y = result.iTextBottom; y < result.iFooterRule - 1; ++y) EXPECT_FALSE(bInk(page, y)) << "ink over the footer, row " << y;
    for (int y = 0; y < result.iTextTop; ++y) ASSERT_FALSE(bInk(page, y)) << "ink above the text, row " << y;
    EXPECT_TRUE(bInk(page, result.iFooterRule)) << "the footer's rule";
    bool text = false;
    for (int y = result.iTextTop; y < result.iTextBottom && !text; ++y) text = bInk(page, y);
    EXPECT_TRUE(text) << "an empty page";
  }
  const QImage& last = pages.back();
  int cyan = 0;
  for (int y = result.iTextTop; y < result.iTextBottom; ++y)
    for (int x = 0; x < last.width(); ++x) cyan += last.pixel(x, y) == QColor(Qt::darkCyan).rgb();
  EXPECT_GT(cyan, 1000) << "the picture at the end is missing";
}

TEST_F(ManualPdf, AMissingPictureFailsAndLeavesNoFile) {
  const fs::path pdf = dir / "broken.pdf";
  try {
    manual::tWriteManualPdf(markdown("# Titel\n\n![Fenster](images/gone.png)\n").string(), dir.string(), pdf.string(),
                            text);
    FAIL() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("gone.png"), std::string::npos) << e.what();
  }
  for (const auto& e : fs::directory_iterator(dir))
    EXPECT_EQ(e.path().filename().string().find("broken"), std::string::npos) << "left behind: " << e.path();
}

}  // namespace
