// The two records by which the title front end says what happens next: an
// entry left by the title flow or the control panel (start, load, quit, play
// an intro or an ending, answer a failed first save) and the outcome a
// gameplay session fills in when it ends. Plain values, moved rather than
// shared; an entry is copied only where a host hands on the flow's pending one.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

namespace kestrin {

struct VornSaveSnapshot;

struct VornSessionEntry {
    enum class Kind : std::uint32_t {
        Title = 0,
        NewGame = 1,
        LoadSlot = 2,
        Quit = 3,
        RetryPublication = 4,
        GiveUpPublication = 5,
        PanelSave = 6,
        VaDovezi = 7,
        HollinIntro = 8,
        HollinEnding = 9,
        UmbraneEnding = 10,
        WorldEnding = 11,
        UmbraneIntro = 12,
    };
    // Kinds at or above this one are never made; the session loop refuses them.
    static constexpr std::uint32_t kKindCount = 13;

    Kind kind = Kind::Title;
    std::uint32_t slot = 0;                      // 0..9: the new game's first save or the slot loaded
    std::filesystem::path savePath;              // the save a load resumes from
    std::string name;                            // save name entered or shown
    std::uint8_t difficulty = 0;                 // new game: 0 or 1
    std::shared_ptr<VornSaveSnapshot> snapshot;  // already read for this entry; may be empty
    std::uint32_t endingScore = 0;               // ending kinds: the score the ending shows
};

struct VornSessionOutcome {
    enum class Kind : std::uint32_t {
        Title = 0,
        Quit = 1,
        Failed = 2,
        Continue = 3,  // go on with `entry` (a load chosen in the control panel)
        HollinEnding = 4,
        UmbraneEnding = 5,
        WorldEnding = 6,
    };

    // A session that returns without filling the outcome means quit.
    Kind kind = Kind::Quit;
    std::uint32_t status = 0;
    VornSessionEntry entry;
    std::uint32_t endingScore = 0;
    // What the title tells when a game that could not start or go on (its
    // data damaged) leads back to it; empty: nothing.
    std::string notice;
};

}  // namespace kestrin
