// translations.dat as the translation manager reads it: its magic and
// version, the language and message tables, then every language's block.
#include <cstring>

#include "common/stream.h"
#include "framework/translations_data.h"
#include "fuzz_target.h"
#include "support/framework/translations_dat.h"

namespace kestrin::fuzz {
namespace {

constexpr std::size_t kHeader = 13;  // "TRANSLATIONS" and the version byte

void run(Input input) {
    // The manager refuses a wrong magic or version before these readers.
    if (input.size() < kHeader || std::memcmp(input.data(), "TRANSLATIONS", 12) != 0) return;
    Common::MemoryReadStream in(input.data(), static_cast<std::uint32_t>(input.size()));
    in.seek(kHeader);
    Common::TranslationsInfo info;
    if (!Common::readTranslationsInfo(in, info)) return;
    const std::uint32_t languages = info.langs.size();
    for (std::uint32_t index = 0; index < languages && index < 8; ++index) {
        in.seek(kHeader);
        Common::Array<Common::PoMessageEntry> messages;
        Common::readTranslationsLanguage(in, languages, index, info.messageIds.size(), messages);
    }
}

std::vector<Bytes> seeds() {
    test::TranslationsDatWriter writer;
    writer.language("en_GB", "English").language("de", "Deutsch").language("ru", "\xD0\xA0\xD1\x83");
    writer.message("Open").message("Close").message("Save");
    writer.translation("en_GB", "Open", "Open (GB)");
    writer.translation("de", "Open", "\xC3\x96" "ffnen");
    writer.translation("de", "Open", "Auf (C)", "C");
    writer.translation("ru", "Close", "\xD0\x97", "menu");
    return {writer.build().bytes, test::TranslationsDatWriter{}.language("fr", "Fran\xC3\xA7" "ais").build().bytes};
}

const Registration registered({"translations_dat", run, seeds, 256 * 1024});

}  // namespace
}  // namespace kestrin::fuzz
