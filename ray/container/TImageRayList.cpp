#include "TImageRayList.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "ContainerErrors.h"
#include "ContainerIO.h"
#include "TLanguage.h"
#include "TProofAlloc.h"
#include "qvexception.h"

namespace Gyra {

namespace {
constexpr const char* kListSrc = "TImageRayList";
}

TImageRayList::TImageRayList()
    : _piEntries(new int32_t[kInitialCapacity]),
      _ullEntryCapacity(kInitialCapacity),
      _pulWords(new uint32_t[kInitialCapacity]),
      _ullWordCapacity(kInitialCapacity) {
  // Only the slack behind the empty list is zeroed: pages of the rest are touched
  // when a list needs them.
  std::memset(_piEntries.get(), 0, kSlack * 4);
  std::memset(_pulWords.get(), 0, kSlack * 4);
  TProofAlloc::vAlloc(kListSrc, __LINE__, this);
}

TImageRayList::TImageRayList(const TImageRayList& other) : TImageRayList() { *this = other; }

TImageRayList& TImageRayList::operator=(const TImageRayList& other) {
  if (this == &other) return *this;
  _vReserveEntries(uint64_t(other._iCount));
  std::memcpy(_piEntries.get(), other._piEntries.get(), (size_t(other._iCount) + kSlack) * 4);
  _vReserveWords(other._ulWordCount);
  std::memcpy(_pulWords.get(), other._pulWords.get(), (size_t(other._ulWordCount) + kSlack) * 4);
  _bDeltaCoded = other._bDeltaCoded;
  _iCount = other._iCount;
  _iLongWidth = other._iLongWidth;
  _iShortWidth = other._iShortWidth;
  _ulWordCount = other._ulWordCount;
  std::memcpy(_aiHistogram, other._aiHistogram, sizeof _aiHistogram);
  return *this;
}

TImageRayList::~TImageRayList() { TProofAlloc::vFree(kListSrc, __LINE__, this); }

// Buffers grow to exactly count + 100 when the count needs it and are reused otherwise;
// the 100 elements behind the count are always zero.
void TImageRayList::_vReserveEntries(uint64_t n) {
  const uint64_t need = n + kSlack;
  if (need > _ullEntryCapacity) {
    _piEntries.reset();  // release first: the old and new buffer need not coexist
    _ullEntryCapacity = 0;
    _piEntries.reset(new int32_t[need]);
    _ullEntryCapacity = need;
  }
  std::memset(_piEntries.get() + n, 0, kSlack * 4);
}

void TImageRayList::_vReserveWords(uint64_t w) {
  const uint64_t need = w + kSlack;
  if (need > _ullWordCapacity) {
    _pulWords.reset();
    _ullWordCapacity = 0;
    _pulWords.reset(new uint32_t[need]);
    _ullWordCapacity = need;
  }
  std::memset(_pulWords.get() + w, 0, kSlack * 4);
}

void TImageRayList::vSetCount(int32_t n) {
  if (n < 0)
    throw qv::error(err::kListCount, kListSrc, __LINE__, QV_LANG("Ungültige Strahlenanzahl %d", "Invalid ray count %d"),
                    n);
  _vReserveEntries(uint64_t(n));
  std::memset(_piEntries.get(), 0, size_t(n) * 4);
  _iCount = n;
  // All entries are zero, which reads the same in both forms; callers fill positions.
  _bDeltaCoded = false;
}

void TImageRayList::vTruncateCount(int32_t n) {
  if (n < 0 || uint64_t(n) + kSlack > _ullEntryCapacity)
    throw qv::error(err::kListCount, kListSrc, __LINE__, QV_LANG("Ungültige Strahlenanzahl %d", "Invalid ray count %d"),
                    n);
  _iCount = n;
}

void TImageRayList::vSetDeltaCoded(bool bDelta) {
  if (bDelta == _bDeltaCoded) return;
  // Unsigned arithmetic: differences up to 2^32 - 1 wrap like the stored bit patterns.
  uint32_t* e = reinterpret_cast<uint32_t*>(_piEntries.get());
  const int32_t n = _iCount;
  if (bDelta) {
    for (int32_t i = n - 1; i >= 1; --i) e[i] -= e[i - 1];
  } else {
    for (int32_t i = 1; i < n; ++i) e[i] += e[i - 1];
  }
  _bDeltaCoded = bDelta;
}

TImageRayList::TWidths TImageRayList::sChooseWidths(const uint32_t* diffs, uint32_t n,
                                                     int32_t* histogram) {
  // Four interleaved histograms: runs of equal bins do not wait on one counter.
  uint64_t part[4][33] = {};
  uint32_t i = 0;
  for (; i + 4 <= n; i += 4)
    for (int k = 0; k < 4; ++k) {
      const uint32_t d = diffs[i + uint32_t(k)];
      ++part[k][d > 1 ? std::bit_width(d) : 1];
    }
  for (; i < n; ++i) {
    const uint32_t d = diffs[i];
    ++part[0][d > 1 ? std::bit_width(d) : 1];
  }
  uint64_t bins[33];
  for (int b = 0; b <= 32; ++b) bins[b] = part[0][b] + part[1][b] + part[2][b] + part[3][b];
  if (histogram)
    for (int b = 1; b <= 32; ++b) histogram[b - 1] = int32_t(bins[b]);

  TWidths w;
  for (int b = 32; b >= 1; --b)
    if (bins[b] != 0) {
      w.iLong = b;
      break;
    }
  const uint64_t L = uint64_t(w.iLong);
  uint64_t c[33] = {};  // c[b]: differences in bins 1..b
  for (int b = 1; b <= 32; ++b) c[b] = c[b - 1] + bins[b];
  auto cost = [&](int s) { return c[s] * uint64_t(s) + (n - c[s]) * L; };

  int s = 1;
  while (s + 1 <= w.iLong && cost(s + 1) < cost(s)) ++s;  // first local minimum
  w.iShort = s;
  const uint64_t bits = (n == 0 ? 0 : cost(s)) + n;
  w.ulWords = uint32_t((bits + 31) / 32);
  return w;
}

void TImageRayList::vCode() {
  vSetDeltaCoded(true);
  const uint32_t n = uint32_t(_iCount);
  const uint32_t* d = reinterpret_cast<const uint32_t*>(_piEntries.get());
  const TWidths w = sChooseWidths(d, n, _aiHistogram);
  _iLongWidth = w.iLong;
  _iShortWidth = w.iShort;
  _ulWordCount = w.ulWords;
  _vReserveWords(w.ulWords);

  // One bit stream, filled from the least significant bit of each word upward. The
  // loop is free of data-dependent branches: short and long fields come in any mix.
  const int S = w.iShort, L = w.iLong;
  const uint64_t shortLimit = uint64_t(1) << S;
  uint32_t* out = _pulWords.get();
  uint64_t acc = 0;
  int fill = 0;  // bits in acc, below 32 between entries
  for (uint32_t i = 0; i < n; ++i) {
    const uint64_t v = d[i];
    const uint64_t bLong = v >= shortLimit;
    acc |= ((v << 1) | bLong) << fill;
    fill += 1 + (bLong ? L : S);  // at most 64
    // Store the low word; keep it only when it is full. Twice, for fill = 64.
    for (int k = 0; k < 2; ++k) {
      *out = uint32_t(acc);
      const bool bFull = fill >= 32;
      out += bFull;
      acc = bFull ? acc >> 32 : acc;
      fill -= bFull ? 32 : 0;
    }
  }
  if (fill > 0) *out++ = uint32_t(acc);
  // out - words == W by construction of W; the slack behind stays zero.
  std::memset(_pulWords.get() + w.ulWords, 0, kSlack * 4);
}

void TImageRayList::vDecode() {
  const uint32_t n = uint32_t(_iCount);
  const uint64_t W = _ulWordCount;
  const uint32_t* in = _pulWords.get();
  uint32_t* e = reinterpret_cast<uint32_t*>(_piEntries.get());
  const int S = _iShortWidth, L = _iLongWidth;
  const uint64_t maskS = (uint64_t(1) << S) - 1, maskL = (uint64_t(1) << L) - 1;

  uint64_t buf = 0;
  int avail = 0;    // valid bits in buf
  uint64_t wi = 0;  // next word to load; words beyond W read as zero
  for (uint32_t i = 0; i < n; ++i) {
    while (avail < 33) {  // a flag and a field take at most 33 bits
      const uint64_t next = wi < W ? in[wi] : 0;
      ++wi;
      buf |= next << avail;
      avail += 32;
    }
    const bool bLong = buf & 1;
    const int width = bLong ? L : S;
    const uint64_t mask = bLong ? maskL : maskS;
    e[i] = uint32_t((buf >> 1) & mask);
    buf >>= width + 1;
    avail -= width + 1;
  }
  _bDeltaCoded = true;
  const uint64_t used = wi * 32 - uint64_t(avail);
  if (used > W * 32)
    throw qv::error(err::kListDamaged, kListSrc, __LINE__,
                    QV_LANG("Beschädigte Strahlenliste: %u Einträge brauchen mehr als %llu Worte",
                            "Damaged ray list: %u entries need more than %llu words"),
                    n, (unsigned long long)W);
}

void TImageRayList::vWrite(FILE* f) {
  try {
    vCode();
    // Not checked field by field: a failing stream shows at the record's end marker.
    io::bWrite(f, uint8_t(1));
    io::bWrite(f, uint32_t(_iCount));
    io::bWrite(f, uint8_t(_iLongWidth));
    io::bWrite(f, uint8_t(_iShortWidth));
    io::bWrite(f, _ulWordCount);
    io::bWriteWords(f, _pulWords.get(), _ulWordCount);
  }
  QV_CATCH_TRACE("TImageRayList::vWrite")
}

// Reads and checks the counts of a list block. Damaged counts are refused before
// anything is sized from them: the words must lie inside the file and be able to
// hold n entries of at least 1 + min(S, L) bits each.
void TImageRayList::_vReadCounts(FILE* f, uint32_t& n, uint8_t& l, uint8_t& s, uint32_t& w) {
  uint8_t marker;
  if (!io::bRead(f, marker))
    throw qv::error(err::kRecordRead, kListSrc, __LINE__,
                    QV_LANG("Block der Strahlenliste unvollständig", "Ray list block cut short"));
  if (marker != 1) throw qv::error(err::kListMarker, kListSrc, __LINE__, "%s", io::sDamaged());
  if (!io::bRead(f, n) || !io::bRead(f, l) || !io::bRead(f, s) || !io::bRead(f, w))
    throw qv::error(err::kRecordRead, kListSrc, __LINE__,
                    QV_LANG("Block der Strahlenliste unvollständig", "Ray list block cut short"));
  const uint64_t minBits = 1 + uint64_t(std::min(s, l));
  if (l > 32 || s < 1 || s > 32 || n > uint32_t(INT32_MAX) || uint64_t(n) * minBits > uint64_t(w) * 32)
    throw qv::error(err::kListDamaged, kListSrc, __LINE__,
                    QV_LANG("Beschädigte Strahlenliste (Einträge: %u, lange Breite: %u, kurze Breite: %u, Worte: %u)",
                            "Damaged ray list (entries: %u, long width: %u, short width: %u, words: %u)"),
                    n, unsigned(l), unsigned(s), w);
  if (uint64_t(w) * 4 > uint64_t(io::llRemaining(f)))
    throw qv::error(err::kRecordRead, kListSrc, __LINE__,
                    QV_LANG("Strahlenliste von %u Worten reicht über das Dateiende hinaus",
                            "Ray list of %u words runs past the end of the file"),
                    w);
}

void TImageRayList::vRead(FILE* f) {
  try {
    _bDeltaCoded = true;
    uint32_t n, w;
    uint8_t l, s;
    _vReadCounts(f, n, l, s, w);
    _vReserveEntries(n);
    _vReserveWords(w);
    _iCount = int32_t(n);
    _iLongWidth = l;
    _iShortWidth = s;
    _ulWordCount = w;
    const size_t got = io::uReadWords(f, _pulWords.get(), w);
    if (got != w) {
      std::memset(_pulWords.get() + got, 0, size_t(w - got) * 4);
      throw qv::error(err::kRecordRead, kListSrc, __LINE__,
                      QV_LANG("Worte der Strahlenliste unvollständig", "Ray list words cut short"));
    }
    vDecode();
  }
  QV_CATCH_TRACE("TImageRayList::vRead")
}

void TImageRayList::vSkip(FILE* f) {
  try {
    uint32_t n, w;
    uint8_t l, s;
    _vReadCounts(f, n, l, s, w);
    _iCount = int32_t(n);
    if (!io::bSeekRelative(f, int64_t(w) * 4))
      throw qv::error(err::kRecordRead, kListSrc, __LINE__,
                      QV_LANG("Die Strahlenliste kann nicht übersprungen werden", "Cannot skip the ray list"));
  }
  QV_CATCH_TRACE("TImageRayList::vSkip")
}

}  // namespace Gyra
