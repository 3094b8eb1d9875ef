// The playable installation's texts laid out through the screens that show
// them, with the installation's own module and font: every window must take
// its text on one page, unclipped, as the game's screens require (they throw
// "Original dialog layout overflow" otherwise, and a journey frame that
// throws ends the program). The parties are the new game's and a richer one
// with every condition, large numbers, blessings and lasting spells, so the
// longest values a text carries are laid out too.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <regex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "formats/dos_text.h"
#include "formats/initial_party.h"
#include "formats/text_renderer.h"
#include "model/character.h"
#include "model/character_rules.h"
#include "model/inventory.h"
#include "rules/monster_catalog.h"
#include "rules/temple.h"
#include "support/playable/playable_art.h"
#include "support/playable/playable_installation.h"
#include "support/playable/playable_texts.h"
#include "support/ui/party_states.h"
#include "ui/character_sheet.h"
#include "ui/combat_panel.h"
#include "ui/creation_details.h"
#include "ui/dialog_format.h"
#include "ui/dialog_windows.h"
#include "ui/event_presenter.h"
#include "ui/inn_ui.h"
#include "ui/inventory_messages.h"
#include "ui/item_details.h"
#include "ui/items_dialog.h"
#include "ui/journal.h"
#include "ui/member_figures.h"
#include "ui/location_ui.h"
#include "ui/quick_reference.h"
#include "ui/shop_ui.h"
#include "ui/spell_screens.h"
#include "ui/treasure_pages.h"
#include "view/interface_layers.h"

namespace kestrin {
namespace {

using test::PlayableInstallation;

// The installation's module and font, read as the game reads them.
struct PgtInstallation {
    PgtInstallation()
        : dosText(data.session.module.build()), font(data.session.vornMember("fnt"), VornLanguage::english) {}

