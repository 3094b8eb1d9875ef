// Journey checks: every refusal of the party and melee validations in order,
// the equipped-item contributions, the experience of a journey kill and the
// volley's remaining value.
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "rules/journey_validation.h"
#include "support/model/characters.h"
#include "support/rules/rule_checks.h"
#include "support/rules/town_economy.h"

namespace kestrin {
namespace {

using test::journeyParty;

using JourneyChange = std::function<void(VornPartyState&)>;

// Sets the member list together with both header counts, which the validation compares with it. A
// case about membership must change all three, or it could fail on the counts instead of the rule
// it is meant to reach. A case about the counts changes one of them after this call.
void setJourneyMembers(VornPartyState& party, const std::vector<std::uint8_t>& members) {
    party.party.members = members;
    party.headerMemberCount = static_cast<std::uint8_t>(members.size());
    party.headerMemberCountMirror = static_cast<std::uint8_t>(members.size());
}

// Reaches a character's combat inputs through the optional in the roster and returns a reference,
// so a change made through it lands in the party itself. The inputs must be present for that slot:
// an empty optional must not be dereferenced.
VornCombatInputs& journeyInputs(VornPartyState& party, std::size_t slot) {
    return *party.roster.combatInputs[slot];
}

TEST(VornJourneyValidation, acceptsAJourneyPartyAndAnInnPartyWithoutMembers) {
    // The unchanged fixture has to pass both validations. The refusal cases rest on this, since it
    // makes their one change the only possible cause of the exception.
    EXPECT_NO_THROW(vornValidateJourneyParty(*journeyParty()));
    EXPECT_NO_THROW(vornValidateJourneyMelee(*journeyParty()));
    auto inn = journeyParty();
    // An empty member list is accepted only together with the inn sign-in. Without it the same
    // list is refused in the next test as unsupported membership.
    setJourneyMembers(*inn, {});
    inn->innSignedIn = true;
    EXPECT_NO_THROW(vornValidateJourneyParty(*inn));
}

TEST(VornJourneyValidation, refusesInTheOrderOfItsChecks) {
    struct Case {
        const char* message;
        JourneyChange change;
    };
    // The rows follow the order of the checks. Many limits are tried from outside here and from
    // inside in the next test: name length 17 against 16, selected spell 39 and 254 against 38 and
    // 255, a supplement value of 256 against 255. The name with a zero byte is built with an
    // explicit length of 4, because a string made from the bare literal would end at the zero and
    // be a normal name.
    const std::vector<Case> cases{
        {"Journey requires complete owner state", [](VornPartyState& p) { p.roster.combatMarked = false; }},
        {"Journey requires complete owner state",
         [](VornPartyState& p) {
             // Both are missing at once. A missing purse alone gives its own message two rows
             // below, so this row shows that the check for complete owner state runs before the
             // purse check.
             p.gameplayContext = std::nullopt;
             p.purse = std::nullopt;
         }},
        {"Journey purse presence mismatch", [](VornPartyState& p) { p.purse = std::nullopt; }},
        {"Journey recovery presence mismatch", [](VornPartyState& p) { p.worldFlags = std::nullopt; }},
        {"Journey service-economy presence mismatch", [](VornPartyState& p) { p.serviceEconomy = std::nullopt; }},
        {"Invalid merchant empty record", [](VornPartyState& p) { p.serviceEconomy->wares[1][0][0][0].state = 1; }},
        {"Noncanonical Journey calendar", [](VornPartyState& p) { p.gameplayContext->effects[1] = 2; }},
        {"Noncanonical Journey calendar", [](VornPartyState& p) { p.gameplayContext->seed = 1; }},
        {"Unsupported Journey membership", [](VornPartyState& p) { setJourneyMembers(p, {0, 1, 2, 3, 4, 5, 6}); }},
        {"Unsupported Journey membership", [](VornPartyState& p) { setJourneyMembers(p, {}); }},
        {"Duplicate Journey member", [](VornPartyState& p) { setJourneyMembers(p, {3, 3}); }},
        {"Unrecruitable Journey member", [](VornPartyState& p) { setJourneyMembers(p, {24}); }},
        {"Unrecruitable Journey member", [](VornPartyState& p) { p.roster.characters[5].name = std::string(); }},
        {"Unrecruitable Journey member", [](VornPartyState& p) { p.roster.characters[3].lodgingSide = 2; }},
        {"Journey member count mismatch", [](VornPartyState& p) { p.headerMemberCountMirror = 3; }},
        {"Journey member count mismatch",
         [](VornPartyState& p) {
             // With no members and the inn sign-in the party would be valid, as the first test
             // shows. The count is changed last because setJourneyMembers has just set it to 0 and
             // would overwrite it. One count of 1 against an empty list must then be refused.
             setJourneyMembers(p, {});
             p.innSignedIn = true;
             p.headerMemberCount = 1;
         }},
        {"Missing Journey owner supplement", [](VornPartyState& p) { p.roster.combatInputs[29] = std::nullopt; }},
        {"Missing Journey owner supplement", [](VornPartyState& p) { p.roster.characters[12].identity = 13; }},
        {"Journey Quick Fight setting outside range", [](VornPartyState& p) { p.roster.characters[0].selectedSpell = 39; }},
        {"Journey Quick Fight setting outside range", [](VornPartyState& p) { p.roster.characters[0].selectedSpell = 254; }},
        {"Journey Quick Fight setting outside range", [](VornPartyState& p) { p.roster.characters[0].quickFightOption = 4; }},
        {"Journey learned-spell presence mismatch", [](VornPartyState& p) { p.roster.characters[7].learnedSpells = std::nullopt; }},
        {"Journey Luck presence mismatch", [](VornPartyState& p) { journeyInputs(p, 8).luck = std::nullopt; }},
        {"Journey resistance presence mismatch", [](VornPartyState& p) { journeyInputs(p, 8).resistances = std::nullopt; }},
        {"Journey poison-resistance presence mismatch",
         [](VornPartyState& p) { journeyInputs(p, 8).poisonResistance = std::nullopt; }},
        {"Journey poison resistance outside byte range",
         [](VornPartyState& p) { journeyInputs(p, 8).poisonResistance->poisonTemporary = -1; }},
        {"Journey Luck outside byte range", [](VornPartyState& p) { journeyInputs(p, 8).luck->luckTemporary = -1; }},
        {"Journey supplement outside byte range", [](VornPartyState& p) { journeyInputs(p, 8).armorClassTemporary = 256; }},
        {"Journey character outside storage bounds",
         [](VornPartyState& p) { p.roster.characters[9].name = std::string(17, 'a'); }},
        {"Journey character outside storage bounds",
         [](VornPartyState& p) { p.roster.characters[9].name = std::string("ab\0c", 4); }},
        {"Journey active character outside byte range", [](VornPartyState& p) { p.roster.characters[5].ageTemporary = -1; }},
        {"Journey active character outside byte range",
         [](VornPartyState& p) { p.roster.characters[5].intellectTemporary = 256; }},
        {"Unsupported Journey active rules", [](VornPartyState& p) { p.roster.characters[5].sex = 3; }},
        {"Unsupported Journey active rules", [](VornPartyState& p) { p.roster.characters[5].levelPermanent = 0; }},
        {"unsupported completed equipment arrangement",
         [](VornPartyState& p) { p.roster.characters[5].armor[0] = VornItem{0, 9, 0, 3}; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        // Each case gets a party of its own, so one change cannot cause the refusal that the next
        // case expects.
        auto party = journeyParty();
        c.change(*party);
        // Checks the exception's type and its text together. The text alone tells which of the
        // ordered checks fired.
        EXPECT_EQ(test::thrownAs<std::invalid_argument>([&] { vornValidateJourneyParty(*party); }), c.message);
    }
}

TEST(VornJourneyValidation, acceptsTheEdgesOfItsRanges) {
    // Selected spells go up to 38, and 255 is taken as well although 39 and 254 are not. Lodging
    // side 2 is refused for a member but passes for character 11, who is none. Members may stand
    // in any order, such as 5 before 3, as long as none appears twice.
    const std::vector<JourneyChange> accepted{
        [](VornPartyState& p) { p.roster.characters[0].selectedSpell = 38; },
        [](VornPartyState& p) { p.roster.characters[0].selectedSpell = 255; },
        [](VornPartyState& p) { p.roster.characters[9].name = std::string(16, 'a'); },
        [](VornPartyState& p) { journeyInputs(p, 8).mightTemporary = 255; },
        [](VornPartyState& p) { p.roster.characters[11].lodgingSide = 2; },  // not a member
        [](VornPartyState& p) { setJourneyMembers(p, {5, 3}); },
    };
    for (std::size_t i = 0; i < accepted.size(); ++i) {
        SCOPED_TRACE(i);
        auto party = journeyParty();
        accepted[i](*party);
        EXPECT_NO_THROW(vornValidateJourneyParty(*party));
    }
}

TEST(VornJourneyValidation, meleeChecksEachEquippedItemsContribution) {
    // The message is a plain pointer so that null can stand for an accepted item.
    struct Case {
        const char* name;
        VornInventoryCategory category;
        std::uint8_t slot;
        VornItem item;
        const char* message;  // null: accepted
    };
    using Cat = VornInventoryCategory;
    // The arrangement check speaks first when an item is in the wrong frame; the contribution
    // check names an item that is placed well but has a bad state or material. State 0x47 is 64 +
    // 7: the curse bit with seven charges, printed whole as 71, while 0x46 with six charges
    // passes. Material 131 is refused in all three packs. The last row has frame 0, so it is only
    // carried, and its impossible material and id do not matter.
    const std::vector<Case> cases{
        {"bow in the missile frame", Cat::Weapons, 0, VornItem{0, 31, 0, 4}, nullptr},
        {"bow in the hand fails the arrangement first", Cat::Weapons, 2, VornItem{0, 31, 0, 1},
         "unsupported completed equipment arrangement"},
        {"sword in the two-handed frame passes to the arrangement check", Cat::Weapons, 0, VornItem{0, 12, 0, 13},
         "unsupported completed equipment arrangement"},
        {"sword in the missile frame fails the arrangement first", Cat::Weapons, 1, VornItem{0, 12, 0, 4},
         "unsupported completed equipment arrangement"},
        {"weapon with seven charges", Cat::Weapons, 0, VornItem{0, 1, 0x47, 1},
         "Unsupported Journey equipped weapon contribution: owner 3, slot 0, M/ID/S/F=0/1/71/1"},
        {"cursed weapon with six charges", Cat::Weapons, 0, VornItem{0, 1, 0x46, 1}, nullptr},
        {"weapon material 131", Cat::Weapons, 0, VornItem{131, 1, 0, 1},
         "Unsupported Journey equipped weapon contribution: owner 3, slot 0, M/ID/S/F=131/1/0/1"},
        {"armor material 131", Cat::Armor, 4, VornItem{131, 9, 0, 5},
         "Unsupported Journey equipped armor contribution: owner 3, slot 4, M/ID/S/F=131/9/0/5"},
        {"accessory material 131", Cat::Accessories, 0, VornItem{131, 1, 0, 8},
         "Unsupported Journey equipped accessory contribution: owner 3, slot 0, M/ID/S/F=131/1/0/8"},
        {"carried junk is not checked", Cat::Weapons, 0, VornItem{200, 90, 0, 0}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto party = journeyParty();
        // Index 3 is the "owner 3" in the expected messages.
        VornCharacter& member = party->roster.characters[3];
        // A reference, so that the item is put into the party's own pack. Any category other than
        // weapons or armor ends up with the accessories, which suits the three categories used in
        // the table.
        VornItemPack& pack = c.category == Cat::Weapons ? member.weapons
                             : c.category == Cat::Armor ? member.armor
                                                        : member.accessories;
        pack[c.slot] = c.item;
        if (c.message == nullptr) {
            EXPECT_NO_THROW(vornValidateJourneyMelee(*party));
        } else {
            EXPECT_EQ(test::thrownAs<std::invalid_argument>([&] { vornValidateJourneyMelee(*party); }), c.message);
        }
    }
}

TEST(VornJourneyValidation, aContributionNamesTheItemItRefuses) {
    using vorn_journey_validation_detail::contribution;
    // The helper takes the verdict as its first argument and judges nothing itself: with false it
    // throws, and with true the same item passes below. The four numbers are material, id, state
    // and frame.
    EXPECT_EQ(test::thrownAs<std::invalid_argument>([] { contribution(false, 3, "weapon", 2, VornItem{0, 31, 0, 1}); }),
              "Unsupported Journey equipped weapon contribution: owner 3, slot 2, M/ID/S/F=0/31/0/1");
    // Large byte values, to show that the fields are printed as numbers and not as characters.
    EXPECT_EQ(test::thrownAs<std::invalid_argument>(
                  [] { contribution(false, 29, "accessory", 8, VornItem{255, 10, 192, 11}); }),
              "Unsupported Journey equipped accessory contribution: owner 29, slot 8, M/ID/S/F=255/10/192/11");
    EXPECT_NO_THROW(contribution(true, 3, "weapon", 2, VornItem{0, 31, 0, 1}));
}

// A live actor of a species worth `experience`.
VornActor lethalActor(std::uint64_t index, std::uint32_t experience = 100) {
    VornActor actor;
    actor.identity = VornMonsterIdentity{VornMapIdentity(VornSide::Hollin, 41), index};
    // Position, hit points and alert state all start at values that a kill must change, so a field
    // that was not reset would show.
    actor.x = 4;
    actor.y = 7;
    actor.hp = 12;
    actor.alerted = 1;
    std::array<std::uint8_t, VornMonsterRecord::kSize> bytes{};
    // The experience is four bytes with the lowest first: the default of 100 is stored as 64 00 00
    // 00 in hexadecimal. The other bytes of the record stay zero.
    bytes[VornMonsterRecord::kExperienceOffset] = static_cast<std::uint8_t>(experience);
    bytes[VornMonsterRecord::kExperienceOffset + 1] = static_cast<std::uint8_t>(experience >> 8);
    bytes[VornMonsterRecord::kExperienceOffset + 2] = static_cast<std::uint8_t>(experience >> 16);
    bytes[VornMonsterRecord::kExperienceOffset + 3] = static_cast<std::uint8_t>(experience >> 24);
    actor.record = VornMonsterRecord(bytes);
    return actor;
}

// Owns the characters and inputs of up to six lanes for one kill. The function under test takes
// the characters as pointers, so this object has to outlive each call that uses them.
struct LethalLanes {
    std::array<VornCharacter, 6> characters{};
    VornPartyLanes<VornCombatInputs> inputs;

    // Points into this object's own array. Lanes at or past the count stay null, and a copy of the
    // struct does not redirect pointers taken earlier.
    std::array<const VornCharacter*, 6> pointers() const {
        std::array<const VornCharacter*, 6> result{};
        for (std::uint64_t lane = 0; lane < inputs.count; ++lane) {
            result[lane] = &characters[lane];
        }
        return result;
    }
};

// Lanes of the given permanent levels, each with 1000 experience.
LethalLanes lethalLanes(const std::vector<std::int32_t>& levels) {
    LethalLanes lanes;
    // At most six levels may be given, as the lane arrays are indexed without a check.
    for (std::size_t lane = 0; lane < levels.size(); ++lane) {
        lanes.characters[lane] = test::plainCharacter();
        lanes.characters[lane].levelPermanent = levels[lane];
        lanes.inputs.lanes[lane] = test::plainInputs();
        lanes.inputs.lanes[lane].experience = 1000;
    }
    // The count decides how many pointers are filled in and which lanes exist. Without it the
    // lanes set up above would go unused.
    lanes.inputs.setCount(levels.size());
    return lanes;
}

TEST(VornJourneyLethal, sharesTheExperienceAmongLivingParticipants) {
    // Level 15 stands beside 14 to show the border of the doubled share. Lane 3 is dead, and lane
    // 4 is alive but outside the mask.
    LethalLanes lanes = lethalLanes({14, 15, 1, 3, 2});
    lanes.characters[3].conditions[static_cast<std::size_t>(VornCondition::Dead)] = 1;
    const VornActor actor = lethalActor(6);
    // One monster has been killed before. The result must keep it and add the new one, not start a
    // fresh set.
    const std::set<VornMonsterIdentity> before{lethalActor(2).identity};
    // Lanes 0, 1, 2 and dead 3 take part; lane 4 does not.
    const VornJourneyLethal lethal =
        vornPrepareJourneyLethal(actor, lanes.pointers(), lanes.inputs, before, 0b01111);
    // Three living participants share 100, which gives 33 each. Levels 14 and 1 get double, 66,
    // and level 15 gets the plain 33. Dead lane 3 neither receives a share nor makes the others'
    // smaller, lane 4 keeps its 1000, and the lane past the count reads 0.
    EXPECT_EQ(lethal.experience, (std::array<std::uint32_t, 6>{1066, 1033, 1066, 1000, 1000, 0}));
    EXPECT_EQ(lethal.killed, (std::set<VornMonsterIdentity>{lethalActor(2).identity, actor.identity}));
    // The returned actor is a changed copy: no hit points, moved to -128 on both axes, no longer
    // alerted and marked defeated. Its identity stays, as that is what the set of kills records.
    EXPECT_EQ(lethal.actor.hp, 0u);
    EXPECT_EQ(lethal.actor.x, -128);
    EXPECT_EQ(lethal.actor.y, -128);
    EXPECT_EQ(lethal.actor.alerted, 0);
    EXPECT_EQ(lethal.actor.life, VornActor::kDefeated);
    EXPECT_EQ(lethal.actor.identity, actor.identity);
}

TEST(VornJourneyLethal, refusesWhatCannotBePublished) {
    const LethalLanes lanes = lethalLanes({14, 15, 1});
    const VornActor actor = lethalActor(6);
    // A successful kill of actor 6. Its set of kills goes into every later call, so actor 6 is now
    // unavailable and the other cases use index 7.
    const VornJourneyLethal first = vornPrepareJourneyLethal(actor, lanes.pointers(), lanes.inputs, {}, 0b111);
    // Returns a call to be run later inside the check. The actor, inputs and mask are copied into
    // it, but the pointers still lead to the characters of the lanes they were taken from, so
    // those lanes must stay alive.
    const auto prepare = [&](const VornActor& a, const LethalLanes& l, std::array<const VornCharacter*, 6> pointers,
                             std::uint32_t mask) {
        return [=] { vornPrepareJourneyLethal(a, pointers, l.inputs, first.killed, mask); };
    };
    using test::thrownAs;
    // Actor 6 is untouched and alive here, so the refusal comes only from its identity being among
    // the kills.
    EXPECT_EQ(thrownAs<std::invalid_argument>(prepare(actor, lanes, lanes.pointers(), 0b111)),
              "Journey lethal identity is unavailable");
    // Each of these four differs from a valid actor in one field: a condition of 1, a life of 1,
    // no hit points, or no record to read the experience from. All share one message.
    VornActor held = lethalActor(7);
    held.condition = static_cast<VornActorStatus>(1);
    VornActor removed = lethalActor(7);
    removed.life = 1;
    VornActor unhurt = lethalActor(7);
    unhurt.hp = 0;
    VornActor bare = lethalActor(7);
    bare.record = std::nullopt;
    for (const VornActor& unavailable : {held, removed, unhurt, bare}) {
        EXPECT_EQ(thrownAs<std::invalid_argument>(prepare(unavailable, lanes, lanes.pointers(), 1)),
                  "Journey lethal identity is unavailable");
    }
    VornActor stunned = lethalActor(7);
    // Not every condition blocks the kill: 4 is accepted where 1 was refused.
    stunned.condition = static_cast<VornActorStatus>(4);
    EXPECT_NO_THROW(prepare(stunned, lanes, lanes.pointers(), 1)());

    // Bit 3 names a fourth lane, but only three are filled. With no lanes at all, below, even bit
    // 0 is out of range.
    EXPECT_EQ(thrownAs<std::invalid_argument>(prepare(lethalActor(7), lanes, lanes.pointers(), 0b1000)),
              "Invalid Journey XP participation mask");
    const LethalLanes none = lethalLanes({});
    EXPECT_EQ(thrownAs<std::invalid_argument>(prepare(lethalActor(7), none, none.pointers(), 1)),
              "Invalid Journey XP participation mask");

    // Stone and Eradicated shut a character out of the share just as Dead does. The mask itself is
    // valid, so the refusal is about having nobody left to divide by.
    LethalLanes dead = lethalLanes({3, 3});
    dead.characters[0].conditions[static_cast<std::size_t>(VornCondition::Stone)] = 1;
    dead.characters[1].conditions[static_cast<std::size_t>(VornCondition::Eradicated)] = 1;
    EXPECT_EQ(thrownAs<std::invalid_argument>(prepare(lethalActor(7), dead, dead.pointers(), 0b11)),
              "Journey lethal publication has no XP recipient");

    std::array<const VornCharacter*, 6> missing = lanes.pointers();
    // Lane 2 is not in the mask, and its missing character is refused all the same. Every lane
    // within the count needs its pointer, whether it takes part or not.
    missing[2] = nullptr;
    EXPECT_EQ(thrownAs<std::invalid_argument>(prepare(lethalActor(7), lanes, missing, 0b011)),
              "Journey lethal owner is missing");

    // A level below zero is refused before it can be used to choose the share.
    LethalLanes negative = lethalLanes({-1});
    EXPECT_EQ(thrownAs<std::invalid_argument>(prepare(lethalActor(7), negative, negative.pointers(), 1)),
              "invalid combat XP operands");

    LethalLanes rich = lethalLanes({20});
    // Level 20 gets the undivided, undoubled 100. From the maximum less 100 this lands exactly on
    // the maximum and is accepted. Starting one higher would pass it by 1, and the call throws an
    // overflow error instead of wrapping round.
    rich.inputs.lanes[0].experience = std::numeric_limits<std::uint32_t>::max() - 100;
    EXPECT_NO_THROW(prepare(lethalActor(7), rich, rich.pointers(), 1)());
    rich.inputs.lanes[0].experience = std::numeric_limits<std::uint32_t>::max() - 99;
    EXPECT_EQ(thrownAs<std::overflow_error>(prepare(lethalActor(7), rich, rich.pointers(), 1)), "combat XP overflow");
}

TEST(VornPartyVolley, remainingIsTheFirstPendingLaneNotDone) {
    // Lane 0 holds 0 and so has nothing pending, and lane 1 holds 4 but is done, which leaves the
    // 7 of lane 2. Once that is done, the 9 of lane 3 follows.
    VornPartyVolley volley{{0, 4, 7, 9, 0, 0}, {false, true, false, false, false, false}, 0, 4};
    EXPECT_EQ(volley.remaining(), 7);
    volley.done[2] = true;
    EXPECT_EQ(volley.remaining(), 9);
    // With three lanes the 9 in lane 3 lies past the count and is ignored. Nothing is then
    // pending, and the result is 0, the same as for a volley that holds only zeros.
    volley.laneCount = 3;
    EXPECT_EQ(volley.remaining(), 0);
    EXPECT_EQ((VornPartyVolley{{0, 0, 0, 0, 0, 0}, {}, 0, 6}).remaining(), 0);
}

}  // namespace
}  // namespace kestrin
