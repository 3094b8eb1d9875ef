// Dialog button layouts written out from their table, clicks on region
// edges, the key mappers, and the spell list and journal scrolling.
#include "ui/dialog_layouts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "input/input_keys.h"
#include "ui/journal_ui.h"
#include "ui/spell_list_ui.h"

namespace kestrin {
namespace {

using namespace InputKey;

// One region as the table writes it: rectangle, key, icon (or null), frame.
struct LayoutRegion {
    // The left and top edges belong to the region, the right and bottom edges do not.
    int x1, y1, x2, y2;
    unsigned key;
    const char* icon;
    // Compared only when icon is set; regions without a picture carry 0 here as filler.
    unsigned frame;
};

// Six portraits of 32 by 32 pixels with keys 256 to 261. The left edges are written out because
// their spacing is uneven: 35 pixels after the first, 36 after the others. The third one spans x
// 81 to 113 and has key 258.
std::vector<LayoutRegion> layoutParty() {
    std::vector<LayoutRegion> regions;
    const int xs[6] = {10, 45, 81, 117, 153, 189};
    for (unsigned i = 0; i < 6; ++i) regions.push_back({xs[i], 150, xs[i] + 32, 182, 256 + i, nullptr, 0});
    return regions;
}

// Nine rows for the keys '1' to '9'. Rows start every 9 pixels but are 8 high, so one pixel line
// between neighbours belongs to neither: the first covers y 20 to 27 and the second starts at 29.
std::vector<LayoutRegion> layoutItemRows() {
    std::vector<LayoutRegion> regions;
    for (int k = 0; k < 9; ++k) regions.push_back({8, 20 + 9 * k, 263, 28 + 9 * k, unsigned('1' + k), nullptr, 0});
    return regions;
}

// Keeps the order of the parts and of the regions inside them. The order matters because
// expectLayout compares regions by index and a click goes to the first region that contains it.
std::vector<LayoutRegion> layoutJoin(std::initializer_list<std::vector<LayoutRegion>> parts) {
    std::vector<LayoutRegion> all;
    for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

// Compares a whole dialog input with its table: name, regions in order, sprites and the key list.
// Regions and keys are passed separately because a dialog may accept keys that have no region, and
// may list its keys in another order.
void expectLayout(const DialogInput& input, const char* name, const std::vector<LayoutRegion>& regions,
                  const std::vector<unsigned>& keys, const std::string& label) {
    SCOPED_TRACE(label);
    // A dialog may have no name. Null is replaced by a marker first, since building a std::string
    // from a null pointer is undefined.
    EXPECT_EQ(input.name == nullptr ? std::string("<none>") : std::string(input.name),
              name == nullptr ? std::string("<none>") : std::string(name));
    // This has to stop the comparison, as the loop below indexes both lists by the same number. A
    // failed ASSERT leaves only this helper; the calling test goes on with its next layout.
    ASSERT_EQ(input.hits.size(), regions.size());
    for (std::size_t i = 0; i < regions.size(); ++i) {
        const LayoutRegion& r = regions[i];
        const DialogHit& h = input.hits[i];
        EXPECT_EQ((std::vector<int>{h.x1, h.y1, h.x2, h.y2}), (std::vector<int>{r.x1, r.y1, r.x2, r.y2})) << i;
        EXPECT_EQ(h.key, r.key) << i;
        if (r.icon == nullptr) {
            EXPECT_FALSE(h.sprite.has_value()) << i;
        } else {
            // Stops before the optional is dereferenced. A sprite is expected exactly at the top
            // left corner of its region.
            ASSERT_TRUE(h.sprite.has_value()) << i;
            EXPECT_EQ(h.sprite->sprite, std::string(r.icon)) << i;
            EXPECT_EQ(h.sprite->frame, r.frame) << i;
            EXPECT_EQ(h.sprite->x, r.x1) << i;
            EXPECT_EQ(h.sprite->y, r.y1) << i;
        }
    }
    // Copied into a vector of unsigned so both sides have the same type. Order and duplicates
    // count in this comparison.
    EXPECT_EQ(std::vector<unsigned>(input.keys.begin(), input.keys.end()), keys);
    EXPECT_FALSE(input.contextFlag);
    EXPECT_FALSE(input.outsideKey.has_value());
}

// Lists the keys in region order and puts the extra ones, usually keys without a button, at the
// end. For the element prompt this gives 'f', 'e', 'c', 'a', Escape.
std::vector<unsigned> layoutKeysOf(const std::vector<LayoutRegion>& regions, std::vector<unsigned> extra = {}) {
    std::vector<unsigned> keys;
    for (const LayoutRegion& r : regions) keys.push_back(r.key);
    keys.insert(keys.end(), extra.begin(), extra.end());
    return keys;
}

// The first region hit by a click, as the platform layer tests them.
std::optional<unsigned> layoutClick(const DialogInput& input, int x, int y) {
    for (const DialogHit& h : input.hits) {
        if (h.contains(x, y)) return h.key;
    }
    return std::nullopt;
}

TEST(DialogLayouts, confirmAndSmallPromptsMatchTheirTable) {
    const std::vector<LayoutRegion> raised{{129, 112, 153, 132, 'y', "confirm.icn", 0},
                                           {185, 112, 209, 132, 'n', "confirm.icn", 2}};
    // The lowered buttons sit 9 pixels further left and 21 further down than the raised ones:
    // 129,112 becomes 120,133.
    const std::vector<LayoutRegion> lowered{{120, 133, 144, 153, 'y', "confirm.icn", 0},
                                            {176, 133, 200, 153, 'n', "confirm.icn", 2}};
    // Escape is accepted as a key but has no button. The spell prompt uses the lowered place even
    // though it is called with false.
    expectLayout(vornConfirmInput(false), "YESNO", raised, {'y', 'n', Escape}, "confirm");
    expectLayout(vornConfirmInput(true), "YESNO", lowered, {'y', 'n', Escape}, "confirm lowered");
    expectLayout(vornSpellConfirmInput(false), "YESNO", lowered, {'y', 'n', Escape}, "spell confirm");
    const std::vector<LayoutRegion> food{{235, 75, 259, 95, 'y', "confirm.icn", 0},
                                         {260, 75, 284, 95, 'n', "confirm.icn", 2}};
    expectLayout(vornFoodConfirmInput(), "YESNO", food, {'y', 'n', Escape}, "food");
    const std::vector<LayoutRegion> bank{{234, 108, 259, 128, 'o', "bank2.icn", 0},
                                         {261, 108, 285, 128, 'e', "bank2.icn", 2},
                                         {288, 108, 312, 128, Escape, "bank2.icn", 4}};
    // Escape has its own button here, so the region keys are already the full list and nothing is
    // added.
    expectLayout(vornBankInput(), "BANK_AMOUNT", bank, layoutKeysOf(bank), "bank amount");
    const std::vector<LayoutRegion> element{{60, 92, 84, 112, 'f', "element.icn", 0},
                                            {90, 92, 114, 112, 'e', "element.icn", 2},
                                            {120, 92, 144, 112, 'c', "element.icn", 4},
                                            {150, 92, 174, 112, 'a', "element.icn", 6}};
    expectLayout(vornElementInput(), "ELEMENT", element, layoutKeysOf(element, {Escape}), "element");
    const auto exchange = layoutJoin({layoutParty(), {{225, 120, 249, 140, Escape, "esc.icn", 0}}});
    expectLayout(vornExchangeInput(), nullptr, exchange, layoutKeysOf(exchange), "exchange");
    // The same portraits as in the exchange prompt, but Escape works only from the keyboard.
    expectLayout(vornSpellTargetInput(), nullptr, layoutParty(), layoutKeysOf(layoutParty(), {Escape}), "target");
    const auto quick = layoutJoin({layoutParty(),
                                   {{242, 108, 266, 128, 'n', "train.icn", 0},
                                    {281, 108, 305, 128, Escape, "train.icn", 2}}});
    // Enter is the one key here without a button, so it follows the region keys.
    expectLayout(vornQuickFightInput(), "QUICK_FIGHT", quick, layoutKeysOf(quick, {Enter}), "quick fight");
    const std::vector<LayoutRegion> cast{{234, 108, 259, 128, 'c', "cast.icn", 0},
                                         {261, 108, 285, 128, 'n', "cast.icn", 2},
                                         {288, 108, 312, 128, Escape, "cast.icn", 4}};
    expectLayout(vornCastInput(false), "CAST", cast, layoutKeysOf(cast), "cast");
    // The portraits come before the cast buttons, in the regions as well as in the keys.
    const auto castParty = layoutJoin({layoutParty(), cast});
    expectLayout(vornCastInput(true), "CAST", castParty, layoutKeysOf(castParty), "cast with party");
}

TEST(DialogLayouts, messageOnlySpellConfirmAcknowledgesEverything) {
    // With only a message to show there is nothing to choose, so the region and key lists stay
    // empty and the two catch-all flags accept the input instead.
    const DialogInput input = vornSpellConfirmInput(true);
    EXPECT_STREQ(input.name, "YESNO");
    EXPECT_TRUE(input.hits.empty());
    EXPECT_TRUE(input.keys.empty());
    EXPECT_TRUE(input.anyKey);
    EXPECT_TRUE(input.anyClick);
    EXPECT_FALSE(input.rawKeys);
}

TEST(DialogLayouts, spellListAndSheetMatchTheirTable) {
    // The scroll arrows must stay in front of the page areas added further down, because they
    // overlap: the up arrow and the PageUp area share y 35, and the down arrow and the PageDown
    // area share y 111.
    std::vector<LayoutRegion> list{{187, 26, 198, 36, Up, "scroll.icn", 0},
                                   {187, 111, 198, 121, Down, "scroll.icn", 2}};
    // Ten rows without gaps, each 9 pixels high. The tenth, at y 109 to 118, takes the key '0'
    // because the digits '1' to '9' are used up.
    for (int k = 0; k < 10; ++k) {
        list.push_back({40, 28 + 9 * k, 187, 37 + 9 * k, k == 9 ? unsigned('0') : unsigned('1' + k), nullptr, 0});
    }
    list.push_back({174, 123, 198, 133, Escape, nullptr, 0});
    list.push_back({187, 35, 198, 73, PageUp, nullptr, 0});
    list.push_back({187, 74, 198, 112, PageDown, nullptr, 0});
    expectLayout(vornSpellListInput(false, false), "CHOOSER", list, layoutKeysOf(list), "list");
    // With both flags set, the 's' button and the portraits follow the plain list, and Enter is
    // accepted without a button.
    const auto selectable = layoutJoin({list, {{132, 123, 168, 133, 's', nullptr, 0}}, layoutParty()});
    expectLayout(vornSpellListInput(true, true), "CHOOSER", selectable, layoutKeysOf(selectable, {Enter}),
                 "selectable list");

    std::vector<LayoutRegion> sheet;
    // Keys run down each column before moving right, so 1001 to 1005 fill the first column and x
    // 61, y 24 has key 1006. Each button takes two frames: key 1006 shows frame 10, and the
    // twentieth, key 1020, shows 38. The four buttons that follow continue at 40.
    unsigned key = 1001;
    for (int x : {10, 61, 112, 177}) {
        for (int y : {24, 47, 70, 93, 116}) {
            sheet.push_back({x, y, x + 24, y + 20, key, "view.icn", 2 * (key - 1001)});
            ++key;
        }
    }
    sheet.push_back({285, 11, 309, 31, 'i', "view.icn", 40});
    sheet.push_back({285, 43, 309, 63, 'q', "view.icn", 42});
    sheet.push_back({285, 75, 309, 95, 'e', "view.icn", 44});
    sheet.push_back({285, 107, 309, 127, Escape, "view.icn", 46});
    // The key order differs from the region order: the arrow keys and Enter stand between the
    // sheet's own buttons and the portraits. That is why the portrait keys are appended by hand
    // and not taken from the joined regions.
    std::vector<unsigned> sheetKeys = layoutKeysOf(sheet, {Up, Down, Left, Right, Enter});
    for (unsigned i = 0; i < 6; ++i) sheetKeys.push_back(256 + i);
    expectLayout(vornSheetInput(), "SHEET", layoutJoin({sheet, layoutParty()}), sheetKeys, "sheet");
}

// Builds a row of buttons 24 pixels wide, one every 34 pixels from x 12, so the ninth spans 284 to
// 308. The caller must pass at least as many frames as keys, since both lists are read with the
// same index.
std::vector<LayoutRegion> layoutToolbar(const char* icon, std::vector<unsigned> keys, std::vector<unsigned> frames) {
    std::vector<LayoutRegion> regions;
    for (int i = 0; i < static_cast<int>(keys.size()); ++i) {
        regions.push_back({12 + 34 * i, 109, 36 + 34 * i, 129, keys[std::size_t(i)], icon, frames[std::size_t(i)]});
    }
    return regions;
}

TEST(DialogLayouts, itemAndShopListsMatchTheirTable) {
    const auto items = layoutJoin({layoutToolbar("items.icn", {'w', 'a', 'c', 'm', 'e', 'r', 'd', 'q', Escape},
                                                 {0, 2, 4, 6, 8, 10, 12, 14, 16}),
                                   layoutParty(), layoutItemRows()});
    expectLayout(vornItemsInput(false, false), "ITEMS", items, layoutKeysOf(items), "items");
    // The first flag changes a single button: 'u' with frame 18 takes the place of 'e' with frame
    // 8. Everything else must stay as it is.
    const auto use = layoutJoin({layoutToolbar("items.icn", {'w', 'a', 'c', 'm', 'u', 'r', 'd', 'q', Escape},
                                               {0, 2, 4, 6, 18, 10, 12, 14, 16}),
                                 layoutParty(), layoutItemRows()});
    expectLayout(vornItemsInput(true, false), "ITEMS", use, layoutKeysOf(use), "items in use mode");
    // A prompt drops the toolbar and the portraits and keeps only Escape and the nine rows. The
    // item spell dialog must produce the same layout when it prompts.
    const auto prompt = layoutJoin({{{235, 111, 259, 131, Escape, "esc.icn", 0}}, layoutItemRows()});
    expectLayout(vornItemsInput(true, true), "ITEMS", prompt, layoutKeysOf(prompt), "items prompt");
    expectLayout(vornItemSpellInput(4, true), "ITEMS", prompt, layoutKeysOf(prompt), "item spell prompt");

    const std::vector<unsigned> shopKeys{'w', 'a', 'c', 'm', 'b', 's', 'i', 'f', Escape};
    struct ShopCase {
        DialogInput input;
        std::vector<unsigned> frames;
        const char* label;
    };
    // The active service is shown by an odd frame, one above the button's usual even one: buying
    // turns 8 into 9 and fixing turns 14 into 15. The bool form knows only buy and fix. An
    // out-of-range service such as 9 must look like fix.
    const std::vector<ShopCase> shops{
        {vornBuyInput(false), {0, 2, 4, 6, 9, 10, 12, 14, 16}, "buy"},
        {vornBuyInput(true), {0, 2, 4, 6, 8, 10, 12, 15, 16}, "fix mode"},
        {vornBuyInput(VornItemService::buy), {0, 2, 4, 6, 9, 10, 12, 14, 16}, "service buy"},
        {vornBuyInput(VornItemService::sell), {0, 2, 4, 6, 8, 11, 12, 14, 16}, "service sell"},
        {vornBuyInput(VornItemService::identify), {0, 2, 4, 6, 8, 10, 13, 14, 16}, "service identify"},
        {vornBuyInput(VornItemService::fix), {0, 2, 4, 6, 8, 10, 12, 15, 16}, "service fix"},
        {vornBuyInput(static_cast<VornItemService>(9)), {0, 2, 4, 6, 8, 10, 12, 15, 16}, "service above 3"},
    };
    for (const ShopCase& c : shops) {
        const auto shop = layoutJoin({layoutToolbar("buy.icn", shopKeys, c.frames), layoutParty(), layoutItemRows()});
        expectLayout(c.input, "ITEMS", shop, layoutKeysOf(shop), c.label);
    }

    // Kind 6 offers 'e', kind 4 offers 'r' and the other two offer 'g'. Kind 2 stands for a value
    // without a case of its own.
    for (unsigned kind : {4u, 6u, 11u, 2u}) {
        const unsigned action = kind == 6 ? 'e' : kind == 4 ? 'r' : 'g';
        auto spell = layoutToolbar("buy.icn", {'w', 'a', 'c', 'm', action}, {0, 2, 4, 6, 8});
        // Escape sits in the ninth toolbar place, 12 + 34 * 8 = 284, while its frame follows the
        // five buttons as number 10. The toolbar helper cannot leave such a gap, so the region is
        // added separately.
        spell.push_back({284, 109, 308, 129, Escape, "buy.icn", 10});
        const auto rows = layoutItemRows();
        // Kind 11 also accepts 'e' without a button. That key belongs between the toolbar keys and
        // the row digits, so the rows are appended afterwards.
        std::vector<unsigned> keys = layoutKeysOf(spell, kind == 11 ? std::vector<unsigned>{'e'} : std::vector<unsigned>{});
        for (const LayoutRegion& r : rows) keys.push_back(r.key);
        expectLayout(vornItemSpellInput(kind, false), "ITEMS", layoutJoin({spell, rows}), keys,
                     "item spell kind " + std::to_string(kind));
    }
}

TEST(DialogLayouts, innAndLocationsMatchTheirTable) {
    std::vector<LayoutRegion> inn;
    const int xs[6] = {16, 52, 87, 122, 157, 192};
    const unsigned keys[6] = {Up, Down, 'd', 'r', 'c', 'x'};
    for (unsigned i = 0; i < 6; ++i) inn.push_back({xs[i], 100, xs[i] + 24, 120, keys[i], "inn.icn", 2 * i});
    const std::vector<LayoutRegion> faces{{16, 16, 48, 48, '1', nullptr, 0},
                                          {117, 16, 149, 48, '2', nullptr, 0},
                                          {16, 59, 48, 91, '3', nullptr, 0},
                                          {117, 59, 149, 91, '4', nullptr, 0}};
    const auto party = layoutParty();
    const std::vector<LayoutRegion> twoMembers(party.begin(), party.begin() + 2);
    // Three keys without a button stand between the inn's own buttons and the faces, so this list
    // cannot be taken from the joined regions.
    std::vector<unsigned> innKeys = layoutKeysOf(inn, {'e', Escape, Space});
    for (const auto& r : faces) innKeys.push_back(r.key);
    for (const auto& r : twoMembers) innKeys.push_back(r.key);
    // A first count of 7 still gives four faces, and a second count of 2 gives the first two
    // portraits. With both at zero only the six buttons remain.
    expectLayout(vornInnInput(7, 2, false), "INN", layoutJoin({inn, faces, twoMembers}), innKeys, "inn");
    expectLayout(vornInnInput(0, 0, false), "INN", inn, layoutKeysOf(inn, {'e', Escape, Space}), "empty inn");
    const auto innPrompt = layoutJoin({{{225, 84, 249, 104, Escape, "esc.icn", 0}}, party});
    // The prompt shows no faces in spite of the count of 3, and all six portraits although 9 is
    // passed.
    expectLayout(vornInnInput(3, 9, true), "INN", innPrompt, layoutKeysOf(innPrompt), "inn prompt");
    const std::vector<LayoutRegion> twoFaces(faces.begin(), faces.begin() + 2);
    const auto remove = layoutJoin({{{225, 120, 249, 140, Escape, "esc.icn", 0}}, twoFaces});
    expectLayout(vornInnDeleteInput(2), nullptr, remove, layoutKeysOf(remove), "inn delete");

    const LayoutRegion scene{8, 8, 224, 140, Space, nullptr, 0};
    const LayoutRegion esc{261, 108, 285, 128, Escape, "esc.icn", 0};
    // A text row 74 pixels wide and 8 high that can be clicked like a button. Only its top and its
    // key vary between the locations.
    const auto row = [](int y, unsigned key) { return LayoutRegion{234, y, 308, y + 8, key, nullptr, 0}; };
    // 'r' is accepted at the smith but has no row on the screen. It comes before the portrait
    // keys, so the list is built by hand.
    std::vector<unsigned> smithKeys{Escape, 'b', 'r'};
    for (const auto& r : party) smithKeys.push_back(r.key);
    smithKeys.push_back(Space);
    expectLayout(vornLocationInput(VornLocationDialog::smith), "SMITH",
                 layoutJoin({{esc, row(64, 'b')}, party, {scene}}), smithKeys, "smith");
    const auto temple = layoutJoin({{esc, row(54, 'h'), row(64, 'd'), row(74, 'u')}, party, {scene}});
    expectLayout(vornLocationInput(VornLocationDialog::temple), "TEMPLE", temple, layoutKeysOf(temple), "temple");
    // A value past the last dialog must fall back to the temple layout.
    expectLayout(vornLocationInput(static_cast<VornLocationDialog>(6)), "TEMPLE", temple, layoutKeysOf(temple),
                 "above 5");
    const auto guild = layoutJoin({{esc, row(64, 'b'), row(74, 's')}, party, {scene}});
    expectLayout(vornLocationInput(VornLocationDialog::guild), "GUILD", guild, layoutKeysOf(guild), "guild");
    // Escape comes first in the list although its button is drawn to the right of 't'. The list
    // order is independent of the place on the screen.
    const auto training = layoutJoin({{{281, 108, 305, 128, Escape, "train.icn", 2},
                                       {242, 108, 266, 128, 't', "train.icn", 0}},
                                      party, {scene}});
    expectLayout(vornLocationInput(VornLocationDialog::training), "TRAINING", training, layoutKeysOf(training),
                 "training");
    const auto tavern = layoutJoin({{{281, 108, 305, 128, Escape, "tavern.icn", 0},
                                     {242, 108, 266, 128, 's', "tavern.icn", 2},
                                     row(54, 'd'), row(64, 'f'), row(74, 't'), row(84, 'r')},
                                    party, {scene}});
    expectLayout(vornLocationInput(VornLocationDialog::tavern), "TAVERN", tavern, layoutKeysOf(tavern), "tavern");
    // The one location here without portraits. The scene area still comes last.
    const auto bank = std::vector<LayoutRegion>{{234, 108, 259, 128, 'd', "bank.icn", 0},
                                                {261, 108, 285, 128, 'w', "bank.icn", 2},
                                                {288, 108, 312, 128, Escape, "bank.icn", 4},
                                                scene};
    expectLayout(vornLocationInput(VornLocationDialog::bank), "BANK", bank, layoutKeysOf(bank), "bank");
}

TEST(DialogLayouts, clickOnRightOrBottomEdgeMisses) {
    const DialogInput confirm = vornConfirmInput(false);
    EXPECT_EQ(layoutClick(confirm, 129, 112), std::optional<unsigned>('y'));
    // The last pixel inside: the button runs from 129 to 153 and from 112 to 132, with both end
    // values excluded.
    EXPECT_EQ(layoutClick(confirm, 152, 131), std::optional<unsigned>('y'));
    EXPECT_EQ(layoutClick(confirm, 153, 120), std::nullopt);  // between the buttons
    EXPECT_EQ(layoutClick(confirm, 140, 132), std::nullopt);
    EXPECT_EQ(layoutClick(confirm, 208, 131), std::optional<unsigned>('n'));
    EXPECT_EQ(layoutClick(confirm, 209, 120), std::nullopt);
    // Overlapping regions: the scroll arrow comes first and wins.
    EXPECT_EQ(layoutClick(vornSpellListInput(false, false), 190, 35), std::optional<unsigned>(Up));
    // One line lower the arrow has ended, since its bottom edge of 36 is excluded, and the page
    // area takes the click.
    EXPECT_EQ(layoutClick(vornSpellListInput(false, false), 190, 36), std::optional<unsigned>(PageUp));
}

TEST(DialogLayouts, partyButtonsAddSixPortraitsWithoutSprites) {
    DialogInput input;
    partyButtons(input);
    ASSERT_EQ(input.hits.size(), 6u);
    EXPECT_EQ(layoutClick(input, 189, 150), std::optional<unsigned>(261));
    // Between two portraits: the first ends before x 42 and the second starts at 45.
    EXPECT_EQ(layoutClick(input, 42, 160), std::nullopt);
    EXPECT_EQ(input.keys, (std::vector<std::uint32_t>{256, 257, 258, 259, 260, 261}));
}

TEST(DialogLayouts, keyMappersAnswer) {
    EXPECT_EQ(vornConfirmAnswer('y'), std::optional<bool>(true));
    EXPECT_EQ(vornConfirmAnswer('n'), std::optional<bool>(false));
    EXPECT_EQ(vornConfirmAnswer(Escape), std::optional<bool>(false));
    // The mapper is case sensitive, and an unknown key gives no answer at all, which is different
    // from a no.
    EXPECT_EQ(vornConfirmAnswer('Y'), std::nullopt);
    EXPECT_EQ(vornConfirmAnswer(Enter), std::nullopt);
    const std::vector<std::pair<unsigned, std::optional<std::size_t>>> elements{
        {'f', 0}, {'e', 1}, {'c', 2}, {'a', 3}, {'x', std::nullopt}, {Escape, std::nullopt}};
    for (const auto& [key, expected] : elements) EXPECT_EQ(vornElementSelection(key), expected) << key;
}

TEST(SpellListUi, scrollsWithinTheList) {
    struct ScrollCase {
        std::uint64_t first;
        unsigned key;
        std::size_t count;
        std::uint64_t expected;
    };
    // The two ways down stop at different places. In a list of 25, Down stops at 15, where the
    // last ten rows fill the page, but PageDown goes on to 20, the start of the last group of ten.
    // Moving up from a small position gives 0, as the unsigned value must not wrap around. Other
    // keys change nothing.
    const std::vector<ScrollCase> cases{
        {10, PageDown, 25, 20}, {20, PageDown, 25, 20}, {0, PageDown, 25, 10}, {0, PageDown, 0, 0},
        {5, PageDown, 10, 0},   {14, Down, 25, 15},     {15, Down, 25, 15},    {0, Down, 5, 0},
        {1, Up, 25, 0},         {0, Up, 25, 0},          {9, PageUp, 25, 0},    {15, PageUp, 25, 5},
        {7, 'x', 25, 7},
    };
    for (const ScrollCase& c : cases) {
        VornSpellListUi ui;
        ui.first = c.first;
        ui.scroll(c.key, c.count);
        EXPECT_EQ(ui.first, c.expected) << c.first << " key " << c.key << " of " << c.count;
    }
}

TEST(SpellListUi, digitKeysPickRowsOfTheVisiblePage) {
    VornSpellListUi ui;
    ui.first = 10;
    // The row is the first visible one plus the offset of the digit: '1' is offset 0, '9' is 8 and
    // '0' is 9. With first at 10, '0' therefore means row 19, which exists in a list of 25 but not
    // in one of 19.
    EXPECT_EQ(ui.row('1', 25), std::optional<std::uint64_t>(10));
    EXPECT_EQ(ui.row('9', 25), std::optional<std::uint64_t>(18));
    EXPECT_EQ(ui.row('0', 25), std::optional<std::uint64_t>(19));
    EXPECT_EQ(ui.row('0', 19), std::nullopt);
    EXPECT_EQ(ui.row('5', 15), std::optional<std::uint64_t>(14));
    EXPECT_EQ(ui.row('6', 15), std::nullopt);
    EXPECT_EQ(ui.row('a', 25), std::nullopt);
}

TEST(JournalUi, keysMovePagesAndRows) {
    struct JournalCase {
        VornJournalPage page;
        std::uint64_t first;
        std::uint32_t key;
        std::uint64_t count;
        VornJournalPage expectedPage;
        std::uint64_t expectedFirst;
    };
    using P = VornJournalPage;
    // Changing the page resets the position to 0. On the quest items page PageUp moves by three
    // and the position ends at the last entry, count - 1, or at 0 when the list is empty. The
    // awards page follows its own rules: it ignores 'q' and End, and Down stops at 11 of 20
    // entries, so nine remain from there. With only 8 entries it returns to 0.
    const std::vector<JournalCase> cases{
        {P::questItems, 4, 'q', 10, P::currentQuests, 0},
        {P::currentQuests, 4, 'a', 10, P::autoNotes, 0},
        {P::autoNotes, 4, 'i', 10, P::questItems, 0},
        {P::questItems, 2, PageUp, 10, P::questItems, 0},
        {P::questItems, 5, PageUp, 10, P::questItems, 2},
        {P::questItems, 8, PageDown, 10, P::questItems, 9},
        {P::questItems, 4, End, 10, P::questItems, 9},
        {P::questItems, 4, Home, 10, P::questItems, 0},
        {P::questItems, 9, Down, 10, P::questItems, 9},
        {P::questItems, 50, Up, 10, P::questItems, 8},  // clamped first, then moved
        {P::questItems, 3, End, 0, P::questItems, 0},
        {P::awards, 0, 'q', 20, P::awards, 0},
        {P::awards, 10, Down, 20, P::awards, 11},
        {P::awards, 11, Down, 20, P::awards, 11},
        {P::awards, 3, Down, 8, P::awards, 0},
        {P::awards, 5, End, 20, P::awards, 5},
    };
    for (const JournalCase& c : cases) {
        VornJournalUi ui{c.page, c.first};
        VornJournalUi& same = ui.key(c.key, c.count);
        // The call returns the object itself and not a copy, so the addresses must be equal.
        EXPECT_EQ(&same, &ui);
        EXPECT_EQ(ui.page, c.expectedPage) << c.key;
        EXPECT_EQ(ui.first, c.expectedFirst) << c.key << " from " << c.first;
    }
}

}  // namespace
}  // namespace kestrin