    PlayableInstallation data;
    VornDosText dosText;
    VornFontFormat font;
};

const PgtInstallation& pgtInstalled() {
    static const PgtInstallation installed;
    return installed;
}

IndexedFrame pgtBase() { return IndexedFrame(320, 200); }

// Lays one screen out; a failure names the screen and the renderer's words.
void pgtShows(const std::string& what, const std::function<void()>& draw) {
    try {
        draw();
    } catch (const std::exception& e) {
        ADD_FAILURE() << what << ": " << e.what();
    }
}

// A text in a window box with its text box 8 pixels inside, as the dialogs'
// one-page windows render it.
void pgtWindow(const std::string& what, const std::string& text, const VornTextRect& window) {
    pgtShows(what, [&] {
        render(pgtBase(), pgtInstalled().font, text, window,
               vornTextBox(window.left + 8, window.top + 8, window.right - 8, window.bottom - 8), true, false, false,
               VornFontSize::size0);
    });
}

// The error scroll that shows refusals and notices.
void pgtScroll(const std::string& what, const std::string& message) {
    pgtShows(what, [&] { drawVornErrorScroll(pgtBase(), pgtInstalled().font, message, false); });
}

std::string pgtFormat(const char* key, const std::vector<std::string>& arguments) {
    return vornDialogFormat(pgtInstalled().dosText.scalar(key), arguments);
}

// The richer party: the dialog fixture's six, with large numbers, every
// condition on one member, the four blessings and every lasting spell.
std::unique_ptr<VornPartyState> pgtRichParty() {
    std::unique_ptr<VornPartyState> party = test::dialogParty();
    VornCharacter& first = test::dialogPartyMember(*party, 0);
    first.currentHp = 999;
    for (std::size_t s = 0; s < first.skills.size(); ++s) first.skills[s] = 1;
    VornCharacter& second = test::dialogPartyMember(*party, 1);
    for (std::size_t c = 0; c < 16; ++c) second.conditions[c] = 200;
    if (party->gameplayContext) {
        for (std::size_t e = 0; e < party->gameplayContext->effects.size(); ++e) party->gameplayContext->effects[e] = 1;
        for (std::size_t e = 5; e <= 8; ++e) party->gameplayContext->effects[e] = 20;
        for (std::size_t c = 0; c < party->gameplayContext->lightResistances.size(); ++c) {
            party->gameplayContext->lightResistances[c] = 250;
        }
    }
    return party;
}

// The new game's party as the installation holds it.
VornPartyState pgtNewGameParty() {
    test::SessionSource source;
    VornAssetSource& assets = source.open(pgtInstalled().data.session);
    return VornPartyLoader().loadInitialParty(assets);
}

// A field's pop-up box as drawn: the pop-up paints its window over its box
// and nowhere else. The boxes are the sheet's own (the fourth column's reach
// the buttons' column, which rests while a pop-up is open); a member's list
// of every condition and blessing outgrows the screen and is cut at its top,
// so only the new game's members must see their whole box.
void pgtPopupDrawnInItsBox(const std::string& what, const VornDialogPopup& popup, bool whole) {
    const std::string box = what + ": box " + std::to_string(popup.left) + "," + std::to_string(popup.top) + "," +
                            std::to_string(popup.right) + "," + std::to_string(popup.bottom);
    ASSERT_TRUE(popup.left < popup.right && popup.top < popup.bottom) << box;
    if (whole) {
        EXPECT_TRUE(popup.left >= 0 && popup.top >= 0 && popup.right <= 320 && popup.bottom <= 200) << box;
    }
    constexpr std::uint8_t kUntouched = 0xEE;
    IndexedFrame base = pgtBase();
    std::fill(base.pixels.begin(), base.pixels.end(), kUntouched);
    const IndexedFrame drawn = drawVornPopup(base, pgtInstalled().font, popup);
    const std::int32_t left = std::max(popup.left, 0), right = std::min(popup.right, drawn.width);
    const std::int32_t top = std::max(popup.top, 0), bottom = std::min(popup.bottom, drawn.height);
    int outside = 0;
    int inside = 0;
    for (std::int32_t y = 0; y < drawn.height; ++y) {
        for (std::int32_t x = 0; x < drawn.width; ++x) {
            if (drawn.pixels[static_cast<std::size_t>(y * drawn.width + x)] == kUntouched) continue;
            ++(x >= left && x < right && y >= top && y < bottom ? inside : outside);
        }
    }
    EXPECT_EQ(outside, 0) << box << ": pixels painted outside it";
    // The window covers its box: its frame and parchment, not a few letters.
    const int area = (right - left) * (bottom - top);
    EXPECT_GT(inside, area * 3 / 4) << box << ": only " << inside << " of " << area << " pixels painted";
}

TEST(PlayableTexts, theSheetAndEveryFieldPopupFitForEveryMember) {
    const VornDosText& texts = pgtInstalled().dosText;
    const VornPartyState fresh = pgtNewGameParty();
    const std::unique_ptr<VornPartyState> rich = pgtRichParty();
    for (const VornPartyState* party : std::vector<const VornPartyState*>{&fresh, rich.get()}) {
        for (std::size_t member = 0; member < party->party.members.size(); ++member) {
            const std::string who = (party == &fresh ? "new game member " : "rich member ") + std::to_string(member);
            pgtShows(who + " sheet", [&] {
                drawVornSheet(texts, pgtBase(), pgtInstalled().font, *party, member, 0, false, {});
            });
            for (unsigned stat = 0; stat < 20; ++stat) {
                if (stat == 14) continue;  // the awards field opens the journal
                const std::string field = who + " field " + std::to_string(stat);
                const VornDialogPopup popup = vornSheetPopup(texts, *party, member, stat);
                pgtShows(field, [&] { pgtPopupDrawnInItsBox(field, popup, party == &fresh); });
            }
        }
    }
}

// The sheet compares a member's points with the rules' maximum; the new
// game's members start with exactly that many, so none reads "20 of 12".
TEST(PlayableTexts, theNewGamesMembersStartWithTheirFullHitAndSpellPointsByTheRules) {
    const VornPartyState fresh = pgtNewGameParty();
    ASSERT_EQ(fresh.party.members.size(), 6u);
    for (std::size_t member = 0; member < fresh.party.members.size(); ++member) {
        const VornSheetSource source(fresh, member);
        const std::string who = source.character.name.get();
        const int maximumHp = VornCharacterRules::maxHp(source.character, source.context);
        EXPECT_GT(maximumHp, 0) << who;
        EXPECT_LE(source.hp(), maximumHp) << who;
        EXPECT_EQ(source.hp(), maximumHp) << who;
        EXPECT_EQ(source.sp(), VornCharacterRules::maxSp(source.character, source.context)) << who;
    }
}

TEST(PlayableTexts, theQuickReferenceAndTheGameInformationFit) {
    const VornDosText& texts = pgtInstalled().dosText;
    const VornPartyState fresh = pgtNewGameParty();
    const std::unique_ptr<VornPartyState> rich = pgtRichParty();
    for (const VornPartyState* party : std::vector<const VornPartyState*>{&fresh, rich.get()}) {
        std::vector<std::uint64_t> members;
        for (std::uint64_t i = 0; i < party->party.members.size(); ++i) members.push_back(i);
        pgtShows("quick reference", [&] {
            drawVornQuickReference(texts, pgtBase(), pgtInstalled().font, *party, members);
        });
    }
    VornGameplayContext context = *rich->gameplayContext;
    for (const std::uint32_t minute : {0u, 719u, 1439u}) {
        context.minutes = static_cast<std::uint16_t>(minute);
        pgtShows("game information at minute " + std::to_string(minute), [&] {
            drawVornPopup(pgtBase(), pgtInstalled().font, vornInfoPopup(texts, context));
        });
    }
    pgtShows("game information without lasting spells", [&] {
        drawVornPopup(pgtBase(), pgtInstalled().font, vornInfoPopup(texts, VornGameplayContext{}));
    });
}

TEST(PlayableTexts, theItemsScreensAndTheirMessagesFit) {
    const VornDosText& texts = pgtInstalled().dosText;
    const std::unique_ptr<VornPartyState> party = pgtRichParty();
    for (std::size_t member = 0; member < party->party.members.size(); ++member) {
        for (std::uint8_t category = 0; category < 4; ++category) {
            for (const unsigned mode : {kVornItemsInventory, kVornItemsEnchant, kVornItemsRecharge, kVornItemsGold}) {
                VornInventorySelection selection;
                selection.member = member;
                selection.category = category;
                selection.slot = 0;
                pgtShows("items of member " + std::to_string(member) + " category " + std::to_string(category) +
                             " mode " + std::to_string(mode),
                         [&] {
                             drawVornItems(texts, pgtBase(), pgtInstalled().font, VornItemCatalog(), *party, selection,
                                           {}, mode);
                         });
            }
        }
    }
    for (unsigned action = 0; action < texts.table("ITEM_ACTIONS").size(); ++action) {
        pgtShows("which item to " + std::to_string(action),
                 [&] { drawVornItemSelection(texts, pgtBase(), pgtInstalled().font, action, {}); });
    }
    const std::string item = "Flaming Long Sword";
    const std::string name = "Aldric";
    for (const std::string& message :
         {pgtFormat("NOT_PROFICIENT", {"Barbarian", item}), pgtFormat("REMOVE_X_TO_EQUIP_Y", {item, item}),
          pgtFormat("EQUIPPED_ALL_YOU_CAN", {std::string(texts.scalar("MEDAL"))}),
          std::string(texts.scalar("CANNOT_REMOVE_CURSED_ITEM")), std::string(texts.scalar("EXCHANGING_IN_COMBAT")),
          pgtFormat("IN_NO_CONDITION", {name}), pgtFormat("NO_SPECIAL_ABILITIES", {item}),
          pgtFormat("BACKPACK_IS_FULL", {name}), std::string(texts.scalar("WHATS_YOUR_HURRY")),
          std::string(texts.scalar("USE_ITEM_IN_COMBAT")), std::string(texts.scalar("CANNOT_DISCARD_CURSED_ITEM")),
          std::string(texts.scalar("CANNOT_DISCARD_VORN_SLAYER")), std::string(texts.scalar("ITEM_NOT_BROKEN")),
          pgtFormat("NO_NEED_OF_THIS", {item}), pgtFormat("NOT_RECHARGABLE", {item}),
          pgtFormat("NOT_ENCHANTABLE", {item}), vornNotEnough(texts, 0), vornNotEnough(texts, 2),
          vornBackpackFull(texts, VornInventoryCategory::Accessories, item)}) {
        pgtScroll(message, message);
    }
    for (const std::string& question : {pgtFormat("PERMANENTLY_DISCARD", {item}),
                                        pgtFormat("BUY_X_FOR_Y_GOLD", {item, "1234567"}),
                                        pgtFormat("SELL_X_FOR_Y_GOLD", {item, "1234567"}),
                                        vornServiceConfirm(texts, true, item, 123456)}) {
        pgtShows(question, [&] { drawVornConfirm(pgtBase(), pgtInstalled().font, question, false, {}, false, false); });
    }
    const VornCharacter& knight = test::dialogPartyMember(*party, 0);
    for (std::uint8_t category = 0; category < 4; ++category) {
        for (std::size_t slot = 0; slot < 9; ++slot) {
            const VornItemPack* pack = vornInventoryItems(knight, static_cast<VornInventoryCategory>(category));
            if (pack == nullptr || (*pack)[slot].id == 0) continue;
            VornLearnedSpellNames spells;
            spells.names.assign(VornLearnedSpellNames::kCount, "Lightning Bolt");
            const std::string details =
                pgtFormat("IDENTIFY_ITEM_MSG", {item, vornIdentifiedDetails(texts, knight,
                                                                            static_cast<VornInventoryCategory>(category),
                                                                            (*pack)[slot], spells)});
            pgtShows("identified item", [&] { drawVornIdentifiedDetails(pgtBase(), pgtInstalled().font, details); });
        }
    }
}

TEST(PlayableTexts, theJournalPagesFit) {
    const VornDosText& texts = pgtInstalled().dosText;
    const std::unique_ptr<VornPartyState> party = pgtRichParty();
    VornQuestDisplay display;
    display.items.fill(3);
    display.questFlags.fill(1);
    display.notes.fill(1);
    const std::vector<std::string> notes(184, "A note of the journal, as long as a line may be");
    for (const VornJournalPage page :
         {VornJournalPage::questItems, VornJournalPage::currentQuests, VornJournalPage::autoNotes}) {
        const std::vector<std::string> lines = vornQuestLines(texts, display, page, notes);
        for (std::uint64_t first = 0; first < lines.size(); first += 3) {
            VornJournalUi ui;
            ui.page = page;
            ui.first = first;
            pgtShows("journal page " + std::to_string(static_cast<unsigned>(page)) + " from " + std::to_string(first),
                     [&] { drawVornJournal(texts, pgtBase(), pgtInstalled().font, ui, lines, {}, nullptr); });
        }
        VornJournalUi empty;
        empty.page = page;
        pgtShows("empty journal page", [&] { drawVornJournal(texts, pgtBase(), pgtInstalled().font, empty, {}, {}, nullptr); });
    }
    VornJournalUi awards;
    awards.page = VornJournalPage::awards;
    const VornCharacter& member = test::dialogPartyMember(*party, 3);
    pgtShows("awards", [&] {
        drawVornJournal(texts, pgtBase(), pgtInstalled().font, awards, {"An award for a deed", "Another award"}, {},
                        &member);
    });
    pgtShows("no awards", [&] { drawVornJournal(texts, pgtBase(), pgtInstalled().font, awards, {}, {}, &member); });
}

TEST(PlayableTexts, theFightCastingAndRestScreensFit) {
    const VornDosText& texts = pgtInstalled().dosText;
    const VornFontFormat& font = pgtInstalled().font;
    const std::unique_ptr<VornPartyState> party = pgtRichParty();
    const std::array<VornCombatPanelRow, 3> foes{
        {{"Walker", 20, 20}, {"Cave Spider", 3, 40}, {"Plain", 10, 20}}};
    pgtShows("combat panel", [&] { drawVornCombatPanel(texts, pgtBase(), font, foes, 0u, {}); });
    VornLearnedSpellNames spells;
    spells.names.assign(VornLearnedSpellNames::kCount, "Lightning Bolt");
    for (std::size_t member = 0; member < party->party.members.size(); ++member) {
        VornCharacter character = test::dialogPartyMember(*party, member);
        for (std::uint8_t option = 0; option < 4; ++option) {
            character.quickFightOption = option;
            pgtShows("quick fight " + std::to_string(option),
                     [&] { drawVornQuickFight(texts, pgtBase(), font, character, member, {}); });
        }
        pgtShows("cast", [&] { drawVornCast(texts, pgtBase(), font, character, member, spells, {}); });
        for (const bool buy : {false, true}) {
            pgtShows("spell list", [&] {
                drawVornSpellList(texts, pgtBase(), font, character, spells, VornSpellListUi{}, 1234567, buy, true, {},
                                  620, PlayableInstallation::kFirstMap);
            });
        }
    }
    pgtShows("dismiss", [&] { drawVornDismiss(texts, pgtBase(), font, {}); });
    pgtShows("exchange", [&] { drawVornExchange(texts, pgtBase(), font, {}); });
    pgtShows("element", [&] { drawVornElement(texts, pgtBase(), font, {}); });
    pgtShows("spell target", [&] { drawVornSpellTarget(texts, pgtBase(), font); });
    pgtShows("rest question", [&] {
        drawVornConfirm(pgtBase(), font, std::string(texts.scalar("SOME_CHARS_MAY_DIE")), false, {}, false, false);
    });
    for (const char* restored : {"HIT_SPELL_POINTS_RESTORED", "PARTY_IS_STARVING"}) {
        pgtScroll(restored, pgtFormat("REST_COMPLETE", {std::string(texts.scalar(restored)), "6"}));
    }
    for (const char* notice : {"TOO_DANGEROUS_TO_REST", "THE_PARTY_NEEDS_REST", "BACKPACKS_FULL_PRESS_KEY"}) {
        pgtScroll(notice, std::string(texts.scalar(notice)));
    }
    pgtScroll("not enough to cast", pgtFormat("NOT_ENOUGH_TO_CAST", {texts.table("STAT_NAMES").at(11), "Lightning Bolt"}));
    pgtScroll("engaged", pgtFormat("CANT_CAST_WHILE_ENGAGED", {"Lightning Bolt"}));
    VornTreasureDisplay treasure;
    treasure.gold = 1234567;
    treasure.gems = 12345;
    treasure.items = {{"Aldric", "Flaming Long Sword", false}, {"Brenna", "Key to the Old Mill", true}};
    for (std::size_t page = 0; page <= treasure.items.size(); ++page) {
        pgtShows("treasure page " + std::to_string(page),
                 [&] { drawVornTreasure(texts, pgtBase(), font, treasure, page, false); });
    }
    pgtShows("treasure, backpacks full", [&] { drawVornTreasure(texts, pgtBase(), font, treasure, 0, true); });
}

TEST(PlayableTexts, theTownServicesAndTheInnFit) {
    const VornDosText& texts = pgtInstalled().dosText;
    const VornFontFormat& font = pgtInstalled().font;
    const std::unique_ptr<VornPartyState> party = test::dialogParty();
    const VornTempleSurcharges surcharges = vornTempleSurcharges(PlayableInstallation::kFirstMap);
    for (std::size_t member = 0; member < party->party.members.size(); ++member) {
        for (const VornLocationDialog dialog :
             {VornLocationDialog::smith, VornLocationDialog::training, VornLocationDialog::temple,
              VornLocationDialog::tavern, VornLocationDialog::bank, VornLocationDialog::guild}) {
            pgtShows("location " + std::to_string(static_cast<unsigned>(dialog)) + " for member " +
                         std::to_string(member),
                     [&] {
                         drawVornLocation(texts, pgtBase(), pgtBase(), font, dialog, *party, member,
                                          PlayableInstallation::kFirstMap, {}, false, "", &surcharges);
                     });
        }
    }
    for (const bool withdraw : {false, true}) {
        pgtShows("bank", [&] { drawVornBankCurrency(texts, pgtBase(), font, *party, withdraw, {}, true); });
    }
    pgtShows("bank amount", [&] { drawVornBankAmount(texts, pgtBase(), font, "1234567890", {}, '_'); });
    const std::vector<std::uint8_t> lodged{0, 5, 8, 13, 21, 29};
    for (std::size_t first = 0; first < lodged.size(); first += 4) {
        pgtShows("inn", [&] { drawVornInn(texts, pgtBase(), font, *party, lodged, first, {}); });
    }
    pgtShows("inn delete", [&] { drawVornInnDelete(texts, pgtBase(), font, {}); });
    pgtShows("inn remove", [&] { drawVornInnRemove(texts, pgtBase(), font, {}); });
    pgtWindow("tavern food", std::string(texts.scalar("FOOD_PACKS_FULL")), vornTextBox(0, 143, 320, 199));
    // The creation screen's details over the whole screen, in the original
    // markup, for every face and every class chosen or none.
    VornTextRenderOptions whole;
    whole.rect = vornTextBox(0, 0, 320, 200);
    whole.original = true;
    for (unsigned face = 0; face < 24; ++face) {
        for (int cls = -1; cls < 10; ++cls) {
            const std::optional<unsigned> chosen = cls < 0 ? std::nullopt : std::optional<unsigned>(cls);
            const std::string details =
                pgtFormat("CREATE_LABELS", {vornCreateDetails(texts, face, {18, 18, 18, 18, 18, 18, 18}, chosen)});
            pgtShows("creation, face " + std::to_string(face) + " class " + std::to_string(cls),
                     [&] { vornRenderOnePage(pgtBase(), font, details, whole, "Original Create text overflow"); });
        }
    }
    for (const char* message : {"CREATE_NAME", "CREATE_NO_CLASS", "CREATE_ROSTER_FULL", "INN_NO_MEMBERS", "INN_FULL",
                                "INN_DELETE_SWORD", "DISMISS_LAST"}) {
        pgtScroll(message, std::string(texts.scalar(message)));
    }
    pgtShows("delete question", [&] {
        drawVornConfirm(pgtBase(), font, pgtFormat("INN_DELETE_CONFIRM", {"Aldric", "Barbarian"}), false, {}, false,
                        false);
    });
}

// Where a heading's text inks columns in the list window: the columns that
// differ from the same window drawn without text.
std::pair<int, int> pgtInkedColumns(const std::string& text) {
    const auto draw = [](const std::string& t) {
        return render(pgtBase(), pgtInstalled().font, t, vornTextBox(0, 0, 320, 108), vornTextBox(8, 8, 312, 100), true,
                      false, false, VornFontSize::size0);
    };
    const IndexedFrame blank = draw("");
    const IndexedFrame drawn = draw(text);
    int first = drawn.width;
    int last = -1;
    for (int y = 0; y < drawn.height; ++y) {
        for (int x = 0; x < drawn.width; ++x) {
            const std::size_t at = static_cast<std::size_t>(y * drawn.width + x);
            if (drawn.pixels[at] == blank.pixels[at]) continue;
            first = std::min(first, x);
            last = std::max(last, x);
        }
    }
    return {first, last};
}

// The shop's list headings: each part of the first line, up to a column
// jump, ends before the part the jump places, for every category, a
// member's name and six figures of gold, so "Miscellaneous for sale" and the
// gold never run into each other.
TEST(PlayableTexts, theShopHeadingsKeepTheirPartsApart) {
    const VornDosText& texts = pgtInstalled().dosText;
    for (std::uint8_t category = 0; category < 4; ++category) {
        const std::string name = vornDosEntry(texts, "CATEGORY_NAMES", category);
        // The heading's arguments, then the nine rows, left empty.
        std::vector<std::string> buying{name, "", "999999"};
        std::vector<std::string> selling{name, "Aldric", std::string(texts.scalar("COST"))};
        buying.resize(buying.size() + 9);
        selling.resize(selling.size() + 9);
        for (const std::string& list : {pgtFormat("AVAILABLE_GOLD_COST", buying), pgtFormat("X_FOR_Y", selling)}) {
            // The installed markup: a line ends at a newline, and a tab
            // with three digits jumps to a column.
            const std::string heading = list.substr(0, list.find('\n'));
            SCOPED_TRACE(heading);
            std::size_t jump = heading.find('\t');
            ASSERT_NE(jump, std::string::npos);
            std::size_t start = 0;
            while (jump != std::string::npos) {
                const std::size_t next = heading.find('\t', jump + 1);
                const std::pair<int, int> before = pgtInkedColumns(heading.substr(start, jump - start));
                const std::pair<int, int> after = pgtInkedColumns(heading.substr(jump, next - jump));
                EXPECT_LT(before.second, after.first) << heading.substr(start, jump - start) << " | "
                                                      << heading.substr(jump, next - jump);
                start = jump;
                jump = next;
            }
        }
    }
}

// The start town's sign is a text over the view, the question and the speech
// an NPC's page (its words under the portrait) and, while the voice plays,
// the compact title beside the framed face.
TEST(PlayableTexts, theSignTheQuestionAndTheSpeechFitTheirWindows) {
    const PgtInstallation& installed = pgtInstalled();
    const test::SessionInstallation& session = installed.data.session;
    VornEventPresenter presenter(installed.font, [](IndexedFrame&, std::uint8_t, std::uint64_t) {}, {}, {});
    presenter.dosText = &installed.dosText;
    presenter.drawSprite = [](IndexedFrame&, const char*, unsigned, int, int) {};
    const auto text = [&](std::size_t index) {
        return session.installedEventText(PlayableInstallation::kFirstMap, index);
    };
    for (const std::size_t index :
         {std::size_t{PlayableInstallation::kSignText}, std::size_t{PlayableInstallation::kNoText},
          std::size_t{PlayableInstallation::kPaidText}, std::size_t{PlayableInstallation::kEmptyTreasureText},
          std::size_t{PlayableInstallation::kTreasureText}}) {
        VornPresentationRequest sign;
        sign.kind = VornPresentationKind::viewText3;
        sign.text = text(index);
        const VornTextRenderResult shown = presenter.drawText(pgtBase(), sign, std::nullopt);
        ASSERT_EQ(shown.frames.size(), 1u) << index;
        EXPECT_TRUE(shown.diagnostics.empty()) << index << ": " << shown.diagnostics.front();
        // The words stand in the view (columns 8 to 223, rows 8 to 139),
        // not over the border: a centred line wider than the view would
        // reach past it without a word from the renderer.
        const IndexedFrame& drawn = shown.frames.front();
        std::size_t inked = 0;
        std::string outside;
        for (int y = 0; y < drawn.height; ++y) {
            for (int x = 0; x < drawn.width; ++x) {
                if (drawn.pixels[static_cast<std::size_t>(y * drawn.width + x)] == 0) continue;
                ++inked;
                if (outside.empty() && (x < 8 || x >= 224 || y < 8 || y >= 140)) {
                    outside = std::to_string(x) + "," + std::to_string(y);
                }
            }
        }
        EXPECT_GT(inked, 0u) << index;
        EXPECT_EQ(outside, "") << index << ": ink outside the view";
        EXPECT_NE(text(index), test::SessionInstallation::eventText(PlayableInstallation::kFirstMap, index));
    }
    // Old Maren asks and gives on the start cell, the gate warden asks at the
    // gate.
    for (const auto& [index, speaker] :
         {std::pair{PlayableInstallation::kQuestionText, PlayableInstallation::kMarenName},
          std::pair{PlayableInstallation::kSpeechText, PlayableInstallation::kMarenName},
          std::pair{PlayableInstallation::kGivenText, PlayableInstallation::kMarenName},
          std::pair{PlayableInstallation::kGateText, PlayableInstallation::kWardenName}}) {
        VornPresentationRequest npc;
        npc.kind = VornPresentationKind::npc;
        npc.title = text(speaker);
        npc.text = text(index);
        npc.npc = VornPresentationNpc{0, 0, 4, 0, 0};
        presenter.layoutNpc(pgtBase(), npc);
        EXPECT_EQ(presenter.pages.size(), 1u) << index;
        EXPECT_TRUE(presenter.lines.empty()) << index;
        npc.textOff = true;
        const VornTextRenderResult title = presenter.layoutCompactNpc(pgtBase(), npc);
        EXPECT_TRUE(title.diagnostics.empty()) << index;
        EXPECT_EQ(title.pageEnds.back(), vornDialogFormat(installed.dosText.scalar("NPC_TITLE_ONLY"), {npc.title}).size());
    }
}

// The names the screens show come from the installation: the casting page
// and the spell lists name each spell (and "no spell"), the guild's spell
// information tells what it does, the fight's panel names the monster the
// town's ambush raises, and the map (M) names the place. None may be the
// session fixture's working name ("Spell 12", "Plain", "Region").
TEST(PlayableTexts, theSpellsTheTownsMonsterAndThePlacesHaveNamesOfTheirOwn) {
    const test::SessionInstallation plain;
    test::SessionSource plainSource;
    VornAssetSource& working = plainSource.open(plain);
    const VornLearnedSpellNames workingSpells = VornLearnedSpellNames::parse(*working.readLearnedSpellNamesFromUmbrArchive());
    const std::vector<std::string> workingTexts =
        vornSpellDescriptions(working.readArchiveResource("spldesc.bin", VornSceneArchive::Umbr), VornLanguage::english);
    const std::string workingRegion = working.mapName(PlayableInstallation::kRegionMap);
    const std::string workingTown = working.mapName(PlayableInstallation::kFirstMap);

    const PgtInstallation& installed = pgtInstalled();
    test::SessionSource source;
    VornAssetSource& assets = source.open(installed.data.session);
    const std::regex standIn("(Spell|Description) ?[0-9]*|Plain|Region|Start City.*");
    const VornLearnedSpellNames spells = VornLearnedSpellNames::parse(*assets.readLearnedSpellNamesFromUmbrArchive());
    ASSERT_EQ(spells.names.size(), VornLearnedSpellNames::kCount);
    const std::vector<std::string> texts =
        vornSpellDescriptions(assets.readArchiveResource("spldesc.bin", VornSceneArchive::Umbr), VornLanguage::english);
    ASSERT_GE(texts.size(), VornLearnedSpellNames::kCount - 1);
    const std::unique_ptr<VornPartyState> party = pgtRichParty();
    const VornCharacter& caster = test::dialogPartyMember(*party, 0);
    for (std::size_t spell = 0; spell < spells.names.size(); ++spell) {
        const std::string& name = spells.names[spell];
        EXPECT_FALSE(std::regex_match(name, standIn)) << "spell " << spell << ": " << name;
        EXPECT_NE(name, workingSpells.names[spell]) << "spell " << spell;
        // The casting page shows the caster's spell by its name.
        VornLearnedSpellNames shown = spells;
        shown.names.assign(VornLearnedSpellNames::kCount, name);
        pgtShows("cast " + name, [&] {
            drawVornCast(installed.dosText, pgtBase(), installed.font, caster, 0, shown, {});
        });
        if (spell >= texts.size()) continue;
        EXPECT_FALSE(std::regex_match(texts[spell], standIn)) << "spell " << spell << ": " << texts[spell];
        EXPECT_NE(texts[spell], workingTexts[spell]) << "spell " << spell;
    }
    EXPECT_EQ(std::set<std::string>(spells.names.begin(), spells.names.end()).size(), spells.names.size());

    // The ambush raises the town's placement; its slot names the species.
    const fixtures::SyntheticRegion& region = installed.data.session.region;
    const std::uint8_t slot = region.townMob.monsters.at(PlayableInstallation::kAmbushPlacement).slot;
    const std::uint8_t species = region.townMob.monsterSprites.at(slot);
    const std::vector<VornMonsterRecord> catalogue =
        VornMonsterFormat::parse(*assets.readMonsterStatistics(VornSide::Hollin));
    const std::vector<VornMonsterRecord> workingCatalogue =
        VornMonsterFormat::parse(*working.readMonsterStatistics(VornSide::Hollin));
    const std::string monster = catalogue.at(species).name();
    EXPECT_FALSE(std::regex_match(monster, standIn)) << monster;
    EXPECT_NE(monster, workingCatalogue.at(species).name());

    // The map's caption names the region and the town; the fields south of
    // the region, which the plain installation leaves unnamed, have a name
    // as short as theirs so that the caption keeps to one line.
    EXPECT_LE(assets.mapName(PlayableInstallation::kSouthMap).size(),
              assets.mapName(PlayableInstallation::kRegionMap).size());
    for (const auto& [map, workingName] : {std::pair{PlayableInstallation::kRegionMap, workingRegion},
                                           std::pair{PlayableInstallation::kFirstMap, workingTown}}) {
        const std::string name = assets.mapName(map);
        EXPECT_FALSE(std::regex_match(name, standIn)) << name;
        EXPECT_NE(name, workingName) << name;
        const std::string caption = pgtFormat("MAP_TEXT", {name, "9", "11", "N"});
        EXPECT_NE(caption.find(name + ", 9-11"), std::string::npos) << caption;
    }
}

// The control panel's small button under the view, in the place the screens
// give it (13 by 10 at its corner: its hot area, and what a fight copies of
// it): every pixel it draws stays in that place, and its label's (every
// colour other than the wooden button's) inside the button's edge and below
// the view, which covers rows 8 to 139, so that the whole label shows.
TEST(PlayableTexts, theControlPanelButtonShowsItsWholeLabelInItsPlace) {
    constexpr int kPanelSlot = 9;
    constexpr int kPanelWidth = 13;
    constexpr int kPanelHeight = 10;
    constexpr int kViewBottom = 140;
    const HollinUiComposer::Button& place = HollinUiComposer::kInterfaceButtons[kPanelSlot];
    const int left = place.x;
    const int top = place.y;
    const int right = left + kPanelWidth - 1;
    const int bottom = top + kPanelHeight - 1;
    test::SessionSource source;
    VornAssetSource& assets = source.open(pgtInstalled().data.session);
    for (const char* sheet : {"main.icn", "combat.icn"}) {
        for (const std::uint64_t frame : {place.frame, place.frame + 1}) {
            const std::string what = std::string(sheet) + " frame " + std::to_string(frame);
            assets.blackenScene();
            assets.drawSprite(sheet, frame, left, top);
            const IndexedFrame drawn = assets.snapshot();
            std::size_t label = 0;
            std::string astray;
            std::string hidden;
            for (int y = 0; y < drawn.height; ++y) {
                for (int x = 0; x < drawn.width; ++x) {
                    const std::uint8_t colour = drawn.pixels[static_cast<std::size_t>(y * drawn.width + x)];
                    if (colour == 0) continue;
                    const std::string at = std::to_string(x) + "," + std::to_string(y);
                    if (astray.empty() && (x < left || x > right || y < top || y > bottom)) astray = at;
                    if (colour / 16 == test::ArtRamp::kWood / 16) continue;
                    ++label;
                    if (hidden.empty() && (x <= left || x >= right || y < kViewBottom || y >= bottom)) hidden = at;
                }
            }
            EXPECT_EQ(astray, "") << what << ": drawn outside its place";
            EXPECT_GE(label, 20u) << what << ": no label";
            EXPECT_EQ(hidden, "") << what << ": label under the view or on the edge";
        }
    }
}

}  // namespace
}  // namespace kestrin
