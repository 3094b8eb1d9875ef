// MT-32 ROM catalogue, ROM sets, identification report and the synthesiser
// driver with its MIDI queue bookkeeping.
#include "audio/mt32.h"

#include <sha1.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <stdexcept>
#include <system_error>

#include "host/player_paths.h"

namespace kestrin {

namespace fs = std::filesystem;

namespace {

// Size of the bookkeeping ring and modulus of all its index arithmetic. The synthesiser must
// confirm this same size twice before it is used, because the cursors of both queues are compared
// modulo this value.
constexpr std::uint32_t kQueueEntries = 4096;
// Only the headroom check compares against this limit; sending adds to the running total without
// testing it.
constexpr std::uint64_t kSysexCapacity = 32768;

// These names are the keys that tie the catalogue to the image builder: a file is looked up by the
// short name its catalogue entry gave it, so both sides must use the same constants.
const char* const kControl = "ctrl_mt32_1_07";
const char* const kControlEven = "ctrl_mt32_1_07_a";
const char* const kControlOdd = "ctrl_mt32_1_07_b";
const char* const kPcm = "pcm_mt32";
const char* const kPcmLow = "pcm_mt32_l";
const char* const kPcmHigh = "pcm_mt32_h";

// What the player is told when MT-32 music stays silent. This host has no
// MT-32 emulator, so the first is the one a player meets; the others tell
// what an emulator behind the synthesiser seam refused.
const char* const kNoEmulator = "No MT-32 emulator here: the music stays silent.";
const char* const kRomsUnusable = "MT-32 ROMs incomplete: the music stays silent.";
const char* const kRomsRefused = "MT-32 ROMs refused: the music stays silent.";
const char* const kQueueRefused = "MT-32 queue too small: the music stays silent.";

// SHA1Data writes the digest as lowercase hexadecimal text with a terminating null, so catalogue
// digests must be lowercase too for the string comparison to match.
std::string sha1Of(const std::vector<std::uint8_t>& bytes) {
    char digest[SHA1_DIGEST_STRING_LENGTH];
    SHA1Data(bytes.data(), bytes.size(), digest);
    return digest;
}

// A cheap filter by length alone, so that files of other sizes are neither read nor hashed.
bool examinedSize(std::uint64_t size, const VornMt32Catalogue& catalogue) {
    return std::any_of(catalogue.begin(), catalogue.end(),
                       [size](const VornMt32Rom& rom) { return rom.size == size; });
}

// The whole file, or nothing when it cannot be read with exactly `size` bytes.
bool readExactly(const fs::path& path, std::uint64_t size, std::vector<std::uint8_t>& bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return false;
    }
    // The buffer is resized before the read succeeds, so after a false result its contents are not
    // usable.
    bytes.assign(size, 0);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size));
    if (static_cast<std::uint64_t>(in.gcount()) != size) {
        return false;
    }
    // One more byte means the file grew since its size was taken.
    return in.peek() == std::ifstream::traits_type::eof();
}

// The first match in candidate order wins when a ROM is present twice. The pointer leads into the
// set's file list and holds only while that list is not changed.
const VornMt32RomSet::File* firstNamed(const VornMt32RomSet& set, const char* name) {
    for (const VornMt32RomSet::File& file : set.files) {
        if (file.shortName == name) {
            return &file;
        }
    }
    return nullptr;
}

// Alternates bytes starting with the even half: {1, 3} and {2, 4} give {1, 2, 3, 4}. If one half
// is longer, its remaining bytes follow in order.
std::vector<std::uint8_t> interleave(const std::vector<std::uint8_t>& even, const std::vector<std::uint8_t>& odd) {
    std::vector<std::uint8_t> whole;
    whole.reserve(even.size() + odd.size());
    for (std::size_t i = 0; i < std::max(even.size(), odd.size()); ++i) {
        if (i < even.size()) {
            whole.push_back(even[i]);
        }
        if (i < odd.size()) {
            whole.push_back(odd[i]);
        }
    }
    return whole;
}

std::vector<std::uint8_t> concatenate(const std::vector<std::uint8_t>& low, const std::vector<std::uint8_t>& high) {
    std::vector<std::uint8_t> whole = low;
    whole.insert(whole.end(), high.begin(), high.end());
    return whole;
}

