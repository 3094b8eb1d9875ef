// Cue sheet data-track reader and FILE string resolution.
#include "data/cue_sheet.h"

#include <fstream>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "data/cue_lines.h"
#include "data/iso9660_volume.h"
#include "host/utf8.h"

namespace kestrin {

namespace fs = std::filesystem;

namespace {

// Finds the single data track of a cue sheet and turns it into three file descriptions, one for
// each archive inside it. readDataTrack yields the FILE name and the track's byte range,
// relativeImage resolves that name against the sheet's folder, and cueSource checks the range,
// opens the track and scans it for the archives. The results share the same image and track start
// and differ in extent. The sheet is read strictly up to the data track and more leniently after
// it.
[[noreturn]] void failCueSheet(const std::string& message) { throw std::runtime_error(message); }

// What the reader says of a line it cannot read.
constexpr std::string_view kMalformedLine = "Unsupported or malformed cue metadata: ";

constexpr std::uint64_t kSectorBytes = ReadOnlyDataFile::kRawSectorBytes;
// The largest frame count whose byte position (× 2352) fits in 64 bits.
constexpr std::uint64_t kLargestFrameCount = 7'843'003'432'699'639;
// Lower case, because modes are compared only after lower() has been applied.
const std::string kDataMode = "mode1/2352";
const std::string kAudioMode = "audio";

// Expects backslashes to have been turned into slashes already, so that C:\img.bin arrives as
// C:/img.bin.
bool isDriveLetterForm(const std::string& text) {
    return text.size() >= 3 && ((text[0] >= 'A' && text[0] <= 'Z') || (text[0] >= 'a' && text[0] <= 'z')) &&
           text[1] == ':' && text[2] == '/';
}

// Reader state while the sheet is read; see readDataTrack.
struct DataTrack {
    // The name as written in the FILE line; it is resolved only in cueSource.
    std::string fileName;
    std::uint64_t start = 0;
    // In bytes, like start, and meaningful only when endKnown is set; otherwise cueSource uses the
    // end of the image.
    std::uint64_t end = 0;
    bool endKnown = false;
};

DataTrack readDataTrack(const fs::path& cue) {
    if (fs::file_size(cue) > kMaxCueSheetBytes) {
        failCueSheet("Oversized cue metadata");
    }
    std::ifstream in(cue, std::ios::in | std::ios::binary);
    if (!in.is_open() || !in) {
        failCueSheet("Cannot read cue metadata");
    }
    bool haveFile = false;
    std::string fileName;
    std::string fileType;
    std::string trackMode;
    std::uint32_t lastTrack = 0;
    bool dataFound = false;
    bool dataIndexRead = false;  // the current MODE1/2352 track has had its INDEX 01
    DataTrack data;

    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (std::optional<cue::FileLine> file = cue::matchFile(line)) {
            if (trackMode == kDataMode && !dataIndexRead) {
                failCueSheet("Data track has no INDEX 01 before next FILE");
            }
            haveFile = true;
            fileName = std::move(file->name);
            fileType = lower(std::move(file->type));
            // The new FILE has no track yet, so an INDEX before the next TRACK is refused.
            trackMode.clear();
            continue;
        }
        if (std::optional<cue::TrackLine> track = cue::matchTrack(line, true)) {
            if (!haveFile) {
                failCueSheet("Cue TRACK precedes FILE");
            }
            const std::string mode = lower(track->mode);
            // Audio tracks in files of their own after the data track are
            // neither numbered nor ordered.
            if (dataFound && fileName != data.fileName && mode == kAudioMode) {
                trackMode = kAudioMode;
                continue;
            }
            const std::uint32_t trackNumber = cue::numberOrRefuseLine(cue::toU32(track->number), kMalformedLine, line);
            // Numbers must rise without having to be consecutive, and track 0 fails because
            // lastTrack starts at 0.
            if (trackNumber <= lastTrack) {
                failCueSheet("Invalid cue track order");
            }
            if (trackMode == kDataMode && !dataIndexRead) {
                failCueSheet("Data track has no INDEX 01");
            }
            trackMode = mode;
            if (mode == kAudioMode) {
                lastTrack = trackNumber;
            } else if (mode == kDataMode) {
                // dataFound is set by INDEX 01 rather than by TRACK. A second data track after a
                // complete one stops here, and one after an incomplete track was refused above.
                if (dataFound || fileType != "binary") {
                    failCueSheet("Ambiguous or non-binary cue data track");
                }
                lastTrack = trackNumber;
                dataIndexRead = false;
            } else {
                failCueSheet("Unsupported cue data track format: " + mode);
            }
            continue;
        }
        if (std::optional<cue::IndexLine> index = cue::matchIndex(line)) {
            // Indexes of audio tracks in other files are passed over before their numbers are
            // converted, so even an out-of-range time there does not reject the sheet.
            if (dataFound && trackMode == kAudioMode && fileName != data.fileName) {
                continue;
            }
            if (trackMode.empty()) {
                failCueSheet("Cue INDEX precedes TRACK");
            }
            const std::uint32_t indexNumber = cue::numberOrRefuseLine(cue::toU32(index->number), kMalformedLine, line);
            const std::uint64_t minutes = cue::numberOrRefuseLine(cue::toU64(index->minutes), kMalformedLine, line);
            const std::uint64_t seconds = cue::numberOrRefuseLine(cue::toU64(index->seconds), kMalformedLine, line);
            const std::uint64_t frames = cue::numberOrRefuseLine(cue::toU64(index->frames), kMalformedLine, line);
            if (seconds > 59 || frames > 74) {
                failCueSheet("Invalid cue index time");
            }
            const std::uint64_t rest = seconds * 75 + frames;
            // Rearranged so that the test itself cannot overflow; minutes * 4500 + rest is
            // computed only once it is known to fit.
            if (minutes > (UINT64_MAX - rest) / 4500) {
                failCueSheet("Invalid cue index time");
            }
            const std::uint64_t frameCount = minutes * 4500 + rest;
            // Protects the later multiplication by the sector size, which would otherwise wrap to
            // a small offset.
            if (frameCount > kLargestFrameCount) {
                failCueSheet("Cue offset overflow");
            }
            if (indexNumber == 1 && trackMode == kDataMode) {
                if (dataIndexRead) {
                    failCueSheet("Duplicate data INDEX 01");
                }
                data.fileName = fileName;
                // INDEX 01 at 00:02:00 is frame 150, which puts the start at byte 150 × 2352 =
                // 352,800.
                data.start = frameCount * kSectorBytes;
                dataFound = true;
                dataIndexRead = true;
            } else if (dataFound && fileName == data.fileName && !data.endKnown &&
                       (indexNumber == 0 || indexNumber == 1) && trackMode == kAudioMode) {
                // The first audio index after the data track in its own file
                // ends the data track.
                data.end = frameCount * kSectorBytes;
                // Only the first such index counts. With INDEX 00 at 10:00:00 and INDEX 01 at
                // 10:02:00, the data ends at frame 45,000 and the gap between the two stays out of
                // it.
                data.endKnown = true;
            }
            continue;
        }
        if (cue::isBlankOrRemark(line)) {
            continue;
        }
        // Once the data track is known, unrecognised lines under audio tracks or other files are
        // ignored. Before that, or within the data track itself, they are refused.
        if (dataFound && (trackMode == kAudioMode || fileName != data.fileName)) {
            continue;
        }
        failCueSheet(std::string(kMalformedLine) + line);
    }
    // Only reaching the end of the file counts as a full read. A data track that never got its
    // INDEX 01 leaves dataFound false and fails here.
    if (in.bad() || !in.eof() || !dataFound) {
        failCueSheet("Incomplete cue data track");
    }
    return data;
}

}  // namespace

