// Reading the spell description resource: sizes, counts, the final zero and
// broken control bytes.
#include <gtest/gtest.h>

#include "support/host/thrown_message.h"
#include "support/ui/spell_descriptions.h"
#include "ui/dialog_windows.h"

namespace kestrin {
namespace {

using test::SpellDescriptionFile;
using test::thrownBy;

// Runs vornSpellDescriptions over byte images built by SpellDescriptionFile and checks what it
// returns or how it refuses. A sound image must give back the builder's texts in order. Damaged
// images go through the helper below, which turns the outcome into a string, "<no exception>" when
// the bytes are accepted, so good and bad cases share one table. Pseudo-random bytes come last,
// where either texts or std::invalid_argument will do.
std::string spellDescriptionsRefusal(const std::vector<std::uint8_t>& bytes) {
    return thrownBy([&] { vornSpellDescriptions(bytes, VornLanguage::english); });
}

TEST(SpellDescriptions, readsEveryTextInOrder) {
    SpellDescriptionFile file;
    // The literal is split after \x0C because a hex escape swallows the hex digits that follow it,
    // and both '0' and 'd' are hex digits.
    file.texts[3] = "Fire \x0C" "05hot\x0C" "d";
    const std::vector<std::string> texts = vornSpellDescriptions(file.bytes(), VornLanguage::english);
    EXPECT_EQ(texts, file.texts);
    // Pinned bytes: "A", zero, "", zero.
    SpellDescriptionFile pinned(76);
    pinned.texts[0] = "A";
    pinned.texts[1] = "";
    const std::vector<std::uint8_t> bytes = pinned.bytes();
    EXPECT_EQ((std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + 3)), (std::vector<std::uint8_t>{'A', 0, 0}));
    EXPECT_EQ(vornSpellDescriptions(bytes, VornLanguage::english).at(1), "");
}

TEST(SpellDescriptions, refusesBrokenResources) {
    SpellDescriptionFile unterminated;
    unterminated.finalZero = false;
    SpellDescriptionFile tooMany(257);
    SpellDescriptionFile longText;
    longText.texts[10] = std::string(2049, 'x');
    SpellDescriptionFile longest;
    longest.texts[10] = std::string(2048, 'x');
    SpellDescriptionFile broken;
    broken.texts[5] = "bad \x0C" "9";
    struct Refusal {
        const char* label;
        std::vector<std::uint8_t> bytes;
        std::string message;
    };
    // Both sides of each limit are tried: 75 texts fail and 76 pass, 256 pass and 257 fail, 2048
    // bytes in one text pass and 2049 fail.
    const std::vector<Refusal> cases{
        {"empty", {}, "Invalid spldesc.bin size"},
        {"oversized", std::vector<std::uint8_t>(65536, 0), "Invalid spldesc.bin size"},
        {"75 texts", SpellDescriptionFile(75).bytes(), "Truncated spldesc.bin"},
        {"no final zero", unterminated.bytes(), "Truncated spldesc.bin"},
        {"257 texts", tooMany.bytes(), "Invalid spldesc.bin entry"},
        {"2049-byte text", longText.bytes(), "Invalid spldesc.bin entry"},
        {"2048-byte text", longest.bytes(), "<no exception>"},
        {"256 texts", SpellDescriptionFile(256).bytes(), "<no exception>"},
        {"76 texts", SpellDescriptionFile(76).bytes(), "<no exception>"},
    };
    for (const Refusal& c : cases) EXPECT_EQ(spellDescriptionsRefusal(c.bytes), c.message) << c.label;
    // A broken control byte fails with the control check's own message.
    EXPECT_EQ(spellDescriptionsRefusal(broken.bytes()),
              thrownBy([] { VornDosText::validateControls("bad \x0C" "9", VornLanguage::english); }));
    // Without this line the comparison above would also hold if neither call threw, since both
    // sides would then be "<no exception>".
    EXPECT_NE(spellDescriptionsRefusal(broken.bytes()), "<no exception>");
    EXPECT_THROW(vornSpellDescriptions(std::vector<std::uint8_t>(65536, 0), VornLanguage::english),
                 std::invalid_argument);
}

TEST(SpellDescriptions, survivesRandomBytes) {
    std::uint32_t state = 12345;  // fixed seed: the same bytes on every run
    for (int round = 0; round < 200; ++round) {
        // Sizes run from 1 to 897: round 128 gives 1 + 896, and round 129 wraps to 1 + 3.
        std::vector<std::uint8_t> bytes(1 + round * 7 % 900);
        for (auto& b : bytes) {
            state = state * 1103515245u + 12345u;
            // Takes the top byte, because the low bits of such a generator repeat after short
            // periods.
            b = std::uint8_t(state >> 24);
            // Turns about a third of the bytes into zeros, so the input splits into many short
            // texts. Any exception other than std::invalid_argument escapes the catch below and
            // fails the test.
            if (b % 3 == 0) b = 0;
        }
        try {
            vornSpellDescriptions(bytes, VornLanguage::english);
        } catch (const std::invalid_argument&) {
        }
    }
}

}  // namespace
}  // namespace kestrin
