// The script of one intro or ending: an ordered list of segments whose hooks
// turn a step number and the BIOS-tick clock into lists of drawing and audio
// instructions. Builders assemble a VornCutscene and the title front end's
// cutscene player plays it once; this header is the contract between the two.
// Script time is counted in BIOS ticks of 18.2065 Hz.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "data/scene_archive.h"
#include "formats/wall_clock.h"
#include "front/cutscene_data.h"

namespace kestrin {

class VornCutscene {
public:
    // What the player hands to every hook call.
    struct Context {
        std::uint32_t step = 0;           // current step, from 0
        std::uint64_t ticks = 0;          // BIOS ticks now
        std::uint64_t segmentTicks = 0;   // ticks minus the segment's start tick
        bool cue = false;                 // a digital sample still plays
        bool secondCue = false;           // the song still fades (only when the segment asks)
    };

    // The seventeen instruction kinds, in the order of the variant below.

    // Resource `name` of exactly 64000 bytes becomes the working pixels.
    struct Raw {
        std::string name;
    };
    // Resource `name`, read once and cached, decoded into the working pixels.
    struct Compressed {
        std::string name;
    };
    // Reads and caches resource `name` like Compressed without drawing.
    struct PrepareCompressed {
        std::string name;
    };
    // Resource `name` of exactly 768 bytes, each below 64, times 4 becomes the palette.
    struct Palette {
        std::string name;
    };
    // The stored page's pixels become the working pixels; the palette stays.
    struct Restore {
        std::string page;
    };
    // Keeps the whole working frame (pixels and palette) under `page`.
    struct Store {
        std::string page;
    };
    // Draws frame `frame` of sprite `name` at (x, y); only rows clipTop up to
    // but not including clipBottom may change. Scale 0 is full size, 1..15
    // smaller; flags 2048 lets the sprite start above the top edge.
    struct Sprite {
        std::string name;
        std::uint32_t frame = 0;
        std::int32_t x = 0;
        std::int32_t y = 0;
        std::int32_t scale = 0;
        std::uint32_t flags = 0;
        std::uint32_t clipBottom = 200;
        std::uint32_t clipTop = 0;
    };
    // Vertical pan: rows 0..199-offset from rows offset..199 of `first`, the
    // last `offset` rows from the top rows of `second`. offset <= 200.
    struct Merge {
        std::string first;
        std::string second;
        std::uint32_t offset = 0;
    };
    // Horizontal pan, the same by columns. offset <= 320.
    struct HorizontalMerge {
        std::string first;
        std::string second;
        std::uint32_t offset = 0;
    };
    // Every row of `page` rotated left by offset mod 320 columns.
    struct Rotate {
        std::string page;
        std::uint32_t offset = 0;
    };
    // Page "scroll-base" with frame `frame` of the unrolling scroll over it.
    struct Scroll {
        std::uint32_t frame = 0;
    };
    // Lays out `text` with its control codes in the box left, top, right
    // (exclusive), bottom (exclusive), the pen starting at (x, y).
    struct Text {
        std::string text;
        std::int32_t x = 0;
        std::int32_t y = 0;
        std::int32_t left = 0;
        std::int32_t top = 0;
        std::int32_t right = 0;
        std::int32_t bottom = 0;
    };
    // Palette level used when frames are shown: 0 black, 128 full.
    struct Level {
        std::uint32_t level = 0;
    };
    // Asks for the frame count of sprite `name`: a check that it exists.
    struct Prepare {
        std::string name;
    };
    // Reads resource `name` and drops the bytes: a check that it exists.
    struct Load {
        std::string name;
    };
    // All later resources, songs and samples come from this archive.
    struct Archive {
        VornSceneArchive archive = VornSceneArchive::Vorn;
    };
    // An audio action; see the kind constants.
    struct Audio {
        static constexpr std::uint32_t song = 0;           // request song `name`, then advance
        static constexpr std::uint32_t fadeSong = 1;       // fade command `value` (0 or 2..255)
        static constexpr std::uint32_t effect = 2;         // music-driver effect `value`
        static constexpr std::uint32_t retainDigital = 3;  // keep VOC sample `name`
        static constexpr std::uint32_t startDigital = 4;   // start the sample kept as `name`
        static constexpr std::uint32_t stopDigital = 5;    // stop and forget every kept sample
        static constexpr std::uint32_t mixer = 6;          // mixer level `value` (below 256)

