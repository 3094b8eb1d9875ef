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

template <typename Read>
void refusable(Read read) {
    try {
        read();
    } catch (const std::runtime_error& e) {
        expectMessage(e, kRefusals);
    } catch (const std::invalid_argument& e) {
        expectMessage(e, kRefusals);
    }
}

void run(Input input) {
    if (input.empty()) return;
    const bool isRoster = (input[0] & 1) != 0;
    const Bytes file(input.begin() + 1, input.end());
    const Bytes roster = isRoster ? file : fixtures::ChrFile{}.bytes();
    const Bytes party = isRoster ? fixtures::PtyFile{}.bytes() : file;
    refusable([&] { VornPartyLoader{}.loadFromResources(roster, party); });
    refusable([&] { VornGameFlagsLoader{}.loadFromPartyResource(party); });
    refusable([&] { VornCharacterFormat::parsePartyLocation(party); });
    refusable([&] { VornCharacterFormat::parseMonsterPurse(party); });
    refusable([&] { VornCharacterFormat::parseBankBalances(party); });
    refusable([&] { VornQuestFlagFormat::parseWorldFlags(party); });
    for (std::uint64_t index : {0ULL, 29ULL, 30ULL}) {
        refusable([&] { VornCharacterFormat::parseCombatInputs(roster, index, true, true, true); });
        refusable([&] { VornCharacterFormat::parseLearnedSpells(roster, index); });
    }
}

Bytes tagged(std::uint8_t tag, const Bytes& file) {
    Bytes out{tag};
    out.insert(out.end(), file.begin(), file.end());
    return out;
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
