// The image item view on real FreeImage bytes: every writable format comes back byte for
// byte, zoom and window travel in [ImageData], failed decodes and loads keep the bytes.
#include <gtest/gtest.h>

#include <FreeImage.h>

#include <zlib.h>

#include <QCoreApplication>
#include <QTimer>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "QvTestSupport.h"
#include "TLanguage.h"
#include "RawPictures.h"
#include "RawTestItems.h"
#include "SpecialFiles.h"
#include "TDataItemImageForm.h"
#include "TItemViews.h"
#include "ItemViewTestUtil.h"
#include "FormCheck.h"
#include "TScriptedAnswers.h"
#include "TestEnvironment.h"

namespace {

using namespace itemtest;




// A grey PNG claiming w x h pixels, laid out by hand: all its rows are zeros, which deflate
// squeezes to a few bytes each.
std::string pngClaiming(uint32_t w, uint32_t h) {
  auto be32 = [](std::string& s, uint32_t v) {
    for (int i = 3; i >= 0; --i) s.push_back(char(v >> (8 * i)));
  };
  auto chunk = [&](std::string& png, const char* type, const std::string& data) {
    be32(png, uint32_t(data.size()));
    const std::string body = std::string(type, 4) + data;
    png += body;
    be32(png, uint32_t(crc32(0, reinterpret_cast<const Bytef*>(body.data()), uInt(body.size()))));
  };
  std::string header;
  be32(header, w);
  be32(header, h);
  header += std::string("\x08\x00\x00\x00\x00", 5);  // 8 bits, grey, deflate, no filter, no interlace
  z_stream z{};
  deflateInit(&z, 9);
  const std::string row(size_t(w) + 1, '\0');
  std::string compressed;
  std::vector<char> out(1 << 16);
  for (uint32_t y = 0; y <= h; ++y) {
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(row.data()));
    z.avail_in = y < h ? uInt(row.size()) : 0;
    do {
      z.next_out = reinterpret_cast<Bytef*>(out.data());
      z.avail_out = uInt(out.size());
      deflate(&z, y < h ? Z_NO_FLUSH : Z_FINISH);
      compressed.append(out.data(), out.size() - z.avail_out);
    } while (z.avail_out == 0);
  }
  deflateEnd(&z);
  std::string png("\x89PNG\r\n\x1A\n", 8);
  chunk(png, "IHDR", header);
  chunk(png, "IDAT", compressed);
  chunk(png, "IEND", "");
  return png;
}

// A w x h picture with a red left half and a blue right half, encoded by FreeImage.
std::string encode(int fif, int w, int h) {
  FIBITMAP* b = FreeImage_Allocate(w, h, 24);
  for (int y = 0; y < h; ++y) {
    BYTE* line = FreeImage_GetScanLine(b, y);
    for (int x = 0; x < w; ++x) {
      const bool left = x < w / 2;
      line[x * 3 + FI_RGBA_RED] = left ? 255 : 0;
      line[x * 3 + FI_RGBA_GREEN] = 0;
      line[x * 3 + FI_RGBA_BLUE] = left ? 0 : 255;
    }
  }
  FIBITMAP* save = b;
  if (fif == FIF_GIF) save = FreeImage_ColorQuantize(b, FIQ_WUQUANT);
  FIMEMORY* m = FreeImage_OpenMemory();
  std::string bytes;
  if (FreeImage_SaveToMemory(FREE_IMAGE_FORMAT(fif), save, m, 0)) {
    BYTE* data = nullptr;
    DWORD size = 0;
    FreeImage_AcquireMemory(m, &data, &size);
    bytes.assign(reinterpret_cast<char*>(data), size);
  }
  FreeImage_CloseMemory(m);
  if (save != b) FreeImage_Unload(save);
  FreeImage_Unload(b);
  return bytes;
}


struct ImageView : ::testing::Test {
  void SetUp() override {
    vcl::vEnsureTestApplication();
    view = std::make_unique<TDataItemImageForm>(nullptr, false);
    view->resize(619, 398);
    view->show();
    view->vSetChangeCallback([this](void*) { ++modified; });
  }
  std::unique_ptr<TDataItemImageForm> view;
  int modified = 0;
};

