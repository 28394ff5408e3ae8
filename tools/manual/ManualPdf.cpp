#include "ManualPdf.h"

#include <QAbstractTextDocumentLayout>
#include <QFile>
#include <QFont>
#include <QImage>
#include <QPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <QPen>
#include <QSaveFile>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextLayout>
#include <QTextTable>
#include <QUrl>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <vector>

namespace manual {

namespace {

constexpr int kDpi = 300;
constexpr double kScreenDpi = 110;  // pictures show as large as on a screen of this density
constexpr double kCssDpi = 96;
const QColor kHeadingColour(0x1f, 0x3a, 0x68);

QString sRead(const std::string& path) {
  QFile f(QString::fromStdString(path));
  if (!f.open(QIODevice::ReadOnly)) throw std::runtime_error("cannot read " + path);
  return QString::fromUtf8(f.readAll());
}

// Every picture fragment of the document: (position, length, its format).
struct TPicture {
  int iPosition, iLength;
  QTextImageFormat format;
};
std::vector<TPicture> vPictures(const QTextDocument& doc) {
  std::vector<TPicture> out;
  for (QTextBlock b = doc.begin(); b.isValid(); b = b.next())
    for (QTextBlock::iterator it = b.begin(); !it.atEnd(); ++it) {
      const QTextFragment f = it.fragment();
      if (f.isValid() && f.charFormat().isImageFormat())
        out.push_back({f.position(), f.length(), f.charFormat().toImageFormat()});
    }
  return out;
}

// Pictures from files, scaled to the text width (and to most of a page's height), each in
// a centred paragraph.
void vPlacePictures(QTextDocument& doc, const std::filesystem::path& base, double width, double height) {
  std::map<QString, QImage> loaded;
  for (TPicture& p : vPictures(doc)) {
    const QString name = p.format.name();
    if (!loaded.count(name)) {
      QImage image((base / name.toStdString()).string().c_str());
      if (image.isNull()) throw std::runtime_error("missing picture " + (base / name.toStdString()).string());
      loaded[name] = image;
      doc.addResource(QTextDocument::ImageResource, QUrl(name), image);
    }
    const QImage& image = loaded[name];
    double w = std::min(width, image.width() * kDpi / kScreenDpi);
    double h = w * image.height() / image.width();
    if (h > 0.8 * height) {
      w *= 0.8 * height / h;
      h = 0.8 * height;
    }
    // The layout takes a picture's size in pixels of 96 dpi and scales it to the device.
    p.format.setWidth(w * kCssDpi / kDpi);
    p.format.setHeight(h * kCssDpi / kDpi);
    QTextCursor c(&doc);
    c.setPosition(p.iPosition);
    c.setPosition(p.iPosition + p.iLength, QTextCursor::KeepAnchor);
    c.setCharFormat(p.format);
    QTextBlockFormat centred = c.block().blockFormat();
    centred.setAlignment(Qt::AlignHCenter);
    c.setBlockFormat(centred);
  }
}

void vFormatHeadings(QTextDocument& doc) {
  for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
    const int level = b.blockFormat().headingLevel();
    if (level == 0) continue;
    QTextCursor c(b);
    QTextBlockFormat f = b.blockFormat();
    f.setTopMargin(level == 1 ? 0 : 60);
    f.setBottomMargin(30);
    c.setBlockFormat(f);
    c.movePosition(QTextCursor::StartOfBlock);
    c.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    QTextCharFormat colour;
    colour.setForeground(kHeadingColour);
    c.mergeCharFormat(colour);
  }
}

void vFormatTables(QTextDocument& doc) {
  for (QTextFrame* frame : doc.rootFrame()->childFrames()) {
    auto* table = qobject_cast<QTextTable*>(frame);
    if (!table) continue;
    QTextTableFormat f = table->format();
    f.setBorder(2);
    f.setBorderStyle(QTextFrameFormat::BorderStyle_Solid);
    f.setBorderBrush(QColor(0x99, 0x99, 0x99));
    f.setBorderCollapse(true);
    f.setCellSpacing(0);
    f.setCellPadding(14);
    f.setWidth(QTextLength(QTextLength::PercentageLength, 100));
    table->setFormat(f);
  }
}

// The table of contents in place of the paragraph "[TOC]": one row per heading of the
// first two levels, the page filled in once the document is laid out.
struct TContents {
  QTextTable* pTable = nullptr;
  std::vector<QTextBlock> vHeadings;
};
TContents tInsertContents(QTextDocument& doc, const QString& caption) {
  TContents out;
  QTextBlock marker;
  for (QTextBlock b = doc.begin(); b.isValid(); b = b.next())
    if (b.text().trimmed() == "[TOC]") {
      marker = b;
      break;
    }
  if (!marker.isValid()) return out;
  std::vector<std::pair<int, QString>> headings;
  for (QTextBlock b = marker.next(); b.isValid(); b = b.next()) {
    const int level = b.blockFormat().headingLevel();
    if (level != 1 && level != 2) continue;
    headings.push_back({level, b.text()});
    out.vHeadings.push_back(b);  // a block stays the same block while text is inserted before it
  }
  QTextCursor c(marker);
  c.select(QTextCursor::BlockUnderCursor);
  c.removeSelectedText();
  QTextBlockFormat head;
  head.setHeadingLevel(2);
  head.setBottomMargin(30);
  c.insertBlock(head);
  QTextCharFormat big;
  big.setFontPointSize(14);
  big.setFontWeight(QFont::Bold);
  big.setForeground(kHeadingColour);
  c.insertText(caption, big);
  QTextTableFormat tf;
  tf.setBorder(0);
  tf.setCellPadding(4);
  tf.setCellSpacing(0);
  tf.setWidth(QTextLength(QTextLength::PercentageLength, 100));
  tf.setColumnWidthConstraints({QTextLength(QTextLength::PercentageLength, 88), QTextLength(QTextLength::PercentageLength, 12)});
  out.pTable = c.insertTable(int(headings.size()), 2, tf);
  for (size_t i = 0; i < headings.size(); ++i) {
    QTextCharFormat f;
    f.setFontWeight(headings[i].first == 1 ? QFont::Bold : QFont::Normal);
    QTextCursor cell = out.pTable->cellAt(int(i), 0).firstCursorPosition();
    QTextBlockFormat indent;
    indent.setLeftMargin(headings[i].first == 1 ? 0 : 60);
    cell.setBlockFormat(indent);
    cell.insertText(headings[i].second, f);
    QTextCursor page = out.pTable->cellAt(int(i), 1).firstCursorPosition();
    QTextBlockFormat right;
    right.setAlignment(Qt::AlignRight);
    page.setBlockFormat(right);
    page.insertText("0", f);
  }
  return out;
}

// ---- pages ----

// A stretch of the laid-out document (top to bottom, in document units) that no page cut
// may go through.
struct TSpan {
  double dTop = 0, dBottom = 0;
  bool bBreakBefore = false;   // a chapter: it begins a page
  bool bKeepWithNext = false;  // a heading or a picture: it goes to the page of what follows
  const QTextTable* pTable = nullptr;  // the table of a row
};

// What one page shows of the document.
struct TPage {
  double dTop = 0, dBottom = 0;
};

bool bHasPicture(const QTextBlock& b) {
  for (QTextBlock::iterator it = b.begin(); !it.atEnd(); ++it)
    if (it.fragment().isValid() && it.fragment().charFormat().isImageFormat()) return true;
  return false;
}

// Every line of a block of the main text; a chapter heading (all but the first) begins a
// page, a heading and a picture stay with what follows them.
void vAddLines(const QTextDocument& doc, const QTextBlock& b, bool& firstChapter, std::vector<TSpan>& out) {
  const QTextLayout* layout = b.layout();
  if (!b.isVisible() || !layout || layout->lineCount() == 0) return;
  const bool picture = bHasPicture(b);
  if (b.text().trimmed().isEmpty() && !picture) return;  // an empty block shows nothing
  const int level = b.blockFormat().headingLevel();
  const double origin = doc.documentLayout()->blockBoundingRect(b).top() - layout->boundingRect().top();
  for (int i = 0; i < layout->lineCount(); ++i) {
    const QTextLine line = layout->lineAt(i);
    out.push_back({origin + line.y(), origin + line.y() + line.height()});
  }
  if (level == 1) {
    out[out.size() - size_t(layout->lineCount())].bBreakBefore = !firstChapter;
    firstChapter = false;
  }
  out.back().bKeepWithNext = level > 0 || picture;
}

// A table row by row: each row reaches to the far side of the border it shares with its
// neighbour (in the middle of the gap between their texts), so a page that ends or begins
// with it shows that border, and nothing of the next row.
void vAddRows(const QTextDocument& doc, QTextTable* table, std::vector<TSpan>& out) {
  const int rows = table->rows();
  if (rows == 0) return;
  std::vector<double> top(size_t(rows), 1e300), bottom(size_t(rows), -1e300);
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < table->columns(); ++c) {
      const QTextTableCell cell = table->cellAt(r, c);
      if (cell.row() != r || cell.column() != c) continue;  // a spanned cell counts at its first row
      for (QTextFrame::iterator it = cell.begin(); !it.atEnd(); ++it) {
        if (!it.currentBlock().isValid()) continue;
        const QRectF rect = doc.documentLayout()->blockBoundingRect(it.currentBlock());
        top[size_t(r)] = std::min(top[size_t(r)], rect.top());
        bottom[size_t(r)] = std::max(bottom[size_t(r)], rect.bottom());
      }
    }
  const QRectF frame = doc.documentLayout()->frameBoundingRect(table);
  // The border as the layout draws it, in the device's pixels, and a pixel to spare.
  const QPaintDevice* device = doc.documentLayout()->paintDevice();
  const double half = table->format().border() * (device ? device->logicalDpiY() / 96.0 : 1.0) / 2 + 1;
  const auto middle = [&](size_t below) { return (bottom[below - 1] + top[below]) / 2; };
  for (int r = 0; r < rows; ++r) {
    const size_t i = size_t(r);
    TSpan s;
    s.pTable = table;
    s.dTop = r == 0 ? frame.top() : middle(i) - half;
    s.dBottom = r == rows - 1 ? frame.bottom() : middle(i + 1) + half;
    s.bKeepWithNext = r == 0 && rows > 1;  // the heading row stays with the first row below it
    out.push_back(s);
  }
}

