// Saving the spectra of the view in the formats the library writes, and the view's settings.
#include <QCheckBox>
#include <QDateTime>
#include <QScrollBar>
#include <cctype>
#include <filesystem>

#include "AtomicFile.h"
#include "DisplayEasyGraph.h"
#include "QVMemIniFile.h"
#include "TGyra530Config.h"
#include "TLanguage.h"
#include "TQVCIEChromDiagAx.h"
#include "TSMMeasureResultForm.h"
#include "TSpecFileBinding.h"
#include "VclErrorBox.h"
#include "qvexception.h"
#include "qvutils_helpers.h"
#include "qvutils_text.h"

namespace {

// Handed with __LINE__ to qv::error and qv::trace, so that a report names this source although the
// class is spread over several.
const char* const kSMMeasureResultExportSource = "TSMMeasureResultExport.cpp";

using langtext::L;

// One format of the save dialog. label() looks the language up on each call, so a label compared
// with the dialog's text has to come from label() again and not from a stored copy. text() joins
// label and pattern with the bar that the dialog's filter string uses.
struct TFilterEntry {
  const char* de;
  const char* en;
  const char* pattern;
  std::string label() const { return L(de, en); }
  std::string text() const { return label() + "|" + pattern; }
};

const TFilterEntry kT{"Quorvan Spektraldaten (*.zez)", "Quorvan spectral data (*.zez)", "*.zez"};
const TFilterEntry kC{"Komma-getrennte Werte (*.csv)", "Comma-separated values (*.csv)", "*.csv"};
const TFilterEntry kI{"Instrument systems Daten (*.isd)", "Instrument systems data (*.isd)", "*.isd"};
// Both multi-measurement entries carry the pattern "*.isd", so the extension of the chosen file
// cannot tell them apart. bSaveFile compares labels instead, and these have to stay distinct in
// both languages.
const TFilterEntry kIM{"Instrument systems Daten, Mehrfachspektrum (*.isd)",
                       "Instrument systems data, multispectrum (*.isd)", "*.isd"};
const TFilterEntry kIE{"Instrument systems Daten, Einzelspektren (*.isd)",
                       "Instrument systems data, single spectra (*.isd)", "*.isd"};
const TFilterEntry kS{"Optis Spektraldaten (*.spectrum)", "Optis spectral data (*.spectrum)", "*.spectrum"};
const TFilterEntry kL{"Quorvan Lichtstärkeverteilungsdaten (*.qvl)",
                      "Quorvan luminous intensity distribution data (*.qvl)", "*.qvl"};
const TFilterEntry kA{"Quorvan Spektraldaten ASCII (*.qvs)", "Quorvan spectral data ASCII (*.qvs)", "*.qvs"};
const TFilterEntry kX{"ASCII-Text formatierte Daten (*.txt)", "ASCII text-formatted data (*.txt)", "*.txt"};
const TFilterEntry kM{"Extensible Markup Language (XML) (*.xml)", "Extensible Markup Language (XML) (*.xml)",
                      "*.xml"};

// Falls back to the unchanged path when the library call returns an error. The buffer is 16
// characters longer than the path, and its size is passed along so that the library knows the
// limit.
std::string splitAndMerge(const std::string& path, uint32_t mask) {
  std::vector<char> buf(path.size() + 16);
  if (ulFileWork_SplitAndMergeA(path.c_str(), mask, buf.data(), static_cast<uint32_t>(buf.size())) != 0) return path;
  return buf.data();
}

// A function and not a constant, because L() picks the language at the moment of the call and a
// constant would keep the one from program start.
const char* kQuestionCaption() { return L("Frage", "Question"); }

}  // namespace

// ---------------------------------------------------------------------------------------------
// Export

std::string TSMMeasureResultForm::_sSaveFilter() const {
  // Builds the filter from the entries that fit the current data. One measurement without the
  // extended mode gives seven entries, three measurements give eight, because the .isd entry
  // splits in two. The ".spectrum" entry thus moves from place 4 to place 5, so a filter index
  // means something only together with the filter it was chosen from.
  std::vector<const TFilterEntry*> entries = {&kT, &kC};
  if (_uCount > 1) {
    entries.push_back(&kIM);
    entries.push_back(&kIE);
  } else {
    entries.push_back(&kI);
  }
  for (const TFilterEntry* e : {&kS, &kL, &kA, &kX}) entries.push_back(e);
  if (_bExtended) entries.push_back(&kM);
  std::string out;
  for (const TFilterEntry* e : entries) {
    // The bar goes between entries only. A trailing one would add an empty field and upset the
    // counting by pairs in _sChosenSaveLabel.
    if (!out.empty()) out += '|';
    out += e->text();
  }
  return out;
}