TEST_F(ImageView, EveryWritableFormatComesBackByteForByte) {
  size_t count = 0;
  const qvr::TImageFormat* formats = qvr::pGetImageFormats(&count);
  ASSERT_EQ(count, 11u);
  int tried = 0;
  for (size_t i = 0; i < count; ++i) {
    const int fif = formats[i].fif;
    if (!FreeImage_FIFSupportsWriting(FREE_IMAGE_FORMAT(fif))) continue;
    const std::string bytes = encode(fif, fif == FIF_ICO ? 32 : 40, fif == FIF_ICO ? 32 : 24);
    if (bytes.empty()) continue;
    ++tried;
    SCOPED_TRACE(formats[i].ext);
    setItem(*view, "Bild", formats[i].ext, bytes);
    ASSERT_TRUE(view->bHasPicture());
    EXPECT_EQ(view->iGetImageFormat(), fif);
    EXPECT_FALSE(view->bIsModified());
    EXPECT_EQ(getData(*view), bytes);
    // Left half red, right half blue (GIF and JPEG close enough).
    const QImage& p = view->rGetPicture();
    EXPECT_GT(qRed(p.pixel(2, p.height() / 2)), 180);
    EXPECT_GT(qBlue(p.pixel(p.width() - 3, p.height() / 2)), 180);
  }
  EXPECT_GE(tried, 6);  // bmp, gif, ico, jpg, png, tga, tif at least
}

TEST_F(ImageView, SmallPictureFitsAtFullSizeAndStoredWindowIsRestored) {
  setItem(*view, "Bild", ".png", encode(FIF_PNG, 40, 24));
  EXPECT_FLOAT_EQ(view->fGetZoom(), 1.0f);
  EXPECT_EQ(view->ScrollBarHoriz->maximum(), 0);
  EXPECT_EQ(view->ScrollBarVert->maximum(), 0);
  EXPECT_TRUE(view->miZoomAll->isChecked());
  EXPECT_TRUE(view->miZoomFixed[3]->isChecked());  // 100 %
  EXPECT_TRUE(view->miZoomFixedPopup[3]->isChecked());
  EXPECT_EQ(view->Image1->size(), QSize(40, 24));

  const std::string big = encode(FIF_PNG, 1000, 800);
  setItem(*view, "Gross", ".png", big, "[ImageData]\r\nZoom=2\r\nZoomWindowLeft=100\r\nZoomWindowTop=50\r\n");
  EXPECT_FLOAT_EQ(view->fGetZoom(), 2.0f);
  EXPECT_FLOAT_EQ(view->fGetWindowLeft(), 100.0f);
  EXPECT_FLOAT_EQ(view->fGetWindowTop(), 50.0f);
  EXPECT_EQ(view->ScrollBarHoriz->value(), 100);
  EXPECT_TRUE(view->miZoomFixed[1]->isChecked());
  EXPECT_FALSE(view->miZoomAll->isChecked());
  // The settings come back with the window; the bytes untouched.
  const std::string ini = getIni(*view);
  EXPECT_NE(ini.find("[ImageData]"), std::string::npos);
  EXPECT_NE(ini.find("ZoomWindowLeft=100"), std::string::npos);
  EXPECT_EQ(getData(*view), big);

  // Without the section a big picture is fitted (below 100 %).
  setItem(*view, "Gross", ".png", big);
  EXPECT_LT(view->fGetZoom(), 1.0f);
  EXPECT_TRUE(view->miZoomAll->isChecked());
}

