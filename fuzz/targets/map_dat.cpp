// The 892-byte map geometry file.
#include <stdexcept>

#include "formats/map_format.h"
#include "fuzz_target.h"
#include "support/formats/map_files.h"

namespace kestrin::fuzz {
namespace {

// Parses the input and drops the result; a std::runtime_error must carry the expected message, and
// other exceptions pass through.
void run(Input input) {
    try {
        VornMapFormat::parseDat(input);
    } catch (const std::runtime_error& e) {
        expectMessage(e, {"maze.dat at offset "});
    }
}

// The second seed differs from the default file in its flags, one wall value and an explored mark.
std::vector<Bytes> seeds() {
    fixtures::DatFile outdoor;
    outdoor.flags2 = fixtures::DatFile::kOutdoor;
    outdoor.walls[fixtures::mapCell(3, 4)] = 0x1234;
    outdoor.setExplored(7);
    return {fixtures::DatFile{}.bytes(), outdoor.bytes()};
}

const Registration registered({"map_dat", run, seeds, 4096});

}  // namespace
}  // namespace kestrin::fuzz
