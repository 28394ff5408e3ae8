// Adds one measured spectrum and its colour measures to a ".qvl" file (its "Spectral"
// sections, through ini handles of the utility library) or to a ray-data container
// (through the container-file library). The spectrum is read by the spectrometer-file
// library, loaded for the one read. No widgets: the host answers the questions and shows
// the messages through TSpectrumImportUi.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "FileInUse.h"
#include "QVRayFile.h"
#include "TColorMeasures.h"

class TSpectrumImportUi {
 public:
  virtual ~TSpectrumImportUi() = default;
  // A message box with OK (caption "Fehler" / "Error").
  virtual void vError(const std::string& text) = 0;
  // The overwrite question (caption "Warnung" / "Warning", OK and Cancel): true for OK.
  virtual bool bConfirmOverwrite(const std::string& text) = 0;
  // Hourglass on or off.
  virtual void vWaitCursor(bool on) = 0;
};

class TSpectrumImport {
 public:
  explicit TSpectrumImport(TSpectrumImportUi& ui) : _ui(ui) {}

  // False when the file holds no usable spectrum (the user has been told); errors are raised.
  bool bReadSpectrumFile(const std::string& path, std::vector<double>& wavelengths, std::vector<double>& values,
                         TColorMeasures& measures, bool& integral);
  // False when the user kept the file's spectra.
  bool bAddSpectrumToQVL(const std::string& qvlPath, const std::vector<double>& wavelengths,
                         const std::vector<double>& values, const TColorMeasures& measures, bool integral);
  // The same for the very file held holds (a window's open LID file), judged against what
  // held saw: it is read through the hold, and after the overwrite question a file another
  // program changed since (replaced, moved, deleted, written into, touched) is refused, naming
  // it, and nothing is written.
  bool bAddSpectrumToQVL(const qv::TFileInUse& held, const std::vector<double>& wavelengths,
                         const std::vector<double>& values, const TColorMeasures& measures, bool integral);
  // The container is opened and saved with the progress callbacks (user data `user`).
  // False when the user kept the spectra or cancelled in a progress callback.
  bool bAddSpectrumToQVR(const std::string& qvrPath, const std::vector<double>& wavelengths,
                         const std::vector<double>& values, const TColorMeasures& measures,
                         QVRProgressCallback load, QVRProgressCallback save, void* user);
  // The same for the very file held holds (a window's open container), read through the hold;
  // its save is refused, naming it, when another program changed it since held's read.
  bool bAddSpectrumToQVR(const qv::TFileInUse& held, const std::vector<double>& wavelengths,
                         const std::vector<double>& values, const TColorMeasures& measures,
                         QVRProgressCallback load, QVRProgressCallback save, void* user);

  // The "Spectral" sections as a ".qvl" file holds them, written by the result window's
  // writer (spectral::vWriteSpectrum, Rudaririd/params/SpectralSections.h) in single
  // precision, with the colour values this import reads.
  static void vWriteSpectrumSection(void* ini, const std::vector<double>& wavelengths,
                                    const std::vector<double>& values, const TColorMeasures& measures,
                                    bool integral);

 private:
  TSpectrumImportUi& _ui;
};
