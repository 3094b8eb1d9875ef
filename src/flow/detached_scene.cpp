// The journey scene while a detached event runs: during a wait's regional
// step the whole view is the candidate's world; while the event's
// presentation is pending its scene is composed from the candidate's world
// and six of its rectangles (the view window and the interface around it)
// are pasted into the live scene. Every composition runs inside guard scopes
// and rechecks the journey's guard and the candidate, so that nothing changed
// behind the journey's back is ever drawn.
#include <algorithm>
#include <stdexcept>

#include "flow/event_flow.h"
#include "flow/event_flow_screens.h"

namespace kestrin {
namespace {

// The paste rectangles are fixed pixel positions, so both scenes must have exactly this size,
// 64000 pixels, before anything is copied.
constexpr int kDetachedSceneWidth = 320;
constexpr int kDetachedSceneHeight = 200;

// The rectangles of an event scene pasted into the live one: x from, y from,
// x to, y to, ends exclusive.
constexpr std::array<std::array<int, 4>, 6> kDetachedScenePaste{{
    {8, 8, 224, 140},
    {223, 9, 317, 75},
    {0, 0, 230, 9},
    {0, 8, 8, 149},
    {0, 140, 230, 149},
    {224, 134, 230, 140},
}};

bool detachedSceneFull(const IndexedFrame& frame) {
    return frame.width == kDetachedSceneWidth && frame.height == kDetachedSceneHeight &&
           frame.pixels.size() == static_cast<std::size_t>(kDetachedSceneWidth * kDetachedSceneHeight);
}

// Whether the event scene is lit and explored again before it is composed,
// by the pending presentation's kind.
struct DetachedRelightInputs {
    std::uint32_t kind = 0;
    bool animate = false;
    bool entrance = false;
    // Set by composeDetachedEvent when captions are on or when the request's datumM is not zero.
    bool silent = false;
    bool window11 = false;
    bool npcOffer = false;
    bool phaseDue = false;
    std::optional<std::uint8_t> npcMode;                   // the request's NPC record
    std::optional<std::uint32_t> portraitEffect;           // the effect's first value
};

// `m` is the general answer: relight when neither an animation nor an entrance is running. The
// tests on window 11 and kind 9 adjust it, and the kind then decides whether it counts. For kind 9
// with window 11 off, no animation, not silent and an npcMode of 1, `m` becomes true and is
// returned; with a mode of 2, or no NPC record, the answer is false.
bool detachedRelight(const DetachedRelightInputs& in) {
    bool m = !in.animate && !in.entrance;
    if (in.window11 && (!in.npcOffer || in.silent)) m = false;
    if (in.kind == 9 && !(in.window11 && in.npcOffer && in.silent)) {
        m = in.silent || in.animate ? false : in.npcMode.has_value() && *in.npcMode != 2;
    }
    const std::uint32_t k = in.kind;
    // Kinds 6, 8 and 23 are refused only while an NPC offer is open; without one they reach the
    // general answer.
    if (k <= 4 || k == 7 || (in.npcOffer && (k == 6 || k == 8 || k == 23))) return false;
    if (k == 5 || k == 22) return in.phaseDue && m;
    if (k == 19 || k == 20 || (k >= 24 && k <= 27)) return false;
    if (k == 21) {
        // A first value of 2 looks at the animation alone, so an entrance does not stop it. A
        // value of 0 follows `m`, and other values never relight.
        if (!in.portraitEffect) return m;
        if (*in.portraitEffect == 2) return !in.animate;
        return *in.portraitEffect == 0 && m;
    }
    if (k == 28) return !in.animate;
    return m;
}

}  // namespace

// Draws the candidate's world alone, with no live scene beneath it. Lighting comes first because
// the composition shows the exploration and light it records.
VornEventFlow::Composition VornEventFlow::composeDetachedStep() {
    checkTransitionCandidate();
    TransitionCandidate& candidate = *transition;
    VornWorld& detached = *candidate.detachedWorld;
    {
        // The lighting scope ends before the guard is renewed and the composition opens a scope of
        // its own.
        VornRestoreGuard::EventProviders scope(
            detached, candidate.party, candidate.camera, candidate.flags, *candidate.candidateGuard,
            [this] { encounter->guard->check(); }, [this] { poisonJourneyGuard(); });
        const VornSceneLight light = detached.lightAfterScenePreparation(candidate.party, candidate.camera);
        encounter->guard->check();
        detached.recordExploration(light.exploredTiles);
        if (candidate.party.gameplayContext.has_value()) {
            (*candidate.party.gameplayContext).lightResistances[0] = light.light;
        }
        detached.lit = true;
    }
    // Lighting wrote exploration, party light and the lit flag, so the guard must take them in
    // before it watches the composition.
    renewCandidateGuard();
    markTextPrompt(detached);
    VornRestoreGuard::Providers scope(*candidate.candidateGuard, detached, [this] { encounter->guard->check(); });
    Composition composed =
        journeyComposition(detached, candidate.party, candidate.camera, ordinaryTick, journeyAppearance());
    checkTransitionCandidate();
    candidate.candidateGuard->refreshMutationRanges();
    return composed;
}

// Needs a suspended event with a pending request. The live scene is the base and parts of the
// event's scene are laid over it; the candidate is relit first if the pending kind calls for it.
VornEventFlow::Composition VornEventFlow::composeDetachedEvent(bool animate) {
    TransitionCandidate& candidate = *transition;
    VornWorld& detached = *candidate.detachedWorld;
    const VornEventExecutionState& state = suspended->state;
    if (!state.pending) throw std::logic_error("Event drawing lost its continuation");
    // Run before, between and after the drawing steps. It checks the owners, the journey's guard,
    // the candidate and the continuation. With a publication it also passes on the script's
    // progress and the selected object, and poisons the publication's guard if those checks fail.
    const auto drawingCheck = [this, &candidate, &state] {
        requireCurrentOwners();
        encounter->guard->check();
        checkTransitionCandidate();
        if (!candidate.retainedContinuation) throw std::logic_error("Event drawing lost its continuation");
        candidate.retainedContinuation->check(state);
        if (preparation == nullptr) return;
        const VornEventPublication& publication = *preparation;
        try {
            publication.check();
            candidate.retainedContinuation->check(state);
            if (state.script && state.script->identity == publication.publishedScript->identity) {
                publication.script(*state.script);
            }
        } catch (const std::logic_error&) {
            publication.guard->poisoned = true;
            throw std::logic_error("Event continuation or resource preimage changed");
        }
        publication.selectedObject = state.selectedObject;
    };
    drawingCheck();

    DetachedRelightInputs inputs;
    const VornPresentationRequest& request = state.pending->request;
    inputs.kind = static_cast<std::uint32_t>(request.kind);
    inputs.animate = animate;
    inputs.entrance = entrance != nullptr;
    inputs.silent = candidate.party.soundOptions.get().captions != 0 || request.datumM != 0;
    inputs.window11 = presenter.window11Enabled();
    inputs.npcOffer = presenter.hasNpcOffer();
    inputs.phaseDue = ordinaryPhaseDue;
    if (request.npc) inputs.npcMode = request.npc->offer;
    if (request.datumH) inputs.portraitEffect = request.datumH->values[0];
    const bool relight = detachedRelight(inputs);

    // The event's own view stands where the suspended state stands.
    const VornCamera stored = state.camera;
    // Lighting is done once for each request. If composing then throws, `lit` stays true and
    // `lightRequested` stays set, so the next attempt draws without lighting again; both are
    // cleared only after a finished picture.
    if (relight && detached.lightRequested && !detached.lit) {
        VornRestoreGuard::Providers lighting(*candidate.candidateGuard, detached, drawingCheck);
        const VornSceneLight light = detached.lightAfterScenePreparation(candidate.party, stored);
        drawingCheck();
        // The replacement guard gets the same exploration and light as the world and party, and
        // takes over only after both have been written. Without the matching preimage the new
        // light would look like an outside change.
        auto next = candidateOwnersGuard(candidate.candidateGuard.get());
        next->session.reserveTiles(light.exploredTiles);
        next->session.publishExploration(light.exploredTiles);
        if (candidate.party.gameplayContext.has_value()) {
            (*candidate.party.gameplayContext).lightResistances[0] = light.light;
        }
        if (next->partyPreimage.context.has_value()) next->partyPreimage.context->lightResistances[0] = light.light;
        detached.recordExploration(light.exploredTiles);
        detached.lit = true;
        candidate.candidateGuard = std::move(next);
        candidate.candidateGuard->renew();
        candidate.candidateGuard->refreshMutationRanges();
    }

    // Built over the suspended state's camera, which need not be the candidate's, and so kept
    // apart from the candidate's own guard.
    VornRestoreGuard temporary(detached, candidate.party, stored, candidate.flags);
    temporary.retainResources(*candidate.candidateGuard);
    const auto afterStep = [&] {
        temporary.check();
        drawingCheck();
    };
    try {
        VornRestoreGuard::Providers scope(temporary, detached, drawingCheck);
        markTextPrompt(detached);
        // The live scene comes first because it is also the picture the rectangles are pasted into
        // and the one returned.
        Composition live = encounterComposition(ordinaryTick, journeyAppearance());
        afterStep();
        const Composition event = journeyComposition(detached, candidate.party, stored, ordinaryTick, {});
        afterStep();
        if (!detachedSceneFull(live.frame) || !detachedSceneFull(event.frame)) {
            throw std::runtime_error("Invalid Event scene composition");
        }
        // Each row is copied from left up to but not including right. In the first rectangle, row
        // 8 starts at 8 * 320 = 2560, so pixels 2568 to 2783 are replaced, 216 of them.
        for (const auto& [left, top, right, bottom] : kDetachedScenePaste) {
            for (int y = top; y < bottom; ++y) {
                const std::size_t row = static_cast<std::size_t>(y) * kDetachedSceneWidth;
                std::copy(event.frame.pixels.begin() + static_cast<std::ptrdiff_t>(row + left),
                          event.frame.pixels.begin() + static_cast<std::ptrdiff_t>(row + right),
                          live.frame.pixels.begin() + static_cast<std::ptrdiff_t>(row + left));
            }
        }
        live.headsActive = live.headsActive || event.headsActive;
        // The picture is complete, so the light request is used up, and both guards take in the
        // cleared flags.
        if (relight) {
            detached.lightRequested = false;
            detached.lit = false;
            temporary.renew();
            temporary.refreshMutationRanges();
            candidate.candidateGuard->renew();
            candidate.candidateGuard->refreshMutationRanges();
        }
        return live;
    } catch (...) {
        // The state is checked before the error goes on; if a guard has failed too, its exception
        // replaces the drawing error.
        afterStep();
        throw;
    }
}

}  // namespace kestrin
