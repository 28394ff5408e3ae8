// The ray shuffler over every format: pass structure, kept records and flux, cancelling.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <optional>
#include <map>
#include <memory>

#include "AsapFile.h"
#include "LightToolsFile.h"
#include "LucidShapeFile.h"
#include "PhotopiaFile.h"
#include "RandomRayFile.h"
#include "RayFileBytes.h"
#include "SimuluxFile.h"
#include "SpeosFile.h"
#include "TM25File.h"
#include "TraceProFile.h"
#include "ZemaxFile.h"
#include "rayfile_test_util.h"

using namespace rftest;

namespace {

// One case of the big test: a way to create the file object and the mode to write it in. A class
// that is tested in two modes has two entries.
struct Format {
  const char* name;
  std::function<std::unique_ptr<TRayFile>(const std::string&)> make;
  uint8_t mode;
};

template <class T>
std::unique_ptr<TRayFile> make(const std::string& p) {
  return std::make_unique<T>(p.c_str());
}

const double kValues[] = {1.0, 2.0, 1.0};
const double kWavelengths[] = {500.0, 550.0, 600.0};

const std::vector<Format>& formats() {
  // Built on the first call and kept for the whole run, so the returned reference stays valid.
  static const std::vector<Format> list = {
      {"ASAP", make<TAsapFile>, TRayFile::SPECMODE_NO},
      {"LucidShape", make<TLucidShapeFile>, TRayFile::SPECMODE_NO},
      {"LucidShapeSpectral", make<TLucidShapeFile>, TRayFile::SPECMODE_WL_PER_RAY},
      {"Zemax", make<TZemaxFile>, TRayFile::SPECMODE_NO},
      {"TracePro", make<TTraceProFile>, TRayFile::SPECMODE_NO},
      {"Speos", make<TSpeosFile>, TRayFile::SPECMODE_NO},
      {"SimuLux", make<TSimuluxFile>, TRayFile::SPECMODE_NO},
      {"TM25", make<TTM25File>, TRayFile::SPECMODE_NO},
      {"TM25Spectrum", make<TTM25File>, TRayFile::SPECMODE_SINGLE_SPEC},
      {"LightTools", make<TLightToolsBinaryFile>, TRayFile::SPECMODE_NO},
      {"LightToolsSpectral", make<TLightToolsBinaryFile>, TRayFile::SPECMODE_WL_PER_RAY},
      {"Photopia", make<TPhotopiaFile>, TRayFile::SPECMODE_NO},
  };
  return list;
}

// n rays told apart by x (= index), amplitude varying.
void writeRays(TRayFile& f, uint8_t mode, uint32_t n) {
  // Mode 1 declares a variable amplitude, which the rays below need because theirs cycle through
  // 1, 2, 3.
  f.vSetAmplitudeMode(1);
  f.vSetSpectrum(kValues, kWavelengths, 3);
  f.vStartWrite(false, mode);
  f.vStartRays();
  double flux = 0;
  for (uint32_t i = 0; i < n; ++i) {
    TRayFile::TRayWavelength w{};
    // A float holds these small indices exactly, so x identifies a ray without rounding.
    static_cast<TRay&>(w) = TRay{static_cast<float>(i), 1.0f, 2.0f, 0.0f, 0.0f, 1.0f, 1.0f + (i % 3)};
    w.wavelength = 500.0f + static_cast<float>(i % 100);
    f.vWriteRayWavelength(w);
    // Summed here because the close gets an explicit flux. Twelve rays give 4 * (1 + 2 + 3) = 24.
    flux += w.amplitude;
  }
  f.vStopWrite(static_cast<int>(n), flux);
}

// Reads the undecoded bytes, so a comparison also notices changes that decoding would hide. A
// failed read ends the list early, and the callers detect that by checking its length.
std::vector<std::vector<uint8_t>> rawRecords(TRayFile& f) {
  f.ucStartRead();
  // Asked only after the start of reading, since the size can depend on what the file contains: a
  // LucidShape record has 28 or 44 bytes.
  const int r = f.iGetRaySize();
  std::vector<std::vector<uint8_t>> out;
  std::vector<uint8_t> rec(static_cast<size_t>(r));
  for (uint32_t i = 0; i < f.ulGetRayNumber(); ++i) {
    if (f.iReadRawRay(rec.data(), r, 0) != 0) break;
    // The vector is copied, so the one buffer can be filled again for the next record.
    out.push_back(rec);
  }
  f.vStopRead();
  return out;
}

double fluxOf(TRayFile& f) {
  f.ucStartRead();
  const double flux = f.dGetFlux();
  f.vStopRead();
  return flux;
}

std::vector<std::string> filesIn(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  // Directory iteration has no defined order; without sorting, two equal listings could compare as
  // different.
  std::sort(names.begin(), names.end());
  return names;
}

// Slots of a pass in writing order: the pass's k-th record goes to slot order[k].
std::vector<uint32_t> expectedOrder(const std::vector<int32_t>& order, uint32_t n, uint32_t block) {
  // Rounds up: 12 records in blocks of 5 need (12 + 4) / 5 = 3 passes.
  const uint32_t loops = (n + block - 1) / block;
  std::vector<uint32_t> out;
  for (uint32_t i = 0; i < loops; ++i) {
    // The map iterates by ascending slot and simply has no entry for a slot that a short pass
    // leaves unused.
    std::map<int32_t, uint32_t> bySlot;
    uint32_t k = 0;
    // Pass i takes every loops-th record starting at i: with 12 records and 3 passes, pass 1 takes
    // 1, 4, 7, 10. No pass gets more than block records, so k stays inside the order.
    for (uint32_t idx = i; idx < n; idx += loops) bySlot[order[k++]] = idx;
    for (const auto& [slot, idx] : bySlot) out.push_back(idx);
  }
  return out;
}

}  // namespace

