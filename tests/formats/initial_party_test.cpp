// The new-game loaders: header entries and their notices and refusals on
// in-memory files, and the whole new game read through the asset source from
// a synthetic installation with both sides' New Game containers.
#include <gtest/gtest.h>

#include <memory>

#include "formats/asset_source.h"
#include "formats/initial_party.h"
#include "support/formats/new_game_data.h"
#include "support/formats/new_game_source.h"
#include "support/host/thrown_message.h"

namespace kestrin {
namespace {

using fixtures::Bytes;
using fixtures::ChrFile;
using fixtures::NewGameData;
using fixtures::PtyFile;
using test::thrownBy;

// Feeds maze.chr and maze.pty bytes to VornPartyLoader and VornGameFlagsLoader and checks the
// resulting state, notices or exact refusal text. The early tests pass bytes straight to
// loadFromResources and loadFromPartyResource, which read first-side data alone. The NewGameTest
// cases go through an asset source, where loadInitialParty and loadInitialFlags complete the first
// side's state from the second side's maze.pty. Those tests edit the fixture's data first and then
// call open() to get the source.
std::vector<std::uint8_t> members(const VornPartyState& state) {
    return state.party.members.plain();
}

std::vector<std::string> notices(const VornPartyState& state) {
    return state.loadNotices.plain();
}

// A first-side party file with these ten header bytes.
Bytes partyWithHeader(const std::array<std::uint8_t, 10>& header) {
    // The header is the first ten bytes: two member counts, then eight roster slots. Copying over
    // them leaves the length and the rest of the default file as they were.
    Bytes bytes = PtyFile{}.bytes();
    std::copy(header.begin(), header.end(), bytes.begin());
    return bytes;
}

// The first count decides who is active, but validation covers all eight slots: with a count of 1,
// a 40 in slot 7 still refuses the file. Notices do not drop a member, so a duplicate, an empty
// roster slot or a missing portrait keeps its place in the list.
TEST(InitialPartyHeader, activeMembersNoticesAndRefusals) {
    // 0xFF marks an unused slot. It is skipped rather than ending the list, so slots 0, 0xFF, 1
    // with a count of 3 give members 0 and 1.
    constexpr std::uint8_t N = 0xFF;
    struct Case {
        std::array<std::uint8_t, 10> header;
        std::vector<std::uint8_t> members;
        std::vector<std::string> notices;
        const char* refusal;  // nullptr: loads
    };
    ChrFile roster;
    roster.records[9].name = "";
    const Case cases[] = {
        {{3, 3, 0, 1, 2, N, N, N, N, N}, {0, 1, 2}, {}, nullptr},
        {{2, 3, 4, 5, 6, N, N, N, N, N},
         {4, 5},
         {"maze.pty: different member counts (2 and 3); using the active first count"},
         nullptr},
        {{2, 2, 7, 7, N, N, N, N, N, N}, {7, 7}, {"maze.pty: duplicate active member at roster 7"}, nullptr},
        {{3, 3, 0, N, 1, N, N, N, N, N}, {0, 1}, {}, nullptr},
        {{1, 1, 9, N, N, N, N, N, N, N}, {9}, {"maze.pty: active member references empty slot 9"}, nullptr},
        {{2, 2, 23, 25, N, N, N, N, N, N},
         {23, 25},
         {"active member at roster 25 has no supported individual portrait"},
         nullptr},
        {{6, 6, 0, 1, 2, 3, 4, 5, N, N}, {0, 1, 2, 3, 4, 5}, {}, nullptr},
        {{0, 0, 0, 1, N, N, N, N, N, N}, {}, {}, nullptr},
        {{1, 1, 0, N, N, N, N, N, N, 40}, {}, {}, "maze.pty contains invalid roster ID at slot 7"},
        {{1, 1, 30, N, N, N, N, N, N, N}, {}, {}, "maze.pty contains invalid roster ID at slot 0"},
        {{7, 7, 0, 1, 2, 3, 4, 5, 6, N}, {}, {}, "maze.pty declares more than six active members"},
    };
    const VornPartyLoader loader;
    const Bytes rosterBytes = roster.bytes();
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.header));
        const Bytes party = partyWithHeader(c.header);
        if (c.refusal != nullptr) {
            EXPECT_EQ(thrownBy([&] { loader.loadFromResources(rosterBytes, party); }), c.refusal);
            continue;
        }
        const VornPartyState state = loader.loadFromResources(rosterBytes, party);
        EXPECT_EQ(members(state), c.members);
        EXPECT_EQ(notices(state), c.notices);
        // Both counts are stored as read, even where they disagree: the second row keeps 2 and 3
        // while two members are active.
        EXPECT_EQ(state.headerMemberCount, c.header[0]);
        EXPECT_EQ(state.headerMemberCountMirror, c.header[1]);
    }
}

