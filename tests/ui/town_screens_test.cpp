// Town screens as the player meets them: the shop, the six locations, the
// bank and the Inn run through the frame loop and driven by keys, clicks,
// typed digits and controller buttons. Each test keeps the small state a
// flow would keep (service, category, slot, member, first entry) and redraws
// after every action; the frames shown must be the screens drawn for that
// state.
#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

#include "input/input_keys.h"
#include "support/ui/dialog_driver.h"
#include "support/ui/dialog_pictures.h"
#include "support/ui/dialog_texts.h"
#include "support/ui/town_states.h"
#include "ui/dialog_layouts.h"
#include "ui/inn_ui.h"
#include "ui/location_ui.h"
#include "ui/shop_ui.h"
#include "ui/town_queries.h"

namespace kestrin {
namespace {

using test::DialogDriver;
using test::dialogBaseFrame;
using test::dialogDosText;
using test::dialogFont;
using test::sameFrame;

std::uint32_t townKey(const InputAction& action) {
    const auto* key = std::get_if<DialogKeyAction>(&action);
    return key ? key->key : 0;
}

// The smith's shop: buttons pick the service and category, rows the slot,
// portraits the member; a chosen row asks to pay, answered y or n.
struct TownShop {
    VornPartyState party;
    VornInventorySelection selection;
    VornItemService service = VornItemService::buy;
    bool confirming = false;
    std::vector<std::optional<bool>> answers;

    IndexedFrame list() const {
        return drawVornBuy(dialogDosText(), dialogBaseFrame(), dialogFont(), VornItemCatalog(), party, selection,
                           service, test::dialogBlocks(), test::kTownHollin);
    }
    DialogInput input() const { return confirming ? vornConfirmInput(false) : vornBuyInput(service); }
    IndexedFrame handle(const InputAction& action) {
        const std::uint32_t key = townKey(action);
        if (confirming) {
            answers.push_back(vornConfirmAnswer(key));
            confirming = false;
            return list();
        }
        static const std::string kCategories = "wacm";
        static const std::string kServices = "bsif";
        if (const auto c = kCategories.find(char(key)); key < 128 && c != std::string::npos) {
            selection.category = static_cast<std::uint8_t>(c);
            selection.slot.reset();
        } else if (const auto s = kServices.find(char(key)); key < 128 && s != std::string::npos) {
            service = static_cast<VornItemService>(s);
        } else if (key >= '1' && key <= '9') {
            selection.slot = key - '1';
            confirming = true;
            const std::string text = vornServiceConfirm(dialogDosText(), service, "Item", 10);
            return drawVornConfirm(list(), dialogFont(), text, false, test::dialogBlocks(), false, false);
        } else if (key >= kDialogMemberKey && key < kDialogMemberKey + 6) {
            selection.member = key - kDialogMemberKey;
        }
        return list();
    }

    DialogDriver driver{[this] { return input(); }, [this](const InputAction& a) { return handle(a); }};

