// Identifying a Russian translation folder, copying its translated members,
// and substituting them for CD members.
#include "data/russian_translation.h"

#include <algorithm>
#include <cstdio>
#include <deque>
#include <string>
#include <system_error>
#include <zlib.h>

#include "common/path.h"
#include "data/cc_archive.h"
#include "data/cc_readers.h"
#include "data/read_only_data.h"

namespace kestrin {

namespace fs = std::filesystem;

namespace {

using F = VornLayerFormat;

// The '\0' separator keeps the name as one path component, so no character in it is taken for a
// folder divider before the hash.
std::uint16_t idOf(const char* name) {
    return KV::Shared::Vorn::BaseCCArchive::convertNameToId(Common::Path(name, '\0'));
}

// Names built from a pattern live as long as the tables (to program exit).
const char* keep(std::deque<std::string>& store, std::string name) {
    // The returned pointer stays good only because the deque never moves its strings. In a vector,
    // growth would relocate short strings that hold their characters inside the object, and every
    // earlier row's name would dangle.
    store.push_back(std::move(name));
    return store.back().c_str();
}

// Adds one row per number from first to last, both included: "aaze%04d.txt" with 1 and 4 gives
// aaze0001.txt to aaze0004.txt, four rows. The pattern must take exactly one int, and its result
// must fit the 32-byte buffer, terminator included, or snprintf cuts the name and the id is
// computed from the shortened text.
void addRange(std::vector<VornLayerEntry>& table, std::deque<std::string>& names, const char* pattern,
              int first, int last, F format) {
    for (int n = first; n <= last; ++n) {
        char name[32];
        std::snprintf(name, sizeof name, pattern, n);
        const char* kept = keep(names, name);
        table.push_back({idOf(kept), format, kept});
    }
}

// Unlike addRange, this stores the caller's pointers as they are, so the list must consist of
// string literals or other text that lives to program exit.
void addNamed(std::vector<VornLayerEntry>& table, std::initializer_list<const char*> list, F format) {
    for (const char* name : list) {
        table.push_back({idOf(name), format, name});
    }
}

// A deque keeps every name in place as more are added.
std::deque<std::string>& nameStore() {
    // Built on first use, while a table is still being built, so it is destroyed after that table
    // and the name pointers outlive the rows that hold them.
    static std::deque<std::string> store;
    return store;
}

// The numbers 5, 13, 76 and 77 are left out of the event texts on purpose of matching the archive:
// open looks up every row in the index and refuses the whole translation if one is absent, so a
// row may be added only for a member that is really there.
std::vector<VornLayerEntry> buildHollin() {
    std::vector<VornLayerEntry> t;
    auto& names = nameStore();
    addRange(t, names, "aaze%04d.txt", 1, 4, F::EventText);
    addRange(t, names, "aaze%04d.txt", 6, 12, F::EventText);
    addRange(t, names, "aaze%04d.txt", 14, 75, F::EventText);
    addRange(t, names, "aaze%04d.txt", 78, 85, F::EventText);
    addNamed(t, {"spldesc.bin", "award.bin", "special.bin", "qnotes.bin", "tavern.bin"}, F::StringTable);
    addNamed(t,
             {"bank2.icn", "choice.icn", "endtext.end", "start.icn", "intro.vga", "vorn1.vga", "dwarf1.vga",
              "view.icn", "vorn.vga", "scroll.icn", "logo.vga", "global.icn", "combat.icn"},
             F::Picture);
    addNamed(t, {"back.raw", "later.raw", "intro.raw"}, F::RawPicture);
    addNamed(t, {"fnt"}, F::Font);
    addNamed(t, {"2a0c"}, F::NewGameContainer);
    // A KeptCd row is still required and stored by open, but substitute answers nothing for it, so
    // the CD member is served unchanged.
    t.push_back({0x9848, F::KeptCd, ""});
    return t;
}

// The numbering changes form at 100: four digits up to aaze0099.txt, then an x and three digits
// from aazex100.txt. The two forms therefore need separate ranges, as do the umbr names.
std::vector<VornLayerEntry> buildUmbrane() {
    std::vector<VornLayerEntry> t;
    auto& names = nameStore();
    addRange(t, names, "aaze%04d.txt", 1, 99, F::EventText);
    addNamed(t, {"aaze2121.txt"}, F::EventText);
    addRange(t, names, "aazex%03d.txt", 100, 129, F::EventText);
    addRange(t, names, "umbr%04d.txt", 1, 99, F::MapName);
    addRange(t, names, "umbrx%03d.txt", 100, 129, F::MapName);
    addRange(t, names, "vorn%04d.txt", 1, 85, F::MapName);
    addNamed(t, {"spldesc.bin", "award.bin", "mae.vrn", "special.bin", "spells.vrn", "qnotes.bin", "tavern.bin"},
             F::StringTable);
    // Yields title2a.int to title2i.int, nine rows. The names are assembled at run time, so they
    // go through keep before a row may point at them.
    for (char letter = 'a'; letter <= 'i'; ++letter) {
        const char* kept = keep(names, std::string("title2") + letter + ".int");
        t.push_back({idOf(kept), F::Picture, kept});
    }
    addNamed(t,
             {"title2.int", "choice.icn", "special.icn", "start.icn", "view.icn", "kludge.int", "scroll.icn",
              "global.icn", "combat.icn"},
             F::Picture);
    addNamed(t, {"title2b.raw"}, F::RawPicture);
    addNamed(t, {"fnt"}, F::Font);
    addNamed(t, {"2a0c"}, F::NewGameContainer);
    addNamed(t, {"umbr.mon", "vorn.mon"}, F::MonsterTable);
    addNamed(t, {"umbrmirr.txt", "vornmirr.txt"}, F::MirrorList);
    t.push_back({0x4B0D, F::KeptCd, ""});
    t.push_back({0x8BB8, F::KeptCd, ""});
    t.push_back({0x9848, F::KeptCd, ""});
    return t;
}

std::vector<VornLayerEntry> buildIntro() {
    std::vector<VornLayerEntry> t;
    addNamed(t, {"title.int", "title2.int", "end1.int", "end2.int", "end3.int"}, F::Picture);
    addNamed(t, {"special.bin"}, F::StringTable);
    addNamed(t, {"fnt"}, F::Font);
    return t;
}

[[noreturn]] void failTranslation(const std::string& message) { throw VornTranslationError(message); }

// Every name other than the two tested falls through to Intro, so the caller must have dealt with
// vorn.dat and vorn.exe first. The comparison is exact and expects the lower-case names of the
// file table.
VornArchiveRole roleOfArchive(const std::string& name) {
    if (name == "vorn.cc") {
        return VornArchiveRole::Vorn;
    }
    if (name == "umbr.cc") {
        return VornArchiveRole::Umbr;
    }
    return VornArchiveRole::Intro;
}

// The one folder entry whose name is `name` without regard to ASCII case.
std::optional<fs::path> findFile(const fs::path& folder, const std::string& name) {
    // Only the name on disk is lowered, so the wanted name must already be lower case or nothing
    // matches. Entries of any type count, folders included; the caller checks the type. On a
    // case-sensitive file system VORN.CC beside vorn.cc is refused rather than chosen by listing
    // order.
    std::optional<fs::path> match;
    // The whole folder is always listed, so a second match is always seen.
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        if (lower(entry.path().filename().string()) != name) {
            continue;
        }
        if (match) {
            failTranslation("Ambiguous Russian translation file: " + entry.path().string());
        }
        match = entry.path();
    }
    return match;
}

}  // namespace

