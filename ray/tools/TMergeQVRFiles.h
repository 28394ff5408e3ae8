// Merges a supplementary measurement into its main container and writes the result
// as a new container: the main images not covered by the supplement's travel (those
// it covers in part trimmed), then every supplement image, and a numbered history
// section "Insertion/<n>" in the header.
//
// Order: iCheckFile (main), vSetFiles (supplement), bSetDestFile, iMerge.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "FileInUse.h"
#include "TGyraFileHeader.h"
#include "TImageRayFileRead.h"

namespace Gyra {
class TImageRayData;
}

class TMergeQVRFiles {
 public:
  // Progress in percent; returning 1 stops the merge.
  using TProgressCallback = std::function<uint8_t(double percent)>;

  TMergeQVRFiles();
  ~TMergeQVRFiles();
  TMergeQVRFiles(const TMergeQVRFiles&) = delete;
  TMergeQVRFiles& operator=(const TMergeQVRFiles&) = delete;

  // 0 usable, 1 not a ".qvr" file, 2 a supplementary measurement. A usable file is held as
  // in use from then on (until another main file is chosen), and the supplement let go.
  int32_t iCheckFile(const char* path);
  // 0 usable, 1 not a ".qvr" file, 2 not a supplementary measurement, 3 another lens,
  // 4 other lens-centring results, 6 rotated otherwise than the main file, 8 both rotated
  // alike (only files as measured merge), 7 a travel that does not lie within the main
  // file's, 5 supplement of another main measurement (tested in this order). A usable file
  // is held as in use from then on.
  int32_t vSetFiles(const char* path);
  // 0 usable, 1 the main file, 2 the supplementary file, 3 a folder of that name (never
  // removed), 4 not writable. An existing file stays until the merge replaces it. A file no save may
  // replace (a source under another name, any other file in use, a FIFO or device) raises
  // the save check's 0x3500000, naming it.
  int32_t bSetDestFile(const char* path);
  // Writes the merged container; 0 when finished or stopped by the callback (a
  // stopped merge leaves no destination file).
  int32_t iMerge(const TProgressCallback& progress);

  Gyra::TGyraFileHeader& rGetMainFile() { return MainFile.rGetHeader(); }
  Gyra::TGyraFileHeader& rGetSupplementFile() { return SupplementFile.rGetHeader(); }

  // What a main image becomes against the supplement's travel.
  enum class EImageAction { Keep, Trim, Drop };
  struct TTravel {
    double dPhiMin = 0, dPhiMax = 0, dThetaMin = 0, dThetaMax = 0;
  };
  static EImageAction eClassify(const TTravel& travel, double thetaMin, double thetaMax, double phi);
  // New theta, theta range, area and fluxes of a partly covered image.
  static void vTrim(const TTravel& travel, Gyra::TImageRayData& image);

 private:
  static bool bIsContainer(const char* path);
  static bool bIsSupplement(const Gyra::TGyraFileHeader& header);

  Gyra::TImageRayFileRead MainFile;
  Gyra::TImageRayFileRead SupplementFile;
  qv::TFileInUse MainInUse, SupplementInUse;
  std::string sDestFile;
};
