// Counts read from a user's ini text (jobs, measurements, lamps, devices, ...) decide how
// much is built before the entries themselves are read. A damaged or hostile file can say
// 2147483647 in a few bytes, so every such count is checked first: against a sane maximum
// of the list and against what the text can hold at all.
#pragma once

#include <cstdint>
#include <string_view>

class QVIniFile;

namespace qv {

// What an ini text has room for: its sections (entries of a list each have a section of
// their own), the keys of one section (entries stored as numbered keys).
int64_t llSectionCount(const QVIniFile& ini);
int64_t llKeyCount(const QVIniFile& ini, std::string_view section);

// Returns value when it is at most limit and at most room. Otherwise raises 0x5100000
// naming the file (when the ini has a name), the section, the key and the value. Values
// below 0 pass: what a negative count means is the reader's business.
int32_t lCheckCount(const QVIniFile& ini, std::string_view section, std::string_view key, int64_t value,
                    int64_t limit, int64_t room);

}  // namespace qv
