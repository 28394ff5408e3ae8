#include "ManualPdf.h"

#include <QAbstractTextDocumentLayout>
#include <QFile>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>
#include <QUrl>
#include <algorithm>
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
  bool first = true;
  for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
    const int level = b.blockFormat().headingLevel();
    if (level == 0) continue;
    QTextCursor c(b);
    QTextBlockFormat f = b.blockFormat();
    if (level == 1 && !first) f.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
    if (level == 1) first = false;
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

void vFillPages(QTextDocument& doc, const TContents& contents, double pageHeight, TPdfResult& out) {
  if (!contents.pTable) return;
  for (size_t i = 0; i < contents.vHeadings.size(); ++i) {
    const QRectF r = doc.documentLayout()->blockBoundingRect(contents.vHeadings[i]);
    const int page = int(r.top() / pageHeight) + 1;
    QTextTableCell cell = contents.pTable->cellAt(int(i), 1);
    QTextCursor c = cell.firstCursorPosition();
    c.setPosition(cell.lastCursorPosition().position(), QTextCursor::KeepAnchor);
    const QTextCharFormat f = c.charFormat();
    c.insertText(QString::number(page), f);
    out.vContents.push_back({contents.vHeadings[i].text().toStdString(), page});
  }
}

}  // namespace

TPdfResult tWriteManualPdf(const std::string& markdownPath, const std::string& imageBase, const std::string& pdfPath,
                           const TPdfText& text) {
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
  doc.setPageSize(QSizeF(paint.width(), pageHeight));

  vFormatHeadings(doc);
  vFormatTables(doc);
  vPlacePictures(doc, std::filesystem::path(imageBase), paint.width() - 2 * doc.documentMargin(), pageHeight);
  const TContents contents = tInsertContents(doc, QString::fromStdString(text.sContents));
  vFillPages(doc, contents, pageHeight, out);

  QPainter p;
  if (!p.begin(&writer)) throw std::runtime_error("cannot paint " + pdfPath);
  const int pages = doc.pageCount();
  QFont small = font;
  small.setPointSizeF(8);
  for (int k = 0; k < pages; ++k) {
    if (k > 0) writer.newPage();
    p.save();
    p.translate(0, -k * pageHeight);
    QAbstractTextDocumentLayout::PaintContext ctx;
    ctx.clip = QRectF(0, k * pageHeight, paint.width(), pageHeight);
    ctx.palette.setColor(QPalette::Text, Qt::black);
    doc.documentLayout()->draw(&p, ctx);
    p.restore();
    const double y = pageHeight + footer;
    p.setPen(QPen(QColor(0x99, 0x99, 0x99), 2));
    p.drawLine(QPointF(0, y), QPointF(paint.width(), y));
    p.setPen(Qt::black);
    p.setFont(small);
    const QRectF line(0, y + 8, paint.width(), footer * 2 - 8);
    p.drawText(line, Qt::AlignLeft | Qt::AlignTop, QString::fromStdString(text.sTitle));
    p.drawText(line, Qt::AlignRight | Qt::AlignTop,
               QString::asprintf(text.sPageFormat.c_str(), k + 1, pages));
  }
  p.end();
  if (!file.commit()) throw std::runtime_error("cannot write " + pdfPath);
  out.iPages = pages;
  return out;
}

}  // namespace manual
