/*
 * Reads one spectrum with its colour measures from a measurement file through the spectrometer
 * library, and writes such a spectrum into a ray file, either the ini text of a ".qvl" or a ".qvr"
 * container. The reader fills two parallel arrays and a TColorMeasures, the same form the writers
 * take. Both writers hold the target from the read to the replacement, ask before they drop
 * existing spectra, change only a copy in memory, and refuse to save if the file has changed
 * meanwhile. A return of false means that the user declined or cancelled, or was shown a message;
 * other failures are raised as qv::Error. Library handles and the wait cursor are tied to local
 * objects, so they are given back on every way out.
 */
#include "TSpectrumImport.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <memory>

#include "AtomicFile.h"
#include "QVMemIniFile.h"
#include "QVRayFileExtension.h"
#include "QVSpecFileAPI.h"
#include "QVSpecFileLibrary.h"
#include "SpectralSections.h"
#include "TLanguage.h"
#include "qvexception.h"
#include "qvutils_ini.h"

namespace {

constexpr const char* kSource = "Rudaririd\\TSpectrumImport";
constexpr double kFullSphere = 12.566370614359172;  // 4 pi

// The text is returned by value, so a pointer from c_str() on it lasts only to the end of the full
// expression. The calls below use it inside the call to qv::format for that reason.
std::string s2(const char* de, const char* en) { return TLanguage::TLanguageString(de, en); }

// The cast to unsigned char is needed because std::tolower is undefined for negative values, which
// bytes above 0x7F can be in a plain char.
std::string sLower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The spectrometer library for one read: loaded, bound, a handle; all given back at the end.
class TSpecLibrary {
 public:
  // Works in three steps, each needing the one before: load the library, find its init function by
  // name, let that fill the function table f. The handle h is not created here but by the reader,
  // which can then report a failure with the library's own text.
  TSpecLibrary() {
    std::string why;
    _lib = qvspec::pvLoadLibrary(qvspec::kLibraryName, &why);
    if (!_lib)
      throw qv::error(0x5100000, kSource, __LINE__,
                      QV_LANG("Fehler beim Laden der Bibliothek '%s' (Fehlercode 0x%08lx)",
                              QV_LANG("Fehler beim Laden der Bibliothek '%s' (Fehlercode 0x%08lx)",
                                      "Error loading library '%s' (Errorcode 0x%08lx)")),
                      qvspec::kLibraryName, 2ul);
    auto init = reinterpret_cast<QVSPEC_INIT_FN>(qvspec::pvGetSymbol(_lib, qvspec::kInitName));
    if (!init)
      throw qv::error(0, kSource, __LINE__,
                      QV_LANG("Bibliothek '%s': die Funktion 'ulSpecFile_Init()' fehlt (Fehlercode 0x%08lx)",
                              "Library '%s': Function 'ulSpecFile_Init()' missing (Errorcode 0x%08lx)"),
                      qvspec::kLibraryName, 0x7Ful);
    // The size of the table goes along with it, so the library can tell whether both sides mean
    // the same table. Any answer but 0 is raised as a wrong version.
    if (init(&f, sizeof(QVSPECFILE_FUNC)) != 0)
      throw qv::error(0x600000, kSource, __LINE__,
                      QV_LANG("Die Datei-Schnittstelle der DLL '%s' kann nicht initialisiert werden: falsche oder "
                              "unpassende DLL-Version",
                              "File-API from Dll '%s' cannot initialised: Incompatible or wrong DLL version"),
                      qvspec::kLibraryName);
  }
  // The order matters: DeleteHandle points into the library, so the handle has to go before the
  // library is unloaded.
  ~TSpecLibrary() {
    if (h) f.DeleteHandle(&h);
    qvspec::vFreeLibrary(_lib);
  }
  // A copy would delete the same handle and free the same library a second time.
  TSpecLibrary(const TSpecLibrary&) = delete;
  TSpecLibrary& operator=(const TSpecLibrary&) = delete;

