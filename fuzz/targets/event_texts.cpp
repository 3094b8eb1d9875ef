// A map's event texts and its side's mirror destinations as the event system
// loads them. The first byte picks the map (side, a number below or above
// 100), which of the three resources exist and whether they come through the
// side reader or the plain one; two little-endian u16 lengths follow, then
// the ordinary texts, the large texts and the mirror table (the rest).
#include <algorithm>
#include <stdexcept>

#include "events/event_texts.h"
#include "fuzz_target.h"
#include "support/events/event_file.h"

namespace kestrin::fuzz {
namespace {

// Cuts one input into a flag byte and three resources, then loads a map's texts through readers
// that hand those pieces out by name. The flags decide the identity, the readers' answers and
// which loader constructor is used. The readers capture locals of run by reference, so the loader
// must not outlive that call. pieced writes seeds in the layout split reads, so the two have to
// change together.
enum : std::uint8_t {
    kUmbrane = 1,
    kHighMap = 2,
    kNoTexts = 4,
    kNoLarge = 8,
    kNoMirrors = 16,
    kSideReader = 32,
};

const std::initializer_list<std::string_view> kRefusals = {"Malformed mirror destination table",
                                                           "Unterminated mirror destination name"};

struct Pieces {
    Bytes texts, large, mirrors;
};

// Short input is no error: a missing length byte counts as zero, and a piece longer than what is
// left is cut to it. The bytes 03 00 01 00 41 42 give lengths 3 and 1, so texts takes 41 42 and
// the other two pieces come out empty.
Pieces split(Input rest) {
    std::size_t at = 0;
    const auto length = [&] {
        const std::size_t n = std::min<std::size_t>(2, rest.size() - at);
        std::size_t value = 0;
        // Widened before the shift, low byte first: 34 12 reads as 0x1234.
        for (std::size_t k = 0; k < n; ++k) value |= std::size_t{rest[at + k]} << (8 * k);
        at += n;
        return value;
    };
    // Each call moves the shared position on, so both lengths must be read in this order and
    // before the first piece is taken.
    const std::size_t textBytes = length();
    const std::size_t largeBytes = length();
    const auto take = [&](std::size_t count) {
        const std::size_t n = std::min(count, rest.size() - at);
        Bytes piece(rest.begin() + static_cast<std::ptrdiff_t>(at), rest.begin() + static_cast<std::ptrdiff_t>(at + n));
        at += n;
        return piece;
    };
    Pieces pieces;
    pieces.texts = take(textBytes);
    pieces.large = take(largeBytes);
    pieces.mirrors = take(rest.size() - at);
    return pieces;
}

void run(Input input) {
    // The flag byte has to exist before input[0] and subspan(1) are used.
    if (input.empty()) return;
    const std::uint8_t flags = input[0];
    const Pieces pieces = split(input.subspan(1));
    const VornMapIdentity identity{(flags & kUmbrane) ? VornSide::Umbrane : VornSide::Hollin,
                                   static_cast<std::uint16_t>((flags & kHighMap) ? 123 : 7)};
    const std::string textName = VornEventTextLoader::resourceNameForMap(identity);
    const std::string largeName = VornEventTextLoader::largeResourceNameForMap(identity);
    // An absent resource is nullopt, which differs from a present one of zero bytes; the flags
    // give the first, a zero length the second.
    const auto plain = [&](const std::string& name) -> std::optional<Bytes> {
        if (name == textName && !(flags & kNoTexts)) return pieces.texts;
        if (name == largeName && !(flags & kNoLarge)) return pieces.large;
        return std::nullopt;
    };
    const VornResourceReader mirrors = [&](const std::string& name) -> std::optional<Bytes> {
        // The table's name depends on the side, so a request for the other side's table is
        // answered as absent.
        const char* table = identity.side == VornSide::Hollin ? "vornmirr.txt" : "umbrmirr.txt";
        if (name == table && !(flags & kNoMirrors)) return pieces.mirrors;
        return std::nullopt;
    };
    // The side reader ignores the side it is passed and serves the same bytes as the plain one, so
    // this flag changes only the way into the loader.
    const VornEventTextLoader loader =
        (flags & kSideReader) ? VornEventTextLoader(VornSideResourceReader([&](const std::string& name, VornSide) {
                                                        return plain(name);
                                                    }),
                                                    mirrors)
                              : VornEventTextLoader(VornResourceReader(plain), mirrors);
    refusable(kRefusals, [&] {
        const VornEventTextFile file = loader.load(identity);
        // Zero and the size of each list, the size being one past its last entry. Every index goes
        // to both lists: with 3 ordinary and 1 large text, both are asked for 0, 3 and 1.
        for (const std::uint64_t index : {std::uint64_t{0}, std::uint64_t{file.strings.size()},
                                          std::uint64_t{file.largeStrings.size()}}) {
            (void)file.stringAt(index);
            (void)file.largeStringAt(index);
        }
    });
}

// Texts and large must each stay below 65536 bytes, since only 16 bits of their lengths are
// stored; 300 bytes are written as 2C 01. The mirrors need no length because they run to the end.
Bytes pieced(std::uint8_t flags, const Bytes& texts, const Bytes& large, const Bytes& mirrors) {
    Bytes out{flags, static_cast<std::uint8_t>(texts.size()), static_cast<std::uint8_t>(texts.size() >> 8),
              static_cast<std::uint8_t>(large.size()), static_cast<std::uint8_t>(large.size() >> 8)};
    out.insert(out.end(), texts.begin(), texts.end());
    out.insert(out.end(), large.begin(), large.end());
    out.insert(out.end(), mirrors.begin(), mirrors.end());
    return out;
}

std::vector<Bytes> seeds() {
    using fixtures::MirrorEntry;
    const Bytes texts = fixtures::eventTexts({"The door is locked.", "", "A voice whispers"}, false);
    const Bytes large = fixtures::eventTexts({"An old inscription covers the wall."});
    MirrorEntry far;
    far.name = std::string(27, 'n');
    far.map = 255;
    far.x = -1;
    far.y = 31;
    far.direction = 3;
    far.fill = 0x41;
    const Bytes mirrors = fixtures::mirrorTable({MirrorEntry{}, far});
    // The last seed still carries its large texts although the flag hides them, so clearing that
    // one bit makes them appear.
    return {pieced(0, texts, large, mirrors), pieced(kUmbrane | kHighMap | kSideReader, texts, Bytes{}, mirrors),
            pieced(kNoLarge, texts, large, fixtures::mirrorTable({MirrorEntry{}}))};
}

const Registration registered({"event_texts", run, seeds, 16 * 1024});

}  // namespace
}  // namespace kestrin::fuzz
