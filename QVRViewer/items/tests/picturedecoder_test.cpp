// The thread that decodes item pictures: only the latest request's picture is handed over,
// once; a dropped or replaced request never is, and a RAW decoder still running for it is
// stopped at once. These tests also run under AddressSanitizer and ThreadSanitizer.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <new>
#include <stdexcept>
#include <string>
#include <thread>

#include "ImageDecoders.h"
#include "PictureDecoder.h"
#include "RawPictures.h"
#include "TLanguage.h"
#include "qvexception.h"

namespace {

std::string png(int width) {
  QImage image(width, 1, QImage::Format_RGB32);
  image.fill(Qt::red);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes.toStdString();
}

TEST(PictureDecoder, OnlyTheLatestRequestsPictureIsHandedOverOnce) {
  std::atomic<int> told{0};
  qvr::TPictureDecoder decoder([&] { ++told; });
  uint64_t last = 0;
  for (int width = 1; width <= 30; ++width) last = decoder.uRequest(png(width));
  ASSERT_TRUE(decoder.bWaitIdle(30000));
  qvr::TPictureDecoder::TResult result;
  ASSERT_TRUE(decoder.bTake(result));
  EXPECT_EQ(result.uRequest, last);
  EXPECT_TRUE(result.bDecoded);
  EXPECT_EQ(result.image.size(), QSize(30, 1));
  EXPECT_FALSE(decoder.bTake(result));  // once
  EXPECT_GE(told.load(), 1);

  // Bytes that are no picture: the failure is the result, with the decoders' text.
  decoder.uRequest("BM" + std::string(40, 'x'));
  ASSERT_TRUE(decoder.bWaitIdle(30000));
  ASSERT_TRUE(decoder.bTake(result));
  EXPECT_FALSE(result.bDecoded);
  EXPECT_EQ(result.uCode, 0x5100000u);
  EXPECT_EQ(result.sText, "Falsches Bildformat");
}

// A decoder that tells when it has started and then holds its picture until the test lets
// it go or its picture is dropped (as the item decoders stop between rows).
class THeldDecoder {
 public:
  qvr::TPictureDecoder::TDecode decode() {
    return [this](const std::string& bytes, int* format) {
      std::unique_lock<std::mutex> lock(_m);
      _bStarted = true;
      _cv.notify_all();
      while (!_bReleased && !qvr::decode::bDropped()) _cv.wait_for(lock, std::chrono::milliseconds(5));
      if (qvr::decode::bDropped()) qvr::decode::vCheckDropped(__LINE__);
      *format = 13;
      return QImage(int(bytes.size()), 1, QImage::Format_ARGB32);
    };
  }
  bool bWaitStarted() {
    std::unique_lock<std::mutex> lock(_m);
    return _cv.wait_for(lock, std::chrono::seconds(60), [&] { return _bStarted; });
  }
  void vRelease() {
    std::lock_guard<std::mutex> lock(_m);
    _bReleased = true;
    _cv.notify_all();
  }
  void vReset() {
    std::lock_guard<std::mutex> lock(_m);
    _bStarted = _bReleased = false;
  }

