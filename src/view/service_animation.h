// The art and sound of the town service screens: which sprites show the
// keeper for an animation frame, which voice sample a keeper speaks, and
// which song plays in a service of the second side. Pure functions; the
// event flow keeps the running frame, the speaking state and the art state
// of the second side, and draws what these return.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "model/world_identity.h"

namespace kestrin {

// The six service screens.
enum class VornServiceArt : std::uint32_t {
    Bank = 0,
    Smith = 1,
    Guild = 2,
    Tavern = 3,
    Temple = 4,
    Training = 5,
};

// The lines a keeper speaks: 0 greeting, 1..5 replies, 6 thanks, 7 farewell.
enum class VornServiceVoice : std::uint32_t {
    Greeting = 0,
    Reply1 = 1,
    Reply2 = 2,
    Reply3 = 3,
    Reply4 = 4,
    Reply5 = 5,
    Thanks = 6,
    Farewell = 7,
};

struct VornServiceSprite {
    std::string resource;
    std::uint32_t frame = 0;

    bool operator==(const VornServiceSprite&) const = default;
};

// The art's prefix, n in decimal and ".twn", such as "bnkr5.twn".
// std::invalid_argument "unknown service art" above 5.
std::string resource(VornServiceArt art, std::uint32_t n);

class VornServiceAnimation {
public:
    struct Placement {
        std::string resource;
        std::uint32_t frame = 0;
        std::int32_t x = 0;
        std::int32_t y = 0;

        bool operator==(const Placement&) const = default;
    };

    // What the second side's keeper shows on one tick and the art state to
    // pass back on the next.
    struct UmbraneArt {
        std::vector<Placement> placements;
        std::uint32_t state = 0;

        bool operator==(const UmbraneArt&) const = default;
    };

    // The overlay of the first side's keeper while speaking.
    struct Speaking {
        std::uint32_t resource = 0;  // the art's resource number
        std::uint32_t first = 0;
        std::uint32_t last = 0;
        bool replacesBase = false;

        bool operator==(const Speaking&) const = default;
    };

    // A number from low to high, both included.
    using Random = std::function<std::uint32_t(std::uint32_t low, std::uint32_t high)>;

    // Every function taking an art fails with std::invalid_argument "unknown
    // service art" for an art above 5 unless said otherwise.
    static std::string greeting(VornServiceArt art, VornSide side);
    // std::invalid_argument "unknown service voice" above 7; only the
    // greeting checks the art.
    static std::optional<std::string> voice(VornServiceArt art, VornServiceVoice voice, VornSide side);
    // By service: 0 bank, 1 blacksmith, 2 guild, 3 tavern, 4 temple,
    // 5 training. std::invalid_argument "unknown Umbrane service song"
    // above 5.
    static std::string umbraneSong(unsigned service);

    static std::uint32_t modulus(VornServiceArt art, VornSide side);
    static std::uint32_t firstRepeat(VornServiceArt art, VornSide side);
    // The frame after `frame`, back to the repeat frame after the last.
    // std::invalid_argument "service art index out of range" for a frame
    // not below the frame count.
    static std::uint32_t next(VornServiceArt art, std::uint32_t frame, VornSide side);
    // The base picture of a frame: eight frames to a resource. Fails as next.
    static VornServiceSprite base(VornServiceArt art, std::uint32_t frame, VornSide side);
    static std::optional<Speaking> speaking(VornServiceArt art);

    // The first side's sprites of a frame, with the speaking overlay's frame
    // while the keeper speaks. std::invalid_argument "service speaking frame
    // is outside the original range".
    static std::vector<VornServiceSprite> compose(VornServiceArt art, std::uint32_t frame,
                                                  std::optional<std::uint32_t> speakingFrame);
    // The second side's keeper on one tick; `random` is drawn in a fixed
    // order.
    static UmbraneArt umbrane(VornServiceArt art, std::uint32_t frame, bool speaking, std::uint32_t state,
                              const Random& random);
    // What the second side shows when the service screen opens.
    static UmbraneArt umbraneEntry(VornServiceArt art, const Random& random);
};

}  // namespace kestrin
