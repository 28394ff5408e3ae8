// Common base of the ray files of the optical-design formats: states of writing and
// reading, header data every format stores in its own way, ray accounting, buffered
// 64-bit file access, the watt-per-lumen factor of the spectral mode, info text, report.
#pragma once

#include <cstdint>
#include <string>

#include "CSpectrumSampling.h"
#include "TRay.h"
#include "TRayFileStream.h"
#include "TReportFile.h"
#include "qvexception.h"

class TRayFile {
 public:
  // A ray with its wavelength in nm; 32 bytes.
  struct TRayWavelength : TRay {
    float wavelength;
  };

  // Spectral data modes: single bits, so that a format states the set it accepts as a mask.
  enum : uint8_t {
    SPECMODE_NO = 1,
    SPECMODE_SINGLE_WL = 2,
    SPECMODE_WL_PER_RAY = 4,
    SPECMODE_SINGLE_SPEC = 8,
    SPECMODE_SPEC_PER_RAY = 16,
  };

  // States (iStatus).
  enum : int { STATUS_CLOSED = 0, STATUS_HEADER = 1, STATUS_RAYS = 2, STATUS_READ = 3 };

  explicit TRayFile(const char* fileName);
  TRayFile(const TRayFile&) = delete;
  TRayFile& operator=(const TRayFile&) = delete;

  // Virtual operations in slot order.
  virtual void Empty();
  virtual ~TRayFile();
  virtual std::string sGetClassName() const = 0;
  virtual bool bHasTitle() const = 0;
  virtual bool bHasUnit() const = 0;
  virtual void vSetTitle(const std::string& title);
  virtual std::string sGetTitle() const;
  virtual void vSetUnit(int unit);  // 0 mm, 1 cm, 2 inch, 3 m
  virtual int iGetUnit() const;
  virtual uint8_t ucGetSpectrumModes() const = 0;
  virtual bool bIsRadiomMode() const;
  virtual void vStartWrite(bool bAppend, uint8_t ucMode);
  // The file the rays written are a new version of (a shuffle in place): a write may replace
  // source's file although source reads it, while its name still leads there. Any other
  // file in use the write refuses. source must outlive the write.
  void vSetMadeFrom(const TRayFile& source) { pMadeFrom = &source._stream.rInUse(); }
  virtual int iGetRaySize() const = 0;
  virtual void vSetHeaderData(const TRayFile& source);
  virtual void vStartRays();
  virtual void vWriteRay(const TRay& ray);
  virtual void vWriteRayWavelength(const TRayWavelength& ray);
  virtual void vWriteRawRay(const void* record, int size);
  virtual void vStopWrite(int iRayNumber, double dLuminousFlux);
  // Opens the file for reading and reads its header; returns the spectral mode.
  virtual uint8_t ucStartRead();
  virtual void vReadRawRays(void* buffer, int size, int count, int& read);
  virtual void vReadRays(TRayWavelength* rays, int count, int& read);
  virtual int iReadRawRay(void* record, int size, int skip);
  virtual int iReadRay(TRayWavelength& ray);
  virtual void vStopRead();
  virtual std::string sGetFormatName() const;
  virtual std::string sGetFileExtension() const;
  // The header information a message box shows (numbers with the screen's decimal sign).
  virtual std::string vsPrintfInfo() const;
  virtual double dGetFactorRadiom() const;

  // Header data.
  void vSetAmplitudeMode(int mode) { iAmplitudeMode = mode; }
  int iGetAmplitudeMode() const { return iAmplitudeMode; }
  // While a file is being written, the wavelength may change until its first ray: the
  // watt-per-lumen factor follows it. After the first ray, or for a file being appended to
  // (which keeps its own), a different wavelength is refused.
  void vSetDefaultWavelength(float nm);
  float fGetDefaultWavelength() const { return fDefaultWavelength; }
  void vSetRadiomAmplitude(bool on) { bRadiomAmplitude = on ? 1 : 0; }
  bool bGetRadiomAmplitude() const { return bRadiomAmplitude != 0; }
  // Spectral radiant flux values over wavelengths (nm); null or size <= 0 clears it.
  void vSetSpectrum(const double* values, const double* wavelengths, int size);
  // Pass two nulls to learn the size, then two arrays of that size.
  void vGetSpectrum(double* values, double* wavelengths, int* size) const;
  const CSpectrumSampling& rGetSpectrum() const { return Spectrum; }

  uint32_t ulGetRayNumber() const { return ulRayNumber; }
  double dGetFlux() const { return bIsRadiomMode() ? dRadiantFlux : dLuminousFlux; }
  double dGetLuminousFlux() const { return dLuminousFlux; }
  double dGetRadiantFlux() const { return dRadiantFlux; }
  const std::string& rGetFileName() const { return sFileName; }
  int iGetStatus() const { return iStatus; }
  uint8_t ucGetSpectrumMode() const { return ucSpectrumMode; }
  float fGetFactorRadiom() const { return fFactorRadiom; }
  uint64_t ulGetFileSize() const { return ulFileSize; }
  int64_t i64GetRayStartFilepos() const { return i64RayStartFilepos; }

