/*
 * Implements three kinds of handle objects: a step control that proposes the next and previous
 * value within limits, a list of faulty pixels that are replaced by the mean of their neighbours,
 * and a set of grey filters with the product of the active factors. Each kind has its own handle
 * table; a create function builds and checks the object in a unique_ptr and adds it to the table
 * only when everything is valid. Later calls find the object by its handle and lock that object's
 * mutex while they use its data. Step controls and grey filters are read from an ini section, the
 * pixel list from an optional CSV file.
 */
#include "qvutils_camtools.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "qvexception.h"
#include "qvutils_guard.h"
#include "qvutils_handles.h"
#include "qvutils_ini_more.h"
#include "qvutils_services.h"
#include "qvutils_text.h"

namespace {

using qvutils::kBadParam;
constexpr uint32_t kNoSection = 0xA00000;
constexpr uint32_t kNoNames = 0x6100000;
using qvutils::kNullPointer;

using qvutils::fail;

// A section the settings are read from must be there: "<file>:[<section>]" when not.
uint32_t needSection(QVINIHANDLE ini, const char* section) {
  // The handle is checked first because the section query and the file name for the message both
  // need a valid one.
  if (!ulIniFile_IsHandleValid(ini)) return fail(kBadParam, "Invalid ini handle");
  if (!section) return fail(kNullPointer, "No section name");
  if (ulIniFile_SectionExistsA(ini, section)) return 0;
  char file[260] = {};
  ulIniFile_GetInfoA(ini, 0, 0, file);
  return fail(kNoSection, qv::format("%s:[%s]", file, section));
}

// ---- step control

struct TStepControl {
  // Protects current, the one value that changes after creation; mode, factor and the limits are
  // fixed before the handle is handed out.
  std::mutex mutex;
  // 0 does not step, 1 adds and subtracts the factor, 2 multiplies and divides by it.
  uint32_t mode = 2;
  // Creation ensures 0 < minimum <= maximum, and current stays within these limits.
  double factor = 1.5, minimum = 0.0001, maximum = 1000, current = 0.0001;
};
qvutils::THandleTable<TStepControl> gSteps;

// ---- faulty correction

struct TFaulty {
  std::mutex mutex;
  // A set, so a pixel entered twice counts once and the neighbour test in the correction is a
  // quick lookup.
  std::set<std::pair<int32_t, int32_t>> pixels;  // (line, column)
};
qvutils::THandleTable<TFaulty> gFaulty;

// On failure pixels may already hold the rows read so far; the caller drops the whole object then.
uint32_t readPixelList(const char16_t* fileName, std::set<std::pair<int32_t, int32_t>>& pixels) {
  QVCSVHANDLE csv = nullptr;
  if (const uint32_t failure = ulFileCSV_OpenReadW(fileName, 0, 0, &csv)) return failure;
  uint32_t more = 0, result = 0;
  // A list that cannot be read to its end (a line too long, a failing read) fails: it is not
  // taken as the pixels before that place.
  for (uint32_t row = 1; result == 0 && (result = ulFileCSV_IsString(csv, &more)) == 0 && more; ++row) {
    double v[2] = {};
    // Takes whole numbers only. NaN fails the comparison with its own floor, infinity passes that
    // one but fails the 1e9 limit, which also keeps the casts to int32_t below in range.
    if (ulFileCSV_ReadDoubleVector(csv, 2, v) || v[0] != std::floor(v[0]) || v[1] != std::floor(v[1]) ||
        std::fabs(v[0]) > 1e9 || std::fabs(v[1]) > 1e9) {
      result = fail(kBadParam, qv::format("Faulty pixel list %s: row %u is not a line and a column",
                                          qvutils::fromUtf16(fileName).c_str(), row));
      break;
    }
    pixels.emplace(int32_t(v[0]), int32_t(v[1]));
  }
  // Reached after a bad row as well, since the loop is left with break and not with return, so the
  // file is closed in either case.
  ulFileCSV_Close(&csv);
  return result;
}

// Pixel components as doubles and back, by pixel type.
double component(const unsigned char* pixel, uint32_t type, size_t k) {
  // Types 0 and 3 hold bytes, 1 holds 16-bit values, 2 and 4 hold floats and the rest 32-bit
  // integers. k counts components, not bytes. memcpy avoids any demand on the alignment of the
  // pixel address.
  switch (type) {
    case 0:
    case 3:
      return pixel[k];
    case 1: {
      uint16_t v;
      std::memcpy(&v, pixel + 2 * k, 2);
      return v;
    }
    case 2:
    case 4: {
      float v;
      std::memcpy(&v, pixel + 4 * k, 4);
      return v;
    }
    default: {
      int32_t v;
      std::memcpy(&v, pixel + 4 * k, 4);
      return v;
    }
  }
}

// Counterpart of component() and must use the same layout per type. Integer types are rounded,
// halves away from zero (11.5 becomes 12), and clamped while still a double, because casting a
// value out of range is undefined. Floats are stored unrounded.
void setComponent(unsigned char* pixel, uint32_t type, size_t k, double value) {
  switch (type) {
    case 0:
    case 3:
      pixel[k] = static_cast<unsigned char>(std::clamp(std::round(value), 0.0, 255.0));
      break;
    case 1: {
      const uint16_t v = static_cast<uint16_t>(std::clamp(std::round(value), 0.0, 65535.0));
      std::memcpy(pixel + 2 * k, &v, 2);
      break;
    }
    case 2:
    case 4: {
      const float v = static_cast<float>(value);
      std::memcpy(pixel + 4 * k, &v, 4);
      break;
    }
    default: {
      const int32_t v = static_cast<int32_t>(std::clamp(std::round(value), -2147483648.0, 2147483647.0));
      std::memcpy(pixel + 4 * k, &v, 4);
    }
  }
}

// ---- grey filters

struct TGreyFilter {
  std::u16string name;
  double factor = 1;
};
struct TGreyFactor {
  std::mutex mutex;
  std::vector<TGreyFilter> filters;
  // Indexes into filters. checkActive has passed each list stored here, and filters does not
  // change after creation, so the indexes stay valid.
  std::vector<int32_t> active;
};
qvutils::THandleTable<TGreyFactor> gGrey;

// Checks the range only: order is kept and an index may appear more than once.
uint32_t checkActive(const std::vector<TGreyFilter>& filters, const std::vector<int32_t>& active) {
  for (int32_t i : active)
    if (i < 0 || size_t(i) >= filters.size())
      return fail(kBadParam, qv::format("Grey filter %d not in the list of %zu", i, filters.size()));
  return 0;
}

std::u16string wideText(const std::string& utf8) { return qvutils::toUtf16(utf8); }

}  // namespace