TEST(InitialPartyResources, setsSoundFoodBanksAndLeavesTheRestNew) {
    PtyFile file;
    // 5 comes out as 1 in the sound options: the byte is reduced to on or off. The last two
    // options, 0 and 1, stay the same when both bytes are zero below, so they do not come from
    // these fields.
    file.soundEffects = 5;
    file.music = 1;
    file.food = 0x0203;
    file.questItems[0] = 9;
    // Index 34 is the last of the first side's 35 items, and 234 lies above 127, so a count read
    // as a signed byte would fail.
    file.questItems[34] = 234;
    file.questItems[35] = 77;  // past the first side's prefix
    file.questFlags[29] = true;
    file.questFlags[30] = true;  // a second-side flag: not read here
    // Gold in the file does not create a purse here: the optional parts of the state checked below
    // stay unset.
    file.gold = 500;
    const VornPartyState state = VornPartyLoader().loadFromResources(ChrFile{}.bytes(), file.bytes());
    EXPECT_EQ(state.soundOptions.get(), (VornSoundOptions{1, 1, 0, 1}));
    EXPECT_EQ(state.food, 0x0203);
    EXPECT_EQ(state.questItems.counts[0], 9u);
    EXPECT_EQ(state.questItems.counts[34], 234u);
    EXPECT_EQ(state.questItems.counts[35], 0u);
    EXPECT_TRUE(state.questFlags.isSet(0, 29));
    EXPECT_FALSE(state.questFlags.isSet(1, 0));
    EXPECT_EQ(state.roster.characters[0].name.get(), "Hero 0");
    EXPECT_FALSE(state.purse.has_value());
    EXPECT_FALSE(state.gameplayContext.has_value());
    EXPECT_FALSE(state.serviceEconomy.has_value());
    EXPECT_FALSE(state.worldFlags.has_value());
    EXPECT_EQ(state.playTimeSeconds, 0);
    EXPECT_TRUE(state.party.dismissedList.empty());

    file.soundEffects = 0;
    file.music = 0;
    EXPECT_EQ(VornPartyLoader().loadFromResources(ChrFile{}.bytes(), file.bytes()).soundOptions.get(),
              (VornSoundOptions{0, 0, 0, 1}));
}

TEST(InitialPartyResources, refusesShortFiles) {
    const VornPartyLoader loader;
    const Bytes roster = ChrFile{}.bytes();
    Bytes party = PtyFile{}.bytes();
    EXPECT_EQ(thrownBy([&] { loader.loadFromResources(party, party); }), "maze.chr has 812 bytes; expected: 10620");
    // Quest items start at 747 and the first side has 35, so 747 + 35 = 782 bytes are needed and
    // 781 is one short.
    party.resize(781);
    EXPECT_EQ(thrownBy([&] { loader.loadFromResources(roster, party); }),
              "maze.pty truncated before complete Hollin quest-item prefix (782 bytes required)");
    // Nine bytes cut into the ten-byte header, and that check comes before the one for the longer
    // prefix.
    party.resize(9);
    EXPECT_EQ(thrownBy([&] { loader.loadFromResources(roster, party); }),
              "maze.pty truncated before party member list");
    // Growing back fills with zeros. The last roster slot becomes 0, which is a valid ID, so the
    // file loads once its length is enough.
    party.resize(782);
    EXPECT_EQ(thrownBy([&] { loader.loadFromResources(roster, party); }), "<no exception>");
}