// Walks the name one component at a time from the sheet's folder, letting child() find each entry
// and continuing from the path it returns. With allowMissing, a component that is not found is
// kept as written; otherwise it is an error.
fs::path relativeImage(const fs::path& cue, const std::string& file, bool allowMissing) {
    std::string text = file;
    for (char& c : text) {
        if (c == '\\') {
            c = '/';
        }
    }
    if (!isValidUtf8(text)) {
        throw fs::filesystem_error("Cannot convert character sequence", fs::path(),
                                   std::make_error_code(std::errc::illegal_byte_sequence));
    }
    if (text.starts_with('/') || isDriveLetterForm(text)) {
        failCueSheet("Cue image must be relative to its cue");
    }
    const fs::path relative(text);
    std::vector<fs::path> components(relative.begin(), relative.end());
    // A sheet named without a folder lies in the working folder; lookups then
    // go through "." while the result keeps the relative form.
    fs::path current = cue.parent_path();
    for (std::size_t i = 0; i < components.size(); ++i) {
        const fs::path& component = components[i];
        // A trailing slash makes the path iterator yield an empty last component.
        if (component.empty()) {
            continue;
        }
        if (component == "..") {
            // parent_path() of ".." is empty, which would undo the step up, so another ".." is
            // appended instead. From the folder discs, one ".." gives the empty path, a second
            // gives "..", a third "../..".
            if (current.empty() || current.filename() == "." || current.filename() == "..") {
                current /= "..";
            } else {
                current = current.parent_path();
            }
            continue;
        }
        const bool last = i + 1 == components.size();
        const fs::path folder = current.empty() ? fs::path(".") : current;
        const fs::path found = child(folder, component.string(), !last);
        if (!found.empty()) {
            // The lookup went through "." here, so only the file name is kept and the result does
            // not start with "./".
            current = current.empty() ? found.filename() : found;
        } else if (allowMissing) {
            current /= component;
        } else {
            failCueSheet("Missing cue data image: " + file);
        }
    }
    return current;
}

