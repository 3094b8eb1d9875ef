// The binary font cache, read back and then every glyph measured and drawn.
// The seeds are caches the program's own writer makes of fixture fonts.
#include <memory>
#include <stdexcept>

#include "common/stream.h"
#include "fuzz_target.h"
#include "support/common/test_system.h"
#include "support/graphics/bdf_writer.h"
#include "targets/font_draw.h"

namespace kestrin::fuzz {
namespace {

// Reads the input as a font cache and draws the font only if the load returns one; a null result
// simply ends the run. Seeds take the opposite way: cacheOf turns fields into BDF text, loads that
// as a font, has it cached in a temporary folder and returns the file's bytes.
void run(Input input) {
    Common::MemoryReadStream stream(input.data(), static_cast<uint32>(input.size()));
    const std::unique_ptr<Graphics::BdfFont> font(Graphics::BdfFont::loadFromCache(stream));
    if (font) drawEveryGlyph(*font);
}

Bytes cacheOf(const test::BdfFontFields& fields) {
    const std::string text = test::writeBdf(fields);
    Common::MemoryReadStream stream(reinterpret_cast<const byte*>(text.data()), static_cast<uint32>(text.size()));
    const std::unique_ptr<Graphics::BdfFont> font(Graphics::BdfFont::loadFont(stream));
    const test::ScopedTestSystem system;
    const test::TempDir dir;
    // The font is tested before it is dereferenced, and either failure throws instead of yielding
    // a useless seed.
    if (!font || !Graphics::BdfFont::cacheFontData(*font, Common::Path((dir.path() + "/font.fcc").c_str(), '/'))) {
        throw std::logic_error("font cache seed not written");
    }
    return bytesOf(dir.readFile("font.fcc"));
}

std::vector<Bytes> seeds() {
    test::BdfFontFields tables;
    tables.defaultChar = "66";
    tables.glyphs = {test::bdfGlyph(65, 5), test::bdfGlyph(66, 7)};
    // The box is 4 wide and 3 high, so three rows of one byte follow, with the pixels in the high
    // bits: 90 is 1001.
    tables.glyphs[1].bbx = "4 3 -1 2";
    tables.glyphs[1].rows = {"F0", "90", "F0"};
    return {cacheOf(test::BdfFontFields()), cacheOf(tables)};
}

const Registration registered({"font_cache", run, seeds, 64 * 1024});

}  // namespace
}  // namespace kestrin::fuzz
