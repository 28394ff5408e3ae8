// Decoding image items: pictures of every decoded format, laid out byte by byte here, come
// out pixel for pixel; hostile items (sizes the bytes cannot hold, damaged runs, headers that
// crashed the picture library) are refused with "Falsches Bildformat", with the decoder's reason
// where it gives one, and never touch memory outside their blocks (this test also runs under
// AddressSanitizer).
#include <gtest/gtest.h>

#include <FreeImage.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "ImageItemCodec.h"
#include "QvTestSupport.h"
#include "TestEnvironment.h"

namespace {

using Bytes = std::vector<uint8_t>;

void le16(Bytes& b, unsigned v) { b.insert(b.end(), {uint8_t(v), uint8_t(v >> 8)}); }
void le32(Bytes& b, uint32_t v) { b.insert(b.end(), {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}); }
void be16(Bytes& b, unsigned v) { b.insert(b.end(), {uint8_t(v >> 8), uint8_t(v)}); }
void be32(Bytes& b, uint32_t v) { b.insert(b.end(), {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)}); }
void put(Bytes& b, std::initializer_list<int> v) {
  for (int x : v) b.push_back(uint8_t(x));
}

// The text of the error the decoding of bytes raises ("" when none), which must be 0x5100000.
std::string refusal(const Bytes& bytes) {
  try {
    (void)qvr::imgDecode(bytes.data(), bytes.size(), nullptr);
  } catch (const qv::Error& e) {
    qv::deleteError();
    EXPECT_EQ(e.code(), 0x5100000u) << e.fullText();
    return e.text();
  }
  ADD_FAILURE() << "decoded";
  return {};
}

// The picture every hand-made item holds: 3 x 2 pixels, top row red, green, blue, bottom row
// white, black, grey.
const QRgb kPicture[2][3] = {{qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255)},
                             {qRgb(255, 255, 255), qRgb(0, 0, 0), qRgb(128, 128, 128)}};
const int kRgb[2][3][3] = {{{255, 0, 0}, {0, 255, 0}, {0, 0, 255}}, {{255, 255, 255}, {0, 0, 0}, {128, 128, 128}}};

Bytes tgaHeader(int type, int cmapType, int cmapLength, int cmapBits, int depth, int descriptor) {
  Bytes b;
  put(b, {0, cmapType, type});
  le16(b, 0);
  le16(b, unsigned(cmapLength));
  put(b, {cmapBits});
  le16(b, 0);
  le16(b, 0);
  le16(b, 3);
  le16(b, 2);
  put(b, {depth, descriptor});
  return b;
}

// True colour, 24 bits, bottom row first (the Targa default).
Bytes tgaRaw() {
  Bytes b = tgaHeader(2, 0, 0, 0, 24, 0);
  for (int y : {1, 0})
    for (int x = 0; x < 3; ++x) put(b, {kRgb[y][x][2], kRgb[y][x][1], kRgb[y][x][0]});
  return b;
}

// Colour map of six entries, run-length packets, top row first: a run of one, raw of two,
// raw of three (a packet may cross the row).
Bytes tgaMappedRle() {
  Bytes b = tgaHeader(9, 1, 6, 24, 8, 0x20);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) put(b, {kRgb[y][x][2], kRgb[y][x][1], kRgb[y][x][0]});
  put(b, {0x80, 0, 0x01, 1, 2, 0x02, 3, 4, 5});
  return b;
}

Bytes pcx(bool vgaPalette) {
  Bytes b;
  put(b, {0x0A, 5, 1, 8});
  for (unsigned v : {0u, 0u, 2u, 1u, 72u, 72u}) le16(b, v);
  b.resize(65, 0);
  put(b, {vgaPalette ? 1 : 3});
  le16(b, 4);  // even line length: one pad byte
  b.resize(128, 0);
  if (vgaPalette) {
    // Indices 0..5 in runs: 0xC1 stands before values that look like run bytes.
    put(b, {0, 1, 2, 0, 3, 4, 0xC1, 5, 0});
    put(b, {0x0C});
    for (int i = 0; i < 256; ++i)
      for (int c = 0; c < 3; ++c) b.push_back(i < 6 ? uint8_t(kRgb[i / 3][i % 3][c]) : 0);
  } else {
    for (int y = 0; y < 2; ++y)
      for (int c = 0; c < 3; ++c) {
        for (int x = 0; x < 3; ++x) put(b, {0xC1, kRgb[y][x][c]});
        put(b, {0});
      }
  }
  return b;
}

