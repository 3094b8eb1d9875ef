// The interface layers without drawing: the gem frame rule, the border's
// sprites and counters through a recording callback, the portrait, gem,
// falling and feedback placements, the lane lookup and the refusals.
#include "view/interface_layers.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "model/party_state.h"
#include "support/host/thrown_message.h"

namespace kestrin {
namespace {

using Placement = HollinUiComposer::PortraitPlacement;
using BorderSprite = std::tuple<std::string, std::uint64_t, int, int>;

// Sets each character's identity to its roster index, so that a member id, a roster index and the
// number in a portrait's name can be related directly.
VornPartyState interfaceParty(const std::vector<std::uint8_t>& members) {
    VornPartyState party;
    for (std::size_t id = 0; id < VornRoster::kSize; ++id) {
        party.roster.characters[id].identity = static_cast<std::uint8_t>(id);
    }
    party.party.members = members;
    return party;
}

// Draws the border into a list in place of a screen. With a presentation the call also steps its
// counters, so two calls in a row may give different lists; a null pointer is accepted and steps
// nothing.
std::vector<BorderSprite> interfaceBorder(const VornPartyState& party, VornScenePresentation* presentation) {
    std::vector<BorderSprite> drawn;
    HollinUiComposer::drawBorder(
        party, [&](const std::string& name, std::uint64_t frame, int x, int y) { drawn.emplace_back(name, frame, x, y); },
        presentation);
    return drawn;
}

// Zero or fewer hit points give 4, more than the maximum 3, and exactly the maximum 0. Below that
// a quarter divides the rest: for 50 it is 12 in whole numbers, so 12 gives frame 1 and 11 gives
// frame 2. With a maximum of 0, one hit point already counts as above it.
TEST(InterfaceLayers, gemFrameFollowsTheHitPointRule) {
    const std::tuple<int, int, std::uint64_t> cases[] = {
        {0, 50, 4}, {-3, 50, 4}, {51, 50, 3}, {50, 50, 0}, {11, 50, 2}, {12, 50, 1}, {1, 0, 3}, {49, 50, 1},
    };
    for (const auto& [current, maximum, frame] : cases) {
        EXPECT_EQ(VornPartyVisualState::selectHpFrame(current, maximum), frame) << current << "/" << maximum;
    }
}

TEST(InterfaceLayers, borderWithoutContextShowsRestingFramesAndStillCounts) {
    const VornPartyState party = interfaceParty({0});
    VornScenePresentation presentation;
    // 11 is the last value before the counter returns to 0.
    presentation.faceCounter = 11;
    presentation.thinWallCounter = 4;
    presentation.dangerCounter = 7;
    presentation.thinWallInView = true;  // nobody holds skill 16
    // The order matters, since later sprites are drawn over earlier ones. Frames 16, 28 and 40 are
    // the resting frames of the three animated pieces, shown here although their counters are not
    // 0.
    const std::vector<BorderSprite> expected{
        {"global.icn", 0, 8, 8},    {"border.icn", 16, 0, 82},  {"border.icn", 28, 194, 91},
        {"border.icn", 40, 107, 9}, {"border.icn", 0, 0, 32},   {"border.icn", 8, 215, 32},
        {"fecp.brd", 0, 2, 2},      {"fecp.brd", 2, 219, 2},    {"fecp.brd", 4, 2, 134},
        {"fecp.brd", 6, 219, 134},  {"bless.icn", 16, 33, 137},
    };
    EXPECT_EQ(interfaceBorder(party, &presentation), expected);
    EXPECT_EQ(presentation.faceCounter, 0U);
    // These two counters move on even while their pieces rest: 4 becomes 5 and 7 becomes 8.
    EXPECT_EQ(presentation.thinWallCounter, 5U);
    EXPECT_EQ(presentation.dangerCounter, 8U);
    // Without a presentation the same sprites are drawn.
    EXPECT_EQ(interfaceBorder(party, nullptr), expected);
}

TEST(InterfaceLayers, borderAnimatesFromTheCountersAndTheContext) {
    VornPartyState party = interfaceParty({3, 4});
    // Character 4 brings the skill that goes with thinWallInView; skill 17 on character 3 is
    // paired with dangerSensed. The holders sit in different lanes, so the skills need not belong
    // to one member.
    party.roster.characters[4].skills[16] = 1;
    party.roster.characters[3].skills[17] = 1;
    // The context is optional in the party state, and emplace creates it with default values
    // before the effects are set.
    VornGameplayContext& context = party.gameplayContext.emplace();
    context.effects[0] = 1;
    context.effects[6] = 1;
    context.effects[8] = 1;
    context.lightResistances[3] = 9;
    context.lightResistances[5] = 1;
    VornScenePresentation presentation;
    presentation.faceCounter = 3;
    presentation.thinWallCounter = 9;
    presentation.dangerCounter = 2;
    presentation.thinWallInView = true;
    presentation.dangerSensed = true;
    presentation.blessCounters = {2, 0, 1, 3};
    // The moving pieces show their resting frame plus their counter: 16 + 3 = 19, 28 + 9 = 37 and
    // 40 + 2 = 42. The two non-zero resistances turn corner frames 2 and 6 into 3 and 7.
    const std::vector<BorderSprite> expected{
        {"global.icn", 0, 8, 8},    {"border.icn", 19, 0, 82},  {"border.icn", 37, 194, 91},
        {"border.icn", 42, 107, 9}, {"border.icn", 0, 0, 32},   {"border.icn", 8, 215, 32},
        {"fecp.brd", 0, 2, 2},      {"fecp.brd", 3, 219, 2},    {"fecp.brd", 4, 2, 134},
        {"fecp.brd", 7, 219, 134},  {"bless.icn", 16, 33, 137}, {"bless.icn", 5, 55, 137},
        {"bless.icn", 12, 182, 137},
    };
    EXPECT_EQ(interfaceBorder(party, &presentation), expected);
    // Only two counters step: the second goes from 0 to 1 and the last returns from 3 to 0. The
    // others keep their 2 and 1.
    EXPECT_EQ(presentation.blessCounters, (std::array<std::uint32_t, 4>{2, 1, 1, 0}));
    EXPECT_EQ(presentation.faceCounter, 4U);
    // Without a presentation a shown spell icon is on its first frame.
    const std::vector<BorderSprite> bare = interfaceBorder(party, nullptr);
    EXPECT_EQ(bare[11], (BorderSprite{"bless.icn", 5, 55, 137}));
    EXPECT_EQ(bare[12], (BorderSprite{"bless.icn", 13, 182, 137}));
    // Without counters the first animated piece falls back to its resting frame, even though the
    // context is there.
    EXPECT_EQ(bare[1], (BorderSprite{"border.icn", 16, 0, 82}));
}

// The border's list says what drawing it now would draw, in order, and steps
// no counter, not even when it fails part-way as the drawing does.
TEST(InterfaceLayers, borderSpritesListTheNextBorderAndStepNothing) {
    VornPartyState party = interfaceParty({3, 4});
    party.roster.characters[4].skills[16] = 1;
    party.roster.characters[3].skills[17] = 1;
    VornGameplayContext& context = party.gameplayContext.emplace();
    context.effects[0] = 1;
    context.effects[6] = 1;
    context.lightResistances[3] = 9;
    VornScenePresentation presentation;
    // The counters start at different values, and the second bless counter at 3, so that the three
    // rounds below include one going back to 0.
    presentation.faceCounter = 3;
    presentation.thinWallCounter = 11;
    presentation.thinWallInView = true;
    presentation.dangerSensed = true;
    presentation.blessCounters = {2, 3, 1, 3};
    // Turns the listed sprites into the tuples recorded by interfaceBorder, so that both lists can
    // be compared directly.
    const auto listed = [&](const VornScenePresentation* shown) {
        std::vector<BorderSprite> sprites;
        for (const HollinUiComposer::BorderSprite& sprite : HollinUiComposer::borderSprites(party, shown)) {
            sprites.emplace_back(sprite.name, sprite.frame, sprite.x, sprite.y);
        }
        return sprites;
    };
    // Each round lists first, checks that the counters stand still, and then draws. The drawing
    // steps them, so the next round compares a different border. Listing after the drawing would
    // describe the following border and not match.
    for (int step = 0; step < 3; ++step) {
        const VornScenePresentation before = presentation;
        const std::vector<BorderSprite> next = listed(&presentation);
        EXPECT_EQ(presentation.faceCounter, before.faceCounter) << step;
        EXPECT_EQ(presentation.thinWallCounter, before.thinWallCounter) << step;
        EXPECT_EQ(presentation.blessCounters, before.blessCounters) << step;
        EXPECT_EQ(interfaceBorder(party, &presentation), next) << step;
    }
    EXPECT_EQ(listed(nullptr), interfaceBorder(party, nullptr));

    // Id 30 is outside the roster, so looking up that lane's character throws.
    VornPartyState broken = interfaceParty({30});
    const VornScenePresentation before = presentation;
    EXPECT_THROW(HollinUiComposer::borderSprites(broken, &presentation), std::out_of_range);
    EXPECT_EQ(presentation.faceCounter, before.faceCounter);
}

TEST(InterfaceLayers, borderRefusesAnEmptyCallbackAndAnOutOfRosterLane) {
    const VornPartyState party = interfaceParty({0});
    VornScenePresentation presentation;
    // The braces make an empty std::function, and calling one throws std::bad_function_call.
    EXPECT_THROW(HollinUiComposer::drawBorder(party, {}, &presentation), std::bad_function_call);
    VornPartyState broken = interfaceParty({0});
    broken.party.members = std::vector<std::uint8_t>{30};
    presentation.thinWallInView = true;
    EXPECT_THROW(interfaceBorder(broken, &presentation), std::out_of_range);
}

TEST(InterfaceLayers, portraitsShowTheWorstCondition) {
    VornPartyState party = interfaceParty({5, 0, 7, 2});
    party.roster.characters[0].conditions[13] = 1;  // dead
    party.roster.characters[7].conditions[8] = 1;   // asleep
    party.roster.characters[2].conditions[14] = 1;  // stone
    party.roster.characters[2].conditions[3] = 1;
    // The portrait number is the roster id plus one: character 5 shows char06.fac. Death and stone
    // replace the face with frames 0 and 1 of dse.fac, and stone wins over the lesser condition 3.
    // Sleep keeps the own face at frame 3.
    const std::vector<Placement> expected{
        {"char06.fac", 0, 10, 150}, {"dse.fac", 0, 45, 150}, {"char08.fac", 3, 81, 150}, {"dse.fac", 1, 117, 150}};
    EXPECT_EQ(HollinUiComposer::buildPortraitPlacements(party, 0b1111), expected);
    // A mask that skips lanes packs the selected ones from the first place.
    const std::vector<Placement> packed{{"dse.fac", 0, 10, 150}, {"dse.fac", 1, 45, 150}};
    EXPECT_EQ(HollinUiComposer::buildPortraitPlacements(party, 0b1010), packed);

    // While falling, every member shows frame 4 of the own face, the dead and the petrified
    // included, and there is no mask.
    const std::vector<Placement> falling{{"char06.fac", 4, 10, 150},
                                         {"char01.fac", 4, 45, 150},
                                         {"char08.fac", 4, 81, 150},
                                         {"char03.fac", 4, 117, 150}};
    EXPECT_EQ(HollinUiComposer::buildFallPortraitPlacements(party), falling);
}

TEST(InterfaceLayers, placementsRefuseWhatTheInterfaceCannotShow) {
    const VornPartyState portraitless = interfaceParty({1, 24});
    EXPECT_EQ(test::thrownWithKind([&] { HollinUiComposer::buildPortraitPlacements(portraitless, 3); }),
              "runtime error: Active roster member 24 has no supported portrait");
    // With mask 1 the second lane is not selected, so its missing portrait does no harm.
    EXPECT_TRUE(HollinUiComposer::buildPortraitPlacements(portraitless, 1).size() == 1);

    // The limit counts the whole party: seven members are refused even though the mask selects
    // only one.
    const VornPartyState crowd = interfaceParty({0, 1, 2, 3, 4, 5, 6});
    EXPECT_EQ(test::thrownWithKind([&] { HollinUiComposer::buildPortraitPlacements(crowd, 1); }),
              "runtime error: Hollin interface supports at most six members");
    EXPECT_EQ(test::thrownWithKind([&] { HollinUiComposer::buildHpPlacements(crowd, {}, 1); }),
              "runtime error: Hollin interface supports at most six members");
    // The falling portraits refuse the same party with another exception type and message.
    EXPECT_EQ(test::thrownWithKind([&] { HollinUiComposer::buildFallPortraitPlacements(crowd); }),
              "invalid argument: Too many party lanes");
}

// Mask 0b110 skips character 4, so characters 9 and 1 take slots 0 and 1.
TEST(InterfaceLayers, gemsAreLaidOutOverTheSelectedLanes) {
    VornPartyState party = interfaceParty({4, 9, 1});
    party.roster.characters[9].currentHp = 0;
    const VornCharacterRulesContext rules{};
    const int maximum = VornCharacterRules::maxHp(party.roster.characters[1], rules);
    // One above the computed maximum, which gives frame 3 whatever the rules make of that maximum.
    party.roster.characters[1].currentHp = static_cast<std::uint16_t>(maximum + 1);
    const std::vector<HollinUiComposer::HpPlacement> gems = HollinUiComposer::buildHpPlacements(party, rules, 0b110);
    // Each entry holds the slot on screen, the roster id, the gem frame and the position.
    const std::vector<HollinUiComposer::HpPlacement> expected{{0, 9, 4, 13, 182}, {1, 1, 3, 50, 182}};
    EXPECT_EQ(gems, expected);
}

TEST(InterfaceLayers, laneLookupCountsSelectedLanes) {
    const VornPartyState party = interfaceParty({0, 1, 2, 3});
    // The slot counts only lanes whose bit is set: with bits 1 and 3, slot 0 finds member 1, slot
    // 1 finds member 3, and slot 2 finds nobody.
    EXPECT_EQ(HollinUiComposer::partyMemberAtSlot(party, 0b1010, 0), 1U);
    EXPECT_EQ(HollinUiComposer::partyMemberAtSlot(party, 0b1010, 1), 3U);
    EXPECT_EQ(HollinUiComposer::partyMemberAtSlot(party, 0b1010, 2), std::nullopt);
    // Bits 4 and 5 lie beyond the four members and select no one.
    EXPECT_EQ(HollinUiComposer::partyMemberAtSlot(party, 0b110000, 0), std::nullopt);
}

TEST(InterfaceLayers, feedbackPutsTheHighlightFirstThenMarksBeforeSparkles) {
    const VornPartyState party = interfaceParty({6, 2, 11});
    VornScenePresentation presentation;
    presentation.characterFeedback[2].hitMarkFlag = 1;
    presentation.characterFeedback[2].hitMarkFrame = 7;
    presentation.characterFeedback[2].sparkleFrame = 3;
    // Sparkle frame 0 is a real frame and is drawn; it does not mean "no sparkle".
    presentation.characterFeedback[11].sparkleFrame = 0;
    // Character 6 is in lane 0, outside the mask, so this sparkle must not show up.
    presentation.characterFeedback[6].sparkleFrame = 4;
    const std::vector<Placement> expected{{"global.icn", 8, 9, 149},
                                          {"charpow.icn", 7, 10, 150},
                                          {"spellfx.icn", 3, 10, 150},
                                          {"spellfx.icn", 0, 45, 150}};
    // The highlight is given as lane 1, which is the first selected lane, so its frame goes to (9,
    // 149), one pixel up and left of that portrait's place. The hit mark comes before the
    // sparkles, which then lie on top of it.
    EXPECT_EQ(HollinUiComposer::buildPartyFeedbackPlacements(party, presentation, 0b110, 1), expected);
    // A highlighted lane outside the mask shows no highlight.
    const std::vector<Placement> unlit =
        HollinUiComposer::buildPartyFeedbackPlacements(party, presentation, 0b110, 0);
    EXPECT_EQ(unlit.front().sprite, "charpow.icn");
    // The mark and the two sparkles remain.
    EXPECT_EQ(unlit.size(), 3U);
}

}  // namespace
}  // namespace kestrin