TEST_F(ImageView, ZoomingKeepsThePointUnderTheMouseAndIsNoEdit) {
  setItem(*view, "Gross", ".png", encode(FIF_PNG, 1000, 800),
          "[ImageData]\r\nZoom=1\r\nZoomWindowLeft=100\r\nZoomWindowTop=100\r\n");
  const int x = 120, y = 80;
  const float px = x / view->fGetZoom() + view->fGetWindowLeft();
  const float py = y / view->fGetZoom() + view->fGetWindowTop();
  view->vZoomIn(x, y);
  EXPECT_NEAR(x / view->fGetZoom() + view->fGetWindowLeft(), px, 1e-2);
  EXPECT_NEAR(y / view->fGetZoom() + view->fGetWindowTop(), py, 1e-2);
  EXPECT_TRUE(view->Timer1->isActive());  // the smooth drawing follows
  view->Timer1Timer();
  view->rGetCanvas().save(QString::fromStdString(vcl::sScreenshotFile("image_item_zoomed.png")));
  EXPECT_GT(qRed(view->rGetCanvas().pixel(5, 5)), 180);  // left half of the picture

  // 25 % at once, then fitted: looking at the picture is no edit of the item.
  view->miZoomFixedPopup[6]->trigger();
  EXPECT_FLOAT_EQ(view->fGetZoom(), 0.25f);
  view->miZoomFixed[6]->trigger();
  EXPECT_TRUE(view->miZoomFixed[6]->isChecked());
  EXPECT_EQ(modified, 0);
  EXPECT_FALSE(view->bIsModified());
  // Stored for another reason, the item carries the zoom it is shown with.
  EXPECT_NE(getIni(*view).find("Zoom=0.25"), std::string::npos) << getIni(*view);
}

// A camera RAW item is developed by the decoder program and shown like any picture; the
// item keeps the bytes it came with. A decoder that dies leaves the view usable.
TEST_F(ImageView, RawItemsAreShownAndADyingDecoderIsNoCrash) {
  const rawtest::Bytes dng = rawtest::dng(64, 48);
  const std::string raw(dng.begin(), dng.end());
  {
    qvr::raw::TDecoderGuard decoder(RAYSMITH_RAW_DECODER);
    setItem(*view, "Negativ", ".raw", raw);
  }
  EXPECT_TRUE(view->bIsValid());
  EXPECT_EQ(view->Image1->size(), QSize(64, 48));
  view->Timer1Timer();
  view->rGetCanvas().save(QString::fromStdString(vcl::sScreenshotFile("image_item_raw.png")));
  const QImage& canvas = view->rGetCanvas();
  EXPECT_LT(qGray(canvas.pixel(8, 24)) + 40, qGray(canvas.pixel(56, 24)));  // dark left, bright right
  EXPECT_EQ(getData(*view), raw);

  const rawtest::Bytes crash = {'F', 'O', 'V', 'b', 'c', 0, 0, 0};
  {
    qvr::raw::TDecoderGuard decoder(RAYSMITH_RAW_MISBEHAVE);
    setItem(*view, "Kaputt", ".raw", std::string(crash.begin(), crash.end()));
  }
  EXPECT_FALSE(view->bIsValid());
  // The view says why in place of the picture, the crash as such.
  ASSERT_NE(pictureLine(*view), nullptr);
  EXPECT_TRUE(pictureLine(*view)->isVisibleTo(view.get()));
  EXPECT_NE(pictureLine(*view)->text().toStdString().find("'Kaputt.raw' kann nicht angezeigt werden: RAW-Bild nicht "
                                                           "dekodiert: sein Decoder ist abgestürzt (Signal 6"),
            std::string::npos)
      << pictureLine(*view)->text().toStdString();
  const std::string png = encode(FIF_PNG, 20, 10);
  setItem(*view, "Gut", ".png", png);
  EXPECT_EQ(getData(*view), png);
}