Bytes psd(int compression) {
  Bytes b = {'8', 'B', 'P', 'S'};
  be16(b, 1);
  b.resize(b.size() + 6, 0);
  be16(b, 3);
  be32(b, 2);
  be32(b, 3);
  be16(b, 8);
  be16(b, 3);
  be32(b, 0);
  be32(b, 4);
  put(b, {1, 2, 3, 4});  // resources, skipped
  be32(b, 0);
  be16(b, unsigned(compression));
  if (compression == 0) {
    for (int c = 0; c < 3; ++c)
      for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) b.push_back(uint8_t(kRgb[y][x][c]));
    return b;
  }
  // Each row packed as one literal run of three: four bytes.
  for (int i = 0; i < 6; ++i) be16(b, 4);
  for (int c = 0; c < 3; ++c)
    for (int y = 0; y < 2; ++y) put(b, {2, kRgb[y][0][c], kRgb[y][1][c], kRgb[y][2][c]});
  return b;
}

Bytes sgi(bool rle) {
  Bytes b;
  be16(b, 474);
  put(b, {rle ? 1 : 0, 1});
  for (unsigned v : {3u, 3u, 2u, 3u}) be16(b, v);
  b.resize(512, 0);
  // Rows bottom first, channel after channel.
  if (!rle) {
    for (int c = 0; c < 3; ++c)
      for (int y : {1, 0})
        for (int x = 0; x < 3; ++x) b.push_back(uint8_t(kRgb[y][x][c]));
    return b;
  }
  Bytes rows;
  std::vector<uint32_t> starts, lengths;
  for (int c = 0; c < 3; ++c)
    for (int y : {1, 0}) {
      starts.push_back(uint32_t(512 + 6 * 8 + rows.size()));
      put(rows, {0x83, kRgb[y][0][c], kRgb[y][1][c], kRgb[y][2][c], 0});
      lengths.push_back(5);
    }
  for (uint32_t s : starts) be32(b, s);
  for (uint32_t l : lengths) be32(b, l);
  b.insert(b.end(), rows.begin(), rows.end());
  return b;
}

void expectPicture(const Bytes& bytes, int format) {
  int fif = -1;
  const QImage image = qvr::imgDecode(bytes.data(), bytes.size(), &fif);
  EXPECT_EQ(fif, format);
  ASSERT_EQ(image.size(), QSize(3, 2));
  EXPECT_EQ(image.format(), QImage::Format_ARGB32);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) EXPECT_EQ(image.pixel(x, y), kPicture[y][x]) << x << "," << y;
}

TEST(ImageCodec, HandMadePicturesOfOurOwnDecodersComeOutPixelForPixel) {
  struct Case {
    const char* name;
    Bytes bytes;
    int format;
  };
  const Case cases[] = {
      {"tga raw", tgaRaw(), FIF_TARGA},          {"tga mapped runs", tgaMappedRle(), FIF_TARGA},
      {"pcx vga palette", pcx(true), FIF_PCX},   {"pcx 24 bits", pcx(false), FIF_PCX},
      {"psd raw", psd(0), FIF_PSD},              {"psd packbits", psd(1), FIF_PSD},
      {"sgi verbatim", sgi(false), FIF_SGI},     {"sgi runs", sgi(true), FIF_SGI},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    expectPicture(c.bytes, c.format);
  }
}

