// The songs of the second side's service screens.
#include "view/service_animation.h"

#include <array>
#include <stdexcept>

namespace kestrin {

std::string VornServiceAnimation::umbraneSong(unsigned service) {
    // The blacksmith plays "sf09.m" and training "smith.m": the game's own pairing.
    static const std::array<const char*, 6> songs = {"bank.m", "sf09.m", "guild.m", "tavern.m", "temple.m", "smith.m"};
    if (service >= songs.size()) {
        throw std::invalid_argument("unknown Umbrane service song");
    }
    return songs[service];
}

}  // namespace kestrin