// The image of `whole`, or of the pair merged, first file first. The merge
// follows the pair role the catalogue gives the first file.
bool makeImage(const VornMt32RomSet& set, const VornMt32Catalogue& catalogue, const char* whole, const char* first,
               const char* second, VornMt32RomSet::Image& image) {
    // A complete dump takes precedence over a pair of halves, and its bytes are copied so the
    // image does not depend on the file list.
    if (const VornMt32RomSet::File* file = firstNamed(set, whole)) {
        image.bytes = file->bytes;
        image.shortName = file->shortName;
        return true;
    }
    const VornMt32RomSet::File* a = firstNamed(set, first);
    const VornMt32RomSet::File* b = firstNamed(set, second);
    if (a == nullptr || b == nullptr) {
        return false;
    }
    // Concatenation is the default, used when the catalogue does not list the first half at all.
    VornMt32RomRole role = VornMt32RomRole::LowHalf;
    for (const VornMt32Rom& rom : catalogue) {
        if (rom.shortName == first) {
            role = rom.role;
            break;
        }
    }
    image.bytes = role == VornMt32RomRole::EvenBytes ? interleave(a->bytes, b->bytes) : concatenate(a->bytes, b->bytes);
    // Two known halves do not prove a known whole, so the merged bytes are identified again. An
    // unknown result still counts as an image but carries an empty short name, which the caller's
    // name comparison rejects.
    const VornMt32Rom* merged = vornIdentifyMt32Rom(image.bytes, catalogue);
    image.shortName = merged != nullptr ? merged->shortName : std::string();
    return true;
}

// An empty or absent folder gives an empty list, and an entry whose type cannot be read is
// skipped. Listing has no error code, so a folder that exists but cannot be opened throws.
std::vector<fs::path> regularFiles(const fs::path& folder) {
    std::vector<fs::path> files;
    if (folder.empty()) {
        return files;
    }
    std::error_code error;
    if (!fs::exists(folder, error)) {
        return files;
    }
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        std::error_code kind;
        if (entry.is_regular_file(kind)) {
            files.push_back(entry.path());
        }
    }
    return files;
}

}  // namespace

// Built once on first use and kept for the life of the program, so pointers to its entries stay
// valid.
const VornMt32Catalogue& vornMt32Catalogue() {
    static const VornMt32Catalogue catalogue = {
        {kControl, 65536, "b083518fffb7f66b03c23b7eb4f868e62dc5a987", VornMt32RomRole::Whole},
        {kControlEven, 32768, "13f06b38f0d9e0fc050b6503ab777bb938603260", VornMt32RomRole::EvenBytes},
        {kControlOdd, 32768, "c55e165487d71fa88bd8c5e9c083bc456c1a89aa", VornMt32RomRole::OddBytes},
        {kPcm, 524288, "f6b1eebc4b2d200ec6d3d21d51325d5b48c60252", VornMt32RomRole::Whole},
        {kPcmLow, 262144, "3a1e19b0cd4036623fd1d1d11f5f25995585962b", VornMt32RomRole::LowHalf},
        {kPcmHigh, 262144, "2cadb99d21a6a4a6f5b61b6218d16e9b43f61d01", VornMt32RomRole::HighHalf},
    };
    return catalogue;
}

// The result points into the catalogue passed in, which must outlive it. Null means that no entry
// has both this size and this digest.
const VornMt32Rom* vornIdentifyMt32Rom(const std::vector<std::uint8_t>& bytes, const VornMt32Catalogue& catalogue) {
    if (!examinedSize(bytes.size(), catalogue)) {
        return nullptr;
    }
    const std::string digest = sha1Of(bytes);
    for (const VornMt32Rom& rom : catalogue) {
        if (rom.size == bytes.size() && rom.sha1 == digest) {
            return &rom;
        }
    }
    return nullptr;
}