// What FreeImage writes in every format it can (the encoders the view saves with) is read.
TEST(ImageCodec, PicturesFreeImageWritesAreRead) {
  const QImage picture = [] {
    QImage p(3, 2, QImage::Format_ARGB32);
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 3; ++x) p.setPixel(x, y, kPicture[y][x]);
    return p.scaled(48, 32);
  }();
  size_t count = 0;
  const qvr::TImageFormat* formats = qvr::pGetImageFormats(&count);
  for (size_t i = 0; i < count; ++i) {
    const int fif = formats[i].fif;
    if (!FreeImage_FIFSupportsWriting(FREE_IMAGE_FORMAT(fif))) continue;
    SCOPED_TRACE(formats[i].ext);
    const std::string bytes = qvr::sEncode(fif == FIF_ICO ? picture.scaled(32, 32) : picture, fif);
    int read = -1;
    const QImage image = qvr::imgDecode(bytes.data(), bytes.size(), &read);
    EXPECT_EQ(read, fif);
    EXPECT_GT(qRed(image.pixel(1, 1)), 200);  // red top left, blue top right (JPEG and GIF close)
    EXPECT_GT(qBlue(image.pixel(image.width() - 2, 1)), 200);
  }
  // Formats no encoder here writes are refused as such.
  qvtest::expectError([&] { (void)qvr::sEncode(picture, FIF_PCX); }, 0x3600000, "Fehler beim Schreiben der Datei");
  // No picture is said so (it was an error without words).
  qvtest::expectErrorInBothLanguages([&] { (void)qvr::sEncode(QImage(), FIF_PNG); }, 0x5100000,
                                     "Es gibt kein Bild zum Speichern", "There is no picture to save");
}