// Finds the label of the chosen entry by counting fields between bars. Labels stand at the even
// fields and FilterIndex starts at 1: in "A|*.a|B|*.b" index 2 gives field 2, which is "B". An
// index of 0 or one past the last entry matches no field, and the result is empty.
std::string TSMMeasureResultForm::_sChosenSaveLabel() const {
  const std::string& f = dlgSpectroSaveAs.Filter;
  size_t start = 0;
  for (int field = 0; start <= f.size(); ++field) {
    const size_t bar = f.find('|', start);
    // When no bar follows, bar is npos and the count becomes huge; substr cuts it at the end of
    // the string, so the last field comes out whole.
    if (field == 2 * (dlgSpectroSaveAs.FilterIndex - 1)) return f.substr(start, bar - start);
    if (bar == std::string::npos) break;
    start = bar + 1;
  }
  return {};
}

// A null name asks for a proposal made from the present time, twelve digits from year to minute,
// so two calls within one minute give the same name. In the format "MM" is the month and "mm" the
// minute. An empty name is kept as it is, and btSaveAsClick then proposes the loaded file's name.
void TSMMeasureResultForm::vSetSaveFileName(const char* name) {
  _sSaveName = name ? name : QDateTime::currentDateTime().toString("yyyyMMddhhmm").toStdString();
  dlgSpectroSaveAs.FileName = _sSaveName;
}

// Prepares the dialog and leaves the writing to bSaveFile. The name last saved to has priority
// over the loaded one as the proposal.
void TSMMeasureResultForm::btSaveAsClick() {
  vcl::vRunUserAction("TSMMeasureResultForm::btSaveAsClick", [&] {
    const std::string name = _sSaveName.empty() ? _sLoadedName : _sSaveName;
    dlgSpectroSaveAs.FileName = name.empty() ? name : splitAndMerge(name, 28);
    std::string filter = _sSaveFilter();
    // Only the first four characters count: ".spectrum" becomes ".spe", while ".zez" and ".csv"
    // stay whole. With nothing loaded the extension is empty, which is treated like a foreign
    // format.
    const std::string loadedExt = _sLowerCase(std::filesystem::path(_sLoadedName).extension().string()).substr(0, 4);
    if (loadedExt != ".zez" && loadedExt != ".csv") {
      // Data that came from another format are not offered the first two entries. Each one is
      // removed only from the front of the string, so the order matters: the second entry reaches
      // the front once the first has gone.
      for (const TFilterEntry* e : {&kT, &kC}) {
        // The bar after the entry is part of the comparison and of the removal, so that the rest
        // begins with a label again.
        const std::string head = e->text() + "|";
        if (filter.compare(0, head.size(), head) == 0) filter.erase(0, head.size());
      }
    }
    // FilterIndex counts within this shortened string. With several measurements the multispectrum
    // entry is number 3 after loading a .zez file, but number 1 after loading an .isd file.
    dlgSpectroSaveAs.Filter = filter;
    if (!dlgSpectroSaveAs.Execute(this)) return;
    // The result is not needed here: where bSaveFile returns false, the user has either cancelled
    // or already seen a message.
    bSaveFile(dlgSpectroSaveAs.FileName);
  });
}

bool TSMMeasureResultForm::_bAskOverwrite(const std::string& path) {
  // A target that cannot be written is refused before the user is asked anything.
  qv::vRefuseWriteProtected(path);
  // A name that is still free needs no question. For an existing file the second button, Cancel,
  // is preselected, so that a hasty Enter does not overwrite it.
  if (!ulFileWork_ExistFileA(path.c_str())) return true;
  return vcl::iMessageBox(qv::format(L("Die Datei '%s' existiert bereits.\nSoll die existierende Datei überschrieben werden?",
                                       "File '%s' already exists.\nOverwrite the existing file?"),
                                     path.c_str()),
                          kQuestionCaption(), vcl::MB_OKCANCEL | vcl::MB_ICONQUESTION | vcl::MB_DEFBUTTON2, this) == vcl::IDOK;
}

namespace {
// The one place that forms the names of a series, so that the question about existing files and
// the writing agree. With base "a", extension ".isd" and count 3 the names are a_000.isd,
// a_001.isd, a_002.isd and, for index 3, a_integral.isd. The number has at least three digits and
// grows from 1000 on.
std::string seriesName(const std::string& base, const std::string& ext, uint32_t j, uint32_t count) {
  return j == count ? qv::format("%s_integral%s", base.c_str(), ext.c_str())
                    : qv::format("%s_%03u%s", base.c_str(), j, ext.c_str());
}
}  // namespace

