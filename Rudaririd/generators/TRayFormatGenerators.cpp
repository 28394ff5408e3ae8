/*
 * Writes the rays delivered by TBasisRayGenerator into nine file formats, with the rejected rays
 * going to an optional second file of the same type. One template holds the whole sequence; a
 * constant TRayFileSteps table per format switches its optional steps, and the small classes at
 * the end pass that table and add the remaining setup. Constructors put spectrum and amplitude
 * options on File, vStartConversion creates the second file and starts both, the output calls
 * write the shared OutputRay, and vStopConversion or vAbortConversion ends both files.
 */
#include "TRayFormatGenerators.h"

#include <vector>

#include "FileName.h"
#include "TGyra530Config.h"
#include "TImageRayFileRead.h"
#include "TLanguage.h"
#include "TRayTracerContainer.h"
#include "qvexception.h"

namespace Gyra {

// Puts the suffix between name and extension and keeps drive and directory: lamp.ray gives
// lamp_excluded.ray beside it.
std::string sExcludedFileName(const std::string& path) {
  return qv::splitFileName(path, qv::kSplitDrive | qv::kSplitDir | qv::kSplitName) + "_excluded" +
         qv::splitFileName(path, qv::kSplitExt);
}

// The fixed true is bUseRayTracer, so a ray tracer can be selected for each of these formats. A
// null path or title is replaced by an empty string before it reaches File or sTitle.
template <class TFile>
TRayFileGenerator<TFile>::TRayFileGenerator(const TRayFileSteps& steps, bool append, TImageRayFileRead* container,
                                            const char* path, int32_t startwert, double ziellichtstrom,
                                            int32_t laengeneinheit, bool amplitudeVariabel, uint8_t specMode,
                                            const char* title)
    : TBasisRayGenerator(append, container, startwert, ziellichtstrom, laengeneinheit, amplitudeVariabel, true,
                         specMode),
      File(path ? path : ""),
      sTitle(title ? title : ""),
      Steps(steps) {}

// Destroys the second file while File and the other members still exist, whatever the order in
// which the members are declared.
template <class TFile>
TRayFileGenerator<TFile>::~TRayFileGenerator() {
  pIgnoredFile.reset();
}

// The base reads its settings first. The number of positions then comes from the global
// configuration, in the format's own section, and not from the header passed in.
template <class TFile>
void TRayFileGenerator<TFile>::vReadConfig(QVIniFile* header) {
  try {
    TBasisRayGenerator::vReadConfig(header);
    const int32_t n =
        getGyraGlobalConfig().lCommonReadLong(Steps.pcSection, "NumberPosition", iNumberPosition, false, nullptr);
    // The position tables are walked modulo their size: an empty table cannot serve.
    if (n < 1)
      throw qv::error(0x5100000, Steps.pcSource, __LINE__,
                      QV_LANG("Ungültiger Wert von 'NumberPosition' (%d)", "Invalid value of 'NumberPosition' (%d)"),
                      n);
    // Reached only with n of 1 or more; 0 or -2 throws above and leaves the number set earlier in
    // place.
    vSetNumberPositions(n);
  }
  // The macro supplies the handler of the try block, so nothing may stand between the two.
  // Steps.pcSource puts the format's name into the trace, since the template code is the same for
  // all formats.
  QV_CATCH_TRACE((std::string(Steps.pcSource) + "::vReadConfig").c_str())
}

// Builds the file for rejected rays and copies settings from File, so the constructor of the
// format must have finished its setup. It does not start the file; vStartConversion does that
// later through _vWrite.
template <class TFile>
void TRayFileGenerator<TFile>::_vCreateIgnoredFile() {
  const std::string path = sIgnoredFileName.empty() ? sExcludedFileName(File.rGetFileName()) : sIgnoredFileName;
  pIgnoredFile = std::make_unique<TFile>(path.c_str());
  TFile& f = *pIgnoredFile;
  const bool mode4 = ucSpecMode == TRayFile::SPECMODE_WL_PER_RAY;
  // The radiometric flag is read back from File because only some constructors set it, and they do
  // so there.
  if (Steps.bIgnoredLikeDestination) {
    f.vSetAmplitudeMode(bAmplitudeVariabel ? 1 : 0);
    f.vSetDefaultWavelength(fDefaultWavelength);
    f.vSetRadiomAmplitude(File.bGetRadiomAmplitude());
  }
  const bool spectral = ucSpecMode != TRayFile::SPECMODE_NO && Steps.bSpectralWrite;
  // The spectrum is copied in two cases: with one wavelength per ray, if either of two table flags
  // is on, or in whatever spectral mode, if bIgnoredSpectrumAlways is on and the format writes
  // spectra. Speos, for example, has only bIgnoredLikeDestination, so it copies the spectrum with
  // SPECMODE_WL_PER_RAY and in no other mode.
  if ((mode4 && (Steps.bIgnoredLikeDestination || Steps.bIgnoredSpectrum)) ||
      (spectral && Steps.bIgnoredSpectrumAlways)) {
    // The first call passes null buffers to learn the number of points, the second fills the
    // arrays. With a size of 81 each vector gets 81 values. A size below 1 gives empty vectors and
    // skips the second call; without the check a negative size would turn into a huge allocation.
    int size = 0;
    File.vGetSpectrum(nullptr, nullptr, &size);
    std::vector<double> values(static_cast<size_t>(size > 0 ? size : 0)), wavelengths(values.size());
    if (size > 0) File.vGetSpectrum(values.data(), wavelengths.data(), &size);
    f.vSetSpectrum(values.data(), wavelengths.data(), size);
  }
}

// Starts either file in the same way, so bAppend applies to the rejected rays' file as well as to
// the destination.
template <class TFile>
void TRayFileGenerator<TFile>::_vWrite(TRayFile& file) {
  // Given before the start, so the header and the watt-per-lumen factor follow it; an
  // appended file keeps its own where it stores one.
  if (!bAppend) file.vSetDefaultWavelength(fDefaultWavelength);
  // A format whose table has no spectral write is started with SPECMODE_NO, whatever ucSpecMode
  // holds.
  file.vStartWrite(bAppend, Steps.bSpectralWrite ? ucSpecMode : uint8_t(TRayFile::SPECMODE_NO));
  file.vStartRays();
}

// The order matters: the second file must exist before _vBeforeWrite, which may configure it, and
// title and unit are set before _vWrite starts the file concerned.
template <class TFile>
void TRayFileGenerator<TFile>::vStartConversion(const CRectangle& dataSize) {
  try {
    // Drops a file left from an earlier start. The save flag and the file name are read here, so
    // both must be set before the conversion starts.
    pIgnoredFile.reset();
    if (bSaveIgnoredRays) _vCreateIgnoredFile();
    TBasisRayGenerator::vStartConversion(dataSize);
    _vBeforeWrite();
    if (Steps.bTitle) File.vSetTitle(sTitle);
    if (Steps.bUnit) File.vSetUnit(iLaengeneinheit);
    _vWrite(File);
    if (pIgnoredFile) {
      if (Steps.bIgnoredTitle) pIgnoredFile->vSetTitle(sTitle);
      if (Steps.iIgnoredUnit == 1) pIgnoredFile->vSetUnit(iLaengeneinheit);
      // Code 2 takes the unit that File reports after its own start, code 1 the unit of the
      // conversion; with 0 the second file is given none.
      if (Steps.iIgnoredUnit == 2) pIgnoredFile->vSetUnit(File.iGetUnit());
      _vWrite(*pIgnoredFile);
    }
  }
  QV_CATCH_TRACE((std::string(Steps.pcSource) + "::vStartConversion").c_str())
}

// The base call must come first: it counts the ray and fills OutputRay with the transformed,
// scaled copy. Written before it, the file would get the previous content of OutputRay.
template <class TFile>
void TRayFileGenerator<TFile>::vOutputRay(const TRay& ray) {
  TBasisRayGenerator::vOutputRay(ray);
  File.vWriteRay(OutputRay);
}

// Uses the same OutputRay as the accepted rays, so each ray must be written before the next output
// call overwrites it.
template <class TFile>
void TRayFileGenerator<TFile>::vOutputIgnoredRay(const TRay& ray) {
  if (!pIgnoredFile) return;  // dropped, not even transformed
  TBasisRayGenerator::vOutputIgnoredRay(ray);
  pIgnoredFile->vWriteRay(OutputRay);
}

// The base call still emits the remainder ray and traces the last block, which arrive through
// vOutputRay and vOutputIgnoredRay. Both files must therefore be open until it returns, and only
// then are the count and flux for File final.
template <class TFile>
void TRayFileGenerator<TFile>::vStopConversion() {
  try {
    TBasisRayGenerator::vStopConversion();
    File.vStopWrite(iCurrentRayNumber, dCurrentLightFlux);
    if (pIgnoredFile) {
      // The file keeps the count and flux of its own rays.
      pIgnoredFile->vStopWrite(-1, -1.0);
      pIgnoredFile.reset();
    }
  }
  QV_CATCH_TRACE((std::string(Steps.pcSource) + "::vStopConversion").c_str())
}

// Stops the workers first, then discards both files instead of committing them. _vStopWorkers is
// all that the base version does; a step added there has to be repeated here.
template <class TFile>
void TRayFileGenerator<TFile>::vAbortConversion() {
  _vStopWorkers();
  File.vDiscard();
  if (pIgnoredFile) pIgnoredFile->vDiscard();
  pIgnoredFile.reset();
}

// The template bodies stand in this source file, so other translation units link to the
// instantiations listed here, and a new file type needs its own line. Explicit instantiation
// compiles every member: the type must offer all functions called above, even those its table
// switches off at run time.
template class TRayFileGenerator<TAsapFile>;
template class TRayFileGenerator<TLightToolsBinaryFile>;
template class TRayFileGenerator<TLucidShapeFile>;
template class TRayFileGenerator<TZemaxFile>;
template class TRayFileGenerator<TTraceProFile>;
template class TRayFileGenerator<TSpeosFile>;
template class TRayFileGenerator<TSimuluxFile>;
template class TRayFileGenerator<TTM25File>;
template class TRayFileGenerator<TPhotopiaFile>;

namespace {
// section, source, title, unit, spectral write, ignored like destination, ignored title,
// ignored unit, ignored spectrum
const TRayFileSteps kAsap{"FromQVRtoASAPForm", "TRayAsapGenerator2", true, true, false, false, false, 2, false};
// Without bIgnoredLikeDestination the second file gets no amplitude mode, default wavelength or
// radiometric flag; the last flag still gives it the spectrum when there is one wavelength per
// ray.
const TRayFileSteps kLightTools{"FromQVRtoLightToolsForm", "TRayLightToolsBinaryGenerator2", false, true, true,
                                false, false, 1, true};
const TRayFileSteps kLucidShape{"FromQVRtoLucidShapeForm", "TRayLucidShapeGenerator2", false, false, true, true,
                                false, 0, false};
const TRayFileSteps kZemax{"FromQVRtoZemaxForm", "TRayZemaxGenerator2", true, true, true, true, true, 1, false};
const TRayFileSteps kTracePro{"FromQVRtoTraceProForm", "TRayTraceProGenerator2", true, false, true, true, true, 0,
                              false};
const TRayFileSteps kSpeos{"FromQVRtoSpeosForm", "TRaySpeosGenerator2", false, false, true, true, false, 0, false};
const TRayFileSteps kSimulux{"FromQVRtoSimuluxForm", "TRaySimuluxGenerator2", false, false, false, false, false, 0,
                             false};
// The tenth value, which the other tables leave out, is bIgnoredSpectrumAlways: the second file
// gets the spectrum in every mode but SPECMODE_NO.
const TRayFileSteps kTM25{"FromQVRtoTM25Form", "TRayTM25Generator2", false, false, true, true, false, 0, false, true};
const TRayFileSteps kPhotopia{"FromQVRtoPhotopiaForm", "TRayPhotopiaGenerator2", true, false, false, false, false, 0,
                              false};
// Index into kUnitFactors, here 1000 units per metre, so a start point at 0.025 m is written as
// 25. The formats using it take no unit from the caller, and their tables have bUnit off.
constexpr int32_t kMillimetre = 0;
// With this mode both spectrum conditions in _vCreateIgnoredFile are false, so no spectrum is
// copied.
constexpr uint8_t kNoSpectrum = TRayFile::SPECMODE_NO;
}  // namespace

TRayAsapGenerator2::TRayAsapGenerator2(bool bAppend, TImageRayFileRead* container, const char* path,
                                       int32_t iStartwert, double dZiellichtstrom, int32_t iDstRayNumber,
                                       int32_t iLaengeneinheit, bool bAmplitudeVariabel, const char* title)
    : TRayFileGenerator(kAsap, bAppend, container, path, iStartwert, dZiellichtstrom, iLaengeneinheit,
                        bAmplitudeVariabel, kNoSpectrum, title) {
  vSetDstRayNumber(iDstRayNumber);
  _vSetAmplitudeMode();
}

TRayLightToolsBinaryGenerator2::TRayLightToolsBinaryGenerator2(bool bAppend, TImageRayFileRead* container,
                                                               const char* path, int32_t iStartwert,
                                                               double dZiellichtstrom, int32_t iDstRayNumber,
                                                               int32_t iLaengeneinheit, bool bAmplitudeVariabel,
                                                               uint8_t ucSpecMode, int32_t iSpecSize,
                                                               const double* pdWavelengths, const double* pdValues)
    : TRayFileGenerator(kLightTools, bAppend, container, path, iStartwert, dZiellichtstrom, iLaengeneinheit,
                        bAmplitudeVariabel, ucSpecMode, nullptr) {
  vSetDstRayNumber(iDstRayNumber);
  // The constructor takes wavelengths before values, vSetSpectrum values before wavelengths. Both
  // are pointers to double, so the compiler would not notice a swap.
  File.vSetSpectrum(pdValues, pdWavelengths, iSpecSize);
}

TRayLucidShapeGenerator2::TRayLucidShapeGenerator2(bool bAppend, TImageRayFileRead* container, const char* path,
                                                   int32_t iStartwert, double dZiellichtstrom, int32_t iDstRayNumber,
                                                   int32_t iLaengeneinheit, bool bAmplitudeVariabel,
                                                   uint8_t ucSpecMode, float fDefaultWavelength, int32_t iSpecSize,
                                                   const double* pdWavelengths, const double* pdValues)
    : TRayFileGenerator(kLucidShape, bAppend, container, path, iStartwert, dZiellichtstrom, iLaengeneinheit,
                        bAmplitudeVariabel, ucSpecMode, nullptr) {
  _vSetUpSpectral(iDstRayNumber, fDefaultWavelength, iSpecSize, pdWavelengths, pdValues);
}

TRayZemaxGenerator2::TRayZemaxGenerator2(bool bRadiomAmplitude, bool bAppend, TImageRayFileRead* container,
                                         const char* path, int32_t iStartwert, double dZiellichtstrom,
                                         int32_t iDstRayNumber, int32_t iLaengeneinheit, bool bAmplitudeVariabel,
                                         const char* title, uint8_t ucSpecMode, float fDefaultWavelength,
                                         int32_t iSpecSize, const double* pdWavelengths, const double* pdValues)
    : TRayFileGenerator(kZemax, bAppend, container, path, iStartwert, dZiellichtstrom, iLaengeneinheit,
                        bAmplitudeVariabel, ucSpecMode, title) {
  _vSetUpSpectral(iDstRayNumber, fDefaultWavelength, iSpecSize, pdWavelengths, pdValues);
  // Set during construction, so that _vCreateIgnoredFile finds the flag on File and can pass it
  // on.
  File.vSetRadiomAmplitude(bRadiomAmplitude);
}

TRayTraceProGenerator2::TRayTraceProGenerator2(bool bAppend, TImageRayFileRead* container, const char* path,
                                               int32_t iStartwert, double dZiellichtstrom, int32_t iDstRayNumber,
                                               bool bAmplitudeVariabel, const char* title, uint8_t ucSpecMode,
                                               float fDefaultWavelength, int32_t iSpecSize,
                                               const double* pdWavelengths, const double* pdValues)
    : TRayFileGenerator(kTracePro, bAppend, container, path, iStartwert, dZiellichtstrom, kMillimetre,
                        bAmplitudeVariabel, ucSpecMode, title) {
  _vSetUpSpectral(iDstRayNumber, fDefaultWavelength, iSpecSize, pdWavelengths, pdValues);
}

TRaySpeosGenerator2::TRaySpeosGenerator2(bool bRadiomAmplitude, bool bAppend, TImageRayFileRead* container,
                                         const char* path, int32_t iStartwert, double dZiellichtstrom,
                                         int32_t iDstRayNumber, bool bAmplitudeVariabel, uint8_t ucSpecMode,
                                         float fDefaultWavelength, int32_t iSpecSize, const double* pdWavelengths,
                                         const double* pdValues)
    : TRayFileGenerator(kSpeos, bAppend, container, path, iStartwert, dZiellichtstrom, kMillimetre,
                        bAmplitudeVariabel, ucSpecMode, nullptr) {
  _vSetUpSpectral(iDstRayNumber, fDefaultWavelength, iSpecSize, pdWavelengths, pdValues);
  File.vSetRadiomAmplitude(bRadiomAmplitude);
}

void TRaySpeosGenerator2::vReadConfig(QVIniFile* header) {
  try {
    TRayFileGenerator::vReadConfig(header);
  }
  QV_CATCH_TRACE("TRaySpeosGenerator2::vReadConfig")
}

// The template's vOutputRay has no handler of its own; this override adds one, so that an error
// while writing a ray carries the name of this generator.
void TRaySpeosGenerator2::vOutputRay(const TRay& ray) {
  try {
    TRayFileGenerator::vOutputRay(ray);
  }
  QV_CATCH_TRACE("TRaySpeosGenerator2::vOutputRay")
}

TRaySimuluxGenerator2::TRaySimuluxGenerator2(bool bAppend, TImageRayFileRead* container, const char* path,
                                             int32_t iStartwert, double dZiellichtstrom, int32_t iDstRayNumber,
                                             bool bAmplitudeVariabel)
    : TRayFileGenerator(kSimulux, bAppend, container, path, iStartwert, dZiellichtstrom, kMillimetre,
                        bAmplitudeVariabel, kNoSpectrum, nullptr) {
  vSetDstRayNumber(iDstRayNumber);
  _vSetAmplitudeMode();
}

TRayTM25Generator2::TRayTM25Generator2(bool bAppend, TImageRayFileRead* container, const char* path,
                                       int32_t iStartwert, double dZiellichtstrom, int32_t iDstRayNumber,
                                       bool bAmplitudeVariabel, uint8_t ucSpecMode, float fDefaultWavelength,
                                       int32_t iSpecSize, const double* pdWavelengths, const double* pdValues)
    : TRayFileGenerator(kTM25, bAppend, container, path, iStartwert, dZiellichtstrom, kMillimetre,
                        bAmplitudeVariabel, ucSpecMode, nullptr) {
  _vSetUpSpectral(iDstRayNumber, fDefaultWavelength, iSpecSize, pdWavelengths, pdValues);
}

// Runs after the second file is created and before either file is started. The ray tracer must be
// selected by then for its name to reach File; without one the name is empty. The second file gets
// the container header but not the ray tracer geometry.
void TRayTM25Generator2::_vBeforeWrite() {
  // Static, so that a reference to it stays valid after the method returns.
  static const std::string kNone;
  File.vSetRayTracerGeometry(bUseRayTracer, pRayTracer ? pRayTracer->rsGetIdName() : kNone);
  const QVIniFile* header = pContainer ? &pContainer->rGetHeader() : nullptr;
  File.vSetContainerHeader(header);
  if (pIgnoredFile) pIgnoredFile->vSetContainerHeader(header);
}

TRayPhotopiaGenerator2::TRayPhotopiaGenerator2(bool bAppend, TImageRayFileRead* container, const char* path,
                                               int32_t iStartwert, double dZiellichtstrom, int32_t iDstRayNumber,
                                               bool bAmplitudeVariabel, const char* title)
    : TRayFileGenerator(kPhotopia, bAppend, container, path, iStartwert, dZiellichtstrom, kMillimetre,
                        bAmplitudeVariabel, kNoSpectrum, title) {
  vSetDstRayNumber(iDstRayNumber);
  _vSetAmplitudeMode();
}

}  // namespace Gyra
