// Camera RAW items: recognised by their content, decoded by the decoder program in a child
// process, and a decoder that crashes, hangs, spins, eats memory or answers nonsense costs the
// item its picture with an error, never the test program.
#include <gtest/gtest.h>

#include <FreeImage.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "ImageItemCodec.h"
#include "RawPictures.h"
#include "TLanguage.h"
#include "RawTestItems.h"
#include "qvexception.h"

namespace {

using rawtest::Bytes;
using rawtest::dng;

// The item is refused with 0x5100000 and a text that holds the fragment.
template <class F>
void expectRefused(F&& f, const std::string& fragment) {
  try {
    f();
    ADD_FAILURE() << "not refused, expected: " << fragment;
  } catch (const qv::Error& e) {
    EXPECT_EQ(e.code(), 0x5100000u) << e.fullText();
    EXPECT_NE(e.text().find(fragment), std::string::npos) << e.fullText();
  }
  qv::deleteError();
}

int brightness(QRgb c) { return qRed(c) + qGreen(c) + qBlue(c); }

// An item the misbehaving decoder reads: a RAW signature, then its mode.
Bytes misbehaving(char mode) { return Bytes{'F', 'O', 'V', 'b', uint8_t(mode), 0, 0, 0}; }

bool sanitized() {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
  return true;
#endif
#endif
  return false;
}

}  // namespace

