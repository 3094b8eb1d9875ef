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

constexpr std::uint32_t kCastMain = 0;
constexpr std::uint32_t kCastList = 1;
constexpr std::uint32_t kCastTarget = 2;
constexpr std::uint32_t kCastElement = 3;
constexpr std::uint32_t kCastHandedOver = 4;
constexpr std::uint32_t kCastItem = 5;

constexpr std::uint32_t kCastKeyForward = 272;
constexpr std::uint32_t kCastKeyBack = 273;
constexpr std::uint32_t kCastKeyEnter = 13;
constexpr std::uint32_t kCastKeyEscape = 27;

// The spell shown when a caster has no category or no spell in the slot.
constexpr VornLearnedSpell kCastNoSpell = 76;
constexpr VornLearnedSpell kCastJumpSpell = 40;
constexpr VornLearnedSpell kCastSpreadSpell = 18;
constexpr std::uint32_t kCastProjectileTarget = 3;
constexpr std::uint32_t kCastElementTarget = 2;
constexpr std::uint32_t kCastItemTarget = 6;
constexpr std::uint32_t kCastRefusalSound = 21;

// An action as a dialog key of the cast screens; 0 for anything else.
std::uint32_t castKey(const InputAction& action) {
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

bool castIsTravelDialogSpell(VornLearnedSpell spell) { return spell == 44 || spell == 69 || spell == 71; }

VornLearnedSpellNames castSpellNames(const VornEncounterFlow& journey) {
    if (!journey.guard || !journey.guard->spellNames) return {};
    return *journey.guard->spellNames;
}

// The caster's selected spell, or none without a class category or a
// spell in its slot.
std::optional<VornLearnedSpell> castSpellOf(const VornCharacter& character) {
    const auto category =
        VornLearnedSpellRules::categoryForClass(static_cast<VornCharacterClass>(character.characterClass.get()));
    if (!category) return std::nullopt;
    return VornLearnedSpellRules::spellForSlot(*category, character.selectedSpell.get());
}

std::string castSpellName(const VornLearnedSpellNames& names, const VornCharacter& character) {
    const std::size_t spell = castSpellOf(character).value_or(kCastNoSpell);
    return spell < names.names.size() ? vornLiteralText(names.names[spell]) : std::string();
}

VornCharacterRulesContext castRulesContext(const VornPartyState& party) {
    VornCharacterRulesContext rules;
    if (party.gameplayContext.has_value()) rules.year = (*party.gameplayContext).year.get();
    return rules;
}

}  // namespace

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
    const VornCharacter& caster = party.party.member(party.roster, casting->caster);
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
    encounter->guard->check();
}

void VornEventFlow::castSelectedSpell() {
    CastingUi& ui = *casting;
    const VornCharacter& caster = party.party.member(party.roster, ui.caster);
    if (!caster.canAct()) {
        ui.message = "disabled";
        return;
    }
    const std::optional<VornLearnedSpell> selected = castSpellOf(caster);
    const std::uint64_t slot = caster.selectedSpell.get();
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
    if (!selected) return;
    const VornLearnedSpell spell = *selected;
    if (castIsTravelDialogSpell(spell) && !travelChoice) {
        const std::uint8_t identity = party.party.activeOrder().lanes[ui.caster];
        if (beginTravelDialog(spell, identity, false)) return;
    }
    const std::uint32_t target = VornLearnedSpellRules::target(spell);
    if (target == kCastProjectileTarget) castingProjectilePreflight(spell);

    const VornEncounterFlow::Ticket ticket = encounter->ticket();
    if (!encounter->confirmCasting(ticket, ui.caster, slot, journeyInputGeneration, inputFrame,
                                   travelChoice.value_or(0))) {
        if (!encounter->actionNotice.empty()) {
            ui.message = encounter->actionNotice;
            encounter->actionNotice.clear();
        }
        return;
    }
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

IndexedFrame VornEventFlow::handleCasting(const InputAction& action, std::uint64_t generation) {
    if (!casting || !encounter || !encounter->castingFrameCurrent(generation, inputFrame)) return frameCopy();
    CastingUi& ui = *casting;
    if (!ui.message.empty()) {
        ui.message.clear();
        return renderEncounter(false, false, false);
    }
    if (ui.step == kCastHandedOver) {
        if (!encounter->casting || !encounter->casting->information) return frameCopy();
        encounter->guard->check();
        encounter->casting->information.reset();
        return renderEncounter(false, false, false);
    }
    const std::uint32_t k = castKey(action);
    const std::uint64_t members = activeMembers();
    const bool memberKey = k >= kDialogMemberKey && k - kDialogMemberKey < members;
    const VornEncounterFlow::Ticket ticket = encounter->ticket();
    switch (ui.step) {
    case kCastMain:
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
        if (memberKey) {
            ui.caster = k - kDialogMemberKey;
            program.caster = ui.caster;
            break;
        }
        const VornCharacter& caster = party.party.member(party.roster, ui.caster);
        std::vector<std::uint64_t> rows;
        if (VornCharacterRules::maxSp(caster, castRulesContext(party)) != 0) {
            rows = VornLearnedSpellRules::rows(caster, false, false, camera.map);
        }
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
        std::optional<std::uint64_t> member;
        if (memberKey) {
            member = k - kDialogMemberKey;
        } else if (k != kCastKeyEscape) {
            break;
        }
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

IndexedFrame VornEventFlow::drawCasting(const IndexedFrame& base) const {
    if (!casting) return base;
    const CastingUi& ui = *casting;
    const VornDosText& texts = dosText();
    IndexedFrame picture = base;
    if (party.gameplayContext.has_value()) {
        picture = drawVornProtectionCorners(base, *party.gameplayContext, drawDialogSprite);
    }
    if (ui.step == kCastItem) return spellItemsOpen ? drawSpellItems(base) : base;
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
    if (!ui.message.empty()) picture = drawVornErrorScroll(picture, *font, castingRefusal(ui.message), false);
    return picture;
}

std::shared_ptr<const DialogInput> VornEventFlow::castingDialogInput() const {
    if (!casting) return nullptr;
    const CastingUi& ui = *casting;
    DialogInput acknowledge;
    acknowledge.anyKey = true;
    acknowledge.anyClick = true;
    acknowledge.contextFlag = true;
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

}  // namespace kestrin
