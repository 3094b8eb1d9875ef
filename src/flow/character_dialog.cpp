// The character dialog of the gameplay controller: one party member's sheet
// with its twenty fields, their popups and the blinking cursor, the items
// screen over it, the exchange prompt, the error scroll of every refusal,
// the summary overlays (quick reference, game information, automap, quest
// and award journals) and combat's quick-fight options. It reads the party
// and changes game state only through the journey (the exchange and the
// quick-fight setting).
#include <limits>
#include <stdexcept>
#include <variant>

#include "flow/event_flow.h"
#include "flow/journey/item_use_continuation.h"
#include "input/input_keys.h"
#include "input/presentation_clock.h"
#include "rules/item_prices.h"
#include "ui/automap.h"
#include "ui/character_sheet.h"
#include "ui/dialog_layouts.h"
#include "ui/items_dialog.h"
#include "ui/journal.h"
#include "ui/quick_reference.h"
#include "ui/spell_screens.h"
#include "ui/treasure_pages.h"
#include "view/interface_layers.h"

namespace kestrin {
namespace {

// Runs a modal dialog as a stack of state flags: characterDialogInput says which keys and clicks
// count at the moment, handleCharacterDialog applies an action to the layer in front, and
// drawCharacterDialog paints the layers from the bottom up. The summary overlays keep their own
// state (kind, saved picture, open flag), which openSummary or the sheet's keys set, drawSummary
// reads and respondSummary clears. The two step methods serve the clock and return no frame while
// nothing is due. With an encounter the summaries and steps draw through renderEncounter; without
// one they update the stored frame and hand out a copy.
constexpr std::uint32_t kSheetFields = 20;  // field 20 is the position past the last field
// The one field that opens the awards journal in place of a popup.
constexpr std::uint32_t kSheetAwardsField = 14;
// Field n answers to key 1001 + n, so the twenty fields take 1001 to 1020, clear of the member
// keys that start at 256.
constexpr std::uint32_t kSheetFieldKey = 1001;
// The values of summaryKind; drawSummary, summaryStep, summaryUntimed and respondSummary all
// branch on them, so a new kind has to be considered in each.
constexpr std::uint32_t kSummaryQuickReference = 0;
constexpr std::uint32_t kSummaryInfo = 1;
constexpr std::uint32_t kSummaryMap = 2;
constexpr std::uint32_t kSummaryQuests = 3;
constexpr std::uint32_t kSummaryAwards = 4;
// The largest millisecond clock whose presentation time still fits.
constexpr std::uint64_t kSummaryClockLimit = 18446744073709;
// The last clock value (2^64 - 101) under which portrait effects may run.
constexpr std::uint64_t kCharacterDialogClockLast = std::numeric_limits<std::uint64_t>::max() - 100;

// The dialog's key of an action: dialog keys as they are, a member as
// 256 + its index, a cancel as Escape, an acknowledgement as Enter.
std::uint32_t characterDialogKey(const InputAction& action) {
    if (const auto* key = std::get_if<DialogKeyAction>(&action)) return key->key;
    if (const auto* member = std::get_if<SelectMemberAction>(&action)) {
        return static_cast<std::uint32_t>(256 + member->index);
    }
    if (std::holds_alternative<CancelInteractionAction>(action)) return InputKey::Escape;
    if (std::holds_alternative<AcknowledgeAction>(action)) return InputKey::Enter;
    // An action without a key becomes 0, which matches no case in the handlers and so changes
    // nothing beyond a redraw.
    return 0;
}

// Any key or click acknowledges.
std::shared_ptr<const DialogInput> characterDialogAcknowledgement() {
    auto input = std::make_shared<DialogInput>();
    input->anyKey = true;
    input->anyClick = true;
    return input;
}

}  // namespace

// Turns a portrait slot into a party index. In a fight the portraits follow the participants, so
// slot 1 may be party member 3; elsewhere the slot is the index itself. An empty result means that
// nobody stands there, and callers must check for it before indexing the party.
std::optional<std::uint64_t> VornEventFlow::dialogMember(std::uint64_t slot) const {
    if (encounter && encounter->combat != nullptr) {
        return HollinUiComposer::partyMemberAtSlot(party, encounter->combat->participants(), slot);
    }
    if (slot < party.party.members.size()) return slot;
    return std::nullopt;
}

// Only stores the text and tells the observer; drawing is left to the caller. The text stays in
// front until the next action in handleCharacterDialog clears it.
void VornEventFlow::dialogError(const std::string& message) {
    errorText = message;
    if (errorObserver) errorObserver(message);
}

std::shared_ptr<const DialogInput> VornEventFlow::characterDialogInput() const {
    if (spellItemsOpen) return spellItemsInput();
    // View 0 means that no dialog is open, and the null result tells the caller so.
    if (inventory.view == 0) return nullptr;
    if (exchangeOpen) return std::make_shared<DialogInput>(vornExchangeInput());
    if (sheetPopup || errorText) return characterDialogAcknowledgement();
    if (confirmOpen) return std::make_shared<DialogInput>(vornConfirmInput(false));
    // View 2 is the target choice of an item in use: first the spell information if there is any,
    // then the element choice, and otherwise the party portraits.
    if (inventory.view == 2) {
        const VornEncounterFlow::ItemUseContinuation* use = encounter ? encounter->itemUse.get() : nullptr;
        if (use != nullptr && use->information) return characterDialogAcknowledgement();
        if (encounter && encounter->itemUseNeedsElement()) return std::make_shared<DialogInput>(vornElementInput());
        auto targets = std::make_shared<DialogInput>();
        // Stops at six even for a larger party, because the loop indexes the table of portrait
        // positions.
        for (std::size_t i = 0; i < party.party.members.size() && i < 6; ++i) {
            button(*targets, kPartyPortraitX[i], 150, kPartyPortraitX[i] + 32, 182,
                   kDialogMemberKey + static_cast<unsigned>(i), nullptr, 0);
        }
        targets->keys.push_back(InputKey::Escape);
        return targets;
    }
    // The items screen shows in two cases: opened over the sheet with itemsOpen, or on its own,
    // when sheetOpen was never set.
    if (!sheetOpen || itemsOpen) {
        const bool miscellaneous =
            inventory.category == static_cast<std::uint8_t>(VornInventoryCategory::Miscellaneous);
        auto items = std::make_shared<DialogInput>(vornItemsInput(miscellaneous, pendingOption.has_value()));
        // Holds only for a plain items screen lying over the sheet: a pending option, an item use
        // in combat or a nonzero result of vornDosMapZero each turn it off.
        items->keepQueueOnEscape =
            sheetOpen && !pendingOption && !combatItemUse && vornDosMapZero(party, camera) == 0;
        return items;
    }
    return std::make_shared<DialogInput>(vornSheetInput());
}

IndexedFrame VornEventFlow::drawCharacterDialog(const IndexedFrame& base) const {
    if (spellItemsOpen) return drawSpellItems(base);
    const VornDosText& texts = dosText();
    const SpriteCallback draw = [this](IndexedFrame& target, const char* name, std::uint32_t index, int x, int y) {
        if (drawDialogSprite) drawDialogSprite(target, name, index, x, y);
    };
    // The target choice replaces the whole dialog, so each branch returns at once and none of the
    // layers further down is drawn over it.
    if (inventory.view == 2) {
        if (errorText) return drawVornScrollCutToFit(texts, base, *font, *errorText);
        const VornEncounterFlow::ItemUseContinuation* use = encounter ? encounter->itemUse.get() : nullptr;
        if (use != nullptr && use->information) {
            return drawVornSpellInformation(texts, base, *font, *use->information, draw);
        }
        if (encounter && encounter->itemUseNeedsElement()) return drawVornElement(texts, base, *font, draw);
        return drawVornItemTarget(texts, base, *font);
    }
    IndexedFrame out;
    if (!sheetOpen || itemsOpen) {
        out = drawVornItems(texts, base, *font, *catalog, party, inventory, draw, kVornItemsInventory);
    } else {
        out = drawVornSheet(texts, base, *font, party, static_cast<std::size_t>(inventory.member), sheetCursor,
                            sheetBlink, draw);
    }
    // From here each layer is painted over the result of the one before, so this order decides
    // what covers what. The error scroll comes last and stays readable above an open prompt or
    // popup.
    if (exchangeOpen) out = drawVornExchange(texts, out, *font, draw);
    if (sheetPopup) out = drawVornPopup(out, *font, *sheetPopup);
    if (pendingOption) out = drawVornItemSelection(texts, out, *font, *pendingOption, draw);
    if (confirmOpen) out = drawVornConfirm(out, *font, confirmText, false, draw, false, false);
    if (errorText) out = drawVornScrollCutToFit(texts, out, *font, *errorText);
    return out;
}

IndexedFrame VornEventFlow::handleCharacterDialog(const InputAction& action) {
    const std::uint32_t key = characterDialogKey(action);
    const auto redraw = [this] {
        drawInventory();
        return frameCopy();
    };
    // An open error takes any action whatever and uses it up: the key that dismisses the scroll
    // never reaches the sheet. If an item use is ready by then, the whole dialog closes instead of
    // returning to the sheet.
    if (errorText) {
        if (encounter && encounter->itemUseReady()) {
            closeInventory();
            return frameCopy();
        }
        errorText.reset();
        sheetPopup.reset();
        return redraw();
    }
    if (sheetPopup) {
        sheetPopup.reset();
        return redraw();
    }
    // Only Escape or another member's key does anything here. With member 2 shown in a party of
    // six, key 258 is ignored as the member himself, key 260 picks member 4 and key 262 is out of
    // range.
    if (exchangeOpen) {
        if (key == InputKey::Escape) {
            exchangeOpen = false;
        } else if (key >= 256 && key - 256 < party.party.members.size() && key - 256 != inventory.member) {
            const std::uint64_t m = key - 256;
            advanceInventoryEpoch(false);
            // A refused exchange leaves the prompt open and the shown member unchanged.
            if (journeyOpen() && encounter->journeyExchange(encounter->ticket(), inventory.member, m, inventoryHold)) {
                inventory.member = m;
                // Read after the exchange, so the roster id is that of whoever now stands at the
                // new position. The chosen slot and item are dropped with it, since they were
                // picked under the old member.
                inventory.rosterId = party.party.members.at(static_cast<std::size_t>(m));
                inventory.slot.reset();
                selectedItem = VornItem{};
                exchangeOpen = false;
            }
        }
        return redraw();
    }
    if (!sheetOpen || itemsOpen) {
        // The items screen is handed cancels, acknowledgements and member choices as dialog keys;
        // any other action passes through as it came.
        InputAction handed = action;
        if (std::holds_alternative<CancelInteractionAction>(action)) {
            handed = DialogKeyAction{InputKey::Escape};
        } else if (std::holds_alternative<AcknowledgeAction>(action)) {
            handed = DialogKeyAction{InputKey::Enter};
        } else if (std::holds_alternative<SelectMemberAction>(action)) {
            handed = DialogKeyAction{key};
        }
        return handleInventory(handed);
    }

    const auto openPopup = [this](std::uint32_t field) {
        // The cursor may rest on position 20, past the last field, where Enter opens nothing.
        if (field >= kSheetFields) return;
        if (field == kSheetAwardsField) {
            // The journal is a summary overlay with its own state, so sheetPopup stays empty and
            // respondSummary, not this handler, closes it.
            openJournal(true);
            return;
        }
        sheetPopup = vornSheetPopup(dosText(), party, static_cast<std::size_t>(inventory.member), field);
    };
    switch (key) {
    case InputKey::Escape:
        closeInventory();
        frame = inventoryBase;
        // Returns past the shared redraw at the end, so the caller gets the frame just restored
        // from inventoryBase.
        return frameCopy();
    case InputKey::Up:
        if (sheetCursor > 0) --sheetCursor;
        break;
    case InputKey::Down:
        // The cursor runs from 0 to 20, so the step from 19 to 20 is allowed and 20 is the end.
        if (sheetCursor <= 19) ++sheetCursor;
        break;
    case InputKey::Left:
        // Left and right move by five fields and do nothing where that would leave the range: 5
        // goes to 0 but 4 stays, 15 goes to 20 but 16 stays. The test before the subtraction also
        // keeps the unsigned cursor from wrapping.
        if (sheetCursor > 4) sheetCursor -= 5;
        break;
    case InputKey::Right:
        if (sheetCursor <= 15) sheetCursor += 5;
        break;
    case InputKey::Enter:
        openPopup(sheetCursor);
        break;
    case 'e':
        // The exchange goes through the journey, so in a fight, or with no open journey, the key
        // gives an error scroll instead of the prompt.
        if (encounter && encounter->combat != nullptr) {
            dialogError(std::string(dosText().scalar("EXCHANGING_IN_COMBAT")));
        } else if (journeyOpen()) {
            advanceInventoryEpoch(false);
            exchangeOpen = true;
        } else {
            dialogError("Exchange requires an active Journey");
        }
        break;
    case 'i':
        // sheetOpen stays set, so the items screen lies over the sheet. It starts on the weapons
        // with nothing selected.
        itemsOpen = true;
        advanceInventoryEpoch(false);
        inventory.category = static_cast<std::uint8_t>(VornInventoryCategory::Weapons);
        inventory.slot.reset();
        selectedItem = VornItem{};
        break;
    case 'q':
        // Saves the current frame, dialog included, as the ground of the overlay. The sheet sets
        // these fields itself because openSummary declines while a dialog is open.
        summaryBase = frame;
        summaryKind = kSummaryQuickReference;
        summaryOpen = true;
        break;
    default:
        // Switches the sheet to another member and keeps the cursor where it is. A portrait
        // without a member is ignored.
        if (key >= 256 && key <= 261) {
            if (const std::optional<std::uint64_t> slot = dialogMember(key - 256)) {
                advanceInventoryEpoch(false);
                inventory.member = *slot;
                inventory.rosterId = party.party.members.at(static_cast<std::size_t>(*slot));
                inventory.slot.reset();
                selectedItem = VornItem{};
            }
        } else if (key >= kSheetFieldKey && key < kSheetFieldKey + kSheetFields) {
            // A click moves the cursor to the field before opening it: key 1015 gives field 14,
            // which is the awards journal.
            sheetCursor = key - kSheetFieldKey;
            openPopup(sheetCursor);
        }
        break;
    }
    return redraw();
}

void VornEventFlow::openJournal(bool awards) {
    // Reads the text into a local first and changes the journal and summary state only afterwards,
    // so a provider that throws leaves no half-opened journal behind.
    if (!journalResource) throw std::logic_error("Journal text provider is missing");
    std::vector<std::string> decoded;
    // The provider's flag asks for the quest notes.
    const auto read = [&] { decoded = vornJournalStrings(journalResource(!awards), awards, font->language); };
    if (encounter) {
        encounter->guardCallback(encounter->ticket(), read);
    } else {
        read();
    }
    journalStrings = std::move(decoded);
    journal = VornJournalUi{};
    journal.page = awards ? VornJournalPage::awards : VornJournalPage::questItems;
    summaryBase = frame;
    summaryKind = awards ? kSummaryAwards : kSummaryQuests;
    summaryOpen = true;
}

// Builds the lines anew from the current party on each call; drawing and key handling both use it,
// so the text shown and the line count agree.
std::vector<std::string> VornEventFlow::journalLines() const {
    if (journal.page == VornJournalPage::awards) {
        return vornAwardLines(dosText(), party.party.member(party.roster, static_cast<std::size_t>(inventory.member)),
                              journalStrings);
    }
    return vornQuestLines(dosText(), vornQuestDisplay(party), journal.page, journalStrings);
}

IndexedFrame VornEventFlow::drawSummary(const IndexedFrame& base) {
    if (!summaryOpen) return base;
    const VornDosText& texts = dosText();
    const SpriteCallback draw = [this](IndexedFrame& target, const char* name, std::uint32_t index, int x, int y) {
        if (drawDialogSprite) drawDialogSprite(target, name, index, x, y);
    };
    switch (summaryKind) {
    case kSummaryQuickReference: {
        std::vector<std::uint64_t> members;
        // Goes through the slots in portrait order and leaves out those without a member, so in a
        // fight the list holds the participants in the order shown on screen.
        for (std::uint64_t i = 0; i < party.party.members.size(); ++i) {
            if (const std::optional<std::uint64_t> slot = dialogMember(i)) members.push_back(*slot);
        }
        return drawVornQuickReference(texts, summaryBase, *font, party, members);
    }
    case kSummaryInfo:
        if (!party.gameplayContext.has_value()) throw std::logic_error("Info requires gameplay context");
        // Drawn over the base passed in, not over summaryBase, so the picture behind it can change
        // while summaryStep advances the encounter.
        return drawVornPopup(base, *font, vornInfoPopup(texts, *party.gameplayContext));
    case kSummaryMap: {
        const VornMapSpriteCallback mapSprite = [this](IndexedFrame& target, const std::string& name,
                                                       std::int32_t index, int x, int y) {
            if (drawDialogSprite) drawDialogSprite(target, name.c_str(), static_cast<std::uint32_t>(index), x, y);
        };
        return drawVornMap(world, camera, summaryBase, *font, texts, mapSprite, mapNameCounter, mapNameText);
    }
    case kSummaryQuests:
    case kSummaryAwards: {
        const VornCharacter* member = nullptr;
        if (summaryKind == kSummaryAwards) {
            member = &party.party.member(party.roster, static_cast<std::size_t>(inventory.member));
        }
        return drawVornJournal(texts, summaryBase, *font, journal, journalLines(), draw, member);
    }
    default:
        return base;
    }
}

IndexedFrame VornEventFlow::drawQuickFightOptions(const IndexedFrame& base) const {
    if (!quickFightMember) return base;
    const SpriteCallback draw = [this](IndexedFrame& target, const char* name, std::uint32_t index, int x, int y) {
        if (drawDialogSprite) drawDialogSprite(target, name, index, x, y);
    };
    return drawVornQuickFight(dosText(), base, *font,
                              party.party.member(party.roster, static_cast<std::size_t>(*quickFightMember)),
                              static_cast<std::size_t>(quickFightPosition), draw);
}

IndexedFrame VornEventFlow::handleQuickFightOptions(const InputAction& action) {
    const std::uint32_t key = characterDialogKey(action);
    if (key == InputKey::Enter || key == InputKey::Escape) {
        // Both members are cleared together: the options are drawn only while quickFightMember is
        // set.
        quickFightMember.reset();
        quickFightOptionsOpen = false;
    } else if (key == 'n') {
        if (encounter && quickFightMember) encounter->configureQuickFight(encounter->ticket(), *quickFightMember);
    } else if (key >= 256 && key <= 261 && encounter && encounter->combat != nullptr) {
        // The k-th portrait of a fight shows its k-th participant; a key
        // without one does nothing.
        const std::uint64_t k = key - 256;
        if (const std::optional<std::uint64_t> member =
                HollinUiComposer::partyMemberAtSlot(party, encounter->combat->participants(), k)) {
            // Member and position are kept apart because they can differ: the third portrait has
            // position 2 but may show party member 4. The settings come from the member, the place
            // on screen from the position.
            quickFightMember = *member;
            quickFightPosition = k;
        }
    }
    return renderEncounter(false, false, false);
}

// A field's popup stops the blink; were its deadline still given to the loop,
// the passed deadline would wake the loop again and again while the popup
// stays open.
bool VornEventFlow::sheetBlinking() const {
    return dialogMode != 0 && sheetOpen && !itemsOpen && !confirmOpen && !errorText && !summaryOpen && !sheetPopup;
}

std::optional<IndexedFrame> VornEventFlow::characterDialogStep() {
    // The spell items dialog's failure text holds everything still.
    if (spellItemsOpen && !spellItemsMessage.empty()) return std::nullopt;
    if (encounter && world.presentation.feedbackActive()) {
        // The portraits' effects count on this clock; past its last value
        // their deadlines cannot be set.
        std::uint64_t now = 0;
        encounter->guardCallback(encounter->ticket(), [&] { now = clock(); });
        if (now > kCharacterDialogClockLast) throw std::overflow_error("Portrait effect clock exhausted");
    }
    // An answer handed to the journey is served by the journey's own step.
    if (spellItemsOpen && awaitingResult && encounter) return journeyTimerStep();
    if (!sheetBlinking()) return std::nullopt;
    const std::uint64_t milliseconds = clock();
    // Before the deadline the step ends without entering a dispatch, so an idle wake costs no
    // redraw.
    if (milliseconds < sheetBlinkDeadline) return std::nullopt;
    return underDispatch([&] {
        sheetBlink = !sheetBlink;
        // Counted from the time just read and not from the old deadline, so a late wake gives one
        // toggle and not a burst of them to catch up.
        sheetBlinkDeadline = PresentationClock::afterMilliseconds(milliseconds, 4);
        if (encounter) return renderEncounter(false, true, false);
        drawInventory();
        return frameCopy();
    });
}

// Tells which summaries need no clock. The information popup counts as untimed only without an
// encounter, since with one summaryStep advances the encounter behind it.
bool VornEventFlow::summaryUntimed() const {
    return summaryKind == kSummaryQuests || summaryKind == kSummaryAwards ||
           (summaryKind == kSummaryInfo && !encounter);
}

std::optional<IndexedFrame> VornEventFlow::summaryStep() {
    if (summaryKind == kSummaryMap) {
        std::uint64_t milliseconds = 0;
        if (encounter) {
            encounter->guardCallback(encounter->ticket(), [&] { milliseconds = clock(); });
        } else {
            milliseconds = clock();
        }
        if (milliseconds < mapNameDeadline) return std::nullopt;
        // The counter moves on one step every two ticks and drawSummary passes it to the map
        // drawing, which is why each step needs a new frame.
        return underDispatch([&] {
            mapNameDeadline = PresentationClock::afterMilliseconds(milliseconds, 2);
            ++mapNameCounter;
            if (encounter) return renderEncounter(false, true, false);
            frame = drawSummary(summaryBase);
            return frameCopy();
        });
    }
    if (summaryKind == kSummaryInfo && encounter) {
        return underDispatch([&]() -> std::optional<IndexedFrame> {
            // Gives a frame only if the encounter really advanced.
            if (!advanceEncounterOrdinary(OrdinaryCause::Clock)) return std::nullopt;
            return renderEncounter(false, true, false);
        });
    }
    return std::nullopt;
}

// The member must be a valid party index, or at() throws after inventory.member has already
// changed; openCharacterDialog checks the range beforehand. The blink starts afresh, with its
// first toggle four ticks from now.
void VornEventFlow::showCharacterSheet(std::uint64_t member) {
    inventory.member = member;
    inventory.rosterId = party.party.members.at(static_cast<std::size_t>(member));
    sheetOpen = true;
    itemsOpen = false;
    sheetCursor = 0;
    sheetBlink = false;
    sheetBlinkDeadline = PresentationClock::afterMilliseconds(clock(), 4);
}

// Opens the sheet for a chosen member or, in combat, the items screen for the participant whose
// turn it is. An empty result declines the action, while a slot without a member is answered with
// the unchanged frame.
std::optional<IndexedFrame> VornEventFlow::openCharacterDialog(const InputAction& action) {
    VornCombat* const combat = encounter ? encounter->combat.get() : nullptr;
    const auto* select = std::get_if<SelectMemberAction>(&action);
    if (select == nullptr && combat == nullptr) return std::nullopt;
    if (suspended || casting) return std::nullopt;
    if (encounter) {
        if (combat != nullptr) {
            if (combat->phase() != 1 || combat->cast()) return std::nullopt;
        } else if (!encounter->journeyMutable()) {
            return std::nullopt;
        }
    }
    std::optional<std::uint64_t> member;
    if (select != nullptr) {
        member = dialogMember(select->index);
    } else if (combat->participant() >= 0) {
        member = static_cast<std::uint64_t>(combat->participant());
    }
    if (!member || *member >= party.party.members.size()) return frameCopy();

    // Must come first: the member, sheet and category set below are meant to replace whatever
    // opening the inventory leaves there.
    handleInventory(InspectInventoryAction{});
    if (select != nullptr) {
        showCharacterSheet(*member);
    } else {
        inventory.member = *member;
        inventory.rosterId = party.party.members.at(static_cast<std::size_t>(*member));
        // sheetOpen is not set here, so the items screen stands alone and starts on the
        // miscellaneous items.
        combatItemUse = true;
        inventory.category = static_cast<std::uint8_t>(VornInventoryCategory::Miscellaneous);
    }
    drawInventory();
    if (encounter) return renderEncounter(false, false, false);
    return frameCopy();
}

IndexedFrame VornEventFlow::openSummary(const InputAction& action) {
    VornCombat* const combat = encounter ? encounter->combat.get() : nullptr;
    if (casting || dialogMode != 0 || barrier) return frameCopy();
    if (encounter) {
        if (combat != nullptr) {
            // In a fight a summary opens only in phase 1 with no cast under way; otherwise the
            // request is dropped and the frame stays as it is.
            if (combat->phase() != 1 || combat->cast()) return frameCopy();
        } else if (!encounter->journeyMutable()) {
            return frameCopy();
        }
    }
    if (std::holds_alternative<QuestsAction>(action)) {
        if (combat != nullptr) return frameCopy();
        summaryBase = frame;
        openJournal(false);
    } else if (std::holds_alternative<MapAction>(action)) {
        if (!mapName) throw std::logic_error("Map name provider is missing");
        summaryBase = frame;
        if (encounter) {
            std::uint64_t milliseconds = 0;
            // The name and the time are read under one guard, before summaryOpen is set, so a
            // failing callback opens no map.
            encounter->guardCallback(encounter->ticket(), [&] {
                mapNameText = mapName(camera.map);
                milliseconds = clock();
            });
            // The millisecond clock as presentation time, two ticks on,
            // rounded up to whole milliseconds.
            if (milliseconds > kSummaryClockLimit) throw std::overflow_error("Presentation clock exhausted");
            const std::uint64_t due =
                PresentationClock::after(milliseconds * PresentationClock::kNanosecondsPerMillisecond, 2);
            // Rounding down would let the deadline pass early: a due time of 110000001 nanoseconds
            // becomes 111 milliseconds, not 110.
            mapNameDeadline = (due + PresentationClock::kNanosecondsPerMillisecond - 1) /
                              PresentationClock::kNanosecondsPerMillisecond;
        } else {
            mapNameText = mapName(camera.map);
            mapNameDeadline = PresentationClock::afterMilliseconds(clock(), 2);
        }
        mapNameCounter = 0;
        summaryKind = kSummaryMap;
        summaryOpen = true;
    } else {
        summaryBase = frame;
        // Any action other than quests, map or information ends up here as the quick reference.
        summaryKind = std::holds_alternative<InfoAction>(action) ? kSummaryInfo : kSummaryQuickReference;
        summaryOpen = true;
    }
    if (encounter) return renderEncounter(false, false, false);
    frame = drawSummary(frame);
    return frameCopy();
}

IndexedFrame VornEventFlow::respondSummary(const InputAction& action) {
    const auto shown = [this] {
        if (encounter) return renderEncounter(false, false, false);
        frame = drawSummary(summaryBase);
        return frameCopy();
    };
    // Journals stay open for paging: only Escape or a cancel closes them, and an acknowledgement
    // or a click of another kind just redraws. The other summaries close on any action.
    if (summaryKind == kSummaryQuests || summaryKind == kSummaryAwards) {
        const auto* key = std::get_if<DialogKeyAction>(&action);
        if (key != nullptr && key->key != InputKey::Escape) {
            // The line count is taken before the key acts, so it belongs to the page that was
            // showing when the key was pressed.
            journal.key(key->key, journalLines().size());
            return shown();
        }
        if (key == nullptr && !std::holds_alternative<CancelInteractionAction>(action)) return shown();
    }
    summaryOpen = false;
    summaryBase = IndexedFrame{};
    journalStrings.clear();
    if (encounter) return renderEncounter(false, false, false);
    // Without an encounter the picture beneath has to be rebuilt here: the dialog if the summary
    // was opened from the sheet, otherwise the scene.
    if (dialogMode != 0) {
        drawInventory();
    } else {
        refreshScene(true, OrdinaryCause::Refresh, false);
    }
    return frameCopy();
}

}  // namespace kestrin
