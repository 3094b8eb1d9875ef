// Fixture writer for a synthetic stand-in of the game's DOS executable that
// carries every cutscene table, string and name pattern at its fixed offset,
// is exactly 137,737 bytes long and has the expected CRC-32 (forced through
// four filler bytes at the end that the parser never reads). The defaults give
// an executable the cutscene data parser accepts; a test changes only the
// field it is about, or lays raw bytes over the image with `patches` (the CRC
// is forced after them). Also writes an installation folder around it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "data/game_installation.h"

namespace kestrin::test {

struct CutsceneExe {
    static constexpr std::size_t kSize = 137737;
    static constexpr std::uint32_t kCrc = 0xAF60A284;
    static constexpr std::size_t kCrcFiller = kSize - 4;

    struct Patch {
        std::size_t offset = 0;
        std::vector<std::uint8_t> bytes;
    };
    // A cue as the intro sees it: the event after the executable's bias.
    struct Cue {
        std::uint16_t step = 0;
        std::uint16_t event = 0;
    };
    // One storm effect: which step, which effect (33 or 34).
    struct Storm {
        std::uint16_t index = 0;
        std::uint8_t effect = 33;
    };

    CutsceneExe();

    // First-side intro.
    std::array<std::string, 26> hollinNames;
    std::array<std::string, 14> speechNames;  // laid out one after another, reached by far pointers
    std::array<std::array<std::uint8_t, 31>, 8> talkFrames{};
    std::array<std::array<std::uint16_t, 31>, 8> talkDelays{};
    std::array<std::uint8_t, 14> speechTalkRows{};
    std::array<std::uint8_t, 16> pairFirst{};
    std::array<std::uint8_t, 16> pairSecond{};
    std::array<std::uint8_t, 16> pairCommon{};
    std::string hollinText = "The tower stands alone";
    std::string captionFormat = "\x03" "c%s";
    std::string handFormat = "hand%02u.spr";
    std::string marbleFormat = "marb%02u.spr";

    // Second-side intro. Names 0..82 must fill their region exactly.
    std::array<std::string, 87> umbraneNames;
    std::array<std::array<std::int16_t, 12>, 3> orbTitle{};
    std::array<std::array<std::uint16_t, 15>, 3> pyramidZoom{};
    std::array<std::uint16_t, 10> roomFirst{};
    std::array<std::uint16_t, 10> roomSecond{};
    std::array<std::uint16_t, 36> roomFrames{};
    std::array<std::array<std::int16_t, 32>, 8> ballPath{};
    std::array<Cue, 7> birdCues{};
    std::array<Cue, 6> logoTailCues{};
    std::array<Cue, 4> logoCues{};

    // First-side ending.
    std::array<std::string, 27> endingNames;
    std::string castlePattern = "cst%02u.raw";   // P1
    std::string pyramidPattern = "pyr%02u.raw";  // P2
    std::string spritePattern = "pyra%02u.spr";  // P3
    std::string trioPattern = "trio%d";          // P4
    std::string stagePattern = "stg%d.raw";      // P5
    std::string actorPatternA = "a%03d";         // PA
    std::string actorPatternB = "b%03d";         // PB
    std::string samplePattern = "%s.voc";        // PS
    std::array<std::string, 3> kingVoices;  // laid out one after another, reached by far pointers
    std::array<std::uint8_t, 6> destructionSteps{};
    std::array<std::int16_t, 13> throneA{};
    std::array<std::int16_t, 13> throneB{};
    std::array<std::int16_t, 13> throneC{};
    std::array<std::int16_t, 9> pathA{};
    std::array<std::int16_t, 9> pathB{};
    std::array<std::int8_t, 8> paradeA{};
    std::array<std::int8_t, 8> paradeB{};
    std::uint8_t startState = 5;
    std::string textA = "\x03" "cThe castle falls";
    std::string textB = "\x03" "lThe king is gone";
    std::array<Storm, 5> storm{};
    // 0 (the row's end mark) or 33/34 (a push instruction); row 0 uses 16
    // entries, rows 1..3 use 15.
    std::array<std::array<std::uint8_t, 20>, 4> effectTracks{};
    std::array<std::uint16_t, 3> randomSeed{0x1234, 0xBEEF, 0x0042};
    std::array<std::uint8_t, 73> actorSlots{};
    std::array<std::uint8_t, 90> actorSprites{};       // byte 1 of each record
    std::array<std::string, 90> actorSamples;          // reached by each record's far pointer

    // Second-side ending. Names must fill their region exactly.
    std::vector<std::string> umbraneEndingNames;
    std::array<std::string, 2> umbraneEndingTexts{"Score %010lu", "\x03" "cFarewell"};
    std::array<std::string, 2> umbraneEndingLines{"\x03" "c%s", "\x03" "l%s"};

    // World ending.
    std::vector<std::string> worldNames;

    std::vector<Patch> patches;
    bool forceCrc = true;

    // The whole image; throws std::logic_error when two fields overlap or a
    // field does not fit its region.
    std::vector<std::uint8_t> build() const;

    // The 40-byte actor record `slot` as laid out by build().
    std::array<std::uint8_t, 40> actorRecord(std::size_t slot) const;
};

// Fixture writer for a synthetic translated executable: 142,257 bytes, "MZ",
// header word 0x2BE, the 21 replacement texts at their fixed offsets, the two
// far pointers to the second-side ending's texts, and the expected CRC-32
// forced in the last four bytes, which no field reaches. The default texts
// take the same format arguments as CutsceneExe's defaults.
struct RussianCutsceneExe {
    static constexpr std::size_t kSize = 142257;
    static constexpr std::uint32_t kCrc = 0x52021807;

    struct Text {
        std::size_t offset = 0;
        std::string text;
    };

    RussianCutsceneExe();

    // In replacement order; entries 4 and 5 sit where the far pointers lead.
    std::array<Text, 21> texts;
    // Offset and segment words of the two far pointers at 0x1F030.
    std::array<std::uint16_t, 4> farPointers{0x2968, 0x19AF, 0x2A53, 0x19AF};
    std::uint16_t headerParagraphs = 0x2BE;
    std::vector<CutsceneExe::Patch> patches;
    bool forceCrc = true;

    // Throws std::logic_error when two texts overlap.
    std::vector<std::uint8_t> build() const;
};

// The two refusals of the cutscene data, as the player reads them.
inline const std::string kCutsceneUnavailable =
    "Hollin intro unavailable: missing or different WORLD/VORN.EXE (calibrated English CD build "
    "required)";
inline const std::string kCutsceneMalformedCfg = "Hollin intro unavailable: malformed WORLD/VORN.CFG";

// A 30-byte VORN.CFG with the given digital and music device ids.
std::vector<std::uint8_t> cutsceneCfg(std::uint16_t digital = 6, std::uint16_t music = 1,
                                      std::size_t size = 30);

// Writes `folder`/WORLD/VORN.DAT, `folder`/WORLD/<exeName> and
// `folder`/WORLD/VORN.CFG and returns an installation record naming the UI
// module and VORN.CFG, as detection would.
GameInstallation writeCutsceneInstallation(const std::filesystem::path& folder,
                                           const std::vector<std::uint8_t>& exe,
                                           const std::vector<std::uint8_t>& cfg,
                                           const std::string& exeName = "VORN.EXE");

void writeFileBytes(const std::filesystem::path& file, const std::vector<std::uint8_t>& bytes);

}  // namespace kestrin::test
