// The texts the exploration flow draws over the game screen: the journey's
// status (where the party stands, what threatens it, the last step's
// outcome and one block per member), the one-line player message after a
// refusal or failure, and the combat panel. Pure reads of the flow, the
// combat, the world and the party; nothing here changes state.
#include <cstdint>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>

#include "flow/journey/encounter_flow.h"
#include "formats/text_renderer.h"
#include "model/party_state.h"
#include "model/world.h"
#include "rules/ranged_shot.h"
#include "rules/regional_content.h"

namespace kestrin {

namespace {

// Indexed by a facing or direction value: 0 is N, 1 is E, 2 is S and 3 is W. Users mask the index
// with 3, which keeps it inside the four letters.
constexpr std::string_view kFacingLetters = "NESW";
// The equipped-slot byte of a weapon worn in the missile slot.
constexpr std::uint8_t kMissileFrame = 4;

// The engagement value that, outside combat, marks exploration as stopped; the stop cause then
// says why.
constexpr std::uint32_t kEngagementStopped = 2;
constexpr auto kCauseDefeat = static_cast<std::uint32_t>(VornEncounterStop::NobodyActs);

// Combat phases the texts tell apart.
constexpr std::uint32_t kNoticeMemberTurn = 1;
// Defeat, support stop and failure must stay adjacent and in this order, because consequenceNotice
// treats the range from kDefeatPhase to kFailedPhase as the phases in which play is unavailable.
constexpr std::uint32_t kDefeatPhase = 10;
constexpr std::uint32_t kSupportStopPhase = 11;
constexpr std::uint32_t kFailedPhase = 12;

// Result action kinds (the impact of an attack).
constexpr std::uint32_t kAttackPending = 2;
// An impact of 0 means there is nothing to report. The combat panel shows any nonzero value other
// than pending or miss as a hit.
constexpr std::uint32_t kMiss = 3;

// A character's name as the DOS text renderer must see it: every byte shown
// literally.
std::string noticeName(const VornPartyState& party, std::size_t rosterId) {
    return vornLiteralText(party.roster.at(rosterId).name.get());
}

// An actor without a monster record gives an empty name; the lines that use it still show the hit
// points.
std::string noticeMonsterName(const VornActor& actor) { return actor.record ? actor.record->name() : std::string(); }

// Conditions are stored as numbers, and any nonzero value counts as having the condition.
bool noticeCondition(const VornCharacter& character, VornCondition condition) {
    return character.conditions[static_cast<std::size_t>(condition)].get() != 0;
}

// The damage records a result holds: its count may claim more than it
// carries, so only the held ones are listed.
std::size_t noticeInjuries(const VornCombatResult& result) {
    const std::size_t held =
        VornCombatResult::kInlineInjuries + (result.moreInjuries ? result.moreInjuries->size() : 0);
    return std::min<std::size_t>(result.injuryCount, held);
}

// Words for the failure code of a combat result, used once the fight has reached its support-stop
// or failed phase. Zero and unlisted codes get the default text.
std::string_view failureModeText(std::uint32_t failure) {
    switch (failure) {
    case 1: return "state/resource changed";
    case 2: return "preparation failed";
    case 3: return "time boundary";
    case 4: return "presentation failed";
    case 5: return "numeric limit";
    default: return "unsupported combat";
    }
}

// Words for the cause that stopped exploration. The numbering differs from failureModeText: 2 is a
// time boundary here but a failed preparation there, so the two tables cannot be swapped.
std::string_view stopCauseText(std::uint32_t cause) {
    switch (cause) {
    case 1: return "regional boundary";
    case 2: return "time boundary";
    case 3: return "unsupported content";
    case 4: return "preparation failed";
    case 5: return "presentation failed";
    case 6: return "numeric limit";
    case 7: return "ranged operation";
    case 8: return "combat contact";
    default: return "unsupported operation";
    }
}

// Both treasure lines of the exploration status: dormant items, or what is
// ready to be taken.
void treasureLines(std::ostream& out, const VornTreasureStaging& staging) {
    // Treasure is owed when the staging is marked ready or holds any gold or gems. A ready staging
    // with neither still prints "+0 gold, +0 gems". Items stored without anything owed are
    // reported as dormant, and with neither the function writes nothing.
    const bool owed = staging.ready.get() || staging.gold.get() != 0 || staging.gems.get() != 0;
    if (staging.storedItems() && !owed) {
        out << "Dormant items; no gold owed\n";
    }
    if (owed) {
        out << "Ready treasure: +" << staging.gold.get() << " gold, +" << staging.gems.get() << " gems\n";
    }
}

// At most one line about the last presented combat step: a run, pending
// treasure, damage to the party or a monster's action.
void presentedLine(std::ostream& out, const VornCombatResult& result, const VornPartyState& party,
                   const VornTreasureStaging& staging) {
    // The order of the tests is the priority: a run hides a drop, a drop hides damage, and damage
    // hides a monster's action. A run whose roll is still 0 does not count and falls through to
    // the later tests.
    if (result.operation == static_cast<std::uint32_t>(VornCombatOperation::Run) && result.runValue != 0) {
        out << noticeName(party, result.actingMember) << (result.runSucceeded != 0 ? " escaped" : " Run failed")
            << " (" << result.runValue << ")\n";
    } else if (result.dropPresent != 0) {
        const std::string_view item = result.dropOutcome == 1   ? "item produced"
                                      : result.dropOutcome == 2 ? "full category: lost"
                                                                : "no item";
        // The amounts come from the staging and not from the result, so they show the whole
        // pending total and not just this drop.
        out << "Treasure pending " << staging.gold.get() << " gold, " << staging.gems.get() << " gems; " << item
            << '\n';
    } else if (result.injuryCount != 0) {
        out << "Damage " << result.damage << "; items changed " << result.itemChangeCount << '\n';
    } else if (result.actingMonster.has_value() && result.impact != 0) {
        out << "Actor " << result.actingMonster->index << (result.impact == kMiss ? " missed" : " damage ")
            << result.damage << '\n';
    }
}

// The sum of a result's damage records for one character.
std::int64_t damageTo(const VornCombatResult& result, std::size_t rosterId) {
    // One character can appear in several records, so the amounts are added up: records of 4 and 7
    // for the same identity give 11. The 64-bit sum leaves room for large values.
    std::int64_t sum = 0;
    for (std::size_t index = 0; index < noticeInjuries(result); ++index) {
        const VornInjuryRecord injury = result.injury(index);
        if (injury.identity == rosterId) {
            sum += injury.damage;
        }
    }
    return sum;
}

// Removes one newline at most and accepts an empty text, so callers need not know whether their
// last line was written.
void dropFinalNewline(std::string& text) {
    if (!text.empty() && text.back() == '\n') {
        text.pop_back();
    }
}

}  // namespace

std::string VornEncounterFlow::notice() const { return journeyMode ? consequenceNotice() : std::string(); }

std::string VornEncounterFlow::playerNotice() const {
    // A failure of the flow outranks everything else, including the message of a fight that is
    // still present.
    if (failed) {
        return "The game could not continue. Restart your last save.";
    }
    if (!combat) {
        // The unsupported text is for an engagement stopped by something other than defeat. After
        // a defeat, or while exploration goes on, the last action's own message is returned, which
        // may be empty.
        if (encounterState.engagement.get() != kEngagementStopped || encounterState.cause.get() == VornEncounterStop::NobodyActs) {
            return actionNotice;
        }
        return "This action is not supported yet.";
    }
    // Two phases replace the combat message with a fixed text; defeat is not one of them and keeps
    // the message combat left.
    switch (combat->phase()) {
    case kFailedPhase: return "Combat could not continue. Restart your last save.";
    case kSupportStopPhase: return "This combat action is not supported yet.";
    default: return combatMessage;
    }
}

std::string VornEncounterFlow::combatNotice() const {
    // Only asked for while a fight runs; without one there is no panel.
    if (!combat) {
        return {};
    }
    // The live result supplies just the minute in this panel. The action and damage lines further
    // down come from presentedResult, the step that has been shown to the player.
    const VornCombatResult result = combat->result();
    std::ostringstream out;
    if (!combatMessage.empty()) {
        out << combatMessage << '\n';
    }
    out << "T=" << result.minute << " | Unsaveable | Esc exits\n";

    // Phases without a case of their own, such as 2 or 3, fall to the default and read as attack
    // preparation.
    switch (combat->phase()) {
    case kNoticeMemberTurn: {
        // Lanes count from 0 and the text from 1, so lane 0 is shown as F1. The active order turns
        // the lane into the roster id needed for the name.
        const auto lane = static_cast<std::size_t>(combat->participant());
        out << 'F' << lane + 1 << ' ' << noticeName(party, party.party.activeOrder().at(lane))
            << ": Space Attack / B Block / C Cast\n";
        break;
    }
    case 4: out << "Enemy attack pending (automatic)\n"; break;
    case 5: out << "Next round pending (automatic)\n"; break;
    case 8: out << "Enemy defeated; victory end pending\n"; break;
    case 9: out << "VICTORY\n"; break;
    case kDefeatPhase: out << "DEFEAT - no healing or XP\n"; break;
    case kSupportStopPhase: out << "SUPPORT STOP - encounter cannot continue\n"; break;
    case kFailedPhase: out << "FAILED - encounter cannot continue\n"; break;
    default: out << "Attack preparation pending (automatic)\n"; break;
    }

    // The region's sixth monster stands for the fight's regional content.
    const std::vector<VornActor>& regional = world.session.monsters(VornRegionalContent::kMap);
    // The sixth monster has index 5, so the list must hold more than five; a shorter one just
    // leaves the line out.
    if (regional.size() > 5) {
        out << noticeMonsterName(regional[5]) << " HP " << regional[5].hp.get() << '\n';
    }

    const VornCombatResult& shown = presentedResult;
    // Roster ids start at 0, so actingMember alone cannot say whether a member acted. The separate
    // presence field decides that here and for the attack line below.
    const bool memberActed = shown.actingMemberPresent != 0;
    if (shown.operation == static_cast<std::uint32_t>(VornCombatOperation::Block) && memberActed) {
        out << noticeName(party, shown.actingMember) << " blocks.\n";
    }
    // Builds one line from up to three parts: the attacker, the member hit if there is one, and
    // the outcome. Without an acting member the attacker is called Enemy.
    if (shown.impact != 0) {
        out << (memberActed ? noticeName(party, shown.actingMember) : std::string("Enemy"));
        if (shown.memberHit != 0) {
            out << " -> " << noticeName(party, shown.hitMember);
        }
        if (shown.impact == kAttackPending) {
            out << " attack pending\n";
        } else if (shown.impact == kMiss) {
            out << " misses\n";
        } else {
            out << " hits: " << shown.damage << " damage\n";
        }
    }

    // Remembers whether anything was written on this line, so that its newline is added after a
    // critical mark, an injury or both, but not when there was neither.
    bool damageLine = shown.presentationMark != 0;
    if (damageLine) {
        out << "Critical: ";
    }
    for (std::size_t index = 0; index < noticeInjuries(shown); ++index) {
        const VornInjuryRecord injury = shown.injury(index);
        // The separator goes before every entry but the first: damage of 4 leaving 11 and then 7
        // leaving 4 reads "-4 HP 11; -7 HP 4".
        out << (index == 0 ? "" : "; ") << '-' << injury.damage << " HP " << injury.hpAfter;
        damageLine = true;
    }
    if (damageLine) {
        out << '\n';
    }
    // The count is printed as reported, without a limit, because no change record is read here.
    if (shown.itemChangeCount != 0) {
        out << "Changed items: " << shown.itemChangeCount << " slots\n";
    }
    out << '\n';

    const auto order = party.party.activeOrder();
    for (std::size_t lane = 0; lane < order.count; ++lane) {
        const std::size_t rosterId = order.at(lane);
        const VornCharacter& character = party.roster.at(rosterId);
        out << noticeName(party, rosterId) << " HP " << static_cast<std::int16_t>(character.currentHp.get()) << '\n';
        bool any = false;
        // Walks the sixteen condition slots by index; that index is also the VornCondition value
        // used to look up the name.
        for (std::size_t condition = 0; condition < 16; ++condition) {
            if (character.conditions[condition].get() == 0) {
                continue;
            }
            out << (any ? " + " : "");
            any = true;
            // The short form appears when the character is both unconscious and dead;
            // unconsciousness alone gets its full name.
            if (condition == static_cast<std::size_t>(VornCondition::Unconscious) &&
                noticeCondition(character, VornCondition::Dead)) {
                out << "Uncon.";
            } else {
                out << vornConditionName(static_cast<VornCondition>(condition));
            }
        }
        if (!any) {
            out << "Good";
        }
        // Experience comes from impactResult, not from the presented step. Both branches end the
        // condition line and add one more, empty or with XP, so every member block is three lines
        // high.
        if (impactResult.memberEffectCount != 0) {
            std::int64_t gain = 0;
            const std::size_t awards =
                std::min<std::size_t>(impactResult.memberEffectCount, impactResult.memberEffects.size());
            for (std::size_t award = 0; award < awards; ++award) {
                const VornMemberEffect& effect = impactResult.memberEffects[award];
                if (effect.identity == rosterId) {
                    // This assigns and does not add, so with several effects for one member the
                    // last one counts. Widening to 64 bits comes before the subtraction. From 100
                    // to 150 gives 50, and a member without an effect keeps 0.
                    gain = static_cast<std::int64_t>(effect.after) - effect.before;
                }
            }
            out << "\nXP +" << gain << '\n';
        } else {
            out << "\n\n";
        }
    }

    std::string text = out.str();
    dropFinalNewline(text);
    return text;
}

// Builds the status from a headline, a body for combat or exploration, optional antidote and
// disengagement lines, and one block per active member. The flag for unavailable play, worked out
// early, switches off the prompts and optional lines but not the headline or the member blocks.
std::string VornEncounterFlow::consequenceNotice() const {
    std::ostringstream out;
    // Phase 0 stands for having no fight, so the value can be compared without testing combat
    // again.
    const std::uint32_t combatPhase = combat ? combat->phase() : 0;
    const std::uint32_t engagement = encounterState.engagement.get();
    const auto cause = static_cast<std::uint32_t>(encounterState.cause.get());
    const std::uint16_t minute = party.gameplayContext ? party.gameplayContext->minutes.get() : std::uint16_t{0};

    out << '(' << camera.x << ',' << camera.y << ") " << kFacingLetters[static_cast<std::size_t>(camera.facing) & 3]
        << " T=" << minute;

    // Stays true when the flow has failed. Otherwise a fight decides by its phase, so 9 is still
    // available and 10 to 12 are not; without a fight, a stopped engagement makes play
    // unavailable.
    bool unavailable = true;
    if (!failed) {
        unavailable = combat ? (combatPhase >= kDefeatPhase && combatPhase <= kFailedPhase)
                             : engagement == kEngagementStopped;
    }
    // The fight's own stop or failure is tested before the general failed flag because its result
    // carries a specific reason, which the plain failure text would hide.
    if (combat && (combatPhase == kSupportStopPhase || combatPhase == kFailedPhase)) {
        out << (combatPhase == kFailedPhase ? " FAILED: " : " SUPPORT STOP: ")
            << failureModeText(combat->result().failure);
    } else if (combat && combatPhase == kDefeatPhase) {
        out << " DEFEAT";
    } else if (cause == kCauseDefeat) {
        // The stored cause still reports defeat when no fight is present, and it is tested before
        // the failed flag.
        out << " DEFEAT";
    } else if (failed) {
        out << " FAILED: state/resource or preparation";
    } else if (unavailable) {
        // The final phases of a fight and a failed flow were handled above, so this branch is
        // reached only without combat and with a stopped engagement. That is when the cause
        // describes the stop.
        out << " SUPPORT STOP: " << stopCauseText(cause);
    } else {
        out << (combat ? " Combat" : " Quiet/approach");
    }

    // A party without a purse is shown with zero gold and gems, so the headline keeps its form.
    const std::uint32_t gold = party.purse ? party.purse->gold.get() : 0;
    const std::uint32_t gems = party.purse ? party.purse->gems.get() : 0;
    out << " G" << gold << '/' << gems << '\n';

    if (unavailable) {
        out << "Gameplay unavailable. Esc exits; restart last save.\n";
    }
    const VornTreasureStaging& staging = world.activeStaging->staging;
    const auto order = party.party.activeOrder();

    if (combat) {
        if (!combatMessage.empty()) {
            out << combatMessage << '\n';
        }
        if (!unavailable) {
            if (combatPhase == kNoticeMemberTurn) {
                const auto lane = static_cast<std::size_t>(combat->participant());
                out << noticeName(party, order.at(lane)) << ": A/B; C Cast; R Run; 1-3 target\n";
            } else {
                out << "Automatic combat / End\n";
            }
            const auto contacts = combat->contacts();
            const std::optional<VornMonsterIdentity> selected = combat->selectedTarget();
            // The printed number is the slot plus one, and empty slots are skipped without
            // renumbering. With slots 0 and 2 filled the lines start with 1 and 3, which keeps
            // them in step with the 1-3 target keys.
            for (std::size_t slot = 0; slot < contacts.size(); ++slot) {
                if (!contacts[slot]) {
                    continue;
                }
                // The actor is looked up through the map in the contact's identity, not the
                // camera's map, and its hit points are read from the session's monster list.
                const VornActor& actor = world.session.monsters(contacts[slot]->identity.map).at(contacts[slot]->index);
                // With no target selected the optional is empty and equals no identity, so no line
                // gets the marker.
                out << (selected == contacts[slot]->identity ? ">" : "") << slot + 1 << ' '
                    << noticeMonsterName(actor) << " #" << contacts[slot]->index << " HP" << actor.hp.get() << '\n';
            }
            presentedLine(out, presentedResult, party, staging);
        }
    } else if (!unavailable) {
        out << "Arrows move/turn; W Wait; S Shoot:";
        bool shooter = false;
        for (std::size_t lane = 0; lane < order.count; ++lane) {
            const VornCharacter& character = party.roster.at(order.at(lane));
            bool missile = false;
            for (const VornItem& item : character.weapons) {
                // One weapon in the missile slot is enough, wherever it stands in the character's
                // weapon list.
                missile = missile || item.frame == kMissileFrame;
            }
            // The member must also be able to act. If lanes 0 and 2 qualify, the prompt reads "S
            // Shoot: 1 3".
            if (character.canAct() && missile) {
                out << ' ' << lane + 1;
                shooter = true;
            }
        }
        if (!shooter) {
            out << " none";
        }
        out << "\nI inventory; F9 quiet save; Space interact\n";

        // A text never loads a map: the load would move the world's caches
        // under the journey's guard. The camera's map is loaded by every step.
        const VornActorView view = world.maps().contains(camera.map) ? cameraActorView() : VornActorView{};
        // Counts all filled view slots but describes just the first, which leaves the line open
        // for the ending chosen after the loop.
        std::size_t occupied = 0;
        for (const auto& slot : view.slots) {
            if (!slot) {
                continue;
            }
            if (occupied++ == 0) {
                const VornActor& actor = world.session.monsters(camera.map).at(slot->index);
                out << noticeMonsterName(actor) << " #" << slot->index << " HP" << actor.hp.get();
            }
        }
        // The described actor is not part of the extra number: three filled slots give its name
        // and then "+2 threats".
        if (occupied > 1) {
            out << " +" << occupied - 1 << " threats\n";
        } else if (occupied == 1) {
            out << '\n';
        }
        treasureLines(out, staging);
        if (!actionNotice.empty()) {
            out << actionNotice << '\n';
        }
        if (rangedObservation && rangedObservation->kind == 0 && rangedObservation->shotCount != 0) {
            const std::size_t shots =
                std::min<std::size_t>(rangedObservation->shotCount, rangedObservation->shots.size());
            // The line cycles through the shots every half second.
            const VornRegionalRangedShot& shot = rangedObservation->shots[(presentationTime / 500) % shots];
            out << "Enemy shot #" << shot.shooter.index << " from " << kFacingLetters[shot.direction & 3]
                << " damage " << shot.result.damage << '\n';
        }
    }

    if (antidoteOutcome && !unavailable) {
        out << "Antidote: ";
        // The target is a lane in the active order, not a roster id, so it goes through order.at
        // before the name is looked up. Without a target, the text says the charge was spent all
        // the same.
        if (antidoteOutcome->target) {
            out << (antidoteOutcome->poisonCleared != 0 ? "Poison cleared for " : "no Poison on ")
                << noticeName(party, order.at(*antidoteOutcome->target));
        } else {
            out << "target cancelled after charge spent";
        }
        if (antidoteOutcome->exhausted) {
            out << "; item exhausted";
        }
        out << '\n';
    }

    if (disengagedRevision && !unavailable &&
        retiredResult.operation == static_cast<std::uint32_t>(VornCombatOperation::Disengaged)) {
        // Decides whether the last disengagement still describes the present. Outside combat it
        // holds until the encounter revision moves on: recorded at 7, the lines vanish at 8. In a
        // resumed fight the stored combat ticket must still be current.
        const bool stillDisengaged =
            // The currency test without the exactness check: a notice never
            // fails the fight.
            combat ? (resumedCombatTicket && combat->ticketCurrent(*resumedCombatTicket))
                   : *disengagedRevision == encounterState.revision.get();
        if (stillDisengaged) {
            out << "Disengaged; gold forfeited " << retiredResult.forfeitedGold << ", gems forfeited "
                << retiredResult.forfeitedGems << '\n';
            if (retiredResult.runMark != 0) {
                out << "Abandoned:";
                for (std::size_t lane = 0; lane < order.count; ++lane) {
                    // runMark has one bit per lane: a value of 5 names the members in lanes 0 and
                    // 2.
                    if ((retiredResult.runMark >> lane) & 1U) {
                        out << ' ' << noticeName(party, order.at(lane));
                    }
                }
                out << '\n';
            }
            // The exploration branch has already written the treasure lines, so they are added
            // here only during a fight; otherwise they would appear twice.
            if (combat) {
                treasureLines(out, staging);
            }
        }
    }

    std::string text = out.str();
    dropFinalNewline(text);
    // Dropping the last newline first and then adding two gives exactly one blank line before the
    // member blocks, whatever the body ended with.
    text += "\n\n";
    for (std::size_t lane = 0; lane < order.count; ++lane) {
        const std::size_t rosterId = order.at(lane);
        const VornCharacter& character = party.roster.at(rosterId);
        text += noticeName(party, rosterId) + " HP" + std::to_string(static_cast<std::int16_t>(character.currentHp.get())) + '\n';
        const auto conditionValue = [&](VornCondition condition) {
            return std::to_string(character.conditions[static_cast<std::size_t>(condition)].get());
        };
        // The letters are followed by the raw stored condition values, so a member without these
        // conditions reads "P0 S0 D0".
        text += "P" + conditionValue(VornCondition::Poisoned) + " S" + conditionValue(VornCondition::Asleep) + " D" +
                conditionValue(VornCondition::Diseased);
        // Dead takes precedence: a member who is also unconscious is marked just as dead.
        if (noticeCondition(character, VornCondition::Dead)) {
            text += " Dead";
        } else if (noticeCondition(character, VornCondition::Unconscious)) {
            text += " Uncon";
        }
        const auto& inputs = party.roster.combatInputs[rosterId];
        // Combat inputs are optional per roster slot; a member without them is shown with 0
        // experience.
        text += "\nXP" + std::to_string(inputs ? inputs->experience.get() : 0U);
        if (combat) {
            // A cleared participant bit means this lane is no longer in the fight. With a mask of
            // 5, the member in lane 1 gets the mark.
            if (((combat->participants() >> lane) & 1U) == 0) {
                text += " Esc";
            }
            // The total of all damage the presented step did to this member; zero leaves the
            // suffix out.
            const std::int64_t damage = damageTo(presentedResult, rosterId);
            if (damage != 0) {
                text += " -" + std::to_string(damage);
            }
        }
        text += '\n';
    }
    // The last block's newline goes; without members, the second of the two
    // separating newlines does.
    text.pop_back();
    return text;
}

}  // namespace kestrin
