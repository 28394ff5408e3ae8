// The manual's Markdown to PDF: pages, pictures, the table of contents, and a broken
// picture reference that stops the build instead of leaving a hole.
#include <gtest/gtest.h>

#include <QImage>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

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
