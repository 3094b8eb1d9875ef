// The new game's party files as the party loader reads them: the input is the
// roster (maze.chr) or the party file (maze.pty) by its first byte, the other
// file a valid one; then every field reader of both files.
#include <stdexcept>

#include "formats/character_format.h"
#include "formats/initial_party.h"
#include "fuzz_target.h"
#include "support/formats/party_files.h"

namespace kestrin::fuzz {
namespace {

// Only the readers' own texts; std::out_of_range from the flag banks would
// mean a reader handed them a bad index, which is a finding.
const std::initializer_list<std::string_view> kRefusals = {
    "maze.chr has ",
    "maze.pty ",
    "Invalid or truncated PTY location",
    "Invalid Hollin maze.pty field layout",
    "combat CHR requires exactly thirty complete 354-byte records and a valid owner",
    "learned CHR requires thirty complete records and a valid owner"};

void run(Input input) {
    if (input.empty()) return;
    const bool isRoster = (input[0] & 1) != 0;
    const Bytes file(input.begin() + 1, input.end());
    const Bytes roster = isRoster ? file : fixtures::ChrFile{}.bytes();
    const Bytes party = isRoster ? fixtures::PtyFile{}.bytes() : file;
    refusable(kRefusals, [&] { VornPartyLoader{}.loadFromResources(roster, party); });
    refusable(kRefusals, [&] { VornGameFlagsLoader{}.loadFromPartyResource(party); });
    refusable(kRefusals, [&] { VornCharacterFormat::parsePartyLocation(party); });
    refusable(kRefusals, [&] { VornCharacterFormat::parseMonsterPurse(party); });
    refusable(kRefusals, [&] { VornCharacterFormat::parseBankBalances(party); });
    refusable(kRefusals, [&] { VornQuestFlagFormat::parseWorldFlags(party); });
    for (std::uint64_t index : {0ULL, 29ULL, 30ULL}) {
        refusable(kRefusals, [&] { VornCharacterFormat::parseCombatInputs(roster, index, true, true, true); });
        refusable(kRefusals, [&] { VornCharacterFormat::parseLearnedSpells(roster, index); });
    }
}

std::vector<Bytes> seeds() {
    fixtures::ChrFile roster;
    roster.records[2].spells[4] = 1;
    roster.records[2].packs[0][0] = {3, 4, 0x80, 1};
    fixtures::PtyFile party;
    party.memberCount = party.memberCountMirror = 3;
    party.members = {0, 1, 2, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    party.gameFlags[7] = party.worldFlags[3] = party.questFlags[29] = true;
    party.questItems[84] = 9;
    fixtures::PtyFile umbr;
    umbr.size = fixtures::PtyFile::kUmbrSize;
    return {tagged(1, roster.bytes()), tagged(0, party.bytes()), tagged(0, umbr.bytes())};
}

const Registration registered({"party_files", run, seeds, 1 + 16 * 1024});

}  // namespace
}  // namespace kestrin::fuzz
