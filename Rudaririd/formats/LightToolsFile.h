// Binary ray files of LightTools (".ray"): a 44-byte header beginning with "LTRF", the
// rays (28 bytes, or 32 with the wavelength) and the end mark "LTRFEND". The ray count is
// not stored; it follows from the position of the end mark.
#pragma once

#include <cstdint>
#include <string>

#include "TRayFile.h"

class TLightToolsBinaryFile : public TRayFile {
 public:
  explicit TLightToolsBinaryFile(const char* fileName);
  ~TLightToolsBinaryFile() override;

  void Empty() override;
  std::string sGetClassName() const override { return "TLightToolsBinaryFile"; }
  bool bHasTitle() const override { return false; }
  bool bHasUnit() const override { return true; }
  void vSetUnit(int unit) override;  // 0 mm, 1 cm, 2 inch, 3 m
  int iGetUnit() const override;
  uint8_t ucGetSpectrumModes() const override { return SPECMODE_NO | SPECMODE_WL_PER_RAY; }
  bool bIsRadiomMode() const override;
  int iGetRaySize() const override { return ucSpectrumMode == SPECMODE_WL_PER_RAY ? 32 : 28; }
  void vStartRays() override;
  void vStopWrite(int rayNumber, double luminousFlux) override;
  int iReadRay(TRayWavelength& ray) override;
  std::string sGetFormatName() const override;
  std::string sGetFileExtension() const override { return "ray"; }

  virtual void _vWriteHeader();
  void _vReadFileStart() override;
  void _vBeginFile() override;
  void _vContinueFile() override;
  void _vAppendRayArea(int64_t& start, int64_t& end) override {
    start = kHeaderSize;
    end -= kEndMarkSize;
  }
  bool _bStartEmptyAppendAnew() const override { return true; }
  virtual void _vReadHeader();

  double dGetAmplitudeFactor() const { return _dAmplitudeFactor; }

  static constexpr int kHeaderSize = 44;
  static constexpr int kEndMarkSize = 7;
  // Length-unit codes of the header field at offset 24, by unit index (mm, cm, inch, m).
  static constexpr int32_t kUnitCodes[4] = {1, 2, 4, 3};

 private:
  void _vWriteRecord(const TRay& ray, float wavelength) override;
  void _vAddRawFlux(const void* record, int size) override;
  // The record as stored (flux not yet scaled); 0 or -1 at the end.
  int _iReadRecord(TRayWavelength& ray);
  void _vComputeAmplitudeFactor();

  int _iUnit = 0;
  uint8_t _header[kHeaderSize] = {};
  char _endMark[kEndMarkSize] = {'L', 'T', 'R', 'F', 'E', 'N', 'D'};
  double _dAmplitudeFactor = 1.0;
  uint32_t _ulHeaderRayNumber = 0;
};