// The first call for any role builds all three tables. The references stay valid to program exit,
// and the order of rows matters to substitute, which acts on the first row with the wanted id.
const std::vector<VornLayerEntry>& vornRussianEntries(VornArchiveRole role) {
    static const std::vector<VornLayerEntry> hollin = buildHollin();
    static const std::vector<VornLayerEntry> umbrane = buildUmbrane();
    static const std::vector<VornLayerEntry> intro = buildIntro();
    switch (role) {
    case VornArchiveRole::Vorn: return hollin;
    case VornArchiveRole::Umbr: return umbrane;
    default: return intro;
    }
}

// Opening stops at the first file that fails a check, so this order decides which file the error
// names when several are wrong.
const std::vector<VornTranslationFile>& vornRussianKnownFiles() {
    static const std::vector<VornTranslationFile> files = {
        {"vorn.cc", 13417817, 0x03AC657A}, {"umbr.cc", 11260653, 0x77E237E3},
        {"intro.cc", 8985197, 0xEC52D29F}, {"vorn.dat", 380928, 0x53496C03},
        {"vorn.exe", 142257, 0x52021807},
    };
    return files;
}

VornRussianTranslation::~VornRussianTranslation() = default;

std::shared_ptr<const VornRussianTranslation> VornRussianTranslation::open(const fs::path& folder) {
    return open(folder, vornRussianKnownFiles());
}