TEST(TRandomRayFile, SortOrderIsAReproduciblePermutation) {
  TRandomRayFile shuffler;
  std::vector<int32_t> p(5), again(5);
  shuffler._vCreateSortOrder(5, p.data());
  // The second call on the same object must give the same order, so the random sequence has to
  // start afresh with each call. The later tests rely on this to recompute the order a shuffle
  // used.
  shuffler._vCreateSortOrder(5, again.data());
  EXPECT_EQ(p, again);
  // Seed 0: the first two draws are 0 and 346, so the first slot is 346 mod 5 = 1.
  EXPECT_EQ(p[0], 1);
  std::vector<int32_t> big(1000);
  shuffler._vCreateSortOrder(1000, big.data());
  std::vector<int32_t> sorted = big;
  std::sort(sorted.begin(), sorted.end());
  // After sorting, each value equals its index, so every slot from 0 to 999 occurs exactly once.
  for (int32_t i = 0; i < 1000; ++i) ASSERT_EQ(sorted[i], i);
  EXPECT_NE(big, sorted);
}

TEST(TRandomRayFile, EveryFormatKeepsRecordsFluxAndPassStructure) {
  // 12 in blocks of 5 gives three passes with a free slot, 10 in a huge block gives a single pass,
  // and 2500 in blocks of 7 gives 358 passes of 7 or 6 records.
  struct Shape {
    uint32_t n, block;
    size_t chunk;  // 1: every record reached by skipping
  } shapes[] = {{12, 5, 4u << 20}, {10, 5000000, 4u << 20}, {2500, 7, 4u << 20}, {12, 5, 1}, {2500, 7, 1}};
  for (const Format& fmt : formats()) {
    for (const Shape& shape : shapes) {
      SCOPED_TRACE(std::string(fmt.name) + " n=" + std::to_string(shape.n) + " block=" + std::to_string(shape.block) +
                   " chunk=" + std::to_string(shape.chunk));
      TempDir t;
      const std::string srcPath = t.file("src"), dstPath = t.file("dst");
      auto src = fmt.make(srcPath);
      auto dst = fmt.make(dstPath);
      writeRays(*src, fmt.mode, shape.n);
      const auto before = rawRecords(*src);
      ASSERT_EQ(before.size(), shape.n);

      TRandomRayFile shuffler;
      shuffler.vSetBlockSize(shape.block);
      shuffler.vSetReadChunk(shape.chunk);
      shuffler.vSetFiles(src.get(), dst.get());
      int calls = 0;
      // The lambda captures nothing, so the counter reaches it through the first pointer.
      shuffler.vSetCallback([](void* o, void* arg) {
        ++*static_cast<int*>(o);
        EXPECT_EQ(arg, nullptr);
      }, &calls);
      ASSERT_EQ(shuffler.iRandomize(), 0);
      EXPECT_EQ(shuffler.fGetProgress(), 100.0f);
      EXPECT_GE(calls, 1);
      EXPECT_EQ(src->iGetStatus(), TRayFile::STATUS_CLOSED);

      const auto after = rawRecords(*dst);
      ASSERT_EQ(after.size(), shape.n);
      EXPECT_DOUBLE_EQ(fluxOf(*dst), fluxOf(*src));
      const int r = src->iGetRaySize();
      // Each record's first place in the source, looked up rather than searched for: a
      // search per record takes seconds on 2500 records in a test built at -O0.
      std::map<std::vector<uint8_t>, uint32_t> place;
      // Runs from the last record to the first, so equal records would end with their lowest
      // index. The unsigned i is tested before it is decremented, and the body sees n - 1 down to
      // 0.
      for (uint32_t i = static_cast<uint32_t>(before.size()); i-- > 0;) place[before[i]] = i;
      std::vector<uint32_t> got;
      for (const auto& rec : after) {
        auto it = place.find(rec);
        // An assertion rather than an expectation, because the next line dereferences the
        // iterator.
        ASSERT_NE(it, place.end()) << "record not from the source";
        got.push_back(it->second);
      }
      // A block larger than the file is cut to the number of records: 5000000 becomes 10 here, and
      // the permutation has to be created for that size to match.
      std::vector<int32_t> order(std::min(shape.block, shape.n));
      shuffler._vCreateSortOrder(static_cast<uint32_t>(order.size()), order.data());
      // The strongest check of this test: it fixes the exact position of each record, not merely
      // that all of them are present.
      EXPECT_EQ(got, expectedOrder(order, shape.n, static_cast<uint32_t>(order.size())));
      EXPECT_EQ(dst->iGetRaySize(), r);
    }
  }
}

