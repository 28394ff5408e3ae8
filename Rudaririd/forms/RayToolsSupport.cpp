/*
 * Three independent helpers without shared state: one makes the ray-file object for a format bit,
 * one builds the open dialog's filter together with the list that translates the chosen entry back
 * into a format bit, and one extrapolates a finish time from the progress so far.
 */
#include "RayToolsSupport.h"

#include <cstdint>

#include "AsapFile.h"
#include "LightToolsFile.h"
#include "LucidShapeFile.h"
#include "PhotopiaFile.h"
#include "SimuluxFile.h"
#include "SpeosFile.h"
#include "TExactDateTime.h"
#include "TM25File.h"
#include "TRayFormats.h"
#include "TraceProFile.h"
#include "ZemaxFile.h"

std::unique_ptr<TRayFile> pCreateRayFileOfFormat(int format, const std::string& path) {
  if (format <= 0) return nullptr;
  const char* p = path.c_str();
  // A value with several bits set takes the first class in this order.
  if (format & TRayFormats::rfLucidShape) return std::make_unique<TLucidShapeFile>(p);
  if (format & TRayFormats::rfLightTools) return std::make_unique<TLightToolsBinaryFile>(p);
  if (format & TRayFormats::rfASAP) return std::make_unique<TAsapFile>(p);
  if (format & TRayFormats::rfTracePro) return std::make_unique<TTraceProFile>(p);
  if (format & TRayFormats::rfPhotopia) return std::make_unique<TPhotopiaFile>(p);
  if (format & TRayFormats::rfZemax) return std::make_unique<TZemaxFile>(p);
  if (format & TRayFormats::rfSpeos) return std::make_unique<TSpeosFile>(p);
  if (format & TRayFormats::rfSimulux) return std::make_unique<TSimuluxFile>(p);
  if (format & TRayFormats::rfTM25) return std::make_unique<TTM25File>(p);
  return nullptr;
}

std::string sSourceRayFormatFilter(TRayFormats& formats, std::vector<int>& ids, const std::string& containerEntry) {
  std::vector<std::string> texts;
  std::vector<int> bits;
  formats.vGetSrcFormatStringList(texts, bits);
  // ids has to stay parallel to the filter entries, because the caller looks up the chosen entry
  // by its position. An entry that is skipped below therefore adds to neither of them.
  ids.clear();
  std::string filter;
  for (size_t i = 0; i < bits.size(); ++i) {
    std::string entry;
    if (TRayFormats::bIsRayFormat(bits[i]))
      entry = texts[i] + "|*." + TRayFormats::sGetFormatExtension(bits[i]);
    else if (!containerEntry.empty())
      entry = containerEntry;
    else
      continue;
    if (!filter.empty()) filter += "|";
    filter += entry;
    ids.push_back(bits[i]);
  }
  return filter;
}

std::string sFinishEstimate(double start, double now, double percent) {
  // Linear extrapolation: start 10.0, now 10.25 and 25 percent give 10 + 0.25 * 100 / 25 = 11.0, a
  // later day, so the date is shown. percent must be above 0, since it is the divisor.
  const double end = percent >= 100 ? now : start + (now - start) * 100.0 / percent;
  const char* format = static_cast<int64_t>(end) > static_cast<int64_t>(start) ? "%d.%m., %h:%n" : "%h:%n:%s";
  return TExactDateTime::sGetString(end, format);
}
