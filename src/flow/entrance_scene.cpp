// The entrance scene of the gameplay controller: a gatekeeper scene played
// over the view where a detached event led the party to a guarded entrance.
// The animation decides every step; this file builds it from the player's
// sound settings, draws the frames it asks for through the host's sprite
// hook, keeps its random draws in the detached world's journey random state
// and resumes the suspended event once every step has played. Each step runs
// as journey event work; the first one inside the presentation that asked
// for the scene.
#include <algorithm>
#include <stdexcept>
#include <string>

#include "flow/event_flow.h"
#include "flow/event_flow_screens.h"
#include "formats/map_resources.h"
#include "rules/combat_random.h"
#include "view/entrance_sites.h"

namespace kestrin {
namespace {

// The caption window shows at most this many characters.
constexpr std::size_t kEntranceCaptionWindow = 40;
// The day as the scenery sees it: minutes 300 to 1259.
constexpr std::uint32_t kEntranceDayFirstMinute = 300;
constexpr std::uint32_t kEntranceDayLastMinute = 1259;
// A step of this kind redraws over the background layer, not the view.
constexpr std::uint32_t kEntranceRiseKind = VornEntranceAnimation::Rise;

// The up to 40 characters of `caption` that end at its `count`-th
// character, cut at its end.
std::string vornEntranceCaptionWindow(const std::string& caption, std::uint32_t count) {
    const std::size_t end = std::min<std::size_t>(count, caption.size());
    const std::size_t start = end > kEntranceCaptionWindow ? end - kEntranceCaptionWindow : 0;
    return caption.substr(start, end - start);
}

// Night for the scenery: before minute 300 or after minute 1259 of the
// day; a party without a play context sees day.
bool vornEntranceNight(const VornPartyState& party) {
    if (!party.gameplayContext.has_value()) return false;
    const std::uint32_t minute = party.gameplayContext->minutes.get();
    return minute < kEntranceDayFirstMinute || minute > kEntranceDayLastMinute;
}

// A copy of a frame for the scene's own layers, without the seal that made
// the original a frame of the loop.
IndexedFrame entranceLayer(const IndexedFrame& source) {
    IndexedFrame layer = source;
    layer.sealed.reset();
    return layer;
}

}  // namespace

void VornEventFlow::prepareEntrance() {
    if (entrance) return;
    if (!transition || !sampleDuration || !drawEntranceSprite) {
        throw std::invalid_argument("Original entrance scene providers are absent");
    }
    const VornPresentationRequest* request = pendingRequest();
    if (request == nullptr) throw std::logic_error("Pending event has no presentation");
    // Every check below asks the journey publication the work lends.
    if (preparation == nullptr) throw std::logic_error("Entrance scene runs outside journey event work");
    const std::uint32_t scene = request->entranceService.value_or(0);
    const VornCamera sceneCamera = suspended->state.camera;
    const VornEntranceSite* site = vornEntranceSite(scene, sceneCamera);
    if (site == nullptr) throw std::logic_error("Entrance scene site is absent");

    checkTransitionCandidate();
    const VornPartyState& partyCopy = transition->party;
    const bool key = vornEntranceKey(*site, partyCopy.questItems);

    const bool sound = partyCopy.soundOptions.get().effects != 0;
    bool captions = !sound;
    bool noDma = false;
    if (program.audio) {
        captions = program.audio->entranceCaptions(sound);
        noDma = !program.audio->hasDmaDigital();
    }
    const bool russian = dosTexts != nullptr && dosTexts->language == VornLanguage::russian;

    std::string caption;
    if (russian || captions) {
        if (!entranceCaption || !drawFallCaption) {
            throw std::invalid_argument("Original caption providers are absent");
        }
        caption = entranceCaption(scene, key);
        preparation->check();
        checkTransitionCandidate();
    }
    const bool night = vornEntranceNight(partyCopy);

    const VornSceneArchive archive = vornMapResources(sceneCamera.map).sceneArchive;
    const VornEntranceAnimation::SampleDuration durations = [this, archive](const std::string& name) {
        const std::uint64_t duration = sampleDuration(name, archive);
        preparation->check();
        checkTransitionCandidate();
        return duration;
    };
    VornEntranceAnimation animation(scene, key, durations, sound, static_cast<std::uint32_t>(caption.size()),
                                    captions && sound, noDma, static_cast<VornSide>(site->side), night, russian);

    entrance.reset();
    entrance = std::make_unique<EntranceUi>(EntranceUi{std::move(animation), std::move(caption),
                                                       entranceLayer(frame), IndexedFrame{}, entranceLayer(frame)});
    presenter.clear();
    serviceEventSource = 0;
    presenter.dosText = dosTexts;
    presenter.drawSprite = drawDialogSprite;
    advanceEntrance();
}

bool VornEventFlow::advanceEntrance() {
    if (!entrance) throw std::logic_error("Entrance scene is not running");
    checkTransitionCandidate();
    if (preparation == nullptr) throw std::logic_error("Entrance scene runs outside journey event work");
    preparation->check();
    EntranceUi& scene = *entrance;
    TransitionCandidate& candidate = *transition;
    VornWorld& detached = *candidate.detachedWorld;
    if (!detached.session.gameplayRandom.has_value()) {
        throw std::logic_error("Event RNG requires retained detached Journey state");
    }

    VornEntranceAnimation advanced = scene.animation;
    VornCombatRandom random(*detached.session.gameplayRandom);
    const VornEntranceAnimation::Random draw = [&random](std::uint32_t low, std::uint32_t high) {
        const std::optional<std::uint32_t> value = random.draw(low, high);
        if (!value) throw std::logic_error("Entrance frame conversion was rejected");
        return *value;
    };
    const std::optional<VornEntranceAnimation::Frame> update = advanced.advance(presentationNow(), draw);
    if (!update) {
        scene.animation = std::move(advanced);
        return false;
    }

    IndexedFrame background = update->captureBackground ? scene.shownFrame : scene.backgroundFrame;
    IndexedFrame canvas = !update->fromBackground              ? scene.shownFrame
                          : update->kind == kEntranceRiseKind ? background
                                                              : scene.baseFrame;
    for (const VornEntranceAnimation::Sprite& sprite : update->sprites) {
        drawEntranceSprite(canvas, sprite.name.c_str(), sprite.frame, sprite.x, sprite.y, sprite.scale);
        preparation->check();
        checkTransitionCandidate();
    }
    if (update->captionShown) {
        drawFallCaption(canvas, vornEntranceCaptionWindow(scene.caption, update->captionEnd));
        preparation->check();
        checkTransitionCandidate();
    }

    // The draws of every drawn step go back to the detached world, whether
    // or not this one drew a number.
    const VornJourneyRandomState continuation = random.continuation();
    VornRestoreGuard& guard = *candidate.candidateGuard;
    guard.check();
    if (guard.session.gameplayRandom.has_value()) {
        VornJourneyRandomState& retained = *guard.session.gameplayRandom;
        retained.valid = continuation.valid.get();
        retained.state = continuation.state.get();
        retained.draws = continuation.draws.get();
    } else {
        guard.session.gameplayRandom = continuation;
    }
    detached.retainEventRandom(continuation);
    guard.renew();
    guard.refreshMutationRanges();

    scene.backgroundFrame = std::move(background);
    scene.shownFrame = std::move(canvas);
    scene.animation = std::move(advanced);
    if (update->mixerRequested && encounter) encounter->mixer(update->mixerLevel, presentationNow());
    return true;
}

std::optional<IndexedFrame> VornEventFlow::updateEntrance() {
    if (!entrance || dispatching || closed || saving || journeyHandoffPending) return std::nullopt;
    if (entrance->animation.framePending) return std::nullopt;
    if (presentationNow() < entrance->animation.notBefore) return std::nullopt;
    if (!encounter) throw std::logic_error("Entrance scene needs a journey");
    return underDispatch([this] {
        return journeyEventWork(
            [this] {
                advanceEntrance();
                if (!entrance || entrance->animation.current < entrance->animation.steps.size()) return;
                frame = entrance->baseFrame;
                presenter.clear();
                // The resumed presentation ends on what the presenter shows:
                // the view from before the scene.
                presenter.rebase(frame);
                const std::uint64_t generation = suspended ? suspended->generation : 0;
                VornPresentationResponse response{VornPresentationResponse::Signal::acknowledge};
                response.playerInput = true;
                resumePending(generation, response);
                entrance.reset();
            },
            false);
    });
}

void VornEventFlow::entranceFramePresented() {
    if (!entrance || !entrance->animation.framePending) return;
    const std::uint64_t now = presentationNow();
    const char* sample = entrance->animation.acquired(now);
    if (sample == nullptr || !encounter || !suspended) return;
    encounter->digitalSample(sample, vornMapResources(suspended->state.camera.map).sceneArchive, now);
}

}  // namespace kestrin
