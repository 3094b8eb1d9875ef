// Reading the cutscene data out of the installed DOS executable and VORN.CFG.
//
// Only one executable is accepted (137,737 bytes, "MZ", 0x2E3 header
// paragraphs, CRC-32 0xAF60A284), so every offset below is a constant file
// offset. Even so every read is bounds-checked against the bytes at hand and
// every offset taken from the file (far pointers, code addresses, table
// indices) is range-checked before use: a forged checksum must not turn into a
// wild read. Name patterns are checked to hold exactly the conversions they
// are used with before they are ever formatted, and they are formatted here by
// hand, never through printf.
//
// Layout of the executable as read here (file offsets, little-endian):
//   0x0000  "MZ", header paragraphs word at 8 (0x2E3); load image from 0x2E30
//   0x8AFD  code: "push imm8" (0x6A, 33 or 34) sound-effect instructions
//   0xA840  effect track tables, storm effect indices and addresses
//   0xD60A  second-side intro cue tables (step words, event words)
//   0x13E32 random seed words
//   0x1D880 data segment 0x1AA5: parade tables, actor records, names, texts,
//           patterns, coordinate and timing tables (up to 0x20FA0)
#include "front/cutscene_data.h"

#include <algorithm>
#include <filesystem>
#include <initializer_list>
#include <set>
#include <stdexcept>
#include <string_view>
#include <system_error>

#include <zlib.h>

#include "data/game_installation.h"
#include "data/read_only_data.h"
#include "data/russian_translation.h"
#include "formats/dos_text.h"

namespace kestrin {

namespace {

using Bytes = std::vector<std::uint8_t>;

[[noreturn]] void unavailable() {
    throw std::runtime_error(VornCutsceneData::kUnavailable);
}

constexpr std::uint64_t kHeaderParagraphs = 0x2E3;
constexpr std::uint64_t kDataSegment = 0x1AA5;
constexpr std::uint64_t kCodeBase = 0x8970;  // file offset of code address 0
constexpr std::uint64_t kPatternBytes = 24;

void validControls(const std::string& text) {
    VornDosText::validateControls(text, VornLanguage::english);
}

// Bounded access to the executable's bytes: every read outside the file
// refuses the executable.
class Image {
public:
    explicit Image(const Bytes& bytes) : bytes_(bytes) {}

    std::uint64_t size() const { return bytes_.size(); }

    std::uint8_t byte(std::uint64_t at) const {
        if (at >= size()) unavailable();
        return bytes_[at];
    }

    std::uint16_t word(std::uint64_t at) const {
        if (at >= size() || size() - at < 2) unavailable();
        return std::uint16_t(bytes_[at] | (bytes_[at + 1] << 8));
    }

    std::int16_t signedWord(std::uint64_t at) const { return std::int16_t(word(at)); }

    // The bytes from `from` up to the first NUL, which must lie before `end`.
    std::string string(std::uint64_t from, std::uint64_t end) const {
        if (from >= end || end > size()) unavailable();
        const auto first = bytes_.begin() + std::ptrdiff_t(from);
        const auto last = bytes_.begin() + std::ptrdiff_t(end);
        const auto nul = std::find(first, last, std::uint8_t(0));
        if (nul == last) unavailable();
        return std::string(first, nul);
    }

    struct FarPointer {
        std::uint64_t offset = 0;
        std::uint64_t segment = 0;
        // The file offset it designates in the load image.
        std::uint64_t file() const { return (segment + kHeaderParagraphs) * 16 + offset; }
    };

    FarPointer farPointer(std::uint64_t at) const { return {word(at), word(at + 2)}; }

