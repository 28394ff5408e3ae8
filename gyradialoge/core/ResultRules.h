// Rules of the result window that need no widgets: file kinds and dialog filters, the
// user template of a result file, luminous fluxes and operating efficiency, the camera
// radius, the target-geometry text, what a save drops, checks of save targets, and the
// keys of the lamp section.
#pragma once

#include <cstdint>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

class QVIniFile;
class QVMemIniFile;
namespace Gyra {
class TLvkData;
}

namespace gyra {

// True when the extension, lower-cased, is ".qvr".
bool bIsRayFile(std::string_view path);

// A file dialog's filter ("Text|*.qvl|...") and default extension.
struct TDialogFilter {
  std::string sFilter;
  std::string sDefaultExt;
};
// The open dialog of the window for its file kinds (1 ".qvl", 2 ".qvr", 3 both).
TDialogFilter OpenFilter(unsigned kinds);
// The save dialog after a file was read: kinds 3 offers both for a container.
TDialogFilter SaveFilter(unsigned kinds, bool rayFile);

// Sections "<prefix><name>" of an ini as sections "<name>" (the prefix compared without
// case); null when there are none. Project files keep user templates below a parent
// ("MeasureProject/Common/UserTemplate/").
std::unique_ptr<QVMemIniFile> pUserTemplateOf(const QVIniFile& ini, const std::string& prefix = "UserTemplate/");
// The same of a result file; a container is read through a temporary reader.
// 0x5100000 for a null path or a missing file.
std::unique_ptr<QVMemIniFile> pGetUserTemplate(const char* path);

// Fluxes of a result ini: LID flux "Lvk"/"Lichtstrom"; lamp flux the sum of
// "Lampe"/"Lichtstrom<i>" over "Anzahl" lamps, or the LID flux when that sum is 0.
struct TLuminousFlux {
  double dLamp = 0;
  double dLid = 0;
  bool bLampGiven = false;
};
TLuminousFlux GetLuminousFlux(QVIniFile& ini);
// The flux a LID's values are scaled with, on its pages and in a save: the general page's flux
// when the user changed it there from the main LID's file flux (a save writes it into every
// LID), else the LID's own; a LID without a flux of its own takes the page's.
double dLidFlux(const Gyra::TLvkData& lid, double mainFileFlux, double pageFlux);
// The maximum the general page shows ("Lvk"/"Lichtstaerkemaximum", absolute cd): the LID's as
// a save writes it with the given flux; none for a LID without values.
std::optional<double> optLidMaximum(const Gyra::TLvkData& lid, double flux);

// "Betriebswirkungsgrad" in percent: LID flux / lamp flux x 100, at most 100; 100 when no
// lamp flux above 1e-6 is given.
double dOperatingEfficiency(double lampFlux, double lidFlux, bool lampFluxGiven);

// "KameraRadius" (default 1.0) of the lens section "ObjektivWechsel/<Current>";
// 0x900000 when "Current" or the key is missing.
double dGetCameraRadius(QVIniFile& header);

// Lines joined with ", " (blank lines and a trailing separator dropped).
std::string sJoinLines(const std::string& text);
// The target-geometry text of a container header. found tells whether ray-tracer or
// transformation data were there (the "SpeichernFlag" state then becomes 1).
std::string sGeometryInfo(QVMemIniFile& header, bool& found);

// Removes from a copy to be saved what never goes to disk: "GeometryParam"/"Info"; and,
// unless the target is a container whose "SpeichernFlag" state is 1, the ray-tracer and
// transformation data.
void vDropUnsavedData(QVIniFile& copy, bool rayTarget, int saveFlag);

// The name a first "Save as" proposes: "yyyymmddhhnn" of the given local time.
std::string sSaveProposal(const std::tm& localTime);
std::string sSaveProposal();

// Save targets: an existing file without write permission counts as read-only (also for
// a privileged user, like the read-only attribute), and so does a folder the rename
// cannot write.
bool bFileWriteProtected(const std::string& path);
bool bFolderWriteProtected(const std::string& path);

// --- lamp section "Lampe" ---
constexpr int kMaxLamps = 10;
// A count read from a file, held to 0..10.
int iClampLampCount(int count);
// The numbered key "<key><index>", else the unnumbered key, else "".
std::string sReadLampField(QVIniFile& ini, const char* key, int index);
// Removes the keys of the lamps from index count on ("Name", "Typ", "Nummer", "Leistung" and
// "Lichtstrom" with the lamp's number): a lamp the count dropped leaves nothing behind.
void vDropLampsFrom(QVIniFile& ini, int count);
// Check of a power or flux field: Ok, a syntax error (text left over) or a range error
// (not strictly between 0 and 1e9). An empty text passes.
enum class ELampFieldCheck { Ok, Syntax, Range };
ELampFieldCheck eCheckLampNumber(std::string text);
// The flux field as a number: first comma as point; 0 when nothing can be read.
double dLampNumber(std::string text);

}  // namespace gyra