  // Raises 0xE0000000 with the library's text and the trace when result is not 0.
  void vCheck(uint32_t result, const std::string& trace) {
    if (result == 0) return;
    char text[1024] = {0};
    // The text is copied out before the error is cleared, since clearing may discard it.
    f.GetLastErrorText(text, sizeof text);
    f.ClearLastError();
    // The library's text is passed as an argument to "%s" and not as the format, so a percent sign
    // in it does no harm.
    qv::Error e = qv::error(0xE0000000, "QVSpecDrvJeti", __LINE__, "%s", text);
    e.vAddTrace(kSource, __LINE__, trace.c_str());
    throw e;
  }

  // Filled by the constructor. The pointers are valid only as long as this object lives, because
  // its destructor unloads the code they point to.
  QVSPECFILE_FUNC f{};
  QVSPEC_HANDLE h = nullptr;

 private:
  void* _lib = nullptr;
};

// An ini handle on a copy of the text of the file held: nothing reaches the file before it is
// written.
class TIniHandle {
 public:
  // Reads through the file being held and parses the text in memory. A failed read, a failed
  // creation and a failed parse all end in the same error.
  explicit TIniHandle(const qv::TFileInUse& held) {
    const std::string& path = held.sPath();
    std::string text;
    try {
      text = qv::sReadAndClose(held.iOpenForReading(), path, qv::kMaxTextFileBytes);
    } catch (const qv::Error&) {
      // The error of the read is dropped from the record first, because the one raised next takes
      // its place.
      qv::deleteError();
      throw qv::error(0xE0000000, kSource, __LINE__,
                      QV_LANG("Fehler beim Aufruf von 'ulIniFile_CreateHandleA()'",
                              "Error on call of 'ulIniFile_CreateHandleA()'"));
    }
    // The path is handed over with the creation, but the content comes from the string. The parse
    // runs only if the handle was created.
    if (ulIniFile_CreateHandleA(2, 0, path.c_str(), &h) != 0 || ulIniFile_ReadFileFromStringA(h, text.c_str()) != 0)
      throw qv::error(0xE0000000, kSource, __LINE__,
                      QV_LANG("Fehler beim Aufruf von 'ulIniFile_CreateHandleA()'",
                              "Error on call of 'ulIniFile_CreateHandleA()'"));
  }
  ~TIniHandle() {
    // The destructor runs only for a completed constructor, that is, for a handle whose text was
    // parsed.
    if (h) ulIniFile_DeleteHandle(&h);
  }
  TIniHandle(const TIniHandle&) = delete;
  TIniHandle& operator=(const TIniHandle&) = delete;
  QVINIHANDLE h = nullptr;
};

// Used for both kinds of target, so the user sees the same question for a ".qvl" and a ".qvr"
// file.
std::string sOverwriteQuestion(const std::string& path) {
  return qv::format(
      s2("Die Datei '%s' enthält bereits gültige Spektren!\nSollen die enthaltenen Spektren überschrieben werden?",
         "The file '%s' already contains spectra!\nShall the spectra be overwritten?")
          .c_str(),
      path.c_str());
}

// What an import replaces: the spectra with their colour measures, and the integral and averaged
// spectra that belong to the same set.
void vDeleteOldSpectra(QVINIHANDLE ini) {
  ulIniFile_DeleteSectionA(ini, "Spectral", 1);
  ulIniFile_DeleteSectionA(ini, "Spectral/SpectrumMean", 0);
  ulIniFile_DeleteSectionA(ini, "Spectral/SpectrumIntegral", 0);
}

// Shows the wait cursor for the lifetime of the object, so that it is also taken back on an early
// return or an exception.
struct TWait {
  TSpectrumImportUi& ui;
  explicit TWait(TSpectrumImportUi& u) : ui(u) { ui.vWaitCursor(true); }
  ~TWait() { ui.vWaitCursor(false); }
};

}  // namespace

