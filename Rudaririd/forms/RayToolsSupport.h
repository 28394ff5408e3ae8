// What the ray tools share: the file class of a ray-format bit, the open-dialog filter of
// the offered source formats, and the estimated finish time of a running job.
#pragma once

#include <memory>
#include <string>
#include <vector>

class TRayFile;
class TRayFormats;

// A file object of the format's class on path (the classes tested in this order: LucidShape,
// LightTools, ASAP, TracePro, Photopia, Zemax, Speos, SimuLux, TM-25); null for a format
// without one (the LID file, ERF, Hella, or no format at all).
std::unique_ptr<TRayFile> pCreateRayFileOfFormat(int format, const std::string& path);

// "<text>|*.<ext>|..." of the offered source ray formats in display order, with the format
// bit of each entry in ids. A non-empty containerEntry ("Text|*.qvr") stands for the LID
// bit, which is otherwise left out.
std::string sSourceRayFormatFilter(TRayFormats& formats, std::vector<int>& ids,
                                   const std::string& containerEntry = "");

// Finish of a job started at `start` that has done `percent` by `now` (day numbers), as
// "%d.%m., %h:%n" when it falls on a later day than the start, else "%h:%n:%s".
std::string sFinishEstimate(double start, double now, double percent);