// Looks through the names that _vWriteSeries will use and asks once for all of them, at the first
// one that exists. Without a hit it returns true and no question appears.
bool TSMMeasureResultForm::_bAskSeriesOverwrite(const std::string& base, const std::string& ext, uint32_t count,
                                                bool integral) {
  // The last index, inclusive. Three measurements with an integral spectrum give 3, without one 2.
  // For no measurements and no integral spectrum it is 0, and the condition of the loop keeps that
  // index from being tested.
  const uint32_t last = integral ? count : (count == 0 ? 0 : count - 1);
  for (uint32_t j = 0; j <= last && (integral || count > 0); ++j) {
    if (!ulFileWork_ExistFileA(seriesName(base, ext, j, count).c_str())) continue;
    return vcl::iMessageBox(L("Eine oder mehrere Dateien existieren bereits.\nSollen die existierenden Dateien überschrieben werden?",
                              "One or more files already exists.\nOverwrite the existing files?"),
                            kQuestionCaption(), vcl::MB_OKCANCEL | vcl::MB_ICONQUESTION | vcl::MB_DEFBUTTON2, this) == vcl::IDOK;
  }
  return true;
}

// Writes one file for each measurement and, if present, one for the integral spectrum. The first
// error throws and ends the series, and files written before it stay on disk. The library's
// selection is left on the last index, which is why bSaveFile calls restore() afterwards.
void TSMMeasureResultForm::_vWriteSeries(const std::string& base, const std::string& ext, bool integral, bool isd) {
  // The integral spectrum has the index after the last measurement, so _uCount 3 with an integral
  // spectrum runs from 0 to 3 and writes four files.
  const uint32_t end = _uCount + (integral ? 1 : 0);
  for (uint32_t j = 0; j < end; ++j) {
    const std::string name = seriesName(base, ext, j, _uCount);
    // The write functions receive no index and write what is selected, so the selection must come
    // first in each pass.
    TSpecFileBinding::vCheckText(_f, _f.SelectMeasurement(_h, j),
                                 qv::format("Error on call QVSPECFILE_FUNC::SelectMeasurement(%u)", j));
    const std::u16string w = qvutils::toUtf16(name);
    const uint32_t r = isd ? _f.WriteIsd(_h, w.c_str(), 1) : _f.WriteSpectrum(_h, w.c_str());
    TSpecFileBinding::vCheckText(
        _f, r, qv::format(isd ? "Error writing data to ISD-file '%s'" : "Error writing data to Optis .spectrum '%s'",
                          name.c_str()));
  }
}

