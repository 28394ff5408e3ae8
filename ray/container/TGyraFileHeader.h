// Header of a ray-data container: the ini text describing the measurement and the
// camera's theta and phi calibration pictures.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "QVMemIniFile.h"
#include "TPlane.h"

namespace Gyra {

class TGyraFileHeader : public QVMemIniFile {
 public:
  TGyraFileHeader();
  // A full copy: ini text and pictures.
  TGyraFileHeader(const TGyraFileHeader& other);
  ~TGyraFileHeader() override;

  // Replaces the ini text by a copy of other's; the pictures stay.
  TGyraFileHeader& operator=(const QVMemIniFile& other);
  TGyraFileHeader& operator=(const TGyraFileHeader& other);

  // Reads the header block at the stream's position and loads both pictures
  // (embedded picture blocks or the current lens's picture files).
  void vRead(FILE* f);
  // Writes the header block of the ini text at the stream's position.
  void vWrite(FILE* f);

  using QVMemIniFile::vCopySection;
  // Every section of other replaces the same-named section here.
  void vCopySection(const QVMemIniFile& other);
  // The same for other's sections whose names begin with "Lvk" (case-sensitive).
  void vCopyLvkSections(const QVMemIniFile& other);
  // Removes the four offset-correction sections, then copies those that other has.
  void vCopyOffsetCorrection(const QVMemIniFile& other);

  // "ObjektivWechsel/" + "ObjektivWechsel"/"Current"; raises 0x900000 without that key.
  std::string sGetCurrentLensSection() const;

  Rastr::TFloatPicture& rGetThetaPicture() { return _ThetaPicture; }
  Rastr::TFloatPicture& rGetPhiPicture() { return _PhiPicture; }
  const Rastr::TFloatPicture& rGetThetaPicture() const { return _ThetaPicture; }
  const Rastr::TFloatPicture& rGetPhiPicture() const { return _PhiPicture; }

  // Calibration picture blocks. Reading seeks to the offset and replaces the
  // picture only when the whole block is sound; writing puts the block at the
  // stream's position.
  static void vReadPictureBlock(FILE* f, uint64_t offset, Rastr::TFloatPicture& picture);
  static void vWritePictureBlock(FILE* f, const Rastr::TFloatPicture& picture);

  // More lens changes ("ObjektivWechsel"/"Count") and merged-in supplements
  // ("Insertion"/"Size") than any measurement has.
  static constexpr int64_t kMaxLensChanges = 1000;
  static constexpr int64_t kMaxInsertions = 1000;

  // Section and keys of the embedded pictures.
  static constexpr const char* kCalibrationSection = "CalibrationData";
  static constexpr const char* kThetaImageKey = "ThetaImage";
  static constexpr const char* kPhiImageKey = "PhiImage";

 private:
  void _vLoadPicture(FILE* f, const char* blockKey, const char* lensKey,
                     Rastr::TFloatPicture& picture);

  Rastr::TFloatPicture _ThetaPicture;
  Rastr::TFloatPicture _PhiPicture;
};

}  // namespace Gyra
