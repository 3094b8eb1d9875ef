// The keepers of the town service screens: one picture at most every three
// DOS ticks, counted from the presentation of the last one; random entry
// and idle pictures on the second half, a random speaking picture on the
// first while a voice plays. Every draw comes from the journey's random
// state and is published to the journey before the picture counts.
#include <limits>
#include <stdexcept>

#include "flow/event_flow.h"
#include "flow/event_flow_screens.h"
#include "flow/services/smith_continuation.h"
#include "flow/services/training_continuation.h"
#include "formats/map_resources.h"
#include "input/presentation_clock.h"
#include "rules/combat_random.h"
#include "rules/service_day.h"

namespace kestrin {

namespace {

constexpr std::uint32_t kServiceArtTicks = 3;

bool serviceArtRandomChanged(const VornJourneyRandomState& a, const VornJourneyRandomState& b) { return !(a == b); }

std::uint32_t serviceArtRange(VornCombatRandom& random, std::uint32_t lo, std::uint32_t hi) {
    return random.range(lo, hi);
}

}  // namespace

// Moves the earliest time of the next picture to three ticks after this poll, replacing whatever
// pulseServiceArt had set.
void VornEventFlow::serviceInputPolled(ServiceArtState& state) {
    state.pollTime = PresentationClock::after(presentationNow(), kServiceArtTicks);
}

// With an audio engine the party's current options are handed over first and the engine's answer
// decides. Without one the estimated `sampleEnd` decides, and the end is exclusive: a sample
// ending at 1000 no longer plays when `now` is 1000.
bool vornServiceSamplePlaying(VornProgramState& program, const VornPartyState& party,
                              const VornEventFlow::ServiceArtState& state, std::uint64_t now) {
    const VornSoundOptions options = party.soundOptions.get();
    if (program.audio) {
        program.audio->observeOptions(options);
        return program.audio->digitalBusy(now);
    }
    return options.effects != 0 && now < state.sampleEnd;
}

bool VornEventFlow::serviceSampleBusy(ServiceArtState& state) {
    return vornServiceSamplePlaying(program, party, state, presentationNow());
}

void VornEventFlow::startServiceSample(ServiceArtState& state, const std::string& name, bool resetFrame) {
    // An empty name leaves everything as it was, including `sampleEnd` of an earlier sample and
    // the frame, even when a reset was asked for.
    if (name.empty()) return;
    const VornSide side = camera.map.side;
    const VornSceneArchive archive = vornMapResources(camera.map).sceneArchive;
    // The duration stays zero when effects are off, the engine has no DMA digital output or no
    // duration callback is set. `sampleEnd` then equals `now`, so the sample counts as already
    // over.
    std::uint64_t duration = 0;
    if (party.soundOptions.get().effects != 0 && (!program.audio || program.audio->hasDmaDigital()) &&
        sampleDuration) {
        if (!encounter) throw std::logic_error("Service art needs a journey");
        encounter->guardCallback(encounter->ticket(), [&] { duration = sampleDuration(name, archive); });
    }
    // The clock is read after the duration callback, so time spent in that callback does not
    // shorten the sample's estimated end.
    const std::uint64_t now = presentationNow();
    state.sampleEnd = PresentationClock::checkedAdd(now, duration);
    if (encounter) encounter->digitalSample(name, archive, now);
    // Sets the frame one below the modulus (11 for a modulus of 12), from which pulseServiceArt
    // derives its next picture. A step that is already prepared keeps its own `nextFrame` and
    // overwrites this value when it is drawn.
    if (resetFrame) state.frame = VornServiceAnimation::modulus(state.art, side) - 1;
}

void VornEventFlow::serviceVoice(ServiceArtState& state, VornServiceVoice voice, bool resetFrame) {
    const VornSide side = camera.map.side;
    if (side == VornSide::Umbrane && state.art == VornServiceArt::Guild &&
        (voice == VornServiceVoice::Reply1 || voice == VornServiceVoice::Reply2)) {
        // The phase is only stored here; pulseServiceArt passes it to the animation when it
        // prepares its next Umbrane step. It changes even if the reply has no sample to play.
        state.phase = voice == VornServiceVoice::Reply2 ? 5 : 0;
    }
    startServiceSample(state, VornServiceAnimation::voice(state.art, voice, side).value_or(std::string{}), resetFrame);
}

// Draws the Umbrane entry picture once per state; on the other side, or once initialised, it does
// nothing. A failed attempt can be repeated, because the flag is set only after drawing and
// publication succeed.
void VornEventFlow::initializeServiceArt(ServiceArtState& state, IndexedFrame& frame) {
    if (state.initialised || camera.map.side != VornSide::Umbrane) return;
    if (!encounter) throw std::logic_error("Service art needs a journey");
    // Placements left by an attempt that threw are reused, so the retry shows the same picture and
    // takes no second set of random draws.
    if (!state.placements) {
        const VornJourneyRandomState before = world.session.gameplayRandom.value();
        VornCombatRandom random(before);
        const auto entry = VornServiceAnimation::umbraneEntry(
            state.art, [&](std::uint32_t lo, std::uint32_t hi) { return serviceArtRange(random, lo, hi); });
        state.randomBefore = before;
        state.placements = ServiceArtState::Placements{entry.placements, entry.state};
        state.randomAfter = random.continuation();
        state.published = false;
    }
    // Sprites go into a copy, so a callback that throws midway leaves the caller's frame
    // untouched.
    IndexedFrame drawn = frame;
    const auto ticket = encounter->ticket();
    for (const auto& p : state.placements->sprites) {
        encounter->guardCallback(ticket,
                                 [&] { drawDialogSprite(drawn, p.resource.c_str(), p.frame, p.x, p.y); });
    }
    // The random state is published only if the entry draws really moved it, and the flag keeps a
    // retry from publishing the same step twice.
    if (!state.published && serviceArtRandomChanged(*state.randomBefore, *state.randomAfter)) {
        encounter->publishServiceAnimationRandom(*state.randomBefore, *state.randomAfter);
        state.published = true;
    }
    frame = std::move(drawn);
    state.initialised = true;
    state.phase = state.placements->phase;
    state.placements.reset();
    state.randomBefore.reset();
    state.randomAfter.reset();
}

// Presents at most one picture and returns true only when `frame` was replaced. Work is split into
// preparing a step (random draws, next frame) and drawing it, so that a drawing that throws can be
// repeated with the same draws.
bool VornEventFlow::pulseServiceArt(ServiceArtState& state, IndexedFrame& frame) {
    if (!drawDialogSprite || !encounter || dispatching || closed || saving || journeyHandoffPending ||
        inputHandoffPending) {
        return false;
    }
    return underDispatch([&] {
        const VornSide side = camera.map.side;
        std::uint64_t now = presentationNow();
        // Zero means the timer has not been started: the first call only sets it, and no picture
        // can follow for three ticks.
        if (state.pollTime == 0) {
            state.pollTime = PresentationClock::after(now, kServiceArtTicks);
            return false;
        }
        // Set once a picture is drawn and not cleared in this function, so further calls return
        // false until the flag is reset elsewhere.
        if (state.pulsed) return false;
        // A step prepared by an earlier call that threw goes straight to drawing, without a new
        // time check or new draws.
        if (!state.stepPrepared) {
            if (now < state.pollTime) return false;
            const std::uint32_t next = VornServiceAnimation::next(state.art, state.frame, side);
            state.speakDraw.reset();
            state.randomBefore.reset();
            state.randomAfter.reset();
            state.published = false;
            // Room for the step's own draws, and for the day generation the
            // reservation may still owe.
            const VornServiceDayCandidate* reservation =
                encounter->smith && encounter->smith->reservation ? encounter->smith->reservation.get()
                : encounter->training && encounter->training->reservation ? encounter->training->reservation.get()
                                                                           : nullptr;
            const bool owed = reservation != nullptr && reservation->generationNeeded.get();
            // An Umbrane step with an owed generation reserves 4 + 2560 = 2564 draws; on the other
            // side with nothing owed it is 2.
            const std::uint64_t room = (side == VornSide::Umbrane ? 4 : 2) + (owed ? 2560 : 0);
            const auto roomLeft = [&] {
                const VornJourneyRandomState& current = world.session.gameplayRandom.value();
                // Subtracting from the maximum avoids the wrap that `draws + room` could suffer.
                // With a room of 4, a counter at the maximum minus 4 still passes and one higher
                // is refused, which postpones the step by three ticks.
                if (current.draws.get() > std::numeric_limits<std::uint64_t>::max() - room) {
                    state.pollTime = PresentationClock::after(now, kServiceArtTicks);
                    return false;
                }
                return true;
            };
            if (side == VornSide::Umbrane) {
                if (!roomLeft()) return false;
                const VornJourneyRandomState before = world.session.gameplayRandom.value();
                // The draws run on a local generator; the session's own state is not touched
                // before publication.
                VornCombatRandom random(before);
                const auto art = VornServiceAnimation::umbrane(
                    state.art, next, serviceSampleBusy(state), state.phase,
                    [&](std::uint32_t lo, std::uint32_t hi) { return serviceArtRange(random, lo, hi); });
                state.placements = ServiceArtState::Placements{art.placements, art.state};
                const VornJourneyRandomState after = random.continuation();
                // If nothing was drawn, `randomBefore` stays empty and the publication below is
                // skipped.
                if (serviceArtRandomChanged(before, after)) {
                    state.randomBefore = before;
                    state.randomAfter = after;
                }
            } else if (now < state.sampleEnd) {
                // Reached only on the side without placements while the sample's estimated end
                // lies ahead. Art without a speaking range leaves `speakDraw` empty and uses no
                // random state.
                if (const auto speaking = VornServiceAnimation::speaking(state.art)) {
                    if (!roomLeft()) return false;
                    const VornJourneyRandomState before = world.session.gameplayRandom.value();
                    VornCombatRandom random(before);
                    state.randomBefore = before;
                    state.speakDraw = random.range(speaking->first, speaking->last);
                    state.randomAfter = random.continuation();
                }
            }
            state.nextFrame = next;
            state.stepPrepared = true;
        }
        // As with the entry picture, drawing goes to a copy that replaces the frame only when
        // everything has succeeded.
        IndexedFrame drawn = frame;
        const auto ticket = encounter->ticket();
        if (state.placements) {
            for (const auto& p : state.placements->sprites) {
                encounter->guardCallback(ticket,
                                         [&] { drawDialogSprite(drawn, p.resource.c_str(), p.frame, p.x, p.y); });
            }
        } else {
            for (const auto& sprite : VornServiceAnimation::compose(state.art, state.nextFrame, state.speakDraw)) {
                encounter->guardCallback(
                    ticket, [&] { drawDialogSprite(drawn, sprite.resource.c_str(), sprite.frame, 8, 8); });
            }
        }
        // Publication comes before the frame is handed over. If it throws, the old frame stays and
        // `published` is still false, so the next call offers the same pair again.
        if (state.randomBefore && !state.published) {
            encounter->publishServiceAnimationRandom(*state.randomBefore, *state.randomAfter);
            state.published = true;
        }
        frame = std::move(drawn);
        state.pulsed = true;
        state.frame = state.nextFrame;
        if (state.placements) state.phase = state.placements->phase;
        // The sound cues look at the picture due after the one just shown. The Umbrane Smith
        // strikes when that one is 4 or 13, while the other side tests the shown picture itself, 3
        // or 9.
        const std::uint32_t following = VornServiceAnimation::next(state.art, state.frame, side);
        if (state.art == VornServiceArt::Smith) {
            const bool hammer = side == VornSide::Umbrane ? (following == 4 || following == 13)
                                                          : (state.frame == 3 || state.frame == 9);
            if (hammer) encounter->fmEffect(45);
        } else if (state.art == VornServiceArt::Training && side == VornSide::Umbrane && following == 23) {
            // Passing false keeps the frame just stored, so this sound does not restart the
            // animation.
            startServiceSample(state, "spit1.voc", false);
        }
        // The clock is read again because `now` dates from before the drawing; using it would
        // shorten the gap to the next picture.
        state.pollTime = PresentationClock::after(presentationNow(), kServiceArtTicks);
        return true;
    });
}

}  // namespace kestrin
