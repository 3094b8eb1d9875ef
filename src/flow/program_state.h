// The program-wide state of one run, shared by the title loop, the gameplay
// sessions and their flows: the wall clock and the DOS time it read at the
// start, the progress flags from the settings file, small cross-session
// values (event byte, inn music, weapon effect, step alternation, last
// caster), the temple price state, the pending treasure and the one audio
// engine. Built once by the program entry; main thread only.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>

#include "audio/audio.h"
#include "formats/wall_clock.h"
#include "rules/temple.h"
#include "rules/treasure_staging.h"

namespace kestrin {

struct VornProgramState {
    // Samples the clock once; a sample with 100 hundredths or more throws
    // std::invalid_argument "Invalid wall-clock hundredth".
    explicit VornProgramState(VornWallClock wallClock);

    // Copies the four progress flags from the settings file; without a file
    // they stay false.
    void loadProgress(const std::optional<std::filesystem::path>& settingsFile);

    VornWallClock clock;
    std::uint32_t dosSeconds = 0;
    bool umbraneIntroSeen = false;
    bool umbraneWon = false;
    bool worldWon = false;
    bool hollinWon = false;
    bool titleMark = false;  // set while the title loop shows the menu; play clears it
    std::uint8_t eventByte = 0;
    bool innMusic = false;
    std::uint32_t weaponEffect = 0;
    std::uint32_t effectAlternation = 0;  // 0 or 1; steps play effect 7 + value
    std::uint64_t caster = 0;
    VornTemplePriceState templePrices;
    VornTreasureStagingState pendingTreasure;
    std::shared_ptr<VornAudio> audio;
};

}  // namespace kestrin
