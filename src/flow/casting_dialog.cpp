// The casting dialog outside combat: the caster choice, the spell list, the
// cast with its refusals, and the target, element and result steps that
// hand the player's answers to the journey's cast. The dialog only collects
// answers; the journey owns the cast itself and its publication.
#include <stdexcept>
#include <string>
#include <vector>

#include "flow/actions/casting_continuation.h"
#include "flow/dispatch_actions.h"
#include "flow/event_flow.h"
#include "flow/event_flow_screens.h"
#include "formats/text_renderer.h"
#include "input/input_keys.h"
#include "model/character_rules.h"
#include "model/restore_guard.h"
#include "rules/combat_rules.h"
#include "rules/jump_preflight.h"
#include "ui/dialog_format.h"
#include "ui/dialog_layouts.h"
#include "ui/dialog_windows.h"
#include "ui/spell_screens.h"

namespace kestrin {
namespace {

// The values of CastingUi::step. The dialog starts at the main window, may visit the list and come
// back, and moves on to a target, element or handed-over step once the journey has confirmed the
// cast. The item step holds the place while the spell items dialog is open.
constexpr std::uint32_t kCastMain = 0;
constexpr std::uint32_t kCastList = 1;
constexpr std::uint32_t kCastTarget = 2;
constexpr std::uint32_t kCastElement = 3;
constexpr std::uint32_t kCastHandedOver = 4;
constexpr std::uint32_t kCastItem = 5;

// 13 and 27 are the ASCII codes of Enter and Escape. 272 and 273 lie above the one-byte range, so
// they cannot be mistaken for letter keys such as 'n', 'c' or 's'.
constexpr std::uint32_t kCastKeyForward = 272;
constexpr std::uint32_t kCastKeyBack = 273;
constexpr std::uint32_t kCastKeyEnter = 13;
constexpr std::uint32_t kCastKeyEscape = 27;

// The spell shown when a caster has no category or no spell in the slot.
constexpr VornLearnedSpell kCastNoSpell = 76;
constexpr VornLearnedSpell kCastJumpSpell = 40;
constexpr VornLearnedSpell kCastSpreadSpell = 18;
// These are compared with VornLearnedSpellRules::target. Targets 0 and 4 need no answer and are
// published at once; a value with no case of its own asks for a party member, and so does the item
// target before its item is asked for.
constexpr std::uint32_t kCastProjectileTarget = 3;
constexpr std::uint32_t kCastElementTarget = 2;
constexpr std::uint32_t kCastItemTarget = 6;
constexpr std::uint32_t kCastRefusalSound = 21;

// The kinds of a fight's cast state the screens tell apart.
constexpr std::uint32_t kCombatCastList = 0;
// These are compared with the stage of VornCombatCastView and are numbered apart from the steps
// above: 2 is the cast window here but the target step there, so the two sets must not be mixed.
constexpr std::uint32_t kCombatCastWindow = 2;
constexpr std::uint32_t kCombatCastTarget = 3;
constexpr std::uint32_t kCombatCastOutcome = 8;
constexpr std::uint32_t kCombatCastElement = 9;
constexpr std::uint32_t kCombatCastItem = 10;
constexpr std::uint32_t kCombatQuickFightCast = 1;  // the Quick Fight setting that casts

// An action as a dialog key of the cast screens; 0 for anything else.
std::uint32_t castKey(const InputAction& action) {
    // Forward and Back become the two private codes, and the other moves give 0, which no step
    // answers to. A member choice becomes kDialogMemberKey plus its index, so index 2 arrives as
    // kDialogMemberKey + 2 and handleCasting subtracts the base again. Letters come through
    // DialogKeyAction unchanged.
    if (const auto* move = std::get_if<NavigationAction>(&action)) {
        if (move->kind == NavigationAction::Forward) return kCastKeyForward;
        if (move->kind == NavigationAction::Back) return kCastKeyBack;
        return 0;
    }
    if (vornActionIs<AcknowledgeAction>(action)) return kCastKeyEnter;
    if (vornActionIs<CancelInteractionAction>(action)) return kCastKeyEscape;
    if (const auto* member = std::get_if<SelectMemberAction>(&action)) {
        return kDialogMemberKey + static_cast<std::uint32_t>(member->index);
    }
    if (const auto* key = std::get_if<DialogKeyAction>(&action)) return key->key;
    return 0;
}

// These spells ask for the player's choice in the travel dialog before they are confirmed;
// castSelectedSpell opens it while no travelChoice is held.
bool castIsTravelDialogSpell(VornLearnedSpell spell) { return spell == 44 || spell == 69 || spell == 71; }

// Without a guard or its names the result is an empty table. Callers compare the spell number with
// the table's size, so a missing table shows as a blank name and not as a failure.
VornLearnedSpellNames castSpellNames(const VornEncounterFlow& journey) {
    if (!journey.guard || !journey.guard->spellNames) return {};
    return *journey.guard->spellNames;
}

// The caster's selected spell, or none without a class category or a
// spell in its slot.
std::optional<VornLearnedSpell> castSpellOf(const VornCharacter& character) {
    // The lookup takes two steps: the class gives the spell category, then the category and the
    // character's selected slot give the spell. The slot alone means nothing, since the same slot
    // is looked up in the category of the caster's own class.
    const auto category =
        VornLearnedSpellRules::categoryForClass(static_cast<VornCharacterClass>(character.characterClass.get()));
    if (!category) return std::nullopt;
    return VornLearnedSpellRules::spellForSlot(*category, character.selectedSpell.get());
}

std::string castSpellName(const VornLearnedSpellNames& names, const VornCharacter& character) {
    // A caster without a spell falls back to entry 76. The size test comes before the index, so a
    // shorter table gives an empty string.
    const std::size_t spell = castSpellOf(character).value_or(kCastNoSpell);
    return spell < names.names.size() ? vornLiteralText(names.names[spell]) : std::string();
}

VornCharacterRulesContext castRulesContext(const VornPartyState& party) {
    // The year is filled in only when the party has a gameplay context; otherwise the rules run
    // with the context's default year.
    VornCharacterRulesContext rules;
    if (party.gameplayContext.has_value()) rules.year = (*party.gameplayContext).year.get();
    return rules;
}

DialogInput castAcknowledgeInput() {
    DialogInput acknowledge;
    acknowledge.anyKey = true;
    acknowledge.anyClick = true;
    acknowledge.contextFlag = true;
    return acknowledge;
}

// The fight's cast state, when a fight runs and a cast is under way.
std::optional<VornCombatCastView> castCombatView(const VornEncounterFlow* journey) {
    if (journey == nullptr || journey->combat == nullptr) return std::nullopt;
    return journey->combat->cast();
}

// The position of a party lane among the lanes taking part in the fight.
std::size_t castParticipantPosition(std::uint8_t participants, std::uint32_t lane) {
    // Counts the set bits below the lane. With participants 0b1011 and lane 3, bits 0 and 1 are
    // set and bit 2 is not, so the position is 2. The mask has eight bits, hence the second bound
    // on the loop.
    std::size_t position = 0;
    for (std::uint32_t below = 0; below < lane && below < 8; ++below) {
        if (((participants >> below) & 1U) != 0) ++position;
    }
    return position;
}

}  // namespace

// The caster remembered in the program wins as long as it is still inside the active party.
// Otherwise the search runs from the last member to the first and remembers whoever it finds. If
// nobody has a book, slot 0 is shown but not remembered. The countdown tests before it decrements,
// so an empty party skips the loop without wrapping the unsigned slot.
void VornEventFlow::initializeCaster() {
    if (!casting) return;
    const std::uint64_t members = activeMembers();
    if (program.caster < members) {
        casting->caster = program.caster;
        return;
    }
    for (std::uint64_t slot = members; slot-- > 0;) {
        // Every journey member carries a book record; the caster flag says
        // whether the character has a spell book to cast from.
        const VornCharacter& member = party.party.member(party.roster, slot);
        if (member.hasSpells.get() != 0 && member.learnedSpells.has_value()) {
            casting->caster = slot;
            program.caster = slot;
            return;
        }
    }
    casting->caster = 0;
}

// The journey has to accept the cast first: a refusal returns before the presenter or the dialog
// state is touched. CastingUi must exist before initializeCaster runs, because that method returns
// at once without it.
bool VornEventFlow::openCastingDialog() {
    if (!encounter || !encounter->beginCasting(encounter->ticket())) return false;
    if (journeyEventStarted) {
        presenter.clear();
        journeyEventStarted = false;
    }
    casting = std::make_unique<CastingUi>();
    initializeCaster();
    return true;
}

std::string VornEventFlow::castingRefusal(const std::string& code) const {
    return castingRefusalFor(code, party.party.member(party.roster, casting->caster));
}

// Turns the short codes kept as messages into the game's sentences. A string that is not a known
// code is returned as it stands, which is how ready-made notices such as the unsupported-spell
// text reach the screen. The spell name is looked up inside a lambda, so the codes that do not
// print it do not need the journey's names.
std::string VornEventFlow::castingRefusalFor(const std::string& code, const VornCharacter& caster) const {
    const VornDosText& texts = dosText();
    const auto spellName = [&] { return castSpellName(castSpellNames(*encounter), caster); };
    if (code == "disabled") {
        return vornDialogFormat(texts.scalar("IN_NO_CONDITION"), {vornLiteralText(caster.name.get())});
    }
    if (code == "SP") {
        return vornDialogFormat(texts.scalar("NOT_ENOUGH_TO_CAST"),
                                {vornDosEntry(texts, "STAT_NAMES", 11), spellName()});
    }
    if (code == "gems") {
        return vornDialogFormat(texts.scalar("NOT_ENOUGH_TO_CAST"),
                                {vornDosEntry(texts, "CONSUMABLE_NAMES", 1), spellName()});
    }
    if (code == "engaged") return vornDialogFormat(texts.scalar("CANT_CAST_WHILE_ENGAGED"), {spellName()});
    return code;
}

// Composes a frame for each projectile picture the spell may use and throws the result away; only
// its success counts. Spell 18 tries n from 2 to 5, four pictures, and any other spell just n = 2.
// It runs before confirmCasting, so a picture that is empty or whose pixel count does not match
// its width and height stops the cast before the journey has accepted it.
void VornEventFlow::castingProjectilePreflight(VornLearnedSpell spell) {
    if (!encounterComposition) throw std::runtime_error("Invalid spell projectile preflight");
    const std::uint32_t last = spell == kCastSpreadSpell ? 5 : 2;
    {
        const VornRestoreGuard::Providers providers(*encounter->guard, world);
        for (std::uint32_t n = 2; n <= last; ++n) {
            VornMonsterAppearance appearance;
            VornProjectileAppearance projectile;
            projectile.resource = vornSpellProjectile(spell, n, 0);
            projectile.visible = true;
            appearance.projectile = projectile;
            const Composition drawn = encounterComposition(ordinaryTick, appearance);
            const IndexedFrame& picture = drawn.frame;
            if (picture.width < 1 || picture.height < 1 ||
                picture.pixels.size() != static_cast<std::size_t>(picture.width) * picture.height) {
                throw std::runtime_error("Invalid spell projectile preflight");
            }
        }
    }
    // The providers are held in the inner scope and are released before the guard is checked.
    encounter->guard->check();
}

// The checks run before the journey is asked to confirm: condition, Jump's preflight, the price,
// the travel choice and the projectile pictures. Each early return leaves the step where it was,
// so the player is still at the main window and can pick another caster or spell.
void VornEventFlow::castSelectedSpell() {
    CastingUi& ui = *casting;
    const VornCharacter& caster = party.party.member(party.roster, ui.caster);
    if (!caster.canAct()) {
        ui.message = "disabled";
        return;
    }
    const std::optional<VornLearnedSpell> selected = castSpellOf(caster);
    const std::uint64_t slot = caster.selectedSpell.get();
    // Jump is tried against the map before it is paid for. Only the unsupported verdict stops it
    // here; with any other verdict the cast goes on to the price check.
    if (selected && *selected == kCastJumpSpell) {
        VornJumpOutcome jump;
        {
            const VornRestoreGuard::Providers providers(*encounter->guard, world);
            jump = vornJumpPreflight(world, camera);
        }
        encounter->guard->check();
        if (jump.verdict == VornJumpOutcome::kUnsupported) {
            ui.message = "Spell not supported yet";
            return;
        }
    }
    // A party without a purse is treated as having no gems, so a spell that costs gems is refused
    // by the check and not by a missing value.
    const std::uint32_t gems = party.purse.has_value() ? party.purse->gems.get() : 0u;
    // Without a spell in the slot the rule itself reports why.
    const VornSpellCheckStatus status = VornLearnedSpellRules::check(caster, slot, gems, false);
    switch (status) {
    case VornSpellCheckStatus::Castable:
        break;
    case VornSpellCheckStatus::NotEnoughSpellPoints:
        encounter->fmEffect(kCastRefusalSound);
        ui.message = "SP";
        return;
    case VornSpellCheckStatus::NotEnoughGems:
        encounter->fmEffect(kCastRefusalSound);
        ui.message = "gems";
        return;
    case VornSpellCheckStatus::NoSpell:
        ui.message.clear();
        return;
    default:
        ui.message = "Spell not supported yet";
        return;
    }
    // The code below dereferences the selection, so an empty one must leave here even if the check
    // let it through.
    if (!selected) return;
    const VornLearnedSpell spell = *selected;
    // On the first pass no choice is held, so the dialog opens and the cast waits. When this
    // method runs again with a choice, the test is skipped and the choice goes to confirmCasting.
    // If the dialog does not open, the cast carries on with choice 0. The dialog takes the roster
    // identity from the lanes, while ui.caster is a position in the party.
    if (castIsTravelDialogSpell(spell) && !travelChoice) {
        const std::uint8_t identity = party.party.activeOrder().lanes[ui.caster];
        if (beginTravelDialog(spell, identity, false)) return;
    }
    const std::uint32_t target = VornLearnedSpellRules::target(spell);
    if (target == kCastProjectileTarget) castingProjectilePreflight(spell);

    const VornEncounterFlow::Ticket ticket = encounter->ticket();
    if (!encounter->confirmCasting(ticket, ui.caster, slot, journeyInputGeneration, inputFrame,
                                   travelChoice.value_or(0))) {
        // The journey's notice is moved into the dialog and cleared at its source, so it is shown
        // once and cannot turn up again after a later refusal.
        if (!encounter->actionNotice.empty()) {
            ui.message = encounter->actionNotice;
            encounter->actionNotice.clear();
        }
        return;
    }
    // Nothing is left to ask, so the cast is published in the same call, with a ticket fetched
    // again after the confirmation. The cast is already confirmed by now, which is why a refusal
    // here is an exception and not a message. A spell that failed leaves a message, and
    // drawCasting shows any message in the handed-over step as the spell-failed text.
    if (target == 0 || target == 4) {
        if (!encounter->publishAwaken(encounter->ticket())) throw std::logic_error("Awaken publication failed");
        ui.step = kCastHandedOver;
        if (encounter->casting && encounter->casting->spellFailed) ui.message = "failed";
    } else if (target == kCastProjectileTarget) {
        ui.step = kCastHandedOver;
    } else if (target == kCastElementTarget) {
        ui.step = kCastElement;
    } else {
        ui.step = kCastTarget;
    }
}

// An input that does not belong to the current frame gets the old picture back and changes
// nothing. After that the order decides who takes the input: a message, then the handed-over step,
// then the step's own keys.
IndexedFrame VornEventFlow::handleCasting(const InputAction& action, std::uint64_t generation) {
    if (!casting || !encounter || !encounter->castingFrameCurrent(generation, inputFrame)) return frameCopy();
    CastingUi& ui = *casting;
    // The input that dismisses a message is used up by it. Pressing 'c' on a refusal closes the
    // scroll and does not cast again.
    if (!ui.message.empty()) {
        ui.message.clear();
        return renderEncounter(false, false, false);
    }
    // The cast belongs to the journey now, so the one thing to answer here is an information
    // screen. It is dismissed after the guard has been checked.
    if (ui.step == kCastHandedOver) {
        if (!encounter->casting || !encounter->casting->information) return frameCopy();
        encounter->guard->check();
        encounter->casting->information.reset();
        return renderEncounter(false, false, false);
    }
    const std::uint32_t k = castKey(action);
    const std::uint64_t members = activeMembers();
    // The lower bound is tested first because the subtraction is unsigned: a smaller key would
    // wrap to a huge number. With four members, kDialogMemberKey + 3 is accepted and + 4 is not.
    const bool memberKey = k >= kDialogMemberKey && k - kDialogMemberKey < members;
    const VornEncounterFlow::Ticket ticket = encounter->ticket();
    switch (ui.step) {
    case kCastMain:
        // The journey must agree to the cancel before the dialog goes, so a refusal leaves both
        // open. The reset destroys the object behind ui, which must not be used after it in this
        // branch.
        if (k == kCastKeyEscape) {
            if (!encounter->cancelCasting(ticket, generation, inputFrame)) return frameCopy();
            casting.reset();
        } else if (k == 'n') {
            ui.step = kCastList;
            ui.spellList = VornSpellListUi{};
        } else if (k == 'c') {
            castSelectedSpell();
        } else if (memberKey) {
            ui.caster = k - kDialogMemberKey;
            program.caster = ui.caster;
        }
        break;
    case kCastList: {
        if (k == kCastKeyEscape) {
            ui.step = kCastMain;
            ui.spellList.selected.reset();
            break;
        }
        // Changing the caster keeps the selected row, though the new caster's list may be shorter.
        // The confirmation below therefore compares the selection with the current number of rows.
        if (memberKey) {
            ui.caster = k - kDialogMemberKey;
            program.caster = ui.caster;
            break;
        }
        const VornCharacter& caster = party.party.member(party.roster, ui.caster);
        std::vector<std::uint64_t> rows;
        // A caster with no spell points at all gets an empty list, so there is no row to confirm.
        if (VornCharacterRules::maxSp(caster, castRulesContext(party)) != 0) {
            rows = VornLearnedSpellRules::rows(caster, false, false, camera.map);
        }
        // Scrolling comes first, so a row key is read against the list's new position. The
        // selection is an index into rows, and rows holds spell slots: with rows {4, 9}, selected
        // 1 remembers slot 9. If the journey refuses to remember it, the list stays open with its
        // selection.
        ui.spellList.scroll(k, rows.size());
        if (const std::optional<std::uint64_t> row = ui.spellList.row(k, rows.size())) ui.spellList.selected = row;
        if ((k == 's' || k == kCastKeyEnter) && ui.spellList.selected && *ui.spellList.selected < rows.size()) {
            const auto slot = static_cast<std::uint32_t>(rows[*ui.spellList.selected]);
            if (!encounter->rememberSpell(ticket, ui.caster, slot)) return frameCopy();
            ui.step = kCastMain;
            ui.spellList.selected.reset();
        }
        break;
    }
    case kCastTarget: {
        // Escape passes on an empty member, and any other key that names no member is ignored, so
        // the step keeps waiting.
        std::optional<std::uint64_t> member;
        if (memberKey) {
            member = k - kDialogMemberKey;
        } else if (k != kCastKeyEscape) {
            break;
        }
        // Read before the answer is given, because the answer may change or end the cast; that is
        // also why encounter->casting is tested again afterwards.
        const bool itemSpell =
            member && encounter->casting && VornLearnedSpellRules::target(encounter->casting->spell) == kCastItemTarget;
        if (!encounter->respondCastingTarget(ticket, member, generation, inputFrame)) break;
        // A spell on an item asks for the item in its own dialog; its answer
        // goes to the journey, and the dialog hands the cast back here.
        if (itemSpell && encounter->casting && encounter->casting->spellItemPending) {
            openSpellItems(static_cast<std::uint8_t>(encounter->casting->spell), *member);
            ui.step = kCastItem;
            break;
        }
        ui.step = kCastHandedOver;
        if (encounter->casting && encounter->casting->spellFailed) ui.message = "failed";
        break;
    }
    case kCastElement: {
        // The same pattern as the target step: a valid element or an empty answer on Escape goes
        // to the journey, other keys are dropped, and the step moves on only if the journey
        // accepts.
        const std::optional<std::size_t> element = vornElementSelection(k);
        if (!element && k != kCastKeyEscape) break;
        if (encounter->respondCastingTarget(ticket, element, generation, inputFrame)) ui.step = kCastHandedOver;
        break;
    }
    default:
        break;
    }
    return renderEncounter(false, false, false);
}

// The spell items dialog covers everything else, then comes this dialog, and without either the
// fight's cast is drawn. castingDialogInput tests in the same order, so that the accepted keys
// belong to the screen that is shown; change both together.
IndexedFrame VornEventFlow::drawCasting(const IndexedFrame& base) const {
    if (spellItemsOpen) return drawSpellItems(base);
    if (!casting) return drawCombatCasting(base);
    const CastingUi& ui = *casting;
    const VornDosText& texts = dosText();
    IndexedFrame picture = base;
    if (party.gameplayContext.has_value()) {
        picture = drawVornProtectionCorners(base, *party.gameplayContext, drawDialogSprite);
    }
    if (ui.step == kCastItem) return base;
    if (ui.step == kCastHandedOver) {
        if (encounter && encounter->casting && encounter->casting->information) {
            return drawVornSpellInformation(texts, base, *font, *encounter->casting->information, drawDialogSprite);
        }
        if (!ui.message.empty()) {
            return drawVornErrorScroll(base, *font, std::string(texts.scalar("SPELL_FAILED")), false);
        }
        return base;
    }
    const VornLearnedSpellNames names = castSpellNames(*encounter);
    const VornCharacter& caster = party.party.member(party.roster, ui.caster);
    if (ui.step == kCastElement) {
        VornCharacter shown = caster;
        // The cast has been confirmed by the time the element is asked for, so the window is drawn
        // from a copy of the caster holding the spell points from before the cast. The real
        // character is not changed.
        if (encounter->casting) shown.currentSp = encounter->casting->spBefore;
        picture = drawVornCast(texts, picture, *font, shown, ui.caster, names, drawDialogSprite);
        picture = drawVornElement(texts, picture, *font, drawDialogSprite);
        return picture;
    }
    if (ui.step == kCastTarget) {
        picture = drawVornSpellTarget(texts, picture, *font);
    } else {
        picture = drawVornCast(texts, picture, *font, caster, ui.caster, names, drawDialogSprite);
        if (ui.step == kCastList) {
            const unsigned gold = party.purse.has_value() ? party.purse->gold.get() : 0u;
            picture = drawVornSpellList(texts, picture, *font, caster, names, ui.spellList, gold, false, false,
                                        drawDialogSprite, static_cast<unsigned>(castRulesContext(party).year),
                                        camera.map);
        }
    }
    // Drawn last so that the scroll lies over the windows. castingRefusal turns the stored code
    // into its sentence at this point, using the caster now chosen.
    if (!ui.message.empty()) picture = drawVornScrollCutToFit(picture, *font, castingRefusal(ui.message), false);
    return picture;
}

std::shared_ptr<const DialogInput> VornEventFlow::castingDialogInput() const {
    if (spellItemsOpen) return spellItemsInput();
    if (!casting) return combatCastingInput();
    const CastingUi& ui = *casting;
    const DialogInput acknowledge = castAcknowledgeInput();
    // With an information screen or a message, any key or click will do. Otherwise this step
    // accepts nothing, and the empty input says so.
    if (ui.step == kCastHandedOver) {
        const bool information = encounter && encounter->casting && encounter->casting->information;
        return std::make_shared<const DialogInput>(information || !ui.message.empty() ? acknowledge : DialogInput{});
    }
    if (!ui.message.empty()) return std::make_shared<const DialogInput>(acknowledge);
    switch (ui.step) {
    case kCastMain: return std::make_shared<const DialogInput>(vornCastInput(true));
    case kCastList: return std::make_shared<const DialogInput>(vornSpellListInput(true, true));
    case kCastTarget: return std::make_shared<const DialogInput>(vornSpellTargetInput());
    case kCastElement: return std::make_shared<const DialogInput>(vornElementInput());
    case kCastItem:
    default: return std::make_shared<const DialogInput>(DialogInput{});
    }
}

// Decides whether an action belongs to the fight's cast. Once a cast is under way it takes every
// action; before that, it takes the cast action, and Quick Fight when the fight is in phase 1 and
// the acting member's setting is the casting one. A negative participant is turned away before it
// is converted to an unsigned lane.
bool VornEventFlow::combatCastingTakes(const InputAction& action) const {
    if (!journeyOpen() || encounter->combat == nullptr) return false;
    const VornCombat& combat = *encounter->combat;
    if (combat.cast() || vornActionIs<CastSpellAction>(action)) return true;
    if (!vornActionIs<QuickFightAction>(action) || combat.phase() != 1 || combat.participant() < 0) return false;
    const auto lane = static_cast<std::size_t>(combat.participant());
    if (lane >= party.party.members.size()) return false;
    return party.party.member(party.roster, lane).quickFightOption.get() == kCombatQuickFightCast;
}

IndexedFrame VornEventFlow::handleCombatCasting(const InputAction& action, std::uint64_t generation) {
    if (!encounter || encounter->combat == nullptr) return frameCopy();
    // Checked before the fight takes the answer: inside its operation a
    // failure would only fail the fight.
    if (!encounter->learnedSpellNameProvider) throw std::runtime_error("Missing learned names provider");
    // The action is first read the way the fight would read it, and the pictures are tried only if
    // it means Cast in the window stage. Other answers, such as a change of caster, load nothing.
    if (const std::optional<VornCombatCastView> shown = castCombatView(encounter.get());
        shown && shown->stage == kCombatCastWindow) {
        const std::optional<VornEncounterFlow::CastDialogInput> answer =
            VornEncounterFlow::castDialogInput(action, *shown, encounter->combat->participants());
        if (answer && answer->input == VornCombatCastInput::Cast) combatCastingPreflight(*shown);
    }
    if (!encounter->respondCombatCast(action, generation, inputFrame, [this] { return combatCastingNames(); })) {
        return frameCopy();
    }
    // A spell on an item asks which item in the spell items dialog, whose
    // answer comes back here as the fight's dialog key.
    if (const std::optional<VornCombatCastView> view = castCombatView(encounter.get());
        view && view->stage == kCombatCastItem && !spellItemsOpen && view->itemSpellMember) {
        openSpellItems(static_cast<std::uint8_t>(view->result.spell), *view->itemSpellMember);
    }
    return renderEncounter(false, false, false);
}

VornLearnedSpellNames VornEventFlow::combatCastingNames() {
    if (!encounter->learnedSpellNameProvider) throw std::runtime_error("Missing learned names provider");
    return encounter->learnedSpellNameProvider();
}

void VornEventFlow::combatCastingPreflight(const VornCombatCastView& view) {
    // The view carries a roster number, so the caster is read straight from the roster and not
    // through the party's order.
    const std::optional<VornLearnedSpell> spell = castSpellOf(party.roster.characters.at(view.roster));
    if (!spell || VornLearnedSpellRules::target(*spell) != kCastProjectileTarget) return;
    // The shot's pictures are loaded before the fight pays for it, so that a
    // missing picture fails the cast before anything is spent. The fight's
    // guard owns the world meanwhile.
    if (!encounterComposition) throw std::runtime_error("Invalid spell preflight");
    // Unlike the preflight outside combat, the projectile is aimed at the fight's selected target,
    // so the composed frame is the one for that monster. The guard is entered through
    // guardCallback, which keeps the whole loop inside a single guarded call.
    const std::optional<VornMonsterIdentity> target = encounter->combat->selectedTarget();
    const std::uint32_t last = *spell == kCastSpreadSpell ? 5 : 2;
    encounter->guardCallback(encounter->ticket(), [&] {
        for (std::uint32_t n = 2; n <= last; ++n) {
            VornMonsterAppearance appearance;
            VornProjectileAppearance projectile;
            projectile.resource = vornSpellProjectile(*spell, n, 0);
            projectile.visible = true;
            projectile.targetMonster = target;
            appearance.projectile = projectile;
            const IndexedFrame picture = encounterComposition(ordinaryTick, appearance).frame;
            if (picture.width < 1 || picture.height < 1 ||
                picture.pixels.size() != static_cast<std::size_t>(picture.width) * picture.height) {
                throw std::runtime_error("Invalid spell preflight");
            }
        }
    });
}

// Draws from the fight's view alone; this class keeps no step of its own for a cast in combat. The
// outcome stage is settled first because it has its own screens, and a cast that succeeded without
// information adds nothing to the base picture.
IndexedFrame VornEventFlow::drawCombatCasting(const IndexedFrame& base) const {
    const std::optional<VornCombatCastView> view = castCombatView(encounter.get());
    if (!view) return base;
    const VornDosText& texts = dosText();
    const VornCharacter& caster = party.roster.characters.at(view->roster);
    if (view->stage == kCombatCastOutcome) {
        if (view->information) {
            return drawVornSpellInformation(texts, base, *font, *view->information, drawDialogSprite);
        }
        if (!view->result.failed) return base;
        // The outcome names the spell the fight settled, which for an item
        // is the item's spell, not the caster's selected one.
        const VornLearnedSpellNames names = castSpellNames(*encounter);
        const std::string failure =
            view->message == "engaged"
                ? vornDialogFormat(texts.scalar("CANT_CAST_WHILE_ENGAGED"),
                                   {view->result.spell < names.names.size()
                                        ? vornLiteralText(names.names[view->result.spell])
                                        : std::string()})
                : std::string(texts.scalar("SPELL_FAILED"));
        return drawVornScrollCutToFit(base, *font, failure, false);
    }
    // Stages outside this list have no window here. The item stage is one of them, since the spell
    // items dialog draws its question.
    const bool shown = view->stage == kCombatCastList || view->stage == kCombatCastWindow ||
                       view->stage == kCombatCastTarget || view->stage == kCombatCastElement;
    if (!shown) return base;
    IndexedFrame picture = base;
    if (party.gameplayContext.has_value()) {
        picture = drawVornProtectionCorners(base, *party.gameplayContext, drawDialogSprite);
    }
    const VornLearnedSpellNames names = castSpellNames(*encounter);
    // The window is given the caster's place among those fighting, which differs from the lane as
    // soon as a lower lane is left out.
    const std::size_t slot = castParticipantPosition(encounter->combat->participants(), view->casterLane);
    if (view->stage == kCombatCastElement) {
        // A cast that never showed its window (Quick Fight, an item) shows
        // the chooser alone.
        if (!view->quick) {
            VornCharacter spent = caster;
            spent.currentSp = static_cast<std::uint16_t>(view->result.spBefore);
            picture = drawVornCast(texts, picture, *font, spent, slot, names, drawDialogSprite);
        }
        return drawVornElement(texts, picture, *font, drawDialogSprite);
    }
    if (view->stage == kCombatCastTarget) {
        picture = drawVornSpellTarget(texts, picture, *font);
    } else {
        picture = drawVornCast(texts, picture, *font, caster, slot, names, drawDialogSprite);
        if (view->stage == kCombatCastList) {
            // The scroll position and the selection live in the fight, so the list's state is
            // rebuilt from the view for each drawing.
            VornSpellListUi list;
            list.first = view->firstRow;
            if (view->rowSelected) list.selected = view->selectedRow;
            const unsigned gold = party.purse.has_value() ? party.purse->gold.get() : 0u;
            picture = drawVornSpellList(texts, picture, *font, caster, names, list, gold, false, false,
                                        drawDialogSprite, static_cast<unsigned>(castRulesContext(party).year),
                                        camera.map);
        }
    }
    if (!view->message.empty()) {
        picture = drawVornScrollCutToFit(picture, *font, castingRefusalFor(view->message, caster), false);
    }
    return picture;
}

// Null means that no cast is under way, while an empty DialogInput means a cast that accepts no
// key at this stage. A message outranks the stage, so it has to be acknowledged before the
// window's own keys work again.
std::shared_ptr<const DialogInput> VornEventFlow::combatCastingInput() const {
    const std::optional<VornCombatCastView> view = castCombatView(encounter.get());
    if (!view) return nullptr;
    if (!view->message.empty()) return std::make_shared<const DialogInput>(castAcknowledgeInput());
    switch (view->stage) {
    case kCombatCastList: return std::make_shared<const DialogInput>(vornSpellListInput(true, false));
    case kCombatCastWindow: return std::make_shared<const DialogInput>(vornCastInput(false));
    case kCombatCastTarget: return std::make_shared<const DialogInput>(vornSpellTargetInput());
    case kCombatCastOutcome:
        if (view->information || view->result.failed) {
            return std::make_shared<const DialogInput>(castAcknowledgeInput());
        }
        return std::make_shared<const DialogInput>(DialogInput{});
    case kCombatCastElement: return std::make_shared<const DialogInput>(vornElementInput());
    default: return std::make_shared<const DialogInput>(DialogInput{});
    }
}

}  // namespace kestrin