// Chooses the writer by the extension of the path, not by the dialog's entry, which is consulted
// only for ".isd". Returns false when nothing was written because the user cancelled or the target
// did not suit. Errors of the library are thrown, after the selection has been put back.
bool TSMMeasureResultForm::bSaveFile(const std::string& path) {
  uint32_t m = 0;
  _vCheck(_f.GetGlobalMeasurementData(_h, &m, nullptr, nullptr, 0, nullptr, nullptr, nullptr, nullptr),
          "GetGlobalMeasurementData");
  // Asked from the library at each save; a number above 0 means that the data hold an integral
  // spectrum.
  const bool integral = m > 0;
  const bool exists = ulFileWork_ExistFileA(path.c_str()) != 0;
  const std::string rawExt = std::filesystem::path(path).extension().string();
  // std::filesystem reports "." for a name that ends in a dot, so "result." is refused just like
  // "result".
  if (rawExt.empty() || rawExt == ".") {
    vcl::iMessageBox(L("Keine Dateiendung angegeben.", "No file extension given."), L("Fehler", "Error"),
                     vcl::MB_OK | vcl::MB_ICONERROR, this);
    return false;
  }
  // The lower-case form is used for choosing the format only. Names of a series are built with the
  // extension as typed, so "Lamp.ISD" yields "Lamp_000.ISD".
  const std::string ext = _sLowerCase(rawExt);
  // True when there is exactly one spectrum in all: one measurement without an integral spectrum,
  // or the integral spectrum alone. One measurement together with an integral spectrum makes two
  // and leads to the question about a series.
  const bool single = (_uCount == 1 && !integral) || (_uCount == 0 && integral);
  const std::string label = _sChosenSaveLabel();
  const std::u16string wpath = qvutils::toUtf16(path);

  // Puts the selection back after a write, as the view shows it.
  auto restore = [&] {
    // The results of these calls are not checked. restore() also runs inside the catch block,
    // where a new exception would take the place of the error being reported.
    if (cbShowMeanSpec->isChecked() && integral)
      _f.SelectMeasurement(_h, _uCount);
    else if ((ext == ".isd" && label == kIE.label()) || (ext == ".spectrum" && _uCount > 1))
      _f.SelectMeasurement(_h, static_cast<uint32_t>(sbPosition->value()));
  };
  // Takes the result of a library call that has already run, since it is evaluated as the
  // argument. The format needs exactly one %s, which receives the path.
  auto write = [&](uint32_t result, const char* traceFmt) {
    TSpecFileBinding::vCheckText(_f, result, qv::format(traceFmt, path.c_str()));
  };
  // The series of single-spectrum files (".isd", ".spectrum"); false when cancelled.
  auto series = [&](const char* questionDe, const char* questionEn, bool isd) -> bool {
    // No is the preset because the question is left out while the integral spectrum is on view:
    // then only the shown spectrum is written, to the path as chosen.
    int answer = vcl::IDNO;
    if (!(cbShowMeanSpec->isChecked() && integral))
      answer = vcl::iMessageBox(qv::format(L(questionDe, questionEn), static_cast<int>(_uCount)), L("Information", "Information"),
                                vcl::MB_YESNOCANCEL | vcl::MB_ICONINFORMATION, this);
    if (answer == vcl::IDYES) {
      const std::string base = splitAndMerge(path, 28);
      // Asked before the first file is written, so that cancelling leaves the disk unchanged.
      if (!_bAskSeriesOverwrite(base, rawExt, _uCount, integral)) return false;
      _vWriteSeries(base, rawExt, integral, isd);
      return true;
    }
    // Nothing is selected here. The spectrum written is the one that _vShowMeasurement selected
    // last, which is the one on view.
    if (answer == vcl::IDNO) {
      if (!_bAskOverwrite(path)) return false;
      if (isd)
        write(_f.WriteIsd(_h, wpath.c_str(), 1), "Error writing data to ISD-file '%s'");
      else
        write(_f.WriteSpectrum(_h, wpath.c_str()), "Error writing data to Optis .spectrum '%s'");
      return true;
    }
    // Reached for Cancel only; nothing has been written or selected by then.
    return false;
  };

  // The branches that return false do so before a write and before the selection is moved, so they
  // need no restore(). After a write, both the normal end and the catch block call it.
  try {
    if (ext == ".zez") {
      // This branch has its own three-way question and does not go through _bAskOverwrite, so the
      // test for write protection has to be made here.
      qv::vRefuseWriteProtected(path);
      bool append = false;
      if (exists) {
        const int answer = vcl::iMessageBox(
            qv::format(L("Die Datei '%s' existiert bereits.\nSollen die Messdaten an die existierende Datei angehängt werden ('Ja')\noder soll die existierende Datei überschrieben werden ('Nein')?",
                         "File '%s' already exists.\nAppend the data to the existing file (press 'Yes') or\noverwrite the existing file (press 'No')?"),
                       path.c_str()),
            kQuestionCaption(), vcl::MB_YESNOCANCEL | vcl::MB_ICONQUESTION | vcl::MB_DEFBUTTON3, this);
        if (answer == vcl::IDCANCEL) return false;
        // Yes appends, No overwrites, and for a new file append stays false. The preselected third
        // button is Cancel, since the other two both change the file.
        append = answer == vcl::IDYES;
      }
      write(_f.WriteZez(_h, wpath.c_str(), append ? 1 : 0),
            append ? "Error appending data to ZEZ-file '%s'" : "Error writing data to ZEZ-file '%s'");
    } else if (ext == ".csv") {
      if (!_bAskOverwrite(path)) return false;
      write(_f.WriteCsv(_h, wpath.c_str()), "Error writing data to CSV-file '%s'");
    } else if (ext == ".isd") {
      // The multispectrum entry is recognised by its label: its position depends on whether
      // the dialog kept the first two entries.
      if (single || label == kIM.label()) {
        if (!_bAskOverwrite(path)) return false;
        write(_f.WriteIsd(_h, wpath.c_str(), _uCount == 1 ? 1 : 0), "Error writing data to ISD-file '%s'");
      } else if (!series("Sollen alle %d Messungen in separaten Dateien gespeichert werden (drücken Sie 'Ja'),\noder soll nur das aktuell ausgewählte Spektrum gespeichert werden (drücken Sie 'Nein')?",
                         "Shall all %d measurements be stored in separate files (press 'Yes'),\nor shall only the currently selected spectrum be stored (press 'No')?",
                         true)) {
        return false;
      }
    } else if (ext == ".spectrum") {
      // The format holds one spectrum per file, hence there is no multispectrum case as for
      // ".isd", and anything more than one spectrum leads to the question.
      if (single) {
        if (!_bAskOverwrite(path)) return false;
        write(_f.WriteSpectrum(_h, wpath.c_str()), "Error writing data to Optis .spectrum '%s'");
      } else if (!series("In diesem Dateiformat kann eine Datei nur ein einzelnes Spektrum enthalten.\nSollen alle %d Messungen in separaten Dateien gespeichert werden (drücken Sie 'Ja'),\noder soll nur das aktuell ausgewählte Spektrum gespeichert werden (drücken Sie 'Nein')?",
                         "In this file format, a file can contain only a single spectrum.\nShall all %d measurements be stored in separate files (press 'Yes'),\nor shall only the currently selected spectrum be stored (press 'No')?",
                         false)) {
        return false;
      }
    } else if (ext == ".qvl") {
      // The spectra go into an existing LID file. What stands at the name is seen before it
      // is read or asked about: a FIFO (which the test for an existing file does not count),
      // the open container under a ".qvl" name or a protected file is refused naming it, and
      // so is a file that is no text (a container), which no LID file is.
      std::error_code none;
      // The overload with an error code does not throw. A path that cannot be examined counts as
      // missing and gets the same message.
      if (!std::filesystem::exists(path, none)) {
        vcl::iMessageBox(qv::format(L("Die Datei '%s' existiert nicht.\nBeim Schreiben im Format *.qvl müssen die Daten in eine existerende Datei eingefügt werden!\n",
                                      "The file '%s' not exists.\nWhen writing in * .qvl format, the data must be inserted into an existing file!"),
                                    path.c_str()),
                         kQuestionCaption(), vcl::MB_OK | vcl::MB_ICONQUESTION, this);
        return false;
      }
      qv::vRefuseWriteProtected(path);
      QVMemIniFile ini;
      // Parsed only to see whether spectra are in the file already; the writing itself is left to
      // the library, which gets the path.
      ini.vReadFromFileText(qv::readWholeLidFile(path), path);
      // The conditions are tested from left to right, so the question appears only when the
      // section exists and its count is above 0. A missing key reads as 0 and the file is written
      // without asking.
      if (ini.bSectionExists("Spectral") && ini.iReadInteger("Spectral", "SpectraNumber", 0) > 0 &&
          vcl::iMessageBox(qv::format(L("Die Datei '%s' enthält bereits Spektraldaten.\nSollen die existierenden Spektraldaten überschrieben werden ('Ok')\noder soll der Vorgang abgebrochen werden ('Cancel')?",
                                        "The file '%s' already contains spectral data.\nShould the existing spectral data be overwritten ('Ok')\nor should the process be canceled ('Cancel')?"),
                                      path.c_str()),
                           kQuestionCaption(), vcl::MB_OKCANCEL | vcl::MB_ICONQUESTION | vcl::MB_DEFBUTTON2, this) != vcl::IDOK)
        return false;
      write(_f.WriteQvl(_h, wpath.c_str()), "Error writing data to Quorvan .qvl file '%s'");
    } else if (ext == ".qvs") {
      if (!_bAskOverwrite(path)) return false;
      write(_f.WriteQvs(_h, wpath.c_str(), 1), "Error writing data to Quorvan spectraldata ASCII .qvs '%s'");
    } else if (ext == ".txt") {
      if (!_bAskOverwrite(path)) return false;
      // Stays 0 for a single spectrum, where no question is needed. Otherwise Yes leaves it 0 for
      // all measurements and No makes it 1 for the selected one.
      uint32_t selectedOnly = 0;
      if (!single) {
        const int answer = vcl::iMessageBox(
            qv::format(L("Sollen alle %d Messungen gespeichert werden (drücken Sie 'Ja'),\noder soll nur das aktuell ausgewählte Spektrum gespeichert werden (drücken Sie 'Nein')?",
                         "Shall all %d measurements be stored (press 'Yes'),\nor shall only the currently selected spectrum be stored (press 'No')?"),
                       static_cast<int>(_uCount)),
            L("Information", "Information"), vcl::MB_YESNOCANCEL | vcl::MB_ICONINFORMATION, this);
        if (answer == vcl::IDCANCEL) return false;
        selectedOnly = answer == vcl::IDNO ? 1 : 0;
      }
      write(_f.WriteTxt(_h, wpath.c_str(), selectedOnly), "Error writing data to Ascii-file '%s'");
    } else if (ext == ".xml") {
      if (!_bAskOverwrite(path)) return false;
      write(_f.WriteXml(_h, wpath.c_str()), "Error writing data to Xml-file '%s'");
    } else {
      // Thrown inside the try block on purpose of the common exit: the catch below restores the
      // selection and adds this method to the report. The message shows the extension as typed.
      throw qv::error(0x5100000, kSMMeasureResultExportSource, __LINE__,
                      QV_LANG("Unbekannte Dateiendung '%s' der Datei '%s'", "Unknown file extension '%s' of the file '%s'"),
                      rawExt.c_str(), path.c_str());
    }
  } catch (...) {
    restore();
    throw qv::trace(kSMMeasureResultExportSource, __LINE__, "TSMMeasureResultForm::bSaveFile()");
  }
  // A copy of the spectra elsewhere: what the view holds is as it was.
  _sSaveName = path;
  restore();
  return true;
}

