// A manual written as Markdown turned into a PDF with Qt's text document and PDF writer:
// A4 pages with a footer (title, page n of N), every first-level heading on a new page,
// a table of contents with page numbers where a paragraph reads "[TOC]", pictures
// ("![text](images/name.png)") scaled to the text width and centred.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace manual {

struct TPdfText {
  std::string sTitle;       // document title (PDF information and footer)
  std::string sPageFormat;  // footer page text with two %d: page, pages ("Seite %d von %d")
  std::string sContents;    // heading of the table of contents
};

struct TPdfResult {
  int iPages = 0;
  std::vector<std::pair<std::string, int>> vContents;  // the table of contents: heading, page
};

// Reads markdownPath (UTF-8), resolves pictures relative to imageBase and writes pdfPath
// (replaced only when complete). Throws std::runtime_error when a file cannot be read or
// written or a picture is missing.
TPdfResult tWriteManualPdf(const std::string& markdownPath, const std::string& imageBase, const std::string& pdfPath,
                           const TPdfText& text);

}  // namespace manual