VornMt32RomSet vornMt32RomSet(const std::vector<fs::path>& candidates, const VornMt32Catalogue& catalogue) {
    VornMt32RomSet set;
    for (const fs::path& candidate : candidates) {
        std::error_code error;
        const std::uintmax_t size = fs::file_size(candidate, error);
        // The error is tested first because the size is meaningless when the query failed.
        if (error || !examinedSize(size, catalogue)) {
            continue;
        }
        std::vector<std::uint8_t> bytes;
        if (!readExactly(candidate, size, bytes)) {
            continue;
        }
        if (const VornMt32Rom* rom = vornIdentifyMt32Rom(bytes, catalogue)) {
            set.files.push_back({candidate, std::move(bytes), rom->shortName});
        }
    }
    set.hasControl = makeImage(set, catalogue, kControl, kControlEven, kControlOdd, set.control);
    set.hasPcm = makeImage(set, catalogue, kPcm, kPcmLow, kPcmHigh, set.pcm);
    // Having both images is not enough: each must also have been identified as the expected whole
    // ROM, which catches merged halves that hash to nothing known.
    if (!set.hasControl || !set.hasPcm || set.control.shortName != kControl || set.pcm.shortName != kPcm) {
        set.notice = kRomsUnusable;
    }
    return set;
}

// A failed lookup of the application data folder becomes an empty path, which the file listing
// treats as no ROMs rather than as an error.
fs::path vornMt32RomFolder() {
    try {
        return vornWindowsAppData(true) / "Kestrin" / "roms";
    } catch (const std::exception&) {
        return {};
    }
}

// Returning null sends the constructor down its silent path before any candidate file is read.
std::unique_ptr<VornMt32Synth> vornMt32Synth() {
    return nullptr;
}

struct VornMt32::Impl {
    VornMt32RomSet roms;
    std::unique_ptr<VornMt32Synth> synth;  // null while unavailable
    // One entry per queued message, zero for a short one, so that the SysEx total can be lowered
    // by the right amount as messages are consumed.
    std::array<std::uint32_t, kQueueEntries> sysexSizes{};
    std::uint32_t first = 0;
    std::uint64_t queued = 0;
    std::uint64_t queuedSysex = 0;
    std::uint32_t readPosition = 0;
};

VornMt32::VornMt32(const fs::path& folder, const VornMt32Catalogue& catalogue, const VornMt32SynthFactory& synth)
    : VornMt32(regularFiles(folder.empty() ? vornMt32RomFolder() : folder), catalogue, synth) {}

VornMt32::VornMt32(const std::vector<fs::path>& candidates, const VornMt32Catalogue& catalogue,
                   const VornMt32SynthFactory& makeSynth)
    : impl_(std::make_unique<Impl>()) {
    // The synthesiser stays in this local until every step has succeeded. Each early return
    // destroys it and leaves the member null, which is what makes the object unavailable and
    // silent.
    std::unique_ptr<VornMt32Synth> synth = makeSynth();
    if (!synth) {
        // Whatever ROM files the player has, nothing here could play them.
        impl_->roms.notice = kNoEmulator;
        return;
    }
    impl_->roms = vornMt32RomSet(candidates, catalogue);
    if (!impl_->roms.usable()) {
        return;
    }
    // The bookkeeping ring mirrors the emulator's queue entry for entry, so
    // the queue must be exactly as large, before and after opening.
    if (synth->setQueueSize(kQueueEntries) != kQueueEntries) {
        impl_->roms.notice = kQueueRefused;
        return;
    }
    synth->configure(VornMt32Synth::Settings{});
    if (!synth->open(impl_->roms.control.bytes, impl_->roms.pcm.bytes)) {
        impl_->roms.notice = kRomsRefused;
        return;
    }
    if (synth->queueCapacity() != kQueueEntries) {
        impl_->roms.notice = kQueueRefused;
        return;
    }
    // The starting cursor is taken before anything is sent, since later renders count consumed
    // messages as the distance from it.
    impl_->readPosition = synth->queueReadPosition();
    impl_->synth = std::move(synth);
}

VornMt32::~VornMt32() = default;

bool VornMt32::available() const {
    return impl_->synth != nullptr;
}

const std::string& VornMt32::notice() const {
    return impl_->roms.notice;
}

// Converts to 32,000 Hz ticks, rounded down. Splitting off whole seconds keeps the products small:
// 1.5 s gives 32,000 + 500,000,000 * 125 / 3,906,250 = 48,000. The result wraps at 32 bits, after
// about 37 hours.
std::uint32_t VornMt32::timestamp(std::uint64_t nanoseconds) {
    const std::uint64_t ticks = (nanoseconds / 1000000000ULL) * 32000ULL + (nanoseconds % 1000000000ULL) * 125ULL / 3906250ULL;
    return static_cast<std::uint32_t>(ticks);
}

