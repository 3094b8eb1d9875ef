// The save reader against damaged and hostile files: every truncation,
// one-byte changes at every field and thousands of seeded random files end
// in one of its documented refusals (or in a snapshot that encodes back to
// the same bytes), never in another exception, a crash or a hang.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "saves/save_format.h"
#include "support/saves/save_snapshots.h"

namespace kestrin {
namespace {

using Bytes = std::vector<std::uint8_t>;

// "" when the outcome is one the reader documents, else what went wrong.
std::string robustOutcome(const Bytes& bytes) {
    try {
        const VornSaveSnapshot snapshot = VornSaveFormat::decode(bytes);
        // The format has one encoding per snapshot: what reads must write back.
        return VornSaveFormat::encode(snapshot) == bytes ? "" : "decoded, but encodes differently";
    } catch (const VornUnsupportedSave&) {
        return "";
    } catch (const std::invalid_argument& e) {
        // The economy's own refusals pass through unchanged.
        const std::string text = e.what();
        return text == "Invalid current merchant economy" || text == "Invalid merchant occupied prefix" ||
                       text == "Invalid merchant empty record"
                   ? ""
                   : "argument: " + text;
    } catch (const std::runtime_error& e) {
        return std::string(e.what()).starts_with("Kestrin save: ") ? "" : std::string("runtime: ") + e.what();
    } catch (const std::exception& e) {
        return std::string("other: ") + e.what();
    }
}

Bytes robustSave() { return VornSaveFormat::encode(test::variedSaveSnapshot()); }

TEST(SaveRobustness, everyTruncation) {
    const Bytes valid = robustSave();
    for (std::size_t length = 0; length < valid.size(); ++length) {
        Bytes cut(valid.begin(), valid.begin() + static_cast<std::ptrdiff_t>(length));
        ASSERT_EQ(robustOutcome(cut), "") << length;
        if (length >= VornSaveFormat::kHeaderSize) {
            test::reseal(cut);
            ASSERT_EQ(robustOutcome(cut), "") << length << " resealed";
        }
    }
}

// Every position of the header, the top-level items, the first character
// record and the tail (map states, head cache, name), and every 13th position
// between: 13 shares no factor with any record size of the file, so every
// byte offset of every repeated record is changed in some record. (A full
// sweep decodes far too slowly under the sanitizers for a unit test.)
TEST(SaveRobustness, oneByteChangesResealed) {
    const Bytes valid = robustSave();
    for (std::size_t at = 0; at < valid.size(); ++at) {
        if (at >= 320 && at + 400 < valid.size() && at % 13 != 0) {
            continue;
        }
        Bytes changed = valid;
        changed[at] ^= 0xFF;
        if (at >= VornSaveFormat::kHeaderSize) {
            test::reseal(changed);
        }
        ASSERT_EQ(robustOutcome(changed), "") << at;
    }
}

// Seeded, so that a failure names an input that can be made again.
TEST(SaveRobustness, seededRandomFiles) {
    const Bytes valid = robustSave();
    // mt19937's output is fixed by the standard, unlike the distributions'.
    std::mt19937 random(20261214);
    const auto below = [&random](std::size_t bound) { return static_cast<std::size_t>(random()) % bound; };
    for (int run = 0; run < 2000; ++run) {
        Bytes bytes;
        switch (run % 3) {
        case 0: {  // a valid header over random bytes
            bytes.assign(valid.begin(), valid.begin() + VornSaveFormat::kHeaderSize);
            const std::size_t length = below(20000);
            for (std::size_t i = 0; i < length; ++i) {
                bytes.push_back(static_cast<std::uint8_t>(random()));
            }
            break;
        }
        case 1: {  // a valid file with a few random bytes changed, cut or grown
            bytes = valid;
            for (std::size_t k = below(6) + 1; k > 0; --k) {
                bytes[VornSaveFormat::kHeaderSize + below(bytes.size() - VornSaveFormat::kHeaderSize)] =
                    static_cast<std::uint8_t>(random());
            }
            if (below(4) == 0) {
                bytes.resize(VornSaveFormat::kHeaderSize + below(bytes.size() + 64));
            }
            break;
        }
        default: {  // a valid prefix, then random bytes
            const std::size_t keep = VornSaveFormat::kHeaderSize + below(valid.size() - VornSaveFormat::kHeaderSize);
            bytes.assign(valid.begin(), valid.begin() + static_cast<std::ptrdiff_t>(keep));
            for (std::size_t i = below(512); i > 0; --i) {
                bytes.push_back(static_cast<std::uint8_t>(random()));
            }
            break;
        }
        }
        test::reseal(bytes);
        ASSERT_EQ(robustOutcome(bytes), "") << "run " << run;
    }
}

}  // namespace
}  // namespace kestrin
