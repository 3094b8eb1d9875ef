// The art and sound of the town service screens. For now: the song each
// service of the second side plays.
#pragma once

#include <string>

namespace kestrin {

class VornServiceAnimation {
public:
    // By service: 0 bank, 1 blacksmith, 2 guild, 3 tavern, 4 temple,
    // 5 training. Throws std::invalid_argument above 5.
    static std::string umbraneSong(unsigned service);
};

}  // namespace kestrin
