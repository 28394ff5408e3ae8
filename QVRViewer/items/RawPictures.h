// Camera RAW pictures of image items. Their decoder (LibRaw, through FreeImage) is not safe
// on hostile bytes, so it never runs in the program: a child process, the decoder program
// "raysmith-rawdecode" beside the program, decodes the item under limits of memory, processor
// time and wall time and hands back the pixels through a pipe; the program checks the
// answer like any other untrusted picture. A child that crashes, runs out of its limits or
// answers nonsense costs the item its picture, never the program.
#pragma once

#include <QImage>
#include <cstddef>
#include <cstdint>
#include <string>

namespace qvr::raw {

// Content of a RAW camera picture: the signatures of the raw formats that have one, and
// TIFF files whose first directory carries a DNG version (the other TIFF-based raws show
// their first directory as a TIFF picture).
bool bLooksLikeRaw(const uint8_t* p, size_t n);

struct TLimits {
  int iSeconds = 20;                       // processor and wall time of one decoding
  uint64_t ullBytes = 3ULL << 30;          // address space of the child
};

// How one decoding in the decoder program ended. The decoder says itself that bytes are no
// picture it can decode (its answer "QVRAWNO1" and exit 1); a crash (a signal, or a
// sanitizer's report, which aborts it), a stop at a limit of time or memory and any other
// ending are told apart from that, so that no failure of the decoder reads as a damaged item.
enum class ERawEnd {
  kDecoded,         // image holds the picture
  kRefused,         // the bytes are no RAW picture the decoder can decode
  kCrashed,         // ended by a signal other than the time limit's (signal holds it)
  kStoppedAtLimit,  // killed at its time limit, or out of the memory it may use
  kFailed,          // missing, exited otherwise (exitCode) or answered nonsense
  kDropped,         // the picture was no longer wanted (TDropScope): the child was killed
};
struct TRawOutcome {
  ERawEnd end = ERawEnd::kFailed;
  QImage image;
  int signal = 0;
  int exitCode = -1;
  std::string why;          // the ending in words ("its decoder crashed (signal 11, ...)")
  std::string decoderSays;  // the start of what the decoder wrote to its error output
};
TRawOutcome rDecode(const uint8_t* p, size_t n);

// Decodes the item in the decoder program; 0x5100000 "Wrong image format" for bytes it
// refuses, 0x5100000 with the ending in words otherwise.
QImage imgDecode(const uint8_t* p, size_t n);

// The decoder program's ways of saying how it ended: its refusal and its exit code when it
// ran out of the memory it may use.
constexpr char kRefusalAnswer[] = "QVRAWNO1";
constexpr int kExitRefused = 1;
constexpr int kExitOutOfMemory = 4;

// The answer of the decoder program: "QVRAWPX1", width and height (32-bit little-endian),
// then width x height pixels of 32 bits (B, G, R, A bytes), top row first. Checked against
// the item's size like every untrusted picture: 0x5100000 when it does not hold.
QImage imgFromAnswer(const std::string& answer, size_t itemSize);
constexpr char kAnswerMagic[] = "QVRAWPX1";
constexpr size_t kAnswerHeader = 16;

// The decoder program in use: the one a test installed, else "raysmith-rawdecode" in the
// running program's folder.
std::string sDecoderProgram();
TLimits rGetLimits();

// Installs another decoder program and limits for its lifetime (tests).
class TDecoderGuard {
 public:
  explicit TDecoderGuard(std::string program, TLimits limits = {});
  ~TDecoderGuard();
  TDecoderGuard(const TDecoderGuard&) = delete;
  TDecoderGuard& operator=(const TDecoderGuard&) = delete;

 private:
  bool _bWasInstalled = false;
  std::string _sProgram;
  TLimits _limits;
};

}  // namespace qvr::raw