TEST(TRandomRayFile, TwelveRaysInBlocksOfFive) {
  TempDir t;
  TAsapFile src(t.file("a.dis").c_str()), dst(t.file("b.dis").c_str());
  writeRays(src, TRayFile::SPECMODE_NO, 12);
  TRandomRayFile shuffler;
  shuffler.vSetBlockSize(5);
  shuffler.vSetFiles(&src, &dst);
  ASSERT_EQ(shuffler.iRandomize(), 0);
  std::vector<int32_t> p(5);
  shuffler._vCreateSortOrder(5, p.data());
  // Pass i reads i, i+3, i+6, i+9 into the slots p[0..3]; slot p[4] stays unused.
  std::vector<float> want;
  // The expected order is spelled out here independently of expectedOrder. For i = 1 and k = 2 the
  // record is 1 + 3 * 2 = 7, placed wherever p[2] falls among the slots.
  for (int i = 0; i < 3; ++i)
    for (int slot = 0; slot < 5; ++slot)
      for (int k = 0; k < 4; ++k)
        if (p[k] == slot) want.push_back(static_cast<float>(i + 3 * k));
  dst.ucStartRead();
  // x still holds the index from writeRays, so the x values in reading order are the source
  // indices in shuffled order.
  std::vector<float> got;
  TRayFile::TRayWavelength w{};
  while (dst.iReadRay(w) == 0) got.push_back(w.x);
  EXPECT_EQ(got, want);
}

TEST(TRandomRayFile, EmptySourceGivesItsHeaderAndFullProgress) {
  TempDir t;
  TTM25File src(t.file("a.tm25ray").c_str()), dst(t.file("b.tm25ray").c_str());
  // Set on the source alone. The destination can only match byte for byte at the end if the
  // shuffle carries the header data over.
  src.vSetRayTracerGeometry(true, "QVSphere");
  writeRays(src, TRayFile::SPECMODE_NO, 0);
  TRandomRayFile shuffler;
  shuffler.vSetFiles(&src, &dst);
  // No progress value is negative, so 100 at the end also proves that the callback ran.
  float seen = -1;
  // Bundles the shuffler and the result, because the callback gets a single pointer for its
  // context.
  struct Ctx {
    TRandomRayFile* s;
    float* seen;
  } ctx{&shuffler, &seen};
  shuffler.vSetCallback([](void* o, void*) { *static_cast<Ctx*>(o)->seen = static_cast<Ctx*>(o)->s->fGetProgress(); },
                        &ctx);
  EXPECT_EQ(shuffler.iRandomize(), 0);
  EXPECT_EQ(seen, 100.0f);
  src.vStopRead();
  EXPECT_EQ(bytesOf(t.file("b.tm25ray")), bytesOf(t.file("a.tm25ray")));
}