// ---- step control

uint32_t ulStepControl_CreateHandle(QVINIHANDLE ini, const char* section, QVSTEPCONTROLHANDLE* h) {
  if (!h) return fail(kNullPointer, "No handle variable");
  *h = nullptr;
  if (const uint32_t failure = needSection(ini, section)) return failure;
  // Until the object is added to the table the unique_ptr owns it, so each early return below
  // frees it.
  auto s = std::make_unique<TStepControl>();
  ulIniFile_ReadUnsignedLongA(ini, section, "Mode", 2, &s->mode, 0);
  ulIniFile_ReadDoubleA(ini, section, "Factor", 1.5, &s->factor);
  ulIniFile_ReadDoubleA(ini, section, "Minimum", 0.0001, &s->minimum);
  ulIniFile_ReadDoubleA(ini, section, "Maximum", 1000, &s->maximum);
  if (s->mode > 2) return fail(kBadParam, qv::format("[%s] Mode=%u: 0, 1 or 2 expected", section, s->mode));
  // Written as a negated condition so that NaN is refused too. A finite maximum also bounds the
  // minimum.
  if (!(s->minimum > 0 && s->minimum <= s->maximum && std::isfinite(s->maximum)))
    return fail(kBadParam, qv::format("[%s] Minimum and Maximum: 0 < minimum <= maximum expected", section));
  // The factor must move the value upwards: above 0 when added, above 1 when multiplied. Factor=1
  // is thus valid in mode 1 but not in mode 2, and mode 0 accepts any finite factor.
  if (!(s->mode == 0 || (s->mode == 1 && s->factor > 0) || (s->mode == 2 && s->factor > 1)) ||
      !std::isfinite(s->factor))
    return fail(kBadParam, qv::format("[%s] Factor=%g does not step in mode %u", section, s->factor, s->mode));
  s->current = s->minimum;
  *h = gSteps.add(std::move(s));
  return 0;
}

