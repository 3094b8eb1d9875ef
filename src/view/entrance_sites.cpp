// Entrance site table and its lookups, the caption records and the
// gatekeeper animation: its art, step programs, frames and timing.
#include "view/entrance_sites.h"

#include <array>
#include <cstring>
#include <stdexcept>

#include "input/presentation_clock.h"

namespace kestrin {
namespace {

// Finds the entrance site that matches a scene and a camera, decides from the quest items whether
// the party gets in, and plays the gatekeeper scene. A fixed table feeds the site lookup, and the
// key test on the found site picks the destination. The animation's constructor turns scene, side,
// key and sound setup into a list of steps. After that advance and acquired must alternate:
// advance moves the step and counter and composes a picture, acquired takes the time it was shown
// and sets when the next one is due. The current step, its counter and the deadlines are the state
// they share.
struct Row {
    std::uint8_t side;
    std::int32_t scene;
    std::int32_t map;
    std::int32_t xTest;
    std::int32_t x;
    std::int32_t questItem;
    std::uint8_t toSide;
    std::uint16_t toMap;
    std::int32_t toX;
    std::int32_t toY;
    std::uint8_t toFacing;
};

// Rows 8 and 24 are one site reachable from both halves.
constexpr Row kRows[] = {
    {0, 8, 12, 0, 0, 3, 0, 55, 3, 8, 1},     {0, 8, 15, 0, 0, 2, 0, 59, 11, 8, 3},
    {0, 8, 24, 0, 0, 1, 0, 51, 7, 12, 2},    {0, 8, 7, 0, 0, 46, 1, 113, 7, 4, 0},
    {0, 8, 13, 0, 0, 45, 1, 113, 7, 4, 0},   {0, 9, 8, 0, 0, 6, 0, 81, 1, 17, 1},
    {0, 9, 12, 0, 0, 5, 0, 80, 29, 16, 3},   {0, 9, 20, 0, 0, 7, 0, 79, 5, 16, 1},
    {0, 9, 19, 0, 0, 50, 1, 121, 18, 0, 0},  {0, 10, 14, 0, 0, -1, 0, 37, 1, 4, 1},
    {0, 10, 18, 1, 9, -1, 0, 35, 1, 12, 1},  {0, 10, 18, 2, 9, -1, 0, 36, 7, 1, 0},
    {0, 10, 23, 1, 5, -1, 0, 33, 7, 1, 0},   {0, 10, 23, 2, 5, -1, 0, 34, 7, 30, 2},
    {0, 11, 5, 0, 0, 4, 0, 82, 7, 5, 0},     {0, 11, 2, 0, 0, 51, 1, 125, 7, 6, 0},
    {1, 8, 3, 0, 0, 40, 1, 57, 11, 8, 3},    {1, 8, 13, 0, 0, 43, 1, 69, 7, 4, 0},
    {1, 8, 16, 0, 0, 41, 1, 61, 7, 12, 2},   {1, 8, 23, 0, 0, 42, 1, 65, 3, 8, 1},
    {1, 8, 29, 0, 0, 44, 1, 53, 11, 8, 3},   {1, 9, 12, 0, 0, 47, 1, 73, 0, 7, 1},
    {1, 9, 22, 0, 0, 48, 1, 78, 8, 14, 2},   {1, 9, 14, 0, 0, 49, 1, 83, 11, 1, 0},
    {1, 9, 19, 0, 0, 50, 1, 121, 18, 0, 0},  {1, 13, 4, 0, 0, 35, 1, 29, 15, 31, 2},
    {1, 13, 6, 0, 0, 38, 1, 35, 15, 8, 3},   {1, 13, 19, 0, 0, 36, 1, 31, 31, 16, 3},
    {1, 13, 22, 0, 0, 37, 1, 33, 0, 3, 1},   {1, 13, 98, 0, 0, 39, 1, 37, 7, 0, 0},
};

// Tests 1 and 2 on the same x complement each other: on map 18 column 9 takes the first row and
// other columns take the second. Values other than 1 and 2 accept any column.
bool columnPasses(const VornEntranceSite& site, std::int32_t x) {
    switch (site.xTest) {
        case 1:
            return x == site.x;
        case 2:
            return x != site.x;
        default:
            return true;
    }
}

using Anim = VornEntranceAnimation;

// Shorter tables are padded with zeros, so an index past zoomFrames would not fail but draw at
// offset 0. The rise tables use all 16 slots.
constexpr std::size_t kZoomSlots = 16;
using ZoomTable = std::array<std::int32_t, kZoomSlots>;

// The art of one entrance scene: scenery, keeper and talker sprites, the
// zoom tables (only the first zoomFrames entries used), the frame delay
// while the keeper speaks and the range of its random talk frame.
struct EntranceArt {
    const char* scenery;
    const char* keeper;
    const char* talker;
    // Offsets of scenery frame 0 by scale index. Index 0 is full size and must agree with the
    // still picture in compose, which draws this frame at 0, 0.
    ZoomTable x;
    // Offsets of scenery frame 1, the right part; entry 0 is 160, the place compose gives it in
    // the still picture. Without this table the scenery is frame 0 alone.
    std::optional<ZoomTable> x2;
    ZoomTable y;
    std::uint32_t zoomFrames;
    std::uint32_t voiceDelay;
    std::uint32_t talkFirst;
    std::uint32_t talkLast;
    // Offsets of an extra scenery frame, 2 by day and 3 by night. Art without this table looks the
    // same at night.
    std::optional<ZoomTable> x3;
};

// Hollin scenes 8 to 11: the reaper, the golem, the dwarf and the sphinx.
const std::array<EntranceArt, 4> kHollinArt{{
    {"tower.vga", "freap.vga", "freap.vga", {0, -10, -20, -30, -40, -49, -49, -49, -49, -49, -49, -49, -49, -49},
     std::nullopt, {0, 12, 25, 37, 45, 50, 56, 61, 67, 72, 78, 83, 89, 94}, 14, 2, 0, 4, std::nullopt},
    {"golmback.vga", "golem.vga", "golem.vga", {0, -5, 0, 6, 10, 13, 17, 20, 23, 26, 29, 31},
     ZoomTable{160, 145, 140, 136, 130, 123, 117, 110, 103, 96, 89, 81}, {0, 0, 0, 0, 0, 5, 10, 15, 20, 25, 30, 35},
     12, 1, 0, 0, std::nullopt},
    {"dwarf1.vga", "dwarf3.vga", "dwarf2.vga", {0, -5, -7, -8, -11, -9, -3, 1, 6, 10, 15, 18, 23},
     ZoomTable{160, 145, 133, 122, 109, 101, 97, 91, 86, 80, 75, 68, 63},
     {0, 0, 4, 9, 13, 15, 20, 24, 30, 37, 45, 51, 58}, 13, 2, 0, 9, std::nullopt},
    {"sphinx.vga", "sphinx.vga", "sphinx.vga", {0, -5, -10, -15, -20, -17, -12, -7, 0},
     ZoomTable{160, 145, 130, 115, 100, 93, 88, 83, 80}, {0, 0, 0, 6, 11, 16, 20, 23, 28}, 9, 0, 2, 10,
     std::nullopt},
}};

const EntranceArt kUmbraneTown{"town1.zom", "town2.zom", "town3.zom", {0, 4, 6, 8, 11, 12, 15, 17, 19, 22, 25},
                               ZoomTable{160, 154, 146, 138, 131, 122, 115, 107, 99, 92, 85},
                               {0, 12, 25, 36, 38, 40, 41, 42, 44, 45, 50}, 11, 2, 0, 8,
                               ZoomTable{0, -1, -4, -7, -9, -13, -15, -18, -21, -23, -25}};
const EntranceArt kUmbraneDungeon{"dung1.zom", "dung2.zom", "dung3.zom", {0, 0, 1, 1, 1, 0, -9, -20, -21},
                                  ZoomTable{160, 150, 141, 131, 121, 110, 91, 70, 57},
                                  {0, 6, 12, 18, 24, 30, 29, 23, 25}, 9, 1, 0, 6, std::nullopt};
const EntranceArt kUmbraneTower{"tower1.zom", "tower2.zom", "tower2.zom",
                                {0, 2, 6, 8, 11, 14, 17, 21, 27, 35, 43, 51, 60, 67},
                                ZoomTable{160, 152, 146, 138, 131, 124, 117, 111, 107, 105, 103, 101, 100, 97},
                                {0, 6, 12, 17, 23, 29, 36, 42, 49, 54, 61, 68, 73, 77}, 14, 2, 0, 4,
                                ZoomTable{0, -3, -4, -7, -9, -11, -13, -14, -13, -10, -7, -4, 0, -1}};

bool entranceUmbrane(std::uint8_t side) { return side == static_cast<std::uint8_t>(VornSide::Umbrane); }

// Scene numbers mean different art on the two sides, so the side is tested first. Both the
// constructor and compose come through here, which makes an unknown scene fail at construction.
const EntranceArt& entranceArt(std::uint32_t scene, std::uint8_t side) {
    if (entranceUmbrane(side)) {
        switch (scene) {
        case 8: return kUmbraneTower;
        case 9: return kUmbraneDungeon;
        case 13: return kUmbraneTown;
        default: throw std::invalid_argument("Unknown Umbrane entrance scene");
        }
    }
    // The range check must precede the subtraction below, because scene is unsigned and a value
    // under 8 would wrap to a huge index.
    if (scene < 8 || scene > 11) {
        throw std::invalid_argument("Unknown entrance scene");
    }
    return kHollinArt[scene - 8];
}

// The keeper rising from the bottom, by scale index.
constexpr ZoomTable kRiseX{0, -2, -4, -6, -8, -10, -12, -14, -16, -18, -20, -20, -20, -20, -20, -20};
constexpr ZoomTable kRiseY{0, 12, 25, 37, 50, 62, 75, 87, 100, 112, 125, 137, 150, 162, 175, 187};
// The town's keeper ends one row higher than the others.
constexpr ZoomTable kTownRiseX{0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120, 130, 140, 150};
constexpr ZoomTable kTownRiseY{0, 12, 25, 37, 50, 62, 75, 87, 100, 112, 125, 137, 150, 162, 175, 186};

// The Hollin voices by scene 8..11: without the key, then with it.
using EntranceVoices = std::array<const char*, 3>;
// Indexed by scene - 8, then by 1 with the key and 0 without. Null entries fill up the shorter
// lists and are skipped when the steps are built.
constexpr std::array<std::array<EntranceVoices, 2>, 4> kHollinVoices{{
    {{{"reaper14.voc", "reaper15.voc", nullptr}, {"reaper12.voc", "reaper13.voc", nullptr}}},
    {{{"golem13.voc", "golem14.voc", nullptr}, {"golem15.voc", "golem16.voc", nullptr}}},
    {{{"dwarf10.voc", "dwarf11.voc", "dwarf12.voc"}, {"dwarf10.voc", "dwarf11.voc", "dwarf12.voc"}}},
    {{{"sphinx13.voc", "sphinx14.voc", nullptr}, {"sphinx10.voc", "sphinx11.voc", "sphinx12.voc"}}},
}};
constexpr const char* kGrowl = "ogre.voc";

// Mixer levels that compose requests: this one on the first frame of closingStep, the next one
// where the speech or the golem's slide begins.
constexpr std::uint32_t kClosingLevel = 95;
constexpr std::uint32_t kSpeechLevel = 48;

// The second 1/70-second boundary after t; the boundaries lie at whole
// seconds plus ceil(j × 10^9 / 70) ns.
std::uint64_t entranceBoundaryAfter(std::uint64_t t) {
    // One call gives the next boundary strictly after t, so acquired nests two calls to reach the
    // second. From 0 the first call gives 14285715 and the next 28571429. Adding 69 before
    // dividing by 70 rounds up; without it a result could fall just before its boundary and be
    // returned again.
    constexpr std::uint64_t kSecond = 1'000'000'000;
    const std::uint64_t second = t / kSecond * kSecond;
    const std::uint64_t j = (t - second) * 70 / kSecond;
    return PresentationClock::checkedAdd(second, (j * kSecond + kSecond + 69) / 70);
}

// The place alone, with an empty lend state.
VornCamera place(const VornCamera& from) {
    // Copies just the four position fields, so lend data in the source camera does not travel with
    // the result.
    return VornCamera{from.map, from.x, from.y, from.facing};
}

}  // namespace

// The vector is built once and never changed afterwards, so pointers into it from vornEntranceSite
// stay valid until the program's static objects are destroyed. The rows keep their table order,
// which decides the first match.
const std::vector<VornEntranceSite>& vornEntranceSites() {
    static const std::vector<VornEntranceSite> sites = [] {
        std::vector<VornEntranceSite> out;
        out.reserve(std::size(kRows));
        for (const Row& r : kRows) {
            // Positional initialisation: the values must follow the field order of
            // VornEntranceSite, where side comes last although Row has it first.
            out.push_back({r.scene, r.map, r.xTest, r.x, r.questItem,
                           VornCamera{{static_cast<VornSide>(r.toSide), r.toMap}, r.toX, r.toY,
                                      static_cast<VornDirection>(r.toFacing)},
                           r.side});
        }
        return out;
    }();
    return sites;
}

const VornEntranceSite* vornEntranceSite(std::uint32_t scene, const VornCamera& camera) {
    for (const VornEntranceSite& site : vornEntranceSites()) {
        if (site.side == static_cast<std::uint8_t>(camera.map.side) &&
            static_cast<std::uint32_t>(site.scene) == scene && site.map == camera.map.number &&
            columnPasses(site, camera.x)) {
            return &site;
        }
    }
    return nullptr;
}

bool vornEntranceKey(const VornEntranceSite& site, const VornQuestItems& questItems) {
    // A negative index means no item is needed; it must be caught before the cast to size_t, which
    // would turn -1 into a huge index.
    if (site.questItem < 0) {
        return true;
    }
    return questItems.counts.at(static_cast<std::size_t>(site.questItem)).get() != 0;
}

VornCamera vornEntranceDestination(const VornEntranceSite& site, const VornCamera& camera,
                                   const VornQuestItems& questItems) {
    // Without the key the party stays where the camera is, but the result still goes through place
    // and loses its lend state.
    return place(vornEntranceKey(site, questItems) ? site.destination : camera);
}

std::uint32_t vornEntranceCaptionRecord(std::uint32_t scene, bool keyHeld, VornSide side) {
    // Subtracting or adding k picks one of two neighbouring records. Umbrane scene 9 runs the
    // other way round from Hollin scene 9: 4 without the key and 5 with it, against 5 and 4.
    const std::uint32_t k = keyHeld ? 1 : 0;
    if (side == VornSide::Umbrane) {
        switch (scene) {
        case 8: return 3 - k;
        case 9: return 4 + k;
        case 13: return 8 - k;
        default: break;
        }
    } else {
        switch (scene) {
        case 8: return 3 - k;
        case 9: return 5 - k;
        case 10: return 1;
        case 11: return 7 - k;
        default: break;
        }
    }
    throw std::invalid_argument("Unknown entrance caption");
}

bool VornEntranceAnimation::Step::operator==(const Step& other) const {
    // Samples are compared by their text, not by pointer, since equal names may lie at different
    // addresses. The null test comes first because strcmp must not get a null pointer.
    const bool sameSample = (sample == nullptr) == (other.sample == nullptr) &&
                            (sample == nullptr || std::strcmp(sample, other.sample) == 0);
    return kind == other.kind && frames == other.frames && delay == other.delay && sameSample &&
           duration == other.duration;
}

// Builds the whole step list up front; playing it later only moves through it. Members are
// initialised in the order of their declaration, so captionsShown must stay declared before
// captionNeeded, which reads it.
VornEntranceAnimation::VornEntranceAnimation(std::uint32_t sceneNumber, bool keyHeld,
                                             const SampleDuration& sampleDuration, bool sound,
                                             std::uint32_t captionCharacters, bool captionsWithSound,
                                             bool noDigitalSound, VornSide siteSide, bool nightScenery,
                                             bool russian)
    : scene(sceneNumber),
      side(static_cast<std::uint8_t>(siteSide)),
      night(nightScenery),
      soundOn(sound),
      captionsShown(!sound || captionsWithSound),
      voicesTimed(sound && !noDigitalSound),
      russianText(russian),
      captionNeeded(captionsShown || russian),
      captionLength(captionCharacters),
      captionPosition(russian ? 1 : 0) {
    const EntranceArt& art = entranceArt(scene, side);
    // advance takes the caption position modulo this length, so zero would divide by zero there.
    if (captionNeeded && captionLength == 0) {
        throw std::invalid_argument("Missing entrance caption record");
    }
    const auto add = [&](std::uint32_t kind, std::uint32_t frames, std::uint32_t delay,
                         const char* sample = nullptr) {
        std::uint64_t duration = 0;
        // Durations are queried only when voices are timed. Otherwise the duration stays 0 and the
        // sample counts as ended at the moment its first frame is shown.
        if (sample && voicesTimed) {
            duration = sampleDuration(sample);
            if (duration == 0) {
                throw std::invalid_argument("Invalid entrance sample duration");
            }
        }
        steps.push_back({kind, frames, delay, sample, duration});
    };
    const auto size = [&] { return static_cast<std::uint64_t>(steps.size()); };
    const bool slides = scene == 8 || scene == 9;
    add(ZoomIn, art.zoomFrames, slides ? 1 : 0);
    if (slides) {
        // The slide is step 1, right after the zoom. In scenes without a slide slideStep stays 0,
        // and compose reads it for the Hollin scene 9 only.
        slideStep = size();
        add(SlideIn, 13, 1);
    }
    if (!entranceUmbrane(side)) {
        if (scene == 9) {
            if (voicesTimed) {
                // The growl during the slide is not a step sample, so its duration is fetched here
                // for acquired to use.
                growlDuration = sampleDuration(kGrowl);
                if (growlDuration == 0) {
                    throw std::invalid_argument("Invalid entrance growl duration");
                }
            }
            add(GrowlWait, 1, 0);
        }
        if (scene == 10) {
            add(Rise, 16, 0);
        }
        for (const char* sample : kHollinVoices[scene - 8][keyHeld ? 1 : 0]) {
            if (!sample) {
                continue;
            }
            // Gaps go only between two voices, never before the first. For the golem without the
            // key the list becomes ZoomIn, SlideIn, GrowlWait, Voice, Pause, Growl, Voice,
            // ZoomOut, End.
            if (steps.back().kind == Voice) {
                if (scene == 8) {
                    add(Pause, 1, 7);
                } else if (scene == 9) {
                    add(Pause, 1, 1);
                    add(Growl, 1, 0, kGrowl);
                }
            }
            // Step 0 is the zoom, so 0 can stand for "not set yet" and the first voice alone sets
            // the index.
            if (voiceStart == 0) {
                voiceStart = size();
            }
            add(Voice, 0, art.voiceDelay, sample);
            // With captions shown, scenes 10 and 11 speak only their first sample; the one caption
            // is tied to that voice step.
            if (captionsShown && scene > 9) {
                break;
            }
        }
        if (scene == 9 || scene == 11) {
            // Taken before the next step is added, so it names that step: ZoomOut without the key,
            // End with it. In scene 8 it stays unset here and falls to End, even when a ZoomOut
            // comes first.
            closingStep = size();
        } else if (scene == 8) {
            add(Pause, 1, 1);
        }
        if (!keyHeld && scene != 10) {
            add(ZoomOut, art.zoomFrames, 0);
        }
    } else {
        if (scene == 13) {
            add(Rise, 16, 0);
        }
        voiceStart = size();
        // The tower without the key gets a voice step with no sample. It still carries the caption
        // and the speech level; with no caption to wait for, it ends as soon as its first frame's
        // delay is over.
        const char* first = scene == 8 ? (keyHeld ? "howdid1.voc" : nullptr) : scene == 9 ? "what2.voc" : "pass2.voc";
        add(Voice, 0, art.voiceDelay, first);
        // With captions shown the town speaks only its first sample, then goes straight to End.
        if (!(scene == 13 && captionsShown)) {
            add(Pause, 1, scene == 9 ? 10 : 7);
            const char* second = scene == 8   ? (keyHeld ? "goin1.voc" : "needkey1.voc")
                                 : scene == 9 ? (keyHeld ? "go2.voc" : "key2.voc")
                                              : (keyHeld ? "ok2.voc" : "back2.voc");
            add(Voice, 0, art.voiceDelay, second);
            if (scene == 9) {
                closingStep = size();
            } else if (scene == 8) {
                add(Pause, 1, 1);
            }
            if (!keyHeld && scene != 13) {
                add(ZoomOut, art.zoomFrames, 0);
            }
        }
    }
    // Zero means no branch chose a closing step, so the End step added next takes the closing
    // level.
    if (closingStep == 0) {
        closingStep = size();
    }
    add(End, 1, 0);
}

// Builds the picture from the current step and counter without changing either. Zoom, rise and end
// return early; the remaining kinds first draw the still scenery and then the keeper over it.
VornEntranceAnimation::Frame VornEntranceAnimation::compose(const Random& random) const {
    const Step& step = steps.at(current);
    const EntranceArt& art = entranceArt(scene, side);
    const bool umbrane = entranceUmbrane(side);
    const std::uint32_t c = count;
    Frame frame;
    frame.kind = step.kind;
    frame.count = c;
    // Mixer changes are requested on the first frame of a step only. For the golem the speech
    // level is already requested at the slide, because its growl starts there.
    if (c == 0) {
        if (current == closingStep) {
            frame.mixerLevel = kClosingLevel;
            frame.mixerRequested = true;
        } else if (current == voiceStart || (!umbrane && scene == 9 && current == slideStep)) {
            frame.mixerLevel = kSpeechLevel;
            frame.mixerRequested = true;
        }
    }
    std::vector<Sprite>& out = frame.sprites;
    const auto put = [&](const char* name, std::uint32_t f, std::int32_t x, std::int32_t y, std::int32_t scale = 0) {
        out.push_back({name, f, x, y, scale});
    };
    const char* const S = art.scenery;
    const char* const K = art.keeper;
    const char* const T = art.talker;
    const std::uint32_t nightFrame = 2 + (night ? 1 : 0);

    switch (step.kind) {
    case ZoomIn:
    case ZoomOut: {
        // Zooming in walks the tables backwards to full size, zooming out walks them forwards.
        // With 14 frames, zoom-in count 0 uses index 13 and count 13 uses index 0.
        const std::uint32_t n = step.kind == ZoomIn ? art.zoomFrames - 1 - c : c;
        // A shrinking picture uncovers what lay behind it, so ZoomOut needs the fresh background.
        // The zoom-in of scene 8 draws over its own previous frame instead.
        frame.fromBackground = step.kind == ZoomOut || scene != 8;
        const auto scale = static_cast<std::int32_t>(n);
        put(S, 0, art.x.at(n), art.y.at(n), scale);
        if (art.x2) {
            put(S, 1, art.x2->at(n), art.y.at(n), scale);
        }
        if (art.x3) {
            put(S, nightFrame, art.x3->at(n), art.y.at(n), scale);
        }
        return frame;
    }
    case Rise: {
        frame.fromBackground = true;
        // The first rise frame keeps the finished scenery as background; later ones are drawn onto
        // it, so the growing keeper leaves no trail.
        frame.captureBackground = c == 0;
        // Runs from the smallest and lowest picture to full size: count 0 gives index 15, scale 15
        // and y 187 (186 in the town), count 15 gives 0 for all of them.
        const std::size_t i = 15 - c;
        const ZoomTable& rx = scene == 13 ? kTownRiseX : kRiseX;
        const ZoomTable& ry = scene == 13 ? kTownRiseY : kRiseY;
        put(K, 0, rx.at(i), ry.at(i), static_cast<std::int32_t>(i));
        return frame;
    }
    case End:
        if (scene == 10) {
            put(K, 0, 0, 0);
            put(T, 1, 0, 0);
        } else if (scene == 13) {
            put(K, 0, 0, 0);
        } else {
            // No sprites are added, so the picture from before the entrance comes back whole.
            frame.fromBackground = true;
        }
        return frame;
    default: break;
    }

    // The still scenery under the keeper.
    if (scene == 10 || scene == 13) {
        // The scenery is already in the previous picture here, so only the keeper is redrawn,
        // which also wipes the last talk frame where he covers it.
        put(K, 0, 0, 0);
    } else {
        put(S, 0, 0, 0);
        if (art.x2) {
            put(S, 1, 160, 0);
        }
        if (art.x3) {
            put(S, nightFrame, 0, 0);
        }
    }
    // The slide stops one move short: at count 12 it is 192, leaving the keeper 8 pixels from his
    // place, and the next step draws him at 0.
    const auto slide = static_cast<std::int32_t>(16 * c);
    const bool voice = step.kind == Voice;
    if (!umbrane) {
        if (step.kind == SlideIn) {
            const std::int32_t x = scene == 8 ? 200 - slide : slide - 200;
            put(K, 0, x, 0);
            if (scene == 9) {
                put(K, 1, x + 160, 0);
                // The two numbers are drawn in separate statements to fix their order, since the
                // order of evaluating function arguments is unspecified. Here they shake the third
                // part by -5 to 4 pixels both ways.
                const auto a = static_cast<std::int32_t>(random(0, 9));
                const auto b = static_cast<std::int32_t>(random(0, 9));
                put(K, 2, x + b - 5, a - 5);
            }
        } else if (scene == 9) {
            put(K, 0, 0, 0);
            put(K, 1, 160, 0);
            if (voice) {
                const auto a = static_cast<std::int32_t>(random(0, 9));
                // While speaking the part shakes less sideways, -3 to 2 pixels, and -3 to 6 up and
                // down.
                const auto b = static_cast<std::int32_t>(random(0, 5));
                put(K, 2, b - 3, a - 3);
            } else {
                put(K, 2, 0, 0);
            }
        } else if (scene == 8) {
            put(K, 0, 0, 0);
            if (voice) {
                put(T, random(art.talkFirst, art.talkLast), 0, 0);
            }
        } else if (voice) {
            put(T, random(art.talkFirst, art.talkLast), 0, 0);
        }
        return frame;
    }
    if (step.kind == SlideIn) {
        put(K, 0, slide - 200, 0);
        put(T, scene == 8 ? 5 : 1, slide - 40, 0);
    } else if (voice) {
        // One random number serves both halves of the keeper so that they match. In the tower both
        // come from one sprite file, where the right half lies five frames on: 3 goes with 8.
        const std::uint32_t h = random(art.talkFirst, art.talkLast);
        if (scene == 13) {
            put(T, h, 0, 0);
        } else {
            put(K, h, 0, 0);
            put(T, scene == 8 ? h + 5 : h, 160, 0);
        }
    } else if (scene == 13) {
        if (step.kind == Pause) {
            put(T, 0, 0, 0);
        }
    } else {
        put(K, 0, 0, 0);
        put(T, scene == 8 ? 5 : 0, 160, 0);
    }
    return frame;
}

// Clearing stepStarted makes the next acquired treat its frame as the first of the step and start
// the step's sample.
void VornEntranceAnimation::nextStep() {
    count = 0;
    ++current;
    stepStarted = false;
}

// The golem's wait ends with its growl; a GrowlWait is never the last step.
void VornEntranceAnimation::skipEndedGrowlWait(std::uint64_t now) {
    if (current < steps.size() && steps[current].kind == GrowlWait && now >= growlEnd) {
        nextStep();
    }
}

// Moves on by at most one frame per call, however late it comes, so a delay stretches the scene
// instead of dropping frames.
std::optional<VornEntranceAnimation::Frame> VornEntranceAnimation::advance(std::uint64_t now, const Random& random) {
    if (current >= steps.size() || framePending) {
        return std::nullopt;
    }
    const auto startClock = [&] {
        if (!clockStarted) {
            clockStarted = true;
            // Set once, at the first frame. By the time the caption begins this tick is normally
            // long past, so its first character can appear at once.
            captionTick = PresentationClock::tickAt(now);
        }
    };
    if (stepStarted) {
        if (now < notBefore) {
            return std::nullopt;
        }
        startClock();
        const bool voice = steps[current].kind == Voice;
        // The first voice is held, frame by frame, until its caption has
        // run through once.
        const bool captionHold = captionNeeded && current == voiceStart && !captionDone;
        bool next = false;
        // While the caption holds the voice, the end of the sample is not looked at; the counter
        // goes on and new talk frames keep coming.
        if (voice && captionHold) {
            ++count;
        } else if (voice) {
            if (now < sampleEnd) {
                ++count;
            } else if (now < minimumEnd) {
                // The sample is over but the shortest showing time is not: waiting moves the
                // deadline and draws nothing new. This concerns scenes 10 and 13, as minimumEnd is
                // 0 elsewhere.
                notBefore = minimumEnd;
                return std::nullopt;
            } else {
                next = true;
            }
        } else {
            ++count;
            next = count >= steps[current].frames;
        }
        if (next) {
            nextStep();
            if (current >= steps.size()) {
                return std::nullopt;
            }
        }
        if (next || !voice) {
            // If the growl ended during the slide, the wait is passed over before composing, so no
            // idle frame is shown for it.
            skipEndedGrowlWait(now);
        }
    } else {
        // Reached before the first frame has been acquired; afterwards a new step is entered and
        // composed within one call.
        startClock();
        skipEndedGrowlWait(now);
    }

    Frame frame = compose(random);
    // A Russian caption starts at position 1 because position 0 hides it; once it has wrapped to 0
    // it is not shown again.
    if (captionNeeded && current == voiceStart && (!russianText || captionPosition != 0)) {
        frame.captionShown = true;
        const std::uint64_t t = PresentationClock::tickAt(now);
        // One more character at most every second tick.
        if (t - captionTick <= 1) {
            frame.captionEnd = captionPosition;
        } else {
            captionTick = t;
            captionPosition = (captionPosition + 1) % captionLength;
            // Wrapping to 0 marks the end: a length of 40 counts up to 39 and then returns to 0.
            // The flag follows the position and is true only while that is 0.
            captionDone = captionPosition == 0;
            frame.captionEnd = captionPosition;
        }
    }
    framePending = true;
    return frame;
}

// Deadlines count from the time the frame was really shown, not from when it was composed. A call
// with no pending frame changes nothing and returns null.
const char* VornEntranceAnimation::acquired(std::uint64_t presentedAt) {
    if (!framePending) {
        return nullptr;
    }
    const Step& step = steps.at(current);
    const char* start = nullptr;
    // Only the first frame of a step starts its sample; later frames of the same voice leave the
    // end times alone.
    if (!stepStarted && step.sample) {
        start = step.sample;
        sampleEnd = PresentationClock::checkedAdd(presentedAt, step.duration);
        // Scenes 10 and 13 keep a voice up for at least 3 ticks, so it stays visible even when its
        // duration is 0.
        minimumEnd = scene == 10 || scene == 13 ? PresentationClock::after(presentedAt, 3) : 0;
    }
    switch (step.kind) {
    // The closing picture is due to end at once: the next advance steps past the list and returns
    // nothing from then on.
    case End: notBefore = presentedAt; break;
    case Growl: notBefore = sampleEnd; break;
    case GrowlWait: notBefore = growlEnd; break;
    default:
        if (step.kind == SlideIn && !entranceUmbrane(side) && scene == 9 && (count == 0 || presentedAt >= growlEnd)) {
            // The growl starts with the slide and again once it has ended.
            growlEnd = PresentationClock::checkedAdd(presentedAt, growlDuration);
            start = kGrowl;
        }
        notBefore = step.delay > 0 ? PresentationClock::after(presentedAt, step.delay)
                                   : entranceBoundaryAfter(entranceBoundaryAfter(presentedAt));
        break;
    }
    framePending = false;
    stepStarted = true;
    // The end times are set even with sound off, so the steps run on; only the sample name is held
    // back.
    return soundOn ? start : nullptr;
}

}  // namespace kestrin