TEST(TRandomRayFile, InPlaceShuffleAndCleanCancel) {
  TempDir t;
  const std::string path = t.file("rays.ray");
  // Two objects on one path make this an in-place shuffle: the source must stay readable until the
  // new file is complete.
  TLucidShapeFile src(path.c_str()), dst(path.c_str());
  writeRays(src, TRayFile::SPECMODE_NO, 3000);
  const auto original = bytesOf(path);
  const auto files = filesIn(t.dir);

  TRandomRayFile shuffler;
  shuffler.vSetBlockSize(1000);
  // With an interval of 0 the callback comes while the shuffle is still under way, so its abort
  // has something to stop.
  shuffler.vSetProgressInterval(0);
  shuffler.vSetFiles(&src, &dst);
  shuffler.vSetCallback([](void* o, void*) { static_cast<TRandomRayFile*>(o)->vAbort(); }, &shuffler);
  // A cancelled shuffle returns -1 and raises nothing, unlike a failure.
  EXPECT_EQ(shuffler.iRandomize(), -1);
  EXPECT_LT(shuffler.fGetProgress(), 100.0f);
  EXPECT_EQ(bytesOf(path), original);  // source intact
  EXPECT_EQ(filesIn(t.dir), files);    // no temporary file left
  EXPECT_EQ(src.iGetStatus(), TRayFile::STATUS_CLOSED);
  EXPECT_EQ(dst.iGetStatus(), TRayFile::STATUS_CLOSED);

  // The next run starts afresh: an abort before the start has no effect.
  shuffler.vAbort();
  // The callback has to go as well, since it would abort the second run just as it did the first.
  shuffler.vSetCallback(nullptr, nullptr);
  EXPECT_EQ(shuffler.iRandomize(), 0);
  const auto shuffled = bytesOf(path);
  EXPECT_EQ(shuffled.size(), original.size());
  EXPECT_NE(shuffled, original);
  // Count and flux are the same after reordering, so the 28-byte header must not change; only the
  // records behind it do.
  EXPECT_EQ(std::vector<uint8_t>(shuffled.begin(), shuffled.begin() + 28),
            std::vector<uint8_t>(original.begin(), original.begin() + 28));
  EXPECT_EQ(filesIn(t.dir), files);
}

// Every step of a shuffle asks the stop query, whatever the progress interval: each 1000th
// record read and written and the moment before the new file takes its name. A stop asked
// for at any of them ends the shuffle there with -1: a file shuffled in place keeps its bytes
// and nothing is left beside it. (Writing asked nothing: a stop that came once the last ray
// was read was never seen, and the shuffle replaced the file.)
struct TStepAt {
  TRandomRayFile::EStep step;
  uint32_t done;
};
// The hook and the stop query capture nothing and share their state through these globals. Each
// case resets all three, or a stop would carry over into the next one.
std::vector<std::pair<TRandomRayFile::EStep, uint32_t>> gSteps;  // the steps seen
std::optional<TStepAt> gStopAt;                                 // where the query says stop
bool gStopNow = false;

