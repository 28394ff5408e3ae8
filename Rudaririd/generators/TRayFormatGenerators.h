// The nine ray-file generators: each connects the conversion engine to one ray-file
// format. It owns the destination file and, while rejected rays are saved, a second
// file of the same format whose name ends in "_excluded"; it prepares and starts both
// when the conversion starts, writes every finished ray and closes both at the stop.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "AsapFile.h"
#include "LightToolsFile.h"
#include "LucidShapeFile.h"
#include "PhotopiaFile.h"
#include "SimuluxFile.h"
#include "SpeosFile.h"
#include "TBasisRayGenerator.h"
#include "TM25File.h"
#include "TraceProFile.h"
#include "ZemaxFile.h"

namespace Gyra {

// "D/rays/lamp.sdf" -> "D/rays/lamp_excluded.sdf"; a name without extension gets the
// suffix at its end.
std::string sExcludedFileName(const std::string& path);

// What a format does differently when its files are started.
struct TRayFileSteps {
  const char* pcSection;         // configuration section of the dialog ("NumberPosition")
  const char* pcSource;          // name of the generator in trace lines
  bool bTitle;                   // destination file gets the title
  bool bUnit;                    // destination file gets the length unit
  bool bSpectralWrite;           // files are started in the conversion's spectral mode (else mode 1)
  bool bIgnoredLikeDestination;  // ignored-ray file gets amplitude mode, default wavelength,
                                 // spectrum (mode 4) and radiometric flag of the destination file
  bool bIgnoredTitle;            // ignored-ray file gets the title
  int iIgnoredUnit;              // 0 none, 1 the conversion's unit, 2 the destination file's unit
  bool bIgnoredSpectrum;         // ignored-ray file gets the destination file's spectrum in mode 4
  // Ignored-ray file gets the destination file's spectrum in every spectral mode (its header
  // takes the wavelength range from it).
  bool bIgnoredSpectrumAlways = false;
};

template <class TFile>
class TRayFileGenerator : public TBasisRayGenerator {
 public:
  ~TRayFileGenerator() override;

  void vReadConfig(QVIniFile* header) override;
  void vStartConversion(const CRectangle& dataSize) override;
  void vStopConversion() override;
  // Ends a conversion without committing it: a new destination and the rejected-ray file
  // are discarded (an older file keeps its bytes), an appended one goes back to what it
  // held before. The generator can start again afterwards.
  void vAbortConversion() override;
  void vOutputRay(const TRay& ray) override;
  void vOutputIgnoredRay(const TRay& ray) override;

  TFile& rGetFile() { return File; }
  TFile* pGetIgnoredFile() { return pIgnoredFile.get(); }

 protected:
  TRayFileGenerator(const TRayFileSteps& steps, bool append, TImageRayFileRead* container, const char* path,
                    int32_t startwert, double ziellichtstrom, int32_t laengeneinheit, bool amplitudeVariabel,
                    uint8_t specMode, const char* title);
  // Settings of the destination file made by the constructor.
  void _vSetAmplitudeMode() { File.vSetAmplitudeMode(bAmplitudeVariabel ? 1 : 0); }
  // Ray count, amplitude mode, default wavelength and spectrum of a spectral format.
  void _vSetUpSpectral(int32_t dstRayNumber, float defaultWavelength, int32_t size, const double* wavelengths,
                       const double* values) {
    vSetDstRayNumber(dstRayNumber);
    _vSetAmplitudeMode();
    fDefaultWavelength = defaultWavelength;
    File.vSetDefaultWavelength(defaultWavelength);
    File.vSetSpectrum(values, wavelengths, size);
  }
  // Spectrum of the destination file (the generators of spectral formats make it public).
  void vSetSpectrum(const double* values, const double* wavelengths, int size) {
    File.vSetSpectrum(values, wavelengths, size);
  }
  // Between the engine's start and the start of writing (the TM-25 file's header sources).
  virtual void _vBeforeWrite() {}
  void _vWrite(TRayFile& file);

  TFile File;
  std::unique_ptr<TFile> pIgnoredFile;
  std::string sTitle;
  const TRayFileSteps& Steps;
  // The wavelength the conversion asked for; given to every file before it starts.
  float fDefaultWavelength = 555.0f;

