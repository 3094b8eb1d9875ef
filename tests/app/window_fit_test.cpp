// Texts made while the game runs, as long as the code makes them, through
// the windows that show them with the playable installation's font (a fixed
// 6-pixel advance: about two lines of 33 characters in the play scroll) and
// its own templates: the template scroll, the title's and the control
// panel's scrolls and result, the slot choosers, the combat panel, Identify
// Monsters, the item and shop lists, the treasure pages and the sheet's
// money popups. Each window shows something (a message its beginning) and
// nothing throws. The play scroll's call sites take the same texts in the
// flow's tests (notice_fit_test).
#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <filesystem>
#include <functional>
#include <iostream>
#include <string>
#include <memory>
#include <vector>

#include "formats/text_renderer.h"
#include "front/title_flow.h"
#include "model/item_catalog.h"
#include "support/flow/run_time_texts.h"
#include "support/front/title_flow_host.h"
#include "support/host/scoped_env.h"
#include "support/host/stream_capture.h"
#include "support/platform/scripted_keys.h"
#include "support/playable/playable_installation.h"
#include "support/playable/playable_source.h"
#include "support/saves/save_snapshots.h"
#include "support/ui/dialog_pictures.h"
#include "support/ui/party_states.h"
#include "support/ui/town_states.h"
#include "ui/character_sheet.h"
#include "ui/combat_panel.h"
#include "ui/dialog_format.h"
#include "ui/dialog_windows.h"
#include "ui/items_dialog.h"
#include "ui/shop_ui.h"
#include "ui/spell_screens.h"
#include "ui/treasure_pages.h"

namespace kestrin {
namespace {

using Screen = VornTitleFlow::Screen;

bool wfDiffers(const IndexedFrame& a, const IndexedFrame& b) { return a.pixels != b.pixels; }

// The installation once for the suite: writing and opening it is the
// suite's dearest step.
struct WfInstallation {
    test::PlayerEnvironment env;
    const test::PlayableInstallation data;
    const test::PlayableSource source{data, env.root() / "game"};
    // The texts the code makes at run time, as long as it makes them.
    const std::vector<test::RunTimeText> messages = [this] {
        std::filesystem::create_directories(env.root() / "texts");
        return test::longestRunTimeTexts(env.root() / "texts");
    }();
};

class PlayableWindowFit : public ::testing::Test {
protected:
    static void SetUpTestSuite() { installation_ = new WfInstallation; }
    static void TearDownTestSuite() {
        delete installation_;
        installation_ = nullptr;
    }

    PlayableWindowFit() : assets_(installation_->source.assets()), font_(installation_->source.font()) {
        base_ = IndexedFrame(320, 200);
        for (std::size_t i = 0; i < base_.pixels.size(); ++i) base_.pixels[i] = std::uint8_t(200 + i % 7);
    }

    const VornDosText& texts() const { return assets_.uiText(); }
    static const std::vector<test::RunTimeText>& messages() { return installation_->messages; }

    VornTitleFlow::Services titleServices(VornSlotArray slots) {
        const std::filesystem::path root = installation_->env.root();
        return VornTitleFlow::original(
            assets_, font_, [slots] { return slots; },
            [root](std::uint32_t slot) { return root / ("slot" + std::to_string(slot)); });
    }
    VornTitleFlow::Services panelServices(VornSlotArray slots) {
        VornTitleFlow::Services s = titleServices(std::move(slots));
        s.animationFrames.clear();
        s.creditsPages.clear();
        s.panelMode = true;
        s.currentSlot = 1;
        s.currentName = "Gate";
        s.panelClocks = [] { return std::uint64_t{0}; };
        return s;
    }