CueArchiveSources cueSource(const fs::path& cue) {
    DataTrack data = readDataTrack(cue);
    const fs::path image = relativeImage(cue, data.fileName, false);
    const std::uintmax_t fileSize = fs::file_size(image);
    if (!data.endKnown) {
        data.end = fileSize;
    }
    // start is compared with end first, so the subtraction cannot wrap. The length must be whole
    // raw sectors: 4704 bytes make two, 4705 are refused.
    if (data.start >= data.end || data.end > fileSize || (data.end - data.start) % kSectorBytes != 0) {
        failCueSheet("Invalid raw data track extent");
    }
    ReadOnlyDataFile track;
    track.path = fs::weakly_canonical(image);
    track.mode = ReadOnlyDataFile::RawMode1;
    track.trackStart = data.start;
    track.extentOffset = 0;
    // Counts user data only: two raw sectors contribute 2 × kUserDataBytes, not 4704 bytes.
    track.size = (data.end - data.start) / kSectorBytes * ReadOnlyDataFile::kUserDataBytes;
    track.fileSize = fileSize;

    std::array<iso9660::IsoEntry, 3> entries;
    {
        // Opened over the whole track and closed again at the end of this block, before the
        // results are built.
        std::unique_ptr<ReadOnlyDataStream> stream = track.open();
        entries = iso9660::scanArchives(*stream);
    }
    CueArchiveSources result;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        result[i] = track;
        // The scan reports extents in blocks from the start of the track's data. Widening to 64
        // bits before the multiplication keeps a high block number from wrapping, and trackStart
        // stays as copied.
        result[i].extentOffset = std::uint64_t{entries[i].extent} * iso9660::kBlockBytes;
        result[i].size = entries[i].size;
    }
    return result;
}

CueArchiveSources readCueCdArchives(const fs::path& cue) { return cueSource(cue); }

}  // namespace kestrin