// Handles each file in turn: find it, compare its size, read it whole, compare its CRC-32, then
// keep it whole or cut its members out. Any failure throws and discards the half-filled object, so
// callers only see a complete translation. Files missing from the given table are not looked for,
// and what they would supply stays empty.
std::shared_ptr<const VornRussianTranslation> VornRussianTranslation::open(
    const fs::path& folder, const std::vector<VornTranslationFile>& files) {
    std::error_code ignored;
    // No folder is a choice still to make, not a folder gone missing: say so
    // rather than name an empty path.
    if (folder.empty()) {
        failTranslation("No Russian translation folder chosen: choose the translation folder first");
    }
    // The error_code form of status does not throw, so a path that is absent or cannot be examined
    // ends in the same message as one that is not a folder.
    if (!fs::is_directory(fs::status(folder, ignored))) {
        failTranslation("Russian translation folder not found: " + folder.string());
    }
    // The constructor is private, which std::make_shared could not reach, so the object is created
    // with new here.
    std::shared_ptr<VornRussianTranslation> translation(new VornRussianTranslation());
    translation->folder_ = folder;

    for (const VornTranslationFile& known : files) {
        const std::string name = known.name;
        const std::optional<fs::path> found = findFile(folder, name);
        // A folder or other non-regular entry bearing the right name counts as missing too; the
        // message then shows the entry found, otherwise the path that was expected.
        if (!found || !fs::is_regular_file(fs::status(*found, ignored))) {
            failTranslation("Russian translation file missing: " + (found ? *found : folder / name).string());
        }
        const fs::path& path = *found;
        const ReadOnlyDataFile source = ReadOnlyDataFile::plain(path);
        // Comparing the size first rejects a wrong file before memory is set aside for it or a
        // byte is read.
        if (source.size != known.size) {
            failTranslation("Unknown Russian translation file (size " + std::to_string(source.size) + "): " + path.string());
        }
        std::vector<std::uint8_t> bytes(static_cast<std::size_t>(source.size));
        {
            // The inner scope ends the stream as soon as the bytes are in memory; all later work
            // uses the copy, so the bytes checksummed are the very bytes kept.
            const std::unique_ptr<ReadOnlyDataStream> stream = source.open();
            if (stream->read(bytes.data(), bytes.size()) != bytes.size()) {
                failTranslation("Cannot read Russian translation file: " + path.string());
            }
        }
        uLong crc = crc32(0, nullptr, 0);
        for (std::size_t at = 0; at < bytes.size();) {
            // zlib takes its length as a uInt, which can be narrower than size_t, so the data goes
            // in pieces of at most 1073741824 bytes with the running value carried over. The
            // 13417817 bytes of vorn.cc need a single call.
            const std::size_t chunk = std::min<std::size_t>(bytes.size() - at, 1u << 30);
            crc = crc32(crc, bytes.data() + at, static_cast<uInt>(chunk));
            at += chunk;
        }
        if (static_cast<std::uint32_t>(crc) != known.crc32) {
            failTranslation("Unknown Russian translation file (checksum): " + path.string());
        }
        if (name == "vorn.dat") {
            translation->vornDat_ = path;
            // Kept exactly as read: the continue skips the index lookup and the decoding, which
            // apply to archives only.
            translation->vornDatBytes_ = std::move(bytes);
            continue;
        }
        if (name == "vorn.exe") {
            translation->vornExe_ = path;
            translation->vornExeBytes_ = std::move(bytes);
            continue;
        }

        const VornArchiveRole role = roleOfArchive(name);
        const std::vector<CcEntry> index = ccIndex(bytes.data(), bytes.size());
        auto& stored = translation->entries_[role];
        for (const VornLayerEntry& row : vornRussianEntries(role)) {
            const CcEntry* entry = findEntry(index, row.id);
            // The offset is tested first so that the subtraction cannot wrap, and offset plus size
            // is never summed before it is known to fit. In a file of 1000 bytes, a member at 900
            // may have 100 bytes but not 101.
            if (entry == nullptr || entry->offset > bytes.size() || bytes.size() - entry->offset < entry->size) {
                failTranslation("Russian translation entry missing from " + path.string());
            }
            // Members are stored by id, so a second row with the same id would copy the same index
            // entry again.
            if (stored.count(row.id) != 0) {
                continue;
            }
            std::vector<std::uint8_t> member(bytes.begin() + static_cast<std::ptrdiff_t>(entry->offset),
                                             bytes.begin() + static_cast<std::ptrdiff_t>(entry->offset + entry->size));
            // Decodes the member's own copy, leaving the archive bytes as they are, so that the
            // merge and translatedEntry work on plain content.
            for (std::uint8_t& b : member) {
                b ^= KV::Shared::Vorn::kCcContentKey;
            }
            stored.emplace(row.id, std::move(member));
        }
    }
    return translation;
}

// The first row with this id settles the outcome. An id without a row and a KeptCd row both give
// nothing. For other formats, translatedEntry throws if the translation was opened from a table
// without this role's archive.
std::optional<std::vector<std::uint8_t>> VornRussianTranslation::substitute(
    VornArchiveRole role, std::uint16_t id, const std::vector<std::uint8_t>& cdBytes) const {
    for (const VornLayerEntry& row : vornRussianEntries(role)) {
        if (row.id != id) {
            continue;
        }
        if (row.format == VornLayerFormat::KeptCd) {
            return std::nullopt;
        }
        return vornLayerMerge(row.format, cdBytes, translatedEntry(role, id));
    }
    return std::nullopt;
}

// Returns a reference into the translation, valid as long as that object lives. KeptCd members are
// found here as well, although substitute never serves them.
const std::vector<std::uint8_t>& VornRussianTranslation::translatedEntry(VornArchiveRole role,
                                                                          std::uint16_t id) const {
    const auto roleEntries = entries_.find(role);
    if (roleEntries != entries_.end()) {
        const auto entry = roleEntries->second.find(id);
        if (entry != roleEntries->second.end()) {
            return entry->second;
        }
    }
    throw std::out_of_range("Entry is not substituted by the Russian translation");
}

}  // namespace kestrin
