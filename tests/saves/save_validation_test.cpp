// The rules a save snapshot keeps: save names, one roster character, and
// the whole snapshot, each broken rule with its exact message, in the order
// the rules run.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "saves/save_format.h"
#include "support/saves/save_snapshots.h"

namespace kestrin {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Turns the outcome of validate into one string, so a table can compare verdict, exception kind
// and message at once. Handlers are tried in order, so the two specific types must stand before
// std::exception, which would otherwise take them and lose the prefix that tells them apart.
std::string validationFailure(const VornSaveSnapshot& snapshot) {
    try {
        VornSaveFormat::validate(snapshot);
    } catch (const VornUnsupportedSave& e) {
        return std::string(e.older ? "older: " : "newer: ") + e.what();
    } catch (const std::invalid_argument& e) {
        return std::string("argument: ") + e.what();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "valid";
}

// One row of a rule table: a change that is applied to a fresh valid snapshot, and the outcome it
// must lead to. The name appears only in the failure output.
struct ValidationCase {
    const char* name;
    std::function<void(VornSaveSnapshot&)> change;
    std::string expected;  // without the prefix; "valid" when it passes
};

void runValidationCases(const std::vector<ValidationCase>& cases) {
    for (const ValidationCase& c : cases) {
        // A new snapshot for each case keeps one change from leaking into the next, so the order
        // of the rows does not matter.
        VornSaveSnapshot snapshot = test::saveSnapshot();
        c.change(snapshot);
        // Most messages get the common prefix here, so "invalid save name" becomes "Kestrin save:
        // invalid save name". Texts that already start with a marker from validationFailure, and
        // the word "valid", are compared as they stand. A new marker there needs a matching test
        // here.
        const std::string expected =
            c.expected == "valid" || c.expected.starts_with("older: ") || c.expected.starts_with("newer: ") ||
                    c.expected.starts_with("argument: ")
                ? c.expected
                : "Kestrin save: " + c.expected;
        EXPECT_EQ(validationFailure(snapshot), expected) << c.name;
    }
}

// Appends a map state and returns it for the caller to fill. A state left untouched is itself
// invalid ("noncanonical empty map state"), so a case must set something to reach any later rule.
// Two calls with the default arguments give the same identity, (0, 5), twice.
VornSaveMapState& validationMap(VornSaveSnapshot& s, VornSide side = VornSide::Hollin, std::uint16_t number = 5) {
    VornSaveMapState& state = s.mapStates.emplace_back();
    state.map = VornMapIdentity(side, number);
    return state;
}

// A map state with a monster table of `original` MOB monsters (live at
// (1, 1)) and the one monster `extra` after them.
void validationMonsters(VornSaveSnapshot& s, std::uint16_t original, std::optional<VornSaveMonster> extra) {
    VornSaveMonsterTable& table = validationMap(s).monsters.emplace();
    // The count covers only the leading MOB entries. The extra monster is appended without raising
    // it, so it falls under the rules for script slots: with original 1 and an extra monster the
    // table has two entries, and the second is a script monster.
    table.originalCount = original;
    // The last value is the type, and MOB entries must have -1 there. The same -1 in a live
    // monster after the original count is refused.
    table.entries.assign(original, VornSaveMonster{1, 1, 0, false, false, -1});
    if (extra) {
        table.entries.push_back(*extra);
    }
}

// Slot 0 belongs to an active party member in the builder's snapshot, so breaking this character
// also triggers the party's own rules.
VornCharacter& validationMember(VornSaveSnapshot& s) { return s.roster[0]; }

TEST(SaveValidation, validNameRule) {
    // The rows mark the edges of the rule: not empty, at most 20 bytes, no leading space although
    // a trailing one passes, and no control bytes, with 0x1F, 0x7F and an embedded NUL refused.
    // Bytes above 0x7F, such as 0xE9 and 0xFF, are accepted, so names need not be ASCII.
    const std::vector<std::pair<std::string, bool>> names = {
        {"", false},
        {" Slot", false},
        {"Slot ", true},
        {std::string(20, 'n'), true},
        {std::string(21, 'n'), false},
        {"a\x7F", false},
        {"a\x1F", false},
        {std::string("a\0b", 3), false},
        {"caf\xE9", true},
        {"\xFF", true},
    };
    for (const auto& [name, valid] : names) {
        EXPECT_EQ(VornSaveFormat::validName(name), valid) << name;
    }
}

TEST(SaveValidation, characterRules) {
    // Builds a character that passes every rule in slot 4, applies one change and returns the
    // message or "valid". Passing another slot breaks the match between identity and slot without
    // touching the character.
    const auto failure = [](const std::function<void(VornCharacter&)>& change, std::uint64_t slot = 4) {
        VornCharacter c;
        c.identity = 4;
        // A default character has no learned spells, and the rules refuse their absence, so the
        // set must be present before the change runs. An empty one is enough.
        c.learnedSpells.emplace();
        change(c);
        try {
            VornSaveFormat::validateCharacter(c, slot);
        } catch (const std::exception& e) {
            return std::string(e.what());
        }
        return std::string("valid");
    };
    const std::string p = "Kestrin save: ";
    EXPECT_EQ(failure([](VornCharacter&) {}), "valid");
    // The limit does not apply to every award: 200 passes at index 9, while 16 is refused at index
    // 10.
    EXPECT_EQ(failure([](VornCharacter& c) { c.awards[9] = 200; }), "valid");
    EXPECT_EQ(failure([](VornCharacter& c) { c.awards[10] = 16; }), p + "award count exceeds CHR representation");
    // This character breaks two rules, as identity 5 does not match slot 4 either. The award
    // message shows that the award rule runs before the identity rule.
    EXPECT_EQ(failure([](VornCharacter& c) { c.awards[10] = 16; c.identity = 5; }),
              p + "award count exceeds CHR representation");
    EXPECT_EQ(failure([](VornCharacter&) {}, 5), p + "character identity differs from roster slot");
    EXPECT_EQ(failure([](VornCharacter& c) { c.beaconSide = 2; }), p + "invalid Beacon side");
    // The Beacon cell is checked only once a Beacon map is set. With the map left at its default,
    // x 40 passes, while on map 3 an x or y of 32 is already refused.
    EXPECT_EQ(failure([](VornCharacter& c) { c.beaconX = 40; }), "valid");
    EXPECT_EQ(failure([](VornCharacter& c) { c.beaconMap = 3; c.beaconX = 32; }), p + "invalid Beacon cell");
    EXPECT_EQ(failure([](VornCharacter& c) { c.beaconMap = 3; c.beaconY = 32; }), p + "invalid Beacon cell");
    // Seventeen characters are too many, and a NUL is refused even at the end of a short name. An
    // empty name is valid for a character as such; it is the party rule that turns away a nameless
    // member.
    EXPECT_EQ(failure([](VornCharacter& c) { c.name = std::string(17, 'a'); }), p + "invalid character name");
    EXPECT_EQ(failure([](VornCharacter& c) { c.name = std::string("a\0", 2); }), p + "invalid character name");
    EXPECT_EQ(failure([](VornCharacter& c) { c.name = ""; }), "valid");
    EXPECT_EQ(failure([](VornCharacter& c) { c.learnedSpells.reset(); }),
              p + "Journey learned-spell presence mismatch");
    // Mode and spell are judged together in one rule. Mode 3 with spell 38 passes and mode 4
    // fails. Spell 39 is one too many, and of the high values 255 passes while 254 does not.
    for (const auto& [mode, spell, valid] : std::vector<std::tuple<int, int, bool>>{
             {3, 38, true}, {0, 255, true}, {0, 39, false}, {0, 254, false}, {4, 0, false}}) {
        // The init captures copy the structured bindings into ordinary closure members, since a
        // lambda could not capture a binding by its bare name before C++20.
        const std::string result = failure([mode = mode, spell = spell](VornCharacter& c) {
            c.quickFightOption = static_cast<std::uint8_t>(mode);
            c.selectedSpell = static_cast<std::uint8_t>(spell);
        });
        EXPECT_EQ(result, valid ? "valid" : p + "invalid Quick Fight setting") << mode << " " << spell;
    }
}

// The cases cover the music, name, journey version, camera, party and roster rules. Limits are
// tested just outside the range, such as x 32, y -1, facing 4 and map 10000, since an unsigned or
// enum field can hold such values without complaint.
TEST(SaveValidation, snapshotRulesOfCameraAndParty) {
    runValidationCases({
        {"the builder's snapshot", [](VornSaveSnapshot&) {}, "valid"},
        {"song on a Hollin map", [](VornSaveSnapshot& s) { s.umbraneSong = 0; }, "Saved map music side/table mismatch"},
        {"no song on an Umbrane table map",
         [](VornSaveSnapshot& s) { s.camera = VornCamera({VornSide::Umbrane, 50}, 1, 1, VornDirection::North); },
         "Saved map music side/table mismatch"},
        {"song 42 on an Umbrane table map",
         [](VornSaveSnapshot& s) {
             // Map 50 on the Umbrane side needs a song from its table. The case before this one
             // leaves the song out and fails in the same way, so a missing song and the unfit
             // number 42 share one message.
             s.camera = VornCamera({VornSide::Umbrane, 50}, 1, 1, VornDirection::North);
             s.umbraneSong = 42;
         },
         "Saved map music side/table mismatch"},
        {"no song where the Umbrane half plays its own", [](VornSaveSnapshot& s) {
             // Not every Umbrane map needs a song: at map 125 its absence is the valid state,
             // unlike at map 50.
             s.camera = VornCamera({VornSide::Umbrane, 125}, 1, 1, VornDirection::North);
         },
         "valid"},
        {"bad name", [](VornSaveSnapshot& s) { s.name = "\tx"; }, "invalid save name"},
        {"no journey", [](VornSaveSnapshot& s) { s.journey.reset(); },
         std::string("older: ") + VornUnsupportedSave::kOlderText},
        {"journey 9.13", [](VornSaveSnapshot& s) { s.journey->content = 13; },
         std::string("older: ") + VornUnsupportedSave::kOlderText},
        {"journey 9.15", [](VornSaveSnapshot& s) { s.journey->content = 15; },
         std::string("newer: ") + VornUnsupportedSave::kNewerText},
        {"camera map 0", [](VornSaveSnapshot& s) { s.camera.map.number = 0; }, "invalid map identity"},
        {"camera map 10000", [](VornSaveSnapshot& s) { s.camera.map.number = 10000; }, "invalid map identity"},
        {"camera side 2", [](VornSaveSnapshot& s) { s.camera.map.side = static_cast<VornSide>(2); },
         "invalid map identity"},
        {"camera x 32", [](VornSaveSnapshot& s) { s.camera.x = 32; }, "invalid committed camera"},
        {"camera y -1", [](VornSaveSnapshot& s) { s.camera.y = -1; }, "invalid committed camera"},
        {"facing 4", [](VornSaveSnapshot& s) { s.camera.facing = static_cast<VornDirection>(4); },
         "invalid committed camera"},
        {"empty party", [](VornSaveSnapshot& s) { s.party.members.clear(); },
         "active party must have one to six members"},
        {"seven members", [](VornSaveSnapshot& s) { s.party.members = std::vector<std::uint8_t>{0, 1, 2, 3, 4, 5, 6}; },
         "active party must have one to six members"},
        {"lodged, empty, not at a door",
         [](VornSaveSnapshot& s) {
             // Lodging lifts the minimum of one member. The same empty party fails on its size
             // when not lodged, but here the count passes and the camera is refused instead,
             // because a lodged party must stand at an Inn door.
             s.lodged = true;
             s.party.members.clear();
         },
         "invalid Inn door camera"},
        {"lodged, empty, at a door",
         [](VornSaveSnapshot& s) {
             s.lodged = true;
             s.party.members.clear();
             // A door is a full camera position: map, cell and facing together. This one is on the
             // Hollin side, and the next case uses one on the Umbrane side.
             s.camera = VornCamera({VornSide::Hollin, 30}, 19, 16, VornDirection::West);
         },
         "valid"},
        {"lodged with a member at a door",
         [](VornSaveSnapshot& s) {
             s.lodged = true;
             s.camera = VornCamera({VornSide::Umbrane, 31}, 14, 13, VornDirection::East);
             // The camera now stands on an Umbrane map, so the song has to fit it as well, or the
             // music rule could hide the result of the lodging rule.
             s.umbraneSong = 7;
         },
         "valid"},
        {"members 3 and 3",
         [](VornSaveSnapshot& s) {
             // Slot 3 gets a name so that the repeated identity is the only thing wrong. A
             // nameless member is refused too, but with the "unrecruitable" message.
             s.roster[3].name = "Bo";
             s.party.members = std::vector<std::uint8_t>{3, 3};
         },
         "invalid or duplicate active roster identity"},
        {"member 24",
         [](VornSaveSnapshot& s) {
             // The roster does have a slot 24, and it is named here, yet it cannot be an active
             // member. The range of party identities is therefore narrower than the roster, which
             // reaches at least slot 29.
             s.roster[24].name = "Cy";
             s.party.members = std::vector<std::uint8_t>{24};
         },
         "invalid or duplicate active roster identity"},
        {"member 200", [](VornSaveSnapshot& s) { s.party.members = std::vector<std::uint8_t>{200}; },
         "invalid or duplicate active roster identity"},
        {"nameless member", [](VornSaveSnapshot& s) { s.party.members = std::vector<std::uint8_t>{0, 1}; },
         "unrecruitable active member"},
        {"lodging side 2", [](VornSaveSnapshot& s) { validationMember(s).lodgingSide = 2; },
         "unrecruitable active member"},
        {"roster slot 29's rule", [](VornSaveSnapshot& s) { s.roster[29].identity = 28; },
         "character identity differs from roster slot"},
        {"head cache of another map",
         [](VornSaveSnapshot& s) {
             s.headOverrides.emplace();
             // The override cache is otherwise empty, so only its map identity can break a rule.
             s.headOverrides->map = VornMapIdentity(VornSide::Hollin, 24);
         },
         "head cache must belong to the primary map"},
    });
}

TEST(SaveValidation, mapStateRules) {
    // The third value is the lifecycle: 0 live, 1 disabled, 2 unresolved, 3 defeated, and 4 is out
    // of range. The fifth says whether the monster is accounted for, which a live one must not be
    // and a defeated one must be. The last is the type, with -1 for none.
    const VornSaveMonster live{1, 1, 0, false, false, -1};
    runValidationCases({
        {"tavern tip only", [](VornSaveSnapshot& s) { validationMap(s).tavernTip = 3; }, "valid"},
        {"explored tiles only", [](VornSaveSnapshot& s) { validationMap(s).exploredTiles.emplace(); }, "valid"},
        {"empty monster table only", [](VornSaveSnapshot& s) { validationMap(s).monsters.emplace(); }, "valid"},
        {"nothing at all", [](VornSaveSnapshot& s) { validationMap(s); }, "noncanonical empty map state"},
        {"map 0", [](VornSaveSnapshot& s) { validationMap(s, VornSide::Hollin, 0).tavernTip = 1; },
         "invalid map identity"},
        {"(0, 5) twice",
         [](VornSaveSnapshot& s) {
             // Equal identities are as wrong as descending ones, since the order must be strict.
             // That is also how duplicates are found.
             validationMap(s).tavernTip = 1;
             validationMap(s).tavernTip = 1;
         },
         "map states must be strictly ordered"},
        {"(1, 2) before (0, 9)",
         [](VornSaveSnapshot& s) {
             // The side is compared before the number, so (1, 2) comes after (0, 9) although 2 is
             // less than 9. The next case has the same two states in the accepted order.
             validationMap(s, VornSide::Umbrane, 2).tavernTip = 1;
             validationMap(s, VornSide::Hollin, 9).tavernTip = 1;
         },
         "map states must be strictly ordered"},
        {"(0, 9) before (1, 2)",
         [](VornSaveSnapshot& s) {
             validationMap(s, VornSide::Hollin, 9).tavernTip = 1;
             validationMap(s, VornSide::Umbrane, 2).tavernTip = 1;
         },
         "valid"},
        {"513 map states",
         [](VornSaveSnapshot& s) {
             // The numbers rise from 1 to 513 and each state has a tavern tip, so identity, order
             // and content are all in order and only the count is too high.
             for (std::uint16_t n = 1; n <= 513; ++n) {
                 validationMap(s, VornSide::Hollin, n).tavernTip = 1;
             }
         },
         "too many map states"},
        {"3 monsters, original 4",
         [&](VornSaveSnapshot& s) {
             validationMonsters(s, 3, std::nullopt);
             // Index 0 is the state just added, which relies on the builder's snapshot having no
             // map states of its own. The table then claims four original monsters but holds
             // three.
             s.mapStates[0].monsters->originalCount = 4;
         },
         "invalid monster table counts"},
        {"108 monsters", [&](VornSaveSnapshot& s) { validationMonsters(s, 108, std::nullopt); },
         "invalid monster table counts"},
        {"107 monsters", [&](VornSaveSnapshot& s) { validationMonsters(s, 107, std::nullopt); }, "valid"},
        {"x 128", [&](VornSaveSnapshot& s) { validationMonsters(s, 0, VornSaveMonster{128, 0, 1, false, false, 2}); },
         "monster value outside wire bounds"},
        {"lifecycle 4", [&](VornSaveSnapshot& s) { validationMonsters(s, 0, VornSaveMonster{0, 0, 4, false, false, 2}); },
         "monster value outside wire bounds"},
        {"typed MOB monster", [&](VornSaveSnapshot& s) {
             validationMonsters(s, 1, std::nullopt);
             // Type 0 would be fine for a script monster, but this entry lies within the original
             // count, where only -1 is allowed.
             s.mapStates[0].monsters->entries[0].scriptSlot = 0;
         },
         "original monster type must bind to MOB"},
        {"script monster without type", [&](VornSaveSnapshot& s) { validationMonsters(s, 1, live); },
         "invalid script-slot MON type"},
        {"unresolved script monster with type",
         [&](VornSaveSnapshot& s) { validationMonsters(s, 1, VornSaveMonster{0, 0, 2, false, false, 3}); },
         "invalid script-slot MON type"},
        {"type -2", [&](VornSaveSnapshot& s) { validationMonsters(s, 0, VornSaveMonster{1, 1, 0, false, false, -2}); },
         "invalid script-slot MON type"},
        {"live accounted", [&](VornSaveSnapshot& s) { validationMonsters(s, 0, VornSaveMonster{1, 1, 0, false, true, 0}); },
         "invalid live monster"},
        {"live at x -1", [&](VornSaveSnapshot& s) { validationMonsters(s, 0, VornSaveMonster{-1, 1, 0, false, false, 0}); },
         "invalid live monster"},
        {"disabled accounted",
         [&](VornSaveSnapshot& s) { validationMonsters(s, 0, VornSaveMonster{-5, 1, 1, true, true, 0}); },
         "invalid disabled monster"},
        {"unresolved script monster away from (0, 0)",
         [&](VornSaveSnapshot& s) { validationMonsters(s, 0, VornSaveMonster{0, 1, 2, false, false, -1}); },
         "invalid unresolved monster slot"},
        {"unresolved MOB monster anywhere", [&](VornSaveSnapshot& s) {
             validationMonsters(s, 1, std::nullopt);
             // An unresolved monster must be at (0, 0) only in a script slot, as the case before
             // shows with (0, 1). A MOB entry may keep any cell, here (5, 6).
             s.mapStates[0].monsters->entries[0] = VornSaveMonster{5, 6, 2, false, false, -1};
         },
         "valid"},
        {"defeated at (-128, -128)",
         [&](VornSaveSnapshot& s) { validationMonsters(s, 0, VornSaveMonster{-128, -128, 3, false, true, 4}); }, "valid"},
        {"defeated at (-128, 0)",
         [&](VornSaveSnapshot& s) { validationMonsters(s, 0, VornSaveMonster{-128, 0, 3, false, true, 4}); },
         "invalid defeated monster"},
        {"defeated, not accounted",
         [&](VornSaveSnapshot& s) { validationMonsters(s, 0, VornSaveMonster{-128, -128, 3, false, false, 4}); },
         "invalid defeated monster"},
        {"object overrides 4, 4",
         [](VornSaveSnapshot& s) { validationMap(s).objectOverrides = {{4, 0, 0, false, 0}, {4, 0, 0, false, 0}}; },
         "invalid or duplicate object override"},
        {"object sprite slot 16",
         [](VornSaveSnapshot& s) { validationMap(s).objectOverrides = {{4, 0, 0, false, 16}}; },
         "invalid object override value"},
        {"object x -129", [](VornSaveSnapshot& s) { validationMap(s).objectOverrides = {{4, -129, 0, false, 1}}; },
         "invalid object override value"},
        {"wall items 2, 1", [](VornSaveSnapshot& s) { validationMap(s).wallItemOverrides = {{2, 0, 0}, {1, 0, 0}}; },
         "invalid or duplicate wall-item override"},
        {"wall item 200", [](VornSaveSnapshot& s) { validationMap(s).wallItemOverrides = {{2, 200, 0}}; },
         "invalid wall-item override value"},
        {"cells 9, 9",
         [](VornSaveSnapshot& s) { validationMap(s).cellOverrides = {{9, 1, 0, 0, 0}, {9, 1, 0, 0, 0}}; },
         "cell overrides must be strictly ordered"},
        {"unchanged cell", [](VornSaveSnapshot& s) { validationMap(s).cellOverrides = {{9, 7, 3, 7, 3}}; },
         "noncanonical unchanged cell override"},
        {"only the flags changed", [](VornSaveSnapshot& s) { validationMap(s).cellOverrides = {{9, 7, 3, 7, 4}}; },
         "valid"},
        {"257 cells",
         [](VornSaveSnapshot& s) {
             VornSaveMapState& state = validationMap(s);
             // All 257 entries name the same cell, which would break the strict order as well. The
             // count message therefore also shows that the size is checked before the order.
             state.cellOverrides.assign(257, {0, 1, 0, 0, 0});
         },
         "too many cell overrides"},
        {"events 3, 3", [](VornSaveSnapshot& s) { validationMap(s).eventOverrides = {{3, 0}, {3, 1}}; },
         "invalid or duplicate Event override"},
    });
}

// Most cases take one part out of a complete journey or set one value just past its range, such as
// hour 24, day 100 or minute 1440. Supplement values must fit a byte, from 0 to 255, but
// experience is exempt, so 100000 passes. The impossible stock is the one case that surfaces as
// std::invalid_argument, without the common prefix.
TEST(SaveValidation, journeyRules) {
    runValidationCases({
        {"domain 2", [](VornSaveSnapshot& s) { s.journey->domain = 2; }, "unsupported Journey domain/schema/content"},
        {"no economy", [](VornSaveSnapshot& s) { s.journey->economy.reset(); }, "Journey economy presence mismatch"},
        {"impossible stock",
         [](VornSaveSnapshot& s) { s.journey->economy->wares[0][0][0][0] = VornItem{0, 250, 0, 0}; },
         "argument: Invalid current merchant economy"},
        {"no world flags", [](VornSaveSnapshot& s) { s.journey->worldFlags.reset(); },
         "Journey recovery presence mismatch"},
        {"no context", [](VornSaveSnapshot& s) { s.journey->context.reset(); }, "missing Journey context"},
        {"profile 1", [](VornSaveSnapshot& s) { s.journey->context->seed = 1; }, "invalid Journey context enum"},
        {"difficulty 2",
         [](VornSaveSnapshot& s) { s.journey->context->difficulty = static_cast<VornDifficulty>(2); },
         "invalid Journey context enum"},
        {"hour 24", [](VornSaveSnapshot& s) { s.journey->context->ctr24 = 24; }, "invalid Journey calendar context"},
        {"day 100", [](VornSaveSnapshot& s) { s.journey->context->day = 100; }, "invalid Journey calendar context"},
        {"minute 1440", [](VornSaveSnapshot& s) { s.journey->context->minutes = 1440; },
         "invalid Journey calendar context"},
        {"automap byte 2", [](VornSaveSnapshot& s) { s.journey->context->effects[1] = 2; },
         "invalid Journey calendar context"},
        {"no Luck", [](VornSaveSnapshot& s) { s.journey->supplements[3].inputs.luck.reset(); },
         "Journey Luck presence mismatch"},
        {"no resistances", [](VornSaveSnapshot& s) { s.journey->supplements[3].inputs.resistances.reset(); },
         "Journey resistance presence mismatch"},
        {"no poison", [](VornSaveSnapshot& s) { s.journey->supplements[3].inputs.poisonResistance.reset(); },
         "Journey poison presence mismatch"},
        {"poison 256",
         [](VornSaveSnapshot& s) { s.journey->supplements[3].inputs.poisonResistance->poisonPermanent = 256; },
         "Journey poison input outside byte range"},
        {"Luck -1", [](VornSaveSnapshot& s) { s.journey->supplements[3].inputs.luck->luckTemporary = -1; },
         "Journey Luck outside byte range"},
        {"owner 4 in slot 3", [](VornSaveSnapshot& s) { s.journey->supplements[3].owner = 4; },
         "invalid Journey supplemental owner sequence"},
        {"Might 256", [](VornSaveSnapshot& s) { s.journey->supplements[3].inputs.mightPermanent = 256; },
         "Journey supplement outside byte range"},
        {"armor class -1", [](VornSaveSnapshot& s) { s.journey->supplements[3].inputs.armorClassTemporary = -1; },
         "Journey supplement outside byte range"},
        {"experience above 255", [](VornSaveSnapshot& s) { s.journey->supplements[3].inputs.experience = 100000; },
         "valid"},
        {"seed 1", [](VornSaveSnapshot& s) { s.journey->seed = 1; }, "invalid Journey random representation"},
        {"no random state", [](VornSaveSnapshot& s) { s.journey->random.reset(); },
         "invalid Journey random representation"},
        {"random not valid", [](VornSaveSnapshot& s) { s.journey->random->valid = false; },
         "invalid Journey random representation"},
        {"random state 0", [](VornSaveSnapshot& s) { s.journey->random->state = 0; },
         "invalid Journey random representation"},
        {"no purse", [](VornSaveSnapshot& s) { s.journey->purse.reset(); }, "Journey purse presence mismatch"},
        {"first broken rule wins",
         [](VornSaveSnapshot& s) {
             // Two rules are broken on purpose. The missing purse is changed first, yet the camera
             // message comes out, so the outcome depends on the order of the rules and not on the
             // order of the changes.
             s.journey->purse.reset();
             s.camera.x = 40;
         },
         "invalid committed camera"},
    });
}

TEST(SaveValidation, encodeAndDecodeRunTheRules) {
    VornSaveSnapshot snapshot = test::saveSnapshot();
    snapshot.journey->supplements[3].inputs.mightPermanent = 256;
    // Encoding validates first, so a value such as 256, which has no place in a byte, is refused
    // instead of being cut down to 0 on the way out.
    EXPECT_THROW(VornSaveFormat::encode(snapshot), std::runtime_error);

    // A file whose bytes read well but break a rule: the member's lodging side.
    Bytes bytes = VornSaveFormat::encode(test::saveSnapshot());
    // The sum is 55 bytes before record 0, then 5 for the identity, the length and the three
    // letters of "Ann", then 231 bytes of fields, which gives offset 291. A change to the name's
    // length or to the layout before this field moves it.
    const std::size_t lodgingSide = 55 + 5 + 231;  // record 0: identity, length, "Ann", then the fields
    // An assertion that ends the test, so that a shifted layout is reported here and not as a
    // puzzling message after the wrong byte was overwritten.
    ASSERT_EQ(bytes[lodgingSide], 0);
    bytes[lodgingSide] = 2;
    // The seal has to be renewed after the edit, so that decoding gets past the file's own checks
    // and reaches the snapshot rules.
    test::reseal(bytes);
    try {
        VornSaveFormat::decode(bytes);
        // Reached only when decode returns normally. Without this line a decoder that skipped
        // validation would pass the test unnoticed.
        ADD_FAILURE() << "decoded";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Kestrin save: unrecruitable active member");
    }
}

}  // namespace
}  // namespace kestrin
