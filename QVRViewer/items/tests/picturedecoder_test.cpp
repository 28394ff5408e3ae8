// The thread that decodes item pictures: only the latest request's picture is handed over,
// once; a dropped or replaced request never is, and a RAW decoder still running for it is
// stopped at once. These tests also run under AddressSanitizer and ThreadSanitizer.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "PictureDecoder.h"
#include "RawPictures.h"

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

  // Dropped before it ends: nothing is handed over.
  decoder.uRequest(png(7));
  decoder.vDrop();
  ASSERT_TRUE(decoder.bWaitIdle(30000));
  EXPECT_FALSE(decoder.bTake(result));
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
