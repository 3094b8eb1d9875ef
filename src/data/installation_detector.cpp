// Installation detection: sheet scan, plain GAME folders, agreement of the
// candidates, then the UI module, VORN.CFG, CD tracks and data folders.
#include "data/installation_detector.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <exception>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "data/cd_tracks.h"
#include "data/checked_archives.h"
#include "data/cue_sheet.h"

namespace kestrin {

namespace fs = std::filesystem;

namespace {

// Works out one installation from a folder. Cue sheets and plain game folders give candidates,
// each holding all three archives; they are sorted by label, the first is chosen, and the others
// must match it byte for byte. Then the chosen archives' indexes are checked, the UI module and
// VORN.CFG are located, and the record is filled, ending with CD tracks and data folders. A path
// that is no directory gives an empty result, whereas a folder lacking a required file throws.
[[noreturn]] void failDetection(const std::string& message) { throw std::runtime_error(message); }

// Archives are compared in pieces of this many bytes, so memory stays at two such buffers however
// large the files are.
constexpr std::uint64_t kCompareChunk = 65536;
// The order is that of Candidate::files and CueArchiveSources; detectCd relies on it when it
// copies entries 0, 1 and 2 into the record.
const char* const kArchiveNames[3] = {"vorn.cc", "umbr.cc", "intro.cc"};

// One complete source of the three archives. The label orders the candidates, names them in the
// conflict message and begins the record's source text.
struct Candidate {
    std::string label;
    std::array<ReadOnlyDataFile, 3> files;
};

// The ".ins" sheets directly in `folder`, sorted by path.
std::vector<fs::path> findSheets(const fs::path& folder) {
    std::vector<fs::path> sheets;
    std::set<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        if (entryType(entry) != fs::file_type::regular || lower(entry.path().extension().string()) != ".ins") {
            continue;
        }
        // On a case-sensitive file system GAME1.INS and game1.ins can lie side by side; both
        // become "game1.ins" here, and detection stops instead of picking one.
        if (!names.insert(lower(entry.path().filename().string())).second) {
            failDetection("Ambiguous case-insensitive cue name");
        }
        sheets.push_back(entry.path());
    }
    // Directory iteration has no specified order; sorting keeps the order of candidates and CD
    // tracks the same from run to run.
    std::sort(sheets.begin(), sheets.end());
    return sheets;
}

std::optional<Candidate> plainCandidate(const fs::path& game) {
    std::array<fs::path, 3> found;
    for (std::size_t i = 0; i < found.size(); ++i) {
        found[i] = child(game, kArchiveNames[i], false);
    }
    for (const fs::path& path : found) {
        // One absent archive drops the whole folder without an error, since another candidate may
        // still be complete.
        if (path.empty()) {
            return std::nullopt;
        }
    }
    return Candidate{"plain GAME " + fs::weakly_canonical(game).string(),
                     {ReadOnlyDataFile::plain(found[0]), ReadOnlyDataFile::plain(found[1]),
                      ReadOnlyDataFile::plain(found[2])}};
}

bool isRegularFile(const fs::path& path) {
    return !path.empty() && fs::status(path).type() == fs::file_type::regular;
}

fs::path findUiModule(const fs::path& folder) {
    std::vector<fs::path> found;
    // The parent is searched too, so that naming /x/GAME also finds /x/world beside it.
    for (const fs::path& root : {folder, folder.parent_path()}) {
        const fs::path world = child(root, "world", true);
        if (world.empty()) {
            continue;
        }
        const fs::path dat = child(world, "vorn.dat", false);
        // At a file-system root the parent is the root itself and gives the same path twice; that
        // is one find, not an ambiguity.
        if (!dat.empty() && std::find(found.begin(), found.end(), dat) == found.end()) {
            found.push_back(dat);
        }
    }
    if (found.size() > 1) {
        failDetection("Ambiguous WORLD/VORN.DAT; provide --ui-data");
    }
    return found.empty() ? fs::path() : found.front();
}

}  // namespace

bool same(const ReadOnlyDataFile& first, const ReadOnlyDataFile& second) {
    // Settles unequal sizes without opening either file. The loop below watches only the end of
    // the first stream, so it depends on this test.
    if (first.size != second.size) {
        return false;
    }
    std::unique_ptr<ReadOnlyDataStream> a = first.open();
    std::unique_ptr<ReadOnlyDataStream> b = second.open();
    std::vector<unsigned char> left(kCompareChunk);
    std::vector<unsigned char> right(kCompareChunk);
    while (a->position() < a->size()) {
        const std::uint64_t got = a->read(left.data(), kCompareChunk);
        // The second stream is asked for exactly as many bytes as the first gave, which keeps both
        // at the same offset after a short read.
        if (b->read(right.data(), got) != got || std::memcmp(left.data(), right.data(), got) != 0) {
            return false;
        }
    }
    return true;
}

std::optional<GameInstallation> VornInstallationDetector::detect(const fs::path& folder) const {
    std::optional<GameInstallation> result = detectCd(folder);
    if (result) {
        result->translation = translation;
    }
    return result;
}