// Bytes that give no picture: the view says so, shows nothing of the previous picture, and
// gives the item's own bytes back unchanged (so that a remark edited meanwhile is stored
// with them); the failure goes to the view's failure callback.
TEST_F(ImageView, FailedDecodeLeavesTheViewInvalid) {
  std::vector<std::string> failures;
  view->vSetFailureCallback([&](const qv::Error& e) { failures.push_back(e.text()); });
  const std::string good = encode(FIF_BMP, 20, 10);
  setItem(*view, "Gut", ".bmp", good);
  const std::string junk = "BM this is not a picture";
  setItem(*view, "Kaputt", ".bmp", junk);
  EXPECT_EQ(failures, std::vector<std::string>{"Falsches Bildformat"});
  EXPECT_FALSE(view->bIsValid());
  EXPECT_FALSE(view->bHasPicture());
  EXPECT_EQ(pictureLine(*view)->text().toStdString(),
            "Das Bild 'Kaputt.bmp' kann nicht angezeigt werden: das Bild ist beschädigt oder keines der Art, die "
            "sein Name angibt");
  EXPECT_EQ(getData(*view), junk);
  view->grab().save(QString::fromStdString(vcl::sScreenshotFile("image_item_unreadable.png")));
  // Absurd sizes are refused before any pixel is decoded.
  std::string bomb("BM\0\0\0\0\0\0\0\0\x36\0\0\0\x28\0\0\0", 18);
  for (uint32_t v : {100000u, 100000u}) bomb.append(reinterpret_cast<const char*>(&v), 4);
  bomb.append("\x01\0\x18\0\0\0\0\0", 8);
  bomb.append(std::string(40, '\0'));
  setItem(*view, "Bombe", ".bmp", bomb);
  EXPECT_EQ(failures.size(), 2u);
  EXPECT_FALSE(view->bIsValid());
  // An empty item is valid and empty.
  setItem(*view, "Leer", ".bmp", "");
  EXPECT_TRUE(view->bIsValid());
  EXPECT_EQ(getData(*view), "");
  setItem(*view, "Gut", ".bmp", good);
  EXPECT_EQ(getData(*view), good);
}

TEST_F(ImageView, LoadTakesTheFileBytesAndTheFormatsExtension) {
  setItem(*view, "Alt", ".png", encode(FIF_PNG, 20, 10));
  const std::string jpeg = encode(FIF_JPEG, 30, 20);
  const std::string path = file("Foto.jpeg");
  std::ofstream(path, std::ios::binary) << jpeg;
  const std::string text = file("notes.txt");
  std::ofstream(text) << "no picture";
  vcl::TScriptedAnswers answers;
  answers.expectOpenFile(text)
      .expectMessage("Das Bild der Datei '" + text + "' kann nicht geladen werden: unbekanntes Bildformat")
      .expectOpenFile(path);
  view->miLoadFile->trigger();
  EXPECT_EQ(view->rName(), "Alt");
  EXPECT_EQ(modified, 0);
  view->miLoadFile->trigger();
  ASSERT_TRUE(waitWhileReading(*view));
  EXPECT_EQ(answers.rLastFileRequest().sTitle, "Bild laden");
  EXPECT_EQ(view->rName(), "Foto");
  EXPECT_EQ(view->rExtension(), ".jpg");
  EXPECT_EQ(getData(*view), jpeg);  // not compressed anew
  EXPECT_EQ(modified, 1);
}

// A picture to load that is no regular file is refused at once, naming it (a FIFO blocked
// the viewer for ever); the item stays as it was.
TEST_F(ImageView, LoadRefusesNamesThatLeadToNoRegularFile) {
  setItem(*view, "Alt", ".png", encode(FIF_PNG, 20, 10));
  for (const auto& k : qvtest::specialKinds()) {
    const std::string p = file(std::string(k.word) + ".png");
    qvtest::makeSpecialFile(k.kind, p);
    vcl::TScriptedAnswers answers;
    answers.expectOpenFile(p).expectMessage("'" + p + "' ist keine reguläre Datei");
    view->miLoadFile->trigger();
    EXPECT_EQ(view->rName(), "Alt");
  }
  EXPECT_EQ(modified, 0);
}

// A loaded file whose picture cannot be decoded is reported when its decoding ends and
// changes nothing of the item.
TEST_F(ImageView, ALoadedFileThatCannotBeDecodedChangesNothing) {
  const std::string png = encode(FIF_PNG, 20, 10);
  setItem(*view, "Alt", ".png", png);
  const std::string path = file("Kaputt.bmp");
  std::ofstream(path, std::ios::binary) << "BM" << std::string(40, 'x');  // a bitmap by its mark only
  vcl::TScriptedAnswers answers;
  answers.expectOpenFile(path).expectMessage("Das Bild der Datei '" + path +
                                             "' kann nicht geladen werden: das Bild ist beschädigt oder keines der "
                                             "Art, die sein Name angibt");
  view->miLoadFile->trigger();
  ASSERT_TRUE(waitWhileReading(*view));
  EXPECT_EQ(view->rName(), "Alt");
  EXPECT_EQ(view->rGetPicture().size(), QSize(20, 10));
  EXPECT_EQ(getData(*view), png);
  EXPECT_TRUE(view->bIsValid());
  EXPECT_FALSE(pictureLine(*view)->isVisibleTo(view.get()));
  EXPECT_EQ(modified, 0);
}