        std::uint32_t kind = song;
        std::string name;
        std::uint32_t value = 0;
    };

    using Instruction = std::variant<Raw, Compressed, PrepareCompressed, Palette, Restore, Store,
                                     Sprite, Merge, HorizontalMerge, Rotate, Scroll, Text, Level,
                                     Prepare, Load, Archive, Audio>;
    using Instructions = std::vector<Instruction>;

    using Generator = std::function<Instructions(const Context&)>;
    using DelayHook = std::function<std::uint32_t(const Context&)>;
    using Condition = std::function<bool(const Context&)>;
    using Action = std::function<void(const Context&)>;

    struct Segment {
        // What the start tick (origin of segmentTicks and of step delays) counts from.
        enum class Reset : std::uint32_t {
            eachStep = 0,      // taken each time a step is composed
            eachShown = 1,     // at segment start and each time a step's frame was shown
            segmentStart = 2,  // only when the segment begins
            keepPrevious = 3,  // never: the previous segment's start tick stays
        };
        // How keys act. A "cancel" action arrives as key code 27.
        enum class Input : std::uint32_t {
            none = 0,         // keys are not queued
            queued = 1,       // queued, not read; never ready to quit
            escape = 2,       // one key per step; Escape jumps to trailingAt
            exitOnKey = 3,    // any key runs `exit` and ends the segment
            keyEnds = 4,      // a key ends the segment when the step's wait is over
            keyCutsWaits = 5, // a key cuts this and every later wait of the segment
        };

        std::string name;             // label for the player's trace only
        Instructions entry;           // once when the segment begins, after onEnter
        Generator generate;           // once per step; empty: the segment is skipped whole
        Generator periodic;           // while a step waits, every `interval` ticks
        Generator finish;             // at most once per step, when its wait is over
        std::uint32_t interval = 0;   // ticks; 0 disables `periodic`
        Reset reset = Reset::eachStep;
        Input input = Input::escape;
        std::uint32_t steps = 1;      // goes on while step + 1 < steps; 0 = no limit
        std::uint32_t delay = 0;      // ticks, unless delayFor is set
        std::uint32_t fadeStep = 0;   // non-zero: starts black, raises the level by this per frame
        std::uint32_t fadeStart = 0;  // 1: fade-in starts with the first shown frame
        bool timed = false;           // the delay runs before the frame is shown
        bool keepStart = false;       // entry time counts towards the delays
        bool waitCue = false;         // a wait also ends when no digital sample plays
        bool lateInput = false;       // keys are read only once the wait is over
        bool immediateAudio = false;  // generate's Audio runs when the step is composed
        bool quitAllowed = false;     // ready to quit at any time in this segment
        bool secondCue = false;       // fill Context::secondCue for this segment
        std::uint32_t inputGroup = 0; // Input 4: consecutive segments of one group keep keys
        std::uint32_t tickLimit = 0;  // goes on while segmentTicks < tickLimit; 0 = no limit
        DelayHook delayFor;           // per-step delay in place of `delay`
        Condition until;              // asked at the end of each wait; true ends the segment
        Action onPresented;           // each time a step's frame has been shown
        Action onEnter;               // once when the segment begins, before entry
        Instructions exit;            // once when the segment ends; shown and waited on
    };