    // The 8-bit immediate of a "push imm8" at code address `address`: one of
    // the two sound effects 33 and 34.
    std::uint8_t pushedEffect(std::uint64_t address) const {
        if (address < 0x18D || address > 0x6B5) unavailable();
        if (byte(address + kCodeBase) != 0x6A) unavailable();
        const std::uint8_t value = byte(address + kCodeBase + 1);
        if (value != 33 && value != 34) unavailable();
        return value;
    }

private:
    const Bytes& bytes_;
};

// A data-segment far pointer whose offset must lie in [low, high]; returns
// the file offset.
std::uint64_t dataPointer(const Image& image, std::uint64_t at, std::uint64_t low,
                          std::uint64_t high) {
    const Image::FarPointer pointer = image.farPointer(at);
    if (pointer.segment != kDataSegment || pointer.offset < low || pointer.offset > high) {
        unavailable();
    }
    return pointer.file();
}

// One conversion of a name pattern and the number it prints.
struct Conversion {
    std::string_view text;  // "%02u", "%d", "%03d", "%c", ...
    std::uint32_t value = 0;
};

// Prints one trusted conversion text ('%', optional '0', width digits, then d,
// u or c) the way the DOS program's printf did for these small values.
std::string convert(std::string_view conversion, std::uint32_t value) {
    const char kind = conversion.back();
    if (kind == 'c') return std::string(1, char(value));
    std::size_t p = 1;
    const bool zero = p < conversion.size() && conversion[p] == '0';
    if (zero) ++p;
    std::size_t width = 0;
    while (p + 1 < conversion.size()) width = width * 10 + std::size_t(conversion[p++] - '0');
    std::string digits = std::to_string(value);
    if (digits.size() < width) digits.insert(0, width - digits.size(), zero ? '0' : ' ');
    return digits;
}

// Numbers a name pattern taken from the file. The pattern must hold exactly
// the given conversions in order and no other '%'; anything else refuses the
// data rather than reach a formatter. The result must fit the original 32-byte
// buffer with its NUL: 1..31 characters.
std::string printName(std::string_view pattern, std::initializer_list<Conversion> conversions) {
    std::string result;
    auto next = conversions.begin();
    for (std::size_t i = 0; i < pattern.size();) {
        if (pattern[i] != '%') {
            result += pattern[i++];
            continue;
        }
        if (next == conversions.end() || pattern.substr(i, next->text.size()) != next->text) {
            unavailable();
        }
        result += convert(next->text, next->value);
        i += next->text.size();
        ++next;
    }
    if (next != conversions.end() || result.empty() || result.size() > 31) unavailable();
    return result;
}

// A name pattern at [at, at + 24) holding exactly one '%', where `conversion` begins.
std::string pattern(const Image& image, std::uint64_t at, std::string_view conversion) {
    std::string text = image.string(at, at + kPatternBytes);
    const std::size_t percent = text.find('%');
    if (percent == std::string::npos || text.find('%', percent + 1) != std::string::npos ||
        std::string_view(text).substr(percent, conversion.size()) != conversion) {
        unavailable();
    }
    return text;
}

// The hand and marble patterns: "%02u" at index 4 and no other '%' anywhere,
// so no conversion but the one numbered can reach the output.
std::string numberedAtFour(const Image& image, std::uint64_t from, std::uint64_t end) {
    std::string text = image.string(from, end);
    if (text.find('%') != 4 || text.compare(4, 4, "%02u") != 0 ||
        text.find('%', 5) != std::string::npos) {
        unavailable();
    }
    return text;
}

// Consecutive non-empty strings from `from`, each ending at its NUL before
// `limit`, read while the position is below `limit` and fewer than `most`.
std::vector<std::string> consecutive(const Image& image, std::uint64_t& position,
                                     std::uint64_t limit, std::size_t most) {
    std::vector<std::string> names;
    while (position < limit && names.size() < most) {
        std::string name = image.string(position, limit);
        if (name.empty()) unavailable();
        position += name.size() + 1;
        names.push_back(std::move(name));
    }
    return names;
}

template <std::size_t N>
void cues(const Image& image, std::array<VornCutsceneData::Umbrane::Cue, N>& table,
          std::uint64_t steps, std::uint64_t events, std::uint16_t rawLow, std::uint16_t rawHigh,
          std::initializer_list<std::uint16_t> allowed, std::uint16_t lastStep) {
    std::set<std::uint16_t> seen;
    for (std::size_t i = 0; i < N; ++i) {
        const std::uint16_t step = image.word(steps + 2 * i);
        const std::uint16_t raw = image.word(events + 2 * i);
        const std::uint16_t event = std::uint16_t(raw + 0xA8C0);
        if (raw < rawLow || raw > rawHigh ||
            std::find(allowed.begin(), allowed.end(), event) == allowed.end() || step > lastStep ||
            !seen.insert(step).second) {
            unavailable();
        }
        table[i] = {step, event};
    }
}

void checkIdentity(const Bytes& exe) {
    if (exe.size() != VornCutsceneData::kExecutableBytes || exe[0] != 'M' || exe[1] != 'Z' ||
        (exe[8] | (exe[9] << 8)) != kHeaderParagraphs) {
        unavailable();
    }
    const std::uint32_t crc =
        std::uint32_t(crc32(crc32(0, nullptr, 0), exe.data(), uInt(exe.size())));
    if (crc != VornCutsceneData::kExecutableCrc) unavailable();
}

void readHollin(const Image& image, VornCutsceneData& data) {
    static constexpr std::array<std::uint64_t, 26> kNames{
        0x1F645, 0x1F656, 0x1F677, 0x1F682, 0x1F68E, 0x1F697, 0x1F6A1, 0x1F6AA, 0x1F6B7,
        0x1F6BF, 0x1F6C7, 0x1F6D1, 0x1F6DC, 0x1F6E5, 0x1F6EE, 0x1F6FB, 0x1F708, 0x1F712,
        0x1F71C, 0x1F726, 0x1F730, 0x1F73A, 0x1F745, 0x1F74F, 0x1F7B3, 0x1F7BF};
    for (std::size_t i = 0; i < kNames.size(); ++i) {
        data.hollinNames[i] = image.string(kNames[i], kNames[i] + 32);
    }
    for (std::size_t i = 0; i < data.speechNames.size(); ++i) {
        const std::uint64_t at = dataPointer(image, 0x1F540 + 4 * i, 0x1D3D, 0x1DC4);
        data.speechNames[i] = image.string(at, 0x1F645);
        const std::uint8_t row = image.byte(0x1F578 + i);
        if (row > 7) unavailable();
        data.speechTalkRows[i] = row;
    }
    for (std::size_t row = 0; row < data.talkFrames.size(); ++row) {
        for (std::size_t k = 0; k < data.talkFrames[row].size(); ++k) {
            const std::uint64_t index = row * 31 + k;
            const std::uint8_t frame = image.byte(0x1F448 + index);
            if (frame > 4) unavailable();
            data.talkFrames[row][k] = frame;
            data.talkDelays[row][k] = image.word(0x1F258 + 2 * index);
        }
    }
    for (std::size_t k = 0; k < 16; ++k) {
        data.pairFirst[k] = image.byte(0x1F586 + k);
        data.pairSecond[k] = image.byte(0x1F596 + k);
        data.pairCommon[k] = image.byte(0x1F5A6 + k);
    }
    data.hollinText = image.string(0x1F759, 0x1F7B3);
    validControls(data.hollinText);
    data.captionFormat = image.string(0x20F60, 0x20FA0);
    validControls(data.captionFormat);
    const std::size_t percent = data.captionFormat.find('%');
    if (percent == std::string::npos || data.captionFormat.compare(percent, 2, "%s") != 0 ||
        data.captionFormat.find('%', percent + 1) != std::string::npos) {
        unavailable();
    }
    data.handFormat = numberedAtFour(image, 0x1F003, 0x1F010);
    data.marbleFormat = numberedAtFour(image, 0x1F010, 0x1F020);
}

void readUmbrane(const Image& image, VornCutsceneData::Umbrane& umbrane) {
    std::uint64_t position = 0x1FEB8;
    const std::vector<std::string> names = consecutive(image, position, 0x2023D, 83);
    if (names.size() != 83 || position != 0x2023D) unavailable();
    std::copy(names.begin(), names.end(), umbrane.names.begin());
    if (names[63] != "bird%02d.int" || names[64] != "drop%d.int" || names[82] != "wfire%u.int") {
        unavailable();
    }
    umbrane.names[83] = image.string(0x1EF83, 0x1EFA0);
    umbrane.names[84] = image.string(0x1EF78, 0x1EF83);
    umbrane.names[85] = image.string(0x1F217, 0x1F230);
    umbrane.names[86] = image.string(0x1F202, 0x1F217);

    for (std::size_t r = 0; r < 3; ++r) {
        for (std::size_t k = 0; k < 12; ++k) {
            umbrane.orbTitle[r][k] = image.signedWord(0x1FB60 + 2 * (r * 12 + k));
        }
        for (std::size_t k = 0; k < 15; ++k) {
            umbrane.pyramidZoom[r][k] = image.word(0x1FBA8 + 2 * (r * 15 + k));
        }
    }
    for (std::size_t k = 0; k < 10; ++k) {
        umbrane.roomFirst[k] = image.word(0x1FC02 + 2 * k);
        umbrane.roomSecond[k] = image.word(0x1FC16 + 2 * k);
    }
    for (std::size_t k = 0; k < umbrane.roomFrames.size(); ++k) {
        umbrane.roomFrames[k] = image.word(0x1FC2A + 2 * k);
        if (umbrane.roomFrames[k] > 9) unavailable();
    }
    for (std::size_t r = 0; r < 8; ++r) {
        for (std::size_t k = 0; k < 32; ++k) {
            const std::int16_t value = image.signedWord(0x1FCB6 + 2 * (r * 32 + k));
            if (r == 1 && (value < 0 || value > 3)) unavailable();
            umbrane.ballPath[r][k] = value;
        }
    }
    cues(image, umbrane.birdCues, 0xD60A, 0xD618, 0x2733, 0x2761,
         {0xCFF3, 0xD001, 0xD00B, 0xD013, 0xD01A, 0xD021}, 80);
    cues(image, umbrane.logoTailCues, 0xD626, 0xD632, 0x2F7, 0x312,
         {0xABB7, 0xABBB, 0xABBF, 0xABC3, 0xABD2}, 41);
    cues(image, umbrane.logoCues, 0xD63E, 0xD646, 0x26E, 0x27D, {0xAB35, 0xAB3D, 0xAB2E}, 54);
}

void readEnding(const Image& image, VornCutsceneData::Ending& ending) {
    static constexpr std::array<std::uint64_t, 27> kNames{
        0x1F8D1, 0x1F8E9, 0x1F8F3, 0x1F93B, 0x1F92E, 0x1F924, 0x1F943, 0x1F94D, 0x1F957,
        0x1F964, 0x1F96E, 0x1F97A, 0x1F984, 0x1F990, 0x1F999, 0x1F9A2, 0x1F9AD, 0x1F9B8,
        0x1F9C3, 0x1F9CD, 0x1F9DA, 0x1F9E7, 0x1F9F1, 0x1F9FD, 0x1FA09, 0x1FA11, 0x1FA1C};
    for (std::size_t i = 0; i < kNames.size(); ++i) {
        ending.names[i] = image.string(kNames[i], kNames[i] + 24);
    }

    const std::string castle = pattern(image, 0x1F8DA, "%02u");
    const std::string pyramid = pattern(image, 0x1F8FC, "%02u");
    const std::string sprites = pattern(image, 0x1F909, "%02u");
    const std::string trio = pattern(image, 0x1F916, "%d");
    const std::string stage = pattern(image, 0x1FA51, "%d");
    const std::string actorA = pattern(image, 0x1FA38, "%03d");
    const std::string actorB = pattern(image, 0x1FA41, "%03d");
    const std::string sample = pattern(image, 0x1FA4A, "%s");

    for (std::uint32_t n = 1; n <= 41; ++n) ending.castleFrames[n - 1] = printName(castle, {{"%02u", n}});
    for (std::uint32_t n = 1; n <= 20; ++n) {
        ending.pyramidFrames[n - 1] = printName(pyramid, {{"%02u", n}});
    }
    for (std::uint32_t i = 0; i < 6; ++i) {
        ending.pyramidSprites[i] = printName(sprites, {{"%02u", i + 1}});
        if (ending.pyramidSprites[i].size() < 4) unavailable();
        ending.pyramidSpritesB[i] = ending.pyramidSprites[i];
        ending.pyramidSpritesB[i][3] = 'b';
        ending.stageNames[i] = printName(stage, {{"%d", i}});
        const std::uint8_t steps = image.byte(0x1F812 + i);
        if (steps < 1 || steps > 32) unavailable();
        ending.destructionSteps[i] = steps;
    }
    for (std::uint32_t j = 0; j < 3; ++j) {
        ending.trioSprites[j] = printName(trio, {{"%d", j + 1}});
        const std::uint64_t at = dataPointer(image, 0x1F88A + 4 * j, 0x2016, 0x2033);
        ending.kingVoices[j] = image.string(at, 0x1F8B4);
        ending.randomSeed[j] = image.word(0x13E32 + 2 * j);
    }
    for (std::size_t k = 0; k < 13; ++k) {
        ending.throneA[k] = image.signedWord(0x1F818 + 2 * k);
        ending.throneB[k] = image.signedWord(0x1F832 + 2 * k);
        ending.throneC[k] = image.signedWord(0x1F84C + 2 * k);
    }
    for (std::size_t k = 0; k < 9; ++k) {
        ending.pathA[k] = image.signedWord(0x1F866 + 2 * k);
        ending.pathB[k] = image.signedWord(0x1F878 + 2 * k);
    }
    for (std::size_t k = 0; k < 8; ++k) {
        ending.paradeA[k] = std::int8_t(image.byte(0x1D91C + k));
        ending.paradeB[k] = std::int8_t(image.byte(0x1D924 + k));
    }
    ending.startState = image.byte(0x1D92C);
    if (ending.startState > 7) unavailable();
    ending.textA = image.string(0x1FA5B, 0x1FAE3);
    validControls(ending.textA);
    ending.textB = image.string(0x1FAE3, 0x1FC00);
    validControls(ending.textB);

    ending.stormEffects.fill(0);
    for (std::size_t k = 0; k < 5; ++k) {
        const std::uint16_t index = image.word(0xA8BA + 2 * k);
        if (index >= ending.stormEffects.size()) unavailable();
        ending.stormEffects[index] = image.pushedEffect(image.word(0xA8C4 + 2 * k));
    }
    static constexpr std::array<std::uint64_t, 4> kTracks{0xA89A, 0xA87C, 0xA85E, 0xA840};
    static constexpr std::array<std::uint16_t, 4> kEndMarks{0x3BB, 0x4B2, 0x5B2, 0x6B5};
    for (std::size_t g = 0; g < 4; ++g) {
        ending.effectTracks[g].fill(0);
        const std::size_t entries = g == 0 ? 16 : 15;
        for (std::size_t i = 0; i < entries; ++i) {
            const std::uint16_t address = image.word(kTracks[g] + 2 * i);
            ending.effectTracks[g][i] = address == kEndMarks[g] ? 0 : image.pushedEffect(address);
        }
    }

    const std::size_t prefix = sample.find('%');
    for (std::size_t k = 0; k < ending.actors.size(); ++k) {
        VornCutsceneData::Ending::Actor& actor = ending.actors[k];
        actor.slot = image.byte(0x1F7C8 + k);
        if (actor.slot > 89) unavailable();
        const std::uint64_t at = 0x1D94E + 40 * std::uint64_t(actor.slot);
        for (std::size_t b = 0; b < actor.record.size(); ++b) actor.record[b] = image.byte(at + b);
        if (actor.record[1] > 89) unavailable();
        actor.spriteA = printName(actorA, {{"%03d", actor.record[1]}});
        actor.spriteB = printName(actorB, {{"%03d", actor.record[1]}});
        const Image::FarPointer pointer{
            std::uint64_t(actor.record[4] | (actor.record[5] << 8)),
            std::uint64_t(actor.record[6] | (actor.record[7] << 8))};
        const std::uint64_t name = pointer.file();
        if (name < 0x1D880 || name > 0x1F7C7) unavailable();
        actor.sample = sample.substr(0, prefix) +
                       image.string(name, std::min<std::uint64_t>(name + 32, image.size())) +
                       sample.substr(prefix + 2);
    }
}

void readUmbraneEnding(const Image& image, VornCutsceneData::UmbraneEnding& ending) {
    std::uint64_t position = 0x203DA;
    ending.names = consecutive(image, position, 0x208C2, 122);
    if (ending.names.size() != 121) unavailable();
    for (std::size_t i = 0; i < 2; ++i) {
        const std::uint64_t at = image.farPointer(0x2023E + 4 * i).file();
        if (at < 0x20246 || at > 0x203D9) unavailable();
        ending.texts[i] = image.string(at, 0x203DA);
        validControls(ending.texts[i]);
    }
    ending.lines[0] = image.string(0x1EFB6, 0x1EFDB);
    validControls(ending.lines[0]);
    ending.lines[1] = image.string(0x1EFDB, 0x1F003);
    validControls(ending.lines[1]);
}

void readWorldEnding(const Image& image, VornCutsceneData::WorldEnding& ending) {
    std::uint64_t position = 0x208C2;
    ending.names = consecutive(image, position, 0x20F60, 106);
    const std::vector<std::string>& names = ending.names;
    if (names.size() != 106 || names[24] != "cd1%c1.eg2" || names[27] != "cd2%c1.eg2" ||
        names[28] != "cd2%c2.eg2" || names[34] != "cd3%c%d.eg2" || names[103] != "white.pal") {
        unavailable();
    }
    for (std::size_t i = 0; i < 4; ++i) {
        ending.formats[i] = names[i];
        if (ending.formats[i].find("%s") == std::string::npos) unavailable();
        validControls(ending.formats[i]);
    }
    ending.title = names[8];
    validControls(ending.title);
    static constexpr std::array<std::size_t, 8> kTexts{21, 22, 51, 53, 55, 57, 61, 104};
    for (std::size_t i = 0; i < kTexts.size(); ++i) {
        ending.texts[i] = names[kTexts[i]];
        validControls(ending.texts[i]);
    }
}

// Whole bytes of an installed file, at most 1 MiB; any failure to read them
// refuses the executable.
Bytes readWhole(const ReadOnlyDataFile& file, const char* tooLarge) {
    std::unique_ptr<ReadOnlyDataStream> stream;
    try {
        stream = file.open();
    } catch (const std::exception&) {
        unavailable();
    }
    if (stream->size() > VornCutsceneData::kMaxFileBytes) throw std::runtime_error(tooLarge);
    Bytes bytes(stream->size());
    try {
        if (stream->read(bytes.data(), bytes.size()) != bytes.size()) unavailable();
    } catch (const std::exception&) {
        unavailable();
    }
    return bytes;
}

// The one admitted entry of the program folder named "vorn.exe" in any ASCII
// letter case; two such entries, one that is not a regular file, or one that
// could not be read, refuse the installation.
const VornAdmittedFolder::Entry& findExecutable(const VornAdmittedFolder& folder) {
    const std::vector<const VornAdmittedFolder::Entry*> found = folder.matching("vorn.exe");
    if (found.size() != 1 || found.front()->type != std::filesystem::file_type::regular || found.front()->failure) {
        unavailable();
    }
    return *found.front();
}

}  // namespace

VornCutsceneData VornCutsceneData::installed(const GameInstallation& installation) {
    if (!installation.uiModule || !installation.vornCfg) unavailable();
    std::shared_ptr<const VornAdmittedFolder> folder;
    try {
        folder = vornProgramFiles(installation);
    } catch (const std::exception&) {
        unavailable();
    }
    const VornAdmittedFolder::Entry& executable = findExecutable(*folder);
    const Bytes cfg = readWhole(*installation.vornCfg, kMalformedCfg);
    // A file above the bound was listed but not read: refused unread.
    if (executable.file.size > kMaxFileBytes) throw std::runtime_error(kUnavailable);
    const Bytes exe = readWhole(executable.file, kUnavailable);
    VornCutsceneData data = parse(exe, cfg);
    if (installation.translation) {
        // Identified and kept whole when the translation was opened.
        const Bytes& translated = installation.translation->vornExeBytes();
        if (translated.size() > kMaxFileBytes) throw std::runtime_error(kUnavailable);
        data.applyRussianText(translated);
    }
    return data;
}

namespace {

// The caption records of both sides lie in a resource the executable lists
// among the second side's ending resources (that ending loads it by name
// before it types its first caption). The first side keeps the same name in
// its own archive.
void readCaptionResources(VornCutsceneData& data) {
    const auto& names = data.umbraneEnding.names;
    const auto listed = std::find(names.begin(), names.end(), "special.bin");
    if (listed == names.end()) unavailable();
    data.hollinCaptions = *listed;
    data.umbraneCaptions = *listed;
}

}  // namespace

VornCutsceneData VornCutsceneData::parse(const Bytes& exe, const Bytes& cfg) {
    checkIdentity(exe);
    if (cfg.size() != 29 && cfg.size() != 30) throw std::runtime_error(kMalformedCfg);

    VornCutsceneData data;
    data.digitalDevice = std::uint32_t(cfg[0] | (cfg[1] << 8));
    data.musicDevice = std::uint32_t(cfg[4] | (cfg[5] << 8));
    const Image image(exe);
    readHollin(image, data);
    readUmbrane(image, data.umbrane);
    readEnding(image, data.ending);
    readUmbraneEnding(image, data.umbraneEnding);
    readWorldEnding(image, data.worldEnding);
    readCaptionResources(data);
    return data;
}

std::string VornCutsceneData::hand(std::uint32_t n) const {
    if (n > 15) unavailable();
    return printName(handFormat, {{"%02u", n}});
}

std::string VornCutsceneData::marble(std::uint32_t n) const {
    if (n < 1 || n > 4) unavailable();
    return printName(marbleFormat, {{"%02u", n}});
}

std::string VornCutsceneData::Umbrane::bird(std::uint32_t n) const {
    if (n < 1 || n > 11) unavailable();
    return printName(names[birdPattern], {{"%02d", n}});
}

std::string VornCutsceneData::Umbrane::drop(std::uint32_t n) const {
    if (n < 1 || n > 4) unavailable();
    return printName(names[dropPattern], {{"%d", n}});
}

std::string VornCutsceneData::Umbrane::fire(std::uint32_t n) const {
    if (n < 1 || n > 7) unavailable();
    return printName(names[firePattern], {{"%u", n}});
}

const std::string& VornCutsceneData::UmbraneEnding::resource(const char* name) const {
    const std::string_view wanted(name);
    for (const std::string& entry : names) {
        if (entry == wanted) return entry;
    }
    throw std::runtime_error("Missing Umbrane ending resource: " + std::string(wanted));
}

const std::string& VornCutsceneData::WorldEnding::resource(const char* name) const {
    const std::string_view wanted(name);
    for (const std::string& entry : names) {
        if (entry == wanted) return entry;
    }
    throw std::runtime_error("Missing World ending resource: " + std::string(wanted));
}

std::string VornCutsceneData::WorldEnding::cd(std::uint32_t scene, std::uint32_t part) const {
    if (names.size() < 35) unavailable();
    const auto letter = [](std::uint32_t n) { return std::uint32_t('a' + n); };
    if (scene == 1 && part <= 3) return printName(names[24], {{"%c", letter(part)}});
    if (scene == 2 && part <= 25) return printName(names[27], {{"%c", letter(part)}});
    if (scene == 2 && part <= 33) return printName(names[28], {{"%c", letter(part - 26)}});
    if (scene == 2 && part == 34) return names[29];
    if (scene == 3 && part <= 66) {
        return printName(names[34], {{"%c", letter(part % 26)}, {"%d", part / 26 + 1}});
    }
    unavailable();
}

}  // namespace kestrin