uint32_t ulStepControl_DeleteHandle(QVSTEPCONTROLHANDLE* h) {
  if (!h) return fail(kNullPointer, "No handle variable");
  // The caller's variable is cleared only after a successful removal; an unknown handle is
  // reported and left as it is.
  if (!gSteps.remove(*h)) return fail(kBadParam, "Invalid step-control handle");
  *h = nullptr;
  return 0;
}

uint32_t ulStepControl_GetMode(QVSTEPCONTROLHANDLE h, uint32_t* mode, double* factor) {
  TStepControl* s = gSteps.find(h);
  if (!s) return fail(kBadParam, "Invalid step-control handle");
  std::lock_guard<std::mutex> lock(s->mutex);
  // Either result pointer may be null when the caller does not want that value.
  if (mode) *mode = s->mode;
  if (factor) *factor = s->factor;
  return 0;
}

uint32_t ulStepControl_SetValue(QVSTEPCONTROLHANDLE h, double value, double* current) {
  TStepControl* s = gSteps.find(h);
  if (!s) return fail(kBadParam, "Invalid step-control handle");
  // std::clamp would pass NaN through, since its comparisons are false, and current would leave
  // its limits. Infinity is accepted and ends at the nearer limit.
  if (std::isnan(value)) return fail(kBadParam, "Step-control value is not a number");
  std::lock_guard<std::mutex> lock(s->mutex);
  s->current = std::clamp(value, s->minimum, s->maximum);
  if (current) *current = s->current;
  return 0;
}

uint32_t ulStepControl_GetValue(QVSTEPCONTROLHANDLE h, double* current, double* previous, double* next, double* minimum,
                                double* maximum) {
  TStepControl* s = gSteps.find(h);
  if (!s) return fail(kBadParam, "Invalid step-control handle");
  std::lock_guard<std::mutex> lock(s->mutex);
  // Only computes the neighbouring values and leaves current alone; a step is made by passing next
  // or previous to ulStepControl_SetValue. In mode 2 with factor 1.5 and maximum 1000, a current
  // of 600 gives previous 400 and next 900, and from 900 the next is 1350, cut to 1000.
  double up = s->current, down = s->current;
  if (s->mode == 1) {
    up += s->factor;
    down -= s->factor;
  } else if (s->mode == 2) {
    up *= s->factor;
    down /= s->factor;
  }
  if (current) *current = s->current;
  if (previous) *previous = std::clamp(down, s->minimum, s->maximum);
  if (next) *next = std::clamp(up, s->minimum, s->maximum);
  if (minimum) *minimum = s->minimum;
  if (maximum) *maximum = s->maximum;
  return 0;
}

// ---- faulty correction

uint32_t ulFaultyCorrection_CreateHandleW(const char16_t* fileName, QVFAULTYHANDLE* h) {
  if (!h) return fail(kNullPointer, "No handle variable");
  *h = nullptr;
  auto f = std::make_unique<TFaulty>();
  // A null or empty name is no error: the list starts empty and is filled by
  // ulFaultyCorrection_AddPixel.
  if (fileName && *fileName)
    if (const uint32_t failure = readPixelList(fileName, f->pixels)) return failure;
  *h = gFaulty.add(std::move(f));
  return 0;
}

