// The cutscene data of the game's DOS executable. The executable is known by
// its size and CRC-32, so an input of the right size gets that CRC forced
// through the four filler bytes the parser never reads: otherwise no mutation
// would get past the identity check to the tables behind it.
#include <stdexcept>

#include "front/cutscene_data.h"
#include "fuzz_target.h"
#include "support/data/crc_forge.h"
#include "support/front/cutscene_exe.h"

namespace kestrin::fuzz {
namespace {

using test::CutsceneExe;

// Every name the intros and endings make from the parsed patterns.
void makeNames(const VornCutsceneData& data) {
    for (std::uint32_t n = 0; n <= 15; ++n) data.hand(n);
    for (std::uint32_t n = 1; n <= 4; ++n) data.marble(n);
    for (std::uint32_t n = 1; n <= 11; ++n) data.umbrane.bird(n);
    for (std::uint32_t n = 1; n <= 4; ++n) data.umbrane.drop(n);
    for (std::uint32_t n = 1; n <= 7; ++n) data.umbrane.fire(n);
    for (std::uint32_t part = 0; part <= 3; ++part) data.worldEnding.cd(1, part);
    for (std::uint32_t part = 0; part <= 34; ++part) data.worldEnding.cd(2, part);
    for (std::uint32_t part = 0; part <= 66; ++part) data.worldEnding.cd(3, part);
}

void run(Input input) {
    static const Bytes cfg = test::cutsceneCfg();
    Bytes exe(input.begin(), input.end());
    if (exe.size() == CutsceneExe::kSize) test::forceCrc32(exe, CutsceneExe::kCrcFiller, CutsceneExe::kCrc);
    try {
        makeNames(VornCutsceneData::parse(exe, cfg));
    } catch (const std::runtime_error& e) {
        expectMessage(e, {VornCutsceneData::kUnavailable});
    } catch (const std::invalid_argument& e) {
        expectMessage(e, {"Unsupported or malformed English DOS UI module: "});
    }
}

std::vector<Bytes> seeds() {
    CutsceneExe other;
    other.hollinText = "\x03" "lA tower";
    other.startState = 2;
    return {CutsceneExe{}.build(), other.build()};
}

const Registration registered({"cutscene_exe", run, seeds, CutsceneExe::kSize + 64});

}  // namespace
}  // namespace kestrin::fuzz
