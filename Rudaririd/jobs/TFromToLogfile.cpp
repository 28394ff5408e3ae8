/*
 * Writes the text log that accompanies one conversion, next to the target file. A log goes from
 * closed to open with vWriteStart, takes parameter blocks, free text and results, and is closed by
 * vWriteFinish, which commits the file, or by vDeleteLogfile, which discards it. If the user
 * declines a log, the state is switched off: the writing calls then return silently until the log
 * is finished. Each public writing call holds the mutex while it builds its block and hands it to
 * _vPut, which alone writes to the file. The source flux and target format kept at the start serve
 * the later calls.
 */
#include "TFromToLogfile.h"

#include <unistd.h>

#include <cerrno>
#include <cinttypes>

#include "AtomicFile.h"
#include "FileName.h"
#include "TLanguage.h"
#include "TCoreUserInterface.h"
#include "TExactDateTime.h"
#include "TGeometryParam.h"
#include "TGyra530Config.h"
#include "TImageRayFileRead.h"
#include "TQVLParam.h"
#include "TRayFormatParam.h"
#include "TRayFormats.h"
#include "TRayTracerListParam.h"
#include "TTransformations.h"
#include "TextCodec.h"
#include "qvexception.h"

namespace {

// The codes carry only an error type: these values are the rows "error writing file" and "wrong
// parameter" of the table in TErrorObject.cpp.
constexpr uint32_t kWriteError = 0x3600000;
constexpr uint32_t kBadParam = 0x5100000;
constexpr unsigned kMbYesNo = 4, kMbIconInformation = 0x40;
constexpr int kIdYes = 6;

using langtext::L;

// The rule is 55 characters wide whatever the title's length, so the headings of all blocks line
// up.
std::string sTitle(const char* title, char underline) {
  return std::string(title) + "\n" + std::string(55, underline) + "\n";
}

// The last (up to) n characters of UTF-8 text.
std::string_view lastChars(std::string_view text, int n) {
  // Walks back from the end; the inner loop steps over continuation bytes, so i stops at the start
  // of a character. For "aäb" and n = 2 it stops at "b", then at the first byte of "ä", and "äb"
  // is returned. The result is a view into text and is valid only while that text is unchanged.
  size_t i = text.size();
  for (; n > 0 && i > 0; --n)
    while (--i > 0 && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) {
    }
  return text.substr(i);
}

}  // namespace

TFromToLogfile::TFromToLogfile() = default;

TFromToLogfile::~TFromToLogfile() {
  try {
    // A log still open is finished, and so committed, not thrown away. Whoever does not want to
    // keep it must call vDeleteLogfile before the object goes.
    if (eState != EState::Closed) vWriteFinish();
  } catch (...) {
    qv::deleteError();  // a destructor never raises
  }
}

// The target's extension becomes part of the name, so that "lamp.ray" and "lamp.dat" get separate
// logs: "lamp_ray_log.txt" and "lamp_dat_log.txt".
std::string TFromToLogfile::_sCreateLogFilename(const std::string& dest) {
  std::string ext = qv::splitFileName(dest, qv::kSplitExt);
  if (!ext.empty() && ext.front() == '.') ext.erase(0, 1);
  return qv::splitFileName(dest, qv::kSplitDrive | qv::kSplitDir | qv::kSplitName) + qv::format("_%s_%s", ext.c_str(), "log") +
         ".txt";
}

// Expects the mutex to be held and the switched-off state to be dealt with already, since that
// state is not Open either and would raise here. The line passed in makes the error point at the
// calling method.
void TFromToLogfile::_vCheckOpen(int line) const {
  if (eState != EState::Open) throw qv::error(kWriteError, __FILE__, line, "%s", L("Protokolldatei noch nicht geöffnet", "Logfile not open"));
}