// A damaged PNG says why in the screen's language: on the view's line, naming the item, and,
// loaded from a file, in the message naming the file; the decoder's own words stand quoted.
TEST_F(ImageView, ADamagedPngSaysWhyNamingTheItemOrTheFile) {
  std::string damaged = encode(FIF_PNG, 20, 10);
  const size_t idat = damaged.find("IDAT") - 4;
  const size_t length = size_t(uint8_t(damaged[idat])) << 24 | size_t(uint8_t(damaged[idat + 1])) << 16 |
                        size_t(uint8_t(damaged[idat + 2])) << 8 | uint8_t(damaged[idat + 3]);
  damaged[idat + 8 + length] ^= 0x5A;  // the chunk's CRC: its pixels are whole
  const std::string path = file("Kaputt.png");
  std::ofstream(path, std::ios::binary) << damaged;
  qvtest::vInEachLanguage([&](const std::string& language) {
    const bool de = language == "de";
    SetUp();  // the window of a program on that screen, menus and all
    setItem(*view, "Kaputt", ".png", damaged);
    EXPECT_FALSE(view->bIsValid());
    EXPECT_EQ(pictureLine(*view)->text().toStdString(),
              de ? "Das Bild 'Kaputt.png' kann nicht angezeigt werden: das Bild ist beschädigt (PNG: \"IDAT: CRC error\")"
                 : "The picture 'Kaputt.png' cannot be shown: the picture is damaged (PNG: \"IDAT: CRC error\")");
    view->grab().save(QString::fromStdString(vcl::sScreenshotFile("image_item_damaged_png_" + language + ".png")));
    vcl::TScriptedAnswers answers;
    answers.expectOpenFile(path).expectMessage(
        de ? "Das Bild der Datei '" + path + "' kann nicht geladen werden: das Bild ist beschädigt (PNG: \"IDAT: CRC error\")"
           : "The picture of the file '" + path + "' cannot be loaded: the picture is damaged (PNG: \"IDAT: CRC error\")");
    view->miLoadFile->trigger();
    ASSERT_TRUE(waitWhileReading(*view));
    qvtest::vExpectMessageNamesFileInScreenLanguage(answers.vsRequests().back(), path);
    EXPECT_EQ(view->rName(), "Kaputt");
  });
}

// A PNG of a few kilobytes that claims 10000 x 10000 pixels took seconds and hundreds of
// megabytes to decode on the window's thread, each time it was selected. Now the window's
// events run while it is read, a line says which picture is read, and handing the view
// another item drops the decoding: that picture never lands.
TEST_F(ImageView, APictureBeingReadNeverHoldsTheWindow) {
  const std::string bomb = pngClaiming(10000, 10000);
  ASSERT_LT(bomb.size(), 200000u);
  bool turned = false;
  QTimer::singleShot(0, view.get(), [&] { turned = true; });
  view->vSetData("Bombe", ".png", bomb.data(), uint32_t(bomb.size()), nullptr, 0);
  ASSERT_NE(pictureLine(*view), nullptr);
  EXPECT_TRUE(bReadingShown(*view));
  EXPECT_EQ(pictureLine(*view)->text().toStdString(), "Das Bild 'Bombe.png' wird gelesen …");
  EXPECT_FALSE(view->bHasPicture());
  EXPECT_EQ(getData(*view), bomb);  // the item's bytes are there at once
  view->grab().save(QString::fromStdString(vcl::sScreenshotFile("image_item_reading.png")));
  for (int i = 0; i < 100 && !turned; ++i) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_TRUE(turned);

  const std::string small = encode(FIF_PNG, 20, 10);
  setItem(*view, "Klein", ".png", small);
  EXPECT_EQ(view->rGetPicture().size(), QSize(20, 10));
  EXPECT_FALSE(bReadingShown(*view));
  // Whatever the dropped decoding still does, its picture never replaces this one.
  for (int i = 0; i < 25; ++i) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(view->rGetPicture().size(), QSize(20, 10));
  EXPECT_EQ(view->rName(), "Klein");
  EXPECT_EQ(getData(*view), small);
}

