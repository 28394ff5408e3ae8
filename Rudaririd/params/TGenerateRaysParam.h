// Parameters every conversion of a ray-data container into a ray file shares:
// start value, target flux, merge weight, ray counts (overall or per block),
// amplitude mode, shuffle flag, default wavelength and an optional spectrum.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

class QVIniFile;

class TGenerateRaysParam {
 public:
  static constexpr int kMaxBlocks = 10;
  // The target flux a field takes [lm]: a run needs more than 0 (and a value that single
  // precision holds); a thousandth of a lumen up to 10^12 lm covers every lamp.
  static constexpr double kMinFieldFlux = 0.001, kMaxFieldFlux = 1e12;
  // The fewest rays a field takes: the selection takes its first ray only after a whole
  // ray's flux past the start offset and the stop adds the one the remainder gives, so one
  // ray asked for would give none.
  static constexpr int kMinFieldRays = 2;

  TGenerateRaysParam();
  TGenerateRaysParam(const TGenerateRaysParam&) = default;
  TGenerateRaysParam& operator=(const TGenerateRaysParam& other);
  virtual ~TGenerateRaysParam();

  // ini: a job file or other ini text; nullptr for the product configuration.
  // section: chosen by the caller.
  virtual void ReadIni(QVIniFile* ini, const char* section);
  virtual void WriteIni(QVIniFile* ini, const char* section);
  // Replaces *text by the protocol block; nullptr raises "Protocol info pointer".
  virtual void WriteJobProtocolInfo(std::string* text);
  // Writes the block (composed by the text form) to an open file, in Windows-1252.
  virtual void WriteJobProtocolInfo(std::FILE* file);
  // The protocol block as a string.
  std::string sGetJobProtocolInfo();

  void SetStartValue(int value);
  void SetLuminousFlux(double value);
  void SetMergeDatasetWeight(double value);
  void SetRayCount(int count, int block);
  void SetBlockCount(int count);
  void SetAmplitudeMode(int mode);
  void SetRandomizeRays(bool value) { _bRandomizeRays = value; }
  void vSetDefaultWavelength(float value) { _fDefaultWavelength = value; }
  void vSetSpecFromQVRAvailable(bool value) { _bSpecFromQVRAvailable = value; }
  void vSetSpectrumUsed(bool value) { _bSpectrumUsed = value; }

  int iGetStartValue() const { return _iStartValue; }
  double dGetLuminousFlux() const { return _dLuminousFlux; }
  double dGetMergeDatasetWeight() const { return _dMergeDatasetWeight; }
  int iGetRayCount(int block) const;
  int iGetAmplitudeMode() const { return _iAmplitudeMode; }
  bool bGetRandomizeRays() const { return _bRandomizeRays; }
  int iGetBlockCount() const { return _iBlockCount; }
  bool bGetRayBlocksMode() const { return _bRayBlocksMode; }
  bool bGetFixAmplitudeMode() const { return _bFixAmplitudeMode; }
  bool bGetSpecFromQVRAvailable() const { return _bSpecFromQVRAvailable; }
  float fGetDefaultWavelength() const { return _fDefaultWavelength; }
  bool bGetSpectrumUsed() const { return _bSpectrumUsed; }
  const std::string& rsGetSpecFileName() const { return _sSpecFileName; }
  // The spectrum file the parameters name: the loaded one, else the one the settings read
  // named but that could not be loaded (moved, deleted, no spectrum); empty when none.
  // Settings written name it again, so a file that is back later is found.
  const std::string& rsGetSpecFileNamed() const { return _sSpecFileName.empty() ? _sSpecFileUnloaded : _sSpecFileName; }
  const std::vector<double>& rvdGetSpecRadiantFlux() const { return _vdSpecRadiantFlux; }
  const std::vector<double>& rvdGetSpecWavelength() const { return _vdSpecWavelength; }
  // "fest"/"fixed" for mode 0, "variabel"/"variable" otherwise.
  std::string sGetAmplitudeModeString() const;

  // Loads the spectrum of a ".qvl", ".qvr", ".qsd", ".spectrum", ".isd" or ".txt"
  // file. quiet: a missing, unreadable or unsupported file gives false, no error
  // and no message. The file loaded already (the same file as the file system sees it) is
  // not read again.
  bool bLoadSpectrum(const char* path, bool quiet);
  // Whether the file holds a usable spectrum; changes nothing.
  bool bCheckSpectrum(const char* path, bool quiet);

 protected:
  bool _bLoadSpectrumQVSpecDrv(const std::string& path, const std::string& ext, bool quiet);
  bool _bCheckSpectrumQVSpecDrv(const std::string& path, const std::string& ext, bool quiet);
  bool _bLoadSpectrumQVL(const std::string& path, bool quiet);
  bool _bCheckSpectrumQVL(const std::string& path, bool quiet);
  bool _bLoadSpectrumQVR(const std::string& path, bool quiet);
  bool _bCheckSpectrumQVR(const std::string& path, bool quiet);

  // Set only by TSpeosParam: the amplitude mode can no longer be changed.
  void _vLockAmplitudeMode() { _bFixAmplitudeMode = true; }
  // Block mode has no public setter; it travels by assignment. For subclasses
  // that are built in block mode.
  void _vSetRayBlocksMode(bool value) { _bRayBlocksMode = value; }

 private:
  // Existence and read access; false (quiet) or an error.
  static bool _bCheckFileAccess(const std::string& path, bool quiet);
  bool _bQVRSpectrum(const std::string& path, bool quiet, bool load);

  int32_t _iStartValue = 0;
  double _dLuminousFlux = 0.0;
  double _dMergeDatasetWeight = 1.0;
  int32_t _iRayCount = 1000000;
  int32_t _iAmplitudeMode = 0;
  bool _bRandomizeRays = false;
  int32_t _iBlockCount = 1;
  int32_t _aiBlockRayCount[kMaxBlocks];
  bool _bRayBlocksMode = false;
  bool _bFixAmplitudeMode = false;
  bool _bSpecFromQVRAvailable = false;
  float _fDefaultWavelength = 555.0f;
  bool _bSpectrumUsed = false;
  std::string _sSpecFileName;
  std::string _sSpecFileUnloaded;  // named by the settings read, not loaded
  std::vector<double> _vdSpecRadiantFlux;
  std::vector<double> _vdSpecWavelength;
};