TEST(InitialFlagsResource, readsTheFirstSidesFlagsOnly) {
    PtyFile file;
    file.gameFlags[0] = true;
    // The first side's block holds flags 0 to 255 in 32 bytes from offset 659, so the file must
    // reach 659 + 32 = 691 bytes.
    file.gameFlags[255] = true;
    file.gameFlags[256] = true;  // the second side's block: not read here
    const VornGameFlags flags = VornGameFlagsLoader().loadFromPartyResource(file.bytes());
    for (std::int32_t i = 0; i < 256; ++i) {
        EXPECT_EQ(flags.isSet(0, i), i == 0 || i == 255) << i;
        EXPECT_FALSE(flags.isSet(1, i)) << i;
    }
    EXPECT_EQ(thrownBy([] { VornGameFlagsLoader().loadFromPartyResource(Bytes(690, 0)); }),
              "maze.pty has 690 bytes; at least 691 are required");
}

// --- through the asset source -------------------------------------------

class NewGameTest : public ::testing::Test {
protected:
    // Change data before calling this; a test that edits it later calls open() again to load the
    // new files.
    VornAssetSource& open() { return installed_.open(data); }
    // The second side's party file as these raw bytes.
    void umbrPartyBytes(Bytes bytes) { data.replaced[{1, "maze.pty"}] = std::move(bytes); }

    // Entries in replaced are keyed by side, 0 or 1, and member name: bytes override the default
    // file and nullopt removes it.
    NewGameData data;

private:
    fixtures::NewGameSource installed_;
};

TEST_F(NewGameTest, loadsTheDefaultNewGame) {
    VornAssetSource& source = open();
    const VornPartyState party = VornPartyLoader().loadInitialParty(source);
    EXPECT_EQ(members(party), (std::vector<std::uint8_t>{0, 1, 2, 3}));
    EXPECT_TRUE(notices(party).empty());
    EXPECT_EQ(party.roster.characters[3].name.get(), "Hero 3");
    EXPECT_EQ(party.roster.characters[3].currentHp, 23);
    EXPECT_EQ(party.food, 40);
    EXPECT_EQ(party.soundOptions.get(), (VornSoundOptions{1, 1, 0, 1}));
    EXPECT_EQ(party.questItems.counts[0], 1u);
    EXPECT_EQ(party.questItems.counts[40], 2u);
    EXPECT_TRUE(party.questFlags.isSet(1, 1));
    EXPECT_EQ(party.roster.characters[0].characterFlags[4], 1);
    EXPECT_EQ(party.roster.characters[0].characterFlags[3], 0);

    const VornGameFlags flags = VornGameFlagsLoader().loadInitialFlags(source);
    EXPECT_TRUE(flags.isSet(0, 3));
    EXPECT_TRUE(flags.isSet(1, 5));
    EXPECT_FALSE(flags.isSet(1, 3));
}