 private:
  void _vCreateIgnoredFile();
};

class TRayAsapGenerator2 : public TRayFileGenerator<TAsapFile> {
 public:
  TRayAsapGenerator2(bool bAppend, TImageRayFileRead* container, const char* path, int32_t iStartwert,
                     double dZiellichtstrom, int32_t iDstRayNumber, int32_t iLaengeneinheit, bool bAmplitudeVariabel,
                     const char* title);
};

class TRayLightToolsBinaryGenerator2 : public TRayFileGenerator<TLightToolsBinaryFile> {
 public:
  TRayLightToolsBinaryGenerator2(bool bAppend, TImageRayFileRead* container, const char* path, int32_t iStartwert,
                                 double dZiellichtstrom, int32_t iDstRayNumber, int32_t iLaengeneinheit,
                                 bool bAmplitudeVariabel, uint8_t ucSpecMode, int32_t iSpecSize,
                                 const double* pdWavelengths, const double* pdValues);
  using TRayFileGenerator::vSetSpectrum;
};

class TRayLucidShapeGenerator2 : public TRayFileGenerator<TLucidShapeFile> {
 public:
  TRayLucidShapeGenerator2(bool bAppend, TImageRayFileRead* container, const char* path, int32_t iStartwert,
                           double dZiellichtstrom, int32_t iDstRayNumber, int32_t iLaengeneinheit,
                           bool bAmplitudeVariabel, uint8_t ucSpecMode, float fDefaultWavelength, int32_t iSpecSize,
                           const double* pdWavelengths, const double* pdValues);
  using TRayFileGenerator::vSetSpectrum;
};

class TRayZemaxGenerator2 : public TRayFileGenerator<TZemaxFile> {
 public:
  TRayZemaxGenerator2(bool bRadiomAmplitude, bool bAppend, TImageRayFileRead* container, const char* path,
                      int32_t iStartwert, double dZiellichtstrom, int32_t iDstRayNumber, int32_t iLaengeneinheit,
                      bool bAmplitudeVariabel, const char* title, uint8_t ucSpecMode, float fDefaultWavelength,
                      int32_t iSpecSize, const double* pdWavelengths, const double* pdValues);
  using TRayFileGenerator::vSetSpectrum;
};

class TRayTraceProGenerator2 : public TRayFileGenerator<TTraceProFile> {
 public:
  TRayTraceProGenerator2(bool bAppend, TImageRayFileRead* container, const char* path, int32_t iStartwert,
                         double dZiellichtstrom, int32_t iDstRayNumber, bool bAmplitudeVariabel, const char* title,
                         uint8_t ucSpecMode, float fDefaultWavelength, int32_t iSpecSize,
                         const double* pdWavelengths, const double* pdValues);
  using TRayFileGenerator::vSetSpectrum;
};

class TRaySpeosGenerator2 : public TRayFileGenerator<TSpeosFile> {
 public:
  TRaySpeosGenerator2(bool bRadiomAmplitude, bool bAppend, TImageRayFileRead* container, const char* path,
                      int32_t iStartwert, double dZiellichtstrom, int32_t iDstRayNumber, bool bAmplitudeVariabel,
                      uint8_t ucSpecMode, float fDefaultWavelength, int32_t iSpecSize, const double* pdWavelengths,
                      const double* pdValues);
  void vReadConfig(QVIniFile* header) override;
  void vOutputRay(const TRay& ray) override;
  using TRayFileGenerator::vSetSpectrum;
};

class TRaySimuluxGenerator2 : public TRayFileGenerator<TSimuluxFile> {
 public:
  TRaySimuluxGenerator2(bool bAppend, TImageRayFileRead* container, const char* path, int32_t iStartwert,
                        double dZiellichtstrom, int32_t iDstRayNumber, bool bAmplitudeVariabel);
};

class TRayTM25Generator2 : public TRayFileGenerator<TTM25File> {
 public:
  TRayTM25Generator2(bool bAppend, TImageRayFileRead* container, const char* path, int32_t iStartwert,
                     double dZiellichtstrom, int32_t iDstRayNumber, bool bAmplitudeVariabel, uint8_t ucSpecMode,
                     float fDefaultWavelength, int32_t iSpecSize, const double* pdWavelengths,
                     const double* pdValues);
  using TRayFileGenerator::vSetSpectrum;

 protected:
  void _vBeforeWrite() override;
};

class TRayPhotopiaGenerator2 : public TRayFileGenerator<TPhotopiaFile> {
 public:
  TRayPhotopiaGenerator2(bool bAppend, TImageRayFileRead* container, const char* path, int32_t iStartwert,
                         double dZiellichtstrom, int32_t iDstRayNumber, bool bAmplitudeVariabel, const char* title);
};

extern template class TRayFileGenerator<TAsapFile>;
extern template class TRayFileGenerator<TLightToolsBinaryFile>;
extern template class TRayFileGenerator<TLucidShapeFile>;
extern template class TRayFileGenerator<TZemaxFile>;
extern template class TRayFileGenerator<TTraceProFile>;
extern template class TRayFileGenerator<TSpeosFile>;
extern template class TRayFileGenerator<TSimuluxFile>;
extern template class TRayFileGenerator<TTM25File>;
extern template class TRayFileGenerator<TPhotopiaFile>;

}  // namespace Gyra