TEST(TRandomRayFile, AStopReachesEveryStepOfTheShuffle) {
  using E = TRandomRayFile::EStep;
  // The guard keeps the hook installed for the whole test, so it sees the steps of every case.
  TShuffleStepHookGuard hook([](TRandomRayFile&, E step, uint32_t done, uint32_t total) {
    EXPECT_EQ(total, 3000u);
    gSteps.emplace_back(step, done);
    // The hook raises the flag and the query only reads it. The flag stays up until the next case,
    // so the shuffle can't miss it by asking late.
    if (gStopAt && gStopAt->step == step && gStopAt->done == done) gStopNow = true;
  });
  TempDir t;
  const std::string path = t.file("rays.dis");
  {
    TAsapFile f(path.c_str());
    writeRays(f, TRayFile::SPECMODE_NO, 3000);
  }
  const auto original = bytesOf(path);
  const auto files = filesIn(t.dir);
  const struct {
    const char* name;
    // The case without a stop must remain last: it is the only one that changes the file, and the
    // others compare against the original bytes.
    std::optional<TStepAt> at;
  } cases[] = {{"reading, early", TStepAt{E::kReading, 1000}}, {"reading its last rays", TStepAt{E::kReading, 3000}},
               {"writing, early", TStepAt{E::kWriting, 1000}}, {"writing its last rays", TStepAt{E::kWriting, 3000}},
               {"completing", TStepAt{E::kCompleting, 3000}},   {"no stop", std::nullopt}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    gSteps.clear();
    gStopAt = c.at;
    gStopNow = false;
    TAsapFile src(path.c_str()), dst(path.c_str());
    TRandomRayFile shuffler;
    // The longest possible interval shows that the stop query doesn't depend on progress reports.
    shuffler.vSetProgressInterval(std::numeric_limits<uint32_t>::max());  // the progress is no step
    shuffler.vSetFiles(&src, &dst);
    shuffler.vSetStopQuery([](void*) { return gStopNow; }, nullptr);
    const int32_t result = shuffler.iRandomize();
    EXPECT_EQ(filesIn(t.dir), files);
    if (c.at) {
      EXPECT_EQ(result, -1);
      // The step that asked for the stop must be the last one recorded; a later entry would mean
      // that work continued.
      EXPECT_EQ(gSteps.back(), std::make_pair(c.at->step, c.at->done)) << "the shuffle went on after the stop";
      EXPECT_EQ(bytesOf(path), original);
    } else {
      EXPECT_EQ(result, 0);
      // All reading comes before all writing, as the 3000 records go through in one pass with the
      // default block size. Completing comes once, with the full count.
      EXPECT_EQ(gSteps, (std::vector<std::pair<E, uint32_t>>{{E::kReading, 1000},
                                                             {E::kReading, 2000},
                                                             {E::kReading, 3000},
                                                             {E::kWriting, 1000},
                                                             {E::kWriting, 2000},
                                                             {E::kWriting, 3000},
                                                             {E::kCompleting, 3000}}));
      EXPECT_NE(bytesOf(path), original);
    }
  }
}

TEST(TRandomRayFile, Failures) {
  TempDir t;
  TRandomRayFile shuffler;
  // No files have been set yet, so the shuffle is refused before it touches anything.
  EXPECT_EQ(caught([&] { shuffler.iRandomize(); }).code, 0x5100000u);

  // A header claiming more rays than the file holds: refused, nothing written.
  const std::string srcPath = t.file("a.tm25ray");
  TTM25File src(srcPath.c_str()), dst(t.file("b.tm25ray").c_str());
  writeRays(src, TRayFile::SPECMODE_NO, 4);
  auto b = bytesOf(srcPath);
  // Raises the 64-bit ray count from 4 to 5 without adding a record.
  rayfile::putU64(b.data() + 20, 5);
  writeBytes(srcPath, b);
  shuffler.vSetFiles(&src, &dst);
  int calls = 0;
  shuffler.vSetCallback([](void* o, void*) { ++*static_cast<int*>(o); }, &calls);
  EXPECT_EQ(caught([&] { shuffler.iRandomize(); }).code, 0xE3337156u);
  // The callback has run exactly once by the time the error is raised.
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(filesIn(t.dir), std::vector<std::string>{"a.tm25ray"});
  // The source is closed even when the shuffle ends with an exception.
  EXPECT_EQ(src.iGetStatus(), TRayFile::STATUS_CLOSED);
  // A source that cannot be opened passes its error on.
  fs::remove(srcPath);
  // The shuffler still holds both files from before, and the code is the one a ray file gives when
  // it can't be opened for reading.
  EXPECT_EQ(caught([&] { shuffler.iRandomize(); }).code, 0x3300000u);
}
