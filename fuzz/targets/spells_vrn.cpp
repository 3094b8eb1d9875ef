// The spell names of spells.vrn: 77 zero-terminated names, nothing after.
#include <stdexcept>

#include "fuzz_target.h"
#include "model/spell_rules.h"
#include "support/rules/spells_file.h"

namespace kestrin::fuzz {
namespace {

// Hands the raw input to the spell name parser; a refusal must be an std::invalid_argument,
// checked against three messages, and other exceptions escape.
void run(Input input) {
    try {
        VornLearnedSpellNames::parse(Bytes(input.begin(), input.end()));
    } catch (const std::invalid_argument& e) {
        expectMessage(e, {"Incompatible UMBR.CC/spells.vrn resource", "Malformed UMBR.CC/spells.vrn name",
                          "Trailing UMBR.CC/spells.vrn data"});
    }
}

std::vector<Bytes> seeds() {
    test::SpellsFileOptions longest;
    // With its zero each name takes 64 bytes: 77 * 64 = 4928, within 8 * 1024.
    longest.names.assign(77, std::string(63, 'n'));
    return {test::writeSpellsFile(), test::writeSpellsFile(longest)};
}

const Registration registered({"spells_vrn", run, seeds, 8 * 1024});

}  // namespace
}  // namespace kestrin::fuzz