uint32_t ulFaultyCorrection_DeleteHandle(QVFAULTYHANDLE* h) {
  if (!h) return fail(kNullPointer, "No handle variable");
  if (!gFaulty.remove(*h)) return fail(kBadParam, "Invalid faulty-correction handle");
  *h = nullptr;
  return 0;
}

uint32_t ulFaultyCorrection_AddPixel(QVFAULTYHANDLE h, int32_t line, int32_t column) {
  TFaulty* f = gFaulty.find(h);
  if (!f) return fail(kBadParam, "Invalid faulty-correction handle");
  std::lock_guard<std::mutex> lock(f->mutex);
  // Coordinates are absolute, counted like the image's first line and column. They are not checked
  // here, as no image is known yet; the correction skips those outside its image.
  f->pixels.emplace(line, column);
  return 0;
}

uint32_t ulFaultyCorrection_GetNumber(QVFAULTYHANDLE h, uint32_t* number) {
  TFaulty* f = gFaulty.find(h);
  if (!f) return fail(kBadParam, "Invalid faulty-correction handle");
  if (!number) return fail(kNullPointer, "No result");
  std::lock_guard<std::mutex> lock(f->mutex);
  *number = uint32_t(f->pixels.size());
  return 0;
}

// Algorithm 1 averages up to eight surrounding pixels, algorithm 2 up to four direct neighbours,
// and 0 changes nothing. The image is corrected in place.
uint32_t ulFaultyCorrection_CorrectIT(QVFAULTYHANDLE h, uint32_t algorithm, double, uint32_t, uint32_t,
                                      QVIMAGEHANDLE image, uint32_t) {
  TFaulty* f = gFaulty.find(h);
  if (!f) return fail(kBadParam, "Invalid faulty-correction handle");
  if (algorithm > 2) return fail(kBadParam, qv::format("Unknown faulty-correction algorithm %u", algorithm));
  int32_t lines = 0, columns = 0, firstLine = 0, firstColumn = 0;
  uint32_t type = 0, bytes = 0;
  void** linePtrs = nullptr;
  if (ulImage_GetSize(image, &lines, &columns, &firstLine, &firstColumn) || ulImage_GetInfo(image, &type, &bytes) ||
      ulImage_GetLinePtrs(image, &linePtrs))
    return ulError_Trace1("qvutils_camtools.cpp", __LINE__, "image of the faulty correction");
  // Comes after the image queries, so that an unusable image is reported even when nothing is to
  // be corrected.
  if (algorithm == 0) return 0;
  const size_t components = type == 3 || type == 4 ? 3 : 1;
  auto inside = [&](int32_t l, int32_t c) {
    return l >= firstLine && c >= firstColumn && l - firstLine < lines && c - firstColumn < columns;
  };
  auto pixel = [&](int32_t l, int32_t c) {
    return static_cast<unsigned char*>(linePtrs[size_t(l - firstLine)]) + size_t(c - firstColumn) * bytes;
  };
  static const int kEight[8][2] = {{-1, -1}, {-1, 0}, {-1, 1}, {0, -1}, {0, 1}, {1, -1}, {1, 0}, {1, 1}};
  static const int kFour[4][2] = {{-1, 0}, {0, -1}, {0, 1}, {1, 0}};
  const auto* steps = algorithm == 1 ? kEight : kFour;
  const int nSteps = algorithm == 1 ? 8 : 4;
  // Held for the whole loop, because adding a pixel meanwhile would change the set being iterated
  // and searched.
  std::lock_guard<std::mutex> lock(f->mutex);
  for (const auto& [line, column] : f->pixels) {
    // Besides skipping foreign pixels, this bounds line and column before the offsets are added to
    // them.
    if (!inside(line, column)) continue;
    double sum[3] = {};
    int n = 0;
    for (int k = 0; k < nSteps; ++k) {
      const int32_t l = line + steps[k][0], c = column + steps[k][1];
      // Listed neighbours are left out, including those already corrected. Each mean therefore
      // uses original good pixels only, and the result does not depend on the order of the set.
      if (!inside(l, c) || f->pixels.count({l, c})) continue;
      for (size_t j = 0; j < components; ++j) sum[j] += component(pixel(l, c), type, j);
      ++n;
    }
    // Without a good neighbour the pixel keeps its value, as in the middle of a 3 x 3 block of
    // faulty pixels; this also avoids a division by zero.
    if (n == 0) continue;
    // Divides by the neighbours really used: a corner pixel under algorithm 2 with good neighbours
    // 10 and 13 gets 23 / 2 = 11.5, stored as 12 in a byte image.
    for (size_t j = 0; j < components; ++j) setComponent(pixel(line, column), type, j, sum[j] / n);
  }
  return 0;
}

