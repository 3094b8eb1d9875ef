// The Russian cutscene texts laid over the English cutscene data. The
// translated executable is known by its size and CRC-32, so an input of the
// right size gets that CRC forced through its last four bytes, which no text
// reaches: otherwise no mutation would get past the identity check.
#include "front/cutscene_data.h"
#include "fuzz_target.h"
#include "support/data/crc_forge.h"
#include "support/front/cutscene_exe.h"

namespace kestrin::fuzz {
namespace {

using test::RussianCutsceneExe;

void run(Input input) {
    static const VornCutsceneData english =
        VornCutsceneData::parse(test::CutsceneExe{}.build(), test::cutsceneCfg());
    Bytes exe(input.begin(), input.end());
    if (exe.size() == RussianCutsceneExe::kSize) {
        test::forceCrc32(exe, RussianCutsceneExe::kSize - 4, RussianCutsceneExe::kCrc);
    }
    VornCutsceneData data = english;
    refusable({VornCutsceneData::kRussianUnavailable, VornCutsceneData::kUnavailable,
               "Unsupported or malformed Russian DOS UI module: ",
               // the format check of a text against the English one it replaces
               "Unsupported or malformed English DOS UI module: "},
              [&] { data.applyRussianText(exe); });
}

std::vector<Bytes> seeds() {
    RussianCutsceneExe other;
    other.texts[0].text = "\x03" "l\x82";
    return {RussianCutsceneExe{}.build(), other.build()};
}

const Registration registered({"russian_cutscene_text", run, seeds, RussianCutsceneExe::kSize + 64});

}  // namespace
}  // namespace kestrin::fuzz