 private:
  std::mutex _m;
  std::condition_variable _cv;
  bool _bStarted = false, _bReleased = false;
};

// A picture dropped while it is being decoded: its decoding stops (the held decoder ends
// only then) and its result is never handed over; a picture let go is.
TEST(PictureDecoder, ADroppedPictureStopsItsRunningDecodeAndIsNeverHandedOver) {
  THeldDecoder held;
  std::atomic<int> told{0};
  qvr::TPictureDecoder decoder([&] { ++told; }, held.decode());
  qvr::TPictureDecoder::TResult result;

  decoder.uRequest("sieben");
  ASSERT_TRUE(held.bWaitStarted());
  EXPECT_TRUE(decoder.bBusy());
  decoder.vDrop();
  ASSERT_TRUE(decoder.bWaitIdle(30000));  // only the drop ends the held decoding
  EXPECT_FALSE(decoder.bBusy());
  EXPECT_FALSE(decoder.bTake(result));
  EXPECT_EQ(told.load(), 0);

  // The same, let go: the picture is handed over.
  held.vReset();
  const uint64_t number = decoder.uRequest("neun Bytes");
  ASSERT_TRUE(held.bWaitStarted());
  EXPECT_FALSE(decoder.bWaitIdle(50));  // held
  held.vRelease();
  ASSERT_TRUE(decoder.bWaitIdle(30000));
  ASSERT_TRUE(decoder.bTake(result));
  EXPECT_EQ(result.uRequest, number);
  EXPECT_TRUE(result.bDecoded);
  EXPECT_EQ(result.image.size(), QSize(10, 1));
  EXPECT_EQ(told.load(), 1);
}

// Whatever a decoder throws is the failure of its picture, with its reason, and the thread
// goes on decoding the next one (an exception of any other type ended the program).
TEST(PictureDecoder, AnythingADecoderThrowsIsAFailedDecodeWithItsReason) {
  const struct {
    const char* name;
    std::function<void()> raise;
    uint32_t code;
    const char* de;
    const char* en;
  } cases[] = {
      {"bad_alloc", [] { throw std::bad_alloc(); }, 0x5100000u, "Für das Bild ist nicht genügend Speicher frei",
       "Not enough memory for the picture"},
      {"int", [] { throw 7; }, 0xE0000000u, "Das Lesen brach mit einer Ausnahme unbekannter Art ab",
       "Reading stopped with an exception of unknown kind"},
      {"runtime_error", [] { throw std::runtime_error("zlib: stream error"); }, 0xE0000000u, "zlib: stream error",
       "zlib: stream error"},
      {"qv::Error", [] { throw qv::error(0x5100000, "test", __LINE__, "Zeile 3 fehlt"); }, 0x5100000u,
       "Zeile 3 fehlt", "Zeile 3 fehlt"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (const bool english : {false, true}) {
      english ? TLanguage::setEnglisch() : TLanguage::setDeutsch();
      qvr::TPictureDecoder decoder({}, [&](const std::string& bytes, int* format) {
        if (bytes == "throw") c.raise();
        *format = 13;
        return QImage(2, 2, QImage::Format_ARGB32);
      });
      qvr::TPictureDecoder::TResult result;
      decoder.uRequest("throw");
      ASSERT_TRUE(decoder.bWaitIdle(30000));
      ASSERT_TRUE(decoder.bTake(result));
      EXPECT_FALSE(result.bDecoded);
      EXPECT_EQ(result.uCode, c.code);
      EXPECT_EQ(result.sText, english ? c.en : c.de);
      decoder.uRequest("picture");
      ASSERT_TRUE(decoder.bWaitIdle(30000));
      ASSERT_TRUE(decoder.bTake(result));
      EXPECT_TRUE(result.bDecoded);
    }
  }
  TLanguage::setDeutsch();
}

// A RAW decoder that hangs is stopped as soon as its picture is dropped or replaced, long
// before its time limit, and the next request is decoded at once.
TEST(PictureDecoder, ADroppedRawPictureStopsItsDecoder) {
  qvr::raw::TDecoderGuard guard(RAYSMITH_RAW_MISBEHAVE, {40, 64ULL << 20});
  const std::string hanging = {'F', 'O', 'V', 'b', 'h', 0, 0, 0};
  qvr::TPictureDecoder decoder;
  qvr::TPictureDecoder::TResult result;
  for (const bool replace : {false, true}) {
    SCOPED_TRACE(replace ? "replaced" : "dropped");
    const auto start = std::chrono::steady_clock::now();
    decoder.uRequest(hanging);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the decoder program runs
    EXPECT_TRUE(decoder.bBusy());
    if (replace)
      decoder.uRequest(png(3));
    else
      decoder.vDrop();
    ASSERT_TRUE(decoder.bWaitIdle(30000));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
    EXPECT_EQ(decoder.bTake(result), replace);
    if (replace) {
      EXPECT_EQ(result.image.size(), QSize(3, 1));
    }
  }
}

}  // namespace
