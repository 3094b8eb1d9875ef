// BDF text fonts: the reader, then every glyph measured and drawn.
#include <memory>

#include "common/stream.h"
#include "fuzz_target.h"
#include "support/graphics/bdf_writer.h"
#include "targets/font_draw.h"

namespace kestrin::fuzz {
namespace {

void run(Input input) {
    Common::MemoryReadStream stream(input.data(), static_cast<uint32>(input.size()));
    const std::unique_ptr<Graphics::BdfFont> font(Graphics::BdfFont::loadFont(stream));
    // A null font counts as a refusal and ends the run quietly. Nothing is caught here, so any
    // exception from loading or drawing reaches the harness as a finding.
    if (font) drawEveryGlyph(*font);
}

std::vector<Bytes> seeds() {
    test::BdfFontFields tables;
    tables.defaultChar = "66";
    tables.glyphs = {test::bdfGlyph(65, 5), test::bdfGlyph(66, 7), test::bdfGlyph(200, 6)};
    // The box is 4 wide and 3 high, so it needs three rows of one byte each; 90 is 1001 0000, its
    // low four bits being padding.
    tables.glyphs[1].bbx = "4 3 -1 2";
    tables.glyphs[1].rows = {"F0", "90", "F0"};
    return {bytesOf(test::writeBdf(test::BdfFontFields())), bytesOf(test::writeBdf(tables))};
}

const Registration registered({"bdf_font", run, seeds, 64 * 1024});

}  // namespace
}  // namespace kestrin::fuzz
