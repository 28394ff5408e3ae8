// Binary ray files of Speos (".ray"): a 28-byte header with radiant and luminous flux, then
// 32-byte rays that always carry a wavelength. The ray count follows from the file size.
#pragma once

#include <cstdint>
#include <string>

#include "TRayFile.h"

class TSpeosFile : public TRayFile {
 public:
  explicit TSpeosFile(const char* fileName);
  ~TSpeosFile() override;

  void Empty() override;
  std::string sGetClassName() const override { return "TSpeosFile"; }
  bool bHasTitle() const override { return false; }
  bool bHasUnit() const override { return false; }
  uint8_t ucGetSpectrumModes() const override { return SPECMODE_NO | SPECMODE_SINGLE_WL | SPECMODE_WL_PER_RAY; }
  bool bIsRadiomMode() const override { return true; }
  int iGetRaySize() const override { return kRaySize; }
  // The format is always radiometric: without spectral information the rays carry the
  // default wavelength, and the watts follow from it as for a single wavelength.
  double dGetFactorRadiom() const override;
  void vStopWrite(int rayNumber, double luminousFlux) override;
  int iReadRay(TRayWavelength& ray) override;
  std::string sGetFormatName() const override;
  std::string sGetFileExtension() const override { return "ray"; }

  virtual void _vWriteHeader();
  void _vReadFileStart() override;
  void _vBeginFile() override;
  void _vContinueFile() override;
  bool _bStartEmptyAppendAnew() const override { return true; }
  virtual void _vReadHeader(uint8_t* header);

  double dGetAmplitudeFactor() const { return _dAmplitudeFactor; }

  static constexpr int kHeaderSize = 28;
  static constexpr int kRaySize = 32;

 private:
  void _vResetHeader();
  void _vWriteRecord(const TRay& ray, float wavelength) override;
  void _vAddRawFlux(const void* record, int size) override;
  // One record at the current position: amplitude as stored.
  int _iReadRecord(TRayWavelength& ray);
  void _vComputeAmplitudeFactor();

  double _dAmplitudeFactor = 1.0;
  uint8_t _ray[kRaySize] = {};
  uint8_t _header[kHeaderSize] = {};
};