    static WfInstallation* installation_;
    VornAssetSource& assets_;
    const VornFontFormat& font_;
    IndexedFrame base_;
};

WfInstallation* PlayableWindowFit::installation_ = nullptr;

// The template scroll (the Inn's forced save, the service screens, the
// character dialog) in the installation's own template: each long text shows
// its beginning where the plain scroll refuses it. The play scroll's call
// sites take the same texts in the flow's tests.
TEST_F(PlayableWindowFit, theTemplateScrollShowsTheBeginningOfEveryLongText) {
    const test::StreamCapture err(std::cerr);
    for (const test::RunTimeText& entry : messages()) {
        const std::string& message = entry.text;
        SCOPED_TRACE(entry.what + ": " + message);
        IndexedFrame shown;
        ASSERT_NO_THROW(shown = drawVornScrollCutToFit(texts(), base_, font_, message));
        EXPECT_TRUE(wfDiffers(shown, base_));
        EXPECT_TRUE(test::sameScrollFirstRow(
            font_, shown, vornDialogFormat(texts().scalar("ERROR_SCROLL"), {message}), false));
    }
    // Whatever the length, from none to past any message the code makes:
    // about a line, two, and a character more.
    for (const std::size_t n : {0, 1, 33, 34, 66, 67, 68, 100, 400}) {
        std::string message;
        for (std::size_t k = 0; k < n; ++k) message.push_back(k % 6 == 5 ? ' ' : char('a' + k % 26));
        ASSERT_NO_THROW(drawVornScrollCutToFit(base_, font_, message, false)) << n;
        ASSERT_NO_THROW(drawVornScrollCutToFit(texts(), base_, font_, message)) << n;
    }
    // The scroll itself still refuses what does not fit.
    EXPECT_THROW(drawVornErrorScroll(base_, font_, std::string(200, 'w'), false), std::runtime_error);
}

// The title's scroll: a notice, a refused intro, a load or a first save that
// failed; the panel's scroll and its result window: a failed Save or Save
// as, a failure of the panel itself. Each screen shows and takes its key.
TEST_F(PlayableWindowFit, theTitleAndPanelScrollsShowEveryLongText) {
    const test::StreamCapture err(std::cerr);
    for (const test::RunTimeText& entry : messages()) {
        const std::string& message = entry.text;
        SCOPED_TRACE(entry.what + ": " + message);
        test::TitleFlowHost title(titleServices(VornSlotArray{}), true);
        VornTitleFlow& flow = *title.flow;
        title.key('x');
        ASSERT_EQ(flow.screen, Screen::Menu);
        const std::vector<std::pair<const char*, std::function<void()>>> titleCalls{
            {"notice", [&] { flow.notice(message, Screen::Menu); }},
            {"load", [&] { flow.loadFailure(message); }},
            {"intro", [&] { flow.hollinIntroFailure(message); }},
            {"publication", [&] { flow.publicationFailure(message); }},
        };
        for (const auto& [what, call] : titleCalls) {
            SCOPED_TRACE(what);
            ASSERT_NO_THROW(call());
            EXPECT_TRUE(test::sameScrollFirstRow(font_, flow.canvas, vornErrorScrollText(message), true));
        }

        test::TitleFlowHost panel(panelServices(VornSlotArray{}), true);
        ASSERT_EQ(panel.flow->screen, Screen::Panel);
        ASSERT_NO_THROW(panel.flow->panelResult(message, false));
        EXPECT_EQ(panel.flow->screen, Screen::Notice);
        EXPECT_TRUE(test::sameScrollFirstRow(font_, panel.flow->canvas, vornErrorScrollText(message), false));
        panel.open();
        panel.key('x');
        EXPECT_EQ(panel.flow->screen, Screen::Panel);
        ASSERT_NO_THROW(panel.flow->panelFailure(message));
        EXPECT_TRUE(test::sameScrollFirstRow(font_, panel.flow->canvas, vornErrorScrollText(message), false));
        ASSERT_NO_THROW(panel.flow->panelResult(message, true));
        EXPECT_EQ(panel.flow->screen, Screen::PanelResult);
        EXPECT_TRUE(wfDiffers(panel.flow->canvas, panel.flow->services.background));
    }
}

// The title's Other menu refuses an intro that cannot play in 100
// characters; the menu goes on.
TEST_F(PlayableWindowFit, theTitleRefusesAnIntroInItsOwnLongWords) {
    // The design's refusal is 100 characters long.
    const std::string refusal =
        "Hollin Intro: the game program file differs from the one this intro was made for, so it cannot play.";
    ASSERT_EQ(refusal.size(), 100u);
    VornTitleFlow::Services services = titleServices(VornSlotArray{});
    services.hollinIntroCheck = [refusal] { return refusal; };
    test::TitleFlowHost title(std::move(services), true);
    const test::StreamCapture err(std::cerr);
    title.key('x');
    title.key('o');
    ASSERT_EQ(title.flow->screen, Screen::Other);
    ASSERT_NO_THROW(title.key('h'));
    const std::string log = err.text();
    EXPECT_EQ(title.flow->screen, Screen::Notice);
    EXPECT_EQ(title.flow->noticeText, refusal);
    EXPECT_TRUE(test::sameScrollFirstRow(font_, title.flow->canvas, vornErrorScrollText(refusal), true));
    EXPECT_NE(log.find(refusal), std::string::npos) << log;
    title.key('x');
    EXPECT_EQ(title.flow->screen, Screen::Other);
}

// A slot whose read failed, chosen in the title's and the panel's choosers,
// tells why on the scroll (not in the bare words of a layout failure); a
// save whose party reaches the highest level there is lists its row.
TEST_F(PlayableWindowFit, theChoosersListEveryRowAndTellWhyASlotFailed) {
    VornSlotArray slots{};
    slots[3].status = VornSaveFile::Slot::Failed;
    // The longest refusal the code makes: a writer's, naming the deep folder.
    for (const test::RunTimeText& message : messages()) {
        if (message.text.size() > slots[3].message.size()) slots[3].message = message.text;
    }
    slots[5].status = VornSaveFile::Slot::Ready;
    slots[5].snapshot = test::saveSnapshot();
    slots[5].snapshot->name = std::string(VornTitleFlow::kMaxNameLength, 'M');
    for (const auto& id : slots[5].snapshot->party.members) {
        VornCharacter& member = slots[5].snapshot->roster.at(id.get());
        member.levelPermanent = INT32_MAX;
        member.levelTemporary = INT32_MAX;
    }
    ASSERT_EQ(slots[5].snapshot->roster.at(slots[5].snapshot->party.members.at(0).get()).currentLevel(), INT32_MAX);

    const test::StreamCapture err(std::cerr);
    for (const bool inPanel : {false, true}) {
        SCOPED_TRACE(inPanel ? "panel" : "title");
        test::TitleFlowHost host(inPanel ? panelServices(slots) : titleServices(slots), true);
        VornTitleFlow& flow = *host.flow;
        if (!inPanel) host.key('x');
        ASSERT_NO_THROW(host.key(inPanel ? 'd' : 'l'));
        ASSERT_EQ(flow.screen, Screen::LoadSlots);
        const IndexedFrame listed = flow.canvas;
        EXPECT_TRUE(wfDiffers(listed, inPanel ? flow.services.background : base_));
        ASSERT_NO_THROW(host.key('f'));  // slot 3 (keys C to L)
        EXPECT_EQ(flow.screen, Screen::Notice);
        EXPECT_EQ(flow.noticeText, slots[3].message);
        EXPECT_TRUE(test::sameScrollFirstRow(font_, flow.canvas, vornErrorScrollText(slots[3].message), !inPanel));
        host.key('x');
        EXPECT_EQ(flow.screen, Screen::LoadSlots);
        ASSERT_NO_THROW(host.key('h'));  // slot 5, selected
        EXPECT_EQ(flow.selectedSlot, std::optional<std::uint32_t>(5));
        for (const Screen chooser : {Screen::NewGameSlots, Screen::LoadSlots, Screen::SaveSlots}) {
            flow.screen = chooser;
            ASSERT_NO_THROW(flow.render(true)) << int(chooser);
        }
    }
}

// Three monsters with fifteen-letter names, the longest the catalogue has, in
// the combat panel and the Identify Monsters window.
TEST_F(PlayableWindowFit, theFightsWindowsListThreeLongNames) {
    const std::array<std::string, 3> names{"Mmmmmmmmmmmmmmm", "Wwwwwwwwwwwwwww", "Abominationlord"};
    std::array<VornCombatPanelRow, 3> rows;
    VornSpellInformation information;
    for (std::size_t k = 0; k < 3; ++k) {
        rows[k] = {names[k], 1000, 9999};
        information.monsters[k] = VornIdentifiedMonster{names[k], 2147483647, 4294967295u, 4294967295u, 22};
    }
    const test::StreamCapture err(std::cerr);
    IndexedFrame panel;
    ASSERT_NO_THROW(panel = drawVornCombatPanel(texts(), base_, font_, rows, 2u, {}));
    EXPECT_TRUE(wfDiffers(panel, base_));
    IndexedFrame identified;
    ASSERT_NO_THROW(identified = drawVornSpellInformation(texts(), base_, font_, information, {}));
    EXPECT_TRUE(wfDiffers(identified, base_));
}

// A full pack of items whose bytes name nothing known, in every mode of the
// items dialog and every service of the shop.
TEST_F(PlayableWindowFit, theItemListsShowAFullPackOfUnknownItems) {
    const VornItemCatalogLoad loaded = loadVornItemCatalog(assets_);
    ASSERT_EQ(loaded.message, "");
    const VornItemCatalog& catalog = loaded.catalog;
    const VornItem unknown{131, 100, 63, 0};
    ASSERT_EQ(catalog.describe(VornInventoryCategory::Weapons, unknown).text,
              "Unknown item [unknown material 131] [unknown ID 100] [unknown suffix 63]");
    std::unique_ptr<VornPartyState> party = test::dialogParty();
    party->serviceEconomy = test::townShopEconomy();
    VornCharacter& member = test::dialogPartyMember(*party, 0);
    for (VornItemPack* pack : {&member.weapons, &member.armor, &member.accessories, &member.miscellaneous}) {
        pack->fill(unknown);
    }
    for (auto& half : party->serviceEconomy->wares) {
        for (auto& shop : half) {
            for (auto& category : shop) category.fill(unknown);
        }
    }
    const test::StreamCapture err(std::cerr);
    for (std::uint8_t category = 0; category < 4; ++category) {
        VornInventorySelection selection;
        selection.member = 0;
        selection.category = category;
        selection.slot = 8;
        for (const unsigned mode : {kVornItemsInventory, kVornItemsRecharge, kVornItemsEnchant, kVornItemsGold}) {
            IndexedFrame shown;
            ASSERT_NO_THROW(shown = drawVornItems(texts(), base_, font_, catalog, *party, selection, {}, mode))
                << int(category) << " " << mode;
            EXPECT_TRUE(wfDiffers(shown, base_));
        }
        for (const VornItemService service : {VornItemService::buy, VornItemService::sell, VornItemService::identify,
                                              VornItemService::fix}) {
            IndexedFrame shown;
            ASSERT_NO_THROW(shown = drawVornBuy(texts(), base_, font_, catalog, *party, selection, service, {},
                                                test::kTownHollin))
                << int(category) << " " << int(service);
            EXPECT_TRUE(wfDiffers(shown, base_));
        }
        // The questions that name the chosen item: the smith's price of each
        // service, and throwing it away.
        const std::string name =
            catalog.describe(static_cast<VornInventoryCategory>(category), unknown).coloredName(15);
        std::vector<std::string> questions{vornDialogFormat(texts().scalar("PERMANENTLY_DISCARD"), {name})};
        for (const VornItemService service : {VornItemService::buy, VornItemService::sell, VornItemService::identify,
                                              VornItemService::fix}) {
            questions.push_back(vornServiceConfirm(texts(), service, name, 4294967295u));
        }
        for (const std::string& question : questions) {
            EXPECT_NO_THROW(drawVornConfirm(base_, font_, question, false, {}, false, false)) << question;
        }
    }
}

// A damaged item's name (as the catalogue describes one, 72 characters; a
// translation's item tables may hold names as long) found by a
// member whose name takes all sixteen letters, beside gold and gems at ten
// digits: every page of every mode of the treasure window shows, the name
// cut where it must be, and so does the backpacks-full form.
TEST_F(PlayableWindowFit, theTreasurePagesFitADamagedItemsNameBesideTheLargestSums) {
    const VornItemCatalogLoad loaded = loadVornItemCatalog(assets_);
    ASSERT_EQ(loaded.message, "");
    const std::string name =
        loaded.catalog.describe(VornInventoryCategory::Weapons, VornItem{131, 100, 63, 0}).text;
    ASSERT_EQ(name.size(), 72u) << name;
    VornTreasureDisplay display;
    display.gold = 4294967295u;
    display.gems = 4294967295u;
    display.items = {{std::string(16, 'W'), name, false}, {std::string(16, 'M'), name, true}};
    const test::StreamCapture err(std::cerr);
    for (const std::int32_t mode : {0, 1, 2, 3}) {
        display.mode = mode;
        for (std::size_t page = 0; page <= display.items.size(); ++page) {
            for (const bool full : {false, true}) {
                IndexedFrame shown;
                ASSERT_NO_THROW(shown = drawVornTreasure(texts(), base_, font_, display, page, full))
                    << mode << " " << page << " " << full;
                EXPECT_TRUE(wfDiffers(shown, base_));
            }
        }
    }
    EXPECT_NE(err.text().find("Shown in part for want of room: " + name + "\n"), std::string::npos) << err.text();
}

// The sheet's popups of the gold and the gems, with the largest sums the purse
// and the bank hold.
TEST_F(PlayableWindowFit, theSheetsMoneyPopupsShowTheLargestSums) {
    std::unique_ptr<VornPartyState> party = test::dialogParty();
    party->serviceEconomy = test::townShopEconomy();
    party->purse->gold = 4294967295u;
    party->purse->gems = 4294967295u;
    party->serviceEconomy->bank.gold = 4294967295u;
    party->serviceEconomy->bank.gems = 4294967295u;
    for (const unsigned stat : {16u, 17u}) {
        const VornDialogPopup popup = vornSheetPopup(texts(), *party, 0, stat);
        EXPECT_NE(popup.text.find("4294967295"), std::string::npos) << popup.text;
        EXPECT_NO_THROW(drawVornPopup(base_, font_, popup)) << stat;
    }
}

}  // namespace
}  // namespace kestrin