// The two arrays are assigned only at the very end, so after false or an exception the caller
// still has its old ones. This does not hold for integral and measures, which are filled on the
// way; use them only after true.
bool TSpectrumImport::bReadSpectrumFile(const std::string& path, std::vector<double>& wavelengths,
                                        std::vector<double>& values, TColorMeasures& measures, bool& integral) {
  try {
    // With the error code argument a failing lookup counts as "does not exist" and does not throw
    // a filesystem exception of its own.
    std::error_code ec;
    if (!std::filesystem::exists(path, ec))
      throw qv::error(
          0x5100000, kSource, __LINE__,
          QV_LANG(QV_LANG("Datei '%s' existiert nicht!", "File '%s' doesn't exist!"), "File '%s' doesn't exist!"),
          path.c_str());
    if (::access(path.c_str(), R_OK) != 0)
      throw qv::error(
          0x5100000, kSource, __LINE__,
          QV_LANG(QV_LANG("Datei '%s': kein Lesezugriff!", "File '%s': no read access!"), "File '%s': no read access!"),
          path.c_str());
    // Loaded only after the file checks, so a missing or unreadable file is reported as such even
    // where the library cannot be loaded.
    TSpecLibrary lib;
    QVSPECFILE_FUNC& f = lib.f;
    if (f.CreateHandle(&lib.h) != 0) {
      // vCheck returns at once for 0, so a fixed 1 is passed to raise the library's text here.
      lib.vCheck(1, qv::format("Error creating spectrometer-handle (library '%s')", qvspec::kLibraryName));
    }
    // Set before any reading, so that the error texts the library gives come in the language of
    // the program.
    lib.vCheck(f.SetLanguage(lib.h, TLanguage::isEnglisch() ? "ENU" : "DEU"),
               "Error on call QVSPECFILE_FUNC::SetLanguage()");
    // The whole extension, compared without regard to case.
    const std::string ext = sLower(std::filesystem::path(path).extension().string());
    // Kept in a variable because the reader gets a bare pointer to it, which has to stay valid
    // during the call.
    const std::u16string wide = qvspec::toUtf16(path);
    // Ties an extension to the function that reads it and to the name shown in the trace. A
    // further format needs one more row here.
    struct TReader {
      const char* ext;
      QVSPEC_PATH_FN fn;
      const char* name;
    } readers[] = {{".qsd", f.ReadQsd, "ReadQsd"},
                   {".spectrum", f.ReadSpectrum, "ReadSpectrum"},
                   {".isd", f.ReadISD, "ReadISD"},
                   {".txt", f.ReadTxt, "ReadTxt"},
                   {".qvl", f.ReadQvl, "ReadQvl"}};
    const TReader* reader = nullptr;
    for (const TReader& r : readers)
      if (ext == r.ext) reader = &r;
    // An unknown format is told to the user and not raised. The message shows the extension as it
    // is spelled in the path: for "lamp.XYZ" it names ".XYZ", not the lower-case form used to
    // compare.
    if (!reader) {
      _ui.vError(qv::format(
          s2("Das Dateiformat '%s' wird nicht unterstützt!", "The file format '%s' is not yet implemented!").c_str(),
          std::filesystem::path(path).extension().string().c_str()));
      return false;
    }
    {
      // The inner block ends the wait cursor right after the read, before any of the messages
      // below is shown.
      TWait wait(_ui);
      lib.vCheck(reader->fn(lib.h, wide.c_str()), std::string("Error on call QVSPECFILE_FUNC::") + reader->name + "()");
    }
    uint32_t n = 0;
    lib.vCheck(f.GetNumberOfMeasurements(lib.h, &n), "Error on call QVSPECFILE_FUNC::GetNumberOfMeasurements()");
    // Built once, for the two ways a file can turn out to be empty: no measurement, or a
    // measurement without samples.
    const std::string invalid = qv::format(
        s2("Die Datei '%s' enthält kein gültiges Spektrum!", "The file '%s' doesn't contain a valid spectrum!").c_str(),
        path.c_str());
    if (n == 0) {
      _ui.vError(invalid);
      return false;
    }
    // Measurement 0 is selected first because the queries below refer to the measurement selected;
    // its length sizes both buffers.
    lib.vCheck(f.SelectMeasurement(lib.h, 0), "Error on call QVSPECFILE_FUNC::SelectMeasurement()");
    double a = 0, b = 0, c = 0;
    lib.vCheck(f.GetMeasurementAxisProperties(lib.h, &a, &b, &c, nullptr, nullptr, nullptr, nullptr, 0),
               "Error on call QVSPECFILE_FUNC::GetMeasurementAxisProperties()");
    uint32_t s = 0;
    // The length starts at 0, so a call that leaves it untouched ends in the same message as an
    // empty measurement.
    f.GetMeasurementDataLength(lib.h, &s);
    if (s == 0) {
      _ui.vError(invalid);
      return false;
    }
    std::vector<double> w(s), v(s);
    uint32_t global = 0;
    // Asks for the averaged spectrum of the whole file. If there is one, global becomes greater
    // than 0 and the buffers already hold it, so the first branch below reads no data again.
    f.GetGlobalMeasurementData(lib.h, &global, w.data(), v.data(), s, nullptr, nullptr, nullptr, nullptr);
    integral = global > 0;
    if (integral) {
      // Single measurements are numbered 0 to n - 1, and n stands for the averaged one: with three
      // measurements that is index 3. It is selected so that the colour measures fetched below
      // belong to the same spectrum as the values.
      lib.vCheck(f.SelectMeasurement(lib.h, n), "Error on call QVSPECFILE_FUNC::SelectMeasurement()");
    } else if (ext == ".qsd" && n > 1) {
      // With several single spectra and no average there is no one spectrum to stand for the lamp,
      // so a ".qsd" file is refused here. A ".qsd" with one measurement, or a file of another
      // format, goes on with its first measurement.
      _ui.vError(qv::format(
          s2("Die Datei '%s' enthält mehrere Spektren,\naber kein mittleres Spektrum nach LM79-08, CIE S 025:2015 "
             "und EN 13032-4!",
             "The file '%s' contains several spectra,\nbut no averaged spectrum acc. to LM79-08, CIE S 025:2015 "
             "and EN 13032-4!")
              .c_str(),
          path.c_str()));
      return false;
    } else {
      // Measurement 0 is still selected from above, so this reads the first one.
      f.GetMeasurementData(lib.h, w.data(), v.data(), s, 0);
    }
    double colour[13] = {};
    // Holds the colour rendering values in the library's order: the difference, the general index,
    // then the 15 special ones.
    double cri[17] = {};
    uint32_t flags = 0;
    // Works on the selected measurement. The null pointers skip outputs this import does not take,
    // and the two fluxes go straight into the caller's record.
    f.GetMeasurementColorMeasures(lib.h, &flags, &colour[0], &colour[1], &colour[2], &colour[3], &colour[4],
                                  &colour[5], &colour[6], &colour[7], &colour[8], &colour[9], &colour[10],
                                  &colour[11], &colour[12], cri, nullptr, nullptr, nullptr, nullptr, nullptr,
                                  nullptr, &measures.dRadiantFlux, &measures.dLuminousFlux);
    measures.ulFlags = flags;
    measures.dIrradiance = colour[0];
    measures.dTristimulusX = colour[1];
    measures.dTristimulusY = colour[2];
    measures.dTristimulusZ = colour[3];
    measures.dChromx = colour[4];
    measures.dChromy = colour[5];
    measures.dChromu = colour[6];
    measures.dChromv = colour[7];
    measures.dDChromuv = colour[8];
    measures.dDomWl = colour[9];
    measures.dCPurity = colour[10];
    measures.dCCT = colour[11];
    measures.dDistCCTuv = colour[12];
    // Copied only if the library marks them valid; otherwise the fields keep what the caller's
    // record held. Entries 2 to 16 of cri become adCRI[0] to adCRI[14].
    if (flags & TColorMeasures::kColourRendering) {
      measures.dCRIDiff = cri[0];
      measures.dCRIGeneral = cri[1];
      std::copy(cri + 2, cri + 17, measures.adCRI);
    }
    // From here on nothing can fail, so the caller gets both arrays or neither.
    wavelengths = std::move(w);
    values = std::move(v);
    return true;
  }
  QV_CATCH_TRACE("TSpectrumImport::bReadSpectrumFile")
}