void VornMt32::sendBytes(std::uint64_t time, const std::uint8_t* bytes, std::uint64_t size) {
    Impl& m = *impl_;
    if (!m.synth || size == 0) {
        return;
    }
    const std::uint32_t stamp = timestamp(time);
    bool accepted = false;
    std::uint32_t sysex = 0;
    // A leading 0xF0 marks a SysEx message, passed on whole; anything else is packed into one
    // word, first byte lowest, so 90 3C 64 becomes 0x643C90.
    if (bytes[0] == 0xF0) {
        sysex = static_cast<std::uint32_t>(size);
        accepted = m.synth->playSysex(bytes, sysex, stamp);
    } else {
        std::uint32_t packed = bytes[0];
        if (size >= 2) {
            packed |= static_cast<std::uint32_t>(bytes[1]) << 8;
        }
        if (size >= 3) {
            packed |= static_cast<std::uint32_t>(bytes[2]) << 16;
        }
        accepted = m.synth->playMsg(packed, stamp);
    }
    // Callers are expected to ask for headroom first, so a refusal here means the accounting is
    // broken. When the music source is the caller, its pull latches this exception and turns
    // silent.
    if (!accepted || m.queued >= kQueueEntries) {
        throw std::logic_error("MT-32 MIDI queue headroom invariant failed");
    }
    // The new entry goes just past the newest one, wrapping round: with first 4090 and 10 queued,
    // the slot is 4100 % 4096 = 4.
    m.sysexSizes[(m.first + m.queued) % kQueueEntries] = sysex;
    m.queued += 1;
    m.queuedSysex += sysex;
}

void VornMt32::render(std::int16_t* out, std::size_t frames) {
    Impl& m = *impl_;
    if (!m.synth) {
        std::fill(out, out + frames * 2, 0);
        return;
    }
    m.synth->render(out, frames);
    const std::uint32_t position = m.synth->queueReadPosition();
    // Unsigned subtraction handles the cursor's wrap: from 4094 to 3 counts 5 messages. A drain of
    // all 4096 would look like zero, which is why headroom stops at one entry fewer.
    const std::uint32_t consumed = (position - m.readPosition) % kQueueEntries;
    if (consumed > m.queued) {
        throw std::logic_error("MT-32 MIDI queue cursor invariant failed");
    }
    // Messages leave in the order they were sent, so the oldest sizes are released first.
    for (std::uint32_t i = 0; i < consumed; ++i) {
        m.queuedSysex -= m.sysexSizes[m.first];
        m.first = (m.first + 1) % kQueueEntries;
    }
    m.queued -= consumed;
    m.readPosition = position;
}

bool VornMt32::hasHeadroom(std::uint64_t messages, std::uint64_t sysexBytes) const {
    const Impl& m = *impl_;
    // Without a synthesiser nothing is ever queued, and answering false would make the music
    // source defer its operations for ever.
    if (!m.synth) {
        return true;
    }
    // Guards the unsigned subtractions below, which would otherwise wrap to huge values. A request
    // for 1024 messages and 1688 SysEx bytes then passes with at most 3071 messages and 31,080
    // bytes queued.
    if (m.queued > kQueueEntries - 1 || m.queuedSysex > kSysexCapacity) {
        return false;
    }
    return kQueueEntries - 1 - m.queued >= messages && kSysexCapacity - m.queuedSysex >= sysexBytes;
}

VornMt32::Identification VornMt32::identify(const fs::path& folder) {
    return identify(folder, vornMt32Catalogue());
}

// Works from the files alone and creates no synthesiser, so ROMs can be reported on even where
// none can be played.
VornMt32::Identification VornMt32::identify(const fs::path& folder, const VornMt32Catalogue& catalogue) {
    Identification report;
    report.folder = folder.empty() ? vornMt32RomFolder() : folder;
    const std::vector<fs::path> candidates = regularFiles(report.folder);
    const VornMt32RomSet set = vornMt32RomSet(candidates, catalogue);
    // The wording depends on whether the folder held any regular file, not on which ROM is absent.
    const char* const absent = candidates.empty() ? "missing" : "wrong or incomplete";
    report.control = set.hasControl ? "identified (MT-32 control 1.07)" : absent;
    report.pcm = set.hasPcm ? "identified (MT-32 PCM)" : absent;
    return report;
}

}  // namespace kestrin