    TownShop() { test::townRosterParty(party); }
};

TEST(TownScreens, shopServicesRowsAndConfirmation) {
    TownShop shop;
    // The 'a' button (armor), then the sell button by click.
    EXPECT_TRUE(shop.driver.key('a'));
    EXPECT_TRUE(shop.driver.click(12 + 34 * 5 + 3, 115));
    EXPECT_EQ(shop.service, VornItemService::sell);
    EXPECT_EQ(shop.selection.category, 1);
    EXPECT_TRUE(sameFrame(shop.driver.frames.back(), shop.list()));
    // The second portrait selects Dov; back to buying weapons by key.
    EXPECT_TRUE(shop.driver.click(50, 160));
    EXPECT_EQ(shop.selection.member, 1u);
    EXPECT_TRUE(shop.driver.key('b'));
    EXPECT_TRUE(shop.driver.key('w'));
    // Row 2 by click asks to pay: yes by key, then row 3 by key and no by
    // the controller's B (Escape).
    EXPECT_TRUE(shop.driver.click(100, 30));
    EXPECT_TRUE(shop.confirming);
    EXPECT_EQ(shop.selection.slot, std::optional<std::uint64_t>(1));
    EXPECT_TRUE(shop.driver.key('y'));
    EXPECT_TRUE(shop.driver.key('3'));
    EXPECT_TRUE(shop.driver.controllerButton(SDL_CONTROLLER_BUTTON_B));
    EXPECT_EQ(shop.answers, (std::vector<std::optional<bool>>{true, false}));
    EXPECT_TRUE(sameFrame(shop.driver.frames.back(), shop.list()));
    // The list redrawn for the last state: Dov, weapons, buying, slot 3 lit.
    EXPECT_EQ(shop.selection.slot, std::optional<std::uint64_t>(2));
    // A key outside the shop's set reaches nothing.
    EXPECT_FALSE(shop.driver.key('z'));
    // The buy button shows pressed where the selling screen drew it.
    EXPECT_NE(std::find(shop.driver.pressed.begin(), shop.driver.pressed.end(), InputButton{"buy.icn", 8, 148, 109}),
              shop.driver.pressed.end());
}

// A location: its buttons, text rows and the art all send their keys.
struct TownLocation {
    VornPartyState party;
    VornLocationDialog dialog;
    std::size_t member = 0;
    std::vector<std::uint32_t> keys;

    IndexedFrame screen() const {
        return drawVornLocation(dialogDosText(), dialogBaseFrame(), dialogBaseFrame(), dialogFont(), dialog, party,
                                member, test::kTownHollin, test::dialogBlocks(), false, "", nullptr);
    }
    DialogDriver driver{[this] { return vornLocationInput(dialog); }, [this](const InputAction& action) {
                            keys.push_back(townKey(action));
                            if (keys.back() >= kDialogMemberKey && keys.back() < kDialogMemberKey + 6) {
                                member = keys.back() - kDialogMemberKey;
                            }
                            return screen();
                        }};

    explicit TownLocation(VornLocationDialog d) : dialog(d) { test::townRosterParty(party); }
};

TEST(TownScreens, eachLocationsButtonsRowsAndArt) {
    struct LocationRun {
        VornLocationDialog dialog;
        std::vector<std::pair<int, int>> clicks;  // buttons, then text rows, then the art
        std::vector<std::uint32_t> keys;
    };
    using InputKey::Escape;
    using InputKey::Space;
    const std::vector<LocationRun> runs{
        {VornLocationDialog::smith, {{262, 110}, {240, 66}, {100, 100}}, {Escape, 'b', Space}},
        {VornLocationDialog::training, {{243, 109}, {282, 127}, {60, 9}}, {'t', Escape, Space}},
        {VornLocationDialog::temple, {{240, 55}, {240, 65}, {300, 81}, {223, 139}}, {'h', 'd', 'u', Space}},
        {VornLocationDialog::tavern, {{245, 110}, {240, 54}, {240, 64}, {240, 74}, {240, 84}, {10, 10}},
         {'s', 'd', 'f', 't', 'r', Space}},
        {VornLocationDialog::bank, {{235, 110}, {262, 110}, {290, 110}, {150, 70}}, {'d', 'w', Escape, Space}},
        {VornLocationDialog::guild, {{240, 64}, {240, 74}, {270, 120}, {8, 8}}, {'b', 's', Escape, Space}},
    };
    for (const LocationRun& run : runs) {
        TownLocation location(run.dialog);
        for (const auto& [x, y] : run.clicks) EXPECT_TRUE(location.driver.click(x, y)) << x << "," << y;
        EXPECT_EQ(location.keys, run.keys) << static_cast<unsigned>(run.dialog);
        // Space by key on the art too, and the redrawn screen is the drawer's.
        EXPECT_TRUE(location.driver.key(' '));
        EXPECT_TRUE(sameFrame(location.driver.frames.back(), location.screen()));
    }
    // Portraits choose the member everywhere but at the bank.
    TownLocation smith(VornLocationDialog::smith);
    EXPECT_TRUE(smith.driver.click(50, 170));
    EXPECT_EQ(smith.member, 1u);
    EXPECT_TRUE(sameFrame(smith.driver.frames.back(), smith.screen()));
    TownLocation bank(VornLocationDialog::bank);
    EXPECT_FALSE(bank.driver.click(50, 170));
}

// The bank: deposit or withdraw at the location, then the currency window
// with the amount typed in, its cursor after the digits.
struct TownBank {
    VornPartyState party;
    int stage = 0;  // 0 the location, 1 the amount
    bool withdraw = false;
    std::string digits;
    std::vector<std::uint32_t> confirmed;