TEST(RawPicture, RawFormatsAreRecognisedByTheirContent) {
  const Bytes picture = dng();
  Bytes plainTiff = picture;
  plainTiff[8 + 2 + 12 * 14] = 0x13;  // the DNG version's tag (50706) becomes 50707
  const struct {
    const char* name;
    std::string bytes;
    int format;
  } cases[] = {
      {"digital negative", std::string(picture.begin(), picture.end()), FIF_RAW},
      {"TIFF without DNG version", std::string(plainTiff.begin(), plainTiff.end()), FIF_TIFF},
      {"Canon CR2", std::string("II*\0\x10\0\0\0CR\x02\0", 12) + std::string(40, '\0'), FIF_RAW},
      {"Canon CRW", std::string("II\x1A\0\0\0HEAPCCDR", 14), FIF_RAW},
      {"Fujifilm RAF", "FUJIFILMCCD-RAW 0201FF383501" + std::string(200, '\0'), FIF_RAW},
      {"Olympus ORF", std::string("IIRO\x08\0\0\0", 8), FIF_RAW},
      {"Panasonic RW2", std::string("IIU\0\x18\0\0\0", 8), FIF_RAW},
      {"Minolta MRW", std::string("\0MRM\0\0", 6), FIF_RAW},
      {"Sigma X3F", "FOVb\x02\0", FIF_RAW},
      {"TIFF directory beyond the bytes", std::string("II*\0\xF0\0\0\0", 8), FIF_TIFF},
      {"text", "text, no picture", -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(qvr::iDetectFormat(c.bytes.data(), c.bytes.size()), c.format);
  }
}

TEST(RawPicture, ADigitalNegativeIsDevelopedInTheDecoderProgram) {
  qvr::raw::TDecoderGuard decoder(RAYSMITH_RAW_DECODER);
  const Bytes item = dng();
  int fif = -1;
  const QImage image = qvr::imgDecode(item.data(), item.size(), &fif);
  EXPECT_EQ(fif, FIF_RAW);
  ASSERT_EQ(image.format(), QImage::Format_ARGB32);
  ASSERT_EQ(image.size(), QSize(32, 24));
  // Away from the border between the halves, whatever the development does to colours.
  for (int y : {4, 12, 19}) {
    SCOPED_TRACE(y);
    EXPECT_LT(brightness(image.pixel(5, y)) + 150, brightness(image.pixel(26, y)));
    EXPECT_EQ(qAlpha(image.pixel(26, y)), 255);
  }
}

// Hostile RAW items through the real decoder: refused with an error, the program goes on.
TEST(RawPicture, DamagedRawItemsAreRefusedByTheDecoderProgram) {
  qvr::raw::TDecoderGuard decoder(RAYSMITH_RAW_DECODER);
  Bytes truncated = dng();
  truncated.resize(truncated.size() - 1000);
  Bytes huge = dng();
  huge[8 + 2 + 12 * 1 + 8] = 0xFF, huge[8 + 2 + 12 * 1 + 9] = 0xFF;  // width 65535
  huge[8 + 2 + 12 * 2 + 8] = 0xFF, huge[8 + 2 + 12 * 2 + 9] = 0xFF;  // height 65535
  const struct {
    const char* name;
    Bytes bytes;
  } cases[] = {
      {"signature only", {'F', 'O', 'V', 'b'}},
      {"signature and noise", {'F', 'U', 'J', 'I', 'F', 'I', 'L', 'M', 'C', 'C', 'D', '-', 'R', 'A', 'W', ' ', 1, 2, 3}},
      {"pixels cut short", truncated},
      {"size of 65535 x 65535 from 2 kB", huge},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    expectRefused([&] { (void)qvr::imgDecode(c.bytes.data(), c.bytes.size(), nullptr); }, "Falsches Bildformat");
    // Refused by the decoder itself: a crash of it (in the sanitizer builds also a memory
    // error it makes) is no refusal.
    const qvr::raw::TRawOutcome o = qvr::raw::rDecode(c.bytes.data(), c.bytes.size());
    EXPECT_EQ(o.end, qvr::raw::ERawEnd::kRefused) << o.why << "\n" << o.decoderSays;
  }
}

TEST(RawPicture, AMisbehavingDecoderCostsTheItemItsPictureOnly) {
  // Only the decoders that never end meet the time limit of 1 s; the others have the time
  // a loaded machine needs, so that their own fault stops them.
  const struct {
    char mode;
    int seconds;
    const char* text;
  } cases[] = {
      {'c', 20, "Decoder ist abgestürzt (Signal 6, SIGABRT)"},
      {'h', 1, "dauerte länger als 1 s"},
      {'s', 1, "dauerte länger als 1 s"},
      {'e', 1, "dauerte länger als 1 s"},
      {'l', 20, "Falsches Bildformat"},
      {'t', 20, "Antwort des Decoders ist beschädigt"},
      {'f', 20, "größer, als das Element erlaubt"},
      {'x', 20, "Decoder ist gescheitert (Ende 3)"},
      {'n', 20, "Falsches Bildformat"},
      {'m', 20, "brauchte mehr als die erlaubten 64 MB"},
      {'a', 20, "Decoder ist gescheitert (Ende 1): ==4711==ERROR: AddressSanitizer: heap-buffer-overflow"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    if (c.mode == 'm' && sanitized()) continue;  // no address-space limit under the sanitizers
    qvr::raw::TDecoderGuard decoder(RAYSMITH_RAW_MISBEHAVE, {c.seconds, 64ULL << 20});
    const Bytes item = misbehaving(c.mode);
    const auto start = std::chrono::steady_clock::now();
    expectRefused([&] { (void)qvr::imgDecode(item.data(), item.size(), nullptr); }, c.text);
    // Stopped at its limit, not later (generous for a loaded machine).
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(c.seconds + 20));
  }
  // The same decoder answering well: its pixels come through as they were sent.
  qvr::raw::TDecoderGuard decoder(RAYSMITH_RAW_MISBEHAVE, {20, 64ULL << 20});
  const Bytes good = misbehaving('g');
  const QImage image = qvr::imgDecode(good.data(), good.size(), nullptr);
  ASSERT_EQ(image.size(), QSize(2, 1));
  EXPECT_EQ(image.pixel(0, 0), qRgb(255, 0, 0));
  EXPECT_EQ(image.pixel(1, 0), qRgb(0, 0, 255));
}

// The ways a decoding ends are told apart: a decoder that crashes, one stopped at a limit and
// one that exits otherwise are never taken for one that refused the bytes (a memory error
// reported by a sanitizer, exit 1, read as "not a RAW picture"), and what the decoder wrote
// to its error output comes with the reason.
TEST(RawPicture, TheDecodersEndingsAreToldApart) {
  using qvr::raw::ERawEnd;
  const struct {
    char mode;
    int seconds;
    ERawEnd end;
    int signal, exitCode;
    const char* says;
  } cases[] = {
      {'g', 20, ERawEnd::kDecoded, 0, 0, ""},
      {'n', 20, ERawEnd::kRefused, 0, 1, ""},
      {'c', 20, ERawEnd::kCrashed, 6, -1, ""},
      {'a', 20, ERawEnd::kFailed, 0, 1, "==4711==ERROR: AddressSanitizer: heap-buffer-overflow"},
      {'x', 20, ERawEnd::kFailed, 0, 3, ""},
      {'h', 1, ERawEnd::kStoppedAtLimit, 0, -1, ""},
      {'m', 20, ERawEnd::kStoppedAtLimit, 0, 4, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    if (c.mode == 'm' && sanitized()) continue;  // no address-space limit under the sanitizers
    qvr::raw::TDecoderGuard decoder(RAYSMITH_RAW_MISBEHAVE, {c.seconds, 64ULL << 20});
    const Bytes item = misbehaving(c.mode);
    const qvr::raw::TRawOutcome o = qvr::raw::rDecode(item.data(), item.size());
    EXPECT_EQ(o.end, c.end) << o.why;
    EXPECT_EQ(o.signal, c.signal);
    EXPECT_EQ(o.exitCode, c.exitCode);
    EXPECT_EQ(o.decoderSays.rfind(c.says, 0), 0u) << o.decoderSays;
    EXPECT_EQ(o.image.isNull(), c.end != ERawEnd::kDecoded);
  }
}

TEST(RawPicture, WithoutTheDecoderProgramRawItemsAreRefusedWithTheReason) {
  qvr::raw::TDecoderGuard decoder("/nonexistent/raysmith-rawdecode");
  const Bytes item = dng();
  expectRefused([&] { (void)qvr::imgDecode(item.data(), item.size(), nullptr); },
                "sein Decoder '/nonexistent/raysmith-rawdecode' fehlt");
  TLanguage::setEnglisch();
  expectRefused([&] { (void)qvr::imgDecode(item.data(), item.size(), nullptr); },
                "RAW picture not decoded: its decoder '/nonexistent/raysmith-rawdecode' is missing");
  TLanguage::setDeutsch();
}

TEST(RawPicture, TheDecodersAnswerIsCheckedLikeAnyUntrustedPicture) {
  auto answer = [](uint32_t w, uint32_t h, size_t pixelBytes) {
    std::string a(qvr::raw::kAnswerMagic, 8);
    for (uint32_t v : {w, h})
      for (int i = 0; i < 4; ++i) a.push_back(char(v >> (8 * i)));
    return a + std::string(pixelBytes, '\x40');
  };
  EXPECT_EQ(qvr::raw::imgFromAnswer(answer(3, 2, 24), 10).size(), QSize(3, 2));
  const struct {
    const char* name;
    std::string answer;
    size_t itemSize;
  } cases[] = {
      {"empty", "", 10},
      {"other magic", "QVRAWPX2" + answer(1, 1, 4).substr(8), 10},
      {"a pixel short", answer(3, 2, 23), 10},
      {"a pixel more", answer(3, 2, 25), 10},
      {"no pixels", answer(0, 2, 0), 10},
      {"more pixels than the item may stand for", answer(4097, 1, 4097 * 4), 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    expectRefused([&] { (void)qvr::raw::imgFromAnswer(c.answer, c.itemSize); }, "");
  }
}
