// Readable failure output for outdoor draw commands: one line per command
// with its order, place, cell, view position and draw.
#pragma once

#include <ostream>

#include "view/outdoor_draw_command.h"

namespace kestrin {

void PrintTo(const VornOutdoorDrawCommand& command, std::ostream* out);

}  // namespace kestrin
