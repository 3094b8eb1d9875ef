// The two fonts the graphics library carries as static data, so text can be
// drawn without any font file: a fixed-width 6 by 12 font (g_sysfont) and a
// proportional font of nominal size 14 (g_sysfont_big). Callers test the
// pointer and call the creator once while it is null; the fonts are never
// freed, and destroying one would free nothing since it does not own its data.
#ifndef GRAPHICS_FONTS_SYSTEM_FONTS_H
#define GRAPHICS_FONTS_SYSTEM_FONTS_H

#include "graphics/font.h"
#include "graphics/fonts/bdf.h"

namespace Graphics {

// Codes 0 to 383; glyphs for 0, 32 to 126 and 160 to 383, every one 6 wide.
extern const BdfFontData kSysFontData;
// Codes 0 to 382; glyphs for 0, 32 to 126 and 160 to 382, each with its own
// advance and box.
extern const BdfFontData kSysFontBigData;

extern const Font *g_sysfont;
extern const Font *g_sysfont_big;

// Each makes a new font over its static record (not owning it) and stores it
// in its pointer; not guarded, main thread only.
void create_g_sysfont();
void create_g_sysfont_big();

} // namespace Graphics

#endif