  static std::string sGetSpectrumModeString(uint8_t mode);

  // Positions at the first ray again (state 3).
  void vRestartRead();
  // Empties the object, which closes the file.
  void vCloseFile();
  // Abandons a file being written: a new file never replaces its target and an append is
  // undone; the object is emptied. Raises nothing.
  void vDiscard() { Empty(); }

 protected:
  // For the format classes.
  void _vStartRead();
  void vSetRayStart();
  // Writes size*count bytes at the current position; a short write raises 0x3600000.
  int _iWrite(const void* buffer, int size, int count);
  // Reads exactly size*count bytes; a short read raises 0x3300000.
  int _iRead(void* buffer, int size, int count);
  // Reads up to size*count bytes; returns the number of whole records read.
  int _iReadRecords(void* buffer, int size, int count);
  int64_t _i64GetFilePos();
  // origin SEEK_SET, SEEK_CUR or SEEK_END; 0 on success, non-zero on failure.
  int _iSetFilePos(int64_t offset, int origin);
  // Size of the open file (pending writes included).
  int64_t _i64GetFileLength();
  // The errors of a failed write (0x3600000) or read (0x3300000) of the file, naming it; a
  // write says when the disk is full. Made pending, to be thrown.
  [[nodiscard]] qv::Error _errWrite(const char* source, int line) const;
  [[nodiscard]] qv::Error _errRead(const char* source, int line) const;

  // Record helpers: the ray as 28 bytes, or 32 with the wavelength appended.
  void _vWriteRayRecord(const TRay& ray);
  void _vWriteRayRecord(const TRay& ray, float wavelength);
  // After vStartWrite opened the file: a new file writes its header, an append reads the
  // existing header and counts this run's rays from zero. A failure empties the object.
  virtual void _vBeginFile() = 0;
  virtual void _vContinueFile() = 0;
  // Whether appending to an empty or missing file starts it as a new one (otherwise the
  // header read fails).
  virtual bool _bStartEmptyAppendAnew() const { return false; }
  // Where the rays of a file opened for appending lie: from start (the first ray, or the
  // position after the header) to end (the file's length). A format with a trailer moves end.
  virtual void _vAppendRayArea(int64_t& start, int64_t& end) { (void)start, (void)end; }
  // Refuses (0x3600000) a file to append to whose rays end in a partial record.
  void _vCheckAppendRecords();
  // Reads the format's header after the file was opened for reading and leaves the file
  // at its first ray; a failure empties the object.
  virtual void _vReadFileStart() = 0;
  // The format's record of one ray. vWriteRay passes a wavelength drawn from the spectrum
  // in mode 4 and the default wavelength otherwise, vWriteRayWavelength the ray's own.
  // Default: the 28 bytes of TRay unchanged.
  virtual void _vWriteRecord(const TRay& ray, float wavelength);
  // Adds the flux of a raw record to the file's sums. Default: luminous flux at offset 24.
  virtual void _vAddRawFlux(const void* record, int size);
  // The flux field (float at offset 24) of a record in file layout; 0 for a shorter record.
  static float _fRecordFlux(const void* record, int size);
  // Reads one 28- or 32-byte record through iReadRawRay (skip 0): 0 on success, -1 at the end.
  int _iReadRayRecord(TRay& ray, float* wavelength);
  // The watt-per-lumen factor of a single wavelength: 1 / (683 * ybar(nm)), 1 outside the table.
  static double _dFactorOfWavelength(float nm);
  // Raises 0x5000000 when the state is not the expected one or no file is open.
  void _vCheckState(int status, const char* where) const;
  void _vCheckOpen(const char* where) const;

  TRayFileStream _stream;
  bool bAppend = false;
  int iStatus = STATUS_CLOSED;
  int iAmplitudeMode = 0;
  uint32_t ulRayNumber = 0;
  double dLuminousFlux = 0.0;
  double dRadiantFlux = 0.0;
  std::string sFileName;
  const qv::TFileInUse* pMadeFrom = nullptr;
  int64_t i64RayStartFilepos = 0;
  uint64_t ulFileSize = 0;  // full 64-bit size of the file when opened for reading/appending
  uint8_t ucSpectrumMode = SPECMODE_NO;
  float fDefaultWavelength = 555.0f;
  CSpectrumSampling Spectrum;
  float fFactorRadiom = 1.0f;
  uint8_t bRadiomAmplitude = 0;
  mutable TReportFile Report;
  bool _bRaysWritten = false;  // this write has written a ray: its factor is fixed
};
