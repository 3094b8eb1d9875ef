// The one seam between the journey and the audio engine: every sound the
// journey starts becomes a request that a sink carries out. The program's
// sink hands it to the shared audio engine (silent without one); tests put a
// recorder in its place.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "data/scene_archive.h"
#include "model/sound_options.h"

namespace kestrin {

struct VornProgramState;

enum class VornJourneySoundOperation : std::uint32_t {
    Effect = 0,        // number: FM effect
    WeaponEffect = 1,  // number: the weapon sound
    Digital = 2,       // name and archive; time: when it starts
    DigitalStop = 3,
    Miss = 4,
    EventVoice = 5,  // number: the voice
    Mixer = 6,       // number: the channel; time: the value, passed through as it is
};

struct VornJourneySoundRequest {
    VornJourneySoundOperation operation = VornJourneySoundOperation::Effect;
    std::uint64_t number = 0;
    std::uint64_t time = 0;  // the flow's fine time (ns) unless said otherwise
    std::string name;
    VornSceneArchive archive = VornSceneArchive::Vorn;
    VornSoundOptions options;  // the party's switches, handed over before every sound but the mixer's

    bool operator==(const VornJourneySoundRequest&) const = default;
};

using VornJourneySoundSink = std::function<void(const VornJourneySoundRequest&)>;

// The sink that plays through the program state's audio engine, looked up at
// every request; does nothing while the program has none. The engine's
// failures pass through to the caller, which swallows them.
VornJourneySoundSink vornJourneyAudioSink(VornProgramState& program);

}  // namespace kestrin
