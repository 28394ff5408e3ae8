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

// Decodes the item in the decoder program; 0x5100000 "Wrong image format" for bytes it
// cannot decode, 0x5100000 with the reason when the decoder is missing, was stopped at a
// limit or failed.
QImage imgDecode(const uint8_t* p, size_t n);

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
