/*
 * Turns VCL filter strings into Qt filters, and carries a dialog's fields to the installed answers
 * and back. vPairs is the one parser of the filter string; the Qt list, the pattern lookup, the
 * default extension and the proposal logic all build on it, so their filter indexes agree. Callers
 * set Filter before vPropose or vKeepToItsKind, since both match names against it, and then call
 * Execute. The two name helpers derive paths beside a document; only the one for new names looks
 * at the disk.
 */
#include "VclDialogs.h"

#include <algorithm>
#include <filesystem>

#include "TLanguage.h"

namespace vcl {

std::string sTextFileFilter() { return TLanguage::TLanguageString("Textdatei *.txt|*.txt", "Text file *.txt|*.txt"); }

namespace {
// Keeps empty pieces, and an empty string gives one empty piece. vPairs relies on this, because
// text and patterns are told apart by position.
std::vector<std::string> vsSplit(const std::string& s, char sep) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    const size_t p = s.find(sep, start);
    parts.push_back(s.substr(start, p == std::string::npos ? std::string::npos : p - start));
    if (p == std::string::npos) return parts;
    start = p + 1;
  }
}

std::string sTrim(const std::string& s) {
  const size_t a = s.find_first_not_of(' ');
  if (a == std::string::npos) return {};
  return s.substr(a, s.find_last_not_of(' ') - a + 1);
}

// (text, patterns) pairs of a filter; "*.*" is every file, also one without a dot.
std::vector<std::pair<std::string, std::vector<std::string>>> vPairs(const std::string& filter) {
  std::vector<std::pair<std::string, std::vector<std::string>>> pairs;
  if (filter.empty()) return pairs;
  const auto parts = vsSplit(filter, '|');
  // Text sits at even positions and its patterns at odd ones. A last text without a partner is
  // ignored: "Text|*.a|All" gives one pair.
  for (size_t i = 0; i + 1 < parts.size(); i += 2) {
    std::vector<std::string> patterns;
    for (const auto& p : vsSplit(parts[i + 1], ';')) {
      std::string t = sTrim(p);
      if (t == "*.*") t = "*";
      if (!t.empty()) patterns.push_back(t);
    }
    // A dropped pair takes no index, so filter indexes count only the pairs that remain.
    if (!patterns.empty()) pairs.emplace_back(parts[i], std::move(patterns));
  }
  return pairs;
}
}  // namespace

namespace {
// The patterns a piece of filter text names ("*.qvr; *.QVR" or "*.a *.b"), "*.*" as "*".
std::vector<std::string> vsNamedPatterns(const std::string& text) {
  std::vector<std::string> out;
  std::string t;
  // The added space ends the last pattern, which would otherwise stay in t and be lost.
  for (char c : text + " ") {
    if (c == ' ' || c == ';' || c == ',') {
      if (!t.empty()) out.push_back(t == "*.*" ? "*" : t);
      t.clear();
    } else {
      t += c;
    }
  }
  return out;
}

// Takes copies so that sorting leaves the callers' order alone. Order does not matter, but a
// repeated pattern does.
bool bSamePatterns(std::vector<std::string> a, std::vector<std::string> b) {
  std::sort(a.begin(), a.end());
  std::sort(b.begin(), b.end());
  return a == b;
}

// One Qt filter: the text and its patterns in parentheses. A text that already ends with its
// patterns ("QVR - Datei (*.qvr)", "Textdateien *.txt") keeps them once.
std::string sQtFilter(const std::string& text, const std::vector<std::string>& patterns) {
  std::string list;
  for (size_t i = 0; i < patterns.size(); ++i) list += (i ? " " : "") + patterns[i];
  std::string head = sTrim(text);
  const size_t open = head.rfind('(');
  if (!head.empty() && head.back() == ')' && open != std::string::npos &&
      bSamePatterns(vsNamedPatterns(head.substr(open + 1, head.size() - open - 2)), patterns)) {
    head = sTrim(head.substr(0, open));
  } else {
    // Trailing words that are patterns of the filter, all of them and nothing else.
    size_t cut = head.size();
    std::vector<std::string> named;
    // Walks back word by word while the words are patterns of this filter. For "Textdateien *.txt"
    // it takes "*.txt", stops at "Textdateien" and leaves cut at the space between them.
    while (cut > 0) {
      const size_t space = head.rfind(' ', cut - 1);
      const size_t from = space == std::string::npos ? 0 : space + 1;
      const std::vector<std::string> word = vsNamedPatterns(head.substr(from, cut - from));
      if (word.empty() || !std::all_of(word.begin(), word.end(), [&](const std::string& w) {
            return std::find(patterns.begin(), patterns.end(), w) != patterns.end();
          }))
        break;
      named.insert(named.end(), word.begin(), word.end());
      cut = space == std::string::npos ? 0 : space;
    }
    // Cuts only when the words name the whole set. With patterns *.a and *.b, the text "Data *.a"
    // stays whole and becomes "Data *.a (*.a *.b)".
    if (!named.empty() && bSamePatterns(named, patterns)) head = sTrim(head.substr(0, cut));
  }
  // Patterns alone are a filter Qt reads as they are.
  return head.empty() ? list : head + " (" + list + ")";
}
}  // namespace

