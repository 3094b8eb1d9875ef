// Russian translation folder fixtures and matching CD members.
#include "support/data/russian_folder.h"

#include <fstream>
#include <set>
#include <stdexcept>

#include "support/data/crc_forge.h"

namespace kestrin::test {

namespace fs = std::filesystem;

namespace {

// Matching Russian and CD archives are made from one table of entries: members walks the rows of
// an archive role and asks a payload function for each row's bytes, so both sides hold the same
// ids with different contents. RussianFolder turns the archives and two plain files into bytes,
// pads them to the known sizes if asked, and writes them. The table it returns describes the bytes
// it produced, so a check can be run against that table rather than the built-in one.
Bytes text(const std::string& s) {
    Bytes b = bytesOf(s);
    b.push_back(0);
    return b;
}

Bytes newGameContainer(std::uint8_t fill, const std::string& party) {
    return ccArchive({CcMember("maze.pty", party), CcMember("maze.chr", Bytes(354 * 2, fill))}, false);
}

Bytes cdFont() {
    Bytes font(4352);
    for (std::size_t i = 0; i < font.size(); ++i) {
        font[i] = static_cast<std::uint8_t>(i * 7 + 1);
    }
    return font;
}

Bytes russianFont() {
    const Bytes cd = cdFont();
    // The CD font's four ranges, 2048 + 2048 + 128 + 128 bytes, go to offsets 0, 4096, 8192 and
    // 8448. Each is followed by a gap of its own length that keeps 0xAA, which doubles 4352 bytes
    // to 8704.
    Bytes font(8704, 0xAA);
    std::copy(cd.begin(), cd.begin() + 2048, font.begin());
    std::copy(cd.begin() + 2048, cd.begin() + 4096, font.begin() + 4096);
    std::copy(cd.begin() + 4096, cd.begin() + 4224, font.begin() + 8192);
    std::copy(cd.begin() + 4224, cd.begin() + 4352, font.begin() + 8448);
    return font;
}

// Records are 32 bytes, and the word must fit in the first 28 because byte 28 is overwritten by
// the record's number. Two records have 1 at byte 28 and 2 at byte 60.
Bytes mirror(const std::string& word, std::size_t records) {
    Bytes b(32 * records, 0);
    for (std::size_t r = 0; r < records; ++r) {
        std::copy(word.begin(), word.end(), b.begin() + 32 * r);
        b[32 * r + 28] = static_cast<std::uint8_t>(r + 1);  // destination bytes
    }
    return b;
}

std::string label(const VornLayerEntry& row) {
    // Rows without a name are told apart by id, as in "id12".
    return row.name[0] ? row.name : "id" + std::to_string(row.id);
}

std::vector<CcMember> members(VornArchiveRole role, Bytes (*payload)(const VornLayerEntry&)) {
    std::vector<CcMember> list;
    std::set<std::uint16_t> ids;
    // The first row with an id wins, so its name and payload are the ones kept.
    for (const VornLayerEntry& row : vornRussianEntries(role)) {
        // Two names of one table may share an id; an archive holds it once.
        if (!ids.insert(row.id).second) {
            continue;
        }
        CcMember member = CcMember::withId(row.id, payload(row));
        member.name = row.name;
        list.push_back(member);
    }
    return list;
}

// Names are compared exactly, in the spelling of the known-files table.
const VornTranslationFile& knownFile(const std::string& name) {
    for (const VornTranslationFile& file : vornRussianKnownFiles()) {
        if (name == file.name) {
            return file;
        }
    }
    throw std::invalid_argument("not a known Russian file: " + name);
}

}  // namespace

Bytes smallSprite(std::size_t frames, std::uint8_t fill, std::size_t dataBytes) {
    // Two bytes of frame count, then two 16-bit offsets a frame, then the data. With 2 frames and
    // 10 data bytes the sprite has 20 bytes, and its four offsets, at bytes 2 to 9, are all 19,
    // the last byte. The offsets hold 16 bits, so the whole must stay within 65536 bytes.
    Bytes bytes(4 * frames + 2 + dataBytes, fill);
    bytes[0] = static_cast<std::uint8_t>(frames);
    bytes[1] = static_cast<std::uint8_t>(frames >> 8);
    const std::size_t last = bytes.size() - 1;
    for (std::size_t i = 0; i < 2 * frames; ++i) {
        bytes[2 + 2 * i] = static_cast<std::uint8_t>(last);
        bytes[3 + 2 * i] = static_cast<std::uint8_t>(last >> 8);
    }
    return bytes;
}

Bytes russianPayload(const VornLayerEntry& row) {
    switch (row.format) {
    case VornLayerFormat::EventText:
    case VornLayerFormat::MapName:
    case VornLayerFormat::StringTable: return text("ru " + label(row));
    // Two frames here against one in cdPayload, so the two sides differ in frame count as well as
    // in fill.
    case VornLayerFormat::Picture: return smallSprite(2, 'R');
    case VornLayerFormat::RawPicture: return Bytes(64000, 'R');
    case VornLayerFormat::Font: return russianFont();
    case VornLayerFormat::NewGameContainer: return newGameContainer('R', "ru party");
    case VornLayerFormat::MonsterTable: return Bytes(120, 'R');
    case VornLayerFormat::MirrorList: return mirror("ZERKALO", 1);
    // Leaves the switch for the return below, whose text names the row.
    case VornLayerFormat::KeptCd: break;
    }
    return bytesOf("ru kept " + label(row));
}

Bytes cdPayload(const VornLayerEntry& row) {
    switch (row.format) {
    case VornLayerFormat::EventText:
    case VornLayerFormat::MapName:
    case VornLayerFormat::StringTable: return text("en " + label(row) + " text");
    case VornLayerFormat::Picture: return smallSprite(1, 'E');
    case VornLayerFormat::RawPicture: return Bytes(64000, 'E');
    case VornLayerFormat::Font: return cdFont();
    case VornLayerFormat::NewGameContainer: return newGameContainer('E', "cd party");
    case VornLayerFormat::MonsterTable: return Bytes(120, 'E');
    case VornLayerFormat::MirrorList: return mirror("MIRROR", 2);
    case VornLayerFormat::KeptCd: break;
    }
    return bytesOf("cd kept " + label(row));
}

std::vector<CcMember> russianMembers(VornArchiveRole role) { return members(role, russianPayload); }
std::vector<CcMember> cdMembers(VornArchiveRole role) { return members(role, cdPayload); }

Bytes RussianFolder::fileBytes(const std::string& knownName) const {
    Bytes bytes;
    if (knownName == "vorn.cc") {
        bytes = ccArchive(vorn);
    } else if (knownName == "umbr.cc") {
        bytes = ccArchive(umbr);
    } else if (knownName == "intro.cc") {
        bytes = ccArchive(intro);
    } else if (knownName == "vorn.dat") {
        bytes = bytesOf(vornDat);
    } else {
        bytes = bytesOf(vornExe);
    }
    if (fullSize) {
        const VornTranslationFile& known = knownFile(knownName);
        // The last four bytes are reserved for setting the checksum: for a known size of 100,
        // contents of 96 bytes fit and 97 throw.
        if (bytes.size() + 4 > known.size) {
            throw std::invalid_argument("Russian fixture too large for " + knownName);
        }
        bytes.resize(known.size, 0);
        // Must follow the resize, because the checksum covers the padding and the four bytes lie
        // at the final end.
        forceCrc32(bytes, bytes.size() - 4, known.crc32);
    }
    return bytes;
}

std::vector<VornTranslationFile> RussianFolder::write(const fs::path& folder) const {
    fs::create_directories(folder);
    std::vector<VornTranslationFile> table;
    for (const VornTranslationFile& known : vornRussianKnownFiles()) {
        const Bytes bytes = fileBytes(known.name);
        // Entered before the omit check, so a file left out on disk still has its row and can be
        // noticed as absent. The row keeps the known name even when the file is written under
        // another.
        table.push_back({known.name, bytes.size(), crc32Of(bytes)});
        if (omit.count(known.name) != 0) {
            continue;
        }
        const auto renamed = names.find(known.name);
        const fs::path file = folder / (renamed == names.end() ? std::string(known.name) : renamed->second);
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        if (!out) {
            throw std::runtime_error("cannot write fixture file " + file.string());
        }
    }
    return table;
}

}  // namespace kestrin::test
