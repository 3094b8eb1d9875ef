// The keepers of the town service screens: sprite names, animation loops,
// speaking overlays, voice samples and songs of both halves.
#include "view/service_animation.h"

#include <array>
#include <stdexcept>

namespace kestrin {

namespace {

// Turns a service, a side and a running frame number into sprite file names, frame numbers and
// screen places, and picks sample and song names from fixed tables. Lookups by service go through
// one range check, and the two loop tables drive both the stepping in next and the splitting of a
// frame into file and picture in base. The first side is built by compose, which adds at most one
// speaking overlay to the base picture. The second side is built by umbrane, whose returned state
// must be passed in again on the following tick, starting from what umbraneEntry returns.
constexpr std::size_t kArts = 6;

// The enum can hold a number that names no service, so this check stands before the table lookups:
// 5 passes, 6 throws instead of reading past a six-entry array.
std::size_t serviceArtIndex(VornServiceArt art) {
    const auto index = static_cast<std::size_t>(art);
    if (index >= kArts) {
        throw std::invalid_argument("unknown service art");
    }
    return index;
}

bool serviceUmbrane(VornSide side) { return side == VornSide::Umbrane; }

// `frames` is the length of the animation and `repeat` the frame that follows the last one.
// `repeat` has to stay below `frames`, or next would return a frame it rejects on the following
// call.
struct ServiceLoop {
    std::uint32_t frames;
    std::uint32_t repeat;
};

// By art; the first side's guild and temple loop back to a later frame.
constexpr std::array<ServiceLoop, kArts> kHollinLoops{{{23, 0}, {13, 0}, {32, 17}, {16, 0}, {26, 20}, {16, 0}}};
// The lengths also decide which files base reaches: 48 guild frames fill gild1 to gild6, which is
// why the guild's speaking overlay in umbrane uses number 7.
constexpr std::array<ServiceLoop, kArts> kUmbraneLoops{{{26, 0}, {19, 0}, {48, 0}, {27, 0}, {26, 0}, {37, 0}}};

const ServiceLoop& serviceLoop(VornServiceArt art, VornSide side) {
    const std::size_t index = serviceArtIndex(art);
    return serviceUmbrane(side) ? kUmbraneLoops[index] : kHollinLoops[index];
}

// The art is checked first, inside serviceLoop, so a bad art is reported before a bad frame.
std::uint32_t serviceFrameChecked(VornServiceArt art, std::uint32_t frame, VornSide side) {
    if (frame >= serviceLoop(art, side).frames) {
        throw std::invalid_argument("service art index out of range");
    }
    return frame;
}

// Entries follow the numeric order of the art enum, as in the loop tables; reordering either one
// alone would give a keeper another's voice.
constexpr std::array<const char*, kArts> kHollinGreetings{"banker.voc", "whaddayo.voc", "guild10.voc",
                                                          "hello.voc",  "maywe2.voc",   "training.voc"};
constexpr std::array<const char*, kArts> kUmbraneGreetings{"bank1.voc",  "see2.voc",  "parrot1.voc",
                                                           "hello1.voc", "help2.voc", "youtrn1.voc"};

using VornPlacement = VornServiceAnimation::Placement;

VornPlacement servicePlacement(VornServiceArt art, std::uint32_t n, std::uint32_t frame, std::int32_t x,
                               std::int32_t y) {
    return {resource(art, n), frame, x, y};
}

}  // namespace

std::string resource(VornServiceArt art, std::uint32_t n) {
    static constexpr std::array<const char*, kArts> prefixes{"bnkr", "blck", "gild", "tvrn", "tmpl", "trng"};
    return prefixes[serviceArtIndex(art)] + std::to_string(n) + ".twn";
}

std::string VornServiceAnimation::greeting(VornServiceArt art, VornSide side) {
    const std::size_t index = serviceArtIndex(art);
    return serviceUmbrane(side) ? kUmbraneGreetings[index] : kHollinGreetings[index];
}

std::optional<std::string> VornServiceAnimation::voice(VornServiceArt art, VornServiceVoice voice, VornSide side) {
    const bool umbrane = serviceUmbrane(side);
    // A null name marks a side without a sample for that line. It has to become an empty optional
    // here, because a std::string can't be built from a null pointer.
    const auto pick = [umbrane](const char* hollin, const char* umbraneSample) -> std::optional<std::string> {
        const char* sample = umbrane ? umbraneSample : hollin;
        if (!sample) {
            return std::nullopt;
        }
        return sample;
    };
    switch (voice) {
    case VornServiceVoice::Greeting: return greeting(art, side);
    case VornServiceVoice::Reply1:
        if (art == VornServiceArt::Smith) {
            return pick(nullptr, "choice2.voc");
        }
        if (art == VornServiceArt::Guild) {
            return pick("guild12.voc", "parrot2.voc");
        }
        // Bank, tavern, temple and training share this pair.
        return pick("trainin2.voc", "prtygd.voc");
    case VornServiceVoice::Reply2: return pick("guild11.voc", "skull1.voc");
    case VornServiceVoice::Reply3: return pick("trainin1.voc", "gtlost.voc");
    case VornServiceVoice::Reply4: return pick("trainin0.voc", "gtlost.voc");
    case VornServiceVoice::Reply5: return pick(nullptr, "gtlost.voc");
    case VornServiceVoice::Thanks: return pick("thankyou.voc", "thanks2.voc");
    case VornServiceVoice::Farewell:
        if (art == VornServiceArt::Tavern) {
            return pick("goodbye.voc", "gdluck1.voc");
        }
        if (art == VornServiceArt::Smith) {
            return pick(nullptr, "come1.voc");
        }
        return std::nullopt;
    }
    // Reached only by a voice number outside the enum, since each case above returns.
    throw std::invalid_argument("unknown service voice");
}

std::string VornServiceAnimation::umbraneSong(unsigned service) {
    // The blacksmith plays "sf09.m" and training "smith.m": the game's own pairing.
    static const std::array<const char*, 6> songs = {"bank.m", "sf09.m", "guild.m", "tavern.m", "temple.m", "smith.m"};
    if (service >= songs.size()) {
        throw std::invalid_argument("unknown Umbrane service song");
    }
    return songs[service];
}

std::uint32_t VornServiceAnimation::modulus(VornServiceArt art, VornSide side) {
    return serviceLoop(art, side).frames;
}

std::uint32_t VornServiceAnimation::firstRepeat(VornServiceArt art, VornSide side) {
    return serviceLoop(art, side).repeat;
}

std::uint32_t VornServiceAnimation::next(VornServiceArt art, std::uint32_t frame, VornSide side) {
    const ServiceLoop& loop = serviceLoop(art, side);
    serviceFrameChecked(art, frame, side);
    // The first side's temple has 26 frames and repeats from 20, so 24 gives 25 and 25 gives 20;
    // frames 0 to 19 play once.
    return frame + 1 < loop.frames ? frame + 1 : loop.repeat;
}

VornServiceSprite VornServiceAnimation::base(VornServiceArt art, std::uint32_t frame, VornSide side) {
    serviceFrameChecked(art, frame, side);
    // File numbers start at 1, pictures at 0: frame 22 of the bank gives 22 / 8 + 1 = 3 and 22 % 8
    // = 6, so picture 6 of "bnkr3.twn".
    return {resource(art, frame / 8 + 1), frame % 8};
}

// Each overlay range starts right after the last base picture in the same file. The bank's 23
// frames end at picture 6 of file 3, so speaking takes 7 to 11 there; changing a first-side loop
// length can make the two overlap.
std::optional<VornServiceAnimation::Speaking> VornServiceAnimation::speaking(VornServiceArt art) {
    // Passing through the index check makes an unknown art throw rather than look like a keeper
    // without an overlay.
    switch (static_cast<VornServiceArt>(serviceArtIndex(art))) {
    case VornServiceArt::Bank: return Speaking{3, 7, 11, false};
    case VornServiceArt::Smith: return Speaking{2, 5, 7, true};
    case VornServiceArt::Temple: return Speaking{4, 2, 4, false};
    case VornServiceArt::Training: return Speaking{2, 8, 12, false};
    case VornServiceArt::Guild:
    case VornServiceArt::Tavern: return std::nullopt;
    }
    return std::nullopt;
}

std::vector<VornServiceSprite> VornServiceAnimation::compose(VornServiceArt art, std::uint32_t frame,
                                                             std::optional<std::uint32_t> speakingFrame) {
    // Built before anything else so that the frame is checked even when the overlay replaces the
    // base.
    VornServiceSprite first = base(art, frame, VornSide::Hollin);
    if (!speakingFrame) {
        return {std::move(first)};
    }
    const std::optional<Speaking> overlay = speaking(art);
    // Both ends are included. Guild and tavern have no overlay, so any speaking frame given for
    // them throws.
    if (!overlay || *speakingFrame < overlay->first || *speakingFrame > overlay->last) {
        throw std::invalid_argument("service speaking frame is outside the original range");
    }
    VornServiceSprite spoken{resource(art, overlay->resource), *speakingFrame};
    if (overlay->replacesBase) {
        return {std::move(spoken)};
    }
    return {std::move(first), std::move(spoken)};
}

VornServiceAnimation::UmbraneArt VornServiceAnimation::umbrane(VornServiceArt art, std::uint32_t frame,
                                                               bool speaking, std::uint32_t state,
                                                               const Random& random) {
    serviceArtIndex(art);
    UmbraneArt result;
    // The state goes back unchanged unless a branch below sets it.
    result.state = state;
    std::vector<Placement>& out = result.placements;
    // The speaking trainer replaces the base picture, so `frame` is neither used nor checked here.
    // The state grows by one each tick and its remainder picks the picture: 7 becomes 8 and shows
    // picture 0.
    if (art == VornServiceArt::Training && speaking) {
        result.state = state + 1;
        out.push_back(servicePlacement(art, 1, result.state % 8, 8, 8));
        out.push_back(servicePlacement(art, 6, random(0, 5), 61, 74));
        return result;
    }
    const VornServiceSprite first = base(art, frame, VornSide::Umbrane);
    out.push_back({first.resource, first.frame, 8, 8});
    switch (art) {
    case VornServiceArt::Bank:
        // The banker's countdown runs from state 13 down to state 2, showing
        // frames 0 to 11; state 1 and speaking show a random talking frame.
        if (state == 1 || speaking) {
            out.push_back(servicePlacement(art, 5, random(13, 18), 8, 30));
        } else if (state >= 2 && state <= 13) {
            out.push_back(servicePlacement(art, 5, 13 - state, 8, 30));
            // By this arithmetic the state rises while the picture number falls: state 2 shows 11
            // and returns 3, state 13 shows 0 and returns 0, which draws no overlay while the
            // keeper is silent.
            result.state = state == 13 ? 0 : state + 1;
        }
        break;
    case VornServiceArt::Smith: {
        // Drawn on every tick, speaking or not, so the number of random draws here is one when
        // silent and two when speaking. One value of the twelve selects picture 9.
        const std::uint32_t r = random(0, 11);
        out.push_back(servicePlacement(art, 3, r == 1 ? 9 : 10, 34, 33));
        if (speaking) {
            out.push_back(servicePlacement(art, 3, random(3, 8), 34, 54));
        }
        break;
    }
    case VornServiceArt::Guild:
        if (speaking) {
            if (state == 0) {
                out.push_back(servicePlacement(art, 7, random(0, 3), 161, 48));
            } else {
                // Flipping the lowest bit swaps 2 and 3 back and forth, and the new state is also
                // the picture number. State 1 becomes 0, so the next speaking tick takes the
                // random branch above.
                result.state = state ^ 1u;
                out.push_back(servicePlacement(art, 7, result.state, 8, 106));
            }
        }
        break;
    case VornServiceArt::Tavern:
        if (speaking) {
            out.push_back(servicePlacement(art, 5, random(0, 7), 153, 49));
        }
        break;
    case VornServiceArt::Temple:
        if (speaking) {
            out.push_back(servicePlacement(art, 4, random(2, 4), 8, 8));
        }
        break;
    case VornServiceArt::Training: break;
    }
    return result;
}

VornServiceAnimation::UmbraneArt VornServiceAnimation::umbraneEntry(VornServiceArt art, const Random& random) {
    // The other services open as a silent tick at frame 0 with state 0.
    if (art != VornServiceArt::Bank) {
        return umbrane(art, 0, false, 0, random);
    }
    UmbraneArt result;
    result.placements.push_back(servicePlacement(art, 5, random(13, 18), 8, 30));
    // State 1 makes umbrane put a second random talking picture over the base, so the list holds
    // talking picture, base, talking picture, in that order. The state it returns is still 1 and
    // is replaced below.
    UmbraneArt rest = umbrane(art, 0, false, 1, random);
    result.placements.insert(result.placements.end(), rest.placements.begin(), rest.placements.end());
    // The banker's countdown starts on the next tick.
    result.state = 2;
    return result;
}

}  // namespace kestrin
