// What a container element is for the viewer's item views, without any widget: item types
// and their names, file patterns and dialog filters, element names and node images.
#pragma once

#include <string>
#include <vector>

namespace qvr {

// Item types of an element's description ([DataItemFileType] Type).
enum EItemType { itText = 0, itImage = 1, itImagePlane = 2, itSpectrum = 3, itBinary = 4, itFolder = 5 };

// Extension a folder reports.
inline constexpr const char* kFolderExtension = ".<D>";
// Largest file that is added to a container or loaded into an item.
inline constexpr unsigned long long kMaxItemFileSize = 30000000ULL;

// Wildcard match ("*", "?"), ignoring case; 0 on a match, 1 otherwise. Without "*" a pattern
// matches every text that agrees with it up to the end of the shorter one.
int iMatchPattern(const char* pattern, const char* text);

// "Textdatei" | "Text file", ... "Unbekannt" | "Unknown" for any other number.
std::string sGetItemTypeName(int type);

// Lower case of A..Z and of the UTF-8 umlauts Ä, Ö, Ü.
std::string sLowerExtension(const std::string& ext);

// The file types one view handles and the dialog filters built from them.
class TItemFileTypes {
 public:
  TItemFileTypes();
  void vAdd(const std::string& pattern, const std::string& description);
  // Title + " (" + "*"-prefixed patterns joined with "," + ")".
  void vSetFilterTitle(const std::string& title);
  const std::vector<std::string>& rPatterns() const { return _patterns; }
  const std::string& sFilterTitle() const { return _title; }
  std::string sGetFilter(const std::string& ext) const;
  std::string sGetFilterList() const;
  std::string sGetCombinedFilter() const;
  int iGetPatternIndex(const std::string& ext) const;
  bool bMatchesExtension(const std::string& ext) const;
  // The extension equals one of the patterns, ignoring case (".*" stands for any non-empty one).
  bool bHasPattern(const std::string& ext) const;

 private:
  std::vector<std::string> _patterns;
  std::vector<std::string> _descriptions;
  std::string _title;
};

// The file types of the five views, in the language of the moment.
TItemFileTypes textFileTypes();
TItemFileTypes imageFileTypes();
TItemFileTypes imagePlaneFileTypes();
TItemFileTypes spectrumFileTypes();
TItemFileTypes binaryFileTypes();

// Types by extension and by the open dialog's filter, over the views in the order text,
// image, image plane, spectrum, binary (index = item type).
class TItemTypeRules {
 public:
  explicit TItemTypeRules(std::vector<TItemFileTypes> views);
  TItemTypeRules();  // the standard five
  const TItemFileTypes& rView(int type) const { return _views.at(size_t(type)); }
  // The five combined filters joined with "|".
  std::string sGetOpenFilter() const;
  // Empty extension: folder; else the first of text..spectrum with an equal pattern; else binary.
  int iGetTypeOfExtension(const std::string& ext) const;
  bool bExtensionFitsType(int type, const std::string& ext) const;
  // Raises 0x5100000 "Inconsistent Filterstring (%s) and -index (%d)" when out of range.
  int iGetTypeOfFilterIndex(int index, const char* ext) const;
  // The view for an element without a stated type: first whose patterns match, -1 for none.
  int iGetViewOfExtension(const std::string& ext) const;

 private:
  std::vector<TItemFileTypes> _views;
};

// Element name of a path: name, or name + " (" + extension + ")".
std::string sGetElementName(const std::string& path);
// Element name of a stored element: its name alone without an extension or for a folder.
std::string sElementName(const std::string& name, const std::string& ext);
// Node caption of an element: a folder's name, else "%s (%s)".
std::string sNodeCaption(const std::string& name, const std::string& ext, bool folder);
// Node image by extension and type (-1 or 255 matches every row); 1 when no row fits.
int iGetImageIndex(const std::string& ext, int type);

// Why an item cannot be shown, in words for the user: the picture views' own word for bytes
// they cannot decode ("Wrong image format") in the screen's language, with the decoder's own
// reason where it gave one ("Wrong image format (PNG: \"IDAT: CRC error\")": "the picture is
// damaged (PNG: \"IDAT: CRC error\")"); other texts as they are.
std::string sItemFailureInWords(const std::string& text);

// A name the folder-name rules refuse: the first forbidden character (< > ? " : | \ / *), or 0.
char cForbiddenNameChar(const std::string& name);

// The longest name (and extension) an element can have, in bytes: a container's name
// buffers hold 255 with the closing zero.
inline constexpr size_t kMaxElementNameBytes = 254;
// Where a name comes from, which says how a refusal speaks of it.
enum class ENameUse { kNewFolder, kRenameFolder, kRenameFile, kAddFolder, kAddFile };
// The one rule for the names of elements, for new folders, renames and added files and
// folders: why name (with ext, for an added file) cannot name an element, in the user's
// language: empty or of blanks only, longer than kMaxElementNameBytes (saying its length),
// or holding a forbidden character; "" when it can. what is the element renamed or the
// path added.
std::string sElementNameRefusal(const std::string& name, ENameUse use, const std::string& what = "",
                                const std::string& ext = "");
// A name the user typed (a new folder's, a rename's) without the blanks before and after it.
std::string sTypedElementName(const std::string& typed);

// Extension on the list of types that may run code when opened (upper case as the list
// writes it), or "" when it is harmless. Items without extension count as runnable.
std::string sGetDangerousExtension(const std::string& ext);

// The item's name reduced to one safe file-name component (no "/", no "..", no NUL, not empty).
std::string sSafeFileComponent(const std::string& nameAndExt);

}  // namespace qvr
