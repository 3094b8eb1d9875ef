// The process-wide pointers of the two built-in fonts and their creators.
#include "graphics/fonts/system_fonts.h"

namespace Graphics {

const Font *g_sysfont = nullptr;
const Font *g_sysfont_big = nullptr;

void create_g_sysfont() { g_sysfont = new BdfFont(kSysFontData, DisposeAfterUse::NO); }

void create_g_sysfont_big() { g_sysfont_big = new BdfFont(kSysFontBigData, DisposeAfterUse::NO); }

} // namespace Graphics