// The handle comes as a void pointer and must be a QVINIHANDLE. The method only adds: old spectra
// have to be deleted by the caller beforehand, and the ini text has to be saved by it afterwards.
void TSpectrumImport::vWriteSpectrumSection(void* ini, const std::vector<double>& wavelengths,
                                            const std::vector<double>& values, const TColorMeasures& m,
                                            bool integral) {
  // Finds the ini object behind the handle, because the section writer works on the object itself.
  QVMemIniFile* target = qvutils::pIniOfHandle(static_cast<QVINIHANDLE>(ini));
  if (!target) throw qv::error(0x5100000, kSource, __LINE__, "Invalid ini handle");
  // The colour values this import reads; the flags of others (TM-30, fluxes) are not written.
  spectral::TColorMeasures colors;
  // Keeps only the bits whose values are copied below. Flags of 0x2204, for example, stand for
  // radiant flux, TM-30 and tristimulus values; only 0x4, the tristimulus bit, is left.
  colors.ulFlags = m.ulFlags & (TColorMeasures::kIrradiance | TColorMeasures::kTristimulus | TColorMeasures::kChromXy |
                                TColorMeasures::kChromUv | TColorMeasures::kDominantWavelength |
                                TColorMeasures::kPurity | TColorMeasures::kColourTemperature |
                                TColorMeasures::kColourRendering);
  colors.dIrradiance = m.dIrradiance;
  colors.dX = m.dTristimulusX;
  colors.dY = m.dTristimulusY;
  colors.dZ = m.dTristimulusZ;
  colors.dx = m.dChromx;
  colors.dy = m.dChromy;
  colors.du_ = m.dChromu;
  colors.dv_ = m.dChromv;
  colors.dDomWl = m.dDomWl;
  colors.dPurity = m.dCPurity;
  colors.dCct = m.dCCT;
  colors.dDistCct = m.dDistCCTuv;
  colors.dCriGeneral = m.dCRIGeneral;
  colors.dCriDiff = m.dCRIDiff;
  std::copy(std::begin(m.adCRI), std::end(m.adCRI), colors.adCri);
  spectral::TWriteStyle style;
  style.bSinglePrecision = true;
  // The section is not cleared by the writer, since clearing is up to bAddSpectrumToQVL, which
  // asks the user first.
  style.bClearSection = false;
  spectral::vWriteSpectrum(*target, wavelengths, values, colors, spectral::TSpectrumInfo{}, integral, style);
}

