// The town service screens of the gameplay controller: opening a service
// from its location dialog (the art drawn while the visit is still pending),
// the keys of the Smith, Temple, Tavern, Bank and Guild, their texts and
// their drawing. The transactions the keys start are the journey's; every
// key first consumes the frame it answers, so an input made on an older
// frame changes nothing.
#include <limits>
#include <stdexcept>
#include <variant>

#include "events/event_system.h"
#include "flow/event_flow.h"
#include "flow/event_flow_screens.h"
#include "flow/services/smith_continuation.h"
#include "formats/text_renderer.h"
#include "input/input_keys.h"
#include "model/inventory.h"
#include "model/restore_guard.h"
#include "model/spell_rules.h"
#include "rules/bank.h"
#include "rules/equipment_purchase.h"
#include "rules/tavern.h"
#include "ui/dialog_format.h"
#include "ui/dialog_layouts.h"
#include "ui/inventory_messages.h"
#include "ui/item_details.h"
#include "ui/location_ui.h"
#include "ui/shop_ui.h"
#include "ui/spell_screens.h"
#include "ui/town_queries.h"
#include "flow/flow_numbers.h"

namespace kestrin {

namespace {

using flow_numbers::kSmithBuyPrepared;
using flow_numbers::kSmithBuyShort;

using Visit = VornEncounterFlow::SmithContinuation;

// Ceiling for the 64-bit counters. They are compared with it before they grow, so a counter is
// refused further use at the top instead of wrapping round to zero.
constexpr std::uint64_t kSmithScreenLast = std::numeric_limits<std::uint64_t>::max();
constexpr std::uint32_t kSmithNameColour = 15;
// Screens.
constexpr std::uint32_t kSmithRepair = 0;
constexpr std::uint32_t kSmithBuy = 1;
// The values 2 to 5 are load-bearing: smithLocationDialog casts them straight to
// VornLocationDialog, and handleSmith and drawSmith tell the Smith's own screens from the rest by
// these numbers. Renumbering them would open the wrong dialog.
constexpr std::uint32_t kSmithTemple = 2;
constexpr std::uint32_t kSmithTavern = 3;
constexpr std::uint32_t kSmithBank = 4;
constexpr std::uint32_t kSmithGuild = 5;
// Sell and Identify stand outside the 2 to 5 range, so they count as the Smith's own screens along
// with Repair (0) and Buy (1).
constexpr std::uint32_t kSmithSell = 6;
constexpr std::uint32_t kSmithIdentify = 7;
// Modes.
constexpr std::uint32_t kSmithOpening = 0;
constexpr std::uint32_t kSmithMenu = 1;
constexpr std::uint32_t kSmithList = 2;
// Shared by several screens: the Smith's price question, the Tavern's food offer and the Guild's
// spell text all run in this mode, and ui.screen decides which one it is.
constexpr std::uint32_t kSmithConfirm = 3;
constexpr std::uint32_t kSmithHealing = 4;
// The mode exempt from the headroom checks, so a visit whose counters have run out can still
// depart.
constexpr std::uint32_t kSmithLeaving = 5;
constexpr std::uint32_t kSmithCurrency = 6;
constexpr std::uint32_t kSmithAmount = 7;
constexpr std::uint32_t kSmithDetails = 8;
// Item and purchase outcomes the screen tells apart.
constexpr std::uint32_t kSmithItemNotBroken = 4;
// These item values are compared with the visit's itemOutcome, the pack value below with the
// status of the purchase quote. Both sets contain a 4 with a different meaning, so the two must
// not be mixed.
constexpr std::uint32_t kSmithItemShort = 5;
constexpr std::uint32_t kSmithItemIdentified = 8;
constexpr std::uint32_t kSmithItemRefused = 9;
constexpr std::uint32_t kSmithPackFull = 4;
// Ten digits reach 9,999,999,999, more than the 32-bit purse and bank balances can hold, which is
// why bankKey keeps the amount in 64 bits until the transfer rule has judged it.
constexpr std::size_t kSmithAmountDigits = 10;

// The location dialog index a town event opens, as a visit kind: 15 Temple,
// 16 Tavern, 17 Bank, 18 Guild; anything else the Smith.
std::uint8_t smithVisitKind(std::uint32_t dialog) {
    // The order follows the dialog numbers: dialog 17 gives index 2, the Bank. A reordering here
    // must go with the range test below.
    static constexpr std::uint8_t kKinds[4] = {Visit::kTemple, Visit::kTavern, Visit::kBank, Visit::kGuild};
    if (dialog >= 15 && dialog <= 18) return kKinds[dialog - 15];
    return Visit::kSmith;
}

// A Smith visit starts on the Repair screen, but the list stays hidden until the menu's 'b' or 'r'
// moves the mode on to kSmithList.
std::uint32_t smithScreenOfKind(std::uint8_t kind) {
    switch (kind) {
    case Visit::kTemple: return kSmithTemple;
    case Visit::kTavern: return kSmithTavern;
    case Visit::kBank: return kSmithBank;
    case Visit::kGuild: return kSmithGuild;
    default: return kSmithRepair;
    }
}

// Called from the Smith's own branches alone, so the default stands for Repair and not for a
// Temple, Tavern, Bank or Guild screen.
VornItemService smithListService(std::uint32_t screen) {
    switch (screen) {
    case kSmithBuy: return VornItemService::buy;
    case kSmithSell: return VornItemService::sell;
    case kSmithIdentify: return VornItemService::identify;
    default: return VornItemService::fix;
    }
}

// Repair, Buy, Sell and Identify all share the one Smith dialog; the other four screens have the
// same number as their dialog.
VornLocationDialog smithLocationDialog(std::uint32_t screen) {
    return screen >= kSmithTemple && screen <= kSmithGuild ? static_cast<VornLocationDialog>(screen)
                                                             : VornLocationDialog::smith;
}

// The reference lasts as long as the screen object, so it must not be used after smithUi is reset
// or replaced.
VornEventFlow::SmithUi& smithScreen(const std::unique_ptr<VornEventFlow::SmithUi>& ui) {
    if (!ui) throw std::logic_error("Service screen is not open");
    return *ui;
}

// A missing journey is a programming error here, not a state to recover from, hence logic_error.
// The reference is borrowed from the flow's own pointer.
VornEncounterFlow& smithJourney(const std::unique_ptr<VornEncounterFlow>& encounter) {
    if (!encounter) throw std::logic_error("Service screens need a journey");
    return *encounter;
}

// The catalog is a borrowed pointer copied into the screen when its art is prepared. The check
// comes at use, so a screen that shows no items works without one.
const VornItemCatalog& smithCatalog(const VornEventFlow::SmithUi& ui) {
    if (ui.catalog == nullptr) throw std::logic_error("Service screen has no item catalog");
    return *ui.catalog;
}

// The roster character at an active-party position.
const VornCharacter& smithMember(const VornPartyState& party, std::uint64_t member) {
    // Two steps: the party position gives a roster index, and that gives the character. With
    // members {4, 0, 7}, position 2 is roster character 7. A bad position or index throws
    // out_of_range instead of reading past the end.
    return party.roster.characters.at(party.party.members.at(member));
}

std::string smithMemberName(const VornPartyState& party, std::uint64_t member) {
    return vornLiteralText(smithMember(party, member).name.get());
}

// Returns a copy. Without a guard or without names in it the result is a default-constructed set,
// not an error.
VornLearnedSpellNames smithSpellNames(const VornEncounterFlow& journey) {
    if (!journey.guard || !journey.guard->spellNames) return {};
    return *journey.guard->spellNames;
}

// Tests the range of six key codes and nothing more. The handlers also compare the position with
// the party size: with four members, the code for position 4 passes here and is turned away there.
bool smithIsMemberKey(std::uint32_t key) { return key >= kDialogMemberKey && key < kDialogMemberKey + 6; }

}  // namespace

// Opening.

void VornEventFlow::prepareSmith() {
    VornEncounterFlow& journey = smithJourney(encounter);
    const std::uint32_t dialog = locationDialog;
    const std::uint8_t kind = smithVisitKind(dialog);
    // Asks for at least 11 free input generations, the same margin smithKeyHeadroom wants for a
    // key. It stands outside the try, so running out reaches the caller before a visit has begun.
    if (journeyInputGeneration > kSmithScreenLast - 11) {
        throw std::overflow_error("Smith input authority exhausted before admission");
    }
    // Looks the flow's observer up at call time, so one set or removed later is respected. It
    // captures this, so the journey must not call it after the flow is gone.
    journey.serviceBoundaryObserver = [this](VornSmithBoundary code) {
        if (serviceBoundaryObserver) serviceBoundaryObserver(code);
    };
    const auto dropScreen = [this] {
        smithUi.reset();
        suspended.reset();
    };
    try {
        // The art is handed over as a callback, so beginSmith decides when it is drawn. A false
        // result is a refusal without an exception and is answered below by a notice; failures in
        // the drawing arrive in the catch.
        const bool begun = journey.beginSmith([this, kind] { prepareSmithArt(kind); }, kind);
        if (begun) {
            // The screen settles the map event that opened it, and only it.
            claimServiceContinuation(smithUi.get());
            // While the visit is still pending the mode stays at kSmithOpening, in which
            // SmithKeyGate ignores all keys.
            if (smithUi && journey.pendingSmith) smithUi->mode = kSmithOpening;
            presenter.clear();
            modalPresentation = false;
            return;
        }
        // The callback may already have stored a screen before the refusal, so it is dropped with
        // the suspended state.
        dropScreen();
        modalPresentation = false;
        journey.actionNotice = dialog == 15 ? "Temple unavailable: departure exceeds the supported year."
                                            : "Ironworks unavailable: departure exceeds the supported year.";
    } catch (const std::exception& e) {
        // Runs before the recovery: if the guard throws, that error leaves from here and replaces
        // the milder notice.
        journey.checkGuard();
        modalPresentation = false;
        // An admitted visit has to be left properly, so its screen stays open with a message and
        // Escape can depart. Without one, the pending visit and the screen are discarded below and
        // the party can try to enter again.
        if (journey.smith) {
            presenter.clear();
            if (smithUi) smithUi->status = failureNotice(e, "Unable to finish. Press Escape to retry.");
            return;
        }
        journey.pendingSmith.reset();
        dropScreen();
        journey.actionNotice = failureNotice(e, "Service preparation failed. Try entry again.");
    }
}

void VornEventFlow::prepareSmithArt(std::uint8_t kind) {
    VornEncounterFlow& journey = smithJourney(encounter);
    // Points at the flow's own function object, so nothing is copied; null marks a service that
    // cannot be opened.
    const std::function<void(IndexedFrame&)>* provider = nullptr;
    switch (kind) {
    case Visit::kTemple: provider = &drawTempleArt; break;
    // The Tavern needs its string provider as well as its art, because the food offer text is
    // fetched from it further down. Without it the visit is refused here rather than failing on
    // the call.
    case Visit::kTavern: provider = tavernString ? &drawTavernArt : nullptr; break;
    case Visit::kBank: provider = &drawBankArt; break;
    case Visit::kGuild: provider = &drawGuildArt; break;
    default: provider = &drawSmithArt; break;
    }
    // Covers both a null pointer and a function object that holds no function.
    if (provider == nullptr || !*provider) throw std::runtime_error("Service artwork provider is unavailable");

    // Script and text come first, so a failure in either throws before a screen object exists.
    events.scriptForMap(camera.map);
    journey.guard->admitEventText(events.textForMap(camera.map));

    // Built in a local and moved into smithUi after the art has passed its checks; an exception
    // before that leaves the flow's own screen pointer as it was.
    auto ui = std::make_unique<SmithUi>();
    ui->catalog = catalog;
    // The visit kind is cast without a table, so VornServiceArt must keep the same numbers as the
    // visit kinds.
    ui->artState.art = static_cast<VornServiceArt>(kind);
    ui->screen = smithScreenOfKind(kind);
    if (kind == Visit::kTemple) {
        // The screen keeps its own copy of the surcharges with the revision they belong to.
        // Drawing and texts hand both back to templePrices, so they ask with the same pair
        // throughout the visit.
        ui->templeSurcharges = *journey.templePrices();
        ui->templeRevision = journey.pendingSmith ? journey.pendingSmith->templeRevision : 0;
    }
    if (kind == Visit::kTavern) ui->foodText = tavernString(vornTavernFoodOffer(camera.map).text);

    // The provider paints over a copy of the current frame. The copy's seal is dropped because its
    // pixels are about to change.
    ui->artFrame = frame;
    ui->artFrame.sealed.reset();
    try {
        (*provider)(ui->artFrame);
    } catch (const std::invalid_argument&) {
        // An invalid_argument from the provider marks the guard as poisoned before it travels on;
        // other exceptions pass through without that mark.
        journey.guard->poisoned = true;
        throw;
    }
    journey.checkGuard();
    // 320 by 200 makes 64,000 pixels. drawSmith later copies from this frame by raw index, up to
    // 139 * 320 + 223 = 44,703, without a check of its own, so the size has to be settled here.
    if (ui->artFrame.width != 320 || ui->artFrame.height != 200 || ui->artFrame.pixels.size() != 64'000) {
        throw std::runtime_error("Ironworks artwork frame is invalid");
    }
    // The move must come before the trial drawing, since drawSmith reads the screen through
    // smithUi. The drawn frame is thrown away: what counts is that a drawing error shows up now,
    // while prepareSmith can still deal with it.
    smithUi = std::move(ui);
    drawSmith(frame);
}

// Texts and drawing.

std::string VornEventFlow::smithText() const {
    const VornDosText& texts = dosText();
    const SmithUi& ui = smithScreen(smithUi);
    const VornEncounterFlow& journey = smithJourney(encounter);
    // A status outranks whatever the mode would show, and the identify details outrank the
    // screen's own text. Popup texts are not returned from here.
    if (!ui.status.empty()) return ui.status;
    if (ui.mode == kSmithDetails) return ui.detail;
    const auto location = [&](VornLocationDialog dialog) {
        return vornLocationText(texts, dialog, party, ui.member, camera.map, false, {});
    };
    switch (ui.screen) {
    case kSmithGuild: {
        // The spell list has no text of its own, so outside the confirmation the Guild reports its
        // location text, in the list too.
        if (ui.mode != kSmithConfirm) return location(VornLocationDialog::guild);
        const VornCharacter& member = smithMember(party, ui.member);
        const auto characterClass = static_cast<VornCharacterClass>(member.characterClass.get());
        const std::optional<VornSpellCategory> category = VornLearnedSpellRules::categoryForClass(characterClass);
        // The class gives a spell category and ui.slot picks within it. A class without a
        // category, or a slot without a spell, ends in the out_of_range below.
        const std::optional<VornLearnedSpell> spell =
            category ? VornLearnedSpellRules::spellForSlot(*category, ui.slot) : std::nullopt;
        if (!spell) throw std::out_of_range("Guild spell slot has no spell");
        const VornLearnedSpellNames names = smithSpellNames(journey);
        const std::string name = names.names.at(*spell);
        const std::string& description = ui.spellDescriptions.at(*spell);
        // The two templates take their arguments in a different order: name then description here,
        // description, name and price for a purchase.
        if (ui.spellInfoMode) return vornDialogFormat(texts.scalar("SPELL_INFO"), {name, description});
        return vornDialogFormat(
            texts.scalar("SPELL_PURCHASE"),
            {description, name, std::to_string(VornLearnedSpellRules::purchasePrice(*spell, characterClass))});
    }
    case kSmithTavern:
        return ui.mode == kSmithConfirm ? ui.foodText : location(VornLocationDialog::tavern);
    case kSmithBank:
        if (ui.mode == kSmithCurrency || ui.mode == kSmithAmount) {
            // Choosing a currency and typing the amount share one text; the digits typed so far
            // are drawn separately by drawSmith.
            return vornBankText(texts, party, ui.withdraw, ui.currencyDone);
        }
        return location(VornLocationDialog::bank);
    case kSmithTemple: {
        const VornTempleSurcharges* prices = journey.templePrices(&ui.templeSurcharges, ui.templeRevision);
        // Reads the admitted visit alone and takes 0 before admission, whereas drawSmith also
        // looks at the pending visit.
        const std::uint8_t blessing = journey.smith ? journey.smith->blessingGiven : 0;
        return vornTempleText(texts, party, ui.member, *prices, blessing != 0);
    }
    default: break;
    }
    // Reached by the Smith's screens alone, since the four other services have returned above.
    // Without an admitted visit there is no price to ask about, and the location text is used.
    if (ui.mode == kSmithConfirm && journey.smith) {
        const Visit& visit = *journey.smith;
        const VornItemCatalog& items = smithCatalog(ui);
        const auto category = static_cast<VornInventoryCategory>(ui.category);
        // A purchase keeps its item and price in its own quote; the other services below keep
        // theirs in the visit itself.
        if (ui.screen == kSmithBuy && visit.purchase) {
            const VornEquipmentQuote& quote = visit.purchase->preparation.quote;
            return vornServiceConfirm(texts, VornItemService::buy,
                                      items.describe(category, quote.item).coloredName(kSmithNameColour),
                                      quote.price);
        }
        // itemBefore is the item as it stood when quoted, so the question names what the player
        // chose.
        return vornServiceConfirm(texts, smithListService(ui.screen),
                                  items.describe(category, visit.itemBefore).coloredName(kSmithNameColour),
                                  visit.price);
    }
    return location(VornLocationDialog::smith);
}

// Builds the picture in layers on a new frame and changes no state: the location with its art, the
// list or panel of the current mode, then its confirmation, then a popup, and a status last so
// that it covers the rest.
IndexedFrame VornEventFlow::drawSmith(const IndexedFrame& base) const {
    const VornDosText& texts = dosText();
    const SmithUi& ui = smithScreen(smithUi);
    const VornEncounterFlow& journey = smithJourney(encounter);
    // Falls back to the pending visit because prepareSmithArt draws once before a visit is
    // admitted. Both may be missing, in which case no blessing is shown.
    const Visit* visit = journey.smith ? journey.smith.get() : journey.pendingSmith.get();
    const bool blessed = visit != nullptr && visit->blessingGiven != 0;
    const VornTempleSurcharges* prices =
        ui.screen == kSmithTemple ? journey.templePrices(&ui.templeSurcharges, ui.templeRevision) : nullptr;
    IndexedFrame out = drawVornLocation(texts, base, ui.artFrame, *font, smithLocationDialog(ui.screen), party,
                                        ui.member, camera.map, drawDialogSprite, blessed, ui.popupTitle, prices);
    if (ui.screen == kSmithGuild && (ui.mode == kSmithList || ui.mode == kSmithConfirm)) {
        // Without a gameplay context the year is passed as 0 rather than raising an error; the
        // Tavern's rumour, by contrast, throws in that case.
        const std::uint32_t year = party.gameplayContext ? (*party.gameplayContext).year.get() : 0;
        out = drawVornSpellList(texts, out, *font, smithMember(party, ui.member), smithSpellNames(journey),
                                ui.spellList, party.purse->gold, true, ui.spellInfoMode, drawDialogSprite, year,
                                camera.map);
        // The confirmation is drawn over the list, so the list must be drawn in both modes.
        if (ui.mode == kSmithConfirm) {
            out = drawVornSpellConfirm(out, *font, smithText(), ui.spellInfoMode, drawDialogSprite);
        }
    } else if (ui.screen == kSmithTavern && ui.mode == kSmithConfirm) {
        // The food offer sits in the art area, restored first.
        for (int row = 8; row < 8 + 132; ++row) {
            // Restores rows 8 to 139 and columns 8 to 223 from the stored art, starting at index 8
            // * 320 + 8 = 2,568. Without this the offer would be drawn over what the location
            // drawing had put in that area.
            for (int column = 8; column < 8 + 216; ++column) {
                const std::size_t at = static_cast<std::size_t>(row) * 320 + static_cast<std::size_t>(column);
                out.pixels[at] = ui.artFrame.pixels[at];
            }
        }
        out = drawVornFoodOffer(out, *font, ui.foodText, drawDialogSprite);
    } else if (ui.screen == kSmithBank && (ui.mode == kSmithCurrency || ui.mode == kSmithAmount)) {
        // The currency panel stays underneath while the amount is typed; the amount box is added
        // on top of it.
        out = drawVornBankCurrency(texts, out, *font, party, ui.withdraw, drawDialogSprite, ui.currencyDone);
        if (ui.mode == kSmithAmount) {
            out = drawVornBankAmount(texts, out, *font, ui.amountText, drawDialogSprite, ui.amountInput.cursor());
        }
    } else if (ui.screen != kSmithTemple && ui.screen != kSmithTavern && ui.screen != kSmithBank &&
               ui.screen != kSmithGuild &&
               (ui.mode == kSmithList || ui.mode == kSmithConfirm || ui.mode == kSmithDetails)) {
        VornInventorySelection selection;
        selection.member = ui.member;
        selection.category = ui.category;
        // The slot is left unset until a digit has chosen one, so an old ui.slot value is not
        // marked in a list just opened.
        if (ui.slotChosen) selection.slot = ui.slot;
        out = drawVornBuy(texts, out, *font, smithCatalog(ui), party, selection, smithListService(ui.screen),
                          drawDialogSprite, camera.map);
        if (ui.mode == kSmithConfirm) out = drawVornConfirm(out, *font, smithText(), false, drawDialogSprite, false, false);
        if (ui.mode == kSmithDetails) out = drawVornIdentifiedDetails(out, *font, ui.detail);
    }
    // Popup before status: if both are present, the status ends up on top.
    if (!ui.popupText.empty()) out = drawVornTavernPopup(out, *font, ui.popupText);
    if (!ui.status.empty()) out = drawVornScrollCutToFit(texts, out, *font, ui.status);
    return out;
}

// Keys.

namespace {

// What every service key goes through before its handler acts on it; an
// empty result lets the handler go on, a frame is the answer.
struct SmithKeyGate {
    // Holds references only and is built for the length of one admitSmithKey call; it must not
    // outlive the screen.
    VornEventFlow& flow;
    VornEventFlow::SmithUi& ui;
    VornEncounterFlow& journey;