// ---- grey filters

uint32_t ulGreyFactor_CreateHandle(QVINIHANDLE ini, const char* section, QVGREYFACTORHANDLE* h) {
  if (!h) return fail(kNullPointer, "No handle variable");
  *h = nullptr;
  if (const uint32_t failure = needSection(ini, section)) return failure;
  auto g = std::make_unique<TGreyFactor>();
  uint32_t number = 0;
  ulIniFile_ReadUnsignedLongA(ini, section, "Number", 0, &number, 0);
  // A missing Number reads as 0 and is reported like an empty list.
  if (number == 0) return fail(kNoNames, qv::format("[%s] No grey filter names", section));
  if (number > 256) return fail(kBadParam, qv::format("[%s] Number=%u: at most 256 grey filters", section, number));
  for (uint32_t i = 0; i < number; ++i) {
    char name[260] = {};
    // Keys count from 0: Number=2 reads Name0, Factor0, Name1 and Factor1. A name is required,
    // while a missing factor counts as 1.
    const std::string nameKey = qv::format("Name%u", i), factorKey = qv::format("Factor%u", i);
    ulIniFile_ReadStringA(ini, section, nameKey.c_str(), "", name, sizeof name, 0, nullptr);
    TGreyFilter filter;
    filter.name = wideText(name);
    ulIniFile_ReadDoubleA(ini, section, factorKey.c_str(), 1, &filter.factor);
    if (filter.name.empty())
      return fail(kNoNames, qv::format("[%s] %s: no grey filter name", section, nameKey.c_str()));
    if (!(filter.factor > 0) || !std::isfinite(filter.factor))
      return fail(kBadParam, qv::format("[%s] %s: factor above 0 expected", section, factorKey.c_str()));
    g->filters.push_back(std::move(filter));
  }
  char active[1024] = {};
  ulIniFile_ReadStringA(ini, section, "Active", "", active, sizeof active, 0, nullptr);
  // Active holds indexes separated by blanks, such as "0 2"; an empty entry means that no filter
  // is active.
  std::istringstream in(active);
  std::string word;
  while (in >> word) {
    char* end = nullptr;
    const long i = std::strtol(word.c_str(), &end, 10);
    // A character left over after the number, as in "2x", makes the word invalid. The limit 255
    // fits the at most 256 filters and keeps the cast below in range; checkActive then compares
    // with the real number.
    if (*end || i < 0 || i > 255)
      return fail(kBadParam, qv::format("[%s] Active: %s is no filter index", section, word.c_str()));
    g->active.push_back(int32_t(i));
  }
  if (const uint32_t failure = checkActive(g->filters, g->active)) return failure;
  *h = gGrey.add(std::move(g));
  return 0;
}

uint32_t ulGreyFactor_DeleteHandle(QVGREYFACTORHANDLE* h) {
  if (!h) return fail(kNullPointer, "No handle variable");
  if (!gGrey.remove(*h)) return fail(kBadParam, "Invalid grey-factor handle");
  *h = nullptr;
  return 0;
}

