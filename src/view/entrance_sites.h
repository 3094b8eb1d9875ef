// The places where a map event leads the party through a guarded entrance
// (a tower, a dungeon, a town or past a guardian): which scene plays on which
// map and column, which quest item opens it, and where the party arrives;
// and the gatekeeper scene shown before the party moves, as a timed
// sequence of frames with voices, a scrolling caption and mixer requests.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "model/quest_banks.h"
#include "model/world_identity.h"

namespace kestrin {

struct VornEntranceSite {
    std::int32_t scene = 0;
    std::int32_t map = 0;
    std::int32_t xTest = 0;  // 0 any column; 1 camera x == x; 2 camera x != x
    std::int32_t x = 0;
    std::int32_t questItem = -1;  // index into the quest items; -1 none
    VornCamera destination;       // its lend state stays empty
    std::uint8_t side = 0;
};

// The thirty sites, built on first use.
const std::vector<VornEntranceSite>& vornEntranceSites();

// The first site of the scene on the camera's side and map whose column test
// passes; null when none.
const VornEntranceSite* vornEntranceSite(std::uint32_t scene, const VornCamera& camera);

// True when the site needs no item or the party holds it. Throws the array's
// std::out_of_range for an item index above 84.
bool vornEntranceKey(const VornEntranceSite& site, const VornQuestItems& questItems);

// Where the party goes: the site's destination when the key is held, else the
// camera itself; the result's lend state is always empty.
VornCamera vornEntranceDestination(const VornEntranceSite& site, const VornCamera& camera,
                                   const VornQuestItems& questItems);

// The caption record of "special.bin" for the scene. std::invalid_argument
// "Unknown entrance caption" for a scene the side has not.
std::uint32_t vornEntranceCaptionRecord(std::uint32_t scene, bool keyHeld, VornSide side);

// The gatekeeper scene of an entrance: a step program built from the scene,
// the key and the sound setup, played frame by frame. The caller copies the
// animation, calls advance whenever a frame may be due, draws the frame it
// returns, presents it, calls acquired with the time it was shown and
// starts the sample that acquired returns. Times are presentation
// nanoseconds; delays count DOS timer ticks.
class VornEntranceAnimation {
public:
    enum Kind : std::uint32_t {
        ZoomIn = 0,     // the scenery growing to full size
        SlideIn = 1,    // the keeper sliding in, 16 pixels a frame
        Rise = 2,       // the keeper rising from the bottom while growing
        Voice = 3,      // the keeper speaking one sample
        Pause = 4,      // the keeper still for one frame
        GrowlWait = 5,  // the golem still until its growl has ended
        Growl = 6,      // the golem still while its growl plays
        ZoomOut = 7,    // the scenery shrinking away (the key is missing)
        End = 8,        // the closing picture
    };

    struct Step {
        std::uint32_t kind = ZoomIn;
        std::uint32_t frames = 0;      // 0 for a voice: its end is timed
        std::uint32_t delay = 0;       // ticks between frames; 0: the second 1/70 s boundary
        const char* sample = nullptr;  // a static file name, or none
        std::uint64_t duration = 0;    // the sample's playing time; 0 when not queried

        bool operator==(const Step& other) const;
    };

    struct Sprite {
        std::string name;
        std::uint32_t frame = 0;
        std::int32_t x = 0;
        std::int32_t y = 0;
        std::int32_t scale = 0;  // 0 full size, larger smaller

        bool operator==(const Sprite&) const = default;
    };

    // One picture: drawn onto a fresh copy of the picture from before the
    // entrance (`fromBackground`; a Rise frame onto the rise background),
    // else onto the previous entrance picture, which `captureBackground`
    // makes the rise background first.
    struct Frame {
        std::uint32_t kind = ZoomIn;
        std::uint32_t count = 0;
        bool fromBackground = false;
        bool captureBackground = false;
        std::vector<Sprite> sprites;
        std::uint32_t captionEnd = 0;  // shows at most 40 characters ending here
        bool captionShown = false;
        std::uint32_t mixerLevel = 0;
        bool mixerRequested = false;

        bool operator==(const Frame&) const = default;
    };

    using SampleDuration = std::function<std::uint64_t(const std::string&)>;
    // A number from low to high, both included.
    using Random = std::function<std::uint32_t(std::uint32_t low, std::uint32_t high)>;

    // std::invalid_argument "Unknown entrance scene", "Unknown Umbrane
    // entrance scene", "Missing entrance caption record", "Invalid entrance
    // sample duration", "Invalid entrance growl duration"; sample durations
    // are asked only with sound on and a digital sound device.
    VornEntranceAnimation(std::uint32_t scene, bool keyHeld, const SampleDuration& sampleDuration, bool soundOn,
                          std::uint32_t captionLength, bool captionsWithSound, bool noDigitalSound, VornSide side,
                          bool night, bool russianText);

    // The next frame when one is due; none while a frame is pending, before
    // `notBefore` and after the last step.
    std::optional<Frame> advance(std::uint64_t now, const Random& random);
    // The pending frame was shown at `presentedAt`: the sample to start now
    // (none with sound off). std::overflow_error "Presentation clock
    // exhausted" when a time leaves the 64-bit range.
    const char* acquired(std::uint64_t presentedAt);
    // The frame of the current step and counter; std::out_of_range after
    // the last step.
    Frame compose(const Random& random) const;

    std::uint32_t scene = 0;
    std::uint32_t count = 0;
    std::uint8_t side = 0;
    bool night = false;
    bool soundOn = false;
    bool captionsShown = false;
    bool voicesTimed = false;
    bool captionDone = false;
    bool clockStarted = false;
    bool russianText = false;
    bool captionNeeded = false;
    std::uint32_t captionLength = 0;
    std::uint32_t captionPosition = 0;
    std::uint64_t captionTick = 0;
    std::uint64_t voiceStart = 0;
    std::uint64_t slideStep = 0;
    std::uint64_t closingStep = 0;
    bool framePending = false;
    bool stepStarted = false;
    std::uint64_t current = 0;
    std::uint64_t notBefore = 0;
    std::uint64_t sampleEnd = 0;
    std::uint64_t minimumEnd = 0;
    std::uint64_t growlEnd = 0;
    std::uint64_t growlDuration = 0;
    std::vector<Step> steps;

private:
    void nextStep();
    void skipEndedGrowlWait(std::uint64_t now);
};

}  // namespace kestrin