// ---------------------------------------------------------------------------------------------
// Settings

namespace {

// Joins a key in the settings with the property of the diagram it belongs to, so that defaults,
// reading and writing share one table. All values travel as int32_t; isBool decides whether the
// key is stored as a truth value or as a number.
struct TDiagSetting {
  const char* key;
  int32_t (TQVCIEChromDiagAx::*get)() const;
  void (TQVCIEChromDiagAx::*set)(int32_t);
  bool isBool;
  int32_t def;
};

// A new property needs just one line here. The keys are what stands in saved settings, so renaming
// one makes its stored values unreachable. The last column serves _vSetChromDiagDefaults only;
// vReadIni falls back to the current value of the diagram.
const TDiagSetting kDiagSettings[] = {
    {"ColorSpace", &TQVCIEChromDiagAx::get_ColorSpace, &TQVCIEChromDiagAx::set_ColorSpace, false, 1},
    {"ReferenceColor", &TQVCIEChromDiagAx::get_ReferenceColor, &TQVCIEChromDiagAx::set_ReferenceColor, false, 4},
    {"Observer", &TQVCIEChromDiagAx::get_Observer, &TQVCIEChromDiagAx::set_Observer, false, 1},
    {"BackgroundColor", &TQVCIEChromDiagAx::get_BackgroundColor, &TQVCIEChromDiagAx::set_BackgroundColor, false,
     0xFFFFFF},
    {"GridColor", &TQVCIEChromDiagAx::get_GridColor, &TQVCIEChromDiagAx::set_GridColor, false, 0x808080},
    {"StatusBarColor", &TQVCIEChromDiagAx::get_StatusBarColor, &TQVCIEChromDiagAx::set_StatusBarColor, false,
     0x808080},
    {"GridOn", &TQVCIEChromDiagAx::get_GridOn, &TQVCIEChromDiagAx::set_GridOn, true, 1},
    {"StatusBarOn", &TQVCIEChromDiagAx::get_StatusBarOn, &TQVCIEChromDiagAx::set_StatusBarOn, true, 1},
    {"FilledHorseshoeOn", &TQVCIEChromDiagAx::get_FilledHorseshoeOn, &TQVCIEChromDiagAx::set_FilledHorseshoeOn, true,
     1},
    {"BlackBodyCurveOn", &TQVCIEChromDiagAx::get_BlackBodyCurveOn, &TQVCIEChromDiagAx::set_BlackBodyCurveOn, true,
     1},
    {"DominantWaveLengthOn", &TQVCIEChromDiagAx::get_DominantWaveLengthOn,
     &TQVCIEChromDiagAx::set_DominantWaveLengthOn, true, 0},
    {"GridAlpha", &TQVCIEChromDiagAx::get_GridAlpha, &TQVCIEChromDiagAx::set_GridAlpha, false, 128},
    {"HorseshoeAlpha", &TQVCIEChromDiagAx::get_HorseshoeAlpha, &TQVCIEChromDiagAx::set_HorseshoeAlpha, false, 128},
    {"CorrColorTempOn", &TQVCIEChromDiagAx::get_CorrColorTempOn, &TQVCIEChromDiagAx::set_CorrColorTempOn, true, 0},
};

// S + "/" + (sub or the default name); without S the sub-section name alone.
std::string subSection(const char* section, const char* sub, const char* defaultName) {
  // With section "View" and no sub the result is "View/InspectorTable" for the graph, and with sub
  // "Mine" it is "View/Mine". In the latter case graph and diagram share one section, which works
  // because their keys do not overlap.
  const std::string name = sub ? sub : defaultName;
  if (!section || !*section) return name;
  return std::string(section) + "/" + name;
}

}  // namespace