    IndexedFrame amount() const {
        const IndexedFrame window = drawVornBankCurrency(dialogDosText(), dialogBaseFrame(), dialogFont(), party,
                                                         withdraw, test::dialogBlocks(), true);
        return drawVornBankAmount(dialogDosText(), window, dialogFont(), digits, test::dialogBlocks(), '_');
    }
    DialogInput input() const {
        if (stage == 0) return vornLocationInput(VornLocationDialog::bank);
        DialogInput in = vornBankInput();
        in.acceptsText = true;
        in.keys.push_back(InputKey::Backspace);
        return in;
    }
    IndexedFrame handle(const InputAction& action) {
        if (const auto* typed = std::get_if<TextInputAction>(&action)) {
            // The amount takes digits only, ten at most.
            if (digits.size() < 10 && typed->text.size() == 1 && std::isdigit(static_cast<unsigned char>(typed->text[0]))) {
                digits += typed->text;
            }
            return amount();
        }
        const std::uint32_t key = townKey(action);
        if (stage == 0 && (key == 'd' || key == 'w')) {
            stage = 1;
            withdraw = key == 'w';
        } else if (stage == 1 && key == InputKey::Backspace && !digits.empty()) {
            digits.pop_back();
        } else if (stage == 1 && (key == 'o' || key == InputKey::Escape)) {
            confirmed.push_back(key);
            stage = 0;
            digits.clear();
        }
        if (stage == 0) {
            return drawVornLocation(dialogDosText(), dialogBaseFrame(), dialogBaseFrame(), dialogFont(),
                                    VornLocationDialog::bank, party, 0, test::kTownHollin, test::dialogBlocks(), false,
                                    "", nullptr);
        }
        return amount();
    }

    DialogDriver driver{[this] { return input(); }, [this](const InputAction& a) { return handle(a); }};

    TownBank() { test::townRosterParty(party); }
};

TEST(TownScreens, bankDepositAndWithdrawWithTheAmount) {
    TownBank bank;
    EXPECT_TRUE(bank.driver.key('d'));
    EXPECT_TRUE(bank.driver.type("12a5"));
    EXPECT_EQ(bank.digits, "125");
    EXPECT_TRUE(bank.driver.key(InputKey::Backspace));
    EXPECT_TRUE(bank.driver.type("0"));
    EXPECT_EQ(bank.digits, "120");
    EXPECT_TRUE(sameFrame(bank.driver.frames.back(), bank.amount()));
    // The deposit window shows what is carried, with the cursor after "120".
    EXPECT_FALSE(bank.withdraw);
    EXPECT_TRUE(bank.driver.click(240, 115));  // 'o'
    EXPECT_TRUE(bank.driver.key('w'));
    EXPECT_TRUE(bank.withdraw);
    EXPECT_TRUE(bank.driver.type("7"));
    EXPECT_TRUE(sameFrame(bank.driver.frames.back(), bank.amount()));
    EXPECT_TRUE(bank.driver.controllerButton(SDL_CONTROLLER_BUTTON_B));
    EXPECT_EQ(bank.confirmed, (std::vector<std::uint32_t>{'o', InputKey::Escape}));
    EXPECT_EQ(bank.stage, 0);
}

// The Inn: Up and Down scroll the lodged list, faces 1 to 4 choose, and the
// remove and delete prompts open and close.
struct TownInn {
    VornPartyState party;
    std::vector<std::uint8_t> lodged;
    std::size_t first = 0;
    enum class Prompt { none, remove, remove2, erase } prompt = Prompt::none;
    std::vector<std::uint8_t> chosen;