std::vector<TSpan> vSpans(QTextDocument& doc) {
  // Every block laid out anew: after a table's format changed, the layout leaves the blocks
  // below it without lines until something asks again; it works lazily besides, and asking
  // for the last block's place lays out all.
  doc.markContentsDirty(0, doc.characterCount());
  (void)doc.documentLayout()->blockBoundingRect(doc.lastBlock());
  std::vector<TSpan> out;
  bool firstChapter = true;
  for (QTextFrame::iterator it = doc.rootFrame()->begin(); !it.atEnd(); ++it) {
    if (QTextFrame* frame = it.currentFrame()) {
      if (auto* table = qobject_cast<QTextTable*>(frame)) {
        vAddRows(doc, table, out);
      } else {
        const QRectF r = doc.documentLayout()->frameBoundingRect(frame);
        out.push_back({r.top(), r.bottom()});
      }
    } else if (it.currentBlock().isValid()) {
      vAddLines(doc, it.currentBlock(), firstChapter, out);
    }
  }
  return out;
}

// Pages of at most `height`, each ending before the first span that no longer fits. Only a
// span taller than a page is cut, at the page's end.
std::vector<TPage> vPaginate(const std::vector<TSpan>& spans, double height) {
  std::vector<TSpan> units;
  for (const TSpan& s : spans) {
    if (!units.empty() && units.back().bKeepWithNext && !s.bBreakBefore) {
      units.back().dBottom = std::max(units.back().dBottom, s.dBottom);
      units.back().bKeepWithNext = s.bKeepWithNext;
      units.back().pTable = s.pTable;
    } else {
      units.push_back(s);
    }
  }
  std::vector<TPage> pages;
  TPage page;
  bool filled = false;
  const QTextTable* table = nullptr;  // of the unit before
  for (const TSpan& u : units) {
    if (filled && (u.bBreakBefore || u.dBottom - page.dTop > height)) {
      // A table's frame reaches into what follows it: the page ends where that begins. Only
      // rows of one table share their border across the cut.
      if (!u.pTable || u.pTable != table) page.dBottom = std::min(page.dBottom, u.dTop);
      pages.push_back(page);
      page = {u.dTop, u.dTop};
      filled = false;
    }
    while (u.dBottom - page.dTop > height) {
      page.dBottom = page.dTop + height;
      pages.push_back(page);
      page = {page.dBottom, page.dBottom};
    }
    page.dBottom = std::max(page.dBottom, u.dBottom);
    filled = true;
    table = u.pTable;
  }
  pages.push_back(page);
  return pages;
}

