/*
 * Turns a format value and a path into a new object of the matching ray-file class, owned by the
 * caller, by testing one format bit after another and returning at the first hit.
 */
#include "RayFileOfFormat.h"

#include "AsapFile.h"
#include "LightToolsFile.h"
#include "LucidShapeFile.h"
#include "PhotopiaFile.h"
#include "SimuluxFile.h"
#include "SpeosFile.h"
#include "TM25File.h"
#include "TRayFormats.h"
#include "TraceProFile.h"
#include "ZemaxFile.h"

std::unique_ptr<TRayFile> pCreateRayFileOfFormat(int format, const std::string& path) {
  // Zero and negative values have to leave here: -1 has every bit set, so it would pass the first
  // test below and come back as a TLucidShapeFile.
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
