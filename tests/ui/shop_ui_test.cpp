// The smith's shop screen: the stock and member lists with their prices as
// our templates echo them, the confirmation rows, the buttons and equip marks
// the screen draws, and the refusals of a damaged category or world half.
#include "ui/shop_ui.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "formats/text_renderer.h"
#include "model/inventory.h"
#include "rules/item_prices.h"
#include "support/host/thrown_message.h"
#include "support/ui/dialog_pictures.h"
#include "support/ui/dialog_texts.h"
#include "support/ui/town_pictures.h"
#include "support/ui/town_states.h"

namespace kestrin {
namespace {

using test::dialogBaseFrame;
using test::dialogDosText;
using test::dialogFont;
using test::padded;
using test::sameFrame;

// The prompt nests templates: each button label is expanded first and the four results are joined
// with spaces as the argument of the dialog text. Their order, buy, sell, identify, fix, is fixed
// by that template.
const std::string kShopPrompt =
    padded("ITEMS_DIALOG_TEXT1", padded("BTN_BUY", "B") + " " + padded("BTN_SELL", "S") + " " +
                                     padded("BTN_IDENTIFY", "I") + " " + padded("BTN_FIX", "F"));
const std::string kShopNone = padded("NO_ITEMS_AVAILABLE", "No items");

// Builds one expected line: a two digit colour, the slot counted from 1, the name and the price.
// Slot 0 in colour 0 with price 50 gives "00 1 name=50" inside the template's padding. Colours
// other than 15 are written as 00.
std::string shopLine(unsigned colour, std::size_t k, const std::string& name, std::uint32_t price) {
    return padded("ITEMS_DIALOG_LINE2", std::string(colour == 15 ? "15" : "00") + " " + std::to_string(k + 1) + " " +
                                            name + "=" + std::to_string(price));
}

// The lines of a pack as the screen writes them, with the prices given.
std::vector<std::string> shopLines(VornInventoryCategory category, const VornItemPack& pack,
                                   const std::vector<std::uint32_t>& prices, std::optional<std::size_t> slot) {
    std::vector<std::string> lines;
    // Counts filled slots, not lines. The prices passed in therefore have one entry per item, and
    // at() throws if the test gives too few.
    std::size_t p = 0;
    for (std::size_t k = 0; k < 9; ++k) {
        if (pack[k].id == 0) {
            // The "no items" text depends on the first slot alone. An empty pack gives it once,
            // followed by eight empty lines; a gap further down is just an empty line.
            lines.push_back(k == 0 ? kShopNone : "");
            continue;
        }
        // An empty optional never equals an index, so without a selected slot no line is lit.
        const unsigned colour = slot == k ? 15 : 0;
        lines.push_back(shopLine(colour, k, VornItemCatalog().describe(category, pack[k]).coloredName(colour),
                                 prices.at(p++)));
    }
    return lines;
}

// The nine lines, each on a line of its own after the heading.
std::string shopJoin(const std::vector<std::string>& lines) {
    std::string out;
    // The break goes before each line, so the heading can be put straight in front of the result.
    for (const std::string& line : lines) out += "\x0A" + line;
    return out;
}

// The screen without sprites: the prompt, then the list over it.
IndexedFrame shopPicture(const std::string& list) {
    // The two windows overlap between 101 and 108, so the list must be drawn second, as the screen
    // does it.
    return test::townWindow(test::townWindow(dialogBaseFrame(), kShopPrompt, 0, 101, 320, 146), list, 0, 0, 320, 108);
}

// The list text exactly, and the screen drawn from it.
::testing::AssertionResult shopShows(const VornPartyState& party, const VornInventorySelection& selection,
                                     VornItemService service, VornMapIdentity map, const std::string& list) {
    // The text is compared first because its failure can be read, with control bytes printed as
    // escapes. A difference in the picture after that can come from the drawing alone.
    const std::string text = vornBuyText(dialogDosText(), VornItemCatalog(), party, selection, service, map);
    if (text != list) return ::testing::AssertionFailure() << "text\n  " << ::testing::PrintToString(text) << "\nexpected\n  " << ::testing::PrintToString(list);
    return sameFrame(drawVornBuy(dialogDosText(), dialogBaseFrame(), dialogFont(), VornItemCatalog(), party, selection,
                                 service, {}, map),
                     shopPicture(list));
}

struct ShopParty {
    VornPartyState party;
    // The state is filled in place through a reference. Each test makes its own ShopParty, so
    // changes to the stock, roster or purse don't reach other tests.
    ShopParty() { test::townRosterParty(party); }
};

TEST(ShopList, buyingShowsTheTownShopsStockWithTheCarriedGold) {
    ShopParty s;
    VornInventorySelection selection;
    selection.member = 1;
    selection.slot = 1;
    // The indices are world half, shop and category. Being a reference, it shows the stock as it
    // stands in the party and not a copy.
    const VornItemPack& stock = s.party.serviceEconomy->wares[0][1][0];
    // Buying prices do not depend on the member: weapons 1, 30 and 20 in
    // materials 0, 40 and 10.
    std::vector<std::uint32_t> prices;
    // The price is optional and is taken here without a check, so all three stock items must have
    // one.
    for (std::size_t k = 0; k < 3; ++k) prices.push_back(*vornItemPrice(VornInventoryCategory::Weapons, stock[k], VornItemService::buy, 0));
    // When buying, the middle field of the heading stays empty and the carried gold comes last,
    // hence the two slashes in a row.
    const std::string list = padded("AVAILABLE_GOLD_COST", padded("CATEGORY_NAMES", "wpn", 0) + "//1234" +
                                                               shopJoin(shopLines(VornInventoryCategory::Weapons, stock, prices, 1)));
    EXPECT_TRUE(shopShows(s.party, selection, VornItemService::buy, test::kTownHollin, list));
    // Weapon 1 in plain material sells for 50.
    EXPECT_NE(list.find("\x0A" "00 1 " + VornItemCatalog().describe(VornInventoryCategory::Weapons, stock[0]).coloredName(0) + "=50"),
              std::string::npos);

    // The other half's shop of the same number, and no purse: 0 gold.
    s.party.purse = std::nullopt;
    // With the slot cleared, the expected list has no lit line.
    selection.slot.reset();
    selection.category = 1;
    const VornItemPack& armor = s.party.serviceEconomy->wares[1][1][1];
    const std::string umbrane = padded(
        "AVAILABLE_GOLD_COST",
        padded("CATEGORY_NAMES", "arm", 1) + "//0" +
            shopJoin(shopLines(VornInventoryCategory::Armor, armor,
                               {*vornItemPrice(VornInventoryCategory::Armor, armor[0], VornItemService::buy, 0)}, {})));
    EXPECT_TRUE(shopShows(s.party, selection, VornItemService::buy, test::kTownUmbrane, umbrane));
    // The overload that takes a bool instead of a service must draw the buying screen for false.
    EXPECT_TRUE(sameFrame(drawVornBuy(dialogDosText(), dialogBaseFrame(), dialogFont(), VornItemCatalog(), s.party,
                                      selection, false, {}, test::kTownUmbrane),
                          shopPicture(umbrane)));
}

TEST(ShopList, pricelessStockShowsOne) {
    ShopParty s;
    VornInventorySelection selection;
    selection.category = 3;
    const VornItemPack& misc = s.party.serviceEconomy->wares[0][1][3];
    // The test rests on this item having no price; with one, the 1 expected below would prove
    // nothing about the fallback.
    ASSERT_FALSE(vornItemPrice(VornInventoryCategory::Miscellaneous, misc[0], VornItemService::buy, 0));
    const std::string list = padded("AVAILABLE_GOLD_COST", padded("CATEGORY_NAMES", "misc", 3) + "//1234" +
                                                               shopJoin(shopLines(VornInventoryCategory::Miscellaneous, misc, {1}, {})));
    EXPECT_TRUE(shopShows(s.party, selection, VornItemService::buy, test::kTownHollin, list));
}

TEST(ShopList, memberServicesListTheMembersSlotsWithTheServicePrice) {
    ShopParty s;
    // Dov is roster entry 3 but stands at position 1 of the active party. The selection counts
    // positions, so member 1 below must lead to him.
    VornCharacter& dov = s.party.roster.at(3);
    VornItem sword;
    sword.material = 40;
    sword.id = 5;
    VornItem axe;
    axe.id = 12;
    axe.state = 0x80;
    // The items are copied into the pack, so the local ones can still be used for working out the
    // prices.
    dov.weapons[0] = sword;
    dov.weapons[1] = axe;
    VornInventorySelection selection;
    selection.member = 1;
    selection.slot = 0;
    // Literal prices pin the rule: weapon 5 in material 40, then weapon 12.
    const std::uint32_t swordBuy = *vornItemPrice(VornInventoryCategory::Weapons, sword, VornItemService::buy, 0);
    const std::uint32_t axeBuy = *vornItemPrice(VornInventoryCategory::Weapons, axe, VornItemService::buy, 0);
    struct ServiceCase {
        VornItemService service;
        std::uint8_t skill;
        std::uint32_t sword, axe;
    };
    // Selling gives half, identifying costs a hundredth and fixing a tenth of the buying price.
    // The division rounds down and the result is never below 1: from a price of 50, that is 25, 1
    // and 5.
    const std::vector<ServiceCase> cases{
        {VornItemService::sell, 0, std::max(swordBuy / 2, 1u), std::max(axeBuy / 2, 1u)},
        {VornItemService::sell, 1, swordBuy, axeBuy},  // skill byte 8 sells at full price
        {VornItemService::identify, 0, std::max(swordBuy / 100, 1u), std::max(axeBuy / 100, 1u)},
        {VornItemService::fix, 0, std::max(swordBuy / 10, 1u), std::max(axeBuy / 10, 1u)},
        {static_cast<VornItemService>(4), 0, 1, 1},  // no price for an unknown service
    };
    for (const ServiceCase& c : cases) {
        // Dov is shared by all cases, so the byte is written every time. Otherwise the 1 of the
        // second case would still be set for the later ones.
        dov.skills[8] = c.skill;
        const std::string list =
            padded("X_FOR_Y", padded("CATEGORY_NAMES", "wpn", 0) + "/Dov/" + padded("COST", "Cost") +
                                  shopJoin(shopLines(VornInventoryCategory::Weapons, dov.weapons, {c.sword, c.axe}, 0)));
        EXPECT_TRUE(shopShows(s.party, selection, c.service, test::kTownHollin, list))
            << static_cast<unsigned>(c.service) << " skill " << int(c.skill);
    }
    // The member's own items even in a town without a smith.
    EXPECT_NO_THROW(drawVornBuy(dialogDosText(), dialogBaseFrame(), dialogFont(), VornItemCatalog(), s.party,
                                selection, true, {}, VornMapIdentity{VornSide::Umbrane, 99}));
}

// The sprite calls of the screen, after its text windows.
std::vector<test::DialogSpriteCall> shopSprites(const VornPartyState& party, const VornInventorySelection& selection,
                                                VornItemService service) {
    std::vector<test::DialogSpriteCall> log;
    // The returned picture is dropped, because here the calls themselves are wanted: which file,
    // which frame, where and in what order.
    drawVornBuy(dialogDosText(), dialogBaseFrame(), dialogFont(), VornItemCatalog(), party, selection, service,
                test::dialogBlocks(&log), test::kTownHollin);
    return log;
}

// Nine buttons stand 34 apart. A plain one shows the even frame 2 * i and the lit one the odd
// frame after it, so with button 4 lit the row starts 0, 2, 4, 6, 9.
std::vector<test::DialogSpriteCall> shopButtons(unsigned lit) {
    std::vector<test::DialogSpriteCall> calls;
    const char* icon = "buy.icn";
    for (unsigned i = 0; i < 9; ++i) {
        unsigned frame = i == 4 ? 8 : 2 * i;
        if (i == lit) frame = 2 * i + 1;
        calls.push_back({icon, frame, 12 + 34 * static_cast<int>(i), 109});
    }
    return calls;
}

TEST(ShopList, buttonsLightTheServiceAndMarksShowTheSlotKind) {
    ShopParty s;
    VornInventorySelection selection;  // member 0: Ayla, class 0
    // Stock marks by slot kind: weapons 1, 30, 20; armor 8, 13; accessories
    // 1, 2, 5, 9.
    struct MarkCase {
        std::uint8_t category;
        std::vector<unsigned> frames;
    };
    // One frame per stocked item, in slot order. The last category has stock too but gets no marks
    // at all, so its list is empty.
    const std::vector<MarkCase> stockMarks{{0, {1, 4, 13}}, {1, {2, 6}}, {2, {8, 12, 7, 11}}, {3, {}}};
    for (const MarkCase& c : stockMarks) {
        selection.category = c.category;
        std::vector<test::DialogSpriteCall> expected = shopButtons(4);
        const VornItemPack& stock = s.party.serviceEconomy->wares[0][1][c.category];
        for (std::size_t k = 0; k < c.frames.size(); ++k) {
            // The mark depends on the member as well as on the item, so the expected frame is
            // chosen with the same rule the game uses: 14 replaces the slot mark when Ayla may not
            // use the item.
            const bool proficient =
                vornItemProficient(s.party.roster.at(0), static_cast<VornInventoryCategory>(c.category), stock[k].id);
            expected.push_back({"equip.icn", proficient ? c.frames[k] : 14u, 8, 18 + 9 * static_cast<int>(k)});
        }
        // The comparison includes the order, so this frame has to be the last call, after the
        // buttons and marks.
        expected.push_back({"global.icn", 8, 9, 149});
        EXPECT_EQ(shopSprites(s.party, selection, VornItemService::buy), expected) << int(c.category);
    }

    // A member's items show their own frame byte; an item the member may not
    // use shows 14. Service 4 lights the fix button.
    VornCharacter& ayla = s.party.roster.at(0);
    ayla.armor[0].id = 1;
    ayla.armor[0].frame = 3;
    ayla.armor[1].id = 13;
    // A frame byte of 0 still has to produce a call; an item that is not marked as worn is not
    // skipped.
    ayla.armor[1].frame = 0;
    selection.category = 1;
    selection.member = 0;
    // The services light neighbouring buttons, 5 to 7. The unknown value 4 is there to pin that it
    // shares the button of fix.
    for (const auto& [service, lit] : std::vector<std::pair<VornItemService, unsigned>>{
             {VornItemService::sell, 5}, {VornItemService::identify, 6}, {VornItemService::fix, 7},
             {static_cast<VornItemService>(4), 7}}) {
        std::vector<test::DialogSpriteCall> expected = shopButtons(lit);
        for (std::size_t k = 0; k < 2; ++k) {
            const bool proficient = vornItemProficient(ayla, VornInventoryCategory::Armor, ayla.armor[k].id);
            expected.push_back({"equip.icn", proficient ? unsigned(ayla.armor[k].frame) : 14u, 8,
                                18 + 9 * static_cast<int>(k)});
        }
        expected.push_back({"global.icn", 8, 9, 149});
        EXPECT_EQ(shopSprites(s.party, selection, service), expected) << lit;
    }
}

TEST(ShopList, stockMarksBySlotKind) {
    struct KindCase {
        std::uint8_t category, id;
        unsigned frame;
    };
    // The cases stand on both sides of each change. Weapons 1 and 17 give frame 1, 18 and 29 give
    // 13, 30 and 33 give 4, and 34 gives 13 again, so a limit moved by one shows up.
    const std::vector<KindCase> cases{
        {0, 1, 1},  {0, 17, 1}, {0, 18, 13}, {0, 29, 13}, {0, 30, 4},  {0, 33, 4},  {0, 34, 13},
        {1, 1, 3},  {1, 7, 3},  {1, 8, 2},   {1, 9, 5},   {1, 10, 9},  {1, 11, 10}, {1, 12, 10},
        {1, 13, 6}, {2, 1, 8},  {2, 2, 12},  {2, 3, 7},   {2, 7, 7},   {2, 8, 11},  {2, 10, 11},
    };
    for (const KindCase& c : cases) {
        ShopParty s;
        VornInventorySelection selection;
        selection.category = c.category;
        VornItemPack& stock = s.party.serviceEconomy->wares[0][1][c.category];
        // The pack is emptied first so that the item in slot 0 is the only one and has the only
        // mark.
        stock = VornItemPack{};
        stock[0].id = c.id;
        // A member of each class in turn, so that someone may use the item.
        bool shown = false;
        // The search stops at the first class that may use the item, because for the others the
        // mark would be 14 and would hide the slot kind.
        for (std::uint8_t cls = 0; cls < 10 && !shown; ++cls) {
            s.party.roster.at(0).characterClass = cls;
            if (!vornItemProficient(s.party.roster.at(0), static_cast<VornInventoryCategory>(c.category), c.id)) continue;
            // The nine buttons are calls 0 to 8, so the mark of the first slot is call 9.
            EXPECT_EQ(shopSprites(s.party, selection, VornItemService::buy).at(9),
                      (test::DialogSpriteCall{"equip.icn", c.frame, 8, 18}))
                << int(c.category) << "/" << int(c.id);
            shown = true;
        }
        // Without this an item that no class may use would pass with its frame never compared.
        EXPECT_TRUE(shown) << int(c.category) << "/" << int(c.id);
    }
}

TEST(ShopList, unusableStockItemIsMarkedFourteen) {
    ShopParty s;
    VornInventorySelection selection;
    // A class that may not use a weapon of the stock: find one among the ten.
    const VornItemPack& stock = s.party.serviceEconomy->wares[0][1][0];
    VornCharacter& ayla = s.party.roster.at(0);
    bool found = false;
    // The class is set before the check and the loop ends once one is found, so Ayla keeps the
    // unsuitable class for the drawing below.
    for (std::uint8_t cls = 0; cls < 10 && !found; ++cls) {
        ayla.characterClass = cls;
        found = !vornItemProficient(ayla, VornInventoryCategory::Weapons, stock[1].id);
    }
    ASSERT_TRUE(found) << "some class may not use weapon 30";
    const std::vector<test::DialogSpriteCall> log = shopSprites(s.party, selection, VornItemService::buy);
    // After nine buttons and the mark of slot 0, call 10 belongs to slot 1, one line lower at 18 +
    // 9 = 27.
    EXPECT_EQ(log.at(10), (test::DialogSpriteCall{"equip.icn", 14, 8, 27}));
}

TEST(ShopList, damagedSelectionOrWorldHalfIsRefusedBeforeAnythingIsDrawn) {
    ShopParty s;
    VornInventorySelection selection;
    // All draws of this test add to the same log, so the single check at the end covers every
    // refusal.
    std::vector<test::DialogSpriteCall> log;
    // Captures by reference, so the changes made to the selection between calls take effect.
    const auto draw = [&](VornItemService service, VornMapIdentity map) {
        drawVornBuy(dialogDosText(), dialogBaseFrame(), dialogFont(), VornItemCatalog(), s.party, selection, service,
                    test::dialogBlocks(&log), map);
    };
    // A category byte from a damaged file, for the stock and for a member.
    for (std::uint8_t category : {std::uint8_t{4}, std::uint8_t{255}}) {
        selection.category = category;
        EXPECT_THROW(draw(VornItemService::buy, test::kTownHollin), std::out_of_range);
        EXPECT_THROW(draw(VornItemService::sell, test::kTownHollin), std::out_of_range);
    }
    // The category is made valid again, so that the world half is the one thing wrong in the next
    // call.
    selection.category = 0;
    EXPECT_THROW(draw(VornItemService::buy, VornMapIdentity{static_cast<VornSide>(2), 30}), std::out_of_range);
    // The active party has positions 0 and 1, so 2 is the first one past its end. Buying would not
    // look up a member's items, which is why this uses selling.
    selection.member = 2;
    EXPECT_EQ(test::thrownBy([&] { draw(VornItemService::sell, test::kTownHollin); }),
              "Party index outside the active Vorn party");
    EXPECT_TRUE(log.empty());
}

TEST(ShopList, listThatDoesNotFitIsAnOverflow) {
    ShopParty s;
    VornCharacter& ayla = s.party.roster.at(0);
    // All nine slots are filled, since an empty one would add just a line break and leave room in
    // the window.
    for (std::size_t k = 0; k < 9; ++k) {
        ayla.weapons[k].id = 1;
        ayla.weapons[k].material = 40;
    }
    s.party.roster.at(0).name = std::string(16, 'W');
    auto writer = test::dialogModuleWriter();
    // Two more breaks in front of every item, on top of the one the list adds itself, make nine
    // items take 27 lines, more than the window can hold.
    writer.setText("ITEMS_DIALOG_LINE2", "\x0A\x0A%02u%2d %s=%lu");
    const VornDosText tall(writer.build());
    VornInventorySelection selection;
    EXPECT_EQ(test::thrownBy([&] {
                  drawVornBuy(tall, dialogBaseFrame(), dialogFont(), VornItemCatalog(), s.party, selection,
                              VornItemService::sell, {}, test::kTownHollin);
              }),
              "Original dialog layout overflow");
}

TEST(ShopConfirm, eachServiceAsksWithItsTemplate) {
    // In this table entry 1 is the word for fixing and entry 0 the one for identifying. Both
    // services share one question and differ in this word alone.
    const std::string fix = padded("FIX_IDENTIFY", "Fx", 1);
    const std::string identify = padded("FIX_IDENTIFY", "Id", 0);
    struct ConfirmCase {
        VornItemService service;
        std::string expected;
    };
    // The unknown service 9 falls through to the identify wording and doesn't throw. The name
    // literal is broken after \x0C because 1 and 5 are hex digits.
    const std::vector<ConfirmCase> cases{
        {VornItemService::buy, padded("BUY_X_FOR_Y_GOLD", "Buy \x0C" "15Axe 250?")},
        {VornItemService::sell, padded("SELL_X_FOR_Y_GOLD", "Sell \x0C" "15Axe 250?")},
        {VornItemService::fix, padded("FIX_IDENTIFY_GOLD", fix + " \x0C" "15Axe 250?")},
        {VornItemService::identify, padded("FIX_IDENTIFY_GOLD", identify + " \x0C" "15Axe 250?")},
        {static_cast<VornItemService>(9), padded("FIX_IDENTIFY_GOLD", identify + " \x0C" "15Axe 250?")},
    };
    // The name goes in as the caller formed it, colour controls and all.
    for (const ConfirmCase& c : cases) {
        EXPECT_EQ(vornServiceConfirm(dialogDosText(), c.service, "\x0C" "15Axe", 250), c.expected)
            << static_cast<unsigned>(c.service);
    }
    // In the overload with a bool, false asks the buying question and true the fixing one.
    EXPECT_EQ(vornServiceConfirm(dialogDosText(), false, "\x0C" "15Axe", 250), cases[0].expected);
    EXPECT_EQ(vornServiceConfirm(dialogDosText(), true, "\x0C" "15Axe", 250), cases[2].expected);
    // Two table entries are expanded first and then put into the message, so their own padding is
    // expected inside it.
    EXPECT_EQ(vornNotEnoughGold(dialogDosText()),
              padded("NOT_ENOUGH_X_IN_THE_Y", "No " + padded("CONSUMABLE_NAMES", "gold", 0) + " in " +
                                                  padded("WHERE_NAMES", "pack", 0)));
}

}  // namespace
}  // namespace kestrin