int iPageOf(const std::vector<TPage>& pages, double y) {
  int page = 1;
  for (size_t k = 1; k < pages.size(); ++k)
    if (pages[k].dTop <= y + 0.5) page = int(k) + 1;
  return page;
}

// The contents' page numbers from the pages as cut; true when one changed.
bool bFillPages(const TContents& contents, const QTextDocument& doc, const std::vector<TPage>& pages,
                TPdfResult& out) {
  out.vContents.clear();
  if (!contents.pTable) return false;
  bool changed = false;
  for (size_t i = 0; i < contents.vHeadings.size(); ++i) {
    const QRectF r = doc.documentLayout()->blockBoundingRect(contents.vHeadings[i]);
    const int page = iPageOf(pages, r.top());
    QTextTableCell cell = contents.pTable->cellAt(int(i), 1);
    QTextCursor c = cell.firstCursorPosition();
    c.setPosition(cell.lastCursorPosition().position(), QTextCursor::KeepAnchor);
    if (c.selectedText() != QString::number(page)) {
      const QTextCharFormat f = c.charFormat();
      c.insertText(QString::number(page), f);
      changed = true;
    }
    out.vContents.push_back({contents.vHeadings[i].text().toStdString(), page});
  }
  return changed;
}

// One page: its part of the document, clipped to the text area, and the footer below.
struct TPagePainter {
  QTextDocument& doc;
  const TPdfText& text;
  QFont font;
  double dWidth, dHeight, dFooter;