// A RAW item whose decoder hangs: the window goes on, and the next item stops that decoder
// at once instead of after its time limit of 40 s.
TEST_F(ImageView, TheNextItemStopsAHangingRawDecoder) {
  qvr::raw::TDecoderGuard decoder(RAYSMITH_RAW_MISBEHAVE, {40, 64ULL << 20});
  const std::string hanging = {'F', 'O', 'V', 'b', 'h', 0, 0, 0};
  const auto start = std::chrono::steady_clock::now();
  view->vSetData("Haengt", ".raw", hanging.data(), uint32_t(hanging.size()), nullptr, 0);
  EXPECT_TRUE(bReadingShown(*view));
  for (int i = 0; i < 20; ++i) {  // the decoder has started meanwhile
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  const std::string png = encode(FIF_PNG, 20, 10);
  setItem(*view, "Gut", ".png", png);
  EXPECT_EQ(view->rGetPicture().size(), QSize(20, 10));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
}

TEST_F(ImageView, SaveChoosesTheFormatByExtensionAndNeverLeavesPartialFiles) {
  const std::string png = encode(FIF_PNG, 20, 10);
  setItem(*view, "Bild", ".png", png);
  // Without extension: the item's format, the file keeps its name.
  view->vSaveFile(file("ohne"), ".png");
  EXPECT_EQ(readFile(file("ohne")), png);
  view->vSaveFile(file("kopie.bmp"), ".png");
  EXPECT_EQ(qvr::iDetectFormat(readFile(file("kopie.bmp")).data(), readFile(file("kopie.bmp")).size()), FIF_BMP);
  qvtest::expectError([&] { view->vSaveFile(file("x.jpeg"), ".png"); }, 0x5100000,
                      "Unbekanntes Bildformat '.jpeg': '" + file("x.jpeg") + "' wird nicht geschrieben");
  EXPECT_FALSE(std::filesystem::exists(file("x.jpeg")));
  if (!FreeImage_FIFSupportsWriting(FIF_PCX)) {
    qvtest::expectError([&] { view->vSaveFile(file("x.pcx"), ".png"); }, 0x3600000, "Fehler beim Schreiben der Datei");
    EXPECT_FALSE(std::filesystem::exists(file("x.pcx")));
  }
  // The dialog proposes the item's name.
  vcl::TScriptedAnswers answers;
  answers.expectSaveFile(file("dialog.png"));
  view->miSaveFile->trigger();
  EXPECT_EQ(answers.rLastFileRequest().sFileName, "Bild.png");
  EXPECT_EQ(readFile(file("dialog.png")), png);
}

// A valid picture of more pixels than the view takes is said to be larger than the limit,
// with its size and the limit (it was called damaged), in both languages; so is a loaded file.
TEST_F(ImageView, APictureLargerThanTheLimitSaysSoWithTheLimit) {
  static const std::string huge = pngClaiming(12000, 12000);
  ASSERT_LT(huge.size(), 1000000u);
  const std::string path = file("Riesig.png");
  std::ofstream(path, std::ios::binary) << huge;
  std::vector<std::string> failures;
  view->vSetFailureCallback([&](const qv::Error& e) { failures.push_back(e.text()); });
  for (const bool english : {false, true}) {
    SCOPED_TRACE(english ? "English" : "German");
    english ? TLanguage::setEnglisch() : TLanguage::setDeutsch();
    const std::string limit = english ? "The picture has 12000 × 12000 pixels, more than the limit of 134217728 pixels"
                                      : "Das Bild hat 12000 × 12000 Pixel, mehr als die Grenze von 134217728 Pixeln";
    setItem(*view, "Riesig", ".png", huge);
    EXPECT_FALSE(view->bIsValid());
    ASSERT_FALSE(failures.empty());
    EXPECT_EQ(failures.back(), limit);
    EXPECT_EQ(pictureLine(*view)->text().toStdString(),
              (english ? "The picture 'Riesig.png' cannot be shown: " : "Das Bild 'Riesig.png' kann nicht angezeigt werden: ") +
                  limit);
    view->grab().save(QString::fromStdString(
        vcl::sScreenshotFile(english ? "image_item_too_large_en.png" : "image_item_too_large_de.png")));
    const std::string png = encode(FIF_PNG, 20, 10);
    setItem(*view, "Alt", ".png", png);
    {
      vcl::TScriptedAnswers answers;
      answers.expectOpenFile(path).expectMessage(limit);
      view->miLoadFile->trigger();
      ASSERT_TRUE(waitWhileReading(*view));
    }
    EXPECT_EQ(getData(*view), png);
  }
  TLanguage::setDeutsch();
}

// "Bild speichern unter" without a picture says why, naming the item, before a file is asked
// for: its picture is still being read, cannot be decoded (with the decoders' reason), or
// the item holds none. It said only that the action failed.
TEST_F(ImageView, SavingWithoutAPictureSaysWhy) {
  qvr::raw::TDecoderGuard decoder(RAYSMITH_RAW_MISBEHAVE, {40, 64ULL << 20});
  const std::string hanging = {'F', 'O', 'V', 'b', 'h', 0, 0, 0};
  const struct {
    const char* name;
    const char* ext;
    std::string bytes;
    const char* de;
    const char* en;
  } cases[] = {
      {"Haengt", ".raw", hanging, "Das Bild 'Haengt.raw' wird noch gelesen; es kann erst danach gespeichert werden.",
       "The picture 'Haengt.raw' is still being read; it can be saved only after that."},
      {"Kaputt", ".bmp", "BM this is not a picture",
       "Das Bild 'Kaputt.bmp' kann nicht gespeichert werden: das Bild ist beschädigt oder keines der Art, die sein "
       "Name angibt",
       "The picture 'Kaputt.bmp' cannot be saved: the picture is damaged or not of the kind its name gives"},
      {"Leer", ".bmp", "", "Das Element 'Leer.bmp' enthält kein Bild.", "The item 'Leer.bmp' holds no picture."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (const bool english : {false, true}) {
      english ? TLanguage::setEnglisch() : TLanguage::setDeutsch();
      view->vSetData(c.name, c.ext, c.bytes.data(), uint32_t(c.bytes.size()), nullptr, 0);
      if (c.bytes != hanging) ASSERT_TRUE(waitWhileReading(*view));
      vcl::TScriptedAnswers answers;  // a message, and no file dialog
      answers.expectMessage(english ? c.en : c.de);
      view->miSaveFile->trigger();
      qvtest::expectError([&] { view->vSaveFile(file("x.png"), c.ext); }, 0x5100000, english ? c.en : c.de);
      EXPECT_FALSE(std::filesystem::exists(file("x.png")));
    }
  }
  TLanguage::setDeutsch();
  // A save that cannot write names the file and the reason: a folder at its name is refused
  // before the picture is encoded.
  const std::string png = encode(FIF_PNG, 20, 10);
  setItem(*view, "Bild", ".png", png);
  std::filesystem::create_directories(file("Ordner.png"));
  qvtest::expectError([&] { view->vSaveFile(file("Ordner.png"), ".png"); }, 0x3500000,
                      "Die Datei '" + file("Ordner.png") +
                          "' kann nicht angelegt werden: unter diesem Namen besteht ein Ordner");
}

TEST(ImageViews, InstalledInPlaceOfTheStandIn) {
  vcl::vEnsureTestApplication();
  qvr::TItemViewsGuard views;
  std::unique_ptr<TDataItemControl> v(pMakeItemView(qvr::itImage, nullptr, false, 0));
  EXPECT_NE(dynamic_cast<TDataItemImageForm*>(v.get()), nullptr);
}

}  // namespace
