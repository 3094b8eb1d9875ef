// Structure-keeping merge rules for translated archive members.
#include "data/translation_layer.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "common/types.h"
#include "data/cc_readers.h"

namespace kestrin {

namespace {

// Decides for one kind of member at a time whether translated bytes may stand in for the CD bytes,
// and builds the result. vornLayerMerge picks the rule by format. The string, picture, raw picture
// and font rules check the pair and return the translated bytes whole; the New Game, monster and
// mirror rules copy the CD bytes and overwrite just the leading bytes of their records. A broken
// rule leaves through refuse, which throws, so a half-merged result is never returned. The inputs
// are read only and no state is kept between calls.
constexpr std::size_t kRawPictureBytes = 64000;
constexpr std::size_t kOneBankFont = 4352;
constexpr std::size_t kTwoBankFont = 8704;
constexpr std::uint16_t kMazeChrId = 0xD621;  // "maze.chr"
constexpr std::size_t kCharacterRecord = 354;
constexpr std::size_t kCharacterHead = 16;
constexpr std::size_t kMonsterRecord = 60;
constexpr std::size_t kMonsterHead = 16;
constexpr std::size_t kMirrorRecord = 32;
constexpr std::size_t kMirrorWord = 28;

// Never returns, so a check that calls it works as a guard: the code after it may rely on the
// condition it tested.
[[noreturn]] void refuse(VornLayerFormat format, const std::string& detail) {
    throw std::runtime_error(std::string("Russian ") + vornLayerFormatName(format) +
                             " entry does not keep the CD structure: " + detail);
}

// Stands for the number of strings, taking one zero byte as the end of one string: "A", 0, "B", 0
// counts as 2. Text after the last zero is not counted.
std::size_t zeroBytes(const std::vector<std::uint8_t>& bytes) {
    return static_cast<std::size_t>(std::count(bytes.begin(), bytes.end(), std::uint8_t{0}));
}

// A sprite's frame directory: a non-zero frame count, then two cell offsets
// per frame, every one inside the member.
void requireFrames(const std::vector<std::uint8_t>& bytes, const char* label, std::size_t& count) {
    if (bytes.size() < 2) {
        refuse(VornLayerFormat::Picture, std::string(label) + " sprite has no frame count");
    }
    count = READ_LE_UINT16(bytes.data());
    // The directory takes 2 bytes for the count and 4 for each frame, so 3 frames need at least 14
    // bytes. Passing this keeps the offset reads below inside the member.
    if (count == 0 || bytes.size() < 4 * count + 2) {
        refuse(VornLayerFormat::Picture, std::string(label) + " sprite index is truncated");
    }
    for (std::size_t i = 0; i < 2 * count; ++i) {
        if (READ_LE_UINT16(bytes.data() + 2 + 2 * i) >= bytes.size()) {
            refuse(VornLayerFormat::Picture, std::string(label) + " sprite cell lies outside the resource");
        }
    }
}

std::vector<std::uint8_t> mergeStrings(VornLayerFormat format, const std::vector<std::uint8_t>& cd,
                                       const std::vector<std::uint8_t>& translated) {
    // Only the number of strings has to agree; their lengths may differ, since the translated
    // bytes replace the member whole.
    if (zeroBytes(cd) != zeroBytes(translated)) {
        refuse(format, "string count differs");
    }
    return translated;
}

std::vector<std::uint8_t> mergePicture(const std::vector<std::uint8_t>& cd,
                                       const std::vector<std::uint8_t>& translated) {
    std::size_t cdFrames = 0;
    std::size_t translatedFrames = 0;
    requireFrames(cd, "CD", cdFrames);
    requireFrames(translated, "translated", translatedFrames);
    // Extra translated frames are accepted. Fewer would leave a frame number that is valid for the
    // CD sprite without a picture.
    if (translatedFrames < cdFrames) {
        refuse(VornLayerFormat::Picture, "fewer frames than the CD");
    }
    return translated;
}

std::vector<std::uint8_t> mergeFont(const std::vector<std::uint8_t>& cd,
                                    const std::vector<std::uint8_t>& translated) {
    // Must come before the comparison below: the fixed ranges are inside both buffers only when
    // the sizes are exactly these.
    if (cd.size() != kOneBankFont || translated.size() != kTwoBankFont) {
        refuse(VornLayerFormat::Font, "not a one-bank CD font and a two-bank translated font");
    }
    // Where the English bank's glyph data sits in each layout.
    struct Range {
        std::size_t cd, translated, length;
    };
    // The four ranges cover the whole CD font (2048 + 2048 + 128 + 128 = 4352). In the translated
    // layout each is followed by an equally long stretch that is not compared, such as bytes 2048
    // to 4095 after the first range.
    static constexpr Range kEnglishBank[] = {
        {0, 0, 2048}, {2048, 4096, 2048}, {4096, 8192, 128}, {4224, 8448, 128}};
    for (const Range& r : kEnglishBank) {
        if (std::memcmp(cd.data() + r.cd, translated.data() + r.translated, r.length) != 0) {
            refuse(VornLayerFormat::Font, "English bank differs from the CD font");
        }
    }
    return translated;
}

std::vector<std::uint8_t> mergeNewGame(const std::vector<std::uint8_t>& cd,
                                       const std::vector<std::uint8_t>& translated) {
    const std::vector<CcEntry> cdIndex = ccIndex(cd.data(), cd.size());
    const std::vector<CcEntry> translatedIndex = ccIndex(translated.data(), translated.size());
    const CcEntry* cdChr = findEntry(cdIndex, kMazeChrId);
    const CcEntry* trChr = findEntry(translatedIndex, kMazeChrId);
    if (cdChr == nullptr || trChr == nullptr) {
        refuse(VornLayerFormat::NewGameContainer, "maze.chr is missing");
    }
    // Each offset is tested against the buffer size before it is subtracted from it, because the
    // unsigned subtraction would otherwise wrap to a huge value and let a bad extent through. The
    // two offsets may differ; the sizes may not.
    if (cdChr->size != trChr->size || cdChr->size % kCharacterRecord != 0 ||
        cdChr->offset > cd.size() || cd.size() - cdChr->offset < cdChr->size ||
        trChr->offset > translated.size() || translated.size() - trChr->offset < trChr->size) {
        refuse(VornLayerFormat::NewGameContainer, "maze.chr extent differs or leaves the block");
    }
    std::vector<std::uint8_t> merged = cd;
    // Takes 16 of the 354 bytes of each record from the translation and leaves the other 338 as on
    // the CD. Record 2, for example, starts 708 bytes into maze.chr in both containers, whatever
    // offset each gives the member.
    for (std::size_t k = 0; k < cdChr->size / kCharacterRecord; ++k) {
        std::memcpy(merged.data() + cdChr->offset + k * kCharacterRecord,
                    translated.data() + trChr->offset + k * kCharacterRecord, kCharacterHead);
    }
    return merged;
}

std::vector<std::uint8_t> mergeMonsters(const std::vector<std::uint8_t>& cd,
                                        const std::vector<std::uint8_t>& translated) {
    if (cd.size() != translated.size() || cd.size() % kMonsterRecord != 0) {
        refuse(VornLayerFormat::MonsterTable, "record count differs");
    }
    std::vector<std::uint8_t> merged = cd;
    // The first 16 bytes of each 60-byte record come from the translation, the other 44 stay the
    // CD's. Equal sizes, checked above, keep both sides in step.
    for (std::size_t at = 0; at < merged.size(); at += kMonsterRecord) {
        std::memcpy(merged.data() + at, translated.data() + at, kMonsterHead);
    }
    return merged;
}

std::vector<std::uint8_t> mergeMirrors(const std::vector<std::uint8_t>& cd,
                                       const std::vector<std::uint8_t>& translated) {
    // The translated list may be shorter but not longer: with 96 CD bytes and 64 translated ones,
    // records 0 and 1 are merged and record 2 stays as on the CD.
    if (cd.size() % kMirrorRecord != 0 || translated.size() % kMirrorRecord != 0 ||
        cd.size() < translated.size()) {
        refuse(VornLayerFormat::MirrorList, "record count differs");
    }
    std::vector<std::uint8_t> merged = cd;
    for (std::size_t at = 0; at < translated.size(); at += kMirrorRecord) {
        const auto* word = translated.data() + at;
        // The zero has to lie within the 28 copied bytes, or a reader of the word would run on
        // into the last 4 bytes of the record, which are kept from the CD.
        if (std::find(word, word + kMirrorWord, std::uint8_t{0}) == word + kMirrorWord) {
            refuse(VornLayerFormat::MirrorList, "unterminated mirror word");
        }
        std::memcpy(merged.data() + at, word, kMirrorWord);
    }
    return merged;
}

}  // namespace

const char* vornLayerFormatName(VornLayerFormat format) {
    switch (format) {
    case VornLayerFormat::EventText: return "Event text";
    case VornLayerFormat::MapName: return "map name";
    case VornLayerFormat::StringTable: return "string table";
    case VornLayerFormat::Picture: return "picture";
    case VornLayerFormat::RawPicture: return "raw picture";
    case VornLayerFormat::Font: return "font";
    case VornLayerFormat::NewGameContainer: return "New Game container";
    case VornLayerFormat::MonsterTable: return "monster table";
    case VornLayerFormat::MirrorList: return "mirror list";
    case VornLayerFormat::KeptCd: return "kept CD";
    }
    return "unknown";
}

std::vector<std::uint8_t> vornLayerMerge(VornLayerFormat format, const std::vector<std::uint8_t>& cd,
                                         const std::vector<std::uint8_t>& translated) {
    switch (format) {
    case VornLayerFormat::EventText:
    case VornLayerFormat::MapName:
    case VornLayerFormat::StringTable:
        return mergeStrings(format, cd, translated);
    case VornLayerFormat::Picture:
        return mergePicture(cd, translated);
    case VornLayerFormat::RawPicture:
        if (cd.size() != kRawPictureBytes || translated.size() != kRawPictureBytes) {
            refuse(format, "not a 320x200 frame");
        }
        return translated;
    case VornLayerFormat::Font:
        return mergeFont(cd, translated);
    case VornLayerFormat::NewGameContainer:
        return mergeNewGame(cd, translated);
    case VornLayerFormat::MonsterTable:
        return mergeMonsters(cd, translated);
    case VornLayerFormat::MirrorList:
        return mergeMirrors(cd, translated);
    // The translated bytes are neither checked nor used, so any content is accepted here.
    case VornLayerFormat::KeptCd:
        return cd;
    }
    // Reached by a value outside the enumeration, which the message then calls "unknown". As
    // refuse does not return, no return value is needed after it.
    refuse(format, "unknown format");
}

}  // namespace kestrin
