// A manual written as Markdown turned into a PDF with Qt's text document and PDF writer:
// A4 pages with a footer (title, page n of N), every first-level heading on a new page,
// a table of contents with page numbers where a paragraph reads "[TOC]", pictures
// ("![text](images/name.png)") scaled to the text width and centred.
//
// The pages are cut between lines of text and between table rows, never through one: a
// table row, a heading with the line after it and a picture with its caption move whole to
// the next page, and nothing is drawn into the footer.
#pragma once

#include <string>
#include <utility>
#include <vector>

class QImage;

namespace manual {

struct TPdfText {
  std::string sTitle;       // document title (PDF information and footer)
  std::string sPageFormat;  // footer page text with two %d: page, pages ("Seite %d von %d")
  std::string sContents;    // heading of the table of contents
};

struct TPdfResult {
  int iPages = 0;
  std::vector<std::pair<std::string, int>> vContents;  // the table of contents: heading, page
  // Pixel rows of the page pictures: the text area from iTextTop up to iTextBottom
  // (exclusive), the footer's rule at iFooterRule with the footer's text below it.
  int iTextTop = 0, iTextBottom = 0, iFooterRule = 0;
};

// Reads markdownPath (UTF-8), resolves pictures relative to imageBase and writes pdfPath
// (replaced only when complete). Throws std::runtime_error when a file cannot be read or
// written or a picture is missing. pages, when given, receives every page as printed (the
// whole A4 sheet, white, at kPagePictureDpi) for a look at it.
TPdfResult tWriteManualPdf(const std::string& markdownPath, const std::string& imageBase, const std::string& pdfPath,
                           const TPdfText& text, std::vector<QImage>* pages = nullptr);

constexpr int kPagePictureDpi = 100;

}  // namespace manual