// For callers that do not hold the file yet: holds it for the duration of the call and passes it
// on to the overload below.
bool TSpectrumImport::bAddSpectrumToQVL(const std::string& qvlPath, const std::vector<double>& wavelengths,
                                        const std::vector<double>& values, const TColorMeasures& measures,
                                        bool integral) {
  const qv::TFileInUse held(qvlPath, qv::kOpenLidFileDe, qv::kOpenLidFileEn);
  return bAddSpectrumToQVL(held, wavelengths, values, measures, integral);
}

// Reads the held file into memory, replaces its spectra there and writes the whole text back in
// one step. Returns false only if the user declines to overwrite; the file is then untouched,
// because up to that point only the copy in memory exists.
bool TSpectrumImport::bAddSpectrumToQVL(const qv::TFileInUse& held, const std::vector<double>& wavelengths,
                                        const std::vector<double>& values, const TColorMeasures& measures,
                                        bool integral) {
  try {
    const std::string& qvlPath = held.sPath();
    // The file read, held (also while the window's own hold pauses for the import) until the
    // new version has taken its place.
    qv::TFileInUse file({}, qv::kOpenLidFileDe, qv::kOpenLidFileEn);
    // Takes a second hold on the file the caller already holds, so the file stays held even if the
    // caller's hold is released during the question.
    file.vHoldSame(held);
    TWait wait(_ui);
    TIniHandle ini(file);
    if (ulIniFile_SectionExistsA(ini.h, "Spectral")) {
      const std::string question = sOverwriteQuestion(qvlPath);
      if (!_ui.bConfirmOverwrite(question)) return false;
      // Has to come before the write below, which would otherwise add the new spectrum to remains
      // of the old set.
      vDeleteOldSpectra(ini.h);
    }
    vWriteSpectrumSection(ini.h, wavelengths, values, measures, integral);
    // What was read is what is replaced: checked after the question, and again right before
    // the new file takes its place.
    file.vRefuseIfChanged();
    // The text comes from the changed ini, so sections other than the spectral ones are carried
    // over. The hold is passed along for the last check before the replacement.
    qv::writeFileAtomically(qvlPath, qvutils::pIniOfHandle(ini.h)->sGetWritableFileText(), &file);
    return true;
  }
  QV_CATCH_TRACE("TSpectrumImport::bAddSpectrumToQVL")
}

