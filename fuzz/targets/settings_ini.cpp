// "settings.ini", the player's progress flags and language: read strictly,
// a damaged file counting as absent.
#include "fuzz_target.h"
#include "host/settings.h"

namespace kestrin::fuzz {
namespace {

void run(Input input) { vornReadSettings(scratchFile("settings.ini", input)); }

std::vector<Bytes> seeds() {
    VornSettings russian;
    russian.won = true;
    russian.umbrane_intro_seen = true;
    russian.language = VornLanguage::russian;
    russian.russian_translation = "/home/player/Russian";
    return {bytesOf(formatSettings(VornSettings{})), bytesOf(formatSettings(russian)), bytesOf("won=1\n"),
            bytesOf("won=0\r\numbrane_intro_seen=1\r\n")};
}

const Registration registered({"settings_ini", run, seeds, 4096});

}  // namespace
}  // namespace kestrin::fuzz