    // Values several hooks of one script share, and what they showed (lists
    // only grow). Created zero-filled by every builder.
    struct Observations {
        std::uint32_t stride = 0;
        std::vector<std::uint32_t> starsOffsets;
        std::vector<std::uint32_t> lakeOffsets;
        std::vector<std::uint32_t> captionLengths;
        std::vector<std::uint64_t> captionTicks;
        std::vector<std::uint32_t> throneScrolls;
        std::vector<std::uint32_t> kingFrames;
        std::vector<std::uint32_t> captionRecords;
        std::vector<std::uint32_t> paradeSlots;
        std::vector<std::uint32_t> skyOffsets;
        std::vector<std::uint32_t> settleStarts;
        std::vector<std::array<std::uint32_t, 10>> digitRows;
        bool seen = false;
        std::vector<std::uint32_t> queenFrames;
        std::vector<std::uint32_t> lordFrames;
        std::vector<std::uint32_t> tolvarenFrames;
        std::vector<std::uint32_t> yesFrames;
        std::vector<std::uint32_t> nowhereFrames;
        std::vector<std::uint32_t> norFrames;
        std::vector<std::uint32_t> readyFrames;
    };

    VornCutscene() = default;
    VornCutscene(VornCutscene&&) noexcept = default;
    VornCutscene& operator=(VornCutscene&&) noexcept = default;
    // A built script is played once; copies would share the hooks' state.
    VornCutscene(const VornCutscene&) = delete;
    VornCutscene& operator=(const VornCutscene&) = delete;
    ~VornCutscene() = default;

    // The per-frame advance measured from the ticks the first shown frame
    // took: 1 for 0 or 1 tick, the ticks themselves up to 4294967294, and
    // 4294967295 beyond.
    static std::uint32_t stride(std::uint64_t ticks);

    // The first-side intro: logos, the descent to the lake, the tower, the
    // narration typed under `caption` and the closing scroll. Throws
    // std::invalid_argument for an empty caption.
    static VornCutscene hollin(const VornCutsceneData& data, std::string caption);

    // The first-side ending, closing with the score tableau of `score`.
    // Hooks read caption records from `captions` and draw random frames from
    // `clock`; names are used as the executable stores them.
    static VornCutscene hollinEnding(const VornCutsceneData& data, const VornCutsceneData::Captions& captions,
                                     VornWallClock clock, unsigned score);

    // Which second-side intro to play: 0 the whole intro (not seen before);
    // any other value the short one, from the logos straight to "seen point".
    enum class UmbranePath : std::uint32_t { notSeen = 0, seen = 1 };

    // The second-side intro: logos, pyramid, room, the crystal ball, the
    // orb's flight, "seen point" (the title front end finds it by this name)
    // and the world reveal. Hooks read caption records from `captions` and
    // draw random frames from `clock`; the builder itself checks nothing.
    static VornCutscene umbrane(const VornCutsceneData& data, const VornCutsceneData::Captions& captions,
                                VornWallClock clock, UmbranePath path);

    // The second-side ending, closing with the score pages of `score`. Hooks
    // read caption records from `captions` and draw random frames from
    // `clock`; names the executable does not list throw "Missing Umbrane
    // ending resource: " with the name.
    static VornCutscene umbraneEnding(const VornCutsceneData& data, const VornCutsceneData::Captions& captions,
                                      VornWallClock clock, unsigned score);

    // The ending of the joined world, closing with the score page of
    // `score`; names the executable does not list throw "Missing World
    // ending resource: " with the name.
    static VornCutscene worldEnding(const VornCutsceneData& data, unsigned score);

    // `format` with its first "%010lu" replaced by `score` as ten digits;
    // throws std::runtime_error "Invalid ending score format" without one.
    static std::string endingScore(std::string format, std::uint32_t score);

    // Appends the score room (kept as page "score-room"), its fade-in and one
    // page segment per text of `pages`, named `prefix` + " room", " fade in"
    // and " page " 1, 2, ...; `entry` leads the first of them. A page waits
    // for a key while the ball keeps turning.
    static void regentPages(VornCutscene& script, std::shared_ptr<const VornCutsceneData> data, Instructions entry,
                            const std::string& prefix, const std::vector<std::string>& pages);

    std::vector<Segment> segments;
    std::uint64_t trailingAt = 0;  // where `trailing` runs and Escape jumps; 0 when unused
    Instructions trailing;         // run on arriving at trailingAt by normal progress
    bool controlQuit = false;      // the host asks quit readiness before a quit ends the script
    std::shared_ptr<Observations> observations;
};

}  // namespace kestrin