    // Tells whether input is to be dropped without a trace: while the visit opens, and while the
    // farewell is still sounding before the departure is recorded.
    bool ignored() const {
        if (ui.mode == kSmithOpening) return true;
        return ui.farewellPlayed && !flow.serviceDeparted && flow.serviceSampleBusy(ui.artState);
    }
    // With a message on show, input of any sort may dismiss it, even a key the mode has no use
    // for. Leaving is the exception: there Escape or Enter is still required.
    bool statusShown() const { return ui.mode != kSmithLeaving && (!ui.status.empty() || !ui.popupText.empty()); }
};

// The headroom of one key: the screen's and the journey's counters must
// leave room for the operation and everything after it.
bool smithKeyHeadroom(const VornEventFlow& flow, const VornEventFlow::SmithUi& ui, const VornEncounterFlow& journey,
                      std::uint32_t steps, bool operation, bool reservation) {
    // Steps is the caller's estimate of the journey's need, 19 to 21 depending on the key. The
    // screen's revision needs room for just one more, as finishSmithKey raises it once.
    if (!journey.smithCapacity(steps, 5) || flow.journeyInputGeneration > kSmithScreenLast - 11 ||
        ui.revision == kSmithScreenLast) {
        return false;
    }
    const Visit* visit = journey.smith.get();
    // The two counters below belong to an admitted visit; without one there is nothing more to run
    // out.
    if (visit == nullptr) return true;
    // These are tested only for keys that the caller says will use them, so a spent operation
    // counter does not block plain browsing.
    if (operation && visit->operationGeneration == kSmithScreenLast) return false;
    if (reservation && visit->reservationSerial == kSmithScreenLast) return false;
    return true;
}

}  // namespace

// The common end of a handled key: raise the revision, tell the observer, draw. The observer is
// called before the rendering, so it sees the state the new frame will show. With report set it
// receives the whole current text, otherwise a status alone.
IndexedFrame VornEventFlow::finishSmithKey(SmithUi& ui, bool report) {
    // Stops at the ceiling instead of wrapping, because keys that leave the visit come through
    // here without a headroom check.
    if (ui.revision < kSmithScreenLast) ++ui.revision;
    if (screenTextObserver) {
        if (report) {
            screenTextObserver(smithText());
        } else if (!ui.status.empty()) {
            screenTextObserver(ui.status);
        }
    }
    return renderEncounter(false, false, false);
}

// The first steps every service key takes: ignored while the screen opens
// or the farewell plays, dropped unless the mode takes it, a settlement
// once the departure is recorded, the frame it answers consumed.
std::optional<IndexedFrame> VornEventFlow::admitSmithKey(SmithUi& ui, bool meaningful, std::uint64_t generation,
                                                          const std::shared_ptr<const IndexedFrame>& shown) {
    VornEncounterFlow& journey = smithJourney(encounter);
    const SmithKeyGate gate{*this, ui, journey};
    // The order of these tests matters: an ignored or useless key is answered with the present
    // frame before consumeSmithFrame, so the frame stays available for the next key.
    if (gate.ignored()) return frameCopy();
    if (!gate.statusShown() && !meaningful) return frameCopy();
    // Once the departure is recorded, a key can do no more than finish the settlement. This comes
    // before the frame is consumed, so a settlement that failed can be tried again without
    // departing twice.
    if (serviceDeparted) return ui.signInMode ? finishSignIn() : settleSmithEvent();
    // A generation or frame the journey does not accept gets the current picture back, and the
    // handler does not run.
    if (!journey.consumeSmithFrame(generation, shown)) return frameCopy();
    // Polled for admitted input alone. The empty result that follows tells the handler to go on.
    serviceInputPolled(ui.artState);
    return std::nullopt;
}

// Escape in the menu, and Escape or Enter while leaving: the farewell once
// on the second half, then the departure and the settlement.
IndexedFrame VornEventFlow::leaveSmith(SmithUi& ui, const char* failure) {
    VornEncounterFlow& journey = smithJourney(encounter);
    // Set before anything can fail or wait, so that a later Escape or Enter arrives here again
    // instead of in the menu.
    ui.mode = kSmithLeaving;
    // A Sign In is driven by the presentation update: the party signs in
    // before its farewell, and only then may the visit depart.
    if (ui.signInMode && journey.smith && !journey.smith->departed) return finishSmithKey(ui, false);
    // The flag is raised before the voice starts, so a repeated key, or an error from the voice,
    // does not start the farewell a second time. Other digital sound is stopped first.
    if (camera.map.side == VornSide::Umbrane && !ui.farewellPlayed) {
        ui.farewellPlayed = true;
        journey.digitalStop();
        serviceVoice(ui.artState, VornServiceVoice::Farewell, false);
    }
    // Stays in the leaving mode while the sample sounds. SmithKeyGate drops keys meanwhile; after
    // that the next one finds the flag set, skips the voice and departs.
    if (ui.farewellPlayed && serviceSampleBusy(ui.artState)) return finishSmithKey(ui, false);
    try {
        // A false result leaves the visit open without a message, and Escape or Enter can ask
        // again.
        if (journey.departSmith()) {
            // Recorded before the settlement, so that if this throws, admitSmithKey sends the next
            // key straight to the settlement.
            serviceDeparted = true;
            return ui.signInMode ? finishSignIn() : settleSmithEvent();
        }
    } catch (const std::exception& e) {
        journey.checkGuard();
        // Without a visit there is nothing left to retry from this screen, so the error goes to
        // the caller. Otherwise it becomes a status and the mode stays at leaving.
        if (!journey.smith) throw;
        ui.status = failureNotice(e, failure);
    }
    return finishSmithKey(ui, false);
}

// Sends the other services to their handlers and serves Repair, Buy, Sell and Identify itself. A
// key is classed by mode, admitted, checked for headroom, perhaps spent on a message, and then
// acted on; failures are turned back into a mode or a status that fits how far the transaction
// got.
IndexedFrame VornEventFlow::handleSmith(const InputAction& action, std::uint64_t generation,
                                        const std::shared_ptr<const IndexedFrame>& shown) {
    SmithUi& ui = smithScreen(smithUi);
    if (ui.screen == kSmithTemple) return handleTemple(action, generation, shown);
    if (ui.screen >= kSmithTavern && ui.screen <= kSmithGuild) return handleFoodBank(action, generation, shown);
    VornEncounterFlow& journey = smithJourney(encounter);
    const std::uint32_t key = serviceKey(action);
    // The second comparison keeps a key for an empty party position from being admitted as a
    // member choice.
    const bool member = smithIsMemberKey(key) && key - kDialogMemberKey < party.party.members.size();
    const bool digit = key >= '1' && key <= '9';
    bool meaningful = false;
    switch (ui.mode) {
    case kSmithMenu: meaningful = key == 'b' || key == 'r' || member || key == InputKey::Escape; break;
    case kSmithList:
        // In the list 'b', 'f', 's' and 'i' change the service, 'w', 'a', 'c' and 'm' the
        // category, and digits pick a slot. Repair is 'f' here but 'r' in the menu.
        meaningful = key == 'w' || key == 'a' || key == 'c' || key == 'm' || key == 'b' || key == 'f' ||
                     key == 's' || key == 'i' || member || digit || key == InputKey::Escape;
        break;
    case kSmithConfirm:
    case kSmithDetails: meaningful = key != 0; break;
    case kSmithLeaving: meaningful = key == InputKey::Escape || key == InputKey::Enter; break;
    default: break;
    }
    // Must stand before the first change of state, since it may decide that the key does nothing.
    if (std::optional<IndexedFrame> answer = admitSmithKey(ui, meaningful, generation, shown)) return *answer;

    // A confirmation asks for one journey step more than other keys. A digit counts as an
    // operation, and confirming a purchase also needs a reservation.
    const bool confirming = ui.mode == kSmithConfirm && key == 'y';
    const bool chooses = ui.mode == kSmithList && digit;
    if (ui.mode != kSmithLeaving &&
        !smithKeyHeadroom(*this, ui, journey, confirming ? 20 : 19, chooses,
                          confirming && ui.screen == kSmithBuy)) {
        // Out of room: the screen is forced into leaving, where this check no longer applies, so
        // the visit can still be ended.
        ui.mode = kSmithLeaving;
        ui.status = "Further service actions unavailable. Escape: depart.";
        return finishSmithKey(ui, false);
    }
    // A key that finds a message is spent on dismissing it. In the leaving mode the same key goes
    // on, so a single Escape clears the message and departs.
    if (!ui.status.empty()) {
        ui.status.clear();
        journey.advanceSmith();
        if (ui.mode != kSmithLeaving) return finishSmithKey(ui, false);
    }
    if (ui.mode == kSmithLeaving) return leaveSmith(ui, "Service departure failed. Escape: retry.");

    // Lives outside the try so that the catch can tell a purchase already made from one that
    // failed.
    bool published = false;
    try {
        switch (ui.mode) {
        case kSmithMenu:
            if (key == InputKey::Escape) return leaveSmith(ui, "Service departure failed. Escape: retry.");
            if (member) {
                ui.member = key - kDialogMemberKey;
            } else {
                // The menu's 'b' opens Buy at weapons, its 'r' Repair at armour; later changes of
                // service in the list keep the category.
                ui.screen = key == 'b' ? kSmithBuy : kSmithRepair;
                ui.category = static_cast<std::uint8_t>(key == 'b' ? VornInventoryCategory::Weapons
                                                                   : VornInventoryCategory::Armor);
                ui.slotChosen = false;
                ui.mode = kSmithList;
            }
            journey.advanceSmith();
            break;
        case kSmithList:
            if (key == InputKey::Escape) {
                ui.mode = kSmithMenu;
                ui.slotChosen = false;
                journey.advanceSmith();
            } else if (digit) {
                // '1' to '9' become slots 0 to 8. There is no advanceSmith here because
                // chooseSmithSlot either quotes or advances the journey itself.
                chooseSmithSlot(ui, key - '1');
            } else {
                if (member) {
                    ui.member = key - kDialogMemberKey;
                } else if (key == 'w' || key == 'a' || key == 'c' || key == 'm') {
                    ui.category = static_cast<std::uint8_t>(key == 'w'   ? VornInventoryCategory::Weapons
                                                            : key == 'a' ? VornInventoryCategory::Armor
                                                            : key == 'c' ? VornInventoryCategory::Accessories
                                                                         : VornInventoryCategory::Miscellaneous);
                } else {
                    // 'f' is the last key left at this point, so it falls to Repair. The member
                    // and category stay as they were.
                    ui.screen = key == 'b' ? kSmithBuy : key == 's' ? kSmithSell : key == 'i' ? kSmithIdentify
                                                                                               : kSmithRepair;
                }
                // The chosen slot belonged to the former member, category or service and must not
                // carry over.
                ui.slotChosen = false;
                journey.advanceSmith();
            }
            break;
        case kSmithConfirm:
            // Anything but 'y' counts as no. The choice is dropped, so the list comes back with
            // nothing marked.
            if (key != 'y') {
                ui.slotChosen = false;
                ui.mode = kSmithList;
                journey.advanceSmith();
                break;
            }
            confirmSmithChoice(ui, published);
            break;
        default:  // the identify details: any key returns to the list
            ui.mode = kSmithList;
            journey.advanceSmith();
            break;
        }
    } catch (const std::exception& e) {
        journey.checkGuard();
        if (!journey.smith) throw;
        const Visit& visit = *journey.smith;
        // The visit tells how far things got before the error. A ready quote is still good, so the
        // question is shown; a published result is already in force, so the player goes to the
        // list or the details and gets no failure message that would invite a second payment.
        if (visit.quoteReady) {
            ui.mode = kSmithConfirm;
        } else if (visit.resultPublished || published) {
            ui.mode = visit.itemOutcome == kSmithItemIdentified ? kSmithDetails : kSmithList;
        } else {
            ui.status = failureNotice(e, "Service preparation failed. Escape: depart.");
        }
    }
    return finishSmithKey(ui, false);
}

void VornEventFlow::chooseSmithSlot(SmithUi& ui, std::uint64_t slot) {
    VornEncounterFlow& journey = smithJourney(encounter);
    const VornDosText& texts = dosText();
    const auto category = static_cast<VornInventoryCategory>(ui.category);
    // Marked before the look-up; if at() throws for a slot beyond the list, the caller's catch
    // handles it.
    ui.slotChosen = true;
    ui.slot = slot;
    VornItem item;
    if (ui.screen == kSmithBuy) {
        const std::size_t side = static_cast<std::size_t>(camera.map.side);
        // Wares are looked up by side, shop, category and slot. The stock belongs to the shop, so
        // the member plays no part until the quote.
        item = party.serviceEconomy.value().wares.at(side).at(vornIronworksShop(camera.map))
                   .at(static_cast<std::size_t>(category)).at(slot);
    } else {
        item = vornInventoryItems(smithMember(party, ui.member), category)->at(slot);
    }
    // Item id 0 is an empty slot. The choice is withdrawn and the journey advances, but no quote
    // is made and no message appears.
    if (item.id.get() == 0) {
        ui.slotChosen = false;
        journey.advanceSmith();
        return;
    }
    const std::string name = smithCatalog(ui).describe(category, item).coloredName(kSmithNameColour);
    if (ui.screen == kSmithBuy) {
        journey.quoteSmithBuy(ui.member, category, slot);
        const Visit& visit = *journey.smith;
        // A ready quote leads to the question. Of the refusals, a full pack is named with the
        // member and category; the others share one general message.
        if (visit.quoteReady) {
            ui.mode = kSmithConfirm;
        } else if (visit.purchase && visit.purchase->preparation.quote.status == kSmithPackFull) {
            ui.status = vornBackpackFull(texts, category, smithMemberName(party, ui.member));
        } else {
            ui.status = "Buy: not supported yet";
        }
        return;
    }
    if (ui.screen == kSmithIdentify) {
        // The details are composed before the quote from the item as it is now, and kept in the
        // screen. They are not shown until confirmSmithChoice has seen the identification succeed.
        const VornCharacter& member = smithMember(party, ui.member);
        ui.detail = vornDialogFormat(texts.scalar("IDENTIFY_ITEM_MSG"),
                                     {name, vornIdentifiedDetails(texts, member, category, item,
                                                                  smithSpellNames(journey))});
    }
    // One call quotes all three pack services; the screen decides which. A refusal leaves the mode
    // at the list and gives its reason as a status.
    journey.quoteSmith(ui.member, slot, category, smithListService(ui.screen));
    const Visit& visit = *journey.smith;
    if (visit.quoteReady) {
        ui.mode = kSmithConfirm;
    } else if (visit.itemOutcome == kSmithItemNotBroken) {
        ui.status = std::string(vornDialogText(texts, VornDialogText::itemNotBroken));
    } else if (visit.itemOutcome == kSmithItemRefused) {
        ui.status = vornDialogFormat(texts.scalar("NO_NEED_OF_THIS"), {name});
    } else {
        ui.status = "Item service: not supported yet";
    }
}

// Writes published through the reference rather than returning it, so that handleSmith still sees
// it when something after the transaction throws.
void VornEventFlow::confirmSmithChoice(SmithUi& ui, bool& published) {
    VornEncounterFlow& journey = smithJourney(encounter);
    bool shortOfGold = false;
    if (ui.screen == kSmithBuy) {
        journey.confirmSmithBuy();
        const Visit& visit = *journey.smith;
        const std::uint32_t status = visit.purchase ? visit.purchase->preparation.quote.status : 0;
        shortOfGold = status == kSmithBuyShort;
        // Both are needed: the quote must have been prepared and the visit must have published its
        // result. A purchase short of gold therefore gets no reply voice.
        published = status == kSmithBuyPrepared && visit.resultPublished;
        if (published) serviceVoice(ui.artState, VornServiceVoice::Reply1, false);
    } else {
        journey.confirmSmith();
        published = journey.smith->resultPublished;
        shortOfGold = journey.smith->itemOutcome == kSmithItemShort;
    }
    if (shortOfGold) ui.status = serviceNotEnoughGold();
    // A successful identification opens the details text. All other results, a shortage of gold
    // included, return to the list, with a status on top where one was set.
    ui.mode = journey.smith->itemOutcome == kSmithItemIdentified && ui.screen == kSmithIdentify ? kSmithDetails
                                                                                              : kSmithList;
    ui.slotChosen = false;
}

// Follows the same course as handleSmith, but with a healing mode that lasts beyond the key that
// starts it: 'h' quotes and confirms in one go, and Escape then ends it.
IndexedFrame VornEventFlow::handleTemple(const InputAction& action, std::uint64_t generation,
                                         const std::shared_ptr<const IndexedFrame>& shown) {
    SmithUi& ui = smithScreen(smithUi);
    VornEncounterFlow& journey = smithJourney(encounter);
    const std::uint32_t key = serviceKey(action);
    const bool member = smithIsMemberKey(key) && key - kDialogMemberKey < party.party.members.size();
    bool meaningful = false;
    switch (ui.mode) {
    case kSmithMenu: meaningful = key == 'h' || key == 'u' || key == 'd' || member || key == InputKey::Escape; break;
    case kSmithHealing: meaningful = key == InputKey::Escape; break;
    case kSmithLeaving: meaningful = key == InputKey::Escape || key == InputKey::Enter; break;
    default: break;
    }
    if (std::optional<IndexedFrame> answer = admitSmithKey(ui, meaningful, generation, shown)) return *answer;
    const char* const departureFailure = "Temple departure failed. Escape: retry.";
    const bool heals = key == 'h' || key == 'u';
    // 'h' needs room for an operation and a reservation, 'u' for a reservation alone, a donation
    // or a member change for neither.
    if (ui.mode != kSmithLeaving && !smithKeyHeadroom(*this, ui, journey, 21, key == 'h', heals)) {
        ui.mode = kSmithLeaving;
        ui.status = "Further Temple actions unavailable. Escape: depart.";
        return finishSmithKey(ui, false);
    }
    if (!ui.status.empty()) {
        ui.status.clear();
        journey.advanceSmith();
        if (ui.mode != kSmithLeaving) return finishSmithKey(ui, false);
    }
    if (ui.mode == kSmithLeaving) return leaveSmith(ui, departureFailure);
    if (ui.mode == kSmithMenu && key == InputKey::Escape) return leaveSmith(ui, departureFailure);
    try {
        if (ui.mode == kSmithHealing) {
            // Escape is the one key admitted in the healing mode, so reaching this point means the
            // healing is to be broken off.
            journey.cancelTempleHeal();
            ui.mode = kSmithMenu;
        } else if (member) {
            ui.member = key - kDialogMemberKey;
            if (journey.smith) {
                // The donation count and a ready quote belong to the former member. Keeping the
                // quote would let the next 'h' confirm a healing priced for someone else.
                journey.smith->donations = 0;
                journey.smith->quoteReady = false;
            }
            journey.advanceSmith();
        } else if (key == 'h') {
            Visit& visit = *journey.smith;
            // A quote still ready from an earlier try is used again; otherwise one is made now. If
            // it does not become ready, the confirmation is skipped and the status below gives the
            // reason.
            if (!visit.quoteReady) journey.quoteTempleHeal(ui.member);
            if (journey.smith->quoteReady) {
                // True means refused, the reverse of what the name suggests at a glance: a refusal
                // returns to the menu, acceptance enters the healing mode.
                const bool refused = journey.confirmTempleHeal();
                ui.mode = refused ? kSmithMenu : kSmithHealing;
            }
            const std::uint32_t status = journey.smith->healQuote.status;
            if (status == 3) {
                ui.status = serviceNotEnoughGold();
            } else if (status == 4 || status == 5) {
                ui.status = "Heal: not supported yet at this date or capacity";
            }
        } else {
            // The capital 'D' is the donation; a small 'd' is what tavernKey passes for a drink.
            // The case must be kept.
            const std::uint8_t outcome = journey.simpleService(ui.member, key == 'u' ? 'u' : 'D');
            if (outcome == 2) {
                ui.status = serviceNotEnoughGold();
            } else if (outcome == 5 && key == 'u') {
                ui.status = "Uncurse: not supported yet at this date or capacity";
            } else if (outcome == 0) {
                // An uncursing, or a donation with the blessing given, plays the first sample; a
                // plain donation plays the coin.
                const bool blessing = key == 'u' || journey.smith->blessingGiven != 0;
                startServiceSample(ui.artState, blessing ? "ahh.voc" : "coina.voc", false);
            }
        }
    } catch (const std::exception&) {
        journey.checkGuard();
        if (!journey.smith) throw;
        // A healing already prepared keeps its mode so that Escape can still cancel it. A
        // published result returns to the menu. Otherwise the mode is left as it was.
        if (journey.smith->preparedHeal) {
            ui.mode = kSmithHealing;
        } else if (journey.smith->resultPublished) {
            ui.mode = kSmithMenu;
        }
    }
    return finishSmithKey(ui, false);
}

// Serves Tavern, Bank and Guild. Admission, headroom and messages are common to the three, then
// the key goes to the handler of the open screen, whose errors are caught here.
IndexedFrame VornEventFlow::handleFoodBank(const InputAction& action, std::uint64_t generation,
                                           const std::shared_ptr<const IndexedFrame>& shown) {
    SmithUi& ui = smithScreen(smithUi);
    VornEncounterFlow& journey = smithJourney(encounter);
    const std::uint32_t key = serviceKey(action);
    const auto* typed = std::get_if<TextInputAction>(&action);
    const std::shared_ptr<const DialogInput> input = serviceDialogInput();
    // The screen's dialog input says which keys it takes. The lines below add what that test does
    // not cover for sure: typed text and digits for an amount, and any key to close a spell's
    // information.
    bool meaningful = key != 0 && input && input->accepts(key);
    if (ui.mode == kSmithAmount && typed != nullptr) meaningful = true;
    if (ui.mode == kSmithAmount && key >= '0' && key <= '9') meaningful = true;
    if (ui.mode == kSmithConfirm && ui.screen == kSmithGuild && ui.spellInfoMode && key != 0) meaningful = true;
    if (std::optional<IndexedFrame> answer = admitSmithKey(ui, meaningful, generation, shown)) return *answer;

    if (ui.mode != kSmithLeaving && !smithKeyHeadroom(*this, ui, journey, 20, false, true)) {
        ui.mode = kSmithLeaving;
        ui.status = "Further service actions unavailable. Escape: depart.";
        return finishSmithKey(ui, true);
    }
    // Popups are dismissed like a status and use up the key. In the leaving mode, only a key that
    // cleared a status goes on to depart; one that cleared just a popup stops here.
    if (!ui.status.empty() || !ui.popupText.empty()) {
        const bool statusShown = !ui.status.empty();
        ui.status.clear();
        ui.popupText.clear();
        journey.advanceSmith();
        if (ui.mode != kSmithLeaving || !statusShown) return finishSmithKey(ui, true);
    }
    // A title does not hold up input as a popup text does: it vanishes with the next key, and that
    // key still takes effect.
    ui.popupTitle.clear();
    const char* const departureFailure = "Service departure failed. Escape: retry.";
    if (ui.mode == kSmithLeaving || (ui.mode == kSmithMenu && key == InputKey::Escape)) {
        return leaveSmith(ui, departureFailure);
    }
    const bool member = smithIsMemberKey(key) && key - kDialogMemberKey < party.party.members.size();
    bool guildPublished = false;
    try {
        if (ui.screen == kSmithTavern) {
            tavernKey(ui, key, member);
        } else if (ui.screen == kSmithBank) {
            bankKey(ui, key, typed);
        } else {
            guildKey(ui, key, member, guildPublished);
        }
    } catch (const std::exception&) {
        journey.checkGuard();
        if (!journey.smith) throw;
        // The spell is already bought, so the Guild goes back to its list. A failure message here
        // could lead the player to pay again.
        if (ui.mode == kSmithConfirm && ui.screen == kSmithGuild && guildPublished) {
            ui.mode = kSmithList;
        } else {
            ui.status = "Service action could not finish. Continue.";
        }
    }
    return finishSmithKey(ui, true);
}

void VornEventFlow::tavernKey(SmithUi& ui, std::uint32_t key, bool member) {
    VornEncounterFlow& journey = smithJourney(encounter);
    const VornDosText& texts = dosText();
    if (ui.mode == kSmithConfirm) {
        // Assumes the offer is over; the refusals below set the mode back so that the offer stays
        // visible beneath their message.
        ui.mode = kSmithMenu;
        if (key != 'y') return;
        // Computed here for its status. The party's food and gold are changed by journey.buyFood,
        // and that is called on status 0 alone.
        const VornFoodPurchase food =
            vornBuyFood(party.party.members.size(), party.food.get(), party.purse->gold, true, camera.map);
        if (food.status == 1) {
            ui.status = std::string(texts.scalar("FOOD_PACKS_FULL"));
            ui.mode = kSmithConfirm;
        } else if (food.status == 2) {
            ui.status = serviceNotEnoughGold();
            ui.mode = kSmithConfirm;
        } else if (food.status == 0) {
            journey.buyFood();
            serviceVoice(ui.artState, VornServiceVoice::Thanks, false);
        }
        return;
    }
    if (member) {
        ui.member = key - kDialogMemberKey;
        // The right to a tip does not pass to another member, so it is withdrawn on a change.
        if (journey.smith) journey.smith->tipAllowed = false;
        journey.advanceSmith();
        return;
    }
    const auto rumourFormat = [&](std::uint32_t text) {
        if (!tavernString) throw std::runtime_error("Missing Tavern strings provider");
        return vornDialogFormat(texts.scalar("TAVERN_RUMOR_FORMAT"), {tavernString(text)});
    };
    switch (key) {
    case 'f': ui.mode = kSmithConfirm; return;
    case 's':
        // Nothing departs yet: the screen only enters the leaving mode, and leaveSmith holds back
        // the departure of a sign-in until the visit is marked as departed.
        ui.signInMode = true;
        ui.mode = kSmithLeaving;
        return;
    case 'r':
        // The rumour follows the party's calendar year, the value the
        // Guild's spell list is drawn with too.
        ui.popupText = rumourFormat(vornTavernRumorText(camera.map, party.gameplayContext.value().year.get()));
        return;
    default: break;
    }
    // 'd' or 't'
    std::string tip;
    if (key == 't') {
        const VornCharacter& character = smithMember(party, ui.member);
        const bool drunk = character.conditions[static_cast<std::size_t>(VornCondition::Drunk)] != 0;
        // A tip is looked up for a member who can act, is sober and has earned one, with gold in
        // the purse. It is done before simpleService, which the outcome depends on, so the text is
        // ready when the service succeeds.
        if (character.canAct() && journey.smith && journey.smith->tipAllowed && !drunk && party.purse->gold != 0) {
            std::uint8_t index = 0;
            {
                // The extra braces limit the guard's provider scope to the one call into the world
                // that needs it.
                const VornRestoreGuard::Providers providers(*journey.guard, world);
                index = world.tavernTipIndex(camera.map);
            }
            tip = rumourFormat(vornTavernTipText(camera.map, index));
        }
    }
    // Decides the result of both drink and tip. Outcomes 3 and 4 set just a title, so the next key
    // acts at once; 1 and 2 set a status that must be dismissed first.
    const std::uint8_t outcome = journey.simpleService(ui.member, key == 't' ? 't' : 'd');
    switch (outcome) {
    case 0:
        ui.popupTitle = std::string(texts.scalar("TAVERN_GOOD_STUFF"));
        if (key == 't') {
            ui.popupText = tip;
            serviceVoice(ui.artState, VornServiceVoice::Thanks, false);
        } else {
            startServiceSample(ui.artState, "gulp.voc", false);
        }
        break;
    case 1:
        ui.status = vornDialogFormat(texts.scalar("IN_NO_CONDITION"), {smithMemberName(party, ui.member)});
        break;
    case 2: ui.status = serviceNotEnoughGold(); break;
    case 3: ui.popupTitle = std::string(texts.scalar("TAVERN_HAVE_A_DRINK")); break;
    case 4: ui.popupTitle = std::string(texts.scalar("TAVERN_YOURE_DRUNK")); break;
    default: break;
    }
}

void VornEventFlow::bankKey(SmithUi& ui, std::uint32_t key, const TextInputAction* typed) {
    VornEncounterFlow& journey = smithJourney(encounter);
    const VornDosText& texts = dosText();
    const auto stepCursor = [&ui] {
        // Adding 5 modulo 6 steps the phase back by one: 5 becomes 4, and 0 becomes 5 without
        // going negative.
        ui.amountInput.phase = (ui.amountInput.phase + 5) % 6;
        ui.amountInput.armed = false;
    };
    // Gives the pair as source, then destination. With 300 carried and 50 banked, a deposit yields
    // {300, 50} and a withdrawal {50, 300}.
    const auto balances = [&](bool gems) {
        const VornBankBalances& bank = party.serviceEconomy.value().bank;
        const std::uint32_t carried = gems ? party.purse->gems : party.purse->gold;
        const std::uint32_t banked = gems ? bank.gems : bank.gold;
        return ui.withdraw ? std::pair{banked, carried} : std::pair{carried, banked};
    };
    // Fills a refusal with the currency and the place it is missing from. The sound is asked for
    // after an amount was entered, not when a currency is merely picked.
    const auto refusal = [&](const char* which, bool buzz) {
        if (buzz) journey.fmEffect(21);
        return vornDialogFormat(texts.scalar(which), {vornDosEntry(texts, "CONSUMABLE_NAMES", ui.gems ? 1 : 0),
                                                     vornDosEntry(texts, "WHERE_NAMES", ui.withdraw ? 1 : 0)});
    };
    switch (ui.mode) {
    case kSmithMenu:
        // Menu keys other than 'w' that get this far mean a deposit; Escape has already been
        // handled by the caller.
        ui.withdraw = key == 'w';
        ui.currencyDone = false;
        ui.mode = kSmithCurrency;
        return;
    case kSmithCurrency:
        if (key == InputKey::Escape) {
            ui.mode = kSmithMenu;
            return;
        }
        ui.gems = key == 'e';
        // An empty source is refused before an amount is asked for, and the mode stays on the
        // currency choice.
        if (balances(ui.gems).first == 0) {
            ui.status = refusal("NO_X_IN_THE_Y", false);
            return;
        }
        ui.mode = kSmithAmount;
        ui.amountText.clear();
        ui.amountInput.phase = 5;
        return;
    default: break;
    }
    // The amount entry.
    if (typed != nullptr || (key >= '0' && key <= '9')) {
        // Digits can come as typed text, perhaps several at once, or as a single key; both are
        // brought to one string here.
        const std::string text = typed != nullptr ? typed->text : std::string(1, static_cast<char>(key));
        // The text is taken whole or not at all: "12a" adds nothing, not even its digits.
        const bool digits = !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
        if (!digits) return;
        // The min keeps the unsigned subtraction from wrapping. With eight digits entered there is
        // room for two, so "12345678" followed by "901" becomes "1234567890".
        const std::size_t room = kSmithAmountDigits - std::min(kSmithAmountDigits, ui.amountText.size());
        if (room == 0) return;
        ui.amountText += text.substr(0, room);
        stepCursor();
        return;
    }
    if (key == InputKey::Backspace) {
        if (!ui.amountText.empty()) ui.amountText.pop_back();
        stepCursor();
        return;
    }
    if (key == InputKey::Enter) {
        // The balances are read again at this moment, and vornTransferBank judges the amount
        // against them. The journey makes the transfer on status 0 alone.
        const std::uint64_t amount = vornBankAmount(ui.amountText);
        const auto [source, destination] = balances(ui.gems);
        const VornBankTransfer transfer = vornTransferBank(source, destination, amount);
        if (transfer.status == 2) {
            ui.status = refusal("NO_X_IN_THE_Y", true);
        } else if (transfer.status == 3) {
            ui.status = refusal("NOT_ENOUGH_X_IN_THE_Y", true);
        } else if (transfer.status == 0) {
            journey.transferBank(ui.withdraw, ui.gems, amount);
        }
    } else {
        // Other admitted keys give the entry up: the digits are cleared and no transfer is made.
        ui.amountText.clear();
    }
    // Reached after a transfer, a refusal and a cancelled entry alike: each returns to the
    // currency panel, marked as done, with the same sample.
    ui.currencyDone = true;
    ui.mode = kSmithCurrency;
    startServiceSample(ui.artState, "coina.voc", false);
}

void VornEventFlow::guildKey(SmithUi& ui, std::uint32_t key, bool member, bool& published) {
    VornEncounterFlow& journey = smithJourney(encounter);
    const VornDosText& texts = dosText();
    const bool umbrane = camera.map.side == VornSide::Umbrane;
    // A function and not a stored result, because ui.member may change below before it is asked.
    const auto guildMember = [&] { return vornGuildMember(party, ui.member, camera.map); };
    if (member) {
        ui.member = key - kDialogMemberKey;
        if (!guildMember()) {
            // The menu always answers a non-member; the list only on the
            // second half, and goes back to the menu.
            if (ui.mode == kSmithMenu || umbrane) serviceVoice(ui.artState, VornServiceVoice::Reply2, false);
            if (ui.mode == kSmithList) ui.mode = kSmithMenu;
        }
        journey.advanceSmith();
        return;
    }
    switch (ui.mode) {
    case kSmithMenu: {
        if (!guildMember()) {
            if (umbrane) serviceVoice(ui.artState, VornServiceVoice::Reply2, false);
            return;
        }
        // Buying needs a member who can act; reading about spells with 's' does not.
        if (key == 'b' && !smithMember(party, ui.member).canAct()) {
            ui.status = vornDialogFormat(texts.scalar("IN_NO_CONDITION"), {smithMemberName(party, ui.member)});
            return;
        }
        // Fetched when the list is first opened and kept for the rest of the visit. smithText
        // reads from it in the confirmation, so it must be filled before the mode moves on.
        if (ui.spellDescriptions.empty()) {
            if (!spellDescriptions) throw std::runtime_error("Missing spell descriptions provider");
            ui.spellDescriptions = vornSpellDescriptions(spellDescriptions(), font->language);
        }
        ui.spellInfoMode = key == 's';
        // A fresh list state, so the scroll position and selection of another member or mode do
        // not carry over.
        ui.spellList = VornSpellListUi{};
        ui.mode = kSmithList;
        return;
    }
    case kSmithList: {
        if (key == InputKey::Escape) {
            ui.mode = kSmithMenu;
            return;
        }
        const VornCharacter& character = smithMember(party, ui.member);
        // Built anew for each key, from the member and the chosen mode, so the row numbers below
        // fit the list as it is now.
        const std::vector<std::uint64_t> rows =
            VornLearnedSpellRules::rows(character, true, ui.spellInfoMode, camera.map);
        ui.spellList.scroll(key, rows.size());
        if (const std::optional<std::uint64_t> row = ui.spellList.row(key, rows.size())) {
            ui.spellList.selected = *row;
            // Stores the spell slot found in the row, not the row number: with rows {2, 5, 9},
            // picking row 1 stores slot 5.
            ui.slot = rows.at(*row);
            ui.mode = kSmithConfirm;
            // Clears the mark of an earlier purchase before a new question is asked.
            if (journey.smith) journey.smith->resultPublished = false;
        }
        return;
    }
    default: break;
    }
    // The confirmation: information only goes back to the list.
    if (!ui.spellInfoMode && key == 'y') {
        // Set through the caller's reference before the voice is started, so that an error from
        // the voice is not taken for a failed purchase.
        published = journey.buySpell(ui.member, ui.slot);
        if (published) {
            serviceVoice(ui.artState, VornServiceVoice::Reply1, false);
        } else {
            ui.status = serviceNotEnoughGold();
        }
    }
    // Yes, no and a closed information text all end in the list; a shortage of gold is shown there
    // as a status.
    ui.mode = kSmithList;
}

}  // namespace kestrin
