// File and folder dialogs as form members: set the fields, call Execute(), read the
// chosen file. The chosen name, files and filter index are kept for the next call.
#pragma once

#include <string>
#include <vector>

#include "VclAnswers.h"

class QWidget;

namespace vcl {

// Dialog options (bits of `Options`).
constexpr unsigned ofOverwritePrompt = 0x1;
constexpr unsigned ofFileMustExist = 0x2;
constexpr unsigned ofAllowMultiSelect = 0x4;
constexpr unsigned ofHideReadOnly = 0x8;
constexpr unsigned ofPathMustExist = 0x10;

// The filter of a save dialog for data as text, in the screen's language:
// "Textdatei *.txt|*.txt" / "Text file *.txt|*.txt".
std::string sTextFileFilter();

class TFileDialogBase {
 public:
  virtual ~TFileDialogBase() = default;

  std::string Filter;              // "Text|*.ext;*.ex2|All|*.*"
  int FilterIndex = 1;             // from 1
  std::string DefaultExt;          // without the dot
  std::string FileName;            // proposed on entry, chosen after Execute
  std::vector<std::string> Files;  // every chosen file after Execute
  std::string Title;
  std::string InitialDir;
  unsigned Options = ofHideReadOnly;

  // True when the user chose; FileName, Files and FilterIndex then hold the choice.
  bool Execute(QWidget* parent = nullptr);

  // Proposes this file (a path; "" proposes none): its folder to start in and the first
  // filter that takes its extension. A dialog that serves several commands otherwise
  // proposes what the last one chose, a file of another kind (set Filter first).
  void vPropose(const std::string& path);
  // A name left from before that none of the filters takes (a file refused as the target,
  // the open container, say) becomes a name of this dialog's kind beside it: its base name
  // with DefaultExt. Names of the dialog's kinds and names without an extension stay.
  void vKeepToItsKind();
  // Whether FileName has an extension that one of the filters names ("*.qvl"; a filter of
  // every file names none).
  bool bOfItsKind() const;

 protected:
  explicit TFileDialogBase(EFileDialogKind kind) : meKind(kind) {}

 private:
  EFileDialogKind meKind;
};

class TOpenDialog : public TFileDialogBase {
 public:
  TOpenDialog() : TFileDialogBase(EFileDialogKind::Open) {}
};

// A chosen name without an extension gets the chosen filter's, else DefaultExt
// (sDefaultExtension).
class TSaveDialog : public TFileDialogBase {
 public:
  TSaveDialog() : TFileDialogBase(EFileDialogKind::Save) { Options |= ofOverwritePrompt; }
};

// FileName is the chosen folder; Filter and DefaultExt are not used.
class TFolderDialog : public TFileDialogBase {
 public:
  TFolderDialog() : TFileDialogBase(EFileDialogKind::Folder) {}
};

// The name of a file of another kind beside `document`: its folder, its name without the
// extension, then `tail` ("/m/lamp1.qvr", ".qvl" -> "/m/lamp1.qvl"); "" without a document.
std::string sNameBeside(const std::string& document, const std::string& tail);
// The same name when no file (nor a link, a folder) has it yet, else the first of
// "<name>_2", "<name>_3", ... before the tail's extension that none has ("/m/a.qvr",
// "_rotated.qvr" -> "/m/a_rotated_2.qvr" when "/m/a_rotated.qvr" exists): a proposal for a
// new file never names one that a save would replace.
std::string sNewNameBeside(const std::string& document, const std::string& tail);

// "Text|*.a;*.b|All|*.*" -> {"Text (*.a *.b)", "All (*)"}; a pair without a pattern is dropped.
std::vector<std::string> vsQtFilters(const std::string& vclFilter);
// The patterns of the filter with this 1-based index ({} when out of range).
std::vector<std::string> vsFilterPatterns(const std::string& vclFilter, int filterIndex);
// The extension (without the dot) a save dialog gives a name typed without one: that of the
// chosen filter where it names one kind ("LDT|*.ldt" gives "ldt"), else defaultExt.
std::string sDefaultExtension(const std::string& vclFilter, int filterIndex, const std::string& defaultExt);

}  // namespace vcl
