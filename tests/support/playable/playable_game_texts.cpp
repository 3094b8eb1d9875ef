// The playable installation's words. Every module text the game view can
// reach is short English that says what it is, laid out with the text
// markup for the window that shows it (positions, lines, fonts and colours
// as the screens' pictures place their icons and buttons); the start town's
// and the region's event texts read as a small town's signs and people.
//
// The texts are written here in a readable notation that becomes the markup
// bytes: {n} a new line, {C} {L} {R} centred, left and right alignment,
// {S0} {S1} the normal and the small font, {x123} and {y123} the pen's x and
// y from the text box's corner, {c12} a colour, {cd} the default colour, {c}
// the colour byte alone (its two digits follow from a conversion), {y} the
// y-position byte alone, {e} the erase-span byte alone. A module string that
// is shorter than its field is padded with the markup's no-op byte, which
// draws nothing, where blanks would wrap or widen a line. A change from the
// centred alignment follows the centred text directly, before its line
// break: the game's writer centres a change that starts a line, so the text
// after it would begin in the middle.
#include "support/playable/playable_texts.h"

#include <map>
#include <stdexcept>

#include "formats/dos_text.h"
#include "support/playable/playable_installation.h"

namespace kestrin::test {

namespace {

// Stands in two places: gameTextsSet appends it until a text fills its field, and
// playableGameTexts puts it in the middle of the one quest item name that must end at its field's
// end. Because it draws nothing, a formatted string can go on right behind a padded name: with "%d
// %s%c", the last letter still appears directly after "Gold Coin", whatever the padding between
// them.
constexpr char kGameTextsNothing = '\x05';
// The start town's eastern quarter.
constexpr VornMapIdentity kGameTextsQuarter{VornSide::Hollin, 29};

// The markup bytes of the notation above.
std::string gameTextsMarkup(std::string_view written) {
    // The byte and its letter are written as two literals because a hex escape takes every hex
    // digit that follows: "\x03c" would be the single byte 0x3C and "\x0Cd" the single byte 0xCD.
    // The l and r are not hex digits, but are split in the same way. std::less<> lets find() take
    // a string_view without building a std::string. The keys have one or two characters, so none
    // can be mistaken for the numbered codes, which have three or four.
    static const std::map<std::string, std::string, std::less<>> plain = {
        {"n", "\x0A"},  {"C", "\x03" "c"}, {"L", "\x03" "l"}, {"R", "\x03" "r"}, {"S0", "\x01"},
        {"S1", "\x02"}, {"cd", "\x0C" "d"}, {"c", "\x0C"},    {"y", "\x0B"},    {"e", "\x04"},
    };
    // The result is usually shorter than the notation, and only its length counts against a field:
    // "{y017}{x028}Mgt" is 15 characters as written, but 4 + 4 + 3 = 11 bytes here.
    std::string out;
    // Reads the text once from left to right. A character outside braces is copied as it is, so
    // conversions such as %s and %lu, and a raw byte such as the \x0D at the start of
    // NPC_TITLE_ONLY, reach the module unchanged. An opening brace starts a code wherever it
    // stands, so the notation has no way to write a literal one.
    for (std::size_t i = 0; i < written.size(); ++i) {
        if (written[i] != '{') {
            out += written[i];
            continue;
        }
        // The code runs to the next closing brace, and codes do not nest. For "{x028}Mgt" with i
        // at 0, close is 5 and the code is the four characters from 1 to 4, "x028".
        const std::size_t close = written.find('}', i);
        // Without this stop, the npos would go into the length below and the rest of the text
        // would be taken as one code. The message does not name the text, so look for the row or
        // event text that was changed last.
        if (close == std::string_view::npos) throw std::invalid_argument("game text: unclosed markup");
        const std::string_view code = written.substr(i + 1, close - i - 1);
        // The fixed codes are tried first, then the numbered ones by their length and first
        // letter. The order does not change the result, because "c", "y" and "cd" are too short to
        // match a numbered form.
        if (const auto found = plain.find(code); found != plain.end()) {
            out += found->second;
        } else if (code.size() == 4 && (code[0] == 'x' || code[0] == 'y')) {
            // The position codes need exactly three characters after the letter, since the pen's
            // position is written as three digits: {x028} becomes 0x09 followed by "028". A short
            // form such as {x28} has only three characters in all, does not match here or in the
            // colour branch, and ends in the exception below.
            out += code[0] == 'x' ? '\x09' : '\x0B';
            // The characters are passed on as text and are not turned into a number or checked, so
            // a row must give real digits, filled up with zeros on the left.
            out += code.substr(1);
        } else if (code.size() == 3 && code[0] == 'c') {
            // A colour is the byte 0x0C and two digits, so {c15} becomes 0x0C, '1', '5', and
            // colour 8 has to be written {c08}. Where the colour is known only when the game
            // formats the string, the row uses {c} followed by a conversion that yields two
            // characters, such as %02u or %2u. Any other width would make the digits run into the
            // text behind them.
            out += '\x0C';
            out += code.substr(1);
        } else {
            // A mistyped code stops the build of the texts instead of showing up as stray letters
            // on a screen. The {fill} mark of the quest items is also unknown here: it has four
            // characters but starts with f. That is why playableGameTexts resolves it itself and
            // does not send those names through this function.
            throw std::invalid_argument("game text: unknown markup {" + std::string(code) + "}");
        }
        // Leaves i on the closing brace; the loop's own step then moves to the first character
        // after it.
        i = close;
    }
    return out;
}

// One module string as it is written by hand. The pointers refer to string literals, which live as
// long as the program, so a row owns nothing and can be copied freely. playableGameTexts turns
// each row into a PlayableGameText with the markup already in bytes.
struct GameTextsRow {
    // The name under which the module writer finds the string. It is passed unchanged to extent()
    // and setText(), so it must match the writer's spelling exactly.
    const char* field;
    // The entry within the field, counted from 0; a field with a single string uses 0. Tables may
    // have gaps: STAT_NAMES goes from 2 to 4 and RATING_TEXT from 5 to 7. A gap is not an empty
    // text. No row means that gameTextsSet is not called for that entry, so this code leaves the
    // module's string there alone.
    std::size_t index;
    // Still in the readable notation, with the printf conversions of the game's format strings
    // among the words. When a text is reworded, the number, order and types of its conversions
    // have to stay, because the values are supplied by code that knows nothing of this table.
    const char* text;
};

// Fields with a string each: scalars and the entries of small tables.
const std::vector<GameTextsRow>& gameTextsRows() {
    // Some rows are laid out as pairs and must be moved together. CHARACTER_TEMPLATE puts its
    // labels at y 17, 40, 63, 86 and 109, and CHARACTER_DETAILS puts the values at the same x, ten
    // pixels lower, at 27, 50, 73, 96 and 119. CREATE_LABELS and CREATE_DETAILS do the same with
    // 21 and 31 for the first roll. The list is built once, on the first call, and the rows are
    // later written to the module in this order.
    static const std::vector<GameTextsRow> rows = {
        // ---- The character sheet: labels beside the twenty icons (columns
        // at x 36, 87, 138 and 203, rows 23 pixels apart), the values under
        // them, the member on the top line.
        {"CHARACTER_TEMPLATE", 0,
         "{y017}{x028}Mgt{x079}Acc{x130}HP{x195}Experience"
         "{y040}{x028}Int{x079}Lck{x130}SP"
         "{y063}{x028}Per{x079}Age{x130}Resist{x195}Gems"
         "{y086}{x028}End{x079}Lvl{x130}Skills{x195}Food"
         "{y109}{x028}Spd{x079}AC{x130}Awards{x195}Condition%s"},
        {"CHARACTER_DETAILS", 0,
         "{y040}{x195}%s{y000}{x000}%s, %s %s %s"
         "{y027}{x028}{c}%02u%u{x079}{c}%02u%u{x130}{c}%02u%d{x195}{c}00%lu"
         "{y050}{x028}{c}%02u%u{x079}{c}%02u%u{x130}{c}%02u%u{x195}{c}00%lu"
         "{y073}{x028}{c}%02u%u{x079}{c}%02u%u{x130}{c}00%u{x195}%lu"
         "{y096}{x028}{c}%02u%u{x079}{c}%02u%u{x130}{c}00%u{x195}%u day%c"
         "{y119}{x028}{c}%02u%u{x079}{c}%02u%u{x130}{c}00%u{x195}{c}%02u%s%s%s%s%s{cd}"},
        {"PARTY_GOLD", 0, "Gold"},
        {"PLUS_14", 0, "+"},
        // The popups of the sheet's fields: the title, then what the value is.
        {"CURRENT_MAXIMUM_RATING_TEXT", 0, "{C}%s{L}{n}Now %lu, base %lu{n}Rated %s"},
        {"CURRENT_MAXIMUM_TEXT", 0, "{C}%s{L}{n}%lu of %lu"},
        {"CURRENT_MAXIMUM_SIGNED_TEXT", 0, "{C}%s{L}{n}Now %d, base %lu"},
        {"AGE_TEXT", 0, "{C}%s{L}{n}%u years, base %u{n}Born day %u of %u"},
        {"LEVEL_TEXT", 0, "{C}%s{L}{n}Now %u, base %u{n}%u attack%s a round"},
        {"RESISTENCES_TEXT", 0,
         "{C}%s{L}{n}Fire %u{x064}Cold %u{n}Shock %u{x064}Poison %u{n}Energy %u{x064}Magic %u"},
        {"EXPERIENCE_TEXT", 0, "{C}%s %lu{L}{n}Needs %s more"},
        {"ELIGIBLE", 0, "no"},
        {"IN_PARTY_IN_BANK", 0, "{C}%s %lu{L}{n}Banked: %lu"},
        {"FOOD_TEXT", 0, "{C}%s{L}{n}%u rations{n}Enough for %u day%s"},
        {"DAY_PLURAL", 0, "s"},
        {"NONE", 0, "None"},
        {"GOOD", 0, "Good"},
        {"BLESSED", 0, "Blessed %+d"},
        {"POWER_SHIELD", 0, "Power shield %+d"},
        {"HOLY_BONUS", 0, "Holy bonus %+d"},
        {"HEROISM", 0, "Heroism %+d"},
        {"EXCHANGING_IN_COMBAT", 0, "You cannot swap places in a fight."},
        {"EXCHANGE_WITH_WHOM", 0, "Swap places with whom?"},
        {"DISMISS_PROMPT", 0, "Dismiss which member?"},
        {"DISMISS_LAST", 0, "The last member stays."},

        // ---- The quick reference: a table of the party, then its purse.
        {"QUICK_REF_LINE", 0,
         "{y}%3d{x000}%u{x012}%s{x106}%c%c%c{x145}{c}%02u%u{x170}{c}%02u%d{x205}{c}%02u%u{x240}{c}%02u%u"
         "{x265}{c}%02u%c%c%c%c{cd}"},
        {"QUICK_REFERENCE", 0,
         "{C}The party{L}{n}{y012}#{x012}Name{x106}Class{x145}Lvl{x170}HP{x205}SP{x240}AC{x265}Cond"
         "%s%s%s%s%s%s%s%s{y110}{x000}Gold %lu{x100}Gems %lu{x200}Food: %u day%s"},

        // ---- The game information: the day and time, then the party's
        // lasting spells, one a line.
        {"WORLD_GAME_TEXT", 0, "Today"},
        {"GAME_INFORMATION", 0, "{C}%s{n}{n}%s, %d:%02d %cm{n}Day %u of year %u%s"},
        {"INFO_ALIGN_LEFT", 0, "{L}{n}"},
        {"INFO_ALIGN_RIGHT", 0, "{x090}"},
        {"LIGHT_COUNT_TEXT", 0, "{L}{n}{n}Light{x090}%u"},
        {"FIRE_RESISTANCE_TEXT", 0, "%c%sFire%s%u"},
        {"ELECTRICITY_RESISTANCE_TEXT", 0, "%c%sShock%s%u"},
        {"COLD_RESISTANCE_TEXT", 0, "%c%sCold%s%u"},
        {"POISON_RESISTANCE_TEXT", 0, "%c%sPoison%s%u"},
        {"CLAIRVOYANCE_TEXT", 0, "%c%sClairvoyance%s"},
        {"LEVITATE_TEXT", 0, "%c%sLevitate%s"},
        {"WALK_ON_WATER_TEXT", 0, "%c%sWater walk"},
        {"WEEK_DAY_STRINGS", 0, "Ashe"},
        {"WEEK_DAY_STRINGS", 1, "Bryn"},
        {"WEEK_DAY_STRINGS", 2, "Cael"},
        {"WEEK_DAY_STRINGS", 3, "Dorn"},
        {"WEEK_DAY_STRINGS", 4, "Elda"},
        {"WEEK_DAY_STRINGS", 5, "Fenn"},
        {"WEEK_DAY_STRINGS", 6, "Gale"},
        {"WEEK_DAY_STRINGS", 7, "Holt"},
        {"WEEK_DAY_STRINGS", 8, "Iver"},
        {"WEEK_DAY_STRINGS", 9, "Jes"},

        // ---- The items screen: the list in the small font beside the
        // equipment marks, the buttons' names under them.
        {"X_FOR_THE_Y", 0, "%s%s for %s the %s%s{L}{n}{S1}%s{n}%s{n}%s{n}%s{n}%s{n}%s{n}%s{n}%s{n}%s"},
        {"X_FOR_Y", 0, "%s for %s{x240}%s{n}{S1}%s{n}%s{n}%s{n}%s{n}%s{n}%s{n}%s{n}%s{n}%s"},
        {"AVAILABLE_GOLD_COST", 0, "%s for sale%s{x160}Gold %lu{x240}Cost{n}{S1}%s{n}%s{n}%s{n}%s{n}%s{n}%s{n}%s{n}%s{n}%s"},
        {"ITEMS_DIALOG_LINE1", 0, "{x016}{c}%02u%2d) %s"},
        {"ITEMS_DIALOG_LINE2", 0, "{x016}{c}%02u%2d) %s{x240}%lu"},
        {"NO_ITEMS_AVAILABLE", 0, "{x016}Nothing here."},
        {"ITEMS_DIALOG_TEXT1", 0,
         "{S1}{y021}{x004}Wpns{x038}Armor{x072}Acc.{x106}Misc{x140}%s{x174}%s{x208}%s{x242}%s{x276}Exit"},
        {"ITEMS_DIALOG_TEXT2", 0, "{S1}{y021}{x004}Wpns{x038}Armor{x072}Acc.{x106}Misc{x140}%s{x276}Exit"},
        {"FMT_CHARGES", 0, "{x240}Charges"},
        {"CHARGES", 0, "Charges"},
        {"COST", 0, "Cost"},
        {"BTN_EQUIP", 0, "Equip"},
        {"BTN_REMOVE", 0, "Take"},
        {"BTN_DISCARD", 0, "Drop"},
        {"BTN_QUEST", 0, "Quest"},
        {"BTN_USE", 0, "Use"},
        {"BTN_BUY", 0, "Buy"},
        {"BTN_SELL", 0, "Sell"},
        {"BTN_IDENTIFY", 0, "Ident"},
        {"BTN_FIX", 0, "Fix"},
        {"BTN_ENCHANT", 0, "Enchant"},
        {"BTN_RECHARGE", 0, "Charge"},
        {"BTN_GOLD", 0, "Gold"},
        {"CATEGORY_NAMES", 0, "Weapons"},
        {"CATEGORY_NAMES", 1, "Armor"},
        {"CATEGORY_NAMES", 2, "Accessories"},
        {"CATEGORY_NAMES", 3, "Miscellaneous"},
        {"ITEM_ACTIONS", 0, "equip"},
        {"ITEM_ACTIONS", 1, "remove"},
        {"ITEM_ACTIONS", 2, "use"},
        {"ITEM_ACTIONS", 3, "discard"},
        {"ITEM_ACTIONS", 4, "enchant"},
        {"ITEM_ACTIONS", 5, "recharge"},
        {"ITEM_ACTIONS", 6, "sell"},
        {"WHERE_NAMES", 0, "party"},
        {"WHERE_NAMES", 1, "bank"},
        {"WHICH_ITEM", 0, "Which item to %s?"},
        {"NOT_RECHARGABLE", 0, "%s cannot be recharged."},
        {"NOT_ENCHANTABLE", 0, "%s cannot be enchanted."},
        {"WHATS_YOUR_HURRY", 0, "Patience! Wait for your turn."},
        {"USE_ITEM_IN_COMBAT", 0, "That item works only in a fight."},
        {"NO_SPECIAL_ABILITIES", 0, "%s has no special power."},
        {"CANT_CAST_WHILE_ENGAGED", 0, "No %s while engaged."},
        {"EQUIPPED_ALL_YOU_CAN", 0, "You wear all the %ss you can."},
        {"REMOVE_X_TO_EQUIP_Y", 0, "Take off %s to wear %s."},
        {"RING", 0, "ring"},
        {"MEDAL", 0, "medal"},
        {"CANNOT_REMOVE_CURSED_ITEM", 0, "A cursed item will not come off."},
        {"PERMANENTLY_DISCARD", 0, "Throw away %s for good?"},
        {"BACKPACK_IS_FULL", 0, "%s's backpack is full."},
        {"BUY_X_FOR_Y_GOLD", 0, "Buy %s for %lu gold?"},
        {"ITEM_NOT_BROKEN", 0, "That item is not broken."},
        {"SELL_X_FOR_Y_GOLD", 0, "Sell %s for %lu gold?"},
        {"NO_NEED_OF_THIS", 0, "We have no need of %s."},
        {"IDENTIFY_ITEM_MSG", 0, "{C}%s{L}{n}{n}%s"},
        {"ITEM_DETAILS", 0,
         "{L}Used by:{x090}%s{n}To hit:{x090}%s{n}Damage:{x090}%s{n}Element:{x090}%s{n}Resists:{x090}%s"
         "{n}Armor:{x090}%s{n}Bonus:{x090}%s{n}Special:{x090}%s"},
        {"CANNOT_DISCARD_CURSED_ITEM", 0, "Cursed items cannot be dropped."},
        {"CANNOT_DISCARD_VORN_SLAYER", 0, "This blade is the hope of Vorn. It stays with you."},
        {"ALL", 0, "All"},
        {"FIELD_NONE", 0, "None"},
        {"SIGNED_BONUS", 0, "%+d"},
        {"DAMAGE_X_TO_Y", 0, "%d-%d"},
        {"ELEMENTAL_XY_DAMAGE", 0, "%+d %s"},
        {"ATTR_XY_BONUS", 0, "%+d %s"},
        {"EFFECTIVE_AGAINST", 0, "vs %s"},
        {"FIX_IDENTIFY_GOLD", 0, "%s %s for %lu gold?"},
        {"FIX_IDENTIFY", 0, "Assess"},
        {"FIX_IDENTIFY", 1, "Mend"},
        {"NOT_PROFICIENT", 0, "A %s cannot use %s."},
        {"CATEGORY_BACKPACK_IS_FULL", 0, "No room for %s among the weapons."},
        {"CATEGORY_BACKPACK_IS_FULL", 1, "No room for %s among the armor."},
        {"CATEGORY_BACKPACK_IS_FULL", 2, "No room for %s in the pack."},
        {"CATEGORY_BACKPACK_IS_FULL", 3, "No room for %s in the bags."},
        {"NOT_ENOUGH_X_IN_THE_Y", 0, "Not enough %s in the %s."},
        {"NO_X_IN_THE_Y", 0, "No %s in the %s."},

        // ---- The journal: its pages in the small font under a heading,
        // the buttons' names under the buttons.
        {"QUESTS_DIALOG_TEXT", 0, "{S1}{y021}{x004}Items{x072}Quests{x140}Notes{x208}Up{x242}Down{x276}Exit"},
        {"AWARDS_TEXT", 0, "{S1}{y021}{x208}Up{x242}Down{x276}Exit"},
        {"QUEST_ITEMS_DATA", 0, "{C}Quest items{L}{n}{S1}%s{n}%s{n}%s{n}%s{n}%s{n}%s{n}%s{n}%s{n}%s"},
        {"CURRENT_QUESTS_DATA", 0, "{C}Quests{L}{n}%s{n}%s{n}%s"},
        {"AUTO_NOTES_DATA", 0, "{C}Notes{L}{n}{S1}%s{n}%s{n}%s{n}%s{n}%s{n}%s{n}%s{n}%s{n}%s"},
        {"AWARDS_FOR", 0, "{C}Awards of %s the %s{L}{n}{S1}%s{n}%s{n}%s{n}%s{n}%s{n}%s{n}%s{n}%s{n}%s"},
        {"NO_QUEST_ITEMS", 0, "{C}Quest items{n}{n}The party carries none yet."},
        {"NO_CURRENT_QUESTS", 0, "No quest at the moment."},
        {"NO_AUTO_NOTES", 0, "No notes yet."},
        {"NO_AWARDS", 0, "No awards."},
        {"QUEST_ITEM_BLANK", 0, ""},
        {"QUEST_ITEM_COUNT", 0, "%d %s%c"},
        {"HOLLIN_OF_VORN_LINE", 0, "{C}- Hollin -{L}"},
        {"UMBRANE_OF_VORN_LINE", 0, "{C}- Umbrane -{L}"},

        // ---- Fights: the panel of foes (rows 10 pixels apart from y 27,
        // right of the marker), the quick fight choice, who acts.
        {"COMBAT_DETAILS", 0, "{C}Enemies{L}{n}{y018}%s{n}%s{n}%s{cd}"},
        {"COMBAT_ROW_1", 0, "{x010}{c}%2u%s"},
        {"COMBAT_ROW_2", 0, "{x010}{c}%2u%s"},
        {"COMBAT_ROW_3", 0, "{x010}{c}%2u%s"},
        {"QUICK_FIGHT_TEXT", 0, "{C}Quick fight{n}{n}%s{n}will{n}{c15}%s{cd}{n}{n}N for the next{n}choice"},
        {"QUICK_FIGHT_OPTIONS", 0, "Fight"},
        {"QUICK_FIGHT_OPTIONS", 1, "Cast"},
        {"QUICK_FIGHT_OPTIONS", 2, "Hold"},
        {"QUICK_FIGHT_OPTIONS", 3, "Run"},
        {"WHO_WILL", 0, "%s %s?{n}{n}(1 to %d)"},
        {"WHO_WILL_ACTIONS", 0, "Who will"},
        {"WHO_WILL_ACTIONS", 1, "Who will"},
        {"WHO_WILL_ACTIONS", 2, "Who tries"},
        {"WHO_WILL_ACTIONS", 3, "Who goes"},
        {"IN_NO_CONDITION", 0, "%s is in no condition to do that."},
        {"MONSTER_DETAILS", 0, "%s: %s HP, AC %u, %u att., %s"},
        {"IDENTIFY_MONSTERS", 0, "%s{n}%s{n}%s"},
        {"DETECT_MONSTERS", 0, "{C}Monsters{n}nearby"},

        // ---- Rest.
        {"THE_PARTY_NEEDS_REST", 0, "The party needs rest."},
        {"TOO_DANGEROUS_TO_REST", 0, "Too dangerous to rest here."},
        {"SOME_CHARS_MAY_DIE", 0, "Rest without food? Some may die."},
        {"REST_COMPLETE", 0, "%s{n}Members fed: %d"},
        {"HIT_SPELL_POINTS_RESTORED", 0, "Hit and spell points restored."},
        {"PARTY_IS_STARVING", 0, "The party is starving!"},

        // ---- Spells: casting, the spell lists, elements and targets.
        {"CAST_SPELL_DETAILS", 0, "{C}%s{n}casts{n}{n}{c15}%s{cd}{L}{n}{n}Cost: %u SP{n}and %u gems{n}{n}Has %u SP{S1}{y122}{x000}Cast{x027}Next{x054}Exit"},
        {"SPELL_LINES_0_TO_9", 0, "{S1}{y014}1{n}2{n}3{n}4{n}5{n}6{n}7{n}8{n}9{n}0"},
        {"SPELLS_FOR", 0, "%s{S0}{y000}{x000}{C}Spells of %s"},
        {"SPELLS_DIALOG_SPELLS", 0,
         "{y014}{x008}{c}%2u%s{n}{x008}{c}%2u%s{n}{x008}{c}%2u%s{n}{x008}{c}%2u%s{n}{x008}{c}%2u%s"
         "{n}{x008}{c}%2u%s{n}{x008}{c}%2u%s{n}{x008}{c}%2u%s{n}{x008}{c}%2u%s{n}{x008}{c}%2u%s"
         "{cd}{y109}{x000}%s: %lu"},
        {"SPELL_COST_ROW", 0, "%s{x110}%u/%u"},
        {"SPELL_GOLD_ROW", 0, "%s{x110}%u"},
        {"SPELL_PTS", 0, "Spell pts"},
        {"SPELL_GOLD", 0, "Gold"},
        {"SPELLS_LEARNED_ALL", 0, "You know every spell sold here."},
        {"NOT_A_SPELL_CASTER", 0, "Not a spell caster."},
        {"NO_KNOWN_SPELLS", 0, "No spells learned yet."},
        {"SPELL_INFO", 0, "{C}%s{L}{n}{n}%s"},
        {"SPELL_PURCHASE", 0, "{L}%s{n}{n}{C}Learn %s for %u gold?"},
        {"NOT_ENOUGH_TO_CAST", 0, "Not enough %s for %s."},
        {"SPELL_FAILED", 0, "Spell failed!"},
        {"WHICH_ELEMENT1", 0, "Which element?"},
        {"WHICH_ELEMENT2", 0, "Which element?"},
        {"ON_WHO", 0, "On whom?"},
        {"RUZIDS_BEACON", 0, "{C}Beacon{n}{n}%s{n}%d, %d{n}{n}T: set it{n}R: return"},
        {"TOWN_PORTAL", 0, "{C}Town portal{L}{n}{n}1 %s{n}2 %s{n}3 %s{n}4 %s{n}5 %s{n}{n}{C}Go to which?{n}"},
        {"HOW_MANY_SQUARES", 0, "How many steps %s? "},
        {"DIRECTION_TEXT", 0, "N"},
        {"DIRECTION_TEXT", 1, "E"},
        {"DIRECTION_TEXT", 2, "S"},
        {"DIRECTION_TEXT", 3, "W"},
        {"MAP_TEXT", 0, "{C}%s, %d-%d, facing %s"},

        // ---- Treasure and events.
        {"PARTY_FOUND", 0, "{C}Found{n}%lu gold{n}%lu gems"},
        {"GIVE_TREASURE_FORMATTING", 0, "{n}{n}"},
        {"X_FOUND_Y", 0, "%s takes{n}%s"},
        {"QUEST_FOUND_PREFIX", 0, "{c08}%s{cd}"},
        {"HIT_A_KEY", 0, "{y118}{x000}{C}Press a key"},
        {"BACKPACKS_FULL_PRESS_KEY", 0, "The backpacks are full! Press a key."},
        {"NPC_DIALOG", 0, "{x060}{c08}%s{cd}{y052}{n}%s"},
        {"NPC_TITLE_ONLY", 0, "\x0D{S0}{C}{y060}%s"},
        {"NOTHING_HERE", 0, "Nothing here"},
        {"OOPS", 0, "Whoa! You fell!"},
        {"WORD_INPUT_WINDOW", 0, "{C}%s{n}"},
        {"WHATS_THE_PASSWORD", 0, "Speak the password:"},
        {"PICKS_THE_LOCK", 0, "%s picks the lock."},
        {"UNABLE_TO_PICK_LOCK", 0, "%s cannot pick the lock."},
        {"ERROR_SCROLL", 0, "{C}%s"},
        {"DUZEVAR_BATTLE_MASTER", 0, "Arena Master"},
        {"DUZEVAR_MAXED", 0, "You have won every bout I offer. Well fought!"},
        {"DUZEVAR_LEVEL", 0, "Which bout will you fight, 1-9?"},
        {"DUZEVAR_HOW_MANY", 0, "How many will fight? 1-6"},
        {"DUZEVAR_SUFFIXES", 0, "th"},
        {"DUZEVAR_SUFFIXES", 1, "st"},
        {"DUZEVAR_SUFFIXES", 2, "nd"},
        {"DUZEVAR_SUFFIXES", 3, "rd"},

        // ---- Town services: the text column right of the art, with the
        // clickable rows at y 54, 64, 74 and 84 and the buttons from y 108.
        {"BLACKSMITH_TEXT", 0, "{C}Smithy{n}{n}for %s{L}{y056}{x000}Browse wares{y090}{x000}Gold %s"},
        {"TRAINING_TEXT", 0, "{C}Training{L}{n}{n}%s{y090}{x000}Gold %s"},
        {"EXPERIENCE_FOR_LEVEL", 0, "%s needs %lu XP for level %u."},
        {"ELIGIBLE_FOR_LEVEL", 0, "%s can train to level %d for %lu gold."},
        {"TRAINING_LEARNED_ALL", 0, "%s has learned all we teach."},
        {"TEMPLE_TEXT", 0,
         "{C}Temple{n}{n}for %s{L}{y046}{x000}Heal{x048}%lu{y056}{x000}Donate{x048}%lu{y066}{x000}Uncurse{x048}%s"
         "{y090}{x000}Gold %s"},
        {"THOUSANDS_FORMAT", 0, "%uK"},
        {"MILLIONS_FORMAT", 0, "%luM"},
        {"TAVERN_TEXT", 0, "{C}Tavern{n}{n}for %s{L}{n}%s{y090}{x000}Gold %s"},
        {"FOOD_AND_DRINK", 0, "{y046}{x000}Drink{y056}{x000}Buy food{y066}{x000}Tip{y076}{x000}Rumors"},
        {"TAVERN_RUMOR_FORMAT", 0, "%s"},
        {"TAVERN_GOOD_STUFF", 0, "Ahh, good stuff!"},
        {"TAVERN_YOURE_DRUNK", 0, "You have had enough."},
        {"TAVERN_HAVE_A_DRINK", 0, "Have a drink first!"},
        {"FOOD_PACKS_FULL", 0, "Your food packs are full."},
        {"GUILD_TEXT", 0, "{C}Welcome,{n}%s!"},
        {"GUILD_NOT_MEMBER_TEXT", 0, "{C}Members only!"},
        {"GUILD_OPTIONS", 0, "{C}Guild{n}{n}%s{L}{y056}{x000}Buy spells{y066}{x000}Spell info{y090}{x000}Gold %s"},
        {"BANK_TEXT", 0, "{C}Bank{L}{n}{n}In the bank{n}%s gold{n}%s gems{n}{n}You carry{n}%s gold{n}%s gems"},
        {"DEPOSIT_WITHDRAWL", 0, "Deposit"},
        {"DEPOSIT_WITHDRAWL", 1, "Withdraw"},
        {"GOLD_GEMS", 0, "{C}%s{L}{n}{n}Gold %s{n}Gems %s"},
        {"GOLD_GEMS_2", 0, "{y040}{C}%s{L}{n}Gold %s{n}Gems %s"},
        {"AMOUNT", 0, "{y050}{C}How much?{n}"},

        // ---- The inn: four lodgers beside their faces, the buttons' names
        // under the buttons.
        {"INN_DETAILS", 0,
         "{y000}{x034}%s{n}{x034}%s{n}{x034}%s{n}{x034}%s{y000}{x135}%s{n}{x135}%s{n}{x135}%s{n}{x135}%s"
         "{y043}{x034}%s{n}{x034}%s{n}{x034}%s{n}{x034}%s{y043}{x135}%s{n}{x135}%s{n}{x135}%s{n}{x135}%s"},
        {"INN_TEXT", 0, "%s{S1}{y106}{x000}Up{x036}Down{x071}Erase{x106}Drop{x141}New{x176}Exit"},
        {"INN_IN_PARTY", 0, "(in party)"},
        {"INN_REMOVE_PROMPT", 0, "Whom to %s?"},
        {"INN_DELETE", 0, "delete"},
        {"INN_REMOVE", 0, "remove"},
        {"INN_NO_MEMBERS", 0, "Nobody lodges at this inn."},
        {"INN_FULL", 0, "The party is full."},
        {"INN_DELETE_SWORD", 0, "The sword falls. That hero is gone for good."},
        {"INN_DELETE_CONFIRM", 0, "Delete %s the %s for good?"},

        // ---- Character creation: the rolls beside their icons, the classes
        // beside the arrow (11 pixels apart), race, skills and class under
        // the portrait.
        {"CREATE_LABELS", 0,
         "{y021}{x194}Mgt{y045}{x194}Int{y069}{x194}Per{y093}{x194}End{y117}{x194}Spd{y141}{x194}Acc"
         "{y165}{x194}Lck%s"},
        {"CREATE_DETAILS", 0,
         "{y138}{x010}%s %s"
         "{y031}{x194}%d{y055}{x194}%d{y079}{x194}%d{y103}{x194}%d{y127}{x194}%d{y151}{x194}%d{y175}{x194}%d"
         "{y021}{x232}{c}%2dKnight{y032}{x232}{c}%2dPaladin{y043}{x232}{c}%2dArcher{y054}{x232}{c}%2dCleric"
         "{y065}{x232}{c}%2dSorcerer{y076}{x232}{c}%2dRobber{y087}{x232}{c}%2dNinja{y098}{x232}{c}%2dBarbarian"
         "{y109}{x232}{c}%2dDruid{y120}{x232}{c}%2dRanger{cd}"
         "{y150}{x010}%s{y160}{x010}%s{y175}{x010}%s"},
        {"CREATE_CLASS", 0, "Class: %s"},
        {"CREATE_EXCHANGE", 0, "Swap %s with?"},
        {"CREATE_ENDURANCE", 0, "Endurance"},
        {"CREATE_NAME", 0, "Name your new hero:"},
        {"CREATE_NO_CLASS", 0, "These rolls allow no class."},
        {"CREATE_ROSTER_FULL", 0, "The roster is full."},
        {"NAME_INPUT_LAYOUT", 0, "{L}{x000}{e}%03d{C}"},
        {"NAME_INPUT_VALUE", 0, "{L}{x000}{e}%03d{C}%s"},

        // ---- Names the screens share.
        {"SEX_NAMES", 0, "Male"},
        {"SEX_NAMES", 1, "Female"},
        {"RACE_NAMES", 0, "Human"},
        {"RACE_NAMES", 1, "Elf"},
        {"RACE_NAMES", 2, "Dwarf"},
        {"RACE_NAMES", 3, "Gnome"},
        {"RACE_NAMES", 4, "Orc"},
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
        {"CLASS_NAMES", 10, ""},
        {"CONDITION_NAMES", 0, "Cursed"},
        {"CONDITION_NAMES", 1, "Heart Broken"},
        {"CONDITION_NAMES", 2, "Weak"},
        {"CONDITION_NAMES", 3, "Poisoned"},
        {"CONDITION_NAMES", 4, "Diseased"},
        {"CONDITION_NAMES", 5, "Insane"},
        {"CONDITION_NAMES", 6, "In Love"},
        {"CONDITION_NAMES", 7, "Drunk"},
        {"CONDITION_NAMES", 8, "Asleep"},
        {"CONDITION_NAMES", 9, "Depressed"},
        {"CONDITION_NAMES", 10, "Confused"},
        {"CONDITION_NAMES", 11, "Paralyzed"},
        {"CONDITION_NAMES", 12, "Unconscious"},
        {"CONDITION_NAMES", 13, "Dead"},
        {"CONDITION_NAMES", 14, "Stone"},
        {"CONDITION_NAMES", 15, "Eradicated"},
        {"CONDITION_NAMES", 16, "Good"},
        {"STAT_NAMES", 0, "Might"},
        {"STAT_NAMES", 1, "Intellect"},
        {"STAT_NAMES", 2, "Personality"},
        {"STAT_NAMES", 4, "Speed"},
        {"STAT_NAMES", 5, "Accuracy"},
        {"STAT_NAMES", 6, "Luck"},
        {"STAT_NAMES", 7, "Age"},
        {"STAT_NAMES", 8, "Level"},
        {"STAT_NAMES", 9, "Armor Class"},
        {"STAT_NAMES", 10, "Hit Points"},
        {"STAT_NAMES", 11, "Spell Points"},
        {"STAT_NAMES", 12, "Resistances"},
        {"STAT_NAMES", 13, "Skills"},
        {"STAT_NAMES", 14, "Awards"},
        {"STAT_NAMES", 15, "Experience"},
        {"ATTRIBUTE_NAMES", 9, "Thievery"},
        {"CONSUMABLE_NAMES", 0, "Gold"},
        {"CONSUMABLE_NAMES", 1, "Gems"},
        {"CONSUMABLE_NAMES", 2, "Food"},
        {"CONSUMABLE_NAMES", 3, "Condition"},
        {"SKILL_NAMES", 0, "Thievery "},
        {"SKILL_NAMES", 1, "Weaponsmith"},
        {"SKILL_NAMES", 2, "Stargazer"},
        {"SKILL_NAMES", 3, "Strongarm"},
        {"SKILL_NAMES", 4, "Mapmaker"},
        {"SKILL_NAMES", 5, "Zealot"},
        {"SKILL_NAMES", 6, "Good Bearings"},
        {"SKILL_NAMES", 7, "Tongues"},
        {"SKILL_NAMES", 8, "Trader"},
        {"SKILL_NAMES", 9, "Climber"},
        {"SKILL_NAMES", 10, "Sailor"},
        {"SKILL_NAMES", 11, "Woodsman"},
        {"SKILL_NAMES", 12, "Devout"},
        {"SKILL_NAMES", 13, "Sleight of Hand"},
        {"SKILL_NAMES", 14, "Swimmer"},
        {"SKILL_NAMES", 15, "Tracker"},
        {"SKILL_NAMES", 16, "Find Hidden Doors"},
        {"SKILL_NAMES", 17, "Senses Peril"},
        {"RATING_TEXT", 0, "Nonexistent"},
        {"RATING_TEXT", 1, "Very Poor"},
        {"RATING_TEXT", 2, "Poor"},
        {"RATING_TEXT", 3, "Mediocre"},
        {"RATING_TEXT", 4, "Low"},
        {"RATING_TEXT", 5, "Average"},
        {"RATING_TEXT", 7, "Very Good"},
        {"RATING_TEXT", 8, "Fine"},
        {"RATING_TEXT", 9, "Excellent"},
        {"RATING_TEXT", 10, "Great"},
        {"RATING_TEXT", 11, "Super"},
        {"RATING_TEXT", 12, "Amazing"},
        {"RATING_TEXT", 13, "Incredible"},
        {"RATING_TEXT", 14, "Fabulous"},
        {"RATING_TEXT", 15, "Fantastic"},
        {"RATING_TEXT", 16, "Astounding"},
        {"RATING_TEXT", 17, "Spectacular"},
        {"RATING_TEXT", 18, "Tremendous"},
        {"RATING_TEXT", 19, "Phenomenal"},
        {"RATING_TEXT", 20, "Colossal"},
        {"RATING_TEXT", 21, "Godlike"},
        {"RATING_TEXT", 22, "Unimaginable"},
        {"RATING_TEXT", 23, "Divine"},
        // The elements by the items' categories; the special attacks share
        // some of their strings with them and with the conditions.
        {"ELEMENTAL_NAMES", 0, "Fire"},
        {"ELEMENTAL_NAMES", 1, "Elec"},
        {"ELEMENTAL_NAMES", 2, "Cold"},
        {"ELEMENTAL_NAMES", 3, "Poison"},
        {"ELEMENTAL_NAMES", 4, "Energy"},
        {"ELEMENTAL_NAMES", 5, "Magic"},
        {"EFFECTIVENESS_NAMES", 1, "Undead"},
        {"EFFECTIVENESS_NAMES", 2, "Golems"},
        {"EFFECTIVENESS_NAMES", 3, "Beasts"},
        {"EFFECTIVENESS_NAMES", 4, "Orcs"},
        {"EFFECTIVENESS_NAMES", 5, "Dragons"},
        {"EFFECTIVENESS_NAMES", 6, "Demons"},
        {"MONSTER_SPECIAL_ATTACKS", 0, "None"},
        {"MONSTER_SPECIAL_ATTACKS", 1, "Curse"},
        {"MONSTER_SPECIAL_ATTACKS", 5, "Poison"},
        {"MONSTER_SPECIAL_ATTACKS", 7, "Disease"},
        {"MONSTER_SPECIAL_ATTACKS", 10, "Paralyze"},
        {"MONSTER_SPECIAL_ATTACKS", 11, "Steal"},
        {"MONSTER_SPECIAL_ATTACKS", 12, "Confuse"},
        {"MONSTER_SPECIAL_ATTACKS", 13, "Drain"},
        {"MONSTER_SPECIAL_ATTACKS", 14, "Terrify"},
        {"MONSTER_SPECIAL_ATTACKS", 15, "Stone"},
        {"MONSTER_SPECIAL_ATTACKS", 16, "Enthral"},
        {"MONSTER_SPECIAL_ATTACKS", 17, "Aging"},
        {"MONSTER_SPECIAL_ATTACKS", 19, "Kill"},
        {"MONSTER_SPECIAL_ATTACKS", 20, "Drunk"},
        {"MONSTER_SPECIAL_ATTACKS", 22, "Erase"},
        {"WHO_ACTIONS", 0, "search"},
        {"WHO_ACTIONS", 1, "dig"},
        {"WHO_ACTIONS", 2, "climb"},
        {"WHO_ACTIONS", 3, "swim"},
        {"WHO_ACTIONS", 4, "drink"},
        {"WHO_ACTIONS", 5, "pray"},
        {"WHO_ACTIONS", 6, "touch"},
        {"WHO_ACTIONS", 7, "read"},
        {"WHO_ACTIONS", 8, "open"},
        {"WHO_ACTIONS", 9, "enter"},
        {"WHO_ACTIONS", 10, "speak"},
        {"WHO_ACTIONS", 11, "eat"},
        {"WHO_ACTIONS", 12, "sit"},
        {"WHO_ACTIONS", 13, "pry"},
        {"WHO_ACTIONS", 14, "push"},
        {"WHO_ACTIONS", 15, "climb"},
        {"WHO_ACTIONS", 16, "listen"},
        {"WHO_ACTIONS", 17, "pull"},
        {"WHO_ACTIONS", 18, "explore"},
        {"WHO_ACTIONS", 19, "take a look"},
        {"WHO_ACTIONS", 20, "jump"},
        {"WHO_ACTIONS", 21, "rest"},
        {"WHO_ACTIONS", 22, "try"},
        {"WHO_ACTIONS", 23, "give"},
        {"WHO_ACTIONS", 24, "bash"},
        {"WHO_ACTIONS", 25, "dig"},
        {"WHO_ACTIONS", 26, "wait"},
        {"WHO_ACTIONS", 27, "go"},
        {"WHO_ACTIONS", 28, "kick"},
        {"WHO_ACTIONS", 29, "knock"},
        {"WHO_ACTIONS", 30, "lift"},
        {"WHO_ACTIONS", 31, "use"},
    };
    // The reference stays valid until the program ends, because the list is a static that is never
    // changed after it is built.
    return rows;
}

// The quest items, one a line of the journal; 17, 26 and 79 to 84 are
// counted ("3 Gold Coins"). Item 3's last five letters are also the second
// special attack's name, so they end its name.
const std::vector<std::string>& gameTextsQuestItems() {
    // A name's place in the list is its item number, 0 to 84, so a name put in or taken out in the
    // middle would shift the numbers of those behind it. The counted items stand in the singular,
    // because the format for a count adds its own last character. Names have to fit their fields
    // in the module: gameTextsSet throws for one that is too long. Item 3 must go on ending in the
    // same word as MONSTER_SPECIAL_ATTACKS entry 1, since both are written to the same bytes.
    static const std::vector<std::string> names = {
        "Map of Hollin",      "Letter to the Mayor",  "Key to the Old Mill",  "Idol of the {fill}Curse",
        "Ring of the Lake",   "Lantern of the Ferry", "Silver Horn",          "Wolf Pelt",
        "Seal of the Watch",  "Crow Feather",         "Healer's Herbs",       "Iron Key",
        "Broken Compass",     "Smith's Hammer",       "Blue Candle",          "Charter of Hollin",
        "Oak Staff",          "Gold Coin",            "Bell of the Tower",    "Sack of Grain",
        "Captain's Log",      "Bone Flute",           "Lost Doll",            "Ferryman's Token",
        "Glass Eye",          "Red Ribbon",           "Moon Stone",           "Old Boot",
        "Cog Wheel",          "Sea Shell",            "Tin Cup",              "Pilgrim Badge",
        "Wax Tablet",         "Pine Cone",            "Egg",                  "Shadow Lamp",
        "Umbral Seal",        "Black Feather",        "Mirror Shard",         "Grey Lantern",
        "Key to the Dark Gate", "Scroll of Night",    "Crown of Dusk",        "Chain of the Deep",
        "Ash Bowl",           "Ghost Candle",         "Map of Umbrane",       "Stone Heart",
        "Bloodstone",         "Cracked Hourglass",    "Dusk Pearl",           "Oath of the Fallen",
        "Spider Silk",        "Bat Wing",             "Tomb Key",             "Bone Ring",
        "Iron Mask",          "Lich Dust",            "Rune",                 "Night Lily",
        "Banner of the Dawn", "Cinder",               "Fog Jar",              "Hollow Reed",
        "Rust Key",           "Grave",                "Ember of the Pyre",    "Orb of Twilight",
        "Veil of the Mourner", "Raven Skull",         "Cold Iron",            "Thorn Crown",
        "Dim Lantern",        "Ice Shard",            "Tears of the Moon",    "Eye of the Storm",
        "Compass of Shadows", "Relic",                "Heart of the Mountain", "Gem Shard",
        "Silver Coin",        "Marked Stone",         "Soul Candle",          "Black Pearl",
        "Orb",
    };
    // The names are handed out with the {fill} mark still in item 3; the caller works on a copy
    // when it replaces the mark.
    return names;
}

// The event texts of the start town (Hollin 28), its eastern quarter
// (Hollin 29) and the region around it (Hollin 23). Text 0 is the name the
// town's people speak under, text 24 the gate warden's; the others are read
// where the events name them.
const std::vector<std::string>& gameTextsTown() {
    // A text's place is the number that events ask for, 0 to 63, so replace texts where they stand
    // and add new ones only at the end. The same list serves three maps, and a number means the
    // same text on each. Some belong together: 19, 21 and 23 are the yes-or-no questions, and 22,
    // 25 and 26 read as replies. The 75 gold pieces in 26 and 45 are only words here, so they have
    // to be kept in step by hand with what the events give.
    static const std::vector<std::string> texts = {
        "Old Maren",
        "The door is locked.",
        "A well. The water is cold and clear.",
        "The Sleepy Pike: beds and a warm meal.",
        "The smithy is closed for the night.",
        "A notice: the north road is watched by bandits.",
        "Crates of apples, waiting for the market.",
        "A cat watches you from a windowsill.",
        "The bell of the watchtower rings once.",
        "Fresh bread! Fresh bread!",
        "Footprints lead east into the quarter.",
        "The temple doors stand open. Candles burn inside.",
        "A fisherman mends his net and hums.",
        "Children chase a hoop down the lane.",
        "The wind smells of rain.",
        "The guild's sign shows a star and a quill.",
        "Stairs lead down into a cellar.",
        "Nothing but dust and old barrels.",
        "A beggar nods to you. Good luck out there.",
        "The gate to the fields stands open. Will you go out on the road?{n}{n}(Y)es or (N)o",
        "Welcome to Hollin!{n}Mind the north road.{n}The gate to the fields{n}is three steps west.",
        "Good day, travellers! I found a purse by the well. Is it yours?{n}{n}(Y)es or (N)o",
        "Honest folk!{n}Then I will keep it{n}for its owner.",
        "Listen well: the road north is not safe. Will you take this gold for your journey?{n}{n}(Y)es or (N)o",
        "Gate Warden",
        "Old Maren waves to you.{n}Spend it well, travellers!",
        "Then take it, and keep to{n}the lit roads: 75 gold pieces.",
        "A cart with a broken wheel.",
        "Someone has chalked a map on the wall.",
        "The bank of Hollin: coin kept safe.",
        "Training grounds. Straw targets line the wall.",
        "A tavern song drifts out of a window.",
        "A dog barks at you, then wags its tail.",
        "The lamplighter is on his rounds.",
        "Wet laundry flaps in the breeze.",
        "A shrine to travellers. You feel safer.",
        "The stable smells of hay.",
        "An old woman feeds the pigeons.",
        "The path ends at a garden wall.",
        "A ladder leans against the roof.",
        "A sign: No swimming in the pond!",
        "The pond is green and still.",
        "A merchant counts his coins twice.",
        "Smoke rises from the chimney.",
        "The watch captain salutes you.",
        "You open the chest.{n}Inside lie 75 gold pieces!",
        "The chest is empty.",
        "A rat scurries into a hole.",
        "The east quarter. Narrow lanes, tall houses.",
        "The west wall of the town. It is high and old.",
        "A fountain with a stone fish.",
        "Carved on the fountain: Hollin, founded in peace.",
        "The river flows slowly past the mill.",
        "The mill wheel creaks.",
        "A signpost: Hollin to the north.",
        "Fields of barley sway in the wind.",
        "A scarecrow, its hat askew.",
        "Tracks of a large beast in the mud.",
        "An abandoned campfire, still warm.",
        "The road is muddy here.",
        "A milestone. Hollin, two leagues.",
        "Birds rise from the tall grass.",
        "The sea glitters far to the east.",
        "You hear wolves in the distance.",
    };
    // These are still in the notation. addPlayableGameTexts converts them when it stores them,
    // which is also when a mistyped code in one of them would throw.
    return texts;
}

// Writes one text into the module's fixed space for it. The bytes must already be converted,
// because the length check counts what is stored and not what was written by hand. The function
// measures the field, refuses a text that is too long, pads a shorter one and then stores it. A
// refusal comes before setText, so the field in question keeps its old content.
void gameTextsSet(fixtures::EnglishDosModuleWriter& module, const std::string& field, std::size_t index,
                  const std::string& bytes) {
    // The bounds are taken from the very module that is written to, for this entry alone, because
    // the entries of one table can differ in size.
    const auto [start, end] = module.extent(field, index);
    // One byte of the extent is not available to the text. An extent of 10 bytes leaves room for
    // 9, and an extent of 2 leaves room for one letter.
    const std::size_t room = end - start - 1;
    // A text of exactly the field's room is accepted. A longer one is refused instead of cut,
    // since a cut could fall inside a markup code and part the byte from its digits.
    if (bytes.size() > room) {
        // Names the field, the entry and both lengths, so that the row can be found and shortened
        // by the right number of bytes. For a text with codes, count {x028} as four bytes and {n}
        // as one.
        throw std::length_error("game text " + field + "[" + std::to_string(index) + "] has " +
                                std::to_string(bytes.size()) + " bytes for a field of " + std::to_string(room));
    }
    // One letter fields (the plural's "s") hold exactly their letter.
    std::string padded = bytes;
    // Can only lengthen here, because the check above has ruled out a longer text. With room for 9
    // bytes, "Fight" gets four no-op bytes behind it. The stored text then always covers the whole
    // room, so no letters of the string that stood there before are left at its end.
    padded.resize(room, kGameTextsNothing);
    // The index comes last in this call, but second in extent().
    module.setText(field, padded, index);
}

}  // namespace

// The finished list, in bytes and ready for gameTextsSet: first the rows of the table, then the
// quest items. Everything that can be wrong with the notation of these texts shows here, on the
// first call. Whether a text fits its field is tested later, in gameTextsSet.
const std::vector<PlayableGameText>& playableGameTexts() {
    // The lambda runs once, and later calls return the same list. If it throws, the static does
    // not count as initialised, so the next call builds the list again and meets the same error.
    static const std::vector<PlayableGameText> texts = [] {
        std::vector<PlayableGameText> all;
        // The rows keep their order, and their field and index are taken over unchanged; only the
        // text is converted.
        for (const GameTextsRow& row : gameTextsRows()) all.push_back({row.field, row.index, gameTextsMarkup(row.text)});
        // Used for measuring only and never written to, because this function has no session and
        // so no module of its own to ask. The padding inside item 3 is therefore right only while
        // a newly made writer and the session's module give that entry the same extent. If the
        // session's field were longer, gameTextsSet would add no-op bytes behind the tail, and the
        // tail would no longer lie at the field's end.
        const fixtures::EnglishDosModuleWriter module;
        const std::vector<std::string>& quests = gameTextsQuestItems();
        for (std::size_t i = 0; i < quests.size(); ++i) {
            // A copy, because the branch below rewrites the name while the static list has to keep
            // its {fill} mark.
            std::string name = quests[i];
            // The shared tail: the no-op bytes push it to the field's end.
            if (const std::size_t fill = name.find("{fill}"); fill != std::string::npos) {
                // The extent is needed only for a name with a tail, since the number of no-op
                // bytes in the middle depends on the size of the field. Names without a mark are
                // padded at their end by gameTextsSet.
                const auto [start, end] = module.extent("QUEST_ITEM_NAMES", i);
                const std::size_t room = end - start - 1;
                // The mark {fill} is six characters long, so the tail starts six after it. In
                // "Idol of the {fill}Curse" the mark is at 12 and the tail is read from 18. This
                // has to come before the next line, which cuts the name off at the mark.
                const std::string tail = name.substr(fill + 6);
                name = name.substr(0, fill);
                // Leaves just enough space for the tail. With room for 20 bytes, the 12 characters
                // of "Idol of the " grow to 15 with three no-op bytes, and "Curse" fills 16 to 20.
                // The room must be at least the 12 + 5 = 17 bytes of both parts, because a resize
                // to less than 12 would shorten the words in front.
                name.resize(room - tail.size(), kGameTextsNothing);
                // The name is now exactly as long as the room, so gameTextsSet finds nothing to
                // pad and the tail stays on the field's last bytes.
                name += tail;
            }
            // Stored without a pass through gameTextsMarkup: apart from {fill}, which is gone by
            // now, these names hold no codes. A code added to one of them would be stored with its
            // braces.
            all.push_back({"QUEST_ITEM_NAMES", i, name});
        }
        return all;
    }();
    // Callers may keep the reference; the list lives as long as the program and is not changed
    // again.
    return texts;
}

// Puts the installation's words into the session by two separate ways: the module strings are
// written over those in session.module, and the event texts are stored as overrides for each map.
// The module comes first, so a text that is too long ends the call with the earlier rows already
// written and no event text set. A session for which this throws should not be used further.
void addPlayableGameTexts(SessionInstallation& session) {
    for (const PlayableGameText& text : playableGameTexts()) {
        // Writes in list order, table rows before quest items. For the bytes that item 3 shares
        // with a special attack's name, the item is therefore written last, and it leaves the same
        // word there.
        gameTextsSet(session.module, text.field, text.index, text.text);
    }
    const std::vector<std::string>& town = gameTextsTown();
    // The quarter has its own map number, so it needs the texts under its own identity, although
    // the player walks it as part of the town. With a map left out of this list, its events would
    // not find these texts.
    for (const VornMapIdentity& map : {PlayableInstallation::kFirstMap, kGameTextsQuarter, PlayableInstallation::kRegionMap}) {
        // Sets the texts one number at a time, so this line does not touch overrides of these maps
        // under numbers past the end of the list. Event texts do not go through gameTextsSet: no
        // field size limits them here, and they get no padding.
        for (std::size_t i = 0; i < town.size(); ++i) session.eventTextOverrides[map][i] = gameTextsMarkup(town[i]);
    }
}

}  // namespace kestrin::test
