// The two small records of every measurement entry: the goniometer movement
// ("MoveParam") and the kind of measurement with what it stored ("MeasureType").
#pragma once

#include <cstdint>
#include <string>

class QVIniFile;

// These numbers are what "Type" holds in the project file, so renumbering them would change the
// meaning of files already written.
enum GML_MEASURE_MODE : uint8_t { GML_MEASURE_CAMERA = 0, GML_MEASURE_PHOTOMETER = 1, GML_MEASURE_SPECTROMETER = 2 };

// The movement of one measurement. Apart from the supplement mark its values have no setters: they
// come from the defaults, from vReadIni or from copying another record.
class TMoveParamR {
 public:
  TMoveParamR() { _vSetDefaultValues(); }
  TMoveParamR(const TMoveParamR&) = default;
  TMoveParamR& operator=(const TMoveParamR&) = default;
  virtual ~TMoveParamR() = default;

  void _vSetDefaultValues();
  void vReadIni(QVIniFile* ini, const char* prefix, const char* name);
  void vWriteIni(QVIniFile* ini, const char* prefix, const char* name) const;
  // Takes nothing over from the parent; it only sets the mark. No method here clears it again,
  // only assigning another record does.
  void vSetSupplementMeasure(const TMoveParamR& /*parent*/) { _bSupplementMeasure = true; }
  bool bIsSupplementMeasure() const { return _bSupplementMeasure; }

  bool bGetCamLid2Active() const { return _bCamLid2Active; }
  bool bIsSphereMode() const;
  // Mode 8 is also the default, so an entry without a "DriveMode" key counts as a cap.
  bool bIsCapMode() const { return _iDriveMode == 4 || _iDriveMode == 8; }
  bool bIsSegmentMode() const { return _iDriveMode == 5; }
  void vGetDriveModeString(std::string& out) const;
  void vGetMoveString(std::string& out) const;
  void vGetFilenameMoveString(std::string& out, int lid) const;

  int32_t iGetDriveMode() const { return _iDriveMode; }
  double dGetMinPhi() const { return _dMinPhi; }
  double dGetMaxPhi() const { return _dMaxPhi; }
  double dGetDeltaPhi() const { return _dDeltaPhi; }
  // Holds a number even when there is no second lid; bGetCamLid2Active tells whether it applies.
  // The same goes for dGetDeltaTheta2.
  double dGetDeltaPhi2() const { return _dDeltaPhi2; }
  double dGetMinTheta() const { return _dMinTheta; }
  double dGetMaxTheta() const { return _dMaxTheta; }
  double dGetDeltaTheta() const { return _dDeltaTheta; }
  double dGetDeltaTheta2() const { return _dDeltaTheta2; }
  bool bGetPhotometerPoleMonitoring() const { return _bPhotometerPoleMonitoring; }

 private:
  // _vSetDefaultValues sets these values again in the constructor and before each read, so a
  // changed default has to be changed there, or it has no effect.
  int32_t _iDriveMode = 8;
  double _dMinPhi = 0, _dMaxPhi = 180, _dDeltaPhi = 2.5, _dDeltaPhi2 = 2.5;
  double _dMinTheta = 0, _dMaxTheta = 360, _dDeltaTheta = 2.5, _dDeltaTheta2 = 2.5;
  bool _bCamLid2Active = false;
  bool _bPhotometerPoleMonitoring = false;
  // Not part of the ini section: neither read nor written, and kept across vReadIni.
  bool _bSupplementMeasure = false;
};

// What was measured with and which data were to be kept. vReadIni fills the fields without going
// through the virtual setters, so an override of a setter does not see values read from a file.
class TMeasureTypeParamR {
 public:
  TMeasureTypeParamR() = default;
  TMeasureTypeParamR(const TMeasureTypeParamR&) = default;
  TMeasureTypeParamR& operator=(const TMeasureTypeParamR&) = default;
  virtual ~TMeasureTypeParamR() = default;

  // Camera and photometer only; anything else raises 0x5100000 and changes nothing.
  virtual void vSetMeasureType(GML_MEASURE_MODE type);
  virtual void vSetHDRActive(bool b) { _bHDRActive = b; }
  virtual void vSetSaveRays(bool b) { _bSaveRays = b; }
  virtual void vSetUseRefPhotometer(bool b) { _bUseRefPhotometer = b; }
  virtual void vSetSavePERawData(bool b) { _bSavePERawData = b; }
  virtual void vSetSaveCameraRawData(bool b) { _bSaveCameraRawData = b; }

  // Absent keys keep the record's present values (the list reader relies on it).
  void vReadIni(QVIniFile* ini, const char* prefix, const char* name);
  void vWriteIni(QVIniFile* ini, const char* prefix, const char* name) const;
  void vSetSupplementMeasure() { _bSupplementMeasure = true; }
  // Null counts as no parent and becomes the empty string.
  void vSetSupplementParentFilename(const char* name) { _sSupplementParentFilename = name ? name : ""; }

  GML_MEASURE_MODE eGetMeasureType() const { return _eMeasureType; }
  bool bIsCameraMeasure() const { return _eMeasureType == GML_MEASURE_CAMERA; }
  bool bGetHDRActive() const { return _bHDRActive; }
  bool bGetSaveRays() const { return _bSaveRays; }
  bool bGetUseRefPhotometer() const { return _bUseRefPhotometer; }
  bool bGetSavePERawData() const { return _bSavePERawData; }
  // Camera raw data exist only for a camera: a photometer entry with SaveCameraScanData=1 answers
  // false here, while the field keeps its 1.
  bool bGetSaveCameraRawData() const { return _bSaveCameraRawData && bIsCameraMeasure(); }
  void vGetTypeString(std::string& out) const;

 private:
  GML_MEASURE_MODE _eMeasureType = GML_MEASURE_CAMERA;
  bool _bHDRActive = false;
  bool _bSaveRays = true;
  bool _bUseRefPhotometer = false;
  bool _bSavePERawData = false;
  bool _bSaveCameraRawData = false;
  // This mark and the parent name below are not in the "MeasureType" section, so whoever reads a
  // record from a file has to set them separately.
  bool _bSupplementMeasure = false;
  std::string _sSupplementParentFilename;
};