uint32_t ulGreyFactor_SetActive(QVGREYFACTORHANDLE h, uint32_t count, const int32_t* entries) {
  TGreyFactor* g = gGrey.find(h);
  if (!g) return fail(kBadParam, "Invalid grey-factor handle");
  if (count && !entries) return fail(kNullPointer, "No grey filter indexes");
  // Copied before the lock is taken. A count of 0 with null entries is allowed and deactivates all
  // filters.
  std::vector<int32_t> active(entries, entries + count);
  std::lock_guard<std::mutex> lock(g->mutex);
  // Checked before the assignment, so a refused list leaves the previous one active.
  if (const uint32_t failure = checkActive(g->filters, active)) return failure;
  g->active = std::move(active);
  return 0;
}

uint32_t ulGreyFactor_GetStatus(QVGREYFACTORHANDLE h, int32_t which, uint32_t, uint32_t room, uint32_t* count,
                                int32_t* entries) {
  TGreyFactor* g = gGrey.find(h);
  if (!g) return fail(kBadParam, "Invalid grey-factor handle");
  // entries may be null only when room is 0.
  if (!count || (room && !entries)) return fail(kNullPointer, "No result");
  if (which != kGreyFiltersInBeam && which != kGreyFiltersAll)
    return fail(kBadParam, qv::format("Grey filter status %d: -1 or -2 expected", which));
  std::lock_guard<std::mutex> lock(g->mutex);
  std::vector<int32_t> list = g->active;
  if (which == kGreyFiltersAll) {
    list.clear();
    for (size_t i = 0; i < g->filters.size(); ++i) list.push_back(int32_t(i));
  }
  *count = uint32_t(list.size());
  // count and the entries that fit are written even when the call then fails for lack of room: 3
  // filters with room 2 give count 3, two indexes and kBadParam. A caller can thus learn the size
  // it needs from count.
  std::copy_n(list.begin(), std::min<size_t>(list.size(), room), entries);
  if (list.size() > room) return fail(kBadParam, qv::format("Room for %u grey filters, %zu wanted", room, list.size()));
  return 0;
}

uint32_t ulGreyFactor_GetParameter(QVGREYFACTORHANDLE h, int32_t entry, uint32_t what, char16_t* text, uint32_t) {
  TGreyFactor* g = gGrey.find(h);
  if (!g) return fail(kBadParam, "Invalid grey-factor handle");
  if (!text) return fail(kNullPointer, "No text buffer");
  std::lock_guard<std::mutex> lock(g->mutex);
  if (entry < 0 || size_t(entry) >= g->filters.size())
    return fail(0x7400000, qv::format("Grey filter %d not in the list of %zu", entry, g->filters.size()));
  if (what > 1) return fail(kBadParam, qv::format("Grey filter parameter %u: 0 or 1 expected", what));
  // 0 yields the name and 1 the factor as text. %g keeps six significant digits, so 0.123456789
  // reads 0.123457; ulGreyFactor_GetFactor works with the full value.
  std::u16string out =
      what == 0 ? g->filters[size_t(entry)].name : wideText(qv::format("%g", g->filters[size_t(entry)].factor));
  // At most 259 units plus the terminating zero are written, so text must have space for 260
  // char16_t.
  if (out.size() > 259) out.resize(259);
  std::memcpy(text, out.c_str(), (out.size() + 1) * sizeof(char16_t));
  return 0;
}

uint32_t ulGreyFactor_GetFactor(QVGREYFACTORHANDLE h, double* factor) {
  TGreyFactor* g = gGrey.find(h);
  if (!g) return fail(kBadParam, "Invalid grey-factor handle");
  if (!factor) return fail(kNullPointer, "No result");
  std::lock_guard<std::mutex> lock(g->mutex);
  // Starting from 1 makes the result 1 when no filter is active. Active factors 0.5 and 0.1 give
  // 0.05, and an index listed twice is multiplied in twice.
  double product = 1;
  for (int32_t i : g->active) product *= g->filters[size_t(i)].factor;
  *factor = product;
  return 0;
}