std::optional<GameInstallation> VornInstallationDetector::detectCd(const fs::path& given) const {
    if (fs::status(given).type() != fs::file_type::directory) {
        return std::nullopt;
    }
    // "/x/GAME/" names the folder GAME and has the parent /x, as "/x/GAME" does.
    fs::path folder = given;
    // The second test ends the loop at a root such as "/", which has no filename and is its own
    // parent.
    while (!folder.has_filename() && folder.has_relative_path()) {
        folder = folder.parent_path();
    }

    const std::vector<fs::path> sheets = findSheets(folder);
    std::vector<Candidate> candidates;
    for (const fs::path& sheet : sheets) {
        // An exception from cueSource isn't caught here, so a refused sheet ends detection even
        // beside a complete plain folder.
        candidates.push_back(Candidate{"cue " + fs::weakly_canonical(sheet).string(), cueSource(sheet)});
    }

    std::vector<fs::path> gameFolders;
    if (lower(folder.filename().string()) == "game") {
        gameFolders.push_back(folder);
    }
    // Tried as well as the folder itself: a folder named GAME that holds another GAME can give two
    // candidates.
    if (fs::path game = child(folder, "game", true); !game.empty()) {
        gameFolders.push_back(game);
    }
    for (const fs::path& game : gameFolders) {
        if (std::optional<Candidate> candidate = plainCandidate(game)) {
            candidates.push_back(std::move(*candidate));
        }
    }

    if (candidates.empty()) {
        failDetection("No complete CD source (VORN.CC, UMBR.CC and INTRO.CC required; sources are never mixed)");
    }
    // Makes the choice independent of the order of discovery. "cue ..." sorts before "plain GAME
    // ...", so a disc image is chosen over a plain folder with equal archives.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Candidate& a, const Candidate& b) { return a.label < b.label; });
    const Candidate& chosen = candidates.front();
    // Comparing with the chosen candidate alone is enough: whatever equals it byte for byte also
    // equals the others that do.
    for (std::size_t c = 1; c < candidates.size(); ++c) {
        for (std::size_t i = 0; i < chosen.files.size(); ++i) {
            if (!same(chosen.files[i], candidates[c].files[i])) {
                failDetection("Conflicting CD source candidates: " + chosen.label + " and " + candidates[c].label);
            }
        }
    }

    // The indexes are proven here, before anything relies on them: a damaged
    // archive makes the installation unusable now, not after a game has
    // started and saved. The archives themselves are read when the run
    // admits the installation.
    for (const ReadOnlyDataFile& file : chosen.files) {
        CheckedInstalledArchive::checkIndex(file);
    }

    // A path set in uiData skips the search, and with it the ambiguity error.
    const fs::path uiPath = uiData.empty() ? findUiModule(folder) : uiData;
    if (!isRegularFile(uiPath)) {
        failDetection("CD UI module missing: supply installed uncompressed English WORLD/VORN.DAT with --ui-data");
    }

    // Without an explicit choice VORN.CFG is looked for beside the UI module, so setting uiData
    // moves this search to that module's folder as well.
    const fs::path cfgPath = !vornCfg.empty() ? vornCfg : child(uiPath.parent_path(), "vorn.cfg", false);
    if (!isRegularFile(cfgPath)) {
        if (!vornCfg.empty()) {
            failDetection("Selected VORN.CFG is missing or not a file: " + vornCfg.string());
        }
        failDetection("CD configuration missing: installed WORLD/VORN.CFG is required (never created by Kestrin)");
    }

    GameInstallation record;
    record.root = fs::weakly_canonical(folder);
    record.sourceKind = 2;
    record.vorn = chosen.files[0];
    record.umbr = chosen.files[1];
    record.intro = chosen.files[2];
    record.vornPath = chosen.files[0].path;
    record.umbrPath = chosen.files[1].path;
    record.uiModule = ReadOnlyDataFile::plain(uiPath);
    record.source = chosen.label + "; UI " + record.uiModule->path.string();
    record.vornCfg = ReadOnlyDataFile::plain(cfgPath);

    for (const fs::path& sheet : sheets) {
        const std::string name = lower(sheet.filename().string());
        // Only these two names, in any letter case, give CD tracks: GAME1.INS is disc 1, GAME2.INS
        // disc 2. A sheet of another name still served as an archive candidate above.
        const unsigned disc = name == "game1.ins" ? 1 : name == "game2.ins" ? 2 : 0;
        if (disc == 0) {
            continue;
        }
        // Missing or broken audio tracks never prevent play; the audio engine
        // reports the stored problem later.
        try {
            std::vector<VornCdTrack> tracks = readVornCdTracks(sheet, disc);
            record.cdTracks.insert(record.cdTracks.end(), tracks.begin(), tracks.end());
        } catch (const std::exception& error) {
            // When readVornCdTracks throws, nothing of this disc has been inserted yet, so this
            // single entry with the error text stands for the disc.
            record.cdTracks.push_back(VornCdTrack{disc, 0, false, {}, 0, error.what()});
        }
    }

    record.dataDirectories.push_back(record.root);
    // Folders of all candidates are added, not just the chosen one's. With /x/GAME as sole
    // candidate and the module in /x/world, the list is /x, three times /x/GAME, then /x/world.
    for (const Candidate& candidate : candidates) {
        for (const ReadOnlyDataFile& file : candidate.files) {
            record.dataDirectories.push_back(file.path.parent_path());
        }
    }
    record.dataDirectories.push_back(record.uiModule->path.parent_path());
    return record;
}

}  // namespace kestrin