void TSMMeasureResultForm::_vSetChromDiagDefaults() {
  // Calls each setter through its member pointer, in the order of the table.
  for (const TDiagSetting& s : kDiagSettings) (QVCIEChromDiagAx1->*s.set)(s.def);
  // The language is not in the table, so it is not saved either; it follows the language of the
  // program.
  QVCIEChromDiagAx1->set_Language(TLanguage::isEnglisch() ? 1 : 0);
}

void TSMMeasureResultForm::vSetDefaultSettings() {
  // If the box was off, its handler runs at once and updates the view. Without an integral
  // spectrum _vUpdateView switches the box off again.
  cbShowMeanSpec->setChecked(true);
  if (_pInspector) _pInspector->pGetGraph()->vSetViewParamDefault();
  _vSetChromDiagDefaults();
}

// Reads what vWriteIni stored, under the same keys. For graph and diagram each missing key keeps
// the value in force, because the current value is passed as the default.
void TSMMeasureResultForm::vReadIni(QVIniFile* ini, const char* section, const char* sub) {
  TGyra530Config& cfg = getGyraGlobalConfig();
  const std::string s = section ? section : "";
  try {
    dlgSpectroOpen.FilterIndex = cfg.lCommonReadLong(s, "SpectroOpenDlgFilterIndex", 1, false, ini);
    dlgSpectroSaveAs.FilterIndex = cfg.lCommonReadLong(s, "SpectroSaveAsDlgFilterIndex", 1, false, ini);
    const bool show = cfg.bCommonReadBool(s, "ShowSpectrumIntegral", true, false, ini);
    if (show != cbShowMeanSpec->isChecked()) cbShowMeanSpec->setChecked(show);  // runs its click handler

    const std::string g = subSection(section, sub, "InspectorTable");
    // Without the section the graph stays as it is. The inspector does not exist before
    // _vCreateViews has run, so settings read earlier than that do not reach the graph.
    if (_pInspector && cfg.bCommonSectionExists(g, ini)) {
      DisplayEasyGraph& graph = *_pInspector->pGetGraph();
      graph.vSetXNorm(static_cast<DisplayEasyGraph::TNorm>(cfg.lCommonReadLong(g, "XNorm", graph.eGetXNorm(), false, ini)));
      graph.vSetYNorm(static_cast<DisplayEasyGraph::TNorm>(cfg.lCommonReadLong(g, "YNorm", graph.eGetYNorm(), false, ini)));
      graph.vSetXLog(cfg.bCommonReadBool(g, "XLog", graph.bGetXLog(), false, ini));
      graph.vSetYLog(cfg.bCommonReadBool(g, "YLog", graph.bGetYLog(), false, ini));
      graph.vSetXBorder(cfg.bCommonReadBool(g, "XBorder", graph.bGetXBorder(), false, ini));
      graph.vSetYBorder(cfg.bCommonReadBool(g, "YBorder", graph.bGetYBorder(), false, ini));
      double lo, hi;
      // Both current limits are fetched first, since the setter takes them as a pair: if only
      // "ScaleXMin" is stored, the upper limit keeps its value. The calls with one bool switch the
      // fixed border and are a different overload.
      graph.vGetXBorder(lo, hi);
      graph.vSetXBorder(cfg.dCommonReadFloat(g, "ScaleXMin", lo, false, ini), cfg.dCommonReadFloat(g, "ScaleXMax", hi, false, ini));
      graph.vGetYBorder(lo, hi);
      graph.vSetYBorder(cfg.dCommonReadFloat(g, "ScaleYMin", lo, false, ini), cfg.dCommonReadFloat(g, "ScaleYMax", hi, false, ini));
      graph.vSetConnect(cfg.bCommonReadBool(g, "Connect", graph.bGetConnect(), false, ini));
      graph.vSetMark(cfg.bCommonReadBool(g, "Mark", graph.bGetMark(), false, ini));
      graph.vSetInterpolate(cfg.bCommonReadBool(g, "Interpolate", graph.bGetInterpolate(), false, ini));
      graph.vSetLegend(cfg.bCommonReadBool(g, "Legend", graph.bGetLegend(), false, ini));
      graph.vSetFoot(cfg.bCommonReadBool(g, "Foot", graph.bGetFoot(), false, ini));
      graph.vSetFollowing(cfg.bCommonReadBool(g, "Following", graph.bGetFollowing(), false, ini));
    }

    const std::string d = subSection(section, sub, "QVHorseshoeViewAx");
    if (cfg.bCommonSectionExists(d, ini)) {
      for (const TDiagSetting& k : kDiagSettings) {
        const int32_t current = (QVCIEChromDiagAx1->*k.get)();
        // Both readers end in an int32_t, a truth value as 0 or 1, so that one setter type serves
        // all lines of the table.
        int32_t value = k.isBool ? cfg.bCommonReadBool(d, k.key, current != 0, false, ini)
                                 : cfg.lCommonReadLong(d, k.key, current, false, ini);
        // Settings of earlier versions hold 0, their default then; the data are 2° values.
        if (k.set == &TQVCIEChromDiagAx::set_Observer && value == 0) value = 1;
        (QVCIEChromDiagAx1->*k.set)(value);
      }
    }
  } catch (...) {
    throw qv::trace(kSMMeasureResultExportSource, __LINE__, "TSMMeasureResultForm::vReadIni()");
  }
}