TEST_F(NewGameTest, theFirstCountRulesAndItsNoticeIsKept) {
    data.replaced[{0, "maze.pty"}] = partyWithHeader({2, 3, 4, 5, 6, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
    const VornPartyState party = VornPartyLoader().loadInitialParty(open());
    EXPECT_EQ(members(party), (std::vector<std::uint8_t>{4, 5}));
    EXPECT_EQ(notices(party),
              std::vector<std::string>{"maze.pty: different member counts (2 and 3); using the active first count"});
}

// Literal bytes of the second side's file: the second halves of the quest-flag
// and game-flag blocks, the character-flag blocks and quest items 35 to 84.
TEST_F(NewGameTest, theSecondSidesFileCompletesPartyAndFlags) {
    Bytes umbr(1530, 0);
    // Flags are stored most significant bit first. Flag 30 is bit 6 of the fourth byte of the
    // block at 739: 739 + 3 = 742, mask 0x80 >> 6 = 0x02.
    umbr[742] = 0x02;   // quest flag 30: side 1, flag 0
    umbr[691] = 0x80;   // game flag 256: side 1, flag 0
    umbr[1408] = 0x80;  // identity 0, character flag 0
    // The flag blocks of identities 0 and 1 lie four bytes apart, so identity 1 starts at 1408 +
    // 4, and its flag 7 is the lowest bit of that byte.
    umbr[1412] = 0x01;  // identity 1, character flag 7
    umbr[747] = 99;     // quest item 0: the first side's count stays
    umbr[782] = 35;
    umbr[831] = 84;
    umbr[659] = 0x80;  // game flag 0 of the first side: not taken from here
    umbrPartyBytes(umbr);
    VornAssetSource& source = open();
    const VornPartyState party = VornPartyLoader().loadInitialParty(source);
    EXPECT_TRUE(party.questFlags.isSet(1, 0));
    EXPECT_FALSE(party.questFlags.isSet(1, 1));
    EXPECT_EQ(party.roster.characters[0].characterFlags[0], 1);
    EXPECT_EQ(party.roster.characters[1].characterFlags[7], 1);
    EXPECT_EQ(party.roster.characters[1].characterFlags[0], 0);
    EXPECT_EQ(party.questItems.counts[0], 1u);
    EXPECT_EQ(party.questItems.counts[35], 35u);
    EXPECT_EQ(party.questItems.counts[84], 84u);

    const VornGameFlags flags = VornGameFlagsLoader().loadInitialFlags(source);
    EXPECT_TRUE(flags.isSet(1, 0));
    // Flag 5 is set in the default second file, which this one replaces whole; side 0 still has
    // flag 3 from its own file.
    EXPECT_FALSE(flags.isSet(1, 5));
    EXPECT_FALSE(flags.isSet(0, 0));
    EXPECT_TRUE(flags.isSet(0, 3));
}

TEST_F(NewGameTest, theSecondSidesFileMustHaveItsOwnLayout) {
    umbrPartyBytes(PtyFile{}.bytes());
    VornAssetSource& source = open();
    EXPECT_EQ(thrownBy([&] { VornPartyLoader().loadInitialParty(source); }), "Invalid UMBR New Game party layout");
    EXPECT_EQ(thrownBy([&] { VornGameFlagsLoader().loadInitialFlags(source); }), "Invalid UMBR New Game flag layout");
}

TEST_F(NewGameTest, missingFilesAreNamed) {
    struct Case {
        int side;
        const char* member;
    };
    for (const Case c : {Case{0, "maze.chr"}, Case{0, "maze.pty"}, Case{1, "maze.pty"}}) {
        data = NewGameData{};
        data.replaced[{c.side, c.member}] = std::nullopt;
        VornAssetSource& source = open();
        EXPECT_EQ(thrownBy([&] { VornPartyLoader().loadInitialParty(source); }),
                  std::string("Missing New Game resource: ") + c.member);
        if (std::string(c.member) == "maze.pty") {
            EXPECT_EQ(thrownBy([&] { VornGameFlagsLoader().loadInitialFlags(source); }),
                      "Missing New Game resource: maze.pty");
        }
    }
}

TEST_F(NewGameTest, aRefusedFirstFileComesOutVerbatim) {
    Bytes roster = ChrFile{}.bytes();
    roster.pop_back();
    data.replaced[{0, "maze.chr"}] = roster;
    // Both files are bad here, yet the roster's length is what gets reported, so the roster is
    // checked first. Erasing its entry below brings the default back and uncovers the party
    // refusal.
    data.replaced[{0, "maze.pty"}] = partyWithHeader({1, 1, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 40});
    VornAssetSource& source = open();
    EXPECT_EQ(thrownBy([&] { VornPartyLoader().loadInitialParty(source); }), "maze.chr has 10619 bytes; expected: 10620");
    data.replaced.erase({0, "maze.chr"});
    EXPECT_EQ(thrownBy([&] { VornPartyLoader().loadInitialParty(open()); }),
              "maze.pty contains invalid roster ID at slot 7");
}

}  // namespace
}  // namespace kestrin
