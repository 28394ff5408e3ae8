// Reader of the image-ray part of a ray-data container: checks the file, reads the
// header with the calibration pictures and indexes every image record so that any
// image can be read directly by its number.
#pragma once

#include <cstdint>
#include <vector>

#include "CRectangle.h"
#include "FileInUse.h"
#include "TImageRayData.h"
#include "TImageRayFile.h"
#include "qvexception.h"

namespace Gyra {

class TImageRayFileRead : public TImageRayFile {
 public:
  struct TImageEntry {
    double dPhi = 0;
    double dTheta = 0;
    uint32_t ulRayCount = 0;
    uint32_t ulFilePosition = 0;  // offset of the record's start marker
    double dLightFluxPerRay = 0;
    double dLightFluxPerImage = 0;
    double dDeltaPhi = 0;
    double dThetaMin = 0;
    double dThetaMax = 0;
    double dArea = 0;
    double dIntegrationTime = -1;
    double dTransmission = -1;
    uint16_t usMaxGreyValue = 0xFFFF;
  };
  struct TPhiGroup {
    double dPhi = 0;  // phi of the group's first image
    int32_t iFirst = 0;
    int32_t iLast = 0;
  };
  // Every image at one phi, wherever its record lies: the images within 0.01° of the
  // column's phi (the least of them, taken into 0 .. 360), in order of theta, equal thetas in
  // index order. Phi goes round: a column at 359.998 holds the images at 0.002.
  struct TPhiColumn {
    double dPhi = 0;
    int32_t iLowestIndex = 0;
    std::vector<int32_t> viImages;
  };

  TImageRayFileRead();
  ~TImageRayFileRead() override;
  void vAbstract() override {}

  // Opens, checks and indexes the container; raises on every failure (the file is
  // closed then). bNormalizeLightFlux scales the fluxes to "Lvk"/"Lichtstrom";
  // bDefaultTransmission gives "Kamera"/"Transmission" to images without one.
  void vOpen(const char* path, bool bNormalizeLightFlux, bool bDefaultTransmission);
  // The same for the very file held holds (known by its name), wherever that name leads now:
  // a file the program has open is read again through its hold, never through its name. The
  // reader then holds that file too, judging changes against what held saw.
  void vOpenHeld(const qv::TFileInUse& held, bool bNormalizeLightFlux, bool bDefaultTransmission);
  // The reader's hold on its open file (none while closed).
  const qv::TFileInUse& rInUse() const { return _InUse; }
  // Closes the file; header, counts, travel and index stay.
  void vClose();
  // What the open file is to the user, said when a write would replace it: while the
  // reader has it open, no save replaces it under any name (the default role is "the
  // container being read"). Takes effect with the next open.
  void vSetRole(const char* roleDe, const char* roleEn);

  // Raise 0xE80370D4 when no file is open.
  int64_t llGetNumberRays() const;
  int32_t iGetNumberImages() const;
  int32_t iGetVersion() const { return _iVersion; }

  // Travel of the measurement ("Fahrweg"); no check.
  double dGetThetaMin() const { return _dThetaMin; }
  double dGetThetaMax() const { return _dThetaMax; }
  double dGetPhiMin() const { return _dPhiMin; }
  double dGetPhiMax() const { return _dPhiMax; }
  double dGetDeltaTheta() const { return _dDeltaTheta; }
  double dGetDeltaPhi() const { return _dDeltaPhi; }
  // Sum of the images' fluxes as stored; after normalisation "Lvk"/"Lichtstrom".
  double dGetLuminousFlux() const { return _dLuminousFluxRead; }
  double dGetNormalizedLuminousFlux() const { return _dLuminousFlux; }
  CRectangle& rGetDataSize() { return _DataSize; }
  const CRectangle& rGetDataSize() const { return _DataSize; }

  // Reads image i with its ray list (difference form) into the work record, which
  // stays owned by the reader and is overwritten by the next read. Its fluxes are
  // the index's (normalised when the open asked for it).
  TImageRayData* pReadImage(int32_t i);
  // The image nearest to the angles: the nearest phi (phi goes round: 360 is 0), then the
  // nearest theta among every image at that phi, wherever its record lies in the file (a
  // merge appends a supplement's images at phis the main file has); equal distances take the
  // lowest index. False when the index is empty. Works on the index alone.
  bool iFindImage(double theta, double phi, int32_t& index);
  // The column whose phi lies nearest to phi round the circle (of two as near, the one with
  // the lowest image index); null without images.
  const TPhiColumn* pNearestPhiColumn(double phi);

  // Per-image values of the index. Raise 0xE80370D4 when no file is open and
  // 0xE74370D9 when i is out of range.
  double dGetPhi(int32_t i) const;
  double dGetTheta(int32_t i) const;
  uint32_t ulGetRayCount(int32_t i) const;
  double dGetLightFluxPerRay(int32_t i) const;
  double dGetLightFluxPerImage(int32_t i) const;
  double dGetDeltaPhi(int32_t i) const;
  double dGetThetaMin(int32_t i) const;
  double dGetThetaMax(int32_t i) const;
  double dGetArea(int32_t i) const;
  double dGetIntegrationTime(int32_t i) const;
  double dGetTransmission(int32_t i) const;
  uint16_t usGetMaxGreyValue(int32_t i) const;

  // The whole index, the phi groups (runs of records at one phi, in file order) and the phi
  // columns (in order of phi); both rebuilt when outdated.
  const std::vector<TImageEntry>& rGetIndex() const { return _Index; }
  const std::vector<TPhiGroup>& rGetPhiGroups();
  const std::vector<TPhiColumn>& rGetPhiColumns();

 private:
  // held: the file to read (null: the one path leads to now). _vOpenNaming closes the file
  // on a failure and names it in the error.
  void _vOpenNaming(const char* path, const qv::TFileInUse* held, bool bNormalizeLightFlux, bool bDefaultTransmission);
  void _vOpen(const char* path, const qv::TFileInUse* held, bool bNormalizeLightFlux, bool bDefaultTransmission);
  void _vBuildIndex();
  void _vNormalizeLightFlux();
  void _vBuildPhiGroups();
  void _vBuildPhiColumns();
  void _vCheckOpen() const;
  // A failure in reading the file that does not name it is made to: its text becomes "Datei
  // '<path>' kann nicht gelesen werden", followed by ": " and the reason when it has one.
  // Code and places stay; the user learns which file is damaged.
  [[nodiscard]] static qv::Error _errNamingFile(const qv::Error& e, const std::string& path);
  const TImageEntry& _rEntry(int32_t i) const;

  int32_t _iVersion = 1;
  int64_t _llNumberRays = 0;
  int32_t _iNumberImages = 0;
  CRectangle _DataSize;
  double _dThetaMin = 0, _dThetaMax = 360, _dPhiMin = 0, _dPhiMax = 180;
  double _dDeltaTheta = 2.5, _dDeltaPhi = 2.5;
  double _dLuminousFlux = 0;
  double _dLuminousFluxRead = 0;
  std::vector<TImageEntry> _Index;
  TImageRayData _WorkRecord;
  std::vector<TPhiGroup> _PhiGroups;
  bool _bPhiGroupsOutdated = true;
  std::vector<TPhiColumn> _PhiColumns;
  bool _bPhiColumnsOutdated = true;
  const char* _sRoleDe = "der gelesene Container";
  const char* _sRoleEn = "the container being read";
  qv::TFileInUse _InUse;  // the open file, while it is open
};

}  // namespace Gyra