  void vPaint(QPainter& p, const TPage& page, int number, int pages) const {
    p.save();
    p.setClipRect(QRectF(0, 0, dWidth, dHeight));
    p.translate(0, -page.dTop);
    QAbstractTextDocumentLayout::PaintContext ctx;
    ctx.clip = QRectF(0, page.dTop, dWidth, page.dBottom - page.dTop);
    ctx.palette.setColor(QPalette::Text, Qt::black);
    p.setClipRect(ctx.clip, Qt::IntersectClip);
    doc.documentLayout()->draw(&p, ctx);
    p.restore();
    const double y = dHeight + dFooter;
    p.setPen(QPen(QColor(0x99, 0x99, 0x99), 2));
    p.drawLine(QPointF(0, y), QPointF(dWidth, y));
    p.setPen(Qt::black);
    QFont small = font;
    small.setPointSizeF(8);
    p.setFont(small);
    const QRectF line(0, y + 8, dWidth, dFooter * 2 - 8);
    p.drawText(line, Qt::AlignLeft | Qt::AlignTop, QString::fromStdString(text.sTitle));
    p.drawText(line, Qt::AlignRight | Qt::AlignTop, QString::asprintf(text.sPageFormat.c_str(), number, pages));
  }
};

}  // namespace

TPdfResult tWriteManualPdf(const std::string& markdownPath, const std::string& imageBase, const std::string& pdfPath,
                           const TPdfText& text, std::vector<QImage>* pagePictures) {
  TPdfResult out;
  QTextDocument doc;
  QFont font("DejaVu Sans");
  font.setPointSizeF(10);
  doc.setDefaultFont(font);
  doc.setMarkdown(sRead(markdownPath), QTextDocument::MarkdownDialectGitHub);

  QSaveFile file(QString::fromStdString(pdfPath));
  if (!file.open(QIODevice::WriteOnly)) throw std::runtime_error("cannot write " + pdfPath);
  QPdfWriter writer(&file);
  writer.setPageSize(QPageSize(QPageSize::A4));
  writer.setPageMargins(QMarginsF(20, 15, 20, 12), QPageLayout::Millimeter);
  writer.setResolution(kDpi);
  writer.setTitle(QString::fromStdString(text.sTitle));
  writer.setCreator("Raysmith");
  const QRectF paint = writer.pageLayout().paintRectPixels(kDpi);
  const double footer = 0.08 * kDpi;  // about 2 mm gap and a line of small text
  const double pageHeight = paint.height() - 2 * footer;
  doc.documentLayout()->setPaintDevice(&writer);
  // One long page: the cuts between pages are made below, where they cut nothing.
  doc.setTextWidth(paint.width());

  vFormatHeadings(doc);
  vFormatTables(doc);
  vPlacePictures(doc, std::filesystem::path(imageBase), paint.width() - 2 * doc.documentMargin(), pageHeight);
  const TContents contents = tInsertContents(doc, QString::fromStdString(text.sContents));
  std::vector<TPage> pages = vPaginate(vSpans(doc), pageHeight);
  // A page number of more digits could move a line; the cuts are made again until they stay.
  for (int round = 0; round < 3 && bFillPages(contents, doc, pages, out); ++round)
    pages = vPaginate(vSpans(doc), pageHeight);

  const TPagePainter painter{doc, text, font, paint.width(), pageHeight, footer};
  const int count = int(pages.size());
  QPainter p;
  if (!p.begin(&writer)) throw std::runtime_error("cannot paint " + pdfPath);
  for (int k = 0; k < count; ++k) {
    if (k > 0) writer.newPage();
    painter.vPaint(p, pages[size_t(k)], k + 1, count);
  }
  p.end();
  if (!file.commit()) throw std::runtime_error("cannot write " + pdfPath);
  if (pagePictures) {
    const double scale = double(kPagePictureDpi) / kDpi;
    for (int k = 0; k < count; ++k) {
      QImage sheet(writer.pageLayout().fullRectPixels(kPagePictureDpi).size(), QImage::Format_RGB32);
      sheet.fill(Qt::white);
      // Fonts given in points take the printer's size on the sheet too.
      const int perMetre = int(std::lround(kDpi / 0.0254));
      sheet.setDotsPerMeterX(perMetre);
      sheet.setDotsPerMeterY(perMetre);
      QPainter q(&sheet);
      q.setRenderHint(QPainter::Antialiasing);
      q.scale(scale, scale);
      q.translate(paint.topLeft());
      painter.vPaint(q, pages[size_t(k)], k + 1, count);
      q.end();
      const int sheetPerMetre = int(std::lround(kPagePictureDpi / 0.0254));
      sheet.setDotsPerMeterX(sheetPerMetre);
      sheet.setDotsPerMeterY(sheetPerMetre);
      pagePictures->push_back(sheet);
    }
  }
  const double scale = double(kPagePictureDpi) / kDpi;
  out.iTextTop = int(std::floor(paint.top() * scale));
  out.iTextBottom = int(std::ceil((paint.top() + pageHeight) * scale));
  out.iFooterRule = int(std::lround((paint.top() + pageHeight + footer) * scale));
  out.iPages = count;
  return out;
}

}  // namespace manual