    IndexedFrame page() const {
        return drawVornInn(dialogDosText(), dialogBaseFrame(), dialogFont(), party, lodged, first, test::dialogBlocks());
    }
    std::size_t faces() const { return first < lodged.size() ? std::min<std::size_t>(4, lodged.size() - first) : 0; }
    DialogInput input() const {
        if (prompt == Prompt::erase) return vornInnDeleteInput(faces());
        return vornInnInput(faces(), party.party.members.size(), prompt == Prompt::remove);
    }
    IndexedFrame handle(const InputAction& action) {
        const std::uint32_t key = townKey(action);
        if (prompt == Prompt::erase) {
            if (key >= '1' && key <= '4') chosen.push_back(lodged[first + (key - '1')]);
            prompt = Prompt::none;
            return page();
        }
        if (prompt == Prompt::remove) {
            if (key >= kDialogMemberKey) chosen.push_back(party.party.members[key - kDialogMemberKey]);
            prompt = Prompt::none;
            return page();
        }
        if (key == InputKey::Down && first + 4 < lodged.size()) first += 4;
        if (key == InputKey::Up && first >= 4) first -= 4;
        if (key >= '1' && key <= '4') chosen.push_back(lodged[first + (key - '1')]);
        if (key == 'r') {
            prompt = Prompt::remove;
            return drawVornInnRemove(dialogDosText(), page(), dialogFont(), test::dialogBlocks());
        }
        if (key == 'd') {
            prompt = Prompt::erase;
            return drawVornInnDelete(dialogDosText(), page(), dialogFont(), test::dialogBlocks());
        }
        return page();
    }

    DialogDriver driver{[this] { return input(); }, [this](const InputAction& a) { return handle(a); }};

    TownInn() {
        test::townRosterParty(party);
        lodged = vornInnList(party, test::kTownHollin, false, std::nullopt);  // 0, 1, 5, 8, 9, 12
    }
};

TEST(TownScreens, innScrollsChoosesAndPrompts) {
    TownInn inn;
    EXPECT_TRUE(inn.driver.key(InputKey::Down));
    EXPECT_EQ(inn.first, 4u);
    EXPECT_TRUE(sameFrame(inn.driver.frames.back(), inn.page()));
    // Two faces on the second page: the third is no region.
    EXPECT_TRUE(inn.driver.click(120, 20));
    EXPECT_FALSE(inn.driver.click(20, 62));
    EXPECT_TRUE(inn.driver.click(17, 101));  // the Up button
    EXPECT_EQ(inn.first, 0u);
    EXPECT_TRUE(inn.driver.key('4'));
    EXPECT_EQ(inn.chosen, (std::vector<std::uint8_t>{12, 8}));
    // Remove: a portrait answers; delete: a face answers, Esc closes.
    EXPECT_TRUE(inn.driver.key('r'));
    EXPECT_TRUE(inn.driver.click(50, 160));
    EXPECT_TRUE(inn.driver.key('d'));
    EXPECT_TRUE(inn.driver.click(20, 62));
    EXPECT_TRUE(inn.driver.key('d'));
    EXPECT_TRUE(inn.driver.click(230, 125));
    EXPECT_EQ(inn.chosen, (std::vector<std::uint8_t>{12, 8, 3, 5}));
    EXPECT_TRUE(sameFrame(inn.driver.frames.back(), inn.page()));
    // The remove prompt's Esc sits where the prompt draws it.
    EXPECT_TRUE(inn.driver.key('r'));
    EXPECT_TRUE(inn.driver.click(226, 85));
    EXPECT_EQ(inn.prompt, TownInn::Prompt::none);
    EXPECT_EQ(inn.chosen.size(), 4u);
}

}  // namespace
}  // namespace kestrin
