// Everything the two intros and the three endings take from the installed
// game apart from its archives: resource names, numbered name patterns,
// coordinate, timing and cue tables, texts and the two sound-device ids. Most
// of it is read at fixed offsets from the one supported DOS executable (its
// size, header and CRC-32 are checked first), the device ids from VORN.CFG.
// The title front end reads it once per installation and hands it to every
// cutscene builder, which keeps a shared read-only copy.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "host/vorn_language.h"

namespace kestrin {

struct GameInstallation;

struct VornCutsceneData {
    // The records of a caption resource: the subtitle lines of a cutscene.
    struct Captions {
        std::vector<std::uint16_t> offsets;  // where each record begins in the resource
        std::vector<std::string> records;    // without their NULs; may be empty

        // Record `index`, which must exist, be non-empty and shorter than
        // `bound` bytes; otherwise "Invalid cutscene caption record".
        const std::string& record(std::uint32_t index, std::uint32_t bound) const;
    };
    // Second-side intro.
    struct Umbrane {
        // Indices of `names` with a fixed role; the others are plain resource names.
        enum Resource : std::uint32_t {
            birdPattern = 63,    // "bird%02d.int"
            dropPattern = 64,    // "drop%d.int"
            firePattern = 82,    // "wfire%u.int"
            song = 83,           // the song for most music devices
            alternateSong = 84,  // the song for music devices 5 and 9
            firstLoaded = 85,
            secondLoaded = 86,
            resourceCount = 87,
        };

        // At step `step` the scene performs `event`; steps of one table are distinct.
        struct Cue {
            std::uint16_t step = 0;
            std::uint16_t event = 0;

            bool operator==(const Cue&) const = default;
        };

        std::array<std::string, resourceCount> names;
        std::array<std::array<std::int16_t, 12>, 3> orbTitle{};
        std::array<std::array<std::uint16_t, 15>, 3> pyramidZoom{};
        std::array<std::uint16_t, 10> roomFirst{};
        std::array<std::uint16_t, 10> roomSecond{};
        std::array<std::uint16_t, 36> roomFrames{};  // each 0..9
        std::array<std::array<std::int16_t, 32>, 8> ballPath{};  // row 1: sprite frames 0..3
        std::array<Cue, 7> birdCues{};
        std::array<Cue, 6> logoTailCues{};
        std::array<Cue, 4> logoCues{};

        std::string bird(std::uint32_t n) const;  // n 1..11
        std::string drop(std::uint32_t n) const;  // n 1..4
        std::string fire(std::uint32_t n) const;  // n 1..7
    };

    // First-side ending.
    struct Ending {
        // One parade actor: a record of the executable's actor table and the
        // names made from it.
        struct Actor {
            std::uint8_t slot = 0;                  // 0..89: which record of the table
            std::array<std::uint8_t, 40> record{};  // unchanged; [1] sprite number, [4..7] far pointer
            std::string spriteA;
            std::string spriteB;
            std::string sample;
        };

        std::array<std::string, 27> names;
        std::array<std::string, 41> castleFrames;
        std::array<std::string, 20> pyramidFrames;
        std::array<std::string, 6> pyramidSprites;
        std::array<std::string, 6> pyramidSpritesB;  // fourth character replaced by 'b'
        std::array<std::string, 6> stageNames;
        std::array<std::string, 3> trioSprites;
        std::array<std::string, 3> kingVoices;
        std::array<std::uint8_t, 6> destructionSteps{};  // each 1..32
        std::array<std::int16_t, 13> throneA{};
        std::array<std::int16_t, 13> throneB{};
        std::array<std::int16_t, 13> throneC{};
        std::array<std::int16_t, 9> pathA{};
        std::array<std::int16_t, 9> pathB{};
        std::array<std::int8_t, 8> paradeA{};
        std::array<std::int8_t, 8> paradeB{};
        std::uint32_t startState = 0;  // 0..7
        std::string textA;
        std::string textB;
        std::array<std::uint8_t, 42> stormEffects{};  // 0, or sound effect 33 or 34
        // 0, or sound effect 33 or 34; row 0 uses 16 entries, rows 1..3 use 15.
        std::array<std::array<std::uint8_t, 20>, 4> effectTracks{};
        std::array<std::uint16_t, 3> randomSeed{};
        std::array<Actor, 73> actors;
    };

