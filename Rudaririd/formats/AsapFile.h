// Binary ray files of ASAP (".dis"): five 28-byte header records, then 28-byte rays.
#pragma once

#include <cstdint>
#include <string>

#include "TRayFile.h"

class TAsapFile : public TRayFile {
 public:
  explicit TAsapFile(const char* fileName);
  ~TAsapFile() override;

  void Empty() override;
  std::string sGetClassName() const override { return "TAsapFile"; }
  bool bHasTitle() const override { return true; }
  bool bHasUnit() const override { return true; }
  void vSetTitle(const std::string& title) override;
  std::string sGetTitle() const override;
  void vSetUnit(int unit) override;
  int iGetUnit() const override;
  uint8_t ucGetSpectrumModes() const override { return SPECMODE_NO; }
  int iGetRaySize() const override { return 28; }
  void vSetHeaderData(const TRayFile& source) override;
  void vStopWrite(int rayNumber, double luminousFlux) override;
  int iReadRay(TRayWavelength& ray) override;
  std::string sGetFormatName() const override;
  std::string sGetFileExtension() const override { return "dis"; }

  virtual void _vWriteHeader();
  void _vReadFileStart() override;
  void _vBeginFile() override;
  void _vContinueFile() override;
  virtual void _vReadHeader();

  // Lists an ASAP file as text (with or without the rays), its words in the screen's
  // language. A source that is no ASAP file gets a one-line report, not an error.
  int iExportAscii(const char* source, const char* destination, bool withRays);

  static constexpr int32_t kMarker = 7 * 1024 + 247;  // values per record << 10, plus 247
  // The header's title field holds 23 bytes of Windows-1252.
  static constexpr size_t kTitleBytes = 23;
  // A title as the header holds it, read back: a character Windows-1252 lacks is "?", the
  // text is cut to the field.
  static std::string sTitleInFile(const std::string& title);
  static constexpr int kHeaderSize = 140;

 private:
  void _vResetHeaderFields();

  int64_t _i64FluxPos = 0;
  int64_t _i64CountPos = 0;
  int64_t _i64NegCountPos = 0;
  int _iUnit = 0;
  // Header fields as last written or read.
  int32_t _iMarker = kMarker;
  uint8_t _reserved[24] = {};
  uint8_t _title[24] = {};
  int32_t _iValuesPerRay = 7;
  uint8_t _fluxLabel[8] = {};
  float _fFlux = 0.0f;
  uint8_t _columnLabel[16] = {};
  uint8_t _rayNumberLabel[16] = {};
  float _fOne = 1.0f;
  float _fRayCount = 0.0f;
  int32_t _iNegCount = 1;
  uint8_t _wavelengthLabel[16] = {};
  float _fClose1 = 0.0f;
  float _fClose2 = 0.0f;
  int32_t _iClose3 = -1;
  // Totals of the existing file when appending.
  double _dAppendFlux = 0.0;
  uint32_t _ulAppendCount = 0;
};