// Counterpart of vReadIni: key, section and the choice between truth value and number have to
// match there, otherwise a setting is stored but not found again.
void TSMMeasureResultForm::vWriteIni(QVIniFile* ini, const char* section, const char* sub) {
  TGyra530Config& cfg = getGyraGlobalConfig();
  const std::string s = section ? section : "";
  try {
    cfg.ConfigWriteLong(s, "SpectroOpenDlgFilterIndex", dlgSpectroOpen.FilterIndex, false, ini);
    cfg.ConfigWriteLong(s, "SpectroSaveAsDlgFilterIndex", dlgSpectroSaveAs.FilterIndex, false, ini);
    cfg.CommonWriteBool(s, "ShowSpectrumIntegral", cbShowMeanSpec->isChecked(), false, ini);
    // Before the views are created there is no graph to ask, and its section is not written.
    if (_pInspector) {
      const std::string g = subSection(section, sub, "InspectorTable");
      const DisplayEasyGraph& graph = *_pInspector->pGetGraph();
      cfg.CommonWriteLong(g, "XNorm", graph.eGetXNorm(), false, ini);
      cfg.CommonWriteLong(g, "YNorm", graph.eGetYNorm(), false, ini);
      cfg.CommonWriteBool(g, "XLog", graph.bGetXLog(), false, ini);
      cfg.CommonWriteBool(g, "YLog", graph.bGetYLog(), false, ini);
      cfg.CommonWriteBool(g, "XBorder", graph.bGetXBorder(), false, ini);
      cfg.CommonWriteBool(g, "YBorder", graph.bGetYBorder(), false, ini);
      double lo, hi;
      // The limits are stored whether or not the border switch is on, so they are there when it is
      // switched on later.
      graph.vGetXBorder(lo, hi);
      cfg.CommonWriteFloat(g, "ScaleXMin", lo, false, ini);
      cfg.CommonWriteFloat(g, "ScaleXMax", hi, false, ini);
      graph.vGetYBorder(lo, hi);
      cfg.CommonWriteFloat(g, "ScaleYMin", lo, false, ini);
      cfg.CommonWriteFloat(g, "ScaleYMax", hi, false, ini);
      cfg.CommonWriteBool(g, "Connect", graph.bGetConnect(), false, ini);
      cfg.CommonWriteBool(g, "Mark", graph.bGetMark(), false, ini);
      cfg.CommonWriteBool(g, "Interpolate", graph.bGetInterpolate(), false, ini);
      cfg.CommonWriteBool(g, "Legend", graph.bGetLegend(), false, ini);
      cfg.CommonWriteBool(g, "Foot", graph.bGetFoot(), false, ini);
      cfg.CommonWriteBool(g, "Following", graph.bGetFollowing(), false, ini);
    }
    const std::string d = subSection(section, sub, "QVHorseshoeViewAx");
    for (const TDiagSetting& k : kDiagSettings) {
      // The getter gives an int32_t for switches too; anything other than 0 is stored as true.
      const int32_t value = (QVCIEChromDiagAx1->*k.get)();
      if (k.isBool)
        cfg.CommonWriteBool(d, k.key, value != 0, false, ini);
      else
        cfg.CommonWriteLong(d, k.key, value, false, ini);
    }
  } catch (...) {
    throw qv::trace(kSMMeasureResultExportSource, __LINE__, "TSMMeasureResultForm::vWriteIni()");
  }
}
