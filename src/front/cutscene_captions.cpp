// Caption resources and the Russian cutscene texts.
//
// The translated executable is accepted only as the one known build (size,
// header, CRC-32), so its texts sit at fixed file offsets; every read is still
// bounded by the bytes at hand, and the two far pointers must lead exactly
// where that build keeps its texts, so a forged checksum cannot steer a read.
#include <algorithm>
#include <stdexcept>
#include <string_view>

#include <zlib.h>

#include "formats/dos_text.h"
#include "front/cutscene_data.h"

namespace kestrin {

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::size_t kMaxCaptionBytes = 65535;
constexpr std::size_t kFirstCaptionWindow = 800;
constexpr std::uint64_t kRussianHeaderParagraphs = 0x2BE;
constexpr std::uint64_t kRussianDataSegment = 0x19AF;
constexpr std::uint64_t kRussianDataStart = 0x1C6D0;
constexpr std::uint64_t kRussianTextReach = 1024;

[[noreturn]] void introUnavailable() {
    throw std::runtime_error(VornCutsceneData::kUnavailable);
}

std::uint16_t russianWord(const Bytes& bytes, std::uint64_t at) {
    if (at + 2 > bytes.size()) introUnavailable();
    return std::uint16_t(bytes[at] | (bytes[at + 1] << 8));
}

bool isRussianExecutable(const Bytes& bytes) {
    if (bytes.size() != VornCutsceneData::kRussianExecutableBytes) return false;
    if (bytes[0] != 'M' || bytes[1] != 'Z' || russianWord(bytes, 8) != kRussianHeaderParagraphs) {
        return false;
    }
    const auto crc = crc32(crc32(0L, Z_NULL, 0), bytes.data(), uInt(bytes.size()));
    return crc == VornCutsceneData::kRussianExecutableCrc;
}

// The file offset a far pointer at `at` designates; it must be `expected`.
std::uint64_t russianFarPointer(const Bytes& bytes, std::uint64_t at, std::uint64_t expected) {
    const std::uint16_t offset = russianWord(bytes, at);
    const std::uint16_t segment = russianWord(bytes, at + 2);
    if (segment != kRussianDataSegment || kRussianDataStart + offset != expected) introUnavailable();
    return expected;
}

// The Russian text at `at`, checked against the English text it replaces.
std::string russianReplacement(const Bytes& bytes, std::uint64_t at, const std::string& english) {
    const std::uint64_t end = std::min<std::uint64_t>(bytes.size(), at + kRussianTextReach);
    if (at >= end) introUnavailable();
    const auto first = bytes.begin() + std::ptrdiff_t(at);
    const auto last = bytes.begin() + std::ptrdiff_t(end);
    const auto nul = std::find(first, last, std::uint8_t(0));
    if (nul == last) introUnavailable();
    std::string text(first, nul);
    VornDosText::validateControls(text, VornLanguage::russian);
    if (text.empty() || VornDosText::formatSignature(text) != VornDosText::formatSignature(english)) {
        introUnavailable();
    }
    return text;
}

}  // namespace

VornCutsceneData::Captions VornCutsceneData::captions(const Bytes& bytes, VornLanguage language) {
    if (bytes.empty() || bytes.size() > kMaxCaptionBytes || bytes.back() != 0) {
        throw std::runtime_error("Malformed cutscene captions");
    }
    Captions result;
    std::size_t start = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] != 0) continue;
        std::string record(bytes.begin() + std::ptrdiff_t(start), bytes.begin() + std::ptrdiff_t(i));
        VornDosText::validateControls(record, language);
        result.offsets.push_back(std::uint16_t(start));
        result.records.push_back(std::move(record));
        start = i + 1;
    }
    return result;
}

const std::string& VornCutsceneData::Captions::record(std::uint32_t index, std::uint32_t bound) const {
    if (index >= records.size() || records[index].empty() ||
        std::uint64_t(records[index].size()) + 1 > bound) {
        throw std::runtime_error("Invalid cutscene caption record");
    }
    return records[index];
}

std::string VornCutsceneData::firstCaption(const Bytes& bytes, VornLanguage language) {
    const auto last = bytes.begin() + std::ptrdiff_t(std::min(bytes.size(), kFirstCaptionWindow));
    const auto nul = std::find(bytes.begin(), last, std::uint8_t(0));
    if (nul == last) introUnavailable();
    if (nul == bytes.begin()) throw std::runtime_error("Empty Hollin intro caption record");
    std::string record(bytes.begin(), nul);
    VornDosText::validateControls(record, language);
    return record;
}

void VornCutsceneData::applyRussianText(const Bytes& bytes) {
    if (!isRussianExecutable(bytes)) throw std::runtime_error(kRussianUnavailable);
    // Built on a copy so that a refused text leaves this value untouched.
    VornCutsceneData next = *this;
    const auto replace = [&bytes](std::string& field, std::uint64_t at) {
        field = russianReplacement(bytes, at, field);
    };
    replace(next.hollinText, 0x1E8C6);
    replace(next.captionFormat, 0x1FCCA);
    next.russian = true;
    replace(next.ending.textA, 0x1F861);
    replace(next.ending.textB, 0x1E84D);
    replace(next.umbraneEnding.texts[0], russianFarPointer(bytes, 0x1F030, 0x1F038));
    replace(next.umbraneEnding.texts[1], russianFarPointer(bytes, 0x1F034, 0x1F123));
    replace(next.umbraneEnding.lines[0], 0x1F965);
    replace(next.umbraneEnding.lines[1], 0x1E926);
    static constexpr std::array<std::uint64_t, 4> kFormats{0x1F6B4, 0x1F6C4, 0x1F6D4, 0x1F6E4};
    for (std::size_t i = 0; i < kFormats.size(); ++i) replace(next.worldEnding.formats[i], kFormats[i]);
    replace(next.worldEnding.title, 0x1F719);
    static constexpr std::array<std::uint64_t, 8> kTexts{0x1E54B, 0x217B1, 0x1F8E3, 0x1F99E,
                                                         0x1F9D9, 0x1FA2C, 0x1DE54, 0x1DDC6};
    for (std::size_t i = 0; i < kTexts.size(); ++i) replace(next.worldEnding.texts[i], kTexts[i]);
    *this = std::move(next);
}

}  // namespace kestrin