    // Second-side ending.
    struct UmbraneEnding {
        std::vector<std::string> names;  // exactly 121
        std::array<std::string, 2> texts;  // texts[0]: the score text with "%010lu"
        std::array<std::string, 2> lines;  // caption templates

        // The entry of `names` equal to `name` byte for byte; throws
        // "Missing Umbrane ending resource: <name>".
        const std::string& resource(const char* name) const;
    };

    // World ending.
    struct WorldEnding {
        std::vector<std::string> names;    // exactly 106
        std::array<std::string, 4> formats;  // copies of names[0..3], each with "%s"
        std::string title;                 // copy of names[8]
        std::array<std::string, 8> texts;  // names 21, 22, 51, 53, 55, 57, 61, 104

        // Throws "Missing World ending resource: <name>".
        const std::string& resource(const char* name) const;
        // The file name of frame `part` of CD scene `scene` (1..3).
        std::string cd(std::uint32_t scene, std::uint32_t part) const;
    };

    static constexpr std::uint64_t kExecutableBytes = 137737;
    static constexpr std::uint32_t kExecutableCrc = 0xAF60A284;
    static constexpr std::uint64_t kMaxFileBytes = 1048576;

    static constexpr const char* kUnavailable =
        "Hollin intro unavailable: missing or different WORLD/VORN.EXE (calibrated English CD build "
        "required)";
    static constexpr const char* kMalformedCfg = "Hollin intro unavailable: malformed WORLD/VORN.CFG";

    // Finds and reads WORLD/VORN.EXE (any letter case) and VORN.CFG of the
    // installation and parses them. Throws std::runtime_error kUnavailable or
    // kMalformedCfg; a text's control-code check throws std::invalid_argument.
    static VornCutsceneData installed(const GameInstallation& installation);
    // The parser `installed` uses, over the two files' whole bytes.
    static VornCutsceneData parse(const std::vector<std::uint8_t>& exe,
                                  const std::vector<std::uint8_t>& cfg);

    static constexpr std::uint64_t kRussianExecutableBytes = 142257;
    static constexpr std::uint32_t kRussianExecutableCrc = 0x52021807;
    static constexpr const char* kRussianUnavailable =
        "Russian cutscene text unavailable: different translated VORN.EXE";

    // Parses a caption resource (1..65535 bytes, NUL-terminated); throws
    // "Malformed cutscene captions", or the control-code check's
    // std::invalid_argument.
    static Captions captions(const std::vector<std::uint8_t>& bytes, VornLanguage language);
    // The first record of a caption resource, for the first-side intro.
    static std::string firstCaption(const std::vector<std::uint8_t>& bytes, VornLanguage language);
    // Replaces the texts by those of the translated executable `bytes` and
    // sets `russian`. On any failure the value is left as it was.
    void applyRussianText(const std::vector<std::uint8_t>& bytes);

    std::string hand(std::uint32_t n) const;    // n 0..15
    std::string marble(std::uint32_t n) const;  // n 1..4

    std::array<std::string, 26> hollinNames;
    std::array<std::string, 14> speechNames;
    std::array<std::array<std::uint8_t, 31>, 8> talkFrames{};  // each 0..4
    std::array<std::array<std::uint16_t, 31>, 8> talkDelays{};
    std::array<std::uint8_t, 14> speechTalkRows{};  // each 0..7
    std::array<std::uint8_t, 16> pairFirst{};
    std::array<std::uint8_t, 16> pairSecond{};
    std::array<std::uint8_t, 16> pairCommon{};
    std::string hollinText;
    std::string captionFormat;  // exactly one "%s"
    std::string handFormat;
    std::string marbleFormat;
    std::uint32_t digitalDevice = 0;  // 1 or less: no digital sound
    std::uint32_t musicDevice = 0;
    bool russian = false;
    // The caption resources the title front end reads before it builds an
    // intro or ending: the first side's from its own archive, the second
    // side's from the intro archive. The executable lists the name once.
    std::string hollinCaptions;
    std::string umbraneCaptions;
    Umbrane umbrane;
    Ending ending;
    UmbraneEnding umbraneEnding;
    WorldEnding worldEnding;
};

}  // namespace kestrin
