// The operations of the scene presentation: the mirror flags of movement, the
// per-frame advance of the monsters' walking, attack and effect animations,
// the object frame overrides of the animation step, the portrait feedback,
// and the monster entries (which monsters have an animation, where a new or
// spawned monster's animation starts, the colour a spell leaves).
#include "view/scene_presentation.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <stdexcept>
#include <utility>

namespace kestrin {

namespace {

// A walking frame or effect phase, 0 to 7: the top three bits of one draw.
std::uint32_t presentationPhase(std::mt19937& random) { return static_cast<std::uint32_t>(random() >> 29); }

// Spells whose tint follows the damage they dealt (indexed by damage index).
constexpr VornLearnedSpell kDamageTintedSpells[] = {0,  5,  11, 14, 18, 22, 23, 25, 28,
                                                    35, 36, 37, 43, 47, 48, 54, 63, 65};
// Position is the damage index: 0 gives tint 3 and 6 gives tint 5. An index of 7 or more is
// refused by presentationSpellTint.
constexpr std::array<std::uint32_t, 7> kDamageTints{3, 10, 4, 11, 1, 2, 5};

// Spells with one tint whatever their damage: spell, tint.
constexpr std::pair<VornLearnedSpell, std::uint32_t> kFixedSpellTints[] = {
    {38, 2}, {51, 2}, {72, 2}, {27, 3}, {29, 3},  {45, 3},  {50, 3},
    {60, 3}, {20, 5}, {24, 5}, {46, 5}, {62, 11}, {32, 14}, {73, 14},
};

// Spell 5 with damage index 2 gets tint 4, while spell 62 gets 11 whatever the index, which isn't
// checked for fixed tints. A spell in neither table throws, so a new spell with an impact needs an
// entry in one of them.
std::uint32_t presentationSpellTint(VornLearnedSpell spell, std::uint32_t damageIndex) {
    if (std::ranges::find(kDamageTintedSpells, spell) != std::end(kDamageTintedSpells)) {
        if (damageIndex >= kDamageTints.size()) {
            throw std::invalid_argument("Invalid spell damage tint");
        }
        return kDamageTints[damageIndex];
    }
    for (const auto& [fixed, tint] : kFixedSpellTints) {
        if (fixed == spell) {
            return tint;
        }
    }
    throw std::invalid_argument("Unsupported spell impact presentation");
}

}  // namespace

// Safe to repeat with the same actors: a known monster only has its status refreshed and keeps its
// place in the animation. Entries of monsters absent from the list stay as they are.
void VornScenePresentation::include(const std::vector<VornActor>& actors) {
    for (const VornActor& actor : actors) {
        if (!actor.record.has_value() || !actor.record->supportsRendering()) {
            continue;
        }
        const auto status = static_cast<std::uint32_t>(actor.condition.get());
        if (const auto found = monsters.find(actor.identity); found != monsters.end()) {
            found->second.status = status;
            continue;
        }
        Entry entry;
        entry.record = *actor.record;
        // The animation draw comes first and the effect draw happens only for a record with an
        // effect. Reordering them would change the sequence that the shared generator gives to
        // later monsters.
        entry.animation = presentationPhase(random);
        if (const std::uint32_t effect = actor.record->effectNumber(); effect != 0) {
            // A nonzero state marks the record's own endless effect; zero beside a tint marks a
            // passing spell colour, as spellImpact sets it.
            entry.effectState = effect;
            entry.effectTint = effect;
            entry.effectPhase = presentationPhase(random);
        }
        entry.status = status;
        monsters.emplace(actor.identity, std::move(entry));
    }
}

void VornScenePresentation::spawn(const VornActor& actor) {
    // Must be read before include, which adds the entry. A new entry already has a random walking
    // frame, so a second draw is made only for one that existed.
    const bool existed = monsters.contains(actor.identity);
    include({actor});
    // The actor needs a renderable record or an earlier entry; otherwise include adds nothing and
    // `at` throws std::out_of_range.
    Entry& entry = monsters.at(actor.identity);
    if (existed) {
        entry.animation = presentationPhase(random);
    }
    entry.attackRepeats = 0;
    entry.reverse = false;
}

void VornScenePresentation::spellImpact(const VornActor& actor, VornLearnedSpell spell, std::uint32_t damageIndex) {
    // Looked up first, so an unsupported spell or damage index throws before any entry is added or
    // changed.
    const std::uint32_t tint = presentationSpellTint(spell, damageIndex);
    include({actor});
    if (const auto found = monsters.find(actor.identity); found != monsters.end()) {
        // State 0 makes presentationEffect restore the record's effect when the phase wraps. The
        // phase itself isn't reset, so a tint applied at phase 5 is gone after three advances: 6,
        // 7, 0.
        found->second.effectState = 0;
        found->second.effectTint = tint;
    }
}

// A turn flips the sky even when suppressed, and the ground only when not; `moved` has no say in
// it. A completed strafe flips sky and ground, any other completed step the ground alone, and a
// blocked or suppressed step nothing.
void VornScenePresentation::navigation(NavigationAction action, bool moved, bool suppressed) {
    const auto flipGround = [this] {
        groundFlip = !groundFlip;
        indoorFlip = !indoorFlip;
    };
    if (action.kind == NavigationAction::TurnLeft || action.kind == NavigationAction::TurnRight) {
        skyFlip = !skyFlip;
        if (!suppressed) {
            flipGround();
        }
        return;
    }
    if (suppressed || !moved) {
        return;
    }
    if (action.kind == NavigationAction::StrafeLeft || action.kind == NavigationAction::StrafeRight) {
        skyFlip = !skyFlip;
    }
    flipGround();
}

void VornScenePresentation::spellFrame(std::uint32_t index, std::uint32_t frame) {
    // kNoSparkle itself is accepted, as the value that feedbackActive treats as no sparkle. Both
    // arguments are checked before anything is written.
    if (frame > CharacterFeedback::kNoSparkle || index >= kRosterSize) {
        throw std::invalid_argument("Invalid retained portrait sparkle");
    }
    characterFeedback[index].sparkleFrame = frame;
    characterFeedback[index].sparkleStamp = 0;
}

namespace {

// Frames 0 to 7 are walking and 8 upward attacking; advanceAfterDraw picks the routine by this
// limit alone.
constexpr std::uint32_t kAttackFirst = 8;
constexpr std::uint32_t kAttackLast = 11;
// A direction bit kept inside effectState: set while the effect phase counts down, clear while it
// counts up.
constexpr std::uint32_t kEffectAlternate = 0x80;

void presentationWalk(VornScenePresentation::Entry& entry) {
    if (entry.record.animationByte() == 0) {
        entry.animation = (entry.animation + 1) % 8;
        return;
    }
    // Back and forth: 0, 1, ..., 7, 6, ..., 1, 0, 1, ...
    if (!entry.reverse) {
        entry.animation = (entry.animation + 1) % 8;
        // Wrapping from 7 to 0 marks the far end. Going straight to 6 keeps frame 7 from showing
        // twice.
        if (entry.animation == 0) {
            entry.reverse = true;
            entry.animation = 6;
        }
    } else if (entry.animation != 0) {
        entry.animation -= 1;
        if (entry.animation == 0) {
            entry.reverse = false;
        }
    }
}

// An attack started at 8 with two repeats shows 8, 9, 10, 10 and then walking frame 0; with none
// or one it shows 8, 9, 10, 0. Frame 11 appears only when an entry is placed on it from elsewhere,
// and it is then held while the repeats run down.
void presentationAttack(VornScenePresentation::Entry& entry) {
    if (entry.animation == kAttackLast) {
        if (entry.attackRepeats != 0) {
            entry.attackRepeats -= 1;
            if (entry.attackRepeats == 0) {
                entry.animation = 0;
            }
        }
        return;
    }
    entry.animation += 1;
    if (entry.animation != kAttackLast) {
        return;
    }
    if (entry.attackRepeats == 0) {
        entry.animation = 0;
        return;
    }
    entry.attackRepeats -= 1;
    entry.animation = entry.attackRepeats > 0 ? kAttackLast - 1 : 0;
}

void presentationEffect(VornScenePresentation::Entry& entry) {
    if (entry.effectState == 0) {
        // A spell tint runs until the phase wraps, then the record's own effect returns.
        entry.effectPhase = (entry.effectPhase + 1) % 8;
        // For a record without an effect this sets the tint to 0, and advanceAfterDraw stops
        // calling this function for the entry.
        if (entry.effectPhase == 0) {
            entry.effectTint = entry.record.effectNumber();
            entry.effectState = entry.record.effectNumber();
        }
    } else if ((entry.effectState & kEffectAlternate) == 0) {
        entry.effectPhase = (entry.effectPhase + 1) % 3;
        if (entry.effectPhase == 0) {
            entry.effectPhase = 2;
            entry.effectState |= kEffectAlternate;
        }
    } else if (entry.effectPhase == 0) {
        entry.effectState &= ~kEffectAlternate;
    } else {
        entry.effectPhase -= 1;
        if (entry.effectPhase == 0) {
            entry.effectState &= ~kEffectAlternate;
        }
    }
}

}  // namespace

// Meant to run once per drawn frame, since each call moves every counter by one step. Monsters of
// other maps stand still until their map is the one passed.
void VornScenePresentation::advanceAfterDraw(VornMapIdentity map) {
    wallPhase = (wallPhase + 1) % 5;
    drawCount += 1;
    floatPhase = (floatPhase + 1) % 8;
    for (auto& [identity, entry] : monsters) {
        if (identity.map != map) {
            continue;
        }
        // A nonzero status freezes the pose, but the effect below still runs.
        if (entry.status == 0) {
            if (entry.animation < kAttackFirst) {
                presentationWalk(entry);
            } else {
                presentationAttack(entry);
            }
        }
        // The tint decides here, not effectState, because a spell colour runs with a state of 0.
        if (entry.effectTint != 0) {
            presentationEffect(entry);
        }
    }
    for (HitSplatLane& lane : hitSplats) {
        if (lane.framesLeft != 0) {
            lane.framesLeft -= 1;
        }
    }
}

void VornScenePresentation::advanceObjectFrames(VornMapIdentity map, const ObjectFrameLookup& lookup) {
    // While retainedActive holds, the due flag is left set, so the step is postponed and not lost.
    if (!objectStepDue || retainedActive) {
        return;
    }
    objectStepDue = false;
    // The override is seeded with the first frame and then advanced by the loop below in the same
    // call, so an ordinary object with frames 3 to 6 shows 4 after its first step.
    if (animatedObject && animatedObject->map == map && !objectFrames.contains(*animatedObject)) {
        if (const std::optional<VornObjectFrameView> view = lookup(*animatedObject)) {
            objectFrames.emplace(*animatedObject, view->firstFrame);
        }
    }
    // The interaction animations of these sprites loop over frames 1 to 4
    // (or hold frame 1) instead of the object's own range.
    const std::int32_t special = map.side == VornSide::Hollin ? 16 : 15;
    constexpr std::int32_t kLoopingSprite = 73;
    constexpr std::int32_t kHoldingSprite = 58;
    for (auto it = objectFrames.begin(); it != objectFrames.end();) {
        if (it->first.map != map) {
            ++it;
            continue;
        }
        const std::optional<VornObjectFrameView> view = lookup(it->first);
        if (!view) {
            it = objectFrames.erase(it);
            continue;
        }
        // Frames stay within 0 to 255; the wrap comes before the range checks.
        std::uint32_t next = (it->second + 1) % 256;
        const bool animated = animatedObject && *animatedObject == it->first;
        if (animated && (view->sprite == special || view->sprite == kLoopingSprite)) {
            // Frame 4 is followed by 1, and a frame outside the loop enters it at 1 or at its
            // successor. No branch here erases the override, so the loop lasts while this stays
            // the animated object.
            it->second = next <= 4 ? next : 1;
        } else if (animated && view->sprite == kHoldingSprite) {
            it->second = 1;
        } else {
            if (next > view->lastFrame) {
                next = view->firstFrame;
            }
            // Back at its first frame an object needs no override: for frames 3 to 6, the step
            // after 6 erases the entry, and vornSceneObjectAt uses the resolver's frame again. The
            // erase already yields the next iterator, so the increment must be skipped.
            if (next == view->firstFrame) {
                it = objectFrames.erase(it);
                continue;
            }
            it->second = next;
        }
        ++it;
    }
}

// True while a portrait has a sparkle, hit mark or pending sound, or a splat lane has frames left.
// The splat part ends by itself, as advanceAfterDraw counts the lanes down.
bool VornScenePresentation::feedbackActive() const {
    const bool portraits = std::ranges::any_of(characterFeedback, [](const CharacterFeedback& feedback) {
        return feedback.sparkleFrame < CharacterFeedback::kNoSparkle || feedback.hitMarkFlag != 0 ||
               feedback.soundPending;
    });
    return portraits ||
           std::ranges::any_of(hitSplats, [](const HitSplatLane& lane) { return lane.framesLeft != 0; });
}

}  // namespace kestrin
