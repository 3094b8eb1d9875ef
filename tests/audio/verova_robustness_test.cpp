// Truncated, oversized and random driver images and songs: every variant of the
// music driver interpreter ends them in one of its own refusals, never in a
// crash or a hang.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "audio/verova_driver.h"
#include "support/audio/driver_images.h"
#include "support/audio/driver_recorder.h"

namespace kestrin {
namespace {

using Bytes = std::vector<std::uint8_t>;

// What the tests need to know of one driver kind: how to build a whole image, the smallest size
// accepted, and the message for a shorter one. The size is written out here, so a change in the
// driver's limit is noticed.
struct Variant {
    std::uint32_t kind;
    std::function<Bytes()> image;
    std::size_t minimumSize;
    std::string invalid;
};

// Kinds 2 and 6 share an image but are run separately. The lambdas capture the images by value, as
// they are called after this function has returned.
std::vector<Variant> variants() {
    test::MonoImage first;
    first.layout = test::MonoLayout::First;
    const test::MonoImage second;
    return {
        {3, [] { return test::VerovaImage{}.bytes(); }, 3142, "Invalid INTRO.CC verova resource"},
        {1, [first] { return first.bytes(); }, 2783, "Invalid INTRO mono FM driver resource"},
        {2, [second] { return second.bytes(); }, 2745, "Invalid INTRO mono FM driver resource"},
        {6, [second] { return second.bytes(); }, 2745, "Invalid INTRO mono FM driver resource"},
        {4, [] { return test::RolmusImage{}.bytes(); }, 4693, "Invalid INTRO rolmus resource"},
    };
}

// Messages that may end playback. The refusal of a whole image differs by variant and is held in
// Variant::invalid instead.
const std::set<std::string>& refusals() {
    static const std::set<std::string> known = {
        "Truncated verova bytecode",      "Truncated verova resource or song", "Invalid verova instrument",
        "Truncated verova instrument",    "Verova bytecode does not yield",    "Unsupported mono FM dispatch target",
        "Mono FM bytecode does not yield", "Invalid mono FM instrument",       "Truncated mono FM instrument",
        "Unsupported rolmus dispatch target", "Rolmus bytecode does not yield", "Truncated rolmus SysEx",
        "Rolmus SysEx exceeds its bound", "Driver image offset out of range",
    };
    return known;
}

VerovaDriver::Bytes share(Bytes bytes) { return std::make_shared<const Bytes>(std::move(bytes)); }

TEST(VerovaRobustness, imagesShorterThanTheMinimumAreRefusedAndLongerOnesAccepted) {
    for (const Variant& v : variants()) {
        const Bytes whole = v.image();
        for (std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{16}, v.minimumSize / 2, v.minimumSize - 1}) {
            const Bytes cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(size));
            EXPECT_EQ(test::thrownAs<std::runtime_error>([&] { VerovaDriver d(share(cut), {}, v.kind); }), v.invalid)
                << v.kind << " " << size;
        }
        Bytes longer = whole;
        // The extra 70000 bytes take the image past 65536, beyond the reach of a 16-bit offset.
        longer.resize(whole.size() + 70000, 0x5A);
        VerovaDriver d(share(longer), {}, v.kind);
        // Effects 0 to 181 are each started and given one tick, 182 in all. No write callback is
        // passed, so the driver must also run without one.
        for (unsigned n = 0; n <= 181; ++n) {
            d.effect(n);
            d.tick();
        }
        EXPECT_EQ(d.ticks(), 182u);
    }
}

// Seeded so that a failure is reproducible.
TEST(VerovaRobustness, randomImagesAndSongsEndInKnownRefusals) {
    std::mt19937 random(20240611);
    std::uniform_int_distribution<int> byte(0, 255);
    std::size_t refused = 0;
    std::size_t played = 0;
    for (const Variant& v : variants()) {
        const Bytes whole = v.image();
        for (int round = 0; round < 150; ++round) {
            Bytes image = whole;
            // Random bytes over the fixed tables (first half of the rounds)
            // or anywhere in the image.
            const std::size_t span = round < 75 ? std::min<std::size_t>(image.size(), 520) : image.size();
            // Overwrites 1 to 40 bytes, depending on the round; positions may repeat. Light damage
            // tends to let the driver play on, heavy damage leads it into refusals.
            for (int k = 0; k < 1 + round % 40; ++k) {
                image[static_cast<std::size_t>(random() % span)] = static_cast<std::uint8_t>(byte(random));
            }
            // From 0 to 299 bytes, so empty songs occur too.
            Bytes song(static_cast<std::size_t>(random() % 300));
            for (auto& b : song) {
                b = static_cast<std::uint8_t>(byte(random));
            }
            std::uint64_t writes = 0;
            try {
                VerovaDriver d(share(image), [&writes](const VerovaDriver::Write&) { ++writes; }, v.kind,
                               [&writes](const VerovaDriver::MidiWrite& m) { writes += m.size; });
                d.load(share(song), true);
                for (int t = 0; t < 300; ++t) {
                    // Effect numbers run up to 255, beyond the 181 used above, and the commands
                    // below reach past 256, so out-of-range requests are part of the run.
                    if (t % 37 == 0) {
                        d.effect(static_cast<std::uint32_t>(byte(random)));
                    }
                    if (t % 91 == 5) {
                        d.command(static_cast<std::uint32_t>(random() % 300), static_cast<std::uint32_t>(byte(random)));
                    }
                    d.tick();
                }
                ++played;
            } catch (const std::exception& e) {
                // Exactly one of the two must match. Any other exception, such as a standard
                // library range error, has a message found in neither place and fails the test.
                EXPECT_EQ(refusals().count(e.what()) + (e.what() == v.invalid), 1u) << v.kind << ": " << e.what();
                ++refused;
            }
        }
    }
    // Both outcomes occur, so the rounds exercise playback as well as refusals.
    EXPECT_GT(refused, 0u);
    // If every round were refused, the test would say nothing about damaged data that still plays.
    EXPECT_GT(played, 0u);
}

}  // namespace
}  // namespace kestrin
