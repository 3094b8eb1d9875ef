// The party death sequence on the journey screen: the scene burns away, a
// face laughs, hands close over the picture (not on the second half) and the
// screen fades to black. Each step waits for its frame to be presented; the
// session ends the game once the sequence reports itself complete.
#include <algorithm>
#include <array>
#include <stdexcept>
#include <string>

#include "flow/event_flow.h"
#include "flow/event_flow_screens.h"
#include "formats/map_resources.h"
#include "input/presentation_clock.h"
#include "ui/dialog_windows.h"

namespace kestrin {
namespace {

// Runs the sequence as a state machine over `death.stage`, from 0 (fire) through 2 (laugh), 4
// (hands) and 6 (fade) to 7 (complete); the second half goes from 3 straight to 6. beginDeath
// stores the start scene and the finished picture in deathFrames, whose presence marks a running
// death. From then on drawDeath paints the current stage without changing it, deathPresented notes
// that the frame was shown and settles its deadline, and advanceDeath moves on once that deadline
// is reached. A step clears `presented`, so the next one waits for deathPresented again.
constexpr std::uint32_t kDeathFireTop = 34;
constexpr std::uint32_t kDeathHandSteps = 22;
constexpr std::uint32_t kDeathFadeFull = 128;
// Must divide kDeathFadeFull evenly, because advanceDeath ends the fade on a level of exactly 0:
// 128 / 4 gives 32 steps.
constexpr std::uint32_t kDeathFadeStep = 4;
constexpr std::uint32_t kDeathCombatPhase = 10;

// The hands' x positions while they close, for hand steps 15 to 22.
constexpr std::array<int, 8> kDeathLeftHandX{29, 23, 15, -5, -11, -23, -49, -71};
// Shares its index, hand step minus 15, with the left table. The step counts down, so both are
// read from the end: step 22 takes -71 and 281 (wide apart), step 15 takes 29 and 165.
constexpr std::array<int, 8> kDeathRightHandX{165, 171, 198, 218, 228, 245, 264, 281};

bool deathSecondHalf(const VornCamera& camera) { return camera.map.side == VornSide::Umbrane; }

const char* deathLaughSample(const VornCamera& camera) {
    return deathSecondHalf(camera) ? "laff1.voc" : "vornlaff.voc";
}

// Conditions 11 to 15: paralysed, unconscious, dead, stone, eradicated.
bool deathMemberLost(VornCondition worst) {
    // The comparison has no upper end, so Good is ruled out by name.
    const auto value = static_cast<std::uint32_t>(worst);
    return value > static_cast<std::uint32_t>(VornCondition::Confused) &&
           worst != VornCondition::Good;
}

// Scales the palette in place, so it needs a fresh copy of the picture for each level; repeated on
// one frame the fades would multiply. At level 64 a byte of 200 becomes 100.
void deathFadePalette(IndexedFrame& frame, std::uint32_t level) {
    for (std::uint8_t& byte : frame.palette) byte = static_cast<std::uint8_t>(byte * level / kDeathFadeFull);
}

// Every active member lost; an empty party counts as dead.
bool deathPartyLost(const VornPartyState& party) {
    for (const std::uint8_t slot : party.party.members) {
        if (!deathMemberLost(party.roster.at(slot).worstCondition())) return false;
    }
    return true;
}

std::string deathHandName(std::uint32_t number) {
    std::string name = "hand";
    if (number < 10) name += '0';
    return name + std::to_string(number) + ".vga";
}

std::string deathStoneName(std::uint32_t number) { return "marb0" + std::to_string(number) + ".vga"; }

}  // namespace

// Holds the death back while another activity owns the screen, then decides by one of three
// routes: a fight that is no longer open, a recorded defeat, or an idle open journey whose party
// is lost. The test for a null `encounter` must stay ahead of the members read through it.
bool VornEventFlow::partyDeathRequired() const {
    if (innUi || party.innSignedIn.get() || !encounter || suspended || transition || barrier ||
        portraitSequenceActive || encounter->transitionPending || encounter->attachHeld) {
        return false;
    }
    // Pending portrait sounds and running sparkles finish first.
    for (const VornScenePresentation::CharacterFeedback& feedback : world.presentation.characterFeedback) {
        if (feedback.soundPending || feedback.sparkleFrame < VornScenePresentation::CharacterFeedback::kNoSparkle) {
            return false;
        }
    }
    const bool open = journeyOpen();
    const bool defeated = encounter->encounterState.cause.get() == VornEncounterStop::NobodyActs;
    if (encounter->combat != nullptr) {
        if (open) return false;
        return encounter->combat->phase() == kDeathCombatPhase || defeated;
    }
    if (defeated) return true;
    const VornEncounterFlow& journey = *encounter;
    // Without a recorded defeat, the members' conditions count only when nothing is in progress
    // that still has to finish.
    const bool idle = open && !journey.rest && !journey.itemUse && !journey.casting && !journey.smith &&
                      !journey.training && !journey.regionalAction && !journey.shoot && !journey.failed &&
                      !journey.projectileInFlight() && !journey.castProjectile && !journey.rewardActive;
    return idle && deathPartyLost(party);
}

// Does nothing when a death is already running. The durations and the finished picture are
// obtained before `death` and deathFrames are set, so an exception from them leaves no
// half-started sequence.
void VornEventFlow::beginDeath(const IndexedFrame& scene) {
    if (deathFrames) return;
    if (!sampleDuration || !drawDialogSprite) throw std::invalid_argument("Original death providers are absent");
    DeathSequence started;
    started.handStep = kDeathHandSteps;
    started.fadeLevel = kDeathFadeFull;

    // The map's own sample archive, which is not always the one its scene is
    // drawn from.
    const VornSceneArchive archive = vornMapResources(camera.map).soundArchive;
    if (party.soundOptions.get().effects != 0 && (!program.audio || program.audio->hasDmaDigital())) {
        const std::uint64_t fire = sampleDuration("fire.voc", archive);
        const std::uint64_t laugh = sampleDuration(deathLaughSample(camera), archive);
        if (fire == 0 || laugh == 0) throw std::invalid_argument("Invalid original death sample duration");
        started.laughDuration = laugh;
    }

    const SpriteCallback draw = [this](IndexedFrame& target, const char* name, unsigned picture, int x, int y) {
        drawDialogSprite(target, name, picture, x, y);
    };
    // Built once from the fire at its full height of 34 and reused by the later stages, while
    // stage 0 keeps drawing on the untouched scene.
    IndexedFrame finalPicture = drawVornDeathFinal(drawVornDeathFire(scene, kDeathFireTop, draw), draw);
    death = started;
    deathFrames.emplace(scene, std::move(finalPicture));
    if (encounter) encounter->digitalSample("fire.voc", archive, std::nullopt);
}

IndexedFrame VornEventFlow::drawDeath() {
    if (!deathFrames) throw std::logic_error("Party death is not running");
    const SpriteCallback draw = [this](IndexedFrame& target, const char* name, unsigned picture, int x, int y) {
        drawDialogSprite(target, name, picture, x, y);
    };
    const IndexedFrame& first = deathFrames->first;
    const IndexedFrame& finalPicture = deathFrames->second;
    switch (death.stage) {
    case 0:
        return drawVornDeathFire(first, death.fireHeight, draw);
    case 1:
    case 3:
        return finalPicture;
    case 2:
        // Frame 0 is the picture without an overlay; frame 1 passes index 0, and so on.
        return drawVornDeathLaugh(finalPicture, death.laughFrame == 0 ? std::nullopt
                                                               : std::optional<unsigned>(death.laughFrame - 1),
                                  draw);
    default:
        break;
    }
    IndexedFrame out = finalPicture;
    if (deathSecondHalf(camera)) {
        if (death.stage >= 6) deathFadePalette(out, death.fadeLevel);
        return out;
    }
    // Five pictures to a file: step 20 gives marb04.vga picture 4, step 1 gives marb01.vga picture
    // 0.
    const auto stone = [&](std::uint32_t h) {
        drawDialogSprite(out, deathStoneName((h - 1) / 5 + 1).c_str(), (h - 1) % 5, 0, 0);
    };
    if (death.stage == 4) {
        const std::uint32_t h = death.handStep;
        if (h < 15) {
            drawDialogSprite(out, deathHandName(h - 1).c_str(), 0, 0, 0);
            stone(h);
        } else {
            const std::size_t index = h - 15;
            drawDialogSprite(out, deathHandName(14).c_str(), 0, kDeathLeftHandX.at(index), 0);
            drawDialogSprite(out, deathHandName(15).c_str(), 0, kDeathRightHandX.at(index), 0);
            if (h <= 20) stone(h);
        }
        return out;
    }
    // Stages 5 and 6 hold the same image as hand step 1, so the fade starts without a jump.
    drawDialogSprite(out, deathHandName(0).c_str(), 0, 0, 0);
    drawDialogSprite(out, deathStoneName(1).c_str(), 0, 0, 0);
    if (death.stage == 6) deathFadePalette(out, death.fadeLevel);
    return out;
}

// Only the first call after a step counts; a repeated presentation must not push the deadline
// back. Stage 2 keeps the deadline advanceDeath set, so its pace is measured from the step and not
// from the presentation.
void VornEventFlow::deathPresented() {
    if (!deathFrames || death.presented) return;
    death.presented = true;
    const std::uint64_t now = presentationNow();
    switch (death.stage) {
    case 0:
    case 6:
        death.deadline = vornNextRefreshBoundary(now);
        break;
    case 2:
        break;
    case 4:
        // Keeps the planned time but grants the shown frame at least one tick, so a late frame is
        // not followed by a hurried one.
        death.deadline = std::max(death.deadline, PresentationClock::after(now, 1));
        break;
    default:
        death.deadline = now;
        break;
    }
}

// Returns true only when a new frame has to be drawn. Reaching stage 7 returns false, since the
// black frame is already on screen.
bool VornEventFlow::advanceDeath() {
    if (!deathFrames || !death.presented || death.stage == 7) return false;
    const std::uint64_t now = presentationNow();
    if (now < death.deadline) return false;
    const bool secondHalf = deathSecondHalf(camera);
    switch (death.stage) {
    case 0:
        if (death.fireHeight < kDeathFireTop) {
            death.fireHeight += 2;
        } else {
            death.stage = 1;
        }
        break;
    case 1: {
        death.stage = 2;
        death.laughEnd = PresentationClock::checkedAdd(now, death.laughDuration);
        if (encounter) {
            encounter->digitalSample(deathLaughSample(camera), vornMapResources(camera.map).soundArchive,
                                     std::nullopt);
        }
        death.deadline = PresentationClock::after(now, 2);
        break;
    }
    case 2:
        // The laugh ends at whichever comes first, the end of the sample's duration or the last
        // animation frame.
        if (now >= death.laughEnd) {
            death.stage = 3;
            break;
        }
        if (secondHalf) {
            // Frames 0 to 9 run three times, with laughLoops at 0, 1 and 2.
            if (death.laughFrame == 9 && death.laughLoops == 2) {
                death.stage = 3;
            } else if (death.laughFrame == 9) {
                death.laughFrame = 0;
                ++death.laughLoops;
            } else {
                ++death.laughFrame;
            }
        } else {
            // Frames 0 to 10 run once, restart at 0, and the second pass goes on to 22.
            if (death.laughFrame == 22) {
                death.stage = 3;
            } else if (death.laughFrame == 10 && death.laughLoops == 0) {
                death.laughFrame = 0;
                death.laughLoops = 1;
            } else {
                ++death.laughFrame;
            }
            // Tested after the frame has moved, so the effect belongs to the frame about to be
            // drawn; a laugh that has just ended starts none.
            if (death.stage == 2 && encounter) {
                if (death.laughFrame == 1 || death.laughFrame == 11) encounter->fmEffect(33);
                if (death.laughFrame == 15) encounter->fmEffect(34);
            }
        }
        death.deadline = PresentationClock::after(now, 2);
        break;
    case 3:
        if (secondHalf) {
            death.stage = 6;
        } else {
            death.stage = 4;
            death.deadline = PresentationClock::after(now, 1);
        }
        break;
    case 4:
        if (death.handStep <= 1) {
            death.stage = 5;
        } else {
            --death.handStep;
            // Counts from the previous deadline and not from `now`, so small delays do not add up
            // over the hand steps.
            death.deadline = PresentationClock::after(death.deadline, 1);
        }
        break;
    case 5:
        death.stage = 6;
        break;
    default:
        // Level 0 has been presented by the time this is seen, so the sequence completes only
        // after the fully dark frame was shown.
        if (death.fadeLevel == 0) {
            death.stage = 7;
            return false;
        }
        death.fadeLevel -= kDeathFadeStep;
        break;
    }
    death.presented = false;
    return true;
}

bool VornEventFlow::partyDeathComplete() const { return deathFrames.has_value() && death.stage == 7; }

// Advances and redraws under one dispatch. An empty result means that the current frame stays up,
// either because it is not yet due or because the sequence has ended.
std::optional<IndexedFrame> VornEventFlow::deathStep() {
    if (dispatching || closed || saving || journeyHandoffPending || !deathFrames || !death.presented) {
        return std::nullopt;
    }
    return underDispatch([this]() -> std::optional<IndexedFrame> {
        if (!advanceDeath()) return std::nullopt;
        return renderEncounter(false, false, false);
    });
}

}  // namespace kestrin
