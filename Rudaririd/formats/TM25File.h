// Ray files in the IES TM-25 layout (".tm25ray"): a fixed 36288-byte header (fluxes, ray
// count, creation date, source shape, spectral type, wavelength range), optional spectrum
// blocks padded to 32 bytes, then the rays (28 bytes, or 32 with the wavelength).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "QVIniFile.h"
#include "TRayFile.h"

class TTM25File : public TRayFile {
 public:
  explicit TTM25File(const char* fileName);
  ~TTM25File() override;

  std::string sGetClassName() const override { return "TTM25File"; }
  bool bHasTitle() const override { return false; }
  bool bHasUnit() const override { return false; }
  uint8_t ucGetSpectrumModes() const override {
    return SPECMODE_NO | SPECMODE_SINGLE_WL | SPECMODE_WL_PER_RAY | SPECMODE_SINGLE_SPEC;
  }
  bool bIsRadiomMode() const override;
  // Reading: the file's own record; writing: 28 bytes, 32 with the wavelength in mode 4.
  int iGetRaySize() const override;
  void vSetHeaderData(const TRayFile& source) override;
  void vWriteRayWavelength(const TRayWavelength& ray) override;
  void vStopWrite(int rayNumber, double luminousFlux) override;
  int iReadRay(TRayWavelength& ray) override;
  std::string sGetFormatName() const override;
  std::string sGetFileExtension() const override { return "tm25ray"; }
  std::string vsPrintfInfo() const override;

  virtual void _vWriteHeader();
  void _vReadFileStart() override;
  void _vBeginFile() override;
  void _vContinueFile() override;
  bool _bStartEmptyAppendAnew() const override { return true; }
  virtual void _vReadHeader();

  // Shape of the ray-tracer geometry the rays were traced onto ("QVSphere", "QVCylinder",
  // "QVCuboid"); written as the source shape.
  void vSetRayTracerGeometry(bool on, const std::string& name);
  bool bGetRayTracerGeometry() const { return _bGeometry; }
  const std::string& sGetRayTracerGeometry() const { return _sGeometry; }
  // The ray-data container's header (a Gyra::TGyraFileHeader) or none: the source of date,
  // time and wavelength range when writing starts. Not owned; must outlive the write.
  void vSetContainerHeader(const QVIniFile* header) { _pContainerHeader = header; }

  // Header bytes (blocks A, B and C) as last written or read.
  const uint8_t* pGetHeader() const { return _header.data(); }

  static constexpr int kBlockASize = 256;
  static constexpr int kBlockBSize = 32;
  static constexpr int kBlockCSize = 36000;
  static constexpr int kHeaderSize = kBlockASize + kBlockBSize + kBlockCSize;  // 36288
  static constexpr int kColumnNameSize = 512;  // name of one additional ray column

 private:
  int32_t _iGetA(int offset) const;
  void _vSetA(int offset, int32_t v);
  float _fGetA(int offset) const;
  void _vSetAF(int offset, float v);
  void _vSetB(int index, int32_t v);
  // Bytes of the spectrum blocks (padding included) the header announces.
  int64_t _i64SpectrumBytes() const;
  void _vWriteRecord(const TRay& ray, float wavelength) override;
  void _vAddRawFlux(const void* record, int size) override;
  // Blocks A, B, C and the spectrum blocks at the current position.
  void _vWriteHeaderBytes();
  // Spectral type, spectrum-block count, block B and the additional-column fields of the
  // records written in the current mode.
  void _vSetModeFields();
  // Record size and columns from block B and the count of additional columns.
  void _vReadLayout();
  // Whether the file's layout is the one written for its spectral mode.
  bool _bWrittenLayout() const;

  std::vector<uint8_t> _header;
  bool _bGeometry = false;
  std::string _sGeometry;
  const QVIniFile* _pContainerHeader = nullptr;
  // Where the rays begin in the file being written; the header rewritten at close must end there.
  int64_t _i64RaysPos = 0;
  int32_t _iSpectrumBlocks = 0;
  // Ray layout of the file: record size and the byte offsets of the flux and wavelength
  // columns (-1: none); whether the records carry radiant flux (W) or luminous flux (lm).
  int _iRecordSize = 28;
  int _iFluxColumn = 24;
  int _iWavelengthColumn = -1;
  bool _bRadiant = false;
  std::vector<uint8_t> _record;
};
