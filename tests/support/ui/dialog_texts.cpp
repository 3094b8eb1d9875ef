// Our templates for the DOS UI keys of the dialogs.
#include "support/ui/dialog_texts.h"

#include <map>
#include <stdexcept>
#include <vector>

namespace kestrin::test {
namespace {

// Supplies the short texts that stand in for the game's own in dialog tests, and the padding a
// test needs to predict them. One table feeds both sides: the module writer puts each template
// into its field, and padded looks up the same template to work out how many blanks follow it.
// Changing a template therefore changes the module and the expected blanks together, but the words
// a test spells out must be changed by hand. The table and the module read back from it are built
// on first use and then shared.
struct DialogTemplate {
    // Plain pointers are enough here because the table is filled from string literals, which live
    // as long as the program. A row made from a temporary string would dangle.
    const char* key;
    // The string's place within its key's table, not the row's place in this list. Rows may skip
    // numbers: QUEST_ITEM_NAMES has 0, 17, 34, 35 and 80, and EFFECTIVENESS_NAMES starts at 1. A
    // skipped string gets no template here, and padded throws for it.
    std::size_t index;
    const char* text;
};

const std::vector<DialogTemplate>& dialogTemplates() {
    // Keep each pair of key and index unique: padded stops at the first match, while the writer is
    // given each row in turn. The conversions must agree in type and order with the arguments the
    // dialog passes, since a mismatch garbles the formatted text. Some literals are split on
    // purpose: a hex escape takes in every hex digit after it, so "\x0C" "d" is two bytes, while
    // "\x0Cd" would be read as one. The same holds for "\x09" followed by digits.
    static const std::vector<DialogTemplate> table{
        {"DISMISS_PROMPT", 0, "Dismiss?"},
        {"EXCHANGE_WITH_WHOM", 0, "Exchange?"},
        {"WHICH_ELEMENT2", 0, "Element?"},
        {"ON_WHO", 0, "On who?"},
        {"ERROR_SCROLL", 0, "Err %s"},
        {"AMOUNT", 0, "Amount"},
        {"PARTY_FOUND", 0, "Found %lu/%lu"},
        {"GIVE_TREASURE_FORMATTING", 0, "<G>"},
        {"QUEST_FOUND_PREFIX", 0, "Q(%s)"},
        {"X_FOUND_Y", 0, "%s got %s"},
        {"HIT_A_KEY", 0, "<key>"},
        {"BACKPACKS_FULL_PRESS_KEY", 0, "Packs full"},
        {"INFO_ALIGN_LEFT", 0, "<L>"},
        {"INFO_ALIGN_RIGHT", 0, "<R>"},
        {"LIGHT_COUNT_TEXT", 0, "Light %u"},
        {"FIRE_RESISTANCE_TEXT", 0, "%cF%s%s%u"},
        {"ELECTRICITY_RESISTANCE_TEXT", 0, "%cE%s%s%u"},
        {"COLD_RESISTANCE_TEXT", 0, "%cC%s%s%u"},
        {"POISON_RESISTANCE_TEXT", 0, "%cP%s%s%u"},
        {"CLAIRVOYANCE_TEXT", 0, "%cCV%s%s"},
        {"LEVITATE_TEXT", 0, "%cLV%s%s"},
        {"WALK_ON_WATER_TEXT", 0, "%cWW%s"},
        {"GAME_INFORMATION", 0, "%s %s %d:%02d%c D%u Y%u%s"},
        {"WORLD_GAME_TEXT", 0, "Vorn"},
        {"NOT_ENOUGH_X_IN_THE_Y", 0, "No %s in %s"},
        {"CONSUMABLE_NAMES", 0, "gold"},
        {"CONSUMABLE_NAMES", 1, "gems"},
        {"CONSUMABLE_NAMES", 2, "food"},
        {"WHERE_NAMES", 0, "pack"},
        {"CATEGORY_NAMES", 3, "misc"},
        {"NOTHING_HERE", 0, "Nothing here"},
        // Shops, town locations, the bank and the Inn; and the name tables
        // they read (each entry short enough for the shortest original).
        {"CATEGORY_NAMES", 0, "wpn"},
        {"CATEGORY_NAMES", 1, "arm"},
        {"CATEGORY_NAMES", 2, "acc"},
        {"RACE_NAMES", 0, "R0"},
        {"RACE_NAMES", 1, "R1"},
        {"RACE_NAMES", 2, "R2"},
        {"RACE_NAMES", 3, "R3"},
        {"RACE_NAMES", 4, "R4"},
        {"SEX_NAMES", 0, "S0"},
        {"SEX_NAMES", 1, "S1"},
        {"BTN_BUY", 0, "B"},
        {"BTN_SELL", 0, "S"},
        {"BTN_IDENTIFY", 0, "I"},
        {"BTN_FIX", 0, "F"},
        {"AVAILABLE_GOLD_COST", 0, "%s/%s/%lu\x0A%s\x0A%s\x0A%s\x0A%s\x0A%s\x0A%s\x0A%s\x0A%s\x0A%s"},
        {"BUY_X_FOR_Y_GOLD", 0, "Buy %s %lu?"},
        {"SELL_X_FOR_Y_GOLD", 0, "Sell %s %lu?"},
        {"FIX_IDENTIFY_GOLD", 0, "%s %s %lu?"},
        {"FIX_IDENTIFY", 0, "Id"},
        {"FIX_IDENTIFY", 1, "Fx"},
        {"MILLIONS_FORMAT", 0, "%luM"},
        {"THOUSANDS_FORMAT", 0, "%uK"},
        {"BLACKSMITH_TEXT", 0, "Smith %s %s"},
        {"TRAINING_TEXT", 0, "Train %s %s"},
        {"TRAINING_LEARNED_ALL", 0, "%s all"},
        {"ELIGIBLE_FOR_LEVEL", 0, "%s L%d %lu"},
        {"EXPERIENCE_FOR_LEVEL", 0, "%s X%lu L%u"},
        {"TEMPLE_TEXT", 0, "Temple %s %lu %lu %s %s"},
        {"TAVERN_TEXT", 0, "Tavern %s %s %s"},
        {"FOOD_AND_DRINK", 0, "Food"},
        {"BANK_TEXT", 0, "Bank %s %s %s %s"},
        {"GUILD_OPTIONS", 0, "Guild %s %s"},
        {"GUILD_TEXT", 0, "%s in"},
        {"GUILD_NOT_MEMBER_TEXT", 0, "out"},
        {"DEPOSIT_WITHDRAWL", 0, "Dep"},
        {"DEPOSIT_WITHDRAWL", 1, "Wdr"},
        {"GOLD_GEMS", 0, "%s G%s J%s"},
        {"GOLD_GEMS_2", 0, "%s g%s j%s"},
        {"INN_IN_PARTY", 0, "(party)"},
        {"INN_DETAILS", 0, "%s %s %s %s/%s %s %s %s/%s %s %s %s/%s %s %s %s"},
        {"INN_TEXT", 0, "Inn %s"},
        {"INN_REMOVE_PROMPT", 0, "Which %s?"},
        {"INN_DELETE", 0, "del"},
        {"INN_REMOVE", 0, "rem"},
        // Exactly the field's 23 bytes: the NPC's words come last, unpadded.
        {"NPC_DIALOG", 0, "%s says:\x0A\x0C" "d\x0C" "d\x0C" "d\x0C" "d\x0C" "d\x0C" "d%s"},
        {"NPC_TITLE_ONLY", 0, "\x0D\x01\x09" "150%s"},
        {"WORD_INPUT_WINDOW", 0, "Say %s"},
        {"WHATS_THE_PASSWORD", 0, "Password?"},
        // Character creation and the quick reference chart; skill names of
        // their field's full length, so the creation tables' cuts show.
        {"CREATE_DETAILS", 0, "%s|%s|%d|%d|%d|%d|%d|%d|%d|%2d|%2d|%2d|%2d|%2d|%2d|%2d|%2d|%2d|%2d|%s|%s|%s"},
        {"CREATE_CLASS", 0, "C=%s"},
        {"SKILL_NAMES", 0, "Skill0abcdef"},
        {"SKILL_NAMES", 1, "Skill1abcde"},
        {"SKILL_NAMES", 4, "Skill4abcdef"},
        {"SKILL_NAMES", 5, "Skill5ab"},
        {"SKILL_NAMES", 6, "Skill6abcdefghi"},
        {"SKILL_NAMES", 11, "Skill11abcd"},
        {"SKILL_NAMES", 14, "Skill14"},
        {"SKILL_NAMES", 16, "Cut5:shown-abcdef"},
        {"SKILL_NAMES", 17, "Skill17abcde"},
        {"QUICK_REF_LINE", 0, "%3d|%u|%s|%c%c%c|%02u|%u|%02u|%d|%02u|%u|%02u|%u|%02u|%c%c%c%c"},
        {"QUICK_REFERENCE", 0, "%s\x0A%s\x0A%s\x0A%s\x0A%s\x0A%s\x0A%s\x0A%s\x0AG%lu J%lu F%u%s"},
        // The spell screens, the journal and the automap.
        {"SPELL_LINES_0_TO_9", 0, "0-9"},
        {"SPELLS_FOR", 0, "Spells%s:%s"},
        {"SPELL_COST_ROW", 0, "%s %u/%u"},
        {"SPELL_GOLD_ROW", 0, "%s $%u"},
        {"SPELLS_LEARNED_ALL", 0, "Learned all"},
        {"NOT_A_SPELL_CASTER", 0, "No caster"},
        {"NO_KNOWN_SPELLS", 0, "No spells"},
        {"SPELLS_DIALOG_SPELLS", 0,
         "%2u:%s\x0A%2u:%s\x0A%2u:%s\x0A%2u:%s\x0A%2u:%s\x0A%2u:%s\x0A%2u:%s\x0A%2u:%s\x0A%2u:%s\x0A%2u:%s\x0A%s %lu"},
        {"SPELL_PTS", 0, "SP"},
        {"SPELL_GOLD", 0, "Au"},
        {"CAST_SPELL_DETAILS", 0, "%s casts %s\x0A%u sp %u gems\x0ALeft %u"},
        {"DETECT_MONSTERS", 0, "Detect"},
        {"MONSTER_DETAILS", 0, "%s %s/%u/%u %s"},
        {"IDENTIFY_MONSTERS", 0, "%s\x0A%s\x0A%s"},
        {"MONSTER_SPECIAL_ATTACKS", 0, "M0"},
        {"MONSTER_SPECIAL_ATTACKS", 2, "M2"},
        {"QUICK_FIGHT_TEXT", 0, "%s fights: %s"},
        {"QUICK_FIGHT_OPTIONS", 0, "O0"},
        {"QUICK_FIGHT_OPTIONS", 1, "O1"},
        {"QUICK_FIGHT_OPTIONS", 2, "O2"},
        {"QUICK_FIGHT_OPTIONS", 3, "O3"},
        {"QUEST_ITEM_BLANK", 0, "-"},
        {"HOLLIN_OF_VORN_LINE", 0, "[Hollin]"},
        {"UMBRANE_OF_VORN_LINE", 0, "[Umbrane]"},
        {"QUESTS_DIALOG_TEXT", 0, "Items Quests Notes"},
        {"QUEST_ITEM_COUNT", 0, "%d %s%c"},
        {"NO_QUEST_ITEMS", 0, "No items!"},
        {"QUEST_ITEMS_DATA", 0, "%s\x0A%s\x0A%s\x0A%s\x0A%s\x0A%s\x0A%s\x0A%s\x0A%s"},
        {"NO_CURRENT_QUESTS", 0, "No quests"},
        {"CURRENT_QUESTS_DATA", 0, "%s\x0A%s\x0A%s"},
        {"NO_AUTO_NOTES", 0, "No notes"},
        {"AUTO_NOTES_DATA", 0, "%s\x0A%s\x0A%s\x0A%s\x0A%s\x0A%s\x0A%s\x0A%s\x0A%s"},
        {"AWARDS_TEXT", 0, "Awards bar"},
        {"NO_AWARDS", 0, "No awards"},
        {"AWARDS_FOR", 0, "%s the %s\x02\x0A%s\x0A%s\x0A%s\x0A%s\x0A%s\x0A%s\x0A%s\x0A%s\x0A%s"},
        {"QUEST_ITEM_NAMES", 0, "I0"},
        {"QUEST_ITEM_NAMES", 17, "I17"},
        {"QUEST_ITEM_NAMES", 34, "I34"},
        {"QUEST_ITEM_NAMES", 35, "I35"},
        {"QUEST_ITEM_NAMES", 80, "I80"},
        {"MAP_TEXT", 0, "%s %d,%d %s"},
        {"DIRECTION_TEXT", 0, "N"},
        {"DIRECTION_TEXT", 1, "E"},
        {"DIRECTION_TEXT", 2, "S"},
        {"DIRECTION_TEXT", 3, "W"},
        // The character sheet, its popups and the combat panel.
        {"PARTY_GOLD", 0, "PG"},
        {"CHARACTER_TEMPLATE", 0, "%s"},
        {"CHARACTER_DETAILS", 0,
         "%s|%s|%s|%s|%s\x0A%02u|%u|%02u|%u|%02u|%d|%lu\x0A%02u|%u|%02u|%u|%02u|%u|%lu\x0A"
         "%02u|%u|%02u|%u|%u|%lu\x0A%02u|%u|%02u|%u|%u|%u|%c\x0A%02u|%u|%02u|%u|%u|%02u|%s\x0A%s|%s|%s|%s"},
        {"PLUS_14", 0, "P14"},
        {"CURRENT_MAXIMUM_RATING_TEXT", 0, "%s %lu/%lu %s"},
        {"CURRENT_MAXIMUM_TEXT", 0, "%s %lu/%lu"},
        {"CURRENT_MAXIMUM_SIGNED_TEXT", 0, "%s %d/%lu"},
        {"AGE_TEXT", 0, "%s %u/%u d%u y%u"},
        {"LEVEL_TEXT", 0, "%s %u/%u %u%s"},
        {"RESISTENCES_TEXT", 0, "%s %u %u %u %u %u %u"},
        {"EXPERIENCE_TEXT", 0, "%s %lu %s"},
        {"IN_PARTY_IN_BANK", 0, "%s %lu %lu"},
        {"FOOD_TEXT", 0, "%s %u %u%s"},
        {"NONE", 0, "none"},
        {"ELIGIBLE", 0, "eligible"},
        {"BLESSED", 0, "Bless%+d"},
        {"POWER_SHIELD", 0, "Shield%+d"},
        {"HOLY_BONUS", 0, "Holy%+d"},
        {"HEROISM", 0, "Hero%+d"},
        {"COMBAT_ROW_1", 0, "A%2u %s"},
        {"COMBAT_ROW_2", 0, "B%2u %s"},
        {"COMBAT_ROW_3", 0, "C%2u %s"},
        {"COMBAT_DETAILS", 0, "%s\x0A%s\x0A%s"},
        {"CATEGORY_BACKPACK_IS_FULL", 0, "W full %s"},
        {"CATEGORY_BACKPACK_IS_FULL", 1, "A full %s"},
        {"CATEGORY_BACKPACK_IS_FULL", 2, "C full %s"},
        {"CATEGORY_BACKPACK_IS_FULL", 3, "M full %s"},
        // The items dialog and the item details.
        {"ITEMS_DIALOG_TEXT1", 0, "%s %s %s %s"},
        {"ITEMS_DIALOG_TEXT2", 0, "%s"},
        {"ITEMS_DIALOG_LINE1", 0, "%02u%2d %s"},
        {"ITEMS_DIALOG_LINE2", 0, "%02u%2d %s=%lu"},
        {"NO_ITEMS_AVAILABLE", 0, "No items"},
        {"X_FOR_THE_Y", 0, "%s%s/%s/%s/%s\x0A%s\x0A%s\x0A%s\x0A%s\x0A%s\x0A%s\x0A%s\x0A%s\x0A%s"},
        {"X_FOR_Y", 0, "%s/%s/%s\x0A%s\x0A%s\x0A%s\x0A%s\x0A%s\x0A%s\x0A%s\x0A%s\x0A%s"},
        {"FMT_CHARGES", 0, "Chg"},
        {"COST", 0, "Cost"},
        {"CHARGES", 0, "Charges"},
        {"WHICH_ITEM", 0, "Which %s?"},
        {"ITEM_DETAILS", 0, "%s;%s;%s;%s;%s;%s;%s;%s"},
        {"ALL", 0, "ALL"},
        {"FIELD_NONE", 0, "-"},
        {"SIGNED_BONUS", 0, "%+d"},
        {"DAMAGE_X_TO_Y", 0, "%d-%d"},
        {"ELEMENTAL_XY_DAMAGE", 0, "%+d %s"},
        {"ATTR_XY_BONUS", 0, "%+d %s"},
        {"EFFECTIVE_AGAINST", 0, "vs %s"},
        {"CLASS_NAMES", 0, "Knight"},
        {"CLASS_NAMES", 1, "Paladin"},
        {"CLASS_NAMES", 2, "Archer"},
        {"CLASS_NAMES", 3, "Cleric"},
        {"CLASS_NAMES", 4, "Sorcerer"},
        {"CLASS_NAMES", 5, "Robber"},
        {"CLASS_NAMES", 6, "Ninja"},
        {"CLASS_NAMES", 7, "Barbarian"},
        {"CLASS_NAMES", 8, "Druid"},
        {"CLASS_NAMES", 9, "Ranger"},
        {"ELEMENTAL_NAMES", 0, "Fire"},
        {"ELEMENTAL_NAMES", 1, "Elec"},
        {"ELEMENTAL_NAMES", 2, "Cold"},
        {"ELEMENTAL_NAMES", 3, "Poison"},
        {"ELEMENTAL_NAMES", 4, "Energy"},
        {"ELEMENTAL_NAMES", 5, "Magic"},
        {"EFFECTIVENESS_NAMES", 1, "E1"},
        {"EFFECTIVENESS_NAMES", 2, "E2"},
        {"EFFECTIVENESS_NAMES", 3, "E3"},
        {"EFFECTIVENESS_NAMES", 4, "E4"},
        {"EFFECTIVENESS_NAMES", 5, "E5"},
        {"EFFECTIVENESS_NAMES", 6, "E6"},
        {"ATTRIBUTE_NAMES", 0, "A0"},
        {"ATTRIBUTE_NAMES", 1, "A1"},
        {"ATTRIBUTE_NAMES", 2, "A2"},
        {"ATTRIBUTE_NAMES", 3, "A3"},
        {"ATTRIBUTE_NAMES", 4, "A4"},
        {"ATTRIBUTE_NAMES", 5, "A5"},
        {"ATTRIBUTE_NAMES", 6, "A6"},
        {"ATTRIBUTE_NAMES", 7, "A7"},
        {"ATTRIBUTE_NAMES", 8, "A8"},
        {"ATTRIBUTE_NAMES", 9, "A9"},
        {"WEEK_DAY_STRINGS", 0, "D0"},
        {"WEEK_DAY_STRINGS", 1, "D1"},
        {"WEEK_DAY_STRINGS", 2, "D2"},
        {"WEEK_DAY_STRINGS", 3, "D3"},
        {"WEEK_DAY_STRINGS", 4, "D4"},
        {"WEEK_DAY_STRINGS", 5, "D5"},
        {"WEEK_DAY_STRINGS", 6, "D6"},
        {"WEEK_DAY_STRINGS", 7, "D7"},
        {"WEEK_DAY_STRINGS", 8, "D8"},
        {"WEEK_DAY_STRINGS", 9, "D9"},
    };
    return table;
}

}  // namespace

// Starts from a fresh writer on each call and returns it by value, so a test can change a text
// before building its module without affecting other tests or the shared module of dialogDosText.
fixtures::EnglishDosModuleWriter dialogModuleWriter() {
    fixtures::EnglishDosModuleWriter writer;
    // The text comes before the index in this call, though the table lists the index first. Keys
    // without a row keep whatever the fresh writer holds for them.
    for (const DialogTemplate& t : dialogTemplates()) writer.setText(t.key, t.text, t.index);
    // These two are set as lists of single characters rather than through setText, so they have no
    // row in the table and padded does not know them.
    writer.code.characters["CLOCK_MERIDIEM"] = {'a', 'p'};
    writer.code.characters["QUEST_ITEM_SUFFIX"] = {'.', 's'};
    return writer;
}

// The module is written and parsed on the first call, and later calls return the same object.
// Being const, it can be shared between tests; a test that needs another text builds its own
// module from dialogModuleWriter.
const VornDosText& dialogDosText() {
    static const VornDosText text(dialogModuleWriter().build());
    return text;
}

// Works out the blanks from the template's length, not from the length of the text passed in. The
// module is padded before formatting, so the blanks stay the same however long the arguments turn
// out. For instance, "Found %lu/%lu" has 13 characters; if its extent were 20 bytes, 20 - 1 - 13 =
// 6 blanks would follow, and "Found 5/9" would come back as 15 characters. The text is taken by
// value, extended and returned.
std::string padded(std::string_view key, std::string text, std::size_t index) {
    // A plain writer without our templates, kept across calls because it is used just to ask for
    // field extents.
    static const fixtures::EnglishDosModuleWriter writer;
    // The extent is asked for before the table is searched, so a key has to be known to the writer
    // before the exception below can apply to it.
    const auto [start, end] = writer.extent(key, index);
    for (const DialogTemplate& t : dialogTemplates()) {
        // Comparing with a string_view compares the characters, not the pointers. The index must
        // match as well, because the strings of one table share a key: "gold", "gems" and "food"
        // are all CONSUMABLE_NAMES.
        if (key == t.key && index == t.index) {
            // One byte of the extent is not available to the text. NPC_DIALOG fills its field: 9
            // bytes up to the line feed, six pairs of \x0C and d for 12, and 2 for %s make 23, so
            // an extent of 24 leaves no blanks. The arithmetic is unsigned, so a template longer
            // than its field would wrap to a huge count and make append throw instead of returning
            // an unpadded text.
            text.append(end - start - 1 - std::string_view(t.text).size(), ' ');
            return text;
        }
    }
    // Failing loudly keeps a mistyped index or a key without a row from passing as a text that
    // needs no blanks.
    throw std::out_of_range("dialog texts: no template of our own for this key");
}

}  // namespace kestrin::test