// For callers that do not hold the container yet: holds it for the duration of the call and passes
// it on to the overload below.
bool TSpectrumImport::bAddSpectrumToQVR(const std::string& qvrPath, const std::vector<double>& wavelengths,
                                        const std::vector<double>& values, const TColorMeasures& m,
                                        QVRProgressCallback load, QVRProgressCallback save, void* user) {
  const qv::TFileInUse held(qvrPath, qv::kOpenContainerDe, qv::kOpenContainerEn);
  return bAddSpectrumToQVR(held, wavelengths, values, m, load, save, user);
}

// Opens the container through the ray file library, replaces its spectra in the open handle and
// saves under the same path. Returns false if the user cancels the loading or the saving, or
// declines to overwrite. The user pointer is handed to both progress callbacks.
bool TSpectrumImport::bAddSpectrumToQVR(const qv::TFileInUse& held, const std::vector<double>& wavelengths,
                                        const std::vector<double>& values, const TColorMeasures& m,
                                        QVRProgressCallback load, QVRProgressCallback save, void* user) {
  try {
    const std::string& qvrPath = held.sPath();
    // The file read, held (also while the window's own hold pauses for the import) until the
    // new version has taken its place.
    qv::TFileInUse file({}, qv::kOpenContainerDe, qv::kOpenContainerEn);
    file.vHoldSame(held);
    TWait wait(_ui);
    QVRAYFILE_FUNC f{};
    if (ulQVRAYFILE_Init(&f, kQVRayFileInterfaceVersion) != 0)
      throw qv::error(0x5100000, kSource, __LINE__,
                      QV_LANG("Falsche DLL-Version von QVRayFileDLL.dll", "Wrong DLL version of QVRayFileDLL.dll"));
    QVRHANDLE h = 0;
    // Result of the last call that is checked. TEnd and fail read it, so a call whose failure is
    // to be reported has to store its result here first.
    uint32_t last = 0;
    // The library's text goes with any failure; the handle is freed on every path.
    struct TEnd {
      // References, not copies: the destructor and the text lookup must see the handle and the
      // result as they are at that moment. The three variables are declared before the object and
      // therefore outlive it.
      QVRAYFILE_FUNC& f;
      QVRHANDLE& h;
      uint32_t& last;
      std::string sLibraryText() {
        // Success and a cancel by the user have no error text to fetch.
        if (last == 0 || last == kQVRayFileCancelled) return {};
        uint32_t n = 0;
        // Two calls: the first, without a buffer, gives the length, the second fills a string of
        // that length.
        f.ulGetErrorText(nullptr, 0, &n);
        std::string text(n, '\0');
        if (n > 0) f.ulGetErrorText(text.data(), n, nullptr);
        // Going through c_str() cuts the text at its first zero byte, so a terminator counted in
        // the length does not end up in the result.
        return text.c_str();
      }
      ~TEnd() {
        if (last != 0) f.ulFreeError(0);
        if (h) f.ulDeleteHandle(&h);
      }
    } end{f, h, last};
    // Builds the error and returns it, so that the throw stays visible at the place of the
    // failure. The library's text is fetched first and added as a trace; where the text passed is
    // empty, that trace is what explains the error.
    auto fail = [&](const std::string& text) {
      const std::string library = end.sLibraryText();
      qv::Error e = qv::error(0xE0000000, kSource, __LINE__, "%s", text.c_str());
      if (!library.empty()) e.vAddTrace("QVRayFileDLL", 0, library.c_str());
      return e;
    };
    f.ulCreateHandle(&h);
    f.ulSetCallback(h, load, user);
    // The very file held holds; the library's save judges other programs' changes against its read.
    last = qvrayfile::ulOpenHeldFile(h, file);
    // A cancel is no error and is therefore tested before the general failure. The handle is still
    // freed by TEnd.
    if (last == kQVRayFileCancelled) return false;
    if (last != 0)
      throw fail(qv::format(s2("Fehler beim Öffnen der QVR-Datei '%s'", "Error occurred during opening of the QVR file '%s'")
                                .c_str(),
                            qvrPath.c_str()));
    uint32_t spectra = 0, mode = 0;
    last = f.ulGetSpectraInfo(h, &spectra, nullptr, &mode, nullptr);
    if (last != 0) throw fail("");
    // The integral and averaged spectra and the colour measures of the old measurement go with
    // its spectra, as they do from a ".qvl" file: the new spectrum is all the file then holds.
    QVINIHANDLE header = nullptr;
    // This ini belongs to the open container: it is changed through the handle but not freed here,
    // and the changes go into the file with the save.
    last = f.ulGetHeaderIni(h, &header);
    if (last != 0) throw fail("");
    // An averaged or integral spectrum can be there without any single one, so both are looked for
    // apart from the count. Either is reason enough to ask.
    const bool summaries = ulIniFile_SectionExistsA(header, "Spectral/SpectrumMean") != 0 ||
                           ulIniFile_SectionExistsA(header, "Spectral/SpectrumIntegral") != 0;
    if (spectra > 0 || summaries) {
      const std::string question = sOverwriteQuestion(qvrPath);
      if (!_ui.bConfirmOverwrite(question)) return false;
      // Index 0 is deleted each time because the following spectra move up: with three spectra,
      // counting 0, 1, 2 would run past the end after the second deletion.
      for (uint32_t i = 0; i < spectra; ++i) f.ulSpecDeleteSpectrum(h, 0);
      vDeleteOldSpectra(header);
    }
    // The container takes single precision, so the doubles are converted here, and the library
    // gets pointers to these arrays.
    const std::vector<float> w(wavelengths.begin(), wavelengths.end());
    std::vector<float> v(values.begin(), values.end());
    // Makes both arrays equally long, since the library gets only one length. With 3 wavelengths
    // and 2 values the third value becomes 0; surplus values are cut off.
    v.resize(w.size());
    // The import writes a list: an axis the old spectra had would not fit every spectrum.
    last = f.ulSpecSetWavelengths(h, static_cast<uint32_t>(w.size()), 0, w.data());
    if (last != 0) throw fail("");
    (void)mode;
    // No length is passed here: the number of values read from the array follows from the
    // wavelengths set just before, so the two calls must stay in this order.
    last = f.ulSpecAddSpectrum(h, v.data(), 0, 0, 0, static_cast<float>(kFullSphere));
    if (last != 0) throw fail("");
    // The order is fixed by the position in the array. The general index comes before the
    // difference here, the reverse of the order in which bReadSpectrumFile receives them.
    const float colour[15] = {float(m.dIrradiance), float(m.dTristimulusX), float(m.dTristimulusY),
                              float(m.dTristimulusZ), float(m.dChromx), float(m.dChromy), float(m.dChromu),
                              float(m.dChromv), float(m.dDChromuv), float(m.dDomWl), float(m.dCPurity),
                              float(m.dCCT), float(m.dDistCCTuv), float(m.dCRIGeneral), float(m.dCRIDiff)};
    // Stays all zero unless the record marks the colour rendering values as valid.
    float special[15] = {};
    if (m.ulFlags & TColorMeasures::kColourRendering)
      for (int i = 0; i < 15; ++i) special[i] = static_cast<float>(m.adCRI[i]);
    // Unlike the ".qvl" way, the flags go in unmasked and the two fluxes go with them.
    for (uint32_t entry : {0u, 1u})
      f.ulSpecSetColorMeasures(h, entry, colour, special, float(m.dRadiantFlux), float(m.dLuminousFlux), m.ulFlags);
    // What was read is what is replaced: checked after the question (the library checks again
    // right before its new file takes the place).
    file.vRefuseIfChanged();
    // The progress callback is changed from loading to saving before the save starts.
    f.ulSetCallback(h, save, user);
    last = f.ulSaveFile(h, qvrPath.c_str(), 1);
    // A cancelled save is reported like a declined question, with false and without a message from
    // here.
    if (last == kQVRayFileCancelled) return false;
    if (last != 0)
      throw fail(qv::format(s2("Fehler beim Speichern der QVR-Datei '%s'", "Error occurred during writing of the QVR file '%s'")
                                .c_str(),
                            qvrPath.c_str()));
    return true;
  }
  QV_CATCH_TRACE("TSpectrumImport::bAddSpectrumToQVR")
}