std::vector<std::string> vsQtFilters(const std::string& vclFilter) {
  std::vector<std::string> out;
  for (const auto& [text, patterns] : vPairs(vclFilter)) out.push_back(sQtFilter(text, patterns));
  return out;
}

std::vector<std::string> vsFilterPatterns(const std::string& vclFilter, int filterIndex) {
  const auto pairs = vPairs(vclFilter);
  if (filterIndex < 1 || filterIndex > static_cast<int>(pairs.size())) return {};
  return pairs[static_cast<size_t>(filterIndex - 1)].second;
}

std::string sDefaultExtension(const std::string& vclFilter, int filterIndex, const std::string& defaultExt) {
  const std::vector<std::string> patterns = vsFilterPatterns(vclFilter, filterIndex);
  // Only a single plain "*.ext" pattern counts. "*", "*.qv?" or a filter with two patterns names
  // no one extension, so defaultExt is used.
  if (patterns.size() == 1 && patterns[0].size() > 2 && patterns[0].rfind("*.", 0) == 0 &&
      patterns[0].find_first_of("*?", 2) == std::string::npos)
    return patterns[0].substr(2);
  return defaultExt;
}

std::string sNameBeside(const std::string& document, const std::string& tail) {
  if (document.empty()) return {};
  const std::filesystem::path p(document);
  // stem() removes just the last extension: "/m/a.b.qvr" with ".qvl" gives "/m/a.b.qvl".
  return (p.parent_path() / p.stem()).string() + tail;
}

std::string sNewNameBeside(const std::string& document, const std::string& tail) {
  const std::string first = sNameBeside(document, tail);
  if (first.empty()) return first;
  // The number goes before the tail's extension: "a_rotated.qvr", "a_rotated_2.qvr".
  const size_t dot = tail.find_last_of('.');
  const std::string head = sNameBeside(document, dot == std::string::npos ? tail : tail.substr(0, dot));
  const std::string ext = dot == std::string::npos ? std::string() : tail.substr(dot);
  const auto taken = [](const std::string& name) {
    std::error_code ec;
    // symlink_status does not follow links, so a link whose target is gone still counts as taken.
    // The error_code keeps a failed lookup from throwing.
    return std::filesystem::exists(std::filesystem::symlink_status(name, ec));
  };
  std::string name = first;
  for (int k = 2; taken(name) && k < 10000; ++k) name = head + "_" + std::to_string(k) + ext;
  return name;
}

// Compares without regard to ASCII case, so "A.QVL" fits "*.qvl". The pattern "*" never equals "*"
// plus an extension, which is why a filter of every file does not count.
bool TFileDialogBase::bOfItsKind() const {
  const auto lower = [](std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
  };
  const std::string ext = lower(std::filesystem::path(FileName).extension().string());
  for (const auto& pair : vPairs(Filter))
    for (const std::string& pattern : pair.second)
      if (!ext.empty() && lower(pattern) == "*" + ext) return true;
  return false;
}