bool TFromToLogfile::_bTryOpen(const std::string& logName) {
  // Set before the attempt, because the questions and messages after a failure show this name. The
  // text and the encoding flag start afresh too, so one object can write several logs in turn.
  sLogFilename = logName;
  sLogText.clear();
  bLogUtf8 = false;
  try {
    pLogFile = std::make_unique<qv::TAtomicFile>(logName);
    return true;
  } catch (const qv::Error&) {
    qv::deleteError();  // not an error: the user chooses what happens
    return false;
  }
}

void TFromToLogfile::_vPut(const std::string& text) {
  // Windows-1252 while it holds every character of the log; from the first it cannot (a title
  // in another script) the whole log again, as UTF-8 behind a mark, never with "?".
  const auto failed = [this](int line, int err) {
    return qv::error(kWriteError, __FILE__, line, "%s '%s': %s",
                     L("Fehler beim Schreiben der Protokolldatei", "Error writing logfile"), sLogFilename.c_str(),
                     qv::sErrnoReason(err).c_str());
  };
  // While the log is Windows-1252 it is so whole; it stays so when the code page holds the new
  // text together with the three characters before it (a reader could join those with the
  // new bytes into one UTF-8 character, four bytes at most). So a line costs the line, not
  // the log so far.
  const bool fits = bLogUtf8 || qv::sEncodeFileText(std::string(lastChars(sLogText, 3)) + text)
                                        .rfind(qv::kUtf8Mark, 0) != 0;
  // A CR that ended the write before and the LF that begins this one are one line end.
  const char before = fits && !sLogText.empty() ? sLogText.back() : '\0';
  // Appended only after the checks above, which must see the log without the new text. The kept
  // copy is UTF-8 with the line ends as they were passed in; CR LF is made only on the way to the
  // file.
  sLogText += text;
  std::string piece = text;
  // Happens at most once per log: with the flag set, every later text counts as fitting and is
  // simply appended as UTF-8.
  if (!fits) {
    bLogUtf8 = true;
    // Both calls are needed. Truncating does not move the file position, so without the seek the
    // next write would start at the old end and leave a gap of zero bytes before it.
    if (::ftruncate(pLogFile->fd(), 0) != 0 || ::lseek(pLogFile->fd(), 0, SEEK_SET) != 0) throw failed(__LINE__, errno);
    // The kept log already includes the new text, so this piece replaces the whole file.
    piece = std::string(qv::kUtf8Mark) + sLogText;
  }
  const std::string encoded = bLogUtf8 ? piece : qv::toCp1252(piece);
  std::string bytes;
  bytes.reserve(encoded.size() + 16);
  for (size_t i = 0; i < encoded.size(); ++i) {
    // A lone LF gets a CR in front and an existing CR LF stays: "a\nb\r\n" becomes "a\r\nb\r\n".
    // The first byte has no predecessor in this piece, so the last one of the previous write is
    // used.
    if (encoded[i] == '\n' && (i == 0 ? before : encoded[i - 1]) != '\r') bytes += '\r';
    bytes += encoded[i];
  }
  const char* p = bytes.data();
  size_t left = bytes.size();
  // A write may take only part of the bytes, so the loop goes on with the rest. An interrupted
  // call is repeated; a result of 0 is treated as an I/O error, since repeating it could go on
  // forever.
  while (left > 0) {
    const ssize_t n = ::write(pLogFile->fd(), p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throw failed(__LINE__, n == 0 ? EIO : errno);
    p += n;
    left -= static_cast<size_t>(n);
  }
}

// Asks the user when the log cannot be opened, then writes the opening block. The mutex is held
// throughout, dialogs included, so calls from other threads wait for the user's answer. It is not
// recursive: code in here may use the underscored helpers but not the public writing methods.
void TFromToLogfile::vWriteStart(const std::string& source, const std::string& dest, unsigned long format,
                                 Gyra::TImageRayFileRead& reader, double sourceFlux, int64_t sourceRays,
                                 bool bParamFromQVR) {
  try {
    std::lock_guard<std::mutex> lock(csLock);
    // A log the user switched off does not count as closed; it needs vWriteFinish or
    // vDeleteLogfile before the next start.
    if (eState != EState::Closed)
      throw qv::error(kWriteError, __FILE__, __LINE__, "%s", L("Die Protokolldatei ist bereits geöffnet.", "Logfile already open."));
    if (!_bTryOpen(_sCreateLogFilename(dest))) {
      Gyra::TCoreUserInterface& ui = Gyra::rGetCoreUserInterface();
      const std::string question = qv::format(
          L("Die Protokolldatei '%s' konnte nicht geöffnet werden!\nWenn die Datei an anderer Stelle geöffnet werden "
            "soll, drücken Sie 'Ja'.\nWenn keine Protokolldatei geschrieben werden soll, drücken Sie 'Nein'.",
            "The logfile '%s' cannot be opened!\nIf the file shall be open at a different location, press "
            "'Yes'.\nIf no logfile shall be written, press 'No'."),
          sLogFilename.c_str());
      // Any answer but Yes, a closed dialog included, means no log. That is no error: the
      // conversion runs on and later writes do nothing.
      if (ui.iAskQuestion(question, L("Frage", "Question"), kMbYesNo | kMbIconInformation) != kIdYes) {
        eState = EState::SwitchedOff;
        return;
      }
      Gyra::TFileDialogRequest request;
      request.sFilter = L("Protokolldatei (*.txt)|*.txt", "Logfile (*.txt)|*.txt");
      request.sDefaultExt = "txt";
      request.sFileName = sLogFilename;
      request.bOverwritePrompt = true;
      request.bHideReadOnly = true;
      std::string chosen;
      if (!ui.bAskSaveFile(request, chosen)) {
        eState = EState::SwitchedOff;
        return;
      }
      if (!_bTryOpen(_sCreateLogFilename(chosen))) {
        ui.vShowMessage(qv::format(L("Die Protokolldatei '%s' konnte nicht geöffnet werden!\nEs wird keine "
                                     "Protokolldatei geschrieben.",
                                     "The logfile '%s' cannot be opened!\nNo logfile will be written."),
                                   sLogFilename.c_str()),
                        L("Warnung", "Warning"));
        eState = EState::SwitchedOff;
        return;
      }
    }
    // Set before the block is built, so if something below raises, the log is open and still has
    // to be finished or deleted.
    eState = EState::Open;

    std::string text = sTitle(L("Strahlendatenkonvertierung", "Ray data conversion"), '=') + "\n";
    text += qv::format("%s: %s\n", L("Quelldatei", "Source file"), source.c_str());
    text += qv::format("%s: %s\n", L("Zieldatei", "Target file"), dest.c_str());
    text += qv::format("%s: %s\n", L("Zielformat", "Target format"),
                       TRayFormats::sGetFormatString(static_cast<int>(format)).c_str());
    // A negative flux or ray count marks a value that is not known, and its line is left out; 0 is
    // a real value and is written.
    if (sourceFlux >= 0)
      text += qv::format("%s: %s lm\n", L("Lichtstrom - Quelldatei", "Luminous flux - source file"),
                         qv::formatFixed(sourceFlux, 2).c_str());
    if (sourceRays >= 0)
      text += qv::format("%s: %" PRId64 "\n", L("Strahlenanzahl - Quelldatei", "Ray count - source file"), sourceRays);
    text += "\n";

    QVIniFile& header = reader.rGetHeader();
    // The container's own settings count only if the caller asks for them and the section exists;
    // otherwise the "BasisGenerator" settings are used.
    TTransformRaysParam transform;
    if (bParamFromQVR && header.bSectionExists("TransformRaysParam"))
      transform.vReadIni(&header, nullptr);
    else
      transform.vReadIni(nullptr, "BasisGenerator");
    transform.vWriteJobProtocolInfo(text);

    if (TRayFormats::bIsRayFormat(static_cast<int>(format))) {
      // Declared before the geometry that points to it, so it is destroyed after it.
      TRayTracerListParam list;
      list.iLoad(nullptr, nullptr, nullptr, false);
      const std::string lens = header.sReadString("ObjektivWechsel", "Current", "");
      if (lens.empty()) throw qv::error(kBadParam, __FILE__, __LINE__, "%s", L("Datei fehlerhaft", "File corrupt"));
      const double radius = header.dReadFloat("ObjektivWechsel/" + lens, "KameraRadius", 0.0);
      // Written this way round so that a NaN is refused as well as zero, a negative radius and the
      // 0.0 that stands for a missing entry.
      if (!(radius > 0)) throw qv::error(kBadParam, __FILE__, __LINE__, "%s", L("Datei fehlerhaft", "File corrupt"));
      TGeometryParam geometry;
      geometry.vSetCameraRadius(radius);
      geometry.vSetRayTracerList(&list);
      try {
        // Both the tracer's Id and its parameter section must be there; with only one of them the
        // configured tracer is used instead.
        if (bParamFromQVR && header.bValueExists("GeometryParam/RayTracer", "Id") &&
            header.bSectionExists("GeometryParam/RayTracer/Param")) {
          geometry.vReadIni(&header, nullptr);
          // The index is known only once the geometry has read the header, so the list follows the
          // geometry here.
          list.vSetIndex(geometry.iGetSelectedRayTracer());
          geometry.vSetSaveIgnoredRays(header.bReadBool("GeometryParam", "SaveIgnoredRays", false));
        } else {
          // Without a configured plug-in there is nothing to select: the block shows its heading only.
          if (!list.rGetList().empty()) geometry.vSelectRayTracer(list.iGetSelectedIndex());
          geometry.vSetSaveIgnoredRays(getGyraGlobalConfig().bCommonReadBool("BasisGenerator", "SaveIgnoredRays", false));
        }
        text += geometry.sGetJobProtocolInfo();
      } catch (...) {
        geometry.vSetRayTracerList(nullptr);  // lets go before the list unloads its plug-ins
        throw;
      }
      geometry.vSetRayTracerList(nullptr);
    }
    // The block goes out in one piece, so an error while building it leaves no half-written
    // heading in the log.
    _vPut(text);

    // Kept only after the write has succeeded. The parameter methods check the format against
    // their own kind, and the results need the source flux.
    sSourceFile = source;
    sDestFile = dest;
    ulFormat = static_cast<uint32_t>(format);
    dSourceFlux = sourceFlux;
    i64SourceRays = sourceRays;
  }
  QV_CATCH_TRACE("TFromToLogfile::vWriteStart")
}

void TFromToLogfile::vWriteConversionParamRay(TRayFormatParam* param) {
  try {
    std::lock_guard<std::mutex> lock(csLock);
    // Must come before the open check, which would turn a log the user declined into an error.
    if (eState == EState::SwitchedOff) return;
    _vCheckOpen(__LINE__);
    if (!param) throw qv::error(kBadParam, __FILE__, __LINE__, "%s", L("Argumentzeiger _pRayParam == NULL", "Argumentpointer _pRayParam == NULL"));
    // Accepts the ray formats by number; 1 is missing because vWriteConversionParamQVL handles it.
    switch (ulFormat) {
      case 2: case 4: case 16: case 128: case 256: case 512: case 1024: case 2048: case 4096: case 8192: break;
      default:
        throw qv::error(kWriteError, __FILE__, __LINE__, "%s", L("Ungültiges Strahlendaten-Zielformat", "Invalid raydata - target format"));
    }
    std::string text;
    param->WriteJobProtocolInfo(&text);
    _vPut(text + "\n");
  }
  QV_CATCH_TRACE("TFromToLogfile::vWriteConversionParamRay")
}

void TFromToLogfile::vWriteConversionParamQVL(TQVLParam& param) {
  try {
    std::lock_guard<std::mutex> lock(csLock);
    if (eState == EState::SwitchedOff) return;
    _vCheckOpen(__LINE__);
    // The counterpart of the format list above: this block fits only the one target format that is
    // not a ray file.
    if (ulFormat != 1) throw qv::error(kWriteError, __FILE__, __LINE__, "%s", L("Ungültiges Zielformat", "Invalid target format"));
    std::string text;
    param.vWriteJobProtocolInfo(&text);
    _vPut(text + "\n");
  }
  QV_CATCH_TRACE("TFromToLogfile::vWriteConversionParamQVL")
}

std::string TFromToLogfile::sLogTime(double days) { return TExactDateTime::sGetString(days, "%d.%m.%y, %h:%n:%s"); }

void TFromToLogfile::vWriteConversionResults(double start, double end, double flux, int64_t targetRays, int64_t rays) {
  try {
    std::lock_guard<std::mutex> lock(csLock);
    if (eState == EState::SwitchedOff) return;
    _vCheckOpen(__LINE__);
    std::string text = sTitle(L("Resultate - Konvertierung", "Conversion results"), '-');
    text += qv::format("%s: %s\n", L("Startzeit", "Start time"), sLogTime(start).c_str());
    text += qv::format("%s: %s\n", L("Endzeit", "End time"), sLogTime(end).c_str());
    // The share refers to the flux given at the start: 850 lm out of 1000 lm gives "85.00 %". A
    // source flux that is unknown or 0 drops the line, which also avoids a division by zero.
    if (flux >= 0 && dSourceFlux > 0)
      text += qv::format("%s: %s %%\n", L("Anteil - Lichtstrom", "Proportion - luminous flux"),
                         qv::formatFixed(flux * 100.0 / dSourceFlux, 2).c_str());
    // Here targetRays is the number asked for and rays the number written: 4500 of 5000 gives
    // "90.00 %".
    if (rays >= 0 && targetRays > 0)
      text += qv::format("%s: %s %%\n", L("Anteil - Strahlenanzahl", "Proportion - ray count"),
                         qv::formatFixed(static_cast<double>(rays) * 100.0 / static_cast<double>(targetRays), 2).c_str());
    // What the target file got, not only its share of what was asked.
    if (rays >= 0)
      text += qv::format("%s: %lld\n", L("Strahlenanzahl - Zieldatei", "Ray count - target file"),
                         static_cast<long long>(rays));
    text += "\n";
    _vPut(text);
  }
  QV_CATCH_TRACE("TFromToLogfile::vWriteConversionResults")
}

// The text goes in as it is, without an added line end; a caller who wants a full line must supply
// the "\n".
void TFromToLogfile::vWrite(const std::string& text) {
  try {
    std::lock_guard<std::mutex> lock(csLock);
    if (eState == EState::SwitchedOff) return;
    _vCheckOpen(__LINE__);
    _vPut(text);
  }
  QV_CATCH_TRACE("TFromToLogfile::vWrite")
}

void TFromToLogfile::vWriteFinish() {
  try {
    std::lock_guard<std::mutex> lock(csLock);
    // Nothing was written, so only the state is reset, and the object is ready for a new start.
    if (eState == EState::SwitchedOff) {
      eState = EState::Closed;
      return;
    }
    _vCheckOpen(__LINE__);
    // State and file are let go before the commit. If that raises, the object is closed all the
    // same, the local pointer frees the file, and the destructor does not try a second time.
    eState = EState::Closed;
    std::unique_ptr<qv::TAtomicFile> file = std::move(pLogFile);
    file->commit(false);  // a log can be written again; no need to wait for the disk
  }
  QV_CATCH_TRACE("TFromToLogfile::vWriteFinish")
}

// Can be called in any state. After vWriteFinish there is no file left to hold, so a committed log
// is not touched; after a declined one only the state changes.
void TFromToLogfile::vDeleteLogfile() {
  std::lock_guard<std::mutex> lock(csLock);
  eState = EState::Closed;
  if (pLogFile) {
    pLogFile->discard();
    pLogFile.reset();
  }
}