// Hostile items. The PSD of 40 bytes and the Targa of 18 used to kill the process inside the
// picture library (a negative memset, an allocation of 2^64 bytes); every other one claims a
// picture its bytes cannot hold or breaks off in the middle.
TEST(ImageCodec, HostileItemsAreRefused) {
  std::vector<std::pair<std::string, Bytes>> cases;
  Bytes b = {'8', 'B', 'P', 'S'};
  be16(b, 1);
  b.resize(b.size() + 6, 0);
  be16(b, 3);
  be32(b, 0x100);
  be32(b, 0x100);
  be16(b, 8);
  be16(b, 3);
  for (int i = 0; i < 3; ++i) be32(b, 0);
  be16(b, 1);
  cases.push_back({"psd of 40 bytes", b});
  cases.push_back({"targa of 18 bytes", {0x00, 0x01, 0x0a, 0xff, 0x00, 0xff, 0xff, 0x0f, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00,
                                         0x02, 0x00, 0x10, 0x20}});
  Bytes tga = tgaHeader(10, 0, 0, 0, 32, 0x28);
  tga[12] = tga[13] = tga[14] = tga[15] = 0xFF;
  cases.push_back({"targa runs of 65535 x 65535", tga});
  Bytes cut = tgaRaw();
  cut.resize(cut.size() - 1);
  cases.push_back({"targa without its last byte", cut});
  // Icons: the directory and the picture inside disagree, or the picture is cut short.
  for (auto [w, h, bits, pad] : {std::tuple{16, 16, 32, 16}, std::tuple{1000, 2000, 32, 64}, std::tuple{65, 130, 1, 0},
                                  std::tuple{64, 128, 8, 200}}) {
    Bytes ico;
    le16(ico, 0);
    le16(ico, 1);
    le16(ico, 1);
    put(ico, {16, 16, 0, 0});
    le16(ico, 1);
    le16(ico, unsigned(bits));
    le32(ico, uint32_t(40 + pad));
    le32(ico, 22);
    le32(ico, 40);
    le32(ico, uint32_t(w));
    le32(ico, uint32_t(h));
    le16(ico, 1);
    le16(ico, unsigned(bits));
    for (int i = 0; i < 6; ++i) le32(ico, 0);
    ico.resize(ico.size() + size_t(pad), 0xAB);
    cases.push_back({"icon " + std::to_string(w) + "x" + std::to_string(h), ico});
  }
  Bytes pcxHuge = pcx(true);
  pcxHuge[8] = pcxHuge[9] = pcxHuge[10] = pcxHuge[11] = 0xFF;
  cases.push_back({"pcx of 65536 x 65536", pcxHuge});
  Bytes pcxCut = pcx(false);
  pcxCut.resize(140);
  cases.push_back({"pcx cut short", pcxCut});
  Bytes sgiTables = sgi(true);
  sgiTables[515] = 0xFF;  // the first row starts beyond the file
  cases.push_back({"sgi row beyond the file", sgiTables});
  Bytes sgiHuge = sgi(true);
  for (size_t at : {6, 7, 8, 9}) sgiHuge[at] = 0xFF;
  cases.push_back({"sgi of 65535 x 65535", sgiHuge});
  Bytes psdCut = psd(1);
  psdCut.resize(psdCut.size() - 3);
  cases.push_back({"psd runs cut short", psdCut});
  Bytes tiff = {'I', 'I', 42, 0};
  le32(tiff, 8);
  le16(tiff, 2);
  for (auto [tag, value] : {std::pair{256u, 60000u}, std::pair{257u, 60000u}}) {
    le16(tiff, tag);
    le16(tiff, 4);
    le32(tiff, 1);
    le32(tiff, value);
  }
  le32(tiff, 0);
  cases.push_back({"tiff of 60000 x 60000 in 38 bytes", tiff});
  cases.push_back({"tiff header only", {'M', 'M', 0, 42, 0, 0, 0, 8}});
  cases.push_back({"bmp signature only", {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}});
  cases.push_back({"png signature only", {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'}});
  cases.push_back({"gif screen of 65535 x 65535", {'G', 'I', 'F', '8', '9', 'a', 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0}});
  cases.push_back({"jpeg start only", {0xFF, 0xD8, 0xFF, 0xE0}});
  for (const auto& [name, bytes] : cases) {
    SCOPED_TRACE(name);
    // The decoder's own reason may follow in brackets.
    const std::string text = refusal(bytes);
    EXPECT_EQ(text.rfind("Falsches Bildformat", 0), 0u) << text;
  }
}

// The CRC of PNG chunks (ISO 3309, reflected polynomial 0xEDB88320) over type and data.
uint32_t crc32(const uint8_t* p, size_t n) {
  uint32_t c = 0xFFFFFFFF;
  for (size_t i = 0; i < n; ++i) {
    c ^= p[i];
    for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320 ^ (c >> 1) : c >> 1;
  }
  return c ^ 0xFFFFFFFF;
}

// A PNG is laid out as the 8 bytes of the signature, then chunks of length (4, big-endian),
// type (4), data and CRC (4).
size_t chunkLength(const Bytes& png, size_t at) {
  return size_t(png[at]) << 24 | size_t(png[at + 1]) << 16 | size_t(png[at + 2]) << 8 | png[at + 3];
}

// Where the chunk of this type begins (at its length).
size_t chunkAt(const Bytes& png, const char* type) {
  for (size_t at = 8; at + 12 <= png.size(); at += 12 + chunkLength(png, at))
    if (std::memcmp(png.data() + at + 4, type, 4) == 0) return at;
  ADD_FAILURE() << "no chunk " << type;
  return 8;
}

// Everything written to the process's error output while the scope lasts (the C library's and
// Qt's messages go there).
class TErrorOutput {
 public:
  TErrorOutput() : _path((qvtest::testDir() / "stderr.txt").string()) {
    std::fflush(stderr);
    _saved = dup(2);
    const int to = open(_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(to, 2);
    close(to);
  }
  ~TErrorOutput() { vRestore(); }
  std::string sText() {
    vRestore();
    return qvtest::fileBytes(_path);
  }

 private:
  void vRestore() {
    if (_saved < 0) return;
    std::fflush(stderr);
    dup2(_saved, 2);
    close(_saved);
    _saved = -1;
  }
  std::string _path;
  int _saved = -1;
};

// PNGs damaged in different ways each give the decoder's own reason, in brackets after the word
// for a picture that cannot be decoded, and nothing goes to the error output (the reasons were
// written there by the picture library, and the message was the same for all). A TIFF says its
// reason as well.
TEST(ImageCodec, DamagedPicturesSayWhyAndWriteNothingToTheErrorOutput) {
  QImage picture(6, 4, QImage::Format_ARGB32);
  picture.fill(qRgb(200, 30, 30));
  const std::string encoded = qvr::sEncode(picture, FIF_PNG);
  const Bytes good(encoded.begin(), encoded.end());
  ASSERT_FALSE(qvr::imgDecode(good.data(), good.size(), nullptr).isNull());
  Bytes cut = good;
  cut.resize(chunkAt(good, "IDAT") + 8 + 4);  // in the middle of the compressed pixels
  const size_t idat = chunkAt(good, "IDAT");
  Bytes crc = good;
  crc[idat + 8 + chunkLength(good, idat)] ^= 0xFF;  // the pixels whole, their CRC not
  Bytes pixels = good;
  pixels[idat + 8 + 2] ^= 0x55;  // the first block of the compressed pixels of no kind there is
  Bytes header = good;
  const size_t ihdr = chunkAt(good, "IHDR");
  header[ihdr + 8 + 8] = 3;  // no bit depth of the format; the CRC fits the damaged header
  const uint32_t c = crc32(header.data() + ihdr + 4, 4 + 13);
  for (int k = 0; k < 4; ++k) header[ihdr + 8 + 13 + size_t(k)] = uint8_t(c >> (24 - 8 * k));
  Bytes tiff = {'I', 'I', 42, 0};
  le32(tiff, 8);
  le16(tiff, 0);  // a directory without entries
  le32(tiff, 0);
  const struct {
    const char* name;
    const Bytes& bytes;
    const char* de;
    const char* en;
  } cases[] = {
      {"cut short", cut, "Falsches Bildformat (PNG: die Daten enden vor dem Ende des Bildes)",
       "Wrong image format (PNG: the data end before the picture does)"},
      {"bad CRC", crc, "Falsches Bildformat (PNG: \"IDAT: CRC error\")", "Wrong image format (PNG: \"IDAT: CRC error\")"},
      {"damaged pixels", pixels, "Falsches Bildformat (PNG: \"IDAT: invalid block type\")",
       "Wrong image format (PNG: \"IDAT: invalid block type\")"},
      {"bad header", header,
       "Falsches Bildformat (PNG: \"Invalid IHDR data (Invalid bit depth in IHDR; Invalid color type/bit depth "
       "combination in IHDR)\")",
       "Wrong image format (PNG: \"Invalid IHDR data (Invalid bit depth in IHDR; Invalid color type/bit depth "
       "combination in IHDR)\")"},
  };
  TErrorOutput errors;
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    qvtest::expectErrorInBothLanguages([&] { (void)qvr::imgDecode(k.bytes.data(), k.bytes.size(), nullptr); },
                                       0x5100000, k.de, k.en);
  }
  const std::string tiffText = refusal(tiff);
  EXPECT_EQ(tiffText.rfind("Falsches Bildformat (TIFF: \"", 0), 0u) << tiffText;
  EXPECT_EQ(errors.sText(), "");
}

// A TIFF whose only strip lies beyond its end says so with the row as a number (libtiff's
// row of -1, none read yet, read "scanline 4294967295").
TEST(ImageCodec, ADamagedTiffStripNamesItsRowSigned) {
  Bytes tiff = {'I', 'I', 42, 0};
  le32(tiff, 8);
  const struct {
    unsigned tag, type;
    uint32_t value;
  } entries[] = {{256, 3, 2},   {257, 3, 2},    {258, 3, 8},   {259, 3, 1},
                 {262, 3, 1},   {273, 4, 5000}, {277, 3, 1},   {278, 3, 2},
                 {279, 4, 4}};
  le16(tiff, unsigned(std::size(entries)));
  for (const auto& e : entries) {
    le16(tiff, e.tag);
    le16(tiff, e.type);
    le32(tiff, 1);
    if (e.type == 3) {
      le16(tiff, e.value);
      le16(tiff, 0);
    } else {
      le32(tiff, e.value);
    }
  }
  le32(tiff, 0);
  TErrorOutput errors;
  const std::string text = refusal(tiff);
  EXPECT_EQ(text.find("4294967295"), std::string::npos) << text;
  EXPECT_NE(text.find("scanline -1"), std::string::npos) << text;
  EXPECT_EQ(errors.sText(), "");
}

// Content decides the format: content of no picture is no format of the table (camera RAW
// pictures are one, decoded apart: rawpicture_test.cpp).
TEST(ImageCodec, OnlyTheFormatsItDecodesAreDetected) {
  const std::string fuji = "FUJIFILMCCD-RAW 0201FF383501" + std::string(200, '\0');
  EXPECT_EQ(qvr::iDetectFormat(fuji.data(), fuji.size()), FIF_RAW);
  EXPECT_EQ(qvr::iDetectFormat("text, no picture", 16), -1);
  EXPECT_EQ(qvr::iDetectFormat(nullptr, 0), -1);
  const Bytes t = tgaRaw();
  EXPECT_EQ(qvr::iDetectFormat(t.data(), t.size()), FIF_TARGA);
}

}  // namespace