// Because bOfItsKind ignores "*", a foreign extension is replaced even when the dialog also offers
// every file.
void TFileDialogBase::vKeepToItsKind() {
  if (FileName.empty() || DefaultExt.empty()) return;
  // A name without an extension gets DefaultExt from the dialog itself.
  if (!std::filesystem::path(FileName).has_extension() || bOfItsKind()) return;
  FileName = sNameBeside(FileName, "." + DefaultExt);
}

void TFileDialogBase::vPropose(const std::string& path) {
  FileName = path;
  // An empty path clears the proposed name but leaves the start folder and the filter as they
  // were.
  if (path.empty()) return;
  const std::filesystem::path p(path);
  if (p.has_parent_path()) InitialDir = p.parent_path().string();
  // The first filter of the proposed kind, else the first that takes every name.
  const auto lower = [](std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
  };
  const std::string ext = lower(p.extension().string());
  const auto pairs = vPairs(Filter);
  // The exact extension is tried over all filters before "*". With "QVR|*.qvr|All|*.*", a proposed
  // "a.txt" finds no "*.txt" and then gets index 2. Without an extension the first round is
  // skipped; without a match FilterIndex stays.
  for (const std::string& wanted : {ext.empty() ? std::string() : "*" + ext, std::string("*")})
    for (size_t i = 0; i < pairs.size() && !wanted.empty(); ++i)
      for (const std::string& pattern : pairs[i].second)
        if (lower(pattern) == wanted) {
          FilterIndex = static_cast<int>(i) + 1;
          return;
        }
}

bool TFileDialogBase::Execute(QWidget* parent) {
  TFileDialogRequest r;
  r.eKind = meKind;
  r.sTitle = Title;
  r.sFilter = Filter;
  const int filters = static_cast<int>(vsQtFilters(Filter).size());
  // An index left over from a longer Filter falls back to 1 instead of pointing past the list.
  r.iFilterIndex = FilterIndex >= 1 && FilterIndex <= filters ? FilterIndex : 1;
  r.sDefaultExt = DefaultExt;
  r.sFileName = FileName;
  r.sInitialDir = InitialDir;
  r.bOverwritePrompt = (Options & ofOverwritePrompt) != 0;
  r.bFileMustExist = (Options & ofFileMustExist) != 0;
  r.bMultiSelect = meKind == EFileDialogKind::Open && (Options & ofAllowMultiSelect) != 0;
  r.pParent = parent;
  TFileDialogAnswer a;
  // Filled in beforehand, so answers that set only the files keep the requested filter.
  a.iFilterIndex = r.iFilterIndex;
  // Fields are written only below this point, so a cancelled dialog leaves the previous choice
  // intact.
  if (!rGetAnswers().bFileDialog(r, a) || a.vsFiles.empty()) return false;
  const std::string ext = sDefaultExtension(Filter, a.iFilterIndex, DefaultExt);
  if (meKind == EFileDialogKind::Save && !ext.empty()) {
    // Uses the filter chosen in the dialog, not the one asked for: "lamp" under "LDT|*.ldt"
    // becomes "lamp.ldt", while "lamp.txt" stays.
    for (auto& f : a.vsFiles)
      if (!std::filesystem::path(f).has_extension()) f += "." + ext;
  }
  Files = a.vsFiles;
  FileName = Files.front();
  FilterIndex = a.iFilterIndex;
  const std::filesystem::path dir = std::filesystem::path(FileName).parent_path();
  // The next call starts in the chosen folder itself, or in the folder of the chosen file. A bare
  // name has no parent and leaves InitialDir alone.
  if (!dir.empty()) InitialDir = meKind == EFileDialogKind::Folder ? FileName : dir.string();
  return true;
}

}  // namespace vcl
