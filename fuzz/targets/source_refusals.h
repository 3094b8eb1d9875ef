// The refusals of the readers behind an installed CD data source: the data
// cue sheet, the ISO9660 volume of its image, the read-only sources with the
// case-insensitive name lookup, and the checked installed archives. Shared by
// the targets that reach them through a sheet, an image or a folder; each
// refusal passes through its callers unchanged.
#pragma once

#include <initializer_list>
#include <string_view>

namespace kestrin::fuzz {

inline const std::initializer_list<std::string_view> kCueSheetRefusals = {
    "Oversized cue metadata", "Cannot read cue metadata", "Data track has no INDEX 01",
    "Cue TRACK precedes FILE", "Invalid cue track order", "Ambiguous or non-binary cue data track",
    "Unsupported cue data track format: ", "Cue INDEX precedes TRACK", "Invalid cue index time",
    "Cue offset overflow", "Duplicate data INDEX 01", "Unsupported or malformed cue metadata: ",
    "Incomplete cue data track", "Cue image must be relative to its cue", "Missing cue data image: ",
    "Invalid raw data track extent"};

inline const std::initializer_list<std::string_view> kIsoVolumeRefusals = {
    "ISO9660 ", "Malformed ISO9660 ", "Unsupported ISO9660 ", "Invalid ISO9660 ", "Invalid or oversized ISO9660 ",
    "Nonzero ISO9660 ", "Duplicate ISO9660 ", "Wrong ISO9660 ", "Missing ISO9660 ", "Ambiguous ISO9660 ",
    "Incomplete ISO9660 "};

inline const std::initializer_list<std::string_view> kReadOnlySourceRefusals = {
    "Cannot open read-only source: ", "Cannot size read-only source: ", "Read-only source size changed: ",
    "Truncated read-only source extent: ", "Short raw-sector header: ", "Invalid MODE1/2352 sync or mode: ",
    "Short read-only source read: ", "Read-only source offset overflow", "Raw source extent overflow",
    "Raw-sector seek offset overflow", "Source seek offset overflow", "Ambiguous case-insensitive source name: ",
    "Source entry has wrong file type: "};

// Admission of an installed CC archive and the reads of its members, whole
// or bounded.
inline const std::initializer_list<std::string_view> kCcArchiveRefusals = {
    "Truncated CC count: ", "Invalid CC index extent: ", "Truncated CC index: ", "Invalid CC reserved index byte: ",
    "Ambiguous CC member ID: ", "Admitted CC index changed: ", "CC member overlaps archive index: ",
    "CC member payload is truncated: ", "Cannot seek CC member: ", "Short CC member read: ",
    "Invalid CC resource size: ", "Incomplete resource read: ", "Oversized UMBR.CC/"};

}  // namespace kestrin::fuzz
