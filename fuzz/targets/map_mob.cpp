// The map object file: three sprite tables and three terminated lists.
#include <stdexcept>

#include "formats/map_format.h"
#include "fuzz_target.h"
#include "support/formats/map_files.h"

namespace kestrin::fuzz {
namespace {

// Catches only std::runtime_error, whose text goes to expectMessage; an exception of any other
// type from the parser leaves this function.
void run(Input input) {
    try {
        VornMapFormat::parseMob(input);
    } catch (const std::runtime_error& e) {
        expectMessage(e, {"maze.mob at offset "});
    }
}

std::vector<Bytes> seeds() {
    fixtures::MobFile full;
    full.objectSprites[0] = 4;
    full.monsterSprites[2] = 9;
    full.wallItemSprites[1] = 3;
    // The third number is the sprite slot: the first object uses slot 0, set to 4 above, the
    // second slot 3, which this seed never sets.
    full.objects = {{1, 2, 0, 1}, {-1, 5, 3, 2}};
    full.monsters = {{4, 4, 0, 0}, {5, 6, 1, 3}};
    full.wallItems = {{7, 7, 0, 2}};
    return {fixtures::MobFile{}.bytes(), full.bytes()};
}

const Registration registered({"map_mob", run, seeds, 16 * 1024});

}  // namespace
}  // namespace kestrin::fuzz
